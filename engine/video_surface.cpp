/*
 * Composes a video picture over black in an RGBA buffer and delivers it to memory, a PNG file or
 * an SDL window. Present and Clear of both surface kinds go through ComposeVideoPicture, so
 * clipping and borders are decided in one place. The memory surface keeps the composed buffer for
 * PixelAt and SaveToPNG. The SDL surface composes at the window's current size, then Show converts
 * the buffer to the window's pixel format and updates the screen.
 */
#include "engine/video_surface.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

TXVideoSurface::~TXVideoSurface() = default;

void ComposeVideoPicture(std::vector<Byte>& ATarget, Integer ATargetWidth, Integer ATargetHeight,
                         const Byte* APixels, Integer AStride, const TXVideoRect& ARect)
{
  const size_t Width = size_t(std::max(ATargetWidth, 0)), Height = size_t(std::max(ATargetHeight, 0));
  // resize keeps old bytes when the size is unchanged, so the code below must write each pixel of
  // the target itself: either black or picture, exactly once.
  ATarget.resize(Width * Height * 4);
  // The visible part, as half-open ranges in target coordinates. A 320 x 240 picture at Top -20 on
  // a 320 x 200 target gives Y0 = 0 and Y1 = 200.
  Integer X0 = std::max(ARect.Left, 0), X1 = std::min(ARect.Left + ARect.Width, ATargetWidth);
  Integer Y0 = std::max(ARect.Top, 0), Y1 = std::min(ARect.Top + ARect.Height, ATargetHeight);
  // With no picture or nothing visible, the empty range at 0 skips the row loop and leaves the
  // last Fill to blacken the whole target.
  if (!APixels || X0 >= X1 || Y0 >= Y1)
    X0 = X1 = Y0 = Y1 = 0;
  // Opaque black, written a pixel at a time only where the picture does not go.
  const Byte Black[4] = {0, 0, 0, 255};
  const auto Fill = [&](size_t AFrom, size_t ACount) {
    Byte* P = ATarget.data() + AFrom * 4;
    for (size_t I = 0; I < ACount; ++I, P += 4)
      std::memcpy(P, Black, 4);
  };
  Fill(0, size_t(Y0) * Width);
  for (Integer Y = Y0; Y < Y1; ++Y) {
    const size_t Row = size_t(Y) * Width;
    Fill(Row, size_t(X0));
    // Subtracting the rectangle's corner skips what was clipped off: with Top -20, target row 0
    // reads source row 20. AStride may exceed the row's pixels, so it, not the width, steps
    // between rows.
    const Byte* From = APixels + size_t(Y - ARect.Top) * size_t(AStride) + size_t(X0 - ARect.Left) * 4;
    std::memcpy(ATarget.data() + (Row + size_t(X0)) * 4, From, size_t(X1 - X0) * 4);
    Fill(Row + size_t(X1), Width - size_t(X1));
  }
  Fill(size_t(Y1) * Width, (Height - size_t(Y1)) * Width);
}

// TXRGBAVideoSurface

TXRGBAVideoSurface::TXRGBAVideoSurface(Integer AWidth, Integer AHeight)
    : FWidth(std::max<Integer>(AWidth, 0)), FHeight(std::max<Integer>(AHeight, 0))
{
  // Also gives FPixels its size, which PixelAt and SaveToPNG index by without checking the vector.
  Clear();
}

void TXRGBAVideoSurface::Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect)
{
  ComposeVideoPicture(FPixels, FWidth, FHeight, APixels, AStride, ARect);
  ++FPresentCount;
}

void TXRGBAVideoSurface::Clear()
{
  ComposeVideoPicture(FPixels, FWidth, FHeight, nullptr, 0, TXVideoRect());
}

Cardinal TXRGBAVideoSurface::PixelAt(Integer AX, Integer AY) const
{
  if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight)
    return 0;
  const Byte* P = FPixels.data() + (size_t(AY) * size_t(FWidth) + size_t(AX)) * 4;
  // Bytes are widened to Cardinal before shifting, since a promoted int would overflow at red 128
  // or more. Opaque black reads 0x000000FF, so it differs from the 0 given outside.
  return (Cardinal(P[0]) << 24) | (Cardinal(P[1]) << 16) | (Cardinal(P[2]) << 8) | Cardinal(P[3]);
}

bool TXRGBAVideoSurface::SaveToPNG(const String& ANativePath) const
{
  if (FWidth <= 0 || FHeight <= 0)
    return false;
  png_image Image;
  // libpng's simplified API needs the structure zeroed and the version set before the call.
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(FWidth);
  Image.height = png_uint_32(FHeight);
  Image.format = PNG_FORMAT_RGBA;
  const int Written = png_image_write_to_file(&Image, ANativePath.c_str(), 0, FPixels.data(), FWidth * 4, nullptr);
  png_image_free(&Image);
  return Written != 0;
}

// TXSDLVideoSurface

TXSDLVideoSurface::TXSDLVideoSurface(void* ASDLWindow) : FWindow(ASDLWindow)
{
}

Integer TXSDLVideoSurface::Width() const
{
  int W = 0, H = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(FWindow), &W, &H);
  return W;
}

Integer TXSDLVideoSurface::Height() const
{
  int W = 0, H = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(FWindow), &W, &H);
  return H;
}

void TXSDLVideoSurface::Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect)
{
  ComposeVideoPicture(FPicture, Width(), Height(), APixels, AStride, ARect);
  Show();
  ++FPresentCount;
}

void TXSDLVideoSurface::Clear()
{
  ComposeVideoPicture(FPicture, Width(), Height(), nullptr, 0, TXVideoRect());
  Show();
}

void TXSDLVideoSurface::Show()
{
  auto* Window = static_cast<SDL_Window*>(FWindow);
  // Fetched anew for each picture, because SDL invalidates the window surface when the window is
  // resized.
  SDL_Surface* Surface = SDL_GetWindowSurface(Window);
  if (!Surface)
    return;
  const Integer W = std::min<Integer>(Surface->w, Width()), H = std::min<Integer>(Surface->h, Height());
  // FPicture was composed from an earlier size query; a window grown since then would make the
  // conversion read past its end.
  if (W <= 0 || H <= 0 || FPicture.size() < size_t(W) * size_t(H) * 4)
    return;
  if (SDL_MUSTLOCK(Surface) && SDL_LockSurface(Surface) != 0)
    return;
  // RGBA32 means the bytes R, G, B, A in memory on either endianness, which is how the buffer is
  // laid out.
  SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_RGBA32, FPicture.data(), Width() * 4, Surface->format->format,
                    Surface->pixels, Surface->pitch);
  if (SDL_MUSTLOCK(Surface))
    SDL_UnlockSurface(Surface);
  SDL_UpdateWindowSurface(Window);
}

void TXSDLVideoSurface::SetCursorVisible(bool AVisible)
{
  SDL_ShowCursor(AVisible ? SDL_ENABLE : SDL_DISABLE);
}

// TXSDLVideoWindow

void* TXSDLVideoWindow::MakeWindow(const String& ATitle, Integer AWidth, Integer AHeight)
{
  // Static, as it runs before the base class exists. A failure throws before there is an object,
  // so no destructor runs.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw Exception(String("SDL video cannot start: ") + SDL_GetError());
  SDL_Window* Window = SDL_CreateWindow(ATitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        std::max<Integer>(AWidth, 1), std::max<Integer>(AHeight, 1), SDL_WINDOW_SHOWN);
  if (!Window)
    throw Exception(String("SDL cannot make a window: ") + SDL_GetError());
  return Window;
}

TXSDLVideoWindow::TXSDLVideoWindow(const String& ATitle, Integer AWidth, Integer AHeight)
    : TXSDLVideoSurface(MakeWindow(ATitle, AWidth, AHeight))
{
  // The base only borrows the window; this copy of the handle marks the one to destroy.
  FOwnedWindow = SDLWindow();
}

TXSDLVideoWindow::~TXSDLVideoWindow()
{
  SDL_DestroyWindow(static_cast<SDL_Window*>(FOwnedWindow));
}
