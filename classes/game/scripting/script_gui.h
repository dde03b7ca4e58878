// script_gui.h - what the Gui unit's sources share: the GUI root and the decoding of GUI handles by
// the class a function needs, the small property routines the table names with the families, and
// the routines of gui.decl, defined in script_gui_tree.cpp (the element tree and geometry),
// script_gui_looks.cpp (looks, text and fonts), script_gui_input.cpp (the GUI state machine,
// events and input), script_gui_controls.cpp (lists, combo boxes, pages, edit boxes and scroll
// bars), script_gui_minimap.cpp (the mini-map, progress bars, screenshots and the stretch brush)
// and script_gui_hud.cpp (HUD markers and the group data viewer). Main thread.
#pragma once

#include "game/gui/background.h"
#include "game/gui/buttons.h"
#include "game/gui/edit_control.h"
#include "game/gui/gui_root.h"
#include "game/gui/hud.h"
#include "game/gui/list_controls.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/render/overlays.h"
#include "game/objects/cmds.h"
#include "game/scripting/families.h"
#include "script/sandbox/host_routine.h"

// A declaration is enough, since this header only passes pointers to it.
class TXResource;

// The project's GUI root; nil without a project.
TXBaseControl* XGuiRoot();
// The element a GUI handle names when it is of the class asked for; nil otherwise (0, a layer
// without a root, a freed or foreign handle, another class).
TQVRBaseGui* XGuiElement(Integer AHandle);
// The cast accepts T and classes derived from it, and turns nil into nil, so one test by the
// caller covers a bad handle and a wrong class alike. It needs the full definition of T, hence the
// GUI headers included above.
template <class T> T* XGuiElementAs(Integer AHandle) { return dynamic_cast<T*>(XGuiElement(AHandle)); }
// This shorthand and those below fix the class for XGuiElementAs. Choose the widest class that has
// the member needed: a narrower one makes the call do nothing for elements that could have served.
inline TQVRBaseGuiControl* XGuiControl(Integer AHandle) { return XGuiElementAs<TQVRBaseGuiControl>(AHandle); }
inline TQVRBaseGuiTextControl* XGuiText(Integer AHandle) { return XGuiElementAs<TQVRBaseGuiTextControl>(AHandle); }
inline TQVRImageGuiControl* XGuiImage(Integer AHandle) { return XGuiElementAs<TQVRImageGuiControl>(AHandle); }
inline TXButton* XGuiButton(Integer AHandle) { return XGuiElementAs<TXButton>(AHandle); }
inline TXEditControl* XGuiEdit(Integer AHandle) { return XGuiElementAs<TXEditControl>(AHandle); }
inline TXGuiBackground* XGuiBackground(Integer AHandle) { return XGuiElementAs<TXGuiBackground>(AHandle); }
inline TXGuiComboBox* XGuiCombo(Integer AHandle) { return XGuiElementAs<TXGuiComboBox>(AHandle); }
inline TXGuiPageControl* XGuiPages(Integer AHandle) { return XGuiElementAs<TXGuiPageControl>(AHandle); }
inline TXGuiScroll* XGuiScroll(Integer AHandle) { return XGuiElementAs<TXGuiScroll>(AHandle); }
inline TXGuiLayer* XGuiLayer(Integer AHandle) { return XGuiElementAs<TXGuiLayer>(AHandle); }
inline TXGroupHUDCollection* XGuiHudCollection(Integer AHandle) { return XGuiElementAs<TXGroupHUDCollection>(AHandle); }
inline TXGroupHUDItem* XGuiHudItem(Integer AHandle) { return XGuiElementAs<TXGroupHUDItem>(AHandle); }
// The list a list function acts on: a list box, or a combo box's drop-down list.
TXGuiListBox* XGuiList(Integer AHandle);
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
  // The result type follows from what the getter returns when invoked on the root, translated to
  // its script kind, so a new getter needs no type written out.
  static TResult Call()
  {
    TXBaseControl* Root = XGuiRoot();
    // std::invoke accepts a pointer to a method as well as one to a field. Without a root the
    // result is value-initialised: 0 for a number, false for a Boolean.
    return Root ? TResult(std::invoke(AGetter, Root)) : TResult();
  }
};
// The getter is part of the type, so each one yields its own function without parameters, and this
// constant is its address. That lets a table row name a getter directly, with no hand-written
// routine.
template <auto AGetter> inline constexpr auto XGuiRootGet = &TXGuiRootGet<AGetter>::Call;

template <auto ASetter>
struct TXGuiRootSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  // TValue is the setter's parameter type without const and reference, so a setter taking a const
  // reference works as well. The script's value arrives in its script kind and is cast back, which
  // also covers conversions that are not implicit, such as an integer to an enum.
  static void Call(typename TXScriptKind<TValue>::Param AValue)
  {
    // The root is looked up at the moment of the call. Without one the value is dropped and is not
    // applied later.
    if (TXBaseControl* Root = XGuiRoot())
      std::invoke(ASetter, Root, static_cast<TValue>(AValue));
  }
};
// Setter counterpart of XGuiRootGet: the address of a function with exactly one parameter.
template <auto ASetter> inline constexpr auto XGuiRootSet = &TXGuiRootSet<ASetter>::Call;

// ---- objects without a handle: nil without a project (or without the part)
TXMiniMap* XGuiMiniMap();
TXResource* XGuiResource();
TXProgressBar* XGuiProgressBar();
// The viewer families below go through this on every call, so they hold no pointer to the viewer
// between calls.
TXGroupDataViewer* XGuiDataViewer();
TXGroupSelectionViewer* XGuiSelectionViewer();
// XGuiZoneBorderColorCall asks for this each time and does nothing on nil.
TXGroupZonesCollection* XGuiGroupZones();
TXPlayerZonesCollection* XGuiPlayerZones();
// The mini-map's primitive at a position of its list; nil out of range.
TXPrimitive* XGuiPrimitive(Integer AIndex);

// R (): a property of such an object (a getter, a field or a function R (T*)); the failure value
// without it. void (V value): through the setter or into the field. void (A...): one operation.
// The handle families over a decoder that takes no handle.
template <auto AObjectOf> auto XObjectOf(Integer) { return AObjectOf(); }

// Builds on TXPropertyGet, the getter for objects found by handle. XObjectOf gives AObjectOf the
// shape of a handle decoder, so an object without a handle shares the same conversions and the
// same treatment of nil. AFailure is optional and is passed through untouched.
template <auto AObjectOf, auto AGetter, auto... AFailure>
struct TXObjectGet
{
  using TInner = TXPropertyGet<&XObjectOf<AObjectOf>, AGetter, AFailure...>;
  // The 0 is a filler for the handle: XObjectOf ignores its argument, so it does not mean "no
  // object" here.
  static typename TInner::TResult Call() { return TInner::Call(0); }
};
// XObjectGet<&XGuiMiniMap, getter>, for example, is a function without parameters that finds the
// mini-map and reads the property from it.
template <auto AObjectOf, auto AGetter, auto... AFailure>
inline constexpr auto XObjectGet = &TXObjectGet<AObjectOf, AGetter, AFailure...>::Call;

// The same adaptation for setters: only the handle disappears from the signature, the value stays.
template <auto AObjectOf, auto ASetter>
struct TXObjectSet
{
  using TInner = TXPropertySet<&XObjectOf<AObjectOf>, ASetter>;
  // The parameter type is taken from the inner family, so a property has the same script type here
  // as it would have behind a handle.
  static void Call(typename TInner::TParam AValue) { TInner::Call(0, AValue); }
};
template <auto AObjectOf, auto ASetter> inline constexpr auto XObjectSet = &TXObjectSet<AObjectOf, ASetter>::Call;

// Declared without a body on purpose of selection: only the two forms below exist, so a method
// that returns a value or is const does not compile here.
template <auto AObjectOf, auto AMethod> struct TXObjectCall;
// The form for a method: its parameter types are deduced from the pointer and become the script
// function's own parameters.
template <auto AObjectOf, typename C, typename... A, void (C::*AMethod)(A...)>
struct TXObjectCall<AObjectOf, AMethod>
{
  // TXCall does the work with the filler handle 0, as in TXObjectGet.
  static void Call(A... AArgs) { TXCall<&XObjectOf<AObjectOf>, AMethod>::Call(0, AArgs...); }
};
// The form for a free function that takes the object and nothing else, for operations that are not
// a single method of the class.
template <auto AObjectOf, typename C, void (*AFunction)(C*)>
struct TXObjectCall<AObjectOf, AFunction>
{
  static void Call()
  {
    // This form does not pass through TXCall, so it tests for nil itself; AFunction can rely on
    // getting an object.
    if (auto* O = AObjectOf())
      AFunction(O);
  }
};
// One name for both forms: the kind of pointer given as AMethod decides which specialisation is
// used.
template <auto AObjectOf, auto AMethod> inline constexpr auto XObjectCall = &TXObjectCall<AObjectOf, AMethod>::Call;

// ---- the scene object's scale as the GUI uses it (x and y)
Single XGuiScaleX(TQVRBaseGui* AElement);
Single XGuiScaleY(TQVRBaseGui* AElement);
// Each setter changes one axis and leaves the other, so scaling evenly takes both calls. The
// element must not be nil.
void XGuiSetScaleX(TQVRBaseGui* AElement, Single AValue);
void XGuiSetScaleY(TQVRBaseGui* AElement, Single AValue);

// ---- fade settings of image controls
template <TQVRFadeOption AOption>
void XGuiSetFadeOption(TQVRImageGuiControl* AImage, bool AOn)
{
  // O is a copy of the whole set. Only AOption is changed in it, so the image's other fade options
  // survive: turning one on and off again gives back the set as it was if the option was not there
  // before.
  TQVRFadeOptions O = AImage->FadeOptions();
  if (AOn)
    O.Include(AOption);
  else
    O.Exclude(AOption);
  // The set has to be handed back, as changing the copy alone would not reach the image.
  AImage->SetFadeOptions(O);
}
// On: endless (-1); off: once (1).
void XGuiSetFadeRecursive(TQVRImageGuiControl* AImage, bool AOn);

// ---- the GUI state machine's variables by name and by index (the families' accessors on the root's
// machine)
TXStateMachine* XGuiMachine();
// The machine is given as a function, not as a pointer, so it is looked up when an accessor runs.
// A table built before a project is loaded therefore still works afterwards.
template <typename T> using TXGuiVariables = TXMachineVariables<&XGuiMachine, T>;
// T is the variable's type; one instantiation for each type gives the table its typed routines
// from the same accessors.
template <typename T> inline constexpr auto XGuiVarGet = &TXGuiVariables<T>::Get;
template <typename T> inline constexpr auto XGuiVarSet = &TXGuiVariables<T>::Set;
// The Ind pair takes the variable's index where the pair above takes its name.
template <typename T> inline constexpr auto XGuiVarGetInd = &TXGuiVariables<T>::GetInd;
template <typename T> inline constexpr auto XGuiVarSetInd = &TXGuiVariables<T>::SetInd;

// ---- the shift state of the last mouse event the game manager handled
bool XGuiShiftStateHas(TShiftStateElement AElement);
// Moves the key or button from a parameter into the type, so each one becomes a script function of
// its own without parameters. The answer is false without a project or a game manager, just as
// when the key is not held.
template <TShiftStateElement AElement> bool XGuiShiftHeldCall() { return XGuiShiftStateHas(AElement); }
template <TShiftStateElement AElement> inline constexpr auto XGuiShiftHeld = &XGuiShiftHeldCall<AElement>;

// ---- lists: the library materials by name, and operations without the change handler (no
// OnChange state runs; the handler is put back afterwards)
void XGuiListSetSelectionMaterial(TXGuiListBox* AList, const String& AName);
void XGuiListSetScrollerMaterial(TXGuiListBox* AList, const String& AName);
void XGuiListSetTrackMaterial(TXGuiListBox* AList, const String& AName);
// No general form exists: only the specialisation below, for void methods, can be used.
template <auto AMethod> struct TXGuiListSilent;
// The pointer must belong to TXGuiListBox itself. A method inherited from a base class has the
// base's pointer type and does not match, even when it is named through TXGuiListBox.
template <typename... A, void (TXGuiListBox::*AMethod)(A...)>
struct TXGuiListSilent<AMethod>
{
  // The handle may name a list box or a combo box, as XGuiList decides; the remaining parameters
  // are the method's own.
  static void Call(Integer AHandle, A... AArgs)
  {
    TXGuiListBox* L = XGuiList(AHandle);
    if (!L)
      return;
    // The handler is moved into a local, so the list holds none while the method runs and a change
    // of selection made by it goes unreported.
    TXGuiListEvent Handler = std::move(L->OnSelect);
    // Needed besides the move, because a moved-from object may still hold a value; only the
    // assignment makes sure that the handler is empty.
    L->OnSelect = nullptr;
    (L->*AMethod)(AArgs...);
    // The old handler returns last and replaces whatever the method may have put in OnSelect. The
    // list is used again here, so AMethod must not destroy it.
    L->OnSelect = std::move(Handler);
  }
};
// The same method can be offered in a reporting and a silent version; this constant is the silent
// one.
template <auto AMethod> inline constexpr auto XGuiListSilent = &TXGuiListSilent<AMethod>::Call;
// The first character; an empty text changes nothing.
void XGuiSetEditChar(TXEditControl* AEdit, const String& AChar);

// ---- the mini-map
void XGuiMiniMapInvalidate(TXMiniMap* AMiniMap);
Single XGuiPositionX(TQVRBaseSceneObject* AObject);
Single XGuiPositionY(TQVRBaseSceneObject* AObject);
Single XGuiPositionZ(TQVRBaseSceneObject* AObject);

// ---- HUD settings of a collection (for the items made later) or of one item
template <typename T> struct TXFieldValue;
// Takes a pointer to a field apart and keeps the field's type: for a Single field, Type is Single.
// The general form has no body, so anything but a pointer to a member is refused by the compiler.
template <typename C, typename M> struct TXFieldValue<M C::*> { using Type = M; };
// Lets one set of setters serve both kinds of handle, a collection's and an item's; nil makes them
// do nothing.
TXGroupHUDSettings* XGuiHudSettings(Integer AHandle);
template <auto AField>
struct TXGuiHudSetting
{
  using TValue = typename TXFieldValue<decltype(AField)>::Type;
  // The value type is read off the field, so changing a field's type in the settings changes the
  // script parameter with it.
  static void Call(Integer AHandle, typename TXScriptKind<TValue>::Param AValue)
  {
    // Plain assignment: no method is called after it, so a setting that needs work on change does
    // not fit this family.
    if (TXGroupHUDSettings* S = XGuiHudSettings(AHandle))
      S->*AField = static_cast<TValue>(AValue);
  }
};
template <auto AField> inline constexpr auto XGuiHudSetting = &TXGuiHudSetting<AField>::Call;
// AAdd selects the method; its signature is fixed to three Singles, so the compiler turns down any
// other.
template <void (TXGroupHUDCollection::*AAdd)(Single, Single, Single)>
void XGuiHudRestrictCall(Integer AHandle, Integer A1, Integer A2, Integer A3)
{
  // Scripts pass Integers and the method takes Singles. A Single holds whole numbers exactly up to
  // 16777216; 16777217, for one, would be rounded to it.
  if (TXGroupHUDCollection* C = XGuiHudCollection(AHandle))
    (C->*AAdd)(Single(A1), Single(A2), Single(A3));
}
template <void (TXGroupHUDCollection::*AAdd)(Single, Single, Single)>
inline constexpr auto XGuiHudRestrict = &XGuiHudRestrictCall<AAdd>;

// ---- the group data viewer's item collections by group handle
using TXViewerItems = TXGroupDataViewerCollection* (TXGroupDataViewer::*)();
// The collection's new item for the group (with the viewer's current settings); nothing for a
// handle that names no group.
void XGuiViewerAddTo(TXGroupDataViewerCollection* AItems, Integer AGroup);
// The calls below pass on what XGuiViewerItems returns without testing it, so this function,
// XGuiViewerAddTo and XGuiViewerDeleteFrom have to cope with nil.
bool XGuiViewerHas(TXGroupDataViewerCollection* AItems, Integer AGroup);
void XGuiViewerDeleteFrom(TXGroupDataViewerCollection* AItems, Integer AGroup);
// AItems is the viewer's method that returns one of its collections, so the four operations below
// are written once and serve each collection. The result is nil without a viewer.
template <TXViewerItems AItems> TXGroupDataViewerCollection* XGuiViewerItems()
{
  TXGroupDataViewer* V = XGuiDataViewer();
  return V ? (V->*AItems)() : nullptr;
}
// The collection is fetched anew for each call and the script supplies only the group's handle.
template <TXViewerItems AItems> void XGuiViewerAddCall(Integer AGroup) { XGuiViewerAddTo(XGuiViewerItems<AItems>(), AGroup); }
template <TXViewerItems AItems> void XGuiViewerDeleteCall(Integer AGroup) { XGuiViewerDeleteFrom(XGuiViewerItems<AItems>(), AGroup); }
// The one operation of the four with an answer; it comes from XGuiViewerHas unchanged.
template <TXViewerItems AItems> bool XGuiViewerExistsCall(Integer AGroup) { return XGuiViewerHas(XGuiViewerItems<AItems>(), AGroup); }
template <TXViewerItems AItems> void XGuiViewerClearCall()
{
  // Clear is called on the collection directly, so nil is tested here, unlike in the three calls
  // above that leave it to their helpers.
  if (TXGroupDataViewerCollection* Items = XGuiViewerItems<AItems>())
    Items->Clear();
}
// These four constants turn one collection method into a complete set of script functions: add,
// delete, exists and clear.
template <TXViewerItems AItems> inline constexpr auto XGuiViewerAdd = &XGuiViewerAddCall<AItems>;
template <TXViewerItems AItems> inline constexpr auto XGuiViewerDelete = &XGuiViewerDeleteCall<AItems>;
template <TXViewerItems AItems> inline constexpr auto XGuiViewerExists = &XGuiViewerExistsCall<AItems>;
template <TXViewerItems AItems> inline constexpr auto XGuiViewerClear = &XGuiViewerClearCall<AItems>;

// The current selection viewer with a group: nothing without either.
template <void (TXGroupSelectionViewer::*AMethod)(TXGroup*)>
void XGuiSelectionCallOf(Integer AGroup)
{
  // The viewer comes first: without one the handle is not decoded at all.
  TXGroupSelectionViewer* S = XGuiSelectionViewer();
  // G can only be set when S is, so testing G alone covers both, and S is valid in the body.
  if (TXGroup* G = S ? GetDMScript()->GroupFromHandle(AGroup) : nullptr)
    (S->*AMethod)(G);
}
// AMethod must take just the group and return nothing.
template <void (TXGroupSelectionViewer::*AMethod)(TXGroup*)>
inline constexpr auto XGuiSelectionCall = &XGuiSelectionCallOf<AMethod>;
// A border colour of the group zones (r, g, b, a).
template <TVector4f TXGroupZonesCollection::*AColor>
void XGuiZoneBorderColorCall(Single AR, Single AG, Single AB, Single AA)
{
  // AColor points to the field to fill, so one body serves each border colour. All four components
  // are replaced together and stored as passed, with no limiting to a range here.
  if (TXGroupZonesCollection* Z = XGuiGroupZones())
    Z->*AColor = TVector4f{AR, AG, AB, AA};
}
template <TVector4f TXGroupZonesCollection::*AColor>
inline constexpr auto XGuiZoneBorderColor = &XGuiZoneBorderColorCall<AColor>;

// ---- script_gui_tree.cpp
void ScrGUIClearElements();
Integer ScrGetGUIElementParentByIndex(Integer AIndex);
Integer ScrGetGUIElementChildrenByIndex(Integer AHandle, Integer AIndex);
Integer ScrGetGUIElementIndexByNameParent(const String& AElementName, Integer AParent);
Integer ScrGetGUIElementTopIndexByName(const String& AElementName);
Integer ScrGetGUIElementUnderMouse();
Integer ScrAddNewElementTop(const String& AButtonName, const String& AElementName, Integer ATag);
// The button name comes before the element name here, while the ByClassName routines begin with
// the element name. Both are strings, so a swap compiles.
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
// The results go back through the TDSVar parameters: a script variable changes only when its Set
// is called.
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
// Wide texts do not appear as a String in these signatures; an Integer argument stands in the
// text's place.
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
// The two offset pairs and the cursor index are five Integers in a row, followed by four Singles
// for the colour. Swapped neighbours would compile, so a caller has to keep this exact order.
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
// Its extra parameter sits between the shortcut and the press type, not at the end, so a call to
// the routine above cannot be extended by appending.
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

// ---- script_gui_controls.cpp
void ScrSetGUIListBoxMouseTrackFontColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA);
void ScrGUIListBoxAddWideItem(Integer AIndex, Integer AArg, Integer ATag);
void ScrGUIListBoxInsertItem(Integer AIndex, Integer AItemIndex, const String& AValue, Integer ATag);
void ScrGUIListBoxInsertWideItem(Integer AIndex, Integer AItemIndex, Integer AArg, Integer ATag);
void ScrSetGUIListBoxItemWideValue(Integer AIndex, Integer AItemIndex, Integer AArg);
String ScrGetGUIListBoxItemValue(Integer AIndex, Integer AItemIndex);
void ScrGetGUIListBoxItemWideValue(Integer AIndex, Integer AItemIndex, Integer AArg);
Integer ScrGetGUIListBoxItemTag(Integer AIndex, Integer AItemIndex);
Integer ScrGetGUIListBoxItemIndexOfValue(Integer AIndex, const String& AValue);
Integer ScrGetGUIListBoxItemIndexOfWideValue(Integer AIndex, Integer AArg);
Integer ScrGetGUIListBoxItemIndexOfTag(Integer AIndex, Integer ATag);
Integer ScrGetGUIComboBoxListBoxHandle(Integer AIndex);
Integer ScrGetGUIListBoxComboBoxHandle(Integer AIndex);
Integer ScrGetGUIListBoxScrollerHandle(Integer AIndex);
void ScrSetGUIComboBoxDropDown(Integer AIndex, bool ADropDown);
Integer ScrGetGUIComboBoxCurrent();
void ScrSetGUIListBoxItemsFromActiveParser(Integer AIndex);
void ScrGetGUIListBoxItemsToActiveParser(Integer AIndex);
// By their parameter names, this routine and the next take the colour as R, B, G, A. A colour read
// here can be passed to the next in the same order, but must be reordered for the routines that
// take R, G, B, A.
void ScrGetGUIListBoxTabProperty(Integer AIndex, Integer ATabIndex, TDSVar<Single> ACR, TDSVar<Single> ACB, TDSVar<Single> ACG,
                                 TDSVar<Single> ACA, TDSVar<Integer> AWidth);
void ScrAddGUIListBoxTabProperty(Integer AIndex, Single ACR, Single ACB, Single ACG, Single ACA, Integer AWidth,
                                 const String& ATabStyle);
Integer ScrGetGUIPageControlAddNewPage(Integer AIndex, const String& AName, Integer ATag);
Integer ScrGetGUIPageControlActivePage(Integer AIndex);
void ScrSetGUIPageControlActivePage(Integer AIndex, Integer APageIndex);
void ScrSetGUIScrollButtonSource(Integer AIndex, Integer AButtonId, const String& ASource, bool AAutoAlign);
Integer ScrGetGUIElementScrollButtonIndex(Integer AWndIndex, Integer AButtonId);
Integer ScrGetGUIElementVScroll(Integer AIndex);
Integer ScrGetGUIElementHScroll(Integer AIndex);
bool ScrGetGUIScrollWindowScrollerVisible(Integer AIndex, bool AByHoriz);

// ---- script_gui_minimap.cpp
void ScrSetGUIMiniMapTextureSize(Integer AWidth, Integer AHeight);
void ScrGUIMiniMapSaveToBitmap(const String& AFileName);
String ScrGetGUIMiniMapVAlign();
String ScrGetGUIMiniMapHAlign();
void ScrSetGUIMiniMapVAlign(const String& AVAlign);
void ScrSetGUIMiniMapHAlign(const String& AHAlign);
void ScrSetGUIMiniMapPosition(Single AX, Single AY, Single AZ);
bool ScrGetGUIMinimapUnderMouse();
bool ScrSetMinimapTextureToMaterial(const String& AMaterial);
Integer ScrCreateGUIMiniMapPrimitive(const String& AName);
void ScrSetGUIMiniMapPrimitiveName(Integer AIndex, const String& AName);
void ScrSetGUIMiniMapPrimitiveBlink(Integer AIndex, Single AInterval, Integer ACount);
void ScrRemoveGUIMiniMapPrimitive(Integer AIndex);
Integer ScrGetGUIMiniMapPrimitiveIndexOfTag(Integer ATag);
void ScrSetGUILoadProgressBarActiveName(const String& AName);
void ScrSetGUISaveProgressBarActiveName(const String& AName);
String ScrGetGUILoadProgressBarActiveName();
String ScrGetGUISaveProgressBarActiveName();
Integer ScrGetGUIProgressBarElementHandle();
void ScrReloadGUILoadProgressBar();
void ScrReloadGUISaveProgressBar();
void ScrCreateSnapShot(bool AShowGUI);
void ScrCreateSnapShotExt(bool AShowGUI, const String& AFileName, Integer AW, Integer AH);
String ScrGetLastCreateSnapShotFileName();
bool ScrLoadMapSnapShotToMaterial(const String& AMapFile, const String& AMaterial);
bool ScrLoadImageToMaterial(const String& AImageFile, const String& AMaterial);
void ScrSetGUIVisibleStretchBrushVisualizer(Integer APlHandle, bool AUseTarget);
bool ScrGetGUIVisibleStretchBrushVisualizer();
void ScrSetGUIVisibleStretchBrushRender(bool ARender);
void ScrSetGUIStretchBrushRenderAddMode(bool AValue);
void ScrSetGUIClickStretchLogicByIndex(Integer ALogicIndex);
Integer ScrGetGUIClickStretchLogicIndex();
void ScrSetGUIPlayerByHandle(Integer APlHandle);

// ---- script_gui_hud.cpp
void ScrSetGUIGroupHUDReset(Integer AIndex);
Integer ScrGetGUIGroupHUDCollectionItemByGroup(Integer AIndex, Integer AGroup);
Integer ScrGUIGroupHUDCollectionAddGroup(Integer AIndex, Integer AGroup);
void ScrGUIGroupHUDCollectionDeleteGroup(Integer AIndex, Integer AGroup);
void ScrGUIGroupHUDCollectionDeletePlayer(Integer AIndex, Integer APlayer);
Integer ScrGetGUIGroupHUDCollectionItemByGameObject(Integer AIndex, Integer AGameObject);
Integer ScrGUIGroupHUDCollectionAddGameObject(Integer AIndex, Integer AGameObject);
void ScrGUIGroupHUDCollectionDeleteGameObject(Integer AIndex, Integer AGameObject);
void ScrGUISetGroupDataViewerMatName(const String& AMatName);
void ScrGUIAddGroupDataViewerZone(Integer AGroup);
void ScrGUIDeleteGroupDataViewerZone(Integer AGroup);
bool ScrGUIGetGroupDataViewerZoneExist(Integer AGroup);
void ScrGUIClearGroupDataViewerZones();
void ScrGUISetCurrentGroupDataViewerSelectionByPlayerHandle(Integer APlayer);
bool ScrGUIGetGroupDataViewerCurrentSelectionExist(Integer AGroup);
void ScrGUIAddPlayerDataViewerZone(Integer APlayer);
// The eight Singles are two colours, the In one first and then the Out one, each as R, G, B, A.
void ScrGUIAddPlayerWithColorDataViewerZone(Integer APlayer, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                            Single AOutG, Single AOutB, Single AOutA);
void ScrGUIDeletePlayerDataViewerZone(Integer APlayer);
bool ScrGUIGetPlayerDataViewerZoneExist(Integer APlayer);
Integer ScrGUIAddDataViewerZone();
Integer ScrGUIAddDataViewerZoneColor(Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR, Single AOutG,
                                     Single AOutB, Single AOutA);
void ScrGUISetDataViewerZoneColor(Integer AIndex, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                  Single AOutG, Single AOutB, Single AOutA);
// The Ext forms put ASizeScale ahead of the colours. It is a Single like them, so leaving it out
// shifts each component by one place.
Integer ScrGUIAddDataViewerZoneColorExt(Single ASizeScale, Single AInR, Single AInG, Single AInB, Single AInA, Single AOutR,
                                        Single AOutG, Single AOutB, Single AOutA);
void ScrGUISetDataViewerZoneColorExt(Integer AIndex, Single ASizeScale, Single AInR, Single AInG, Single AInB, Single AInA,
                                     Single AOutR, Single AOutG, Single AOutB, Single AOutA);
void ScrGUIDataViewerZonePointListClear(Integer AIndex);
// One point for each call, so an outline of four corners takes four calls.
void ScrGUIDataViewerZonePointListAdd(Integer AIndex, Single AX, Single AY, Single AZ);
// There is no zone index among the parameters, so a caller cannot aim these settings at a single
// zone.
void ScrGUISetupDataViewerZone(bool ARayCastEnabled, Single ASize, Single AOffset, Single AStep);
