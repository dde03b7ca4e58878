/*
 * Checks helpers that store strings, integers, tags and text lines in a stream. Strings carry a
 * four-byte length, low byte first, and tags are such strings compared without regard to case.
 * Reading and writing share one position, so a test rewinds before it reads back.
 */
#include "qvrbase/core/stream_helpers.h"

#include <gtest/gtest.h>

TEST(StreamStrings, WriteALengthAndTheBytesAndReadThemBack)
{
  TStringStream S;
  WriteStreamString(&S, "GameMapBegin");
  // The explicit size 16 is needed because the literal contains zero bytes: 4 for the length and
  // 12 for the text.
  EXPECT_EQ(S.DataString(), String("\x0C\0\0\0GameMapBegin", 16));
  WriteStreamString(&S, "");
  WriteStreamWideString(&S, u"\u0416x");
  WriteStreamInt(&S, -5);
  S.SetPosition(0);
  EXPECT_EQ(ReadStreamString(&S), "GameMapBegin");
  EXPECT_EQ(ReadStreamString(&S), "");
  EXPECT_EQ(ReadStreamWideString(&S), u"\u0416x");
  EXPECT_EQ(ReadStreamInt(&S), -5);
  EXPECT_EQ(ReadStreamString(&S), "");        // fewer than 4 bytes left
  EXPECT_EQ(ReadStreamInt(&S), 0);
  EXPECT_EQ(ReadStreamString(nullptr), "");
  WriteStreamString(nullptr, "ignored");
}

TEST(StreamStrings, AStreamThatEndsInsideAStringGivesTheShorterString)
{
  TStringStream Past(String("\x10\0\0\0abc", 7));
  EXPECT_EQ(ReadStreamString(&Past), "abc");
  EXPECT_EQ(Past.Position(), 7);
  TStringStream Huge(String("\xFF\xFF\xFF\x7F", 4));
  EXPECT_EQ(ReadStreamString(&Huge), "");
  // The count asks for 2 units, or 4 bytes, and 3 are left. One whole unit is returned, and the
  // odd byte is consumed as well.
  TStringStream Wide(String("\x02\0\0\0a\0b", 7));
  EXPECT_EQ(ReadStreamWideString(&Wide), u"a");
  EXPECT_EQ(Wide.Position(), 7);
  // A length of -1 gives an empty string and consumes the length alone, so the bytes after it stay
  // unread.
  TStringStream Negative(String("\xFF\xFF\xFF\xFFrest", 8));
  EXPECT_EQ(ReadStreamString(&Negative), "");
  EXPECT_EQ(Negative.Position(), 4);
}

TEST(StreamTags, PeekOrConsumeATagWithoutRegardToCase)
{
  TStringStream S;
  WriteStreamString(&S, "GameMapBegin");
  WriteStreamInt(&S, 7);
  S.SetPosition(0);
  EXPECT_TRUE(ReadStreamTag(&S, "gamemapbegin", false));
  EXPECT_EQ(S.Position(), 0);
  EXPECT_FALSE(ReadStreamTag(&S, "GameMapEnd", true));
  // Same length, last letter different: a mismatch leaves the position alone even when asked to
  // consume.
  EXPECT_FALSE(ReadStreamTag(&S, "GameMapBegiX", true));
  EXPECT_EQ(S.Position(), 0);
  EXPECT_TRUE(ReadStreamTag(&S, "GAMEMAPBEGIN", true));
  EXPECT_EQ(ReadStreamInt(&S), 7);
  EXPECT_FALSE(ReadStreamTag(&S, "x", true));
  EXPECT_EQ(S.Position(), S.Size());
}

TEST(StreamTags, ScanForwardToATagAtAnyOffset)
{
  TStringStream S;
  S.WriteRawString("\x05junk\x0C");                // a stray length byte just before the tag
  WriteStreamString(&S, "GameMapEnd");
  WriteStreamInt(&S, 1);
  WriteStreamString(&S, "GameMapEnd");
  WriteStreamInt(&S, 2);
  S.SetPosition(0);
  ASSERT_TRUE(SeekStreamTag(&S, "gamemapend"));
  // 6 stray bytes, then 4 for the length and 10 for the name. The search stops behind the tag,
  // ready for the value that follows it.
  EXPECT_EQ(S.Position(), 6 + 14);
  EXPECT_EQ(ReadStreamInt(&S), 1);
  ASSERT_TRUE(SeekStreamTag(&S, "GameMapEnd"));
  EXPECT_EQ(ReadStreamInt(&S), 2);
  S.SetPosition(0);
  EXPECT_FALSE(SeekStreamTag(&S, "Absent"));
  EXPECT_EQ(S.Position(), S.Size());

  // A tag beyond the first block of the scan and one cut off by the end.
  TStringStream Big(String(3 << 20, 'z'));
  Big.SetPosition(Big.Size());
  WriteStreamString(&Big, "Far");
  Big.WriteRawString(String("\x05\0\0\0Cut", 7));
  // Starting at an odd offset shows that the scan isn't tied to aligned positions.
  Big.SetPosition(1);
  EXPECT_TRUE(SeekStreamTag(&Big, "far"));
  EXPECT_EQ(Big.Position(), (3 << 20) + 7);
  EXPECT_FALSE(SeekStreamTag(&Big, "CutXY"));
  EXPECT_EQ(Big.Position(), Big.Size());
}

TEST(StreamLines, ReadBackWhatWasWrittenWithEitherTerminator)
{
  TStringStream S;
  WriteStreamLine(&S, "a");
  WriteStreamLine(&S, "");
  WriteStreamLine(&S, "b");
  S.SetPosition(0);
  EXPECT_EQ(ReadStreamLine(&S), "a");
  EXPECT_EQ(ReadStreamLine(&S), "");
  EXPECT_EQ(ReadStreamLine(&S), "b");
  EXPECT_EQ(S.Position(), S.Size());

  // The pair \n\r counts as one terminator; taken as two it would put an empty line before "two".
  // The last line ends with the stream.
  TStringStream Mixed(String("one\n\rtwo\nthree\rfour"));
  EXPECT_EQ(ReadStreamLine(&Mixed), "one");
  EXPECT_EQ(ReadStreamLine(&Mixed), "two");
  EXPECT_EQ(ReadStreamLine(&Mixed), "three");
  EXPECT_EQ(ReadStreamLine(&Mixed), "four");

  TStringStream LoneLf(String("last\n"));
  EXPECT_EQ(ReadStreamLine(&LoneLf), "last");
  EXPECT_EQ(LoneLf.Position(), LoneLf.Size());
}
