// viewer_fixture.h - what the viewer tests share: a display that lists a given set of modes and
// counts its switches, SDL view windows on SDL's offscreen driver, and the demonstration scene.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/gl/view_window.h"
#include "platform/sdl/sdl_view_window.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_objects.h"

// A display with the modes it is given; Refuse makes it turn every switch down.
class TListedDisplay : public TDisplayModeDriver
{
public:
  TDisplayMode Desktop{1024, 768, 32, 60};
  std::vector<TDisplayMode> Modes;
  std::vector<TDisplayMode> AlsoAccepted;      // accepted when tested, though not listed
  bool Refuse = false;
  std::optional<TDisplayMode> InForce;
  std::vector<TDisplayMode> Changes;           // every accepted ChangeMode
  Integer Restores = 0;

  TDisplayMode CurrentMode() const override { return InForce ? *InForce : Desktop; }
  bool EnumMode(Integer AIndex, TDisplayMode& AMode) const override
  {
    if (AIndex < 0 || AIndex >= Integer(Modes.size()))
      return false;
    AMode = Modes[size_t(AIndex)];
    return true;
  }
  bool TestMode(const TDisplayMode& AMode) const override
  {
    const auto Same = [&](const TDisplayMode& M) {
      return M.Width == AMode.Width && M.Height == AMode.Height && M.BitsPerPixel == AMode.BitsPerPixel &&
             (AMode.RefreshRate <= 0 || M.RefreshRate <= 0 || M.RefreshRate >= AMode.RefreshRate);
    };
    return std::any_of(Modes.begin(), Modes.end(), Same) || std::any_of(AlsoAccepted.begin(), AlsoAccepted.end(), Same);
  }
  bool ChangeMode(const TDisplayMode& AMode) override
  {
    if (Refuse || !TestMode(AMode))
      return false;
    Changes.push_back(AMode);
    InForce = AMode;
    return true;
  }
  void RestoreDesktopMode() override
  {
    ++Restores;
    InForce.reset();
  }
};

// SDL view windows with a listed display of 800 x 600 and 1024 x 768 at 32 bits; the desktop is
// 1024 x 768 at 32 bits. Error log lines are kept.
class TViewerFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadGLLibraries());
    UseSDLViewWindows();
    auto Display = std::make_unique<TListedDisplay>();
    Display->Modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}};
    FDisplay = Display.get();
    SetDisplayModeDriver(std::move(Display));
    ClearDisplayModes();
    FPreviousSink = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkError)
        FErrors.push_back(AMessage);
    });
  }
  void TearDown() override
  {
    SetDebugLogSink(FPreviousSink);
    SetDisplayModeDriver(nullptr);
    ClearDisplayModes();
  }

  TListedDisplay* FDisplay = nullptr;          // owned by the driver slot
  std::vector<String> FErrors;
  TDebugLogSink FPreviousSink;
};
