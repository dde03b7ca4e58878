// fuzz_libfuzzer.cpp - linked into the libFuzzer builds (scripts/fuzz) in place of the plain driver.
// With TERVANE_FUZZ_SEEDS set, the target's seeds are written into that folder before libFuzzer
// reads its corpus folders, so that the folder can be one of them.
#include <cstdlib>

#include "fuzz_driver_state.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  if (const char* Folder = std::getenv("TERVANE_FUZZ_SEEDS"); Folder && *Folder)
    FuzzWriteSeeds(Folder, FuzzSeeds());
  return 0;
}
