/*
 * Reads the display modes of SDL's display 0 into plain records, starting the video subsystem
 * first if it is not up. The desktop mode goes in front, so a caller can take the first element as
 * the desktop and the rest as SDL's own list, which may hold that mode again.
 */
#include "platform/sdl/sdl_display_modes.h"

#include <SDL2/SDL.h>

namespace {

TSDLDisplayModeInfo SDLModeInfo(const SDL_DisplayMode& AMode)
{
  TSDLDisplayModeInfo M;
  M.Width = AMode.w;
  M.Height = AMode.h;
  // SDL reports 24 for the 32-bit formats that carry no alpha; a display mode counts as 32 bits then.
  const Integer Bits = Integer(SDL_BITSPERPIXEL(AMode.format));
  M.BitsPerPixel = Bits == 24 && SDL_BYTESPERPIXEL(AMode.format) == 4 ? 32 : Bits;
  M.RefreshRate = AMode.refresh_rate;
  return M;
}

} // namespace

std::vector<TSDLDisplayModeInfo> ListSDLDisplayModes(String* AError)
{
  std::vector<TSDLDisplayModeInfo> Result;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (AError)
      *AError = String("SDL video cannot start: ") + SDL_GetError();
    return Result;
  }
  SDL_DisplayMode Desktop{};
  if (SDL_GetDesktopDisplayMode(0, &Desktop) != 0) {
    if (AError)
      *AError = String("SDL lists no display: ") + SDL_GetError();
    return Result;
  }
  Result.push_back(SDLModeInfo(Desktop));
  const int Count = SDL_GetNumDisplayModes(0);
  for (int I = 0; I < Count; ++I) {
    SDL_DisplayMode Mode{};
    // A mode SDL fails to read is skipped, so Result can be shorter than Count + 1.
    if (SDL_GetDisplayMode(0, I, &Mode) == 0)
      Result.push_back(SDLModeInfo(Mode));
  }
  return Result;
}
