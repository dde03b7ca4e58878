// layout_preview.cpp - the "Preview" struct of a layout, applied as a menu script would.
#include "layout_preview.h"

#include "game/gui/gui_layer.h"
#include "game/gui/list_controls.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/materials.h"
#include "rtl/strings.h"

namespace {

// The scroll buttons a struct names by template: Decrease, Thumb, Increase (placed as the bar's).
void PreviewScrollBar(TXGuiScroll* ABar, const TQVRParserStruct* ANode, const TXButtonCollection* AButtons)
{
  // A null node is the ordinary case: callers hand over the result of FindKey directly, so a
  // struct left out of the layout leaves the bar as it was.
  if (!ABar || !ANode)
    return;
  // Without a button library the templates can't be looked up, but Position below still applies.
  if (AButtons) {
    const TXButton* Templates[3] = {AButtons->FindButtonByName(ANode->GetStringValue("Decrease")),
                                    AButtons->FindButtonByName(ANode->GetStringValue("Thumb")),
                                    AButtons->FindButtonByName(ANode->GetStringValue("Increase"))};
    ABar->SetDecreaseButton(Templates[0], true);
    ABar->SetThumbButton(Templates[1], true);
    ABar->SetIncreaseButton(Templates[2], true);
  }
  // Tested first because the fallback of 0 would otherwise move a bar whose struct names no
  // position.
  if (ANode->FindKey("Position"))
    ABar->SetPosition(ANode->GetFloatValue("Position", 0));
}

// Keys left out keep the list's current values. The order matters: rows come before the index that
// selects one of them, and the scroll bar comes last, so no later step here disturbs its position.
void PreviewList(TXGuiListBox* AList, const TQVRParserStruct* ANode, const TXButtonCollection* AButtons)
{
  if (ANode->FindKey("RowHeight"))
    AList->SetRowHeight(ANode->GetIntValue("RowHeight", AList->RowHeight()));
  if (ANode->FindKey("VisibleRows"))
    AList->SetVisibleRows(ANode->GetIntValue("VisibleRows", AList->VisibleRows()));
  if (ANode->FindKey("SelectedMaterial"))
    AList->SelectionMaterial()->SetLibMaterialName(ANode->GetStringValue("SelectedMaterial"));
  // The struct replaces the tabs already there; an empty one just clears them.
  if (const TQVRParserStruct* Tabs = ANode->FindKey("Tabs")) {
    AList->ClearTabs();
    for (int I = 0; I < Tabs->Count(); ++I) {
      const TQVRParserStruct* T = Tabs->Items(I);
      AList->AddTab(T->GetColorValue("Color", TVector4f{1, 1, 1, 1}), T->GetIntValue("Width", 0),
                    SameText(T->GetStringValue("Style"), "tsImage"));
    }
  }
  // Replaces the rows as well. Each row is added with its place in the struct, so the third gets
  // 2.
  if (const TQVRParserStruct* Items = ANode->FindKey("Items")) {
    AList->Clear();
    for (int I = 0; I < Items->Count(); ++I)
      AList->AddItem(Items->Items(I)->Value(), I);
  }
  if (ANode->FindKey("ItemIndex"))
    AList->SetItemIndex(ANode->GetIntValue("ItemIndex", -1));
  PreviewScrollBar(AList->ScrollBar(), ANode->FindKey("ScrollButtons"), AButtons);
}

}  // namespace

void ApplyLayoutPreview(TXGuiLayer& ALayer, const TQVRParserStruct* APreview,
                        const std::function<void(const String& AWhy)>& AWarn)
{
  if (!APreview)
    return;
  const TXButtonCollection* Buttons = ALayer.ButtonCollection();
  // Entries run in file order, so a later one for the same element overrides an earlier one.
  for (int I = 0; I < APreview->Count(); ++I) {
    const TQVRParserStruct* Entry = APreview->Items(I);
    const String Path = Entry->GetStringValue("element");
    TQVRBaseGuiControl* Element = Path.empty() ? &ALayer : ALayer.FindChild(Path);
    // The dotted path is tried first, then the same text as a plain name. An empty path already
    // gave the layer and never gets here.
    if (!Element)
      Element = ALayer.FindChildByName(Path);
    if (!Element) {
      // AWarn is called unchecked, so it must hold a callable.
      AWarn("preview: no element \"" + Path + "\" in the layout");
      continue;
    }
    // The casts are separate tests, not a chain; an element matching none passes without a
    // warning.
    if (auto* Layer = dynamic_cast<TXGuiLayer*>(Element)) {
      Layer->SetScrollEnabled(Entry->GetBoolValue("ScrollEnabled", Layer->ScrollEnabled()));
      if (const TQVRParserStruct* H = Entry->FindKey("HScroll"))
        PreviewScrollBar(Layer->GetHScroll(), H, Buttons);
      if (const TQVRParserStruct* V = Entry->FindKey("VScroll"))
        PreviewScrollBar(Layer->GetVScroll(), V, Buttons);
    }
    if (auto* Bar = dynamic_cast<TXGuiScroll*>(Element))
      PreviewScrollBar(Bar, Entry->FindKey("Buttons"), Buttons);
    if (auto* Combo = dynamic_cast<TXGuiComboBox*>(Element))
      PreviewList(Combo->ListBox(), Entry, Buttons);
    if (auto* List = dynamic_cast<TXGuiListBox*>(Element))
      PreviewList(List, Entry, Buttons);
    if (auto* Pages = dynamic_cast<TXGuiPageControl*>(Element)) {
      // Pages are appended to those already there, not substituted.
      if (const TQVRParserStruct* Tabs = Entry->FindKey("Pages"))
        for (int K = 0; K < Tabs->Count(); ++K) {
          TXGuiPageControlItem* Tab = Pages->AddPage(Tabs->Items(K)->GetStringValue("name"));
          ALayer.ApplyElementSetup(Tab, Tabs->Items(K)->FindKey("setup"));
        }
      // Read after Pages, so it can name a page just added.
      if (Entry->FindKey("ActivePage"))
        Pages->SetActivePageByName(Entry->GetStringValue("ActivePage"));
    }
    // Focused = false is ignored; it does not take the focus away.
    if (auto* Edit = dynamic_cast<TXEditControl*>(Element); Edit && Entry->GetBoolValue("Focused", false))
      Edit->SetFocused(true);
  }
}
