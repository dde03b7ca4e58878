// component_stream.cpp - fuzz target: component streams ("TPF0", a root component, its
// properties, collections, binary and named properties, child components and references between
// them) read with the class found in the registry: a material library, or the filer tests'
// component that has a property of every kind. What reads writes a stream that reads and writes
// the same again.
// fuzz-link: qvr_scene
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/filer_fixture.h"

namespace {

const bool ComponentStreamRegistered = (TRegisterStreamed(), RegisterClass(&TQVRMaterialLibrary::StaticClass()), true);

String ComponentStreamSaved(TComponent* ARoot)
{
  TStringStream Stream;
  TWriter::WriteComponentToStream(&Stream, ARoot);
  return Stream.DataString();
}

std::unique_ptr<TComponent> ComponentStreamRead(const String& AData)
{
  TStringStream Stream(AData);
  return std::unique_ptr<TComponent>(TReader::ReadComponentFromStream(&Stream, nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)ComponentStreamRegistered;
  std::unique_ptr<TComponent> Root;
  try {
    Root = ComponentStreamRead(FuzzBytes(AData, ASize));
  } catch (const Exception&) {
    return 0;
  }
  FuzzCheck(Root != nullptr, "a stream that reads gives a root component");
  const String Saved = ComponentStreamSaved(Root.get());
  std::unique_ptr<TComponent> Again;
  try {
    Again = ComponentStreamRead(Saved);
  } catch (const Exception& E) {
    FuzzFail("a written component stream reads again: " + E.Message());
  }
  FuzzCheck(ComponentStreamSaved(Again.get()) == Saved, "a written component stream writes the same again");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TStreamed Root(nullptr);
  Root.SetName("Root");
  Root.SetCount(-300);
  Root.SetBig(Int64(1) << 40);
  Root.SetEnabled(false);
  Root.SetShade(shNone);
  Root.SetFlags({flA, flC});
  Root.SetRatio(0.1);
  Root.SetScale(2.5f);
  Root.SetCaption("caption");
  Root.SetHint(u"\u041F\u0440\u0438");
  Root.Blob = String("\0\1\2", 3);
  Root.Note = "remember";
  static_cast<TStreamItem*>(Root.Items()->Add())->SetCaption("first");
  static_cast<TStreamItem*>(Root.Items()->Add())->SetWidth(7);
  auto* Child = new TStreamed(&Root);
  Child->SetName("Child");
  Child->SetBuddy(&Root);
  auto* Other = new TStreamed(&Root);
  Other->SetName("Other");
  Other->SetBuddy(Child);

  TQVRMaterialLibrary Library(nullptr);
  Library.SetName("Library");
  Library.SetTexturePaths("textures");
  TQVRLibMaterial* Rock = Library.CreateTextureMaterial("Rock", ".\\rock.bmp", false);
  Rock->SetTag(3);
  Rock->TextureScale()->SetVector(2, 2, 1);
  Rock->Material()->FrontProperties()->Diffuse()->SetRGBA(0.5f, 0.5f, 0.5f, 1);
  Library.Materials()->Add()->SetName("Sand");
  return {{"part.bin", ComponentStreamSaved(&Root)}, {"library.bin", ComponentStreamSaved(&Library)}};
}
