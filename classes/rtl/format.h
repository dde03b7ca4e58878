// format.h - Format and the conversions between numbers and text, by the class library's rules.
// Never the C locale: "." is the decimal separator, float text has 15 significant digits.
#pragma once

#include <concepts>
#include <span>
#include <string_view>
#include <type_traits>

#include "rtl/exceptions.h"
#include "rtl/types.h"

enum TFormatArgKind : Byte
{
  fakInteger, fakInt64, fakUInt64, fakFloat, fakString, fakWideString, fakChar, fakPointer, fakBoolean
};

// One argument of Format, as the class library's variant record holds it.
struct TFormatArg
{
  TFormatArgKind Kind = fakInteger;
  Int64 I = 0;                 // fakInteger, fakInt64, fakUInt64 (bits), fakChar, fakBoolean
  Extended F = 0;              // fakFloat
  std::string_view S;          // fakString
  std::u16string_view W;       // fakWideString, written in the 8-bit code page
  const void* P = nullptr;     // fakPointer
};

template<class T>
TFormatArg MakeFormatArg(const T& V)
{
  using U = std::remove_cvref_t<T>;
  TFormatArg A;
  if constexpr (std::is_same_v<U, bool>) {
    A.Kind = fakBoolean;
    A.I = V ? 1 : 0;
  } else if constexpr (std::is_same_v<U, char>) {
    A.Kind = fakChar;
    A.I = static_cast<Byte>(V);
  } else if constexpr (std::is_enum_v<U>) {
    return MakeFormatArg(static_cast<std::underlying_type_t<U>>(V));
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (std::is_signed_v<U> && sizeof(U) <= 4) {
      A.Kind = fakInteger;
      A.I = V;
    } else if constexpr (std::is_unsigned_v<U> && sizeof(U) <= 2) {
      A.Kind = fakInteger;
      A.I = V;
    } else if constexpr (std::is_unsigned_v<U> && sizeof(U) == 4) {
      A.Kind = fakInt64;
      A.I = V;
    } else if constexpr (std::is_signed_v<U>) {
      A.Kind = fakInt64;
      A.I = static_cast<Int64>(V);
    } else {
      A.Kind = fakUInt64;
      A.I = static_cast<Int64>(V);
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    A.Kind = fakFloat;
    A.F = static_cast<Extended>(V);
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    A.Kind = fakString;
    A.S = V ? std::string_view(V) : std::string_view();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    A.Kind = fakString;
    A.S = std::string_view(V);
  } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) {
    A.Kind = fakWideString;
    A.W = V ? std::u16string_view(V) : std::u16string_view();
  } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    A.Kind = fakWideString;
    A.W = std::u16string_view(V);
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    A.Kind = fakPointer;
    A.P = static_cast<const void*>(V);
  } else {
    static_assert(sizeof(U) == 0, "Format takes numbers, characters, strings and pointers");
  }
  return A;
}

// Raises EConvertError "Format '<Fmt>' invalid or incompatible with argument" for a directive that does
// not suit its argument, and "No argument for format '<Fmt>'" when the arguments run out.
String FormatArgs(std::string_view Fmt, std::span<const TFormatArg> Args);

// Directives: "%" ["index:"] ["-"] [width] ["." precision] type, width and precision also "*";
// types d u x e f g n s p (any case) and "%%". %g and %e have 15 significant digits unless a precision
// says otherwise, %f and %n two decimals; %x writes upper-case digits, as %X, and of a negative Integer
// its 32-bit two's complement. A precision with d, u, x is the least digit count, with s the most bytes.
template<class... A>
String Format(std::string_view Fmt, const A&... Args)
{
  if constexpr (sizeof...(A) == 0) {
    return FormatArgs(Fmt, {});
  } else {
    const TFormatArg List[] = {MakeFormatArg(Args)...};
    return FormatArgs(Fmt, List);
  }
}

String IntToStr(Int64 Value);
String UIntToStr(uint64_t Value);
template<std::integral T>
String IntToStr(T Value)
{
  if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
    return UIntToStr(Value);
  } else {
    return IntToStr(static_cast<Int64>(Value));
  }
}

// Upper-case hexadecimal with at least Digits digits; a negative value is its two's complement
// in the width of its type (8 digits for Integer, 16 for Int64).
String IntToHex(uint64_t Value, Integer Digits);
template<std::integral T>
String IntToHex(T Value, Integer Digits)
{
  using UT = std::make_unsigned_t<T>;
  return IntToHex(static_cast<uint64_t>(static_cast<UT>(Value)), Digits);
}

// Integer text: leading spaces, one sign, then decimal digits, or "$", "x", "X", "0x", "0X" and
// hexadecimal digits; nothing after the digits. Hexadecimal may use all 32 (64) bits.
bool TryStrToInt(std::string_view S, Integer& Value);
bool TryStrToInt64(std::string_view S, Int64& Value);
Integer StrToInt(std::string_view S);              // EConvertError "'<S>' is not a valid integer value"
Integer StrToIntDef(std::string_view S, Integer Default);
Int64 StrToInt64(std::string_view S);
Int64 StrToInt64Def(std::string_view S, Int64 Default);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// ffGeneral: the shortest of fixed and exponent text with Precision significant digits, trailing zeros
// dropped ("1E20", "1E-5", "0.0001"), the exponent with at least Digits digits; ffExponent: "d.ddd" then "E", the sign and at least Digits exponent
// digits; ffFixed: Digits decimals; ffNumber: Digits decimals, thousands separated by ",".
// Infinities and not-a-numbers are "INF", "-INF" and "NAN".
String FloatToStrF(Extended Value, TFloatFormat Format, Integer Precision, Integer Digits);
String FloatToStr(Extended Value);                 // general, 15 significant digits

// Float text: leading and trailing blanks, a sign, digits with one ".", an exponent "E"/"e" with an
// optional sign; also "INF", "-INF", "NAN" as FloatToStr writes them. Out of range fails.
bool TryStrToFloat(std::string_view S, Extended& Value);
bool TryStrToFloat(std::string_view S, Double& Value);
bool TryStrToFloat(std::string_view S, Single& Value);
Extended StrToFloat(std::string_view S);           // EConvertError "'<S>' is not a valid floating point value"
Extended StrToFloatDef(std::string_view S, Extended Default);

// "-1"/"0", or "True"/"False" with UseBoolStrs.
String BoolToStr(bool B, bool UseBoolStrs = false);
bool TryStrToBool(std::string_view S, bool& Value);  // "True"/"False" in any case, or a number (0 false)
bool StrToBool(std::string_view S);                  // EConvertError "'<S>' is not a valid boolean value"
