// The Perlin particle manager: the limits of its noise settings, the sprite picture it paints, its
// file section and the texture made again after a change.
#include "effects_fixture.h"

#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/textures.h"

namespace {

// Paints the manager's sprite picture afresh on each call. Format starts as tfRGBA, so the check
// proves that PrepareImage sets it. The check is EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::unique_ptr<TQVRBitmap32> PerlinPicture(TQVRPerlinPFXManager& AManager)
{
  auto Bitmap = std::make_unique<TQVRBitmap32>();
  TQVRTextureFormat Format = tfRGBA;
  AManager.PrepareImage(*Bitmap, Format);
  EXPECT_EQ(Format, tfLuminanceAlpha);
  return Bitmap;
}

// Points at the four bytes of one pixel inside the bitmap, so the bitmap must outlive it. The
// coordinates are not checked here.
const Byte* PerlinTexel(const TQVRBitmap32& ABitmap, Integer AX, Integer AY)
{
  return ABitmap.ScanLine(AY) + AX * 4;
}

}  // namespace

TEST(TQVRPerlinPFXManager, StartsWithFourSpritesInTheInnerColour)
{
  TQVRPerlinPFXManager M(nullptr);
  EXPECT_EQ(M.SpritesPerTexture(), sptFour);
  EXPECT_EQ(M.ColorMode(), scmInner);
  EXPECT_EQ(M.TexMapSize(), 6);
  // The side is a power of two: 2 to the 6th is 64.
  EXPECT_EQ(PerlinPicture(M)->Width(), 64);
}

TEST(TQVRPerlinPFXManager, KeepsItsSettingsWithinTheirLimits)
{
  TQVRPerlinPFXManager M(nullptr);
  struct TCase { Integer Asked, TexMapSize, Side; };
  // The size is held between 3 and 9, so 2 and -4 both become 3 (side 8), and 12 becomes 9 (side
  // 512).
  const TCase Sizes[] = {{2, 3, 8}, {12, 9, 512}, {-4, 3, 8}, {7, 7, 128}};
  for (const TCase& C : Sizes) {
    SCOPED_TRACE(C.Asked);
    M.SetTexMapSize(C.Asked);
    EXPECT_EQ(M.TexMapSize(), C.TexMapSize);
    const auto Picture = PerlinPicture(M);
    EXPECT_EQ(Picture->Width(), C.Side);
    EXPECT_EQ(Picture->Height(), C.Side);
  }
  M.SetSmoothness(0);
  EXPECT_FLOAT_EQ(M.Smoothness(), 0.001f);
  M.SetBrightness(5000);
  EXPECT_EQ(M.Brightness(), 1000);
  M.SetGamma(0);
  EXPECT_FLOAT_EQ(M.Gamma(), 0.1f);
  M.SetNoiseAmplitude(150);
  EXPECT_EQ(M.NoiseAmplitude(), 100);
  M.SetNoiseAmplitude(-1);
  EXPECT_EQ(M.NoiseAmplitude(), 0);
}

TEST(TQVRPerlinPFXManager, WithoutAmplitudeTheDiscIsWhiteAndOnlyItsAlphaFallsOff)
{
  TQVRPerlinPFXManager M(nullptr);
  // With a single sprite the disc fills the whole picture, so its middle is at (32, 32) and its
  // radius is 32.
  M.SetSpritesPerTexture(sptOne);
  M.SetNoiseAmplitude(0);
  const auto Picture = PerlinPicture(M);
  Integer Inner = 0;
  for (Integer Y = 0; Y < 64; ++Y)
    for (Integer X = 0; X < 64; ++X) {
      const Byte* T = PerlinTexel(*Picture, X, Y);
      // Measures from the centre of the pixel, scaled so that the rim lies at 1; column 32 gives
      // 0.5 / 32.
      const Single DX = (X + 0.5f - 32) / 32, DY = (Y + 0.5f - 32) / 32;
      if (DX * DX + DY * DY < 1) {
        ++Inner;
        ASSERT_EQ(T[0], 255);
        ASSERT_EQ(T[1], 255);
        ASSERT_EQ(T[2], 255);
      } else {
        // The four bytes combined by OR are 0 only if each of them is 0.
        ASSERT_EQ(T[0] | T[1] | T[2] | T[3], 0) << "outside the disc: transparent black";
      }
    }
  // The disc covers about 3.14 * 32 * 32 = 3217 pixels, so this confirms that the white check ran
  // on nearly all of them.
  EXPECT_GT(Inner, 3000);
  EXPECT_GT(PerlinTexel(*Picture, 32, 32)[3], 240) << "opaque in the middle";
  EXPECT_LT(PerlinTexel(*Picture, 32, 1)[3], 40) << "clear at the rim";
}

TEST(TQVRPerlinPFXManager, SmoothnessNearZeroMakesTheWholeDiscAlmostOpaque)
{
  TQVRPerlinPFXManager M(nullptr);
  M.SetSpritesPerTexture(sptOne);
  // The setter raises 0 to its lower limit of 0.001.
  M.SetSmoothness(0);
  const auto Picture = PerlinPicture(M);
  // The same texel near the rim is below 40 at the default smoothness. The corner checked next
  // lies outside the disc and stays clear.
  EXPECT_GE(PerlinTexel(*Picture, 32, 1)[3], 250);
  EXPECT_EQ(PerlinTexel(*Picture, 0, 0)[3], 0);
}

TEST(TQVRPerlinPFXManager, FourSpritesFromConsecutiveSeedsDiffer)
{
  TQVRPerlinPFXManager M(nullptr);
  M.SetNoiseAmplitude(100);
  M.SetNoiseSeed(42);
  const auto Picture = PerlinPicture(M);
  // Where each 32 by 32 quarter of the 64 by 64 picture begins.
  const Integer Corners[4][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}};
  for (int A = 0; A < 4; ++A)
    for (int B = A + 1; B < 4; ++B) {
      // Each of the six pairs must differ in more than 100 of its 1024 pixels, so two quarters
      // painted from one seed would fail.
      Integer Different = 0;
      for (Integer Y = 0; Y < 32; ++Y)
        for (Integer X = 0; X < 32; ++X)
          Different += PerlinTexel(*Picture, Corners[A][0] + X, Corners[A][1] + Y)[0] !=
                       PerlinTexel(*Picture, Corners[B][0] + X, Corners[B][1] + Y)[0];
      EXPECT_GT(Different, 100) << A << " " << B;
    }
  // The first quarter is the seed's own sprite, as one sprite of half the size.
  TQVRPerlinPFXManager One(nullptr);
  // Takes over the seed and the amplitude; the next two calls then cut the picture to one sprite
  // of side 32, the size of a quarter.
  One.Assign(&M);
  One.SetSpritesPerTexture(sptOne);
  One.SetTexMapSize(5);
  const auto Half = PerlinPicture(One);
  for (Integer Y = 0; Y < 32; ++Y)
    for (Integer X = 0; X < 32; ++X)
      ASSERT_EQ(PerlinTexel(*Half, X, Y)[0], PerlinTexel(*Picture, X, Y)[0]);
}

TEST(TQVRPerlinPFXManager, TheSectionRoundTripsAndMissingKeysTakeTheirDefaults)
{
  TQVRPerlinPFXManager M(nullptr);
  M.SetTexMapSize(5);
  M.SetNoiseSeed(9);
  M.SetGamma(2);
  M.SetColorMode(scmFade);
  M.SetAspectRatio(2);
  M.SetBlendingMode(bmTransparency);
  M.SetMixLSDiff0(true);
  TPFXLifeColor* Stage = M.LifeColors()->Add();
  Stage->SetLifeTime(2);
  Stage->SetSizeScale(3);
  Stage->ColorInner()->SetColor({1, 0.5f, 0, 1});
  const std::string Saved = DumpSection([&](TQVRParserStruct* S) { M.SaveToParserStruct(S); });
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Saved));
  TQVRPerlinPFXManager Loaded(nullptr);
  Loaded.LifeColors()->Clear();                 // reading appends to the stages there are
  ASSERT_TRUE(Loaded.LoadFromParserStruct(Doc.Section(0)));
  // Equal text means that each key written was also read back, without listing the settings one by
  // one.
  EXPECT_EQ(DumpSection([&](TQVRParserStruct* S) { Loaded.SaveToParserStruct(S); }), Saved);
  EXPECT_EQ(Loaded.LifeColors()->Count(), M.LifeColors()->Count());

  ASSERT_TRUE(Doc.LoadFromText("section.begin\n TexMapSize = 20\nsection.end\n"));
  TQVRPerlinPFXManager Defaults(nullptr);
  Defaults.LoadFromParserStruct(Doc.Section(0));
  // Values from a file are limited as in the setter: 20 becomes 9.
  EXPECT_EQ(Defaults.TexMapSize(), 9);
  EXPECT_EQ(Defaults.AspectRatio(), 3);
  EXPECT_EQ(Defaults.NoiseAmplitude(), 50);
  EXPECT_EQ(Defaults.ColorInner()->Alpha(), 0);
  EXPECT_EQ(Defaults.SpritesPerTexture(), sptFour) << "a missing word keeps the current value";
  EXPECT_FALSE(Defaults.LoadFromParserStruct(nullptr));
}

namespace {

// Counts how often the picture is painted and leaves the painting itself to the base class.
class TCountingPerlinManager : public TQVRPerlinPFXManager
{
public:
  using TQVRPerlinPFXManager::TQVRPerlinPFXManager;
  void PrepareImage(TQVRBitmap32& ABitmap, TQVRTextureFormat& AFormat) override
  {
    ++Prepared;
    TQVRPerlinPFXManager::PrepareImage(ABitmap, AFormat);
  }
  int Prepared = 0;
};

}  // namespace

class TPerlinTextureTest : public TGLFixture
{
};

TEST_F(TPerlinTextureTest, AChangedNoiseSettingPaintsTheTextureAgainAtItsNextUse)
{
  TCountingPerlinManager M(nullptr);
  M.BindSpriteTexture();
  M.BindSpriteTexture();
  // Two uses with no change between them share one painting.
  EXPECT_EQ(M.Prepared, 1);
  M.SetNoiseSeed(M.NoiseSeed());
  M.BindSpriteTexture();
  EXPECT_EQ(M.Prepared, 1) << "the same value changes nothing";
  // The setter alone does not paint; the count is checked after the next bind, which makes the
  // texture again.
  M.SetNoiseSeed(3);
  M.BindSpriteTexture();
  EXPECT_EQ(M.Prepared, 2);
}
