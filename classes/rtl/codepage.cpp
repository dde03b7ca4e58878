/*
 * Converts text between a selectable single-byte code page, UTF-8 and UTF-16, and supplies case
 * tables for that page. Every string conversion runs one loop that pairs a decoder with an
 * encoder, with a Unicode code point passed between them and 0xFFFFFFFF standing for malformed
 * input. The current page lives in one shared state, 1251 until SetAnsiCodePage selects another; a
 * switch rebuilds the reverse and case tables in place, so it affects all later conversions and
 * references already obtained from AnsiCaseTables.
 */
#include "rtl/codepage.h"

namespace {

// Code points of the bytes 0x80..0xFF; 0 marks a byte the page leaves undefined.
constexpr std::array<Word, 128> CodePage1251 = {
  0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
  0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
  0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
  0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
  0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
  0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
  0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
  0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
  0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
  0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
  0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
  0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
  0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
  0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
  0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// From 0xA0 up each code point equals its byte; only 0x80..0x9F differ, and 0x81, 0x8D, 0x8F, 0x90
// and 0x9D are undefined.
constexpr std::array<Word, 128> CodePage1252 = {
  0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
  0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
  0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
  0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
  0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
  0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
  0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
  0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
  0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
  0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
  0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
  0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
  0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
  0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

constexpr char16_t CodePageReplacement = 0xFFFD;

// Simple upper-case mapping of the letters the known code pages hold.
constexpr char32_t CodePageUnicodeUpper(char32_t U)
{
  if (U >= 'a' && U <= 'z') return U - 32;
  // 0xF7 is the division sign, which sits among the small letters but has no capital.
  if (U >= 0xE0 && U <= 0xFE && U != 0xF7) return U - 32;
  if (U == 0xFF) return 0x178;
  // In these ranges capitals are even and the small letter follows: 0x161 gives 0x160. In the next
  // two ranges capitals are odd: 0x17E gives 0x17D.
  if ((U >= 0x100 && U <= 0x137) || (U >= 0x14A && U <= 0x177)) return (U & 1) ? U - 1 : U;
  if ((U >= 0x139 && U <= 0x148) || (U >= 0x179 && U <= 0x17E)) return (U & 1) ? U : U - 1;
  if (U >= 0x430 && U <= 0x44F) return U - 32;
  if (U >= 0x450 && U <= 0x45F) return U - 80;
  if (U == 0x491) return 0x490;
  return U;
}

constexpr char32_t CodePageReverseSize = 0x2200;  // above the highest code point of the known pages

// Reverse and Case are derived from High, so the fields change together, through CodePageSelect.
struct TCodePageState
{
  Word CodePage = 0;
  const std::array<Word, 128>* High = nullptr;
  TAnsiCaseTables Case{};
  std::array<Byte, CodePageReverseSize> Reverse{};  // code point -> byte 0x80..0xFF, 0 for none
};

char32_t CodePageDecodeByte(const TCodePageState& S, Byte B)
{
  if (B < 0x80) {
    return B;
  }
  const Word U = (*S.High)[B - 0x80];
  // An undefined byte decodes to 0xFFFF rather than 0, because 0 is the valid result for byte 0.
  return U == 0 ? char32_t(0xFFFF) : char32_t(U);
}

void CodePageSelect(TCodePageState& S, Word CodePage, const std::array<Word, 128>* High)
{
  S.CodePage = CodePage;
  S.High = High;
  S.Reverse.fill(0);
  for (int I = 0; I < 128; ++I) {
    const Word U = (*High)[I];
    // The lower bound also drops the 0 of undefined bytes, so they get no reverse entry.
    if (U >= 0x80 && U < CodePageReverseSize) {
      S.Reverse[U] = static_cast<Byte>(0x80 + I);
    }
  }
  // Every byte starts as its own upper and lower case; whatever the pairing below doesn't reach,
  // such as digits or a letter whose capital is not on the page, maps to itself.
  for (int B = 0; B < 256; ++B) {
    S.Case.Upper[B] = static_cast<Byte>(B);
    S.Case.Lower[B] = static_cast<Byte>(B);
  }
  for (int B = 0; B < 256; ++B) {
    const char32_t U = CodePageDecodeByte(S, static_cast<Byte>(B));
    const char32_t Up = CodePageUnicodeUpper(U);
    if (Up == U) {
      continue;
    }
    // Searches the page for the byte of the capital and links both directions. On 1251, byte 0xE0
    // is 0x430, its capital 0x410 is byte 0xC0, so Upper[0xE0] = 0xC0 and Lower[0xC0] = 0xE0.
    for (int C = 0; C < 256; ++C) {
      if (CodePageDecodeByte(S, static_cast<Byte>(C)) == Up) {
        S.Case.Upper[B] = static_cast<Byte>(C);
        S.Case.Lower[C] = static_cast<Byte>(B);
        break;
      }
    }
  }
}

TCodePageState& CodePageState()
{
  static TCodePageState State = [] {
    TCodePageState S;
    CodePageSelect(S, 1251, &CodePage1251);
    return S;
  }();
  return State;
}

// Writes one to four bytes by the size of U: 0x20AC becomes E2 82 AC.
void CodePageAppendUtf8(String& Out, char32_t U)
{
  if (U < 0x80) {
    Out += static_cast<char>(U);
  } else if (U < 0x800) {
    Out += static_cast<char>(0xC0 | (U >> 6));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  } else if (U < 0x10000) {
    Out += static_cast<char>(0xE0 | (U >> 12));
    Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (U >> 18));
    Out += static_cast<char>(0x80 | ((U >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  }
}

void CodePageAppendUtf16(WideString& Out, char32_t U)
{
  if (U < 0x10000) {
    Out += static_cast<char16_t>(U);
  } else {
    // The 20 bits left after the subtraction are split into two halves of ten: 0x1F600 leaves
    // 0xF600, giving D83D DE00.
    U -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (U >> 10));
    Out += static_cast<char16_t>(0xDC00 + (U & 0x3FF));
  }
}

// Decodes one code point at I and advances I; a malformed sequence gives 0xFFFFFFFF and skips one byte.
char32_t CodePageNextUtf8(std::string_view S, size_t& I)
{
  const Byte B0 = static_cast<Byte>(S[I]);
  if (B0 < 0x80) {
    ++I;
    return B0;
  }
  // Len stays 0 for a byte that can't start a sequence: a continuation byte, C0 and C1 (overlong
  // forms only), or F5 and above (beyond 0x10FFFF).
  int Len = 0;
  char32_t U = 0;
  char32_t Min = 0;
  if (B0 >= 0xC2 && B0 <= 0xDF) { Len = 2; U = B0 & 0x1F; Min = 0x80; }
  else if (B0 >= 0xE0 && B0 <= 0xEF) { Len = 3; U = B0 & 0x0F; Min = 0x800; }
  else if (B0 >= 0xF0 && B0 <= 0xF4) { Len = 4; U = B0 & 0x07; Min = 0x10000; }
  if (Len == 0 || I + Len > S.size()) {
    // Skipping just the lead byte lets decoding resume at the next one, so a truncated E2 82 at
    // the end of the text yields two malformed units.
    ++I;
    return 0xFFFFFFFF;
  }
  for (int K = 1; K < Len; ++K) {
    const Byte B = static_cast<Byte>(S[I + K]);
    if ((B & 0xC0) != 0x80) {
      ++I;
      return 0xFFFFFFFF;
    }
    U = (U << 6) | (B & 0x3F);
  }
  // Min rejects overlong forms: E0 80 80 would decode to 0, below the 0x800 a three-byte sequence
  // must reach. Surrogates are not valid in UTF-8 either.
  if (U < Min || U > 0x10FFFF || (U >= 0xD800 && U <= 0xDFFF)) {
    ++I;
    return 0xFFFFFFFF;
  }
  I += Len;
  return U;
}

// Decodes one code point at I and advances I; an unpaired surrogate gives 0xFFFFFFFF.
char32_t CodePageNextUtf16(std::u16string_view S, size_t& I)
{
  const char16_t W = S[I++];
  if (W < 0xD800 || W > 0xDFFF) {
    return W;
  }
  // A high surrogate consumes the next unit only if that is a low one; otherwise the next unit is
  // decoded on its own in the following call.
  if (W <= 0xDBFF && I < S.size() && S[I] >= 0xDC00 && S[I] <= 0xDFFF) {
    const char32_t U = 0x10000 + ((char32_t(W) - 0xD800) << 10) + (char32_t(S[I]) - 0xDC00);
    ++I;
    return U;
  }
  return 0xFFFFFFFF;
}

// Decodes the byte at I in the current code page and advances I; an undefined byte gives '?'.
char32_t CodePageNextAnsi(std::string_view S, size_t& I)
{
  const char32_t U = CodePageDecodeByte(CodePageState(), static_cast<Byte>(S[I++]));
  return U == 0xFFFF ? U'?' : U;
}

// The encoders take what a decoder gives: 0xFFFFFFFF, a malformed unit, becomes '?' or U+FFFD.
void CodePagePutUtf8(String& Out, char32_t U)
{
  CodePageAppendUtf8(Out, U == 0xFFFFFFFF ? char32_t(CodePageReplacement) : U);
}

void CodePagePutUtf16(WideString& Out, char32_t U)
{
  CodePageAppendUtf16(Out, U == 0xFFFFFFFF ? char32_t(CodePageReplacement) : U);
}

// Needs no test for 0xFFFFFFFF: it lies beyond the reverse table, so WideCharToAnsi gives '?'.
void CodePagePutAnsi(String& Out, char32_t U) { Out += WideCharToAnsi(U); }

// Decodes S code point by code point and encodes each into the result; AGrowth is the expected
// units out per unit in.
template<class TOut, class TIn, class TNext, class TPut>
TOut CodePageConvert(TIn S, size_t AGrowth, TNext ANext, TPut APut)
{
  TOut Out;
  Out.reserve(S.size() * AGrowth);
  size_t I = 0;
  while (I < S.size()) {
    APut(Out, ANext(S, I));
  }
  return Out;
}

}  // namespace

Word AnsiCodePage() { return CodePageState().CodePage; }

// An unknown page returns false and leaves the current one in force.
bool SetAnsiCodePage(Word CodePage)
{
  TCodePageState& S = CodePageState();
  if (CodePage == 1251) {
    CodePageSelect(S, 1251, &CodePage1251);
  } else if (CodePage == 1252) {
    CodePageSelect(S, 1252, &CodePage1252);
  } else {
    return false;
  }
  return true;
}

const TAnsiCaseTables& AnsiCaseTables() { return CodePageState().Case; }

// Unlike AnsiToWide, which writes '?', this returns 0xFFFF for a byte the page leaves undefined.
WideChar AnsiCharToWide(AnsiChar C)
{
  return static_cast<WideChar>(CodePageDecodeByte(CodePageState(), static_cast<Byte>(C)));
}

AnsiChar WideCharToAnsi(char32_t CodePoint)
{
  if (CodePoint < 0x80) {
    return static_cast<AnsiChar>(CodePoint);
  }
  const TCodePageState& S = CodePageState();
  // 0 can safely mean "none" here, as ASCII has already returned and stored bytes start at 0x80.
  const Byte B = CodePoint < CodePageReverseSize ? S.Reverse[CodePoint] : 0;
  return B != 0 ? static_cast<AnsiChar>(B) : '?';
}

WideString AnsiToWide(std::string_view S)
{
  return CodePageConvert<WideString>(S, 1, CodePageNextAnsi, CodePagePutUtf16);
}

String WideToAnsi(std::u16string_view S) { return CodePageConvert<String>(S, 1, CodePageNextUtf16, CodePagePutAnsi); }
// The factor 2 only sizes the reservation; a character such as 0x20AC takes three bytes and the
// string grows as needed.
String AnsiToUtf8(std::string_view S) { return CodePageConvert<String>(S, 2, CodePageNextAnsi, CodePagePutUtf8); }
String Utf8ToAnsi(std::string_view S) { return CodePageConvert<String>(S, 1, CodePageNextUtf8, CodePagePutAnsi); }
String WideToUtf8(std::u16string_view S) { return CodePageConvert<String>(S, 2, CodePageNextUtf16, CodePagePutUtf8); }

WideString Utf8ToWide(std::string_view S)
{
  return CodePageConvert<WideString>(S, 1, CodePageNextUtf8, CodePagePutUtf16);
}
