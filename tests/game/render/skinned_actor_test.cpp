// A skinned unit drawn through its shader level on Mesa: with the sample light shader's skinning
// program its bones go to the GPU as uniforms; with a program whose bone limit is below the unit's
// bones the shader level falls back to the program without bones and the CPU skins. Both pictures
// show the same bent bar in the same colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/actor_property.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/render/light_shader.h"
#include "game/render/render.h"
#include "game/gui/mini_map.h"
#include "game/terrain/horizon_render.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "test_support.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

constexpr Integer cSkinW = 160, cSkinH = 120;
const TVector4f cBarColour{0.9f, 0.25f, 0.1f, 1};

// What one run saw: the last frame and the skinning counters of that frame.
struct TSkinRun
{
  std::unique_ptr<TQVRBitmap32> Picture;
  Integer GpuDraws = 0, CpuDraws = 0;
  Integer ShaderID = 0;
  bool Hardware = false;
};

class TSkinnedActorOnMesa : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FOldCwd = std::filesystem::current_path();
    FOldFolder = NativeProgramFolder();
    FOldAccess = DefaultPathAccess();
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
    SetNativePersonalFolder(FHome.Str());
  }
  void TearDown() override
  {
    SetNativePersonalFolder(String());
    SetNativeProgramFolder(FOldFolder);
    SetDefaultPathAccess(FOldAccess);
    SetProgramKind(pkEngine);
    std::filesystem::current_path(FOldCwd);
  }

  // The sample project on a flat map, the light shader at level 2.0 with the skinning program's
  // bone limit set to ABoneLimit at both levels, no shadows; one unit, a two-bone bar, held at
  // frame 5, where its top is bent to the side.
  TSkinRun Draw(Integer ABoneLimit)
  {
    TQVRMaterialLibrary Materials{nullptr};      // outlives the project's objects
    TQVRLibMaterial* Paint = Materials.Materials()->Add();
    Paint->SetName("bar");
    Paint->Material()->FrontProperties()->Diffuse()->SetColor(cBarColour);
    Paint->Material()->FrontProperties()->Ambient()->SetColor({0.3f, 0.1f, 0.05f, 1});
    TToolProject Tool;
    TXProject& Project = Tool.Project();
    Project.NewMap(32, 32, 0);
    TXRenderTree* Tree = Project.RenderTree();
    Tree->SetHDRType(htNone);
    Tree->SetShadowEnable(false);
    // On a map this small every sector lies on the border ring, which the horizon's pass draws too,
    // outside the light shader.
    Tree->HorizonRender()->SetEnabled(false);
    TXLightShader* Light = Tree->LightShader();
    for (TXShaderType Level : {stSM20, stSM30}) {
      TXCustomShader* Skin = Light->SetOfLevel(Level)->Custom.GetShader(0);
      EXPECT_TRUE(Skin && Skin->Skinning);
      if (Skin)
        Skin->SkinningBoneMatricesCount = ABoneLimit;
    }
    Light->SetShaderLevel(stSM20);
    // A first frame makes the context the actors' shader levels ask about; the mini-map takes no
    // picture of the new map in it.
    Tree->MiniMap()->SetChanged(true);
    ToolDrawFrames(Project, cSkinW, cSkinH, 1);

    auto Actor = std::make_unique<TXLODActor>(nullptr);
    Actor->LibActorName = "SkinBar";
    Actor->SetReference(aarMorph);
    TXLODActorItem* Level = Actor->AddActor()->AddLODItem();
    Level->SetDistanceMax(1000);
    Level->FrameInterpolation = afpSkin;
    Level->LoadMeshObjectsFromFile(".\\data\\models\\skinned-bar.oss");
    EXPECT_EQ(Level->ListMode(), 2);
    Actor->SetDistanceMax(1000);
    TXShaderLODList& Shaders = Actor->ShaderLODList();
    Shaders.Enabled = true;
    TXShaderLOD* Near = Shaders.Add();
    Near->SetMaxDist(1000);
    Near->ShaderID = 0;
    Near->ShaderIDNoBones = -1;
    Shaders.UpdateRange();
    TXLODActor* Master = Actor.get();
    TXLODActorLibItem* Item = Project.Races()->LODActorLibrary()->AddItem();
    Item->SetLibActorName("SkinBar");
    Item->SetLODActor(std::move(Actor));
    // The library item gives the actor its interface's library (none here): the paint goes on after.
    Master->Material()->SetMaterialLibrary(&Materials);
    Master->Material()->SetLibMaterialName("bar");

    TXRace* Race = Project.Races()->GetRace(0);
    TXObjectItem* Type = Race->ObjectCollection()->AddItem();
    TXProperties* P = Type->Properties();
    P->MainProperty()->Enabled = true;
    P->MainProperty()->BaseName = "SkinBar";
    P->MainProperty()->RaceName = Race->Name;
    P->ActorProperty()->Enabled = true;
    P->ActorProperty()->LODActorName = "SkinBar";
    TXPlayer* Player = Project.Players()->AddPlayer();
    Player->SetPlayerRace(Race);
    Player->SetControlMode(cmNone);
    TXGameObject* Unit = Player->CreateGameObject(Race->Name, "SkinBar", {0, 0, 0});
    EXPECT_NE(Unit, nullptr);
    if (Unit) {
      TXLODProxyActor* Proxy = Unit->LODProxyActor();
      Proxy->SetAnimationMode(aamNone);
      Proxy->SetStartFrame(0);
      Proxy->SetEndFrame(7);
      Proxy->SetCurrentFrame(5);
    }
    const TVector3f Eye{-2, 9, 22}, Target{0, 1.5f, 0};
    ToolAimCamera(Project, &Eye, &Target);
    TSkinRun Run;
    Run.Picture = ToolDrawFrames(Project, cSkinW, cSkinH, 2);
    Run.GpuDraws = GpuFrameDraws + GpuLerpDraws;
    Run.CpuDraws = SkinnedFrameDraws + SkinnedLerpDraws;
    Run.ShaderID = Master->ShaderLODList().GetItem(0)->ShaderID;
    Run.Hardware = Master->GetLODActorItem(0, 0)->HardwareSkinning;
    return Run;
  }

  TTempFolder FHome;
  std::filesystem::path FOldCwd;
  String FOldFolder;
  TPathAccess FOldAccess = paDefault;
};

// The red, green and blue of a captured pixel (rows from the bottom).
std::array<Integer, 3> SkinPixel(const TQVRBitmap32& A, Integer AX, Integer AY)
{
  const Byte* P = A.ScanLine(AY) + AX * 4;
  return {P[0], P[1], P[2]};
}

// Whether a pixel shows the bar: red well above green and blue (the ground is grey-green, the sky
// blue).
bool BarPixel(const TQVRBitmap32& A, Integer AX, Integer AY)
{
  const auto [R, G, B] = SkinPixel(A, AX, AY);
  return R > 90 && R > G + 50 && R > B + 50;
}

}  // namespace

TEST_F(TSkinnedActorOnMesa, TheBarBendsAlikeWhenItsBonesGoToTheGPUOrStayOnTheCPU)
{
  const TSkinRun Gpu = Draw(64);
  EXPECT_GT(Gpu.GpuDraws, 0);
  EXPECT_EQ(Gpu.CpuDraws, 0);
  EXPECT_EQ(Gpu.ShaderID, 0);
  EXPECT_TRUE(Gpu.Hardware);
  const TSkinRun Cpu = Draw(1);
  EXPECT_EQ(Cpu.GpuDraws, 0);
  EXPECT_GT(Cpu.CpuDraws, 0);
  EXPECT_EQ(Cpu.ShaderID, -1);   // the program without bones
  EXPECT_FALSE(Cpu.Hardware);
  ASSERT_TRUE(Gpu.Picture && Cpu.Picture);
  const TQVRBitmap32 &A = *Gpu.Picture, &B = *Cpu.Picture;
  // The silhouettes: the bar's pixels in either picture, and where only one has them; the colours
  // where both have them.
  Integer InA = 0, InB = 0, OnlyOne = 0, Largest = 0;
  for (Integer Y = 0; Y < cSkinH; ++Y)
    for (Integer X = 0; X < cSkinW; ++X) {
      const bool PA = BarPixel(A, X, Y), PB = BarPixel(B, X, Y);
      InA += PA;
      InB += PB;
      OnlyOne += PA != PB;
      if (PA && PB) {
        const auto CA = SkinPixel(A, X, Y), CB = SkinPixel(B, X, Y);
        for (size_t K = 0; K < 3; ++K)
          Largest = std::max(Largest, std::abs(CA[K] - CB[K]));
      }
    }
  EXPECT_GT(InA, 300);
  EXPECT_LE(OnlyOne, InA / 20) << InA << " " << InB;
  EXPECT_LE(Largest, 24);
  // Bent by frame 5: the bar's top row lies well to the side of its foot, in both pictures.
  for (const TQVRBitmap32* P : {&A, &B}) {
    Integer Top = -1, Foot = -1;
    Single TopX = 0, FootX = 0;
    for (Integer Y = 0; Y < cSkinH; ++Y) {
      Integer N = 0, Sum = 0;
      for (Integer X = 0; X < cSkinW; ++X)
        if (BarPixel(*P, X, Y))
          ++N, Sum += X;
      if (N == 0)
        continue;
      if (Foot < 0)
        Foot = Y, FootX = Single(Sum) / Single(N);
      Top = Y, TopX = Single(Sum) / Single(N);
    }
    EXPECT_GT(Top - Foot, 30);
    EXPECT_GT(std::fabs(TopX - FootX), 8) << TopX << " " << FootX;
  }
}
