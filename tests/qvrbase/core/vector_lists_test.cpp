/*
 * Exercises the typed growable arrays: storage and growth, item-wise vector arithmetic, sorting of
 * keys with companion items, and the binary archive. Many tests push one list through a chain of
 * changes, so each expected value depends on the calls before it and steps cannot be reordered
 * freely. The archive tests build the expected bytes by hand from small tagged integers, then
 * damage them to see which error the reader raises. Exact comparison is used where the arithmetic
 * has no rounding.
 */
#include "qvrbase/core/vector_lists.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "qvrbase/core/vector_geometry.h"
#include "rtl/list.h"

TEST(TBaseList, AppendsGrowByFixedStepsAndSetCountZeroesNewItems)
{
  TAffineVectorList L;
  EXPECT_EQ(L.ItemBytes(), 12);
  // Capacity grows in steps of 16 by default, so the 17th item takes it from 16 to 32. It does not
  // double or follow the count exactly.
  for (int I = 0; I < 17; ++I)
    EXPECT_EQ(L.Add(TVector3f{Single(I), 0, 0}), I);
  EXPECT_EQ(L.Capacity(), 32);
  EXPECT_EQ(L.Count(), 17);
  EXPECT_EQ(L.ByteSize(), 17 * 12);

  TVectorList V;
  // SetCount reserves just what is asked for, 10 and not 16, and zeroes the new items. Lowering
  // the count keeps the memory; only Clear gives it back.
  V.SetCount(10);
  EXPECT_EQ(V.Count(), 10);
  for (int I = 0; I < 10; ++I)
    EXPECT_TRUE(Vec4Equal(V[I], {0, 0, 0, 0}));
  V.SetCount(0);
  EXPECT_EQ(V.Capacity(), 10);
  V.Clear();
  EXPECT_EQ(V.Capacity(), 0);
  EXPECT_EQ(V.BaseList(), nullptr);

  TIntegerList Ints;
  Ints.AddTriple(1, 2, 3);
  Ints.AddPair(4, 5);
  // The arguments are start, step and number of items: 10, -3, 3 appends 10, 7, 4. A number of 0
  // appends nothing.
  Ints.AppendRange(10, -3, 3);
  Ints.AppendRange(0, 1, 0);
  ASSERT_EQ(Ints.Count(), 8);
  const Integer Expected[] = {1, 2, 3, 4, 5, 10, 7, 4};
  EXPECT_EQ(std::memcmp(Ints.List(), Expected, sizeof Expected), 0);
  EXPECT_EQ(Ints.Capacity(), 16);
}

TEST(TBaseList, DeleteSwapAndReverseMoveItemsInPlace)
{
  TIntegerList L;
  L.AppendRange(0, 1, 6);          // 0 1 2 3 4 5
  L.Delete(1);                     // 0 2 3 4 5
  L.DeleteRange(1, 2);             // 0 4 5
  // Deleting a range of length zero must leave the list as it is.
  L.DeleteRange(0, 0);
  L.Swap(0, 2);                    // 5 4 0
  L.ReverseOrder();                // 0 4 5
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetItem(0), 0);
  EXPECT_EQ(L.GetItem(1), 4);
  EXPECT_EQ(L.GetItem(2), 5);

  TAffineVectorList A;
  A.AddXYZ(1, 2, 3);
  A.AddXYZ(4, 5, 6);
  A.Insert(1, {7, 8, 9});
  A.Swap(0, 2);                    // through the swap buffer
  EXPECT_TRUE(Vec3Equal(A[0], {4, 5, 6}));
  EXPECT_TRUE(Vec3Equal(A[1], {7, 8, 9}));
  EXPECT_TRUE(Vec3Equal(A[2], {1, 2, 3}));
  EXPECT_EQ(A.IndexOf({7, 8, 9}), 1);
  EXPECT_EQ(A.IndexOf({7, 8, -9}), -1);
  // The item is not present yet, so it is appended and its new index returned.
  EXPECT_EQ(A.IndexOfOrAppend({0, 0, 1}), 3);
  A.Add(A[0]);                     // an item of the list itself, across a reallocation
  EXPECT_TRUE(Vec3Equal(A[4], {4, 5, 6}));
}

TEST(TBaseList, AssignCopiesItemsOnlyFromTheSameClass)
{
  TAffineVectorList A, B;
  A.AddXYZ(1, 2, 3);
  A.AddXYZ(4, 5, 6);
  A.SetGrowBy(5);
  B.Assign(&A);
  EXPECT_EQ(B.Count(), 2);
  // The copy is sized to the two items, although it takes over the growth step of 5 for later
  // additions.
  EXPECT_EQ(B.Capacity(), 2);
  EXPECT_EQ(B.GrowBy(), 5);
  EXPECT_TRUE(Vec3Equal(B[1], {4, 5, 6}));
  TVectorList Other;
  Other.Assign(&A);                // count taken, items not: they are zero
  EXPECT_EQ(Other.Count(), 2);
  EXPECT_TRUE(Vec4Equal(Other[1], {0, 0, 0, 0}));
  B.Assign(nullptr);
  EXPECT_EQ(B.Count(), 0);
  EXPECT_EQ(B.Capacity(), 0);
}

TEST(TBaseVectorList, BoundsSumsAndItemWiseOperations)
{
  TAffineVectorList Empty;
  TVector3f Mn, Mx;
  // An empty list gives inverted bounds, minimum +infinity and maximum -infinity, so merging them
  // with other bounds by min and max changes nothing. Callers have to check for an empty list
  // before using them as a box.
  Empty.ComputeBounds(Mn, Mx);
  EXPECT_TRUE(std::isinf(Mn.X) && Mn.X > 0 && std::isinf(Mx.Z) && Mx.Z < 0);
  EXPECT_EQ(Empty.LargestItemDistance(Empty), 0);

  TAffineVectorList A, B;
  A.AddXYZ(1, -2, 3);
  A.AddXYZ(-4, 5, 0);
  B.AddXYZ(1, 1, 1);
  B.AddXYZ(2, 2, 2);
  A.ComputeBounds(Mn, Mx);
  EXPECT_TRUE(Vec3Equal(Mn, {-4, -2, 0}));
  EXPECT_TRUE(Vec3Equal(Mx, {1, 5, 3}));
  TVector3f S;
  A.Sum(S);
  EXPECT_TRUE(Vec3Equal(S, {-3, 3, 3}));
  // Distance here is the sum of absolute differences, not the Euclidean length. The first pair
  // gives 0 + 3 + 2 = 5, the second 6 + 3 + 2 = 11, and the larger one is returned.
  EXPECT_EQ(A.LargestItemDistance(B), 6 + 3 + 2);
  A.AddListItems(B);
  EXPECT_TRUE(Vec3Equal(A[1], {-2, 7, 2}));
  // Subtracting B restores the original A, so adding B twice over gives (1, -2, 3) + (2, 2, 2) =
  // (3, 0, 5), and the factor -2 takes it back again.
  A.SubtractItems(B);
  A.AddScaledList(B, 2);
  EXPECT_TRUE(Vec3Equal(A[0], {3, 0, 5}));
  A.AddScaledItems(B, -2);
  EXPECT_TRUE(Vec3Equal(A[0], {1, -2, 3}));
  A.Translate({1, 1, 1});
  EXPECT_TRUE(Vec3Equal(A[1], {-3, 6, 1}));
  A.Scale(2);
  EXPECT_TRUE(Vec3Equal(A[1], {-6, 12, 2}));
  A.ScaleComponents({0.5f, 1, 0});
  EXPECT_TRUE(Vec3Equal(A[1], {-3, 12, 0}));
  TMatrix4f M = IdentityMatrix4f;
  M[3] = {10, 0, 0, 1};
  A.TransformPoints(M);
  EXPECT_TRUE(Vec3Equal(A[1], {7, 12, 0}));
  // Directions ignore the translation row, so the shift by 10 that just moved the points has no
  // effect this time.
  A.TransformDirections(M);
  EXPECT_TRUE(Vec3Equal(A[1], {7, 12, 0}));

  TVectorList V;                    // four-component items: only XYZ take part
  V.AddXYZW(1, 2, 3, 9);
  V.Translate({1, 1, 1});
  EXPECT_TRUE(Vec4Equal(V[0], {2, 3, 4, 9}));
}

TEST(TBaseVectorList, NormalizeSafeTurnsZeroItemsIntoTheXAxis)
{
  TAffineVectorList A;
  A.AddXYZ(0, 0, 0);
  // Length 5, so the result is (0, 0.6, 0.8). The zero item before it has no direction and gets a
  // fixed one instead of a division by zero.
  A.AddXYZ(0, 3, 4);
  A.NormalizeSafe();
  EXPECT_TRUE(Vec3Equal(A[0], {1, 0, 0}));
  EXPECT_NEAR(A[1].Y, 0.6f, 1e-6f);
  EXPECT_NEAR(A[1].Z, 0.8f, 1e-6f);
}

TEST(TBaseVectorList, LerpAndBlendAnglesTakeTheFirstListsCount)
{
  TAffineVectorList A, B, Out;
  A.AddXYZ(0, 0, 0);
  A.AddXYZ(2, 2, 2);
  B.AddXYZ(4, 0, 0);
  B.AddXYZ(4, 4, 4);
  Out.Lerp(&A, &B, 0.5f);
  ASSERT_EQ(Out.Count(), 2);
  EXPECT_TRUE(Vec3Equal(Out[0], {2, 0, 0}));
  EXPECT_TRUE(Vec3Equal(Out[1], {3, 3, 3}));
  TVectorList Foreign;
  Out.Lerp(&A, &Foreign, 0.5f);     // another class: nothing happens
  EXPECT_TRUE(Vec3Equal(Out[1], {3, 3, 3}));
  TAffineVectorList Short;
  Short.AddXYZ(8, 8, 8);
  // Item 0 blends to (4, 4, 4); item 1 has no partner and stays (2, 2, 2). The first list alone
  // decides the count.
  Out.Lerp(&A, &Short, 0.5f);       // items the second list lacks are copied from the first
  ASSERT_EQ(Out.Count(), 2);
  EXPECT_TRUE(Vec3Equal(Out[0], {4, 4, 4}));
  EXPECT_TRUE(Vec3Equal(Out[1], {2, 2, 2}));

  TAffineVectorList Angles;
  A[1] = {0.1f, 0.2f, 0.3f};
  Angles.BlendAngles(&A, &B, 0);    // an exact copy of the first list
  // 24 bytes are two items of 12. A factor of 0 has to return the very bits of the first list,
  // which a trip through quaternions and back would not guarantee.
  EXPECT_EQ(std::memcmp(Angles.List(), A.List(), 24), 0);
  B[0] = {0, 0, 0.8f};
  Angles.BlendAngles(&A, &B, 0.5f);
  EXPECT_NEAR(Angles[0].Z, 0.4f, 1e-5f);

  TMatrixList Matrices;
  // A matrix list has no item-wise blend, and it raises an error instead of returning without
  // effect.
  EXPECT_THROW(Matrices.Lerp(&Matrices, &Matrices, 0.5f), EInvalidOperation);
}

TEST(TQuaternionList, SlerpsItemsAndAddsScaledRotationsByMultiplying)
{
  TQuaternionList A, B, Out;
  TQuaternion Q0, Q90, Q45;
  QuatFromAxisAngleDeg({0, 0, 1}, Q0, 0);
  QuatFromAxisAngleDeg({0, 0, 1}, Q90, 90);
  QuatFromAxisAngleDeg({0, 0, 1}, Q45, 45);
  A.Add(Q0);
  B.Add(Q90);
  Out.Lerp(&A, &B, 0.5f);
  EXPECT_NEAR(Out[0].Z, Q45.Z, 1e-6f);
  EXPECT_NEAR(Out[0].W, Q45.W, 1e-6f);
  // Q0 is the identity, so multiplying it by half of the quarter turn leaves 45 degrees. Adding
  // components would not give a rotation of unit length.
  A.AddScaledList(B, 0.5f);         // q0 * slerp(identity, q90, 0.5)
  EXPECT_NEAR(A[0].Z, Q45.Z, 1e-6f);
  EXPECT_EQ(A.AddComponents(1, 2, 3, 4), 1);
  EXPECT_EQ(A[1].X, 1);
  EXPECT_EQ(A[1].W, 4);
}

TEST(QuickSortSingleListAndList, OrdersKeysAndMovesTheCompanionItems)
{
  TSingleList Keys;
  TList Items;
  int Objects[3];
  const Single Values[] = {0.5f, 2, 1};
  for (int I = 0; I < 3; ++I) {
    Keys.Add(Values[I]);
    Items.Add(&Objects[I]);
  }
  // Both bounds are inclusive indices, so three keys are sorted with 0 and 2. The last two keys
  // trade places and their companions must follow.
  QuickSortSingleListAndList(0, 2, Keys, Items);
  EXPECT_EQ(Keys.GetItem(0), 0.5f);
  EXPECT_EQ(Keys.GetItem(1), 1);
  EXPECT_EQ(Keys.GetItem(2), 2);
  EXPECT_EQ(Items[1], &Objects[2]);
  EXPECT_EQ(Items[2], &Objects[1]);

  // Many keys, with ties and a descending run.
  TSingleList Many;
  TList Companions;
  for (int I = 0; I < 1000; ++I) {
    Many.Add(Single((1000 - I) % 37));
    // Each companion carries its original index plus 1, which keeps the first pointer from being
    // null and lets the loop below recover the key it started with.
    Companions.Add(reinterpret_cast<void*>(std::intptr_t(I + 1)));
  }
  QuickSortSingleListAndList(0, 999, Many, Companions);
  for (int I = 1; I < 1000; ++I)
    ASSERT_LE(Many.GetItem(I - 1), Many.GetItem(I));
  for (int I = 0; I < 1000; ++I) {
    const auto Original = Integer(reinterpret_cast<std::intptr_t>(Companions[I])) - 1;
    // Recomputing the key from the companion proves that pairs moved together. Equal keys may end
    // up in either order, so no particular index is expected.
    ASSERT_EQ(Single((1000 - Original) % 37), Many.GetItem(I));
  }
  // An upper bound of 5 lies beyond the three items and is refused with an error.
  EXPECT_THROW(QuickSortSingleListAndList(0, 5, Keys, Items), EListError);
}

namespace {

String ArchiveOf(const TPersistentObject& AObject) { return AObject.SaveToString(); }

// An integer in its shortest stored form: a type byte of 2, then one signed byte. 0xFF therefore
// reads back as -1, which a case below relies on.
String TaggedInteger(Byte AValue) { return String{char(2), char(AValue)}; }

} // namespace

TEST(TBaseListArchive, HoldsVersionCountItemSizeRawItemsAndTheVectorVersion)
{
  TVectorList L;
  L.AddXYZW(1, 2, 3, 4);
  L.AddXYZW(5, 6, 7, 8);
  L.AddXYZW(-1, 0.5f, 0, 1e10f);
  const String Data = ArchiveOf(L);
  // Version 0, three items, 16 bytes each; then 48 raw bytes and a closing version number for the
  // vector class.
  String Expected = TaggedInteger(0) + TaggedInteger(3) + TaggedInteger(16);
  Expected.append(static_cast<const char*>(L.BaseList()), 48);
  Expected += TaggedInteger(0);
  EXPECT_EQ(Data, Expected);

  TVectorList Back;
  // An item already in the list must vanish on loading, since loading replaces the contents and
  // does not append.
  Back.AddXYZW(9, 9, 9, 9);
  Back.LoadFromString(Data);
  EXPECT_EQ(Back.Count(), 3);
  EXPECT_EQ(Back.Capacity(), 3);
  EXPECT_EQ(std::memcmp(Back.BaseList(), L.BaseList(), 48), 0);

  TIntegerList Empty;
  // An integer list writes no closing vector version, so an empty one is just the three header
  // integers.
  EXPECT_EQ(ArchiveOf(Empty), TaggedInteger(0) + TaggedInteger(0) + TaggedInteger(4));
  std::unique_ptr<TPersistentObject> Clone = L.CreateClone();
  auto* CloneList = dynamic_cast<TVectorList*>(Clone.get());
  ASSERT_NE(CloneList, nullptr);
  EXPECT_TRUE(Vec4Equal((*CloneList)[2], L[2]));
}

struct TBadArchiveCase { const char* Name; String Data; const char* Message; };

TEST(TBaseListArchive, RefusesUnknownVersionsForeignItemSizesAndCountsBeyondTheData)
{
  // 24 bytes are exactly two items of 12, so the cases with a count of 2 fail on their version
  // alone.
  const String Items(24, '\x01');
  const TBadArchiveCase Cases[] = {
    {"list version 1", TaggedInteger(1) + TaggedInteger(2) + TaggedInteger(12) + Items + TaggedInteger(0),
     "TAffineVectorList : unknown archive version 1"},
    {"vector version 1", TaggedInteger(0) + TaggedInteger(2) + TaggedInteger(12) + Items + TaggedInteger(1),
     "TAffineVectorList : unknown archive version 1"},
    {"item size of another class", TaggedInteger(0) + TaggedInteger(1) + TaggedInteger(16) + Items + TaggedInteger(0),
     "TAffineVectorList : archive item size 16, expected 12"},
    {"count beyond the data", TaggedInteger(0) + String{char(4), '\xff', '\xff', '\xff', '\x7f'} + TaggedInteger(12) + Items,
     "TAffineVectorList : archive holds 2147483647 items of 12 bytes but only 24 bytes follow"},
    {"negative count", TaggedInteger(0) + TaggedInteger(0xFF) + TaggedInteger(12) + Items,
     "TAffineVectorList : negative item count -1 in the archive"},
  };
  for (const TBadArchiveCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAffineVectorList L;
    try {
      L.LoadFromString(C.Data);
      ADD_FAILURE() << "no error";
    } catch (const EFilerException& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // The count has to be checked against the remaining bytes before memory is reserved; otherwise
    // the huge count would show up here as capacity.
    EXPECT_LE(L.Capacity(), 2);
  }
  TAffineVectorList Short;
  EXPECT_THROW(Short.LoadFromString(TaggedInteger(0)), EReadError);
}

TEST(TBaseListArchive, ObjectListsRecreateTheRegisteredListClassesByName)
{
  TPersistentObjectList Items;
  TAffineVectorList A;
  A.AddXYZ(1, 2, 3);
  TSingleList S;
  S.Add(0.25f);
  // The list holds pointers to objects on the stack, so it must not free them when it is
  // destroyed.
  Items.Add(&A);
  Items.Add(&S);
  const String Data = Items.SaveToString();
  TPersistentObjectList Back;
  Back.LoadFromString(Data);
  ASSERT_EQ(Back.Count(), 2);
  auto* BA = dynamic_cast<TAffineVectorList*>(Back.Items(0));
  auto* BS = dynamic_cast<TSingleList*>(Back.Items(1));
  ASSERT_TRUE(BA && BS);
  EXPECT_TRUE(Vec3Equal((*BA)[0], {1, 2, 3}));
  EXPECT_EQ(BS->GetItem(0), 0.25f);
  Back.Clean();
}

TEST(QuickSortListsAndObjects, MoveTheCompanionObjectsWithTheirKeys)
{
  TSingleList Keys;
  TPersistentObjectList Objects;
  TIntegerList A, B, C;
  const Single Values[] = {0.5f, 2, 1};
  TPersistentObject* Items[] = {&A, &B, &C};
  for (int I = 0; I < 3; ++I) {
    Keys.Add(Values[I]);
    Objects.Add(Items[I]);
  }
  QuickSortSingleListAndObjects(0, 2, Keys, Objects);
  EXPECT_EQ(Keys.GetItem(1), 1);
  EXPECT_EQ(Keys.GetItem(2), 2);
  EXPECT_EQ(Objects.Items(1), &C);
  EXPECT_EQ(Objects.Items(2), &B);

  TIntegerList IntKeys;
  // The objects stand as A, C, B after the first sort. Keys 5, -3, 0 pair with them in that order,
  // so C, holding -3, comes first.
  IntKeys.AddTriple(5, -3, 0);
  QuickSortIntegerListAndObjects(0, 2, IntKeys, Objects);
  EXPECT_EQ(IntKeys.GetItem(0), -3);
  EXPECT_EQ(Objects.Items(0), &C);
  EXPECT_THROW(QuickSortIntegerListAndObjects(0, 3, IntKeys, Objects), EListError);
}

TEST(TBaseListArchive, EveryCutOffArchiveFailsWithAnError)
{
  TAffineVectorList L;
  L.AddXYZ(1, 2, 3);
  L.AddXYZ(4, 5, 6);
  const String Data = L.SaveToString();
  // Every proper prefix is tried, from empty to one byte short, so the cut falls inside the
  // header, the items and the closing version in turn. Different errors may be raised, hence the
  // common base class.
  for (std::size_t N = 0; N < Data.size(); ++N) {
    SCOPED_TRACE(N);
    TAffineVectorList Back;
    EXPECT_THROW(Back.LoadFromString(Data.substr(0, N)), Exception);
  }
  TAffineVectorList Back;
  Back.LoadFromString(Data);
  EXPECT_EQ(Back.Count(), 2);
}
