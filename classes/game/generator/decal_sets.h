// decal_sets.h - the recipes of roads and rivers drawn as chains of decals: the road recipes and the
// river recipes with their subsets and transition decals, each read from a property-tree library and
// bound to the decal definitions of the project's decal collection; and the manager that owns both
// libraries, draws the random numbers of every chain, lays road chains and keeps the output of the
// last chain. Lists own their entries; entries refer to the collection's definitions, and the output
// lists to the map's decals, owning neither. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/terrain/pattern_freqs.h"
#include "qvrbase/core/vector_types.h"

class TAffineVectorList;
class TQVRParserStruct;
class TStream;
class TXDecal;
class TXDecalCollection;
class TXBridgeInfo;
class TXDecalManager;
class TXGlobalMapGenerator;
class TXProject;

// A list that owns its items: the item at an index, nullptr outside.
template <class TItem> class TXOwningList
{
public:
  Integer Count() const { return Integer(FItems.size()); }
  TItem* GetItem(Integer AIndex) const { return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr; }
  TItem* Add(std::unique_ptr<TItem> AItem)
  {
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
  }
  TItem* Add() { return Add(std::make_unique<TItem>()); }
  void Clear() { FItems.clear(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TItem>> FItems;
};

// One decal entry of a recipe. Lengths are in decal units before the recipe's Scale, angles in
// degrees. Laid reversed (turned by 180 degrees), an entry reads every start value from the end one.
class TXDecalInfo
{
public:
  TXDecalInfo() = default;
  virtual ~TXDecalInfo() = default;
  TXDecalInfo(const TXDecalInfo&) = delete;
  TXDecalInfo& operator=(const TXDecalInfo&) = delete;

  String Name;                                 // a definition of the decal collection
  Single StartShift = 0, EndShift = 0;         // sideways offsets of the joints on a straight run
  Single StartDepth = 0, EndDepth = 0;         // how far the joints lie inside the decal
  Single StartTurnShift = 0, EndTurnShift = 0, StartTurnDepth = 0, EndTurnDepth = 0;   // while turning
  Single StartAngle = 0, EndAngle = 0;         // bend of the image at its ends
  Single MaxRandomAngle = 0;                   // largest random change of heading on a straight run
  bool Switch = false;                         // may be laid reversed to bend the other way
  Single Frequency = 0;                        // weight in random choices

  // The definition bound to Name, nullptr when the name is unknown (such an entry is never laid),
  // and the collection item's own name, which the map's decals are made by.
  TXDecal* Decal() const { return FDecal; }
  const String& DecalName() const { return FDecalName; }
  // Binds Name in the collection ignoring case; false (unbound) when no item has it.
  bool Bind(const TXDecalCollection* ACollection);
  // Bound to a definition whose length along the chain is positive.
  bool Usable() const;

  Single GetStartShift(bool AReversed) const { return AReversed ? -EndShift : StartShift; }
  Single GetEndShift(bool AReversed) const { return AReversed ? -StartShift : EndShift; }
  Single GetStartDepth(bool AReversed) const { return AReversed ? EndDepth : StartDepth; }
  Single GetEndDepth(bool AReversed) const { return AReversed ? StartDepth : EndDepth; }
  Single GetStartTurnShift(bool AReversed) const { return AReversed ? -EndTurnShift : StartTurnShift; }
  Single GetEndTurnShift(bool AReversed) const { return AReversed ? -StartTurnShift : EndTurnShift; }
  Single GetStartTurnDepth(bool AReversed) const { return AReversed ? EndTurnDepth : StartTurnDepth; }
  Single GetEndTurnDepth(bool AReversed) const { return AReversed ? StartTurnDepth : EndTurnDepth; }
  Single GetStartAngle(bool AReversed) const { return AReversed ? EndAngle : StartAngle; }
  Single GetEndAngle(bool AReversed) const { return AReversed ? StartAngle : EndAngle; }

  // Each value under its own key; a missing key keeps the value.
  virtual void LoadFromParserStruct(const TQVRParserStruct* ANode);
  virtual void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  TXDecal* FDecal = nullptr;                   // not owned: the collection's
  String FDecalName;
};

class TXDecalInfoList : public TXOwningList<TXDecalInfo>
{
};

// One road recipe.
class TXDecalSet
{
public:
  String Name;                                 // looked up ignoring case
  Single CriticalDist = 0;                     // the chain closes this close (times Scale) to its end
  Single TurnStep = 0;                         // least heading change per decal while turning
  Single MaxTurnStep = 0;                      // a corner needing larger steps is not turned
  Single Scale = 1;                            // of every decal and length of the recipe
  Single CircularAngle = 180;                  // kept; no road chain uses it
  Single BreakLineDist = 3.4e38f;              // longer segments (times Scale) get jittered points
  Single BreakLineShift = 0;                   // largest sideways jitter of those points
  Single StraightDist = 0;                     // from a segment's ends the jitter grows over this
  Single MaxConnectAngle = 0;                  // for the global map's town roads
  TXDecalInfoList DecalInfos;                  // the body of the chain
  TXDecalInfo EndDecalInfo;                    // laid at both ends when bound

  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
};

// The decal collection recipes resolve names in; the project fills it when it binds the manager.
using TXDecalCollectionQuery = std::function<TXDecalCollection*()>;

// A recipe library: the recipes are the children of one key of a property-tree document's first
// section, bound to the decal collection of the project once read.
template <class TRecipe> class TXRecipeLibrary : public TXOwningList<TRecipe>
{
public:
  virtual ~TXRecipeLibrary() = default;
  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  void SetDecalCollectionQuery(TXDecalCollectionQuery AQuery) { FCollection = std::move(AQuery); }

  // A missing file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  // A document with a first section replaces the recipes and binds them (when a collection is
  // there); one without leaves them. False, the recipes as they were, when the text does not parse.
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  virtual void BindDecals(const TXDecalCollection* ACollection) = 0;

protected:
  explicit TXRecipeLibrary(const char* AKey) : FKey(AKey) {}

private:
  const char* FKey;                            // "DecalSetList", "RiverDecalSetList"
  TXProject* FProject = nullptr;               // not owned
  TXDecalCollectionQuery FCollection;
};

// The road recipe library: the children of "DecalSetList".
class TXDecalSetList : public TXRecipeLibrary<TXDecalSet>
{
public:
  TXDecalSetList() : TXRecipeLibrary("DecalSetList") {}
  TXDecalSet* FindByName(const String& AName) const;   // ignoring case
  // Binds every entry and each recipe's end entry (for a recipe with entries), logging
  // "Decal <name> doesn't exist!!!" for each miss.
  void BindDecals(const TXDecalCollection* ACollection) override;
};

class TXRiverDecalInfo : public TXDecalInfo
{
};

class TXRiverDecalInfoList : public TXOwningList<TXRiverDecalInfo>
{
public:
  // The entry of the largest Frequency (the first of equals); nullptr for an empty list.
  TXRiverDecalInfo* GetMostFrequent() const;
};

// A decal that joins two river stretches.
class TXTransitionDecalInfo : public TXRiverDecalInfo
{
public:
  Single Scale = 1;
  Integer StartRiverColor = 0, EndRiverColor = 0;   // the colour keys of the stretches it joins
  // The straight-run keys, "Scale" and the two colours (no turn keys, no "Frequency").
  void LoadFromParserStruct(const TQVRParserStruct* ANode) override;
  void SaveToParserStruct(TQVRParserStruct* ANode) const override;
};

class TXTransitionDecalSet : public TXOwningList<TXTransitionDecalInfo>
{
};

// One kind of river stretch. Colours are keys R + G x 256 + B x 65536 of the river map.
class TXRiverDecalSubset
{
public:
  String Name;
  Single CriticalDist = 0, TurnStep = 0, MaxTurnStep = 0, Scale = 1;
  Single CircularAngle = 180;
  Single MergePointsDistance = 0;
  Integer RiverColor = -1;
  TXRiverDecalInfoList DecalInfos;
  Integer StartRiverColor = -1;                // of a river's source, -1 when the subset has none
  TXRiverDecalInfoList StartDecalList;
  Integer DeltaRiverColor = -1;                // of a river's mouth
  TXRiverDecalInfoList DeltaDecalList;
  TXBridgePatternFreqs Bridges;

  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
};

class TXRiverDecalSet : public TXOwningList<TXRiverDecalSubset>
{
public:
  String Name;
  TXTransitionDecalSet TransitionDecals;

  TXRiverDecalSubset* GetSubset(Integer AIndex) const { return GetItem(AIndex); }
  TXRiverDecalSubset* FindSubsetByColor(Integer AColor) const;
  Integer IndexOfSubsetByColor(Integer AColor) const;   // -1 when none

  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
};

// The river recipe library: the children of "RiverDecalSetList".
class TXRiverDecalSetList : public TXRecipeLibrary<TXRiverDecalSet>
{
public:
  TXRiverDecalSetList() : TXRecipeLibrary("RiverDecalSetList") {}
  TXRiverDecalSet* FindByName(const String& AName) const;   // exact name
  // Over the sets, in each subset its body, start and delta lists: the first entry of exactly that name.
  TXRiverDecalInfo* FindDecalInfo(const String& AName) const;
  bool IsStartDecalInfo(const TXRiverDecalInfo* AInfo) const;
  // Binds the three lists of every subset (logging misses) and the transition decals (silently).
  void BindDecals(const TXDecalCollection* ACollection) override;
};

// A decal a chain laid, as the chain's observer sees it.
struct TXLaidDecal
{
  TXDecal* Decal = nullptr;                    // not owned: the map's
  TXDecalInfo* Info = nullptr;
  bool Reversed = false;
};

class TXDecalSetManager
{
public:
  TXDecalSetManager();
  ~TXDecalSetManager();
  TXDecalSetManager(const TXDecalSetManager&) = delete;
  TXDecalSetManager& operator=(const TXDecalSetManager&) = delete;

  TXProject* Project() const { return FProject; }
  // Stores a project other than the current one here and in both libraries.
  void SetProject(TXProject* AValue);
  // The project's decal collection (names) and the map's decal manager (where chains lay decals).
  void SetDecalCollectionQuery(TXDecalCollectionQuery AQuery);
  void SetDecalManagerQuery(std::function<TXDecalManager*()> AQuery) { FDecalManager = std::move(AQuery); }
  TXDecalSetList* DecalSetList() const { return FDecalSetList.get(); }
  TXRiverDecalSetList* RiverDecalSetList() const { return FRiverDecalSetList.get(); }
  TXGlobalMapGenerator* GlobalMapGenerator() const { return FGlobalMapGenerator; }
  void SetGlobalMapGenerator(TXGlobalMapGenerator* AValue) { FGlobalMapGenerator = AValue; }

  // ---- random numbers: key := key x 64525 + 1013904223 mod 2^32, value key / 2^32 as a single ----
  // The manager's own key, drawn once from the process-wide generator below 2147483647.
  Int64 RandKey = 0;
  // The key the draws step: the global map generator's while a project is bound, else RandKey.
  Int64& ActiveRandKey();
  // In [0, 1]; exactly 1 can occur.
  Single Random();
  // Trunc(Random x n): 0 .. n, n only when Random gives 1.
  Integer RandomInt(Integer AN);

  // ---- weighted choices: an entry with a bound decal of positive length, nullptr when none ----
  TXDecalInfo* PickDecalInfo(const TXDecalSet* ASet);
  TXDecalInfo* PickDecalInfoWeighted(const TXDecalSet* ASet, Single APower);
  TXRiverDecalInfo* PickRiverDecalInfo(const TXRiverDecalInfoList* AList);
  // The index of a bridge pattern of the subset by frequency; 0 when none reaches the draw.
  Integer PickBridgePattern(const TXRiverDecalSubset* ASubset);

  // ---- road chains (road_chains.cpp) ----
  // Inserts jittered points into the segments longer than Scale x BreakLineDist.
  void BreakLine(const TXDecalSet* ASet, TAffineVectorList& APoints);
  // Lays a road of the recipe ASetName along the polyline (edited in place: near duplicates removed,
  // jitter points inserted), continuing from AStartDecal and AStartInfo when both are given. Fills
  // the output lists with one entry per point; an unknown recipe, one without usable entries, or
  // fewer than two points lay nothing.
  void PutDecals(const String& ASetName, TAffineVectorList& APoints, TXDecal* AStartDecal, TXDecalInfo* AStartInfo,
                 bool AReversed);

  // ---- the global map's rivers (river_chains.cpp) and roads (road_bridges.cpp) ----
  // Lays one river of the recipe ASetName (exact name) along its key points (X, Z; Y the colour
  // key; edited in place: near duplicates removed), continuing from the river decal AStartIndex of
  // LaidRiverDecals when that index is valid (AReversed: that decal's reversed flag as its key point
  // keeps it), digging the bed into the bound generator's height delta and writing the river map.
  // Every decal laid is appended to LaidRiverDecals; the output lists and PlacedRiverIndices get one
  // entry per point whose segment was laid, the first point's flag being AReversed.
  void PutRiverDecals(const String& ASetName, TAffineVectorList& APoints, Integer AStartIndex, bool AStartIsSource,
                      bool AStartIsMouth, bool AEndIsSource, bool AEndIsMouth, bool AReversed, bool AWriteRiverMap);
  // Lays a road of the recipe ASetName that also judges it on the bound generator's grids: false
  // when a decal lies on too steep ground, in AStrict mode on the depth mask (a too steep decal then
  // ends the call), or a river crossing breaks the bridge rules. Adds the bridges it may to the
  // generator's list (BridgeAdded, LastBridge). The decals laid stay either way. AStartDecal and
  // AStartInfo, when both are given, continue the road from that decal as PutDecals does (its
  // heading reversed by AReversed); otherwise the first decal heads along AInitialDirection when it
  // has a length, else along the first segment. AReversed is the first point's flag.
  bool PutRoadDecals(const String& ASetName, TAffineVectorList& APoints, TXDecal* AStartDecal, TXDecalInfo* AStartInfo,
                     const TVector3f& AInitialDirection, bool AReversed, bool AStrict, Single AStraightDistance);
  bool BridgeAdded = false;
  TXBridgeInfo* LastBridge = nullptr;          // not owned: the generator's
  // A river decal the river chains laid, with its entry and direction flag.
  struct TXRiverDecal
  {
    TXDecal* Decal = nullptr;                  // not owned: the map's
    TXRiverDecalInfo* Info = nullptr;          // not owned
    bool Reversed = false;
  };
  // Emptied by the river stage before its first chain; road chains cross these.
  std::vector<TXRiverDecal> LaidRiverDecals;
  std::vector<Integer> PlacedRiverIndices;     // the LaidRiverDecals index of each PlacedDecals entry

  // ---- the state and output of the last chain ----
  TXDecalInfo* LastInfo = nullptr;             // not owned
  bool Turning = false;
  std::vector<TXDecal*> PlacedDecals;          // not owned: the map's
  std::vector<TXDecalInfo*> PlacedInfos;       // not owned
  std::vector<TXRiverDecalInfo*> PlacedRiverInfos;
  std::vector<Integer> PlacedFlags;            // 1: the decal runs against the chain
  // Called for every decal a chain lays.
  std::function<void(const TXLaidDecal& ADecal)> OnDecalLaid;

private:
  // The entry of a weighted draw over AWeights (a uniform draw when they sum to 0), replaced by the
  // first usable entry when it is not usable.
  template <class TList, class TWeight> auto PickWeighted(const TList& AList, TWeight AWeight) -> decltype(AList.GetItem(0));
  TXDecal* LayDecal(TXDecalInfo* AInfo, Single AScale, const TVector3f& APosition, const TVector3f& AHeading, bool AReversed);

  TXProject* FProject = nullptr;               // not owned
  TXGlobalMapGenerator* FGlobalMapGenerator = nullptr;   // not owned
  std::function<TXDecalManager*()> FDecalManager;
  std::unique_ptr<TXDecalSetList> FDecalSetList;
  std::unique_ptr<TXRiverDecalSetList> FRiverDecalSetList;
};
