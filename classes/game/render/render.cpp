#include "game/render/render.h"

#include <algorithm>

#include "game/environment/environment.h"
#include "game/environment/sound_volumes.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/objects/space_partition.h"
#include "game/objects/view_frustum.h"
#include "game/players/stretch_brush.h"
#include "game/project/brushes.h"
#include "game/project/camera_list.h"
#include "game/render/render_objects.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_services.h"
#include "game/terrain/height_field.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/opengl.h"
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

// The ground footprint of AFrustum between the lowest and highest ground it may see: the terrain's
// height range under a first guess, the middle corner heights of the view's left edge included
// where they fall inside it.
TQuadXZ RenderTreeFootprint(TXViewFrustum& AFrustum, TXTerrain& ATerrain)
{
  constexpr Single E = 0.01f;
  const auto& C = AFrustum.Corners();
  const Single NB = C[TXViewFrustum::fcBottomNearLeft].Y, NT = C[TXViewFrustum::fcTopNearLeft].Y;
  const Single FB = C[TXViewFrustum::fcBottomFarLeft].Y, FT = C[TXViewFrustum::fcTopFarLeft].Y;
  const Single L = std::min({NB, NT, FB, FT}), U = std::max({NB, NT, FB, FT});
  const Single M1 = AFrustum.NearMiddleHeight();
  // The last left-edge height that is none of M1, L and U; any height of the range serves when
  // all four coincide.
  Single M2 = L;
  for (const Single H : {NB, NT, FB, FT})
    if (H != M1 && H != L && H != U)
      M2 = H;
  TQuadXZ First = AFrustum.FootprintBetween(M2 - E, M1 - E);
  Single H0 = 0, H1 = 0;
  ATerrain.GetSectorHeightRange(First.data(), H0, H1);
  if (H0 > H1)
    H0 = H1 = 0;                               // no sector under the guess
  if (H0 < L)
    H0 = L + E;
  const bool A = M1 >= H0 && M1 <= H1, B = M2 >= H0 && M2 <= H1;
  if (A && B)
    return AFrustum.FootprintBetween4(H0, M1 - E, M2 + E, H1);
  if (A)
    return AFrustum.FootprintBetween3(H0, M1 - E, H1);
  if (B)
    return AFrustum.FootprintBetween3(H0, M2 - E, H1);
  return AFrustum.FootprintBetween(H0, H1);
}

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
  FSun = AddNewChild<TQVRLightSource>();
  FSun->SetName("Sun");
  FSun->SetLightStyle(lsParallel);
  FSun->SpotDirection()->SetVector(-0.45f, 0.8f, 0.4f);
  const TQVRColor Daylight(nullptr, {1.0f, 0.96f, 0.88f, 1});
  FSun->SetDiffuse(&Daylight);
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
  // The GUI root and the progress bar draw over the world and measure the scene's viewport.
  FGuiBaseControl->SetScene(Scene());
  FProgressBar->SetScene(Scene());
}

void TXRenderTree::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  UpdateViewFootprint();
  TQVRDummyCube::RenderContent(ARci, ADrawSelf, ADrawChildren);
  // Over the world, last: the mini-map, the GUI root, the progress bar, then the cursor sprite (each
  // draws only while visible).
  if (FMiniMap->RenderingPicture())
    return;
  if (FMiniMap->Visible())
    FMiniMap->RenderContent(ARci, true, true);
  if (FGuiBaseControl->Visible())
    FGuiBaseControl->RenderContent(ARci, true, true);
  if (FProgressBar->Visible())
    FProgressBar->RenderContent(ARci, true, true);
  FCursorLayer->RenderContent(ARci, true, true);
}

void TXRenderTree::UpdateViewFootprint()
{
  TQuadXZ View{};
  if (FSpacePartition->RenderMode == sprmVisibilityCulling) {
    TMatrix4f Projection, ModelView;
    glGetFloatv(GL_PROJECTION_MATRIX, &Projection[0].X);
    glGetFloatv(GL_MODELVIEW_MATRIX, &ModelView[0].X);
    TXViewFrustum Frustum;
    Frustum.ExtractFromMatrix(Projection, ModelView);
    View = RenderTreeFootprint(Frustum, *FTerrain);
  } else {
    const Single X = FHorizonRender->GetExtentX() / 2, Z = FHorizonRender->GetExtentY() / 2;
    View = {TVector3f{-X, 0, -Z}, TVector3f{X, 0, -Z}, TVector3f{X, 0, Z}, TVector3f{-X, 0, Z}};
  }
  TXHeightField* Field = FTerrain->HeightField();
  for (size_t I = 0; I < 4; ++I) {
    Field->NearQuad[I] = View[I];
    FHorizonRender->NearQuad[I] = View[I];
  }
  FSpacePartition->CameraFootprint = View;
  FMiniMap->SetViewCorners(View);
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
