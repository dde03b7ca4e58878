// gui_fixture.h - GUI elements drawn off screen for the GUI tests: a scene with a memory viewer,
// a material library of plain-coloured bitmap materials, readers of the frame by screen pixel (y
// from the top, as the GUI counts) and the mouse as the GUI root passes it on.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "font_fixture.h"
#include "game/gui/gui_base.h"
#include "game/gui/windows_font.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"

// A Windows colour (red in the low byte) of 0xRRGGBB.
constexpr TColor GuiRGB(Integer ARGB) { return TColor((ARGB >> 16 & 0xFF) | (ARGB & 0xFF00) | (ARGB & 0xFF) << 16); }

// A library material of one colour, 0xRRGGBB, drawn unlit and unblended.
inline TQVRLibMaterial* AddGuiColourMaterial(TQVRMaterialLibrary& ALibrary, const String& AName, Integer ARGB,
                                             Integer AWidth = 8, Integer AHeight = 8)
{
  TBitmap Picture(AWidth, AHeight);
  for (Integer Y = 0; Y < AHeight; ++Y)
    for (Integer X = 0; X < AWidth; ++X)
      Picture.SetPixel(X, Y, GuiRGB(ARGB));
  TQVRLibMaterial* M = ALibrary.CreateBitmapMaterial(AName, &Picture);
  M->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting) | MaterialOptionBit(moIgnoreFog));
  M->Material()->FrontProperties()->Diffuse()->SetColor(TVector4f{1, 1, 1, 1});
  M->Material()->GetTexture()->SetMinFilter(miNearest);
  M->Material()->GetTexture()->SetMagFilter(maNearest);
  return M;
}

// The test font "Tervane Boxes" as a bitmap font: "A" is a 6 x 10 box one pixel right of the pen,
// its advance 8 and HSpace 1.
struct TGuiBoxFont
{
  TGuiBoxFont()
  {
    (void)TestFontConfigSet;
    System = TSystemFont::Create("Tervane Boxes", 0, -16);
    Font.Reset();
    Font.BuildGlyphs(System.get(), "AV ", 0, 0);
    Font.Finish();
  }
  std::unique_ptr<TSystemFont> System;
  TQVRWindowsBitmapFont Font{nullptr};
};

struct TGuiScene : TTextScene
{
  explicit TGuiScene(Integer AWidth = 256, Integer AHeight = 128) : TTextScene(AWidth, AHeight) {}

  // A new element of T under the scene root, or under AParent.
  template <class T> T* Add(TQVRBaseSceneObject* AParent = nullptr)
  {
    return (AParent ? AParent : Scene.ObjectRoot())->AddNewChild<T>();
  }
  // The red byte of a screen pixel, y counted from the top.
  Integer ScreenRed(Integer AX, Integer AY) const { return Red(AX, Frame->Height() - 1 - AY); }
  // The pixel as 0xRRGGBB, y from the top.
  TColor ScreenColor(Integer AX, Integer AY) const
  {
    const Integer Y = Frame->Height() - 1 - AY;
    if (AX < 0 || Y < 0 || AX >= Frame->Width() || Y >= Frame->Height())
      return 0;
    const Byte* P = Frame->ScanLine(Y) + size_t(AX) * 4;
    return TColor(P[0]) << 16 | TColor(P[1]) << 8 | TColor(P[2]);
  }

  TQVRMaterialLibrary Library{nullptr};
};

// The root of a dispatch test: a dummy control over the whole screen that takes nothing itself.
struct TGuiMouse
{
  explicit TGuiMouse(TQVRBaseGuiControl* ARoot) : Root(ARoot) {}
  bool Down(Integer AX, Integer AY, TMouseButton AButton = mbLeft)
  {
    Held |= Bit(AButton);
    return Root->MouseDown(Root, AButton, Held, AX, AY);
  }
  bool Move(Integer AX, Integer AY) { return Root->MouseMove(Root, Held, AX, AY); }
  bool Up(Integer AX, Integer AY, TMouseButton AButton = mbLeft)
  {
    Held &= Byte(~Bit(AButton));
    return Root->MouseUp(Root, AButton, Held, AX, AY);
  }
  static Byte Bit(TMouseButton AButton)
  {
    return AButton == mbLeft ? cGuiLeftButton : AButton == mbRight ? cGuiRightButton : cGuiMiddleButton;
  }

  TQVRBaseGuiControl* Root;
  Byte Held = 0;
};

// A control placed at (AX, AY) with a logic size, the given events, drawn size the same.
inline void PlaceGuiControl(TQVRBaseGuiControl* AControl, Integer AX, Integer AY, Integer AW, Integer AH,
                            TQVRGuiControlEvents AEvents = {ceMouse})
{
  AControl->SetPositionX(AX);
  AControl->SetPositionY(AY);
  AControl->SetWidth(AW);
  AControl->SetHeight(AH);
  AControl->SetDrawnWidth(AW);
  AControl->SetDrawnHeight(AH);
  AControl->SetEvents(AEvents);
}

// A GUI under one root over the whole screen that takes nothing itself, and the mouse on it.
struct TGuiRootScene : TGuiScene
{
  TGuiRootScene(Integer AWidth, Integer AHeight) : TGuiScene(AWidth, AHeight)
  {
    Root = Add<TQVRDummyGuiControl>();
    PlaceGuiControl(Root, 0, 0, AWidth, AHeight, {});
    Mouse.Root = Root;
  }
  // A press and a release at one point, then a frame.
  void Click(Integer AX, Integer AY)
  {
    Mouse.Down(AX, AY);
    Mouse.Up(AX, AY);
    Render();
  }
  // The same at the middle of what an element last drew.
  void ClickOn(const TQVRBaseGui* AElement)
  {
    const TRect& R = AElement->ScreenRect();
    Click((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  }

  TQVRDummyGuiControl* Root = nullptr;
  TGuiMouse Mouse{nullptr};
};
