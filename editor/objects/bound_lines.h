// bound_lines.h - TBoundLines<T>, the lines of a list box that each stand for an engine object the
// map owns. Every line keeps its object through a TBound of its own (the line's Qt::UserRole holds
// the slot number), so an object that dies elsewhere empties its line: the text goes, the line stays
// and answers nil. Slots outlive a Clear, so a refill binds the slots it had. The list box and the
// objects are not owned. Main thread only.
#pragma once

#include <QItemSelectionModel>
#include <QListWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "forms/bound.h"
#include "forms/convert.h"

template <class T>
class TBoundLines
{
public:
  TBoundLines() = default;
  TBoundLines(const TBoundLines&) = delete;
  TBoundLines& operator=(const TBoundLines&) = delete;

  // The list box the lines live in, given once it is made.
  void SetList(QListWidget* AList) { FList = AList; }
  QListWidget* List() const { return FList; }
  void Clear()
  {
    FList->clear();
    for (int Slot = 0; Slot < FUsed; ++Slot)
      FSlots[size_t(Slot)]->Reset();
    FUsed = 0;
  }
  // Appends a line showing AText (engine text) for AObject.
  void Add(const String& AText, T* AObject)
  {
    const int Slot = FUsed;
    if (Slot == int(FSlots.size())) {
      FSlots.push_back(std::make_unique<TBound<T>>());
      FSlots.back()->OnEmptied = [this, Slot] { Emptied(Slot); };
    }
    FSlots[size_t(Slot)]->Set(AObject, true);
    ++FUsed;
    auto* Item = new QListWidgetItem(AnsiToQString(AText));
    Item->setData(Qt::UserRole, Slot);
    FList->addItem(Item);
  }
  // The object of a line; nil outside the list and for an emptied line.
  T* Object(int ARow) const
  {
    const QListWidgetItem* Item = ARow >= 0 && ARow < FList->count() ? FList->item(ARow) : nullptr;
    const int Slot = Item ? Item->data(Qt::UserRole).toInt() : -1;
    return Slot >= 0 && Slot < FUsed ? FSlots[size_t(Slot)]->Get() : nullptr;
  }
  // The objects of the selected lines, the top line first; emptied lines are passed over.
  std::vector<T*> Selected() const
  {
    // The selection's own indexes (the lines that can be selected), not a question per line.
    std::vector<int> Rows;
    for (const QModelIndex& Index : FList->selectionModel()->selectedIndexes())
      Rows.push_back(Index.row());
    std::sort(Rows.begin(), Rows.end());
    std::vector<T*> Objects;
    for (int Row : Rows)
      if (T* O = Object(Row))
        Objects.push_back(O);
    return Objects;
  }
  // Removes the line (its object stays).
  void RemoveRow(int ARow)
  {
    if (ARow < 0 || ARow >= FList->count())
      return;
    const int Slot = FList->item(ARow)->data(Qt::UserRole).toInt();
    delete FList->takeItem(ARow);
    if (Slot >= 0 && Slot < FUsed)
      FSlots[size_t(Slot)]->Reset();
  }
  // Every line lets go of its object at the main window's notice that the map is replaced.
  void MapReplaced()
  {
    for (const std::unique_ptr<TBound<T>>& Bound : FSlots)
      Bound->MapReplaced();
  }

private:
  void Emptied(int ASlot)
  {
    for (int Row = 0; Row < FList->count(); ++Row)
      if (QListWidgetItem* Item = FList->item(Row); Item->data(Qt::UserRole).toInt() == ASlot) {
        Item->setText(QString());
        return;
      }
  }

  QListWidget* FList = nullptr;                // not owned
  std::vector<std::unique_ptr<TBound<T>>> FSlots;
  int FUsed = 0;                               // FSlots [0, FUsed) belong to lines
};
