// object_collection.h - the object types of a race: each type is a property set loaded from its own
// property file, plus the level-of-detail actor library entry of its model, found on first use. Types
// are looked up by base name in any case. A collection owns its types, a type its property set; the
// actor library and the race are not owned. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TStream;
class TStrings;
class TXLODActor;
class TXLODActorLibItem;
class TXLODActorLibrary;
class TXObjectCollection;
class TXProperties;
class TXRace;

class TXObjectItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // A property set without owner that takes its state machines from the races' library; RaceName from
  // the collection's race.
  explicit TXObjectItem(TCollection* ACollection);
  ~TXObjectItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The source's Properties through AssignFrom, its PropertiesFileName and cached library entry.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "%d - %d - %s": index, Priority, BaseName

  TXObjectCollection* ObjectCollection() const;
  TXProperties* Properties() const { return FProperties.get(); }
  void SetProperties(const TXProperties* AValue);
  const String& PropertiesFileName() const { return FPropertiesFileName; }
  void SetPropertiesFileName(const String& AValue) { FPropertiesFileName = AValue; }

  // Through the set's MainProperty and StringProperty.
  Integer Priority() const;
  void SetPriority(Integer AValue);
  String BaseName() const;
  void SetBaseName(const String& AValue);
  String RaceName() const;
  void SetRaceName(const String& AValue);
  String CategorieName() const;
  void SetCategorieName(const String& AValue);

  // The ActorProperty's LODActorName and its library entry (cached once found; a failed lookup is
  // tried again on the next read).
  String LODActorName() const;
  TXLODActorLibItem* LODActorLibItem();
  // The entry's actor after marking the entry requested; nil without an entry.
  TXLODActor* LODActorRequest();
  // The entry's actor, loaded; nil without an entry.
  TXLODActor* LODActor();
  String LODActorFileName();
  bool LODActorLoaded();
  void SetLODActorLoaded(bool AValue);
  void ForgetLODActorLibItem() { FLODActorLibItem = nullptr; }

private:
  std::unique_ptr<TXProperties> FProperties;
  String FPropertiesFileName;
  TXLODActorLibItem* FLODActorLibItem = nullptr;   // not owned
};

class TXObjectCollection : public TCollection
{
public:
  TXObjectCollection(TXLODActorLibrary* ALibrary = nullptr, TXRace* ARace = nullptr);
  ~TXObjectCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another object collection: its library and race, then a copy of every type.
  void Assign(const TPersistent* ASource) override;

  TXLODActorLibrary* LODActorLibrary() const { return FLODActorLibrary; }
  // Also makes every type forget its cached library entry.
  void SetLODActorLibrary(TXLODActorLibrary* AValue);
  // Run first when the collection (its race) goes (the editor's windows let go of it).
  TDestroyHooks OnDestroy;
  TXRace* Race() const { return FRace; }
  // Stores the race and writes its Name into every type's RaceName.
  void SetRace(TXRace* AValue);
  // The owning race alone, the types' RaceName untouched (a copy taken from another race's collection).
  void AttachRace(TXRace* AValue) { FRace = AValue; }
  String RaceName() const;                     // empty without race
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }

  TXObjectItem* GetItem(Integer AIndex) const; // nil outside the collection
  TXObjectItem* AddItem();
  // -1 for an empty name; of several types of one base name (in any case) the earliest.
  Integer IndexOfBaseName(const String& AName);
  TXObjectItem* FindByBaseName(const String& AName) { return GetItem(IndexOfBaseName(AName)); }
  // The categories of the types of that race (every type for an empty race name), each once.
  void ListCategories(TStrings& AList, const String& ARaceName) const;
  // The types of that category, each once.
  void ListCategoryItems(std::vector<TXObjectItem*>& AList, const String& ACategory) const;

  // One section holding "ObjectItems" with one child per type, each naming its "PropertiesFileName".
  void SaveToStream(TStream* AStream) const;
  // Throws EFCreateError when the file cannot be created.
  void SaveToFile(const String& AFileName) const;
  // Replaces the types; each property file is read when it exists and its name lies inside the
  // program folder (refused names are logged), else the type keeps default properties.
  void LoadFromStream(TStream* AStream);
  // Only an existing file is read; FileName is set then.
  void LoadFromFile(const String& AFileName);
  void UnloadLODActors();

protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;

private:
  void RebuildIndex();

  TXLODActorLibrary* FLODActorLibrary;         // not owned
  TXRace* FRace;                               // not owned
  String FFileName;
  std::multimap<String, Integer> FIndex;      // upper-case base name -> type index
  bool FIndexStale = true;
};
