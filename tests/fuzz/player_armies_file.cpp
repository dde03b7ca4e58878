// player_armies_file.cpp - fuzz target: the files the editor's scripts import into a player, one
// player record and one armies list, read into a player of a sample players world. Each either
// reads or fails with EReadError; what read writes back bytes that read and write again alike.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

String PlayerFileBytes(const TXPlayer& APlayer)
{
  TStringStream S;
  APlayer.SaveToStream(&S);
  return S.DataString();
}

String ArmiesFileBytes(const TXArmies& AArmies)
{
  TStringStream S;
  AArmies.SaveToStream(&S);
  return S.DataString();
}

// The record read into a fresh player's place, written again; false when it does not read.
bool PlayerRoundTrip(const String& ABytes, String& AWritten)
{
  TSamplePlayersWorld World;
  World.Populate(2, 0, 0);
  TXPlayer* Player = World.Players.GetPlayer(0);
  TStringStream Stream(ABytes);
  try {
    if (!Player->LoadFromStream(&Stream))
      return false;
  } catch (const EReadError&) {
    return false;
  }
  AWritten = PlayerFileBytes(*Player);
  return true;
}

bool ArmiesRoundTrip(const String& ABytes, String& AWritten)
{
  TSamplePlayersWorld World;
  World.Populate(1, 0, 0);
  TXArmies* Armies = World.Players.GetPlayer(0)->Armies();
  TStringStream Stream(ABytes);
  try {
    Armies->LoadFromStream(&Stream);
  } catch (const EReadError&) {
    return false;
  }
  AWritten = ArmiesFileBytes(*Armies);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  // The first byte picks the reader.
  const bool Armies = AData[0] & 1;
  const String Bytes = FuzzBytes(AData + 1, ASize - 1);
  const auto Trip = Armies ? ArmiesRoundTrip : PlayerRoundTrip;
  String Once, Twice;
  if (!Trip(Bytes, Once))
    return 0;
  FuzzCheck(Trip(Once, Twice) && Twice == Once, "a file that read writes back what reads the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  TSamplePlayersWorld World;
  World.Populate(2, 6, 2);
  const String Player = PlayerFileBytes(*World.Players.GetPlayer(0));
  const String Armies = ArmiesFileBytes(*World.Players.GetPlayer(1)->Armies());
  Seeds.push_back({"player.bin", String(1, '\0') + Player});
  Seeds.push_back({"armies.bin", String(1, '\1') + Armies});
  Seeds.push_back({"player-short.bin", String(1, '\0') + Player.substr(0, Player.size() / 2)});
  Seeds.push_back({"armies-short.bin", String(1, '\1') + Armies.substr(0, Armies.size() / 2)});
  return Seeds;
}
