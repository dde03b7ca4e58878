// cadencer.h - the engine clock: measures time from a reference, turns it into progress steps and on
// every step advances the scene and each subscribed component; components that subscribe themselves.
// Main thread only. In cmASAP mode the clock drives the frame from the event loop (TEventLoop::Main()):
// a hidden target posts itself a tick message and progresses when the tick is handled, so each turn
// of the loop makes one progress, and each progress first processes the loop's pending messages
// (input and repaints run inside it). In cmApplicationIdle mode the loop's idle event progresses it.
#pragma once

#include <functional>
#include <vector>

#include "qvrbase/core/base_classes.h"

class TQVRScene;
class TQVRCadencer;

enum TQVRCadencerMode { cmManual, cmASAP, cmApplicationIdle };
enum TQVRCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };

using TQVRProgressEvent = std::function<void(TQVRCadencer* ASender, Double ADeltaTime, Double ANewTime)>;

// A step given by a plan in place of the clock's: its length, the clock time the step reaches and
// the new time its progress tells the events.
struct TQVRPlannedStep
{
  Double DeltaTime = 0;
  Double StepTime = 0;
  Double NewTime = 0;
};
// The plan's answer: no plan now (the clock steps), a step not due yet, or the next step (taken).
enum TQVRPlanAnswer { paNone, paWait, paStep };
// Asked with the clock's time gathered since the plan's last step.
using TQVRStepPlan = std::function<TQVRPlanAnswer(Double AGathered, TQVRPlannedStep& AStep)>;

class TQVRCadencer : public TComponent
{
public:
  explicit TQVRCadencer(TComponent* AOwner);
  ~TQVRCadencer() override;                    // unhooks from the event loop

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Subscribers are advanced in the order they subscribed, once each per step. A subscriber added
  // during a step is first advanced in the next step; one removed during a step is not advanced after
  // its removal.
  void Subscribe(TQVRCadenceAbleComponent* AComponent);
  // Also lets AComponent drop its link to this cadencer.
  void Unsubscribe(TQVRCadenceAbleComponent* AComponent);
  Integer SubscriberCount() const;

  // One tick: the steps that fit into the time elapsed since the last one. Does nothing while disabled
  // or while this cadencer's scene advances. Exceptions of the scene, the subscribers and the events
  // propagate (the cadencer stays consistent).
  void Progress();
  // The clock arithmetic of Progress alone (no scene, subscribers, events or messages): skips time.
  void ProgressTimeOnly();
  // Advances every subscriber by ATimes once, outside the clock (a tool that plays ticks); the
  // subscription rules of a step hold.
  void AdvanceSubscribers(const TQVRProgressTimes& ATimes);
  // Seconds of the time reference; cmExternal: the stored current time.
  Double GetRawReferenceTime() const;
  // Clock time in seconds (stored as CurrentTime).
  Double GetCurrentTime();
  // The delta time and the new time of the last progress.
  TQVRProgressTimes GetProgressTimes() const { return {FDeltaTime, FNewTime}; }
  // Restarts the clock at 0.
  void Reset();
  // The clock goes on from these times (the last step's and the new time); the wall clock's time
  // from then on counts from them.
  void Rebase(Double AStepTime, Double ANewTime);
  // The clock time the last step reached.
  Double LastStepTime() const { return FLastTime; }
  // True inside Progress (also while its scene advances).
  bool IsBusy() const { return FProgressing != 0; }

  TQVRScene* Scene() const { return FScene; }
  void SetScene(TQVRScene* AValue);
  bool Enabled() const { return FEnabled; }
  // Enabling is refused while TimeMultiplier is 0; disabled time does not count.
  void SetEnabled(bool AValue);
  TQVRCadencerTimeReference TimeReference() const { return FTimeReference; }
  void SetTimeReference(TQVRCadencerTimeReference AValue) { FTimeReference = AValue; }
  Double TimeMultiplier() const { return FTimeMultiplier; }
  // 0 disables the cadencer (and remembers the multiplier); leaving 0 enables it again. The clock
  // time is continuous across every change.
  void SetTimeMultiplier(Double AValue);
  Double MaxDeltaTime() const { return FMaxDeltaTime; }
  void SetMaxDeltaTime(Double AValue) { FMaxDeltaTime = AValue; }
  Double MinDeltaTime() const { return FMinDeltaTime; }
  void SetMinDeltaTime(Double AValue) { FMinDeltaTime = AValue; }
  Double FixedDeltaTime() const { return FFixedDeltaTime; }
  void SetFixedDeltaTime(Double AValue) { FFixedDeltaTime = AValue; }
  TQVRCadencerMode Mode() const { return FMode; }
  // cmASAP and cmApplicationIdle need the event loop: hooking without one raises EEventLoop.
  void SetMode(TQVRCadencerMode AValue);
  // Milliseconds slept at the start of each progress; negative: none.
  Integer SleepLength() const { return FSleepLength; }
  void SetSleepLength(Integer AValue) { FSleepLength = AValue; }
  // While paused the scene still advances (to the paused time) but the subscribers do not.
  bool Paused() const { return FPaused; }
  void SetPaused(bool AValue) { FPaused = AValue; }
  // Above 0: every progress advances exactly 1/FPS seconds (times the multiplier).
  Integer FPS() const { return FFPS; }
  void SetFPS(Integer AValue) { FFPS = AValue; }
  Int64 Frames() const { return FFrames; }
  void SetFrames(Int64 AValue) { FFrames = AValue; }
  Double CurrentTime() const { return FCurrentTime; }

  TQVRProgressEvent OnProgress;                // after each step
  TQVRProgressEvent OnProgressBegin;           // before the first step of a progress
  TQVRProgressEvent OnProgressEnd;             // after the last step of a progress
  // While it answers steps (a replay plays the steps of its recording), each unpaused progress makes
  // the steps the clock's gathered time covers, each a progress of its own (begin, step, end), at
  // most 16 (the time left then is dropped), and leaves the clock at the plan's times; paNone hands
  // the progress back to the clock.
  TQVRStepPlan StepPlan;

  void Loaded() override;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The wall clock (cmRTC) or the performance counter (cmPerformanceCounter) in seconds. Tests that
  // drive time override it and call Reset() once constructed (the constructor reads the base's clock).
  virtual Double ReadClock(TQVRCadencerTimeReference AReference) const;

private:
  // The clock arithmetic of a progress: the elapsed time clamped by the limits, as the time to consume
  // and the step length; false when it does not make a step yet (the time accumulates).
  bool TakeDelta(Double& ARemaining, Double& AStep);
  // A progress by the plan; false when the plan has none (the clock's own progress follows).
  bool ProgressPlanned();
  void UpdateTimer();
  void RegisterCadencerTimer();
  void UnregisterCadencerTimer(TQVRCadencerMode AMode);
  void RemoveSubscriber(TComponent* AComponent);
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  TQVRScene* FScene = nullptr;                 // not owned
  bool FEnabled = false;
  TQVRCadencerTimeReference FTimeReference = cmPerformanceCounter;
  Double FTimeMultiplier = 1.0;
  Double FMaxDeltaTime = 0;
  Double FMinDeltaTime = 0;
  Double FFixedDeltaTime = 0;
  TQVRCadencerMode FMode = cmManual;
  Integer FSleepLength = -1;
  bool FPaused = false;
  Integer FFPS = 0;
  Int64 FFrames = 0;

  std::vector<TQVRCadenceAbleComponent*> FSubscribers;   // not owned; nullptr: removed during a walk
  Integer FWalking = 0;                        // nesting of subscriber walks
  Double FCurrentTime = 0;
  Double FOriginTime = 0;                      // raw time that counts as clock time 0
  Double FDisabledSince = 0;
  Double FSavedMultiplier = 1.0;               // the multiplier in force before it was set to 0
  Integer FProgressing = 0;                    // nesting of Progress; negated while the scene advances
  Double FLastTime = 0;                        // clock time reached by the last step
  Double FDeltaTime = 0;
  Double FNewTime = 0;
  bool FPlanning = false;                      // the last progress was the plan's
  Double FPlanGathered = 0;                    // clock time gathered for the plan's next step
};

// A component that subscribes itself to the cadencer it is given.
class TQVRCustomCadencedComponent : public TQVRUpdateAbleComponent
{
public:
  explicit TQVRCustomCadencedComponent(TComponent* AOwner) : TQVRUpdateAbleComponent(AOwner) {}
  ~TQVRCustomCadencedComponent() override;    // unsubscribes

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRCadencer* Cadencer() const { return FCadencer; }
  // Unsubscribes from the old cadencer and subscribes to the new one.
  void SetCadencer(TQVRCadencer* AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TQVRCadencer* FCadencer = nullptr;           // not owned
};

// The same, with Cadencer published.
class TQVRCadencedComponent : public TQVRCustomCadencedComponent
{
public:
  using TQVRCustomCadencedComponent::TQVRCustomCadencedComponent;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};
