// fuzz_driver.cpp - the plain driver g++ links into every fuzz target: it runs the target's seeds
// and then every file of the folders and files named on the command line, once each, in name order.
//   fuzz_<target> [--write-seeds FOLDER] [--corpus FOLDER] [FILE|FOLDER]...
// --corpus names the target's own corpus folder, which may not exist yet.
// A fault aborts with the input named; the exit status is 0 when every input ran.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_driver_state.h"
#include "fuzz_support.h"

namespace {

void FuzzRun(const std::string& AName, const std::string& AData)
{
  GFuzzCurrentInput = AName;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(AData.data()), AData.size());
  GFuzzCurrentInput.clear();
}

} // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> Paths;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--write-seeds" && I + 1 < argc) {
      FuzzWriteSeeds(argv[++I]);
      return 0;
    }
    if (Arg == "--corpus" && I + 1 < argc) {
      if (std::filesystem::exists(argv[++I]))
        Paths.push_back(argv[I]);
      continue;
    }
    Paths.push_back(Arg);
  }
  size_t Seeds = 0, Files = 0;
  for (const TFuzzSeed& Seed : FuzzSeeds()) {
    FuzzRun("seed " + Seed.Name, Seed.Data);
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
      FuzzRun(Input.string(), FuzzReadFile(Input.string()));
      ++Files;
    }
  }
  std::printf("%zu seeds and %zu corpus files ran\n", Seeds, Files);
  return 0;
}
