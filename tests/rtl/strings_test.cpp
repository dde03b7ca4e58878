/*
 * Checks the Pascal-style string routines: copying, searching, deleting and inserting by one-based
 * positions, case folding, comparing, trimming, replacing and quoting. The tests are independent
 * of each other and compare results directly, with positions and counts taken beyond both ends of
 * the text. Routines with Ansi in their name and PosText are expected to fold Windows-1251
 * letters, while UpperCase, LowerCase and SameText fold ASCII alone.
 */
#include <gtest/gtest.h>

#include "rtl/strings.h"

// Index is one-based. The case with the largest 32-bit count matters because an end computed as
// index plus count would overflow.
struct TCopyCase { const char* S; Integer Index; Integer Count; const char* Expected; };
const TCopyCase CopyCases[] = {
  {"abcdef", 1, 3, "abc"},
  {"abcdef", 0, 2, "ab"},        // an index below 1 counts as 1, the count stays
  {"abcdef", -5, 2, "ab"},
  {"abcdef", 4, 100, "def"},
  {"abcdef", 6, 1, "f"},
  {"abcdef", 7, 1, ""},
  {"abcdef", 3, 0, ""},
  {"abcdef", 3, -1, ""},
  {"abcdef", 1, 2147483647, "abcdef"},
  {"", 1, 1, ""},
};

TEST(Copy, ClampsIndexAndCountLikePascal)
{
  for (const TCopyCase& C : CopyCases) {
    SCOPED_TRACE(testing::Message() << C.S << " " << C.Index << " " << C.Count);
    EXPECT_EQ(Copy(C.S, C.Index, C.Count), C.Expected);
  }
}

TEST(Pos, IsOneBasedAndZeroWhenAbsentOrEmpty)
{
  EXPECT_EQ(Pos("a", "abc"), 1);
  EXPECT_EQ(Pos("c", "abc"), 3);
  EXPECT_EQ(Pos("bc", "abc"), 2);
  EXPECT_EQ(Pos("abcd", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("x", ""), 0);
  // The third argument is the one-based place to start from, and the answer still counts from the
  // start of the text. Starts of 0 or past the end find nothing.
  EXPECT_EQ(PosEx("a", "abab", 2), 3);
  EXPECT_EQ(PosEx("a", "abab", 5), 0);
  EXPECT_EQ(PosEx("a", "abab", 0), 0);
}

TEST(DeleteAndInsert, ChangeOnlyInsideTheString)
{
  String S = "abcdef";
  Delete(S, 2, 2);
  EXPECT_EQ(S, "adef");
  Delete(S, 4, 10);
  EXPECT_EQ(S, "ade");
  // Index 0 and index 4, one past the end of "ade", delete nothing. Copy differs here, as it
  // raises a low index to 1.
  Delete(S, 0, 1);
  Delete(S, 4, 1);
  EXPECT_EQ(S, "ade");
  Insert("XY", S, 2);
  EXPECT_EQ(S, "aXYde");
  // Insert moves its index to the nearer end: -3 puts the text in front, 100 at the back.
  Insert("<", S, -3);
  Insert(">", S, 100);
  EXPECT_EQ(S, "<aXYde>");
}

// Windows-1251 bytes: А=C0 Я=DF а=E0 я=FF Ё=A8 ё=B8 Ї=AF ї=BF Ў=A1 ў=A2 Ј=A3 ј=BC Ґ=A5 ґ=B4.
TEST(AnsiUpperCase, FoldsCyrillicLettersOfTheCodePage)
{
  // The distances between the cases vary: E0 to C0 is 32, B8 to A8 is 16, A2 to A1 is 1. No single
  // offset could fold them.
  EXPECT_EQ(AnsiUpperCase("abc\xE0\xFF\xB8\xBF\xA2\xBC\xB4\x90\x83"), "ABC\xC0\xDF\xA8\xAF\xA1\xA3\xA5\x80\x81");
  EXPECT_EQ(AnsiLowerCase("ABC\xC0\xDF\xA8\xAF\xA1\xA3\xA5\x80\x81"), "abc\xE0\xFF\xB8\xBF\xA2\xBC\xB4\x90\x83");
  EXPECT_EQ(AnsiUpperCase("1_\xB9\xAB"), "1_\xB9\xAB");  // № and « are no letters
  EXPECT_EQ(UpperCase("a\xE0"), "A\xE0");                 // ASCII only
  EXPECT_EQ(LowerCase("A\xC0"), "a\xC0");
}

TEST(AnsiSameText, FoldsTheCodePageWhereSameTextFoldsAscii)
{
  EXPECT_TRUE(AnsiSameText("\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"));  // ёлка / ЁЛКА
  EXPECT_FALSE(SameText("\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0"));
  EXPECT_TRUE(SameText("Data\\File.PRJ", "data\\file.prj"));
  EXPECT_FALSE(AnsiSameText("abc", "abcd"));
  // PosText folds the code page as well, so upper-case CA C0 matches EA E0, which starts at the
  // third byte.
  EXPECT_EQ(PosText("\xCA\xC0", "\xB8\xEB\xEA\xE0"), 3);
  EXPECT_EQ(PosText("PRJ", "x.prj"), 3);
  EXPECT_TRUE(AnsiContainsText("Hello World", "WORLD"));
  EXPECT_TRUE(AnsiStartsText("HEL", "hello"));
  EXPECT_TRUE(AnsiEndsText(".PRJ", "a.prj"));
}

TEST(CompareText, OrdersByFoldedUnsignedBytes)
{
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_GT(CompareText("_", "a"), 0);  // '_' after 'A' once folded to upper case
  // Bytes compare as unsigned. As a signed char, E0 would be negative and come before z.
  EXPECT_GT(CompareStr("\xE0", "z"), 0);
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
  EXPECT_EQ(AnsiCompareText("\xE0\xE1", "\xC0\xC1"), 0);
  EXPECT_LT(AnsiCompareText("\xE0", "\xE1"), 0);
}

TEST(Trim, RemovesControlsAndBlanksAtTheEnds)
{
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // high bytes stay
}

TEST(StringReplace, ReplacesFirstOrAllWithOrWithoutCase)
{
  EXPECT_EQ(StringReplace("a.b.c", ".", "\\", {}), "a\\b.c");
  EXPECT_EQ(StringReplace("a.b.c", ".", "\\", {rfReplaceAll}), "a\\b\\c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "--", {rfReplaceAll}), "aXb--c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "--", {rfReplaceAll, rfIgnoreCase}), "a--b--c");
  EXPECT_EQ(StringReplace("\xC0\xE0", "\xE0", "-", {rfReplaceAll, rfIgnoreCase}), "--");
  // The first two letters become "a" and the search goes on behind them, where one letter is left.
  // A second pass over the result would give "a".
  EXPECT_EQ(StringReplace("aaa", "aa", "a", {rfReplaceAll}), "aa");  // no rescan of replaced text
  EXPECT_EQ(StringReplace("abc", "", "x", {rfReplaceAll}), "abc");
}

TEST(QuotedStr, DoublesInnerQuotesAndDequotesBack)
{
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiDequotedStr("'it''s'"), "it's");
  EXPECT_EQ(AnsiDequotedStr("plain"), "plain");
  // Without a closing quote the text comes back unchanged, opening quote included.
  EXPECT_EQ(AnsiDequotedStr("'open"), "'open");
}

TEST(EscapedBytes, KeepsPrintableAsciiAndShowsEveryOtherByteAsItsCode)
{
  EXPECT_EQ(EscapedBytes("Unit 3"), "Unit 3");
  // The length is passed because the text holds a zero byte, which would end a C string after the
  // first letter.
  EXPECT_EQ(EscapedBytes(std::string("a\0b\n\xC0\x7F", 6)), "a\\x00b\\x0A\\xC0\\x7F");
  // A backslash is doubled, so text that happens to hold \x cannot be taken for an escaped byte.
  EXPECT_EQ(EscapedBytes("C:\\x"), "C:\\\\x");
  EXPECT_EQ(EscapedBytes("abcdef", 3), "abc...");
}
