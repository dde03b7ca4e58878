// script_gui_controls.cpp - the Gui unit's composite controls: list boxes and the drop-down lists of
// combo boxes (rows with tags, wide rows through the text slots, tab columns, silent changes, rows to
// and from the host's parser node), page controls, edit boxes, scroll bars and the bars of scrolling
// layers. A list operation may run the GUI's OnChange state, which may free the list: the list is
// looked up again by its handle after such a run.
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "game/scripting/parser_bindings.h"
#include "game/scripting/script_gui.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/materials.h"
#include "rtl/strings.h"

TXGuiListBox* XGuiList(Integer AHandle)
{
  TQVRBaseGui* E = XGuiElement(AHandle);
  if (!E)
    return nullptr;
  // The classes themselves first: lists are filled row by row, and a cast costs more than the row.
  const TClass Class = E->ClassType();
  if (Class == &TXGuiListBox::StaticClass())
    return static_cast<TXGuiListBox*>(E);
  if (Class == &TXGuiComboBox::StaticClass())
    return static_cast<TXGuiComboBox*>(E)->ListBox();
  if (auto* Combo = dynamic_cast<TXGuiComboBox*>(E))
    return Combo->ListBox();
  return dynamic_cast<TXGuiListBox*>(E);
}

void XGuiListSetSelectionMaterial(TXGuiListBox* AList, const String& AName) { AList->SelectionMaterial()->SetLibMaterialName(AName); }
void XGuiListSetTrackMaterial(TXGuiListBox* AList, const String& AName) { AList->TrackMaterial()->SetLibMaterialName(AName); }

void XGuiListSetScrollerMaterial(TXGuiListBox* AList, const String& AName)
{
  if (TXGuiVScroll* Bar = AList->ScrollBar())
    Bar->SetLibMaterialName(AName);
}

void XGuiSetEditChar(TXEditControl* AEdit, const String& AChar)
{
  if (!AChar.empty())
    AEdit->SetEditChar(AChar[0]);
}

// ---- lists

void ScrSetGUIListBoxMouseTrackFontColor(Integer AIndex, Single AR, Single AG, Single AB, Single AA)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->SetTrackFontColor(TVector4f{AR, AG, AB, AA});
}

void ScrGUIListBoxAddWideItem(Integer AIndex, Integer AArg, Integer ATag)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->AddWideItem(XTextSlot(AArg), ATag);
}

void ScrGUIListBoxInsertItem(Integer AIndex, Integer AItemIndex, const String& AValue, Integer ATag)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->InsertItem(AValue, ATag, AItemIndex);
}

void ScrGUIListBoxInsertWideItem(Integer AIndex, Integer AItemIndex, Integer AArg, Integer ATag)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->InsertWideItem(XTextSlot(AArg), ATag, AItemIndex);
}

void ScrSetGUIListBoxItemWideValue(Integer AIndex, Integer AItemIndex, Integer AArg)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->SetItemWideText(AItemIndex, XTextSlot(AArg));
}

String ScrGetGUIListBoxItemValue(Integer AIndex, Integer AItemIndex)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? L->GetItem(AItemIndex) : String();
}

void ScrGetGUIListBoxItemWideValue(Integer AIndex, Integer AItemIndex, Integer AArg)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  XTextSlot(AArg) = L ? L->GetItemWideText(AItemIndex) : WideString();
}

Integer ScrGetGUIListBoxItemTag(Integer AIndex, Integer AItemIndex)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? L->GetObject(AItemIndex) : 0;
}

Integer ScrGetGUIListBoxItemIndexOfValue(Integer AIndex, const String& AValue)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? L->IndexOfValue(AValue) : -1;
}

Integer ScrGetGUIListBoxItemIndexOfWideValue(Integer AIndex, Integer AArg)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? L->IndexOfWideValue(XTextSlot(AArg)) : -1;
}

Integer ScrGetGUIListBoxItemIndexOfTag(Integer AIndex, Integer ATag)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? L->IndexOfTag(ATag) : -1;
}

Integer ScrGetGUIComboBoxListBoxHandle(Integer AIndex) { return XGuiHandleOf(XGuiList(AIndex)); }

Integer ScrGetGUIListBoxComboBoxHandle(Integer AIndex)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  if (auto* Combo = dynamic_cast<TXGuiComboBox*>(E))
    return XGuiHandleOf(Combo);
  auto* L = dynamic_cast<TXGuiListBox*>(E);
  return L ? XGuiHandleOf(L->ComboBox()) : 0;
}

Integer ScrGetGUIListBoxScrollerHandle(Integer AIndex)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  return L ? XGuiHandleOf(L->ScrollBar()) : 0;
}

void ScrSetGUIComboBoxDropDown(Integer AIndex, bool ADropDown)
{
  if (TXGuiComboBox* C = XGuiCombo(AIndex)) {
    if (ADropDown)
      C->DropDown();
    else
      C->CloseUp();
  }
}

Integer ScrGetGUIComboBoxCurrent() { return XGuiHandleOf(GetDroppedDownComboBox()); }

void ScrSetGUIListBoxItemsFromActiveParser(Integer AIndex)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->Clear();
  // The clear may have run the OnChange state.
  TXGuiListBox* L = XGuiList(AIndex);
  const TQVRParserStruct* Node = ParserActiveNode();
  if (!L || !Node)
    return;
  for (Integer I = 0; I < Node->Count(); ++I) {
    const TQVRParserStruct* Child = Node->Items(I);
    L->AddItem(Child->HasValue() ? Child->Value() : String(), Child->GetIntValue("Tag", 0));
  }
}

void ScrGetGUIListBoxItemsToActiveParser(Integer AIndex)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  TQVRParserStruct* Node = ParserActiveNode();
  if (!L || !Node)
    return;
  Node->Clear();
  Node->SetValue(String());
  for (Integer I = 0; I < L->GetCount(); ++I) {
    TQVRParserStruct* Row = Node->ForceKey("*");
    Row->SetValue(L->GetItem(I));
    Row->SetIntValue("Tag", L->GetObject(I));
  }
}

// cr, cg, cb, ca := colour components 1 to 4: the second and third come back in the order of the
// names, so that what AddGUIListBoxTabProperty got as cb returns as cg.
void ScrGetGUIListBoxTabProperty(Integer AIndex, Integer ATabIndex, TDSVar<Single> ACR, TDSVar<Single> ACB,
                                 TDSVar<Single> ACG, TDSVar<Single> ACA, TDSVar<Integer> AWidth)
{
  const TXGuiListBox* L = XGuiList(AIndex);
  const TXGuiListTab* Tab = L ? L->GetTab(ATabIndex) : nullptr;
  const TVector4f C = Tab ? Tab->ColorFactor : TVector4f{1, 1, 1, 1};
  ACR.Set(C.X);
  ACG.Set(C.Y);
  ACB.Set(C.Z);
  ACA.Set(C.W);
  AWidth.Set(Tab ? Tab->Width : 0);
}

void ScrAddGUIListBoxTabProperty(Integer AIndex, Single ACR, Single ACB, Single ACG, Single ACA, Integer AWidth,
                                 const String& ATabStyle)
{
  if (TXGuiListBox* L = XGuiList(AIndex))
    L->AddTab(TVector4f{ACR, ACB, ACG, ACA}, AWidth, SameText(ATabStyle, "tsImage"));
}

// ---- page controls

Integer ScrGetGUIPageControlAddNewPage(Integer AIndex, const String& AName, Integer ATag)
{
  if (TXGuiPageControl* P = XGuiPages(AIndex))
    P->AddPage(AName);
  // Making the first page active runs the OnChange state.
  TXGuiPageControl* P = XGuiPages(AIndex);
  TXGuiPageControlItem* Page = P ? P->FindPage(AName) : nullptr;
  if (!Page)
    return 0;
  Page->SetTag(ATag);
  return XGuiHandleOf(Page);
}

Integer ScrGetGUIPageControlActivePage(Integer AIndex)
{
  const TXGuiPageControl* P = XGuiPages(AIndex);
  return P ? XGuiHandleOf(P->GetActivePage()) : 0;
}

void ScrSetGUIPageControlActivePage(Integer AIndex, Integer APageIndex)
{
  TXGuiPageControl* P = XGuiPages(AIndex);
  if (!P)
    return;
  if (auto* Page = XGuiElementAs<TXGuiPageControlItem>(APageIndex))
    P->PageClicked(Page);
  else if (APageIndex == 0 || (APageIndex > 0 && !XHandles().ClassOf(Cardinal(APageIndex))))
    P->PageClicked(nullptr);
}

// ---- scroll bars

namespace {

// A layer's bars take ButtonId 0 .. 2 (horizontal) and 3 .. 5 (vertical); a bar 0 .. 2 of its own;
// a list box 0 .. 2 of its bar. The bar and the button's place on it (0 decrease, 1 thumb, 2
// increase); nil for anything else. A layer's bar is made when missing.
TXGuiScroll* GuiScrollOfButton(TQVRBaseGui* AElement, Integer AButtonId, Integer& APlace)
{
  if (auto* Combo = dynamic_cast<TXGuiComboBox*>(AElement))
    AElement = Combo->ListBox();
  APlace = AButtonId;
  if (auto* Layer = dynamic_cast<TXGuiLayer*>(AElement)) {
    if (AButtonId < 0 || AButtonId > 5)
      return nullptr;
    APlace = AButtonId % 3;
    return AButtonId < 3 ? static_cast<TXGuiScroll*>(Layer->GetHScroll()) : Layer->GetVScroll();
  }
  if (AButtonId < 0 || AButtonId > 2)
    return nullptr;
  if (auto* Bar = dynamic_cast<TXGuiScroll*>(AElement))
    return Bar;
  if (auto* List = dynamic_cast<TXGuiListBox*>(AElement))
    return List->ScrollBar();
  return nullptr;
}

}  // namespace

void ScrSetGUIScrollButtonSource(Integer AIndex, Integer AButtonId, const String& ASource, bool AAutoAlign)
{
  TQVRBaseGui* E = XGuiElement(AIndex);
  TXBaseControl* Root = XGuiRoot();
  const TXButton* Template = Root && Root->ButtonCollection() ? Root->ButtonCollection()->FindButtonByName(ASource) : nullptr;
  Integer Place = 0;
  TXGuiScroll* Bar = E && Template ? GuiScrollOfButton(E, AButtonId, Place) : nullptr;
  if (!Bar)
    return;
  if (Place == 0)
    Bar->SetDecreaseButton(Template, AAutoAlign);
  else if (Place == 1)
    Bar->SetThumbButton(Template, AAutoAlign);
  else
    Bar->SetIncreaseButton(Template, AAutoAlign);
}

Integer ScrGetGUIElementScrollButtonIndex(Integer AWndIndex, Integer AButtonId)
{
  TQVRBaseGui* E = XGuiElement(AWndIndex);
  // Only layers and bars name their buttons here; a list box names none.
  if (!dynamic_cast<TXGuiLayer*>(E) && !dynamic_cast<TXGuiScroll*>(E))
    return 0;
  Integer Place = 0;
  const TXGuiScroll* Bar = GuiScrollOfButton(E, AButtonId, Place);
  if (!Bar)
    return 0;
  return XGuiHandleOf(Place == 0 ? Bar->DecreaseButton() : Place == 1 ? Bar->ThumbButton() : Bar->IncreaseButton());
}

Integer ScrGetGUIElementVScroll(Integer AIndex)
{
  TXGuiLayer* L = XGuiLayer(AIndex);
  return L ? XGuiHandleOf(L->GetVScroll()) : 0;
}

Integer ScrGetGUIElementHScroll(Integer AIndex)
{
  TXGuiLayer* L = XGuiLayer(AIndex);
  return L ? XGuiHandleOf(L->GetHScroll()) : 0;
}

bool ScrGetGUIScrollWindowScrollerVisible(Integer AIndex, bool AByHoriz)
{
  const TXGuiLayer* L = XGuiLayer(AIndex);
  return L && (AByHoriz ? L->HScrollNeeded() : L->VScrollNeeded());
}
