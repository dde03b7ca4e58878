// The save-state record: a simulated world written and read into a fresh one gives equal dumps;
// damaged records fail cleanly with the place of the fault.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/objects/collision.h"
#include "game/objects/collision_property.h"
#include "game/objects/object_records.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "partition_fixture.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/streams.h"

namespace {

// Two worlds of the same content: objects are made in the first and loaded into the second.
class TObjectRecordsTest : public TPartitionFixture
{
protected:
  void SetUp() override
  {
    TPartitionFixture::SetUp();
    // Rock becomes item 0 of the race's collection and Knight item 1. GetObjectItem(1) below finds
    // the knight by that index, so a type added before these two would put the state machine on
    // the wrong one.
    AddType("Rock");
    TXLODActor* Knight = AddType("Knight");
    // Other tests rely on these numbers: the frame range test finds its place in the record by
    // Walk's 0 and 9.
    Knight->Animations()->AddAnimation()->SetAsString("\"Walk\",0,9");
    Knight->Animations()->AddAnimation()->SetAsString("\"Stand\",10,10");
    TXProperties* P = FRace->GetObjectItem(1)->Properties();
    TXStateMachineProperty* S = P->StateMachineProperty();
    S->Enabled = true;
    S->Active = true;
    S->StateMachineInterval = 100;
    S->StateMachineProgressOption = smpoAlways;
    // The states carry no code. MakeKnight switches to Run by name, while DefaultRunStateName
    // below is Idle, so a saved state differs from the default.
    for (const char* Name : {"Idle", "Run"}) {
      auto* State = new TXScriptState;
      State->SetName(Name);
      State->SetCodeText("");
      FMachine.AddState(State);
    }
    S->SetStateMachine(&FMachine);
    S->DefaultRunStateName = "Idle";
    FLoaded.SetGrid(128, 128, 8, 8);
    // The second player uses the races and the clock of the first world. Type names in a record
    // therefore resolve to the same types, and progress times can be compared directly.
    FLoadedPlayer.SetRaces(&FRaces);
    FLoadedPlayer.SetSpacePartition(&FLoaded);
    FLoadedPlayer.SetDateTimeManager(&FClock);
    FLoadedPlayer.SetPeers(&FLoadedPeers);
    FLoadedPlayer.Name = "Red";
  }
  void TearDown() override
  {
    // The loaded objects are freed while the races and the clock of the base fixture, which their
    // player points to, are still there.
    FLoaded.FreeChildren();
    TPartitionFixture::TearDown();
  }
  // A knight with a walked track, a child, its collision on and its states changed.
  TXGameObject* MakeKnight(Single AX, Single AZ)
  {
    TXGameObject* G = Make("Knight", AX, AZ);
    TXTrackPoint* T = G->GetOwnTrackPoint();
    T->AddPoint({AX + 1, 0, AZ});
    T->AddPoint({AX + 2, 0, AZ + 1});
    T->AddPoint({AX + 3, 0, AZ + 3});
    // Index 2 needs the three points added above, so this has to follow them.
    T->Points[2].GreenIndex = 2;
    T->MovementMode = mmDoTrackListLoop;
    T->OnStatePointChanged = "Run";
    T->SetCurrentPointIndex(1);
    G->SwitchToState("Run");
    // The tags and the priority set from here on differ from each other (5, 3, 9 and 11 for the
    // child), so two of them swapped in the record could not pass for equal.
    G->SetStatesTag(5);
    G->CollidedTag = 3;
    G->CollidedExecEn.ceRQ = 2;
    G->CollidedExecEn.FOV = 50;
    G->StateTargetPosition = {1, 2, 3};
    G->TurnHeading(30);
    G->Scale()->SetVector(2, 2, 2);
    // The frame is set after the animation starts, and 4 lies inside Walk's 0 to 9. The frame
    // range test searches the record for exactly these three values.
    G->LODProxyActor()->PlayAnimationByName("Walk", true);
    G->LODProxyActor()->SetCurrentFrame(4);
    FPartition.SpaceChildOf(G)->SetCollisionDetection(true);
    FPartition.SpaceChildOf(G)->CollisionPriority = 9;
    // The child makes the record a nested one. The test of oversized counts finds the child count
    // by the names Kingdom and Rock that are written right after it.
    TXGameObject* C = G->AddChildObject("Kingdom", "Rock");
    C->Position()->SetPoint(0, 1, 0);
    C->SetStatesTag(11);
    return G;
  }
  String Write()
  {
    TStringStream S;
    XWritePlayerObjects(&S, &FPlayer);
    return S.DataString();
  }
  // Reads the bytes into the second world; the faults of the records that failed.
  std::vector<String> Read(const String& ABytes, Integer* AWhole = nullptr)
  {
    TStringStream S;
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
    // Writing leaves the position at the end of the data, so without this step the reader would
    // start where nothing is left.
    S.SetPosition(0);
    std::vector<String> Faults;
    // A record that fails adds to Faults and the call still returns. A bad object count throws
    // EReadError instead, and then AWhole keeps the value it had.
    const Integer Whole = XReadPlayerObjects(&S, &FLoadedPlayer, &Faults).Whole;
    if (AWhole)
      *AWhole = Whole;
    return Faults;
  }
  // Keeps the order of the partition's children, which the round trip test matches by index with
  // the order the objects were made in. Children that are not game objects are passed over.
  std::vector<TXGameObject*> Loaded() const
  {
    std::vector<TXGameObject*> Out;
    for (TQVRBaseSceneObject* C : FLoaded.Children())
      if (auto* G = dynamic_cast<TXGameObject*>(C))
        Out.push_back(G);
    return Out;
  }

  TXStateMachine FMachine;
  // Declared before FLoadedPlayer and so destroyed after it, since the player holds a pointer to
  // this partition.
  TXSpacePartition FLoaded{nullptr};
  TXPlayer FLoadedPlayer;
  std::vector<TXPlayer*> FLoadedPeers{&FLoadedPlayer};
};

} // namespace

TEST_F(TObjectRecordsTest, ASimulatedWorldSavedAndReadIntoAFreshOneGivesEqualDumps)
{
  std::vector<TXGameObject*> Made{MakeKnight(3, 4), MakeKnight(-20, 10), Make("Rock", 30, -30)};
  // One object is hidden, so the records cover both values of the visibility.
  Made[2]->SetVisible(false);
  const String Bytes = Write();
  Integer Whole = 0;
  EXPECT_TRUE(Read(Bytes, &Whole).empty());
  // Whole counts top-level records only: two knights and a rock give 3, although the knights'
  // children make five objects in all.
  EXPECT_EQ(Whole, 3);
  const std::vector<TXGameObject*> Got = Loaded();
  ASSERT_EQ(Got.size(), Made.size());
  for (size_t I = 0; I < Made.size(); ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(XDumpGameObject(Got[I]), XDumpGameObject(Made[I]));
  }
  EXPECT_EQ(Got[0]->GetChildCount(), 1);
  // The id is kept across the worlds: the id of the first world's second knight finds its
  // counterpart in the second world.
  EXPECT_EQ(FLoaded.GetObjectByUniqId(Made[1]->UniqId), Got[1]);
  EXPECT_EQ(FLoaded.GetSectorAt(30, -30)->Children.size(), 1u);    // filed where it was read
}

TEST_F(TObjectRecordsTest, TheLinkIsWrittenFromItsHandleWithTheClassNamesOfTheTable)
{
  TXGameObject* A = Make("Rock", 0, 0);
  TXGameObject* Target = Make("Rock", 5, 5);
  struct TCase
  {
    const char* Name;
    std::function<void()> Link;
    String Want;
  };
  TXGroup* Group = FPlayer.AddGroup();
  Group->Name = "Scouts";
  // The cases run in this order on the same A. The last one sets no handle of its own: it needs
  // the case before it to have linked A to Target, which it then frees.
  const TCase Cases[] = {
      {"none", [&] { A->SetSTOHandle(0); }, "link class: \"null\""},
      {"group", [&] { A->SetSTOHandle(Group->Handle()); }, "link class: \"TXGroup\""},
      {"player", [&] { A->SetSTOHandle(FOther.Handle()); }, "link class: \"TXPlayer\""},
      {"object", [&] { A->SetSTOHandle(Target->Handle()); }, "link class: \"TXGameObject\""},
      {"freed object", [&] { Target->Destroy(); XFreeDestroyedGameObjects(); }, "link class: \"null\""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Link();
    TStringStream S;
    A->WriteToStream(&S);
    S.SetPosition(0);
    // The trace receives the fields as text while they are read, which lets the test see the
    // written class name even though the reader does not keep the link.
    std::vector<String> Trace;
    TXGameObject* B = Make("Rock", 1, 1);
    String Fault;
    EXPECT_TRUE(B->ReadFromStream(&S, &Fault, &Trace)) << Fault;
    EXPECT_NE(std::find(Trace.begin(), Trace.end(), C.Want), Trace.end());
    EXPECT_EQ(B->STOHandle(), 0u);               // a reader drops the link
    B->Destroy();
    XFreeDestroyedGameObjects();
  }
}

TEST_F(TObjectRecordsTest, AReadObjectKeepsItsTimeTakesItsTypesMaskBoundsAndActorAndItsStaticChildrenFollow)
{
  TXGameObject* A = Make("Knight", 2, 2);
  A->GetLODActor()->SetFrameInterpolation(afpLinear);
  // The time is set a quarter of a second back, so a reader that simply stamped the current time
  // would be noticed.
  A->LastProgressTime = FPlayer.GetNewTime() - 0.25;
  TStringStream S;
  A->WriteToStream(&S);
  TXGameObject* B = Make("Knight", 1, 1);
  // B gets a mask and loses its actor before the read. The record must undo both, which an
  // untouched knight could not show.
  TXCollisionMask Mask(2, 2);
  B->GetOwnCollisionInterface()->SetMask(&Mask);
  B->SetLODActor(nullptr);
  S.SetPosition(0);
  std::vector<String> Trace;
  String Fault;
  ASSERT_TRUE(B->ReadFromStream(&S, &Fault, &Trace)) << Fault;
  // The afpLinear set on A's actor above appears in the trace as its number, 1.
  EXPECT_NE(std::find(Trace.begin(), Trace.end(), "frame interpolation: 1"), Trace.end());
  EXPECT_DOUBLE_EQ(B->LastProgressTime, FPlayer.GetNewTime() - 0.25) << "it goes on as it stood";
  EXPECT_EQ(B->CollisionInterface()->GetMask(), nullptr) << "its type has no enabled mask";
  EXPECT_EQ(B->GetLODActor(), A->GetLODActor());

  // An object the collision inertia cannot move takes its bounds from its type again.
  AddType("Gate");
  TXCollisionMeshProperty* Mesh = FRace->FindObjectByBaseName("Gate")->Properties()->CollisionMeshProperty();
  Mesh->Enabled = Mesh->Detection = Mesh->CIEnabled = true;
  Mesh->CIMovable = false;
  Mesh->BoundingMode = cbmSphere;
  TXGameObject* Gate = Make("Gate", 40, 40);
  TXGameObject* Copy = Make("Gate", 60, 60);
  // The saved gate is moved away from its type's sphere on purpose. Copy must end with the type's
  // sphere and not with the box of the object that was saved.
  FPartition.SpaceChildOf(Gate)->SetCollisionBoundingMode(cbmAABB);
  TStringStream G;
  Gate->WriteToStream(&G);
  G.SetPosition(0);
  ASSERT_TRUE(Copy->ReadFromStream(&G, &Fault)) << Fault;
  EXPECT_EQ(FPartition.SpaceChildOf(Copy)->CollisionBoundingMode(), cbmSphere);

  // A static child that follows the animation is not written but takes its parent's place in it.
  TXLODActor* Cart = AddType("Cart");
  Cart->Animations()->AddAnimation()->SetAsString("\"Walk\",0,9");
  TXLODActor* Flag = AddType("Flag");
  Flag->Animations()->AddAnimation()->SetAsString("\"Wave\",0,19");
  TXProperties* F = FRace->FindObjectByBaseName("Flag")->Properties();
  F->MainProperty()->StaticObject = true;
  F->FrameAnimationProperty()->Enabled = true;
  F->FrameAnimationProperty()->FrameAnimationSynchronizeOption = fasoAnimation;
  TXGameObject* Saved = Make("Cart", 20, -20);
  TXGameObject* Loaded = Make("Cart", 30, -20);
  // Both carts need a flag of their own: a static child is not in the record, so reading would not
  // create one.
  ASSERT_TRUE(Saved->AddChildObject("Kingdom", "Flag") && Loaded->AddChildObject("Kingdom", "Flag"));
  ASSERT_TRUE(Loaded->GetChild(0)->LODProxyActor()->PlayAnimationByName("Wave", true));
  Saved->LODProxyActor()->PlayAnimationByName("Walk", true);
  // With no animation mode nothing steps the cart on, so the frame 5 set next is the one written.
  Saved->LODProxyActor()->SetAnimationMode(aamNone);
  Saved->LODProxyActor()->SetCurrentFrame(5);
  TStringStream C;
  Saved->WriteToStream(&C);
  C.SetPosition(0);
  ASSERT_TRUE(Loaded->ReadFromStream(&C, &Fault)) << Fault;
  ASSERT_EQ(Loaded->GetCurrentFrame(), 5);
  // Frame 5 of Walk's last frame 9, scaled to Wave's last frame 19, is 95 / 9 = 10.56. Rounding to
  // the nearest would give 11.
  EXPECT_EQ(Loaded->GetChild(0)->GetCurrentFrame(), 10) << "19 x 5 / 9, cut towards zero";
}

TEST_F(TObjectRecordsTest, EveryTruncationOfARecordFailsCleanlyWithItsOffset)
{
  TXGameObject* G = MakeKnight(0, 0);
  TStringStream Full;
  G->WriteToStream(&Full);
  const String Bytes = Full.DataString();
  TXGameObject* Target = Make("Knight", 8, 8);
  // Cut runs from 0, an empty stream, to one byte short of the whole record. The same Target takes
  // every failed read, so a failure must leave it fit for the next one.
  for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    TStringStream S;
    S.WriteBuffer(Bytes.data(), Int64(Cut));
    S.SetPosition(0);
    String Fault;
    ASSERT_FALSE(Target->ReadFromStream(&S, &Fault));
    EXPECT_NE(Fault.find("offset "), String::npos) << Fault;
  }
}

TEST_F(TObjectRecordsTest, OversizedCountsHugeStringsAndIdsAboveTheCapAreRefused)
{
  TXGameObject* G = MakeKnight(0, 0);
  TXGameObject* Target = Make("Knight", 8, 8);
  // Writes G afresh for each call, lets the patch damage the bytes, reads them into Target and
  // returns the fault text. No patch sees the damage of an earlier one.
  auto Patched = [&](auto APatch) {
    TStringStream S;
    G->WriteToStream(&S);
    String Bytes = S.DataString();
    APatch(Bytes);
    TStringStream In;
    In.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
    In.SetPosition(0);
    String Fault;
    const bool Read = Target->ReadFromStream(&In, &Fault);
    EXPECT_FALSE(Read);
    return Fault;
  };
  // Copies the four bytes because the field may lie at an address not aligned for an Integer.
  auto SetInt = [](String& B, size_t AAt, Integer AValue) { std::memcpy(&B[AAt], &AValue, 4); };
  // The custom name's length at the very start.
  EXPECT_NE(Patched([&](String& B) { SetInt(B, 0, 0x7fffffff); }).find("custom name"), String::npos);
  // The child count: before the child's race name ("Kingdom", 11 bytes) and base name ("Rock").
  const String ChildBase("\x04\0\0\0Rock", 8);
  // Going back 11 bytes reaches the start of the race name, and 4 more the start of the count. The
  // first match is the child's, since G itself is a Knight.
  EXPECT_NE(Patched([&](String& B) { SetInt(B, B.find(ChildBase) - 11 - 4, 0x10000000); }).find("child count"),
            String::npos);
  // The uniq id follows the LOD actor name and the direction.
  const String ActorName("\x0b\0\0\0KnightModel", 15);
  // The name takes 4 + 11 = 15 bytes and the direction three floats, 12 bytes. One above
  // cMaxUniqId is the smallest id that must be refused.
  EXPECT_NE(Patched([&](String& B) { SetInt(B, B.find(ActorName) + 15 + 12, cMaxUniqId + 1); })
                .find("uniq id"),
            String::npos);
}

TEST_F(TObjectRecordsTest, ANegativeObjectCountOfThePlayersBlockIsRefusedNotReadAsNone)
{
  MakeKnight(0, 0);
  String Bytes = Write();
  const Integer Negative = -699570005;
  // The block begins with its object count, so the first four bytes are the ones to replace.
  std::memcpy(&Bytes[0], &Negative, 4);
  try {
    Read(Bytes);
    ADD_FAILURE() << "read as a block of no objects";
  } catch (const EReadError& E) {
    // The offset is 4 because the count has already been consumed when it is checked.
    EXPECT_EQ(E.Message(), "offset 4: object count: -699570005 is negative");
  }
  EXPECT_TRUE(Loaded().empty());
}

TEST_F(TObjectRecordsTest, AFrameRangeBeyondAFrameIndexIsRefusedAndAFarCurrentFrameLandsInRange)
{
  TXGameObject* G = MakeKnight(0, 0);
  TStringStream S;
  G->WriteToStream(&S);
  const String Bytes = S.DataString();
  // Start frame 0, end frame 9, the animation reference byte, current frame 4 (the walk of MakeKnight).
  const String Frames("\0\0\0\0\x09\0\0\0", 8);
  // The pair 0 and 9 may also occur elsewhere in the record. The loop goes on until the value 9
  // bytes further, past both frames and the reference byte, is the current frame 4.
  size_t At = Bytes.find(Frames);
  while (At != String::npos && Bytes.compare(At + 9, 4, String("\x04\0\0\0", 4)) != 0)
    At = Bytes.find(Frames, At + 1);
  ASSERT_NE(At, String::npos);
  struct TCase { Integer Start, End, Current; bool Reads; };
  // The limit is the distance from start to end. From the lowest Integer to 0 it is 2147483648,
  // one too many, while from -10 to 2147483637 it is 2147483647 and just fits. The last two cases
  // have a valid range with a current frame far outside it, which must not fail the read.
  const TCase Cases[] = {
    {-2147483647 - 1, 2147483647, 0, false},
    {-2147483647 - 1, 0, 0, false},
    {-10, 2147483647 - 10, 0, true},
    {-10, 10, 2147483647, true},
    {10, 20, -2147483647 - 1, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Start << " " << C.End << " " << C.Current);
    String B = Bytes;
    std::memcpy(&B[At], &C.Start, 4);
    std::memcpy(&B[At + 4], &C.End, 4);
    std::memcpy(&B[At + 9], &C.Current, 4);
    TXGameObject* Target = Make("Knight", 8, 8);
    // A stream built from a string starts at its beginning, so no rewind is needed here.
    TStringStream In(B);
    String Fault;
    EXPECT_EQ(Target->ReadFromStream(&In, &Fault), C.Reads) << Fault;
    if (!C.Reads) {
      EXPECT_NE(Fault.find("end frame"), String::npos) << Fault;
    }
  }
}

TEST_F(TObjectRecordsTest, ChildrenNestedBeyondTheDepthLimitAreRefused)
{
  TXGameObject* G = Make("Rock", 0, 0);
  TXGameObject* Leaf = G;
  // Adds cMaxRecordDepth levels below G, a chain of cMaxRecordDepth + 1 objects with the root. The
  // writer accepts it, and the refusal is expected from the reader.
  for (Integer I = 0; I < cMaxRecordDepth; ++I)
    Leaf = Leaf->AddChildObject("Kingdom", "Rock");
  TStringStream S;
  G->WriteToStream(&S);
  S.SetPosition(0);
  TXGameObject* Target = Make("Rock", 8, 8);
  String Fault;
  EXPECT_FALSE(Target->ReadFromStream(&S, &Fault));
  EXPECT_NE(Fault.find("nested deeper"), String::npos) << Fault;
}

TEST_F(TObjectRecordsTest, AFailedRecordIsSkippedToItsEndTagAndTheNextOneReads)
{
  MakeKnight(0, 0);
  Make("Rock", 10, 10);
  String Bytes = Write();
  // The first object's type is renamed to one the race does not have.
  const size_t At = Bytes.find("Knight");
  // Goblin has six letters like Knight, so the stored length stays right and the type lookup is
  // what fails, not the parsing.
  Bytes.replace(At, 6, "Goblin");
  Integer Whole = 0;
  const std::vector<String> Faults = Read(Bytes, &Whole);
  ASSERT_EQ(Faults.size(), 1u);
  EXPECT_NE(Faults[0].find("Kingdom:Goblin"), String::npos) << Faults[0];
  EXPECT_EQ(Whole, 1);
  // Only the rock is in the partition: the failed knight has left no half-read object behind.
  ASSERT_EQ(Loaded().size(), 1u);
  EXPECT_EQ(Loaded()[0]->GetBaseName(), "Rock");
}

TEST_F(TObjectRecordsTest, AnUpAlongTheDirectionKeepsTheOrientationTheObjectHas)
{
  TXGameObject* G = MakeKnight(0, 0);
  TStringStream S;
  G->WriteToStream(&S);
  String Bytes = S.DataString();
  // Up follows the direction by 49 bytes (uniq id, position, delay, scale, axes, delay state).
  const String ActorName("\x0b\0\0\0KnightModel", 15);
  const size_t Dir = Bytes.find(ActorName) + 15;
  // The replacement has the same length, three floats, so all later fields keep their places. With
  // up parallel to the direction their cross product is zero and gives no side axis.
  Bytes.replace(Dir + 49, 12, Bytes.substr(Dir, 12));
  TXGameObject* Target = Make("Knight", 8, 8);
  const TVector4f Before = Target->Up()->AsVector();
  TStringStream In(Bytes);
  String Fault;
  // Such an up vector is not a fault: the record still reads, and the target keeps its own up.
  EXPECT_TRUE(Target->ReadFromStream(&In, &Fault)) << Fault;
  EXPECT_EQ(Target->Up()->AsVector().Y, Before.Y);
  // Normalizing a zero vector could leave values that are not numbers, which this would catch.
  EXPECT_TRUE(std::isfinite(Target->Up()->AsVector().X));
  EXPECT_NE(Target->GetLocalMatrix()[1][1], 0.0f);   // a usable matrix
}

TEST_F(TObjectRecordsTest, ARecordReadIntoAnObjectLeavesItTheSavedChildrenAndNoOthers)
{
  // Saved with one rock child; the object it is read into has two (its setup drew an extra one).
  TXGameObject* G = Make("Rock", 0, 0);
  G->AddChildObject("Kingdom", "Rock")->SetStatesTag(7);
  TStringStream S;
  G->WriteToStream(&S);
  S.SetPosition(0);
  TXGameObject* Target = Make("Rock", 8, 8);
  Target->AddChildObject("Kingdom", "Rock");
  Target->AddChildObject("Kingdom", "Knight");
  String Fault;
  ASSERT_TRUE(Target->ReadFromStream(&S, &Fault)) << Fault;
  ASSERT_EQ(Target->GetChildCount(), 1);
  EXPECT_EQ(Target->GetChild(0)->GetBaseName(), "Rock");
  // The tag 7 was set on the saved child alone, so it shows that the remaining rock took its state
  // from the record.
  EXPECT_EQ(Target->GetChild(0)->StatesTag(), 7);
}
