// main.cpp - players-section: the players' section of maps, saved games and replays.
//   players-section write OUT.bin [--players N] [--objects N] [--groups N] [--static I]
//                                         writes a section of sample players, objects, groups, armies
//   players-section dump FILE             players, objects by type, groups with members and grids,
//                                         armies and relations of a section
//   players-section roundtrip FILE        reads, writes again: "identical" or the first differing offset
//   players-section armies --groups X,Z[;X,Z...] [--dist D]
//                                         armies of one-member groups at those points: names, groups,
//                                         rectangles and directions
// Exit status 0 on success, 1 with a message for a file that does not read (section and offset) or
// an unwritable file, 2 for bad usage or an option value that does not parse or lies outside its range.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "game/objects/game_object.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

// Drives four commands over a sample players world: building and saving a players' section,
// printing one, comparing a file with its own re-save, and grouping points into armies. Control
// goes from main through SectionMain, which parses the options, to one function per command, and
// each of these owns a fresh TSamplePlayersWorld, so nothing is shared between them. Dump and
// roundtrip both load through SectionRead, and dump and armies share the army printer. Problems
// travel as exceptions: EUsageError for option values and ESectionRefused for files without a
// section, both turned into messages and exit statuses in main.
class ESectionRefused : public Exception { public: using Exception::Exception; };

const char* const SectionUsageText = "usage: players-section write OUT.bin [--players N] [--objects N] [--groups N] [--static I]\n"
                                     "       players-section dump FILE\n"
                                     "       players-section roundtrip FILE\n"
                                     "       players-section armies --groups X,Z[;X,Z...] [--dist D]\n";

int SectionUsage(const char* AError) { return UsageError(SectionUsageText, AError); }

// The whole argument has to be consumed, so "12x", an empty text, a leading space and a leading
// "+" are all refused, as is a number too large for Integer. AMin and AMax are themselves
// accepted.
Integer SectionCount(const char* AOption, const char* AText, Integer AMin, Integer AMax)
{
  Integer V = 0;
  const char* End = AText + std::strlen(AText);
  const auto [P, Error] = std::from_chars(AText, End, V);
  if (Error != std::errc() || P != End || V < AMin || V > AMax)
    throw EUsageError(Format("%s %s: a whole number from %d to %d is needed", AOption, AText, AMin, AMax));
  return V;
}

// Parses without regard to the locale, so the decimal separator is always a point. from_chars also
// accepts "inf" and "nan", which is why the finite check follows the parse.
Single SectionNumber(const char* AOption, const String& AText)
{
  Single V = 0;
  const char* End = AText.data() + AText.size();
  const auto [P, Error] = std::from_chars(AText.data(), End, V);
  if (Error != std::errc() || P != End || !std::isfinite(V))
    throw EUsageError(Format("%s %s: not a number", AOption, AText.c_str()));
  return V;
}

// Takes the stream from its first byte whatever its current position. The explicit size keeps zero
// bytes, which binary sections may hold.
String SectionBytes(const TMemoryStream& S) { return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())); }

// Shows the ground plane only: Y is dropped, so the pair is X then Z, as in the --groups option.
String SectionVec(const TVector3f& V) { return Format("(%.3f, %.3f)", V.X, V.Z); }

// Reads the file into the world; the fault (section and offset) is raised as it is.
String SectionRead(TSamplePlayersWorld& AWorld, const String& AFile)
{
  // A folder is refused here as well, since only a regular file passes.
  if (!std::filesystem::is_regular_file(AFile))
    throw ESectionRefused(AFile + ": no such file");
  TFileStream In(AFile, fmOpenRead);
  TMemoryStream Data;
  // The file is copied to memory so that the tag search, the load and the returned bytes all work
  // on one seekable buffer. Copying leaves the position at the end, hence the rewind after it.
  Data.CopyFrom(&In, In.Size());
  Data.SetPosition(0);
  // The reader looks for the section's tag anywhere and reads nothing without it; a file without
  // one holds no players' section.
  if (!SeekStreamTag(&Data, "PlayersBegin"))
    throw ESectionRefused(AFile + ": no players' section (no \"PlayersBegin\" tag)");
  // The search above moved the position, and the loader looks for the tag itself, so it has to
  // start from the beginning again.
  Data.SetPosition(0);
  AWorld.Players.LoadFromStream(&Data);
  // Returns the entire file, including whatever precedes the tag, so SectionRoundtrip's offsets
  // count from the file's first byte.
  return SectionBytes(Data);
}

void SectionPrintArmies(const TXArmies& AArmies)
{
  for (Integer A = 0; A < AArmies.GetArmyCount(); ++A) {
    const TXArmy* Army = AArmies.GetArmy(A);
    String Groups;
    for (Integer G = 0; G < Army->GetGroupCount(); ++G)
      Groups += (G ? "," : "") + Army->GetGroup(G)->Name;
    String Corners;
    for (const TVector3f& C : Army->Rectangle)
      Corners += " " + SectionVec(C);
    std::printf("  army %s: groups %s; rectangle%s; direction %s\n", Army->Name.c_str(), Groups.c_str(),
                Corners.c_str(), SectionVec(Army->Direction).c_str());
  }
}

int SectionWrite(const String& AOut, Integer APlayers, Integer AObjects, Integer AGroups, Integer AStatic)
{
  TSamplePlayersWorld World;
  World.Populate(APlayers, AObjects, AGroups, AStatic);
  // The section is completed in memory before the output file is created, so an exception while
  // populating or saving leaves an existing file untouched.
  TMemoryStream S;
  World.Players.SaveToStream(&S);
  const String Bytes = SectionBytes(S);
  CheckOutputFolder(AOut);
  TFileStream Out(AOut, fmCreate);
  Out.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  // The saved count is one lower only when AStatic is the index of an existing player: 2 players
  // with --static 1 print "2 players (1 saved)", while -1 or --static 5 print 2 saved.
  std::printf("players-section: %s: %d players (%d saved), %d objects and %d groups each, %d bytes\n", AOut.c_str(),
              APlayers, APlayers - (AStatic >= 0 && AStatic < APlayers ? 1 : 0), AObjects, AGroups,
              Integer(Bytes.size()));
  return 0;
}

int SectionDump(const String& AFile)
{
  TSamplePlayersWorld World;
  SectionRead(World, AFile);
  const TXPlayers& L = World.Players;
  std::printf("players-section: %s: %d players\n", AFile.c_str(), L.GetPlayerCount());
  for (const TXPlayer* P : L.Peers()) {
    // An ordered map, so the types print sorted by name and two dumps can be compared line by
    // line.
    std::map<String, Integer> Types;
    for (Integer I = 0; I < P->GetGameObjectCount(); ++I)
      ++Types[P->GetGameObject(I)->GetBaseName()];
    String ByType;
    for (const auto& [Type, Count] : Types)
      ByType += Format(" %s %d", Type.c_str(), Count);
    std::printf("player %s: control mode %d, %d objects:%s\n", P->Name.c_str(), Integer(P->ControlMode()),
                P->GetGameObjectCount(), ByType.c_str());
    String Friends, Enemies;
    for (Integer I = 0; I < P->GetFriendPlayerCount(); ++I)
      Friends += " " + P->GetFriendPlayer(I)->Name;
    for (Integer I = 0; I < P->GetEnemyPlayerCount(); ++I)
      Enemies += " " + P->GetEnemyPlayer(I)->Name;
    std::printf("  friends:%s; enemies:%s\n", Friends.c_str(), Enemies.c_str());
    for (Integer G = 0; G < P->GroupCount(); ++G) {
      const TXGroup* Group = P->GetGroup(G);
      String Members;
      for (Integer M = 0; M < Group->GetCountGameObjects(); ++M)
        Members += (M ? "," : "") + Group->GetGameObject(M)->GetCustomName();
      std::printf("  group %s: army %d, members %s\n", Group->Name.c_str(), Group->ArmyIndex, Members.c_str());
      String Grid = GameObjectsGridText(*Group->GameObjectsGrid());
      // Prints the grid text one indented line at a time. For "ab\ncd" the second search finds
      // nothing, substr clamps the length to the rest, and At is set to the size to end the loop.
      // A final line break adds no empty line.
      for (size_t At = 0; At < Grid.size();) {
        const size_t End = Grid.find('\n', At);
        std::printf("    %s\n", Grid.substr(At, End - At).c_str());
        At = End == String::npos ? Grid.size() : End + 1;
      }
    }
    SectionPrintArmies(*P->Armies());
  }
  // Faults the loader recorded without throwing go to standard error after the dump, and the exit
  // status stays 0.
  for (const String& F : L.LoadFaults)
    std::fprintf(stderr, "players-section: %s: %s\n", AFile.c_str(), F.c_str());
  return 0;
}

int SectionRoundtrip(const String& AFile)
{
  TSamplePlayersWorld World;
  const String Read = SectionRead(World, AFile);
  TMemoryStream Again;
  World.Players.SaveToStream(&Again);
  const String Written = SectionBytes(Again);
  size_t At = 0;
  // Stops at the first unequal byte or at the end of the shorter text. If 100 bytes were read and
  // 120 written with the first 100 equal, the reported offset is 100. A difference still returns
  // 0, so scripts must look at the printed line.
  while (At < Read.size() && At < Written.size() && Read[At] == Written[At])
    ++At;
  if (At == Read.size() && At == Written.size())
    std::printf("identical\n");
  else
    std::printf("differs at offset %d (%d bytes read, %d written)\n", Integer(At), Integer(Read.size()),
                Integer(Written.size()));
  return 0;
}

int SectionArmies(const String& AGroups, Single ADist)
{
  TSamplePlayersWorld World;
  World.Players.InitialArmyDist = ADist;
  TXPlayer* P = World.Players.AddPlayer();
  P->Name = "Player0";
  // The comparison is <= so that a trailing ";" yields an empty point and is refused: in "0,0;" At
  // reaches 4, the size, and the empty text has no comma. Without the ";" At ends one past the
  // size and the loop stops.
  for (size_t At = 0; At <= AGroups.size();) {
    size_t End = AGroups.find(';', At);
    if (End == String::npos)
      End = AGroups.size();
    const String Point = AGroups.substr(At, End - At);
    // Splits at the first comma, so in "1,2,3" the second part is "2,3", which SectionNumber
    // refuses.
    const size_t Comma = Point.find(',');
    if (Comma == String::npos)
      throw EUsageError("--groups " + Point + ": a point X,Z is needed");
    const Single X = SectionNumber("--groups", Point.substr(0, Comma));
    const Single Z = SectionNumber("--groups", Point.substr(Comma + 1));
    TXGroup* G = P->AddGroup();
    // The count already includes the new group, so names start at G1 and follow the order of the
    // points.
    G->Name = Format("G%d", P->GroupCount());
    G->AddGameObject(P->CreateGameObject("Kingdom", "Knight", {X, 0, Z}));
    G->GameObjectsGrid()->SetGridCols(1);
    G->GameObjectsGrid()->Rebuild();
    At = End + 1;
  }
  World.Services.Time += 1;
  // Grouping comes before the rectangles, because those are computed for the armies it forms.
  P->Armies()->CalcGroupsInArmiesByDistance();
  P->Armies()->CalcRectanglesInArmies(false);
  std::printf("players-section: %d groups, initial army distance %s: %d armies\n", P->GroupCount(),
              FloatToStr(ADist).c_str(), P->Armies()->GetArmyCount());
  SectionPrintArmies(*P->Armies());
  return 0;
}

int SectionMain(int argc, char** argv)
{
  if (argc < 2)
    return SectionUsage("a command is needed");
  const String Command = argv[1];
  if (Command == "write") {
    if (argc < 3)
      return SectionUsage("write needs OUT.bin");
    // The default -1 matches no player index; it cannot be given on the command line, where
    // --static starts at 0.
    Integer Players = 2, Objects = 8, Groups = 2, Static = -1;
    // Options are read as name and value pairs after the file name; when one is repeated, the last
    // value wins.
    for (int I = 3; I < argc; I += 2) {
      if (I + 1 >= argc)
        return SectionUsage("an option needs a value");
      const String Option = argv[I];
      if (Option == "--players")
        Players = SectionCount("--players", argv[I + 1], 0, 1000);
      else if (Option == "--objects")
        Objects = SectionCount("--objects", argv[I + 1], 0, 100000);
      else if (Option == "--groups")
        Groups = SectionCount("--groups", argv[I + 1], 0, 1000);
      else if (Option == "--static")
        Static = SectionCount("--static", argv[I + 1], 0, 1000);
      else
        return SectionUsage(("unknown option " + Option).c_str());
    }
    return SectionWrite(argv[2], Players, Objects, Groups, Static);
  }
  // Any other argument count falls through to the usage message at the end.
  if ((Command == "dump" || Command == "roundtrip") && argc == 3)
    return Command == "dump" ? SectionDump(argv[2]) : SectionRoundtrip(argv[2]);
  if (Command == "armies") {
    String Points;
    Single Dist = 8;
    for (int I = 2; I < argc; I += 2) {
      if (I + 1 >= argc)
        return SectionUsage("an option needs a value");
      const String Option = argv[I];
      if (Option == "--groups")
        Points = argv[I + 1];
      else if (Option == "--dist") {
        Dist = SectionNumber("--dist", argv[I + 1]);
        if (Dist < 0)
          throw EUsageError(Format("--dist %s: a distance of 0 or more is needed", argv[I + 1]));
      } else
        return SectionUsage(("unknown option " + Option).c_str());
    }
    // Catches both a missing --groups and one given an empty value.
    if (Points.empty())
      return SectionUsage("armies needs --groups X,Z[;X,Z...]");
    return SectionArmies(Points, Dist);
  }
  return SectionUsage("unknown command or extra arguments");
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SectionUsageText);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  // Discards debug log messages, leaving the console to the tool's own output.
  SetDebugLogSink([](TDebugLogKind, const String&) {});
  try {
    return SectionMain(argc, argv);
  } catch (const EUsageError& E) {
    return SectionUsage(E.Message().c_str());
  } catch (const Exception& E) {
    std::fprintf(stderr, "players-section: %s\n", E.Message().c_str());
    return 1;
  }
}
