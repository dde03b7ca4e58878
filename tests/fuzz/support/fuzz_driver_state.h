// fuzz_driver_state.h - what the two drivers share with the support code.
#pragma once

#include <string>

// The input running now, named in a failed check ("seed NAME" or a file path; empty: unknown).
extern std::string GFuzzCurrentInput;
// Writes every seed of FuzzSeeds() into AFolder (made when missing).
void FuzzWriteSeeds(const std::string& AFolder);
