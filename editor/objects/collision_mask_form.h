// collision_mask_form.h - TFormCollisionMask, the collision mask window: a grid of a mask's cells
// ("*" where a cell blocks), a cell selected by a click or the keys flips, the width and height
// up-downs resize the mask, "Clear" empties it. Every edit is written into the bound mask at once
// and sets Changed, which the caller reads after the window closed (binding clears it). The window
// borrows the mask. Main thread only.
#pragma once

#include "forms/form.h"
#include "rtl/types.h"

class QPushButton;
class QSpinBox;
class QTableWidget;
class TXCollisionMask;

class TFormCollisionMask : public TForm
{
public:
  explicit TFormCollisionMask(QWidget* AParent = nullptr);

  // With a mask: clears Changed, sets the up-downs to its size and refills the grid; nullptr only
  // forgets the mask.
  void SetCollisionMask(TXCollisionMask* AMask);
  TXCollisionMask* CollisionMask() const { return FMask; }
  bool Changed() const { return FChanged; }

  void StringGridCollisionMaskSelectCell(Integer ARow, Integer AColumn);
  void UpDownCollisionMaskWidthClick();
  void UpDownCollisionMaskHeightClick();
  void ButtonClearClick();

  QTableWidget* StringGridCollisionMask = nullptr;
  QSpinBox* UpDownCollisionMaskWidth = nullptr;
  QSpinBox* UpDownCollisionMaskHeight = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonClose = nullptr;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
  void Refill();

  TXCollisionMask* FMask = nullptr;            // not owned
  bool FChanged = false;
  int FPressRow = -1, FPressColumn = -1;       // the current cell when the mouse went down
};

TFormCollisionMask* GetFormCollisionMask();
void FreeFormCollisionMask();
