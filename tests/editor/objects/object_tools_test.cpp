// The replace units dialog, the game objects grid window and the restart properties dialog in this
// process over a copy of the sample project (the races Kingdom and Wilds); the boxes answered by the
// scripted dialogs. Then the editor's --window run of the replace units dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <map>

#include "editor/objects/game_objects_grid_form.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/replace_units_dlg.h"
#include "editor/objects/restart_properties_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "platform/event_loop.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/format.h"

namespace {

// Works three tool windows over real players and objects: a dialog that swaps units for another
// type, a window on a group's grid, and a dialog that puts picked objects' records back to those
// of their type. The tests place small armies with AddPlayer() and Place(), set the controls,
// click, and then read the model again. Census() turns the armies into counts by player and base
// name, so a replacement can be checked as what vanished against what appeared. Destroyed objects
// stay until XFreeDestroyedGameObjects() runs, so it has to come before any counting. The last
// test runs the editor as a separate program and reads its output.
class TObjectToolsTest : public TEditorWindowsTest
{
protected:
  // Passes the base fixture the registration of the object windows and a function that frees the
  // three windows used here.
  TObjectToolsTest()
      : TEditorWindowsTest(RegisterObjectWindows, [] {
          FreeReplaceUnitsDlg();
          FreeGameObjectsGridForm();
          FreeFormRestartProperties();
        })
  {
  }
  TXPlayers& Players() const { return *Form->Project()->Players(); }
  // The race is looked up by name in the open project, so ARace has to be one of its races.
  TXPlayer* AddPlayer(const char* AName, const char* ARace) const
  {
    TXPlayer* P = Players().AddPlayer();
    P->Name = AName;
    P->SetPlayerRace(Form->Project()->Races()->RaceByName(ARace));
    return P;
  }
  // A failed creation is reported with EXPECT and not ASSERT, because gtest allows ASSERT only in
  // functions that return void. AX is the X position, which lets a test recognise an object by
  // where it stands.
  TXGameObject* Place(TXPlayer* APlayer, const char* ARace, const char* ABase, Single AX) const
  {
    TXGameObject* O = APlayer->CreateGameObject(ARace, ABase, {AX, 0, 2});
    EXPECT_NE(O, nullptr) << ABase;
    return O;
  }
  // Red: two knights (one named Hero), an archer, the kingdom's barracks; Blue: a knight; Green (of
  // the Wilds): their barracks.
  void PlaceArmies()
  {
    // Clearing first gives each caller the same six objects, whatever an earlier replacement has
    // left.
    Players().ClearPlayers();
    TXPlayer* Red = AddPlayer("Red", "Kingdom");
    Place(Red, "Kingdom", "Knight", 1)->SetCustomName("Hero");
    Place(Red, "Kingdom", "Knight", 2);
    Place(Red, "Kingdom", "Archer", 3);
    Place(Red, "Kingdom", "Barracks", 4);
    Place(AddPlayer("Blue", "Kingdom"), "Kingdom", "Knight", 5);
    Place(AddPlayer("Green", "Wilds"), "Wilds", "Barracks", 6);
  }
  // The live objects of each player by base name ("Red:Knight" -> 2).
  std::map<String, Integer> Census() const
  {
    // A destroyed object still counts as a player's object until it is freed, so the sweep comes
    // first.
    XFreeDestroyedGameObjects();
    std::map<String, Integer> Count;
    for (Integer P = 0; P < Players().GetPlayerCount(); ++P) {
      TXPlayer* Player = Players().GetPlayer(P);
      for (Integer O = 0; O < Player->GetGameObjectCount(); ++O)
        ++Count[Player->Name + ":" + Player->GetGameObject(O)->GetBaseName()];
    }
    return Count;
  }
  void Type(QLineEdit* AEdit, const char* AText) const { AEdit->setText(AText); }
};

}  // namespace

// The filled filters are joined by "and", and an empty one matches anything. Knight alone gives 3
// (two of Red, one of Blue), while "red" with "knight" gives 2. Barracks gives 2 (Red and Green)
// and drops to 1 once the race Kingdom is added.
TEST_F(TObjectToolsTest, ReplaceUnitsMatchesEveryFilledFilterAndAnEmptyPlayerMeansEveryPlayer)
{
  struct TCase { const char* Race; const char* Player; const char* Base; const char* Custom; Integer Replaced; };
  const TCase Cases[] = {
      {"", "", "Knight", "", 3},           // every player
      {"", "red", "knight", "", 2},        // case ignored
      {"Wilds", "", "", "", 1},
      {"", "", "Barracks", "", 2},         // both races
      {"Kingdom", "", "Barracks", "", 1},
      {"", "", "", "Hero", 1},
      {"", "Blue", "", "", 1},
      {"", "Nobody", "", "", 0},
      {"", "", " Knight", "", 0},        // as typed, blanks too
  };
  TReplaceUnitsDlg& D = *GetReplaceUnitsDlg();
  // Opening through the window table also binds the dialog to the form's project, which the check
  // of Project() below confirms.
  OpenToolWindow(*Form, "TReplaceUnitsDlg");
  EXPECT_EQ(D.windowTitle(), "Replace Units");
  EXPECT_EQ(D.Project(), Form->Project());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.Race) + "/" + C.Player + "/" + C.Base + "/" + C.Custom);
    // The previous case has replaced some units, so the armies are built afresh for each one.
    PlaceArmies();
    const std::map<String, Integer> Before = Census();
    // A successful OK hides the dialog, so it is shown again for the next case.
    D.show();
    Type(D.EditRaceNameOld, C.Race);
    Type(D.EditPlayerNameOld, C.Player);
    Type(D.EditBaseNameOld, C.Base);
    Type(D.EditCustomNameOld, C.Custom);
    Type(D.EditRaceNameNew, "Kingdom");
    Type(D.EditBaseNameNew, "Swordsman");
    Dialogs->ClearCalls();
    D.ButtonOK->click();
    // No message is expected even where nothing matches, as with the player Nobody: a filter
    // without hits is not an error.
    EXPECT_TRUE(Dialogs->MessageTexts().empty());
    EXPECT_FALSE(D.isVisible());
    const std::map<String, Integer> After = Census();
    // The armies hold no Swordsman beforehand, so each one found is a successor. Gone adds up the
    // losses by key, with a key absent from After counting as 0. For the first case Red:Knight
    // falls from 2 to 0 and Blue:Knight from 1 to 0, so both sums are 3 and no unit was lost
    // without a successor.
    Integer Swordsmen = 0, Gone = 0;
    for (const auto& [Key, N] : After)
      Swordsmen += Key.ends_with(":Swordsman") ? N : 0;
    for (const auto& [Key, N] : Before)
      Gone += N - (After.count(Key) ? After.at(Key) : 0);
    EXPECT_EQ(Swordsmen, C.Replaced);
    EXPECT_EQ(Gone, C.Replaced);
  }
}

// Each refused row spoils one part of the request. The first leaves all the old-unit filters
// empty, which is refused and not taken as a wish to replace everything.
TEST_F(TObjectToolsTest, ReplaceUnitsRefusesAnIncompleteRequestAndKeepsDirectionAndScaleWhenAsked)
{
  PlaceArmies();
  TReplaceUnitsDlg& D = *GetReplaceUnitsDlg();
  D.SetProject(Form->Project());
  D.show();
  struct TCase { const char* Base; const char* NewRace; const char* NewBase; const char* Message; };
  const TCase Refused[] = {
      {"", "Kingdom", "Swordsman", "filter options is empty"},
      {"Knight", "", "Swordsman", "racename is empty"},
      {"Knight", "Kingdom", "", "basename is empty"},
      {"Knight", "Elves", "Swordsman", "did not found race with name Elves"},
      {"Knight", "Kingdom", "Dragon", "did not found gameobject with basename Dragon"},
  };
  const std::map<String, Integer> Before = Census();
  for (const TCase& C : Refused) {
    Type(D.EditBaseNameOld, C.Base);
    Type(D.EditRaceNameNew, C.NewRace);
    Type(D.EditBaseNameNew, C.NewBase);
    Dialogs->ClearCalls();
    D.ButtonOK->click();
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{C.Message});
    EXPECT_TRUE(D.isVisible()) << C.Message;
    // The census is the same after each refusal, so the request is checked before any object is
    // touched.
    EXPECT_EQ(Census(), Before) << C.Message;
  }
  // The Blue knight turned and grown: its successor keeps both only where the boxes say.
  TXPlayer* Blue = Players().FindPlayerByName("Blue");
  // The first pass turns Blue's knight into an archer without keeping anything, and the second
  // turns that archer back into a knight with both boxes ticked.
  for (bool Keep : {false, true}) {
    TXGameObject* Old = Blue->GetGameObject(0);
    // Direction and scale are set on the current object in each pass, because the successor made
    // by the first pass did not inherit them.
    Old->Direction()->SetAsVector({1, 0, 0, 0});
    Old->Scale()->SetAsVector({2, 3, 4, 0});
    Type(D.EditPlayerNameOld, "Blue");
    // The refused cases left Knight in this filter, and it would not match the archer that the
    // second pass has to replace.
    Type(D.EditBaseNameOld, "");
    Type(D.EditRaceNameNew, "Kingdom");
    Type(D.EditBaseNameNew, Keep ? "Knight" : "Archer");
    D.CheckBoxStoreDirUp->setChecked(Keep);
    D.CheckBoxStoreScale->setChecked(Keep);
    D.ButtonOK->click();
    // Without this the old object could still be listed beside its successor, and the count of 1
    // would not hold.
    XFreeDestroyedGameObjects();
    ASSERT_EQ(Blue->GetGameObjectCount(), 1);
    TXGameObject* Made = Blue->GetGameObject(0);
    EXPECT_EQ(Made->GetBaseName(), Keep ? "Knight" : "Archer");
    // The successor takes the old place, X = 5 from PlaceArmies(), whether or not the boxes are
    // ticked.
    EXPECT_NEAR(Made->Position()->X(), 5, 1e-4);
    // Comparing the test with Keep checks both directions: the value 3 must be there when kept and
    // must not be there otherwise.
    EXPECT_EQ(Made->Scale()->AsVector().Y == 3, Keep);
    EXPECT_EQ(Made->Direction()->AsVector().X == 1, Keep);
  }
  // Cancel only hides.
  D.show();
  D.ButtonCancel->click();
  EXPECT_FALSE(D.isVisible());
}

TEST_F(TObjectToolsTest, TheGridWindowShowsAndEditsTheGroupGridAndLetsGoOfAFreedGroup)
{
  TXPlayer* Red = AddPlayer("Red", "Kingdom");
  TXGroup* Group = Red->AddGroup();
  // Seven members on three columns do not fill their rows evenly, so the used part of the grid and
  // its full size can differ.
  for (Integer I = 0; I < 7; ++I)
    Group->AddGameObject(Place(Red, "Kingdom", "Knight", Single(I)));
  TXGameObjectsGrid* Grid = Group->GameObjectsGrid();
  Grid->SetGridFormat(gfLine);
  Grid->SetGridCols(3);
  Grid->Rebuild();
  TGameObjectsGridForm& W = *GetGameObjectsGridForm();
  OpenToolWindow(*Form, "TGameObjectsGridForm");
  EXPECT_EQ(W.windowTitle(), "GameObjectsGrid");
  EXPECT_EQ(W.Grid(), Grid);
  EXPECT_EQ(W.ComboBoxGameObjectsGrid->currentText(), "gfLine");
  EXPECT_EQ(W.UpDownPhisicalWidth->value(), 3);
  EXPECT_EQ(W.StringGridGameObjects->columnCount(), 3);
  EXPECT_EQ(W.StringGridGameObjects->rowCount(), Grid->GridRows());
  EXPECT_EQ(W.UpDownPhisicalHeight->value(), Grid->GridRows());
  EXPECT_EQ(W.LabelUsedRightColIndexRes->text().toInt(), Grid->UsedRightColIndex);
  // The controls write into the grid, which is shown again.
  W.UpDownPhisicalWidth->setValue(4);
  EXPECT_EQ(Grid->GridCols(), 4);
  W.ComboBoxGameObjectsGrid->setCurrentIndex(gfChess);
  EXPECT_EQ(Grid->GridFormat(), gfChess);
  W.ButtonRebuild->click();
  EXPECT_EQ(W.StringGridGameObjects->rowCount(), Grid->GridRows());
  EXPECT_EQ(W.StringGridGameObjects->columnCount(), 4);
  // The whole grid is taken as text, so the double reflection is compared cell by cell and not
  // just by size.
  const String Before = GameObjectsGridText(*Grid);
  W.ButtonWidthReflect->click();
  W.ButtonWidthReflect->click();
  EXPECT_EQ(GameObjectsGridText(*Grid), Before) << "mirrored twice is the grid again";
  // A format outside the four names leaves the combo box as it was.
  Grid->SetGridFormat(TXGridFormat(9));
  W.ShowGrid();
  EXPECT_EQ(W.ComboBoxGameObjectsGrid->currentIndex(), int(gfChess));
  // Puts a known format back before the remaining steps use the grid.
  Grid->SetGridFormat(gfLine);
  // The tool's binding by name; an unknown group is refused.
  String Error;
  // The player is found without regard to case: "red" finds Red.
  EXPECT_TRUE(FindToolWindow("TGameObjectsGridForm")->Bind(*Form, W, "group:red/" + Group->Name, Error));
  EXPECT_FALSE(FindToolWindow("TGameObjectsGridForm")->Bind(*Form, W, "group:Red/None", Error));
  // The group goes: the window empties and its buttons do nothing.
  Red->DeleteGroup(Group);
  // The grid goes with its group, so the window has to drop its pointer. The clicks below would
  // otherwise reach a freed grid.
  EXPECT_EQ(W.Grid(), nullptr);
  EXPECT_EQ(W.StringGridGameObjects->rowCount(), 0);
  W.ButtonRebuild->click();
  W.ButtonDefragmantation->click();
  W.UpDownPhisicalWidth->setValue(2);
}

// A and B are picked and Other is not, which separates what the tick selects from what the picking
// selects.
TEST_F(TObjectToolsTest, RestartReappliesOnlyTheTickedRecordsOfEachPickedObjectOnce)
{
  TXPlayer* Red = AddPlayer("Red", "Kingdom");
  TXGameObject* A = Place(Red, "Kingdom", "Knight", 1);
  TXGameObject* B = Place(Red, "Kingdom", "Knight", 2);
  TXGameObject* Other = Place(Red, "Kingdom", "Knight", 3);
  A->Picked = B->Picked = true;
  // The owner of an object's set is the set of its type, from which a restart takes the values
  // again.
  TXProperties* Type = A->Properties()->Owner();
  ASSERT_NE(Type, nullptr);
  // If the record were shared, the 99 written below would change the type as well, and a restart
  // would have nothing to bring back.
  ASSERT_NE(A->Properties()->MoveProperty(), Type->MoveProperty()) << "the object holds its own copy";
  for (TXGameObject* O : {A, B, Other}) {
    O->Properties()->MoveProperty()->MoveStep = 99;
    O->Properties()->ScaleProperty()->DefaultScaleFactor = 7;
  }
  TFormRestartProperties& D = *GetFormRestartProperties();
  D.Project = Form->Project();
  EXPECT_EQ(D.PickedGameObjects(), (std::vector<TXGameObject*>{A, B}));
  // Ticks one box and clears the others, which is needed because the dialog keeps its ticks from
  // one click to the next.
  const auto Tick = [&](const char* AName) {
    for (QCheckBox* Box : D.CheckBoxes)
      Box->setChecked(Box->text() == AName);
  };
  // Mini map has no record: nothing changes.
  Tick("MiniMapProperty");
  D.show();
  D.ButtonRestartSelected->click();
  EXPECT_FALSE(D.isVisible()) << "every button closes the dialog";
  EXPECT_FLOAT_EQ(A->Properties()->MoveProperty()->MoveStep, 99);
  Tick("MoveProperty");
  D.ButtonRestartSelected->click();
  for (TXGameObject* O : {A, B}) {
    EXPECT_FLOAT_EQ(O->Properties()->MoveProperty()->MoveStep, Type->MoveProperty()->MoveStep);
    EXPECT_FLOAT_EQ(O->Properties()->ScaleProperty()->DefaultScaleFactor, 7) << "another record stays";
  }
  EXPECT_FLOAT_EQ(Other->Properties()->MoveProperty()->MoveStep, 99) << "not picked";
  // The ticks and the variation text stay for the next opening.
  D.EditVariation->setText("");
  D.ButtonActorVariationIndex->click();
  EXPECT_TRUE(D.CheckBoxes[11]->isChecked());
  EXPECT_EQ(D.CheckBoxes[11]->text(), "MoveProperty");
  // An empty text stands for index 0.
  EXPECT_EQ(A->LODProxyActor()->ActorIndex(), 0);
  // The index is decimal; the object itself takes it, so its structure is drawn anew.
  ASSERT_NE(A->LODProxyActor()->Master(), nullptr);
  A->LODProxyActor()->Master()->AddActor();   // a second mesh variant
  Integer Changes = 0;
  // The handler refers to a local counter, so it is taken off again before the test ends.
  A->OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Changes; };
  // A leading blank is accepted, but a trailing blank or the prefixes $ and 0x make the text no
  // number, and it then counts as 0.
  for (const auto& [Text, Index] : {std::pair{" 1", 1}, std::pair{"$1", 0}, std::pair{"0x1", 0}, std::pair{"1", 1},
                                    std::pair{"1 ", 0}}) {
    D.EditVariation->setText(Text);
    D.ButtonActorVariationIndex->click();
    EXPECT_EQ(A->LODProxyActor()->ActorIndex(), Index) << Text;
  }
  // Five clicks give five notifications, including the one from "0x1", which sets 0 where the
  // index is 0 already.
  EXPECT_EQ(Changes, 5);
  A->OnStructureChanged = nullptr;
  // Placed again where they stand.
  D.ButtonSetRunProperties->click();
  EXPECT_NEAR(B->Position()->X(), 2, 1e-4);
  // Without a project every button only closes.
  D.Project = nullptr;
  D.show();
  D.ButtonMaterialVariationIndex->click();
  EXPECT_FALSE(D.isVisible());
}

TEST(ObjectToolsProgram, ReplaceUnitsHidesSilentlyOrWarnsInTheWindowRun)
{
  TEditorProgram Editor;
  // Qt's offscreen platform and a surfaceless EGL let the editor run on a machine without a
  // display.
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Shot = (Editor.Temp() / "replace.png").string();
  // The dialog is filled and confirmed from the command line. The finished run must print no
  // "message:" line, which is how a message box would show up in the output.
  const TEditorRun Run = Editor.Run({"--window", "TReplaceUnitsDlg", "--set", "EditBaseNameOld=Knight", "--set",
                                     "EditRaceNameNew=Kingdom", "--set", "EditBaseNameNew=Swordsman", "--shot", Shot,
                                     "--click", "OK"},
                                    Offscreen);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out.find("message:"), std::string::npos) << Run.Out;
  const TEditorRun Refused = Editor.Run({"--window", "TReplaceUnitsDlg", "--set", "EditBaseNameOld=Knight", "--set",
                                         "EditRaceNameNew=Elves", "--set", "EditBaseNameNew=Swordsman", "--click", "OK"},
                                        Offscreen);
  EXPECT_EQ(Refused.Status, 0) << "a warning, not an error";
  EXPECT_NE(Refused.Out.find("message: did not found race with name Elves\n"), std::string::npos) << Refused.Out;
}
