#include "qvrbase/scene/display_modes.h"

#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace {

using TVideoModeTable = TViewerFixture;

struct TFitCase { Integer Width, Height, Bits, Refresh; Integer Expected; };

}  // namespace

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

TEST_F(TVideoModeTable, TheBestFitIsTheSmallestModeAtLeastAsLargeAndDeep)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}, {1280, 1024, 16, 60}};
  const TFitCase Cases[] = {
      {800, 600, 32, 0, 1},
      {810, 600, 32, 0, 3},        // the later of two equal fits
      {810, 600, 32, 60, 3},       // a rate ends the search only on an exact size
      {1024, 768, 32, 60, 2},      // an exact size at that rate ends it
      {640, 480, 16, 0, 1},
      {1100, 800, 16, 0, 4},
      {1100, 800, 32, 0, 0},       // nothing is deep enough
      {2000, 600, 8, 0, 0},
  };
  for (const TFitCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height << "x" << C.Bits << "@" << C.Refresh);
    EXPECT_EQ(FindDisplayMode(C.Width, C.Height, C.Bits, C.Refresh), C.Expected);
  }
}

TEST_F(TVideoModeTable, IsBuiltOnceWithTheDesktopFirstAndNoTwins)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 0}};
  FDisplay->AlsoAccepted = {{320, 200, 8, 0}, {512, 384, 32, 0}};
  CollectDisplayModes();
  FDisplay->Modes.push_back({1600, 1200, 32, 0});
  CollectDisplayModes();
  ASSERT_EQ(DisplayModes().size(), 5u);
  EXPECT_EQ(DisplayModes()[0].Description, "default");
  EXPECT_EQ(DisplayModes()[0].Width, 1024);
  EXPECT_EQ(DisplayModes()[0].MaxFrequency, 60);
  EXPECT_EQ(DisplayModes()[1].Description, "800 x 600, 32 bpp");
  EXPECT_EQ(DisplayModes()[2].Description, "1024 x 768, 32 bpp");
  // The display refused a 42 x 37 mode, so the classic low modes it accepts were tried.
  EXPECT_EQ(DisplayModes()[3].Description, "320 x 200, 8 bpp");
  EXPECT_EQ(DisplayModes()[4].Description, "512 x 384, 32 bpp");

  ClearDisplayModes();
  FDisplay->AlsoAccepted.push_back({42, 37, 8, 0});
  CollectDisplayModes();
  EXPECT_EQ(DisplayModes().size(), 4u);              // a display that takes anything lists what it has
}

TEST_F(TVideoModeTable, ASwitchAsksTheEntrysRateAtMost)
{
  FDisplay->Modes = {{800, 600, 32, 60}, {640, 480, 32, 0}};
  CollectDisplayModes();
  struct TCase { Integer Asked, Sent; };
  for (const TCase C : {TCase{0, 60}, TCase{50, 50}, TCase{75, 60}}) {
    ASSERT_TRUE(SwitchDisplayMode(1, C.Asked));
    EXPECT_EQ(FDisplay->Changes.back().RefreshRate, C.Sent);
  }
  for (const Integer Asked : {0, 75}) {
    ASSERT_TRUE(SwitchDisplayMode(2, Asked));
    EXPECT_EQ(FDisplay->Changes.back().RefreshRate, 0);
  }
  EXPECT_EQ(DisplayModeInForce(), 2);
  FDisplay->Refuse = true;
  EXPECT_FALSE(SwitchDisplayMode(1, 0));
  EXPECT_EQ(DisplayModeInForce(), 2);
  RestoreDesktopDisplayMode();
  EXPECT_EQ(DisplayModeInForce(), 0);
  EXPECT_EQ(FDisplay->Restores, 1);
}
