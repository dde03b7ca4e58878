/*
 * Checks the conversions between values and text: Format with its directives, then the integer,
 * float and boolean writers and readers. Tables hold the many small cases; each test walks its
 * table and names the current text in a trace, so a failure shows which row broke. The readers are
 * tested in their Try, Def and raising forms against one another. Float reading is also compared
 * with std::from_chars and with narrowing from Extended, so a shortcut in the reader can't change
 * a result unnoticed.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "rtl/format.h"

enum TFormatTestKind { ftkA, ftkB, ftkC };

TEST(Format, WritesEachDirectiveAsTheClassLibraryDoes)
{
  int X = 0;
  // Precision counts digits without the sign, so -42 under %.4d becomes five characters, while
  // width pads with spaces on the left, or on the right after a minus.
  EXPECT_EQ(Format("%d|%5d|%-5d|%.4d|%.4d", 42, 42, 42, 42, -42), "42|   42|42   |0042|-0042");
  EXPECT_EQ(Format("%u %u", -1, 7u), "4294967295 7");
  // Hexadecimal comes out in capitals even for a small x. The argument's own width decides how a
  // negative number looks: eight digits for a 32-bit -1, sixteen for the Int64 on the next line.
  EXPECT_EQ(Format("%x %X %.4x %x", 255, 255, 255, -1), "FF FF 00FF FFFFFFFF");
  EXPECT_EQ(Format("%x", Int64(-1)), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(Format("%d %d", Int64(123456789012345678), uint64_t(18446744073709551615ull)),
            "123456789012345678 18446744073709551615");
  EXPECT_EQ(Format("%s|%5s|%-5s|%.2s|%s", "abc", "abc", "abc", "abc", 'z'), "abc|  abc|abc  |ab|z");
  EXPECT_EQ(Format("%s %s", String("str"), std::string_view("view")), "str view");
  EXPECT_EQ(Format("%s|%.1s", WideString(u"\u0451\u0436"), u"ab"), "\xB8\xE6|a");  // in Windows-1251
  // Without a precision %f writes two decimals. The tie 2.5 goes to the even 2, and -0.04 loses
  // its sign once it has rounded to zero.
  EXPECT_EQ(Format("%f %.3f %.0f %.1f", 1.5, 2.0, 2.5, -0.04), "1.50 2.000 2 0.0");
  EXPECT_EQ(Format("%g %g %g %g", 0.5, 1e20, 1e-5, 123456.0), "0.5 1E20 1E-5 123456");
  // Precision here counts significant digits, not decimals: three of them give 1.23, and fifteen
  // are written by default. The exponent has at least three digits.
  EXPECT_EQ(Format("%e %.3e", 1234.5, -0.000123), "1.23450000000000E+003 -1.23E-004");
  EXPECT_EQ(Format("%n", 1234567.891), "1,234,567.89");
  EXPECT_EQ(Format("%.4f; %.4f", 1.0f, -2.25f), "1.0000; -2.2500");
  EXPECT_EQ(Format("100%% %d", ftkC), "100% 2");
  // An explicit index also moves the position for later directives: after %0:s the plain %s takes
  // argument 1, which is "b".
  EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
  // Each star uses up an argument before the value itself, so the pairs are 4 and 7, 3 and 8, 1
  // and 0.25. The last is an exact tie and rounds to the even 0.2.
  EXPECT_EQ(Format("%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 0.25), "   7|8  |0.2");
  EXPECT_EQ(Format("%p", static_cast<void*>(nullptr)), "0000000000000000");
  EXPECT_EQ(Format("%p", &X).size(), 16u);
  EXPECT_EQ(Format("%f %g", std::numeric_limits<double>::infinity(), std::nan("")), "INF NAN");
  EXPECT_EQ(Format("no directives"), "no directives");
}

TEST(Format, RaisesConvertErrorForAMismatchedOrMissingArgument)
{
  // Turns the outcome into text. When nothing is raised it returns "no error", so the comparison
  // fails with a readable difference. Both returns must have the same type for the lambda's result
  // to be deduced, hence the explicit String.
  const auto Invalid = [](auto&&... Args) {
    try {
      Format(Args...);
    } catch (const EConvertError& E) {
      return E.Message();
    }
    return String("no error");
  };
  EXPECT_EQ(Invalid("%d", "text"), "Format '%d' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("%s", 12), "Format '%s' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("%d", 1.5), "Format '%d' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("%f", 1), "Format '%f' invalid or incompatible with argument");
  // Conversions between kinds are refused, not attempted: a bool is no integer here, just as an
  // integer is no float for %f.
  EXPECT_EQ(Invalid("%x", true), "Format '%x' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("%q", 1), "Format '%q' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("at end %", 1), "Format 'at end %' invalid or incompatible with argument");
  EXPECT_EQ(Invalid("%d %d", 1), "No argument for format '%d %d'");
}

struct TFloatTextCase { double Value; const char* Text; };
// The rows around the switch to exponent form matter most: 1e14 is still written out but 1e15 is
// not, and 0.0001 is but 1e-5 is not. Fifteen digits also bring out the error of a widened float,
// as in 0.100000001490116, and negative zero loses its sign.
const TFloatTextCase FloatTextCases[] = {
  {0.1, "0.1"},
  {1e-5, "1E-5"},
  {0.0001, "0.0001"},
  {0.00012345, "0.00012345"},
  {1e14, "100000000000000"},
  {1e15, "1E15"},
  {1e16, "1E16"},
  {1e20, "1E20"},
  {-1.5e-20, "-1.5E-20"},
  {-0.0, "0"},
  {0.0, "0"},
  {123456789012345678.0, "1.23456789012346E17"},
  {123456789012345.0, "123456789012345"},
  {1.0 / 3.0, "0.333333333333333"},
  {2.0 / 3.0, "0.666666666666667"},
  {-2.5, "-2.5"},
  {static_cast<double>(0.1f), "0.100000001490116"},
  {1.5, "1.5"},
  {std::numeric_limits<double>::infinity(), "INF"},
  {-std::numeric_limits<double>::infinity(), "-INF"},
  {std::numeric_limits<double>::quiet_NaN(), "NAN"},
};

TEST(FloatToStr, WritesFifteenSignificantDigitsInGeneralFormat)
{
  for (const TFloatTextCase& C : FloatTextCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(FloatToStr(C.Value), C.Text);
  }
}

TEST(FloatToStr, TextReadsBackToTheSameFifteenDigitValue)
{
  for (const TFloatTextCase& C : FloatTextCases) {
    SCOPED_TRACE(C.Text);
    const Extended Back = StrToFloat(FloatToStr(C.Value));
    // Texts are compared rather than values, because fifteen digits don't always restore the same
    // double (1/3 is cut short) and a NaN never equals itself.
    EXPECT_EQ(FloatToStr(Back), C.Text);
  }
  // Seventeen significant digits are enough to identify a double, so here the value itself must
  // survive, from the smallest subnormal to the largest finite one.
  for (double V : {0.1, 1e-300, 4.9e-324, 1.7976931348623157e308, 123.456}) {
    EXPECT_EQ(static_cast<double>(StrToFloat(FloatToStrF(V, ffGeneral, 17, 0))), V);
  }
}

TEST(FloatToStrF, WritesFixedExponentAndNumberText)
{
  EXPECT_EQ(FloatToStrF(3.14159, ffFixed, 15, 2), "3.14");
  EXPECT_EQ(FloatToStrF(0.125, ffFixed, 15, 2), "0.12");  // exact tie rounds to even
  EXPECT_EQ(FloatToStrF(0.375, ffFixed, 15, 2), "0.38");
  // Writing 1e20 in full takes 21 integer digits, more than the precision of 15, so fixed format
  // falls back to exponent text.
  EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2), "1.00000000000000E+020");
  // For exponent format the third argument is the number of significant digits and the fourth the
  // least number of exponent digits: 1.2345678 is cut to 1.235, and the exponent 4 is padded to
  // 04.
  EXPECT_EQ(FloatToStrF(12345.678, ffExponent, 4, 2), "1.235E+04");
  EXPECT_EQ(FloatToStrF(-1234.5, ffNumber, 15, 1), "-1,234.5");
  EXPECT_EQ(FloatToStrF(1e20, ffGeneral, 15, 3), "1E020");
}

struct TIntTextCase { const char* Text; bool Valid; Integer Value; };
// Hexadecimal text may fill all 32 bits and wraps to a negative value, so $FFFFFFFF is -1, but
// decimal 2147483648 is out of range. 18446744073709551617 is 2^64 + 1 and would pass as 1 if a
// 64-bit accumulator wrapped unnoticed. Leading spaces are accepted; trailing spaces and tabs are
// not.
const TIntTextCase IntTextCases[] = {
  {"0", true, 0},
  {"-12", true, -12},
  {"+7", true, 7},
  {"  42", true, 42},
  {"$FF", true, 255},
  {"$ff", true, 255},
  {"0x1F", true, 31},
  {"0X1f", true, 31},
  {"x10", true, 16},
  {"-$10", true, -16},
  {"$FFFFFFFF", true, -1},
  {"$80000000", true, -2147483647 - 1},
  {"2147483647", true, 2147483647},
  {"-2147483648", true, -2147483647 - 1},
  {"2147483648", false, 0},
  {"18446744073709551617", false, 0},
  {"$100000000", false, 0},
  {"42 ", false, 0},
  {"\t42", false, 0},
  {"", false, 0},
  {"-", false, 0},
  {"$", false, 0},
  {"0x", false, 0},
  {"1.5", false, 0},
  {"12a", false, 0},
  {"--1", false, 0},
};

TEST(StrToInt, ReadsDecimalAndHexadecimalTextAsTheClassLibraryDoes)
{
  for (const TIntTextCase& C : IntTextCases) {
    SCOPED_TRACE(C.Text);
    // 99 occurs nowhere in the table, so a reader that reports success without storing a value is
    // caught.
    Integer V = 99;
    EXPECT_EQ(TryStrToInt(C.Text, V), C.Valid);
    if (C.Valid) {
      EXPECT_EQ(V, C.Value);
      EXPECT_EQ(StrToInt(C.Text), C.Value);
    } else {
      EXPECT_EQ(StrToIntDef(C.Text, -7), -7);
    }
  }
  try {
    StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'12a' is not a valid integer value");
  }
}

TEST(StrToInt64, ReadsTheWholeSixtyFourBitRange)
{
  EXPECT_EQ(StrToInt64("123456789012345678"), 123456789012345678);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<Int64>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
  // 2^64 would wrap to 0, and the negative number on the next line to 1; both must count as
  // overflow and give the default.
  EXPECT_EQ(StrToInt64Def("18446744073709551616", 5), 5);
  EXPECT_EQ(StrToInt64Def("-18446744073709551615", 5), 5);
  EXPECT_THROW(StrToInt64("x"), EConvertError);
}

TEST(IntToStr, WritesDecimalAndHexadecimal)
{
  // Written as a subtraction because 2147483648 does not fit an int literal, so negating it would
  // not give an Integer.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr(Int64(123456789012345678)), "123456789012345678");
  EXPECT_EQ(IntToStr(uint64_t(18446744073709551615ull)), "18446744073709551615");
  EXPECT_EQ(IntToStr(Byte(200)), "200");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The second argument is only a minimum. A negative Integer keeps its full eight digits, and an
  // Int64 its sixteen.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64(-2), 1), "FFFFFFFFFFFFFFFE");
  EXPECT_EQ(IntToHex(Word(0xABC), 0), "ABC");
}

struct TFloatParseCase { const char* Text; bool Valid; double Value; };
// Unlike integers, floats may have spaces on both sides. Underflow reads as zero but overflow is
// refused, unless the digits are all zero, as in 0.000e99999. A decimal comma, hexadecimal and the
// word "infinity" are refused.
const TFloatParseCase FloatParseCases[] = {
  {"1.5", true, 1.5},
  {"  -2.25  ", true, -2.25},
  {"+3", true, 3},
  {".5", true, 0.5},
  {"5.", true, 5},
  {"1E5", true, 1e5},
  {"1e-5", true, 1e-5},
  {"2.5E+3", true, 2500},
  {"1e-99999", true, 0},
  {"0.000e99999", true, 0},
  {"INF", true, std::numeric_limits<double>::infinity()},
  {"-inf", true, -std::numeric_limits<double>::infinity()},
  {"", false, 0},
  {"   ", false, 0},
  {"1,5", false, 0},
  {"1.2.3", false, 0},
  {"1e", false, 0},
  {"1e+", false, 0},
  {"e5", false, 0},
  {".", false, 0},
  {"0x10", false, 0},
  {"1 2", false, 0},
  {"1e99999", false, 0},
  {"infinity", false, 0},
};

TEST(StrToFloat, ReadsTheClassLibrarysFloatTextIndependentOfTheLocale)
{
  for (const TFloatParseCase& C : FloatParseCases) {
    SCOPED_TRACE(C.Text);
    Extended V = 99;
    EXPECT_EQ(TryStrToFloat(C.Text, V), C.Valid);
    if (C.Valid) {
      // Narrowed first because an Extended reading of 1e-5 can carry more digits than the double
      // in the table.
      EXPECT_EQ(static_cast<double>(V), C.Value);
    } else {
      EXPECT_EQ(StrToFloatDef(C.Text, -7), -7);
    }
  }
  Extended N = 0;
  EXPECT_TRUE(TryStrToFloat("NAN", N));
  EXPECT_TRUE(std::isnan(N));
  Single S = 0;
  // The range is that of the target type: 1e39 fits an Extended but exceeds the largest Single,
  // about 3.4e38.
  EXPECT_FALSE(TryStrToFloat("1e39", S));
  EXPECT_TRUE(TryStrToFloat("1e38", S));
  try {
    StrToFloat("1,5");
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "'1,5' is not a valid floating point value");
  }
}

// Short decimal text takes a direct path; it gives the correctly rounded Extended of the full
// conversion (and so the same Single after narrowing) at every length and scale it covers.
TEST(StrToFloat, ShortDecimalsRoundAsTheFullConversion)
{
  // The fixed seed makes each run try the same 20000 texts, so a failure can be repeated.
  std::mt19937_64 Random(11);
  for (Integer K = 0; K < 20000; ++K) {
    // Lengths run from 1 to 20 digits and exponents from -35 to 34, which reaches beyond what a
    // Single can hold.
    const Integer Digits = Integer(Random() % 20) + 1, Exponent = Integer(Random() % 70) - 35;
    String Text = std::to_string(Random() % 2 ? Random() : Random() % 100000000);
    Text.resize(std::min<size_t>(Text.size(), size_t(Digits)));
    // The point may land anywhere from before the first digit to after the last, so forms such as
    // ".5" and "5." occur too.
    const size_t Point = size_t(Random() % (Text.size() + 1));
    Text.insert(Point, ".");
    if (Point == 0)
      Text.insert(0, Random() % 2 ? "0" : "");
    if (Random() % 2)
      Text += "e" + std::to_string(Exponent);
    SCOPED_TRACE(Text);
    Extended V = 0, Full = 0;
    ASSERT_TRUE(TryStrToFloat(Text, V));
    const String Clean = Text[0] == '.' ? "0" + Text : Text;
    std::from_chars(Clean.data(), Clean.data() + Clean.size(), Full, std::chars_format::general);
    ASSERT_EQ(V, Full);
    Single S = 0;
    // The minus sign exercises the signed path at the same time. Success is expected exactly when
    // the magnitude fits a Single.
    ASSERT_EQ(TryStrToFloat("-" + Text, S), Full <= std::numeric_limits<Single>::max());
    if (Full <= std::numeric_limits<Single>::max()) {
      ASSERT_EQ(S, -static_cast<Single>(Full));
    }
  }
}

TEST(StrToFloat, SinglesHalfwayBetweenTwoRoundToEvenAsTheFullConversion)
{
  // Decimals that are exactly (or nearly) midway between two Singles: the quick Single reading
  // must hand these to the full conversion.
  const char* const Texts[] = {"16777217", "16777219", "33554434", "8388608.5", "8388609.5", "-16777217",
                               "16777217.000000001", "1.6777217e7", "0.16777217e8", "3.4028234e38", "1e38"};
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    Extended Full = 0;
    Single S = 0;
    ASSERT_TRUE(TryStrToFloat(Text, Full));
    ASSERT_TRUE(TryStrToFloat(Text, S));
    // The expected Single is the Extended result rounded a second time, so a quick reading has to
    // agree with that two-step rounding.
    EXPECT_EQ(S, static_cast<Single>(Full));
  }
  Single S = 0;
  // 16777217 is 2^24 + 1, midway between the Singles 16777216 and 16777218; the first has the even
  // significand.
  EXPECT_TRUE(TryStrToFloat("16777217", S));
  EXPECT_EQ(S, 16777216.0f) << "ties to even";
  EXPECT_FALSE(TryStrToFloat("3.5e38", S));
}

TEST(BoolToStr, WritesNumbersOrWords)
{
  // True is written as -1, not 1; the second argument asks for words instead.
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_TRUE(StrToBool("-1"));
  EXPECT_THROW(StrToBool("yes"), EConvertError);
}
