// actor-tool as people run it, from the top of the source tree (the program folder of the sample
// actors): the knight's levels, level choice, proxies playing, 50 proxies drawn into a PNG each
// way, its imposter atlas, the sample library, and the files and command lines it refuses.
#include <gtest/gtest.h>

#include <png.h>

#include "tool_run.h"

namespace {

// The tool reads names inside the files from the current folder: the source tree for the scope.
class TActorToolFolder : public ::testing::Test
{
protected:
  void SetUp() override { std::filesystem::current_path(TERVANE_SOURCE_DIR); }
  void TearDown() override { std::filesystem::current_path(FBefore); }
  TToolRun Run(const std::vector<std::string>& AArgs) { return RunTool(T, "actor-tool", AArgs); }

  const std::filesystem::path FBefore = std::filesystem::current_path();
  TTempFolder T;
};

struct TActorToolPicture
{
  png_uint_32 Width = 0, Height = 0;
  int Lit = 0;                                 // pixels not black
  std::vector<png_byte> Pixels;                // RGBA, the top row first
  // Pixels with a non-zero alpha inside the square of ASize pixels at (AX, AY) from the top left.
  int Covered(png_uint_32 AX, png_uint_32 AY, png_uint_32 ASize) const
  {
    int N = 0;
    for (png_uint_32 Y = AY; Y < AY + ASize && Y < Height; ++Y)
      for (png_uint_32 X = AX; X < AX + ASize && X < Width; ++X)
        N += Pixels[(size_t(Y) * Width + X) * 4 + 3] != 0;
    return N;
  }
};

TActorToolPicture ActorToolReadPng(const std::filesystem::path& APath)
{
  TToolsPicture Read = ToolsReadPng(APath);
  TActorToolPicture P;
  P.Width = Read.Width;
  P.Height = Read.Height;
  for (size_t I = 0; I + 3 < Read.Pixels.size(); I += 4)
    P.Lit += Read.Pixels[I] + Read.Pixels[I + 1] + Read.Pixels[I + 2] > 30;
  P.Pixels = std::move(Read.Pixels);
  return P;
}

const char* const KnightActor = "data/actors/knight.actor";

} // namespace

TEST_F(TActorToolFolder, InfoAndLodTellTheKnightsLevelsSharedDataCyclesAndChoices)
{
  const TToolRun Info = Run({"info", KnightActor});
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  for (const char* Line : {"variants: 1\n", "level 0: 0 .. 30, afpLinear, list mode 0", "level 1: 30 .. 80, afpSkin, list mode 2",
                           "level 2: 80 .. 200, afpNone, list mode 0", "imposter: on, 8 samples of 32 pixels, from 200",
                           "shared data: 2\n", "\".\\data\\models\\bar.osm\": 2 references", "cycles: 2\n",
                           "1 \"fight\": 0 .. 7, group 1", "distances: max 250, pooled 80 .. 200"})
    EXPECT_NE(Info.Out.find(Line), std::string::npos) << Line << "\n" << Info.Out;

  const TToolRun Lod = Run({"lod", KnightActor, "899", "900", "6400", "40000", "70000"});
  ASSERT_EQ(Lod.Status, 0) << Lod.Err;
  EXPECT_NE(Lod.Out.find("899: \"Body\" level 0\n900: \"Body\" level 1\n6400: \"Body\" level 2 (pooled level 2)\n"
                         "40000: \"Body\" level 2 (imposter)\n70000: \"Body\" level 2 (imposter) (beyond the distance)\n"),
            std::string::npos)
      << Lod.Out;
  EXPECT_EQ(Run({"lod", KnightActor, "near"}).Status, 2);
  EXPECT_EQ(Run({"lod", KnightActor, "-5"}).Status, 2);
}

TEST_F(TActorToolFolder, PlayShowsEachProxysFramesBlendAndQueue)
{
  const TToolRun Play = Run({"play", KnightActor, "fight", "--proxies", "2", "--steps", "8"});
  ASSERT_EQ(Play.Status, 0) << Play.Err;
  // The second proxy blends out of the middle of its walk and has the repeated request queued.
  EXPECT_NE(Play.Out.find("proxy 1: \"fight\" frame 0 (0..7) delta 0.00, blend 1 (1..7), queue 0 (0..7)\n"), std::string::npos)
      << Play.Out;
  EXPECT_NE(Play.Out.find("step 8 (0.800 s):\n"), std::string::npos);
  EXPECT_NE(Play.Out.find("proxy 0: end frame reached"), std::string::npos);
  const TToolRun Unknown = Run({"play", KnightActor, "dance"});
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("no cycle \"dance\""), std::string::npos) << Unknown.Err;
}

TEST_F(TActorToolFolder, FiftyProxiesRenderToAPngNearOneByOneAndFarPooled)
{
  struct TCase { const char* Distance; const char* Prints; };
  const TCase Cases[] = {{"10", "draws: 50 actors"},
                         {"50", "level 1 (list mode 2)"},
                         {"100", "pooled: 50 members, 1 flushes"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Distance);
    const std::filesystem::path Png = T.Path() / (std::string(C.Distance) + ".png");
    const TToolRun R = Run({"render", KnightActor, Png.string(), "--count", "50", "--distance", C.Distance});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_NE(R.Out.find(C.Prints), std::string::npos) << R.Out;
    const TActorToolPicture P = ActorToolReadPng(Png);
    EXPECT_EQ(P.Width, 640u);
    EXPECT_EQ(P.Height, 480u);
    EXPECT_GT(P.Lit, 50 * 10);   // every proxy shows
  }
}

TEST_F(TActorToolFolder, TheImposterAtlasIsWrittenAtTheSizeItsSamplesNeed)
{
  const std::filesystem::path Png = T.Path() / "atlas.png";
  const TToolRun R = Run({"imposter", KnightActor, Png.string()});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("imposter atlas: 64 x 128"), std::string::npos) << R.Out;
  const TActorToolPicture P = ActorToolReadPng(Png);
  ASSERT_EQ(P.Width, 64u);
  ASSERT_EQ(P.Height, 128u);
  // The atlas holds the drawn knight: every one of its 8 cells of 32 pixels shows some of it, and
  // the count printed is the count written.
  const int Covered = P.Covered(0, 0, 128);
  EXPECT_GT(Covered, 0);
  EXPECT_NE(R.Out.find(" " + std::to_string(Covered) + " pixels covered"), std::string::npos) << R.Out;
  for (png_uint_32 Cell = 0; Cell < 8; ++Cell)
    EXPECT_GT(P.Covered(Cell % 2 * 32, Cell / 2 * 32, 32), 0) << "cell " << Cell;
  EXPECT_GT(P.Lit, 0);
}

TEST_F(TActorToolFolder, TheSampleLibraryListsItsItemsAndTheirGroupMembers)
{
  const TToolRun R = Run({"library", "data/actors/actors.medium.cfg", "data/actors/aagroups.cfg"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("items: 14\n  0 \"knight\": \".\\data\\actors\\knight.actor\", group 0, 1 variants, 2 cycles\n"),
            std::string::npos)
      << R.Out;
  EXPECT_NE(R.Out.find("members of \"knight_fight\": 0 \"knight\" 1 \"knight_fight\"\n"), std::string::npos) << R.Out;
}

TEST_F(TActorToolFolder, RefusedFilesEndWithStatusOneAndBadUsageWithTwo)
{
  ToolsWrite(T.Path() / "cut.actor", "section.begin\n  ActorList.Items.0.Name = \n");
  ToolsWrite(T.Path() / "empty.actor", "section.begin\r\n  Interval = 100\r\nsection.end\r\n");
  struct TCase { std::string File, Says; };
  const TCase Cases[] = {{(T.Path() / "cut.actor").string(), "the description cannot be read (line 1)"},
                         {(T.Path() / "empty.actor").string(), "the description has no variant"},
                         {(T.Path() / "none.actor").string(), "cannot open the file"}};
  for (const TCase& C : Cases) {
    const TToolRun R = Run({"info", C.File});
    EXPECT_EQ(R.Status, 1) << C.File;
    EXPECT_NE(R.Err.find(C.Says), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find(C.File), std::string::npos) << R.Err;
  }
  EXPECT_EQ(Run({"library", (T.Path() / "none.cfg").string(), "data/actors/aagroups.cfg"}).Status, 1);
  // An actor without an imposter has no atlas to write.
  ToolsWrite(T.Path() / "box.actor", "section.begin\r\n  ActorList.Items.0.Name = Box\r\nsection.end\r\n");
  const TToolRun NoImposter = Run({"imposter", (T.Path() / "box.actor").string(), (T.Path() / "box.png").string()});
  EXPECT_EQ(NoImposter.Status, 1);
  EXPECT_NE(NoImposter.Err.find("box.actor - the actor has no imposter"), std::string::npos) << NoImposter.Err;
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {}, {"info"}, {"frob", KnightActor}, {"render", KnightActor, "x.png", "--count", "x"}, {"play", KnightActor}})
    EXPECT_EQ(Run(Args).Status, 2);
}
