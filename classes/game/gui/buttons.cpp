#include "game/gui/buttons.h"

#include "game/render/material_interface.h"

TXButtonCollection::TXButtonCollection() : FMaterials(std::make_unique<TXMaterialLibraryInterface>())
{
}

TXButtonCollection::~TXButtonCollection() = default;

void TXButtonCollection::Clear()
{
  TQVRTreeFile::Clear();
  FMaterials->Clear();
}
