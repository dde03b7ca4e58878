// gui_root.h - the GUI root TXBaseControl: the layer over the whole viewport that holds the three
// fixed layers, owns the GUI state machine, takes the mouse and the keys before the world in run
// mode and turns every GUI happening (presses, clicks, keys, shortcuts, hints, selections, commands,
// LAN news, the progress tick) into named parameters on its machine followed by one run of the
// state configured for it. Also the registered keyboard shortcuts (TXShortCutInfo), the control
// that only tracks the mouse for camera drags (TXGUICameraControl), and the GUI settings file.
// Main thread only. The root owns its layers and the mini-map (scene-object children), the state
// machine, the shortcuts and the removal queue; the collections and the services are not owned.
#pragma once

#include <memory>
#include <vector>

#include "game/gui/gui_layer.h"

class TGraphic;
class TStream;
class TXCmd;
class TXLocaleTable;
class TXMiniMap;
class TXProject;
class TXStateMachine;
class TXWideTable;

// What the GUI asks of the project it belongs to; the project implements it.
class TXGuiServices
{
public:
  virtual ~TXGuiServices() = default;
  // The project is in run mode (pmRun).
  virtual bool InRunMode() const = 0;
  // The resource's main tables; nullptr when there are none.
  virtual TXLocaleTable* MainLocaleTable() const = 0;
  virtual TXWideTable* MainWideTable() const = 0;
};

enum TXShortcutPressKind : Byte { spiNone, spiDown, spiUp, spiRepeat };
inline constexpr const char* ShortcutPressKindNames[] = {"spiNone", "spiDown", "spiUp", "spiRepeat"};

// One registered keyboard (or mouse-button) shortcut.
struct TXShortCutInfo
{
  Integer Key = 0;                             // virtual-key code (the low byte)
  String Shortcut;                             // the text as registered
  Byte Required = 0;                           // shift bits that must be held
  String State;                                // the state run
  Integer Tag = 0;
  TXShortcutPressKind PressKind = spiNone;
  String Name;                                 // unique, without regard to ASCII case
  bool Pressed = false;
  bool IgnoreFocus = false;                    // also active while a key-taking control is focused
  Byte Excluded = 0;                           // shift bits that must not be held
};

// The GUI happenings that run a state, in the order of the root's data; the settings file names
// them in its own order (GuiStateKeys).
enum TXGuiState : Byte {
  gsCreateGUI, gsDestroyGUI, gsUpdateGUI, gsOnPressGUI, gsOnUnPressGUI, gsOnClickGUI, gsProgressGUI,
  gsOnPressMiniMap, gsResizeGUI, gsOnMouseEnterGUI, gsOnMouseLeaveGUI, gsOnMouseMove, gsOnMouseDown, gsOnMouseUp,
  gsOnHintGUI, gsOnProcessSelection, gsOnBeginSelection, gsOnEndSelection, gsOnCameraRotate, gsOnCameraDistance,
  gsOnCmdExecute, gsOnBeforeCmdExecute, gsOnBeforeSWallProcess, gsOnKeyDown, gsOnChange, gsOnLanChange,
  gsOnGUIHookEvent
};
inline constexpr Integer cGuiStateCount = 27;
// The key of each state in the settings file ("StateCreateGUI" ...), indexed by TXGuiState.
extern const char* const GuiStateNames[cGuiStateCount];
// The states in the order the settings file writes them.
extern const TXGuiState GuiStateKeys[cGuiStateCount];

// A control that only follows the mouse: presses go through to what lies behind it.
class TXGUICameraControl : public TQVRBaseGuiControl
{
public:
  using TQVRBaseGuiControl::TQVRBaseGuiControl;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool MouseDown(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  bool MouseUp(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  // The children first; then, with ceMouse and the point inside its rectangle, it becomes the mouse
  // control and fires its move; otherwise it leaves when it was the mouse control.
  bool MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY) override;
};

class TXBaseControl : public TXGuiLayer
{
public:
  explicit TXBaseControl(TComponent* AOwner = nullptr);
  // The elements, the shortcuts and the removal queue, then the layers and the machine.
  ~TXBaseControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- what it belongs to and draws with (none owned) ----
  TXProject* Project() const { return Collections().Project(); }
  void SetProject(TXProject* AValue);
  TXGuiServices* Services() const { return FServices; }
  void SetServices(TXGuiServices* AValue) { FServices = AValue; }
  TXMiniMap* MiniMap() const { return FMiniMap; }
  // Takes the mini-map over as child 0: drawn first, under the layers, and no control (the input
  // passes it by); the root presses it and asks where it lies. A mini-map it held before is freed.
  void SetMiniMap(TXMiniMap* AValue);
  // Layer 1 is drawn last (on top) and offered input first of the three.
  TXGuiLayer* Layer1() const { return FLayer1; }
  TXGuiLayer* Layer2() const { return FLayer2; }
  TXGuiLayer* Layer3() const { return FLayer3; }
  bool IsFixedLayer(const TQVRBaseGui* AElement) const;
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  TQVRBaseGuiControl* CameraControl() const { return FCameraControl; }
  void SetCameraControl(TQVRBaseGuiControl* AValue);
  TQVRBaseGuiControl* HintControl() const { return FHintControl; }

  // ---- settings ----
  const String& StateName(TXGuiState AState) const { return FStateNames[AState]; }
  void SetStateName(TXGuiState AState, const String& AName) { FStateNames[AState] = AName; }
  const String& StateMachineFileName() const { return FStateMachineFileName; }
  // Stores the name and loads that state-machine file into the machine (a missing file keeps it).
  void SetStateMachineFileName(const String& AFileName);
  Single KeyRepeatDelay() const { return FKeyRepeatDelay; }
  void SetKeyRepeatDelay(Single AValue) { FKeyRepeatDelay = AValue; }
  Single KeyDoubleDelay() const { return FKeyDoubleDelay; }
  void SetKeyDoubleDelay(Single AValue) { FKeyDoubleDelay = AValue; }
  Single HintWaitDelay() const { return FHintWaitDelay; }
  void SetHintWaitDelay(Single AValue) { FHintWaitDelay = AValue; }
  Integer ProgressInterval() const { return FProgressInterval; }
  void SetProgressInterval(Integer AValue) { FProgressInterval = AValue; }
  bool ProgressEnabled() const { return FProgressEnabled; }
  void SetProgressEnabled(bool AValue) { FProgressEnabled = AValue; }
  Double ProgressAccumulator() const { return FProgressAccumulator; }
  // A saved game's phase of the progress state, taken back after its load.
  void SetProgressAccumulator(Double AValue) { FProgressAccumulator = AValue; }
  // While the game stands paused the progress state waits. Why: its interval is game time; counted
  // through a pause, the states it runs (a sample's opponents give their orders there) would fall
  // elsewhere in a replay or a loaded game than in the game that was played.
  bool ProgressHeld() const { return FProgressHeld; }
  void SetProgressHeld(bool AValue) { FProgressHeld = AValue; }
  const String& SettingsFileName() const { return FSettingsFileName; }
  // The settings document (its first section). A stream that does not parse, or has no section,
  // changes nothing.
  void LoadSettings(TStream* AStream);
  void SaveSettings(TStream* AStream);
  // A missing file changes nothing (false); raises EFCreateError when the file cannot be written.
  bool LoadSettingsFromFile(const String& AFileName);
  void SaveSettingsToFile(const String& AFileName);
  // The map-file block: the settings file name (int32 length, at most 4 KiB and the bytes left
  // before AEnd, the stream's end when -1), then 8 zero bytes. Reading loads the named settings;
  // raises EReadError on a block that does not fit.
  void SaveToMapStream(TStream* AStream) const;
  void LoadFromMapStream(TStream* AStream, Int64 AEnd = -1);

  // ---- running states ----
  // The current state of the machine once, with the root as its owner and the scene's notifications
  // locked; a script error is logged and ends only that run.
  void RunState();
  // The state at AIndex, the previous current state restored afterwards (replayed GUI actions).
  void RunStateByIndex(Integer AIndex);
  // The named state, nothing for an empty name.
  void RunNamedState(const String& AName);
  void RunGuiState(TXGuiState AState) { RunNamedState(FStateNames[AState]); }
  // In run mode: destroy, create and update at the next frame step.
  void RequestRestart();
  bool RestartRequested() const { return FRestartRequested; }
  void SetElementState(TQVRBaseGuiControl* AElement, const String& AStateName);
  String GetElementState(const TQVRBaseGuiControl* AElement) const;

  // ---- the happenings (gui_root_events.cpp) ----
  void DoButtonPress(TQVRBaseGuiControl* AElement);
  void DoButtonUnPress(TQVRBaseGuiControl* AElement);
  void DoButtonClick(TQVRBaseGuiControl* AElement);
  void DoMouseEnterGui(TQVRBaseGuiControl* AElement);
  void DoMouseLeaveGui(TQVRBaseGuiControl* AElement);
  void DoHint();
  void DoSelect(TQVRBaseGuiControl* AElement);
  void DoFadeIn(TQVRBaseGuiControl* AElement);
  void DoFadeOut(TQVRBaseGuiControl* AElement);
  void DoFadeFreeze(TQVRBaseGuiControl* AElement);
  void DoScroll(TQVRBaseGuiControl* AElement);
  using TQVRBaseGuiControl::DoKeyDown;
  using TQVRBaseGuiControl::DoKeyUp;
  void DoKeyDown(Word AKey);
  void DoKeyUp(Word AKey);
  void DoKeyRepeat(Word AKey);
  void DoShortcut(TXShortCutInfo& AShortcut);
  // APhase below 0 down, 0 while dragging, above 0 up.
  void DoPressMiniMap(Integer APhase, TMouseButton AButton, Single AMapY, Single AMapX, Byte AShift);
  void GuiEvent(TQVRBaseGui* ASender, TQVRGuiEventKind AKind) override;
  // Sizes the root and its layers to the viewport; clears the hint, the double press and the camera
  // control.
  void DoCreateGUI();
  void DoDestroyGUI();
  void DoUpdateGUI();
  void DoResizeGUI();
  void DoProgressGUI();
  void DoMouseMoveGUI();
  void DoProcessSelection(bool AWasClick);
  void DoBeginSelection();
  void DoEndSelection();
  void DoCameraRotate();
  void DoCameraDistance();
  // ACommandIndex: the command's index in its collection.
  void DoCmdExecute(Integer ACommandIndex);
  // True when the command may go ahead (the state left IntStateMachineResult other than 0).
  bool DoBeforeCmdExecute(Integer ACommandIndex);
  void DoBeforeSWallProcess();
  // The LAN session's and the lobby's happenings. Each stores its code in the host variable
  // gLanEvent and runs StateOnLanChange, when that state is set: ready 1, terminated 2 (its end
  // reason to "Tag"), a client disconnected 3, connected 4, an error 5, a state tree received 6, a
  // client's info changed 7 (each with the client's ID to "Tag", 0 without a client), the list of
  // LAN sessions changed 9; DoLanChange stores any other status code as it is.
  void DoLanReady();
  void DoLanTerminated(Integer AReason);
  void DoLanClientDisconnected(Integer AClientID);
  void DoLanClientConnected(Integer AClientID);
  void DoLanError(Integer AClientID);
  void DoLanStateReceived(Integer AClientID);
  void DoLanClientInfoChanged(Integer AClientID);
  void DoLanServerListChanged();
  void DoLanChange(Integer ACode);

  // ---- input (the project offers it in run mode) ----
  bool MouseDown(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  bool MouseUp(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  bool MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY) override;
  // After every key and mouse-button change: shortcuts released, then pressed, by the key table.
  void ProcessShortcuts();
  // The mouse control, nullptr when it is the root or one of its layers (a press on the world).
  TQVRBaseGuiControl* GetHoveredControl() const;
  bool IsOnMiniMap(Integer AX, Integer AY) const;
  // The library material of that name in the button collection's library shows the picture (a copy
  // kept by its texture, uploaded again on next use); false when there is no such material.
  bool SetMaterialPicture(const String& AMaterialName, const TGraphic* APicture);
  // The same material shows the mini-map's picture (its custom material's when it uses one) by
  // reference; false without such a material or a mini-map.
  bool SetMaterialToMiniMap(const String& AMaterialName);
  TMouseButton LastButton() const { return FLastButton; }
  // The mouse point of the last move the root saw and the one before it, in viewport pixels.
  TPoint MousePoint() const { return FMouse; }
  TPoint PreviousMousePoint() const { return FPrevMouse; }
  // Moves the root's mouse point alone (no dispatch): where a script puts the pointer.
  void SetMousePoint(TPoint APoint)
  {
    FPrevMouse = FMouse;
    FMouse = APoint;
  }
  // The GUI handle scripts name an element by: -4 the root, -1 .. -3 the layers, 0 for nullptr,
  // otherwise the element's script handle.
  Integer GuiHandle(TQVRBaseGui* AElement) const;
  // The code the last LAN happening stored (the host variable gLanEvent of the LAN bindings).
  static Integer LanEvent();

  // ---- shortcuts ----
  void RegisterShortcut(const String& AShortcutText, const String& AExcludeText, bool AIgnoreFocus, Integer ATag,
                        const String& AStateName, const String& AName, TXShortcutPressKind APressKind);
  void UnregisterShortcut(const String& AName);
  void ClearShortcuts() { FShortcuts.clear(); }
  TXShortCutInfo* FindShortcut(const String& AName) const;
  void ExecuteShortcut(const String& AName);
  Integer ShortcutCount() const { return Integer(FShortcuts.size()); }
  static TXShortcutPressKind StrToShortcutPressKind(const String& AText);

  // ---- elements (each returns the new element or nullptr) ----
  TXButton* AddButton(const String& ATemplateName, const String& AName, TQVRBaseGuiControl* AParent, Integer ATag);
  TXButton* AddButtonToLayer1(const String& ATemplateName, const String& AName, Integer ATag);
  TQVRBaseGuiControl* HookControlEvents(const String& AName, const String& AClassName, TQVRBaseGuiControl* AParent,
                                        Integer ATag);
  TQVRBaseGuiControl* AddElementToLayer1(const String& AName, const String& AClassName, Integer ATag);
  TXButton* AddTemplateElement(TQVRBaseGuiControl* AParent, const String& ATemplateName);
  // A command-panel button: the command's template, enter and leave wired to the root only.
  void ApplyButtonTemplate(TXButton* AButton, const String& ATemplateName);
  // Frees the elements of the three layers and the root's own other children but the mini-map.
  void ClearElements();
  // Hides the element, detaches it and frees it at the next frame step (it may be running a state).
  void HideLayer(TQVRBaseGui* AElement);
  bool IsQueuedForRemoval(const TQVRBaseGui* AElement) const;
  Integer RemovalQueueCount() const { return Integer(FRemovalQueue.size()); }
  // The file's first section applied to the element; a non-layer element builds its children.
  bool LoadLayout(TQVRBaseGuiControl* AElement, const String& AFileName);

  // ---- the frame ----
  // The removal queue; in run mode the layers' size, a requested restart, key repeat, shortcut
  // repeat, double-press and hint timing, the progress tick, the elements' own step.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Sized to the viewport, drawn as a layer, then an open combo-box list over everything.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // Every child except the three layers and the mini-map; the camera control is cleared.
  void FreeChildren() override;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  // Stores ACode in gLanEvent, ATag (when given) in "Tag", and runs StateOnLanChange when set.
  void RunLanState(Integer ACode, const String* ATag);
  void RunLanState(Integer ACode, Integer ATag);
  bool InRunMode() const { return FServices && FServices->InRunMode(); }
  void SizeToViewport();
  void SetParameter(const char* AName, const String& AValue);
  void SetElementParameters(TQVRBaseGuiControl* AElement, const char* AStatus);
  void SetButtonKey();
  // The element's own state when it has one, else AState.
  void RunElementState(TQVRBaseGuiControl* AElement, TXGuiState AState);
  void DoFade(TQVRBaseGuiControl* AElement, const char* APress);
  void DoKeyState(Word AKey, const char* APress);
  void DoPressTracking(const void* AItem);
  bool IsLastPressed(const void* AItem) const { return AItem && AItem == FLastPressed; }
  void SetWatched(TQVRBaseGuiControl*& AField, TQVRBaseGuiControl* AValue);
  void WireElement(TQVRBaseGuiControl* AElement, const String& AName, Integer ATag);
  // The fixed layers take the root's collections, default cursor and material library.
  void ShareCollections();
  void StepKeys();
  void StepProgress(Double ADeltaTime);
  void FreeRemovalQueue();

  TXGuiServices* FServices = nullptr;          // not owned
  TXMiniMap* FMiniMap = nullptr;               // child 0 of this root
  TXGuiLayer* FLayer1 = nullptr;               // children of this root
  TXGuiLayer* FLayer2 = nullptr;
  TXGuiLayer* FLayer3 = nullptr;
  std::unique_ptr<TXStateMachine> FStateMachine;
  String FStateMachineFileName;
  String FStateNames[cGuiStateCount];
  std::vector<std::unique_ptr<TXShortCutInfo>> FShortcuts;
  Word FLastKey = 0;
  Byte FLastShift = 0;
  Single FKeyRepeatDelay = 0.2f, FKeyDoubleDelay = 0.5f, FHintWaitDelay = 1.0f;
  Single FKeyTimer = 0, FDoubleTimer = 0, FHintTimer = 0;
  const void* FLastPressed = nullptr;          // an element or a shortcut, compared only
  Integer FPressCount = 0;
  TQVRBaseGuiControl* FHintControl = nullptr;  // free notification held
  TQVRBaseGuiControl* FCameraControl = nullptr;   // free notification held
  Integer FProgressInterval = 1000;
  Double FProgressAccumulator = 0;
  bool FProgressEnabled = false;
  bool FProgressHeld = false;
  TPoint FPrevMouse{0, 0}, FMouse{0, 0}, FPressPoint{0, 0};
  TMouseButton FLastButton = mbLeft;
  bool FRestartRequested = false;
  String FSettingsFileName;
  std::vector<std::unique_ptr<TQVRBaseGui>> FRemovalQueue;
};
