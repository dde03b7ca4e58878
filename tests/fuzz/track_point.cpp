// track_point.cpp - fuzz target: the track point's binary form, read into a controller without owner
// whose presets come from a library of one ("Walk", three move infos). What reads writes back as
// bytes that read into a controller writing the same bytes again.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/track_point.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

const TXTrackPointPreset& FuzzWalk()
{
  static const TXTrackPointPreset* Walk = [] {
    auto* P = new TXTrackPointPreset;          // kept to the end of the program
    P->Name = "Walk";
    P->Items.resize(3);
    return P;
  }();
  return *Walk;
}

const TXTrackPointPreset* FuzzFind(const String& AName)
{
  return AName == FuzzWalk().Name ? &FuzzWalk() : nullptr;
}

// The bytes the form of ABytes writes back; false when it does not read.
bool FuzzCycle(const String& ABytes, String& ASaved)
{
  TXTrackPoint T(nullptr);
  TStringStream In(ABytes);
  try {
    T.ReadFromStream(&In, &FuzzFind);
  } catch (const EReadError&) {
    return false;
  }
  TStringStream Out;
  T.WriteToStream(&Out);
  ASaved = Out.DataString();
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  String Saved, Again;
  if (FuzzCycle(FuzzBytes(AData, ASize), Saved)) {
    FuzzCheck(FuzzCycle(Saved, Again), "the written form reads");
    FuzzCheck(Again == Saved, "the form read back writes the same bytes");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTrackPoint T(nullptr);
  T.AddPoint({1, 0, 2});
  T.AddPoint({3, 0, 4});
  T.Points[1].GreenIndex = 2;
  T.OnStateEndPointReached = "End";
  T.AnimationNameMove = "Walk";
  T.SetPreset(&FuzzWalk());
  TStringStream Out;
  T.WriteToStream(&Out);
  TXTrackPoint Empty(nullptr);
  TStringStream Bare;
  Empty.WriteToStream(&Bare);
  return {{"two-points.bin", Out.DataString()}, {"empty.bin", Bare.DataString()}};
}
