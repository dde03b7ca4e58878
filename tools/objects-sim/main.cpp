// objects-sim - runs game objects headless on a 128 x 128 map: a generated height field, a world grid
// with a wall that has gaps, and N objects of two enemy players that ask the path thread for a way to
// the other side, walk it, collide, push each other and run their contact states.
//   objects-sim [--races FILE] [--objects N] [--frames F]
// Without --races the objects are two sample types made here (spheres with collision inertia, whose
// contact states count); with a races file (loaded as the game loads it) the first two object types
// with a move property walk, and those without collision detection collide as spheres of radius 0.5.
// Prints the objects' positions, current states, contacts and path statuses, and the totals.
// Exit status 0 on success, 1 with the message when the races file is missing, refused or has no
// walking type, 2 for bad usage.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/collision.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "game/script_host/dm_script.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

constexpr Integer cSimMapSide = 128;

const char* const SimUsageText = "usage: objects-sim [--races FILE] [--objects N] [--frames F]\n";

int SimUsage() { return UsageError(SimUsageText); }

void SimPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
}

class ESimRefused : public Exception { public: using Exception::Exception; };

String SimPathStatus(Integer ATag)
{
  switch (ATag) {
  case cPathQueued: return "queued";
  case cPathFound: return "found";
  case cPathNone: return "none";
  case cPathGoalBlocked: return "goal blocked";
  case cPathStartBlocked: return "start blocked";
  default: return Format("%d", ATag);
  }
}

// The contact states of the sample types count here, by object.
std::map<const TXGameObject*, std::pair<Integer, Integer>> SimCounts;

void SimCount(const String& AWhat)
{
  const TXStateMachine* M = GetDMScript()->RunningStateMachine();
  if (!M || M->OwnerClass() != &XHandleClassGameObject)
    return;
  auto& C = SimCounts[static_cast<const TXGameObject*>(M->Owner())];
  (AWhat == "hit" ? C.first : C.second) += 1;
}

// The sample types: a state machine whose contact states count, sphere contacts with inertia, a
// one-cell footprint for the paths, standing on the ground.
TXStateMachine* SimMachine()
{
  static TXStateMachine Machine;
  if (Machine.GetStateCount() == 0) {
    const std::pair<const char*, const char*> States[] = {
        {"Idle", ""},
        {"Hit", "SimCount('hit');"}, {"Part", "SimCount('part');"}};
    GetDMScript()->RegisterRoutine("procedure SimCount(const What: String)", &SimCount);
    for (const auto& [Name, Code] : States) {
      auto* S = new TXScriptState;
      S->SetName(Name);
      S->SetCodeText(Code);
      Machine.AddState(S);
    }
  }
  return &Machine;
}

void SimAddSampleType(TXRace* ARace, const String& AName, Single AMass, const TXCollisionMask& AMask)
{
  TXProperties* P = XAddSampleType(ARace, AName, SimMachine(), 0, "Idle")->Properties();
  XSetWalkerSample(P, {0.4f, 0.3f, 45, 0.6f});
  TXCollisionMeshProperty* M = P->CollisionMeshProperty();
  M->UseCustAABBinSP = true;
  M->CollidedStateName = "Hit";
  M->UncollidedStateName = "Part";
  M->CIEnabled = true;
  M->CIIntersectRadius = 0.5f;
  M->CIMass = AMass;
  TXCollisionMaskProperty* K = P->CollisionMaskProperty();
  K->Enabled = true;
  K->SetMask(&AMask);
  K->Priority = 5;
  K->Options = {coTest};
  K->TestTypeOption = cttoPriority;
  K->TestPriorityOption = ctpoGreater;
  P->OffsetProperty()->Enabled = true;
  P->OffsetProperty()->AutoOffset = true;
}

// The folder content names start from: the parent of the nearest "data" folder above the file.
std::filesystem::path SimRoot(const std::filesystem::path& AFile)
{
  for (std::filesystem::path P = AFile.parent_path(); !P.empty() && P != P.root_path(); P = P.parent_path())
    if (SameText(P.filename().string(), "data"))
      return P.parent_path();
  return std::filesystem::current_path();
}

// Loads the races file; throws ESimRefused for a missing or refused file. Returns the walking types.
std::vector<std::pair<String, String>> SimLoadRaces(TXRaces& ARaces, const String& AFile)
{
  const std::filesystem::path File = std::filesystem::absolute(AFile).lexically_normal();
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(SimRoot(File).string());
  std::vector<String> Problems;
  SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.rfind("FileStreamExists", 0) != 0)
      Problems.push_back(AMessage);
  });
  const String Name = NativeToEngineName(File.string());
  if (!FileStreamExists(Name))
    throw ESimRefused(Format("%s: no such file", AFile));
  TQVRParserEx Document;
  if (!Document.LoadFromFile(Name))
    throw ESimRefused(Format("%s: does not parse (line %d)", AFile, Document.ErrorLine() + 1));
  ARaces.LoadFromFile(Name);
  SetDebugLogSink(nullptr);
  if (!Problems.empty())
    throw ESimRefused(Format("%s: refused: %s", AFile, Problems.front()));
  std::vector<std::pair<String, String>> Walkers;
  for (Integer R = 0; R < ARaces.GetRaceCount(); ++R) {
    TXRace* Race = ARaces.GetRace(R);
    for (Integer I = 0; I < Race->ObjectCollection()->Count(); ++I) {
      TXProperties* P = Race->GetObjectItem(I)->Properties();
      if (P && TXProperties::IsPropertyEnabled(P->MoveProperty()) && TXProperties::IsPropertyEnabled(P->MainProperty()))
        Walkers.emplace_back(Race->Name, P->MainProperty()->BaseName);
    }
  }
  if (Walkers.empty())
    throw ESimRefused(Format("%s: no object type with a move property", AFile));
  return Walkers;
}

int SimMain(int AArgc, char** AArgv)
{
  String RacesFile;
  Integer Objects = 20, Frames = 900;
  for (int I = 1; I < AArgc; ++I) {
    const String Option = AArgv[I];
    if (I + 1 >= AArgc)
      return SimUsage();
    const String Value = AArgv[++I];
    if (Option == "--races")
      RacesFile = Value;
    else if (Option == "--objects" && TryStrToInt(Value, Objects) && Objects >= 0 && Objects <= 100000)
      continue;
    else if (Option == "--frames" && TryStrToInt(Value, Frames) && Frames >= 0 && Frames <= 1000000)
      continue;
    else
      return SimUsage();
  }

  TXCollisionMask Mask(1, 1);
  Mask.SetValue(0, 0, 1);
  TXLODActorLibrary Actors;
  TXRaces Races(&Actors);
  std::vector<std::pair<String, String>> Walkers;
  if (RacesFile.empty()) {
    TXRace* Race = Races.AddRace();
    Race->Name = "Sample";
    SimAddSampleType(Race, "Footman", 1.0f, Mask);
    SimAddSampleType(Race, "Raider", 2.0f, Mask);
    Walkers = {{"Sample", "Footman"}, {"Sample", "Raider"}};
  } else
    Walkers = SimLoadRaces(Races, RacesFile);
  if (Walkers.size() == 1)
    Walkers.push_back(Walkers[0]);

  // The map: gentle hills, and a wall across the middle with three gaps.
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(cSimMapSide, cSimMapSide);
  for (Integer J = 0; J <= cSimMapSide; ++J)
    for (Integer I = 0; I <= cSimMapSide; ++I)
      Terrain.TerrainData()->SetVertexHeight(I, J, Single(1.5 * std::sin(I * 0.1) * std::cos(J * 0.13)));
  // The world's cells are half a unit: 256 a side, the wall on x = 0 with gaps at z -34, 0 and 34.
  const Integer Cells = 2 * cSimMapSide;
  TXWorld World(Cells, Cells);
  for (Integer R = 0; R < Cells; ++R)
    if (std::abs(R - 60) > 4 && std::abs(R - 128) > 4 && std::abs(R - 196) > 4)
      World.SetCellTag(R, Cells / 2, 255);
  World.UpdateBlockFlags();
  TXSpacePartition Partition(nullptr);
  Partition.SetGrid(cSimMapSide, cSimMapSide, 8, 8);
  TXDateTimeManager Clock;
  TXPlayer Red, Blue;
  std::vector<TXPlayer*> Peers{&Red, &Blue};
  Red.Name = "Red";
  Blue.Name = "Blue";
  Blue.SetPlayerIndex(1);
  for (TXPlayer* P : Peers) {
    P->SetRaces(&Races);
    P->SetSpacePartition(&Partition);
    P->SetWorld(&World);
    P->SetTerrain(&Terrain);
    P->SetDateTimeManager(&Clock);
    P->SetPeers(&Peers);
  }
  Red.AddEnemyPlayer(&Blue);
  Blue.AddEnemyPlayer(&Red);

  // Red starts in the west and walks east, Blue the other way; each object asks for its path.
  RandSeed = 32;
  std::vector<Cardinal> Handles;
  for (Integer I = 0; I < Objects; ++I) {
    const bool IsRed = I % 2 == 0;
    TXPlayer& Player = IsRed ? Red : Blue;
    const auto& [Race, Base] = Walkers[IsRed ? 0 : 1];
    const Single Z = Single(Random(100) - 50), X = IsRed ? -40.0f - Single(Random(15)) : 40.0f + Single(Random(15));
    TXGameObject* G = Player.CreateGameObject(Race, Base, {X, 0, Z});
    if (!G)
      throw ESimRefused(Format("the type %s of race %s cannot be placed", Base, Race));
    if (TXSpaceChild* C = G->SpaceChild(); C && !C->CollisionDetection()) {
      C->SetCollisionBoundingMode(cbmSphere);
      C->SetCollisionBoundingData(cbdCustom);
      C->SetCollisionCustomBoundingSphere(0.5f);
      C->SetCollisionDetection(true);
    }
    const TVector3f Goal{IsRed ? 45.0f : -45.0f, 0, Single(Random(100) - 50)};
    G->RequestPath(Goal);
    Handles.push_back(G->Handle());
  }
  SimPrint(Format("map %d x %d, %d objects of %s and %s, %d frames", cSimMapSide, cSimMapSide, Objects,
                  Walkers[0].second, Walkers[1].second, Frames));

  auto Each = [&](auto AVisit) {
    for (Cardinal H : Handles)
      if (auto* G = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject)))
        AVisit(G);
  };
  std::set<std::pair<Integer, Integer>> Contacts;
  Integer Begun = 0, Ended = 0, Delivered = 0;
  Double Time = 0;
  const Double Delta = 1.0 / 30;
  TPathDataThread* Thread = World.PathDataThread();
  Thread->SetSleepStep(0);
  for (Integer F = 0; F < Frames; ++F) {
    // The frames run faster than the clock: each waits for the worker to finish what is queued (at
    // most five seconds), so that a run gives the same result every time.
    for (Integer Waited = 0; (Thread->GetRequestCount() > 0 || World.Busy()) && Waited < 5000; ++Waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Delivered += Thread->DeliverResults();
    Each([](TXGameObject* G) {
      TXTrackPoint* T = G->TrackPoint();
      if (G->TagPathDataThread() == cPathFound && G->HasOwnTrackPoint() && T->GetMovementMode() == mmNone &&
          T->GetPointCount() > 0 && T->CurrentPointIndex() < T->GetPointCount() - 1) {
        T->SetMovementMode(mmDoTrackOnce);
        T->UpdateTargetPoint();
      }
    });
    Time += Delta;
    Partition.Advance({Delta, Time});
    std::set<std::pair<Integer, Integer>> Now;
    Each([&](TXGameObject* G) {
      for (Integer I = 0; I < G->GetCollidedObjectCount(); ++I)
        if (const TXGameObject* O = G->GetCollidedObject(I); O && G->UniqId < O->UniqId)
          Now.insert({G->UniqId, O->UniqId});
    });
    for (const auto& P : Now)
      Begun += Contacts.count(P) ? 0 : 1;
    for (const auto& P : Contacts)
      Ended += Now.count(P) ? 0 : 1;
    Contacts = std::move(Now);
  }

  Integer Hits = 0, Parts = 0, Arrived = 0, Pushed = 0;
  Each([&](TXGameObject* G) {
    const TVector4f& P = G->Position()->AsVector();
    const auto Counted = SimCounts.find(G);
    const Integer H = Counted != SimCounts.end() ? Counted->second.first : 0;
    const Integer Pa = Counted != SimCounts.end() ? Counted->second.second : 0;
    Hits += H;
    Parts += Pa;
    const bool Done = G->TagPathDataThread() == cPathFound && G->TrackPoint()->GetMovementMode() == mmNone;
    Arrived += Done ? 1 : 0;
    Pushed += G->CollisionInertia() && G->CollisionInertia()->Pusher() ? 1 : 0;
    SimPrint(Format("%s (%s) at %.2f, %.2f, %.2f: state %s, %d contacts, path %s, %s; hits %d, parts %d",
                    G->GetCustomName(), G->GetPlayerName(), P.X, P.Y, P.Z,
                    G->GetCurrentStateName().empty() ? String("-") : G->GetCurrentStateName(),
                    G->GetCollidedObjectCount(), SimPathStatus(G->TagPathDataThread()),
                    G->TrackPoint()->GetMovementMode() == mmNone ? String("standing") : String("walking"), H, Pa));
  });
  SimPrint(Format("paths delivered %d, arrived %d of %d; contacts begun %d, ended %d, standing %d; "
                  "collided states %d, uncollided states %d, pushed now %d",
                  Delivered, Arrived, Objects, Begun, Ended, Integer(Contacts.size()), Hits, Parts, Pushed));
  World.PathDataThread()->Stop();
  Partition.FreeChildren();
  XFreeDestroyedGameObjects();
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SimUsageText);
  try {
    return SimMain(argc, argv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "objects-sim: %s\n", E.Message().c_str());
    return 1;
  }
}
