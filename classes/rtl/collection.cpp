/*
 * Keeps the two-way link between a collection and its items. Joining and leaving both pass through
 * SetCollection, which calls InsertItem or RemoveItem, so an item's constructor adds it to the
 * list and its destructor takes it out. Each change ends in Changed, which calls Update only while
 * FUpdateCount is zero; BeginUpdate and EndUpdate bracket bulk work so that it gives one report.
 */
#include "rtl/collection.h"

#include <algorithm>

#include "rtl/list.h"

// ---- TCollectionItem

const TMetaClass& TCollectionItem::StaticClass()
{
  static const TMetaClass M("TCollectionItem", &TPersistent::StaticClass(), FactoryOf<TCollectionItem>());
  return M;
}

TCollectionItem::TCollectionItem(TCollection* ACollection)
{
  SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem()
{
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* ACollection)
{
  // Joining the same collection again must do nothing, since InsertItem would give the item a new
  // ID and move it to the end.
  if (FCollection == ACollection)
    return;
  if (FCollection != nullptr)
    FCollection->RemoveItem(this);
  if (ACollection != nullptr)
    ACollection->InsertItem(this);
}

Integer TCollectionItem::Index() const
{
  if (FCollection == nullptr)
    return -1;
  const auto& L = FCollection->FItems;
  return Integer(std::find(L.begin(), L.end(), this) - L.begin());
}

void TCollectionItem::SetIndex(Integer AValue)
{
  const Integer Cur = Index();
  if (Cur < 0 || Cur == AValue)
    return;
  auto& L = FCollection->FItems;
  if (AValue < 0 || AValue >= Integer(L.size()))
    TList::Error("List index out of bounds (%d)", AValue);
  // AValue is the final position, counted after the erase: moving A in [A,B,C,D] to 2 gives
  // [B,C,D], then [B,C,A,D].
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + AValue, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const String&)
{
  Changed(false);
}

String TCollectionItem::GetNamePath() const
{
  if (FCollection == nullptr)
    return ClassName();
  return FCollection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TPersistent* TCollectionItem::GetOwner() const
{
  return FCollection;
}

void TCollectionItem::Changed(bool AAllItems)
{
  if (FCollection != nullptr && FCollection->FUpdateCount == 0)
    FCollection->Update(AAllItems ? nullptr : this);
}

// ---- TCollection

const TMetaClass& TCollection::StaticClass()
{
  static const TMetaClass M("TCollection", &TPersistent::StaticClass(), {});
  return M;
}

const TMetaClass& TOwnedCollection::StaticClass()
{
  static const TMetaClass M("TOwnedCollection", &TCollection::StaticClass(), {});
  return M;
}

TCollection::TCollection(TClass AItemClass) : FItemClass(AItemClass)
{
  if (AItemClass == nullptr || !AItemClass->InheritsFrom(&TCollectionItem::StaticClass()))
    throw EInvalidOperation("A collection needs an item class derived from TCollectionItem");
}

TCollection::~TCollection()
{
  // Clear's own EndUpdate only brings the count back to 1, so OnUpdate isn't called for a dying
  // collection.
  FUpdateCount = 1;
  Clear();
}

TCollectionItem* TCollection::Items(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    TList::Error("List index out of bounds (%d)", AIndex);
  return FItems[size_t(AIndex)];
}

TCollectionItem* TCollection::Add()
{
  TPersistent* Made = FItemClass->Create(this);
  TCollectionItem* Item = dynamic_cast<TCollectionItem*>(Made);
  if (Item == nullptr) {
    delete Made;
    throw EInvalidOperation("Class " + FItemClass->ClassName() + " does not make collection items");
  }
  // An item whose constructor received the collection has already joined; this covers a factory
  // that ignored it.
  if (Item->FCollection != this)
    Item->SetCollection(this);
  return Item;
}

TCollectionItem* TCollection::Insert(Integer AIndex)
{
  if (AIndex < 0 || AIndex > Count())
    TList::Error("List index out of bounds (%d)", AIndex);
  TCollectionItem* Item = Add();
  Item->SetIndex(AIndex);
  return Item;
}

void TCollection::Delete(Integer AIndex)
{
  TCollectionItem* Item = Items(AIndex);
  // An override sees cnDeleting while the item is whole; the delete then brings cnExtracting from
  // the base destructor.
  Notify(Item, cnDeleting);
  delete Item;
}

void TCollection::Clear()
{
  if (FItems.empty())
    return;
  BeginUpdate();
  try {
    // Each delete removes the item from FItems through its destructor, which is what ends the
    // loop.
    while (!FItems.empty())
      delete FItems.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(Integer AID) const
{
  for (TCollectionItem* Item : FItems)
    if (Item->FID == AID)
      return Item;
  return nullptr;
}

void TCollection::EndUpdate()
{
  // Nested calls report only at the outermost one; an unmatched call leaves the count at 0 and
  // still reports.
  if (FUpdateCount > 0)
    --FUpdateCount;
  Changed();
}

void TCollection::Assign(const TPersistent* ASource)
{
  const TCollection* Source = dynamic_cast<const TCollection*>(ASource);
  if (Source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Clearing would otherwise destroy the very items about to be copied.
  if (Source == this)
    return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* Item : Source->FItems)
      Add()->Assign(Item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TCollection::GetNamePath() const
{
  TPersistent* Owner = GetOwner();
  if (Owner == nullptr)
    return ClassName();
  const String OwnerPath = Owner->GetNamePath();
  if (OwnerPath.empty())
    return ClassName();
  // The kind is tested first because std::get throws on a value of another type. With owner path
  // "Form1" and property "Columns" the result is "Form1.Columns".
  for (const TPropInfo* P : Owner->ClassType()->Properties())
    if (P->Kind == tkClass && std::get<TPersistent*>(P->Get(*Owner)) == this)
      return OwnerPath + "." + P->Name;
  return ClassName();
}

void TCollection::Update(TCollectionItem* AItem)
{
  if (OnUpdate)
    OnUpdate(this, AItem);
}

void TCollection::Changed()
{
  if (FUpdateCount == 0)
    Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* AItem)
{
  FItems.push_back(AItem);
  AItem->FCollection = this;
  // IDs start at 0 and Clear doesn't reset the counter, so a freed item's ID isn't given out
  // again.
  AItem->FID = FNextID++;
  Notify(AItem, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* AItem)
{
  // The item is still listed here, so an override can read its Index.
  Notify(AItem, cnExtracting);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), AItem), FItems.end());
  AItem->FCollection = nullptr;
  Changed();
}
