// The game and the updater started as a new user starts them: separate processes with an empty home
// folder of their own, no "hardware.info", nothing prepared. The game runs from a program folder
// laid out as scripts/run leaves one: the build's engine, the sample data and the start map that
// map-tool sample makes. Pictures are checked for what they show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "platform/single_instance.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "program_fixture.h"
#include "shell_fixture.h"

extern char** environ;

namespace {
// The lines of a text, without the empty last one.
std::vector<std::string> ProgramTestLines(const std::string& AText)
{
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < AText.size()) {
    const size_t End = AText.find('\n', Start);
    Lines.push_back(AText.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    Start = End == std::string::npos ? AText.size() : End + 1;
  }
  return Lines;
}

Integer ProgramTestRun(const fs::path& AVideoInfo)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = TShellFolder::Load(Document, AVideoInfo);
  return Section ? Section->GetIntValue("Run", -1) : -1;
}

// ---- what a picture shows ----

// The chromaticity cell of a colour: its share of red and of green in steps of 1/40, so that light
// and fog, which scale a colour, leave the cell as it is.
std::pair<int, int> ProgramTestChroma(const TRgb& AColor)
{
  const double Sum = AColor.R + AColor.G + AColor.B;
  return {int(std::floor(AColor.R / Sum * 40)), int(std::floor(AColor.G / Sum * 40))};
}


// The terrain's colour band: the chromaticity cells that hold at least 1 % of the bright pixels of
// the start map's ground tile, the sample's grass (the dark figures drawn on the tiles are left out).
std::set<std::pair<int, int>> SampleTerrainBand()
{
  std::map<std::pair<int, int>, size_t> Cells;
  size_t Bright = 0;
  TPicture Picture;
  // The test program's folder is a program folder too: its data links to the sample.
  const String Previous = NativeProgramFolder();
  SetNativeProgramFolder(ProgramTestBin().string());
  const bool Loaded = TQVRGraphicFormats::LoadPicture(".\\data\\terrain\\tiles\\grass.jpg", &Picture);
  SetNativeProgramFolder(Previous);
  if (Loaded && Picture.Graphic()) {
    TBitmap Pixels;
    Pixels.Assign(Picture.Graphic());
    for (Integer Y = 0; Y < Pixels.Height(); ++Y) {
      const Byte* Row = Pixels.ScanLine(Y);
      for (Integer X = 0; X < Pixels.Width(); ++X) {
        const Byte* P = Row + X * Pixels.BytesPerPixel();
        const TRgb C{P[2], P[1], P[0]};
        if (C.R + C.G + C.B > 90) {
          ++Cells[ProgramTestChroma(C)];
          ++Bright;
        }
      }
    }
  }
  std::set<std::pair<int, int>> Band;
  for (const auto& [Cell, Count] : Cells)
    if (Count * 100 >= Bright)
      Band.insert(Cell);
  return Band;
}

struct TShotFigures
{
  unsigned Width = 0, Height = 0;
  size_t DistinctColours = 0;
  double MostCommonShare = 0;                  // of all pixels
  double LowerHalfInBand = 0;                  // of the lower half's pixels
};

TShotFigures ProgramTestFigures(const std::string& APath)
{
  TShotFigures F;
  std::vector<TRgb> Pixels;
  if (!ProgramTestReadPng(APath, F.Width, F.Height, Pixels) || Pixels.empty())
    return F;
  std::map<int, size_t> Counts;
  for (const TRgb& C : Pixels)
    ++Counts[(C.R << 16) | (C.G << 8) | C.B];
  F.DistinctColours = Counts.size();
  size_t Most = 0;
  for (const auto& [Colour, Count] : Counts)
    Most = std::max(Most, Count);
  F.MostCommonShare = double(Most) / double(Pixels.size());
  const std::set<std::pair<int, int>> Band = SampleTerrainBand();
  size_t Lower = 0, In = 0;
  for (unsigned Y = F.Height / 2; Y < F.Height; ++Y)
    for (unsigned X = 0; X < F.Width; ++X, ++Lower) {
      const TRgb& C = Pixels[size_t(Y) * F.Width + X];
      if (C.R + C.G + C.B < 30)
        continue;
      // The cell or one beside it: the sun's light is a little warm.
      const auto [R, G] = ProgramTestChroma(C);
      bool Found = false;
      for (int DR = -1; DR <= 1 && !Found; ++DR)
        for (int DG = -1; DG <= 1 && !Found; ++DG)
          Found = Band.count({R + DR, G + DG}) > 0;
      In += Found ? 1 : 0;
    }
  F.LowerHalfInBand = Lower ? double(In) / double(Lower) : 0;
  return F;
}

// The start map on screen: textured terrain, not one flat colour, and the tiles' colours where the
// ground lies in front of the camera.
void ExpectTheStartMap(const std::string& AShot)
{
  const TShotFigures F = ProgramTestFigures(AShot);
  ASSERT_GT(F.Width, 0u) << AShot;
  std::printf("screenshot %ux%u: %zu distinct colours, the most common %.1f %%, lower half in the terrain band %.1f %%\n",
              F.Width, F.Height, F.DistinctColours, F.MostCommonShare * 100, F.LowerHalfInBand * 100);
  EXPECT_GE(F.DistinctColours, 1000u);
  EXPECT_LE(F.MostCommonShare, 0.40);
  EXPECT_GE(F.LowerHalfInBand, 0.50);
  const size_t Band = SampleTerrainBand().size();
  EXPECT_GE(Band, 3u);                                     // the band came from the tile's greens
  EXPECT_LE(Band, 80u);                                    // and is a band, not every colour
  std::printf("terrain band: %zu chromaticity cells\n", Band);
}

class TEngineProgramTest : public ::testing::Test
{
protected:
  TProgramStart Engine(std::vector<std::string> AArgs) const
  {
    TProgramStart Start;
    Start.Program = FGame.Folder() / "engine";
    Start.Args = std::move(AArgs);
    return Start;
  }
  std::string Shot() const { return (FUser.Temp() / "shot.png").string(); }

  TGameInstall FGame;
  TNewUser FUser;
};

TEST_F(TEngineProgramTest, AFirstStartWithTheDefaultsDrawsTheStartMapAndLogsIt)
{
  ASSERT_TRUE(FGame.MapMade());
  // Headless as it comes: no display, no driver chosen; a run that only draws its screenshot takes
  // the off-screen ones itself.
  TProgramStart Start = Engine({"--first-run-defaults", "--windowed", "--frames", "60", "--screenshot", Shot()});
  Start.VideoDriver.clear();
  const TProgramRun Run = FUser.Run(Start);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_TRUE(fs::exists(FUser.Save() / "hardware.info"));
  EXPECT_EQ(ProgramTestRun(FUser.Save() / "video.info"), 0);
  ExpectTheStartMap(Shot());
  // The log: named once at the start, in the user's folder of the game, with the map's name.
  const fs::path Log = FUser.Save() / "engine.log";
  EXPECT_EQ(Run.Out, "engine: the log is " + Log.string() + "\n");
  const std::string Text = TShellFolder::Read(Log);
  EXPECT_NE(Text.find("Start map .\\data\\maps\\start.map loaded: \"Tervane start\""), std::string::npos) << Text;
  // The mini-map's picture is drawn in the window's own context.
  EXPECT_EQ(Text.find("Mini-map picture not rendered"), std::string::npos) << Text;
  // Saves killed half way left their files beside the saves and beside the start map a minute ago;
  // one beside the map began a moment ago.
  const fs::path Half = FUser.Save() / "profiles" / "player0" / "saves" / "skirmish.map.saving";
  const fs::path HalfMap = FGame.Folder() / "data" / "maps" / "start.map.saving";
  const fs::path Begun = FGame.Folder() / "data" / "maps" / "mine.map.saving";
  fs::create_directories(Half.parent_path());
  for (const fs::path& P : {Half, HalfMap, Begun}) {
    TShellFolder::Write(P, std::string(4096, 'x'));
    if (P != Begun)
      fs::last_write_time(P, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  }
  // The next start keeps the last log beside the new one and needs no option, and removes the half
  // saves, not the one begun.
  const TProgramRun Again = FUser.Run(Engine({"--windowed", "--frames", "2", "--screenshot", Shot()}));
  EXPECT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_EQ(TShellFolder::Read(fs::path(Log.string() + ".old")), Text);
  EXPECT_FALSE(fs::exists(Half));
  EXPECT_FALSE(fs::exists(HalfMap));
  EXPECT_TRUE(fs::exists(Begun));
}

// Full screen off screen: the window takes the off-screen desktop's size after its surface was made,
// and the picture is the whole frame at that size: no pixel left transparent, the world in the parts
// beyond the window's first 640 x 480, the main menu whole in the middle with its five buttons.
TEST_F(TEngineProgramTest, AFullScreenRunWithoutADisplayPicturesTheWholeFrame)
{
  ASSERT_TRUE(FGame.MapMade());
  TProgramStart Start = Engine({"--first-run-defaults", "--frames", "30", "--screenshot", Shot()});
  Start.VideoDriver.clear();
  const TProgramRun Run = FUser.Run(Start);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  unsigned W = 0, H = 0;
  std::vector<TRgb> Pixels;
  ASSERT_TRUE(ProgramTestReadPng(Shot(), W, H, Pixels));
  ASSERT_TRUE(W > 640 && H > 480) << W << "x" << H;
  const auto At = [&](unsigned X, unsigned Y) -> const TRgb& { return Pixels[size_t(Y) * W + X]; };
  size_t Transparent = 0;
  std::set<int> Above, Right;
  for (unsigned Y = 0; Y < H; ++Y)
    for (unsigned X = 0; X < W; ++X) {
      const TRgb& C = At(X, Y);
      Transparent += C.A != 255;
      const int Key = (C.R << 16) | (C.G << 8) | C.B;
      if (Y < H - 480)
        Above.insert(Key);
      if (X >= 640)
        Right.insert(Key);
    }
  // The panel: the 32 x 32 blocks more than half of whose pixels have its dark tile's colour (the
  // ground has such pixels only here and there).
  constexpr unsigned Block = 32;
  unsigned PanelLeft = W, PanelRight = 0, PanelTop = H, PanelBottom = 0;
  for (unsigned BY = 0; BY + Block <= H; BY += Block)
    for (unsigned BX = 0; BX + Block <= W; BX += Block) {
      size_t Tile = 0;
      for (unsigned Y = BY; Y < BY + Block; ++Y)
        for (unsigned X = BX; X < BX + Block; ++X) {
          const TRgb& C = At(X, Y);
          Tile += std::abs(C.R - 51) < 14 && std::abs(C.G - 47) < 14 && std::abs(C.B - 37) < 14;
        }
      if (Tile * 2 > Block * Block) {
        PanelLeft = std::min(PanelLeft, BX);
        PanelRight = std::max(PanelRight, BX + Block - 1);
        PanelTop = std::min(PanelTop, BY);
        PanelBottom = std::max(PanelBottom, BY + Block - 1);
      }
    }
  std::printf("off-screen full screen %ux%u: %zu transparent, %zu colours above and %zu right of 640 x 480, panel %u..%u x %u..%u\n",
              W, H, Transparent, Above.size(), Right.size(), PanelLeft, PanelRight, PanelTop, PanelBottom);
  EXPECT_EQ(Transparent, 0u);
  EXPECT_GE(Above.size(), 500u);
  EXPECT_GE(Right.size(), 500u);
  // The panel in the middle of the frame, not of the first 640 x 480.
  ASSERT_LT(PanelLeft, PanelRight);
  EXPECT_LT(std::abs(int(PanelLeft + PanelRight) / 2 - int(W) / 2), 24);
  EXPECT_LT(std::abs(int(PanelTop + PanelBottom) / 2 - int(H) / 2), 60);
  // Its buttons: five bands of rows across the panel with a button's width of blue.
  int Bands = 0;
  bool InBand = false;
  for (unsigned Y = PanelTop; Y <= PanelBottom; ++Y) {
    unsigned Blue = 0;
    for (unsigned X = PanelLeft; X <= PanelRight; ++X) {
      const TRgb& C = At(X, Y);
      Blue += C.B > 90 && C.B > C.R + 40 && C.B > C.G + 25;
    }
    Bands += Blue >= 30 && !InBand;
    InBand = Blue >= 30;
  }
  EXPECT_EQ(Bands, 5);
}

TEST_F(TEngineProgramTest, AFirstStartUnderXShowsTheSettingsDialogThenTheMap)
{
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X display (scripts/test starts one)";
  ASSERT_TRUE(FGame.MapMade());
  TProgramStart Start = Engine({"--windowed", "--frames", "60", "--screenshot", Shot()});
  Start.Display = true;
  // The person's answer: Continue on the profile page, then Apply and run.
  Start.Env = {"TERVANE_DIALOG_CLICKS=ButtonSelectProfile ButtonApplyAndRun"};
  const TProgramRun Run = FUser.Run(Start);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // What only the dialog writes: the profile and the user's resource configuration beside "hardware.info".
  EXPECT_TRUE(fs::exists(FUser.Save() / "hardware.info"));
  EXPECT_TRUE(fs::exists(FUser.Save() / "resource.cfg"));
  EXPECT_TRUE(fs::exists(FUser.Save() / "profiles" / "player0" / "profile.cfg"));
  ExpectTheStartMap(Shot());
}

// The points of the game's menu on a 1280 x 1024 screen (the GUI lays its panels out from the middle).
constexpr int cMenuNewSkirmishX = 624, cMenuNewSkirmishY = 444;   // "New skirmish" on the main menu
constexpr int cMenuStartX = 624, cMenuStartY = 525;               // "Start" on the skirmish set-up

// What a person does on the first start: the game without any option, the settings dialog answered
// through its own buttons, then New skirmish and Start in the game's menu, all by the X server's
// input, and Alt+F4 at the end. The input script only asks for reports: every tenth frame a line in
// the log with each side's soldiers.
TEST_F(TEngineProgramTest, AFirstStartByXInputAnswersTheDialogAndStartsASkirmishWithItsSoldiers)
{
  ASSERT_TRUE(FGame.MapMade());
  const TOwnXServer X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  int ToolStatus = -1;
  X.Tool({"version"}, &ToolStatus);
  ASSERT_EQ(ToolStatus, 0) << "xdotool does not run (scripts/install-deps installs it)";
  const fs::path Script = FUser.Temp() / "reports.txt";
  {
    std::ofstream Out(Script);
    for (int Frame = 10; Frame <= 100000; Frame += 10)
      Out << Frame << " report\n";
  }
  TProgramStart Start = Engine({});
  Start.VideoDriver.clear();
  Start.Env = {"DISPLAY=" + X.Display(), "TERVANE_INPUT_SCRIPT=" + Script.string()};
  const pid_t Game = FUser.Start(Start, "game");
  ASSERT_GT(Game, 0);
  const fs::path LogFile = FUser.Save() / "engine.log";
  const auto Reports = [&] { return ProgramTestReports(TShellFolder::Read(LogFile)); };
  // Both buttons of the dialog's way through sit in its bottom right corner: Select on the profile
  // page, then Apply and run on the settings page.
  const std::string Dialog = X.WaitForWindow("^Tervane settings$", 60);
  EXPECT_FALSE(Dialog.empty()) << "no settings dialog";
  if (!Dialog.empty()) {
    std::map<std::string, int> G;
    const std::string Shell = X.Tool({"getwindowgeometry", "--shell", Dialog});
    for (const std::string& Line : ProgramTestLines(Shell))
      if (const size_t Eq = Line.find('='); Eq != std::string::npos)
        G[Line.substr(0, Eq)] = std::atoi(Line.c_str() + Eq + 1);
    const int CornerX = G["X"] + G["WIDTH"] - 50, CornerY = G["Y"] + G["HEIGHT"] - 24;
    X.Click(CornerX, CornerY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    X.Click(CornerX, CornerY);
  }
  const bool MenuShown = ProgramTestWaitFor([&] { return Reports().size() >= 3; }, 180);
  EXPECT_TRUE(MenuShown) << "the start map did not come";
  bool SkirmishCame = false;
  if (MenuShown) {
    // Each click, then frames enough for the GUI to take it.
    const auto ClickAndWait = [&](int AX, int AY) {
      const int Before = Reports().back().Frame;
      X.Click(AX, AY);
      ProgramTestWaitFor([&] { return Reports().back().Frame >= Before + 30; }, 60);
    };
    ClickAndWait(cMenuNewSkirmishX, cMenuNewSkirmishY);
    const size_t BeforeStart = Reports().size();
    ClickAndWait(cMenuStartX, cMenuStartY);
    // The skirmish's map comes: its clock starts again below the menu map's.
    SkirmishCame = ProgramTestWaitFor([&] {
      const std::vector<TProgramReport> R = Reports();
      for (size_t I = std::max<size_t>(BeforeStart, 1); I < R.size(); ++I)
        if (R[I].Clock < R[I - 1].Clock && I + 3 < R.size())
          return true;
      return false;
    }, 120);
  }
  X.Tool({"key", "alt+F4"});
  const TProgramRun Run = FUser.Wait(Game, "game");
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  const std::string Log = TShellFolder::Read(LogFile);
  EXPECT_TRUE(SkirmishCame) << Log.substr(Log.size() > 4000 ? Log.size() - 4000 : 0);
  // The dialog's copy of the resource configuration names every library, and the game made every
  // object of the map from it.
  TQVRParserEx Copy;
  const TQVRParserStruct* Resource = TShellFolder::Load(Copy, FUser.Save() / "resource.cfg");
  ASSERT_NE(Resource, nullptr);
  for (const char* Key : {"RacesFileName", "ButtonCollectionFileName", "EnvironmentFileName", "WaterLibraryFileName"})
    EXPECT_FALSE(Resource->GetValue(Key).empty()) << Key;
  EXPECT_EQ(Log.find("no type"), std::string::npos);
  EXPECT_EQ(Log.find("keys missing"), std::string::npos);
  const std::vector<TProgramReport> R = ProgramTestReports(Log);
  ASSERT_FALSE(R.empty());
  std::printf("reports: %zu, the last at frame %d: Kingdom %d, Wilds %d standing\n", R.size(), R.back().Frame,
              R.back().Kingdom, R.back().Wilds);
  EXPECT_GE(R.back().Kingdom, 8);
  EXPECT_GE(R.back().Wilds, 8);
}

TEST_F(TEngineProgramTest, WithoutADisplayTheStartEndsWithOneLine)
{
  struct TCase
  {
    std::vector<std::string> Args;
    const char* Line;
  };
  const TCase Cases[] = {
      // Nothing to draw into.
      {{"--windowed"}, "engine: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // A run that draws only its screenshot needs no display, but the first start's dialog does.
      {{"--frames", "5", "--screenshot", Shot()}, "engine: The settings dialog needs a display on the first start"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    TProgramStart Start = Engine(C.Args);
    Start.VideoDriver.clear();
    const TProgramRun Run = FUser.Run(Start);
    EXPECT_EQ(Run.Status, 1) << Run.Err;
    EXPECT_EQ(Run.Signal, 0) << Run.Err;
    const std::vector<std::string> Lines = ProgramTestLines(Run.Err);
    ASSERT_EQ(Lines.size(), 1u) << Run.Err;
    EXPECT_EQ(Lines[0].rfind(C.Line, 0), 0u) << Lines[0];
  }
  EXPECT_FALSE(fs::exists(FUser.Save() / "hardware.info"));
}

TEST_F(TEngineProgramTest, HelpAndUnknownOptions)
{
  const TProgramRun Help = FUser.Run(Engine({"--help"}));
  EXPECT_EQ(Help.Status, 0);
  EXPECT_EQ(Help.Out.rfind("usage: engine ", 0), 0u) << Help.Out;
  EXPECT_NE(Help.Out.find("--first-run-defaults"), std::string::npos);
  EXPECT_TRUE(Help.Err.empty()) << Help.Err;
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--bogus"}, {"--frames", "none"}}) {
    SCOPED_TRACE(Bad[0]);
    const TProgramRun Run = FUser.Run(Engine(Bad));
    EXPECT_EQ(Run.Status, 2);
    EXPECT_NE(Run.Err.find("usage: engine "), std::string::npos) << Run.Err;
    EXPECT_TRUE(Run.Out.empty());
  }
  EXPECT_FALSE(fs::exists(FUser.Home() / "Documents"));   // nothing started
}

// A second copy that a script drives ends at once with status 1, its warning on standard error and
// in the log, even where a display would show the box: no person is there to answer it.
TEST_F(TEngineProgramTest, ASecondCopyEndsWithCanNotBeRunTwice)
{
  const TOwnXServer X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const fs::path Script = FUser.Temp() / "reports.txt";
  std::ofstream(Script) << "10 report\n";
  struct TCase
  {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Env;
  };
  const TCase Cases[] = {
      {"no display", {"--first-run-defaults", "--windowed", "--frames", "1"}, {}},
      {"frames and a screenshot under X", {"--windowed", "--frames", "1", "--screenshot", Shot()}, {"DISPLAY=" + X.Display()}},
      {"an input script under X", {"--windowed"}, {"DISPLAY=" + X.Display(), "TERVANE_INPUT_SCRIPT=" + Script.string()}},
  };
  {
    // A stand-in (the editor) holding the lock.
    TSingleInstance Holder("TervaneStartUp", FUser.Runtime().string());
    ASSERT_TRUE(Holder.Acquire());
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      TProgramStart Start = Engine(C.Args);
      Start.Env = C.Env;
      if (!C.Env.empty())
        Start.VideoDriver.clear();
      const TProgramRun Second = ProgramTestWaitAtMost(FUser, FUser.Start(Start, "second"), "second", 60);
      EXPECT_EQ(Second.Signal, 0) << "it waited";
      EXPECT_EQ(Second.Status, 1);
      EXPECT_EQ(Second.Err, "engine: Warning: Can not be run twice\n");
    }
    const std::string Log = TShellFolder::Read(FUser.Save() / "engine.log");
    EXPECT_EQ(ProgramTestLines(Log).size(), std::size(Cases)) << Log;
    EXPECT_NE(Log.find(" Warning: Can not be run twice\n"), std::string::npos) << Log;
  }
  // A running engine: it marks its start in "video.info" once it holds the lock. The second copy's
  // line joins its log, which stays where it is.
  const pid_t First = FUser.Start(Engine({"--first-run-defaults", "--windowed"}), "first");
  ASSERT_GT(First, 0);
  const fs::path Log = FUser.Save() / "engine.log";
  ProgramTestWaitFor([&] { return TShellFolder::Read(Log).find("Start map") != std::string::npos; }, 60);
  const TProgramRun Second = ProgramTestWaitAtMost(FUser, FUser.Start(Engine({"--windowed", "--frames", "1"}), "second"), "second", 60);
  kill(First, SIGTERM);
  const TProgramRun FirstRun = FUser.Wait(First, "first");
  EXPECT_EQ(Second.Status, 1);
  EXPECT_NE(Second.Err.find("Can not be run twice"), std::string::npos) << Second.Err;
  EXPECT_EQ(FirstRun.Status, 0) << FirstRun.Err;
  const std::string Text = TShellFolder::Read(Log);
  EXPECT_NE(Text.find("Start map"), std::string::npos) << Text;
  EXPECT_NE(Text.find(" Warning: Can not be run twice\n"), std::string::npos) << Text;
}

TEST(UpdateProgram, WithoutADisplayEndsWithOneLineAndWithoutAServerSaysSo)
{
  const TNewUser User;
  TProgramStart Start;
  Start.Program = ProgramTestBin() / "update";
  const TProgramRun None = User.Run(Start);
  EXPECT_EQ(None.Status, 1);
  EXPECT_EQ(None.Err, "update: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
  // Drawn off screen, with no "client.cfg": the window says so and, with no one to close it, ends
  // by itself; nothing is reported as an error.
  Start.Env = {"QT_QPA_PLATFORM=offscreen"};
  const TProgramRun Window = ProgramTestWaitAtMost(User, User.Start(Start, "window"), "window", 60);
  EXPECT_EQ(Window.Status, 0) << Window.Err;
  EXPECT_EQ(Window.Signal, 0);
}

}  // namespace
