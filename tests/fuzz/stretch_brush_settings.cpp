// stretch_brush_settings.cpp - fuzz target: the stretch brush's settings file (its keys, the border's
// line style and the two arrows' settings). Whatever it holds, the fade time is finite and not
// negative, and settings that load save and load again to the same document.
// fuzz-link: game_players
#include <cmath>

#include "fuzz_support.h"
#include "game/players/stretch_brush.h"
#include "rtl/streams.h"

namespace {

String StretchBrushSaved(TXStretchBrush& ABrush)
{
  TStringStream Stream;
  ABrush.SaveToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXStretchBrush Brush(nullptr);
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Brush.LoadFromStream(&Stream))
    return 0;
  FuzzCheck(std::isfinite(Brush.FadeTime()) && Brush.FadeTime() >= 0, "the fade time is finite and not negative");
  const String Saved = StretchBrushSaved(Brush);
  TXStretchBrush Again(nullptr);
  TStringStream Back(Saved);
  FuzzCheck(Again.LoadFromStream(&Back), "saved settings load");
  FuzzCheck(StretchBrushSaved(Again) == Saved, "saved settings load to the same document");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXStretchBrush Brush(nullptr);
  Brush.MatDefName = "StretchFoot";
  Brush.StretchArrMoveName = "StretchMove";
  Brush.SetFadeTime(0.75f);
  return {{"default.cfg", StretchBrushSaved(Brush)},
          {"odd.cfg", "section.begin\n FadeTime = -4\n MinTargetAngle = nan\n DrawArrow = maybe\n"
                      " ArrowSetup.begin\n ArrowWidth = 1e40\n ArrowSetup.end\nsection.end\n"}};
}
