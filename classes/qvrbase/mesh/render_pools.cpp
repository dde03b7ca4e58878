// render_pools.cpp - render pools, shader pools and the pools of shader levels of detail.
#include "qvrbase/mesh/render_pools.h"

// ---- TXRenderPoolCollection ----

TXRenderPoolItem* TXRenderPoolCollection::FindPool(TXRenderPoolKey AKey, TCollectionItem* AItem) const
{
  // Scans from the back, so the newest of several matches wins. The test comes before the
  // decrement, which lets the unsigned index reach 0 and skips the loop for an empty vector.
  // Distance ranges are not compared, so pools that differ only by range count as matches here.
  for (size_t I = FPools.size(); I-- > 0;)
    if (FPools[I]->Key == AKey && FPools[I]->LibItem == AItem)
      return FPools[I].get();
  return nullptr;
}

TXRenderPoolItem* TXRenderPoolCollection::FindPoolInRange(TXRenderPoolKey AKey, TCollectionItem* AItem, Single AMin,
                                                          Single AMax) const
{
  for (size_t I = FPools.size(); I-- > 0;) {
    const TXRenderPoolItem& P = *FPools[I];
    // The range must match exactly, as plain distances: with the same key and item, 0 to 50 and 0
    // to 60 are two separate pools.
    if (P.Key == AKey && P.LibItem == AItem && P.MinDist() == AMin && P.MaxDist() == AMax)
      return FPools[I].get();
  }
  return nullptr;
}

// Adds without looking for a duplicate, so callers search first. The pools sit behind unique_ptr,
// so the returned pointer survives growth of the vector and stays valid until Clear.
TXRenderPoolItem* TXRenderPoolCollection::NewPool(TXRenderPoolKey AKey, TCollectionItem* AItem,
                                                  const TXRenderPoolEvent& AOnRender, void* AOwner)
{
  auto Pool = std::make_unique<TXRenderPoolItem>();
  Pool->Key = AKey;
  Pool->LibItem = AItem;
  Pool->OnRender = AOnRender;
  Pool->Owner = AOwner;
  FPools.push_back(std::move(Pool));
  return FPools.back().get();
}

TXRenderPoolItem* TXRenderPoolCollection::FindOrAddPoolByKey(TXRenderPoolKey AKey, TCollectionItem* AItem,
                                                             const TXRenderPoolEvent& AOnRender, void* AOwner)
{
  // A pool that is found keeps the callback and owner it was created with; AOnRender and AOwner
  // count only for a new one.
  if (TXRenderPoolItem* Found = FindPool(AKey, AItem))
    return Found;
  return NewPool(AKey, AItem, AOnRender, AOwner);
}

TXRenderPoolItem* TXRenderPoolCollection::FindOrAddPool(TXRenderPoolKey AKey, TCollectionItem* AItem,
                                                        const TXRenderPoolEvent& AOnRender, void* AOwner, Single AMin,
                                                        Single AMax)
{
  if (TXRenderPoolItem* Found = FindPoolInRange(AKey, AItem, AMin, AMax))
    return Found;
  TXRenderPoolItem* Pool = NewPool(AKey, AItem, AOnRender, AOwner);
  // The range has to be stored before the pool is handed out, since the next FindPoolInRange
  // compares against these values.
  Pool->SetMinDist(AMin);
  Pool->SetMaxDist(AMax);
  return Pool;
}

TXRenderPoolItem* TXRenderPoolCollection::FindOrAddPoolEx(TXRenderPoolKey AKey, TCollectionItem* AItem,
                                                          const TXRenderPoolEvent& AOnRender, void* AOwner, Single AMin,
                                                          Single AMax, Single AMinIM2, Single AMaxIM2)
{
  // This search is what protects an existing pool: FindOrAddPool would return it too, and the two
  // assignments below would then overwrite its squared range.
  if (TXRenderPoolItem* Found = FindPoolInRange(AKey, AItem, AMin, AMax))
    return Found;
  TXRenderPoolItem* Pool = FindOrAddPool(AKey, AItem, AOnRender, AOwner, AMin, AMax);
  Pool->MinDistIM2 = AMinIM2;
  Pool->MaxDistIM2 = AMaxIM2;
  return Pool;
}

void TXRenderPoolCollection::ClearMembers()
{
  // Only the member vectors are emptied. The pools stay where they are, so the raw pointers held
  // in TXRenderShaderLOD entries remain usable.
  for (const auto& Pool : FPools)
    Pool->Members.clear();
}

// ---- TXShaderPoolCollection ----

TXShaderPoolItem* TXShaderPoolCollection::FindShaderPool(Integer AShaderID) const
{
  for (size_t I = FPools.size(); I-- > 0;)
    if (FPools[I]->ShaderID == AShaderID)
      return FPools[I].get();
  return nullptr;
}

TXShaderPoolItem* TXShaderPoolCollection::FindOrAddShaderPool(Integer AShaderID)
{
  if (TXShaderPoolItem* Found = FindShaderPool(AShaderID))
    return Found;
  FPools.push_back(std::make_unique<TXShaderPoolItem>());
  FPools.back()->ShaderID = AShaderID;
  return FPools.back().get();
}

// ---- TXRenderShaderLODList ----

bool TXRenderShaderLODList::Setup(const TXShaderLODList* AList)
{
  // The list is stored first because GetCount and GetShaderLOD read through FList. A null list
  // gives a count of 0 and no entries.
  FList = AList;
  // Entries run parallel to the shader LODs by index, so a list that grows later needs another
  // Setup. Assigning also drops pool pointers from an earlier one.
  FEntries.assign(size_t(GetCount()), TXRenderShaderLOD());
  FAnyNoRenderIM = false;
  for (Integer I = 0; I < GetCount(); ++I)
    FAnyNoRenderIM = FAnyNoRenderIM || GetShaderLOD(I)->NoRenderInIMMode;
  return FAnyNoRenderIM;
}

TCollectionItem* TXRenderShaderLODList::GetLibItem() const
{
  // The first entry can stand for the whole list because FindOrAddRenderLODList creates all the
  // colour-pass pools of one list with the same item.
  return !FEntries.empty() && FEntries.front().RenderPool ? FEntries.front().RenderPool->LibItem : nullptr;
}

Integer TXRenderShaderLODList::Choose(Single ADist2, bool AIM) const
{
  if (GetCount() == 0)
    return -1;
  // Both bounds are the list's overall range as last set by UpdateRange, squared like ADist2, so
  // no square root is needed.
  const Single Low = AIM ? FList->MinDistIM2() : FList->MinDist2();
  const Single High = AIM ? FList->MaxDistIM2() : FList->MaxDist2();
  if (ADist2 < Low || ADist2 >= High)
    return -1;
  if (GetCount() == 1)
    return 0;
  // The last shader LOD whose lower distance is reached wins. With lower distances 0 and 50 and an
  // overall end of 100, 2500 gives index 1, 2499 gives index 0, and 10000 was already rejected
  // above as -1.
  for (Integer I = GetCount(); I-- > 0;)
    if ((AIM ? GetShaderLOD(I)->MinDistIM2() : GetShaderLOD(I)->MinDist2()) <= ADist2)
      return I;
  return 0;
}

TXRenderPoolItem* TXRenderShaderLODList::PoolOf(Integer AIndex, bool AIM) const
{
  // Choose reports out of range as -1, which must be caught before it is used as an index.
  if (AIndex < 0)
    return nullptr;
  // The flag gathered in Setup spares the look at the single shader LOD when none in the list is
  // excluded from these passes.
  if (AIM && FAnyNoRenderIM && GetShaderLOD(AIndex)->NoRenderInIMMode)
    return nullptr;
  const TXRenderShaderLOD& Entry = FEntries[size_t(AIndex)];
  return AIM ? Entry.RenderPoolIM : Entry.RenderPool;
}

Integer TXRenderShaderLODList::AddToPool(TQVRBaseSceneObject* AObject, Single ADist2, bool AIM)
{
  const Integer Index = Choose(ADist2, AIM);
  // The index is returned even when there is no pool, so a caller can tell "not drawn here" from
  // "out of range". Adding the same object twice lists it twice.
  if (TXRenderPoolItem* Pool = PoolOf(Index, AIM))
    Pool->Members.push_back(AObject);
  return Index;
}

std::vector<TQVRBaseSceneObject*>* TXRenderShaderLODList::MembersFor(Single ADist2, bool AIM)
{
  TXRenderPoolItem* Pool = PoolOf(Choose(ADist2, AIM), AIM);
  // Points at the pool's live vector, so changes made through it are changes to the pool.
  return Pool ? &Pool->Members : nullptr;
}

Single TXRenderShaderLODList::LastMinDist2() const
{
  return GetCount() > 0 ? GetShaderLOD(GetCount() - 1)->MinDist2() : 0;
}

Integer TXRenderShaderLODList::AddToLast(TQVRBaseSceneObject* AObject)
{
  const Integer Last = GetCount() - 1;
  if (Last < 0)
    return -1;
  // No distance is tested here, neither the list's range nor the shader LOD's own lower bound.
  if (TXRenderPoolItem* Pool = FEntries[size_t(Last)].RenderPool)
    Pool->Members.push_back(AObject);
  return Last;
}

// ---- TXRenderShaderLODPoolCollection ----

void TXRenderShaderLODPoolCollection::Clear()
{
  // All three go together: the entries in FLists hold raw pointers into the pools of both
  // collections and would dangle if only the pools were cleared.
  ShaderPools.Clear();
  ShaderPoolsIM.Clear();
  FLists.clear();
}

TXRenderShaderLODList* TXRenderShaderLODPoolCollection::FindRenderLODList(const TXShaderLODList* AList,
                                                                          TCollectionItem* AItem) const
{
  for (const auto& List : FLists)
    if (List->ShaderLODList() == AList && List->GetLibItem() == AItem)
      return List.get();
  return nullptr;
}

TXRenderShaderLODList* TXRenderShaderLODPoolCollection::FindOrAddRenderLODList(
    const TXShaderLODList* AList, TCollectionItem* AItem, Integer ASortValue, const TXRenderPoolEvent& AOnRenderIM,
    void* AOwnerIM, const TXRenderPoolEvent& AOnRender, void* AOwner)
{
  if (TXRenderShaderLODList* Found = FindRenderLODList(AList, AItem))
    return Found;
  auto List = std::make_unique<TXRenderShaderLODList>();
  // Setup has to come before the loop, which depends on it for the count and for the entries it
  // fills.
  List->Setup(AList);
  for (Integer I = 0; I < List->GetCount(); ++I) {
    const TXShaderLOD& L = *List->GetShaderLOD(I);
    TXRenderShaderLOD& Entry = List->GetEntry(I);
    Entry.ShaderPool = ShaderPools.FindOrAddShaderPool(L.ShaderID);
    // With a null key, pools are told apart by shader and material alone. For one material, shader
    // LODs with IDs 3, 3 and 5 end up with two pools, the first two sharing one.
    Entry.RenderPool = Entry.ShaderPool->RenderPools.FindOrAddPoolByKey(nullptr, AItem, AOnRender, AOwner);
    // Written to a found pool as well, so the latest list to share the pool decides its sort
    // value.
    Entry.RenderPool->SortValue = ASortValue;
    // Both pointers for passes without colour output stay null, which agrees with PoolOf giving no
    // pool there.
    if (L.NoRenderInIMMode)
      continue;
    Entry.ShaderPoolIM = ShaderPoolsIM.FindOrAddShaderPool(L.ShaderIDIM);
    // The null item makes lists of different materials meet in one pool per shader. No single
    // material's sort value would fit it, so SortValue is left alone.
    if (L.MatDisableInIMMode)
      Entry.RenderPoolIM = Entry.ShaderPoolIM->RenderPools.FindOrAddPoolByKey(nullptr, nullptr, AOnRenderIM, AOwnerIM);
    else {
      Entry.RenderPoolIM = Entry.ShaderPoolIM->RenderPools.FindOrAddPoolByKey(nullptr, AItem, AOnRenderIM, AOwnerIM);
      Entry.RenderPoolIM->SortValue = ASortValue;
    }
  }
  FLists.push_back(std::move(List));
  return FLists.back().get();
}
