/*
 * Checks TList's growth, editing and bounds errors. Small integers stand in for pointers and are
 * never dereferenced here, so Dump can show a whole list as a line of numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "rtl/list.h"

namespace {

void* P(intptr_t AValue) { return reinterpret_cast<void*>(AValue); }
intptr_t V(void* APointer) { return reinterpret_cast<intptr_t>(APointer); }

String Dump(const TList& AList)
{
  String S;
  // An empty list gives an empty string, and a null item shows as 0.
  for (Integer I = 0; I < AList.Count(); ++I)
    S += (I ? "," : "") + std::to_string(V(AList.Items(I)));
  return S;
}

}  // namespace

TEST(TList, GrowsByFourThenSixteenThenAQuarter)
{
  TList L;
  std::vector<Integer> Capacities;
  for (int I = 0; I < 200; ++I) {
    L.Add(P(I + 1));
    if (Capacities.empty() || Capacities.back() != L.Capacity())
      Capacities.push_back(L.Capacity());
  }
  // The steps are 4 up to 12, then 16 up to 76, then a quarter rounded down: 76 + 19 = 95, 95 + 23
  // = 118.
  EXPECT_EQ(Capacities, (std::vector<Integer>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
}

TEST(TList, EditsKeepTheOrderOfTheOtherItems)
{
  TList L;
  for (int I = 1; I <= 5; ++I)
    L.Add(P(I));
  L.Insert(0, P(9));
  L.Insert(L.Count(), P(8));
  EXPECT_EQ(Dump(L), "9,1,2,3,4,5,8");
  L.Delete(3);
  EXPECT_EQ(L.Remove(P(9)), 0);
  EXPECT_EQ(L.Remove(P(42)), -1);
  EXPECT_EQ(Dump(L), "1,2,4,5,8");
  L.Exchange(0, 4);
  // Exchange has left 8,2,4,5,1. Move takes the 8 out first and then puts it at index 2 of what
  // remains.
  L.Move(0, 2);
  EXPECT_EQ(Dump(L), "2,4,8,5,1");
  EXPECT_EQ(L.IndexOf(P(5)), 3);
  // Growing the count fills the new places with null; Pack later removes the one that stays unset.
  L.SetCount(7);
  L.SetItems(5, P(3));
  EXPECT_EQ(Dump(L), "2,4,8,5,1,3,0");
  L.Pack();
  L.Sort([](void* A, void* B) { return int(V(A) - V(B)); });
  EXPECT_EQ(Dump(L), "1,2,3,4,5,8");
  EXPECT_EQ(V(L.First()), 1);
  EXPECT_EQ(V(L.Last()), 8);
  L.SetCount(2);
  EXPECT_EQ(Dump(L), "1,2");
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.Capacity(), 0);
}

TEST(TList, RaisesTheListIndexErrorOutsideItsItems)
{
  TList L;
  L.Add(P(1));
  for (Integer Bad : {-1, 1, 5}) {
    try {
      L.Items(Bad);
      FAIL() << Bad;
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Bad) + ")");
    }
  }
  EXPECT_THROW(L.Delete(1), EListError);
  EXPECT_THROW(L.Insert(2, P(3)), EListError);
  EXPECT_THROW(L.Exchange(0, 1), EListError);
  EXPECT_THROW(L.Move(0, 1), EListError);
  EXPECT_THROW(L.SetCount(-1), EListError);
  // Capacity can't go below the one item held.
  EXPECT_THROW(L.SetCapacity(0), EListError);
  EXPECT_THROW(L.SetCount(TList::MaxListSize + 1), EListError);   // a count read from a file stays bounded
  EXPECT_THROW(L.SetCapacity(INT32_MAX), EListError);
  // None of the refused calls may have changed the list.
  EXPECT_EQ(L.Count(), 1);
  TList Empty;
  EXPECT_THROW(Empty.First(), EListError);
}
