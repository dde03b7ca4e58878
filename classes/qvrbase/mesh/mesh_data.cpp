// mesh_data.cpp - shared model data and its library.
#include "qvrbase/mesh/mesh_data.h"

#include <algorithm>

#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/strings.h"

namespace {

// Not owned. The destructor of the data it points to resets it, so the pointer does not outlive
// that data.
TXMeshObjectsData* MeshDataCurrentBatch = nullptr;

}  // namespace

TXMeshObjectsData::TXMeshObjectsData(TQVRBaseMesh* AOwner, const String& AFileName, TXMeshObjectsLibrary* ALibrary)
  : FMeshObjects(AOwner), FFileName(AFileName), FLibrary(ALibrary)
{
}

TXMeshObjectsData::~TXMeshObjectsData()
{
  FreeDisplayLists();
  if (MeshDataCurrentBatch == this)
    MeshDataCurrentBatch = nullptr;
  // ReleaseAll has already cut this link when it deletes, so the list is searched only when the
  // data dies some other way, such as through its last Release.
  if (FLibrary)
    FLibrary->Remove(this);
}

void TXMeshObjectsData::FreeDisplayLists()
{
  // Name 0 stands for a frame without a compiled list. Skipping it lets data that was never
  // compiled be freed without a GL call.
  for (Cardinal Name : FHandles)
    if (Name != 0)
      glDeleteLists(Name, 1);
  FHandles.clear();
}

void TXMeshObjectsData::AddRef()
{
  if (this != GetEmptyMeshObjectsData())
    ++FRefCount;
}

void TXMeshObjectsData::Release(TXMeshObjectsData* AData)
{
  if (!AData || AData == GetEmptyMeshObjectsData())
    return;
  // AddMeshData hands data out with count 0. One AddRef makes it 1, and the matching Release
  // brings it back to 0 and deletes it, which also takes it off the library's list.
  if (--AData->FRefCount <= 0)
    delete AData;
}

TXMeshObjectsData* GetEmptyMeshObjectsData()
{
  static const std::unique_ptr<TXMeshObjectsData> Empty = std::make_unique<TXMeshObjectsData>(nullptr, String(), nullptr);
  return Empty.get();
}

TXMeshObjectsData* GetCurrentMeshBatch() { return MeshDataCurrentBatch; }
void SetCurrentMeshBatch(TXMeshObjectsData* AData) { MeshDataCurrentBatch = AData; }

const TMetaClass& TXMeshObjectsLibrary::StaticClass()
{
  static const TMetaClass M("TXMeshObjectsLibrary", &TPersistent::StaticClass(), FactoryOf<TXMeshObjectsLibrary>());
  return M;
}

TXMeshObjectsLibrary::TXMeshObjectsLibrary() = default;

TXMeshObjectsLibrary::~TXMeshObjectsLibrary() { ReleaseAll(); }

Integer TXMeshObjectsLibrary::IndexOfFileName(const String& AName) const
{
  for (size_t I = 0; I < FData.size(); ++I)
    if (SameText(FData[I]->FileName(), AName))
      return Integer(I);
  return -1;
}

TXMeshObjectsData* TXMeshObjectsLibrary::FindByFileName(const String& AName) const
{
  const Integer I = IndexOfFileName(AName);
  return I >= 0 ? FData[size_t(I)] : nullptr;
}

TXMeshObjectsData* TXMeshObjectsLibrary::AddMeshData(TQVRBaseMesh* AOwner, const String& AName)
{
  // The name is not looked up first. With two data of one name IndexOfFileName finds the earlier,
  // so a caller that wants sharing asks FindByFileName before adding.
  FData.push_back(new TXMeshObjectsData(AOwner, AName, this));
  return FData.back();
}

void TXMeshObjectsLibrary::ReleaseAll()
{
  // Why: levels hold the references, not the library; data a level still uses stays alive.
  const std::vector<TXMeshObjectsData*> All = std::move(FData);
  FData.clear();
  for (size_t I = All.size(); I-- > 0;) {
    // Detaching comes before the delete because the destructor would otherwise call Remove. Data
    // still held loses its link too, so its last Release does not reach for a library that may be
    // gone.
    All[I]->DetachFromLibrary();
    if (All[I]->RefCount() <= 0)
      delete All[I];
  }
}

void TXMeshObjectsLibrary::Remove(TXMeshObjectsData* AData)
{
  FData.erase(std::remove(FData.begin(), FData.end(), AData), FData.end());
}

TQVRMemoryViewer& TXMeshObjectsLibrary::MemoryViewer()
{
  if (!FMemoryViewer)
    FMemoryViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
  return *FMemoryViewer;
}

bool TXMeshObjectsLibrary::AddPoolEffect(TQVRObjectEffect* AEffect)
{
  // Classes are compared exactly, so an effect of a derived class counts as a different one. On a
  // match the effect already listed stays.
  for (const TQVRObjectEffect* E : FPoolEffects)
    if (E->ClassType() == AEffect->ClassType())
      return false;
  FPoolEffects.push_back(AEffect);
  return true;
}

void TXMeshObjectsLibrary::BeginPoolEffects(TQVRRenderContextInfo& ARci)
{
  for (TQVRObjectEffect* E : FPoolEffects)
    E->PoolPreRender(ARci);
}

void TXMeshObjectsLibrary::EndPoolEffects(TQVRRenderContextInfo& ARci)
{
  for (TQVRObjectEffect* E : FPoolEffects)
    E->PoolPostRender(ARci);
}
