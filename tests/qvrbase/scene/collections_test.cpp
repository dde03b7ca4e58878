/*
 * Checks a collection that holds items of different classes: creating, finding, deleting, copying
 * and streaming them. Small item classes defined here supply the cases, and the fixture registers
 * two of them, because reading a stream finds an item's class by its registered name. Class
 * objects are compared by address, and properties a class leaves unset come from its parent class
 * object. The last test joins the parts: a component writes its collection as a binary property,
 * and reading it back restores the items, their names and their path through the owner.
 */
#include <gtest/gtest.h>

#include "qvrbase/scene/collections.h"
#include "rtl/component.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// An item with a value of its own, so tests can see whether streaming and copying carry a
// descendant's data and not just the name.
class TSoundEmitterItem : public TQVRCollectionItem
{
public:
  using TQVRCollectionItem::TQVRCollectionItem;
  // Built on first use, and it asks for the parent's class object first, so the parent exists in
  // time. There is one object per class, so its address serves as the identity of the class.
  static const TQVRCollectionItemClass& StaticClass()
  {
    static const TQVRCollectionItemClass M("TSoundEmitterItem", &TQVRCollectionItem::StaticClass(),
                                           FactoryOf<TSoundEmitterItem>(), {.DisplayName = "Sound Emitter"});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void WriteToFiler(TWriter& AWriter) const override
  {
    TQVRCollectionItem::WriteToFiler(AWriter);
    // The reader takes this integer back and ignores it. Both methods must keep the same order,
    // base part, integer, volume, or later items would be read from the wrong place.
    AWriter.WriteInteger(Integer(0));
    AWriter.WriteSingle(Volume);
  }
  void ReadFromFiler(TReader& AReader) override
  {
    TQVRCollectionItem::ReadFromFiler(AReader);
    AReader.ReadInteger();
    Volume = AReader.ReadSingle();
  }
  void Assign(const TPersistent* ASource) override
  {
    // The cast gives null for a null source or another class; the volume then stays as it is and
    // the base class decides what to do with the source.
    if (auto* S = dynamic_cast<const TSoundEmitterItem*>(ASource))
      Volume = S->Volume;
    TQVRCollectionItem::Assign(ASource);
  }
  Single Volume = 1;
};

// A unique item: one in a collection keeps out a second. It also counts its Loaded calls, so a
// test can tell one call from none or two.
class TInertiaItem : public TQVRCollectionItem
{
public:
  using TQVRCollectionItem::TQVRCollectionItem;
  static const TQVRCollectionItemClass& StaticClass()
  {
    static const TQVRCollectionItemClass M("TInertiaItem", &TQVRCollectionItem::StaticClass(), FactoryOf<TInertiaItem>(),
                                           {.DisplayName = "Inertia", .DisplayCategory = "Physics", .IsUniqueItem = true});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void Loaded() override { ++LoadedCalls; }
  int LoadedCalls = 0;
};

// Turns uniqueness off again but sets no category, so a test can see an overridden and an
// inherited value side by side. The fixture leaves it unregistered, which the registry test relies
// on.
class TSpinInertiaItem : public TInertiaItem
{
public:
  using TInertiaItem::TInertiaItem;
  static const TQVRCollectionItemClass& StaticClass()
  {
    static const TQVRCollectionItemClass M("TSpinInertiaItem", &TInertiaItem::StaticClass(),
                                           FactoryOf<TSpinInertiaItem>(), {.DisplayName = "Spin Inertia", .IsUniqueItem = false});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
};

// A second collection class, used where the exact class matters: assigning between collections, an
// item's AcceptsCollection, and as a class that is no item at all.
class TOtherCollection : public TQVRCollection
{
public:
  using TQVRCollection::TQVRCollection;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TOtherCollection", &TQVRCollection::StaticClass(), FactoryOf<TOtherCollection>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
};

class TCollectionsTest : public testing::Test
{
protected:
  // Runs before each test, so the same classes are registered repeatedly; the emitter is even
  // registered twice in one go, which the registry has to reduce to one entry.
  void SetUp() override
  {
    RegisterCollectionItemClass(&TSoundEmitterItem::StaticClass());
    RegisterCollectionItemClass(&TInertiaItem::StaticClass());
    RegisterCollectionItemClass(&TSoundEmitterItem::StaticClass());
  }
};

// Puts order, classes and names into one text, such as "TInertiaItem:Heavy;", so a single
// comparison covers all three.
String CollectionsTestClasses(const TQVRCollection& ACollection)
{
  String Result;
  for (Integer I = 0; I < ACollection.Count(); ++I)
    Result += ACollection.GetItem(I)->ClassName() + ":" + ACollection.GetItem(I)->Name() + ";";
  return Result;
}

}  // namespace

TEST_F(TCollectionsTest, ItemsOfTwoClassesWriteAndReadBackWithTheirClassNames)
{
  TQVRCollection Source(nullptr);
  auto* First = static_cast<TSoundEmitterItem*>(Source.AddByClass(&TSoundEmitterItem::StaticClass()));
  Source.AddByClass(&TInertiaItem::StaticClass());
  auto* Third = static_cast<TSoundEmitterItem*>(Source.AddByClass(&TSoundEmitterItem::StaticClass()));
  First->Volume = 0.25f;
  Third->SetName("Engine hum");
  Third->Volume = 0.5f;

  TMemoryStream Stream;
  {
    // The writer lives in its own block so that it is finished, with nothing held back, before the
    // stream's bytes are examined.
    TWriter Writer(&Stream);
    Source.WriteItems(Writer);
  }
  // Built with an explicit length, because the data contains zero bytes that would end a C string
  // early.
  const String Bytes(reinterpret_cast<const char*>(Stream.Memory()), std::size_t(Stream.Size()));
  // The count, then the first class by name; the repeat of the class is its index 0.
  EXPECT_EQ(Bytes.substr(0, 3), String("\x02\x03\x06", 3));
  // The byte 0x11 is 17, the length of the class name that follows it at offsets 4 to 20.
  EXPECT_EQ(Bytes.substr(3, 1 + 17), String("\x11") + "TSoundEmitterItem");
  // The search starts at offset 20, the last letter of the first name, so it would find just a
  // second spelling of the name; the third item refers to the class by index instead.
  EXPECT_EQ(Bytes.find("TSoundEmitterItem", 20), String::npos);

  Stream.SetPosition(0);
  TQVRCollection Target(nullptr);
  // An item that was there before: the three items expected below show that reading replaces the
  // contents and does not append.
  Target.AddByClass(&TInertiaItem::StaticClass());
  {
    TReader Reader(&Stream);
    Target.ReadItems(Reader);
  }
  // The first two items were not given names and carry the display name of their class.
  EXPECT_EQ(CollectionsTestClasses(Target),
            "TSoundEmitterItem:Sound Emitter;TInertiaItem:Inertia;TSoundEmitterItem:Engine hum;");
  EXPECT_EQ(static_cast<TSoundEmitterItem*>(Target.GetItem(0))->Volume, 0.25f);
  EXPECT_EQ(static_cast<TSoundEmitterItem*>(Target.GetItem(2))->Volume, 0.5f);
  // Reading must stop exactly at the end, or whatever followed the items in a larger stream would
  // be misread.
  EXPECT_EQ(Stream.Position(), Stream.Size());
}

TEST_F(TCollectionsTest, AStreamWithAnUnknownClassOrAForeignIndexFailsAndLeavesTheCollectionEmpty)
{
  // Each case writes a broken stream by hand: a name nobody registered, an index with no class
  // before it, two items announced but one begun, and a count with no items behind it.
  struct TCase { const char* Name; std::function<void(TWriter&)> Write; };
  const TCase Cases[] = {
    {"unregistered class", [](TWriter& W) { W.WriteInteger(Integer(1)); W.WriteString("TNoSuchItem"); }},
    {"index before any class", [](TWriter& W) { W.WriteInteger(Integer(1)); W.WriteInteger(Integer(0)); }},
    {"cut off item", [](TWriter& W) { W.WriteInteger(Integer(2)); W.WriteString("TInertiaItem"); W.WriteInteger(Integer(0)); }},
    {"huge count", [](TWriter& W) { W.WriteInteger(Integer(0x7FFFFFFF)); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream Stream;
    {
      TWriter Writer(&Stream);
      C.Write(Writer);
    }
    Stream.SetPosition(0);
    TQVRCollection Target(nullptr);
    // Gives the collection something to lose: a count of 0 afterwards shows that a failed read
    // leaves neither the old item nor a part of the new ones.
    Target.AddByClass(&TSoundEmitterItem::StaticClass());
    TReader Reader(&Stream);
    EXPECT_THROW(Target.ReadItems(Reader), EStreamError);
    EXPECT_EQ(Target.Count(), 0);
  }
}

TEST_F(TCollectionsTest, TheRegistryFindsClassesWithoutRegardToCaseAndKeepsEachOnce)
{
  EXPECT_EQ(FindCollectionItemClass("tsoundemitteritem"), &TSoundEmitterItem::StaticClass());
  // Having a class object is not enough: this class was not registered, so the lookup gives null.
  EXPECT_EQ(FindCollectionItemClass("TSpinInertiaItem"), nullptr);
  int Count = 0;
  for (TClass C : CollectionItemClasses())
    Count += C == &TSoundEmitterItem::StaticClass();
  EXPECT_EQ(Count, 1);
}

TEST_F(TCollectionsTest, NamesAndClassesAreFoundWithoutRegardToCaseAndByDescent)
{
  TQVRCollection C(nullptr);
  // The descendant is item 0 and the emitter item 1. Asking for TInertiaItem finds item 0 by
  // descent.
  C.AddByClass(&TSpinInertiaItem::StaticClass());
  C.AddByClass(&TSoundEmitterItem::StaticClass());
  EXPECT_EQ(C.IndexOfName("sound emitter"), 1);
  EXPECT_EQ(C.IndexOfName("nothing"), -1);
  EXPECT_EQ(C.IndexOfClass(&TInertiaItem::StaticClass()), 0);
  EXPECT_EQ(C.IndexOfNameAndClass("SOUND EMITTER", &TQVRCollectionItem::StaticClass()), 1);
  // The name fits item 1 but the class does not, and both must hold for the same item.
  EXPECT_EQ(C.IndexOfNameAndClass("Sound Emitter", &TInertiaItem::StaticClass()), -1);
  EXPECT_EQ(C.GetByClass(&TSoundEmitterItem::StaticClass()), C.GetItem(1));
  // The descendant already present satisfies the request, so nothing is created and the count
  // stays 2.
  EXPECT_EQ(C.GetOrCreateByClass(&TInertiaItem::StaticClass()), C.GetItem(0));
  EXPECT_THROW(C.GetOrCreateByClass(&TOtherCollection::StaticClass()), EInvalidOperation);
  EXPECT_EQ(C.Count(), 2);
}

TEST_F(TCollectionsTest, ClassOperationsAreInheritedUnlessAClassSetsThem)
{
  const TQVRCollectionItemClass& Spin = TSpinInertiaItem::StaticClass();
  EXPECT_EQ(Spin.DisplayName(), "Spin Inertia");
  // No description is set, so the display name stands in for it.
  EXPECT_EQ(Spin.DisplayDescription(), "Spin Inertia");
  EXPECT_EQ(Spin.DisplayCategory(), "Physics");
  // The parent says true, so an explicit false must be told apart from a value that was left
  // unset.
  EXPECT_FALSE(Spin.IsUniqueItem());
  EXPECT_TRUE(TInertiaItem::StaticClass().IsUniqueItem());
  EXPECT_EQ(TQVRCollectionItem::StaticClass().DisplayName(), "");
  EXPECT_TRUE(Spin.AcceptsCollection(nullptr));
}

TEST_F(TCollectionsTest, AUniqueClassIsAdmittedOnceAndBlocksItsDescendants)
{
  TQVRCollection C(nullptr);
  EXPECT_TRUE(C.CanAdd(&TInertiaItem::StaticClass()));
  C.AddByClass(&TInertiaItem::StaticClass());
  EXPECT_FALSE(C.CanAdd(&TInertiaItem::StaticClass()));
  // Refused although the descendant is not unique itself: the unique TInertiaItem already in the
  // collection blocks it.
  EXPECT_FALSE(C.CanAdd(&TSpinInertiaItem::StaticClass()));
  EXPECT_TRUE(C.CanAdd(&TSoundEmitterItem::StaticClass()));
  EXPECT_FALSE(C.CanAdd(&TOtherCollection::StaticClass()));

  TQVRCollection Picky(nullptr);
  // Has no factory, since it is just asked about and no item of it is created. Its condition wants
  // exactly TOtherCollection, so the plain collection is refused and the other one accepted.
  static const TQVRCollectionItemClass PickyItem(
    "TPickyItem", &TQVRCollectionItem::StaticClass(), {},
    {.AcceptsCollection = [](const TQVRCollection* A) { return A && A->ClassType() == &TOtherCollection::StaticClass(); }});
  EXPECT_FALSE(Picky.CanAdd(&PickyItem));
  TOtherCollection Other(nullptr);
  EXPECT_TRUE(Other.CanAdd(&PickyItem));
}

TEST_F(TCollectionsTest, DeletingTheMiddleItemKeepsTheOrderAndRenumbersTheNamePaths)
{
  // The owner's name begins the items' paths, as in "Hero.QVRCollection[2]".
  TComponent Owner(nullptr);
  Owner.SetName("Hero");
  TQVRCollection C(&Owner);
  for (int I = 0; I < 3; ++I)
    C.AddByClass(&TSoundEmitterItem::StaticClass())->SetName("S" + std::to_string(I));
  EXPECT_EQ(C.GetItem(2)->GetNamePath(), "Hero.QVRCollection[2]");
  // S2 moves from index 2 to 1 and its path follows, so a path noted before a deletion may
  // afterwards name another item or none.
  C.Delete(1);
  ASSERT_EQ(C.Count(), 2);
  EXPECT_EQ(C.GetItem(0)->Name(), "S0");
  EXPECT_EQ(C.GetItem(1)->Name(), "S2");
  EXPECT_EQ(C.GetItem(1)->GetNamePath(), "Hero.QVRCollection[1]");
  EXPECT_EQ(C.GetItem(1)->IndexInCollection(), 1);
  EXPECT_THROW(C.GetItem(2), EListError);
  EXPECT_THROW(C.Delete(-1), EListError);

  // Without an owner there is no name to start from, and the path is the class name.
  TQVRCollection Unowned(nullptr);
  EXPECT_EQ(Unowned.GetNamePath(), "TQVRCollection");
}

TEST_F(TCollectionsTest, AnItemFreedByItsHolderLeavesTheCollection)
{
  TQVRCollection C(nullptr);
  TQVRCollectionItem* Item = C.AddByClass(&TSoundEmitterItem::StaticClass());
  C.AddByClass(&TInertiaItem::StaticClass());
  // The collection normally frees its items, so one deleted from outside has to take itself out;
  // otherwise the collection would keep a dangling pointer and free it again.
  delete Item;
  ASSERT_EQ(C.Count(), 1);
  EXPECT_EQ(C.GetItem(0)->ClassName(), "TInertiaItem");
  // An item outside a collection has index -1 and its class name as path.
  TSoundEmitterItem Loose(nullptr);
  EXPECT_EQ(Loose.IndexInCollection(), -1);
  EXPECT_EQ(Loose.GetNamePath(), "TSoundEmitterItem");
}

TEST_F(TCollectionsTest, AssignCopiesItemsOfTheSameCollectionClassClearsFromNilAndRefusesOthers)
{
  TQVRCollection Source(nullptr);
  static_cast<TSoundEmitterItem*>(Source.AddByClass(&TSoundEmitterItem::StaticClass()))->Volume = 0.75f;
  Source.AddByClass(&TInertiaItem::StaticClass())->SetName("Heavy");
  TQVRCollection Target(nullptr);
  // Replaced by the assignment, not kept beside the copies.
  Target.AddByClass(&TInertiaItem::StaticClass());
  Target.Assign(&Source);
  EXPECT_EQ(CollectionsTestClasses(Target), "TSoundEmitterItem:Sound Emitter;TInertiaItem:Heavy;");
  EXPECT_EQ(static_cast<TSoundEmitterItem*>(Target.GetItem(0))->Volume, 0.75f);
  // The copies are separate objects, so each collection frees its own.
  EXPECT_NE(Target.GetItem(0), Source.GetItem(0));

  TOtherCollection Other(nullptr);
  // The refusal comes before anything is cleared: the two items are still there afterwards.
  EXPECT_THROW(Target.Assign(&Other), EConvertError);
  EXPECT_EQ(Target.Count(), 2);
  Target.Assign(nullptr);
  EXPECT_EQ(Target.Count(), 0);
}

TEST_F(TCollectionsTest, LoadedReachesEveryItem)
{
  TQVRCollection C(nullptr);
  auto* Item = static_cast<TInertiaItem*>(C.AddByClass(&TInertiaItem::StaticClass()));
  C.Loaded();
  EXPECT_EQ(Item->LoadedCalls, 1);
  // The base item class cannot be added itself, and the failed call leaves no half-made item
  // behind.
  EXPECT_THROW(C.AddByClass(&TQVRCollectionItem::StaticClass()), EInvalidOperation);
  EXPECT_EQ(C.Count(), 1);
}

TEST_F(TCollectionsTest, ACollectionTravelsAsABinaryPropertyOfItsOwnersComponentStream)
{
  class THolder : public TComponent
  {
  public:
    // The collection gets the holder as its owner, which is how an item's path can begin with the
    // holder's name.
    explicit THolder(TComponent* AOwner) : TComponent(AOwner), Behaviours(this) {}
    static const TMetaClass& StaticClass()
    {
      static const TMetaClass M("TCollectionHolderForTest", &TComponent::StaticClass(), FactoryOf<THolder>());
      return M;
    }
    TClass ClassType() const override { return &StaticClass(); }
    void DefineProperties(TFiler& AFiler) override
    {
      // The same property serves both directions: the first function reads, the second writes, and
      // the condition leaves the property out when the collection is empty.
      AFiler.DefineBinaryProperty(
        "BehavioursData",
        [this](TStream& AStream) { TReader Reader(&AStream); Behaviours.ReadItems(Reader); },
        [this](TStream& AStream) { TWriter Writer(&AStream); Behaviours.WriteItems(Writer); },
        Behaviours.Count() > 0);
    }
    void Loaded() override
    {
      TComponent::Loaded();
      // The collection is not told about the end of loading by itself; its holder passes the call
      // on, and the count of 1 below checks that it arrives once.
      Behaviours.Loaded();
    }
    TQVRCollection Behaviours;
  };
  THolder Source(nullptr);
  Source.SetName("Cart");
  Source.Behaviours.AddByClass(&TInertiaItem::StaticClass())->SetName("Heavy");
  static_cast<TSoundEmitterItem*>(Source.Behaviours.AddByClass(&TSoundEmitterItem::StaticClass()))->Volume = 0.125f;
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Source);
  Stream.SetPosition(0);
  // Starts without a name; the "Cart" in the path at the end comes from the stream, together with
  // the items.
  THolder Target(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Target);
  EXPECT_EQ(CollectionsTestClasses(Target.Behaviours), "TInertiaItem:Heavy;TSoundEmitterItem:Sound Emitter;");
  EXPECT_EQ(static_cast<TSoundEmitterItem*>(Target.Behaviours.GetItem(1))->Volume, 0.125f);
  EXPECT_EQ(static_cast<TInertiaItem*>(Target.Behaviours.GetItem(0))->LoadedCalls, 1);
  EXPECT_EQ(Target.Behaviours.GetItem(0)->GetNamePath(), "Cart.QVRCollection[0]");
}
