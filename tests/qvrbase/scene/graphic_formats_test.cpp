// graphic_formats_test.cpp - the graphic-format registry: lookup by extension, loading through the
// engine file system, registration order.
#include "qvrbase/scene/graphic_formats.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

class TGraphicFormatsFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([](TDebugLogKind, const String&) {});
  }
  void TearDown() override { SetDebugLogSink(FOldSink); }
  void WriteBitmap(const String& AName, Integer AWidth, Integer AHeight)
  {
    TBitmap B(AWidth, AHeight);
    B.SaveToFile(FTemp.Str() + "/" + AName);
  }

  TTempFolder FTemp;
  TDebugLogSink FOldSink;
};

// A bitmap class of its own, to take an extension over.
class TOtherBitmap : public TBitmap
{
public:
  // The metaclass is a function-local static, so it has one address for the whole run, and the
  // registry and the tests can compare classes by pointer.
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TOtherBitmap", &TBitmap::StaticClass(), FactoryOf<TOtherBitmap>());
    return M;
  }
  // Without this override an object would report its base's class, and the test of the newest
  // registration couldn't tell the two apart.
  TClass ClassType() const override { return &StaticClass(); }
};

}  // namespace

TEST(TQVRGraphicFormats, FindsClassesByTheExtensionOfTheLastComponent)
{
  struct TCase { const char* Name; TGraphicClass Class; };
  // Case is ignored, and the dot must lie in the last path component: in a.b\c it belongs to the
  // folder. An empty extension and an unregistered one both give null.
  const TCase Cases[] = {
      {"texture.JPG", &TJPEGImage::StaticClass()}, {"texture.jpg", &TJPEGImage::StaticClass()},
      {".\\data\\x.Bmp", &TBitmap::StaticClass()}, {"x.ico", &TIcon::StaticClass()},
      {"x.wmf", &TMetafile::StaticClass()},        {"texture", nullptr},
      {"texture.", nullptr},                       {"a.b\\c", nullptr},
      {"x.tga", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FindGraphicClassForFile(C.Name), C.Class);
  }
  EXPECT_EQ(GraphicFormats().Items(0)->Extension, "wmf");
  EXPECT_EQ(GraphicFormats().Items(4)->Extension, "jpg");
}

TEST_F(TGraphicFormatsFixture, LoadsThroughTheEngineFileSystemAndLeavesThePictureOnFailure)
{
  // The file on disk is Rock.bmp while the name asked for is rock.BMP, so the lookup has to ignore
  // case.
  WriteBitmap("Rock.bmp", 4, 2);
  TPicture Picture;
  EXPECT_TRUE(TQVRGraphicFormats::LoadPicture(".\\rock.BMP", &Picture));
  EXPECT_EQ(Picture.Width(), 4);
  // An unknown extension, a missing file and a null picture each return false instead of throwing,
  // and the width of 4 below shows the loaded picture is still there.
  EXPECT_FALSE(TQVRGraphicFormats::LoadPicture(".\\rock.xyz", &Picture));
  EXPECT_FALSE(TQVRGraphicFormats::LoadPicture(".\\missing.bmp", &Picture));
  EXPECT_FALSE(TQVRGraphicFormats::LoadPicture(".\\rock.bmp", nullptr));
  EXPECT_EQ(Picture.Width(), 4);

  // A stream given is read; the name only chooses the class.
  TMemoryStream Stream;
  TBitmap(8, 8).SaveToStream(&Stream);
  // Saving leaves the stream at its end, so it's rewound before the load reads from it.
  Stream.SetPosition(0);
  EXPECT_TRUE(TQVRGraphicFormats::LoadPicture(".\\nowhere\\x.bmp", &Picture, &Stream));
  EXPECT_EQ(Picture.Width(), 8);

  // A JPEG named .bmp fails with the file's name and what it really is; the picture keeps its graphic.
  TStringStream Jpeg(String("\xFF\xD8\xFF\xE0", 4) + String(40, '\0'));
  try {
    TQVRGraphicFormats::LoadPicture("fake.bmp", &Picture, &Jpeg);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_EQ(E.Message(), "fake.bmp: Bitmap image is not valid: the data is a JPEG picture, not BMP");
  }
  EXPECT_EQ(Picture.Width(), 8);
  TStringStream Meta("\xD7\xCD\xC6\x9A");
  EXPECT_THROW(TQVRGraphicFormats::LoadPicture("a.wmf", &Picture, &Meta), EInvalidGraphic);
}

TEST_F(TGraphicFormatsFixture, TheNewestRegistrationOfAnExtensionWins)
{
  WriteBitmap("x.bmp", 4, 4);
  // The built-in entry for bmp stays registered behind this one.
  RegisterGraphicFormat("bmp", "Other", &TOtherBitmap::StaticClass());
  TPicture Picture;
  ASSERT_TRUE(TQVRGraphicFormats::LoadPicture(".\\x.bmp", &Picture));
  EXPECT_EQ(Picture.Graphic()->ClassName(), "TOtherBitmap");
  EXPECT_EQ(TPicture::GraphicClassForExtension("bmp"), &TOtherBitmap::StaticClass());
  // Removing the class uncovers the earlier bmp entry again, for loading as well as for TPicture's
  // lookup.
  UnregisterGraphicClass(&TOtherBitmap::StaticClass());
  ASSERT_TRUE(TQVRGraphicFormats::LoadPicture(".\\x.bmp", &Picture));
  EXPECT_EQ(Picture.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(TPicture::GraphicClassForExtension("bmp"), &TBitmap::StaticClass());
}
