// object_record.cpp - fuzz target: the players' block of game-object save-state records, read into a
// world with a knight type (a state machine, a track point, a child rock). What reads whole writes
// back as bytes that read whole, and those into the same objects again.
// fuzz-link: game_objects game_players
#include "fuzz_support.h"
#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/object_records.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/streams.h"
#include "tools/model-gen/lod_actor_sample.h"

namespace {

struct TFuzzRecordWorld
{
  TFuzzRecordWorld()
  {
    Race = Races.AddRace();
    Race->Name = "Kingdom";
    Partition.SetGrid(64, 64, 8, 8);
    Player.SetRaces(&Races);
    Player.SetSpacePartition(&Partition);
    Player.SetDateTimeManager(&Clock);
    Player.SetPeers(&Peers);
    Player.Name = "Red";
    for (const char* Base : {"Rock", "Knight"}) {
      auto Actor = SampleLODActor(String(Base) + "Model", {"Body"}, {{"Walk", 0, 9}});
      auto* Lib = Actors.AddItem();
      Lib->SetLibActorName(String(Base) + "Model");
      Lib->SetLODActor(std::move(Actor));
      TXProperties* P = Race->ObjectCollection()->AddItem()->Properties();
      P->MainProperty()->Enabled = true;
      P->MainProperty()->BaseName = Base;
      P->MainProperty()->RaceName = "Kingdom";
      P->ActorProperty()->Enabled = true;
      P->ActorProperty()->LODActorName = String(Base) + "Model";
      P->ActorProperty()->DefaultMeshName = "Body";
    }
    TXStateMachineProperty* S = Race->GetObjectItem(1)->Properties()->StateMachineProperty();
    S->Enabled = true;
    S->Active = true;
    S->StateMachineInterval = 100;
    for (const char* Name : {"Idle", "Run"}) {
      auto* State = new TXScriptState;
      State->SetName(Name);
      State->SetCodeText("");
      Machine.AddState(State);
    }
    S->SetStateMachine(&Machine);
  }
  // Reads the block, answers the dump of what it made and writes it into ASaved; the objects go.
  String Cycle(const String& ABytes, bool& AWhole, String& ASaved)
  {
    TStringStream In(ABytes);
    std::vector<String> Faults;
    AWhole = false;
    try {
      XReadPlayerObjects(&In, &Player, &Faults);
      AWhole = Faults.empty();
    } catch (const Exception&) {
    }
    String Dump;
    for (TQVRBaseSceneObject* C : Partition.Children())
      if (auto* G = dynamic_cast<TXGameObject*>(C))
        Dump += XDumpGameObject(G);
    TStringStream Out;
    XWritePlayerObjects(&Out, &Player);
    ASaved = Out.DataString();
    Partition.FreeChildren();
    XFreeDestroyedGameObjects();
    Partition.ClearUniqIds();
    return Dump;
  }
  TXStateMachine Machine;
  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXRace* Race = nullptr;
  TXSpacePartition Partition{nullptr};
  TXDateTimeManager Clock;
  TXPlayer Player;
  std::vector<TXPlayer*> Peers{&Player};
};

TFuzzRecordWorld& FuzzRecordWorld()
{
  static TFuzzRecordWorld* World = new TFuzzRecordWorld;   // kept to the end of the program
  return *World;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TFuzzRecordWorld& W = FuzzRecordWorld();
  bool Whole = false;
  String Saved, Again, Third;
  W.Cycle(FuzzBytes(AData, ASize), Whole, Saved);
  if (Whole) {
    // From the first write on the orientation is orthonormal: later reads keep it to the bit.
    bool AgainWhole = false, ThirdWhole = false;
    const String Dump = W.Cycle(Saved, AgainWhole, Again);
    FuzzCheck(AgainWhole, "the written block reads whole");
    const String DumpAgain = W.Cycle(Again, ThirdWhole, Third);
    FuzzCheck(ThirdWhole && DumpAgain == Dump, "the records read back into the same objects");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TFuzzRecordWorld& W = FuzzRecordWorld();
  TXGameObject* K = W.Player.CreateGameObject("Kingdom", "Knight", {3, 0, 4});
  K->GetOwnTrackPoint()->AddPoint({5, 0, 5});
  K->AddChildObject("Kingdom", "Rock");
  W.Player.CreateGameObject("Kingdom", "Rock", {-10, 0, 2});
  TStringStream Out;
  XWritePlayerObjects(&Out, &W.Player);
  W.Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  W.Partition.ClearUniqIds();
  return {{"two.bin", Out.DataString()}};
}
