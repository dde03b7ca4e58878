// record_manager.h - the record manager: the project's LAN node, which records, replays and
// synchronises game actions. Until actions are recorded it keeps its mode, its copy of the project's
// build version and the frame bracket the project calls every progress. Owned by the project.
// Main thread only.
#pragma once

#include "game/lan/lan_manager.h"

// 0 none, 1 playback, 2 recording, 3 LAN session.
enum TXRecordMode : Byte { rmNone, rmPlayback, rmRecording, rmLanSession };

class TXRecordManager : public TXLanManager
{
public:
  explicit TXRecordManager(TXProject* AProject, const TXLanSettings& ASettings = TXLanSettings());
  // Ends the session while this class's overrides still run.
  ~TXRecordManager() override;

  TXRecordMode Mode() const { return FMode; }
  void SetMode(TXRecordMode AValue) { FMode = AValue; }
  // Non-zero while a LAN session is active.
  Integer LanRole() const { return State() != 0 ? 1 : 0; }
  // The project's build version, written into the records.
  const String& ProjectBuildVersion() const { return BuildVersion(); }
  void SetProjectBuildVersion(const String& AText) { SetBuildVersion(AText); }

  // The frame bracket: the clock advances at the begin, the frame closes at the end.
  void AdvanceClock() { ++FFramesBegun; }
  void EndFrame() { ++FFramesEnded; }
  Int64 FramesBegun() const { return FFramesBegun; }
  Int64 FramesEnded() const { return FFramesEnded; }
  void ClearRecords() {}
  // Forgets the records and the mode, for a new map.
  void Clean();
  void RestoreRecordEnabled() {}

  // This node decides by itself: no record mode, recording, or hosting a LAN session; not while a
  // replay plays or on a LAN client, where the decisions arrive from the record.
  bool IsLocalAuthority() const;
  // Whether this node may change a group's stored track positions now (it decides by itself); the
  // change then belongs in the record.
  bool RecordGroupTrackPositions() const { return IsLocalAuthority(); }

private:
  TXRecordMode FMode = rmNone;
  Int64 FFramesBegun = 0;
  Int64 FFramesEnded = 0;
};
