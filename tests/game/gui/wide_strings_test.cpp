/*
 * Pins down the edge cases of a wide string list with attached objects and of free search, copy
 * and replace routines. The list counts from 0 and tolerates indexes outside its range, while the
 * routines count characters from 1 and use 0 for "not found".
 */
#include "game/gui/wide_strings.h"

#include <gtest/gtest.h>

TEST(TWideStrings, PutsOutsideTheRangeAppendInsteadOfFailing)
{
  TWideStrings List;
  int A = 0, B = 0;
  EXPECT_EQ(List.Add(u"one"), 0);
  EXPECT_EQ(List.AddObject(u"two", &A), 1);
  // Index -1 and an index equal to the count both append, giving entries 2 and 3. PutObject at 7
  // appends entry 4 with an empty text to carry the object.
  List.Put(-1, u"three");
  List.Put(List.GetCount(), u"four");
  List.Put(0, u"ONE");
  List.PutObject(7, &B);
  ASSERT_EQ(List.GetCount(), 5);
  EXPECT_EQ(List.Get(0), u"ONE");
  EXPECT_EQ(List.Get(2), u"three");
  EXPECT_EQ(List.Get(4), u"");
  EXPECT_EQ(List.Get(5), u"");
  EXPECT_EQ(List.GetObject(4), &B);
  EXPECT_EQ(List.GetObject(-1), nullptr);
  EXPECT_EQ(List.IndexOf(u"four"), 3);
  EXPECT_EQ(List.IndexOf(u"FOUR"), -1);            // unit by unit, no case folding
  EXPECT_EQ(List.IndexOfObject(&A), 1);
  // Deleting "two" takes its object along and moves "three" down to index 1; deleting index 9
  // changes nothing.
  List.Delete(1);
  List.Delete(9);
  EXPECT_EQ(List.IndexOfObject(&A), -1);
  EXPECT_EQ(List.Get(1), u"three");
  List.Clear();
  EXPECT_EQ(List.GetCount(), 0);
}

TEST(WideStringRoutines, SearchAndCopyCountFromOne)
{
  EXPECT_EQ(WidePos(u"b", u"abcb"), 2);
  EXPECT_EQ(WidePos(u"", u"abc"), 0);
  EXPECT_EQ(WidePos(u"a", u""), 0);
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 3), 4);
  // A match at the last character is found from there; one past the end finds nothing.
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 4), 4);
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 5), 0);
  EXPECT_EQ(WidePosEx(u"b", u"abcb", 0), 0);
  EXPECT_EQ(WideCopy(u"abcdef", 2, 3), u"bcd");
  // A start of 0 acts like 1, and a count running past the end is cut to what is left.
  EXPECT_EQ(WideCopy(u"abcdef", 0, 2), u"ab");
  EXPECT_EQ(WideCopy(u"abcdef", 5, 10), u"ef");
  EXPECT_EQ(WideCopy(u"abcdef", 7, 1), u"");
  EXPECT_EQ(WideCopy(u"abcdef", 1, -1), u"");
  EXPECT_EQ(WideLastChar(u"xy"), u'y');
  EXPECT_EQ(WideLastChar(u""), 0);
  // Codes 0, 9 and 32 count as blanks; line feed and the no-break space do not.
  EXPECT_TRUE(IsWideBlank(0) && IsWideBlank(9) && IsWideBlank(32));
  EXPECT_FALSE(IsWideBlank(10) || IsWideBlank(0xA0));
  EXPECT_EQ(WideUpperCase(u"abc\u0436\u00E9\u03C9"), u"ABC\u0416\u00C9\u03A9");
}

TEST(WideStringRoutines, ReplacesFirstAllIgnoringCaseOrWholeWords)
{
  struct TCase { const char16_t* Source; const char16_t* Old; const char16_t* New; int Flags; bool Whole; const char16_t* Result; };
  // Replacing resumes after the match just replaced, so "aaa" with "aa" becomes "b" plus the
  // left-over "a". In "cats cat" the rejected match inside "cats" does not use up the single
  // replacement.
  const TCase Cases[] = {
    {u"a-a-a", u"a", u"b", 0, false, u"b-a-a"},
    {u"a-a-a", u"a", u"b", cWideReplaceAll, false, u"b-b-b"},
    {u"\u0416a \u0436A", u"\u0436a", u"x", cWideReplaceAll | cWideReplaceIgnoreCase, false, u"x x"},
    {u"\u0416a \u0436A", u"\u0436a", u"x", cWideReplaceAll, false, u"\u0416a \u0436A"},
    {u"cat concat cat\tcat", u"cat", u"dog", cWideReplaceAll, true, u"dog concat dog\tdog"},
    {u"cats cat", u"cat", u"dog", 0, true, u"cats dog"},
    {u"xcat", u"cat", u"dog", cWideReplaceAll, true, u"xcat"},
    {u"abc", u"", u"x", cWideReplaceAll, false, u"abc"},
    {u"", u"a", u"x", cWideReplaceAll, false, u""},
    {u"aaa", u"aa", u"b", cWideReplaceAll, false, u"ba"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(C.Source)));
    EXPECT_EQ(WideStringReplace(C.Source, C.Old, C.New, C.Flags, C.Whole), C.Result);
  }
}
