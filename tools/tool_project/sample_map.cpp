// sample_map.cpp - the sample project's start map (map-tool sample, render-frame), made from what
// the engine draws today: hills and a lake on a 96 x 96 terrain, rock on the hill tops and sand at
// the shore, the sample patterns stamped, the sample decals laid, and a camera that looks over it all. A plain list
// of brushes with a pinned seed, so that every run writes the same map.
#include "tools/tool_project/sample_map.h"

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

constexpr Integer cSampleSide = 96;
// The tiles of the sample's terrain set (data/terrain/terrainsets.cfg: grass, rock, sand).
constexpr ShortInt cSampleGrass = 0, cSampleRock = 1, cSampleSand = 2;

// A hill: raised at a vertex of the plane (x, y = -z), smoothed, rock on its top.
struct TSampleHill
{
  Integer X, Y;
  Single Height;
  Byte Radius;
};

const TSampleHill SampleHills[] = {
    {-16, 14, 7, 9}, {-26, 26, 4, 6}, {16, 24, 6, 8}, {-4, 36, 5, 10}, {26, 6, 4, 6}, {-30, -20, 4, 9}, {28, -28, 3, 7},
};

// A stamp of a sample pattern, at scene (x, z) turned by degrees.
struct TSampleStamp
{
  const char* Name;
  Single X, Z, Degrees;
};

const TSampleStamp SampleStamps[] = {
    {"hill", 30, -4, 0}, {"pond", -34, 0, 0}, {"ramp", 8, -30, 90},
};

// A decal of the sample library, at scene (x, z).
struct TSampleDecal
{
  const char* Name;
  Single X, Z;
};

const TSampleDecal SampleDecals[] = {
    {"road", -4, 14}, {"road", -4, 6}, {"mud", 14, -12},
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
  // From the south, above the lake, down onto the middle of the map.
  Info->TargetX = 0;
  Info->TargetY = 0;
  Info->TargetZ = 4;
  Info->PosX = 0;
  Info->PosY = 15.4f;
  Info->PosZ = 22;
  Info->DirX = 0;
  Info->DirY = -0.573f;
  Info->DirZ = -0.819f;
  Info->DepthOfView = 120;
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
  // The lake north of the centre, with its shore.
  SamplePaintTile(Terrain, 4, 8, 7, cSampleSand);
  SamplePaintWater(Terrain, 4, 8, 4);
  for (const TSampleStamp& S : SampleStamps)
    SampleStamp(AProject, S);
  TXDecalManager* Decals = AProject.Map()->DecalManager();
  for (const TSampleDecal& D : SampleDecals)
    if (TXDecal* Decal = Decals->AddDecal(D.Name))
      Decal->Position()->SetPoint(D.X, 0, D.Z);
  SampleCamera(AProject);
  AProject.SetMapName("Tervane start");
  AProject.SetMapDescription("The sample project's start map: hills, a lake, patterns and decals.");
}
