#include "game/gui/gui_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/gui/buttons.h"
#include "game/gui/windows_font.h"
#include "gui_fixture.h"
#include "platform/system_fonts.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/streams.h"

namespace {

// An image control of one colour at (AX, AY).
TQVRImageGuiControl* AddGuiImage(TGuiScene& AScene, TQVRBaseSceneObject* AParent, const String& AMaterial, Integer AX,
                                 Integer AY, Integer AW, Integer AH)
{
  auto* Image = AScene.Add<TQVRImageGuiControl>(AParent);
  PlaceGuiControl(Image, AX, AY, AW, AH);
  Image->SetMaterialLibrary(&AScene.Library);
  Image->SetLibMaterialName(AMaterial);
  return Image;
}

String GuiStreamBytes(TQVRBaseGui& AElement)
{
  TMemoryStream S;
  AElement.SaveToStream(&S);
  return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
}

// An image control whose destructor tells whether its own Advance had returned.
class TGuiWatchedImage : public TQVRImageGuiControl
{
public:
  using TQVRImageGuiControl::TQVRImageGuiControl;
  ~TGuiWatchedImage() override { *FreedAfterAdvance = AdvanceReturned; }
  void Advance(const TQVRProgressTimes& ATimes) override
  {
    AdvanceReturned = false;
    TQVRImageGuiControl::Advance(ATimes);
    AdvanceReturned = true;
  }
  bool AdvanceReturned = true;
  bool* FreedAfterAdvance = nullptr;
};

}  // namespace

TEST(TQVRBaseGui, PlacesElementsByTheirAlignmentToTheViewportOrTheParent)
{
  struct TCase
  {
    const char* What;
    Byte HAlign;
    Integer PositionX, LogicWidth;
    Single Scale;
    bool UnderParent;
    Integer X;
  };
  // The parent stands at x 100 with LogicWidth 200 and scale 1 on a 1024-pixel viewport.
  const TCase Cases[] = {
      {"left", halLeft, 7, 50, 1, false, 7},
      {"right ignores the width", halRight, -100, 300, 1, false, 924},
      {"right minus width", halRightWidth, 0, 100, 1, false, 924},
      {"right minus scaled width", halRightWidth, 0, 100, 2, false, 824},
      {"middle", halMiddle, 10, 100, 1, false, 512 + 10 - 50},
      {"parent left", halParentLeft, 10, 50, 1, true, 110},
      {"parent right", halParentRight, -10, 50, 1, true, 290},
      {"parent middle", halParentMiddle, 0, 50, 1, true, 175},
      {"parent right minus width", halParentRightWidth, 0, 50, 1, true, 250},
      {"parent-relative without a GUI parent", halParentRightWidth, 0, 100, 1, false, 924},
  };
  TGuiScene S(1024, 64);
  auto* Parent = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Parent, 100, 0, 200, 20);
  std::vector<TQVRBaseGui*> Elements;
  for (const TCase& C : Cases) {
    auto* E = S.Add<TQVRDummyGuiControl>(C.UnderParent ? Parent : nullptr);
    E->SetHAlign(C.HAlign);
    E->SetPositionX(C.PositionX);
    E->SetWidth(C.LogicWidth);
    E->Scale()->SetCoordinate(0, C.Scale);
    Elements.push_back(E);
  }
  S.Render();
  for (size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(Cases[I].What);
    EXPECT_EQ(Elements[I]->GetAlignedX(), Cases[I].X);
    EXPECT_EQ(Elements[I]->ScreenRect().Left, Cases[I].X);
  }
  // The vertical kinds mirror the horizontal ones.
  auto* Bottom = S.Add<TQVRDummyGuiControl>();
  Bottom->SetVAlign(valBottomHeight);
  Bottom->SetHeight(20);
  S.Render();
  EXPECT_EQ(Bottom->ScreenRect().Top, 64 - 20);
  EXPECT_EQ(Bottom->ScreenRect().Bottom, 64);
}

TEST(TQVRBaseGui, InheritsAlphaAndScaleAndDrawsTheProductOfTheAlphas)
{
  TGuiScene S(64, 32);
  AddGuiColourMaterial(S.Library, "white", 0xFFFFFF);
  auto* Parent = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Parent, 0, 0, 64, 32);
  Parent->SetUserBlend(0.5);
  Parent->Scale()->SetCoordinate(0, 2);
  auto* Child = AddGuiImage(S, Parent, "white", 4, 4, 8, 8);
  Child->SetUserBlend(0.5);
  Child->Scale()->SetCoordinate(0, 1.5);
  S.Render();
  EXPECT_FLOAT_EQ(Child->EffectiveAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(Child->EffectiveScaleX(), 3.0f);
  EXPECT_FLOAT_EQ(Child->EffectiveScaleY(), 1.0f);
  EXPECT_NEAR(S.ScreenRed(6, 6), 64, 2);                   // white at a quarter over black
  EXPECT_EQ(S.ScreenRed(4 + 8 * 3 + 1, 6), 0);              // the quad is 24 pixels wide

  // A value above 1 set in code is clamped; read from a file it is kept but drawn as 1.
  Child->SetUserBlend(3);
  EXPECT_EQ(Child->UserBlend(), 1);
  TQVRParserEx Doc;
  TQVRParserStruct* Node = Doc.AddSection();
  Node->SetValue("UserBlend", "3");
  Parent->LoadFromStruct(Node, false);
  Child->LoadFromStruct(Node, false);
  EXPECT_EQ(Child->UserBlend(), 3);
  S.Render();
  EXPECT_EQ(Child->EffectiveAlpha(), 1);
  EXPECT_GT(S.ScreenRed(6, 6), 250);
}

TEST(TQVRBaseGui, BlinksItsCountOfPhaseChangesAndStaysInTheLastPhase)
{
  TGuiScene S(32, 32);
  AddGuiColourMaterial(S.Library, "white", 0xFFFFFF);
  TQVRImageGuiControl* E = AddGuiImage(S, nullptr, "white", 0, 0, 16, 16);
  E->SetBlinkInterval(0.5);
  E->SetBlinkCount(3);
  std::vector<Integer> Changes;                              // the steps of 0.125 s that turned the phase
  bool Phase = E->BlinkPhase();
  for (Integer Step = 1; Step <= 40; ++Step) {
    E->Advance(TQVRProgressTimes{0.125, Step * 0.125});
    if (E->BlinkPhase() != Phase)
      Changes.push_back(Step);
    Phase = E->BlinkPhase();
  }
  // The first step turns it; then the timer runs from 0.5 until it falls below 0.
  EXPECT_EQ(Changes, (std::vector<Integer>{1, 6, 11}));
  EXPECT_TRUE(E->BlinkPhase());
  EXPECT_FALSE(E->IsBlinking());
  S.Render();
  EXPECT_EQ(S.ScreenRed(4, 4), 0);                          // blink mode 0: hidden in the dark phase
  E->SetBlinkCount(0);
  S.Render();
  EXPECT_EQ(S.ScreenRed(4, 4), 255);

  E->SetBlinkCount(-1);
  Integer Turns = 0;
  for (Integer Step = 0; Step < 100; ++Step) {
    const bool Before = E->BlinkPhase();
    E->Advance(TQVRProgressTimes{0.6, 0});
    Turns += E->BlinkPhase() != Before;
  }
  EXPECT_EQ(Turns, 100);
  EXPECT_TRUE(E->IsBlinking());
}

TEST(TQVRImageGuiControl, FadesInAndOutItsCountThenStopsAndCanFreeItselfAfterItsStep)
{
  TQVRDummyGuiControl Parent(nullptr);
  auto* E = Parent.AddNewChild<TGuiWatchedImage>();
  bool FreedAfterAdvance = false;
  E->FreedAfterAdvance = &FreedAfterAdvance;
  std::vector<String> Ends;
  E->OnFadeInEnd = [&](TQVRBaseGuiControl*) { Ends.push_back("in"); };
  E->OnFadeOutEnd = [&](TQVRBaseGuiControl*) { Ends.push_back("out"); };
  E->SetFadeOptions({foIn, foOut});
  E->SetFadeTime(1);
  E->SetFadeCount(2);
  E->SetFadeEnabled(true);
  for (Integer Step = 0; Step < 100 && E->Fading(); ++Step) {
    E->Advance(TQVRProgressTimes{0.25, 0});
    if (E->Fading()) {
      EXPECT_GE(E->FadeFactor(), 0);
    }
  }
  EXPECT_EQ(Ends, (std::vector<String>{"in", "out", "in", "out"}));
  EXPECT_FALSE(E->Fading());
  EXPECT_EQ(E->FadeCount(), 1);

  // With FadeAutoDestroy the parent frees it in the step its fade stops, once its Advance returned;
  // the globals that named it are cleared.
  E->SetFadeAutoDestroy(true);
  E->SetFadeOptions({foOut});
  E->SetFadeCount(1);
  E->SetVisible(true);
  E->SetFocused(true);
  E->DoMouseEnter();
  E->SetFadeEnabled(true);
  Parent.Advance(TQVRProgressTimes{0.5, 0});
  EXPECT_EQ(Parent.Count(), 1);
  Parent.Advance(TQVRProgressTimes{0.6, 0});
  EXPECT_EQ(Parent.Count(), 0);
  EXPECT_TRUE(FreedAfterAdvance);
  EXPECT_EQ(GetFocusedGuiControl(), nullptr);
  EXPECT_EQ(GetMouseGuiControl(), nullptr);
}

TEST(TQVRBaseGuiControl, DispatchesTheMouseTopmostFirstWithCaptureDragAndButtonFilters)
{
  TGuiScene S(200, 100);
  auto* Root = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Root, 0, 0, 200, 100, {});
  auto* Back = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Back, 0, 0, 100, 100);
  auto* Front = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Front, 50, 0, 100, 100);
  auto* Drag = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Drag, 160, 60, 20, 20, {ceDrag});
  S.Render();
  std::vector<String> Log;
  for (auto [C, Name] : {std::pair{Back, "back"}, {Front, "front"}, {Drag, "drag"}}) {
    const String N = Name;
    C->OnMouseDown = [&Log, N](TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { Log.push_back(N + " down"); };
    C->OnMouseUp = [&Log, N](TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { Log.push_back(N + " up"); };
    C->OnMouseMove = [&Log, N](TQVRBaseGuiControl*, Byte, Integer, Integer) { Log.push_back(N + " move"); };
  }
  TGuiMouse M(Root);

  // The overlap goes to the control drawn last; it keeps the moves and the release off its edge.
  EXPECT_TRUE(M.Down(75, 50));
  EXPECT_TRUE(M.Move(10, 50));
  EXPECT_TRUE(M.Up(10, 50));
  EXPECT_EQ(Log, (std::vector<String>{"front down", "front move", "front up"}));

  // A second button while the first is held is swallowed.
  Log.clear();
  M.Down(75, 50);
  EXPECT_TRUE(M.Down(75, 50, mbRight));
  M.Up(75, 50, mbRight);
  M.Up(75, 50);
  EXPECT_EQ(Log, (std::vector<String>{"front down", "front up"}));

  // A control that takes only the left button passes a right press to the one behind it.
  Log.clear();
  Front->SetMouseButtons({mbLeft});
  M.Down(75, 50, mbRight);
  M.Up(75, 50, mbRight);
  EXPECT_EQ(Log, (std::vector<String>{"back down", "back up"}));

  // A drag-only control follows the mouse by its grab point and raises no callbacks; the control
  // that was under the mouse leaves it.
  M.Move(100, 50);
  ASSERT_EQ(GetMouseGuiControl(), Front);
  Log.clear();
  EXPECT_TRUE(M.Down(170, 70));
  EXPECT_EQ(GetMouseGuiControl(), Drag);
  EXPECT_TRUE(GuiDragging());
  M.Move(130, 40);
  M.Up(130, 40);
  EXPECT_EQ(Drag->PositionX(), 120);
  EXPECT_EQ(Drag->PositionY(), 30);
  EXPECT_FALSE(GuiDragging());
  EXPECT_TRUE(Log.empty());
}

TEST(TQVRBaseGuiControl, KeepsDispatchingWhenACallbackFreesASibling)
{
  TGuiScene S(200, 100);
  auto* Root = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Root, 0, 0, 200, 100, {});
  auto* Back = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Back, 0, 0, 50, 50);
  auto* Middle = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Middle, 100, 0, 50, 50);
  auto* Top = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Top, 150, 0, 50, 50);
  S.Render();
  bool BackPressed = false;
  Back->OnMouseDown = [&](TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { BackPressed = true; };
  // The hovered top control leaves as the press passes it, and its handler frees the middle one.
  Top->OnMouseLeave = [&](TQVRBaseGuiControl*, Byte) { delete Middle; };
  TGuiMouse M(Root);
  M.Move(160, 10);
  ASSERT_EQ(GetMouseGuiControl(), Top);
  EXPECT_TRUE(M.Down(10, 10));
  EXPECT_TRUE(BackPressed);
  EXPECT_EQ(Root->Count(), 2);
  M.Up(10, 10);
}

TEST(TQVRBaseGuiControl, LosesTheFocusOnceWhenAnAncestorIsHidden)
{
  TGuiScene S(100, 100);
  auto* Root = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Root, 0, 0, 100, 100, {});
  auto* Panel = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Panel, 0, 0, 100, 100, {});
  auto* Edit = S.Add<TQVRDummyGuiControl>(Panel);
  PlaceGuiControl(Edit, 10, 10, 30, 10, {ceMouse, ceFocuseAble});
  auto* Other = S.Add<TQVRDummyGuiControl>(Root);
  PlaceGuiControl(Other, 60, 60, 30, 30, {ceMouse, ceFocuseAble});
  S.Render();
  Integer Enters = 0, Exits = 0;
  Edit->OnEnter = [&](TQVRBaseGuiControl*) { ++Enters; };
  Edit->OnExit = [&](TQVRBaseGuiControl*) { ++Exits; };
  TGuiMouse M(Root);
  M.Down(15, 15);
  M.Up(15, 15);
  EXPECT_TRUE(Edit->IsFocused());
  EXPECT_EQ(Enters, 1);
  Panel->SetVisible(false);
  Panel->SetVisible(false);
  EXPECT_EQ(GetFocusedGuiControl(), nullptr);
  EXPECT_EQ(Exits, 1);
  // Pressing another focusable control moves the focus; keys reach only the focused one.
  Panel->SetVisible(true);
  Edit->SetFocused(true);
  M.Down(70, 70);
  M.Up(70, 70);
  EXPECT_EQ(GetFocusedGuiControl(), Other);
  EXPECT_EQ(Exits, 2);
  Word Key = 'A';
  Integer Strokes = 0;
  Other->OnKeyDown = [&](TQVRBaseGuiControl*, Word&, Byte) { ++Strokes; };
  Root->KeyDown(Root, Key, 0);
  EXPECT_EQ(Strokes, 0);                                    // the root does not take keys
  Root->SetEvents({ceKeyPress});
  Root->KeyDown(Root, Key, 0);
  EXPECT_EQ(Strokes, 1);
}

TEST(TQVRBaseGuiControl, FindsChildrenByDottedPaths)
{
  TQVRDummyGuiControl Root(nullptr);
  auto* Panel = Root.AddNewChild<TQVRDummyGuiControl>();
  Panel->SetName("Panel");
  auto* Ok = Panel->AddNewChild<TQVRDummyGuiControl>();
  Ok->SetName("ok");
  Root.AddNewChild<TQVRDummyGuiControl>()->SetName("ok");
  struct TCase { const char* Path; TQVRBaseGuiControl* Found; };
  const TCase Cases[] = {
      {"panel.ok", Ok}, {"PANEL.OK", Ok}, {"panel", Panel}, {"panel.", nullptr}, {"panel.cancel", nullptr},
      {"nothing.ok", nullptr}, {"", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    EXPECT_EQ(Root.FindChild(C.Path), C.Found);
  }
}

class TQVRGuiHitMaskTest : public TLocaleFixture
{
};

TEST_F(TQVRGuiHitMaskTest, HitsOnlyWhereItsPixelsAreNotBlackAndRefusesDamagedFiles)
{
  TBitmap Mask(10, 10);
  for (Integer Y = 0; Y < 10; ++Y)
    for (Integer X = 0; X < 10; ++X)
      Mask.SetPixel(X, Y, X == 3 && Y == 4 ? clBlack : clWhite);
  Mask.SaveToFile((FTemp.Path() / "mask.bmp").string());
  TGuiScene S(64, 32);
  auto* C = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(C, 5, 5, 20, 10);
  C->SetHitMaskName(Name("mask.bmp"));
  ASSERT_NE(C->HitMask(), nullptr);
  S.Render();
  EXPECT_TRUE(C->HitTest(5, 5));
  EXPECT_TRUE(C->HitTest(14, 14));
  EXPECT_FALSE(C->HitTest(8, 9));                            // the black pixel (3, 4)
  for (Integer X = 15; X < 25; ++X)
    EXPECT_FALSE(C->HitTest(X, 8)) << X;                     // the right half lies outside the mask
  // Masks are shared by every control that names the file in any case.
  auto* D = S.Add<TQVRDummyGuiControl>();
  D->SetHitMaskName(Name("MASK.BMP"));
  EXPECT_EQ(D->HitMask(), C->HitMask());

  // A damaged or oversized file gives no mask and names the file in the log.
  const String Bytes = Read("mask.bmp");
  Write("short.bmp", Bytes.substr(0, 60));
  String Huge = Bytes;
  Huge[18] = char(0x88);
  Huge[19] = char(0x13);                                     // 5000 pixels wide
  Write("huge.bmp", Huge);
  for (const char* File : {"short.bmp", "huge.bmp"}) {
    SCOPED_TRACE(File);
    FLog.clear();
    D->SetHitMaskName(Name(File));
    EXPECT_EQ(D->HitMask(), nullptr);
    ASSERT_FALSE(FLog.empty());
    EXPECT_NE(FLog.back().find(File), String::npos) << FLog.back();
  }
  FreeGuiHitMasks();
}

TEST(TQVRImageGuiControl, SettingsRoundTripAndDamagedStreamsChangeNothing)
{
  TQVRImageGuiControl E(nullptr);
  E.SetDrawnWidth(40);
  E.SetWidth(30);
  E.SetPositionX(-12);
  E.SetHAlign(halParentMiddle);
  E.SetVAlign(valBottom);
  E.SetUserBlend(0.5);
  E.SetEvents({ceMouse, ceDrag});
  E.SetCaption("Play");
  E.SetTextHAlign(halMiddle);
  E.SetTextColor({0.5, 0.25, 1, 1});
  E.SetFadeOptions({foIn, foFreeze});
  E.SetFadeTime(2);
  E.SetTileScaleX(3);
  E.SetMatOffsetY(4);
  E.SetHint("two\r\nlines");
  E.SetLibMaterialName("panel");
  E.SetStringTag("tag");

  // The keys: a fresh element loaded with reset reads back every key.
  TQVRParserEx Doc;
  E.SaveToStruct(Doc.AddSection());
  TQVRImageGuiControl F(nullptr);
  F.LoadFromStruct(Doc.Section(0), true);
  TQVRParserEx Again;
  F.SaveToStruct(Again.AddSection());
  String A, B;
  Doc.Section(0)->SaveToBytes(A);
  Again.Section(0)->SaveToBytes(B);
  EXPECT_EQ(A, B);
  EXPECT_EQ(F.Hint(), "two\r\nlines");

  // The binary form: 41 bytes of the base, then the control, text and image parts.
  const String Bytes = GuiStreamBytes(E);
  EXPECT_EQ(Bytes.size(), 41u + 1 + (4 + 4) + 2 + 8 + 32 + 2 + 16 + 16);
  TMemoryStream In;
  In.WriteRawString(Bytes);
  In.SetPosition(0);
  TQVRImageGuiControl G(nullptr);
  G.LoadFromStream(&In);
  EXPECT_EQ(GuiStreamBytes(G), Bytes);

  // Every cut short, and floats that are not finite, fail with EReadError and change nothing.
  TQVRImageGuiControl H(nullptr);
  const String Fresh = GuiStreamBytes(H);
  for (size_t Cut = 0; Cut < Bytes.size(); Cut += 3) {
    TMemoryStream Short;
    Short.WriteRawString(Bytes.substr(0, Cut));
    Short.SetPosition(0);
    EXPECT_THROW(H.LoadFromStream(&Short), EReadError) << Cut;
  }
  String NaN = Bytes;
  const Single Bad = std::nanf("");
  std::memcpy(NaN.data() + 37, &Bad, 4);                    // UserBlend
  TMemoryStream WithNaN;
  WithNaN.WriteRawString(NaN);
  WithNaN.SetPosition(0);
  EXPECT_THROW(H.LoadFromStream(&WithNaN), EReadError);
  String Long = Bytes;
  Long[42] = char(0x7F);                                     // the caption's length beyond the end
  TMemoryStream WithLong;
  WithLong.WriteRawString(Long);
  WithLong.SetPosition(0);
  EXPECT_THROW(H.LoadFromStream(&WithLong), EReadError);
  EXPECT_EQ(GuiStreamBytes(H), Fresh);

  // Text that is no finite number keeps the value.
  TQVRParserStruct* Node = Doc.Section(0);
  Node->SetValue("FadeTime", "1e999");
  F.LoadFromStruct(Node, false);
  EXPECT_EQ(F.FadeTime(), 2);
}

TEST(TQVRBaseGuiTextControl, AnchorsItsCaptionByTheTextAlignmentAndOffsets)
{
  TGuiBoxFont Box;
  struct TCase
  {
    const char* What;
    Byte HAlign, VAlign;
    Integer OffsetX, OffsetY;
    Integer Left, Top;   // of the "A" box in the control (20, 10) of 100 x 40
  };
  // The drawn line "A" is 8 + 1 wide and 16 high (ascent 12): the box stands 1 right of the pen
  // and 2 below the line's top.
  const TCase Cases[] = {
      {"left top", halLeft, valTop, 3, 0, 20 + 3 + 1, 10 + 2},
      {"right", halRight, valTop, 5, 0, 20 + 95 - 9 + 1, 10 + 2},
      {"centre", halMiddle, valTop, 0, 0, 20 + 50 - 4 + 1, 10 + 2},    // half of 9 rounds to even
      {"bottom", halLeft, valBottom, 0, 0, 20 + 1, 10 + 40 - 16 + 2},
      {"middle", halLeft, valMiddle, 0, 0, 20 + 1, 10 + 12 + 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TGuiScene S(160, 64);
    auto* T = S.Add<TQVRBaseGuiTextControl>();
    PlaceGuiControl(T, 20, 10, 100, 40);
    T->SetFont(&Box.Font);
    T->SetCaption("A");
    T->SetTextHAlign(C.HAlign);
    T->SetTextVAlign(C.VAlign);
    T->SetTextOffsetX(C.OffsetX);
    T->SetTextOffsetY(C.OffsetY);
    S.Render();
    const Integer GlBottom = 64 - (C.Top + 10);
    EXPECT_TRUE(S.BoxLit(C.Left, GlBottom, C.Left + 6, GlBottom + 10)) << S.LitPicture();
  }
  // A caption is clipped to the logic rectangle; a freed font is forgotten.
  TGuiScene S(160, 64);
  auto* T = S.Add<TQVRBaseGuiTextControl>();
  PlaceGuiControl(T, 20, 10, 4, 40);
  {
    TGuiBoxFont Short;
    T->SetFont(&Short.Font);
    T->SetCaption("AA");
    S.Render();
    EXPECT_EQ(S.LitCount(), 3 * 10);                          // the first box's columns 21 to 23
  }
  EXPECT_EQ(T->Font(), nullptr);
  S.Render();
  EXPECT_EQ(S.LitCount(), 0);
}

TEST(TQVRBaseGui, AnInstancedPanelDrawsItsImagesInOneBatchAfterTheCaptions)
{
  TGuiBoxFont Box;
  TGuiScene S(200, 64);
  AddGuiColourMaterial(S.Library, "green", 0x00FF00);
  auto* Panel = S.Add<TQVRDummyGuiControl>();
  PlaceGuiControl(Panel, 0, 0, 200, 64, {});
  for (Integer I = 0; I < 4; ++I) {
    auto* B = S.Add<TXButton>(Panel);
    PlaceGuiControl(B, 10 + I * 40, 10, 30, 30);
    B->SetMaterialLibrary(&S.Library);
    B->UpProperty()->SetTextureName("green");
    B->SetFont(&Box.Font);
    B->SetCaption("A");
  }
  S.Render();
  SetGLDrawCallCounting(true);
  S.Render();
  const Cardinal Plain = GLDrawCallCount();
  EXPECT_GT(S.ScreenColor(12, 14) & 0xFF0000, 0u) << "the caption over the image";
  Panel->SetInstanced(true);
  SetGLDrawCallCounting(true);
  S.Render();
  const Cardinal Batched = GLDrawCallCount();
  SetGLDrawCallCounting(false);
  EXPECT_EQ(Plain - Batched, 3u);                             // four image quads became one batch
  EXPECT_EQ(S.ScreenColor(12, 14), 0x00FF00) << "the images over the captions";
  EXPECT_EQ(S.ScreenColor(10 + 3 * 40 + 15, 25), 0x00FF00);
}

TEST(GuiClassRegistry, FindsTheClassesLayoutsNameWithoutRegardToCase)
{
  EXPECT_EQ(FindGuiClass("txbutton"), &TXButton::StaticClass());
  EXPECT_EQ(FindGuiClass("TQVRImageGuiControl"), &TQVRImageGuiControl::StaticClass());
  EXPECT_EQ(FindGuiClass("TQVRBaseGui"), nullptr);
  EXPECT_EQ(GuiClasses().front(), &TQVRDummyGuiControl::StaticClass());
  RegisterGuiClass(&TXButton::StaticClass());
  EXPECT_EQ(std::count(GuiClasses().begin(), GuiClasses().end(), &TXButton::StaticClass()), 1);
}
