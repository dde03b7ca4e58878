/*
 * Exercises an ordered list of name and value entries, each with a kind number, plus an optional
 * attached parser struct. The same entries pass through three outside forms: a binary stream that
 * keeps kinds and the struct, a text form with one "name;value" line per entry, and a parser
 * struct tree. Most tests fill a stack, send it through one form and compare a dump of the whole
 * result, so order, duplicates and kinds are checked together.
 */
#include "game/objects/state_machine_stack.h"

#include <gtest/gtest.h>

#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// name=value:kind per entry, for whole-stack comparisons.
String StackDump(const TXStateMachineStack& AStack)
{
  // Each entry is followed by a space, so expected texts end in one and an empty stack gives an
  // empty string.
  String S;
  for (Integer I = 0; I < AStack.GetCount(); ++I)
    S += AStack.GetLine(I) + ":" + std::to_string(AStack.GetKind(I)) + " ";
  return S;
}

String StackBytes(const TXStateMachineStack& AStack)
{
  TStringStream Stream;
  AStack.WriteToStream(&Stream);
  return Stream.DataString();
}

} // namespace

// SetValue looks a name up first and appends with kind 3 only if it is missing. A rename can
// therefore create duplicates that SetValue would not, and the search from the end decides which
// one answers.
TEST(TXStateMachineStack, FindsNamesFromTheLastEntryWithTheAsciiLettersFolded)
{
  TXStateMachineStack Stack;
  Stack.SetValue("Speed", "1");
  Stack.SetValue("SPEED", "2");                  // updates the entry, its name stays as first written
  EXPECT_EQ(StackDump(Stack), "Speed=2:3 ");
  Stack.SetValue("Other", "x");
  Stack.SetName(1, "speed");                     // a rename checks nothing else
  // Entries 0 and 1 now both match; the later one is found, so the value is "x" and not "2".
  EXPECT_EQ(Stack.IndexOf("SPEED"), 1);
  EXPECT_EQ(Stack.GetValue("Speed"), "x");
  // Only ASCII letters fold: the two cases of a Cyrillic letter (Windows-1251) are different names.
  Stack.SetValue("\xC0", "upper");
  EXPECT_EQ(Stack.IndexOf("\xE0"), -1);
  // A missing name or an index out of range gives an empty string or 0, without an exception.
  EXPECT_EQ(Stack.GetValue("missing"), "");
  EXPECT_EQ(Stack.GetName(-1), "");
  EXPECT_EQ(Stack.GetKind(99), 0);
}

TEST(TXStateMachineStack, AddAppendsEveryEmptyNameWhereSetValueFindsIt)
{
  TXStateMachineStack Stack;
  Stack.Add("", "a");
  Stack.Add("", "b");
  // Two entries have an empty name; the search from the end picks the second, turning "b" into "c"
  // and leaving "a" alone.
  Stack.SetValue("", "c");
  Stack.AddLine("k=v=w");
  Stack.AddLine("bare");
  EXPECT_EQ(StackDump(Stack), "=a:3 =c:3 k=v=w:3 bare=:3 ");
  Stack.Exchange(0, 3);
  Stack.Exchange(0, 4);                          // out of range: nothing
  // After the exchange the order is bare, =c, k=v=w, =a, so this removes "=c". Index 7 in the next
  // call is out of range and changes nothing.
  Stack.Delete(1);
  Stack.Delete(7);
  EXPECT_EQ(StackDump(Stack), "bare=:3 k=v=w:3 =a:3 ");
}

TEST(TXStateMachineStack, BinaryFormKeepsKindsAndTheExtraStruct)
{
  TXStateMachineStack Stack;
  Stack.SetValue("A", "1");
  Stack.SetValue("B", "two\r\nlines");
  const String Plain = StackBytes(Stack);
  // The header's low half is the entry count, low byte first; each entry is a four-byte text
  // length, the text and a kind byte. "B=two\r\nlines" is 12 bytes, hence 0x0C. The literals are
  // split before "A" and "B" because a hex escape would swallow those letters as digits, and the
  // explicit lengths keep the zero bytes.
  EXPECT_EQ(Plain, String("\x02\x00\x00\x00", 4) + String("\x03\x00\x00\x00" "A=1\x03", 8) +
                       String("\x0C\x00\x00\x00" "B=two\r\nlines\x03", 17));
  Stack.GetParserStruct();                       // empty: not written, high half 0
  EXPECT_EQ(StackBytes(Stack), Plain);
  Stack.GetParserStruct()->SetValue("Quest.Step", "4");

  String Bytes = StackBytes(Stack);
  // Count 2 in the low half, and 1 in the high half to say that the struct follows the entries.
  EXPECT_EQ(Bytes.substr(0, 4), String("\x02\x00\x01\x00", 4));
  // Index 11 skips the four header bytes, the four length bytes and the three of "A=1".
  Bytes[4 + 4 + 3] = 9;                          // the kind byte of A, as another writer left it
  TStringStream In(Bytes);
  TXStateMachineStack Back;
  Back.ReadFromStream(&In);
  EXPECT_EQ(StackDump(Back), "A=1:9 B=two\r\nlines:3 ");
  ASSERT_NE(Back.ParserStruct(), nullptr);
  EXPECT_EQ(Back.ParserStruct()->GetValue("Quest.Step"), "4");

  TStringStream PlainIn(Plain);
  Back.ReadFromStream(&PlainIn);                 // frees the struct it had
  EXPECT_EQ(Back.ParserStruct(), nullptr);
}

TEST(TXStateMachineStack, ReadingFoldsRepeatedNamesAndSplitsAtTheFirstEquals)
{
  TStringStream In(String("\x03\x00\x00\x00", 4) + String("\x03\x00\x00\x00" "a=1\x01", 8) +
                   String("\x05\x00\x00\x00" "b=c=d\x02", 10) + String("\x03\x00\x00\x00" "A=3\x05", 8));
  TXStateMachineStack Stack;
  Stack.ReadFromStream(&In);
  // The third entry folds into the first: "a" keeps its place and spelling but takes value 3 and
  // kind 5, so three stored entries become two.
  EXPECT_EQ(StackDump(Stack), "a=3:5 b=c=d:2 ");
}

// Reading is not all or nothing: entries completed before the error stay in the stack, and Kept is
// how many that is.
TEST(TXStateMachineStack, RefusesNegativeCountsAndCountsAndLengthsTheBytesCannotHold)
{
  struct TCase { const char* What; String Bytes; Integer Kept; };
  // An entry takes at least five bytes, so 20 zero bytes hold four unnamed entries before a count
  // of 16 runs dry. The count 0x9C40 is negative as a signed 16-bit number. In the "no kind byte"
  // case the length of 6 uses up "a=1xxx" and leaves nothing for the kind, so that entry is not
  // kept.
  const TCase Cases[] = {
    {"count beyond the bytes", String("\x10\x00\x00\x00", 4) + String(20, '\0'), 4},
    {"negative count", String("\x40\x9C\x00\x00", 4) + String(20, '\0'), 0},
    {"negative length", String("\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x00", 9), 0},
    {"length past the end", String("\x02\x00\x00\x00\x01\x00\x00\x00" "a\x03" "\x40\x00\x00\x00\x03", 15), 1},
    {"no kind byte", String("\x01\x00\x00\x00\x06\x00\x00\x00" "a=1", 11) + String(3, 'x'), 0},
    {"broken extra block", String("\x01\x00\x01\x00\x01\x00\x00\x00" "a\x03\xFF", 11), 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TStringStream In(C.Bytes);
    TXStateMachineStack Stack;
    EXPECT_THROW(Stack.ReadFromStream(&In), EReadError);
    EXPECT_EQ(Stack.GetCount(), C.Kept);
  }
}

TEST(TXStateMachineStack, LineFormRoundTripsQuotesAndLineBreaks)
{
  TXStateMachineStack Stack;
  // A line break inside a value would split the line, so it is written as "@". Quotes are doubled
  // only in the quoted form.
  Stack.SetValue("Say", "He said \"hi\"\r\nthen left");
  Stack.SetValue("Plain", "x");
  TStringStream Quoted;
  Stack.ExportText(&Quoted, true);
  EXPECT_EQ(Quoted.DataString(), "Say;\"He said \"\"hi\"\"@then left\"\r\nPlain;\"x\"\r\n");
  TStringStream Bare;
  Stack.ExportText(&Bare, false);
  EXPECT_EQ(Bare.DataString(), "Say;He said \"hi\"@then left\r\nPlain;x\r\n");

  // Export leaves the position at the end; without going back to 0 the import would have nothing
  // to read.
  Quoted.SetPosition(0);
  TXStateMachineStack Back;
  Back.ImportText(&Quoted, false);
  EXPECT_EQ(StackDump(Back), StackDump(Stack));
}

TEST(TXStateMachineStack, NamesAndValuesWithQuotesAtTheirEndsComeBackFromTheLineFormInBothForms)
{
  // Each a name and value the reader can give; before, the name lost an end quote each round.
  const std::pair<const char*, const char*> Entries[] = {
    {"Sh\"", "x"}, {"Sh\"\"\"", "\"\""}, {"\"Lead", "\"a"}, {"\"", "\""}, {"\"\"", "\"\"\""}, {"\"Both\"", "b\""},
    {"", "\"\"x\"\""}, {"Mid\"dle", "\"\r\n\""},
  };
  TXStateMachineStack Stack;
  for (const auto& [Name, Value] : Entries)
    Stack.Add(Name, Value);
  // Makes sure no two entries were merged, so the dumps below compare every pair.
  ASSERT_EQ(Stack.GetCount(), Integer(std::size(Entries)));
  for (const bool Quoted : {true, false}) {
    SCOPED_TRACE(Quoted);
    TStringStream Lines;
    Stack.ExportText(&Lines, Quoted);
    Lines.SetPosition(0);
    TXStateMachineStack Back;
    Back.ImportText(&Lines, false);
    EXPECT_EQ(StackDump(Back), StackDump(Stack)) << Lines.DataString();
  }
}

// The first ";" separates name and value, so later ones stay in the value; a line without one is
// all value. Outer quotes are removed, even a lone one around the name, and "@" turns back into a
// line break.
TEST(TXStateMachineStack, SplitsLinesOfTheLineForm)
{
  struct TCase { const char* Line; const char* Name; const char* Value; };
  const TCase Cases[] = {
    {"TITLE;", "TITLE", ""},
    {"no separator", "", "no separator"},
    {"", "", ""},
    {"\"KEY\";\"va\"\"l\"", "KEY", "va\"l"},
    {"K;a@b", "K", "a\r\nb"},
    {"K;\"\"", "K", ""},
    {"\";x", "", "x"},
    {"a;b;c", "a", "b;c"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    String Name, Value;
    SplitStackTextLine(C.Line, Name, Value);
    EXPECT_EQ(Name, C.Name);
    EXPECT_EQ(Value, C.Value);
  }
}

// With true, matching names are updated in place and the rest kept; with false, the stack is
// emptied first, which is why "A" comes back as "a" and "Keep" is gone. "\n\r" counts as one line
// break, and the last line needs none.
TEST(TXStateMachineStack, ImportAppendsOrReplacesAndABlankLineIsAnUnnamedEntry)
{
  TXStateMachineStack Stack;
  Stack.SetValue("A", "old");
  Stack.SetValue("Keep", "k");
  TStringStream In("a;new\r\n\r\nB;b\n\rC;c");
  Stack.ImportText(&In, true);
  EXPECT_EQ(StackDump(Stack), "A=new:3 Keep=k:3 =:3 B=b:3 C=c:3 ");
  In.SetPosition(0);
  Stack.ImportText(&In, false);
  EXPECT_EQ(StackDump(Stack), "a=new:3 =:3 B=b:3 C=c:3 ");
}

// Loading replaces the contents, and the tree's shape picks the reading: plain children are name
// and value pairs, while a first child with children of its own means two parallel lists.
TEST(TXStateMachineStack, PropertyTreeFormReadsPairsOrTheNamesAndValuesLists)
{
  TXStateMachineStack Stack;
  Stack.SetValue("Gold", "10");
  Stack.SetValue("Quest.Step", "2");             // a dot makes a nested key
  TQVRParserStruct Saved;
  Stack.SaveToParserStruct(&Saved);
  EXPECT_EQ(Saved.GetValue("Gold"), "10");
  EXPECT_EQ(Saved.GetValue("Quest.Step"), "2");

  TQVRParserStruct Pairs;
  Pairs.SetValue("A", "1");
  Pairs.SetValue("B", "2");
  Stack.LoadFromParserStruct(&Pairs);
  EXPECT_EQ(StackDump(Stack), "A=1:3 B=2:3 ");

  // The first child holds children: the two lists.
  TQVRParserStruct Lists;
  Lists.ForceKey("Names")->SetValue("n0", "Left");
  Lists.FindKey("Names")->SetValue("n1", "Right");
  Lists.ForceKey("Values")->SetValue("n0", "L");
  Stack.LoadFromParserStruct(&Lists);
  // "Right" has no partner in the Values list and gets an empty value. Without any Values list, as
  // in the next case, no entries are made at all.
  EXPECT_EQ(StackDump(Stack), "Left=L:3 Right=:3 ");
  TQVRParserStruct NamesOnly;
  NamesOnly.ForceKey("Names")->SetValue("n0", "x");
  Stack.LoadFromParserStruct(&NamesOnly);
  EXPECT_EQ(Stack.GetCount(), 0);
  // Gives the load from a null tree something to clear.
  Stack.SetValue("x", "y");
  Stack.LoadFromParserStruct(nullptr);
  EXPECT_EQ(Stack.GetCount(), 0);
}

TEST(TXStateMachineStack, AssignCopiesEntriesKindsAndTheExtraStructIndependently)
{
  TXStateMachineStack Stack;
  Stack.SetValue("A", "1");
  Stack.SetValue("B", "2");
  Stack.SetKind(1, 7);
  Stack.GetParserStruct()->SetValue("Item", "first");
  // ForceKey with "*" adds a new child each time instead of finding the earlier one, so the struct
  // has three children: Item and two equal ones.
  Stack.GetParserStruct()->ForceKey("*")->SetValue("same");
  Stack.GetParserStruct()->ForceKey("*")->SetValue("same");
  TXStateMachineStack Copy;
  Copy.SetValue("Gone", "x");
  Copy.Assign(Stack);
  EXPECT_EQ(StackDump(Copy), "A=1:3 B=2:7 ");
  ASSERT_NE(Copy.ParserStruct(), nullptr);
  EXPECT_NE(Copy.ParserStruct(), Stack.ParserStruct());
  EXPECT_EQ(Copy.ParserStruct()->Count(), 3);    // repeated names copied as they are
  // Changes to the source after the copy must not reach it, neither through the entries nor
  // through the struct.
  Stack.SetValue("A", "changed");
  Stack.GetParserStruct()->SetValue("Item", "changed");
  EXPECT_EQ(Copy.GetValue("A"), "1");
  EXPECT_EQ(Copy.ParserStruct()->GetValue("Item"), "first");

  TXStateMachineStack Plain;
  // Assigning a stack without a struct also drops the one the target had.
  Copy.Assign(Plain);
  EXPECT_EQ(Copy.GetCount(), 0);
  EXPECT_EQ(Copy.ParserStruct(), nullptr);

  TStringList Lines;
  Lines.Add("stale");
  Stack.GetLines(Lines);
  EXPECT_EQ(Lines.Text(), "A=changed\r\nB=2\r\n");
}

TEST(TXStateMachineStack, RefusesToWriteMoreEntriesThanTheCountHolds)
{
  TXStateMachineStack Stack;
  // Empty names are appended each time, so the stack grows by one entry per step. The bytes FF 7F
  // are 32767, the largest signed 16-bit number.
  for (Integer I = 0; I < cStackMaxEntries; ++I)
    Stack.Add(String(), "v");
  EXPECT_EQ(StackBytes(Stack).substr(0, 4), String("\xFF\x7F\x00\x00", 4));
  Stack.Add(String(), "one more");
  TStringStream Out;
  EXPECT_THROW(Stack.WriteToStream(&Out), EWriteError);
  // The limit is checked before the first byte goes out, so a refused write leaves the stream
  // untouched.
  EXPECT_EQ(Out.DataString(), "");
}
