// locale_table.h - locale tables: ordered 8-bit texts looked up by dotted key ("UPDATE.TITLE"),
// their binary files (".lng"), CSV and "@key" text forms, the list of tables found by ID, and the
// lookup the updater and the settings dialog show. A list owns its tables. Main thread only.
#pragma once

#include <string_view>

#include "game/gui/table_list.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/locale_texts.h"
#include "rtl/persistent.h"
#include "rtl/types.h"

// The most entries a table file can hold: the count is read back as a signed 16-bit number.
inline constexpr Integer cLocaleTableMaxEntries = 32767;

class TXLocaleTable : public TPersistent
{
public:
  TXLocaleTable();
  ~TXLocaleTable() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // The ID, the file name and the entries.
  void Assign(const TXLocaleTable& ASource);
  void Assign(const TPersistent* ASource) override;

  const String& ID() const { return FID; }
  void SetID(const String& AID) { FID = AID; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AFileName) { FFileName = AFileName; }
  // The entries; every key search runs from the last entry, keys compared with the ASCII letters folded.
  const TXStateMachineStack& Entries() const { return FEntries; }

  void Clear();
  Integer GetCount() const { return FEntries.GetCount(); }
  // The text of the last entry with the key; empty when there is none (never the key).
  String GetValue(std::string_view AKey) const { return FEntries.GetValue(AKey); }
  // Replaces the last entry's text (kind 3), else appends.
  void SetValue(std::string_view AKey, std::string_view AValue) { FEntries.SetValue(AKey, AValue); }
  Integer IndexOfKey(std::string_view AKey) const { return FEntries.IndexOf(AKey); }
  // Empty texts outside 0..count-1; changes outside the range do nothing.
  String GetKey(Integer AIndex) const { return FEntries.GetName(AIndex); }
  String GetValueAt(Integer AIndex) const { return FEntries.GetValueInd(AIndex); }
  void SetKey(Integer AIndex, std::string_view AKey) { FEntries.SetName(AIndex, AKey); }
  void Delete(Integer AIndex) { FEntries.Delete(AIndex); }
  void Exchange(Integer AIndex1, Integer AIndex2) { FEntries.Exchange(AIndex1, AIndex2); }

  // Clears, then reads the binary table when the file exists (files on disk or in archives).
  // Throws EReadError for a damaged file (the entries read before stay) and EFOpenError when an
  // existing file cannot be opened.
  void LoadFromFile(const String& AFileName);
  // Writes the binary table. Throws, leaving the file as it was, for more than 32,767 entries;
  // EFCreateError when the file cannot be created.
  void SaveToFile(const String& AFileName) const;

  // Lines of key ";" value (optionally quoted, "@" for a line break); empty lines are skipped.
  // The file is read whole before the table changes: false, and the table as it was, when it
  // cannot be opened. Clears first unless merging.
  bool ImportCSV(const String& AFileName, bool AMerge);
  void ExportCSV(const String& AFileName, bool AQuoted) const;    // throws EFCreateError
  // The "@key" form: a tab, "@" and the key on one line, the value's lines after it. Nothing is
  // imported when the first line is no key line. Read whole first, as ImportCSV.
  bool ImportText(const String& AFileName, bool AMerge);
  void ExportText(const String& AFileName) const;                 // throws EFCreateError

  // The same forms as bytes in memory (tools convert them; readers are fuzzed through them).
  void ImportCSVBytes(const String& ABytes, bool AMerge);
  String ExportCSVBytes(bool AQuoted) const;
  void ImportTextBytes(const String& ABytes, bool AMerge);
  String ExportTextBytes() const;

private:
  String FID;
  String FFileName;
  TXStateMachineStack FEntries;
};

class TXLocaleTableList : public TPersistent, public TXTableList<TXLocaleTable>, public TXLocaleTexts
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TXLocaleTableList& ASource) { AssignTables(ASource); }
  void Assign(const TPersistent* ASource) override;
  // The query machine's lookup: GetValueByID.
  String GetLocaleText(std::string_view ATableID, std::string_view AKey) const override
  {
    return GetValueByID(ATableID, AKey);
  }
  // Reads the list file when it exists and parses (see TXTableList::LoadFromStruct); FileName stays.
  void LoadFromFile(const String& AFileName) { LoadListFile(AFileName); }
  // Nothing for an empty name; else one unnamed section with an item "*" of "FileName" and "ID" per
  // table, in the text form. Throws EFCreateError when the file cannot be written.
  void SaveToFile(const String& AFileName) const;
  void SaveToStruct(TQVRParserStruct* AStruct) const;
};

// What the updater and the settings dialog show for a key: the table's text, or the key itself when
// that is empty (or there is no table); then every CR LF and every LF CR becomes one blank.
String LocaleTableText(const TXLocaleTable* ATable, std::string_view AKey);
