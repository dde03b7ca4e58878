/*
 * Exercises an owning collection: item order, ids, change reports and copying. TNamedItem gives
 * the items a visible text, and Names joins those texts so that one string comparison checks both
 * content and order. Ids are handed out in order of creation and stay with their items, while an
 * index is only the current position. Changes reach OnUpdate at once, or as one report when they
 * fall between BeginUpdate and EndUpdate.
 */
#include <gtest/gtest.h>

#include "rtl/collection.h"

namespace {

class TNamedItem : public TCollectionItem
{
public:
  using TCollectionItem::TCollectionItem;
  static const TMetaClass& StaticClass()
  {
    // Calling the base's StaticClass here makes sure the parent metaclass exists before this one
    // points to it.
    static const TMetaClass M("TNamedItem", &TCollectionItem::StaticClass(), FactoryOf<TNamedItem>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  String DisplayName() const override { return FText.empty() ? TCollectionItem::DisplayName() : FText; }
  void SetDisplayName(const String& AValue) override
  {
    // The text is stored before the base call because that call raises OnUpdate, and the handler
    // may already ask for DisplayName.
    FText = AValue;
    TCollectionItem::SetDisplayName(AValue);
  }
  void Assign(const TPersistent* ASource) override
  {
    if (auto* S = dynamic_cast<const TNamedItem*>(ASource))
      FText = S->FText;
    else
      TCollectionItem::Assign(ASource);
  }

private:
  String FText;
};

String Names(const TCollection& C)
{
  String S;
  for (Integer I = 0; I < C.Count(); ++I)
    S += (I ? "," : "") + C.Items(I)->DisplayName();
  return S;
}

}  // namespace

TEST(TCollection, KeepsIdsWhileItemsMove)
{
  TCollection C(&TNamedItem::StaticClass());
  for (const char* N : {"a", "b", "c", "d"})
    C.Add()->SetDisplayName(N);
  EXPECT_EQ(C.Items(2)->ID(), 2);
  C.Items(3)->SetIndex(0);
  EXPECT_EQ(Names(C), "d,a,b,c");
  EXPECT_EQ(C.Items(0)->ID(), 3);
  EXPECT_EQ(C.Items(0)->Index(), 0);
  // Removes "a", the item with id 0, which is why the search for id 0 finds nothing later on.
  C.Delete(1);
  EXPECT_EQ(Names(C), "d,b,c");
  C.Add()->SetDisplayName("e");
  EXPECT_EQ(C.FindItemID(4)->DisplayName(), "e");   // ids are never reused
  EXPECT_EQ(C.FindItemID(0), nullptr);
  // The sixth item created, so its id is 5 although it lands at index 1.
  C.Insert(1)->SetDisplayName("f");
  EXPECT_EQ(Names(C), "d,f,b,c,e");
  EXPECT_EQ(C.Items(1)->ID(), 5);
  EXPECT_EQ(C.Items(1)->GetNamePath(), "TCollection[1]");
  // With five items the last valid index is 4; moving to 5 is refused, not clamped.
  EXPECT_THROW(C.Items(0)->SetIndex(5), EListError);
  EXPECT_THROW(C.Items(5), EListError);
  EXPECT_THROW(C.Insert(7), EListError);

  delete C.Items(0);   // an item freed on its own leaves the collection
  EXPECT_EQ(Names(C), "f,b,c,e");
  // Created without a collection and without a text, so once attached it shows its class name, the
  // fallback in TCollectionItem.
  auto* Loose = new TNamedItem(nullptr);
  Loose->SetCollection(&C);
  EXPECT_EQ(C.Count(), 5);
  EXPECT_EQ(Loose->Collection(), &C);
  EXPECT_EQ(Loose->DisplayName(), "TNamedItem");
}

TEST(TCollection, ReportsUpdatesOnlyOutsideBeginEndUpdate)
{
  TCollection C(&TNamedItem::StaticClass());
  std::vector<String> Seen;
  // A null item means that the collection as a whole changed, logged as "*"; a change inside one
  // item passes that item.
  C.OnUpdate = [&Seen](TCollection*, TCollectionItem* AItem) { Seen.push_back(AItem ? AItem->DisplayName() : "*"); };
  TCollectionItem* A = C.Add();
  A->SetDisplayName("a");
  EXPECT_EQ(Seen, (std::vector<String>{"*", "a"}));
  Seen.clear();
  C.BeginUpdate();
  C.Add();
  C.Add();
  // Two additions and this move would make three reports; EndUpdate merges them into one.
  A->SetIndex(2);
  C.EndUpdate();
  EXPECT_EQ(Seen, (std::vector<String>{"*"}));
  Seen.clear();
  A->SetIndex(0);
  EXPECT_EQ(Seen, (std::vector<String>{"*"}));
}

TEST(TCollection, AssignsCopiesOfTheItemsOfAnotherCollection)
{
  TCollection A(&TNamedItem::StaticClass()), B(&TNamedItem::StaticClass());
  A.Add()->SetDisplayName("x");
  A.Add()->SetDisplayName("y");
  B.Add()->SetDisplayName("old");
  B.Assign(&A);
  EXPECT_EQ(Names(B), "x,y");
  EXPECT_NE(B.Items(0), A.Items(0));
  // A source that is not a collection cannot be converted, and the same error class covers that as
  // in other failed conversions.
  TPersistent Plain;
  EXPECT_THROW(B.Assign(&Plain), EConvertError);
  B.Clear();
  EXPECT_EQ(B.Count(), 0);
  EXPECT_THROW(TCollection Wrong(&TPersistent::StaticClass()), EInvalidOperation);
}
