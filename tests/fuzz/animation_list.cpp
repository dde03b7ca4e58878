// animation_list.cpp - fuzz target: the animation list file ("AAF", a count, one cycle a line).
// A list that loads saves text that loads into the same list, unless a name holds a comma or a
// double quote (the line format cannot carry those).
// fuzz-link: qvr_mesh
#include "fuzz_support.h"
#include "qvrbase/mesh/base_actor.h"
#include "rtl/streams.h"

namespace {

String AnimationListText(const TXAnimations& AList)
{
  TStringStream S;
  AList.SaveToStream(&S);
  return S.DataString();
}

bool AnimationNamesWritable(const TXAnimations& AList)
{
  for (Integer I = 0; I < AList.Count(); ++I) {
    const String& N = AList.GetItem(I)->Name();
    if (N.find_first_of(",\"\r\n") != String::npos)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXAnimations List;
  try {
    TStringStream Stream(FuzzBytes(AData, ASize));
    List.LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  if (!AnimationNamesWritable(List))
    return 0;
  const String Saved = AnimationListText(List);
  TXAnimations Again;
  try {
    TStringStream Stream(Saved);
    Again.LoadFromStream(&Stream);
  } catch (const Exception& E) {
    FuzzCheck(false, String("a saved animation list loads again: ") + E.what());
  }
  FuzzCheck(AnimationListText(Again) == Saved, "a saved animation list saves the same after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAnimations List;
  List.AddAnimation()->SetAsString("\"walk\",0,10,-1");
  List.AddAnimation()->SetAsString("\"run\",11,20,1");
  List.AddAnimation()->SetAsString("die,21,40");
  return {{"three.aaf", AnimationListText(List)},
          {"short-count.aaf", "AAF\n5\n\"a\",0,1\n"},
          {"no-header.aaf", "AAX\r\n1\r\n\"a\",0,1\r\n"}};
}
