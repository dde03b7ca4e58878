// skinned_mesh.h - the skinned mesh object of animated units and buildings: one transform track per
// bone, bone weights per point, and the kernels that deform face group 0 for a frame, an
// interpolation of two frames or a prepared pose, on the CPU (cached for the last frame), by a
// custom shader fed the bone matrices (geometry in display lists), or into the caller's batch
// arrays; with the frame counters the editor's status line shows.
// Main thread, inside the context the display lists belong to. The object owns its tracks, its
// caches and its display lists.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "qvrbase/mesh/skeleton.h"

class TQVRListHandle;

// Reset at the start of every frame by the render pipeline (ResetSkinningCounters).
inline Integer SkinnedFrameDraws = 0;     // CPU deformations of one frame
inline Integer SkinnedLerpDraws = 0;      // CPU deformations of an interpolated or prepared pose
inline Integer SkinnedPoseLerps = 0;      // prepared poses: interpolations
inline Integer SkinnedPoseBlends = 0;     // prepared poses: blends
inline Integer SkinnedCpuBones = 0;       // bones used by CPU deformations
inline Integer GpuFrameDraws = 0;         // GPU draws of one frame
inline Integer GpuLerpDraws = 0;          // GPU draws of an interpolated or prepared pose
inline Integer GpuBones = 0;              // bone matrices uploaded
void ResetSkinningCounters();

// The geometry is face group 0, a TFGVertexNormalTexIndexList over PointList, NormalList and
// CoordList. Track b (BoneTracks frame b) holds bone b's transform for every animation frame.
class TSkinnedMeshObject : public TMeshObject, public TMeshBoneWeights
{
public:
  explicit TSkinnedMeshObject(TMeshObjectList* AOwner = nullptr);
  ~TSkinnedMeshObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The inherited clear, then the weights, tracks, caches, display lists and GPU arrays.
  void Clear() override;
  void BuildTangentSpace() override;
  void BuildFakeTangentSpace() override;
  void DrawMesh(TQVRRenderContextInfo& ARci) override;   // DrawFrame(0)
  // Also, once it has tracks or weights (neither is archived): face group 0 of the indexed kind,
  // rows for every point, used bone numbers below the bone count, one normal per point, every
  // track as long as the first.
  void Validate() const override;

  Integer BoneCount() const { return FBoneTracks.Count(); }
  // The frames every track holds (the first track's count; 0 without tracks).
  Integer FrameCount() const;

  // ---- drawing by the active shader's flags (1: skins on the GPU, 0: wants tangent space) ----
  // Frame indices are clamped to the frames of the tracks; without frames nothing is drawn.
  void DrawFrame(Integer AFrame, TQVRRenderContextInfo& ARci);
  void DrawLerp(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci);
  // The interpolation from AFrameA (t = 0) to AFrameB (t = 1), prepared before the choice.
  void DrawPoseLerp(Integer AFrameB, Integer AFrameA, Single AT, TQVRRenderContextInfo& ARci);
  // P2 + (P1 - P2) AW with P1 from A1 to B1 and P2 from A2 to B2, both by AT.
  void DrawPoseBlend(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2, Single AT, Single AW,
                     TQVRRenderContextInfo& ARci);

  // ---- the kernels ----
  void DrawFrameCpu(Integer AFrame, TQVRRenderContextInfo& ARci);
  void DrawFrameCpuTangents(Integer AFrame, TQVRRenderContextInfo& ARci);
  void DrawLerpCpu(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci);
  void DrawLerpCpuTangents(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci);
  void DrawPoseCpu(TQVRRenderContextInfo& ARci);
  void DrawPoseCpuTangents(TQVRRenderContextInfo& ARci);
  // Without ABuildOnly nothing is drawn unless an enabled shader is active and a bone-matrices
  // location is known. ABuildOnly fills PoseMatrices and records (or calls) the pass's list.
  void DrawFrameGpu(Integer AFrame, TQVRRenderContextInfo& ARci, bool ABuildOnly = false);
  void DrawFrameGpuTangents(Integer AFrame, TQVRRenderContextInfo& ARci, bool ABuildOnly = false);
  void DrawLerpGpu(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci);
  void DrawLerpGpuTangents(Integer AFrameA, Integer AFrameB, Single AT, TQVRRenderContextInfo& ARci);
  void DrawPoseGpu(TQVRRenderContextInfo& ARci);
  void DrawPoseGpuTangents(TQVRRenderContextInfo& ARci);

  // ---- batching into the caller's arrays from AIndex on (which grows by one per index of face
  // group 0); positions by AWorld, normals by its rotation part, coordinates copied. Each array
  // given must have room for the index count from AIndex on (EListError otherwise); the normal
  // and coordinate arrays may be empty in passes that ignore materials.
  void BatchFrame(Integer AFrame, const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                  std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci);
  void BatchLerp(Integer AFrameA, Integer AFrameB, Single AT, const TMatrix4f& AWorld, Integer& AIndex,
                 std::span<TVector3f> APositions, std::span<TVector3f> ANormals, std::span<TVector3f> ACoords,
                 TQVRRenderContextInfo& ARci);
  void BatchPoseLerp(Integer AFrameB, Integer AFrameA, Single AT, const TMatrix4f& AWorld, Integer& AIndex,
                     std::span<TVector3f> APositions, std::span<TVector3f> ANormals, std::span<TVector3f> ACoords,
                     TQVRRenderContextInfo& ARci);
  void BatchPoseBlend(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2, Single AT, Single AW,
                      const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                      std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci);
  void BatchPose(const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                 std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci);

  // Records the display lists (AGpu) and the CPU caches of frame 0 for both pass kinds.
  void Precache(TQVRRenderContextInfo& ARci, bool ATangents, bool AGpu);
  // Bounds of the points deformed by the frame's track matrices; +inf / -inf without points.
  void GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax);

  // Changing a unit frees the three display lists.
  void SetWeightUnit(Integer AUnit);
  void SetBoneIndexUnit(Integer AUnit);
  void SetBoneCountUnit(Integer AUnit);
  Integer WeightUnit() const { return FWeightUnit; }
  Integer BoneIndexUnit() const { return FBoneIndexUnit; }
  Integer BoneCountUnit() const { return FBoneCountUnit; }

  TSkeletonFrameList& BoneTracks() { return FBoneTracks; }
  const TSkeletonFrameList& BoneTracks() const { return FBoneTracks; }
  // One per bone once allocated; the pose the precomputed kernels draw.
  std::vector<TMatrix4f>& PoseMatrices() { FPoseMatricesFrame = -1; return FPoseMatrices; }
  const TAffineVectorList& SkinnedPoints() const { return FSkinnedPoints; }
  const TAffineVectorList& SkinnedNormals() const { return FSkinnedNormals; }
  const TAffineVectorList& ExpandedPoints() const { return FExpandedPoints; }
  Integer CachedFrame() const { return FCachedFrame; }
  Integer BatchCachedFrame() const { return FBatchCachedFrame; }
  Integer BoneMatricesLocation() const { return FBoneMatricesLocation; }
  const String& BoneMatricesName() const { return FBoneMatricesName; }
  bool HasDisplayList(bool ADepth, bool ATangents) const;
  // Full deformations done since creation (for the cache tests and the tool).
  Integer DeformationCount() const { return FDeformations; }

private:
  const class TFGVertexNormalTexIndexList* Group0() const;
  // Clamped to the frames present; -1 without any.
  Integer ClampFrame(Integer AFrame) const;
  // The track matrices of a frame (the identity where a track lacks it) into AOut.
  void FillFrameMatrices(Integer AFrame, std::vector<TMatrix4f>& AOut);
  void FillLerpMatrices(Integer AFrameA, Integer AFrameB, Single AT);
  void FillBlendMatrices(Integer AFrameB1, Integer AFrameA1, Integer AFrameA2, Integer AFrameB2, Single AT, Single AW);
  void EnsurePoseMatrices();
  // Deforms every point (and, unless ADepth, normal; with ATangents binormal and tangent) by the
  // bone matrices AMatrices into the skinned lists.
  void Deform(const TMatrix4f* AMatrices, bool ADepth, bool ATangents);
  void SizeCpuLists(bool ATangents);
  void ExpandSkinned(bool ATangents);
  void DrawCpuArrays(bool ADepth, bool ATangents, TQVRRenderContextInfo& ARci);
  // The CPU kernel body: with AFrame >= 0 the frame's matrices, deformed unless cached; with -1
  // PoseMatrices, always deformed. Then the expansion and the draw.
  void RunCpu(Integer AFrame, bool ATangents, TQVRRenderContextInfo& ARci);
  // The GPU kernel body, AFrame as for RunCpu.
  void RunGpu(Integer AFrame, bool ATangents, bool ABuildOnly, TQVRRenderContextInfo& ARci);
  void RecordGpuGeometry(bool ADepth, bool ATangents);
  void BuildGpuAttributes();
  void RunBatch(Integer AFrame, const TMatrix4f& AWorld, Integer& AIndex, std::span<TVector3f> APositions,
                std::span<TVector3f> ANormals, std::span<TVector3f> ACoords, TQVRRenderContextInfo& ARci);
  void FreeDisplayLists();
  bool UseGpu(const TQVRRenderContextInfo& ARci) const;
  bool UseTangents(const TQVRRenderContextInfo& ARci) const;

  TSkeletonFrameList FBoneTracks;
  std::vector<TMatrix4f> FPoseMatrices;
  std::vector<TMatrix4f> FFrameMatrices;          // the CPU frame kernels' scratch
  Integer FPoseMatricesFrame = -1;                // the frame PoseMatrices holds, -1 for another pose
  TAffineVectorList FSkinnedPoints, FSkinnedNormals;
  std::unique_ptr<TAffineVectorList> FSkinnedBinormals, FSkinnedTangents;
  TAffineVectorList FExpandedPoints, FExpandedNormals, FExpandedCoords;
  std::unique_ptr<TAffineVectorList> FExpandedBinormals, FExpandedTangents;
  Integer FCachedFrame = -1;
  Integer FBatchCachedFrame = -1;
  bool FCachedDepthMode = false;
  std::unique_ptr<TQVRListHandle> FPlainList, FTangentList, FDepthList;
  Integer FWeightUnit = 4;
  Integer FBoneIndexUnit = 5;
  Integer FBoneCountUnit = 6;
  Integer FBoneMatricesLocation = -1;
  String FBoneMatricesName = "BoneMatrices[0]";
  std::vector<TVector4f> FExpandedWeights, FExpandedBoneIndices;
  std::vector<TVector4f> FPointWeights, FPointBoneIndices;
  Integer FDeformations = 0;
};
