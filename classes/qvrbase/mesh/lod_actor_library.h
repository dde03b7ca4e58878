// lod_actor_library.h - the library of level-of-detail actors, as object types look their model up in
// it: items found by actor name, loaded from the library file, that record requests and loads. Actors
// files are not read yet: an item holds the actor it was given (built in code by tools and tests), and
// asking an item without one to load only records the request. The library owns its items and they
// own their actors. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "rtl/collection.h"

class TStream;
class TXLODActor;

class TXLODActorLibItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // Named "LibActor%d" with the library's item count, this item included.
  explicit TXLODActorLibItem(TCollection* ACollection);
  ~TXLODActorLibItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // Name, file, interface name and state bits.
  void Assign(const TPersistent* ASource) override;

  // Nil until the item is given an actor.
  TXLODActor* LODActor() const { return FLODActor.get(); }
  // Takes the actor; the item counts as loaded while it holds one.
  void SetLODActor(std::unique_ptr<TXLODActor> AActor);
  const String& LibActorName() const { return FLibActorName; }
  void SetLibActorName(const String& AName) { FLibActorName = AName; }
  const String& LODActorFileName() const { return FLODActorFileName; }
  void SetLODActorFileName(const String& AName) { FLODActorFileName = AName; }
  const String& MaterialLibraryInterfaceName() const { return FMaterialLibraryInterfaceName; }
  void SetMaterialLibraryInterfaceName(const String& AName) { FMaterialLibraryInterfaceName = AName; }
  bool HoldRequested() const { return FHoldRequested; }
  void SetHoldRequested(bool AValue) { FHoldRequested = AValue; }
  Integer AAGroup() const { return FAAGroup; }
  void SetAAGroup(Integer AValue) { FAAGroup = AValue; }

  bool LODActorLoaded() const { return (FState & 1) != 0; }
  bool LODActorRequested() const { return (FState & 2) != 0; }
  // True on a loaded item sets the requested bit; on an item not loaded it asks for the load, which
  // loads an item that holds an actor and leaves any other requested only. False unloads.
  void SetLODActorLoaded(bool AValue);
  // Sets the requested bit unless the item holds its request.
  void MarkRequested();
  // How many loads were asked of the item.
  Integer LoadRequests() const { return FLoadRequests; }

private:
  String FLibActorName;
  String FLODActorFileName;
  String FMaterialLibraryInterfaceName;
  Byte FState = 0;                             // bit 0 loaded, bit 1 requested
  bool FHoldRequested = false;
  Integer FAAGroup = -1;
  Integer FLoadRequests = 0;
  std::unique_ptr<TXLODActor> FLODActor;
};

class TXLODActorLibrary : public TCollection
{
public:
  TXLODActorLibrary();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXLODActorLibItem* AddItem();
  TXLODActorLibItem* GetItem(Integer AIndex) const;     // nil outside the library
  // -1 for an empty name; of several items of one name (in any case) the lowest index.
  Integer IndexOfName(const String& AName);
  TXLODActorLibItem* FindByName(const String& AName) { return GetItem(IndexOfName(AName)); }

  // Appends one item per section (LODActorName, LODActorFileName, MaterialLibraryInterfaceName,
  // HoldRequested, AAGroup); a missing file does nothing.
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream* AStream);
  void UnloadAll();

private:
  std::multimap<String, Integer> FIndex;      // upper-case actor name -> item index
  bool FIndexStale = true;
};
