// collections.h - owned lists of named items of mixed classes (behaviours, object effects), their
// class operations, the registry of item classes and their streaming through the filer.
// Main thread only. A collection owns its items; an item leaves its collection when freed.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "rtl/persistent.h"

class TQVRCollection;
class TQVRCollectionItem;
class TReader;
class TWriter;

// The metaclass record of an item class, with the class operations. Every class descending from
// TQVRCollectionItem has one; an operation a class does not set is inherited from its parent.
class TQVRCollectionItemClass : public TMetaClass
{
public:
  struct TOperations
  {
    std::optional<String> DisplayName = std::nullopt;                 // the base has none: ""
    std::optional<String> DisplayDescription = std::nullopt;          // unset down to the base: DisplayName
    std::optional<String> DisplayCategory = std::nullopt;             // the base: ""
    std::optional<bool> IsUniqueItem = std::nullopt;                  // the base: false
    std::function<bool(const TQVRCollection* ACollection)> AcceptsCollection = nullptr;   // the base: true
  };

  TQVRCollectionItemClass(String AName, TClass AParent, TClassFactory AFactory, TOperations AOperations,
                          std::vector<TPropInfo> AProperties = {});

  String DisplayName() const;
  String DisplayDescription() const;
  String DisplayCategory() const;
  bool IsUniqueItem() const;
  bool AcceptsCollection(const TQVRCollection* ACollection) const;

  // AClass as an item class; nullptr when it does not descend from TQVRCollectionItem.
  static const TQVRCollectionItemClass* Of(TClass AClass);

private:
  const TQVRCollectionItemClass* ItemParent() const;
  // The operation as set by this class or the nearest ancestor that sets it; nullptr when none does.
  template<class T>
  const T* InheritedOperation(T TOperations::*AOperation) const;

  TOperations FOperations;
};

class TQVRCollectionItem : public TPersistent
{
public:
  using TOwnerArg = TQVRCollection*;

  // Joins ACollection (which then owns the item). The collection's routines that create items set
  // Name to the class's display name; an item constructed directly starts with an empty Name.
  explicit TQVRCollectionItem(TQVRCollection* ACollection);
  ~TQVRCollectionItem() override;                      // leaves its collection

  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  const TQVRCollectionItemClass* ItemClass() const { return TQVRCollectionItemClass::Of(ClassType()); }

  // From another item: Name; else the persistent object's assignment.
  void Assign(const TPersistent* ASource) override;
  TPersistent* GetOwner() const override;
  // "<collection path>[<index>]" in a collection.
  String GetNamePath() const override;

  TQVRCollection* Collection() const { return FCollection; }
  const String& Name() const { return FName; }
  virtual void SetName(const String& AName) { FName = AName; }
  Integer IndexInCollection() const;                   // -1 without a collection

  // The archive version 0, then Name. Descendants write theirs after the inherited data.
  virtual void WriteToFiler(TWriter& AWriter) const;
  virtual void ReadFromFiler(TReader& AReader);
  // Called on every item after its owner was loaded.
  virtual void Loaded() {}

private:
  friend class TQVRCollection;
  TQVRCollection* FCollection = nullptr;               // not owned
  String FName;
};

class TQVRCollection : public TPersistent
{
public:
  using TOwnerArg = TPersistent*;

  explicit TQVRCollection(TPersistent* AOwner);        // AOwner: not owned, may be nullptr
  ~TQVRCollection() override;                          // frees the items

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // nullptr clears; a collection of exactly this class: cleared, then a copy of each item of the
  // source's item classes; any other source raises the persistent object's assignment error.
  void Assign(const TPersistent* ASource) override;
  TPersistent* GetOwner() const override { return FOwner; }
  // The owner's name path + ".QVRCollection", or the class name without one.
  String GetNamePath() const override;

  // The item class this collection is meant for.
  virtual TClass ItemsClass() const;
  // Refused when the class does not accept this collection, when it is unique and an item of it is
  // here, or when it descends from the class of a unique item here.
  virtual bool CanAdd(TClass AItemClass) const;

  Integer Count() const { return Integer(FItems.size()); }
  // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
  TQVRCollectionItem* GetItem(Integer AIndex) const;
  TQVRCollectionItem* operator[](Integer AIndex) const { return GetItem(AIndex); }

  // A new item of AItemClass (which must descend from TQVRCollectionItem, else EInvalidOperation).
  TQVRCollectionItem* AddByClass(TClass AItemClass);
  TQVRCollectionItem* GetOrCreateByClass(TClass AItemClass);
  void Delete(Integer AIndex);                         // frees the item
  void Clear();

  // The first item of the class or a descendant: its index (-1) / the item (nullptr).
  Integer IndexOfClass(TClass AItemClass) const;
  TQVRCollectionItem* GetByClass(TClass AItemClass) const;
  // Names compare without regard to case.
  Integer IndexOfName(const String& AName) const;
  Integer IndexOfNameAndClass(const String& AName, TClass AItemClass) const;

  void Loaded();

  // The item count, then per item its class (the name at its first occurrence, later the index of
  // that first occurrence) and its data.
  void WriteItems(TWriter& AWriter) const;
  // Clears first. Raises EClassNotFound for an unregistered class name and EFilerError for a class
  // index never given; then the collection is left empty.
  void ReadItems(TReader& AReader);

private:
  friend class TQVRCollectionItem;
  TQVRCollectionItem* CreateItem(TClass AItemClass);

  TPersistent* FOwner;                                 // not owned
  std::vector<TQVRCollectionItem*> FItems;             // owned
};

// Appends the class to the registry of item classes unless it is there.
void RegisterCollectionItemClass(TClass AItemClass);
// The first registered class whose name equals AName without regard to case; nullptr when none.
TClass FindCollectionItemClass(const String& AName);
// The registered classes in registration order.
const std::vector<TClass>& CollectionItemClasses();
