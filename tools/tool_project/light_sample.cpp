// light_sample.cpp - the light and water sample scene.
#include "tools/tool_project/light_sample.h"

#include "game/objects/space_partition.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/water_fields.h"
#include "game/render/render.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/solids.h"
#include "tools/tool_project/map_frame.h"

TQVRCube* ToolLightSampleBox(TXSpacePartition& APartition, const TVector3f& ABase, Single ASide, Single AHeight,
                             const TVector4f& AColour)
{
  // Only the address of this static serves as the pool key, never its value; being the same on
  // each call, it leads every box made here to one pool.
  static const char cBoxPoolKey = 0;
  auto* Box = new TQVRCube(nullptr);
  APartition.AppendChild(Box);
  Box->SetCubeWidth(ASide);
  Box->SetCubeDepth(ASide);
  Box->SetCubeHeight(AHeight);
  // The position is the box's centre, so it is lifted by half the height to stand on ABase: a base
  // at y -4 with height 3 puts the centre at -2.5 and the top at -1.
  Box->Position()->SetPoint(ABase.X, ABase.Y + AHeight / 2, ABase.Z);
  Box->Material()->FrontProperties()->Diffuse()->SetColor(AColour);
  Box->Material()->FrontProperties()->Ambient()->SetColor({AColour.X / 3, AColour.Y / 3, AColour.Z / 3, 1});
  if (TXSpaceChild* Child = APartition.SpaceChildOf(Box)) {
    // The draw callback renders the pool's members one by one.
    Child->MeshPool = APartition.MeshPoolCollection.FindOrAddPoolEx(
      &cBoxPoolKey, nullptr,
      [](TXRenderPoolItem& APool, TQVRRenderContextInfo& ARci) {
        for (TQVRBaseSceneObject* M : APool.Members)
          M->Render(ARci);
      },
      nullptr, 0, 1e9f, 0, 1e18f);
    Child->UpdateSectors();
  }
  return Box;
}

void ToolMakeLightSample(TXProject& AProject)
{
  // The map is made first, because the render tree, partition and water fields used below are
  // fetched for the new map.
  AProject.NewMap(64, 64, 0);
  TXRenderTree* Tree = AProject.RenderTree();
  TXSpacePartition* Partition = Tree->SpacePartition();
  ToolLightSampleBox(*Partition, {0, 0, 0}, 2, 5, {0.9f, 0.85f, 0.75f, 1});
  ToolLightSampleBox(*Partition, {-4, -4, 7}, 2, 3, {1, 0.1f, 1, 1});
  if (TXWaterField* Field = AProject.Map()->WaterFields()->Add()) {
    // The corners span x -10 to 10 and z 3 to 14: the buried box at z 7 lies under the water, the
    // tall one at z 0 outside it.
    Field->SetRect(-10, 3, 10, 14);
    Field->OffsetY = 0;
  }
  const TVector3f Eye{-2, 9, 22}, Target{0, 1.5f, 0};
  ToolAimCamera(AProject, &Eye, &Target);
}
