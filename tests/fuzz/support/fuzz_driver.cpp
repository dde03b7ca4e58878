// fuzz_driver.cpp - the plain driver of the g++ build: one program, fuzz_corpus, holds every target.
// It runs the named target's seeds and then every file of the folders and files named on the
// command line, once each, in name order.
//   fuzz_corpus TARGET [--write-seeds FOLDER] [--corpus FOLDER] [FILE|FOLDER]...
//   fuzz_corpus --list
// --corpus names the target's own corpus folder, which may not exist yet.
// A fault aborts with the input named; the exit status is 0 when every input ran, 2 for a
// malformed command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_driver_state.h"
#include "fuzz_support.h"

namespace {

void FuzzRun(const TFuzzTarget& ATarget, const std::string& AName, const std::string& AData)
{
  GFuzzCurrentInput = AName;
  ATarget.TestOneInput(reinterpret_cast<const uint8_t*>(AData.data()), AData.size());
  GFuzzCurrentInput.clear();
}

const TFuzzTarget* FindTarget(const char* AName)
{
  for (size_t I = 0; I < GFuzzTargetCount; ++I)
    if (std::strcmp(GFuzzTargets[I].Name, AName) == 0)
      return &GFuzzTargets[I];
  return nullptr;
}

int Usage()
{
  std::fprintf(stderr, "usage: fuzz_corpus TARGET [--write-seeds FOLDER] [--corpus FOLDER] [FILE|FOLDER]...\n"
                       "       fuzz_corpus --list\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
    return Usage();
  if (std::strcmp(argv[1], "--list") == 0) {
    for (size_t I = 0; I < GFuzzTargetCount; ++I)
      std::printf("%s\n", GFuzzTargets[I].Name);
    return 0;
  }
  const TFuzzTarget* Target = FindTarget(argv[1]);
  if (!Target) {
    std::fprintf(stderr, "fuzz_corpus: no target %s (fuzz_corpus --list names them)\n", argv[1]);
    return 2;
  }
  std::vector<std::string> Paths;
  for (int I = 2; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--write-seeds" || Arg == "--corpus") {
      if (I + 1 >= argc)
        return Usage();
      if (Arg == "--write-seeds") {
        FuzzWriteSeeds(argv[++I], Target->Seeds());
        return 0;
      }
      if (std::filesystem::exists(argv[++I]))
        Paths.push_back(argv[I]);
      continue;
    }
    Paths.push_back(Arg);
  }
  size_t Seeds = 0, Files = 0;
  for (const TFuzzSeed& Seed : Target->Seeds()) {
    FuzzRun(*Target, "seed " + Seed.Name, Seed.Data);
    ++Seeds;
  }
  namespace fs = std::filesystem;
  for (const std::string& Path : Paths) {
    std::vector<fs::path> Inputs;
    if (fs::is_directory(Path)) {
      for (const fs::directory_entry& E : fs::recursive_directory_iterator(Path))
        if (E.is_regular_file() && E.path().filename().string()[0] != '.')
          Inputs.push_back(E.path());
    } else if (fs::is_regular_file(Path))
      Inputs.push_back(Path);
    else {
      std::fprintf(stderr, "%s: no such file or folder\n", Path.c_str());
      return 2;
    }
    std::sort(Inputs.begin(), Inputs.end());
    for (const fs::path& Input : Inputs) {
      FuzzRun(*Target, Input.string(), FuzzReadFile(Input.string()));
      ++Files;
    }
  }
  std::printf("%s: %zu seeds and %zu corpus files ran\n", Target->Name, Seeds, Files);
  return 0;
}
