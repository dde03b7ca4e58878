// triggers.h - the map's timed script events: a manager the cadencer progresses, holding named triggers,
// each with its own state machine and a list of events (one-shot, continuous, periodic) that switch the
// machine to a state and run it when due; their binary form (in maps and trigger files) and their text
// form. The manager owns its triggers, a trigger its machine and events. A pass walks what was there
// when it began: triggers deleted meanwhile are freed when the pass ends and never run again, events
// deleted meanwhile are skipped. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/collection.h"

class TQVRParserStruct;
class TStream;
class TXDateTimeManager;
class TXStateMachine;
class TXTrigger;
class TXTriggerManager;

class TXTriggerEvent : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  // Named "Event%d" with its index in the collection.
  explicit TXTriggerEvent(TCollection* ACollection);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every stored field and the name as it stands; the run-time fields start again.
  void Assign(const TPersistent* ASource) override;
  // The name followed by " (OneShot ST=%g)", " (Continuous ST=%g ET=%g)" or " (Periodic ST=%g ET=%g P=%g)";
  // empty for another mode.
  String DisplayName() const override;

  const String& Name() const { return FName; }
  // Taken only when not empty and no event of the collection (this one included) has exactly that name.
  void SetName(const String& AValue);

  Double StartTime = 0;                        // seconds of cadencer time
  Double EndTime = 0;
  Double Period = 0;                           // milliseconds of game time
  Byte EventType = tetOneShot;                 // TXTriggerEventType; other values never fire
  Byte EventMode = temCadencer;                // TXTriggerEventMode; other values never tick
  String OnEventState;                         // an event without one never ticks
  bool Enabled = false;
  // Run time, not stored.
  Double Accumulator = 0;
  Integer FireCount = 0;

private:
  String FName;
};

class TXTriggerEvents : public TCollection
{
public:
  TXTriggerEvents();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXTriggerEvent* AddEvent() { return static_cast<TXTriggerEvent*>(Add()); }
  TXTriggerEvent* GetEvent(Integer AIndex) const;           // nil outside the collection
  TXTriggerEvent* FindByName(const String& AName) const;    // first in any case, nil when none
};

class TXTrigger
{
public:
  explicit TXTrigger(TXTriggerManager* AManager);
  ~TXTrigger();
  TXTrigger(const TXTrigger&) = delete;
  TXTrigger& operator=(const TXTrigger&) = delete;

  TXTriggerManager* Manager() const { return FManager; }
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  // Copies the machine into the trigger's own (states shared), resets it to its first state and makes
  // the trigger its owner.
  void SetStateMachine(const TXStateMachine* AMachine);
  TXTriggerEvents* TriggerEvents() const { return FTriggerEvents.get(); }
  void SetTriggerEvents(const TXTriggerEvents* AEvents);

  // One tick of every enabled event that has a state, from the last to the first.
  void Progress(const TQVRProgressTimes& ATimes);
  // Every enabled cadencer event with a state, from the last to the first, without a time test or count.
  void ExecuteEvents();
  // True once the manager let it go during a pass: it is freed when the pass ends.
  bool Deleted() const { return FDeleted; }

  String TriggerName;
  String TriggerDescription;
  bool Enabled = true;
  bool FreeEventOnEnd = false;                 // stored and edited only

private:
  friend class TXTriggerManager;
  void Tick(TXTriggerEvent* AEvent, const TQVRProgressTimes& ATimes);
  void Fire(TXTriggerEvent* AEvent, bool ACount);
  void OwnMachine();

  TXTriggerManager* FManager;                  // not owned
  std::unique_ptr<TXStateMachine> FStateMachine;
  std::unique_ptr<TXTriggerEvents> FTriggerEvents;
  bool FDeleted = false;
};

class TXTriggerManager : public TQVRCustomCadencedComponent
{
public:
  explicit TXTriggerManager(TComponent* AOwner);
  ~TXTriggerManager() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager; }
  void SetDateTimeManager(TXDateTimeManager* AValue) { FDateTimeManager = AValue; }
  // Whether the project the manager belongs to is in run mode; the project sets it. A manager
  // outside a project never runs: a tool that plays triggers stands in for the project with a query.
  void SetRunModeQuery(std::function<bool()> AQuery) { FRunModeQuery = std::move(AQuery); }
  bool InRunMode() const { return FRunModeQuery && FRunModeQuery(); }

  // A new enabled trigger named "Trigger%d" with its index, appended.
  TXTrigger* AddTrigger();
  void DeleteTrigger(Integer AIndex);          // nothing outside the list
  void RemoveTrigger(TXTrigger* ATrigger);
  void ClearTriggers();                        // last to first
  TXTrigger* GetTrigger(Integer AIndex) const; // nil outside the list
  Integer GetTriggerCount() const { return Integer(FTriggers.size()); }
  Integer IndexOfTrigger(const TXTrigger* ATrigger) const;
  TXTrigger* FindTrigger(const String& AName) const;   // the last of that name in any case

  // Nothing unless enabled and in run mode; then every enabled trigger from the last to the first.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // With the same two gates: every trigger's ExecuteEvents, from the last to the first.
  void ExecuteAllEvents();
  // The factor periodic events scale time by: the clock's, 1 without one.
  Single IntervalFactor() const;

  // Binary form: the trigger count, per trigger its name, description, flags, events and machine.
  void WriteToStream(TStream* AStream) const;
  // Replaces every trigger. Throws EReadError on a count or length the bytes left cannot hold or a
  // short stream; the triggers are then left as they were.
  void ReadFromStream(TStream* AStream);
  // Throws EFCreateError when the file cannot be created.
  void SaveToBinFile(const String& AFileName) const;
  // A missing file changes nothing.
  void LoadFromBinFile(const String& AFileName);
  // Text form: "TriggerManager" with one child "*" per trigger, then the manager's "Enabled".
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Frees every trigger, then reads them. Without a "TriggerManager" child Enabled stays as it was.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToTextFile(const String& AFileName) const;
  void LoadFromTextFile(const String& AFileName);

private:
  struct TPass;                                // the scope of a pass over the triggers
  void ReleaseTrigger(Integer AIndex);
  void FreeParked();

  std::vector<std::unique_ptr<TXTrigger>> FTriggers;
  std::vector<std::unique_ptr<TXTrigger>> FParked;   // deleted during a pass, freed after it
  Integer FPassDepth = 0;
  bool FEnabled = false;
  TXDateTimeManager* FDateTimeManager = nullptr;     // not owned
  std::function<bool()> FRunModeQuery;
};
