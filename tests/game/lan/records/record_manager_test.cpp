// The record manager on the sample project: the actions written by the hooks and played back, the
// permission to run states in each mode, the synchronisations, playback on the record clock and the
// record block of map files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "game/players/players.h"
#include "game/render/render.h"
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "game/lan/lan_node_fixture.h"
#include "game/project/project_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// The sample project with one player, "Kingdom", whose single group holds three swordsmen; the
// first one's state machine carries four states made for the tests. The raw pointers lead into
// Project and are valid until TearDown resets it.
class TRecordTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    // The map is 64 wide with its origin in the middle, so x runs to 32; the packed-place test
    // relies on that.
    Project->NewMap(64, 64, 0);
    R = Project->RecordManager();
    TXPlayer* P = Project->Players()->AddPlayer();
    P->Name = "Kingdom";
    P->SetPlayerRace(Project->Races()->RaceByName("Kingdom"));
    Group = P->AddGroup();
    for (Integer I = 0; I < 3; ++I) {
      TXGameObject* O = P->CreateGameObject("Kingdom", "Swordsman", {Single(I) * 2, 0, 0});
      ASSERT_NE(O, nullptr);
      Group->AddGameObject(O);
      Objects.push_back(O);
    }
    Machine = Objects[0]->GetStateMachine();
    ASSERT_NE(Machine, nullptr);
    // Drops the states the object came with, so that indices 0 to 3 are the ones added below.
    Machine->Clear();
    // The order sets the state indices: 0 is S0, 1 is S8, 2 is S2 and 3 is S4. The table of modes
    // and the tests that run a state by index depend on it.
    for (Byte Flags : {Byte(0), Byte(srfLanClientExecute), Byte(srfLanServerRecord), Byte(srfLanClientRecord)}) {
      auto* S = new TXScriptState();
      S->SetName(Format("S%d", Integer(Flags)));
      S->SetRecordFlags(Flags);
      Machine->AddState(S);
    }
    // The class handle tells the record manager what kind of owner the machine has; without one,
    // BeginSynch opens nothing.
    Machine->SetOwner(Objects[0], &XHandleClassGameObject);
    // Tests start from an empty frame package and no records, whatever building the scene left
    // behind.
    R->Clean();
  }
  void TearDown() override { Project.reset(); }

  // The number that packages use to name an object.
  Integer Id(const TXGameObject* AObject) const { return Project->RenderTree()->SpacePartition()->GetUniqId(AObject); }
  // The frame package's payload so far, as a package of its own.
  TXSharedPackage Frame() const
  {
    // A copy, so that it can be read or played after the manager is cleaned, without moving the
    // read position of the manager's own frame package.
    TXSharedPackage P = SharePackage(AcquirePackage());
    P->Reset(lkFrame);
    P->AppendPackage(R->FramePackage());
    return P;
  }

  std::unique_ptr<TXProject> Project;
  TXRecordManager* R = nullptr;
  TXGroup* Group = nullptr;
  std::vector<TXGameObject*> Objects;
  TXStateMachine* Machine = nullptr;
};

TEST_F(TRecordTest, EveryActionWrittenByItsHookPlaysBackWhatItRecorded)
{
  R->SetMode(rmRecording);
  struct TCase
  {
    const char* What;
    std::function<void()> Record;     // sets the state and lets the hook write it
    std::function<void()> Disturb;    // changes it again
    // Whether playback brought back what Record had set.
    std::function<bool()> Restored;
  };
  TXGameObjectsGrid* Grid = Group->GameObjectsGrid();
  TXGameObject* O = Objects[1];
  const TCase Cases[] = {
    {"formation settings", [&] { Group->SetMinX(0.75f); Group->FormationChanged = true; R->RecordGroupApplyFormation(Group); },
     [&] { Group->SetMinX(2); }, [&] { return Group->MinX() == 0.75f; }},
    {"member grid", [&] { Grid->SetGridCols(3); R->RecordGroupGrid(Group); }, [&] { Grid->SetGridCols(7); },
     [&] { return Grid->GridCols() == 3; }},
    {"stretch brush", [&] { Group->StretchBrushTrgPos = {4, 0, 5}; Group->StretchBrushCols = 2; R->RecordGroupStretchBrush(Group); },
     [&] { Group->StretchBrushTrgPos = {0, 0, 0}; }, [&] { return Group->StretchBrushTrgPos.Z == 5 && Group->StretchBrushCols == 2; }},
    {"track-point move", [&] { O->Position()->SetAsAffineVector({3, 0, -4}); R->RecordTrackPointMove(O); R->RecordMovedObjects(); },
     [&] { O->Position()->SetAsAffineVector({0, 0, 0}); },
     [&] { const TVector3f P = O->Position()->GetAsAffineVector(); return P.X == 3 && P.Z == -4; }},
    {"changed objects", [&] { O->SetStatesTag(42); R->RecordChangedObjects(); }, [&] { O->SetStatesTag(1); },
     [&] { return O->StatesTag() == 42 && (O->ChangeFlags() & cgoStatesTagForce); }},
    {"track positions", [&] { R->RecordGroupAddTrackPosition(Group); R->RecordGroupAddTrackPosition(Group); R->RecordGroupDeleteTrackPosition(Group, 0); },
     [&] { Group->ClearTrackPositions(); }, [&] { return Group->GetTrackPositionCount() == 1; }},
    {"synchronised registers", [&] { XSetIntRegister(3, 77); ASSERT_TRUE(R->BeginSynch(Machine)); R->SynchIntRegister(3); R->EndSynch(); },
     [&] { XSetIntRegister(3, 0); }, [&] { return XIntRegister(3) == 77; }},
  };
  for (const TCase& C : Cases) {
    // Empties the frame package, so that Frame() below holds the actions of this case alone.
    R->Clean();
    R->SetMode(rmRecording);
    C.Record();
    // Taken before Disturb, so that the second change cannot slip into the package. The
    // track-position case, for example, records two additions and one deletion; Disturb clears the
    // list, and playing the three actions leaves one position again.
    const TXSharedPackage Recorded = Frame();
    ASSERT_GT(Recorded->GetDataSize(), 0) << C.What;
    C.Disturb();
    EXPECT_TRUE(R->PlayPackage(Recorded.get())) << C.What;
    EXPECT_TRUE(C.Restored()) << C.What;
  }
}

// A walker passes a point inside a frame's step and walks on, and an order later in the frame may
// reset its points: the frame's package holds one move of it, as it stands at the end of the frame,
// and the recording node stands where the package puts it, on the ground as every player does.
TEST_F(TRecordTest, AMemberMovedTwiceInAFrameIsRecordedOnceWhereItStandsAtTheEnd)
{
  R->SetMode(rmRecording);
  TXGameObject* O = Objects[1];
  TXTrackPoint* T = O->GetOwnTrackPoint();
  // Three points to walk along. The walker is noted at index 1 and again at index 2, and the
  // package must hold the second state alone.
  for (const TVector3f& P : {TVector3f{2, 0, 0}, TVector3f{4, 0, 1}, TVector3f{6, 0, 2}})
    T->AddPoint(P);
  T->SetCurrentPointIndex(1);
  R->RecordTrackPointMove(O);
  O->Position()->SetAsAffineVector({5, 0, 1.5f});
  T->SetCurrentPointIndex(2);
  R->RecordTrackPointMove(O);
  EXPECT_EQ(R->FramePackage()->GetDataSize(), 0) << "nothing before the end of the frame";
  // This object has not moved, but its call puts it among the frame's moves, which makes the order
  // of two entries visible below.
  R->RecordTrackPointMove(Objects[2]);
  // RecordTrackPointMove just notes the object; this call writes the noted moves with the
  // positions they have now, and empties the list.
  R->RecordMovedObjects();
  const Integer Size = R->FramePackage()->GetDataSize();
  R->RecordMovedObjects();
  EXPECT_EQ(R->FramePackage()->GetDataSize(), Size) << "the frame's moves are written once";

  const TXSharedPackage P = Frame();
  P->Rewind();
  std::vector<std::pair<Integer, Integer>> Moves;
  // A move is an action byte, the object's ID, a float, the index of the point, then X and Z. The
  // height is not in it.
  while (P->BytesLeft() > 0) {
    ASSERT_EQ(P->ReadByte(), raTrackPointMove);
    const Integer ID = P->ReadInteger();
    P->ReadFloat();
    const Integer Index = P->ReadByte();
    const Single X = P->ReadFloat(), Z = P->ReadFloat();
    if (ID == Id(O)) {
      EXPECT_EQ(X, 5);
      EXPECT_EQ(Z, 1.5f);
    }
    Moves.emplace_back(ID, Index);
  }
  // One entry per object in the order they were first noted, with the later point index 2 for the
  // walker.
  EXPECT_EQ(Moves, (std::vector<std::pair<Integer, Integer>>{{Id(O), 2}, {Id(Objects[2]), 0}}));
  // The test set Y to 0, yet writing the move has put the object on the terrain. A player has to
  // work out the height the same way, as the package does not carry it.
  const Single Ground = O->Position()->GetAsAffineVector().Y;
  EXPECT_NEAR(Ground, Project->TerrainHeightAt(5, 1.5f) + O->GetOffsetY(), 1e-4) << "not 3.25 above it";

  // A player of the package puts the object there too, after its own step took it elsewhere.
  R->SetMode(rmNone);
  // Moves the object and its point away, so that the checks below can pass only through playback.
  O->Position()->SetAsAffineVector({0, 7, 0});
  T->SetCurrentPointIndex(0);
  EXPECT_TRUE(R->PlayPackage(P.get()));
  const TVector3f At = O->Position()->GetAsAffineVector();
  EXPECT_EQ(At.X, 5);
  EXPECT_EQ(At.Z, 1.5f);
  EXPECT_NEAR(At.Y, Ground, 1e-4);
  EXPECT_EQ(T->CurrentPointIndex(), 2);
}

TEST_F(TRecordTest, TheChangedObjectsOfAFrameAreEveryFlaggedOneHighestIdFirst)
{
  // Records the changes that SetUp left on the objects and throws them away, so that the count of
  // 3 below is made of this test's changes.
  R->SetMode(rmRecording);
  R->RecordChangedObjects();
  R->Clean();
  // Changed while nothing records, changed while recording, and changed between losing its id and
  // getting it back.
  Objects[0]->SetStatesTag(10);
  R->SetMode(rmRecording);
  Objects[2]->SetStatesTag(12);
  TXSpacePartition* Partition = Project->RenderTree()->SpacePartition();
  const Integer Id1 = Id(Objects[1]);
  // ID 0 takes the object's number away. The tag changes while it has none, and the change must
  // still be recorded once the old number is back.
  Partition->RestoreUniqId(Objects[1], 0);
  Objects[1]->SetStatesTag(11);
  Partition->RestoreUniqId(Objects[1], Id1);
  R->RecordChangedObjects();
  const TXSharedPackage P = Frame();
  P->Rewind();
  // The action is followed by three bytes, a count, and for an object its ID, a byte of flags and
  // the tag.
  ASSERT_EQ(P->ReadByte(), raChangedObjects);
  P->ReadInt24();
  ASSERT_EQ(P->ReadInteger(), 3);
  std::vector<std::pair<Integer, Integer>> Seen, Expected;
  for (Integer K = 0; K < 3; ++K) {
    const Integer ObjectId = P->ReadInteger();
    P->ReadByte();
    Seen.emplace_back(ObjectId, P->ReadInteger());
  }
  for (Integer K = 0; K < 3; ++K)
    Expected.emplace_back(Id(Objects[size_t(K)]), 10 + K);
  // Pairs compare by ID first, so this gives the highest ID at the front, as the recorder writes
  // them.
  std::sort(Expected.begin(), Expected.end(), std::greater<>());
  EXPECT_EQ(Seen, Expected);
  const Integer Size = R->FramePackage()->GetDataSize();
  // Recording clears the flags of the objects, so a second pass adds nothing.
  R->RecordChangedObjects();
  EXPECT_EQ(R->FramePackage()->GetDataSize(), Size) << "recorded objects are no longer changed";
}

TEST_F(TRecordTest, APackageStopsAtAnUnknownActionOrObjectAndKeepsWhatWasPlayed)
{
  TXPooledPackage P(lkFrame);
  P->WriteByte(raAddTrackPosition);
  P->WriteByte(0);
  P->WriteByte(0);
  // 200 is no action. As an unknown action has no known length, what follows it cannot be found,
  // and the second addition must not be played.
  P->WriteByte(200);
  P->WriteByte(raAddTrackPosition);
  P->WriteByte(0);
  P->WriteByte(0);
  R->SetMode(rmNone);
  EXPECT_FALSE(R->PlayPackage(P.Get()));
  EXPECT_EQ(Group->GetTrackPositionCount(), 1);

  // Action 8 naming an unknown object: the objects before it keep their tags.
  TXPooledPackage Tags(lkFrame);
  Tags->WriteByte(raChangedObjects);
  Tags->WriteInt24(0);
  // Two objects are announced, and the second ID belongs to none. The tag of the first is set
  // before the failure and stays: playback does not take back what it has done.
  Tags->WriteInteger(2);
  Tags->WriteInteger(Id(Objects[2]));
  Tags->WriteByte(cgoStatesTagForce);
  Tags->WriteInteger(9);
  Tags->WriteInteger(99999);
  Tags->WriteByte(cgoStatesTagForce);
  Tags->WriteInteger(9);
  EXPECT_FALSE(R->PlayPackage(Tags.Get()));
  EXPECT_EQ(Objects[2]->StatesTag(), 9);

  // A replay whose record names group 9 of a player of one group: refused, the next record plays.
  for (const std::vector<Byte>& Bytes : {std::vector<Byte>{raAddTrackPosition, 0, 9}, std::vector<Byte>{raAddTrackPosition, 0, 0}}) {
    TXSharedPackage Record = SharePackage(AcquirePackage());
    Record->Reset(lkFrame);
    Record->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
    R->StoreRecord(Record);
  }
  R->SetMode(rmPlayback);
  // Makes both stored records due, so that a single EndFrame goes through them.
  R->SetClock(1);
  R->EndFrame();
  // The refused record counts as played; otherwise playback would stay at it and not reach the
  // next one.
  EXPECT_EQ(R->PlayIndex(), 2);
  // One position from the first part of the test and one from the good record.
  EXPECT_EQ(Group->GetTrackPositionCount(), 2);
}

TEST_F(TRecordTest, NumbersFromPackagesAreCheckedBeforeTheyReachTheGame)
{
  // Plays a package with one otherwise valid move of the first object, so that AX alone decides
  // the result.
  auto Move = [&](Single AX) {
    TXPooledPackage P(lkFrame);
    P->WriteByte(raTrackPointMove);
    P->WriteInteger(Id(Objects[0]));
    P->WriteFloat(0);
    P->WriteByte(0);
    P->WriteFloat(AX);
    P->WriteFloat(1);
    return R->PlayPackage(P.Get());
  };
  EXPECT_FALSE(Move(std::nanf("")));
  EXPECT_FALSE(Move(INFINITY));
  EXPECT_TRUE(Move(5));
  TXPooledPackage Delete(lkFrame);
  Delete->WriteByte(raDeleteTrackPosition);
  Delete->WriteByte(0);
  Delete->WriteByte(0);
  // The group has no track positions, so no index is valid, least of all this one.
  Delete->WriteSmallInt(32767);
  EXPECT_FALSE(R->PlayPackage(Delete.Get()));
  TXPooledPackage State(lkFrame);
  State->WriteByte(raSynch);
  State->WriteByte(soGameObject);
  State->WriteInteger(Id(Objects[0]));
  State->WriteWord(0);
  State->WriteWord(0);
  // Entry 1 runs the state whose index follows, and entry 0 ends the list. The machine has four
  // states, so 32767 must be refused before it is used as an index.
  State->WriteByte(1);
  State->WriteSmallInt(32767);
  State->WriteByte(0);
  EXPECT_FALSE(R->PlayPackage(State.Get()));
}

TEST_F(TRecordTest, StatesRunByModeAndFlaggedOnesAreSynchronised)
{
  // Rows: mode; columns: the states S0 (no flag), S8 (client execute), S2 (server record), S4.
  struct TRow { TXRecordMode Mode; bool Enabled; bool Runs[4]; bool Synchronised; };
  // In playback, S8 is the one state that runs, because the results of the others come from the
  // records. Recording that is switched off behaves like no mode at all: states run, but nothing
  // is written.
  const TRow Rows[] = {
    {rmNone, true, {true, true, true, true}, false},
    {rmRecording, false, {true, true, true, true}, false},
    {rmPlayback, true, {false, true, false, false}, false},
    {rmRecording, true, {true, true, true, true}, true},
  };
  for (const TRow& Row : Rows) {
    // Removes the bytes of the row before, which would otherwise count as a synchronisation of
    // this one.
    R->Clean();
    R->SetMode(Row.Mode);
    R->SetRecordEnabled(Row.Enabled);
    for (Integer I = 0; I < 4; ++I)
      EXPECT_EQ(R->CanRunState(Machine, I), Row.Runs[I]) << Row.Mode << " state " << I;
    // CanRunState itself writes the synchronisation of a flagged state, so asking for permission
    // is not free of effects while recording.
    EXPECT_EQ(R->FramePackage()->GetDataSize() > 0, Row.Synchronised) << Row.Mode;
  }
  EXPECT_TRUE(R->IsLocalAuthority());
  R->SetMode(rmPlayback);
  // Authority is lost only with both playback and the enabled flag; switching the flag off gives
  // it back in the same mode.
  R->SetRecordEnabled(true);
  EXPECT_FALSE(R->IsLocalAuthority()) << "a replay that plays decides nothing";
  R->SetRecordEnabled(false);
  EXPECT_TRUE(R->IsLocalAuthority());
}

TEST_F(TRecordTest, SynchronisationsNestNotAndPackTheObjectsPlace)
{
  R->SetMode(rmRecording);
  ASSERT_TRUE(R->BeginSynch(Machine));
  EXPECT_FALSE(R->BeginSynch(Machine)) << "one is open";
  // This register is accepted but not written, unlike register 3 in the table of actions above, so
  // the size below does not grow.
  R->SynchIntRegister(8);
  R->EndSynch();
  // Action 7, owner kind 2, the object, two packed words, entry 0: nothing for register 8.
  EXPECT_EQ(R->FramePackage()->GetDataSize(), 1 + 1 + 4 + 2 + 2 + 1);

  TXStateMachine Foreign;
  // An owner without a class handle. BeginSynch answers true, so the caller may go on as usual,
  // and the EndSynch that follows must write nothing although nothing was opened.
  Foreign.SetOwner(this, nullptr);
  const Integer Before = R->FramePackage()->GetDataSize();
  EXPECT_TRUE(R->BeginSynch(&Foreign)) << "an owner of no kind opens nothing";
  EXPECT_FALSE(R->SynchOpen());
  R->EndSynch();
  EXPECT_EQ(R->FramePackage()->GetDataSize(), Before);

  // An object at x = W/2 packs 65535 and unpacks to W/2.
  R->Clean();
  R->SetMode(rmRecording);
  // The map is 64 wide, so x = 32 is its edge and packs to the largest word, 65535.
  Objects[0]->Position()->SetAsAffineVector({32, 0, 0});
  ASSERT_TRUE(R->BeginSynch(Machine));
  R->EndSynch();
  TXSharedPackage P = Frame();
  // Skips the action, the kind of owner and the four bytes of the object's ID, and lands on the
  // packed x.
  P->Seek(6);
  EXPECT_EQ(P->ReadWord(), 65535);
  EXPECT_FLOAT_EQ(Objects[0]->Position()->X(), 32) << "the recorder places it where the package says";
}

TEST_F(TRecordTest, PlaybackPlaysWhatIsDueOnTheRecordClockAndAnEmptyFrameStoresNothing)
{
  R->SetMode(rmRecording);
  const TXPackage* Before = R->FramePackage();
  R->EndFrame();
  EXPECT_EQ(R->RecordCount(), 0);
  EXPECT_EQ(R->FramePackage(), Before) << "the frame package is reused";

  // Two records share a stamp, so being due cannot depend on a stamp being greater than the last
  // one played.
  for (Single Stamp : {1.0f, 1.0f, 1.5f}) {
    R->SetClock(Stamp);
    R->RecordGroupAddTrackPosition(Group);
    R->EndFrame();
  }
  ASSERT_EQ(R->RecordCount(), 3);
  Integer Played = 0;
  R->OnPackageDone = [&](const TXPackage*) { ++Played; };
  R->SetMode(rmPlayback);
  // 1.2 lies between the stamps: the two records at 1.0 are played and the one at 1.5 waits.
  R->SetClock(1.2);
  R->EndFrame();
  EXPECT_EQ(R->PlayIndex(), 2);
  EXPECT_EQ(Played, 2) << "each followed by its object pass";
  // The handler refers to the local Played and must not stay behind in the manager.
  R->OnPackageDone = nullptr;

  // A stamp is the clock as a single: 0.1 as a single lies above 0.1 as a double, and still plays.
  R->Clean();
  R->SetMode(rmRecording);
  // As a single, 0.1 is about 0.1000000015. Compared with the double 0.1 it would seem to lie in
  // the future, and the record would wait although the clock has reached it.
  R->SetClock(0.1);
  R->RecordGroupAddTrackPosition(Group);
  R->EndFrame();
  R->SetMode(rmPlayback);
  R->SetClock(0.1);
  R->EndFrame();
  EXPECT_EQ(R->PlayIndex(), 1);
}

TEST_F(TRecordTest, TheRecordBlockRoundTripsKeepsTheOldLayoutAndRefusesDamage)
{
  // Without records the block is what maps held before records were kept: tree, clock, 108 zeros, 0.
  TMemoryStream Old;
  TQVRParserStruct().SaveToStream(&Old);
  // 8 bytes of clock, 108 of zeros and a 4-byte record count of 0.
  const Byte Zeros[8 + 108 + 4] = {};
  Old.WriteBuffer(Zeros, sizeof(Zeros));
  TMemoryStream Now;
  R->SaveToStream(&Now);
  EXPECT_EQ(String(reinterpret_cast<const char*>(Now.Memory()), size_t(Now.Size())),
            String(reinterpret_cast<const char*>(Old.Memory()), size_t(Old.Size())));

  R->SetMode(rmRecording);
  R->SetClock(2);
  R->RecordGroupAddTrackPosition(Group);
  R->EndFrame();
  R->RecordTree()->SetIntValue("Frames", 5);
  TMemoryStream Block;
  R->SaveToStream(&Block);
  // Empties the manager, so that what is checked after the load can come from the block alone.
  R->Clean();
  Block.SetPosition(0);
  R->LoadFromStream(&Block);
  ASSERT_EQ(R->RecordCount(), 1);
  EXPECT_EQ(R->GetRecord(0)->TimeStamp(), 2.0f);
  EXPECT_EQ(R->RecordTree()->GetIntValue("Frames", 0), 5);

  // A count the bytes left cannot hold.
  String Bytes(reinterpret_cast<const char*>(Block.Memory()), size_t(Block.Size()));
  // The one record ends the block and takes 4 + 14 + 3 = 21 bytes, the 3 being its payload. The
  // count is the 4 bytes before it, which puts CountAt 25 bytes from the end.
  const size_t CountAt = Bytes.size() - (4 + cPackageHeaderSize + 3) - 4;
  // Sets the highest byte, so the count 1 becomes 0x7F000001, over two billion. The load has to
  // raise instead of trying to make room for that many.
  Bytes[CountAt + 3] = 0x7F;
  TStringStream Damaged(Bytes);
  EXPECT_THROW(R->LoadFromStream(&Damaged), EReadError);
}

TEST_F(TRecordTest, TheFramesOfARecordTravelWithItsBlockAndAReplayStepsByThem)
{
  R->SetMode(rmRecording);
  // The base is the point from which the steps start; its times near 40 show that they travel as
  // they are and are not moved to zero.
  R->SetFrameBase({0, 40, 40.0001});
  for (Integer I = 1; I <= 3; ++I)
    R->RecordFrame({0.1, 40 + 0.1 * I, 40 + 0.1 * I});
  R->RecordGroupAddTrackPosition(Group);
  R->EndFrame();
  TMemoryStream Block;
  R->SaveToStream(&Block);
  const String Bytes(reinterpret_cast<const char*>(Block.Memory()), size_t(Block.Size()));
  R->Clean();
  TStringStream Again(Bytes);
  R->LoadFromStream(&Again);
  ASSERT_EQ(R->FrameCount(), 3);
  EXPECT_EQ(R->RecordCount(), 1);
  EXPECT_EQ(R->FrameBase().NewTime, 40.0001);

  // Playback: a step once the gathered time covers it, one at a time; none outside playback or
  // once all are played.
  TQVRPlannedStep Step;
  EXPECT_EQ(R->PlanStep(1, Step), paNone);
  R->SetMode(rmPlayback);
  // 0.05 does not cover the first step of 0.1, so there is nothing to do yet.
  EXPECT_EQ(R->PlanStep(0.05, Step), paWait);
  for (Integer I = 1; I <= 3; ++I) {
    ASSERT_EQ(R->PlanStep(0.1, Step), paStep);
    // The same expression as in the recording, so an exact comparison holds as long as the doubles
    // pass through the block unchanged.
    EXPECT_EQ(Step.StepTime, 40 + 0.1 * I);
  }
  // With the three steps played, even a full second gives no further one.
  EXPECT_EQ(R->PlanStep(1, Step), paNone);

  // Damage: a newer table, a count the bytes cannot hold, a step that is not a number. The table
  // starts after the tree, the clock and the mark.
  const size_t Head = 4 + 2 * 8 + 4 + 4 + 1 + 8 + 8, Table = Bytes.size() - Head - 3 * 24;
  // Counted back from the end: the table takes 45 bytes and three steps of 24, together 117.
  // Before it come the record with 21 bytes, its count with 4 and the 108 bytes that begin with
  // the mark.
  const size_t Mark = Table - (4 + cPackageHeaderSize + 3) - 4 - 108;
  // Guards the offsets: if the layout changes, the test stops here instead of damaging the wrong
  // bytes and passing by chance.
  ASSERT_EQ(Bytes.substr(Mark, 4), "STEP");
  const Double NaN = std::nan("");
  // The second entry raises the top byte of the count of steps. The last one hits the flag behind
  // the count, two doubles and 8 more bytes, 4 + 16 + 8 = 28, where 2 is refused.
  struct TDamage { const char* Name; size_t At; String Bytes; } Damages[] = {
    {"version 2", Mark + 4, String(1, '\x02')},
    {"a count past the end", Table + 3, String(1, '\x7F')},
    {"a step not a number", Table + Head, String(reinterpret_cast<const char*>(&NaN), 8)},
    {"a seed counter's flag of 2", Table + 4 + 16 + 8, String(1, '\x02')},
  };
  for (const TDamage& D : Damages) {
    // Starts from the intact bytes, so that one kind of damage is tested at a time; the
    // replacement has the same length and moves nothing.
    String Damaged = Bytes;
    Damaged.replace(D.At, D.Bytes.size(), D.Bytes);
    TStringStream In(Damaged);
    EXPECT_THROW(R->LoadFromStream(&In), EReadError) << D.Name;
  }
  // Cut short inside the table.
  TStringStream Cut(Bytes.substr(0, Bytes.size() - 10));
  EXPECT_THROW(R->LoadFromStream(&Cut), EReadError);
}

TEST_F(TRecordTest, AReplaySavedFromAMapStartsItsClockAtZero)
{
  const String Source = NativeToEngineName((FFolder.Program() / "source.map").string());
  const String Replay = NativeToEngineName((FFolder.Program() / "replay.map").string());
  // The replay is built from a saved map, so the source file has to exist before SaveReplayToFile.
  ASSERT_TRUE(Project->SaveMapToFile(Source));
  R->SetMode(rmRecording);
  R->SetClock(7);
  R->RecordGroupAddTrackPosition(Group);
  R->EndFrame();
  ASSERT_TRUE(Project->SaveReplayToFile(Replay, Source));
  ASSERT_TRUE(Project->LoadMapFromFile(Replay));
  EXPECT_EQ(Project->GameMapType(), gmtReplay);
  EXPECT_EQ(R->RecordCount(), 1);
  // The record was made at clock 7. If that clock came back with the file, the record would be due
  // at once instead of at its place in the replay.
  EXPECT_EQ(R->Clock(), 0);
}

}  // namespace

namespace {

// The record manager of the project hosting on 127.0.0.1, and a raw socket from 127.0.0.2 that joins
// as the player "Wilds" and then misbehaves.
class THostileTest : public TRecordTest
{
protected:
  void SetUp() override
  {
    TRecordTest::SetUp();
    // Becomes player 1 with one group, so "1, 0" in the packages below is the raw client's own
    // group and "0, 0" is the host's.
    TXPlayer* Wilds = Project->Players()->AddPlayer();
    Wilds->Name = "Wilds";
    Wilds->SetPlayerRace(Project->Races()->RaceByName("Wilds"));
    TXGameObject* Warden = Wilds->CreateGameObject("Wilds", "Warden", {10, 0, 10});
    ASSERT_NE(Warden, nullptr);
    Wilds->AddGroup()->AddGameObject(Warden);
    TXLanSettings S = LoopbackSettings("127.0.0.1", FreePort(), FreePort(), "127.0.0.9");
    S.DiscoveryEnabled = false;
    ASSERT_TRUE(R->ApplySettings(S));
    R->ServerInfo()->SetMapFile("maps\\duel.map");
    R->ServerInfo()->SetMaxPlayers(4);
    ASSERT_TRUE(R->CreateGame(String()));
    Raw = std::make_unique<TRawClient>("127.0.0.1", S.TcpPort, "127.0.0.2");
    TXPackage Join;
    Join.Reset(101);
    Join.WriteString(String());
    TXLanClientInfo Info;
    Info.SetPlayerName("Wilds");
    Info.SetID(Ip("127.0.0.2"));
    Info.WriteToPackage(&Join);
    Raw->Send(PackageBytes(Join));
    // The host counts as a client too, so 2 means that the raw one has been admitted.
    ASSERT_TRUE(PollUntil([&] { return R->GetClientCount() == 2; }));
  }
  // Sends a package without payload, then polls for 50 ms so that the host has handled it when the
  // call returns. ASender is the ID the header claims, which need not be the real one.
  void SendKind(Word AKind, Integer ASender = 0)
  {
    TXPackage P;
    P.Reset(AKind);
    P.SetSenderID(ASender);
    Raw->Send(PackageBytes(P));
    PollFor(50);
  }
  // A frame package of the raw client with the actions' bytes.
  void SendFrame(const std::function<void(TXPackage&)>& AWrite, Integer ASender = 0)
  {
    TXPackage P;
    P.Reset(lkFrame);
    P.SetSenderID(ASender);
    AWrite(P);
    Raw->Send(PackageBytes(P));
    PollFor(50);
  }
  // Takes the session from waiting to running. Both nodes must ask to start before loading begins,
  // and both must report the map loaded before the game runs. An ASSERT that fails here leaves
  // this method, not the test that called it.
  void Run()
  {
    R->RequestStart();
    SendKind(lkRequestStart);
    ASSERT_EQ(R->SessionState(), lssLoading);
    R->ReportLoaded();
    SendKind(lkLoaded);
    ASSERT_EQ(R->SessionState(), lssRunning);
    Project->SetMode(pmRun);
    ASSERT_EQ(R->Mode(), rmLanSession);
  }

  std::unique_ptr<TRawClient> Raw;
};

TEST_F(THostileTest, AClientsSessionKindsAndForbiddenActionsAreRefusedWithoutACrash)
{
  SendKind(lkStart);
  SendKind(lkGo);
  EXPECT_EQ(R->SessionState(), lssWaiting) << "a client's start and go are not obeyed";
  SendFrame([](TXPackage& P) { P.WriteByte(raAddTrackPosition); P.WriteByte(0); P.WriteByte(0); });
  EXPECT_EQ(R->ReceivedCount(), 0) << "a frame package before the game runs";
  Run();

  TXGameObjectsGrid* Kingdom = Group->GameObjectsGrid();
  // The columns before the packages arrive; the two cases that ask for 9 columns must leave this
  // number as it is.
  const Integer Cols = Kingdom->GridCols();
  struct TCase { const char* What; std::function<void(TXPackage&)> Write; Integer Sender; };
  const TCase Cases[] = {
    {"a grid of another player's group", [](TXPackage& P) {
       P.WriteByte(raGroupGrid); P.WriteByte(0); P.WriteByte(0); P.WriteSmallInt(9); P.WriteByte(0);
       P.WriteSmallInt(1); P.WriteSmallInt(9); P.WriteByte(0); P.WriteByte(0); }, 0},
    {"an action a client may not ask", [](TXPackage& P) { P.WriteByte(raAddTrackPosition); P.WriteByte(1); P.WriteByte(0); }, 0},
    {"a state run for the host's player's object", [&](TXPackage& P) {
       // Well formed, with a valid state index 3; it fails because the object belongs to the
       // host's player.
       P.WriteByte(raSynch); P.WriteByte(soGameObject); P.WriteInteger(Id(Objects[0])); P.WriteWord(0); P.WriteWord(0);
       P.WriteByte(1); P.WriteSmallInt(3); P.WriteByte(0); }, 0},
    {"state index 32767 of its own player", [](TXPackage& P) {
       // The owner is the sender's own player, so the index alone is wrong.
       P.WriteByte(raSynch); P.WriteByte(soPlayer); P.WriteByte(1); P.WriteByte(1); P.WriteSmallInt(32767); P.WriteByte(0); }, 0},
    {"wall cell (999, 999)", [](TXPackage& P) {
       P.WriteByte(raStretchBrush); P.WriteByte(1); P.WriteByte(0); P.WriteFloat(0); P.WriteVector({0, 0, 0});
       P.WriteSmallInt(1); P.WriteBoolean(false); P.WriteBoolean(true); P.WriteSmallInt(1); P.WriteShortString("Tower");
       P.WriteSmallInt(999); P.WriteSmallInt(999); }, 0},
    {"a NaN position", [](TXPackage& P) {
       P.WriteByte(raStretchBrush); P.WriteByte(1); P.WriteByte(0); P.WriteFloat(std::nanf("")); P.WriteVector({0, 0, 0});
       P.WriteSmallInt(1); P.WriteBoolean(false); P.WriteBoolean(false); }, 0},
    {"a forged sender: the host's own ID", [](TXPackage& P) {
       P.WriteByte(raGroupGrid); P.WriteByte(0); P.WriteByte(0); P.WriteSmallInt(9); P.WriteByte(0);
       P.WriteSmallInt(1); P.WriteSmallInt(9); P.WriteByte(0); P.WriteByte(0); }, Ip("127.0.0.1")},
  };
  for (const TCase& C : Cases) {
    SendFrame(C.Write, C.Sender);
    // The package is taken from the network and queued; its actions are judged at EndFrame, so the
    // refusal shows in the grid and the records, not in this count.
    ASSERT_EQ(R->ReceivedCount(), 1) << C.What;
    R->EndFrame();
    EXPECT_EQ(Kingdom->GridCols(), Cols) << C.What;
    EXPECT_EQ(R->RecordCount(), 0) << C.What << ": nothing played, nothing recorded";
  }

  // Its own group's grid is carried out and recorded.
  SendFrame([](TXPackage& P) {
    // The same action as in the first case, but for player 1, group 0, with 4 columns and format
    // 2. It shows that the refusals above come from what was asked and not from the kind of
    // action.
    P.WriteByte(raGroupGrid); P.WriteByte(1); P.WriteByte(0); P.WriteSmallInt(4); P.WriteByte(2);
    P.WriteSmallInt(1); P.WriteSmallInt(9); P.WriteByte(0); P.WriteByte(0); });
  ASSERT_EQ(R->ReceivedCount(), 1);
  R->EndFrame();
  ASSERT_EQ(R->RecordCount(), 1) << "carried out: the host recorded it for every node";
  EXPECT_EQ(TXRecordManager::DescribeActions(const_cast<TXPackage*>(R->GetRecord(0))).at(0),
            "member grid rebuilt group 1.0 columns 4 format 2");

  // An oversized payload closes the connection; the host goes on.
  // A header that announces 2 MiB of frame package (the limit is 1 MiB), and the first bytes.
  String Header(14, '\0');
  // The length is stored low byte first, so 0x20 in the third byte is 0x200000, or 2 MiB. The
  // header alone is enough for the refusal; the announced bytes are not sent.
  Header[2] = 0x20;
  Header[4] = char(lkFrame & 0xFF);
  Header[5] = char(lkFrame >> 8);
  Raw->Send(Header + String(64, '\x09'));
  EXPECT_TRUE(Raw->ClosedByPeer());
  R->EndFrame();
  EXPECT_EQ(R->SessionState(), lssRunning);
}

}  // namespace

namespace {

// The record manager of the project joining from 127.0.0.2 a host on 127.0.0.1 that this test plays
// by hand: it admits the join, starts the session, sends its frame packages and closes at once.
class TClientTest : public TRecordTest
{
protected:
  void SetUp() override
  {
    TRecordTest::SetUp();
    Host.BindAddress = "127.0.0.1";
    Host.OnClientRead = [this](TCustomWinSocket* ASocket) {
      // The join is the first input, so Connection is set by the time its kind appears in Kinds,
      // and the host can answer over it.
      Connection = ASocket;
      while (Incoming.ReceiveFromSocket(ASocket) == rsComplete)
        Kinds.push_back(Incoming.GetKind());
    };
    ASSERT_TRUE(Host.Open());
    TXLanSettings S = LoopbackSettings("127.0.0.2", Host.ListeningPort(), FreePort(), "127.0.0.9");
    S.DiscoveryEnabled = false;
    ASSERT_TRUE(R->ApplySettings(S));
    ASSERT_TRUE(R->JoinGame(String(), "127.0.0.1", false));
    ASSERT_TRUE(PollUntil([&] { return std::count(Kinds.begin(), Kinds.end(), Word(101)) == 1; }));

    // The answer to the join: the host's ID, the server info, the number of nodes and, for the
    // single node here, its ID and client info. The fields are read in this order.
    TXPackage Accept;
    Accept.Reset(201);
    Accept.WriteInteger(HostID);
    TXLanServerInfoBase Info;
    Info.SetName("by hand");
    Info.SetMapFile("maps\\duel.map");
    Info.WriteToPackage(&Accept);
    // The nodes already in the session: the host itself.
    Accept.WriteInteger(1);
    Accept.WriteInteger(HostID);
    TXLanClientInfo Own;
    Own.SetNick("host");
    Own.SetID(HostID);
    Own.IsHost = 1;
    Own.WriteToPackage(&Accept);
    ASSERT_TRUE(Accept.SendToSocket(HostID, Ip("127.0.0.2"), Connection));
    ASSERT_TRUE(PollUntil([&] { return R->SessionState() == lssWaiting && R->GetClientCount() > 0; }));
    // The steps must keep this order: the client asks to start and hears the start, reports its
    // map loaded and hears the go. The waits between them let one state be reached before the
    // package for the next is sent.
    R->RequestStart();
    SendKind(lkStart);
    ASSERT_TRUE(PollUntil([&] { return R->SessionState() == lssLoading; })) << R->LastRefusal();
    R->ReportLoaded();
    SendKind(lkGo);
    ASSERT_TRUE(PollUntil([&] { return R->SessionState() == lssRunning; }));
    Project->SetMode(pmRun);
    ASSERT_EQ(R->Mode(), rmLanSession);
  }
  void SendKind(Word AKind)
  {
    TXPackage P;
    P.Reset(AKind);
    // Needs Connection, which the first read event sets.
    ASSERT_TRUE(P.SendToSocket(HostID, 0, Connection));
  }

  const Integer HostID = Ip("127.0.0.1");
  TServerSocket Host;
  TCustomWinSocket* Connection = nullptr;
  TXPackage Incoming;
  std::vector<Word> Kinds;
};

TEST_F(TClientTest, PlaysWhatTheHostSentBeforeItClosedTheSession)
{
  TXGameObjectsGrid* Grid = Group->GameObjectsGrid();
  // The column counts differ, so the grid shows at the end which package was played last.
  for (Integer Cols : {1, 2, 3}) {
    TXPackage Frame;
    Frame.Reset(lkFrame);
    Frame.WriteByte(raGroupGrid); Frame.WriteByte(0); Frame.WriteByte(0); Frame.WriteSmallInt(SmallInt(Cols));
    Frame.WriteByte(2); Frame.WriteSmallInt(1); Frame.WriteSmallInt(9); Frame.WriteByte(0); Frame.WriteByte(0);
    ASSERT_TRUE(Frame.SendToSocket(HostID, 0, Connection));
  }
  Host.Close();
  ASSERT_TRUE(PollUntil([&] { return R->State() == lsIdle; })) << "the client hears the end";
  // The packages stay queued although the session has ended; a client that dropped them with the
  // connection would lose the last frames of the game.
  ASSERT_EQ(R->ReceivedCount(), 3) << "every package sent before the close arrived";
  // One call plays the three waiting packages in the order they came, so the grid ends with 3
  // columns.
  R->EndFrame();
  EXPECT_EQ(R->ReceivedCount(), 0);
  EXPECT_EQ(R->RecordCount(), 3) << "played and kept for the replay";
  EXPECT_EQ(Grid->GridCols(), 3) << "the last one too";
}

TEST_F(TClientTest, RefusesAHostsPackageThatNamesNoGroupAndPlaysTheNextOne)
{
  TXGameObjectsGrid* Grid = Group->GameObjectsGrid();
  TXPackage Bad;
  Bad.Reset(lkFrame);
  // Track position added to group 9 of player 0, which has one group.
  for (Byte B : {Byte(raAddTrackPosition), Byte(0), Byte(9)})
    Bad.WriteByte(B);
  ASSERT_TRUE(Bad.SendToSocket(HostID, 0, Connection));
  TXPackage Good;
  Good.Reset(lkFrame);
  Good.WriteByte(raGroupGrid); Good.WriteByte(0); Good.WriteByte(0); Good.WriteSmallInt(2);
  Good.WriteByte(2); Good.WriteSmallInt(1); Good.WriteSmallInt(9); Good.WriteByte(0); Good.WriteByte(0);
  ASSERT_TRUE(Good.SendToSocket(HostID, 0, Connection));
  // Waits for both packages, so that one EndFrame meets the bad one first and has to go on to the
  // good one.
  ASSERT_TRUE(PollUntil([&] { return R->ReceivedCount() == 2; }));
  R->EndFrame();
  // A package refused from the host does not end the session for the client.
  EXPECT_EQ(R->SessionState(), lssRunning);
  EXPECT_EQ(Grid->GridCols(), 2);
  EXPECT_EQ(Group->GetTrackPositionCount(), 0);
}

}  // namespace
