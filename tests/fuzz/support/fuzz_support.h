// fuzz_support.h - what every fuzz target shares: its seeds, its checks and a scratch folder.
// A target is one source file tests/fuzz/<name>.cpp that defines LLVMFuzzerTestOneInput and
// FuzzSeeds. g++ links it with the corpus driver (fuzz_driver.cpp), clang with libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

// One input made by the project's own writers.
struct TFuzzSeed
{
  std::string Name;      // file name when written out: letters, digits, '-', '_' and '.'
  std::string Data;
};

// Defined by each target: inputs made by the project's writers (no file of the repository needed).
// They run before the committed corpus in CTest and seed libFuzzer in scripts/fuzz.
std::vector<TFuzzSeed> FuzzSeeds();

// Called once per input by the driver or by libFuzzer. Must not throw: a reader's own exception
// is the clear error the target expects and catches; anything else is a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

// A property that must hold on every input (a round trip, a bound); prints AWhat with a short
// view of the input and aborts, so that both drivers report the input as a crasher.
void FuzzCheck(bool ACondition, std::string_view AWhat);
[[noreturn]] void FuzzFail(std::string_view AWhat);

// The input as a string, and back.
inline std::string FuzzBytes(const uint8_t* AData, size_t ASize) { return std::string(reinterpret_cast<const char*>(AData), ASize); }

// A folder of this process under the system temp folder, removed at exit; for readers that take
// only a file name.
const std::string& FuzzScratchFolder();
// Writes AData to a file of that name in the scratch folder and answers its full path.
std::string FuzzWriteScratchFile(const std::string& AName, std::string_view AData);
// The bytes of a file (empty when it cannot be read).
std::string FuzzReadFile(const std::string& APath);

// The bytes loaded by AObject.LoadFromString; false when the reader refused them. What it read
// before a failure stays in AObject, as the archive readers promise.
template <class T>
bool FuzzLoadFromString(T& AObject, const std::string& AData)
{
  try {
    AObject.LoadFromString(AData);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

class TComponent;
// The bytes read as a component stream into AComponent; false when the reader refused them (its
// exception is the expected outcome for bad input).
bool FuzzReadComponent(const std::string& AData, TComponent& AComponent);
// AComponent written as a component stream.
std::string FuzzWriteComponent(TComponent& AComponent);
