/*
 * Keeps a growable list of UTF-16 texts, each with an untyped object pointer, and supplies free
 * functions that search, copy, upper-case and replace in UTF-16 text. An index outside the list
 * reads as an empty value, while the two setters turn it into an append. The search functions
 * count positions from 1 and return 0 for no match; WideStringReplace builds on them, on
 * WideUpperCase and on the blank test. The case tables come from one locale object, made at first
 * use and shared by later calls.
 */
#include "game/gui/wide_strings.h"

#include <algorithm>

#include <locale.h>
#include <wctype.h>

namespace {

// The C library's Unicode case tables; nullptr when the C.UTF-8 locale is missing (ASCII only then).
locale_t WideStringsUnicodeLocale()
{
  // A static inside the function, so newlocale runs once, on the first call, and the handle is
  // kept from then on.
  static const locale_t Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return Locale;
}

} // namespace

// --- TWideStrings -----------------------------------------------------------------------------

WideString TWideStrings::Get(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Text : WideString();
}

void TWideStrings::Put(Integer AIndex, const WideString& AText)
{
  // The new record goes to the end, not to AIndex: with 3 records, Put(7, AText) makes record 3.
  if (IsIndexValid(AIndex))
    FItems[size_t(AIndex)].Text = AText;
  else
    Add(AText);
}

Integer TWideStrings::AddObject(const WideString& AText, void* AObject)
{
  FItems.push_back({AText, AObject});
  return GetCount() - 1;
}

void* TWideStrings::GetObject(Integer AIndex) const
{
  return IsIndexValid(AIndex) ? FItems[size_t(AIndex)].Object : nullptr;
}

void TWideStrings::PutObject(Integer AIndex, void* AObject)
{
  if (IsIndexValid(AIndex))
    FItems[size_t(AIndex)].Object = AObject;
  else
    AddObject(WideString(), AObject);
}

Integer TWideStrings::IndexOf(std::u16string_view AText) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FItems[size_t(I)].Text == AText)
      return I;
  return -1;
}

Integer TWideStrings::IndexOfObject(const void* AObject) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FItems[size_t(I)].Object == AObject)
      return I;
  return -1;
}

void TWideStrings::Delete(Integer AIndex)
{
  if (IsIndexValid(AIndex))
    FItems.erase(FItems.begin() + AIndex);
}

// --- routines ---------------------------------------------------------------------------------

Integer WidePos(std::u16string_view APattern, std::u16string_view AText)
{
  return WidePosEx(APattern, AText, 1);
}

Integer WidePosEx(std::u16string_view APattern, std::u16string_view AText, Integer AOffset)
{
  // Tested before the subtraction below, so size_t(AOffset) - 1 cannot wrap around.
  if (APattern.empty() || AOffset < 1 || size_t(AOffset) > AText.size())
    return 0;
  // find counts from 0, hence the shift by one each way: "b" in "abab" from offset 3 is searched
  // from index 2, found at index 3 and returned as 4.
  const size_t Found = AText.find(APattern, size_t(AOffset) - 1);
  return Found == std::u16string_view::npos ? 0 : Integer(Found) + 1;
}

WideString WideCopy(std::u16string_view AText, Integer AStart, Integer ACount)
{
  // Clamped before the cast, so a start of 0 or below does not become a huge size_t. A start of 2
  // and a count of 3 in "hello" give "ell"; substr cuts a count that runs past the end.
  const size_t Start = size_t(std::max(AStart, 1)) - 1;
  if (Start >= AText.size() || ACount <= 0)
    return WideString();
  return WideString(AText.substr(Start, size_t(ACount)));
}

bool IsWideBlank(WideChar AChar)
{
  return AChar == 0 || AChar == 9 || AChar == 32;
}

WideChar WideLastChar(std::u16string_view AText)
{
  return AText.empty() ? WideChar(0) : AText.back();
}

WideString WideUpperCase(std::u16string_view AText)
{
  const locale_t Locale = WideStringsUnicodeLocale();
  WideString Result(AText);
  for (WideChar& C : Result) {
    // Half of a surrogate pair is no character of its own, so it passes unchanged.
    if (C >= 0xD800 && C <= 0xDFFF)
      continue;
    const wint_t Upper = Locale ? towupper_l(wint_t(C), Locale) : (C >= u'a' && C <= u'z' ? wint_t(C - 32) : wint_t(C));
    // A mapping that does not fit one unit is dropped. WideStringReplace needs the length to stay,
    // because it uses positions found in the upper-cased text on the original.
    if (Upper <= 0xFFFF)
      C = WideChar(Upper);
  }
  return Result;
}

// Walks Search, the text compared, and Rest, the original, in step: both lose the same units at
// the front, so a position found in one holds in the other. An empty AOld is never found, and the
// source comes back unchanged.
WideString WideStringReplace(std::u16string_view ASource, std::u16string_view AOld, std::u16string_view ANew,
                             Integer AFlags, bool AWholeWord)
{
  const bool IgnoreCase = (AFlags & cWideReplaceIgnoreCase) != 0;
  const WideString Pattern = IgnoreCase ? WideUpperCase(AOld) : WideString(AOld);
  WideString Search = IgnoreCase ? WideUpperCase(ASource) : WideString(ASource);
  WideString Rest(ASource);
  WideString Result;
  while (!Search.empty()) {
    const Integer Found = WidePos(Pattern, Search);
    if (Found == 0)
      break;
    const size_t Before = size_t(Found) - 1, After = Before + Pattern.size();
    if (AWholeWord) {
      // At the front of Search the unit before the match has already moved to Result. For "a" in
      // "aa" the first match is refused for its right neighbour, and the second sees the moved "a"
      // on its left and is refused too.
      const WideChar Prev = Before > 0 ? Search[Before - 1] : WideLastChar(Result);
      const WideChar Next = After < Search.size() ? Search[After] : WideChar(0);
      if (!IsWideBlank(Prev) || !IsWideBlank(Next)) {
        // A refused match is copied from Rest, in its original case, and the search goes on behind
        // it.
        Result.append(Rest, 0, After);
        Rest.erase(0, After);
        Search.erase(0, After);
        continue;
      }
    }
    Result.append(Rest, 0, Before);
    Result += ANew;
    Rest.erase(0, After);
    if ((AFlags & cWideReplaceAll) == 0)
      break;
    Search.erase(0, After);
  }
  return Result + Rest;
}
