// textures_test.cpp - colours, texture settings and their change flags, internal formats,
// parameters on a real context, and the texture keys.
#include "qvrbase/scene/textures.h"

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "test_support.h"

namespace {

// Sets a capability flag for the scope.
class TFlagScope
{
public:
  // FOld is set before the body overwrites the flag. Scopes end in reverse order, so two on the
  // same flag nest correctly.
  TFlagScope(bool& AFlag, bool AValue) : FFlag(AFlag), FOld(AFlag) { AFlag = AValue; }
  ~TFlagScope() { FFlag = FOld; }

private:
  bool& FFlag;
  bool FOld;
};

}  // namespace

TEST(TQVRColor, ReportsOnlyRealChangesAndWritesItsText)
{
  TQVRUpdateAbleObject Owner(nullptr);   // reports go nowhere without an owner
  TQVRColor Color(&Owner);
  int Reports = 0;
  Color.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  EXPECT_EQ(Color.Alpha(), 1.0f);
  // Red is 0 already, so writing 0 again is no change.
  Color.SetRed(0);
  EXPECT_EQ(Reports, 0);
  // Several components change here, yet a single report is made.
  Color.SetRGBA(1, 0.5f, 0, 1);
  EXPECT_EQ(Reports, 1);
  EXPECT_EQ(Color.GetAsString(), "(1; 0.5; 0; 1)");
  // Red sits in the low byte: 1 gives 0xFF, and 0.5 * 255 = 127.5 rounds up to 0x80.
  EXPECT_EQ(ConvertColorVector(Color.Color()), 0x0080FF);
  const TVector4f Back = ConvertWinColor(0x0080FF, 0.25f);
  EXPECT_EQ(Back.X, 1.0f);
  EXPECT_EQ(Back.W, 0.25f);
  // A negative colour is a system colour: its low byte picks the entry.
  const Integer System = SysColorToRGB(Integer(0x80000005));
  const TVector4f Sys = ConvertWinColor(Integer(0x80000005), 1);
  // The entry's colour depends on the platform, so the expected value is looked up and not written
  // as a number.
  EXPECT_EQ(Sys.X, Single(System & 0xFF) / 255);
  EXPECT_EQ(Sys.Z, Single((System >> 16) & 0xFF) / 255);
  // A result of 5 would mean that the index had been taken for the colour itself.
  EXPECT_NE(ConvertColorVector(Sys), 5);
}

TEST(TQVRColor, AChangeMarksTheStructureOfTheSceneObjectThatOwnsIt)
{
  TQVRDummyCube Owner(nullptr);
  int Marks = 0;
  // One change has to arrive twice: at the colour's own event and, through its owner, at the scene
  // object's structure event.
  Owner.OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Marks; };
  TQVRColor Color(&Owner);
  int Reports = 0;
  Color.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  Color.SetGreen(0.5f);
  EXPECT_EQ(Marks, 1);
  EXPECT_EQ(Reports, 1);
  Color.SetGreen(0.5f);
  EXPECT_EQ(Marks, 1);
}

TEST(TQVRTexture, StartsDisabledAndFlagsOnlyChangedSettings)
{
  TQVRUpdateAbleObject Owner(nullptr);
  TQVRTexture T(&Owner);
  EXPECT_TRUE(T.Disabled());
  EXPECT_EQ(T.ImageClassName(), "TQVRPersistentImage");
  EXPECT_EQ(T.EnvColor()->Alpha(), 0.0f);
  int Reports = 0;
  T.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  // No report follows, so this is the filter a new texture starts with.
  T.SetMinFilter(miLinearMipmapLinear);
  EXPECT_EQ(Reports, 0);
  T.SetMinFilter(miNearest);
  EXPECT_EQ(Reports, 1);
  EXPECT_FALSE(T.IsMipmapFilter());
  T.SetNormalMapScale(0.5f);   // the image is no normal map: nothing to upload again
  EXPECT_EQ(Reports, 1);
  T.SetTextureFormat(tfNormalMap);
  // The format change above may report as well, so counting starts again from here.
  const int Before = Reports;
  T.SetNormalMapScale(0.25f);
  EXPECT_EQ(Reports, Before + 1);
  EXPECT_TRUE(T.ImageChanged());
  T.SetNormalMapScale(0.25f);
  EXPECT_EQ(Reports, Before + 1);
  T.SetTextureFormat(tfDefault);
  T.SetImageClassName("TQVRNoSuchImage");   // unknown: the image stays
  EXPECT_EQ(T.ImageClassName(), "TQVRPersistentImage");
  T.SetImageClassName("TQVRBlankImage");
  EXPECT_EQ(T.ImageClassName(), "TQVRBlankImage");
  TQVRTexture Copy(nullptr);
  Copy.Assign(&T);
  EXPECT_EQ(Copy.ImageClassName(), "TQVRBlankImage");
  EXPECT_EQ(Copy.MinFilter(), miNearest);
  // Assigning null returns the texture to its starting image class.
  Copy.Assign(nullptr);
  EXPECT_EQ(Copy.ImageClassName(), "TQVRPersistentImage");
}

TEST(TQVRTexture, ChoosesTheInternalFormatByFormatCompressionAndDriver)
{
  TQVRTexture T(nullptr);
  {
    // The driver's flag is forced off, so the request for compression must be ignored and the
    // plain format returned.
    TFlagScope NoCompression(GL_ARB_texture_compression, false);
    T.SetCompression(tcStandard);
    EXPECT_EQ(T.GetInternalFormat(), 0x8058u);   // GL_RGBA8
  }
  // Both flags stay off to the end of the test, so the formats below do not depend on whether the
  // driver has these two extensions.
  TFlagScope NoAti(GL_ARB_texture_compression, false);
  TFlagScope Ati(GL_ATI_texture_float, false);
  T.SetTextureFormat(tfRGBAFloat16);
  EXPECT_EQ(T.GetInternalFormat(), 0x888Au);
  T.SetTextureFormat(tfRGBAFloat32);
  EXPECT_EQ(T.GetInternalFormat(), 0x888Bu);
  T.SetTextureFormat(tfLuminanceAlpha);
  EXPECT_EQ(T.GetInternalFormat(), 0x8045u);
  T.SetTextureFormat(tfDepth24);
  EXPECT_EQ(T.GetInternalFormat(), 0x81A6u);
}

class TQVRTextureOnMesa : public TGLFixture {};

TEST_F(TQVRTextureOnMesa, CompressesOnRequestAndClampsAnisotropy)
{
  TQVRTexture T(nullptr);
  if (GL_ARB_texture_compression) {
    T.SetCompression(tcHighQuality);
    EXPECT_EQ(T.GetInternalFormat(), 0x84EEu);
    T.SetTextureFormat(tfDepth);
    EXPECT_EQ(T.GetInternalFormat(), 0x1902u);   // depth is never compressed
    // Back to a plain, uncompressed format for the uploads that follow.
    T.SetTextureFormat(tfDefault);
    T.SetCompression(tcNone);
  }
  T.SetImageClassName("TQVRBlankImage");
  T.SetFilteringQuality(tfAnisotropic16x);
  const Single OldMax = MaxTextureAnisotropy;
  // The request is 16 and the limit is lowered to 8, so the level read back must be 8. The limit
  // is a global and is restored further down.
  MaxTextureAnisotropy = 8;
  // Uploads the image, sets its parameters and leaves the texture bound; the queries here rely on
  // that binding.
  T.GetHandle();
  GLfloat Level = 0;
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &Level);
  if (GL_EXT_texture_filter_anisotropic) {
    EXPECT_EQ(Level, 8.0f);
  }
  MaxTextureAnisotropy = OldMax;

  T.SetFilteringQuality(tfNone);   // asks for no anisotropy: the level stays where it was
  T.SetMinFilter(miNearest);
  // 3 is a marker that no filtering quality here asks for, so finding it again shows that
  // GetHandle did not write the level.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 3.0f);
  T.GetHandle();
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &Level);
  if (GL_EXT_texture_filter_anisotropic) {
    EXPECT_EQ(Level, 3.0f);
  }
  // Without the anisotropy extension the calls above raise GL errors. Each glGetError call clears
  // one flag, hence the loop.
  while (glGetError() != GL_NO_ERROR) {
  }

  TFlagScope Ati(GL_ATI_texture_float, false);
  T.SetTextureFormat(tfRGBAFloat16);
  // Linear filtering is requested, but a float format must override it with GL_NEAREST and clamp
  // to the edge.
  T.SetMinFilter(miLinear);
  T.GetHandle();
  GLint Filter = 0, Wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &Filter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &Wrap);
  EXPECT_EQ(Filter, GLint(GL_NEAREST));
  EXPECT_EQ(Wrap, GLint(GL_CLAMP_TO_EDGE));
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST_F(TQVRTextureOnMesa, UploadsNormalMapsAndAlphaCorrections)
{
  TQVRTexture T(nullptr);
  T.SetImageClassName("TQVRPersistentImage");
  TBitmap B(4, 4);
  // One pixel, at the left of the bottom row, differs from the grey around it.
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X)
      B.SetPixel(X, Y, X == 0 && Y == 3 ? 0x102030 : 0x808080);
  T.Image()->Assign(&B);
  T.SetMinFilter(miNearest);
  T.SetImageAlpha(tiaTopLeftPointColorTransparent);   // the picture's bottom-left pixel
  glBindTexture(GL_TEXTURE_2D, T.GetHandle());
  Byte Pixels[64];
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  // GL stores the bottom row first, so the odd pixel comes first and its alpha is byte 3. Byte 7
  // is the alpha of its grey neighbour, which stays opaque.
  EXPECT_EQ(Pixels[3], 0);
  EXPECT_EQ(Pixels[7], 255);
  T.SetTextureFormat(tfNormalMap);
  T.SetImageAlpha(tiaDefault);
  glBindTexture(GL_TEXTURE_2D, T.GetHandle());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  // Byte 4 * 6 + 2 is the blue value of pixel 6, in column 2 of row 1. Its neighbours are all the
  // same grey, well away from the odd corner, so the slope is zero.
  EXPECT_EQ(Pixels[4 * 6 + 2], 255);   // a flat area points straight up
}

// Puts one real picture, rock.bmp, in a temporary program folder and drops the log messages that
// loading may cause.
class TTextureKeysFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([](TDebugLogKind, const String&) {});
    TBitmap(4, 4).SaveToFile(FTemp.Str() + "/rock.bmp");
  }
  void TearDown() override { SetDebugLogSink(FOldSink); }
  TTempFolder FTemp;
  TDebugLogSink FOldSink;
};

TEST_F(TTextureKeysFixture, KeysRoundTripAndAnExistingPictureBecomesAPictureFileImage)
{
  TQVRTexture T(nullptr);
  TQVRParserStruct Node;
  Node.SetValue("image", ".\\rock.bmp");
  // Setting names are matched without regard to case.
  Node.SetValue("minfilter", "MINEAREST");
  // An unknown name is no error; the filter keeps its linear setting.
  Node.SetValue("magfilter", "no such filter");
  Node.SetValue("disabled", "False");
  Node.SetValue("texturewrap", "twNone");
  ASSERT_TRUE(T.LoadFromParserStruct(&Node));
  EXPECT_EQ(T.ImageClassName(), "TQVRPicFileImage");
  EXPECT_EQ(T.Image()->GetWidth(), 0);   // named, not read
  EXPECT_FALSE(T.Disabled());
  EXPECT_EQ(T.MinFilter(), miNearest);
  EXPECT_EQ(T.MagFilter(), maLinear);
  EXPECT_EQ(T.TextureWrap(), twNone);
  EXPECT_EQ(T.MappingSCoordinates()->X(), 1.0f);
  EXPECT_EQ(T.MappingSCoordinates()->Y(), 1.0f);   // a missing key gives (1, 1, 1, 0)

  TQVRParserStruct Saved;
  T.SaveToParserStruct(&Saved);
  TQVRTexture Back(nullptr);
  Back.LoadFromParserStruct(&Saved);
  TQVRParserStruct Again;
  // Saves what was just loaded from the first save. Equal bytes mean that no written setting was
  // lost or altered on the way through loading.
  Back.SaveToParserStruct(&Again);
  String A, B;
  Saved.SaveToBytes(A);
  Again.SaveToBytes(B);
  EXPECT_EQ(A, B);

  TQVRParserStruct Missing;
  Missing.SetValue("image", ".\\gone.bmp");
  // The key asks for an enabled texture, yet the missing picture must leave it disabled.
  Missing.SetValue("disabled", "False");
  Back.LoadFromParserStruct(&Missing);
  EXPECT_TRUE(Back.Disabled());
  TQVRParserStruct Dds;
  // No such file was written, so the class follows from the extension alone, in either case.
  Dds.SetValue("image", ".\\x.DDS");
  Back.LoadFromParserStruct(&Dds);
  EXPECT_EQ(Back.ImageClassName(), "TQVRDDSImage");
  EXPECT_FALSE(Back.LoadFromParserStruct(nullptr));
}

TEST_F(TQVRTextureOnMesa, ADisabledTextureOnlySwitchesTexturingOff)
{
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  TQVRTexture T(nullptr);
  T.SetImageClassName("TQVRBlankImage");
  // A new texture is disabled, so it has to be switched on before Apply can enable the 2D state.
  T.SetDisabled(false);
  T.Apply(Rci);
  EXPECT_TRUE(Cache.StateEnabled(glsTexture2D));
  T.Revert(Rci);
  EXPECT_FALSE(Cache.StateEnabled(glsTexture2D));

  // Rectangle texturing is switched on by hand, and 2D texturing is off after the Revert above.
  // The disabled texture must clear whichever was left on.
  Cache.EnableState(glsTextureRect);
  TQVRTexture Off(nullptr);   // a new texture is disabled
  Off.SetImageClassName("TQVRBlankImage");
  Off.Apply(Rci);
  EXPECT_FALSE(Cache.StateEnabled(glsTexture2D));
  EXPECT_FALSE(Cache.StateEnabled(glsTextureRect));
  EXPECT_FALSE(Off.IsHandleAllocated());   // nothing bound or uploaded
  // Switched on again so that a Revert which wrongly cleared it would be noticed.
  Cache.EnableState(glsTexture2D);
  Off.Revert(Rci);                          // nothing when disabled
  EXPECT_TRUE(Cache.StateEnabled(glsTexture2D));
}
