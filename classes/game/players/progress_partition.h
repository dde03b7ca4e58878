// progress_partition.h - a player's game objects, filed into sections by the interval of their state
// machine. Each section updates its objects once an interval in passes that walk its list from the
// end, at most 1000 objects a frame, resuming where the last slice stopped; so a frame's cost stays
// bounded however many objects a map holds. The partition is also the player's list of objects.
// The player owns its partition, the partition its sections; objects are not owned. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"

class TXDateTimeManager;
class TXGameObject;
class TXPlayer;
class TXProgressPartition;

// The most objects one ordinary slice of a section reaches.
inline constexpr Integer cProgressSliceSize = 1000;

// The indices the last Advance of a section ran, From down to To (From = -1: none ran), and the
// progress times its objects were handed; Refiled when it was the re-filing pass, which is not
// limited to a slice.
struct TXSectionSlice
{
  Integer From = -1, To = -1;
  bool Refiled = false;
  TQVRProgressTimes Times{0, 0};
};

// What a section has gathered toward its next pass, and where an open pass stands: a saved game
// keeps it, so that a loaded game ticks on as the saved one would have.
struct TXSectionPhase
{
  Single DeltaTime = 0;
  TQVRProgressTimes Accumulated{0, 0};
  Integer Cursor = 0;
};

// A partition's ticks as a saved game keeps them: its sections in their order, each with its
// objects (indices in the partition's list, in the section's order) and its phase.
struct TXSavedSection
{
  Integer Interval = 0;
  TXSectionPhase Phase;
  std::vector<Integer> Objects;
};
struct TXSavedTicks
{
  Single AutoClearDeltaTime = 0;
  bool UpdateSection = true;
  std::vector<TXSavedSection> Sections;
};

class TXProgressSection
{
public:
  TXProgressSection(TXProgressPartition* APartition, Integer AInterval);
  ~TXProgressSection();                        // the objects lose their section
  TXProgressSection(const TXProgressSection&) = delete;
  TXProgressSection& operator=(const TXProgressSection&) = delete;

  // One frame: gathers F * delta * 1000 / Interval; above 1.0 a pass opens at the end of the list and
  // runs a slice each frame until it reaches the start. Nothing for an Interval below 1.
  void Advance(const TQVRProgressTimes& ATimes);
  // Takes the object out of its previous section first.
  void AddGameObject(TXGameObject* AObject);
  void RemoveGameObject(TXGameObject* AObject);
  void DeleteGameObject(Integer AIndex);
  void Clear();                                // the last first
  Integer GetCount() const { return Integer(FObjects.size()); }
  TXGameObject* GetGameObject(Integer AIndex) const;   // nil outside the list

  Integer Interval() const { return FInterval; }
  TXProgressPartition* Partition() const { return FPartition; }
  Single DeltaTime() const { return FDeltaTime; }
  Integer Cursor() const { return FCursor; }   // above 0 while a pass is open
  const TXSectionSlice& LastSlice() const { return FLastSlice; }
  TXSectionPhase Phase() const { return {FDeltaTime, FAccumulated, FCursor}; }
  void SetPhase(const TXSectionPhase& AValue);

private:
  TXProgressPartition* FPartition;             // owner
  Integer FInterval;
  std::vector<TXGameObject*> FObjects;         // not owned
  Single FDeltaTime = 0;
  TQVRProgressTimes FAccumulated{0, 0};        // the frames since the last slice
  Integer FCursor = 0;
  TXSectionSlice FLastSlice;
};

class TXProgressPartition
{
public:
  explicit TXProgressPartition(TXPlayer* APlayer);
  ~TXProgressPartition();                      // ClearSections
  TXProgressPartition(const TXProgressPartition&) = delete;
  TXProgressPartition& operator=(const TXProgressPartition&) = delete;

  // One frame: the periodic removal of empty sections, then every section from the last to the first.
  void Advance(const TQVRProgressTimes& ATimes);

  // ---- the objects, in the order they were added
  // Takes the object from another player's partition first, files it in the section of its interval
  // (again: this is how a change of interval or activity takes effect) and appends it unless listed.
  Integer AddGameObject(TXGameObject* AObject);
  void RemoveGameObject(TXGameObject* AObject);
  void DeleteGameObject(Integer AIndex);       // the object leaves its section and the list
  TXGameObject* GetGameObject(Integer AIndex) const;   // nil outside the list
  Integer GetGameObjectCount() const { return Integer(FObjects.size()); }
  Integer IndexOfGameObject(const TXGameObject* AObject) const;
  TXGameObject* FindByCustomName(const String& AName) const;   // the first in any case; nil when none

  // ---- sections
  TXProgressSection* GetSection(Integer AIndex) const;   // nil outside the list
  Integer GetSectionCount() const { return Integer(FSections.size()); }
  TXProgressSection* FindSection(Integer AInterval) const;
  TXProgressSection* AddSection(Integer AInterval);
  TXProgressSection* GetOrAddSection(Integer AInterval);
  void DeleteSection(Integer AIndex);
  // Frees every section (the last first) and empties the objects list.
  void ClearSections();
  void DeleteEmptySections();
  // The state-machine interval of an object that ticks by itself (enabled, and always or while
  // active), else 0: section 0 never runs.
  static Integer SectionIntervalOf(const TXGameObject* AObject);

  TXPlayer* Player() const { return FPlayer; }
  TXDateTimeManager* GetDateTimeManager() const;
  // A one-shot request: the next pass of a section re-files its objects.
  bool UpdateSection = true;
  // Empty sections are deleted every AutoClearInterval milliseconds of scaled time.
  bool AutoClearSection = true;
  Integer AutoClearInterval() const { return FAutoClearInterval; }
  // 0 or less freezes every object of the player while AutoClearSection is on (logged).
  void SetAutoClearInterval(Integer AValue);
  Single AutoClearDeltaTime() const { return FAutoClearDeltaTime; }

  // The sections, their order, objects and phases, as a saved game keeps them.
  TXSavedTicks SavedTicks() const;
  // Builds the sections again as ATicks has them (its indices checked by the reader); an object of
  // the list that no section names is filed by its interval.
  void RestoreTicks(const TXSavedTicks& ATicks);

private:
  TXPlayer* FPlayer;                           // owner
  std::vector<std::unique_ptr<TXProgressSection>> FSections;
  std::vector<TXGameObject*> FObjects;         // not owned
  Integer FAutoClearInterval = 60000;
  Single FAutoClearDeltaTime = 0;
};
