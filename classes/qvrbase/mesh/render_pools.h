// render_pools.h - render pools: the scene objects drawn together in one frame (same key, library
// material and distance range), shader pools that apply one shader to the pools of all its
// materials, and the per-list pools of shader levels of detail. The space partition owns the
// collections, calls each pool's callback with its members and empties the member lists.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/mesh/shader_lod.h"

class TCollectionItem;
class TQVRBaseSceneObject;
struct TQVRRenderContextInfo;
class TXRenderPoolItem;

// Draws the members of a pool.
using TXRenderPoolEvent = std::function<void(TXRenderPoolItem& APool, TQVRRenderContextInfo& ARci)>;
// The identity of what a pool draws (a LOD actor, an imposter); pointer-sized, nullptr in shader pools.
using TXRenderPoolKey = const void*;

class TXRenderPoolItem
{
public:
  std::vector<TQVRBaseSceneObject*> Members;   // not owned, emptied every frame
  TXRenderPoolKey Key = nullptr;
  TCollectionItem* LibItem = nullptr;          // the members' library material; nullptr: any
  Single MinDistIM2 = 0, MaxDistIM2 = 0;       // passes without colour output, squared
  TXRenderPoolEvent OnRender;
  void* Owner = nullptr;                       // not owned: the callback's data
  Integer SortValue = 0;                       // non-zero: drawn in sort order after collecting

  Single MinDist() const { return FMinDist.Value(); }
  Single MinDist2() const { return FMinDist.Squared(); }
  void SetMinDist(Single AValue) { FMinDist.Set(AValue); }
  Single MaxDist() const { return FMaxDist.Value(); }
  Single MaxDist2() const { return FMaxDist.Squared(); }
  void SetMaxDist(Single AValue) { FMaxDist.Set(AValue); }

private:
  TXSquaredDistance FMinDist, FMaxDist;
};

class TXRenderPoolCollection
{
public:
  Integer GetCount() const { return Integer(FPools.size()); }
  TXRenderPoolItem* GetItem(Integer AIndex) const { return FPools[size_t(AIndex)].get(); }
  // The last-added pool with that key and item (and, for FindPoolInRange, exactly that range).
  TXRenderPoolItem* FindPool(TXRenderPoolKey AKey, TCollectionItem* AItem) const;
  TXRenderPoolItem* FindPoolInRange(TXRenderPoolKey AKey, TCollectionItem* AItem, Single AMin, Single AMax) const;
  TXRenderPoolItem* FindOrAddPoolByKey(TXRenderPoolKey AKey, TCollectionItem* AItem, const TXRenderPoolEvent& AOnRender,
                                       void* AOwner);
  TXRenderPoolItem* FindOrAddPool(TXRenderPoolKey AKey, TCollectionItem* AItem, const TXRenderPoolEvent& AOnRender,
                                  void* AOwner, Single AMin, Single AMax);
  // As FindOrAddPool; a new pool also keeps the squared range of passes without colour output.
  TXRenderPoolItem* FindOrAddPoolEx(TXRenderPoolKey AKey, TCollectionItem* AItem, const TXRenderPoolEvent& AOnRender,
                                    void* AOwner, Single AMin, Single AMax, Single AMinIM2, Single AMaxIM2);
  void Clear() { FPools.clear(); }
  void ClearMembers();                         // the pools and their settings stay

private:
  TXRenderPoolItem* NewPool(TXRenderPoolKey AKey, TCollectionItem* AItem, const TXRenderPoolEvent& AOnRender, void* AOwner);
  std::vector<std::unique_ptr<TXRenderPoolItem>> FPools;
};

class TXShaderPoolItem
{
public:
  TXRenderPoolCollection RenderPools;
  Integer ShaderID = -1;
  bool Flag1 = false, Flag2 = false;
};

class TXShaderPoolCollection
{
public:
  Integer GetCount() const { return Integer(FPools.size()); }
  TXShaderPoolItem* GetItem(Integer AIndex) const { return FPools[size_t(AIndex)].get(); }
  TXShaderPoolItem* FindShaderPool(Integer AShaderID) const;   // the last-added one, nullptr when none
  TXShaderPoolItem* FindOrAddShaderPool(Integer AShaderID);
  void Clear() { FPools.clear(); }

private:
  std::vector<std::unique_ptr<TXShaderPoolItem>> FPools;
};

// One shader LOD's pools (not owned: they belong to the shader pools), nullptr until set.
struct TXRenderShaderLOD
{
  TXShaderPoolItem* ShaderPool = nullptr;
  TXShaderPoolItem* ShaderPoolIM = nullptr;
  TXRenderPoolItem* RenderPool = nullptr;
  TXRenderPoolItem* RenderPoolIM = nullptr;
};

class TXRenderShaderLODList
{
public:
  // Stores the list (not owned), one empty entry per shader LOD; true when any shader LOD is not
  // drawn in passes without colour output.
  bool Setup(const TXShaderLODList* AList);
  const TXShaderLODList* ShaderLODList() const { return FList; }
  const TXShaderLOD* GetShaderLOD(Integer AIndex) const { return FList->GetItem(AIndex); }
  TXRenderShaderLOD& GetEntry(Integer AIndex) { return FEntries[size_t(AIndex)]; }
  Integer GetCount() const { return FList ? FList->GetCount() : 0; }
  TCollectionItem* GetLibItem() const;         // of the first entry's colour-pass pool; nullptr when none

  // Adds AObject to the pool of the shader LOD chosen for squared distance ADist2 in colour
  // passes (AIM false) or passes without colour output; the shader LOD's index, -1 out of range.
  // A shader LOD not drawn in the latter passes gives its index without adding.
  Integer AddToPool(TQVRBaseSceneObject* AObject, Single ADist2, bool AIM);
  // The member list that choice would add to; nullptr when out of range or not drawn there.
  std::vector<TQVRBaseSceneObject*>* MembersFor(Single ADist2, bool AIM);
  Single LastMinDist2() const;
  Integer AddToLast(TQVRBaseSceneObject* AObject);   // to the colour-pass pool of the last shader LOD

private:
  Integer Choose(Single ADist2, bool AIM) const;
  TXRenderPoolItem* PoolOf(Integer AIndex, bool AIM) const;
  const TXShaderLODList* FList = nullptr;      // not owned
  std::vector<TXRenderShaderLOD> FEntries;
  bool FAnyNoRenderIM = false;
};

class TXRenderShaderLODPoolCollection
{
public:
  TXShaderPoolCollection ShaderPools;          // colour passes
  TXShaderPoolCollection ShaderPoolsIM;        // passes without colour output
  void Clear();
  TXRenderShaderLODList* FindRenderLODList(const TXShaderLODList* AList, TCollectionItem* AItem) const;
  TXRenderShaderLODList* FindOrAddRenderLODList(const TXShaderLODList* AList, TCollectionItem* AItem, Integer ASortValue,
                                                const TXRenderPoolEvent& AOnRenderIM, void* AOwnerIM,
                                                const TXRenderPoolEvent& AOnRender, void* AOwner);
  Integer GetCount() const { return Integer(FLists.size()); }

private:
  std::vector<std::unique_ptr<TXRenderShaderLODList>> FLists;
};
