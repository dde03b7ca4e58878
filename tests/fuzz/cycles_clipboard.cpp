// cycles_clipboard.cpp - fuzz target: bytes pasted as clipboard text into the animation cycles
// editor's objects: a new item, and an entry's global item and whole entry. What was pasted, copied
// again and pasted into fresh objects copies the same text; a plain text gives a name of at most 255
// characters without control characters.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/cycles_clipboard.h"

namespace {

// Pastes AText into a fresh list's entry Idle: a new item, then the entry as the kind says.
String CyclesClipPasted(const String& AText, TXCyclesClipKind& AKind)
{
  TXAnimationCyclesList List;
  TXAnimationCycles* Idle = List.FindOrCreate("", "Idle");
  const TXCyclesClip Clip(AText);
  AKind = Clip.Kind();
  if (Clip.Kind() == cckName) {
    FuzzCheck(Clip.Name().size() <= TXCyclesClip::cMaxName, "a pasted name is at most 255 characters");
    for (const char C : Clip.Name())
      FuzzCheck(Byte(C) >= 0x20 && Byte(C) != 0x7F, "a pasted name has no control characters");
  }
  TXAnimationCycleItem* Item = Idle->InsertCycleItem(-1);
  Clip.LoadItem(*Item);
  Clip.LoadCycles(*Idle);
  switch (Clip.Kind()) {
  case cckItem:
  case cckName: return CyclesClipItemText(*Item);
  case cckCycle: return CyclesClipCycleText(*Idle);
  case cckGlobal: return CyclesClipGlobalText(*Idle);
  case cckOther: return String();
  }
  return String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXCyclesClipKind Kind = cckName;
  const String Once = CyclesClipPasted(FuzzBytes(AData, ASize), Kind);
  if (Once.empty())
    return 0;
  TXCyclesClipKind Again = cckName;
  const String Twice = CyclesClipPasted(Once, Again);
  FuzzCheck(Again == (Kind == cckName ? cckItem : Kind), "a copied text pastes as its own kind");
  FuzzCheck(Twice == Once, "what was pasted copies the same text again");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAnimationCyclesList List;
  TXAnimationCycles* Walk = List.FindOrCreate("", "Walk");
  TXAnimationCycleItem* Step = Walk->InsertCycleItem(-1);
  Step->SetAnimationName("walk");
  Step->SetNumberCycle(3);
  TXAnimationCycleItem* Track = Walk->InsertCycleItem(-1);
  Track->SetRandomMode(actTrackPointPreset);
  Track->SetTrackPointPreset("Run");
  Track->TrackPointMoveStep = 0.05f;
  Walk->SetRandomMode(actExecuteState);
  Walk->ExecuteStateName = "OnWalk";
  return {{"item.txt", CyclesClipItemText(*Step)},
          {"cycle.txt", CyclesClipCycleText(*Walk)},
          {"global.txt", CyclesClipGlobalText(*Walk)},
          {"plain.txt", "fight\t2\r\n"},
          {"other.txt", "section.begin\n   Class = cell\nsection.end\n"}};
}
