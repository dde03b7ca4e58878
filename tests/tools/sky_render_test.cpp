// sky-render and air-sim as people run them on the sample environment from the top of the source
// tree: noon, dusk, night and rain look different and say what they drew; the weather wanders
// within its range and repeats with its seed; what both refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tool_run.h"

namespace {

// Runs the two command-line tools in a temporary folder and judges them by exit status, printed
// text and written files. The picture test renders one scene at several times and weathers through
// the fixture's helper, then compares pixel counts and the reported numbers. The weather test
// compares whole CSV files between seeds before it parses one of them row by row. The refusal test
// walks a table of bad command lines. The fixture's folder is shared by the runs within a test, so
// each run that must keep its output needs its own file name.
class TSkyRenderTool : public ::testing::Test
{
protected:
  TToolRun Run(const char* ATool, const std::vector<std::string>& AArgs) { return RunTool(T, ATool, AArgs); }
  std::string P(const char* AName) const { return (T.Path() / AName).string(); }
  // Puts the fixed size, the frame count and the output path after the caller's arguments, so all
  // pictures have 160 x 120 pixels and can be compared. The status check is an EXPECT because
  // gtest's ASSERT macros need a function that returns void; after a failed run the picture is
  // still read.
  TToolsPicture Shot(const char* AName, const std::vector<std::string>& AArgs, std::string* AOut = nullptr)
  {
    std::vector<std::string> Args = AArgs;
    Args.insert(Args.end(), {"--size", "160x120", "--frames", "10", P(AName)});
    const TToolRun R = Run("sky-render", Args);
    EXPECT_EQ(R.Status, 0) << R.Err;
    if (AOut)
      *AOut = R.Out;
    return ToolsReadPng(P(AName));
  }

  TTempFolder T;
  // Declared after T because it is built from it; members are destroyed in reverse order, so the
  // scope ends while the folder object still exists.
  const TProjectToolScope Scope{T};
};

// Counts the pixels in which a colour channel differs by more than 24: 100 against 124 does not
// count, 100 against 125 does. The fourth byte of each pixel is ignored, and with unequal sizes
// only the common length is compared.
size_t SkyDiffering(const TToolsPicture& A, const TToolsPicture& B)
{
  size_t N = 0;
  for (size_t I = 0; I + 3 < A.Pixels.size() && I + 3 < B.Pixels.size(); I += 4)
    for (size_t C = 0; C < 3; ++C)
      if (std::abs(int(A.Pixels[I + C]) - int(B.Pixels[I + C])) > 24) {
        ++N;
        // One differing channel is enough; going on would count the same pixel up to three times.
        break;
      }
  return N;
}

}  // namespace

TEST_F(TSkyRenderTool, NoonDuskNightAndRainLookDifferentAndSayWhatTheyDrew)
{
  std::string NoonOut, NightOut, RainOut, WinterOut;
  const TToolsPicture Noon = Shot("noon.png", {"--time", "12:00", "--month", "7", "--weather", "20"}, &NoonOut);
  const TToolsPicture Dusk = Shot("dusk.png", {"--time", "19:30", "--month", "7", "--weather", "20"});
  const TToolsPicture Night = Shot("night.png", {"--time", "23:00", "--month", "7", "--weather", "20"}, &NightOut);
  const TToolsPicture Rain = Shot("rain.png", {"--time", "12:00", "--month", "7", "--weather", "80"}, &RainOut);
  Shot("winter.png", {"--time", "12:00", "--month", "1", "--weather", "80", "--wind", "1,0"}, &WinterOut);
  const size_t Pixels = Noon.Pixels.size() / 4;
  ASSERT_EQ(Pixels, 160u * 120u);
  // Of 19200 pixels, more than 4800 must differ at dusk, 9600 at night and only 384 in rain, which
  // changes the picture least.
  EXPECT_GT(SkyDiffering(Noon, Dusk), Pixels / 4);
  EXPECT_GT(SkyDiffering(Noon, Night), Pixels / 2);
  EXPECT_GT(SkyDiffering(Noon, Rain), Pixels / 50);
  // The line break in the pattern pins the whole number: without it, "stars: 10" would also match
  // 100.
  EXPECT_NE(NoonOut.find("stars: 0\n"), std::string::npos) << NoonOut;
  EXPECT_NE(NightOut.find("stars: 10\n"), std::string::npos) << "one a frame at night: " << NightOut;
  EXPECT_NE(NoonOut.find("cube Rain: 0 particles"), std::string::npos) << NoonOut;
  EXPECT_NE(RainOut.find("cube Rain: 900 particles"), std::string::npos) << "60% of 1500 at 80: " << RainOut;
  EXPECT_NE(RainOut.find("cube Snow: 0 particles"), std::string::npos) << RainOut;
  EXPECT_NE(WinterOut.find("cube Snow: 720 particles"), std::string::npos) << WinterOut;
  EXPECT_NE(WinterOut.find("wind: 1.000 0.000 0.000 1.000"), std::string::npos) << WinterOut;
  EXPECT_NE(RainOut.find("weather: 80"), std::string::npos) << RainOut;
  int Alive = 0, Drawn = 0;
  ASSERT_EQ(std::sscanf(RainOut.c_str() + RainOut.find("clouds: "), "clouds: %d alive, %d drawn", &Alive, &Drawn), 2) << RainOut;
  EXPECT_GT(Alive, 500) << "the layer filled at once";
  EXPECT_GT(Drawn, 100) << "upwind, in view";
}

TEST_F(TSkyRenderTool, TheWeatherWandersInsideItsRangeAndRepeatsWithItsSeed)
{
  const std::string Air = ".\\data\\environment\\air.cfg";
  for (const char* Name : {"a.csv", "b.csv", "c.csv"}) {
    const TToolRun R = Run("air-sim", {"--air", Air, "--hours", "48", "--step", "600", "--seed",
                                       std::string(Name) == "c.csv" ? "2" : "1", "--out", P(Name)});
    ASSERT_EQ(R.Status, 0) << R.Err;
  }
  const std::string A = ToolsReadFile(P("a.csv"));
  EXPECT_EQ(A, ToolsReadFile(P("b.csv")));
  EXPECT_NE(A, ToolsReadFile(P("c.csv")));
  std::istringstream Lines(A);
  std::string Line;
  std::getline(Lines, Line);
  EXPECT_EQ(Line, "seconds,time,weather,weathertarget,windx,windy,windz,windw");
  // The start values lie outside 0 to 99 on the wrong sides, so the first row sets both, and a
  // file without rows fails the Low < High check.
  int Rows = 0, Low = 100, High = -1;
  while (std::getline(Lines, Line)) {
    std::vector<std::string> F;
    std::istringstream Cells(Line);
    for (std::string C; std::getline(Cells, C, ',');)
      F.push_back(C);
    // Must stop the test here, since the cells are indexed below: 2 is the weather and 4 is windx,
    // as in the header checked above.
    ASSERT_EQ(F.size(), 8u) << Line;
    Low = std::min(Low, std::stoi(F[2]));
    High = std::max(High, std::stoi(F[2]));
    EXPECT_LE(std::abs(std::stod(F[4])), 1.0) << Line;
    ++Rows;
  }
  // 48 hours in steps of 600 seconds make 288 rows, and one more is expected because both ends of
  // the span are written.
  EXPECT_EQ(Rows, 48 * 6 + 1);
  EXPECT_LT(Low, High) << "the weather moves";
  EXPECT_GE(Low, 0);
  EXPECT_LE(High, 99);
}

TEST_F(TSkyRenderTool, RefusesBadTimesMonthsFilesAndUsage)
{
  // Status 2 goes with arguments that are malformed or missing, status 1 with well-formed ones
  // that name a file that is not there.
  struct TCase { const char* Tool; std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {"sky-render", {"--time", "25:00", "--month", "7", "x.png"}, 2, "invalid time '25:00'"},
    {"sky-render", {"--time", "12", "--month", "7", "x.png"}, 2, "invalid time"},
    {"sky-render", {"--time", "12:00", "--month", "13", "x.png"}, 2, "invalid month '13'"},
    {"sky-render", {"--time", "12:00", "--month", "7", "--weather", "150", "x.png"}, 2, "invalid weather"},
    {"sky-render", {"--env", "absent.cfg", "--time", "12:00", "--month", "7", "x.png"}, 1, "no such environment description"},
    {"sky-render", {"--month", "7", "x.png"}, 2, "--time and --month are needed"},
    {"sky-render", {"--time", "12:00", "--month", "7"}, 2, "the output file is missing"},
    {"air-sim", {"--air", "absent.cfg", "--hours", "2", "--out", "x.csv"}, 1, "no such air settings file"},
    {"air-sim", {"--hours", "0", "--out", "x.csv"}, 2, "--hours needs a number"},
    {"air-sim", {"--hours", "2"}, 2, "--hours and --out are needed"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun R = Run(C.Tool, C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
}
