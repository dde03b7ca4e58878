// list_controls.h - the GUI's list box (text rows with tab columns of text or picture cells, a
// selection, mouse tracking and its own vertical scroll bar), the combo box that shows the
// selected row of its drop-down list (at most one open in the program, drawn above the whole
// GUI), and the page control whose pages are tab buttons holding the pages' content as children.
// Main thread only. A list owns its rows, tabs and materials and its scroll bar (child "_vs"); a
// combo box its list (child "_list"); a page control its tabs (children).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/gui/edit_control.h"

class TXGuiComboBox;
class TXGuiListBox;
class TXGuiPageControl;

// One column of a list: a colour multiplied into the row colour, a width in pixels, and whether
// the cell's text names a library material drawn as a picture.
enum TXGuiListTabStyle : Byte { tsText, tsImage };

struct TXGuiListTab
{
  TVector4f ColorFactor{1, 1, 1, 1};
  Integer Width = 0;                           // pixels; a cell below 0 takes the list's width and x steps back
  TXGuiListTabStyle Style = tsText;
};

using TXGuiListEvent = std::function<void(TQVRBaseGuiControl* ASender)>;

// Mouse-track modes: the tracked row's text colour, its material, or both.
inline constexpr Byte cListTrackFont = 1, cListTrackMaterial = 2, cListTrackBoth = 3;

class TXGuiListBox : public TQVRImageGuiControl
{
public:
  explicit TXGuiListBox(TComponent* AOwner);
  ~TXGuiListBox() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- rows (indices 0-based; out of range: nothing, or empty, 0, -1) ----
  // Each row's text is kept in the list's mode; the other kind is converted by the code page.
  void AddItem(const String& AText, Integer ATag);
  void AddWideItem(const WideString& AText, Integer ATag);
  // AIndex 0 .. count (count appends).
  void InsertItem(const String& AText, Integer ATag, Integer AIndex);
  void InsertWideItem(const WideString& AText, Integer ATag, Integer AIndex);
  // A selection, top row or tracked row beyond the new end moves back inside. Changes of the
  // selection call OnSelect last, so its handler may free the list.
  void Delete(Integer AIndex);
  void Clear();
  Integer GetCount() const { return Integer(FRows.size()); }
  String GetItem(Integer AIndex) const;
  WideString GetItemWideText(Integer AIndex) const;
  // The row's tag, the integer scripts attach to it.
  Integer GetObject(Integer AIndex) const;
  void SetItemText(Integer AIndex, const String& AText);
  void SetItemWideText(Integer AIndex, const WideString& AText);
  void SetItemTag(Integer AIndex, Integer ATag);
  // The first row of that text: code-page letters folded in the 8-bit mode, unit by unit in the
  // wide mode; -1 when none.
  Integer IndexOfValue(const String& AText) const;
  Integer IndexOfWideValue(const WideString& AText) const;
  Integer IndexOfTag(Integer ATag) const;
  bool WideMode() const { return FWideMode; }
  // Converts every row to the other kind.
  void SetWideMode(bool AValue);

  // ---- view ----
  Integer ItemIndex() const { return FItemIndex; }
  // Clamped to -1 .. count - 1.
  void SetItemIndex(Integer AIndex);
  // A different index is stored and the select callback fires.
  void SetItemIndexRaw(Integer AIndex);
  Integer TopIndex() const { return FTopIndex; }
  // At most count - VisibleRows, at least 0.
  void SetTopIndex(Integer AIndex);
  Integer RowHeight() const { return FRowHeight; }
  void SetRowHeight(Integer AValue);           // at least 1
  Integer VisibleRows() const { return FVisibleRows; }
  // 0 or less: as many as the logic height holds, at least 1.
  void SetVisibleRows(Integer AValue);
  // Also the scroll bar's heights.
  void SetHeight(Integer AValue) override;
  // The row under a screen y, within the visible rows; -1 for an empty list.
  Integer RowAt(Integer AY) const;
  Integer TrackedRow() const { return FTrackedRow; }
  Byte TrackMode() const { return FTrackMode; }
  void SetTrackMode(Byte AValue) { FTrackMode = AValue; }
  const TVector4f& TrackFontColor() const { return FTrackFontColor; }
  void SetTrackFontColor(const TVector4f& AValue) { FTrackFontColor = AValue; }
  // The materials drawn under the selected and the tracked row, by library name.
  TQVRMaterial* SelectionMaterial() const { return FSelectionMaterial.get(); }
  TQVRMaterial* TrackMaterial() const { return FTrackMaterial.get(); }
  TXGuiVScroll* ScrollBar() const { return FScrollBar; }
  TXGuiComboBox* ComboBox() const { return FComboBox; }

  // ---- columns ----
  TXGuiListTab* AddTab(const TVector4f& AColorFactor, Integer AWidth, bool AIsImage);
  void DeleteTab(Integer AIndex);
  void ClearTabs() { FTabs.clear(); }
  Integer GetTabCount() const { return Integer(FTabs.size()); }
  TXGuiListTab* GetTab(Integer AIndex) const;

  // The list, both materials and the scroll bar.
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue) override;
  void RefreshTextures() override;

  // Selects the row under the press, closes an owning combo box, notifies geSelect.
  void DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  void DoMouseMove(Byte AShift, Integer AX, Integer AY) override;
  void DoMouseEnter() override;
  void DoMouseLeave(Byte AShift) override;
  // The children first, the list over them, then the scroll bar.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The image and caption, the selection and track quads, then the visible rows.
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  TXGuiListEvent OnSelect;

protected:
  // The scroll bar freed from outside (a script removing it) is forgotten.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  friend class TXGuiComboBox;
  struct TRow
  {
    String Text;                               // in the 8-bit mode
    WideString WideText;                       // in the wide mode
    Integer Tag = 0;
  };
  TRow MakeRow(const String& AText, const WideString& AWide, bool AFromWide, Integer ATag) const;
  bool InRange(Integer AIndex) const { return AIndex >= 0 && AIndex < GetCount(); }
  Integer LastVisibleRow() const;
  void UpdateScrollBar();
  void ScrollBarMoved();
  void DrawRowQuad(TQVRRenderContextInfo& ARci, TQVRMaterial* AMaterial, Integer ARow);
  void DrawRow(TQVRRenderContextInfo& ARci, Integer ARow, const TVector4f& AColor, Integer AY);

  std::unique_ptr<TQVRMaterial> FSelectionMaterial, FTrackMaterial;
  std::vector<TRow> FRows;
  Integer FVisibleRows = 8;
  Integer FTopIndex = 0;
  Integer FRowHeight = 13;
  Integer FItemIndex = -1;
  Byte FTrackMode = 0;
  Integer FTrackedRow = -1;
  TVector4f FTrackFontColor{1, 1, 1, 1};
  TXGuiVScroll* FScrollBar = nullptr;          // owned as a child; a free notification is held
  TXGuiComboBox* FComboBox = nullptr;          // not owned: the combo box this list drops from
  std::vector<std::unique_ptr<TXGuiListTab>> FTabs;
  bool FWideMode = false;
};

class TXGuiComboBox : public TQVRImageGuiControl
{
public:
  explicit TXGuiComboBox(TComponent* AOwner);
  ~TXGuiComboBox() override;                   // an open combo box closes
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXGuiListBox* ListBox() const { return FList; }
  // Opens the list (closing any other open combo box) with the selected row in the middle.
  void DropDown();
  void CloseUp();
  bool IsDroppedDown() const;
  // Draws the open list over everything; the GUI root calls it last.
  void DrawDropDown(TQVRRenderContextInfo& ARci);

  void SetFont(TQVRCustomBitmapFont* AFont) override;
  void SetSpaceText(TQVRSpaceText* AFont) override;
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue) override;
  // A press opens or closes the list and notifies geMouseDown; no mouse-down callback fires.
  void DoMouseDown(TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  void DoMouseUp(TMouseButton AButton, Byte AShift, Integer AX, Integer AY) override;
  // Shows the selected row as the caption.
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  TXGuiListEvent OnSelect;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TXGuiListBox* FList = nullptr;               // owned as a child; a free notification is held
};

// The combo box whose list is open, or nullptr.
TXGuiComboBox* GetDroppedDownComboBox();

// A page's tab: a button child of the page control whose own children are the page's content.
class TXGuiPageControlItem : public TXButton
{
public:
  using TXButton::TXButton;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXGuiPageControl* PageControl() const;
  // The button part, then the content is shown exactly while the tab is disabled (active).
  void SetEnabled(bool AOn) override;
  // The button part; enabled unless this is the active page.
  void Assign(const TPersistent* ASource) override;
  // The content aligns to the page control, not to the tab.
  Integer GetAnchorX(Integer AKind, bool AAllowScroll) const override;
  Integer GetAnchorY(Integer AKind, bool AAllowScroll) const override;
  // The tab, and its content only while it is the active page.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

private:
  bool IsActivePage() const;
};

class TXGuiPageControl : public TQVRImageGuiControl
{
public:
  explicit TXGuiPageControl(TComponent* AOwner);
  ~TXGuiPageControl() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The tab of that name, made (enabled, wired to PageClicked) when missing; the first named page
  // of a control without an active page becomes active.
  TXGuiPageControlItem* AddPage(const String& AName);
  // The tab goes with its content; a removed active page leaves none active. The tab is freed at
  // the next frame step, so a page may be removed from inside its own click.
  void RemovePage(const String& AName);
  TXGuiPageControlItem* FindPage(const String& AName) const;
  TXGuiPageControlItem* GetActivePage() const;
  const String& ActivePageName() const { return FActivePage; }
  // The old active tab is enabled, the new one brought to the front and disabled; the change
  // callback fires. Nothing when the name is the active one (ASCII case folded).
  void SetActivePageByName(const String& AName);
  // A tab of this control activates its page; nullptr leaves no page active.
  void PageClicked(TXGuiPageControlItem* ATab);

  void SetMaterialLibrary(TQVRMaterialLibrary* AValue) override;
  // Frees the tabs removed since the last step.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Only the children are drawn.
  void RenderGui(TQVRRenderContextInfo& ARci) override { (void)ARci; }

  TXGuiListEvent OnChange;

private:
  String FActivePage;
  std::vector<std::unique_ptr<TXGuiPageControlItem>> FRemoved;
};
