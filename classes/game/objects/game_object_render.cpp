// game_object_render.cpp - how a game object is drawn: the render pools it registers with, its own
// drawing when the partition or its parent asks, and its drawing as a member of a mesh pool or a
// shader-level pool. Until the LOD actor draws its meshes in batches, a pooled object draws its
// actor's box.
#include "game/objects/game_object.h"

#include <cmath>

#include "game/objects/space_partition.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_pooling.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/opengl.h"

namespace {

Single GorDistance2(const TVector4f& A, const TVector4f& B)
{
  const Single X = A.X - B.X, Y = A.Y - B.Y, Z = A.Z - B.Z;
  return X * X + Y * Y + Z * Z;
}

// The actor's box in the object's own space, lit flat in the pool colour.
void GorDrawBox(const TAABB& ABox)
{
  static const int Faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  TVector3f C[8];
  for (int I = 0; I < 8; ++I)
    C[I] = {I & 4 ? ABox.Max.X : ABox.Min.X, I & 2 ? ABox.Max.Y : ABox.Min.Y, I & 1 ? ABox.Max.Z : ABox.Min.Z};
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glColor4f(0.2f, 0.8f, 0.2f, 1);
  glBegin(GL_QUADS);
  for (const auto& F : Faces)
    for (int V : F)
      glVertex3f(C[V].X, C[V].Y, C[V].Z);
  glEnd();
  glPopAttrib();
}

}  // namespace

void TXGameObject::AttachRenderPools()
{
  TXSpacePartition* SP = GetSpacePartition();
  TXLODActor* Master = GetLODActor();
  if (!SP || !Master)
    return;
  const TXLODActorPooling& P = Master->Pooling;
  TXSpaceChild* SC = FTopLevel ? SP->SpaceChildOf(this) : nullptr;
  if (FTopLevel && !SC)
    return;
  TCollectionItem* Material = nullptr;         // the library material, once proxies resolve one
  if (SC)
    SC->ImpPool = P.Imposter ? SP->ImpPoolCollection.FindOrAddPool(P.Imposter, Material, SP->PoolCallback(ppcImposter),
                                                                    SP, P.Imposter->Distance, P.Imposter->Distance)
                             : nullptr;
  TXRenderPoolItem* Mesh = nullptr;
  if (P.MeshPooled != poNone) {
    TXRenderPoolCollection& Pools = FTopLevel ? SP->MeshPoolCollection : SP->MeshPoolChildren;
    Mesh = Pools.FindOrAddPoolEx(Master, Material, SP->PoolCallback(FTopLevel ? ppcLODBatch : ppcChildLODBatch), SP,
                                 P.MeshPoolMinDist, P.MeshPoolMaxDist, P.MeshPoolMinDistIM2, P.MeshPoolMaxDistIM2);
    Mesh->SortValue = P.SortID;
  }
  TXRenderShaderLODList* Levels = nullptr;
  if (P.ShaderLODList && P.ShaderLODList->Enabled) {
    TXRenderShaderLODPoolCollection& Pools = FTopLevel ? SP->RSLPoolCollection : SP->RSLPoolChildren;
    const TXRenderPoolEvent Draw = SP->PoolCallback(FTopLevel ? ppcShaderLOD : ppcChildShaderLOD);
    Levels = Pools.FindOrAddRenderLODList(P.ShaderLODList, Material, P.SortID, Draw, SP, Draw, SP);
  }
  if (SC) {
    SC->MeshPool = Mesh;
    SC->RSLODPool = Levels;
  } else {
    RenderPoolItem = Mesh;
    RenderShaderLODList = Levels;
  }
}

void TXGameObject::DetachRenderPools()
{
  RenderPoolItem = nullptr;
  RenderShaderLODList = nullptr;
  TXSpacePartition* SP = FTopLevel ? GetSpacePartition() : nullptr;
  if (TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr) {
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
      FProxy->AdvanceAnimation(FProxy->StoredTimes);
    return;
  }
  TXLODActor* Master = GetLODActor();
  if (FTopLevel) {
    TXSpacePartition* SP = GetSpacePartition();
    const TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr;
    if (FProxy)
      FProxy->AdvanceAnimation(FProxy->StoredTimes);
    GorDrawBox(Master ? Master->Extents : FProxy ? FProxy->GetExtents() : TAABB{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
    const TXShaderLODList* Levels = SC && SC->RSLODPool ? SC->RSLODPool->ShaderLODList() : nullptr;
    const Single D2 = SC ? SC->D2ToCam : 0;
    if (Count() > 1 && (!Levels || (D2 < Levels->ChildPoolMax2() && Levels->ChildPooled != poNone)))
      RenderChildRange(1, Count() - 1, ARci);
    return;
  }
  if (!RenderPoolItem && !RenderShaderLODList)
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
  const TXLODActorPooling& P = Master->Pooling;
  if (ARci.IgnoreMaterials && P.Tag == 300 && AD2 >= P.MeshPoolMaxDistIM2)
    return;
  if (FProxy && FProxy->Master() == Master) {
    glPushMatrix();
    glMultMatrixf(&GetWorldMatrix()[0].X);
    GorDrawBox(Master->Extents);
    glPopMatrix();
  }
  if (FTopLevel && AD2 < P.MeshChildPoolMaxDist2 && P.MeshChildPooled != poNone)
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
      else if (P.MeshChildPooled == poFull)
        Pool->Members.push_back(C);
    }
  if (TXSpacePartition* SP = GetSpacePartition())
    ++SP->RenderStats.PooledObjects;
}

void TXGameObject::RenderInShaderLODPool(TQVRRenderContextInfo&)
{
  glPushMatrix();
  glMultMatrixf(&GetWorldMatrix()[0].X);
  TXLODActor* Master = GetLODActor();
  GorDrawBox(Master ? Master->Extents : TAABB{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}});
  glPopMatrix();
}

TXRenderPoolItem* TXGameObject::GetOwnMeshPool() const
{
  if (!FTopLevel)
    return RenderPoolItem;
  TXSpacePartition* SP = GetSpacePartition();
  const TXSpaceChild* SC = SP ? SP->SpaceChildOf(this) : nullptr;
  return SC ? SC->MeshPool : nullptr;
}
