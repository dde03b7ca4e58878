// lod_actor_library.h - the library of level-of-detail actors: one shared TXLODActor per object
// model, each in an item that knows its description file and loads it when the model is first
// needed; object types find their model by name, animation groups link actors whose names differ
// by a group pattern. The library owns its items (each owns its actor) and the mesh objects
// library through which its actors share model files. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"
#include "rtl/collection.h"

class TStream;
class TXLODActor;
class TXLODActorLibrary;
class TXMaterialInterfaceLink;
class TXMaterialInterfaceLookup;
class TXMeshObjectsLibrary;

// A scene object used only as a parent: it neither advances nor draws itself or its children.
class TXDummyCollection : public TQVRBaseSceneObject
{
public:
  explicit TXDummyCollection(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Advance(const TQVRProgressTimes&) override {}
  void DrawGeometry(TQVRRenderContextInfo&) override {}
  void RenderContent(TQVRRenderContextInfo&, bool, bool) override {}
  void RenderChildRange(Integer, Integer, TQVRRenderContextInfo&) override {}
};

class TXLODActorLibItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // Named "LibActor%d" with the library's item count, this item included; its actor made with it.
  explicit TXLODActorLibItem(TCollection* ACollection);
  ~TXLODActorLibItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Name, file, interface, the actor (TXLODActor::Assign) and the state bits.
  void Assign(const TPersistent* ASource) override;

  TXLODActorLibrary* Library() const;
  TXLODActor* LODActor() const { return FLODActor.get(); }
  // The given actor is assigned to the owned one.
  void SetLODActor(const TXLODActor* AActor);
  // Takes the actor in place of the owned one (tools and tests build actors in code); counts as loaded.
  void SetLODActor(std::unique_ptr<TXLODActor> AActor);
  const String& LibActorName() const;
  void SetLibActorName(const String& AName);
  const String& LODActorFileName() const { return FLODActorFileName; }
  // The same name in other letter case does nothing; a loaded actor loads again.
  void SetLODActorFileName(const String& AName);
  const String& MaterialLibraryInterfaceName() const { return FMaterialLibraryInterfaceName; }
  // Resolves the name in the library's interface collection and gives the actor's material its
  // material library (none when nothing is resolved).
  void SetMaterialLibraryInterfaceName(const String& AName);
  TXMaterialInterfaceLink* MaterialLibraryInterface() const { return FInterface; }
  bool HoldRequested() const { return FHoldRequested; }
  void SetHoldRequested(bool AValue) { FHoldRequested = AValue; }
  Integer AAGroup() const;
  void SetAAGroup(Integer AValue);

  bool LODActorLoaded() const { return (FState & 1) != 0; }
  bool LODActorRequested() const { return (FState & 2) != 0; }
  Byte State() const { return FState; }
  // Loaded: True sets the requested bit, False unloads. Not loaded: True loads.
  void SetLODActorLoaded(bool AValue);
  // Sets the requested bit unless the item holds its request.
  void FlagRequested();
  void MarkRequested() { FlagRequested(); }
  // False (requested only) when the description file does not exist. Raises the reader's error
  // for a malformed description, leaving the item requested only.
  bool LoadLODActor();
  void UnloadLODActor();
  // How many loads were attempted.
  Integer LoadRequests() const { return FLoadRequests; }

private:
  void AdoptActor();
  std::unique_ptr<TXLODActor> FLODActor;
  String FLODActorFileName;
  Byte FState = 0;                             // bit 0 loaded, bit 1 requested
  bool FHoldRequested = false;
  String FMaterialLibraryInterfaceName;
  TXMaterialInterfaceLink* FInterface = nullptr;   // not owned
  Integer FLoadRequests = 0;
};

class TXLODActorLibrary : public TCollection
{
public:
  // Group numbers above this are skipped (they index the pattern list).
  static constexpr Integer MaxAAGroup = 1023;

  TXLODActorLibrary();
  ~TXLODActorLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;

  TXLODActorLibItem* AddItem();
  TXLODActorLibItem* GetItem(Integer AIndex) const;     // nil outside the library
  // -1 for an empty name; of several items of one name (in any case) the lowest index. The index
  // is rebuilt after items are added: a rename before the next search is seen, one after it not.
  Integer IndexOfName(const String& AName);
  TXLODActorLibItem* FindByName(const String& AName) { return GetItem(IndexOfName(AName)); }

  TXDummyCollection* DummyCollection() const { return FDummyCollection; }
  void SetDummyCollection(TXDummyCollection* AValue);
  TXMaterialInterfaceLookup* MaterialLibraryInterfaceCollection() const { return FInterfaces; }
  void SetMaterialLibraryInterfaceCollection(TXMaterialInterfaceLookup* AValue);
  TXMeshObjectsLibrary& MeshObjectsLibrary() const { return *FMeshObjectsLibrary; }

  // The library file: one section per item (appended to the items there are); a missing file does nothing.
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream* AStream);
  void SaveToFile(const String& AFileName);
  void SaveToStream(TStream* AStream);
  void UnloadAll();
  void InvalidateAllImposters();

  // The rule file: a first section of (pattern = group number) nodes.
  void LoadAAGroupPatternsFromFile(const String& AFileName);
  void LoadAAGroupPatterns(TStream* AStream);
  const std::vector<String>& AAGroupPatterns() const { return FPatterns; }
  void BuildAAGroups();
  TXLODActorLibItem* FindAAGroupMember(TXLODActorLibItem* AItem, Integer AGroup);

private:
  friend class TXLODActorLibItem;
  TXDummyCollection* FDummyCollection = nullptr;       // not owned
  TXMaterialInterfaceLookup* FInterfaces = nullptr;    // not owned
  std::unique_ptr<TXMeshObjectsLibrary> FMeshObjectsLibrary;
  std::multimap<String, Integer> FIndex;               // upper-case name -> item index
  bool FIndexStale = true;
  std::vector<String> FPatterns;
};
