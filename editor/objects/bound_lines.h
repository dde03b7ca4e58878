// bound_lines.h - TBoundLines<T>, the lines of a list box that each stand for an engine object the
// map owns. Every line keeps its object through a TBound of its own (the line's Qt::UserRole holds
// the slot number), so an object that dies elsewhere empties its line: the text goes, the line stays
// and answers nil. The list box and the objects are not owned. Main thread only.
#pragma once

#include <QListWidget>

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
    FSlots.clear();
  }
  // Appends a line showing AText (engine text) for AObject.
  void Add(const String& AText, T* AObject)
  {
    const int Slot = int(FSlots.size());
    auto Bound = std::make_unique<TBound<T>>();
    Bound->Set(AObject, true);
    Bound->OnEmptied = [this, Slot] { Emptied(Slot); };
    FSlots.push_back(std::move(Bound));
    auto* Item = new QListWidgetItem(AnsiToQString(AText));
    Item->setData(Qt::UserRole, Slot);
    FList->addItem(Item);
  }
  // The object of a line; nil outside the list and for an emptied line.
  T* Object(int ARow) const
  {
    const QListWidgetItem* Item = ARow >= 0 && ARow < FList->count() ? FList->item(ARow) : nullptr;
    const int Slot = Item ? Item->data(Qt::UserRole).toInt() : -1;
    return Slot >= 0 && Slot < int(FSlots.size()) ? FSlots[size_t(Slot)]->Get() : nullptr;
  }
  // The objects of the selected lines, the top line first; emptied lines are passed over.
  std::vector<T*> Selected() const
  {
    std::vector<T*> Objects;
    for (int Row = 0; Row < FList->count(); ++Row)
      if (FList->item(Row)->isSelected())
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
    if (Slot >= 0 && Slot < int(FSlots.size()))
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
};
