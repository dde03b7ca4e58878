// script_run.cpp - fuzz target: script source compiled and run in the sandbox. A fault in script
// code (division by zero, a bad address, the stack guard, a run past its budget) ends the run with
// the script error; no string stays alive after a run, and the next run starts clean.
// fuzz-link: script
#include "fuzz_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  std::unique_ptr<TDSProgram> Program = FuzzScriptCompile(FuzzBytes(AData, ASize));
  if (!Program)
    return 0;
  try {
    Program->Run();
  } catch (const Exception&) {
  }
  Program.reset();
  FuzzCheck(FuzzScriptManager().Sandbox().LiveStrings() == 0, "no script string stays alive after a run");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return FuzzScriptSeeds();
}
