// state_machine_stack.h - the variable stack of state machines: an ordered list of named texts
// with a kind byte each, and its binary and line forms. Locale tables keep their texts in one.
// The stack owns its entries and its extra property-tree struct. Main thread only.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "rtl/types.h"

class TStream;
class TStrings;
class TQVRParserStruct;

struct TXStateMachineStackItem
{
  String Name;                       // may be empty; compared with the ASCII letters folded
  String Value;
  Byte Kind = 3;                     // every write through the stack sets 3; the binary form keeps it
};

// The kind every write through the stack gives its entry.
inline constexpr Byte cStackWrittenKind = 3;
// The most entries the binary form's 16-bit count carries.
inline constexpr Integer cStackMaxEntries = 32767;

class TXStateMachineStack
{
public:
  TXStateMachineStack();
  ~TXStateMachineStack();
  TXStateMachineStack(const TXStateMachineStack&) = delete;
  TXStateMachineStack& operator=(const TXStateMachineStack&) = delete;

  // Removes every entry; the extra struct stays.
  void Clear();

  // Property-tree form: every entry sets the key of its name (dots make nested keys) in AStruct.
  // nullptr does nothing.
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Clears the entries, then reads every child of AStruct as one variable when its first child has no
  // children; otherwise the two lists "Names" (the names, as values) and "Values" (a value under each
  // name), nothing when either is missing. Loaded entries get kind 3.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  // The last entry with that name (searched from the end), -1 when none.
  Integer IndexOf(std::string_view AName) const;
  bool Exists(std::string_view AName) const { return IndexOf(AName) >= 0; }
  bool IsIndexValid(Integer AIndex) const { return AIndex >= 0 && AIndex < GetCount(); }

  // Empty texts (kind 0) outside the range.
  String GetName(Integer AIndex) const;
  String GetValueInd(Integer AIndex) const;
  String GetLine(Integer AIndex) const;         // name + "=" + value
  Byte GetKind(Integer AIndex) const;
  String GetValue(std::string_view AName) const;

  // Sets value and kind 3 of the last entry with the name (an empty name finds an empty name);
  // appends (name, value, 3) when there is none. Returns the entry's position.
  Integer SetValue(std::string_view AName, std::string_view AValue);
  void SetValueInd(Integer AIndex, std::string_view AValue);   // nothing outside the range
  void SetName(Integer AIndex, std::string_view AName);        // kind unchanged; nothing outside
  // As SetValue, except that an empty name always appends. Returns the entry's position.
  Integer Add(std::string_view AName, std::string_view AValue);
  // Splits at the first "=" (no "=": all name, empty value) and adds. Returns the entry's position.
  Integer AddLine(std::string_view AText);
  // The kind byte is the entry's changed flag for the record manager; nothing outside the range.
  void SetKind(Integer AIndex, Byte AKind);
  void Delete(Integer AIndex);                                 // nothing outside the range
  void Exchange(Integer AIndex1, Integer AIndex2);             // nothing unless both are valid

  // Replaces the lines of the list with one "name=value" line per entry.
  void GetLines(TStrings& ALines) const;
  // An independent copy of the other stack: entries with their kinds, and a copy of its extra struct
  // (none when it has none).
  void Assign(const TXStateMachineStack& AOther);

  // The extra struct, created empty on first request; owned by the stack.
  TQVRParserStruct* GetParserStruct();
  TQVRParserStruct* ParserStruct() const { return FParserStruct.get(); }   // nullptr when none
  void FreeParserStruct();

  // Binary form: int32 header (low 16 bits the count, high 16 bits 1 when an extra struct with a
  // child follows), per entry a length-prefixed name "=" value and the kind byte, then the struct.
  // Throws EWriteError, writing nothing, for more than cStackMaxEntries entries.
  void WriteToStream(TStream* AStream) const;
  // Clears entries and extra struct first. Throws EReadError on a negative count, a negative or
  // overlong length, a short stream or a broken extra struct; the entries read before stay.
  void ReadFromStream(TStream* AStream);

  // Line form: name ";" value per line, CR LF of the value as "@"; quoted: value in double quotes
  // with its own quotes doubled (also unquoted when the value begins with a quote). A name that
  // begins or ends with a quote is written so that the reader gives it back. Lines end with CR LF.
  // What ImportText makes exports to lines that import as the same entries.
  void ExportText(TStream* AStream, bool AQuoted) const;
  // Clears unless appending, then adds every line up to the end of the stream.
  void ImportText(TStream* AStream, bool AAppend);

private:
  std::vector<TXStateMachineStackItem> FItems;
  std::unique_ptr<TQVRParserStruct> FParserStruct;   // the extra struct, a free root
};

// One line of the stack's line form split into name and value: a leading double quote starts the
// name at the second character; the name ends before the first ";" (and before a double quote just
// in front of it); the value is the rest (the whole line without ";"); a name or value of two or
// more characters that begins with a double quote is unquoted; "@" in the value becomes CR LF.
void SplitStackTextLine(std::string_view ALine, String& AName, String& AValue);
