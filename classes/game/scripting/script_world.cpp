// script_world.cpp - the Project unit's world functions: the running object's movement settings, the
// race catalogue, ray casts and area queries over the space partition, the game manager's picking,
// selection and stretch brushes, terrain and map queries (heights, slopes, tiles, water, rivers,
// climatic zones), decals, castle walls, patterns, the terrain brushes and the height data.
//
// Script ground positions are world (x, z) with the map's centre at 0; integer positions name
// terrain vertices: script vertex (x, y) is the terrain data's vertex (x + W div 2, H div 2 - y),
// for -(W div 2) <= x <= W div 2 and -(H div 2) <= y <= H div 2. Without a project, or without the
// part a function needs, it gives its failure value. Work a script sizes is bounded by the map: a
// scan's radius or rectangle covers at most the whole terrain.
#include "game/scripting/script_world.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "game/generator/generator_params.h"
#include "game/generator/global_map_generator.h"
#include "game/generator/map_generator.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/actor_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/players/stretch_rows.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/project/water_fields.h"
#include "game/project/world_refresh.h"
#include "game/render/render.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/registers.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/inertia.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/strings.h"
#include "script/sandbox/cpu.h"

namespace {

// The two start values are crossed on purpose: the first height added is below cNoMin and above
// cNoMax, so it replaces both. A scan that added nothing keeps them, and WdFinal recognises that
// by comparing with exactly these constants.
constexpr Single cNoMin = 3.4e38f, cNoMax = -3.4e38f;

// The host is dereferenced without a test, so it has to exist before a script function runs. The
// project is the part that may be absent, which is why the lookups below test it and pass a null
// on.
TXDMScript& WdHost() { return *GetDMScript(); }
TXProject* WdProject() { return WdHost().Project(); }

// The lookups chain from project to terrain to data, and a null at one link becomes the result. A
// caller therefore needs a single test on what it finally asked for.
TXTerrain* WdTerrain()
{
  const TXProject* P = WdProject();
  return P ? P->Terrain() : nullptr;
}

TXTerrainData* WdTerrainData()
{
  const TXTerrain* T = WdTerrain();
  return T ? T->TerrainData() : nullptr;
}

TXSpacePartition* WdPartition()
{
  const TXProject* P = WdProject();
  return P && P->RenderTree() ? P->RenderTree()->SpacePartition() : nullptr;
}

TXGameManager* WdGameManager()
{
  const TXProject* P = WdProject();
  return P ? P->GameManager() : nullptr;
}

TXWallConstructor* WdWalls()
{
  const TXProject* P = WdProject();
  return P ? P->WallConstructor() : nullptr;
}

// The dynamic cast gives null both for a null object and for a scene object of another kind, such
// as a decal, and both become 0. The list fillers rely on that 0 to drop what a script could not
// use as a game object.
Integer WdHandleOf(TQVRBaseSceneObject* AObject)
{
  auto* O = dynamic_cast<TXGameObject*>(AObject);
  return O ? Integer(O->Handle()) : 0;
}

// The script handles of decals: made on first request and released when the decal is freed (it tells
// its watchers), so that scripts never reach a freed decal.
Integer WdDecalHandle(TXDecal* ADecal)
{
  // Static, so that the table outlives the call; a table made afresh each time would forget the
  // handles it had already given out.
  static TXWatchedHandles Handles;
  return Integer(Handles.Of(ADecal, &XHandleClassDecal));
}

// An index below 0 or past the end gives a value-initialised T, which is 0 for the handle lists,
// the same answer as for no object.
template <typename T> T WdAt(const std::vector<T>& AList, Integer AIndex)
{
  return AIndex >= 0 && AIndex < Integer(AList.size()) ? AList[size_t(AIndex)] : T();
}

// The owner of the running machine as a scene object; nil when no state runs.
TQVRBaseSceneObject* WdMyObject()
{
  const TXHandleClass* Class = WdHost().GetMyObjectClass();
  // The class test has to come first, because static_cast checks nothing at run time and the
  // running machine may belong to something other than a game object.
  return Class && XHandleClassInherits(Class, &XHandleClassGameObject)
             ? static_cast<TXGameObject*>(WdHost().GetMyObject())
             : nullptr;
}

// ---- the terrain's vertices in script coordinates

struct TWdGrid
{
  TXTerrainData* Data = nullptr;
  Integer W = 0, H = 0;                        // the map's cells
  Integer TW = 0, TH = 0;                      // the terrain data's
  // Both ends count, so an even width of 128 accepts x from -64 to 64, which is 129 vertex
  // columns. An odd width of 5 accepts -2 to 2, because the integer division rounds down.
  bool Holds(Integer AX, Integer AY) const { return AX >= -(W / 2) && AX <= W / 2 && AY >= -(H / 2) && AY <= H / 2; }
  Integer Column(Integer AX) const { return AX + W / 2; }
  // Rows run against script y. With H = 128, y = 64 is row 0 and y = -64 is row 128.
  Integer Row(Integer AY) const { return H / 2 - AY; }
  // Takes data indices, not script coordinates, so callers convert with Column and Row first. It
  // does no range check of its own.
  Single Height(Integer AColumn, Integer ARow) const { return Data->GetVertexHeight(AColumn, ARow); }
};

// Fills the grid for one call. On false the sizes are still 0 and Data may be null, so the grid
// must not be used; callers test the result before calling Holds or Height.
bool WdGrid(TWdGrid& AGrid)
{
  const TXProject* P = WdProject();
  AGrid.Data = WdTerrainData();
  if (!P || !AGrid.Data)
    return false;
  AGrid.W = P->MapWidth();
  AGrid.H = P->MapHeight();
  AGrid.TW = AGrid.Data->Width();
  AGrid.TH = AGrid.Data->Height();
  return true;
}

// The circle scans' vertices around script vertex (AX, AY): offsets o (outer) and j from -c to c
// with o^2 + j^2 <= ARad^2, inside 0..TW-1 x 0..TH-1 (1..TW-1 x 1..TH-1 with AInner). False when
// the centre is outside the vertex bounds. The radius is cut to a size that covers the whole terrain.
template <typename F> bool WdForCircle(Integer AX, Integer AY, Single ARad, bool AInner, F AVisit)
{
  TWdGrid G;
  if (!WdGrid(G) || !G.Holds(AX, AY))
    return false;
  // NaN must stop here, as converting it to an integer below would be undefined. The answer is
  // still true, since it speaks only of the centre, and no vertex is visited.
  if (std::isnan(ARad))
    return true;
  // Two vertices of the terrain are at most the diagonal apart, about 181 for 128 x 128, so a cut
  // at 256 loses no vertex. It also bounds the loops and keeps O * O + J * J within an integer.
  const Single Rad = std::min(ARad, Single(2 * std::max({G.TW, G.TH, 1})));
  const Integer C = Integer(std::ceil(Rad));
  // The slope scan reads row R - 1 beside the visited vertex, so row 0 has to stay out of it.
  // Plain height scans may start at 0.
  const Integer Low = AInner ? 1 : 0;
  for (Integer O = -C; O <= C; ++O)
    for (Integer J = -C; J <= C; ++J) {
      // Trims the square of offsets to a disc, its rim included. A radius of 1.5 gives C = 2 and
      // keeps sums up to 2.25, which is the centre and its eight neighbours; a radius of 0 keeps
      // the centre alone.
      if (Single(O * O + J * J) > Rad * Rad)
        continue;
      // J is added to the row although script y runs the other way. That does no harm, because the
      // disc is the same when mirrored.
      const Integer Col = G.Column(AX) + O, Row = G.Row(AY) + J;
      // The part of a circle that hangs over the edge is left out rather than clamped, so edge
      // vertices are not counted twice. The last index visited is TW - 1 or TH - 1, one less than
      // Holds allows a centre to reach when the map and the data have the same even size.
      if (Col >= Low && Col <= G.TW - 1 && Row >= Low && Row <= G.TH - 1)
        AVisit(G, Col, Row);
    }
  return true;
}

// Running totals of one scan: the visitor adds heights and the caller takes the mean or the
// extremes afterwards. Sum is a Double so that adding many thousands of heights does not lose the
// small ones to rounding.
struct TWdHeights
{
  Integer Count = 0;
  Double Sum = 0;
  Single Min = cNoMin, Max = cNoMax;
  void Add(Single AHeight)
  {
    ++Count;
    Sum += AHeight;
    Min = std::min(Min, AHeight);
    Max = std::max(Max, AHeight);
  }
  // An empty scan has a mean of 0 instead of a division by zero, so the average functions need no
  // check of their own.
  Single Mean() const { return Count ? Single(Sum / Count) : 0; }
};

// Scans the circle once for mean, minimum and maximum together. AInside passes on whether the
// centre lay on the map, which the heights alone cannot tell.
TWdHeights WdCircleHeights(Integer AX, Integer AY, Single ARad, bool* AInside = nullptr)
{
  TWdHeights H;
  const bool Inside = WdForCircle(AX, AY, ARad, false, [&](const TWdGrid& G, Integer C, Integer R) { H.Add(G.Height(C, R)); });
  if (AInside)
    *AInside = Inside;
  return H;
}

// The rectangle's integer vertices from floor(min) to ceil(max), both ends in, within the bounds;
// a bound still at its start value becomes 0.
TWdHeights WdRectHeights(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  TWdHeights H;
  TWdGrid G;
  // Infinite or NaN corners are turned away because std::clamp lets NaN through and its conversion
  // to an integer would be undefined.
  if (!WdGrid(G) || !std::isfinite(AMinX) || !std::isfinite(AMinY) || !std::isfinite(AMaxX) || !std::isfinite(AMaxY))
    return H;
  // Clamping happens in Double before the conversion, so a corner far beyond the integer range
  // still ends up as a valid bound.
  const auto Clamp = [](Double AValue, Integer ALow, Integer AHigh) { return Integer(std::clamp(AValue, Double(ALow), Double(AHigh))); };
  // The low end may go one past the last vertex and the high end one before the first, so that a
  // rectangle wholly off the map gives an empty loop. With W = 128, x from 100 to 120 becomes 65
  // to 64 and reads nothing; clamping both to 64 would have counted the edge column.
  const Integer X0 = Clamp(std::floor(AMinX), -(G.W / 2), G.W / 2 + 1), X1 = Clamp(std::ceil(AMaxX), -(G.W / 2) - 1, G.W / 2);
  const Integer Y0 = Clamp(std::floor(AMinY), -(G.H / 2), G.H / 2 + 1), Y1 = Clamp(std::ceil(AMaxY), -(G.H / 2) - 1, G.H / 2);
  // Unlike the circle scan, this one reaches both outer vertices. For W = 128, x from -70.5 to
  // -63.2 becomes -64 to -63, the map's first two columns.
  for (Integer X = X0; X <= X1; ++X)
    for (Integer Y = Y0; Y <= Y1; ++Y)
      H.Add(G.Height(G.Column(X), G.Row(Y)));
  return H;
}

// The exact comparison is sound because an unused start value was never calculated with. It turns
// the result of an empty rectangle into 0.
Single WdFinal(Single AValue, Single AStart) { return AValue == AStart ? 0 : AValue; }

// The steeper of the two triangles at vertex (C, R), in degrees.
Single WdVertexSlope(const TWdGrid& G, Integer C, Integer R)
{
  // The cross product of two triangle edges is the normal, and its angle to the vertical is the
  // slope. An edge rising 1 over a cell of length 1, beside a level one, gives the normal (1, -1,
  // 0), a y part of 0.707 and thus 45 degrees.
  const auto Angle = [](TVector3f A, TVector3f B) {
    TVector3f N{A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
    const Single L = std::sqrt(N.X * N.X + N.Y * N.Y + N.Z * N.Z);
    // Written as a negation so that a NaN length is caught as well; the angle is then 0 and the
    // division below cannot fail.
    if (!(L > 0))
      return 0.0f;
    // The sign of y only tells which way round the edges were taken. Without the absolute value,
    // flat ground with a downward normal would come out as 180 degrees.
    const Single Y = std::fabs(N.Y / L);
    // Rounding can push the ratio just above 1, where acos would give NaN and spoil the average of
    // a whole scan.
    return std::acos(std::min(Y, 1.0f)) * 180 / std::numbers::pi_v<Single>;
  };
  const Single H = G.Height(C, R);
  // The cell is split along the diagonal from (C, R) to (C + 1, R - 1), and each half is measured
  // from its own right-angled corner. The reads at C + 1 and R - 1 are why callers must use the
  // inner circle scan.
  const Single A = Angle({-1, H - G.Height(C + 1, R), 0}, {0, G.Height(C + 1, R - 1) - G.Height(C + 1, R), -1});
  const Single B = Angle({0, H - G.Height(C, R - 1), -1}, {1, G.Height(C + 1, R - 1) - G.Height(C, R - 1), 0});
  return std::max(A, B);
}

// ---- water

// The first field whose rectangle holds the point decides; its level, or false when none holds it.
bool WdWaterLevelAt(Single AX, Single AZ, Single& ALevel)
{
  const TXProject* P = WdProject();
  const TXWaterFields* F = P && P->Map() ? P->Map()->WaterFields() : nullptr;
  if (!F)
    return false;
  for (Integer I = 0; I < F->GetCount(); ++I) {
    const TXWaterField* W = F->GetItem(I);
    // A field's position is its middle, so half the size on each side is compared. The border
    // counts as inside, and where fields overlap the one earlier in the list wins.
    if (std::fabs(AX - W->X()) <= W->Width / 2 && std::fabs(AZ - W->Z()) <= W->Height / 2) {
      // The level is the sum of the field's own offset, its position and its extra y offset.
      // ALevel is written only here, so it keeps the caller's value when the answer is false.
      ALevel = W->WaterOffset() + W->Y() + W->OffsetY;
      return true;
    }
  }
  return false;
}

// ---- the picked objects

TXPickedObjects* WdEditPicked()
{
  const TXProject* P = WdProject();
  return P && P->EditManager() ? P->EditManager()->PickedObjects() : nullptr;
}

TXPickedGameObjects* WdGamePicked()
{
  const TXGameManager* M = WdGameManager();
  return M ? M->PickedObjects() : nullptr;
}

// ---- races

TXRace* WdRace(const String& AName)
{
  const TXProject* P = WdProject();
  return P && P->Races() ? P->Races()->RaceByName(AName) : nullptr;
}

TXObjectItem* WdType(const String& ARace, Integer AIndex)
{
  const TXRace* R = WdRace(ARace);
  return R ? R->GetObjectItem(AIndex) : nullptr;
}

// Walks from race to type to material property to mesh and gives null at the first gap. The count
// and name functions both go through it, so they agree on which list they describe.
TXMeshMaterialProperty* WdMeshMaterials(const String& ARace, Integer AIndex, Integer AMesh)
{
  const TXObjectItem* T = WdType(ARace, AIndex);
  const TXMaterialProperty* M = T && T->Properties() ? T->Properties()->MaterialProperty() : nullptr;
  return M ? M->GetMesh(AMesh) : nullptr;
}

// ---- walls

// The point of the nearest wall (the first of equal distances) and its index; -1 without walls.
Integer WdNearestWall(Single AX, Single AY, TVector3f& APoint)
{
  const TXWallConstructor* W = WdWalls();
  Integer Best = -1;
  Single BestDistance = 0;
  APoint = {0, 0, 0};
  // The test for a wall constructor sits in the loop condition, so without one the loop does not
  // run and the result is index -1 with the point (0, 0, 0).
  for (Integer I = 0; W && I < W->CastleWallCount(); ++I) {
    const TXCastleWall* Wall = W->GetCastleWallAt(I);
    TVector3f Q;
    PointProjectOnSegment({AX, 0, AY}, Wall->StartPoint, Wall->EndPoint, Q);
    // The query point lies at y = 0, so the height of the wall's point counts too: a point 3 up
    // and 4 to the side is 5 away.
    const Single D = std::sqrt((Q.X - AX) * (Q.X - AX) + Q.Y * Q.Y + (Q.Z - AY) * (Q.Z - AY));
    // The strict comparison keeps the earlier wall when two are equally far. Best < 0 lets the
    // first wall in whatever its distance.
    if (Best < 0 || D < BestDistance) {
      Best = I;
      BestDistance = D;
      APoint = Q;
    }
  }
  return Best;
}

// ---- the terrain brushes at a script vertex, which is the brushes' centred vertex (x, -y); the
// radius is a byte, as the brushes take it

Byte WdBrushRadius(Integer AR) { return Byte(std::clamp(AR, 0, 255)); }

} // namespace

// ---- movement settings of the running object

void ScrSetRotationDamping(Single AConstant, Single ALinear, Single AQuadratic)
{
  // Inertia is made on demand, so a script can set damping without preparing the object. When no
  // state runs, or its owner is not a game object, the call does nothing.
  if (TQVRBaseSceneObject* O = WdMyObject())
    GetOrCreateObjectInertia(O)->RotationDamping.SetValues(AConstant, ALinear, AQuadratic);
}

void ScrSetTranslationDamping(Single AConstant, Single ALinear, Single AQuadratic)
{
  if (TQVRBaseSceneObject* O = WdMyObject())
    GetOrCreateObjectInertia(O)->TranslationDamping.SetValues(AConstant, ALinear, AQuadratic);
}

void ScrSetTurnSpeed(Single ASpeed)
{
  if (TQVRBaseSceneObject* O = WdMyObject())
    GetOrCreateObjectInertia(O)->TurnSpeed = ASpeed;
}

// Scripts have no named scene objects: the lookups find nothing.
void ScrHeadToward(const String& AName, Single) { (void)WdHost().FindObjectByName(AName); }
// The result of the lookup is dropped, so the distance is 0 whatever the name.
Single ScrDistanceTo(const String& AName)
{
  (void)WdHost().FindObjectByName(AName);
  return 0;
}
bool ScrObjectExists(const String& AName) { return WdHost().FindObjectByName(AName) != nullptr; }
String ScrTarget() { return WdHost().Target(); }
void ScrSetTarget(const String& AName) { WdHost().SetTarget(AName); }
Single ScrThruster() { return WdHost().Thruster(); }
void ScrSetThruster(Single AValue) { WdHost().SetThruster(AValue); }

// ---- map facts and the world grid

Integer ScrGetMapWidth()
{
  // The failure value is 1, not 0, so a script that divides by the map's size still works without
  // a project.
  const TXProject* P = WdProject();
  return P ? P->MapWidth() : 1;
}

Integer ScrGetMapHeight()
{
  const TXProject* P = WdProject();
  return P ? P->MapHeight() : 1;
}

// Neither argument is used: the whole world is refreshed from the terrain, whatever the script
// passes.
void ScrMapWorldUpdateTerrainData(Integer, Single)
{
  if (TXProject* P = WdProject())
    XRefreshWorldFromTerrain(*P);
}

void ScrGetPickPosition(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXProject* P = WdProject();
  // Without a project the script's variables are not written and keep their old values.
  if (!P)
    return;
  AX.Set(P->MouseRayX());
  AY.Set(P->MouseRayY());
  // The mouse ray's z is mirrored on its way out, while x and y pass unchanged.
  AZ.Set(-P->MouseRayZ());
}

// The height argument is ignored. The test uses the terrain's size, not the project's map size,
// and counts the border: a terrain 128 wide accepts x from -64 to 64. NaN fails the comparisons
// and gives false.
bool ScrIsPositionInMapWorld(Single AX, Single, Single AZ)
{
  const TXTerrain* T = WdTerrain();
  if (!T)
    return false;
  const Single X = AX + Single(T->Width() / 2), Z = AZ + Single(T->Height() / 2);
  return X >= 0 && X <= T->Width() && Z >= 0 && Z <= T->Height();
}

Single ScrRayCastHeight(Single AX, Single AY)
{
  const TXProject* P = WdProject();
  return P ? P->TerrainHeightAt(AX, AY) : 0;
}

Single ScrGetArrowAngle(Single ASX, Single ASY, Single ASZ, Single ATX, Single ATY, Single ATZ, Single ASpeed)
{
  return ThrowAngleToTarget({ASX, ASY, ASZ}, {ATX, ATY, ATZ}, ASpeed);
}

// ---- races and object types

Integer ScrGetCountOfRaces()
{
  const TXProject* P = WdProject();
  return P && P->Races() ? P->Races()->GetRaceCount() : 0;
}

String ScrGetRaceNameByIndex(Integer AIndex)
{
  const TXProject* P = WdProject();
  const TXRace* R = P && P->Races() ? P->Races()->GetRace(AIndex) : nullptr;
  return R ? R->Name : String();
}

Integer ScrGetCountOfObjectsByRaceName(const String& ARace)
{
  const TXRace* R = WdRace(ARace);
  return R ? R->CountObjectCollection() : 0;
}

String ScrGetBaseNameOfObjectByIndex(const String& ARace, Integer AIndex)
{
  const TXRace* R = WdRace(ARace);
  return R ? R->GetObjectBaseName(AIndex) : String();
}

// Gives the largest scaled dimension as the actor reports it, without halving. The two failures
// differ: an unknown type gives 1, a known type without an actor gives 0.
Single ScrGetRadiusBoxOfObjectByIndex(const String& ARace, Integer AIndex)
{
  TXObjectItem* T = WdType(ARace, AIndex);
  TXLODActor* A = T ? T->LODActor() : nullptr;
  if (!A)
    return T ? 0.0f : 1.0f;
  TVector4f D = A->GetUnscaledDimensions();
  // Each axis is multiplied by its own default scale and by the common factor, so dimensions 1, 2,
  // 1 with scale 1 and factor 1.5 give 3. A type without a scale property keeps its unscaled
  // dimensions.
  if (const TXScaleProperty* S = T->Properties() ? T->Properties()->ScaleProperty() : nullptr) {
    D.X *= S->DefaultScale.X * S->DefaultScaleFactor;
    D.Y *= S->DefaultScale.Y * S->DefaultScaleFactor;
    D.Z *= S->DefaultScale.Z * S->DefaultScaleFactor;
  }
  return std::max({D.X, D.Y, D.Z});
}

Integer ScrGetCountMeshesOfObjectByIndex(const String& ARace, Integer AIndex)
{
  const TXObjectItem* T = WdType(ARace, AIndex);
  const TXActorProperty* A = T && T->Properties() ? T->Properties()->ActorProperty() : nullptr;
  return A ? A->CountUseableMeshes() : 0;
}

Integer ScrGetIndexOfObjectByBaseName(const String& ARace, const String& ABaseName)
{
  const TXRace* R = WdRace(ARace);
  const TXObjectItem* T = R ? R->FindObjectByBaseName(ABaseName) : nullptr;
  return T ? T->Index() : -1;
}

String ScrGetMeshNameOfObjectByIndex(const String& ARace, Integer AIndex, Integer AMesh)
{
  TXObjectItem* T = WdType(ARace, AIndex);
  TXLODActor* A = T ? T->LODActor() : nullptr;
  TMeshObjectList* Meshes = A ? A->GetMeshObjects() : nullptr;
  // The mesh index is checked here against the list before it is used, so an index out of range
  // gives an empty name.
  return Meshes && AMesh >= 0 && AMesh < Meshes->Count() ? Meshes->GetMeshObject(AMesh)->ObjectName() : String();
}

bool ScrGetMeshUseableOfObjectByIndex(const String& ARace, Integer AIndex, Integer AMesh)
{
  const TXObjectItem* T = WdType(ARace, AIndex);
  const TXActorProperty* A = T && T->Properties() ? T->Properties()->ActorProperty() : nullptr;
  return A && A->GetUseable(AMesh);
}

Integer ScrGetCountUseableMaterialsOfObjectByIndex(const String& ARace, Integer AIndex, Integer AMesh)
{
  const TXMeshMaterialProperty* M = WdMeshMaterials(ARace, AIndex, AMesh);
  return M ? M->GetUseableMaterials().Count() : 0;
}

// Valid indices run from 0 to one less than the count from the function above, for the same race,
// type and mesh.
String ScrGetUseableMaterialNameOfObjectByIndex(const String& ARace, Integer AIndex, Integer AMesh, Integer AMaterial)
{
  const TXMeshMaterialProperty* M = WdMeshMaterials(ARace, AIndex, AMesh);
  return M && AMaterial >= 0 && AMaterial < M->GetUseableMaterials().Count() ? M->GetUseableMaterials()[AMaterial] : String();
}

// A missing race, type or design property also gives false, so a script cannot tell it from a type
// that is hidden while designing.
bool ScrGetVisibleAtDesignTimeOfObjectByIndex(const String& ARace, Integer AIndex)
{
  const TXObjectItem* T = WdType(ARace, AIndex);
  const TXDesignProperty* D = T && T->Properties() ? T->Properties()->DesignProperty() : nullptr;
  return D && D->VisibleAtDesignTime;
}

// ---- ray casts into the ray-cast list

namespace {

// Replaces the host's one ray-cast list, so each cast discards the result of the last. The count
// returned is of the handles kept, which can be lower than the number of objects found, because
// objects that are not game objects are dropped.
Integer WdFillRayCastList(const TXObjectList& AFound)
{
  std::vector<Cardinal>& L = WdHost().RayCastList();
  L.clear();
  for (TQVRBaseSceneObject* O : AFound)
    if (const Integer H = WdHandleOf(O))
      L.push_back(Cardinal(H));
  return Integer(L.size());
}

// Without a camera this is the origin, and sorting by distance then measures from the middle of
// the map.
TVector3f WdCameraPosition()
{
  const TXProject* P = WdProject();
  TXCamera* C = P ? P->Camera() : nullptr;
  if (!C)
    return {0, 0, 0};
  const TVector4f V = C->GetWorldPosition();
  return {V.X, V.Y, V.Z};
}

} // namespace

Integer ScrGameObjectRayCast(Single AX, Single AZ)
{
  TXObjectList Found;
  if (TXSpacePartition* S = WdPartition())
    S->CollectObjectsAtPoint(&Found, AX, AZ);
  // Runs even without a partition: Found is then empty, so the list is cleared and the script does
  // not read handles from an earlier cast.
  return WdFillRayCastList(Found);
}

Integer ScrGameObjectRayCastByRadius(Single AX, Single AY, Single ARadius)
{
  TXObjectList Found;
  if (TXSpacePartition* S = WdPartition())
    S->CollectObjectsInRadius(&Found, AX, AY, ARadius);
  return WdFillRayCastList(Found);
}

Integer ScrGameObjectRayCastMouseRay()
{
  const TXProject* P = WdProject();
  TXObjectList Found;
  if (P) {
    const TVector4f M = P->GetMouseWorldPoint();
    // Registers 0 to 2 carry the world point under the mouse as a second result beside the count.
    // They are written before the partition is tested, so they are set even when no objects can be
    // searched.
    XSetFloatRegister(0, M.X);
    XSetFloatRegister(1, M.Y);
    XSetFloatRegister(2, M.Z);
    if (TXSpacePartition* S = WdPartition())
      S->CollectObjectsOnRay(&Found, WdCameraPosition(), {M.X, M.Y, M.Z});
  }
  return WdFillRayCastList(Found);
}

void ScrGameObjectSortRayCastList()
{
  TXSpacePartition* S = WdPartition();
  if (!S)
    return;
  std::vector<Cardinal>& L = WdHost().RayCastList();
  TXObjectList Objects;
  // Handles are turned back into objects for sorting. One whose object no longer exists casts to
  // null and is dropped, so the list can be shorter after the sort than before.
  for (const Cardinal H : L)
    if (TXGameObject* O = WdHost().CastGameObject(Integer(H)))
      Objects.push_back(O);
  S->SortByDistance(&Objects, WdCameraPosition());
  // L is the very list being rewritten here, which works because Objects holds its own copy of the
  // entries by now.
  WdFillRayCastList(Objects);
}

Integer ScrGetGameObjectRayCastByIndex(Integer AIndex) { return Integer(WdAt(WdHost().RayCastList(), AIndex)); }
Integer ScrGetGameObjectRayCastCount() { return Integer(WdHost().RayCastList().size()); }

void ScrScreenToWorldRayCast(Integer AScreenX, Integer AScreenY, TDSVar<Single> ARayX, TDSVar<Single> ARayY,
                             TDSVar<Single> ARayZ)
{
  const TXProject* P = WdProject();
  TXTerrain* T = WdTerrain();
  if (!P || !T)
    return;
  const TVector3f Pt = P->ScreenToTerrainPoint(AScreenX, AScreenY);
  const TVector3f Cam = WdCameraPosition();
  // The camera is mirrored in z to bring it into the terrain's frame, where the screen point and
  // the ray test work. The direction D is therefore in that frame too.
  const TVector3f S{Cam.X, Cam.Y, -Cam.Z};
  TVector3f D{Pt.X - S.X, Pt.Y - S.Y, Pt.Z - S.Z};
  const Single L = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
  // Why the point itself: a ray of no length has no direction to normalise.
  if (!(L > 0)) {
    ARayX.Set(Pt.X);
    ARayY.Set(Pt.Y);
    ARayZ.Set(Pt.Z);
    return;
  }
  D = {D.X / L, D.Y / L, D.Z / L};
  // Zeroed because the branch for a miss also reads Hit, which must have a defined value even if
  // the ray test leaves it alone.
  TVector4f Hit{};
  TVector3f Result;
  // The fourth part is 1 for a point and 0 for a direction. On a hit, the branch only has to
  // mirror z to return to the world's frame.
  if (T->IntersectRay({S.X, S.Y, S.Z, 1}, {D.X, D.Y, D.Z, 0}, &Hit, nullptr)) {
    Result = {Hit.X, Hit.Y, -Hit.Z};
  } else {
    // Why the ray turned back into the world's frame: the camera and g are world points, and a
    // terrain-frame direction would mirror the result in z.
    const TVector3f H{Hit.X, Hit.Y, -Hit.Z};
    // The y part stays 0: only the distance over the ground from the camera to the point counts
    // here.
    TVector3f G{H.X - Cam.X, 0, H.Z - Cam.Z};
    const Single Dist = std::sqrt(G.X * G.X + G.Z * G.Z);
    const TVector3f Dw{D.X, D.Y, -D.Z};
    // Along is how far the ray moves over the ground towards that point for each unit of its
    // length. It is 0 for a vertical ray or when there is no ground distance.
    const Single Along = Dist > 0 ? (Dw.X * G.X + Dw.Z * G.Z) / Dist : 0;
    // K is the ray length that covers the ground distance. With Dist = 10 and a direction of (0.6,
    // -0.8, 0) towards it, Along is 0.6 and K is 16.67, so the result lies 10 across and 13.33
    // down. K = 0 gives the camera's own position.
    const Single K = Along != 0 ? Dist / Along : 0;
    Result = {Cam.X + Dw.X * K, Cam.Y + Dw.Y * K, Cam.Z + Dw.Z * K};
  }
  ARayX.Set(Result.X);
  ARayY.Set(Result.Y);
  ARayZ.Set(Result.Z);
}

// ---- area queries

namespace {

// Replaces the host's script array, which the area queries and the decal query share. A script has
// to read one result before asking for the next.
void WdFillScriptArray(const TXObjectList& AFound)
{
  std::vector<Integer>& A = WdHost().ScriptArray();
  A.clear();
  for (TQVRBaseSceneObject* O : AFound)
    if (const Integer H = WdHandleOf(O))
      A.push_back(H);
}

TXPlayer* WdPlayerByName(const String& AName)
{
  const TXPlayers* P = WdHost().GetPlayers();
  return P ? P->FindPlayerByName(AName) : nullptr;
}

// AAny decides what an unknown player means: with it the search still runs with a null player,
// without it nothing is collected. In both cases the array is rewritten, so no old result remains.
void WdCircleQuery(Single AX, Single AY, Single ARad, const TXPlayer* APlayer, bool AAny)
{
  TXObjectList Found;
  if (TXSpacePartition* S = WdPartition(); S && (APlayer || AAny))
    S->CollectObjectsInCircle(&Found, false, AX, AY, ARad, true, APlayer);
  WdFillScriptArray(Found);
}

} // namespace

void ScrGetGameObjectsInArea(Integer AX, Integer AY, Single ARad, const String& APlayer)
{
  // The half moves the centre from the cell's corner to its middle, so cell (3, 4) is searched
  // around (3.5, 4.5). A name that matches no player does not stop this search, unlike the two
  // variants below.
  WdCircleQuery(Single(AX) + 0.5f, Single(AY) + 0.5f, ARad, WdPlayerByName(APlayer), true);
}

void ScrGetGameObjectsInAreaFloat(Single AX, Single AY, Single ARad, const String& APlayer)
{
  WdCircleQuery(AX, AY, ARad, WdPlayerByName(APlayer), false);
}

void ScrGetGameObjectsInAreaByHandle(Single AX, Single AY, Single ARad, Integer APlayer)
{
  WdCircleQuery(AX, AY, ARad, WdHost().CastPlayer(APlayer), false);
}

// The result goes into the game object list, not into the script array or the ray-cast list, so a
// script can walk it while it makes area queries or ray casts.
void ScrGetGameObjectsInRadius(Single AX, Single AY, Single AR, bool AJustCollision, bool AJustVisible, Integer AJustPlayer,
                               Integer AJustRaceTag, Integer AJustSrcPlayer, bool AJustEnemy, bool AJustFriend,
                               bool AJustNeutral, bool AJustNotEnemy, bool AJustNotFriend, bool AJustNotNeutral)
{
  TXObjectList Found;
  if (TXSpacePartition* S = WdPartition()) {
    TXRadiusFilter F;
    F.JustCollision = AJustCollision;
    F.JustVisible = AJustVisible;
    // A handle that names no player puts null into the filter, here and for the source player
    // below.
    F.JustPlayer = WdHost().CastPlayer(AJustPlayer);
    F.JustRaceTag = AJustRaceTag;
    F.JustSrcPlayer = WdHost().CastPlayer(AJustSrcPlayer);
    F.JustEnemy = AJustEnemy;
    F.JustFriend = AJustFriend;
    F.JustNeutral = AJustNeutral;
    F.JustNotEnemy = AJustNotEnemy;
    F.JustNotFriend = AJustNotFriend;
    F.JustNotNeutral = AJustNotNeutral;
    S->CollectObjectsInRadiusFiltered(&Found, F, AX, AY, AR);
  }
  std::vector<Cardinal>& L = WdHost().GameObjectList();
  L.clear();
  for (TQVRBaseSceneObject* O : Found)
    if (const Integer H = WdHandleOf(O))
      L.push_back(Cardinal(H));
}

Integer ScrGetGameObjectListByIndex(Integer AIndex) { return Integer(WdAt(WdHost().GameObjectList(), AIndex)); }
Integer ScrGetGameObjectListCount() { return Integer(WdHost().GameObjectList().size()); }

// The objects whose ground rectangles meet the circle, the decals among them kept.
void ScrGetDecalsInArea(Integer AX, Integer AY, Single ARad)
{
  std::vector<Integer>& A = WdHost().ScriptArray();
  // Cleared before the partition is tested, so that an early return leaves an empty array and not
  // the last query's handles.
  A.clear();
  TXSpacePartition* S = WdPartition();
  if (!S)
    return;
  TXObjectList Found;
  S->CollectObjectsInRadius(&Found, Single(AX) + 0.5f, Single(AY) + 0.5f, ARad);
  // The cast keeps decals and drops the game objects, the reverse of WdHandleOf. Decals get their
  // handles from their own table.
  for (TQVRBaseSceneObject* O : Found)
    if (auto* D = dynamic_cast<TXDecal*>(O))
      A.push_back(WdDecalHandle(D));
}

bool ScrIsChildInCircle(Single AX, Single AY, Single ARadius, const String& APlayer, const String& ABaseName)
{
  const TXSpacePartition* S = WdPartition();
  const TXPlayer* P = WdPlayerByName(APlayer);
  // The circle is centred half a unit further along both axes, though the coordinates are already
  // fractional, so callers pass the cell's corner. An unknown player gives false.
  return S && P && S->IsChildInCircle(P, ABaseName, AX + 0.5f, AY + 0.5f, ARadius);
}

bool ScrIsDecalInCircle(Single AX, Single AY, Single ARadius, const String& AMaterial)
{
  const TXSpacePartition* S = WdPartition();
  return S && S->IsDecalInCircle(AMaterial, AX + 0.5f, AY + 0.5f, ARadius);
}

void ScrPrepareSpaceChildren()
{
  if (TXSpacePartition* S = WdPartition())
    S->PrepareSpaceChildren();
}

Integer ScrFindUniqIdByGameObject(Integer AHandle)
{
  const TXPlayers* P = WdHost().GetPlayers();
  TXGameObject* O = WdHost().CastGameObject(AHandle);
  // An id of 0 stands for failure: no players, or a handle without an object. The reverse lookup
  // below uses 0 in the same way.
  return P && O ? P->FindUniqIdByGameObject(O) : 0;
}

Integer ScrFindGameObjectByUniqId(Integer AId)
{
  const TXPlayers* P = WdHost().GetPlayers();
  TXGameObject* O = P ? P->FindGameObjectByUniqId(AId) : nullptr;
  return O ? Integer(O->Handle()) : 0;
}

// ---- picking, selection and stretch brushes

void ScrClearEditManagerPickedObjects()
{
  if (TXPickedObjects* P = WdEditPicked())
    P->Clear();
}

void ScrClearGameManagerPickedObjects()
{
  if (TXPickedGameObjects* P = WdGamePicked())
    P->Clear();
}

// The edit manager picks game objects and decals only.
void ScrDestroyEditManagerPickedObjects()
{
  if (TXPickedObjects* P = WdEditPicked())
    P->DestroyPicked();
}

// The lone picked game objects, from the last to the first; picked groups stay.
void ScrDestroyGameManagerPickedObjects()
{
  TXPickedGameObjects* P = WdGamePicked();
  if (!P)
    return;
  // Handles are collected first because Unpick changes the list that is being walked. They are
  // safer than pointers too: if destroying one object takes another with it, the later cast gives
  // null and that entry is skipped.
  std::vector<Cardinal> Lone;
  for (const TXPickedEntry& E : P->Items())
    if (!E.Group && E.Object)
      Lone.push_back(E.Object->Handle());
  for (auto It = Lone.rbegin(); It != Lone.rend(); ++It)
    if (TXGameObject* O = WdHost().CastGameObject(Integer(*It))) {
      // Unpicking comes before destroying, so the picked list does not hold an object that is
      // already going away.
      P->Unpick(O);
      O->Destroy();
    }
}

void ScrSetPickedObjectsTargetPosition(Single AX, Single AY, Single AZ)
{
  if (TXGameManager* M = WdGameManager())
    M->MoveSelectionCentroidTo({AX, AY, AZ});
}

namespace {

// Both pick functions end here. The ray's end is the default point, so a caller has a usable point
// even when nothing is hit; only the returned handle tells the two cases apart.
Integer WdPick(const TVector3f& AStart, const TVector3f& AEnd, TVector3f& APoint)
{
  const TXProject* P = WdProject();
  APoint = AEnd;
  if (!P || !P->GameManager())
    return 0;
  // The pick's work is the objects along the ray: it is left in the host's ray-cast list.
  TXObjectList Work;
  TXGameObject* Hit = nullptr;
  const bool Picked = P->PickGameObject(&Work, AStart, AEnd, Hit, APoint);
  WdFillRayCastList(Work);
  if (!Picked || !Hit) {
    // The pick may already have written a point, so the ray's end is put back before the failure
    // is reported.
    APoint = AEnd;
    return 0;
  }
  return Integer(Hit->Handle());
}

} // namespace

Integer ScrGetRayCastIntersectGameObjectFromMouseRay()
{
  const TXProject* P = WdProject();
  TXCamera* C = P ? P->Camera() : nullptr;
  TQVRSceneBuffer* B = P && P->Viewer() ? P->Viewer()->Buffer() : nullptr;
  if (!C || !B)
    return 0;
  const TVector3f S = WdCameraPosition();
  const TVector3f Pixel = B->PixelToWorld(P->MouseX(), P->MouseY());
  // Two points fix the ray: the camera and the world position of the pixel under the mouse. If
  // they coincide there is no direction, and the result is 0.
  TVector3f D{Pixel.X - S.X, Pixel.Y - S.Y, Pixel.Z - S.Z};
  const Single L = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
  if (!(L > 0))
    return 0;
  // Stretches the vector from camera to pixel until it is as long as the depth of view: with a
  // depth of 500 and a pixel 2 away, K is 250. Objects beyond that depth are not picked.
  const Single K = C->DepthOfView() / L;
  TVector3f Point;
  return WdPick(S, {S.X + D.X * K, S.Y + D.Y * K, S.Z + D.Z * K}, Point);
}

// The three variables are set in either case. With a result of 0 they hold the ray's end, so a
// script should look at the handle before it treats them as a hit.
Integer ScrGetRayCastIntersectGameObject(Single ASX, Single ASY, Single ASZ, Single AEX, Single AEY, Single AEZ,
                                         TDSVar<Single> AIX, TDSVar<Single> AIY, TDSVar<Single> AIZ)
{
  TVector3f Point;
  const Integer H = WdPick({ASX, ASY, ASZ}, {AEX, AEY, AEZ}, Point);
  AIX.Set(Point.X);
  AIY.Set(Point.Y);
  AIZ.Set(Point.Z);
  return H;
}

Integer ScrGetStretchGameObject()
{
  const TXGameManager* M = WdGameManager();
  TXGameObject* O = M ? M->TargetUnit().Object : nullptr;
  return O ? Integer(O->Handle()) : 0;
}

void ScrGetStretchCoord(TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXGameManager* M = WdGameManager();
  if (!M)
    return;
  AX.Set(M->CmdTarget().X);
  AY.Set(M->CmdTarget().Y);
  AZ.Set(M->CmdTarget().Z);
}

namespace {

// Returns a pointer into the collection's own rows. It must not be kept across a change to them,
// as deleting a row can move the others.
const TXStretchGroupInfo* WdStretchRow(Integer AIndex)
{
  const TXGameManager* M = WdGameManager();
  const TXStretchGroupCollection* C = M ? M->UserStretchGroups() : nullptr;
  return C && AIndex >= 0 && AIndex < C->GetCount() ? &C->Rows[size_t(AIndex)] : nullptr;
}

} // namespace

Integer ScrGetUserStretchGroupsCount()
{
  const TXGameManager* M = WdGameManager();
  return M && M->UserStretchGroups() ? M->UserStretchGroups()->GetCount() : 0;
}

Integer ScrGetUserStretchGroupByIndex(Integer AIndex)
{
  const TXStretchGroupInfo* R = WdStretchRow(AIndex);
  return R ? XGroupScriptHandle(R->Group) : 0;
}

// A row can exist without a hit object, so 0 means either no such row or a row that hit nothing.
Integer ScrGetUserStretchIntGameObjectHandleByIndex(Integer AIndex)
{
  const TXStretchGroupInfo* R = WdStretchRow(AIndex);
  return R && R->HitObject ? Integer(R->HitObject->Handle()) : 0;
}

void ScrGetUserStretchIntCoordByIndex(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  const TXStretchGroupInfo* R = WdStretchRow(AIndex);
  if (!R)
    return;
  AX.Set(R->TrgPos.X);
  AY.Set(R->TrgPos.Y);
  AZ.Set(R->TrgPos.Z);
}

void ScrDeleteUserStretchGroupByGroupHandle(Integer AHandle)
{
  TXGameManager* M = WdGameManager();
  TXStretchGroupCollection* C = M ? M->UserStretchGroups() : nullptr;
  const TXGroup* G = WdHost().GroupFromHandle(AHandle);
  if (!C || !G)
    return;
  for (Integer I = 0; I < C->GetCount(); ++I)
    if (C->GetGroup(I) == G) {
      C->DeleteRow(I);
      return;
    }
}

bool ScrGetStretchBrushLocked()
{
  const TXGameManager* M = WdGameManager();
  return M && M->StretchBrushLocked;
}

void ScrSetStretchBrushLocked(bool AValue)
{
  if (TXGameManager* M = WdGameManager())
    M->StretchBrushLocked = AValue;
}

void ScrSetStretchBrushLockedStart(Single AX, Single AY, Single AZ)
{
  if (TXGameManager* M = WdGameManager())
    M->LockedStart = {AX, AY, AZ};
}

void ScrSetStretchBrushLockedEnd(Single AX, Single AY, Single AZ)
{
  if (TXGameManager* M = WdGameManager())
    M->LockedEnd = {AX, AY, AZ};
}

void ScrSetStretchBrushLockedOffset(Single AValue)
{
  if (TXGameManager* M = WdGameManager())
    M->LockedOffset = AValue;
}

void ScrSetStretchBrushLockedOffsetDir(Single AX, Single AY, Single AZ)
{
  if (TXGameManager* M = WdGameManager())
    M->LockedOffsetDir = {AX, AY, AZ};
}

void ScrGameManagerStartBrush()
{
  if (TXGameManager* M = WdGameManager()) {
    // Target mode is switched off as part of starting the brush, so a script that wants it has to
    // set it after this call, not before.
    M->SetStretchTargetMode(false);
    M->StartBrush();
  }
}

void ScrSetGameManagerStretchTargetMode(bool AValue)
{
  if (TXGameManager* M = WdGameManager())
    M->SetStretchTargetMode(AValue);
}

bool ScrGameManagerIsBrushMode()
{
  const TXGameManager* M = WdGameManager();
  // Either of the two state bits counts as brush mode. Selection mode further down reads a
  // different bit, so the two can be asked for separately.
  return M && (M->TestStateBit(2) || M->TestStateBit(1));
}

void ScrGameManagerCancelBrush()
{
  TXGameManager* M = WdGameManager();
  if (!M)
    return;
  // The mode is asked for, and the stretch brush hidden, before CancelBrushes runs, because the
  // test relies on state bits that cancelling may clear. CancelBrushes itself is called in any
  // mode.
  if (ScrGameManagerIsBrushMode())
    if (TXStretchBrush* B = M->StretchBrush())
      B->HideBrush(true);
  M->CancelBrushes(true);
}

bool ScrGameManagerIsStretchBrushMode()
{
  const TXGameManager* M = WdGameManager();
  return M && M->IsStretchDragged();
}

void ScrGameManagerStartSelection(const String& AMode)
{
  if (TXGameManager* M = WdGameManager())
    M->StartSelection(StrToSelectionMode(AMode));
}

void ScrGameManagerCancelSelection()
{
  if (TXGameManager* M = WdGameManager())
    M->CancelSelection(true);
}

bool ScrGameManagerIsSelectionMode()
{
  const TXGameManager* M = WdGameManager();
  return M && M->TestStateBit(3);
}

void ScrGameManagerBeginSelection()
{
  if (TXGameManager* M = WdGameManager())
    M->BeginSelection();
}

void ScrGameManagerEndSelection()
{
  if (TXGameManager* M = WdGameManager())
    M->EndSelection();
}

// ---- terrain and map queries

String ScrGetMapMostFrequentTile(Integer AX, Integer AY, Single ARad)
{
  const TXTerrain* T = WdTerrain();
  const TXTerrainSet* Set = T ? T->TerrainSet() : nullptr;
  if (!Set)
    return String();
  // One counter for each tile block of the terrain set, so an index into Counts is also the
  // block's index in the set.
  std::vector<Integer> Counts(size_t(Set->GetCount()), 0);
  WdForCircle(AX, AY, ARad, false, [&](const TWdGrid& G, Integer C, Integer R) {
    const Byte Tile = G.Data->GetCellTiles(C, R).Tiles[0];
    // Tile numbers come from the map data and may lie beyond the set; counting them would write
    // past the vector. Only the cell's first tile takes part.
    if (Tile < Counts.size())
      ++Counts[Tile];
  });
  const auto Best = std::max_element(Counts.begin(), Counts.end());   // the first of equal counts
  // The end test comes first, since an empty set has no element to read. A best count of 0 means
  // that no cell was counted, as when the centre is off the map.
  if (Best == Counts.end() || *Best == 0)
    return String();
  // The distance from the start is the block's index: counts of 3, 7, 7 give block 1.
  const TXTileBlock* B = Set->GetTileBlock(Integer(Best - Counts.begin()));
  return B ? B->TileBlockName : String();
}

Single ScrGetMapAverageHeight(Integer AX, Integer AY, Single ARad) { return WdCircleHeights(AX, AY, ARad).Mean(); }
Single ScrGetMapMinHeight(Integer AX, Integer AY, Single ARad)
{
  bool Inside = false;
  const TWdHeights H = WdCircleHeights(AX, AY, ARad, &Inside);
  return Inside ? H.Min : 0;
}
Single ScrGetMapMaxHeight(Integer AX, Integer AY, Single ARad)
{
  bool Inside = false;
  const TWdHeights H = WdCircleHeights(AX, AY, ARad, &Inside);
  return Inside ? H.Max : 0;
}

// Both values come from one scan and both variables are set in every case, to 0 when the centre is
// off the map.
void ScrGetMapMinMaxHeight(Integer AX, Integer AY, Single ARad, TDSVar<Single> AMin, TDSVar<Single> AMax)
{
  bool Inside = false;
  const TWdHeights H = WdCircleHeights(AX, AY, ARad, &Inside);
  AMin.Set(Inside ? H.Min : 0);
  AMax.Set(Inside ? H.Max : 0);
}

Single ScrGetMapAverageAngle(Integer AX, Integer AY, Single ARad)
{
  Double Sum = 0;
  Integer Count = 0;
  // Asks for the inner scan, because the slope at a vertex needs its neighbours. Each vertex
  // contributes the steeper of its two triangles, so the average leans towards steep ground.
  WdForCircle(AX, AY, ARad, true, [&](const TWdGrid& G, Integer C, Integer R) {
    Sum += WdVertexSlope(G, C, R);
    ++Count;
  });
  return Count ? Single(Sum / Count) : 0;
}

Single ScrGetMapAverageHeightInRect(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  return WdRectHeights(AMinX, AMinY, AMaxX, AMaxY).Mean();
}

Single ScrGetMapMinHeightInRect(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  // The mean is 0 for an empty rectangle by itself, but the extremes still hold their start values
  // and need WdFinal to become 0.
  return WdFinal(WdRectHeights(AMinX, AMinY, AMaxX, AMaxY).Min, cNoMin);
}

Single ScrGetMapMaxHeightInRect(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  return WdFinal(WdRectHeights(AMinX, AMinY, AMaxX, AMaxY).Max, cNoMax);
}

void ScrGetMapMinMaxHeightInRect(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY, TDSVar<Single> AMin,
                                 TDSVar<Single> AMax)
{
  const TWdHeights H = WdRectHeights(AMinX, AMinY, AMaxX, AMaxY);
  AMin.Set(WdFinal(H.Min, cNoMin));
  AMax.Set(WdFinal(H.Max, cNoMax));
}

// A vertex off the map reads as 0, which a script cannot tell from ground at height 0.
Single ScrGetHeightData(Integer AX, Integer AY)
{
  TWdGrid G;
  return WdGrid(G) && G.Holds(AX, AY) ? G.Height(G.Column(AX), G.Row(AY)) : 0;
}

void ScrSetHeightData(Integer AX, Integer AY, Single AHeight)
{
  TWdGrid G;
  // Off the map the write is dropped. This call asks for no refresh of the terrain itself;
  // ScrTerrainUpdate is the function that does.
  if (WdGrid(G) && G.Holds(AX, AY))
    G.Data->SetVertexHeight(G.Column(AX), G.Row(AY), AHeight);
}

Integer ScrGetTileIndex(Integer AI, Integer AJ)
{
  const TXTerrainData* D = WdTerrainData();
  // The indices are the data's own column and row, not script coordinates, and are passed on
  // unchanged. Without terrain data the answer is 0, which is also the number of the first tile.
  return D ? D->GetCellTiles(AI, AJ).Tiles[0] : 0;
}

String ScrGetTileName(Integer AI, Integer AJ)
{
  const TXTerrain* T = WdTerrain();
  const TXTerrainSet* Set = T ? T->TerrainSet() : nullptr;
  const TXTileBlock* B = Set ? Set->GetTileBlock(ScrGetTileIndex(AI, AJ)) : nullptr;
  return B ? B->TileBlockName : String();
}

bool ScrGetWater(Integer AI, Integer AJ)
{
  TWdGrid G;
  if (!WdGrid(G) || AI < 0 || AI >= G.W || AJ < 0 || AJ >= G.H)
    return false;
  Single Level = 0;
  // The cell is turned into a ground position for the water test: with W = H = 128, cell (0, 0) is
  // (-64, 64). Level is filled only if the first test succeeds, so the order matters. Water
  // exactly level with the ground does not count.
  return WdWaterLevelAt(Single(AI - G.W / 2), Single(G.H / 2 - AJ), Level) && Level > G.Height(AI, AJ);
}

bool ScrGetWaterExt(Single AX, Single AY, TDSVar<Single> AOffset)
{
  // Set first, so that each way of failing below leaves 0 in the script's variable.
  AOffset.Set(0);
  TWdGrid G;
  const TXTerrain* T = WdTerrain();
  // The range is open: a point on the map's very edge is refused. Because the comparisons are
  // negated as a whole, a NaN position is refused too.
  if (!WdGrid(G) || !T || !(AX > -(G.W / 2) && AX < G.W / 2 && AY > -(G.H / 2) && AY < G.H / 2))
    return false;
  Single Level = 0;
  if (!WdWaterLevelAt(AX, AY, Level) || !(Level > T->GetHeightAt(AX, AY)))
    return false;
  AOffset.Set(Level);
  return true;
}

bool ScrGetRiverMapValue(Integer AI, Integer AJ)
{
  const TXProject* P = WdProject();
  // Outside the map the answer is true, as it is without a project or a global map generator. A
  // script can therefore rely on false alone: there the generator gave a negative value.
  if (!P || AI < 0 || AI >= P->MapWidth() || AJ < 0 || AJ >= P->MapHeight())
    return true;
  return !P->GlobalMapGen() || P->GlobalMapGen()->GetRiverValue(AI, AJ) >= 0;
}

Integer ScrGetClimaticZoneIndexByParams(Integer ATile)
{
  const TXProject* P = WdProject();
  const TXClimaticZoneParamsList* Z = P && P->MapGen() ? P->MapGen()->ZoneParams() : nullptr;
  // The choice is random, so the same tile can give different zones on different calls. A result
  // of -1 means that there is no generator or no zone list.
  return Z ? Z->PickRandomForTile(ATile) : -1;
}

Integer ScrGetPresetByParams(Integer AZone, Single AMinHeight, Single AMaxHeight, Single AAngle)
{
  const TXProject* P = WdProject();
  const TXClimaticZoneParamsList* Z = P && P->MapGen() ? P->MapGen()->ZoneParams() : nullptr;
  const TXClimaticZoneParams* E = Z ? Z->GetItem(AZone) : nullptr;
  return E ? PickZonePresetByParams(*E, AMinHeight, AMaxHeight, AAngle) : -1;
}

// ---- decals

String ScrGetDecalMaterialNameByHandle(Integer AHandle)
{
  const TXDecal* D = WdHost().CastDecal(AHandle);
  return D ? D->GetSeasonLibMaterialName() : String();
}

// Measures to the line through the decal's middle along its length, not to its outline. An unknown
// handle also gives 0, the same as a point lying on that line.
Single ScrGetPointDecalDistance(Integer AHandle, Single AX, Single AY)
{
  TXDecal* D = WdHost().CastDecal(AHandle);
  if (!D)
    return 0;
  const TVector4f P = D->Position()->AsVector();
  const TVector4f Dir = D->Direction()->AsVector();
  const Single A = D->TexRollAngle() * std::numbers::pi_v<Single> / 180;
  // Turns the decal's direction over the ground by the roll of its texture. A direction of (0, 1)
  // in x and z with a roll of 90 degrees becomes (1, 0).
  const Single DX = Dir.X * std::cos(A) + Dir.Z * std::sin(A), DZ = -Dir.X * std::sin(A) + Dir.Z * std::cos(A);
  // Half the scaled length, taken to each side of the position: a z scale of 2 and a height of 10
  // give 10 each way. The ends lie at the decal's own y while the queried point lies at 0.
  const Single Half = D->Scale()->AsVector().Z * D->Height() / 2;
  return PointSegmentDistance({AX, 0, AY}, {P.X - DX * Half, P.Y, P.Z - DZ * Half}, {P.X + DX * Half, P.Y, P.Z + DZ * Half});
}

void ScrPutDecalByName(Single AX, Single AY, const String& AName)
{
  const TXProject* P = WdProject();
  TXDecalManager* M = P && P->Map() ? P->Map()->DecalManager() : nullptr;
  TXDecal* D = M ? M->AddDecal(AName) : nullptr;
  if (D)
    D->Position()->SetPoint(AX, 0, AY);
}

// ---- castle walls

void ScrBreakWallByGOHandle(Integer AHandle)
{
  TXWallConstructor* W = WdWalls();
  const TXGameObject* O = WdHost().CastGameObject(AHandle);
  // The wall is looked up by the object's custom name, so the object must carry the name that the
  // wall constructor knows.
  if (W && O)
    W->BreakWall(O->GetCustomName());
}

Integer ScrGetWallCount()
{
  const TXWallConstructor* W = WdWalls();
  return W ? W->CastleWallCount() : 0;
}

bool ScrGetWallExtentsByIndex(Integer AIndex, TDSVar<Single> ALeftX, TDSVar<Single> ALeftZ, TDSVar<Single> ARightX,
                              TDSVar<Single> ARightZ)
{
  const TXWallConstructor* W = WdWalls();
  const TXCastleWall* Wall = W ? W->GetCastleWallAt(AIndex) : nullptr;
  // All four variables are written even without a wall, as 0, so the returned bool is what tells a
  // missing wall from one that touches the origin.
  ALeftX.Set(Wall ? Wall->StartPoint.X : 0);
  ALeftZ.Set(Wall ? Wall->StartPoint.Z : 0);
  ARightX.Set(Wall ? Wall->EndPoint.X : 0);
  ARightZ.Set(Wall ? Wall->EndPoint.Z : 0);
  return Wall != nullptr;
}

bool ScrIsSegmentWallsIntersect(Single AX0, Single AY0, Single AX1, Single AY1, TDSVar<Single> AXRes, TDSVar<Single> AYRes)
{
  const TXWallConstructor* W = WdWalls();
  if (!W)
    return false;
  // Starts at zero so that the variables get defined values when nothing is crossed. Without a
  // wall constructor the function has already returned and they keep what they held.
  TVector3f Out{0, 0, 0};
  const bool Crossed = W->SegmentIntersectsWalls({AX0, 0, AY0}, {AX1, 0, AY1}, Out);
  AXRes.Set(Out.X);
  AYRes.Set(Out.Z);
  return Crossed;
}

void ScrGetWallNearestPoint(Single AX, Single AY, TDSVar<Single> AResX, TDSVar<Single> AResY)
{
  TVector3f P;
  // Without walls the point is (0, 0), which could also be a real answer. The variant below
  // returns the index too, and its -1 settles the question.
  WdNearestWall(AX, AY, P);
  AResX.Set(P.X);
  AResY.Set(P.Z);
}

void ScrGetWallNearestPointAndIndex(Single AX, Single AY, TDSVar<Single> AResX, TDSVar<Single> AResY, TDSVar<Integer> AIndex)
{
  TVector3f P;
  AIndex.Set(WdNearestWall(AX, AY, P));
  AResX.Set(P.X);
  AResY.Set(P.Z);
}

bool ScrIsPointInsideCastle(Single AX, Single AY)
{
  const TXWallConstructor* W = WdWalls();
  return W && W->IsPointInsideCastle({AX, 0, AY});
}

// ---- patterns

namespace {

TXPatternCollection* WdPatterns()
{
  const TXProject* P = WdProject();
  return P && P->Resource() ? P->Resource()->PatternCollection() : nullptr;
}

void WdStand(Integer APlayer, const String& APattern, Single AX, Single AZ, Single AAngle, bool AWithAngle, Single AMin,
             Single AMax)
{
  const TXProject* P = WdProject();
  const TXPatternCollection* C = WdPatterns();
  TXPattern* Pattern = C ? C->FindByName(APattern) : nullptr;
  TXPlayer* Player = WdHost().CastPlayer(APlayer);
  // The generator, the pattern and the player must all be found, or nothing is placed; the script
  // gets no sign of the failure.
  if (P && P->MapGen() && Pattern && Player)
    P->MapGen()->StandPattern(Pattern, Player, AX, AZ, AAngle, AWithAngle, AMin, AMax);
}

} // namespace

void ScrLoadPatterns(bool ABin, bool AObj)
{
  if (TXPatternCollection* C = WdPatterns())
    C->LoadPatterns(ABin, AObj);
}

void ScrUnloadPatterns(bool ABin, bool AObj)
{
  if (TXPatternCollection* C = WdPatterns())
    C->UnloadPatterns(ABin, AObj);
}

void ScrStandPatternWithAngle(Integer APlayer, const String& APattern, Single AX, Single AZ, Single AAngle, Single AMin,
                              Single AMax)
{
  WdStand(APlayer, APattern, AX, AZ, AAngle, true, AMin, AMax);
}

void ScrStandPattern(Integer APlayer, const String& APattern, Single AX, Single AZ, Single AAngle)
{
  // The angle is still passed on, but with the flag off, and the two limits are fixed at 0 and 90
  // where the other variant takes them from the script.
  WdStand(APlayer, APattern, AX, AZ, AAngle, false, 0, 90);
}

// ---- terrain editing

void ScrRaiseTerrain(Integer AX, Integer AY, bool ARound, Integer AR, Single ADelta)
{
  if (TXTerrain* T = WdTerrain())
    T->RaiseBrush(AX, -AY, ADelta, WdBrushRadius(AR), ARound);
}

void ScrLowerTerrain(Integer AX, Integer AY, bool ARound, Integer AR, Single ADelta)
{
  if (TXTerrain* T = WdTerrain())
    T->LowerBrush(AX, -AY, ADelta, WdBrushRadius(AR), ARound);
}

void ScrPlateauTerrain(Integer AX, Integer AY, bool ARound, Integer AR, bool AReproduce)
{
  if (TXTerrain* T = WdTerrain())
    T->PlateauBrush(AX, -AY, AReproduce, WdBrushRadius(AR), ARound);
}

void ScrSmoothTerrain(Integer AX, Integer AY, bool ARound, Integer AR)
{
  if (TXTerrain* T = WdTerrain())
    T->SmoothBrush(AX, -AY, WdBrushRadius(AR), ARound);
}

void ScrRandomHeightTerrain(Integer AX, Integer AY, bool ARound, Integer AR, Single ADelta)
{
  if (TXTerrain* T = WdTerrain())
    T->RandomHeightBrush(AX, -AY, ADelta, WdBrushRadius(AR), ARound);
}

void ScrPaintTerrain(Single AX, Single AY, Integer ATile, Integer ACliff, Integer AWater, bool ARamp, Integer ACliffApply,
                     Integer ALevel, Integer ASize, bool ARound, bool AReproduce)
{
  TXTerrain* T = WdTerrain();
  // Positions are fractional here and go to the brush without the change of sign that the vertex
  // brushes need. Infinite or NaN positions are turned away first.
  if (!T || !std::isfinite(AX) || !std::isfinite(AY))
    return;
  TXPaintBrush B;
  // Going through Byte keeps the low eight bits, which are then read as signed, so a script may
  // write either -1 or 255 for the same value. The cliff, water and level settings work alike.
  B.tileBrush = ShortInt(Byte(ATile));
  B.cliffBrush = ShortInt(Byte(ACliff));
  B.waterBrush = ShortInt(Byte(AWater));
  B.ramp = ARamp ? 1 : 0;
  B.cliffApply = Byte(ACliffApply);
  B.level = ShortInt(Byte(ALevel));
  B.size = Byte(ASize);
  B.round = ARound ? 1 : 0;
  T->Paint(B, AReproduce, AX, AY);
}

void ScrMapGeneratorSmoothTiles()
{
  const TXProject* P = WdProject();
  if (TXMapGenerator* G = P ? P->MapGen() : nullptr) {
    // The order matters: Prepare sets up what SmoothTiles works on, and FreeGrids releases it only
    // when the smoothing is done.
    G->Prepare();
    G->SmoothTiles();
    G->FreeGrids();
  }
}

// Why clamped (passes to 64, a finite radius to twice the terrain's side): a script cannot hang the game.
void ScrMapGeneratorSmoothTerrain(Integer AX, Integer AY, Integer APasses, Single ARadius)
{
  const TXProject* P = WdProject();
  TWdGrid Grid;
  TXMapGenerator* G = P ? P->MapGen() : nullptr;
  // A NaN radius would pass unchanged through the std::min below, so it is refused here along with
  // infinite ones. The grid is fetched only for the terrain's size.
  if (!G || !WdGrid(Grid) || !std::isfinite(ARadius))
    return;
  // Beyond twice the terrain's side every vertex is in reach; the cut keeps the reach an integer.
  const Single Radius = std::min(ARadius, Single(2 * std::max(Grid.TW, Grid.TH)));
  // Why pass by pass: the running script's time budget, which ends a script that runs too long,
  // also bounds a pass count of any size (a host call that never returned would hold the game).
  for (Integer Pass = 0; Pass < APasses && !TDSRunBudget::Expired(); ++Pass)
    G->SmoothTerrain(AX, AY, 1, Radius);
}

void ScrTerrainUpdate(bool ATerrain, bool AHorizon)
{
  TXTerrain* T = WdTerrain();
  // Without a terrain the horizon is not refreshed either, even if the script asks for it alone.
  if (!T)
    return;
  if (ATerrain)
    T->UpdateAll();
  const TXProject* P = WdProject();
  // The two flags work independently, and the horizon is looked up only when it is asked for.
  TXHorizonRender* H = AHorizon && P && P->RenderTree() ? P->RenderTree()->HorizonRender() : nullptr;
  if (H && H->Enabled() && H->HeightField()) {
    // The height field is marked as changed before the update, so that the horizon texture is
    // built from the present heights.
    H->HeightField()->TextureChanged = true;
    H->UpdateHorizonTexture();
  }
}
