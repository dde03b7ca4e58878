// mesh_objects.cpp - mesh objects and their list: archives, normals, tangent space, triangle
// access, extents, the checks of their indices, and their drawing through client arrays or
// immediate mode, grouped by material.
#include "qvrbase/mesh/mesh_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_lists.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"

// ---- list helpers ----

void RequireListItemClass(const TPersistentObjectList& AList, const TPersistentObject* AItem, TClass AClass)
{
  // An item of a class derived from AClass passes. The item must not be nil here, as it is
  // dereferenced at once; nil items are the business of RequireNoNilItems.
  if (!AItem->InheritsFrom(AClass))
    throw EFilerException(Format("%s: an item of class %s where %s belongs", AList.ClassName(), AItem->ClassName(),
                                 AClass->ClassName()));
}

void RequireNoNilItems(const TPersistentObjectList& AList)
{
  for (Integer I = 0; I < AList.Count(); ++I)
    if (!AList.Items(I))
      throw EFilerException(AList.ClassName() + ": a nil item");
}

// ---- strips ----

void StripToTriangles(const TAffineVectorList& AStrip, TAffineVectorList& ADestination)
{
  const Integer N = AStrip.Count();
  if (N < 3)
    return;
  // N points make N - 2 triangles, so 3 * (N - 2) corners are added behind what the destination
  // already holds.
  ADestination.EnsureCapacity(ADestination.Count() + 3 * N - 6);
  // Odd triangles are written backwards, because a strip turns its winding at each step. Points 0
  // to 4 give (0, 1, 2), (3, 2, 1) and (2, 3, 4), which face the same way.
  for (Integer K = 0; K + 2 < N; ++K)
    if (K % 2 == 0)
      ADestination.AddThree(AStrip[K], AStrip[K + 1], AStrip[K + 2]);
    else
      ADestination.AddThree(AStrip[K + 2], AStrip[K + 1], AStrip[K]);
}

void IndexedStripToTriangles(const TAffineVectorList& APoints, const TIntegerList& AIndices, TAffineVectorList& ADestination)
{
  const Integer N = AIndices.Count();
  if (N < 3)
    return;
  // The same count and corner order as StripToTriangles, with the points looked up through the
  // indices. The indices are not checked here, so they must lie inside APoints.
  ADestination.EnsureCapacity(ADestination.Count() + 3 * N - 6);
  const Integer* I = AIndices.List();
  for (Integer K = 0; K + 2 < N; ++K)
    if (K % 2 == 0)
      ADestination.AddThree(APoints[I[K]], APoints[I[K + 1]], APoints[I[K + 2]]);
    else
      ADestination.AddThree(APoints[I[K + 2]], APoints[I[K + 1]], APoints[I[K]]);
}

namespace {

// Item AIndex of a channel, (0, 0, 0) beyond its end (an empty channel is never read).
TVector3f MeshChannelItem(const TAffineVectorList& AList, Integer AIndex)
{
  return AIndex >= 0 && AIndex < AList.Count() ? AList[AIndex] : NullVector3f;
}

// Unit length, a zero vector left as it is.
void MeshNormalizeOrKeep(TVector3f& AV)
{
  const Single L = Vec3Length(AV);
  if (L > 0)
    Vec3ScaleInPlace(AV, 1 / L);
}

// One number for every grouped draw of the program; a new face group carries 0.
Integer MeshNextDrawPass()
{
  // After the largest Integer the count goes back to 1 and not to 0, because 0 is what a group
  // that was never drawn carries, and such a group would pass for one already drawn.
  static Integer Counter = 1;
  const Integer Pass = Counter;
  Counter = Counter == std::numeric_limits<Integer>::max() ? 1 : Counter + 1;
  return Pass;
}

}  // namespace

// ---- TBaseMeshObject ----

const TMetaClass& TBaseMeshObject::StaticClass()
{
  static const TMetaClass M("TBaseMeshObject", &TPersistentObject::StaticClass(), FactoryOf<TBaseMeshObject>());
  return M;
}

TBaseMeshObject::TBaseMeshObject() = default;
TBaseMeshObject::~TBaseMeshObject() = default;

void TBaseMeshObject::RaiseInvalid(const String& AWhat) const
{
  throw EInvalidMeshData("Mesh object \"" + FObjectName + "\": " + AWhat);
}

void TBaseMeshObject::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  // The number is the version of this class's block, and the fields follow in the order
  // ReadFromFiler takes them. A new field goes at the end under a higher version, so that older
  // archives can still be read.
  AWriter.WriteInteger(1);
  AWriter.WriteString(FObjectName);
  FPointList.WriteToFiler(AWriter);
  FNormalList.WriteToFiler(AWriter);
  AWriter.WriteBoolean(FShown);
}

void TBaseMeshObject::ReadFromFiler(TVirtualReader& AReader)
{
  TPersistentObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0 && Version != 1)
    RaiseFilerException(Version);
  FObjectName = AReader.ReadString();
  FPointList.ReadFromFiler(AReader);
  FNormalList.ReadFromFiler(AReader);
  // Version 0 archives end before this flag; their objects count as shown.
  FShown = Version >= 1 ? AReader.ReadBoolean() : true;
}

void TBaseMeshObject::Clear()
{
  FNormalList.Clear();
  FPointList.Clear();
}

void TBaseMeshObject::GetExtents(TVector3f& AMin, TVector3f& AMax) const
{
  FPointList.ComputeBounds(AMin, AMax);
}

void TBaseMeshObject::UpdateCachedExtents()
{
  // Two zero corners stand for extents that were not worked out yet. An object whose extents
  // really are zero is just measured again at the next call.
  if (Vec3Equal(FExtentMin, NullVector3f) && Vec3Equal(FExtentMax, NullVector3f))
    GetExtents(FExtentMin, FExtentMax);
}

void TBaseMeshObject::AddToBarycenter(TVector3f& ASum, Integer& ACount) const
{
  // The sum and the count both add to what the caller passes in, so after several objects ASum /
  // ACount is the mean of their points taken together.
  TVector3f Sum;
  FPointList.Sum(Sum);
  Vec3AddInPlace(ASum, Sum);
  ACount += FPointList.Count();
}

void TBaseMeshObject::Translate(const TVector3f& AOffset)
{
  FPointList.Translate(AOffset);
}

std::unique_ptr<TAffineVectorList> TBaseMeshObject::CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals)
{
  (void)ACoordinates;
  auto Result = std::make_unique<TAffineVectorList>();
  // A point list that does not divide into whole triangles gives an empty result, not a partial
  // one. The normals are copied in either case, and the coordinates are left to TMeshObject, which
  // has them.
  if (FPointList.Count() % 3 == 0)
    Result->Assign(&FPointList);
  if (ANormals)
    ANormals->Assign(&FNormalList);
  return Result;
}

void TBaseMeshObject::ComputeNormals(const TIntegerList& AIndices, Integer APrimitive, TIntegerList* ANormalIndices)
{
  const Integer PointCount = FPointList.Count();
  const Integer N = AIndices.Count();
  const Integer* I = AIndices.List();
  std::vector<Integer> Map;
  Integer EntryCount = 0;
  // There are two ways to work. Without ANormalIndices the normal list is rebuilt with one normal
  // per point. With it the existing normals stay, new ones are added behind them, and Map
  // remembers for a point which new normal it got, -1 meaning none yet.
  if (ANormalIndices) {
    EntryCount = FNormalList.Count();
    Map.assign(std::size_t(PointCount), -1);
  } else {
    FNormalList.Clear();
    FNormalList.SetCount(PointCount);
  }
  auto AddTriangle = [&](Integer A, Integer B, Integer C) {
    // Why: a triangle naming a point the list lacks is skipped rather than read past the end.
    if (A < 0 || B < 0 || C < 0 || A >= PointCount || B >= PointCount || C >= PointCount)
      return;
    TVector3f Face;
    PlaneNormalFromPoints(FPointList[A], FPointList[B], FPointList[C], Face);
    for (const Integer Corner : {A, B, C}) {
      if (!ANormalIndices) {
        // A point shared by several triangles collects the sum of their face normals; scaling the
        // sum to unit length at the end turns it into a smooth normal.
        Vec3AddInPlace(FNormalList[Corner], Face);
        continue;
      }
      Integer& Mapped = Map[std::size_t(Corner)];
      // New normals start at EntryCount, so a smaller number can only be the initial -1. With 10
      // normals already present, the first point met gets normal 10, and a second triangle using
      // that point finds 10 and adds to it.
      if (Mapped < EntryCount)
        Mapped = FNormalList.Add(NullVector3f);
      Vec3AddInPlace(FNormalList[Mapped], Face);
      ANormalIndices->Add(Mapped);
    }
  };
  // 0 is a triangle list, where one or two indices left over are ignored, and 1 is a strip, whose
  // odd triangles swap their last two corners to keep the winding. Another value adds no triangle.
  if (APrimitive == 0) {
    for (Integer K = 0; K + 2 < N; K += 3)
      AddTriangle(I[K], I[K + 1], I[K + 2]);
  } else if (APrimitive == 1) {
    for (Integer K = 0; K + 2 < N; ++K)
      if (K % 2 == 0)
        AddTriangle(I[K], I[K + 1], I[K + 2]);
      else
        AddTriangle(I[K], I[K + 2], I[K + 1]);
  }
  if (!ANormalIndices) {
    FNormalList.NormalizeSafe();
    return;
  }
  // The normals from before this call are not touched. Where the faces around a point cancel out,
  // the X axis takes the place of the zero sum, which has no direction to scale.
  for (Integer K = EntryCount; K < FNormalList.Count(); ++K) {
    TVector3f& V = FNormalList[K];
    if (Vec3IsNull(V))
      V = XAxis3f;
    else
      Vec3NormalizeInPlace(V);
  }
}

// ---- TMeshObject ----

const TMetaClass& TMeshObject::StaticClass()
{
  static const TMetaClass M("TMeshObject", &TBaseMeshObject::StaticClass(), FactoryOf<TMeshObject>());
  return M;
}

TMeshObject::TMeshObject(TMeshObjectList* AOwner) : FGroupList(std::make_unique<TFaceGroups>(this))
{
  if (AOwner) {
    // The owner is told first and the link stored after. From then on the destructor takes the
    // object off that list; without an owner the object stands alone and belongs to whoever made
    // it.
    AOwner->Add(this);
    FOwner = AOwner;
  }
}

TMeshObject::~TMeshObject()
{
  // A list that frees its items sets their owner to nullptr first, so this call does not change
  // the list while FreeOwnedListItems walks it.
  if (FOwner)
    FOwner->Remove(this);
}

TQVRBaseMesh* TMeshObject::OwnerMesh() const
{
  return FOwner ? FOwner->Owner() : nullptr;
}

void TMeshObject::WriteToFiler(TVirtualWriter& AWriter) const
{
  TBaseMeshObject::WriteToFiler(AWriter);
  // This block has its own version, apart from the one the base class writes before it. The
  // lightmap coordinates came with version 1, the coordinate sets and the two set numbers with
  // version 2.
  AWriter.WriteInteger(2);
  FCoordList.WriteToFiler(AWriter);
  FLightmapCoordList.WriteToFiler(AWriter);
  FColorList.WriteToFiler(AWriter);
  FGroupList->WriteToFiler(AWriter);
  AWriter.WriteInteger(FLayout);
  AWriter.WriteInteger(1);
  const Byte Options = FDrawOptions.Bytes()[0];
  AWriter.Write(&Options, 1);
  AWriter.WriteInteger(CoordSetCount());
  for (const auto& Set : FCoordSets)
    Set->WriteToFiler(AWriter);
  AWriter.WriteInteger(FBinormalSet);
  AWriter.WriteInteger(FTangentSet);
}

void TMeshObject::ReadFromFiler(TVirtualReader& AReader)
{
  TBaseMeshObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version < 0 || Version > 2)
    RaiseFilerException(Version);
  FCoordList.ReadFromFiler(AReader);
  if (Version >= 1)
    FLightmapCoordList.ReadFromFiler(AReader);
  else
    FLightmapCoordList.Clear();
  FColorList.ReadFromFiler(AReader);
  FGroupList->ReadFromFiler(AReader);
  const Integer Layout = AReader.ReadInteger();
  // The check covers the byte range and not the known layouts. A number without a case in the
  // switches below falls to their default branch: no triangles, and nothing drawn.
  if (Layout < 0 || Layout > 255)
    throw EFilerException(Format("%s: layout %d outside 0..255", ClassName(), Layout));
  FLayout = TMeshObjectLayout(Layout);
  // WriteToFiler puts an integer in front of the options byte. It is read to keep the position in
  // the archive, and its value is dropped.
  AReader.ReadInteger();
  Byte Options = 0;
  AReader.Read(&Options, 1);
  FDrawOptions = TMeshObjectDrawOptions::FromBytes({&Options, 1});
  if (Version < 2)
    return;
  const Integer Sets = AReader.ReadInteger();
  // Checked before the loop, so that a bad count is reported as an archive error before a set is
  // created.
  if (Sets < 0 || Sets > cMaxCoordSets)
    throw EFilerException(Format("%s: %d coordinate sets where at most %d belong", ClassName(), Sets, cMaxCoordSets));
  for (Integer I = 0; I < Sets; ++I)
    GetCoordSet(I).ReadFromFiler(AReader);
  const Integer Binormal = AReader.ReadInteger();
  const Integer Tangent = AReader.ReadInteger();
  // Both numbers are checked before either is stored, so a bad archive does not leave one of them
  // changed. They are held against the limit and not against the number of sets read.
  for (const Integer Set : {Binormal, Tangent})
    if (Set < 0 || Set >= cMaxCoordSets)
      throw EFilerException(Format("%s: coordinate set number %d outside 0..%d", ClassName(), Set, cMaxCoordSets - 1));
  FBinormalSet = Binormal;
  FTangentSet = Tangent;
}

void TMeshObject::Clear()
{
  TBaseMeshObject::Clear();
  FGroupList->Clear();
  FCoordList.Clear();
  FLightmapCoordList.Clear();
  FColorList.Clear();
  FCoordSets.clear();
  // The tangents and binormals went with the coordinate sets, so the mark that they are built must
  // go too.
  FTangentSpaceReady = false;
}

std::unique_ptr<TAffineVectorList> TMeshObject::CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals)
{
  // The triangle layout replaces the contents of the caller's lists, while the strip layout adds
  // behind them. A caller therefore passes empty lists, as TMeshObjectList::CollectTriangles does.
  // An unknown layout gives nullptr, which the caller must expect.
  switch (FLayout) {
  case molTriangles: {
    auto Result = TBaseMeshObject::CollectTriangles(ACoordinates, ANormals);
    if (ACoordinates)
      ACoordinates->Assign(&FCoordList);
    return Result;
  }
  case molStrip: {
    auto Result = std::make_unique<TAffineVectorList>();
    StripToTriangles(PointList(), *Result);
    if (ACoordinates)
      StripToTriangles(FCoordList, *ACoordinates);
    if (ANormals)
      StripToTriangles(NormalList(), *ANormals);
    return Result;
  }
  case molFaceGroups: {
    auto Result = std::make_unique<TAffineVectorList>();
    FGroupList->AppendAllTriangles(Result.get(), ACoordinates, ANormals);
    return Result;
  }
  default:
    return nullptr;
  }
}

void TMeshObject::FlattenFaceGroups()
{
  if (FLayout == molFaceGroups)
    FGroupList->FlattenAll();
}

Integer TMeshObject::TriangleCount() const
{
  switch (FLayout) {
  case molTriangles:
    return PointList().Count() / 3;
  case molStrip:
    // A strip with fewer than three points would otherwise give a negative count.
    return std::max(PointList().Count() - 2, 0);
  case molFaceGroups:
    return FGroupList->TriangleCount();
  default:
    return 0;
  }
}

bool TMeshObject::PointInExtents(const TVector3f& APoint) const
{
  TVector3f Min, Max;
  GetExtents(Min, Max);
  // The limits belong to the box, so a point on a face is inside. The extents are worked out anew
  // at each call, which costs a pass over the points.
  return Min.X <= APoint.X && APoint.X <= Max.X && Min.Y <= APoint.Y && APoint.Y <= Max.Y && Min.Z <= APoint.Z &&
         APoint.Z <= Max.Z;
}

void TMeshObject::Validate() const
{
  // The other layouts take the points in their own order and have no indices that could point
  // outside the list.
  if (FLayout != molFaceGroups)
    return;
  for (Integer I = 0; I < FGroupList->Count(); ++I)
    FGroupList->GetFaceGroup(I)->Validate(*this);
}

void TMeshObject::LinkMaterials(TQVRMaterialLibrary* ALibrary)
{
  FGroupList->LinkMaterials(ALibrary);
}

void TMeshObject::UnlinkMaterials()
{
  FGroupList->DropMaterialLinks();
}

void TMeshObject::PrepareTextures(TQVRRenderContextInfo& ARci)
{
  if (FLayout != molFaceGroups || !ARci.MaterialLibrary)
    return;
  for (Integer I = 0; I < FGroupList->Count(); ++I)
    if (TQVRLibMaterial* Material = FGroupList->GetFaceGroup(I)->MaterialCache())
      Material->PrepareTextures();
}

void TMeshObject::NotifyFaceGroups()
{
  // Going from last to first, a group that left the list while being prepared would not move those
  // still to come.
  for (Integer I = FGroupList->Count() - 1; I >= 0; --I)
    FGroupList->GetFaceGroup(I)->Prepare();
}

TAffineVectorList& TMeshObject::GetCoordSet(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= cMaxCoordSets)
    throw EListError(Format("Coordinate set %d outside 0..%d", AIndex, cMaxCoordSets - 1));
  // Missing sets up to AIndex are created empty, so asking for set 3 first makes sets 0 to 3. The
  // sets are held by pointer, so a reference handed out earlier stays good when the vector grows;
  // ComputeTangentSpace holds two such references at once.
  while (Integer(FCoordSets.size()) <= AIndex)
    FCoordSets.push_back(std::make_unique<TAffineVectorList>());
  return *FCoordSets[std::size_t(AIndex)];
}

const TAffineVectorList* TMeshObject::CoordSetIfAny(Integer AIndex) const
{
  // Unlike GetCoordSet this does not create a set, so it can serve const methods and drawing.
  return AIndex >= 0 && AIndex < CoordSetCount() ? FCoordSets[std::size_t(AIndex)].get() : nullptr;
}

const TAffineVectorList* TMeshObject::PerPointCoordSet(Integer AIndex) const
{
  const TAffineVectorList* Set = CoordSetIfAny(AIndex);
  // The counts must be equal, not just large enough: a set filled for an earlier number of points
  // is not used.
  return Set && Set->Count() > 0 && Set->Count() == PointList().Count() ? Set : nullptr;
}

// ---- triangles ----

const TFaceGroup* TMeshObject::FindTriangleGroup(Integer ATriangle, Integer& ALocal) const
{
  if (ATriangle < 0)
    return nullptr;
  // First is the number of the current group's first triangle in the whole object. With groups of
  // 4 and 6 triangles, triangle 5 is not below 4, so First becomes 4 and the second group answers
  // with local triangle 1. ALocal is left alone when no group has the triangle.
  Integer First = 0;
  for (Integer I = 0; I < FGroupList->Count(); ++I) {
    const TFaceGroup* Group = FGroupList->GetFaceGroup(I);
    const Integer Count = Group->TriangleCount();
    if (ATriangle < First + Count) {
      ALocal = ATriangle - First;
      return Group;
    }
    First += Count;
  }
  return nullptr;
}

bool TMeshObject::TriangleCorners(Integer ATriangle, Integer& A, Integer& B, Integer& C) const
{
  switch (FLayout) {
  case molTriangles:
    // Triangle 2 has the corners 6, 7 and 8 in a triangle list and 2, 3 and 4 in a strip. The
    // number is not held against the list's length, so readers must check the corners, as
    // MeshChannelItem does. Strip corners keep the strip's order and are not turned for odd
    // triangles as in StripToTriangles.
    A = 3 * ATriangle, B = A + 1, C = A + 2;
    return true;
  case molStrip:
    A = ATriangle, B = A + 1, C = A + 2;
    return true;
  case molFaceGroups: {
    Integer Local = 0;
    const auto* Group = dynamic_cast<const TFGVertexIndexList*>(FindTriangleGroup(ATriangle, Local));
    // The cast gives nullptr for a triangle no group has as well as for a group without vertex
    // indices, so one test covers both.
    if (!Group || !Group->CornerPositions(Local, A, B, C))
      return false;
    const TIntegerList& Indices = Group->VertexIndices();
    // CornerPositions gives places in the group's index list. They are turned here into point
    // numbers, each variable serving first as place and then as result.
    A = Indices[A], B = Indices[B], C = Indices[C];
    return true;
  }
  default:
    return false;
  }
}

void TMeshObject::GetTrianglePoints(Integer ATriangle, const TAffineVectorList& ASource, TVector3f& A, TVector3f& B,
                                    TVector3f& C) const
{
  Integer IA, IB, IC;
  // Without corners A, B and C keep the values the caller gave them. With corners, a list shorter
  // than the point list gives zero vectors for the missing entries.
  if (TriangleCorners(ATriangle, IA, IB, IC))
    A = MeshChannelItem(ASource, IA), B = MeshChannelItem(ASource, IB), C = MeshChannelItem(ASource, IC);
}

void TMeshObject::GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  // A group may keep its normals under other indices than its points, so the group is asked. The
  // other layouts have one normal per point and use the point's own number.
  if (FLayout == molFaceGroups) {
    Integer Local = 0;
    if (const TFaceGroup* Group = FindTriangleGroup(ATriangle, Local))
      Group->GetTriangleNormals(Local, A, B, C);
    return;
  }
  GetTrianglePoints(ATriangle, NormalList(), A, B, C);
}

void TMeshObject::GetTriangleCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  // Groups such as TFGIndexTexCoordList hold texture coordinates of their own, which the object's
  // list does not know.
  if (FLayout == molFaceGroups) {
    Integer Local = 0;
    if (const TFaceGroup* Group = FindTriangleGroup(ATriangle, Local))
      Group->GetTriangleTexCoords(Local, A, B, C);
    return;
  }
  GetTrianglePoints(ATriangle, FCoordList, A, B, C);
}

void TMeshObject::AddToTriangleCorners(Integer ATriangle, TAffineVectorList& AList, const TVector3f& A,
                                       const TVector3f& B, const TVector3f& C) const
{
  Integer IA, IB, IC;
  if (!TriangleCorners(ATriangle, IA, IB, IC))
    return;
  // The vectors are added to the entries, so a point shared by several triangles collects a share
  // from each of them. Corners outside the list are left out.
  const Integer N = AList.Count();
  if (IA >= 0 && IA < N)
    Vec3AddInPlace(AList[IA], A);
  if (IB >= 0 && IB < N)
    Vec3AddInPlace(AList[IB], B);
  if (IC >= 0 && IC < N)
    Vec3AddInPlace(AList[IC], C);
}

namespace {

// The tangent (AAxis 1) or binormal (AAxis 0) direction of a triangle before it is made
// orthogonal to a corner normal: the corners are sorted by texture axis AAxis, largest first, and
// the direction runs from the middle corner to the point of the long edge at the same value of
// that axis, turned towards decreasing values of the other axis (tangents along -s, binormals
// along -t).
TVector3f MeshTangentDirection(TVector3f P[3], TVector3f S[3], int AAxis)
{
  const int Other = 1 - AAxis;
  auto Swap = [&](int I, int J) {
    std::swap(P[I], P[J]);
    std::swap(S[I], S[J]);
  };
  // Three exchanges sort the corners, and each moves the position together with its texture point,
  // so the pairs stay matched.
  if (S[0][AAxis] < S[1][AAxis])
    Swap(0, 1);
  if (S[0][AAxis] < S[2][AAxis])
    Swap(0, 2);
  if (S[1][AAxis] < S[2][AAxis])
    Swap(1, 2);
  const Single D = S[2][AAxis] - S[0][AAxis];
  // F is how far along the long edge the middle corner's value lies. With sorted values 1, 0.25
  // and 0, D is -1 and F is -0.75 / -1 = 0.75, so the point three quarters of the way along the
  // edge also has 0.25. When the three values are equal, F = 1 takes the last corner and avoids
  // the division by zero.
  const Single F = D == 0 ? 1 : (S[1][AAxis] - S[0][AAxis]) / D;
  TVector3f Point;
  Vec3Lerp(P[0], P[2], Point, F);
  const Single U = S[0][Other] + (S[2][Other] - S[0][Other]) * F;
  TVector3f W;
  Vec3Sub(Point, P[1], W);
  // U is the other texture value at the point on the edge. If the middle corner has 0.2 and U is
  // 0.6, W runs towards increasing values and is turned round.
  if (S[1][Other] < U)
    Vec3NegateInPlace(W);
  return W;
}

}  // namespace

void TMeshObject::ComputeTangentSpace(bool ABuildBinormals, bool ABuildTangents)
{
  // Both references are fetched before the lists are filled. Fetching the second may add
  // coordinate sets, which does not move the list the first one refers to.
  TAffineVectorList& Tangents = GetTangents();
  TAffineVectorList& Binormals = GetBinormals();
  Tangents.Clear();
  Binormals.Clear();
  const Integer Points = PointList().Count();
  // The triangles below add into these entries, so they have to start as zero vectors. A direction
  // that was not asked for is left with an empty list.
  if (ABuildTangents)
    Tangents.SetCount(Points);
  if (ABuildBinormals)
    Binormals.SetCount(Points);
  const Integer Triangles = TriangleCount();
  for (Integer T = 0; T < Triangles; ++T) {
    TVector3f P[3], N[3], S[3];
    GetTrianglePoints(T, PointList(), P[0], P[1], P[2]);
    GetTriangleNormals(T, N[0], N[1], N[2]);
    GetTriangleCoords(T, S[0], S[1], S[2]);
    for (int Axis = 0; Axis < 2; ++Axis) {
      if ((Axis == 1 && !ABuildTangents) || (Axis == 0 && !ABuildBinormals))
        continue;
      // MeshTangentDirection reorders its arguments, while the normals in N stay in corner order,
      // so each axis works on fresh copies.
      TVector3f SortedP[3] = {P[0], P[1], P[2]}, SortedS[3] = {S[0], S[1], S[2]};
      const TVector3f W = MeshTangentDirection(SortedP, SortedS, Axis);
      TVector3f Corner[3];
      for (int J = 0; J < 3; ++J) {
        // Takes away the part of W that lies along the corner's normal, leaving a vector at right
        // angles to it. W = (1, 0, 1) with normal (0, 0, 1) has the dot product 1 and becomes (1,
        // 0, 0). This holds for normals of unit length.
        Vec3AddScaled(W, N[J], Corner[J], -Vec3Dot(W, N[J]));
        // Scaling before the sum gives large and small triangles the same weight at a shared
        // point. A triangle without a usable direction stays zero and adds nothing.
        MeshNormalizeOrKeep(Corner[J]);
      }
      AddToTriangleCorners(T, Axis == 1 ? Tangents : Binormals, Corner[0], Corner[1], Corner[2]);
    }
  }
  if (ABuildTangents)
    Tangents.NormalizeSafe();
  if (ABuildBinormals)
    Binormals.NormalizeSafe();
}

void TMeshObject::BuildTangentSpace()
{
  FTangentSpaceReady = true;
  ComputeTangentSpace(true, true);
}

void TMeshObject::BuildFakeTangentSpace()
{
  FTangentSpaceReady = true;
  const Integer Points = PointList().Count();
  TAffineVectorList& Tangents = GetTangents();
  TAffineVectorList& Binormals = GetBinormals();
  // No clearing is needed here, because the loop overwrites each entry up to the new count.
  Tangents.SetCount(Points);
  Binormals.SetCount(Points);
  for (Integer I = 0; I < Points; ++I) {
    Tangents[I] = XAxis3f;
    Binormals[I] = ZAxis3f;
  }
}

// ---- the connectivity's view ----

Integer TMeshObject::ConnectivityFaceGroupCount() const
{
  if (FLayout == molFaceGroups)
    return FGroupList->Count();
  // A triangle list or strip appears to the connectivity as one group, as long as it has points.
  return (FLayout == molTriangles || FLayout == molStrip) && PointList().Count() > 0 ? 1 : 0;
}

Byte TMeshObject::ConnectivityFaceGroupMode(Integer AGroup) const
{
  if (FLayout == molTriangles)
    return cfgTriangles;
  if (FLayout == molStrip)
    return cfgStrip;
  const auto* Group = dynamic_cast<const TFGVertexIndexList*>(FGroupList->GetFaceGroup(AGroup));
  // 255 tells the connectivity that the group has no mode it can walk, either because it carries
  // no vertex indices or because its primitive is none of those below.
  if (!Group)
    return 255;
  switch (Group->Primitive()) {
  case fgpTriangles:
  case fgpFlatTriangles:
    return cfgTriangles;
  case fgpTriangleStrip:
    return cfgStrip;
  case fgpTriangleFan:
    return cfgFan;
  default:
    return 255;
  }
}

const TIntegerList* TMeshObject::ConnectivityFaceGroupIndices(Integer AGroup) const
{
  if (FLayout == molFaceGroups) {
    const auto* Group = dynamic_cast<const TFGVertexIndexList*>(FGroupList->GetFaceGroup(AGroup));
    return Group ? &Group->VertexIndices() : nullptr;
  }
  // A layout without indices gets a made-up list that names each point once, so 4 points give 0,
  // 1, 2, 3. It depends on the number of points alone, so moving points does not call for a new
  // one. The caller gets a pointer to the member and must not free it.
  if (FConnectivityIndices.Count() != PointList().Count()) {
    FConnectivityIndices.Clear();
    FConnectivityIndices.AppendRange(0, 1, PointList().Count());
  }
  return &FConnectivityIndices;
}

Integer TMeshObject::ConnectivityFaceGroupTriangleCount(Integer AGroup) const
{
  return FLayout == molFaceGroups ? FGroupList->GetFaceGroup(AGroup)->TriangleCount() : TriangleCount();
}

// ---- drawing ----

bool TMeshObject::ArraysLocked() const
{
  // DeclareArrays locks and ReleaseArrays unlocks on this same answer, so the point and lightmap
  // lists must not become empty or filled between the two calls, or the lock and unlock no longer
  // pair up.
  return GL_EXT_compiled_vertex_array && FLightmapCoordList.Count() == 0 && PointList().Count() > 0;
}

void TMeshObject::DeclareArrays(TQVRRenderContextInfo& ARci, bool AForce)
{
  if (!AForce && FArraysDeclared) {
    // The arrays are already in place, so a further call has just one thing to look after: when
    // the material changes the texture mapping mask, the texture coordinates are declared again
    // under the new mask.
    if (!ARci.IgnoreMaterials && ARci.DrawState != dsPicking && FCoordList.Count() > 0) {
      const Integer Mask = Integer(GetMapTexCoordMask());
      if (Mask != FDeclaredMapMask) {
        xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        xglTexCoordPointer(2, GL_FLOAT, 12, FCoordList.List());
        FDeclaredMapMask = Mask;
      }
    }
    return;
  }
  if (PointList().Count() == 0)
    glDisableClientState(GL_VERTEX_ARRAY);
  else {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, PointList().List());
  }
  // When materials are ignored the positions are enough. The other arrays are switched off, so
  // that pointers left by another object are not read.
  if (ARci.IgnoreMaterials) {
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    if (NormalList().Count() > 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, NormalList().List());
    } else
      glDisableClientState(GL_NORMAL_ARRAY);
    if (FColorList.Count() > 0) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, FColorList.List());
    } else
      glDisableClientState(GL_COLOR_ARRAY);
    if (FCoordList.Count() > 0) {
      xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // The coordinates are stored as three floats; the step of 12 bytes skips the third. The
      // lightmap coordinates below are plain pairs with a step of 8.
      xglTexCoordPointer(2, GL_FLOAT, 12, FCoordList.List());
    } else
      xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (GL_ARB_multitexture) {
      if (FLightmapCoordList.Count() > 0) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glTexCoordPointer(2, GL_FLOAT, 8, FLightmapCoordList.List());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      for (Integer I = 0; I < CoordSetCount(); ++I)
        if (FCoordSets[std::size_t(I)]->Count() > 0) {
          glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(I));
          glTexCoordPointer(3, GL_FLOAT, 12, FCoordSets[std::size_t(I)]->List());
          glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
      // The client unit goes back to 0, because later pointer calls act on whichever unit is
      // selected.
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
  // Locking comes after the pointers are declared, since it applies to the arrays as they stand at
  // that moment.
  if (ArraysLocked())
    glLockArraysEXT(0, PointList().Count());
  FActiveLightmap = -1;
  FArraysDeclared = true;
  FLightmapUnitOn = false;
  if (ARci.DrawState != dsPicking)
    FDeclaredMapMask = Integer(GetMapTexCoordMask());
}

void TMeshObject::ReleaseArrays(TQVRRenderContextInfo& ARci)
{
  // DrawMesh calls this at its end for every layout, including when nothing was declared; the flag
  // keeps the unlock from running without its lock.
  if (!FArraysDeclared)
    return;
  DisableLightmapUnit();
  if (ArraysLocked())
    glUnlockArraysEXT();
  if (PointList().Count() > 0)
    glDisableClientState(GL_VERTEX_ARRAY);
  // These conditions mirror those in DeclareArrays. The lists and ARci.IgnoreMaterials must be the
  // same in both calls, or an array stays switched on for the next object.
  if (!ARci.IgnoreMaterials) {
    if (NormalList().Count() > 0)
      glDisableClientState(GL_NORMAL_ARRAY);
    if (FColorList.Count() > 0)
      glDisableClientState(GL_COLOR_ARRAY);
    if (FCoordList.Count() > 0)
      xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (GL_ARB_multitexture) {
      if (FLightmapCoordList.Count() > 0) {
        glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      for (Integer I = 0; I < CoordSetCount(); ++I)
        if (FCoordSets[std::size_t(I)]->Count() > 0) {
          glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(I));
          glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
  FArraysDeclared = false;
}

void TMeshObject::EnableLightmapUnit(TQVRRenderContextInfo& ARci)
{
  // The flag keeps a run of lightmapped groups from repeating the GL calls. The active unit
  // returns to 0 afterwards, where other texture calls expect it.
  if (!GL_ARB_multitexture || ARci.IgnoreMaterials || FLightmapUnitOn)
    return;
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  FLightmapUnitOn = true;
}

void TMeshObject::DisableLightmapUnit()
{
  if (!FLightmapUnitOn)
    return;
  glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  FLightmapUnitOn = false;
}

void TMeshObject::DrawImmediate(TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  const Integer N = PointList().Count();
  // A channel is sent only when it has exactly one entry per point; a list of another length is
  // left out as a whole.
  const bool Normals = NormalList().Count() == N;
  const bool Colors = FColorList.Count() == N;
  const bool Coords = FCoordList.Count() == N;
  // Why: a coordinate set is sent only with one entry per point, so short sets are never read past.
  const TAffineVectorList* Sets[cMaxCoordSets] = {};
  for (Integer I = 0; I < CoordSetCount(); ++I)
    Sets[I] = GL_ARB_multitexture ? PerPointCoordSet(I) : nullptr;
  const TVector3f* P = PointList().List();
  glBegin(FLayout == molTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
  for (Integer I = 0; I < N; ++I) {
    if (Normals)
      glNormal3fv(&NormalList()[I].X);
    if (Colors)
      glColor4fv(&FColorList[I].X);
    if (CoordSetCount() > 0) {
      // Set 0 goes before the ordinary coordinates, since both feed unit 0. The remaining sets add
      // their own units and do not replace anything sent here.
      if (Sets[0])
        glMultiTexCoord3fvARB(GL_TEXTURE0_ARB, &(*Sets[0])[I].X);
      else if (Coords)
        xglTexCoord2fv(&FCoordList[I].X);
      for (Integer S = 1; S < CoordSetCount(); ++S)
        if (Sets[S])
          glMultiTexCoord3fvARB(GL_TEXTURE0_ARB + GLenum(S), &(*Sets[S])[I].X);
    } else if (Coords)
      xglTexCoord2fv(&FCoordList[I].X);
    glVertex3fv(&P[I].X);
  }
  glEnd();
}

void TMeshObject::DrawFaceGroups(TQVRRenderContextInfo& ARci)
{
  TFaceGroups& Groups = *FGroupList;
  const Integer N = Groups.Count();
  // Without a library there are no materials to apply, so the groups are drawn once in list order.
  if (!ARci.MaterialLibrary) {
    for (Integer I = 0; I < N; ++I)
      Groups.GetFaceGroup(I)->DrawGroup(ARci);
    return;
  }
  std::vector<TFaceGroup*> Selected;
  auto DrawSelected = [&]() {
    for (TFaceGroup* Group : Selected)
      Group->DrawGroup(ARci);
  };
  if (FDrawOptions.Contains(mdoBatchByMaterial)) {
    // The pass number marks the groups handled in this draw, which saves clearing a flag on each
    // of them. For materials X, Y, X the first round draws groups 0 and 2, the second group 1, and
    // the third is skipped because group 2 already carries the number.
    const Integer Pass = MeshNextDrawPass();
    for (Integer I = 0; I < N; ++I) {
      TFaceGroup* First = Groups.GetFaceGroup(I);
      if (First->DrawPass() == Pass)
        continue;
      TQVRLibMaterial* Material = First->MaterialCache();
      if (Material)
        Material->Apply(ARci);
      Selected.clear();
      for (Integer J = I; J < N; ++J) {
        TFaceGroup* Group = Groups.GetFaceGroup(J);
        if (Group->DrawPass() != Pass && Group->MaterialCache() == Material) {
          Group->SetDrawPass(Pass);
          Selected.push_back(Group);
        }
      }
      ARci.CurrentLibMaterial = Material;
      DrawSelected();
      // Revert answers true while the material wants another pass, so the same groups are drawn
      // again for it. Groups without a material are drawn once.
      while (Material && Material->Revert(ARci))
        DrawSelected();
    }
  } else {
    Integer I = 0;
    while (I < N) {
      TFaceGroup* First = Groups.GetFaceGroup(I);
      TQVRLibMaterial* Material = First->MaterialCache();
      // Here the list order is kept, and just neighbours with the same material share one Apply.
      // Materials X, X, Y, X take three: groups 0 and 1, then 2, then 3.
      Selected.assign(1, First);
      ++I;
      if (!Material) {
        ARci.CurrentLibMaterial = nullptr;
        DrawSelected();
        continue;
      }
      while (I < N && Groups.GetFaceGroup(I)->MaterialCache() == Material)
        Selected.push_back(Groups.GetFaceGroup(I++));
      Material->Apply(ARci);
      ARci.CurrentLibMaterial = Material;
      do
        DrawSelected();
      while (Material->Revert(ARci));
    }
  }
  ARci.CurrentLibMaterial = nullptr;
  // Materials may have changed face culling on the way. It is brought back to what the buffer asks
  // for, through the cache, so that the cache's record and GL agree, and without a call when
  // nothing differs.
  if (TQVRStateCache* Cache = ARci.GLStates) {
    if (Cache->StateEnabled(glsCullFace) && !ARci.BufferFaceCull)
      Cache->DisableState(glsCullFace);
    else if (!Cache->StateEnabled(glsCullFace) && ARci.BufferFaceCull)
      Cache->EnableState(glsCullFace);
  }
}

void TMeshObject::DrawMesh(TQVRRenderContextInfo& ARci)
{
  // The arrays are declared afresh for each draw, because the lists may have moved in memory and
  // other objects may have set their own pointers since.
  FArraysDeclared = false;
  FDeclaredMapMask = 0;
  switch (FLayout) {
  case molTriangles:
  case molStrip:
    if (PointList().Count() > 0) {
      DeclareArrays(ARci, false);
      DrawImmediate(ARci);
    }
    break;
  case molFaceGroups:
    DrawFaceGroups(ARci);
    break;
  default:
    break;
  }
  ReleaseArrays(ARci);
}

// ---- TMeshObjectList ----

const TMetaClass& TMeshObjectList::StaticClass()
{
  static const TMetaClass M("TMeshObjectList", &TPersistentObjectList::StaticClass(), FactoryOf<TMeshObjectList>());
  return M;
}

TMeshObjectList::TMeshObjectList(TQVRBaseMesh* AOwner) : FOwner(AOwner) {}

void TMeshObjectList::ReadFromFiler(TVirtualReader& AReader)
{
  // The classes are registered before the items are read, since the reader has to create them by
  // class.
  RegisterMeshClasses();
  TMeshOwningList::ReadFromFiler(AReader);
  FTargetCountCache = -1;
  try {
    // The bone space copies are made before the check, so Validate sees the finished objects. A
    // failure in either step ends in the handler below.
    for (Integer I = 0; I < Count(); ++I)
      if (auto* Skeletal = dynamic_cast<TSkeletonMeshObject*>(GetMeshObject(I)))
        Skeletal->BuildBoneSpaceCopies();
    Validate();
  } catch (...) {
    // Why: data that failed its check is never left behind for drawing to read.
    Clear();
    throw;
  }
}

void TMeshObjectList::Clear()
{
  // The links go while the objects still exist; the next call frees them.
  UnlinkMaterials();
  TMeshOwningList::Clear();
  FTargetCountCache = -1;
  // The scratch list is made again when DrawTargetDirect next needs it.
  FScratchPoints.reset();
}

void TMeshObjectList::Validate() const
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->Validate();
}

void TMeshObjectList::LinkMaterials(TQVRMaterialLibrary* ALibrary)
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->LinkMaterials(ALibrary);
}

void TMeshObjectList::UnlinkMaterials()
{
  // A nil item is possible here: when an archive holds one, TMeshOwningList calls Clear before it
  // raises, and Clear comes through this loop.
  for (Integer I = 0; I < Count(); ++I)
    if (TMeshObject* Object = GetMeshObject(I))
      Object->UnlinkMaterials();
}

void TMeshObjectList::BuildTangentSpaceAll()
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->BuildTangentSpace();
}

void TMeshObjectList::BuildFakeTangentSpaceAll()
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->BuildFakeTangentSpace();
}

void TMeshObjectList::SetTangentSetAll(Integer AValue)
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->SetTangentSet(AValue);
}

void TMeshObjectList::SetBinormalSetAll(Integer AValue)
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->SetBinormalSet(AValue);
}

void TMeshObjectList::NotifyFaceGroups()
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->NotifyFaceGroups();
}

void TMeshObjectList::Translate(const TVector3f& AOffset)
{
  for (Integer I = 0; I < Count(); ++I)
    GetMeshObject(I)->Translate(AOffset);
}

void TMeshObjectList::PrepareTextures(TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetMeshObject(I)->Shown())
      GetMeshObject(I)->PrepareTextures(ARci);
}

void TMeshObjectList::DrawShown(TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I)
    if (GetMeshObject(I)->Shown())
      GetMeshObject(I)->DrawMesh(ARci);
}

void TMeshObjectList::ShowTarget(Integer AIndex)
{
  // Objects without morph targets are passed over, so a list may mix them with morphing ones.
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(GetMeshObject(I)))
      Morph->ShowTarget(AIndex);
}

void TMeshObjectList::BlendTargets(Integer AFrom, Integer ATo, Single AFactor)
{
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(GetMeshObject(I)))
      Morph->BlendTargets(AFrom, ATo, AFactor);
}

Integer TMeshObjectList::CommonTargetCount()
{
  // The lowest count is taken so that a target number below it exists in each morphing object:
  // counts of 5 and 3 give 3. A list without such objects gives 0. The result is kept until
  // reading or clearing sets it back to -1.
  if (FTargetCountCache < 0) {
    Integer Lowest = -1;
    for (Integer I = 0; I < Count(); ++I)
      if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(GetMeshObject(I)))
        if (Lowest < 0 || Morph->TargetList().Count() < Lowest)
          Lowest = Morph->TargetList().Count();
    FTargetCountCache = std::max(Lowest, 0);
  }
  return FTargetCountCache;
}

void TMeshObjectList::DrawTargetDirect(TQVRRenderContextInfo& ARci, Integer ATarget)
{
  if (Count() == 0)
    return;
  // Why: the classes, the target and the group's coordinates are checked here, so a caller's
  // mistake draws nothing instead of reading past a list.
  auto* Object = dynamic_cast<TMorphableMeshObject*>(GetMeshObject(0));
  if (!Object || Object->Layout() != molFaceGroups || Object->GroupList().Count() == 0 || ATarget < 0 ||
      ATarget >= Object->TargetList().Count())
    return;
  auto* Group = dynamic_cast<TFGIndexTexCoordList*>(Object->GroupList().GetFaceGroup(0));
  // The group's indices count in the object's own points, so the target must have at least as
  // many. The group must also have a texture coordinate for each of its indices.
  const TAffineVectorList& Target = Object->TargetList().GetTarget(ATarget)->PointList();
  if (!Group || Target.Count() == 0 || Target.Count() < Object->PointList().Count() ||
      Group->TexCoords().Count() < Group->VertexIndices().Count())
    return;
  const TIntegerList& Indices = Group->VertexIndices();
  const Integer N = Indices.Count();
  glEnableClientState(GL_VERTEX_ARRAY);
  // Positions alone can be drawn straight through the indices, with no copy.
  if (ARci.IgnoreMaterials) {
    glVertexPointer(3, GL_FLOAT, 0, Target.List());
    if (GL_EXT_compiled_vertex_array)
      glLockArraysEXT(0, Target.Count());
    glDrawElements(GL_TRIANGLES, N, GL_UNSIGNED_INT, Indices.List());
    if (GL_EXT_compiled_vertex_array)
      glUnlockArraysEXT();
  } else {
    if (!FScratchPoints)
      FScratchPoints = std::make_unique<TAffineVectorList>();
    // The texture coordinates run along the index list, not along the points, so the positions are
    // spread out to match: indices 2, 0, 1 copy target points 2, 0, 1 into places 0, 1, 2. The
    // list is kept between calls to save allocating it anew.
    FScratchPoints->SetCount(N);
    for (Integer K = 0; K < N; ++K)
      (*FScratchPoints)[K] = Target[Indices[K]];
    glVertexPointer(3, GL_FLOAT, 0, FScratchPoints->List());
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    xglTexCoordPointer(2, GL_FLOAT, 12, Group->TexCoords().List());
    // N can be 0 for an empty index list, and GL takes a lock of no vertices as an error.
    if (GL_EXT_compiled_vertex_array && N > 0)
      glLockArraysEXT(0, N);
    glDrawArrays(GL_TRIANGLES, 0, N);
    if (GL_EXT_compiled_vertex_array && N > 0)
      glUnlockArraysEXT();
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TMeshObjectList::SetWeightUnitAll(Integer AUnit)
{
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(GetMeshObject(I)))
      Skinned->SetWeightUnit(AUnit);
}

void TMeshObjectList::SetBoneIndexUnitAll(Integer AUnit)
{
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(GetMeshObject(I)))
      Skinned->SetBoneIndexUnit(AUnit);
}

void TMeshObjectList::SetBoneCountUnitAll(Integer AUnit)
{
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(GetMeshObject(I)))
      Skinned->SetBoneCountUnit(AUnit);
}

Integer TMeshObjectList::BoneTrackTotal() const
{
  Integer Total = 0;
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Skinned = dynamic_cast<const TSkinnedMeshObject*>(GetMeshObject(I)))
      Total += Skinned->BoneCount();
  return Total;
}

void TMeshObjectList::GetExtents(TVector3f& AMin, TVector3f& AMax) const
{
  // The box starts inside out, so the first object's values replace both corners. With an empty
  // list it stays that way, with AMin above AMax, by which a caller can tell that there was
  // nothing to measure.
  AMin = {1e30f, 1e30f, 1e30f};
  AMax = {-1e30f, -1e30f, -1e30f};
  for (Integer I = 0; I < Count(); ++I) {
    TVector3f Min, Max;
    GetMeshObject(I)->GetExtents(Min, Max);
    for (int K = 0; K < 3; ++K) {
      AMin[K] = std::min(AMin[K], Min[K]);
      AMax[K] = std::max(AMax[K], Max[K]);
    }
  }
}

Integer TMeshObjectList::TriangleCount() const
{
  Integer Total = 0;
  for (Integer I = 0; I < Count(); ++I)
    Total += GetMeshObject(I)->TriangleCount();
  return Total;
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals)
{
  std::unique_ptr<TAffineVectorList> Result;
  for (Integer I = 0; I < Count(); ++I) {
    // Each object gets lists of its own, because some layouts replace what they are given and
    // would wipe out the objects before. An object without triangles is skipped together with its
    // coordinates and normals.
    std::unique_ptr<TAffineVectorList> Coords = ACoordinates ? std::make_unique<TAffineVectorList>() : nullptr;
    std::unique_ptr<TAffineVectorList> Normals = ANormals ? std::make_unique<TAffineVectorList>() : nullptr;
    std::unique_ptr<TAffineVectorList> Triangles = GetMeshObject(I)->CollectTriangles(Coords.get(), Normals.get());
    if (!Triangles)
      continue;
    if (!Result)
      Result = std::move(Triangles);
    else
      Result->AddList(Triangles.get());
    if (ACoordinates)
      ACoordinates->AddList(Coords.get());
    if (ANormals)
      ANormals->AddList(Normals.get());
  }
  // The caller gets a list in every case, an empty one when no object gave triangles, and need not
  // test for nullptr as with a single object.
  return Result ? std::move(Result) : std::make_unique<TAffineVectorList>();
}
