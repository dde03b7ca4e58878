/*
 * Drives an AI region manager over a small world and checks which region states run, when and for
 * whom. Groups walk across a rectangle one unit at a time, each position change can run an include
 * or leave state at once, and the states write what they see to a shared event log. Counts in the
 * partition's sectors show which ground the regions cover. Scanning regions work on another path:
 * they run a current state from the manager's Advance and raise no enter or leave events. The last
 * tests take the regions through streams, files and parsed text, with damaged and odd input.
 */
#include "game/players/ai_regions.h"

#include "game/script_host/registers.h"

#include <cmath>

#include "game/objects/object_collection.h"
#include "game/players/group.h"
#include "players_world.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// What a region's state saw when it ran: its name, the machine's "Handle" and "Name", and whether
// the manager called it an include.
struct TRegionEvent
{
  String State;
  Cardinal Handle;
  String Region;
  bool Include;
  // Lets a test compare a whole event in one EXPECT_EQ, so a wrong handle, region or flag fails
  // along with a wrong state name.
  bool operator==(const TRegionEvent&) const = default;
};

// A state in C++ that logs what it sees and then does what the test asks.
class TLogState : public TXBaseState
{
public:
  // Keeps plain pointers to the log and the manager, so both must outlive the state.
  TLogState(const char* AName, std::vector<TRegionEvent>* ALog, TXAIRegionManager* AManager)
      : FLog(ALog), FManager(AManager)
  {
    SetName(AName);
  }
  // Records the event first and runs Then last, so the log entry is complete even if Then frees
  // the object or deletes the region.
  void Execute() override
  {
    TXStateMachine* M = GetDMScript()->RunningStateMachine();
    // std::stoul throws on an empty string, so an unset "Handle" is read as 0.
    FLog->push_back({Name(), Cardinal(std::stoul(M->GetValue("Handle").empty() ? "0" : M->GetValue("Handle"))),
                     M->GetValue("Name"), FManager->CurrentIncludeEv()});
    // The manager has a current region just for the length of an event; a "Scan" state runs from
    // the timer and must find none.
    EXPECT_EQ(FManager->CurrentAIRegion() != nullptr, Name() != "Scan");
    // The enter and leave states read the subject and the region from the registers as well.
    if (Name() != "Scan") {
      // The logged handle is cast to Integer so that both sides print in the same signed form.
      EXPECT_EQ(IntToStr(XIntRegister(0)), IntToStr(Integer(FLog->back().Handle)));
      EXPECT_EQ(XStringRegister(0), M->GetValue("Name"));
    }
    if (Then)
      Then();
  }
  void ClearProgram() override {}
  void Compile() override { FCompiled = true; }
  // Empty unless a test sets it; Execute then only logs.
  std::function<void()> Then;

private:
  std::vector<TRegionEvent>* FLog;
  TXAIRegionManager* FManager;
};

class TAIRegionsTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FRace->GlobalStateMachineEnabled = false;
    FRace->GroupsStateMachineEnabled = false;
    AddType("Scout", 0)->Properties()->MainProperty()->PlayableObject = true;
    FRed = AddPlayer("Red");
    FManager.SetPlayers(&FPlayers);
    // Regions mark the sectors they cover in this partition, which is what Notify reads back.
    FManager.SetSpacePartition(&FPartition);
  }
  void TearDown() override
  {
    // The regions go while the partition is still attached, then the manager lets go of it, and
    // the world is torn down last. FManager is a member and lives on past this method, so it must
    // not keep the pointer.
    FManager.AIRegions()->Clear();
    FManager.SetSpacePartition(nullptr);
    TPlayersWorld::TearDown();
  }
  // An enabled event region (-10, -10)..(10, 10) whose OnInclude and OnDeclude log.
  TXAIRegion* EventRegion(TXAIRegionScanMode AMode, const char* AName = "Gate")
  {
    // The bounds are set last, when the name, mode and both states are in place. In and Out end up
    // pointing at the states of the region made most recently; with two regions, reach the older
    // ones through their own StateMachine().
    TXAIRegion* R = FManager.AIRegions()->AddAIRegion();
    R->Name = AName;
    R->Enabled = true;
    R->ScanMode = AMode;
    R->OnInclude = "In";
    R->OnDeclude = "Out";
    R->StateMachine()->AddState(In = new TLogState("In", &FEvents, &FManager));
    R->StateMachine()->AddState(Out = new TLogState("Out", &FEvents, &FManager));
    R->SetBounds(-10, -10, 10, 10);
    return R;
  }
  // A group of AMembers in a row along x from AX, 2 apart, walking to +x.
  TXGroup* Column(Integer AMembers, Single AX = -30)
  {
    TXGroup* G = FRed->AddGroup();
    for (Integer I = 0; I < AMembers; ++I)
      G->AddGameObject(FRed->CreateGameObject("Kingdom", "Scout", {AX - 2 * Single(I), 0, 0}));
    return G;
  }
  // Moves each member by 1 per step. The member list is copied afresh for every step because a
  // state that runs during a move may take objects out of the group, which would break a loop over
  // the live list.
  static void Walk(TXGroup* AGroup, Integer ASteps)
  {
    for (Integer S = 0; S < ASteps; ++S)
      for (TXGameObject* O : std::vector<TXGameObject*>(AGroup->GameObjects()))
        {
          const TVector4f& P = O->Position()->AsVector();
          O->SetPositionNoRayCast({P.X + 1, P.Y, P.Z});
        }
  }
  // Gives how many times regions have marked the sector at this point: 2 where two regions
  // overlap, 0 where none reaches.
  Integer Notify(Single AX, Single AZ) const { return FPartition.GetSectorAt(AX, AZ)->NotifyCount(); }

  TXAIRegionManager FManager{nullptr};
  TXPlayer* FRed = nullptr;
  TLogState *In = nullptr, *Out = nullptr;
  std::vector<TRegionEvent> FEvents;
};

TEST_F(TAIRegionsTest, GroupModeRunsOnIncludeForTheFirstMemberInAndOnDecludeForTheLastOut)
{
  TXAIRegion* R = EventRegion(airsmGroups);
  TXGroup* G = Column(3);
  const Cardinal H = G->GetHandle();
  // The followers enter a few steps after the leader, but in group mode they just raise the member
  // count, so there is still one event.
  Walk(G, 30);   // the leader stands at x 0, the others at -2 and -4
  ASSERT_EQ(FEvents.size(), 1u);
  EXPECT_EQ(FEvents[0], (TRegionEvent{"In", H, "Gate", true}));
  EXPECT_EQ(R->GetGameObjectCount(), 3);
  ASSERT_EQ(R->GetGroupCount(), 1);
  EXPECT_EQ(R->GetGroup(0), G);
  EXPECT_EQ(R->GetGroupMemberCount(0), 3);
  // The player was added as "Red", so this lookup ignores case.
  EXPECT_TRUE(R->GroupExists2("red", "group1"));
  // From 0, -2 and -4 the members reach 60, 58 and 56, all past the edge at 10.
  Walk(G, 60);
  ASSERT_EQ(FEvents.size(), 2u);
  EXPECT_EQ(FEvents[1], (TRegionEvent{"Out", H, "Gate", false}));
  EXPECT_EQ(R->GetGroupCount(), 0);
  EXPECT_EQ(FManager.CurrentAIRegion(), nullptr);
  // The subject of the last event can still be read afterwards, although the current region is
  // already null.
  EXPECT_EQ(XAIRegionEventSubject().Handle, H);
}

TEST_F(TAIRegionsTest, ObjectModeRunsTheStatesForEveryMemberWithItsRegistryHandle)
{
  EventRegion(airsmGameObjects);
  TXGroup* G = Column(3);
  std::vector<Cardinal> Members;
  for (TXGameObject* O : G->GameObjects())
    Members.push_back(O->Handle());
  // The column is 4 long and the region 20 wide, so the last member is in before the first is out.
  // That gives three "In" events and then three "Out" events, both in member order.
  Walk(G, 90);
  ASSERT_EQ(FEvents.size(), 6u);
  for (size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(FEvents[I], (TRegionEvent{"In", Members[I], "Gate", true}));
    EXPECT_EQ(FEvents[3 + I], (TRegionEvent{"Out", Members[I], "Gate", false}));
    // A registry handle, never an address: it resolves to the member and to nothing else.
    EXPECT_EQ(XHandles().Resolve(FEvents[I].Handle, &XHandleClassGameObject), G->GetGameObject(Integer(I)));
  }
}

TEST_F(TAIRegionsTest, NotifyStateRunsOnTheSubjectAndAStateMayFreeWhatItWatches)
{
  // The include state frees the object that entered; the other region and the notify state must
  // not reach it afterwards.
  TXAIRegion* Outer = EventRegion(airsmGameObjects, "Outer");
  TXAIRegion* Inner = EventRegion(airsmGameObjects, "Inner");
  Inner->NotifyState = "Ping";
  TXGroup* G = Column(1);
  TXGameObject* O = G->GetGameObject(0);
  // The state runs inside SetPositionNoRayCast, so the object is destroyed in the middle of its
  // own move.
  static_cast<TLogState*>(Inner->StateMachine()->GetState(0))->Then = [O] { O->Destroy(); };
  Walk(G, 30);
  // Releases the destroyed object, after which the regions must hold no trace of it.
  XFreeDestroyedGameObjects();
  ASSERT_EQ(FEvents.size(), 1u);   // Inner runs first (the last region first); Outer never hears
  EXPECT_EQ(FEvents[0].Region, "Inner");
  EXPECT_EQ(Outer->GetGameObjectCount(), 0);
  EXPECT_EQ(Inner->GetGameObject(0), nullptr);
}

TEST_F(TAIRegionsTest, ARegionDeletedByItsOwnStateIsFreedAfterTheEvent)
{
  TXAIRegion* R = EventRegion(airsmGameObjects);
  // Deletes the region while its own state is still running, so its memory has to last until the
  // event has ended.
  In->Then = [this, R] { FManager.AIRegions()->DeleteAIRegion(R); };
  TXGroup* G = Column(2);
  Walk(G, 30);
  ASSERT_EQ(FEvents.size(), 1u);   // the second member no longer meets it
  EXPECT_EQ(FManager.AIRegions()->Count(), 0);
  // Deleting the region must also take back its mark on the sectors.
  EXPECT_EQ(Notify(0, 0), 0);
}

TEST_F(TAIRegionsTest, AMemberLeavingTheGroupInsideCountsTheGroupDown)
{
  TXAIRegion* R = EventRegion(airsmGroups);
  TXGroup* G = Column(2);
  // Starts at x 40, beyond the region, and is never walked.
  TXGroup* Outside = Column(1, 40);
  Walk(G, 30);
  ASSERT_EQ(FEvents.size(), 1u);
  // One of the two members inside leaves the group: the count drops from 2 to 1 and no event runs,
  // as the group is still present.
  G->RemoveGameObject(G->GetGameObject(0));
  EXPECT_EQ(R->GetGroupMemberCount(0), 1);
  // A member that never stood inside changes nothing.
  Outside->RemoveGameObject(Outside->GetGameObject(0));
  EXPECT_EQ(R->GetGroupMemberCount(0), 1);
  // The remaining member has moved up to index 0. Removing it brings the count to 0, which runs
  // the leave state although nothing has moved.
  G->RemoveGameObject(G->GetGameObject(0));
  ASSERT_EQ(FEvents.size(), 2u);
  EXPECT_EQ(FEvents[1].State, "Out");
  EXPECT_EQ(R->GetGroupCount(), 0);
  // A group freed while inside leaves without an event.
  TXGroup* Late = Column(1);
  Walk(Late, 30);
  ASSERT_EQ(FEvents.size(), 3u);
  // The third event was this group's entry; freeing it must clear the region's entry and add
  // nothing to the log.
  FRed->DeleteGroup(Late);
  EXPECT_EQ(FEvents.size(), 3u);
  EXPECT_EQ(R->GetGroupCount(), 0);
}

TEST_F(TAIRegionsTest, TheLeaveStateSeesTheMemberStillInItsGroupAndMayMoveItElsewhere)
{
  EventRegion(airsmGroups);
  TXGroup* G = Column(1);
  TXGroup* Other = Column(0, 40);
  Walk(G, 30);
  TXGameObject* O = G->GetGameObject(0);
  bool WasMember = false;
  // The lambda holds the test's locals by reference. That works because RemoveGameObject runs the
  // leave state at once, while they are in scope.
  Out->Then = [&] {
    WasMember = O->Group() == G && G->IndexOfGameObject(O) == 0;
    Other->AddGameObject(O);
  };
  G->RemoveGameObject(O);
  ASSERT_EQ(FEvents.size(), 2u);
  EXPECT_TRUE(WasMember);
  // RemoveGameObject has to finish its own work after the state returns without undoing the move
  // to Other.
  EXPECT_EQ(G->GetCountGameObjects(), 0);
  EXPECT_EQ(O->Group(), Other) << "the move the state made stands";
  EXPECT_EQ(Other->GetCountGameObjects(), 1);
}

TEST_F(TAIRegionsTest, AnObjectCoveringTheRegionWithoutACornerInsideDoesNotCount)
{
  TXAIRegion* R = EventRegion(airsmGameObjects);
  // Reaches one sector past the region on each side, so all four of its corners lie outside
  // although it covers the region.
  const TXSectorRect Around{R->MinXIndex() - 1, R->MinYIndex() - 1, R->MaxXIndex() + 1, R->MaxYIndex() + 1};
  // Begins at the region's last sector in both directions, so its lowest corner is inside.
  const TXSectorRect Corner{R->MaxXIndex(), R->MaxYIndex(), R->MaxXIndex() + 3, R->MaxYIndex() + 3};
  EXPECT_FALSE(R->IndexRect().HoldsCornerOf(Around));
  EXPECT_TRUE(R->IndexRect().HoldsCornerOf(Corner));
  EXPECT_FALSE(R->IndexRect().HoldsCornerOf(TXSectorRect()));   // an object that left every sector
}

TEST_F(TAIRegionsTest, ScanningRegionsRunTheirCurrentStateOncePerIntervalAndNoEvents)
{
  TXAIRegion* R = EventRegion(airsmGroups);
  R->SetScanObjects(true);
  R->Interval = 500;
  R->StateMachine()->AddState(new TLogState("Scan", &FEvents, &FManager));
  R->SetExecuteState("Scan");
  TXGroup* G = Column(2, 0);
  // Both members stand and move inside the region, yet OnInclude stays silent because the region
  // scans.
  Walk(G, 1);
  EXPECT_TRUE(FEvents.empty());
  // Each frame adds 0.1 / 0.5 = 0.2 of the interval. Five frames give exactly 1.0, which is not
  // enough; the sixth gives 1.2, the state runs and the count starts again from zero.
  for (Integer F = 0; F < 20; ++F)   // 2 s of frames of 0.1 s at the normal speed
    FManager.Advance({0.1, 0});
  ASSERT_EQ(FEvents.size(), 3u);     // the fraction must exceed 1.0: frames 6, 12 and 18
  EXPECT_EQ(FEvents[0].State, "Scan");
  EXPECT_EQ(R->GetGameObjectCount(), 2);
  EXPECT_EQ(R->GetGroupMemberCount(0), 2);
  R->Enabled = false;
  // One second is twice the interval, so only the Enabled flag can hold the state back.
  FManager.Advance({1, 0});
  EXPECT_EQ(FEvents.size(), 3u);
}

TEST_F(TAIRegionsTest, OverlappingRegionsCountTheirSharedSectors)
{
  EventRegion(airsmGroups, "A");
  TXAIRegion* B = EventRegion(airsmGroups, "B");
  B->SetBounds(0, 0, 30, 30);
  // A covers -10 to 10 and B covers 0 to 30, so (5, 5) lies in both while the next two points lie
  // in one each.
  EXPECT_EQ(Notify(5, 5), 2);
  EXPECT_EQ(Notify(-5, -5), 1);
  EXPECT_EQ(Notify(25, 25), 1);
  FManager.AIRegions()->DeleteAIRegion(B);
  EXPECT_EQ(Notify(5, 5), 1);
  EXPECT_EQ(Notify(25, 25), 0);
  // A rectangle typed the wrong way round keeps its values and covers no sector.
  TXAIRegion* A = FManager.AIRegions()->GetAIRegion(0);
  // The new bounds must also withdraw the marks of the old ones, or (5, 5) would still count 1.
  A->SetBounds(10, 10, -10, -10);
  EXPECT_EQ(Notify(5, 5), 0);
  EXPECT_EQ(Notify(-5, -5), 0);
  EXPECT_EQ(A->MinX(), 10);
  EXPECT_EQ(A->MaxY(), -10);
  A->SetBounds(NAN, 0, 1, 1);
  EXPECT_EQ(Notify(5, 5), 0) << "a rectangle that is not finite covers nothing";
}

TEST_F(TAIRegionsTest, AnInvertedRectangleScansNothingAndKeepsWhatItFoundBefore)
{
  TXAIRegion* R = EventRegion(airsmGameObjects);
  Column(2, 0);
  R->ScanObjects();
  ASSERT_EQ(R->GetGameObjectCount(), 2);
  R->SetBounds(10, -10, -10, 10);
  EXPECT_EQ(R->MinX(), 10) << "stored as typed";
  EXPECT_EQ(R->GetGameObjectCount(), 2) << "the scan does nothing, not even empty the lists";
  // This time the second axis is the inverted one: MinY is 10 and MaxY is -10.
  R->SetBounds(-10, 10, 10, -10);
  // Without this the 2 from the earlier scan would stay and hide that the new scan finds nothing.
  R->ClearObjects();
  R->ScanObjects();
  EXPECT_EQ(R->GetGameObjectCount(), 0);
  R->NormalizeBounds();
  EXPECT_EQ(R->GetGameObjectCount(), 2) << "the editor's swap scans the mended rectangle";
}

TEST_F(TAIRegionsTest, RegionsRoundTripThroughTheMapRecordAndThePropertyTree)
{
  TXAIRegion* R = FManager.AIRegions()->AddAIRegion();
  for (const char* Name : {"In", "Out"}) {
    auto* State = new TXScriptState;
    State->SetName(Name);
    State->SetCodeText("SetIntValueByName('n', 1);");
    R->StateMachine()->AddState(State);
  }
  R->Name = "Gate";
  R->OnInclude = "In";
  R->OnDeclude = "Out";
  R->ScanMode = airsmGameObjects;
  R->NotifyState = "Ping";
  R->SetScanPlayerName("Red");
  R->Interval = 250;
  R->SetExecuteState("Out");
  R->SetBounds(12, 4, 30, 20);
  FManager.Enabled = false;
  // Writes a manager as property text, so two managers can be compared as a whole by comparing
  // strings.
  auto Dump = [](const TXAIRegionManager& M) {
    TQVRParserEx D;
    M.SaveToParserStruct(D.AddSection());
    return D.SaveToText();
  };
  const String Before = Dump(FManager);
  EXPECT_NE(Before.find("airsmGameObjects"), String::npos);

  TMemoryStream S;
  FManager.SaveToMapStream(&S);
  TXAIRegionManager Copy(nullptr);
  Copy.SetSpacePartition(&FPartition);   // takes over the partition for the rest of the test
  // Saving left the position at the end, so reading must start from 0 again.
  S.SetPosition(0);
  Copy.LoadFromMapStream(&S);
  EXPECT_EQ(Dump(Copy), Before);
  // Both managers now hold the same region over this sector, and each has marked it once.
  EXPECT_EQ(Notify(20, 10), 2);
  EXPECT_EQ(Copy.AIRegions()->GetAIRegion(0)->ExecuteState(), "Out");

  const String File = (FTemp.Path() / "regions.cfg").string();
  FManager.SaveToFile(File);
  Copy.LoadFromFile(File);
  // Copy already held a region; equal text shows that loading replaces the list and does not add
  // to it.
  EXPECT_EQ(Dump(Copy), Before);
  // Copy is local, so it takes its marks off the shared partition and lets go of it before it
  // ends. FManager is then detached and attached again to take the partition back for TearDown.
  Copy.AIRegions()->Clear();
  Copy.SetSpacePartition(nullptr);
  FManager.SetSpacePartition(nullptr);
  FManager.SetSpacePartition(&FPartition);
}

TEST_F(TAIRegionsTest, ReadersSwapInvertedBoundsAndTakeUnknownScanModesAsObjects)
{
  TQVRParserEx D;
  // Each [*] adds a new entry, so the short [*].ScanMode line makes a second region with only its
  // mode given.
  ASSERT_TRUE(D.LoadFromText("section.begin\n Enabled = True\n AIRegions : struct.begin\n  [*] : struct.begin\n"
                             "   Name = North\n   MinX = 10\n   MaxX = -10\n   MinY = 4\n   MaxY = 2\n"
                             "   ScanMode = airsmSomething\n  struct.end\n  [*].ScanMode = AIRSMGROUPS\n"
                             " struct.end\nsection.end\n"));
  FManager.LoadFromParserStruct(D.Section(0));
  ASSERT_EQ(FManager.AIRegions()->Count(), 2);
  const TXAIRegion* R = FManager.AIRegions()->FindAIRegionByName("north");
  ASSERT_NE(R, nullptr);
  // The text had MinX 10 and MaxX -10; loading swaps them, whereas SetBounds keeps inverted values
  // as typed.
  EXPECT_EQ(R->MinX(), -10);
  EXPECT_EQ(R->MaxX(), 10);
  EXPECT_EQ(R->MinY(), 2);
  EXPECT_EQ(R->ScanMode, airsmGameObjects);
  EXPECT_EQ(FManager.AIRegions()->GetAIRegion(1)->ScanMode, airsmGroups);
  EXPECT_EQ(FManager.AIRegions()->GetAIRegion(2), nullptr);
}

TEST_F(TAIRegionsTest, ADamagedMapRecordIsRefused)
{
  EventRegion(airsmGroups);
  TStringStream S;
  FManager.SaveToMapStream(&S);
  const String Bytes = S.DataString();
  struct TCase { const char* What; String Data; };
  String Huge = Bytes;
  // Overwrites the region count, stored low byte first, with 0x0FFFFFFF, which is 268435455
  // regions in a record of a few bytes.
  Huge[1] = '\xFF', Huge[2] = '\xFF', Huge[3] = '\xFF', Huge[4] = '\x0F';
  String LongName = Bytes;
  LongName[5] = '\xFF', LongName[6] = '\xFF';
  const TCase Cases[] = {{"truncated", Bytes.substr(0, Bytes.size() - 3)}, {"huge count", Huge}, {"long name", LongName}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // This In is a stream and hides the fixture's In state inside the loop.
    TStringStream In(C.Data);
    EXPECT_THROW(FManager.LoadFromMapStream(&In), EReadError);
  }
}

} // namespace
