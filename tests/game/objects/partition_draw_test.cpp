// A headless frame of the partition's pools: pooled boxes and imposter quads checked by pixel probes.
#include <gtest/gtest.h>

#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/world_viewer.h"
#include "partition_fixture.h"
#include "qvrbase/scene/gl_fixture.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"

namespace {

// The render tree's part: the camera's footprint into the partition before it draws.
class TFootprintWriter : public TQVRBaseSceneObject
{
public:
  using TQVRBaseSceneObject::TQVRBaseSceneObject;
  void RenderContent(TQVRRenderContextInfo&, bool, bool) override { Partition->CameraFootprint = XCurrentGroundFootprint(); }
  TXSpacePartition* Partition = nullptr;       // not owned
};

class TPartitionDrawTest : public TPartitionFixture
{
protected:
  void SetUp() override
  {
    TPartitionFixture::SetUp();
    FViewer.SetWidth(160);
    FViewer.SetHeight(120);
    FViewer.Buffer()->SetBackgroundColor(0x000000);
    FViewer.Buffer()->SetLighting(false);
    auto* Writer = FScene.ObjectRoot()->AddNewChild<TFootprintWriter>();
    Writer->IncludeObjectStyle(osNoVisibilityCulling);
    Writer->Partition = &FPartition;
    FScene.ObjectRoot()->AppendChild(&FPartition);
    auto* Target = FScene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    auto* Camera = FScene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 30, 30);
    Camera->SetFocalLength(40);
    Camera->SetDepthOfView(300);
    Camera->SetTargetObject(Target);
    FViewer.SetCamera(Camera);
  }
  void TearDown() override
  {
    FPartition.Reparent(nullptr);
    TPartitionFixture::TearDown();
  }
  // Pixels whose colour is near (R, G, B) in 0..255, in the scan lines [AFrom, ATo) (all without).
  static Integer Count(const TQVRBitmap32& AFrame, Integer AR, Integer AG, Integer AB, Integer AFrom = 0, Integer ATo = -1)
  {
    Integer N = 0;
    for (Integer Y = AFrom; Y < (ATo < 0 ? AFrame.Height() : ATo); ++Y) {
      const Byte* Row = AFrame.ScanLine(Y);
      for (Integer X = 0; X < AFrame.Width(); ++X)
        N += std::abs(Row[X * 4] - AR) < 24 && std::abs(Row[X * 4 + 1] - AG) < 24 && std::abs(Row[X * 4 + 2] - AB) < 24;
    }
    return N;
  }
  TQVRScene FScene{nullptr};
  TQVRMemoryViewer FViewer{nullptr};
};

} // namespace

TEST_F(TPartitionDrawTest, PooledBoxesAndImposterQuadsShowWhereTheirObjectsStand)
{
  TXLODActor* Tree = AddType("Tree", 2);
  SampleBoxActor(*Tree, {2, 2, 2}, {0.2f, 0.8f, 0.2f, 1}, FMaterials);
  Tree->MeshPooled = true;
  Tree->SetMeshPoolMaxDist(45);
  SampleBoxImposters(*Tree, 45);
  Make("Tree", 0, 0);                           // 42 from the camera: in the pooled batch
  Make("Tree", 0, -12)->Scale()->SetVector(4, 4, 4);   // 52 away: an imposter quad
  FViewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
  ASSERT_TRUE(Frame);
  const Byte* Centre = Frame->ScanLine(Frame->Height() / 2) + Frame->Width() / 2 * 4;
  EXPECT_LT(std::abs(Centre[1] - 204), 24);     // the box's green at the centre
  EXPECT_LT(Centre[0], 80);
  const Byte* Corner = Frame->ScanLine(0);
  EXPECT_LT(Corner[0] + Corner[1] + Corner[2], 30);   // background
  // The imposter stands above the pooled box on the screen (scan line 0 is the bottom) and shows
  // the same green.
  EXPECT_GT(Count(*Frame, 51, 204, 51, Frame->Height() * 5 / 8, Frame->Height()), 50);
  EXPECT_EQ(FPartition.RenderStats.ImposterMembers, 1);
  EXPECT_EQ(FPartition.RenderStats.PooledObjects, 1);
  EXPECT_EQ(FPartition.RenderStats.PooledFlushes, 1);
}

namespace {

// The selection renderer's part: the ring of one object, in world space.
class TSelectionDrawer : public TQVRBaseSceneObject
{
public:
  using TQVRBaseSceneObject::TQVRBaseSceneObject;
  void RenderContent(TQVRRenderContextInfo& ARci, bool, bool) override { Object->RenderSelection(ARci, 300, {}); }
  TXGameObject* Object = nullptr;              // not owned
};

} // namespace

TEST_F(TPartitionDrawTest, ASelectedObjectShowsItsRingInTheSelectionColour)
{
  AddType("Hut", 0.5f);
  TXSelectionProperty* S = FRace->GetObjectItem(0)->Properties()->SelectionProperty();
  S->Enabled = true;
  S->SelectionOption = stoCircle;
  S->SelectionSize = 4;
  S->SelectionWidth = 3;
  const TQVRColor Red(nullptr, {1, 0, 0, 1});
  S->SetSelectionColor(&Red);
  TXGameObject* G = Make("Hut", 0, 0);
  auto* Drawer = FScene.ObjectRoot()->AddNewChild<TSelectionDrawer>();
  Drawer->IncludeObjectStyle(osNoVisibilityCulling);
  Drawer->IncludeObjectStyle(osDirectDraw);
  Drawer->Object = G;
  FViewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
  ASSERT_TRUE(Frame);
  EXPECT_GT(Count(*Frame, 255, 0, 0), 20);
  G->Properties()->SelectionProperty()->SelectionOption = stoBox;   // draws nothing
  FViewer.Render();
  EXPECT_EQ(Count(*FViewer.Buffer()->CaptureBitmap32(), 255, 0, 0), 0);
}

TEST_F(TPartitionDrawTest, ObjectsOfOneTypeDrawNearPooledAndAsImpostersByTheirDistance)
{
  TXLODActor* Hut = AddType("Hut", 1);
  SampleBoxActor(*Hut, {1, 1, 1}, {0.2f, 0.8f, 0.2f, 1}, FMaterials);
  Hut->ShaderLODList().Add()->SetMaxDist(40);
  Hut->ShaderLODList().Enabled = true;
  Hut->ShaderLODList().UpdateRange();
  Hut->MeshPooled = true;
  Hut->SetMeshPoolMinDist(40);
  Hut->SetMeshPoolMaxDist(48);
  SampleBoxImposters(*Hut, 48);
  for (Single X : {-6.0f, 0.0f, 6.0f}) {
    Make("Hut", X, 8);                          // about 37 away: drawn one by one
    Make("Hut", X, 0);                          // 42: the pooled batch
    Make("Hut", X, -12);                        // 52: imposters
  }
  // The first frame makes the viewer's context (its entry points) and builds the imposter.
  FViewer.Render();
  FPartition.RenderStats.Reset();
  TCountedCall<glDrawArrays> Draws;
  FViewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
  ASSERT_TRUE(Frame);
  const TXPartitionRenderStats& S = FPartition.RenderStats;
  EXPECT_EQ(S.PooledObjects, 3);
  EXPECT_EQ(S.PooledFlushes, 1);
  EXPECT_EQ(S.ImposterMembers, 3);
  EXPECT_EQ(S.ImposterPools, 1);
  // One draw for the batch, one for the imposters' quads; the near ones are display lists.
  EXPECT_EQ(Draws.Calls(), 2);
  // Scan line 0 is the bottom: the near row lowest, the pooled row at the centre, imposters above.
  const Integer H = Frame->Height();
  EXPECT_GT(Count(*Frame, 51, 204, 51, 0, H / 4), 100);
  EXPECT_GT(Count(*Frame, 51, 204, 51, H / 3, H * 2 / 3), 100);
  EXPECT_GT(Count(*Frame, 51, 204, 51, H * 3 / 4, H), 30);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TPartitionDrawTest, TheDebugGridDrawsWhiteSectorLinesOnlyWhenAskedFor)
{
  FViewer.Render();
  EXPECT_EQ(Count(*FViewer.Buffer()->CaptureBitmap32(), 255, 255, 255), 0);
  FPartition.VisibleDebug = true;
  FViewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = FViewer.Buffer()->CaptureBitmap32();
  ASSERT_TRUE(Frame);
  const Integer White = Count(*Frame, 255, 255, 255);
  EXPECT_GT(White, 100) << "the lines of the sectors under the camera";
  EXPECT_LT(White, Frame->Width() * Frame->Height() / 4) << "lines, not a filled area";
}
