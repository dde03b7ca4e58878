// animation_controller.cpp - the game object's animation controller: switches, cycle ends, actions
// and the saved record.
#include "game/objects/animation_controller.h"

#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/object_records.h"
#include "game/objects/track_point.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"

// The controller plays from two slots: FCurrent with FIndex and FRepeat is the running list, FFB
// with FFBIndex and FFBRepeat a one-shot or transition that goes first. While FFB is set,
// CycleEnded advances only that slot and FCurrent waits at its item. An index points at an
// animation item, because SetItem runs the action items in between. FObject may be null.
TXAnimationController::TXAnimationController(TXGameObject* AObject) : FObject(AObject) {}

void TXAnimationController::SetCyclesMode(TXAnimationCyclesMode AMode)
{
  FCyclesMode = AMode;
  // The proxy loops for play-once as well; CycleEnded counts the cycles and stops the list itself.
  if (FObject)
    FObject->LODProxyActor()->SetAnimationMode(AMode == acmNone ? aamNone : aamLoop);
}

String TXAnimationController::GetCycleName() const { return FCurrent ? FCurrent->Name() : String(); }

String TXAnimationController::GetFBCycleName() const { return FFB ? FFB->Name() : String(); }

Integer TXAnimationController::AnimationIndexOf(const String& AName) const
{
  const TXLODActor* A = FObject ? FObject->LODProxyActor()->Master() : nullptr;
  // An empty name, a missing object or an actor without animations all give -1.
  return A && A->Animations() && !AName.empty() ? A->Animations()->IndexOfName(AName) : -1;
}

void TXAnimationController::RunState(const String& AName)
{
  if (FObject && !AName.empty() && !FObject->Destroying())
    FObject->ExecuteState(AName);
}

TXAnimationCycles* TXAnimationController::Resolve(TXAnimationCycles* AEntry) const
{
  // Why a bound: entries may name each other in a circle; a choice chain longer than the list ends.
  for (Integer Depth = 0; AEntry && AEntry->CyclesList() && FCyclesList && Depth <= FCyclesList->GetCount(); ++Depth) {
    // An entry with a CyclesList is a choice among others: one of its items is picked at random
    // and its animation name looked up as the next entry, until a playable entry is reached.
    const Integer N = AEntry->GetCycleCount();
    if (N == 0)
      return nullptr;
    // For a random value from 0 to 1 the 0.1 keeps the index below N: with N = 3 the product is at
    // most 2.9, which truncates to 2.
    const TXAnimationCycleItem* Pick = AEntry->GetCycle(Integer(std::trunc((Single(N) - 0.1f) * GlobalRandom())));
    AEntry = Pick ? FCyclesList->FindCycles(Pick->AnimationName()) : nullptr;
  }
  // Still a choice here means that the bound was reached or there is no list to look in, so
  // nothing playable was found.
  return AEntry && AEntry->CyclesList() ? nullptr : AEntry;
}

bool TXAnimationController::RandomStart(const TXAnimationCycles* E, TXAnimationControllerSwitchAnimation O) const
{
  // Only acsaDefault asks the entry's own option; any value other than these two means no random
  // start.
  return O == acsaRandom || (O == acsaDefault && E->HasOption(acoRandomCycle));
}

bool TXAnimationController::RandomFrame(const TXAnimationCycles* E, TXAnimationControllerSwitchAnimation O) const
{
  return O == acsaRandom || (O == acsaDefault && E->HasOption(acoRandomFrame));
}

void TXAnimationController::ChooseStart(TXAnimationCycles* E, TXAnimationControllerSwitchAnimation O, Integer& AIndex,
                                        Integer& ARepeat) const
{
  if (RandomStart(E, O))
    E->PickStartItem(AIndex, ARepeat);
  else {
    AIndex = 0;
    // The repeat count includes the cycle now playing, so it starts at 1. With NumberCycle 2 the
    // first cycle end makes it 2, which is not above 2, and the second makes it 3 and moves on:
    // two plays.
    ARepeat = 1;
  }
}

void TXAnimationController::ApplyAction(const TXAnimationCycleItem& I)
{
  if (!FObject || I.Action() == actAnimation)
    return;
  if (I.Action() == actExecuteState) {
    RunState(I.ExecuteStateName);
    return;
  }
  TXTrackPoint* T = FObject->GetOwnTrackPoint();
  // Both names are cleared first, so that no idle or move animation from an earlier action stays
  // in force.
  T->AnimationNameMove.clear();
  T->AnimationNameStand.clear();
  T->SetMoveStep(I.TrackPointMoveStep);
  T->TurnStep = I.TrackPointTurnStep;
  if (I.Action() == actTrackPoint) {
    T->SetMovementMode(I.TrackPointMode);
    T->AnimationNameStand = I.TrackPointIdleName;
    // A plain mode action drops the preset that an earlier action may have set.
    T->SetPreset(nullptr);
    return;
  }
  T->AnimationNameStand = I.TrackPointIdleName;
  const TXAnimationsLibrary* L = FCyclesList ? FCyclesList->Library() : nullptr;
  // Any action kind not handled above takes its course from a preset and tracks it once. Without
  // an animations library the preset is looked up with a null track point library.
  T->SetNewPreset(I.GetPreset(L ? L->TrackPointLibrary() : nullptr));
  T->SetMovementMode(mmDoTrackOnce);
}

void TXAnimationController::SetItem(TXAnimationCycles* E, Integer& AIndex)
{
  // Runs the action items from AIndex on and stops at the next animation item. Items of state,
  // track point, animation with AIndex 0 leave it at 2; with no animation left it equals the
  // count, so callers must test it before they start an item.
  while (AIndex < E->GetCycleCount() && E->GetCycle(AIndex)->Action() != actAnimation) {
    ApplyAction(*E->GetCycle(AIndex));
    ++AIndex;
  }
}

void TXAnimationController::ClearEntry(TXAnimationCycles*& AEntry, Integer AIndex)
{
  TXAnimationCycles* E = AEntry;
  // AEntry refers to the slot itself. It is emptied before the actions run, because an action can
  // execute an object state, and code reached that way must not find the old entry still in place.
  AEntry = nullptr;
  if (E && !E->HasOption(acoSkipActions))
    for (Integer I = std::max(AIndex, 0); I < E->GetCycleCount(); ++I)
      ApplyAction(*E->GetCycle(I));
}

// The queued animation outlives the clearing that begins every switch, so that the switch plays it.
void TXAnimationController::ClearFB() { ClearEntry(FFB, FFBIndex); }

void TXAnimationController::StartAnimation(Integer AAnimation, bool ARandomFrame, bool ACommit)
{
  if (!FObject)
    return;
  TXLODProxyActor* P = FObject->LODProxyActor();
  P->PlayAnimation(AAnimation, true);
  if (ACommit)
    P->CommitQueuedAnimation();
  // For frames 10 to 30 a random value of 0.5 starts at 10 + 10 = 20. A range of one frame is left
  // at its start.
  if (ARandomFrame && P->EndFrame() > P->StartFrame())
    P->SetCurrentFrame(P->StartFrame() + Integer(std::trunc(GlobalRandom() * Single(P->EndFrame() - P->StartFrame()))));
}

void TXAnimationController::StartItem(TXAnimationCycles* E, Integer AIndex, bool ARandomFrame, bool ACommit)
{
  const TXAnimationCycleItem* I = E->GetCycle(AIndex);
  if (!I)
    return;
  Integer Animation = I->GetAnimationIndex([this](const String& N) { return AnimationIndexOf(N); });
  // A pending animation replaces the item's own exactly once; resetting it to -1 lets the next
  // start use the list again.
  if (FPendingAnimation >= 0) {
    Animation = FPendingAnimation;
    FPendingAnimation = -1;
  }
  StartAnimation(Animation, ARandomFrame, ACommit);
}

void TXAnimationController::StartCurrent(bool ACommit)
{
  SetItem(FCurrent, FIndex);
  if (FIndex < FCurrent->GetCycleCount()) {
    // Bit 2 of FFlags keeps the random-frame choice made at the switch, so that later starts in
    // CycleEnded follow it too.
    StartItem(FCurrent, FIndex, (FFlags & 2) != 0, ACommit);
    RunState(OnStateStartCyclesReached);
  } else
    FCurrent = nullptr;
}

void TXAnimationController::SwitchToAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                                                    TXAnimationControllerSwitchAnimation AFrame)
{
  TXAnimationCycles* Target = Resolve(FCyclesList ? FCyclesList->FindCycles(AName) : nullptr);
  // The comparison comes after the random choice, so a playing entry is not restarted, while
  // asking again for a choice list may still change to another entry. An unknown name resolves to
  // null and stops the current list.
  if (Target == FCurrent)
    return;
  ClearFB();
  ClearEntry(FCurrent, FIndex);
  FCurrent = Target;
  if (!FCurrent)
    return;
  FFlags = Byte(RandomFrame(FCurrent, AFrame) ? FFlags | 2 : FFlags & ~2);
  // The entry's own action runs once, before those of its items.
  ApplyAction(*FCurrent);
  ChooseStart(FCurrent, AStart, FIndex, FRepeat);
  StartCurrent(true);
}

void TXAnimationController::SwitchToFBAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                                                      TXAnimationControllerSwitchAnimation AFrame)
{
  TXAnimationCycles* Target = Resolve(FCyclesList ? FCyclesList->FindCycles(AName) : nullptr);
  if (Target == FFB)
    return;
  ClearFB();
  // FCurrent, its index and its repeat count stay untouched, so the list can go on from there when
  // the one-shot ends.
  FFB = Target;
  if (!FFB)
    return;
  ApplyAction(*FFB);
  ChooseStart(FFB, AStart, FFBIndex, FFBRepeat);
  SetItem(FFB, FFBIndex);
  if (FFBIndex < FFB->GetCycleCount()) {
    // The frame choice is passed on directly and not stored in FFlags, which belongs to the
    // current list.
    StartItem(FFB, FFBIndex, RandomFrame(FFB, AFrame), true);
    RunState(OnStateStartCyclesReached);
  } else
    FFB = nullptr;
}

void TXAnimationController::SwitchToTreeAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                                                        TXAnimationControllerSwitchAnimation AFrame,
                                                        TXAnimationControllerSwitchAnimation AFBStart,
                                                        TXAnimationControllerSwitchAnimation AFBFrame)
{
  TXAnimationCycles* Target = Resolve(FCyclesList ? FCyclesList->FindCycles(AName) : nullptr);
  if (Target == FCurrent)
    return;
  // Kept because ClearEntry empties FCurrent, and its column is needed to find the transition.
  TXAnimationCycles* Previous = FCurrent;
  ClearFB();
  ClearEntry(FCurrent, FIndex);
  FCurrent = Target;
  if (!FCurrent)
    return;
  // A transition is sought only between different columns. FCyclesList cannot be null here, since
  // the target was found through it.
  if (Previous && Previous->Column != FCurrent->Column)
    FFB = Resolve(FCyclesList->GetTransitionCycles(Previous->Column, FCurrent->Column));
  FFlags = Byte(RandomFrame(FCurrent, AFrame) ? FFlags | 2 : FFlags & ~2);
  if (FFB) {
    ApplyAction(*FFB);
    ChooseStart(FFB, AFBStart, FFBIndex, FFBRepeat);
    SetItem(FFB, FFBIndex);
    if (FFBIndex < FFB->GetCycleCount()) {
      // The target's own global action waits until the transition has played.
      ChooseStart(FCurrent, AStart, FIndex, FRepeat);
      StartItem(FFB, FFBIndex, RandomFrame(FFB, AFBFrame), true);
      RunState(OnStateStartCyclesReached);
      return;
    }
  }
  ApplyAction(*FCurrent);
  ChooseStart(FCurrent, AStart, FIndex, FRepeat);
  StartCurrent(true);
}

void TXAnimationController::SwitchToFrameAnimation(const String& AName, bool ARandomFrame, bool ACommit)
{
  // Emptying both slots keeps the next cycle end from replacing this animation with a list item.
  ClearFB();
  ClearEntry(FCurrent, FIndex);
  StartAnimation(AnimationIndexOf(AName), ARandomFrame, ACommit);
}

void TXAnimationController::SwitchToFrameAnimationIndex(Integer AIndex, bool ARandomFrame, bool ACommit)
{
  ClearFB();
  ClearEntry(FCurrent, FIndex);
  StartAnimation(AIndex, ARandomFrame, ACommit);
}

void TXAnimationController::SetFrameAnimation(const String& AName, bool ARandomFrame, bool ACommit)
{
  // Unlike SwitchToFrameAnimation this leaves the slots alone, so a running list takes over again
  // at a cycle end, where CycleEnded compares the animation indexes.
  StartAnimation(AnimationIndexOf(AName), ARandomFrame, ACommit);
}

void TXAnimationController::SetFBFrameAnimation(const String& AName) { SetQueuedAnimation(AnimationIndexOf(AName)); }

void TXAnimationController::CycleEnded()
{
  // The listener comes first, and by setting Handled it suppresses all list progress for this
  // cycle.
  if (OnAnimationEvent) {
    bool Handled = false;
    OnAnimationEvent(this, Handled);
    if (Handled)
      return;
  }
  if (!GetEnabled() || FCyclesMode == acmNone || !FObject)
    return;
  TXLODProxyActor* Proxy = FObject->LODProxyActor();
  if (FFB) {
    if (const TXAnimationCycleItem* I = FFB->GetCycle(FFBIndex); I && ++FFBRepeat > I->NumberCycle()) {
      FFBRepeat = 1;
      ++FFBIndex;
      SetItem(FFB, FFBIndex);
    }
    if (FFBIndex >= FFB->GetCycleCount()) {
      FFB = nullptr;
      FPendingAnimation = -1;
      // Runs before FCurrent is looked at, because the state may switch to another list.
      RunState(OnStateFBEndCyclesReached);
      if (FCurrent) {
        // FCurrent was waiting behind a transition or interrupted by a one-shot; in both cases its
        // own action is applied now and it starts at the stored index.
        ApplyAction(*FCurrent);
        SetItem(FCurrent, FIndex);
        if (FIndex < FCurrent->GetCycleCount())
          StartItem(FCurrent, FIndex, (FFlags & 2) != 0, false);
        else
          FCurrent = nullptr;
      }
      if (Proxy->Driving())
        Proxy->PutStateOnMaster();
    } else
      StartItem(FFB, FFBIndex, false, false);
    return;
  }
  if (!FCurrent)
    return;
  if (const TXAnimationCycleItem* I = FCurrent->GetCycle(FIndex); I && ++FRepeat > I->NumberCycle()) {
    FRepeat = 1;
    ++FIndex;
    SetItem(FCurrent, FIndex);
  }
  if (FIndex >= FCurrent->GetCycleCount()) {
    RunState(OnStateEndCyclesReached);
    // The end state may have cleared the current list.
    if (!FCurrent)
      return;
    if (FCyclesMode == acmPlayOnce) {
      // With the mode at acmNone later cycle ends return early, so the end state is not run again.
      SetCyclesMode(acmNone);
      // The item that has just finished: the last animation item.
      for (FIndex = FCurrent->GetCycleCount() - 1; FIndex > 0 && FCurrent->GetCycle(FIndex)->Action() != actAnimation;)
        --FIndex;
      Proxy->SetCurrentFrame(Proxy->EndFrame());
      if (Proxy->Driving())
        Proxy->PutStateOnMaster();
      return;
    }
    // A looping list starts over, and its leading action items run again on each lap.
    FIndex = 0;
    SetItem(FCurrent, FIndex);
    if (FIndex >= FCurrent->GetCycleCount()) {
      FCurrent = nullptr;
      return;
    }
  }
  const TXAnimationCycleItem* Item = FCurrent->GetCycle(FIndex);
  const Integer Animation = Item->GetAnimationIndex([this](const String& N) { return AnimationIndexOf(N); });
  // An item that repeats the animation already playing is not restarted; the proxy's loop carries
  // it on.
  if (Animation != Proxy->AnimationIndex())
    StartItem(FCurrent, FIndex, (FFlags & 2) != 0, false);
  if (FRepeat == 1 && FIndex == 0)
    RunState(OnStateStartCyclesReached);
}

void TXAnimationController::SaveToStream(TStream* AStream) const
{
  const TXRecordWriter W{AStream};
  W.Str(GetCycleName());
  W.Int(FIndex);
  W.Int(FRepeat);
  // The name is written twice because the record has two places for it; LoadFromStream reads the
  // second and drops it.
  W.Str(GetCycleName());
  W.Byte1(FFlags);
  W.Byte1(Byte(FCyclesMode));
  W.Str(OnStateEndCyclesReached);
  W.Str(OnStateStartCyclesReached);
  W.Str(GetFBCycleName());
  W.Int(FFBIndex);
  W.Int(FFBRepeat);
  W.Str(OnStateFBEndCyclesReached);
  // These two zeros are the eight reserved bytes that LoadFromStream skips.
  W.Int(0);
  W.Int(0);
}

void TXAnimationController::LoadFromStream(TXRecordReader& R)
{
  // The whole record is read before any member changes, and in exactly the order SaveToStream
  // writes it.
  const String Name = R.Str("cycles name");
  const Integer Index = R.Int("cycles item"), Repeat = R.Int("cycles repeat");
  R.Str("cycles name again");
  const Byte Flags = R.Byte1("controller flags");
  const Byte Mode = R.Byte1("cycles mode");
  // Checked before the cast, so that no value outside the enumeration reaches FCyclesMode.
  if (Mode > Byte(acmLoop))
    R.Fail("cycles mode", Format("%d is no cycles mode", Integer(Mode)));
  const String End = R.Str("end state"), Start = R.Str("start state");
  const String FBName = R.Str("one-shot cycles name");
  const Integer FBIndex = R.Int("one-shot item"), FBRepeat = R.Int("one-shot repeat");
  const String FBEnd = R.Str("one-shot end state");
  R.Need(8, "controller reserved");
  R.Stream()->Seek(8, soCurrent);
  if (FCyclesList) {
    SwitchToAnimationCycles(Name, acsaDefault, acsaDefault);
    // The switch chooses its own start item and repeat count, so the saved ones must be set after
    // it.
    FIndex = Index;
    FRepeat = Repeat;
  }
  // Also after the switch, which rewrites the random-frame bit.
  FFlags = Flags;
  FCyclesMode = TXAnimationCyclesMode(Mode);
  OnStateEndCyclesReached = End;
  OnStateStartCyclesReached = Start;
  OnStateFBEndCyclesReached = FBEnd;
  if (FCyclesList)
    SwitchToFBAnimationCycles(FBName, acsaDefault, acsaDefault);
  FFBIndex = FBIndex;
  FFBRepeat = FBRepeat;
}

void TXAnimationController::Assign(const TXAnimationController& S)
{
  // FObject keeps its own value, and nothing is started on the proxy. The entry pointers are
  // shared with S, so the cycles list must outlive both controllers.
  FFlags = S.FFlags;
  FCyclesList = S.FCyclesList;
  FCurrent = S.FCurrent;
  FIndex = S.FIndex;
  FRepeat = S.FRepeat;
  FCyclesMode = S.FCyclesMode;
  OnStateEndCyclesReached = S.OnStateEndCyclesReached;
  OnStateStartCyclesReached = S.OnStateStartCyclesReached;
  OnStateFBEndCyclesReached = S.OnStateFBEndCyclesReached;
  FFB = S.FFB;
  FFBIndex = S.FFBIndex;
  FFBRepeat = S.FFBRepeat;
}
