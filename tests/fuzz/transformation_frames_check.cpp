// transformation_frames_check.cpp - fuzz target: the strict reading of a transformation frame list
// (".tlf", pairs of lines "x y z" / "a b c d") that the actor editor applies to a person's file.
// What the check passes parses into a frame for each pair of lines it checked.
// fuzz-link: qvr_mesh
#include "fuzz_support.h"
#include "qvrbase/mesh/skeleton.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringList Lines;
  TStringStream Stream(FuzzBytes(AData, ASize));
  Lines.LoadFromStream(&Stream);
  try {
    TSkeletonFrame::CheckPoseLines(Lines);
  } catch (const EConvertError&) {
    return 0;
  }
  Integer Filled = 0;
  for (Integer I = 0; I < Lines.Count(); ++I)
    Filled += !Trim(Lines[I]).empty();
  TSkeletonFrame Frame;
  Frame.ParsePoseLines(Lines);
  FuzzCheck(Filled % 2 == 0 && Frame.Translations().Count() >= Filled / 2,
            "a checked frame list gives a frame for each pair of lines");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"two.tlf", "0 0 0\r\n0 0 0 1\r\n0 0.1 0\r\n0 0 0 1\r\n"},
          {"dangling.tlf", "0 0 0\n0 0 0 1\n1 2 3\n"},
          {"words.tlf", "walk 0 0\n0 0 0 1\n"}};
}
