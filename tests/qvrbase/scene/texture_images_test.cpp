// texture_images_test.cpp - image classes, description files, on-demand reading and the registries.
#include "qvrbase/scene/texture_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/textures.h"
#include "rtl/string_list.h"
#include "test_support.h"

namespace {

// Makes a temporary folder the program folder, so a name such as ".\rock.bmp" resolves inside it,
// and collects log messages in FLog.
class TTextureImagesFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    // The sink captures this, so TearDown must put the old one back before the fixture is
    // destroyed.
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { FLog.push_back(AMessage); });
  }
  void TearDown() override { SetDebugLogSink(FOldSink); }
  // TColor keeps red in its low byte, so the default colour is pure red. An existing file of the
  // same name is replaced, which lets a test change a picture between two reads.
  void WriteBitmap(const String& AName, Integer AWidth, Integer AHeight, TColor AColor = 0x0000FF)
  {
    TBitmap B(AWidth, AHeight);
    for (Integer Y = 0; Y < AHeight; ++Y)
      for (Integer X = 0; X < AWidth; ++X)
        B.SetPixel(X, Y, AColor);
    B.SaveToFile(FTemp.Str() + "/" + AName);
  }
  void WriteText(const String& AName, const String& AText)
  {
    // Binary mode keeps line ends and zero bytes as given. The unnamed stream closes at the end of
    // the statement, so the file is complete before anything reads it.
    std::ofstream(FTemp.Path() / AName, std::ios::binary) << AText;
  }

  TTempFolder FTemp;
  TDebugLogSink FOldSink;
  std::vector<String> FLog;
};

}  // namespace

TEST(TQVRTextureImage, RegistryFindsClassesByExactNameInRegistrationOrder)
{
  EXPECT_EQ(FindTextureImageClass("TQVRPicFileImage"), &TQVRPicFileImage::StaticClass());
  EXPECT_EQ(FindTextureImageClass("tqvrpicfileimage"), nullptr);
  TStringList Names;
  GetTextureImageClassNames(Names);
  // At least seven, because further classes may be registered after these. ASSERT stops the test
  // before the loop could index past the end of a shorter list.
  ASSERT_GE(Names.Count(), 7);
  const char* Expected[7] = {"Blank Image", "Persistent Image", "PicFile Image", "CubeMap Image",
                             "FloatData Image", "DDS Image", "Reference to Image"};
  for (int I = 0; I < 7; ++I)
    EXPECT_EQ(Names.Strings(I), Expected[I]);
  EXPECT_EQ(Names.Objects(5), (void*)&TQVRDDSImage::StaticClass());
}

TEST(TQVRTextureImage, EditingWithoutAnEditorSaysSoAndAnEditorDecides)
{
  String Shown;
  auto Old = PlatformUIHooks().ShowInformation;
  // The hook refers to the local Shown, so the old hook has to be back in place before this test
  // returns.
  PlatformUIHooks().ShowInformation = [&](const String& AText) { Shown = AText; };
  TQVRDDSImage Dds(nullptr);
  EXPECT_FALSE(Dds.Edit());
  EXPECT_EQ(Shown, "TQVRDDSImage: editing not supported.");
  struct TSizer : TQVRTextureImageEditor
  {
    // The cast is unchecked and is right only because this editor is registered for TQVRBlankImage
    // alone.
    bool Edit(TQVRTextureImage* AImage) override { static_cast<TQVRBlankImage*>(AImage)->SetWidth(12); return true; }
  } Editor;
  RegisterTextureImageEditor(&TQVRBlankImage::StaticClass(), &Editor);
  TQVRBlankImage Blank(nullptr);
  TQVRFloatDataImage Float(nullptr);
  EXPECT_TRUE(Blank.Edit());
  EXPECT_EQ(Blank.Width(), 12);
  EXPECT_FALSE(Float.Edit());   // an exact class match only
  UnregisterTextureImageEditor(&Editor);
  // Removing an editor that is no longer registered must be accepted quietly.
  UnregisterTextureImageEditor(&Editor);
  EXPECT_FALSE(Blank.Edit());
  PlatformUIHooks().ShowInformation = Old;
}

TEST_F(TTextureImagesFixture, BlankImagesKeepAMinimumSizeAndReadTheirDescriptionFiles)
{
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRBlankImage");
  auto* Blank = static_cast<TQVRBlankImage*>(Texture.Image());
  Blank->SetWidth(0);
  EXPECT_EQ(Blank->Width(), 1);
  Blank->SetHeight(-5);
  EXPECT_EQ(Blank->Height(), 1);
  EXPECT_EQ(Blank->GetDescription(), "Blank Image (1 x 1)");
  // The 77 marks this buffer: it survives while the buffer is kept and reads 0 once a new one is
  // made.
  Blank->GetPixels(0x0DE1)->Data()[0] = 77;
  Blank->SetWidth(-5);   // still 1: the buffer is not invalidated
  Blank->SetHeight(1);
  EXPECT_EQ(Blank->GetPixels(0x0DE1)->Data()[0], 77);
  // The width ends where it began, but 1 to 2 and 2 to 1 are both real changes, so the marked
  // buffer is dropped.
  Blank->SetWidth(2);
  Blank->SetWidth(1);
  EXPECT_EQ(Blank->GetPixels(0x0DE1)->Data()[0], 0);
  Blank->ReleasePixels();
  // The keys are read without a section line too, although SaveToFile writes one.
  WriteText("size.txt", "Width=64\r\nHeight=32");
  Blank->LoadFromFile(".\\size.txt");
  EXPECT_EQ(Blank->Width(), 64);
  EXPECT_EQ(Blank->Height(), 32);
  // A missing description file raises nothing and leaves the size alone.
  Blank->LoadFromFile(".\\missing.txt");
  EXPECT_EQ(Blank->Width(), 64);
  Blank->SaveToFile(".\\out.txt");
  std::ifstream In(FTemp.Path() / "out.txt", std::ios::binary);
  EXPECT_EQ(String(std::istreambuf_iterator<char>(In), {}), "[BlankImage]\r\nWidth=64\r\nHeight=32");
  WriteText("bad.txt", "[BlankImage]\r\nWidth=lots");
  EXPECT_THROW(Blank->LoadFromFile(".\\bad.txt"), EConvertError);
  WriteText("huge.txt", "Width=100000\r\nHeight=100000");
  // 100000 * 100000 is ten thousand million pixels, more than 32 bits can count. The load is
  // refused as a whole and the earlier 64 stays.
  EXPECT_THROW(Blank->LoadFromFile(".\\huge.txt"), EConvertError);
  EXPECT_EQ(Blank->Width(), 64);
  TQVRBitmap32* Pixels = Blank->GetPixels(0x0DE1);
  ASSERT_NE(Pixels, nullptr);
  EXPECT_EQ(Pixels->Width(), 64);
  // Until it is released, the same buffer is handed out again.
  EXPECT_EQ(Blank->GetPixels(0x0DE1), Pixels);
}

TEST_F(TTextureImagesFixture, PictureFilesAreReadAtEachUploadAndAMissingOneGivesAnEmptyImage)
{
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRPicFileImage");
  auto* Image = static_cast<TQVRPicFileImage*>(Texture.Image());
  // The file does not exist yet. Setting the name reads nothing, and the later read gives an empty
  // bitmap, not a null pointer.
  Image->SetPictureFileName(".\\rock.bmp");
  TQVRBitmap32* Pixels = Image->GetPixels(0x0DE1);
  ASSERT_NE(Pixels, nullptr);
  EXPECT_TRUE(Pixels->IsEmpty());
  Image->ReleasePixels();

  // The file has a capital R while the image asks for "rock.bmp", so the lookup must ignore case.
  WriteBitmap("Rock.bmp", 8, 4);
  Image->Invalidate();
  Pixels = Image->GetPixels(0x0DE1);
  ASSERT_EQ(Pixels->Width(), 8);
  EXPECT_EQ(Pixels->Data()[0], 255);   // red
  EXPECT_EQ(Image->GetWidth(), 0);     // only the buffer holds the pixels
  Image->ReleasePixels();

  WriteBitmap("Rock.bmp", 4, 4, 0x00FF00);
  // No Invalidate this time: releasing the buffer is enough to have the file read again, and the
  // width goes from 8 to 4.
  Pixels = Image->GetPixels(0x0DE1);
  EXPECT_EQ(Pixels->Width(), 4);
  EXPECT_EQ(Pixels->Data()[1], 255);   // the file is read again
}

TEST_F(TTextureImagesFixture, NamesThatLeaveTheGameFoldersAreRefusedWithALogLine)
{
  WriteBitmap("inside.bmp", 4, 4);
  TQVRPicFileImage Image(nullptr);
  // The names climb out directly, climb out through a subfolder (one level down, two up), start at
  // the root with either slash, or name a drive.
  for (const char* Name : {"..\\outside.bmp", "a\\..\\..\\x.bmp", "\\etc\\x.bmp", "/etc/x.bmp", "c:\\x.bmp"}) {
    SCOPED_TRACE(Name);
    // Emptied for each name, so that the last line must come from the name being tried.
    FLog.clear();
    Image.SetPictureFileName(Name);
    TQVRBitmap32* Pixels = Image.GetPixels(0x0DE1);
    EXPECT_TRUE(Pixels->IsEmpty());
    ASSERT_FALSE(FLog.empty());
    EXPECT_NE(FLog.back().find("refused"), String::npos);
    EXPECT_NE(FLog.back().find(Name), String::npos);
    Image.ReleasePixels();
  }
  Image.SetPictureFileName("sub\\..\\inside.bmp.x");
  Image.SetPictureFileName(".\\inside.bmp");
  // An earlier refusal does not stick to the image: an ordinary name is read afterwards.
  EXPECT_EQ(Image.GetPixels(0x0DE1)->Width(), 4);
}

TEST_F(TTextureImagesFixture, PersistentImagesReadAtOnceAndRaiseForMissingFiles)
{
  WriteBitmap("p.bmp", 4, 2);
  TQVRPersistentImage Image(nullptr);
  Image.LoadFromFile(".\\p.bmp");
  // The width is known without a call to GetPixels, because LoadFromFile has already read the
  // picture.
  EXPECT_EQ(Image.GetWidth(), 4);
  try {
    Image.LoadFromFile(".\\gone.bmp");
    ADD_FAILURE();
  } catch (const ETexture& E) {
    EXPECT_EQ(E.Message(), "Could not open file: .\\gone.bmp");
  }
  // The failed load also drops the picture loaded before it, whose width was 4.
  EXPECT_EQ(Image.GetWidth(), 0);
}

TEST_F(TTextureImagesFixture, DdsImagesDecodeOnceAndLeaveMissingFilesWithoutData)
{
  String Header(128, '\0');
  Header.replace(0, 4, "DDS ");
  // Writes V with its lowest byte first: 0x1000 at offset 108 becomes the bytes 00 10 00 00.
  auto Put = [&](size_t At, Cardinal V) { for (int I = 0; I < 4; ++I) Header[At + I] = char(V >> (8 * I)); };
  Put(12, 4); Put(16, 4); Put(20, 8); Put(28, 1); Put(80, 4); Put(108, 0x1000);
  Header.replace(84, 4, "DXT1");
  // The length 8 is needed because the data begins with a zero byte, where a plain literal would
  // end.
  WriteText("t.dds", Header + String("\x00\xF8\x00\x00\x00\x00\x00\x00", 8));   // all red
  TQVRDDSImage Image(nullptr);
  Image.SetDDSFileName(".\\missing.dds");
  // Unlike a picture file image, a missing DDS file gives no bitmap at all, while the compressed
  // image object is still there but holds no data.
  EXPECT_EQ(Image.GetPixels(0x0DE1), nullptr);
  EXPECT_FALSE(Image.GetCompressedImage(0x0DE1)->HasData());
  Image.SetDDSFileName(".\\T.DDS");
  TQVRBitmap32* Pixels = Image.GetPixels(0x0DE1);
  ASSERT_NE(Pixels, nullptr);
  EXPECT_EQ(Pixels->Width(), 4);
  // Full red in a five-bit channel is 31, and 31 * 8 = 248; the decoder does not stretch it to
  // 255.
  EXPECT_EQ(Pixels->Data()[0], 248);
  EXPECT_EQ(Pixels->Data()[2], 0);
  EXPECT_EQ(Image.GetWidth(), 4);
}

TEST_F(TTextureImagesFixture, CubeMapsChooseTheFaceByTargetAndRoundTripTheirFile)
{
  TQVRCubeMapImage Cube(nullptr);
  for (Integer F = 0; F < 6; ++F) {
    TBitmap B(4, 4);
    // Each face gets its own red value, 0x10 for face 0 up to 0x60 for face 5, so the first byte
    // of a buffer tells which face was chosen. B ends with each pass, so the picture must keep its
    // own copy.
    B.SetPixel(0, 0, 0x10 * (F + 1));
    Cube.Picture(F)->SetGraphic(&B);
  }
  EXPECT_EQ(TQVRCubeMapImage::FaceOfTarget(0x8515), 0);
  EXPECT_EQ(TQVRCubeMapImage::FaceOfTarget(0x851A), 5);
  // The face is the distance from 0x8515, and a target outside the six gives face 0.
  EXPECT_EQ(TQVRCubeMapImage::FaceOfTarget(0x0DE1), 0);
  // Faces keep the top row first: pixel (0, 0) starts the buffer.
  EXPECT_EQ(Cube.GetPixels(0x8518)->Data()[0], 0x40);
  EXPECT_EQ(Cube.GetPixels(0x1234)->Data()[0], 0x10);
  Cube.SaveToFile(".\\cube.cub");
  TQVRCubeMapImage Back(nullptr);
  Back.LoadFromFile(".\\cube.cub");
  EXPECT_EQ(Back.GetWidth(), 4);
  EXPECT_EQ(Back.GetPixels(0x851A)->Data()[0], 0x60);
  // The length keeps the leading zero byte. The file stops straight after "BM", and such a cut
  // picture must raise instead of loading in part.
  WriteText("short.cub", String("\x00\x01", 2) + "BM");
  EXPECT_THROW(Back.LoadFromFile(".\\short.cub"), EInvalidGraphic);
}

TEST(TQVRRefTextureImage, ForwardsToItsImageOrGivesNothing)
{
  TQVRRefTextureImage Ref(nullptr);
  EXPECT_EQ(Ref.GetWidth(), 0);
  EXPECT_EQ(Ref.GetHeight(), 0);
  EXPECT_EQ(Ref.GetPixels(0x0DE1), nullptr);
  EXPECT_EQ(Ref.GetCompressedImage(0x0DE1), nullptr);
  TQVRBlankImage Blank(nullptr);
  Blank.SetWidth(16);
  Ref.SetReferencedImage(&Blank);
  EXPECT_EQ(Ref.GetWidth(), 16);
  // The same pointer comes back, so the reference hands on the other image's buffer and makes no
  // copy.
  EXPECT_EQ(Ref.GetPixels(0x0DE1), Blank.GetPixels(0x0DE1));
}
