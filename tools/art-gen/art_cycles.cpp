#include "tools/art-gen/art_cycles.h"

#include <vector>

namespace {

// One item of a cycles entry: an animation played NumberCycle times, or a track point action or a
// state, with the keys the list writes for it.
struct TArtCycleItem
{
  const char* Action;
  std::vector<std::pair<const char*, const char*>> Keys;
};

struct TArtCyclesEntry
{
  const char* From;                 // empty: the entry itself
  const char* Name;
  bool RandomCycle;
  TArtCycleItem Global;             // written when its action is not actAnimation
  std::vector<TArtCycleItem> Items;
};

TArtCycleItem ArtPlay(const char* AName, const char* ACount)
{
  return {"actAnimation", {{"AnimationName", AName}, {"NumberCycle", ACount}}};
}

TArtCycleItem ArtTrack(const char* AAction, const char* AMove, const char* ATurn, const char* AIdle, const char* APreset)
{
  return {AAction,
          {{"TrackPointMoveStep", AMove}, {"TrackPointTurnStep", ATurn}, {"TrackPointIdleName", AIdle},
           {"TrackPointMode", "mmNone"}, {"TrackPointPreset", APreset}}};
}

TArtCycleItem ArtState(const char* AState)
{
  return {"actExecuteState", {{"ExecuteStateName", AState}}};
}

String ArtItemKeys(const TArtCycleItem& AItem, const String& AIndent)
{
  String Out = AIndent + "Action = " + AItem.Action + "\n";
  for (const auto& [Key, Value] : AItem.Keys)
    Out += AIndent + Key + " = " + Value + "\n";
  return Out;
}

}  // namespace

TArtFile ArtKnightCycles()
{
  const TArtCycleItem None{"actAnimation", {}};
  // Row by row of the list's matrix: the entries in the order Idle, Walk, Attack.
  const std::vector<TArtCyclesEntry> Entries = {
      {"", "Idle", true, None, {ArtPlay("fight", "2"), ArtState("OnIdle")}},
      {"Idle", "Walk", false, None, {ArtPlay("walk", "1")}},
      {"Idle", "Attack", false, None, {ArtPlay("fight", "1")}},
      {"Walk", "Idle", false, None, {ArtPlay("fight", "1")}},
      {"", "Walk", false, ArtTrack("actTrackPointPreset", "0.0625", "6", "fight", "Walk"), {ArtPlay("walk", "1")}},
      {"Walk", "Attack", false, None, {ArtTrack("actTrackPoint", "0", "6", "fight", ""), ArtPlay("fight", "1")}},
      {"Attack", "Idle", false, None, {ArtPlay("fight", "1")}},
      {"Attack", "Walk", false, None, {ArtPlay("walk", "1")}},
      {"", "Attack", false, None, {ArtPlay("fight", "1"), ArtState("OnStrike"), ArtPlay("fight", "1")}},
  };
  String Out = "section.begin\n";
  for (const TArtCyclesEntry& E : Entries) {
    Out += "   * : struct.begin\n";
    Out += String("      Name = ") + E.Name + "\n";
    Out += String("      From = ") + E.From + "\n";
    Out += "      CyclesList = False\n";
    Out += "      Options : struct.begin\n";
    Out += "         acoSkipActions = True\n";
    Out += String("         acoRandomCycle = ") + (E.RandomCycle ? "True" : "False") + "\n";
    Out += "         acoRandomFrame = False\n";
    Out += "         acoSmoothAnimation = True\n";
    Out += "      struct.end\n";
    if (String(E.Global.Action) != "actAnimation")
      Out += "      global : struct.begin\n" + ArtItemKeys(E.Global, "         ") + "      struct.end\n";
    Out += "      items : struct.begin\n";
    for (const TArtCycleItem& I : E.Items)
      Out += "         * : struct.begin\n" + ArtItemKeys(I, "            ") + "         struct.end\n";
    Out += "      struct.end\n";
    Out += "   struct.end\n";
  }
  return {"actors/knight.acl", Out + "section.end\n"};
}
