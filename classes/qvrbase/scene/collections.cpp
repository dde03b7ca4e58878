// collections.cpp - engine collections, their class operations, registry and streaming.
#include "qvrbase/scene/collections.h"

#include <algorithm>

#include "rtl/filer.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Implements owning, ordered lists of items whose classes decide what may join them. Class
// operations are looked up along the chain of item classes, so a derived class inherits what it
// leaves unset. An item enters the list in its own constructor and leaves it in its destructor,
// while Delete and Clear detach items before freeing them. CreateItem serves adding, copying and
// streaming alike. Reading finds classes by name in the registry, so a class must be registered
// before ReadItems meets it.
std::vector<TClass>& CollectionsRegistry()
{
  // Built on the first call, so classes can register during static initialisation, whatever order
  // the source files are initialised in.
  static std::vector<TClass> Registry;
  return Registry;
}

}  // namespace

// ---- TQVRCollectionItemClass ----

TQVRCollectionItemClass::TQVRCollectionItemClass(String AName, TClass AParent, TClassFactory AFactory,
                                                 TOperations AOperations, std::vector<TPropInfo> AProperties)
  : TMetaClass(std::move(AName), AParent, std::move(AFactory), std::move(AProperties)),
    FOperations(std::move(AOperations))
{
}

const TQVRCollectionItemClass* TQVRCollectionItemClass::Of(TClass AClass)
{
  // The check is what permits the cast: each class descending from TQVRCollectionItem has to
  // describe itself with a TQVRCollectionItemClass, not a plain TMetaClass. A null class gives
  // null.
  if (!AClass || !AClass->InheritsFrom(&TQVRCollectionItem::StaticClass()))
    return nullptr;
  return static_cast<const TQVRCollectionItemClass*>(AClass);
}

const TQVRCollectionItemClass* TQVRCollectionItemClass::ItemParent() const
{
  // The chain ends at TQVRCollectionItem, whose parent is TPersistent and carries no item
  // operations.
  return this == &TQVRCollectionItem::StaticClass() ? nullptr : Of(ClassParent());
}

template<class T>
const T* TQVRCollectionItemClass::InheritedOperation(T TOperations::*AOperation) const
{
  // The nearest class that sets the operation wins. The test asks whether it is set, not what it
  // holds, so a derived class can set IsUniqueItem to false and override a true from its parent.
  // The result points into the class description and is null when no class sets it.
  for (const TQVRCollectionItemClass* C = this; C; C = C->ItemParent())
    if (C->FOperations.*AOperation)
      return &(C->FOperations.*AOperation);
  return nullptr;
}

String TQVRCollectionItemClass::DisplayName() const
{
  const auto* Name = InheritedOperation(&TOperations::DisplayName);
  return Name ? **Name : String();
}

String TQVRCollectionItemClass::DisplayDescription() const
{
  const auto* Description = InheritedOperation(&TOperations::DisplayDescription);
  // Without a description of its own or an inherited one, the class shows its display name.
  return Description ? **Description : DisplayName();
}

String TQVRCollectionItemClass::DisplayCategory() const
{
  const auto* Category = InheritedOperation(&TOperations::DisplayCategory);
  return Category ? **Category : String();
}

bool TQVRCollectionItemClass::IsUniqueItem() const
{
  const auto* Unique = InheritedOperation(&TOperations::IsUniqueItem);
  return Unique ? **Unique : false;
}

bool TQVRCollectionItemClass::AcceptsCollection(const TQVRCollection* ACollection) const
{
  const auto* Accepts = InheritedOperation(&TOperations::AcceptsCollection);
  // A class that sets no rule is accepted by every collection.
  return Accepts ? (*Accepts)(ACollection) : true;
}

// ---- TQVRCollectionItem ----

const TQVRCollectionItemClass& TQVRCollectionItem::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRCollectionItem", &TPersistent::StaticClass(), {}, {});
  return M;
}

TQVRCollectionItem::TQVRCollectionItem(TQVRCollection* ACollection) : FCollection(ACollection)
{
  // Joining happens here, at the end of the list, so list order is creation order. A null
  // collection makes a free-standing item.
  if (FCollection)
    FCollection->FItems.push_back(this);
}

TQVRCollectionItem::~TQVRCollectionItem()
{
  // Covers an item that is deleted directly. Delete and Clear set FCollection to null first, so
  // this search is skipped for them.
  if (FCollection) {
    std::vector<TQVRCollectionItem*>& Items = FCollection->FItems;
    Items.erase(std::remove(Items.begin(), Items.end(), this), Items.end());
  }
}

void TQVRCollectionItem::Assign(const TPersistent* ASource)
{
  // Only the name is copied; the item stays in its own collection.
  if (auto* Source = dynamic_cast<const TQVRCollectionItem*>(ASource))
    FName = Source->FName;
  else
    TPersistent::Assign(ASource);
}

TPersistent* TQVRCollectionItem::GetOwner() const
{
  return FCollection;
}

String TQVRCollectionItem::GetNamePath() const
{
  if (!FCollection)
    return TPersistent::GetNamePath();
  // Gives paths such as Form.QVRCollection[2], the index being the item's current position, so it
  // changes when earlier items are removed.
  return Format("%s[%d]", FCollection->GetNamePath(), IndexInCollection());
}

Integer TQVRCollectionItem::IndexInCollection() const
{
  if (!FCollection)
    return -1;
  const std::vector<TQVRCollectionItem*>& Items = FCollection->FItems;
  const auto It = std::find(Items.begin(), Items.end(), this);
  return It == Items.end() ? -1 : Integer(It - Items.begin());
}

void TQVRCollectionItem::WriteToFiler(TWriter& AWriter) const
{
  AWriter.WriteInteger(Integer(0));
  AWriter.WriteString(FName);
}

void TQVRCollectionItem::ReadFromFiler(TReader& AReader)
{
  // The value is not used but has to be consumed, since WriteToFiler puts an integer before the
  // name.
  AReader.ReadInteger();
  FName = AReader.ReadString();
}

// ---- TQVRCollection ----

const TMetaClass& TQVRCollection::StaticClass()
{
  static const TMetaClass M("TQVRCollection", &TPersistent::StaticClass(), FactoryOf<TQVRCollection>());
  return M;
}

TQVRCollection::TQVRCollection(TPersistent* AOwner) : FOwner(AOwner) {}

TQVRCollection::~TQVRCollection()
{
  Clear();
}

void TQVRCollection::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    Clear();
    return;
  }
  // Only a source of exactly the same class is copied here; a derived collection goes to the base
  // class too.
  if (ASource->ClassType() != ClassType()) {
    TPersistent::Assign(ASource);
    return;
  }
  // Why: clearing first would empty the collection when it is its own source.
  if (ASource == this)
    return;
  const auto* Source = static_cast<const TQVRCollection*>(ASource);
  Clear();
  // Each copy is made with the source item's own class and then takes over its name, replacing the
  // default from CreateItem. CanAdd is not consulted.
  for (const TQVRCollectionItem* Item : Source->FItems)
    CreateItem(Item->ClassType())->Assign(Item);
}

String TQVRCollection::GetNamePath() const
{
  const String OwnerPath = FOwner ? FOwner->GetNamePath() : String();
  if (OwnerPath.empty())
    return ClassName();
  return OwnerPath + ".QVRCollection";
}

TClass TQVRCollection::ItemsClass() const
{
  return &TQVRCollectionItem::StaticClass();
}

bool TQVRCollection::CanAdd(TClass AItemClass) const
{
  const TQVRCollectionItemClass* Class = TQVRCollectionItemClass::Of(AItemClass);
  if (!Class || !Class->AcceptsCollection(this))
    return false;
  // Uniqueness is checked in both directions. If A is unique and B derives from A, a present B
  // blocks a new A here, and a present A blocks a new B in the loop below.
  if (Class->IsUniqueItem() && IndexOfClass(Class) >= 0)
    return false;
  for (const TQVRCollectionItem* Item : FItems) {
    const TQVRCollectionItemClass* Present = Item->ItemClass();
    if (Present && Present->IsUniqueItem() && Class->InheritsFrom(Present))
      return false;
  }
  return true;
}

TQVRCollectionItem* TQVRCollection::GetItem(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    throw EListError(Format("List index out of bounds (%d)", AIndex));
  return FItems[std::size_t(AIndex)];
}

TQVRCollectionItem* TQVRCollection::CreateItem(TClass AItemClass)
{
  const TQVRCollectionItemClass* Class = TQVRCollectionItemClass::Of(AItemClass);
  if (!Class)
    throw EInvalidOperation(Format("%s is not a collection item class", AItemClass ? AItemClass->ClassName() : String("nil")));
  // The new item adds itself to FItems in its constructor, so nothing is pushed here. The check
  // below catches a factory that ignored the collection, and the object is freed before the
  // exception leaves.
  TPersistent* Object = Class->Create(this);
  auto* Item = dynamic_cast<TQVRCollectionItem*>(Object);
  if (!Item || Item->FCollection != this) {
    delete Object;
    throw EInvalidOperation(Format("%s did not join the collection it was made for", Class->ClassName()));
  }
  // Why: a base constructor cannot reach the derived class's class operations, so the name is set here.
  Item->FName = Class->DisplayName();
  return Item;
}

TQVRCollectionItem* TQVRCollection::AddByClass(TClass AItemClass)
{
  return CreateItem(AItemClass);
}

TQVRCollectionItem* TQVRCollection::GetOrCreateByClass(TClass AItemClass)
{
  // An item of a derived class also counts as a match, so the result may be more specific than the
  // class asked for.
  if (TQVRCollectionItem* Item = GetByClass(AItemClass))
    return Item;
  return AddByClass(AItemClass);
}

void TQVRCollection::Delete(Integer AIndex)
{
  // GetItem throws on a bad index before anything changes. Removing the entry and clearing
  // FCollection come before the delete, so the item's destructor does not search the list again.
  TQVRCollectionItem* Item = GetItem(AIndex);
  FItems.erase(FItems.begin() + AIndex);
  Item->FCollection = nullptr;
  delete Item;
}

void TQVRCollection::Clear()
{
  std::vector<TQVRCollectionItem*> Items;
  // The list is emptied before the first item is freed, so a destructor that looks at the
  // collection finds no half-deleted neighbours, and the loop runs over a vector nobody else can
  // change.
  Items.swap(FItems);
  for (TQVRCollectionItem* Item : Items) {
    Item->FCollection = nullptr;
    delete Item;
  }
}

Integer TQVRCollection::IndexOfClass(TClass AItemClass) const
{
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->InheritsFrom(AItemClass))
      return Integer(I);
  return -1;
}

TQVRCollectionItem* TQVRCollection::GetByClass(TClass AItemClass) const
{
  const Integer Index = IndexOfClass(AItemClass);
  return Index >= 0 ? FItems[std::size_t(Index)] : nullptr;
}

Integer TQVRCollection::IndexOfName(const String& AName) const
{
  // Names are compared without regard to case and need not be unique; the first match wins.
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (AnsiSameText(FItems[I]->Name(), AName))
      return Integer(I);
  return -1;
}

Integer TQVRCollection::IndexOfNameAndClass(const String& AName, TClass AItemClass) const
{
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (AnsiSameText(FItems[I]->Name(), AName) && FItems[I]->InheritsFrom(AItemClass))
      return Integer(I);
  return -1;
}

void TQVRCollection::Loaded()
{
  // The size is read again on each pass, so items added by a Loaded call are reached too, and a
  // reallocation of the list does no harm.
  for (std::size_t I = 0; I < FItems.size(); ++I)
    FItems[I]->Loaded();
}

void TQVRCollection::WriteItems(TWriter& AWriter) const
{
  std::vector<TClass> Seen;
  AWriter.WriteInteger(Count());
  for (const TQVRCollectionItem* Item : FItems) {
    // A class name is written only at its first use, later items giving its index instead. Classes
    // A, B, A produce the count 3, then "A", "B" and 0, each followed by the item's data.
    const auto It = std::find(Seen.begin(), Seen.end(), Item->ClassType());
    if (It == Seen.end()) {
      AWriter.WriteString(Item->ClassName());
      Seen.push_back(Item->ClassType());
    } else {
      AWriter.WriteInteger(Integer(It - Seen.begin()));
    }
    Item->WriteToFiler(AWriter);
  }
}

void TQVRCollection::ReadItems(TReader& AReader)
{
  Clear();
  try {
    std::vector<TClass> Seen;
    const Integer ItemCount = AReader.ReadInteger();
    for (Integer N = 0; N < ItemCount; ++N) {
      TClass Class = nullptr;
      // The type of the next value tells the two forms apart: a string introduces a new class,
      // anything else is read as an index. Seen must grow in the same order as in WriteItems, or
      // the indexes would name other classes.
      const TValueType Next = AReader.NextValue();
      if (Next == vaString || Next == vaLString) {
        const String ClassName = AReader.ReadString();
        Class = FindCollectionItemClass(ClassName);
        if (!Class)
          throw EClassNotFound(Format("Class %s not found", ClassName));
        Seen.push_back(Class);
      } else {
        const Integer Index = AReader.ReadInteger();
        // The index comes from the stream, so it is checked against the classes read so far; a
        // reference to a later class is an error.
        if (Index < 0 || std::size_t(Index) >= Seen.size())
          throw EFilerError(Format("Collection item %d refers to class index %d; %d classes were given",
                                   N, Index, Integer(Seen.size())));
        Class = Seen[std::size_t(Index)];
      }
      CreateItem(Class)->ReadFromFiler(AReader);
    }
  } catch (...) {
    // A failed read leaves the collection empty, not partly filled; the earlier contents are
    // already gone by then.
    Clear();
    throw;
  }
}

// ---- the registry ----

void RegisterCollectionItemClass(TClass AItemClass)
{
  std::vector<TClass>& Registry = CollectionsRegistry();
  // Null and repeated registrations are ignored, so registering twice is harmless.
  if (AItemClass && std::find(Registry.begin(), Registry.end(), AItemClass) == Registry.end())
    Registry.push_back(AItemClass);
}

TClass FindCollectionItemClass(const String& AName)
{
  // Case is ignored, and of two classes with matching names the one registered first is found.
  // Null means not registered, which ReadItems turns into an exception.
  for (TClass Class : CollectionsRegistry())
    if (SameText(Class->ClassName(), AName))
      return Class;
  return nullptr;
}

const std::vector<TClass>& CollectionItemClasses()
{
  // This is the live list, not a copy; a later registration may reallocate it and invalidate
  // iterators.
  return CollectionsRegistry();
}
