// sample_map.cpp - the sample project's start map (map-tool sample, render-frame), made from what
// the engine draws today: a 128 x 128 terrain of hills along two edges with rock on their tops,
// meadows of dry grass, a road winding between the dirt squares of two villages, a lake with its
// shore, the sample patterns stamped, the sample decals laid, and a camera that looks over it all.
// On it stand the players' objects: each race's village (house, barracks, tower) on its square and its
// squad of soldiers facing the other across the road, and patches of forest owned by the wilderness.
// A plain list of brushes and placements with a pinned seed, so that every run writes the same map.
#include "tools/tool_project/sample_map.h"

#include <cmath>
#include <numbers>

#include "game/gui/gui_root.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_volumes.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/group.h"
#include "game/players/players.h"
#include "game/project/scene/camera_list.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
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

// A disc of water (the map's first water type) on level 0 around plane point (AX, AY); its banks are
// the shore's cliffs, so the ground beside them keeps the shore's tile.
void SamplePaintWater(TXTerrain& ATerrain, Single AX, Single AY, Byte ASize)
{
  TXPaintBrush Brush;
  Brush.waterBrush = 0;
  Brush.cliffBrush = cSampleShore;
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

// ---- the players' objects (scene x, z)

// A race's side: its player, its village around the square and its squad in front of it.
struct TSampleSide
{
  const char* Player;
  const char* Race;
  const char* Soldier;
  TXControlMode Control;
  Single SquareX, SquareZ;
  Single Facing;     // +1: the village faces east (+x), -1 west
};

const TSampleSide SampleSides[] = {
    {"Kingdom", "Kingdom", "Swordsman", cmPlayer, -cSampleVillageX, 2, 1},
    {"Wilds", "Wilds", "Warden", cmPC, cSampleVillageX, -2, -1},
};

// A building of a village, placed from its square's centre: x back from the road (against the
// facing), z across it.
struct TSampleBuilding
{
  const char* Base;
  Single Back, Across;
};

const TSampleBuilding SampleBuildings[] = {{"Barracks", 6, 0}, {"House", 2, 6}, {"House", 2, -6}, {"Tower", 7, 7}};

constexpr Integer cSampleSquadRows = 2, cSampleSquadCols = 4;
constexpr Single cSampleSquadFront = 8, cSampleSquadSpacing = 1.6f;

// A patch of forest of one kind: centre, radius and trees.
struct TSampleForest
{
  const char* Base;
  Single X, Z, Radius;
  Integer Trees;
};

const TSampleForest SampleForests[] = {
    {"Broadleaf", -14, -16, 6, 12}, {"Conifer", 24, -14, 6, 12}, {"Broadleaf", 34, 12, 5, 8},
    {"Conifer", -36, -10, 6, 10},   {"Conifer", -6, -44, 7, 12},  {"Broadleaf", 30, -36, 5, 8},
};

TXGameObject* SamplePlace(TXPlayer& APlayer, const char* ARace, const char* ABase, Single AX, Single AZ,
                          Single ADirX, Single ADirZ)
{
  const Single Ground = APlayer.GetTerrain() ? APlayer.GetTerrain()->GetSurfaceHeight(AX, -AZ) : 0;
  TXGameObject* Object = APlayer.CreateGameObject(ARace, ABase, {AX, Ground, AZ});
  if (!Object)
    throw Exception(Format("the race \"%s\" has no object type \"%s\"", ARace, ABase));
  Object->Direction()->SetAsAffineVector({ADirX, 0, ADirZ});
  return Object;
}

TXPlayer& SampleAddPlayer(TXProject& AProject, const char* AName, const char* ARace, TXControlMode AControl)
{
  TXPlayer* Player = AProject.Players()->AddPlayer();
  if (!Player)
    throw Exception(String("no room for the player \"") + AName + "\"");
  TXRace* Race = AProject.Races() ? AProject.Races()->RaceByName(ARace) : nullptr;
  if (!Race)
    throw Exception(String("the project has no race \"") + ARace + "\"");
  Player->Name = AName;
  Player->SetPlayerRace(Race);
  Player->SetControlMode(AControl);
  return *Player;
}

void SamplePlaceSide(TXProject& AProject, const TSampleSide& ASide)
{
  TXPlayer& Player = SampleAddPlayer(AProject, ASide.Player, ASide.Race, ASide.Control);
  const Single F = ASide.Facing;
  for (const TSampleBuilding& B : SampleBuildings)
    SamplePlace(Player, ASide.Race, B.Base, ASide.SquareX - F * B.Back, ASide.SquareZ + B.Across, F, 0);
  TXGroup* Squad = Player.AddGroup();
  Squad->Name = String(ASide.Soldier) + "s";
  for (Integer Row = 0; Row < cSampleSquadRows; ++Row)
    for (Integer Col = 0; Col < cSampleSquadCols; ++Col) {
      const Single X = ASide.SquareX + F * (cSampleSquadFront - Single(Row) * cSampleSquadSpacing);
      const Single Z = ASide.SquareZ + (Single(Col) - Single(cSampleSquadCols - 1) / 2) * cSampleSquadSpacing;
      Squad->AddGameObject(SamplePlace(Player, ASide.Race, ASide.Soldier, X, Z, F, 0));
    }
}

// Trees scattered over each patch, each turned its own way.
void SamplePlaceForests(TXProject& AProject)
{
  TXPlayer& Nature = SampleAddPlayer(AProject, "Nature", "Wilds", cmNone);
  for (const TSampleForest& F : SampleForests)
    for (Integer I = 0; I < F.Trees; ++I) {
      const Double A = Random() * 2 * std::numbers::pi, R = F.Radius * std::sqrt(Random());
      const Double T = Random() * 2 * std::numbers::pi;
      SamplePlace(Nature, "Wilds", F.Base, Single(F.X + R * std::cos(A)), Single(F.Z + R * std::sin(A)),
                  Single(std::cos(T)), Single(std::sin(T)));
    }
}

void SampleCamera(TXProject& AProject)
{
  TXCameraList* Cameras = AProject.RenderTree()->CameraList();
  const int Index = Cameras->AddInfo("Start");
  TXCameraInfo* Info = Cameras->GetInfo(Index);
  // From the south over the Kingdom's squad on the road, the forests behind it; near ground fills the
  // lower half (the first-start check looks for the ground's colours there).
  Info->TargetX = -6;
  Info->TargetY = 0;
  Info->TargetZ = 2;
  Info->PosX = -6;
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
  for (const TSampleSide& Side : SampleSides)
    SamplePlaceSide(AProject, Side);
  SamplePlaceForests(AProject);
  SampleCamera(AProject);
  // The map's GUI is the skirmish's: the main menu over it, the game's panels once a skirmish runs.
  if (TXBaseControl* Gui = AProject.GuiBaseControl())
    Gui->LoadSettingsFromFile(".\\data\\gui\\skirmish.cfg");
  AProject.SetMapName("Tervane start");
  AProject.SetMapDescription("The sample project's start map: two villages and their squads on a road between hills, forests, a lake, patterns and decals.");
}

namespace {

// A sound sphere: its name, sample, centre (x, y = -z on the ground) and the radius it is heard in full.
struct TSampleSphere
{
  const char* Name;
  const char* Sound;
  Single X, Y, Radius;
};
const TSampleSphere SampleSpheres[] = {
  {"Brook", "stream", cSampleLakeX + 6, cSampleLakeY - 2, 8},
  {"Forge", "forge", -cSampleVillageX - 2, 4, 4},
};

// An ambient thread: its name and its sounds with the delay before each.
struct TSampleThreadSound
{
  const char* Sound;
  Single Delay, Volume;
};
struct TSampleThread
{
  const char* Name;
  TSampleThreadSound Sounds[2];
};
const TSampleThread SampleThreads[] = {
  {"Day", {{"wind", 0, 0.8f}, {"birds", 1.5f, 0.6f}}},
  {"Dusk", {{"night", 0, 0.5f}, {"wind", 2, 0.4f}}},
};

}  // namespace

void MapToolAddSampleSounds(TXProject& AProject)
{
  TXSoundVolumes* Spheres = AProject.Map()->SoundVolumes();
  for (const TSampleSphere& S : SampleSpheres) {
    TXSoundVolume* V = Spheres->AddSoundVolume();
    V->SetSoundVolumeName(S.Name);
    V->SetSoundName(S.Sound);
    V->Position()->SetPoint(S.X, AProject.TerrainHeightAt(S.X, -S.Y), -S.Y);
    V->SetVolumeRadius(S.Radius);
    V->SetMaxDistance(S.Radius * 5);
    V->SetNbLoops(9999);
  }
  TXAmbientThreadCollection* Threads = AProject.Map()->AmbientSound();
  for (const TSampleThread& T : SampleThreads) {
    TXAmbientThreadItem* Thread = Threads->AddThread(T.Name);
    for (const TSampleThreadSound& Sound : T.Sounds) {
      TXSoundItem* Item = Thread->Sounds()->AddSound(Sound.Sound);
      Item->SetDelay(Sound.Delay);
      Item->SetVolume(Sound.Volume);
    }
  }
}
