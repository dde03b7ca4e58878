// table_list.h - what the locale table list and the wide table list share: owned tables found by
// position or by ID, and their list files (a property-tree section of items "FileName" and "ID").
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "rtl/types.h"

class TStream;

// Runs ARead on the file when it exists (on disk or in an archive); false when it does not. Throws
// EFOpenError when it exists and cannot be opened; a read error comes back with the name in front.
bool ReadTableFile(const String& AFileName, const std::function<void(TStream* AStream)>& ARead);

// TTable has a default constructor, SetID, SetFileName, FileName, LoadFromFile (which clears the
// table and reads the file only when it exists) and GetValue (key).
template <class TTable>
class TXTableList
{
public:
  using TValue = decltype(std::declval<const TTable&>().GetValue(std::string_view()));

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AFileName) { FFileName = AFileName; }

  // An empty table whose ID is the count before adding ("0" for the first), even when a table of
  // that ID exists already; the list owns it.
  TTable* AddTable()
  {
    auto Table = std::make_unique<TTable>();
    Table->SetID(IntToStr(GetCount()));
    FTables.push_back(std::move(Table));
    return FTables.back().get();
  }
  void Delete(Integer AIndex)                       // nothing outside the range
  {
    if (GetTable(AIndex))
      FTables.erase(FTables.begin() + AIndex);
  }
  void Clear() { FTables.clear(); }
  // Copies of the other list's tables (their Assign) and its file name.
  void AssignTables(const TXTableList& ASource)
  {
    if (&ASource == this)
      return;
    Clear();
    for (const auto& Table : ASource.FTables)
      AddTable()->Assign(*Table);
    FFileName = ASource.FFileName;
  }
  Integer GetCount() const { return static_cast<Integer>(FTables.size()); }
  TTable* GetTable(Integer AIndex) const            // nullptr outside the range
  {
    return AIndex >= 0 && AIndex < GetCount() ? FTables[size_t(AIndex)].get() : nullptr;
  }
  // The first table (from the first) whose ID equals the text, ASCII letters folded; -1 when none.
  Integer IndexOfID(std::string_view AID) const
  {
    for (Integer I = 0; I < GetCount(); ++I)
      if (SameText(FTables[size_t(I)]->ID(), AID))
        return I;
    return -1;
  }
  // Empty texts for a position or ID without a table.
  TValue GetValueByIndex(Integer AIndex, std::string_view AKey) const
  {
    const TTable* Table = GetTable(AIndex);
    return Table ? Table->GetValue(AKey) : TValue();
  }
  TValue GetValueByID(std::string_view AID, std::string_view AKey) const
  {
    return GetValueByIndex(IndexOfID(AID), AKey);
  }

  // Clears, then one table per child in order: "FileName" and "ID" from the child (a missing key
  // gives an empty text), loaded from that name unchanged. A table whose file is missing stays empty.
  void LoadFromStruct(const TQVRParserStruct* AStruct)
  {
    Clear();
    for (Integer I = 0; I < AStruct->Count(); ++I) {
      const TQVRParserStruct* Item = AStruct->Items(I);
      TTable* Table = AddTable();
      Table->SetFileName(TableListItemText(Item, "FileName"));
      Table->SetID(TableListItemText(Item, "ID"));
      Table->LoadFromFile(Table->FileName());
    }
  }

protected:
  // The first section of a list file through LoadFromStruct; false, and the list as it was, when the
  // file is missing, does not parse or has no section.
  bool LoadListFile(const String& AFileName)
  {
    TQVRParserEx Document;
    if (!Document.LoadFromFile(AFileName) || Document.Count() == 0)
      return false;
    LoadFromStruct(Document.Section(0));
    return true;
  }

  static String TableListItemText(const TQVRParserStruct* AItem, std::string_view AKey)
  {
    const TQVRParserStruct* Node = AItem->FindKey(AKey);
    return Node && Node->HasValue() ? Node->Value() : String();
  }

  std::vector<std::unique_ptr<TTable>> FTables;

private:
  String FFileName;
};
