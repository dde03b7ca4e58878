// The partition's render side as plain logic: sectors kept against the footprint, the dispatch of
// children into pools by distance, and the order in which each pass draws the pools. The pools'
// callbacks are replaced by recorders, so no GL runs here but in the water's test.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/terrain/terrain_services.h"
#include "partition_fixture.h"
#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"

namespace {

class TPartitionRenderTest : public TPartitionFixture
{
protected:
  // Every pool of the partition reports "<name>:<members>" when drawn.
  void RecordAll()
  {
    auto Mark = [this](TXRenderPoolCollection& C, const String& AName) {
      for (Integer I = 0; I < C.GetCount(); ++I)
        Record(C.GetItem(I), AName);
    };
    Mark(FPartition.MeshPoolCollection, "mesh");
    Mark(FPartition.ImpPoolCollection, "imp");
    Mark(FPartition.MeshPoolChildren, "childmesh");
    for (TXShaderPoolCollection* L : {&FPartition.RSLPoolCollection.ShaderPools, &FPartition.RSLPoolCollection.ShaderPoolsIM})
      for (Integer I = 0; I < L->GetCount(); ++I)
        Mark(L->GetItem(I)->RenderPools, "shader");
  }
  void Record(TXRenderPoolItem* APool, const String& AName)
  {
    APool->OnRender = [this, AName](TXRenderPoolItem& P, TQVRRenderContextInfo&) {
      FDrawn.push_back(AName + ":" + std::to_string(P.Members.size()));
    };
  }
  TXRenderPoolItem* MeshPool(Integer ASort)
  {
    TXRenderPoolItem* P = FPartition.MeshPoolCollection.FindOrAddPoolByKey(&FKeys[FKeyCount++], nullptr, {}, nullptr);
    P->SortValue = ASort;
    Record(P, std::to_string(ASort));
    P->Members.push_back(&FDummy);
    return P;
  }
  void Frame(const TVector3f& ACamera, bool ADepth = false)
  {
    TQVRRenderContextInfo Rci;
    Rci.CameraPosition = {ACamera.X, ACamera.Y, ACamera.Z, 1};
    Rci.IgnoreMaterials = ADepth;
    FPartition.RenderContent(Rci, true, true);
  }
  std::vector<String> FDrawn;
  int FKeys[16] = {};
  Integer FKeyCount = 0;
  TQVRBaseSceneObject FDummy{nullptr};
};

// The light shader's and the water manager's part, as the render tree plays it, written into a log.
class TShadingRecorder : public TXPartitionShading
{
public:
  explicit TShadingRecorder(std::vector<String>& ALog) : FLog(ALog) {}
  bool SuspendLightShader(TQVRRenderContextInfo&) override
  {
    FLog.push_back("light off");
    return true;
  }
  void RestoreLightShader(TQVRRenderContextInfo&) override { FLog.push_back("light on"); }
  bool PushCustomShader(TQVRRenderContextInfo&, Integer AShaderID) override
  {
    if (AShaderID != 3)
      return false;
    FLog.push_back("program 3");
    return true;
  }
  void PopCustomShader(TQVRRenderContextInfo&) override { FLog.push_back("program off"); }
  bool UsesLightShader() override { return GLSL; }
  TXTerrainWater* WaterManager() override { return Water; }
  bool GLSL = true;
  TXTerrainWater* Water = nullptr;             // not owned

private:
  std::vector<String>& FLog;
};

struct TUsableWaterShader : TXTerrainWaterShader
{
  bool CanUseShader() const override { return true; }
};

class TWaterRecorder : public TXTerrainWater
{
public:
  explicit TWaterRecorder(std::vector<String>& ALog) : FLog(ALog) {}
  Byte ReflectionLevel() const override { return Level; }
  TXTerrainWaterShader* WaterShader() override { return &FShader; }
  void BeginWaterCells(TQVRRenderContextInfo&) override { FLog.push_back("water on"); }
  void ApplyShader(TQVRRenderContextInfo&) override { FLog.push_back("water off"); }
  void CheckReflection(TQVRRenderContextInfo&) override { FLog.push_back("reflection"); }
  Byte Level = 3;

private:
  TUsableWaterShader FShader;
  std::vector<String>& FLog;
};

} // namespace

TEST_F(TPartitionRenderTest, TheLightShaderIsOffAroundTheShaderPoolsAndAnIDWithAProgramTakesIt)
{
  TShadingRecorder Shading(FDrawn);
  FPartition.Shading = &Shading;
  FPartition.CameraFootprint = Rect(-1, -1, 1, 1);
  // Shader pool 3 has a program of its own, 4 has none, 5 has no member to draw.
  for (Integer Id : {5, 4, 3})
    for (Integer N = 0; N < 2; ++N) {
      TXRenderPoolItem* P =
          FPartition.RSLPoolCollection.ShaderPools.FindOrAddShaderPool(Id)->RenderPools.FindOrAddPoolByKey(&FKeys[FKeyCount++], nullptr, {}, nullptr);
      Record(P, "s" + std::to_string(Id));
      if (Id != 5)
        P->Members.push_back(&FDummy);
    }
  auto Refill = [&] {
    for (Integer Id : {4, 3})
      for (Integer N = 0; N < 2; ++N)
        FPartition.RSLPoolCollection.ShaderPools.FindOrAddShaderPool(Id)->RenderPools.GetItem(N)->Members.push_back(&FDummy);
  };
  // The children's shader pools (none here) take the light shader off and back too.
  Frame({0, 10, 0});
  EXPECT_EQ(FDrawn, (std::vector<String>{"light off", "program 3", "s3:1", "s3:1", "program off", "s4:1", "s4:1",
                                         "light on", "light off", "light on"}));
  // The horizon's landscape takes no program.
  FDrawn.clear();
  Refill();
  FPartition.HorizonFootprint = Rect(-1, -1, 1, 1);
  TQVRRenderContextInfo Rci;
  FPartition.RenderHorizon(Rci);
  EXPECT_EQ(std::count(FDrawn.begin(), FDrawn.end(), "program 3"), 0);
  // Without GLSL no program is taken; the light shader is off around the pools all the same.
  FDrawn.clear();
  Refill();
  Shading.GLSL = false;
  Frame({0, 10, 0});
  EXPECT_EQ(FDrawn, (std::vector<String>{"light off", "s3:1", "s3:1", "s4:1", "s4:1", "light on", "light off", "light on"}));
  FPartition.Shading = nullptr;
}

TEST_F(TPartitionRenderTest, TheWaterListsItsSectorsAndTheReflectionDrawsOnlyTheirGameObjects)
{
  ASSERT_TRUE(LoadGLLibraries());
  std::unique_ptr<TGLPlatformContext> Context = CreateHeadlessGLContext(TGLPixelFormat{}, 16, 16);
  ASSERT_TRUE(Context && Context->MakeCurrent());
  LoadGLExtensionEntryPoints();
  DetectGLCapabilities();
  TXLODActor* Unit = AddType("Unit");
  Unit->MeshPooled = true;
  Unit->SetMeshPoolMinDist(0);
  Unit->SetMeshPoolMaxDist(1000);
  // Two units beside the water cell in the sector of x and z 0..8, one far from it.
  Make("Unit", 2, 2);
  Make("Unit", 4, 4);
  Make("Unit", -40, -40);
  ASSERT_EQ(FPartition.MeshPoolCollection.GetCount(), 1);
  Record(FPartition.MeshPoolCollection.GetItem(0), "units");
  auto* Cell = new TQVRBaseSceneObject(nullptr);
  Cell->Position()->SetPoint(6, 0, 6);
  FPartition.AppendChild(Cell);
  TXRenderPoolItem* Pool =
      FPartition.MeshPoolCollection.FindOrAddPool(&FKeys[15], nullptr, FPartition.PoolCallback(ppcWater), &FPartition, 0, 1000);
  FPartition.SpaceChildOf(Cell)->MeshPool = Pool;
  std::vector<String> Log;
  TShadingRecorder Shading(Log);
  TWaterRecorder Water(Log);
  Shading.Water = &Water;
  FPartition.Shading = &Shading;
  FPartition.CameraFootprint = Rect(-64, -64, 64, 64);
  TQVRStateCache Cache;
  TQVRRenderContextInfo Rci;
  Rci.GLStates = &Cache;
  FPartition.RenderContent(Rci, true, true);
  EXPECT_EQ(FPartition.WaterList(), (std::vector<TXSpaceSector*>{FPartition.GetSectorAt(6, 6)}));
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "water on"), 1);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "water off"), 1);
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "reflection"), 1) << "once the pools are drawn";
  EXPECT_EQ(FDrawn, (std::vector<String>{"units:3"}));

  // The mirrored world (the water shader's flag set): the units of the water's sector, by their
  // mesh pool with the ultra reflection, and none with the high one, which mirrors no mesh pool.
  Cache.WaterReflection = true;
  for (const Byte Level : {Byte(3), Byte(2)}) {
    SCOPED_TRACE(int(Level));
    Water.Level = Level;
    FDrawn.clear();
    FPartition.RenderContent(Rci, true, true);
    EXPECT_EQ(FDrawn, Level == 3 ? std::vector<String>{"units:2"} : std::vector<String>{});
    EXPECT_TRUE(FPartition.MeshPoolCollection.GetItem(0)->Members.empty());
  }
  FPartition.Shading = nullptr;
  Context->ReleaseCurrent();
}

TEST_F(TPartitionRenderTest, SectorsMeetingTheFootprintAreKeptAndSectorsOutsideKeepTheirMark)
{
  AddType("Hut");
  Make("Hut", 4, 4);     // sector [0, 8] x [0, 8]: wholly inside the diamond below
  Make("Hut", -2, -2);   // sector [-8, 0] x [-8, 0]
  Make("Hut", 20, 20);   // in the footprint's range but off the diamond
  Make("Hut", 40, 4);    // outside the range
  TXSpaceSector* FarSector = FPartition.GetSectorAt(40, 4);
  FarSector->Visible = false;
  FPartition.CameraFootprint = {{{0, 0, -20}, {-20, 0, 0}, {0, 0, 20}, {20, 0, 0}}};
  Frame({0, 50, 0});
  EXPECT_TRUE(FPartition.GetSectorAt(4, 4)->Visible);
  EXPECT_TRUE(FPartition.GetSectorAt(4, 4)->VisibleFull);
  EXPECT_TRUE(FPartition.GetSectorAt(-2, -2)->VisibleFull);
  EXPECT_FALSE(FPartition.GetSectorAt(20, 20)->Visible);
  EXPECT_FALSE(FarSector->Visible);              // outside the range: untouched
  EXPECT_EQ(FPartition.RenderStats.SectorsVisited, 3);
  EXPECT_EQ(FPartition.RenderStats.SectorsVisible, 2);

  FPartition.RenderMode = sprmNoVisibilityCulling;
  Frame({0, 50, 0});
  EXPECT_TRUE(FPartition.GetSectorAt(20, 20)->Visible);
  EXPECT_TRUE(FPartition.GetSectorAt(20, 20)->VisibleFull);
  EXPECT_FALSE(FarSector->Visible);
}

TEST_F(TPartitionRenderTest, ChildrenGoToTheImposterTheMeshPoolOrNowhereByDistance)
{
  TXLODActor* Tree = AddType("Tree");
  Tree->MeshPooled = true;
  Tree->SetMeshPoolMinDist(0);
  Tree->SetMeshPoolMaxDist(30);
  SampleBoxImposters(*Tree, 50);
  TXLODActor* Rock = AddType("Rock");
  TXShaderLODList& Levels = Rock->ShaderLODList();
  Levels.Add()->SetMaxDist(1000);
  Levels.Enabled = true;
  Levels.UpdateRange();
  for (Single Z : {10.0f, 40.0f, 60.0f, 55.0f})
    Make("Tree", 0, Z);
  Make("Rock", 0, 20);
  Make("Tree", 8, -4)->Scale()->SetVector(4, 4, 4);   // spans two sectors: still one member
  ASSERT_EQ(FPartition.MeshPoolCollection.GetCount(), 1);
  ASSERT_EQ(FPartition.ImpPoolCollection.GetCount(), 1);
  RecordAll();
  FPartition.CameraFootprint = Rect(-64, -64, 64, 64);
  Frame({0, 0, 0});
  std::sort(FDrawn.begin(), FDrawn.end());
  EXPECT_EQ(FDrawn, (std::vector<String>{"imp:2", "mesh:2", "shader:1"}));
  EXPECT_EQ(FPartition.RenderStats.PoolMembers, 5);
  // Every member list is empty after the pass.
  EXPECT_TRUE(FPartition.MeshPoolCollection.GetItem(0)->Members.empty());
  EXPECT_TRUE(FPartition.ImpPoolCollection.GetItem(0)->Members.empty());

  // In depth: no imposters, and the mesh pool's depth limits decide.
  FDrawn.clear();
  FPartition.MeshPoolCollection.GetItem(0)->MaxDistIM2 = 70 * 70;
  Frame({0, 0, 0}, true);
  std::sort(FDrawn.begin(), FDrawn.end());
  EXPECT_EQ(FDrawn, (std::vector<String>{"mesh:5"}));
  EXPECT_TRUE(FPartition.ImpPoolCollection.GetItem(0)->Members.empty());
}

TEST_F(TPartitionRenderTest, PoolsAreDrawnInTheirOrderAndUndrawnOrdersAreEmptiedAllTheSame)
{
  FPartition.CameraFootprint = Rect(-1, -1, 1, 1);
  MeshPool(0);
  MeshPool(5);
  MeshPool(50);
  MeshPool(200);
  MeshPool(100);
  TXRenderPoolItem* Never = MeshPool(150);
  TXRenderPoolItem* Imp = FPartition.ImpPoolCollection.FindOrAddPoolByKey(&FKeys[15], nullptr, {}, nullptr);
  Record(Imp, "imp");
  Imp->Members.push_back(&FDummy);
  TXShaderPoolItem* Shader = FPartition.RSLPoolCollection.ShaderPools.FindOrAddShaderPool(3);
  for (Integer Sort : {300, 10, 0}) {
    TXRenderPoolItem* P = Shader->RenderPools.FindOrAddPoolByKey(&FKeys[FKeyCount++], nullptr, {}, nullptr);
    P->SortValue = Sort;
    Record(P, "s" + std::to_string(Sort));
    P->Members.push_back(&FDummy);
  }
  Frame({0, 10, 0});
  EXPECT_EQ(FDrawn, (std::vector<String>{"s0:1", "s10:1", "0:1", "50:1", "5:1", "imp:1", "100:1", "s300:1", "200:1"}));
  EXPECT_TRUE(Never->Members.empty());           // order 150 is drawn by no pass

  // The depth pass draws no imposter and no deferred pool of order 100, 200 or 300.
  FDrawn.clear();
  for (Integer I = 0; I < FPartition.MeshPoolCollection.GetCount(); ++I)
    FPartition.MeshPoolCollection.GetItem(I)->Members.push_back(&FDummy);
  Imp->Members.push_back(&FDummy);
  Frame({0, 10, 0}, true);
  EXPECT_EQ(FDrawn, (std::vector<String>{"0:1", "50:1", "5:1"}));
  EXPECT_TRUE(Imp->Members.empty());
}

TEST_F(TPartitionRenderTest, TheHorizonDrawsObjectsBeyondTheMapAndTheNextNormalPassSkipsThem)
{
  TXLODActor* Hill = AddType("Hill");
  Hill->MeshPooled = true;
  Hill->SetMeshPoolMaxDist(1000);
  Make("Hill", 70, 0);                           // beyond the map's edge at 64
  Make("Hill", 60, 0);                           // inside, in the outer ring
  RecordAll();
  FPartition.CameraFootprint = Rect(-64, -64, 64, 64);
  FPartition.HorizonFootprint = Rect(-200, -200, 200, 200);
  TQVRRenderContextInfo Rci;
  FPartition.RenderHorizon(Rci);
  EXPECT_EQ(FDrawn, (std::vector<String>{"mesh:2"}));
  EXPECT_EQ(Rci.DrawState, dsRendering);         // restored
  FDrawn.clear();
  Frame({0, 10, 0});
  EXPECT_EQ(FDrawn, (std::vector<String>{"mesh:1"}));
}

// The main view's far plane keeps z < 30, scaled as the view's frustum is (to four-component length
// 1, so its value at a point is far below the point's distance): of the sectors in the camera's
// range the horizon takes only those whose centre lies within half a sector's diagonal (5.66) of it.
TEST_F(TPartitionRenderTest, TheHorizonLeavesSectorsWellInsideTheMainViewToIt)
{
  TXLODActor* Hut = AddType("Hut");
  Hut->MeshPooled = true;
  Hut->SetMeshPoolMaxDist(1000);
  Make("Hut", 4, -20);                           // sector centre 50 before the far plane
  Make("Hut", 4, 20);                            // 10 before it
  Make("Hut", 4, 28);                            // 2 before it: the horizon's
  RecordAll();
  FPartition.CameraFootprint = Rect(-64, -64, 64, 64);
  FPartition.HorizonFootprint = Rect(-200, -200, 200, 200);
  TQVRRenderContextInfo Rci;
  Rci.RCI.Frustum.Far = {0, 0, -1, 30};
  Vec4NormalizeFullInPlace(Rci.RCI.Frustum.Far);
  FPartition.RenderHorizon(Rci);
  EXPECT_EQ(FDrawn, (std::vector<String>{"mesh:1"}));
  EXPECT_EQ(FPartition.RenderStats.SectorsVisible, 1);
}

TEST_F(TPartitionRenderTest, AHiddenPartitionStillDrawsWhatIsNotAGameObject)
{
  TXLODActor* Hut = AddType("Hut");
  Hut->MeshPooled = true;
  Hut->SetMeshPoolMaxDist(1000);
  Make("Hut", 0, 0);
  auto* Decal = FPartition.AddNewChild<TQVRBaseSceneObject>();
  TXRenderPoolItem* DecalPool = FPartition.MeshPoolChildren.FindOrAddPoolByKey(&FKeys[0], nullptr, {}, nullptr);
  DecalPool->SetMaxDist(100);
  FPartition.SpaceChildOf(Decal)->MeshPool = DecalPool;
  RecordAll();
  FPartition.CameraFootprint = Rect(-10, -10, 10, 10);
  FPartition.SetVisible(false);
  Frame({0, 10, 0});
  EXPECT_EQ(FDrawn, (std::vector<String>{"childmesh:1"}));
  FPartition.SetVisible(true);
  FDrawn.clear();
  Frame({0, 10, 0});
  std::sort(FDrawn.begin(), FDrawn.end());
  EXPECT_EQ(FDrawn, (std::vector<String>{"childmesh:1", "mesh:1"}));
}

TEST_F(TPartitionRenderTest, AChildDrawnOutsideAPassJoinsNoPool)
{
  TXLODActor* Rock = AddType("Rock");
  Rock->MeshPooled = true;
  Rock->SetMeshPoolMaxDist(100);
  AddType("Hut");
  TXGameObject* Child = Make("Hut", 0, 0)->AddChildObject("Kingdom", "Rock");
  ASSERT_NE(Child, nullptr);
  ASSERT_NE(Child->RenderPoolItem, nullptr);
  EXPECT_EQ(FPartition.MeshPoolChildren.GetCount(), 1);
  TQVRRenderContextInfo Rci;
  Child->RenderContent(Rci, true, true);     // a preview of the object, not a partition pass
  EXPECT_TRUE(Child->RenderPoolItem->Members.empty());
}

TEST_F(TPartitionRenderTest, TheProgressPassSkipsOnlyTheSectorsTheLastPassCulledInTheCamerasRange)
{
  // What advances must not hang on what earlier passes left in sectors the camera no longer covers
  // (a loaded game starts with fresh sectors, and would part from the game that was saved).
  AddType("Hut");
  TXGameObject* Near = Make("Hut", 4, 4);
  TXGameObject* Culled = Make("Hut", 20, 20);    // in the footprint's range, off the diamond
  TXGameObject* Far = Make("Hut", 40, 4);
  EXPECT_FALSE(FPartition.GetSectorAt(40, 4)->Visible);   // no pass has seen it
  FPartition.CameraFootprint = {{{0, 0, -20}, {-20, 0, 0}, {0, 0, 20}, {20, 0, 0}}};
  Frame({0, 50, 0});
  ASSERT_FALSE(FPartition.GetSectorAt(20, 20)->Visible);
  ASSERT_EQ(FPartition.ProgressMode, sppmVisibledList);
  FPartition.Advance({0.1, 5.0});
  EXPECT_EQ(Near->LastProgressTime, 5.0);
  EXPECT_EQ(Culled->LastProgressTime, 0.0);
  EXPECT_EQ(Far->LastProgressTime, 5.0);               // outside the range, whatever its mark
  FPartition.GetSectorAt(40, 4)->Visible = true;
  FPartition.Advance({0.1, 5.1});
  EXPECT_EQ(Far->LastProgressTime, 5.1);
}
