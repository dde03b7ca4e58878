// animation_controller.h - a game object's animation controller: it runs the object's current
// animation cycles (an entry of its type's cycles list), counts the repetitions of each item as the
// actor finishes animation cycles, carries out the items' actions (track-point movement, movement
// presets, states), plays transitions and one-shot ("FB") cycles before handing back, and runs the
// object's states at the start and end of the cycles. Its record is part of the object's saved state.
//
// The game object owns its controller; the cycles list belongs to the animations library. Main thread.
#pragma once

#include <functional>

#include "game/environment/animation_cycles.h"
#include "game/objects/property.h"

class TStream;
class TXGameObject;
class TXRecordReader;

class TXAnimationController
{
public:
  explicit TXAnimationController(TXGameObject* AObject = nullptr);
  TXAnimationController(const TXAnimationController&) = delete;
  TXAnimationController& operator=(const TXAnimationController&) = delete;

  TXGameObject* GameObject() const { return FObject; }
  void SetGameObject(TXGameObject* AObject) { FObject = AObject; }
  TXAnimationCyclesList* CyclesList() const { return FCyclesList; }
  void SetCyclesList(TXAnimationCyclesList* AValue) { FCyclesList = AValue; }
  bool GetEnabled() const { return (FFlags & 1) != 0; }
  void SetEnabled(bool AValue) { FFlags = Byte(AValue ? FFlags | 1 : FFlags & ~1); }
  TXAnimationCyclesMode CyclesMode() const { return FCyclesMode; }
  // Also the object's animation mode: looping for acmPlayOnce and acmLoop, none for acmNone.
  void SetCyclesMode(TXAnimationCyclesMode AMode);
  String OnStateEndCyclesReached, OnStateStartCyclesReached, OnStateFBEndCyclesReached;
  // Called first at every cycle end; setting AHandled skips the controller's own step.
  std::function<void(TXAnimationController* ASender, bool& AHandled)> OnAnimationEvent;
  void SetOnAnimationEvent(std::function<void(TXAnimationController*, bool&)> AHandler) { OnAnimationEvent = std::move(AHandler); }

  String GetCycleName() const;
  String GetFBCycleName() const;
  TXAnimationCycles* GetActiveCycles() const { return FFB ? FFB : FCurrent; }
  Integer GetActiveItemIndex() const { return FFB ? FFBIndex : FIndex; }
  Integer GetActiveRepeatCount() const { return FFB ? FFBRepeat : FRepeat; }
  bool FeedBackPlayed() const { return FFB != nullptr; }
  // Eight state bits the scripts and the combat logic set and clear.
  Byte States = 0;

  void SwitchToAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                               TXAnimationControllerSwitchAnimation AFrame);
  // Through the transition from the current cycles to the named one, when the list has one.
  void SwitchToTreeAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                                   TXAnimationControllerSwitchAnimation AFrame,
                                   TXAnimationControllerSwitchAnimation AFBStart,
                                   TXAnimationControllerSwitchAnimation AFBFrame);
  void SwitchToFBAnimationCycles(const String& AName, TXAnimationControllerSwitchAnimation AStart,
                                 TXAnimationControllerSwitchAnimation AFrame);
  void SwitchToFrameAnimation(const String& AName, bool ARandomFrame, bool ACommit);
  void SwitchToFrameAnimationIndex(Integer AIndex, bool ARandomFrame, bool ACommit);
  // The frame animation (an index of the actor, -1 none) that the next item start (a switch, or a
  // cycle change to another animation) plays in place of the item's own; the end of the FB cycles
  // drops it.
  Integer QueuedAnimation() const { return FPendingAnimation; }
  void SetQueuedAnimation(Integer AIndex) { FPendingAnimation = AIndex < 0 ? -1 : AIndex; }
  void SetFrameAnimation(const String& AName, bool ARandomFrame, bool ACommit);
  // Queues the named animation of the object's actor (as SetQueuedAnimation).
  void SetFBFrameAnimation(const String& AName);
  // One animation cycle of the actor ended.
  void CycleEnded();

  // Current name, index, repeat, the name again, flags, mode, the three states, the FB name, index
  // and repeat, 8 reserved bytes.
  void SaveToStream(TStream* AStream) const;
  void LoadFromStream(TXRecordReader& AReader);
  void Assign(const TXAnimationController& ASource);

private:
  TXAnimationCycles* Resolve(TXAnimationCycles* AEntry) const;
  bool RandomStart(const TXAnimationCycles* AEntry, TXAnimationControllerSwitchAnimation AOption) const;
  bool RandomFrame(const TXAnimationCycles* AEntry, TXAnimationControllerSwitchAnimation AOption) const;
  void ChooseStart(TXAnimationCycles* AEntry, TXAnimationControllerSwitchAnimation AOption, Integer& AIndex,
                   Integer& ARepeat) const;
  // Applies the actions from AIndex on and stops at the next animation item (or the count).
  void SetItem(TXAnimationCycles* AEntry, Integer& AIndex);
  void ApplyAction(const TXAnimationCycleItem& AItem);
  void ClearEntry(TXAnimationCycles*& AEntry, Integer AIndex);
  void ClearFB();
  void StartItem(TXAnimationCycles* AEntry, Integer AIndex, bool ARandomFrame, bool ACommit);
  void StartAnimation(Integer AAnimation, bool ARandomFrame, bool ACommit);
  Integer AnimationIndexOf(const String& AName) const;
  void RunState(const String& AName);
  void StartCurrent(bool ACommit);

  Byte FFlags = 0;                             // bit 0 enabled, bit 1 random frame
  TXGameObject* FObject;                       // not owned
  TXAnimationCyclesList* FCyclesList = nullptr;   // not owned
  TXAnimationCycles* FCurrent = nullptr;       // not owned
  Integer FIndex = 0, FRepeat = 0;
  TXAnimationCyclesMode FCyclesMode = acmLoop;
  TXAnimationCycles* FFB = nullptr;            // not owned
  Integer FFBIndex = 0, FFBRepeat = 0;
  Integer FPendingAnimation = -1;
};
