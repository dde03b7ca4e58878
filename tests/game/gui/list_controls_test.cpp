#include "game/gui/list_controls.h"

#include "gui_fixture.h"

namespace {

// Whether a pixel is mostly the one channel of 0xRRGGBB given (0xFF0000 red, 0x00FF00 green, ...).
bool ListPixelIs(TColor APixel, TColor AChannel)
{
  for (Integer Shift : {16, 8, 0}) {
    const Integer Got = Integer(APixel >> Shift & 0xFF), Want = Integer(AChannel >> Shift & 0xFF);
    if ((Want > 0) != (Got > 160) || (Want == 0 && Got > 60))
      return false;
  }
  return true;
}

TXGuiListBox* AddGuiList(TGuiScene& AScene, TQVRBaseSceneObject* AParent, TQVRCustomBitmapFont* AFont, Integer AX,
                         Integer AY, Integer AW, Integer AH)
{
  auto* List = AScene.Add<TXGuiListBox>(AParent);
  PlaceGuiControl(List, AX, AY, AW, AH);
  List->SetFont(AFont);
  List->SetRowHeight(16);
  List->SetMaterialLibrary(&AScene.Library);
  return List;
}

}  // namespace

TEST(TXGuiListBox, KeepsItsRowsSelectionAndTopRowInRange)
{
  TXGuiListBox List(nullptr);
  Integer Selects = 0;
  List.OnSelect = [&](TQVRBaseGuiControl*) { ++Selects; };
  for (Integer I = 0; I < 20; ++I)
    List.AddItem("row" + IntToStr(I), I * 10);
  EXPECT_TRUE(List.ScrollBar()->Visible());
  List.SetTopIndex(15);
  EXPECT_EQ(List.TopIndex(), 12);
  List.SetTopIndex(-3);
  EXPECT_EQ(List.TopIndex(), 0);

  List.SetItemIndex(19);
  List.SetTopIndex(12);
  List.Delete(19);                             // the selected last row
  EXPECT_EQ(List.ItemIndex(), 18);
  EXPECT_EQ(Selects, 2);
  List.SetItemIndex(99);                       // clamped to the last row: no change
  EXPECT_EQ(Selects, 2);
  List.Delete(19);
  List.Delete(-1);
  EXPECT_EQ(List.GetCount(), 19);

  EXPECT_EQ(List.IndexOfValue("ROW3"), 3);
  EXPECT_EQ(List.IndexOfTag(70), 7);
  EXPECT_EQ(List.GetObject(5), 50);
  EXPECT_EQ(List.GetObject(99), 0);
  EXPECT_EQ(List.GetItem(-1), "");
  List.InsertItem("first", 1, 0);
  List.InsertItem("last", 2, List.GetCount());
  List.InsertItem("beyond", 3, List.GetCount() + 1);
  EXPECT_EQ(List.GetItem(0), "first");
  EXPECT_EQ(List.GetItem(List.GetCount() - 1), "last");
  EXPECT_EQ(List.GetCount(), 21);

  // The wide mode keeps the rows as UTF-16 and compares them unit by unit.
  List.AddItem("\xC0", 0);                     // Cyrillic A in the code page
  List.SetWideMode(true);
  EXPECT_EQ(List.GetItemWideText(List.GetCount() - 1), u"\u0410");
  EXPECT_EQ(List.IndexOfWideValue(u"row3"), 4);
  EXPECT_EQ(List.IndexOfValue("ROW3"), -1);
  List.SetWideMode(false);
  EXPECT_EQ(List.GetItem(List.GetCount() - 1), "\xC0");

  List.Clear();
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(List.ItemIndex(), -1);
  EXPECT_FALSE(List.ScrollBar()->Visible());

  List.SetHeight(100);
  EXPECT_EQ(List.ScrollBar()->LogicHeight(), 100);
  List.SetVisibleRows(0);                      // as many as the height holds
  EXPECT_EQ(List.VisibleRows(), 100 / 13);
  List.SetRowHeight(0);
  EXPECT_EQ(List.RowHeight(), 1);
  EXPECT_EQ(List.GetTab(0), nullptr);
}

TEST(TXGuiListBox, DrawsRowPartsAtTheTabPositionsOverTheSelection)
{
  TGuiScene S(256, 80);
  TGuiBoxFont Box;
  AddGuiColourMaterial(S.Library, "selected", 0x0000FF);
  auto* List = AddGuiList(S, nullptr, &Box.Font, 10, 4, 200, 60);
  List->SelectionMaterial()->SetLibMaterialName("selected");
  List->AddTab(TVector4f{0, 1, 0, 1}, 50, false);
  List->AddTab(TVector4f{1, 0, 0, 1}, 40, false);
  for (Integer I = 0; I < 3; ++I)
    List->AddItem("A\tA\tA", I);
  List->SetItemIndex(1);
  // A list whose only column has a negative width, and one without columns.
  auto* Narrow = AddGuiList(S, nullptr, &Box.Font, 10, 62, 60, 16);
  Narrow->AddTab(TVector4f{0, 1, 0, 1}, -10, false);
  Narrow->AddTab(TVector4f{1, 0, 0, 1}, 30, false);
  Narrow->AddItem("A\tA", 0);
  auto* Whole = AddGuiList(S, nullptr, &Box.Font, 120, 62, 60, 16);
  Whole->AddItem("A\tA", 0);
  S.Render();

  for (Integer Row = 0; Row < 3; ++Row) {
    SCOPED_TRACE(Row);
    const Integer Y = 4 + 16 * Row + 8;
    EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 3, Y), 0x00FF00));
    EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 50 + 3, Y), 0xFF0000));
    EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 90 + 3, Y), 0xFF0000));   // the third part takes the second tab
    EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 30, Y), Row == 1 ? 0x0000FF : 0));
    EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 130 + 3, Y), Row == 1 ? 0x0000FF : 0));
  }
  // A column of width -10: the next part steps back out of the list, the first stays at x 0.
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(10 + 3, 62 + 8), 0x00FF00));
  const Integer Second = Box.Font.GetCharWidth('A') + Box.Font.HSpace() + Box.Font.GetCharWidth(' ');
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(120 + 3, 62 + 8), 0xFFFFFF));
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(120 + Second + 3, 62 + 8), 0xFFFFFF));
}

namespace {

// A root over the screen with two combo boxes of three rows each, their open lists drawn last.
struct TComboScene : TGuiRootScene
{
  TComboScene() : TGuiRootScene(256, 96)
  {
    for (Integer I = 0; I < 2; ++I) {
      TXGuiComboBox* C = Combos[I] = Add<TXGuiComboBox>(Root);
      PlaceGuiControl(C, 10 + 120 * I, 4, 80, 16);
      C->SetFont(&Box.Font);
      TXGuiListBox* L = C->ListBox();
      PlaceGuiControl(L, 0, 0, 80, 48);
      L->SetRowHeight(16);
      for (const char* Row : {"A", "AV", "V"})
        L->AddItem(Row, 0);
      C->OnSelect = [this](TQVRBaseGuiControl*) { ++Selects; };
    }
    Draw([this](TQVRRenderContextInfo& ARci) {
      if (TXGuiComboBox* Open = GetDroppedDownComboBox())
        Open->DrawDropDown(ARci);
    });
    Render();
  }

  TGuiBoxFont Box;
  TXGuiComboBox* Combos[2] = {};
  Integer Selects = 0;
};

}  // namespace

TEST(TXGuiComboBox, SelectsARowOfItsOpenListClosesItAndShowsTheRow)
{
  TComboScene S;
  TXGuiComboBox* Combo = S.Combos[0];
  S.Click(20, 10);
  ASSERT_TRUE(Combo->IsDroppedDown());
  EXPECT_EQ(Combo->ListBox()->ScreenRect().Top, 20);   // under the combo box
  S.Click(20, 20 + 16 + 8);                           // the second row
  EXPECT_FALSE(Combo->IsDroppedDown());
  EXPECT_FALSE(Combo->ListBox()->Visible());
  EXPECT_EQ(Combo->ListBox()->ItemIndex(), 1);
  EXPECT_EQ(S.Selects, 1);
  EXPECT_EQ(Combo->Caption(), "AV");
  EXPECT_GT(S.ScreenRed(10 + 3, 10), 127);            // the row's text in the box
  EXPECT_LT(S.ScreenRed(20, 20 + 16 + 8), 128);       // the list is gone
  // A press on the open combo box closes its list again.
  S.Click(20, 10);
  S.Click(20, 10);
  EXPECT_EQ(GetDroppedDownComboBox(), nullptr);
}

TEST(TXGuiComboBox, OpeningASecondComboBoxClosesTheFirstAndAFreedOneIsForgotten)
{
  TComboScene S;
  S.Combos[0]->DropDown();
  S.Combos[1]->DropDown();
  EXPECT_FALSE(S.Combos[0]->IsDroppedDown());
  EXPECT_FALSE(S.Combos[0]->ListBox()->Visible());
  EXPECT_EQ(GetDroppedDownComboBox(), S.Combos[1]);
  // The list opens with the selected row in its middle.
  TXGuiListBox* L = S.Combos[1]->ListBox();
  for (Integer I = 0; I < 10; ++I)
    L->AddItem("A", I);
  L->SetVisibleRows(3);
  L->SetItemIndex(8);
  S.Combos[1]->CloseUp();
  S.Combos[1]->DropDown();
  EXPECT_EQ(L->TopIndex(), 7);
  EXPECT_FLOAT_EQ(L->ScrollBar()->GetPosition(), 0.7f);
  delete S.Combos[1];
  EXPECT_EQ(GetDroppedDownComboBox(), nullptr);
}

namespace {

// A page control with two pages, each holding an image of its own colour.
struct TPageScene : TGuiRootScene
{
  TPageScene() : TGuiRootScene(128, 64)
  {
    AddGuiColourMaterial(Library, "red", 0xFF0000);
    AddGuiColourMaterial(Library, "green", 0x00FF00);
    Pages = Add<TXGuiPageControl>(Root);
    PlaceGuiControl(Pages, 0, 0, 128, 64, {});
    Pages->SetMaterialLibrary(&Library);
    Pages->OnChange = [this](TQVRBaseGuiControl*) {
      ++Changes;
      if (RemoveOnChange)
        Pages->RemovePage(Pages->ActivePageName());
    };
    const char* Colours[2] = {"red", "green"};
    for (Integer I = 0; I < 2; ++I) {
      TXGuiPageControlItem* Tab = Pages->AddPage(I == 0 ? "one" : "two");
      PlaceGuiControl(Tab, 50 * I, 0, 40, 16);
      auto* Content = Add<TQVRImageGuiControl>(Tab);
      PlaceGuiControl(Content, 0, 20, 40, 20);
      Content->SetHAlign(halParentLeft);
      Content->SetVAlign(valParentTop);
      Content->SetMaterialLibrary(&Library);
      Content->SetLibMaterialName(Colours[I]);
    }
    Render();
  }

  TXGuiPageControl* Pages = nullptr;
  Integer Changes = 0;
  bool RemoveOnChange = false;
};

}  // namespace

TEST(TXGuiPageControl, ShowsOnlyTheActivePageAndSwitchesByItsTabs)
{
  TPageScene S;
  TXGuiPageControlItem* One = S.Pages->FindPage("ONE");
  TXGuiPageControlItem* Two = S.Pages->FindPage("two");
  EXPECT_EQ(S.Pages->GetActivePage(), One);   // the first page added
  EXPECT_EQ(S.Pages->AddPage("one"), One);
  EXPECT_FALSE(One->Enable());
  EXPECT_TRUE(Two->Enable());
  EXPECT_EQ(S.Changes, 1);
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(5, 30), 0xFF0000));   // page one's content, aligned to the control
  S.Click(60, 8);
  EXPECT_EQ(S.Pages->GetActivePage(), Two);
  EXPECT_EQ(S.Changes, 2);
  EXPECT_TRUE(One->Enable());
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(5, 30), 0x00FF00));
  S.Click(60, 8);                             // the active tab is disabled: nothing changes
  EXPECT_EQ(S.Changes, 2);
  S.Pages->PageClicked(nullptr);
  EXPECT_EQ(S.Pages->GetActivePage(), nullptr);
  S.Render();
  EXPECT_TRUE(ListPixelIs(S.ScreenColor(5, 30), 0));
}

TEST(TXGuiPageControl, RemovingTheActivePageLeavesNoneAlsoFromInsideItsOwnClick)
{
  TPageScene S;
  S.Pages->RemovePage("two");
  EXPECT_EQ(S.Pages->FindPage("two"), nullptr);
  EXPECT_EQ(S.Pages->ActivePageName(), "one");
  S.Pages->AddPage("two");
  S.Pages->SetActivePageByName("two");
  S.Render();
  // A click on tab one makes it active; the change callback removes it while the tab's own
  // release is still running.
  S.RemoveOnChange = true;
  S.Click(10, 8);
  EXPECT_EQ(S.Pages->GetActivePage(), nullptr);
  EXPECT_EQ(S.Pages->ActivePageName(), "");
  EXPECT_EQ(S.Pages->FindPage("one"), nullptr);
  S.Pages->Advance(TQVRProgressTimes{0.1, 0.1});   // frees the removed tabs
  EXPECT_EQ(GetMouseGuiControl(), nullptr);
  S.Click(10, 8);
  EXPECT_EQ(S.Pages->GetActivePage(), nullptr);
}
