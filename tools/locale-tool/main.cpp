// locale-tool - builds, converts and queries locale tables and builds wide tables, through the
// engine's own readers and writers. Text and CSV files are 8-bit text in the code page, or UTF-8
// with --utf8 (characters the code page lacks are refused).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/objects/state_machine_stack.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Shown both when help is asked for and when LocaleToolRun finds no matching command and argument
// count, so each form accepted there needs its line here.
const char* const LocaleToolUsageText = "usage: locale-tool text2bin [--utf8] TEXT TABLE.lng\n"
                                        "       locale-tool bin2text [--utf8] TABLE.lng TEXT\n"
                                        "       locale-tool csv2bin [--utf8] CSV TABLE.lng\n"
                                        "       locale-tool bin2csv [--utf8] [--quoted] TABLE.lng CSV\n"
                                        "       locale-tool get [--utf8] TABLE.lng KEY\n"
                                        "       locale-tool get-list [--utf8] LIST ID KEY\n"
                                        "       locale-tool wide TEXT TABLE.wtb    (TEXT in UTF-8)\n"
                                        "       locale-tool wide TABLE.wtb         (prints it as UTF-8 text)\n"
                                        "TEXT is the \"@KEY\" form: a line \"@KEY\", then the lines of its text.\n";

int LocaleToolUsage() { return UsageError(LocaleToolUsageText); }

// Input the tool refuses: exit status 1 with the message.
class ELocaleToolRefused : public Exception { public: using Exception::Exception; };

// The path is made absolute and its "." and ".." parts are resolved as text, without touching the
// disk, so this also works for an output file that does not exist yet.
String LocaleToolEngineName(const String& ANative)
{
  return NativeToEngineName(std::filesystem::absolute(ANative).lexically_normal().string());
}

String LocaleToolReadFile(const String& AFile)
{
  // Checked before opening so that a folder or a missing file ends with the tool's own message and
  // exit status 1.
  if (!std::filesystem::is_regular_file(AFile))
    throw ELocaleToolRefused(AFile + ": no such file");
  TFileStream In(AFile, fmOpenRead | fmShareDenyWrite);
  return In.ReadRawString(In.BytesLeft());
}

void LocaleToolWriteFile(const String& AFile, const String& ABytes)
{
  // The folder is checked first, because fmCreate creates the file itself, or empties an existing
  // one, but makes no folder.
  CheckOutputFolder(AFile);
  TFileStream Out(AFile, fmCreate);
  Out.WriteRawString(ABytes);
}

// Refuses UTF-8 text that is malformed or, with ACodePage, holds a character the code page lacks;
// the message names the file and the line.
void LocaleToolCheckUtf8(const String& AUtf8, const String& AFile, bool ACodePage)
{
  // The loop condition is <= so that the piece after the last newline, even an empty one, is a
  // line too. For "a\nb" (size 3) Start goes 0, 2, 4: the second find gives npos, which min turns
  // into 3, and 4 ends the loop.
  size_t Start = 0;
  for (Integer Line = 1; Start <= AUtf8.size(); ++Line) {
    const size_t End = std::min(AUtf8.find('\n', Start), AUtf8.size());
    const String Text = AUtf8.substr(Start, End - Start);
    // Malformed bytes do not survive the trip to wide text and back, so comparing the result with
    // the input finds them without a decoder here.
    const WideString Wide = Utf8ToWide(Text);
    if (WideToUtf8(Wide) != Text)
      throw ELocaleToolRefused(Format("%s: line %d is not UTF-8", AFile, Line));
    // WideCharToAnsi gives "?" for a character the code page lacks. A "?" that really stands in
    // the text is left out of the test, or it would be refused as well.
    for (const WideChar C : Wide)
      if (ACodePage && C != u'?' && WideCharToAnsi(C) == '?')
        throw ELocaleToolRefused(Format("%s: line %d: U+%.4X is not in code page %d", AFile, Line, Integer(C),
                                        Integer(AnsiCodePage())));
    Start = End + 1;
  }
}

// The check comes first because Utf8ToAnsi alone would not tell which file and line lost a
// character. AWhere is used just for the message, so it can also describe a key or an argument.
String LocaleToolToCodePage(const String& AUtf8, const String& AWhere)
{
  LocaleToolCheckUtf8(AUtf8, AWhere, true);
  return Utf8ToAnsi(AUtf8);
}

// A text or CSV file as a table; its bytes are converted from UTF-8 first when asked.
void LocaleToolImport(TXLocaleTable& ATable, const String& AFile, bool ACsv, bool AUtf8)
{
  // LocaleToolBuildWide passes UTF-8 bytes with AUtf8 false on purpose: the table then holds the
  // bytes unconverted. For the other callers the table ends up in the code page.
  String Bytes = LocaleToolReadFile(AFile);
  // Both forms are text: a NUL byte is in neither (a binary table, say).
  if (const size_t Nul = Bytes.find('\0'); Nul != String::npos)
    throw ELocaleToolRefused(Format("%s: not a text (a NUL byte at offset %d)", AFile, Integer(Nul)));
  if (AUtf8)
    Bytes = LocaleToolToCodePage(Bytes, AFile);
  if (ACsv)
    ATable.ImportCSVBytes(Bytes, false);
  else
    ATable.ImportTextBytes(Bytes, false);
  // An input that yields no entry is refused here, so an empty or wrongly formed text does not
  // turn into an empty table file.
  if (ATable.GetCount() == 0)
    throw ELocaleToolRefused(AFile + (ACsv ? ": no lines" : ": no key line (\"@KEY\") at the start"));
  for (Integer I = 0; I < ATable.GetCount(); ++I)
    if (ATable.GetKey(I).find('=') != String::npos)
      throw ELocaleToolRefused(Format("%s: the key \"%s\" holds \"=\", which a table file cannot keep", AFile,
                                      ATable.GetKey(I)));
}

// Reads the file twice: ATable takes it through the engine's loader, then a bare stack reads the
// same bytes to find where the entries end. On refusal ATable is already filled, but the exception
// keeps the callers from using it.
void LocaleToolLoad(TXLocaleTable& ATable, const String& AFile)
{
  if (!std::filesystem::is_regular_file(AFile))
    throw ELocaleToolRefused(AFile + ": no such file");
  ATable.LoadFromFile(LocaleToolEngineName(AFile));
  // The reader takes as many entries as the file's count says; bytes after them are no table's.
  TStringStream Bytes(LocaleToolReadFile(AFile));
  // Check serves for its end position and its entry count. If a file has 100 bytes and the entries
  // end at 90, the 10 left over get it refused.
  TXStateMachineStack Check;
  Check.ReadFromStream(&Bytes);
  if (Bytes.Position() != Bytes.Size())
    throw ELocaleToolRefused(Format("%s: not a locale table (%d bytes follow its %d entries)", AFile,
                                    Integer(Bytes.Size() - Bytes.Position()), Check.GetCount()));
}

// Written by length and not as a format string, so percent signs in a text come out unchanged.
void LocaleToolPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
}

// Keys and IDs are compared in the code page, so a UTF-8 argument has to be converted before the
// lookup; without --utf8 its bytes are used as they are.
String LocaleToolArgument(const String& AText, bool AUtf8)
{
  return AUtf8 ? LocaleToolToCodePage(AText, "argument \"" + AText + "\"") : AText;
}

int LocaleToolGet(const TXLocaleTable& ATable, const String& AKey, bool AUtf8)
{
  // Tested apart from GetValue so that a missing key gives exit status 1, while a key with an
  // empty text prints an empty line and gives 0.
  if (ATable.IndexOfKey(AKey) < 0)
    throw ELocaleToolRefused(AKey + ": no such key");
  const String Value = ATable.GetValue(AKey);
  LocaleToolPrint((AUtf8 ? AnsiToUtf8(Value) : Value) + "\n");
  return 0;
}

int LocaleToolGetList(const String& AList, const String& AID, const String& AKey, bool AUtf8)
{
  if (!std::filesystem::is_regular_file(AList))
    throw ELocaleToolRefused(AList + ": no such file");
  TXLocaleTableList List;
  List.LoadFromFile(LocaleToolEngineName(AList));
  // The result of IndexOfID goes straight into GetTable; an unknown ID is caught by the null test
  // that follows. Table is used while List is still alive.
  const TXLocaleTable* Table = List.GetTable(List.IndexOfID(AID));
  if (!Table)
    throw ELocaleToolRefused(Format("%s: no table with the ID \"%s\"", AList, AID));
  return LocaleToolGet(*Table, AKey, AUtf8);
}

// Texts stay in UTF-8 until they become wide, so they may hold characters the code page lacks; the
// keys may not. The text is checked as a whole before it is split into entries, so that a message
// can name the line.
int LocaleToolBuildWide(const String& AText, const String& AOut)
{
  LocaleToolCheckUtf8(LocaleToolReadFile(AText), AText, false);
  TXLocaleTable Raw;
  LocaleToolImport(Raw, AText, false, false);
  std::vector<WideString> Texts;
  for (Integer I = 0; I < Raw.GetCount(); ++I) {
    // The key goes through the code page although it ends up wide, which refuses a key that could
    // not be written in the code page.
    const String Key = LocaleToolToCodePage(Raw.GetKey(I), Format("%s: the key \"%s\"", AText, Raw.GetKey(I)));
    Texts.push_back(AnsiToWide(Key) + u"=" + Utf8ToWide(Raw.GetValueAt(I)));
  }
  LocaleToolWriteFile(AOut, WideTableFileBytes(Texts));

  // The written file is loaded again with the engine's reader, and the printed figures come from
  // that copy. A failure here leaves the new file on disk.
  TXWideTable Check;
  Check.LoadFromFile(LocaleToolEngineName(AOut));
  LocaleToolPrint(Format("%s: %d entries, characters U+%.4X..U+%.4X\n", AOut, Check.Entries().GetCount(),
                         Check.LowestCode(), Check.HighestCode()));
  return 0;
}

int LocaleToolPrintWide(const String& AFile)
{
  if (!std::filesystem::is_regular_file(AFile))
    throw ELocaleToolRefused(AFile + ": no such file");
  TXWideTable Table;
  Table.LoadFromFile(LocaleToolEngineName(AFile));
  const TXWideStack& Entries = Table.Entries();
  // Keys come back in the code page and texts as wide strings, hence the two different conversions
  // to UTF-8.
  for (Integer I = 0; I < Entries.GetCount(); ++I)
    LocaleToolPrint("\t@" + AnsiToUtf8(Entries.GetKeyAt(I)) + "\n" + WideToUtf8(Entries.GetValueAt(I)) + "\n");
  return 0;
}

// Takes the arguments by value because it removes the command and the options from them. What is
// left is matched by command and count together, so a wrong count falls through to the usage at
// the end.
int LocaleToolRun(std::vector<String> AArgs)
{
  if (AArgs.empty())
    return LocaleToolUsage();
  const String Command = AArgs[0];
  AArgs.erase(AArgs.begin());
  bool Utf8 = false, Quoted = false;
  // Each "return Flag = true" sets the flag and also tells erase_if to drop the argument, so
  // options may stand anywhere after the command.
  std::erase_if(AArgs, [&](const String& A) {
    if (A == "--utf8")
      return Utf8 = true;
    // With another command --quoted stays a plain argument and counts in N: "text2bin --quoted A
    // B" has N 3 and gets the usage.
    if (A == "--quoted" && Command == "bin2csv")
      return Quoted = true;
    return false;
  });
  const size_t N = AArgs.size();
  if ((Command == "text2bin" || Command == "csv2bin") && N == 2) {
    TXLocaleTable Table;
    LocaleToolImport(Table, AArgs[0], Command == "csv2bin", Utf8);
    // SaveToFile does not go through LocaleToolWriteFile, so the folder check is made here.
    CheckOutputFolder(AArgs[1]);
    Table.SaveToFile(LocaleToolEngineName(AArgs[1]));
    return 0;
  }
  if ((Command == "bin2text" || Command == "bin2csv") && N == 2) {
    TXLocaleTable Table;
    LocaleToolLoad(Table, AArgs[0]);
    // Both exports give code page bytes; they are converted as one piece just before writing.
    const String Bytes = Command == "bin2csv" ? Table.ExportCSVBytes(Quoted) : Table.ExportTextBytes();
    LocaleToolWriteFile(AArgs[1], Utf8 ? AnsiToUtf8(Bytes) : Bytes);
    return 0;
  }
  if (Command == "get" && N == 2) {
    TXLocaleTable Table;
    LocaleToolLoad(Table, AArgs[0]);
    return LocaleToolGet(Table, LocaleToolArgument(AArgs[1], Utf8), Utf8);
  }
  if (Command == "get-list" && N == 3)
    return LocaleToolGetList(AArgs[0], LocaleToolArgument(AArgs[1], Utf8), LocaleToolArgument(AArgs[2], Utf8), Utf8);
  // The count picks the direction: two names build a table, one prints it. With --utf8 neither
  // form matches, as the wide forms use UTF-8 anyway.
  if (Command == "wide" && N == 2 && !Utf8)
    return LocaleToolBuildWide(AArgs[0], AArgs[1]);
  if (Command == "wide" && N == 1 && !Utf8)
    return LocaleToolPrintWide(AArgs[0]);
  return LocaleToolUsage();
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(LocaleToolUsageText);
  // The program kind, path access and program folder are set before LocaleToolRun, which loads and
  // saves through the engine.
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  // Table names inside a list file are relative to the folder the tool runs in, as for the game.
  SetNativeProgramFolder(std::filesystem::current_path().string());
  // Just error messages reach stderr. Searching backwards from position 0 can match at the start
  // alone, so this drops messages that begin with "FileStreamExists : ".
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.rfind("FileStreamExists : ", 0) != 0)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  try {
    return LocaleToolRun(std::vector<String>(argv + 1, argv + argc));
  } catch (const std::exception& E) {
    // Refusals and errors from the engine's readers both end here with status 1; engine paths
    // inside the message are turned into native ones first.
    std::fprintf(stderr, "locale-tool: %s\n", NativePathsIn(E.what()).c_str());
    return 1;
  }
}
