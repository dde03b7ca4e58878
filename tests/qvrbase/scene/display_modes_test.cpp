#include "qvrbase/scene/display_modes.h"

#include <gtest/gtest.h>

TEST(DisplayModes, FindDisplayModeTakesTheClosestFitAtOrAboveAndPrefersTheExactRate)
{
  SetDisplayModes({
    {1280, 1024, 32, 60, ""},   // 0: the desktop
    {1024, 768, 32, 60, ""},    // 1
    {1024, 768, 32, 75, ""},    // 2
    {1024, 768, 16, 85, ""},    // 3
    {1600, 1200, 32, 60, ""},   // 4
    {1152, 864, 32, 70, ""},    // 5
  });
  struct TFindCase
  {
    Integer Width, Height, Bits, Rate, Expected;
  };
  const TFindCase Cases[] = {
    {1024, 768, 32, 75, 2},     // exact
    {1024, 768, 32, 60, 1},
    {1024, 768, 32, 100, 2},    // no exact rate: the highest of the best fits
    {1024, 768, 16, 85, 3},     // fewer bits fit best
    {1100, 800, 32, 60, 5},     // the next size up
    {1300, 1100, 32, 60, 4},
    {2000, 2000, 32, 60, 0},    // none fits
  };
  for (const TFindCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height << "x" << C.Bits << "@" << C.Rate);
    EXPECT_EQ(FindDisplayMode(C.Width, C.Height, C.Bits, C.Rate), C.Expected);
  }
  EXPECT_EQ(DisplayModes()[1].Description, "1024 x 768, 32 bits, 60 Hz");
  SetDisplayModes({});
  EXPECT_EQ(FindDisplayMode(640, 480, 32, 60), 0);
}
