// Skinned meshes: weights, the frame caches of the draw and batch paths, the GPU path with a
// shader of its own, the index checks, and CPU and GPU images of one frame.
#include "mesh_fixture.h"

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"

namespace {

// Supplies a demo bar inside the base fixture's mesh and a helper that runs the batch path. Tests
// compare counters and cached frames, so each one starts with a fresh bar.
class TSkinnedFixture : public TMeshGLFixture
{
protected:
  void SetUp() override
  {
    TMeshGLFixture::SetUp();
    Bar = AddDemoBar(Mesh->MeshObjects());
  }
  // Batches frame AFrame into fresh arrays; the positions written.
  std::vector<TVector3f> Batch(Integer AFrame)
  {
    // Each triangle writes three vertices, and the arrays are made exactly that long. At goes in
    // as the first free place and comes back moved past the vertices written, hence N after a
    // start at 0.
    const Integer N = Bar->GroupList().GetFaceGroup(0)->TriangleCount() * 3;
    const std::size_t Size = static_cast<std::size_t>(N);
    std::vector<TVector3f> P(Size), Nrm(Size), T(Size);
    Integer At = 0;
    Bar->BatchFrame(AFrame, IdentityMatrix4f, At, P, Nrm, T, FRci);
    EXPECT_EQ(At, N);
    return P;
  }
  // Belongs to the mesh's object list; the fixture only borrows it.
  TSkinnedMeshObject* Bar = nullptr;
};

}  // namespace

TEST(TSkinnedMeshObject, GrowsItsWeightTableBySixteenRows)
{
  TSkinnedMeshObject Object;
  Object.SetWeightsPerVertex(2);
  Object.SetWeightedVertexCount(100);
  EXPECT_EQ(Object.WeightCapacity(), 116);
  Object.SetBoneWeight(99, 1, 3, 0.25f);
  // 110 still fits the 116 rows (100 + 16), so nothing is allocated.
  Object.SetWeightedVertexCount(110);
  EXPECT_EQ(Object.WeightCapacity(), 116);
  EXPECT_EQ(Object.BoneWeight(99, 1).BoneNumber, 3);
  // Row 112 is allocated but lies beyond the 110 counted vertices. It can be written, yet changing
  // the weights per vertex carries over the counted rows only, so it reads as zero afterwards.
  Object.SetBoneWeight(112, 0, 4, 0.5f);
  Object.SetWeightsPerVertex(3);   // the entries that fit are kept
  EXPECT_EQ(Object.BoneWeight(99, 1).Weight, 0.25f);
  EXPECT_EQ(Object.BoneWeight(112, 0).BoneNumber, 0);
  EXPECT_EQ(Object.BoneWeight(112, 0).Weight, 0.0f);
  // The capacity is the limit for writing: rows run from 0 to 115.
  EXPECT_THROW(Object.SetBoneWeight(116, 0, 0, 1), EListError);
  Object.Clear();
  EXPECT_EQ(Object.WeightCapacity(), 0);
  EXPECT_EQ(Object.WeightedVertexCount(), 0);
}

TEST(TSkinnedMeshObject, ChecksWhatTheKernelsRead)
{
  // Spoil breaks one rule of a bar that was valid before, and Message is the complete text
  // expected for it.
  struct TCase { const char* Name; std::function<void(TSkinnedMeshObject&)> Spoil; const char* Message; };
  const TCase Cases[] = {
    {"bone number", [](TSkinnedMeshObject& B) { B.SetBoneWeight(3, 0, 2, 1); },
     "Mesh object \"bar\": point 3 weighs bone 2 where 2 bones have tracks"},
    {"track length", [](TSkinnedMeshObject& B) { B.BoneTracks().GetFrame(1)->RotationQuats().Add(TQuaternion{}); },
     "Mesh object \"bar\": track 1 holds 9 transforms where track 0 holds 8"},
    {"rows", [](TSkinnedMeshObject& B) { B.SetWeightCapacity(20); },
     "Mesh object \"bar\": weights for 20 of 36 points"},
    {"normals", [](TSkinnedMeshObject& B) { B.NormalList().SetCount(37); },
     "Mesh object \"bar\": 37 normals for 36 points"},
    {"group", [](TSkinnedMeshObject& B) { B.GroupList().Clear(); }, "Mesh object \"bar\": no face group 0 to draw"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMeshObjectList List;
    TSkinnedMeshObject* Bar = AddDemoBar(List);
    // Passing here first proves that the exception below comes from the spoiled part. The second
    // call goes through the list, which must pass the object's error on.
    Bar->Validate();
    C.Spoil(*Bar);
    try {
      List.Validate();
      FAIL();
    } catch (const EInvalidMeshData& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(TSkinnedFixture, DrawingOneFrameTwiceDeformsOnceAndAPassKindChangeDeformsAgain)
{
  Bar->DrawFrameCpu(3, FRci);
  Bar->DrawFrameCpu(3, FRci);
  EXPECT_EQ(Bar->DeformationCount(), 1);
  EXPECT_EQ(SkinnedFrameDraws, 2);
  // Bones are counted per draw and not per deformation: two draws of two bones give 4 although the
  // points were deformed once.
  EXPECT_EQ(SkinnedCpuBones, 4);
  // The pass kind is part of what the cache stands for. Switching it on and off again costs one
  // deformation each time, taking the count from 1 to 3 for the same frame.
  FRci.IgnoreMaterials = true;
  Bar->DrawFrameCpu(3, FRci);
  FRci.IgnoreMaterials = false;
  Bar->DrawFrameCpu(3, FRci);
  EXPECT_EQ(Bar->DeformationCount(), 3);
  Bar->DrawFrameCpu(50, FRci);   // clamped to the last frame
  EXPECT_EQ(Bar->CachedFrame(), 7);
  // A lerp leaves no single frame in the cache, even between frame 7 and itself, so the cached
  // number becomes -1.
  Bar->DrawLerpCpu(7, 7, 0.5f, FRci);
  EXPECT_EQ(Bar->CachedFrame(), -1);
  EXPECT_EQ(SkinnedLerpDraws, 1);
  // The draw must switch the vertex array off again, or later drawing would read from it.
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(TSkinnedFixture, TheBatchAndDrawPathsInvalidateEachOther)
{
  Bar->DrawFrameCpu(2, FRci);
  // Frame 2 is deformed again although the draw path just did it, and the draw path's cache is
  // cleared. The next batch of the same frame finds the batch path's own cache and adds nothing.
  const std::vector<TVector3f> Batched = Batch(2);
  EXPECT_EQ(Bar->DeformationCount(), 2);
  EXPECT_EQ(Bar->CachedFrame(), -1);
  Batch(2);
  EXPECT_EQ(Bar->DeformationCount(), 2);
  FRci.IgnoreMaterials = true;
  Batch(2);
  EXPECT_EQ(Bar->DeformationCount(), 3);
  FRci.IgnoreMaterials = false;
  // The batch writes the deformed points in face-group order, here by a world matrix too.
  const TFGVertexIndexList* Group = static_cast<TFGVertexIndexList*>(Bar->GroupList().GetFaceGroup(0));
  for (Integer J = 0; J < 6; ++J)
    EXPECT_TRUE(MeshNear(Batched[std::size_t(J)], Bar->SkinnedPoints()[Group->VertexIndices()[J]]));
  TMatrix4f World = IdentityMatrix4f;
  World[3] = {5, 0, 0, 1};
  std::vector<TVector3f> P(400), N(400), T(400);
  // Starting at 100 checks that the batch writes from the given place on, so the first vertex
  // lands in P[100].
  Integer At = 100;
  // Blending frame 2 with itself at 0 gives the points batched before, so the world matrix
  // accounts for the whole difference of 5 in X.
  Bar->BatchPoseLerp(2, 2, 0, World, At, P, N, T, FRci);
  EXPECT_TRUE(MeshNear(P[100], {Batched[0].X + 5, Batched[0].Y, Batched[0].Z}));
  EXPECT_TRUE(MeshNear(N[100], Bar->SkinnedNormals()[Group->VertexIndices()[0]]));   // not moved
  EXPECT_EQ(SkinnedPoseLerps, 1);
  // From 250 only 150 of the 400 places remain, too few for the bar, and the batch must throw
  // instead of writing past the arrays.
  At = 250;
  EXPECT_THROW(Bar->BatchFrame(1, World, At, P, N, T, FRci), EListError);
}

TEST_F(TSkinnedFixture, DeformsByWeightsAndARowStartingWithZeroGivesTheOrigin)
{
  Bar->DrawFrameCpu(7, FRci);
  // The top of the bar turned a quarter about (0, 1, 0): (x, 2, z) goes to (-1, 1 + x, z).
  const TVector3f& Top = Bar->SkinnedPoints()[Bar->PointList().Count() - 1];
  const TVector3f& Rest = Bar->PointList()[Bar->PointList().Count() - 1];
  EXPECT_TRUE(MeshNear(Top, {-1, 1 + Rest.X, Rest.Z}, 1e-5f));
  EXPECT_TRUE(MeshNear(Bar->SkinnedPoints()[0], Bar->PointList()[0]));
  // A first weight of zero ends the row, so the full weight of bone 1 in the second entry is not
  // reached and the sum stays at the origin. The order of entries in a row therefore matters.
  Bar->SetBoneWeight(0, 0, 0, 0);
  Bar->SetBoneWeight(0, 1, 1, 1);
  // Another frame than the cached 7 makes the kernel deform again and use the new weights.
  Bar->DrawFrameCpu(6, FRci);
  EXPECT_TRUE(MeshNear(Bar->SkinnedPoints()[0], {0, 0, 0}));
  TVector3f Min, Max;
  Bar->GetFrameExtents(7, Min, Max);
  // The least X is the -1 of the turned top; the greatest Y of 1.2 fits 1 + x for x = 0.2.
  EXPECT_NEAR(Min.X, -1, 1e-5f);
  EXPECT_NEAR(Max.Y, 1.2f, 1e-5f);
}

TEST_F(TSkinnedFixture, TheGpuPathNeedsAnEnabledShaderWithABoneMatrixLocation)
{
  TDemoSkinningShader Skinning(nullptr, true), Off(nullptr, true);
  Off.SetEnabled(false);
  Bar->DrawFrameGpu(1, FRci);
  EXPECT_EQ(GpuFrameDraws, 0);   // no shader
  FCache.PushShader(Off.CacheShader(), FRci, nullptr);
  Bar->DrawFrameGpu(1, FRci);
  EXPECT_EQ(GpuFrameDraws, 0);   // not enabled
  FCache.PopShader(Off.CacheShader(), FRci);
  FCache.PushShader(Skinning.CacheShader(), FRci, nullptr);
  ASSERT_GE(FCache.BoneMatricesLocation(), 0);
  // Clearing the cached location makes the object look the uniform up by name in the current
  // shader, which the next check compares.
  FCache.SetBoneMatricesLocation(-1);
  Bar->DrawFrameGpu(1, FRci);    // asks the shader itself
  EXPECT_EQ(Bar->BoneMatricesLocation(), Skinning.GetUniformLocation("BoneMatrices[0]"));
  EXPECT_TRUE(Bar->HasDisplayList(false, false));
  EXPECT_EQ(GpuFrameDraws, 1);
  EXPECT_EQ(GpuBones, 2);
  // After a list was recorded the expanded lists are three longer: the CPU kernel expands again.
  EXPECT_EQ(Bar->ExpandedPoints().Count(), Bar->GroupList().GetFaceGroup(0)->TriangleCount() * 3 + 3);
  Bar->DrawFrameCpu(1, FRci);
  // The GPU draw did not count as a deformation; this is the first one.
  EXPECT_EQ(Bar->DeformationCount(), 1);
  FRci.IgnoreMaterials = true;
  Bar->DrawLerpGpu(0, 3, 0.5f, FRci);
  EXPECT_TRUE(Bar->HasDisplayList(true, false));
  EXPECT_EQ(GpuLerpDraws, 1);
  FCache.PopShader(Skinning.CacheShader(), FRci);
  // Popping the shader also withdraws its matrix location, so a later draw cannot send bones to a
  // program no longer in use.
  EXPECT_EQ(FCache.BoneMatricesLocation(), -1);

  // Setting 4 leaves the recorded lists alone. The change to 3 drops the lists of both pass kinds,
  // which must then be recorded anew.
  Bar->SetWeightUnit(4);
  EXPECT_TRUE(Bar->HasDisplayList(false, false));
  Bar->SetWeightUnit(3);
  EXPECT_FALSE(Bar->HasDisplayList(false, false));
  EXPECT_FALSE(Bar->HasDisplayList(true, false));
}

TEST_F(TSkinnedFixture, PrecachingRecordsBothPassKinds)
{
  Bar->Precache(FRci, false, true);
  EXPECT_TRUE(Bar->HasDisplayList(false, false));
  EXPECT_TRUE(Bar->HasDisplayList(true, false));
  // Recording the second pass kind must not leave the caller's flag switched on.
  EXPECT_FALSE(FRci.IgnoreMaterials);
  EXPECT_EQ(Bar->CachedFrame(), 0);
}

TEST_F(TSkinnedFixture, TheKernelFollowsTheShadersFlags)
{
  TDemoSkinningShader Skinning(nullptr, true);
  // With no shader pushed the frame goes to the CPU kernel; the same call under the skinning
  // shader goes to the GPU one.
  Bar->DrawFrame(2, FRci);
  EXPECT_EQ(SkinnedFrameDraws, 1);
  FCache.PushShader(Skinning.CacheShader(), FRci, nullptr);
  Bar->DrawFrame(2, FRci);
  // A pose blend on the GPU counts both as a lerp draw and as a pose blend.
  Bar->DrawPoseBlend(3, 1, 0, 2, 0.5f, 0.5f, FRci);
  FCache.PopShader(Skinning.CacheShader(), FRci);
  EXPECT_EQ(GpuFrameDraws, 1);
  EXPECT_EQ(GpuLerpDraws, 1);
  EXPECT_EQ(SkinnedPoseBlends, 1);
  Bar->BuildFakeTangentSpace();
  // State 0 is included by hand with no skinning shader active, so frame 4 still takes the CPU
  // kernel and its count rises from 1 to 2. The state is excluded again afterwards to keep the
  // includes balanced.
  FCache.IncludeShaderState(0);
  Bar->DrawFrame(4, FRci);
  FCache.ExcludeShaderState(0);
  EXPECT_EQ(SkinnedFrameDraws, 2);
  EXPECT_EQ(Bar->CachedFrame(), 4);
}

// The images of one frame drawn by both kernels through the scene, with and without locked arrays.
TEST(TSkinnedMeshObject, CpuAndGpuImagesOfOneFrameAgree)
{
  RegisterMeshClasses();
  // The extension flag is global; its value is kept so that the round without locked arrays can
  // put it back.
  const bool Had = GL_EXT_compiled_vertex_array;
  for (const bool Locked : {true, false}) {
    SCOPED_TRACE(Locked);
    TDemoView View(128, 128, {0, 1, 4});
    auto* Form = View.Scene().ObjectRoot()->AddNewChild<TDemoSkinnedForm>();
    AddDemoBar(Form->MeshObjects());
    Form->Frame = 5;
    TDemoSkinningShader Shading(nullptr, false), Skinning(nullptr, true);
    Form->Shader = &Shading;
    View.Render();
    if (!Locked)
      GL_EXT_compiled_vertex_array = false;
    View.Render();
    const auto Cpu = View.Capture();
    Form->Shader = &Skinning;
    View.Render();
    View.Render();
    const auto Gpu = View.Capture();
    GL_EXT_compiled_vertex_array = Had;
    // The shaders are declared after the view and so are destroyed before it; the form must not
    // keep a pointer to either.
    Form->Shader = nullptr;
    const TDemoImageDifference D = CompareDemoImages(*Cpu, *Gpu);
    // Two empty pictures would agree perfectly, so enough of the bar has to be visible first.
    EXPECT_GT(D.Covered, 300);
    EXPECT_LE(D.Pixels * 100, D.Covered);   // at most 1% of the bar's pixels
    // The GPU really bends the bar: its straight frame 0 looks different.
    Form->Shader = &Skinning;
    Form->Frame = 0;
    View.Render();
    const auto Straight = View.Capture();
    Form->Shader = nullptr;
    // More than a tenth of the covered pixels must differ: with 500 covered, at least 51.
    EXPECT_GT(CompareDemoImages(*Gpu, *Straight).Pixels * 10, D.Covered);
  }
}
