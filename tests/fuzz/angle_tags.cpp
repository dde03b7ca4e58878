// angle_tags.cpp - fuzz target: the slope-angle collision tag file as scripts load it (by file name,
// appending to the collection); what was read saves and reads back to the same ranges and tags.
// fuzz-link: game_terrain
#include "fuzz_support.h"
#include "game/terrain/collision_tags.h"
#include "platform/paths.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

const bool AtFuzzPaths = (SetDefaultPathAccess(paAny), true);

String AtDump(const TXAngleCollisionTagCollection& ATags)
{
  String S;
  for (Integer I = 0; I < ATags.Count(); ++I) {
    const TXAngleCollisionTag* T = ATags.GetTag(I);
    S += Format("[%g %g %d]", Double(T->StartAngle()), Double(T->EndAngle()), T->Tag());
  }
  return S;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  (void)AtFuzzPaths;
  const String Name = NativeToEngineName(FuzzWriteScratchFile("angles.txt", FuzzBytes(AData, ASize)));
  TXAngleCollisionTagCollection Tags;
  try {
    Tags.LoadFromFile(Name);
  } catch (const Exception&) {
    return 0;
  }
  const String Saved = NativeToEngineName(FuzzScratchFolder() + "/saved.txt");
  Tags.SaveToFile(Saved);
  TXAngleCollisionTagCollection Copy;
  Copy.LoadFromFile(Saved);
  FuzzCheck(AtDump(Copy) == AtDump(Tags), "an angle tag file reads back to the same tags");
  // A script's lookup over what was read stays within the items.
  (void)Tags.TagForAngle(30);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAngleCollisionTagCollection Tags;
  TXAngleCollisionTag* A = Tags.AddTag();
  A->SetStartAngle(0);
  A->SetEndAngle(30);
  A->SetTag(5);
  TXAngleCollisionTag* B = Tags.AddTag();
  B->SetStartAngle(30.5f);
  B->SetEndAngle(90);
  B->SetTag(2);
  const String Name = NativeToEngineName(FuzzScratchFolder() + "/seed.txt");
  Tags.SaveToFile(Name);
  const String Text = FuzzReadFile(FuzzScratchFolder() + "/seed.txt");
  return {{"angles.txt", Text}, {"cut.txt", Text.substr(0, Text.size() / 2)}, {"empty.txt", String()}};
}
