// strings.h - the class library's string routines over 8-bit text.
// Positions are 1-based as in Pascal. "Ansi" routines fold the letters of the 8-bit code page
// (see codepage.h; Windows-1251: Latin and Cyrillic, Ё/ё and the other pairs); the others fold ASCII only.
#pragma once

#include <string_view>

#include "rtl/sets.h"
#include "rtl/types.h"

String UpperCase(std::string_view S);
String LowerCase(std::string_view S);
String AnsiUpperCase(std::string_view S);
String AnsiLowerCase(std::string_view S);
AnsiChar AnsiUpperChar(AnsiChar C);
AnsiChar AnsiLowerChar(AnsiChar C);

// Results are < 0, 0 or > 0. Bytes compare unsigned.
Integer CompareStr(std::string_view S1, std::string_view S2);
Integer CompareText(std::string_view S1, std::string_view S2);      // ASCII letters folded to upper case
Integer AnsiCompareStr(std::string_view S1, std::string_view S2);   // by code, like CompareStr
Integer AnsiCompareText(std::string_view S1, std::string_view S2);  // code-page letters folded
bool SameStr(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
bool AnsiSameStr(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);

// 1-based index of the first Sub in S, 0 when absent or when Sub is empty.
Integer Pos(std::string_view Sub, std::string_view S);
// As Pos, starting the search at Offset (1-based); 0 when Offset < 1 or beyond S.
Integer PosEx(std::string_view Sub, std::string_view S, Integer Offset = 1);
Integer AnsiPos(std::string_view Sub, std::string_view S);          // case-sensitive, as Pos
Integer PosText(std::string_view Sub, std::string_view S);          // code-page letters folded
bool AnsiContainsText(std::string_view S, std::string_view Sub);
bool AnsiStartsText(std::string_view Sub, std::string_view S);
bool AnsiEndsText(std::string_view Sub, std::string_view S);
bool AnsiStartsStr(std::string_view Sub, std::string_view S);
bool AnsiEndsStr(std::string_view Sub, std::string_view S);

// Count bytes from the 1-based Index: an Index below 1 counts as 1, a negative Count as 0,
// and the result never runs past the end.
String Copy(std::string_view S, Integer Index, Integer Count);
// Removes Count bytes from the 1-based Index; nothing when Index is outside S or Count <= 0.
void Delete(String& S, Integer Index, Integer Count);
// Inserts Source before the 1-based Index; an Index below 1 inserts at the front, beyond the end appends.
void Insert(std::string_view Source, String& S, Integer Index);
String StringOfChar(AnsiChar C, Integer Count);

// Trimming removes every byte up to ' ' (controls and blanks).
String Trim(std::string_view S);
String TrimLeft(std::string_view S);
String TrimRight(std::string_view S);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag, rfIgnoreCase>;

// rfIgnoreCase folds the code-page letters. An empty OldPattern leaves S as it is.
String StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                     TReplaceFlags Flags);

// S in single quotes, each quote inside doubled.
String QuotedStr(std::string_view S);
// Reverses QuotedStr when S starts with a quote; otherwise S unchanged.
String AnsiDequotedStr(std::string_view S, AnsiChar Quote = '\'');
// Bytes of outside data for a message: printable ASCII as it is, a backslash doubled, any other
// byte as \xNN; at most AMax bytes of S, then "...".
String EscapedBytes(std::string_view S, size_t AMax = 64);
