// races.h - the races of the resource configuration: each race has a name, a priority, a state machine
// for itself and one for its groups, and its object types. The races own their races and the state
// machine library that loads each state-machine file once; a race owns its machines (which share the
// library's states) and its object collection. The actor library is not owned. Main thread only.
#pragma once

#include <memory>

#include "rtl/collection.h"

class TStream;
class TXLODActorLibrary;
class TXObjectCollection;
class TXObjectItem;
class TXRaces;
class TXStateMachine;
class TXStateMachineLibrary;

class TXRace : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXRace(TCollection* ACollection);
  ~TXRace() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Name, Description, Priority, Enabled, both machines, flags and intervals, the types and Tag.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "%d - %s": index and Name

  TXRaces* Races() const;
  TXLODActorLibrary* LODActorLibrary() const;
  TXStateMachineLibrary* StateMachineLibrary() const;

  TXStateMachine* GlobalStateMachine() const { return FGlobalStateMachine.get(); }
  TXStateMachine* GroupsStateMachine() const { return FGroupsStateMachine.get(); }
  // Copies the machine (states shared, file name and variables copied), clears its owner and makes
  // its first state current.
  void SetGlobalStateMachine(const TXStateMachine* AMachine);
  void SetGroupsStateMachine(const TXStateMachine* AMachine);
  TXObjectCollection* ObjectCollection() const { return FObjectCollection.get(); }
  void SetObjectCollection(const TXObjectCollection* AValue);
  Integer CountObjectCollection() const;

  TXObjectItem* GetObjectItem(Integer AIndex) const;   // nil outside the collection
  String GetObjectBaseName(Integer AIndex) const;      // empty outside
  TXObjectItem* FindObjectByBaseName(const String& AName) const;

  String Name;
  String Description;                          // several lines
  Integer Priority = 100;
  bool Enabled = false;
  bool GlobalStateMachineEnabled = false;
  bool GroupsStateMachineEnabled = false;
  Integer GlobalStateMachineInterval = 500;
  Integer GroupsStateMachineInterval = 500;
  Integer Tag = 0;

private:
  std::unique_ptr<TXStateMachine> FGlobalStateMachine;
  std::unique_ptr<TXStateMachine> FGroupsStateMachine;
  std::unique_ptr<TXObjectCollection> FObjectCollection;
};

class TXRaces : public TCollection
{
public:
  explicit TXRaces(TXLODActorLibrary* ALibrary = nullptr);
  ~TXRaces() override;                         // the races first, then the library
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The races of another list, race by race; the libraries stay.
  void Assign(const TPersistent* ASource) override;

  TXLODActorLibrary* LODActorLibrary() const { return FLODActorLibrary; }
  void SetLODActorLibrary(TXLODActorLibrary* AValue) { FLODActorLibrary = AValue; }
  TXStateMachineLibrary* StateMachineLibrary() const { return FStateMachineLibrary.get(); }

  TXRace* GetRace(Integer AIndex) const;       // nil outside the list
  Integer GetRaceCount() const { return Count(); }
  TXRace* AddRace();
  void DeleteRace(Integer AIndex);             // ignored outside the list
  void ClearRaces();
  // The first race of that name in any case; nil when none.
  TXRace* RaceByName(const String& AName) const;
  void UnloadLODActors();

  // One section per race.
  void SaveToStream(TStream* AStream) const;
  // Throws EFCreateError when the file cannot be created.
  void SaveToFile(const String& AFileName) const;
  // Replaces the races; machines come from the library, object collections from their files when
  // those exist and lie inside the program folder (refused names are logged).
  void LoadFromStream(TStream* AStream);
  // Only an existing file is read.
  void LoadFromFile(const String& AFileName);

private:
  TXLODActorLibrary* FLODActorLibrary;         // not owned
  std::unique_ptr<TXStateMachineLibrary> FStateMachineLibrary;
};
