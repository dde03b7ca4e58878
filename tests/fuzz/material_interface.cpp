// material_interface.cpp - fuzz target: material library interface files and interface list files.
// The first byte picks the reader (even: interface, odd: list); the rest is the file. A list's items
// load their interfaces from the scratch folder, and interfaces link to each other; nothing reaches
// GL. A file that loads saves as text that loads and saves the same again.
// fuzz-link: game_material_interface
#include "fuzz_support.h"
#include "game/materials/material_interface.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"

namespace {

void MaterialInterfaceSetUp()
{
  static const bool Done = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    return true;
  }();
  (void)Done;
}

template <class T> String MaterialInterfaceSaved(const T& AObject)
{
  TStringStream Stream;
  AObject.SaveToStream(&Stream);
  return Stream.DataString();
}

template <class T> void MaterialInterfaceRoundTrip(const T& AFirst)
{
  const String Saved = MaterialInterfaceSaved(AFirst);
  T Again;
  TStringStream In(Saved);
  Again.LoadFromStream(&In);
  FuzzCheck(MaterialInterfaceSaved(Again) == Saved, "a saved file loads and saves the same again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  MaterialInterfaceSetUp();
  if (ASize == 0)
    return 0;
  const String Input = FuzzBytes(AData + 1, ASize - 1);
  TStringStream Stream(Input);
  if (AData[0] % 2 == 0) {
    TXMaterialLibraryInterface Interface;
    Interface.LoadFromStream(&Stream);
    TXMaterialLibraryInterface Linked;
    Linked.SetLinkToMaterialLibraryInterface(&Interface);
    FuzzCheck(Linked.GetCountMaterials() == Interface.GetCountMaterials(), "a linked interface shares the materials");
    MaterialInterfaceRoundTrip(Interface);
    return 0;
  }
  FuzzWriteScratchFile("input.mli", Input);
  TXMaterialLibraryInterfaceCollection List;
  List.LoadFromStream(&Stream);
  // Bounded: every item reads the same scratch file at most once.
  for (Integer I = 0; I < List.GetCount() && I < 8; ++I)
    List.GetItem(I)->SetMaterialLibraryInterfaceLoaded(true);
  if (List.GetCount() > 1)
    List.GetItem(1)->MaterialLibraryInterface()->SetLinkToMaterialLibraryInterface(List.GetItem(0)->MaterialLibraryInterface());
  MaterialInterfaceRoundTrip(List);
  List.UnloadAll();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  MaterialInterfaceSetUp();
  TXMaterialLibraryInterface Interface;
  Interface.AddMaterial("Rock")->SetTag(3);
  Interface.AddMaterial("Sand")->SetTexture2Name("Rock");
  TXMaterialLibraryInterfaceCollection List;
  List.AddItem("Brushes", ".\\input.mli");
  List.AddItem("Decals", "..\\outside.mli");
  return {{"interface.mli", String(1, char(0)) + MaterialInterfaceSaved(Interface)},
          {"list.cfg", String(1, char(1)) + MaterialInterfaceSaved(List)}};
}
