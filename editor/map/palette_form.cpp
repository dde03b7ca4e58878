/*
 * Builds the editor's tool palette window and turns what the user picks in it into a tool and
 * brush settings on the project's edit manager. Trees and lists are filled from the current
 * project, and the change handlers read the picked node back by its text, so labels double as
 * keys. Terrain and object brushes are kept as records in the main form, changed there and then
 * handed over; the selection filter also lives there and holds callbacks into this window. One
 * window is shared through a single slot, and FormCreate must run after the constructor to fill
 * the first trees and choose the page in front.
 */
#include "editor/map/palette_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cctype>
#include <memory>

#include "editor/map/pattern_form.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// The stroke point the palette hands the edit manager with a brush: off every map.
constexpr Single PaletteOffMap = -1000.0f;

// Texts for one page: the combo box entry, the object name of its dock or panel, and the dock's
// title.
struct TPalettePageRow
{
  const char* ListText;
  const char* PanelName;
  const char* Caption;
};
// Indexed by TXPalettePage, so the rows must follow the order of that enum. The combo box is
// filled in the same order, which is what lets its index be used directly as a page number.
const TPalettePageRow PalettePageRows[ppCount] = {
    {"Terrain Palette", "TerrainPanelDock", "Terrain"},
    {"Players Palette", "GameObjectPanelDock", "Players"},
    {"Cameras Palette", "CameraPanelDock", "Cameras"},
    {"Collisions Palette", "CollisionPanelDock", "Collisions"},
    {"Decals Palette", "DecalPanelDock", "Decals"},
    {"Constructor Palette", "ConstructorPanelDock", "Constructor"},
    {"Selections Palette", "SelectionPanelDock", "Selections"},
    {"Pattern Palette", "PanelPatternsDock", ""},
};

// A name's position is added to mbhRaise to get the brush kind, so the order matters: "Smooth" is
// at 2 and selects mbhRaise + 2.
const char* const HeightNodes[] = {"Raise", "Lower", "Smooth", "Plateau", "Random"};
// CliffNode stores a name's position as cliffApply, from 0 for "Decrease 2" through 2 for "Same
// level" to 4 for "Increase 2". Reordering the names would change what each one paints.
const char* const CliffLevelNodes[] = {"Decrease 2", "Decrease 1", "Same level", "Increase 1", "Increase 2"};
// The list item's reference to its object: only compared with the live children, never followed.
constexpr int ItemObjectRole = Qt::UserRole + 1;

// Holds the one palette window. A reference is returned so that the three functions below can
// fill, read or empty the same slot.
std::unique_ptr<TPaletteForm>& PaletteSlot()
{
  static std::unique_ptr<TPaletteForm> Palette;
  return Palette;
}

// Gives an empty string for null, so callers can ask for the text of a parent that may not exist.
String NodeText(const QTreeWidgetItem* ANode)
{
  return ANode ? QStringToUtf8(ANode->text(0)) : String();
}

// Passing the parent to the constructor attaches the node and gives the parent ownership of it.
// Top-level nodes are made by passing the tree's invisibleRootItem().
QTreeWidgetItem* AddNode(QTreeWidgetItem* AParent, const String& AText)
{
  auto* Node = new QTreeWidgetItem(AParent, QStringList(Utf8ToQString(AText)));
  return Node;
}

QTreeWidget* PaletteTree(QWidget* AParent, const char* AName)
{
  auto* Tree = new QTreeWidget(AParent);
  Tree->setObjectName(AName);
  Tree->setHeaderHidden(true);
  Tree->setRootIsDecorated(false);
  Tree->setItemsExpandable(true);
  Tree->setContextMenuPolicy(Qt::PreventContextMenu);
  return Tree;
}

// The range is set before the start value because setValue clamps to the range in force at that
// moment.
QSlider* PaletteSlider(QWidget* AParent, const char* AName, int AMin, int AMax, int AStart)
{
  auto* Slider = new QSlider(Qt::Horizontal, AParent);
  Slider->setObjectName(AName);
  Slider->setRange(AMin, AMax);
  Slider->setValue(AStart);
  return Slider;
}

QCheckBox* PaletteCheck(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

QSpinBox* PaletteSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AStart)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AName);
  // The range must come first: a new spin box runs from 0 to 99, so the collision tag's start
  // value of 100 would be cut to 99 if it were set before the range.
  Spin->setRange(AMin, AMax);
  Spin->setValue(AStart);
  return Spin;
}

QToolButton* PaletteSpeedButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setText(ACaption);
  return Button;
}

QPushButton* PaletteButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a dialog an auto-default button can be triggered by Enter pressed in another field; this
  // turns that off.
  Button->setAutoDefault(false);
  return Button;
}

// Null means that the project, its map, the season set or the current terrain set is absent;
// callers test for it or pass it on to code that does.
TXTerrainSet* CurrentTerrainSet(TXProject* AProject)
{
  TXSeasonSet* Seasons = AProject && AProject->Map() ? AProject->Map()->SeasonSet() : nullptr;
  return Seasons ? Seasons->GetCurrentTerrainSet() : nullptr;
}

// The names of the terrain set's cliff block sets that are not "NULL", with their indices.
std::vector<std::pair<Integer, String>> NamedCliffSets(TXTerrainSet* ASet)
{
  // The stored index is the position in the terrain set, not in the result: for sets named NULL,
  // A, B the result is (1, A), (2, B). A null set gives an empty result because the loop condition
  // tests it.
  std::vector<std::pair<Integer, String>> Sets;
  for (Integer I = 0; ASet && I < ASet->GetCount(); ++I)
    if (TXCliffBlockSet* Cliffs = ASet->GetCliffBlockSet(I); Cliffs && Cliffs->SetName() != "NULL")
      Sets.emplace_back(I, Cliffs->SetName());
  return Sets;
}

}  // namespace

// Converts an index to the signed form the brush fields hold. Values from 0 to 127 are kept and
// anything else becomes -1, so 255 and -1 both mean no brush.
ShortInt PaintBrushIndex(Integer AByte)
{
  return AByte < 0 || AByte > 127 ? ShortInt(-1) : ShortInt(AByte);
}

// Rejects names that are empty, made of spaces only, contain two dots in a row, use a character
// outside the allowed set, or match an existing name through SameText. "Oak 2" can pass, while
// "a..b" and "a/b" cannot.
bool ValidPatternName(const String& AName, const std::vector<String>& AExisting)
{
  if (AName.empty() || AName.find("..") != String::npos || AName.find_first_not_of(' ') == String::npos)
    return false;
  // The cast is needed because isalnum is undefined for negative values, which the bytes of a
  // non-ASCII UTF-8 character are wherever char is signed.
  for (const char C : AName)
    if (!std::isalnum(static_cast<unsigned char>(C)) && C != '_' && C != '-' && C != '.' && C != ' ')
      return false;
  for (const String& Other : AExisting)
    if (SameText(Other, AName))
      return false;
  return true;
}

// The slot is filled before FormCreate runs, so a call back into this function or FindPaletteForm
// during that step finds the same window instead of making a second one.
TPaletteForm* GetPaletteForm()
{
  if (!PaletteSlot()) {
    PaletteSlot() = std::make_unique<TPaletteForm>();
    PaletteSlot()->FormCreate();
  }
  return PaletteSlot().get();
}

// Never creates the window; the result is null until GetPaletteForm has been called and again
// after FreePaletteForm.
TPaletteForm* FindPaletteForm()
{
  return PaletteSlot().get();
}

// Destroys the window, so pointers obtained earlier become invalid. A later GetPaletteForm builds
// a new one.
void FreePaletteForm()
{
  PaletteSlot().reset();
}

// ---- the window ----

TPaletteForm::TPaletteForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("PaletteForm");
  setWindowTitle("Tool Palette");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  CreateControls();
  // The handler captures this, so its id is kept for the destructor to remove it.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // The trees name what the old map held; the picked objects go with it. The new map's trees
      // are built once it is there.
      FLastNode = nullptr;
      // The rows carry addresses of the old map's objects, so they are dropped at once rather than
      // with the delayed refill.
      CheckListBoxSelectedGameObjects->clear();
      // A zero delay runs the refill from the event loop, after the code replacing the map has
      // returned. Giving this as the context cancels the call if the window is destroyed first.
      QTimer::singleShot(0, this, Guarded([this] {
        UpdateTerrainTree();
        UpdatePlayersList();
        UpdateCameraList();
      }));
    });
}

// Takes back what the main form holds that points here: the map-replaced handler and the selection
// filter, whose callbacks capture this. If either stayed, the main form could call into a
// destroyed window.
TPaletteForm::~TPaletteForm()
{
  if (MainForm) {
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
    MainForm->SelectionFilter = TXSelectionFilter();
  }
}

// Asked for afresh on each use instead of being stored, so the window keeps no project pointer of
// its own. Null when there is no main form or it has no project.
TXProject* TPaletteForm::Project() const
{
  return MainForm ? MainForm->Project() : nullptr;
}

// Creates the page's outer widget and returns the widget that its controls are laid out in. Pages
// keeps the outer widget for showing and raising. Docks is set for dock pages only; for the
// pattern page the outer and inner widget are the same panel.
QWidget* TPaletteForm::AddPage(TXPalettePage APage, const char* AName, const char* ACaption)
{
  if (APage == ppPatterns) {
    // A plain child over the dock site, with Tag 0: it cannot be dragged out.
    auto* Panel = new QWidget(DockSite->parentWidget());
    Panel->setObjectName(AName);
    Panel->setProperty("tag", Integer(0));
    // The panel lies over the dock site, and without a filled background the docked page beneath
    // would show through.
    Panel->setAutoFillBackground(true);
    // The parent's layout is the stack made in CreateControls, so that stack must exist before
    // this page is added.
    DockSite->parentWidget()->layout()->addWidget(Panel);
    Pages[APage] = Panel;
    return Panel;
  }
  auto* Dock = new QDockWidget(ACaption, DockSite);
  Dock->setObjectName(AName);
  // The page number travels with the dock, which lets FormDockDrop set the combo box from the dock
  // alone.
  Dock->setProperty("tag", Integer(APage));
  // DockWidgetClosable is left out, so the title bar has no close button and a page cannot be
  // closed from it.
  Dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* Inner = new QWidget(Dock);
  Inner->setObjectName(QString(AName) + "Panel");
  Dock->setWidget(Inner);
  DockSite->addDockWidget(Qt::LeftDockWidgetArea, Dock);
  // The signal fires both when a page is torn off and when it is docked again; only the return to
  // the dock site needs handling.
  connect(Dock, &QDockWidget::topLevelChanged, this, Guarded([this, Dock] {
            if (!Dock->isFloating())
              FormDockDrop(Dock);
          }));
  Pages[APage] = Dock;
  Docks[APage] = Dock;
  return Inner;
}

// Order matters here: the stack and dock site come first because AddPage puts pages into them,
// then the pages, and last the signal connections.
void TPaletteForm::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Top = new QHBoxLayout;
  SelectionBrushButton = PaletteSpeedButton(this, "SelectionBrushButton", "Selection Brush");
  SelectionBrushButton->setCheckable(true);
  // Starts pressed, which is the look that goes with no tool being active.
  SelectionBrushButton->setChecked(true);
  PaletteComboBox = new QComboBox(this);
  PaletteComboBox->setObjectName("PaletteComboBox");
  for (const TPalettePageRow& Row : PalettePageRows)
    PaletteComboBox->addItem(Row.ListText);
  Top->addWidget(SelectionBrushButton);
  Top->addWidget(PaletteComboBox, 1);
  Layout->addLayout(Top);
  // The dock site and the pattern panel share the client area, one above the other.
  auto* PageArea = new QWidget(this);
  auto* Stack = new QStackedLayout(PageArea);
  // StackAll keeps both children shown, so raise() decides which one is in front. The default mode
  // would show only the layout's current widget.
  Stack->setStackingMode(QStackedLayout::StackAll);
  DockSite = new QMainWindow(PageArea);
  DockSite->setObjectName("DockSite");
  // A QMainWindow is a top-level window even when it has a parent; Qt::Widget makes it an embedded
  // child.
  DockSite->setWindowFlags(Qt::Widget);
  // Naming only AnimatedDocks drops the default AllowTabbedDocks, so pages cannot be dropped on
  // each other to form tabs.
  DockSite->setDockOptions(QMainWindow::AnimatedDocks);
  Stack->addWidget(DockSite);
  Layout->addWidget(PageArea, 1);

  // Terrain
  {
    QWidget* P = AddPage(ppTerrain, PalettePageRows[ppTerrain].PanelName, PalettePageRows[ppTerrain].Caption);
    auto* L = new QFormLayout(P);
    TreeViewTerrain = PaletteTree(P, "TreeViewTerrain");
    TrackBarTerrainRaisingFactor = PaletteSlider(P, "TrackBarTerrainRaisingFactor", 1, 200, 1);
    TrackBarBrushSize = PaletteSlider(P, "TrackBarBrushSize", 0, 100, 0);
    CheckBoxRounding = PaletteCheck(P, "CheckBoxRounding", "Round");
    L->addRow(TreeViewTerrain);
    L->addRow("Raising factor", TrackBarTerrainRaisingFactor);
    L->addRow("Brush size", TrackBarBrushSize);
    L->addRow(CheckBoxRounding);
  }
  // Players
  {
    QWidget* P = AddPage(ppPlayers, PalettePageRows[ppPlayers].PanelName, PalettePageRows[ppPlayers].Caption);
    auto* L = new QFormLayout(P);
    PlayersBox = new QComboBox(P);
    PlayersBox->setObjectName("PlayersBox");
    TreeViewGameObject = PaletteTree(P, "TreeViewGameObject");
    BrushSizeGameObject = PaletteSpin(P, "BrushSizeGameObject", 1, 200, 1);
    AreaGameObjectSize = PaletteSpin(P, "AreaGameObjectSize", 1, 200, 1);
    L->addRow(PlayersBox);
    L->addRow(TreeViewGameObject);
    L->addRow("Brush:", BrushSizeGameObject);
    L->addRow("Area:", AreaGameObjectSize);
  }
  CreateCameraPage(AddPage(ppCameras, PalettePageRows[ppCameras].PanelName, PalettePageRows[ppCameras].Caption));
  // Collisions
  {
    QWidget* P = AddPage(ppCollisions, PalettePageRows[ppCollisions].PanelName, PalettePageRows[ppCollisions].Caption);
    auto* L = new QFormLayout(P);
    TreeViewCollision = PaletteTree(P, "TreeViewCollision");
    AddNode(TreeViewCollision->invisibleRootItem(), "Draw");
    AddNode(TreeViewCollision->invisibleRootItem(), "Clear");
    TrackBarCollisionRadius = PaletteSlider(P, "TrackBarCollisionRadius", 0, 10, 0);
    UpDownCollisionTag = PaletteSpin(P, "UpDownCollisionTag", 0, 255, 100);
    // The spin box owns its line edit as a child, and naming it lets that inner edit be looked up
    // by name.
    UpDownCollisionTag->findChild<QLineEdit*>()->setObjectName("EditCollisionTag");
    CheckBoxCollisionRound = PaletteCheck(P, "CheckBoxCollisionRound", "Collision Round");
    L->addRow(TreeViewCollision);
    L->addRow("Collision Radius", TrackBarCollisionRadius);
    L->addRow("CollisionTag", UpDownCollisionTag);
    L->addRow(CheckBoxCollisionRound);
  }
  // Decals
  {
    QWidget* P = AddPage(ppDecals, PalettePageRows[ppDecals].PanelName, PalettePageRows[ppDecals].Caption);
    auto* L = new QVBoxLayout(P);
    TreeViewDecals = PaletteTree(P, "TreeViewDecals");
    L->addWidget(TreeViewDecals);
  }
  CreateConstructorPage(AddPage(ppConstructor, PalettePageRows[ppConstructor].PanelName, PalettePageRows[ppConstructor].Caption));
  // Selections
  {
    QWidget* P = AddPage(ppSelections, PalettePageRows[ppSelections].PanelName, PalettePageRows[ppSelections].Caption);
    auto* L = new QVBoxLayout(P);
    auto* Buttons = new QHBoxLayout;
    SpeedButtonSelectAll = PaletteSpeedButton(P, "SpeedButtonSelectAll", "+");
    SpeedButtonDeselectAll = PaletteSpeedButton(P, "SpeedButtonDeselectAll", "-");
    SpeedButtonInverSelection = PaletteSpeedButton(P, "SpeedButtonInverSelection", "*");
    SpeedButtonSelectRefresh = PaletteSpeedButton(P, "SpeedButtonSelectRefresh", "Refresh (0)");
    for (QToolButton* B : {SpeedButtonSelectAll, SpeedButtonDeselectAll, SpeedButtonInverSelection, SpeedButtonSelectRefresh})
      Buttons->addWidget(B);
    L->addLayout(Buttons);
    CheckListBoxSelectedGameObjects = new QListWidget(P);
    CheckListBoxSelectedGameObjects->setObjectName("CheckListBoxSelectedGameObjects");
    CheckListBoxSelectedGameObjects->setToolTip("Ctrl+RButton - Serach object; Ctrl+Alt+RButton - Select objects");
    // An item view receives mouse presses on its viewport, so a filter on the list widget itself
    // would not see them.
    CheckListBoxSelectedGameObjects->viewport()->installEventFilter(this);
    L->addWidget(CheckListBoxSelectedGameObjects, 1);
    L->addWidget(new QLabel("Players :", P));
    CheckListBoxSelectPlayers = new QListWidget(P);
    CheckListBoxSelectPlayers->setObjectName("CheckListBoxSelectPlayers");
    L->addWidget(CheckListBoxSelectPlayers);
    CheckBoxSelectDecals = PaletteCheck(P, "CheckBoxSelectDecals", "Allow Select Decals");
    CheckBoxSelectionAutoRefresh = PaletteCheck(P, "CheckBoxSelectionAutoRefresh", "Auto Refresh");
    L->addWidget(CheckBoxSelectDecals);
    L->addWidget(CheckBoxSelectionAutoRefresh);
  }
  // Patterns
  {
    QWidget* P = AddPage(ppPatterns, PalettePageRows[ppPatterns].PanelName, PalettePageRows[ppPatterns].Caption);
    auto* L = new QFormLayout(P);
    TreeViewPatterns = PaletteTree(P, "TreeViewPatterns");
    // Several patterns can be selected at once, which ButtonDeletePatternClick makes use of.
    TreeViewPatterns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ButtonCreatePattern = PaletteButton(P, "ButtonCreatePattern", "Create Pattern");
    ButtonDeletePattern = PaletteButton(P, "ButtonDeletePattern", "Delete Pattern");
    ButtonSavePatterns = PaletteButton(P, "ButtonSavePatterns", "Save Patterns");
    TrackBarPatternMaskRadius = PaletteSlider(P, "TrackBarPatternMaskRadius", 0, 15, 0);
    CheckBoxPatternMaskRound = PaletteCheck(P, "CheckBoxPatternMaskRound", "Pattern Mask Round");
    L->addRow(TreeViewPatterns);
    L->addRow(ButtonCreatePattern);
    L->addRow(ButtonDeletePattern);
    L->addRow(ButtonSavePatterns);
    L->addRow("Mask Size", TrackBarPatternMaskRadius);
    L->addRow(CheckBoxPatternMaskRound);
  }
  // ChangeChecks works on the selected rows alone once at least two are selected, so the list must
  // allow more than one.
  CheckListBoxSelectedGameObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);

  // The controls already have their start values here, so setting those runs no handler.
  connect(PaletteComboBox, &QComboBox::currentIndexChanged, this, Guarded([this] { PaletteComboBoxClick(); }));
  connect(SelectionBrushButton, &QToolButton::clicked, this, Guarded([this] { SelectionBrushButtonClick(); }));
  connect(TreeViewTerrain, &QTreeWidget::currentItemChanged, this,
          Guarded([this] { TreeViewTerrainChange(TreeViewTerrain->currentItem()); }));
  connect(TrackBarTerrainRaisingFactor, &QSlider::valueChanged, this, Guarded([this] { TrackBarTerrainRaisingFactorChange(); }));
  connect(TrackBarBrushSize, &QSlider::valueChanged, this, Guarded([this] { TrackBarBrushSizeChange(); }));
  connect(CheckBoxRounding, &QCheckBox::toggled, this, Guarded([this] { CheckBoxRoundingClick(); }));
  connect(PlayersBox, &QComboBox::currentIndexChanged, this, Guarded([this] { PlayersBoxChange(); }));
  connect(TreeViewGameObject, &QTreeWidget::currentItemChanged, this, Guarded([this] { TreeViewGameObjectChange(); }));
  connect(BrushSizeGameObject, &QSpinBox::valueChanged, this, Guarded([this] { BrushSizeGameObjectChange(); }));
  connect(AreaGameObjectSize, &QSpinBox::valueChanged, this, Guarded([this] { AreaGameObjectSizeChange(); }));
  connect(TreeViewDecals, &QTreeWidget::currentItemChanged, this, Guarded([this] { TreeViewDecalsChange(); }));
  connect(TreeViewCollision, &QTreeWidget::currentItemChanged, this,
          Guarded([this] { TreeViewCollisionChange(TreeViewCollision->currentItem()); }));
  // Clicking the node that is already current raises no currentItemChanged. This second signal
  // brings the collision tool back after another tool has been used.
  connect(TreeViewCollision, &QTreeWidget::itemClicked, this, Guarded([this] { TreeViewCollisionClick(); }));
  connect(UpDownCollisionTag, &QSpinBox::valueChanged, this, Guarded([this] { CollisionBrushChange(); }));
  connect(TrackBarCollisionRadius, &QSlider::valueChanged, this, Guarded([this] { CollisionBrushChange(); }));
  connect(CheckBoxCollisionRound, &QCheckBox::toggled, this, Guarded([this] { CollisionBrushChange(); }));
  connect(TreeViewPatterns, &QTreeWidget::itemClicked, this, Guarded([this] { TreeViewPatternsClick(); }));
  connect(TreeViewPatterns, &QTreeWidget::itemDoubleClicked, this, Guarded([this] { TreeViewPatternsDblClick(); }));
  connect(ButtonCreatePattern, &QPushButton::clicked, this, Guarded([this] { ButtonCreatePatternClick(); }));
  connect(ButtonDeletePattern, &QPushButton::clicked, this, Guarded([this] { ButtonDeletePatternClick(); }));
  connect(ButtonSavePatterns, &QPushButton::clicked, this, Guarded([this] { ButtonSavePatternsClick(); }));
  connect(TrackBarPatternMaskRadius, &QSlider::valueChanged, this, Guarded([this] { PatternMaskBrushChange(); }));
  connect(CheckBoxPatternMaskRound, &QCheckBox::toggled, this, Guarded([this] { PatternMaskBrushChange(); }));
  connect(SpeedButtonSelectRefresh, &QToolButton::clicked, this, Guarded([this] { SpeedButtonSelectRefreshClick(); }));
  connect(SpeedButtonSelectAll, &QToolButton::clicked, this, Guarded([this] { SpeedButtonSelectAllClick(); }));
  connect(SpeedButtonDeselectAll, &QToolButton::clicked, this, Guarded([this] { SpeedButtonDeselectAllClick(); }));
  connect(SpeedButtonInverSelection, &QToolButton::clicked, this, Guarded([this] { SpeedButtonInverSelectionClick(); }));
  // The handler needs the row whose check mark changed, which need not be the current row, so the
  // item is passed on from the signal.
  connect(CheckListBoxSelectedGameObjects, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* AItem) { GuardedCall([&] { CheckListBoxSelectedGameObjectsClickCheck(AItem); }); });
  connect(CheckListBoxSelectedGameObjects, &QListWidget::itemDoubleClicked, this,
          Guarded([this] { CheckListBoxSelectedGameObjectsDblClick(); }));
  connect(CheckListBoxSelectPlayers, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* AItem) { GuardedCall([&] { CheckListBoxSelectPlayersClickCheck(AItem); }); });
  connect(CheckBoxSelectDecals, &QCheckBox::toggled, this, Guarded([this] { UpdateSelectionFilter(); }));
  connect(CheckBoxSelectionAutoRefresh, &QCheckBox::toggled, this, Guarded([this] { UpdateSelectionFilter(); }));
  resize(260, 520);
}

// Second half of start-up: fills the first trees, shows the terrain page alone and gives the main
// form its first selection filter. The decal and pattern trees stay empty until ShowPage opens
// their pages.
void TPaletteForm::FormCreate()
{
  UpdateTerrainTree();
  UpdatePlayersList();
  UpdateConstructorPlayers();
  // The terrain page is in front.
  for (Integer I = 0; I < ppCount; ++I)
    Pages[I]->setVisible(I == ppTerrain);
  DockSite->raise();
  UpdateSelectionFilter();
}

// The base class handles the event first, and the main form is activated only if the close was
// accepted.
void TPaletteForm::closeEvent(QCloseEvent* AEvent)
{
  TForm::closeEvent(AEvent);
  if (AEvent->isAccepted() && MainForm)
    MainForm->activateWindow();
}

// ---- pages ----

Integer TPaletteForm::CurrentPage() const
{
  return PaletteComboBox->currentIndex();
}

// Refreshes the chosen page where the switch has a case for it, then brings it to the front and
// sets the combo box to match. An index outside the page range is ignored, which covers the -1 of
// a combo box with no entry chosen.
void TPaletteForm::ShowPage(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= ppCount)
    return;
  // The terrain tree has no case here because FormCreate and the map-replaced handler fill it; the
  // collision tree is fixed and never needs refilling.
  switch (AIndex) {
  case ppPlayers: UpdatePlayersList(); break;
  case ppCameras:
    if (TCameraInfoEditForm* Info = FindCameraInfoEditForm())
      Info->ButtonCancelClick();
    UpdateCameraList();
    break;
  case ppConstructor:
    PrepareConstructor();
    UpdateDefaultBlockTypes();
    break;
  case ppDecals: UpdateDecalTree(); break;
  case ppSelections: UpdatePlayerSelectionList(); break;
  case ppPatterns: UpdatePatternTree(); break;
  default: break;
  }
  // The hiding step below is for docked pages only. A floating page is just shown and raised,
  // leaving the dock site alone, and the pattern panel is raised over the dock site while the
  // docked page stays visible beneath it.
  QWidget* Page = Pages[AIndex];
  if (QDockWidget* Dock = Docks[AIndex]; Dock && !Dock->isFloating()) {
    show();
    // A docked page fills the client area alone, in front of the pattern panel.
    for (QDockWidget* Other : Docks)
      if (Other && Other != Dock && !Other->isFloating())
        Other->hide();
    DockSite->raise();
  }
  TXFrmTools::SetControlInt(PaletteComboBox, AIndex);
  Page->show();
  Page->raise();
}

void TPaletteForm::PaletteComboBoxClick()
{
  ShowPage(PaletteComboBox->currentIndex());
}

// A page dropped back into the dock site takes it over: the other docked pages are hidden,
// floating ones are left alone, and the combo box follows.
void TPaletteForm::FormDockDrop(QDockWidget* APage)
{
  for (QDockWidget* Other : Docks)
    if (Other && Other != APage && !Other->isFloating())
      Other->hide();
  APage->show();
  DockSite->raise();
  TXFrmTools::SetControlInt(PaletteComboBox, APage->property("tag").toInt());
}

// ---- the selection brush ----

void TPaletteForm::SelectionBrushButtonClick()
{
  // The clicked signal arrives after the button has toggled. With Tool at mbtHeight and the button
  // up, a click presses it and the tool is dropped. With no tool active and the button down, a
  // click releases it and the code below presses it again, except on the constructor page, where
  // it selects the constructor tool instead.
  TXProject* P = Project();
  if (!P)
    return;
  TXEditManager* Edit = P->EditManager();
  if (Edit->Tool == mbtNone && CurrentPage() == ppConstructor) {
    Edit->Tool = mbtConstructor;
    SelectionBrushButton->setChecked(false);
  } else if (Edit->Tool == mbtNone && !SelectionBrushButton->isChecked()) {
    SelectionBrushButton->setChecked(true);
  }
  // Read only now, because the branches above may have changed the button.
  if (SelectionBrushButton->isChecked())
    Edit->Tool = mbtNone;
  if (MainForm && MainForm->ToolsSelectionBrushSpaceItem)
    MainForm->ToolsSelectionBrushSpaceItem->setChecked(SelectionBrushButton->isChecked());
}

// Called after a handler may have changed Tool. An active tool releases the button and unchecks
// the menu item; with no tool the work is left to the main form's own menu handler.
void TPaletteForm::SyncSelectionBrush()
{
  TXProject* P = Project();
  if (!P || !MainForm)
    return;
  if (P->EditManager()->Tool == mbtNone) {
    MainForm->ToolsSelectionBrushSpaceItemClick();
  } else {
    if (MainForm->ToolsSelectionBrushSpaceItem)
      MainForm->ToolsSelectionBrushSpaceItem->setChecked(false);
    SelectionBrushButton->setChecked(false);
  }
}

// ---- terrain ----

void TPaletteForm::UpdateTerrainTree()
{
  TXProject* P = Project();
  if (!P)
    return;
  // Clearing and refilling can change the current item; blocked signals keep TreeViewTerrainChange
  // from picking a tool while the tree is half built.
  const QSignalBlocker Quiet(TreeViewTerrain);
  // clear() deletes the node this may point to, and the brush size handler uses it later.
  FLastNode = nullptr;
  TreeViewTerrain->clear();
  QTreeWidgetItem* Height = AddNode(TreeViewTerrain->invisibleRootItem(), "Height");
  for (const char* Name : HeightNodes)
    AddNode(Height, Name);
  // TreeViewTerrainChange recognises "Tiles", "Water" and "Cliffs" by their text, so these labels
  // must be changed in both places together.
  QTreeWidgetItem* Types = AddNode(TreeViewTerrain->invisibleRootItem(), "Terrain types");
  QTreeWidgetItem* Tiles = AddNode(Types, "Tiles");
  QTreeWidgetItem* Water = AddNode(Types, "Water");
  QTreeWidgetItem* Cliffs = AddNode(Types, "Cliffs");
  TXTerrainSet* Set = CurrentTerrainSet(P);
  for (Integer I = 0; Set && I < Set->GetCount(); ++I)
    if (TXTileBlock* Block = Set->GetTileBlock(I))
      AddNode(Tiles, Block->TileBlockName);
  AddNode(Tiles, "[NONE]");
  for (const auto& [Index, Name] : NamedCliffSets(Set)) {
    QTreeWidgetItem* Cliff = AddNode(Cliffs, Name);
    for (const char* Level : CliffLevelNodes)
      AddNode(Cliff, Level);
    AddNode(Cliff, "Ramp");
    AddNode(Cliff, "[NONE]");
  }
  // The cliff sets are listed again under "Water" because a water node sets a cliff brush together
  // with the water brush.
  for (const auto& [Index, Name] : NamedCliffSets(Set)) {
    QTreeWidgetItem* Lake = AddNode(Water, Name);
    AddNode(Lake, "Decrease 2");
    AddNode(Lake, "Decrease 1");
    AddNode(Lake, "[NONE]");
  }
  TreeViewTerrain->expandAll();
}

// Hands the main form's record to the edit manager. Code that edits TerrainBrush calls this
// afterwards to pass the change on.
void TPaletteForm::ApplyTerrainBrush()
{
  if (TXProject* P = Project(); P && MainForm)
    P->EditManager()->SetTerrainBrush(MainForm->TerrainBrush);
}

// Sets a water brush together with the cliff set named by the node's parent. The caller must have
// checked the project and the main form, and the node must have a parent. "Decrease 1" under the
// set at index 3 ends with waterBrush 0, cliffBrush 3 and cliffApply 1; "Decrease 2" gives
// cliffApply 0.
void TPaletteForm::WaterNode(QTreeWidgetItem* ANode)
{
  TXPaintBrush& B = MainForm->TerrainBrush;
  TXEditManager* Edit = Project()->EditManager();
  const String Text = NodeText(ANode);
  B.waterBrush = PaintBrushIndex(255);
  B.cliffBrush = PaintBrushIndex(255);
  B.ramp = 0;
  Edit->Tool = mbtTexture;
  B.cliffApply = 2;
  ApplyTerrainBrush();
  if (Text.find("Decrease 1") != String::npos) {
    B.cliffApply = 1;
    ApplyTerrainBrush();
  } else if (Text.find("Decrease 2") != String::npos) {
    B.cliffApply = 0;
    ApplyTerrainBrush();
  }
  B.waterBrush = 0;
  ApplyTerrainBrush();
  for (const auto& [Index, Name] : NamedCliffSets(CurrentTerrainSet(Project())))
    if (Name == NodeText(ANode->parent())) {
      B.cliffBrush = PaintBrushIndex(Index);
      ApplyTerrainBrush();
    }
  // Must come last, since the steps above have already set a water and a cliff brush for this node
  // too.
  if (Text == "[NONE]") {
    B.waterBrush = PaintBrushIndex(255);
    B.cliffBrush = PaintBrushIndex(255);
    ApplyTerrainBrush();
  }
}

// Has the same preconditions as WaterNode. "Increase 1" under the set at index 2 gives cliffBrush
// 2, cliffApply 3 and ramp 0. "Ramp" sets the ramp flag and leaves cliffApply as it was.
void TPaletteForm::CliffNode(QTreeWidgetItem* ANode)
{
  TXPaintBrush& B = MainForm->TerrainBrush;
  const String Text = NodeText(ANode);
  B.waterBrush = PaintBrushIndex(255);
  B.cliffBrush = PaintBrushIndex(255);
  B.ramp = 0;
  ApplyTerrainBrush();
  Project()->EditManager()->Tool = mbtTexture;
  TXTerrainSet* Set = CurrentTerrainSet(Project());
  // The set's index as the record's byte: none is 255.
  const Integer SetIndex = Set ? Set->IndexOfCliffBlockSet(NodeText(ANode->parent())) : -1;
  for (Byte Level = 0; Level < 5; ++Level)
    if (Text == CliffLevelNodes[Level]) {
      B.cliffBrush = PaintBrushIndex(SetIndex);
      B.cliffApply = Level;
      ApplyTerrainBrush();
    }
  if (Text == "Ramp") {
    B.cliffBrush = PaintBrushIndex(SetIndex);
    B.ramp = 1;
    ApplyTerrainBrush();
  }
  if (Text == "[NONE]") {
    B.cliffBrush = PaintBrushIndex(255);
    ApplyTerrainBrush();
  }
}

// Works out what a node means from its text and its ancestors: height names first, then children
// of "Tiles", then nodes two levels below "Water" or "Cliffs". Picking "Tiles", "Water" or
// "Cliffs" itself switches the tool off. A node that fits no case, such as the name of a cliff
// set, leaves the brush unchanged.
void TPaletteForm::TreeViewTerrainChange(QTreeWidgetItem* ANode)
{
  TXProject* P = Project();
  if (!P || !ANode || !MainForm)
    return;
  // Remembered so that a change of brush size can replay the choice.
  FLastNode = ANode;
  TXEditManager* Edit = P->EditManager();
  const String Text = NodeText(ANode);
  QTreeWidgetItem* Parent = ANode->parent();
  QTreeWidgetItem* Grand = Parent ? Parent->parent() : nullptr;
  Integer Height = -1;
  for (Integer I = 0; I < 5; ++I)
    if (Text == HeightNodes[I])
      Height = I;
  if (Height >= 0) {
    Edit->Tool = mbtHeight;
    Edit->HeightBrushKind = Byte(mbhRaise + Height);
    ApplyTerrainBrush();
  } else if (Parent && Grand && NodeText(Parent) == "Tiles") {
    if (Text == "[NONE]") {
      MainForm->TerrainBrush.tileBrush = PaintBrushIndex(255);
    } else if (TXTerrainSet* Set = CurrentTerrainSet(P)) {
      for (Integer I = 0; I < Set->GetCount(); ++I)
        if (TXTileBlock* Block = Set->GetTileBlock(I); Block && Block->TileBlockName == Text) {
          Edit->Tool = mbtTexture;
          MainForm->TerrainBrush.tileBrush = PaintBrushIndex(I);
          // The record is shared with the cliff nodes, so a ramp flag left by an earlier "Ramp"
          // choice is cleared here.
          MainForm->TerrainBrush.ramp = 0;
          ApplyTerrainBrush();
          break;
        }
    }
  } else if (Grand && NodeText(Grand) == "Water" && Grand->parent()) {
    WaterNode(ANode);
  } else if (Grand && NodeText(Grand) == "Cliffs" && Grand->parent()) {
    CliffNode(ANode);
  } else if (Parent && !Grand) {
    Edit->Tool = mbtNone;
    Edit->HeightBrushKind = mbhNone;
  }
  SyncSelectionBrush();
}

void TPaletteForm::TrackBarTerrainRaisingFactorChange()
{
  if (TXProject* P = Project()) {
    // The slider counts hundredths: 150 becomes 1.5, and its range of 1 to 200 gives 0.01 to 2.
    // The cast comes before the division, which would otherwise drop the fraction.
    P->EditManager()->BrushStrength = Single(TrackBarTerrainRaisingFactor->value()) / 100;
    SyncSelectionBrush();
  }
}

void TPaletteForm::TrackBarBrushSizeChange()
{
  if (!Project() || !MainForm)
    return;
  // The slider's range of 0 to 100 fits in a Byte, so the cast loses nothing; a wider range would
  // have to stay within 255.
  MainForm->TerrainBrush.size = Byte(TrackBarBrushSize->value());
  // Replaying the node passes the new size on by the same path as picking it. With no node
  // remembered, the size stays in the record until a later choice.
  if (FLastNode)
    TreeViewTerrainChange(FLastNode);
  SyncSelectionBrush();
}

// Unlike the size slider, this passes the record on directly and does not replay the remembered
// node.
void TPaletteForm::CheckBoxRoundingClick()
{
  if (!Project() || !MainForm)
    return;
  MainForm->TerrainBrush.round = CheckBoxRounding->isChecked() ? 1 : 0;
  ApplyTerrainBrush();
  SyncSelectionBrush();
}

// ---- players ----

void TPaletteForm::UpdatePlayersList()
{
  TXProject* P = Project();
  if (!P || !P->Players())
    return;
  TStringList Names;
  P->Players()->GetPlayerNames(&Names);
  {
    // Blocked so that clearing and refilling do not run PlayersBoxChange on the way; the call
    // after this block runs it once on the finished list.
    const QSignalBlocker Quiet(PlayersBox);
    PlayersBox->clear();
    for (Integer I = 0; I < Names.Count(); ++I)
      PlayersBox->addItem(Utf8ToQString(Names[I]));
    // Each refill goes back to the first player, or to -1 when there are none.
    PlayersBox->setCurrentIndex(PlayersBox->count() > 0 ? 0 : -1);
  }
  PlayersBoxChange();
}

// Looks the player up by the name shown in the box on each call, so no player pointer is kept
// between calls.
TXPlayer* TPaletteForm::GetSelectedPlayer() const
{
  TXProject* P = Project();
  return P && P->Players() ? P->Players()->FindPlayerByName(GetSelectedPlayerName()) : nullptr;
}

String TPaletteForm::GetSelectedPlayerName() const
{
  return QStringToUtf8(PlayersBox->currentText());
}

// Takes the selected row, or the current one if nothing is selected, and looks its text up as a
// base name in the player's race. Callers rely on null for nodes that name no object and for a
// player without a race.
TXObjectItem* TPaletteForm::GetSelectedObjectItem() const
{
  TXPlayer* Player = GetSelectedPlayer();
  TXRace* Race = Player ? Player->PlayerRace() : nullptr;
  const QList<QTreeWidgetItem*> Selected = TreeViewGameObject->selectedItems();
  QTreeWidgetItem* Node = Selected.isEmpty() ? TreeViewGameObject->currentItem() : Selected.front();
  return Race && Node ? Race->FindObjectByBaseName(NodeText(Node)) : nullptr;
}

String TPaletteForm::GetSelectedObjectName() const
{
  TXObjectItem* Item = GetSelectedObjectItem();
  return Item ? Item->BaseName() : String();
}

void TPaletteForm::PlayersBoxChange()
{
  // The tree is cleared before the player's race is known, so a player with no race or object
  // collection ends with an empty tree rather than the previous player's.
  const QSignalBlocker Quiet(TreeViewGameObject);
  TreeViewGameObject->clear();
  TXPlayer* Player = GetSelectedPlayer();
  TXRace* Race = Player ? Player->PlayerRace() : nullptr;
  TXObjectCollection* Types = Race ? Race->ObjectCollection() : nullptr;
  if (!Types)
    return;
  TStringList Categories;
  Types->ListCategories(Categories, Race->Name);
  for (Integer I = 0; I < Categories.Count(); ++I) {
    QTreeWidgetItem* Category = AddNode(TreeViewGameObject->invisibleRootItem(), Categories[I]);
    std::vector<TXObjectItem*> Items;
    Types->ListCategoryItems(Items, Categories[I]);
    for (TXObjectItem* Item : Items) {
      // An object without a design property is left out, as is one not visible at design time. The
      // category node was added before this test, so it appears even if it ends up with no
      // children.
      TXDesignProperty* Design = Item->Properties() ? Item->Properties()->DesignProperty() : nullptr;
      if (Design && Design->VisibleAtDesignTime)
        AddNode(Category, Item->BaseName());
    }
  }
  TreeViewGameObject->expandAll();
}

void TPaletteForm::TreeViewGameObjectChange()
{
  TXProject* P = Project();
  if (!P || !MainForm)
    return;
  TXPlayer* Player = GetSelectedPlayer();
  TXObjectItem* Item = GetSelectedObjectItem();
  if (Player && Item) {
    TXEditManager* Edit = P->EditManager();
    Edit->Tool = mbtGameObject;
    TXBrushGameObject& Brush = MainForm->GameObjectBrush;
    Brush.BaseName = Item->BaseName();
    // PlayerRace() can be followed here because GetSelectedObjectItem finds an item only when this
    // same player has a race.
    Brush.RaceName = Player->PlayerRace()->Name;
    // Carried over from the brush in use, so choosing another object type keeps the drop point.
    Brush.DropPoint = Edit->GetObjectBrush().DropPoint;
    Brush.Player = Player;
    Edit->ObjectCount = BrushSizeGameObject->value();
    Edit->ObjectSpread = Single(AreaGameObjectSize->value());
    Edit->SetObjectBrush(Brush);
  }
  SyncSelectionBrush();
}

void TPaletteForm::BrushSizeGameObjectChange()
{
  if (TXProject* P = Project()) {
    P->EditManager()->ObjectCount = BrushSizeGameObject->value();
    SyncSelectionBrush();
  }
}

void TPaletteForm::AreaGameObjectSizeChange()
{
  if (TXProject* P = Project()) {
    P->EditManager()->ObjectSpread = Single(AreaGameObjectSize->value());
    SyncSelectionBrush();
  }
}

// ---- decals ----

void TPaletteForm::UpdateDecalTree()
{
  TXProject* P = Project();
  if (!P || !P->Map())
    return;
  // Blocked because a change of current item during the refill would switch the tool to mbtDecal.
  const QSignalBlocker Quiet(TreeViewDecals);
  TreeViewDecals->clear();
  QTreeWidgetItem* Top = AddNode(TreeViewDecals->invisibleRootItem(), "Decals");
  TXDecalCollection* Decals = P->Resource() ? P->Resource()->DecalCollection() : nullptr;
  for (Integer I = 0; Decals && I < Decals->GetCount(); ++I)
    AddNode(Top, Decals->GetItem(I)->Name);
  TreeViewDecals->expandAll();
}

void TPaletteForm::TreeViewDecalsChange()
{
  TXProject* P = Project();
  QTreeWidgetItem* Node = TreeViewDecals->currentItem();
  if (!P || !Node)
    return;
  P->EditManager()->Tool = mbtDecal;
  P->EditManager()->DecalBrush = {NodeText(Node), {0, 4.0f, 4.0f}};
}

// ---- collisions ----

void TPaletteForm::SetCollisionBrush()
{
  // Callers must have checked Project(). The call needs a point as well as the settings, and the
  // off-map one is given since no painting is meant.
  Project()->EditManager()->SetCollisionBrush(SmallInt(UpDownCollisionTag->value()), CheckBoxCollisionRound->isChecked(),
                                              Single(TrackBarCollisionRadius->value()), PaletteOffMap, PaletteOffMap);
}

void TPaletteForm::TreeViewCollisionChange(QTreeWidgetItem* ANode)
{
  TXProject* P = Project();
  if (!P || !ANode)
    return;
  FLastNode = ANode;
  const String Text = NodeText(ANode);
  if (Text != "Draw" && Text != "Clear")
    return;
  TXEditManager* Edit = P->EditManager();
  // The mode is none while the settings are handed over, so that call runs under no drawing mode
  // left from before; the chosen mode is set last.
  Edit->CollisionMode = mbcNone;
  SetCollisionBrush();
  Edit->Tool = mbtCollision;
  Edit->CollisionMode = Text == "Draw" ? mbcDraw : mbcClear;
}

void TPaletteForm::TreeViewCollisionClick()
{
  if (TXProject* P = Project())
    P->EditManager()->Tool = mbtCollision;
}

void TPaletteForm::CollisionBrushChange()
{
  // The parameters only: no stroke is asked for.
  if (Project())
    SetCollisionBrush();
}

// ---- patterns ----

// Why: a pattern list the resource could not read would otherwise show as an empty tree, with
// nothing to tell the map maker which file failed; the warning names it, once.
void TPaletteForm::ShowPatternListError()
{
  TXProject* P = Project();
  if (FPatternErrorShown || !P || !P->Resource())
    return;
  for (const TXResourceLoad& Load : P->Resource()->LoadReport())
    if (Load.Key == rkPatternCollectionFileName && Load.State == rlsUnreadable) {
      // Set before the message opens, because a modal dialog processes events and the page could
      // be opened again meanwhile.
      FPatternErrorShown = true;
      MessageDlg(Utf8ToWide(Load.FileName + ": " + Load.Message), mtWarning, TMsgDlgButtons{mbOK});
    }
}

void TPaletteForm::UpdatePatternTree()
{
  TXProject* P = Project();
  if (!P || !P->Resource())
    return;
  ShowPatternListError();
  const QSignalBlocker Quiet(TreeViewPatterns);
  TreeViewPatterns->clear();
  QTreeWidgetItem* Mask = AddNode(TreeViewPatterns->invisibleRootItem(), "Pattern Mask");
  // TreeViewPatternsClick finds the mode by these texts under a parent named "Pattern Mask", so
  // its own list must be kept in step.
  for (const char* Mode : {"Draw", "Clear", "Fill"})
    AddNode(Mask, Mode);
  QTreeWidgetItem* List = AddNode(TreeViewPatterns->invisibleRootItem(), "Patterns");
  TXPatternCollection* Patterns = P->Resource()->PatternCollection();
  // Added in collection order with none skipped, because ButtonDeletePatternClick uses a child's
  // position as the pattern's index.
  for (Integer I = 0; Patterns && I < Patterns->GetCount(); ++I)
    AddNode(List, Patterns->GetPattern(I)->Name);
  TreeViewPatterns->expandAll();
}

void TPaletteForm::SetPatternMaskBrush()
{
  Project()->EditManager()->SetPatternMaskBrush(CheckBoxPatternMaskRound->isChecked(),
                                                Single(TrackBarPatternMaskRadius->value()), PaletteOffMap, PaletteOffMap);
}

void TPaletteForm::TreeViewPatternsClick()
{
  TXProject* P = Project();
  QTreeWidgetItem* Node = TreeViewPatterns->currentItem();
  if (!P || !Node)
    return;
  TXEditManager* Edit = P->EditManager();
  const String Text = NodeText(Node);
  if (Node->parent() && SameText(NodeText(Node->parent()), "Pattern Mask")) {
    const char* const Modes[] = {"Draw", "Clear", "Fill"};
    for (Integer I = 0; I < 3; ++I)
      if (SameText(Text, Modes[I])) {
        // Same order as for collisions: no mode while the brush settings are passed on, then the
        // tool, then the chosen mode.
        Edit->PatternMaskMode = mbpNone;
        SetPatternMaskBrush();
        Edit->Tool = mbtPatternMask;
        // The position in Modes is added to mbpDraw, so "Fill" at 2 gives mbpDraw + 2 and the
        // array must follow that enum.
        Edit->PatternMaskMode = Byte(mbpDraw + I);
      }
  } else {
    Edit->Tool = mbtPattern;
    Edit->PatternName = Text;
  }
  SelectionBrushButton->setChecked(false);
}

void TPaletteForm::TreeViewPatternsDblClick()
{
  TXProject* P = Project();
  QTreeWidgetItem* Node = TreeViewPatterns->currentItem();
  if (!P || !Node || !P->Resource())
    return;
  // A node whose text is not found as a pattern name opens nothing.
  if (TXPattern* Pattern = P->Resource()->PatternCollection()->FindByName(NodeText(Node))) {
    GetPatternForm()->SetPattern(Pattern);
    GetPatternForm()->show();
    GetPatternForm()->raise();
  }
}

void TPaletteForm::ButtonCreatePatternClick()
{
  TXProject* P = Project();
  // No pattern is created while the edit manager's SelectionState is anything but 0.
  if (!P || !P->Resource() || P->EditManager()->SelectionState() != 0)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Pattern Name", u"Enter a pattern name", Answer))
    return;
  const String Name = WideToUtf8(Answer);
  TXPatternCollection* Patterns = P->Resource()->PatternCollection();
  std::vector<String> Existing;
  for (Integer I = 0; I < Patterns->GetCount(); ++I)
    Existing.push_back(Patterns->GetPattern(I)->Name);
  // Checked before AddPattern, so a rejected name leaves the collection untouched.
  if (!ValidPatternName(Name, Existing)) {
    MessageDlg(u"Invalid pattern name", mtWarning, TMsgDlgButtons{mbOK});
    return;
  }
  TXPattern* Pattern = Patterns->AddPattern();
  Pattern->Name = Name;
  // The pattern takes its content from the area between the mask's two corners; without a mask it
  // is still added and saved, but nothing is captured.
  if (TXPatternMask* Mask = Patterns->PatternMask())
    Pattern->Capture(Mask->Corner1, Mask->Corner2);
  GetPatternForm()->SetPattern(Pattern);
  GetPatternForm()->show();
  ButtonSavePatternsClick();
  // Rebuilding the tree makes child positions equal collection indexes again, which deletion
  // depends on.
  UpdatePatternTree();
}

void TPaletteForm::ButtonDeletePatternClick()
{
  TXProject* P = Project();
  if (!P || !P->Resource())
    return;
  TXPatternCollection* Patterns = P->Resource()->PatternCollection();
  // Without MatchRecursive only top-level nodes are searched, so a pattern that is itself named
  // "Patterns" cannot be found in place of the heading.
  const QList<QTreeWidgetItem*> Found = TreeViewPatterns->findItems("Patterns", Qt::MatchFixedString);
  if (Found.isEmpty())
    return;
  QTreeWidgetItem* List = Found.front();
  // Runs from the end because each removal shifts the entries behind it, in the tree and in the
  // collection alike. With 1 and 3 selected, 3 goes first and 1 is still at 1; going upwards, the
  // old 3 would have moved to 2.
  for (int I = List->childCount() - 1; I >= 0; --I)
    if (List->child(I)->isSelected()) {
      // takeChild detaches the node and hands its ownership over, so it has to be deleted here.
      delete List->takeChild(I);
      // The grid file is removed first, while the pattern can still be reached through its index.
      if (TXPattern* Pattern = Patterns->GetPattern(I))
        Pattern->DeleteGridFile();
      Patterns->DeletePattern(I);
    }
  ButtonSavePatternsClick();
}

// Writes the whole collection to the library file named by the resource's pattern collection key.
// A failure is reported, and the patterns in memory are kept.
void TPaletteForm::ButtonSavePatternsClick()
{
  TXProject* P = Project();
  if (!P || !P->Resource())
    return;
  TXResource* R = P->Resource();
  const String FileName = R->LibraryFileName(R->Value(rkPatternCollectionFileName));
  if (!R->PatternCollection()->SaveToFile(FileName))
    MessageDlg(Utf8ToWide(FileName + " cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

void TPaletteForm::PatternMaskBrushChange()
{
  if (Project())
    SetPatternMaskBrush();
}

// ---- selections ----

void TPaletteForm::UpdateSelectionFilter()
{
  if (!MainForm)
    return;
  // The filter is rebuilt in full from the controls, so callers run this after a change without
  // saying what changed. It lists unchecked players rather than checked ones, so the empty list
  // box at start-up marks nobody as unchecked.
  TXSelectionFilter& Filter = MainForm->SelectionFilter;
  Filter.UncheckedPlayers.clear();
  for (int I = 0; I < CheckListBoxSelectPlayers->count(); ++I)
    if (CheckListBoxSelectPlayers->item(I)->checkState() != Qt::Checked)
      Filter.UncheckedPlayers.push_back(QStringToUtf8(CheckListBoxSelectPlayers->item(I)->text()));
  Filter.DecalSelection = CheckBoxSelectDecals->isChecked();
  Filter.AutoRefresh = CheckBoxSelectionAutoRefresh->isChecked();
  // Both callbacks capture this; the destructor replaces the filter so that they do not outlive
  // the window.
  Filter.RefreshSelection = [this] { SpeedButtonSelectRefreshClick(); };
  Filter.PressSelectionBrush = [this] { SelectionBrushButton->setChecked(true); };
}

void TPaletteForm::UpdatePlayerSelectionList()
{
  TXProject* P = Project();
  if (!P || !P->Players())
    return;
  {
    // Setting a check mark raises itemChanged, whose handler writes to Player->Selectable and
    // rebuilds the filter. Blocking it keeps a plain refill from doing so for each row.
    const QSignalBlocker Quiet(CheckListBoxSelectPlayers);
    CheckListBoxSelectPlayers->clear();
    for (Integer I = 0; I < P->Players()->GetPlayerCount(); ++I) {
      TXPlayer* Player = P->Players()->GetPlayer(I);
      auto* Item = new QListWidgetItem(Utf8ToQString(Player->Name), CheckListBoxSelectPlayers);
      Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
      Item->setCheckState(Player->Selectable ? Qt::Checked : Qt::Unchecked);
    }
  }
  // The signals were blocked above, so the filter is brought up to date once here.
  UpdateSelectionFilter();
  if (CheckBoxSelectionAutoRefresh->isChecked())
    SpeedButtonSelectRefresh->click();
}

void TPaletteForm::CheckListBoxSelectPlayersClickCheck(QListWidgetItem* AItem)
{
  TXProject* P = Project();
  if (!P || !P->Players() || !AItem)
    return;
  if (TXPlayer* Player = P->Players()->FindPlayerByName(QStringToUtf8(AItem->text())))
    Player->Selectable = AItem->checkState() == Qt::Checked;
  UpdateSelectionFilter();
}

// Rebuilds the list from the space partition's children: picked game objects are marked "G:",
// selected decals "D:", and the rest are skipped. Each row starts checked because only picked or
// selected objects get one. Without a project the list ends empty and the button shows 0.
void TPaletteForm::SpeedButtonSelectRefreshClick()
{
  TXProject* P = Project();
  TXSpacePartition* Space = P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
  const QSignalBlocker Quiet(CheckListBoxSelectedGameObjects);
  // Holds back repainting until the whole list is in place.
  CheckListBoxSelectedGameObjects->setUpdatesEnabled(false);
  CheckListBoxSelectedGameObjects->clear();
  for (Integer I = 0; Space && I < Space->Count(); ++I) {
    TQVRBaseSceneObject* Child = Space->GetChild(I);
    // The search on right click matches against this text, so the custom name has to stay part of
    // it.
    String Text;
    if (auto* Object = dynamic_cast<TXGameObject*>(Child); Object && Object->Picked)
      Text = "G: " + Object->GetBaseName() + "  [" + Object->GetCustomName() + "]";
    else if (auto* Decal = dynamic_cast<TXDecal*>(Child); Decal && Decal->Selected)
      Text = "D: " + Decal->Name();
    else
      continue;
    // Made whole before it joins the list, so the list takes it in one step.
    auto* Item = new QListWidgetItem(Utf8ToQString(Text));
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Checked);
    Item->setData(ItemObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(Child)));
    CheckListBoxSelectedGameObjects->addItem(Item);
  }
  CheckListBoxSelectedGameObjects->setUpdatesEnabled(true);
  SpeedButtonSelectRefresh->setText(QString("Refresh (%1)").arg(CheckListBoxSelectedGameObjects->count()));
}

// Finds the live object behind a row by comparing the stored number with the address of each child
// in the space partition. An object that has left the partition since the last refresh gives null
// instead of a stale pointer. Each call scans the children from the start.
TQVRBaseSceneObject* TPaletteForm::ItemObject(const QListWidgetItem* AItem) const
{
  TXProject* P = Project();
  TXSpacePartition* Space = P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
  if (!AItem || !Space)
    return nullptr;
  const quintptr Wanted = AItem->data(ItemObjectRole).value<quintptr>();
  for (Integer I = 0; I < Space->Count(); ++I)
    if (reinterpret_cast<quintptr>(Space->GetChild(I)) == Wanted)
      return Space->GetChild(I);
  return nullptr;
}

// Checking a row picks its object and unchecking unpicks it. The row itself stays, so the object
// can be picked again until the list is next rebuilt.
void TPaletteForm::CheckListBoxSelectedGameObjectsClickCheck(QListWidgetItem* AItem)
{
  TQVRBaseSceneObject* Object = ItemObject(AItem);
  if (!Object || (!dynamic_cast<TXGameObject*>(Object) && !dynamic_cast<TXDecal*>(Object)))
    return;
  // Project() is not tested here because ItemObject finds an object only when there is a project.
  TXPickedObjects* Picked = Project()->EditManager()->PickedObjects();
  if (AItem->checkState() == Qt::Checked)
    Picked->Pick(Object);
  else
    Picked->Unpick(Object);
}

// Sets the check marks and applies each one to its object: 1 checks, 2 inverts and any other value
// unchecks.
void TPaletteForm::ChangeChecks(Integer AHow)
{
  QListWidget* List = CheckListBoxSelectedGameObjects;
  // A single selected row is not taken as a choice of rows: with five rows and one selected all
  // five change, with three selected only those three.
  const bool All = List->selectedItems().size() < 2;
  List->setUpdatesEnabled(false);
  for (int I = 0; I < List->count(); ++I) {
    QListWidgetItem* Item = List->item(I);
    if (!All && !Item->isSelected())
      continue;
    const bool Checked = AHow == 2 ? Item->checkState() != Qt::Checked : AHow == 1;
    {
      // Blocked so that the new check mark does not run the handler through itemChanged; it is
      // called once below instead, even when the mark did not change.
      const QSignalBlocker Quiet(List);
      Item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
      // NoUpdate moves the current row without touching the selection, which the loop is still
      // testing.
      List->setCurrentItem(Item, QItemSelectionModel::NoUpdate);
    }
    CheckListBoxSelectedGameObjectsClickCheck(Item);
  }
  List->setUpdatesEnabled(true);
}

void TPaletteForm::CheckListBoxSelectedGameObjectsDblClick()
{
  TXProject* P = Project();
  TQVRBaseSceneObject* Object = ItemObject(CheckListBoxSelectedGameObjects->currentItem());
  if (!P || !Object || !P->Camera())
    return;
  // The camera's target object is moved to the listed object's world position, and the viewer is
  // then asked to redraw.
  if (TQVRBaseSceneObject* Target = P->Camera()->TargetObject()) {
    const TVector4f Where = Object->GetWorldPosition();
    Target->Position()->SetPoint(Where.X, Where.Y, Where.Z);
    if (P->Viewer())
      P->Viewer()->Invalidate();
  }
}

void TPaletteForm::CheckListBoxSelectedGameObjectsMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers)
{
  // Shift stays in the mask so that Ctrl+Shift counts as neither combination, while other flags
  // such as the keypad's are ignored.
  const Qt::KeyboardModifiers Keys = AModifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  const bool Search = Keys == Qt::ControlModifier, Select = Keys == (Qt::ControlModifier | Qt::AltModifier);
  if (AButton != Qt::RightButton || (!Search && !Select))
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Get object", u"Object custom name", Answer))
    return;
  // Both sides are put in upper case so that case does not matter. An empty answer is contained in
  // any text, so a search stops at the first row and a select checks all rows.
  const QString Wanted = WideToQString(Answer).toUpper();
  QListWidget* List = CheckListBoxSelectedGameObjects;
  // With signals blocked, check marks set here do not reach
  // CheckListBoxSelectedGameObjectsClickCheck, so the picked objects stay as they are.
  const QSignalBlocker Quiet(List);
  for (int I = 0; I < List->count(); ++I) {
    const bool Match = List->item(I)->text().toUpper().contains(Wanted);
    if (Search && Match) {
      List->setCurrentRow(I);
      return;
    }
    if (Select)
      List->item(I)->setCheckState(Match ? Qt::Checked : Qt::Unchecked);
  }
}

// Takes right clicks on the two lists, and double clicks on the camera list, before the views see
// them. Returning true consumes the event, so the view does not also change its selection; other
// events go on to the base class.
bool TPaletteForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // CameraListBox is read for each filtered event, so it must be set before the filter is
  // installed on anything.
  if (AWatched == CameraListBox->viewport() &&
      (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick)) {
    auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    const QPoint At = Mouse->position().toPoint();
    // Qt sends a double click in place of the second press, so it is tested apart from the plain
    // press, and here it counts for any button.
    if (AEvent->type() == QEvent::MouseButtonDblClick) {
      GuardedCall([&] { CameraListBoxDblClick(At); });
      return true;
    }
    if (Mouse->button() == Qt::RightButton) {
      GuardedCall([&] { CameraListBoxMouseDown(Mouse->button(), Mouse->modifiers(), At); });
      return true;
    }
  }
  if (AWatched == CheckListBoxSelectedGameObjects->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
    auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    if (Mouse->button() == Qt::RightButton) {
      GuardedCall([&] { CheckListBoxSelectedGameObjectsMouseDown(Mouse->button(), Mouse->modifiers()); });
      return true;
    }
  }
  return TForm::eventFilter(AWatched, AEvent);
}
