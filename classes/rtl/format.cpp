/*
 * Turns numbers and other typed values into text and reads numbers and booleans back from text.
 * Float output passes through one decimal form, significant digits plus a decimal exponent, from
 * which the exponent, general and fixed layouts are built. The format-string loop picks arguments
 * in order or by index, checks each against its type letter and pads the result. Reading is
 * layered: the Try routines answer false for bad text, and the raising and defaulting functions
 * only wrap them. Float text takes a short exact route when it can and otherwise a full scan
 * backed by from_chars. Nothing is kept between calls; the static tables are constants.
 */
#include "rtl/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/codepage.h"

namespace {

// Decimal digits of a float: value = 0.Digits x 10^Exponent; no trailing zeros; zero has no digits.
struct TFormatDecimal
{
  // Digit characters, meaningful up to Count and used by length. The 24 places leave room above
  // the 18 digits the largest precision asks for.
  char Digits[24] = {};
  int Count = 0;
  int Exponent = 0;
  bool Negative = false;
};

// Rounds to Precision (1..18) significant digits.
TFormatDecimal FormatToDecimal(Extended V, int Precision)
{
  // to_chars does the rounding in scientific form, and the text is then taken apart. 1234.5 at
  // precision 15 prints as 1.23450000000000e+03, which becomes Digits "12345" and Exponent 4,
  // meaning 0.12345 x 10^4.
  TFormatDecimal R;
  char Buf[64];
  const auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::scientific, Precision - 1);
  const char* P = Buf;
  const char* End = Res.ptr;
  if (P < End && *P == '-') {
    R.Negative = true;
    ++P;
  }
  while (P < End && *P != 'e') {
    if (*P >= '0' && *P <= '9' && R.Count < static_cast<int>(sizeof(R.Digits))) {
      R.Digits[R.Count++] = *P;
    }
    ++P;
  }
  int Exp = 0;
  if (P < End) {
    // from_chars takes a minus but no plus, so a plus is stepped over first.
    std::from_chars(P + 1 + (P[1] == '+' ? 1 : 0), End, Exp);
  }
  // Trailing zeros go so that Count tells how many digits matter; the layouts put back the zeros
  // they need.
  while (R.Count > 0 && R.Digits[R.Count - 1] == '0') {
    --R.Count;
  }
  // Zero loses its sign here, so negative zero prints without a minus.
  if (R.Count == 0) {
    R.Negative = false;
    R.Exponent = 0;
  } else {
    // The printed exponent belongs to d.ddd, while this form puts the point before the first
    // digit, hence one more.
    R.Exponent = Exp + 1;
  }
  return R;
}

// Expects a value that is not finite. NaN is tested first because it compares false with 0 and
// would otherwise come out as "INF".
String FormatSpecial(Extended V)
{
  if (std::isnan(V)) {
    return "NAN";
  }
  return V < 0 ? "-INF" : "INF";
}

// Pads the exponent's digits, not its sign: 4 with ForceSign and MinDigits 3 gives "E+004". A
// longer exponent is written whole.
void FormatAppendExponent(String& S, int Exp, bool ForceSign, int MinDigits)
{
  S += 'E';
  if (Exp < 0) {
    S += '-';
  } else if (ForceSign) {
    S += '+';
  }
  const String Digits = std::to_string(Exp < 0 ? -Exp : Exp);
  for (int I = static_cast<int>(Digits.size()); I < MinDigits; ++I) {
    S += '0';
  }
  S += Digits;
}

String FormatExponentText(Extended V, int Precision, int Digits)
{
  const TFormatDecimal D = FormatToDecimal(V, Precision);
  String S;
  if (D.Negative) {
    S += '-';
  }
  S += D.Count > 0 ? D.Digits[0] : '0';
  if (Precision > 1) {
    S += '.';
    for (int I = 1; I < Precision; ++I) {
      S += I < D.Count ? D.Digits[I] : '0';
    }
  }
  FormatAppendExponent(S, D.Count > 0 ? D.Exponent - 1 : 0, true, Digits);
  return S;
}

// Shortest layout, without trailing zeros. Exponent decides between plain and scientific: at
// precision 15, 0.0001 has Exponent -3 and stays "0.0001", while 0.00001 has -4 and becomes "1E-5"
// when Digits is 0.
String FormatGeneralText(Extended V, int Precision, int Digits)
{
  const TFormatDecimal D = FormatToDecimal(V, Precision);
  if (D.Count == 0) {
    return "0";
  }
  String S;
  if (D.Negative) {
    S += '-';
  }
  if (D.Exponent > Precision || D.Exponent < -3) {
    S += D.Digits[0];
    if (D.Count > 1) {
      S += '.';
      S.append(D.Digits + 1, D.Count - 1);
    }
    FormatAppendExponent(S, D.Exponent - 1, false, Digits);
  } else if (D.Exponent <= 0) {
    S += "0.";
    S.append(static_cast<size_t>(-D.Exponent), '0');
    // For Exponent 0 or below, -Exponent zeros stand between the point and the first digit.
    S.append(D.Digits, D.Count);
  } else if (D.Count <= D.Exponent) {
    S.append(D.Digits, D.Count);
    // A whole number whose trailing zeros were stripped gets them back: "12" with Exponent 4
    // becomes "1200".
    S.append(static_cast<size_t>(D.Exponent - D.Count), '0');
  } else {
    S.append(D.Digits, D.Exponent);
    S += '.';
    S.append(D.Digits + D.Exponent, D.Count - D.Exponent);
  }
  return S;
}

// Fixed number of decimals, with commas between thousands on request. A value with more integer
// digits than Precision can vouch for is written in exponent form instead.
String FormatFixedText(Extended V, int Precision, int Decimals, bool Thousands)
{
  const TFormatDecimal D = FormatToDecimal(V, Precision);
  if (D.Exponent > Precision) {
    return FormatExponentText(V, Precision, 3);
  }
  String Body;  // digits with ".", no sign
  bool Negative = false;
  // Two ways to the digits. When the wanted decimals reach past the precision, the rounded digits
  // are laid out and filled with zeros; otherwise to_chars rounds the original value directly at
  // the last decimal, so it is rounded once only. 999.96 at precision 4 with 1 decimal rounds to
  // "1" with Exponent 4, and 4 + 1 > 4 yields "1000.0".
  if (D.Count == 0 || D.Exponent + Decimals > Precision) {
    // More digits than the precision holds: the significant digits, then zeros.
    Negative = D.Negative;
    const int IntDigits = std::max(D.Exponent, 0);
    for (int I = 0; I < IntDigits; ++I) {
      Body += I < D.Count ? D.Digits[I] : '0';
    }
    if (IntDigits == 0) {
      Body += '0';
    }
    if (Decimals > 0) {
      Body += '.';
      for (int I = 0; I < Decimals; ++I) {
        // K is negative for the zeros between the point and the first digit, and reaches Count
        // once the digits run out; both cases print "0".
        const int K = D.Exponent + I;  // index into the digits
        Body += (K >= 0 && K < D.Count) ? D.Digits[K] : '0';
      }
    }
  } else {
    char Buf[128];
    const auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::fixed, Decimals);
    const char* P = Buf;
    if (*P == '-') {
      Negative = true;
      ++P;
    }
    Body.assign(P, static_cast<const char*>(Res.ptr));
  }
  // A negative value that rounds to nothing but zeros, such as -0.001 with 2 decimals, must print
  // "0.00" and not "-0.00".
  if (Body.find_first_not_of("0.") == String::npos) {
    Negative = false;
  }
  // Grouping counts back from the point, or from the end when there is none. The sign is not in
  // Body yet, so it cannot shift the count: "1234567.89" has Point 7, giving commas before index 1
  // and index 4, "1,234,567.89".
  if (Thousands) {
    const size_t Point = std::min(Body.find('.'), Body.size());
    String Grouped;
    for (size_t I = 0; I < Point; ++I) {
      if (I > 0 && (Point - I) % 3 == 0) {
        Grouped += ',';
      }
      Grouped += Body[I];
    }
    Grouped.append(Body, Point, String::npos);
    Body = Grouped;
  }
  return Negative ? "-" + Body : Body;
}

// to_chars writes lower-case hex letters; these are raised to upper case. 32 characters hold the
// 20 decimal or 16 hex digits of the largest value.
String FormatUnsigned(uint64_t V, int Base)
{
  char Buf[32];
  const auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, Base);
  String S(Buf, Res.ptr);
  if (Base == 16) {
    for (char& C : S) {
      if (C >= 'a' && C <= 'f') {
        C = static_cast<char>(C - 32);
      }
    }
  }
  return S;
}

[[noreturn]] void FormatInvalid(std::string_view Fmt)
{
  throw EConvertError("Format '" + String(Fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void FormatMissing(std::string_view Fmt)
{
  throw EConvertError("No argument for format '" + String(Fmt) + "'");
}

// Width is a minimum: longer text is appended uncut.
void FormatPad(String& Out, const String& Text, int Width, bool Left)
{
  const int Pad = Width - static_cast<int>(Text.size());
  if (Pad > 0 && !Left) {
    Out.append(static_cast<size_t>(Pad), ' ');
  }
  Out += Text;
  if (Pad > 0 && Left) {
    Out.append(static_cast<size_t>(Pad), ' ');
  }
}

// Digits with at least Precision of them, the sign in front.
String FormatMinDigits(String Digits, bool Negative, int Precision)
{
  // The sign is not counted, so -5 with Precision 3 gives "-005". A Precision of -1, meaning none
  // was given, adds nothing.
  if (Precision > static_cast<int>(Digits.size())) {
    Digits.insert(0, static_cast<size_t>(Precision) - Digits.size(), '0');
  }
  return Negative ? "-" + Digits : Digits;
}

bool FormatIsIntegral(const TFormatArg& A)
{
  return A.Kind == fakInteger || A.Kind == fakInt64 || A.Kind == fakUInt64;
}

// Sets B and E around the text left after cutting blanks and control characters at both ends. The
// cast to Byte matters where char is signed, since bytes from 0x80 up would otherwise compare
// below a space. False means nothing is left, so after true the caller may read the first
// character.
bool FormatTrimmed(std::string_view S, size_t& B, size_t& E)
{
  B = 0;
  E = S.size();
  while (B < E && static_cast<Byte>(S[B]) <= ' ') {
    ++B;
  }
  while (E > B && static_cast<Byte>(S[E - 1]) <= ' ') {
    --E;
  }
  return B < E;
}

// The class library's integer text; Bits is 32 or 64.
bool FormatParseInt(std::string_view S, int Bits, Int64& Value)
{
  // Only leading spaces are skipped; anything after the last digit, a space included, makes the
  // text invalid. Value is written only on success.
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') {
    ++I;
  }
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
    Negative = S[I] == '-';
    ++I;
  }
  int Base = 10;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Base = 16;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  // A sign or a hex prefix with no digit after it is no number.
  if (I >= S.size()) {
    return false;
  }
  uint64_t V = 0;
  if (Base == 10) {
    // Why a loop of its own: most numbers read are short decimal texts, for which the call of
    // from_chars costs more than its digits.
    for (; I < S.size(); ++I) {
      // The unsigned subtraction wraps for characters below "0", so the one test D > 9 rejects
      // everything that is not a digit. The builtins report a value beyond 64 bits, which is
      // refused rather than wrapped.
      const unsigned D = static_cast<unsigned char>(S[I]) - unsigned('0');
      if (D > 9 || __builtin_mul_overflow(V, 10u, &V) || __builtin_add_overflow(V, D, &V)) {
        return false;
      }
    }
  } else {
    const auto Res = std::from_chars(S.data() + I, S.data() + S.size(), V, Base);
    if (Res.ec != std::errc() || Res.ptr != S.data() + S.size()) {
      return false;
    }
  }
  // Hex text describes a bit pattern, so it may use the full width: at 32 bits "$FFFFFFFF" gives
  // -1 and "-$1" gives -1 too, while "$100000000" is refused.
  if (Base == 16) {
    if (Bits == 32) {
      if (V > 0xFFFFFFFFull) {
        return false;
      }
      const Int64 Signed = static_cast<Integer>(static_cast<uint32_t>(V));
      Value = Negative ? static_cast<Integer>(0u - static_cast<uint32_t>(V)) : Signed;
    } else {
      Value = static_cast<Int64>(Negative ? 0ull - V : V);
    }
    return true;
  }
  // Decimal text must fit the signed range, which reaches one further below zero: at 32 bits
  // "-2147483648" is accepted and "2147483648" is not.
  const uint64_t Max = Bits == 32 ? 2147483647ull : 9223372036854775807ull;
  if (V > Max + (Negative ? 1 : 0)) {
    return false;
  }
  // Negating while still unsigned avoids the overflow that the lowest Int64 would cause as a
  // signed value.
  Value = Negative ? static_cast<Int64>(0ull - V) : static_cast<Int64>(V);
  return true;
}

// Folds only the letters a to z, so the result does not depend on a locale.
bool FormatEqualNoCase(std::string_view A, std::string_view B)
{
  if (A.size() != B.size()) {
    return false;
  }
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I];
    char Y = B[I];
    if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 32);
    if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 32);
    if (X != Y) {
      return false;
    }
  }
  return true;
}

// The value a Try routine reads from S; EConvertError "'<S>' is not a valid <What> value" when it fails.
template<class T>
T FormatConvertOrRaise(std::string_view S, bool (*ATry)(std::string_view, T&), const char* AWhat)
{
  T V{};
  if (!ATry(S, V)) {
    throw EConvertError("'" + String(S) + "' is not a valid " + AWhat + " value");
  }
  return V;
}

// Returns ADefault for any text the Try routine refuses, without raising.
template<class T>
T FormatConvertOrDefault(std::string_view S, bool (*ATry)(std::string_view, T&), T ADefault)
{
  T V{};
  return ATry(S, V) ? V : ADefault;
}

// An Extended narrowed to T; false for text that does not read or a finite value beyond T's range.
template<class T>
bool FormatTryNarrowFloat(std::string_view S, T& Value)
{
  // Infinity and NaN skip the range test and carry over as they are. A finite value too large for
  // T, such as "1e39" for a Single, fails instead of turning into infinity.
  Extended V = 0;
  if (!TryStrToFloat(S, V) || (std::isfinite(V) && std::fabs(V) > std::numeric_limits<T>::max())) {
    return false;
  }
  Value = static_cast<T>(V);
  return true;
}

}  // namespace

// Handles "%[index:][-][width][.precision]type". Arguments are taken in turn, and an index moves
// that position, so "%1:s %s" uses arguments 1 and 2. Arguments left over are ignored; one that is
// needed but absent, or of the wrong kind, raises EConvertError.
String FormatArgs(std::string_view Fmt, std::span<const TFormatArg> Args)
{
  String Out;
  Out.reserve(Fmt.size() + 16);
  size_t ArgIndex = 0;
  size_t I = 0;
  const auto NextArg = [&]() -> const TFormatArg& {
    if (ArgIndex >= Args.size()) {
      FormatMissing(Fmt);
    }
    return Args[ArgIndex++];
  };
  // A number of digits or "*" (taken from the arguments); -1 when neither stands here.
  const auto ReadCount = [&]() -> int {
    if (I < Fmt.size() && Fmt[I] == '*') {
      ++I;
      const TFormatArg& A = NextArg();
      // A "*" takes a plain Integer argument only. It is held between 0 and 1 << 20, the limit
      // written digits get as well.
      if (A.Kind != fakInteger) {
        FormatInvalid(Fmt);
      }
      return A.I < 0 ? 0 : static_cast<int>(std::min<Int64>(A.I, 1 << 20));
    }
    if (I >= Fmt.size() || Fmt[I] < '0' || Fmt[I] > '9') {
      return -1;
    }
    int N = 0;
    while (I < Fmt.size() && Fmt[I] >= '0' && Fmt[I] <= '9') {
      // Capping at every step keeps N * 10 within int however many digits follow.
      N = std::min(N * 10 + (Fmt[I] - '0'), 1 << 20);
      ++I;
    }
    return N;
  };

  while (I < Fmt.size()) {
    const char C = Fmt[I++];
    if (C != '%') {
      Out += C;
      continue;
    }
    // "%%" writes one percent sign and uses no argument.
    if (I < Fmt.size() && Fmt[I] == '%') {
      Out += '%';
      ++I;
      continue;
    }
    // Index: digits (or "*") followed by ":".
    const size_t Mark = I;
    int Count = ReadCount();
    if (Count >= 0 && I < Fmt.size() && Fmt[I] == ':') {
      ArgIndex = static_cast<size_t>(Count);
      ++I;
      Count = -1;
    } else if (Count >= 0 && Mark < Fmt.size() && Fmt[Mark] == '*') {
      // a "*" width: keep it
    } else {
      I = Mark;
      Count = -1;
    }
    bool Left = false;
    if (I < Fmt.size() && Fmt[I] == '-') {
      Left = true;
      ++I;
    }
    const int Width = Count >= 0 ? Count : std::max(ReadCount(), 0);
    int Precision = -1;
    if (I < Fmt.size() && Fmt[I] == '.') {
      ++I;
      Precision = ReadCount();
      // A point with no number means precision 0, as in "%.f"; -1 stays reserved for no precision
      // at all, which selects each type's default.
      if (Precision < 0) {
        Precision = 0;
      }
    }
    // The text ended before a type letter, as with a lone "%" at the end.
    if (I >= Fmt.size()) {
      FormatInvalid(Fmt);
    }
    char Type = Fmt[I++];
    // Type letters are accepted in either case, so "%X" and "%x" both print upper-case hex.
    if (Type >= 'A' && Type <= 'Z') {
      Type = static_cast<char>(Type + 32);
    }
    const TFormatArg& A = NextArg();
    String Text;
    switch (Type) {
    case 'd':
      if (!FormatIsIntegral(A)) {
        FormatInvalid(Fmt);
      }
      if (A.Kind == fakUInt64) {
        Text = FormatMinDigits(FormatUnsigned(static_cast<uint64_t>(A.I), 10), false, Precision);
      } else {
        // The magnitude is formed in unsigned arithmetic because the lowest Int64 has no positive
        // counterpart.
        const uint64_t Magnitude = A.I < 0 ? 0ull - static_cast<uint64_t>(A.I) : static_cast<uint64_t>(A.I);
        Text = FormatMinDigits(FormatUnsigned(Magnitude, 10), A.I < 0, Precision);
      }
      break;
    case 'u':
    case 'x': {
      if (!FormatIsIntegral(A)) {
        FormatInvalid(Fmt);
      }
      // A 32-bit argument is cut to 32 bits first, so Integer -1 prints as FFFFFFFF under "x" and
      // not as sixteen digits.
      const uint64_t V = A.Kind == fakInteger ? static_cast<uint64_t>(static_cast<uint32_t>(A.I))
                                              : static_cast<uint64_t>(A.I);
      Text = FormatMinDigits(FormatUnsigned(V, Type == 'x' ? 16 : 10), false, Precision);
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'n': {
      // Integers are not converted for the float types; passing one raises the error.
      if (A.Kind != fakFloat) {
        FormatInvalid(Fmt);
      }
      if (!std::isfinite(A.F)) {
        Text = FormatSpecial(A.F);
      } else if (Type == 'e') {
        Text = FormatExponentText(A.F, std::clamp(Precision < 0 ? 15 : Precision, 1, 18), 3);
      } else if (Type == 'g') {
        Text = FormatGeneralText(A.F, std::clamp(Precision < 0 ? 15 : Precision, 1, 18), 0);
      } else {
        // Here Precision means decimals, 2 by default, with 18 significant digits behind them:
        // "%n" of 1234.5 gives "1,234.50".
        Text = FormatFixedText(A.F, 18, std::clamp(Precision < 0 ? 2 : Precision, 0, 18), Type == 'n');
      }
      break;
    }
    case 's':
      // For text, Precision is a maximum length: "%.3s" of "abcdef" gives "abc". Wide text is cut
      // before its conversion, so the limit counts wide characters, not converted bytes.
      if (A.Kind == fakString) {
        Text = String(Precision >= 0 ? A.S.substr(0, static_cast<size_t>(Precision)) : A.S);
      } else if (A.Kind == fakWideString) {
        Text = WideToAnsi(Precision >= 0 ? A.W.substr(0, static_cast<size_t>(Precision)) : A.W);
      } else if (A.Kind == fakChar) {
        Text = Precision == 0 ? String() : String(1, static_cast<char>(A.I));
      } else {
        FormatInvalid(Fmt);
      }
      break;
    case 'p':
      if (A.Kind != fakPointer) {
        FormatInvalid(Fmt);
      }
      // Padded with zeros to the full pointer size, two hex digits per byte.
      Text = FormatMinDigits(FormatUnsigned(reinterpret_cast<uintptr_t>(A.P), 16), false,
                             static_cast<int>(sizeof(void*) * 2));
      break;
    default:
      FormatInvalid(Fmt);
    }
    FormatPad(Out, Text, Width, Left);
  }
  return Out;
}

String IntToStr(Int64 Value)
{
  char Buf[24];
  const auto Res = std::to_chars(Buf, Buf + sizeof(Buf), Value);
  return String(Buf, Res.ptr);
}

String UIntToStr(uint64_t Value) { return FormatUnsigned(Value, 10); }

// Digits is a minimum, limited to 64: 255 with 4 digits gives "00FF", and a longer number is never
// cut.
String IntToHex(uint64_t Value, Integer Digits)
{
  return FormatMinDigits(FormatUnsigned(Value, 16), false, std::min<Integer>(Digits, 64));
}

bool TryStrToInt(std::string_view S, Integer& Value)
{
  Int64 V = 0;
  if (!FormatParseInt(S, 32, V)) {
    return false;
  }
  // Parsing with 32 bits has already checked the range, so this cast loses nothing.
  Value = static_cast<Integer>(V);
  return true;
}

bool TryStrToInt64(std::string_view S, Int64& Value) { return FormatParseInt(S, 64, Value); }

Integer StrToInt(std::string_view S) { return FormatConvertOrRaise<Integer>(S, TryStrToInt, "integer"); }
Integer StrToIntDef(std::string_view S, Integer Default) { return FormatConvertOrDefault(S, TryStrToInt, Default); }
Int64 StrToInt64(std::string_view S) { return FormatConvertOrRaise<Int64>(S, TryStrToInt64, "integer"); }
Int64 StrToInt64Def(std::string_view S, Int64 Default) { return FormatConvertOrDefault(S, TryStrToInt64, Default); }

String FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits)
{
  // This must come before the layouts: the text for infinity or NaN holds no digits, so
  // FormatToDecimal would take it for zero.
  if (!std::isfinite(Value)) {
    return FormatSpecial(Value);
  }
  // Out-of-range requests are pulled into the limits the layouts rely on, instead of raising an
  // error.
  const int P = std::clamp<int>(Precision, 1, 18);
  const int D = std::clamp<int>(Digits, 0, 18);
  switch (Format) {
  case ffExponent: return FormatExponentText(Value, P, std::min(D, 4));
  case ffFixed: return FormatFixedText(Value, P, D, false);
  case ffNumber: return FormatFixedText(Value, P, D, true);
  case ffGeneral: break;
  }
  return FormatGeneralText(Value, P, std::min(D, 4));
}

// 15 significant digits hide the binary remainder, so 0.1 prints as "0.1". From 1e15 up the value
// has more integer digits than that and prints as "1E15".
String FloatToStr(Extended Value) { return FloatToStrF(Value, ffGeneral, 15, 0); }

namespace {

// 10^AExponent for 0..27, each exact in an Extended.
Extended FormatPowerOfTen(int AExponent)
{
  // Exact because 5^27 fits in a 64-bit mantissa and the factor 2^27 only changes the binary
  // exponent. AExponent is used as an index unchecked, so callers test the range first.
  static constexpr Extended cPowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                              1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                              1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  return cPowersOfTen[AExponent];
}

}  // namespace

namespace {

// The common form of a number without its sign, at most 19 digits in all with at most one point
// and an exponent of at most four digits, as its digits and decimal scale, in one tight pass;
// false for any other text.
bool FormatPlainDecimal(std::string_view T, uint64_t& ADigits, int& AScale)
{
  // "12.5e3" gives digits 125: the one decimal makes the scale -1 and the exponent raises it to 2,
  // so the value is 125 x 10^2. The outputs are set even when the result is false and mean nothing
  // then.
  const char* P = T.data();
  const char* const End = P + T.size();
  uint64_t Digits = 0;
  int Count = 0, Scale = 0;
  for (; P != End && *P >= '0' && *P <= '9'; ++P, ++Count)
    Digits = Digits * 10 + uint64_t(*P - '0');
  if (P != End && *P == '.')
    for (++P; P != End && *P >= '0' && *P <= '9'; ++P, ++Count, --Scale)
      Digits = Digits * 10 + uint64_t(*P - '0');
  // With more digits the unsigned sum may have wrapped, so the count is checked afterwards. 19
  // digits always fit, as 10^19 is below 2^64. Leading zeros count too.
  bool Plain = Count > 0 && Count <= 19;
  if (Plain && P != End && (*P == 'e' || *P == 'E')) {
    ++P;
    const bool Down = P != End && *P == '-';
    if (P != End && (*P == '-' || *P == '+'))
      ++P;
    int Exponent = 0, ExponentDigits = 0;
    // A fifth exponent digit is left unread, so P stops short of End and the text is refused here.
    for (; P != End && *P >= '0' && *P <= '9' && ExponentDigits < 4; ++P, ++ExponentDigits)
      Exponent = Exponent * 10 + (*P - '0');
    Plain = ExponentDigits > 0;
    Scale += Down ? -Exponent : Exponent;
  }
  ADigits = Digits;
  AScale = Scale;
  return Plain && P == End;
}

// A Single of the common form without the Extended arithmetic: digits below 2^53 and a scale
// within 10^22 make the Double quotient (or product) the exact value rounded once. Rounding never
// passes a value both formats hold, and the midpoints between Singles are such values, so unless
// the Double lands on a midpoint it rounds to the Single that the exact value, and the Extended
// result, round to. False (the caller takes the Extended way) for a midpoint, values near the
// Single range's end and any other text.
bool FormatTryQuickSingle(std::string_view S, Single& Value)
{
  size_t B = 0, E = 0;
  if (!FormatTrimmed(S, B, E))
    return false;
  std::string_view T = S.substr(B, E - B);
  const bool Negative = T[0] == '-';
  if (T[0] == '+' || T[0] == '-')
    T.remove_prefix(1);
  static constexpr Double cPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t Digits = 0;
  int Scale = 0;
  if (!FormatPlainDecimal(T, Digits, Scale) || Digits >= (uint64_t(1) << 53) || Scale < -22 || Scale > 22)
    return false;
  const Double M = Double(Digits);
  // Negative scales divide by an exact power; multiplying by a power such as 0.1, which is not
  // exact, would bring in a second rounding.
  const Double D = Scale >= 0 ? M * cPowers[Scale] : M / cPowers[-Scale];
  if (D > 1e38)
    return false;
  if (D != 0) {
    uint64_t Bits = 0;
    std::memcpy(&Bits, &D, sizeof(Bits));
    // Normal Singles (every non-zero D here is above 1e-22) keep 24 of the Double's 53 bits.
    if ((Bits & 0x1FFFFFFFu) == 0x10000000u)
      return false;
  }
  const Single F = static_cast<Single>(D);
  Value = Negative ? -F : F;
  return true;
}

}  // namespace

// Tries the cheap routes first: the plain form, then the names INF and NAN, then a full scan. That
// scan checks the grammar and ends either in one exact operation or in from_chars. Value is
// written only on success.
bool TryStrToFloat(std::string_view S, Extended& Value)
{
  size_t B = 0;
  size_t E = 0;
  if (!FormatTrimmed(S, B, E)) {
    return false;
  }
  std::string_view T = S.substr(B, E - B);
  bool Negative = false;
  if (T[0] == '+' || T[0] == '-') {
    Negative = T[0] == '-';
    T.remove_prefix(1);
  }
  // The common form: the same significant digits and scale as the full scan below gives it.
  uint64_t PlainDigits = 0;
  int PlainScale = 0;
  if (FormatPlainDecimal(T, PlainDigits, PlainScale) && PlainScale >= -27 && PlainScale <= 27) {
    const Extended M = static_cast<Extended>(PlainDigits);
    const Extended V = PlainScale >= 0 ? M * FormatPowerOfTen(PlainScale) : M / FormatPowerOfTen(-PlainScale);
    Value = Negative ? -V : V;
    return true;
  }
  if (FormatEqualNoCase(T, "INF")) {
    Value = Negative ? -std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::infinity();
    return true;
  }
  // A sign before NAN is accepted and dropped, while INF keeps its sign.
  if (FormatEqualNoCase(T, "NAN")) {
    Value = std::numeric_limits<Extended>::quiet_NaN();
    return true;
  }
  // Mantissa digits with one ".", then an optional exponent; Magnitude is the decimal exponent
  // of the first non-zero digit.
  // Significant: the first 19 significant digits as an integer, Fraction: the digits after the point.
  size_t I = 0;
  int Digits = 0;
  bool Point = false;
  bool NonZero = false;
  Int64 Magnitude = 0;
  Int64 IntDigits = 0;
  Int64 LeadingZeros = 0;
  uint64_t Significant = 0;
  int SignificantDigits = 0;
  bool Inexact = false;
  Int64 Fraction = 0;
  for (; I < T.size(); ++I) {
    const char C = T[I];
    if (C >= '0' && C <= '9') {
      ++Digits;
      if (Point) {
        ++Fraction;
      }
      // Leading zeros are not significant and use up none of the 19 places.
      if (NonZero || C != '0') {
        if (SignificantDigits < 19) {
          Significant = Significant * 10 + uint64_t(C - '0');
          ++SignificantDigits;
        } else {
          // From the 20th significant digit on, Significant no longer holds the whole number, so
          // the exact route below is barred even if the extra digits are zeros.
          Inexact = true;
        }
      }
      if (!Point) {
        if (NonZero || C != '0') {
          ++IntDigits;
        }
      } else if (!NonZero && C == '0') {
        ++LeadingZeros;
      }
      NonZero = NonZero || C != '0';
    } else if (C == '.' && !Point) {
      Point = true;
    } else {
      break;
    }
  }
  // Catches a lone sign, a lone point and text that starts with a letter, and ensures Clean is not
  // empty further down.
  if (Digits == 0) {
    return false;
  }
  Int64 Exponent = 0;
  if (I < T.size()) {
    if (T[I] != 'e' && T[I] != 'E') {
      return false;
    }
    ++I;
    bool ExpNegative = false;
    if (I < T.size() && (T[I] == '+' || T[I] == '-')) {
      ExpNegative = T[I] == '-';
      ++I;
    }
    if (I >= T.size()) {
      return false;
    }
    for (; I < T.size(); ++I) {
      if (T[I] < '0' || T[I] > '9') {
        return false;
      }
      // The cap keeps a long exponent from overflowing Int64 and is still far beyond what an
      // Extended can hold.
      Exponent = std::min<Int64>(Exponent * 10 + (T[I] - '0'), 1'000'000'000);
    }
    if (ExpNegative) {
      Exponent = -Exponent;
    }
  }
  // Exact: the significant digits and a power of ten up to 10^27 are exact in an Extended, so
  // one multiplication or division rounds the value correctly, as the full conversion would.
  const Int64 Scale = Exponent - Fraction;
  // Serves texts the plain form refused, for example because leading zeros took the count past 19.
  // "00000000000000000001.25" has Significant 125, Fraction 2 and Scale -2, so it becomes 125 /
  // 100 = 1.25.
  if (!Inexact && Scale >= -27 && Scale <= 27) {
    const Extended M = static_cast<Extended>(Significant);
    const Extended V = Scale >= 0 ? M * FormatPowerOfTen(int(Scale)) : M / FormatPowerOfTen(int(-Scale));
    Value = Negative ? -V : V;
    return true;
  }
  // For "123.4e5" this is 2 + 5 = 7, for "0.0012" it is -3. It is needed because from_chars
  // reports too large and too small with the same error code.
  Magnitude = (IntDigits > 0 ? IntDigits - 1 : -LeadingZeros - 1) + Exponent;
  String Clean(T);
  if (Clean[0] == '.') {
    Clean.insert(0, "0");
  }
  Extended V = 0;
  const auto Res = std::from_chars(Clean.data(), Clean.data() + Clean.size(), V, std::chars_format::general);
  if (Res.ptr != Clean.data() + Clean.size() && Res.ec == std::errc()) {
    return false;
  }
  // A number too small to hold reads as zero, keeping its sign; one too large makes the text
  // invalid.
  if (Res.ec == std::errc::result_out_of_range) {
    if (!NonZero || Magnitude < 0) {
      V = 0;  // below the smallest value: zero
    } else {
      return false;
    }
  } else if (Res.ec != std::errc()) {
    return false;
  }
  Value = Negative ? -V : V;
  return true;
}

bool TryStrToFloat(std::string_view S, Double& Value) { return FormatTryNarrowFloat(S, Value); }
// The quick route answers only where it is certain of the rounding; its false means undecided, not
// invalid, so the Extended route then has the last word.
bool TryStrToFloat(std::string_view S, Single& Value) { return FormatTryQuickSingle(S, Value) || FormatTryNarrowFloat(S, Value); }

Extended StrToFloat(std::string_view S)
{
  // T is spelled out because TryStrToFloat is overloaded and the compiler could not deduce which
  // version is meant.
  return FormatConvertOrRaise<Extended>(S, TryStrToFloat, "floating point");
}

Extended StrToFloatDef(std::string_view S, Extended Default)
{
  return FormatConvertOrDefault<Extended>(S, TryStrToFloat, Default);
}

String BoolToStr(bool B, bool UseBoolStrs)
{
  if (UseBoolStrs) {
    return B ? "True" : "False";
  }
  return B ? "-1" : "0";
}

// The two words must match whole, without blanks around them. Other text must read as a float,
// where any value but zero is true, so both "-1" and "0" from BoolToStr read back correctly.
bool TryStrToBool(std::string_view S, bool& Value)
{
  if (FormatEqualNoCase(S, "True")) {
    Value = true;
    return true;
  }
  if (FormatEqualNoCase(S, "False")) {
    Value = false;
    return true;
  }
  Extended V = 0;
  if (!TryStrToFloat(S, V)) {
    return false;
  }
  Value = V != 0;
  return true;
}

bool StrToBool(std::string_view S) { return FormatConvertOrRaise<bool>(S, TryStrToBool, "boolean"); }
