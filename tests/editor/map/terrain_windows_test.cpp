// The new-map, height field, border, tile, cover and mini-map windows in this process over a copy
// of the sample project, on maps made here (64 x 64 and 128 x 128); the boxes and file dialogs
// answered by the scripted dialogs. Then the editor's --window runs of them, hostile files included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>
#include <random>
#include <set>
#include <array>
#include <cstring>
#include <functional>

#include "editor/environment/material_library_forms.h"
#include "editor/map/cover_forms.h"
#include "editor/map/map_windows.h"
#include "editor/map/mini_map_editor.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/color_editor.h"
#include "editor/map/new_map_dlg.h"
#include "editor/map/replace_tiles_dlg.h"
#include "editor/map/reset_height_field_dlg.h"
#include "editor/map/terrain_borders_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/gui/mini_map.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/resource.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"
#include "game/terrain/height_field.h"
#include "game/terrain/height_maps.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_set.h"
#include "platform/event_loop.h"
#include "qvrbase/scene/grey_bitmap.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/points_lines.h"
#include "rtl/strings.h"

namespace {

// Each test gets its own copy of the project folder, event loop and scripted dialogs, and builds
// the main form itself through Start. The dialogs under test come from the Get... functions and
// work on that form's project, so a test drives a window and then reads the result straight from
// the terrain or the map.
class TTerrainWindowsTest : public ::testing::Test
{
protected:
  TTerrainWindowsTest()
  {
    // The last argument 0 keeps a value already set in the environment, so a caller can choose
    // another sound driver or EGL platform. Both must be in place before Start creates the form.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    RegisterMapWindows();
  }
  ~TTerrainWindowsTest() override
  {
    // The form goes before the tool windows are cleared, and both go while Folder, Loop and
    // Dialogs still exist, because members are destroyed only after this body. The program kind is
    // put back to pkEngine for whatever runs next in the same process.
    Form.reset();
    ClearToolWindows();
    SetProgramKind(pkEngine);
  }
  // Builds the tool-mode main form and gives it a square map of ASide x ASide cells. Form, and
  // with it Project, Terrain and Heights, may be used only after this call. A failed ASSERT here
  // leaves Start alone; the test body still goes on.
  void Start(Integer ASide)
  {
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    ASSERT_TRUE(Form->FormCreate());
    Form->NotifyMapReplaced();
    Project().NewMap(ASide, ASide, 0);
  }
  TXProject& Project() const { return *Form->Project(); }
  TXTerrain& Terrain() const { return *Project().Terrain(); }
  // Made anew from the current terrain data on each call, so it does not outlive a replaced map.
  // Writing through the temporary grid changes the terrain itself, which HeightMapFill relies on.
  TXHeightGrid Heights() const { return TXHeightGrid::Of(*Terrain().TerrainData()); }
  // Dialog answers and picture loading take names in the engine's form, so the native path is
  // converted here once for both.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  // The next file dialog answers with the program folder's file AName.
  void Answer(const char* AName) { Dialogs->QueueFileName(true, File(AName)); }
  // The seed is fixed and the sequence of mt19937 is laid down by the standard, so the same bytes
  // are written on every run and a refusal can be repeated. Each byte is the low eight bits of one
  // drawn number.
  void WriteNoise(const char* AName, size_t ASize, unsigned ASeed) const
  {
    std::mt19937 Random(ASeed);
    std::string Bytes(ASize, '\0');
    for (char& C : Bytes)
      C = char(Random());
    std::ofstream(Folder.Program() / AName, std::ios::binary) << Bytes;
  }
  TGreyPicture ReadPicture(const char* AName) const { return LoadGreyPicture(File(AName), 4096); }

  // Declared first so that it is destroyed last: the form and the dialogs may still refer to files
  // in it while they go.
  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  // Null until Start has run.
  std::unique_ptr<TMainForm> Form;
};

}  // namespace

TEST_F(TTerrainWindowsTest, TheNewMapDialogListsTheSizesSeasonsAndBlocksAndItsModifyModeShowsTheMap)
{
  Start(64);
  TNewMapDlg& D = *GetNewMapDlg();
  BeginNewMapCommand(*Form, nmcNew);
  D.show();   // shown as the command shows it: filled and centred on the screen
  ASSERT_NE(D.screen(), nullptr);
  // QRect::center works in whole pixels, so an odd and an even size can put the two centres one
  // pixel apart; hence the tolerance of 1 below.
  const QPoint Middle = D.screen()->availableGeometry().center(), At = D.frameGeometry().center();
  EXPECT_LE(std::abs(At.x() - Middle.x()), 1);
  EXPECT_LE(std::abs(At.y() - Middle.y()), 1);
  D.hide();
  // The list starts with the large sizes: 1024 is entry 0, 256 is entry 5 and 32 is entry 12. The
  // default choice is therefore checked both as text and as index 5.
  ASSERT_EQ(D.ComboBoxMapWidth->count(), 13);
  EXPECT_EQ(D.ComboBoxMapWidth->itemText(0), "1024 (1024)");
  EXPECT_EQ(D.ComboBoxMapWidth->itemText(12), "32 (32)");
  EXPECT_EQ(D.ComboBoxMapWidth->currentText(), "256 (256)");
  EXPECT_EQ(D.ComboBoxMapHeight->currentIndex(), 5);
  EXPECT_EQ(D.MapWidthIndex, 5);
  EXPECT_TRUE(D.CheckBoxChooseTerrainBlock->isChecked());
  EXPECT_FALSE(D.CheckBoxChooseTerrainBlock->isEnabled());
  EXPECT_FALSE(D.ButtonImport->isEnabled());
  TXTerrainSet* Set = D.SeasonSet->GetCurrentTerrainSet();
  EXPECT_EQ(D.ComboBoxInitialTerrainBlock->currentIndex(), Set->CurrentIndex());
  EXPECT_EQ(QStringToAnsi(D.ComboBoxInitialTerrainBlock->itemText(0)), TileBlockLine(*Set, 0));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "begins with"; otherwise the result is npos.
  EXPECT_EQ(QStringToAnsi(D.ComboBoxInitialTerrainBlock->itemText(0)).rfind("Tile  block : grass Cliff block set : ", 0), 0u);
  // A season the set has no terrain set for is left out; the current one missing: no selection.
  TXTerrainSet* Winter = D.SeasonSet->GetTerrainSet(2);
  // Taken out only for this check. The pointer kept in Winter is put back below, before the
  // command ends, so the modify part further down works on a complete season set.
  D.SeasonSet->SetTerrainSet(2, nullptr);
  D.FillSeasonList(2);
  EXPECT_EQ(D.ComboBoxInitialSeason->count(), 3);
  EXPECT_EQ(D.ComboBoxInitialSeason->findText("Winter"), -1);
  EXPECT_EQ(D.ComboBoxInitialSeason->currentIndex(), -1);
  D.SeasonSet->SetTerrainSet(2, Winter);
  EndNewMapCommand(*Form, nmcNew, mrCancel);

  BeginNewMapCommand(*Form, nmcModifyTileset);
  // Called directly, which fills the controls without putting the dialog on the screen. The lists
  // now describe the open map: one width, 64, and no choice of size, library or block, while the
  // import becomes available.
  D.FormShow();
  EXPECT_EQ(D.windowTitle(), "Edit Map");
  ASSERT_EQ(D.ComboBoxMapWidth->count(), 1);
  EXPECT_EQ(D.ComboBoxMapWidth->currentText(), "64");
  EXPECT_FALSE(D.ComboBoxMapWidth->isEnabled());
  EXPECT_FALSE(D.ComboBoxSeasonLib->isEnabled());
  EXPECT_FALSE(D.ComboBoxInitialTerrainBlock->isEnabled());
  EXPECT_TRUE(D.ButtonImport->isEnabled());
  EndNewMapCommand(*Form, nmcModifyTileset, mrCancel);
}

TEST_F(TTerrainWindowsTest, ModifyModeChangesTheSeasonAndBlockOfTheOpenMapAndCancelRestoresThem)
{
  Start(64);
  TXSeasonSet* Set = Project().Map()->SeasonSet();
  ASSERT_NE(Set, nullptr);
  // The start season must differ from Winter (2), or the restore after Cancel could not be told
  // from no change at all.
  ASSERT_EQ(Set->CurrentSeason(), 0);
  TNewMapDlg& D = *GetNewMapDlg();
  // Cancel: the season shown while the dialog was open goes back.
  BeginNewMapCommand(*Form, nmcModifyTileset);
  D.FormShow();
  // Looked up by text, because seasons without a terrain set are left out of the list and a row
  // number need not equal the season number. setCurrentIndex sends the change signal as a user's
  // choice does, so the map changes while the dialog is still open.
  D.ComboBoxInitialSeason->setCurrentIndex(D.ComboBoxInitialSeason->findText("Winter"));
  EXPECT_EQ(Set->CurrentSeason(), 2);
  EXPECT_EQ(Terrain().TerrainSet(), Set->GetTerrainSet(2)) << "the view shows the season at once";
  EndNewMapCommand(*Form, nmcModifyTileset, mrCancel);
  EXPECT_EQ(Set->CurrentSeason(), 0);
  EXPECT_EQ(Terrain().TerrainSet(), Set->GetTerrainSet(0));
  // OK with a chosen block: the whole map takes it.
  BeginNewMapCommand(*Form, nmcModifyTileset);
  D.FormShow();
  // The block list starts disabled in this mode, so the box is ticked before a block is picked.
  D.CheckBoxChooseTerrainBlock->setChecked(true);
  D.ComboBoxInitialTerrainBlock->setCurrentIndex(3);
  EXPECT_EQ(D.TerrainBlockIndex, 3);
  EndNewMapCommand(*Form, nmcModifyTileset, mrOk);
  // One corner of one cell stands for the map. The season set must still be the same object
  // afterwards: OK changes the tiles, not the set the map uses.
  EXPECT_EQ(Terrain().TerrainData()->GetCellTiles(10, 20).Tiles[2], 3);
  EXPECT_EQ(Project().Map()->SeasonSet(), Set);
}

// The map uses the Polar set while the library's current set is Temperate, and the two are given
// different current blocks, 1 and 2. The index the dialog shows after the season change then tells
// which set it asked.
TEST_F(TTerrainWindowsTest, ASeasonChangeShowsTheBlockOfTheLibrarysCurrentSeasonSet)
{
  Start(32);
  TXSeasonSetLibrary* Library = Project().Resource()->SeasonSetLibrary();
  ASSERT_GE(Library->Count(), 2);
  TXSeasonSet* Temperate = Library->Get(0);
  TXSeasonSet* Polar = Library->Get(1);
  Project().Map()->SetSeasonSet(Polar);
  ASSERT_TRUE(Library->SetCurrentIndex(0));
  Temperate->SetSeason(0);
  // The current block is stored in the terrain set. Were this one shared by both season sets,
  // setting 1 below would overwrite the 2 set just before it and the final check would mean
  // nothing.
  ASSERT_NE(Temperate->GetCurrentTerrainSet(), Polar->GetTerrainSet(0));
  Temperate->GetCurrentTerrainSet()->SetCurrentIndex(2);
  // Starting in season 2 makes the later choice of Summer (0) a real change; a combo box sends no
  // change signal when the index stays the same.
  Polar->SetSeason(2);
  Polar->GetTerrainSet(0)->SetCurrentIndex(1);
  TNewMapDlg& D = *GetNewMapDlg();
  BeginNewMapCommand(*Form, nmcModifyTileset);
  D.FormShow();
  ASSERT_EQ(D.SeasonSet, Polar);
  D.CheckBoxChooseTerrainBlock->setChecked(true);
  D.ComboBoxInitialSeason->setCurrentIndex(D.ComboBoxInitialSeason->findText("Summer"));
  ASSERT_EQ(Polar->CurrentSeason(), 0);
  EXPECT_EQ(D.ComboBoxInitialTerrainBlock->currentIndex(), 2) << "the library's current set's block, not the map's set's";
  EndNewMapCommand(*Form, nmcModifyTileset, mrCancel);
}

TEST_F(TTerrainWindowsTest, ModifyTilesetSeasonWithTheSameSeasonLeavesEveryTileOfTheMapAndItsBorders)
{
  Start(32);
  // Every cell its own mix of indices, some beyond the terrain set.
  const auto Pattern = [](Integer AX, Integer AY) {
    TXTileRecord R;
    for (Integer C = 0; C < 4; ++C)
      R.Tiles[C] = Byte((AX * 7 + AY * 3 + C * 5) % 23);
    R.Variant = Byte(AX % 3);
    return R;
  };
  TXTerrainData& Data = *Terrain().TerrainData();
  for (Integer X = 0; X < Data.Width(); ++X)
    for (Integer Y = 0; Y < Data.Height(); ++Y)
      Data.SetCellTiles(X, Y, Pattern(X, Y));
  TXTerrainBorders* Borders = Terrain().Borders();
  ASSERT_NE(Borders, nullptr);
  // Adding the region number to X shifts the pattern, so the same cell differs between
  // neighbouring regions and tiles written to the wrong one are noticed.
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    for (Integer X = 0; X < Borders->Region(R)->Width(); ++X)
      for (Integer Y = 0; Y < Borders->Region(R)->Height(); ++Y)
        Borders->Region(R)->SetCellTiles(X, Y, Pattern(X + R, Y));
  BeginNewMapCommand(*Form, nmcModifyTilesetSeason);
  GetNewMapDlg()->FormShow();
  EndNewMapCommand(*Form, nmcModifyTilesetSeason, mrOk);
  // Compares the four corner indices and the variant; both have to survive the command.
  const auto Same = [](const TXTileRecord& A, const TXTileRecord& B) {
    return std::equal(A.Tiles, A.Tiles + 4, B.Tiles) && A.Variant == B.Variant;
  };
  // ASSERT stops at the first differing cell and names it, instead of reporting every cell of the
  // map.
  for (Integer X = 0; X < Data.Width(); ++X)
    for (Integer Y = 0; Y < Data.Height(); ++Y)
      ASSERT_TRUE(Same(Data.GetCellTiles(X, Y), Pattern(X, Y))) << X << "," << Y;
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    for (Integer X = 0; X < Borders->Region(R)->Width(); ++X)
      for (Integer Y = 0; Y < Borders->Region(R)->Height(); ++Y)
        ASSERT_TRUE(Same(Borders->Region(R)->GetCellTiles(X, Y), Pattern(X + R, Y))) << R << ": " << X << "," << Y;
}

TEST_F(TTerrainWindowsTest, TheTerrainBlockGoesOutAndComesBackAndRandomBytesAreRefusedLeavingTheTerrain)
{
  Start(64);
  TNewMapDlg& D = *GetNewMapDlg();
  BeginNewMapCommand(*Form, nmcModifyTileset);
  // The height marks the exported state. It is changed to -1 after the export, so finding 3.5
  // again can only come from the file.
  Terrain().TerrainData()->SetVertexHeight(5, 6, 3.5f);
  Answer("terrain.dat");
  D.ButtonExport->click();
  Terrain().TerrainData()->SetVertexHeight(5, 6, -1);
  Answer("terrain.dat");
  D.ButtonImport->click();
  EXPECT_FLOAT_EQ(Terrain().TerrainData()->GetVertexHeight(5, 6), 3.5f);
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  // The height read back is still 3.5 at this point, so a partly applied import would show in the
  // same vertex. The refusal must also give exactly one message, and that must name the file.
  WriteNoise("noise.dat", 4000, 11);
  Answer("noise.dat");
  D.ButtonImport->click();
  EXPECT_FLOAT_EQ(Terrain().TerrainData()->GetVertexHeight(5, 6), 3.5f);
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.dat"), String::npos) << Dialogs->MessageTexts()[0];
  EndNewMapCommand(*Form, nmcModifyTileset, mrCancel);
}

TEST_F(TTerrainWindowsTest, TheResetDialogExportsFillsRemapsAndRefreshesTheWholeTerrain)
{
  Start(128);
  TResetHeightFieldDlg& R = *GetResetHeightFieldDlg();
  R.Project = &Project();
  // Brings the caches to a ready state first; otherwise finding them not ready after the fill
  // would say nothing about the fill.
  Terrain().HeightField()->RebuildStructure();
  ASSERT_TRUE(Terrain().HeightField()->CachesReady());
  // Fill "abc": every vertex 0, and the height field is built anew.
  HeightMapFill(Heights(), 4);
  R.EditHeight->setText("abc");
  R.ButtonFill->click();
  EXPECT_EQ(HeightMapRange(Heights()).Lo, 0);
  EXPECT_EQ(HeightMapRange(Heights()).Hi, 0);
  EXPECT_FALSE(Terrain().HeightField()->CachesReady()) << "every cell is drawn again";
  // Export: a 129 x 129 picture; its range shown.
  for (Integer I = 0; I <= 128; ++I)
    Terrain().TerrainData()->SetVertexHeight(I, 7, -3 + 8 * Single(I) / 128);
  Answer("heights.bmp");
  R.ButtonExportHeightMap->click();
  const TGreyPicture Picture = ReadPicture("heights.bmp");
  EXPECT_EQ(Picture.Width, 129);
  EXPECT_EQ(Picture.Height, 129);
  // The highest height takes the top level: (5 + 3) / 8 * 255 = 255.
  EXPECT_EQ(Picture.Level(128, 7), 255);
  EXPECT_EQ(R.EditMin->text(), "-3");
  EXPECT_EQ(R.EditMax->text(), "5");
  // Apply Min Max 0..10 on -3..5.
  R.EditMin->setText("0");
  R.EditMax->setText("10");
  R.ButtonApplyMinMaxHeightMap->click();
  // The range is stretched linearly, (h + 3) * 10 / 8: -3 becomes 0, 5 becomes 10, and the flat
  // rows at 0 become 3.75.
  EXPECT_FLOAT_EQ(Terrain().TerrainData()->GetVertexHeight(0, 7), 0);
  EXPECT_FLOAT_EQ(Terrain().TerrainData()->GetVertexHeight(128, 7), 10);
  // Import with the range the export showed gives the heights back.
  R.EditMin->setText("-3");
  R.EditMax->setText("5");
  Answer("heights.bmp");
  R.ButtonImportHeightMap->click();
  // One level is 8 / 255 high. Height 1 lies at level 127.5, exactly between two levels, so it is
  // the worst case and may come back half a level, 8 / 510 or about 0.016, off.
  EXPECT_NEAR(Terrain().TerrainData()->GetVertexHeight(64, 7), 1, 8.0f / 510 + 1e-5f);
  // A shift right by 2 moves the row's heights on.
  R.EditMoveOffset->setText("2");
  R.ButtonMoveHMToRight->click();
  // Vertex 66 now holds what vertex 64 held. Vertex 0 has no neighbour two to the left; it keeps
  // the edge height -3 rather than becoming 0.
  EXPECT_NEAR(Terrain().TerrainData()->GetVertexHeight(66, 7), 1, 8.0f / 510 + 1e-5f);
  EXPECT_FLOAT_EQ(Terrain().TerrainData()->GetVertexHeight(0, 7), -3);
  // The borders' edge takes the map's edge heights.
  TXTerrainDataLite& MB = *Terrain().Borders()->Region(brMB);
  // The region's second index runs along the map's first, so its vertex (0, 66) meets the map's
  // (66, 0). That height was 0 before, which lies at level 95.625 and cannot come back exactly; a
  // seam not updated with the map would differ here.
  EXPECT_FLOAT_EQ(MB.GetVertexHeight(0, 66), Terrain().TerrainData()->GetVertexHeight(66, 0));
}

TEST_F(TTerrainWindowsTest, BorderRegionsGoOutAndComeBackAsBitmapsAndTileDataAndBadInputChangesNothing)
{
  Start(64);
  TXTerrainBorders& B = *Terrain().Borders();
  TFormTerrainBorders& W = *GetFormTerrainBorders();
  // Set before the window is given the borders, because that call fills the fields from them.
  B.PolygonOffsetX = 0.1f;
  W.SetTerrainBorders(&B);
  EXPECT_EQ(W.EditPX->text(), "0.1") << "the shortest text of the single";
  W.EditWidth->setText("32");
  W.ButtonApply->click();
  // Fetched after Apply, which resizes the regions: this one is now 32 cells wide and runs the 64
  // cells of the map's side.
  TXTerrainDataLite& MT = *B.Region(brMT);
  ASSERT_EQ(MT.Width(), 32);
  ASSERT_EQ(MT.Height(), 64);
  for (Integer I = 0; I <= 32; ++I)
    for (Integer J = 0; J <= 64; ++J)
      MT.SetVertexHeight(I, J, Single(I * J) / 100 - 2);
  const std::vector<Single> Before(MT.VertexHeights().begin(), MT.VertexHeights().end());
  W.CheckBoxExport->setChecked(true);
  Answer("mt.bmp");
  W.RegionButtons[brMT]->click();
  const TGreyPicture Picture = ReadPicture("mt.bmp");
  // Pictures hold vertices, not cells, so each side is one larger than the region's 32 x 64.
  EXPECT_EQ(Picture.Width, 33);
  EXPECT_EQ(Picture.Height, 65);
  EXPECT_EQ(*std::min_element(Picture.Levels.begin(), Picture.Levels.end()), 0);
  EXPECT_EQ(*std::max_element(Picture.Levels.begin(), Picture.Levels.end()), 255);
  EXPECT_EQ(W.EditMin->text(), "-2");
  EXPECT_EQ(W.EditMax->text(), "18.48") << "the shortest text of the height";
  // Flattened so that the heights compared below can only come from the file. The range fields
  // still hold the -2 and 18.48 the export wrote, and the import uses them.
  HeightMapFill(TXHeightGrid::Of(MT), 0);
  W.CheckBoxExport->setChecked(false);
  Answer("mt.bmp");
  W.RegionButtons[brMT]->click();
  // Levels divide by 256: every height within 1.5/256 of the range, the highest 1/256 below it.
  for (size_t I = 0; I < Before.size(); ++I)
    ASSERT_NEAR(MT.VertexHeights()[I], Before[I], 1.5f * 20.48f / 256 + 1e-4f);
  // The top level 255 is read as 255 / 256 of the range, so the peak returns as 18.48 - 0.08 =
  // 18.4 and not as 18.48.
  EXPECT_NEAR(MT.GetVertexHeight(32, 64), 18.48f - 20.48f / 256, 1e-4f);
  // Tiles out and in: only the tile records change.
  TXTileRecord Record;
  Record.Tiles[0] = 4;
  MT.SetCellTiles(3, 5, Record);
  W.CheckBoxExport->setChecked(true);
  W.CheckBoxTiles->setChecked(true);
  Answer("mt.tiles");
  W.RegionButtons[brMT]->click();
  // Tile and height are both changed after the export. The import must undo the first and leave
  // the second, which shows that the file carries tiles only.
  MT.SetCellTiles(3, 5, TXTileRecord());
  MT.SetVertexHeight(1, 1, 99);
  W.CheckBoxExport->setChecked(false);
  Answer("mt.tiles");
  W.RegionButtons[brMT]->click();
  EXPECT_EQ(MT.GetCellTiles(3, 5).Tiles[0], 4);
  EXPECT_FLOAT_EQ(MT.GetVertexHeight(1, 1), 99) << "heights are not imported with the tiles";
  // A tile data file claiming 100000 x 100000 cells is refused before anything is read.
  {
    std::ofstream Huge(Folder.Program() / "huge.tiles", std::ios::binary);
    // Tile data starts with the two cell counts as four-byte integers. Their product here is
    // 10,000,000,000, which does not fit in 32 bits, so a size check multiplied in Integer would
    // overflow and could let the file through.
    const Integer Side = 100000;
    Huge.write(reinterpret_cast<const char*>(&Side), 4);
    Huge.write(reinterpret_cast<const char*>(&Side), 4);
    Huge << std::string(64, '\1');
  }
  // The boxes still stand at tiles and import from the step before, so this click reads the file
  // as tile data.
  Answer("huge.tiles");
  W.RegionButtons[brMT]->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("100000 x 100000"), String::npos) << Dialogs->MessageTexts()[0];
  EXPECT_EQ(MT.GetCellTiles(3, 5).Tiles[0], 4);
  // Apply sets the width, then stops at a step that is no number.
  const Single Step = B.Step();
  W.EditWidth->setText("48");
  W.EditStep->setText("x");
  W.ButtonApply->click();
  EXPECT_FLOAT_EQ(B.Width(), 48);
  EXPECT_FLOAT_EQ(B.Step(), Step);
  // The list keeps the messages of the whole test: one for the tile file and one for the step.
  EXPECT_EQ(Dialogs->MessageTexts().size(), 2u);
}

TEST_F(TTerrainWindowsTest, ScaleToMinMaxWithOneAndOneKeepsEveryRegionsRangeAndPutsItsHeightsOnLevels)
{
  Start(64);
  TXTerrainBorders& B = *Terrain().Borders();
  TFormTerrainBorders& W = *GetFormTerrainBorders();
  W.SetTerrainBorders(&B);
  // Step 1: the step normalisation keeps every height. The seams the borders smooth afterwards and
  // the row inside them stay 0 like the flat map's.
  W.EditWidth->setText("32");
  W.EditStep->setText("1");
  W.ButtonApply->click();
  TXTerrainDataLite& MT = *B.Region(brMT);
  ASSERT_EQ(MT.Width(), 32);
  for (Integer I = 2; I < MT.Width() - 1; ++I)
    for (Integer J = 2; J < MT.Height() - 1; ++J)
      MT.SetVertexHeight(I, J, Single((I * 7 + J * 3) % 11) - 3);
  const std::vector<Single> Before(MT.VertexHeights().begin(), MT.VertexHeights().end());
  // Equal limits ask for no new range. Each region is put on 256 levels between its own lowest and
  // highest height, so this one should still run from -3 to 7.
  W.EditMin->setText("1");
  W.EditMax->setText("1");
  W.ButtonScaleHMToMinMax->click();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  const TXHeightRange Range = HeightMapRange(TXHeightGrid::Of(MT));
  // The step normalisation recomputes each height from a plane: a rounding error stays.
  EXPECT_NEAR(Range.Lo, -3, 1e-4f);
  EXPECT_NEAR(Range.Hi, 7, 1e-4f);
  for (Integer I = 0; I <= MT.Width(); ++I)
    for (Integer J = 0; J <= MT.Height(); ++J) {
      SCOPED_TRACE(std::to_string(I) + ", " + std::to_string(J));
      // Level 0 is -3 and level 255 is 7. A height of 0 would be level 76.5, between two levels,
      // so it has to move by up to 10 / 510, about 0.02.
      const Single Height = MT.GetVertexHeight(I, J), Level = (Height + 3) * 255 / 10;
      // Heights are stored column by column, Height() + 1 values for each X: vertex (2, 3) of this
      // region is entry 2 * 65 + 3 = 133.
      ASSERT_NEAR(Height, Before[size_t(I) * size_t(MT.Height() + 1) + size_t(J)], 10.0f / 510 + 1e-4f);
      if (I > 0 && I < MT.Width() && J > 0 && J < MT.Height()) {
        ASSERT_NEAR(Level, std::round(Level), 1e-2f) << "inside the seams every height lies on one of 256 levels";
      }
    }
  // Here the lowest and highest heights are equal, so there is no range to divide by.
  EXPECT_FLOAT_EQ(HeightMapRange(TXHeightGrid::Of(*B.Region(brLB))).Hi, 0) << "a flat region stays flat";
}

TEST_F(TTerrainWindowsTest, ReplaceTilesSwapsCornersAsTheTableSaysAndCancelCloses)
{
  Start(64);
  TReplaceTilesDlg& D = *GetReplaceTilesDlg();
  D.SetProject(&Project());
  EXPECT_EQ(D.ComboBoxOldTile->currentIndex(), -1);
  EXPECT_GT(D.ComboBoxOldTile->count(), 5);
  struct TCase { const char* Old; const char* New; bool Swap; std::array<Byte, 4> Result; };
  // Every case starts from the corners {2, 5, 2, 7}. Replacing 2 by 5 gives {5, 5, 5, 7}; swapping
  // also turns the old 5 into 2. Equal indices, a negative one and one beyond the set leave the
  // corners alone.
  const TCase Cases[] = {
      {"2", "5", false, {5, 5, 5, 7}}, {"2", "5", true, {5, 2, 5, 7}}, {"2", "2", true, {2, 5, 2, 7}},
      {"2", "2", false, {2, 5, 2, 7}}, {"-1", "5", false, {2, 5, 2, 7}}, {"2", "99", false, {2, 5, 2, 7}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.Old) + ">" + C.New + (C.Swap ? " swap" : ""));
    TXTileRecord Record;
    Record.Tiles[0] = 2, Record.Tiles[1] = 5, Record.Tiles[2] = 2, Record.Tiles[3] = 7;
    Record.Variant = 77;
    // Written again for each case, because a plain replacement cannot be undone: the new fives
    // look like the one that was there before.
    Terrain().TerrainData()->SetCellTiles(9, 4, Record);
    D.EditOldTileIndex->setText(C.Old);
    D.EditNewTileIndex->setText(C.New);
    D.CheckBoxSwapBothTiles->setChecked(C.Swap);
    D.ButtonOk->click();
    const TXTileRecord Got = Terrain().TerrainData()->GetCellTiles(9, 4);
    EXPECT_EQ((std::array<Byte, 4>{Got.Tiles[0], Got.Tiles[1], Got.Tiles[2], Got.Tiles[3]}), C.Result);
    EXPECT_EQ(Got.Variant, 77);
  }
  D.ComboBoxOldTile->setCurrentIndex(3);
  EXPECT_EQ(D.EditOldTileIndex->text(), "3");
  // Shown first, so that being hidden afterwards is the work of Cancel.
  D.show();
  D.ButtonCancel->click();
  EXPECT_FALSE(D.isVisible());
}

TEST_F(TTerrainWindowsTest, TheCoverReportNamesMissingDataAndMapInfoCountsTheTileCells)
{
  Start(64);
  TXCoverManager& Cover = *Project().Map()->CoverManager();
  TFormCover& C = *GetFormCover();
  C.Project = &Project();
  // An unknown material still gets the view statistics; the error line follows and ends the
  // report. The counts are 0 as nothing has been drawn.
  C.EditTile->setText("no_such_tile");
  C.ButtonGetTileInfo->click();
  EXPECT_EQ(QStringToAnsi(C.MemoTileInfo->toPlainText()),
            "Current view statistic\nRenderMeshCount : 0\nRenderTrisCount : 0\n"
            "Error in MaterialLibrary (Does not exists) : LibMaterialName=no_such_tile");
  // A cover library with one object naming a mesh index the mesh library lacks.
  std::ofstream(Folder.Program() / "covers.cfg") << "section.begin\n tiles : struct.begin\n  [*] : struct.begin\n"
                                                    "   objects : struct.begin\n    [*] : struct.begin\n     MaxFreq = 0.1\n"
                                                    "     meshIndices : struct.begin\n      [*] = 7\n     struct.end\n"
                                                    "    struct.end\n   struct.end\n  struct.end\n struct.end\nsection.end\n";
  Answer("covers.cfg");
  C.ButtonOpenCoverLibrary->click();
  ASSERT_EQ(Cover.Tiles()->Count(), 1);
  // A name the material library does hold, so the report gets past the error above and reaches the
  // cover objects.
  const String Tile = Terrain().HeightField()->MaterialLibrary()->Materials()->GetItem(0)->Name();
  const std::vector<String> Lines = CoverTileReport(Project(), Tile);
  const auto At = std::find(Lines.begin(), Lines.end(), "coverObj.MeshIndices[]=7");
  // Has to stop the test when the line is missing, because the lines after it are read relative to
  // At.
  ASSERT_NE(At, Lines.end());
  EXPECT_EQ(*(At + 1), "Error : Invalid mesh index");
  EXPECT_EQ(*(At + 2), "coverObj.MaterialIndices.Count = 0");
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "coverObj.MaxFreq = 0.1"), Lines.end()) << "the shortest text of the single";
  // "Edit MaterialLibrary ..." shows the library window modally on the cover's material library.
  TForm* Shown = nullptr;
  // The hook receives the form that was to be shown modally and the click returns without waiting
  // for someone to close it. It holds a reference to the local Shown, so it is removed right after
  // the click.
  TForm::SetModalRefusal([&](TForm& AForm) { Shown = &AForm; });
  C.ButtonEditMaterialLibrary->click();
  TForm::SetModalRefusal(nullptr);
  ASSERT_EQ(Shown, GetFormQVRMaterialLibrary());
  EXPECT_EQ(GetFormQVRMaterialLibrary()->ClassMaterialLibrary(), Cover.MaterialLibrary());
  // Random bytes as a cover library: refused with the file's name, the library as it was.
  WriteNoise("noise.cfg", 1500, 3);
  Answer("noise.cfg");
  C.ButtonOpenCoverLibrary->click();
  EXPECT_EQ(Cover.Tiles()->Count(), 1);
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg"), String::npos);

  const std::vector<String> Info = MapInfoReport(Project());
  ASSERT_EQ(Info.size(), 8u);
  EXPECT_EQ(Info[6], "Tile material : 1");
  // A new 64 x 64 map is all one tile: 64 * 64 = 4096 cells.
  EXPECT_EQ(Info[7], "grass : 4096");
}

TEST_F(TTerrainWindowsTest, TheMiniMapEditorTakesDefaultsForBadTextAndSymbolsArePickedOnTheImage)
{
  Start(64);
  // Lives on the test's stack, while the editor windows stay until the fixture is destroyed. They
  // hold on to it, so both are detached at the end of the test.
  TXMiniMap MiniMap;
  TMiniMapEditor& E = *GetMiniMapEditor();
  E.SetMiniMap(nullptr);
  EXPECT_FALSE(E.EditImageWidth->isEnabled());
  E.SetMiniMap(&MiniMap);
  struct TCase { QLineEdit* Edit; const char* Text; std::function<double()> Value; double Expected; };
  // Empty text gives the field's default, 9000 is cut to 4096, and a comma is read as a decimal
  // point. Value is a function because it must read the mini-map after the text has been set. The
  // image width is left at 2, which the saved file is checked for later.
  const TCase Cases[] = {
      {E.EditImageWidth, "", [&] { return MiniMap.TextureWidth(); }, 256},
      {E.EditImageWidth, "2", [&] { return MiniMap.TextureWidth(); }, 2},
      {E.EditImageHeight, "9000", [&] { return MiniMap.TextureHeight(); }, 4096},
      {E.EditFrustumLineWidth, "", [&] { return MiniMap.FrustumLineStyle()->LineWidth(); }, 1.0},
      {E.EditFrustumLinePattern, "", [&] { return MiniMap.FrustumLineStyle()->LinePattern(); }, 65535},
      {E.EditWidth, "0,5", [&] { return MiniMap.Width(); }, 0.5},
      {E.EditWidth, "0.5", [&] { return MiniMap.Width(); }, 0.5},
      {E.EditHeight, "", [&] { return MiniMap.Height(); }, 256},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    C.Edit->setText(C.Text);   // written as it changes, without Enter
    EXPECT_DOUBLE_EQ(C.Value(), C.Expected);
  }
  // The position through the shared vector dialog, the frustum colour through the colour dialog.
  TVectorEditorForm* Vector = GetVectorEditorForm();
  // The click on ButtonPosition does not return until the dialog is closed, so the entries and the
  // press on BBok are queued beforehand and run inside the dialog's own event loop. Y is not
  // touched and stays 0.
  QTimer::singleShot(0, Vector, [Vector] {
    Vector->findChild<QLineEdit*>("EDx")->setText("1,5");
    Vector->findChild<QLineEdit*>("EDz")->setText("-2");
  });
  Vector->ClickInTurn({"BBok"}, 20);
  E.ButtonPosition->click();
  EXPECT_FLOAT_EQ(MiniMap.Position()->X(), 1.5f);
  EXPECT_FLOAT_EQ(MiniMap.Position()->Z(), -2);
  EXPECT_EQ(E.EditPosition->text(), "(1.5; 0; -2)");
  TColorEditorForm* Colour = GetColorEditorForm();
  QTimer::singleShot(0, Colour, [Colour] { Colour->findChild<QLineEdit*>("AlphaEdit")->setText("500"); });
  Colour->ClickInTurn({"ButtonApply"}, 20);
  E.ButtonFrustumLineColor->click();
  EXPECT_FLOAT_EQ(MiniMap.FrustumLineStyle()->LineColor()->Color().W, 0.5f) << "the alpha too (in thousandths)";

  TFrmMMPrimitivesCollection& P = *GetFrmMMPrimitivesCollection();
  // This window edits the same mini-map as E, so its changes are read back through MiniMap, and E
  // saves them too.
  P.SetCollection(MiniMap.PrimitivesCollection());
  P.ButtonAddPrimitive->click();
  ASSERT_EQ(MiniMap.PrimitiveItems().Count(), 1);
  Answer("data\\gui\\minimap_symbols.bmp");
  P.ButtonLoadImage->click();
  ASSERT_TRUE(P.HasImage());
  // Only the end of the name is compared, without regard to case, so a folder in front of it is
  // accepted.
  EXPECT_TRUE(AnsiEndsText("data\\gui\\minimap_symbols.bmp", MiniMap.PrimitivesTextureName()));
  // Pressing sets one corner and moving sets the opposite one. On the 256-pixel image, X 64
  // becomes 64 / 256 = 0.25 and Y 160 becomes 0.625; the size stays in pixels, 128 - 64 = 64 by
  // 160 - 128 = 32.
  P.ImageMaterialMouseDown(QPoint(64, 128));
  P.ImageMaterialMouseMove(QPoint(128, 160));
  const TXMMPrimitiveItem& Item = *MiniMap.PrimitiveItems().GetItem(0);
  EXPECT_FLOAT_EQ(Item.LeftTop.X, 0.25f);
  EXPECT_FLOAT_EQ(Item.RightBottom.Y, 0.625f);
  EXPECT_FLOAT_EQ(Item.Width, 64);
  EXPECT_FLOAT_EQ(Item.Height, 32);
  EXPECT_EQ(P.ImageMaterial->Rectangle(), QRect(64, 128, 64, 32));
  // A right-bottom corner left of the left-top is stored as the left-top.
  P.EditPrimitiveUV_RBX->setValue(10);
  EXPECT_FLOAT_EQ(MiniMap.PrimitiveItems().GetItem(0)->RightBottom.X, 0.25f);
  EXPECT_FLOAT_EQ(MiniMap.PrimitiveItems().GetItem(0)->Width, 0);
  P.EditPrimitiveName->setText("  tower ");
  EXPECT_EQ(P.ListBoxPrimitives->item(0)->text(), "tower");
  // Saved and read back into another mini-map.
  Answer("mm.cfg");
  E.ButtonSave->click();
  // A fresh object, so every value checked on it has come from the file.
  TXMiniMap Again;
  ASSERT_TRUE(Again.LoadFromFile(File("mm.cfg")));
  ASSERT_EQ(Again.PrimitiveItems().Count(), 1);
  EXPECT_EQ(Again.PrimitiveItems().GetItem(0)->Name, "tower");
  EXPECT_FLOAT_EQ(Again.PrimitiveItems().GetItem(0)->LeftTop.Y, 0.5f);
  EXPECT_EQ(Again.TextureWidth(), 2);
  EXPECT_EQ(Again.PrimitivesTextureName(), MiniMap.PrimitivesTextureName());
  // Removing the last item selects the new last line (none here).
  P.ButtonRemovePrimitive->click();
  EXPECT_EQ(MiniMap.PrimitiveItems().Count(), 0);
  EXPECT_EQ(P.StaticTextSize->text(), "-");
  // Lets go of MiniMap and its collection before they are destroyed at the end of this scope.
  E.SetMiniMap(nullptr);
  P.SetCollection(nullptr);
}

// Runs the editor as a separate process, so results are judged by exit status, output text and
// files. Later runs use files of earlier ones, heights.bmp and new.map, so their order matters and
// each status is asserted before its file is read.
TEST(TerrainWindowsProgram, TheToolRunsWriteAndShowTheirFilesAndRefuseHostileOnes)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const auto Temp = [&](const char* AName) { return (Editor.Temp() / AName).string(); };
  // Counts the different colours on every third pixel of every third row. A blank picture gives 1,
  // and one that is missing or unreadable has no size and gives 0, so the lower bounds below also
  // catch a shot that was never written.
  const auto Colours = [](const std::string& AShot) {
    const QImage Picture(QString::fromStdString(AShot));
    std::set<QRgb> Seen;
    for (int Y = 0; Y < Picture.height(); Y += 3)
      for (int X = 0; X < Picture.width(); X += 3)
        Seen.insert(Picture.pixel(X, Y));
    return Seen.size();
  };
  const TEditorRun Reset = Editor.Run({"--window", "TResetHeightFieldDlg", "--new", "128", "--set", "CheckBoxRandom=1",
                                       "--click", "Fill", "--save", Temp("heights.bmp"), "--shot", Temp("reset.png")},
                                      Offscreen);
  ASSERT_EQ(Reset.Status, 0) << Reset.Err;
  const QImage Heights(QString::fromStdString(Temp("heights.bmp")));
  EXPECT_EQ(Heights.width(), 129);
  EXPECT_GT(Colours(Temp("heights.bmp")), 16u) << "random hills in many greys";
  EXPECT_GT(Colours(Temp("reset.png")), 4u);
  const TEditorRun Borders = Editor.Run({"--window", "TFormTerrainBorders", "--open", Temp("heights.bmp"), "--shot",
                                         Temp("borders.png")},
                                        Offscreen);
  ASSERT_EQ(Borders.Status, 0) << Borders.Err;
  EXPECT_GT(Colours(Temp("borders.png")), 4u);
  const TEditorRun Info = Editor.Run({"--window", "TFormMapInfo", "--new", "64", "--print", "Memo", "--shot", Temp("info.png")},
                                     Offscreen);
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  EXPECT_NE(Info.Out.find("Tile material : 1\ngrass : 4096\n"), std::string::npos) << Info.Out;
  // Width and height differ on purpose. The saved map is opened by the next run, whose height
  // picture must be 65 x 33, so swapped sides would show.
  const TEditorRun New = Editor.Run({"--window", "TNewMapDlg", "--set", "ComboBoxMapWidth=64 (64)", "--set",
                                     "ComboBoxMapHeight=32 (32)", "--click", "OKBtn", "--save-map", Temp("new.map")},
                                    Offscreen);
  ASSERT_EQ(New.Status, 0) << New.Err;
  const TEditorRun Size = Editor.Run({"--window", "TResetHeightFieldDlg", "--map", Temp("new.map"), "--save", Temp("new.bmp")},
                                     Offscreen);
  ASSERT_EQ(Size.Status, 0) << Size.Err;
  EXPECT_EQ(QImage(QString::fromStdString(Temp("new.bmp"))).size(), QSize(65, 33));

  // Hostile files: the reader's message, status 1, no picture.
  std::mt19937 Random(96);
  std::string Noise(3000, '\0');
  for (char& C : Noise)
    C = char(Random());
  WriteTestFile(Temp("noise.bin"), Noise);
  // Starts from the real header, so the file is still recognised as a bitmap. Bytes 18 and 22 of a
  // BMP hold its width and height; 60000 * 60000 = 3,600,000,000 exceeds a signed 32-bit integer,
  // and 200 bytes cannot hold such a picture.
  std::string Huge = Editor.Read(Temp("heights.bmp")).substr(0, 200);
  const Integer Side = 60000;
  std::memcpy(Huge.data() + 18, &Side, 4);
  std::memcpy(Huge.data() + 22, &Side, 4);
  WriteTestFile(Temp("huge.bmp"), Huge);
  std::string Tiles(64, '\1');
  const Integer Cells = 100000;
  std::memcpy(Tiles.data(), &Cells, 4);
  std::memcpy(Tiles.data() + 4, &Cells, 4);
  WriteTestFile(Temp("huge.tiles"), Tiles);
  // Message is the part of the error output that must appear: the file's name, or the size the
  // file claims.
  struct THostile { std::vector<std::string> Args; const char* Message; };
  const THostile Cases[] = {
      {{"--window", "TNewMapDlg", "--bind", "modify", "--open", Temp("noise.bin")}, "noise.bin"},
      {{"--window", "TResetHeightFieldDlg", "--open", Temp("huge.bmp")}, "60000 x 60000"},
      {{"--window", "TFormTerrainBorders", "--set", "CheckBoxTiles=1", "--open", Temp("huge.tiles")}, "100000 x 100000"},
      {{"--window", "TFormCover", "--open", Temp("noise.bin")}, "noise.bin"},
      {{"--window", "TFormCover", "--file", Temp("noise.bin"), "--click", "ButtonOpenMeshLibrary"}, "noise.bin"},
      {{"--window", "TFrmMMPrimitivesCollection", "--open", Temp("noise.bin")}, "noise.bin"},
      {{"--window", "TMiniMapEditor", "--open", Temp("noise.bin")}, "noise.bin"},
  };
  for (const THostile& C : Cases) {
    SCOPED_TRACE(C.Args[1]);
    std::vector<std::string> Args = C.Args;
    // The shot is asked for last and must not be written once the file is refused. All cases share
    // the name, so a picture left by one would fail the later ones too.
    Args.insert(Args.end(), {"--shot", Temp("none.png")});
    const TEditorRun Bad = Editor.Run(Args, Offscreen);
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_NE(Bad.Err.find(C.Message), std::string::npos) << Bad.Err;
    EXPECT_FALSE(std::filesystem::exists(Temp("none.png")));
  }
}
