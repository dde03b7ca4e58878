// texture_image_files.cpp - fuzz target: the files of texture images and of the texture library,
// read from the program folder as a texture reads them: the cube-map file (a 16-bit word and six
// BMP pictures), the size file of blank and float-data images ("Width=", "Height=" lines) and the
// texture library file (sections of "LibTextureName" and texture keys). The first byte of the
// input picks the kind; nothing reaches GL and no picture named by a texture is read.
// What loads saves as a file that loads to the same again.
// fuzz-link: qvr_scene
#include "fuzz_support.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

void TextureFilesSetUp()
{
  static const bool Done = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    return true;
  }();
  (void)Done;
}

String TextureFilesCubeSizes(TQVRCubeMapImage& AImage)
{
  String Sizes;
  for (Integer F = 0; F < 6; ++F)
    Sizes += Format("%dx%d ", AImage.Picture(F)->Width(), AImage.Picture(F)->Height());
  return Sizes;
}

// Loads ABytes as an image file of the given extension; what loads saves, loads again and answers
// ASame(loaded, again).
template <class TImage, class TSame>
void TextureFilesRoundTrip(const String& ABytes, const String& AExtension, const String& AWhat, TSame ASame)
{
  FuzzWriteScratchFile("input." + AExtension, ABytes);
  TImage Image(nullptr);
  try {
    Image.LoadFromFile(".\\input." + AExtension);
  } catch (const Exception&) {
    return;
  }
  Image.SaveToFile(".\\saved." + AExtension);
  TImage Again(nullptr);
  try {
    Again.LoadFromFile(".\\saved." + AExtension);
  } catch (const Exception& E) {
    FuzzFail("a saved " + AWhat + " reads again: " + E.Message());
  }
  FuzzCheck(ASame(Image, Again), "a saved " + AWhat + " keeps its sizes");
}

void TextureFilesCube(const String& ABytes)
{
  TextureFilesRoundTrip<TQVRCubeMapImage>(ABytes, "cube", "cube map", [](TQVRCubeMapImage& A, TQVRCubeMapImage& B) {
    return TextureFilesCubeSizes(A) == TextureFilesCubeSizes(B);
  });
}

template <class TImage>
void TextureFilesSize(const String& ABytes)
{
  TextureFilesRoundTrip<TImage>(ABytes, "img", "image size file",
                                [](TImage& A, TImage& B) { return A.Width() == B.Width() && A.Height() == B.Height(); });
}

String TextureFilesLibraryText(TQVRTextureLibrary& ALibrary)
{
  ALibrary.SaveToFile(".\\saved.tex");
  return FuzzReadFile(FuzzScratchFolder() + "/saved.tex");
}

void TextureFilesLibrary(const String& ABytes)
{
  FuzzWriteScratchFile("input.tex", ABytes);
  TQVRTextureLibrary Library(nullptr);
  Library.LoadFromFile(".\\input.tex");
  // Why from the second save on: a texture whose picture is missing loads disabled, whatever its
  // "disabled" key said; a saved library says so and reads back as written.
  const String First = TextureFilesLibraryText(Library);
  TQVRTextureLibrary Once(nullptr);
  FuzzWriteScratchFile("input.tex", First);
  Once.LoadFromFile(".\\input.tex");
  const String Saved = TextureFilesLibraryText(Once);
  TQVRTextureLibrary Again(nullptr);
  FuzzWriteScratchFile("input.tex", Saved);
  Again.LoadFromFile(".\\input.tex");
  FuzzCheck(Again.Count() == Once.Count(), "a saved texture library keeps its textures");
  FuzzCheck(TextureFilesLibraryText(Again) == Saved, "a saved texture library saves the same text");
}

String TextureFilesBmp(Integer AWidth, Integer AHeight)
{
  TBitmap Bitmap;
  Bitmap.SetSize(AWidth, AHeight);
  TStringStream Stream;
  Bitmap.SaveToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TextureFilesSetUp();
  if (ASize == 0)
    return 0;
  const String Body = FuzzBytes(AData + 1, ASize - 1);
  switch (AData[0] % 4) {
    case 0: TextureFilesCube(Body); break;
    case 1: TextureFilesSize<TQVRBlankImage>(Body); break;
    case 2: TextureFilesSize<TQVRFloatDataImage>(Body); break;
    default: TextureFilesLibrary(Body); break;
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  String Cube = String("\0", 1) + String("\0\1", 2);
  for (int F = 0; F < 6; ++F)
    Cube += TextureFilesBmp(4, 4);
  const String Library = String("\3") +
                         "section.begin\r\n  LibTextureName = rock\r\n  image = rock.bmp\r\n  disabled = False\r\n"
                         "  texturemode = tmModulate\r\nsection.end\r\nsection.begin\r\n  LibTextureName = sand\r\n"
                         "  mappingmode = tmmSphere\r\nsection.end\r\n";
  return {{"cube-4x4.bin", Cube},
          {"blank-64x32.bin", String("\1") + "[BlankImage]\r\nWidth=64\r\nHeight=32"},
          {"float-no-section.bin", String("\2") + "Height=8\r\nWidth=16"},
          {"library-two.bin", Library}};
}
