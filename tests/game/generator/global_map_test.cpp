// The global map generator on a bare terrain: its settings file, content files (tile map schemes,
// tile challenges, town types, countries, cover rules), its image loader and the terrain pipeline,
// over images and files drawn in a temporary program folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>

#include "game/generator/global_map_generator.h"
#include "game/objects/track_node_set.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "test_support.h"

namespace {

// The values are the positions of the names in GmTileNames. TGmWorld adds the blocks to the
// terrain set in that order, so a tile index read back from a map can be compared with these
// constants. Reordering one list without the other breaks the tile checks.
enum : Integer { tGrass, tRock, tSand, tSnow };
const char* const GmTileNames[] = {"grass", "rock", "sand", "snow"};

// Two colour ranges, written R.G.B. The first holds the fixture's green (20, 200, 20): grass on
// flat ground, rock from 40 to 90 degrees. The second holds its grey (128, 128, 128): sand or snow
// at equal Freq, with no AngleTiles, so slope plays no part there. Pure red (250, 0, 0) falls in
// neither.
const char* const cGmSchemes = R"(section.begin
   RGBStart = 0.150.0
   RGBEnd = 60.255.60
   HeightTileZones : struct.begin
      * : struct.begin
         MinHeight = -100
         MaxHeight = 1000
         BaseTiles : struct.begin
            * : struct.begin
               TileName = grass
               Freq = 1
            struct.end
         struct.end
         AngleTiles : struct.begin
            * : struct.begin
               AngleStart = 40
               AngleEnd = 90
               TileName = rock
               Freq = 1
            struct.end
         struct.end
      struct.end
   struct.end
section.end
section.begin
   RGBStart = 100.100.100
   RGBEnd = 150.150.150
   HeightTileZones : struct.begin
      * : struct.begin
         MinHeight = -100
         MaxHeight = 1000
         BaseTiles : struct.begin
            * : struct.begin
               TileName = sand
               Freq = 1
            struct.end
            * : struct.begin
               TileName = snow
               Freq = 1
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// The order matters: rock stands between grass and sand, and the smoothing test expects rock where
// those two meet. Snow is left out of the list.
const char* const cGmSmooth = R"(section.begin
   SmoothTiles : struct.begin
      * : struct.begin
         TileName = grass
      struct.end
      * : struct.begin
         TileName = rock
      struct.end
      * : struct.begin
         TileName = sand
      struct.end
   struct.end
section.end
)";

// The first rule spells its old tile in capitals to test the lookup's case handling, and the
// second names a block that the library does not have.
const char* const cGmChallenges = R"(section.begin
   TileChallengeList : struct.begin
      * : struct.begin
         OldTile = GRASS
         NewTile = rock
      struct.end
      * : struct.begin
         OldTile = sand
         NewTile = nowhere
      struct.end
   struct.end
section.end
)";

// City names Village before Village is defined, so binding has to wait for the whole list. Village
// points back to City and to itself, which makes two cycles, and the lower-case "city" matches no
// type.
const char* const cGmTownTypes = R"(section.begin
   TownTypes : struct.begin
      * : struct.begin
         Name = City
         Size = 6
         Childs : struct.begin
            * : struct.begin
               TownType = Village
               MinCount = 1
               MaxCount = 3
            struct.end
            * : struct.begin
               TownType = city
            struct.end
         struct.end
      struct.end
      * : struct.begin
         Name = Village
         MakeRoad = False
         Childs : struct.begin
            * : struct.begin
               TownType = City
            struct.end
            * : struct.begin
               TownType = Village
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// The player name stands only at country level, and the second country has none. Cove's "village"
// differs from the type's name in case alone, so it must stay unbound.
const char* const cGmCountries = R"(section.begin
   Countries : struct.begin
      * : struct.begin
         PlayerName = North
         Towns : struct.begin
            * : struct.begin
               Name = Alder
               TownType = City
               Position.X = 4
               Position.Z = -2
               CustomVillages : struct.begin
                  * : struct.begin
                     Name = Brook
                     TownType = Village
                     AddRoad = False
                  struct.end
               struct.end
            struct.end
            * : struct.begin
               Name = Cove
               TownType = village
            struct.end
         struct.end
      struct.end
      * : struct.begin
         LangKey = COUNTRY.SOUTH
         Towns : struct.begin
            * : struct.begin
               Name = Dale
               TownType = Village
            struct.end
         struct.end
      struct.end
   struct.end
section.end
)";

// Two rules share the tile grass, to show that the second is bound as well as the first, and a
// third is spelled Grass, to show that case counts here.
const char* const cGmCover = R"(section.begin
   Tiles : struct.begin
      * : struct.begin
         TileName = grass
         AngleRanges : struct.begin
            * : struct.begin
               MinAngle = 0
               MaxAngle = 90
               Patterns : struct.begin
                  * : struct.begin
                     Pattern = hill
                     Frequency = 0.5
                  struct.end
               struct.end
            struct.end
         struct.end
      struct.end
      * : struct.begin
         TileName = grass
      struct.end
      * : struct.begin
         TileName = Grass
      struct.end
   struct.end
section.end
)";

void GmWriteText(const std::filesystem::path& APath, const char* AText)
{
  // The folder is made first because an ofstream does not create missing directories. Binary mode
  // keeps the line ends as written, and an existing file of the same name is replaced.
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// A 24-bit BMP of AW x AH whose pixel (x, y) is AColor(x, y) (a packed colour).
template <class F> void GmWriteBitmap(const std::filesystem::path& APath, Integer AW, Integer AH, F AColor)
{
  TBitmap B(AW, AH);
  for (Integer Y = 0; Y < AH; ++Y)
    for (Integer X = 0; X < AW; ++X)
      B.SetPixel(X, Y, AColor(X, Y));
  std::filesystem::create_directories(APath.parent_path());
  B.SaveToFile(APath.string());
}

// 65793 is 0x010101, so the product repeats the level in the three colour bytes: 128 gives
// 0x808080. The level must stay within 0 to 255, or it carries into the neighbouring byte.
TColor GmGrey(Integer ALevel) { return ALevel * 65793; }

// A program folder with the fixture's images and files, a terrain with one terrain set of four
// tiles for every season, and a generator that works on them.
struct TGmWorld
{
  // Hands the generator the world's own objects through a plain pointer. The generator owns the
  // site, and the world owns the generator, so the pointer stays valid for as long as the site
  // exists.
  class TSite : public TXGlobalMapSite
  {
  public:
    explicit TSite(TGmWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return &FWorld->Seasons; }
    TXTileBlockLibrary* TileBlockLibrary() override { return &FWorld->Library; }
    void NewMap(Integer AWidth, Integer AHeight) override
    {
      // Counted so that a test can tell a run that made a new map from one that kept the terrain
      // or was refused.
      ++FWorld->NewMaps;
      FWorld->Terrain.SetSize(AWidth, AHeight);
    }
    TXTrackNodeList* TownTrackNodes() override { return &FWorld->Nodes; }

  private:
    TGmWorld* FWorld;
  };

  // Member order matters, as members are destroyed in reverse. The generator goes first, while the
  // objects its site points at still exist; the terrain set goes before the library that owns its
  // blocks; the temporary folder goes last.
  TTempFolder Temp;
  // Read by the member initialiser, which runs before the constructor body puts the temporary
  // folder in its place. The destructor needs this earlier value.
  String OldProgram = NativeProgramFolder();
  TXTileBlockLibrary Library;
  TXTerrainSet Set{nullptr, nullptr};
  TXSeasonSet Seasons;
  TXTerrain Terrain{nullptr};
  TXTrackNodeList Nodes;
  Integer NewMaps = 0;
  TXGlobalMapGenerator Gen;

  TGmWorld()
  {
    // The file names given to the generator begin with ".\\data", relative to the program folder,
    // so the folder has to be switched before anything is loaded by such a name.
    SetNativeProgramFolder(Temp.Str());
    for (const char* Name : GmTileNames) {
      auto Block = std::make_unique<TXTileBlock>();
      Block->TileBlockName = Name;
      // The set gets a plain pointer and the library takes ownership on the next line. The order
      // cannot be swapped, because Block is null once it has been moved from.
      Set.AddEntry(Block.get(), nullptr);
      Library.Add(std::move(Block));
    }
    // The four seasons share one set, so a tile index means the same tile whichever season is
    // read.
    for (Byte S = 0; S < 4; ++S)
      Seasons.SetTerrainSet(S, &Set);
    Gen.SetSite(std::make_unique<TSite>(this));
    // A ramp rising along x, the left half green and the right half grey.
    GmWriteBitmap(File("height.bmp"), 64, 64, [](Integer X, Integer) { return GmGrey(X * 4); });
    // The colour changes at column 32, so columns 0 to 31 fall under the green scheme and 32 to 63
    // under the grey one.
    GmWriteBitmap(File("surface.bmp"), 64, 64, [](Integer X, Integer) {
      return X < 32 ? GlobalPackColor(20, 200, 20) : GlobalPackColor(128, 128, 128);
    });
    GmWriteText(File("schemes.cfg"), cGmSchemes);
    GmWriteText(File("smooth.cfg"), cGmSmooth);
    // The map has as many cells as the images have pixels, so a cell reads exactly one pixel and
    // the expected values can be worked out by column.
    Gen.MapWidth = Gen.MapHeight = 64;
    Gen.MinHeight = 0;
    // With 63 as the top, column x of the ramp gets height x: grey 4x of at most 252, times 63.
    // Neighbouring columns then differ by 1, a slope of 45 degrees.
    Gen.MaxHeight = 63;
    Gen.HeightDataFileName = ".\\data\\global\\height.bmp";
    Gen.SurfaceFileName = ".\\data\\global\\surface.bmp";
    Gen.TileCoverFileName = ".\\data\\global\\schemes.cfg";
    Gen.IsResetHeightField = false;
  }
  ~TGmWorld() { SetNativeProgramFolder(OldProgram); }

  // Gives the real path, for writing and inspecting files. Name gives the same file in the form
  // the generator takes, so a test writes through one and loads through the other.
  std::filesystem::path File(const char* AName) const { return Temp.Path() / "data" / "global" / AName; }
  static String Name(const char* AName) { return String(".\\data\\global\\") + AName; }
};

std::vector<String> GmListing(const TXGlobalMapSettings& ASettings) { return GlobalSettingsListing(ASettings); }

} // namespace

// ---- settings

TEST(TXGlobalMapSettings, SavedSettingsReadBackKeyForKeyWithoutTheRandomKey)
{
  TGmWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  G.TownTypesFileName = ".\\data\\global\\towns.cfg";
  G.OutputDataFileName = "out.cfg";
  G.MaxDepth = -7.25f;
  G.SharpFactor = 0.5f;
  G.TownSmoothPasses = 3;
  G.RoadFactor = 1.5f;
  G.IsAddWater = true;
  G.UpdateTerrain = false;
  G.BridgePlayerRace = "Folk";
  G.RiverColor = GlobalPackColor(10, 20, 30);
  G.UnrecognizedColor = GlobalPackColor(255, 0, 255);
  // One river class is filled in and a second is added with its defaults, so the round trip covers
  // both a set and an untouched entry.
  TXRiverColor* C = G.RiverColors.Add();
  C->MinWidth = 2;
  C->MaxWidth = 5;
  C->Color = GlobalPackColor(0, 0, 250);
  G.RiverColors.Add();
  ASSERT_TRUE(G.SaveToFile(TGmWorld::Name("settings.cfg")));

  // A generator without a site: loading settings needs neither a terrain nor a tile library.
  TXGlobalMapGenerator Fresh;
  ASSERT_TRUE(Fresh.LoadFromFile(TGmWorld::Name("settings.cfg")));
  EXPECT_EQ(GmListing(Fresh), GmListing(G));
  EXPECT_EQ(GmListing(G).size(), 76u + 2u) << "every key of the table, then the two river classes";
  std::ifstream In(W.File("settings.cfg"));
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text.find("RandKey"), std::string::npos);
  TQVRParserEx Saved;
  ASSERT_TRUE(Saved.LoadFromText(Text));
  EXPECT_EQ(Saved.Section(0)->GetIntValue("RiverColor.Green"), 20);
  EXPECT_EQ(Saved.Section(0)->FindKey("RiverColors")->Count(), 2);
}

TEST(TXGlobalMapSettings, MissingKeysResetSizesAndNamesButKeepTheRest)
{
  TGmWorld W;
  // Only two keys are present. The values set below differ from zero, so that a setting that was
  // reset can be told from one that was kept.
  GmWriteText(W.File("partial.cfg"), "section.begin\n   SmoothPasses = 4\n   BgColor.Red = 9\nsection.end\n");
  TXGlobalMapGenerator& G = W.Gen;
  G.SharpFactor = 2.5f;
  G.RoadTerrainMaxAngle = 45;
  // Green and blue start as 2 and 3 but end as 0, because one component in the file rebuilds the
  // whole colour. Red 9 alone packs to 9, as red is the low byte.
  G.BgColor = GlobalPackColor(1, 2, 3);
  G.RiverColors.Add();
  ASSERT_TRUE(G.LoadFromFile(TGmWorld::Name("partial.cfg")));
  EXPECT_EQ(G.MapWidth, 0);
  EXPECT_EQ(G.MapHeight, 0);
  EXPECT_EQ(G.MaxHeight, 0);
  EXPECT_EQ(G.HeightDataFileName, "");
  EXPECT_EQ(G.SharpFactor, 2.5f);
  EXPECT_EQ(G.RoadTerrainMaxAngle, 45);
  EXPECT_EQ(G.SmoothPasses, 4);
  EXPECT_EQ(G.BgColor, 9) << "a missing colour component reads 0";
  EXPECT_EQ(G.RiverColors.Count(), 0);
  // A missing file returns false instead of raising, and the settings from the load before stay in
  // force.
  EXPECT_FALSE(G.LoadFromFile(TGmWorld::Name("absent.cfg")));
  EXPECT_EQ(G.SmoothPasses, 4);
}

// ---- schemes and content files

TEST(TXTileMapSchemesList, ReadsDottedColoursAndMatchesTheirBoundsIncluded)
{
  TGmWorld W;
  TXTileMapSchemesList& S = W.Gen.TileMapSchemes;
  GmWriteText(W.File("one.cfg"), "section.begin\n RGBStart = 10.20.30\n RGBEnd = 40.50.60\nsection.end\n");
  S.LoadFromFile(TGmWorld::Name("one.cfg"));
  ASSERT_EQ(S.Count(), 1);
  EXPECT_EQ(S.GetItem(0)->RGBStart.R, 10);
  EXPECT_EQ(S.GetItem(0)->RGBStart.G, 20);
  EXPECT_EQ(S.GetItem(0)->RGBStart.B, 30);
  EXPECT_EQ(S.FindByColor(40, 50, 60), 0);
  EXPECT_EQ(S.FindByColor(10, 20, 30), 0);
  // Red is one above its upper bound while green and blue still fit, so one channel out of range
  // is enough to reject a colour.
  EXPECT_EQ(S.FindByColor(41, 50, 60), -1);
}

TEST(TXTileMapSchemesList, AMalformedColourRaisesTheConversionErrorWithFileAndLine)
{
  // The quoted text shows how a colour is cut up. Too few parts quote the whole value, a part that
  // is no number is quoted alone, and a fourth part stays attached to the third, giving '3.4'. A
  // missing key is reported as an empty value.
  const struct
  {
    const char* Text;
    const char* Found;
  } Cases[] = {{"RGBStart = 10.20\n RGBEnd = 1.2.3", "'10.20'"},
               {"RGBStart = 10.x.30\n RGBEnd = 1.2.3", "'x'"},
               {"RGBStart = 1.2.3\n RGBEnd = 1.2.3.4", "'3.4'"},
               {"RGBEnd = 1.2.3", "''"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TGmWorld W;
    GmWriteText(W.File("bad.cfg"), (std::string("section.begin\n ") + C.Text + "\nsection.end\n").c_str());
    try {
      W.Gen.TileMapSchemes.LoadFromFile(TGmWorld::Name("bad.cfg"));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& E) {
      EXPECT_NE(E.Message().find("bad.cfg line "), std::string::npos) << E.Message();
      EXPECT_NE(E.Message().find(C.Found), std::string::npos) << E.Message();
    }
  }
  TGmWorld W;
  GmWriteText(W.File("bad.cfg"), "section.begin\n RGBStart = 0.0.0\n RGBEnd = 9.9\nsection.end\n");
  try {
    W.Gen.TileMapSchemes.LoadFromFile(TGmWorld::Name("bad.cfg"));
  } catch (const EConvertError& E) {
    EXPECT_NE(E.Message().find("line 3"), std::string::npos) << E.Message();
  }
}

TEST(TXTileChallengeList, ResolvesThroughTheBlockLibraryAndTheTerrainSet)
{
  TGmWorld W;
  GmWriteText(W.File("challenges.cfg"), cGmChallenges);
  TXTileChallengeList& L = W.Gen.TileChallengeList;
  L.LoadFromFile(TGmWorld::Name("challenges.cfg"));
  ASSERT_EQ(L.Count(), 2);
  // The lookup starts from a tile index and ends at one: grass is 0, the rule turns it into rock,
  // and the result is rock's index 1. A tile without a usable rule gives -1.
  EXPECT_EQ(L.FindNewTile(tGrass), tRock) << "the library finds blocks in any case";
  EXPECT_EQ(L.FindNewTile(tSand), -1) << "a name of no block gives the default block, which the set lacks";
  EXPECT_EQ(L.FindNewTile(tSnow), -1);
  // The struct is never closed, so parsing fails. The two entries loaded before must survive.
  GmWriteText(W.File("broken.cfg"), "section.begin\n TileChallengeList : struct.begin\n");
  EXPECT_THROW(L.LoadFromFile(TGmWorld::Name("broken.cfg")), Exception);
  EXPECT_EQ(L.Count(), 2) << "a damaged file changes nothing";
}

TEST(TXTownTypeCollection, BindsChildrenByExactNameAfterTheWholeListAndStopsAtCycles)
{
  TGmWorld W;
  std::vector<String> Logged;
  // The sink writes into the local vector Logged by reference, so it is put back as soon as the
  // load is over and must not outlive this test.
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& M) { Logged.push_back(M); });
  GmWriteText(W.File("towns.cfg"), cGmTownTypes);
  TXTownTypeCollection& T = W.Gen.TownTypes;
  T.LoadFromFile(TGmWorld::Name("towns.cfg"));
  SetDebugLogSink(Old);
  ASSERT_EQ(T.Count(), 2);
  const TXTownType* City = T.FindByName("City");
  const TXTownType* Village = T.FindByName("Village");
  ASSERT_TRUE(City && Village);
  EXPECT_EQ(T.FindByName("city"), nullptr);
  EXPECT_EQ(City->Childs.GetItem(0)->TownTypeRef, Village) << "a type later in the file";
  EXPECT_EQ(City->Childs.GetItem(0)->MaxCount, 3);
  EXPECT_EQ(City->Childs.GetItem(1)->TownTypeRef, nullptr) << "names match case-sensitively";
  EXPECT_TRUE(City->MakeRoad);
  EXPECT_FALSE(Village->MakeRoad);
  std::vector<std::pair<String, Integer>> Walked;
  // The walk starts at City and reaches Village at depth 1. Village's own children, City and
  // Village, are already on the chain and are not visited again, and City's second child is bound
  // to no type. One entry remains.
  T.WalkChildTypes(City, [&](const TXTownType* A, Integer D) { Walked.emplace_back(A->Name, D); });
  EXPECT_EQ(Walked, (std::vector<std::pair<String, Integer>>{{"Village", 1}})) << "Village leads back to City and to itself";
  Integer Cycles = 0;
  for (const String& M : Logged)
    Cycles += M.find("leads back along its chain") != String::npos;
  EXPECT_EQ(Cycles, 2) << "the load reports Village's two rules back, once each";
}

TEST(TXFractionList, GivesTownsTheirCountrysPlayerAndBindsTheirTypes)
{
  TGmWorld W;
  GmWriteText(W.File("towns.cfg"), cGmTownTypes);
  GmWriteText(W.File("countries.cfg"), cGmCountries);
  // The town types are loaded before the countries, so the towns have a list to bind to. The
  // checks compare pointers: a town refers to the very object in this list.
  W.Gen.TownTypes.LoadFromFile(TGmWorld::Name("towns.cfg"));
  TXFractionList& F = W.Gen.Fractions;
  F.LoadFromFile(TGmWorld::Name("countries.cfg"));
  ASSERT_EQ(F.Count(), 2);
  const TXTown* Alder = F.GetItem(0)->Towns.GetItem(0);
  // The file gives Alder no player of its own; North is passed down from the country.
  EXPECT_EQ(Alder->PlayerName, "North");
  EXPECT_EQ(Alder->TownTypeRef, W.Gen.TownTypes.FindByName("City"));
  EXPECT_EQ(Alder->Position.X, 4);
  EXPECT_EQ(Alder->Position.Z, -2);
  ASSERT_EQ(Alder->CustomVillages.Count(), 1);
  EXPECT_EQ(Alder->CustomVillages.GetItem(0)->TownTypeRef, W.Gen.TownTypes.FindByName("Village"));
  EXPECT_FALSE(Alder->CustomVillages.GetItem(0)->AddRoad);
  EXPECT_EQ(F.GetItem(0)->Towns.GetItem(1)->TownTypeRef, nullptr) << "\"village\" is not \"Village\"";
  EXPECT_EQ(F.GetItem(1)->PlayerName, "");
  EXPECT_EQ(F.GetItem(1)->Towns.GetItem(0)->PlayerName, "");
  EXPECT_EQ(F.GetItem(1)->LangKey, "COUNTRY.SOUTH");
}

TEST(TXGlobalTileList, BindsEveryRuleOfATileAndRangesHoldBothBounds)
{
  TGmWorld W;
  GmWriteText(W.File("cover.cfg"), cGmCover);
  TXGlobalTileList& L = W.Gen.GlobalCover;
  L.LoadFromFile(TGmWorld::Name("cover.cfg"));
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetItem(0)->TileIndex, tGrass);
  EXPECT_EQ(L.GetItem(1)->TileIndex, tGrass) << "a second rule for the tile applies too";
  EXPECT_EQ(L.GetItem(2)->TileIndex, -1) << "tile names match case-sensitively";
  const TXAngleRange* R = L.GetItem(0)->AngleRanges.GetItem(0);
  ASSERT_TRUE(R);
  EXPECT_TRUE(R->Holds(0));
  EXPECT_TRUE(R->Holds(90));
  EXPECT_EQ(R->Patterns.GetItem(0)->Pattern, "hill");
  EXPECT_EQ(R->Patterns.GetItem(0)->Frequency, 0.5f);
}

// ---- images

TEST(TXGlobalMapGenerator, TheImageLoaderChoosesByTheExactExtensionAndNamesWhatItRefuses)
{
  TGmWorld W;
  TXGlobalMapGenerator& G = W.Gen;
  // The extension is compared exactly, so .BMP does not count as .bmp even though the content is a
  // proper bitmap. The refusal has to mention JPEG.
  GmWriteBitmap(W.File("upper.BMP"), 4, 4, [](Integer, Integer) { return 0; });
  GmWriteBitmap(W.File("wide.bmp"), 8193, 1, [](Integer, Integer) { return 0; });
  GmWriteText(W.File("junk.bmp"), "not a picture");
  // A good image is loaded first so that the next check proves something: a failed load also drops
  // the picture held before.
  EXPECT_TRUE(G.LoadImage(TGmWorld::Name("height.bmp")));
  EXPECT_EQ(G.BitMap.Width(), 64);
  EXPECT_FALSE(G.LoadImage(TGmWorld::Name("absent.bmp")));
  EXPECT_TRUE(G.BitMap.Empty());
  // A missing file only returns false, but a file that exists and cannot be used raises an error
  // that names it.
  for (const char* Name : {"upper.BMP", "wide.bmp", "junk.bmp"}) {
    SCOPED_TRACE(Name);
    try {
      G.LoadImage(TGmWorld::Name(Name));
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(Name), std::string::npos) << E.Message();
      if (std::string(Name) == "upper.BMP") {
        EXPECT_NE(E.Message().find("JPEG"), std::string::npos) << E.Message();
      }
    }
    EXPECT_TRUE(G.BitMap.Empty());
  }
}

// ---- the pipeline

TEST(TXGlobalMapGenerator, HeightsFollowTheImageAndTilesTheSurfaceAndSlopes)
{
  TGmWorld W;
  W.Gen.Generate();
  EXPECT_EQ(W.NewMaps, 1);
  ASSERT_EQ(W.Terrain.Width(), 64);
  const TXTerrainData& D = *W.Terrain.TerrainData();
  for (Integer I : {0, 10, 63})
    for (Integer J : {0, 30, 63}) {
      // 252 is the brightest level in the image, 63 * 4, so the expected height equals the column:
      // column 10 gives 63 * 40 / 252 = 10.
      const Single Expected = 63.0f * Single(I * 4) / 252;
      EXPECT_NEAR(W.Gen.Heights(I, J), Expected, 1e-3);
      EXPECT_NEAR(D.GetVertexHeight(I, 64 - J), Expected, 1e-3) << "terrain rows run opposite to j";
    }
  // There is one more vertex column than cells, and the image has no pixel for column 64.
  EXPECT_EQ(W.Gen.Heights(64, 5), W.Gen.Heights(63, 5)) << "the last column copies the one before";
  // The ramp rises 1 a cell: 45 degrees, above the rock's 40.
  EXPECT_NEAR(W.Gen.AngleMap(5, 5), 45, 0.01);
  // Cell (5, 5) is green, where flat ground would be grass, but its 45 degrees fall in the range
  // 40 to 90, so rock wins.
  EXPECT_EQ(D.GetCellTiles(5, 5).Tiles[0], tRock);
  // The grey half is just as steep but has no angle tiles. Either of its two tiles is right, since
  // the choice is drawn at random.
  EXPECT_EQ(D.GetCellTiles(40, 5).Tiles[0] == tSand || D.GetCellTiles(40, 5).Tiles[0] == tSnow, true);
}

TEST(TXGlobalMapGenerator, TheSameKeyGivesTheSameTileMap)
{
  TGmWorld W;
  W.Gen.RandKey = 12345;
  W.Gen.Generate();
  // A copy, because the next run writes over the tile map.
  const std::vector<Byte> First = W.Gen.TileMap.Data;
  std::set<Byte> Grey;
  for (Integer I = 32; I < 64; ++I)
    Grey.insert(W.Gen.TileMap(I, 7));
  EXPECT_EQ(Grey, (std::set<Byte>{tSand, tSnow})) << "the grey area draws among its two tiles";
  W.Gen.Generate();
  // The key is not set again before this run, so the draws continue from where the first run left
  // it. Setting 12345 once more below brings the first map back exactly.
  EXPECT_NE(W.Gen.TileMap.Data, First) << "the key runs on between runs";
  W.Gen.RandKey = 12345;
  W.Gen.Generate();
  EXPECT_EQ(W.Gen.TileMap.Data, First);
}

TEST(TXGlobalMapGenerator, AnUncoveredSurfaceColourLeavesTilesAtZero)
{
  TGmWorld W;
  // Red 250 lies above the upper red bound of both schemes. Tile 0 is also grass, so an uncovered
  // cell cannot be told from a grass one by its index.
  GmWriteBitmap(W.File("surface.bmp"), 64, 64, [](Integer, Integer) { return GlobalPackColor(250, 0, 0); });
  W.Gen.Generate();
  for (const Byte T : W.Gen.TileMap.Data)
    ASSERT_EQ(T, 0);
}

TEST(TXGlobalMapGenerator, ResetHeightFieldWinsOverTheTerrainStage)
{
  TGmWorld W;
  // Sized directly on the terrain and not through the site, so NewMaps stays 0 unless the
  // generator itself asks for a new map.
  W.Terrain.SetSize(64, 64);
  // Without the reset, the ramp would give vertex (3, 3) height 3 and the slope would put rock on
  // the cell. Finding zeros therefore shows that the reset has the last word.
  W.Terrain.TerrainData()->SetVertexHeight(3, 3, 9);
  W.Terrain.TerrainData()->SetCellTiles(3, 3, TXTileRecord{{2, 2, 2, 2}, 5});
  W.Gen.IsResetHeightField = true;
  W.Gen.Generate();
  EXPECT_EQ(W.NewMaps, 0) << "the terrain has the size already";
  EXPECT_EQ(W.Terrain.TerrainData()->GetVertexHeight(3, 3), 0);
  const TXTileRecord R = W.Terrain.TerrainData()->GetCellTiles(3, 3);
  EXPECT_EQ(R.Tiles[0] + R.Tiles[1] + R.Tiles[2] + R.Tiles[3], 0);
  EXPECT_EQ(R.Variant, 5) << "the flag byte stays";
}

TEST(TXGlobalMapGenerator, AOneCellMapCopiesItsVertexOutwards)
{
  TGmWorld W;
  // One cell still has four corner vertices, so the height grid is 2 by 2. The whole image falls
  // into that cell, and the mean of 0 to 63 is 31.5. Three smoothing passes must leave it
  // unchanged.
  W.Gen.MapWidth = W.Gen.MapHeight = 1;
  W.Gen.SmoothPasses = 3;
  W.Gen.Generate();
  ASSERT_EQ(W.Gen.Heights.W, 2);
  const Single H = W.Gen.Heights(0, 0);
  EXPECT_NEAR(H, 31.5f, 1e-3) << "the mean of the whole ramp";
  EXPECT_EQ(W.Gen.Heights(1, 0), H);
  EXPECT_EQ(W.Gen.Heights(0, 1), H);
  EXPECT_EQ(W.Gen.Heights(1, 1), H);
  EXPECT_EQ(W.Terrain.Width(), 1);
}

TEST(TXGlobalMapGenerator, TileSmoothingOfNoPassesLeavesTheTilesAsAssigned)
{
  TGmWorld W;
  W.Gen.TileSmoothListFileName = TGmWorld::Name("smooth.cfg");
  W.Gen.IsGenerateTerrain = true;
  // Initialize is called on its own, without Generate, so the tile map can be filled by hand
  // before smoothing.
  W.Gen.Initialize();
  W.Gen.TileMap.Fill(tGrass);
  // The loop includes 64 because the tile map, like the height grid, has one row and one column
  // more than the map has cells.
  for (Integer J = 0; J <= 64; ++J)
    W.Gen.TileMap(64, J) = tSand;
  const std::vector<Byte> Assigned = W.Gen.TileMap.Data;
  W.Gen.TileSmoothPasses = 0;
  W.Gen.SmoothTiles();
  EXPECT_EQ(W.Gen.TileMap.Data, Assigned);
  W.Gen.TileSmoothPasses = 1;
  W.Gen.SmoothTiles();
  // Grass and sand are two steps apart in the smoothing list, so one pass turns the sand at the
  // edge into rock, the tile between them.
  EXPECT_EQ(W.Gen.TileMap(64, 10), tRock) << "grass beside sand steps through rock";
}

TEST(TXGlobalMapGenerator, ABlackHeightImageGivesTheLowestHeight)
{
  TGmWorld W;
  GmWriteBitmap(W.File("height.bmp"), 16, 16, [](Integer, Integer) { return 0; });
  // A value other than zero, so the result must come from the lower height bound. An image with no
  // bright pixel has nothing to scale against and must still give a valid height.
  W.Gen.MinHeight = -3;
  W.Gen.Generate();
  for (const Single H : W.Gen.Heights.Data)
    ASSERT_EQ(H, -3);
}

TEST(TXGlobalMapGenerator, FewerPixelsThanCellsBlendTheCorners)
{
  TGmWorld W;
  GmWriteBitmap(W.File("height.bmp"), 2, 1, [](Integer X, Integer) { return GmGrey(X == 0 ? 0 : 200); });
  // The brightest pixel, grey 200, is mapped to the maximum height, so grey and height are the
  // same number here. Cell 2 then gets 200 * 0.625 = 125.
  W.Gen.MaxHeight = 200;
  W.Gen.MapWidth = W.Gen.MapHeight = 8;
  W.Gen.Generate();
  // Cell 2 spans x 0.5 .. 0.75: the corners blend 1/2 and 3/4 of the way to the bright pixel.
  EXPECT_NEAR(W.Gen.Heights(2, 3), 200 * (0.5 + 0.75) / 2, 0.01);
  EXPECT_LT(W.Gen.Heights(0, 3), W.Gen.Heights(3, 3));
}

TEST(TXGlobalMapGenerator, RefusesSizesOutsideOneTo2048AndChangesNothing)
{
  TGmWorld W;
  // A size that differs from the fixture's 64, so any resizing before the refusal would show.
  W.Terrain.SetSize(16, 16);
  // Only the width changes; the height stays 64. 1500 is refused although it is below 2048, so the
  // upper bound is not the only condition on a side.
  for (const Integer Side : {0, -5, 2049, 1500}) {
    SCOPED_TRACE(Side);
    W.Gen.MapWidth = Side;
    EXPECT_THROW(W.Gen.Generate(), Exception);
    EXPECT_EQ(W.Terrain.Width(), 16);
    EXPECT_EQ(W.NewMaps, 0);
  }
}

TEST(TXGlobalMapGenerator, ADamagedContentFileStopsTheRunWithItsName)
{
  TGmWorld W;
  // An unclosed struct makes the parser fail. The error must carry the file's name through
  // Generate, since a run reads several content files.
  GmWriteText(W.File("towns.cfg"), "section.begin\n TownTypes : struct.begin\n");
  W.Gen.TownTypesFileName = TGmWorld::Name("towns.cfg");
  try {
    W.Gen.Generate();
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("towns.cfg"), std::string::npos) << E.Message();
  }
}

TEST(TXGlobalMapGenerator, TheAngleMapIsAGreyBitmapOfTheTerrainsSlopes)
{
  TGmWorld W;
  W.Gen.Generate();
  W.Gen.SaveAngleMap(TGmWorld::Name("angles.bmp"));
  TBitmap B;
  B.LoadFromFile(W.File("angles.bmp").string());
  ASSERT_EQ(B.Width(), 64);
  ASSERT_EQ(B.Height(), 64);
  // Slope along x of 1 a cell: 45 degrees, grey 128 (rounded from 127.5).
  EXPECT_EQ(B.GetPixel(10, 30), GmGrey(128));
  EXPECT_EQ(B.GetPixel(63, 30), 0) << "the last column is not measured";
}

TEST(TXGlobalMapGenerator, TownTrackNodesRiseOnTheGroundAndTheAccessorsGuardTheirRanges)
{
  TGmWorld W;
  // The node starts at height 0, so the height found after the run was set by the generator.
  TXTrackNode* Node = W.Nodes.AddNode("town", 0, 10.5f, 0, 4);
  // With roads switched off, the nodes must still be lifted to the ground.
  W.Gen.IsAddRoads = false;
  W.Gen.Generate();
  EXPECT_NEAR(Node->Position.Y, 1 + W.Terrain.GetHeightAt(10.5f, -4), 1e-4);
  // The ramp's height equals its column, so a value above 30 cannot come from column 10: world x
  // is not a column number.
  EXPECT_GT(Node->Position.Y, 30);
  EXPECT_EQ(W.Gen.GetRiverValue(-1, 0), -1);
  EXPECT_EQ(W.Gen.GetRiverValue(3, 3), -1);
  W.Gen.SetRiverValue(3, 3, 7);
  EXPECT_EQ(W.Gen.GetRiverValue(3, 3), 7);
  // Cell indexes end at 63, so this write is dropped and the read below still gives -1, the same
  // value as for a cell without a river.
  W.Gen.SetRiverValue(64, 3, 7);
  EXPECT_EQ(W.Gen.GetRiverValue(64, 3), -1);
  // The accessors answer for places off the map instead of failing: height 0 past the last vertex
  // column 64, depth true left of the map, and angle 0 for row 99.
  EXPECT_EQ(W.Gen.GetHeight(65, 0), 0);
  EXPECT_TRUE(W.Gen.IsDepthCell(-1, 0));
  EXPECT_FALSE(W.Gen.IsDepthCell(0, 0));
  EXPECT_EQ(W.Gen.GetCellAngle(0, 99), 0);
}
