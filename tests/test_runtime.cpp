// test_runtime.cpp - linked into every test program: the program and everything it starts run with a
// runtime folder of their own and a fixed random seed.
// Why: the single-instance lock lives in $XDG_RUNTIME_DIR, so a game or editor the user runs beside
// the tests would otherwise refuse every program a test starts ("Can not be run twice"); and a seed
// taken from the clock would make a picture or a figure differ from run to run.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

class TTestRuntimeFolder
{
public:
  TTestRuntimeFolder()
  {
    const char* Temp = std::getenv("TMPDIR");
    std::string Pattern = std::string(Temp && *Temp ? Temp : "/tmp") + "/tervane-run-XXXXXX";
    if (mkdtemp(Pattern.data())) {                 // mode 0700, as a runtime folder must be
      FPath = Pattern;
      setenv("XDG_RUNTIME_DIR", FPath.c_str(), 1);
    }
    setenv("TERVANE_RANDOM_SEED", "1", 0);           // a test may ask for another seed itself
  }
  ~TTestRuntimeFolder()
  {
    std::error_code E;
    if (!FPath.empty())
      std::filesystem::remove_all(FPath, E);
  }

private:
  std::string FPath;
};

const TTestRuntimeFolder TestRuntimeFolder;

} // namespace
