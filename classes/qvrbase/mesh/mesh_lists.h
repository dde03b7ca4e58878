// mesh_lists.h - what the owning object lists of the mesh library share: items of one class only,
// no nil items, and freeing after detaching each item from the list.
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
