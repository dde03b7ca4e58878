#include "game/terrain/cliff_block_set.h"

#include "game/render/material_interface.h"

TXCliffBlockSet::TXCliffBlockSet(TXCliffBlockSetLibrary* AOwnerLibrary) : FOwnerLibrary(AOwnerLibrary) {}

TXCliffBlockSet::~TXCliffBlockSet() = default;

void TXCliffBlockSet::Load() { FLoaded = true; }

void TXCliffBlockSet::Unload() { FLoaded = false; }

TXCliffBlockSetLibrary::TXCliffBlockSetLibrary()
  : FDefaultSet(std::make_unique<TXCliffBlockSet>(this)), FMaterials(std::make_unique<TXMaterialLibraryInterface>())
{
  FDefaultSet->SetSetName("NULL");
}

TXCliffBlockSetLibrary::~TXCliffBlockSetLibrary() = default;

TXCliffBlockSet* TXCliffBlockSetLibrary::Get(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FSets[size_t(AIndex)].get() : nullptr;
}

TXCliffBlockSet* TXCliffBlockSetLibrary::Add(std::unique_ptr<TXCliffBlockSet> ASet)
{
  if (!ASet || FindByName(ASet->SetName()))
    return nullptr;
  FSets.push_back(std::move(ASet));
  return FSets.back().get();
}

TXCliffBlockSet* TXCliffBlockSetLibrary::FindByName(const String& AName) const
{
  for (const auto& Set : FSets)
    if (Set->SetName() == AName)
      return Set.get();
  return nullptr;
}

void TXCliffBlockSetLibrary::Clear()
{
  FSets.clear();
  FSetsFile.Clear();
  FMaterials->Clear();
}

bool TXCliffBlockSetLibrary::LoadMaterialsFromFile(const String& AFileName)
{
  return FMaterials->LoadFromFile(AFileName);
}

void TXCliffBlockSetLibrary::RefreshBlockSets()
{
  for (const auto& Set : FSets)
    Set->Unload();
  FDefaultSet->Unload();
}

TXCliffProxy::~TXCliffProxy() = default;
