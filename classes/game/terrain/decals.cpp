#include "game/terrain/decals.h"

#include "game/render/material_interface.h"

TXDecalCollection::TXDecalCollection() : FMaterials(std::make_unique<TXMaterialLibraryInterface>())
{
}

TXDecalCollection::~TXDecalCollection() = default;

void TXDecalCollection::Clear()
{
  TQVRTreeFile::Clear();
  FMaterials->Clear();
}

TXDecalSetManager::TXDecalSetManager()
  : FDecalSetList(std::make_unique<TXDecalSetList>()), FRiverDecalSetList(std::make_unique<TXRiverDecalSetList>())
{
}

TXDecalSetManager::~TXDecalSetManager() = default;
