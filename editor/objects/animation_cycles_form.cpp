/*
 * Edits an animation cycles list as a square grid, one source entry per column and one target
 * entry per row, with the current cell's items and their settings beside it. The window keeps no
 * working copy: a handler writes straight into the item or entry and marks the list changed, and
 * an edit that shows in the grid then rebuilds the cached cell lines and refills the item list and
 * the cell sizes. UpdateCellLines has to run before RefreshItemList and SizeGrid, since both read
 * the lines it caches. FFilling is raised while code fills the controls, so that the handlers set
 * off by the fill do not write back into the list.
 */
#include "editor/objects/animation_cycles_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "editor/objects/track_point_forms.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/cycles_clipboard.h"
#include "game/environment/track_point_preset.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/base_actor.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

constexpr const char* CyclesFilter = "Animation cycles lib(*.acl)|*.acl|All files|*.*";
constexpr const char* AAFFilter = "aaf (*.aaf)|*.aaf|All files|*.*";
// The controls on which the clipboard commands act on the editor rather than on the control.
constexpr int CyclesEditorTag = 100;
// The movement modes an item offers, in TXMovementMode order.
constexpr int CyclesMovementModes = 5;

// AHighlighted picks the lighter set, for text on the selection background. Missing names stay red
// on either background, and the global and plain animation lines both fall to the default branch.
QColor CyclesLineColour(TXCyclesCellLines::TColour AColour, bool AHighlighted)
{
  switch (AColour) {
  case TXCyclesCellLines::lcMissing: return QColor(255, 0, 0);
  case TXCyclesCellLines::lcTrackPoint: return AHighlighted ? QColor(0, 255, 0) : QColor(0, 128, 0);
  case TXCyclesCellLines::lcExecute: return AHighlighted ? QColor(192, 192, 192) : QColor(128, 128, 128);
  default: return AHighlighted ? QColor(Qt::white) : QColor(Qt::black);
  }
}

// Typed into a step edit without Ctrl: digits and backspace as they are, "," and "." as the decimal
// separator, nothing else that prints.
class TXCyclesStepKeys : public QObject
{
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override
  {
    // Returning false hands the event on to the edit, returning true swallows it.
    if (AEvent->type() != QEvent::KeyPress)
      return false;
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    // Ctrl combinations go through so that the edit's own copy and paste keep working, and keys
    // without text, such as the arrows, have nothing to filter.
    if ((Key->modifiers() & Qt::ControlModifier) || Key->text().isEmpty() || Key->key() == Qt::Key_Backspace)
      return false;
    const QChar C = Key->text().front();
    if (C.isDigit())
      return false;
    if (C == ',' || C == '.') {
      // The cast holds because MakeEdit installs the filter on line edits and nothing else. The
      // point goes in through insert, so it replaces a selection and sends textChanged like a
      // typed character, and StepChange sees it.
      static_cast<QLineEdit*>(AObject)->insert(".");
      return true;
    }
    // Letters and signs stop here, the minus among them, so a negative step cannot be typed.
    // Control characters such as Enter do not print and reach the edit.
    return C.isPrint();
  }
};

// The grid: a click passes where in the cell it landed.
class TXCyclesGrid : public QTableWidget
{
public:
  TXCyclesGrid(TFormAnimationCycles* AForm, QWidget* AParent) : QTableWidget(AParent), FForm(AForm) {}

protected:
  void mousePressEvent(QMouseEvent* AEvent) override
  {
    // The base class goes first: it moves the current cell, and the form's handler then picks the
    // item inside the cell that is already current.
    QTableWidget::mousePressEvent(AEvent);
    const QModelIndex Index = indexAt(AEvent->pos());
    if (Index.isValid())
      GuardedCall([&] {
        // Both positions are in viewport coordinates, so their difference is the offset inside the
        // cell at any scroll position: a press at 137 in a cell whose top is 100 passes 37.
        FForm->StringGridCyclesClick(Index.row(), Index.column(), AEvent->pos().y() - visualRect(Index).top());
      });
  }
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override
  {
    QTableWidget::mouseDoubleClickEvent(AEvent);
    const QModelIndex Index = indexAt(AEvent->pos());
    if (Index.isValid())
      GuardedCall([&] { FForm->StringGridCyclesDblClick(Index.row(), Index.column()); });
  }

private:
  TFormAnimationCycles* FForm;  // not owned: the grid's window
};

// The item list: each line in its item's colour.
class TXCyclesListDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the whole line itself without the base class. The colour comes from Qt::UserRole + 1,
  // where RefreshItemList stores it as an int, so a line added elsewhere has to set that role too.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    const bool Highlighted = (AOption.state & QStyle::State_Selected) || (AOption.state & QStyle::State_HasFocus);
    APainter->fillRect(AOption.rect, Highlighted ? AOption.palette.highlight() : AOption.palette.base());
    const auto Colour = TXCyclesCellLines::TColour(AIndex.data(Qt::UserRole + 1).toInt());
    APainter->setPen(CyclesLineColour(Colour, Highlighted));
    APainter->drawText(AOption.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, AIndex.data().toString());
  }
};

}  // namespace

// The grid's cells: backgrounds by the cell's place, a cell's global line framed, its items below in
// their colours, the selected item of the current cell on a light yellow box.
class TXCyclesGridDelegate : public QStyledItemDelegate
{
public:
  TXCyclesGridDelegate(TFormAnimationCycles* AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}

  // Takes a cell's text from the form's cached lines, not from its table item. The item's own text
  // is drawn in the heading row and column alone; in a cell it serves as the caption above the
  // item list and, for a pair without a transition, as a measure for SizeGrid.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    const QTableWidget* Grid = FForm->StringGridCycles;
    const int Row = AIndex.row(), Column = AIndex.column();
    const bool Fixed = Row == 0 || Column == 0;
    const bool Current = Row == Grid->currentRow() && Column == Grid->currentColumn();
    const TXAnimationCycles* Cycles = FForm->CellCycles(Row, Column);
    const QPalette& Palette = AOption.palette;
    QColor Back;
    // The first match wins, so the order is the priority. With cell (2, 3) current, (2, 2) still
    // gets the diagonal's yellow and (2, 1) the grey of the current row, while a cell in cycles
    // list mode keeps its lilac unless it is the current one.
    if (Fixed)
      Back = Palette.color(QPalette::Button);
    else if (Current)
      Back = Palette.color(QPalette::Highlight);
    else if (Cycles && Cycles->CyclesList())
      Back = QColor(221, 220, 255);
    else if (Row == Column)
      Back = QColor(255, 255, 202);
    else if (Row == Grid->currentRow() || Column == Grid->currentColumn())
      Back = QColor(232, 232, 232);
    else
      Back = Palette.color(QPalette::Base);
    APainter->fillRect(AOption.rect, Back);
    if (Fixed) {
      APainter->setPen(Palette.color(QPalette::ButtonText));
      APainter->drawText(AOption.rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         AIndex.data().toString());
      return;
    }
    // A pair without a transition shows its background and nothing more.
    if (!Cycles)
      return;
    const TXCyclesCellLines& Lines = FForm->CellLines(Row, Column);
    const int Height = FForm->LineHeight();
    // StringGridCyclesClick takes off the same two pixels when it turns a click into a line, so
    // the two have to change together.
    const int Origin = AOption.rect.top() + (Lines.Global ? 2 : 0);
    // The item list belongs to the current cell, so its row means nothing in the others; -1 marks
    // no item there.
    const int SelectedItem = Current ? FForm->ListBoxAnimations->currentRow() : -1;
    APainter->save();
    // A text wider than its column would otherwise run over the neighbouring cell. The restore at
    // the end drops the clip and the pen again for the next cell.
    APainter->setClipRect(AOption.rect);
    for (int K = 0; K < Lines.Lines.size(); ++K) {
      const QRect Line(AOption.rect.left() + 2, Origin + K * Height, AOption.rect.width() - 4, Height);
      const int Item = Lines.Global ? K - 1 : K;
      bool Highlighted = Current;
      // This test has to come before the selection test: on the global line Item is -1, which
      // equals SelectedItem when nothing is selected or the cell is not the current one.
      if (Lines.Global && K == 0) {
        APainter->fillRect(Line, Palette.color(QPalette::Button));
        APainter->setPen(Qt::black);
        APainter->drawRect(Line.adjusted(0, 0, -1, -1));
        Highlighted = false;
      } else if (Item == SelectedItem) {
        APainter->fillRect(Line, QColor(255, 255, 202));
        APainter->setPen(Qt::black);
        APainter->drawRect(Line.adjusted(0, 0, -1, -1));
        // The box is light, so its text takes the plain colours even though the cell around it is
        // highlighted.
        Highlighted = false;
      }
      APainter->setPen(CyclesLineColour(Lines.Colours[size_t(K)], Highlighted));
      APainter->drawText(Line.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Lines.Lines[K]);
    }
    APainter->restore();
  }

private:
  TFormAnimationCycles* FForm;  // not owned: the grid's window
};

TFormAnimationCycles* GetFormAnimationCycles()
{
  return GetSlotWindow<TFormAnimationCycles>();
}

void FreeFormAnimationCycles()
{
  FreeSlotWindow<TFormAnimationCycles>();
}

TFormAnimationCycles::TFormAnimationCycles(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormAnimationCycles");
  CreateControls();
  resize(1100, 640);
  // Starts unbound, with a grid of one cell and the editing controls disabled. It has to follow
  // CreateControls, whose controls it fills.
  SetCyclesList(nullptr);
}

TFormAnimationCycles::~TFormAnimationCycles() = default;

// Builds the controls first and connects the setup pages' handlers last. Filling the movement mode
// combos changes their index, and this order lets that happen before a handler listens.
void TFormAnimationCycles::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenuAnimationCycles");
  // AAction is a reference to the form's member, which the call fills with the new action. A null
  // AShortcut leaves the command without a key.
  const auto Command = [this](QMenu* AMenu, QAction*& AAction, const char* AName, const char* ACaption,
                              const char* AShortcut, std::function<void()> ARun) {
    AAction = AMenu->addAction(ACaption);
    AAction->setObjectName(AName);
    if (AShortcut)
      AAction->setShortcut(QKeySequence(AShortcut));
    connect(AAction, &QAction::triggered, this, Guarded(std::move(ARun)));
  };
  QMenu* File = Menu->addMenu("File");
  Command(File, MenuItemLoad, "MenuItemLoad", "Load", nullptr, [this] { LoadClick(); });
  Command(File, MenuItemSave, "MenuItemSave", "Save", "Ctrl+S", [this] { SaveClick(); });
  QMenu* Edit = Menu->addMenu("Edit");
  Command(Edit, MenuItemCopyItem, "MenuItemCopyItem", "Copy animation item", "Ctrl+C", [this] { CopyItemClick(); });
  Command(Edit, MenuItemCopyCycle, "MenuItemCopyCycle", "Copy animation cycle", "Ctrl+Shift+C",
          [this] { CopyCycleClick(); });
  Command(Edit, MenuItemCopyGlobal, "MenuItemCopyGlobal", "Copy animation global", "Ctrl+Alt+C",
          [this] { CopyGlobalClick(); });
  Command(Edit, MenuItemPaste, "MenuItemPaste", "Past", "Ctrl+V", [this] { PasteClick(false); });
  Command(Edit, MenuItemInsert, "MenuItemInsert", "Insert", "Ctrl+Insert", [this] { PasteClick(true); });
  Command(Edit, MenuItemDeleteItem, "MenuItemDeleteItem", "Delete animation item", "Ctrl+Delete",
          [this] { ButtonRemoveAnimationClick(); });
  Command(Edit, MenuItemSelectTop, "MenuItemSelectTop", "Select top animation item", "Ctrl+Up",
          [this] { SelectNeighbourItem(-1); });
  Command(Edit, MenuItemSelectBottom, "MenuItemSelectBottom", "Select bottom animation item", "Ctrl+Down",
          [this] { SelectNeighbourItem(1); });
  Command(Edit, MenuItemSelectItemSetup, "MenuItemSelectItemSetup", "Select Item Setup", "Ctrl+Left",
          [this] { PageControlSetup->setCurrentIndex(0); });
  Command(Edit, MenuItemSelectGlobalSetup, "MenuItemSelectGlobalSetup", "Select Global Setup", "Ctrl+Right",
          [this] { PageControlSetup->setCurrentIndex(1); });
  Layout->setMenuBar(Menu);

  const auto Button = [this](QWidget* AParent, QLayout* AInto, const char* AName, const char* ACaption,
                             std::function<void()> AClick) {
    auto* B = new QPushButton(ACaption, AParent);
    B->setObjectName(AName);
    // Without the tag a button that holds the focus would count as a control with its own
    // clipboard, and Ctrl+C pressed there would copy nothing.
    B->setProperty("tag", CyclesEditorTag);
    AInto->addWidget(B);
    connect(B, &QPushButton::clicked, this, Guarded(std::move(AClick)));
    return B;
  };
  // The entry buttons above the grid.
  auto* Entries = new QHBoxLayout;
  ButtonAddNewCycle = Button(this, Entries, "ButtonAddNewCycle", "Add New Cycle", [this] { ButtonAddNewCycleClick(); });
  ButtonRemoveCellCycle =
      Button(this, Entries, "ButtonRemoveCellCycle", "Remove Cell Cycle", [this] { ButtonRemoveCellCycleClick(); });
  ButtonRemoveRowCycle =
      Button(this, Entries, "ButtonRemoveRowCycle", "Remove Row Cycles", [this] { ButtonRemoveRowCycleClick(); });
  ButtonChangeRowNameCycle = Button(this, Entries, "ButtonChangeRowNameCycle", "Change Row Name Cycles",
                                    [this] { ButtonChangeRowNameCycleClick(); });
  ButtonCycleMoveUp = Button(this, Entries, "ButtonCycleMoveUp", "<<", [this] { ButtonCycleMoveUpClick(); });
  ButtonCycleMoveDown = Button(this, Entries, "ButtonCycleMoveDown", ">>", [this] { ButtonCycleMoveDownClick(); });
  ButtonCycleMoveUp->setToolTip("Move up");
  ButtonCycleMoveDown->setToolTip("Move down");
  Entries->addStretch();
  Layout->addLayout(Entries);

  auto* Split = new QSplitter(Qt::Horizontal, this);
  Layout->addWidget(Split, 1);
  auto* Grid = new TXCyclesGrid(this, Split);
  StringGridCycles = Grid;
  StringGridCycles->setObjectName("StringGridCycles");
  StringGridCycles->setProperty("tag", CyclesEditorTag);
  StringGridCycles->horizontalHeader()->hide();
  StringGridCycles->verticalHeader()->hide();
  StringGridCycles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The editor works with the current cell alone and the delegate paints it, so Qt's own selection
  // is turned off.
  StringGridCycles->setSelectionMode(QAbstractItemView::NoSelection);
  StringGridCycles->setWordWrap(false);
  StringGridCycles->setItemDelegate(new TXCyclesGridDelegate(this, StringGridCycles));
  // Catches moves by keyboard and by setCurrentCell. A fill moves the current cell as well, and
  // calls RefreshItemList itself once the cell lines are ready.
  connect(StringGridCycles, &QTableWidget::currentCellChanged, this, Guarded([this] {
            if (!FFilling)
              RefreshItemList();
          }));

  auto* Side = new QWidget(Split);
  auto* SideLayout = new QVBoxLayout(Side);
  SideLayout->setContentsMargins(2, 0, 0, 0);
  StaticTextCyclesList = new QLabel("    Cycles list: ", Side);
  StaticTextCyclesList->setObjectName("StaticTextCyclesList");
  SideLayout->addWidget(StaticTextCyclesList);
  ListBoxAnimations = new QListWidget(Side);
  ListBoxAnimations->setObjectName("ListBoxAnimations");
  ListBoxAnimations->setProperty("tag", CyclesEditorTag);
  ListBoxAnimations->setItemDelegate(new TXCyclesListDelegate(ListBoxAnimations));
  connect(ListBoxAnimations, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FFilling)
              ListBoxAnimationsClick();
          }));
  SideLayout->addWidget(ListBoxAnimations, 1);
  auto* Items = new QHBoxLayout;
  ButtonAddAnimation = Button(Side, Items, "ButtonAddAnimation", "Add new", [this] { ButtonAddAnimationClick(); });
  ButtonInsertAnimation =
      Button(Side, Items, "ButtonInsertAnimation", "Insert", [this] { ButtonInsertAnimationClick(); });
  ButtonRemoveAnimation =
      Button(Side, Items, "ButtonRemoveAnimation", "Remove", [this] { ButtonRemoveAnimationClick(); });
  ButtonAnimationMoveUp = Button(Side, Items, "ButtonAnimationMoveUp", "<<", [this] { ButtonAnimationMoveUpClick(); });
  ButtonAnimationMoveDown =
      Button(Side, Items, "ButtonAnimationMoveDown", ">>", [this] { ButtonAnimationMoveDownClick(); });
  ButtonAnimationMoveUp->setToolTip("Move up");
  ButtonAnimationMoveDown->setToolTip("Move down");
  ButtonLoadAAF = Button(Side, Items, "ButtonLoadAAF", "LoadAAF", [this] { ButtonLoadAAFClick(); });
  SideLayout->addLayout(Items);

  PageControlSetup = new QTabWidget(Side);
  PageControlSetup->setObjectName("PageControlSetup");
  SideLayout->addWidget(PageControlSetup);
  // One filter object, owned by the form, serves the four step edits.
  auto* StepKeys = new TXCyclesStepKeys(this);
  const auto Line = [&](QWidget* APage, QGridLayout* AGrid, const char* ACaption, QWidget* AControl,
                        QLabel** ALabel = nullptr) {
    // Row 0 already holds the group of radio buttons when this is called, so rowCount is the next
    // free row.
    const int At = AGrid->rowCount();
    auto* Label = new QLabel(ACaption, APage);
    AGrid->addWidget(Label, At, 0);
    AGrid->addWidget(AControl, At, 1);
    if (ALabel)
      *ALabel = Label;
  };
  const auto MakeEdit = [&](QWidget* APage, const char* AName, bool AStep) {
    auto* E = new QLineEdit(APage);
    E->setObjectName(AName);
    if (AStep)
      E->installEventFilter(StepKeys);
    return E;
  };
  const auto MakeModes = [&](QWidget* APage, const char* AName) {
    auto* Combo = new QComboBox(APage);
    Combo->setObjectName(AName);
    // The combo's index is the mode's value: ShowSelection sets it from TrackPointMode and the
    // change handler casts it back, so nothing may be sorted or inserted here.
    for (int M = 0; M < CyclesMovementModes; ++M)
      Combo->addItem(AnsiToQString(MovementModeToStr(TXMovementMode(M))));
    return Combo;
  };
  const auto MakePreset = [&](QWidget* APage, const char* AName) {
    auto* Combo = new QComboBox(APage);
    Combo->setObjectName(AName);
    // Editable, so that a preset name which the library does not hold can still be shown and
    // typed.
    Combo->setEditable(true);
    return Combo;
  };
  // Radio buttons exclude each other within one parent. Callers pass the group box as APage, which
  // keeps the item's choice apart from the entry's.
  const auto MakeRadio = [&](QWidget* APage, QLayout* AInto, const char* AName, const char* ACaption) {
    auto* R = new QRadioButton(ACaption, APage);
    R->setObjectName(AName);
    R->setProperty("tag", CyclesEditorTag);
    AInto->addWidget(R);
    return R;
  };
  const auto MakePresetButton = [&](QWidget* APage, const char* AName, std::function<void()> AClick) {
    auto* B = new QToolButton(APage);
    B->setObjectName(AName);
    B->setText("...");
    B->setProperty("tag", CyclesEditorTag);
    connect(B, &QToolButton::clicked, this, Guarded(std::move(AClick)));
    return B;
  };
  const auto Beside = [](QWidget* APage, QWidget* ALeft, QWidget* ARight) {
    auto* Box = new QWidget(APage);
    auto* L = new QHBoxLayout(Box);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(ALeft, 1);
    L->addWidget(ARight);
    return Box;
  };

  // The item setup page.
  auto* ItemPage = new QWidget(PageControlSetup);
  ItemPage->setObjectName("TabSheetItemSetup");
  ItemPage->setProperty("tag", CyclesEditorTag);
  auto* ItemGrid = new QGridLayout(ItemPage);
  auto* Actions = new QGroupBox(ItemPage);
  auto* ActionLayout = new QVBoxLayout(Actions);
  RadioButtonAnimationPlayAnimation =
      MakeRadio(Actions, ActionLayout, "RadioButtonAnimationPlayAnimation", "Play Animation");
  RadioButtonAnimationSetupTrackPoint =
      MakeRadio(Actions, ActionLayout, "RadioButtonAnimationSetupTrackPoint", "Setup TrackPoint");
  RadioButtonAnimationSetupTrackPointPreset =
      MakeRadio(Actions, ActionLayout, "RadioButtonAnimationSetupTrackPointPreset", "Setup TrackPoint Preset");
  RadioButtonAnimationExecuteState =
      MakeRadio(Actions, ActionLayout, "RadioButtonAnimationExecuteState", "ExecuteState");
  ItemGrid->addWidget(Actions, 0, 0, 1, 2);
  ComboBoxAnimationName = new QComboBox(ItemPage);
  ComboBoxAnimationName->setObjectName("ComboBoxAnimationName");
  ComboBoxAnimationName->setEditable(true);
  // The label is kept because ShowSelection enables it together with its combo, also in cycles
  // list mode, where the other item controls are off.
  Line(ItemPage, ItemGrid, "Animation Name", ComboBoxAnimationName, &LabelAnimationName);
  SpinEditAnimationPlayCount = new QSpinBox(ItemPage);
  SpinEditAnimationPlayCount->setObjectName("SpinEditAnimationPlayCount");
  SpinEditAnimationPlayCount->setRange(1, 1024);
  Line(ItemPage, ItemGrid, "Play Count", SpinEditAnimationPlayCount);
  EditAnimationTPMoveStep = MakeEdit(ItemPage, "EditAnimationTPMoveStep", true);
  Line(ItemPage, ItemGrid, "TrackPoint Move Step", EditAnimationTPMoveStep);
  EditAnimationTPTurnStep = MakeEdit(ItemPage, "EditAnimationTPTurnStep", true);
  Line(ItemPage, ItemGrid, "TrackPoint Turn Step", EditAnimationTPTurnStep);
  EditAnimationTPNameStend = MakeEdit(ItemPage, "EditAnimationTPNameStend", false);
  Line(ItemPage, ItemGrid, "TrackPoint Idle Name", EditAnimationTPNameStend);
  ComboBoxAnimationTPMovementMode = MakeModes(ItemPage, "ComboBoxAnimationTPMovementMode");
  Line(ItemPage, ItemGrid, "TrackPoint Mode", ComboBoxAnimationTPMovementMode);
  ComboBoxAnimationTPPPresetName = MakePreset(ItemPage, "ComboBoxAnimationTPPPresetName");
  SpeedButtonEditItemPresset =
      MakePresetButton(ItemPage, "SpeedButtonEditItemPresset", [this] { SpeedButtonEditItemPressetClick(); });
  Line(ItemPage, ItemGrid, "TrackPoint Preset",
       Beside(ItemPage, ComboBoxAnimationTPPPresetName, SpeedButtonEditItemPresset));
  EditAnimationExecuteStateName = MakeEdit(ItemPage, "EditAnimationExecuteStateName", false);
  Line(ItemPage, ItemGrid, "Execute State Name", EditAnimationExecuteStateName);
  auto* Options = new QGroupBox(ItemPage);
  auto* OptionLayout = new QGridLayout(Options);
  // These boxes sit on the item page but switch bits of the cell's entry, so a change applies to
  // the cell as a whole and not to the selected item alone.
  const auto Option = [&](QCheckBox*& ABox, const char* AName, const char* ACaption, Byte AOption, int ARow,
                          int AColumn) {
    ABox = new QCheckBox(ACaption, Options);
    ABox->setObjectName(AName);
    ABox->setProperty("tag", CyclesEditorTag);
    OptionLayout->addWidget(ABox, ARow, AColumn);
    connect(ABox, &QCheckBox::toggled, this, Guarded([this, Box = ABox, AOption] { OptionClick(Box, AOption); }));
  };
  Option(CheckBoxAnimationSkipActions, "CheckBoxAnimationSkipActions", "Allow Skip Actions (random cycle)",
         acoSkipActions, 0, 0);
  Option(CheckBoxAnimationRandomCycle, "CheckBoxAnimationRandomCycle", "Rnd Cycle", acoRandomCycle, 1, 0);
  Option(CheckBoxAnimationRandomFrame, "CheckBoxAnimationRandomFrame", "Rnd Frame", acoRandomFrame, 1, 1);
  Option(CheckBoxAnimationSmoothAnimation, "CheckBoxAnimationSmoothAnimation", "Smooth", acoSmoothAnimation, 1, 2);
  ItemGrid->addWidget(Options, ItemGrid->rowCount(), 0, 1, 2);
  // The empty row under the last control takes the spare height, so the rows above stay together
  // at the top.
  ItemGrid->setRowStretch(ItemGrid->rowCount(), 1);
  PageControlSetup->addTab(ItemPage, "Item setup");

  // The entry's own (global) setup page.
  auto* GlobalPage = new QWidget(PageControlSetup);
  GlobalPage->setObjectName("TabSheetGlobalSetup");
  GlobalPage->setProperty("tag", CyclesEditorTag);
  auto* GlobalGrid = new QGridLayout(GlobalPage);
  auto* GlobalActions = new QGroupBox(GlobalPage);
  auto* GlobalLayout = new QVBoxLayout(GlobalActions);
  RadioButtonAnimationGlobalDisabled =
      MakeRadio(GlobalActions, GlobalLayout, "RadioButtonAnimationGlobalDisabled", "Disabled");
  RadioButtonAnimationGlobalSetupTrackPoint =
      MakeRadio(GlobalActions, GlobalLayout, "RadioButtonAnimationGlobalSetupTrackPoint", "Setup TrackPoint");
  RadioButtonAnimationGlobalSetupTrackPointPreset = MakeRadio(
      GlobalActions, GlobalLayout, "RadioButtonAnimationGlobalSetupTrackPointPreset", "Setup TrackPoint Preset");
  RadioButtonAnimationGlobalExecuteState =
      MakeRadio(GlobalActions, GlobalLayout, "RadioButtonAnimationGlobalExecuteState", "ExecuteState");
  RadioButtonAnimationGlobalCyclesList =
      MakeRadio(GlobalActions, GlobalLayout, "RadioButtonAnimationGlobalCyclesList", "Cycles list");
  GlobalGrid->addWidget(GlobalActions, 0, 0, 1, 2);
  EditAnimationGlobalTPMoveStep = MakeEdit(GlobalPage, "EditAnimationGlobalTPMoveStep", true);
  Line(GlobalPage, GlobalGrid, "TrackPoint Move Step", EditAnimationGlobalTPMoveStep);
  EditAnimationGlobalTPTurnStep = MakeEdit(GlobalPage, "EditAnimationGlobalTPTurnStep", true);
  Line(GlobalPage, GlobalGrid, "TrackPoint Turn Step", EditAnimationGlobalTPTurnStep);
  EditAnimationGlobalTPNameStend = MakeEdit(GlobalPage, "EditAnimationGlobalTPNameStend", false);
  Line(GlobalPage, GlobalGrid, "TrackPoint Idle Name", EditAnimationGlobalTPNameStend);
  ComboBoxAnimationGlobalTPMovementMode = MakeModes(GlobalPage, "ComboBoxAnimationGlobalTPMovementMode");
  Line(GlobalPage, GlobalGrid, "TrackPoint Mode", ComboBoxAnimationGlobalTPMovementMode);
  ComboBoxAnimationGlobalTPPPresetName = MakePreset(GlobalPage, "ComboBoxAnimationGlobalTPPPresetName");
  SpeedButtonEditGlobalPreset =
      MakePresetButton(GlobalPage, "SpeedButtonEditGlobalPreset", [this] { SpeedButtonEditGlobalPresetClick(); });
  Line(GlobalPage, GlobalGrid, "TrackPoint Preset",
       Beside(GlobalPage, ComboBoxAnimationGlobalTPPPresetName, SpeedButtonEditGlobalPreset));
  EditAnimationGlobalExecuteStateName = MakeEdit(GlobalPage, "EditAnimationGlobalExecuteStateName", false);
  Line(GlobalPage, GlobalGrid, "Execute State Name", EditAnimationGlobalExecuteStateName);
  GlobalGrid->setRowStretch(GlobalGrid->rowCount(), 1);
  PageControlSetup->addTab(GlobalPage, "Cycles global setup");
  Split->setStretchFactor(0, 3);
  Split->setStretchFactor(1, 1);
  Split->setSizes({640, 460});

  // The edits' handlers.
  const std::pair<QRadioButton*, TXAnimationCycleItemAction> ItemActions[] = {
      {RadioButtonAnimationPlayAnimation, actAnimation},
      {RadioButtonAnimationSetupTrackPoint, actTrackPoint},
      {RadioButtonAnimationSetupTrackPointPreset, actTrackPointPreset},
      {RadioButtonAnimationExecuteState, actExecuteState}};
  // Choosing a radio button toggles two of them, the old one off and the new one on. Acting on the
  // one switched on applies the choice once.
  for (const auto& [Radio, Action] : ItemActions)
    connect(Radio, &QRadioButton::toggled, this, [this, A = Action](bool AOn) {
      if (AOn)
        GuardedCall([&] { ItemAction(A); });
    });
  // Disabled stands for actAnimation: UpdateCellLines gives an entry with that action no global
  // line.
  const std::pair<QRadioButton*, TXAnimationCycleItemAction> GlobalActionsOf[] = {
      {RadioButtonAnimationGlobalDisabled, actAnimation},
      {RadioButtonAnimationGlobalSetupTrackPoint, actTrackPoint},
      {RadioButtonAnimationGlobalSetupTrackPointPreset, actTrackPointPreset},
      {RadioButtonAnimationGlobalExecuteState, actExecuteState}};
  for (const auto& [Radio, Action] : GlobalActionsOf)
    connect(Radio, &QRadioButton::toggled, this, [this, A = Action](bool AOn) {
      if (AOn)
        GuardedCall([&] { GlobalAction(A, false); });
    });
  // The cycles list is a mode of the entry and not an action, so it goes through the flag;
  // GlobalAction does not use the action passed beside it.
  connect(RadioButtonAnimationGlobalCyclesList, &QRadioButton::toggled, this, [this](bool AOn) {
    if (AOn)
      GuardedCall([&] { GlobalAction(actAnimation, true); });
  });
  connect(ComboBoxAnimationName, &QComboBox::currentTextChanged, this, Guarded([this] { ItemNameChange(); }));
  connect(SpinEditAnimationPlayCount, &QSpinBox::valueChanged, this, Guarded([this] { ItemNameChange(); }));
  const struct
  {
    QLineEdit* Edit;
    bool Global, Turn;
  } Steps[] = {{EditAnimationTPMoveStep, false, false},
               {EditAnimationTPTurnStep, false, true},
               {EditAnimationGlobalTPMoveStep, true, false},
               {EditAnimationGlobalTPTurnStep, true, true}};
  // One handler serves the four step edits; the flags of each row tell it whose step to write and
  // which one. S is copied into the handler, which outlives this table.
  for (const auto& S : Steps)
    connect(S.Edit, &QLineEdit::textChanged, this, Guarded([this, S] { StepChange(S.Edit, S.Global, S.Turn); }));
  // The texts, modes and presets of the item (AGlobal false) or of the entry itself.
  const auto Target = [this](bool AGlobal) -> TXAnimationCycleItem* {
    // Null during a fill: the handlers below test the result, so text set by ShowSelection is not
    // written back.
    if (FFilling)
      return nullptr;
    // An entry is itself a cycle item, so its own setup lives in the same fields as an item's. The
    // cast gives both branches one type.
    return AGlobal ? static_cast<TXAnimationCycleItem*>(CurrentCycles()) : SelectedItem();
  };
  // AField names the member to write, so the idle name and the state name share this handler for
  // the item and the entry alike. Target is copied into the connection because that lives on after
  // CreateControls returns.
  const auto OnText = [this, Target](QLineEdit* AEdit, bool AGlobal, String TXAnimationCycleItem::*AField) {
    connect(AEdit, &QLineEdit::textChanged, this, Guarded([this, Target, AEdit, AGlobal, AField] {
              if (TXAnimationCycleItem* I = Target(AGlobal)) {
                I->*AField = Trim(QStringToAnsi(AEdit->text()));
                SetChanged();
                ItemEdited();
              }
            }));
  };
  OnText(EditAnimationTPNameStend, false, &TXAnimationCycleItem::TrackPointIdleName);
  OnText(EditAnimationGlobalTPNameStend, true, &TXAnimationCycleItem::TrackPointIdleName);
  OnText(EditAnimationExecuteStateName, false, &TXAnimationCycleItem::ExecuteStateName);
  OnText(EditAnimationGlobalExecuteStateName, true, &TXAnimationCycleItem::ExecuteStateName);
  for (const auto& [Combo, Global] :
       {std::pair{ComboBoxAnimationTPMovementMode, false}, std::pair{ComboBoxAnimationGlobalTPMovementMode, true}})
    connect(Combo, &QComboBox::currentIndexChanged, this, [this, Target, Global = Global](int AIndex) {
      GuardedCall([&] {
        // An index of -1 means that no mode is shown, and leaves the stored mode as it is.
        if (TXAnimationCycleItem* I = Target(Global); I && AIndex >= 0) {
          I->TrackPointMode = TXMovementMode(AIndex);
          SetChanged();
          ItemEdited();
        }
      });
    });
  for (const auto& [Combo, Global] :
       {std::pair{ComboBoxAnimationTPPPresetName, false}, std::pair{ComboBoxAnimationGlobalTPPPresetName, true}})
    connect(Combo, &QComboBox::currentTextChanged, this, [this, Target, Global = Global](const QString& AText) {
      GuardedCall([&] {
        if (TXAnimationCycleItem* I = Target(Global)) {
          I->SetTrackPointPreset(Trim(QStringToAnsi(AText)));
          SetChanged();
          ItemEdited();
        }
      });
    });
}

// ---- binding and filling

void TFormAnimationCycles::SetCyclesList(TXAnimationCyclesList* AList)
{
  // Binds the window to a list, or unbinds it with null. The window keeps the bare pointer and
  // does not delete the list, so the list has to stay alive until another one or null is bound.
  // The pointer is set first because the steps below read it.
  FList = AList;
  FFilling = true;
  PresetsInto(ComboBoxAnimationGlobalTPPPresetName);
  PresetsInto(ComboBoxAnimationTPPPresetName);
  FFilling = false;
  RefillGrid();
  // Cleared after the fill: showing a list is no edit, and a fresh binding has nothing to save.
  FChanged = false;
  SizeGrid();
  SetCaption();
}

// Leaves the combo empty when there is no list, no library or no track point library.
void TFormAnimationCycles::PresetsInto(QComboBox* ACombo)
{
  const QSignalBlocker Blocker(ACombo);
  ACombo->clear();
  const TXTrackPointLibrary* Presets = FList && FList->Library() ? FList->Library()->TrackPointLibrary() : nullptr;
  for (Integer I = 0; Presets && I < Presets->GetPresetCount(); ++I)
    ACombo->addItem(AnsiToQString(Presets->GetPreset(I)->Name));
  // Adding names selects the first one. Taking that back leaves the text blank until ShowSelection
  // sets the name of the item or entry shown.
  ACombo->setCurrentIndex(-1);
}

void TFormAnimationCycles::SetCaption()
{
  setWindowTitle(FList ? AnsiToQString("AnimationCyclesEditor : " + FList->Name + "[" + FList->FileName() + "]")
                       : QString("AnimationCyclesEditor"));
}

// Switches the controls that need a list. Add new, Insert and LoadAAF are left out: AddItem checks
// for the list itself, and animation names can be loaded without one. The setup pages are left to
// ShowSelection.
void TFormAnimationCycles::SetEnabledBound(bool ABound)
{
  for (QWidget* W : std::initializer_list<QWidget*>{
           StringGridCycles, ButtonAddNewCycle, ButtonRemoveCellCycle, ButtonRemoveRowCycle, ButtonChangeRowNameCycle,
           ButtonRemoveAnimation, ButtonAnimationMoveUp, ButtonAnimationMoveDown, ButtonCycleMoveUp,
           ButtonCycleMoveDown, ListBoxAnimations, StaticTextCyclesList})
    W->setEnabled(ABound);
}

// Turns a grid row or column into a list entry: index 1 is entry 0. Callers also pass the heading
// index 0 and a current row of -1, so they rely on GetCycles answering null for an index out of
// range.
TXAnimationCycles* TFormAnimationCycles::Entry(int AGridIndex) const
{
  return FList ? FList->GetCycles(AGridIndex - 1) : nullptr;
}

// Null for the headings, for a position outside the list and for a pair without a transition. Cell
// (3, 1) asks for the transition from entry 0 to entry 2.
TXAnimationCycles* TFormAnimationCycles::CellCycles(int ARow, int AColumn) const
{
  if (!FList || ARow < 1 || AColumn < 1 || ARow > FList->GetCount() || AColumn > FList->GetCount())
    return nullptr;
  // Columns are the sources, rows the targets.
  return FList->GetTransitionCycles(AColumn - 1, ARow - 1);
}

TXAnimationCycles* TFormAnimationCycles::CurrentCycles() const
{
  return CellCycles(StringGridCycles->currentRow(), StringGridCycles->currentColumn());
}

// Null without a transition or a selected line. The item commands use a result that is not null as
// proof that the list's current row is a valid item index.
TXAnimationCycleItem* TFormAnimationCycles::SelectedItem() const
{
  const TXAnimationCycles* C = CurrentCycles();
  return C ? C->GetCycle(ListBoxAnimations->currentRow()) : nullptr;
}

// Painting, click positions and row heights count in this unit, so it has to stay the one source
// for the three of them.
int TFormAnimationCycles::LineHeight() const
{
  return StringGridCycles->fontMetrics().height() + 2;
}

// Answers an empty entry for a position outside the cache, so callers need no check of their own.
// The reference holds until the next UpdateCellLines, which replaces the whole table.
const TXCyclesCellLines& TFormAnimationCycles::CellLines(int ARow, int AColumn) const
{
  static const TXCyclesCellLines None;
  if (ARow < 0 || size_t(ARow) >= FCellLines.size() || AColumn < 0 ||
      size_t(AColumn) >= FCellLines[size_t(ARow)].size())
    return None;
  return FCellLines[size_t(ARow)][size_t(AColumn)];
}

// The same text goes into the grid's lines and the item list, and RefreshItemList compares the two
// to find a line's colour, so both have to come from here. A walk animation played 3 times reads
// "3: walk".
String TFormAnimationCycles::ItemText(const TXAnimationCycleItem& AItem)
{
  switch (AItem.Action()) {
  case actAnimation: return IntToStr(AItem.NumberCycle()) + ": " + AItem.AnimationName();
  case actTrackPoint:
    return Format("TP: [%0.3f/%0.3f - %s] : %s", AItem.TrackPointMoveStep, AItem.TrackPointTurnStep,
                  MovementModeToStr(AItem.TrackPointMode), AItem.TrackPointIdleName);
  case actTrackPointPreset:
    return Format("TPP: [%0.3f - %s] : %s", AItem.TrackPointMoveStep, AItem.TrackPointPreset(),
                  AItem.TrackPointIdleName);
  case actExecuteState: return "Execute: " + AItem.ExecuteStateName;
  }
  return String();
}

void TFormAnimationCycles::RefillGrid()
{
  SetEnabledBound(FList != nullptr);
  // Read before clear, which drops the current cell.
  const int Row = StringGridCycles->currentRow(), Column = StringGridCycles->currentColumn();
  const int N = FList ? int(FList->GetCount()) : 0;
  // A bound list gets at least two rows and columns, so that cell (1, 1) exists even with no
  // entries; three entries give four, the heading included. Without a list a single blank cell is
  // left.
  const int Size = FList ? std::max(2, N + 1) : 1;
  FFilling = true;
  {
    const QSignalBlocker Blocker(StringGridCycles);
    StringGridCycles->clear();
    StringGridCycles->setRowCount(Size);
    StringGridCycles->setColumnCount(Size);
    for (int R = 0; R < Size; ++R)
      for (int C = 0; C < Size; ++C) {
        String Text;
        const TXAnimationCycles* From = Entry(C);
        const TXAnimationCycles* To = Entry(R);
        // Column 0 and row 0 give no entry, so the corner stays blank. The heading row takes the
        // column's entry, the heading column the row's, and an inner cell names both.
        if (R == 0 && From)
          Text = From->Name();
        else if (C == 0 && To)
          Text = To->Name();
        else if (From && To)
          Text = "from \"" + From->Name() + "\" to \"" + To->Name() + "\"";
        StringGridCycles->setItem(R, C, new QTableWidgetItem(AnsiToQString(Text)));
      }
    // Keeps the cell that was current as long as it is still inside the grid and not a heading.
    // After a removal has shrunk the grid under it, the first cell is taken instead.
    if (Size == 1)
      StringGridCycles->setCurrentCell(0, 0);
    else if (Row >= 1 && Column >= 1 && Row < Size && Column < Size)
      StringGridCycles->setCurrentCell(Row, Column);
    else
      StringGridCycles->setCurrentCell(1, 1);
  }
  FFilling = false;
  // The flag is down again by now because RefreshItemList has to go on to ShowSelection, and the
  // lines come first because the list takes its colours from them.
  UpdateCellLines();
  RefreshItemList();
}

void TFormAnimationCycles::UpdateCellLines()
{
  const int Size = StringGridCycles->rowCount();
  // Indexed by grid row and column like the table itself. The places for the headings stay empty,
  // which spares an offset at each lookup.
  FCellLines.assign(size_t(Size), std::vector<TXCyclesCellLines>(size_t(Size)));
  const auto ColourOf = [this](const TXAnimationCycleItem& AItem, bool AInCyclesList) {
    switch (AItem.Action()) {
    case actTrackPoint:
    case actTrackPointPreset: return TXCyclesCellLines::lcTrackPoint;
    case actExecuteState: return TXCyclesCellLines::lcExecute;
    default: break;
    }
    // Names are checked once LoadAAF has supplied some; before that no line is marked as missing.
    // Items of an entry in cycles list mode are left out of the check.
    const bool Missing = !FAAFNames.empty() && !AInCyclesList &&
                         std::find(FAAFNames.begin(), FAAFNames.end(), AItem.AnimationName()) == FAAFNames.end();
    return Missing ? TXCyclesCellLines::lcMissing : TXCyclesCellLines::lcAnimation;
  };
  for (int R = 1; R < Size; ++R)
    for (int C = 1; C < Size; ++C) {
      const TXAnimationCycles* Cycles = CellCycles(R, C);
      if (!Cycles)
        continue;
      TXCyclesCellLines& L = FCellLines[size_t(R)][size_t(C)];
      if (Cycles->Action() != actAnimation) {
        L.Global = true;
        L.Lines << AnsiToQString(ItemText(*Cycles));
        L.Colours.push_back(TXCyclesCellLines::lcGlobal);
      }
      for (Integer I = 0; I < Cycles->GetCycleCount(); ++I) {
        const TXAnimationCycleItem& Item = *Cycles->GetCycle(I);
        L.Lines << AnsiToQString(ItemText(Item));
        L.Colours.push_back(ColourOf(Item, Cycles->CyclesList()));
      }
    }
}

// Fits each column to its widest text and each row to its tallest cell. It reads the cached lines,
// so UpdateCellLines has to have run since the last change.
void TFormAnimationCycles::SizeGrid()
{
  const QFontMetrics Metrics = StringGridCycles->fontMetrics();
  const int Height = LineHeight();
  const int Size = StringGridCycles->rowCount();
  std::vector<int> Widths(size_t(Size), 0), Heights(size_t(Size), 0);
  for (int R = 0; R < Size; ++R)
    for (int C = 0; C < Size; ++C) {
      const TXCyclesCellLines& L = CellLines(R, C);
      int Width = 0, Lines = 1;
      // Headings and pairs without a transition have no cached lines and are measured by their
      // table item's text, as one line. That keeps the columns as wide as their headings.
      if (CellCycles(R, C)) {
        for (const QString& Line : L.Lines)
          Width = std::max(Width, Metrics.horizontalAdvance(Line));
        Lines = int(L.Lines.size());
      } else if (const QTableWidgetItem* Item = StringGridCycles->item(R, C)) {
        Width = Metrics.horizontalAdvance(Item->text());
      }
      Widths[size_t(C)] = std::max(Widths[size_t(C)], Width + 8);
      // The 8 pixels leave room for the delegate's margins and its two-pixel shift under a global
      // line. With a line height of 18, a cell of three lines asks for 3 * 18 + 8 = 62.
      Heights[size_t(R)] = std::max(Heights[size_t(R)], Lines * Height + 8);
    }
  for (int I = 0; I < Size; ++I) {
    StringGridCycles->setColumnWidth(I, Widths[size_t(I)]);
    StringGridCycles->setRowHeight(I, Heights[size_t(I)]);
  }
  // The table knows nothing of the cached lines, so a changed text or colour is repainted by this
  // call even when no size has changed.
  StringGridCycles->viewport()->update();
}

// Refills the item list from the current cell, keeping the scroll position and the selected row
// number. It reads the cell lines, so they have to be rebuilt before it.
void TFormAnimationCycles::RefreshItemList()
{
  const QTableWidgetItem* Cell = StringGridCycles->currentItem();
  StaticTextCyclesList->setText("    Cycles list: " + (Cell ? Cell->text() : QString()));
  const int Top = ListBoxAnimations->verticalScrollBar()->value();
  // With nothing selected the first item is taken, so a cell that has items opens with one shown
  // on the setup page.
  const int Position = std::max(0, ListBoxAnimations->currentRow());
  {
    // Clearing and adding lines moves the current row, and each move would call ShowSelection on a
    // list that is half filled.
    const QSignalBlocker Blocker(ListBoxAnimations);
    ListBoxAnimations->clear();
    if (const TXAnimationCycles* C = CurrentCycles()) {
      const TXCyclesCellLines& L = CellLines(StringGridCycles->currentRow(), StringGridCycles->currentColumn());
      const size_t First = L.Global ? 1 : 0;
      for (Integer I = 0; I < C->GetCycleCount(); ++I) {
        auto* Line = new QListWidgetItem(AnsiToQString(ItemText(*C->GetCycle(I))), ListBoxAnimations);
        // The colour is the grid's for the same line, when the lines are up to date.
        const size_t K = First + size_t(I);
        // The bounds and the text are both checked, because the current cell can move before the
        // lines are rebuilt, as when a row is moved up or down. A stale line then gives the plain
        // colour for the moment.
        const bool Known = K < L.Colours.size() && L.Lines[int(K)] == Line->text();
        Line->setData(Qt::UserRole + 1, int(Known ? L.Colours[K] : TXCyclesCellLines::lcAnimation));
      }
    }
    // A row past the end becomes no selection: row 2 stays selected among 5 lines, while row 4
    // with 4 lines left gives -1.
    const int Selected = std::min(Position, ListBoxAnimations->count());
    ListBoxAnimations->setCurrentRow(Selected < ListBoxAnimations->count() ? Selected : -1);
  }
  ListBoxAnimations->verticalScrollBar()->setValue(Top);
  // During a fill the caller keeps the setup pages as they are, or shows them itself afterwards.
  if (!FFilling)
    ShowSelection();
}

// Loads both setup pages from the selected item and the current entry. It ends by clearing
// FFilling without restoring an earlier value, so calling it inside a longer fill would end that
// fill; RefreshItemList and SelectItem test the flag for that reason.
void TFormAnimationCycles::ShowSelection()
{
  FFilling = true;
  const TXAnimationCycleItem* Item = SelectedItem();
  const TXAnimationCycles* C = CurrentCycles();
  // In cycles list mode the items keep nothing but their name editable, and the entry's own fields
  // are off as well.
  const bool Free = C && !C->CyclesList();
  QRadioButton* const ItemRadios[] = {RadioButtonAnimationPlayAnimation, RadioButtonAnimationSetupTrackPoint,
                                      RadioButtonAnimationSetupTrackPointPreset, RadioButtonAnimationExecuteState};
  QWidget* const ItemControls[] = {
      SpinEditAnimationPlayCount,   EditAnimationTPMoveStep,         EditAnimationTPTurnStep,
      EditAnimationTPNameStend,     ComboBoxAnimationTPMovementMode, ComboBoxAnimationTPPPresetName,
      SpeedButtonEditItemPresset,   EditAnimationExecuteStateName,   CheckBoxAnimationSkipActions,
      CheckBoxAnimationRandomCycle, CheckBoxAnimationRandomFrame,    CheckBoxAnimationSmoothAnimation};
  // Qt does not let the checked button of an exclusive group be switched off by setChecked(false).
  // Lifting the exclusion for the moment makes it possible to show no choice at all.
  const auto Mark = [](QRadioButton* ARadio, bool AOn) {
    ARadio->setAutoExclusive(false);
    ARadio->setChecked(AOn);
    ARadio->setAutoExclusive(true);
    QFont Font = ARadio->font();
    Font.setBold(AOn);
    ARadio->setFont(Font);
  };
  LabelAnimationName->setEnabled(Item != nullptr);
  ComboBoxAnimationName->setEnabled(Item != nullptr);
  for (int A = 0; A < 4; ++A) {
    // The loop index is compared with the action's value, so ItemRadios has to stay in the order
    // of TXAnimationCycleItemAction.
    Mark(ItemRadios[A], Item && Item->Action() == A);
    ItemRadios[A]->setEnabled(Item && Free);
  }
  for (QWidget* W : ItemControls)
    W->setEnabled(Item && Free);
  const Byte Options = C ? C->Options : 0;
  if (Item) {
    ComboBoxAnimationName->setEditText(AnsiToQString(Item->AnimationName()));
    SpinEditAnimationPlayCount->setValue(Item->NumberCycle());
    EditAnimationTPTurnStep->setText(AnsiToQString(FloatToStr(Item->TrackPointTurnStep)));
    EditAnimationTPMoveStep->setText(AnsiToQString(FloatToStr(Item->TrackPointMoveStep)));
    EditAnimationTPNameStend->setText(AnsiToQString(Item->TrackPointIdleName));
    EditAnimationExecuteStateName->setText(AnsiToQString(Item->ExecuteStateName));
    // A mode outside those offered shows as no choice; the fill does not change the stored value.
    ComboBoxAnimationTPMovementMode->setCurrentIndex(
        Item->TrackPointMode < CyclesMovementModes ? int(Item->TrackPointMode) : -1);
    ComboBoxAnimationTPPPresetName->setEditText(AnsiToQString(Item->TrackPointPreset()));
  } else {
    ComboBoxAnimationName->setEditText(QString());
    SpinEditAnimationPlayCount->setValue(1);
    for (QLineEdit* E :
         {EditAnimationTPTurnStep, EditAnimationTPMoveStep, EditAnimationTPNameStend, EditAnimationExecuteStateName})
      E->clear();
    ComboBoxAnimationTPMovementMode->setCurrentIndex(-1);
    ComboBoxAnimationTPPPresetName->setEditText(QString());
  }
  const std::pair<QCheckBox*, TXAnimationCyclesOption> Boxes[] = {
      {CheckBoxAnimationSkipActions, acoSkipActions},
      {CheckBoxAnimationRandomCycle, acoRandomCycle},
      {CheckBoxAnimationRandomFrame, acoRandomFrame},
      {CheckBoxAnimationSmoothAnimation, acoSmoothAnimation}};
  for (const auto& [Box, Option] : Boxes)
    Box->setChecked(Item && (Options & XCyclesOption(Option)) != 0);

  // The entry's own setup.
  QRadioButton* const GlobalRadios[] = {RadioButtonAnimationGlobalDisabled, RadioButtonAnimationGlobalSetupTrackPoint,
                                        RadioButtonAnimationGlobalSetupTrackPointPreset,
                                        RadioButtonAnimationGlobalExecuteState, RadioButtonAnimationGlobalCyclesList};
  QWidget* const GlobalControls[] = {EditAnimationGlobalTPMoveStep,        EditAnimationGlobalTPTurnStep,
                                     EditAnimationGlobalTPNameStend,       ComboBoxAnimationGlobalTPMovementMode,
                                     ComboBoxAnimationGlobalTPPPresetName, SpeedButtonEditGlobalPreset,
                                     EditAnimationGlobalExecuteStateName};
  // The cycles list mode overrides the action and takes the fifth button. Otherwise the action's
  // value is the index of its button, and -1 marks none when the cell has no transition.
  const int GlobalChecked = !C ? -1 : C->CyclesList() ? 4 : int(C->Action());
  for (int G = 0; G < 5; ++G) {
    Mark(GlobalRadios[G], G == GlobalChecked);
    GlobalRadios[G]->setEnabled(C != nullptr);
  }
  for (QWidget* W : GlobalControls)
    W->setEnabled(Free);
  // For a cell without a transition these fields keep their last text; they are disabled by then.
  if (C) {
    EditAnimationGlobalTPMoveStep->setText(AnsiToQString(FloatToStr(C->TrackPointMoveStep)));
    EditAnimationGlobalTPTurnStep->setText(AnsiToQString(FloatToStr(C->TrackPointTurnStep)));
    EditAnimationGlobalTPNameStend->setText(AnsiToQString(C->TrackPointIdleName));
    EditAnimationGlobalExecuteStateName->setText(AnsiToQString(C->ExecuteStateName));
    ComboBoxAnimationGlobalTPMovementMode->setCurrentIndex(
        C->TrackPointMode < CyclesMovementModes ? int(C->TrackPointMode) : -1);
    ComboBoxAnimationGlobalTPPPresetName->setEditText(AnsiToQString(C->TrackPointPreset()));
  }
  // The grid frames the selected item in the current cell, so a new selection has to repaint it.
  StringGridCycles->viewport()->update();
  FFilling = false;
}

// ---- the grid and the item list

void TFormAnimationCycles::StringGridCyclesClick(int ARow, int AColumn, int AY)
{
  if (!FList)
    return;
  // The signal is held back because the list is refreshed just below in any case.
  if (StringGridCycles->currentRow() != ARow || StringGridCycles->currentColumn() != AColumn) {
    const QSignalBlocker Blocker(StringGridCycles);
    StringGridCycles->setCurrentCell(ARow, AColumn);
  }
  RefreshItemList();
  const TXAnimationCycles* C = CurrentCycles();
  if (!C || C->GetCycleCount() == 0)
    return;
  const TXCyclesCellLines& L = CellLines(ARow, AColumn);
  // Reverses the delegate's layout. In a cell with a global line and a line height of 18, a click
  // at 45 gives (45 - 2) / 18 = 2, which is item 1 once the global line is taken off.
  int Line = std::max(0, (AY - (L.Global ? 2 : 0)) / LineHeight());
  if (L.Global) {
    // The global line is no item, so a click on it keeps the selection that RefreshItemList has
    // left.
    if (Line == 0)
      return;
    --Line;
  }
  // A click below the last line selects the last item.
  SelectItem(std::min(Line, int(C->GetCycleCount()) - 1));
}

void TFormAnimationCycles::StringGridCyclesDblClick(int ARow, int AColumn)
{
  if (!FList)
    return;
  // A double click on a heading goes to the cell where its entry is both source and target:
  // heading (0, 3) leads to (3, 3). The corner and the inner cells give 0 and do nothing.
  const int Entry = ARow == 0 ? AColumn : AColumn == 0 ? ARow : 0;
  if (Entry >= 1 && Entry <= FList->GetCount())
    StringGridCycles->setCurrentCell(Entry, Entry);
}

void TFormAnimationCycles::ListBoxAnimationsClick()
{
  ShowSelection();
}

// Moves the selection without its signal and then shows it, so the setup pages are loaded once.
// During a fill the row moves and the pages are left alone.
void TFormAnimationCycles::SelectItem(int AIndex)
{
  {
    const QSignalBlocker Blocker(ListBoxAnimations);
    ListBoxAnimations->setCurrentRow(AIndex);
  }
  if (!FFilling)
    ShowSelection();
}

// Brings the grid and the item list up to date after a change. AShow also reloads the setup pages,
// which a changed action or mode needs, because it decides which controls are marked and enabled.
void TFormAnimationCycles::ItemEdited(bool AShow)
{
  UpdateCellLines();
  if (AShow) {
    RefreshItemList();
    SizeGrid();
    return;
  }
  // The flag keeps ShowSelection out while the user types: it would put the stored value's text
  // into the edit, so that a half-typed "0." would be replaced under the cursor.
  FFilling = true;
  RefreshItemList();
  SizeGrid();
  FFilling = false;
}

void TFormAnimationCycles::ItemAction(Byte AAction)
{
  // The radio buttons marked by ShowSelection end up here as well; with the flag up they change
  // nothing.
  TXAnimationCycleItem* Item = FFilling ? nullptr : SelectedItem();
  if (!Item)
    return;
  Item->SetRandomMode(TXAnimationCycleItemAction(AAction));
  SetChanged();
  ItemEdited(true);
}

void TFormAnimationCycles::GlobalAction(Byte AAction, bool ACyclesList)
{
  TXAnimationCycles* C = FFilling ? nullptr : CurrentCycles();
  if (!C)
    return;
  C->SetCyclesListMode(ACyclesList);
  if (!ACyclesList)
    C->SetRandomMode(TXAnimationCycleItemAction(AAction));
  SetChanged();
  ItemEdited(true);
}

void TFormAnimationCycles::ItemNameChange()
{
  // The name and the play count share this handler, so a change in one writes both.
  TXAnimationCycleItem* Item = FFilling ? nullptr : SelectedItem();
  if (!Item)
    return;
  // Both read before either is written: a count that is no number keeps the item's count.
  Integer Count = Item->NumberCycle();
  TryStrToInt(Trim(QStringToAnsi(SpinEditAnimationPlayCount->cleanText())), Count);
  // The name goes in as typed, spaces included, unlike the idle and state names, which are
  // trimmed.
  const String Name = QStringToAnsi(ComboBoxAnimationName->currentText());
  Item->SetNumberCycle(Count);
  Item->SetAnimationName(Name);
  SetChanged();
  ItemEdited();
}

void TFormAnimationCycles::StepChange(QLineEdit* AEdit, bool AGlobal, bool ATurn)
{
  if (FFilling)
    return;
  TXAnimationCycleItem* Target = AGlobal ? static_cast<TXAnimationCycleItem*>(CurrentCycles()) : SelectedItem();
  if (!Target)
    return;
  double Value = 0;
  // Text that does not parse leaves the step at its last value, so a number may pass through
  // unreadable stages while it is typed.
  if (TryParseNumberText(AEdit->text(), Value))
    (ATurn ? Target->TrackPointTurnStep : Target->TrackPointMoveStep) = Single(Value);
  SetChanged();
  ItemEdited();
}

void TFormAnimationCycles::OptionClick(QCheckBox* ABox, Byte AOption)
{
  TXAnimationCycles* C = FFilling ? nullptr : CurrentCycles();
  if (!C)
    return;
  const Byte Bit = XCyclesOption(TXAnimationCyclesOption(AOption));
  // With Options at 5, switching off bit 4 leaves 1. The grid needs no rebuild, as the lines do
  // not show the options.
  C->Options = ABox->isChecked() ? Byte(C->Options | Bit) : Byte(C->Options & ~Bit);
  SetChanged();
}

// ---- items

TXAnimationCycleItem* TFormAnimationCycles::AddItem(bool AInsert)
{
  // Adds an item to the current cell, selects it and returns it for PasteClick to fill. Null means
  // that nothing was added: there is no list, no entry, or the current cell is a heading.
  if (!FList || FList->GetCount() < 1)
    return nullptr;
  TXAnimationCycles* C = CurrentCycles();
  // A pair without a transition gets one on its first item, found by the names of the column's and
  // the row's entries.
  if (!C) {
    const TXAnimationCycles* From = Entry(StringGridCycles->currentColumn());
    const TXAnimationCycles* To = Entry(StringGridCycles->currentRow());
    if (!From || !To)
      return nullptr;
    SetChanged();
    C = FList->FindOrCreate(From->Name(), To->Name());
  }
  SetChanged();
  PageControlSetup->setCurrentIndex(0);
  const int Selected = ListBoxAnimations->currentRow();
  // Insert without a selected item passes -1, the same as Add new. Selected was read beforehand
  // because the refill below may change the row.
  TXAnimationCycleItem* Item = C->InsertCycleItem(AInsert && Selected >= 0 ? Selected : -1);
  UpdateCellLines();
  // Holds ShowSelection back during the refill, when the old row is still selected. SelectItem
  // shows the new item once, and needs the flag down to do so.
  FFilling = true;
  RefreshItemList();
  FFilling = false;
  SelectItem(int(C->IndexOfCycleItem(Item)));
  SizeGrid();
  return Item;
}

void TFormAnimationCycles::ButtonAddAnimationClick()
{
  AddItem(false);
}

void TFormAnimationCycles::ButtonInsertAnimationClick()
{
  AddItem(true);
}

void TFormAnimationCycles::ButtonRemoveAnimationClick()
{
  TXAnimationCycles* C = CurrentCycles();
  if (!C || !SelectedItem())
    return;
  // The check above makes the row a valid index. The row number stays selected after the removal,
  // so the item that followed the removed one is shown next.
  C->RemoveCycleItem(ListBoxAnimations->currentRow());
  SetChanged();
  UpdateCellLines();
  RefreshItemList();
  SizeGrid();
}

void TFormAnimationCycles::ButtonAnimationMoveUpClick()
{
  TXAnimationCycles* C = CurrentCycles();
  const int Index = ListBoxAnimations->currentRow();
  if (!C || !SelectedItem() || Index == 0)
    return;
  C->ExchangeCycleItems(Index, Index - 1);
  SetChanged();
  // The selection moves before the refill, because RefreshItemList keeps the row number: that way
  // the moved item stays selected and not the one it changed places with.
  SelectItem(Index - 1);
  ItemEdited(true);
}

void TFormAnimationCycles::ButtonAnimationMoveDownClick()
{
  TXAnimationCycles* C = CurrentCycles();
  const int Index = ListBoxAnimations->currentRow();
  // The last item has nothing below it. As in the move up, the selection goes along before the
  // list is refilled.
  if (!C || !SelectedItem() || Index + 1 >= C->GetCycleCount())
    return;
  C->ExchangeCycleItems(Index, Index + 1);
  SetChanged();
  SelectItem(Index + 1);
  ItemEdited(true);
}

void TFormAnimationCycles::ButtonLoadAAFClick()
{
  String Name;
  const TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, Utf8ToWide("LoadAAF"), Name, AAFFilter, "aaf"))
    return;
  // A list that does not read throws before the names change.
  TXAnimations Animations;
  Animations.LoadFromFile(Name);
  FAAFNames.clear();
  {
    // Clearing the combo would otherwise reach ItemNameChange with an empty text and wipe the
    // selected item's name.
    const QSignalBlocker Blocker(ComboBoxAnimationName);
    const QString Shown = ComboBoxAnimationName->currentText();
    ComboBoxAnimationName->clear();
    for (Integer I = 0; I < Animations.Count(); ++I) {
      FAAFNames.push_back(Animations.GetItem(I)->Name());
      ComboBoxAnimationName->addItem(AnsiToQString(Animations.GetItem(I)->Name()));
    }
    // The text shown is the item's name, which the loaded file need not contain, so it is put back
    // after the refill.
    ComboBoxAnimationName->setEditText(Shown);
  }
  // The loaded names decide which lines count as missing, so the colours of the whole grid are
  // worked out again.
  UpdateCellLines();
  RefreshItemList();
  SizeGrid();
}

void TFormAnimationCycles::SpeedButtonEditItemPressetClick()
{
  TXAnimationCycleItem* Item = SelectedItem();
  TXTrackPointLibrary* Presets = FList && FList->Library() ? FList->Library()->TrackPointLibrary() : nullptr;
  // The preset is looked up by the name stored in the item. A name that the library does not know,
  // or no selected item, ends here without a window.
  TXTrackPointPreset* Preset = Item && Presets ? Presets->FindPreset(Item->TrackPointPreset()) : nullptr;
  if (!Preset)
    return;
  GetFormTrackPointPreset()->SetTrackPointPreset(Preset)->ShowModal();
  Preset->SortMoveInfos();
  // The item refers to its preset by name, and the name may have been edited in the window, so it
  // is taken over again once that closes.
  Item->SetTrackPointPreset(Preset->Name);
  ItemEdited(true);
}

void TFormAnimationCycles::SpeedButtonEditGlobalPresetClick()
{
  TXAnimationCycles* C = CurrentCycles();
  TXTrackPointLibrary* Presets = FList && FList->Library() ? FList->Library()->TrackPointLibrary() : nullptr;
  TXTrackPointPreset* Preset = C && Presets ? Presets->FindPreset(C->TrackPointPreset()) : nullptr;
  if (!Preset)
    return;
  GetFormTrackPointPreset()->SetTrackPointPreset(Preset)->ShowModal();
  Preset->SortMoveInfos();
  // As for an item, the entry takes over the name that the preset has after editing.
  C->SetTrackPointPreset(Preset->Name);
  RefillGrid();
  SizeGrid();
}

// ---- entries

void TFormAnimationCycles::ButtonAddNewCycleClick()
{
  if (!FList)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(Utf8ToWide("Create new cycle"), Utf8ToWide("Cycle name"), Answer))
    return;
  // An answer of nothing but spaces counts as no name and creates nothing.
  const String Name = Trim(WideToAnsi(Answer));
  if (Name.empty())
    return;
  SetChanged();
  FList->AddCycles()->SetName(Name);
  RefillGrid();
  SizeGrid();
}

void TFormAnimationCycles::ButtonRemoveCellCycleClick()
{
  TXAnimationCycles* C = CurrentCycles();
  if (!C)
    return;
  // An entry without a From stands as its own source, so the question then names it on both sides.
  const String From = C->From.empty() ? C->Name() : C->From;
  if (MessageDlg(AnsiToWide("Remove animation cell: from \"" + From + "\" to \"" + C->Name() + "\""), mtConfirmation,
                 {mbYes, mbNo}) != mrYes)
    return;
  SetChanged();
  FList->RemoveCycles(C);
  // C is not to be used after its removal. The refill takes the entries from the list afresh, and
  // the cached lines hold texts and colours, no pointers.
  RefillGrid();
  SizeGrid();
}

void TFormAnimationCycles::ButtonRemoveRowCycleClick()
{
  const TXAnimationCycles* RowEntry = Entry(StringGridCycles->currentRow());
  if (!RowEntry)
    return;
  if (MessageDlg(AnsiToWide("Remove animation cycles: " + RowEntry->Name()), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  SetChanged();
  // The grid row counts the heading, the list does not: grid row 3 deletes entry 2.
  FList->DeleteRow(StringGridCycles->currentRow() - 1);
  RefillGrid();
  SizeGrid();
}

void TFormAnimationCycles::ButtonChangeRowNameCycleClick()
{
  TXAnimationCycles* RowEntry = Entry(StringGridCycles->currentRow());
  if (!RowEntry)
    return;
  WideString Answer = AnsiToWide(RowEntry->Name());
  if (!Dialogs().InputQuery(Utf8ToWide("Change row cycle name"), Utf8ToWide("New cycle name"), Answer))
    return;
  const String Name = Trim(WideToAnsi(Answer));
  if (Name.empty())
    return;
  SetChanged();
  RowEntry->SetName(Name);
  // The name appears in the row heading, the column heading and the captions of the cells, so the
  // whole grid is filled again.
  RefillGrid();
  SizeGrid();
}

void TFormAnimationCycles::ButtonCycleMoveUpClick()
{
  const int Row = StringGridCycles->currentRow();
  // The heading and the first entry have nothing to change places with above. Grid row 2 is the
  // first that can move, exchanging entries 1 and 0.
  if (!FList || Row < 2 || Row > FList->GetCount())
    return;
  SetChanged();
  FList->ExchangeRows(Row - 1, Row - 2);
  // RefillGrid keeps whichever cell is current, so the current cell is moved first to follow its
  // entry.
  StringGridCycles->setCurrentCell(Row - 1, StringGridCycles->currentColumn());
  RefillGrid();
  SizeGrid();
}

void TFormAnimationCycles::ButtonCycleMoveDownClick()
{
  const int Row = StringGridCycles->currentRow();
  if (!FList || Row < 1 || Row >= FList->GetCount())
    return;
  SetChanged();
  // Row - 1 is the current entry and Row the one below it: grid row 2 exchanges entries 1 and 2.
  // The check above keeps Row inside the list.
  FList->ExchangeRows(Row - 1, Row);
  StringGridCycles->setCurrentCell(Row + 1, StringGridCycles->currentColumn());
  RefillGrid();
  SizeGrid();
}

// ---- clipboard and files

bool TFormAnimationCycles::ClipboardForEditor() const
{
  // Decides whom a clipboard command serves. The text fields, combos and the play count carry no
  // tag and keep their own copy and paste; a tagged control, no focus at all or a focus outside
  // this window means the editor.
  const QWidget* Focus = QApplication::focusWidget();
  return !Focus || !isAncestorOf(Focus) || Focus->property("tag").toInt() == CyclesEditorTag;
}

namespace {

// The focused control's own copy or paste.
void CyclesFocusedClipboard(bool APaste)
{
  QWidget* Focus = QApplication::focusWidget();
  QLineEdit* Edit = qobject_cast<QLineEdit*>(Focus);
  // In Qt an editable combo or a spin box takes the focus for its inner edit, so that edit has to
  // be fetched from it. A combo that is not editable has none, and nothing is copied or pasted.
  if (auto* Combo = qobject_cast<QComboBox*>(Focus))
    Edit = Combo->lineEdit();
  else if (auto* Spin = qobject_cast<QAbstractSpinBox*>(Focus))
    Edit = Spin->findChild<QLineEdit*>();
  if (Edit)
    APaste ? Edit->paste() : Edit->copy();
  else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Focus))
    APaste ? Memo->paste() : Memo->copy();
}

void CyclesCopyText(const String& AText)
{
  QApplication::clipboard()->setText(AnsiToQString(AText));
}

}  // namespace

void TFormAnimationCycles::CopyItemClick()
{
  if (!ClipboardForEditor())
    return CyclesFocusedClipboard(false);
  // The copy commands put plain text on the clipboard, and PasteClick works out from the text
  // alone what kind of piece it holds.
  if (const TXAnimationCycleItem* Item = SelectedItem())
    CyclesCopyText(CyclesClipItemText(*Item));
}

void TFormAnimationCycles::CopyCycleClick()
{
  if (!ClipboardForEditor())
    return CyclesFocusedClipboard(false);
  if (const TXAnimationCycles* C = CurrentCycles())
    CyclesCopyText(CyclesClipCycleText(*C));
}

void TFormAnimationCycles::CopyGlobalClick()
{
  if (!ClipboardForEditor())
    return CyclesFocusedClipboard(false);
  if (const TXAnimationCycles* C = CurrentCycles())
    CyclesCopyText(CyclesClipGlobalText(*C));
}

void TFormAnimationCycles::PasteClick(bool AInsert)
{
  if (!ClipboardForEditor())
    return CyclesFocusedClipboard(true);
  const String Text = QStringToAnsi(QApplication::clipboard()->text());
  if (!FList || Text.empty())
    return;
  SetChanged();
  // The text is parsed into a tree of its own: nothing of it reaches the list unless it reads.
  const TXCyclesClip Clip(Text);
  // The kind found in the text decides where it goes. AInsert matters for an item or a name; the
  // other kinds load into the current entry.
  switch (Clip.Kind()) {
  case cckItem:
  case cckName:
    if (TXAnimationCycleItem* Item = AddItem(AInsert))
      Clip.LoadItem(*Item);
    break;
  case cckGlobal:
    // An entry's own setup goes into an existing transition only; for a pair without one nothing
    // is created.
    if (TXAnimationCycles* C = CurrentCycles())
      Clip.LoadCycles(*C);
    break;
  case cckCycle: {
    TXAnimationCycles* C = CurrentCycles();
    // AddItem is called here for what it does on the way: it creates the transition of an empty
    // pair, which CurrentCycles then finds. On a heading it returns null and nothing is loaded.
    if (!C && AddItem(false))
      C = CurrentCycles();
    if (C)
      Clip.LoadCycles(*C);
    break;
  }
  case cckOther: break;
  }
  // AddItem has refreshed the views already, but before the pasted values were loaded, so they are
  // built once more.
  UpdateCellLines();
  RefreshItemList();
  SizeGrid();
}

void TFormAnimationCycles::SelectNeighbourItem(int AStep)
{
  const int Count = ListBoxAnimations->count();
  if (Count == 0)
    return;
  // Steps round the ends: among 3 items, up from row 0 gives -1 and so row 2. With nothing
  // selected, down starts at the first item and up at the last.
  int Next = ListBoxAnimations->currentRow() + AStep;
  if (Next < 0)
    Next = Count - 1;
  else if (Next >= Count)
    Next = 0;
  SelectItem(Next);
}

void TFormAnimationCycles::LoadClick()
{
  if (!FList)
    return;
  String Name = FList->FileName();
  const TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, Utf8ToWide("Load"), Name, CyclesFilter, "acl"))
    return;
  // If reading throws, the steps below do not run, and the changed mark stays as it was.
  FList->ReadFromFile(Name);
  SetCaption();
  RefillGrid();
  SizeGrid();
  FChanged = false;
}

bool TFormAnimationCycles::SaveClick()
{
  // Returns true once the file has been written, and false without a list or when the dialog is
  // cancelled.
  if (!FList)
    return false;
  const TPersonsFileScope Persons;
  String Name;
  // The list's file is offered as long as it exists on disk; otherwise the dialog starts without a
  // name.
  if (!FList->FileName().empty() && FileStreamExists(FList->FileName()))
    Name = ExpandFileName(FList->FileName());
  // The dialog answered clears Changed, a cancelled one too (the list lives on in its library); a
  // file that cannot be written says so and keeps it.
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, Utf8ToWide("Save"), Name, CyclesFilter, "acl")) {
    FChanged = false;
    return false;
  }
  if (!FList->SaveToFile(Name))
    throw Exception(Name + ": the animation cycles list cannot be written");
  FChanged = false;
  SetCaption();
  return true;
}

void TFormAnimationCycles::FormCloseQuery(bool& ACanClose)
{
  if (!FChanged)
    return;
  // Cancel alone keeps the window open. After Yes the result of SaveClick is not looked at, so a
  // cancelled save dialog still lets the window close, while a failed write leaves by its
  // exception.
  const TModalResult Answer =
      MessageDlg(Utf8ToWide("Animation cycles changed, save it?"), mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrCancel)
    ACanClose = false;
  else if (Answer == mrYes)
    SaveClick();
}
