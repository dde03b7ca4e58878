// group_record.cpp - fuzz target: the groups record of a player with four named units. A record
// either reads or fails with EReadError; one that read holds only the player's units, each in one
// group, and writes back bytes that read and write again to the same bytes.
// fuzz-link: game_players game_objects game_environment
#include <set>

#include "fuzz_support.h"
#include "game/objects/state_machine_stack.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

String GroupsRecord(const TXPlayer& APlayer)
{
  TStringStream S;
  APlayer.Groups()->WriteToStream(&S);
  return S.DataString();
}

struct TGroupsWorld
{
  TGroupsWorld()
  {
    World.Populate(1, 4, 0);
    Player = World.Players.GetPlayer(0);
  }
  TSamplePlayersWorld World;
  TXPlayer* Player = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TGroupsWorld W;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    W.Player->Groups()->ReadFromStream(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  std::set<const TXGameObject*> Seen;
  for (Integer G = 0; G < W.Player->GroupCount(); ++G)
    for (const TXGameObject* O : W.Player->GetGroup(G)->GameObjects()) {
      FuzzCheck(W.Player->IndexOfGameObject(O) >= 0, "members are the player's units");
      FuzzCheck(Seen.insert(O).second, "a unit belongs to one group");
    }
  const String Once = GroupsRecord(*W.Player);
  TGroupsWorld Again;
  TStringStream Saved(Once);
  Again.Player->Groups()->ReadFromStream(&Saved);
  FuzzCheck(GroupsRecord(*Again.Player) == Once, "a record that read writes back what reads the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TGroupsWorld W;
  for (Integer G = 0; G < 2; ++G) {
    TXGroup* Group = W.Player->AddGroup();
    Group->Name = Format("G%d", G);
    Group->AddGameObject(W.Player->GetGameObject(G * 2));
    Group->AddGameObject(W.Player->GetGameObject(G * 2 + 1));
    Group->AddStoredTrackPosition({1, 2, 3, 4});
    Group->AddAction()->SetValue("k", "v");
  }
  W.Player->GetGroup(1)->SetVisible(false);
  const String Record = GroupsRecord(*W.Player);
  return {{"two-groups.bin", Record}, {"short.bin", Record.substr(0, 120)}};
}
