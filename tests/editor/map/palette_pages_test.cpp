// The tool palette's cameras and structure constructor pages and the wall block editor, in this
// process over a copy of the sample project (its castle type "Keep" of the race Kingdom); the boxes
// answered by the scripted dialogs. Then the editor's --window run of the cameras page.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <fstream>
#include <set>

#include "editor/map/map_windows.h"
#include "editor/map/palette_form.h"
#include "editor/objects/edit_object_form.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/scene/camera_list.h"
#include "platform/event_loop.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Works the palette's cameras and constructor pages and the wall block editor through their
// buttons, menu actions and lists, then checks the camera list, the wall constructor and the
// players behind them. The accessors reach these through the project of the base fixture's Form.
// BuildKeep lays a castle and Pick makes one object the picked one, on which the palette's Delete
// and Edit buttons then work. A test that changes the project directly has to refresh the page
// before it reads the page's lists, and file names are queued before the action that asks for
// them. The name rules are tested without any window, and the last test runs the editor as a
// separate program.
class TPalettePagesTest : public TEditorWindowsTest
{
protected:
  TPalettePagesTest() : TEditorWindowsTest(RegisterMapWindows, FreeFormEditObject) {}
  TPaletteForm& Palette() const { return *GetPaletteForm(); }
  TXCameraList& Cameras() const { return *Form->Project()->CameraList(); }
  TXWallConstructor& Walls() const { return *Form->Project()->WallConstructor(); }
  TXPlayers& Players() const { return *Form->Project()->Players(); }
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  static QStringList Lines(const QListWidget* AList)
  {
    QStringList Result;
    for (int I = 0; I < AList->count(); ++I)
      Result << AList->item(I)->text();
    return Result;
  }
  // The names in the order of the camera list itself. The list box can be sorted and then shows
  // another order, so the tests compare the two separately.
  std::vector<String> ListNames() const
  {
    std::vector<String> Names;
    for (int I = 0; I < Cameras().Count(); ++I)
      Names.push_back(Cameras().GetInfo(I)->Name);
    return Names;
  }
  void SelectCamera(const QString& AName) const
  {
    // The whole text has to match, since "Camera1" is also the start of "Camera1 copy". The count
    // check below keeps front() from being called on an empty list.
    const QList<QListWidgetItem*> Found = Palette().CameraListBox->findItems(AName, Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1) << AName.toStdString();
    Palette().CameraListBox->setCurrentItem(Found.front());
  }
  // Finds the action by its object name, not by the caption the menu shows, and triggers it
  // without opening the menu.
  void Menu(const char* AItem) const { Palette().findChild<QAction*>(AItem)->trigger(); }
  // A castle "Keep" for a new player, its towers at the points (the walls between them laid).
  TXCastleItem* BuildKeep(std::initializer_list<std::pair<Single, Single>> ATowers) const
  {
    Palette().ShowPage(ppConstructor);
    Palette().ComboBoxPlayerName->setCurrentIndex(0);
    Palette().ButtonNewCastle->click();
    TXCastleItem* Castle = Walls().CurrentCastle();
    EXPECT_NE(Castle, nullptr);
    // Each pair is one tower. From the second on the constructor also lays the wall to it, so {0,
    // 0} and {10, 0} give a castle of two towers and one wall.
    for (const auto& [X, Z] : ATowers)
      EXPECT_NE(Walls().AddBlock(false, X, Z), nullptr);
    return Castle;
  }
  void Pick(TXGameObject* AObject) const
  {
    // What was picked before is dropped first, so the buttons act on this object alone.
    TXPickedObjects* Picked = Form->Project()->EditManager()->PickedObjects();
    Picked->Clear();
    Picked->Pick(AObject);
  }
};

}  // namespace

TEST(PaletteNames, NewCamerasTakeTheCountAndConstructorPlayersTheFirstFreeNumber)
{
  // A camera's name is the number of views there are, whatever they are called: "Gate" counts as
  // well, so three names give Camera3. Nothing checks whether the name is free. {"Camera1",
  // "Camera2"} gives Camera2 again, and it is left to the caller to refuse the duplicate.
  EXPECT_EQ(NewCameraName({}), "Camera0");
  EXPECT_EQ(NewCameraName({"Camera1", "Camera2"}), "Camera2");
  EXPECT_EQ(NewCameraName({"camera0", "Camera1", "Gate"}), "Camera3");
  EXPECT_EQ(NewConstructorPlayerName({"Player0", "Player1", "Player2"}), "Player3");
  // A gap is not filled: Player2 would be free here, but the answer is Player4, since Player3 is
  // taken.
  EXPECT_EQ(NewConstructorPlayerName({"Player0", "Player1", "Player3"}), "Player4");
  EXPECT_EQ(NewConstructorPlayerName({"Player0", "PLAYER3", "Player4"}), "Player5");
  EXPECT_EQ(NewConstructorPlayerName({}), "Player0");
}

TEST_F(TPalettePagesTest, CamerasAreCreatedDuplicatedRenamedAndDeletedByTheSelectedName)
{
  TPaletteForm& P = Palette();
  P.ShowPage(ppCameras);
  EXPECT_FALSE(P.ViewSelectedCameraButton->isEnabled());
  for (int I = 0; I < 3; ++I)
    P.CreateCameraButton->click();
  EXPECT_EQ(Lines(P.CameraListBox), QStringList({"Camera0", "Camera1", "Camera2"}));
  EXPECT_TRUE(P.ViewSelectedCameraButton->isEnabled());
  EXPECT_TRUE(P.SetCameraToCurViewButton->isEnabled());
  // After a delete the count names a camera there already: refused, nothing added.
  SelectCamera("Camera0");
  Menu("DeleteCameraItem");
  // Two views are left after the delete, so the new name is Camera2, which one of them has.
  P.CreateCameraButton->click();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Duplicate camera indentifier"});
  EXPECT_EQ(ListNames(), (std::vector<String>{"Camera1", "Camera2"}));
  EXPECT_EQ(Lines(P.CameraListBox), QStringList({"Camera1", "Camera2"}));
  // Put back directly and therefore at the end. The list now runs Camera1, Camera2, Camera0, which
  // the checks on its order below rely on.
  Cameras().AddInfo("Camera0");
  P.UpdateCameraList();
  Dialogs->ClearCalls();

  // A duplicate takes every setting and " copy"; a 20-character name gives itself back: refused.
  Cameras().GetInfoByName("Camera1")->PosX = 42;
  SelectCamera("Camera1");
  Menu("DuplicateCameraItem");
  ASSERT_GE(Cameras().IndexOfName("Camera1 copy"), 0);
  EXPECT_FLOAT_EQ(Cameras().GetInfoByName("Camera1 copy")->PosX, 42);
  // 20 characters leave no room for " copy", so the name of the duplicate comes out equal to its
  // source and is refused like any other duplicate.
  Cameras().AddInfo("ABCDEFGHIJKLMNOPQRST");
  P.UpdateCameraList();
  SelectCamera("ABCDEFGHIJKLMNOPQRST");
  Menu("DuplicateCameraItem");
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Duplicate camera indentifier"});
  // Three cameras, the copy of Camera1 and the long name; the refused duplicate added nothing.
  EXPECT_EQ(Cameras().Count(), 5);

  // "Rename Camera" opens the camera info window on the selected view.
  SelectCamera("Camera2");
  Menu("RenameCameraItem");
  ASSERT_NE(FindCameraInfoEditForm(), nullptr);
  EXPECT_EQ(FindCameraInfoEditForm()->CameraInfo(), Cameras().GetInfoByName("Camera2"));
  EXPECT_TRUE(FindCameraInfoEditForm()->isVisible());
  // The info window is closed again before views are deleted below.
  FindCameraInfoEditForm()->ButtonCancelClick();

  // Sorted, the lines still name their cameras: a delete takes the one chosen.
  Menu("SortByNameItem");
  EXPECT_EQ(P.CameraListBox->item(0)->text(), "ABCDEFGHIJKLMNOPQRST");
  // Sorting changes the lines only. Row 0 now shows the long name while place 0 of the list is
  // Camera1, so a delete by row number would remove the wrong view.
  EXPECT_EQ(ListNames().front(), "Camera1") << "the list keeps its order";
  P.CameraListBox->setCurrentRow(0);
  Menu("DeleteCameraItem");
  EXPECT_LT(Cameras().IndexOfName("ABCDEFGHIJKLMNOPQRST"), 0);
  EXPECT_GE(Cameras().IndexOfName("Camera1"), 0);

  // Viewing moves the camera to the view; the current view is stored into the selected one.
  Cameras().SmoothingChange = false;
  // Smoothing is switched off first: the camera is expected at the view at once, as no frame runs
  // between the click and the check.
  TXCameraInfo* One = Cameras().GetInfoByName("Camera1");
  One->TargetX = 5;
  One->TargetZ = -3;
  SelectCamera("Camera1");
  P.ViewSelectedCameraButton->click();
  EXPECT_NEAR(Form->Project()->Camera()->TargetObject()->Position()->X(), 5, 1e-4);
  SelectCamera("Camera0");
  P.SetCameraToCurViewButton->click();
  // The 5 was set in Camera1 only. It reaches Camera0 by way of the camera that the view button
  // moved.
  EXPECT_NEAR(Cameras().GetInfoByName("Camera0")->TargetX, 5, 1e-4);
  // "Edit Camera Properties" opens the camera info window on the selected view; the cameras page
  // closes it again.
  Menu("EditCameraPropertiesItem");
  TCameraInfoEditForm* Info = FindCameraInfoEditForm();
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->CameraInfo(), Cameras().GetInfoByName("Camera0"));
  EXPECT_TRUE(Info->isVisible());
  P.ShowPage(ppCameras);
  EXPECT_FALSE(Info->isVisible());
  FreeCameraInfoEditForm();
}

TEST_F(TPalettePagesTest, TheRightButtonChoosesTheLineUnderTheMouseInAScrolledList)
{
  TPaletteForm& P = Palette();
  P.show();
  P.ShowPage(ppCameras);
  // 40 lines in a box 120 pixels high cannot all be seen, so the list has to scroll.
  for (int I = 0; I < 40; ++I)
    Cameras().AddInfo("View" + IntToStr(I));
  P.UpdateCameraList();
  P.CameraListBox->resize(150, 120);
  P.CameraListBox->scrollToBottom();
  // Without a scrolled list the test would prove nothing, since row and mouse position would agree
  // anyway.
  ASSERT_GT(P.CameraListBox->verticalScrollBar()->value(), 0);
  QListWidgetItem* Last = P.CameraListBox->item(39);
  // The rectangle is given in the viewport's coordinates with the scrolling already counted in, so
  // the mouse events below go to the viewport and not to the list.
  const QPoint At = P.CameraListBox->visualItemRect(Last).center();
  QTest::mousePress(P.CameraListBox->viewport(), Qt::RightButton, Qt::NoModifier, At);
  EXPECT_EQ(P.CameraListBox->currentItem(), Last);
  EXPECT_EQ(P.SelectedCameraName(), "View39");
  Menu("DeleteCameraItem");
  EXPECT_LT(Cameras().IndexOfName("View39"), 0);
  EXPECT_GE(Cameras().IndexOfName("View0"), 0) << "not the row the offset-free count gave";
  // A double click views the camera under the mouse and opens its info window.
  Cameras().SmoothingChange = false;
  // A target of its own for this view, so that the camera's place tells which line was viewed.
  Cameras().GetInfoByName("View5")->TargetX = 7;
  P.CameraListBox->scrollToTop();
  QTest::mouseDClick(P.CameraListBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                     P.CameraListBox->visualItemRect(P.CameraListBox->item(5)).center());
  EXPECT_EQ(P.SelectedCameraName(), "View5");
  EXPECT_NEAR(Form->Project()->Camera()->TargetObject()->Position()->X(), 7, 1e-4);
  ASSERT_NE(FindCameraInfoEditForm(), nullptr);
  EXPECT_EQ(FindCameraInfoEditForm()->CameraInfo(), Cameras().GetInfoByName("View5"));
  FreeCameraInfoEditForm();
  // With Ctrl held, or below the last line, nothing is chosen.
  P.CameraListBox->setCurrentRow(0);
  // View39 was deleted above, so 38 is the number of the last line. Row 0 was made current just
  // before, and it has to stay so.
  QTest::mousePress(P.CameraListBox->viewport(), Qt::RightButton, Qt::ControlModifier,
                    P.CameraListBox->visualItemRect(P.CameraListBox->item(38)).center());
  EXPECT_EQ(P.CameraListBox->currentRow(), 0);
}

TEST_F(TPalettePagesTest, CamerasExportAndImportWholeOrNotAtAll)
{
  TPaletteForm& P = Palette();
  P.ShowPage(ppCameras);
  Cameras().AddInfo("Gate");
  Cameras().AddInfo("Hill");
  Cameras().GetInfoByName("Hill")->FocalLength = 70;
  Cameras().SmoothingTime = 1500;
  P.UpdateCameraList();
  EXPECT_EQ(P.EditSmoothingTime->text(), "1500");
  // The name has to wait in the queue, because the file dialog opens inside the menu action.
  Dialogs->QueueFileName(true, File("views.bin"));
  Menu("ExportCamerasItem");
  ASSERT_TRUE(std::filesystem::exists(Folder.Program() / "views.bin"));

  Cameras().ClearInfos();
  // A view that is not in the file. Import has to replace it, while Import Add, further down, has
  // to keep it in front of the file's views.
  Cameras().AddInfo("Keep");
  Dialogs->QueueFileName(true, File("views.bin"));
  Menu("ImportCamerasItem");
  EXPECT_EQ(ListNames(), (std::vector<String>{"Gate", "Hill"}));
  EXPECT_FLOAT_EQ(Cameras().GetInfoByName("Hill")->FocalLength, 70);
  EXPECT_EQ(Lines(P.CameraListBox), QStringList({"Gate", "Hill"}));
  Cameras().ClearInfos();
  Cameras().AddInfo("Keep");
  Dialogs->QueueFileName(true, File("views.bin"));
  Menu("ImportAddCamerasItem");
  EXPECT_EQ(ListNames(), (std::vector<String>{"Keep", "Gate", "Hill"}));
  EXPECT_EQ(Lines(P.CameraListBox), QStringList({"Keep", "Gate", "Hill"}));

  // Three bytes, and a count of a million views in a short file: refused with the reader's message.
  std::ofstream(Folder.Program() / "short.bin", std::ios::binary) << std::string("\x01\x00\x00", 3);
  // A stream that promises a million views and holds eight bytes. The reader has to compare the
  // count with what is left, not make room for the views first.
  TStringStream Huge;
  Huge.WriteInteger(1000000);
  Huge.WriteInteger(0);
  std::ofstream(Folder.Program() / "huge.bin", std::ios::binary) << Huge.DataString();
  // Both ways of importing have to leave these names as they are, so even the replacing one may
  // not empty the list before the whole file has been read.
  const std::vector<String> Before = ListNames();
  for (const char* Bad : {"short.bin", "huge.bin"}) {
    for (const char* Item : {"ImportCamerasItem", "ImportAddCamerasItem"}) {
      Dialogs->ClearCalls();
      Dialogs->QueueFileName(true, File(Bad));
      Menu(Item);
      EXPECT_EQ(ListNames(), Before) << Bad;
      ASSERT_EQ(Dialogs->MessageTexts().size(), 1u) << Bad;
      EXPECT_NE(Dialogs->MessageTexts()[0].find(Bad), String::npos);
    }
  }
  // The calls are cleared in every round, so what is left here is the message of the last one,
  // huge.bin with Import Add.
  EXPECT_NE(Dialogs->MessageTexts()[0].find("1000000 camera views do not fit"), String::npos);

  // A file that cannot be opened changes nothing and says nothing.
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("missing.bin"));
  Menu("ImportCamerasItem");
  // A file that is not there is passed over in silence, unlike a damaged one, which brings a
  // message.
  EXPECT_EQ(ListNames(), Before);
  EXPECT_TRUE(Dialogs->MessageTexts().empty());

  // The smoothing controls; a time that is not a number gives 3.
  P.CheckBoxSmoothingChange->setChecked(false);
  EXPECT_FALSE(Cameras().SmoothingChange);
  P.EditSmoothingTime->setText("250");
  EXPECT_FLOAT_EQ(Cameras().SmoothingTime, 250);
  P.EditSmoothingTime->setText("soon");
  // The default 3 takes the place of the 250 stored before; a wrong text does not keep the old
  // time.
  EXPECT_FLOAT_EQ(Cameras().SmoothingTime, 3);
}

TEST_F(TPalettePagesTest, ANewStructureForTheEmptyPlayerLineMakesTheNextFreePlayer)
{
  TPaletteForm& P = Palette();
  // Three players are there, so the next name made is Player3.
  for (const char* Name : {"Player0", "Player1", "Player2"})
    Players().AddPlayer()->Name = Name;
  P.ShowPage(ppConstructor);
  EXPECT_EQ(P.ComboBoxRaceName->currentText(), "Kingdom");
  EXPECT_EQ(P.ComboBoxCastleType->currentText(), "Keep");
  EXPECT_EQ(P.ComboBoxDefaultTowerType->currentText(), "Tower");
  EXPECT_EQ(P.ComboBoxDefaultWallType->currentText(), "Wall");
  EXPECT_EQ(P.ComboBoxDefaultGatesType->currentText(), "Gates");
  // Merely showing the page makes the constructor the active tool; no node or button has to be
  // chosen.
  EXPECT_EQ(Form->Project()->EditManager()->Tool, mbtConstructor);
  P.ComboBoxPlayerName->setCurrentIndex(0);
  P.ButtonNewCastle->click();
  ASSERT_NE(Players().FindPlayerByName("Player3"), nullptr);
  EXPECT_EQ(Players().FindPlayerByName("Player3")->PlayerRace()->Name, "Kingdom");
  TXCastleItem* Castle = Walls().CurrentCastle();
  ASSERT_NE(Castle, nullptr);
  // The castle keeps its player by name, not by pointer, so a renamed player no longer owns it.
  // The refresh test below depends on that.
  EXPECT_EQ(Castle->PlayerName, "Player3");
  EXPECT_EQ(Castle->Name, "Keep");
  EXPECT_EQ(P.ComboBoxPlayerName->currentText(), "Player3");
  // The line of the new player is chosen now, and the race and type of a castle that exists can no
  // longer be changed from here.
  EXPECT_FALSE(P.ComboBoxRaceName->isEnabled());
  EXPECT_FALSE(P.ComboBoxCastleType->isEnabled());
  ASSERT_NE(Walls().DefaultTowerType, nullptr);
  EXPECT_EQ(Walls().DefaultTowerType->Name, "Tower");
  // Towers and the walls between them are placed for the new player.
  ASSERT_NE(Walls().AddBlock(false, 0, 0), nullptr);
  ASSERT_NE(Walls().AddBlock(false, 10, 0), nullptr);
  // More than the two towers: with them at least three pieces of wall stand between the points,
  // and all the pieces together count as one wall.
  EXPECT_GT(Castle->MainWallBlocks()->Count(), 4);
  EXPECT_EQ(Walls().CastleWallCount(), 1);
  // Each block has one game object, and the new player owns all of them.
  EXPECT_EQ(Players().FindPlayerByName("Player3")->GetGameObjectCount(), Castle->MainWallBlocks()->Count());

  // With Player3 already there (and Player2 gone) the next new player is Player4.
  Players().FindPlayerByName("Player2")->Name = "Spectator";
  P.UpdateConstructorPlayers();
  P.ComboBoxPlayerName->setCurrentIndex(0);
  P.ButtonNewCastle->click();
  EXPECT_NE(Players().FindPlayerByName("Player4"), nullptr);
  EXPECT_EQ(Walls().Castles()->Count(), 2);
  // The angles: a number switches the relative angle on, anything else off.
  P.EditRelativeObjectAngle->setText("30");
  EXPECT_TRUE(Walls().UseObjectAngle);
  // The value is stored as the text changes, and the switch beside it goes on with it; "steep"
  // below turns the switch off again.
  EXPECT_FLOAT_EQ(Walls().ObjectAngle, 30);
  P.EditRelativeObjectAngle->setText("steep");
  EXPECT_FALSE(Walls().UseObjectAngle);
  P.RadioButtonGatesMode->setChecked(true);
  EXPECT_EQ(Walls().ConstructorMode, 1);
}

TEST_F(TPalettePagesTest, ARefreshDropsACastleWithoutPlayerAndDeleteObjectRemovesAWholeRun)
{
  TPaletteForm& P = Palette();
  TXCastleItem* Castle = BuildKeep({{0, 0}, {10, 0}});
  TXPlayer* Owner = Players().FindPlayerByName(Castle->PlayerName);
  ASSERT_NE(Owner, nullptr);
  // A wall segment picked: its run of six goes, the towers stay.
  TXMainWallBlockItem* Segment = nullptr;
  // Looks for the first block that is a piece of wall. Once one is found the second condition
  // keeps it, though the loop runs on.
  for (Integer B = 0; B < Castle->MainWallBlocks()->Count(); ++B)
    if (Castle->GetMainWallBlock(B)->BlockType == btWall && !Segment)
      Segment = Castle->GetMainWallBlock(B);
  ASSERT_NE(Segment, nullptr);
  // Takes the second piece of the run where there is one, so that the delete has to follow the run
  // in both directions from the picked piece.
  TXMainWallBlockItem* Middle = Segment->NextBlock ? Segment->NextBlock : Segment;
  Pick(Walls().GetBlockGameObject(Middle));
  P.ButtonDeleteObject->click();
  // Of the eight blocks the run of six has gone, and what is left are the two towers.
  EXPECT_EQ(Castle->MainWallBlocks()->Count(), 2);
  EXPECT_EQ(Walls().CastleWallCount(), 0);
  for (Integer B = 0; B < 2; ++B)
    EXPECT_EQ(Castle->GetMainWallBlock(B)->BlockType, btTower);

  // The player goes: a refresh deletes its castle and the walls built for it.
  Owner->Name = "Renamed";
  // The camera list's refresh is also the one that looks after the constructor. The castle's
  // player name now finds nobody, so the castle has to go with its walls, and no pointer to it may
  // stay behind as the current castle.
  P.UpdateCameraList();
  EXPECT_EQ(Walls().Castles()->Count(), 0);
  EXPECT_EQ(Walls().CurrentCastle(), nullptr);
  EXPECT_EQ(Walls().CastleWallCount(), 0);
  EXPECT_EQ(P.ComboBoxPlayerName->count(), 1);
}

TEST_F(TPalettePagesTest, ANewStructureOfATypeNameThatNamesNoTypeStillMakesThePlayerAndAnEmptyCastle)
{
  TPaletteForm& P = Palette();
  P.ShowPage(ppConstructor);
  ASSERT_EQ(P.ComboBoxCastleType->currentText(), "Keep");
  // Renamed behind the page's back: the box still shows "Keep", and that text is what the button
  // goes by.
  Walls().CastleTypes()->GetItem(0)->Name = "Fort";
  const Integer Players0 = Players().GetPlayerCount();
  P.ComboBoxPlayerName->setCurrentIndex(0);
  P.ButtonNewCastle->click();
  EXPECT_EQ(Players().GetPlayerCount(), Players0 + 1);
  ASSERT_EQ(Walls().Castles()->Count(), 1);
  TXCastleItem* Castle = Walls().CurrentCastle();
  ASSERT_NE(Castle, nullptr);
  // The castle carries the text of the box even though no such type is found. Without a type it
  // gets no blocks, but its player exists and a current castle is set.
  EXPECT_EQ(Castle->Name, "Keep");
  EXPECT_EQ(Castle->MainWallBlocks()->Count(), 0);
  EXPECT_NE(Players().FindPlayerByName(Castle->PlayerName), nullptr);
}

TEST_F(TPalettePagesTest, TheWallBlockEditorRotatesWholeNumbersOffsetsWallsAndLetsGoOfAFreedBlock)
{
  TPaletteForm& P = Palette();
  TXCastleItem* Castle = BuildKeep({{0, 0}, {10, 0}});
  // The two towers come first in the castle's list and the wall's pieces after them, so 0 is a
  // tower and 2 a piece of wall. The two asserts below make sure of it.
  TXMainWallBlockItem* Tower = Castle->GetMainWallBlock(0);
  TXMainWallBlockItem* Segment = Castle->GetMainWallBlock(2);
  ASSERT_EQ(Tower->BlockType, btTower);
  ASSERT_EQ(Segment->BlockType, btWall);
  Pick(Walls().GetBlockGameObject(Tower));
  // The window takes its block from the picked object, so the pick has to come before this click.
  P.ButtonEditObjects->click();
  TFormEditObject& E = *GetFormEditObject();
  EXPECT_EQ(E.windowTitle(), "Edit Object");
  EXPECT_EQ(E.MainWallBlock(), Tower);
  ASSERT_NE(E.MainWallBlockType(), nullptr);
  EXPECT_EQ(E.CurrentRaceName(), "Kingdom");
  EXPECT_EQ(Lines(E.ListBoxObjectVariations), QStringList({"Plain", "Bannered"}));
  EXPECT_EQ(E.ListBoxObjectVariations->currentItem()->text(), QString::fromStdString(Tower->VariationName));
  EXPECT_GT(E.ListBoxSelectedVariation->count(), 0);
  // A tower: no wall buttons.
  EXPECT_FALSE(E.ButtonUpdateWall->isEnabled());
  EXPECT_FALSE(E.ButtonFlipWall->isEnabled());
  EXPECT_FALSE(E.EditOffsetWall->isEnabled());
  struct TCase { const char* Text; bool Rotate; };
  // Turning takes whole numbers only, with a sign if need be. 12.5, an empty text and a letter
  // switch the button off, so its click never meets a text it cannot read.
  for (const TCase& C : {TCase{"-90", true}, TCase{"12.5", false}, TCase{"45", true}, TCase{"", false}, TCase{"x", false}}) {
    E.EditRotateObject->setText(C.Text);
    EXPECT_EQ(E.ButtonRotateObject->isEnabled(), C.Rotate) << C.Text;
  }
  TXGameObject* TowerObject = Walls().GetBlockGameObject(Tower);
  // Taken before the turn. The sum of products below is 0 when the two directions stand at a right
  // angle in X and Z, as (0, 1) and (1, 0) do: 0 * 1 + 1 * 0.
  const TVector4f UpBefore = TowerObject->GetWorldUp();
  E.EditRotateObject->setText("90");
  E.ButtonRotateObject->click();
  const TVector4f UpAfter = TowerObject->GetWorldUp();
  EXPECT_NEAR(UpBefore.X * UpAfter.X + UpBefore.Z * UpAfter.Z, 0, 1e-4) << "turned a quarter";

  // A wall segment: offset takes any decimal number and lifts the run.
  Pick(Walls().GetBlockGameObject(Segment));
  // The window already open changes over to the new block, so the reference E stays good.
  P.ButtonEditObjects->click();
  EXPECT_EQ(E.MainWallBlock(), Segment);
  EXPECT_TRUE(E.ButtonUpdateWall->isEnabled());
  EXPECT_TRUE(E.EditOffsetWall->isEnabled());
  E.EditOffsetWall->setText("0,75");
  // With a decimal comma, "0,75" is a number here, while the rotation field takes no fractions at
  // all.
  EXPECT_TRUE(E.ButtonOffsetWall->isEnabled());
  E.ButtonOffsetWall->click();
  // The run stood at height 0, so after the lift its height is the offset itself.
  EXPECT_NEAR(Walls().GetBlockGameObject(Segment)->GetWorldPosition().Y, 0.75, 1e-4);
  E.EditOffsetWall->setText("high");
  EXPECT_FALSE(E.ButtonOffsetWall->isEnabled());
  // The castles go (a new map): the window empties and its buttons do nothing.
  Form->NotifyMapReplaced();
  // The windows were told of the replacement just before, while the castles were still there.
  Form->Project()->NewMap(32, 32, 0);
  // The blocks went with the old map, so the window may keep no pointer to them, and its lists
  // have to be empty as well.
  EXPECT_EQ(E.MainWallBlock(), nullptr);
  EXPECT_EQ(E.ListBoxObjectVariations->count(), 0);
  EXPECT_FALSE(E.ButtonUpdateAll->isEnabled());
  // The handlers are called directly, because click() on a disabled button does nothing. They have
  // to return by themselves when there is no block.
  E.ButtonFlipWallClick();
  E.ButtonUpdateAllClick();
}

TEST_F(TPalettePagesTest, AConstructorFileCutBeforeItsWallsIsRefusedAndTheCastlesStay)
{
  TPaletteForm& P = Palette();
  BuildKeep({{0, 0}, {10, 0}});
  Dialogs->QueueFileName(true, File("keep.walls"));
  P.ButtonExport->click();
  const std::string Good = TEditorProgram::Read(Folder.Program() / "keep.walls");
  // Finds the place where the part after the castles begins: a text stored as its length in four
  // bytes, 5, followed by its characters. The 9 is needed because the literal holds zero bytes, at
  // the first of which it would otherwise end.
  const size_t Tag = Good.find(std::string("\x05\0\0\0EXT.0", 9));
  ASSERT_NE(Tag, std::string::npos);
  // Three bytes before the mark, so the file breaks off inside a value and not neatly between two.
  std::ofstream(Folder.Program() / "cut.walls", std::ios::binary) << Good.substr(0, Tag - 3);
  Dialogs->QueueFileName(true, File("cut.walls"));
  P.ButtonImport->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("cut.walls"), String::npos);
  // The castle and the wall built above are still there. An import that cleared them before
  // reading would leave nothing after the refusal.
  EXPECT_EQ(Walls().Castles()->Count(), 1);
  EXPECT_EQ(Walls().CastleWallCount(), 1);
  // The whole file reads back what was written.
  Walls().Castles()->Clear();
  // The castles alone were cleared; their walls go here. Both have to be gone before the import,
  // or the counts of 1 below could come from what stood there before.
  Walls().DropOwnerlessWalls();
  Dialogs->QueueFileName(true, File("keep.walls"));
  P.ButtonImport->click();
  EXPECT_EQ(Walls().Castles()->Count(), 1);
  EXPECT_EQ(Walls().CastleWallCount(), 1);
  // Destroy Structures removes every castle.
  P.ButtonDestroyStructures->click();
  EXPECT_EQ(Walls().Castles()->Count(), 0);
}

TEST(PalettePagesProgram, TheCamerasPageCreatesACameraAndRefusesABadCameraFile)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Shot = (Editor.Temp() / "cameras.png").string();
  // Two clicks, so that the second has to see the camera made by the first: the names go from
  // Camera0 to Camera1. The button is named by its object name here, while the import below uses
  // the caption.
  const TEditorRun Run = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Cameras Palette", "--click",
                                     "CreateCameraButton", "--click", "CreateCameraButton", "--print", "CameraListBox",
                                     "--shot", Shot},
                                    Offscreen);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("CameraListBox=Camera0|Camera1\n"), std::string::npos) << Run.Out;
  EXPECT_GT(PictureColours(Shot), 4u) << "a window with its controls, not a blank";

  const std::string Short = (Editor.Temp() / "short.cameras").string();
  // Three bytes are one too few for the count at the start of the file. The length is given
  // because the text holds zero bytes.
  WriteTestFile(Short, std::string("\x02\x00\x00", 3));
  const std::string NoShot = (Editor.Temp() / "none.png").string();
  // The file name stands before the click, as it answers the dialog that the click opens.
  const TEditorRun Bad = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Cameras Palette", "--file",
                                     Short, "--click", "Import Cameras", "--shot", NoShot},
                                    Offscreen);
  // In the window a bad file is only a message and the work goes on; a scripted run ends with
  // status 1 and the same reason on its error output.
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("editor: "), std::string::npos) << Bad.Err;
  EXPECT_NE(Bad.Err.find("short.cameras: "), std::string::npos) << Bad.Err;
  EXPECT_FALSE(std::filesystem::exists(NoShot));
  // A count of a million views in a file of eight bytes.
  const std::string Huge = (Editor.Temp() / "huge.cameras").string();
  // The first four bytes, lowest first, are 0x000F4240, which is 1000000. Four more bytes follow,
  // far too few for that many views.
  WriteTestFile(Huge, std::string("\x40\x42\x0f\x00\x00\x00\x00\x00", 8));
  const TEditorRun Many = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Cameras Palette", "--file", Huge,
                                      "--click", "Import Add Cameras"},
                                     Offscreen);
  EXPECT_EQ(Many.Status, 1);
  EXPECT_NE(Many.Err.find("1000000 camera views do not fit the stream"), std::string::npos) << Many.Err;

  // The constructor: a castle exported, then the file cut before its walls refused on import.
  const std::string Walls = (Editor.Temp() / "keep.walls").string();
  // The castle exported here has no towers, since the run only clicks "New structure". The file
  // still has the mark that is looked for below.
  const TEditorRun Export = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Constructor Palette", "--click",
                                        "New structure", "--file", Walls, "--click", "Export"},
                                       Offscreen);
  ASSERT_EQ(Export.Status, 0) << Export.Err;
  const std::string Bytes = TEditorProgram::Read(Walls);
  const size_t Tag = Bytes.find(std::string("\x05\0\0\0EXT.0", 9));
  ASSERT_NE(Tag, std::string::npos);
  const std::string Cut = (Editor.Temp() / "cut.walls").string();
  // Cut three bytes before the mark, as in the test above, so that the file ends in the middle of
  // a value.
  WriteTestFile(Cut, Bytes.substr(0, Tag - 3));
  const TEditorRun Import = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Constructor Palette", "--file",
                                        Cut, "--click", "Import"},
                                       Offscreen);
  // The refused import has to reach the exit status, and the error has to name the file that was
  // cut.
  EXPECT_EQ(Import.Status, 1);
  EXPECT_NE(Import.Err.find("cut.walls: "), std::string::npos) << Import.Err;
}
