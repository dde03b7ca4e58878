// script_gui_tree.cpp - the Gui unit's element tree and geometry: the root's visibility and
// clearing, finding, creating and naming elements, moving them in the tree, removing them, and
// their position, alignment, scale, size, bounding boxes and blinking.
#include <algorithm>

#include "game/scripting/script_gui.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/scene.h"

namespace {

// The removal functions pass over these values: the root, its layers and low numbers.
bool GuiTreeRemovable(Integer AHandle) { return AHandle < -9 || AHandle > 65534; }

// The element and the root together, or nil.
TQVRBaseGui* GuiTreeRemovableElement(Integer AHandle, TXBaseControl*& ARoot)
{
  ARoot = XGuiRoot();
  return ARoot && GuiTreeRemovable(AHandle) ? XGuiElement(AHandle) : nullptr;
}

// Every child that is a GUI control onto the root's removal queue, the last child first.
void GuiTreeQueueChildren(TXBaseControl& ARoot, TQVRBaseGui& AElement)
{
  const std::vector<TQVRBaseSceneObject*> Children = AElement.Children();
  for (auto It = Children.rbegin(); It != Children.rend(); ++It)
    if (auto* C = dynamic_cast<TQVRBaseGuiControl*>(*It))
      ARoot.HideLayer(C);
}

// The elements under the layers and the root's own other children onto the removal queue: a state
// that clears the GUI may run for one of them.
void GuiTreeQueueElements(TXBaseControl& ARoot)
{
  for (TXGuiLayer* L : {ARoot.Layer1(), ARoot.Layer2(), ARoot.Layer3()})
    GuiTreeQueueChildren(ARoot, *L);
  const std::vector<TQVRBaseSceneObject*> Own = ARoot.Children();
  for (auto It = Own.rbegin(); It != Own.rend(); ++It)
    if (auto* E = dynamic_cast<TQVRBaseGui*>(*It); E && !ARoot.IsFixedLayer(E))
      ARoot.HideLayer(E);
  ARoot.SetCameraControl(nullptr);
}

} // namespace

// ---- the root: clearing puts every element on the removal queue (a state that clears the GUI
// may run for one of them)

void ScrGUIClearElements()
{
  if (TXBaseControl* Root = XGuiRoot())
    GuiTreeQueueElements(*Root);
}

// ---- navigation and lookup

Integer ScrGetGUIElementParentByIndex(Integer AIndex)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  TQVRBaseGui* Parent = E ? E->GuiParent() : nullptr;
  // Why the plain handle: scripts see a layer's parent as the root object, not as -4.
  return Parent ? Integer(Parent->ScriptHandle()) : 0;
}

Integer ScrGetGUIElementChildrenByIndex(Integer AHandle, Integer AIndex)
{
  TQVRBaseGui* E = XGuiElement(AHandle);
  if (!E || Cardinal(AIndex) >= Cardinal(E->Count()))
    return 0;
  return XGuiHandleOf(dynamic_cast<TQVRBaseGui*>(E->GetChild(AIndex)));
}

Integer ScrGetGUIElementIndexByNameParent(const String& AElementName, Integer AParent)
{
  TQVRBaseGuiControl* Parent = XGuiControl(AParent);
  return Parent ? XGuiHandleOf(Parent->FindChild(AElementName)) : 0;
}

Integer ScrGetGUIElementTopIndexByName(const String& AElementName) { return ScrGetGUIElementIndexByNameParent(AElementName, -1); }

Integer ScrGetGUIElementUnderMouse()
{
  const TXBaseControl* Root = XGuiRoot();
  return Root ? XGuiHandleOf(Root->GetHoveredControl()) : 0;
}

// ---- creation

Integer ScrAddNewElementParent(const String& AButtonName, const String& AElementName, Integer ATag, Integer AParent)
{
  TXBaseControl* Root = XGuiRoot();
  TQVRBaseGuiControl* Parent = XGuiControl(AParent);
  return Root && Parent ? XGuiHandleOf(Root->AddButton(AButtonName, AElementName, Parent, ATag)) : 0;
}

Integer ScrAddNewElementTop(const String& AButtonName, const String& AElementName, Integer ATag)
{
  return ScrAddNewElementParent(AButtonName, AElementName, ATag, -1);
}

Integer ScrAddNewElementContainer(const String& AElementName, Integer AParent)
{
  TQVRBaseGui* Parent = XGuiElement(AParent);
  if (!Parent)
    return 0;
  auto* Layer = Parent->AddNewChild<TXGuiLayer>();
  Layer->SetName(AElementName);
  return XGuiHandleOf(Layer);
}

Integer ScrAddNewElementByClassNameParent(const String& AElementName, const String& AClassName, Integer ATag,
                                          Integer AParent)
{
  TXBaseControl* Root = XGuiRoot();
  TQVRBaseGuiControl* Parent = XGuiControl(AParent);
  return Root && Parent ? XGuiHandleOf(Root->HookControlEvents(AElementName, AClassName, Parent, ATag)) : 0;
}

Integer ScrAddNewElementTopByClassName(const String& AElementName, const String& AClassName, Integer ATag)
{
  return ScrAddNewElementByClassNameParent(AElementName, AClassName, ATag, -1);
}

Integer ScrAddNewElementLayer(Integer AIndex, const String& AButtonName)
{
  TXBaseControl* Root = XGuiRoot();
  TXButton* Template = XGuiButton(AIndex);
  if (!Root || !Template || !Root->Project())
    return 0;
  TQVRScene* Scene = Root->Scene();
  if (Scene)
    Scene->LockNotifications();
  TXButton* Made = Root->AddTemplateElement(Template, AButtonName);
  if (Scene)
    Scene->UnlockNotifications();
  return XGuiHandleOf(Made);
}

void ScrGUISetupElementFromFile(Integer AIndex, const String& AFileName)
{
  TXBaseControl* Root = XGuiRoot();
  TQVRBaseGuiControl* Element = XGuiControl(AIndex);
  if (!Root || !Element)
    return;
  try {
    Root->LoadLayout(Element, AFileName);
  } catch (const Exception& E) {
    DebugErrorLog("GUISetupElementFromFile: " + E.Message());
  }
}

void ScrGUISetupElementFromCollection(Integer AIndex, const String& AItemName)
{
  TXBaseControl* Root = XGuiRoot();
  TQVRBaseGuiControl* Element = XGuiControl(AIndex);
  if (Root && Element && Root->ButtonCollection())
    Root->ButtonCollection()->SetupElement(Element, AItemName);
}

// ---- removal and re-parenting

void ScrRemoveGUIElement(Integer AIndex)
{
  TXBaseControl* Root = nullptr;
  if (TQVRBaseGui* E = GuiTreeRemovableElement(AIndex, Root))
    Root->HideLayer(E);
}

void ScrRemoveGUIChildren(Integer AIndex)
{
  TXBaseControl* Root = nullptr;
  if (TQVRBaseGui* E = GuiTreeRemovableElement(AIndex, Root))
    GuiTreeQueueChildren(*Root, *E);
}

// Why through the removal queue: the element may be the one whose state runs now, or one inside
// the mouse dispatch; it is detached at once and freed at the root's next frame step.
void ScrDestroyGUIElement(Integer AIndex) { ScrRemoveGUIElement(AIndex); }
void ScrDestroyGUIChildren(Integer AIndex) { ScrRemoveGUIChildren(AIndex); }

void ScrAttachGUIElementToElement(Integer AIndex, Integer AAttachTo)
{
  const TXBaseControl* Root = XGuiRoot();
  TQVRBaseGui* E = XGuiElement(AIndex);
  TQVRBaseGui* Target = XGuiElement(AAttachTo);
  // The root and its layers stay where they are; an element never goes below itself. Why: a layer freed
  // with a new parent would leave the root's layer reference dangling, and a cycle has no top.
  if (!Root || !E || !Target || E == Root || Root->IsFixedLayer(E) || Target == E || Target->IsChildOf(E))
    return;
  E->Reparent(Target);
}

// ---- z-order, focus and layout refresh

void ScrSetGUIElementZOrder(Integer AIndex, Integer AZ)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  // Any parent, a scene node too (the root's).
  TQVRBaseSceneObject* Parent = E ? E->Parent() : nullptr;
  if (!Parent)
    return;
  Parent->InsertChild(std::clamp(AZ, 0, Parent->Count() - 1), E);
}

Integer ScrGetGUIElementZOrder(Integer AIndex)
{
  const TQVRBaseGui* E = XGuiElement(AIndex);
  return E && E->Parent() ? std::max(E->GetIndex(), 0) : 0;
}

void ScrSetGUIElementFocusedHandle(Integer AIndex)
{
  if (TQVRBaseGuiControl* C = XGuiControl(AIndex))
    C->SetFocused(true);
  else if (TQVRBaseGuiControl* Focused = GetFocusedGuiControl())
    Focused->SetFocused(false);
}

Integer ScrGetGUIFocusedElementHandle() { return XGuiHandleOf(GetFocusedGuiControl()); }

void ScrGUIInvalidateChildrenPositions(Integer AIndex)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  if (!E)
    E = XGuiRoot();
  if (E)
    E->InvalidateChildrenPositions();
}

void ScrSetGUICameraControl(Integer AIndex)
{
  if (TXBaseControl* Root = XGuiRoot())
    Root->SetCameraControl(XGuiControl(AIndex));
}

// ---- position, alignment and scale

void ScrSetGUIElementPosition(Integer AIndex, Integer AX, Integer AY)
{
  if (TQVRBaseGui* E = XGuiElement(AIndex)) {
    E->SetPositionX(AX);
    E->SetPositionY(AY);
  }
}

void ScrGetGUIElementAlignPosition(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY)
{
  if (const TQVRBaseGui* E = XGuiElement(AIndex)) {
    AX.Set(E->GetAlignedX());
    AY.Set(E->GetAlignedY());
  }
}

void ScrSetGUIElementAlign(Integer AIndex, const String& AHAlign, const String& AVAlign)
{
  if (TQVRBaseGui* E = XGuiElement(AIndex)) {
    E->SetHAlign(Byte(EnumIndexOfNameFromLast(HAlignNames, AHAlign, halLeft)));
    E->SetVAlign(Byte(EnumIndexOfNameFromLast(VAlignNames, AVAlign, valTop)));
  }
}

void ScrSetGUIElementScale(Integer AIndex, Single AX, Single AY)
{
  if (TQVRBaseGui* E = XGuiElement(AIndex)) {
    E->Scale()->AsAddress()->X = AX;
    E->Scale()->SetY(AY);
  }
}

void ScrGetGUIElementScale(Integer AIndex, TDSVar<Single> AX, TDSVar<Single> AY)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  AX.Set(E ? XGuiScaleX(E) : 1.0f);
  AY.Set(E ? XGuiScaleY(E) : 1.0f);
}

// ---- size

namespace {

// The drawn size (Width, Height), the logic size through the virtual setters, or both.
enum TGuiTreeSize { gtsDrawn, gtsLogic, gtsAll };

void GuiTreeSetSize(TQVRBaseGui& AElement, Integer AWidth, Integer AHeight, TGuiTreeSize AWhich)
{
  if (AWhich == gtsDrawn) {
    AElement.SetDrawnWidth(AWidth);
    AElement.SetDrawnHeight(AHeight);
    return;
  }
  AElement.SetWidth(AWidth);
  AElement.SetHeight(AHeight);
  if (AWhich == gtsAll) {
    AElement.SetDrawnWidth(AElement.LogicWidth());
    AElement.SetDrawnHeight(AElement.LogicHeight());
  }
}

void GuiTreeSetRect(Integer AIndex, const Integer* APosition, Integer AWidth, Integer AHeight, TGuiTreeSize AWhich)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  if (!E)
    return;
  if (APosition) {
    E->SetPositionX(APosition[0]);
    E->SetPositionY(APosition[1]);
  }
  GuiTreeSetSize(*E, AWidth, AHeight, AWhich);
}

void GuiTreeBox(Integer AIndex, bool ALogic, TDSVar<Integer>& AX, TDSVar<Integer>& AY, TDSVar<Integer>& AWidth,
                TDSVar<Integer>& AHeight)
{
  TRect R{0, 0, 0, 0};
  if (TQVRBaseGui* E = XGuiElement(AIndex)) {
    if (ALogic)
      E->GetBoundingLogicBox(R);
    else
      E->GetBoundingBox(R);
  }
  AX.Set(R.Left);
  AY.Set(R.Top);
  AWidth.Set(R.Right - R.Left);
  AHeight.Set(R.Bottom - R.Top);
}

} // namespace

void ScrSetGUIElementRect(Integer AIndex, Integer AWidth, Integer AHeight)
{
  GuiTreeSetRect(AIndex, nullptr, AWidth, AHeight, gtsDrawn);
}

void ScrSetGUIElementLogicRect(Integer AIndex, Integer AWidth, Integer AHeight)
{
  GuiTreeSetRect(AIndex, nullptr, AWidth, AHeight, gtsLogic);
}

void ScrSetGUIElementAllRect(Integer AIndex, Integer AWidth, Integer AHeight)
{
  GuiTreeSetRect(AIndex, nullptr, AWidth, AHeight, gtsAll);
}

void ScrSetGUIElementPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight)
{
  const Integer P[2] = {AX, AY};
  GuiTreeSetRect(AIndex, P, AWidth, AHeight, gtsDrawn);
}

void ScrSetGUIElementLogicPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight)
{
  const Integer P[2] = {AX, AY};
  GuiTreeSetRect(AIndex, P, AWidth, AHeight, gtsLogic);
}

void ScrSetGUIElementAllPositionRect(Integer AIndex, Integer AX, Integer AY, Integer AWidth, Integer AHeight)
{
  const Integer P[2] = {AX, AY};
  GuiTreeSetRect(AIndex, P, AWidth, AHeight, gtsAll);
}

void ScrGetGUIElementBoundingBox(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY, TDSVar<Integer> AWidth,
                                 TDSVar<Integer> AHeight)
{
  GuiTreeBox(AIndex, false, AX, AY, AWidth, AHeight);
}

void ScrGetGUIElementBoundingLogicBox(Integer AIndex, TDSVar<Integer> AX, TDSVar<Integer> AY, TDSVar<Integer> AWidth,
                                      TDSVar<Integer> AHeight)
{
  GuiTreeBox(AIndex, true, AX, AY, AWidth, AHeight);
}

// ---- blinking

void ScrSetGUIElementBlink(Integer AIndex, Single AInterval, Integer ACount)
{
  if (TQVRBaseGui* E = XGuiElement(AIndex)) {
    E->SetBlinkInterval(AInterval);
    E->SetBlinkCount(ACount);
  }
}
