// The map tool windows in this process over a copy of the sample project with a 32 x 32 map: the
// palette's pages and the brushes they set, patterns made from the mask and their window, the
// collision windows and the tag libraries; the boxes answered by the scripted dialogs. Then the
// editor's --window run of them as a separate program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "editor/map/collision_forms.h"
#include "editor/map/map_windows.h"
#include "editor/map/palette_form.h"
#include "editor/map/pattern_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/objects/races.h"
#include "game/objects/world.h"
#include "game/objects/world_viewer.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_mask.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "platform/event_loop.h"
#include "rtl/codepage.h"

namespace {

// Drives the map tool windows through their widgets and checks what that does to the project
// behind them: the edit manager's brushes, the patterns, the tag collections and the world's
// cells. The fixture prepares the copied project and registers the windows. A test then calls
// Start, which makes the main form, puts in a 32 x 32 map and refills the terrain tree; Project,
// Edit and Patterns go through Form and work only after that. Boxes take their answers from the
// scripted dialogs, so an answer is queued before the click that opens the box. The last test
// shares none of this state: it runs the editor as a separate program and judges it by exit
// status, printed text and pictures.
class TMapWindowsTest : public ::testing::Test
{
protected:
  TMapWindowsTest()
  {
    // The last argument 0 keeps a value that is set in the environment already, so a run can
    // choose another driver or platform from outside.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    // Members are built before the constructor's body, so Folder is there to be written to. The
    // key is in the file before any test calls Start.
    Folder.SetKey(Folder.Program() / "data" / "resources" / "resource.cfg", "RacesFileName", "races\\races.cfg");
    RegisterMapWindows();
  }
  ~TMapWindowsTest() override
  {
    // Form goes first, while the tool windows and the editor program kind are still in place. Left
    // to the member destructors it would go only after this body, with the windows cleared and the
    // kind already back at pkEngine.
    Form.reset();
    ClearToolWindows();
    SetProgramKind(pkEngine);
  }

  void Start()
  {
    // ASSERT_TRUE needs a function returning void, so Start hands nothing back and leaves its
    // result in Form.
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    ASSERT_TRUE(Form->FormCreate());
    Form->NotifyMapReplaced();
    // The windows are told of the replacement first, so that they can let go of what they hold of
    // the old map before it goes.
    Project().NewMap(32, 32, 0);
    // The tests look nodes up by their text, so the tree has to list the terrain set of the new
    // map.
    Palette().UpdateTerrainTree();
  }
  TXProject& Project() const { return *Form->Project(); }
  TXEditManager& Edit() const { return *Project().EditManager(); }
  TPaletteForm& Palette() const { return *GetPaletteForm(); }
  TXPatternCollection& Patterns() const { return *Project().Resource()->PatternCollection(); }
  // Walks down one level for each text of the path, comparing column 0 exactly: {"Terrain types",
  // "Water", "Rocky", "Decrease 1"} goes four levels deep. It gives nullptr as soon as one level
  // has no such child, which the tests also use to show that a node is gone. An empty path gives
  // the invisible root.
  QTreeWidgetItem* Node(QTreeWidget* ATree, const QStringList& APath) const
  {
    QTreeWidgetItem* At = ATree->invisibleRootItem();
    for (const QString& Text : APath) {
      QTreeWidgetItem* Next = nullptr;
      // The loop ends at the first match, so of several children with the same text the first one
      // counts.
      for (int I = 0; I < At->childCount() && !Next; ++I)
        if (At->child(I)->text(0) == Text)
          Next = At->child(I);
      if (!Next)
        return nullptr;
      At = Next;
    }
    return At;
  }
  // Stands in for a mouse click on a node. Setting the current item from code sends no
  // itemClicked, so the signal is sent by hand once the node is both current and selected. The
  // node must not be null.
  void Pick(QTreeWidget* ATree, QTreeWidgetItem* ANode)
  {
    ATree->clearSelection();
    ATree->setCurrentItem(ANode);
    ANode->setSelected(true);
    emit ATree->itemClicked(ANode, 0);
  }
  // A pattern made from the mask's rectangle with the name typed into the box.
  void CreatePattern(const String& AName)
  {
    // The answer has to be waiting before the click, because the name box opens inside it.
    Dialogs->QueueInput(true, Utf8ToWide(AName));
    Palette().ButtonCreatePattern->click();
  }
  std::filesystem::path GridFile(const String& AName) const { return Folder.Program() / "data" / "pattern" / (AName + ".pattern"); }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  TXCliffBlockSet Rocky;                       // a cliff set a test gives the terrain set
  std::unique_ptr<TMainForm> Form;
};

// Copies the record as it lies in memory, so a comparison checks every field at once, along with
// their order and widths. The expected rows hold eight bytes; a record of another size would fail
// all of them by length alone.
std::vector<Byte> Bytes(const TXPaintBrush& ABrush)
{
  std::vector<Byte> Result(sizeof(ABrush));
  std::memcpy(Result.data(), &ABrush, sizeof(ABrush));
  return Result;
}

}  // namespace

TEST_F(TMapWindowsTest, ThePaletteDocksItsPagesAndSwitchesThemFromTheDropDown)
{
  Start();
  TPaletteForm& P = Palette();
  EXPECT_EQ(P.windowTitle(), "Tool Palette");
  EXPECT_TRUE(P.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(P.SelectionBrushButton->isChecked());
  EXPECT_FALSE(P.CheckBoxSelectDecals->isChecked());
  EXPECT_FALSE(Form->SelectionFilter.DecalSelection);
  // The index in the drop-down is the page number itself, so the pp constants serve for both.
  P.PaletteComboBox->setCurrentIndex(ppDecals);
  EXPECT_TRUE(P.Pages[ppDecals]->isVisible());
  EXPECT_FALSE(P.Pages[ppTerrain]->isVisible());
  EXPECT_EQ(Node(P.TreeViewDecals, {"Decals"})->childCount(), Project().Resource()->DecalCollection()->GetCount());
  // A page dragged out floats beside the shown one; docked back it fills the client area.
  P.Docks[ppCollisions]->setFloating(true);
  P.Docks[ppCollisions]->show();
  // A floating page has left the client area, so showing it must not push out the docked page
  // chosen before.
  EXPECT_TRUE(P.Pages[ppDecals]->isVisible());
  P.Docks[ppCollisions]->setFloating(false);
  // Docking a page again also chooses it: the drop-down follows, and the Decals page shown until
  // now is hidden.
  EXPECT_EQ(P.PaletteComboBox->currentIndex(), ppCollisions);
  EXPECT_FALSE(P.Pages[ppDecals]->isVisible());
  // The pattern panel is a plain child with Tag 0 over the docked pages, in front only after ShowPage.
  EXPECT_EQ(P.Docks[ppPatterns], nullptr);
  EXPECT_EQ(P.Pages[ppPatterns]->property("tag").toInt(), 0);
  EXPECT_TRUE(P.Pages[ppPatterns]->findChildren<QDockWidget*>().empty());
  QWidget* Area = P.DockSite->parentWidget();
  // isVisible is also true for a panel that lies covered by another, so this asks the area which
  // widget is at its centre. childAt gives the innermost child, perhaps a tree inside the panel,
  // hence the ancestor test. Pending events run first, so that layout and stacking are up to date.
  const auto InFront = [&](QWidget* APanel) {
    QApplication::processEvents();
    QWidget* Top = Area->childAt(Area->rect().center());
    return Top && (Top == APanel || APanel->isAncestorOf(Top));
  };
  P.show();
  EXPECT_TRUE(InFront(P.Pages[ppCollisions]));
  P.ShowPage(ppPatterns);
  EXPECT_EQ(P.PaletteComboBox->currentIndex(), ppPatterns);
  EXPECT_TRUE(P.Pages[ppPatterns]->isVisible());
  EXPECT_TRUE(InFront(P.Pages[ppPatterns]));
  P.ShowPage(8);   // nothing
  EXPECT_EQ(P.PaletteComboBox->currentIndex(), ppPatterns);
  P.ShowPage(ppTerrain);
  EXPECT_TRUE(InFront(P.Pages[ppTerrain]));
  // Leaves Patterns chosen, so that the Layer item below has to change the page as well as bring
  // back the hidden palette.
  P.ShowPage(ppPatterns);
  // The main window's Layer menu shows the pages; its Advanced and Module menus open the collision windows.
  P.hide();
  Form->Action("LayerDecalsItem")->trigger();
  EXPECT_TRUE(P.isVisible());
  EXPECT_EQ(P.PaletteComboBox->currentIndex(), ppDecals);
  // A page floating beside the palette shows alone; Patterns and Show Palette bring the palette.
  P.Docks[ppCollisions]->setFloating(true);
  // Hidden again before each action, so that a visible palette afterwards can only be that
  // action's doing.
  P.hide();
  Form->Action("LayerCollisionItem")->trigger();
  EXPECT_TRUE(P.Pages[ppCollisions]->isVisible());
  EXPECT_FALSE(P.isVisible());
  Form->Action("LayerShowPaletteItem")->trigger();
  EXPECT_TRUE(P.isVisible());
  P.hide();
  Form->Action("LayerPatternsItem")->trigger();
  EXPECT_TRUE(P.isVisible());
  EXPECT_EQ(P.PaletteComboBox->currentIndex(), ppPatterns);
  P.Docks[ppCollisions]->setFloating(false);
  EXPECT_EQ(Form->Action("LayerPatternsItem")->shortcut(), QKeySequence("Ctrl+Alt+P"));
  Form->Action("AdvancedCollisionItem")->trigger();
  EXPECT_TRUE(GetCollisionForm()->isVisible());
  // Opening the window through the menu also binds it to the current map; a form fetched directly
  // is still unbound, as the collision window's test shows.
  EXPECT_EQ(GetCollisionForm()->Map(), Project().Map());
  Form->Action("ModuleAngleCollisionTagsItem")->trigger();
  EXPECT_EQ(GetAngleCollisionTagCollectionForm()->Collection(), Project().Resource()->AngleCollisionTags());
}

TEST_F(TMapWindowsTest, TerrainNodesSetTheBrushTypeAndThePaintBrushBytes)
{
  Start();
  TPaletteForm& P = Palette();
  TXTerrainSet* Set = Project().Map()->SeasonSet()->GetCurrentTerrainSet();
  // Entry 1 is given a cliff set of its own below, so there must be at least two.
  ASSERT_GE(Set->GetCount(), 2);
  // The sample's terrain set names a cliff set of its own for each of its seven entries: "Water" and
  // "Cliffs" list them.
  EXPECT_EQ(Node(P.TreeViewTerrain, {"Terrain types", "Water"})->childCount(), 7);
  EXPECT_EQ(Node(P.TreeViewTerrain, {"Terrain types", "Cliffs"})->childCount(), 7);
  Rocky.SetSetName("Rocky");
  Set->SetCliffBlockSet(1, &Rocky);
  // The cliff set was changed directly in the terrain set, so the tree has to be filled again
  // before a "Rocky" node can be found.
  P.UpdateTerrainTree();
  QTreeWidgetItem* Tiles = Node(P.TreeViewTerrain, {"Terrain types", "Tiles"});
  ASSERT_GE(Tiles->childCount(), 2);
  const QString FirstTile = Tiles->child(0)->text(0);
  const QString CliffSet = "Rocky";
  ASSERT_NE(Node(P.TreeViewTerrain, {"Terrain types", "Water", "Rocky", "Decrease 1"}), nullptr);
  ASSERT_NE(Node(P.TreeViewTerrain, {"Terrain types", "Cliffs", "Rocky", "Ramp"}), nullptr);
  // Set before any node is chosen; the 7 then appears as the seventh byte of every expected row.
  P.TrackBarBrushSize->setValue(7);
  // tile, cliff set, water, ramp, level (cliffApply), target level, size, round
  struct TCase { QStringList Path; TXBrushType Type; Byte Height; std::vector<Byte> Brush; };
  // The rows run in order on one record, and each builds on the one before. 255 is the byte of -1,
  // nothing chosen. The tile 0 of the second row stays through all later rows, and the cliff
  // number 1 is the terrain entry that was given "Rocky". The level counts from 2: "Decrease 1"
  // gives 1 and "Increase 2" gives 4, and "Ramp" keeps that 4. The group node "Tiles" drops the
  // brush type but leaves the bytes as they were.
  const TCase Cases[] = {
      {{"Height", "Smooth"}, mbtHeight, mbhSmooth, {255, 255, 255, 0, 2, 0, 7, 0}},
      {{"Terrain types", "Tiles", FirstTile}, mbtTexture, mbhSmooth, {0, 255, 255, 0, 2, 0, 7, 0}},
      {{"Terrain types", "Water", CliffSet, "Decrease 1"}, mbtTexture, mbhSmooth, {0, 1, 0, 0, 1, 0, 7, 0}},
      {{"Terrain types", "Water", CliffSet, "[NONE]"}, mbtTexture, mbhSmooth, {0, 255, 255, 0, 2, 0, 7, 0}},
      {{"Terrain types", "Cliffs", CliffSet, "Increase 2"}, mbtTexture, mbhSmooth, {0, 1, 255, 0, 4, 0, 7, 0}},
      {{"Terrain types", "Cliffs", CliffSet, "Ramp"}, mbtTexture, mbhSmooth, {0, 1, 255, 1, 4, 0, 7, 0}},
      {{"Terrain types", "Tiles"}, mbtNone, mbhNone, {0, 1, 255, 1, 4, 0, 7, 0}},
  };
  for (const TCase& C : Cases) {
    QTreeWidgetItem* Item = Node(P.TreeViewTerrain, C.Path);
    ASSERT_NE(Item, nullptr) << C.Path.join('/').toStdString();
    // Making the node current is enough to run the tree's handler here; no click is sent.
    P.TreeViewTerrain->setCurrentItem(Item);
    EXPECT_EQ(Edit().Tool, C.Type) << C.Path.join('/').toStdString();
    EXPECT_EQ(Edit().HeightBrushKind, C.Height) << C.Path.join('/').toStdString();
    EXPECT_EQ(Bytes(Edit().BrushInfo), C.Brush) << C.Path.join('/').toStdString();
    // The selection brush is up exactly while another brush is active.
    EXPECT_EQ(P.SelectionBrushButton->isChecked(), C.Type == mbtNone);
    EXPECT_EQ(Form->ToolsSelectionBrushSpaceItem->isChecked(), C.Type == mbtNone);
  }
  // "[NONE]" under Tiles changes the main window's record only, until the next apply.
  P.TreeViewTerrain->setCurrentItem(Node(P.TreeViewTerrain, {"Terrain types", "Tiles", FirstTile}));
  P.TreeViewTerrain->setCurrentItem(Node(P.TreeViewTerrain, {"Terrain types", "Tiles", "[NONE]"}));
  // Two records are at work: the main window's own TerrainBrush and the copy in the edit manager.
  // After "[NONE]" the first holds -1 while the second still holds tile 0.
  EXPECT_EQ(Form->TerrainBrush.tileBrush, -1);
  EXPECT_EQ(Edit().BrushInfo.tileBrush, 0);
  P.CheckBoxRounding->setChecked(true);
  // The rounding box applies the whole record, so the waiting -1 goes over together with the new
  // round flag.
  EXPECT_EQ(Edit().BrushInfo.tileBrush, -1);
  EXPECT_EQ(Edit().BrushInfo.round, 1);
  // The raise factor is the position / 100.
  P.TrackBarTerrainRaisingFactor->setValue(150);
  EXPECT_FLOAT_EQ(Edit().BrushStrength, 1.5f);
  // After "Draw" of the collision tree the size slider re-runs a node that is no terrain node.
  P.TreeViewCollision->setCurrentItem(Node(P.TreeViewCollision, {"Draw"}));
  // A copy of the bytes before the slider moves. The new size 9 reaches the main window's record,
  // but the edit manager must keep its terrain brush and the collision tool.
  const std::vector<Byte> Before = Bytes(Edit().BrushInfo);
  P.TrackBarBrushSize->setValue(9);
  EXPECT_EQ(Form->TerrainBrush.size, 9);
  EXPECT_EQ(Bytes(Edit().BrushInfo), Before);
  EXPECT_EQ(Edit().Tool, mbtCollision);
}

TEST_F(TMapWindowsTest, ObjectPlacementCollisionDecalAndPatternNodesSetTheirBrushes)
{
  Start();
  TPaletteForm& P = Palette();
  TXPlayers* Players = Project().Players();
  Players->Races = Project().Races();
  TXRace* Kingdom = Project().Races()->RaceByName("Kingdom");
  ASSERT_NE(Kingdom, nullptr);
  TXPlayer* Player = Players->AddPlayer();
  Player->Name = "Blue";
  Player->SetPlayerRace(Kingdom);
  // The player was added straight to the project, so the palette's list has to be filled again
  // before it can show "Blue".
  P.UpdatePlayersList();
  EXPECT_EQ(P.PlayersBox->currentText(), "Blue");
  // Only the types shown at design time: of the sample's kingdom, its four buildings.
  QTreeWidgetItem* Tower = nullptr;
  Integer Types = 0;
  // Visits every node of the tree. One with a parent is an object type and is counted; the top
  // nodes are the categories.
  for (QTreeWidgetItemIterator It(P.TreeViewGameObject); *It; ++It)
    if ((*It)->parent()) {
      ++Types;
      Tower = (*It)->text(0) == "Watchtower" ? *It : Tower;
    }
  ASSERT_NE(Tower, nullptr);
  EXPECT_EQ(Types, 4);
  QTreeWidgetItem* Category = Tower->parent();
  // Two different numbers, 5 and 10, so that a count and a spread put in each other's place would
  // show.
  P.BrushSizeGameObject->setValue(5);
  P.AreaGameObjectSize->setValue(10);
  P.TreeViewGameObject->setCurrentItem(Tower);
  EXPECT_EQ(Edit().Tool, mbtGameObject);
  EXPECT_EQ(Edit().ObjectCount, 5);
  EXPECT_FLOAT_EQ(Edit().ObjectSpread, 10);
  EXPECT_EQ(Edit().GetObjectBrush().Player, Player);
  EXPECT_EQ(Edit().GetObjectBrush().BaseName, "Watchtower");
  EXPECT_EQ(Edit().GetObjectBrush().RaceName, "Kingdom");
  EXPECT_FALSE(P.SelectionBrushButton->isChecked());
  // A category node names no object type: the brush stays.
  P.TreeViewGameObject->setCurrentItem(Category);
  EXPECT_EQ(Edit().GetObjectBrush().BaseName, "Watchtower");

  // Collisions: the tag edit starts at 100 and takes 0..255; "Draw" and "Clear" set the mode.
  EXPECT_EQ(P.UpDownCollisionTag->value(), 100);
  TXWorld* World = Project().Map()->World();
  ASSERT_NE(World, nullptr);
  // Calls the visitor for each cell, row by row, with the row as the first argument.
  const auto EachCell = [World](const std::function<void(Integer, Integer)>& AVisit) {
    for (Integer Row = 0; Row < World->RowCount(); ++Row)
      for (Integer Column = 0; Column < World->ColumnCount(); ++Column)
        AVisit(Row, Column);
  };
  // 7 is neither the 0 that clearing leaves nor the 255 of the brush's tag, so a write to any cell
  // would be seen whichever of the two it wrote.
  EachCell([World](Integer ARow, Integer AColumn) { World->SetCellTag(ARow, AColumn, 7); });
  // 300 lies outside the edit's range and is cut to 255, the tag expected below.
  P.UpDownCollisionTag->setValue(300);
  P.TrackBarCollisionRadius->setValue(4);
  P.CheckBoxCollisionRound->setChecked(false);
  P.TreeViewCollision->setCurrentItem(Node(P.TreeViewCollision, {"Clear"}));
  EXPECT_EQ(Edit().Tool, mbtCollision);
  EXPECT_EQ(Edit().CollisionMode, mbcClear);
  EXPECT_EQ(Edit().CollisionTag, 255);
  EXPECT_FLOAT_EQ(Edit().CollisionRadius, 4);
  EXPECT_FALSE(Edit().CollisionRound);
  // The brush arms a stroke at a point off every map: the next frame step runs it and changes no cell.
  EXPECT_TRUE(Edit().InputState.Has(13));
  Edit().Advance(0, 0);
  EXPECT_FALSE(Edit().InputState.Has(13));
  Integer Changed = 0;
  // The comparison gives 0 or 1, so the sum is the number of cells that no longer hold 7.
  EachCell([&](Integer ARow, Integer AColumn) { Changed += World->GetCellTag(ARow, AColumn) != 7; });
  EXPECT_EQ(Changed, 0);

  P.ShowPage(ppDecals);
  QTreeWidgetItem* Decals = Node(P.TreeViewDecals, {"Decals"});
  P.TreeViewDecals->setCurrentItem(Decals);
  EXPECT_EQ(Edit().Tool, mbtDecal);
  // The node's text is handed over as it stands, even for the top node, which is a heading and no
  // decal.
  EXPECT_EQ(Edit().DecalBrush.DecalName, "Decals");

  P.ShowPage(ppPatterns);
  P.TrackBarPatternMaskRadius->setValue(3);
  Pick(P.TreeViewPatterns, Node(P.TreeViewPatterns, {"Pattern Mask", "Fill"}));
  EXPECT_EQ(Edit().Tool, mbtPatternMask);
  EXPECT_EQ(Edit().PatternMaskMode, mbpFill);
  EXPECT_FLOAT_EQ(Edit().PatternMaskRadius, 3);
  // The top node "Patterns" names no pattern, and yet selects the pattern brush.
  Pick(P.TreeViewPatterns, Node(P.TreeViewPatterns, {"Patterns"}));
  EXPECT_EQ(Edit().Tool, mbtPattern);
  EXPECT_EQ(Edit().PatternName, "Patterns");
  Pick(P.TreeViewPatterns, Node(P.TreeViewPatterns, {"Patterns", "hill"}));
  EXPECT_EQ(Edit().PatternName, "hill");
  // The selection brush button cannot be raised while it is the active brush.
  P.SelectionBrushButton->click();
  EXPECT_EQ(Edit().Tool, mbtNone);
  // A second click would normally release a checkable button. The palette has to keep it down,
  // since no other brush has taken over.
  P.SelectionBrushButton->click();
  EXPECT_TRUE(P.SelectionBrushButton->isChecked());
}

// Follows patterns through their whole life: names refused, a box cancelled, one pattern made, one
// opened and one deleted. The collection, the files on disk, the tree and the pattern window have
// to agree after each step.
TEST_F(TMapWindowsTest, PatternsAreMadeFromTheMaskWithSafeUniqueNamesAndDeletedWithTheirOwnGridFile)
{
  Start();
  TPaletteForm& P = Palette();
  P.ShowPage(ppPatterns);
  TXPatternMask* Mask = Patterns().PatternMask();
  ASSERT_NE(Mask, nullptr);
  // Opposite corners of a rectangle of 8 x 8 around the origin, the first with the smaller X and
  // the larger Z.
  Mask->Corner1 = {-4, 0, 4};
  Mask->Corner2 = {4, 0, -4};
  const Integer Count = Patterns().GetCount();
  // One name for each reason to refuse: empty, only blanks, "hill" in another case, a step out of
  // the folder, a folder inside the name, two dots in a row and a semicolon.
  for (const char* Refused : {"", "  ", "HILL", "../outside", "a/b", "x..y", "semi;colon"}) {
    // Cleared in each round, so that the one message expected below belongs to this name.
    Dialogs->ClearCalls();
    CreatePattern(Refused);
    EXPECT_EQ(Patterns().GetCount(), Count) << Refused;
    EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Invalid pattern name"}) << Refused;
  }
  // From data/pattern the name "../outside" would have led to data/outside.pattern, which is why
  // the check looks there.
  EXPECT_FALSE(std::filesystem::exists(Folder.Program() / "data" / "outside.pattern"));
  // A cancelled box makes nothing.
  Dialogs->QueueInput(false);
  P.ButtonCreatePattern->click();
  EXPECT_EQ(Patterns().GetCount(), Count);

  CreatePattern("bay one");
  ASSERT_EQ(Patterns().GetCount(), Count + 1);
  TXPattern* Made = Patterns().FindByName("bay one");
  ASSERT_NE(Made, nullptr);
  EXPECT_GT(Made->Width, 0);
  EXPECT_TRUE(std::filesystem::exists(GridFile("bay one")));
  // Making a pattern also opens the pattern window on it, without a double click.
  EXPECT_EQ(GetPatternForm()->Pattern(), Made);
  EXPECT_TRUE(GetPatternForm()->isVisible());
  EXPECT_NE(Node(P.TreeViewPatterns, {"Patterns", "bay one"}), nullptr);
  // The list file names it.
  std::ifstream List(Folder.Program() / "data" / "pattern" / "pattern.cfg");
  // Read from the disk and not from the collection: the list has to be written when the pattern is
  // made, not at some later save.
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(List), {}).find("bay one"), std::string::npos);

  // Double click opens the window on the pattern named.
  P.TreeViewPatterns->setCurrentItem(Node(P.TreeViewPatterns, {"Patterns", "hill"}));
  // The handler is called without a mouse event, so the current node set just before is what tells
  // it which pattern to open.
  P.TreeViewPatternsDblClick();
  EXPECT_EQ(GetPatternForm()->Pattern(), Patterns().FindByName("hill"));

  // Deleting "hill" removes its own grid file only, and the window bound to it lets go.
  P.TreeViewPatterns->clearSelection();
  // Delete works on the marked nodes. The selection was cleared first, so "hill" is the only one
  // marked.
  Node(P.TreeViewPatterns, {"Patterns", "hill"})->setSelected(true);
  P.ButtonDeletePattern->click();
  EXPECT_EQ(Patterns().FindByName("hill"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(GridFile("hill")));
  EXPECT_TRUE(std::filesystem::exists(GridFile("bay one")));
  EXPECT_TRUE(std::filesystem::exists(GridFile("pond")));
  // The window holds a plain pointer to its pattern. If the delete did not reset it, the window
  // would go on using a pattern that no longer exists.
  EXPECT_EQ(GetPatternForm()->Pattern(), nullptr);
  EXPECT_EQ(FindControl<QLabel>(GetPatternForm(), "LabelPatternName")->text(), "No pattern");
  EXPECT_FALSE(FindControl<QLineEdit>(GetPatternForm(), "EditTerrainScale")->isEnabled());
  EXPECT_EQ(Node(P.TreeViewPatterns, {"Patterns", "hill"}), nullptr);
}

TEST_F(TMapWindowsTest, ThePatternWindowFillPassesValuesThroughItsControlsAndStoresWhatIsTyped)
{
  Start();
  TXPattern& First = *Patterns().GetPattern(0);
  TXPattern& Second = *Patterns().GetPattern(1);
  // The first pattern's values pass through the controls unchanged: 5 lies within 1..20 and 0.5
  // needs no rounding. The second's do not: 25 is above the bar's range and 1.23456 has more than
  // three decimals.
  First.HeightFieldSmoothRadius = 5;
  First.HeightFieldOffset = 0.5f;
  Second.HeightFieldSmoothRadius = 25;
  Second.HeightFieldOffset = 1.23456f;
  TPatternForm& W = *GetPatternForm();
  // Binds the first pattern before the second, so that the window has an earlier pattern which a
  // careless fill could overwrite.
  W.SetPattern(&First);
  EXPECT_EQ(First.HeightFieldSmoothRadius, 5);
  W.SetPattern(&Second);
  // The fill passes the values through their controls: what a control shows is stored when the
  // fill changed it, the radius clamped to the bar's 1..20, the offset rounded to three decimals.
  EXPECT_EQ(FindControl<QSlider>(&W, "TrackBarHeightFieldSmoothRadius")->value(), 20);
  EXPECT_EQ(Second.HeightFieldSmoothRadius, 20);
  EXPECT_EQ(FindControl<QLineEdit>(&W, "EditHeightFieldOffset")->text(), "1.235");
  EXPECT_FLOAT_EQ(Second.HeightFieldOffset, 1.235f);
  // The controls send their change signals while they are filled. If the window still pointed to
  // the first pattern then, the 20 meant for the second would be stored there.
  EXPECT_EQ(First.HeightFieldSmoothRadius, 5) << "the pattern shown before is left";
  // Typed values, with the defaults for what is not a number.
  const auto Type = [&](const char* AName, const char* AText) { FindControl<QLineEdit>(&W, AName)->setText(AText); };
  Type("EditHeightFieldScale", "");
  // The value is stored as soon as the text changes, with no Enter or loss of focus. An empty text
  // gives the field's default: 1 for the scales, 0 for the offset in X and 2 for the smooth
  // offset.
  EXPECT_FLOAT_EQ(Second.HeightFieldScale, 1.0f);
  // A comma is taken as the decimal point too, so "2,5" is 2.5 and not a wrong text that would
  // give the default 1.
  Type("EditTerrainScale", "2,5");
  EXPECT_FLOAT_EQ(Second.TerrainScale, 2.5f);
  Type("EditTerrainScale", "abc");
  EXPECT_FLOAT_EQ(Second.TerrainScale, 1.0f);
  Type("EditOffsetX", "");
  EXPECT_FLOAT_EQ(Second.OffsetX, 0.0f);
  Type("EditRotationAngle", "45.5");
  EXPECT_FLOAT_EQ(Second.RotationAngle, 45.5f);
  Type("EditHeightFieldSmoothOffset", "");
  EXPECT_EQ(Second.HeightFieldSmoothOffset, 2);
  // The whole number may be written in hexadecimal after a dollar sign: "$10" is 16.
  Type("EditHeightFieldSmoothOffset", "$10");
  EXPECT_EQ(Second.HeightFieldSmoothOffset, 16);
  Type("EditHeightFieldOffset", "0,125");
  EXPECT_FLOAT_EQ(Second.HeightFieldOffset, 0.125f);
  FindControl<QSlider>(&W, "TrackBarHeightFieldSmoothFactor")->setValue(7);
  EXPECT_EQ(Second.HeightFieldSmoothFactor, 7);
  FindControl<QCheckBox>(&W, "CheckBoxWinter")->setChecked(false);
  EXPECT_FALSE(Second.Seasons[2]);
  FindControl<QComboBox>(&W, "ComboBoxNativeSeason")->setCurrentIndex(3);
  EXPECT_EQ(Second.NativeSeason, 3);
  // The first pattern was never written by the fills.
  EXPECT_EQ(First.HeightFieldSmoothRadius, 5);
  // A new map lets go of the pattern.
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.Pattern(), nullptr);
}

TEST_F(TMapWindowsTest, TheCollisionWindowRebuildsAndShowsTheGridOnlyOnceItIsBuilt)
{
  Start();
  TCollisionForm& C = *GetCollisionForm();
  // Unbound: nothing happens.
  TXWorldViewer* Viewer = C.WorldViewer();
  ASSERT_EQ(Viewer, Project().RenderTree()->WorldViewer());
  // The window was fetched without OpenToolWindow and has no map yet, so the rebuild button must
  // do nothing here. The same button builds the grid further down.
  C.Button1->click();
  C.CheckBoxWorldView->setChecked(true);
  EXPECT_FALSE(Viewer->Visible());
  EXPECT_FALSE(Viewer->HasMap());
  // Off again while still unbound. A check box reports only a change, so without this the next
  // setChecked(true) would send nothing to the viewer.
  C.CheckBoxWorldView->setChecked(false);
  OpenToolWindow(*Form, "TCollisionForm");
  EXPECT_EQ(C.Map(), Project().Map());
  // The view toggled on a grid not built yet shows nothing and does not fail.
  C.CheckBoxWorldView->setChecked(true);
  EXPECT_TRUE(Viewer->Visible());
  EXPECT_FALSE(Viewer->HasMap());
  // A frame is drawn with the viewer visible but without a grid: it has to get through and count
  // no cells.
  Form->RenderFrame();
  EXPECT_EQ(Viewer->CellsDrawn, 0);
  TXWorld* World = Project().Map()->World();
  // One cell is given a tag other than 0, so that the clear button has something to remove.
  World->SetCellTag(3, 3, 7);
  C.ButtonClearWorld->click();
  EXPECT_EQ(World->GetCellTag(3, 3), 0);
  C.Button1->click();
  EXPECT_TRUE(Viewer->HasMap());
  for (const char* Text : {"0,5", "0.5", " 0.5 "}) {
    C.EditOffset->setText("");
    // Set after the text is emptied, since that is a change of the text as well and could write an
    // offset. With 9 in place, the 0.5 expected below can only come from this round's text.
    Viewer->SetOffset(9);
    C.EditOffset->setText(Text);
    EXPECT_FLOAT_EQ(Viewer->Offset(), 0.5f) << Text;
  }
  C.EditOffset->setText("x");
  // A text that is no number leaves the offset alone here, unlike the pattern window's fields,
  // which go back to a default.
  EXPECT_FLOAT_EQ(Viewer->Offset(), 0.5f);
  C.ButtonTileCollisionTag->click();
  EXPECT_EQ(GetTileCollisionTagCollectionForm()->Collection(), Project().Resource()->TileCollisionTags());
  C.ButtonAngleCollisionTag->click();
  EXPECT_EQ(GetAngleCollisionTagCollectionForm()->Collection(), Project().Resource()->AngleCollisionTags());
}

TEST_F(TMapWindowsTest, TagLibrariesAddEachBlockOnceTagSelectedItemsAndLoadAppending)
{
  Start();
  OpenToolWindow(*Form, "TTileCollisionTagCollectionForm");
  TTileCollisionTagCollectionForm& T = *GetTileCollisionTagCollectionForm();
  TXTileCollisionTagCollection& Tags = *Project().Resource()->TileCollisionTags();
  // Kept to show below that Save As leaves the collection's file name alone while Load replaces
  // it.
  const String SampleFile = Tags.FileName();
  ASSERT_FALSE(SampleFile.empty());
  Tags.Clear();
  Tags.AddTag()->SetTileBlock("GRASS");
  // The collection was changed directly, so both lists of the window have to be filled again.
  T.FillLists();
  ASSERT_GE(T.ListBoxTileBlockLibrary->count(), 3);
  for (int I = 0; I < T.ListBoxTileBlockLibrary->count(); ++I)
    T.ListBoxTileBlockLibrary->item(I)->setSelected(true);
  T.ButtonAdd->click();
  // The second click finds each marked block in the collection already and must add nothing.
  T.ButtonAdd->click();
  const int Blocks = T.ListBoxTileBlockLibrary->count();
  // "GRASS" counts as the library's grass, so the total equals the number of blocks; a comparison
  // that minded the case would give one more.
  ASSERT_EQ(Tags.Count(), Blocks) << "grass was there already (in another case)";
  // The tag made in code keeps its 0, while the ones the button made have 100.
  EXPECT_EQ(Tags.GetTag(0)->Tag(), 0);
  EXPECT_EQ(Tags.GetTag(1)->Tag(), 100);
  // Several selected items take one tag; one clicked shows its own.
  T.ListBoxTileCollisionTagCollection->item(1)->setSelected(true);
  T.ListBoxTileCollisionTagCollection->item(2)->setSelected(true);
  // One change of the value writes to both marked items; item 0 is not marked and keeps its 0.
  T.UpDownTag->setValue(42);
  EXPECT_EQ(Tags.GetTag(1)->Tag(), 42);
  EXPECT_EQ(Tags.GetTag(2)->Tag(), 42);
  EXPECT_EQ(Tags.GetTag(0)->Tag(), 0);
  T.ListBoxTileCollisionTagCollection->clearSelection();
  T.ListBoxTileCollisionTagCollection->setCurrentRow(0);
  // Choosing an item puts its tag into the edit, which is a change of the edit's value too. That
  // must not be taken for typing and written back to the items marked before.
  EXPECT_EQ(T.UpDownTag->value(), 0);
  EXPECT_EQ(Tags.GetTag(1)->Tag(), 42) << "showing an item's tag writes nothing";
  // Removing the selected items keeps the others in order.
  T.ListBoxTileCollisionTagCollection->clearSelection();
  T.ListBoxTileCollisionTagCollection->item(0)->setSelected(true);
  T.ButtonRemove->click();
  EXPECT_EQ(Tags.Count(), Blocks - 1);
  // The old item 1 with its 42 has moved up to the place of the removed item.
  EXPECT_EQ(Tags.GetTag(0)->Tag(), 42);

  // Save As, then Load of that file twice: each Load appends the file's items.
  const String Saved = NativeToEngineName((Folder.Program() / "saved.cfg").string());
  Dialogs->QueueFileName(true, Saved);
  T.ButtonSaveAs->click();
  EXPECT_EQ(Tags.FileName(), SampleFile);
  for (int Round = 0; Round < 2; ++Round) {
    Dialogs->QueueFileName(true, Saved);
    T.ButtonLoad->click();
  }
  // The items in memory and two loads of the same file: with 4 blocks one was removed, 3 were
  // saved, and 3 + 3 + 3 make 9.
  const int Loaded = 3 * (Blocks - 1);
  EXPECT_EQ(Tags.Count(), Loaded);
  EXPECT_EQ(Tags.FileName(), Saved);
  EXPECT_EQ(T.ListBoxTileCollisionTagCollection->count(), Loaded);
  // A refused file changes neither the items nor the file name, and says why.
  std::ofstream(Folder.Program() / "noise.cfg", std::ios::binary) << std::string("\x01\xfe\x00section.begin{{", 18);
  // Earlier messages go, so that exactly one is left to be counted after the refused file.
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, NativeToEngineName((Folder.Program() / "noise.cfg").string()));
  T.ButtonLoad->click();
  EXPECT_EQ(Tags.Count(), Loaded);
  EXPECT_EQ(Tags.FileName(), Saved);
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg"), String::npos);
  // A cancelled dialog changes nothing.
  T.ButtonLoad->click();
  // No file name was queued for this click, so the dialog ended without one.
  EXPECT_EQ(Tags.Count(), Loaded);
}

TEST_F(TMapWindowsTest, AngleTagsShowTheirRangesAndTakeTheUpDowns)
{
  Start();
  OpenToolWindow(*Form, "TAngleCollisionTagCollectionForm");
  TAngleCollisionTagCollectionForm& A = *GetAngleCollisionTagCollectionForm();
  TXAngleCollisionTagCollection& Tags = *Project().Resource()->AngleCollisionTags();
  Tags.Clear();
  TXAngleCollisionTag* Steep = Tags.AddTag();
  // The angles are chosen for the line's format: 30.25 is shown with the two decimals it has, and
  // 89.6789 is rounded to 89.679.
  Steep->SetStartAngle(30.25f);
  Steep->SetEndAngle(89.6789f);
  Steep->SetTag(3);
  A.FillList();
  EXPECT_EQ(QStringToUtf8(A.ListBoxAngleCollisionTagCollection->item(0)->text()), "(30.25;89.679) - 3");
  A.ListBoxAngleCollisionTagCollection->setCurrentRow(0);
  // The up-downs hold whole numbers, so they show the nearest ones: 30 for 30.25 and 90 for
  // 89.679. The item keeps its exact angles until someone changes a value.
  EXPECT_EQ(A.UpDownStartAngle->value(), 30);
  EXPECT_EQ(A.UpDownEndAngle->value(), 90);
  EXPECT_FLOAT_EQ(Steep->StartAngle(), 30.25f) << "showing the item writes nothing";
  A.UpDownEndAngle->setValue(400);
  // 400 is cut to the up-down's upper limit 255, and that is what gets stored.
  EXPECT_FLOAT_EQ(Steep->EndAngle(), 255);
  // A click on the line that is current already (as after a refill) shows the item's values again.
  Steep->SetStartAngle(12.35f);
  A.FillList();
  ASSERT_EQ(A.ListBoxAngleCollisionTagCollection->currentRow(), 0);
  // A real click is needed. Row 0 is current already, so setting it again from code would send no
  // change and the up-down would keep its old 30.
  QTest::mouseClick(A.ListBoxAngleCollisionTagCollection->viewport(), Qt::LeftButton, {},
                    A.ListBoxAngleCollisionTagCollection->visualItemRect(A.ListBoxAngleCollisionTagCollection->item(0)).center());
  EXPECT_EQ(A.UpDownStartAngle->value(), 12);
  A.UpDownTag->setValue(4);
  EXPECT_EQ(Steep->Tag(), 4);
  // Only the changed field may be written. If all three up-downs were stored together, the start
  // angle would now be the shown 12 and not 12.35.
  EXPECT_FLOAT_EQ(Steep->StartAngle(), 12.35f);
  A.ButtonAdd->click();
  ASSERT_EQ(Tags.Count(), 2);
  EXPECT_EQ(QStringToUtf8(A.ListBoxAngleCollisionTagCollection->item(1)->text()), "(0;0) - 0");
  // Adding leaves the first line current, so the remove below takes the steep range and the new,
  // empty one stays with its tag 0.
  EXPECT_EQ(A.ListBoxAngleCollisionTagCollection->currentRow(), 0);
  A.ButtonRemove->click();
  EXPECT_EQ(Tags.Count(), 1);
  EXPECT_EQ(Tags.GetTag(0)->Tag(), 0);
}

TEST_F(TMapWindowsTest, APatternListOfRandomBytesLeavesTheTreeEmptyAndIsReportedOnce)
{
  // A fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 Random(90);
  std::string Noise(2048, '\0');
  for (char& C : Noise)
    C = char(Random());
  // Written before Start, so that the project meets the broken list from the beginning.
  std::ofstream(Folder.Program() / "data" / "pattern" / "pattern.cfg", std::ios::binary) << Noise;
  Start();
  // The page is shown twice with another one between. A second attempt to read the list would put
  // a second message into the dialogs.
  Palette().ShowPage(ppPatterns);
  Palette().ShowPage(ppTerrain);
  Palette().ShowPage(ppPatterns);
  EXPECT_EQ(Node(Palette().TreeViewPatterns, {"Patterns"})->childCount(), 0);
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("pattern.cfg"), String::npos);
}

// The windows as a script sees them: each run is a process of its own that gets its steps as
// arguments and answers with text, a picture and an exit status. No state passes from one run to
// the next except through the files in the temporary folder.
TEST(MapWindowsProgram, WindowRunsTypeClickPrintAndPictureTheWindowsAndRefuseBadFiles)
{
  TEditorProgram Editor;
  // Neither the widgets nor the renderer needs a screen with these two settings.
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Shot = (Editor.Temp() / "palette.png").string();
  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  // The line end belongs to the text looked for, so that a longer name which merely starts the
  // same does not pass.
  for (const char* Name : {"TPaletteForm\n", "TPatternForm\n", "TCollisionForm\n", "TTileCollisionTagCollectionForm\n",
                           "TAngleCollisionTagCollectionForm\n"})
    EXPECT_NE(List.Out.find(Name), std::string::npos) << Name;

  // The answer stands before the click that opens the name box. The two prints follow the click,
  // so they show the page and the tree after the refusal.
  const TEditorRun Palette = Editor.Run({"--window", "TPaletteForm", "--set", "PaletteComboBox=Pattern Palette",
                                         "--select", "TreeViewPatterns=pond", "--answer", "bad/name", "--click",
                                         "Create Pattern", "--print", "PaletteComboBox", "--print", "TreeViewPatterns",
                                         "--shot", Shot},
                                        Offscreen);
  // A refused name is an ordinary message of the window and no failure of the run, so the status
  // stays 0; a file that cannot be read gives 1 further down.
  ASSERT_EQ(Palette.Status, 0) << Palette.Err;
  EXPECT_NE(Palette.Out.find("input: Pattern Name|Enter a pattern name|\n"), std::string::npos) << Palette.Out;
  EXPECT_NE(Palette.Out.find("message: Invalid pattern name\n"), std::string::npos) << Palette.Out;
  EXPECT_NE(Palette.Out.find("PaletteComboBox=Pattern Palette\n"), std::string::npos) << Palette.Out;
  // The tree is printed as one line, each parent before its children. No new name appears in it,
  // so the refused one made no pattern.
  EXPECT_NE(Palette.Out.find("TreeViewPatterns=Pattern Mask|Draw|Clear|Fill|Patterns|hill|pond|ramp|town|hamlet|grove|thicket\n"), std::string::npos)
      << Palette.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  std::set<QRgb> Colours;
  // Every third pixel in both directions, a ninth of the picture, is enough to tell a drawn window
  // from an empty one.
  for (int Y = 0; Y < Picture.height(); Y += 3)
    for (int X = 0; X < Picture.width(); X += 3)
      Colours.insert(Picture.pixel(X, Y));
  EXPECT_GT(Colours.size(), 4u) << "a window with its controls, not a blank";

  const std::string Tags = (std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "terrain" / "tilecollisiontags.cfg").string();
  const std::string TagShot = (Editor.Temp() / "tags.png").string();
  // Writes to EditTag and reads UpDownTag, which shows that the two controls are kept in step.
  const TEditorRun Tile = Editor.Run({"--window", "TTileCollisionTagCollectionForm", "--open", Tags, "--print",
                                      "ListBoxTileCollisionTagCollection", "--set", "EditTag=7", "--print", "UpDownTag",
                                      "--shot", TagShot},
                                     Offscreen);
  ASSERT_EQ(Tile.Status, 0) << Tile.Err;
  // Only the start of the line is compared, because the rest depends on the contents of the tag
  // file.
  EXPECT_NE(Tile.Out.find("ListBoxTileCollisionTagCollection=grass|"), std::string::npos) << Tile.Out;
  EXPECT_NE(Tile.Out.find("UpDownTag=7\n"), std::string::npos) << Tile.Out;
  EXPECT_TRUE(std::filesystem::exists(TagShot));

  const std::string Noise = (Editor.Temp() / "noise.cfg").string();
  // A seed gives the same bad file each time; both tag windows have to refuse it in the loop
  // below.
  std::mt19937 Random(17);
  std::string Bytes(1500, '\0');
  for (char& C : Bytes)
    C = char(Random());
  WriteTestFile(Noise, Bytes);
  for (const char* Window : {"TTileCollisionTagCollectionForm", "TAngleCollisionTagCollectionForm"}) {
    const std::string NoShot = (Editor.Temp() / "none.png").string();
    const TEditorRun Bad = Editor.Run({"--window", Window, "--open", Noise, "--shot", NoShot}, Offscreen);
    EXPECT_EQ(Bad.Status, 1) << Window;
    EXPECT_NE(Bad.Err.find("editor: "), std::string::npos) << Bad.Err;
    EXPECT_NE(Bad.Err.find("noise.cfg"), std::string::npos) << Bad.Err;
    // The failed load ends the run before the picture is taken, so no file may be left that a
    // script could take for a result.
    EXPECT_FALSE(std::filesystem::exists(NoShot)) << Window;
  }
  // A step that names no control stops the run with an error, so a mistyped script does not seem
  // to succeed.
  const TEditorRun Unknown = Editor.Run({"--window", "TCollisionForm", "--click", "NoSuchButton"}, Offscreen);
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("editor: no button or menu item NoSuchButton"), std::string::npos) << Unknown.Err;
}
