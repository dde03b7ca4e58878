// script_gui_input.cpp - the Gui unit's state machine and input: running the GUI machine's states,
// elements' own press states, keyboard shortcuts, the keys and the mouse, cursors, the root's
// timings and the command list behind the command buttons.
#include <cmath>

#include "game/gui/cursors.h"
#include "game/gui/keyboard.h"
#include "game/objects/state_machine.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/scripting/script_gui.h"
#include "platform/program.h"
#include "qvrbase/scene/viewer.h"

namespace {

// GetDMScript() is used without a check, so a script module must exist before any function here
// runs. A missing project or resource gives nil, which the two lookups below turn into their
// fallback values.
TXCursorsCollection* GuiInputCursors()
{
  const TXProject* P = GetDMScript()->Project();
  return P && P->Resource() ? P->Resource()->CursorsCollection() : nullptr;
}

// The Cursor number of the item of that name; ANone when there is none.
Integer GuiInputCursorNumber(const String& AName, Integer ANone)
{
  // The caller picks the fallback: the setters pass 0 so that some number can be stored, while
  // ScrGetGUICursorIndexByName passes -1 so that a script can tell an unknown name from an item
  // numbered 0.
  const TXCursorsCollection* C = GuiInputCursors();
  const TXCursorItem* Item = C ? C->FindByName(AName) : nullptr;
  return Item ? Item->Cursor : ANone;
}

// The Name of the item with that Cursor number; "crDefault" when none.
String GuiInputCursorName(Integer ANumber)
{
  // Works as the inverse of GuiInputCursorNumber, except that an unknown name does not come back:
  // it was stored as 0, so it reads as the name of the item numbered 0, or as "crDefault" if there
  // is none.
  const TXCursorsCollection* C = GuiInputCursors();
  const TXCursorItem* Item = C ? C->FindByCursor(ANumber) : nullptr;
  return Item ? Item->Name : String("crDefault");
}

// Both register functions end here. The arguments are reordered for the root, and the press type
// turns from text into its enum value on the way.
void GuiInputRegisterShortcut(bool AIgnoreFocus, const String& AName, const String& AShortcut, const String& AExclude,
                              const String& APressType, const String& AExecuteState, Integer ATag)
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->RegisterShortcut(AShortcut, AExclude, AIgnoreFocus, ATag, AExecuteState, AName,
                           TXBaseControl::StrToShortcutPressKind(APressType));
}

// The callers read one field of the record at once and keep no pointer, since the shortcut can be
// unregistered later.
const TXShortCutInfo* GuiInputShortcut(const String& AName)
{
  const TXBaseControl* Root = XGuiRoot();
  return Root ? Root->FindShortcut(AName) : nullptr;
}

} // namespace

// ---- the machine and the elements' own states

void ScrGUIExecuteState(const String& AState)
{
  if (TXStateMachine* M = XGuiMachine())
    M->ExecuteState(AState);
}

// Press states are kept through the root, not set on the control directly, so both the root and a
// control at AIndex are needed; otherwise the call does nothing.
void ScrSetGUIElementPressState(Integer AIndex, const String& AStateName)
{
  TXBaseControl* Root = XGuiRoot();
  if (TQVRBaseGuiControl* C = Root ? XGuiControl(AIndex) : nullptr)
    Root->SetElementState(C, AStateName);
}

String ScrGetGUIElementPressState(Integer AIndex)
{
  const TXBaseControl* Root = XGuiRoot();
  const TQVRBaseGuiControl* C = Root ? XGuiControl(AIndex) : nullptr;
  return C ? Root->GetElementState(C) : String();
}

// Goes straight to the root's press handling; neither the mouse point nor a shortcut is involved.
void ScrGUIElementEmulatePress(Integer AIndex)
{
  TXBaseControl* Root = XGuiRoot();
  if (TQVRBaseGuiControl* C = Root ? XGuiControl(AIndex) : nullptr)
    Root->DoButtonPress(C);
}

// ---- shortcuts

void ScrRegisterGUIShortcut(bool ABIgnoreFocus, const String& AName, const String& AShortcut, const String& APressType,
                            const String& AExecuteState, Integer ATag)
{
  // The exclude list is fixed here to all three modifier keys and all three mouse buttons; a
  // script that needs another list calls ScrRegisterGUIShortcutIgnoreShift, which passes its own.
  GuiInputRegisterShortcut(ABIgnoreFocus, AName, AShortcut, "SHIFT+CTRL+ALT+LBUTTON+RBUTTON+MBUTTON", APressType,
                           AExecuteState, ATag);
}

void ScrRegisterGUIShortcutIgnoreShift(bool ABIgnoreFocus, const String& AName, const String& AShortcut,
                                       const String& ASIgnoreShift, const String& APressType,
                                       const String& AExecuteState, Integer ATag)
{
  GuiInputRegisterShortcut(ABIgnoreFocus, AName, AShortcut, ASIgnoreShift, APressType, AExecuteState, ATag);
}

String ScrGetRegisterGUIShortcut(const String& AName)
{
  const TXShortCutInfo* S = GuiInputShortcut(AName);
  return S ? S->Shortcut : String();
}

bool ScrIsGUIShortcutPressed(const String& AName)
{
  const TXShortCutInfo* S = GuiInputShortcut(AName);
  // An unregistered name answers False just as a shortcut that is not pressed does.
  return S && S->Pressed;
}

void ScrUnregisterGUIShortcut(const String& AName)
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->UnregisterShortcut(AName);
}

void ScrUnregisterGUIAllShortcuts()
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->ClearShortcuts();
}

void ScrEmulateGUIShortcut(const String& AName)
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->ExecuteShortcut(AName);
}

// ---- keys and the mouse

bool ScrIsKeyDown(Integer AVk) { return TQVRKeyboard::IsKeyDown(AVk); }
Integer ScrKeyPressed(Integer AMinVkCode) { return TQVRKeyboard::FirstKeyPressed(AMinVkCode); }
// The name becomes a key code first, so it accepts exactly the names that ScrGetKeyCodeByName
// accepts.
bool ScrIsKeyDownByName(const String& ASName) { return TQVRKeyboard::IsKeyDown(TQVRKeyboard::KeyFromName(ASName)); }
Integer ScrGetKeyCodeByName(const String& ASName) { return TQVRKeyboard::KeyFromName(ASName); }
String ScrGetKeyNameByCode(Integer ACode) { return TQVRKeyboard::GetKeyName(ACode); }

void ScrGetGUIPreviousMouseCoord(TDSVar<Integer> AX, TDSVar<Integer> AY)
{
  // Without a root nothing is written and the script's variables keep their old values, so a
  // script should set them beforehand. The two functions below behave the same way.
  if (const TXBaseControl* Root = XGuiRoot()) {
    AX.Set(Root->PreviousMousePoint().X);
    AY.Set(Root->PreviousMousePoint().Y);
  }
}

void ScrGetGUICurrentMouseCoord(TDSVar<Integer> AX, TDSVar<Integer> AY)
{
  if (const TXBaseControl* Root = XGuiRoot()) {
    AX.Set(Root->MousePoint().X);
    AY.Set(Root->MousePoint().Y);
  }
}

void ScrGetCurrentMouseWorldCoord(TDSVar<Single> ARayX, TDSVar<Single> ARayY, TDSVar<Single> ARayZ)
{
  if (const TXProject* P = GetDMScript()->Project()) {
    ARayX.Set(P->MouseRayX());
    ARayY.Set(P->MouseRayY());
    // Only Z changes sign: a project ray of (0.1, 0.2, -0.5) reaches the script as (0.1, 0.2,
    // 0.5). Code that hands the ray back to the project has to negate Z again.
    ARayZ.Set(-P->MouseRayZ());
  }
}

void ScrGUIInvokeMouseMove()
{
  // Only raises a flag on the project; no point changes and no handler is called here.
  if (TXProject* P = GetDMScript()->Project())
    P->SetInvokeMouseMove(true);
}

void ScrGUIMouseMove(Integer AX, Integer AY)
{
  TXProject* P = GetDMScript()->Project();
  TXBaseControl* Root = XGuiRoot();
  // The root takes the new point and the project owns the viewer and the warp callback, so with
  // either missing nothing moves at all.
  if (!P || !Root)
    return;
  // The editor names a point of its view; the game the absolute 0 .. 65535 scale across it. Why the
  // view and a pointer warp: the window system offers no absolute input events to send.
  TPoint Point{AX, AY};
  // Without a viewer there is no size to scale by, so the numbers pass through as given, as they
  // do in the editor.
  if (ProgramKind() != pkEditor && P->Viewer()) {
    // On a view 1920 wide, 32768 gives 32768 * 1920 / 65535 = 960.01, rounded to 960, and 65535
    // gives 1920. The Double product keeps the fraction until the rounding.
    Point.X = Integer(std::lround(Double(AX) * P->Viewer()->Width() / 65535.0));
    Point.Y = Integer(std::lround(Double(AY) * P->Viewer()->Height() / 65535.0));
  }
  // The root's point is set before the warp, so the callback already finds the new position there.
  // The callback is optional; without it only the root's point changes.
  Root->SetMousePoint(Point);
  if (P->OnWarpPointer)
    P->OnWarpPointer(Point.X, Point.Y);
}

void ScrSetGUISelectionEnable(bool AEnable) { (void)AEnable; }
bool ScrGetGUISelectionEnable() { return false; }

// ---- cursors

void ScrSetGUIElementCursorByName(Integer AIndex, const String& ACursor)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  if (!E)
    return;
  const Integer N = GuiInputCursorNumber(ACursor, 0);
  // A button also holds a cursor index in each of its looks. Only the current look is changed
  // here, next to the element's own cursor; the other looks keep their index.
  if (auto* B = dynamic_cast<TXButton*>(E); B && B->CurrentProperty())
    B->CurrentProperty()->SetCursorIndex(N);
  E->SetCursor(N);
}

String ScrGetGUIElementCursorByName(Integer AIndex)
{
  const TQVRBaseGui* E = XGuiElement(AIndex);
  // Reads the element's own cursor, not the index in a button's current look, so the two can
  // differ after ScrSetGUIElementVisibleProperties.
  return E ? GuiInputCursorName(E->Cursor()) : String("crDefault");
}

void ScrSetGUICursorByName(const String& ACursor)
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->SetCursor(GuiInputCursorNumber(ACursor, 0));
}

String ScrGetGUICursorByName()
{
  const TXBaseControl* Root = XGuiRoot();
  return Root ? GuiInputCursorName(Root->Cursor()) : String("crDefault");
}

Integer ScrGetGUICursorIndexByName(const String& ACursor) { return GuiInputCursorNumber(ACursor, -1); }

// ---- the root's timings and control

Single ScrGetGUIDeltaTime()
{
  const TXProject* P = GetDMScript()->Project();
  return P ? Single(P->DeltaTime()) : 0.0f;
}

void ScrNeedRestartGUI()
{
  // The restart is only requested from the root; this function does not rebuild anything itself.
  if (TXBaseControl* Root = XGuiRoot())
    Root->RequestRestart();
}

// ---- the command list

Integer ScrGetGUICmdCount()
{
  const TXProject* P = GetDMScript()->Project();
  const TXCmds* Cmds = P && P->GameManager() ? P->GameManager()->Cmds() : nullptr;
  // No list counts as 0 commands, so a script loop over the indices simply does not run.
  return Cmds ? Cmds->Count() : 0;
}

Integer ScrGetGUICmdButtonHandleByCmdIndex(Integer ACmdIndex)
{
  const TXBaseControl* Root = XGuiRoot();
  const TXCmd* Cmd = XGuiCmd(ACmdIndex);
  // A command knows its button only by name, so the handle is searched for among the children of
  // the root's Layer3 on each call. Without a root or a command at that index the result is 0.
  return Root && Cmd ? XGuiHandleOf(Root->Layer3()->FindChildByName(Cmd->ButtonName)) : 0;
}

Integer ScrGetGUICmdIndexByCmdName(const String& ACmdName)
{
  const TXProject* P = GetDMScript()->Project();
  const TXCmds* Cmds = P && P->GameManager() ? P->GameManager()->Cmds() : nullptr;
  return Cmds ? Cmds->IndexOfName(ACmdName) : -1;
}
