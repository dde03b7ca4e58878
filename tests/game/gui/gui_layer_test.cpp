/*
 * Drives TXGuiLayer through layout text that the tests write themselves. The helpers at the top
 * build that text, the fixture stores it under a temporary data folder, and a layer then loads it
 * by its engine name. What is checked afterwards is the element tree that came out, the properties
 * of its elements and the lines left in the debug log. The last test needs no files: it renders a
 * scrolled layer and reads positions and pixels from the frame.
 */
#include "game/gui/gui_layer.h"

#include <filesystem>

#include "game/gui/font_collection.h"
#include "game/gui/list_controls.h"
#include "game/materials/material_interface.h"
#include "gui_fixture.h"
#include "locale_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

namespace {

// Layout files in the data folder of a temporary program folder, the debug log collected.
class TLayoutTest : public TLocaleFixture
{
protected:
  // Writes data\<AName> and answers its engine name.
  String Layout(const String& AName, const String& AText)
  {
    // AName may hold a subfolder, as "gui/base.lay" does, so the folder of the file itself is made
    // and not just "data".
    std::filesystem::create_directories((FTemp.Path() / "data" / AName).parent_path());
    Write("data/" + AName, AText);
    // The prefix alone gets backslashes: "gui/top.lay" becomes .\data\gui/top.lay, so the loader
    // has to cope with mixed separators.
    return ".\\data\\" + AName;
  }
  Integer LogLines(const String& AText) const
  {
    // Counts lines, not occurrences, over the log collected so far. Nothing here empties it, so
    // counts add up within a test: the cycle test expects 1 and later 2 for the same message.
    Integer N = 0;
    for (const String& L : FLog)
      N += Pos(AText, L) > 0;
    return N;
  }
};

// A layout section: its own keys, then the "setup" of its elements.
String LayoutText(const String& AKeys, const String& AElements)
{
  // Whatever is passed as AKeys or AElements has to end with a line break, since the next keyword
  // follows directly.
  return "section.begin\n" + AKeys + "setup : struct.begin\n" + AElements + "struct.end\nsection.end\n";
}

// One element node; ASetup holds its keys and, as a "setup" struct, its children.
String LayoutElement(const String& AName, const String& AClass, const String& ASetup = String())
{
  // With an empty ASetup the node gets no "setup" at all, which is also a form the loader has to
  // accept.
  return "* : struct.begin\nname = " + AName + "\nclass = " + AClass + "\n" +
         (ASetup.empty() ? String() : "setup : struct.begin\n" + ASetup + "struct.end\n") + "struct.end\n";
}

// Goes into the ASetup of LayoutElement, so the children of an element end up two levels down,
// under "setup.setup" of its node.
String LayoutChildren(const String& AElements) { return "setup : struct.begin\n" + AElements + "struct.end\n"; }

Integer GuiChildCount(const TQVRBaseSceneObject* AParent, const String& AName)
{
  // Looks at direct children and does not descend. The comparison ignores case, and "" counts the
  // unnamed controls.
  Integer N = 0;
  for (TQVRBaseSceneObject* C : AParent->Children())
    if (auto* G = dynamic_cast<TQVRBaseGuiControl*>(C))
      N += SameText(G->Name(), AName);
  return N;
}

}  // namespace

TEST_F(TLayoutTest, AppliedTwiceUpdatesItsNamedElementsAndFindsDottedNames)
{
  // Four top nodes: "panel" with a child "ok", a dotted "panel.ok" meant for that same child, one
  // without a name, and "cancel.ok" whose first part names nothing.
  const String File = Layout(
      "menu.lay", LayoutText("", LayoutElement("panel", "TXButton",
                                               "PositionX = 5\n" + LayoutChildren(LayoutElement("ok", "TXButton"))) +
                                     LayoutElement("panel.ok", "TXButton", "PositionX = 7\n") +
                                     LayoutElement("", "TXButton") + LayoutElement("cancel.ok", "TXButton")));
  TXGuiLayer Layer(nullptr);
  ASSERT_TRUE(Layer.LoadFromFile(File));
  // Applying does not clear the layer first, so the second pass meets the elements of the first.
  // Named ones are found and updated, which keeps "panel" at one, while the unnamed count grows to
  // two.
  ASSERT_TRUE(Layer.ApplyLayout(&Layer, File));
  EXPECT_EQ(GuiChildCount(&Layer, "panel"), 1);
  TQVRBaseGuiControl* Ok = Layer.FindChild("panel.ok");
  ASSERT_NE(Ok, nullptr);
  EXPECT_EQ(Ok->PositionX(), 7);              // the dotted node updated the child of panel
  EXPECT_EQ(GuiChildCount(Layer.FindChild("panel"), "ok"), 1);
  EXPECT_EQ(GuiChildCount(&Layer, ""), 2);    // an unnamed element is made every time
  // Without a cancel element the dotted name names a new child of the layer, made once.
  EXPECT_EQ(GuiChildCount(&Layer, "cancel.ok"), 1);
  // The unmatched dotted name stays whole as the name of one element; no "cancel" parent is
  // invented for it.
  EXPECT_EQ(Layer.FindChild("cancel"), nullptr);
}

TEST_F(TLayoutTest, SkipsAnUnregisteredClassWithItsSubtreeAndLogsItOnce)
{
  const String File = Layout(
      "odd.lay", LayoutText("", LayoutElement("strange", "TNoSuchGuiClass",
                                              LayoutChildren(LayoutElement("inner", "TXButton"))) +
                                    LayoutElement("plain", "TXButton")));
  TXGuiLayer Layer(nullptr);
  ASSERT_TRUE(Layer.LoadFromFile(File));
  // Loaded a second time so that the single log line expected below covers both loads.
  ASSERT_TRUE(Layer.LoadFromFile(File));
  EXPECT_EQ(Layer.FindChild("strange"), nullptr);
  // "inner" has a known class, yet it goes with its unknown parent instead of moving up to the
  // layer.
  EXPECT_EQ(Layer.FindChild("inner"), nullptr);
  EXPECT_NE(Layer.FindChild("plain"), nullptr);
  EXPECT_EQ(LogLines("TNoSuchGuiClass"), 1);
}

TEST_F(TLayoutTest, TakesButtonTemplatesFontsAndTheLibraryOfItsCollections)
{
  // Both collections are declared before the layer, so they are destroyed after the layer that was
  // pointed at them.
  TXButtonCollection Buttons;
  TXButton* Push = Buttons.AddButton()->Button();
  Buttons.GetItem(0)->SetName("push");
  Push->SetWidth(40);
  Push->SetCaption("Push");
  Push->SetFontName("Small");
  TXFontCollection Fonts;
  Fonts.AddFont()->SetName("Small");
  // The references differ in case from the names they mean ("PUSH" for "push", "small" for
  // "Small"), so the lookups must ignore case.
  const String File = Layout(
      "menu.lay",
      LayoutText("", LayoutElement("go", "TXButton", "inherited = push\nPositionX = 3\n") +
                         LayoutElement("choice", "TXGuiComboBox", "FontName = small\n") +
                         LayoutElement("inner", "TXGuiLayer", LayoutChildren(LayoutElement("deep", "TXButton",
                                                                                           "inherited = PUSH\n")))));
  TXGuiLayer Layer(nullptr);
  // The collections are set before loading, so that templates and fonts can be found while the
  // elements are built.
  Layer.SetButtonCollection(&Buttons);
  Layer.SetFontCollection(&Fonts);
  ASSERT_TRUE(Layer.LoadFromFile(File));
  auto* Go = dynamic_cast<TXButton*>(Layer.FindChild("go"));
  ASSERT_NE(Go, nullptr);
  // "go" gives no width, caption or font of its own: 40, "Push" and the font come from the
  // template, while its own key sets PositionX to 3.
  EXPECT_EQ(Go->LogicWidth(), 40);
  EXPECT_EQ(Go->Caption(), "Push");
  EXPECT_EQ(Go->PositionX(), 3);
  EXPECT_EQ(Go->Font(), Fonts.GetItem(0)->Font());
  EXPECT_EQ(Go->GetMaterialLibrary(), Buttons.MaterialLibraryInterface()->MaterialLibrary());
  auto* Choice = dynamic_cast<TXGuiComboBox*>(Layer.FindChild("choice"));
  ASSERT_NE(Choice, nullptr);
  // The font named for the combo box has to reach the list box inside it as well.
  EXPECT_EQ(Choice->ListBox()->Font(), Fonts.GetItem(0)->Font());
  // A layer element builds with the collections it was given.
  auto* Deep = dynamic_cast<TXButton*>(Layer.FindChild("inner.deep"));
  ASSERT_NE(Deep, nullptr);
  EXPECT_EQ(Deep->Caption(), "Push");
}

TEST_F(TLayoutTest, AnInheritedLayoutWinsForItsKeysAndBuildsItsElementsFirst)
{
  // Caption stands in both files, Width just in the base and Height just in the top, so the three
  // checks below tell a conflict from a plain merge.
  Layout("gui/base.lay", LayoutText("Caption = base\nWidth = 111\n", LayoutElement("frombase", "TXButton")));
  const String Top = Layout("gui/top.lay", LayoutText("Inherited = .\\data\\gui\\base.lay\nCaption = top\nHeight = 50\n",
                                                      LayoutElement("own", "TXButton")));
  TXGuiLayer Layer(nullptr);
  ASSERT_TRUE(Layer.LoadFromFile(Top));
  EXPECT_EQ(Layer.Caption(), "base");
  EXPECT_EQ(Layer.Width(), 111);
  EXPECT_EQ(Layer.Height(), 50);
  ASSERT_EQ(Layer.Count(), 2);
  EXPECT_EQ(dynamic_cast<TQVRBaseGuiControl*>(Layer.GetChild(0))->Name(), "frombase");
  EXPECT_EQ(dynamic_cast<TQVRBaseGuiControl*>(Layer.GetChild(1))->Name(), "own");
  // A name outside the data folder is not read.
  Write("outside.lay", LayoutText("Caption = outside\n", ""));
  const String Outside = Layout("gui/out.lay", LayoutText("Inherited = .\\outside.lay\n", ""));
  // Loading still succeeds when the inherited name is refused; the layer merely gets nothing from
  // that file, and the caption "base" of the earlier load is gone too.
  ASSERT_TRUE(Layer.LoadFromFile(Outside));
  EXPECT_EQ(Layer.Caption(), "");
  EXPECT_EQ(LogLines("outside the data folder"), 1);
}

TEST_F(TLayoutTest, AppliesAnInheritanceCycleOnceAndStopsAChainAtSixteenFiles)
{
  // The file names itself in other letter case, and must still be recognised as the same one. Its
  // element has no name, so a second application would show up as a second child.
  const String Self = Layout("self.lay", LayoutText("Inherited = .\\DATA\\Self.lay\n", LayoutElement("", "TXButton")));
  TXGuiLayer Layer(nullptr);
  ASSERT_TRUE(Layer.LoadFromFile(Self));
  EXPECT_EQ(Layer.Count(), 1);
  EXPECT_EQ(LogLines("being applied already"), 1);

  Layout("a.lay", LayoutText("Inherited = .\\data\\b.lay\n", LayoutElement("", "TXButton")));
  Layout("b.lay", LayoutText("Inherited = .\\data\\a.lay\n", LayoutElement("", "TXButton")));
  ASSERT_TRUE(Layer.LoadFromFile(".\\data\\a.lay"));
  // One child from a.lay and one from b.lay; the way back to a.lay is what gets refused and
  // logged.
  EXPECT_EQ(Layer.Count(), 2);
  EXPECT_EQ(LogLines("being applied already"), 2);

  // Twenty files, each naming the next. chain0 to chain15 are the sixteen that apply, giving e0 to
  // e15; chain16 would be the seventeenth level and is refused.
  for (Integer I = 0; I < 20; ++I)
    Layout("chain" + IntToStr(I) + ".lay",
           LayoutText("Inherited = .\\data\\chain" + IntToStr(I + 1) + ".lay\n", LayoutElement("e" + IntToStr(I), "TXButton")));
  ASSERT_TRUE(Layer.LoadFromFile(".\\data\\chain0.lay"));
  EXPECT_NE(Layer.FindChild("e15"), nullptr);
  EXPECT_EQ(Layer.FindChild("e16"), nullptr);
  EXPECT_EQ(Layer.Count(), 16);
  EXPECT_EQ(LogLines("17 levels deep"), 1);
}

TEST_F(TLayoutTest, RefusesATreeTooDeepOrTooLargeAndKeepsWhatTheLayerHad)
{
  String Deep = "section.begin\n";
  // 70 nested structs lie clearly beyond the limit of 64 levels that the message names.
  for (Integer I = 0; I < 70; ++I)
    Deep += "n : struct.begin\n";
  for (Integer I = 0; I < 70; ++I)
    Deep += "struct.end\n";
  Deep += "section.end\n";
  String Wide = "section.begin\n";
  // As many keys as cGuiLayoutMaxNodes and not one more: the refusal rests on the section around
  // them counting as a node too.
  for (Integer I = 0; I < cGuiLayoutMaxNodes; ++I)
    Wide += "k" + IntToStr(I) + " = 1\n";
  Wide += "section.end\n";
  const struct
  {
    String File;
    // A part of the expected message, which must name the refused file as well.
    const char* Reason;
  } Cases[] = {{Layout("deep.lay", Deep), "nests deeper than 64 levels"},
               {Layout("wide.lay", Wide), "holds more than 10000 nodes"}};
  const String Good = Layout("good.lay", LayoutText("", LayoutElement("kept", "TXButton")));
  TXGuiLayer Layer(nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reason);
    // Each round reloads the good file, since the heir loaded at the end of the round before has
    // replaced "kept".
    ASSERT_TRUE(Layer.LoadFromFile(Good));
    // Caught by hand because the message is inspected; EXPECT_THROW would check the type alone.
    try {
      Layer.LoadFromFile(C.File);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& E) {
      EXPECT_GT(Pos(C.Reason, E.Message()), 0) << E.Message();
      EXPECT_GT(Pos(C.File, E.Message()), 0) << E.Message();
    }
    // The refusal has to come before the layer drops its old elements.
    EXPECT_NE(Layer.FindChild("kept"), nullptr);
    // As an inherited layout the refused file is skipped.
    const String Heir = Layout("heir.lay", LayoutText("Inherited = " + C.File + "\n", LayoutElement("heir", "TXButton")));
    // The same file that throws when loaded directly must not stop a layout that inherits from it.
    ASSERT_TRUE(Layer.LoadFromFile(Heir));
    EXPECT_NE(Layer.FindChild("heir"), nullptr);
  }
  // A missing file answers false and leaves the layer empty.
  EXPECT_FALSE(Layer.LoadFromFile(".\\data\\absent.lay"));
  EXPECT_EQ(Layer.Count(), 0);
}

TEST_F(TLayoutTest, SavesItsElementsButNotItsScrollBarsAndReadsThemBack)
{
  TXGuiLayer Layer(nullptr);
  // The results are dropped; the calls are there so that the layer has its bars when it is saved.
  Layer.GetHScroll();
  Layer.GetVScroll();
  auto* Ok = Layer.AddNewChild<TXButton>();
  Ok->SetName("ok");
  Ok->SetCaption("OK");
  Ok->AddNewChild<TXButton>()->SetName("_inner");
  auto* Edit = Layer.AddNewChild<TXEditControl>();
  Edit->SetName("name");
  Edit->SetMaxLength(12);
  TQVRParserStruct Node;
  Layer.SaveToStruct(&Node);
  const TQVRParserStruct* Setup = Node.FindKey("setup");
  ASSERT_NE(Setup, nullptr);
  // The two are "ok" and "name". A saved scroll bar would raise the count.
  ASSERT_EQ(Setup->Count(), 2);
  EXPECT_EQ(Setup->Items(0)->GetValue("name"), "ok");
  EXPECT_EQ(Setup->Items(0)->GetValue("class"), "TXButton");
  EXPECT_EQ(Setup->Items(0)->FindKey("setup.setup"), nullptr);   // "_inner" is not written

  const String File = ".\\data\\saved.lay";
  // No Layout call has made the data folder in this test.
  std::filesystem::create_directories(FTemp.Path() / "data");
  Layer.SaveToFile(File);
  // A fresh layer, so that what is found in it can come from the file alone.
  TXGuiLayer Again(nullptr);
  ASSERT_TRUE(Again.LoadFromFile(File));
  auto* Read = dynamic_cast<TXEditControl*>(Again.FindChild("name"));
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(Read->MaxLength(), 12);
  EXPECT_EQ(dynamic_cast<TXButton*>(Again.FindChild("ok"))->Caption(), "OK");
}

TEST_F(TLayoutTest, ATextKeyHoldingChildrenReadsAsNoTextAndSavesAsItReadsBack)
{
  // Starts at the colon: put after "Caption " it makes a key that holds a struct where text is
  // expected.
  const String Struct = ": struct.begin\nx = 1\nstruct.end\n";
  const String File = Layout("struct-keys.lay",
                             LayoutText("Inherited " + Struct + "Caption " + Struct,
                                        LayoutElement("name", "TXEditControl",
                                                      "EditFilter " + Struct + "FontName " + Struct + "StringTag " + Struct)));
  TXGuiLayer Layer(nullptr);
  ASSERT_TRUE(Layer.LoadFromFile(File));
  EXPECT_EQ(Layer.Inherited(), "");
  EXPECT_EQ(Layer.Caption(), "");
  // Not even a complaint about the path: a struct under Inherited counts as no inheritance, not as
  // a bad file name.
  EXPECT_EQ(LogLines("outside the data folder"), 0);
  auto* Edit = dynamic_cast<TXEditControl*>(Layer.FindChild("name"));
  ASSERT_NE(Edit, nullptr);
  EXPECT_EQ(Edit->EditFilter(), "");
  EXPECT_EQ(Edit->FontName(), "");
  EXPECT_EQ(Edit->StringTag(), "");
  char Key = 'a';
  Edit->DoKeyPress(Key);                       // an empty filter lets every character in
  EXPECT_EQ(Edit->Caption(), "a");
}

TEST(TXGuiLayer, ScrollsItsContentByTheBarAndClipsItToItsArea)
{
  TGuiScene S(800, 100);
  AddGuiColourMaterial(S.Library, "green", 0x00FF00);
  auto* Layer = S.Add<TXGuiLayer>();
  PlaceGuiControl(Layer, 300, 0, 200, 80, {});
  // Has to follow PlaceGuiControl, which sets the drawn size equal to the logic size. Now 600 of
  // content lies in an area 200 wide, while the height stays 80 for both.
  Layer->SetDrawnWidth(600);
  Layer->SetScrollEnabled(true);
  Layer->SetMaterialLibrary(&S.Library);
  auto* Child = S.Add<TQVRImageGuiControl>(Layer);
  PlaceGuiControl(Child, 0, 10, 250, 20);
  Child->SetHAlign(halParentLeft);
  Child->SetVAlign(valParentTop);
  Child->SetMaterialLibrary(&S.Library);
  Child->SetLibMaterialName("green");
  // Halfway along the 600 - 200 = 400 of hidden width shifts the content left by 200, so the child
  // spans x 100 to 350 and shows from 300 on.
  Layer->GetHScroll()->SetPosition(0.5f);
  S.Render();
  EXPECT_TRUE(Layer->GetHScroll()->Visible());
  EXPECT_FALSE(Layer->GetVScroll()->Visible());   // the content is no taller than the area
  EXPECT_EQ(Child->Position()->X(), 300 - 200);
  EXPECT_EQ(Child->ScreenRect().Left, 300);        // clipped to the layer's area
  // The shift picks the green byte of 0xRRGGBB. x 250 lies on the child but left of the layer's
  // area, x 320 lies inside both.
  EXPECT_LT(S.ScreenColor(250, 20) >> 8 & 0xFF, 60u);
  EXPECT_GT(S.ScreenColor(320, 20) >> 8 & 0xFF, 200u);
  // Without scrolling the child lies at the layer's own x, its bars hidden.
  Layer->SetScrollEnabled(false);
  // Positions and the visibility of the bars are looked at after a new frame, which takes up the
  // changed setting.
  S.Render();
  EXPECT_FALSE(Layer->GetHScroll()->Visible());
  EXPECT_EQ(Child->Position()->X(), 300);
}
