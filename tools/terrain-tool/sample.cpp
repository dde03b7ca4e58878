// sample.cpp - the sample terrain content: the ground tile atlases art-gen paints, the blend-mask
// atlas, the tile material file, the tile block, terrain set, season set and tile season
// libraries, the collision tag files, and the terrain keys of the resource configuration.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "game/terrain/collision_tags.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "terrain_tool.h"
#include "tools/art-gen/art_tiles.h"

namespace {

namespace fs = std::filesystem;

// Every name is an engine name below the data folder, as the resource configuration gives it.
constexpr const char* cSampleDirPath = ".\\data\\";
constexpr const char* cSampleTiles = ".\\data\\terrain\\tiles\\";

// A tile block of the sample: its atlas and material, scheme and type, second texture.
struct TSampleBlock
{
  const char* Name;
  const char* Scheme;
  const char* Type;
  const char* Second;   // nullptr: none
};

const TSampleBlock SampleBlocks[] = {
    {"grass", "tsDouble", "ttUsual", "tilemask"},   {"rock", "tsDouble", "ttExtended", "tilemask"},
    {"sand", "tsDouble", "ttUsual", "tilemask"}, {"snow", "tsDouble", "ttUsual", "tilemask"},
    {"ice", "tsDouble", "ttExtended", "tilemask"},
    {"dry_grass", "tsDouble", "ttUsual", "tilemask"}, {"dirt", "tsDouble", "ttUsual", "tilemask"},
    {"road", "tsDouble", "ttUsual", "tilemask"},      {"shore_mud", "tsDouble", "ttUsual", "tilemask"},
    {"grass_autumn", "tsDouble", "ttUsual", "tilemask"}, {"dry_grass_autumn", "tsDouble", "ttUsual", "tilemask"},
    {"snow_drift", "tsDouble", "ttUsual", "tilemask"}, {"dirt_winter", "tsDouble", "ttUsual", "tilemask"},
    {"road_winter", "tsDouble", "ttUsual", "tilemask"}, {"shore_ice", "tsDouble", "ttUsual", "tilemask"},
};

TColor SampleColor(Single ALevel)
{
  const Integer Channel = Integer(std::lround(std::clamp(ALevel, 0.0f, 1.0f) * 255));
  return Channel | (Channel << 8) | (Channel << 16);
}

// The blend masks: frame b + 16 v covers the cell's corners of the bits of b (bit 0 the corner of
// least x and greatest z, 1 greatest x and z, 2 least x and z, 3 greatest x and least z; the terrain
// reads a frame mirrored left to right), the second variant with a wavy edge. Frame 0 is the whole
// cell: the lowest tile of a cell and a tile on all four of its corners take it.
//
// A mask is the bilinear blend of its corner bits, sharpened around one half: the edge runs through
// the midpoints of the cell's sides between a covered and an uncovered corner, so that a lone corner
// is cut off along a curve near its diagonal and a row of cells along a slanting boundary shows a
// slanting line, not steps. Along each side of the cell the value depends on that side's two corners
// alone, and the wave vanishes on the sides, so that neighbouring cells meet without a seam.
void SampleMaskAtlas(TBitmap& Bitmap)
{
  const auto Smooth = [](Single AEdge0, Single AEdge1, Single AX) {
    const Single T = std::clamp((AX - AEdge0) / (AEdge1 - AEdge0), 0.0f, 1.0f);
    return T * T * (3 - 2 * T);
  };
  Bitmap.SetSize(512, 256);
  for (Integer Frame = 0; Frame < 32; ++Frame) {
    const Integer Bits = Frame % 16 == 0 ? 15 : Frame % 16, Variant = Frame / 16;
    const Single C[4] = {Single(Bits & 1), Single((Bits >> 1) & 1), Single((Bits >> 2) & 1), Single((Bits >> 3) & 1)};
    for (Integer Y = 0; Y < 64; ++Y)
      for (Integer X = 0; X < 64; ++X) {
        Single U = (63.5f - X) / 64, V = (Y + 0.5f) / 64;
        if (Variant) {
          const Single DU = 0.08f * std::sin(V * 12.566371f) * 4 * U * (1 - U);
          const Single DV = 0.08f * std::sin(U * 12.566371f) * 4 * V * (1 - V);
          U += DU;
          V += DV;
        }
        const Single Value = (C[0] * (1 - U) + C[1] * U) * (1 - V) + (C[2] * (1 - U) + C[3] * U) * V;
        Bitmap.SetPixel((Frame / 4) * 64 + X, (Frame % 4) * 64 + Y, SampleColor(Smooth(0.3f, 0.7f, Value)));
      }
  }
}

void SampleWriteText(const fs::path& APath, const String& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(AText.data(), std::streamsize(AText.size()));
  if (!Out)
    throw Exception(Format("%s: cannot write the file", APath.string()));
}

void SampleWriteDocument(const fs::path& APath, TQVRParserEx& ADocument) { SampleWriteText(APath, ADocument.SaveToText()); }

void SampleWriteGraphic(const fs::path& APath, const TGraphic& AGraphic)
{
  fs::create_directories(APath.parent_path());
  try {
    AGraphic.SaveToFile(APath.string());
  } catch (const EStreamError&) {
    throw Exception(Format("%s: cannot write the file", APath.string()));
  }
}

void SampleTileMaterials(const fs::path& AData)
{
  TQVRParserEx Document;
  for (const TArtTileAtlas& A : ArtTileAtlases()) {
    TQVRParserStruct* Node = Document.AddSection()->ForceKey("Material");
    Node->SetValue("Name", A.Name == String("null") ? String("NULL") : String(A.Name));
    Node->SetValue("Texture.Image", cSampleTiles + String(A.Name) + ".jpg");
    for (const TSampleBlock& B : SampleBlocks)
      if (B.Name == String(A.Name) && B.Second) {
        Node->SetValue("Texture2Name", B.Second);
        // The mask's alpha lays the tile over the ones below it.
        Node->SetValue("BlendingMode", "bmTransparency");
      }
  }
  // The blend masks as alpha alone, so that they shade no colour.
  TQVRParserStruct* Mask = Document.AddSection()->ForceKey("Material");
  Mask->SetValue("Name", "tilemask");
  Mask->SetValue("Texture.Image", cSampleTiles + String("mask.bmp"));
  Mask->SetValue("Texture.imagealpha", "tiaAlphaFromIntensity");
  Mask->SetValue("Texture.textureformat", "tfAlpha");
  Mask->SetValue("Texture.texturemode", "tmModulate");
  // Why no mipmaps: a smaller level would blend each frame with its neighbours in the atlas.
  Mask->SetValue("Texture.minfilter", "miLinear");
  SampleWriteDocument(AData / TerrainToolSampleNames().TileMaterials, Document);
}

void SampleTileBlocks(const fs::path& AData)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (const TSampleBlock& B : SampleBlocks) {
    TQVRParserStruct* Node = Section->ForceKey(B.Name);
    Node->SetValue("TileBlockName", B.Name);
    Node->SetValue("TileBlockPath", cSampleTiles);
    Node->SetValue("TileScheme", B.Scheme);
    Node->SetValue("TileType", B.Type);
  }
  SampleWriteDocument(AData / TerrainToolSampleNames().TileBlocks, Document);
}

void SampleTerrainSets(const fs::path& AData)
{
  const std::pair<const char*, std::vector<const char*>> Sets[] = {
      {"Temperate", {"grass", "rock", "sand", "dry_grass", "dirt", "road", "shore_mud"}},
      {"Autumn", {"grass_autumn", "rock", "sand", "dry_grass_autumn", "dirt", "road", "shore_mud"}},
      {"Winter", {"snow", "ice", "sand", "snow_drift", "dirt_winter", "road_winter", "shore_ice"}},
  };
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (const auto& [Name, Blocks] : Sets) {
    TQVRParserStruct* Node = Section->ForceKey(Name);
    Node->SetValue("SetName", Name);
    Node->SetIntValue("DefaultIndex", 0);
    // An entry's cliffs are those of its place in the first set, whose tile block names them: the
    // cliff sets show the season's ground themselves.
    for (size_t I = 0; I < Blocks.size(); ++I) {
      TQVRParserStruct* Entry = Node->ForceKey("blocks")->ForceKey(Format("Entry%d", Integer(I)));
      Entry->SetValue("TileBlock", Blocks[I]);
      Entry->SetValue("CliffBlockSet", Sets[0].second[I]);
    }
  }
  SampleWriteDocument(AData / TerrainToolSampleNames().TerrainSets, Document);
}

void SampleSeasonSets(const fs::path& AData)
{
  TQVRParserEx Document;
  TQVRParserStruct* Temperate = Document.AddSection();
  Temperate->SetValue("Name", "Temperate");
  Temperate->SetValue("Default", "Summer");
  for (const char* Season : {"Summer", "Spring"})
    Temperate->SetValue(String("seasons.") + Season, "Temperate");
  Temperate->SetValue("seasons.Autumn", "Autumn");
  Temperate->SetValue("seasons.Winter", "Winter");
  TQVRParserStruct* Polar = Document.AddSection();
  Polar->SetValue("Name", "Polar");
  Polar->SetValue("Default", "Winter");
  Polar->SetBoolValue("CoverDisabled", true);
  Polar->SetVectorValue("TextureScale", TVector4f{2, 2, 1, 0});
  for (const char* Season : {"Summer", "Autumn", "Winter", "Spring"})
    Polar->SetValue(String("seasons.") + Season, "Winter");
  SampleWriteDocument(AData / TerrainToolSampleNames().SeasonSets, Document);
}

void SampleTileSeasons(const fs::path& AData)
{
  const char* const Entries[][5] = {
      {"grass", "grass", "grass_autumn", "snow", "grass"},
      {"rock", "rock", "rock", "ice", "rock"},
      {"sand", "sand", "sand", "sand", "sand"},
      {"dry_grass", "dry_grass", "dry_grass_autumn", "snow_drift", "dry_grass"},
      {"dirt", "dirt", "dirt", "dirt_winter", "dirt"},
      {"road", "road", "road", "road_winter", "road"},
      {"shore_mud", "shore_mud", "shore_mud", "shore_ice", "shore_mud"},
  };
  TQVRParserEx Document;
  for (const auto& E : Entries) {
    TQVRParserStruct* Section = Document.AddSection();
    Section->SetValue("TexName", E[0]);
    for (Integer S = 0; S < 4; ++S)
      Section->SetValue(std::array{"Summer", "Autumn", "Winter", "Spring"}[size_t(S)], E[S + 1]);
  }
  SampleWriteDocument(AData / TerrainToolSampleNames().TileSeasons, Document);
}

void SampleCollisionTags(const fs::path& AData)
{
  TXTileCollisionTagCollection Tiles;
  for (size_t I = 0; I < std::size(SampleBlocks); ++I) {
    TXTileCollisionTag* Tag = Tiles.AddTag();
    Tag->SetTileBlock(SampleBlocks[I].Name);
    Tag->SetTag(Integer(I) + 1);
  }
  TStringStream TileText;
  Tiles.SaveToStream(&TileText);
  SampleWriteText(AData / TerrainToolSampleNames().TileTags, TileText.DataString());
  TXAngleCollisionTagCollection Angles;
  for (const auto& [Start, End, Value] : {std::tuple{30.0f, 60.0f, 10}, {60.0f, 90.0f, 11}}) {
    TXAngleCollisionTag* Tag = Angles.AddTag();
    Tag->SetStartAngle(Start);
    Tag->SetEndAngle(End);
    Tag->SetTag(Value);
  }
  TStringStream AngleText;
  Angles.SaveToStream(&AngleText);
  SampleWriteText(AData / TerrainToolSampleNames().AngleTags, AngleText.DataString());
}

// Adds the terrain keys to the resource configuration, keeping every other key it holds.
void SampleResourceKeys(const fs::path& AData)
{
  const fs::path Path = AData / "resources" / "resource.cfg";
  TQVRParserEx Document;
  if (fs::exists(Path)) {
    std::ifstream In(Path, std::ios::binary);
    const String Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (!Document.LoadFromText(Text))
      throw Exception(Format("%s: the resource configuration does not read", Path.string()));
  }
  TQVRParserStruct* Section = Document.Count() > 0 ? Document.Section(0) : Document.AddSection();
  const String Before = fs::exists(Path) ? Document.SaveToText() : String();
  const String DirPath = Section->GetValue("DirPath", cSampleDirPath);
  if (!SameText(DirPath, cSampleDirPath))
    throw Exception(Format("%s: DirPath is \"%s\"; the sample's names need \"%s\"", Path.string(), DirPath, cSampleDirPath));
  Section->SetValue("DirPath", cSampleDirPath);
  const TTerrainToolLibraryNames& N = TerrainToolSampleNames();
  for (const auto& [Key, Value] : {std::pair{"TileBlocksLibMatFileName", &N.TileMaterials},
                                   {"TileBlockLibraryFileName", &N.TileBlocks},
                                   {"CliffBlockSetLibraryMaterialsFileName", &N.CliffMaterials},
                                   {"CliffBlockSetLibraryFileName", &N.CliffBlocks},
                                   {"TerrainSetLibraryFileName", &N.TerrainSets},
                                   {"SeasonSetLibraryFileName", &N.SeasonSets},
                                   {"TileSeasonLibraryFileName", &N.TileSeasons},
                                   {"TileCollisionTagCollectionFileName", &N.TileTags},
                                   {"AngleCollisionTagCollectionFileName", &N.AngleTags},
                                   {"DecalCollectionFileName", &N.Decals},
                                   {"PatternCollectionFileName", &N.Patterns}}) {
    String Name = *Value;
    std::replace(Name.begin(), Name.end(), '/', '\\');
    Section->SetValue(Key, Name);
  }
  // A file that holds the keys already stays as it is, in its own form (a checkout stays clean).
  if (Document.SaveToText() != Before)
    SampleWriteDocument(Path, Document);
}

}  // namespace

const TTerrainToolLibraryNames& TerrainToolSampleNames()
{
  static const TTerrainToolLibraryNames Names{"terrain/tileblocks.mat",   "terrain/tileblocks.cfg",
                                              "terrain/terrainsets.cfg",  "terrain/seasonsets.cfg",
                                              "tileseason/tileseason.cfg", "terrain/tilecollisiontags.cfg",
                                              "terrain/anglecollisiontags.cfg", "", "decals/decals.cfg",
                                              "pattern/pattern.cfg", "terrain/cliffblocks.mat",
                                              "terrain/cliffblocks.cfg"};
  return Names;
}

void TerrainToolMakeSample(const String& ADataFolder)
{
  const fs::path Data = fs::absolute(ADataFolder.c_str()).lexically_normal();
  std::error_code Error;
  fs::create_directories(Data, Error);
  if (!fs::is_directory(Data))
    throw Exception(Format("%s: cannot make the folder", ADataFolder));
  for (const TArtTileAtlas& A : ArtTileAtlases())
    SampleWriteText(Data / "terrain" / "tiles" / (String(A.Name) + ".jpg"), ArtTileJpeg(A));
  TBitmap Mask;
  SampleMaskAtlas(Mask);
  SampleWriteGraphic(Data / "terrain" / "tiles" / "mask.bmp", Mask);
  SampleTileMaterials(Data);
  SampleTileBlocks(Data);
  TerrainToolMakeCliffSample(Data.string());
  SampleTerrainSets(Data);
  SampleSeasonSets(Data);
  SampleTileSeasons(Data);
  SampleCollisionTags(Data);
  TerrainToolMakePatternSample(Data.string());
  TerrainToolMakeCoverSample(Data.string());
  SampleResourceKeys(Data);
}
