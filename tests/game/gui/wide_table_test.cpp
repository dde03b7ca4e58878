/*
 * Checks how tables of wide texts are read from binary files, and how a stack and a list build on
 * them. The fixture writes byte strings to files, a table loads them, and the tests compare keys,
 * values and the lowest and highest character code found in the values. Damaged files must raise a
 * read error, whereas a missing file just leaves an empty table.
 */
#include "game/gui/wide_table.h"

#include "locale_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// A wide table file: the count, then each text as a count of UTF-16 units and the units.

// The keys in order.
String WideKeys(const TXWideTable& ATable)
{
  // The bar after each key keeps the boundaries visible: keys A and B give "A|B|", which differs
  // from a single key AB. It also makes the string of the first entries a prefix of the whole.
  String S;
  for (Integer I = 0; I < ATable.Entries().GetCount(); ++I)
    S += ATable.Entries().GetKeyAt(I) + "|";
  return S;
}

// Four texts that make three entries, since TITLE and Title share one key. The second text has two
// equals signs and the last has none.
const String GoldenWide = WideTableFileBytes({u"CORE.APP.TITLE=\u0422\u0435\u0440\u0432\u0435\u043D", u"TITLE=a=b",
                                         u"Title=second", u"\u0416KEY"});

class TXWideTableTest : public TLocaleFixture {};

} // namespace

TEST_F(TXWideTableTest, LoadsKeysValuesAndTheCharacterRange)
{
  Write("golden.wtb", GoldenWide);
  TXWideTable Table;
  // Before a load the range is 0..255. Loading replaces it with the span of the values, here up to
  // 0x0440 from the first text.
  EXPECT_EQ(Table.LowestCode(), 0);
  EXPECT_EQ(Table.HighestCode(), 255);
  Table.LoadFromFile(Name("golden.wtb"));
  ASSERT_EQ(Table.Entries().GetCount(), 3);
  EXPECT_EQ(Table.GetValue("core.app.title"), u"\u0422\u0435\u0440\u0432\u0435\u043D");
  // TITLE and Title are one key: the second value in the first entry's place, after its first "=".
  EXPECT_EQ(Table.Entries().IndexOf("TITLE"), 1);
  EXPECT_EQ(Table.GetValue("TITLE"), u"second");
  // A text without "=" is a key (through the code page: Zhe is 0xC6) with an empty value, which
  // lowers the range to 0.
  EXPECT_EQ(Table.Entries().IndexOf("\xC6KEY"), 2);
  EXPECT_EQ(Table.GetValue("\xC6KEY"), u"");
  EXPECT_EQ(Table.LowestCode(), 0);
  EXPECT_EQ(Table.HighestCode(), 0x0440);
  EXPECT_EQ(Table.GetValue("missing"), u"");
}

TEST_F(TXWideTableTest, RangeSpansTheValuesOnly)
{
  // The key B (0x42) lies below "z" (0x7A), so a range that included keys would start lower.
  Write("range.wtb", WideTableFileBytes({u"\u0410\u0411=\u0430z", u"B=\u044F"}));
  TXWideTable Table;
  Table.LoadFromFile(Name("range.wtb"));
  EXPECT_EQ(Table.LowestCode(), u'z');
  EXPECT_EQ(Table.HighestCode(), 0x044F);
}

TEST_F(TXWideTableTest, AnEmptyTableHasARangeThatCoversNothing)
{
  Write("empty.wtb", WideTableFileBytes({}));
  Write("negative.wtb", String("\xFF\xFF\xFF\xFF", 4));
  Write("range.wtb", WideTableFileBytes({u"A=\u0430"}));
  for (const char* File : {"empty.wtb", "negative.wtb", "missing.wtb"}) {
    SCOPED_TRACE(File);
    TXWideTable Table;
    // Loading a filled table first shows that the second load discards old entries and range. The
    // four 0xFF bytes are a count of -1, which is read as empty.
    Table.LoadFromFile(Name("range.wtb"));
    Table.LoadFromFile(Name(File));
    EXPECT_EQ(Table.Entries().GetCount(), 0);
    // The lowest code lies above the highest, so no character can fall inside the range.
    EXPECT_EQ(Table.LowestCode(), 2147483647);
    EXPECT_EQ(Table.HighestCode(), -2147483647);
  }
}

TEST_F(TXWideTableTest, AGoldenFileCutAnywhereRaisesAReadErrorAndKeepsAPrefix)
{
  Write("whole.wtb", GoldenWide);
  TXWideTable Whole;
  Whole.LoadFromFile(Name("whole.wtb"));
  // A later entry may change an earlier one's value, so a prefix shows in the keys.
  const String WholeKeys = WideKeys(Whole);
  // Cut 0 is a file of no bytes, which throws too, unlike a missing file.
  for (size_t Cut = 0; Cut < GoldenWide.size(); ++Cut) {
    SCOPED_TRACE(Cut);
    Write("cut.wtb", GoldenWide.substr(0, Cut));
    TXWideTable Table;
    EXPECT_THROW(Table.LoadFromFile(Name("cut.wtb")), EReadError);
    // Searching backwards from position 0 can match only there, so this tests for a prefix; a
    // table without keys passes as well.
    EXPECT_EQ(WholeKeys.rfind(WideKeys(Table), 0), 0u);
  }
  // A count beyond the entries keeps the two that are whole.
  Write("short.wtb", String("\x32\x00\x00\x00", 4) + WideTableFileBytes({u"A=1", u"B=2"}).substr(4));
  // The file claims 0x32 = 50 entries, and substr(4) drops the true count of 2. The read fails at
  // the third entry, with the range already covering "2" from the second value.
  TXWideTable Short;
  EXPECT_THROW(Short.LoadFromFile(Name("short.wtb")), EReadError);
  EXPECT_EQ(WideKeys(Short), "A|B|");
  EXPECT_EQ(Short.HighestCode(), u'2');
}

TEST_F(TXWideTableTest, RefusesCountsAndLengthsTheBytesCannotHold)
{
  struct TCase { const char* What; String Bytes; };
  // Explicit lengths keep the zero bytes in the strings. The last case promises 2 units, or 4
  // bytes, but holds 3; its literal is split so that the "A" is not taken as part of the hex
  // escape before it.
  const TCase Cases[] = {
    {"count beyond the bytes", String("\x00\x00\x00\x40", 4) + String(2, '\0')},
    {"negative length", String("\x01\x00\x00\x00\xFE\xFF\xFF\xFF", 8)},
    {"odd bytes", String("\x01\x00\x00\x00\x02\x00\x00\x00" "A\x00=", 11)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Write("bad.wtb", C.Bytes);
    TXWideTable Table;
    EXPECT_THROW(Table.LoadFromFile(Name("bad.wtb")), EReadError);
    EXPECT_EQ(Table.Entries().GetCount(), 0);
  }
}

TEST_F(TXWideTableTest, StackAppendsEmptyKeysAndFindsTheLastOne)
{
  // Unlike a table, the stack keeps repeated keys as separate entries, and a lookup returns the
  // latest. An index past the end gives an empty text.
  TXWideStack Stack;
  Stack.SetValue("", u"one");
  Stack.SetValue("", u"two");
  Stack.AddLine(u"=three");
  EXPECT_EQ(Stack.GetCount(), 3);
  EXPECT_EQ(Stack.GetValue(""), u"three");
  EXPECT_EQ(Stack.GetValueAt(3), u"");
}

TEST_F(TXWideTableTest, ListLoadsTablesByNameAndFindsThemById)
{
  Write("titles.wtb", WideTableFileBytes({u"CORE.APP.TITLE=\u0422"}));
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  TQVRParserStruct* Item = Section->ForceKey("*");
  Item->SetValue("FileName", Name("titles.wtb"));
  Item->SetValue("ID", "Titles");
  // This item has no ID and names a file that does not exist; it still takes a place in the list,
  // as an empty table.
  Section->ForceKey("*")->SetValue("FileName", Name("missing.wtb"));
  ASSERT_TRUE(Document.SaveToFile(Name("wide.lst")));

  TXWideTableList List;
  List.LoadFromFile(Name("wide.lst"));
  EXPECT_EQ(List.FileName(), Name("wide.lst"));
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetValueByID("titles", "CORE.APP.TITLE"), u"\u0422");
  EXPECT_EQ(List.GetValueByIndex(0, "CORE.APP.TITLE"), u"\u0422");
  EXPECT_EQ(List.IndexOfID(""), 1);
  EXPECT_EQ(List.GetTable(1)->HighestCode(), -2147483647);
  EXPECT_EQ(List.GetValueByIndex(2, "CORE.APP.TITLE"), u"");
  // The new table's ID is its index as text: two tables were there before it.
  EXPECT_EQ(List.AddTable()->ID(), "2");

  // A list file that cannot be found leaves the three tables and the remembered file name as they
  // were.
  List.LoadFromFile(Name("missing.lst"));
  EXPECT_EQ(List.GetCount(), 3);
  EXPECT_EQ(List.FileName(), Name("wide.lst"));
}
