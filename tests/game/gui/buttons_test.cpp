/*
 * Checks the GUI button and the library of button templates from the outside: by simulated mouse
 * input, recorded callbacks, pixels of the rendered screen and saved bytes. In the scene tests a
 * click starts at the mouse, enters through the root control and leaves its trace in two records,
 * the button's callbacks in Log and the notified events in the root's Events. The library tests
 * write configuration files, load templates from them and create elements that take over a
 * template's settings. A colour is read only after a Render that follows the change, since the
 * screen holds what was drawn last.
 */
#include "game/gui/buttons.h"

#include <cstring>

#include "game/materials/material_interface.h"
#include "gui_fixture.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// A GUI root that records the events its elements notify.
class TButtonTestRoot : public TQVRDummyGuiControl
{
public:
  using TQVRDummyGuiControl::TQVRDummyGuiControl;
  // Keeps the kind alone, in order of arrival. The sender is dropped, which is enough because the
  // scene has a single button.
  void GuiEvent(TQVRBaseGui* ASender, TQVRGuiEventKind AKind) override
  {
    (void)ASender;
    Events.push_back(AKind);
  }
  std::vector<TQVRGuiEventKind> Events;
};

// A root over the screen with one button at (10, 10), 40 x 20, and its callbacks recorded.
struct TButtonScene : TGuiScene
{
  // The callbacks capture this, so a scene must stay where it was built; copying or moving it
  // would leave them writing to the old object's Log.
  TButtonScene() : TGuiScene(128, 64)
  {
    // Each look gets a flat colour of its own, so one pixel inside the button tells which look was
    // drawn: red for up, blue for down, green for hover.
    AddGuiColourMaterial(Library, "up", 0xFF0000);
    AddGuiColourMaterial(Library, "down", 0x0000FF);
    AddGuiColourMaterial(Library, "hover", 0x00FF00);
    Root = Add<TButtonTestRoot>();
    // The root covers the whole 128 x 64 screen, so a release at (100, 20) still falls on the root
    // although it misses the button.
    PlaceGuiControl(Root, 0, 0, 128, 64, {});
    Root->RegisterRoot();
    Button = Add<TXButton>(Root);
    PlaceGuiControl(Button, 10, 10, 40, 20);
    Button->SetMaterialLibrary(&Library);
    Button->UpProperty()->SetTextureName("up");
    Button->DownProperty()->SetTextureName("down");
    Button->HoverProperty()->SetTextureName("hover");
    Button->OnMouseDown = [this](TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { Log.push_back("down"); };
    Button->OnPress = [this](TXButton*) { Log.push_back("press"); };
    Button->OnUnPress = [this](TXButton*) { Log.push_back("release"); };
    Button->OnClick = [this](TXButton*) { Log.push_back("click"); };
    Mouse.Root = Root;
    Render();
  }
  // Press and release share the height; only the release can be moved sideways. The button spans x
  // from 10 to 50, so the default 20 releases over it and an AUpX of 100 releases beside it.
  void Click(Integer AX = 20, Integer AY = 20, Integer AUpX = 20)
  {
    Mouse.Down(AX, AY);
    Mouse.Up(AUpX, AY);
  }

  TButtonTestRoot* Root = nullptr;
  TXButton* Button = nullptr;
  // Starts without a root because member initialisers run before the constructor body, where the
  // root is created and then assigned.
  TGuiMouse Mouse{nullptr};
  // The names of the callbacks in the order they were raised. A test that clicks twice clears it
  // in between, along with the root's Events.
  std::vector<String> Log;
};

}  // namespace

TEST(TXButton, ChecksAndUnchecksAsACheckBoxAndKeepsItsUpLookWhenCheckedInCode)
{
  TButtonScene S;
  // In this style one full click flips the checked state: the first click turns it on, the second
  // off again.
  S.Button->SetButtonStyle(bsCheckbox);
  S.Click();
  EXPECT_TRUE(S.Button->Checked());
  S.Click();
  EXPECT_FALSE(S.Button->Checked());
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->UpProperty());
  // Handing over the check look works as a switch: it turns Checked on, while CurrentProperty goes
  // on answering the up look.
  S.Button->SetCurrentProperty(S.Button->CheckOnProperty());
  EXPECT_TRUE(S.Button->Checked());
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->UpProperty());
  S.Button->SetCurrentProperty(S.Button->HoverProperty());   // not a look to set
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->UpProperty());
  // A user-style button keeps the look its owner gives it.
  S.Button->SetButtonStyle(bsUser);
  // With bsUser neither the press nor the release of the click replaces the look, so the down look
  // set here is still current afterwards.
  S.Button->SetCurrentProperty(S.Button->DownProperty());
  S.Click();
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->DownProperty());
}

TEST(TXButton, RaisesItsCallbacksAndEventsOnlyWhenEnabledAndClicksOnlyWhenReleasedOverIt)
{
  TButtonScene S;
  S.Click();
  // Fixes the order within one click: the base mouse-down callback comes before the press, and the
  // release before the click.
  EXPECT_EQ(S.Log, (std::vector<String>{"down", "press", "release", "click"}));
  EXPECT_EQ(S.Root->Events, (std::vector<TQVRGuiEventKind>{geMouseDown, geMouseUp, geClick}));

  // Released off the button: up look again, release and both events, no click.
  S.Log.clear();
  S.Root->Events.clear();
  S.Click(20, 20, 100);
  EXPECT_EQ(S.Log, (std::vector<String>{"down", "press", "release"}));
  // The root is told geClick here although OnClick stayed silent, so a root that must know whether
  // the release hit the button can't tell it from the event kind alone.
  EXPECT_EQ(S.Root->Events, (std::vector<TQVRGuiEventKind>{geMouseDown, geMouseUp, geClick}));
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->UpProperty());

  // Disabled: only the base mouse-down callback.
  S.Log.clear();
  S.Root->Events.clear();
  // Disabling changes the current look at once, before any mouse input or rendering.
  S.Button->SetEnabled(false);
  EXPECT_EQ(S.Button->CurrentProperty(), S.Button->DisableProperty());
  S.Click();
  EXPECT_EQ(S.Log, (std::vector<String>{"down"}));
  EXPECT_TRUE(S.Root->Events.empty());
}

TEST(TXButton, DrawsTheLookOfItsStateHoverOnlyWhileUpUnderTheMouse)
{
  TButtonScene S;
  EXPECT_EQ(S.ScreenColor(20, 20), 0xFF0000);
  // The button ends at x = 50, so x = 60 shows the black background.
  EXPECT_EQ(S.ScreenColor(60, 20), 0x000000);
  S.Mouse.Down(20, 20);
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0x0000FF);
  S.Mouse.Up(20, 20);
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0xFF0000);               // hover is off by default

  S.Button->SetHoverEnabled(true);
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0x00FF00);               // still the mouse control
  // A pressed button under the mouse shows blue, not green: the down look wins over hover even
  // while hover is enabled.
  S.Mouse.Down(20, 20);
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0x0000FF);
  S.Mouse.Up(20, 20);
  // Leaves the button but stays within the root, so the hover look has to give way to the up look
  // again.
  S.Mouse.Move(100, 50);
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0xFF0000);
  // A look whose material is not in the library draws no image.
  S.Button->UpProperty()->SetTextureName("missing");
  S.Render();
  EXPECT_EQ(S.ScreenColor(20, 20), 0x000000);
}

TEST(TXButton, ABinaryFormRoundTripsItsLooksAndAShortOneFails)
{
  TXButton B(nullptr);
  // The values set here differ from those of a new button, so a field lost in the stream would
  // show up in the second saved copy.
  B.SetCaption("OK");
  B.DownProperty()->SetTextureName("pressed");
  B.DownProperty()->SetTextYOffset(-2);
  B.HoverProperty()->SetTextColor({1, 0.5, 0, 1});
  B.SetHoverEnabled(true);
  B.SetButtonStyle(bsCheckbox);
  B.SetEnabled(false);
  TMemoryStream S;
  B.SaveToStream(&S);
  // Writing leaves the position at the end of the stream; without the rewind the load would find
  // nothing to read.
  S.SetPosition(0);
  TXButton C(nullptr);
  C.LoadFromStream(&S);
  TMemoryStream T;
  C.SaveToStream(&T);
  EXPECT_EQ(T.Size(), S.Size());
  // Comparing the bytes of a second save covers the whole stored form at once, without a getter
  // check for each field.
  EXPECT_EQ(std::memcmp(T.Memory(), S.Memory(), size_t(S.Size())), 0);
  EXPECT_FALSE(C.Enable());
  EXPECT_EQ(C.DownProperty()->TextureName(), "pressed");

  // The style byte beyond bsUser is refused.
  String Bytes(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
  // The style is the last byte of the form, which is why overwriting the final byte is enough. A
  // field stored after it would make this line damage something else.
  Bytes.back() = 7;
  TMemoryStream Bad;
  Bad.WriteRawString(Bytes);
  Bad.SetPosition(0);
  TXButton D(nullptr);
  EXPECT_THROW(D.LoadFromStream(&Bad), EReadError);
  // The refused value never reached the button: it still has the style it had before the load.
  EXPECT_EQ(D.ButtonStyle(), bsButton);
}

// Adds nothing to its base; it only gives the library tests a suite name of their own.
class TXButtonCollectionTest : public TLocaleFixture
{
};

TEST_F(TXButtonCollectionTest, LoadsTemplatesByLowerCaseNameAndSetsUpElementsFromThem)
{
  // Three sections for three rules: a fully described template, one without a name, and one whose
  // name differs from the first only in case and which has no button struct. All three become
  // items.
  Write("buttons.cfg",
        "section.begin\n"
        "   name = Push\n"
        "   button : struct.begin\n"
        "      Width = 80\n"
        "      LogicWidth = 80\n"
        "      Caption = Play\n"
        "      ButtonStyle = bsCheckbox\n"
        "      HoverEnabled = True\n"
        "      UpProperty : struct.begin\n"
        "         TextureName = up\n"
        "         TextColor : struct.begin\n"
        "            X = 0.5\n"
        "         struct.end\n"
        "      struct.end\n"
        "   struct.end\n"
        "section.end\n"
        "section.begin\n"
        "   button : struct.begin\n"
        "      Width = 20\n"
        "   struct.end\n"
        "section.end\n"
        "section.begin\n"
        "   name = PUSH\n"
        "section.end\n");
  TXButtonCollection Library;
  ASSERT_TRUE(Library.LoadFromFile(Name("buttons.cfg")));
  ASSERT_EQ(Library.Count(), 3);
  EXPECT_EQ(Library.GetItem(0)->Name(), "push");
  EXPECT_EQ(Library.GetItem(1)->Name(), "DefaultName1");     // a section without a name
  EXPECT_EQ(Library.GetItem(1)->Button()->Width(), 20);
  // Duplicate names are allowed, and the lookup ignores case. The order of the items decides which
  // of them is found.
  EXPECT_EQ(Library.FindButtonByName("PuSh"), Library.GetItem(0)->Button());   // the first of the two
  TXButton* Template = Library.GetItem(0)->Button();
  // The button inside an item carries the item's name, already in lower case.
  EXPECT_EQ(Template->Name(), "push");
  EXPECT_EQ(Template->ButtonStyle(), bsCheckbox);
  EXPECT_FLOAT_EQ(Template->UpProperty()->TextColor().X, 0.5f);

  // An element takes every setting of the template but keeps its own name and visibility.
  TQVRDummyGuiControl Parent(nullptr);
  std::vector<TQVRBaseGuiControl*> SetUp;
  // Called with the element that was just created; the check below expects exactly one call for
  // one CreateElement.
  Library.OnSetupElement = [&](TQVRBaseGuiControl* AElement) { SetUp.push_back(AElement); };
  TXButton* Element = Library.CreateElement(&Parent, "PUSH");
  ASSERT_NE(Element, nullptr);
  EXPECT_EQ(Element->Parent(), &Parent);
  EXPECT_EQ(Element->Caption(), "Play");
  EXPECT_EQ(Element->LogicWidth(), 80);
  EXPECT_TRUE(Element->HoverEnabled());
  EXPECT_EQ(Element->UpProperty()->TextureName(), "up");
  EXPECT_EQ(Element->GetMaterialLibrary(), Library.MaterialLibraryInterface()->MaterialLibrary());
  EXPECT_EQ(Element->Name(), "");
  EXPECT_EQ(SetUp, (std::vector<TQVRBaseGuiControl*>{Element}));
  // An unknown name is no failure: the result is a plain button without template settings, yet
  // tied to the library's materials. Only a null parent gives no element.
  TXButton* Unknown = Library.CreateElement(&Parent, "nothing");
  EXPECT_EQ(Unknown->Caption(), "");
  EXPECT_EQ(Unknown->GetMaterialLibrary(), Library.MaterialLibraryInterface()->MaterialLibrary());
  EXPECT_EQ(Library.CreateElement(nullptr, "push"), nullptr);

  // Saved and read again it is the same library (the default name now read in lower case); a file
  // that does not parse changes nothing.
  Library.SaveToFile(Name("again.cfg"));
  TXButtonCollection Again;
  ASSERT_TRUE(Again.LoadFromFile(Name("again.cfg")));
  EXPECT_EQ(Again.GetItem(1)->Name(), "defaultname1");
  Again.SaveToFile(Name("twice.cfg"));
  String Expected = Read("again.cfg");
  // The two files may differ only in the default name, 12 characters long, which turned to lower
  // case on the way through the load.
  Expected.replace(Expected.find("DefaultName1"), 12, "defaultname1");
  EXPECT_EQ(Read("twice.cfg"), Expected);
  // Both structures are left open, so the parser reaches the end of the file too early. The load
  // throws, and the three items loaded before are still there.
  Write("broken.cfg", "section.begin\n   button : struct.begin\n");
  EXPECT_THROW(Again.LoadFromFile(Name("broken.cfg")), EReadError);
  EXPECT_EQ(Again.Count(), 3);
  // A missing file is reported by the result, not by an exception as a broken one is.
  EXPECT_FALSE(Again.LoadFromFile(Name("missing.cfg")));
  // Neither the save to twice.cfg nor the two failed loads changed the remembered name; it is
  // still that of the last successful load.
  EXPECT_EQ(Again.FileName(), Name("again.cfg"));

  // Brings the third item, the second "push", to the front, so the lookup by name now finds that
  // one.
  Again.Move(2, 0);
  EXPECT_EQ(Again.FindButtonByName("push"), Again.GetItem(0)->Button());
  // An index beyond the end is ignored: of three items, only the Delete(0) that follows removes
  // one.
  Again.Delete(7);
  Again.Delete(0);
  EXPECT_EQ(Again.Count(), 2);
  // The number in a default name is the count of items before the new one: two are left, so it
  // becomes DefaultName2.
  EXPECT_EQ(Again.AddButton()->Name(), "DefaultName2");
}

// Follows one colour through the whole chain: bitmap file, material file, library, template,
// element and finally the screen.
TEST_F(TXButtonCollectionTest, ButtonsDrawWithTheMaterialsOfTheInterfaceFile)
{
  TBitmap Red(4, 4);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X)
      Red.SetPixel(X, Y, GuiRGB(0xFF0000));
  Red.SaveToFile((FTemp.Path() / "red.bmp").string());
  // The diffuse colour is white and lighting is off, so the red read back from the screen can only
  // come from the bitmap. The file names the bitmap by a relative path.
  Write("gui.mat",
        "section.begin\n"
        "   Material : struct.begin\n"
        "      Name = red\n"
        "      MaterialOptions : struct.begin\n"
        "         moNoLighting = True\n"
        "      struct.end\n"
        "      FrontProperties : struct.begin\n"
        "         Diffuse : struct.begin\n"
        "            Red = 1\n"
        "            Green = 1\n"
        "            Blue = 1\n"
        "            Alpha = 1\n"
        "         struct.end\n"
        "      struct.end\n"
        "      Texture : struct.begin\n"
        "         disabled = False\n"
        "         image = .\\red.bmp\n"
        "         minfilter = miNearest\n"
        "         magfilter = maNearest\n"
        "      struct.end\n"
        "   struct.end\n"
        "section.end\n");
  TXButtonCollection Library;
  ASSERT_TRUE(Library.MaterialLibraryInterface()->LoadFromFile(Name("gui.mat")));
  ASSERT_NE(Library.MaterialLibraryInterface()->FindMaterial("red"), nullptr);
  TGuiScene S(64, 32);
  TXButtonItem* Item = Library.AddButton();
  Item->SetName("red");
  Item->Button()->UpProperty()->SetTextureName("red");
  PlaceGuiControl(Item->Button(), 8, 8, 16, 16);
  // The element takes over the template's place too: it covers x and y from 8 to 24, so (12, 12)
  // lies inside and (30, 12) outside.
  Library.CreateElement(S.Scene.ObjectRoot(), "red");
  S.Render();
  EXPECT_EQ(S.ScreenColor(12, 12), 0xFF0000);
  EXPECT_EQ(S.ScreenColor(30, 12), 0x000000);
  // Frees the element while both the scene and the library whose materials it uses still exist.
  S.Scene.ObjectRoot()->FreeChildren();
}
