#include "game/render/render.h"

#include "game/environment/environment.h"
#include "game/environment/sound_volumes.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/objects/space_partition.h"
#include "game/players/stretch_brush.h"
#include "game/project/brushes.h"
#include "game/project/camera_list.h"
#include "game/render/render_objects.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"

const TMetaClass& TXRenderTree::StaticClass()
{
  static const TMetaClass M("TXRenderTree", &TQVRDummyCube::StaticClass(), FactoryOf<TXRenderTree>(), {});
  return M;
}

namespace {

// What the horizon pass draws of the tree: the space partition's objects, with the footprints of the
// horizon render.
class TRenderTreeHorizonSources : public TXHorizonSources
{
public:
  explicit TRenderTreeHorizonSources(TXRenderTree* ATree) : FTree(ATree) {}
  void RenderSpacePartitionHorizon(TQVRRenderContextInfo& ARci) override
  {
    TXSpacePartition* P = FTree->SpacePartition();
    const TXHorizonRender* H = FTree->HorizonRender();
    if (!P || !H)
      return;
    for (size_t I = 0; I < 4; ++I) {
      P->CameraFootprint[I] = H->NearQuad[I];
      P->HorizonFootprint[I] = H->HorizonQuad[I];
    }
    P->RenderHorizon(ARci);
  }

private:
  TXRenderTree* FTree;                         // not owned: the owner
};

}  // namespace

TXRenderTree::TXRenderTree(TComponent* AOwner)
  : TQVRDummyCube(AOwner), FEnvironment(std::make_unique<TXEnvironment>()),
    FGuiBaseControl(std::make_unique<TXBaseControl>()), FCursorLayer(std::make_unique<TXCursorLayer>()),
    FProgressBar(std::make_unique<TXProgressBar>()), FMiniMap(std::make_unique<TXMiniMap>()),
    FShadowMap(std::make_unique<TXShadowMap>()), FLightShader(std::make_unique<TXLightShader>()),
    FPHDR(std::make_unique<TXPHDR>()), FSelectionBrush(std::make_unique<TXSelectionBrush>(nullptr)),
    FArrowBrush(std::make_unique<TXArrowBrush>(nullptr)), FStretchBrush(std::make_unique<TXStretchBrush>()),
    FHorizonRender(std::make_unique<TXHorizonRender>()), FPatternMask(std::make_unique<TXPatternMask>())
{
}

TXRenderTree::~TXRenderTree() = default;

void TXRenderTree::CreateMembers()
{
  FTerrain = AddNewChild<TXTerrain>();
  FTerrain->SetName("Terrain");
  FSpacePartition = AddNewChild<TXSpacePartition>();
  FSpacePartition->SetName("SpacePartition");
  FHorizonSources = std::make_unique<TRenderTreeHorizonSources>(this);
  FHorizonRender->SetSources(FHorizonSources.get());
  FSoundVolumes = AddNewChild<TXSoundVolumes>();
  FSoundVolumes->SetName("SoundVolumes");
  FCameras = Scene()->CameraRoot()->AddNewChild<TQVRDummyCube>();
  FCameras->SetName("SceneCamerasCollection");
  FCameraList = std::make_unique<TXCameraList>(FCameras);
}

void TXRenderTree::ClearMap()
{
  FSpacePartition->FreeChildren();
  FSpacePartition->ResetUniqIds();
  FTerrain->Reset();
  FCameraList->Reset();
  FSoundVolumes->ClearSoundVolumes();
}

TXRender::TXRender() : FScene(std::make_unique<TQVRScene>(nullptr))
{
  FRenderTree = FScene->ObjectRoot()->AddNewChild<TXRenderTree>();
  FRenderTree->SetName("RenderTree");
  FRenderTree->CreateMembers();
}

TXRender::~TXRender() = default;
