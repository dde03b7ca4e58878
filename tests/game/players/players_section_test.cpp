// The groups record and the players' section: what a save keeps, the mended member and relation
// lookups, old record versions, unknown object types, damaged sections and a saved game's ticks.
#include <cstring>

#include "game/objects/object_records.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "players_world.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

class TPlayersSectionTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FServices.Time = 10;
    AddType("Pikeman", 0);
    AddType("Archer", 0);
  }
  TXGameObject* Unit(TXPlayer* P, const char* AType, const String& ACustom, Single AX)
  {
    TXGameObject* O = P->CreateGameObject("Kingdom", AType, {AX, 0, 0});
    O->SetCustomName(ACustom);
    return O;
  }
  TXGroup* Group(TXPlayer* P, const String& AName, std::initializer_list<TXGameObject*> AMembers)
  {
    TXGroup* G = P->AddGroup();
    G->Name = AName;
    for (TXGameObject* O : AMembers)
      G->AddGameObject(O);
    G->GameObjectsGrid()->SetGridCols(2);
    G->GameObjectsGrid()->Rebuild();
    return G;
  }
  static Int64 FirstDifference(const String& A, const String& B)
  {
    for (size_t I = 0; I < std::min(A.size(), B.size()); ++I)
      if (A[I] != B[I])
        return Int64(I);
    return A.size() == B.size() ? -1 : Int64(std::min(A.size(), B.size()));
  }
  static String Bytes(const TMemoryStream& S) { return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())); }
  String Section() const
  {
    TMemoryStream S;
    FPlayers.SaveToStream(&S);
    return Bytes(S);
  }
  void Load(const String& ABytes)
  {
    TMemoryStream S;
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    S.SetPosition(0);
    FPartition.FreeChildren();
    XFreeDestroyedGameObjects();
    FPlayers.LoadFromStream(&S);
  }
};

} // namespace

TEST_F(TPlayersSectionTest, AGroupComesBackWithItsMembersStateAndTimers)
{
  TXPlayer* P = AddPlayer("Red");
  // Two members without a name and two of one name: each finds its own object again.
  TXGameObject* Units[] = {Unit(P, "Pikeman", "", 0), Unit(P, "Pikeman", "", 1), Unit(P, "Archer", "twin", 2),
                           Unit(P, "Archer", "twin", 3), Unit(P, "Archer", "solo", 4)};
  TXGroup* G = Group(P, "Guard", {Units[0], Units[1], Units[2], Units[3]});
  G->SetVisible(false);
  G->TagString = "tag";
  G->TargetDirection = {0, 0, -1};
  G->AddStoredTrackPosition({1, 2, 45, 3});
  G->AddAction()->SetValue("order", "hold");
  G->SetFlagman(Units[2]);
  P->SetGroupDelayedState(G, 0, 1.5f);
  Group(P, "Empty", {});
  TXGroup* Solo = Group(P, "Solo", {Units[4]});

  TMemoryStream S;
  P->Groups()->WriteToStream(&S);
  P->CancelGroupDelayedState(G);
  FServices.Time = 20;
  S.SetPosition(0);
  P->Groups()->ReadFromStream(&S);
  EXPECT_EQ(S.Position(), S.Size());
  ASSERT_EQ(P->GroupCount(), 3);
  TXGroup* R = P->GetGroup(0);
  ASSERT_EQ(R->GetCountGameObjects(), 4);
  for (Integer I = 0; I < 4; ++I)
    EXPECT_EQ(R->GetGameObject(I), Units[I]) << I;
  EXPECT_EQ(P->GetGroup(1)->GetCountGameObjects(), 0);
  EXPECT_EQ(P->GetGroup(2)->GetGameObject(0), Units[4]);
  EXPECT_FALSE(R->Visible());
  EXPECT_FALSE(Units[0]->Visible());
  EXPECT_EQ(R->TagString, "tag");
  EXPECT_EQ(R->TargetDirection.Z, -1);
  EXPECT_EQ(R->GetTrackPositionCount(), 1);
  EXPECT_EQ(R->GetActionValueStack(0)->GetValue("order"), "hold");
  EXPECT_EQ(R->Flagman(), Units[2]);
  EXPECT_FLOAT_EQ(R->LastMovementTime(), 10) << "ten seconds before the time of reading, as when written";
  EXPECT_FLOAT_EQ(R->DirectDelayExecuteTime, 1.5f);
  EXPECT_EQ(P->DelayedGroupCount(), 1);
  (void)Solo;
}

TEST_F(TPlayersSectionTest, AVersionOneRecordSkipsItsExtraBytes)
{
  TXPlayer* P = AddPlayer("Red");
  TXGroup* G = Group(P, "Old", {Unit(P, "Pikeman", "a", 0)});
  G->StretchBrushCols = 7;
  TMemoryStream S;
  G->WriteToStream(&S);
  // The version 6 tail after the hidden flag: 5 counters, no track positions, no actions, three
  // member indices, the route flags, the delayed state, the grid flag and the last two fields.
  const Int64 Tail = 17 + 4 + 4 + 12 + 2 + 8 + 1 + 5, Head = S.Size() - Tail - 54 - 4;
  String Old = Bytes(S).substr(0, size_t(S.Size() - Tail));
  const Integer One = 1;
  std::memcpy(Old.data() + Head, &One, 4);
  Old += String(56, 'x');
  TMemoryStream In;
  In.WriteBuffer(Old.data(), Int64(Old.size()));
  In.WriteInteger(12345);
  In.SetPosition(0);
  TXGroup* R = P->AddGroup();
  R->ReadFromStream(&In);
  EXPECT_EQ(R->StretchBrushCols, 7);
  EXPECT_EQ(R->CollectingCount(), 1);
  EXPECT_EQ(R->AlignIndex(), 1);
  EXPECT_EQ(In.ReadInteger(), 12345) << "the reader stops after the 56 bytes";
}

TEST_F(TPlayersSectionTest, TheSectionReadsBackWhatItWrote)
{
  TXPlayer* Red = AddPlayer("Red");
  TXPlayer* Static = AddPlayer("Nature");
  TXPlayer* Blue = AddPlayer("Blue");
  Static->StaticPlayer = true;
  Red->AddFriendPlayer(Blue);
  Blue->AddEnemyPlayer(Red);
  Blue->AddEnemyPlayer(Static);
  Red->SetControlMode(cmPC);
  Red->RandomKey = 4242;
  Unit(Static, "Pikeman", "tree", 0);
  TXGroup* G = Group(Red, "North", {Unit(Red, "Pikeman", "p1", 0), Unit(Red, "Archer", "p2", 1)});
  Group(Blue, "South", {Unit(Blue, "Archer", "b1", 40)});
  TXArmy* A = Red->Armies()->AddArmy();
  A->AddGroup(G);
  A->Name = "Host";
  const String Written = Section();

  Load(Written);
  ASSERT_EQ(FPlayers.GetPlayerCount(), 2) << "the static player is not stored";
  TXPlayer* R = FPlayers.GetPlayer(0);
  TXPlayer* B = FPlayers.GetPlayer(1);
  EXPECT_EQ(R->Name, "Red");
  EXPECT_EQ(R->ControlMode(), cmPC);
  EXPECT_EQ(R->RandomKey, 4242);
  EXPECT_EQ(R->GetGameObjectCount(), 2);
  ASSERT_EQ(R->GroupCount(), 1);
  EXPECT_EQ(R->GetGroup(0)->GetCountGameObjects(), 2);
  ASSERT_EQ(R->Armies()->GetArmyCount(), 1);
  EXPECT_EQ(R->Armies()->GetArmy(0)->Name, "Host");
  EXPECT_EQ(R->Armies()->GetGroupInArmy(0, 0), R->GetGroup(0));
  EXPECT_EQ(R->GetGroup(0)->ArmyIndex, 0);
  // The relations after the static player name the right players.
  EXPECT_TRUE(R->IsFriendPlayer(B));
  EXPECT_TRUE(B->IsEnemyPlayer(R));
  EXPECT_EQ(B->GetEnemyPlayerCount(), 1);
  EXPECT_TRUE(FPlayers.LoadFaults.empty());
  // Without the static player, what loads saves again byte for byte.
  const String Again = Section();
  Load(Again);
  const String Third = Section();
  EXPECT_EQ(FirstDifference(Third, Again), -1);
}

TEST_F(TPlayersSectionTest, ControlModeSavesAndLanLoads)
{
  TXPlayer* Idle = AddPlayer("Idle");
  Idle->SetControlMode(cmNone);
  AddPlayer("Human");
  Idle->AddFriendPlayer(FPlayers.GetPlayer(1));
  TMemoryStream S;
  FPlayers.SaveToStreamByControlMode(&S, cmNone);
  FServices.Lan = true;
  Load(Bytes(S));
  ASSERT_EQ(FPlayers.GetPlayerCount(), 1);
  EXPECT_EQ(FPlayers.GetPlayer(0)->Name, "Idle");
  EXPECT_EQ(FPlayers.GetPlayer(0)->GetFriendPlayerCount(), 0);
  // Loaded during a LAN session every player waits as cmNone.
  FPlayers.ClearPlayers();
  AddPlayer("A")->SetControlMode(cmPlayer);
  AddPlayer("B")->SetControlMode(cmPC);
  Load(Section());
  ASSERT_EQ(FPlayers.GetPlayerCount(), 2);
  for (Integer I = 0; I < 2; ++I)
    EXPECT_EQ(FPlayers.GetPlayer(I)->ControlMode(), cmNone);
}

TEST_F(TPlayersSectionTest, AnUnknownTypeIsSkippedAndTheRestReads)
{
  TXPlayer* P = AddPlayer("Red");
  Unit(P, "Pikeman", "first", 0);
  Unit(P, "Archer", "gone", 1);
  TXGameObject* Last = Unit(P, "Pikeman", "last", 2);
  Group(P, "G", {Last});
  P->Armies()->AddArmy()->AddGroup(P->GetGroup(0));
  String Bytes = Section();
  // The archer's type no longer exists.
  const String Type = String("\x06\0\0\0Archer", 10);
  const size_t At = Bytes.find(Type);
  ASSERT_NE(At, String::npos);
  Bytes.replace(At + 4, 6, "Archex");
  Load(Bytes);
  ASSERT_EQ(FPlayers.GetPlayerCount(), 1);
  TXPlayer* R = FPlayers.GetPlayer(0);
  EXPECT_EQ(R->GetGameObjectCount(), 2);
  ASSERT_EQ(R->GroupCount(), 1);
  EXPECT_EQ(R->GetGroup(0)->GetGameObject(0)->GetCustomName(), "last");
  EXPECT_EQ(R->Armies()->GetGroupCountInArmy(0), 1);
  ASSERT_EQ(FPlayers.LoadFaults.size(), 1u);
  EXPECT_NE(FPlayers.LoadFaults[0].find("Archex"), String::npos) << FPlayers.LoadFaults[0];
}

// A damaged object marker ends that player's record where it stands; the next player is found by
// its own marker and loads whole.
TEST_F(TPlayersSectionTest, ADamagedObjectMarkerEndsOnlyThatPlayersRecord)
{
  TXPlayer* Red = AddPlayer("Red");
  Unit(Red, "Pikeman", "r0", 0);
  Unit(Red, "Pikeman", "r1", 1);
  TXPlayer* Blue = AddPlayer("Blue");
  Unit(Blue, "Archer", "b0", 2);
  Unit(Blue, "Archer", "b1", 3);
  Group(Blue, "BlueGuard", {Blue->GetGameObject(0)});
  const String Good = Section();
  struct TCase { const char* Marker; Integer Nth; Integer RedObjects; };
  // The first and the second of Red's begin markers, then its second end marker.
  for (const TCase& C : {TCase{"GameObjectBegin", 0, 1}, {"GameObjectBegin", 1, 1}, {"GameObjectEnd", 1, 2}}) {
    SCOPED_TRACE(String(C.Marker) + Format(" %d", C.Nth));
    String Bad = Good;
    size_t At = 0;
    for (Integer I = 0; I <= C.Nth; ++I)
      At = Bad.find(C.Marker, I == 0 ? 0 : At + 1);
    ASSERT_NE(At, String::npos);
    Bad[At + 4] = 'X';
    Load(Bad);
    ASSERT_EQ(FPlayers.GetPlayerCount(), 2);
    TXPlayer* R = FPlayers.GetPlayer(0);
    TXPlayer* B = FPlayers.GetPlayer(1);
    // A begin marker lost: the search finds the next frame of the same player, never one of Blue's.
    EXPECT_EQ(R->GetGameObjectCount(), C.RedObjects);
    EXPECT_EQ(R->GroupCount(), 0);
    EXPECT_EQ(B->Name, "Blue");
    ASSERT_EQ(B->GetGameObjectCount(), 2);
    EXPECT_EQ(B->GetGameObject(1)->GetCustomName(), "b1");
    ASSERT_EQ(B->GroupCount(), 1);
    EXPECT_EQ(B->GetGroup(0)->GetGameObject(0)->GetCustomName(), "b0");
    EXPECT_EQ(B->GetEnemyPlayerCount(), 0);
    EXPECT_FALSE(FPlayers.LoadFaults.empty());
  }
}

TEST_F(TPlayersSectionTest, DamagedSectionsFailWithTheirOffset)
{
  AddPlayer("Red");
  const String Good = Section();
  struct TCase { const char* What; size_t At; Integer Value; const char* Expect; };
  // Offsets inside the section: the player count, then the first player's object count.
  const size_t Players = 4 + 12 + 4 + 2 + 4 + 1 + 4 + 4;
  for (const TCase& C : {TCase{"players", Players, 999999, "players"}, {"negative", Players, -1, "players"}}) {
    SCOPED_TRACE(C.What);
    String Bad = Good;
    std::memcpy(Bad.data() + C.At, &C.Value, 4);
    try {
      Load(Bad);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message().rfind("Players section: offset", 0), 0u) << E.Message();
      EXPECT_NE(E.Message().find(C.Expect), String::npos) << E.Message();
    }
  }
  // A section cut short anywhere fails or stops; it never reads past its end.
  for (size_t Cut = 20; Cut < Good.size(); Cut += 7) {
    try {
      Load(Good.substr(0, Cut));
    } catch (const EReadError&) {
    }
  }
  // No section at all: no players.
  Load("nothing here");
  EXPECT_EQ(FPlayers.GetPlayerCount(), 0);
  // Every load, damaged or not, held the scene's change reports and let them go again.
  EXPECT_GT(FServices.SceneUpdates, 3);
  EXPECT_EQ(FServices.SceneDepth, 0);
}

namespace {

// A partition's ticks as text: each section's interval, phase and the custom names of its objects.
String TicksText(const TXPlayer* P)
{
  const TXSavedTicks T = P->Partition()->SavedTicks();
  String Text = Format("clear %g update %d;", Double(T.AutoClearDeltaTime), Integer(T.UpdateSection));
  for (const TXSavedSection& S : T.Sections) {
    Text += Format(" %d: %g %g %g %d", S.Interval, Double(S.Phase.DeltaTime), S.Phase.Accumulated.DeltaTime,
                   S.Phase.Accumulated.NewTime, S.Phase.Cursor);
    for (Integer I : S.Objects)
      Text += " " + P->GetGameObject(I)->GetCustomName();
    Text += ";";
  }
  return Text;
}

} // namespace

// A saved game's ticks: every section comes back in its order, with its objects in theirs (which
// re-filing and arrivals leave other than the list's) and what it gathered toward its next pass.
TEST_F(TPlayersSectionTest, ASavedGamesTicksBringBackEachSectionsOrderObjectsAndPhase)
{
  AddType("Fast", 100);
  AddType("Slow", 300);
  TXPlayer* Red = AddPlayer("Red");
  TXPlayer* Blue = AddPlayer("Blue");
  TXGameObject* Moved = Unit(Red, "Fast", "moved", 0);
  Unit(Red, "Fast", "fast", 1);
  Unit(Red, "Fast", "quick", 2);
  Unit(Red, "Slow", "slow", 3);
  Unit(Blue, "Slow", "blue", 4);
  for (Integer F = 0; F < 5; ++F)
    Frame(0.07);
  Moved->SetStateMachineInterval(300);             // to the end of the slow section
  Frame(0.07);
  const String RedTicks = TicksText(Red), BlueTicks = TicksText(Blue);
  ASSERT_NE(RedTicks.find("300: "), String::npos);
  TMemoryStream Ticks;
  FPlayers.WriteTicks(&Ticks);
  const String Written = Bytes(Ticks);

  const auto Read = [this](const String& ABytes) {
    TMemoryStream S;
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    S.SetPosition(0);
    return FPlayers.ReadTicks(&S);
  };
  Load(Section());
  const String Fresh = TicksText(FPlayers.GetPlayer(0));
  EXPECT_NE(Fresh, RedTicks) << "a load alone files its objects afresh";
  FPlayers.RestoreTicks(Read(Written));
  EXPECT_EQ(TicksText(FPlayers.GetPlayer(0)), RedTicks);
  EXPECT_EQ(TicksText(FPlayers.GetPlayer(1)), BlueTicks);

  // Damaged records fail naming the field: offsets of the player count, Red's first section's cursor
  // and its first object index.
  const size_t FirstSection = 4 + 4 + 1 + 4;
  struct TCase { size_t At; Integer Value; const char* Expect; };
  for (const TCase& C : {TCase{0, 3, "players"}, {FirstSection + 4 + 4 + 16, -1, "section cursor"},
                         {FirstSection + 4 + 4 + 16 + 4 + 4, 4, "section object"},
                         {FirstSection + 4 + 4 + 16 + 4 + 4 + 4, 0, "section object"}}) {
    SCOPED_TRACE(C.Expect);
    String Bad = Written;
    if (C.Value == 0)                              // the second index names the first again
      std::memcpy(Bad.data() + C.At, Bad.data() + C.At - 4, 4);
    else
      std::memcpy(Bad.data() + C.At, &C.Value, 4);
    try {
      Read(Bad);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_NE(E.Message().find(C.Expect), String::npos) << E.Message();
    }
  }
  for (size_t Cut = 0; Cut < Written.size(); Cut += 5)
    EXPECT_THROW(Read(Written.substr(0, Cut)), EReadError) << Cut;
}
