// wide_table.h - wide tables: UTF-16 texts looked up by 8-bit dotted key, read from their binary
// files, with the range of character codes their texts use (the Unicode fonts build glyphs for it),
// and the list of wide tables found by ID. The program only reads these files. A list owns its
// tables. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "game/gui/table_list.h"
#include "rtl/persistent.h"
#include "rtl/types.h"

class TStream;

struct TXWideStackItem
{
  String Key;                        // compared with the ASCII letters folded
  WideString Value;
};

class TXWideStack
{
public:
  void Clear() { FItems.clear(); }
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // The last item with the key (an empty key finds the last empty key); -1 when none.
  Integer IndexOf(std::string_view AKey) const;
  String GetKeyAt(Integer AIndex) const;                  // empty outside the range
  WideString GetValueAt(Integer AIndex) const;            // empty outside the range
  WideString GetValue(std::string_view AKey) const;       // empty when none
  // A non-empty key already present gets the value in place; otherwise the pair is appended.
  void SetValue(std::string_view AKey, const WideString& AValue);
  // Key "=" value, split at the first "="; the key goes to the 8-bit code page. No "=": all key.
  void AddLine(std::u16string_view AText);
  // int32 count, then per entry an int32 count of UTF-16 units and the units; a negative count
  // reads nothing. Throws EReadError on a negative or overlong length or a short stream; the
  // entries read before stay.
  void ReadFromStream(TStream* AStream);

private:
  std::vector<TXWideStackItem> FItems;
};

// A wide table file of the entry texts (key "=" value each). The program only reads these files;
// tools and tests make them with this.
String WideTableFileBytes(const std::vector<WideString>& ATexts);

// The character range a table reports before anything is loaded.
inline constexpr Integer cWideTableDefaultLowestCode = 0;
inline constexpr Integer cWideTableDefaultHighestCode = 255;

class TXWideTable : public TPersistent
{
public:
  TXWideTable() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // The ID, the file name, the entries and their character range.
  void Assign(const TXWideTable& ASource);
  void Assign(const TPersistent* ASource) override;
  const String& ID() const { return FID; }
  void SetID(const String& AID) { FID = AID; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AFileName) { FFileName = AFileName; }
  const TXWideStack& Entries() const { return FEntries; }

  // Removes the entries; the character range stays.
  void Clear() { FEntries.Clear(); }
  // Clears, reads the file when it exists (on disk or in an archive), then recomputes the range.
  // Throws EReadError for a damaged file (the entries read before stay and count for the range).
  void LoadFromFile(const String& AFileName);
  WideString GetValue(std::string_view AKey) const { return FEntries.GetValue(AKey); }
  // The lowest and highest UTF-16 unit of all values (an empty value counts as 0); 2,147,483,647
  // and -2,147,483,647 for a table without entries, whose ranges then cover nothing.
  void UpdateCharRange();
  Integer LowestCode() const { return FLowestCode; }
  Integer HighestCode() const { return FHighestCode; }

private:
  TXWideStack FEntries;
  Integer FLowestCode = cWideTableDefaultLowestCode;
  Integer FHighestCode = cWideTableDefaultHighestCode;
  String FFileName;
  String FID;
};

class TXWideTableList : public TPersistent, public TXTableList<TXWideTable>
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TXWideTableList& ASource) { AssignTables(ASource); }
  void Assign(const TPersistent* ASource) override;
  // When the file exists and parses: its first section through LoadFromStruct, then FileName := the
  // name. A missing or broken file leaves the list as it was.
  void LoadFromFile(const String& AFileName)
  {
    if (LoadListFile(AFileName))
      SetFileName(AFileName);
  }
};
