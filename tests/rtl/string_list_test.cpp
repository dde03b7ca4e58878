/*
 * Checks string lists: sorted and unsorted order, duplicates, name and value lines, splitting and
 * joining of text, change events, attached objects and loading and saving. Tests fill a list, edit
 * it and compare its content through Lines, which puts a bar between the lines. Letters beyond
 * ASCII are given as Windows-1251 bytes, so case folding is tested on the code page and not on the
 * encoding of the source. Errors are checked by their exact text, and a refused edit has to leave
 * the list as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"
#include "test_support.h"

namespace {

// Windows-1251 bytes.
const String ZheUpper = "\xC6", ZheLower = "\xE6";     // Ж ж
const String YoUpper = "\xA8", YoLower = "\xB8";       // Ё ё
const String YaUpper = "\xDF", YaLower = "\xFF";       // Я я

// An empty list and a list of one empty line both give "", so only Count can tell them apart.
String Lines(const TStrings& L)
{
  String S;
  for (Integer I = 0; I < L.Count(); ++I)
    S += (I ? "|" : "") + L[I];
  return S;
}

}  // namespace

TEST(TStringList, SortedCaseInsensitiveListsHandleDuplicatesByMode)
{
  struct TCase { TDuplicates Mode; const char* Name; Integer Count; };
  // The seven lines added below make four groups when case is ignored: b with Zhe twice, Ya twice,
  // a twice and Yo with x once. Hence 4 lines without duplicates and 7 with them.
  const TCase Cases[] = {{dupIgnore, "ignore", 4}, {dupAccept, "accept", 7}, {dupError, "error", 4}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringList L;
    L.SetSorted(true);
    L.SetDuplicates(C.Mode);
    for (const String& S : {"b" + ZheLower, YaUpper, String("B") + ZheUpper, String("a"), YoUpper + "x", YaLower, String("A")}) {
      // The catch sits inside the loop, so after a refused duplicate the remaining lines are still
      // added and dupError ends with 4 lines, as dupIgnore does.
      try {
        L.Add(S);
      } catch (const EStringListError& E) {
        EXPECT_EQ(C.Mode, dupError);
        EXPECT_EQ(E.Message(), "String list does not allow duplicates");
      }
    }
    EXPECT_EQ(L.Count(), C.Count);
    for (Integer I = 1; I < L.Count(); ++I)
      EXPECT_LE(AnsiCompareText(L[I - 1], L[I]), 0) << L[I - 1] << " before " << L[I];
    Integer At = -1;
    EXPECT_TRUE(L.Find("B" + ZheLower, At));
    EXPECT_EQ(AnsiCompareText(L[At], "b" + ZheUpper), 0);
    EXPECT_EQ(L.IndexOf(YoLower + "X"), L.IndexOf(YoUpper + "x"));
    // Without this check the comparison above would also hold if both lookups gave -1.
    EXPECT_GE(L.IndexOf(YoLower + "X"), 0);
    // A failed Find still sets At, to the place where the line would have to be inserted.
    EXPECT_FALSE(L.Find("c", At));
    ASSERT_GT(At, 0);   // where "c" belongs: after the B lines, before the Cyrillic ones
    EXPECT_LT(AnsiCompareText(L[At - 1], "c"), 0);
    EXPECT_GT(AnsiCompareText(L[At], "c"), 0);
  }
  TStringList Ignore;
  Ignore.SetSorted(true);
  Ignore.Add("x");
  EXPECT_EQ(Ignore.Add("X"), 0);   // dupIgnore answers the line already there
  EXPECT_EQ(Lines(Ignore), "x");
}

TEST(TStringList, CaseSensitiveListsKeepBothCases)
{
  TStringList L;
  L.SetCaseSensitive(true);
  L.SetSorted(true);
  L.SetDuplicates(dupError);
  L.Add(ZheLower);
  L.Add(ZheUpper);
  L.Add("b");
  L.Add("B");
  EXPECT_EQ(L.Count(), 4);
  EXPECT_EQ(L.IndexOf(ZheUpper) != L.IndexOf(ZheLower), true);
  EXPECT_THROW(L.Add("B"), EStringListError);
  L.SetCaseSensitive(false);   // re-sorts and now finds without regard to case
  EXPECT_GE(L.IndexOf(ZheUpper), 0);
  // The two spellings of b have to be neighbours at the front, in whichever order the new sort
  // left them.
  EXPECT_EQ(AnsiCompareText(L[0], L[1]), 0);
}

TEST(TStringList, SortedListsRefuseEditsByPosition)
{
  TStringList L;
  L.SetSorted(true);
  L.Add("b");
  L.Add("a");
  EXPECT_EQ(Lines(L), "a|b");
  // The plus turns each lambda without captures into a plain function pointer, which gives the
  // list one common element type.
  for (auto Edit : {+[](TStringList& A) { A.Insert(0, "z"); }, +[](TStringList& A) { A.SetStrings(0, "z"); },
                    +[](TStringList& A) { A.Move(0, 1); }}) {
    try {
      Edit(L);
      FAIL();
    } catch (const EStringListError& E) {
      EXPECT_EQ(E.Message(), "Operation not allowed on sorted list");
    }
  }
  EXPECT_EQ(Lines(L), "a|b");   // nothing lost
  try {
    // With two lines the valid indexes are 0 and 1, so 2 is the first one out of bounds.
    L.Delete(2);
    FAIL();
  } catch (const EStringListError& E) {
    EXPECT_EQ(E.Message(), "List index out of bounds (2)");
  }
}

TEST(TStrings, ReadsAndWritesNameValueLines)
{
  TStringList L;
  L.SetText("Width=640\r\nheight=480\r\nplain\r\nTitle=a=b\r\nEmpty=\r\n");
  EXPECT_EQ(L.Values("WIDTH"), "640");
  // A line splits at its first separator, so later ones belong to the value.
  EXPECT_EQ(L.Values("title"), "a=b");
  EXPECT_EQ(L.Values("plain"), "");
  EXPECT_EQ(L.Names(2), "");
  EXPECT_EQ(L.Names(3), "Title");
  EXPECT_EQ(L.ValueFromIndex(3), "a=b");
  EXPECT_EQ(L.IndexOfName("Height"), 1);
  // Values gives "" both for an empty value and for a line without a separator. IndexOfName tells
  // them apart: 4 for Empty, -1 for plain.
  EXPECT_EQ(L.IndexOfName("Empty"), 4);
  EXPECT_EQ(L.IndexOfName("plain"), -1);
  // A known name has its line rewritten with the spelling passed in (height becomes Height), an
  // unknown name is appended, and an empty value removes the line.
  L.SetValues("Height", "600");
  L.SetValues("Depth", "32");
  L.SetValues("Width", "");
  EXPECT_EQ(Lines(L), "Height=600|plain|Title=a=b|Empty=|Depth=32");
  L.SetValueFromIndex(0, "1");
  EXPECT_EQ(L[0], "Height=1");
  L.SetNameValueSeparator(':');
  L.Add("Key:Value");
  EXPECT_EQ(L.Values("key"), "Value");
}

TEST(TStrings, SplitsTextAtEveryLineEndAndJoinsWithCrLf)
{
  // Lines is null where the text holds a zero byte, which a C string cannot carry. In the table CR
  // LF is one line end but LF CR is two, and a line end at the very end opens no further line.
  struct TCase { String Text; const char* Lines; Integer Count; };
  const TCase Cases[] = {
    {"", "", 0},
    {"a", "a", 1},
    {"a\r\nb\r\n", "a|b", 2},
    {"a\rb\nc\r\n\r\nd", "a|b|c||d", 5},
    {"\n\n", "|", 2},
    {"a\n\rb", "a||b", 3},
    {String("x\0y\r\n", 5), nullptr, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TStringList L;
    L.SetText(C.Text);
    EXPECT_EQ(L.Count(), C.Count);
    if (C.Lines != nullptr) {
      EXPECT_EQ(Lines(L), C.Lines);
    }
  }
  TStringList L;
  L.SetText("a\nb");
  EXPECT_EQ(L.Text(), "a\r\nb\r\n");
  TStringList Nul;
  Nul.SetText(String("x\0y", 3));
  EXPECT_EQ(Nul[0], String("x\0y", 3));   // an embedded zero byte is text, not the end
}

TEST(TStrings, SplitsAndQuotesCommaText)
{
  // Outside quotes a blank separates just as a comma does, but blanks next to a comma add no empty
  // line. A comma at the end does add one, and an open quote runs to the end of the text.
  struct TCase { const char* Text; const char* Lines; };
  const TCase Cases[] = {
    {"a,b,c", "a|b|c"},
    {"a b,c", "a|b|c"},
    {" a , \"b,c\" ,d", "a|b,c|d"},
    {"a,b,", "a|b|"},
    {"\"say \"\"hi\"\"\",x", "say \"hi\"|x"},
    {"\"open", "open"},
    {"", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TStringList L;
    L.SetCommaText(C.Text);
    EXPECT_EQ(Lines(L), C.Lines);
  }
  TStringList L;
  for (const char* S : {"plain", "two words", "com,ma", "qu\"ote", ""})
    L.Add(S);
  EXPECT_EQ(L.CommaText(), "plain,\"two words\",\"com,ma\",\"qu\"\"ote\",");
  TStringList Back;
  Back.SetCommaText(L.CommaText());
  EXPECT_TRUE(Back.Equals(&L));
  TStringList One;
  One.Add("");
  // A lone empty line is written as a pair of quotes, where the empty line ending the list above
  // needed nothing after its comma.
  EXPECT_EQ(One.CommaText(), "\"\"");
  L.SetDelimiter(';');
  L.SetQuoteChar('\'');
  // Quotes now go only round the line with a blank: the comma and the double quote have lost their
  // special meaning.
  EXPECT_EQ(L.DelimitedText(), "plain;'two words';com,ma;qu\"ote;");
}

TEST(TStringList, ReportsChangesOncePerUpdate)
{
  TStringList L;
  std::vector<String> Events;
  L.OnChanging = [&](TPersistent*) { Events.push_back("changing"); };
  L.OnChange = [&](TPersistent*) { Events.push_back("change"); };
  L.Add("a");
  EXPECT_EQ(Events, (std::vector<String>{"changing", "change"}));
  Events.clear();
  L.BeginUpdate();
  L.Add("b");
  // The inner pair only raises and lowers the nesting. The closing event waits for the outer
  // EndUpdate, so three edits give one pair of events.
  L.BeginUpdate();
  L.Delete(0);
  L.EndUpdate();
  L.Add("c");
  EXPECT_EQ(Events, (std::vector<String>{"changing"}));
  L.EndUpdate();
  EXPECT_EQ(Events, (std::vector<String>{"changing", "change"}));
  Events.clear();
  L.SetText("x\r\ny");
  EXPECT_EQ(Events, (std::vector<String>{"changing", "change"}));
}

TEST(TStringList, KeepsAnObjectPerLineThroughEdits)
{
  int A = 1, B = 2, C = 3;
  TStringList L;
  L.AddObject("a", &A);
  L.AddObject("c", &C);
  L.InsertObject(1, "b", &B);
  // Exchange swaps the two ends, while Move takes c out and puts it back last, shifting the others
  // forward: c|b|a becomes b|a|c.
  L.Exchange(0, 2);
  EXPECT_EQ(Lines(L), "c|b|a");
  EXPECT_EQ(L.Objects(0), &C);
  L.Move(0, 2);
  EXPECT_EQ(Lines(L), "b|a|c");
  EXPECT_EQ(L.Objects(2), &C);
  EXPECT_EQ(L.IndexOfObject(&A), 1);
  // Replacing the text leaves the object of that line in place.
  L.SetStrings(1, "aa");
  EXPECT_EQ(L.Objects(1), &A);
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), "aa|b|c");
  EXPECT_EQ(L.Objects(0), &A);
  TStringList Copy;
  Copy.Assign(&L);
  EXPECT_EQ(Lines(Copy), "aa|b|c");
  EXPECT_EQ(Copy.Objects(2), &C);
  TStringList More;
  More.Add("z");
  More.AddStrings(&L);
  EXPECT_EQ(Lines(More), "z|aa|b|c");
  L.CustomSort([](TStringList* AList, Integer I, Integer J) { return -AnsiCompareStr((*AList)[I], (*AList)[J]); });
  EXPECT_EQ(Lines(L), "c|b|aa");
  TPersistent Plain;
  EXPECT_THROW(L.Assign(&Plain), EConvertError);
}

TEST(TStringList, SortsAnyOrderAndSurvivesAnInconsistentCompare)
{
  TStringList L;
  // 7919 and 200 share no factor, so each number from 0 to 199 appears exactly once, shuffled: 0,
  // 119, 38 and so on.
  for (int I = 0; I < 200; ++I)
    L.Add(std::to_string((I * 7919) % 200));
  L.CustomSort([](TStringList*, Integer, Integer) { return 1; });   // nonsense, but must stay in bounds
  EXPECT_EQ(L.Count(), 200);
  // Comparing as numbers puts 9 before 10, and finding each number in place shows that the first
  // sort lost and doubled nothing.
  L.CustomSort([](TStringList* AList, Integer I, Integer J) {
    return std::stoi((*AList)[I]) - std::stoi((*AList)[J]);
  });
  for (int I = 0; I < 200; ++I)
    ASSERT_EQ(L[I], std::to_string(I));
}

TEST(TStrings, LoadsAndSavesStreamsAndFiles)
{
  TTempFolder Dir;
  const String Name = (Dir.Path() / "list.txt").string();
  TStringList L;
  L.Add("first");
  L.Add(ZheUpper + YoLower);
  L.SaveToFile(Name);
  std::ifstream In(Name, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function.
  const String Raw((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Raw, "first\r\n" + ZheUpper + YoLower + "\r\n");   // bytes as kept, CR LF
  TStringList Back;
  Back.LoadFromFile(Name);
  EXPECT_TRUE(Back.Equals(&L));
  EXPECT_THROW(Back.LoadFromFile(Name + ".none"), EFOpenError);

  TStringStream S("skip\nfrom here\nto end");
  // Five bytes skip the first line and its line end. Loading starts at the current position, not
  // at the beginning.
  S.SetPosition(5);
  Back.LoadFromStream(&S);
  EXPECT_EQ(Lines(Back), "from here|to end");
}
