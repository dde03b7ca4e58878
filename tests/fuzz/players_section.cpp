// players_section.cpp - fuzz target: the players' section of a map, read into a sample players world
// (a race of knights and archers), and the saved game's ticks after it. A section either reads or
// fails with EReadError; one that read writes back bytes that read and write again to the same
// bytes; so do the ticks that read after it.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

String PlayersSectionBytes(const TXPlayers& APlayers)
{
  TStringStream S;
  APlayers.SaveToStream(&S);
  return S.DataString();
}

String PlayersTicksBytes(const TXPlayers& APlayers)
{
  TStringStream S;
  APlayers.WriteTicks(&S);
  return S.DataString();
}

// The ticks that follow the section, restored; false when they do not read.
bool ReadPlayersTicks(TXPlayers& APlayers, TStream* AStream)
{
  try {
    APlayers.RestoreTicks(APlayers.ReadTicks(AStream));
  } catch (const EReadError&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TSamplePlayersWorld World;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    World.Players.LoadFromStream(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  const bool Ticks = ReadPlayersTicks(World.Players, &Stream);
  const String Once = PlayersSectionBytes(World.Players);
  const String TicksOnce = PlayersTicksBytes(World.Players);
  TSamplePlayersWorld Again;
  TStringStream Saved(Once + TicksOnce);
  Again.Players.LoadFromStream(&Saved);
  FuzzCheck(PlayersSectionBytes(Again.Players) == Once, "a section that read writes back what reads the same");
  FuzzCheck(ReadPlayersTicks(Again.Players, &Saved), "written ticks read");
  FuzzCheck(!Ticks || PlayersTicksBytes(Again.Players) == TicksOnce, "ticks that read write back what reads the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  {
    TSamplePlayersWorld World;
    World.Populate(2, 4, 2);
    Seeds.push_back({"two-players.bin", PlayersSectionBytes(World.Players)});
    Seeds.push_back({"two-players-ticks.bin", PlayersSectionBytes(World.Players) + PlayersTicksBytes(World.Players)});
  }
  {
    TSamplePlayersWorld World;
    World.Populate(3, 3, 1, 1);
    Seeds.push_back({"static-between.bin", PlayersSectionBytes(World.Players)});
  }
  Seeds.push_back({"short.bin", Seeds[0].Data.substr(0, 200)});
  return Seeds;
}
