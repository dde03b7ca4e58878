// towns.h - the global map's town types (what a town looks like and which villages or castles grow
// around it) and its countries with their towns, read from two content files, and the binding of
// their names. A collection or list owns its items; a town's Children, Parent and Root and every
// bound type, pattern and decal are references. Main thread only.
#pragma once

#include <functional>

#include "game/generator/global_cover.h"

class TXTownType;

class TXTownChild
{
public:
  String TownType;
  Integer MinCount = 0, MaxCount = 0;
  TXTownType* TownTypeRef = nullptr;   // not owned; nullptr until bound
};

class TXTownChildList : public TXGlobalList<TXTownChild> {};

class TXTownType
{
public:
  String Name;
  TXGlobalPatternList GlobalPatterns;
  bool MakeRoad = true;
  Single Size = 0;          // the town's radius for spacing and site smoothing
  Single ChildRadius = 0;   // the farthest distance of a random child
  TXTownChildList Childs;
};

class TXTownTypeCollection : public TXGlobalList<TXTownType>
{
public:
  TXGlobalMapLibraries* Libraries() const { return FLibraries; }
  void SetLibraries(TXGlobalMapLibraries* AValue) { FLibraries = AValue; }
  // A missing file changes nothing and binds nothing; raises Exception naming the file when it is
  // not a property-tree document. Otherwise "TownTypes", when present, replaces the types, then
  // every name is bound.
  void LoadFromFile(const String& AFileName);
  TXTownType* FindByName(const String& AName) const;   // exact name; nullptr when none
  // Patterns and decals of every type's entries, and every child rule's type (exact name), once per
  // rule; each child rule that leads back along its chain of types is logged.
  void Bind();
  // Visits the types reachable through AType's bound child rules, depth first, along every chain:
  // a rule that leads back to a type already on the chain is logged and not followed. The chains
  // are as many as the rules make (a type reached by two rules is walked twice).
  void WalkChildTypes(const TXTownType* AType, const std::function<void(const TXTownType* AChild, Integer ADepth)>& AVisit) const;

private:
  TXGlobalMapLibraries* FLibraries = nullptr;   // not owned
};

class TXTown;

// A list of towns that owns them or, for the lists of references, only points at them.
class TXTownList
{
public:
  explicit TXTownList(bool AOwnsItems = true) : FOwnsItems(AOwnsItems) {}
  ~TXTownList();
  TXTownList(const TXTownList&) = delete;
  TXTownList& operator=(const TXTownList&) = delete;

  Integer Count() const { return Integer(FItems.size()); }
  TXTown* GetItem(Integer AIndex) const;   // nullptr out of range
  TXTown* Add();                           // a new default town (an owning list only)
  void Add(TXTown* ATown);                 // appends; an owning list takes the town
  // Takes the town off the list, freeing it when the list owns it; nothing when absent.
  void Remove(TXTown* ATown);
  // A new town whose TownType is the type's name and whose type is AType.
  TXTown* AddOfType(TXTownType* AType);
  void Clear();
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<TXTown*> FItems;
  bool FOwnsItems;
};

class TXTown
{
public:
  String TownType, Name, LangKey, Hint;
  String PlayerName;                   // the country's player, set from the country
  TVector3f Position{0, 0, 0};
  TXTownType* TownTypeRef = nullptr;   // not owned; nullptr until bound
  bool AddRoad = true;                 // a child town is joined to its parent by a village road
  TXTownList CustomVillages, CustomCastles;
  TXTownList Children{false};          // the random children the generator made for it
  bool ChildrenDone = false;
  TXTown* Parent = nullptr;            // not owned
  TXTown* Root = nullptr;              // not owned
  String CustomName;                   // of the object that stands for the town once placed
};

class TXFraction
{
public:
  String PlayerName, LangKey;
  TXTownList Towns;
};

class TXFractionList : public TXGlobalList<TXFraction>
{
public:
  // The town types the towns bind to (the generator's); nullptr: none.
  TXTownTypeCollection* TownTypes() const { return FTownTypes; }
  void SetTownTypes(TXTownTypeCollection* AValue) { FTownTypes = AValue; }
  // A missing file changes nothing and binds nothing; raises Exception naming the file when it is
  // not a property-tree document. Otherwise "Countries", when present, replaces the countries, then
  // every town, custom village and custom castle is bound to its type.
  void LoadFromFile(const String& AFileName);
  void Bind();

private:
  TXTownTypeCollection* FTownTypes = nullptr;   // not owned
};
