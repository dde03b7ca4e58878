// properties_file.cpp - fuzz target: a ".properties" file a person opens in the property editor,
// read all or nothing into an object type's set. A refused file leaves the set as it was; a file
// that reads saves a set that reads back as the same text.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/collision_property.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "platform/paths.h"
#include "rtl/streams.h"

namespace {

const bool PropertiesFuzzPaths = (SetDefaultPathAccess(paAny), true);

String PropertiesFuzzText(const TXProperties& ASet)
{
  TStringStream Out;
  ASet.SaveToStream(&Out);
  return Out.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)PropertiesFuzzPaths;
  const String Name = NativeToEngineName(FuzzWriteScratchFile("input.properties", FuzzBytes(AData, ASize)));
  TXProperties Set;
  Set.MainProperty()->BaseName = "Knight";
  const String Before = PropertiesFuzzText(Set);
  try {
    Set.ReadFromFile(Name);
  } catch (const EPropertiesData&) {
    FuzzCheck(PropertiesFuzzText(Set) == Before, "a refused file leaves the set as it was");
    return 0;
  }
  const String Saved = NativeToEngineName(FuzzScratchFolder() + "/saved.properties");
  Set.SaveToFile(Saved);
  TXProperties Again;
  try {
    Again.ReadFromFile(Saved);
  } catch (const EPropertiesData&) {
    FuzzFail("a saved set reads back");
  }
  FuzzCheck(PropertiesFuzzText(Again) == PropertiesFuzzText(Set), "a saved set reads back as the same text");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXProperties Set;
  Set.MainProperty()->BaseName = "Knight";
  Set.StringProperty()->Description = "a\r\nb\r\n";
  Set.CollisionMaskProperty()->Mask()->SetSize(2, 3);
  Set.CollisionMaskProperty()->Mask()->SetValue(1, 2, 1);
  return {{"set.properties", PropertiesFuzzText(Set)},
          {"one.properties", "section.begin\n   ClassName = MainProperty\n   BaseName = Archer\nsection.end\n"}};
}
