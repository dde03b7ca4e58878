// object_list.cpp - fuzz target: an archive of a persistent object list holding items of mixed
// classes (vector lists, nil items, lists of lists). What loads writes an archive that loads into
// the same archive again; what fails must free everything it made (LeakSanitizer watches).
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/class_registry.h"

namespace {

const bool ObjectListRegistered = (RegisterClass(&TPersistentObjectList::StaticClass()), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)ObjectListRegistered;
  auto* List = new TPersistentObjectList();
  if (FuzzLoadFromString(*List, FuzzBytes(AData, ASize))) {
    const String Saved = List->SaveToString();
    auto* Again = new TPersistentObjectList();
    FuzzCheck(FuzzLoadFromString(*Again, Saved), "a saved object list loads again");
    FuzzCheck(Again->SaveToString() == Saved, "a saved object list saves the same archive after loading");
    FreeObjectTree(Again);
  }
  FreeObjectTree(List);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  {
    TPersistentObjectList Empty;
    Seeds.push_back({"empty.bin", Empty.SaveToString()});
  }
  // Mixed classes (the second of a class goes by index), nil items, and lists three levels deep.
  auto* Outer = new TPersistentObjectList();
  auto* Points = new TAffineVectorList();
  Points->Add(1, 2, 3);
  Points->Add(-4.5f, 0, 1e30f);
  Outer->Add(Points);
  Outer->Add(nullptr);
  auto* Colours = new TVectorList();
  Colours->Add(TVector4f{0.25f, 0.5f, 0.75f, 1});
  Outer->Add(Colours);
  Outer->Add(new TAffineVectorList());
  auto* Inner = new TPersistentObjectList();
  auto* Deeper = new TPersistentObjectList();
  auto* Weights = new TSingleList();
  Weights->Add(0.5f);
  Weights->Add(-0.0f);
  Deeper->Add(Weights);
  auto* Uvs = new TTexPointList();
  Uvs->Add(TTexPoint{0, 1});
  Deeper->Add(Uvs);
  Inner->Add(Deeper);
  Inner->Add(nullptr);
  Outer->Add(Inner);
  Seeds.push_back({"mixed.bin", Outer->SaveToString()});
  FreeObjectTree(Outer);
  return Seeds;
}
