#include "qvrbase/scene/display_modes.h"

#include "rtl/format.h"

namespace {

std::vector<TQVRDisplayMode>& DisplayModeTable()
{
  static std::vector<TQVRDisplayMode> Table;
  return Table;
}

} // namespace

const std::vector<TQVRDisplayMode>& DisplayModes()
{
  return DisplayModeTable();
}

String DisplayModeDescription(const TQVRDisplayMode& AMode)
{
  String S = IntToStr(AMode.Width) + " x " + IntToStr(AMode.Height) + ", " + IntToStr(AMode.ColorDepth) + " bits";
  if (AMode.MaxFrequency > 0)
    S += ", " + IntToStr(AMode.MaxFrequency) + " Hz";
  return S;
}

void SetDisplayModes(std::vector<TQVRDisplayMode> AModes)
{
  if (AModes.size() > size_t(cMaxDisplayModes))
    AModes.resize(size_t(cMaxDisplayModes));
  for (TQVRDisplayMode& M : AModes)
    if (M.Description.empty())
      M.Description = DisplayModeDescription(M);
  DisplayModeTable() = std::move(AModes);
}

Integer FindDisplayMode(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency)
{
  const std::vector<TQVRDisplayMode>& Table = DisplayModeTable();
  Integer Best = -1;
  Int64 BestPixels = 0, BestBits = 0;
  bool BestExact = false;
  Integer BestRate = 0;
  for (size_t I = 0; I < Table.size(); ++I) {
    const TQVRDisplayMode& M = Table[I];
    if (M.Width < AWidth || M.Height < AHeight || M.ColorDepth < ABits)
      continue;
    const Int64 Pixels = Int64(M.Width) * M.Height - Int64(AWidth) * AHeight;
    const Int64 Bits = Int64(M.ColorDepth) - ABits;
    const bool Exact = M.MaxFrequency == AFrequency;
    bool Better = Best < 0;
    if (!Better) {
      if (Pixels != BestPixels)
        Better = Pixels < BestPixels;
      else if (Bits != BestBits)
        Better = Bits < BestBits;
      else if (Exact != BestExact)
        Better = Exact;
      else
        Better = !Exact && M.MaxFrequency > BestRate;
    }
    if (Better) {
      Best = Integer(I);
      BestPixels = Pixels;
      BestBits = Bits;
      BestExact = Exact;
      BestRate = M.MaxFrequency;
    }
  }
  return Best < 0 ? 0 : Best;
}
