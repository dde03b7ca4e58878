// skinned_mesh.cpp - the skinned mesh object and its kernels: the deformation on the CPU with its
// frame caches, the GPU path through display lists and the bone-matrix uniform, and batching.
#include "qvrbase/mesh/skinned_mesh.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"

// Draws a mesh whose points follow weighted bones, posed by one animation frame, an interpolation
// of two, or a blend of two interpolations. The Draw methods without a kernel in their name pick
// CPU or GPU from the shader states; the Batch methods append world-space vertices to the caller's
// arrays. Poses that are not whole frames are first filled into FPoseMatrices, then run as frame
// -1. The CPU path deforms, expands and draws arrays; the GPU path uploads matrices and calls a
// display list of the rest pose. Single draws and batches share the skinned lists, so each drops
// the other's cached frame.
void ResetSkinningCounters()
{
  SkinnedFrameDraws = SkinnedLerpDraws = SkinnedPoseLerps = SkinnedPoseBlends = SkinnedCpuBones = 0;
  GpuFrameDraws = GpuLerpDraws = GpuBones = 0;
}

namespace {

// Item AIndex of a list, a zero item outside it.
template <class TList>
auto SkinnedItem(const TList& AList, Integer AIndex)
{
  using TItem = std::remove_cvref_t<decltype(AList[0])>;
  // The result is a copy, so it stays valid when the list is resized afterwards, and an index of
  // -1 or one past the end needs no check by the caller.
  return AIndex >= 0 && AIndex < AList.Count() ? AList[AIndex] : TItem{};
}

// The expanded lists take n entries; a missing list is made.
void SkinnedSize(std::unique_ptr<TAffineVectorList>& AList, Integer ACount)
{
  if (!AList)
    AList = std::make_unique<TAffineVectorList>();
  AList->SetCount(ACount);
}

// The extension rejects a lock of zero vertices, hence the count test. The data must not change
// until the matching unlock.
void SkinnedLockArrays(Integer ACount)
{
  if (GL_EXT_compiled_vertex_array && ACount > 0)
    glLockArraysEXT(0, ACount);
}

// Must get the same count as the lock: an unlock without a lock is a GL error, so both calls have
// to be skipped under the same condition.
void SkinnedUnlockArrays(Integer ACount)
{
  if (GL_EXT_compiled_vertex_array && ACount > 0)
    glUnlockArraysEXT();
}

// Client texture unit AUnit gets a texture-coordinate array of AComponents singles.
void SkinnedUnitArray(Integer AUnit, Integer AComponents, Integer AStride, const void* AData)
{
  // Leaves AUnit as the active client unit. Callers select unit 0 again afterwards, or later
  // texture-coordinate calls would address the wrong unit.
  glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(AUnit));
  glTexCoordPointer(AComponents, GL_FLOAT, AStride, AData);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Also leaves AUnit active, so unit 0 must be selected again after the last call.
void SkinnedDisableUnit(Integer AUnit)
{
  glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(AUnit));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

const TMetaClass& TSkinnedMeshObject::StaticClass()
{
  // Built on the first call; asking the parent for its metaclass here makes sure that one exists
  // first, whatever the order of static initialisation.
  static const TMetaClass M("TSkinnedMeshObject", &TMeshObject::StaticClass(), FactoryOf<TSkinnedMeshObject>());
  return M;
}

TSkinnedMeshObject::TSkinnedMeshObject(TMeshObjectList* AOwner) : TMeshObject(AOwner) {}

TSkinnedMeshObject::~TSkinnedMeshObject() = default;

void TSkinnedMeshObject::Clear()
{
  TMeshObject::Clear();
  ClearWeights();
  FBoneTracks.Clear();
  FSkinnedPoints.Clear();
  FSkinnedNormals.Clear();
  FSkinnedBinormals.reset();
  FSkinnedTangents.reset();
  // No frame number equals -1, so the next single draw or batch has to deform again.
  FCachedFrame = FBatchCachedFrame = -1;
  FExpandedPoints.Clear();
  FExpandedNormals.Clear();
  FExpandedCoords.Clear();
  FExpandedBinormals.reset();
  FExpandedTangents.reset();
  FPoseMatrices.clear();
  FFrameMatrices.clear();
  FPoseMatricesFrame = -1;
  // The lists hold their own copy of the old vertices and weights and would go on drawing them.
  FreeDisplayLists();
  // RecordGpuGeometry takes an empty FExpandedWeights as the sign to rebuild all four attribute
  // tables, so emptying it is what makes new weights reach the GPU.
  FExpandedWeights.clear();
  FExpandedBoneIndices.clear();
  FPointWeights.clear();
  FPointBoneIndices.clear();
}

void TSkinnedMeshObject::BuildTangentSpace()
{
  TMeshObject::BuildTangentSpace();
  // The lists are only created here, still empty; SizeCpuLists gives them their length at the
  // first tangent draw, when the number of indices is known.
  for (auto* List : {&FSkinnedBinormals, &FSkinnedTangents, &FExpandedBinormals, &FExpandedTangents})
    if (!*List)
      *List = std::make_unique<TAffineVectorList>();
}

void TSkinnedMeshObject::BuildFakeTangentSpace()
{
  TMeshObject::BuildFakeTangentSpace();
  for (auto* List : {&FSkinnedBinormals, &FSkinnedTangents, &FExpandedBinormals, &FExpandedTangents})
    if (!*List)
      *List = std::make_unique<TAffineVectorList>();
}

// Without an animation the mesh stands in frame 0. With no bone tracks there is no frame 0 either,
// and nothing is drawn.
void TSkinnedMeshObject::DrawMesh(TQVRRenderContextInfo& ARci)
{
  DrawFrame(0, ARci);
}

// The kernels draw face group 0 alone. The result is nullptr when there is no group or it is of
// another class; RunCpu, RunGpu and RunBatch test for that before they call the helpers, which use
// the group unchecked.
const TFGVertexNormalTexIndexList* TSkinnedMeshObject::Group0() const
{
  return GroupList().Count() > 0 ? dynamic_cast<const TFGVertexNormalTexIndexList*>(GroupList().GetFaceGroup(0)) : nullptr;
}

void TSkinnedMeshObject::Validate() const
{
  TMeshObject::Validate();
  const Integer Points = PointList().Count();
  const TFGVertexNormalTexIndexList* Group = Group0();
  if (Group && Layout() != molFaceGroups)
    Group->Validate(*this);
  // Why: tracks and weights are not archived, so an object read from an archive has neither.
  if (BoneCount() == 0 && TableColumns() == 0)
    return;
  if (!Group)
    RaiseInvalid(GroupList().Count() ? "face group 0 is a " + GroupList().GetFaceGroup(0)->ClassName() +
                                           " where a TFGVertexNormalTexIndexList belongs"
                                     : String("no face group 0 to draw"));
  // Normals are deformed with the weight row of the point of the same index, so they must be
  // absent or match the points one to one.
  if (NormalList().Count() > 0 && NormalList().Count() != Points)
    RaiseInvalid(Format("%d normals for %d points", NormalList().Count(), Points));
  if (TableRows() < Points)
    RaiseInvalid(Format("weights for %d of %d points", TableRows(), Points));
  for (Integer I = 0; I < Points; ++I) {
    const TVertexBoneWeight* Row = WeightRow(I);
    // Stops at the first zero weight as the kernels do, so bone numbers behind it are not checked
    // and may hold anything.
    for (Integer K = 0; K < TableColumns() && Row[K].Weight != 0; ++K)
      if (Row[K].BoneNumber < 0 || Row[K].BoneNumber >= BoneCount())
        RaiseInvalid(Format("point %d weighs bone %d where %d bones have tracks", I, Row[K].BoneNumber, BoneCount()));
  }
  // A frame number is used for all bones at once, so every track has to be as long as track 0.
  for (Integer B = 1; B < BoneCount(); ++B)
    if (FBoneTracks.GetFrame(B)->GetTransformCount() != FBoneTracks.GetFrame(0)->GetTransformCount())
      RaiseInvalid(Format("track %d holds %d transforms where track 0 holds %d", B,
                          FBoneTracks.GetFrame(B)->GetTransformCount(), FBoneTracks.GetFrame(0)->GetTransformCount()));
}

Integer TSkinnedMeshObject::FrameCount() const
{
  // Starts at the largest integer so that the shortest track wins: tracks of 30, 30 and 24
  // transforms give 24 frames. Without bones it has to start at 0, or the maximum itself would be
  // returned.
  Integer Frames = BoneCount() ? std::numeric_limits<Integer>::max() : 0;
  for (Integer B = 0; B < BoneCount(); ++B)
    Frames = std::min(Frames, FBoneTracks.GetFrame(B)->GetTransformCount());
  return Frames;
}

Integer TSkinnedMeshObject::ClampFrame(Integer AFrame) const
{
  const Integer Frames = FrameCount();
  // With 24 frames, 40 becomes 23 and -5 becomes 0. The result -1 means there is no frame at all,
  // and the frame kernels then draw nothing.
  return Frames == 0 ? -1 : std::clamp(AFrame, 0, Frames - 1);
}

bool TSkinnedMeshObject::HasDisplayList(bool ADepth, bool ATangents) const
{
  // The same choice as in RunGpu: the depth list comes before the tangent list, whatever ATangents
  // says.
  const auto& List = ADepth ? FDepthList : ATangents ? FTangentList : FPlainList;
  return List && List->Name() != 0;
}

// ---- bone matrices ----

void TSkinnedMeshObject::EnsurePoseMatrices()
{
  // Matrices of the right number are left alone, because the pose kernels draw what an earlier
  // call filled in. Only a changed bone count resets them to the identity, and the frame key with
  // them.
  if (Integer(FPoseMatrices.size()) != BoneCount()) {
    FPoseMatrices.assign(std::size_t(BoneCount()), IdentityMatrix4f);
    FPoseMatricesFrame = -1;
  }
}

// A frame outside a track, including the -1 of ClampFrame, gives that bone the identity. When AOut
// is FPoseMatrices the caller has to set FPoseMatricesFrame itself, as RunGpu does.
void TSkinnedMeshObject::FillFrameMatrices(Integer AFrame, std::vector<TMatrix4f>& AOut)
{
  AOut.resize(std::size_t(BoneCount()));
  for (Integer B = 0; B < BoneCount(); ++B) {
    const std::span<const TMatrix4f> M = FBoneTracks.GetFrame(B)->GetMatrices();
    AOut[std::size_t(B)] = AFrame >= 0 && std::size_t(AFrame) < M.size() ? M[std::size_t(AFrame)] : IdentityMatrix4f;
  }
}

void TSkinnedMeshObject::FillLerpMatrices(Integer AFrameA, Integer AFrameB, Single AT)
{
  EnsurePoseMatrices();
  // The matrices now belong to no whole frame. With the old key left in place, a later GPU draw of
  // that frame would upload this interpolation instead.
  FPoseMatricesFrame = -1;
  for (Integer B = 0; B < BoneCount(); ++B)
    FBoneTracks.LerpBoneMatrix(FPoseMatrices[std::size_t(B)], B, AFrameA, AFrameB, AT);
}

// Interpolates each pair with the same AT, from its A frame to its B frame, then mixes the two
// results by AW. Note the parameter order: B comes before A in the first pair and after it in the
// second.
void TSkinnedMeshObject::FillBlendMatrices(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2,
                                           Single AT, Single AW)
{
  EnsurePoseMatrices();
  FPoseMatricesFrame = -1;
  for (Integer B = 0; B < BoneCount(); ++B) {
    TMatrix4f P1, P2;
    FBoneTracks.LerpBoneMatrix(P1, B, AFrameA1, AFrameB1, AT);
    FBoneTracks.LerpBoneMatrix(P2, B, AFrameA2, AFrameB2, AT);
    // P2 goes in first and P1 second; swapping them would reverse the meaning of AW.
    Mat4Lerp(P2, P1, FPoseMatrices[std::size_t(B)], AW);
  }
}

// ---- the CPU deformation ----

void TSkinnedMeshObject::Deform(const TMatrix4f* AMatrices, bool ADepth, bool ATangents)
{
  // Fills the skinned lists from the rest pose and AMatrices, which must hold one matrix per bone.
  // The cached frame keys are left to the callers, who know which frame the matrices stand for.
  const Integer Points = PointList().Count();
  const Integer Rows = std::min(Points, TableRows());
  const Integer Columns = TableColumns();
  const Cardinal Bones = Cardinal(BoneCount());
  const TVector3f* P = PointList().List();
  // Normals are deformed only when each point has one; a depth pass needs none and saves the work.
  const TVector3f* N = !ADepth && NormalList().Count() >= Points ? NormalList().List() : nullptr;
  const TAffineVectorList* Binormals = ATangents && !ADepth ? PerPointCoordSet(BinormalSet()) : nullptr;
  const TAffineVectorList* Tangents = ATangents && !ADepth ? PerPointCoordSet(TangentSet()) : nullptr;
  if (FSkinnedPoints.Count() != Points)
    FSkinnedPoints.SetCount(Points);
  if (N && FSkinnedNormals.Count() < Points)
    FSkinnedNormals.SetCount(NormalList().Count());
  TVector3f* OutP = FSkinnedPoints.List();
  TVector3f* OutN = N ? FSkinnedNormals.List() : nullptr;
  TVector3f* OutB = Binormals && FSkinnedBinormals ? FSkinnedBinormals->List() : nullptr;
  TVector3f* OutT = Tangents && FSkinnedTangents ? FSkinnedTangents->List() : nullptr;
  // Points without a weight row go to the origin, the same result as a row whose first weight is
  // zero.
  for (Integer I = Points - 1; I >= Rows; --I)
    OutP[I] = NullVector3f;
  // Why: the pass kinds are unrolled at compile time, so the loop of the usual pass (points and
  // normals) tests nothing per influence but the weight and the bone number.
  auto Run = [&](auto AWithNormals, auto AWithTangents) {
    // The flags are types, so each of the four calls below compiles its own loop and the unused
    // branches vanish from it.
    constexpr bool WithNormals = decltype(AWithNormals)::value;
    constexpr bool WithTangents = decltype(AWithTangents)::value;
    for (Integer I = Rows - 1; I >= 0; --I) {
      const TVertexBoneWeight* Row = WeightRow(I);
      const TVector3f Point = P[I];
      TVector3f Normal{};
      if constexpr (WithNormals)
        Normal = N[I];
      TVector3f SP{}, SN{}, SB{}, ST{};
      for (Integer K = 0; K < Columns; ++K) {
        const Single W = Row[K].Weight;
        // Rows are used up to their first zero weight, so an entry behind a gap has no effect.
        if (W == 0)
          break;
        // The unsigned cast turns -1 into 4294967295, so one comparison catches negative and too
        // large numbers. Only this entry is skipped, and its weight is not shared out among the
        // others.
        if (Cardinal(Row[K].BoneNumber) >= Bones)
          continue;
        const TMatrix4f& M = AMatrices[Row[K].BoneNumber];
        TVector3f T;
        Vec3TransformPoint(Point, M, T);
        // Each bone moves the rest point by itself and the results are summed by weight. With
        // weights 0.75 and 0.25 and bones that take the point to x = 4 and x = 8, the sum is 3 + 2
        // = 5. Weights are not normalised: a row that adds up to 0.5 pulls the point halfway to
        // the origin.
        Vec3AddScaled(SP, T, SP, W);
        if constexpr (WithNormals) {
          // Directions turn with the bone but must not take its translation. The sum is not
          // normalised: two bones at 0.5 each that turn a unit normal 90 degrees apart leave a
          // length of about 0.71.
          Vec3TransformDirection(Normal, M, T);
          Vec3AddScaled(SN, T, SN, W);
        }
        if constexpr (WithTangents) {
          if (OutB) {
            Vec3TransformDirection((*Binormals)[I], M, T);
            Vec3AddScaled(SB, T, SB, W);
          }
          if (OutT) {
            Vec3TransformDirection((*Tangents)[I], M, T);
            Vec3AddScaled(ST, T, ST, W);
          }
        }
      }
      OutP[I] = SP;
      if constexpr (WithNormals)
        OutN[I] = SN;
      if constexpr (WithTangents) {
        if (OutB)
          OutB[I] = SB;
        if (OutT)
          OutT[I] = ST;
      }
    }
  };
  // Tangents are asked for through the output pointers, so a missing binormal or tangent set falls
  // back to a cheaper loop, and one of the two alone still works.
  if (OutN && (OutB || OutT))
    Run(std::true_type(), std::true_type());
  else if (OutN)
    Run(std::true_type(), std::false_type());
  else if (OutB || OutT)
    Run(std::false_type(), std::true_type());
  else
    Run(std::false_type(), std::false_type());
  ++FDeformations;
}

// Brings the CPU lists to the lengths the mesh needs now. It must run before Deform and
// ExpandSkinned, which write binormals and tangents and the expanded lists without resizing them.
void TSkinnedMeshObject::SizeCpuLists(bool ATangents)
{
  const TFGVertexNormalTexIndexList* Group = Group0();
  const Integer Indices = Group->VertexIndices().Count();
  // The lengths tell whether the lists are still fit for use. RecordGpuGeometry leaves the
  // expanded lists three entries longer, so the first CPU draw after a recording also comes
  // through here.
  if (FSkinnedPoints.Count() != PointList().Count() || FExpandedPoints.Count() != Indices) {
    FSkinnedPoints.SetCount(PointList().Count());
    FSkinnedNormals.SetCount(NormalList().Count());
    // Resized lists no longer hold the cached frame, so it has to be deformed again.
    FCachedFrame = -1;
    FExpandedPoints.SetCount(Indices);
    FExpandedNormals.SetCount(Indices);
    FExpandedCoords.SetCount(Indices);
    // Texture coordinates do not move with the bones, so they are expanded here once and not after
    // each deformation.
    const TIntegerList& TI = Group->EffectiveTexCoordIndices();
    for (Integer J = 0; J < Indices; ++J)
      FExpandedCoords[J] = SkinnedItem(CoordList(), TI[J]);
  }
  if (!ATangents)
    return;
  const Integer Points = PointList().Count();
  if (!FSkinnedBinormals || FSkinnedBinormals->Count() != Points || !FSkinnedTangents ||
      FSkinnedTangents->Count() != Points || !FExpandedBinormals || FExpandedBinormals->Count() != Indices ||
      !FExpandedTangents || FExpandedTangents->Count() != Indices) {
    SkinnedSize(FSkinnedBinormals, Points);
    SkinnedSize(FSkinnedTangents, Points);
    SkinnedSize(FExpandedBinormals, Indices);
    SkinnedSize(FExpandedTangents, Indices);
    // The new lists hold no tangent data for the cached frame, and without this reset RunCpu would
    // skip filling them.
    FCachedFrame = -1;
  }
}

// Copies the skinned values out to one entry per triangle corner, because a GL vertex array has a
// single index while points and normals here have an index list each. Vertex indices 0 1 2 2 1 3
// turn four points into six entries.
void TSkinnedMeshObject::ExpandSkinned(bool ATangents)
{
  const TFGVertexNormalTexIndexList* Group = Group0();
  const Integer Indices = Group->VertexIndices().Count();
  const Integer* VI = Group->VertexIndices().List();
  const TIntegerList& NI = Group->EffectiveNormalIndices();
  for (Integer J = 0; J < Indices; ++J) {
    FExpandedNormals[J] = SkinnedItem(FSkinnedNormals, NI[J]);
    FExpandedPoints[J] = SkinnedItem(FSkinnedPoints, VI[J]);
  }
  // Binormals and tangents exist per point, so they follow the vertex indices and not the normal
  // indices.
  if (ATangents)
    for (Integer J = 0; J < Indices; ++J) {
      (*FExpandedBinormals)[J] = SkinnedItem(*FSkinnedBinormals, VI[J]);
      (*FExpandedTangents)[J] = SkinnedItem(*FSkinnedTangents, VI[J]);
    }
}

void TSkinnedMeshObject::DrawCpuArrays(bool ADepth, bool ATangents, TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  const TFGVertexNormalTexIndexList* Group = Group0();
  const Integer Indices = Group->VertexIndices().Count();
  glEnableClientState(GL_VERTEX_ARRAY);
  // A depth pass needs positions only, so the skinned points can be drawn through the vertex
  // indices directly and the expanded lists are not touched.
  if (ADepth) {
    glVertexPointer(3, GL_FLOAT, 0, FSkinnedPoints.List());
    SkinnedLockArrays(FSkinnedPoints.Count());
    glDrawElements(GL_TRIANGLES, Indices, GL_UNSIGNED_INT, Group->VertexIndices().List());
    SkinnedUnlockArrays(FSkinnedPoints.Count());
  } else {
    glVertexPointer(3, GL_FLOAT, 0, FExpandedPoints.List());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, FExpandedNormals.List());
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Two components are read of entries that are three singles wide, hence the stride of 12
    // bytes.
    xglTexCoordPointer(2, GL_FLOAT, 12, FExpandedCoords.List());
    const bool Tangents = ATangents && GL_ARB_multitexture;
    if (Tangents) {
      SkinnedUnitArray(BinormalSet(), 3, 12, FExpandedBinormals->List());
      SkinnedUnitArray(TangentSet(), 3, 12, FExpandedTangents->List());
      // Back to unit 0 before drawing, since the two calls above moved the active client unit.
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    SkinnedLockArrays(Indices);
    glDrawArrays(GL_TRIANGLES, 0, Indices);
    SkinnedUnlockArrays(Indices);
    if (Tangents) {
      SkinnedDisableUnit(BinormalSet());
      SkinnedDisableUnit(TangentSet());
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Draws whole frame AFrame, or with a negative AFrame whatever FPoseMatrices holds at the moment.
// A whole frame drawn twice in a row in the same mode is deformed once.
void TSkinnedMeshObject::RunCpu(Integer AFrame, bool ATangents, TQVRRenderContextInfo& ARci)
{
  if (!Group0())
    return;
  const bool Depth = ARci.IgnoreMaterials;
  SizeCpuLists(ATangents);
  // A depth pass computes neither normals nor expanded lists, so a material pass of the same frame
  // cannot reuse its result.
  if (Depth != FCachedDepthMode)
    FCachedFrame = -1;
  bool Deformed = false;
  // A pose has no number to compare with, so it is deformed at each draw.
  if (AFrame < 0) {
    EnsurePoseMatrices();
    Deform(FPoseMatrices.data(), Depth, ATangents);
    Deformed = true;
  } else if (AFrame != FCachedFrame) {
    FillFrameMatrices(AFrame, FFrameMatrices);
    Deform(FFrameMatrices.data(), Depth, ATangents);
    Deformed = true;
  }
  // With a cached frame the expanded lists are still right from the draw that filled them.
  if (!Depth && Deformed)
    ExpandSkinned(ATangents);
  DrawCpuArrays(Depth, ATangents, ARci);
  if (AFrame >= 0) {
    FCachedFrame = AFrame;
    FCachedDepthMode = Depth;
    ++SkinnedFrameDraws;
  } else {
    // The skinned lists now hold a pose, which must not pass for a whole frame later.
    FCachedFrame = -1;
    ++SkinnedLerpDraws;
  }
  // RunBatch reads the same skinned lists under its own key, and they may just have been
  // overwritten.
  FBatchCachedFrame = -1;
  // Counted per draw, also when the cached frame saved the deformation.
  SkinnedCpuBones += BoneCount();
}

// ---- the CPU kernels ----

void TSkinnedMeshObject::DrawFrameCpu(Integer AFrame, TQVRRenderContextInfo& ARci)
{
  const Integer Frame = ClampFrame(AFrame);
  if (Frame >= 0)
    RunCpu(Frame, false, ARci);
}

void TSkinnedMeshObject::DrawFrameCpuTangents(Integer AFrame, TQVRRenderContextInfo& ARci)
{
  const Integer Frame = ClampFrame(AFrame);
  if (Frame >= 0)
    RunCpu(Frame, true, ARci);
}

// The matrices have to be filled first, as frame -1 makes RunCpu take them as they are. Frame
// numbers need no clamping here because LerpBoneMatrix clamps them.
void TSkinnedMeshObject::DrawLerpCpu(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  RunCpu(-1, false, ARci);
}

void TSkinnedMeshObject::DrawLerpCpuTangents(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  RunCpu(-1, true, ARci);
}

// Draws the pose left in FPoseMatrices by the last fill. If none was made since the bone count
// changed, all bones stand at the identity.
void TSkinnedMeshObject::DrawPoseCpu(TQVRRenderContextInfo& ARci)
{
  RunCpu(-1, false, ARci);
}

void TSkinnedMeshObject::DrawPoseCpuTangents(TQVRRenderContextInfo& ARci)
{
  RunCpu(-1, true, ARci);
}

// ---- the GPU path ----

void TSkinnedMeshObject::BuildGpuAttributes()
{
  const TFGVertexNormalTexIndexList* Group = Group0();
  const Integer Indices = Group->VertexIndices().Count();
  // The weights travel as one four-component texture coordinate, so the GPU path uses the first
  // four influences of a row and drops the rest without rescaling.
  const Integer Columns = std::min(TableColumns(), 4);
  auto RowAttributes = [&](Integer APoint, TVector4f& AWeights, TVector4f& ABones) {
    AWeights = ABones = TVector4f{};
    if (APoint < 0 || APoint >= TableRows())
      return;
    const TVertexBoneWeight* Row = WeightRow(APoint);
    for (Integer K = 0; K < Columns && Row[K].Weight != 0; ++K) {
      // A row with bone 7 at 0.75 and bone 2 at 0.25 becomes weights (0.75, 0.25, 0, 0) and bones
      // (7, 2, 0, 0). Unused places weigh zero, so their bone 0 adds nothing.
      AWeights[K] = Row[K].Weight;
      ABones[K] = Single(Row[K].BoneNumber);
    }
  };
  // Sized by the expanded points, so these must already have their final length, with the three
  // extra vertices, which keep zero weights.
  FExpandedWeights.assign(std::size_t(FExpandedPoints.Count()), TVector4f{});
  FExpandedBoneIndices.assign(std::size_t(FExpandedPoints.Count()), TVector4f{});
  for (Integer J = 0; J < Indices; ++J)
    RowAttributes(Group->VertexIndices()[J], FExpandedWeights[std::size_t(J)], FExpandedBoneIndices[std::size_t(J)]);
  // A second pair of tables per point serves the depth list, which is drawn by vertex index and
  // not from expanded corners.
  FPointWeights.assign(std::size_t(PointList().Count()), TVector4f{});
  FPointBoneIndices.assign(std::size_t(PointList().Count()), TVector4f{});
  for (Integer I = 0; I < PointList().Count(); ++I)
    RowAttributes(I, FPointWeights[std::size_t(I)], FPointBoneIndices[std::size_t(I)]);
}

void TSkinnedMeshObject::RecordGpuGeometry(bool ADepth, bool ATangents)
{
  // Runs while a display list is being compiled. GL carries out the array setup at once and stores
  // only the draw, with the vertex values read at that moment, so the list needs none of these
  // arrays later and the client state has to be put back by hand.
  const TFGVertexNormalTexIndexList* Group = Group0();
  const Integer Indices = Group->VertexIndices().Count();
  const Integer* VI = Group->VertexIndices().List();
  const TIntegerList& NI = Group->EffectiveNormalIndices();
  const TIntegerList& TI = Group->EffectiveTexCoordIndices();
  // The expanded lists are about to be overwritten with the rest pose and no longer match a frame
  // of the CPU path.
  FCachedFrame = -1;
  // The rest pose, and one degenerate triangle at the origin after it.
  const Integer Count = Indices + 3;
  FExpandedPoints.SetCount(Count);
  FExpandedNormals.SetCount(Count);
  FExpandedCoords.SetCount(Count);
  for (Integer J = 0; J < Indices; ++J) {
    FExpandedPoints[J] = SkinnedItem(PointList(), VI[J]);
    FExpandedNormals[J] = SkinnedItem(NormalList(), NI[J]);
    FExpandedCoords[J] = SkinnedItem(CoordList(), TI[J]);
  }
  for (Integer J = Indices; J < Count; ++J) {
    FExpandedPoints[J] = NullVector3f;
    FExpandedNormals[J] = XAxis3f;
    FExpandedCoords[J] = NullVector3f;
  }
  const bool Tangents = ATangents && !ADepth && GL_ARB_multitexture;
  if (Tangents) {
    SkinnedSize(FExpandedBinormals, Count);
    SkinnedSize(FExpandedTangents, Count);
    const TAffineVectorList* Binormals = CoordSetIfAny(BinormalSet());
    const TAffineVectorList* TangentsSet = CoordSetIfAny(TangentSet());
    // A missing set and the three extra vertices get the X axis.
    for (Integer J = 0; J < Count; ++J) {
      (*FExpandedBinormals)[J] = J < Indices && Binormals ? SkinnedItem(*Binormals, VI[J]) : XAxis3f;
      (*FExpandedTangents)[J] = J < Indices && TangentsSet ? SkinnedItem(*TangentsSet, VI[J]) : XAxis3f;
    }
  }
  // Must come after the expanded points were resized, because their count sets the length of the
  // tables.
  if (FExpandedWeights.empty())
    BuildGpuAttributes();
  glEnableClientState(GL_VERTEX_ARRAY);
  if (ADepth) {
    glVertexPointer(3, GL_FLOAT, 0, PointList().List());
    SkinnedUnitArray(FWeightUnit, 4, 0, FPointWeights.data());
    SkinnedUnitArray(FBoneIndexUnit, 4, 0, FPointBoneIndices.data());
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    SkinnedLockArrays(PointList().Count());
    glDrawElements(GL_TRIANGLES, Indices, GL_UNSIGNED_INT, VI);
    SkinnedUnlockArrays(PointList().Count());
  } else {
    glVertexPointer(3, GL_FLOAT, 0, FExpandedPoints.List());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, FExpandedNormals.List());
    SkinnedUnitArray(0, 2, 12, FExpandedCoords.List());
    SkinnedUnitArray(FWeightUnit, 4, 0, FExpandedWeights.data());
    SkinnedUnitArray(FBoneIndexUnit, 4, 0, FExpandedBoneIndices.data());
    if (Tangents) {
      SkinnedUnitArray(BinormalSet(), 3, 12, FExpandedBinormals->List());
      SkinnedUnitArray(TangentSet(), 3, 12, FExpandedTangents->List());
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    SkinnedLockArrays(Count);
    glDrawArrays(GL_TRIANGLES, 0, Count);
    SkinnedUnlockArrays(Count);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Every array enabled above is disabled again, or the next draw would read from these
    // pointers.
    SkinnedDisableUnit(0);
    if (Tangents) {
      SkinnedDisableUnit(BinormalSet());
      SkinnedDisableUnit(TangentSet());
    }
  }
  SkinnedDisableUnit(FWeightUnit);
  SkinnedDisableUnit(FBoneIndexUnit);
  glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Draws by calling a display list of the rest pose while the active shader moves the vertices with
// the uploaded bone matrices. ABuildOnly needs no shader and uploads nothing; it is meant for
// recording, but a list that already exists is still called.
void TSkinnedMeshObject::RunGpu(Integer AFrame, bool ATangents, bool ABuildOnly, TQVRRenderContextInfo& ARci)
{
  if (!Group0() || !GL_ARB_multitexture)
    return;
  const bool Depth = ARci.IgnoreMaterials;
  if (!ABuildOnly) {
    TQVRStateCache* Cache = ARci.GLStates;
    // Without a state cache there is no shader either, so the return below also protects the later
    // uses of Cache.
    TQVRStateCacheShader* Shader = Cache ? Cache->GetActiveShader() : nullptr;
    if (!Shader || !Shader->ShaderEnabled())
      return;
    // A location known to the state cache wins. Otherwise the uniform is looked up by name, and
    // only while no location has been found yet.
    if (Cache->BoneMatricesLocation() >= 0)
      FBoneMatricesLocation = Cache->BoneMatricesLocation();
    else if (FBoneMatricesLocation < 0)
      FBoneMatricesLocation = Shader->GetUniformLocation(FBoneMatricesName);
    if (FBoneMatricesLocation < 0)
      return;
    if (Depth != FCachedDepthMode)
      FCachedFrame = -1;
    // Why: PoseMatrices keeps its own frame key, since a CPU kernel in between sets CachedFrame
    // without filling it.
    if (AFrame >= 0 && AFrame != FPoseMatricesFrame) {
      FillFrameMatrices(AFrame, FPoseMatrices);
      FPoseMatricesFrame = AFrame;
    }
    EnsurePoseMatrices();
    // No transposition is asked for: rows stored one after the other with the translation in row 3
    // are just the column order GL expects. The test for bones keeps element 0 of an empty vector
    // from being touched.
    if (BoneCount() > 0)
      glUniformMatrix4fvARB(FBoneMatricesLocation, BoneCount(), GL_FALSE, &FPoseMatrices[0][0].X);
  } else if (AFrame >= 0) {
    FillFrameMatrices(AFrame, FPoseMatrices);
    FPoseMatricesFrame = AFrame;
  }
  // One list per kind of pass serves all frames, since the recorded geometry is the rest pose and
  // only the uniform changes.
  std::unique_ptr<TQVRListHandle>& List = Depth ? FDepthList : ATangents ? FTangentList : FPlainList;
  if (List && List->Name()) {
    glCallList(List->Name());
  } else {
    if (!List)
      List = std::make_unique<TQVRListHandle>();
    List->AllocateName();
    // GL_COMPILE records without drawing, so the call that creates a list shows nothing by itself;
    // later calls draw it.
    glNewList(List->Name(), GL_COMPILE);
    RecordGpuGeometry(Depth, ATangents);
    glEndList();
  }
  FCachedFrame = AFrame;
  FBatchCachedFrame = -1;
  FCachedDepthMode = Depth;
  if (AFrame >= 0)
    ++GpuFrameDraws;
  else
    ++GpuLerpDraws;
  GpuBones += BoneCount();
}

void TSkinnedMeshObject::DrawFrameGpu(Integer AFrame, TQVRRenderContextInfo& ARci, bool ABuildOnly)
{
  const Integer Frame = ClampFrame(AFrame);
  if (Frame >= 0)
    RunGpu(Frame, false, ABuildOnly, ARci);
}

void TSkinnedMeshObject::DrawFrameGpuTangents(Integer AFrame, TQVRRenderContextInfo& ARci, bool ABuildOnly)
{
  const Integer Frame = ClampFrame(AFrame);
  if (Frame >= 0)
    RunGpu(Frame, true, ABuildOnly, ARci);
}

// Fills the pose before the run, like the CPU version; frame -1 keeps RunGpu from replacing it
// with a whole frame.
void TSkinnedMeshObject::DrawLerpGpu(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  RunGpu(-1, false, false, ARci);
}

void TSkinnedMeshObject::DrawLerpGpuTangents(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  RunGpu(-1, true, false, ARci);
}

void TSkinnedMeshObject::DrawPoseGpu(TQVRRenderContextInfo& ARci)
{
  RunGpu(-1, false, false, ARci);
}

void TSkinnedMeshObject::DrawPoseGpuTangents(TQVRRenderContextInfo& ARci)
{
  RunGpu(-1, true, false, ARci);
}

// RunGpu records a list again at the next draw that needs it, with the data and texture units of
// that time.
void TSkinnedMeshObject::FreeDisplayLists()
{
  FPlainList.reset();
  FTangentList.reset();
  FDepthList.reset();
}

// ---- choosing the kernel ----

bool TSkinnedMeshObject::UseGpu(const TQVRRenderContextInfo& ARci) const
{
  // Without a state cache the CPU path is used, which needs no shader.
  return ARci.GLStates && ARci.GLStates->HasShaderState(1);
}

bool TSkinnedMeshObject::UseTangents(const TQVRRenderContextInfo& ARci) const
{
  return ARci.GLStates && ARci.GLStates->HasShaderState(0);
}

// The frame is clamped in the kernels, so any number is accepted here.
void TSkinnedMeshObject::DrawFrame(Integer AFrame, TQVRRenderContextInfo& ARci)
{
  const bool Tangents = UseTangents(ARci);
  if (UseGpu(ARci))
    Tangents ? DrawFrameGpuTangents(AFrame, ARci) : DrawFrameGpu(AFrame, ARci);
  else
    Tangents ? DrawFrameCpuTangents(AFrame, ARci) : DrawFrameCpu(AFrame, ARci);
}

void TSkinnedMeshObject::DrawLerp(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci)
{
  const bool Tangents = UseTangents(ARci);
  if (UseGpu(ARci))
    Tangents ? DrawLerpGpuTangents(AFrameA, AFrameB, AT, ARci) : DrawLerpGpu(AFrameA, AFrameB, AT, ARci);
  else
    Tangents ? DrawLerpCpuTangents(AFrameA, AFrameB, AT, ARci) : DrawLerpCpu(AFrameA, AFrameB, AT, ARci);
}

// Takes frame B before frame A, unlike DrawLerp. AT runs from A to B: DrawPoseLerp(8, 7, 0.25)
// shows the pose a quarter of the way from frame 7 to frame 8.
void TSkinnedMeshObject::DrawPoseLerp(Integer AFrameB, Integer AFrameA, Single AT, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  ++SkinnedPoseLerps;
  const bool Tangents = UseTangents(ARci);
  if (UseGpu(ARci))
    Tangents ? DrawPoseGpuTangents(ARci) : DrawPoseGpu(ARci);
  else
    Tangents ? DrawPoseCpuTangents(ARci) : DrawPoseCpu(ARci);
}

void TSkinnedMeshObject::DrawPoseBlend(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2, Single AT,
                                       Single AW, TQVRRenderContextInfo& ARci)
{
  // Filled once before the kernel is chosen, since both paths read FPoseMatrices.
  FillBlendMatrices(AFrameB1, AFrameA1, AFrameA2, AFrameB2, AT, AW);
  ++SkinnedPoseBlends;
  const bool Tangents = UseTangents(ARci);
  if (UseGpu(ARci))
    Tangents ? DrawPoseGpuTangents(ARci) : DrawPoseGpu(ARci);
  else
    Tangents ? DrawPoseCpuTangents(ARci) : DrawPoseCpu(ARci);
}

// ---- batching ----

void TSkinnedMeshObject::RunBatch(Integer AFrame, const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                                  std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  // Appends the triangle corners to the caller's arrays from AIndex on and moves AIndex past them,
  // so several objects can be written one after the other. Without a drawable group AIndex stays
  // as it is.
  const TFGVertexNormalTexIndexList* Group = Group0();
  if (!Group)
    return;
  const bool Depth = ARci.IgnoreMaterials;
  const Integer Indices = Group->VertexIndices().Count();
  const std::size_t Needed = std::size_t(AIndex) + std::size_t(Indices);
  // Checked before anything is written, so a failed call leaves arrays and index unchanged. A
  // depth pass needs room for positions only. With AIndex 90 and 36 indices the arrays must hold
  // at least 126 entries.
  if (AIndex < 0 || APositions.size() < Needed || (!Depth && (ANormals.size() < Needed || ACoords.size() < Needed)))
    throw EListError(Format("The batch arrays have no room for %d vertices from %d", Indices, AIndex));
  if (FSkinnedPoints.Count() != PointList().Count()) {
    FSkinnedPoints.SetCount(PointList().Count());
    FSkinnedNormals.SetCount(NormalList().Count());
    FBatchCachedFrame = -1;
  }
  // After a depth pass the skinned normals are not those of the cached frame, so a change of mode
  // forces a new deformation.
  if (Depth != FCachedDepthMode)
    FBatchCachedFrame = -1;
  if (AFrame < 0) {
    EnsurePoseMatrices();
    Deform(FPoseMatrices.data(), Depth, false);
  } else if (AFrame != FBatchCachedFrame) {
    FillFrameMatrices(AFrame, FFrameMatrices);
    Deform(FFrameMatrices.data(), Depth, false);
  }
  const Integer* VI = Group->VertexIndices().List();
  const TIntegerList& NI = Group->EffectiveNormalIndices();
  const TIntegerList& TI = Group->EffectiveTexCoordIndices();
  for (Integer J = 0; J < Indices; ++J, ++AIndex) {
    // The world matrix is applied on the way out and the skinned points stay in the mesh's own
    // space. Many instances in the same frame thus cost one deformation, each with its own AWorld.
    Vec3TransformPoint(SkinnedItem(FSkinnedPoints, VI[J]), AWorld, APositions[std::size_t(AIndex)]);
    if (Depth)
      continue;
    Vec3TransformDirection(SkinnedItem(FSkinnedNormals, NI[J]), AWorld, ANormals[std::size_t(AIndex)]);
    ACoords[std::size_t(AIndex)] = SkinnedItem(CoordList(), TI[J]);
  }
  // A pose stores -1 here, so the next batch of a whole frame deforms again.
  FBatchCachedFrame = AFrame;
  // The skinned lists may have changed and the expanded ones were not rebuilt, so RunCpu may not
  // rely on its cached frame.
  FCachedFrame = -1;
  FCachedDepthMode = Depth;
  if (AFrame >= 0)
    ++SkinnedFrameDraws;
  else
    ++SkinnedLerpDraws;
  SkinnedCpuBones += BoneCount();
}

void TSkinnedMeshObject::BatchFrame(Integer AFrame, const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                                    std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  const Integer Frame = ClampFrame(AFrame);
  if (Frame >= 0)
    RunBatch(Frame, AWorld, AIndex, APositions, ANormals, ACoords, ARci);
}

void TSkinnedMeshObject::BatchLerp(Integer AFrameA, Integer AFrameB, Single AT, const TMatrix4f& AWorld, Integer& AIndex,
                                   std::span<TVector3f> APositions, std::span<TVector3f> ANormals,
                                   std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  RunBatch(-1, AWorld, AIndex, APositions, ANormals, ACoords, ARci);
}

// B comes before A here too, and the fill call puts them back in order.
void TSkinnedMeshObject::BatchPoseLerp(Integer AFrameB, Integer AFrameA, Single AT, const TMatrix4f& AWorld,
                                       Integer& AIndex, std::span<TVector3f> APositions, std::span<TVector3f> ANormals,
                                       std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  FillLerpMatrices(AFrameA, AFrameB, AT);
  ++SkinnedPoseLerps;
  BatchPose(AWorld, AIndex, APositions, ANormals, ACoords, ARci);
}

void TSkinnedMeshObject::BatchPoseBlend(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2, Single AT,
                                        Single AW, const TMatrix4f& AWorld, Integer& AIndex,
                                        std::span<TVector3f> APositions, std::span<TVector3f> ANormals,
                                        std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  FillBlendMatrices(AFrameB1, AFrameA1, AFrameA2, AFrameB2, AT, AW);
  ++SkinnedPoseBlends;
  BatchPose(AWorld, AIndex, APositions, ANormals, ACoords, ARci);
}

// Batches the pose left by the last fill, so one pose can be appended several times with different
// world matrices, though each call deforms it again.
void TSkinnedMeshObject::BatchPose(const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                                   std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci)
{
  RunBatch(-1, AWorld, AIndex, APositions, ANormals, ACoords, ARci);
}

// ---- other ----

void TSkinnedMeshObject::Precache(TQVRRenderContextInfo& ARci, bool ATangents, bool AGpu)
{
  // Goes through frame 0 once for materials and once for depth, because each mode has its own
  // display list and its own use of the CPU lists. The CPU draws are real ones, so a GL context
  // must be current.
  const bool Saved = ARci.IgnoreMaterials;
  for (const bool Depth : {false, true}) {
    ARci.IgnoreMaterials = Depth;
    FCachedFrame = -1;
    if (AGpu)
      ATangents ? DrawFrameGpuTangents(0, ARci, true) : DrawFrameGpu(0, ARci, true);
    // A GPU run notes frame 0 as cached without deforming anything on the CPU; the reset makes the
    // CPU draw do its own work.
    FCachedFrame = -1;
    ATangents ? DrawFrameCpuTangents(0, ARci) : DrawFrameCpu(0, ARci);
  }
  // The caller's mode is put back, as the loop leaves it set to depth.
  ARci.IgnoreMaterials = Saved;
}

void TSkinnedMeshObject::GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax)
{
  const Single Inf = std::numeric_limits<Single>::infinity();
  // Starts with an inverted box so that the first point sets both corners. A mesh without points
  // returns it like that, with the minimum above the maximum.
  AMin = {Inf, Inf, Inf};
  AMax = {-Inf, -Inf, -Inf};
  std::vector<TMatrix4f> Matrices;
  // Uses matrices of its own, so measuring a frame disturbs neither the current pose nor the
  // cached frames. Without frames all bones count as the identity.
  FillFrameMatrices(ClampFrame(AFrame), Matrices);
  const Integer Rows = std::min(PointList().Count(), TableRows());
  for (Integer I = 0; I < PointList().Count(); ++I) {
    // Follows the rules of Deform, so a point without weights counts as the origin and stretches
    // the box to it.
    TVector3f P{};
    if (I < Rows) {
      const TVertexBoneWeight* Row = WeightRow(I);
      for (Integer K = 0; K < TableColumns() && Row[K].Weight != 0; ++K)
        if (Row[K].BoneNumber >= 0 && Row[K].BoneNumber < BoneCount())
          Vec3AddTransformedPointInPlace(P, PointList()[I], Matrices[std::size_t(Row[K].BoneNumber)], Row[K].Weight);
    }
    for (int C = 0; C < 3; ++C) {
      AMin[C] = std::min(AMin[C], P[C]);
      AMax[C] = std::max(AMax[C], P[C]);
    }
  }
}

void TSkinnedMeshObject::SetWeightUnit(Integer AUnit)
{
  if (AUnit != FWeightUnit) {
    FWeightUnit = AUnit;
    // The unit is fixed in the recorded lists, which would otherwise go on sending the weights to
    // the old one.
    FreeDisplayLists();
  }
}

void TSkinnedMeshObject::SetBoneIndexUnit(Integer AUnit)
{
  if (AUnit != FBoneIndexUnit) {
    FBoneIndexUnit = AUnit;
    // As with the weight unit, the recorded lists still name the old unit and have to be made
    // again.
    FreeDisplayLists();
  }
}

void TSkinnedMeshObject::SetBoneCountUnit(Integer AUnit)
{
  if (AUnit != FBoneCountUnit) {
    FBoneCountUnit = AUnit;
    FreeDisplayLists();
  }
}
