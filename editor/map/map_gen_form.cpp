/*
 * Builds and runs the terrain generator window: global parameters, a collection of local parameter
 * sets, a tree of climatic zones, and a grid that gives each map cell one of the sets. The
 * settings live in the project's generator; list rows, tree nodes and cell numbers mirror its
 * collections by position, so a change to a collection needs the matching refresh. SetProject
 * binds the generator and fills the global boxes, and FormShow fills the rest. Tree actions go
 * through Resolve, which turns a node into the live object and rebuilds the tree when the two
 * disagree.
 */
#include "editor/map/map_gen_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/environment/light_pattern_forms.h"
#include "editor/map/generator_item_dialogs.h"
#include "editor/map/generator_progress.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/generator/castle_generator.h"
#include "game/generator/decal_sets.h"
#include "game/generator/global_map_files.h"
#include "game/generator/map_generator.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// Each tree node carries its kind and the address of the object it shows. The address is only
// compared, never followed, so it may belong to an object that is already gone.
constexpr int cMgKindRole = Qt::UserRole;
constexpr int cMgItemRole = Qt::UserRole + 1;

// Indexed like a zone's LightPatterns, so the order here decides which list a season node stands
// for.
const char* const MgSeasonNames[cGenSeasonCount] = {"Summer", "Autumn", "Winter", "Spring"};

// What the Add and Delete buttons do after a click on a node of each kind.
struct TMgButtonState
{
  TMapCoverNodeKind Kind;
  bool Add, Delete;
};
// The flags have to agree with the switches in ButtonAddMapCoverClick and
// ButtonDeleteMapCoverClick: a kind with Add or Delete set here has a case there, and the other
// kinds fall to the default.
const TMgButtonState MgButtonStates[] = {
    {mnRoot, true, false},         {mnZone, false, true},       {mnHeightGroup, true, false},
    {mnHeightZone, true, true},    {mnTileCover, false, true},  {mnAngleGroup, true, false},
    {mnAngleZone, false, true},    {mnPatternGroup, true, false}, {mnPatternCover, false, true},
    {mnPresetGroup, true, false},  {mnPreset, true, true},      {mnPresetEntry, false, true},
    {mnLightGroup, false, false},  {mnSeason, true, false},     {mnLightItem, false, true},
};

// The group nodes of a zone, in their order.
struct TMgGroup
{
  const char* Text;
  TMapCoverNodeKind Kind;
};
// AddZoneNode picks these groups by position, from 0 for the height zones to 4 for the light
// patterns. A group put in between shifts the indexes used there.
const TMgGroup MgGroups[] = {{"Height tile zones", mnHeightGroup},
                             {"Angle tile zones", mnAngleGroup},
                             {"Pattern covers", mnPatternGroup},
                             {"Local presets", mnPresetGroup},
                             {"Light patterns", mnLightGroup}};

struct TMgCellsPart
{
  const char* Name;
  const char* Caption;
  Integer I, J;                                // the shifts in units of c
};
// Row by row, so entry P sits in row P / 3 and column P % 3 of the buttons, and P is also the
// button id and the TMapCellsPart value. With 8 cells a side, RM (2, 1) begins at map cell (16,
// 8).
const TMgCellsPart MgCellsParts[9] = {
    {"SpeedButtonLT", "LT", 0, 0}, {"SpeedButtonMT", "MT", 1, 0}, {"SpeedButtonRT", "RT", 2, 0},
    {"SpeedButtonLM", "LM", 0, 1}, {"SpeedButtonMap", "Map", 1, 1}, {"SpeedButtonRM", "RM", 2, 1},
    {"SpeedButtonLB", "LB", 0, 2}, {"SpeedButtonMB", "MB", 1, 2}, {"SpeedButtonRB", "RB", 2, 2},
};

struct TMgLocalField
{
  const char* Name;
  const char* Caption;
  // A member pointer lets one loop fill or store the float fields without naming them; the integer
  // field needs its own branch.
  Single TXTerrainLocalParamsItem::*Float;     // nullptr: SmoothPasses
};
// The local group's boxes after the name, in the order the window stores them.
const TMgLocalField MgLocalFields[] = {
    {"EditHillPointsDensity", "Hill Points Density", &TXTerrainLocalParamsItem::HillPointsDensity},
    {"EditMaxHillsHeight", "Max Hills Height", &TXTerrainLocalParamsItem::MaxHillsHeight},
    {"EditHillsHeightFactor", "Hills Height Factor", &TXTerrainLocalParamsItem::HillsHeightFactor},
    {"EditGlobalMixFactor", "Global Mix Factor [0..]", &TXTerrainLocalParamsItem::GlobalMixFactor},
    {"EditLocalMixFactor", "Local Mix Factor [0..]", &TXTerrainLocalParamsItem::LocalMixFactor},
    {"EditOffsetRadius", "Offset Radius [0..]", &TXTerrainLocalParamsItem::OffsetRadius},
    {"EditSmoothPasses", "Smooth Passes [0..]", nullptr},
    {"EditSmoothLevel", "Smooth Level [0..]", &TXTerrainLocalParamsItem::SmoothLevel},
    {"EditSmoothFactor", "Smooth Factor [0..1]", &TXTerrainLocalParamsItem::SmoothFactor},
    {"EditMinHeight", "Min Height", &TXTerrainLocalParamsItem::MinHeight},
    {"EditMaxHeight", "Max Height", &TXTerrainLocalParamsItem::MaxHeight},
    {"EditCriticalPointsDist", "Critical Points Dist", &TXTerrainLocalParamsItem::CriticalPointsDist},
};

// Adds a captioned row whose label has the box as its buddy, which is how MgLabelOf finds it
// again. AName has to begin with the four letters "Edit", because they are replaced: EditSharpness
// gets the label LabelSharpness.
QLineEdit* MgEdit(QWidget* AParent, QFormLayout* ALayout, const char* AName, const char* ACaption)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  WatchChanges(Edit);
  auto* Label = new QLabel(ACaption, AParent);
  Label->setObjectName(QString(AName).replace(0, 4, "Label"));
  Label->setBuddy(Edit);
  ALayout->addRow(Label, Edit);
  return Edit;
}

QPushButton* MgButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  return Button;
}

// The label a form layout row shows for AEdit.
QWidget* MgLabelOf(QWidget* AEdit)
{
  // Goes by the buddy link, not by name, so a box placed without such a label gives null and the
  // caller has to test for it.
  for (QLabel* Label : AEdit->parentWidget()->findChildren<QLabel*>())
    if (Label->buddy() == AEdit)
      return Label;
  return nullptr;
}

// Reads AFileName as a property-tree document; raises the reader's Exception for one that does not
// read. False for an empty name or a missing file.
bool MgCheckDocument(const String& AFileName, TQVRParserEx& ADocument)
{
  return GlobalLoadDocument(AFileName, ADocument);
}

// A global parameters file the window can take: a document. False for a missing file or a document
// without a section (loading changes nothing then); else ACastles is the castle file that its last
// section (the one that wins) names.
bool MgCheckGlobalParams(const String& AFileName, String& ACastles)
{
  TQVRParserEx Document;
  if (!MgCheckDocument(AFileName, Document) || Document.Count() == 0)
    return false;
  ACastles = Document.Section(Document.Count() - 1)->GetStringValue("CastlesFileName");
  return true;
}

// Parses the file only so that the reader raises on one that does not read; the document is thrown
// away. The result is dropped too, so a file that does not exist passes here without complaint.
void MgCheckFile(const String& AFileName)
{
  TQVRParserEx Document;
  MgCheckDocument(AFileName, Document);
}

// The chosen file of a dialog, or empty when cancelled.
String MgChooseFile(TFileDialogKind AKind, const char* ATitle)
{
  String Name;
  return Dialogs().FileDialog(AKind, Utf8ToWide(ATitle), Name) ? Name : String();
}

// Binds the dialog to the project (when it takes one) and to the item, gives it the node text hook
// and shows it without blocking.
template <class TDialog, class TItem, class THook>
void MgShowDialog(TDialog* ADialog, TXProject* AProject, void (TDialog::*ABind)(TItem*), void* AItem, const THook& AHook)
{
  // Compiled in only for dialogs that have a SetProject; the project goes in first, so it is known
  // when the item is bound. The item arrives as a void pointer and is cast without a check, so the
  // caller has to pair the dialog with the right item type.
  if constexpr (requires { ADialog->SetProject(AProject); })
    ADialog->SetProject(AProject);
  (ADialog->*ABind)(static_cast<TItem*>(AItem));
  ADialog->OnItemText = AHook;
  ADialog->ShowDropDown();
}

// Turns a writer's false into an exception that names the file. In a run of several saves this
// also stops the ones that follow.
void MgSaved(bool AWritten, const String& AFileName)
{
  if (!AWritten)
    throw Exception(AFileName + ": the file cannot be written");
}

}  // namespace

// What a node of the tree stands for, found from its place in the tree.
struct TFormMapGen::TNodeRef
{
  // A reference left at mnNone means there is nothing to act on; the callers test Kind before they
  // touch the other fields.
  TMapCoverNodeKind Kind = mnNone;
  QTreeWidgetItem* Node = nullptr;
  TXClimaticZoneItem* Zone = nullptr;
  Integer ZoneIndex = -1;
  Integer Index = -1;                          // among its siblings
  Integer ParentIndex = -1;                    // its parent's among its siblings
  // Kind alone tells the type to cast this to: the root holds the zones collection, a season its
  // light pattern list, a preset entry its TXTerrainLocalParams.
  void* Item = nullptr;                        // the zone's part the node shows (the zone for groups)
};

TFormMapGen* GetFormMapGen()
{
  return GetSlotWindow<TFormMapGen>();
}

// The window goes before the dialogs, because its destructor still calls CloseItemDialogs.
void FreeFormMapGen()
{
  FreeSlotWindow<TFormMapGen>();
  FreeGeneratorItemDialogs();
}

// Only builds the controls. No project is bound yet, so the boxes stay empty until SetProject.
TFormMapGen::TFormMapGen(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormMapGen");
  setWindowTitle("Terrain Generator");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  CreateControls();
}

// The item dialogs are windows of their own and hold a hook that captures this form, so they are
// let go before the form is.
TFormMapGen::~TFormMapGen()
{
  CloseItemDialogs();
}

// ---- controls

void TFormMapGen::CreateControls()
{
  auto* Top = new QVBoxLayout(this);
  auto* Groups = new QHBoxLayout();
  Groups->addWidget(CreateGlobalGroup());
  Groups->addWidget(CreateLocalGroup());
  // Only this group has a stretch factor, so a wider window gives its extra width to the zone
  // tree.
  Groups->addWidget(CreateCoversGroup(), 1);
  Groups->addWidget(CreateCellsGroup());
  Top->addLayout(Groups);
  auto* Bottom = new QHBoxLayout();
  ButtonGenerate = MgButton(this, "ButtonGenerate", "Generate");
  LabelPatternCount = new QLabel("Pattern Count", this);
  LabelPatternCount->setObjectName("LabelPatternCount");
  ButtonSaveAll = MgButton(this, "ButtonSaveAll", "Save All");
  ButtonLoadAll = MgButton(this, "ButtonLoadAll", "Load All");
  Bottom->addWidget(ButtonGenerate);
  Bottom->addWidget(LabelPatternCount, 1);
  Bottom->addWidget(ButtonSaveAll);
  Bottom->addWidget(ButtonLoadAll);
  Top->addLayout(Bottom);
  // The handlers raise exceptions for bad files and boxes, and Qt does not support exceptions that
  // leave a slot. Each connection in this window therefore goes through Guarded or GuardedCall,
  // and a new one should too.
  connect(ButtonGenerate, &QPushButton::clicked, this, Guarded([this] { ButtonGenerateClick(); }));
  connect(ButtonSaveAll, &QPushButton::clicked, this, Guarded([this] { ButtonSaveAllClick(); }));
  connect(ButtonLoadAll, &QPushButton::clicked, this, Guarded([this] { ButtonLoadAllClick(); }));
}

QWidget* TFormMapGen::CreateGlobalGroup()
{
  GroupBoxGlobalTerrainParams = new QGroupBox("Global Terrain Params", this);
  GroupBoxGlobalTerrainParams->setObjectName("GroupBoxGlobalTerrainParams");
  QGroupBox* G = GroupBoxGlobalTerrainParams;
  auto* Layout = new QFormLayout(G);
  EditSharpness = MgEdit(G, Layout, "EditSharpness", "Sharpness [0..1]");
  EditRandomKey = MgEdit(G, Layout, "EditRandomKey", "Random Key [0..]");
  EditCellsResolution = MgEdit(G, Layout, "EditCellsResolution", "Cells Resolution [1..]");
  EditTileChangeFactor = MgEdit(G, Layout, "EditTileChangeFactor", "Tile Change [0..1]");
  EditFrequencyFactor = MgEdit(G, Layout, "EditFrequencyFactor", "Freq Factor [0..]");
  EditFailStandCount = MgEdit(G, Layout, "EditFailStandCount", "Fail Stand Count [0..]");
  EditDefaultMapSize = MgEdit(G, Layout, "EditDefaultMapSize", "Default Map Size");
  EditTileSmoothPasses = MgEdit(G, Layout, "EditTileSmoothPasses", "Tile Smooth Passes");
  // Made by hand instead of by MgEdit because the box shares its row with the browse button; that
  // is why the name and WatchChanges are set here.
  EditTileSmoothListFileName = new QLineEdit(G);
  EditTileSmoothListFileName->setObjectName("EditTileSmoothListFileName");
  EditTileSmoothListFileName->setMinimumWidth(170);
  WatchChanges(EditTileSmoothListFileName);
  ButtonTileSmoothListFileName = MgButton(G, "ButtonTileSmoothListFileName", "...");
  ButtonTileSmoothListFileName->setFixedWidth(28);
  auto* FileRow = new QHBoxLayout();
  FileRow->addWidget(EditTileSmoothListFileName);
  FileRow->addWidget(ButtonTileSmoothListFileName);
  Layout->addRow("Tile Smooth File", FileRow);
  CheckBoxIsAddCastles = new QCheckBox("Add Castles", G);
  CheckBoxIsAddCastles->setObjectName("CheckBoxIsAddCastles");
  Layout->addRow(CheckBoxIsAddCastles);
  EditCastlePlateauFactor = MgEdit(G, Layout, "EditCastlePlateauFactor", "Castle Plateau Factor");
  EditCastleTypeName = MgEdit(G, Layout, "EditCastleTypeName", "Castle Type");
  ButtonLoadGlobalParams = MgButton(G, "ButtonLoadGlobalParams", "Load");
  ButtonSaveGlobalParams = MgButton(G, "ButtonSaveGlobalParams", "Save");
  ButtonApplyGlobalParams = MgButton(G, "ButtonApplyGlobalParams", "Apply");
  auto* Buttons = new QHBoxLayout();
  Buttons->addWidget(ButtonLoadGlobalParams);
  Buttons->addWidget(ButtonSaveGlobalParams);
  Buttons->addWidget(ButtonApplyGlobalParams);
  Layout->addRow(Buttons);
  connect(ButtonTileSmoothListFileName, &QPushButton::clicked, this, Guarded([this] { ButtonTileSmoothListFileNameClick(); }));
  connect(ButtonLoadGlobalParams, &QPushButton::clicked, this, Guarded([this] { ButtonLoadGlobalParamsClick(); }));
  connect(ButtonSaveGlobalParams, &QPushButton::clicked, this, Guarded([this] { ButtonSaveGlobalParamsClick(); }));
  connect(ButtonApplyGlobalParams, &QPushButton::clicked, this, Guarded([this] { ButtonApplyGlobalParamsClick(); }));
  return G;
}

QWidget* TFormMapGen::CreateLocalGroup()
{
  GroupBoxLocalTerrainParams = new QGroupBox("Local Terrain Params Collection", this);
  GroupBoxLocalTerrainParams->setObjectName("GroupBoxLocalTerrainParams");
  QGroupBox* G = GroupBoxLocalTerrainParams;
  auto* Layout = new QFormLayout(G);
  ListBoxParamsCollection = new QListWidget(G);
  ListBoxParamsCollection->setObjectName("ListBoxParamsCollection");
  ListBoxParamsCollection->setMaximumHeight(110);
  Layout->addRow(ListBoxParamsCollection);
  EditLocalParamsItemName = MgEdit(G, Layout, "EditLocalParamsItemName", "Name");
  QLineEdit** const Edits[] = {&EditHillPointsDensity, &EditMaxHillsHeight, &EditHillsHeightFactor, &EditGlobalMixFactor,
                               &EditLocalMixFactor, &EditOffsetRadius, &EditSmoothPasses, &EditSmoothLevel,
                               &EditSmoothFactor, &EditMinHeight, &EditMaxHeight, &EditCriticalPointsDist};
  for (size_t I = 0; I < std::size(MgLocalFields); ++I)
    *Edits[I] = MgEdit(G, Layout, MgLocalFields[I].Name, MgLocalFields[I].Caption);
  ButtonAddLocalParamsItem = MgButton(G, "ButtonAddLocalParamsItem", "Add");
  ButtonDeleteLocalParamsItem = MgButton(G, "ButtonDeleteLocalParamsItem", "Delete");
  ButtonApplyLocalParams = MgButton(G, "ButtonApplyLocalParams", "Apply");
  ButtonLoadLocalParams = MgButton(G, "ButtonLoadLocalParams", "Load");
  ButtonSaveLocalParams = MgButton(G, "ButtonSaveLocalParams", "Save");
  auto* Buttons = new QGridLayout();
  Buttons->addWidget(ButtonAddLocalParamsItem, 0, 0);
  Buttons->addWidget(ButtonDeleteLocalParamsItem, 0, 1);
  Buttons->addWidget(ButtonApplyLocalParams, 0, 2);
  Buttons->addWidget(ButtonLoadLocalParams, 1, 0);
  Buttons->addWidget(ButtonSaveLocalParams, 1, 1);
  Layout->addRow(Buttons);
  // The signal reports any change of the current row, by mouse, by keyboard or by setCurrentRow
  // from code. The methods that fill the list block it for that reason and set the boxes
  // themselves.
  connect(ListBoxParamsCollection, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxParamsCollectionClick(); }));
  connect(ButtonAddLocalParamsItem, &QPushButton::clicked, this, Guarded([this] { ButtonAddLocalParamsItemClick(); }));
  connect(ButtonDeleteLocalParamsItem, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteLocalParamsItemClick(); }));
  connect(ButtonApplyLocalParams, &QPushButton::clicked, this, Guarded([this] { ButtonApplyLocalParamsClick(); }));
  connect(ButtonLoadLocalParams, &QPushButton::clicked, this, Guarded([this] { ButtonLoadLocalParamsClick(); }));
  connect(ButtonSaveLocalParams, &QPushButton::clicked, this, Guarded([this] { ButtonSaveLocalParamsClick(); }));
  return G;
}

QWidget* TFormMapGen::CreateCoversGroup()
{
  auto* G = new QGroupBox("Map Covers", this);
  G->setObjectName("GroupBoxMapCovers");
  auto* Layout = new QVBoxLayout(G);
  Layout->addWidget(new QLabel("Climatic Zones", G));
  TreeViewClimaticZones = new QTreeWidget(G);
  TreeViewClimaticZones->setObjectName("TreeViewClimaticZones");
  TreeViewClimaticZones->setHeaderHidden(true);
  // Names are changed through the boxes below. Editing in the tree would change the node's text
  // without reaching the zone.
  TreeViewClimaticZones->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeViewClimaticZones->setMinimumWidth(220);
  Layout->addWidget(TreeViewClimaticZones, 1);
  ButtonAddMapCover = MgButton(G, "ButtonAddMapCover", "Add");
  ButtonDeleteMapCover = MgButton(G, "ButtonDeleteMapCover", "Delete");
  auto* TreeButtons = new QHBoxLayout();
  TreeButtons->addWidget(ButtonAddMapCover);
  TreeButtons->addWidget(ButtonDeleteMapCover);
  Layout->addLayout(TreeButtons);
  auto* Form = new QFormLayout();
  LabelClimaticZoneName = new QLabel("Climatic Zone Name", G);
  LabelClimaticZoneName->setObjectName("LabelClimaticZoneName");
  // There is no Apply for this box or the preset name box: textChanged writes each keystroke
  // straight to the selected item, so neither is watched for pending changes.
  EditClimaticZoneName = new QLineEdit(G);
  EditClimaticZoneName->setObjectName("EditClimaticZoneName");
  Form->addRow(LabelClimaticZoneName, EditClimaticZoneName);
  ButtonSetClimaticZone = MgButton(G, "ButtonSetClimaticZone", "Set Climatic Zone");
  Form->addRow(ButtonSetClimaticZone);
  EditCurrentClimaticZone = new QLineEdit(G);
  EditCurrentClimaticZone->setObjectName("EditCurrentClimaticZone");
  // Shows the generator's current zone, which need not be the node selected in the tree; hence it
  // cannot be typed into.
  EditCurrentClimaticZone->setReadOnly(true);
  Form->addRow("Current Climatic Zone", EditCurrentClimaticZone);
  LabelTerrainLocalPresetName = new QLabel("Local Preset Name", G);
  LabelTerrainLocalPresetName->setObjectName("LabelTerrainLocalPresetName");
  EditTerrainLocalPresetName = new QLineEdit(G);
  EditTerrainLocalPresetName->setObjectName("EditTerrainLocalPresetName");
  Form->addRow(LabelTerrainLocalPresetName, EditTerrainLocalPresetName);
  ButtonSetTerrainLocalPreset = MgButton(G, "ButtonSetTerrainLocalPreset", "Set Terrain Preset");
  Form->addRow(ButtonSetTerrainLocalPreset);
  EditCurrentTerrainLocalPreset = new QLineEdit(G);
  EditCurrentTerrainLocalPreset->setObjectName("EditCurrentTerrainLocalPreset");
  EditCurrentTerrainLocalPreset->setReadOnly(true);
  Form->addRow("Current Terrain Preset", EditCurrentTerrainLocalPreset);
  for (QLineEdit* Edit : {EditClimaticZoneName, EditCurrentClimaticZone, EditTerrainLocalPresetName, EditCurrentTerrainLocalPreset})
    Edit->setMinimumWidth(140);
  Layout->addLayout(Form);
  ButtonLoadTileCoversParameters = MgButton(G, "ButtonLoadTileCoversParameters", "Load");
  ButtonSaveTileCoversParameters = MgButton(G, "ButtonSaveTileCoversParameters", "Save");
  auto* Files = new QHBoxLayout();
  Files->addWidget(ButtonLoadTileCoversParameters);
  Files->addWidget(ButtonSaveTileCoversParameters);
  Layout->addLayout(Files);
  // The click signals come from the mouse only, so the setCurrentItem calls in the add handler do
  // not run these two handlers.
  connect(TreeViewClimaticZones, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* ANode) { GuardedCall([&] { TreeViewClimaticZonesClick(ANode); }); });
  connect(TreeViewClimaticZones, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* ANode) { GuardedCall([&] { TreeViewClimaticZonesDblClick(ANode); }); });
  connect(ButtonAddMapCover, &QPushButton::clicked, this, Guarded([this] { ButtonAddMapCoverClick(); }));
  connect(ButtonDeleteMapCover, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteMapCoverClick(); }));
  connect(EditClimaticZoneName, &QLineEdit::textChanged, this, Guarded([this] { EditClimaticZoneNameChange(); }));
  connect(EditTerrainLocalPresetName, &QLineEdit::textChanged, this, Guarded([this] { EditTerrainLocalPresetNameChange(); }));
  connect(ButtonSetClimaticZone, &QPushButton::clicked, this, Guarded([this] { ButtonSetClimaticZoneClick(); }));
  connect(ButtonSetTerrainLocalPreset, &QPushButton::clicked, this, Guarded([this] { ButtonSetTerrainLocalPresetClick(); }));
  connect(ButtonLoadTileCoversParameters, &QPushButton::clicked, this, Guarded([this] { ButtonLoadTileCoversParametersClick(); }));
  connect(ButtonSaveTileCoversParameters, &QPushButton::clicked, this, Guarded([this] { ButtonSaveTileCoversParametersClick(); }));
  return G;
}

QWidget* TFormMapGen::CreateCellsGroup()
{
  auto* G = new QGroupBox("Map Cells", this);
  G->setObjectName("GroupBoxMapCells");
  auto* Layout = new QVBoxLayout(G);
  Layout->addWidget(new QLabel("Map Cells Info", G));
  StringGridParams = new QTableWidget(G);
  StringGridParams->setObjectName("StringGridParams");
  StringGridParams->horizontalHeader()->hide();
  StringGridParams->verticalHeader()->hide();
  StringGridParams->horizontalHeader()->setMinimumSectionSize(8);
  StringGridParams->horizontalHeader()->setDefaultSectionSize(26);
  StringGridParams->verticalHeader()->setMinimumSectionSize(8);
  StringGridParams->verticalHeader()->setDefaultSectionSize(20);
  // Cells are not typed into: making a cell current, or clicking it, assigns the set chosen in the
  // list.
  StringGridParams->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridParams->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridParams->setMinimumSize(150, 120);
  Layout->addWidget(StringGridParams, 1);
  Layout->addWidget(new QLabel("Part Of Map", G));
  PartOfMap = new QButtonGroup(G);
  PartOfMap->setExclusive(true);
  auto* Parts = new QGridLayout();
  for (int P = 0; P < 9; ++P) {
    auto* Button = new QToolButton(G);
    Button->setObjectName(MgCellsParts[P].Name);
    Button->setText(MgCellsParts[P].Caption);
    Button->setCheckable(true);
    Button->setMinimumWidth(40);
    // The id is the index into MgCellsParts, so idClicked can hand the part over directly. For P =
    // 5, RM, the button lands in row 1, column 2.
    PartOfMap->addButton(Button, P);
    Parts->addWidget(Button, P / 3, P % 3);
    PartButtons[P] = Button;
  }
  PartButtons[mpMap]->setChecked(true);
  Layout->addLayout(Parts);
  ButtonGenerateCellsInfo = MgButton(G, "ButtonGenerateCellsInfo", "Generate Info");
  Layout->addWidget(ButtonGenerateCellsInfo);
  // idClicked answers to clicks, not to setChecked. Code that checks a part button, such as
  // FormShow and ButtonLoadAllClick, therefore has to set the shifts itself.
  connect(PartOfMap, &QButtonGroup::idClicked, this,
          [this](int AId) { GuardedCall([&] { PartOfMapClick(TMapCellsPart(AId)); }); });
  // Two signals lead to one handler. This one covers arrow keys and moves to another cell;
  // cellClicked below covers a click on the cell that is already current, for instance after
  // another set was chosen in the list. A click on a new cell runs the handler twice with the same
  // result.
  connect(StringGridParams, &QTableWidget::currentCellChanged, this,
          [this](int ARow, int AColumn) { GuardedCall([&] { StringGridParamsSelectCell(ARow, AColumn); }); });
  connect(StringGridParams, &QTableWidget::cellClicked, this,
          [this](int ARow, int AColumn) { GuardedCall([&] { StringGridParamsSelectCell(ARow, AColumn); }); });
  connect(ButtonGenerateCellsInfo, &QPushButton::clicked, this, Guarded([this] { ButtonGenerateCellsInfoClick(); }));
  return G;
}

// Element 0 is the name box, and element I + 1 belongs to MgLocalFields[I]: EditSmoothPasses,
// entry 6 of the table, is element 7 here.
std::vector<QLineEdit*> TFormMapGen::LocalEdits() const
{
  return {EditLocalParamsItemName, EditHillPointsDensity, EditMaxHillsHeight, EditHillsHeightFactor,
          EditGlobalMixFactor, EditLocalMixFactor, EditOffsetRadius, EditSmoothPasses,
          EditSmoothLevel, EditSmoothFactor, EditMinHeight, EditMaxHeight, EditCriticalPointsDist};
}

// ---- binding and filling

TXMapGenerator* TFormMapGen::Generator() const
{
  // Asked from the project at each call, so the form keeps no generator pointer that could go
  // stale. Null without a project, which the callers test.
  return FProject ? FProject->MapGen() : nullptr;
}

// The number of cells along one side of a map part. The stored resolution can be anything a person
// typed or a file held, so it is clamped here: a stored 0 counts as 1. Callers can multiply and
// divide by the result without a test of their own.
Integer TFormMapGen::Cells() const
{
  const TXMapGenerator* Gen = Generator();
  return Gen ? std::clamp(Gen->GlobalParams()->CellsResolution, 1, cGenMaxCellsResolution) : 1;
}

// A null project is ignored like an unchanged one, so this method cannot unbind the window.
void TFormMapGen::SetProject(TXProject* AProject)
{
  if (!AProject || AProject == FProject)
    return;
  // Comes before the project is swapped, since an open item dialog is bound to an object of the
  // old project.
  CloseItemDialogs();
  FProject = AProject;
  {
    const QSignalBlocker Blocker(ListBoxParamsCollection);
    ListBoxParamsCollection->clear();
  }
  ClearLocalEdits();
  // The set list, the cell grid and the tree are not filled here; FormShow does that when the
  // window is shown.
  FillGlobalParams();
}

// Looks up the file name stored under AKey, a TXResourceKey passed as an integer, and has the
// resource turn it into a library file name. Empty without a project or a resource.
String TFormMapGen::ResourceFile(Integer AKey) const
{
  const TXResource* R = FProject ? FProject->Resource() : nullptr;
  return R ? R->LibraryFileName(R->Value(TXResourceKey(AKey))) : String();
}

void TFormMapGen::FillGlobalParams()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const TXGlobalParams& P = *Gen->GlobalParams();
  TXFrmTools::SetControlText(EditSharpness, SingleText(P.Sharpness));
  // The random key is not one of the global parameters: it is the generator's own RandomState, so
  // the parameter files are loaded and saved apart from it.
  TXFrmTools::SetControlText(EditRandomKey, IntToStr(Gen->RandomState));
  TXFrmTools::SetControlText(EditCellsResolution, IntToStr(P.CellsResolution));
  TXFrmTools::SetControlText(EditTileChangeFactor, SingleText(P.TileChangeFactor));
  // Nine fixed decimals: 0.5 shows as 0.500000000. Apply reads the box back, so digits beyond the
  // ninth do not survive an Apply.
  TXFrmTools::SetControlFloat(EditFrequencyFactor, "%0.9f", P.FrequencyFactor);
  TXFrmTools::SetControlText(EditFailStandCount, IntToStr(P.FailStandCount));
  TXFrmTools::SetControlText(EditDefaultMapSize, IntToStr(P.DefaultMapSize));
  TXFrmTools::SetControlText(EditTileSmoothPasses, IntToStr(P.TileSmoothPasses));
  TXFrmTools::SetControlText(EditTileSmoothListFileName, P.TileSmoothListFileName);
  TXFrmTools::SetControlBool(CheckBoxIsAddCastles, P.AddCastles);
  TXFrmTools::SetControlText(EditCastlePlateauFactor, SingleText(P.CastlePlateauFactor));
  TXFrmTools::SetControlText(EditCastleTypeName, P.CastleType);
  // The boxes now agree with the generator, so no mark of a pending change may stay.
  ClearChangeMarks(GroupBoxGlobalTerrainParams);
}

void TFormMapGen::FillLocalParamsList()
{
  const TXMapGenerator* Gen = Generator();
  {
    const QSignalBlocker Blocker(ListBoxParamsCollection);
    ListBoxParamsCollection->clear();
    if (Gen)
      for (Integer I = 0; I < Gen->LocalParams()->Count(); ++I)
        ListBoxParamsCollection->addItem(AnsiToQString(Gen->LocalParams()->GetItem(I)->Name));
    // After a refill no set is chosen. The boxes are therefore emptied and disabled below, and a
    // click in the cell grid assigns nothing until a row is picked again.
    ListBoxParamsCollection->setCurrentRow(-1);
  }
  ClearLocalEdits();
  ClearChangeMarks(GroupBoxLocalTerrainParams);
  EnableLocalEdits(false);
}

// An index outside the collection leaves the boxes as they are instead of clearing them.
void TFormMapGen::FillLocalEdits(Integer AIndex)
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen || AIndex < 0 || AIndex >= Gen->LocalParams()->Count())
    return;
  const TXTerrainLocalParamsItem& Set = *Gen->LocalParams()->GetItem(AIndex);
  const std::vector<QLineEdit*> Edits = LocalEdits();
  TXFrmTools::SetControlText(Edits[0], Set.Name);
  for (size_t I = 0; I < std::size(MgLocalFields); ++I)
    TXFrmTools::SetControlText(Edits[I + 1], MgLocalFields[I].Float ? SingleText(Set.*MgLocalFields[I].Float)
                                                                    : IntToStr(Set.SmoothPasses));
}

void TFormMapGen::ClearLocalEdits()
{
  for (QLineEdit* Edit : LocalEdits())
    TXFrmTools::SetControlText(Edit, "");
}

// Each label follows its box, so a whole row greys out together.
void TFormMapGen::EnableLocalEdits(bool AEnabled)
{
  for (QLineEdit* Edit : LocalEdits()) {
    Edit->setEnabled(AEnabled);
    if (QWidget* Label = MgLabelOf(Edit))
      Label->setEnabled(AEnabled);
  }
}

void TFormMapGen::UpdateGenerateButton()
{
  const TXMapGenerator* Gen = Generator();
  // The cells take their parameters from the local sets, so with an empty collection there is
  // nothing to generate from.
  ButtonGenerate->setEnabled(Gen && Gen->LocalParams()->Count() > 0);
}

void TFormMapGen::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  FormShow();
}

void TFormMapGen::changeEvent(QEvent* AEvent)
{
  TForm::changeEvent(AEvent);
  // ActivationChange also arrives when the window loses the focus; the second test keeps the
  // refresh to the moment it gains it.
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
    FormActivate();
}

void TFormMapGen::FormShow()
{
  if (!Generator())
    return;
  // Refilled at each show, so changes made while the window was hidden become visible. The global
  // boxes are not among them: they keep what SetProject or the last load or Apply left there.
  FillLocalParamsList();
  PartButtons[mpMap]->setChecked(true);
  // The middle part begins one part's width into the grid: with 8 cells a side both shifts are 8
  // and the table shows cells 8 to 15. Passing the present size as the old one below keeps that
  // shift, as 8 / 8 * 8 is 8 again.
  FShiftI = FShiftJ = Cells();
  ResizeCellsGrid(Cells());
  EnableLocalEdits(false);
  RefreshMapCovers();
  UpdateGenerateButton();
}

// Refreshes only the Generate button and the name of the current zone. The list, grid and tree
// stay untouched, so coming back to the window does not lose the selection or close an item
// dialog.
void TFormMapGen::FormActivate()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  UpdateGenerateButton();
  const TXClimaticZoneItem* Zone = Gen->ClimaticZones()->GetCurrent();
  TXFrmTools::SetControlText(EditCurrentClimaticZone, Zone ? Zone->Name : String());
}

// ---- the cell grid

void TFormMapGen::ResizeCellsGrid(Integer AOldCells)
{
  // Keeps the same part of the map in view across a change of size. The old shift divided by the
  // old size gives the part, 0 to 2, which is then scaled by the new size: from 8 to 5 cells, a
  // shift of 16 becomes 16 / 8 * 5 = 10. AOldCells therefore has to be read before the resolution
  // changes.
  const Integer C = Cells(), Old = std::max(AOldCells, 1);
  FShiftI = C * std::clamp(FShiftI / Old, 0, 2);
  FShiftJ = C * std::clamp(FShiftJ / Old, 0, 2);
  {
    const QSignalBlocker Blocker(StringGridParams);
    // Removing rows or columns can move the table's current cell. Without the flag and the
    // blocker, that move could reach StringGridParamsSelectCell and assign a set to a cell nobody
    // picked.
    FFilling = true;
    StringGridParams->setColumnCount(C);
    StringGridParams->setRowCount(C);
    FFilling = false;
  }
  RefreshMapCellsGrid();
}

void TFormMapGen::RefreshMapCellsGrid()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const QSignalBlocker Blocker(StringGridParams);
  FFilling = true;
  const Integer C = std::min(StringGridParams->columnCount(), StringGridParams->rowCount());
  for (Integer X = 0; X < C; ++X)
    for (Integer Y = 0; Y < C; ++Y) {
      // X is the table column and the generator's first index, Y the row, hence the swapped order
      // in item and setItem. The shifts turn a place in the table into a map cell: with a shift of
      // 8, column 3 is cell 11.
      const TXTerrainLocalParamsItem* Set = Gen->CellItem(X + FShiftI, Y + FShiftJ);
      // The number is the set's position in the list, or -1 for a cell without a set. Positions
      // move up when an earlier set is deleted, so the grid has to be read again then.
      const QString Text = QString::number(Set ? Gen->LocalParams()->IndexOf(Set) : -1);
      if (QTableWidgetItem* Item = StringGridParams->item(Y, X))
        Item->setText(Text);
      else
        StringGridParams->setItem(Y, X, new QTableWidgetItem(Text));
    }
  FFilling = false;
}

// Writes to the generator at once, without Apply. It does nothing while the grid is being filled,
// when no set is chosen, or for the negative row and column Qt reports when there is no current
// cell.
void TFormMapGen::StringGridParamsSelectCell(int ARow, int AColumn)
{
  TXMapGenerator* Gen = Generator();
  const int Row = ListBoxParamsCollection->currentRow();
  if (FFilling || !Gen || Row < 0 || Row >= Gen->LocalParams()->Count() || ARow < 0 || AColumn < 0)
    return;
  Gen->SetCellItem(AColumn + FShiftI, ARow + FShiftJ, Gen->LocalParams()->GetItem(Row));
  // The list row equals the set's index in LocalParams, so this is the same number
  // RefreshMapCellsGrid would show.
  if (QTableWidgetItem* Item = StringGridParams->item(ARow, AColumn))
    Item->setText(QString::number(Row));
}

void TFormMapGen::PartOfMapClick(TMapCellsPart APart)
{
  // The part is used as an index into two arrays of nine, so other values are turned away first.
  if (APart < mpLT || APart > mpRB)
    return;
  // After a click the button is checked already; this matters when the part is chosen from code.
  // The group is exclusive, so the former button is released.
  PartButtons[APart]->setChecked(true);
  FShiftI = MgCellsParts[APart].I * Cells();
  FShiftJ = MgCellsParts[APart].J * Cells();
  RefreshMapCellsGrid();
}

void TFormMapGen::ButtonGenerateCellsInfoClick()
{
  if (TXMapGenerator* Gen = Generator()) {
    Gen->GenerateCellsInfo();
    RefreshMapCellsGrid();
  }
}

// ---- the global group

void TFormMapGen::ButtonApplyGlobalParamsClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // Each field is stored as it reads; one that does not convert stops the Apply there.
  TXFieldReader R(tfStopAtError);
  // P is the live object, not a copy. When a box does not convert, the fields stored before it
  // keep their new values, the later ones their old ones, and the change marks stay because they
  // are cleared last.
  TXGlobalParams& P = *Gen->GlobalParams();
  P.Sharpness = R.Float(EditSharpness, "Sharpness");
  Gen->RandomState = R.Int64Value(EditRandomKey, "Random Key");
  P.TileChangeFactor = R.Float(EditTileChangeFactor, "Tile Change");
  P.FrequencyFactor = R.Float(EditFrequencyFactor, "Freq Factor");
  P.FailStandCount = R.Int(EditFailStandCount, "Fail Stand Count");
  P.DefaultMapSize = R.Int(EditDefaultMapSize, "Default Map Size");
  P.TileSmoothPasses = R.Int(EditTileSmoothPasses, "Tile Smooth Passes");
  P.TileSmoothListFileName = QStringToAnsi(EditTileSmoothListFileName->text());
  P.CastlePlateauFactor = R.Float(EditCastlePlateauFactor, "Castle Plateau Factor");
  P.CastleType = QStringToAnsi(EditCastleTypeName->text());
  P.AddCastles = CheckBoxIsAddCastles->isChecked();
  // Read at each Apply, even when the name is the same, so a list file edited in the meantime is
  // picked up.
  Gen->TileSmoothList()->LoadFromFile(P.TileSmoothListFileName);
  // Handled last and only on a real change, because a new resolution reallocates the grids and
  // gives every cell the first set. Doing so on each Apply would wipe the assignments made by
  // hand.
  const Integer NewCells = R.Int(EditCellsResolution, "Cells Resolution");
  if (NewCells != P.CellsResolution) {
    // Has to be read before the new value is stored, since Cells() looks at the same field.
    const Integer Old = Cells();
    P.CellsResolution = NewCells;
    Gen->AllocateGrids();
    Gen->FillCellParams();
    ResizeCellsGrid(Old);
  }
  ClearChangeMarks(GroupBoxGlobalTerrainParams);
}

void TFormMapGen::ButtonLoadGlobalParamsClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // Two values are kept: the clamped count, by which ResizeCellsGrid scales the shifts, and the
  // raw one, which tells whether the file changed anything. A raw 0 and a raw 1 give the same
  // count but still differ as values.
  const Integer Old = Cells(), OldValue = Gen->GlobalParams()->CellsResolution;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkOpen, "Load");
  if (!Name.empty()) {
    // Held while the person's file is read, since a name chosen in a dialog may lie anywhere.
    const TPersonsFileScope Persons;
    String Castles;
    // Comes before the load so that a document that does not read raises while the parameters are
    // still untouched. The castle file name it returns is needed only in ButtonLoadAllClick.
    MgCheckGlobalParams(Name, Castles);
    if (!Gen->GlobalParams()->LoadFromFile(Name))
      throw Exception(Name + ": not a global parameters file");
  }
  Gen->AllocateGrids();
  if (Gen->GlobalParams()->CellsResolution != OldValue) {
    // Cells the grid gained hold no set yet: every cell takes the first set, as Apply does.
    Gen->FillCellParams();
    ResizeCellsGrid(Old);
  }
  // A cancelled dialog comes here too. The boxes then go back to the stored values, and typing
  // that was not applied is dropped.
  FillGlobalParams();
}

void TFormMapGen::ButtonSaveGlobalParamsClick()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkSave, "Save");
  if (Name.empty())
    return;
  const TPersonsFileScope Persons;
  // Saves what the generator holds, not what the boxes show: typed values have to be applied first
  // to reach the file.
  MgSaved(Gen->GlobalParams()->SaveToFile(Name), Name);
}

void TFormMapGen::ButtonTileSmoothListFileNameClick()
{
  const String Name = MgChooseFile(TPlatformUIHooks::fdkOpen, "Tile Smooth File");
  // Only the box changes here. The name reaches the parameters, and the list is read, when Apply
  // is pressed.
  if (!Name.empty())
    EditTileSmoothListFileName->setText(AnsiToQString(MakePathRelativeToExe(Name)));
}

// ---- the local group

void TFormMapGen::ListBoxParamsCollectionClick()
{
  const int Row = ListBoxParamsCollection->currentRow();
  // The row is -1 when the list has no current row; the boxes are then left to whoever emptied the
  // list.
  if (Row < 0 || !Generator())
    return;
  FillLocalEdits(Row);
  ClearChangeMarks(GroupBoxLocalTerrainParams);
  EnableLocalEdits(true);
}

void TFormMapGen::ButtonAddLocalParamsItemClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // The new set goes to the end of the collection and its name to the end of the list, which keeps
  // row numbers and set indexes equal. The other handlers use the row as the index.
  TXTerrainLocalParamsItem* Set = Gen->LocalParams()->Add();
  {
    // Selecting the row is kept silent, so the boxes are filled and enabled directly below instead
    // of by the click handler.
    const QSignalBlocker Blocker(ListBoxParamsCollection);
    ListBoxParamsCollection->addItem(AnsiToQString(Set->Name));
    ListBoxParamsCollection->setCurrentRow(ListBoxParamsCollection->count() - 1);
  }
  FillLocalEdits(Gen->LocalParams()->Count() - 1);
  // Until the first set exists the cells have none to refer to, so it is given to all of them.
  // Later sets leave the cells alone and are assigned through the grid.
  if (Gen->LocalParams()->Count() == 1)
    Gen->FillCellParams();
  ButtonGenerate->setEnabled(true);
  ClearChangeMarks(GroupBoxLocalTerrainParams);
  EnableLocalEdits(true);
  RefreshMapCellsGrid();
}

void TFormMapGen::ButtonApplyLocalParamsClick()
{
  TXMapGenerator* Gen = Generator();
  const int Row = ListBoxParamsCollection->currentRow();
  if (!Gen || Row < 0 || Row >= Gen->LocalParams()->Count())
    return;
  TXTerrainLocalParamsItem& Set = *Gen->LocalParams()->GetItem(Row);
  const std::vector<QLineEdit*> Edits = LocalEdits();
  // Pattern covers and presets refer to a set by its name, so a rename has to be carried into
  // every zone. After renaming "Hills" to "Dunes", an entry still saying "Hills" would no longer
  // be matched by ResolveReferences at the end.
  const String OldName = Set.Name, NewName = QStringToAnsi(EditLocalParamsItemName->text());
  for (const auto& Zone : *Gen->ClimaticZones()) {
    for (const auto& Cover : Zone->PatternCoverList)
      if (TXPatternLocalZone* Local = Cover->LocalZones.FindByName(OldName))
        Local->LocalItemName = NewName;
    for (const auto& Preset : Zone->TerrainLocalPresetList)
      if (TXTerrainLocalParams* Entry = Preset->FindByItemName(OldName))
        Entry->ItemName = NewName;
  }
  // The rename is finished before the first number is read, so a box that does not convert cannot
  // leave the set and the entries naming it with different names.
  Set.Name = NewName;
  // Each field is stored as it reads; one that does not convert stops the Apply there.
  TXFieldReader R(tfStopAtError);
  for (size_t I = 0; I < std::size(MgLocalFields); ++I) {
    if (MgLocalFields[I].Float)
      Set.*MgLocalFields[I].Float = R.Float(Edits[I + 1], MgLocalFields[I].Caption);
    else
      Set.SmoothPasses = R.Int(Edits[I + 1], MgLocalFields[I].Caption);
  }
  ListBoxParamsCollection->item(Row)->setText(AnsiToQString(NewName));
  Gen->ClimaticZones()->ResolveReferences();
  ClearChangeMarks(GroupBoxLocalTerrainParams);
}

void TFormMapGen::ButtonDeleteLocalParamsItemClick()
{
  TXMapGenerator* Gen = Generator();
  const int Row = ListBoxParamsCollection->currentRow();
  // The last set cannot be deleted: cells that lose their set fall back to the first one, so one
  // has to remain.
  if (Gen && Row >= 0 && Row < Gen->LocalParams()->Count() && Gen->LocalParams()->Count() > 1) {
    // The generator gives the cells of a deleted set the first set.
    Gen->LocalParams()->Delete(Row);
    // The zones' entries may still refer to the deleted set, so they are matched again before the
    // grid and the list are redrawn.
    RebindLocalSets();
    RefreshMapCellsGrid();
    FillLocalParamsList();
  }
  ClearChangeMarks(GroupBoxLocalTerrainParams);
  EnableLocalEdits(false);
}

// Zone entries find their local sets by name. After the collection has lost or replaced sets, the
// names have to be matched to the objects that exist now.
void TFormMapGen::RebindLocalSets()
{
  if (TXMapGenerator* Gen = Generator())
    Gen->ClimaticZones()->ResolveReferences();
}

void TFormMapGen::ButtonLoadLocalParamsClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkOpen, "Load");
  if (Name.empty())
    return;
  {
    const TPersonsFileScope Persons;
    // Raises for a document that does not read before the loader gets to change the present sets.
    MgCheckFile(Name);
    if (!Gen->LocalParams()->LoadFromFile(Name))
      throw Exception(Name + ": not a local parameters file");
  }
  // Loading can replace every set, so the order is: match the zones' references first, then show
  // the new sets in the list, the grid and the Generate button. A cancelled dialog has returned
  // before this point.
  RebindLocalSets();
  FillLocalParamsList();
  RefreshMapCellsGrid();
  UpdateGenerateButton();
}

void TFormMapGen::ButtonSaveLocalParamsClick()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkSave, "Save");
  if (Name.empty())
    return;
  const TPersonsFileScope Persons;
  MgSaved(Gen->LocalParams()->SaveToFile(Name), Name);
}

// ---- the climatic-zone tree

TMapCoverNodeKind TFormMapGen::NodeKind(const QTreeWidgetItem* ANode)
{
  // A null node gives mnNone, so the result of currentItem() can be passed in even when nothing is
  // selected.
  return ANode ? TMapCoverNodeKind(ANode->data(0, cMgKindRole).toInt()) : mnNone;
}

// Without a parent the node becomes a top-level one. The tree owns the node but not AItem. AItem
// has to be the very address Resolve works out for this kind and position, or a click on the node
// would rebuild the tree instead of acting.
QTreeWidgetItem* TFormMapGen::AddNode(QTreeWidgetItem* AParent, const String& AText, TMapCoverNodeKind AKind, const void* AItem)
{
  auto* Node = new QTreeWidgetItem();
  Node->setText(0, AnsiToQString(AText));
  Node->setData(0, cMgKindRole, Integer(AKind));
  Node->setData(0, cMgItemRole, QVariant::fromValue(quintptr(AItem)));
  if (AParent)
    AParent->addChild(Node);
  else
    TreeViewClimaticZones->addTopLevelItem(Node);
  return Node;
}

// Needs the root node to be there already. Children are added in the order of their collections,
// because Resolve later reads a node's place among its siblings as the index of its item.
QTreeWidgetItem* TFormMapGen::AddZoneNode(const TXClimaticZoneItem* AZone, bool ASeasons)
{
  QTreeWidgetItem* Root = TreeViewClimaticZones->topLevelItem(0);
  QTreeWidgetItem* ZoneNode = AddNode(Root, AZone->Name, mnZone, AZone);
  QTreeWidgetItem* Groups[std::size(MgGroups)];
  // A group has no object of its own and carries its zone, which is what Resolve expects for the
  // five group kinds.
  for (size_t G = 0; G < std::size(MgGroups); ++G)
    Groups[G] = AddNode(ZoneNode, MgGroups[G].Text, MgGroups[G].Kind, AZone);
  for (Integer I = 0; I < AZone->HeightTileZonesCollection.Count(); ++I) {
    const TXHeightTileZoneItem* Height = AZone->HeightTileZonesCollection.GetItem(I);
    QTreeWidgetItem* HeightNode = AddNode(Groups[0], Height->Name, mnHeightZone, Height);
    // Tile covers, angle zones and preset entries are shown by their number. These are the kinds
    // that ButtonDeleteMapCoverClick has to renumber.
    for (Integer K = 0; K < Height->TileCovers.Count(); ++K)
      AddNode(HeightNode, IntToStr(K), mnTileCover, Height->TileCovers.GetItem(K));
  }
  for (Integer I = 0; I < AZone->AngleTileZonesCollection.Count(); ++I)
    AddNode(Groups[1], IntToStr(I), mnAngleZone, AZone->AngleTileZonesCollection.GetItem(I));
  for (Integer I = 0; I < AZone->PatternCoverList.Count(); ++I) {
    const TXPatternCover* Cover = AZone->PatternCoverList.GetItem(I);
    AddNode(Groups[2], Cover->PatternName, mnPatternCover, Cover);
  }
  for (Integer I = 0; I < AZone->TerrainLocalPresetList.Count(); ++I) {
    const TXTerrainLocalPreset* Preset = AZone->TerrainLocalPresetList.GetItem(I);
    QTreeWidgetItem* PresetNode = AddNode(Groups[3], Preset->Name, mnPreset, Preset);
    for (Integer K = 0; K < Preset->Count(); ++K)
      AddNode(PresetNode, IntToStr(K), mnPresetEntry, Preset->GetItem(K));
  }
  // With ASeasons false, as for a zone just added by hand, the loop does not start and the light
  // patterns group stays without children.
  for (Integer S = 0; ASeasons && S < cGenSeasonCount; ++S) {
    const TXLightPatternList& List = AZone->LightPatterns[size_t(S)];
    QTreeWidgetItem* SeasonNode = AddNode(Groups[4], MgSeasonNames[S], mnSeason, &List);
    for (Integer K = 0; K < List.Count(); ++K)
      AddNode(SeasonNode, List.GetItem(K)->ID, mnLightItem, List.GetItem(K));
  }
  return ZoneNode;
}

void TFormMapGen::FillClimaticZonesTree()
{
  // The dialogs edit objects through this tree and rename its nodes, so they are closed before the
  // nodes are destroyed.
  CloseItemDialogs();
  TreeViewClimaticZones->clear();
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const TXClimaticZonesCollection* Zones = Gen->ClimaticZones();
  QTreeWidgetItem* Root = AddNode(nullptr, "Climatic zones", mnRoot, Zones);
  for (const auto& Zone : *Zones)
    AddZoneNode(Zone.get());
  Root->setExpanded(true);
}

void TFormMapGen::RefreshMapCovers()
{
  FillClimaticZonesTree();
  const TXMapGenerator* Gen = Generator();
  const TXClimaticZoneItem* Zone = Gen ? Gen->ClimaticZones()->GetCurrent() : nullptr;
  // Each zone keeps its own current preset, so the one to show is that of the current zone;
  // without a current zone there is none.
  const TXTerrainLocalPreset* Preset = Zone ? Zone->TerrainLocalPresetList.GetCurrent() : nullptr;
  TXFrmTools::SetControlText(EditCurrentClimaticZone, Zone ? Zone->Name : String());
  TXFrmTools::SetControlText(EditCurrentTerrainLocalPreset, Preset ? Preset->Name : String());
  // The rebuilt tree has no selected node. The Set buttons and both name boxes therefore stay off
  // until a click on a zone or a preset passes through NodeSelected.
  ButtonSetClimaticZone->setEnabled(false);
  ButtonSetTerrainLocalPreset->setEnabled(false);
  for (QLineEdit* Edit : {EditClimaticZoneName, EditTerrainLocalPresetName})
    TXFrmTools::SetControlText(Edit, "");
  for (QWidget* W : std::initializer_list<QWidget*>{EditClimaticZoneName, LabelClimaticZoneName, EditTerrainLocalPresetName,
                                                    LabelTerrainLocalPresetName})
    W->setEnabled(false);
}

QTreeWidgetItem* TFormMapGen::FindNodeOfItem(const void* AItem) const
{
  if (!AItem)
    return nullptr;
  for (QTreeWidgetItemIterator It(TreeViewClimaticZones); *It; ++It) {
    const TMapCoverNodeKind Kind = NodeKind(*It);
    // Group nodes carry the address of their zone and would match a search for it, and season and
    // root nodes stand for whole lists. Leaving them out means that only the node of the item
    // itself can be found.
    const bool Group = Kind == mnHeightGroup || Kind == mnAngleGroup || Kind == mnPatternGroup || Kind == mnPresetGroup ||
                       Kind == mnLightGroup || Kind == mnSeason || Kind == mnRoot;
    if (!Group && quintptr((*It)->data(0, cMgItemRole).value<quintptr>()) == quintptr(AItem))
      return *It;
  }
  return nullptr;
}

// The item dialogs call this through their hook when a name changes. An item that has no node in
// the tree is passed over.
void TFormMapGen::SetNodeText(const void* AItem, const String& AText)
{
  if (QTreeWidgetItem* Node = FindNodeOfItem(AItem))
    Node->setText(0, AnsiToQString(AText));
}

// Finds the live object by the node's position, then checks it against the address stored when the
// node was made. Kind stays mnNone for a null node, without a generator, and for a tree that is
// out of date. In that last case the tree has been rebuilt and ANode no longer exists, so a caller
// must test Kind before using its node pointer again.
TFormMapGen::TNodeRef TFormMapGen::Resolve(QTreeWidgetItem* ANode)
{
  TNodeRef Ref;
  TXMapGenerator* Gen = Generator();
  if (!ANode || !Gen)
    return Ref;
  Ref.Kind = NodeKind(ANode);
  Ref.Node = ANode;
  QTreeWidgetItem* Parent = ANode->parent();
  Ref.Index = Parent ? Parent->indexOfChild(ANode) : TreeViewClimaticZones->indexOfTopLevelItem(ANode);
  // Needed for items two levels below a group: tile cover 2 of height zone 1 has Index 2 and
  // ParentIndex 1. It is -1 when the node has no grandparent.
  Ref.ParentIndex = Parent && Parent->parent() ? Parent->parent()->indexOfChild(Parent) : -1;
  TXClimaticZonesCollection* Zones = Gen->ClimaticZones();
  QTreeWidgetItem* ZoneNode = ANode;
  // Climbs from the node itself, so a zone node finds itself. The root climbs out of the tree and
  // is left without a zone.
  while (ZoneNode && NodeKind(ZoneNode) != mnZone)
    ZoneNode = ZoneNode->parent();
  if (ZoneNode && ZoneNode->parent()) {
    Ref.ZoneIndex = ZoneNode->parent()->indexOfChild(ZoneNode);
    Ref.Zone = Zones->GetItem(Ref.ZoneIndex);
  }
  TXClimaticZoneItem* Z = Ref.Zone;
  // Items are fetched from the collections by position. The address in the node is not used for
  // that, since its object may have been deleted.
  switch (Ref.Kind) {
  case mnRoot: Ref.Item = Zones; break;
  case mnZone:
  case mnHeightGroup:
  case mnAngleGroup:
  case mnPatternGroup:
  case mnPresetGroup:
  case mnLightGroup: Ref.Item = Z; break;
  case mnHeightZone: Ref.Item = Z ? Z->HeightTileZonesCollection.GetItem(Ref.Index) : nullptr; break;
  case mnTileCover: {
    TXHeightTileZoneItem* Height = Z ? Z->HeightTileZonesCollection.GetItem(Ref.ParentIndex) : nullptr;
    Ref.Item = Height ? Height->TileCovers.GetItem(Ref.Index) : nullptr;
    break;
  }
  case mnAngleZone: Ref.Item = Z ? Z->AngleTileZonesCollection.GetItem(Ref.Index) : nullptr; break;
  case mnPatternCover: Ref.Item = Z ? Z->PatternCoverList.GetItem(Ref.Index) : nullptr; break;
  case mnPreset: Ref.Item = Z ? Z->TerrainLocalPresetList.GetItem(Ref.Index) : nullptr; break;
  case mnPresetEntry: {
    TXTerrainLocalPreset* Preset = Z ? Z->TerrainLocalPresetList.GetItem(Ref.ParentIndex) : nullptr;
    Ref.Item = Preset ? Preset->GetItem(Ref.Index) : nullptr;
    break;
  }
  // The season's index is tested before it is used, as it picks an element of an array rather than
  // going through GetItem.
  case mnSeason: Ref.Item = Z && Ref.Index >= 0 && Ref.Index < cGenSeasonCount ? &Z->LightPatterns[size_t(Ref.Index)] : nullptr; break;
  case mnLightItem:
    Ref.Item = Z && Ref.ParentIndex >= 0 && Ref.ParentIndex < cGenSeasonCount ? Z->LightPatterns[size_t(Ref.ParentIndex)].GetItem(Ref.Index)
                                                                             : nullptr;
    break;
  case mnNone: break;
  }
  // A tree that no longer mirrors the zones (they changed behind the window's back) is built anew
  // and the click acts on nothing.
  if (!Ref.Item || quintptr(ANode->data(0, cMgItemRole).value<quintptr>()) != quintptr(Ref.Item)) {
    RefreshMapCovers();
    return TNodeRef();
  }
  return Ref;
}

void TFormMapGen::NodeSelected(const TNodeRef& ARef)
{
  const TXMapGenerator* Gen = Generator();
  // Only zones and presets have a name box, and never both at once: a click on any other kind
  // empties and disables both.
  const bool Zone = ARef.Kind == mnZone, Preset = ARef.Kind == mnPreset;
  TXFrmTools::SetControlText(EditClimaticZoneName, Zone ? ARef.Zone->Name : String());
  EditClimaticZoneName->setEnabled(Zone);
  LabelClimaticZoneName->setEnabled(Zone);
  TXFrmTools::SetControlText(EditTerrainLocalPresetName, Preset ? static_cast<TXTerrainLocalPreset*>(ARef.Item)->Name : String());
  EditTerrainLocalPresetName->setEnabled(Preset);
  LabelTerrainLocalPresetName->setEnabled(Preset);
  ButtonSetClimaticZone->setEnabled(Zone);
  // A preset can be made current only in the zone that is itself current;
  // ButtonSetTerrainLocalPresetClick applies the same rule again.
  ButtonSetTerrainLocalPreset->setEnabled(Preset && Gen && ARef.Zone && ARef.Zone == Gen->ClimaticZones()->GetCurrent());
}

void TFormMapGen::TreeViewClimaticZonesClick(QTreeWidgetItem* ANode)
{
  const TNodeRef Ref = Resolve(ANode);
  if (Ref.Kind == mnNone)
    return;
  // This only enables the buttons. Their handlers look at the kind of the current node again, so a
  // button state left from an earlier click does not decide what is added or deleted.
  for (const TMgButtonState& S : MgButtonStates)
    if (S.Kind == Ref.Kind) {
      ButtonAddMapCover->setEnabled(S.Add);
      ButtonDeleteMapCover->setEnabled(S.Delete);
    }
  NodeSelected(Ref);
}

void TFormMapGen::TreeViewClimaticZonesDblClick(QTreeWidgetItem* ANode)
{
  const TNodeRef Ref = Resolve(ANode);
  if (Ref.Kind == mnNone)
    return;
  // The Add and Delete buttons are not set here, because Qt reports the first click of the pair as
  // an ordinary click beforehand.
  NodeSelected(Ref);
  OpenItemDialog(Ref);
}

void TFormMapGen::OpenItemDialog(const TNodeRef& ARef)
{
  // The dialogs are shown without blocking, so the hook outlives this call and still points at the
  // form. CloseItemDialogs has to run before the form goes away.
  const auto Hook = [this](const void* AItem, const String& AText) { SetNodeText(AItem, AText); };
  // Each case pairs a kind with the dialog whose setter takes the type Resolve stored for it;
  // nothing else checks the cast in MgShowDialog. The root, zones, groups, presets and seasons
  // have no dialog, and a double click on them only selects.
  switch (ARef.Kind) {
  case mnHeightZone: MgShowDialog(GetHeightTileZoneForm(), FProject, &THeightTileZoneForm::SetZone, ARef.Item, Hook); break;
  case mnAngleZone: MgShowDialog(GetAngleTileZoneForm(), FProject, &TAngleTileZoneForm::SetZone, ARef.Item, Hook); break;
  case mnTileCover: MgShowDialog(GetTileCoverForm(), FProject, &TTileCoverForm::SetCover, ARef.Item, Hook); break;
  case mnPatternCover: MgShowDialog(GetPatternCoverForm(), FProject, &TPatternCoverForm::SetCover, ARef.Item, Hook); break;
  case mnPresetEntry: MgShowDialog(GetLocalParamsItemForm(), FProject, &TLocalParamsItemForm::SetParams, ARef.Item, Hook); break;
  case mnLightItem: MgShowDialog(GetLightPatternItemForm(), FProject, &TLightPatternItemForm::SetLightPattern, ARef.Item, Hook); break;
  default: break;
  }
}

void TFormMapGen::CloseItemDialogs()
{
  CloseGeneratorItemDialogs();
  // The light pattern dialog is handled apart from the other item dialogs: both its item and the
  // hook that captures this form are dropped. Nothing is done when the call returns no form.
  if (TLightPatternItemForm* Light = MadeLightPatternItemForm()) {
    Light->Unbind();
    Light->OnItemText = nullptr;
  }
}

// Meant for parents whose children are named by position. When child 1 of 0, 1, 2 is deleted, the
// nodes left read 0 and 2 and become 0 and 1.
void TFormMapGen::RenumberChildren(QTreeWidgetItem* AParent)
{
  for (int I = 0; I < AParent->childCount(); ++I)
    AParent->child(I)->setText(0, QString::number(I));
}

void TFormMapGen::ButtonAddMapCoverClick()
{
  const TNodeRef Ref = Resolve(TreeViewClimaticZones->currentItem());
  TXMapGenerator* Gen = Generator();
  if (Ref.Kind == mnNone || !Gen)
    return;
  QTreeWidgetItem* Node = Ref.Node;
  TXClimaticZoneItem* Z = Ref.Zone;
  switch (Ref.Kind) {
  case mnRoot: {
    WideString Name;
    // The name is asked for before anything is added, so a cancelled query leaves both the
    // generator and the tree unchanged.
    if (!Dialogs().InputQuery(u"Climatic Zone Name", u"Enter climatic zone name", Name))
      return;
    TXClimaticZoneItem* Zone = Gen->ClimaticZones()->Add();
    Zone->Name = WideToAnsi(Name);
    AddZoneNode(Zone, false);
    Node->setExpanded(true);
    break;
  }
  case mnHeightGroup: {
    TXHeightTileZoneItem* Height = Z->HeightTileZonesCollection.Add();
    AddNode(Node, Height->Name, mnHeightZone, Height);
    Node->setExpanded(true);
    break;
  }
  case mnHeightZone: {
    TXTileCoverItem* Cover = static_cast<TXHeightTileZoneItem*>(Ref.Item)->TileCovers.Add();
    // The child count is taken before the node is added and so equals the new index: with covers 0
    // to 2 present, the new one is labelled 3.
    AddNode(Node, IntToStr(Node->childCount()), mnTileCover, Cover);
    Node->setExpanded(true);
    break;
  }
  case mnAngleGroup: {
    TXAngleTileZoneItem* Angle = Z->AngleTileZonesCollection.Add();
    AddNode(Node, IntToStr(Node->childCount()), mnAngleZone, Angle);
    Node->setExpanded(true);
    break;
  }
  case mnPatternGroup: {
    TXPatternCover* Cover = Z->PatternCoverList.AddPatternCover();
    QTreeWidgetItem* Child = AddNode(Node, Cover->PatternName, mnPatternCover, Cover);
    Node->setExpanded(true);
    TreeViewClimaticZones->setCurrentItem(Child);
    // A new pattern cover or light pattern opens its dialog at once. The node is resolved only
    // after it hangs in the tree, because its index and zone come from its place there.
    OpenItemDialog(Resolve(Child));
    break;
  }
  case mnPresetGroup: {
    WideString Name;
    if (!Dialogs().InputQuery(u"Terrain Local Preset Name", u"Enter preset name", Name))
      return;
    TXTerrainLocalPreset* Preset = Z->TerrainLocalPresetList.AddTerrainLocalPreset();
    Preset->Name = WideToAnsi(Name);
    AddNode(Node, Preset->Name, mnPreset, Preset);
    Node->setExpanded(true);
    break;
  }
  case mnPreset: {
    TXTerrainLocalParams* Entry = static_cast<TXTerrainLocalPreset*>(Ref.Item)->AddParams();
    AddNode(Node, IntToStr(Node->childCount()), mnPresetEntry, Entry);
    Node->setExpanded(true);
    break;
  }
  case mnSeason: {
    TXLightPatternItem* Item = static_cast<TXLightPatternList*>(Ref.Item)->AddLightPatternItem();
    QTreeWidgetItem* Child = AddNode(Node, Item->ID, mnLightItem, Item);
    Node->setExpanded(true);
    TreeViewClimaticZones->setCurrentItem(Child);
    OpenItemDialog(Resolve(Child));
    break;
  }
  default: break;
  }
}

void TFormMapGen::ButtonDeleteMapCoverClick()
{
  const TNodeRef Ref = Resolve(TreeViewClimaticZones->currentItem());
  TXMapGenerator* Gen = Generator();
  if (Ref.Kind == mnNone || !Gen)
    return;
  // Taken before the node is deleted, since the siblings may have to be renumbered through it
  // afterwards.
  QTreeWidgetItem* Parent = Ref.Node->parent();
  TXClimaticZoneItem* Z = Ref.Zone;
  bool Renumber = false;
  switch (Ref.Kind) {
  // The object goes first and its node after the switch. From here on Ref.Item, and for a zone
  // Ref.Zone too, points at something deleted; the code below uses only the kind, the node and the
  // parent.
  case mnZone: Gen->ClimaticZones()->Delete(Ref.ZoneIndex); break;
  case mnHeightZone: Z->HeightTileZonesCollection.Delete(Ref.Index); break;
  case mnAngleZone:
    Z->AngleTileZonesCollection.Delete(Ref.Index);
    Renumber = true;
    break;
  case mnPatternCover: Z->PatternCoverList.Delete(Ref.Index); break;
  case mnTileCover:
    Z->HeightTileZonesCollection.GetItem(Ref.ParentIndex)->TileCovers.Delete(Ref.Index);
    Renumber = true;
    break;
  case mnPreset: Z->TerrainLocalPresetList.Delete(Ref.Index); break;
  case mnPresetEntry:
    Z->TerrainLocalPresetList.GetItem(Ref.ParentIndex)->Delete(Ref.Index);
    Renumber = true;
    break;
  case mnLightItem: Z->LightPatterns[size_t(Ref.ParentIndex)].Delete(Ref.Index); break;
  // Kinds that cannot be deleted leave here, before the node is removed, so tree and collections
  // keep matching.
  default: return;
  }
  // Deleting a QTreeWidgetItem also takes it out of its parent. The later siblings move up by one,
  // just as the items in the collection did.
  delete Ref.Node;
  if (Renumber && Parent)
    RenumberChildren(Parent);
  // Deleting a zone or a preset can change which one is current, so both boxes are read anew from
  // the generator.
  if (Ref.Kind == mnZone || Ref.Kind == mnPreset) {
    const TXClimaticZoneItem* Current = Gen->ClimaticZones()->GetCurrent();
    const TXTerrainLocalPreset* Preset = Current ? Current->TerrainLocalPresetList.GetCurrent() : nullptr;
    TXFrmTools::SetControlText(EditCurrentClimaticZone, Current ? Current->Name : String());
    TXFrmTools::SetControlText(EditCurrentTerrainLocalPreset, Preset ? Preset->Name : String());
  }
}

void TFormMapGen::EditClimaticZoneNameChange()
{
  QTreeWidgetItem* Node = TreeViewClimaticZones->currentItem();
  // The box is also emptied by code while a group or nothing is selected; there is no zone to
  // rename then. Testing the kind first avoids a Resolve, which might rebuild the tree.
  if (NodeKind(Node) != mnZone)
    return;
  const TNodeRef Ref = Resolve(Node);
  if (Ref.Kind != mnZone)
    return;
  Ref.Zone->Name = QStringToAnsi(EditClimaticZoneName->text());
  Node->setText(0, EditClimaticZoneName->text());
  // The read-only box follows the typing only when the zone being renamed is the current one.
  if (Ref.Zone == Generator()->ClimaticZones()->GetCurrent())
    TXFrmTools::SetControlText(EditCurrentClimaticZone, Ref.Zone->Name);
}

void TFormMapGen::EditTerrainLocalPresetNameChange()
{
  QTreeWidgetItem* Node = TreeViewClimaticZones->currentItem();
  if (NodeKind(Node) != mnPreset)
    return;
  const TNodeRef Ref = Resolve(Node);
  if (Ref.Kind != mnPreset)
    return;
  auto* Preset = static_cast<TXTerrainLocalPreset*>(Ref.Item);
  Preset->Name = QStringToAnsi(EditTerrainLocalPresetName->text());
  Node->setText(0, EditTerrainLocalPresetName->text());
  // Both tests are needed because every zone has a current preset of its own, and the box shows
  // only that of the current zone.
  if (Ref.Zone == Generator()->ClimaticZones()->GetCurrent() && Preset == Ref.Zone->TerrainLocalPresetList.GetCurrent())
    TXFrmTools::SetControlText(EditCurrentTerrainLocalPreset, Preset->Name);
}

void TFormMapGen::ButtonSetClimaticZoneClick()
{
  const TNodeRef Ref = Resolve(TreeViewClimaticZones->currentItem());
  if (Ref.Kind != mnZone)
    return;
  Generator()->ClimaticZones()->SetCurrentIndex(Ref.ZoneIndex);
  // The preset box changes along with the zone, since the zone brings its own current preset or
  // has none.
  const TXTerrainLocalPreset* Preset = Ref.Zone->TerrainLocalPresetList.GetCurrent();
  TXFrmTools::SetControlText(EditCurrentClimaticZone, Ref.Zone->Name);
  TXFrmTools::SetControlText(EditCurrentTerrainLocalPreset, Preset ? Preset->Name : String());
}

void TFormMapGen::ButtonSetTerrainLocalPresetClick()
{
  const TNodeRef Ref = Resolve(TreeViewClimaticZones->currentItem());
  // The current zone may have changed since the node was clicked and the button enabled, so the
  // rule from NodeSelected is tested again.
  if (Ref.Kind != mnPreset || Ref.Zone != Generator()->ClimaticZones()->GetCurrent())
    return;
  Ref.Zone->TerrainLocalPresetList.CurrentIndex = Ref.Index;
  TXFrmTools::SetControlText(EditCurrentTerrainLocalPreset, static_cast<TXTerrainLocalPreset*>(Ref.Item)->Name);
}

void TFormMapGen::ButtonLoadTileCoversParametersClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkOpen, "Load");
  if (!Name.empty()) {
    const TPersonsFileScope Persons;
    MgCheckFile(Name);
    if (!Gen->ClimaticZones()->LoadFromFile(Name))
      throw Exception(Name + ": not a climatic zones file");
  }
  // Also reached after a cancelled dialog: the references are matched again and the tree is
  // rebuilt from what the generator holds, which closes any open item dialog.
  Gen->ClimaticZones()->ResolveReferences();
  RefreshMapCovers();
}

void TFormMapGen::ButtonSaveTileCoversParametersClick()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Name = MgChooseFile(TPlatformUIHooks::fdkSave, "Save");
  if (Name.empty())
    return;
  const TPersonsFileScope Persons;
  MgSaved(Gen->ClimaticZones()->SaveToFile(Name), Name);
}

// ---- the whole window

void TFormMapGen::ButtonGenerateClick()
{
  TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  // Shows the state this run starts from, so it has to be read before Generate. Applying the same
  // key again puts the generator back to that state.
  TXFrmTools::SetControlText(EditRandomKey, IntToStr(Gen->RandomState));
  SetChangeMark(EditRandomKey, true);
  // The main form is told before generation starts to replace the map, and only if there is one.
  if (MainForm)
    MainForm->NotifyMapReplaced();
  {
    // The inner block ends the progress object's life with the generation itself, before the
    // counts are shown, and also when an exception passes through.
    TXGenerationProgress Progress("Generating map");
    Progress.Follow(*Gen);
    try {
      Gen->Generate(String(), true);
    } catch (...) {
      // A run that ends early leaves grids that are only partly worked out, so they are freed. The
      // exception is then passed on unchanged, whatever its type.
      Gen->FreeGrids();
      throw;
    }
  }
  const Integer M = Gen->MapPlacedTotal, B = Gen->BorderPlacedTotal;
  // With 120 patterns on the map and 30 on the border the label reads "PatternCount: 150 = 120 +
  // 30".
  LabelPatternCount->setText(AnsiToQString(Format("PatternCount: %d = %d + %d", M + B, M, B)));
}

void TFormMapGen::ButtonSaveAllClick()
{
  const TXMapGenerator* Gen = Generator();
  if (!Gen)
    return;
  const String Global = ResourceFile(rkGenTerrainGlobalParamsFileName), Local = ResourceFile(rkGenTerrainLocalParamsFileName),
               Covers = ResourceFile(rkMapCoverCollectionFileName);
  // Written one after the other, and a failure raises at once: the files before it are already
  // saved, the ones after it are left as they were.
  MgSaved(Gen->GlobalParams()->SaveToFile(Global), Global);
  MgSaved(Gen->LocalParams()->SaveToFile(Local), Local);
  MgSaved(Gen->ClimaticZones()->SaveToFile(Covers), Covers);
}

void TFormMapGen::ButtonLoadAllClick()
{
  TXMapGenerator* Gen = Generator();
  // Testing the project itself is not needed, because Generator() returns null without one.
  if (!Gen || !FProject->Resource())
    return;
  const String Global = ResourceFile(rkGenTerrainGlobalParamsFileName), Local = ResourceFile(rkGenTerrainLocalParamsFileName),
               Covers = ResourceFile(rkMapCoverCollectionFileName), DecalSets = ResourceFile(rkDecalSetListFileName);
  // Every file is read through before any is taken, so that one that does not read changes nothing.
  String Castles = Gen->GlobalParams()->CastlesFileName;
  MgCheckGlobalParams(Global, Castles);
  MgCheckFile(Local);
  MgCheckFile(Covers);
  MgCheckFile(DecalSets);
  MgCheckFile(Castles);
  // The global parameters have to be loaded before the castles, as they supply the castle file
  // name. The results are not looked at here; documents that do not read have raised in the checks
  // above.
  Gen->GlobalParams()->LoadFromFile(Global);
  Gen->LocalParams()->LoadFromFile(Local);
  Gen->ClimaticZones()->LoadFromFile(Covers);
  Gen->CastleGenerator()->LoadFromFile(Gen->GlobalParams()->CastlesFileName);
  if (TXDecalSetManager* Sets = FProject->DecalSetManager())
    Sets->DecalSetList()->LoadFromFile(DecalSets);
  // Runs once all the parts are loaded and before the window reads the generator again.
  Gen->Prepare();
  FillGlobalParams();
  FillLocalParamsList();
  RefreshMapCovers();
  PartButtons[mpMap]->setChecked(true);
  // The view goes back to the middle part, as in FormShow. The shifts are set before
  // ResizeCellsGrid, which keeps the part they stand for.
  FShiftI = FShiftJ = Cells();
  ResizeCellsGrid(Cells());
  UpdateGenerateButton();
}
