// material_interface.h - material library interfaces: a named set of library materials read from an
// interface file, with each material's image file remembered, that decals, brushes, GUI elements,
// ground cover, effects and the editor look up by name or index; an interface may share another's set
// by linking, and textures load and release on request. The collection names the interfaces of the
// resource configuration and is the lookup the level-of-detail actors use. An interface owns its set
// until it links; the target owns it while the link lasts; freeing either side leaves the other safe.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"
#include "qvrbase/mesh/render_seams.h"
#include "rtl/destroy_hooks.h"

class TQVRMaterialLibrary;
class TQVRLibMaterial;
class TStream;

class TXMaterialLibraryInterface : public TQVRTreeFile
{
public:
  TXMaterialLibraryInterface();
  ~TXMaterialLibraryInterface() override;       // leaves its target, unlinks its dependents
  TXMaterialLibraryInterface(const TXMaterialLibraryInterface&) = delete;
  TXMaterialLibraryInterface& operator=(const TXMaterialLibraryInterface&) = delete;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Own materials copied from the other interface's (as its file would list them) and its file name;
  // the dependents share the copy.
  void Assign(const TPersistent* ASource) override;

  // The materials: the own set, or the target's while linked.
  TQVRMaterialLibrary* MaterialLibrary() const;
  Integer GetCountMaterials() const;
  TQVRLibMaterial* GetMaterial(Integer AIndex) const;      // nullptr out of range
  TQVRLibMaterial* FindMaterial(const String& AName) const; // exact name; nullptr when none
  String GetMaterialName(Integer AIndex) const;            // empty out of range
  Integer IndexOfMaterial(const String& AName) const;      // -1 when absent
  bool IsValidIndex(Integer AIndex) const { return AIndex >= 0 && AIndex < GetCountMaterials(); }
  // The image file a material was made from (empty without one) and whether it has its own.
  String GetImageFileName(Integer AIndex) const;
  bool HasOwnImage(Integer AIndex) const;

  // A material without an image (texture modulated, enabled, fast compression).
  TQVRLibMaterial* AddMaterial(const String& AName);
  // With the image when that file exists, else as AddMaterial.
  TQVRLibMaterial* AddMaterialWithImage(const String& AName, const String& AImageFile);
  // The material of that name; made when missing; takes a new existing image file.
  TQVRLibMaterial* UpdateMaterial(const String& AName, const String& AImageFile);
  void DeleteMaterial(Integer AIndex);         // nothing outside the range

  // As the tree file's; a file that was read also becomes its own set's library FileName.
  bool LoadFromFile(const String& AFileName) override;
  // The interface file: Clear, then one material per section with a "Name"; a stream that does not
  // parse leaves no materials. Then the dependents share the new set.
  bool LoadFromStream(TStream* AStream) override;
  // Writes every material in the interface file's order of keys.
  void SaveToStream(TStream* AStream) const;
  bool SaveToFile(const String& AFileName) const;
  const String& GetFileNameMaterialLibrary() const { return FileName(); }
  void SetFileNameMaterialLibrary(const String& AName);   // loads it when it exists, then records it
  // Unlinks, then empties the set.
  void Clear() override;

  // Uploads every texture without a GL name (last to first) and marks it requested.
  void LoadTextures();
  // Releases every texture and clears the requests.
  void UnloadTextures();
  void LoadRequestedTextures();
  void ClearRequested();

  bool Linked() const { return FLink != nullptr; }
  TXMaterialLibraryInterface* LinkToMaterialLibraryInterface() const { return FLink; }
  // Shares ATarget's set (and its file name); nullptr gives back new own empty materials.
  void SetLinkToMaterialLibraryInterface(TXMaterialLibraryInterface* ATarget);
  // Links to what AOther links to (not to AOther itself).
  void AssignLink(const TXMaterialLibraryInterface* AOther);
  // Joins the target's dependents once and makes every dependent share this set again.
  void UpdateLinks();
  Integer DependentCount() const { return Integer(FDependents.size()); }

  // Run first in the destructor: windows that edit the interface let go of it.
  TDestroyHooks OnDestroy;

private:
  struct TSet;
  TSet& Set() const { return FLink ? FLink->Set() : *FOwn; }

  std::unique_ptr<TSet> FOwn;                  // nullptr while linked
  TXMaterialLibraryInterface* FLink = nullptr; // not owned; tells us before it goes
  std::vector<TXMaterialLibraryInterface*> FDependents;   // not owned; each tells us before it goes
};

// A named interface of the collection; its file is read on Load.
class TXMaterialLibraryInterfaceItem : public TXMaterialInterfaceLink
{
public:
  explicit TXMaterialLibraryInterfaceItem(const String& AName) : Name(AName) {}

  String Name;
  const String& MaterialLibraryInterfaceFileName() const { return FFileName; }
  // A change other than in letter case stores the name and reloads a loaded interface.
  void SetMaterialLibraryInterfaceFileName(const String& AName);
  TXMaterialLibraryInterface* MaterialLibraryInterface() { return &FInterface; }
  // Links the own interface to what AValue links to (AssignLink).
  void SetMaterialLibraryInterface(const TXMaterialLibraryInterface* AValue) { FInterface.AssignLink(AValue); }
  bool MaterialLibraryInterfaceLoaded() const { return FLoaded; }
  // True loads, False unloads, on a change.
  void SetMaterialLibraryInterfaceLoaded(bool AValue) override;
  // The file read into the interface when it exists (inside the program, data and per-user folders
  // only); the loaded flag tells whether it did.
  void Load();
  void Unload();
  void UnloadTextures() { FInterface.UnloadTextures(); }
  // Name, file name, the link target and the loaded flag, without loading.
  void Assign(const TXMaterialLibraryInterfaceItem& ASource);

  bool GetMaterialLibraryInterfaceLoaded() const override { return FLoaded; }
  TQVRMaterialLibrary* MaterialLibrary() const override { return FInterface.MaterialLibrary(); }
  TPersistent* InterfaceObject() const override { return const_cast<TXMaterialLibraryInterface*>(&FInterface); }

  // After the interface's materials were loaded or emptied.
  std::function<void()> OnChanged;

private:
  String FFileName;
  TXMaterialLibraryInterface FInterface;
  bool FLoaded = false;
};

class TXMaterialLibraryInterfaceCollection : public TQVRTreeFile, public TXMaterialInterfaceLookup
{
public:
  TXMaterialLibraryInterfaceCollection();
  ~TXMaterialLibraryInterfaceCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void UnloadAll();
  void UnloadAllTextures();
  // An empty name takes "MaterialLibraryInterface<count>".
  TXMaterialLibraryInterfaceItem* AddItem(const String& AName = String(), const String& AFileName = String());
  TXMaterialLibraryInterfaceItem* GetItem(Integer AIndex) const;   // nullptr outside
  void DeleteItem(Integer AIndex);             // nothing outside; its interface unlinks first
  // The first item of that name in any case; nullptr when none.
  TXMaterialLibraryInterfaceItem* FindItemByName(const String& AName) override;
  TXMaterialLibraryInterfaceItem* FindItemByName(const String& AName) const;
  Integer GetCount() const { return Integer(FItems.size()); }
  void Assign(const TXMaterialLibraryInterfaceCollection& ASource);
  void Assign(const TPersistent* ASource) override;

  // The list file: one new item per section, its name and file name when present; nothing loads.
  bool LoadFromStream(TStream* AStream) override;
  void SaveToStream(TStream* AStream) const;
  bool SaveToFile(const String& AFileName) const;
  // The items go (their interfaces unlink first).
  void Clear() override;

  // After an item's materials were loaded or emptied: the objects drawn with them rebuild their
  // render pools, which are keyed by material.
  std::function<void()> OnMaterialsChanged;

private:
  std::vector<std::unique_ptr<TXMaterialLibraryInterfaceItem>> FItems;
};
