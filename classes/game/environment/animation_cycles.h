// animation_cycles.h - animation cycles: named entries of items, each an animation played a number of
// times or an action (start track-point movement, switch to a movement preset, run a state), with
// transition entries between any two entries, and random-choice entries among other entries. A
// cycles list holds one object type's entries as a square matrix (cell [i][i] the entry i, cell
// [a][b] the transition from a to b); the animations library names every cycles list of the project.
// Also the game's global random generator, which game objects, replays and the network share.
//
// The library owns its lists, a list its entries, an entry its items. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/environment/track_point_preset.h"
#include "qvrbase/core/enum_names.h"
#include "rtl/exceptions.h"

class TQVRParserStruct;
class TXAnimationCycles;
class TXAnimationCyclesList;
class TXAnimationsLibrary;

// ---- the global generator: seed := (seed * 9301 + 49297) mod 233280, in 64 bits
Single GlobalRandom();                         // the next seed / 233280, in [0, 1)
Single NextGlobalRandom();                     // the same step, halved: [0, 0.5)
Integer GlobalRandomRange(Integer AN);         // Round(GlobalRandom * n)
// seed := a mod 233280; answers a div 233280.
Integer SetGlobalRandomSeed(Integer ASeed);
Integer GetGlobalRandomSeed();

// A cycles-list file a person chose that does not read as one.
class EAnimationCyclesData : public Exception { public: using Exception::Exception; };

enum TXAnimationCycleItemAction : Byte { actAnimation, actTrackPoint, actTrackPointPreset, actExecuteState };
enum TXAnimationCyclesOption : Byte { acoSkipActions, acoRandomCycle, acoRandomFrame, acoSmoothAnimation };
inline constexpr Byte XCyclesOption(TXAnimationCyclesOption A) { return Byte(1u << A); }

class TXAnimationCycleItem
{
public:
  explicit TXAnimationCycleItem(TXAnimationCycles* AOwner = nullptr);
  virtual ~TXAnimationCycleItem() = default;
  TXAnimationCycleItem(const TXAnimationCycleItem&) = delete;
  TXAnimationCycleItem& operator=(const TXAnimationCycleItem&) = delete;

  // The action, steps, names, mode and cached index (not the owner nor the preset's name).
  virtual void Assign(const TXAnimationCycleItem& ASource);

  TXAnimationCycles* Owner() const { return FOwner; }
  const String& AnimationName() const { return FAnimationName; }
  void SetAnimationName(const String& AValue);
  Integer NumberCycle() const { return FNumberCycle; }
  void SetNumberCycle(Integer AValue);
  TXAnimationCycleItemAction Action() const { return FAction; }
  // Back to actAnimation inside a random-choice entry.
  void SetRandomMode(TXAnimationCycleItemAction AValue);
  const String& TrackPointPreset() const { return FTrackPointPreset; }
  void SetTrackPointPreset(const String& AValue);
  // The preset by name in the library's track points, cached; nil when none.
  const TXTrackPointPreset* GetPreset(const TXTrackPointLibrary* ALibrary) const;
  // The animation's index through AResolve, cached (-1 when the actor lacks it).
  // AResolve: any callable of the TXAnimationIndexOf signature (a lambda is called without wrapping).
  template <class TResolve> Integer GetAnimationIndex(const TResolve& AResolve) const
  {
    if (FAnimationIndex < 0 && !FAnimationName.empty())
      FAnimationIndex = AResolve(FAnimationName);
    return FAnimationIndex;
  }

  Single TrackPointMoveStep = 0, TrackPointTurnStep = 0;
  String TrackPointIdleName;
  String ExecuteStateName;
  TXMovementMode TrackPointMode = mmNone;

  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

protected:
  TXAnimationCycles* FOwner;                   // not owned
  String FAnimationName;
  Integer FNumberCycle = 1;
  mutable Integer FAnimationIndex = -1;
  TXAnimationCycleItemAction FAction = actAnimation;
  String FTrackPointPreset;
  mutable const TXTrackPointPreset* FPreset = nullptr;
};

// An entry: its own fields are its global item, run when the entry starts.
class TXAnimationCycles : public TXAnimationCycleItem
{
public:
  explicit TXAnimationCycles(TXAnimationCyclesList* AList);
  ~TXAnimationCycles() override;

  const String& Name() const { return FName; }
  void SetName(const String& AValue);          // renames through the owning list
  String From;                                 // a transition's source entry
  String DisplayName() const;                  // From "<->" Name for a transition
  Integer Column = 0;
  TXAnimationCyclesList* List() const { return FList; }
  Byte Options = XCyclesOption(acoSkipActions) | XCyclesOption(acoSmoothAnimation);
  bool HasOption(TXAnimationCyclesOption A) const { return (Options & XCyclesOption(A)) != 0; }
  bool CyclesList() const { return FCyclesList; }
  void SetCyclesListMode(bool AValue);         // every action back to actAnimation

  // ---- items (owned)
  TXAnimationCycleItem* InsertCycleItem(Integer AIndex);   // appends when out of range
  TXAnimationCycleItem* GetCycle(Integer AIndex) const     // nil outside the list
  {
    return AIndex >= 0 && AIndex < GetCycleCount() ? FItems[size_t(AIndex)].get() : nullptr;
  }
  Integer GetCycleCount() const { return Integer(FItems.size()); }
  Integer IndexOfCycleItem(const TXAnimationCycleItem* AItem) const;
  void RemoveCycleItem(Integer AIndex);
  void ExchangeCycleItems(Integer A, Integer B);
  // Sum of NumberCycle over the animation items.
  Integer TotalWeight() const;
  void MarkWeightDirty() { FWeightDirty = true; }
  // A weighted random start: the item index and its repeat count (0 and 1 when none is reached).
  void PickStartItem(Integer& AIndex, Integer& ARepeat) const;

  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Written to a list file: it has items or a global action.
  bool Stored() const { return !FItems.empty() || FAction != actAnimation; }

private:
  friend class TXAnimationCyclesList;
  String FName;
  TXAnimationCyclesList* FList;                // not owned
  std::vector<std::unique_ptr<TXAnimationCycleItem>> FItems;
  bool FCyclesList = false;
  mutable Integer FTotalWeight = 0;
  mutable bool FWeightDirty = true;
};

class TXAnimationCyclesList
{
public:
  explicit TXAnimationCyclesList(TXAnimationsLibrary* ALibrary = nullptr);
  ~TXAnimationCyclesList();
  TXAnimationCyclesList(const TXAnimationCyclesList&) = delete;
  TXAnimationCyclesList& operator=(const TXAnimationCyclesList&) = delete;

  String Name;
  const String& FileName() const { return FFileName; }
  // Only the name: nothing is loaded or written.
  void SetFileName(const String& AName) { FFileName = AName; }
  TXAnimationsLibrary* Library() const { return FLibrary; }

  Integer GetCount() const { return Integer(FCells.size()); }
  TXAnimationCycles* GetCycles(Integer AIndex) const;              // cell [i][i]
  TXAnimationCycles* GetTransitionCycles(Integer AFrom, Integer ATo) const;
  TXAnimationCycles* FindCycles(const String& AName) const;
  Integer IndexOfCycles(const String& AName) const;                 // any case; -1 when none or empty
  TXAnimationCycles* AddCycles();                                  // "Name<n>"
  TXAnimationCycles* FindOrCreate(const String& AFrom, const String& AName);
  void DeleteRow(Integer AIndex);
  void RemoveCycles(TXAnimationCycles* AEntry);
  void ExchangeRows(Integer A, Integer B);
  void RenameRow(Integer AIndex, const String& AName);
  void Clear();
  void MarkNamesDirty() { FNamesDirty = true; }

  // The file: one section, a child "*" per stored cell. Loading keeps the given name; saving stores
  // the name relative to the program folder. Names outside the program folder are refused (False).
  bool LoadFromFile(const String& AFileName);
  bool LoadFromParser(const TQVRParserStruct* ASection);
  bool SaveToFile(const String& AFileName);
  // The text SaveToFile writes.
  String SaveToText() const;
  // A person's file, read as LoadFromFile reads it but all or nothing and wherever it lies: throws
  // EAnimationCyclesData naming the file when it is missing, its text does not parse, it holds no
  // section or more entries than cMaxReadCycles; the list is unchanged then. Keeps the name given.
  void ReadFromFile(const String& AFileName);
  static constexpr Integer cMaxReadCycles = 1024;

private:
  TXAnimationCycles*& Cell(Integer ARow, Integer AColumn) { return FCells[size_t(ARow)][size_t(AColumn)]; }
  TXAnimationsLibrary* FLibrary;               // not owned
  String FFileName;
  std::vector<std::vector<TXAnimationCycles*>> FCells;   // owned
  mutable std::vector<std::pair<String, Integer>> FNames;
  mutable bool FNamesDirty = true;
};

class TXAnimationsLibrary : public TPersistent
{
public:
  TXAnimationsLibrary();
  ~TXAnimationsLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXTrackPointLibrary* TrackPointLibrary() const { return FTrackPoints; }
  void SetTrackPointLibrary(TXTrackPointLibrary* AValue) { FTrackPoints = AValue; }

  TXAnimationCyclesList* AddCyclesList(const String& AName);
  void DeleteCyclesList(Integer AIndex);
  void DeleteCyclesList(const TXAnimationCyclesList* AList);   // nothing for one of no library's
  TXAnimationCyclesList* GetCyclesList(Integer AIndex) const;      // nil outside the list
  TXAnimationCyclesList* FindCyclesList(const String& AName) const; // any case, last first
  Integer GetCount() const { return Integer(FLists.size()); }
  // The library's own list (emptied by Clear).
  TXAnimationCyclesList* OwnList() const { return FOwn.get(); }
  void Clear();
  const String& FileName() const { return FFileName; }
  // One section per list: "Name" and "FileName" (program-relative, backslashes).
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName);
  // The lists (names, file names and cycles as their files hold them), the own list and the file
  // name; the track point library stays.
  void Assign(const TXAnimationsLibrary& ASource);
  void Assign(const TPersistent* ASource) override;

private:
  std::vector<std::unique_ptr<TXAnimationCyclesList>> FLists;
  std::unique_ptr<TXAnimationCyclesList> FOwn;
  TXTrackPointLibrary* FTrackPoints = nullptr; // not owned
  String FFileName;
};

// A name made relative to the program folder with backslashes (".\data\x.cfg"); a name outside it
// stays as given.
String XProgramRelativeName(const String& AFileName);
// A name from content that resolves inside the program folder.
bool XInsideProgramFolder(const String& AFileName);

String AnimationCycleItemActionToStr(TXAnimationCycleItemAction AValue);
