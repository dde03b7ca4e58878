// decal_sets.cpp - fuzz target: the road and river decal recipe libraries. The first byte picks the
// library; one that reads writes back a text that reads as the same library.
// fuzz-link: game_generator
#include "fuzz_support.h"
#include "game/generator/decal_sets.h"
#include "rtl/streams.h"

namespace {

// Round-trips the road and river recipe libraries through one pair of templates, so both classes
// meet the same checks. The entry point takes off the selector byte and hands on the rest, which
// is loaded, saved, loaded into a second list and saved again. The two saved texts are compared
// with each other and not with the input, so input laid out differently from the writer's own form
// still passes.
template <class TList> std::string DecalSetsFuzzText(const TList& AList)
{
  TStringStream S;
  AList.SaveToStream(&S);
  return S.DataString();
}

template <class TList> void DecalSetsFuzzRoundTrip(const std::string& ABytes)
{
  TList List;
  TStringStream In(ABytes);
  if (!List.LoadFromStream(&In))
    return;
  const std::string Saved = DecalSetsFuzzText(List);
  TList Again;
  TStringStream Back(Saved);
  FuzzCheck(Again.LoadFromStream(&Back) && Again.Count() == List.Count(), "a saved library reads back as many recipes");
  FuzzCheck(DecalSetsFuzzText(Again) == Saved, "the saved text is stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  // The selector needs one byte; with none, ASize - 1 below would wrap round to the largest
  // size_t.
  if (ASize == 0)
    return 0;
  const std::string Bytes = FuzzBytes(AData + 1, ASize - 1);
  if (AData[0] % 2 == 0)
    DecalSetsFuzzRoundTrip<TXDecalSetList>(Bytes);
  else
    DecalSetsFuzzRoundTrip<TXRiverDecalSetList>(Bytes);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXDecalSetList Roads;
  TXDecalSet* Dirt = Roads.Add();
  Dirt->Name = "Dirt";
  Dirt->TurnStep = 10;
  TXDecalInfo* Road = Dirt->DecalInfos.Add();
  Road->Name = "road";
  Road->Frequency = 2;
  Road->Switch = true;
  Dirt->EndDecalInfo.Name = "mud";
  TXRiverDecalSetList Rivers;
  TXRiverDecalSet* River = Rivers.Add();
  River->Name = "River";
  TXRiverDecalSubset* Brook = River->Add();
  Brook->RiverColor = 255 << 16;
  Brook->StartRiverColor = 128 << 8;
  Brook->StartDecalList.Add()->Name = "mud";
  Brook->DecalInfos.Add()->Name = "road";
  Brook->Bridges.AddItem()->Pattern = "ramp";
  River->TransitionDecals.Add()->EndRiverColor = 7;
  // Each text gets its selector in front: 2 is even and picks the road library, 1 is odd and picks
  // the river one.
  return {{"roads.txt", "\x02" + DecalSetsFuzzText(Roads)}, {"rivers.txt", "\x01" + DecalSetsFuzzText(Rivers)}};
}
