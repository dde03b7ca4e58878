/*
 * Measures durations and shows them in two independent ways. The graph control writes samples into
 * a ring, fed by frame deltas in mode 0 or by explicit timing calls in mode 1, and its drawing
 * walks the ring from oldest to newest and derives the caption from the same pass. The profiler
 * gathers raw clock ticks per named counter between begin and end calls. Starting it clears the
 * counters, stopping it turns ticks into seconds and shares, and the table reads those results, so
 * it has to be asked for after the stop.
 */
#include "game/render/perf_view.h"

#include <algorithm>

#include "platform/clock.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/strings.h"

const TMetaClass& TXPerfView::StaticClass()
{
  static const TMetaClass M("TXPerfView", &TQVRBaseGuiTextControl::StaticClass(), FactoryOf<TXPerfView>(), {});
  return M;
}

TXPerfView::TXPerfView(TComponent* AOwner)
  : TQVRBaseGuiTextControl(AOwner), FLine(std::make_unique<TQVRLineBase>(nullptr))
{
  FLine->LineColor()->SetAlpha(0.5f);
  SetPositionX(0);
  SetPositionY(0);
  SetWidth(300);
  SetHeight(100);
  SetTextColor({0, 0, 0, 1});
}

TXPerfView::~TXPerfView() = default;

void TXPerfView::SetWidth(Integer AValue)
{
  // The lower limit of 10 keeps the ring from being empty, which the modulo in Store and
  // DrawContent relies on.
  AValue = std::max(AValue, 10);
  TQVRBaseGuiTextControl::SetWidth(AValue);
  FSamples.assign(size_t(AValue), 0.0f);
  FWritePosition = 0;
}

void TXPerfView::SetMode(Byte AValue)
{
  // Setting the mode it already has keeps the samples; a real change clears them because frame
  // deltas and explicit timings must not share one graph.
  if (AValue == FTimingMode)
    return;
  FTimingMode = AValue;
  std::fill(FSamples.begin(), FSamples.end(), 0.0f);
  FWritePosition = 0;
}

void TXPerfView::Store(Single AValue)
{
  if (FSamples.empty())
    return;
  if (FWritePosition >= Integer(FSamples.size()))
    FWritePosition = 0;
  FSamples[size_t(FWritePosition)] = AValue;
  // Afterwards the position points at the oldest sample: in a ring of 300, writing slot 299 wraps
  // it to 0. DrawContent starts reading there.
  FWritePosition = (FWritePosition + 1) % Integer(FSamples.size());
}

void TXPerfView::Advance(const TQVRProgressTimes& ATimes)
{
  // A hidden view takes no samples, so its graph resumes with the old ones when it is shown again.
  if (Visible() && FTimingMode == 0)
    Store(Single(ATimes.DeltaTime));
  TQVRBaseGuiTextControl::Advance(ATimes);
}

void TXPerfView::BeginTiming()
{
  if (FTimingMode == 1)
    FStartTime = Double(PerformanceCounter()) / Double(PerformanceFrequency());
}

Double TXPerfView::EndTiming()
{
  if (FTimingMode != 1)
    return 0;
  const Double Elapsed = Double(PerformanceCounter()) / Double(PerformanceFrequency()) - FStartTime;
  Store(Single(Elapsed));
  return Elapsed;
}

void TXPerfView::AddSample(Single ASeconds)
{
  if (FTimingMode == 1)
    Store(ASeconds);
}

void TXPerfView::DrawContent(TQVRRenderContextInfo& ARci)
{
  const Integer W = LogicWidth(), H = LogicHeight();
  const Single M = Single(-(H / 2));
  // With height 100 and scale 15, C is 750: a sample of 0.016 s gives V = 13, a bar from 13 below
  // to 13 above the middle line M = -50. The added 1 keeps a zero sample visible.
  const Single C = Single(H) / 2 * FScale;
  FLine->SetupLineStyle(ARci);
  glBegin(GL_LINES);
  Single Largest = 0, Sum = 0;
  const Integer N = Integer(FSamples.size());
  for (Integer I = 0; I < N; ++I) {
    const Single S = FSamples[size_t((FWritePosition + I) % N)];
    const Single V = S * C + 1;
    glVertex2f(Single(I), M - V);
    glVertex2f(Single(I), M + V);
    Largest = std::max(Largest, V);
    Sum += V;
  }
  const Single Top = M + Single(H) / 2 - 1, Bottom = M - Single(H) / 2;
  glColor4f(0, 0, 0, 1);
  glVertex2f(0, Bottom), glVertex2f(0, Top);
  glVertex2f(Single(W - 1), Bottom), glVertex2f(Single(W - 1), Top);
  glVertex2f(0, Top), glVertex2f(Single(W - 1), Top);
  glVertex2f(0, Bottom), glVertex2f(Single(W - 1), Bottom);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(0, M + Largest), glVertex2f(Single(W), M + Largest);
  const Single Average = W > 0 ? Sum / Single(W) : 0;
  glVertex2f(0, M - Average), glVertex2f(Single(W), M - Average);
  glEnd();
  // Subtracting the floor of 1 and dividing by C undoes the bar scaling: an average V of 13 with C
  // = 750 is 0.016 s again, shown as 62.5 frames per second.
  FLine->RestoreLineStyle(ARci);
  // Why the guard: an empty ring (or no sample above the floor of 1) has no frame rate to show.
  const Single Frame = C > 0 ? (Average - 1) / C : 0;
  FDrawnText = Format("   %s   [Max = %0.5f,  FPS = %0.5f]", Caption(), Double(C > 0 ? (Largest - 1) / C : 0),
                      Double(Frame > 0 ? 1 / Frame : 0));
  RenderText(ARci, TextColor(), nullptr, -1, -1, FDrawnText, 0, 0);
  if (ARci.GLStates) {
    ARci.GLStates->DisableState(glsTexture2D);
    ARci.GLStates->DisableState(glsBlend);
  }
}

// ---- the profiler

void TProfilerItem::Reset()
{
  Start = Total = Max = Min = 0;
  Depth = 0;
  Count = 0;
  TotalTime = MaxTime = MinTime = AvgTime = Usage = 0;
}

void TProfilerItem::ComputeTimes(Int64 AFrequency, Int64 APeriod)
{
  // Without a usable frequency the earlier results stay. Otherwise, 300 ticks in 3 timings at 1000
  // ticks a second over a period of 1200 give a total of 0.3 s, an average of 0.1 s and a usage of
  // 0.25.
  if (AFrequency <= 0)
    return;
  const Double F = Double(AFrequency);
  TotalTime = Double(Total) / F;
  MaxTime = Double(Max) / F;
  MinTime = Double(Min) / F;
  AvgTime = Count > 0 ? Double(Total) / Double(Count) / F : 0;
  Usage = APeriod > 0 ? Double(Total) / Double(APeriod) : 0;
}

namespace {

std::function<void(const TProfilerRows&)>& ProfilerShowHook()
{
  static std::function<void(const TProfilerRows&)> Hook;
  return Hook;
}

}  // namespace

// Frequency has to describe the ticks Now returns, so whoever replaces the clock must replace
// both.
TProfilerManager::TProfilerManager() : Now([] { return PerformanceCounter(); }), Frequency(PerformanceFrequency()) {}

TProfilerManager::~TProfilerManager() = default;

TProfilerItem* TProfilerManager::CreateProfiler(const String& AName)
{
  // Items are held by pointer, so the returned address stays valid while the list grows, until
  // DestroyProfiler. Names may repeat; FindProfiler then returns the newest.
  return FItems.emplace_back(std::make_unique<TProfilerItem>(AName)).get();
}

void TProfilerManager::DestroyProfiler(TProfilerItem* AItem)
{
  std::erase_if(FItems, [AItem](const std::unique_ptr<TProfilerItem>& I) { return I.get() == AItem; });
}

TProfilerItem* TProfilerManager::FindProfiler(const String& AName) const
{
  for (auto I = FItems.rbegin(); I != FItems.rend(); ++I)
    if (SameText((*I)->Name, AName))
      return I->get();
  return nullptr;
}

TProfilerItem* TProfilerManager::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TProfilerManager::ProfilerBegin(TProfilerItem* AItem)
{
  if (!AItem)
    return;
  if (AItem->Depth++ == 0)
    AItem->Start = Now();
}

void TProfilerManager::ProfilerEnd(TProfilerItem* AItem)
{
  // Why the lower bound: an end without its begin would otherwise time from a stale start.
  if (!AItem || AItem->Depth <= 0)
    return;
  // For begin, begin, end, end the first end only lowers Depth from 2 to 1, and the second one
  // records the time.
  if (AItem->Depth-- != 1)
    return;
  const Int64 Elapsed = Now() - AItem->Start;
  const bool First = AItem->Count == 0;
  ++AItem->Count;
  AItem->Total += Elapsed;
  if (Elapsed >= AItem->Max)
    AItem->Max = Elapsed;
  // Min starts at 0 after a reset, so without First no positive time could ever replace it:
  // timings of 50 and 30 give 50, then 30.
  if (First || Elapsed <= AItem->Min)
    AItem->Min = Elapsed;
}

void TProfilerManager::StartProfiler()
{
  // The reset also sets Depth to 0, so the end of a timing begun before this call is ignored by
  // ProfilerEnd.
  for (const auto& Item : FItems)
    Item->Reset();
  FPeriodStart = Now();
}

void TProfilerManager::StopProfiler()
{
  // One clock reading serves the whole list, so the shares refer to the same period. A timing
  // still open at this moment adds nothing, as Total grows only at the outermost end.
  const Int64 T = Now();
  for (const auto& Item : FItems)
    Item->ComputeTimes(Frequency, T - FPeriodStart);
  FPeriodStart = T;
}

TProfilerRows TProfilerManager::TableRows() const
{
  TProfilerRows Rows{{"", "Name", "MinTime", "MaxTime", "AvgTime", "TotalTime", "Count", "% Usage"}};
  for (const auto& Item : FItems) {
    if (Item->Count == 0)
      continue;
    // The header is already in Rows, so the first counter gets number 0; skipped counters use up
    // no number.
    Rows.push_back({IntToStr(Integer(Rows.size() - 1)), Item->Name, Format("%0.5f", Item->MinTime),
                    Format("%0.5f", Item->MaxTime), Format("%0.5f", Item->AvgTime), Format("%0.5f", Item->TotalTime),
                    IntToStr(Int64(Item->Count)), Format("%0.5f%%", Item->Usage * 100)});
  }
  return Rows;
}

void TProfilerManager::ShowForm()
{
  const TProfilerRows Rows = TableRows();
  if (ProfilerShowHook()) {
    ProfilerShowHook()(Rows);
    return;
  }
  for (const auto& Row : Rows) {
    String Line;
    for (const String& Cell : Row)
      Line += (Line.empty() ? "" : "\t") + Cell;
    DebugLogInfo(Line);
  }
}

void TProfilerManager::SetShowHook(std::function<void(const TProfilerRows&)> AHook)
{
  ProfilerShowHook() = std::move(AHook);
}

TProfilerManager* GetProfilerManager()
{
  static TProfilerManager Manager;
  return &Manager;
}
