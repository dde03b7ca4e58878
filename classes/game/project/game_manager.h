// game_manager.h - the run-mode interaction manager: the player's mouse and keys become selections of
// the controlled player's units, targets of the current command (a point, a unit, an arrow or a
// formation line), the three brushes drawn meanwhile, and camera zoom and rotation requests. Input
// only records requests; Advance, the frame step, carries them out in a fixed order. The GUI root
// hears of selections and commands through the manager's GUI events. Owned by the project, which it
// does not own; it owns its picked list, the merged commands and the command target. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "game/project/input_state.h"
#include "platform/input.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TQVRBaseSceneObject;
class TQVRParserStruct;
class TXArrowBrush;
class TXCmd;
class TXButton;
class TXCmds;
class TXGameObject;
class TXGroup;
class TXPickSource;
class TXPickedGameObjects;
class TXPlayer;
class TXProject;
class TXSelectionBrush;
class TXStretchBrush;
class TXStretchGroupCollection;
class TXFormationLogicBase;
struct TXPickedEntry;

enum TXBrushStateType : Byte { bstNone, bstStart, bstProcess, bstEnd };
inline constexpr const char* BrushStateTypeNames[] = {"bstNone", "bstStart", "bstProcess", "bstEnd"};
enum TXGameCursor : Byte {
  mgcNone, mgcStretch, mgcStretchPointOrObject, mgcStretchPointOrObjectClick, mgcTargetPoint, mgcArrowPoint,
  mgcTargetObject, mgcTargetPointOrObject, mgcArrowPointOrObject, mgcTargetPointClick, mgcTargetObjectClick,
  mgcTargetPointOrObjectClick, mgcArrowPointOrObjectClick
};


// What the GUI root hears from the game manager; each may be empty. OnBeforeCmdExecute may veto.
struct TXGameManagerEvents
{
  std::function<void()> OnBeginSelection, OnEndSelection, OnBeforeSWallProcess;
  std::function<void(bool AWasClick)> OnProcessSelection;
  std::function<bool(TXCmd* ACmd)> OnBeforeCmdExecute;
  std::function<void(TXCmd* ACmd)> OnCmdExecute;
  std::function<void()> OnCameraDistance, OnCameraRotate;
};

class TXGameManager
{
public:
  explicit TXGameManager(TXProject* AProject);
  ~TXGameManager();
  TXGameManager(const TXGameManager&) = delete;
  TXGameManager& operator=(const TXGameManager&) = delete;

  TXProject* Project() const { return FProject; }
  TXPlayer* Player() const { return FPlayer; }
  // ResetInput, then the player (its camera too).
  void SetPlayer(TXPlayer* AValue);
  void SetPlayerQuiet(TXPlayer* AValue);
  // The player as scripts hand it over: the user's rows are made anew unless they are already its;
  // the input in progress, the selection and the player's control mode stay as they are.
  void DirectPlayer(TXPlayer* AValue);
  // A camera rotation request is pending: the project hides and holds the cursor meanwhile.
  bool NavigationMode() const { return IsMouseNavigation(); }
  bool IsMouseNavigation() const { return InputState.Has(6); }
  // Drops the input action in progress, the brushes, the selection and the camera requests.
  void ResetInput();
  void EnterRunMode();
  void LeaveRunMode() {}
  // Sets the manager's defaults, whatever AStruct holds (nullptr: no struct).
  void LoadSettingsDefaults(const TQVRParserStruct* AStruct);
  // Writes nothing: the struct stays empty.
  void SaveSettings(TQVRParserStruct* AStruct) const { (void)AStruct; }
  // Where the picked list finds the world's objects (the map's space partition); not owned.
  void SetPickSource(TXPickSource* ASource);
  TXPickedGameObjects* PickedObjects() const { return FPickedObjects.get(); }
  TXCmds* Cmds() const { return FCmds.get(); }
  // A click on a command button: its Tag holds the command's index + 1 (0: none).
  void CommandButtonClick(TPersistent* AButton);
  TXGameManagerEvents Events;

  // ---- input in pmRun ----
  void MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY);
  void MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  // With the RTS control and MouseWheelDistance: a distance request one WheelStep nearer for a step
  // away from the user (positive delta), farther otherwise.
  void MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift);
  bool KeyHeld(Word AKey) const { return FKeysHeld.count(AKey) != 0; }
  // The shift state of the last mouse event, also of a move that a GUI element took.
  TShiftState ShiftState() const { return FShiftState; }
  void SetShiftState(TShiftState AValue) { FShiftState = AValue; }
  // The frame step.
  void Advance(Double ADeltaTime, Double ANewTime);

  // ---- selection and commands (scripts and the GUI) ----
  void StartSelection(TXSelectionPickingMode AMode);
  void BeginSelection();
  void EndSelection();
  void CancelSelection(bool AClearCommand);
  void StartBrush();
  void CancelBrushes(bool AClearCommand);
  void SetCommand(TXCmd* ACmd);
  void UpdateCommandButtons();
  bool IsStretchDragged() const;
  void SetStretchTargetMode(bool AValue) { StretchTargetMode = AValue; }
  void SetCameraControlMode(TXCameraControlMode AValue);
  TXCameraControlMode CameraControlMode() const { return FCameraControlMode; }

  TXBrushStateType SelectionState() const { return FSelectionState; }
  TXBrushStateType ArrowState() const { return FArrowState; }
  TXBrushStateType StretchState() const { return FStretchState; }
  TXSelectionPickingMode SelectionMode() const { return FSelectionMode; }
  bool WasClick() const { return FWasClick; }
  TXCmd* CurrentCmd() const { return FCurrentCmd; }
  TXGameCursor GameCursor() const { return FGameCursor; }
  const TVector3f& CmdTarget() const { return FCmdTarget; }
  // The unit a command targets: a group or a game object (at most one is set).
  const TXPickedEntry& TargetUnit() const;
  const TVector3f& ArrowStart() const { return FArrowStart; }
  const TVector3f& ArrowEnd() const { return FArrowEnd; }
  TXSelectionBrush* SelectionBrush() const;
  TXArrowBrush* ArrowBrush() const;
  TXStretchBrush* StretchBrush() const;
  // The user's stretch rows: the picked groups while a formation line is dragged (owned).
  TXStretchGroupCollection* UserStretchGroups() const { return FUserStretchGroups.get(); }
  // The formation of a stretch without a drag, and the one the drag line imitates; the players'
  // instance, not owned. Nil sets the players' point formation, which run mode starts with.
  TXFormationLogicBase* ClickStretchLogic() const { return FClickStretchLogic; }
  void SetClickStretchLogic(TXFormationLogicBase* AValue);
  bool UseTargetBrush = false;

  TXInputState InputState;
  // Bit AN (0 to 15) of the input state: 1 the arrow brush, 2 the stretch brush, 3 the selection.
  bool TestStateBit(Integer AN) const { return InputState.Has(AN); }
  bool MouseWheelDistance = true;
  bool MouseWheelRotate = true;
  Single WheelStep = 1;
  Single RotateSpeed = 0.5f;
  bool StretchTargetMode = false;
  // The line scripts lock the stretch points onto: LockedStart to LockedEnd, both moved by
  // LockedOffsetDir x LockedOffset. Cleared by ResetInput and at the end of each stretch.
  bool StretchBrushLocked = false;
  TVector3f LockedStart{0, 0, 0}, LockedEnd{0, 0, 0}, LockedOffsetDir{0, 0, 0};
  Single LockedOffset = 0;
  // The game object under the stretch start (nil when none) and where the ray met it.
  TXGameObject* StretchObject() const;
  const TVector3f& StretchObjectPoint() const { return FStretchObjectPoint; }
  const TVector3f& StretchStart() const { return FStretchStart; }
  const TVector3f& StretchEnd() const { return FStretchEnd; }
  // As TXProject::PickGameObject, with the manager's own list when AList is nullptr.
  bool PickGameObject(std::vector<TQVRBaseSceneObject*>* AList, const TVector3f& AStart, const TVector3f& AEnd,
                      TXGameObject*& AObject, TVector3f& APoint);
  // For each stretch row: a ray from 100 above its target point down to it against the manager's
  // list; the hit object and point go into the row (Hit set), else they are cleared.
  void RayTraceStretchGroups(TXStretchGroupCollection* ARows);
  // Sets the state targets of the picked groups and the picked lone objects so that each kind's
  // centroid lies at APoint, each keeping its offset (MoveSelectionCentroidTo of selection_centroid.h).
  void MoveSelectionCentroidTo(const TVector3f& APoint);
  // The picked entries as the centroid routines take them: each group or lone object.
  std::vector<TPersistent*> PickedEntries() const;
  bool StretchBrushRender = true;
  bool CameraDistanceRequested() const { return InputState.Has(5); }
  Single CameraDistanceRequest() const { return FCameraDistanceRequest; }
  // Hands a pending distance request to the camera, which clamps it between its limits (the
  // frame step's camera distance stage).
  void ApplyCameraRequests();

private:
  void SelectInRectangle();
  void UpdateSelectionRect();
  void UpdateArrowBrush();
  void ExecuteCommand();
  void ExecuteOn(const TXPickedEntry& AEntry, TXCmd* ACmd);
  TVector3f GroundPoint() const;
  // An arrow command's end: the targets around APoint, and every picked entry's arrow angle.
  void SetArrowTargets(const TVector3f& APoint);
  // The stretch drag of one frame step, and the rows laid for the mouse as it is now.
  void AdvanceStretch();
  void UpdateStretch();
  // The stretch's start under the mouse (the nearest game object on the mouse's line, else the
  // mouse's world point) and the object under the mouse ray; the press position.
  void StretchPress();
  // The stretch's end under the mouse and the mouse position.
  void StretchDrag();
  // APoint on the locked line (the locked start when the line has no length).
  TVector3f OnLockedLine(const TVector3f& APoint) const;
  // The game object the camera's ray toward ATarget meets first: into StretchObject and its point.
  bool PickStretchObject(const TVector3f& ATarget);
  TVector3f MouseRayPoint() const;
  // The cursor of the GUI element under the mouse, else the GUI root's, shown by the cursor layer.
  void UpdateCursor();
  void MakeUserStretchGroups();

  TXProject* FProject;                         // not owned
  TXPlayer* FPlayer = nullptr;                 // not owned
  std::unique_ptr<TXPickedGameObjects> FPickedObjects;
  std::unique_ptr<TXCmds> FCmds;
  void RebuildCommandButtons();
  // Hides and clears the command buttons of the panel and answers them, for reuse.
  std::vector<TXButton*> ClearCommandButtons();
  std::unique_ptr<TXPickedEntry> FTargetUnit;
  std::unique_ptr<TXStretchGroupCollection> FUserStretchGroups;
  TXCameraControlMode FCameraControlMode = ccmRTS;
  Single FCameraDistanceRequest = 0;
  Single FCameraRotateX = 0, FCameraRotateY = 0;
  std::set<Word> FKeysHeld;
  TShiftState FShiftState;
  Integer FPressTarget = 0;
  Integer FSelectStartX = 0, FSelectStartY = 0, FSelectEndX = 0, FSelectEndY = 0;
  TXBrushStateType FSelectionState = bstNone, FArrowState = bstNone, FStretchState = bstNone;
  TXSelectionPickingMode FSelectionMode = spmNone;
  bool FSelecting = false, FWasClick = false, FSelectionChanged = false;
  Integer FSelectionNesting = 0;
  TVector3f FArrowStart{}, FArrowEnd{};
  Integer FStretchPressX = 0, FStretchPressY = 0, FStretchMouseX = 0, FStretchMouseY = 0;
  TVector3f FStretchStart{}, FStretchEnd{};
  TVector3f FStretchStartRayPoint{}, FStretchEndRayPoint{}, FStretchObjectPoint{};
  Cardinal FStretchObject = 0;                 // a game object's handle, 0 for none
  TXFormationLogicBase* FClickStretchLogic = nullptr;   // not owned
  std::vector<TQVRBaseSceneObject*> FPickList;
  TXCmd* FCurrentCmd = nullptr;                // not owned: a command of Cmds or of a button
  TXGameCursor FGameCursor = mgcNone;
  TVector3f FCmdTarget{};
};
