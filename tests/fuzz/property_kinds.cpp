// property_kinds.cpp - fuzz target: the binary forms of the property kinds (inside saves and the
// state-machine property's machine) and of command sets. The first byte picks the slot kind, the
// rest is its binary form. What reads writes back as bytes that read into the same property.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/cmds.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine_property.h"
#include "rtl/streams.h"

namespace {

String KindFuzzBytes(const TXBaseProperty& AProperty)
{
  TStringStream Out;
  AProperty.WriteToStream(&Out);
  return Out.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const auto Slot = TXPropertySlot(AData[0] % psCount);
  const String Input = FuzzBytes(AData + 1, ASize - 1);
  TXProperties Set, Fresh;
  TXBaseProperty* P = Set.Slot(Slot);
  TStringStream In(Input);
  try {
    P->ReadFromStream(&In);
  } catch (const EReadError&) {
    return 0;
  }
  try {
    const String Saved = KindFuzzBytes(*P);
    TStringStream Back(Saved);
    Fresh.Slot(Slot)->ReadFromStream(&Back);
    FuzzCheck(KindFuzzBytes(*Fresh.Slot(Slot)) == Saved, "a saved property reads back as the same bytes");
  } catch (const EWriteError&) {
  } catch (const EReadError&) {
    FuzzFail("a saved property reads back");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  TXProperties Set;
  Set.MainProperty()->BaseName = "Knight";
  Set.StringProperty()->Description = "a\r\nb";
  TXCmd* C = Set.CmdsProperty()->Cmds()->AddCmd();
  C->Name = "Move";
  C->NeedTargetBaseNameUnits.Add("Knight");
  for (Byte S = 0; S < psCount; ++S) {
    Set.Slot(TXPropertySlot(S))->Enabled = true;
    Seeds.push_back({"kind-" + std::to_string(S) + ".bin", String(1, char(S)) + KindFuzzBytes(*Set.Slot(TXPropertySlot(S)))});
  }
  return Seeds;
}
