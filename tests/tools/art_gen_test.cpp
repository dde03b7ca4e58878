// art-gen as people run it: the sample art it writes is the same on every run and is what the
// source tree holds, every file reads through the engine's own readers, the pictures of the
// soldiers, trees and buildings show what they should, and the ground frames meet without seams.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <map>
#include <set>

#include "tool_run.h"
#include "tools/art-gen/art_tiles.h"

namespace {

const std::filesystem::path ArtSource = TERVANE_SOURCE_DIR;

std::map<std::string, std::string> ArtReadTree(const std::filesystem::path& ARoot)
{
  std::map<std::string, std::string> Files;
  for (const auto& E : std::filesystem::recursive_directory_iterator(ARoot))
    if (E.is_regular_file() && E.path().filename().string()[0] != '.')
      Files[std::filesystem::relative(E.path(), ARoot).string()] = ToolsReadFile(E.path());
  return Files;
}

// What a picture holds: its distinct colours, the share of its commonest colour (the background)
// and how many pixels lean to each of blue, green and red.
struct TArtPictureCounts
{
  size_t Colours = 0;
  double Background = 1;
  int Blue = 0, Green = 0, Red = 0;
};

TArtPictureCounts ArtCount(const std::filesystem::path& APng)
{
  const TToolsPicture P = ToolsReadPng(APng);
  std::map<std::array<png_byte, 3>, int> Seen;
  TArtPictureCounts C;
  for (size_t I = 0; I + 3 < P.Pixels.size(); I += 4) {
    const int R = P.Pixels[I], G = P.Pixels[I + 1], B = P.Pixels[I + 2];
    ++Seen[{png_byte(R), png_byte(G), png_byte(B)}];
    C.Blue += B > R + 40 && B > G + 20;
    C.Green += G > R + 20 && G > B + 20;
    C.Red += R > G + 60 && R > B + 60;
  }
  int Most = 0;
  for (const auto& [Colour, N] : Seen)
    Most = std::max(Most, N);
  C.Colours = Seen.size();
  C.Background = P.Pixels.empty() ? 1 : double(Most) / double(P.Pixels.size() / 4);
  return C;
}

// The tools read names inside the files from the current folder: the source tree for the scope.
class TArtGenFolder : public ::testing::Test
{
protected:
  void SetUp() override { std::filesystem::current_path(ArtSource); }
  void TearDown() override { std::filesystem::current_path(FBefore); }

  const std::filesystem::path FBefore = std::filesystem::current_path();
  TTempFolder T;
};

}  // namespace

TEST_F(TArtGenFolder, WritesTheSameBytesEveryRunAndTheSourceTreeHoldsThem)
{
  const TToolRun A = RunTool(T, "art-gen", {(T.Path() / "a").string()});
  const TToolRun B = RunTool(T, "art-gen", {(T.Path() / "b").string()});
  ASSERT_EQ(A.Status, 0) << A.Err;
  ASSERT_EQ(B.Status, 0) << B.Err;
  EXPECT_NE(A.Out.find("terrain/tiles/grass.jpg: "), std::string::npos) << A.Out;
  EXPECT_NE(A.Out.find("actors/swordsman.actor: "), std::string::npos) << A.Out;
  const auto First = ArtReadTree(T.Path() / "a"), Second = ArtReadTree(T.Path() / "b");
  EXPECT_GE(First.size(), 55u);
  for (const char* Name : {"models/trees_atlas.jpg", "models/buildings_atlas.jpg", "materials/objects.mli"})
    EXPECT_TRUE(First.count(Name)) << Name;
  EXPECT_TRUE(First == Second) << "the same command writes the same bytes";
  for (const auto& [Name, Bytes] : First) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(Bytes == ToolsReadFile(ArtSource / "data" / Name)) << "run art-gen data";
  }
  // One kind alone writes that kind's files only.
  const TToolRun Trees = RunTool(T, "art-gen", {(T.Path() / "c").string(), "--only", "trees"});
  ASSERT_EQ(Trees.Status, 0) << Trees.Err;
  const auto Only = ArtReadTree(T.Path() / "c");
  EXPECT_TRUE(Only.count("models/conifer_snow.obj") && Only.count("actors/broadleaf.actor"));
  EXPECT_FALSE(Only.count("models/swordsman.oss") || Only.count("terrain/tiles/grass.jpg"));
}

TEST_F(TArtGenFolder, AnswersHelpAndRefusesBadCommandLinesAndFolders)
{
  const TToolRun Help = RunTool(T, "art-gen", {"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("usage: art-gen OUTDIR"), std::string::npos) << Help.Out;
  const std::vector<std::string> Usages[] = {{}, {"a", "--only"}, {"a", "--only", "castles"}, {"--contact-sheet"},
                                             {"a", "b"}, {"--frob"}};
  for (const auto& Args : Usages)
    EXPECT_EQ(RunTool(T, "art-gen", Args).Status, 2) << (Args.empty() ? "" : Args[0]);
  ToolsWrite(T.Path() / "file", "x");
  const TToolRun Blocked = RunTool(T, "art-gen", {(T.Path() / "file").string(), "--only", "soldiers"});
  EXPECT_EQ(Blocked.Status, 1);
  EXPECT_NE(Blocked.Err.find("cannot write"), std::string::npos) << Blocked.Err;
  EXPECT_EQ(RunTool(T, "art-gen", {(T.Path() / "m").string(), "--only", "map"}).Status, 1);
}

TEST_F(TArtGenFolder, TheContactSheetShowsTilesSoldiersTreesAndBuildings)
{
  const std::filesystem::path Sheet = T.Path() / "sheet.png";
  const TToolRun R = RunTool(T, "art-gen", {"--contact-sheet", Sheet.string()});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const TArtPictureCounts C = ArtCount(Sheet);
  EXPECT_GE(C.Colours, 2000u);
  EXPECT_LE(C.Background, 0.4);
  EXPECT_GT(C.Blue, 2000) << "the Kingdom's blue, the water";
  EXPECT_GT(C.Green, 20000) << "grass, leaves, the Wilds' green";
  EXPECT_GT(C.Red, 2000) << "the tiled roofs";
}

TEST_F(TArtGenFolder, EverySoldierRendersInItsRacesColoursAndLoadsWithoutAWord)
{
  const struct { const char* Name; bool Blue; } Soldiers[] = {{"swordsman", true}, {"warden", false}};
  for (const auto& S : Soldiers) {
    SCOPED_TRACE(S.Name);
    const std::string Actor = std::string("data/actors/") + S.Name + ".actor";
    const TToolRun Info = RunTool(T, "actor-tool", {"info", Actor});
    ASSERT_EQ(Info.Status, 0) << Info.Err;
    EXPECT_EQ(Info.Err, "");
    for (const char* Line : {"2 levels", "80 frames", "\"idle\": 0 .. 15", "\"walk\"", "\"run\"", "\"attack\"", "\"die\": 60 .. 79",
                             "imposter: on"})
      EXPECT_NE(Info.Out.find(Line), std::string::npos) << Line << Info.Out;
    const std::filesystem::path Png = T.Path() / (std::string(S.Name) + ".png");
    const TToolRun Render = RunTool(T, "actor-tool", {"render", Actor, Png.string(), "--texture",
                                                      std::string("data/models/") + S.Name + ".tga"});
    ASSERT_EQ(Render.Status, 0) << Render.Err;
    const TArtPictureCounts C = ArtCount(Png);
    EXPECT_GE(C.Colours, 2000u);
    // A standing figure of a 4:3 picture: tall and narrow, about a twelfth of it.
    EXPECT_LE(C.Background, 0.95);
    EXPECT_GT(S.Blue ? C.Blue : C.Green, 2000) << "the race's tunic";
  }
  EXPECT_EQ(RunTool(T, "actor-tool", {"render", "data/actors/warden.actor", (T.Path() / "x.png").string(), "--texture",
                                      "data/models/none.tga"}).Status, 1);
}

TEST_F(TArtGenFolder, EveryTreeAndBuildingLoadsWithItsTexturesAndRenders)
{
  for (const char* Model : {"broadleaf", "broadleaf_far", "broadleaf_autumn", "broadleaf_bare", "conifer", "conifer_far",
                            "conifer_snow", "house_kingdom", "barracks_kingdom", "tower_kingdom", "house_wilds",
                            "barracks_wilds", "tower_wilds", "wall_straight", "wall_tower"}) {
    SCOPED_TRACE(Model);
    const std::filesystem::path Png = T.Path() / (std::string(Model) + ".png");
    const TToolRun R = RunTool(T, "model-info", {std::string("data/models/") + Model + ".obj", "--render", Png.string()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    // One face group in one material on the kind's atlas: the pooled drawing draws face group 0 alone.
    EXPECT_NE(R.Out.find("texture 816 x "), std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find("face group 0 \"" + std::string(Model) + "\""), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.find("face group 1 "), std::string::npos) << R.Out;
    const TArtPictureCounts C = ArtCount(Png);
    EXPECT_GE(C.Colours, 300u);
    EXPECT_LE(C.Background, 0.985) << "the bare tree's thin branches cover the least";
  }
  for (const char* Tree : {"broadleaf", "conifer"}) {
    const TToolRun Info = RunTool(T, "actor-tool", {"info", std::string("data/actors/") + Tree + ".actor"});
    ASSERT_EQ(Info.Status, 0) << Info.Err;
    EXPECT_NE(Info.Out.find("\"Winter\""), std::string::npos) << Info.Out;
    EXPECT_NE(Info.Out.find("imposter: on"), std::string::npos) << Info.Out;
  }
}

TEST(ArtTiles, EveryPictureRepeatsWithoutASeamAndTheGroundsDiffer)
{
  for (const TArtTileAtlas& A : ArtTileAtlases()) {
    SCOPED_TRACE(A.Name);
    const TArtCanvas C = ArtPaintTileAtlas(A);
    const auto Step = [&](Integer AX0, Integer AY0, Integer AX1, Integer AY1) {
      const TArtRGB &P = C.Get(AX0, AY0), &Q = C.Get(AX1, AY1);
      return std::abs(P.R - Q.R) + std::abs(P.G - Q.G) + std::abs(P.B - Q.B);
    };
    // From one column to the next inside, against the join of the last column with the first and
    // of the last row with the first, where the picture meets its own repeat on the ground.
    double Inside = 0, Join = 0;
    Integer Inner = 0, Joins = 0;
    for (Integer Y = 0; Y < C.Height(); ++Y) {
      for (Integer X = C.Width() / 2 - 12; X < C.Width() / 2 + 12; ++X, ++Inner)
        Inside += Step(X, Y, X + 1, Y);
      Join += Step(C.Width() - 1, Y, 0, Y);
      ++Joins;
    }
    for (Integer X = 0; X < C.Width(); ++X, ++Joins)
      Join += Step(X, C.Height() - 1, X, 0);
    EXPECT_LT(Join / Joins, 1.6 * Inside / Inner) << "a seam where the picture meets its repeat";
  }
  // Grass is green, snow near white, road a brown: the grounds are told apart at a glance.
  const auto Mean = [](const char* AName) {
    for (const TArtTileAtlas& A : ArtTileAtlases())
      if (String(A.Name) == AName) {
        const TArtCanvas C = ArtPaintTileAtlas(A);
        TArtRGB Sum;
        for (Integer Y = 0; Y < C.Height(); ++Y)
          for (Integer X = 0; X < C.Width(); ++X)
            Sum = {Sum.R + C.Get(X, Y).R, Sum.G + C.Get(X, Y).G, Sum.B + C.Get(X, Y).B};
        return ArtScale(Sum, 1.0f / Single(C.Width() * C.Height()));
      }
    return TArtRGB{};
  };
  const TArtRGB Grass = Mean("grass"), Snow = Mean("snow"), Road = Mean("road");
  EXPECT_GT(Grass.G, Grass.R + 0.1f);
  EXPECT_GT(Snow.R + Snow.G + Snow.B, 2.5f);
  EXPECT_GT(Road.R, Road.B + 0.1f);
}
