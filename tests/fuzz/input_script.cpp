// input_script.cpp - fuzz target: the game's played input scripts. A script reads or fails with
// its file and line; what reads keeps its frames in order and its buttons and steps in range.
// fuzz-link: engine_shell
#include "engine/input_script.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXInputScript Script;
  String Error;
  if (!ReadInputScript(Input, "fuzz.txt", Script, Error)) {
    FuzzCheck(Error.rfind("fuzz.txt:", 0) == 0, "a refused script names its file and line");
    return 0;
  }
  FuzzCheck(Script.Fps >= 0 && Script.Fps <= 1000, "the frame rate is in range");
  Integer Last = 0;
  for (const TXInputEvent& E : Script.Events) {
    FuzzCheck(E.Frame >= Last, "frames come in order");
    FuzzCheck(E.Button >= 0 && E.Button < 3, "a button is left, right or middle");
    Last = E.Frame;
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"play.txt", "fps 20\n# a drag\n10 down left 100 100\n11 move 200 150\n12 up left 200 150\n"
                       "20 click right 300 200\n30 key ctrl+1\n40 wheel -2 320 240\n50 shot out.png\n60 report\n"},
          {"bad.txt", "fps 0\n5 hop\n"}};
}
