// font_support.h - the private fontconfig configuration of the font tests (DejaVu and the test font
// "Tervane Boxes" only), set before the first font lookup of the test program.
#pragma once

#include <cstdlib>

#ifndef TERVANE_TEST_FONTS_CONF
#error "the test program must define TERVANE_TEST_FONTS_CONF"
#endif

// Why at static initialisation: fontconfig reads FONTCONFIG_FILE once, at its first use.
inline const bool TestFontConfigSet = (setenv("FONTCONFIG_FILE", TERVANE_TEST_FONTS_CONF, 1), true);

// The test font's boxes (see scripts/make-test-font): width, height, x offset, y offset from the
// baseline, advance.
struct TTestGlyphBox
{
  char32_t Code;
  int Width, Height, X, Y, Advance;
};
inline constexpr int TestFontAscent = 12;
inline constexpr int TestFontDescent = 4;
inline constexpr TTestGlyphBox TestGlyphBoxes[] = {
    {U' ', 0, 0, 0, 0, 5},       {U'A', 6, 10, 1, 0, 8},    {U'V', 5, 9, 1, 0, 7},
    {U'\u0416', 10, 12, 1, 0, 12}, {U'\u0391', 7, 11, 0, 0, 8}, {U'\u03A9', 8, 8, 1, 2, 10},
    {U'\u03B1', 5, 6, 1, -2, 7},
};
inline const TTestGlyphBox& TestGlyphBox(char32_t ACode)
{
  for (const TTestGlyphBox& B : TestGlyphBoxes)
    if (B.Code == ACode)
      return B;
  std::abort();
}
