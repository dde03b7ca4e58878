// The terrain's content libraries: tile blocks and their materials, terrain sets, season sets, tile
// seasons and collision tags, read from files in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/material_library_container.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Creates the missing parent folders first, because an output stream does not make them. Binary
// mode keeps the line ends as written, and the temporary stream closes the file at the end of the
// statement, so a loader can open it straight away.
void LibWrite(const std::filesystem::path& APath, const std::string& AText)
{
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// The body must end with a line break, or "section.end" would run on from its last line.
// Materials, season sets and tile seasons get a section for each entry, while tile blocks and
// terrain sets share one section as named structs.
std::string LibSection(const std::string& ABody) { return "section.begin\n" + ABody + "section.end\n"; }

// Tile blocks with a tile material file; images are plain files (they are read only when drawn).
struct TLibraryFixture
{
  // Writes the material and block files, loads the blocks, and then connects the terrain set
  // library to the blocks and cliff sets that its entries refer to by name.
  TLibraryFixture()
  {
    // "missing.bmp" is left out on purpose: the material "lost" names it, and the tests expect
    // that material not to be made.
    for (const char* Image : {"null.bmp", "grass.bmp", "rock.bmp", "sand.bmp", "snow.bmp", "detail.bmp"})
      LibWrite(Folder.Path() / Image, "x");
    const auto Material = [&](const std::string& AName, const std::string& AImage, const std::string& ASecond) {
      // The line for the second texture is left out altogether when no name is given, which is a
      // different case from naming a texture that does not exist.
      return LibSection("   Material : struct.begin\n      Name = " + AName + "\n      Texture.Image = " +
                        (Folder.Path() / AImage).string() + "\n" +
                        (ASecond.empty() ? "" : "      Texture2Name = " + ASecond + "\n") + "   struct.end\n");
    };
    // The order fixes the indexes the tests rely on: NULL 0, grass 1, rock 2, sand 3, snow 4,
    // detail 5. Rock and sand name "detail" before it is defined, so the second texture has to be
    // resolved after the whole file is read. Snow names a material that is nowhere in the file.
    LibWrite(Folder.Path() / "tiles.mat", Material("NULL", "null.bmp", "") + Material("grass", "grass.bmp", "") +
                                              Material("rock", "rock.bmp", "detail") +
                                              Material("sand", "sand.bmp", "detail") + Material("snow", "snow.bmp", "nothere") +
                                              Material("detail", "detail.bmp", "") + Material("lost", "missing.bmp", ""));
    const auto Block = [](const std::string& AKey, const std::string& ABody) {
      return "   " + AKey + " : struct.begin\n" + ABody + "   struct.end\n";
    };
    // Of the six blocks four remain: b4 repeats the name of b1 in another case, and b6 has no
    // TileBlockName. The type and scheme of b5 are unknown words, while b3 has no type at all; the
    // two cases end differently, as ttUsual and ttExtended.
    LibWrite(Folder.Path() / "tiles.cfg",
             LibSection(Block("b1", "      TileBlockName = grass\n      TileType = ttusual\n") +
                        Block("b2", "      TileBlockName = rock\n      TileType = TTEXTENDED\n      TileXOffset = 0.5\n") +
                        Block("b3", "      TileBlockName = sand\n      TileScheme = tsquinque\n") +
                        Block("b4", "      TileBlockName = Grass\n      TileType = ttextended\n") +
                        Block("b5", "      TileBlockName = snow\n      TileType = odd\n      TileScheme = odd\n") +
                        Block("b6", "      TileBlockPath = nameless\n")));
    // Set before the blocks are loaded, since the tests expect schemes and material indexes to be
    // resolved as soon as this constructor ends.
    Tiles.SetMaterialFileName((Folder.Path() / "tiles.mat").string());
    Tiles.LoadFromFile((Folder.Path() / "tiles.cfg").string());
    Cliffs.Add(std::make_unique<TXCliffBlockSet>(&Cliffs))->SetSetName("Rocky");
    Sets.SetTileBlockLibrary(&Tiles);
    Sets.SetCliffBlockSetLibrary(&Cliffs);
  }

  // Members are destroyed in reverse order, so the terrain sets go before the blocks and cliff
  // sets they point to, and the folder goes last. Keep this order when adding members.
  TTempFolder Folder;
  TXTileBlockLibrary Tiles;
  TXCliffBlockSetLibrary Cliffs;
  TXTerrainSetLibrary Sets;
};

// What a block should look like once it is loaded and its materials are resolved, one row for each
// block that is kept.
struct TBlockCase
{
  const char* Name;
  TXTileType Type;
  Single XOffset, YOffset;
  TXTileScheme Scheme;   // after the materials are resolved
  Integer Width, Height;
};

// Where the file gives no offset the default shows: the Y offset is 1/256 throughout, and the X
// offset is 1/512 for a usual block and 1/256 for an extended one. Rock alone sets its own X
// offset, 0.5. A usual single block is 256 x 256 and a double one 512 x 512.
const TBlockCase BlockCases[] = {
    {"grass", ttUsual, 1.0f / 512, 1.0f / 256, tsSingle, 256, 256},    // no second texture
    {"rock", ttExtended, 0.5f, 1.0f / 256, tsDouble, 512, 512},        // second texture in the library
    {"sand", ttExtended, 1.0f / 256, 1.0f / 256, tsDouble, 512, 512},  // scheme from the second texture
    {"snow", ttUsual, 1.0f / 512, 1.0f / 256, tsSingle, 256, 256},     // second texture not there
};

TEST(TXTileBlockLibrary, ReadsBlocksAndTakesTheirSchemeAndSizeFromTheMaterials)
{
  TLibraryFixture F;
  EXPECT_EQ(F.Tiles.Count(), 4) << "the second grass and the nameless block are skipped";
  for (const TBlockCase& C : BlockCases) {
    SCOPED_TRACE(C.Name);
    const TXTileBlock* B = F.Tiles.FindByName(C.Name);
    // A failed lookup returns the default block and not null, so this comparison is what shows
    // that the name was found.
    ASSERT_NE(B, F.Tiles.DefaultBlock());
    EXPECT_EQ(B->TileType, C.Type);
    EXPECT_FLOAT_EQ(B->TileXOffset, C.XOffset);
    EXPECT_FLOAT_EQ(B->TileYOffset, C.YOffset);
    EXPECT_EQ(B->TileScheme, C.Scheme);
    Integer W = 0, H = 0;
    // The caller's size of 1 x 1 must not come back here; single and double schemes have sizes of
    // their own.
    B->GetTextureSize(W, H, 1, 1);
    EXPECT_EQ(W, C.Width);
    EXPECT_EQ(H, C.Height);
    EXPECT_EQ(B->MaterialIndex, F.Tiles.Materials()->IndexOfMaterial(C.Name));
  }
  // "ROCK" finds rock, as block names are compared without regard to case. Its second texture is
  // "detail", the sixth material, hence 5; snow's unresolved name gives -1.
  EXPECT_EQ(F.Tiles.FindByName("ROCK")->SecondMaterialIndex, 5);
  EXPECT_EQ(F.Tiles.FindByName("snow")->SecondMaterialIndex, -1);
  EXPECT_EQ(F.Tiles.FindByName("unknown"), F.Tiles.DefaultBlock());
  // An index past the end also gives the default block, so callers need no range check of their
  // own.
  EXPECT_EQ(F.Tiles.GetBlock(200), F.Tiles.DefaultBlock());
  EXPECT_EQ(F.Tiles.Materials()->Count(), 6) << "the material without its image is not made";
  EXPECT_EQ(F.Tiles.Materials()->ImageFiles()->Count(), 6);
  // Extended single blocks are 512 x 256; other schemes take the caller's size.
  TXTileBlock Extended;
  Extended.TileScheme = tsSingle;
  Integer W = 0, H = 0;
  Extended.GetTextureSize(W, H, 1, 1);
  EXPECT_EQ(W, 512);
  EXPECT_EQ(H, 256);
  Extended.TileScheme = tsTetris;
  Extended.GetTextureSize(W, H, 7, 9);
  EXPECT_EQ(W, 7);
  EXPECT_EQ(H, 9);
  // A refused block is reported as -1. That holds for null and for a name already present in
  // another case, as "GRASS" is next to "grass".
  EXPECT_EQ(F.Tiles.Add(nullptr), -1);
  auto Twin = std::make_unique<TXTileBlock>();
  Twin->TileBlockName = "GRASS";
  EXPECT_EQ(F.Tiles.Add(std::move(Twin)), -1);
}

// Lookup ignores case but adding does not, so two materials may differ in case alone. The test
// also follows the list of image files, which grows separately from the materials.
TEST(TXMaterialLibraryContainer, ReplacesMaterialsOnLoadingAndFindsNamesAsTheyAreCompared)
{
  TLibraryFixture F;
  TXMaterialLibraryContainer& M = *F.Tiles.Materials();
  EXPECT_EQ(M.IndexOfMaterial("GRASS"), 1);
  // Exact names for adding: "Grass" is a new material.
  TQVRLibMaterial* Second = M.AddMaterial("Grass", (F.Folder.Path() / "grass.bmp").string());
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(M.Count(), 7);
  // The exact name exists by now, so the same material comes back and the image name is not used;
  // the counts stay at 7.
  EXPECT_EQ(M.AddMaterial("Grass", "whatever"), Second);
  // The list holds one entry for each material added, not for each different file: grass.bmp is
  // now in it twice.
  EXPECT_EQ(M.ImageFiles()->Count(), 7);
  // Matches without regard to case and takes the first hit, so index 1 changes and not the later
  // "Grass".
  M.SetMaterialImage("grass", (F.Folder.Path() / "snow.bmp").string());
  EXPECT_EQ(M.ImageFiles()->Strings(1), (F.Folder.Path() / "snow.bmp").string());

  // A load replaces the materials but not the image files, which Clear empties; "NULL" in
  // capitals leaves the second texture unset; a name read twice sets the first material again.
  const std::string Image = (F.Folder.Path() / "grass.bmp").string();
  TStringStream Stream(LibSection("   Material : struct.begin\n      Name = a\n      Texture.Image = " + Image +
                                  "\n      Tag = 4\n      Texture2Name = NULL\n   struct.end\n") +
                       LibSection("   Material : struct.begin\n      Name = a\n      Texture.Image = " + Image +
                                  "\n      Tag = 9\n   struct.end\n"));
  M.LoadFromStream(&Stream);
  EXPECT_EQ(M.Count(), 1);
  // Six images from the fixture, one for "Grass" and one for "a" make 8. The second section for
  // "a" adds none.
  EXPECT_EQ(M.ImageFiles()->Count(), 8);
  M.Clear();
  // The first load has moved the stream on, so it must be rewound before the same text can be read
  // again.
  Stream.SetPosition(0);
  M.LoadFromStream(&Stream);
  EXPECT_EQ(M.Count(), 1);
  EXPECT_EQ(M.ImageFiles()->Count(), 1);
  // The second section for "a" carries Tag = 9 and overwrites the 4 from the first.
  EXPECT_EQ(M.Library()->Materials()->GetItem(0)->Tag(), 9);
  EXPECT_EQ(M.Library()->Materials()->GetItem(0)->Texture2Name(), "");

  TXMaterialLibraryContainer Copy;
  // Assign takes over the list of image files as well as the materials.
  Copy.Assign(&M);
  EXPECT_EQ(Copy.Count(), 1);
  EXPECT_EQ(Copy.ImageFiles()->Strings(0), Image);
}

TEST(TXTerrainSetLibrary, ReadsSetsWithTheirEntriesAndFallsBackToDefaults)
{
  TLibraryFixture F;
  // Entry e0 differs in case from the block name, e1 names an unknown block and spells the cliff
  // set in lower case, and e2 has no cliff set. Together they cover both lookups and both
  // fallbacks.
  LibWrite(F.Folder.Path() / "sets.cfg",
           LibSection("   s1 : struct.begin\n      SetName = Summer\n      DefaultIndex = 1\n      blocks : struct.begin\n"
                      "         e0 : struct.begin\n            TileBlock = GRASS\n            CliffBlockSet = Rocky\n         struct.end\n"
                      "         e1 : struct.begin\n            TileBlock = nothere\n            CliffBlockSet = rocky\n         struct.end\n"
                      "         e2 : struct.begin\n            TileBlock = sand\n         struct.end\n"
                      "      struct.end\n   struct.end\n"
                      "   s2 : struct.begin\n      SetName = Summer\n   struct.end\n"
                      "   s3 : struct.begin\n      SetName = Empty\n   struct.end\n"));
  F.Sets.LoadFromFile((F.Folder.Path() / "sets.cfg").string());
  ASSERT_EQ(F.Sets.Count(), 2) << "the second Summer is skipped";
  EXPECT_EQ(F.Sets.CurrentIndex(), 0);
  TXTerrainSet* Summer = F.Sets.FindByName("Summer");
  ASSERT_EQ(Summer->GetCount(), 3);
  // Comes from DefaultIndex in the file. A set without entries has -1 instead, as "Empty" shows
  // below.
  EXPECT_EQ(Summer->CurrentIndex(), 1);
  EXPECT_EQ(Summer->GetTileBlock(0), F.Tiles.FindByName("grass"));
  EXPECT_EQ(Summer->GetTileBlock(1), F.Tiles.DefaultBlock());
  EXPECT_EQ(Summer->GetTileBlock(-1), F.Tiles.DefaultBlock());
  EXPECT_EQ(Summer->GetCliffBlockSet(0), F.Cliffs.FindByName("Rocky"));
  // Cliff sets are loaded on demand, when GetCliffBlockSet hands them out.
  EXPECT_TRUE(F.Cliffs.FindByName("Rocky")->Loaded());
  // Cliff sets are found by their exact name; an empty entry gives the default set, loaded.
  EXPECT_FALSE(F.Cliffs.DefaultSet()->Loaded());
  EXPECT_EQ(Summer->GetCliffBlockSet(1), F.Cliffs.DefaultSet());
  EXPECT_TRUE(F.Cliffs.DefaultSet()->Loaded());
  EXPECT_EQ(Summer->IndexOfCliffBlockSet("Rocky"), 0);
  // Inside a set the block name is compared exactly, unlike in the block library: the entry
  // written as GRASS holds the block named "grass", so "Grass" is not found.
  EXPECT_EQ(Summer->IndexOfTileBlock("Grass"), -1);
  EXPECT_EQ(Summer->IndexOfTileBlock("sand"), 2);
  EXPECT_EQ(F.Sets.FindByName("Empty")->CurrentIndex(), -1);
  EXPECT_EQ(F.Sets.FindByName("summer"), F.Sets.DefaultSet());
  // A refused set is reported as -1, never as a valid index.
  EXPECT_EQ(F.Sets.Add(nullptr), -1);
  auto Twin = std::make_unique<TXTerrainSet>(nullptr, nullptr);
  Twin->SetSetName("Summer");
  EXPECT_EQ(F.Sets.Add(std::move(Twin)), -1);
  // Refreshing unloads the cliff sets, so the next request for one has to load it again.
  F.Cliffs.RefreshBlockSets();
  EXPECT_FALSE(F.Cliffs.FindByName("Rocky")->Loaded());
  // The library has two sets, so index 9 leaves none selected and the default set stands in as the
  // current one.
  F.Sets.SetCurrentIndex(9);
  EXPECT_EQ(F.Sets.GetCurrent(), F.Sets.DefaultSet());
}

// Materials used by the set move to the front, with a shared second texture ahead of the materials
// that use it. The indexes stored in the blocks must follow, or the blocks would point at other
// materials.
TEST(ReorderTileMaterials, PlacesTheSetsMaterialsFirstAndASharedSecondTextureOnce)
{
  TLibraryFixture F;
  // The two arguments are the fallbacks for entries without a block or a cliff set.
  TXTerrainSet Set(F.Tiles.DefaultBlock(), F.Cliffs.DefaultSet());
  Set.AddEntry(F.Tiles.FindByName("sand"), nullptr);
  Set.AddEntry(F.Tiles.FindByName("rock"), nullptr);
  Set.AddEntry(F.Tiles.FindByName("sand"), nullptr);   // twice: placed once
  ReorderTileMaterials(F.Tiles.Materials()->Library(), &Set, F.Tiles);
  const TQVRLibMaterials* M = F.Tiles.Materials()->Library()->Materials();
  // Sand comes first in the set, so its second texture "detail" takes place 0 and sand place 1.
  // Rock shares "detail" and needs just place 2. Grass and snow, which are not in the set, follow,
  // and "detail" shows up again at 5.
  const char* const Expected[] = {"detail", "sand", "rock", "grass", "snow", "detail"};
  for (Integer I = 0; I < 6; ++I)
    EXPECT_EQ(M->GetItem(I)->Name(), Expected[I]) << I;
  const TXTileBlock* Sand = F.Tiles.FindByName("sand");
  const TXTileBlock* Rock = F.Tiles.FindByName("rock");
  EXPECT_EQ(Sand->SecondMaterialIndex, 0);
  EXPECT_EQ(Rock->SecondMaterialIndex, 0);
  EXPECT_EQ(Sand->MaterialIndex, 1);
  EXPECT_EQ(Rock->MaterialIndex, 2);
  // Blocks outside the set are renumbered too: grass moves from 1 to 3, while snow stays at 4.
  EXPECT_EQ(F.Tiles.FindByName("grass")->MaterialIndex, 3);
  EXPECT_EQ(F.Tiles.FindByName("snow")->MaterialIndex, 4);
  EXPECT_EQ(M->GetItem(1)->Texture2Name(), "detail");
}

// A texture offset and scale, with the answer expected from IdentityTexture once the matrix has
// been updated.
struct TIdentityCase
{
  const char* Name;
  TVector4f Offset, Scale;
  bool Identity;
};

// Minus zero equals zero as a number but has its sign bit set, so a comparison of bits tells them
// apart. The fourth component plays no part, whatever it holds.
const TIdentityCase IdentityCases[] = {
    {"defaults", {0, 0, 0, 0}, {1, 1, 1, 0}, true},
    {"w is not compared", {0, 0, 0, 5}, {1, 1, 1, 1}, true},
    {"minus zero differs bit for bit", {-0.0f, 0, 0, 0}, {1, 1, 1, 0}, false},
    {"a scale", {0, 0, 0, 0}, {2, 1, 1, 0}, false},
};

TEST(TXSeasonSet, TellsTheIdentityTransformBitForBit)
{
  for (const TIdentityCase& C : IdentityCases) {
    SCOPED_TRACE(C.Name);
    TXSeasonSet Set;
    Set.TextureOffset = C.Offset;
    Set.TextureScale = C.Scale;
    // The offset and scale are plain fields, so the matrix has to be brought up to date after they
    // are set.
    Set.UpdateTextureMatrix();
    EXPECT_EQ(Set.IdentityTexture(), C.Identity);
  }
  TXSeasonSet Set;
  // The flag is false for this offset, yet the matrix still equals the identity in value. The flag
  // may miss an identity, but the result is the same.
  Set.TextureOffset = TVector4f{-0.0f, 0, 0, 0};
  Set.UpdateTextureMatrix();
  for (int R = 0; R < 4; ++R)
    for (int Col = 0; Col < 4; ++Col)
      EXPECT_EQ(Set.TextureMatrix()[R][Col], R == Col ? 1.0f : 0.0f);
}

// The seasons are numbered 0 Summer, 1 Autumn, 2 Winter and 3 Spring. Numbers from 4 up give an
// empty text, and an unknown name gives 0, the same as Summer, so a caller cannot tell the two
// apart.
TEST(SeasonNames, ConvertBothWaysWithoutReadingPastTheTable)
{
  EXPECT_EQ(SeasonTypeToName(2), "Winter");
  EXPECT_EQ(SeasonTypeToName(4), "");
  EXPECT_EQ(SeasonTypeToText(255), "");
  EXPECT_EQ(NameToSeasonType("sPRING"), 3);
  EXPECT_EQ(NameToSeasonType("Monsoon"), 0);
}

// Adds two terrain sets and a season file to the fixture. The base is built first, so the folder
// and the libraries are ready to use here.
struct TSeasonFixture : TLibraryFixture
{
  TSeasonFixture()
  {
    LibWrite(Folder.Path() / "sets.cfg",
             LibSection("   a : struct.begin\n      SetName = Green\n   struct.end\n"
                        "   b : struct.begin\n      SetName = White\n   struct.end\n"));
    Sets.LoadFromFile((Folder.Path() / "sets.cfg").string());
    // Must come before the season file is loaded, because the season entries name terrain sets
    // that are looked up in this library.
    Seasons.SetTerrainSetLibrary(&Sets);
    // Of the four sections two remain, Temperate and Dry: the second Temperate repeats a name and
    // the third section has none. The entries of Temperate cover a found set, NULL and an unknown
    // name.
    LibWrite(Folder.Path() / "seasons.cfg",
             LibSection("   Name = Temperate\n   Default = winter\n   CoverDisabled = True\n"
                        "   TextureScale : struct.begin\n      X = 2\n      Y = 2\n      Z = 1\n   struct.end\n"
                        "   seasons : struct.begin\n      Summer = Green\n      winter = White\n"
                        "      Autumn = NULL\n      Spring = Unknown\n   struct.end\n") +
                 LibSection("   Name = Temperate\n   Default = Spring\n") + LibSection("   Default = Spring\n") +
                 LibSection("   Name = Dry\n   seasons : struct.begin\n      Bogus = White\n   struct.end\n"));
    Seasons.LoadFromFile((Folder.Path() / "seasons.cfg").string());
  }
  TXSeasonSetLibrary Seasons;
};

TEST(TXSeasonSetLibrary, ReadsSetsWithTheirSeasonsAndTransforms)
{
  TSeasonFixture F;
  ASSERT_EQ(F.Seasons.Count(), 2);
  TXSeasonSet* T = F.Seasons.Get(0);
  EXPECT_EQ(T->Name, "Temperate");
  // Winter, from the first section. Had the repeated Temperate been merged in, this would be 3.
  EXPECT_EQ(T->CurrentSeason(), 2);
  EXPECT_TRUE(T->CoverDisabled);
  EXPECT_FALSE(T->IdentityTexture());
  EXPECT_EQ(T->GetTerrainSet(0), F.Sets.FindByName("Green"));
  EXPECT_EQ(T->GetTerrainSet(2), F.Sets.FindByName("White"));
  // NULL in the file means no terrain set at all, whereas the unknown name given for Spring falls
  // back to the default set.
  EXPECT_EQ(T->GetTerrainSet(1), nullptr);
  EXPECT_EQ(T->GetTerrainSet(3), F.Sets.DefaultSet());
  EXPECT_EQ(T->GetCurrentTerrainSet(), F.Sets.FindByName("White"));
  EXPECT_EQ(T->OwnerLibrary, &F.Seasons);
  EXPECT_EQ(F.Seasons.Get(1)->GetTerrainSet(0), F.Sets.FindByName("White")) << "an unknown season fills Summer";
  EXPECT_EQ(F.Seasons.FindByName("Dry"), F.Seasons.Get(1));
  EXPECT_EQ(F.Seasons.FindByName("dry"), F.Seasons.DefaultSet());
  EXPECT_EQ(F.Seasons.Get(-1), F.Seasons.DefaultSet());
  // Two sets give the valid indexes 0 and 1. A refused index is not merely ignored: the default
  // set becomes the current one.
  EXPECT_FALSE(F.Seasons.SetCurrentIndex(2));
  EXPECT_EQ(F.Seasons.GetCurrent(), F.Seasons.DefaultSet());
  EXPECT_TRUE(F.Seasons.SetCurrentIndex(1));
  // A missing file leaves the library as it was.
  F.Seasons.LoadFromFile((F.Folder.Path() / "none.cfg").string());
  EXPECT_EQ(F.Seasons.Count(), 2);
}

TEST(TXSeasonSet, RefreshesTheCliffSetsOnlyWhenTheSeasonChangesAndTakesSummerForAStrayIndex)
{
  TSeasonFixture F;
  TXSeasonSet* T = F.Seasons.Get(0);
  TXCliffBlockSet* Rocky = F.Cliffs.FindByName("Rocky");
  Rocky->Load();
  // Winter is already the current season of this set, so nothing is refreshed and the cliff set
  // stays loaded.
  T->SetSeason(2);
  EXPECT_TRUE(Rocky->Loaded());
  T->SetSeason(1);
  EXPECT_FALSE(Rocky->Loaded());
  std::vector<String> Lines;
  TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& AMessage) { Lines.push_back(AMessage); });
  T->SetSeason(7);
  // The sink refers to the local Lines, so the old one is put back before the first ASSERT, which
  // could leave the test early.
  SetDebugLogSink(Old);
  EXPECT_EQ(T->CurrentSeason(), 0);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_NE(Lines[0].find("season 7"), String::npos) << Lines[0];
}

TEST(TXSeasonSet, WritesAndReadsItsMapBlock)
{
  TSeasonFixture F;
  TXSeasonSet Source;
  // Longer than the block can hold: the length is kept in one byte, so the name is cut to 255
  // characters.
  Source.Name = std::string(300, 'n');
  Source.SetSeason(3);
  TMemoryStream Stream;
  Source.WriteToStream(&Stream);
  // One length byte, 255 bytes for the name and one for the season make 257, however long the name
  // is. The season is therefore at offset 256.
  ASSERT_EQ(Stream.Size(), 257);
  const Byte* Bytes = Stream.Memory();
  EXPECT_EQ(Bytes[0], 255);
  EXPECT_EQ(Bytes[256], 3);

  TXSeasonSet Read;
  Read.SetTerrainSetLibrary(&F.Sets);
  // Filled beforehand to show that reading clears a terrain set left over from earlier use.
  Read.SetTerrainSet(0, F.Sets.DefaultSet());
  Stream.SetPosition(0);
  Read.ReadFromStream(&Stream);
  EXPECT_EQ(Read.Name, std::string(255, 'n'));
  EXPECT_EQ(Read.CurrentSeason(), 3);
  EXPECT_EQ(Read.GetTerrainSet(0), nullptr);

  // A short name leaves the rest zero; a short block is an error; a stray season reads as Summer.
  TXSeasonSet Short;
  Short.Name = "ab";
  TMemoryStream ShortStream;
  Short.WriteToStream(&ShortStream);
  // Byte 0 holds the length 2 and bytes 1 and 2 the letters, so the unused part of the name runs
  // from 3 to 255.
  for (Integer I = 3; I < 256; ++I)
    EXPECT_EQ(ShortStream.Memory()[I], 0) << I;
  ShortStream.Memory()[256] = 9;
  ShortStream.SetPosition(0);
  Read.ReadFromStream(&ShortStream);
  EXPECT_EQ(Read.Name, "ab");
  EXPECT_EQ(Read.CurrentSeason(), 0);
  ShortStream.SetSize(200);
  ShortStream.SetPosition(0);
  Read.Name = "kept";
  EXPECT_THROW(Read.ReadFromStream(&ShortStream), ETerrainData);
  // A block that is cut short must leave the set unchanged, so nothing may be stored before the
  // whole block has been read.
  EXPECT_EQ(Read.Name, "kept");
  // Without a terrain set library nothing is read.
  TXSeasonSet Lone;
  Stream.SetPosition(0);
  Lone.ReadFromStream(&Stream);
  // The position does not move, so a caller that reads on would meet this same block again.
  EXPECT_EQ(Stream.Position(), 0);
}

// Loading frees the old sets except the shown one, which is detached from the library and lives
// until another set is shown.
TEST(TXSeasonSetLibrary, OwnsItsSetsAndKeepsTheShownOneUntilAnotherIsShown)
{
  TSeasonFixture F;
  TXSeasonSet* Shown = F.Seasons.Get(1);
  F.Seasons.SetShownSet(Shown);
  F.Seasons.LoadFromFile((F.Folder.Path() / "seasons.cfg").string());   // frees the old sets
  ASSERT_EQ(F.Seasons.Count(), 2);
  // The old set still occupies its memory, so the new one cannot have the same address.
  EXPECT_NE(F.Seasons.Get(1), Shown);
  EXPECT_EQ(Shown->Name, "Dry") << "still alive";
  EXPECT_EQ(Shown->OwnerLibrary, nullptr);
  F.Seasons.SetShownSet(F.Seasons.Get(0));   // the old one goes now (the sanitizer build sees a leak otherwise)
  F.Seasons.Clear();
  EXPECT_EQ(F.Seasons.Count(), 0);
  EXPECT_NE(F.Seasons.DefaultSet(), nullptr);
}

TEST(TXTileSeasonLibrary, FindsTheLastEntryAndAppendsOnEveryLoad)
{
  TTempFolder Folder;
  LibWrite(Folder.Path() / "ts.cfg", LibSection("   TexName = grass\n   Winter = snow\n") +
                                         LibSection("   TexName = GRASS\n   Winter = ice\n   Autumn = hay\n"));
  TXTileSeasonLibrary Library;
  const std::string Name = (Folder.Path() / "ts.cfg").string();
  Library.LoadFromFile(Name);
  ASSERT_EQ(Library.Count(), 2);
  EXPECT_EQ(Library.FileName(), Name);
  // Both entries match, as case is ignored, and the later one wins: "ice" and not "snow".
  EXPECT_EQ(Library.FindByName("Grass")->GetSeasonTexture(2), "ice");
  EXPECT_EQ(Library.FindByName("grass")->GetSeasonTexture(1), "hay");
  EXPECT_EQ(Library.Get(0)->GetSeasonTexture(0), "");
  // A season number past the last gives an empty text, the same as a season without an entry.
  EXPECT_EQ(Library.Get(0)->GetSeasonTexture(4), "");
  EXPECT_EQ(Library.FindByName("rock"), nullptr);
  Library.LoadFromFile(Name);
  // Loading does not clear first, so the same file read twice gives 2 + 2 = 4 entries.
  EXPECT_EQ(Library.Count(), 4);
  Library.LoadFromFile((Folder.Path() / "missing.cfg").string());
  // A missing file changes neither the entries nor the remembered name.
  EXPECT_EQ(Library.FileName(), Name);
  // An index outside the list is ignored, so just the next call removes an entry: 4 becomes 3.
  Library.Delete(7);
  Library.Delete(0);
  EXPECT_EQ(Library.Count(), 3);
  Library.Clear();
  EXPECT_EQ(Library.Count(), 0);
}

TEST(SeasonTileIndex, TakesABlockToItsCounterpartAndKeepsAnIndexWithoutOne)
{
  TLibraryFixture F;
  // Gives the default block a name that has an entry in the season file. Without it, index 7 would
  // be kept for lack of an entry, and the range check would go untested.
  F.Tiles.DefaultBlock()->TileBlockName = "NULL";
  LibWrite(F.Folder.Path() / "ts.cfg", LibSection("   TexName = grass\n   Winter = snow\n") +
                                           LibSection("   TexName = rock\n   Winter = nothere\n") +
                                           LibSection("   TexName = NULL\n   Winter = sand\n"));
  TXTileSeasonLibrary Library;
  Library.LoadFromFile((F.Folder.Path() / "ts.cfg").string());
  TXTerrainSet Summer(F.Tiles.DefaultBlock(), nullptr), Winter(F.Tiles.DefaultBlock(), nullptr);
  for (const char* Name : {"grass", "rock", "sand"})
    Summer.AddEntry(F.Tiles.FindByName(Name), nullptr);
  for (const char* Name : {"snow", "sand"})
    Winter.AddEntry(F.Tiles.FindByName(Name), nullptr);
  TXSeasonSet Set;
  // The season set takes plain pointers to these local sets and must not free them.
  Set.SetTerrainSet(0, &Summer);
  Set.SetTerrainSet(2, &Winter);
  Set.SetSeason(2);
  struct TCase { Integer Old, New; const char* Why; };
  // If index 7 were looked up, the default block NULL would lead to sand, which is at 1 in the
  // winter set. Sand itself stays at 2 although the winter set has it at 1, because a block
  // without an entry is not searched for.
  const TCase Cases[] = {
      {0, 0, "grass has snow in winter"},
      {1, 1, "rock's counterpart is not in the winter set"},
      {2, 2, "sand has no entry"},
      {7, 7, "outside the summer set: not the default block's counterpart"},
      {-1, -1, "below the set"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SeasonTileIndex(Set, &Library, 0, C.Old), C.New) << C.Why;
  EXPECT_EQ(SeasonTileIndex(Set, &Library, 2, 0), 0) << "the same season";
  EXPECT_EQ(SeasonTileIndex(Set, nullptr, 0, 0), 0) << "no library";
}

struct TAngleCase
{
  Single Angle;
  Integer Tag;
};

// Both ends of a range belong to it, so 30 lies in both ranges and the first one added decides. An
// angle outside the ranges gives 0.
TEST(TXAngleCollisionTagCollection, TakesTheFirstRangeInOrder)
{
  TXAngleCollisionTagCollection Tags;
  for (const auto& [Start, End, Tag] : {std::tuple{0.0f, 30.0f, 1}, {30.0f, 90.0f, 2}}) {
    TXAngleCollisionTag* T = Tags.AddTag();
    T->SetStartAngle(Start);
    T->SetEndAngle(End);
    T->SetTag(Tag);
  }
  const TAngleCase Cases[] = {{0, 1}, {30, 1}, {30.001f, 2}, {90, 2}, {91, 0}, {-1, 0}};
  for (const TAngleCase& C : Cases)
    EXPECT_EQ(Tags.TagForAngle(C.Angle), C.Tag) << C.Angle;
  EXPECT_TRUE(Tags.HasTag(2));
  EXPECT_FALSE(Tags.HasTag(3));
  // Index 5 does not exist and is ignored. Deleting index 0 leaves the range from 30 to 90, so 30
  // now gives 2.
  Tags.DeleteTag(5);
  Tags.DeleteTag(0);
  EXPECT_EQ(Tags.TagForAngle(30), 2);
  EXPECT_EQ(Tags.GetTag(1), nullptr);
}

TEST(CollisionTagCollections, SaveLoadAndAppendTheirFiles)
{
  TTempFolder Folder;
  TXTileCollisionTagCollection Tiles;
  Tiles.AddTag()->SetTileBlock("Grass");
  Tiles.GetTag(0)->SetTag(5);
  // The folder "tags" does not exist yet; saving has to create it.
  const std::string Name = (Folder.Path() / "tags" / "tile.cfg").string();
  Tiles.SaveToFile(Name);
  // Saving does not set the remembered file name; loading does.
  EXPECT_EQ(Tiles.FileName(), "");
  TXTileCollisionTagCollection Read;
  Read.LoadFromFile(Name);
  Read.LoadFromFile(Name);
  // These collections append as well: one tag read twice makes two.
  EXPECT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.FileName(), Name);
  EXPECT_EQ(Read.TagForTileBlock("GRASS"), 5);
  EXPECT_EQ(Read.TagForTileBlock("rock"), 0);
  Read.LoadFromFile((Folder.Path() / "none.cfg").string());
  EXPECT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.FileName(), Name);

  TXAngleCollisionTagCollection Angles;
  TXAngleCollisionTag* A = Angles.AddTag();
  A->SetStartAngle(12.5f);
  A->SetEndAngle(45);
  A->SetTag(-3);
  const std::string AngleName = (Folder.Path() / "angle.cfg").string();
  Angles.SaveToFile(AngleName);
  TXAngleCollisionTagCollection AnglesRead;
  AnglesRead.LoadFromFile(AngleName);
  ASSERT_EQ(AnglesRead.Count(), 1);
  EXPECT_FLOAT_EQ(AnglesRead.GetTag(0)->StartAngle(), 12.5f);
  // 20 lies between 12.5 and 45, and the negative tag comes back from the file with its sign.
  EXPECT_EQ(AnglesRead.TagForAngle(20), -3);
  TXAngleCollisionTag Copy(nullptr);
  Copy.Assign(A);
  EXPECT_EQ(Copy.Tag(), -3);
  // "angle.cfg" is a file by now, so nothing can be created below it and saving must report the
  // failure by throwing.
  EXPECT_THROW(Angles.SaveToFile((Folder.Path() / "angle.cfg" / "below").string()), EFCreateError);
}

}  // namespace
