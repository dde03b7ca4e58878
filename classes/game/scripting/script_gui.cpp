// script_gui.cpp - the Gui unit's host functions: the in-game GUI: element tree, looks, text, state
// machine, input and controls. The table and what its three sources share.
#include "game/scripting/script_gui.h"

#include "game/objects/state_machine.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/register_units.h"

TXBaseControl* XGuiRoot()
{
  // Asked anew on every call, so no root is kept from an earlier project.
  TXProject* P = GetDMScript()->Project();
  return P ? P->GuiBaseControl() : nullptr;
}

TQVRBaseGui* XGuiElement(Integer AHandle) { return GetDMScript()->GUIControlFromHandle(AHandle); }

Integer XGuiHandleOf(TQVRBaseGui* AElement)
{
  TXBaseControl* Root = XGuiRoot();
  // The root hands out the handles, so without one even a live element gets 0.
  return AElement && Root ? Root->GuiHandle(AElement) : 0;
}

TXCmd* XGuiCmd(Integer AIndex)
{
  TXProject* P = GetDMScript()->Project();
  // Each link is tested before the next is used, as a project may have no game manager. The index
  // itself is left to GetCmd.
  TXCmds* Cmds = P && P->GameManager() ? P->GameManager()->Cmds() : nullptr;
  return Cmds ? Cmds->GetCmd(AIndex) : nullptr;
}

// The element must not be nil in these four; neither it nor its Scale is tested.
Single XGuiScaleX(TQVRBaseGui* AElement) { return AElement->Scale()->X(); }
Single XGuiScaleY(TQVRBaseGui* AElement) { return AElement->Scale()->Y(); }
void XGuiSetScaleX(TQVRBaseGui* AElement, Single AValue) { AElement->Scale()->SetX(AValue); }
void XGuiSetScaleY(TQVRBaseGui* AElement, Single AValue) { AElement->Scale()->SetY(AValue); }

void XGuiSetFadeRecursive(TQVRImageGuiControl* AImage, bool AOn) { AImage->SetFadeCount(AOn ? -1 : 1); }

TXStateMachine* XGuiMachine()
{
  TXBaseControl* Root = XGuiRoot();
  return Root ? Root->StateMachine() : nullptr;
}

bool XGuiShiftStateHas(TShiftStateElement AElement)
{
  TXProject* P = GetDMScript()->Project();
  return P && P->GameManager() && P->GameManager()->ShiftState().Contains(AElement);
}

namespace {

// The rows are pulled in as the list's initialiser, so the names they use must be declared above
// this point.
const std::vector<TXBindingEntry> GuiFunctions{
#include "gui_table.inc"
};

} // namespace

// A view, not a copy: it stays valid as long as the static vector does.
std::span<const TXBindingEntry> GuiScriptFunctionTable() { return GuiFunctions; }

void RegisterGUIScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, GuiFunctions);
}
