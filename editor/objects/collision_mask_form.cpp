/*
 * Shows a borrowed collision mask as a table of cells and writes each edit into it at once. Each
 * handler changes the mask, calls Refill to redraw the table from it, then sets FChanged, so the
 * mask is the one source of what is shown. Refill and SetCollisionMask block signals while they
 * set controls, because those same signals are what the edits arrive by. A cell can be reached by
 * two signals, and the press position noted in eventFilter keeps one click from flipping it twice.
 */
#include "editor/objects/collision_mask_form.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

#include "game/objects/collision.h"

namespace {

// Returns the slot by reference so that the getter can fill it and the free function can empty it.
// A window still in it at program exit is destroyed along with the other statics.
std::unique_ptr<TFormCollisionMask>& CollisionMaskSlot()
{
  static std::unique_ptr<TFormCollisionMask> Form;
  return Form;
}

// A spin box brings its own line edit as a child, which is looked up here to get an object name of
// its own. The range starts at 1, so a side of zero cannot be entered.
QSpinBox* MaskSideUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit)
{
  auto* UpDown = new QSpinBox(AParent);
  UpDown->setObjectName(AUpDown);
  UpDown->findChild<QLineEdit*>()->setObjectName(AEdit);
  UpDown->setRange(1, cCollisionMaskMaxSide);
  return UpDown;
}

}  // namespace

// Makes the window on the first call, and again after FreeFormCollisionMask; pointers handed out
// before that free are no longer valid.
TFormCollisionMask* GetFormCollisionMask()
{
  if (!CollisionMaskSlot())
    CollisionMaskSlot() = std::make_unique<TFormCollisionMask>();
  return CollisionMaskSlot().get();
}

void FreeFormCollisionMask()
{
  CollisionMaskSlot().reset();
}

TFormCollisionMask::TFormCollisionMask(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormCollisionMask");
  setWindowTitle("Collision Mask");
  auto* Grid = new QGridLayout(this);
  StringGridCollisionMask = new QTableWidget(this);
  StringGridCollisionMask->setObjectName("StringGridCollisionMask");
  // Keeps the table from opening a text editor in a cell; a cell's text comes from the mask alone.
  StringGridCollisionMask->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridCollisionMask->horizontalHeader()->setDefaultSectionSize(20);
  StringGridCollisionMask->verticalHeader()->setDefaultSectionSize(20);
  Grid->addWidget(StringGridCollisionMask, 0, 0, 1, 6);
  UpDownCollisionMaskWidth = MaskSideUpDown(this, "UpDownCollisionMaskWidth", "EditCollisionMaskWidth");
  UpDownCollisionMaskHeight = MaskSideUpDown(this, "UpDownCollisionMaskHeight", "EditCollisionMaskHeight");
  Grid->addWidget(new QLabel("Width", this), 1, 0);
  Grid->addWidget(UpDownCollisionMaskWidth, 1, 1);
  Grid->addWidget(new QLabel("Height", this), 1, 2);
  Grid->addWidget(UpDownCollisionMaskHeight, 1, 3);
  ButtonClear = new QPushButton("Clear", this);
  ButtonClear->setObjectName("ButtonClear");
  ButtonClose = new QPushButton("Close", this);
  ButtonClose->setObjectName("ButtonClose");
  Grid->addWidget(ButtonClear, 1, 4);
  Grid->addWidget(ButtonClose, 1, 5);
  // A cell is selected when the current cell moves to it (a click or the keys), or by a click on the
  // cell that is current already.
  connect(StringGridCollisionMask, &QTableWidget::currentCellChanged, this, [this](int ARow, int AColumn) {
    GuardedCall([&] { StringGridCollisionMaskSelectCell(ARow, AColumn); });
  });
  // Mouse presses on cells go to the viewport, not to the table itself, and a filter sees them
  // before the table moves its current cell.
  StringGridCollisionMask->viewport()->installEventFilter(this);
  connect(StringGridCollisionMask, &QTableWidget::itemClicked, this, [this](QTableWidgetItem* AItem) {
    // With (0,0) current, a press on (2,3) notes (0,0), the move flips (2,3), and the click
    // differs from the note and does nothing. A second click there notes (2,3), no move happens,
    // and this flips it. Without the test the first click would flip twice and change nothing.
    if (AItem->row() == FPressRow && AItem->column() == FPressColumn)
      GuardedCall([&] { StringGridCollisionMaskSelectCell(AItem->row(), AItem->column()); });
  });
  connect(UpDownCollisionMaskWidth, &QSpinBox::valueChanged, this, Guarded([this] { UpDownCollisionMaskWidthClick(); }));
  connect(UpDownCollisionMaskHeight, &QSpinBox::valueChanged, this, Guarded([this] { UpDownCollisionMaskHeightClick(); }));
  connect(ButtonClear, &QPushButton::clicked, this, Guarded([this] { ButtonClearClick(); }));
  connect(ButtonClose, &QPushButton::clicked, this, Guarded([this] { Close(); }));
  resize(360, 320);
}

bool TFormCollisionMask::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AObject == StringGridCollisionMask->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
    FPressRow = StringGridCollisionMask->currentRow();
    FPressColumn = StringGridCollisionMask->currentColumn();
  }
  // The press is only noted, not consumed, so the table still handles it.
  return TForm::eventFilter(AObject, AEvent);
}

// With null the grid and FChanged stay as they are, so the result can still be read after the mask
// is let go.
void TFormCollisionMask::SetCollisionMask(TXCollisionMask* AMask)
{
  FMask = AMask;
  if (!FMask)
    return;
  FChanged = false;
  // Otherwise setValue would run the size handlers, which resize the mask and set FChanged just by
  // binding it.
  const QSignalBlocker W(UpDownCollisionMaskWidth), H(UpDownCollisionMaskHeight);
  UpDownCollisionMaskWidth->setValue(int(FMask->Width()));
  UpDownCollisionMaskHeight->setValue(int(FMask->Height()));
  Refill();
}

void TFormCollisionMask::Refill()
{
  if (!FMask)
    return;
  QTableWidget* Grid = StringGridCollisionMask;
  // A grid that shrinks moves its current cell: that selects nothing.
  const QSignalBlocker Quiet(Grid);
  Grid->setRowCount(int(FMask->Height()));
  Grid->setColumnCount(int(FMask->Width()));
  // The items stay: a click's handler refills the grid while the clicked item is in use.
  for (Integer R = 0; R < FMask->Height(); ++R)
    for (Integer C = 0; C < FMask->Width(); ++C) {
      QTableWidgetItem* Item = Grid->item(int(R), int(C));
      // Cells new to the grid get an item here. Each cell needs one, since itemClicked is not sent
      // for a cell without an item.
      if (!Item) {
        Item = new QTableWidgetItem;
        Item->setTextAlignment(Qt::AlignCenter);
        Grid->setItem(int(R), int(C), Item);
      }
      Item->setText(FMask->GetValue(R, C) != 0 ? "*" : " ");
    }
  // As a grid has, a current cell from the start: taking the focus selects nothing.
  if (Grid->currentRow() < 0 && Grid->rowCount() > 0 && Grid->columnCount() > 0)
    Grid->setCurrentCell(0, 0);
}

// Flips one cell. The range test also turns away the -1 that the grid reports when it has no
// current cell.
void TFormCollisionMask::StringGridCollisionMaskSelectCell(Integer ARow, Integer AColumn)
{
  if (!FMask || ARow < 0 || AColumn < 0 || ARow >= FMask->Height() || AColumn >= FMask->Width())
    return;
  // The exclusive or turns 0 into 1 and 1 into 0.
  FMask->SetValue(ARow, AColumn, Byte(FMask->GetValue(ARow, AColumn) ^ 1));
  Refill();
  FChanged = true;
}

// Resizes the mask first, because Refill takes its column count from the mask and not from the
// up-down.
void TFormCollisionMask::UpDownCollisionMaskWidthClick()
{
  if (!FMask)
    return;
  FMask->SetWidth(UpDownCollisionMaskWidth->value());
  Refill();
  FChanged = true;
}

void TFormCollisionMask::UpDownCollisionMaskHeightClick()
{
  if (!FMask)
    return;
  FMask->SetHeight(UpDownCollisionMaskHeight->value());
  Refill();
  FChanged = true;
}

// Sets FChanged even if the mask was empty already; the up-downs are left alone.
void TFormCollisionMask::ButtonClearClick()
{
  if (!FMask)
    return;
  FMask->ClearValues();
  Refill();
  FChanged = true;
}
