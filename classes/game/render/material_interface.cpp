#include "game/render/material_interface.h"

#include "qvrbase/scene/material_library.h"

TXMaterialLibraryInterface::TXMaterialLibraryInterface()
  : FMaterialLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr))
{
}

TXMaterialLibraryInterface::~TXMaterialLibraryInterface() = default;

Integer TXMaterialLibraryInterface::GetCountMaterials() const
{
  return FMaterialLibrary->Materials()->Count();
}

TQVRLibMaterial* TXMaterialLibraryInterface::GetMaterial(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= GetCountMaterials())
    return nullptr;
  return FMaterialLibrary->Materials()->GetItem(AIndex);
}

void TXMaterialLibraryInterface::SetFileNameMaterialLibrary(const String& AName)
{
  if (!LoadFromFile(AName))
    SetFileName(AName);
}

void TXMaterialLibraryInterface::UnloadTextures()
{
  FMaterialLibrary->Materials()->FreeGLHandles();
}

void TXMaterialLibraryInterface::LoadRequestedTextures()
{
}

void TXMaterialLibraryInterface::Clear()
{
  TQVRTreeFile::Clear();
  FMaterialLibrary->Materials()->Clear();
}
