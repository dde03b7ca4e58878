// game_object_render.cpp - how a game object is drawn: the render pools it registers with, its own
// drawing through its proxy when the partition or its parent asks, and its drawing as a member of a
// mesh pool (its actor's current frame appended to the pooled vertex batch) or a shader-level pool.
#include "game/objects/game_object.h"

#include <cmath>

#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/terrain/terrain.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"

namespace {

Single GorDistance2(const TVector4f& A, const TVector4f& B)
{
  const Single X = A.X - B.X, Y = A.Y - B.Y, Z = A.Z - B.Z;
  return X * X + Y * Y + Z * Z;
}

// Gives back the object's reference of AKey (an imposter pool's key), also when its builder has
// gone (the master's variants unloaded) or an earlier master made it. A key freed with its
// impostored object is left alone.
void GorReleaseImposter(TXLODActor* AMaster, const void* AKey)
{
  if (AMaster && TImposter::Exists(AKey))
    AMaster->ReleaseImposter(static_cast<TImposter*>(const_cast<void*>(AKey)));
}

// The object's library material: the proxy's choice in its master's library, else the master's own.
TQVRLibMaterial* GorLibMaterial(const TXLODProxyActor* AProxy)
{
  TXLODActor* Master = AProxy ? AProxy->Master() : nullptr;
  if (!Master || !Master->Material())
    return nullptr;
  TQVRMaterialLibrary* L = AProxy->GetMaterialLibrary();
  const Integer I = AProxy->MaterialIndex();
  if (L && I >= 0 && I < L->Materials()->Count())
    return L->Materials()->GetItem(I);
  return Master->Material()->LibMaterial();
}

}  // namespace

void TXGameObject::AttachRenderPools()
{
  TXSpacePartition* SP = GetSpacePartition();
  TXLODActor* Master = GetLODActor();
  if (!SP || !Master)
    return;
  TXSpaceChild* SC = FTopLevel ? SP->SpaceChildOf(this) : nullptr;
  if (FTopLevel && !SC)
    return;
  TQVRLibMaterial* Material = GorLibMaterial(FProxy);
  if (SC) {
    // One imposter serves every object of the variant: the actor itself is what it pictures.
    if (SC->ImpPool)
      GorReleaseImposter(Master, SC->ImpPool->Key);
    SC->ImpPool = nullptr;
    if (TImposter* Imp = Master->CreateImposter(FProxy ? FProxy->ActorIndex() : 0, Master)) {
      const Single D = Imp->Builder()->MinDistance();
      SC->ImpPool = SP->ImpPoolCollection.FindOrAddPool(Imp, Material, SP->PoolCallback(ppcImposter), SP, D, D);
    }
  }
  TXRenderPoolItem* Mesh = nullptr;
  if (Master->MeshPooled) {
    TXRenderPoolCollection& Pools = FTopLevel ? SP->MeshPoolCollection : SP->MeshPoolChildren;
    Mesh = Pools.FindOrAddPoolEx(Master, Material, SP->PoolCallback(FTopLevel ? ppcLODBatch : ppcChildLODBatch), SP,
                                 Master->MeshPoolMinDist(), Master->MeshPoolMaxDist(), Master->MeshPoolMinDistIM2,
                                 Master->MeshPoolMaxDistIM2);
    Mesh->SortValue = Master->SortID;
  }
  TXRenderShaderLODList* Levels = nullptr;
  if (Master->ShaderLODList().Enabled) {
    // Once per master, before its shader LODs key the pools: levels the skinning program can take
    // skin on the GPU, the others fall back to their program without bones. Before a context has
    // told what the driver offers (a tool loading its map first), a later attach matches them.
    if (TXLightShaderInterface* Light = SP->Shading ? SP->Shading->LightShader() : nullptr;
        Light && Light->GLSLSupported() && !Master->ShaderLODsPrepared)
      Master->PrepareShaderLODs(Light);
    CreateDynamicUniforms();
    TXRenderShaderLODPoolCollection& Pools = FTopLevel ? SP->RSLPoolCollection : SP->RSLPoolChildren;
    const TXRenderPoolEvent Draw = SP->PoolCallback(FTopLevel ? ppcShaderLOD : ppcChildShaderLOD);
    Levels = Pools.FindOrAddRenderLODList(&Master->ShaderLODList(), Material ? Material : XDefaultObjectMaterial(),
                                          Master->SortID, Draw, SP, Draw, SP);
  }
  if (SC) {
    SC->MeshPool = Mesh;
    SC->RSLODPool = Levels;
  } else {
    RenderPoolItem = Mesh;
    RenderShaderLODList = Levels;
  }
}

void TXGameObject::CreateDynamicUniforms()
{
  TXLODActor* Master = GetLODActor();
  if (!Master || Master->DynamicUniforms().GetCount() == 0)
    return;
  if (!FDynamicUniforms)
    FDynamicUniforms = std::make_unique<TXDynamicUniforms>();
  FDynamicUniforms->Assign(&Master->DynamicUniforms());
  FDynamicUniforms->SetOwner(this);
}

void TXGameObject::PropagateDynamicUniforms()
{
  if (!FDynamicUniforms)
    return;
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I); C && C->FDynamicUniforms &&
                                       C->FDynamicUniforms->GetCount() == FDynamicUniforms->GetCount()) {
      C->FDynamicUniforms->CopyValues(*FDynamicUniforms);
      C->PropagateDynamicUniforms();
    }
}

void TXGameObject::DetachRenderPools()
{
  RenderPoolItem = nullptr;
  RenderShaderLODList = nullptr;
  TXSpacePartition* SP = FTopLevel ? GetSpacePartition() : nullptr;
  if (TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr) {
    if (SC->ImpPool)
      GorReleaseImposter(GetLODActor(), SC->ImpPool->Key);
    SC->ImpPool = SC->MeshPool = nullptr;
    SC->RSLODPool = nullptr;
  }
}

void TXGameObject::RefreshRenderPools()
{
  DetachRenderPools();
  AttachRenderPools();
}

void TXGameObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool)
{
  if (!ADrawSelf) {
    if (FTopLevel && FProxy)
      FProxy->AdvanceAnimation(FProxy->StoredTimes());
    return;
  }
  if (FTopLevel) {
    TXSpacePartition* SP = GetSpacePartition();
    const TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr;
    const Single D2 = SC ? SC->D2ToCam : 0;
    ApplyOwnUniforms(ARci, SP);
    if (FProxy)
      FProxy->RenderAtDistance(ARci, D2);
    const TXShaderLODList* Levels = SC && SC->RSLODPool ? SC->RSLODPool->ShaderLODList() : nullptr;
    if (Count() > 1 && (!Levels || (D2 < Levels->ChildPoolMax2() && Levels->ChildPooled != poNone)))
      RenderChildRange(1, Count() - 1, ARci);
    if (!ARci.IgnoreMaterials && HasOwnTrackPoint() && FTrackPoint->ShowTrackPoints) {
      // The overlay is in world space: the object's own matrix is undone around it.
      glPushMatrix();
      glMultMatrixf(&GetInvWorldMatrix()[0].X);
      TXGroundHeight Ground;
      if (const TXTerrain* T = GetTerrain())
        Ground = [T](Single AX, Single AZ) { return T->GetHeightAt(AX, -AZ); };
      RenderTrackPointOverlay(ARci, Ground);
      glPopMatrix();
    }
    return;
  }
  // Outside the partition's passes nobody would draw or empty the pools.
  TXSpacePartition* SP = GetSpacePartition();
  if ((!RenderPoolItem && !RenderShaderLODList) || !SP || !SP->Rendering())
    return;
  const Single D2 = GorDistance2(ARci.CameraPosition, GetWorldPosition());
  const bool IM = ARci.IgnoreMaterials;
  if (RenderPoolItem && D2 >= (IM ? RenderPoolItem->MinDistIM2 : RenderPoolItem->MinDist2())) {
    if (D2 < (IM ? RenderPoolItem->MaxDistIM2 : RenderPoolItem->MaxDist2()))
      RenderPoolItem->Members.push_back(this);
    return;
  }
  if (RenderShaderLODList)
    RenderShaderLODList->AddToPool(this, D2, IM);
}

void TXGameObject::RenderInMeshPool(TQVRRenderContextInfo& ARci, Single AD2)
{
  TXLODActor* Master = GetLODActor();
  if (!Master)
    return;
  TXSpacePartition* SP = GetSpacePartition();
  if (ARci.IgnoreMaterials && Master->Tag() == 300 && AD2 >= Master->MeshPoolMaxDistIM2)
    return;
  if (!FTopLevel)
    SyncAnimationFromParent();
  if (FProxy && FProxy->Master() == Master) {
    // The stored progress steps the proxy's own animation first (it puts and takes its state); a
    // child steps only when it keeps its own animation.
    const TXFrameAnimationProperty* Sync = FProperties ? FProperties->FrameAnimationProperty() : nullptr;
    if (FTopLevel || (Sync && Sync->FrameAnimationSynchronizeOption == fasoAnimation))
      FProxy->AdvanceAnimation(FProxy->StoredTimes());
    const Single D2 = ARci.IgnoreMaterials ? Master->MeshPoolMinDist2() : AD2;
    FProxy->PutStateOnMaster();
    Master->SqrDistanceToCamera = D2;
    if (Master->IsValidActor(FProxy->ActorIndex()))
      Master->SetLODIndex(std::max(Master->GetActor(FProxy->ActorIndex())->LODForPooledDistance(D2), 0));
    const bool Hooks = HasEffects();
    if (Hooks)
      Effects()->BatchPreRender(ARci);
    Master->AddToPooledBatch(ARci, GetWorldMatrix());
    if (Hooks)
      Effects()->BatchPostRender(ARci);
    FProxy->TakeStateFromMaster();
  }
  if (FTopLevel && AD2 < Master->MeshChildPoolMaxDist2() && Master->MeshChildPooled != poNone)
    for (Integer I = 0; I < GetChildCount(); ++I) {
      TXGameObject* C = GetChild(I);
      TXRenderPoolItem* Pool = C ? C->RenderPoolItem : nullptr;
      if (!Pool || !C->Visible())
        continue;
      const bool InRange = ARci.IgnoreMaterials ? AD2 < Pool->MaxDistIM2 : AD2 >= Pool->MinDist2() && AD2 < Pool->MaxDist2();
      if (!InRange)
        continue;
      if (TXRenderPoolItem* Own = GetOwnMeshPool(); Own && Own->LibItem == Pool->LibItem)
        C->RenderInMeshPool(ARci, AD2);
      else if (Master->MeshChildPooled == poFull && SP && SP->Rendering())
        Pool->Members.push_back(C);
    }
  if (SP)
    ++SP->RenderStats.PooledObjects;
}

void TXGameObject::RenderInShaderLODPool(TQVRRenderContextInfo& ARci)
{
  if (!FProxy)
    return;
  if (!FTopLevel)
    SyncAnimationFromParent();
  ApplyOwnUniforms(ARci, GetSpacePartition());
  glPushMatrix();
  glMultMatrixf(&GetWorldMatrix()[0].X);
  FProxy->RenderAtDistance(ARci, GorDistance2(ARci.CameraPosition, GetWorldPosition()));
  glPopMatrix();
}

void TXGameObject::ApplyOwnUniforms(TQVRRenderContextInfo& ARci, TXSpacePartition* APartition)
{
  if (FDynamicUniforms && APartition && APartition->Shading)
    APartition->Shading->ApplyDynamicUniforms(ARci, *FDynamicUniforms);
}

TXRenderPoolItem* TXGameObject::GetOwnMeshPool() const
{
  if (!FTopLevel)
    return RenderPoolItem;
  TXSpacePartition* SP = GetSpacePartition();
  const TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr;
  return SC ? SC->MeshPool : nullptr;
}

// ---- selection and track overlay

void TXGameObject::RenderSelection(TQVRRenderContextInfo& ARci, Single ADepthOfView, const TXGroundHeight& AGround)
{
  TXSelectionProperty* S = FProperties ? FProperties->SelectionProperty() : nullptr;
  if (!S || !S->Enabled || S->SelectionOption == stoBox)
    return;
  const TVector4f P = GetWorldPosition();
  auto Ground = [&](Single AX, Single AZ) { return AGround ? AGround(AX, AZ) : P.Y; };
  if (S->SelectionOption == stoCircle) {
    const Single R = S->SelectionSize * (S->SelectionAutoScale ? Scale()->X() : 1.0f);
    const Single D2 = GorDistance2(ARci.CameraPosition, P);
    const Integer Segments = D2 > (0.65f * ADepthOfView) * (0.65f * ADepthOfView) ? 4
                             : D2 <= (0.2f * ADepthOfView) * (0.2f * ADepthOfView) ? 16 : 8;
    // The ring turns with the heading of the object's up coordinates.
    const TVector4f& U = Up()->AsVector();
    const Single Heading = (U.X != 0 || U.Z != 0) ? std::atan2(U.X, U.Z) : 0.0f;
    // With terrain collision: the ground at the ring's four extreme points, each vertex between the two
    // of its quadrant.
    Single Extreme[4] = {P.Y, P.Y, P.Y, P.Y};
    if (S->SelectionTerrainCollide)
      for (int Q = 0; Q < 4; ++Q) {
        const Single A = Heading + Single(Q) * 1.5707963f;
        Extreme[Q] = Ground(P.X + R * std::sin(A), P.Z + R * std::cos(A));
      }
    const TVector4f& C = S->SelectionColor()->Color();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(S->SelectionWidth > 0 ? S->SelectionWidth : 1.0f);   // Why: 0 is no GL line width
    glColor4f(C.X, C.Y, C.Z, C.W);
    glBegin(GL_LINE_LOOP);
    for (Integer I = 0; I < Segments; ++I) {
      const Single T = Single(I) / Single(Segments) * 4;   // quadrants 0..4
      const Integer Q = Integer(T) % 4;
      const Single F = T - std::floor(T);
      const Single H = Extreme[Q] + (Extreme[(Q + 1) % 4] - Extreme[Q]) * F;
      const Single A = Heading + T * 1.5707963f;
      glVertex3f(P.X + R * std::sin(A), H + S->SelectionOffsetY, P.Z + R * std::cos(A));
    }
    glEnd();
    glPopAttrib();
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaults();
    return;
  }
  // stoRectangle: a fan of nine vertices with the selection material, once per material pass.
  TQVRMaterial* M = S->Material();
  if (!M)
    return;
  const Single H = S->SelectionSize;
  static const Single Fan[10][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  do {
    M->Apply(ARci);
    glBegin(GL_TRIANGLE_FAN);
    for (const auto& V : Fan) {
      const Single X = P.X + V[0] * H, Z = P.Z + V[1] * H;
      glTexCoord2f((V[0] + 1) / 2, (V[1] + 1) / 2);
      glVertex3f(X, (S->SelectionTerrainCollide ? Ground(X, Z) : P.Y) + S->SelectionOffsetY, Z);
    }
    glEnd();
  } while (M->Revert(ARci));
}

void TXGameObject::RenderTrackPointOverlay(TQVRRenderContextInfo& ARci, const TXGroundHeight& AGround)
{
  const TXTrackPoint* T = FTrackPoint;
  if (!T || T->Points.empty())
    return;
  auto Ground = [&](const TVector3f& V) { return AGround ? AGround(V.X, V.Z) : V.Y; };
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glPointSize(4);
  const Integer Current = T->CurrentPointIndex();
  glBegin(GL_POINTS);
  for (Integer I = 0; I < T->GetPointCount(); ++I) {
    const TXTrackPointPointInfo& P = T->Points[size_t(I)];
    if (I == Current)
      glColor3f(1, 0, 0);
    else if (P.GreenIndex > 0)
      glColor3f(0, 1, 0);
    else
      glColor3f(1, 1, 1);
    const Single Lift = I == Current ? 0.102f : P.GreenIndex > 0 ? 0.101f : 0.1f;
    glVertex3f(P.Position.X, Ground(P.Position) + Lift, P.Position.Z);
  }
  glEnd();
  glColor3f(1, 1, 1);
  glBegin(GL_LINE_STRIP);
  for (const TXTrackPointPointInfo& P : T->Points)
    glVertex3f(P.Position.X, Ground(P.Position) + 0.1f, P.Position.Z);
  glEnd();
  const TVector4f O = GetWorldPosition();
  glColor3f(1, 0, 0);
  glBegin(GL_LINES);
  glVertex3f(T->TargetPoint.X, Ground(T->TargetPoint) + 0.1f, T->TargetPoint.Z);
  glVertex3f(O.X, O.Y + 0.1f, O.Z);
  glEnd();
  // The flagman shows the point its group collects at.
  if (const TXGroup* G = FGroup; G && G->Flagman() == this)
    for (const TXTrackPointPointInfo& P : T->Points)
      if (P.GreenIndex == G->CollectingIndex()) {
        glPointSize(10);
        glColor3f(0, 0, 1);
        glBegin(GL_POINTS);
        glVertex3f(P.Position.X, Ground(P.Position) + 0.101f, P.Position.Z);
        glEnd();
        break;
      }
  glPopAttrib();
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaults();
}
