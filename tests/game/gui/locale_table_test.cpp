/*
 * Checks a table of key/value texts and a list of such tables, mostly by carrying data out to a
 * file and back. A test fills one table or writes raw bytes into the temporary folder, loads them
 * into a second table and compares a one-line dump, so that order, duplicates and spelling all
 * count. The binary, CSV and "@key" text forms each have a round trip. Other tests pin down what
 * unreadable files, indexes out of range and repeated keys do to a table that already holds
 * entries.
 */
#include "game/gui/locale_table.h"

#include "locale_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// key=value per entry, for whole-table comparisons.
String LocaleDump(const TXLocaleTable& ATable)
{
  String S;
  // Goes by index and not by key, so a second entry of the same key shows up too. Since each entry
  // ends with "|", the dump of the first n entries is a prefix of the whole dump, which the
  // cut-file test relies on.
  for (Integer I = 0; I < ATable.GetCount(); ++I)
    S += ATable.GetKey(I) + "=" + ATable.GetValueAt(I) + "|";
  return S;
}

// Three entries as the table writes them: "CORE.APP.TITLE", a Cyrillic text (Windows-1251) and a
// text with a line break.
const String GoldenTable = String("\x03\x00\x00\x00", 4) +
                           String("\x16\x00\x00\x00", 4) + "CORE.APP.TITLE=Tervane\x03" +
                           String("\x17\x00\x00\x00", 4) + "UPDATE.TITLE=\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5\x03" +
                           String("\x0A\x00\x00\x00", 4) + "MULTI=a\r\nb\x03";
// GoldenTable holds a four-byte count and then, per entry, a four-byte length, the text and a
// closing 0x03 that the length leaves out: "CORE.APP.TITLE=Tervane" has 14 + 1 + 7 = 22
// characters, hence 0x16. The explicit 4 in its String calls keeps the zero bytes, at which a
// plain literal would end.
const String GoldenDump = "CORE.APP.TITLE=Tervane|UPDATE.TITLE=\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5|MULTI=a\r\nb|";

// A table file of ACount entries "K<i>=V<i>".
String NumberedTableFile(Integer ACount)
{
  TStringStream Out;
  // Only the low 16 bits carry the count; up to 32767 the mask changes nothing.
  Out.WriteInteger(ACount & 0xFFFF);
  for (Integer I = 0; I < ACount; ++I) {
    const String Line = "K" + IntToStr(I) + "=V" + IntToStr(I);
    Out.WriteInteger(Integer(Line.size()));
    Out.WriteRawString(Line + "\x03");
  }
  return Out.DataString();
}

class TXLocaleTableTest : public TLocaleFixture {};

} // namespace

TEST_F(TXLocaleTableTest, LooksUpTheLastEntryOfAKeyWithOnlyAsciiLettersFolded)
{
  TXLocaleTable Table;
  Table.SetValue("A.B", "first");
  Table.SetValue("other", "x");
  // Renaming does not merge: entries 0 and 1 now have the same key apart from case, and the
  // lookups below answer with the later one.
  Table.SetKey(1, "a.b");
  EXPECT_EQ(Table.GetValue("A.B"), "x");
  EXPECT_EQ(Table.GetValue("a.b"), "x");
  EXPECT_EQ(Table.IndexOfKey("A.b"), 1);
  Table.SetValue("\xC6", "upper Zhe");             // the two cases of a Cyrillic letter differ
  EXPECT_EQ(Table.GetValue("\xE6"), "");
  EXPECT_EQ(Table.GetValue("MISSING.KEY"), "");    // never the key itself
  EXPECT_EQ(Table.GetKey(3), "");
  EXPECT_EQ(Table.GetValueAt(-1), "");
  // With three entries, index 9 is out of range; all three calls ignore it, as the unchanged dump
  // shows.
  Table.SetKey(9, "x");
  Table.Delete(9);
  Table.Exchange(0, 9);
  EXPECT_EQ(LocaleDump(Table), "A.B=first|a.b=x|\xC6=upper Zhe|");
  Table.Exchange(0, 2);
  Table.Delete(1);
  EXPECT_EQ(LocaleDump(Table), "\xC6=upper Zhe|A.B=first|");
}

TEST_F(TXLocaleTableTest, SavesTheGoldenBytesAndLoadsThemBack)
{
  TXLocaleTable Table;
  Table.SetValue("CORE.APP.TITLE", "Tervane");
  Table.SetValue("UPDATE.TITLE", "\xCE\xE1\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5");
  Table.SetValue("MULTI", "a\r\nb");
  Table.SaveToFile(Name("golden.lng"));
  EXPECT_EQ(Read("golden.lng"), GoldenTable);

  TXLocaleTable Back;
  Back.SetValue("stale", "gone");
  // The file is found although it was saved under a lower-case name, and loading replaces the
  // table, so "stale" is gone.
  Back.LoadFromFile(Name("GOLDEN.LNG"));
  EXPECT_EQ(LocaleDump(Back), GoldenDump);
  Back.LoadFromFile(Name("missing.lng"));          // clears even when the file is missing
  EXPECT_EQ(Back.GetCount(), 0);
}

TEST_F(TXLocaleTableTest, AGoldenFileCutAnywhereRaisesAReadErrorAndKeepsAPrefix)
{
  // Builds a second file with the same three entries plus a parser block. Cut right after its
  // third entry it must still raise, although the plain table may end there.
  TXStateMachineStack WithBlock;
  WithBlock.ReadFromStream(std::make_unique<TStringStream>(GoldenTable).get());
  WithBlock.GetParserStruct()->SetValue("Editor.Note", "kept");
  TStringStream Extended;
  WithBlock.WriteToStream(&Extended);

  for (const String& Golden : {GoldenTable, Extended.DataString()}) {
    for (size_t Cut = 0; Cut < Golden.size(); ++Cut) {
      SCOPED_TRACE(Cut);
      Write("cut.lng", Golden.substr(0, Cut));
      TXLocaleTable Table;
      EXPECT_THROW(Table.LoadFromFile(Name("cut.lng")), EReadError);
      EXPECT_EQ(GoldenDump.rfind(LocaleDump(Table), 0), 0u);
      Integer Whole = 0;
      // Counts the entries that fit into the cut file, independently of the loader. An entry takes
      // 4 length bytes, the text and the 0x03: the first one runs from 4 to 4 + 4 + 22 + 1 = 31,
      // so a cut at 30 leaves none and a cut at 31 leaves one. The break skips the increment, so a
      // partial entry is not counted.
      for (size_t At = 4; At + 4 <= Cut && Whole < Integer(Byte(Golden[0])); ++Whole) {
        const Integer Length = Integer(Byte(Golden[At])) | Integer(Byte(Golden[At + 1])) << 8;
        if (At + 4 + size_t(Length) + 1 > Cut)
          break;
        At += 4 + size_t(Length) + 1;
      }
      EXPECT_EQ(Table.GetCount(), Whole);
    }
    Write("whole.lng", Golden);
    TXLocaleTable Table;
    Table.LoadFromFile(Name("whole.lng"));
    EXPECT_EQ(LocaleDump(Table), GoldenDump);
  }
}

TEST_F(TXLocaleTableTest, AReadErrorNamesTheFileAndANegativeCountIsOneNotAnEmptyTable)
{
  struct TCase { String Bytes; const char* Says; };
  // The first file promises five entries and holds none. The second is padded, so that its count
  // and not its shortness is what the message has to name.
  const TCase Cases[] = {
    {String("\x05\x00\x00\x00", 4), ".\\bad.lng - Stream read error"},
    {String("\x00\x80\x00\x00", 4) + String(4092, 'x'), ".\\bad.lng - Variable stack: the entry count -32768 is negative"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Says);
    Write("bad.lng", C.Bytes);
    TXLocaleTable Table;
    try {
      Table.LoadFromFile(Name("bad.lng"));
      ADD_FAILURE() << "no read error";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message().rfind(C.Says, 0), 0u) << E.Message();
    }
  }
}

TEST_F(TXLocaleTableTest, HoldsAtMost32767EntriesAndRefusesToSaveMore)
{
  Write("full.lng", NumberedTableFile(cLocaleTableMaxEntries));
  TXLocaleTable Table;
  Table.LoadFromFile(Name("full.lng"));
  ASSERT_EQ(Table.GetCount(), cLocaleTableMaxEntries);
  Table.SaveToFile(Name("again.lng"));
  EXPECT_EQ(Read("again.lng"), Read("full.lng"));

  // One entry over the limit. The target is filled beforehand to show that the refusal comes
  // before the file is touched; opening it first would have emptied it.
  Table.SetValue("ONE.MORE", "x");
  Write("kept.lng", GoldenTable);
  EXPECT_THROW(Table.SaveToFile(Name("kept.lng")), EWriteError);
  EXPECT_EQ(Read("kept.lng"), GoldenTable);
}

TEST_F(TXLocaleTableTest, CsvRoundTripKeepsOrderQuotesAndLineBreaks)
{
  TXLocaleTable Table;
  Table.SetValue("B.FIRST", "line one\r\nline two");
  Table.SetValue("A.SECOND", "say \"hello\"");
  Table.SetValue("C.AT", "mail@home");
  // The quoted form comes last, so the file compared after the loop is the quoted one, where an
  // inner quote is doubled.
  for (const bool Quoted : {false, true}) {
    SCOPED_TRACE(Quoted);
    Table.ExportCSV(Name("t.csv"), Quoted);
    TXLocaleTable Back;
    ASSERT_TRUE(Back.ImportCSV(Name("t.csv"), false));
    // "@" stands for a line break, so a literal "@" comes back as one.
    EXPECT_EQ(LocaleDump(Back), "B.FIRST=line one\r\nline two|A.SECOND=say \"hello\"|C.AT=mail\r\nhome|");
  }
  EXPECT_EQ(Read("t.csv"), "B.FIRST;\"line one@line two\"\r\nA.SECOND;\"say \"\"hello\"\"\"\r\nC.AT;\"mail@home\"\r\n");
}

TEST_F(TXLocaleTableTest, CsvLinesWithoutKeysAppendAndEmptyLinesAreSkipped)
{
  // The second "TITLE" replaces the value of the first in place. Lines without ";" get the empty
  // key and are appended each time, so two entries with that key stand side by side.
  Write("lines.csv", "TITLE;\r\nfree text\r\n\r\nmore text\n\nTITLE;again\r\n");
  TXLocaleTable Table;
  ASSERT_TRUE(Table.ImportCSV(Name("lines.csv"), false));
  EXPECT_EQ(LocaleDump(Table), "TITLE=again|=free text|=more text|");
}

TEST_F(TXLocaleTableTest, MergingImportsKeepEntriesAndReplaceValuesInPlace)
{
  Write("merge.csv", "second;2\r\nnew;n\r\n");
  Write("merge.txt", "@FIRST\r\n1\r\n@Brand.New\r\n");
  TXLocaleTable Table;
  Table.SetValue("first", "a");
  Table.SetValue("SECOND", "b");
  Table.SetValue("third", "c");
  // A merge matches keys without regard to case and keeps the spelling already in the table:
  // "second;2" gives "SECOND=2". Unknown keys go to the end.
  ASSERT_TRUE(Table.ImportCSV(Name("merge.csv"), true));
  ASSERT_TRUE(Table.ImportText(Name("merge.txt"), true));
  EXPECT_EQ(LocaleDump(Table), "first=1|SECOND=2|third=c|new=n|Brand.New=|");
  ASSERT_TRUE(Table.ImportText(Name("merge.txt"), false));
  EXPECT_EQ(LocaleDump(Table), "FIRST=1|Brand.New=|");
}

TEST_F(TXLocaleTableTest, ImportsTheTextForm)
{
  struct TCase { const char* What; const char* Text; const char* Dump; };
  const TCase Cases[] = {
    {"value lines joined with CR LF", "@A\r\none\r\ntwo\r\n@B", "A=one\r\ntwo|B=|"},
    {"first line empty: nothing", "\r\n@A\r\none", ""},
    {"first line no key: nothing", "text\r\n@A\r\none", ""},
    {"blanks before @ start a key", "\t@A\r\n  keep blanks \r\n  @B\r\nb", "A=  keep blanks |B=b|"},
    {"CR, LF and CR LF all end lines", "@A\rx\ny\r\n@B", "A=x\r\ny|B=|"},
    {"a repeated key replaces in place", "@A\r\n1\r\n@B\r\n2\r\n@a\r\n3", "A=3|B=2|"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Write("t.txt", C.Text);
    TXLocaleTable Table;
    // An entry from before the import must vanish even when the file yields nothing; the import
    // still returns true, because the file could be opened.
    Table.SetValue("old", "o");
    ASSERT_TRUE(Table.ImportText(Name("t.txt"), false));
    EXPECT_EQ(LocaleDump(Table), C.Dump);
  }
}

TEST_F(TXLocaleTableTest, TextExportReadsBackWhole)
{
  TXLocaleTable Table;
  Table.SetValue("CFG.TITLE", "Settings");
  // The indented second line shows that leading blanks of a value survive; only blanks before "@"
  // belong to a key line.
  Table.SetValue("MULTI", "one\r\n  two");
  Table.SetValue("EMPTY", "");
  Table.ExportText(Name("out.txt"));
  EXPECT_EQ(Read("out.txt"), "\t@CFG.TITLE\r\nSettings\r\n\t@MULTI\r\none\r\n  two\r\n\t@EMPTY\r\n\r\n");
  TXLocaleTable Back;
  ASSERT_TRUE(Back.ImportText(Name("out.txt"), false));
  // The empty value comes back as one empty line.
  EXPECT_EQ(LocaleDump(Back), "CFG.TITLE=Settings|MULTI=one\r\n  two|EMPTY=|");
}

TEST_F(TXLocaleTableTest, AnImportThatCannotOpenItsFileLeavesTheTable)
{
  TXLocaleTable Table;
  Table.SetValue("KEEP", "me");
  // Even without merging, the table is emptied only once the file is open, unlike LoadFromFile,
  // which clears it for a missing file.
  EXPECT_FALSE(Table.ImportCSV(Name("missing.csv"), false));
  EXPECT_FALSE(Table.ImportText(Name("missing.txt"), false));
  EXPECT_EQ(LocaleDump(Table), "KEEP=me|");
}

TEST_F(TXLocaleTableTest, SavesAndExportsRaiseWhenTheFileCannotBeCreated)
{
  // A folder that already has the name makes creating the file fail.
  std::filesystem::create_directories(FTemp.Path() / "folder.lng");
  TXLocaleTable Table;
  Table.SetValue("A", "1");
  EXPECT_THROW(Table.SaveToFile(Name("folder.lng")), EFCreateError);
  EXPECT_THROW(Table.ExportCSV(Name("folder.lng"), false), EFCreateError);
  EXPECT_THROW(Table.ExportText(Name("folder.lng")), EFCreateError);
}

TEST_F(TXLocaleTableTest, ShownTextFallsBackToTheKeyOnOneLine)
{
  TXLocaleTable Table;
  Table.SetValue("UPDATE.TITLE", "Game\r\nupdate");
  // Either order of CR and LF counts as one break and becomes one space: "\n\r" and "\r\n" are
  // replaced, and the single "\r" left over stays.
  Table.SetValue("UPDATE.MSG", "a\n\rb\r\n\rc");
  Table.SetValue("UPDATE.EMPTY", "");
  EXPECT_EQ(LocaleTableText(&Table, "update.title"), "Game update");
  EXPECT_EQ(LocaleTableText(&Table, "UPDATE.MSG"), "a b \rc");
  EXPECT_EQ(LocaleTableText(&Table, "UPDATE.EMPTY"), "UPDATE.EMPTY");
  EXPECT_EQ(LocaleTableText(&Table, "CURRENT.LOCALE"), "CURRENT.LOCALE");
  EXPECT_EQ(LocaleTableText(nullptr, "UPDATE.TITLE"), "UPDATE.TITLE");
}

TEST_F(TXLocaleTableTest, ListFindsTablesByIdAndLoadsTheFilesItNames)
{
  TXLocaleTable Source;
  Source.SetValue("QUEST.NAME", "The well");
  Source.SaveToFile(Name("quests.lng"));

  TXLocaleTableList List;
  for (int I = 0; I < 3; ++I)
    List.AddTable();
  // Takes the ID that the next table will get: a new table is named after the count before it is
  // added, here 3. Lookup by ID then returns the first match, not the last as with keys.
  List.GetTable(0)->SetID("3");
  EXPECT_EQ(List.AddTable()->ID(), "3");           // the count, even when the ID is taken
  EXPECT_EQ(List.IndexOfID("3"), 0);
  List.GetTable(1)->SetID("Quests");
  List.GetTable(1)->SetFileName(Name("quests.lng"));
  List.GetTable(2)->SetFileName(Name("missing.lng"));
  List.Delete(3);
  List.Delete(7);
  List.SaveToFile(Name("lists\\tables.lst"));
  List.SaveToFile("");                             // nothing

  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromFile(Name("lists\\tables.lst")));
  // Takes the ID out of the saved document, so that the load below meets an item without one and
  // gives it an empty ID.
  delete Document.Section(0)->Items(2)->FindKey("ID");

  TXLocaleTableList Back;
  // Loading from a named file must not change the list's own file name.
  Back.SetFileName("kept");
  Document.SaveToFile(Name("edited.lst"));
  Back.LoadFromFile(Name("edited.lst"));
  ASSERT_EQ(Back.GetCount(), 3);
  EXPECT_EQ(Back.FileName(), "kept");
  EXPECT_EQ(Back.GetValueByID("QUESTS", "quest.name"), "The well");
  EXPECT_EQ(Back.GetValueByIndex(1, "QUEST.NAME"), "The well");
  EXPECT_EQ(Back.GetTable(2)->GetCount(), 0);      // its file is missing
  EXPECT_EQ(Back.IndexOfID(""), 2);                // the item without "ID"
  EXPECT_EQ(Back.GetValueByID("nobody", "QUEST.NAME"), "");
  EXPECT_EQ(Back.GetValueByIndex(5, "QUEST.NAME"), "");

  Back.LoadFromFile(Name("missing.lst"));          // leaves the list as it was
  EXPECT_EQ(Back.GetCount(), 3);
}
