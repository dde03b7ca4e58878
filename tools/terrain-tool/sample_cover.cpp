// sample_cover.cpp - the sample's ground cover: grass tufts by season (a picture atlas with alpha,
// a near and a far model of each tuft), their material library and the cover files of the three
// qualities.
//
// Atlas: four quarters, one per season (summer bottom left, autumn bottom right, winter top left,
// spring top right, in texture coordinates), each holding blades that grow up from its lower edge.
// A tuft model is z up, standing on z = 0; its texture coordinates take its season's quarter.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "terrain_tool.h"
#include "tools/art-gen/art_tiles.h"

namespace {

namespace fs = std::filesystem;

constexpr Integer cAtlasSide = 128, cQuarter = cAtlasSide / 2;
const char* const CoverSeasons[4] = {"summer", "autumn", "winter", "spring"};

void CoverWriteText(const fs::path& APath, const String& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(AText.data(), std::streamsize(AText.size()));
  if (!Out)
    throw Exception(Format("%s: cannot write the file", APath.string()));
}

// A value of the cover file as a short decimal (the property tree would write the single's 15
// digits).
void CoverSetFloat(TQVRParserStruct* ANode, const String& AKey, Single AValue)
{
  String Text = Format("%.3f", Double(AValue));
  while (Text.back() == '0')
    Text.pop_back();
  if (Text.back() == '.')
    Text.pop_back();
  ANode->SetValue(AKey, Text);
}

// A fixed hash of a few integers: the same atlas on every run.
Cardinal CoverHash(Cardinal A, Cardinal B, Cardinal C)
{
  Cardinal H = A * 73856093u ^ B * 19349663u ^ C * 83492791u;
  H ^= H >> 13;
  H *= 0x5bd1e995u;
  return H ^ (H >> 15);
}

// One blade: a tapering stroke from (AX, bottom) leaning by ALean pixels at its tip, AHeight
// pixels tall, drawn into the quarter whose top-left pixel is (AX0, AY0).
void CoverBlade(TBitmap& ABitmap, Integer AX0, Integer AY0, Single AX, Single ALean, Single AHeight, const Byte AColour[3],
                Single AShade)
{
  for (Integer Row = 0; Row < Integer(AHeight); ++Row) {
    const Single T = Single(Row) / AHeight;   // 0 at the root, 1 at the tip
    const Single Centre = AX + ALean * T * T, Half = 1.6f * (1 - T) + 0.35f;
    const Integer Y = AY0 + cQuarter - 1 - Row;
    for (Integer X = Integer(std::floor(Centre - Half)); X <= Integer(std::ceil(Centre + Half)); ++X) {
      if (X < 0 || X >= cQuarter || std::fabs(X + 0.5f - Centre) > Half)
        continue;
      Byte* P = ABitmap.ScanLine(Y) + 4 * (AX0 + X);
      // Darker at the root, lighter at the tip.
      const Single Light = AShade * (0.7f + 0.45f * T);
      for (Integer K = 0; K < 3; ++K)
        P[K] = Byte(std::clamp(std::lround(AColour[2 - K] * Light), 0L, 255L));   // blue, green, red
      P[3] = 255;
    }
  }
}

void CoverAtlas(const fs::path& APath)
{
  // Blade colours of a season: two tones; spring adds flower heads.
  static const Byte Colours[4][2][3] = {{{72, 128, 44}, {98, 150, 58}},
                                        {{158, 128, 60}, {132, 100, 48}},
                                        {{150, 140, 118}, {176, 168, 150}},
                                        {{88, 156, 56}, {120, 176, 70}}};
  static const Byte Flower[3] = {236, 214, 70};
  TBitmap Bitmap(cAtlasSide, cAtlasSide, pf32bit);
  for (Integer Y = 0; Y < cAtlasSide; ++Y)
    std::fill_n(Bitmap.ScanLine(Y), 4 * cAtlasSide, Byte(0));
  for (Integer S = 0; S < 4; ++S) {
    // Rows run down the picture, texture coordinates up: the lower quarters are summer and autumn.
    const Integer X0 = (S % 2) * cQuarter, Y0 = (1 - S / 2) * cQuarter;
    const Integer Blades = S == 2 ? 9 : 22;
    for (Integer B = 0; B < Blades; ++B) {
      const Cardinal H = CoverHash(Cardinal(S), Cardinal(B), 7u);
      const Single X = 6 + Single(H % 1000) / 1000 * (cQuarter - 12);
      const Single Lean = (Single((H >> 10) % 1000) / 1000 - 0.5f) * 18;
      const Single Height = cQuarter * (S == 2 ? 0.45f : 0.55f) + Single((H >> 20) % 1000) / 1000 * cQuarter * 0.4f;
      CoverBlade(Bitmap, X0, Y0, X, Lean, std::min(Height, Single(cQuarter - 2)), Colours[S][B % 2],
                 0.85f + 0.3f * Single((H >> 4) % 100) / 100);
    }
    if (S == 3)
      for (Integer F = 0; F < 5; ++F) {
        const Cardinal H = CoverHash(9u, Cardinal(F), 3u);
        const Integer Cx = 8 + Integer(H % Cardinal(cQuarter - 16)), Cy = 6 + Integer((H >> 12) % 18);
        for (Integer Dy = -2; Dy <= 2; ++Dy)
          for (Integer Dx = -2; Dx <= 2; ++Dx)
            if (Dx * Dx + Dy * Dy <= 5) {
              Byte* P = Bitmap.ScanLine(Y0 + Cy + Dy) + 4 * (X0 + Cx + Dx);
              for (Integer K = 0; K < 3; ++K)
                P[K] = Flower[2 - K];
              P[3] = 255;
            }
      }
  }
  fs::create_directories(APath.parent_path());
  Bitmap.SaveToFile(APath.string());
}

// A tuft: AQuads upright quads crossing at its centre, 0.6 wide and 0.4 tall, with upward normals
// (lit as the ground under it), texture coordinates in the season's quarter.
String CoverTuftModel(Integer ASeason, Integer AQuads)
{
  const Single U0 = (ASeason % 2) * 0.5f + 0.01f, U1 = U0 + 0.48f;
  const Single V0 = (ASeason / 2) * 0.5f + 0.005f, V1 = V0 + 0.49f;
  String Text = Format("# ground cover tuft, %s, %d quads\n", CoverSeasons[ASeason], AQuads);
  for (Integer Q = 0; Q < AQuads; ++Q) {
    const Single A = std::numbers::pi_v<Single> * Single(Q) / Single(AQuads) + 0.3f;
    const Single Dx = 0.3f * std::cos(A), Dy = 0.3f * std::sin(A);
    Text += Format("v %.5f %.5f 0\nv %.5f %.5f 0\nv %.5f %.5f 0.4\nv %.5f %.5f 0.4\n", -Dx, -Dy, Dx, Dy, Dx, Dy, -Dx, -Dy);
  }
  Text += Format("vt %.5f %.5f\nvt %.5f %.5f\nvt %.5f %.5f\nvt %.5f %.5f\nvn 0 0 1\n", U0, V0, U1, V0, U1, V1, U0, V1);
  // Both sides of every quad, each with the upward normal: drawn with back faces culled, the side
  // that faces the camera is lit as the ground (two-sided lighting would light the other from below).
  for (Integer Q = 0; Q < AQuads; ++Q) {
    const Integer B = 4 * Q + 1;
    Text += Format("f %d/1/1 %d/2/1 %d/3/1\nf %d/1/1 %d/3/1 %d/4/1\n", B, B + 1, B + 2, B, B + 2, B + 3);
    Text += Format("f %d/1/1 %d/3/1 %d/2/1\nf %d/1/1 %d/4/1 %d/3/1\n", B, B + 2, B + 1, B, B + 3, B + 2);
  }
  return Text;
}

String CoverModelName(Integer ASeason, bool AFar)
{
  return String(".\\data\\cover\\tuft_") + CoverSeasons[ASeason] + (AFar ? "_far" : "") + ".obj";
}

// How a quality draws the cover: how far, how thick near the camera.
struct TCoverQuality
{
  const char* Name;
  Single DepthMax, MaxFreq, FarLevel;
  bool Grid;
};

// Where tufts grow: a ground texture (the tile material of that name; the tile materials follow the
// tile atlases, see sample.cpp) and its spacing at distance 0 and at the far end, by season (0:
// none). A season shows the textures of its terrain set: grass in summer and spring, grass_autumn
// in autumn, snow in winter.
struct TCoverGround
{
  const char* Texture;
  Single Near[4], Far[4];
};

const TCoverGround CoverGrounds[] = {
    {"grass", {0.7f, 0, 0, 0.7f}, {1.5f, 0, 0, 1.5f}},
    {"grass_autumn", {0, 0.7f, 0, 0}, {0, 1.5f, 0, 0}},
    {"snow", {0, 0, 2, 0}, {0, 0, 3, 0}},   // a few dry stalks
    {"dry_grass", {0.6f, 0, 0, 0.7f}, {1.2f, 0, 0, 1.4f}},
    {"dry_grass_autumn", {0, 0.6f, 0, 0}, {0, 1.2f, 0, 0}},
    {"snow_drift", {0, 0, 1.5f, 0}, {0, 0, 2.5f, 0}},
    {"dirt", {3, 3, 0, 3}, {6, 6, 0, 6}},
    {"shore_mud", {2, 2.5f, 0, 2}, {4, 5, 0, 4}},
};

void CoverFile(const fs::path& APath, const TCoverQuality& AQuality)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  TQVRParserStruct* Meshes = Section->ForceKey("meshes");
  for (Integer S = 0; S < 4; ++S) {
    TQVRParserStruct* Mesh = Meshes->ForceKey(String("tuft_") + CoverSeasons[S]);
    Mesh->SetAffineVectorValue("Scale", TVector3f{1.5f, 1.5f, 1.5f});
    Mesh->SetVectorValue("Up", TVector4f{0, 1, 0, 0});
    CoverSetFloat(Mesh, "DMax", AQuality.DepthMax);
    TQVRParserStruct* Files = Mesh->ForceKey("Files");
    TQVRParserStruct* Near = Files->ForceKey("near");
    CoverSetFloat(Near, "DMin", 0);
    CoverSetFloat(Near, "DMax", AQuality.FarLevel);
    Near->SetValue("file", CoverModelName(S, false));
    TQVRParserStruct* Far = Files->ForceKey("far");
    CoverSetFloat(Far, "DMin", AQuality.FarLevel);
    CoverSetFloat(Far, "DMax", AQuality.DepthMax);
    Far->SetValue("file", CoverModelName(S, true));
    // Full size near the camera, shrinking into the ground towards the far end.
    Mesh->SetBoolValue("FadeScale", true);
    CoverSetFloat(Mesh, "FadeDMin", AQuality.DepthMax * 0.6f);
    for (const char* Axis : {"X", "Y", "Z"}) {
      CoverSetFloat(Mesh, String("FadeMaxScale") + Axis, 1);
      CoverSetFloat(Mesh, String("FadeMinScale") + Axis, 0.2f);
    }
    CoverSetFloat(Mesh, "WavingFreq", 0.6f);
    CoverSetFloat(Mesh, "WavingAmp", 0.04f);
  }
  // Entry k: the cover of tile material k. Each entry names its texture (a key the reader passes
  // over), so that one without cover is still written and the later ones keep their places.
  TQVRParserStruct* Tiles = Section->ForceKey("tiles");
  for (const TArtTileAtlas& Atlas : ArtTileAtlases()) {
    TQVRParserStruct* Entry = Tiles->ForceKey(Atlas.Name);
    Entry->SetValue("Texture", Atlas.Name);
    TQVRParserStruct* Objects = Entry->ForceKey("objects");
    for (const TCoverGround& G : CoverGrounds)
      if (G.Texture == String(Atlas.Name))
        for (Integer S = 0; S < 4; ++S) {
          if (G.Near[S] <= 0)
            continue;
          TQVRParserStruct* Object = Objects->ForceKey(CoverSeasons[S]);
          CoverSetFloat(Object, "MaxFreq", G.Near[S] / AQuality.MaxFreq);
          CoverSetFloat(Object, "AverageFreq", (G.Near[S] / AQuality.MaxFreq + G.Far[S]) / 2);
          CoverSetFloat(Object, "MinFreq", G.Far[S]);
          CoverSetFloat(Object, "LerpPower", 1.5f);
          CoverSetFloat(Object, "Depth", AQuality.DepthMax);
          CoverSetFloat(Object, "AverageDist", AQuality.DepthMax / 2);
          CoverSetFloat(Object, "Rand", 0.8f);
          Object->SetIntValue("NumCells", 3);
          Object->SetIntValue("Season", S);
          Object->ForceKey("meshIndices")->SetIntValue("m0", S);
          Object->ForceKey("materialIndices")->SetIntValue("m0", 0);
        }
  }
  Section->SetValue("MatLibFile", ".\\data\\cover\\cover.mat");
  CoverSetFloat(Section, "DepthMax", AQuality.DepthMax);
  Section->SetBoolValue("AdvanceMode", AQuality.Grid);
  CoverWriteText(APath, Document.SaveToText());
}

}  // namespace

void TerrainToolMakeCoverSample(const String& ADataFolder)
{
  const fs::path Cover = fs::path(ADataFolder.c_str()) / "cover";
  CoverAtlas(Cover / "tufts.bmp");
  for (Integer S = 0; S < 4; ++S) {
    CoverWriteText(Cover / (String("tuft_") + CoverSeasons[S] + ".obj"), CoverTuftModel(S, 3));
    CoverWriteText(Cover / (String("tuft_") + CoverSeasons[S] + "_far.obj"), CoverTuftModel(S, 2));
  }
  // Material 0 draws every tuft: alpha-tested, lit, back faces culled (the models have both sides).
  TQVRParserEx Materials;
  TQVRParserStruct* Node = Materials.AddSection()->ForceKey("Material");
  Node->SetValue("Name", "tufts");
  Node->SetValue("BlendingMode", "bmAlphaTest50");
  Node->SetValue("FaceCulling", "fcCull");
  Node->SetValue("Texture.disabled", "False");
  Node->SetValue("Texture.image", ".\\data\\cover\\tufts.bmp");
  Node->SetValue("Texture.texturemode", "tmModulate");
  CoverWriteText(Cover / "cover.mat", Materials.SaveToText());
  for (const TCoverQuality& Q : {TCoverQuality{"low", 32, 1, 16, false}, TCoverQuality{"medium", 40, 1.25f, 20, false},
                                 TCoverQuality{"high", 50, 1.5f, 25, true}})
    CoverFile(Cover / (String("cover.") + Q.Name + ".cfg"), Q);
}
