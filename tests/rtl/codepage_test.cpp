/*
 * Checks conversion between the active ANSI code page, UTF-8 and UTF-16, and the case folding that
 * follows that page. The first three tests count on page 1251 being active; the last one switches
 * to 1252 and must put 1251 back, because the page is shared by the whole program. One sample text
 * in two encodings feeds every pair of conversions in the first test.
 */
#include <gtest/gtest.h>

#include "rtl/codepage.h"
#include "rtl/strings.h"

// "Привет, ёж №1" in Windows-1251 and UTF-8.
const char* const Cp1251Text = "\xCF\xF0\xE8\xE2\xE5\xF2, \xB8\xE6 \xB9" "1";
// The closing 1 is a literal of its own because a hex escape swallows every hex digit after it:
// \x96 followed by 1 would be read as \x961.
const char* const Utf8Text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD1\x91\xD0\xB6 \xE2\x84\x96" "1";

TEST(AnsiToUtf8, ConvertsWindows1251BothWays)
{
  ASSERT_EQ(AnsiCodePage(), 1251);
  EXPECT_EQ(AnsiToUtf8(Cp1251Text), Utf8Text);
  EXPECT_EQ(Utf8ToAnsi(Utf8Text), Cp1251Text);
  EXPECT_EQ(AnsiToWide(Cp1251Text), u"Привет, ёж №1");
  EXPECT_EQ(WideToAnsi(u"Привет, ёж №1"), Cp1251Text);
  EXPECT_EQ(Utf8ToWide(Utf8Text), u"Привет, ёж №1");
  EXPECT_EQ(WideToUtf8(u"Привет, ёж №1"), Utf8Text);
}

TEST(AnsiToWide, MapsEveryByteOfThePageAndBack)
{
  for (int B = 1; B < 256; ++B) {
    SCOPED_TRACE(B);
    const String S(1, static_cast<char>(B));
    if (B == 0x98) {
      EXPECT_EQ(AnsiToWide(S), u"?");  // undefined in Windows-1251
      continue;
    }
    EXPECT_EQ(WideToAnsi(AnsiToWide(S)), S);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(S)), S);
  }
}

TEST(Utf8ToAnsi, TurnsUnmappableAndMalformedTextIntoQuestionMarks)
{
  // Broken input gives one question mark per rejected byte, so C0 AF gives two, while a
  // well-formed character missing from the page gives a single one whatever its length.
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD" "b"), "a?b");             // a CJK character
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");                 // one character beyond the BMP
  EXPECT_EQ(Utf8ToAnsi("\xC3"), "?");                             // cut short
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "??");                        // overlong
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");                   // an encoded surrogate
  EXPECT_EQ(Utf8ToAnsi("\xF4\x90\x80\x80"), "????");              // beyond U+10FFFF
  EXPECT_EQ(Utf8ToWide("x\xFFy"), u"x\uFFFDy");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // A lone surrogate has no UTF-8 form, so U+FFFD (EF BF BD) takes its place and the z after it
  // survives.
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"z"), "\xEF\xBF\xBDz");
  EXPECT_EQ(WideToAnsi(std::u16string(1, char16_t(0xDC00))), "?");
}

TEST(SetAnsiCodePage, SwitchesConversionAndCaseFolding)
{
  // A refused page must leave the current one in force.
  EXPECT_FALSE(SetAnsiCodePage(866));
  EXPECT_EQ(AnsiCodePage(), 1251);
  ASSERT_TRUE(SetAnsiCodePage(1252));
  EXPECT_EQ(AnsiToUtf8("\xE9\x8A"), "\xC3\xA9\xC5\xA0");  // é Š
  EXPECT_EQ(AnsiUpperCase("\xE9\x9A\xFF"), "\xC9\x8A\x9F");  // é š ÿ
  // Restores the page for whatever runs next in this process.
  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(AnsiUpperCase("\xE9"), "\xC9");  // й
  EXPECT_EQ(AnsiToUtf8("\xE9"), "\xD0\xB9");
}
