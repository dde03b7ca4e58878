// collision_mask.cpp - fuzz target: a collision mask's binary form (height, width, the values), and
// the footprint walk over what was read. What is read writes back as the same bytes.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/collision.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  try {
    TXCollisionMask Mask;
    TStringStream Stream(Input);
    Mask.ReadFromStream(&Stream);
    TStringStream Saved;
    Mask.WriteToStream(&Saved);
    FuzzCheck(Saved.DataString() == Input.substr(0, Saved.DataString().size()), "the mask writes back its bytes");
    const TXFootprint Footprint = BuildFootprint(Mask, 1.5, 0.7);
    for (const TXFootprintCell& Cell : Footprint.Solid)
      FuzzCheck(Cell.Value == Mask.GetValue(Cell.MaskRow, Cell.MaskColumn), "a footprint cell maps into the mask");
  } catch (const Exception&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXCollisionMask Mask(3, 5);
  for (Integer C = 0; C < 5; ++C)
    Mask.SetValue(1, C, Byte(C + 1));
  TStringStream Stream;
  Mask.WriteToStream(&Stream);
  TXCollisionMask Empty;
  TStringStream EmptyStream;
  Empty.WriteToStream(&EmptyStream);
  return {{"bar.bin", Stream.DataString()}, {"empty.bin", EmptyStream.DataString()}};
}
