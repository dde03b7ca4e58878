// mesh_lists.h - the owning object lists of the mesh library: items of one class only, no nil
// items, each item told its owner list, and freed after being detached from it.
#pragma once

#include "qvrbase/core/persistent_objects.h"

// Raises EFilerException "<list class>: an item of class <item class> where <AClass> belongs".
void RequireListItemClass(const TPersistentObjectList& AList, const TPersistentObject* AItem, TClass AClass);
// Raises EFilerException "<list class>: a nil item" for the nil items an archive may hold.
void RequireNoNilItems(const TPersistentObjectList& AList);

// Detaches every item (ADetach, so that it does not remove itself) and frees it, last first,
// then empties the list.
template <class TItem, class TDetach>
void FreeOwnedListItems(TPersistentObjectList& AList, TDetach ADetach)
{
  for (Integer I = AList.Count() - 1; I >= 0; --I) {
    auto* Item = static_cast<TItem*>(AList.Items(I));
    AList.SetItems(I, nullptr);
    if (Item) {
      ADetach(*Item);
      delete Item;
    }
  }
  AList.TPersistentObjectList::Clear();
}

// The base of a list TList owning items of class TItem (which has SetOwner(TList*)).
template <class TList, class TItem>
class TMeshOwningList : public TPersistentObjectList
{
public:
  ~TMeshOwningList() override { TMeshOwningList::Clear(); }

  // Reads the items (each a TItem, each told its owner); a nil item empties the list and raises.
  void ReadFromFiler(TVirtualReader& AReader) override
  {
    TPersistentObjectList::ReadFromFiler(AReader);
    try {
      RequireNoNilItems(*this);
    } catch (...) {
      Clear();
      throw;
    }
  }
  // Detaches and frees every item.
  void Clear() override
  {
    FreeOwnedListItems<TItem>(*this, [](TItem& AItem) { AItem.SetOwner(nullptr); });
  }
  void Clean() override { Clear(); }

protected:
  void AfterObjectCreatedByReader(TPersistentObject* AItem) override
  {
    RequireListItemClass(*this, AItem, &TItem::StaticClass());
    static_cast<TItem*>(AItem)->SetOwner(static_cast<TList*>(this));
  }
};
