// sample_map.cpp - the sample project's start map (map-tool sample, render-frame), made from what
// the engine draws today: a 128 x 128 terrain of hills along two edges with rock on their tops,
// meadows of dry grass, a road winding between the dirt squares of two villages, a lake with its
// shore, the sample patterns stamped, the sample decals laid, and a camera that looks over it all. A plain list
// of brushes with a pinned seed, so that every run writes the same map.
#include "tools/tool_project/sample_map.h"

#include <cmath>
#include <numbers>

#include "game/project/camera_list.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"

namespace {

constexpr Integer cSampleSide = 128;
// The tiles of the sample's terrain set (data/terrain/terrainsets.cfg).
constexpr ShortInt cSampleGrass = 0, cSampleRock = 1, cSampleSand = 2, cSampleDryGrass = 3, cSampleDirt = 4,
                   cSampleRoad = 5, cSampleShore = 6;

// A hill: raised at a vertex of the plane (x, y = -z), smoothed, rock on its top.
struct TSampleHill
{
  Integer X, Y;
  Single Height;
  Byte Radius;
};

// Hills along the north and south edges, leaving the valley of the road between the villages open.
const TSampleHill SampleHills[] = {
    {-42, 40, 7, 9}, {-12, 48, 8, 10}, {28, 44, 6, 9},   {52, 22, 5, 8},   {-52, -30, 6, 9},
    {-16, -46, 7, 10}, {22, -42, 6, 8}, {50, -48, 5, 7}, {-54, 52, 5, 8},  {4, 56, 4, 7},
};

// Patches of ground: plane (x, y), radius and tile.
struct TSamplePatch
{
  Single X, Y;
  Byte Size;
  ShortInt Tile;
};

const TSamplePatch SamplePatches[] = {
    {-34, -34, 7, cSampleDryGrass}, {30, -36, 6, cSampleDryGrass}, {-48, 16, 6, cSampleDryGrass},
    {46, -10, 5, cSampleDryGrass},  {-18, -2, 4, cSampleDirt},      {18, 2, 4, cSampleDirt},
    {-30, -30, 3, cSampleDirt},     {40, 28, 3, cSampleDirt},
};

// The two villages (plane points) the road joins, and the lake between them to the north.
constexpr Single cSampleVillageX = 18, cSampleLakeX = 4, cSampleLakeY = 24;

// A stamp of a sample pattern, at scene (x, z) turned by degrees.
struct TSampleStamp
{
  const char* Name;
  Single X, Z, Degrees;
};

const TSampleStamp SampleStamps[] = {
    {"hill", 56, -34, 0}, {"pond", -22, -36, 0}, {"ramp", 8, 50, 90},
};

// A decal of the sample library, at scene (x, z).
struct TSampleDecal
{
  const char* Name;
  Single X, Z;
};

const TSampleDecal SampleDecals[] = {
    {"road", -9, -3}, {"road", 9, 3}, {"mud", cSampleLakeX + 9, -cSampleLakeY + 6},
};

// A disc of tile ATile around plane point (AX, AY).
void SamplePaintTile(TXTerrain& ATerrain, Single AX, Single AY, Byte ASize, ShortInt ATile)
{
  TXPaintBrush Brush;
  Brush.tileBrush = ATile;
  Brush.size = ASize;
  Brush.round = 1;
  ATerrain.Paint(Brush, true, AX, AY);
}

// A disc of water (the map's first water type) on level 0 around plane point (AX, AY).
void SamplePaintWater(TXTerrain& ATerrain, Single AX, Single AY, Byte ASize)
{
  TXPaintBrush Brush;
  Brush.waterBrush = 0;
  Brush.cliffBrush = 0;
  Brush.cliffApply = 1;   // one level down
  Brush.level = 0;
  Brush.size = ASize;
  Brush.round = 1;
  ATerrain.Paint(Brush, true, AX, AY);
}

void SampleStamp(TXProject& AProject, const TSampleStamp& AStamp)
{
  TXPattern* Pattern = AProject.Resource()->PatternCollection()->FindByName(AStamp.Name);
  if (!Pattern)
    throw Exception(String("the project's pattern library has no pattern \"") + AStamp.Name + "\"");
  Pattern->Stand(nullptr, true, AStamp.X, AStamp.Z, Single(AStamp.Degrees * std::numbers::pi / 180));
}

void SampleCamera(TXProject& AProject)
{
  TXCameraList* Cameras = AProject.RenderTree()->CameraList();
  const int Index = Cameras->AddInfo("Start");
  TXCameraInfo* Info = Cameras->GetInfo(Index);
  // From the south, over the road, toward the lake: both villages in view.
  Info->TargetX = 0;
  Info->TargetY = 0;
  Info->TargetZ = 2;
  Info->PosX = 0;
  Info->PosY = 18;
  Info->PosZ = 24;
  Info->DirX = 0;
  Info->DirY = -0.6f;
  Info->DirZ = -0.8f;
  Info->DepthOfView = 160;
  // The camera's own block follows the list in the file and is read last: it stands at the view too.
  Cameras->SmoothingChange = false;
  Cameras->ApplyInfo(Info);
  Cameras->SmoothingChange = true;
}

}  // namespace

void MapToolMakeSample(TXProject& AProject)
{
  SetPinnedRandomSeed(44);
  Randomize();
  AProject.NewMap(cSampleSide, cSampleSide, Byte(cSampleGrass));
  TXTerrain& Terrain = *AProject.Terrain();
  for (const TSampleHill& H : SampleHills) {
    Terrain.RaiseBrush(H.X, H.Y, H.Height, H.Radius, true);
    Terrain.SmoothBrush(H.X, H.Y, Byte(H.Radius + 3), true);
    SamplePaintTile(Terrain, Single(H.X), Single(H.Y), Byte(H.Radius / 3), cSampleRock);
  }
  for (const TSamplePatch& P : SamplePatches)
    SamplePaintTile(Terrain, P.X, P.Y, P.Size, P.Tile);
  // The road winds from village to village south of the lake.
  for (Single X = -cSampleVillageX; X <= cSampleVillageX; X += 1)
    SamplePaintTile(Terrain, X, Single(-3 * std::sin(X * std::numbers::pi / 18)), 1, cSampleRoad);
  // The lake, a ring of sand around a ring of mud at the water's edge.
  SamplePaintTile(Terrain, cSampleLakeX, cSampleLakeY, 11, cSampleSand);
  SamplePaintTile(Terrain, cSampleLakeX, cSampleLakeY, 8, cSampleShore);
  SamplePaintWater(Terrain, cSampleLakeX, cSampleLakeY, 5);
  for (const TSampleStamp& S : SampleStamps)
    SampleStamp(AProject, S);
  TXDecalManager* Decals = AProject.Map()->DecalManager();
  for (const TSampleDecal& D : SampleDecals)
    if (TXDecal* Decal = Decals->AddDecal(D.Name))
      Decal->Position()->SetPoint(D.X, 0, D.Z);
  SampleCamera(AProject);
  AProject.SetMapName("Tervane start");
  AProject.SetMapDescription("The sample project's start map: two villages on a road between hills, a lake, patterns and decals.");
}
