/*
 * Copies the display modes SDL lists into the engine's own table, field by field and in the listed
 * order.
 */
#include "engine/screen_modes.h"

#include "platform/sdl/sdl_display_modes.h"
#include "qvrbase/scene/display_modes.h"

Integer CollectSDLDisplayModes(String* AError)
{
  const std::vector<TSDLDisplayModeInfo> Listed = ListSDLDisplayModes(AError);
  if (Listed.empty())
    return 0;
  std::vector<TQVRDisplayMode> Modes;
  for (const TSDLDisplayModeInfo& L : Listed) {
    TQVRDisplayMode M;
    M.Width = L.Width;
    M.Height = L.Height;
    M.ColorDepth = L.BitsPerPixel;
    M.MaxFrequency = L.RefreshRate;
    Modes.push_back(M);
  }
  SetDisplayModes(std::move(Modes));
  // Counts what the table holds now, not the SDL list.
  return Integer(DisplayModes().size());
}
