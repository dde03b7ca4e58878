// font_fixture.h - text drawn off screen for the font tests: a scene whose camera maps one unit to
// one pixel (x right, y up, the origin at the bottom-left corner) seen by a memory viewer, and
// readers of the captured frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "font_support.h"
#include "locale_fixture.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"

struct TTextScene
{
  explicit TTextScene(Integer AWidth = 128, Integer AHeight = 64)
  {
    (void)TestFontConfigSet;
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrtho2D);
    Viewer.SetWidth(AWidth);
    Viewer.SetHeight(AHeight);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
  }
  // An object that draws through ADraw every frame.
  TQVRDirectOpenGL* Draw(std::function<void(TQVRRenderContextInfo&)> ADraw)
  {
    auto* Object = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    Object->OnRender = [ADraw](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { ADraw(ARci); };
    return Object;
  }
  // Renders a frame and keeps it (rows bottom first).
  const TQVRBitmap32& Render()
  {
    Viewer.Render();
    Frame = Viewer.Buffer()->CaptureBitmap32();
    return *Frame;
  }
  // The red byte of a pixel of the last frame, y counted from the bottom; 0 outside.
  Integer Red(Integer AX, Integer AY) const
  {
    if (AX < 0 || AY < 0 || AX >= Frame->Width() || AY >= Frame->Height())
      return 0;
    return Frame->ScanLine(AY)[size_t(AX) * 4];
  }
  // The lit pixels (red above 127) of the last frame as one text, row by row from the top, for
  // comparing two frames or showing a failure.
  String LitPicture() const
  {
    String S;
    for (Integer Y = Frame->Height() - 1; Y >= 0; --Y) {
      for (Integer X = 0; X < Frame->Width(); ++X)
        S += Red(X, Y) > 127 ? '#' : '.';
      S += '\n';
    }
    return S;
  }
  Integer LitCount() const
  {
    Integer N = 0;
    for (Integer Y = 0; Y < Frame->Height(); ++Y)
      for (Integer X = 0; X < Frame->Width(); ++X)
        N += Red(X, Y) > 127;
    return N;
  }
  // Whether exactly the pixels of the box [ALeft, ARight) x [ABottom, ATop) are lit within the box
  // grown by one pixel on every side.
  bool BoxLit(Integer ALeft, Integer ABottom, Integer ARight, Integer ATop) const
  {
    for (Integer Y = ABottom - 1; Y <= ATop; ++Y)
      for (Integer X = ALeft - 1; X <= ARight; ++X) {
        const bool Inside = X >= ALeft && X < ARight && Y >= ABottom && Y < ATop;
        if ((Red(X, Y) > 127) != Inside && X >= 0 && Y >= 0)
          return false;
      }
    return true;
  }

  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
  std::unique_ptr<TQVRBitmap32> Frame;
};
