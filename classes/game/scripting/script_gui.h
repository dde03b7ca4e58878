// script_gui.h - what the Gui unit's sources share: the GUI root and the decoding of GUI handles by
// the class a function needs, the small property routines the table names with the families, and
// the routines of gui.decl, defined in script_gui_tree.cpp (the element tree and geometry),
// script_gui_looks.cpp (looks, text and fonts) and script_gui_input.cpp (the GUI state machine,
// events and input). Main thread.
#pragma once

#include "game/gui/background.h"
#include "game/gui/buttons.h"
#include "game/gui/edit_control.h"
#include "game/gui/gui_root.h"
#include "game/objects/cmds.h"
#include "game/scripting/families.h"
#include "script/sandbox/host_routine.h"

// The project's GUI root; nil without a project.
TXBaseControl* XGuiRoot();
// The element a GUI handle names when it is of the class asked for; nil otherwise (0, a layer
// without a root, a freed or foreign handle, another class).
TQVRBaseGui* XGuiElement(Integer AHandle);
template <class T> T* XGuiElementAs(Integer AHandle) { return dynamic_cast<T*>(XGuiElement(AHandle)); }
inline TQVRBaseGuiControl* XGuiControl(Integer AHandle) { return XGuiElementAs<TQVRBaseGuiControl>(AHandle); }
inline TQVRBaseGuiTextControl* XGuiText(Integer AHandle) { return XGuiElementAs<TQVRBaseGuiTextControl>(AHandle); }
inline TQVRImageGuiControl* XGuiImage(Integer AHandle) { return XGuiElementAs<TQVRImageGuiControl>(AHandle); }
inline TXButton* XGuiButton(Integer AHandle) { return XGuiElementAs<TXButton>(AHandle); }
inline TXEditControl* XGuiEdit(Integer AHandle) { return XGuiElementAs<TXEditControl>(AHandle); }
inline TXGuiBackground* XGuiBackground(Integer AHandle) { return XGuiElementAs<TXGuiBackground>(AHandle); }
// The GUI handle of an element for scripts (0 for nil or without a root).
Integer XGuiHandleOf(TQVRBaseGui* AElement);
// The command at an index of the game manager's current list; nil outside it.
TXCmd* XGuiCmd(Integer AIndex);

// ---- the root's own settings through its getters and setters: R () and void (V value); the
// failure value and nothing without a root
template <auto AGetter>
struct TXGuiRootGet
{
  using TResult = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TXBaseControl*>>::Result;
  static TResult Call()
  {
    TXBaseControl* Root = XGuiRoot();
    return Root ? TResult(std::invoke(AGetter, Root)) : TResult();
  }
};
template <auto AGetter> inline constexpr auto XGuiRootGet = &TXGuiRootGet<AGetter>::Call;

template <auto ASetter>
struct TXGuiRootSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  static void Call(typename TXScriptKind<TValue>::Param AValue)
  {
    if (TXBaseControl* Root = XGuiRoot())
      std::invoke(ASetter, Root, static_cast<TValue>(AValue));
  }
};
template <auto ASetter> inline constexpr auto XGuiRootSet = &TXGuiRootSet<ASetter>::Call;

// ---- the scene object's scale as the GUI uses it (x and y)
Single XGuiScaleX(TQVRBaseGui* AElement);
Single XGuiScaleY(TQVRBaseGui* AElement);
void XGuiSetScaleX(TQVRBaseGui* AElement, Single AValue);
void XGuiSetScaleY(TQVRBaseGui* AElement, Single AValue);

// ---- fade settings of image controls
template <TQVRFadeOption AOption>
void XGuiSetFadeOption(TQVRImageGuiControl* AImage, bool AOn)
{
  TQVRFadeOptions O = AImage->FadeOptions();
  if (AOn)
    O.Include(AOption);
  else
    O.Exclude(AOption);
  AImage->SetFadeOptions(O);
}
// On: endless (-1); off: once (1).
void XGuiSetFadeRecursive(TQVRImageGuiControl* AImage, bool AOn);

// ---- the GUI state machine's variables by name and by index (the families' accessors on the root's
// machine)
TXStateMachine* XGuiMachine();
template <typename T> using TXGuiVariables = TXMachineVariables<&XGuiMachine, T>;
template <typename T> inline constexpr auto XGuiVarGet = &TXGuiVariables<T>::Get;
template <typename T> inline constexpr auto XGuiVarSet = &TXGuiVariables<T>::Set;
template <typename T> inline constexpr auto XGuiVarGetInd = &TXGuiVariables<T>::GetInd;
template <typename T> inline constexpr auto XGuiVarSetInd = &TXGuiVariables<T>::SetInd;

// ---- the shift state of the last mouse event the game manager handled
bool XGuiShiftStateHas(TShiftStateElement AElement);
template <TShiftStateElement AElement> bool XGuiShiftHeldCall() { return XGuiShiftStateHas(AElement); }
template <TShiftStateElement AElement> inline constexpr auto XGuiShiftHeld = &XGuiShiftHeldCall<AElement>;

// ---- script_gui_tree.cpp
void ScrGUIClearElements();
Integer ScrGetGUIElementParentByIndex(Integer AIndex);
Integer ScrGetGUIElementChildrenByIndex(Integer AHandle, Integer AIndex);
Integer ScrGetGUIElementIndexByNameParent(const String& AElementName, Integer AParent);
Integer ScrGetGUIElementTopIndexByName(const String& AElementName);
Integer ScrGetGUIElementUnderMouse();
Integer ScrAddNewElementTop(const String& AButtonName, const String& AElementName, Integer ATag);
Integer ScrAddNewElementParent(const String& AButtonName, const String& AElementName, Integer ATag, Integer AParent);
Integer ScrAddNewElementContainer(const String& AElementName, Integer AParent);
Integer ScrAddNewElementTopByClassName(const String& AElementName, const String& AClassName, Integer ATag);
Integer ScrAddNewElementByClassNameParent(const String& AElementName, const String& AClassName, Integer ATag, Integer AParent);
Integer ScrAddNewElementLayer(Integer AIndex, const String& AButtonName);
void ScrGUISetupElementFromFile(Integer AIndex, const String& AFileName);
void ScrGUISetupElementFromCollection(Integer AIndex, const String& AItemName);
void ScrRemoveGUIElement(Integer AIndex);
void ScrRemoveGUIChildren(Integer AIndex);
void ScrDestroyGUIElement(Integer AIndex);
void ScrDestroyGUIChildren(Integer AIndex);
void ScrAttachGUIElementToElement(Integer AIndex, Integer AAttachTo);
void ScrSetGUIElementZOrder(Integer AIndex, Integer AZ);
Integer ScrGetGUIElementZOrder(Integer AIndex);
void ScrSetGUIElementFocusedHandle(Integer AIndex);
Integer ScrGetGUIFocusedElementHandle();
void ScrGUIInvalidateChildrenPositions(Integer AIndex);
void ScrSetGUICameraControl(Integer AIndex);
void ScrSetGUIElementPosition(Integer AIndex, Integer AX, Integer AY);
void ScrGetGUIElementAlignPosition(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY);
void ScrSetGUIElementAlign(Integer AIndex, const String& AHAlign, const String& AVAlign);
void ScrSetGUIElementScale(Integer AIndex, Single AX, Single AY);
void ScrGetGUIElementScale(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY);
void ScrSetGUIElementRect(Integer AIndex, Integer AWidth, Integer AHeight);
void ScrSetGUIElementLogicRect(Integer AIndex, Integer AWidth, Integer AHeight);
void ScrSetGUIElementAllRect(Integer AIndex, Integer AWidth, Integer AHeight);
void ScrSetGUIElementPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight);
void ScrSetGUIElementLogicPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight);
void ScrSetGUIElementAllPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight);
void ScrGetGUIElementBoundingBox(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
void ScrGetGUIElementBoundingLogicBox(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
void ScrSetGUIElementBlink(Integer AIndex, Single AInterval, Integer ACount);

// ---- script_gui_looks.cpp
void ScrSetGUIElementWideText(Integer AIndex, Integer AFromWideArg);
void ScrGetGUIElementWideText(Integer AIndex, Integer AToWideArg);
void ScrSetGUIElementFont(Integer AIndex, const String& AFont);
void ScrSetGUIElementTextAlign(Integer AIndex, const String& AHAlign, const String& AVAlign, Integer AXOffset, Integer AYOffset);
void ScrSetGUIElementColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA);
void ScrSetGUIElementBlinkColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA);
bool ScrGetGUIElementTextRect(Integer AIndex, const String& AText, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
bool ScrGetGUIElementWideTextRect(Integer AIndex, Integer AArg, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
void ScrGetGUIElementFontTextRect(const String& AFontName, const String& AText, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
void ScrGetGUIElementFontWideTextRect(const String& AFontName, Integer AArg, TDSVar<Integer> AWidth, TDSVar<Integer> AHeight);
Integer ScrGetGUIElementFontHeight(const String& AFontName);
String ScrGetGUIWrappedTextByFont(const String& AFontName, const String& AText, Integer AWidth);
void ScrGetGUIWrappedWideTextByFont(const String& AFontName, Integer AArg, Integer AWidth);
void ScrSetGUIElementFadingTimes(Integer AIndex, Single AFadeTime, Single AFreezeTime);
void ScrSetGUIElementMaterialOffset(Integer AIndex, Integer AOffsX, Integer AOffsY);
void ScrSetGUIElementTileScales(Integer AIndex, Single AX, Single AY);
void ScrGetGUIElementTileScales(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY);
void ScrSetGUIElementStateMaterial(Integer AIndex, const String& ANormalMat, const String& AHoverMat);
void ScrSetGUIElementEnabled(Integer AIndex, bool AValue);
bool ScrGetGUIElementEnabled(Integer AIndex);
void ScrSetGUIElementCurrentProperty(Integer AIndex, const String& ASProp);
void ScrSetGUIElementVisibleProperties(Integer AIndex, const String& AVisProp, const String& AMatName, Integer AXOffset, Integer AYOffset, Integer ATextXOffset, Integer ATextYOffset, Integer ACursorInd, Single ATextColorR, Single ATextColorG, Single ATextColorB, Single ATextColorA);
void ScrSetGUIAllowEvents(Integer AIndex, bool AMouse, bool AKeyboard, bool AFocus);
void ScrSetGUIAllowDrag(Integer AIndex, bool ADrag);
void ScrGetGUIAllowEvents(Integer AIndex, TDSVar<bool> AMouse, TDSVar<bool> AKeyboard, TDSVar<bool> AFocus);
void ScrSetGUIAllowMouseButtons(Integer AIndex, bool ABtnLeft, bool ABtnRight, bool ABtnMiddle);
void ScrSetGUIElementBackgroundMaterial(Integer AIndex, Integer ASide, const String& AMatName);
void ScrSetGUIElementBackgroundTextureOffset(Integer AIndex, Single ALeft, Single ARight, Single ATop, Single ABottom, Single ATileX, Single ATileY);
void ScrGetGUIElementBackgroundTextureOffset(Integer AIndex, TDSVar<Single> ALeft, TDSVar<Single> ARight, TDSVar<Single> ATop, TDSVar<Single> ABottom, TDSVar<Single> ATileX, TDSVar<Single> ATileY);
void ScrGUIPrepareLoad();
void ScrGUILoadTextures();
void ScrGUIUnloadTextures();
void ScrGUIReloadTextures();
Integer ScrGetGUITextureWidth(const String& ALibMaterialName);
Integer ScrGetGUITextureHeight(const String& ALibMaterialName);

// ---- script_gui_input.cpp
void ScrGUIExecuteState(const String& AState);
void ScrSetGUIElementPressState(Integer AIndex, const String& AStateName);
String ScrGetGUIElementPressState(Integer AIndex);
void ScrGUIElementEmulatePress(Integer AIndex);
void ScrRegisterGUIShortcut(bool ABIgnoreFocus, const String& AName, const String& AShortcut, const String& APressType, const String& AExecuteState, Integer ATag);
void ScrRegisterGUIShortcutIgnoreShift(bool ABIgnoreFocus, const String& AName, const String& AShortcut, const String& ASIgnoreShift, const String& APressType, const String& AExecuteState, Integer ATag);
String ScrGetRegisterGUIShortcut(const String& AName);
bool ScrIsGUIShortcutPressed(const String& AName);
void ScrUnregisterGUIShortcut(const String& AName);
void ScrUnregisterGUIAllShortcuts();
void ScrEmulateGUIShortcut(const String& AName);
bool ScrIsKeyDown(Integer AVk);
Integer ScrKeyPressed(Integer AMinVkCode);
bool ScrIsKeyDownByName(const String& ASName);
Integer ScrGetKeyCodeByName(const String& ASName);
String ScrGetKeyNameByCode(Integer ACode);
void ScrGetGUIPreviousMouseCoord(TDSVar<Integer> AX, TDSVar<Integer> AY);
void ScrGetGUICurrentMouseCoord(TDSVar<Integer> AX, TDSVar<Integer> AY);
void ScrGetCurrentMouseWorldCoord(TDSVar<Single> ARayX, TDSVar<Single> ARayY, TDSVar<Single> ARayZ);
void ScrGUIInvokeMouseMove();
void ScrGUIMouseMove(Integer AX, Integer AY);
void ScrSetGUISelectionEnable(bool AEnable);
bool ScrGetGUISelectionEnable();
void ScrSetGUIElementCursorByName(Integer AIndex, const String& ACursor);
String ScrGetGUIElementCursorByName(Integer AIndex);
void ScrSetGUICursorByName(const String& ACursor);
String ScrGetGUICursorByName();
Integer ScrGetGUICursorIndexByName(const String& ACursor);
Single ScrGetGUIDeltaTime();
void ScrNeedRestartGUI();
Integer ScrGetGUICmdCount();
Integer ScrGetGUICmdButtonHandleByCmdIndex(Integer ACmdIndex);
Integer ScrGetGUICmdIndexByCmdName(const String& ACmdName);
