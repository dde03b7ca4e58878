// list_controls.cpp - list boxes, combo boxes and page controls.
#include "game/gui/list_controls.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/codepage.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// Implements controls that pick one entry out of several. A list keeps its rows in a vector and
// draws the window of them that begins at the top index, while its scroll bar and mouse handlers
// turn positions into row indexes. A combo box uses a hidden child list as its drop-down: a click
// there reports through the combo's own callback and closes it. This pointer names the combo that
// is open, so at most one is. A page control holds its tabs as child buttons that carry the pages;
// the active tab is the disabled one, and its children are shown.
TXGuiComboBox* DroppedDownCombo = nullptr;

// A material of a control: it refers to a library material by name and registers no user.
std::unique_ptr<TQVRMaterial> ListOwnMaterial(TComponent* AOwner)
{
  auto M = std::make_unique<TQVRMaterial>(AOwner);
  M->SetRegUserEnabled(false);
  M->SetNotifyTexEnabled(false);
  return M;
}

// The parts of a row between tab characters; a final tab leaves an empty last part.
template <class TText> std::vector<TText> ListTabParts(const TText& AText, typename TText::value_type ATab)
{
  // The result has at least one part: an empty row gives one empty part, and "a", tab, "b", tab
  // gives "a", "b" and "".
  std::vector<TText> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t Tab = AText.find(ATab, Start);
    Parts.push_back(AText.substr(Start, Tab == TText::npos ? TText::npos : Tab - Start));
    if (Tab == TText::npos)
      return Parts;
    Start = Tab + 1;
  }
}

// The library material a picture cell names.
String ListCellName(const String& AText) { return AText; }
// The two overloads let the one generic lambda in DrawRow take cells of either text type.
String ListCellName(const WideString& AText) { return WideToAnsi(AText); }

TVector4f ListTimes(const TVector4f& AA, const TVector4f& AB)
{
  return TVector4f{AA.X * AB.X, AA.Y * AB.Y, AA.Z * AB.Z, AA.W * AB.W};
}

}  // namespace

// ---- TXGuiListBox ----

const TMetaClass& TXGuiListBox::StaticClass()
{
  static const TMetaClass M("TXGuiListBox", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXGuiListBox>());
  return M;
}

// The bar starts hidden and render-suppressed. UpdateScrollBar decides when it is visible, and
// RenderContent lifts the suppression just long enough to draw it last. The free notification lets
// the list drop its pointer if the bar is freed first, which is why the other methods test
// FScrollBar.
TXGuiListBox::TXGuiListBox(TComponent* AOwner)
    : TQVRImageGuiControl(AOwner), FSelectionMaterial(ListOwnMaterial(this)), FTrackMaterial(ListOwnMaterial(this))
{
  SetEvents({ceMouse});
  FScrollBar = AddNewChild<TXGuiVScroll>();
  FScrollBar->SetName("_vs");
  FScrollBar->SetVisible(false);
  FScrollBar->SetRenderSuppressed(true);
  FScrollBar->SetHAlign(halParentRightWidth);
  FScrollBar->SetVAlign(valParentTop);
  FScrollBar->OnScroll = [this](TXGuiScroll*) { ScrollBarMoved(); };
  FScrollBar->FreeNotification(this);
}

// Withdraws the notification, so that a bar freed later does not call back into a list that is
// already gone.
TXGuiListBox::~TXGuiListBox()
{
  if (FScrollBar)
    FScrollBar->RemoveFreeNotification(this);
}

void TXGuiListBox::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FScrollBar)
    FScrollBar = nullptr;
  TQVRImageGuiControl::Notification(AComponent, AOperation);
}

// A row fills just one of its two texts, the one FWideMode selects, and the input is converted
// when it comes in the other form. Readers pick the text by the same flag, so rows must be built
// here or converted by SetWideMode.
TXGuiListBox::TRow TXGuiListBox::MakeRow(const String& AText, const WideString& AWide, bool AFromWide, Integer ATag) const
{
  TRow Row;
  Row.Tag = ATag;
  if (FWideMode)
    Row.WideText = AFromWide ? AWide : AnsiToWide(AText);
  else
    Row.Text = AFromWide ? WideToAnsi(AWide) : AText;
  return Row;
}

// The bar shows when rows are left over: with 10 visible rows, 10 items hide it and 11 show it.
// Each change of the row count or of the visible rows has to end up here.
void TXGuiListBox::UpdateScrollBar()
{
  if (FScrollBar)
    FScrollBar->SetVisible(FVisibleRows < GetCount());
}

void TXGuiListBox::AddItem(const String& AText, Integer ATag)
{
  FRows.push_back(MakeRow(AText, {}, false, ATag));
  UpdateScrollBar();
}

void TXGuiListBox::AddWideItem(const WideString& AText, Integer ATag)
{
  FRows.push_back(MakeRow({}, AText, true, ATag));
  UpdateScrollBar();
}

// AIndex may equal the row count, which appends; anything outside 0..count is ignored.
void TXGuiListBox::InsertItem(const String& AText, Integer ATag, Integer AIndex)
{
  if (AIndex < 0 || AIndex > GetCount())
    return;
  FRows.insert(FRows.begin() + AIndex, MakeRow(AText, {}, false, ATag));
  UpdateScrollBar();
}

void TXGuiListBox::InsertWideItem(const WideString& AText, Integer ATag, Integer AIndex)
{
  if (AIndex < 0 || AIndex > GetCount())
    return;
  FRows.insert(FRows.begin() + AIndex, MakeRow({}, AText, true, ATag));
  UpdateScrollBar();
}

void TXGuiListBox::Delete(Integer AIndex)
{
  if (!InRange(AIndex))
    return;
  FRows.erase(FRows.begin() + AIndex);
  const Integer Count = GetCount();
  // Moves the window back when its first row is gone. With one visible row and the top at 5,
  // deleting the last of 6 rows gives 5 - 1 = 4.
  if (FTopIndex >= Count)
    FTopIndex = std::max(0, Count - FVisibleRows);
  if (FTrackedRow >= Count)
    FTrackedRow = -1;
  UpdateScrollBar();
  // Last: the select callback runs a state, which may free the list.
  if (FItemIndex >= Count)
    SetItemIndexRaw(Count - 1);
}

// The selection is reset last, when rows, top index and bar already agree, because OnSelect may
// run from there. It does not run if nothing was selected.
void TXGuiListBox::Clear()
{
  FRows.clear();
  FTrackedRow = -1;
  FTopIndex = 0;
  UpdateScrollBar();
  SetItemIndexRaw(-1);
}

// An index out of range gives an empty text. The combo box depends on this: it asks for row -1
// when nothing is selected.
String TXGuiListBox::GetItem(Integer AIndex) const
{
  if (!InRange(AIndex))
    return String();
  const TRow& R = FRows[size_t(AIndex)];
  return FWideMode ? WideToAnsi(R.WideText) : R.Text;
}

WideString TXGuiListBox::GetItemWideText(Integer AIndex) const
{
  if (!InRange(AIndex))
    return WideString();
  const TRow& R = FRows[size_t(AIndex)];
  return FWideMode ? R.WideText : AnsiToWide(R.Text);
}

Integer TXGuiListBox::GetObject(Integer AIndex) const { return InRange(AIndex) ? FRows[size_t(AIndex)].Tag : 0; }

// Builds the row anew in the current mode and carries its tag over.
void TXGuiListBox::SetItemText(Integer AIndex, const String& AText)
{
  if (InRange(AIndex))
    FRows[size_t(AIndex)] = MakeRow(AText, {}, false, FRows[size_t(AIndex)].Tag);
}

void TXGuiListBox::SetItemWideText(Integer AIndex, const WideString& AText)
{
  if (InRange(AIndex))
    FRows[size_t(AIndex)] = MakeRow({}, AText, true, FRows[size_t(AIndex)].Tag);
}

void TXGuiListBox::SetItemTag(Integer AIndex, Integer ATag)
{
  if (InRange(AIndex))
    FRows[size_t(AIndex)].Tag = ATag;
}

// Each of the two searches forwards to the other when the mode does not suit it, and since the
// flag picks one side the calls cannot go round. The comparison differs: narrow rows ignore case,
// wide rows must match exactly.
Integer TXGuiListBox::IndexOfValue(const String& AText) const
{
  if (FWideMode)
    return IndexOfWideValue(AnsiToWide(AText));
  for (Integer I = 0; I < GetCount(); ++I)
    if (AnsiSameText(FRows[size_t(I)].Text, AText))
      return I;
  return -1;
}

Integer TXGuiListBox::IndexOfWideValue(const WideString& AText) const
{
  if (!FWideMode)
    return IndexOfValue(WideToAnsi(AText));
  for (Integer I = 0; I < GetCount(); ++I)
    if (FRows[size_t(I)].WideText == AText)
      return I;
  return -1;
}

Integer TXGuiListBox::IndexOfTag(Integer ATag) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FRows[size_t(I)].Tag == ATag)
      return I;
  return -1;
}

// Converts all rows before the flag changes and empties the text no longer used. Going back to
// narrow text passes through the 8-bit code page, so characters it lacks are not kept.
void TXGuiListBox::SetWideMode(bool AValue)
{
  if (AValue == FWideMode)
    return;
  for (TRow& R : FRows) {
    if (AValue) {
      R.WideText = AnsiToWide(R.Text);
      R.Text.clear();
    } else {
      R.Text = WideToAnsi(R.WideText);
      R.WideText.clear();
    }
  }
  FWideMode = AValue;
}

// Limits the index to -1..count - 1: with 4 rows, 9 selects row 3. In an empty list both limits
// are -1, so nothing is selected.
void TXGuiListBox::SetItemIndex(Integer AIndex) { SetItemIndexRaw(std::clamp(AIndex, -1, GetCount() - 1)); }

// Stores the index unchecked and reports a real change only; the callers supply a valid row or -1.
void TXGuiListBox::SetItemIndexRaw(Integer AIndex)
{
  if (AIndex == FItemIndex)
    return;
  FItemIndex = AIndex;
  // Through a copy: the state the callback runs may free the list, and the callback with it.
  if (const TXGuiListEvent Select = OnSelect)
    Select(this);
}

// The lower limit is applied last, for lists shorter than the window. With 8 visible rows, asking
// for 15 gives 12 in a list of 20 rows, while in a list of 5 the limit of -3 becomes 0.
void TXGuiListBox::SetTopIndex(Integer AIndex) { FTopIndex = std::max(std::min(AIndex, GetCount() - FVisibleRows), 0); }

// At least 1, because RowAt and SetVisibleRows divide by it.
void TXGuiListBox::SetRowHeight(Integer AValue) { FRowHeight = std::max(AValue, 1); }

// Zero or less means as many whole rows as fit: a height of 100 with no text offset and rows of 16
// gives 6, and never less than 1. The number is worked out here once; SetHeight and SetRowHeight
// do not renew it.
void TXGuiListBox::SetVisibleRows(Integer AValue)
{
  FVisibleRows = AValue > 0 ? AValue : std::max((LogicHeight() + TextOffsetY()) / FRowHeight, 1);
  UpdateScrollBar();
}

void TXGuiListBox::SetHeight(Integer AValue)
{
  TQVRImageGuiControl::SetHeight(AValue);
  if (FScrollBar) {
    FScrollBar->SetHeight(AValue);
    FScrollBar->SetDrawnHeight(AValue);
  }
}

// Gives -1 for an empty list, so the drawing loop does not run and DrawRowQuad rejects all rows.
Integer TXGuiListBox::LastVisibleRow() const { return std::min(FTopIndex + FVisibleRows - 1, GetCount() - 1); }

// Turns a window y into a row, held within the visible window and the rows that exist. With the
// list at y 100, no offset, rows of 20 and the top at 5, y 165 gives 65 / 20 = 3.25, so row 3 + 5
// = 8. Below the last row it gives the last row, and in an empty list -1.
Integer TXGuiListBox::RowAt(Integer AY) const
{
  const Extended Rows = (Extended(AY) + TextOffsetY() - Position()->Y()) / FRowHeight;
  // Limited before the conversion, because a value beyond Integer's range must not be cast.
  Integer Row = Integer(std::clamp<Extended>(std::trunc(Rows), -1e6, 1e6)) + FTopIndex;
  Row = std::clamp(Row, FTopIndex, FTopIndex + FVisibleRows - 1);
  if (Row < 0)
    return -1;
  return Row >= GetCount() ? GetCount() - 1 : Row;
}

// Each tab is allocated on its own, so the returned pointer survives later additions. It ends with
// DeleteTab or the list.
TXGuiListTab* TXGuiListBox::AddTab(const TVector4f& AColorFactor, Integer AWidth, bool AIsImage)
{
  auto Tab = std::make_unique<TXGuiListTab>();
  Tab->ColorFactor = AColorFactor;
  Tab->Width = AWidth;
  Tab->Style = AIsImage ? tsImage : tsText;
  FTabs.push_back(std::move(Tab));
  return FTabs.back().get();
}

void TXGuiListBox::DeleteTab(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetTabCount())
    FTabs.erase(FTabs.begin() + AIndex);
}

TXGuiListTab* TXGuiListBox::GetTab(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetTabCount() ? FTabs[size_t(AIndex)].get() : nullptr;
}

void TXGuiListBox::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  TQVRImageGuiControl::SetMaterialLibrary(AValue);
  // The row materials find their library material by name, so they have to move to the new library
  // together with the list.
  FSelectionMaterial->SetMaterialLibrary(AValue);
  FTrackMaterial->SetMaterialLibrary(AValue);
  if (FScrollBar)
    FScrollBar->SetMaterialLibrary(AValue);
}

void TXGuiListBox::RefreshTextures()
{
  for (TQVRMaterial* M : {FSelectionMaterial.get(), FTrackMaterial.get()})
    if (TQVRLibMaterial* L = M->LibMaterial())
      L->PrepareTextures();
  TQVRImageGuiControl::RefreshTextures();
}

// The bar's position, 0 to 1, spans the rows that do not fit: 30 rows with 10 visible at 0.5 give
// a top index of 10. DropDown applies the inverse when it sets the bar.
void TXGuiListBox::ScrollBarMoved()
{
  if (FScrollBar)
    SetTopIndex(Integer(Round(Extended(GetCount() - FVisibleRows) * FScrollBar->GetPosition())));
}

void TXGuiListBox::DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  // Written directly instead of through SetItemIndexRaw, so a click on the row already selected
  // reports as well.
  FItemIndex = RowAt(AY);
  if (OnSelect)
    OnSelect(this);
  if (FComboBox)
    FComboBox->CloseUp();
  NotifyGuiEvent(geSelect);
  TQVRImageGuiControl::DoMouseDown(AButton, AShift, AX, AY);
}

void TXGuiListBox::DoMouseMove(Byte AShift, Integer AX, Integer AY)
{
  FTrackedRow = RowAt(AY);
  TQVRImageGuiControl::DoMouseMove(AShift, AX, AY);
}

void TXGuiListBox::DoMouseEnter()
{
  // Entering brings no coordinates, so the cursor is asked for them.
  FTrackedRow = RowAt(GetGuiCursorPoint().Y);
  TQVRImageGuiControl::DoMouseEnter();
}

void TXGuiListBox::DoMouseLeave(Byte AShift)
{
  FTrackedRow = -1;
  TQVRImageGuiControl::DoMouseLeave(AShift);
}

// Draws the children first, then the list itself over them, and the scroll bar on top of both. A
// suppressed list leaves at the test in between, so its bar is not drawn without it.
void TXGuiListBox::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  TQVRImageGuiControl::RenderContent(ARci, false, ADrawChildren);
  TQVRImageGuiControl::RenderContent(ARci, ADrawSelf, false);
  if (RenderSuppressed() || !FScrollBar || !FScrollBar->Visible())
    return;
  FScrollBar->SetRenderSuppressed(false);
  FScrollBar->RenderContent(ARci, true, true);
  FScrollBar->SetRenderSuppressed(true);
}

void TXGuiListBox::DrawRowQuad(TQVRRenderContextInfo& ARci, TQVRMaterial* AMaterial, Integer ARow)
{
  // Why only through a library material: a list without a selection material draws no bar.
  TQVRLibMaterial* L = AMaterial->LibMaterial();
  if (!L || ARow < FTopIndex || ARow > LastVisibleRow())
    return;
  AMaterial->Apply(ARci);
  const bool Blended = EffectiveAlpha() < 1;
  if (Blended) {
    TVector4f C = L->Material()->FrontProperties()->Diffuse()->Color();
    // The material's alpha is multiplied by the control's, so the bar fades with the list: 0.5 and
    // 0.5 give 0.25.
    C.W *= EffectiveAlpha();
    BeginGuiBlending(ARci, C);
  }
  // Y grows upwards here, so rows go down into negative values. With no offset and rows of 20, the
  // third visible row spans -40 to -60.
  const Single Top = Single(TextOffsetY() - (ARow - FTopIndex) * FRowHeight), Bottom = Top - Single(FRowHeight);
  const Single Right = Single(Width());
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, Top);
  glTexCoord2f(0, -1);
  glVertex2f(0, Bottom);
  glTexCoord2f(1, -1);
  glVertex2f(Right, Bottom);
  glTexCoord2f(1, 0);
  glVertex2f(Right, Top);
  glEnd();
  AMaterial->Revert(ARci);
  if (Blended)
    EndGuiBlending(ARci);
}

void TXGuiListBox::DrawRow(TQVRRenderContextInfo& ARci, Integer ARow, const TVector4f& AColor, Integer AY)
{
  const TRow& Row = FRows[size_t(ARow)];
  if (FTabs.empty()) {
    if (FWideMode)
      RenderWideText(ARci, AColor, nullptr, FRowHeight, LogicWidth(), Row.WideText, AY, 0);
    else
      RenderText(ARci, AColor, nullptr, FRowHeight, LogicWidth(), Row.Text, AY, 0);
    return;
  }
  const auto DrawParts = [&](const auto& AParts, auto ADrawText) {
    Integer X = 0;
    for (size_t K = 0; K < AParts.size(); ++K) {
      // Cells beyond the last tab reuse it: with 2 tabs and 4 cells, cells 2 and 3 take tab 1.
      const TXGuiListTab& Tab = *FTabs[std::min(K, FTabs.size() - 1)];
      const Integer W = Tab.Width;
      const TVector4f Color = ListTimes(AColor, Tab.ColorFactor);
      if (Tab.Style == tsImage) {
        const TQVRMaterialLibrary* Library = GetMaterialLibrary();
        const String Name = ListCellName(AParts[K]);
        // An empty name, an unknown one or a missing library leaves the picture cell blank; X
        // still advances by its width, so later columns stay in line.
        if (TQVRLibMaterial* M = Library && !Name.empty() ? Library->FindMaterial(Name) : nullptr)
          DrawGuiMaterialQuad(this, ARci, M, Single(FRowHeight), Single(W), Single(AY + TextOffsetY()),
                              Single(X + TextOffsetX()));
      } else {
        ADrawText(Color, W, AParts[K], X);
      }
      X += W;
    }
  };
  if (FWideMode)
    DrawParts(ListTabParts(Row.WideText, u'\t'), [&](const TVector4f& C, Integer W, const WideString& T, Integer X) {
      RenderWideText(ARci, C, nullptr, FRowHeight, W, T, AY, X);
    });
  else
    DrawParts(ListTabParts(Row.Text, '\t'), [&](const TVector4f& C, Integer W, const String& T, Integer X) {
      RenderText(ARci, C, nullptr, FRowHeight, W, T, AY, X);
    });
}

// The selection bar goes first, the tracked row's bar over it and the texts last, so neither bar
// covers the text. Without a font no bars or rows are drawn.
void TXGuiListBox::DrawContent(TQVRRenderContextInfo& ARci)
{
  TQVRImageGuiControl::DrawContent(ARci);
  if (!HasFont())
    return;
  const TVector4f& Color = BlinkDark(1) ? TextBlinkColor() : TextColor();
  DrawRowQuad(ARci, FSelectionMaterial.get(), FItemIndex);
  if (FTrackMode == cListTrackMaterial || FTrackMode == cListTrackBoth)
    DrawRowQuad(ARci, FTrackMaterial.get(), FTrackedRow);
  // A list without a logical width or height is drawn unclipped, since its rectangle would be
  // empty.
  const bool Clipped = LogicWidth() >= 1 && LogicHeight() >= 1;
  TQVRGuiClipSave Saved;
  if (Clipped) {
    const Integer X = Integer(Round(Position()->X())), Y = Integer(Round(Position()->Y()));
    TRect Clip{X, Y, X + LogicWidth(), Y + LogicHeight()}, Current;
    GetGuiClipRect(Current);
    // Inside another clip the rectangle is cut down to the part they share. With no common part
    // the method leaves before the push, so there is nothing to pop.
    if (GetGuiClipDepth() > 0 && !IntersectGuiRect(Clip, Current, Clip))
      return;
    PushGuiClipRect(Clip, ARci.Scene, Saved);
  }
  const bool TrackFont = FTrackMode == cListTrackFont || FTrackMode == cListTrackBoth;
  for (Integer R = FTopIndex; R <= LastVisibleRow(); ++R)
    DrawRow(ARci, R, TrackFont && R == FTrackedRow ? FTrackFontColor : Color, -(R - FTopIndex) * FRowHeight);
  if (Clipped)
    PopGuiClipRect(Saved, ARci.Scene);
}

// ---- TXGuiComboBox ----

const TMetaClass& TXGuiComboBox::StaticClass()
{
  static const TMetaClass M("TXGuiComboBox", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXGuiComboBox>());
  return M;
}

// The list is a child that stays hidden and render-suppressed until it is dropped down. Its
// FComboBox pointer lets a click in the list close the combo, and its OnSelect passes the choice
// on through a copy of the combo's own callback.
TXGuiComboBox::TXGuiComboBox(TComponent* AOwner) : TQVRImageGuiControl(AOwner)
{
  SetEvents({ceMouse});
  FList = AddNewChild<TXGuiListBox>();
  FList->SetName("_list");
  FList->SetRenderSuppressed(true);
  FList->SetVisible(false);
  FList->SetVAlign(valParentBottom);
  FList->SetHAlign(halParentMiddle);
  FList->FComboBox = this;
  FList->OnSelect = [this](TQVRBaseGuiControl*) {
    if (const TXGuiListEvent Select = OnSelect)
      Select(this);
  };
  FList->FreeNotification(this);
}

// Clears both ways back to this object, the open-combo pointer and the list's FComboBox, since the
// list may still exist after this body has run.
TXGuiComboBox::~TXGuiComboBox()
{
  if (DroppedDownCombo == this)
    DroppedDownCombo = nullptr;
  if (FList) {
    FList->FComboBox = nullptr;
    FList->RemoveFreeNotification(this);
  }
}

void TXGuiComboBox::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FList)
    FList = nullptr;
  TQVRImageGuiControl::Notification(AComponent, AOperation);
}

TXGuiComboBox* GetDroppedDownComboBox() { return DroppedDownCombo; }

bool TXGuiComboBox::IsDroppedDown() const { return DroppedDownCombo == this; }

// Closes another open combo before it takes its place. Then it scrolls the list so that the
// selected row is near the middle and sets the bar to match.
void TXGuiComboBox::DropDown()
{
  if (IsDroppedDown() || !FList)
    return;
  if (DroppedDownCombo)
    DroppedDownCombo->CloseUp();
  DroppedDownCombo = this;
  FList->SetVisible(true);
  const Integer Hidden = FList->GetCount() - FList->VisibleRows();
  TXGuiVScroll* Bar = FList->ScrollBar();
  // When all rows fit, there is nothing to scroll, and the division below would have zero or a
  // negative number under it.
  if (Hidden <= 0) {
    if (Bar)
      Bar->SetPosition(0);
    return;
  }
  // With 20 rows, 8 visible and row 15 selected, the top is 15 - 4 = 11 and the bar 11 / 12, which
  // ScrollBarMoved turns back into 11. With no selection, -1 - 4 is raised to 0.
  FList->SetTopIndex(FList->ItemIndex() - FList->VisibleRows() / 2);
  if (Bar)
    Bar->SetPosition(Single(FList->TopIndex()) / Single(Hidden));
}

// Does nothing for a combo that is not the open one, so it cannot close another's list.
void TXGuiComboBox::CloseUp()
{
  if (!IsDroppedDown())
    return;
  if (FList)
    FList->SetVisible(false);
  DroppedDownCombo = nullptr;
}

// Draws the list apart from the combo's other children, lifting the suppression for this one call.
void TXGuiComboBox::DrawDropDown(TQVRRenderContextInfo& ARci)
{
  if (!FList)
    return;
  FList->SetRenderSuppressed(false);
  FList->RenderContent(ARci, true, true);
  FList->SetRenderSuppressed(true);
}

void TXGuiComboBox::SetFont(TQVRCustomBitmapFont* AFont)
{
  TQVRImageGuiControl::SetFont(AFont);
  if (FList)
    FList->SetFont(AFont);
}

void TXGuiComboBox::SetSpaceText(TQVRSpaceText* AFont)
{
  TQVRImageGuiControl::SetSpaceText(AFont);
  if (FList)
    FList->SetSpaceText(AFont);
}

void TXGuiComboBox::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  TQVRImageGuiControl::SetMaterialLibrary(AValue);
  if (FList)
    FList->SetMaterialLibrary(AValue);
}

void TXGuiComboBox::DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  (void)AButton;
  (void)AShift;
  (void)AX;
  (void)AY;
  if (IsDroppedDown())
    CloseUp();
  else
    DropDown();
  NotifyGuiEvent(geMouseDown);
}

void TXGuiComboBox::DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  (void)AButton;
  (void)AShift;
  (void)AX;
  (void)AY;
}

// The caption is taken from the selected row at each draw, so a caption set elsewhere lasts until
// the next one. No selection gives an empty caption.
void TXGuiComboBox::DrawContent(TQVRRenderContextInfo& ARci)
{
  if (FList && FList->WideMode())
    SetWideCaption(FList->GetItemWideText(FList->ItemIndex()));
  else
    TQVRImageGuiControl::SetCaption(FList ? FList->GetItem(FList->ItemIndex()) : String());
  TQVRImageGuiControl::DrawContent(ARci);
}

// ---- TXGuiPageControlItem ----

const TMetaClass& TXGuiPageControlItem::StaticClass()
{
  static const TMetaClass M("TXGuiPageControlItem", &TXButton::StaticClass(), FactoryOf<TXGuiPageControlItem>());
  return M;
}

TXGuiPageControl* TXGuiPageControlItem::PageControl() const { return dynamic_cast<TXGuiPageControl*>(Parent()); }

// An empty active name matches no tab, not even one without a name.
bool TXGuiPageControlItem::IsActivePage() const
{
  const TXGuiPageControl* P = PageControl();
  return P && !P->ActivePageName().empty() && SameText(P->ActivePageName(), Name());
}

// Enabled means that the tab can be clicked, that is, its page is not the active one. The page's
// controls are the tab's children, so they show exactly when the tab is disabled.
void TXGuiPageControlItem::SetEnabled(bool AOn)
{
  TXButton::SetEnabled(AOn);
  for (TQVRBaseSceneObject* Child : Children())
    Child->SetVisible(!AOn);
}

void TXGuiPageControlItem::Assign(const TPersistent* ASource)
{
  TXButton::Assign(ASource);
  // The enabled state is derived again from this tab's own page control, whatever the source's
  // state was.
  SetEnabled(!IsActivePage());
}

// Answers with the anchors of the tab's parent, so controls on a page that ask the tab line up
// with the page control and not with the small button.
Integer TXGuiPageControlItem::GetAnchorX(Integer AKind, bool AAllowScroll) const
{
  if (const TQVRBaseGui* P = GuiParent())
    return P->GetAnchorX(AKind, AAllowScroll);
  return TXButton::GetAnchorX(AKind, AAllowScroll);
}

Integer TXGuiPageControlItem::GetAnchorY(Integer AKind, bool AAllowScroll) const
{
  if (const TQVRBaseGui* P = GuiParent())
    return P->GetAnchorY(AKind, AAllowScroll);
  return TXButton::GetAnchorY(AKind, AAllowScroll);
}

void TXGuiPageControlItem::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  TXButton::RenderContent(ARci, ADrawSelf, ADrawChildren && IsActivePage());
}

// ---- TXGuiPageControl ----

const TMetaClass& TXGuiPageControl::StaticClass()
{
  static const TMetaClass M("TXGuiPageControl", &TQVRImageGuiControl::StaticClass(), FactoryOf<TXGuiPageControl>());
  return M;
}

TXGuiPageControl::TXGuiPageControl(TComponent* AOwner) : TQVRImageGuiControl(AOwner) {}

TXGuiPageControl::~TXGuiPageControl() = default;

TXGuiPageControlItem* TXGuiPageControl::FindPage(const String& AName) const
{
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* Tab = dynamic_cast<TXGuiPageControlItem*>(Child); Tab && SameText(Tab->Name(), AName))
      return Tab;
  return nullptr;
}

TXGuiPageControlItem* TXGuiPageControl::GetActivePage() const
{
  return FActivePage.empty() ? nullptr : FindPage(FActivePage);
}

// An existing page of that name, case ignored, is returned unchanged. The name must be set before
// the activation, which finds the tab by it. The first named page added while none is active
// becomes the active one.
TXGuiPageControlItem* TXGuiPageControl::AddPage(const String& AName)
{
  if (TXGuiPageControlItem* Tab = FindPage(AName))
    return Tab;
  auto* Tab = AddNewChild<TXGuiPageControlItem>();
  Tab->SetName(AName);
  Tab->SetMaterialLibrary(GetMaterialLibrary());
  Tab->OnClick = [this](TXButton* ASender) { PageClicked(dynamic_cast<TXGuiPageControlItem*>(ASender)); };
  Tab->SetEnabled(true);
  if (FActivePage.empty() && !AName.empty())
    SetActivePageByName(AName);
  return Tab;
}

void TXGuiPageControl::RemovePage(const String& AName)
{
  TXGuiPageControlItem* Tab = FindPage(AName);
  if (!Tab)
    return;
  if (SameText(FActivePage, Tab->Name()))
    FActivePage.clear();
  // Why not freed here: the tab may be the button whose click runs this.
  Tab->SetVisible(false);
  // Once detached, the tab is no longer found by FindPage, so a page with the same name can be
  // added at once.
  Tab->Reparent(nullptr);
  FRemoved.emplace_back(Tab);
}

void TXGuiPageControl::SetActivePageByName(const String& AName)
{
  if (SameText(AName, FActivePage))
    return;
  // The old tab is looked up through FActivePage, so it has to be enabled before the name changes.
  if (TXGuiPageControlItem* Old = GetActivePage())
    Old->SetEnabled(true);
  // A name without a tab is stored as well: then no page shows, and OnChange still runs.
  FActivePage = AName;
  if (TXGuiPageControlItem* New = GetActivePage()) {
    New->BringToFront();
    New->SetEnabled(false);
  }
  if (const TXGuiListEvent Change = OnChange)
    Change(this);
}

// A tab that RemovePage has detached has another parent, so its click changes nothing. No tab at
// all clears the active page.
void TXGuiPageControl::PageClicked(TXGuiPageControlItem* ATab)
{
  if (!ATab)
    SetActivePageByName(String());
  else if (ATab->Parent() == this)
    SetActivePageByName(ATab->Name());
}

void TXGuiPageControl::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  TQVRImageGuiControl::SetMaterialLibrary(AValue);
  for (TQVRBaseSceneObject* Child : Children())
    if (auto* Tab = dynamic_cast<TXGuiPageControlItem*>(Child))
      Tab->SetMaterialLibrary(AValue);
}

void TXGuiPageControl::Advance(const TQVRProgressTimes& ATimes)
{
  // Frees the tabs removed since the last step. Doing it before the base call keeps a tab that is
  // removed during this step alive until the next one.
  FRemoved.clear();
  TQVRImageGuiControl::Advance(ATimes);
}
