// fuzz_driver_state.h - what the two drivers share with the support code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TFuzzSeed;

// The input running now, named in a failed check ("seed NAME" or a file path; empty: unknown).
extern std::string GFuzzCurrentInput;
// Writes every seed of ASeeds (a target's FuzzSeeds()) into AFolder (made when missing).
void FuzzWriteSeeds(const std::string& AFolder, const std::vector<TFuzzSeed>& ASeeds);

// The plain build links every target into one program, fuzz_corpus; each target's two functions
// are renamed there (FuzzTestOneInput_<name>, FuzzSeeds_<name>) and listed in this table, which
// CMake writes.
struct TFuzzTarget
{
  const char* Name;
  int (*TestOneInput)(const uint8_t* AData, size_t ASize);
  std::vector<TFuzzSeed> (*Seeds)();
};
extern const TFuzzTarget GFuzzTargets[];
extern const size_t GFuzzTargetCount;
