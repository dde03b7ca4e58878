// session.cpp - the fixed-frame run of session-tool, its orders, digests and sample map.
#include "tools/session-tool/session.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/script_host/handles.h"
#include "game/terrain/terrain.h"
#include "platform/net_context.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "tools/tool_project/tool_project.h"

// ---- orders ----

std::vector<TSessionOrder> SessionReadOrders(const std::string& AFile)
{
  std::ifstream In(AFile);
  if (!In)
    throw Exception(AFile + ": the orders file cannot be read");
  std::vector<TSessionOrder> Orders;
  std::string Line;
  for (Integer Number = 1; std::getline(In, Line); ++Number) {
    std::istringstream Words(Line);
    std::string First;
    if (!(Words >> First) || First[0] == '#')
      continue;
    auto Fail = [&](const char* AWhy) { throw Exception(Format("%s:%d: %s", AFile.c_str(), Number, AWhy)); };
    TSessionOrder O;
    std::string Kind;
    if (!TryStrToInt(First, O.Frame) || O.Frame < 0 || !(Words >> Kind))
      Fail("\"FRAME move|grid|state ...\" is expected");
    if (Kind == "move") {
      O.Kind = TSessionOrder::okMove;
      if (!(Words >> O.Player >> O.Group >> O.X >> O.Z))
        Fail("\"FRAME move PLAYER GROUP X Z\" is expected");
    } else if (Kind == "grid") {
      O.Kind = TSessionOrder::okGrid;
      if (!(Words >> O.Player >> O.Group >> O.Cols) || O.Cols < 1 || O.Cols > 1000)
        Fail("\"FRAME grid PLAYER GROUP COLS\" with COLS 1 to 1000 is expected");
    } else if (Kind == "state") {
      O.Kind = TSessionOrder::okState;
      if (!(Words >> O.ObjectID >> O.State))
        Fail("\"FRAME state OBJECTID STATE\" is expected");
    } else
      Fail("the order is move, grid or state");
    std::string Extra;
    if (Words >> Extra)
      Fail("more than the order's fields");
    Orders.push_back(O);
  }
  return Orders;
}

// ---- hashes ----

namespace {

struct TFnv
{
  uint64_t Value = 1469598103934665603ull;
  void Bytes(const void* AData, size_t ACount)
  {
    for (size_t I = 0; I < ACount; ++I) {
      Value ^= static_cast<const Byte*>(AData)[I];
      Value *= 1099511628211ull;
    }
  }
  template <class T> void Add(const T& AValue) { Bytes(&AValue, sizeof(AValue)); }
  void Add(const String& AText)
  {
    Add(Integer(AText.size()));
    Bytes(AText.data(), AText.size());
  }
  void Add(const TVector3f& AV)
  {
    Add(AV.X);
    Add(AV.Y);
    Add(AV.Z);
  }
};

TXPlayer* FindPlayer(TXProject& AProject, const String& AName)
{
  Integer Index = 0;
  if (TryStrToInt(AName, Index))
    return AProject.Players()->GetPlayer(Index);
  return AProject.Players()->FindPlayerByName(AName);
}

TXGroup* FindGroup(TXPlayer* APlayer, const String& AName)
{
  if (!APlayer)
    return nullptr;
  Integer Index = 0;
  if (TryStrToInt(AName, Index))
    return APlayer->GetGroup(Index);
  for (Integer I = 0; I < APlayer->Groups()->GetGroupCount(); ++I)
    if (SameText(APlayer->Groups()->GetGroup(I)->Name, AName))
      return APlayer->Groups()->GetGroup(I);
  return nullptr;
}

}  // namespace

TSessionHashes SessionHash(TXProject& AProject)
{
  TFnv Full, Carried;
  TXSpacePartition* S = AProject.RenderTree()->SpacePartition();
  for (Integer I = 1; I < S->UniqIdCount(); ++I) {
    TXGameObject* O = S->GetObjectByUniqId(I);
    if (!O)
      continue;
    auto* Link = static_cast<TXGameObject*>(XHandles().Resolve(O->STOHandle(), &XHandleClassGameObject));
    const Integer Sto = Link ? S->GetUniqId(Link) : 0;
    for (TFnv* H : {&Full, &Carried}) {
      H->Add(I);
      H->Add(O->StatesTag());
      H->Add(Sto);
    }
    const TXTrackPoint* T = O->TrackPoint();
    Full.Add(O->GetCurrentStateName());
    Full.Add(T ? T->CurrentPointIndex() : -1);
  }
  TXPlayers* Players = AProject.Players();
  for (Integer P = 0; P < Players->GetPlayerCount(); ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    for (Integer G = 0; G < Player->Groups()->GetGroupCount(); ++G) {
      const TXGroup* Group = Player->Groups()->GetGroup(G);
      for (TFnv* H : {&Full, &Carried}) {
        H->Add(Group->CommandPoint);
        H->Add(Group->TargetPosition);
        H->Add(Group->Angle);
      }
    }
    Full.Add(Player->RandomKey);
    Carried.Add(Player->RandomKey);
  }
  return {Full.Value, Carried.Value};
}

// ---- the run ----

namespace {

std::string Hex(uint64_t AValue)
{
  char Text[20];
  std::snprintf(Text, sizeof(Text), "%016llx", static_cast<unsigned long long>(AValue));
  return Text;
}

}  // namespace

TSessionRun::TSessionRun() : FTool(std::make_unique<TToolProject>())
{
  TXProject& P = Project();
  TQVRCadencer* Clock = P.Cadencer();
  Clock->SetMode(cmManual);
  // Every progress one step of exactly 1/60 s, whatever the wall clock did.
  Clock->SetFPS(60);
  Clock->SetFixedDeltaTime(0);
  Clock->SetMinDeltaTime(0);
  // Why wait first: a path requested in the scene's step is handed back in this frame on every run.
  Clock->OnProgress = [this](TQVRCadencer* AClock, Double ADelta, Double ANew) {
    TXProject& Pr = Project();
    Pr.Map()->World()->PathDataThread()->WaitIdle();
    Pr.CadencerProgress(AClock, ADelta, ANew);
    GiveOrders();
  };
  P.RecordManager()->OnPackageDone = [this](const TXPackage* APackage) {
    const TSessionHashes H = SessionHash(Project());
    FDigest.push_back(Format("%d %.6f %s %s", ++FPackages, Double(APackage->TimeStamp()), Hex(H.Full).c_str(),
                             Hex(H.Carried).c_str()));
  };
}

TSessionRun::~TSessionRun()
{
  if (FTool)
    Project().RecordManager()->OnPackageDone = nullptr;
}

TXProject& TSessionRun::Project() const { return FTool->Project(); }

void TSessionRun::Frame()
{
  NetPoll();
  // Why every object: no view decides which sectors progress, so every run steps the same objects.
  Project().RenderTree()->SpacePartition()->ProgressMode = sppmFullList;
  Project().Cadencer()->Progress();
  ++FFrame;
}

bool TSessionRun::LanClient() const
{
  const TXRecordManager* R = Project().RecordManager();
  return R->Mode() == rmLanSession && !const_cast<TXRecordManager*>(R)->IsHost();
}

void TSessionRun::GiveOrders()
{
  TXProject& P = Project();
  for (const TSessionOrder& O : FOrders) {
    if (O.Frame != FFrame)
      continue;
    if (O.Kind == TSessionOrder::okState) {
      TXGameObject* Object = P.RenderTree()->SpacePartition()->GetObjectByUniqId(O.ObjectID);
      TXStateMachine* M = Object ? Object->GetStateMachine() : nullptr;
      if (!M || M->IndexOfState(O.State) < 0) {
        FSkipped.push_back(Format("frame %d: no object %d with a state %s", O.Frame, O.ObjectID, O.State.c_str()));
        continue;
      }
      // A client asks (the machine's run sends the request, nothing changes here); elsewhere the state
      // runs as a played synchronisation runs it: switched to, then run.
      if (LanClient())
        M->ExecuteState(O.State);
      else
        Object->ExecuteStateIndex(M->IndexOfState(O.State));
      continue;
    }
    TXGroup* G = FindGroup(FindPlayer(P, O.Player), O.Group);
    if (!G) {
      FSkipped.push_back(Format("frame %d: no group %s of player %s", O.Frame, O.Group.c_str(), O.Player.c_str()));
      continue;
    }
    if (O.Kind == TSessionOrder::okGrid) {
      TXGameObjectsGrid* Grid = G->GameObjectsGrid();
      const Integer Old = Grid->GridCols();
      Grid->SetGridCols(O.Cols);
      Grid->Rebuild();
      // A client's request is the host's to carry out: its own grid keeps its columns until then.
      if (LanClient())
        Grid->SetGridCols(Old);
      continue;
    }
    const TVector3f Target{O.X, P.TerrainHeightAt(O.X, O.Z), O.Z};
    // The heading from the members' mean, computed here: the group's own centre is the route's to
    // compute, as it does when the order is played back.
    Single CX = 0, CZ = 0;
    for (Integer I = 0; I < G->GetCountGameObjects(); ++I) {
      const TVector3f At = G->GetGameObject(I)->Position()->GetAsAffineVector();
      CX += At.X / Single(G->GetCountGameObjects());
      CZ += At.Z / Single(G->GetCountGameObjects());
    }
    TVector3f Dir{Target.X - CX, 0, Target.Z - CZ};
    const Single Length = std::sqrt(Dir.X * Dir.X + Dir.Z * Dir.Z);
    Dir = Length > 0 ? TVector3f{Dir.X / Length, 0, Dir.Z / Length} : TVector3f{0, 0, 1};
    G->SetCommand(Target, Dir);
    G->TargetDirection = Dir;
    G->SetPosition(Target);
    // The walk along the points is the group's own state (nothing where the group has no "Walk").
    G->ExecuteState("Walk");
  }
}

void TSessionRun::Finish()
{
  TXProject& P = Project();
  FDigest.push_back("final " + Hex(SessionHash(P).Full));
  TXSpacePartition* S = P.RenderTree()->SpacePartition();
  for (Integer I = 1; I < S->UniqIdCount(); ++I)
    if (TXGameObject* O = S->GetObjectByUniqId(I)) {
      const TVector3f Pos = O->Position()->GetAsAffineVector();
      FDigest.push_back(Format("object %d %.6f %.6f %.6f", I, Double(Pos.X), Double(Pos.Y), Double(Pos.Z)));
    }
}

void TSessionRun::WriteDigest(const std::string& AFile) const
{
  std::ofstream Out(AFile, std::ios::binary);
  for (const std::string& Line : FDigest)
    Out << Line << '\n';
  if (!Out)
    throw Exception(AFile + ": the digest cannot be written");
}

// ---- the sample ----

namespace {

struct TSampleState
{
  const char* Name;
  Byte Flags;
  const char* Code;
};

// The soldiers' machine: every state that runs outside the records is LanClientExecute, every state
// the orders run is LanServerRecord, so a replay runs what the recording ran.
const TSampleState SampleStates[] = {
  {"Idle", srfLanClientExecute, ""},
  {"Mark", srfLanServerRecord | srfLanClientRecord,
   "SetIntValueByName('Marks', GetIntValueByName('Marks') + 1);\r\nSwitchTo('Idle');\r\n"},
  {"Local", srfLanClientExecute, "SwitchTo('Idle');\r\n"},
};

// The groups' machine: "Walk" starts every member on the track points the group's move gave it, in
// the group's movement mode (a walk of mmDoTrackOnce ends at the last point by itself); it is
// recorded, so the peers and the replay start the same walk. "Stand" is what the group's ticks run
// (on the node that decides).
const TSampleState SampleGroupStates[] = {
  {"Stand", 0, ""},
  {"Walk", srfLanServerRecord,
   "var G, I, K: Integer;\r\n"
   "G := GetGroupCurrentGRHandle();\r\n"
   "for I := 0 to GetGroupCountGameObjectsByHandle(G) - 1 do\r\n"
   "begin\r\n"
   "  K := GetGroupGOHandleByGOIndexByHandle(G, I);\r\n"
   "  SetGameObjectTrackPointMovementModeByHandle(K, GroupGetMovementModeByHandle(G));\r\n"
   "end;\r\n"
   "SwitchTo('Stand');\r\n"},
};

struct TSampleSide
{
  const char* Player;
  const char* Race;
  const char* Soldier;
  TXControlMode Control;
  Single X;
};

const TSampleSide SampleSides[] = {{"Kingdom", "Kingdom", "Swordsman", cmPlayer, -12},
                                   {"Wilds", "Wilds", "Warden", cmPC, 12}};

// A machine read from a map has the states its object type or race shares in front of these: the
// sample's names are its own but for "Idle" (the shared one is found first).
template <size_t N> void SampleFill(TXStateMachine* AMachine, const TSampleState (&AStates)[N])
{
  AMachine->Clear();
  for (const TSampleState& S : AStates) {
    auto* State = new TXScriptState();
    State->SetName(S.Name);
    State->SetCodeText(S.Code);
    State->SetRecordFlags(S.Flags);
    AMachine->AddState(State);
  }
}

void SampleMachine(TXGameObject* AObject)
{
  TXStateMachine* M = AObject->GetStateMachine();
  if (!M)
    throw Exception(Format("the object type \"%s\" has no state machine", AObject->GetBaseName().c_str()));
  SampleFill(M, SampleStates);
  M->SetOwner(AObject, &XHandleClassGameObject);
  M->SwitchTo("Idle");
}

}  // namespace

void SessionMakeSample(TXProject& AProject)
{
  AProject.NewMap(64, 64, 0);
  for (const TSampleSide& Side : SampleSides) {
    TXPlayer* Player = AProject.Players()->AddPlayer();
    TXRace* Race = AProject.Races() ? AProject.Races()->RaceByName(Side.Race) : nullptr;
    if (!Player || !Race)
      throw Exception(String("the project has no race \"") + Side.Race + "\"");
    Player->Name = Side.Player;
    Player->SetPlayerRace(Race);
    Player->SetControlMode(Side.Control);
    // Why empty: a replay runs no player's machine outside the records.
    Player->GlobalStateMachine()->ClearStates();
    Player->GroupsStateMachine()->ClearStates();
    for (Integer G = 0; G < 2; ++G) {
      TXGroup* Group = Player->AddGroup();
      Group->Name = Format("%s%d", Side.Soldier, G + 1);
      SampleFill(Group->StateMachine(), SampleGroupStates);
      Group->StateMachine()->SetOwner(Group, &XHandleClassGroup);
      Group->StateMachine()->SwitchTo("Stand");
      Group->SetDesignTime(false);
      for (Integer I = 0; I < 10; ++I) {
        const Single X = Side.X + Single(I % 5) * 1.6f, Z = Single(G * 10 - 5) + Single(I / 5) * 1.6f;
        TXGameObject* O = Player->CreateGameObject(Side.Race, Side.Soldier, {X, AProject.TerrainHeightAt(X, Z), Z});
        if (!O)
          throw Exception(Format("the race \"%s\" has no object type \"%s\"", Side.Race, Side.Soldier));
        SampleMachine(O);
        // Why: the soldiers of a walk touch; the type's touch state (which every node also runs by
        // itself) would run at every touch among friends.
        O->CollidedExecFr.ceRQ = 4;
        Group->AddGameObject(O);
      }
      Group->GameObjectsGrid()->SetGridCols(5);
      Group->GameObjectsGrid()->Rebuild();
    }
  }
}
