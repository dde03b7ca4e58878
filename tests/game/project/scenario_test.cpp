/*
 * Records group actions into scenarios, plays them back and stores them, with time moved by hand
 * in steps. The steps go through the scenario list, so a test makes its scenario the current one
 * before it steps. The clock's speed factor turns the real seconds of a step into the game seconds
 * in which action delays are kept. The storage tests write to a stream or file, read into another
 * object and compare, two of them after altering the stored bytes.
 */
#include <gtest/gtest.h>

#include "game/environment/date_time_manager.h"
#include "game/objects/state_machine.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/project/scenario.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Member order matters: members are destroyed in reverse, so the list goes first, while the
// players and the clock it points to still exist, and the state machine goes last.
class TScenarioTest : public testing::Test
{
protected:
  TScenarioTest()
  {
    // The groups machine: "Idle", and "Attack", which scenarios record.
    for (const char* Name : {"Idle", "Attack"}) {
      auto* State = new TXScriptState;
      State->SetName(Name);
      Machine.AddState(State);
    }
    Machine.GetState(1)->SetRecordFlag(srfScenarioRecord, true);
    Red.Name = "Red";
    Red.SetGroupsStateMachine(&Machine);
    Knights = Red.AddGroup();
    Knights->Name = "Knights";
    List.SetPlayerList(&Players);
    List.SetDateTimeManager(&Clock);
  }
  // ADelta is in real seconds: at double game speed Step(1) moves a scenario on by 2 game seconds.
  void Step(Double ADelta) { List.Advance({ADelta, 0}); }
  String KnightsState() const { return Knights->StateMachine()->GetCurrentStateName(); }

  TXStateMachine Machine;                      // outlives the machines that share its states
  TXPlayer Red;
  std::vector<TXPlayer*> Players{&Red};
  TXGroup* Knights = nullptr;
  TXDateTimeManager Clock;
  TXScenarioList List{nullptr};
};

} // namespace

// Recording starts, one real second passes and the group attacks: at double speed the action gets
// a delay of 2 game seconds. Playback therefore reaches it after two steps of half a real second,
// worth 1 game second each.
TEST_F(TScenarioTest, ARecordedGroupActionPlaysBackAfterOneSecondAtDoubleGameSpeed)
{
  Clock.SetSpeedFactor(2 * Clock.NormalSpeedFactor());
  TXScenario* S = List.AddScenario();
  S->ScenarioName = "Intro";
  List.SetCurrentScenarioName("intro");
  ASSERT_EQ(List.GetCurrentScenario(), S);
  S->StartRecording();
  Step(1);
  // A state that is not flagged for recording is not recorded; a flagged one is, once.
  Knights->SetCurrentState("Idle");
  S->RecordGroupAction(Knights);
  EXPECT_EQ(S->ActionCount(), 0);
  Knights->SetCurrentState("Attack");
  Knights->SetMinX(3);
  Knights->StretchBrushTrgPos = {1, 2, 3};
  Knights->GameObjectsGrid()->SetGridFormat(gfChess);
  S->RecordGroupAction(Knights);
  S->RecordGroupAction(Knights);               // nested inside the first: the guard holds
  S->ClearRecordingGuard();
  S->Stop();
  ASSERT_EQ(S->ActionCount(), 1);
  EXPECT_DOUBLE_EQ(S->GetAction(0)->DeltaTime, 2);   // game seconds

  // State and settings are reset first, so the values checked after playback must have been
  // restored by the action itself.
  Knights->SetCurrentState("Idle");
  Knights->ApplySettings(TXGroupSettings());
  S->BeginPlaying();
  Step(0.5);
  EXPECT_EQ(KnightsState(), "Idle");
  Step(0.5);
  EXPECT_EQ(KnightsState(), "Attack");
  EXPECT_EQ(Knights->GameObjectsGrid()->BuiltFormat(), gfChess);
  EXPECT_FLOAT_EQ(Knights->MinX(), 3);
  EXPECT_FLOAT_EQ(Knights->StretchBrushTrgPos.Z, 3);
  EXPECT_EQ(S->Mode(), TXScenarioProgressMode::spmPlaying);
  // The step that plays the last action leaves the scenario in playing mode; the next one finds
  // nothing left and ends it.
  Step(0.1);
  EXPECT_EQ(S->Mode(), TXScenarioProgressMode::spmNone);
}

// After a step of 1 second both the first action, with delay 1, and the second, with delay 0, are
// due, yet one step plays a single action.
TEST_F(TScenarioTest, ActionsPlayOneAStepAndPlayImmediatelyStopsAtTheFirstThatCannot)
{
  TXScenario* S = List.AddScenario();
  List.SetCurrentIndex(0);
  for (const Double Delay : {1.0, 0.0, 5.0, 0.0})
    S->AddAction("TXAction")->DeltaTime = Delay;
  std::vector<Integer> Played;
  // The current index has already moved past the played action when the event fires, so the first
  // action reports 1, not 0.
  List.OnActionPlayed = [&](TXScenario* A) { Played.push_back(A->CurrentActionIndex()); };
  S->BeginPlaying();
  Step(1);
  EXPECT_EQ(Played, std::vector<Integer>{1});
  Step(0.01);                                  // the second, with no delay, in the next step
  EXPECT_EQ(Played, (std::vector<Integer>{1, 2}));
  // PlayImmediately does not wait: the third action plays despite its delay of 5. The fourth
  // refuses, so the index stays at 3 and progress is 3 of 4, or 75 percent.
  S->GetAction(3)->CanPlayImmediately = false;
  S->PlayImmediately();
  EXPECT_EQ(Played, (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(S->CurrentActionIndex(), 3);
  EXPECT_EQ(S->ProgressPercent(), 75);
  EXPECT_EQ(List.AddScenario()->ProgressPercent(), 0);
  List.SetCurrentScenarioName("nobody");
  EXPECT_EQ(List.CurrentIndex(), -1);
  EXPECT_EQ(S->Mode(), TXScenarioProgressMode::spmNone);   // switching stops the playing one
}

TEST_F(TScenarioTest, TheBinaryFormRoundTripsAndAnUnknownActionClassFailsTheLoad)
{
  TXScenario* S = List.AddScenario();
  S->ScenarioName = "Battle";
  // Class names are matched without regard to case, and the object made is of the named class,
  // which the static_cast relies on.
  auto* Camera = static_cast<TXActionCamera*>(S->AddAction("txactioncamera"));
  Camera->CameraName = "North";
  Camera->CanPlayImmediately = false;
  static_cast<TXActionCameraTrack*>(S->AddAction("TXActionCameraTrack"))->CameraTrackName = "Fly";
  auto* Group = static_cast<TXActionGroup*>(S->AddAction("TXActionGroup"));
  Group->GroupName = "Knights";
  Group->SMVariables = {"a=1", "b=2"};
  Group->Settings.GridFormat = 3;
  Group->Settings.StateTargetPosition = {1, 2, 3, 4};
  Group->DeltaTime = 2.5;
  EXPECT_EQ(S->AddAction("TXActionOther"), nullptr);
  List.SetCurrentScenario(S);

  TMemoryStream Stream;
  List.WriteToStream(&Stream);
  Stream.SetPosition(0);
  TXScenarioList Read(nullptr);
  Read.ReadFromStream(&Stream, false);
  // The reader must take exactly the bytes written, or anything stored after the list would be
  // read from the wrong place.
  EXPECT_EQ(Stream.Position(), Stream.Size());
  ASSERT_EQ(Read.GetCount(), 1);
  EXPECT_EQ(Read.GetCurrentScenarioName(), "Battle");
  const TXScenario* R = Read.GetScenario(0);
  ASSERT_EQ(R->ActionCount(), 3);
  EXPECT_EQ(static_cast<const TXActionCamera*>(R->GetAction(0))->CameraName, "North");
  EXPECT_FALSE(R->GetAction(0)->CanPlayImmediately);
  EXPECT_EQ(static_cast<const TXActionCameraTrack*>(R->GetAction(1))->CameraTrackName, "Fly");
  const auto* G = static_cast<const TXActionGroup*>(R->GetAction(2));
  EXPECT_EQ(G->SMVariables, (std::vector<String>{"a=1", "b=2"}));
  EXPECT_EQ(G->Settings.GridFormat, 3);
  EXPECT_FLOAT_EQ(G->Settings.StateTargetPosition.W, 4);
  EXPECT_DOUBLE_EQ(G->DeltaTime, 2.5);

  // The class name of the second action made foreign: the load fails naming it, nothing changes.
  String Bytes(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  const size_t At = Bytes.find("TXActionCameraTrack");
  ASSERT_NE(At, String::npos);
  // The replacement is also 19 characters long, so the layout around it stays valid and the class
  // name alone is wrong.
  Bytes.replace(At, 19, "TXActionCameraTrick");
  TMemoryStream Bad;
  Bad.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Bad.SetPosition(0);
  try {
    Read.ReadFromStream(&Bad, false);
    FAIL() << "no error";
  } catch (const EReadError& E) {
    EXPECT_NE(E.Message().find("TXActionCameraTrick"), String::npos) << E.Message();
  }
  EXPECT_EQ(Read.GetScenario(0)->ActionCount(), 3);
}

// Changes the stored mode to 3 and reads it back: the value is neither rejected nor corrected, and
// a step neither plays the action nor resets the mode.
TEST_F(TScenarioTest, AProgressModeOutsideTheThreeIsReadAsStoredAndLeavesTheScenarioIdle)
{
  TXScenario* S = List.AddScenario();
  S->ScenarioName = "Odd";
  S->AddAction("TXActionGroup");
  TMemoryStream Stream;
  S->WriteToStream(&Stream);
  String Bytes(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  // The index takes the last four bytes, so the mode byte is the fifth from the end.
  Bytes[Bytes.size() - 5] = 3;                 // the mode, before the current action index
  TMemoryStream Odd;
  Odd.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  Odd.SetPosition(0);
  TXScenario* R = List.AddScenario();
  R->ReadFromStream(&Odd, false);
  EXPECT_EQ(Byte(R->Mode()), 3);
  List.SetCurrentScenario(R);
  Step(1);
  EXPECT_EQ(Byte(R->Mode()), 3);
  EXPECT_EQ(R->CurrentActionIndex(), S->CurrentActionIndex());
}

TEST_F(TScenarioTest, ThePropertyTreeFileKeepsEveryActionButNotTheProgress)
{
  TTempFolder Folder;
  TXScenario* S = List.AddScenario();
  S->ScenarioName = "Tour";
  S->AddAction("TXAction")->ScenarioStateName = "Begin";
  S->GetAction(0)->CanPlayImmediately = false;
  auto* G = static_cast<TXActionGroup*>(S->AddAction("TXActionGroup"));
  G->PlayerName = "Red";
  G->Settings.StretchBrushHDir = {0, 0, 1};
  G->Settings.UseArrowAngle = true;
  G->SMVariables = {"x=5"};
  // Saved while playing, so the idle mode read back below tells that the file leaves progress out.
  S->BeginPlaying();
  const String File = Folder.Str() + "/tour.scn";
  ASSERT_TRUE(S->SaveToFile(File));

  TXScenario Read(&List);
  Read.LoadFromFile(File, false);
  EXPECT_EQ(Read.ScenarioName, "Tour");
  ASSERT_EQ(Read.ActionCount(), 2);
  EXPECT_EQ(Read.GetAction(0)->ScenarioStateName, "Begin");
  EXPECT_FALSE(Read.GetAction(0)->CanPlayImmediately);
  const auto* R = static_cast<const TXActionGroup*>(Read.GetAction(1));
  EXPECT_EQ(R->PlayerName, "Red");
  EXPECT_TRUE(R->Settings.UseArrowAngle);
  EXPECT_FLOAT_EQ(R->Settings.StretchBrushHDir.Z, 1);
  EXPECT_EQ(R->SMVariables, std::vector<String>{"x=5"});
  EXPECT_EQ(Read.Mode(), TXScenarioProgressMode::spmNone);
  EXPECT_EQ(Read.CurrentActionIndex(), 0);
}
