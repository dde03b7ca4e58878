// collection.h - TCollection, an owning list of items of one item class, and TCollectionItem.
// Main thread only. A collection owns and frees its items; an item leaves its collection when freed.
#pragma once

#include <functional>
#include <vector>

#include "rtl/persistent.h"

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent
{
public:
  using TOwnerArg = TCollection*;

  explicit TCollectionItem(TCollection* ACollection);   // joins ACollection (which then owns it)
  ~TCollectionItem() override;                          // leaves its collection

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TCollection* Collection() const { return FCollection; }
  void SetCollection(TCollection* ACollection);         // moves the item; ownership moves with it
  // Unique in its collection and never reused there; given when the item joins.
  Integer ID() const { return FID; }
  Integer Index() const;                                // -1 without a collection
  virtual void SetIndex(Integer AValue);                // moves the item; raises EListError for a bad index
  // The class name unless a descendant names its items.
  virtual String DisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const String& AValue);
  String GetNamePath() const override;                  // "<collection path>[<index>]"
  TPersistent* GetOwner() const override;

protected:
  // Reports a change of this item (or, with AAllItems, of every item) to the collection's Update.
  void Changed(bool AAllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;                   // not owned
  Integer FID = 0;
};

class TCollection : public TPersistent
{
public:
  // AItemClass must inherit from TCollectionItem; items are created through its factory.
  explicit TCollection(TClass AItemClass);
  ~TCollection() override;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TClass ItemClass() const { return FItemClass; }
  Integer Count() const { return Integer(FItems.size()); }
  TCollectionItem* Items(Integer AIndex) const;         // raises EListError "List index out of bounds (%d)"
  void SetItems(Integer AIndex, const TCollectionItem* AValue) { Items(AIndex)->Assign(AValue); }
  TCollectionItem* Add();
  TCollectionItem* Insert(Integer AIndex);
  void Delete(Integer AIndex);
  void Clear();
  TCollectionItem* FindItemID(Integer AID) const;       // nullptr when absent
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();                                     // the last one reports Update(nullptr)
  Integer UpdateCount() const { return FUpdateCount; }

  // From another collection: clears and adds an assigned copy of each of its items.
  void Assign(const TPersistent* ASource) override;
  // The owner's name path and the owner's property that holds this collection, else the class name.
  String GetNamePath() const override;
  TPersistent* GetOwner() const override { return nullptr; }
  TPersistent* Owner() const { return GetOwner(); }

  // Called with the changed item, or nullptr when any number of items changed; not while updating.
  std::function<void(TCollection* ASender, TCollectionItem* AItem)> OnUpdate;

protected:
  virtual void Update(TCollectionItem* AItem);
  virtual void Notify(TCollectionItem* AItem, TCollectionNotification AAction) { (void)AItem; (void)AAction; }
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* AItem);
  void RemoveItem(TCollectionItem* AItem);

  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;                 // owned
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
};

// A collection whose owner is the persistent object that holds it.
class TOwnedCollection : public TCollection
{
public:
  TOwnedCollection(TPersistent* AOwner, TClass AItemClass) : TCollection(AItemClass), FOwner(AOwner) {}

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TPersistent* GetOwner() const override { return FOwner; }

private:
  TPersistent* FOwner;                                  // not owned
};
