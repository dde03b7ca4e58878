// material_interface.h - material library interfaces: a named material library read from an
// interface file, shared by the libraries that draw with it (cliffs, decals, buttons, particle
// effects, brushes), and the collection of the level-of-detail actors' interfaces. An interface
// keeps its file as read and makes its library's materials from it (no linking or requested
// textures yet). Each owns its material library. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"

class TQVRMaterialLibrary;
class TQVRLibMaterial;

class TXMaterialLibraryInterface : public TQVRTreeFile
{
public:
  TXMaterialLibraryInterface();
  ~TXMaterialLibraryInterface() override;

  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary.get(); }
  Integer GetCountMaterials() const;
  TQVRLibMaterial* GetMaterial(Integer AIndex) const;      // nullptr out of range
  TQVRLibMaterial* FindMaterial(const String& AName) const; // exact name; nullptr when none
  // Keeps the document and makes the materials of its sections; a stream that does not parse
  // leaves no materials.
  bool LoadFromStream(TStream* AStream) override;
  // The interface file: stored by the setter, read by LoadFromFile.
  const String& GetFileNameMaterialLibrary() const { return FileName(); }
  void SetFileNameMaterialLibrary(const String& AName);   // loads it when it exists
  void UnloadTextures();
  void LoadRequestedTextures();
  void Clear() override;

private:
  std::unique_ptr<TQVRMaterialLibrary> FMaterialLibrary;
};

// A named interface of the collection: its file is read on first use.
class TXMaterialLibraryInterfaceItem
{
public:
  String Name;
  String FileName;
  TXMaterialLibraryInterface* MaterialLibraryInterface() { return &FInterface; }
  bool MaterialLibraryInterfaceLoaded() const { return FLoaded; }
  // True reads FileName into the interface (a missing file leaves it empty); False empties it.
  void SetMaterialLibraryInterfaceLoaded(bool AValue);

private:
  TXMaterialLibraryInterface FInterface;
  bool FLoaded = false;
};

class TXMaterialLibraryInterfaceCollection : public TQVRTreeFile
{
public:
  void UnloadAll() {}
  void UnloadAllTextures() {}
  TXMaterialLibraryInterfaceItem* AddItem(const String& AName, const String& AFileName = String());
  // The first item of that name in any case; nullptr when none.
  TXMaterialLibraryInterfaceItem* FindItemByName(const String& AName) const;
  Integer GetCount() const { return Integer(FItems.size()); }

private:
  std::vector<std::unique_ptr<TXMaterialLibraryInterfaceItem>> FItems;
};
