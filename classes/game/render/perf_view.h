// perf_view.h - timing tools: TXPerfView, a GUI text control drawn over the world that keeps a ring
// of time samples (one per pixel of its width) and draws them as a bar graph with the maximum and the
// frames per second; and the profiler, one program-wide list of named timing counters that scripts
// start, stop and time, shown as a table. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/gui/gui_base.h"

class TQVRLineBase;

class TXPerfView : public TQVRBaseGuiTextControl
{
public:
  explicit TXPerfView(TComponent* AOwner);
  ~TXPerfView() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // At least 10 wide; the ring gets one zero sample per pixel and starts again.
  void SetWidth(Integer AValue) override;
  // 0: Advance samples the frame's delta time; 1: only BeginTiming / EndTiming and AddSample do.
  Byte TimingMode() const { return FTimingMode; }
  void SetMode(Byte AValue);                   // a change empties the ring
  Single Scale() const { return FScale; }
  void SetScale(Single AValue) { FScale = AValue; }
  TQVRLineBase* LineSettings() const { return FLine.get(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void BeginTiming();
  // Mode 1: the seconds since BeginTiming, stored as the next sample; mode 0: 0, nothing stored.
  Double EndTiming();
  void AddSample(Single ASeconds);             // mode 1 only
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  const std::vector<Single>& Samples() const { return FSamples; }
  Integer WritePosition() const { return FWritePosition; }
  // The caption the last DrawContent drew ("   Engine    [Max = ..., FPS = ...]").
  const String& DrawnText() const { return FDrawnText; }

private:
  void Store(Single AValue);

  std::unique_ptr<TQVRLineBase> FLine;
  std::vector<Single> FSamples;
  Integer FWritePosition = 0;
  Byte FTimingMode = 0;
  Double FStartTime = 0;
  Single FScale = 15;
  String FDrawnText;
};

// ---- the profiler

class TProfilerItem
{
public:
  explicit TProfilerItem(const String& AName) : Name(AName) {}
  void Reset();
  // From the counter frequency (ticks a second) and the measuring period in ticks.
  void ComputeTimes(Int64 AFrequency, Int64 APeriod);

  Int64 Start = 0;                             // ticks at the outermost ProfilerBegin
  Integer Depth = 0;
  String Name;
  Cardinal Count = 0;                          // completed outermost timings
  Int64 Total = 0, Max = 0, Min = 0;           // ticks
  Double TotalTime = 0, MaxTime = 0, MinTime = 0, AvgTime = 0;   // seconds
  Double Usage = 0;                            // share of the measuring period
};

// One row of the profiler's table: the cells after the row number.
using TProfilerRows = std::vector<std::vector<String>>;

class TProfilerManager
{
public:
  TProfilerManager();
  ~TProfilerManager();

  TProfilerItem* CreateProfiler(const String& AName);
  // Frees the counter; nothing for nullptr or a counter of another manager.
  void DestroyProfiler(TProfilerItem* AItem);
  // The last counter of that name in any case; nullptr when none.
  TProfilerItem* FindProfiler(const String& AName) const;
  // Nesting on one counter times only the outermost pair.
  void ProfilerBegin(TProfilerItem* AItem);
  void ProfilerEnd(TProfilerItem* AItem);
  void StartProfiler();
  void StopProfiler();
  Integer Count() const { return Integer(FItems.size()); }
  TProfilerItem* GetItem(Integer AIndex) const;   // nullptr outside the list

  // The header and one row per counter that has timed at least once: number, name, MinTime,
  // MaxTime, AvgTime, TotalTime, Count and usage in per cent.
  TProfilerRows TableRows() const;
  // Shows the table: in the window both programs install with SetShowHook, else (tools) on the log.
  void ShowForm();
  static void SetShowHook(std::function<void(const TProfilerRows&)> AHook);

  // The counter's clock; tests set their own.
  std::function<Int64()> Now;
  Int64 Frequency = 0;

private:
  std::vector<std::unique_ptr<TProfilerItem>> FItems;
  Int64 FPeriodStart = 0;
};

// The one manager of the program, made on first use.
TProfilerManager* GetProfilerManager();
