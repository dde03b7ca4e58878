// wide_strings.h - a list of UTF-16 texts with an object each (list boxes, 3D text) and the
// wide-string routines scripts and the GUI use. Positions of the list are 0-based, positions in
// texts 1-based. The list owns its records, never their objects. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "rtl/types.h"

struct TWString
{
  WideString Text;
  void* Object = nullptr;            // not owned
};

class TWideStrings
{
public:
  Integer GetCount() const { return static_cast<Integer>(FItems.size()); }
  WideString Get(Integer AIndex) const;                  // empty outside 0..count-1
  // Outside 0..count-1 a new record with the text is appended instead.
  void Put(Integer AIndex, const WideString& AText);
  Integer Add(const WideString& AText) { return AddObject(AText, nullptr); }
  Integer AddObject(const WideString& AText, void* AObject);
  void* GetObject(Integer AIndex) const;                 // nullptr outside the range
  // Outside the range a record with an empty text and the object is appended instead.
  void PutObject(Integer AIndex, void* AObject);
  // The first record whose text equals the text unit by unit; -1 when none.
  Integer IndexOf(std::u16string_view AText) const;
  Integer IndexOfObject(const void* AObject) const;
  void Delete(Integer AIndex);                           // nothing outside the range
  void Clear() { FItems.clear(); }

private:
  bool IsIndexValid(Integer AIndex) const { return AIndex >= 0 && AIndex < GetCount(); }

  std::vector<TWString> FItems;
};

// The position of the first APattern in AText; 0 when there is none or either is empty.
Integer WidePos(std::u16string_view APattern, std::u16string_view AText);
// Why the last unit counts: a search from there would otherwise miss an occurrence that is present.
// As WidePos from AOffset (1-based; an occurrence may start at the last unit); 0 for an offset below
// 1 or beyond the text.
Integer WidePosEx(std::u16string_view APattern, std::u16string_view AText, Integer AOffset);
// At most ACount units from AStart (a start below 1 counts as 1); empty when AStart lies beyond the text.
WideString WideCopy(std::u16string_view AText, Integer AStart, Integer ACount);
// True for 0, tab and blank.
bool IsWideBlank(WideChar AChar);
WideChar WideLastChar(std::u16string_view AText);      // 0 for an empty text
// Each unit through the Unicode upper-case mapping; the length stays.
WideString WideUpperCase(std::u16string_view AText);

// Flags of WideStringReplace.
inline constexpr Integer cWideReplaceAll = 1;
inline constexpr Integer cWideReplaceIgnoreCase = 2;
// AOld replaced by ANew in ASource: the first occurrence, or all with cWideReplaceAll; compared in
// upper case with cWideReplaceIgnoreCase. With AWholeWord an occurrence is replaced only when the
// units before and after it are blanks (IsWideBlank), the text's ends counting as blanks.
WideString WideStringReplace(std::u16string_view ASource, std::u16string_view AOld, std::u16string_view ANew,
                             Integer AFlags, bool AWholeWord);
