/*
 * Ties a parsed interface document to a material library that the same object owns. A load keeps
 * the document and makes the materials from it, while a failed parse or a clear leaves the library
 * without materials. Collection items sit on top and fill or empty their interface when their
 * loaded flag changes.
 */
#include "game/render/material_interface.h"

#include "qvrbase/scene/material_library.h"
#include "rtl/strings.h"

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

TQVRLibMaterial* TXMaterialLibraryInterface::FindMaterial(const String& AName) const
{
  return FMaterialLibrary->FindMaterial(AName);
}

bool TXMaterialLibraryInterface::LoadFromStream(TStream* AStream)
{
  if (!TQVRTreeFile::LoadFromStream(AStream)) {
    // Materials made from an earlier document must not outlast a failed parse.
    FMaterialLibrary->Materials()->Clear();
    return false;
  }
  FMaterialLibrary->LoadFromDocument(Document());
  return true;
}

void TXMaterialLibraryInterface::SetFileNameMaterialLibrary(const String& AName)
{
  // The name is kept even when the load fails, so the getter still answers with the requested
  // file.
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

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterfaceLoaded(bool AValue)
{
  if (AValue == FLoaded)
    return;
  // Records the request, not its success: a missing file still leaves the flag true, and only
  // False then True tries again.
  FLoaded = AValue;
  if (AValue)
    FInterface.SetFileNameMaterialLibrary(FileName);
  else
    FInterface.Clear();
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::AddItem(const String& AName, const String& AFileName)
{
  auto& Item = *FItems.emplace_back(std::make_unique<TXMaterialLibraryInterfaceItem>());
  Item.Name = AName;
  Item.FileName = AFileName;
  return &Item;
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::FindItemByName(const String& AName) const
{
  for (const auto& Item : FItems)
    if (SameText(Item->Name, AName))
      return Item.get();
  return nullptr;
}
