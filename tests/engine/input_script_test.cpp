/*
 * Feeds script text to ReadInputScript and checks the settings and events it fills in, or the
 * error it gives. No file is opened here: the name passed along serves as the prefix of the
 * messages.
 */
#include "engine/input_script.h"

#include <gtest/gtest.h>

namespace {

TEST(InputScript, ReadsEveryActionInFrameOrder)
{
  TXInputScript S;
  String Error;
  // Mixes both line endings, a comment and a blank line. The fps and speed lines set fields of the
  // script and add no event, which leaves ten events.
  ASSERT_TRUE(ReadInputScript("fps 20\r\nspeed 4\n# a drag\n\n10 down left 100 90\n11 move 200 150\n12 up right 200 150\n"
                              "12 click middle 5 6\n30 key ctrl+1\n40 wheel -2 320 240\n50 shot a.png\n60 report\n"
                              "61 keydown LEFT\n70 keyup LEFT\n",
                              "play.txt", S, Error))
      << Error;
  EXPECT_EQ(S.Fps, 20);
  EXPECT_EQ(S.Speed, 4);
  ASSERT_EQ(S.Events.size(), 10u);
  EXPECT_EQ(S.Events[0].Kind, iekDown);
  EXPECT_EQ(S.Events[0].Frame, 10);
  EXPECT_EQ(S.Events[0].X, 100);
  EXPECT_EQ(S.Events[0].Y, 90);
  EXPECT_EQ(S.Events[2].Button, 1);
  EXPECT_EQ(S.Events[3].Button, 2);
  EXPECT_EQ(S.Events[4].Kind, iekKey);
  EXPECT_EQ(S.Events[4].Key, '1');
  // The "ctrl+" prefix ends up in Modifiers as 4, apart from the key itself.
  EXPECT_EQ(S.Events[4].Modifiers, 4);
  EXPECT_EQ(S.Events[5].Notches, -2);
  EXPECT_EQ(S.Events[6].File, "a.png");
  EXPECT_EQ(S.Events[7].Kind, iekReport);
  EXPECT_EQ(S.Events[8].Kind, iekKeyDown);
  // LEFT is stored as its virtual key code, 37.
  EXPECT_EQ(S.Events[8].Key, 37);
  EXPECT_EQ(S.Events[9].Kind, iekKeyUp);
}

TEST(InputScript, RefusesAMalformedLineWithItsNumber)
{
  const struct { const char* Text; const char* Error; } Cases[] = {
    {"fps 0\n", "s.txt:1: \"fps N\" needs 1 to 1000 frames a second"},
    {"speed 17\n", "s.txt:1: \"speed N\" needs 1 to 16"},
    {"\n5 hop\n", "s.txt:2: unknown action \"hop\""},
    {"5 down up 1 2\n", "s.txt:1: \"down\" needs a button"},
    {"5 move 1\n", "s.txt:1: \"move\" needs a window point X Y"},
    {"5 key nokey\n", "s.txt:1: \"key\" needs a key name"},
    {"5 keyup\n", "s.txt:1: \"keyup\" needs a key name"},
    {"9 report\n5 report\n", "s.txt:2: frame 5 comes before frame 9"},
    {"5 report now\n", "s.txt:1: more than the action's fields"},
    {"x report\n", "s.txt:1: a line starts with a frame number"},
    {"5 shot\n", "s.txt:1: \"shot\" needs the name of the PNG file"},
  };
  for (const auto& C : Cases) {
    TXInputScript S;
    String Error;
    EXPECT_FALSE(ReadInputScript(C.Text, "s.txt", S, Error)) << C.Text;
    // Searching back from position 0 matches only at the start, so a message may go on after the
    // expected text.
    EXPECT_EQ(Error.rfind(C.Error, 0), 0u) << Error;
  }
}

}  // namespace
