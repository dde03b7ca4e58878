// cadencer.cpp - the clock, its subscribers and the hooks into the event loop.
#include "qvrbase/scene/cadencer.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "qvrbase/scene/scene.h"
#include "rtl/class_registry.h"
#include "rtl/datetime.h"

namespace {

const Cardinal CadencerTickMessage = RegisterWindowMessage("TickQVRCadencer");
const Double CadencerCounterFrequency = Double(PerformanceFrequency());
constexpr Cardinal CadencerFallbackTimer = 1;
// Tick messages handled in the millisecond they were posted, after which the chain pauses for 1 ms.
constexpr Integer CadencerTooFastLimit = 5000;

// The cadencers hooked in cmASAP mode; entries of unhooked ones are nullptr until the handler packs.
std::vector<TQVRCadencer*>* ASAPList = nullptr;
bool ASAPHandlerBusy = false;
// The cadencer whose handler the loop's idle event is, and that loop.
TQVRCadencer* CadencerIdleOwner = nullptr;
TEventLoop* CadencerIdleLoop = nullptr;

// Why a raise: the program's event loop stands in for the Windows message window, and a hook
// without a loop could never tick (tools have none).
TEventLoop& CadencerLoop()
{
  TEventLoop* Loop = TEventLoop::Main();
  if (!Loop)
    throw EEventLoop("The cadencer needs an event loop for its mode");
  return *Loop;
}

// The hidden target of the tick chain: it progresses every hooked cadencer once per tick. A message
// target of the program's event loop stands in for the Windows message window.
class TASAPHandler
{
public:
  TASAPHandler() : FLoop(CadencerLoop())
  {
    FTarget = FLoop.AllocateTarget([this](TMessage& AMessage) { WndProc(AMessage); });
    FLoop.PostMessage(FTarget, CadencerTickMessage);
  }
  ~TASAPHandler()
  {
    if (!Alive())
      return;
    FLoop.KillTimer(FTarget, CadencerFallbackTimer);
    FLoop.ReleaseTarget(FTarget);
  }
  TASAPHandler(const TASAPHandler&) = delete;
  TASAPHandler& operator=(const TASAPHandler&) = delete;

  // False once its loop is gone (a later loop may sit at the same address, but never has its target).
  bool Alive() const { return TEventLoop::Main() == &FLoop && FLoop.TargetExists(FTarget); }

private:
  void WndProc(TMessage& AMessage);

  TEventLoop& FLoop;
  TMessageTarget FTarget = 0;
  Integer FTooFastCounter = 0;
  bool FTimerRunning = false;
};

TASAPHandler* ASAPHandler = nullptr;

// When the unit ends, the ASAP list and the handler go.
struct TCadencerUnitEnd
{
  ~TCadencerUnitEnd()
  {
    delete ASAPHandler;
    ASAPHandler = nullptr;
    delete ASAPList;
    ASAPList = nullptr;
  }
} CadencerUnitEnd;

void ASAPPackList()
{
  ASAPList->erase(std::remove(ASAPList->begin(), ASAPList->end(), nullptr), ASAPList->end());
}

void TASAPHandler::WndProc(TMessage& AMessage)
{
  AMessage.Result = 0;
  if (AMessage.Msg == WM_TIMER) {
    FLoop.KillTimer(FTarget, CadencerFallbackTimer);
    FTimerRunning = false;
  }
  if (AMessage.Msg != WM_TIMER && AMessage.Time == GetTickCount()) {
    if (++FTooFastCounter > CadencerTooFastLimit) {
      if (!FTimerRunning)
        FTimerRunning = FLoop.SetTimer(FTarget, CadencerFallbackTimer, 1, false);
      FTooFastCounter = 0;
    }
  } else
    FTooFastCounter = 0;
  // While the fallback timer runs the chain pauses; its WM_TIMER resumes it.
  if (FTimerRunning || ASAPHandlerBusy)
    return;
  if (AMessage.Msg != CadencerTickMessage && AMessage.Msg != WM_TIMER)
    return;
  ASAPHandlerBusy = true;
  for (Integer I = Integer(ASAPList->size()) - 1; I >= 0; --I) {
    TQVRCadencer* Cadencer = (*ASAPList)[size_t(I)];
    if (!Cadencer || Cadencer->Mode() != cmASAP || !Cadencer->Enabled() || Cadencer->IsBusy())
      continue;
    if (FLoop.Terminated()) {
      Cadencer->SetEnabled(false);
      continue;
    }
    try {
      Cadencer->Progress();
    } catch (...) {
      FLoop.HandleException(this, std::current_exception());
      // Why the check: the failing progress may have freed its cadencer (which then unhooked).
      if (size_t(I) < ASAPList->size() && (*ASAPList)[size_t(I)] == Cadencer)
        Cadencer->SetEnabled(false);
    }
  }
  ASAPPackList();
  ASAPHandlerBusy = false;
  if (ASAPList->empty()) {
    delete ASAPList;
    ASAPList = nullptr;
    ASAPHandler = nullptr;
    delete this;
    return;
  }
  FLoop.PostMessage(FTarget, CadencerTickMessage);
}

bool ASAPListHolds(const TQVRCadencer* ACadencer)
{
  return ASAPList && std::find(ASAPList->begin(), ASAPList->end(), ACadencer) != ASAPList->end();
}

// Holds the progress nesting for a scope; the scene's advance runs with it negated.
class TCadencerProgressing
{
public:
  explicit TCadencerProgressing(Integer& ACounter) : FCounter(ACounter) { ++FCounter; }
  ~TCadencerProgressing() { --FCounter; }
  TCadencerProgressing(const TCadencerProgressing&) = delete;
  TCadencerProgressing& operator=(const TCadencerProgressing&) = delete;

private:
  Integer& FCounter;
};

class TCadencerNegated
{
public:
  explicit TCadencerNegated(Integer& ACounter) : FCounter(ACounter) { FCounter = -FCounter; }
  ~TCadencerNegated() { FCounter = -FCounter; }
  TCadencerNegated(const TCadencerNegated&) = delete;
  TCadencerNegated& operator=(const TCadencerNegated&) = delete;

private:
  Integer& FCounter;
};

}  // namespace

// ---- TQVRCadencer ----

const TMetaClass& TQVRCadencer::StaticClass()
{
  using C = TQVRCadencer;
  static const TMetaClass M(
      "TQVRCadencer", &TComponent::StaticClass(), FactoryOf<C>(),
      {ObjectProperty<C>("Scene", &C::Scene, &C::SetScene),
       BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, true),
       EnumProperty<C>("TimeReference", {"cmRTC", "cmPerformanceCounter", "cmExternal"}, &C::TimeReference,
                       &C::SetTimeReference, cmPerformanceCounter),
       FloatProperty<C>("TimeMultiplier", &C::TimeMultiplier, &C::SetTimeMultiplier, 1.0L),
       FloatProperty<C>("MaxDeltaTime", &C::MaxDeltaTime, &C::SetMaxDeltaTime, 0.0L),
       FloatProperty<C>("MinDeltaTime", &C::MinDeltaTime, &C::SetMinDeltaTime, 0.0L),
       FloatProperty<C>("FixedDeltaTime", &C::FixedDeltaTime, &C::SetFixedDeltaTime, 0.0L),
       EnumProperty<C>("Mode", {"cmManual", "cmASAP", "cmApplicationIdle"}, &C::Mode, &C::SetMode, cmASAP),
       IntegerProperty<C>("SleepLength", &C::SleepLength, &C::SetSleepLength, -1),
       BooleanProperty<C>("Paused", &C::Paused, &C::SetPaused, false),
       IntegerProperty<C>("FPS", &C::FPS, &C::SetFPS, 0),
       IntegerProperty<C>("Frames", &C::Frames, &C::SetFrames, 0)});
  return M;
}

TQVRCadencer::TQVRCadencer(TComponent* AOwner) : TComponent(AOwner)
{
  FDisabledSince = GetRawReferenceTime();
  FOriginTime = FDisabledSince;
  SetMode(cmASAP);
  SetEnabled(true);
}

TQVRCadencer::~TQVRCadencer()
{
  UnregisterCadencerTimer(cmASAP);
  UnregisterCadencerTimer(cmApplicationIdle);
  FSubscribers.clear();
}

Double TQVRCadencer::ReadClock(TQVRCadencerTimeReference AReference) const
{
  if (AReference == cmRTC)
    return Now() * 86400.0;
  return CadencerCounterFrequency > 0 ? Double(PerformanceCounter()) / CadencerCounterFrequency : 0;
}

Double TQVRCadencer::GetRawReferenceTime() const
{
  return FTimeReference == cmExternal ? FCurrentTime : ReadClock(FTimeReference);
}

Double TQVRCadencer::GetCurrentTime()
{
  FCurrentTime = (GetRawReferenceTime() - FOriginTime) * FTimeMultiplier;
  return FCurrentTime;
}

void TQVRCadencer::Reset()
{
  FLastTime = 0;
  FDisabledSince = GetRawReferenceTime();
  FOriginTime = FDisabledSince;
}

void TQVRCadencer::Rebase(Double AStepTime, Double ANewTime)
{
  FLastTime = AStepTime;
  FNewTime = ANewTime;
  FCurrentTime = ANewTime;
  FOriginTime = GetRawReferenceTime() - ANewTime / FTimeMultiplier;
}

void TQVRCadencer::Subscribe(TQVRCadenceAbleComponent* AComponent)
{
  if (!AComponent || std::find(FSubscribers.begin(), FSubscribers.end(), AComponent) != FSubscribers.end())
    return;
  FSubscribers.push_back(AComponent);
  AComponent->FreeNotification(this);
}

void TQVRCadencer::Unsubscribe(TQVRCadenceAbleComponent* AComponent)
{
  if (!AComponent || std::find(FSubscribers.begin(), FSubscribers.end(), AComponent) == FSubscribers.end())
    return;
  RemoveSubscriber(AComponent);
  AComponent->DropFreeNotification(this);
}

void TQVRCadencer::RemoveSubscriber(TComponent* AComponent)
{
  for (auto It = FSubscribers.begin(); It != FSubscribers.end(); ++It) {
    if (*It && static_cast<TComponent*>(*It) == AComponent) {
      // Why not erase during a walk: the walk's indexes must keep pointing at the same subscribers.
      if (FWalking > 0)
        *It = nullptr;
      else
        FSubscribers.erase(It);
      return;
    }
  }
}

Integer TQVRCadencer::SubscriberCount() const
{
  return Integer(std::count_if(FSubscribers.begin(), FSubscribers.end(), [](auto* S) { return S != nullptr; }));
}

void TQVRCadencer::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent) {
    if (AComponent == static_cast<TComponent*>(FScene))
      FScene = nullptr;
    RemoveSubscriber(AComponent);
  }
  TComponent::Notification(AComponent, AOperation);
}

void TQVRCadencer::Loaded()
{
  TComponent::Loaded();
  UpdateTimer();
}

void TQVRCadencer::SetScene(TQVRScene* AValue)
{
  if (AValue == FScene)
    return;
  if (FScene)
    FScene->RemoveFreeNotification(this);
  FScene = AValue;
  if (FScene)
    FScene->FreeNotification(this);
  UpdateTimer();
}

void TQVRCadencer::SetEnabled(bool AValue)
{
  if (AValue == FEnabled || (AValue && FTimeMultiplier == 0))
    return;
  FEnabled = AValue;
  if (Designing())
    return;
  const Double Raw = GetRawReferenceTime();
  if (AValue)
    FOriginTime += Raw - FDisabledSince;
  else
    FDisabledSince = Raw;
  UpdateTimer();
}

void TQVRCadencer::SetTimeMultiplier(Double AValue)
{
  if (AValue == FTimeMultiplier)
    return;
  if (AValue == 0) {
    if (FTimeMultiplier != 0)
      FSavedMultiplier = FTimeMultiplier;
    SetEnabled(false);
  } else {
    const Double Raw = GetRawReferenceTime();
    if (FTimeMultiplier == 0) {
      FTimeMultiplier = AValue;
      SetEnabled(true);
      FOriginTime = Raw - (Raw - FOriginTime) * FSavedMultiplier / AValue;
    } else
      FOriginTime = Raw - (Raw - FOriginTime) * FTimeMultiplier / AValue;
  }
  FTimeMultiplier = AValue;
}

void TQVRCadencer::SetMode(TQVRCadencerMode AValue)
{
  if (AValue == FMode)
    return;
  if (FMode != cmManual)
    UnregisterCadencerTimer(FMode);
  FMode = AValue;
  UpdateTimer();
}

void TQVRCadencer::UpdateTimer()
{
  if (ComponentState().Contains(csLoading))
    return;
  if (FMode == cmManual || Designing() || !FScene || !FEnabled)
    UnregisterCadencerTimer(FMode);
  else
    RegisterCadencerTimer();
}

void TQVRCadencer::RegisterCadencerTimer()
{
  if (FMode == cmASAP) {
    CadencerLoop();   // raises without a loop, before anything changes
    if (!ASAPList)
      ASAPList = new std::vector<TQVRCadencer*>;
    if (!ASAPListHolds(this))
      ASAPList->push_back(this);
    if (ASAPHandler && !ASAPHandler->Alive()) {
      delete ASAPHandler;
      ASAPHandler = nullptr;
    }
    if (!ASAPHandler)
      ASAPHandler = new TASAPHandler;
  } else if (FMode == cmApplicationIdle) {
    TEventLoop& Loop = CadencerLoop();
    Loop.OnIdle = [this](bool& ADone) {
      Progress();
      ADone = false;
    };
    CadencerIdleOwner = this;
    CadencerIdleLoop = &Loop;
    // A loop asleep would otherwise idle again only after the next message.
    Loop.Wake();
  }
}

void TQVRCadencer::UnregisterCadencerTimer(TQVRCadencerMode AMode)
{
  if (AMode == cmASAP) {
    if (ASAPList)
      std::replace(ASAPList->begin(), ASAPList->end(), this, static_cast<TQVRCadencer*>(nullptr));
  } else if (AMode == cmApplicationIdle && CadencerIdleOwner == this) {
    // Why only our own: clearing another cadencer's idle handler would stop that clock.
    if (CadencerIdleLoop == TEventLoop::Main() && CadencerIdleLoop)
      CadencerIdleLoop->OnIdle = nullptr;
    CadencerIdleOwner = nullptr;
    CadencerIdleLoop = nullptr;
  }
}

bool TQVRCadencer::TakeDelta(Double& ARemaining, Double& AStep)
{
  Double Delta;
  if (FPaused) {
    Delta = FFPS > 0 ? (1.0 / FFPS) * FTimeMultiplier : GetCurrentTime() - FNewTime;
    FCurrentTime = FNewTime;
    FOriginTime += Delta / FTimeMultiplier;   // paused time does not count
    if (Delta > FNewTime)
      Delta = FNewTime;
    FLastTime = FNewTime - Delta;
  } else if (FFPS > 0) {
    Delta = (1.0 / FFPS) * FTimeMultiplier;
    FNewTime += Delta;
  } else {
    FNewTime = GetCurrentTime();
    Delta = FNewTime - FLastTime;
  }
  if (Delta < FMinDeltaTime || Delta < FFixedDeltaTime)
    return false;
  if (FMaxDeltaTime > 0 && Delta > FMaxDeltaTime) {
    if (FPaused) {
      Delta = FMaxDeltaTime;
      FLastTime = FNewTime - Delta;
    } else {
      FOriginTime += (Delta - FMaxDeltaTime) / FTimeMultiplier;   // the excess is dropped
      Delta = FMaxDeltaTime;
      FNewTime = FLastTime + Delta;
    }
    FCurrentTime = FNewTime;
  }
  ARemaining = Delta;
  AStep = FFixedDeltaTime > 0 ? FFixedDeltaTime : Delta;
  FDeltaTime = AStep;
  return true;
}

void TQVRCadencer::AdvanceSubscribers(const TQVRProgressTimes& ATimes)
{
  // The count is read once: subscribers added meanwhile start at the next step; removed ones are
  // nullptr until the outermost walk ends, whichever way it ends.
  struct TWalk
  {
    std::vector<TQVRCadenceAbleComponent*>& Subscribers;
    Integer& Walking;
    ~TWalk()
    {
      if (--Walking == 0)
        Subscribers.erase(std::remove(Subscribers.begin(), Subscribers.end(), nullptr), Subscribers.end());
    }
  } Walk{FSubscribers, ++FWalking};
  const size_t Count = FSubscribers.size();
  for (size_t I = 0; I < Count; ++I)
    if (TQVRCadenceAbleComponent* Subscriber = FSubscribers[I])
      Subscriber->Advance(ATimes);
}

void TQVRCadencer::Progress()
{
  if (FProgressing < 0 || !FEnabled)
    return;
  if (FSleepLength >= 0)
    Sleep(Cardinal(FSleepLength));
  if (FMode == cmASAP) {
    if (TEventLoop* Loop = TEventLoop::Main())
      Loop->ProcessMessages();
    // Handlers that ran may have unhooked or freed this cadencer.
    if (!ASAPListHolds(this))
      return;
  }
  TCadencerProgressing Progressing(FProgressing);
  ++FFrames;
  if (ProgressPlanned())
    return;
  Double Remaining, Step;
  if (!TakeDelta(Remaining, Step))
    return;
  const bool Design = Designing();
  bool Begun = false;
  if (Remaining >= Step && OnProgressBegin && !Design) {
    OnProgressBegin(this, Step, FNewTime);
    Begun = true;
  }
  bool Stepped = false;
  while (Remaining >= Step) {
    FLastTime += Step;
    if (FScene && Step != 0) {
      TCadencerNegated Negated(FProgressing);
      FScene->Advance(Step, FLastTime);
    }
    if (!FPaused)
      AdvanceSubscribers({Step, FLastTime});
    if (OnProgress && !Design)
      OnProgress(this, Step, FLastTime);
    Stepped = true;
    if (Step > 0)
      Remaining -= Step;
    else
      break;
  }
  if ((Begun || Stepped) && OnProgressEnd)
    OnProgressEnd(this, Step, FNewTime);
}

bool TQVRCadencer::ProgressPlanned()
{
  if (!StepPlan || FPaused || Designing()) {
    FPlanning = false;
    return false;
  }
  // The clock's time since the last progress: each planned one leaves the clock at its new time.
  const Double Elapsed = FFPS > 0 ? (1.0 / FFPS) * FTimeMultiplier : std::max(GetCurrentTime() - FNewTime, 0.0);
  FPlanGathered = (FPlanning ? FPlanGathered : 0) + Elapsed;
  TQVRPlannedStep Planned;
  TQVRPlanAnswer Answer = StepPlan(FPlanGathered, Planned);
  FPlanning = Answer != paNone;
  if (!FPlanning)
    return false;
  for (Integer I = 0; Answer == paStep; ++I) {
    // Why a bound: a machine slower than the recording plays it slower instead of piling up steps.
    if (I == 16) {
      FPlanGathered = 0;
      break;
    }
    FPlanGathered = std::max(FPlanGathered - Planned.DeltaTime, 0.0);
    FDeltaTime = Planned.DeltaTime;
    FNewTime = Planned.NewTime;
    if (OnProgressBegin)
      OnProgressBegin(this, FDeltaTime, FNewTime);
    FLastTime = Planned.StepTime;
    if (FScene && FDeltaTime != 0) {
      TCadencerNegated Negated(FProgressing);
      FScene->Advance(FDeltaTime, FLastTime);
    }
    AdvanceSubscribers({FDeltaTime, FLastTime});
    if (OnProgress)
      OnProgress(this, FDeltaTime, FLastTime);
    if (OnProgressEnd)
      OnProgressEnd(this, FDeltaTime, FNewTime);
    // The frame may have paused the clock or ended the plan (a map load).
    if (FPaused || !FEnabled)
      break;
    Answer = StepPlan(FPlanGathered, Planned);
  }
  Rebase(FLastTime, FNewTime);
  return true;
}

void TQVRCadencer::ProgressTimeOnly()
{
  Double Remaining, Step;
  if (!TakeDelta(Remaining, Step))
    return;
  while (Remaining >= Step) {
    FLastTime += Step;
    if (Step > 0)
      Remaining -= Step;
    else
      break;
  }
}

// ---- TQVRCustomCadencedComponent ----

const TMetaClass& TQVRCustomCadencedComponent::StaticClass()
{
  static const TMetaClass M("TQVRCustomCadencedComponent", &TQVRUpdateAbleComponent::StaticClass(),
                            FactoryOf<TQVRCustomCadencedComponent>());
  return M;
}

TQVRCustomCadencedComponent::~TQVRCustomCadencedComponent()
{
  SetCadencer(nullptr);
}

void TQVRCustomCadencedComponent::SetCadencer(TQVRCadencer* AValue)
{
  if (AValue == FCadencer)
    return;
  if (FCadencer)
    FCadencer->Unsubscribe(this);
  FCadencer = AValue;
  if (FCadencer)
    FCadencer->Subscribe(this);
}

void TQVRCustomCadencedComponent::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FCadencer))
    FCadencer = nullptr;
  TQVRUpdateAbleComponent::Notification(AComponent, AOperation);
}

const TMetaClass& TQVRCadencedComponent::StaticClass()
{
  using C = TQVRCadencedComponent;
  static const TMetaClass M("TQVRCadencedComponent", &TQVRCustomCadencedComponent::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("Cadencer", &C::Cadencer, &C::SetCadencer)});
  return M;
}

namespace {
const bool CadencerRegistered =
    (RegisterClasses({&TQVRCadencer::StaticClass(), &TQVRCadencedComponent::StaticClass()}), true);
}  // namespace
