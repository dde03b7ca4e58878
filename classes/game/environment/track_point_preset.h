// track_point_preset.h - movement presets of the project's track-point library: a preset's turning,
// strafing and speed limits with its idle and walking animations, and its move infos, sorted by
// MoveStep, each covering the move steps from its own up to the next one's with its turning radius,
// animation speed range, acceleration and animations. Animations are named as in the owner's actor;
// an index getter resolves a name once through the caller's actor and caches it in the preset, so all
// objects that share a preset are expected to share the order of their actor animations.
//
// The library owns its presets, a preset its move infos; track points refer to presets. Main thread.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRParserStruct;
class TXTrackPointPreset;

// An actor's animation index by name, -1 when it has none (the game object answers for its actor).
using TXAnimationIndexOf = std::function<Integer(const String& AName)>;

// A name with its resolved index, re-resolved whenever the name changed or it resolved to nothing.
struct TXAnimationNameCache
{
  Integer Get(const String& AName, const TXAnimationIndexOf& AResolve) const;
  mutable String Resolved;
  mutable Integer Index = -1;
};

struct TXTrackPointMoveInfo
{
  const TXTrackPointPreset* Preset = nullptr;  // the owner, set by the preset's sort and add
  Integer Index = -1;                          // position in the preset after sorting
  Single MoveStep = 0;                         // the sort key: the move step it starts at
  Single TurnRadius = 0;
  Single IntervalMin = 0.5f, IntervalMax = 1.5f;   // the range of the animation speed factor
  Single AccelStart = 0, AccelStop = 0;        // speed change per move interval
  Single MaxTurnAngle = 70;                    // degrees
  Single End = std::numeric_limits<Single>::infinity();   // the next one's MoveStep
  String AnimCycle, AnimStart, AnimStop, AnimInc, AnimDec, AnimTLeft, AnimTRight;

  enum TAnim { maCycle, maStart, maStop, maInc, maDec, maTLeft, maTRight, maCount };
  // The index of that animation through AResolve, cached.
  Integer GetAnimIndex(TAnim AAnim, const TXAnimationIndexOf& AResolve) const;
  Integer GetAnimCycleIndex(const TXAnimationIndexOf& AResolve) const { return GetAnimIndex(maCycle, AResolve); }
  // The move info after (before) it in its preset; itself when it is the last (first) or has none.
  const TXTrackPointMoveInfo* GetNext() const;
  const TXTrackPointMoveInfo* GetPrevious() const;
  // Missing keys keep the current values.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  const String& AnimName(TAnim AAnim) const;
  mutable std::array<TXAnimationNameCache, maCount> Cache;
};

class TXTrackPointPreset
{
public:
  TXTrackPointPreset() = default;
  // Copies re-own their move infos.
  TXTrackPointPreset(const TXTrackPointPreset& AOther);
  TXTrackPointPreset& operator=(const TXTrackPointPreset& AOther);

  String Name = "noname";
  Single MaxTurnAngle = 0;                     // degrees; beyond it the walk starts with an idle turn
  Single MaxStrafeDist = 0, StrafeMoveStep = 0;
  Single MinMoveStep = 0, MaxMoveStep = 0;
  bool ZeroStart = false;                      // a walk starts at the first info's speed
  Single SlowSpeedDist = 0;
  String AnimIdleTurnLeft, AnimIdleTurnRight, AnimIdle, AnimIdleStop, AnimForward, AnimBackward, AnimLeft, AnimRight;
  std::vector<TXTrackPointMoveInfo> Items;     // by MoveStep, rising, after SortMoveInfos

  enum TAnim { paIdleTurnLeft, paIdleTurnRight, paIdle, paIdleStop, paForward, paBackward, paLeft, paRight, paCount };
  Integer GetAnimIndex(TAnim AAnim, const TXAnimationIndexOf& AResolve) const;
  Integer GetAnimIdleIndex(const TXAnimationIndexOf& AResolve) const { return GetAnimIndex(paIdle, AResolve); }

  // ---- move infos
  TXTrackPointMoveInfo* AddMoveInfo();
  void DeleteMoveInfo(Integer AIndex);         // nothing outside the list
  const TXTrackPointMoveInfo* GetMoveInfo(Integer AIndex) const;   // nil outside the list
  Integer GetMoveInfoCount() const { return Integer(Items.size()); }
  bool HasMoveInfos() const { return !Items.empty(); }
  Integer IndexOfMoveInfo(const TXTrackPointMoveInfo* AInfo) const;
  void Clear() { Items.clear(); }
  // Ascending MoveStep (equal ones keep their order); then each one's end and index.
  void SortMoveInfos();
  // Clears the move infos first; missing keys keep the current values; sorts at the end.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  const String& AnimName(TAnim AAnim) const;

private:
  void Reown();
  mutable std::array<TXAnimationNameCache, paCount> FCache;
};

class TXTrackPointLibrary : public TPersistent
{
public:
  TXTrackPointLibrary() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TXTrackPointPreset* AddPreset();
  void DeletePreset(Integer AIndex);           // nothing outside the list
  TXTrackPointPreset* GetPreset(Integer AIndex) const;   // nil outside the list
  Integer GetPresetCount() const { return Integer(FPresets.size()); }
  // Any case, searched from the last preset to the first; nil when none.
  TXTrackPointPreset* FindPreset(const String& AName) const;
  Integer IndexOfPreset(const TXTrackPointPreset* APreset) const;
  void Clear() { FPresets.clear(); }
  const String& FileName() const { return FFileName; }
  // The presets of the document's first section, one child each. A missing file changes nothing;
  // one that does not parse or holds no section empties the library. False for both.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromParser(const TQVRParserStruct* ASection);
  bool SaveToFile(const String& AFileName);
  // The presets and the file name.
  void Assign(const TXTrackPointLibrary& ASource);
  void Assign(const TPersistent* ASource) override;

private:
  std::vector<std::unique_ptr<TXTrackPointPreset>> FPresets;
  String FFileName;
};
