// collision_mask_form.h - TFormCollisionMask, the collision mask window: a grid of a mask's cells
// ("*" where a cell blocks), a click flips a cell, the width and height up-downs resize the mask,
// "Clear" empties it. Every edit is written into the bound mask at once; Changed tells the caller,
// after the window closed, whether the mask now differs from what it was when it was bound (a cell
// clicked twice is no change). The window borrows the mask. Main thread only.
#pragma once

#include <vector>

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

  // With a mask: remembers its cells, sets the up-downs to its size and refills the grid; nullptr
  // only forgets the mask.
  void SetCollisionMask(TXCollisionMask* AMask);
  TXCollisionMask* CollisionMask() const { return FMask; }
  bool Changed() const;

  void StringGridCollisionMaskSelectCell(Integer ARow, Integer AColumn);
  void UpDownCollisionMaskWidthClick();
  void UpDownCollisionMaskHeightClick();
  void ButtonClearClick();

  QTableWidget* StringGridCollisionMask = nullptr;
  QSpinBox* UpDownCollisionMaskWidth = nullptr;
  QSpinBox* UpDownCollisionMaskHeight = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonClose = nullptr;

private:
  void Refill();
  // Size and cells: what Changed compares.
  std::vector<Integer> Snapshot() const;

  TXCollisionMask* FMask = nullptr;            // not owned
  std::vector<Integer> FBound;
};

TFormCollisionMask* GetFormCollisionMask();
void FreeFormCollisionMask();
