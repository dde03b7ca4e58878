// game_manager.h - the run-mode interaction manager: it turns the player's input into selections,
// commands and camera requests. Until commands are built it keeps its settings, the player it
// controls, the camera requests of the wheel and the keys held. Owned by the project, which it does
// not own. Main thread only.
#pragma once

#include <set>

#include "platform/input.h"
#include "qvrbase/core/enum_names.h"
#include "rtl/types.h"

class TQVRParserStruct;
class TXPlayer;
class TXProject;

class TXGameManager
{
public:
  explicit TXGameManager(TXProject* AProject) : FProject(AProject) {}
  TXGameManager(const TXGameManager&) = delete;
  TXGameManager& operator=(const TXGameManager&) = delete;

  TXProject* Project() const { return FProject; }
  TXPlayer* Player() const { return FPlayer; }
  void SetPlayer(TXPlayer* AValue) { FPlayer = AValue; }
  bool NavigationMode() const { return FNavigationMode; }
  // Drops the input action in progress and the camera requests.
  void ResetInput();
  // Sets the manager's defaults, whatever AStruct holds (nullptr: no struct).
  void LoadSettingsDefaults(const TQVRParserStruct* AStruct);
  // Writes nothing: the struct stays empty.
  void SaveSettings(TQVRParserStruct* AStruct) const { (void)AStruct; }

  // ---- input in pmRun ----
  void MouseMove(TPersistent*, TShiftState, Integer, Integer) {}
  void MouseDown(TPersistent*, TMouseButton, TShiftState, Integer, Integer) {}
  void MouseUp(TPersistent*, TMouseButton, TShiftState, Integer, Integer) {}
  // With the RTS control and MouseWheelDistance: a distance request one WheelStep nearer for a step
  // away from the user (positive delta), farther otherwise.
  void MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift);
  bool KeyHeld(Word AKey) const { return FKeysHeld.count(AKey) != 0; }

  // ---- camera requests ----
  TXCameraControlMode CameraControlMode() const { return FCameraControlMode; }
  void SetCameraControlMode(TXCameraControlMode AValue) { FCameraControlMode = AValue; }
  bool MouseWheelDistance = true;
  bool MouseWheelRotate = true;
  Single WheelStep = 1;
  Single RotateSpeed = 0.5f;
  bool CameraDistanceRequested() const { return FCameraDistanceRequested; }
  Single CameraDistanceRequest() const { return FCameraDistanceRequest; }
  // Hands a pending distance request to the camera, which clamps it between its limits.
  void ApplyCameraRequests();

private:
  TXProject* FProject;                         // not owned
  TXPlayer* FPlayer = nullptr;                 // not owned
  bool FNavigationMode = false;
  TXCameraControlMode FCameraControlMode = ccmRTS;
  bool FCameraDistanceRequested = false;
  Single FCameraDistanceRequest = 0;
  std::set<Word> FKeysHeld;
};
