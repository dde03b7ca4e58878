#include <gtest/gtest.h>

#include "rtl/sets.h"

// A fixed underlying type: Contains is also asked about an ordinal beyond the last element.
enum TSetTestSmall : Byte { stA, stB, stC, stD };
enum TSetTestWide {
  swFirst, sw1, sw2, sw3, sw4, sw5, sw6, sw7, sw8, sw9, sw10, sw11, sw12, sw13, sw14, sw15, sw16, sw17, sw18,
  swLast
};
using TSetTestSmallSet = TSet<TSetTestSmall, stD>;
using TSetTestWideSet = TSet<TSetTestWide, swLast>;

TEST(TSet, StoresElementsInThePascalByteLayout)
{
  static_assert(TSetTestSmallSet::Size == 1);
  static_assert(TSetTestWideSet::Size == 4);  // 20 elements: three bytes, stored as four
  static_assert(TSet<TSetTestWide, sw15>::Size == 2);
  TSetTestWideSet S{swFirst, sw9, swLast};
  const std::array<Byte, 4> Expected = {0x01, 0x02, 0x08, 0x00};
  EXPECT_EQ(S.Bytes(), Expected);
  const Byte Raw[] = {0x01, 0x02, 0xF8, 0xFF};
  const TSetTestWideSet Back = TSetTestWideSet::FromBytes(Raw);
  EXPECT_EQ(Back, S);  // bits past the last element are dropped
}

TEST(TSet, CombinesLikePascalSets)
{
  TSetTestSmallSet S;
  EXPECT_TRUE(S.Empty());
  S.Include(stB);
  S.Include(stD);
  S.Include(stD);
  EXPECT_TRUE(S.Contains(stB));
  EXPECT_FALSE(S.Contains(stA));
  S.Exclude(stB);
  EXPECT_EQ(S, TSetTestSmallSet{stD});
  const TSetTestSmallSet X{stA, stB}, Y{stB, stC};
  EXPECT_EQ(X + Y, (TSetTestSmallSet{stA, stB, stC}));
  EXPECT_EQ(X - Y, TSetTestSmallSet{stA});
  EXPECT_EQ(X * Y, TSetTestSmallSet{stB});
  EXPECT_TRUE(TSetTestSmallSet{stB} <= X);
  EXPECT_FALSE(Y <= X);
  EXPECT_FALSE(S.Contains(static_cast<TSetTestSmall>(9)));
}
