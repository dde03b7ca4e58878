// transformation_frames.cpp - fuzz target: the transformation frame file (pairs of lines, a
// position "x y z" and a rotation "a b c d"), read onto an actor whose matrices, identity frame
// and interpolated matrices are then built for every frame.
// fuzz-link: qvr_mesh
#include <cmath>

#include "fuzz_support.h"
#include "qvrbase/mesh/base_actor.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXBaseActor Actor(nullptr);
  try {
    TStringStream Stream(FuzzBytes(AData, ASize));
    Actor.LoadTransformationFrames(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  Actor.SetReference(aarTransform);
  const Integer Count = Actor.GetFrameCount();
  const Integer Identity = Actor.GetIdentityTLFFrame();
  FuzzCheck(Count == 0 ? Identity == -1 : Identity == Count, "the identity frame follows the frames read");
  for (Integer F = 0; F < Count && F < 64; ++F) {
    Actor.GetTLFMatrix(F);
    Actor.BuildTLFMatrix(F);
    Actor.BuildInterpolatedTLFMatrix(F, F + 1, 0.5f);
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"two.tlf", "0 0 0\r\n0 0 0 1\r\n10 0 0\r\n0 0 -1 0\r\n"},
          {"odd-lines.tlf", "1 2 3\n0 0 0 1\n4 5\n"},
          {"words.tlf", "a b c\nd e f g\n"}};
}
