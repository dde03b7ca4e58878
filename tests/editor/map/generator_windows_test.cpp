// The generator windows in this process over a copy of the sample project with a 64 x 64 map: the
// terrain generator window over a small generator set made here (two local sets, one climatic zone
// named like a group node with one child of each kind), its item dialogs, the light pattern
// windows, the global map window and the decal connection window; then the editor's --window runs
// of them as a separate program, hostile files included.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "editor/environment/environment_windows.h"
#include "editor/environment/light_pattern_forms.h"
#include "editor/map/decal_connection_form.h"
#include "editor/map/generator_item_dialogs.h"
#include "editor/map/global_map_form.h"
#include "editor/map/map_gen_form.h"
#include "editor/map/map_windows.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms/progress_form.h"
#include "forms_test_support.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/environment/light_patterns.h"
#include "game/generator/decal_positions.h"
#include "game/generator/decal_sets.h"
#include "game/generator/generators.h"
#include "game/objects/track_node_set.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/resource.h"
#include "game/terrain/decals.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "platform/event_loop.h"
#include "platform/program.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Drives the generator, light pattern, global map and decal windows through their controls and
// compares the result in the project's own objects. BuildGeneratorSet supplies the small set that
// most tree tests start from, and Node, Pick and Open stand in for a user finding, clicking and
// double-clicking a tree node. Answers to dialogs are queued in Dialogs before the click that
// asks, and messages collect there until ClearCalls. Items are held by reference across edits, so
// a test must not use one after its collection was cleared or read anew. The last test starts the
// editor itself.
class TGeneratorWindowsTest : public ::testing::Test
{
protected:
  TGeneratorWindowsTest()
  {
    // The last argument 0 keeps a value already set outside, so these two are defaults for a
    // machine without sound or display. They are set before the form is created, while they can
    // still take effect.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    // The copied settings are changed before FormCreate, because the project is read from them
    // there.
    Folder.SetKey(Folder.Program() / "data" / "resources" / "resource.cfg", "RacesFileName", "races\\races.cfg");
    RegisterMapWindows();
    RegisterEnvironmentWindows();
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    // This is an EXPECT because the ASSERT forms cannot be used in a constructor.
    EXPECT_TRUE(Form->FormCreate());
    Form->NotifyMapReplaced();
    Project().NewMap(64, 64, 0);
  }
  ~TGeneratorWindowsTest() override
  {
    // The form goes before the tool windows are cleared, and the program kind is put back last, so
    // a later test in the same process does not start as the editor.
    Form.reset();
    ClearToolWindows();
    SetProgramKind(pkEngine);
  }

  TXProject& Project() const { return *Form->Project(); }
  TXMapGenerator& Gen() const { return *Project().MapGen(); }
  TXClimaticZoneItem& Zone() const { return *Gen().ClimaticZones()->GetItem(0); }

  // Two local sets and one zone named like a group node, with one child of each kind.
  void BuildGeneratorSet()
  {
    // The tests count on this layout: local set 0 is "flat" and 1 is "rough", the single zone has
    // one child of each kind, and its light pattern lies under the first season. The old
    // collections are cleared first, so the sample's own items do not shift these indices.
    TXMapGenerator& G = Gen();
    G.LocalParams()->Clear();
    TXTerrainLocalParamsItem* Flat = G.LocalParams()->Add();
    Flat->Name = "flat";
    Flat->MaxHillsHeight = 2;
    G.LocalParams()->Add()->Name = "rough";
    G.ClimaticZones()->Clear();
    TXClimaticZoneItem* Z = G.ClimaticZones()->Add();
    // The zone bears the text of a group node, and so does the preset below. Code that told tree
    // nodes apart by their text would take one for the other.
    Z->Name = "Pattern covers";
    TXHeightTileZoneItem* Low = Z->HeightTileZonesCollection.Add();
    Low->Name = "Low";
    Low->MaxHeight = 10000;
    Low->TileCovers.Add()->Covers[0].TileName = "grass";
    TXAngleTileZoneItem* Steep = Z->AngleTileZonesCollection.Add();
    Steep->MinAngle = 30;
    Steep->MaxAngle = 90;
    Steep->Covers[0].TileName = "rock";
    TXPatternCover* Hills = Z->PatternCoverList.AddPatternCover();
    Hills->PatternName = "hill";
    Hills->Name = "Hills";
    Hills->LocalZones.AddZone()->LocalItemName = "rough";
    TXTerrainLocalPreset* Preset = Z->TerrainLocalPresetList.AddTerrainLocalPreset();
    Preset->Name = "Height tile zones";
    TXTerrainLocalParams* Entry = Preset->AddParams();
    Entry->ItemName = "rough";
    // "rough" is the preset's one entry with frequency 1 on the map and on the border, so cells
    // drawn from this preset have a known result: set 1.
    Entry->MapFrequency = 1;
    Entry->BorderFrequency = 1;
    TXLightPatternItem* Day = Z->LightPatterns[0].AddLightPatternItem();
    Day->ID = "Day";
    Day->Frequency = 0.25f;
    // The current zone is chosen before Prepare, so that Prepare works on the finished set with
    // its current zone in place.
    G.ClimaticZones()->SetCurrentIndex(0);
    G.Prepare();
  }
  TFormMapGen& OpenMapGen()
  {
    // The set has to exist before the window opens, since the window fills its tree and lists from
    // the generator when it is shown.
    BuildGeneratorSet();
    return static_cast<TFormMapGen&>(*OpenToolWindow(*Form, "TFormMapGen"));
  }
  QTreeWidgetItem* Node(const TFormMapGen& AWindow, const QStringList& APath) const
  {
    // Walks down from the invisible root, one text per level, and takes the first child that
    // matches. A missing step gives null, which the tests also use to show that a node is not
    // there; among siblings of equal text the later ones cannot be reached.
    QTreeWidgetItem* At = AWindow.TreeViewClimaticZones->invisibleRootItem();
    for (const QString& Text : APath) {
      QTreeWidgetItem* Next = nullptr;
      for (int I = 0; I < At->childCount() && !Next; ++I)
        if (At->child(I)->text(0) == Text)
          Next = At->child(I);
      if (!Next)
        return nullptr;
      At = Next;
    }
    return At;
  }
  void Pick(TFormMapGen& AWindow, QTreeWidgetItem* ANode)
  {
    ASSERT_NE(ANode, nullptr);
    // Making an item current from code does not emit itemClicked, so the signal is sent by hand
    // after it, in the order a real click has. A null node fails here and ends this helper, but
    // the calling test goes on.
    AWindow.TreeViewClimaticZones->setCurrentItem(ANode);
    emit AWindow.TreeViewClimaticZones->itemClicked(ANode, 0);
  }
  void Open(TFormMapGen& AWindow, QTreeWidgetItem* ANode)
  {
    ASSERT_NE(ANode, nullptr);
    // As in Pick, the node is made current first and the signal follows, because the window may
    // look at the current node as well as at the one passed.
    AWindow.TreeViewClimaticZones->setCurrentItem(ANode);
    emit AWindow.TreeViewClimaticZones->itemDoubleClicked(ANode, 0);
  }
  // A checksum of every vertex height of the map.
  uint64_t HeightsChecksum() const
  {
    TXTerrainData& Data = *Project().Terrain()->TerrainData();
    uint64_t Hash = 1469598103934665603ull;
    // Both loops include the upper bound, as a row of cells has one more vertex than cells: a 64 x
    // 64 map has 65 x 65 = 4225 heights.
    for (Integer X = 0; X <= Data.Width(); ++X)
      for (Integer Y = 0; Y <= Data.Height(); ++Y) {
        const Single H = Data.GetVertexHeight(X, Y);
        uint32_t Bits = 0;
        // The bits of the float are hashed, not its value, so equal sums mean the same heights to
        // the last bit. The multiplier is odd, so a change in a single vertex cannot cancel out in
        // the steps after it.
        std::memcpy(&Bits, &H, sizeof(Bits));
        Hash = (Hash ^ Bits) * 1099511628211ull;
      }
    return Hash;
  }
  template <class T> static String Saved(const T& AObject)
  {
    TStringStream S;
    AObject.SaveToStream(&S);
    return S.DataString();
  }
  String AllGeneratorFiles() const
  {
    // The three parts are joined into one text, so a load that changed just one of them still
    // shows as a difference.
    return Saved(*Gen().GlobalParams()) + Saved(*Gen().LocalParams()) + Saved(*Gen().ClimaticZones());
  }
  String ProgramFile(const char* ARelative) const { return NativeToEngineName((Folder.Program() / ARelative).string()); }
  std::string Noise(std::size_t ASize, unsigned ASeed) const
  {
    // The caller picks the seed, so each use has its own bytes and the same ones on every run.
    std::mt19937 Random(ASeed);
    std::string Bytes(ASize, '\0');
    for (char& C : Bytes)
      C = char(Random());
    return Bytes;
  }

  // Members are destroyed from the last to the first, so the folder outlasts the form and the
  // dialogs that work with files in it.
  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
};

struct TNodeCase
{
  QStringList Path;
  TMapCoverNodeKind Kind;
  // The button states expected after a click on the node: whether something can be added under it,
  // and whether it can be deleted itself.
  bool Add, Delete;
};

}  // namespace

TEST_F(TGeneratorWindowsTest, TreeNodesKnowTheirKindAndItemWhateverTheirNames)
{
  BuildGeneratorSet();
  Form->Action("AdvancedMapGeneratorItem")->trigger();
  TFormMapGen& W = *GetFormMapGen();
  ASSERT_TRUE(W.isVisible()) << "the Advanced menu opens the window";
  const QString Z = "Pattern covers";
  // The table fixes what a node's text is made of. A pattern cover shows its PatternName "hill",
  // not its Name "Hills", and the angle zone, tile cover and preset entry show their number. The
  // same two texts appear on nodes of different kinds, where only the path tells them apart.
  const TNodeCase Cases[] = {
      {{"Climatic zones"}, mnRoot, true, false},
      {{"Climatic zones", Z}, mnZone, false, true},
      {{"Climatic zones", Z, "Height tile zones"}, mnHeightGroup, true, false},
      {{"Climatic zones", Z, "Height tile zones", "Low"}, mnHeightZone, true, true},
      {{"Climatic zones", Z, "Height tile zones", "Low", "0"}, mnTileCover, false, true},
      {{"Climatic zones", Z, "Angle tile zones"}, mnAngleGroup, true, false},
      {{"Climatic zones", Z, "Angle tile zones", "0"}, mnAngleZone, false, true},
      {{"Climatic zones", Z, "Pattern covers"}, mnPatternGroup, true, false},
      {{"Climatic zones", Z, "Pattern covers", "hill"}, mnPatternCover, false, true},
      {{"Climatic zones", Z, "Local presets"}, mnPresetGroup, true, false},
      {{"Climatic zones", Z, "Local presets", "Height tile zones"}, mnPreset, true, true},
      {{"Climatic zones", Z, "Local presets", "Height tile zones", "0"}, mnPresetEntry, false, true},
      {{"Climatic zones", Z, "Light patterns"}, mnLightGroup, false, false},
      {{"Climatic zones", Z, "Light patterns", "Summer"}, mnSeason, true, false},
      {{"Climatic zones", Z, "Light patterns", "Summer", "Day"}, mnLightItem, false, true},
  };
  for (const TNodeCase& C : Cases) {
    SCOPED_TRACE(C.Path.join('/').toStdString());
    QTreeWidgetItem* N = Node(W, C.Path);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(TFormMapGen::NodeKind(N), C.Kind);
    // Both buttons are first put into the opposite of the expected state. A match after Pick
    // therefore proves that the click set them, and not that they were left so by the row before.
    W.ButtonAddMapCover->setEnabled(!C.Add);
    W.ButtonDeleteMapCover->setEnabled(!C.Delete);
    Pick(W, N);
    EXPECT_EQ(W.ButtonAddMapCover->isEnabled(), C.Add);
    EXPECT_EQ(W.ButtonDeleteMapCover->isEnabled(), C.Delete);
    EXPECT_EQ(W.ButtonSetClimaticZone->isEnabled(), C.Kind == mnZone);
    EXPECT_EQ(W.EditTerrainLocalPresetName->isEnabled(), C.Kind == mnPreset);
  }

  // The zone named "Pattern covers" is a zone: renaming it renames the zone, not a group.
  Pick(W, Node(W, {"Climatic zones", Z}));
  // The zone's name is stored as it is typed, without an Apply, and the node's text follows. The
  // paths below therefore start with "Temperate".
  W.EditClimaticZoneName->setText("Temperate");
  EXPECT_EQ(Zone().Name, "Temperate");
  EXPECT_EQ(W.EditCurrentClimaticZone->text(), "Temperate");
  // The preset named "Height tile zones" adds an entry to itself, not a height tile zone.
  Pick(W, Node(W, {"Climatic zones", "Temperate", "Local presets", "Height tile zones"}));
  W.ButtonAddMapCover->click();
  // The two counts belong together: the new entry went into the preset, 1 to 2, while the height
  // zones of the like-named group stayed at 1.
  EXPECT_EQ(Zone().TerrainLocalPresetList.GetItem(0)->Count(), 2);
  EXPECT_EQ(Zone().HeightTileZonesCollection.Count(), 1);
  EXPECT_NE(Node(W, {"Climatic zones", "Temperate", "Local presets", "Height tile zones", "1"}), nullptr);
  // Double-clicks open the dialog of the node's kind on the node's own item.
  Open(W, Node(W, {"Climatic zones", "Temperate", "Pattern covers", "hill"}));
  // The dialog is compared by the address of its item, which a wrong item with equal contents
  // would not pass.
  EXPECT_EQ(GetPatternCoverForm()->Cover(), Zone().PatternCoverList.GetItem(0));
  EXPECT_TRUE(GetPatternCoverForm()->isVisible());
  Open(W, Node(W, {"Climatic zones", "Temperate", "Local presets", "Height tile zones", "1"}));
  EXPECT_EQ(GetLocalParamsItemForm()->Params(), Zone().TerrainLocalPresetList.GetItem(0)->GetItem(1));
  Open(W, Node(W, {"Climatic zones", "Temperate", "Light patterns", "Summer", "Day"}));
  EXPECT_EQ(GetLightPatternItemForm()->LightPattern(), Zone().LightPatterns[0].GetItem(0));
  // Deleting the preset deletes that preset and renumbers nothing else; deleting the zone empties the tree.
  Pick(W, Node(W, {"Climatic zones", "Temperate", "Local presets", "Height tile zones"}));
  W.ButtonDeleteMapCover->click();
  EXPECT_EQ(Zone().TerrainLocalPresetList.Count(), 0);
  EXPECT_EQ(Zone().HeightTileZonesCollection.Count(), 1);
  EXPECT_EQ(GetLocalParamsItemForm()->Params(), nullptr) << "the dialog let go of the deleted entry";
  Pick(W, Node(W, {"Climatic zones", "Temperate"}));
  // The zone was the current one and owned the light pattern still open in its dialog. Both
  // references have to be gone afterwards, as they would point at freed items.
  W.ButtonDeleteMapCover->click();
  EXPECT_EQ(Gen().ClimaticZones()->Count(), 0);
  EXPECT_EQ(Gen().ClimaticZones()->GetCurrent(), nullptr);
  EXPECT_EQ(W.EditCurrentClimaticZone->text(), "");
  EXPECT_EQ(GetLightPatternItemForm()->LightPattern(), nullptr);
  // A new zone from the root: its five groups at once, the season nodes from the next rebuild.
  Dialogs->QueueInput(true, u"Desert");
  Pick(W, Node(W, {"Climatic zones"}));
  W.ButtonAddMapCover->click();
  ASSERT_EQ(Gen().ClimaticZones()->Count(), 1);
  EXPECT_EQ(Gen().ClimaticZones()->GetItem(0)->Name, "Desert");
  EXPECT_EQ(Node(W, {"Climatic zones", "Desert"})->childCount(), 5);
  EXPECT_EQ(Node(W, {"Climatic zones", "Desert", "Light patterns"})->childCount(), 0);
  W.RefreshMapCovers();
  EXPECT_EQ(Node(W, {"Climatic zones", "Desert", "Light patterns"})->childCount(), 4);
}

TEST_F(TGeneratorWindowsTest, DialogsHoldTheirItemAndNeverWriteIntoARebuiltTree)
{
  TFormMapGen& W = OpenMapGen();
  Open(W, Node(W, {"Climatic zones", "Pattern covers", "Height tile zones", "Low"}));
  THeightTileZoneForm& D = *GetHeightTileZoneForm();
  ASSERT_EQ(D.Zone(), Zone().HeightTileZonesCollection.GetItem(0));
  EXPECT_EQ(D.EditMaxHeight->text(), "10000");
  D.EditName->setText("Meadow");
  D.EditMinHeight->setText("1.5");
  // Typed text is marked but not stored; Apply stores it and takes the mark away. The pair of
  // checks around the click shows both halves.
  EXPECT_TRUE(ChangeMarked(D.EditName));
  D.ButtonApply->click();
  EXPECT_EQ(Zone().HeightTileZonesCollection.GetItem(0)->Name, "Meadow");
  EXPECT_FLOAT_EQ(Zone().HeightTileZonesCollection.GetItem(0)->MinHeight, 1.5f);
  EXPECT_FALSE(ChangeMarked(D.EditName));
  QTreeWidgetItem* Meadow = Node(W, {"Climatic zones", "Pattern covers", "Height tile zones", "Meadow"});
  ASSERT_NE(Meadow, nullptr) << "Apply gives the node the new name";
  EXPECT_EQ(Meadow->child(0)->text(0), "0") << "the tile cover nodes keep their numbers";

  // The zones read anew: the tree is rebuilt and the dialog lets go of the freed item.
  const std::string File = (Folder.Program() / "zones.cfg").string();
  // The file is saved after the renaming, so the zones read back hold "Meadow" again. The tree
  // looks the same as before although each of its items is a new object.
  ASSERT_TRUE(Gen().ClimaticZones()->SaveToFile(NativeToEngineName(File)));
  Dialogs->QueueFileName(true, NativeToEngineName(File));
  W.ButtonLoadTileCoversParameters->click();
  EXPECT_EQ(D.Zone(), nullptr);
  EXPECT_FALSE(D.isVisible());
  // The dialog is hidden, but its controls can still be worked from code. Apply with no item must
  // write nothing: neither into the freed zone nor into the new one that took its place.
  D.EditName->setText("Stale");
  D.ButtonApply->click();
  EXPECT_EQ(Zone().HeightTileZonesCollection.GetItem(0)->Name, "Meadow");
  EXPECT_EQ(Node(W, {"Climatic zones", "Pattern covers", "Height tile zones", "Stale"}), nullptr);
}

TEST_F(TGeneratorWindowsTest, AnApplyStopsAtTheFirstBadBoxAndNamesIt)
{
  TFormMapGen& W = OpenMapGen();
  // The pattern cover dialog: the boxes before Max Angle are stored, the ones after it are not.
  Open(W, Node(W, {"Climatic zones", "Pattern covers", "Pattern covers", "hill"}));
  TPatternCoverForm& C = *GetPatternCoverForm();
  // Min Height comes before Max Angle in the order of storing, Max Delta Height and Last Stand
  // after it. Of the four changes the 7 is therefore stored, while the delta stays at its default
  // 100 and Last Stand at false.
  C.EditMinHeight->setText("7");
  C.EditMaxAngle->setText("steep");
  C.EditMaxDeltaHeight->setText("50");
  C.CheckBoxLastStand->setChecked(true);
  C.ButtonApply->click();
  ASSERT_FALSE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Max Angle: 'steep' is not a valid floating point value");
  const TXPatternCover& Hill = *Zone().PatternCoverList.GetItem(0);
  EXPECT_FLOAT_EQ(Hill.MinHeight, 7);
  EXPECT_FLOAT_EQ(Hill.MaxDeltaHeight, 100);
  EXPECT_FALSE(Hill.LastStand);
  EXPECT_TRUE(ChangeMarked(C.EditMinHeight)) << "the colouring stays";
  // The global group: the key before it is stored, a cell resolution that is no number stops there.
  W.EditRandomKey->setText("12345");
  W.EditCellsResolution->setText("five");
  W.ButtonApplyGlobalParams->click();
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Cells Resolution: 'five' is not a valid integer value");
  // The key was stored before the bad box was met, yet its edit keeps the mark: marks are cleared
  // when an Apply gets through, not box by box.
  EXPECT_EQ(Gen().RandomState, 12345);
  EXPECT_EQ(Gen().GlobalParams()->CellsResolution, 5);
  EXPECT_TRUE(ChangeMarked(W.EditRandomKey)) << "still marked";
  // Any whole number is stored; the grid shows at most the generator's 64 a side.
  for (const auto& [Typed, Shown] : {std::pair{"0", 1}, std::pair{"100", 64}, std::pair{"5", 5}}) {
    // The stored number and the grid size part at the ends: 0 is stored but shows 1 column, and
    // 100 is stored but shows 64. Going back to 5 returns the window to its usual size for the
    // steps below.
    W.EditCellsResolution->setText(Typed);
    W.ButtonApplyGlobalParams->click();
    EXPECT_EQ(Gen().GlobalParams()->CellsResolution, std::atoi(Typed));
    EXPECT_EQ(W.StringGridParams->columnCount(), Shown) << Typed;
    EXPECT_FALSE(ChangeMarked(W.EditCellsResolution));
  }
  // A local set: the name and the boxes before the bad one are stored.
  W.ListBoxParamsCollection->setCurrentRow(0);
  W.EditLocalParamsItemName->setText("level");
  W.EditMaxHillsHeight->setText("3");
  W.EditOffsetRadius->setText("far");
  W.EditMaxHeight->setText("9");
  W.ButtonApplyLocalParams->click();
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Offset Radius [0..]: 'far' is not a valid floating point value");
  const TXTerrainLocalParamsItem& Flat = *Gen().LocalParams()->GetItem(0);
  EXPECT_EQ(Flat.Name, "level");
  EXPECT_FLOAT_EQ(Flat.MaxHillsHeight, 3);
  EXPECT_FLOAT_EQ(Flat.MaxHeight, 0);
  // The light pattern item window: the ID is stored before the frequency fails, the node keeps its text.
  Open(W, Node(W, {"Climatic zones", "Pattern covers", "Light patterns", "Summer", "Day"}));
  TLightPatternItemForm& L = *GetLightPatternItemForm();
  EXPECT_EQ(L.EditLightPatternFrequency->text(), "0.250000000");
  // The entry is looked up by its text, so the test does not depend on the order of the patterns
  // in the box.
  L.ComboBoxLightPatternID->setCurrentIndex(L.ComboBoxLightPatternID->findText("Dusk"));
  EXPECT_EQ(Zone().LightPatterns[0].GetItem(0)->ID, "Day") << "a choice without Apply changes nothing";
  L.EditLightPatternFrequency->setText("often");
  EXPECT_TRUE(ChangeMarked(L.EditLightPatternFrequency));
  // A half-done Apply: the ID is already "Dusk" while the node still says "Day", because the node
  // gets its text only after the frequency has converted. The second Apply, with "0,5", brings the
  // two together.
  L.ButtonApply->click();
  EXPECT_EQ(Zone().LightPatterns[0].GetItem(0)->ID, "Dusk");
  EXPECT_FLOAT_EQ(Zone().LightPatterns[0].GetItem(0)->Frequency, 0.25f);
  EXPECT_NE(Node(W, {"Climatic zones", "Pattern covers", "Light patterns", "Summer", "Day"}), nullptr);
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Frequency: 'often' is not a valid floating point value");
  L.EditLightPatternFrequency->setText("0,5");
  L.ButtonApply->click();
  EXPECT_EQ(Zone().LightPatterns[0].GetItem(0)->ID, "Dusk");
  EXPECT_FLOAT_EQ(Zone().LightPatterns[0].GetItem(0)->Frequency, 0.5f);
  EXPECT_NE(Node(W, {"Climatic zones", "Pattern covers", "Light patterns", "Summer", "Dusk"}), nullptr);
}

TEST_F(TGeneratorWindowsTest, ANewPatternCoverHasItsDefaultsAndASelectedLocalZoneNamesIt)
{
  TFormMapGen& W = OpenMapGen();
  Pick(W, Node(W, {"Climatic zones", "Pattern covers", "Pattern covers"}));
  W.ButtonAddMapCover->click();
  ASSERT_EQ(Zone().PatternCoverList.Count(), 2);
  // The reference stays valid while the dialog edits the cover, so the checks further down read
  // the stored values directly and not what the dialog shows.
  const TXPatternCover& New = *Zone().PatternCoverList.GetItem(1);
  EXPECT_EQ(New.PatternName, "");
  EXPECT_EQ(New.Name, "Pattern Item");
  // 2147483647 is the largest Integer, so a new cover has in effect no upper limit on its counts.
  EXPECT_EQ(New.MaxMapCount, 2147483647);
  EXPECT_EQ(New.MaxBorderCount, 2147483647);
  EXPECT_FLOAT_EQ(New.MaxAngle, 90);
  EXPECT_FLOAT_EQ(New.MaxObjectAngle, 90);
  EXPECT_FLOAT_EQ(New.MinDeltaHeight, -100);
  EXPECT_FLOAT_EQ(New.MaxDeltaHeight, 100);
  EXPECT_TRUE(New.OnMap && New.BorderIntersect && New.RandomAngle);
  EXPECT_FALSE(New.OnBorder || New.NoIntersect || New.NoObjectsOnBorder || New.ObjectAngleEnabled || New.LastStand);
  TPatternCoverForm& C = *GetPatternCoverForm();
  ASSERT_EQ(C.Cover(), &New) << "the dialog opens on the new cover";
  EXPECT_EQ(C.EditMaxMapCount->text(), "2147483647");
  // A new cover has an empty pattern name, which is no entry of the box, so nothing is selected
  // there.
  EXPECT_EQ(C.ComboBoxPatternName->currentIndex(), -1);

  // The same local zone added twice is one zone.
  for (int Twice = 0; Twice < 2; ++Twice) {
    C.ComboBoxLocalZones->setCurrentIndex(C.ComboBoxLocalZones->findText("rough"));
    C.ButtonAddLocalZone->click();
  }
  ASSERT_EQ(New.LocalZones.Count(), 1);
  EXPECT_EQ(C.ListBoxLocalZones->count(), 1);
  EXPECT_EQ(New.LocalZones.GetItem(0)->LocalItem, Gen().LocalParams()->FindByName("rough"));
  // Add selects the new line; "Delete" waits for a click on a line, the selected one too.
  EXPECT_EQ(C.ListBoxLocalZones->currentRow(), 0);
  EXPECT_FALSE(C.ButtonDeleteLocalZone->isEnabled());
  // The click goes to the viewport, since an item view takes its mouse events there. The row is
  // already current, so no change of row is signalled, and only a real click can show that the
  // button answers to the click itself.
  QTest::mouseClick(C.ListBoxLocalZones->viewport(), Qt::LeftButton, {},
                    C.ListBoxLocalZones->visualItemRect(C.ListBoxLocalZones->item(0)).center());
  EXPECT_TRUE(C.ButtonDeleteLocalZone->isEnabled());
  // Apply with the zone selected: the cover takes the zone's name, the zone the frequency.
  C.ComboBoxPatternName->setCurrentIndex(C.ComboBoxPatternName->findText("pond"));
  C.EditLocalZoneFrequency->setText("0.75");
  C.ButtonApply->click();
  // The name changes from "Pattern Item" to "rough" because a local zone is selected during Apply.
  // The node takes its text from the pattern, so it is looked up as "pond" below.
  EXPECT_EQ(New.Name, "rough");
  EXPECT_EQ(New.PatternName, "pond");
  EXPECT_NE(New.Pattern, nullptr);
  EXPECT_FLOAT_EQ(New.LocalZones.GetItem(0)->Frequency, 0.75f);
  EXPECT_NE(Node(W, {"Climatic zones", "Pattern covers", "Pattern covers", "pond"}), nullptr);
  C.ButtonDeleteLocalZone->click();
  EXPECT_EQ(New.LocalZones.Count(), 0);
  EXPECT_FALSE(C.EditLocalZoneFrequency->isEnabled());
}

TEST_F(TGeneratorWindowsTest, LocalSetsRenameTheirUsesAndNoReferenceOutlivesASet)
{
  TFormMapGen& W = OpenMapGen();
  const TXPatternCover& Hills = *Zone().PatternCoverList.GetItem(0);
  // Held across the renaming and deleting of sets to watch its link to a set. The presets are not
  // rebuilt in this test, so the reference stays good to the end.
  const TXTerrainLocalParams& Entry = *Zone().TerrainLocalPresetList.GetItem(0)->GetItem(0);
  W.ListBoxParamsCollection->setCurrentRow(1);
  EXPECT_EQ(W.EditLocalParamsItemName->text(), "rough");
  EXPECT_TRUE(W.EditMaxHillsHeight->isEnabled());
  W.EditLocalParamsItemName->setText("Rocky");
  W.EditSmoothPasses->setText("7");
  W.ButtonApplyLocalParams->click();
  EXPECT_EQ(Hills.LocalZones.GetItem(0)->LocalItemName, "Rocky");
  EXPECT_EQ(Entry.ItemName, "Rocky");
  // The link goes to the set object and was kept through the renaming, while the stored name was
  // rewritten next to it. Without the new name the next lookup by name would find nothing.
  EXPECT_EQ(Entry.LocalItem, Gen().LocalParams()->GetItem(1));
  EXPECT_EQ(Gen().LocalParams()->GetItem(1)->SmoothPasses, 7);
  EXPECT_EQ(W.ListBoxParamsCollection->item(1)->text(), "Rocky");

  // Cells of a deleted set take the first set; the entries that named it resolve to none.
  W.PartButtons[mpMT]->click();
  // Moving to a cell writes the set selected in the list into it. The grid counts row first and
  // CellItem takes X first, so row 2, column 3 of the middle top part is cell (5 + 3, 2).
  W.StringGridParams->setCurrentCell(2, 3);
  EXPECT_EQ(Gen().CellItem(5 + 3, 2), Gen().LocalParams()->GetItem(1));
  EXPECT_EQ(W.StringGridParams->item(2, 3)->text(), "1");
  W.ListBoxParamsCollection->setCurrentRow(1);
  W.ButtonDeleteLocalParamsItem->click();
  ASSERT_EQ(Gen().LocalParams()->Count(), 1);
  // The cell moves to set 0, while entries and local zones that named the deleted set get null.
  // Either way no pointer to the freed set remains.
  EXPECT_EQ(Gen().CellItem(5 + 3, 2), Gen().LocalParams()->GetItem(0));
  EXPECT_EQ(W.StringGridParams->item(2, 3)->text(), "0");
  EXPECT_EQ(Entry.LocalItem, nullptr);
  EXPECT_EQ(Hills.LocalZones.GetItem(0)->LocalItem, nullptr);
  // The last set is never deleted.
  W.ListBoxParamsCollection->setCurrentRow(0);
  W.ButtonDeleteLocalParamsItem->click();
  EXPECT_EQ(Gen().LocalParams()->Count(), 1);

  // The sets read alone from a file: every cell and entry points into the new collection.
  const std::string File = (Folder.Program() / "sets.cfg").string();
  TXTerrainLocalParamsCollection Other;
  // The file lists the sets in the other order, so "Rocky" is now at index 0. The entry has to be
  // found again by name; a link kept by index would end at the wrong set.
  Other.Add()->Name = "Rocky";
  Other.Add()->Name = "flat";
  ASSERT_TRUE(Other.SaveToFile(NativeToEngineName(File)));
  Dialogs->QueueFileName(true, NativeToEngineName(File));
  W.ButtonLoadLocalParams->click();
  ASSERT_EQ(Gen().LocalParams()->Count(), 2);
  EXPECT_EQ(Entry.LocalItem, Gen().LocalParams()->GetItem(0));
  // There are three parts of 5 cells each way, so 15 x 15 cells are checked. IndexOf finds a set
  // only in the present collection, so a cell still pointing into the old one fails.
  for (Integer X = 0; X < 15; ++X)
    for (Integer Y = 0; Y < 15; ++Y)
      ASSERT_GE(Gen().LocalParams()->IndexOf(Gen().CellItem(X, Y)), 0) << X << "," << Y;
  EXPECT_EQ(W.ListBoxParamsCollection->count(), 2);
}

TEST_F(TGeneratorWindowsTest, TheCellGridShowsEachPartAndFollowsTheCellResolution)
{
  TFormMapGen& W = OpenMapGen();
  EXPECT_EQ(W.StringGridParams->columnCount(), 5);
  EXPECT_TRUE(W.PartButtons[mpMap]->isChecked());
  // The middle part starts behind one part of 5 cells, hence 5. The middle top part below has the
  // same column shift and a row shift of 0.
  EXPECT_EQ(W.StringGridShiftI(), 5);
  W.ListBoxParamsCollection->setCurrentRow(1);
  W.PartButtons[mpMT]->click();
  EXPECT_EQ(W.StringGridShiftI(), 5);
  EXPECT_EQ(W.StringGridShiftJ(), 0);
  // Set 1 is selected, so this move writes 1 into the middle top part. The same grid position in
  // the map part must still read 0, which shows that the shift takes part in the writing and in
  // the showing.
  W.StringGridParams->setCurrentCell(1, 2);
  W.PartButtons[mpMap]->click();
  EXPECT_EQ(W.StringGridParams->item(1, 2)->text(), "0");
  W.PartButtons[mpMT]->click();
  EXPECT_EQ(W.StringGridParams->item(1, 2)->text(), "1");
  EXPECT_FALSE(W.PartButtons[mpMap]->isChecked()) << "one part button down at a time";

  W.PartButtons[mpRB]->click();
  W.StringGridParams->setCurrentCell(0, 0);
  W.EditCellsResolution->setText("4");
  W.ButtonApplyGlobalParams->click();
  EXPECT_EQ(Gen().GlobalParams()->CellsResolution, 4);
  // The right bottom part lies behind two parts each way, so the shift goes from 2 * 5 to 2 * 4 =
  // 8. The chosen part is kept although the grid is rebuilt.
  EXPECT_EQ(W.StringGridShiftI(), 8);
  EXPECT_EQ(W.StringGridShiftJ(), 8);
  EXPECT_TRUE(W.PartButtons[mpRB]->isChecked());
  EXPECT_EQ(W.StringGridParams->rowCount(), 4);
  // The whole area is now 3 * 4 = 12 cells a side. A new resolution starts with set 0 in all of
  // them, so the two cells written before are gone as well.
  for (Integer X = 0; X < 12; ++X)
    for (Integer Y = 0; Y < 12; ++Y)
      ASSERT_EQ(Gen().CellItem(X, Y), Gen().LocalParams()->GetItem(0)) << X << "," << Y;
  // Cells drawn from the current preset: its only entry is "rough".
  W.ButtonGenerateCellsInfoClick();
  EXPECT_EQ(W.StringGridParams->item(0, 0)->text(), "1");
}

TEST_F(TGeneratorWindowsTest, GenerateShowsTheKeyItStartedFromAndThatKeyGivesTheSameMap)
{
  TFormMapGen& W = OpenMapGen();
  // A fixed start key, so the text shown after the run can be compared with a known number.
  Gen().RandomState = 4242;
  W.ButtonGenerate->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts().front();
  const QString First = W.EditRandomKey->text();
  EXPECT_EQ(First, "4242");
  // The shown key is marked because it is no longer what the generator holds: the run has moved
  // the state on. Apply is what puts the shown key back, as the third run does.
  EXPECT_TRUE(ChangeMarked(W.EditRandomKey));
  const uint64_t FirstHeights = HeightsChecksum();
  // The two totals are read right after the run and put into the label's own format, so the sum,
  // the map part and the border part are each checked.
  const Integer M = Gen().MapPlacedTotal, B = Gen().BorderPlacedTotal;
  EXPECT_EQ(W.LabelPatternCount->text().toStdString(), Format("PatternCount: %d = %d + %d", M + B, M, B));
  EXPECT_FALSE(GetProgressForm()->isVisible());
  const Single Low = Project().Terrain()->TerrainData()->GetMinHeight(), High = Project().Terrain()->TerrainData()->GetMaxHeight();
  EXPECT_LT(Low, High) << "a relief, not a flat map";

  W.ButtonGenerate->click();
  EXPECT_NE(W.EditRandomKey->text(), First);
  EXPECT_NE(HeightsChecksum(), FirstHeights);
  // Puts the first key back and stores it before generating. Equal heights after a different map
  // in between show that the result depends on the key and not on what lay there before.
  W.EditRandomKey->setText(First);
  W.ButtonApplyGlobalParams->click();
  EXPECT_FALSE(ChangeMarked(W.EditRandomKey));
  W.ButtonGenerate->click();
  EXPECT_EQ(W.EditRandomKey->text(), First);
  EXPECT_EQ(HeightsChecksum(), FirstHeights);
}

TEST_F(TGeneratorWindowsTest, SaveAllAndLoadAllRoundTripAndAFileThatDoesNotReadChangesNothing)
{
  TFormMapGen& W = OpenMapGen();
  const String Before = AllGeneratorFiles();
  W.ButtonSaveAll->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty());
  // One change for each of the three files, so Load All has to bring back every one of them to
  // reach the text taken before.
  Gen().LocalParams()->Add();
  Gen().ClimaticZones()->Add()->Name = "Extra";
  Gen().GlobalParams()->Sharpness = 0.1f;
  W.ButtonLoadAll->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts().front();
  EXPECT_EQ(AllGeneratorFiles(), Before);
  EXPECT_EQ(W.ListBoxParamsCollection->count(), 2);
  EXPECT_EQ(W.EditCurrentTerrainLocalPreset->text(), "") << "the zones read anew have no current preset";
  // With 5 cells a part, cell (7, 7) lies in the middle of the map part. It serves again below,
  // where drawing without a current preset has to leave it alone.
  EXPECT_EQ(Gen().CellItem(7, 7), Gen().LocalParams()->GetItem(0)) << "Load All prepares the cells";
  W.ButtonGenerateCellsInfo->click();
  EXPECT_EQ(Gen().CellItem(7, 7), Gen().LocalParams()->GetItem(0)) << "no preset to draw from";

  // Random bytes in the map cover file: reported by name, nothing read, the tree as it was.
  const std::string Covers = (Folder.Program() / "data" / "generator" / "mapcover.cfg").string();
  std::ofstream(Covers, std::ios::binary) << Noise(3000, 7);
  // The other two files are still good and hold the old sharpness. If Load All stored them before
  // it met the bad one, the 0.2 would be lost and the comparison below would fail.
  Gen().GlobalParams()->Sharpness = 0.2f;
  const String Changed = AllGeneratorFiles();
  W.ButtonLoadAll->click();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("mapcover.cfg: not a property-tree document"), String::npos)
      << Dialogs->MessageTexts()[0];
  EXPECT_EQ(AllGeneratorFiles(), Changed);
  EXPECT_NE(Node(W, {"Climatic zones", "Pattern covers"}), nullptr);
  // A global parameters file with a cell resolution above what the grid shows is taken as it is.
  Dialogs->ClearCalls();
  const std::string Global = (Folder.Program() / "huge.cfg").string();
  std::ofstream(Global, std::ios::binary) << "section.begin\n   CellsResolution = 100000\nsection.end\n";
  Dialogs->QueueFileName(true, NativeToEngineName(Global));
  W.ButtonLoadGlobalParams->click();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  // The stored value and the edit keep 100000 while the grid stops at 64 columns, the same split
  // as for a typed resolution.
  EXPECT_EQ(Gen().GlobalParams()->CellsResolution, 100000);
  EXPECT_EQ(W.EditCellsResolution->text(), "100000");
  EXPECT_EQ(W.StringGridParams->columnCount(), 64);
}

TEST_F(TGeneratorWindowsTest, TheLightPatternWindowAppliesBlendsCapturesAndSaves)
{
  auto& L = static_cast<TLightPatternForm&>(*OpenToolWindow(*Form, "TLightPatternForm"));
  TXLightPatterns& Library = *L.Library();
  ASSERT_EQ(L.ComboBoxLightPattern->count(), 2);
  EXPECT_EQ(L.EditBlendInterval->text(), QString::number(Library.BlendToPatternInterval));
  L.CheckBoxBlend->setChecked(true);
  L.EditBlendInterval->setText("soon");
  // The 3 is put in so that a change can be seen. Choosing a pattern reads the interval box again,
  // and "soon", being no number, gives 10000.
  Library.BlendToPatternInterval = 3;
  L.ComboBoxLightPattern->setCurrentIndex(1);
  EXPECT_EQ(Library.BlendToPatternInterval, 10000);
  EXPECT_TRUE(Library.IsBlending());
  EXPECT_EQ(Library.BlendToPatternID(), Library.GetPattern(1)->ID);

  // A new pattern is empty until the present lighting is captured into it.
  Dialogs->QueueInput(true, u"Noon");
  L.ButtonAdd->click();
  ASSERT_EQ(L.ComboBoxLightPattern->count(), 3);
  TXLightPattern& Noon = *Library.FindPatternByID("Noon");
  // The texts of the empty pattern and of the present lighting are both taken before the capture.
  // The assertion that they differ is what gives the later comparison its meaning.
  const String Empty = [&] {
    TQVRParserEx D;
    Noon.SaveToParserStruct(D.AddSection());
    return D.SaveToText();
  }();
  const String Present = [&] {
    TXLightPattern Copy(&Library);
    Copy.CaptureFromEnvironment();
    // The ID is part of the saved text, so the copy needs the same one; what is left to differ is
    // the lighting alone.
    Copy.ID = "Noon";
    TQVRParserEx D;
    Copy.SaveToParserStruct(D.AddSection());
    return D.SaveToText();
  }();
  ASSERT_NE(Empty, Present) << "the sample's lighting differs from an empty pattern";
  Dialogs->QueueInput(true, u"noon");
  L.ButtonSetCurrToPattern->click();
  TQVRParserEx After;
  Noon.SaveToParserStruct(After.AddSection());
  EXPECT_EQ(After.SaveToText(), Present) << "the ID compares without case";

  L.ButtonSave->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty());
  // A fresh library reads the file, so the count of 3 comes from what was saved and not from the
  // one in the window.
  TXLightPatterns Read;
  ASSERT_TRUE(Read.LoadFromFile(L.LibraryFileName()));
  EXPECT_EQ(Read.Count(), 3);
  // Random bytes are refused by name and the library stays.
  const std::string Bad = (Folder.Program() / "bad.cfg").string();
  std::ofstream(Bad, std::ios::binary) << Noise(2000, 3);
  EXPECT_FALSE(GuardedCall([&] { L.LoadLibrary(NativeToEngineName(Bad)); }));
  EXPECT_EQ(Library.Count(), 3);
  EXPECT_EQ(L.ComboBoxLightPattern->count(), 3);
}

TEST_F(TGeneratorWindowsTest, TheGlobalMapWindowStoresFilesAppliesAndRunsItsStages)
{
  auto& G = static_cast<TGlobalMapForm&>(*OpenToolWindow(*Form, "TGlobalMapForm"));
  TXGlobalMapGenerator& Gen = *G.Generator();
  // The generator's settings are already read when the window opens; the Load step below returns
  // to this same 512.
  ASSERT_EQ(Gen.MapWidth, 512);
  QLineEdit* Width = FindControl<QLineEdit>(&G, "EditWidth");
  QLineEdit* Height = FindControl<QLineEdit>(&G, "EditHeight");
  ASSERT_TRUE(Width && Height);
  // Typed and not applied, Load refills from the file.
  Width->setText("96");
  EXPECT_TRUE(ChangeMarked(Width));
  G.ButtonLoad->click();
  EXPECT_EQ(Width->text(), "512");
  EXPECT_FALSE(ChangeMarked(Width));
  // Picked files: below the program file's folder as ".\...", elsewhere as they are.
  const String Below = ExtractFilePath(ParamStr(0)) + "data\\generator\\global\\height.bmp";
  // The name lies under the folder of the running program file, so that folder is replaced by ".\"
  // and the setting still fits when the whole folder is moved.
  Dialogs->QueueFileName(true, Below);
  FindControl<QPushButton>(&G, "ButtonOpenHeightDataFile")->click();
  EXPECT_EQ(Gen.HeightDataFileName, ".\\data\\generator\\global\\height.bmp");
  EXPECT_EQ(FindControl<QLineEdit>(&G, "EditHeightDataFileName")->text(), ".\\data\\generator\\global\\height.bmp");
  const String Outside = NativeToEngineName((Folder.Program().parent_path() / "elsewhere" / "depth.bmp").string());
  Dialogs->QueueFileName(true, Outside);
  FindControl<QPushButton>(&G, "ButtonOpenDepthDataFile")->click();
  EXPECT_EQ(Gen.DepthDataFileName, Outside);
  Dialogs->QueueFileName(false);
  FindControl<QPushButton>(&G, "ButtonOpenDepthDataFile")->click();
  EXPECT_EQ(Gen.DepthDataFileName, Outside) << "a cancelled dialog changes nothing";
  // Both names are put back to the sample's bitmaps, because Load Data further down reads the
  // files named here.
  Gen.DepthDataFileName = ".\\data\\generator\\global\\depth.bmp";
  Gen.HeightDataFileName = ".\\data\\generator\\global\\height.bmp";

  // Apply stores in order and stops at a box that does not convert.
  Width->setText("128");
  Height->setText("128");
  // Road Factor stands between the width and the two settings below it in the order of storing.
  // The width becomes 128, while the 37 water blocks and the cleared towns box are not stored.
  FindControl<QLineEdit>(&G, "EditRoadFactor")->setText("fast");
  FindControl<QLineEdit>(&G, "EditWaterBlocks")->setText("37");
  FindControl<QCheckBox>(&G, "CheckBoxIsAddTowns")->setChecked(false);
  const Integer WaterBlocks = Gen.WaterBlocks;
  G.ButtonApply->click();
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Road Factor: 'fast' is not a valid floating point value");
  EXPECT_EQ(Gen.MapWidth, 128);
  EXPECT_EQ(Gen.WaterBlocks, WaterBlocks);
  EXPECT_TRUE(Gen.IsAddTowns);
  FindControl<QLineEdit>(&G, "EditRoadFactor")->setText("1.6");
  FindControl<QCheckBox>(&G, "CheckBoxIsAddTowns")->setChecked(false);
  G.EditRandomKey->setText("77");
  G.ButtonApply->click();
  EXPECT_EQ(Gen.MapWidth, 128);
  EXPECT_FALSE(Gen.IsAddTowns);
  EXPECT_EQ(Gen.RandKey, 77);
  // The message of the failed Apply is dropped here, so that the empty message list asserted after
  // the later stages speaks for those stages.
  Dialogs->ClearCalls();

  // The whole run, with the key it starts from shown.
  G.ButtonLoadData->click();
  // The data has to be loaded first, as the run builds on it. The fixture's map of 64 cells is
  // replaced by one of the applied size, 128.
  G.ButtonGenerate->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts().front();
  EXPECT_EQ(G.EditRandomKey->text(), "77");
  TXTerrain& Terrain = *Project().Terrain();
  ASSERT_EQ(Terrain.Width(), 128);
  EXPECT_LT(Terrain.TerrainData()->GetMinHeight(), Terrain.TerrainData()->GetMaxHeight());
  EXPECT_FALSE(GetProgressForm()->isVisible());
  // The single stages on the generated map.
  ASSERT_GT(Gen.RiverKeyPoints->Count(), 0);
  Gen.RiverKeyPointsFileName = ".\\out\\riverpoints.cfg";
  G.ButtonSaveRiverKeyPoints->click();
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "out" / "riverpoints.cfg"));
  const std::string Angles = (Folder.Program() / "angles.bmp").string();
  Dialogs->QueueFileName(true, NativeToEngineName(Angles));
  G.ButtonSaveAngleMap->click();
  EXPECT_TRUE(std::filesystem::exists(Angles));
  Gen.RiverMapFileName = ".\\out\\rivers.bmp";
  G.ButtonPrepareRivers->click();
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "out" / "rivers.bmp"));
  // These stages are checked only for raising no message; what the first of them puts on the map
  // is counted below.
  for (QPushButton* Stage : {G.ButtonTipRiverKeyPoints, G.ButtonClearBridgeCollision, G.ButtonLoadPatterns})
    Stage->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts().front();
  // "Tip River Points" marks every key point with a sample pine trunk of the forest player.
  const TXPlayer* Forest = Project().Players()->FindPlayerByName(Gen.ForestPlayerName);
  ASSERT_NE(Forest, nullptr);
  Integer Trunks = 0;
  for (Integer K = 0; K < Forest->GetGameObjectCount(); ++K)
    if (const TXGameObject* O = Forest->GetGameObject(K); O && O->GetBaseName() == "pine.trunk")
      ++Trunks;
  // The numbers have to be equal, so the trunks are one per key point, and the run before must
  // have left none of that name with this player.
  EXPECT_EQ(Trunks, Gen.RiverKeyPoints->Count());

  // Smooth Tiles: a rock block on sand gets the tile between them along its edge.
  const TXTerrainSet& Set = *Project().Map()->SeasonSet()->GetCurrentTerrainSet();
  const Integer Sand = Set.IndexOfTileBlock("sand"), Grass = Set.IndexOfTileBlock("grass"), Rock = Set.IndexOfTileBlock("rock");
  ASSERT_TRUE(Sand >= 0 && Grass >= 0 && Rock >= 0);
  TXTerrainData& Data = *Terrain.TerrainData();
  // A rock block of 40 x 40 cells in a map of sand, with no grass anywhere. Grass found after the
  // smoothing can therefore only have been put there by it.
  for (Integer X = 0; X < 128; ++X)
    for (Integer Y = 0; Y < 128; ++Y) {
      TXTileRecord R = Data.GetCellTiles(X, Y);
      for (auto& T : R.Tiles)
        T = Byte(X >= 40 && X < 80 && Y >= 40 && Y < 80 ? Rock : Sand);
      Data.SetCellTiles(X, Y, R);
    }
  G.ButtonSmoothTiles->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts().front();
  std::set<Integer> Tiles;
  for (Integer X = 0; X < 128; ++X)
    for (Integer Y = 0; Y < 128; ++Y)
      for (const auto T : Data.GetCellTiles(X, Y).Tiles)
        Tiles.insert(T);
  EXPECT_TRUE(Tiles.count(Grass)) << "the smoothing put grass between rock and sand";
  EXPECT_TRUE(Tiles.count(Rock) && Tiles.count(Sand));
  // A map of another size has no tile map to smooth: said, not crashed.
  Project().NewMap(64, 64, 0);
  // The generator still holds its data for 128 x 128 cells while the map has 64 x 64, so the stage
  // has to compare the sizes before it walks the cells.
  G.ButtonSmoothTiles->click();
  ASSERT_FALSE(Dialogs->MessageTexts().empty());
  EXPECT_NE(Dialogs->MessageTexts().back().find("Smooth Tiles works on a map of 128 x 128 cells"), String::npos);
}

TEST_F(TGeneratorWindowsTest, TheDecalConnectionWindowListsSavesAndLaysTheSameRoadAgain)
{
  auto& D = static_cast<TDecalConnectionForm&>(*OpenToolWindow(*Form, "TDecalConnectionForm"));
  // The sample settings name a file of three positions.
  ASSERT_EQ(D.ListBoxPositions->count(), 3);
  // The list box is a view of Positions and does not follow a direct change, so RefillPositions
  // has to be called after it.
  D.Positions.clear();
  D.RefillPositions();
  D.EditX->setText("10");
  D.EditZ->setText("20");
  D.ButtonAdd->click();
  ASSERT_EQ(D.ListBoxPositions->count(), 1);
  EXPECT_EQ(D.ListBoxPositions->item(0)->text(), "(10 ; 20)");
  D.EditX->setText("east");
  D.ButtonAdd->click();
  EXPECT_EQ(D.ListBoxPositions->count(), 1) << "a box that is not a number adds nothing";
  // Edit replaces the selected position and refills the list, which selects nothing.
  D.ListBoxPositions->setCurrentRow(0);
  EXPECT_EQ(D.EditX->text(), "10");
  D.EditX->setText("12.5");
  // Refilling the list drops the selection. The second Edit below therefore has no line to work on
  // and leaves 12.5 in place.
  D.ButtonEdit->click();
  EXPECT_EQ(D.ListBoxPositions->item(0)->text(), "(12.5 ; 20)");
  EXPECT_EQ(D.ListBoxPositions->currentRow(), -1);
  D.EditX->setText("10");
  D.ButtonEdit->click();
  EXPECT_EQ(D.ListBoxPositions->item(0)->text(), "(12.5 ; 20)") << "nothing without a selected line";
  D.ButtonSavePositions->click();
  std::vector<TVector3f> Read;
  ASSERT_TRUE(LoadDecalPositions(D.PositionsFileName(), Read));
  ASSERT_EQ(Read.size(), 1u);
  EXPECT_FLOAT_EQ(Read[0].X, 12.5);
  // The window has boxes for X and Z only; Y is stored as 0.
  EXPECT_FLOAT_EQ(Read[0].Y, 0);
  EXPECT_FLOAT_EQ(Read[0].Z, 20);
  D.Positions.clear();
  D.ButtonLoadPositions->click();
  EXPECT_EQ(D.ListBoxPositions->count(), 1);
  // An empty list saved reads back empty.
  D.Positions.clear();
  D.ButtonSavePositions->click();
  // One position is put in before loading the empty file, so an empty result shows that loading
  // replaces the list and does not add to it.
  D.Positions = {{1, 0, 1}};
  D.ButtonLoadPositions->click();
  EXPECT_TRUE(D.Positions.empty());
  Dialogs->ClearCalls();

  // Three positions and the first recipe; Same Road ticked after the first lay: the second lay
  // repeats it.
  D.Positions = {{-20, 0, -20}, {0, 0, 10}, {20, 0, 18}};
  D.RefillPositions();
  D.ListBoxDecals->setCurrentRow(0);
  ASSERT_NE(D.DecalSet(), nullptr);
  TXGlobalMapGenerator& Gen = *Project().GlobalMapGen();
  // A fixed key to start from, which the lay takes over into the window's RandKey and then moves
  // on in the generator.
  Gen.RandKey = 999;
  TXDecalManager& Decals = *Project().Map()->DecalManager();
  // The positions as text, in the order the decals were laid. Two roads count as the same only if
  // number, order and places agree.
  const auto Laid = [&] {
    std::vector<String> Lines;
    for (Integer I = 0; I < Decals.GetCount(); ++I)
      Lines.push_back(AffineVectorToText(Decals.GetDecal(I)->Position()->GetAsAffineVector()));
    return Lines;
  };
  D.ButtonPutDecals->click();
  const std::vector<String> First = Laid();
  ASSERT_GT(First.size(), 3u);
  EXPECT_EQ(D.Positions.size(), 3u) << "the chain works on a copy of the positions";
  EXPECT_EQ(D.RandKey, 999) << "the key the lay started from";
  EXPECT_NE(Gen.RandKey, 999);
  D.CheckBoxSameRoad->setChecked(true);
  EXPECT_EQ(D.RandKey, 999) << "ticking Same Road keeps the saved key";
  D.ButtonClearDecals->click();
  EXPECT_EQ(Decals.GetCount(), 0);
  // With Same Road ticked the lay starts from the window's saved 999 and not from the generator's
  // key, which has moved on since. That is why the decals repeat.
  D.ButtonPutDecals->click();
  EXPECT_EQ(Laid(), First);
  EXPECT_EQ(D.RandKey, 999);
  // The main window's "Refresh Decals..." frees the decals and lays the same road again.
  Form->Action("AdvancedRefreshDecalsItem")->trigger();
  EXPECT_EQ(Laid(), First);
  // Without Same Road each lay starts from the key the generator holds.
  D.CheckBoxSameRoad->setChecked(false);
  // Read before the lay, because laying changes the generator's key; afterwards the start value
  // would be found only in the window.
  const Int64 Now = Gen.RandKey;
  D.ButtonClearDecals->click();
  D.ButtonPutDecals->click();
  EXPECT_EQ(D.RandKey, Now);
  EXPECT_NE(Laid(), First);

  // The positions file is written only inside the program's, the user's and the temporary folders.
  // Why a temporary folder of its own: the checkout itself may lie in the machine's.
  const std::string Outside = (std::filesystem::path(TERVANE_SOURCE_DIR) / "build" / "outside-positions.cfg").string();
  const char* const OldTemp = std::getenv("TMPDIR");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned. An
  // unset variable is remembered by the null pointer and unset again below, not set to an empty
  // text.
  const std::string KeptTemp = OldTemp ? OldTemp : "";
  const std::filesystem::path OwnTemp = Folder.Program().parent_path() / "own-temp";
  std::filesystem::create_directories(OwnTemp);
  setenv("TMPDIR", OwnTemp.c_str(), 1);
  Gen.DecalPositionsFileName = NativeToEngineName(Outside);
  D.ButtonSavePositions->click();
  // The variable is restored before the first ASSERT that could leave the test, so a failure here
  // does not carry the changed folder into later tests.
  if (OldTemp)
    setenv("TMPDIR", KeptTemp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_FALSE(std::filesystem::exists(Outside));
  std::filesystem::remove(Outside);
  ASSERT_FALSE(Dialogs->MessageTexts().empty());
  EXPECT_NE(Dialogs->MessageTexts().back().find("outside-positions.cfg"), String::npos);
  // A positions file of random bytes is reported and leaves the list.
  const std::string Bad = (Folder.Program() / "noise.cfg").string();
  std::ofstream(Bad, std::ios::binary) << Noise(1500, 11);
  // This file lies in the program folder, so its place is allowed and it is the content that is
  // refused. The three positions in the window stay.
  Gen.DecalPositionsFileName = NativeToEngineName(Bad);
  EXPECT_FALSE(GuardedCall([&] { D.LoadPositions(); }));
  EXPECT_EQ(D.Positions.size(), 3u);
}

TEST(GeneratorWindowsProgram, WindowRunsGenerateLayAndRefuseHostileFiles)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Scene = (Editor.Temp() / "gen.png").string(), Shot = (Editor.Temp() / "mapgen.png").string();
  // The steps run in the order given: the generator files are loaded, the map is generated, and
  // the label and key are printed after that, when they show the result.
  const TEditorRun Gen = Editor.Run({"--window", "TFormMapGen", "--click", "ButtonLoadAll", "--click", "ButtonGenerate",
                                     "--print", "LabelPatternCount", "--print", "EditRandomKey", "--scene", Scene, "--shot", Shot},
                                    Offscreen);
  ASSERT_EQ(Gen.Status, 0) << Gen.Err;
  EXPECT_NE(Gen.Out.find("LabelPatternCount=PatternCount: "), std::string::npos) << Gen.Out;
  EXPECT_NE(Gen.Out.find("EditRandomKey="), std::string::npos) << Gen.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  std::set<QRgb> Colours;
  // Every third pixel each way is enough, as more than four colours are asked for and a blank
  // window would give one.
  for (int Y = 0; Y < Picture.height(); Y += 3)
    for (int X = 0; X < Picture.width(); X += 3)
      Colours.insert(Picture.pixel(X, Y));
  EXPECT_GT(Colours.size(), 4u) << "a window with its controls, not a blank";
  EXPECT_TRUE(std::filesystem::exists(Scene));

  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  for (const char* Name : {"TFormMapGen\n", "TGlobalMapForm\n", "TDecalConnectionForm\n", "TLightPatternForm\n"})
    EXPECT_NE(List.Out.find(Name), std::string::npos) << Name;

  const TEditorRun Decals = Editor.Run({"--window", "TDecalConnectionForm", "--set", "EditX=10", "--set", "EditZ=20", "--click",
                                        "ButtonAdd", "--print", "ListBoxPositions"},
                                       Offscreen);
  ASSERT_EQ(Decals.Status, 0) << Decals.Err;
  // The sample's three positions come first and the added one last, so the step worked on the
  // loaded list and appended to it.
  EXPECT_NE(Decals.Out.find("ListBoxPositions=(-40 ; -30)|(0 ; 10)|(35 ; 40)|(10 ; 20)\n"), std::string::npos) << Decals.Out;

  // Files that do not read: the run ends with the reader's message and no picture.
  const std::string Noise = (Editor.Temp() / "noise.cfg").string(), NoiseBmp = (Editor.Temp() / "noise.bmp").string();
  std::mt19937 Random(5);
  std::string Bytes(2500, '\0');
  for (char& C : Bytes)
    C = char(Random());
  WriteTestFile(Noise, Bytes);
  WriteTestFile(NoiseBmp, Bytes);
  // A bitmap header that claims 60000 x 60000 pixels and holds none.
  std::string Huge = std::string("BM") + std::string(12, '\0');
  // Writes the lowest byte first, the order a bitmap header uses: 60000 is EA60 in hexadecimal and
  // goes out as 60 EA 00 00.
  const auto Put32 = [&](std::string& AOut, uint32_t AValue) {
    for (int I = 0; I < 4; ++I)
      AOut += char((AValue >> (8 * I)) & 0xFF);
  };
  // The pixel offset at byte 10 is 0x36 = 54, the 14 bytes of the file header and the 40 of the
  // info header. The length is passed because the text holds zero bytes, at which it would
  // otherwise end.
  Huge.replace(10, 4, std::string("\x36\0\0\0", 4));
  Put32(Huge, 40);
  Put32(Huge, 60000);
  Put32(Huge, 60000);
  // One plane and 24 bits a pixel. With the 24 zero bytes after it the info header is complete at
  // 40 bytes and the file ends at 54, though its size fields call for 60000 * 60000 * 3 = 10.8
  // billion bytes of pixels.
  Huge += std::string("\x01\0\x18\0", 4);
  Huge += std::string(24, '\0');
  const std::string HugeBmp = (Editor.Temp() / "huge.bmp").string();
  WriteTestFile(HugeBmp, Huge);
  struct TBadRun
  {
    std::vector<std::string> Steps;
    const char* File;
  };
  // The files reach the windows by three ways: opened directly, handed to a file dialog that a
  // click brings up, and bound to a named part of the window. Each has to end in the same kind of
  // refusal.
  const TBadRun Bad[] = {
      {{"--window", "TFormMapGen", "--open", Noise}, "noise.cfg"},
      {{"--window", "TFormMapGen", "--file", Noise, "--click", "ButtonLoadGlobalParams"}, "noise.cfg"},
      {{"--window", "TFormMapGen", "--file", Noise, "--click", "ButtonLoadTileCoversParameters"}, "noise.cfg"},
      {{"--window", "TGlobalMapForm", "--open", NoiseBmp, "--click", "ButtonLoadData"}, "noise.bmp"},
      {{"--window", "TGlobalMapForm", "--open", HugeBmp, "--click", "ButtonLoadData"}, "huge.bmp"},
      {{"--window", "TGlobalMapForm", "--file", Noise, "--click", "ButtonOpenTileCoverFile", "--click", "ButtonLoadData"}, "noise.cfg"},
      {{"--window", "TDecalConnectionForm", "--bind", "positions:" + Noise}, "noise.cfg"},
      {{"--window", "TDecalConnectionForm", "--bind", "decalsets:" + Noise}, "noise.cfg"},
      {{"--window", "TLightPatternForm", "--bind", "library:" + Noise}, "noise.cfg"},
  };
  for (const TBadRun& B : Bad) {
    std::vector<std::string> Args = B.Steps;
    const std::string NoShot = (Editor.Temp() / "none.png").string();
    // A picture is asked for after the failing step. The file name is shared by the runs, so if
    // one of them wrote it, the check would fail from that run on.
    Args.insert(Args.end(), {"--shot", NoShot});
    const TEditorRun Run = Editor.Run(Args, Offscreen);
    // Names the window and the first step's argument in a failure message. It needs at least four
    // steps in a row of the table, which each row has.
    SCOPED_TRACE(B.Steps[1] + " " + B.Steps[3]);
    EXPECT_EQ(Run.Status, 1) << Run.Out;
    EXPECT_NE(Run.Err.find("editor: "), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find(B.File), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(NoShot));
  }
}
