// dds_test.cpp - DDS headers, level sizes, the S3TC decoders and the compressed upload.
#include "qvrbase/scene/dds.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.h"
#include "rtl/streams.h"

namespace {

// Writes the lowest byte first: 0x1000 becomes 00 10 00 00. It overwrites in place and does not
// grow the string, so S must already hold AAt + 4 bytes.
void DdsPut32(String& S, size_t AAt, Cardinal V)
{
  for (int I = 0; I < 4; ++I)
    S[AAt + I] = char((V >> (8 * I)) & 0xFF);
}

// ALinear: the top level's data size; by default what the level takes, as a writer puts it.
String DdsHeader(const char* AFourCC, Cardinal AWidth, Cardinal AHeight, Cardinal AMips, Cardinal ALinear = ~0u)
{
  // The marker is all ones rather than 0, because a test passes 0 as a real value. For 8 x 4 in
  // DXT1 the default is 2 * 1 * 8 = 16 bytes.
  if (ALinear == ~0u)
    ALinear = ((AWidth + 3) / 4) * ((AHeight + 3) / 4) * (String(AFourCC) == "DXT1" ? 8 : 16);
  String H(128, '\0');
  H.replace(0, 4, "DDS ");
  DdsPut32(H, 4, 124);
  // Height comes before width in a DDS header.
  DdsPut32(H, 12, AHeight);
  DdsPut32(H, 16, AWidth);
  DdsPut32(H, 20, ALinear);
  DdsPut32(H, 28, AMips);
  // Marks the FourCC as valid. The refusal test overwrites this field to get an uncompressed file,
  // and the one at 108 to take the texture capability away.
  DdsPut32(H, 80, 0x4);
  H.replace(84, 4, AFourCC);
  DdsPut32(H, 108, 0x1000);
  return H;
}

// Lays out a colour block: two 5:6:5 colours, low byte first, then two index bits per texel
// starting from the lowest. 0xE4 is 11 10 01 00 in binary, so the first four texels take indices
// 0, 1, 2 and 3 and the other rows take 0.
String Block8(Word AC0, Word AC1, Cardinal AIndices)
{
  String B(8, '\0');
  B[0] = char(AC0 & 0xFF);
  B[1] = char(AC0 >> 8);
  B[2] = char(AC1 & 0xFF);
  B[3] = char(AC1 >> 8);
  DdsPut32(B, 4, AIndices);
  return B;
}

std::vector<Byte> Decode(const String& AFile, Integer& AWidth, Integer& AHeight)
{
  TStringStream Stream(AFile);
  TDDSImage32 Dds;
  Dds.LoadFromStream(&Stream);
  AWidth = Dds.Width();
  AHeight = Dds.Height();
  // Filled with 0xEE so that texels the decoder fails to write do not look like black or
  // transparent ones.
  std::vector<Byte> Out(size_t(AWidth) * AHeight * 4, 0xEE);
  Dds.DecodeTopLevel(Out.data());
  return Out;
}

std::array<int, 4> Texel(const std::vector<Byte>& AOut, Integer AWidth, Integer X, Integer Y)
{
  const Byte* P = &AOut[(size_t(Y) * AWidth + X) * 4];
  return {P[0], P[1], P[2], P[3]};   // blue, green, red, alpha
}

}  // namespace

TEST(TDDSImage32, DecodesDxt1InFourAndThreeColourModes)
{
  // Red (0xF800) and blue (0x001F); texels 0..3 take indices 0..3.
  const String File = DdsHeader("DXT1", 8, 4, 1) + Block8(0xF800, 0x001F, 0xE4) + Block8(0x001F, 0xF800, 0xE4);
  Integer W, H;
  const auto Out = Decode(File, W, H);
  // Five bits of red, 31, become 31 * 8 = 248. Indices 2 and 3 mix the ends by thirds: 2 * 248 / 3
  // gives 165 and 248 / 3 rounds to 83.
  EXPECT_EQ(Texel(Out, W, 0, 0), (std::array<int, 4>{0, 0, 248, 255}));
  EXPECT_EQ(Texel(Out, W, 1, 0), (std::array<int, 4>{248, 0, 0, 255}));
  EXPECT_EQ(Texel(Out, W, 2, 0), (std::array<int, 4>{83, 0, 165, 255}));
  EXPECT_EQ(Texel(Out, W, 3, 0), (std::array<int, 4>{165, 0, 83, 255}));
  // Second block: colour 0 is not greater than colour 1.
  EXPECT_EQ(Texel(Out, W, 6, 0), (std::array<int, 4>{124, 0, 124, 255}));
  // In three-colour mode index 2 is the midpoint, 248 / 2 = 124, and index 3 is transparent.
  EXPECT_EQ(Texel(Out, W, 7, 0)[3], 0);
  EXPECT_EQ(Texel(Out, W, 4, 3), (std::array<int, 4>{248, 0, 0, 255}));
}

TEST(TDDSImage32, DecodesDxt3AndDxt5Alpha)
{
  String Alpha3(8, '\0');
  Alpha3[0] = char(0x1F);   // texel 0: 15, texel 1: 1
  const String Dxt3 = DdsHeader("DXT3", 4, 4, 0) + Alpha3 + Block8(0x07E0, 0x07E0, 0);
  Integer W, H;
  auto Out = Decode(Dxt3, W, H);
  EXPECT_EQ(Texel(Out, W, 0, 0), (std::array<int, 4>{0, 252, 0, 255}));
  // Four alpha bits are scaled by 17: 15 becomes 255 and 1 becomes 17. The low half of the byte
  // belongs to the first texel.
  EXPECT_EQ(Texel(Out, W, 1, 0)[3], 17);
  EXPECT_EQ(Texel(Out, W, 2, 0)[3], 0);

  // Alpha 255 and 0 (eight-value mode): texel 0 index 1, texel 1 index 2, texel 2 index 7.
  String Alpha5(8, '\0');
  Alpha5[0] = char(255);
  Alpha5[1] = 0;
  // Alpha indices take three bits each from the lowest up. The sum is 0x1D1, stored as D1 01 and
  // then zeros, so the remaining texels use index 0.
  const uint64_t Bits = 1 | (2 << 3) | (7 << 6);
  for (int I = 0; I < 6; ++I)
    Alpha5[2 + I] = char((Bits >> (8 * I)) & 0xFF);
  Out = Decode(DdsHeader("DXT5", 4, 4, 1) + Alpha5 + Block8(0, 0, 0), W, H);
  EXPECT_EQ(Texel(Out, W, 0, 0)[3], 0);
  // Eight-value mode blends in sevenths: index 2 is 6 * 255 / 7, rounded to 219, and index 7 is
  // 255 / 7, rounded to 36.
  EXPECT_EQ(Texel(Out, W, 1, 0)[3], 219);
  EXPECT_EQ(Texel(Out, W, 2, 0)[3], 36);
  EXPECT_EQ(Texel(Out, W, 3, 0)[3], 255);
  // Six-value mode (a0 <= a1): index 6 is 0 and 7 is 255.
  Alpha5[0] = 0;
  Alpha5[1] = char(200);
  const uint64_t Bits6 = 6 | (7 << 3) | (2 << 6);
  for (int I = 0; I < 6; ++I)
    Alpha5[2 + I] = char((Bits6 >> (8 * I)) & 0xFF);
  Out = Decode(DdsHeader("DXT5", 4, 4, 1) + Alpha5 + Block8(0, 0, 0), W, H);
  EXPECT_EQ(Texel(Out, W, 0, 0)[3], 0);
  EXPECT_EQ(Texel(Out, W, 1, 0)[3], 255);
  // Six-value mode blends in fifths: index 2 is (4 * 0 + 200) / 5 = 40.
  EXPECT_EQ(Texel(Out, W, 2, 0)[3], 40);
}

TEST(TDDSImage32, DropsTexelsOutsideAnImageOfSixBySix)
{
  // Six texels need two blocks each way, so the file holds four. Each is one solid red, 8, 16, 24
  // or 32, which makes a misplaced block visible.
  String File = DdsHeader("DXT1", 6, 6, 1);
  for (int I = 0; I < 4; ++I)
    File += Block8(Word(0x0800 * (I + 1)), 0, 0);
  Integer W, H;
  const auto Out = Decode(File, W, H);
  // The buffer has room for 36 texels only, so the parts of the blocks beyond the edge must be
  // skipped and not wrap into the next row.
  ASSERT_EQ(Out.size(), size_t(6 * 6 * 4));
  EXPECT_EQ(Texel(Out, W, 0, 0)[2], 8);
  EXPECT_EQ(Texel(Out, W, 5, 0)[2], 16);
  EXPECT_EQ(Texel(Out, W, 0, 5)[2], 24);
  EXPECT_EQ(Texel(Out, W, 5, 5)[2], 32);
}

TEST(TDDSImage32, ReadsTheLinearSizeTimesItsFormatsFactorWhenTheFileHasMipLevels)
{
  // 16 x 16: DXT1 levels of 128, 32, then 8 bytes each (nine take 216), DXT5 levels of 256, 64, 16...
  struct TCase { const char* FourCC; Cardinal Mips, Linear; size_t Present, Read; Integer Components; };
  // With mip levels the reader takes the linear size times 2 for DXT1 or 4 for DXT5, limited by
  // what the file holds. So 230 bytes are all read: more than the 216 the nine levels need, fewer
  // than 256. A mip count of 0 or 1 reads the linear size alone.
  const TCase Cases[] = {
      {"DXT1", 1, 128, 400, 128, 3},
      {"DXT1", 0, 128, 400, 128, 3},
      {"DXT1", 9, 128, 400, 256, 3},                 // twice the linear size
      {"DXT1", 9, 128, 230, 230, 3},                 // up to the end of the file
      {"DXT5", 9, 256, 2000, 1024, 4},               // four times
      {"DXT1", 1, 200, 400, 200, 3},                 // more than the level needs
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.FourCC << " " << C.Mips << " " << C.Present);
    TStringStream Stream(DdsHeader(C.FourCC, 16, 16, C.Mips, C.Linear) + String(C.Present, '\x11'));
    TDDSImage32 Dds;
    Dds.LoadFromStream(&Stream);
    EXPECT_EQ(size_t(Dds.DataSize()), C.Read);
    EXPECT_EQ(size_t(Stream.BytesLeft()), C.Present - C.Read);
    EXPECT_EQ(Dds.Components(), C.Components);
  }
}

TEST(TDDSImage32, RefusesForeignTruncatedAndAbsurdFiles)
{
  // Message is a part of the expected text, looked up with find, so the full wording may say more.
  struct TCase { const char* Name; String Data; const char* Message; };
  String NoCaps = DdsHeader("DXT1", 4, 4, 1);
  DdsPut32(NoCaps, 108, 0);
  String NoFourCC = DdsHeader("DXT1", 4, 4, 1);
  DdsPut32(NoFourCC, 80, 0x40);
  // The size cases sit one byte below the limit where they can: DXT5 at 8 x 8 needs 2 * 2 * 16 =
  // 64 bytes and gets 63, and the nine DXT1 levels need 216 and get 215.
  const TCase Cases[] = {
      {"magic with a zero byte", String("DDS\0", 4) + DdsHeader("DXT1", 4, 4, 1).substr(4) + String(8, '\0'), "Invalid DDS file"},
      {"short header", String("DDS "), "Invalid DDS file"},
      {"no texture capability", NoCaps + String(8, '\0'), "Unsupported DDSCAPS settings"},
      {"uncompressed", NoFourCC + String(8, '\0'), "dds loader supports the loading of compressed formats DXT1, DXT3 and DXT5"},
      {"other FourCC", DdsHeader("ATI2", 4, 4, 1) + String(16, '\0'), "Unsupported compression type: ATI2"},
      {"linear size 0", DdsHeader("DXT1", 4, 4, 1, 0) + String(8, '\0'), "Invalid DDS file : dwPitchOrLinearSize is Null"},
      {"shorter than its level", DdsHeader("DXT5", 8, 8, 1, 64) + String(63, '\0'), "64 bytes of image data expected"},
      {"shorter than its mip levels", DdsHeader("DXT1", 16, 16, 9, 128) + String(215, '\0'), "216 bytes"},
      {"a linear size below its level", DdsHeader("DXT1", 16, 16, 1, 64) + String(128, '\0'), "128 bytes of image data expected, 64"},
      {"absurd size", DdsHeader("DXT1", 0x7FFFFFFF, 0x7FFFFFFF, 1, 8) + String(8, '\0'), "too large"},
      {"zero width", DdsHeader("DXT1", 0, 4, 1, 8) + String(8, '\0'), "invalid picture size"},
      {"absurd mip count", DdsHeader("DXT1", 4, 4, 100000) + String(8, '\0'), "mip-map levels"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringStream Stream(C.Data);
    TDDSImage32 Dds;
    try {
      Dds.LoadFromStream(&Stream);
      ADD_FAILURE() << "no error";
    } catch (const EDDSException& E) {
      EXPECT_NE(E.Message().find(C.Message), String::npos) << E.Message();
    }
    // A refused file must not leave a half-loaded image behind.
    EXPECT_FALSE(Dds.HasData());
  }
  // The extension is matched without regard to case, must be the last one and needs its dot.
  EXPECT_TRUE(IsDDSFileName("a\\b\\rock.DdS"));
  EXPECT_FALSE(IsDDSFileName("rock.dds.bmp"));
  EXPECT_FALSE(IsDDSFileName("dds"));
}

class TDDSImage32Upload : public TGLFixture {};

TEST_F(TDDSImage32Upload, UploadsEveryLevelWithItsSize)
{
  if (!GL_ARB_texture_compression || !GL_EXT_texture_compression_s3tc)
    GTEST_SKIP() << "no S3TC on this driver";
  // 256 x 256 makes 64 * 64 blocks of 16 bytes, or 65536. Each level then takes a quarter until 4
  // x 4 fills one block; 2 x 2 and 1 x 1 still cost a whole block.
  const Int64 Sizes[9] = {65536, 16384, 4096, 1024, 256, 64, 16, 16, 16};
  Int64 Total = 0;
  for (Int64 S : Sizes)
    Total += S;
  TStringStream Stream(DdsHeader("DXT5", 256, 256, 9, 65536) + String(size_t(Total), '\0'));
  TDDSImage32 Dds;
  Dds.LoadFromStream(&Stream);
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  Dds.UploadCompressed(GL_TEXTURE_2D);
  // The upload gives up the image data but keeps the dimensions.
  EXPECT_FALSE(Dds.HasData());
  EXPECT_EQ(Dds.Width(), 256);
  for (int Level = 0; Level < 9; ++Level) {
    GLint Size = 0, Width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &Size);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, GL_TEXTURE_WIDTH, &Width);
    EXPECT_EQ(Size, Sizes[Level]) << Level;
    EXPECT_EQ(Width, 256 >> Level) << Level;
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glDeleteTextures(1, &Name);
}

TEST(TDDSImage32, SurvivesDamagedFilesWithItsOwnErrors)
{
  String Blocks;
  for (int I = 0; I < 4 + 1 + 1; ++I)
    Blocks += Block8(Word(0x1234 * I), Word(0x4321 * I), Cardinal(0x9E3779B9u * I));
  const String Good = DdsHeader("DXT1", 8, 8, 3) + Blocks;
  // A fixed seed makes the 500 damaged files the same on each run, so a failure can be repeated.
  uint32_t Seed = 99;
  // The low bits of such a generator repeat after very few steps; unshifted, the test for odd or
  // even would simply alternate.
  auto Next = [&] { Seed = Seed * 1103515245u + 12345u; return Seed >> 8; };
  int Loaded = 0, Refused = 0;
  for (int Round = 0; Round < 500; ++Round) {
    String Damaged = Good;
    // Half the damage hits three bytes in the 128-byte header or the first block's colours. The
    // other half cuts the 176-byte file to between 0 and 175 bytes.
    if (Next() % 2)
      for (int K = 0; K < 3; ++K)
        Damaged[Next() % 132] = char(Next());
    else
      Damaged.resize(Next() % Damaged.size());
    TStringStream Stream(Damaged);
    TDDSImage32 Dds;
    try {
      Dds.LoadFromStream(&Stream);
      // Sized from the damaged header's own dimensions, so an absurd size has to be refused while
      // loading, before this allocation.
      std::vector<Byte> Out(size_t(Dds.Width()) * Dds.Height() * 4);
      Dds.DecodeTopLevel(Out.data());
      ++Loaded;
    } catch (const EDDSException&) {
      ++Refused;
    }
  }
  // Any other exception fails the test on its own; both outcomes must have been met.
  EXPECT_EQ(Loaded + Refused, 500);
  EXPECT_GT(Loaded, 0);
  EXPECT_GT(Refused, 0);
}
