#include "editor/map/global_map_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <variant>

#include "editor/map/generator_progress.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/generator/global_map_files.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/track_node_set.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

using TGmsSettings = TXGlobalMapSettings;

// One file setting with its edit box and "..." button. Setting is a pointer to a member of the
// settings type, used as Gen->*Setting on the generator, so one loop or handler serves every row
// without a switch; this relies on the generator deriving from TXGlobalMapSettings.
struct TGmFileRow
{
  const char* Edit;
  const char* Button;
  const char* Caption;
  String TGmsSettings::*Setting;
  bool Picture;                                // the picture dialog
};
// The member pointer decides what a row changes, and the caption need not match it: "Town List
// File" fills FractionsFileName. A row's position is also the number its button passes to
// FileButtonClick.
const TGmFileRow GmFileRows[] = {
    {"EditTileCoverFileName", "ButtonOpenTileCoverFile", "Tile Cover File", &TGmsSettings::TileCoverFileName, false},
    {"EditHeightDataFileName", "ButtonOpenHeightDataFile", "Height Data File", &TGmsSettings::HeightDataFileName, true},
    {"EditSurfaceFileName", "ButtonOpenSurfaceFileName", "Surface File", &TGmsSettings::SurfaceFileName, true},
    {"EditDepthDataFileName", "ButtonOpenDepthDataFile", "Depth Data File", &TGmsSettings::DepthDataFileName, true},
    {"EditTileSmoothListFileName", "ButtonTileSmoothListFileName", "Tile Smooth File", &TGmsSettings::TileSmoothListFileName, false},
    {"EditTownTypesFileName", "ButtonTownTypesFileName", "Town Types File", &TGmsSettings::TownTypesFileName, false},
    {"EditTownListFileName", "ButtonTownListFileName", "Town List File", &TGmsSettings::FractionsFileName, false},
    {"EditGlobalCoverFileName", "ButtonGlobalCoverFileName", "Global Cover File", &TGmsSettings::GlobalCoverFileName, false},
    {"EditRiverMapFileName", "ButtonRiversFileName", "River Map File", &TGmsSettings::RiverMapFileName, false},
    {"EditForestPatternsFileName", "ButtonForestPatternsFileName", "Forest Patterns File", &TGmsSettings::ForestPatternsFileName, false},
    {"EditForestMapFileName", "ButtonForestMapFileName", "Forest Map File", &TGmsSettings::ForestMapFileName, false},
    {"EditTileChallengeFileName", "ButtonTileChallengeFileName", "Tile Challenge File", &TGmsSettings::TileChallengeFileName, false},
    {"EditForestTileChallengeFileName", "ButtonForestTileChallengeFileName", "Forest Tile Change",
     &TGmsSettings::ForestTileChallengeFileName, false},
    {"EditRiverKeyPointsFileName", "ButtonRiverKeyPointsFileName", "Rivers File Name", &TGmsSettings::RiverKeyPointsFileName, false},
};

using TGmSetting = std::variant<Single TGmsSettings::*, Integer TGmsSettings::*, String TGmsSettings::*>;
// One typed setting. The alternative held in Setting selects the conversion in both directions:
// Single and Integer members go through number text, String members are copied as text. A member
// of another type needs a new alternative in TGmSetting and a branch in both visitors, because
// their last branch treats whatever is left as a String.
struct TGmNumberRow
{
  const char* Edit;
  // Serves twice: as the label in the form and as the field name Apply hands to the reader for
  // numeric rows.
  const char* Caption;
  TGmSetting Setting;
};
// After the random key, in the order Apply stores them.
const TGmNumberRow GmNumberRows[] = {
    {"EditMinHeight", "Min Height", &TGmsSettings::MinHeight},
    {"EditMaxHeight", "Max Height", &TGmsSettings::MaxHeight},
    {"EditMaxDepth", "Max Depth", &TGmsSettings::MaxDepth},
    {"EditWidth", "Width", &TGmsSettings::MapWidth},
    {"EditHeight", "Height", &TGmsSettings::MapHeight},
    {"EditSharpFactor", "Sharp Factor", &TGmsSettings::SharpFactor},
    {"EditSmoothPasses", "Smooth Passes", &TGmsSettings::SmoothPasses},
    {"EditTileSmoothPasses", "Tile Smooth Passes", &TGmsSettings::TileSmoothPasses},
    {"EditTownFailCount", "Town Fail Count", &TGmsSettings::TownFailCount},
    {"EditTownRoadName", "Town Road Name", &TGmsSettings::TownRoadName},
    {"EditVillageRoadName", "Village Road Name", &TGmsSettings::VillageRoadName},
    {"EditRoadFactor", "Road Factor", &TGmsSettings::RoadFactor},
    {"EditWaterBlocks", "Water Blocks", &TGmsSettings::WaterBlocks},
    {"EditWaterOffset", "Water Offset", &TGmsSettings::WaterOffset},
    {"EditWaterSmoothPasses", "Water Smooth Passes", &TGmsSettings::WaterSmoothPasses},
    {"EditWaterSmoothFactor", "Water Smooth Factor", &TGmsSettings::WaterSmoothFactor},
    {"EditWaterSmoothRadius", "Water Smooth Radius", &TGmsSettings::WaterSmoothRadius},
    {"EditRiverPointsDistance", "River Points Distance", &TGmsSettings::RiverPointsDistance},
    {"EditWaterCollisionTag", "Water Collision Tag", &TGmsSettings::WaterCollisionTag},
    {"EditRiverMinPlateauRadius", "Min Plateau Radius", &TGmsSettings::RiverMinPlateauRadius},
    {"EditRiverPlateauFactor", "River Plateau Factor", &TGmsSettings::RiverPlateauFactor},
    {"EditRiverDepthFactor", "River Depth Factor", &TGmsSettings::RiverDepthFactor},
    {"EditRiverSmRadiusFactor", "Smooth Radius Factor", &TGmsSettings::RiverSmRadiusFactor},
    {"EditRiverSmPassesFactor", "Smooth Passes Factor", &TGmsSettings::RiverSmPassesFactor},
    {"EditTileChallengeFactor", "Tile Challenge Factor", &TGmsSettings::TileChallengeFactor},
    {"EditTownSmoothRadiusFactor", "Town Radius Factor", &TGmsSettings::TownSmoothRadiusFactor},
    {"EditTownSmoothFactor", "Town Sm Factor", &TGmsSettings::TownSmoothFactor},
    {"EditTownSmoothPasses", "Town Sm Passes", &TGmsSettings::TownSmoothPasses},
    {"EditStraightRoadDistance", "Straight Road Distance", &TGmsSettings::StraightRoadDistance},
    {"EditMinBridgeDistance", "Min Bridge Distance", &TGmsSettings::MinBridgeDistance},
    {"EditRoadFailCount", "Road Fail Count", &TGmsSettings::RoadFailCount},
    {"EditBridgeCollapseDist", "Bridge Collapse Dist", &TGmsSettings::BridgeCollapseDist},
    {"EditMinBridgeAngle", "Min Bridge Angle", &TGmsSettings::MinBridgeAngle},
    {"EditRiverDecalCurve", "River Decal Curve", &TGmsSettings::RiverDecalCurve},
    {"EditRoadWaterFactor", "Road Water Factor", &TGmsSettings::RoadWaterFactor},
};

// One bool setting and its check box. A check box always holds a valid value, so unlike the number
// rows these cannot stop an Apply by themselves.
struct TGmCheckRow
{
  const char* Name;
  const char* Caption;
  bool TGmsSettings::*Setting;
};
const TGmCheckRow GmCheckRows[] = {
    {"CheckBoxAddWater", "Add Water", &TGmsSettings::IsAddWater},
    {"CheckBoxIsGenerateTerrain", "Generate Terrain", &TGmsSettings::IsGenerateTerrain},
    {"CheckBoxIsAddPatterns", "Add Patterns", &TGmsSettings::IsAddPatterns},
    {"CheckBoxIsAddTowns", "Add Towns", &TGmsSettings::IsAddTowns},
    {"CheckBoxIsAddRoads", "Add Roads", &TGmsSettings::IsAddRoads},
    {"CheckBoxIsAddRivers", "Add Rivers", &TGmsSettings::IsAddRivers},
    {"CheckBoxIsAddForest", "Add Forest", &TGmsSettings::IsAddForest},
    {"CheckBoxIsResetHeightField", "Reset HeightData", &TGmsSettings::IsResetHeightField},
    {"CheckBoxNoIntersect", "No Intersect", &TGmsSettings::NoIntersect},
    {"CheckBoxUpdateTerrain", "Update Terrain", &TGmsSettings::UpdateTerrain},
    {"CheckBoxLoadRivers", "Load Rivers", &TGmsSettings::LoadRivers},
    {"CheckBoxGetRiverPoints", "Get River Points", &TGmsSettings::GetRiverPoints},
};

// One command button. Click points to a member function of the form, and since this table stands
// outside the class, the handlers named in it have to be accessible from here.
struct TGmButton
{
  const char* Name;
  const char* Caption;
  void (TGlobalMapForm::*Click)();
};
// The order sets the buttons' order in the side column and must match the Buttons array in
// CreateControls, which pairs with this table by index.
const TGmButton GmButtons[] = {
    {"ButtonApply", "Apply", &TGlobalMapForm::ButtonApplyClick},
    {"ButtonLoad", "Load", &TGlobalMapForm::ButtonLoadClick},
    {"ButtonSave", "Save", &TGlobalMapForm::ButtonSaveClick},
    {"ButtonGenerate", "Generate", &TGlobalMapForm::ButtonGenerateClick},
    {"ButtonLoadData", "Load Data", &TGlobalMapForm::ButtonLoadDataClick},
    {"ButtonPrepareRivers", "Prepare Rivers", &TGlobalMapForm::ButtonPrepareRiversClick},
    {"ButtonTipRiverKeyPoints", "Tip River Points", &TGlobalMapForm::ButtonTipRiverKeyPointsClick},
    {"ButtonSaveRiverKeyPoints", "Save Rivers", &TGlobalMapForm::ButtonSaveRiverKeyPointsClick},
    {"ButtonSaveAngleMap", "Save Angles", &TGlobalMapForm::ButtonSaveAngleMapClick},
    {"ButtonLoadPatterns", "Load Patterns", &TGlobalMapForm::ButtonLoadPatternsClick},
    {"ButtonSmoothTiles", "Smooth Tiles", &TGlobalMapForm::ButtonSmoothTilesClick},
    {"ButtonClearBridgeCollision", "Bridge Collision", &TGlobalMapForm::ButtonClearBridgeCollisionClick},
};

// For an outcome the user should know about but that is no error: the handler shows the message
// and carries on, where others throw an Exception.
void GmWarn(const String& AText)
{
  MessageDlg(AnsiToWide(AText), mtWarning, TMsgDlgButtons{mbOK});
}

}  // namespace

TGlobalMapForm* GetGlobalMapForm()
{
  return GetSlotWindow<TGlobalMapForm>();
}

void FreeGlobalMapForm()
{
  FreeSlotWindow<TGlobalMapForm>();
}

TGlobalMapForm::TGlobalMapForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("GlobalMapForm");
  setWindowTitle("Global Map");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  CreateControls();
}

// Runs once, from the constructor, because it appends to the control vectors; a second call would
// add duplicates behind the first set and break the match between index and table row. The
// controls get Qt parents, which delete them, so the vectors hold plain pointers.
void TGlobalMapForm::CreateControls()
{
  auto* Top = new QHBoxLayout(this);
  auto* Files = new QGroupBox("Files", this);
  Files->setObjectName("GroupBoxFiles");
  auto* FileLayout = new QFormLayout(Files);
  for (size_t I = 0; I < std::size(GmFileRows); ++I) {
    const TGmFileRow& Row = GmFileRows[I];
    auto* Edit = new QLineEdit(Files);
    Edit->setObjectName(Row.Edit);
    Edit->setMinimumWidth(260);
    auto* Button = new QPushButton("...", Files);
    Button->setObjectName(Row.Button);
    Button->setFixedWidth(28);
    auto* Line = new QHBoxLayout();
    Line->addWidget(Edit);
    Line->addWidget(Button);
    FileLayout->addRow(Row.Caption, Line);
    FileEdits.push_back(Edit);
    FileButtons.push_back(Button);
    connect(Button, &QPushButton::clicked, this, Guarded([this, I] { FileButtonClick(Integer(I)); }));
  }
  Top->addWidget(Files);

  auto* Values = new QGroupBox("Settings", this);
  Values->setObjectName("GroupBoxSettings");
  auto* ValueGrid = new QGridLayout(Values);
  auto* Left = new QFormLayout();
  auto* Right = new QFormLayout();
  ValueGrid->addLayout(Left, 0, 0);
  ValueGrid->addLayout(Right, 0, 1);
  EditRandomKey = new QLineEdit(Values);
  EditRandomKey->setObjectName("EditRandomKey");
  EditRandomKey->setMinimumWidth(110);
  WatchChanges(EditRandomKey);
  Left->addRow("Random Key", EditRandomKey);
  // Rounded up so that an odd count puts the extra row on the left. With the 35 rows here Half is
  // (35 + 1) / 2 = 18: rows 0 to 17 go left, below the random key, and rows 18 to 34, from "Water
  // Collision Tag" on, go right.
  const size_t Half = (std::size(GmNumberRows) + 1) / 2;
  for (size_t I = 0; I < std::size(GmNumberRows); ++I) {
    auto* Edit = new QLineEdit(Values);
    Edit->setObjectName(GmNumberRows[I].Edit);
    Edit->setMinimumWidth(80);
    WatchChanges(Edit);
    (I < Half ? Left : Right)->addRow(GmNumberRows[I].Caption, Edit);
    NumberEdits.push_back(Edit);
  }
  Top->addWidget(Values);

  auto* Side = new QVBoxLayout();
  for (const TGmCheckRow& Row : GmCheckRows) {
    auto* Box = new QCheckBox(Row.Caption, this);
    Box->setObjectName(Row.Name);
    Side->addWidget(Box);
    CheckBoxes.push_back(Box);
  }
  Side->addSpacing(8);
  // Addresses of the form's button members, in GmButtons order. The loop below is bounded by
  // GmButtons alone, so a row added there without its address here would read past the end of this
  // array, and a different order would leave members pointing at the wrong buttons.
  QPushButton** const Buttons[] = {&ButtonApply, &ButtonLoad, &ButtonSave, &ButtonGenerate, &ButtonLoadData,
                                   &ButtonPrepareRivers, &ButtonTipRiverKeyPoints, &ButtonSaveRiverKeyPoints,
                                   &ButtonSaveAngleMap, &ButtonLoadPatterns, &ButtonSmoothTiles, &ButtonClearBridgeCollision};
  for (size_t I = 0; I < std::size(GmButtons); ++I) {
    auto* Button = new QPushButton(GmButtons[I].Caption, this);
    Button->setObjectName(GmButtons[I].Name);
    Side->addWidget(Button);
    *Buttons[I] = Button;
    // The member function pointer is copied into the lambda and called on this form. Handlers may
    // throw to report a failure, and Qt does not support exceptions leaving a slot, hence the
    // connection goes through Guarded.
    connect(Button, &QPushButton::clicked, this, Guarded([this, Click = GmButtons[I].Click] { (this->*Click)(); }));
  }
  Side->addStretch(1);
  Top->addLayout(Side);
}

// Asks the project anew on each call, so the form keeps no generator pointer that could go stale.
// The result can be null, and each handler tests it before doing anything.
TXGlobalMapGenerator* TGlobalMapForm::Generator() const
{
  return FProject ? FProject->GlobalMapGen() : nullptr;
}

// The name comes from the project's resource, under rkGlobalMapSettingsFileName, and passes
// through LibraryFileName. Without a project or a resource it is empty. Load and Save both use it,
// so they work on the same file.
String TGlobalMapForm::SettingsFileName() const
{
  const TXResource* R = FProject ? FProject->Resource() : nullptr;
  return R ? R->LibraryFileName(R->Value(rkGlobalMapSettingsFileName)) : String();
}

// With a null project, or one without a generator, FillControls returns early: the boxes keep
// their former text, and the buttons do nothing until a project with a generator is set.
void TGlobalMapForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  FillControls();
}

// Copies the generator's settings into the controls, replacing whatever was typed and not applied.
void TGlobalMapForm::FillControls()
{
  const TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  for (size_t I = 0; I < std::size(GmFileRows); ++I)
    TXFrmTools::SetControlText(FileEdits[I], Gen->*GmFileRows[I].Setting);
  TXFrmTools::SetControlText(EditRandomKey, IntToStr(Gen->RandKey));
  for (size_t I = 0; I < std::size(GmNumberRows); ++I)
    std::visit(
        [&](auto ASetting) {
          // Each row's visitor call is compiled per member type, and if constexpr drops the
          // branches that do not fit, so a String member never meets SingleText. The decay strips
          // the const and the reference from Value's type; without it no comparison would match
          // and numbers would fall into the String branch.
          const auto& Value = Gen->*ASetting;
          if constexpr (std::is_same_v<std::decay_t<decltype(Value)>, Single>)
            TXFrmTools::SetControlText(NumberEdits[I], SingleText(Value));
          else if constexpr (std::is_same_v<std::decay_t<decltype(Value)>, Integer>)
            TXFrmTools::SetControlText(NumberEdits[I], IntToStr(Value));
          else
            TXFrmTools::SetControlText(NumberEdits[I], Value);
        },
        GmNumberRows[I].Setting);
  for (size_t I = 0; I < std::size(GmCheckRows); ++I)
    TXFrmTools::SetControlBool(CheckBoxes[I], Gen->*GmCheckRows[I].Setting);
  // Has to come last: the watched boxes have just been given new text, and what they show now
  // equals the stored settings.
  ClearChangeMarks(this);
}

// Stores in the order random key, number rows, check boxes. If "Width" holds text that is no
// number, the random key, Min Height, Max Height and Max Depth already have their new values,
// while Width, the rows after it and all the check box settings keep the old ones. The change
// marks then stay as well, since ClearChangeMarks is not reached. File names are not read here;
// FileButtonClick stores them.
void TGlobalMapForm::ButtonApplyClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // Each field is stored as it reads; one that does not convert stops the Apply there.
  TXFieldReader R(tfStopAtError);
  Gen->RandKey = R.Int64Value(EditRandomKey, "Random Key");
  for (size_t I = 0; I < std::size(GmNumberRows); ++I)
    std::visit(
        [&](auto ASetting) {
          using TValue = std::decay_t<decltype(Gen->*ASetting)>;
          if constexpr (std::is_same_v<TValue, Single>)
            Gen->*ASetting = R.Float(NumberEdits[I], GmNumberRows[I].Caption);
          else if constexpr (std::is_same_v<TValue, Integer>)
            Gen->*ASetting = R.Int(NumberEdits[I], GmNumberRows[I].Caption);
          else
            Gen->*ASetting = QStringToAnsi(NumberEdits[I]->text());
        },
        GmNumberRows[I].Setting);
  for (size_t I = 0; I < std::size(GmCheckRows); ++I)
    Gen->*GmCheckRows[I].Setting = CheckBoxes[I]->isChecked();
  ClearChangeMarks(this);
}

// Stores the picked file in the row's setting without waiting for Apply. Cancelling the dialog
// leaves both the setting and the box as they were.
void TGlobalMapForm::FileButtonClick(Integer ARow)
{
  TXGlobalMapGenerator* Gen = Generator();
  if (!Gen || ARow < 0 || size_t(ARow) >= std::size(GmFileRows))
    return;
  const TGmFileRow& Row = GmFileRows[size_t(ARow)];
  String Name;
  if (!Dialogs().FileDialog(Row.Picture ? TPlatformUIHooks::fdkOpenPicture : TPlatformUIHooks::fdkOpen, Utf8ToWide(Row.Caption), Name))
    return;
  Gen->*Row.Setting = MakePathRelativeToExe(Name);
  // Filled from the setting and not from Name, so the box shows the path in the form it was
  // stored.
  TXFrmTools::SetControlText(FileEdits[size_t(ARow)], Gen->*Row.Setting);
}

void TGlobalMapForm::ButtonLoadClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = SettingsFileName();
  TQVRParserEx Document;
  // Document serves only as a test that the file can be loaded; LoadFromFile then reads it again
  // by name. If the test fails the generator keeps its settings.
  if (GlobalLoadDocument(Name, Document))
    Gen->LoadFromFile(Name);
  // Runs after a failed load too, so edits that were not applied are dropped in either case.
  FillControls();
}

// Writes the generator's settings and not the boxes' text, so changed numbers and check marks need
// an Apply first to get into the file.
void TGlobalMapForm::ButtonSaveClick()
{
  const TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = SettingsFileName();
  if (!Gen->SaveToFile(Name))
    throw Exception(Name + ": the file cannot be written");
}

void TGlobalMapForm::ButtonGenerateClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // The run uses the stored key. Writing it back into the box replaces a key that was typed but
  // not applied, so the box shows the key the run starts from.
  TXFrmTools::SetControlText(EditRandomKey, IntToStr(Gen->RandKey));
  SetChangeMark(EditRandomKey, true);
  // The run makes a new map when the size differs and frees the old map's decals and objects.
  if (MainForm)
    MainForm->NotifyMapReplaced();
  // A local object on purpose: its destructor hides the progress form and puts the old log sink
  // back, also when Generate throws. It is created and hooked to the log before the run so that
  // the first stage lines move the bar.
  TXGenerationProgress Progress("Generating global map");
  Progress.FollowStageLines();
  Gen->Generate();
}

void TGlobalMapForm::ButtonLoadDataClick()
{
  if (TXGlobalMapGenerator* Gen = Generator())
    Gen->LoadData();
}

void TGlobalMapForm::ButtonPrepareRiversClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  // The inner parentheses make the suffix follow either name. With no file set the text reads "(no
  // file named): no unprepared river image".
  if (Gen && !Gen->PrepareRivers())
    GmWarn((Gen->UnpreparedRiversFileName.empty() ? String("(no file named)") : Gen->UnpreparedRiversFileName) +
           ": no unprepared river image");
}

void TGlobalMapForm::ButtonTipRiverKeyPointsClick()
{
  if (TXGlobalMapGenerator* Gen = Generator())
    Gen->TipRiverKeyPoints();
}

// Without river key points there is nothing to write, and the click is ignored. Points without a
// file name are reported by an exception, since silence there would look like a successful save.
void TGlobalMapForm::ButtonSaveRiverKeyPointsClick()
{
  const TXGlobalMapGenerator* Gen = Generator();
  if (!Gen || !Gen->RiverKeyPoints)
    return;
  if (Gen->RiverKeyPointsFileName.empty())
    throw Exception("the rivers have no file: the settings name none (Rivers File Name)");
  SaveRiverKeyPoints(*Gen->RiverKeyPoints, Gen->RiverKeyPointsFileName);
}

void TGlobalMapForm::ButtonSaveAngleMapClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save Angles", Name))
    return;
  // Has to remain a named local: it lasts until the handler ends and so covers SaveAngleMap, while
  // an unnamed temporary would be destroyed before that call. It is created only once a file has
  // been chosen.
  const TPersonsFileScope Persons;
  Gen->SaveAngleMap(Name);
}

// The patterns belong to the project's resource and not to the generator, which is only required
// to exist here.
void TGlobalMapForm::ButtonLoadPatternsClick()
{
  TXPatternCollection* Patterns = FProject && FProject->Resource() ? FProject->Resource()->PatternCollection() : nullptr;
  if (Generator() && Patterns)
    Patterns->LoadPatterns(true, true);
}

// Smooths the tiles of the present map without a full run. Both checks stand before the first
// write to the terrain, so a wrong size or an unreadable list leaves the map's tiles as they were.
// With settings of 512 x 512 and a map of 256 x 256, it throws before even reading the list.
void TGlobalMapForm::ButtonSmoothTilesClick()
{
  TXGlobalMapGenerator* Gen = Generator();
  const TXTerrain* Terrain = Gen ? Gen->Terrain() : nullptr;
  if (!Terrain)
    return;
  // The tile map is the generated map's: a map of another size has no tiles there.
  if (Terrain->Width() != Gen->MapWidth || Terrain->Height() != Gen->MapHeight)
    throw Exception(Format("Smooth Tiles works on a map of %d x %d cells (the settings' Width and Height); the map has %d x %d",
                           Gen->MapWidth, Gen->MapHeight, Terrain->Width(), Terrain->Height()));
  // Read from its file on every click, so changes made to the list on disk take effect without a
  // full generation.
  if (!Gen->TileSmoothList.LoadFromFile(Gen->TileSmoothListFileName))
    throw Exception(Gen->TileSmoothListFileName + ": not a tile smoothing file");
  // The order matters: the grids need their size before tiles are read into them, smoothing works
  // on the generator's copy, and only WriteTilesToTerrain brings the result back to the map. The
  // update comes last so that it sees the new tiles.
  Gen->SizeGrids();
  Gen->ReadTilesFromTerrain();
  Gen->SmoothTiles();
  Gen->WriteTilesToTerrain();
  Gen->UpdateTerrainAndHorizon();
}

void TGlobalMapForm::ButtonClearBridgeCollisionClick()
{
  if (TXGlobalMapGenerator* Gen = Generator())
    Gen->ClearBridgeCollision();
}
