// script_editor.cpp - the Editor unit's host functions: the editor's menus, maps and the script-
// built dialog, the players' and armies' files, simulated input and the profiling counters.
//
// What needs the program around the engine goes through its hooks (editor_hooks.h). In the game the
// menu and map functions and the four input functions do nothing (a map script must not drive the
// desktop); the rest behaves the same in both programs. A map the editor is asked to open opens
// once no script runs, so the objects whose states run stay whole; a menu click from a state inside
// the frame step is made right after the frame. While the
// dialog or the message box is open the project's clock is held, so no state runs under the
// waiting script. Files a script names are confined as the Misc unit's are (script_storage.h).
#include "game/gui/keyboard.h"
#include "game/players/armies.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/render/perf_view.h"
#include "game/script_host/binding_table.h"
#include "game/script_host/handles.h"
#include "game/scripting/editor_hooks.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/sandbox/sandbox.h"

#include <map>

namespace {

TXEditorHooks* EdHooksInstalled = nullptr;

bool EdInEditor() { return ProgramKind() == pkEditor; }
// The hooks of the editor's own functions: none in the game.
TXEditorHooks* EdEditorHooks() { return EdInEditor() ? EdHooksInstalled : nullptr; }
TXProject* EdProject() { return GetDMScript()->Project(); }

// The project's clock stopped for the scope, as it was after.
class TEdClockHold
{
public:
  TEdClockHold()
  {
    TXProject* P = EdProject();
    FCadencer = P ? P->Cadencer() : nullptr;
    if (FCadencer && FCadencer->Enabled())
      FCadencer->SetEnabled(false);
    else
      FCadencer = nullptr;
  }
  ~TEdClockHold()
  {
    if (FCadencer)
      FCadencer->SetEnabled(true);
  }
  TEdClockHold(const TEdClockHold&) = delete;
  TEdClockHold& operator=(const TEdClockHold&) = delete;

private:
  TQVRCadencer* FCadencer;                     // the project's; nullptr when nothing was held
};

// ---- menu and map

bool ScrEditorExecuteMenu(const String& AMenu)
{
  TXEditorHooks* H = EdEditorHooks();
  return H && H->ExecuteMenu(AMenu);
}

void ScrEditorLoadMap(const String& AMap)
{
  if (TXEditorHooks* H = EdEditorHooks(); H && !XScriptFileName("EditorLoadMap", AMap, false).empty())
    H->LoadMap(AMap);
}

void ScrEditorSaveMap()
{
  if (TXEditorHooks* H = EdEditorHooks())
    H->SaveMap();
}

void ScrEditorSaveMapAs(const String& AMap)
{
  if (TXEditorHooks* H = EdEditorHooks(); H && !XScriptFileName("EditorSaveMapAs", AMap, true).empty())
    H->SaveMapAs(AMap);
}

void ScrEditorRegisterMenu(const String& AMenu, const String& AState, const String& AShortCut)
{
  TXEditorHooks* H = EdEditorHooks();
  if (!H)
    return;
  TXShortCut S;
  const bool Parsed = TQVRKeyboard::ParseShortCut(AShortCut, S.Modifiers, S.Key);
  H->RegisterMenu(AMenu, AState, Parsed ? &S : nullptr);
}

void ScrEditorUnRegisterMenu(const String& AMenu)
{
  if (TXEditorHooks* H = EdEditorHooks())
    H->UnRegisterMenu(AMenu);
}

// ---- players and armies

TXPlayer* EdPlayer(const String& AName)
{
  TXProject* P = EdProject();
  return P && P->Players() ? P->Players()->FindPlayerByName(AName) : nullptr;
}

void ScrEditorPlayerImportFromFile(const String& APlayerName, const String& AFileName)
{
  XScriptFileOperation("EditorPlayerImportFromFile", AFileName, false, EdPlayer(APlayerName), [&](TXPlayer& P) {
    P.ClearGameObjects();
    P.LoadFromFile(AFileName);
  });
}

void ScrEditorPlayerExportToFile(const String& APlayerName, const String& AFileName)
{
  XScriptFileOperation("EditorPlayerExportToFile", AFileName, true, EdPlayer(APlayerName),
                       [&](TXPlayer& P) { P.SaveToFile(AFileName); });
}

void ScrEditorPlayerArmiesImportFromFile(const String& APlayerName, const String& AFileName)
{
  XScriptFileOperation("EditorPlayerArmiesImportFromFile", AFileName, false, EdPlayer(APlayerName),
                       [&](TXPlayer& P) { P.Armies()->LoadFromFile(AFileName); });
}

void ScrEditorPlayerArmiesExportToFile(const String& APlayerName, const String& AFileName)
{
  XScriptFileOperation("EditorPlayerArmiesExportToFile", AFileName, true, EdPlayer(APlayerName),
                       [&](TXPlayer& P) { P.Armies()->SaveToFile(AFileName); });
}

// ---- simulated input and messages

void ScrEditorMouseMove(Integer AX, Integer AY)
{
  if (TXEditorHooks* H = EdEditorHooks())
    H->MouseMove(AX, AY);
}

void ScrEditorMousePress(Integer AButton, Integer APress)
{
  if (TXEditorHooks* H = EdEditorHooks(); H && AButton >= 0 && AButton <= 2 && APress >= 0 && APress <= 2)
    H->MousePress(AButton, APress);
}

void ScrEditorKeyboardType(const String& AValue)
{
  if (TXEditorHooks* H = EdEditorHooks())
    H->KeyboardType(AValue);
}

void ScrEditorExecuteShortCut(const String& AShortCut)
{
  TXEditorHooks* H = EdEditorHooks();
  TXShortCut S;
  if (H && TQVRKeyboard::ParseShortCut(AShortCut, S.Modifiers, S.Key) && S.Key != 0)
    H->ExecuteShortCut(S);
}

void ScrEditorShowMessage(const String& AMsg)
{
  if (!EdHooksInstalled)
    return;
  const TEdClockHold Hold;
  EdHooksInstalled->ShowMessage(AMsg);
}

// ---- the script-built dialog

TXScriptDialog& EdDialog()
{
  static TXScriptDialog Dialog;
  return Dialog;
}

TXDialogControl* EdCurrent()
{
  TXScriptDialog& D = EdDialog();
  return D.Current >= 0 && D.Current < Integer(D.Controls.size()) ? &D.Controls[size_t(D.Current)] : nullptr;
}

bool ScrAddEditorControl(const String& AKey, const String& ALabel, const String& AClass)
{
  TXScriptDialog& D = EdDialog();
  D.Current = -1;
  TXDialogControlKind Kind;
  if (SameText(AClass, "edit"))
    Kind = dckEdit;
  else if (SameText(AClass, "list"))
    Kind = dckList;
  else if (SameText(AClass, "check"))
    Kind = dckCheck;
  else
    return false;
  if (AKey.empty() || D.IndexOf(AKey) >= 0)
    return false;
  TXDialogControl C;
  C.Key = AKey;
  C.Label = ALabel.empty() ? AKey : ALabel;
  C.Kind = Kind;
  D.Controls.push_back(C);
  D.Current = Integer(D.Controls.size()) - 1;
  return true;
}

void ScrAddEditorFormInput(const String& AKey, const String& ALabel, const String& ADefault)
{
  if (ScrAddEditorControl(AKey, ALabel, "edit"))
    EdCurrent()->Text = ADefault;
}

void ScrEditorFormClear(const String& ACaption)
{
  TXScriptDialog& D = EdDialog();
  D = TXScriptDialog();
  D.Caption = ACaption;
}

void ScrSetEditorFormButtonNames(const String& AOk, const String& ACancel)
{
  TXScriptDialog& D = EdDialog();
  D.OkCaption = AOk;
  D.OkVisible = !AOk.empty();
  D.CancelCaption = ACancel;
  D.CancelVisible = !ACancel.empty();
}

bool ScrEditorFormExecute()
{
  TXScriptDialog& D = EdDialog();
  // Without OK the dialog keeps a way out.
  if (!D.OkVisible) {
    if (!D.CancelVisible)
      D.CancelCaption = "Close";
    D.CancelVisible = true;
  }
  if (!EdHooksInstalled)
    return false;
  const TEdClockHold Hold;
  return EdHooksInstalled->ExecuteDialog(D);
}

String ScrGetEditorFormValue(const String& AKey)
{
  const TXScriptDialog& D = EdDialog();
  const Integer I = D.IndexOf(AKey);
  if (I < 0)
    return String();
  const TXDialogControl& C = D.Controls[size_t(I)];
  return C.Kind == dckCheck ? String(C.Checked ? "True" : "False") : C.Text;
}

bool ScrSetEditorCurrentControl(const String& AKey)
{
  TXScriptDialog& D = EdDialog();
  D.Current = D.IndexOf(AKey);
  return D.Current >= 0;
}

// A check box's state from a value text; a text that reads as no Boolean ends the script.
bool EdCheckValue(const String& AValue)
{
  bool B = false;
  if (!TryStrToBool(AValue, B))
    throw EDSScriptError("'" + AValue + "' is not a valid boolean value");
  return B;
}

bool ScrSetEditorControlValue(const String& AValue)
{
  TXDialogControl* C = EdCurrent();
  if (!C)
    return true;                               // changes nothing, still True
  if (C->Kind == dckCheck)
    C->Checked = EdCheckValue(AValue);
  else
    C->Text = AValue;
  return true;
}

bool ScrAddEditorControlValue(const String& AValue)
{
  TXDialogControl* C = EdCurrent();
  if (!C)
    return true;                               // changes nothing, still True
  if (C->Kind == dckCheck)
    C->Checked = EdCheckValue(AValue);
  else if (C->Kind == dckList)
    C->Choices.push_back(AValue);
  else
    C->Text = AValue;
  return true;
}

// ---- profiling counters: a counter's handle is made on first request and released with it

const TXHandleClass XHandleClassProfiler{"TProfilerItem"};

std::map<TProfilerItem*, Cardinal>& EdProfilerHandles()
{
  static std::map<TProfilerItem*, Cardinal> Handles;
  return Handles;
}

Integer EdProfilerHandle(TProfilerItem* AItem)
{
  if (!AItem)
    return 0;
  Cardinal& H = EdProfilerHandles()[AItem];
  if (!H)
    H = XHandles().Register(AItem, &XHandleClassProfiler);
  return Integer(H);
}

TProfilerItem* EdProfiler(Integer AHandle)
{
  return static_cast<TProfilerItem*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassProfiler));
}

void ScrEditorProfManagerStart() { GetProfilerManager()->StartProfiler(); }
void ScrEditorProfManagerStop() { GetProfilerManager()->StopProfiler(); }
void ScrEditorProfManagerShowReport() { GetProfilerManager()->ShowForm(); }

Integer ScrEditorProfManagerGetProfilerHandleByName(const String& AName)
{
  return EdProfilerHandle(GetProfilerManager()->FindProfiler(AName));
}

Integer ScrEditorProfManagerCreateProfiler(const String& AName)
{
  return EdProfilerHandle(GetProfilerManager()->CreateProfiler(AName));
}

void ScrEditorProfManagerDestroyProfiler(const String& AName)
{
  TProfilerItem* Item = GetProfilerManager()->FindProfiler(AName);
  if (!Item)
    return;
  if (const auto It = EdProfilerHandles().find(Item); It != EdProfilerHandles().end()) {
    XHandles().Release(It->second);
    EdProfilerHandles().erase(It);
  }
  GetProfilerManager()->DestroyProfiler(Item);
}

void ScrEditorProfilerBegin(Integer AHandle)
{
  if (TProfilerItem* Item = EdProfiler(AHandle))
    GetProfilerManager()->ProfilerBegin(Item);
}

void ScrEditorProfilerEnd(Integer AHandle)
{
  if (TProfilerItem* Item = EdProfiler(AHandle))
    GetProfilerManager()->ProfilerEnd(Item);
}

const std::vector<TXBindingEntry> EditorFunctions{
#include "editor_table.inc"
};

} // namespace

Integer TXScriptDialog::IndexOf(const String& AKey) const
{
  for (size_t I = 0; I < Controls.size(); ++I)
    if (SameText(Controls[I].Key, AKey))
      return Integer(I);
  return -1;
}

void SetEditorHooks(TXEditorHooks* AHooks) { EdHooksInstalled = AHooks; }
TXEditorHooks* EditorHooks() { return EdHooksInstalled; }

std::span<const TXBindingEntry> EditorScriptFunctionTable() { return EditorFunctions; }

void RegisterEditorScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, EditorFunctions);
}
