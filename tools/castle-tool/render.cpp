// castle-tool: the map from above, off screen, with the castle marked.
#include <memory>
#include <vector>

#include "castle_tool.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/objects/space_partition.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"

using namespace XVecOps;

namespace {

constexpr Integer cRenderSide = 512;
// The marks float this high over the ground, so the view from above shows them on top.
constexpr Single cMarkHeight = 40;
const TVector4f RenderBlockColours[3] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}};
constexpr TVector4f RenderLineColour{1, 1, 1, 1};
// The map's ground, under the terrain: where the terrain is not drawn it shows the map's extent.
constexpr TVector4f RenderGroundColour{0.25f, 0.35f, 0.15f, 1};

// An unlit box of the colour, AWidth along ALine (unit, level), ADepth across it, at the point and
// ALift over the marks' height.
TQVRCube* RenderMark(TQVRBaseSceneObject* AParent, const TVector3f& AAt, const TVector3f& ALine, Single AWidth,
                     Single ADepth, const TVector4f& AColour, Single ALift)
{
  auto* Mark = AParent->AddNewChild<TQVRCube>();
  Mark->Position()->SetPoint(AAt.X, cMarkHeight + ALift, AAt.Z);
  Mark->Up()->SetVector(0, 1, 0);
  Mark->Direction()->SetVector(-ALine.Z, 0, ALine.X);
  Mark->SetCubeWidth(AWidth);
  Mark->SetCubeHeight(0.1f);
  Mark->SetCubeDepth(ADepth);
  Mark->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  Mark->Material()->FrontProperties()->Diffuse()->SetColor(AColour);
  return Mark;
}

} // namespace

void CastleToolRender(TXProject& AProject, const String& APngFile)
{
  TXWallConstructor* Walls = AProject.WallConstructor();
  TQVRScene* Scene = AProject.Scene();
  if (!Scene)
    throw ECastleTool{"the project has no scene to draw"};
  std::vector<std::unique_ptr<TQVRBaseSceneObject>> Marks;
  const Single Extent = Single(std::max(AProject.Map()->Width(), AProject.Map()->Height()));
  Marks.emplace_back(RenderMark(Scene->ObjectRoot(), {0, 0, 0}, XAxis3f, Single(AProject.Map()->Width()),
                                Single(AProject.Map()->Height()), RenderGroundColour, -cMarkHeight - 1));
  for (Integer W = 0; W < Walls->CastleWallCount(); ++W) {
    const TXCastleWall* Wall = Walls->GetCastleWallAt(W);
    const TVector3f Line = Normal(TVector3f{Wall->EndPoint.X - Wall->StartPoint.X, 0, Wall->EndPoint.Z - Wall->StartPoint.Z});
    const TVector3f Mid = (Wall->StartPoint + Wall->EndPoint) * 0.5f;
    Marks.emplace_back(RenderMark(Scene->ObjectRoot(), Mid, Line, Length(Wall->EndPoint - Wall->StartPoint), 0.3f,
                                  RenderLineColour, 0));
  }
  for (Integer C = 0; C < Walls->Castles()->Count(); ++C) {
    const TXCastleItem* Castle = Walls->Castles()->GetItem(C);
    for (Integer B = 0; B < Castle->MainWallBlocks()->Count(); ++B) {
      const TXMainWallBlockItem* Block = Castle->GetMainWallBlock(B);
      TXGameObject* Object = Walls->GetBlockGameObject(Block);
      if (!Object)
        continue;
      const TVector4f P = Object->GetWorldPosition();
      Marks.emplace_back(RenderMark(Scene->ObjectRoot(), {P.X, 0, P.Z}, XAxis3f, 0.6f, 0.6f,
                                    RenderBlockColours[Block->BlockType <= btGates ? Block->BlockType : 0], 1));
    }
  }
  // An orthogonal camera straight down, world X to the right and Z downwards, the map filling it.
  auto Camera = std::unique_ptr<TQVRCamera>(Scene->CameraRoot()->AddNewChild<TQVRCamera>());
  Camera->SetCameraStyle(csOrthogonal);
  Camera->Position()->SetPoint(0, 2 * cMarkHeight, 0);
  Camera->Up()->SetVector(0, 0, -1);
  Camera->Direction()->SetVector(0, -1, 0);
  Camera->SetFocalLength(100 / (Extent > 0 ? Extent : 1));
  Camera->SetDepthOfView(4 * cMarkHeight);
  TXViewer* Viewer = AProject.Viewer();
  TQVRCamera* Previous = Viewer->Camera();
  Viewer->SetWidth(cRenderSide);
  Viewer->SetHeight(cRenderSide);
  Viewer->SetCamera(Camera.get());
  // Why the terrain is left out: seen from a camera other than the game camera it draws only the
  // sector under that camera's footprint; the ground mark shows the map instead.
  TXTerrain* Terrain = AProject.Terrain();
  const bool TerrainShown = Terrain && Terrain->Visible();
  if (Terrain)
    Terrain->SetVisible(false);
  TXSpacePartition* Partition = AProject.RenderTree()->SpacePartition();
  const Single H = Extent / 2;
  const TVector3f Whole[4] = {{-H, 0, -H}, {H, 0, -H}, {H, 0, H}, {-H, 0, H}};
  for (size_t I = 0; I < 4; ++I)
    Partition->CameraFootprint[I] = Partition->HorizonFootprint[I] = Whole[I];
  std::unique_ptr<TQVRBitmap32> Frame;
  try {
    Viewer->Render();
    Frame = Viewer->Buffer() ? Viewer->Buffer()->CaptureBitmap32() : nullptr;
  } catch (...) {
    Viewer->SetCamera(Previous);
    if (Terrain)
      Terrain->SetVisible(TerrainShown);
    throw;
  }
  if (Terrain)
    Terrain->SetVisible(TerrainShown);
  Viewer->SetCamera(Previous);
  if (!Frame)
    throw ECastleTool{"the view could not be drawn off screen"};
  WriteBitmapPng(APngFile, *Frame);
}
