// fuzz_support.cpp - checks and scratch files shared by the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fuzz_driver_state.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

namespace {

// Targets report faults through FuzzCheck, which hands a false condition to FuzzFail to print and
// abort. Readers that need a file name get one in a single scratch folder, made on first use and
// shared by every later call in the process, so writing the same name again replaces the file. The
// component helpers work on strings in memory instead.
class TFuzzScratch
{
public:
  TFuzzScratch()
  {
    std::random_device R;
    FPath = (std::filesystem::temp_directory_path() / ("tervane-fuzz-" + std::to_string(R()) + std::to_string(R()))).string();
    std::filesystem::create_directories(FPath);
  }
  ~TFuzzScratch()
  {
    // The error_code form reports a failed removal without throwing, which in a destructor would
    // end the program.
    std::error_code E;
    std::filesystem::remove_all(FPath, E);
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

} // namespace

std::string GFuzzCurrentInput;

void FuzzFail(std::string_view AWhat)
{
  // A string_view need not end in a zero byte, so the length is passed along.
  std::fprintf(stderr, "fuzz check failed: %.*s\n", int(AWhat.size()), AWhat.data());
  if (!GFuzzCurrentInput.empty())
    std::fprintf(stderr, "input: %s\n", GFuzzCurrentInput.c_str());
  std::fflush(stderr);
  // abort runs no static destructors, so the scratch folder stays on disk after a failed check.
  std::abort();
}

void FuzzCheck(bool ACondition, std::string_view AWhat)
{
  if (!ACondition)
    FuzzFail(AWhat);
}

const std::string& FuzzScratchFolder()
{
  static const TFuzzScratch Scratch;
  return Scratch.Path();
}

std::string FuzzWriteScratchFile(const std::string& AName, std::string_view AData)
{
  const std::string Path = FuzzScratchFolder() + "/" + AName;
  // Binary mode keeps line ends and other bytes as they are on every platform.
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(AData.data(), std::streamsize(AData.size()));
  // A failed open is caught here too, since writing to a failed stream leaves it failed.
  if (!Out)
    FuzzFail("cannot write the scratch file " + Path);
  return Path;
}

std::string FuzzReadFile(const std::string& APath)
{
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream Text;
  // If the file did not open, nothing is inserted and the result is empty, so callers cannot tell
  // that from an empty file.
  Text << In.rdbuf();
  return Text.str();
}

void FuzzWriteSeeds(const std::string& AFolder, const std::vector<TFuzzSeed>& ASeeds)
{
  std::filesystem::create_directories(AFolder);
  for (const TFuzzSeed& Seed : ASeeds) {
    std::ofstream Out(AFolder + "/" + Seed.Name, std::ios::binary | std::ios::trunc);
    Out.write(Seed.Data.data(), std::streamsize(Seed.Data.size()));
    if (!Out)
      FuzzFail("cannot write the seed " + AFolder + "/" + Seed.Name);
  }
}

bool FuzzReadComponent(const std::string& AData, TComponent& AComponent)
{
  try {
    TStringStream Stream(AData);
    TReader::ReadComponentFromStream(&Stream, &AComponent);
    return true;
  } catch (const Exception&) {
    // Only Exception and its descendants count as a refusal; anything else passes through to the
    // caller.
    return false;
  }
}

std::string FuzzWriteComponent(TComponent& AComponent)
{
  TStringStream Stream;
  TWriter::WriteComponentToStream(&Stream, &AComponent);
  return Stream.DataString();
}
