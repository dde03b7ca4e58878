// lod_actor.cpp - the level-of-detail actor: variants, levels, drawing, imposters, distances and
// ray casts. The description file is in lod_actor_file.cpp, the pooled batch in lod_actor_batch.cpp.
#include "qvrbase/mesh/lod_actor.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Draws an actor from variants, each holding levels of detail ordered by distance, each level
// pointing at reference-counted mesh data. Choosing a variant or level only stores an index and
// drops the cached level; GetCurrentLODActorItem looks it up again, and the mesh, handle and
// display list getters go through it. RenderCurrent prepares a variant once, applies the distance
// limits, may coarsen the level for passes without colour, and then draws. Imposters and ray casts
// work on a given variant rather than on the selected level. Variants can be shared by several
// actors, so changes to their levels show in all of them.
const TVector3f cLODUnitMin{-0.5f, -0.5f, -0.5f}, cLODUnitMax{0.5f, 0.5f, 0.5f};

// The world point APoint in the actor's own space and back.
TVector4f LODToLocal(TXLODActor& AActor, const TVector4f& APoint) { return AActor.WorldToLocal(APoint); }

// Returns the first morphable object in list order, or nullptr when the list holds none; the
// caller must check.
TMorphableMeshObject* LODFirstMorphable(TMeshObjectList& AList)
{
  for (Integer I = 0; I < AList.Count(); ++I)
    if (auto* M = dynamic_cast<TMorphableMeshObject*>(AList.GetMeshObject(I)))
      return M;
  return nullptr;
}

} // namespace

// ---- TXLODActorItem ----

const TMetaClass& TXLODActorItem::StaticClass()
{
  static const TMetaClass M("TXLODActorItem", &TPersistent::StaticClass(), nullptr);
  return M;
}

// A level without meshes points at the shared empty data instead of nullptr, because MeshObjects
// and ListMode use FMeshData without a check.
TXLODActorItem::TXLODActorItem(TXLODActorCollection* AOwner, Integer AIndex)
    : FOwner(AOwner), FIndex(AIndex), FMeshData(GetEmptyMeshObjectsData())
{
  FDistanceMax.Set(1000);
}

TXLODActorItem::~TXLODActorItem() { ReleaseMeshData(); }

Cardinal TXLODActorItem::GeometryList() const { return FGeometryList ? FGeometryList->Name() : 0; }

// Gives back the GL name but keeps the handle object. GetDisplayList finds the name gone,
// allocates another and compiles the level again.
void TXLODActorItem::ReleaseGeometryList()
{
  if (FGeometryList)
    FGeometryList->ReleaseName();
  FGeometryListValid = false;
}

TXLODActor* TXLODActorItem::Actor() const { return FOwner ? FOwner->Owner() : nullptr; }

TMeshObjectList& TXLODActorItem::MeshObjects() const { return FMeshData->MeshObjects(); }

Integer TXLODActorItem::ListMode() const { return FMeshData->ListMode; }

// The field is set to the empty data before the old data is released, so the level never points at
// data that may just have been freed.
void TXLODActorItem::ReleaseMeshData()
{
  TXMeshObjectsData* Data = FMeshData;
  FMeshData = GetEmptyMeshObjectsData();
  FOwnsData = false;
  TXMeshObjectsData::Release(Data);
}

// Takes one reference on AData and marks the level as owner, which lets ResetCaches free the
// display lists of that data. With nullptr the level stays on the empty data.
void TXLODActorItem::SetMeshData(TXMeshObjectsData* AData)
{
  ReleaseMeshData();
  FGeometryListValid = false;
  if (!AData)
    return;
  FMeshData = AData;
  AData->AddRef();
  FOwnsData = true;
  if (TXLODActor* A = Actor())
    A->ForgetLevel();
}

// An empty name or a missing file returns quietly, and the level keeps the meshes it had.
void TXLODActorItem::LoadMeshObjectsFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  // Read whole first: the model readers take many small reads.
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadMeshObjects(AFileName, Stream.get());
}

// Shares the library's entry when the file is already there; otherwise creates the data and lets a
// loader fill it. The list mode, tangent and skinning setup below run only for newly created data,
// so a level that shares an entry takes it as the first load left it, whatever its own settings
// say.
void TXLODActorItem::LoadMeshObjects(const String& AFileName, TStream* AStream)
{
  TXLODActor* A = Actor();
  if (AFileName.empty() || !A)
    return;
  // The loader writes through the actor, whose mesh objects are those of the selected level, so
  // this level has to be selected first. The selection is not put back afterwards.
  A->SetActorIndex(FOwner->Index());
  A->SetLODIndex(FIndex);
  // Must come before ReleaseMeshData: the display lists are freed only while FOwnsData is still
  // set and FMeshData is still the old data.
  ResetCaches();
  ReleaseMeshData();
  TXMeshObjectsData* Data = A->MeshObjectsLibrary ? A->MeshObjectsLibrary->FindByFileName(AFileName) : nullptr;
  if (Data) {
    // FOwnsData stays false here, so this level never frees display lists that belong to the
    // shared data.
    FMeshData = Data;
    Data->AddRef();
  } else {
    Data = A->MeshObjectsLibrary ? A->MeshObjectsLibrary->AddMeshData(A, AFileName) : new TXMeshObjectsData(A, AFileName, nullptr);
    Data->AddRef();
    FMeshData = Data;
    FOwnsData = true;
    // Mode 1 is for levels that begin at or beyond the pool distance: with a pool distance of 30,
    // a level starting at 30 gets 1 and one starting at 0 gets 0. The two skinning interpolations
    // override either with 2.
    Data->ListMode = A->MeshPooled && A->MeshPoolMinDist() <= DistanceMin() ? 1 : 0;
    if (FrameInterpolation == afpSkin || FrameInterpolation == afpLSkin)
      Data->ListMode = 2;
    try {
      // The actor's mesh objects are the level's now: the loader fills the shared data.
      const std::unique_ptr<TVectorFile> Loader = A->CreateLoader(AFileName);
      Loader->SetFrameStep(ScaleFrames);
      A->RunLoader(*Loader, AStream);
    } catch (...) {
      // A failed load leaves the level on the empty data rather than on half-filled meshes; the
      // actor's cached level is dropped and the exception goes on to the caller.
      ReleaseMeshData();
      A->ForgetLevel();
      throw;
    }
    TMeshObjectList& List = Data->MeshObjects();
    if (TangentSpace) {
      // The texture units are set before the build. The simpler builder is taken when the level
      // asks for it, when the list mode is 0 or when a tangent space file is named.
      List.SetBinormalSetAll(BinormalsTexCoordIndex);
      List.SetTangentSetAll(TangentsTexCoordIndex);
      if (TangentSpaceFake || Data->ListMode == 0 || !TangentSpaceFileName.empty())
        List.BuildFakeTangentSpaceAll();
      else
        List.BuildTangentSpaceAll();
    }
    if (Data->ListMode == 2) {
      List.SetWeightUnitAll(WeightsTexCoordIndex);
      List.SetBoneIndexUnitAll(MatIndicesTexCoordIndex);
      List.SetBoneCountUnitAll(NumBonesTexCoordIndex);
    }
  }
  FMeshFileName = AFileName;
  A->ForgetLevel();
  // Makes the next RenderCurrent run PrepareDisplayLists again for the whole variant.
  if (FOwner)
    FOwner->Prepared = false;
}

// Forgets what was derived from the points: display lists, extents, half extents and barycenter.
// Call it after every change of the geometry, as the centering and scaling methods do. The level's
// own list keeps its GL name and is only marked for compiling again.
void TXLODActorItem::ResetCaches()
{
  if (FOwnsData && FMeshData)
    FMeshData->FreeDisplayLists();
  FGeometryListValid = false;
  FHalfExtentsDone = FExtentsDone = FBarycenterDone = false;
}

// The first match decides: the actor's custom box, a unit box for an empty level, then the first
// mesh object alone. For that object the last skeleton frame or the last morph target is measured
// if there is one, otherwise the object itself. Further mesh objects do not widen the box.
void TXLODActorItem::ComputeExtents()
{
  TXLODActor* A = Actor();
  TMeshObjectList& List = MeshObjects();
  if (A && A->CustomExtents) {
    FExtentsMin = A->CustomExtentsMin;
    FExtentsMax = A->CustomExtentsMax;
  } else if (List.Count() == 0) {
    FExtentsMin = cLODUnitMin;
    FExtentsMax = cLODUnitMax;
  } else {
    TMeshObject* First = List.GetMeshObject(0);
    auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(First);
    auto* Morph = dynamic_cast<TMorphableMeshObject*>(First);
    const Integer Frames = List.TargetCountCache();
    if (Skinned && Frames > 0) {
      Skinned->GetFrameExtents(Frames - 1, FExtentsMin, FExtentsMax);
    } else if (A && A->Reference() == aarMorph && Morph && Morph->TargetList().Count() > 0) {
      TMeshMorphTarget* Last = Morph->TargetList().GetTarget(Morph->TargetList().Count() - 1);
      Last->UpdateCachedExtents();
      FExtentsMin = Last->ExtentMin();
      FExtentsMax = Last->ExtentMax();
    } else {
      First->GetExtents(FExtentsMin, FExtentsMax);
    }
    if (A && A->Reference() == aarTransform && A->TransformationFrameList().GetTransformCount() > 0) {
      const Integer Identity = A->GetIdentityTLFFrame();
      // Uses the frame just before the identity frame: identity frame 10 gives 9, and 0 stays 0.
      const Integer LastFrame = std::max(0, Identity - 1);
      const TMatrix4f M = A->GetTLFMatrix(LastFrame);
      // Separate results keep the inputs unchanged while they are being transformed.
      TVector3f Min, Max;
      Vec3TransformPoint(FExtentsMin, M, Min);
      Vec3TransformPoint(FExtentsMax, M, Max);
      FExtentsMin = Min;
      FExtentsMax = Max;
    }
  }
  FExtentsDone = true;
}

void TXLODActorItem::GetExtents(TVector3f& AMin, TVector3f& AMax)
{
  if (!FExtentsDone)
    ComputeExtents();
  AMin = FExtentsMin;
  AMax = FExtentsMax;
}

TVector3f TXLODActorItem::GetExtentsMax()
{
  TVector3f Min, Max;
  GetExtents(Min, Max);
  return Max;
}

// Measures the larger reach on each axis from the origin, not from the middle of the box: a box
// from -1 to 3 gives 3, not 2. A box built from the result around the origin therefore encloses
// the extents. Cached until ResetCaches.
TVector3f TXLODActorItem::GetHalfExtents()
{
  if (!FHalfExtentsDone) {
    TVector3f Min, Max;
    GetExtents(Min, Max);
    for (int I = 0; I < 3; ++I)
      FHalfExtents[I] = std::max(std::fabs(Min[I]), std::fabs(Max[I]));
    FHalfExtentsDone = true;
  }
  return FHalfExtents;
}

// Every mesh object adds its share to one sum and one count, so larger objects weigh more than an
// average of object centres would allow. With nothing counted the result is the origin, which
// avoids a division by zero.
TVector3f TXLODActorItem::GetBarycenter()
{
  if (!FBarycenterDone) {
    TVector3f Sum{};
    Integer Count = 0;
    TMeshObjectList& List = MeshObjects();
    for (Integer I = 0; I < List.Count(); ++I)
      List.GetMeshObject(I)->AddToBarycenter(Sum, Count);
    FBarycenter = Count > 0 ? TVector3f{Sum.X / Single(Count), Sum.Y / Single(Count), Sum.Z / Single(Count)} : TVector3f{};
    FBarycenterDone = true;
  }
  return FBarycenter;
}

// AFrame counts frames of the actor, which has ScaleFrames of them for each stored one. A morph
// frame outside the target list falls back to the extents of the object itself; a skeleton frame
// is passed on without a range check.
void TXLODActorItem::GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax)
{
  TMeshObjectList& List = MeshObjects();
  if (List.Count() == 0) {
    AMin = cLODUnitMin;
    AMax = cLODUnitMax;
    return;
  }
  // With ScaleFrames 4, frame 10 reads stored frame 2. The lower bound of 1 prevents a division by
  // zero.
  const Integer F = AFrame / std::max(ScaleFrames, 1);
  TMeshObject* First = List.GetMeshObject(0);
  if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(First)) {
    Skinned->GetFrameExtents(F, AMin, AMax);
  } else if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(First);
             Morph && F >= 0 && F < Morph->TargetList().Count()) {
    TMeshMorphTarget* T = Morph->TargetList().GetTarget(F);
    T->UpdateCachedExtents();
    AMin = T->ExtentMin();
    AMax = T->ExtentMax();
  } else {
    First->UpdateCachedExtents();
    AMin = First->ExtentMin();
    AMax = First->ExtentMax();
  }
}

// Tests every triangle of the level in the actor's space and keeps the nearest hit. AEnd gives
// only the direction, so a hit beyond it counts too. The outputs are written only when something
// was hit.
bool TXLODActorItem::RayCast(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint)
{
  TXLODActor* A = Actor();
  if (!A)
    return false;
  const TVector4f S = LODToLocal(*A, AStart);
  const TVector4f E = LODToLocal(*A, AEnd);
  TVector4f Dir;
  Vec4SubXYZ(E, S, Dir);
  // Equal start and end points give no direction to normalize.
  if (Vec3Length(Dir) <= 0)
    return false;
  Vec4NormalizeInPlace(Dir);
  const std::unique_ptr<TAffineVectorList> Triangles = MeshObjects().CollectTriangles(nullptr, nullptr);
  bool Hit = false;
  Single Best = 0;
  TVector3f BestPoint{}, BestNormal{};
  const TVector3f Origin{S.X, S.Y, S.Z}, D{Dir.X, Dir.Y, Dir.Z};
  // Three points make a triangle and an incomplete last group is ignored: with 7 points only the
  // groups starting at 0 and 3 are tested.
  for (Integer I = 0; Triangles && I + 2 < Triangles->Count(); I += 3) {
    const TVector3f& V0 = (*Triangles)[I];
    const TVector3f& V1 = (*Triangles)[I + 1];
    const TVector3f& V2 = (*Triangles)[I + 2];
    TVector3f E1, E2, P, Q, T;
    Vec3Sub(V1, V0, E1);
    Vec3Sub(V2, V0, E2);
    Vec3Cross(D, E2, P);
    const Single Det = Vec3Dot(E1, P);
    // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
    // area; dividing by it would give useless values. The sign is not tested, so both faces can be
    // hit.
    if (std::fabs(Det) < 1e-12f)
      continue;
    const Single Inv = 1 / Det;
    Vec3Sub(Origin, V0, T);
    const Single U = Vec3Dot(T, P) * Inv;
    // U and V are the hit's weights along the two edges. The point is inside while neither is
    // negative and their sum is at most 1: U 0.5 with V 0.6 sums to 1.1 and is rejected.
    if (U < 0 || U > 1)
      continue;
    Vec3Cross(T, E1, Q);
    const Single V = Vec3Dot(D, Q) * Inv;
    if (V < 0 || U + V > 1)
      continue;
    const Single Dist = Vec3Dot(E2, Q) * Inv;
    // A negative distance lies behind the start of the ray.
    if (Dist < 0)
      continue;
    const TVector3f Point{Origin.X + D.X * Dist, Origin.Y + D.Y * Dist, Origin.Z + D.Z * Dist};
    const Single D2 = Vec3DistanceSquared(Point, Origin);
    if (!Hit || D2 < Best) {
      Hit = true;
      Best = D2;
      BestPoint = Point;
      // The normal follows the winding of the triangle, not the side the ray comes from.
      Vec3Cross(E1, E2, BestNormal);
      Vec3NormalizeInPlace(BestNormal);
    }
  }
  if (!Hit)
    return false;
  if (A->NormalsOrientation() == mnoInvert)
    Vec3NegateInPlace(BestNormal);
  if (APoint)
    *APoint = A->LocalToWorld({BestPoint.X, BestPoint.Y, BestPoint.Z, 1});
  if (ANormal) {
    // Subtracting the transformed origin removes the actor's position from the normal: for an
    // actor at (5, 0, 0) the normal (0, 1, 0) becomes (5, 1, 0) and then (0, 1, 0) again.
    // Normalizing afterwards removes the scale.
    const TVector4f N0 = A->LocalToWorld({0, 0, 0, 1});
    TVector4f N = A->LocalToWorld({BestNormal.X, BestNormal.Y, BestNormal.Z, 1});
    Vec4SubXYZ(N, N0, N);
    Vec4NormalizeInPlace(N);
    *ANormal = N;
  }
  return true;
}

// ---- TXLODActorCollection ----

const TMetaClass& TXLODActorCollection::StaticClass()
{
  static const TMetaClass M("TXLODActorCollection", &TPersistent::StaticClass(), nullptr);
  return M;
}

TXLODActorCollection::TXLODActorCollection(TXLODActor* AOwner, Integer AIndex) : FOwner(AOwner), FIndex(AIndex) {}

TXLODActorCollection::~TXLODActorCollection() { Clear(); }

void TXLODActorCollection::SetIndex(Integer AValue) { FIndex = AValue; }

// The new level's index is the count before it is added, so it equals its position. The returned
// pointer stays valid while further levels are added, since the list holds pointers; the variant
// keeps ownership.
TXLODActorItem* TXLODActorCollection::AddLODItem()
{
  FLevels.push_back(std::make_unique<TXLODActorItem>(this, Integer(FLevels.size())));
  Prepared = false;
  return FLevels.back().get();
}

// An index out of range is ignored. An actor may still cache the deleted level, so go through
// TXLODActor::DeleteLODItem, which also clears that pointer.
void TXLODActorCollection::DeleteLODItem(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return;
  // The octree takes its box from level 0, so it goes with that level and is built again on the
  // next request.
  if (AIndex == 0)
    FOctree.reset();
  FLevels.erase(FLevels.begin() + AIndex);
  // Indices must equal positions, because LoadMeshObjects selects its level in the actor by index.
  for (Integer I = 0; I < Count(); ++I)
    FLevels[size_t(I)]->SetIndex(I);
  Prepared = false;
}

TXLODActorItem* TXLODActorCollection::GetLODItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FLevels[size_t(AIndex)].get() : nullptr;
}

// Compares for exact equality, so a level is found only with the very distances it was given.
TXLODActorItem* TXLODActorCollection::FindLODItem(Single AMin, Single AMax) const
{
  for (const auto& L : FLevels)
    if (L->DistanceMin() == AMin && L->DistanceMax() == AMax)
      return L.get();
  return nullptr;
}

void TXLODActorCollection::Clear()
{
  FOctree.reset();
  // The imposters are only detached from the builder here; they live on until their requests are
  // released.
  if (FImposterBuilder)
    FImposterBuilder->UnregisterAll();
  while (!FLevels.empty())
    FLevels.pop_back();
  Prepared = false;
}

// Mesh data lists are freed only by the levels that own them, while each level frees its own
// geometry list. Clearing Prepared makes the next draw set the variant up again.
void TXLODActorCollection::ReleaseHandles()
{
  for (const auto& L : FLevels) {
    if (L->OwnsMeshData())
      L->MeshData()->FreeDisplayLists();
    L->ReleaseGeometryList();
  }
  Prepared = false;
}

void TXLODActorCollection::InvalidateGeometryLists()
{
  for (const auto& L : FLevels)
    L->InvalidateGeometryList();
}

// Searches from the farthest level down and takes the first whose start is reached, so the levels
// must be in ascending order. With starts 0, 20 and 50, distance 30 arrives as 900, misses 2500,
// reaches 400 and gives level 1. A distance nearer than every start gives the last level, and an
// empty variant gives -1.
Integer TXLODActorCollection::LODForSqrDistance(Single AD2) const
{
  if (FLevels.empty())
    return -1;
  for (Integer I = Count() - 1; I >= 0; --I)
    if (AD2 >= FLevels[size_t(I)]->DistanceMin2())
      return I;
  return Count() - 1;
}

// As LODForSqrDistance, but nothing matches below the pool distance, so the last level is returned
// there. With starts 0, 20 and 50 and a pool distance of 40, distance 30 gives 900, below 1600,
// and hence level 2.
Integer TXLODActorCollection::LODForPooledDistance(Single AD2) const
{
  if (FLevels.empty())
    return -1;
  const Single Pool2 = FOwner ? FOwner->MeshPoolMinDist2() : 0;
  for (Integer I = Count() - 1; I >= 0; --I)
    if (AD2 >= FLevels[size_t(I)]->DistanceMin2() && AD2 >= Pool2)
      return I;
  return Count() - 1;
}

TVector3f TXLODActorCollection::GetHalfExtents()
{
  return FLevels.empty() ? cLODUnitMax : FLevels[0]->GetHalfExtents();
}

void TXLODActorCollection::GetExtents(TVector3f& AMin, TVector3f& AMax)
{
  if (FLevels.empty()) {
    AMin = cLODUnitMin;
    AMax = cLODUnitMax;
    return;
  }
  FLevels[0]->GetExtents(AMin, AMax);
}

void TXLODActorCollection::GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax)
{
  if (FLevels.empty()) {
    AMin = cLODUnitMin;
    AMax = cLODUnitMax;
    return;
  }
  FLevels[0]->GetFrameExtents(AFrame, AMin, AMax);
}

// Made on the first call and returned again on later ones. It has no component owner because the
// variant's own pointer frees it.
TQVRStaticImposterBuilder* TXLODActorCollection::CreateImposterBuilder()
{
  if (!FImposterBuilder)
    FImposterBuilder = std::make_unique<TQVRStaticImposterBuilder>(nullptr);
  return FImposterBuilder.get();
}

// Built on the first request and then returned as it is, so centre and scale the meshes before
// asking for it. The triangles come from the collision level, the box from level 0. Nullptr when
// the variant has no levels.
TOctree* TXLODActorCollection::Octree()
{
  if (FOctree || FLevels.empty())
    return FOctree.get();
  Integer Level = CollisionMeshIndex;
  if (Level < 0 || Level >= Count()) {
    DebugLog(Format("LOD actor variant \"%s\": collision mesh index %d names no level; level 0 is used", Name, Level));
    Level = 0;
  }
  const std::unique_ptr<TAffineVectorList> Triangles = FLevels[size_t(Level)]->MeshObjects().CollectTriangles(nullptr, nullptr);
  TVector3f Min, Max;
  FLevels[0]->GetExtents(Min, Max);
  FOctree = std::make_unique<TOctree>();
  const TAffineVectorList NoTriangles;
  // A level without triangles still gets a tree, an empty one, so the build is not repeated on
  // every request.
  FOctree->Build(Min, Max, Triangles ? *Triangles : NoTriangles, 3);
  return FOctree.get();
}

// ---- TXLODActor ----

const TMetaClass& TXLODActor::StaticClass()
{
  using C = TXLODActor;
  // Why lambdas: several settings are plain fields; the squared distances are read-only.
  static const TMetaClass M(
      "TXLODActor", &TXBaseActor::StaticClass(), FactoryOf<TXLODActor>(),
      {IntegerProperty<C>("LODCount", &C::LODCount, nullptr),
       IntegerProperty<C>("LODIndex", &C::LODIndex, &C::SetLODIndex, 0),
       IntegerProperty<C>("DirectLODIndex", &C::LODIndex, &C::SetDirectLODIndex, 0),
       IntegerProperty<C>("ActorCount", &C::ActorCount, nullptr),
       IntegerProperty<C>("ActorIndex", &C::ActorIndex, &C::SetActorIndex, 0),
       IntegerProperty<C>("DirectActorIndex", &C::ActorIndex, &C::SetDirectActorIndex, 0),
       StringProperty<C>("ActorName", &C::ActorName, &C::SetActorName),
       FloatProperty<C>("SqrDistanceToCamera", [](const C& A) { return A.SqrDistanceToCamera; },
                        [](C& A, Single V) { A.SqrDistanceToCamera = V; }),
       FloatProperty<C>("DistanceMax", &C::DistanceMax, &C::SetDistanceMax, 50.0),
       FloatProperty<C>("DistanceMax2", &C::DistanceMax2, nullptr),
       // The current level is looked up (and cached) on reading, as the actor itself does.
       ObjectProperty<C>("CurrentLODActorItem", [](const C& A) { return const_cast<C&>(A).GetCurrentLODActorItem(); }, nullptr),
       ObjectProperty<C>("CurrentLODActorCollection", &C::GetCurrentLODActorCollection, nullptr),
       StringProperty<C>("LibActorName", [](const C& A) { return A.LibActorName; },
                         [](C& A, const String& V) { A.LibActorName = V; }),
       StringProperty<C>("FileNameTransformationFrameList", &C::FileNameTransformationFrameList, nullptr),
       ObjectProperty<C>("MeshObjectsLibrary", [](const C& A) { return A.MeshObjectsLibrary; }, nullptr),
       FloatProperty<C>("HorizonRadiusFactor", [](const C& A) { return A.HorizonRadiusFactor; },
                        [](C& A, Single V) { A.HorizonRadiusFactor = V; }, 1.0),
       IntegerProperty<C>("SortID", [](const C& A) { return A.SortID; }, [](C& A, Integer V) { A.SortID = V; }, 0),
       BooleanProperty<C>("MeshPooled", [](const C& A) { return A.MeshPooled; }, [](C& A, bool V) { A.MeshPooled = V; },
                          false),
       EnumProperty<C>("MeshChildPooled", {"poNone", "poLibMat", "poFull"}, [](const C& A) { return A.MeshChildPooled; },
                       [](C& A, TXPoolOption V) { A.MeshChildPooled = V; }, poNone),
       FloatProperty<C>("MeshPoolMinDist", &C::MeshPoolMinDist, &C::SetMeshPoolMinDist),
       FloatProperty<C>("MeshPoolMinDist2", &C::MeshPoolMinDist2, nullptr),
       FloatProperty<C>("MeshPoolMaxDist", &C::MeshPoolMaxDist, &C::SetMeshPoolMaxDist),
       FloatProperty<C>("MeshPoolMaxDist2", &C::MeshPoolMaxDist2, nullptr),
       FloatProperty<C>("MeshPoolMinDistIM2", [](const C& A) { return A.MeshPoolMinDistIM2; },
                        [](C& A, Single V) { A.MeshPoolMinDistIM2 = V; }),
       FloatProperty<C>("MeshPoolMaxDistIM2", [](const C& A) { return A.MeshPoolMaxDistIM2; },
                        [](C& A, Single V) { A.MeshPoolMaxDistIM2 = V; }),
       FloatProperty<C>("MeshChildPoolMaxDist", &C::MeshChildPoolMaxDist, &C::SetMeshChildPoolMaxDist),
       FloatProperty<C>("MeshChildPoolMaxDist2", &C::MeshChildPoolMaxDist2, nullptr),
       ObjectProperty<C>("ShaderLODList", [](const C& A) { return &const_cast<C&>(A).ShaderLODList(); }, nullptr),
       ObjectProperty<C>("DynamicUniforms", [](const C& A) { return &const_cast<C&>(A).DynamicUniforms(); }, nullptr),
       IntegerProperty<C>("AAGroup", [](const C& A) { return A.AAGroup; }, [](C& A, Integer V) { A.AAGroup = V; }, -1),
       ObjectProperty<C>("LibItemOwner", [](const C& A) { return A.LibItemOwner; }, nullptr)});
  return M;
}

TXLODActor::TXLODActor(TComponent* AOwner)
    : TXBaseActor(AOwner), FShaderLODList(std::make_unique<TXShaderLODList>()),
      FDynamicUniforms(std::make_unique<TXDynamicUniforms>())
{
  MeshDataChanged();
  ResetLODSettings();
  SetAnimations(std::make_shared<TXAnimations>());
}

TXLODActor::~TXLODActor() { DeleteAllActors(); }

// Puts the selection, distances, pooling and shader settings back to their defaults. The variants,
// AAGroup and the custom extents are left alone.
void TXLODActor::ResetLODSettings()
{
  FActorIndex = 0;
  FLODIndex = 0;
  FCurrentLevel = nullptr;
  SqrDistanceToCamera = 0;
  FDistanceMax.Set(50);
  HorizonRadiusFactor = 1;
  SortID = 0;
  MeshPooled = false;
  MeshChildPooled = poNone;
  FMeshPoolMinDist.Set(0);
  FMeshPoolMaxDist.Set(0);
  FMeshChildPoolMaxDist.Set(0);
  MeshPoolMinDistIM2 = MeshPoolMaxDistIM2 = 0;
  FShaderLODList->Clear();
  FShaderLODList->Enabled = false;
  FShaderLODList->ChildPooled = poNone;
  FDynamicUniforms->Clear();
  ShaderLODsPrepared = false;
  FFileNameTransformationFrameList.clear();
}

// A source of another class has only its base part copied. The shared variants keep the actor that
// added them as their owner, so TXLODActorItem::Actor still answers with that one and not with
// this actor.
void TXLODActor::Assign(const TPersistent* ASource)
{
  TXBaseActor::Assign(ASource);
  const auto* Other = dynamic_cast<const TXLODActor*>(ASource);
  if (!Other || Other == this)
    return;
  // Why shared: the variants hold the loaded levels; both actors draw the same ones and the last
  // of them frees them.
  FActorList = Other->FActorList;
  FActorIndex = Other->FActorIndex;
  FLODIndex = Other->FLODIndex;
  // The copied pointer stays valid because it points into a variant that both actors now hold.
  FCurrentLevel = Other->FCurrentLevel;
  SqrDistanceToCamera = Other->SqrDistanceToCamera;
  FDistanceMax = Other->FDistanceMax;
  HorizonRadiusFactor = Other->HorizonRadiusFactor;
  SortID = Other->SortID;
  MeshPooled = Other->MeshPooled;
  MeshChildPooled = Other->MeshChildPooled;
  FMeshPoolMinDist = Other->FMeshPoolMinDist;
  FMeshPoolMaxDist = Other->FMeshPoolMaxDist;
  FMeshChildPoolMaxDist = Other->FMeshChildPoolMaxDist;
  MeshPoolMinDistIM2 = Other->MeshPoolMinDistIM2;
  MeshPoolMaxDistIM2 = Other->MeshPoolMaxDistIM2;
  FShaderLODList->Assign(*Other->FShaderLODList);
  FDynamicUniforms->Assign(Other->FDynamicUniforms.get());
  ShaderLODsPrepared = Other->ShaderLODsPrepared;
  AAGroup = Other->AAGroup;
  CustomExtents = Other->CustomExtents;
  CustomExtentsMin = Other->CustomExtentsMin;
  CustomExtentsMax = Other->CustomExtentsMax;
}

void TXLODActor::FreeGLHandles()
{
  for (const auto& V : FActorList)
    V->ReleaseHandles();
  TXBaseActor::FreeGLHandles();
}

String TXLODActor::GetInfoText() { return LibActorName + "(" + IntToStr(FLODIndex) + ")"; }

// Taken from level 0 of the variant whichever level is selected, so the dimensions do not jump
// when the level changes.
TVector4f TXLODActor::GetUnscaledDimensions()
{
  if (TXLODActorCollection* V = GetCurrentLODActorCollection()) {
    const TVector3f H = V->GetHalfExtents();
    return {H.X, H.Y, H.Z, 0};
  }
  return TQVRBaseMesh::GetUnscaledDimensions();
}

TMeshObjectList* TXLODActor::GetMeshObjects()
{
  if (TXLODActorItem* L = GetCurrentLODActorItem())
    return &L->MeshObjects();
  return TQVRBaseMesh::GetMeshObjects();
}

std::vector<Cardinal>& TXLODActor::GetHandleList()
{
  // The empty data is passed over because all unloaded levels share it: handles stored there would
  // appear in every one of them.
  if (TXLODActorItem* L = GetCurrentLODActorItem())
    if (L->MeshData() != GetEmptyMeshObjectsData())
      return L->MeshData()->Handles();
  return TXBaseActor::GetHandleList();
}

Cardinal TXLODActor::GetDisplayList(TQVRRenderContextInfo& ARci)
{
  TXLODActorItem* L = RenderOptimizeOptions().Contains(baroCompileFrameOnRequest) ? nullptr : GetCurrentLODActorItem();
  if (!L)
    return TXBaseActor::GetDisplayList(ARci);
  // Why: one list held by the actor would show whichever level was compiled first on every
  // level; each level keeps its own, compiled once and called on every later draw.
  if (!L->FGeometryList)
    L->FGeometryList = std::make_unique<TQVRListHandle>();
  TQVRListHandle& List = *L->FGeometryList;
  // A list marked invalid keeps its name and is compiled again under it; only a released list
  // needs a new name.
  if (List.Name() && L->FGeometryListValid)
    return List.Name();
  if (!List.Name())
    List.AllocateName();
  if (!List.Name())
    return 0;
  CompileDisplayList(List.Name(), [&] { DrawGeometry(ARci); });
  // Set only after the compile has finished, so a compile that throws is repeated at the next
  // draw.
  L->FGeometryListValid = true;
  return List.Name();
}

void TXLODActor::MarkStructureChanged()
{
  for (const auto& V : FActorList)
    V->InvalidateGeometryLists();
  TXBaseActor::MarkStructureChanged();
}

// Cannot fill the level cache because it is const, so it looks the level up without storing it. 0
// when the indices name no level.
Integer TXLODActor::MeshListMode() const
{
  const TXLODActorItem* L = FCurrentLevel ? FCurrentLevel : GetLODActorItem(FActorIndex, FLODIndex);
  return L ? L->ListMode() : 0;
}

TXLODActorCollection* TXLODActor::AddActor()
{
  FActorList.push_back(std::make_shared<TXLODActorCollection>(this, ActorCount()));
  return FActorList.back().get();
}

// The later variants move down and are renumbered, since RenderForImposter selects a variant by
// its stored index. FActorIndex is not adjusted: it may name another variant afterwards, or none,
// which the getters check.
void TXLODActor::DeleteActor(Integer AIndex)
{
  if (!IsValidActor(AIndex))
    return;
  FActorList.erase(FActorList.begin() + AIndex);
  for (Integer I = 0; I < ActorCount(); ++I)
    FActorList[size_t(I)]->SetIndex(I);
  FCurrentLevel = nullptr;
}

void TXLODActor::DeleteAllActors()
{
  while (!FActorList.empty()) {
    std::shared_ptr<TXLODActorCollection>& Last = FActorList.back();
    // A variant shared with another actor outlives this one: it must not name it any longer.
    if (Last.use_count() > 1 && Last->Owner() == this)
      Last->DetachOwner();
    FActorList.pop_back();
  }
  FCurrentLevel = nullptr;
}

void TXLODActor::DeleteLODItem(Integer AActor, Integer ALevel)
{
  if (IsValidActor(AActor))
    GetActor(AActor)->DeleteLODItem(ALevel);
  FCurrentLevel = nullptr;
}

bool TXLODActor::IsValidActorLOD(Integer AIndex, Integer ALevel) const
{
  return IsValidActor(AIndex) && ALevel >= 0 && ALevel < GetActor(AIndex)->Count();
}

TXLODActorItem* TXLODActor::GetLODActorItem(Integer AIndex, Integer ALevel) const
{
  return IsValidActorLOD(AIndex, ALevel) ? GetActor(AIndex)->GetLODItem(ALevel) : nullptr;
}

// For indices that name no level the mesh objects of the current level are returned instead of
// nullptr.
TMeshObjectList* TXLODActor::GetLODMeshObjects(Integer AIndex, Integer ALevel)
{
  if (TXLODActorItem* L = GetLODActorItem(AIndex, ALevel))
    return &L->MeshObjects();
  return GetMeshObjects();
}

TXLODActorCollection* TXLODActor::FindActorByName(const String& AName) const
{
  for (const auto& V : FActorList)
    if (SameText(V->Name, AName))
      return V.get();
  return nullptr;
}

String TXLODActor::ActorName() const
{
  const TXLODActorCollection* V = GetCurrentLODActorCollection();
  return V ? V->Name : String();
}

// An unknown name leaves the selection as it was.
void TXLODActor::SetActorName(const String& AName)
{
  if (TXLODActorCollection* V = FindActorByName(AName))
    SetActorIndex(V->Index());
}

Integer TXLODActor::LODCount() const
{
  const TXLODActorCollection* V = GetCurrentLODActorCollection();
  return V ? V->Count() : 0;
}

// The index is stored without a range check; the getters test it on use and answer nullptr when it
// is invalid. The cached level must be dropped here, otherwise drawing would go on with the old
// variant.
void TXLODActor::SetActorIndex(Integer AValue)
{
  FActorIndex = AValue;
  FCurrentLevel = nullptr;
}

void TXLODActor::SetLODIndex(Integer AValue)
{
  FLODIndex = AValue;
  FCurrentLevel = nullptr;
}

TXLODActorCollection* TXLODActor::GetCurrentLODActorCollection() const
{
  return IsValidActor(FActorIndex) ? GetActor(FActorIndex) : nullptr;
}

// Fills the cache on the first call after a change of selection. Doing so also sets the actor's
// ScaleFrames to that of the level, so code that restores a saved value must do it after this
// call.
TXLODActorItem* TXLODActor::GetCurrentLODActorItem()
{
  if (!FCurrentLevel && IsValidActorLOD(FActorIndex, FLODIndex)) {
    FCurrentLevel = GetActor(FActorIndex)->GetLODItem(FLODIndex);
    SetScaleFrames(FCurrentLevel->ScaleFrames);
  }
  return FCurrentLevel;
}

TXMeshObjectsData* TXLODActor::GetMeshData()
{
  TXLODActorItem* L = GetCurrentLODActorItem();
  return L ? L->MeshData() : nullptr;
}

// Looks at up to ACount levels beyond the current one and moves on only to a level that begins
// where the chosen one ends or later. With levels 0 to 20 and 20 to 50, a count of 1 goes from
// level 0 to 1, since 400 <= 400; a level starting at 10 would overlap and be passed over.
void TXLODActor::SelectCoarserLOD(Integer ACount)
{
  TXLODActorCollection* V = GetCurrentLODActorCollection();
  if (!V || FLODIndex < 0 || FLODIndex >= V->Count())
    return;
  Integer Choice = FLODIndex;
  Single M = V->GetLODItem(FLODIndex)->DistanceMax2();
  const Integer Last = std::min(FLODIndex + ACount, V->Count() - 1);
  for (Integer I = FLODIndex + 1; I <= Last; ++I)
    if (M <= V->GetLODItem(I)->DistanceMin2()) {
      Choice = I;
      M = V->GetLODItem(I)->DistanceMax2();
    }
  SetLODIndex(Choice);
  GetCurrentLODActorItem();
}

// SqrDistanceToCamera and the level must be set before the call. Preparation comes first, the
// distance limits next, and the level's interpolation is applied last because the level can still
// change in between.
void TXLODActor::RenderCurrent(TQVRRenderContextInfo& ARci)
{
  TXLODActorItem* Level = GetCurrentLODActorItem();
  if (!Level)
    return;
  if (!Level->Owner()->Prepared)
    PrepareDisplayLists(ARci);
  // For actors tagged 300, TagFloat is a squared distance beyond which passes without colour leave
  // the actor out.
  if (ARci.NoColorOutput && Tag() == 300 && SqrDistanceToCamera > TagFloat)
    return;
  // Printing ignores the distance limit.
  if (SqrDistanceToCamera >= DistanceMax2() && ARci.DrawState != dsPrinting)
    return;
  // Passes without colour make do with one level coarser where one follows on. The new choice
  // remains in FLODIndex on return.
  if (ARci.NoColorOutput)
    SelectCoarserLOD(1);
  // Read again because the coarser choice may have replaced the level fetched above.
  Level = GetCurrentLODActorItem();
  if (!Level)
    return;
  SetFrameInterpolation(Level->FrameInterpolation);
  RenderActorPass(ARci);
}

// Compiles the lists of the variant's levels ahead of drawing by selecting each in turn, then
// restores the selection. Without baroCompileFrameOnRequest, or for morph actors whose animations
// are not stored, nothing is compiled.
void TXLODActor::PrepareDisplayLists(TQVRRenderContextInfo& ARci)
{
  TXLODActorCollection* V = GetCurrentLODActorCollection();
  if (!V)
    return;
  const bool Compile = RenderOptimizeOptions().Contains(baroCompileFrameOnRequest) &&
                       ((Reference() == aarMorph && IsAnimationsStored()) || Reference() != aarMorph);
  if (Compile) {
    const Integer Saved = FLODIndex;
    const TActorFrameInterpolation SavedInterpolation = FrameInterpolation();
    for (Integer I = 0; I < V->Count(); ++I) {
      TXLODActorItem* L = V->GetLODItem(I);
      // Comes before the skip below, so skinned levels are precached even when no list is compiled
      // for them.
      if (L->ListMode() == 2)
        if (auto* Skinned = L->MeshObjects().Count() > 0 ? dynamic_cast<TSkinnedMeshObject*>(L->MeshObjects().GetMeshObject(0)) : nullptr)
          Skinned->Precache(ARci, L->TangentSpace, L->HardwareSkinning);
      // No list is made for levels of mode 1, for interpolated ones unless the actor is moved by
      // transformations, or for levels reaching beyond the actor's own maximum distance.
      if (L->ListMode() == 1 || (L->FrameInterpolation != afpNone && Reference() != aarTransform) ||
          L->DistanceMax() > DistanceMax())
        continue;
      SetLODIndex(I);
      GetCurrentLODActorItem();
      SetFrameInterpolation(afpNone);
      GetDisplayList(ARci);
    }
    // The level is looked up right away so that the actor's ScaleFrames belongs to the restored
    // level again.
    SetLODIndex(Saved);
    GetCurrentLODActorItem();
    SetFrameInterpolation(SavedInterpolation);
  }
  // Set even when nothing was compiled, otherwise every draw would come back here.
  V->Prepared = true;
}

// Renders the textures of imposters that have none yet or whose lighting has changed too much
// since they were built. It also prepares the display lists of every variant, impostored or not.
void TXLODActor::BuildImposters(TQVRRenderContextInfo& ARci)
{
  const Integer Saved = FActorIndex;
  for (Integer I = ActorCount() - 1; I >= 0; --I) {
    SetActorIndex(I);
    PrepareDisplayLists(ARci);
    TXLODActorCollection* V = GetActor(I);
    TQVRStaticImposterBuilder* B = V->ImposterBuilder();
    if (!V->Impostored || !B)
      continue;
    // Works on a copy, so a change of the register during rendering cannot upset the loop.
    const std::vector<TImposter*> Imposters = B->ImposterRegister();
    for (size_t K = Imposters.size(); K-- > 0;) {
      TImposter* Imp = Imposters[K];
      if (!Imp->IsHandleAllocated() || !Imp->StillValid(ARci, 0.2f, 4000))
        B->Render(ARci, Imp->ImpostoredObject(), Imp, Imp->ImpostoredMaterial());
    }
  }
  SetActorIndex(Saved);
}

// Returns nullptr for a bad index, a missing owner or a variant without imposters. Each successful
// call raises the request count, so each needs its own ReleaseImposter. Asking again for the same
// owner gives the same imposter, with its callbacks set anew.
TImposter* TXLODActor::CreateImposter(Integer AIndex, TQVRBaseSceneObject* AOwner)
{
  if (!IsValidActor(AIndex) || !AOwner)
    return nullptr;
  TXLODActorCollection* V = GetActor(AIndex);
  TQVRStaticImposterBuilder* B = V->ImposterBuilder();
  if (!V->Impostored || !B)
    return nullptr;
  TImposter* Imp = B->RequestImposterFor(AOwner, nullptr);
  Imp->UserData = V;
  // The callbacks hold plain pointers to this actor and the variant, so both must still exist
  // whenever the imposter is rendered or measured.
  Imp->OnRender = [this](TQVRRenderContextInfo& ARci, TImposter* AImposter) { RenderForImposter(ARci, AImposter); };
  Imp->OnGetSize = [V](TImposter* AImposter) {
    const TVector3f H = V->GetHalfExtents();
    TVector4f S{1, 1, 1, 0};
    if (AImposter->ImpostoredObject())
      S = AImposter->ImpostoredObject()->Scale()->AsVector();
    // The length of the scaled half extents, which is the radius of a sphere around the whole box:
    // half extents 2, 3 and 6 give 7, and 14 at scale 2.
    return Vec3LengthXYZ(H.X * S.X, H.Y * S.Y, H.Z * S.Z);
  };
  return Imp;
}

void TXLODActor::ReleaseImposter(TImposter* AImposter)
{
  // Goes through the static method because the imposter may already be detached, for instance
  // after the variant was cleared.
  TImposter::ReleaseRequest(AImposter);
}

// Poses the actor for one still picture of the imposter's variant, draws it and puts the previous
// state back. The imposter can be rendered in the middle of an animation, so everything changed
// here must also be saved and restored.
void TXLODActor::RenderForImposter(TQVRRenderContextInfo& ARci, TImposter* AImposter)
{
  auto* V = static_cast<TXLODActorCollection*>(AImposter->UserData);
  if (!V || V->Count() == 0)
    return;
  const Integer SavedActor = FActorIndex, SavedLOD = FLODIndex;
  const TActorFrameInterpolation SavedInterpolation = FrameInterpolation();
  const Integer SavedScale = ScaleFrames(), SavedCurrent = CurrentFrame(), SavedStart = StartFrame(), SavedEnd = EndFrame();
  const Integer SavedBlend = CurrentFrameBlend(), SavedBlendStart = StartFrameBlend(), SavedBlendEnd = EndFrameBlend();
  const Single SavedDelta = CurrentFrameDelta();
  const TActorAnimationMode SavedMode = AnimationMode();

  SetActorIndex(V->Index());
  SetLODIndex(0);
  TXLODActorItem* Level = GetCurrentLODActorItem();
  SetFrameInterpolation(Level->FrameInterpolation);
  SetScaleFrames(Level->ScaleFrames);
  TMorphableMeshObject* Morph = LODFirstMorphable(Level->MeshObjects());
  // ImposterFrame applies only to a morph mesh with at least two targets; other meshes are drawn
  // at frame 0.
  const Integer F = Morph && Morph->TargetList().Count() >= 2 ? V->ImposterFrame : 0;
  // Start, end and current frame are made equal, so the picture shows exactly this frame.
  SetDirectStartFrame(F);
  SetDirectEndFrame(F);
  SetDirectCurrentFrame(F);
  SetBlendFrames(-1, -1, -1);
  SetCurrentFrameDelta(0);
  SetAnimationMode(aamNone);
  const bool SavedNoColor = ARci.NoColorOutput;
  // The texture needs colours even when it is requested during a pass that writes none.
  ARci.NoColorOutput = false;
  glPushMatrix();
  const TMatrix4f Local = GetLocalMatrix();
  glMultMatrixf(&Local[0][0]);
  if (TQVRLibMaterial* M = AImposter->ImpostoredMaterial()) {
    M->Apply(ARci);
    // A material can need several passes; Revert answers true as long as another one is due.
    do
      RenderActor(ARci);
    while (M->Revert(ARci));
  } else {
    RenderActor(ARci);
  }
  glPopMatrix();
  ARci.NoColorOutput = SavedNoColor;

  // The order matters: looking the level up sets ScaleFrames from the level, so the saved scale
  // and frames can be written back only after it.
  SetActorIndex(SavedActor);
  SetLODIndex(SavedLOD);
  GetCurrentLODActorItem();
  SetFrameInterpolation(SavedInterpolation);
  SetScaleFrames(SavedScale);
  SetDirectStartFrame(SavedStart);
  SetDirectEndFrame(SavedEnd);
  SetDirectCurrentFrame(SavedCurrent);
  SetBlendFrames(SavedBlend, SavedBlendStart, SavedBlendEnd);
  SetCurrentFrameDelta(SavedDelta);
  SetAnimationMode(SavedMode);
}

// Only the GL names go. BuildImposters then finds no allocated handle and renders the textures
// again.
void TXLODActor::InvalidateImposters()
{
  for (const auto& V : FActorList)
    if (V->Impostored && V->ImposterBuilder())
      for (TImposter* I : V->ImposterBuilder()->ImposterRegister())
        I->ReleaseHandles();
}

// Starts from the pool's own range and replaces it by the range of a level that ends exactly where
// the pool begins. With the pool starting at 40 and levels 0 to 15, 15 to 40 and 40 to 100, the
// result is 225 to 1600. The search runs backwards and stops at the first match.
void TXLODActor::PrepareIMDistances()
{
  if (!MeshPooled)
    return;
  // Keeps the range in order after the cut: a range of 225 to 1600 with a TagFloat of 100 becomes
  // 100 to 100, which is empty rather than reversed.
  auto Correct = [this]() {
    if (Tag() == 300 && MeshPoolMaxDistIM2 > TagFloat)
      MeshPoolMaxDistIM2 = TagFloat;
    if (MeshPoolMinDistIM2 > MeshPoolMaxDistIM2)
      MeshPoolMinDistIM2 = MeshPoolMaxDistIM2;
  };
  MeshPoolMinDistIM2 = MeshPoolMinDist2();
  MeshPoolMaxDistIM2 = MeshPoolMaxDist2();
  Correct();
  for (Integer A = ActorCount() - 1; A >= 0; --A) {
    TXLODActorCollection* V = GetActor(A);
    for (Integer I = V->Count() - 1; I >= 0; --I) {
      TXLODActorItem* L = V->GetLODItem(I);
      if (L->DistanceMax() == MeshPoolMinDist()) {
        MeshPoolMinDistIM2 = L->DistanceMin2();
        MeshPoolMaxDistIM2 = L->DistanceMax2();
        Correct();
        return;
      }
    }
  }
}

// Only ever raises the limit, so that RenderCurrent does not stop drawing before the imposters,
// the pool or the last shader level take over. A limit of 50 with imposters from 80 and a pool up
// to 120 becomes 120.
void TXLODActor::FitDistanceMax()
{
  Single D = DistanceMax();
  for (const auto& V : FActorList)
    if (V->Impostored && V->ImposterBuilder())
      D = std::max(D, V->ImposterBuilder()->MinDistance());
  if (MeshPooled)
    D = std::max(D, MeshPoolMaxDist());
  D = std::max(D, FShaderLODList->MaxDist());
  SetDistanceMax(D);
}

// Decides for each skinned level whether the shader can do the skinning. Precache reads
// HardwareSkinning in PrepareDisplayLists, so this should run first. Without GLSL support the
// actor is only marked as prepared.
void TXLODActor::PrepareShaderLODs(TXLightShaderInterface* ALightShader)
{
  if (ALightShader && ALightShader->GLSLSupported()) {
    for (Integer S = FShaderLODList->GetCount() - 1; S >= 0; --S) {
      TXShaderLOD* Lod = FShaderLODList->GetItem(S);
      for (Integer ShaderLevel = 1; ShaderLevel <= 2; ++ShaderLevel) {
        TXCustomShaderInfo* Shader = ALightShader->GetCustomShaderForLevel(Lod->ShaderID, ShaderLevel);
        if (!Shader || !Shader->SupportsSkinning())
          continue;
        for (const auto& V : FActorList)
          for (Integer I = 0; I < V->Count(); ++I) {
            TXLODActorItem* L = V->GetLODItem(I);
            // Concerns levels of mode 2 that start inside the shader's range, the upper end
            // excluded: for a range of 20 to 50, a level starting at 20 counts and one starting at
            // 50 does not.
            if (L->ListMode() != 2 || L->DistanceMin2() < Lod->MinDist2() || L->DistanceMin2() >= Lod->MaxDist2())
              continue;
            // Drivers of vendor class 1 with renderer numbers 2001..2999 cannot skin in the shader.
            const Integer Renderer = GetGLRendererNumber();
            const bool BadDriver = GetGLVendorKind() == 1 && Renderer > 2000 && Renderer < 3000;
            // One level with too many bones, say 72 tracks for a limit of 60, switches the whole
            // shader entry to its variant without bones. The new id takes effect when the next
            // shader level is looked up.
            if (Shader->BoneLimit() < L->MeshObjects().BoneTrackTotal() || BadDriver) {
              Lod->ShaderID = Lod->ShaderIDNoBones;
              Lod->ShaderIDIM = -2;
            } else {
              L->HardwareSkinning = true;
            }
          }
      }
    }
  }
  ShaderLODsPrepared = true;
}

// Moves the points of each level by that level's own offset. The barycenter option takes
// precedence over the axis options.
void TXLODActor::ApplyAutoCentering()
{
  const TMeshAutoCenterings C = AutoCentering();
  if (C.Empty())
    return;
  for (const auto& V : FActorList)
    for (Integer I = 0; I < V->Count(); ++I) {
      TXLODActorItem* L = V->GetLODItem(I);
      TVector3f Offset{};
      if (C.Contains(macUseBarycenter)) {
        Vec3Negate(L->GetBarycenter(), Offset);
      } else {
        TVector3f Min, Max;
        L->GetExtents(Min, Max);
        const TMeshAutoCentering Axes[3] = {macCenterX, macCenterY, macCenterZ};
        // Shifts the middle of the box to zero on the chosen axes: a box from 2 to 6 moves by -4
        // and then spans -2 to 2. Other axes stay put.
        for (int K = 0; K < 3; ++K)
          Offset[K] = C.Contains(Axes[K]) ? -(Min[K] + Max[K]) / 2 : 0;
      }
      L->MeshObjects().Translate(Offset);
      // The cached extents still describe the old position, so they must be dropped after the
      // move.
      L->ResetCaches();
    }
}

// Multiplies the stored points themselves, so a second call scales them again: factor 2 applied
// twice gives 4. Normals are not touched.
void TXLODActor::ApplyAutoScaling()
{
  const TVector4f S = AutoScaling()->AsVector();
  if (S.X == 1 && S.Y == 1 && S.Z == 1)
    return;
  const TVector3f Scale{S.X, S.Y, S.Z};
  for (const auto& V : FActorList)
    for (Integer I = 0; I < V->Count(); ++I) {
      TMeshObjectList& List = V->GetLODItem(I)->MeshObjects();
      for (Integer K = 0; K < List.Count(); ++K)
        List.GetMeshObject(K)->PointList().ScaleComponents(Scale);
      V->GetLODItem(I)->ResetCaches();
    }
}

// Runs twice over all objects. If at least one has a colour for every point, the actor counts as
// coloured, and each object with a different number of colours gets its list replaced by white:
// 100 points without colours receive 100 white entries.
void TXLODActor::DetectColors()
{
  bool Got = false;
  auto ForEachObject = [this](auto AProc) {
    for (const auto& V : FActorList)
      for (Integer I = 0; I < V->Count(); ++I) {
        TMeshObjectList& List = V->GetLODItem(I)->MeshObjects();
        for (Integer K = 0; K < List.Count(); ++K)
          AProc(*List.GetMeshObject(K));
      }
  };
  ForEachObject([&](TMeshObject& O) {
    if (O.ColorList().Count() > 0 && O.ColorList().Count() == O.PointList().Count())
      Got = true;
  });
  SetGotColors(Got);
  if (Got)
    ForEachObject([](TMeshObject& O) {
      if (O.ColorList().Count() != O.PointList().Count()) {
        O.ColorList().Clear();
        for (Integer I = 0; I < O.PointList().Count(); ++I)
          O.ColorList().Add(TVector4f{1, 1, 1, 1});
      }
    });
}

// Tests level 0 of the variant triangle by triangle, whichever level is drawn. False when there is
// no such variant or level.
bool TXLODActor::RayCast(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint)
{
  TXLODActorItem* L = GetLODActorItem(AIndex, 0);
  return L && L->RayCast(AStart, AEnd, ANormal, APoint);
}

namespace {

// The ray of two world points in the actor's space: its start and its unit direction.
bool LODLocalRay(TXLODActor& AActor, const TVector4f& AStart, const TVector4f& AEnd, TVector4f& AOrigin, TVector4f& ADir,
                 Single& ALength)
{
  AOrigin = AActor.WorldToLocal(AStart);
  const TVector4f E = AActor.WorldToLocal(AEnd);
  Vec4SubXYZ(E, AOrigin, ADir);
  ALength = Vec3Length(ADir);
  // Written as a negation so that a length that is not a number is refused as well as zero.
  if (!(ALength > 0))
    return false;
  Vec4NormalizeInPlace(ADir);
  return true;
}

void LODResultToWorld(TXLODActor& AActor, const TVector4f& APoint, const TVector4f& ANormal, TVector4f* AOutPoint,
                      TVector4f* AOutNormal)
{
  if (AOutPoint)
    *AOutPoint = AActor.LocalToWorld({APoint.X, APoint.Y, APoint.Z, 1});
  if (AOutNormal) {
    TVector4f N = AActor.LocalToWorld({ANormal.X, ANormal.Y, ANormal.Z, 1});
    Vec4SubXYZ(N, AActor.LocalToWorld({0, 0, 0, 1}), N);
    Vec4NormalizeInPlace(N);
    // The same rule as in TXLODActorItem::RayCast, applied here after the change to world space.
    if (AActor.NormalsOrientation() == mnoInvert)
      Vec4NegateInPlace(N);
    *AOutNormal = N;
  }
}

} // namespace

// Builds the variant's tree on first use and turns the ray into the actor's space. The length is
// not handed on: AEnd gives only the direction, so a caller that needs a segment must check the
// distance of the hit itself.
TOctree* TXLODActor::OctreeRay(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f& AOrigin,
                               TVector4f& ADir)
{
  TOctree* Tree = IsValidActor(AIndex) ? GetActor(AIndex)->Octree() : nullptr;
  Single Length;
  if (!Tree || !LODLocalRay(*this, AStart, AEnd, AOrigin, ADir, Length))
    return nullptr;
  AOrigin.W = 1;
  return Tree;
}

bool TXLODActor::OctreeRayCast(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector3f* ATriangle,
                               TVector4f* ANormal, TVector4f* APoint)
{
  TVector4f Origin, Dir, Point, Normal;
  TOctree* Tree = OctreeRay(AIndex, AStart, AEnd, Origin, Dir);
  if (!Tree)
    return false;
  TOctreeTriangleInfo Info;
  if (!Tree->RayCast(Origin, Dir, &Point, &Normal, &Info))
    return false;
  LODResultToWorld(*this, Point, Normal, APoint, ANormal);
  // Info.Index is the first of three consecutive vertices: index 6 reads 6, 7 and 8. ATriangle
  // must have room for three points and stays unchanged when the index is negative.
  if (ATriangle && Tree->Vertices() && Info.Index >= 0)
    for (int K = 0; K < 3; ++K) {
      const TVector3f& V = (*Tree->Vertices())[Info.Index + K];
      const TVector4f W = LocalToWorld({V.X, V.Y, V.Z, 1});
      ATriangle[K] = {W.X, W.Y, W.Z};
    }
  return true;
}

bool TXLODActor::OctreeRayCastPoint(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal,
                                    TVector4f* APoint)
{
  return OctreeRayCast(AIndex, AStart, AEnd, nullptr, ANormal, APoint);
}

// The ray is in the actor's space, but AVelocity and ARadius are passed on as given, so for a
// scaled actor they count in its own units, not in world units.
bool TXLODActor::OctreeSphereSweep(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal,
                                   TVector4f* APoint, Single AVelocity, Single ARadius)
{
  TVector4f Origin, Dir, Point, Normal;
  TOctree* Tree = OctreeRay(AIndex, AStart, AEnd, Origin, Dir);
  if (!Tree || !Tree->SweepSphere(Origin, Dir, AVelocity, ARadius, &Point, &Normal))
    return false;
  LODResultToWorld(*this, Point, Normal, APoint, ANormal);
  return true;
}
