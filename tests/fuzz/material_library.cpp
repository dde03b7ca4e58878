// material_library.cpp - fuzz target: material libraries in their binary form (with embedded BMP
// pictures) and, for input that does not begin with an integer tag, their text file form read
// from the program folder. No picture file is read while a library loads, and nothing reaches GL.
// A binary library that loads saves as bytes that load and save the same again; a library file
// does so once its placeholders have been saved (see below).
// fuzz-link: qvr_scene
#include "fuzz_support.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"

namespace {

String MaterialLibraryBinary(TQVRMaterialLibrary& ALibrary)
{
  TStringStream Stream;
  ALibrary.WriteToStream(&Stream);
  return Stream.DataString();
}

String MaterialLibraryText(TQVRMaterialLibrary& ALibrary)
{
  ALibrary.SaveToFile(".\\saved.mtl");
  return FuzzReadFile(FuzzScratchFolder() + "/saved.mtl");
}

void MaterialLibraryReadText(TQVRMaterialLibrary& ALibrary, const String& AText)
{
  FuzzWriteScratchFile("input.mtl", AText);
  ALibrary.LoadFromFile(".\\input.mtl");
}

// Made on first use, not during static initialisation: the path layer's own globals may not be
// made yet then.
void MaterialLibrarySetUp()
{
  static const bool Done = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    return true;
  }();
  (void)Done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  MaterialLibrarySetUp();
  const String Input = FuzzBytes(AData, ASize);
  TQVRMaterialLibrary Library(nullptr);
  if (!Input.empty() && Input[0] >= 2 && Input[0] <= 4) {
    TStringStream Stream(Input);
    try {
      Library.ReadFromStream(&Stream);
    } catch (const Exception&) {
      return 0;
    }
    const String Saved = MaterialLibraryBinary(Library);
    TQVRMaterialLibrary Again(nullptr);
    TStringStream Back(Saved);
    try {
      Again.ReadFromStream(&Back);
    } catch (const Exception& E) {
      FuzzFail("a saved binary library reads again: " + E.Message());
    }
    FuzzCheck(MaterialLibraryBinary(Again) == Saved, "a saved binary library saves the same bytes");
    return 0;
  }
  // Why the text is compared from the second save on: the first load may make placeholders for
  // second textures that the file does not define (enabled, without a picture). Saved, they are
  // ordinary sections, which load by the file's rule that a texture whose picture is missing is
  // disabled. From then on a save must read back as it was written.
  MaterialLibraryReadText(Library, Input);
  TQVRMaterialLibrary Once(nullptr);
  MaterialLibraryReadText(Once, MaterialLibraryText(Library));
  const String Saved = MaterialLibraryText(Once);
  TQVRMaterialLibrary Again(nullptr);
  MaterialLibraryReadText(Again, Saved);
  FuzzCheck(MaterialLibraryText(Again) == Saved, "a saved library file saves the same text after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  MaterialLibrarySetUp();
  TQVRMaterialLibrary Library(nullptr);
  TQVRLibMaterial* Rock = Library.CreateTextureMaterial("Rock", ".\\rock.bmp", false);
  Rock->SetTag(7);
  Rock->TextureScale()->SetVector(2, 3, 1);
  Rock->Material()->SetBlendingMode(bmAdditive);
  Rock->Material()->FrontProperties()->SetShininess(40);
  TQVRLibMaterial* Sand = Library.CreateTextureMaterial("Sand", ".\\sand.dds", false);
  Sand->SetTexture2Name("Rock");
  Sand->ShaderTexEx()->Add()->SetLibName("Rock");
  const String Text = MaterialLibraryText(Library);

  TQVRMaterialLibrary Binary(nullptr);
  TQVRLibMaterial* Plain = Binary.Materials()->Add();
  Plain->SetName("Plain");
  Plain->Material()->FrontProperties()->Diffuse()->SetRGBA(1, 0.5f, 0.25f, 0.75f);
  Plain->SetTexture2Name("Painted");
  TBitmap Picture(2, 2);
  TQVRLibMaterial* Painted = Binary.CreateBitmapMaterial("Painted", &Picture);
  Painted->Material()->GetTextureEx()->Add()->SetTextureIndex(3);
  return {{"library.mtl", Text}, {"library.bin", MaterialLibraryBinary(Binary)}};
}
