/*
 * Builds the knight's animation cycles in memory and returns them as text together with the path
 * of the file to write. Small helpers append play, tracking and state items, so the order of the
 * calls is the order of the items. The entries are filled first, then a table supplies the
 * transitions between them.
 */
#include "tools/art-gen/art_cycles.h"

#include "game/environment/animation_cycles.h"

namespace {

TXAnimationCycleItem* ArtPlay(TXAnimationCycles* ACycles, const char* AName, Integer ACount)
{
  TXAnimationCycleItem* Item = ACycles->InsertCycleItem(-1);
  Item->SetAnimationName(AName);
  Item->SetNumberCycle(ACount);
  return Item;
}

// Turn step and idle animation are the same for both uses; a move step of 0 keeps the figure in
// place.
void ArtTrack(TXAnimationCycleItem* AItem, TXAnimationCycleItemAction AAction, Single AMove, const char* APreset)
{
  AItem->SetRandomMode(AAction);
  AItem->TrackPointMoveStep = AMove;
  AItem->TrackPointTurnStep = 6;
  AItem->TrackPointIdleName = "fight";
  AItem->SetTrackPointPreset(APreset);
}

void ArtState(TXAnimationCycles* ACycles, const char* AState)
{
  TXAnimationCycleItem* Item = ACycles->InsertCycleItem(-1);
  Item->SetRandomMode(actExecuteState);
  Item->ExecuteStateName = AState;
}

}  // namespace

TArtFile ArtKnightCycles()
{
  TXAnimationCyclesList List;
  // The entries first, so that they stand in this order.
  TXAnimationCycles* Idle = List.FindOrCreate("", "Idle");
  TXAnimationCycles* Walk = List.FindOrCreate("", "Walk");
  TXAnimationCycles* Attack = List.FindOrCreate("", "Attack");
  Idle->Options |= XCyclesOption(acoRandomCycle);
  ArtPlay(Idle, "fight", 2);
  ArtState(Idle, "OnIdle");
  // Walking goes through the "Walk" movement preset of the sample track point library.
  ArtTrack(Walk, actTrackPointPreset, 0.0625f, "Walk");
  ArtPlay(Walk, "walk", 1);
  ArtPlay(Attack, "fight", 1);
  ArtState(Attack, "OnStrike");
  ArtPlay(Attack, "fight", 1);
  // Three entries make six ordered pairs. Each transition plays the animation of the entry it
  // leads to: "walk" into Walk, "fight" into the other two.
  const struct
  {
    const char* From;
    const char* To;
    const char* Animation;
  } Transitions[] = {{"Idle", "Walk", "walk"},    {"Idle", "Attack", "fight"}, {"Walk", "Idle", "fight"},
                     {"Walk", "Attack", "fight"}, {"Attack", "Idle", "fight"}, {"Attack", "Walk", "walk"}};
  for (const auto& T : Transitions) {
    TXAnimationCycles* Cycles = List.FindOrCreate(T.From, T.To);
    // Into a fight from walking: stop on the spot first.
    if (String(T.From) == "Walk" && String(T.To) == "Attack")
      ArtTrack(Cycles->InsertCycleItem(-1), actTrackPoint, 0, "");
    ArtPlay(Cycles, T.Animation, 1);
  }
  return {"actors/knight.acl", List.SaveToText()};
}
