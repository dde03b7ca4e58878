/*
 * Keeps key-to-text pairs and moves them between memory and three file forms: the entries' own
 * stream format, delimited lines, and a text layout of '@' key lines each followed by its value.
 * The delimited and text forms have file methods that wrap byte-level ones, so parsing and
 * formatting also work without a file. Those imports collect all pairs before touching the
 * entries, and report an unopenable file by returning false, while failed writes throw. A table
 * list saves references to its tables, and a lookup helper turns a key into display text.
 */
#include "game/gui/locale_table.h"

#include <utility>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// The whole file through the engine file system; false when it cannot be opened.
bool LocaleReadWholeFile(const String& AFileName, String& ABytes)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    return false;
  ABytes = Stream->ReadRawString(Stream->BytesLeft());
  return true;
}

void LocaleWriteWholeFile(const String& AFileName, std::string_view ABytes)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  Stream->WriteBuffer(ABytes.data(), Int64(ABytes.size()));
}

// Leading blanks are skipped, so the tab that the text export puts before '@' still matches.
bool LocaleIsKeyLine(std::string_view ALine)
{
  const String Left = TrimLeft(ALine);
  return !Left.empty() && Left[0] == '@';
}

} // namespace

// --- TXLocaleTable ----------------------------------------------------------------------------

TXLocaleTable::TXLocaleTable() = default;

TXLocaleTable::~TXLocaleTable() = default;

const TMetaClass& TXLocaleTable::StaticClass()
{
  static const TMetaClass M("TXLocaleTable", &TPersistent::StaticClass(), FactoryOf<TXLocaleTable>());
  return M;
}

void TXLocaleTable::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXLocaleTable*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXLocaleTable::Assign(const TXLocaleTable& ASource)
{
  // Self-assignment stops here, so FEntries is never asked to copy from itself.
  if (&ASource == this)
    return;
  FID = ASource.FID;
  FFileName = ASource.FFileName;
  FEntries.Assign(ASource.FEntries);
}

const TMetaClass& TXLocaleTableList::StaticClass()
{
  static const TMetaClass M("TXLocaleTableList", &TPersistent::StaticClass(), FactoryOf<TXLocaleTableList>());
  return M;
}

void TXLocaleTableList::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXLocaleTableList*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}


void TXLocaleTable::Clear()
{
  FEntries.Clear();
}

void TXLocaleTable::LoadFromFile(const String& AFileName)
{
  // The old entries go before the file is read, so a failed load does not bring them back.
  // FFileName is left as it was.
  Clear();
  ReadTableFile(AFileName, [this](TStream* AStream) { FEntries.ReadFromStream(AStream); });
}

void TXLocaleTable::SaveToFile(const String& AFileName) const
{
  // Checked before the file is created, so a table over the limit leaves an existing file
  // untouched.
  if (GetCount() > cLocaleTableMaxEntries)
    throw EWriteError(Format("%s - a locale table file holds at most %d entries, this table has %d", AFileName,
                             cLocaleTableMaxEntries, GetCount()));
  TStringStream Bytes;
  FEntries.WriteToStream(&Bytes);
  LocaleWriteWholeFile(AFileName, Bytes.DataString());
}

bool TXLocaleTable::ImportCSV(const String& AFileName, bool AMerge)
{
  String Bytes;
  if (!LocaleReadWholeFile(AFileName, Bytes))
    return false;
  ImportCSVBytes(Bytes, AMerge);
  return true;
}

void TXLocaleTable::ImportCSVBytes(const String& ABytes, bool AMerge)
{
  TStringStream Stream(ABytes);
  std::vector<std::pair<String, String>> Pairs;
  while (Stream.Position() < Stream.Size()) {
    const String Line = ReadStreamLine(&Stream);
    if (Line.empty())
      continue;
    std::pair<String, String>& Pair = Pairs.emplace_back();
    SplitStackTextLine(Line, Pair.first, Pair.second);
  }
  // Clearing waits until parsing is done, so an exception while splitting lines leaves the old
  // entries in place.
  if (!AMerge)
    Clear();
  for (const auto& [Key, Value] : Pairs)
    FEntries.Add(Key, Value);
}

void TXLocaleTable::ExportCSV(const String& AFileName, bool AQuoted) const
{
  LocaleWriteWholeFile(AFileName, ExportCSVBytes(AQuoted));
}

String TXLocaleTable::ExportCSVBytes(bool AQuoted) const
{
  TStringStream Bytes;
  FEntries.ExportText(&Bytes, AQuoted);
  return Bytes.DataString();
}

bool TXLocaleTable::ImportText(const String& AFileName, bool AMerge)
{
  String Bytes;
  if (!LocaleReadWholeFile(AFileName, Bytes))
    return false;
  ImportTextBytes(Bytes, AMerge);
  return true;
}

// Text whose first line is not a key line yields no pairs; without AMerge the table then ends up
// empty.
void TXLocaleTable::ImportTextBytes(const String& ABytes, bool AMerge)
{
  TStringList Lines;
  Lines.SetText(ABytes);
  std::vector<std::pair<String, String>> Pairs;
  Integer Line = 0;
  while (Line < Lines.Count() && LocaleIsKeyLine(Lines[Line])) {
    std::pair<String, String>& Pair = Pairs.emplace_back(Trim(Lines[Line]).substr(1), String());
    // The increment steps past the key line first and stops on the next key line, where the outer
    // loop resumes. Lines "@A", "x", "y" give key "A" and value "x\r\ny"; a key with nothing after
    // it gets an empty value. A value line starting with '@' counts as a new key.
    for (bool First = true; ++Line < Lines.Count() && !LocaleIsKeyLine(Lines[Line]); First = false)
      Pair.second += (First ? "" : "\r\n") + Lines[Line];
  }
  if (!AMerge)
    Clear();
  for (const auto& [Key, Value] : Pairs)
    SetValue(Key, Value);
}

void TXLocaleTable::ExportText(const String& AFileName) const
{
  LocaleWriteWholeFile(AFileName, ExportTextBytes());
}

String TXLocaleTable::ExportTextBytes() const
{
  String Text;
  for (Integer I = 0; I < GetCount(); ++I)
    Text += "\t@" + GetKey(I) + "\r\n" + GetValueAt(I) + "\r\n";
  return Text;
}

// --- TXLocaleTableList ------------------------------------------------------------------------

void TXLocaleTableList::SaveToFile(const String& AFileName) const
{
  if (AFileName.empty())
    return;
  TQVRParserEx Document;
  SaveToStruct(Document.AddSection());
  if (!Document.SaveToFile(AFileName))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

// Entries are not written here, only what identifies each table, so their contents must be saved
// separately.
void TXLocaleTableList::SaveToStruct(TQVRParserStruct* AStruct) const
{
  for (const std::unique_ptr<TXLocaleTable>& Table : FTables) {
    TQVRParserStruct* Item = AStruct->ForceKey("*");
    Item->SetValue("FileName", Table->FileName());
    Item->SetValue("ID", Table->ID());
  }
}

// --- shared helpers ---------------------------------------------------------------------------

String LocaleTableText(const TXLocaleTable* ATable, std::string_view AKey)
{
  String Text = ATable ? ATable->GetValue(AKey) : String();
  // A null table, or an empty value, shows the key itself.
  if (Text.empty())
    Text = String(AKey);
  // This pass must come first: "a\r\n\r\nb" becomes "a", two spaces, "b", whereas replacing "\n\r"
  // first would leave a stray "\r" and "\n" around one space.
  Text = StringReplace(Text, "\r\n", " ", TReplaceFlags{rfReplaceAll});
  return StringReplace(Text, "\n\r", " ", TReplaceFlags{rfReplaceAll});
}
