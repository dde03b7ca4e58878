// terrain-tool - makes, paints and inspects terrain blocks of map files, headless, and writes the
// sample terrain content.
//   terrain-tool new W H OUT [--seed N] [--tile T]
//   terrain-tool paint IN OUT SCRIPT
//   terrain-tool info IN [--libs RESDIR]
//   terrain-tool levels IN X0 Y0 X1 Y1
//   terrain-tool heights IN OUT.png
//   terrain-tool render IN OUT.png [--res DIR] [--camera X,Y,Z] [--wire] [--horizon] [--cover] [--mask X1,Z1,X2,Z2]
//   terrain-tool texture IN OUT.png [--res DIR]
//   terrain-tool region IN NAME OUT.png [--res DIR]
//   terrain-tool ray IN X Y Z DX DY DZ
//   terrain-tool capture IN PATDIR NAME X1 Z1 X2 Z2
//   terrain-tool patterns PATDIR
//   terrain-tool stamp IN OUT PATDIR NAME X Z ANGLE
//   terrain-tool decal IN OUT NAME X Z [--library FILE]
//   terrain-tool make-sample DIR
// Exit status 0 on success, 1 with the message on standard error for refused input, 2 for bad usage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/usage.h"
#include "qvrbase/mesh/model_files.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/material_library_container.h"
#include "game/terrain/season_set.h"
#include "game/terrain/decals.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"
#include "terrain_tool.h"

const char* const TerrainToolUsageText = "usage: terrain-tool new W H OUT [--seed N] [--tile T]\n"
                                         "       terrain-tool paint IN OUT SCRIPT\n"
                                         "       terrain-tool info IN [--libs RESDIR]\n"
                                         "       terrain-tool levels IN X0 Y0 X1 Y1\n"
                                         "       terrain-tool heights IN OUT.png\n"
                                         "       terrain-tool render IN OUT.png [--res DIR] [--camera X,Y,Z] [--wire] [--horizon] [--cover] [--mask X1,Z1,X2,Z2]\n"
                                         "       terrain-tool texture IN OUT.png [--res DIR]\n"
                                         "       terrain-tool region IN NAME OUT.png [--res DIR]\n"
                                         "       terrain-tool ray IN X Y Z DX DY DZ\n"
                                         "       terrain-tool capture IN PATDIR NAME X1 Z1 X2 Z2\n"
                                         "       terrain-tool patterns PATDIR\n"
                                         "       terrain-tool stamp IN OUT PATDIR NAME X Z ANGLE\n"
                                         "       terrain-tool decal IN OUT NAME X Z [--library FILE]\n"
                                         "       terrain-tool make-sample DIR\n";

int TerrainToolUsage() { return UsageError(TerrainToolUsageText); }

namespace {

// A number of a file's line; the same of the command line (AArgument) is a malformed command line
// when it does not parse or lies outside its range.
[[noreturn]] void ToolBadValue(const String& AMessage, bool AArgument)
{
  // The type decides how main ends: EUsageError prints the usage text with the message, Exception
  // the message alone with status 1.
  if (AArgument)
    throw EUsageError(AMessage);
  throw Exception(AMessage);
}

Integer ToolInteger(const String& AText, const String& AWhat, bool AArgument = false)
{
  Integer Value = 0;
  if (!TryStrToInt(AText, Value))
    ToolBadValue(Format("%s: \"%s\" is not an integer", AWhat, AText), AArgument);
  return Value;
}

// Both limits are allowed values. A script's TILE of 300 with the range 0..255 ends in "TILE: 300
// is outside 0..255", with the script's name and line in front.
Integer ToolIntegerIn(const String& AText, const String& AWhat, Integer AMin, Integer AMax, bool AArgument = false)
{
  const Integer Value = ToolInteger(AText, AWhat, AArgument);
  if (Value < AMin || Value > AMax)
    ToolBadValue(Format("%s: %d is outside %d..%d", AWhat, Value, AMin, AMax), AArgument);
  return Value;
}

Single ToolFloat(const String& AText, const String& AWhat, bool AArgument = false)
{
  Single Value = 0;
  // The finite test keeps infinities and NaN away from the terrain, and lets later range checks
  // rely on plain comparisons.
  if (!TryStrToFloat(AText, Value) || !std::isfinite(Value))
    ToolBadValue(Format("%s: \"%s\" is not a number", AWhat, AText), AArgument);
  return Value;
}

// The same of the command line.
Integer ArgInteger(const String& AText, const String& AWhat) { return ToolInteger(AText, AWhat, true); }
Integer ArgIntegerIn(const String& AText, const String& AWhat, Integer AMin, Integer AMax)
{
  return ToolIntegerIn(AText, AWhat, AMin, AMax, true);
}
Single ArgFloat(const String& AText, const String& AWhat) { return ToolFloat(AText, AWhat, true); }

}  // namespace

// Takes either a map file or a bare terrain block, told apart by content. Commands that write a
// block back pass AMaps as false, since saving a map that way would keep only its terrain. On
// failure it throws with the path in the message.
void TerrainToolReadTerrain(const String& APath, TXTerrain& ATerrain, TXDecalManager* ADecals, bool AMaps)
{
  TMemoryStream Stream;
  try {
    Stream.LoadFromFile(APath);
  } catch (const EStreamError&) {
    throw Exception(Format("%s: cannot read the file", APath));
  }
  if (TerrainToolIsMapFile(Stream)) {
    if (!AMaps)
      throw Exception(Format("%s: a map file; this command writes terrain blocks and takes one", APath));
    TerrainToolReadMap(APath, ATerrain, ADecals);
    return;
  }
  try {
    ATerrain.ReadFromStream(&Stream);
    // A decal block may follow the terrain, and is read only when the caller brings a manager.
    // Without one its bytes count as leftovers below and the file is refused, rather than its
    // decals being dropped silently.
    if (ADecals && Stream.BytesLeft() > 0)
      ADecals->ReadFromStream(&Stream);
  } catch (const Exception& E) {
    // The message from the reader is thrown again with the path in front, so the user sees which
    // file was at fault.
    throw Exception(Format("%s: %s", APath, E.Message()));
  }
  if (Stream.BytesLeft() > 0)
    throw Exception(Format("%s: %d bytes follow the terrain block", APath, Stream.BytesLeft()));
}

// Everything is first written to memory, so an error while the terrain or decals are being
// serialized leaves an existing file as it was.
void TerrainToolWriteTerrain(const String& APath, TXTerrain& ATerrain, const TXDecalManager* ADecals)
{
  TMemoryStream Stream;
  ATerrain.WriteToStream(&Stream);
  // No empty decal block is written: a terrain without decals stays a bare block, which the
  // commands that pass no manager can read.
  if (ADecals && ADecals->GetCount() > 0)
    ADecals->WriteToStream(&Stream);
  CheckOutputFolder(APath);
  try {
    Stream.SaveToFile(APath);
  } catch (const EStreamError&) {
    throw Exception(Format("%s: cannot write the file", APath));
  }
}

namespace {

void ToolWriteTerrain(const String& APath, TXTerrain& ATerrain)
{
  TerrainToolWriteTerrain(APath, ATerrain);
}

// Makes a terrain of W by H filled with one tile, lets it generate its heights and writes it.
// AArgs[0] is the command's own name, so the options start at index 4, after W, H and OUT.
int ToolNew(const std::vector<String>& AArgs)
{
  if (AArgs.size() < 4)
    return TerrainToolUsage();
  const Integer W = ArgIntegerIn(AArgs[1], "W", 0, cTerrainMaxSide), H = ArgIntegerIn(AArgs[2], "H", 0, cTerrainMaxSide);
  Integer Tile = 0;
  bool Seeded = false;
  LongInt Seed = 0;
  // Options come in pairs of name and value; a name left without its value gives the usage text.
  for (size_t I = 4; I < AArgs.size(); I += 2) {
    if (I + 1 >= AArgs.size())
      return TerrainToolUsage();
    if (AArgs[I] == "--seed") {
      Seed = ArgInteger(AArgs[I + 1], "--seed");
      // A separate flag, because 0 is a valid seed and cannot mean that none was given.
      Seeded = true;
    } else if (AArgs[I] == "--tile")
      Tile = ArgIntegerIn(AArgs[I + 1], "--tile", 0, 255);
    else
      return TerrainToolUsage();
  }
  // The seed is pinned before the terrain is constructed, sized or given heights, so that no
  // random draw of those steps can come ahead of it.
  if (Seeded)
    SetPinnedRandomSeed(Seed);
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(W, H);
  Terrain.FillTiles(Byte(Tile));
  Terrain.RegenerateHeights();
  ToolWriteTerrain(AArgs[3], Terrain);
  return 0;
}

// One operation of a paint script: the words after the operation's name, with "key=value" options.
struct TToolScriptLine
{
  // Script name and line number, such as "hills.txt:7", put in front of every message about this
  // line.
  String Where;
  // Words[0] is the operation's name itself, so the first operand is Word(1).
  std::vector<String> Words;
  // Only the options not used yet: Option removes what it reads, and NoMoreOptions refuses the
  // rest.
  std::vector<std::pair<String, String>> Options;

  const String& Word(size_t AIndex, const char* AName) const
  {
    if (AIndex >= Words.size())
      throw Exception(Format("%s: %s is missing", Where, AName));
    return Words[AIndex];
  }
  // ACount includes the operation's name. "tile X Y TILE" passes 4, and a fifth word is reported.
  void NoMoreWords(size_t ACount) const
  {
    if (Words.size() > ACount)
      throw Exception(Format("%s: \"%s\" is one word too many", Where, Words[ACount]));
  }
  // Reads and removes the first option of this name, or gives the default. With "size=1 size=2"
  // the second stays behind and is later refused as unknown.
  Integer Option(const char* AName, Integer ADefault, Integer AMin, Integer AMax)
  {
    const auto It = std::find_if(Options.begin(), Options.end(), [&](const auto& O) { return O.first == AName; });
    if (It == Options.end())
      return ADefault;
    // The value is parsed before the erase, which invalidates the iterator.
    const Integer Value = ToolIntegerIn(It->second, Where + ": " + AName, AMin, AMax);
    Options.erase(It);
    return Value;
  }
  void NoMoreOptions() const
  {
    if (!Options.empty())
      throw Exception(Format("%s: unknown option \"%s\"", Where, Options.front().first));
  }
};

// Splits at white space, then at the first "=" of each word: "radius=3" becomes an option, "a=b=c"
// the option a with the value "b=c". A word that begins with "=" has no key and stays a word.
// Options may stand anywhere in the line.
TToolScriptLine ToolSplitLine(const String& AWhere, const String& ALine)
{
  TToolScriptLine Line;
  Line.Where = AWhere;
  std::istringstream In(ALine);
  String Word;
  while (In >> Word) {
    const size_t Eq = Word.find('=');
    if (Eq != String::npos && Eq > 0)
      Line.Options.emplace_back(Word.substr(0, Eq), Word.substr(Eq + 1));
    else
      Line.Words.push_back(Word);
  }
  return Line;
}

// Carries out one script line. The tile, level, water and ramp operations fill Brush and share the
// Paint call at the end; stamp and the others call their own terrain method and return. Words and
// options are checked before the terrain is changed, so a refused line has painted nothing.
void ToolPaintLine(TXTerrain& ATerrain, TToolScriptLine& L)
{
  const String& Op = L.Words[0];
  // The cell brushes take a point in the plane with fractions, the height brushes below a whole
  // vertex index.
  const auto PlanePoint = [&](Single& AX, Single& AY) {
    AX = ToolFloat(L.Word(1, "X"), L.Where + ": X");
    AY = ToolFloat(L.Word(2, "Y"), L.Where + ": Y");
  };
  const auto Vertex = [&](Integer& AX, Integer& AY) {
    AX = ToolInteger(L.Word(1, "X"), L.Where + ": X");
    AY = ToolInteger(L.Word(2, "Y"), L.Where + ": Y");
  };
  Single X = 0, Y = 0;
  TXPaintBrush Brush;
  if (Op == "stamp") {
    // stamp PATDIR NAME X Z ANGLE
    const String& Folder = L.Word(1, "PATDIR");
    const String& Name = L.Word(2, "NAME");
    const Single SX = ToolFloat(L.Word(3, "X"), L.Where + ": X"), SZ = ToolFloat(L.Word(4, "Z"), L.Where + ": Z");
    const Single Angle = ToolFloat(L.Word(5, "ANGLE"), L.Where + ": ANGLE");
    L.NoMoreWords(6);
    L.NoMoreOptions();
    // A script has no decals: ToolPaint reads and writes the terrain without a manager, so none is
    // passed here.
    TerrainToolStamp(ATerrain, nullptr, Folder, Name, SX, SZ, Angle);
    return;
  }
  if (Op == "tile") {
    PlanePoint(X, Y);
    // The brush field is a ShortInt, so 127 is the highest tile it can take, while fill below goes
    // up to 255.
    Brush.tileBrush = ShortInt(ToolIntegerIn(L.Word(3, "TILE"), L.Where + ": TILE", 0, 127));
    L.NoMoreWords(4);
  } else if (Op == "level") {
    PlanePoint(X, Y);
    Brush.level = ShortInt(ToolIntegerIn(L.Word(3, "LEVEL"), L.Where + ": LEVEL", -128, 127));
    Brush.cliffBrush = ShortInt(L.Option("cliff", 0, 0, 127));
    L.NoMoreWords(4);
    TXPaintBrush Pick;
    ATerrain.Paint(Pick, false, X, Y);   // the level under the point, to tell raising from lowering
    // 3 raises, 1 lowers and 2 keeps the level. Over ground at level 0, a LEVEL of 2 gives 3, -1
    // gives 1 and 0 gives 2. The pick above passes false to Paint and uses a brush of its own, so
    // Brush keeps the level asked for.
    Brush.cliffApply = Brush.level > Pick.level ? 3 : Brush.level < Pick.level ? 1 : 2;
  } else if (Op == "water") {
    PlanePoint(X, Y);
    Brush.waterBrush = ShortInt(ToolIntegerIn(L.Word(3, "WATER"), L.Where + ": WATER", 0, 127));
    Brush.level = ShortInt(L.Option("level", 0, -128, 127));
    Brush.cliffBrush = ShortInt(L.Option("cliff", 0, 0, 127));
    // The option is inverted: above=1, the default, gives 0 and above=0 gives 1.
    Brush.cliffApply = L.Option("above", 1, 0, 1) ? 0 : 1;
    L.NoMoreWords(4);
  } else if (Op == "ramp") {
    PlanePoint(X, Y);
    Brush.ramp = 1;
    // Unlike level and water, a ramp also accepts -1 as its cliff.
    Brush.cliffBrush = ShortInt(L.Option("cliff", 0, -1, 127));
    L.NoMoreWords(3);
  } else {
    // The height brushes, at a centred vertex.
    Integer VX = 0, VY = 0;
    // Both read and remove their option, so they must be called before NoMoreOptions; afterwards a
    // valid radius or round would already have been refused as unknown.
    const auto Radius = [&] { return Byte(L.Option("radius", 0, 0, 255)); };
    const auto Round = [&] { return L.Option("round", 0, 0, 1) != 0; };
    if (Op == "raise" || Op == "lower") {
      Vertex(VX, VY);
      const Single Delta = ToolFloat(L.Word(3, "DELTA"), L.Where + ": DELTA");
      L.NoMoreWords(4);
      const Byte R = Radius();
      const bool Rnd = Round();
      L.NoMoreOptions();
      if (Op == "raise")
        ATerrain.RaiseBrush(VX, VY, Delta, R, Rnd);
      else
        ATerrain.LowerBrush(VX, VY, Delta, R, Rnd);
    } else if (Op == "smooth") {
      Vertex(VX, VY);
      L.NoMoreWords(3);
      const Byte R = Radius();
      const bool Rnd = Round();
      L.NoMoreOptions();
      ATerrain.SmoothBrush(VX, VY, R, Rnd);
    } else if (Op == "plateau") {
      Vertex(VX, VY);
      const String& Mode = L.Word(3, "pick or apply");
      // Checked by hand because the call below only compares with "apply"; a misspelt mode would
      // otherwise count as pick.
      if (Mode != "pick" && Mode != "apply")
        throw Exception(Format("%s: \"%s\" is neither pick nor apply", L.Where, Mode));
      L.NoMoreWords(4);
      const Byte R = Radius();
      const bool Rnd = Round();
      L.NoMoreOptions();
      ATerrain.PlateauBrush(VX, VY, Mode == "apply", R, Rnd);
    } else if (Op == "random") {
      Vertex(VX, VY);
      const Single Amplitude = ToolFloat(L.Word(3, "AMPLITUDE"), L.Where + ": AMPLITUDE");
      // NaN would slip through both comparisons, but ToolFloat has already refused it.
      if (Amplitude < 0 || Amplitude > 1000)
        throw Exception(Format("%s: the amplitude must lie within 0..1000", L.Where));
      L.NoMoreWords(4);
      const Byte R = Radius();
      const bool Rnd = Round();
      L.NoMoreOptions();
      ATerrain.RandomHeightBrush(VX, VY, Amplitude, R, Rnd);
    } else if (Op == "fill") {
      const Integer Tile = ToolIntegerIn(L.Word(1, "TILE"), L.Where + ": TILE", 0, 255);
      L.NoMoreWords(2);
      L.NoMoreOptions();
      ATerrain.FillTiles(Byte(Tile));
    } else if (Op == "regenerate") {
      L.NoMoreWords(1);
      L.NoMoreOptions();
      ATerrain.RegenerateHeights();
    } else if (Op == "seed") {
      SetPinnedRandomSeed(ToolInteger(L.Word(1, "N"), L.Where + ": N"));
      L.NoMoreWords(2);
      L.NoMoreOptions();
      // Called with the seed already pinned; in the other order it would run before N is known. A
      // seed line may stand anywhere in a script and does not affect the lines before it.
      Randomize();
    } else
      throw Exception(Format("%s: unknown operation \"%s\"", L.Where, Op));
    // The height operations are complete here and must not reach the Paint call, for which Brush
    // was never filled.
    return;
  }
  // These options belong to the cell brushes only. The height brushes call theirs radius, so "tile
  // 1 1 3 radius=2" is refused as an unknown option.
  Brush.size = Byte(L.Option("size", 0, 0, 255));
  Brush.round = Byte(L.Option("round", 0, 0, 1));
  L.NoMoreOptions();
  ATerrain.Paint(Brush, true, X, Y);
}

// Applies the script's lines in order to one terrain held in memory. OUT is written only after the
// last line, so a script that fails halfway leaves no partly painted file.
int ToolPaint(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 4)
    return TerrainToolUsage();
  TXTerrain Terrain(nullptr);
  TerrainToolReadTerrain(AArgs[1], Terrain, nullptr, false);
  // Binary mode may leave a carriage return at the end of a line, which does no harm because the
  // split treats it as white space.
  std::ifstream Script(AArgs[3], std::ios::binary);
  if (!Script)
    throw Exception(Format("%s: cannot read the file", AArgs[3]));
  String Text;
  Integer LineNumber = 0;
  while (std::getline(Script, Text)) {
    ++LineNumber;
    // A "#" starts a comment wherever it stands, even inside a word, so a folder or pattern name
    // in a script cannot contain one.
    const size_t Hash = Text.find('#');
    if (Hash != String::npos)
      Text.resize(Hash);
    // Blank and comment lines are counted too, so the number matches the one an editor shows.
    TToolScriptLine Line = ToolSplitLine(Format("%s:%d", AArgs[3], LineNumber), Text);
    if (Line.Words.empty()) {
      // Without this test a line such as "radius=3" would be skipped like a blank one and its
      // mistake go unnoticed.
      if (!Line.Options.empty())
        throw Exception(Format("%s: an option without an operation", Line.Where));
      continue;
    }
    ToolPaintLine(Terrain, Line);
  }
  ToolWriteTerrain(AArgs[2], Terrain);
  return 0;
}

}  // namespace

// Loads the resource libraries under AResDir in the order of their dependence. The parent folder
// becomes the program folder, against which engine names such as ".\data\" resolve: for /game/data
// it is /game, and the configuration is looked for in /game/data/resources/resource.cfg.
void TTerrainToolLibraries::Load(const String& AResDir)
{
  const std::filesystem::path Data = std::filesystem::absolute(AResDir.c_str()).lexically_normal();
  if (!std::filesystem::is_directory(Data))
    throw Exception(Format("%s: no such folder", AResDir));
  SetNativeProgramFolder(Data.parent_path().string());
  // The names the resource configuration gives, else those of the sample.
  TTerrainToolLibraryNames Names = TerrainToolSampleNames();
  String DirPath = ".\\data\\";
  TQVRParserEx Config;
  // A configuration that is missing or has no sections is not an error; the sample's names and the
  // default DirPath then stay in force.
  if (Config.LoadFromFile(NativeToEngineName((Data / "resources" / "resource.cfg").string())) && Config.Count() > 0) {
    const TQVRParserStruct* S = Config.Section(0);
    DirPath = S->GetValue("DirPath", DirPath);
    // Pairs each key with the name it replaces. The present value serves as the default, so a
    // configuration may give only some of the keys.
    for (const auto& [Key, Field] : {std::pair{"TileBlocksLibMatFileName", &Names.TileMaterials},
                                     {"TileBlockLibraryFileName", &Names.TileBlocks},
                                     {"CliffBlockSetLibraryMaterialsFileName", &Names.CliffMaterials},
                                     {"CliffBlockSetLibraryFileName", &Names.CliffBlocks},
                                     {"TerrainSetLibraryFileName", &Names.TerrainSets},
                                     {"SeasonSetLibraryFileName", &Names.SeasonSets},
                                     {"TileSeasonLibraryFileName", &Names.TileSeasons},
                                     {"TileCollisionTagCollectionFileName", &Names.TileTags},
                                     {"AngleCollisionTagCollectionFileName", &Names.AngleTags},
                                     {"CoverManagerFileName", &Names.Cover}})
      *Field = S->GetValue(Key, *Field);
  }
  // The material file is named before the blocks are loaded, so that it is known by then.
  Tiles.SetMaterialFileName(DirPath + Names.TileMaterials);
  Tiles.LoadFromFile(DirPath + Names.TileBlocks);
  Cliffs.LoadMaterialsFromFile(DirPath + Names.CliffMaterials);
  Cliffs.LoadFromFile(DirPath + Names.CliffBlocks);
  // The terrain sets are tied to the tile and cliff libraries, and the season sets to the terrain
  // sets. Each is linked after the library it refers to has been loaded and before its own file is
  // read; keep that order when adding a library.
  Sets.SetTileBlockLibrary(&Tiles);
  Sets.SetCliffBlockSetLibrary(&Cliffs);
  Sets.LoadFromFile(DirPath + Names.TerrainSets);
  Seasons.SetTerrainSetLibrary(&Sets);
  Seasons.LoadFromFile(DirPath + Names.SeasonSets);
  TileSeasons.LoadFromFile(DirPath + Names.TileSeasons);
  TileTags.LoadFromFile(DirPath + Names.TileTags);
  AngleTags.LoadFromFile(DirPath + Names.AngleTags);
  // Cover is optional: an empty name skips it, and the model file formats are then not registered
  // either.
  if (!Names.Cover.empty()) {
    RegisterModelFileFormats();
    Cover.LoadFromFile(DirPath + Names.Cover);
  }
}

namespace {

// Lists the libraries for the info command. The references below are only short names for members
// of L, which owns everything printed here.
void ToolPrintLibraries(const String& AResDir)
{
  TTerrainToolLibraries L;
  L.Load(AResDir);
  TXTileBlockLibrary& Tiles = L.Tiles;
  TXTerrainSetLibrary& Sets = L.Sets;
  TXSeasonSetLibrary& Seasons = L.Seasons;
  TXTileSeasonLibrary& TileSeasons = L.TileSeasons;
  TXTileCollisionTagCollection& TileTags = L.TileTags;
  TXAngleCollisionTagCollection& AngleTags = L.AngleTags;

  std::printf("tile materials %d\n", Tiles.Materials()->Count());
  std::printf("tile blocks %d\n", Tiles.Count());
  for (Integer I = 0; I < Tiles.Count(); ++I) {
    const TXTileBlock* B = Tiles.GetBlock(I);
    Integer W = 0, H = 0;
    B->GetTextureSize(W, H, 0, 0);
    // The scheme and type index name tables of 5 and 2 entries as tested here; a value beyond them
    // prints "?" instead of reading past the table.
    std::printf("  %s: %s, %s, texture %d x %d, material %d, second %d\n", B->TileBlockName.c_str(),
                B->TileScheme < 5 ? TileSchemeNames[B->TileScheme] : "?", B->TileType < 2 ? TileTypeNames[B->TileType] : "?",
                W, H, B->MaterialIndex, B->SecondMaterialIndex);
  }
  std::printf("terrain sets %d\n", Sets.Count());
  for (Integer I = 0; I < Sets.Count(); ++I) {
    TXTerrainSet* S = Sets.Get(I);
    String Entries;
    // The separator goes before every entry but the first, so two blocks print as "grass, dirt"
    // and an empty set as nothing.
    for (Integer E = 0; E < S->GetCount(); ++E)
      Entries += (E ? ", " : "") + S->GetTileBlock(E)->TileBlockName;
    std::printf("  %s: %s\n", S->SetName().c_str(), Entries.c_str());
  }
  std::printf("season sets %d\n", Seasons.Count());
  for (Integer I = 0; I < Seasons.Count(); ++I) {
    const TXSeasonSet* S = Seasons.Get(I);
    String Slots;
    for (Byte Season = 0; Season < cSeasonCount; ++Season) {
      // A season may have no terrain set; it is then listed as "none".
      const TXTerrainSet* T = S->GetTerrainSet(Season);
      Slots += (Season ? ", " : "") + SeasonTypeToName(Season) + " " + (T ? T->SetName() : String("none"));
    }
    std::printf("  %s: shows %s, cover %s; %s\n", S->Name.c_str(), SeasonTypeToName(S->CurrentSeason()).c_str(),
                S->CoverDisabled ? "off" : "on", Slots.c_str());
  }
  std::printf("tile seasons %d\n", TileSeasons.Count());
  std::printf("collision tags %d by tile, %d by angle\n", TileTags.Count(), AngleTags.Count());
}

int ToolInfo(const std::vector<String>& AArgs)
{
  // Either IN alone, or IN followed by --libs and its folder; a lone --libs gives the usage text.
  if (AArgs.size() != 2 && !(AArgs.size() == 4 && AArgs[2] == "--libs"))
    return TerrainToolUsage();
  TXTerrain Terrain(nullptr);
  TerrainToolReadTerrain(AArgs[1], Terrain);
  TXTerrainData& D = *Terrain.TerrainData();
  Integer Water = 0, Widest = 0;
  for (Integer X = 0; X < D.Width(); ++X)
    for (Integer Y = 0; Y < D.Height(); ++Y) {
      const TXCellInfo C = D.GetCellInfo(X, Y);
      // A negative water index means that the cell has no water.
      Water += C.WaterIndex >= 0 ? 1 : 0;
      // The span is the difference between the highest and lowest level within one cell: levels 0,
      // 0, 1 and 3 give 3. A terrain without cells leaves it at 0.
      Widest = std::max(Widest, CellMaxLevel(C) - CellMinLevel(C));
    }
  // Taken in a statement of its own, which puts it before MaxHeight; the order in which the
  // arguments of one printf call are evaluated is not fixed.
  const Single Low = D.GetMinHeight();
  std::printf("size %d x %d\n", D.Width(), D.Height());
  std::printf("heights %s .. %s\n", FloatToStr(Low).c_str(), FloatToStr(D.MaxHeight()).c_str());
  std::printf("water cells %d\n", Water);
  std::printf("widest level span %d\n", Widest);
  if (AArgs.size() == 4)
    ToolPrintLibraries(AArgs[3]);
  return 0;
}

// Prints the levels of a rectangle of quarter cells. Each cell has two quarters along either axis,
// so the indices run to twice the size less one.
int ToolLevels(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 6)
    return TerrainToolUsage();
  TXTerrain Terrain(nullptr);
  TerrainToolReadTerrain(AArgs[1], Terrain);
  const TXTerrainData& D = *Terrain.TerrainData();
  // A terrain 8 cells wide accepts 0..15. The second corner starts its range at the first, so the
  // rectangle holds at least one quarter. With a width or height of 0 the range is empty and any
  // index is refused.
  const Integer X0 = ArgIntegerIn(AArgs[2], "X0", 0, 2 * D.Width() - 1), Y0 = ArgIntegerIn(AArgs[3], "Y0", 0, 2 * D.Height() - 1);
  const Integer X1 = ArgIntegerIn(AArgs[4], "X1", X0, 2 * D.Width() - 1), Y1 = ArgIntegerIn(AArgs[5], "Y1", Y0, 2 * D.Height() - 1);
  // One row per second index, the first index across; "r" marks a ramp quarter, "w" a cell with water.
  for (Integer B = Y0; B <= Y1; ++B) {
    String Row = Format("%4d:", B);
    for (Integer A = X0; A <= X1; ++A) {
      // Halving gives the cell of a quarter: quarters 4 and 5 both belong to cell 2.
      const TXCellInfo C = D.GetCellInfo(A / 2, B / 2);
      // Each entry is at least seven characters wide, with blanks in place of missing marks, so
      // the columns line up. Level 2 on a ramp with water prints as four blanks and "2rw".
      Row += Format(" %4d", D.GetLevelAt(A, B)) + (D.GetRampFlagAt(A, B) ? "r" : " ") + (C.WaterIndex >= 0 ? "w" : " ");
    }
    std::printf("%s\n", Row.c_str());
  }
  return 0;
}

// Serves four commands. The capture command only reads the terrain, so it takes maps too; stamp
// and decal write a block and refuse them. A wrong number of operands matches no branch and ends
// in the usage text.
int ToolPatternCommand(const std::vector<String>& AArgs)
{
  const String& Op = AArgs[0];
  if (Op == "patterns" && AArgs.size() == 2) {
    TerrainToolListPatterns(AArgs[1]);
    return 0;
  }
  TXTerrain Terrain(nullptr);
  if (Op == "capture" && AArgs.size() == 8) {
    TerrainToolReadTerrain(AArgs[1], Terrain);
    TerrainToolCapture(Terrain, AArgs[2], AArgs[3], ArgFloat(AArgs[4], "X1"), ArgFloat(AArgs[5], "Z1"),
                       ArgFloat(AArgs[6], "X2"), ArgFloat(AArgs[7], "Z2"));
    return 0;
  }
  // Space is declared before Decals and so destroyed after it, since Decals is given its address.
  TXPatternSpace Space;
  TXDecalManager Decals;
  Decals.SetSpacePartition(&Space);
  if (Op == "stamp" && AArgs.size() == 8) {
    // The decals already in IN are read into the manager and written out again, so stamping keeps
    // them beside any new ones.
    TerrainToolReadTerrain(AArgs[1], Terrain, &Decals, false);
    TerrainToolStamp(Terrain, &Decals, AArgs[3], AArgs[4], ArgFloat(AArgs[5], "X"), ArgFloat(AArgs[6], "Z"),
                     ArgFloat(AArgs[7], "ANGLE"));
    TerrainToolWriteTerrain(AArgs[2], Terrain, &Decals);
    return 0;
  }
  if (Op == "decal" && (AArgs.size() == 6 || (AArgs.size() == 8 && AArgs[6] == "--library"))) {
    TerrainToolReadTerrain(AArgs[1], Terrain, &Decals, false);
    // The default is a relative path, so --library is needed when the command is not run from the
    // folder that holds data.
    const String Library = AArgs.size() == 8 ? AArgs[7] : String("data/decals/decals.cfg");
    TerrainToolPlaceDecal(Decals, Library, AArgs[3], ArgFloat(AArgs[4], "X"), ArgFloat(AArgs[5], "Z"));
    TerrainToolWriteTerrain(AArgs[2], Terrain, &Decals);
    return 0;
  }
  return TerrainToolUsage();
}

int ToolHeights(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 3)
    return TerrainToolUsage();
  TXTerrain Terrain(nullptr);
  TerrainToolReadTerrain(AArgs[1], Terrain);
  TXTerrainData& D = *Terrain.TerrainData();
  // Vertex (i, j) is pixel (i, H - j): the picture shows the map from above, north up.
  const Single Low = D.GetMinHeight(), Span = D.MaxHeight() - Low;
  // Vertices, not cells, become pixels, one more along each side: 8 x 4 cells make a picture of 9
  // x 5.
  const Integer W = D.Width() + 1, H = D.Height() + 1;
  std::vector<Byte> Row(size_t(W) * 4);
  // Every call fills the same row buffer, so the pointer returned is good only until the next row
  // is asked for.
  WriteRowsPng(AArgs[2], W, H, [&](Integer ARow) -> const Byte* {
    for (Integer I = 0; I < W; ++I) {
      const Single G = D.GetGroundHeight(I, D.Height() - ARow);
      // The lowest vertex is black and the highest white. With heights from 0 to 10, a ground of 5
      // gives 127.5 + 0.5 = 128. The half rounds to nearest and the clamp keeps the value within a
      // Byte. Flat terrain has no span to divide by and becomes an even 128.
      const Byte V = Span > 0 ? Byte(std::clamp((G - Low) / Span * 255.0f + 0.5f, 0.0f, 255.0f)) : 128;
      Row[size_t(I) * 4 + 0] = Row[size_t(I) * 4 + 1] = Row[size_t(I) * 4 + 2] = V;
      // Full alpha, so the picture is opaque.
      Row[size_t(I) * 4 + 3] = 255;
    }
    return Row.data();
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(TerrainToolUsageText);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  const std::vector<String> Args(argv + 1, argv + argc);
  if (Args.empty())
    return TerrainToolUsage();
  // Handlers are tried in the order they stand, so the particular types come before the general: a
  // malformed command line first, then the engine's Exception, then whatever the standard library
  // throws.
  try {
    if (Args[0] == "new")
      return ToolNew(Args);
    if (Args[0] == "paint")
      return ToolPaint(Args);
    if (Args[0] == "info")
      return ToolInfo(Args);
    if (Args[0] == "levels")
      return ToolLevels(Args);
    if (Args[0] == "heights")
      return ToolHeights(Args);
    if (Args[0] == "render" || Args[0] == "texture" || Args[0] == "region")
      return TerrainToolRender(Args);
    if (Args[0] == "ray")
      return TerrainToolRay(Args);
    if (Args[0] == "capture" || Args[0] == "patterns" || Args[0] == "stamp" || Args[0] == "decal")
      return ToolPatternCommand(Args);
    // The number of operands is tested here because TerrainToolMakeSample gets only the folder;
    // the other commands receive all of Args. A wrong number falls through to the usage text at
    // the end, as an unknown command does.
    if (Args[0] == "make-sample" && Args.size() == 2) {
      CheckOutputFolderParent(Args[1]);
      TerrainToolMakeSample(Args[1]);
      return 0;
    }
  } catch (const EUsageError& E) {
    return UsageError(TerrainToolUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "terrain-tool: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "terrain-tool: %s\n", E.what());
    return 1;
  }
  return TerrainToolUsage();
}
