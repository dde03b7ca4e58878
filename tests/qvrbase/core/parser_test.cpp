/*
 * Checks the parser by round trips: a tree is built with setters or loaded from text, then saved,
 * read back and compared as bytes, as values or as an indented dump. The first tests fix the text
 * form and its error reporting; the next group covers the typed getters, setters and exchange
 * calls on single nodes; the last covers the binary form and malformed input. Exchange calls
 * depend on the document's state: a new or just saved document writes, a just loaded one reads.
 * Failed loads are expected to return false and leave nothing of the old or partial content
 * behind.
 */
#include "qvrbase/core/parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// Collects the error lines the loader logs while it lives.
struct TLogCapture
{
  // One entry per logged message, in order; a test that runs several cases has to clear it between
  // them.
  std::vector<String> Lines;
  // The sink that was active before, put back on destruction so that later tests do not call into
  // a dead object.
  TDebugLogSink Previous;
  TLogCapture()
  {
    // The sink below captures this object's address, so the capture must stay where it was created
    // until its destructor runs. That destructor sets pkEngine outright and does not restore an
    // earlier kind.
    SetProgramKind(pkEditor);
    Previous = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { Lines.push_back(AMessage); });
  }
  ~TLogCapture()
  {
    SetDebugLogSink(Previous);
    SetProgramKind(pkEngine);
  }
};

// Two spaces of indent per level make the nesting part of the comparison.
String ReadableDump(const TQVRParserStruct* ANode, int ADepth = 0)
{
  String S = String(size_t(ADepth) * 2, ' ') + "[" + ANode->Name() + "]";
  // A node with an empty value prints as "[a]=", one with no value as "[a]", so a round trip that
  // confuses the two fails the comparison.
  if (ANode->HasValue())
    S += "=" + ANode->Value();
  S += "\n";
  for (int I = 0; I < ANode->Count(); ++I)
    S += ReadableDump(ANode->Items(I), ADepth + 1);
  return S;
}

// The "section" line before each root keeps section boundaries visible, so one section with two
// keys never dumps like two sections with one key each.
String ReadableDump(const TQVRParserEx& ADoc)
{
  String S;
  for (int I = 0; I < ADoc.Count(); ++I)
    S += "section\n" + ReadableDump(ADoc.Section(I));
  return S;
}

} // namespace

TEST(TQVRParserEx, WritesTheTextFormExactlyAsTheFormatDescribes)
{
  // Colour has two children and becomes a block. Cfg has the single child Files, so the two names
  // join into "Cfg.Files" and the block opens only where the list branches.
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection();
  S->SetValue("Name", "Rock");
  S->SetValue("Colour.Red", "1");
  S->SetValue("Colour.Green", "0.5");
  TQVRParserStruct* S2 = Doc.AddSection();
  const String Files[] = {"a", "b"};
  S2->SetStrings("Cfg.Files", Files, false);
  EXPECT_EQ(Doc.SaveToText(),
            "section.begin\r\n"
            "   Name = Rock\r\n"
            "   Colour : struct.begin\r\n"
            "      Red = 1\r\n"
            "      Green = 0.5\r\n"
            "   struct.end\r\n"
            "section.end\r\n\r\n"
            "section.begin\r\n"
            "   Cfg.Files : struct.begin\r\n"
            "      [*] = a\r\n"
            "      [*] = b\r\n"
            "   struct.end\r\n"
            "section.end\r\n\r\n");
}

TEST(TQVRParserEx, ReloadingWrittenTextReproducesTheWritersBytes)
{
  // The text is already in the writer's own form, so every byte must survive, including the space
  // after "Empty =". Value has both a text and one child, which takes two lines: "Value = 3" and
  // then "Value.Child = 4".
  const String Text =
    "section.begin\r\n"
    "   Engine.static = 1\r\n"
    "   a[2] = x\r\n"
    "   Empty = \r\n"
    "   List : struct.begin\r\n"
    "      [*] = ;one\r\n"
    "      [*] = ;  two = 2 : three / [4]\r\n"
    "      Inner : struct.begin\r\n"
    "         X = 1\r\n"
    "         Y = 2\r\n"
    "      struct.end\r\n"
    "   struct.end\r\n"
    "   Value = 3\r\n"
    "   Value.Child = 4\r\n"
    "section.end\r\n\r\n";
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Text));
  // Must be checked before the save: loading leaves the document in the reading state, and
  // SaveToText switches it to storing, as the check after the save shows.
  EXPECT_FALSE(Doc.Storing());
  EXPECT_EQ(Doc.SaveToText(), Text);
  EXPECT_TRUE(Doc.Storing());
  EXPECT_EQ(Doc.Section(0)->GetValue("Empty"), "");
  // Keys are matched without regard to case, while the saved text above keeps the spelling
  // "Engine.static" it was loaded with.
  EXPECT_EQ(Doc.Section(0)->GetIntValue("engine.STATIC"), 1);
}

// Documents whose first save the plain rules would not read back as written; each saves as the
// text given (the body of its one section), which loads into the same tree and saves the same.
TEST(TQVRParserEx, SavesEveryDocumentItLoadsAsTextThatLoadsAndSavesTheSame)
{
  // Body is the input between the section lines; Saved is the text expected there after one load
  // and save.
  struct TCase
  {
    const char* Name;
    String Body;
    String Saved;
  };
  // Empty key parts are dropped, so "a..b" becomes a.b and "[]" leaves no key at all. A leading
  // dot adds such an empty part, which lets "./y" stand in a block where "/y" would read as a
  // comment. Each "[*]" line starts a new item, so an item needing two lines must stay inside one
  // block. Blocks that hold no value save as nothing: without b, the node a has only c left and
  // shrinks to "a.c = 1".
  const TCase Cases[] = {
    {"blank key part", ".\x03[=", ""},
    {"empty key parts", "a..b = 1\r\n.c. = 2\r\n[] = 3", "   a.b = 1\r\n   c = 2\r\n"},
    {"key beginning with a slash", "./x = 1\r\na./y = 2\r\na.z = 3",
     "   ./x = 1\r\n   a : struct.begin\r\n      ./y = 2\r\n      z = 3\r\n   struct.end\r\n"},
    {"colon in a name with children", "a:b = 1\r\na:b.c = 2\r\na:b.d = 3\r\na:b.d.e = 4",
     "   a:b = 1\r\n   a:b.c = 2\r\n   a:b.d = 3\r\n   a:b.d.e = 4\r\n"},
    {"list item whose chain takes two lines", "[*] : struct.begin\r\nx = 1\r\nx.p = 2\r\nx.q = 3\r\nstruct.end",
     "   [*] : struct.begin\r\n      x = 1\r\n      x : struct.begin\r\n         p = 2\r\n         q = 3\r\n"
     "      struct.end\r\n   struct.end\r\n"},
    {"list item whose chain takes one line", "[*] : struct.begin\r\nx.y = 1\r\nstruct.end", "   [*].x.y = 1\r\n"},
    {"empty blocks beside a value", "a : struct.begin\r\nb : struct.begin\r\nstruct.end\r\nc = 1\r\nstruct.end\r\nd : struct.begin\r\nstruct.end",
     "   a.c = 1\r\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQVRParserEx Doc;
    ASSERT_TRUE(Doc.LoadFromText("section.begin\r\n" + C.Body + "\r\nsection.end"));
    const String Text = Doc.SaveToText();
    EXPECT_EQ(Text, "section.begin\r\n" + C.Saved + "section.end\r\n\r\n");
    // The second pass shows that the saved form is stable: loading it and saving again changes no
    // byte.
    TQVRParserEx Again;
    ASSERT_TRUE(Again.LoadFromText(Text));
    EXPECT_EQ(Again.SaveToText(), Text);
  }
}

TEST(TQVRParserEx, ReadsKeysWithIndexPartsDuplicatesAndTrimmedValues)
{
  TQVRParserEx Doc;
  // Inside a section a line with neither "=" nor ":" is skipped, and a single slash is enough to
  // start a comment.
  ASSERT_TRUE(Doc.LoadFromText("// comment\nsection.begin\n  a[2] = x\n  b = 1\n  b = 2\n  [*] = p\n  [*] = q\n"
                               "  v =    padded   \n  word inside is ignored\n  /comment\nsection.end"));
  const TQVRParserStruct* S = Doc.Section(0);
  ASSERT_NE(S->FindKey("a.2"), nullptr);
  EXPECT_EQ(S->GetValue("a.2"), "x");
  // The second "b = 2" finds the existing b and overwrites its value in place, so b keeps index 1.
  // The two "[*]" lines do not merge that way and become separate items.
  EXPECT_EQ(S->GetValue("b"), "2");
  EXPECT_EQ(S->Items(1)->Name(), "b");
  EXPECT_EQ(S->Count(), 5);          // a, b, *, *, v
  EXPECT_EQ(S->Items(2)->Value(), "p");
  EXPECT_EQ(S->Items(3)->Value(), "q");
  EXPECT_EQ(S->GetValue("v"), "padded");

  // a has more children: its index child goes into a block.
  Doc.Section(0)->SetValue("a.3", "y");
  const String Text = Doc.SaveToText();
  EXPECT_NE(Text.find("   a : struct.begin\r\n      [2] = x\r\n      [3] = y\r\n   struct.end"), String::npos) << Text;
}

TEST(TQVRParserEx, AcceptsAFileOfOnlyCommentsAsAnEmptyDocument)
{
  TQVRParserEx Doc;
  // Blank and comment lines are allowed outside sections, and success with no sections is a valid
  // result, so a true return does not promise that Section(0) exists.
  EXPECT_TRUE(Doc.LoadFromText("// one\r\n\r\n   \r\n/ two\r\n"));
  EXPECT_EQ(Doc.Count(), 0);
  EXPECT_TRUE(Doc.LoadFromText(""));
}

struct TParseErrorCase
{
  const char* Text;
  // Counted from zero: an error in the very first line is reported as 0.
  int Line;
};

TEST(TQVRParserEx, RejectsMalformedTextAtTheLineWhereParsingStopped)
{
  const TParseErrorCase Cases[] = {
    {"a = 1\nsection.begin\nsection.end", 0},
    {"section.begin\n a = 1\n", 1},                                  // block left open: last line
    {"section.begin\n a = 1\n b : struct.begin\n c = 2\nsection.end", 4},
    {"section.begin\n struct.end\nsection.end", 1},
    {"section.begin\n a : struct.begin\n section.end\n struct.end\nsection.end", 2},
    {"section.begin\n section.begin\nsection.end", 1},
    {"section.begin\n struct.begin\n struct.end\nsection.end", 1},
    {"section.begin\n a : other\nsection.end", 1},
    {"section.begin\nsection.end\nbare", 2},
    {"section.begin\n . : struct.begin\n struct.end\nsection.end", 1},
  };
  // One capture serves all cases, hence the clearing inside the loop; the size check then proves
  // that each failure logs exactly one line.
  TLogCapture Log;
  for (const TParseErrorCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TQVRParserEx Doc;
    Log.Lines.clear();
    EXPECT_FALSE(Doc.LoadFromText(C.Text));
    EXPECT_EQ(Doc.ErrorLine(), C.Line);
    // Sections that were completed before the error are dropped too, as in the "bare" case.
    EXPECT_EQ(Doc.Count(), 0);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0], "Parser load error : line " + std::to_string(C.Line));
  }
}

TEST(TQVRParserEx, StopsAtTheNestingCeilingInsteadOfRecursingWithoutEnd)
{
  String Text = "section.begin\n";
  for (int I = 0; I < cParserMaxDepth + 10; ++I)
    Text += "a : struct.begin\n";
  TQVRParserEx Doc;
  EXPECT_FALSE(Doc.LoadFromText(Text));
  EXPECT_EQ(Doc.ErrorLine(), cParserMaxDepth);
  // Deep but within the ceiling is fine.
  String Ok = "section.begin\n";
  for (int I = 0; I < 100; ++I)
    Ok += "a : struct.begin\nv = 1\n";
  for (int I = 0; I < 100; ++I)
    Ok += "struct.end\n";
  Ok += "section.end\n";
  // The same document is used after its failed load, which shows that an error does not block a
  // later load.
  EXPECT_TRUE(Doc.LoadFromText(Ok));
}

TEST(TQVRParserEx, ReadsTheTextFormFromAStreamAndEndsTheTextAtACharacterOfCodeZero)
{
  // The word after the zero byte would be an error outside a section, so a successful load proves
  // that reading stopped at that byte. The String(1, '\0') form is needed because a literal would
  // end there.
  TStringStream Stream(String("section.begin\r\n a = 1\r\nsection.end\r\n") + String(1, '\0') + "garbage");
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromStream(&Stream));
  EXPECT_EQ(Doc.Section(0)->GetIntValue("a"), 1);
}

// --- typed access ---

struct TIntCase
{
  const char* Text;
  // -7 marks the texts that must fail, since the test passes it as the default.
  Integer Expected;
};

TEST(TQVRParserStruct, ReadsIntegersByTheConvertorRuleWithTheDefaultOnFailure)
{
  // Hex may start with "$", "0x" or "X". Spaces are accepted before the number but not after it.
  // "0" gives zero, yet "00" and "-0" fall back to the default. Hex is range checked like decimal
  // instead of wrapping: $FFFFFFFF is 4294967295, above INT_MAX, so it gives the default and not
  // -1, while -$80000000 is exactly INT_MIN.
  const TIntCase Cases[] = {
    {"0", 0},           {"00", -7},       {"letters", -7}, {"", -7},          {"$10", 16},
    {"0x1F", 31},       {"X1f", 31},      {"  42", 42},    {"-12", -12},      {"+5", 5},
    {"2147483647", INT_MAX}, {"2147483648", -7}, {"-2147483648", INT_MIN}, {"$FFFFFFFF", -7},
    {"$80000000", -7},  {"$7FFFFFFF", INT_MAX}, {"-$80000000", INT_MIN}, {"0x100000000", -7},
    {"12 ", -7},        {"-0", -7},       {"1.5", -7},
  };
  TQVRParserStruct Node;
  for (const TIntCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    Node.SetValue("k", C.Text);
    EXPECT_EQ(Node.GetIntValue("k", -7), C.Expected);
  }
  EXPECT_EQ(Node.GetIntValue("missing", -7), -7);
}

TEST(TQVRParserStruct, ReadsWordsBytesFloatsAndBooleansWithTheirOwnFallbacks)
{
  TQVRParserStruct Node;
  // A word keeps the low 16 bits: 70000 - 65536 = 4464. When a nonzero number is cut down to zero,
  // as with 65536, the default is returned, but a stored "0" is a real zero.
  Node.SetValue("w", "65536");
  EXPECT_EQ(Node.GetWordValue("w", 9), 9);
  Node.SetValue("w", "70000");
  EXPECT_EQ(Node.GetWordValue("w", 9), 4464);
  Node.SetValue("w", "0");
  EXPECT_EQ(Node.GetWordValue("w", 9), 0);
  // Bytes are cut as well, 300 - 256 = 44, but unlike words a result of zero is kept: 256 reads as
  // 0 and not as the default 9.
  Node.SetValue("b", "256");
  EXPECT_EQ(Node.GetByteValue("b", 9), 0);
  Node.SetValue("b", "300");
  EXPECT_EQ(Node.GetByteValue("b", 9), 44);

  Node.SetValue("f", "1,5");
  EXPECT_EQ(Node.GetFloatValue("f", 7), 1.5f);
  Node.SetValue("f", "1.5");
  EXPECT_EQ(Node.GetDoubleValue("f", 7), 1.5);
  // Text that is no number reads as 0; the default of a float is used only when the key is
  // missing, which differs from the integer rule.
  Node.SetValue("f", "letters");
  EXPECT_EQ(Node.GetFloatValue("f", 7), 0.0f);
  EXPECT_EQ(Node.GetFloatValue("missing", 7), 7.0f);
  Node.SetValue("f", "-2.5e3");
  EXPECT_EQ(Node.GetFloatValue("f", 7), -2500.0f);

  // -1 stands for "the default wins". Every text is read with both defaults, so a fallback cannot
  // pass as a recognised value by chance.
  const std::pair<const char*, int> Bools[] = {{"TRUE", 1}, {"true", 1}, {"1", 1}, {"False", 0}, {"0", 0}, {"yes", -1}, {"", -1}};
  for (const auto& [Text, Expected] : Bools) {
    SCOPED_TRACE(Text);
    Node.SetValue("b", Text);
    EXPECT_EQ(Node.GetBoolValue("b", true), Expected < 0 ? true : Expected == 1);
    EXPECT_EQ(Node.GetBoolValue("b", false), Expected < 0 ? false : Expected == 1);
  }
  Node.SetBoolValue("b", true);
  EXPECT_EQ(Node.GetValue("b"), "True");
}

TEST(TQVRParserStruct, RoundTripsEverySignedIntegerAndWritesFloatsWithFifteenDigits)
{
  TQVRParserStruct Node;
  // The fixed seed makes the 1000 values the same on every run.
  std::mt19937 Random(1234);
  std::vector<Integer> Values = {0, 1, -1, INT_MAX, INT_MIN, 127, -128, 65535, -65536};
  for (int I = 0; I < 1000; ++I)
    Values.push_back(static_cast<Integer>(Random()));
  for (Integer V : Values) {
    Node.SetIntValue("i", V);
    // The default always differs from V, so a read that fails and falls back cannot look like a
    // success.
    ASSERT_EQ(Node.GetIntValue("i", V == 5 ? 6 : 5), V);
  }
  Node.SetFloatValue("f", 1.5f);
  EXPECT_EQ(Node.GetValue("f"), "1.5");
  // The Single nearest to 0.1 is slightly above it, and fifteen significant digits show that. They
  // are more than the nine a Single needs, so the text reads back as the same value.
  Node.SetFloatValue("f", 0.1f);
  EXPECT_EQ(Node.GetValue("f"), "0.100000001490116");
  EXPECT_EQ(Node.GetFloatValue("f"), 0.1f);
}

TEST(TQVRParserStruct, ParsesFloatTextWithoutTheLocale)
{
  // Spaces between digits are accepted as long as only zeros came before: "0 0 3" is 3 and "0. 5"
  // is 0.5, while "1 2" and "1. 5" are rejected below. Spaces alone give 0, but the empty text
  // fails.
  const std::pair<const char*, double> Good[] = {
    {"1.5", 1.5}, {"1,5", 1.5}, {"-3", -3}, {"+2", 2}, {"  7", 7}, {"1e3", 1000}, {"2.5E-1", 0.25},
    {"  ", 0}, {"7  ", 7}, {".5", 0.5}, {"0 0 3", 3},
    {"0. 5", 0.5}, {"-0.0 5", -0.05},
  };
  for (const auto& [Text, Value] : Good) {
    SCOPED_TRACE(Text);
    // A start value found in no case shows that the function really writes its result.
    Extended V = -99;
    ASSERT_TRUE(TryTextToFloat(Text, V));
    EXPECT_EQ(static_cast<double>(V), Value);
  }
  // A sign must come first, so " -1" fails although "  7" is accepted. An exponent needs digits
  // and must be whole.
  for (const char* Bad : {"", "1.2.3", "abc", "1e", "1e2.5", " -1", "1-", "1 2", "1. 5"}) {
    SCOPED_TRACE(Bad);
    Extended V = 0;
    EXPECT_FALSE(TryTextToFloat(Bad, V));
  }
  // An exponent too large for the type is not an error; it yields infinity.
  Extended Huge = 0;
  ASSERT_TRUE(TryTextToFloat("1e999999999999", Huge));
  EXPECT_TRUE(std::isinf(static_cast<double>(Huge)));
  // What the writer makes of values that are not finite reads back as them, and writes the same.
  for (const Single Special : {HUGE_VALF, -HUGE_VALF, std::numeric_limits<Single>::quiet_NaN()}) {
    TQVRParserStruct Node;
    Node.SetFloatValue("f", Special);
    const String Text = Node.GetValue("f");
    SCOPED_TRACE(Text);
    const Single Back = Node.GetFloatValue("f", 7);
    // NaN compares unequal even to itself, so it needs its own test.
    EXPECT_TRUE(std::isnan(Special) ? std::isnan(Back) : Back == Special);
    Node.SetFloatValue("f", Back);
    EXPECT_EQ(Node.GetValue("f"), Text);
  }
  // Only the spellings the writer produces are meant here: a signed NaN and a longer word for
  // infinity are both refused.
  Extended V = 0;
  EXPECT_FALSE(TryTextToFloat("-NAN", V));
  EXPECT_FALSE(TryTextToFloat("INFINITE", V));
}

TEST(TQVRParserStruct, KeepsTheNoValueStringApartFromTheEmptyString)
{
  TQVRParserStruct Node;
  // Creates parent only as a step on the way to child, so parent exists without a value of its
  // own.
  Node.SetValue("parent.child", "1");
  EXPECT_EQ(Node.GetValue("parent", "def"), "def") << "a key with only children reads as the default text";
  EXPECT_EQ(Node.GetStringValue("parent", "def"), "def");
  EXPECT_FALSE(Node.FindKey("parent")->HasValue());
  EXPECT_EQ(Node.GetValue("missing", "def"), "def");
  // Setting an empty text is still setting a value: from here on the default is no longer
  // returned.
  Node.SetValue("parent", "");
  EXPECT_TRUE(Node.FindKey("parent")->HasValue());
  EXPECT_EQ(Node.GetValue("parent", "def"), "");
  // GetValue turns the missing value of the node itself into an empty string, while Value returns
  // the raw marker. Code that must tell the two apart should ask HasValue.
  EXPECT_EQ(Node.GetValue(), "");
  EXPECT_EQ(Node.Value(), String(cParserNoValue));
}

// Keys that a file gives children in place of a text ("Name.x =", "Lines[*].x =") read as no text in
// every string read, so that what a reader keeps saves and reads back the same.
TEST(TQVRParserEx, ReadsAKeyThatHoldsOnlyChildrenAsNoText)
{
  TQVRParserEx Doc;
  // "Name.d =" creates Name with a child and no text. In Lines the first item has only the child
  // m, the second has the text ";b".
  ASSERT_TRUE(Doc.LoadFromText("section.begin\r\n Name.d =\r\n Lines : struct.begin\r\n  [*].m = x\r\n"
                               "  [*] = ;b\r\n struct.end\r\nsection.end\r\n"));
  TQVRParserStruct* S = Doc.Section(0);
  EXPECT_EQ(S->GetValue("Name", "none"), "none");
  // The item without text keeps its place as an empty string, so later items do not move up. With
  // true the leading ";" is removed; with false, as in the next check, it stays.
  EXPECT_EQ(S->GetStrings("Lines", true), (std::vector<String>{"", "b"}));
  EXPECT_EQ(S->GetTextValue("Lines", false), "\r\n;b\r\n");
  String Kept = "kept";
  // The document was just loaded, so the exchange reads; finding no text, it reports false and
  // leaves the variable alone.
  EXPECT_FALSE(S->ExchangeValue(Kept, "Name"));
  EXPECT_EQ(Kept, "kept");

  TQVRParserEx Saved;
  TQVRParserStruct* Out = Saved.AddSection();
  Out->SetValue("Name", S->GetValue("Name"));
  Out->SetStrings("Lines", S->GetStrings("Lines", true), true);
  TQVRParserEx Again;
  ASSERT_TRUE(Again.LoadFromText(Saved.SaveToText()));
  // Name was written as an empty text this time, so it now has a value and "none" is not returned.
  EXPECT_EQ(Again.Section(0)->GetValue("Name", "none"), "");
  EXPECT_EQ(Again.Section(0)->GetStrings("Lines", true), (std::vector<String>{"", "b"}));
}

TEST(TQVRParserStruct, FindsAndForcesDottedKeysWithoutBacktracking)
{
  TQVRParserStruct Root;
  // ForceKey with a final "*" adds a new item on each call instead of finding the first one.
  Root.ForceKey("*");
  Root.ForceKey("*");
  EXPECT_EQ(Root.Count(), 2);

  // SetValue looks the key up first, so the second call finds the existing "*" and overwrites it.
  // Adding several items therefore needs ForceKey or SetStrings.
  Root.SetValue("list.*", "first");
  Root.SetValue("list.*", "second");
  ASSERT_EQ(Root.FindKey("list")->Count(), 1);
  EXPECT_EQ(Root.GetValue("list.*"), "second");

  // The first "a" lacks "b"; a later "a" has it: no match.
  TQVRParserStruct* A1 = new TQVRParserStruct(&Root);
  A1->SetName("a");
  TQVRParserStruct* A2 = new TQVRParserStruct(&Root);
  A2->SetName("a");
  A2->SetValue("b", "x");
  EXPECT_EQ(Root.FindKey("a.b"), nullptr);
  // The searched name is trimmed and matched without case, and the first match in child order
  // wins.
  EXPECT_EQ(Root.FindKey(" A "), A1);
  // The path is built from the stored names, not from the text searched for, and leaves out the
  // root.
  EXPECT_EQ(A2->FindKey("B")->KeyPath(), "a.b");
  EXPECT_EQ(Root.ForceKey("x.y.z")->KeyPath(), "x.y.z");
  EXPECT_EQ(Root.KeyPath(), "");
}

TEST(TQVRParserStruct, RemovesAKeyWhenADefaultedValueEqualsItsDefault)
{
  TQVRParserStruct Node;
  Node.SetIntValue("n", 5);
  Node.SetValue("n.child", "c");
  // The value equals the default, so the key is deleted together with its child, not just reset.
  Node.SetIntValueDef("n", 3, 3);
  EXPECT_EQ(Node.FindKey("n"), nullptr);
  Node.SetIntValueDef("n", 4, 3);
  EXPECT_EQ(Node.GetIntValue("n"), 4);
  Node.SetBoolValueDef("b", false, false);
  Node.SetFloatValueDef("f", 0.5f, 0.5f);
  Node.SetValueDef("s", "x", "x");
  // The three defaulted writes before this created nothing; the one child left is n.
  EXPECT_EQ(Node.Count(), 1);
  // The self key addresses the node itself, which is not removed; the value is stored even though
  // it equals the default.
  Node.SetValueDef(cParserSelfKey, "x", "x");
  EXPECT_EQ(Node.Value(), "x");
}

TEST(TQVRParserStruct, ReadsCompoundValuesComponentByComponent)
{
  TQVRParserStruct Node;
  Node.SetValue("c.Red", "1");
  Node.SetValue("c.Green", "0.5");
  const Single Default[4] = {9, 9, 9, 9};
  Single Colour[4];
  // Once the node c exists, a component it lacks reads as 0 and not as the default 9. The defaults
  // apply only when the whole node is missing, as in the second call.
  Node.GetColorValue("c", Colour, Default, 4);
  EXPECT_EQ(Colour[0], 1.0f);
  EXPECT_EQ(Colour[1], 0.5f);
  EXPECT_EQ(Colour[2], 0.0f);
  EXPECT_EQ(Colour[3], 0.0f);
  Node.GetColorValue("missing", Colour, Default, 4);
  EXPECT_EQ(Colour[3], 9.0f);

  const Single V[4] = {1, 2, 3, 4};
  Node.SetVectorValue("v", V, 3);
  EXPECT_EQ(Node.FindKey("v")->Count(), 3);
  Single Back[4];
  // With a count of 3 the fourth component is not looked up and takes its default, 9.
  Node.GetVectorValue("v", Back, Default, 3);
  EXPECT_EQ(Back[2], 3.0f);
  EXPECT_EQ(Back[3], 9.0f);

  Node.SetAffineVectorValue("a", TVector3f{1, 2, 3});
  EXPECT_EQ(Node.GetValue("a.Z"), "3");
  // A count of 2 reads X and Y only; Z comes from the default 7 even though 3 is stored.
  const TVector3f A = Node.GetAffineVectorValue("a", TVector3f{7, 7, 7}, 2);
  EXPECT_EQ(A.Y, 2.0f);
  EXPECT_EQ(A.Z, 7.0f);
  Node.SetColorValue("col", TVector4f{0.5f, 0.25f, 0, 1});
  EXPECT_EQ(Node.GetValue("col.Alpha"), "1");
  EXPECT_EQ(Node.GetColorValue("col", TVector4f{}).Y, 0.25f);
  EXPECT_EQ(Node.GetVector2Value("missing", TVector2f{4, 5}).Y, 5.0f);
}

TEST(TQVRParserStruct, StoresWideStringsAsHexDigitsAndFallsBackToEightBitText)
{
  TQVRParserStruct Node;
  // Each UTF-16 unit becomes four hex digits: 0041, 0042 and 0416.
  Node.SetWideValue("w", u"AB\u0416");
  EXPECT_EQ(Node.GetValue("w"), "004100420416");
  EXPECT_EQ(Node.GetWideValue("w"), u"AB\u0416");
  Node.SetValue("w", "00410042004");            // a short remainder is ignored
  EXPECT_EQ(Node.GetWideValue("w"), u"AB");
  // Text that is not hex digits is taken as it stands, one character per byte.
  Node.SetValue("w", "plain text");
  EXPECT_EQ(Node.GetWideValue("w"), u"plain text");
  EXPECT_EQ(Node.GetWideValue("missing", u"def"), u"def");
}

TEST(TQVRParserStruct, WritesAndReadsSetsStringListsAndTexts)
{
  TQVRParserStruct Node;
  const String Members[] = {"First", "Second", "Third"};
  const Byte Set[1] = {0b101};
  Node.SetSetValue("s", Members, Set);
  const TQVRParserStruct* S = Node.FindKey("s");
  ASSERT_EQ(S->Count(), 3);
  EXPECT_EQ(S->Items(0)->Name(), "Third");
  EXPECT_EQ(S->Items(0)->Value(), "True");
  EXPECT_EQ(S->Items(1)->Value(), "False");
  Byte Back[1] = {0b010};
  // With Second switched on, all three children are true and the result is 0b111, whatever the
  // buffer held before.
  Node.SetValue("s.Second", "TRUE");
  Node.GetSetValue("s", Members, Back);
  EXPECT_EQ(Back[0], 0b111);
  // Deleting a node also takes it out of its parent, so the next read finds no child for Third.
  delete Node.FindKey("s.third");
  Back[0] = 0b100;
  Node.GetSetValue("s", Members, Back);
  EXPECT_EQ(Back[0], 0b111);                    // a member without a child keeps its bit
  // Nine bytes are more than a set may have; the call writes nothing, not even an empty node.
  const Byte Wide[9] = {};
  Node.SetSetValue("toowide", Members, Wide);
  EXPECT_EQ(Node.FindKey("toowide"), nullptr);
  const String Nine[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  Node.SetSetValue("toomany", Nine, Set);         // more names than the set has bits
  EXPECT_EQ(Node.FindKey("toomany"), nullptr);
  // The node must exist for this check to mean anything: the read then leaves the bits alone
  // because of the nine names, not because of a missing key.
  Node.SetValue("toomany.a", "1");
  Byte Untouched[1] = {0};
  Node.GetSetValue("toomany", Nine, Untouched);
  EXPECT_EQ(Untouched[0], 0);

  // The ";" put before each line protects leading spaces and empty lines, since loading trims
  // values. Reading ends every line with a line break, so the last one gains a break it did not
  // have.
  Node.SetTextValue("t", "  indented\r\n\r\nlast", true);
  EXPECT_EQ(Node.GetTextValue("t", true), "  indented\r\n\r\nlast\r\n");
  EXPECT_EQ(Node.GetTextValue("t", false), ";  indented\r\n;\r\n;last\r\n");
  EXPECT_TRUE(Node.GetStrings("missing", false).empty());

  TStringList List;
  List.Add("one");
  List.Add("two");
  Node.SetStrings("sl", List, true);
  TStringList Back2;
  // An old entry shows that GetStrings replaces the content of the list instead of adding to it.
  Back2.Add("stale");
  Node.GetStrings("sl", Back2, true);
  ASSERT_EQ(Back2.Count(), 2);
  EXPECT_EQ(Back2.Strings(1), "two");
}

TEST(TQVRParserStruct, AppendsListLinesAlsoInADocumentThatWasJustLoaded)
{
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText("section.begin\n a = 1\nsection.end"));
  ASSERT_FALSE(Doc.Storing());
  const String Lines[] = {"x", "y"};
  // Each line must become a new item even in the reading state; if the second write found the
  // first "*" again, only "y" would remain.
  Doc.Section(0)->SetStrings("list", Lines, false);
  Doc.Section(0)->SetTextValue("text", "p\nq", false);
  EXPECT_EQ(Doc.Section(0)->GetStrings("list", false), (std::vector<String>{"x", "y"}));
  EXPECT_EQ(Doc.Section(0)->GetTextValue("text", false), "p\r\nq\r\n");
}

TEST(TQVRParserStruct, ExchangesValuesInTheDirectionOfItsDocument)
{
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection();
  Integer I = 42;
  Single F = 2.5f;
  String Text = "hello";
  bool B = true;
  Single V[3] = {1, 2, 3};
  std::vector<String> List = {"a", "b"};
  // A new document is storing, so these calls write the variables into the tree.
  EXPECT_TRUE(S->ExchangeIntValue(I, "i"));
  EXPECT_TRUE(S->ExchangeFloatValue(F, "f"));
  EXPECT_TRUE(S->ExchangeValue(Text, "t"));
  EXPECT_TRUE(S->ExchangeBoolValue(B, "b"));
  EXPECT_TRUE(S->ExchangeVectorValue(V, "v", 3));
  // While storing, the string list exchange returns false although it writes the list, unlike the
  // calls above; its result says something only when loading.
  EXPECT_FALSE(S->ExchangeStrings(List, "l", false));

  TQVRParserEx Loaded;
  ASSERT_TRUE(Loaded.LoadFromText(Doc.SaveToText()));
  TQVRParserStruct* L = Loaded.Section(0);
  Integer I2 = 0;
  Single F2 = 0;
  String Text2;
  bool B2 = false;
  Single V2[3] = {0, 0, 0};
  std::vector<String> List2;
  // The same calls now read, because the document was just loaded. "F" finds the key written as
  // "f".
  EXPECT_TRUE(L->ExchangeIntValue(I2, "i"));
  EXPECT_TRUE(L->ExchangeFloatValue(F2, "F"));
  EXPECT_TRUE(L->ExchangeValue(Text2, "t"));
  EXPECT_TRUE(L->ExchangeBoolValue(B2, "b"));
  EXPECT_TRUE(L->ExchangeVectorValue(V2, "v", 3));
  EXPECT_TRUE(L->ExchangeStrings(List2, "l", false));
  EXPECT_EQ(I2, 42);
  EXPECT_EQ(F2, 2.5f);
  EXPECT_EQ(Text2, "hello");
  EXPECT_TRUE(B2);
  EXPECT_EQ(V2[2], 3.0f);
  EXPECT_EQ(List2, List);

  // Compounds while loading: a missing component keeps its value; a missing node reports false.
  L->SetValue("c.Red", "0.5");
  L->SetValue("c.Alpha", "1");
  TVector4f Colour{9, 9, 9, 9};
  EXPECT_TRUE(L->ExchangeColorValue(Colour, "c"));
  EXPECT_EQ(Colour.X, 0.5f);
  EXPECT_EQ(Colour.Y, 9.0f);
  EXPECT_EQ(Colour.W, 1.0f);
  TVector3f Affine{7, 7, 7};
  EXPECT_FALSE(L->ExchangeAffineVectorValue(Affine, "none"));
  EXPECT_EQ(Affine.X, 7.0f);
  // Exchange cuts large numbers just as the getters do: 70000 becomes 4464 and 300 becomes 44.
  L->SetValue("w", "70000");
  L->SetValue("by", "300");
  Word W = 1;
  Byte By = 1;
  Double D = 1;
  EXPECT_TRUE(L->ExchangeWordValue(W, "w"));
  EXPECT_TRUE(L->ExchangeByteValue(By, "by"));
  EXPECT_FALSE(L->ExchangeDoubleValue(D, "missing"));
  EXPECT_EQ(W, 4464);
  EXPECT_EQ(By, 44);
  EXPECT_EQ(D, 1.0);

  Integer Kept = 7;
  EXPECT_FALSE(L->ExchangeIntValue(Kept, "missing"));
  // A text that cannot be converted is treated like a missing key: false, and the variable keeps
  // its 7.
  L->SetValue("bad", "letters");
  EXPECT_FALSE(L->ExchangeIntValue(Kept, "bad"));
  EXPECT_EQ(Kept, 7);
}

TEST(TQVRParserStruct, MergesAnotherTreeByNameWithoutDeleting)
{
  TQVRParserStruct Target, Source;
  Target.SetValue("a", "old");
  Target.SetValue("keep", "k");
  Source.SetValue("a", "new");
  Source.SetValue("b.c", "1");
  // a exists on both sides and takes the new text, keep has no counterpart and stays, and b.c is
  // created with its parent.
  Target.CopyFrom(&Source, true);
  EXPECT_EQ(Target.GetValue("a"), "new");
  EXPECT_EQ(Target.GetValue("keep"), "k");
  EXPECT_EQ(Target.GetValue("b.c"), "1");
}

TEST(TQVRParserEx, MovesSectionsBetweenDocumentsAndFreesNodesFromEitherEnd)
{
  TQVRParserEx A, B;
  TQVRParserStruct* S = A.AddSection();
  S->SetValue("x.y", "1");
  // Adding a section to the document that already holds it returns it without adding a second
  // entry.
  EXPECT_EQ(A.AddSection(S), S);
  EXPECT_EQ(A.Count(), 1);
  // A section has one owner, so adding it to B takes it out of A; nodes deeper in the tree report
  // the new document too.
  B.AddSection(S);
  EXPECT_EQ(A.Count(), 0);
  EXPECT_EQ(B.Count(), 1);
  EXPECT_EQ(S->FindKey("x.y")->Document(), &B);
  delete S->FindKey("x");
  EXPECT_EQ(S->Count(), 0);
  // Deleting a section directly removes it from its document, so B does not free it again when B
  // is destroyed.
  delete S;
  EXPECT_EQ(B.Count(), 0);
  EXPECT_EQ(B.Section(0), nullptr);
}

// --- binary forms ---

TEST(TQVRParserStruct, RoundTripsTheBinaryNodeForm)
{
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText("section.begin\n a = 1\n b : struct.begin\n [*] = x\n [*] = \n c = y\n struct.end\n"
                               " d.e.f = deep\nsection.end"));
  TMemoryStream Stream;
  ASSERT_TRUE(Doc.Section(0)->SaveToStream(&Stream));
  // Saving leaves the position at the end, so it has to be moved back before reading.
  Stream.SetPosition(0);
  TQVRParserStruct Back;
  ASSERT_TRUE(Back.LoadFromStream(&Stream));
  EXPECT_EQ(ReadableDump(&Back), ReadableDump(Doc.Section(0)));
  // The reader must stop exactly at the end of the node, or data stored after it in a stream would
  // be misread.
  EXPECT_EQ(Stream.Position(), Stream.Size());

  // A node without value stores length 1 and the byte 0.
  TQVRParserStruct Empty;
  String Bytes;
  Empty.SaveToBytes(Bytes);
  // Four bytes of name length 0, four of value length 1, the byte 0 itself, then four of child
  // count 0: 13 bytes. The size is given explicitly because the literal contains zeros.
  EXPECT_EQ(Bytes, String("\0\0\0\0\1\0\0\0\0\0\0\0\0", 13));
}

TEST(TQVRParserEx, ReadsTheBinaryDocumentFormAndNeverAsText)
{
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText("section.begin\n a = 1\nsection.end\nsection.begin\n b = 2\nsection.end"));
  TMemoryStream Stream;
  ASSERT_TRUE(Doc.SaveBinaryToStream(&Stream));
  Stream.SetPosition(0);
  TQVRParserEx Back;
  ASSERT_TRUE(Back.LoadFromStream(&Stream));
  EXPECT_EQ(ReadableDump(Back), ReadableDump(Doc));

  // The four opening bytes select the binary form for good: the "sect" after them is taken as the
  // section count, and there is no second attempt as text. Back held two sections before, so a
  // count of 0 also shows that the failed load emptied it.
  TStringStream Broken(String("\x14\x15\x16\x17", 4) + "section.begin\n a = 1\nsection.end");
  EXPECT_FALSE(Back.LoadFromStream(&Broken));
  EXPECT_EQ(Back.Count(), 0);
}

namespace {

// Copies the bytes in the machine's own order; the fixtures match the format, lowest byte first,
// only on a little-endian machine.
String BinaryInt(Integer V)
{
  return String(reinterpret_cast<const char*>(&V), 4);
}

} // namespace

TEST(TQVRParserStruct, FailsCleanlyOnMalformedBinaryNodes)
{
  // The order is name length, name, value length, value, child count: here a node "n" with the
  // value "v" and no children.
  const String Good = BinaryInt(1) + "n" + BinaryInt(1) + "v" + BinaryInt(0);
  // Each step is a node without name or value that announces one child, so the nesting goes five
  // levels past the ceiling.
  String Deep;
  for (int I = 0; I < cParserMaxDepth + 5; ++I)
    Deep += BinaryInt(0) + BinaryInt(0) + BinaryInt(1);
  const std::pair<const char*, String> Cases[] = {
    {"empty", String()},
    {"truncated length", String("\1\0", 2)},
    {"name past the end", BinaryInt(100) + "abc"},
    {"value past the end", BinaryInt(1) + "n" + BinaryInt(0x7FFFFFFF)},
    {"negative child count", BinaryInt(0) + BinaryInt(0) + BinaryInt(-1)},
    {"child count past the end", BinaryInt(0) + BinaryInt(0) + BinaryInt(1000000)},
    {"missing child", BinaryInt(0) + BinaryInt(0) + BinaryInt(2) + Good},
    {"cut inside the child", BinaryInt(0) + BinaryInt(0) + BinaryInt(1) + Good.substr(0, Good.size() - 1)},
    {"deep nesting", Deep},
  };
  for (const auto& [Name, Bytes] : Cases) {
    SCOPED_TRACE(Name);
    TStringStream Stream(Bytes);
    TQVRParserStruct Node;
    // Old content makes the checks below meaningful: a failed load must clear the node, not leave
    // it as it was.
    Node.SetValue("old", "x");
    EXPECT_FALSE(Node.LoadFromStream(&Stream));
    EXPECT_EQ(Node.Count(), 0);
    EXPECT_FALSE(Node.HasValue());
  }
  TStringStream Ok(Good);
  TQVRParserStruct Node;
  EXPECT_TRUE(Node.LoadFromStream(&Ok));
  EXPECT_EQ(Node.Name(), "n");
  EXPECT_EQ(Node.Value(), "v");

  // A negative name length is an empty name, as the format says.
  TStringStream Negative(BinaryInt(-5) + BinaryInt(0) + BinaryInt(0));
  EXPECT_TRUE(Node.LoadFromStream(&Negative));
  EXPECT_EQ(Node.Name(), "");

  // Good holds a single node, so a count of 3 runs out of data; a negative and a huge count must
  // fail as well.
  for (const Integer Sections : {3, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(Sections);
    TStringStream BadDoc(String("\x14\x15\x16\x17", 4) + BinaryInt(Sections) + Good);
    TQVRParserEx Doc;
    EXPECT_FALSE(Doc.LoadFromStream(&BadDoc));
    EXPECT_EQ(Doc.Count(), 0);
  }
}

TEST(EnumIndexOfName, SearchesFromTheLastNameWithoutRegardToCase)
{
  const char* const Names[] = {"one", "Two", "two"};
  // "Two" and "two" both match; the search starts at the end, so the result is 2 and not 1.
  EXPECT_EQ(EnumIndexOfName(Names, "TWO", -1), 2);
  EXPECT_EQ(EnumIndexOfName(Names, "One", -1), 0);
  EXPECT_EQ(EnumIndexOfName(Names, "three", -1), -1);
  TQVRParserStruct Node;
  Node.SetValue("one", "true");
  Node.SetValue("Two", "0");
  Integer Index = -1;
  // The index comes from the node's name and the return value from its text. A node that reads
  // false, or no node at all, gives false.
  EXPECT_TRUE(EnumIndexOfTrueNode(Names, Node.FindKey("one"), Index));
  EXPECT_EQ(Index, 0);
  EXPECT_FALSE(EnumIndexOfTrueNode(Names, Node.FindKey("two"), Index));
  EXPECT_FALSE(EnumIndexOfTrueNode(Names, nullptr, Index));
}
