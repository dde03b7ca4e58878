// scenario.h - scenarios: recorded sequences of timed actions played back in order. An action
// switches the camera to a stored view, starts a camera track, or puts a group into a state with its
// formation settings, each followed by a state of the list's own state machine. While a scenario
// records, every group that enters a state flagged for scenario recording is captured as a group
// action stamped with the time since the previous one. The players object owns the list; the list
// owns its scenarios and its state machine, a scenario its actions. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/players/player.h"
#include "qvrbase/core/vector_types.h"

class TQVRParserStruct;
class TStream;
class TXDateTimeManager;
class TXPlayers;
class TXProject;
class TXScenario;
class TXScenarioList;
class TXStateMachine;


class TXAction
{
public:
  explicit TXAction(TXScenario* AScenario) : FScenario(AScenario) {}
  virtual ~TXAction() = default;
  TXAction(const TXAction&) = delete;
  TXAction& operator=(const TXAction&) = delete;
  // The class name actions are stored by.
  virtual const char* ClassName() const { return "TXAction"; }
  // DeltaTime and ScenarioStateName (not CanPlayImmediately); subclasses add their own fields from a
  // source of their class.
  virtual void Assign(const TXAction* ASource);
  virtual void WriteToStream(TStream* AStream) const;
  virtual void ReadFromStream(TStream* AStream);
  virtual void ReadFromParser(const TQVRParserStruct* AStruct);
  virtual void WriteToParser(TQVRParserStruct* AStruct) const;
  // Runs ScenarioStateName on the list's state machine, with this action as the machine's owner.
  virtual void Execute();

  TXScenario* Scenario() const { return FScenario; }
  bool CanPlayImmediately = true;
  Double DeltaTime = 0;                        // seconds after the previous action
  String ScenarioStateName;

private:
  TXScenario* FScenario;                       // not owned
};

// An action whose own field is one name, stored after the base fields and under its key in the
// text form; a source of the same class copies it.
class TXNamedAction : public TXAction
{
public:
  void Assign(const TXAction* ASource) override;
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
  void ReadFromParser(const TQVRParserStruct* AStruct) override;
  void WriteToParser(TQVRParserStruct* AStruct) const override;

protected:
  TXNamedAction(TXScenario* AScenario, const char* AKey) : TXAction(AScenario), FKey(AKey) {}
  virtual String& NameField() = 0;
  const String& NameField() const { return const_cast<TXNamedAction*>(this)->NameField(); }

private:
  const char* FKey;                            // the name's key in the text form
};

class TXActionCamera : public TXNamedAction
{
public:
  explicit TXActionCamera(TXScenario* AScenario) : TXNamedAction(AScenario, "CameraName") {}
  const char* ClassName() const override { return "TXActionCamera"; }
  // The camera view of that name applied to the game camera, then the base action.
  void Execute() override;
  String CameraName;

protected:
  String& NameField() override { return CameraName; }
};

class TXActionCameraTrack : public TXNamedAction
{
public:
  explicit TXActionCameraTrack(TXScenario* AScenario) : TXNamedAction(AScenario, "CameraTrackName") {}
  const char* ClassName() const override { return "TXActionCameraTrack"; }
  // The track of that name starts from its first point (once, when it was idle), then the base action.
  void Execute() override;
  String CameraTrackName;

protected:
  String& NameField() override { return CameraTrackName; }
};

class TXActionGroup : public TXAction
{
public:
  using TXAction::TXAction;
  const char* ClassName() const override { return "TXActionGroup"; }
  void Assign(const TXAction* ASource) override;
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;
  void ReadFromParser(const TQVRParserStruct* AStruct) override;
  void WriteToParser(TQVRParserStruct* AStruct) const override;
  // The group of that player gets the state target, the settings and the state; then the base action.
  void Execute() override;
  void RecordFromGroup(const TXGroup* AGroup);

  String GroupName, PlayerName, SMStateName;
  std::vector<String> SMVariables;             // "name=value" lines; kept, not restored
  bool GREnabled = false;
  String GRStateTargetObjectPlayerName, GRStateTargetObjectGroupName, GRStateTargetObjectCustomName;
  TXGroupSettings Settings;
};

class TXScenario
{
public:
  explicit TXScenario(TXScenarioList* AList) : FList(AList) {}
  ~TXScenario();
  TXScenario(const TXScenario&) = delete;
  TXScenario& operator=(const TXScenario&) = delete;

  TXScenarioList* List() const { return FList; }
  String ScenarioName;

  // AClassName: one of the four action classes, ignoring case; nullptr for another name.
  TXAction* AddAction(const String& AClassName);
  TXAction* InsertAction(Integer AIndex, const String& AClassName);
  void DeleteAction(Integer AIndex);
  void Clear();
  Integer ActionCount() const { return Integer(FActions.size()); }
  TXAction* GetAction(Integer AIndex) const;           // nullptr outside
  Integer IndexOfAction(const TXAction* AAction) const;
  Integer CurrentActionIndex() const { return FCurrentActionIndex; }
  void SetCurrentActionIndex(Integer AIndex);          // ignored outside the list
  TXAction* CurrentAction() const { return GetAction(FCurrentActionIndex); }
  void ShiftDeltaTimes(Integer AFirst, Integer ALast, Double ADelta);
  Integer ProgressPercent() const;

  TXScenarioProgressMode Mode() const { return FMode; }
  void SetMode(TXScenarioProgressMode AValue);
  void StartRecording();
  void ResumeRecording();
  void Stop();
  void BeginPlaying();
  void ResumePlaying();
  void EndPlaying() { FMode = TXScenarioProgressMode::spmNone; }
  Double Time() const { return FTime; }

  // Called by a group's state execution while this scenario records.
  void RecordGroupAction(const TXGroup* AGroup);
  void ClearRecordingGuard() { FRecordingGuard = false; }
  void Advance(const TQVRProgressTimes& ATimes);
  void PlayImmediately();

  void WriteToStream(TStream* AStream) const;
  // Throws EReadError for an action class other than the four, a count the stream cannot hold or a
  // stream that ends early; the scenario is then left as it was.
  void ReadFromStream(TStream* AStream, bool AAppend);
  void SaveToParser(TQVRParserStruct* AStruct) const;
  void LoadFromParser(const TQVRParserStruct* AStruct, bool AAppend);
  bool SaveToFile(const String& AFileName) const;
  void LoadFromFile(const String& AFileName, bool AAppend);

private:
  void Played();

  TXScenarioList* FList;                       // not owned
  std::vector<std::unique_ptr<TXAction>> FActions;
  bool FRecordingGuard = false;
  Double FTime = 0;
  TXScenarioProgressMode FMode = TXScenarioProgressMode::spmNone;
  Integer FCurrentActionIndex = 0;
};

class TXScenarioList
{
public:
  explicit TXScenarioList(TXPlayers* APlayers);
  ~TXScenarioList();
  TXScenarioList(const TXScenarioList&) = delete;
  TXScenarioList& operator=(const TXScenarioList&) = delete;

  TXPlayers* Players() const { return FPlayers; }
  // The players the group actions look their players up in (by name, ignoring case); not owned.
  void SetPlayerList(const std::vector<TXPlayer*>* AList) { FPlayerList = AList; }
  TXPlayer* FindPlayer(const String& AName) const;
  TXProject* GetProject() const;
  // The game clock: the one set here, else the project's.
  TXDateTimeManager* GetDateTimeManager() const;
  void SetDateTimeManager(TXDateTimeManager* AValue) { FDateTimeManager = AValue; }
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  void SetStateMachine(const TXStateMachine* AMachine);

  TXScenario* AddScenario();
  void DeleteScenario(TXScenario* AScenario);
  void Clear();
  TXScenario* GetScenario(Integer AIndex) const;
  Integer GetCount() const { return Integer(FScenarios.size()); }
  Integer IndexOf(const TXScenario* AScenario) const;
  Integer IndexOfName(const String& AName) const;

  TXScenario* GetCurrentScenario() const { return GetScenario(FCurrentIndex); }
  String GetCurrentScenarioName() const;
  TXScenarioProgressMode GetCurrentMode() const;
  void SetCurrentMode(TXScenarioProgressMode AValue);
  void StopCurrent();
  void SetCurrentScenario(TXScenario* AScenario);
  void SetCurrentIndex(Integer AIndex);
  void SetCurrentScenarioName(const String& AName);
  Integer CurrentIndex() const { return FCurrentIndex; }
  void Advance(const TQVRProgressTimes& ATimes);

  std::function<void(TXScenario* ASender)> OnActionPlayed, OnActionRecorded;

  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream, bool AAppend);
  void SaveToParser(TQVRParserStruct* AStruct) const;
  void LoadFromParser(const TQVRParserStruct* AStruct, bool AAppend);
  bool SaveToFile(const String& AFileName) const;
  void LoadFromFile(const String& AFileName, bool AAppend);

private:
  TXPlayers* FPlayers;                         // not owned
  const std::vector<TXPlayer*>* FPlayerList = nullptr;   // not owned
  TXDateTimeManager* FDateTimeManager = nullptr;         // not owned
  std::vector<std::unique_ptr<TXScenario>> FScenarios;
  std::unique_ptr<TXStateMachine> FStateMachine;
  Integer FCurrentIndex = -1;
};
