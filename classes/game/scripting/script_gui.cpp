// script_gui.cpp - the Gui unit's host functions: the in-game GUI: element tree, looks, text, state
// machine, input and controls.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

#include "game/gui/gui_root.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "qvrbase/core/debug_log.h"

namespace {

TXBaseControl* ScrGuiRoot()
{
  TXProject* P = GetDMScript()->Project();
  return P ? P->GuiBaseControl() : nullptr;
}

// The control a GUI handle names: -4 the root, -1 .. -3 its layers, else a live element's handle.
TQVRBaseGuiControl* ScrGuiControl(Integer AHandle)
{
  TXBaseControl* Root = ScrGuiRoot();
  switch (AHandle) {
  case 0: return nullptr;
  case -4: return Root;
  case -1: return Root ? Root->Layer1() : nullptr;
  case -2: return Root ? Root->Layer2() : nullptr;
  case -3: return Root ? Root->Layer3() : nullptr;
  default: break;
  }
  void* Object = XHandles().Resolve(Cardinal(AHandle), &XHandleClassGuiElement);
  return dynamic_cast<TQVRBaseGuiControl*>(static_cast<TQVRBaseGui*>(Object));
}

Integer ScrGetGUIElementTopIndexByName(const String& AElementName)
{
  TXBaseControl* Root = ScrGuiRoot();
  TQVRBaseGuiControl* E = Root ? Root->Layer1()->FindChild(AElementName) : nullptr;
  return E && Root ? Root->GuiHandle(E) : 0;
}

String ScrGetGUIValue(const String& AKey)
{
  TXBaseControl* Root = ScrGuiRoot();
  return Root ? Root->StateMachine()->GetValue(AKey) : String();
}

Integer ScrGetGUIIntValue(const String& AKey)
{
  TXBaseControl* Root = ScrGuiRoot();
  return Root ? Root->StateMachine()->GetIntValue(AKey) : 0;
}

void ScrGUISetupElementFromFile(Integer AIndex, const String& AFileName)
{
  TXBaseControl* Root = ScrGuiRoot();
  TQVRBaseGuiControl* Element = ScrGuiControl(AIndex);
  if (!Root || !Element)
    return;
  try {
    Root->LoadLayout(Element, AFileName);
  } catch (const Exception& E) {
    DebugErrorLog("GUISetupElementFromFile: " + E.Message());
  }
}

const std::vector<TXBindingEntry> GuiFunctions{
#include "gui_table.inc"
};

} // namespace

std::span<const TXBindingEntry> GuiScriptFunctionTable() { return GuiFunctions; }

void RegisterGUIScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GuiFunctions);
}
