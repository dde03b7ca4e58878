// bitmap32_test.cpp - the RGBA buffer: conversions from pictures, corrections, normal maps, upload.
#include "qvrbase/scene/bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rtl/numbers.h"

#include "gl_fixture.h"

namespace {

// A bitmap whose pixel (x, y) has blue x, green y and red 200 (alpha 77 with 32 bits).
std::unique_ptr<TBitmap> MakePicture(Integer AWidth, Integer AHeight, TPixelFormat AFormat)
{
  // Bytes are written in the bitmap's blue, green, red order. The fourth byte is written only with
  // 32 bits; with 24 it would spill into the next pixel, or past the row at its end.
  auto B = std::make_unique<TBitmap>(AWidth, AHeight, AFormat);
  for (Integer Y = 0; Y < AHeight; ++Y)
    for (Integer X = 0; X < AWidth; ++X) {
      Byte* P = B->ScanLine(Y) + X * B->BytesPerPixel();
      P[0] = Byte(X);
      P[1] = Byte(Y);
      P[2] = 200;
      if (AFormat == pf32bit)
        P[3] = 77;
    }
  return B;
}

// Row counts rows of the buffer, where the bottom line of a picture normally comes first. The
// channels are red, green, blue and alpha, widened to int so that failures print as numbers.
std::array<int, 4> PixelAt(const TQVRBitmap32& B, Integer X, Integer Row)
{
  const Byte* P = B.ScanLine(Row) + X * 4;
  return {P[0], P[1], P[2], P[3]};
}

// A Width x 1 buffer whose green channel holds AGreens.
void GreenRow(TQVRBitmap32& B, std::initializer_list<int> AGreens)
{
  // Fills only the green bytes and relies on the others of a new buffer being zero. Lists of four
  // values fit exactly, since SetWidth rounds up to a multiple of four.
  B.SetHeight(1);
  B.SetWidth(Integer(AGreens.size()));
  int I = 0;
  for (int G : AGreens)
    B.Data()[I++ * 4 + 1] = Byte(G);
}

}  // namespace

TEST(TQVRBitmap32, RoundsItsWidthUpToAMultipleOfFour)
{
  TQVRBitmap32 B;
  B.SetHeight(2);
  B.SetWidth(30);
  EXPECT_EQ(B.Width(), 32);
  EXPECT_EQ(B.DataSize(), 32 * 2 * 4);
  // A width that is already a multiple of four must stay as it is and not go up to the next one.
  B.SetWidth(32);
  EXPECT_EQ(B.Width(), 32);
  EXPECT_FALSE(B.IsEmpty());
}

TEST(TQVRBitmap32, ConvertsPicturesBottomRowFirstUnlessFlipped)
{
  auto Wide = MakePicture(4, 2, pf32bit);
  TQVRBitmap32 B;
  B.Assign(Wide.get());
  ASSERT_EQ(B.Width(), 4);
  ASSERT_EQ(B.Height(), 2);
  EXPECT_EQ(PixelAt(B, 0, 1), (std::array<int, 4>{200, 0, 0, 77}));   // the top-left pixel, alpha kept
  // Row 0 holds the bottom picture line, y = 1, so column 3 gives green 1 and blue 3, with red
  // moved to the front.
  EXPECT_EQ(PixelAt(B, 3, 0), (std::array<int, 4>{200, 1, 3, 77}));
  TQVRBitmap32 Flipped;
  // The flip is set before Assign because it acts during the conversion; the top picture line then
  // lands in row 0.
  Flipped.SetVerticalFlip(true);
  Flipped.Assign(Wide.get());
  EXPECT_EQ(PixelAt(Flipped, 0, 0), (std::array<int, 4>{200, 0, 0, 77}));

  // A source of 24 bits carries no alpha, so the pixels become opaque with 255. The three columns
  // are stretched to four, and the last one still shows source column 2.
  auto Narrow = MakePicture(3, 2, pf24bit);
  B.Assign(Narrow.get());
  ASSERT_EQ(B.Width(), 4);   // stretched onto a width of 4
  EXPECT_EQ(PixelAt(B, 0, 1), (std::array<int, 4>{200, 0, 0, 255}));
  EXPECT_EQ(PixelAt(B, 3, 1)[2], 2);

  // ToBitmap hands over a new bitmap that the caller must free.
  std::unique_ptr<TBitmap> Back(B.ToBitmap());
  // A colour value keeps red in its lowest byte, so red 200 with no green or blue reads as plain
  // 200.
  EXPECT_EQ(Back->GetPixel(0, 0), 200);
  B.Assign(nullptr);
  EXPECT_TRUE(B.IsEmpty());
  EXPECT_EQ(B.Data(), nullptr);
}

TEST(TQVRBitmap32, SetsAlphaByColourIntensityAndValue)
{
  TQVRBitmap32 B;
  B.SetHeight(1);
  B.SetWidth(4);
  // Four pixels of red, green, blue and alpha. The alpha of 9 differs from all the results below,
  // so a value left untouched would show.
  const Byte Pixels[16] = {0, 0, 0, 9, 30, 60, 90, 9, 255, 255, 255, 9, 0, 0, 1, 9};
  std::memcpy(B.Data(), Pixels, 16);
  B.SetAlphaTransparentForColor(clBlack);
  EXPECT_EQ(PixelAt(B, 0, 0)[3], 0);
  EXPECT_EQ(PixelAt(B, 3, 0)[3], 255);   // not pure black
  B.SetAlphaFromIntensity();
  // The mean of 30, 60 and 90 is 60. Each later step overwrites alpha from the colours, except
  // InvertAlpha, which works on the current alpha: 255 - 124 = 131.
  EXPECT_EQ(PixelAt(B, 1, 0)[3], 60);
  B.SetAlphaFromSqrtIntensity();
  EXPECT_EQ(PixelAt(B, 1, 0)[3], 124);   // round(sqrt(60 / 255) x 255)
  B.InvertAlpha();
  EXPECT_EQ(PixelAt(B, 1, 0)[3], 131);
  // The low three bytes are 0x1E, 0x3C and 0x5A, that is red 30, green 60 and blue 90, which is
  // exactly pixel 1.
  B.SetAlphaTransparentForRGBA(0xAA5A3C1E);   // the high byte is ignored
  EXPECT_EQ(PixelAt(B, 1, 0)[3], 0);
  B.SetAlphaToValue(42);
  EXPECT_EQ(PixelAt(B, 2, 0)[3], 42);
}

TEST(TQVRBitmap32, CorrectsBrightnessAndGammaButNotAlpha)
{
  TQVRBitmap32 B;
  GreenRow(B, {100, 200, 0, 64});
  // Gives the first pixel a red of 100 and an alpha of 50, so the checks can tell corrected colour
  // channels from the alpha that must stay.
  B.Data()[0] = 100;
  B.Data()[3] = 50;
  B.GammaCorrect(1.0f);
  EXPECT_EQ(PixelAt(B, 0, 0), (std::array<int, 4>{100, 100, 0, 50}));
  // Green 100 becomes 200, while 200 would become 400 and is held at 255 instead of wrapping round
  // in a byte.
  B.BrightnessCorrect(2.0f);
  EXPECT_EQ(PixelAt(B, 0, 0), (std::array<int, 4>{200, 200, 0, 50}));
  EXPECT_EQ(PixelAt(B, 1, 0)[1], 255);   // capped
  B.GammaCorrect(0.05f);                 // exponent 10
  EXPECT_EQ(PixelAt(B, 3, 0)[1], 0);     // (128 / 255)^10 x 255 rounds to 0
  // Full intensity is 1 before the power is taken, so it stays 255 whatever the exponent.
  EXPECT_EQ(PixelAt(B, 1, 0)[1], 255);
  EXPECT_EQ(PixelAt(B, 0, 0)[3], 50);
  // Corrections on a buffer without pixels must do nothing.
  TQVRBitmap32 Empty;
  Empty.GammaCorrect(2.0f);
  Empty.BrightnessCorrect(2.0f);
  EXPECT_TRUE(Empty.IsEmpty());
}

TEST(TQVRBitmap32, NormalMapOfAFlatFieldPointsStraightUp)
{
  TQVRBitmap32 B;
  GreenRow(B, {90, 90, 90, 90});
  for (bool Wrap : {false, true}) {
    // The conversion overwrites its own pixels, so each wrap setting needs a fresh copy of the
    // heights.
    TQVRBitmap32 C;
    C.Assign(&B);
    C.ConvertToNormalMap(Wrap, Wrap, 1.0f);
    for (Integer X = 0; X < 4; ++X)
      EXPECT_EQ(PixelAt(C, X, 0), (std::array<int, 4>{128, 128, 255, 255}));
  }
}

TEST(TQVRBitmap32, NormalMapWrapsAnySizeByModulo)
{
  // Width 6 is no power of two: the last column's right neighbour is column 0.
  auto Slope = [](int ALeft, int ARight) {
    const float Dx = 0.01f * float(ALeft - ARight);
    const float Len = 127.0f / std::sqrt(Dx * Dx + 1);
    return int(Round(Dx * Len + 128));
  };
  TQVRBitmap32 B;
  B.SetHeight(1);
  B.SetWidth(8);
  const int Greens[8] = {0, 10, 20, 30, 40, 50, 60, 250};
  for (int I = 0; I < 8; ++I)
    B.Data()[I * 4 + 1] = Byte(Greens[I]);
  // Setting the width it already has must keep the pixels, as the slopes below still depend on
  // these greens.
  B.SetWidth(8);
  TQVRBitmap32 Wrapped;
  Wrapped.Assign(&B);
  Wrapped.ConvertToNormalMap(true, true, 0.01f);
  EXPECT_EQ(PixelAt(Wrapped, 7, 0)[0], Slope(60, 0));
  // Column 0 takes column 7 as its left neighbour: Dx = 0.01 x (250 - 10) = 2.4, which gives 245.
  EXPECT_EQ(PixelAt(Wrapped, 0, 0)[0], Slope(250, 10));

  TQVRBitmap32 Six;
  Six.SetHeight(3);
  Six.SetWidth(12);   // 12 is not a power of two either
  for (Integer R = 0; R < 3; ++R)
    for (Integer X = 0; X < 12; ++X)
      Six.ScanLine(R)[X * 4 + 1] = Byte(X * 10 + R * 50);
  // The buffer is converted in place, yet the expected values use the original greens, so no pixel
  // may take its slope from a neighbour already turned into a normal.
  Six.ConvertToNormalMap(true, true, 0.01f);
  // The same sum with slopes in both directions. For column 11 of row 0 they are 1.0 and 0.5, the
  // length factor is 127 / 1.5, and the bytes are 213 and 170.
  auto Normal = [](float ADx, float ADy) {
    const float Len = 127.0f / std::sqrt(ADx * ADx + ADy * ADy + 1);
    return std::array<int, 2>{int(Round(ADx * Len + 128)), int(Round(ADy * Len + 128))};
  };
  // Column 11's right neighbour is column 0; row 0's row above is row 2 (modulo 3).
  EXPECT_EQ(PixelAt(Six, 11, 0)[0], Normal(0.01f * (100 - 0), 0.01f * (210 - 160))[0]);
  EXPECT_EQ(PixelAt(Six, 11, 0)[1], Normal(0.01f * (100 - 0), 0.01f * (210 - 160))[1]);
  // Row 2's row below is row 0: dy = g(1) - g(0) = 50.
  EXPECT_EQ(PixelAt(Six, 5, 2)[1], Normal(0.01f * -20, 0.01f * 50)[1]);

  // Without wrapping the last column differences with itself and reads nothing past its row.
  TQVRBitmap32 Edge;
  GreenRow(Edge, {0, 0, 0, 100});
  Edge.ConvertToNormalMap(false, false, 0.01f);
  // The missing right neighbour is replaced by the pixel itself: Dx = 0.01 x (0 - 100) = -1, which
  // gives 38.
  EXPECT_EQ(PixelAt(Edge, 3, 0)[0], Slope(0, 100));
}

// A separate suite name is needed because GoogleTest does not allow TEST and TEST_F in one suite.
// These tests call OpenGL, which needs a current context.
class TQVRBitmap32Upload : public TGLFixture {};

TEST_F(TQVRBitmap32Upload, ScalesToPowersOfTwoAndReadsFramesBack)
{
  TQVRBitmap32 B;
  B.SetHeight(200);
  B.SetWidth(300);
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  Integer W = 0, H = 0;
  // W and H receive the size really uploaded: 300 and 200 go up to the next powers of two.
  B.UploadAsTextureSized(GL_TEXTURE_2D, miLinear, W, H, GL_RGBA8);
  EXPECT_EQ(W, 512);
  EXPECT_EQ(H, 256);
  GLint Got = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Got);
  EXPECT_EQ(Got, 512);
  B.UploadAsTextureSized(GL_TEXTURE_2D, miLinearMipmapLinear, W, H, GL_RGBA8);
  // Each level halves the width, so level 8 of a 512 wide texture is 512 / 256 = 2 texels wide;
  // without mipmaps that level would not exist.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &Got);
  EXPECT_EQ(Got, 2);   // mipmaps were built
  glDeleteTextures(1, &Name);

  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  TQVRBitmap32 Frame;
  // The rectangle is 63 wide, and here the width goes down to a multiple of four, 60, unlike
  // SetWidth, which rounds up.
  Frame.ReadFromFrameBuffer(TRect{0, 0, 63, 64});
  EXPECT_EQ(Frame.Width(), 60);
  EXPECT_EQ(Frame.Height(), 64);
  EXPECT_EQ(PixelAt(Frame, 10, 10), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(TQVRBitmap32Upload, TheDriverMakesTheMipmapLevelsWithGenerationLeftOn)
{
  // Red of a 4 x 2 picture; green 255 and blue by column everywhere.
  const Byte Red[2][4] = {{0, 10, 20, 31}, {1, 11, 21, 30}};
  TQVRBitmap32 B;
  B.SetHeight(2);
  B.SetWidth(4);
  for (Integer Y = 0; Y < 2; ++Y)
    for (Integer X = 0; X < 4; ++X) {
      Byte* P = B.ScanLine(Y) + X * 4;
      // Blue runs 0, 40, 80, 120 across the columns and is the same in both rows, so its means
      // show the horizontal averaging alone.
      P[0] = Red[Y][X], P[1] = 255, P[2] = Byte(40 * X), P[3] = 255;
    }
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  Integer W = 0, H = 0;
  B.UploadAsTextureSized(GL_TEXTURE_2D, miLinearMipmapLinear, W, H, GL_RGBA8);
  GLint Generate = 0;
  // Asks whether automatic generation is still on after the upload; if it is, a later change of
  // level 0 refreshes the smaller levels as well.
  glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, &Generate);
  // The 4 x 2 picture shrinks to 2 x 1 and then to 1 x 1, so two texels of four bytes and one
  // texel hold everything read back.
  Byte Level1[2][4] = {}, Level2[4] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, Level1);
  glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, Level2);
  glDeleteTextures(1, &Name);
  EXPECT_EQ(Generate, 1);
  // Box means of the level above: (0 + 10 + 1 + 11) / 4 = 5.5, (20 + 31 + 21 + 30) / 4 = 25.5; blue
  // (0 + 40) / 2 = 20 and (80 + 120) / 2 = 100; then the 2 x 1 level about 16 and 60.
  const auto Near = [](const Byte* AGot, std::array<double, 4> AMean) {
    for (int C = 0; C < 4; ++C)
      if (std::abs(AGot[C] - AMean[size_t(C)]) > 1)
        return false;
    return true;
  };
  EXPECT_TRUE(Near(Level1[0], {5.5, 255, 20, 255}));
  EXPECT_TRUE(Near(Level1[1], {25.5, 255, 100, 255}));
  EXPECT_TRUE(Near(Level2, {16, 255, 60, 255}));
}
