// script_compile.cpp - fuzz target: script source compiled as the game compiles a state. The
// compiler refuses what it cannot compile with messages; what compiles links into a program.
// fuzz-link: script
#include "fuzz_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  FuzzScriptCompile(FuzzBytes(AData, ASize));
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return FuzzScriptSeeds();
}
