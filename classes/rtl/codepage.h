// codepage.h - the process's 8-bit code page and conversions between it, UTF-8 and UTF-16.
// The code page is one process-wide setting (Windows-1251 unless changed at start-up; Windows-1252 is
// the other one known). Set it before other threads run: the case tables of strings.h follow it.
#pragma once

#include <array>
#include <string_view>

#include "rtl/types.h"

Word AnsiCodePage();
// Returns false and keeps the current page for a code page without a table here.
bool SetAnsiCodePage(Word CodePage);

// The code point of an 8-bit character in the current code page; 0xFFFF for a byte the page leaves undefined.
WideChar AnsiCharToWide(AnsiChar C);
// The 8-bit character of a code point, or '?' when the page has none.
AnsiChar WideCharToAnsi(char32_t CodePoint);

// Upper-case and lower-case tables of the current code page (indexed by the unsigned byte).
struct TAnsiCaseTables
{
  std::array<Byte, 256> Upper;
  std::array<Byte, 256> Lower;
};
const TAnsiCaseTables& AnsiCaseTables();

// Characters without a counterpart become '?'. Malformed UTF-8 and unpaired surrogates never fail:
// each bad byte (unit) becomes '?' in 8-bit text and U+FFFD in UTF-8 and UTF-16.
WideString AnsiToWide(std::string_view S);
String WideToAnsi(std::u16string_view S);
String AnsiToUtf8(std::string_view S);
String Utf8ToAnsi(std::string_view S);
String WideToUtf8(std::u16string_view S);
WideString Utf8ToWide(std::string_view S);
inline String UTF8Encode(std::u16string_view S) { return WideToUtf8(S); }
inline WideString UTF8Decode(std::string_view S) { return Utf8ToWide(S); }
