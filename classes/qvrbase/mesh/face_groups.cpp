// face_groups.cpp - face groups: archives, array and immediate drawing, triangle lists and
// corners, expansion into unindexed data, the checks of their indices, material links and sort.
// Drawing reads the mesh object's channels unguarded, so Validate covers every such read; the
// other accessors read through a guard that answers (0, 0, 0) outside a channel.
#include "qvrbase/mesh/face_groups.h"

#include <algorithm>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/mesh_lists.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"

namespace {

// Turns lists of vertex indices into triangles for a mesh object: groups draw them through OpenGL,
// append them to flat lists, read and write single corners, and save themselves to archives. A
// group reaches the points and other channels through its owning list. Three kinds differ in how a
// corner finds its texture coordinate: by the vertex index, by a separate index, or by its
// position in the group. A group has to pass Validate before it is drawn. Flattening rewrites the
// channels shared by the groups of a mesh object, then renumbers their indices.
const GLenum FaceGroupGLPrimitives[5] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN, GL_QUADS};

template <class TList>
auto FaceGroupItem(const TList& AList, Integer AIndex)
{
  using TItem = std::remove_reference_t<decltype(AList[0])>;
  // Outside the list the answer is a zero item. For an index list that is 0, which a nested call
  // then uses as index 0, so a short index list reads the first entry of the channel.
  return AIndex >= 0 && AIndex < AList.Count() ? AList[AIndex] : TItem{};
}

void FaceGroupSetItem(TAffineVectorList& AList, Integer AIndex, const TVector3f& AValue)
{
  if (AIndex >= 0 && AIndex < AList.Count())
    AList[AIndex] = AValue;
}

// Calls ACorner with the position (in the index list) of every triangle corner of a group of
// ACount indices, in the order the triangle lists take them.
template <class F>
void ForEachFaceGroupCorner(TFaceGroupPrimitive APrimitive, Integer ACount, F ACorner)
{
  if (ACount < 3)
    return;
  switch (APrimitive) {
  case fgpTriangles:
  case fgpFlatTriangles:
    // Integer division drops a tail that makes no whole triangle: 7 indices visit positions 0 to
    // 5.
    for (Integer K = 0; K < ACount / 3 * 3; ++K)
      ACorner(K);
    break;
  case fgpTriangleStrip:
    // The winding of a strip alternates, so odd triangles are taken backwards to face the same way
    // as the even ones. Five indices give (0, 1, 2), (3, 2, 1), (2, 3, 4).
    for (Integer K = 0; K + 2 < ACount; ++K)
      if (K % 2 == 0)
        ACorner(K), ACorner(K + 1), ACorner(K + 2);
      else
        ACorner(K + 2), ACorner(K + 1), ACorner(K);
    break;
  case fgpTriangleFan:
    // Position 0 is the hub of the fan: five indices give (0, 1, 2), (0, 2, 3), (0, 3, 4).
    for (Integer K = 2; K < ACount; ++K)
      ACorner(0), ACorner(K - 1), ACorner(K);
    break;
  case fgpQuads:
    // A quad is cut from its first to its third corner, so positions 0 to 3 give (0, 1, 2) and (0,
    // 2, 3). An unfinished quad at the end is left out.
    for (Integer Q = 0; 4 * Q + 3 < ACount; ++Q)
      ACorner(4 * Q), ACorner(4 * Q + 1), ACorner(4 * Q + 2), ACorner(4 * Q), ACorner(4 * Q + 2), ACorner(4 * Q + 3);
    break;
  default:
    break;
  }
}

// The corners ForEachFaceGroupCorner visits for ACount indices.
Integer FaceGroupCornerCount(TFaceGroupPrimitive APrimitive, Integer ACount)
{
  // Must agree with ForEachFaceGroupCorner case by case, because AppendFaceGroupChannel makes room
  // by this number and then writes through a bare pointer. Seven indices give 6 corners as
  // triangles, 3 * 5 = 15 as a strip or fan, and 7 / 4 * 6 = 6 as quads.
  if (ACount < 3)
    return 0;
  switch (APrimitive) {
  case fgpTriangles:
  case fgpFlatTriangles:
    return ACount / 3 * 3;
  case fgpTriangleStrip:
  case fgpTriangleFan:
    return 3 * (ACount - 2);
  case fgpQuads:
    return ACount / 4 * 6;
  default:
    return 0;
  }
}

// Appends ASource[AIndices[corner]] for every corner; zero vectors when the source is empty, so
// the channels stay in step.
void AppendFaceGroupChannel(TFaceGroupPrimitive APrimitive, const TIntegerList& AIndices, const TAffineVectorList& ASource,
                            TAffineVectorList* ADestination)
{
  if (!ADestination || AIndices.Count() < 3 || APrimitive > fgpQuads)
    return;
  const Integer First = ADestination->Count();
  const Integer Corners = FaceGroupCornerCount(APrimitive, AIndices.Count());
  // Every new item is written below, so the list need not zero them first.
  const Byte Options = ADestination->Options();
  ADestination->SetOptions(Byte(Options & ~bloZeroFill));
  ADestination->SetCount(First + Corners);
  ADestination->SetOptions(Options);
  // Taken after SetCount, since growing the list can move its storage.
  TVector3f* Out = ADestination->List() + First;
  const Integer* I = AIndices.List();
  if (ASource.Count() == 0)
    ForEachFaceGroupCorner(APrimitive, AIndices.Count(), [&](Integer) { *Out++ = NullVector3f; });
  else
    ForEachFaceGroupCorner(APrimitive, AIndices.Count(), [&](Integer K) { *Out++ = FaceGroupItem(ASource, I[K]); });
}

struct TFaceGroupIndexRange
{
  // Max below Min marks the range of an empty index list, which FaceGroupCheckRange lets pass. A
  // range made from real indices has Min <= Max and cannot look like that.
  Integer Min = 0, Max = -1;
};

TFaceGroupIndexRange FaceGroupRange(const TIntegerList& AIndices)
{
  TFaceGroupIndexRange R;
  if (AIndices.Count() == 0)
    return R;
  R.Min = R.Max = AIndices[0];
  for (Integer K = 1; K < AIndices.Count(); ++K) {
    R.Min = std::min(R.Min, AIndices[K]);
    R.Max = std::max(R.Max, AIndices[K]);
  }
  return R;
}

// Raises for an index of the range outside a channel of ACount entries.
void FaceGroupCheckRange(const TFaceGroup& AGroup, const TMeshObject& AMesh, const TFaceGroupIndexRange& ARange,
                         Integer ACount, const char* AIndexName, const String& AChannelName)
{
  if (ARange.Max < 0 && ARange.Min == 0)
    return;
  // One offending index goes into the message, the negative end first: a range of -2 to 9 against
  // 8 entries reports -2, and 0 to 9 reports 9. A group in no list is reported as number -1.
  const Integer Bad = ARange.Min < 0 ? ARange.Min : ARange.Max >= ACount ? ARange.Max : -1;
  if (ARange.Min >= 0 && ARange.Max < ACount)
    return;
  AMesh.RaiseInvalid(Format("face group %d: %s index %d lies outside the %d %s",
                            AGroup.Owner() ? AGroup.Owner()->IndexOf(&AGroup) : -1, AIndexName, Bad, ACount,
                            AChannelName));
}

void FaceGroupCheckLength(const TFaceGroup& AGroup, const TMeshObject& AMesh, const TIntegerList& AList,
                          Integer ANeeded, const char* AWhat)
{
  // An empty list is accepted because the group then uses its vertex indices instead. Extra
  // entries pass as well, as drawing stops at the number of vertex indices.
  if (AList.Count() > 0 && AList.Count() < ANeeded)
    AMesh.RaiseInvalid(Format("face group %d: %d %s for %d vertex indices", AGroup.Owner()->IndexOf(&AGroup),
                              AList.Count(), AWhat, ANeeded));
}

}  // namespace

// ---- TFaceGroup ----

const TMetaClass& TFaceGroup::StaticClass()
{
  static const TMetaClass M("TFaceGroup", &TPersistentObject::StaticClass(), FactoryOf<TFaceGroup>());
  return M;
}

// A group enters its owner's list on construction and leaves it on destruction, so code that makes
// or deletes a group need not touch the list itself.
TFaceGroup::TFaceGroup(TFaceGroups* AOwner) : FOwner(AOwner)
{
  if (AOwner)
    AOwner->Add(this);
}

TFaceGroup::~TFaceGroup()
{
  if (FOwner)
    FOwner->Remove(this);
}

TMeshObject* TFaceGroup::MeshObject() const
{
  // Without an owner the answer is null, which drawing and the triangle methods take as nothing to
  // do.
  return FOwner ? FOwner->Owner() : nullptr;
}

void TFaceGroup::WriteToFiler(TVirtualWriter& AWriter) const
{
  TPersistentObject::WriteToFiler(AWriter);
  // The version doubles as a flag: 0 means no light map and nothing follows the name, 1 means an
  // index is written after it. Any negative index comes back as -1.
  AWriter.WriteInteger(FLightMapIndex < 0 ? 0 : 1);
  AWriter.WriteString(FMaterialName);
  if (FLightMapIndex >= 0)
    AWriter.WriteInteger(FLightMapIndex);
}

void TFaceGroup::ReadFromFiler(TVirtualReader& AReader)
{
  TPersistentObject::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0 && Version != 1)
    RaiseFilerException(Version);
  FMaterialName = AReader.ReadString();
  FLightMapIndex = Version == 1 ? AReader.ReadInteger() : -1;
}

void TFaceGroup::AppendTriangles(TAffineVectorList*, TAffineVectorList*, TAffineVectorList*) {}

void TFaceGroup::ApplyLightMap(TQVRRenderContextInfo& ARci)
{
  TMeshObject* Mesh = MeshObject();
  if (!Mesh || !GL_ARB_multitexture || ARci.IgnoreMaterials || !ARci.LightmapLibrary)
    return;
  // The mesh object remembers the light map in use, so neighbouring groups with the same index
  // skip the GL calls. The new index is stored before the range test, so an index the library
  // lacks switches the unit off once, not again for the next group that has it.
  if (Mesh->ActiveLightmap() == FLightMapIndex)
    return;
  Mesh->SetActiveLightmap(FLightMapIndex);
  TQVRLibMaterials* Maps = ARci.LightmapLibrary->Materials();
  // Why: an index the library lacks draws without a light map instead of failing the frame.
  if (FLightMapIndex < 0 || FLightMapIndex >= Maps->Count()) {
    Mesh->DisableLightmapUnit();
    return;
  }
  const Cardinal Texture = Maps->GetItem(FLightMapIndex)->Material()->GetTexture()->GetHandle();
  // glBindTexture and glTexEnvi act on the active unit, so unit 1 is selected for them and unit 0
  // put back afterwards for the drawing that follows. GL_MODULATE multiplies the light map with
  // the colour that comes from unit 0.
  glActiveTextureARB(GL_TEXTURE1_ARB);
  if (ARci.GLStates)
    ARci.GLStates->SetTextureBinding(1, GL_TEXTURE_2D, Texture);
  else
    glBindTexture(GL_TEXTURE_2D, Texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  Mesh->EnableLightmapUnit(ARci);
}

// ---- TFGVertexIndexList ----

const TMetaClass& TFGVertexIndexList::StaticClass()
{
  static const TMetaClass M("TFGVertexIndexList", &TFaceGroup::StaticClass(), FactoryOf<TFGVertexIndexList>());
  return M;
}

TFGVertexIndexList::TFGVertexIndexList(TFaceGroups* AOwner) : TFaceGroup(AOwner) {}
TFGVertexIndexList::~TFGVertexIndexList() = default;

void TFGVertexIndexList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TFaceGroup::WriteToFiler(AWriter);
  // The class writes its own version number after the data of its base, so the two formats can
  // change apart. ReadFromFiler must take the parts in the same order.
  AWriter.WriteInteger(0);
  FVertexIndices.WriteToFiler(AWriter);
  AWriter.WriteInteger(FPrimitive);
}

void TFGVertexIndexList::ReadFromFiler(TVirtualReader& AReader)
{
  TFaceGroup::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  FVertexIndices.ReadFromFiler(AReader);
  const Integer Primitive = AReader.ReadInteger();
  // A value above fgpQuads but within 0..255 loads and is kept, yet such a group draws nothing and
  // counts no triangles.
  if (Primitive < 0 || Primitive > 255)
    throw EFilerException(Format("%s: primitive %d outside 0..255", ClassName(), Primitive));
  FPrimitive = TFaceGroupPrimitive(Primitive);
}

void TFGVertexIndexList::DrawGroup(TQVRRenderContextInfo& ARci)
{
  TMeshObject* Mesh = MeshObject();
  if (!Mesh || FVertexIndices.Count() == 0 || FPrimitive > fgpQuads)
    return;
  // glDrawElements fetches from the declared client arrays, so they have to be set up before it.
  Mesh->DeclareArrays(ARci, false);
  ApplyLightMap(ARci);
  // Integers are passed as GL_UNSIGNED_INT, so a negative index would be read as a huge one;
  // Validate rejects it beforehand. The primitive table ends at fgpQuads, hence the test above.
  glDrawElements(FaceGroupGLPrimitives[FPrimitive], FVertexIndices.Count(), GL_UNSIGNED_INT, FVertexIndices.List());
}

void TFGVertexIndexList::AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals)
{
  const TMeshObject* Mesh = MeshObject();
  if (!Mesh)
    return;
  AppendFaceGroupChannel(FPrimitive, FVertexIndices, Mesh->PointList(), AVertices);
  AppendFaceGroupChannel(FPrimitive, FVertexIndices, Mesh->CoordList(), ATexCoords);
  AppendFaceGroupChannel(FPrimitive, FVertexIndices, Mesh->NormalList(), ANormals);
}

Integer TFGVertexIndexList::TriangleCount() const
{
  // Seven indices make 2 triangles as a triangle list, 5 as a strip or fan and 2 as quads. With
  // fewer than 2 indices, max keeps a strip or fan from going negative.
  const Integer N = FVertexIndices.Count();
  switch (FPrimitive) {
  case fgpTriangles:
  case fgpFlatTriangles:
    return N / 3;
  case fgpTriangleStrip:
  case fgpTriangleFan:
    return std::max(N - 2, 0);
  case fgpQuads:
    // Why: two triangles per whole quad; indices past the last whole quad form no triangle.
    return N / 4 * 2;
  default:
    return 0;
  }
}

bool TFGVertexIndexList::CornerPositions(Integer ATriangle, Integer& A, Integer& B, Integer& C) const
{
  // Outside the range the outputs stay untouched, so a caller has to test the result before using
  // them.
  if (ATriangle < 0 || ATriangle >= TriangleCount())
    return false;
  switch (FPrimitive) {
  case fgpTriangles:
  case fgpFlatTriangles:
    A = 3 * ATriangle, B = A + 1, C = A + 2;
    return true;
  case fgpTriangleStrip:
    A = ATriangle, B = A + 1, C = A + 2;
    return true;
  case fgpTriangleFan:
    A = 0, B = ATriangle + 1, C = ATriangle + 2;
    return true;
  case fgpQuads: {
    // Two triangles share a quad: triangle 2 gives Q = 4 * (2 / 2) = 4 and the corners 4, 5, 6;
    // triangle 3 has the same Q and, being odd, gets 4, 6, 7. That is the split
    // ForEachFaceGroupCorner makes.
    const Integer Q = 4 * (ATriangle / 2);
    A = Q;
    B = ATriangle % 2 == 0 ? Q + 1 : Q + 2;
    C = ATriangle % 2 == 0 ? Q + 2 : Q + 3;
    return true;
  }
  default:
    return false;
  }
}

namespace {

// The three items of AList read through AIndices at the corners of a triangle.
void FaceGroupReadCorners(const TFGVertexIndexList& AGroup, Integer ATriangle, const TIntegerList& AIndices,
                          const TAffineVectorList& AList, TVector3f& A, TVector3f& B, TVector3f& C)
{
  Integer PA, PB, PC;
  if (!AGroup.CornerPositions(ATriangle, PA, PB, PC))
    return;
  // Two guarded steps: corner position to index, then index to item. For a triangle outside the
  // group A, B and C keep what the caller put in.
  A = FaceGroupItem(AList, FaceGroupItem(AIndices, PA));
  B = FaceGroupItem(AList, FaceGroupItem(AIndices, PB));
  C = FaceGroupItem(AList, FaceGroupItem(AIndices, PC));
}

void FaceGroupWriteCorners(const TFGVertexIndexList& AGroup, Integer ATriangle, const TIntegerList& AIndices,
                           TAffineVectorList& AList, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  Integer PA, PB, PC;
  if (!AGroup.CornerPositions(ATriangle, PA, PB, PC))
    return;
  // Entries are shared by index, so a write changes the other corners that use the same entry, in
  // other groups as well. When two corners of the triangle share an entry, the last write stays.
  FaceGroupSetItem(AList, FaceGroupItem(AIndices, PA), A);
  FaceGroupSetItem(AList, FaceGroupItem(AIndices, PB), B);
  FaceGroupSetItem(AList, FaceGroupItem(AIndices, PC), C);
}

// The position list 0, 1, ... ACount - 1 of the corners, for channels a group holds by position.
// Exactly ACount long: its users walk the whole list.
const TIntegerList& FaceGroupPositions(Integer ACount)
{
  // One static list serves the callers in turn and is rebuilt when the length differs, so its
  // contents hold good only until a call with another count. A count of 4 gives 0, 1, 2, 3.
  static TIntegerList Positions;
  if (Positions.Count() != ACount) {
    Positions.Clear();
    Positions.AppendRange(0, 1, ACount);
  }
  return Positions;
}

}  // namespace

void TFGVertexIndexList::GetTriangleVertices(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    FaceGroupReadCorners(*this, ATriangle, FVertexIndices, Mesh->PointList(), A, B, C);
}

void TFGVertexIndexList::GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    FaceGroupReadCorners(*this, ATriangle, FVertexIndices, Mesh->CoordList(), A, B, C);
}

void TFGVertexIndexList::GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    FaceGroupReadCorners(*this, ATriangle, FVertexIndices, Mesh->NormalList(), A, B, C);
}

void TFGVertexIndexList::SetTriangleVertices(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    FaceGroupWriteCorners(*this, ATriangle, FVertexIndices, Mesh->PointList(), A, B, C);
}

void TFGVertexIndexList::SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    FaceGroupWriteCorners(*this, ATriangle, FVertexIndices, Mesh->CoordList(), A, B, C);
}

void TFGVertexIndexList::SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    FaceGroupWriteCorners(*this, ATriangle, FVertexIndices, Mesh->NormalList(), A, B, C);
}

void TFGVertexIndexList::Validate(const TMeshObject& AMesh) const
{
  // The client arrays are read at every vertex index: every array declared must hold it.
  const TFaceGroupIndexRange R = FaceGroupRange(FVertexIndices);
  // The range is found once and tested against the channels in turn. Points are tested even when
  // there are none, so a group with indices on a mesh object without points fails, while the other
  // channels may be empty.
  FaceGroupCheckRange(*this, AMesh, R, AMesh.PointList().Count(), "vertex", "points");
  if (AMesh.NormalList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, R, AMesh.NormalList().Count(), "vertex", "normals");
  if (AMesh.CoordList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, R, AMesh.CoordList().Count(), "vertex", "texture coordinates");
  if (AMesh.ColorList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, R, AMesh.ColorList().Count(), "vertex", "colours");
  if (AMesh.LightmapCoordList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, R, AMesh.LightmapCoordList().Count(), "vertex", "light-map coordinates");
  for (Integer S = 0; S < AMesh.CoordSetCount(); ++S)
    if (const TAffineVectorList* Set = AMesh.CoordSetIfAny(S); Set && Set->Count() > 0)
      FaceGroupCheckRange(*this, AMesh, R, Set->Count(), "vertex", Format("entries of coordinate set %d", S));
}

// The plan names, per channel, the index list through which this group reads it. A null list with
// no keep flag tells FlattenGroups to empty the channel, which here happens to normals,
// coordinates or colours that do not have exactly one entry per point.
TFGVertexIndexList::TFlattenPlan TFGVertexIndexList::FlattenPlan(const TMeshObject& AMesh) const
{
  const Integer V = AMesh.PointList().Count();
  TFlattenPlan Plan;
  Plan.Normals = AMesh.NormalList().Count() == V ? &FVertexIndices : nullptr;
  Plan.Coords = AMesh.CoordList().Count() == V ? &FVertexIndices : nullptr;
  Plan.Colors = AMesh.ColorList().Count() == V ? &FVertexIndices : nullptr;
  Plan.Sets = &FVertexIndices;
  return Plan;
}

// The count is read before Clear wipes it. With AFirst = 6 and three indices the group ends up
// with 6, 7, 8.
void TFGVertexIndexList::MakeIndicesSequential(Integer AFirst)
{
  const Integer N = FVertexIndices.Count();
  FVertexIndices.Clear();
  FVertexIndices.AppendRange(AFirst, 1, N);
}

// The channels are rebuilt from this group alone, so it fits a mesh object with a single group;
// FlattenAll takes the groups of an object together.
void TFGVertexIndexList::FlattenIndices()
{
  if (TMeshObject* Mesh = MeshObject())
    FlattenGroups(*Mesh, {this});
}

// Gives each index its own entry in the points, groups one after another, so corners no longer
// share data. A quad of 4 points drawn as triangles 0, 1, 2, 0, 2, 3 becomes 6 points with indices
// 0 to 5. The expansions read through the old indices, which are therefore replaced last.
void TFGVertexIndexList::FlattenGroups(TMeshObject& AMesh, const std::vector<TFGVertexIndexList*>& AGroups)
{
  if (AGroups.empty())
    return;
  const Integer V = AMesh.PointList().Count();
  std::vector<TFlattenPlan> Plans;
  // The plans depend on the channel sizes, so they are all made before the first channel is
  // rewritten.
  for (const TFGVertexIndexList* Group : AGroups)
    Plans.push_back(Group->FlattenPlan(AMesh));
  // A channel expands when every group reads it (1), stays when every group keeps it (0), else
  // empties (-1).
  using TPlanList = const TIntegerList* TFlattenPlan::*;
  auto Mode = [&](TPlanList AList, bool TFlattenPlan::*AKeep) {
    // A null AKeep starts Keep as false, and the && below then stops before P.*AKeep is read. One
    // group that reads the coordinates beside one that keeps them gives -1, since a single list
    // could not serve both.
    bool All = true, Keep = AKeep != nullptr;
    for (const TFlattenPlan& P : Plans) {
      All = All && (P.*AList) != nullptr;
      Keep = Keep && (P.*AList) == nullptr && P.*AKeep;
    }
    return All ? 1 : Keep ? 0 : -1;
  };
  // Appends ASource read through each group's index list (AIndexOf) to AOut.
  auto Expand = [&](const auto& ASource, auto AIndexOf, auto& AOut) {
    // AOut is filled apart from the source, which is read in index order and could not be
    // overwritten in place. The loop counts vertex indices even when it reads through another
    // index list, so the expanded channels come out equally long.
    AOut.Clear();
    for (size_t G = 0; G < AGroups.size(); ++G) {
      const TIntegerList& Indices = *AIndexOf(G);
      for (Integer K = 0; K < AGroups[G]->VertexIndices().Count(); ++K)
        AOut.Add(FaceGroupItem(ASource, FaceGroupItem(Indices, K)));
    }
  };
  auto VertexIndicesOf = [&](size_t G) { return &AGroups[G]->VertexIndices(); };
  auto NormalIndicesOf = [&](size_t G) { return Plans[G].Normals ? Plans[G].Normals : &AGroups[G]->VertexIndices(); };
  TAffineVectorList Vectors;
  TVectorList Colors;
  if (Mode(&TFlattenPlan::Coords, &TFlattenPlan::KeepCoords) == 1) {
    Expand(AMesh.CoordList(), [&](size_t G) { return Plans[G].Coords; }, Vectors);
    AMesh.CoordList().Assign(&Vectors);
  } else if (Mode(&TFlattenPlan::Coords, &TFlattenPlan::KeepCoords) < 0)
    AMesh.CoordList().Clear();
  if (Mode(&TFlattenPlan::Colors, &TFlattenPlan::KeepColors) == 1) {
    Expand(AMesh.ColorList(), [&](size_t G) { return Plans[G].Colors; }, Colors);
    AMesh.ColorList().Assign(&Colors);
  } else if (Mode(&TFlattenPlan::Colors, &TFlattenPlan::KeepColors) < 0)
    AMesh.ColorList().Clear();
  // A set is expanded only when it has one entry per old point, as the vertex indices would not
  // fit another size.
  if (AMesh.TangentSpaceReady() && Mode(&TFlattenPlan::Sets, &TFlattenPlan::KeepSets) == 1)
    for (const Integer S : {AMesh.TangentSet(), AMesh.BinormalSet()})
      if (AMesh.GetCoordSet(S).Count() == V) {
        Expand(AMesh.GetCoordSet(S), [&](size_t G) { return Plans[G].Sets; }, Vectors);
        AMesh.GetCoordSet(S).Assign(&Vectors);
      }
  // Morph targets are expanded by the same vertex indices as the mesh points, which keeps the
  // numbering of both in step. Their normals follow the normal indices where the plan names them,
  // and the vertex indices otherwise.
  if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(&AMesh))
    for (Integer T = 0; T < Morph->TargetList().Count(); ++T) {
      TMeshMorphTarget* Target = Morph->TargetList().GetTarget(T);
      Expand(Target->PointList(), VertexIndicesOf, Vectors);
      Target->PointList().Assign(&Vectors);
      if (Target->NormalList().Count() > 0) {
        Expand(Target->NormalList(), NormalIndicesOf, Vectors);
        Target->NormalList().Assign(&Vectors);
      }
    }
  // Normals have no keep flag: unless every group reads them they are emptied, as they would no
  // longer match the new points.
  if (Mode(&TFlattenPlan::Normals, nullptr) == 1) {
    Expand(AMesh.NormalList(), [&](size_t G) { return Plans[G].Normals; }, Vectors);
    AMesh.NormalList().Assign(&Vectors);
  } else
    AMesh.NormalList().Clear();
  Expand(AMesh.PointList(), VertexIndicesOf, Vectors);
  AMesh.PointList().Assign(&Vectors);
  // Groups take consecutive blocks in the order they were expanded: with 6 and 3 indices the first
  // gets 0 to 5 and the second 6 to 8.
  Integer First = 0;
  for (TFGVertexIndexList* Group : AGroups) {
    const Integer N = Group->VertexIndices().Count();
    Group->MakeIndicesSequential(First);
    First += N;
  }
}

// ---- TFGVertexNormalTexIndexList ----

const TMetaClass& TFGVertexNormalTexIndexList::StaticClass()
{
  static const TMetaClass M("TFGVertexNormalTexIndexList", &TFGVertexIndexList::StaticClass(),
                            FactoryOf<TFGVertexNormalTexIndexList>());
  return M;
}

TFGVertexNormalTexIndexList::TFGVertexNormalTexIndexList(TFaceGroups* AOwner) : TFGVertexIndexList(AOwner) {}
TFGVertexNormalTexIndexList::~TFGVertexNormalTexIndexList() = default;

void TFGVertexNormalTexIndexList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TFGVertexIndexList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  FNormalIndices.WriteToFiler(AWriter);
  FTexCoordIndices.WriteToFiler(AWriter);
}

void TFGVertexNormalTexIndexList::ReadFromFiler(TVirtualReader& AReader)
{
  TFGVertexIndexList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  FNormalIndices.ReadFromFiler(AReader);
  FTexCoordIndices.ReadFromFiler(AReader);
}

const TIntegerList& TFGVertexNormalTexIndexList::EffectiveNormalIndices() const
{
  // Drawing, triangle lists, checks and flattening go through this choice, so an empty normal
  // index list means the vertex index in each of them.
  return FNormalIndices.Count() ? FNormalIndices : VertexIndices();
}

const TIntegerList& TFGVertexNormalTexIndexList::EffectiveTexCoordIndices() const
{
  return FTexCoordIndices.Count() ? FTexCoordIndices : VertexIndices();
}

void TFGVertexNormalTexIndexList::Add(Integer AVertexIndex, Integer ANormalIndex, Integer ATexCoordIndex)
{
  // The three lists grow together, so position K means the same corner in each.
  VertexIndices().Add(AVertexIndex);
  FNormalIndices.Add(ANormalIndex);
  FTexCoordIndices.Add(ATexCoordIndex);
}

namespace {

// The per-point binormal and tangent sets immediate-mode groups send, or nullptr.
void FaceGroupTangentSets(const TMeshObject& AMesh, const TAffineVectorList*& ABinormals, const TAffineVectorList*& ATangents)
{
  ABinormals = ATangents = nullptr;
  if (!GL_ARB_multitexture || !AMesh.TangentSpaceReady())
    return;
  // Without binormals no tangents are sent either. A set counts only with one entry per point,
  // since it is read at the vertex index with no guard of its own.
  const TAffineVectorList* Binormals = AMesh.CoordSetIfAny(AMesh.BinormalSet());
  if (!Binormals || Binormals->Count() == 0)
    return;
  const Integer V = AMesh.PointList().Count();
  ABinormals = Binormals->Count() == V ? Binormals : nullptr;
  const TAffineVectorList* Tangents = AMesh.CoordSetIfAny(AMesh.TangentSet());
  ATangents = Tangents && Tangents->Count() == V ? Tangents : nullptr;
}

void FaceGroupSendTangents(const TMeshObject& AMesh, const TAffineVectorList* ABinormals, const TAffineVectorList* ATangents,
                           Integer AVertex)
{
  // The number of the coordinate set is also its texture unit: set 2 goes to GL_TEXTURE0_ARB + 2.
  if (ABinormals)
    glMultiTexCoord3fvARB(GL_TEXTURE0_ARB + GLenum(AMesh.BinormalSet()), &(*ABinormals)[AVertex].X);
  if (ATangents)
    glMultiTexCoord3fvARB(GL_TEXTURE0_ARB + GLenum(AMesh.TangentSet()), &(*ATangents)[AVertex].X);
}

}  // namespace

// OpenGL vertex arrays take one index for all attributes, while here position, normal and texture
// coordinate may have separate ones, so corners are sent one by one. Colours and light maps are
// not sent on this path.
void TFGVertexNormalTexIndexList::DrawGroup(TQVRRenderContextInfo&)
{
  const TMeshObject* Mesh = MeshObject();
  const Integer N = VertexIndices().Count();
  if (!Mesh || N == 0 || Primitive() > fgpQuads)
    return;
  const Integer* VI = VertexIndices().List();
  const Integer* NI = EffectiveNormalIndices().List();
  const Integer* TI = EffectiveTexCoordIndices().List();
  const TVector3f* Points = Mesh->PointList().List();
  const TVector3f* Normals = Mesh->NormalList().Count() ? Mesh->NormalList().List() : nullptr;
  const TVector3f* Coords = Mesh->CoordList().Count() ? Mesh->CoordList().List() : nullptr;
  const TAffineVectorList *Binormals, *Tangents;
  FaceGroupTangentSets(*Mesh, Binormals, Tangents);
  glBegin(FaceGroupGLPrimitives[Primitive()]);
  for (Integer K = 0; K < N; ++K) {
    if (Normals)
      glNormal3fv(&Normals[NI[K]].X);
    if (Coords) {
      xglTexCoord2fv(&Coords[TI[K]].X);
      FaceGroupSendTangents(*Mesh, Binormals, Tangents, VI[K]);
    }
    // glVertex3fv completes the corner with the attributes current at that moment, so it has to
    // come last.
    glVertex3fv(&Points[VI[K]].X);
  }
  glEnd();
}

void TFGVertexNormalTexIndexList::AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords,
                                                  TAffineVectorList* ANormals)
{
  const TMeshObject* Mesh = MeshObject();
  if (!Mesh)
    return;
  AppendFaceGroupChannel(Primitive(), VertexIndices(), Mesh->PointList(), AVertices);
  // An empty normal or texture-coordinate index list falls back on the vertex indices, as in drawing.
  AppendFaceGroupChannel(Primitive(), EffectiveTexCoordIndices(), Mesh->CoordList(), ATexCoords);
  AppendFaceGroupChannel(Primitive(), EffectiveNormalIndices(), Mesh->NormalList(), ANormals);
}

void TFGVertexNormalTexIndexList::GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    FaceGroupReadCorners(*this, ATriangle, EffectiveTexCoordIndices(), Mesh->CoordList(), A, B, C);
}

void TFGVertexNormalTexIndexList::GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  if (const TMeshObject* Mesh = MeshObject())
    FaceGroupReadCorners(*this, ATriangle, EffectiveNormalIndices(), Mesh->NormalList(), A, B, C);
}

void TFGVertexNormalTexIndexList::SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B,
                                                       const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    FaceGroupWriteCorners(*this, ATriangle, EffectiveTexCoordIndices(), Mesh->CoordList(), A, B, C);
}

void TFGVertexNormalTexIndexList::SetTriangleNormals(Integer ATriangle, const TVector3f& A, const TVector3f& B,
                                                     const TVector3f& C)
{
  if (TMeshObject* Mesh = MeshObject())
    FaceGroupWriteCorners(*this, ATriangle, EffectiveNormalIndices(), Mesh->NormalList(), A, B, C);
}

void TFGVertexNormalTexIndexList::Validate(const TMeshObject& AMesh) const
{
  const Integer N = VertexIndices().Count();
  FaceGroupCheckRange(*this, AMesh, FaceGroupRange(VertexIndices()), AMesh.PointList().Count(), "vertex", "points");
  // Lengths matter because drawing reads both lists at each position below N. Colours and
  // light-map coordinates are not tested, as DrawGroup of this class does not read them.
  FaceGroupCheckLength(*this, AMesh, FNormalIndices, N, "normal indices");
  FaceGroupCheckLength(*this, AMesh, FTexCoordIndices, N, "texture-coordinate indices");
  if (AMesh.NormalList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, FaceGroupRange(EffectiveNormalIndices()), AMesh.NormalList().Count(),
                        FNormalIndices.Count() ? "normal" : "vertex", "normals");
  if (AMesh.CoordList().Count() > 0)
    FaceGroupCheckRange(*this, AMesh, FaceGroupRange(EffectiveTexCoordIndices()), AMesh.CoordList().Count(),
                        FTexCoordIndices.Count() ? "texture-coordinate" : "vertex", "texture coordinates");
}

TFGVertexIndexList::TFlattenPlan TFGVertexNormalTexIndexList::FlattenPlan(const TMeshObject& AMesh) const
{
  TFlattenPlan Plan;
  Plan.Normals = AMesh.NormalList().Count() ? &EffectiveNormalIndices() : nullptr;
  Plan.Coords = AMesh.CoordList().Count() ? &EffectiveTexCoordIndices() : nullptr;
  // DrawGroup sends no colours, so this group names no index list for them and lets them stay.
  // They are emptied when another group in the same flattening does not keep them.
  Plan.KeepColors = true;
  Plan.Sets = &VertexIndices();
  return Plan;
}

void TFGVertexNormalTexIndexList::MakeIndicesSequential(Integer AFirst)
{
  // After flattening one index fits the channels, so the group's own lists are emptied and the
  // effective indices fall back on the vertex indices.
  TFGVertexIndexList::MakeIndicesSequential(AFirst);
  FNormalIndices.Clear();
  FTexCoordIndices.Clear();
}

// ---- TFGIndexTexCoordList ----

const TMetaClass& TFGIndexTexCoordList::StaticClass()
{
  static const TMetaClass M("TFGIndexTexCoordList", &TFGVertexIndexList::StaticClass(), FactoryOf<TFGIndexTexCoordList>());
  return M;
}

TFGIndexTexCoordList::TFGIndexTexCoordList(TFaceGroups* AOwner) : TFGVertexIndexList(AOwner) {}
TFGIndexTexCoordList::~TFGIndexTexCoordList() = default;

void TFGIndexTexCoordList::WriteToFiler(TVirtualWriter& AWriter) const
{
  TFGVertexIndexList::WriteToFiler(AWriter);
  AWriter.WriteInteger(0);
  FTexCoords.WriteToFiler(AWriter);
}

void TFGIndexTexCoordList::ReadFromFiler(TVirtualReader& AReader)
{
  TFGVertexIndexList::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  FTexCoords.ReadFromFiler(AReader);
}

void TFGIndexTexCoordList::Add(Integer AIndex, Single AS, Single AT)
{
  // Coordinate and index are added as a pair, since the position in the list is what ties them
  // together. The third component is 0; drawing sends the first two.
  FTexCoords.Add(AS, AT, 0);
  VertexIndices().Add(AIndex);
}

void TFGIndexTexCoordList::DrawGroup(TQVRRenderContextInfo&)
{
  const TMeshObject* Mesh = MeshObject();
  const Integer N = VertexIndices().Count();
  if (!Mesh || N == 0 || Primitive() > fgpQuads)
    return;
  const Integer V = Mesh->PointList().Count();
  const Integer* VI = VertexIndices().List();
  const TVector3f* Points = Mesh->PointList().List();
  // Normals and colours take part only with one entry per point, so an index that fits the points
  // fits them too and Validate need not test them apart.
  const TVector3f* Normals = Mesh->NormalList().Count() == V ? Mesh->NormalList().List() : nullptr;
  const TVector4f* Colors = Mesh->ColorList().Count() == V ? Mesh->ColorList().List() : nullptr;
  const TVector3f* Coords = FTexCoords.List();
  const TAffineVectorList *Binormals, *Tangents;
  FaceGroupTangentSets(*Mesh, Binormals, Tangents);
  glBegin(FaceGroupGLPrimitives[Primitive()]);
  for (Integer K = 0; K < N; ++K) {
    const Integer I = VI[K];
    // The coordinate is read at position K, the rest at the vertex index. A point used by two
    // corners can thus have a different coordinate in each.
    xglTexCoord2fv(&Coords[K].X);
    if (Colors)
      glColor4fv(&Colors[I].X);
    if (Normals)
      glNormal3fv(&Normals[I].X);
    FaceGroupSendTangents(*Mesh, Binormals, Tangents, I);
    glVertex3fv(&Points[I].X);
  }
  glEnd();
}

void TFGIndexTexCoordList::AppendTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords,
                                           TAffineVectorList* ANormals)
{
  const TMeshObject* Mesh = MeshObject();
  if (!Mesh)
    return;
  AppendFaceGroupChannel(Primitive(), VertexIndices(), Mesh->PointList(), AVertices);
  // Coordinates belong to positions, so the list 0, 1, 2 and so on stands in for the index list:
  // with vertex indices 5, 9, 7 the corners read coordinates 0, 1, 2.
  AppendFaceGroupChannel(Primitive(), FaceGroupPositions(VertexIndices().Count()), FTexCoords, ATexCoords);
  AppendFaceGroupChannel(Primitive(), VertexIndices(), Mesh->NormalList(), ANormals);
}

void TFGIndexTexCoordList::GetTriangleTexCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const
{
  FaceGroupReadCorners(*this, ATriangle, FaceGroupPositions(VertexIndices().Count()), FTexCoords, A, B, C);
}

void TFGIndexTexCoordList::SetTriangleTexCoords(Integer ATriangle, const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  // Changes the group's own coordinates, so other groups that use the same points are not
  // affected, and no mesh object is needed.
  FaceGroupWriteCorners(*this, ATriangle, FaceGroupPositions(VertexIndices().Count()), FTexCoords, A, B, C);
}

void TFGIndexTexCoordList::Validate(const TMeshObject& AMesh) const
{
  FaceGroupCheckRange(*this, AMesh, FaceGroupRange(VertexIndices()), AMesh.PointList().Count(), "vertex", "points");
  // Drawing reads FTexCoords at each position, so a shorter list, even an empty one, is refused
  // once the group has indices.
  if (FTexCoords.Count() < VertexIndices().Count())
    AMesh.RaiseInvalid(Format("face group %d: %d texture coordinates for %d vertex indices", Owner()->IndexOf(this),
                              FTexCoords.Count(), VertexIndices().Count()));
}

TFGVertexIndexList::TFlattenPlan TFGIndexTexCoordList::FlattenPlan(const TMeshObject& AMesh) const
{
  TFlattenPlan Plan = TFGVertexIndexList::FlattenPlan(AMesh);
  // The mesh object's coordinates are not read by this group, so they may stay as they are.
  // FTexCoords needs no change either: flattening renumbers the indices but keeps their order and
  // number.
  Plan.Coords = nullptr;
  Plan.KeepCoords = true;
  return Plan;
}

// ---- TFaceGroups ----

const TMetaClass& TFaceGroups::StaticClass()
{
  static const TMetaClass M("TFaceGroups", &TPersistentObjectList::StaticClass(), FactoryOf<TFaceGroups>());
  return M;
}

TFaceGroups::TFaceGroups(TMeshObject* AOwner) : FOwner(AOwner) {}

void TFaceGroups::LinkMaterials(TQVRMaterialLibrary* ALibrary)
{
  for (Integer I = 0; I < Count(); ++I) {
    TFaceGroup* Group = GetFaceGroup(I);
    // The cache holds a material of the library, so it must be cleared before the library goes. A
    // group without a name, or a call without a library, gets null, which also wipes an older
    // link.
    Group->SetMaterialCache(ALibrary && !Group->MaterialName().empty()
                                ? ALibrary->Materials()->FindByName(Group->MaterialName())
                                : nullptr);
  }
}

void TFaceGroups::DropMaterialLinks()
{
  for (Integer I = 0; I < Count(); ++I)
    if (TFaceGroup* Group = GetFaceGroup(I))
      Group->SetMaterialCache(nullptr);
}

void TFaceGroups::AppendAllTriangles(TAffineVectorList* AVertices, TAffineVectorList* ATexCoords, TAffineVectorList* ANormals)
{
  for (Integer I = 0; I < Count(); ++I)
    GetFaceGroup(I)->AppendTriangles(AVertices, ATexCoords, ANormals);
}

void TFaceGroups::SortByMaterial()
{
  const TQVRBaseMesh* Mesh = FOwner ? FOwner->OwnerMesh() : nullptr;
  // The comparison asks the cached materials whether they blend, so the names are linked first. A
  // group with a null cache counts as opaque.
  LinkMaterials(Mesh ? Mesh->MaterialLibrary() : nullptr);
  Sort([](TPersistentObject* A, TPersistentObject* B) -> Integer {
    const auto* GA = static_cast<TFaceGroup*>(A);
    const auto* GB = static_cast<TFaceGroup*>(B);
    const bool BlendA = GA->MaterialCache() && GA->MaterialCache()->Material()->NeedsBlending();
    const bool BlendB = GB->MaterialCache() && GB->MaterialCache()->Material()->NeedsBlending();
    // Blended groups go last, so that the opaque ones are already in the frame when they are mixed
    // in. Within each half, equal material names and then equal light maps end up side by side,
    // which lets ApplyLightMap skip repeated bindings.
    if (BlendA != BlendB)
      return BlendA ? 1 : -1;
    if (const int Names = GA->MaterialName().compare(GB->MaterialName()))
      return Names < 0 ? -1 : 1;
    return GA->LightMapIndex() < GB->LightMapIndex() ? -1 : GA->LightMapIndex() > GB->LightMapIndex() ? 1 : 0;
  });
}

void TFaceGroups::FlattenAll()
{
  if (!FOwner)
    return;
  std::vector<TFGVertexIndexList*> Groups;
  // Groups that are not index lists are passed over. When none is left, FlattenGroups returns
  // without touching the channels.
  for (Integer I = 0; I < Count(); ++I)
    if (auto* Group = dynamic_cast<TFGVertexIndexList*>(GetFaceGroup(I)))
      Groups.push_back(Group);
  TFGVertexIndexList::FlattenGroups(*FOwner, Groups);
}

Integer TFaceGroups::TriangleCount() const
{
  Integer Total = 0;
  for (Integer I = 0; I < Count(); ++I)
    Total += GetFaceGroup(I)->TriangleCount();
  return Total;
}
