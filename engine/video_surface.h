// video_surface.h - what a video player draws into (its "window"): an SDL2 window, or an RGBA
// picture in memory for off-screen playing and tests. A surface shows one picture placed at a
// rectangle of its own coordinates, clipped to its size, black everywhere else. Main thread only.
#pragma once

#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

struct TXVideoRect
{
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
};

class TXVideoSurface
{
public:
  virtual ~TXVideoSurface();

  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  // Shows the RGBA picture (top row first, AStride bytes a row) at ARect, whose size the picture
  // has; what the rectangle does not cover turns black.
  virtual void Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect) = 0;
  // All black.
  virtual void Clear() = 0;
  // Hides or shows the mouse pointer over the surface.
  virtual void SetCursorVisible(bool AVisible) { (void)AVisible; }
  // Pictures shown so far.
  Integer PresentCount() const { return FPresentCount; }

protected:
  Integer FPresentCount = 0;
};

// Draws APixels into ATarget (RGBA, ATargetWidth x ATargetHeight, top row first) as Present says.
void ComposeVideoPicture(std::vector<Byte>& ATarget, Integer ATargetWidth, Integer ATargetHeight,
                         const Byte* APixels, Integer AStride, const TXVideoRect& ARect);

// An off-screen surface: the picture in memory.
class TXRGBAVideoSurface : public TXVideoSurface
{
public:
  TXRGBAVideoSurface(Integer AWidth, Integer AHeight);

  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  void Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect) override;
  void Clear() override;

  const std::vector<Byte>& Pixels() const { return FPixels; }
  // 0xRRGGBBAA of a pixel; 0 outside.
  Cardinal PixelAt(Integer AX, Integer AY) const;
  // Writes the picture as a PNG file (native path); false when it cannot be written.
  bool SaveToPNG(const String& ANativePath) const;

private:
  Integer FWidth;
  Integer FHeight;
  std::vector<Byte> FPixels;
};

// An SDL2 window (an SDL_Window, such as TGLWindow::Handle() or one of the program's own), drawn
// through its window surface. The window must outlive the surface.
class TXSDLVideoSurface : public TXVideoSurface
{
public:
  explicit TXSDLVideoSurface(void* ASDLWindow);

  Integer Width() const override;
  Integer Height() const override;
  void Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect) override;
  void Clear() override;
  void SetCursorVisible(bool AVisible) override;
  void* SDLWindow() const { return FWindow; }

private:
  void Show();
  void* FWindow;                 // not owned
  std::vector<Byte> FPicture;    // what the window shows, RGBA
};

// A window of its own for the surface: shown, AWidth x AHeight, closed with the object. Throws
// Exception when SDL cannot make it.
class TXSDLVideoWindow : public TXSDLVideoSurface
{
public:
  TXSDLVideoWindow(const String& ATitle, Integer AWidth, Integer AHeight);
  ~TXSDLVideoWindow() override;

  void* Window() const { return FOwnedWindow; }   // the SDL_Window

private:
  static void* MakeWindow(const String& ATitle, Integer AWidth, Integer AHeight);
  void* FOwnedWindow;
};
