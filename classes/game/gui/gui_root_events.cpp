// gui_root_events.cpp - the GUI happenings: the parameters each sets on the GUI state machine
// ("ElementHandle", "Tag", "Status", "Press", "Double", "Key", "Name", "X", "Y") and the state it
// runs.
#include "game/gui/gui_root.h"

#include "game/gui/edit_control.h"
#include "game/objects/state_machine.h"
#include "game/script_host/registers.h"
#include "rtl/format.h"

namespace {

// Indexed directly by the event kind in GuiEvent, so the order must match TQVRGuiEventKind and
// geScroll must stay the last kind with a name.
const char* const GuiEventKindNames[] = {"geMouseDown", "geMouseUp", "geClick", "geSelect", "geScroll"};

// Returns null for a button outside these three; callers then skip writing "Key" instead of
// setting it to something empty.
const char* GuiButtonKey(TMouseButton AButton)
{
  switch (AButton) {
  case mbLeft: return "LButton";
  case mbRight: return "RButton";
  case mbMiddle: return "MButton";
  }
  return nullptr;
}

}  // namespace

void TXBaseControl::SetParameter(const char* AName, const String& AValue) { FStateMachine->SetValue(AName, AValue); }

// Common part of the element happenings. A null AStatus leaves "Status" unwritten, which DoHint
// uses; "Press", "Double" and "Key" are left to the caller. AElement must not be null, so callers
// test it first.
void TXBaseControl::SetElementParameters(TQVRBaseGuiControl* AElement, const char* AStatus)
{
  SetParameter("ElementHandle", IntToStr(GuiHandle(AElement)));
  SetParameter("Tag", IntToStr(AElement->Tag()));
  if (AStatus)
    SetParameter("Status", AStatus);
}

void TXBaseControl::SetButtonKey()
{
  if (const char* Key = GuiButtonKey(FLastButton))
    SetParameter("Key", Key);
}

// Counts presses of the same item in a row, identified by address alone: the first press gives 0,
// the second 1, and a press on another item starts again at 0. Each press also restarts the
// double-press delay.
void TXBaseControl::DoPressTracking(const void* AItem)
{
  FPressCount = AItem == FLastPressed ? FPressCount + 1 : 0;
  FLastPressed = AItem;
  FDoubleTimer = FKeyDoubleDelay;
}

// ---- elements ----

void TXBaseControl::DoButtonPress(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  // Tracking must come before "Double" is worked out: a second press in a row has just raised the
  // count from 0 to 1, so it reports "1", while a first press reports "0".
  DoPressTracking(AElement);
  SetElementParameters(AElement, "button");
  SetParameter("Press", "d");
  SetParameter("Double", IsLastPressed(AElement) && FPressCount > 0 ? "1" : "0");
  SetButtonKey();
  RunElementState(AElement, gsOnPressGUI);
}

void TXBaseControl::DoButtonUnPress(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "button");
  SetParameter("Press", "u");
  SetParameter("Double", IsLastPressed(AElement) && FPressCount > 1 ? "1" : "0");
  SetButtonKey();
  RunElementState(AElement, gsOnUnPressGUI);
}

// A click does not touch the press count; it reads what DoButtonPress left there, so the click
// that ends a second press in a row also reports "Double" as "1".
void TXBaseControl::DoButtonClick(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "button");
  SetParameter("Press", "c");
  SetParameter("Double", IsLastPressed(AElement) && FPressCount > 0 ? "1" : "0");
  SetButtonKey();
  RunElementState(AElement, gsOnClickGUI);
}

void TXBaseControl::DoMouseEnterGui(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "mouseenter");
  RunGuiState(gsOnMouseEnterGUI);
  // Also when no state ran, and after it: the state may have removed the element (it is then
  // queued and still alive until the next frame step).
  SetWatched(FHintControl, AElement);
}

// The watched hint element is left alone here; only the parameters and the state deal with
// leaving.
void TXBaseControl::DoMouseLeaveGui(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "mouseleave");
  RunGuiState(gsOnMouseLeaveGUI);
}

void TXBaseControl::DoHint()
{
  TQVRBaseGuiControl* Hint = FHintControl;
  if (!Hint)
    return;
  SetElementParameters(Hint, nullptr);
  // The watch is cleared before the state runs, so one hover gives one hint, and an element the
  // state itself puts under watch is not wiped out afterwards. The local Hint has already served
  // for the parameters.
  SetWatched(FHintControl, nullptr);
  RunGuiState(gsOnHintGUI);
}

// Selection, fades and scrolling all run the gsOnChange state of the element; the script tells
// them apart by "Status", here "select".
void TXBaseControl::DoSelect(TQVRBaseGuiControl* AElement)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "select");
  RunElementState(AElement, gsOnChange);
}

// Shared by the three fade happenings, which differ only in "Press": "in", "out" or "freeze".
void TXBaseControl::DoFade(TQVRBaseGuiControl* AElement, const char* APress)
{
  if (!AElement)
    return;
  SetElementParameters(AElement, "fade");
  SetParameter("Press", APress);
  RunElementState(AElement, gsOnChange);
}

void TXBaseControl::DoFadeIn(TQVRBaseGuiControl* AElement) { DoFade(AElement, "in"); }
void TXBaseControl::DoFadeOut(TQVRBaseGuiControl* AElement) { DoFade(AElement, "out"); }
void TXBaseControl::DoFadeFreeze(TQVRBaseGuiControl* AElement) { DoFade(AElement, "freeze"); }

void TXBaseControl::DoScroll(TQVRBaseGuiControl* AElement)
{
  // The cast also turns away null, so no separate test is needed.
  if (!dynamic_cast<TXGuiScroll*>(AElement))
    return;
  SetElementParameters(AElement, "scroll");
  // Scrolling breaks a run of presses: with null as the last item, the next press of a real
  // element counts from 0 and cannot report a double.
  DoPressTracking(nullptr);
  RunElementState(AElement, gsOnChange);
}

void TXBaseControl::GuiEvent(TQVRBaseGui* ASender, TQVRGuiEventKind AKind)
{
  auto* Element = dynamic_cast<TQVRBaseGuiControl*>(ASender);
  // The kind is checked before it is used as an index into the name table; senders that are not
  // controls are dropped as well.
  if (!Element || AKind > geScroll)
    return;
  SetElementParameters(Element, GuiEventKindNames[AKind]);
  RunGuiState(gsOnGUIHookEvent);
}

// ---- keys and shortcuts ----

void TXBaseControl::DoKeyState(Word AKey, const char* APress)
{
  // A key belongs to no element, so the handle is "0" and "Tag" carries the key code instead of an
  // element's tag. Down, up and repeat all run gsOnKeyDown, and only "Press" ("d", "u" or "r")
  // separates them.
  SetParameter("ElementHandle", "0");
  SetParameter("Tag", IntToStr(AKey));
  SetParameter("Status", "key");
  SetParameter("Press", APress);
  RunGuiState(gsOnKeyDown);
}

void TXBaseControl::DoKeyDown(Word AKey) { DoKeyState(AKey, "d"); }
void TXBaseControl::DoKeyUp(Word AKey) { DoKeyState(AKey, "u"); }
void TXBaseControl::DoKeyRepeat(Word AKey) { DoKeyState(AKey, "r"); }

// Runs the state named by the shortcut itself, not one of the GUI's own states. Only a press moves
// the count, so a repeat or release reports the same "Double" as its press while the shortcut is
// still the last item pressed.
void TXBaseControl::DoShortcut(TXShortCutInfo& AShortcut)
{
  const char* Press = "u";
  if (AShortcut.PressKind == spiDown) {
    DoPressTracking(&AShortcut);
    Press = "d";
  } else if (AShortcut.PressKind == spiRepeat) {
    Press = "r";
  }
  SetParameter("Press", Press);
  SetParameter("Double", IsLastPressed(&AShortcut) && FPressCount > 0 ? "1" : "0");
  SetParameter("Tag", IntToStr(AShortcut.Tag));
  SetParameter("Status", "shortcut");
  SetParameter("Name", AShortcut.Name);
  SetParameter("Key", AShortcut.Shortcut);
  // A copy: the state may unregister the shortcut.
  const String State = AShortcut.State;
  RunNamedState(State);
}

// Mind the argument order: the map's Y comes before its X. A negative phase means pressed, zero
// held and a positive one released.
void TXBaseControl::DoPressMiniMap(Integer APhase, TMouseButton AButton, Single AMapY, Single AMapX, Byte AShift)
{
  // The minimap takes "Double" from the shift flags, not from the press count, so the count is
  // cleared and a minimap press never forms a double with an element press before it.
  FLastPressed = nullptr;
  FPressCount = 0;
  SetParameter("X", FloatToStr(AMapX));
  SetParameter("Y", FloatToStr(AMapY));
  SetParameter("Double", (AShift & cGuiDouble) ? "1" : "0");
  SetParameter("Press", APhase < 0 ? "d" : APhase == 0 ? "r" : "u");
  if (const char* Key = GuiButtonKey(AButton))
    SetParameter("Key", Key);
  RunGuiState(gsOnPressMiniMap);
}

// ---- the GUI's life ----

void TXBaseControl::DoCreateGUI()
{
  // The size is set and the hint, press and camera references are dropped before the state runs,
  // so the creating script starts from the current viewport with nothing left over from an earlier
  // GUI.
  SizeToViewport();
  SetWatched(FHintControl, nullptr);
  FLastPressed = nullptr;
  FPressCount = 0;
  SetCameraControl(nullptr);
  RunGuiState(gsCreateGUI);
}

void TXBaseControl::DoDestroyGUI() { RunGuiState(gsDestroyGUI); }
void TXBaseControl::DoUpdateGUI() { RunGuiState(gsUpdateGUI); }

void TXBaseControl::DoResizeGUI()
{
  // Sized first, so the state sees the new dimensions.
  SizeToViewport();
  RunGuiState(gsResizeGUI);
}

void TXBaseControl::DoProgressGUI() { RunGuiState(gsProgressGUI); }
void TXBaseControl::DoMouseMoveGUI() { RunGuiState(gsOnMouseMove); }

// ---- the game manager's news ----

void TXBaseControl::DoProcessSelection(bool AWasClick)
{
  SetParameter("Status", AWasClick ? "dot" : "rect");
  RunGuiState(gsOnProcessSelection);
}

void TXBaseControl::DoBeginSelection() { RunGuiState(gsOnBeginSelection); }
void TXBaseControl::DoEndSelection() { RunGuiState(gsOnEndSelection); }
void TXBaseControl::DoCameraRotate() { RunGuiState(gsOnCameraRotate); }
void TXBaseControl::DoCameraDistance() { RunGuiState(gsOnCameraDistance); }

void TXBaseControl::DoCmdExecute(Integer ACommandIndex)
{
  SetParameter("Tag", IntToStr(ACommandIndex));
  RunGuiState(gsOnCmdExecute);
}

bool TXBaseControl::DoBeforeCmdExecute(Integer ACommandIndex)
{
  // With no state assigned nobody can object, so the command is allowed without asking. Otherwise
  // the state runs inside XAskBeforeCommand, which supplies the answer.
  if (FStateNames[gsOnBeforeCmdExecute].empty())
    return true;
  return XAskBeforeCommand([&] {
    SetParameter("Tag", IntToStr(ACommandIndex));
    RunGuiState(gsOnBeforeCmdExecute);
  });
}

void TXBaseControl::DoBeforeSWallProcess() { RunGuiState(gsOnBeforeSWallProcess); }

// ---- LAN ----

Integer TXBaseControl::LanEvent() { return XLanEvent(); }

namespace {
// These codes leave through XSetLanEvent and come back from LanEvent, so renumbering one changes
// what readers of LanEvent get.
enum : Integer { leReady = 1, leTerminated = 2, leDisconnect = 3, leConnect = 4, leError = 5, leParser = 6,
                 leClientInfo = 7, leLocalSrvList = 9 };
}  // namespace

// The event code is stored before the state runs so that LanEvent can answer during it. Without an
// assigned state neither the code nor "Tag" is changed. A null ATag leaves "Tag" unwritten.
void TXBaseControl::RunLanState(Integer ACode, const String* ATag)
{
  if (FStateNames[gsOnLanChange].empty())
    return;
  XSetLanEvent(ACode);
  if (ATag)
    SetParameter("Tag", *ATag);
  RunGuiState(gsOnLanChange);
}

void TXBaseControl::RunLanState(Integer ACode, Integer ATag)
{
  const String Tag = IntToStr(ATag);
  // Passing the address of a local is fine because the state runs before this call returns.
  RunLanState(ACode, &Tag);
}

void TXBaseControl::DoLanReady() { RunLanState(leReady, nullptr); }
void TXBaseControl::DoLanTerminated(Integer AReason) { RunLanState(leTerminated, AReason); }
void TXBaseControl::DoLanClientDisconnected(Integer AClientID) { RunLanState(leDisconnect, AClientID); }
void TXBaseControl::DoLanClientConnected(Integer AClientID) { RunLanState(leConnect, AClientID); }
void TXBaseControl::DoLanError(Integer AClientID) { RunLanState(leError, AClientID); }
void TXBaseControl::DoLanStateReceived(Integer AClientID) { RunLanState(leParser, AClientID); }
void TXBaseControl::DoLanClientInfoChanged(Integer AClientID) { RunLanState(leClientInfo, AClientID); }
void TXBaseControl::DoLanServerListChanged() { RunLanState(leLocalSrvList, nullptr); }
// Passes the code through as given, which also serves codes that have no method of their own here.
void TXBaseControl::DoLanChange(Integer ACode) { RunLanState(ACode, nullptr); }
