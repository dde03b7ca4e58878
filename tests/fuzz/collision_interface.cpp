// collision_interface.cpp - fuzz target: a collision interface's 23-byte binary form. What is read
// writes back as bytes that read into the same interface.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/collision.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  try {
    TXCollisionInterface Interface;
    TStringStream Stream(FuzzBytes(AData, ASize));
    Interface.ReadFromStream(&Stream);
    TStringStream Saved;
    Interface.WriteToStream(&Saved);
    Saved.SetPosition(0);
    TXCollisionInterface Again;
    Again.ReadFromStream(&Saved);
    TStringStream SavedAgain;
    Again.WriteToStream(&SavedAgain);
    FuzzCheck(SavedAgain.DataString() == Saved.DataString(), "the interface reads back as written");
  } catch (const Exception&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXCollisionInterface Interface;
  Interface.SetRotate(90);
  Interface.SetScaleFactor(2.0f);
  Interface.SetPriority(40);
  Interface.SetOptions({coTest, coWrite});
  Interface.SetTransformMaskOptions({tmoScale});
  Interface.SetTestTypeOption(cttoPriority);
  Interface.SetTestPriorityOption(ctpoGreater);
  TStringStream Stream;
  Interface.WriteToStream(&Stream);
  return {{"unit.bin", Stream.DataString()}};
}
