// One rule for refusals in every tool: a file or its content that a tool refuses ends with status 1
// and a line naming the file and the reason, the file's bytes printed escaped; an option value that
// does not parse or lies outside its range is a malformed command line, status 2 with the usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

// Bytes no reader takes: NULs, control and high bytes among printable ones, the same on every run.
std::string RefusalNoise()
{
  std::string Bytes;
  uint32_t X = 7;
  for (int I = 0; I < 1000; ++I) {
    X = X * 1103515245u + 12345u;
    Bytes += char(X >> 16);
  }
  return Bytes;
}

bool RefusalPrintable(const std::string& AText)
{
  return std::all_of(AText.begin(), AText.end(),
                     [](unsigned char C) { return C == '\n' || (C >= 0x20 && C < 0x7F); });
}

} // namespace

TEST(Refusals, ARefusedFileExits1NamingItAndABadValueExits2WithTheUsage)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  const std::string Noise = RefusalNoise();
  for (const char* Name : {"noise.zip", "noise.bin", "noise.txt", "noise.cfg", "noise.lay", "noise.dds", "noise.wav",
                           "noise.obj", "noise.pfx", "noise.sources"})
    ToolsWrite(T.Path() / Name, Noise);
  ToolsWrite(T.Path() / "badcell.txt", "..\n.\x9A\n");
  // In the checkout, as people run them, with a home of their own.
  const TProjectToolScope Scope(T);
  struct TCase
  {
    const char* Tool;
    std::vector<std::string> Args;
    int Status;
    std::string Named;                        // in standard error: the file, or the value
    std::vector<std::string> Environment = {};
  };
  const TCase Cases[] = {
      // Taken for success before.
      {"update-tool", {"unzip", P("noise.zip"), P("uz")}, 1, P("noise.zip") + ": not a zip archive"},
      {"players-section", {"dump", P("noise.bin")}, 1, P("noise.bin") + ": no players' section"},
      {"players-section", {"roundtrip", P("noise.bin")}, 1, P("noise.bin") + ": no players' section"},
      {"font-tool", {"render", "--fonts", P("missing/x.collection"), "Title", "T", P("f.png")}, 1, P("missing/x.collection")},
      {"lan-tool", {"join", "127.0.0.1", "--password-file", P("noise.txt"), "--seconds", "1"}, 1, "127.0.0.1: the join failed"},
      {"object-records", {"dump", P("noise.bin")}, 1, P("noise.bin") + ": offset 4: object count: -1837871508 is negative"},
      // Named the file not, or another.
      {"group-plan", {"route", P("noise.txt"), "--members", "4", "--from", "1,1", "--to", "5,5", P("g.png")}, 1, P("noise.txt")},
      {"ptree-tool", {"print", P("noise.cfg")}, 1, P("noise.cfg")},
      {"gui-tool", {"tree", P("noise.lay")}, 1, P("noise.lay")},
      {"font-tool", {"render", "--fonts", P("noise.txt"), "Title", "T", P("f.png")}, 1, P("noise.txt")},
      {"script-run", {P("noise.txt")}, 1, "script-run: " + P("noise.txt") + ": "},
      {"script-host", {"run", P("noise.txt")}, 1, "script-host: " + P("noise.txt") + ": "},
      {"img-tool", {"convert", P("noise.dds"), P("i.png")}, 1, P("noise.dds")},
      {"sound-tool", {"info", P("noise.wav")}, 1, P("noise.wav")},
      {"update-tool", {"unzip", P("missing/x.zip"), P("uz")}, 1, P("missing/x.zip") + ": no such file"},
      {"pfx-tool", {"list", P("noise.pfx"), P("noise.sources")}, 1, P("noise.pfx") + ": particle-effect collection"},
      // Echoed the file's bytes.
      {"model-info", {P("noise.obj")}, 1, P("noise.obj")},
      {"path-tool", {P("badcell.txt")}, 1, P("badcell.txt") + ":2:2: '\\x9A' is not a cell"},
      {"engine", {"--first-run-defaults", "--windowed", "--frames", "2", "--screenshot", P("e.png")}, 1, P("noise.txt"),
       {"TERVANE_INPUT_SCRIPT=" + P("noise.txt")}},
      // Bad values of the command line.
      {"fx-render", {"smoke", P("f.png")}, 2, "smoke"},
      {"ai-regions", {"sim", "--mode", "triangle"}, 2, "triangle"},
      {"pfx-tool", {"tracer", "--jump", "x", P("t.png")}, 2, "--jump"},
      {"pfx-tool", {"tracer", "--mode", "spiral", P("t.png")}, 2, "spiral"},
      {"formation-plot", {"Diamond", "--groups", "1:9", "--target", "0,20", P("f.png")}, 2, "Diamond"},
      {"sky-render", {"--time", "12:00", "--month", "13", P("s.png")}, 2, "--month"},
      {"sky-render", {"--time", "12:00", "--month", "7", "--weather", "150", P("s.png")}, 2, "--weather"},
      {"env-tool", {"orbit", "--times", "25:61"}, 2, "25:61"},
      {"players-section", {"write", P("p.bin"), "--players", "-2"}, 2, "--players"},
      {"road-tool", {"lay", "--set", "Dirt", "--points", "1,1 x", P("r.map")}, 2, "--points"},
      {"sound-tool", {"play", P("noise.wav"), "--pos", "1,2"}, 2, "--pos"},
      {"terrain-tool", {"new", "8", "8", P("t.ter"), "--seed", "x"}, 2, "--seed"},
      {"model-info", {P("noise.obj"), "--frame-step", "0"}, 2, "usage: model-info"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Tool) + " " + C.Args[0]);
    const TToolRun Run = RunTool(T, C.Tool, C.Args, C.Environment);
    EXPECT_EQ(Run.Status, C.Status) << Run.Out << Run.Err;
    EXPECT_NE(Run.Err.find(C.Named), std::string::npos) << Run.Err;
    EXPECT_TRUE(RefusalPrintable(Run.Err)) << Run.Err;
    if (C.Status == 2) {
      EXPECT_NE(Run.Err.find("usage: " + std::string(C.Tool)), std::string::npos) << Run.Err;
    }
  }
  // Nothing was written or made for a refused run.
  for (const char* Name : {"uz", "f.png", "g.png", "i.png", "e.png", "t.png", "s.png", "p.bin", "r.map", "t.ter"})
    EXPECT_FALSE(std::filesystem::exists(T.Path() / Name)) << Name;
}
