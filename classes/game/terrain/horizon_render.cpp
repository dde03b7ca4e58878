/*
 * Draws the distant picture of the map through child passes under a projection of their own, then
 * clears the depth so that later drawing lies on top. Each direct-draw child supplies a frame and
 * calls back into a member function here, while the height field and the sources do the drawing.
 * SetSources binds no frames, so the sources have to be in place before SetRenderTree or
 * SetTerrain. The height field's TextureChanged links the two halves: while it is set the
 * height-field pass draws nothing, and RenderHorizonTexture lowers it after a successful draw.
 */
#include "game/terrain/horizon_render.h"

#include <algorithm>
#include <cmath>

#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

// ---- The pass

const TMetaClass& TXHorizonRender::StaticClass()
{
  using C = TXHorizonRender;
  // The entries given nullptr as setter can be read but not assigned: they follow from the
  // terrain, the sources or the child made in the constructor.
  static const TMetaClass M("TXHorizonRender", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXHorizonRender>(),
                            {ObjectProperty<C>("RenderTree", &C::RenderTree, &C::SetRenderTree),
                             ObjectProperty<C>("SpacePartition", &C::SpacePartition, nullptr),
                             ObjectProperty<C>("HeightField", &C::HeightField, nullptr),
                             BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled),
                             BooleanProperty<C>("FogCorrecting", &C::FogCorrecting, &C::SetFogCorrecting),
                             ObjectProperty<C>("TerrainBorders", &C::TerrainBorders, nullptr)});
  return M;
}

TXHorizonRender::TXHorizonRender(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  SetVisibilityCulling(vcNone);
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
  // The tree is tested at each render, so passes made before SetRenderTree stay silent until it is
  // called. The borders child is not made by this helper and has no such test here.
  const auto Pass = [this](void (TXHorizonRender::*ADraw)(TQVRRenderContextInfo&)) {
    auto* P = AddNewChild<TQVRDirectOpenGL>();
    // The callbacks depend on state that changes between frames, which a display list recorded
    // once would freeze.
    P->SetUseBuildList(false);
    P->OnRender = [this, ADraw](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
      if (FRenderTree)
        (this->*ADraw)(ARci);
    };
    return P;
  };
  // The order of creation is the order of drawing, since RenderContent runs the children from
  // index 0 up. The borders come third, over the map's lists and partition but under the brushes.
  HeightFieldPass = Pass(&TXHorizonRender::DrawHeightFieldPass);
  PartitionPass = Pass(&TXHorizonRender::DrawPartitionPass);
  FBorders = AddNewChild<TXTerrainBorders>();
  BrushesPass = Pass(&TXHorizonRender::DrawBrushesPass);
  GroupDataPass = Pass(&TXHorizonRender::DrawGroupDataPass);
}

// Runs while the borders child still exists, so the terrain gives up its pointer to it before the
// base class destroys the children.
TXHorizonRender::~TXHorizonRender() { SetTerrain(nullptr); }

void TXHorizonRender::SetRenderTree(TQVRBaseSceneObject* ATree)
{
  FRenderTree = ATree;
  BindPassFrames();
}

TQVRBaseSceneObject* TXHorizonRender::SpacePartition() const { return FSources ? FSources->SpacePartition() : nullptr; }

// Called from both setters because the height field arrives with the terrain and the other objects
// with the sources; whichever setter runs last completes the binding. A pass whose object is
// absent keeps the frame it had.
void TXHorizonRender::BindPassFrames()
{
  if (!FRenderTree)
    return;
  const auto Take = [](TQVRDirectOpenGL* APass, TQVRBaseSceneObject* AObject) {
    if (!AObject)
      return;
    APass->SetDirection(AObject->Direction());
    APass->SetUp(AObject->Up());
    APass->SetPosition(AObject->Position());
  };
  Take(PartitionPass, SpacePartition());
  Take(HeightFieldPass, HeightField());
  Take(BrushesPass, FSources ? FSources->StretchBrush() : nullptr);
  Take(GroupDataPass, FSources ? FSources->GroupDataViewer() : nullptr);
}

void TXHorizonRender::SetTerrain(TXTerrain* ATerrain)
{
  if (ATerrain == FTerrain)
    return;
  // Takes back only this pass's own borders; a terrain that has been given others in the meantime
  // keeps them.
  if (FTerrain && FTerrain->Borders() == FBorders)
    FTerrain->SetBorders(nullptr);
  FTerrain = ATerrain;
  FBorders->SetTerrain(ATerrain);
  if (ATerrain) {
    ATerrain->SetBorders(FBorders);
    FBorders->LayoutAndResize();
    BindPassFrames();
  }
}

TXHeightField* TXHorizonRender::HeightField() const { return FTerrain ? FTerrain->HeightField() : nullptr; }

Single TXHorizonRender::GetFarDistance() const { return FBorders->FarDistance(); }

// The border width counts on both sides: a map 256 wide with borders of 32 gives 256 + 2 x 32 =
// 320. Without a terrain the map's side counts as 0.
Single TXHorizonRender::GetExtentX() const
{
  const Single W = FTerrain ? Single(FTerrain->Width()) : 0;
  return FBorders->Enabled() && FBorders->Visible() ? W + 2 * FBorders->Width() : W;
}

Single TXHorizonRender::GetExtentY() const
{
  const Single H = FTerrain ? Single(FTerrain->Height()) : 0;
  return FBorders->Enabled() && FBorders->Visible() ? H + 2 * FBorders->Width() : H;
}

// Without a buffer or camera the identity matrix loaded by RenderContent stays in force.
void TXHorizonRender::SetupProjection(TQVRRenderContextInfo& ARci)
{
  TQVRCamera* Camera = ARci.Buffer ? ARci.Buffer->Camera() : nullptr;
  if (!Camera)
    return;
  const TQVRViewport Viewport{0, 0, ARci.ViewPortWidth, ARci.ViewPortHeight};
  Camera->SetupProjectionWithFar(Viewport, ARci.ViewPortWidth, ARci.ViewPortHeight, 96, GetFarDistance());
}

void TXHorizonRender::RenderContent(TQVRRenderContextInfo& ARci, bool, bool ADrawChildren)
{
  Drew = false;
  // A render without colour output gains nothing from the far picture, and the depth clear at the
  // end would wipe the depths it gathers.
  if (ARci.NoColorOutput || !FEnabled)
    return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  SetupProjection(ARci);
  glMatrixMode(GL_MODELVIEW);
  TXHeightField* HF = HeightField();
  TXTerrainShadowMap* Shadows = HF ? HF->ShadowMap() : nullptr;
  if (Shadows)
    Shadows->SuspendShadows(ARci);
  const TDrawState State = ARci.DrawState;
  ARci.DrawState = dsCustom;
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
  ARci.DrawState = State;
  if (Shadows)
    Shadows->ResumeShadows(ARci);
  // Push and pop act on the stack of the current matrix mode, so the projection mode has to be
  // selected again before the pop.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The depths written so far belong to the other projection and cannot be compared with those of
  // the near pass.
  glClear(GL_DEPTH_BUFFER_BIT);
  Drew = true;
}

void TXHorizonRender::DrawHeightFieldPass(TQVRRenderContextInfo& ARci)
{
  TXHeightField* HF = HeightField();
  if (!HF || HF->TextureChanged || !HF->TerrainTexture()->GetTexture()->IsHandleAllocated())
    return;
  // Raised only past the test above, so textured lists are asked for once the texture exists and
  // is current.
  HF->BuildTexturedLists = true;
  HF->DrawHorizon(ARci);
}

void TXHorizonRender::DrawPartitionPass(TQVRRenderContextInfo& ARci)
{
  if (FSources)
    FSources->RenderSpacePartitionHorizon(ARci);
}

void TXHorizonRender::DrawBrushesPass(TQVRRenderContextInfo& ARci)
{
  if (!FSources)
    return;
  // Both brushes share one pass and so one frame, the stretch brush's, as bound in BindPassFrames.
  FSources->RenderStretchBrush(ARci);
  FSources->RenderSelectionBrush(ARci);
}

void TXHorizonRender::DrawGroupDataPass(TQVRRenderContextInfo& ARci)
{
  if (FSources)
    FSources->RenderGroupDataViewer(ARci);
}

// Matches the test that makes DrawHeightFieldPass return early, so a due texture is exactly what
// hides those lists. A disabled pass asks for no texture.
bool TXHorizonRender::NeedsTextureUpdate() const
{
  const TXHeightField* HF = HeightField();
  return FEnabled && HF && (HF->TextureChanged || !HF->TerrainTexture()->GetTexture()->IsHandleAllocated());
}

// The route depends on UseFBO and the driver: with vendor kind 2, version 212 still draws through
// the buffer, while 213 uses the frame buffer object.
bool TXHorizonRender::RenderHorizonTexture()
{
  TXHeightField* HF = HeightField();
  if (!HF || !FMiniMap)
    return false;
  HF->SetupTerrainTexture();
  TQVRTexture* Texture = HF->TerrainTexture()->GetTexture();
  TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : nullptr;
  // Why: early NVIDIA drivers draw wrong pictures into frame buffer objects.
  const bool Drawn = !HF->UseFBO() || (GetGLVendorKind() == 2 && GetGLVersionNumber() <= 212)
                         ? FMiniMap->RenderToBuffer(Texture, Buffer)
                         : FMiniMap->RenderToFBO(Texture, HF->TerrainFBO(), Buffer);
  // Why only when drawn: before the view has a context the texture stays due for the next step.
  if (!Drawn)
    return false;
  HF->TextureChanged = false;
  FMiniMap->InvalidatePicture();
  return true;
}

void TXHorizonRender::UpdateHorizonTexture()
{
  if (NeedsTextureUpdate())
    RenderHorizonTexture();
}

// The corners run round a rectangle centred on the origin at height 0: an extent of 320 gives
// -160..160.
void TXHorizonRender::SetWholeMapFootprints()
{
  const Single X = GetExtentX() / 2, Z = GetExtentY() / 2;
  const TVector3f Quad[4] = {{-X, 0, -Z}, {X, 0, -Z}, {X, 0, Z}, {-X, 0, Z}};
  std::copy(std::begin(Quad), std::end(Quad), NearQuad);
  std::copy(std::begin(Quad), std::end(Quad), HorizonQuad);
  if (TXHeightField* HF = HeightField()) {
    std::copy(std::begin(Quad), std::end(Quad), HF->NearQuad);
    std::copy(std::begin(Quad), std::end(Quad), HF->HorizonQuad);
  }
}
