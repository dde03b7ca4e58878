// sample_cliffs.cpp - the sample's cliff blocks: one model per cliff code, the cliff block set
// library (a set per terrain-set entry, each with its entry's ground textures by season) and the
// cliff materials.
//
// A block is a grid over its cell whose height follows the cell's four quarter levels (see
// TCliffShape). Along each side of the cell the height depends only on that side's two quarters,
// so blocks meet each other and the flat ground around them without a gap.
//
// Model frame: the block's x points down (one unit a level), y runs along the cell's x and z along
// its z, from 0 to 1; the library turns it upright with the up vector (1, 0, 0). This is the frame
// in which the terrain bends a block to its cell's corner heights.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/terrain/cliff_block_set.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "terrain_tool.h"

namespace {

namespace fs = std::filesystem;

constexpr Integer cCliffGrid = 12;   // quads per side of a block

// A set per terrain-set entry, named after it, and its ground texture by season (summer, autumn,
// winter, spring).
struct TSampleCliffSet
{
  const char* Name;
  const char* Textures[4];
};

const TSampleCliffSet SampleCliffSets[] = {
    {"grass", {"grass", "grass_autumn", "snow", "grass"}},
    {"rock", {"cliff", "cliff", "ice", "cliff"}},
    {"sand", {"sand", "sand", "sand", "sand"}},
    {"dry_grass", {"dry_grass", "dry_grass_autumn", "snow_drift", "dry_grass"}},
    {"dirt", {"dirt", "dirt", "dirt_winter", "dirt"}},
    {"road", {"road", "road", "road_winter", "road"}},
    {"shore_mud", {"shore_mud", "shore_mud", "shore_ice", "shore_mud"}},
};

const char* const SampleSeasonKeys[4] = {"SummerLibMatName", "AutumnLibMatName", "WinterLibMatName",
                                         "SpringLibMatName"};

void CliffWriteText(const fs::path& APath, const String& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(AText.data(), std::streamsize(AText.size()));
  if (!Out)
    throw Exception(Format("%s: cannot write the file", APath.string()));
}

// The height over the cell (U along x, V along z) of a code: letters in the quarter order
// (least x and z, +x, +z, both); A, B, C the levels 0, 1, 2, H and L a ramp's high and low ends.
// The quarter levels stand at the quarters' centres and blend bilinearly between them; a plain code
// then steps the blend into terraces, so that a bank runs where the blend crosses half a level: a
// lone raised quarter is cut off across its diagonal, two raised quarters make a straight bank.
// A ramp keeps the even blend.
struct TCliffShape
{
  Single Level[4];
  bool Ramp = false;

  explicit TCliffShape(const String& ACode)
  {
    Ramp = CliffCodeIsRamp(ACode);
    const TXCellInfo Plain = CliffCodeLevels(CliffCodeIndex(ACode));
    for (Integer K = 0; K < 4; ++K)
      Level[K] = Ramp ? (ACode[size_t(K)] == 'B' || ACode[size_t(K)] == 'H' ? 1.0f : 0.0f) : Single(Plain.Levels[K]);
  }

  static Single Terrace(Single AX)
  {
    const Single Base = std::floor(AX), T = std::clamp((AX - Base - 0.15f) / 0.7f, 0.0f, 1.0f);
    return Base + T * T * (3 - 2 * T);
  }

  Single Height(Single AU, Single AV) const
  {
    // From quarter centre to quarter centre; the outer quarter of each side holds its side's levels,
    // so that the height along a side depends on that side's two quarters alone.
    const Single S = std::clamp((AU - 0.25f) * 2, 0.0f, 1.0f), T = std::clamp((AV - 0.25f) * 2, 0.0f, 1.0f);
    const Single Blend = (Level[0] * (1 - S) + Level[1] * S) * (1 - T) + (Level[2] * (1 - S) + Level[3] * S) * T;
    return Ramp ? Blend : Terrace(Blend);
  }
};

// The model of one code as OBJ text.
String CliffModel(const String& ACode)
{
  const TCliffShape Shape(ACode);
  constexpr Integer N = cCliffGrid;
  constexpr Single Step = 1.0f / N, E = 0.01f;
  String Out = Format("# cliff block %s\n", ACode);
  for (Integer I = 0; I <= N; ++I)
    for (Integer J = 0; J <= N; ++J) {
      const Single U = I * Step, V = J * Step;
      // The model's x points down.
      Out += Format("v %.5f %.5f %.5f\n", -Shape.Height(U, V), U, V);
    }
  for (Integer I = 0; I <= N; ++I)
    for (Integer J = 0; J <= N; ++J) {
      const Single U = I * Step, V = J * Step, H = Shape.Height(U, V);
      // The texture lies over the ground at the tiles' scale (eight cells a texture), stretched
      // up the bank so that a slope does not smear it.
      Out += Format("vt %.5f %.5f\n", (U + 0.35f * H) / 8, (V + 0.35f * H) / 8);
    }
  for (Integer I = 0; I <= N; ++I)
    for (Integer J = 0; J <= N; ++J) {
      const Single U = I * Step, V = J * Step;
      const Single DU = (Shape.Height(std::min(U + E, 1.0f), V) - Shape.Height(std::max(U - E, 0.0f), V)) /
                        (std::min(U + E, 1.0f) - std::max(U - E, 0.0f));
      const Single DV = (Shape.Height(U, std::min(V + E, 1.0f)) - Shape.Height(U, std::max(V - E, 0.0f))) /
                        (std::min(V + E, 1.0f) - std::max(V - E, 0.0f));
      // Upright: (-dh/du, 1, -dh/dv); in the model's frame the up axis is -x.
      const Single L = std::sqrt(DU * DU + 1 + DV * DV);
      Out += Format("vn %.5f %.5f %.5f\n", -1 / L, -DU / L, -DV / L);
    }
  const auto Index = [](Integer AI, Integer AJ) { return AI * (N + 1) + AJ + 1; };
  for (Integer I = 0; I < N; ++I)
    for (Integer J = 0; J < N; ++J) {
      const Integer A = Index(I, J), B = Index(I + 1, J), C = Index(I, J + 1), D = Index(I + 1, J + 1);
      for (const auto& [P, Q, R] : {std::tuple{A, C, B}, std::tuple{B, C, D}})
        Out += Format("f %d/%d/%d %d/%d/%d %d/%d/%d\n", P, P, P, Q, Q, Q, R, R, R);
    }
  return Out;
}

String CliffModelName(const String& ACode) { return ".\\data\\terrain\\cliffs\\" + ACode + ".obj"; }

}  // namespace

constexpr Integer cSampleCliffViewDistance = 160;

void TerrainToolMakeCliffSample(const String& ADataFolder)
{
  const fs::path Data(ADataFolder.c_str());
  const TTerrainToolLibraryNames& Names = TerrainToolSampleNames();
  std::vector<String> Codes;
  for (Integer I = 0; I < cCliffCodeCount; ++I)
    if (CliffCodeDefaultCount(I) > 0) {
      Codes.push_back(CliffCodeName(I));
      CliffWriteText(Data / "terrain" / "cliffs" / (Codes.back() + ".obj"), CliffModel(Codes.back()));
    }

  // The materials: a set's season textures, lit, seen as far as the start map's camera sees (its
  // depth of view, 160): the terrain draws its cliffs up to their material's tag, and a cliff cell
  // it left out would be a hole in the ground.
  TQVRParserEx Materials;
  std::vector<String> Written;
  for (const TSampleCliffSet& S : SampleCliffSets)
    for (const char* Texture : S.Textures) {
      const String Name = String("cliff.") + Texture;
      if (std::find(Written.begin(), Written.end(), Name) != Written.end())
        continue;
      Written.push_back(Name);
      TQVRParserStruct* Node = Materials.AddSection()->ForceKey("Material");
      Node->SetValue("Name", Name);
      Node->SetIntValue("Tag", cSampleCliffViewDistance);
      Node->SetValue("Texture.Image", String(".\\data\\terrain\\tiles\\") + Texture + ".jpg");
      Node->SetValue("Texture.disabled", "False");
      Node->SetValue("Texture.texturemode", "tmModulate");
    }
  CliffWriteText(Data / Names.CliffMaterials, Materials.SaveToText());

  // The sets: one variant of every code, its model upright.
  TQVRParserEx Library;
  TQVRParserStruct* Section = Library.AddSection();
  for (const TSampleCliffSet& S : SampleCliffSets) {
    TQVRParserStruct* Set = Section->ForceKey(S.Name);
    Set->SetValue("SetName", S.Name);
    for (Integer K = 0; K < 4; ++K)
      Set->SetValue(SampleSeasonKeys[K], String("cliff.") + S.Textures[K]);
    for (const String& Code : Codes) {
      if (CliffCodeDefaultCount(CliffCodeIndex(Code)) != 1)
        Set->SetIntValue(Code + "Count", 1);
      TQVRParserStruct* Variant = Set->ForceKey(Code)->ForceKey("0");
      Variant->SetValue("Path", CliffModelName(Code));
      Variant->SetVectorValue("up", TVector4f{1, 0, 0, 0}, 3);
      Variant->SetVectorValue("direction", TVector4f{0, 0, 1, 0}, 3);
    }
  }
  CliffWriteText(Data / Names.CliffBlocks, Library.SaveToText());
}
