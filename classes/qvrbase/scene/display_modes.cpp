/*
 * Keeps one table of display modes and the index of the mode in force, and chooses and applies
 * entries through the display-mode driver. CollectDisplayModes fills the table while it is empty
 * and FindDisplayMode calls it before searching, but SwitchDisplayMode works on the table as it
 * stands. An index is therefore good only until the table is replaced or cleared. Index 0 is the
 * desktop entry and also means "none found" and "none in force", so searches start at 1.
 */
#include "qvrbase/scene/display_modes.h"

#include <algorithm>

#include "platform/gl/view_window.h"
#include "rtl/format.h"

namespace {

std::vector<TQVRDisplayMode>& DisplayModeTable()
{
  static std::vector<TQVRDisplayMode> Table;
  return Table;
}

Integer ModeInForce = 0;

// When the program ends, a mode still in force gives way to the desktop's. Made with the table, after
// the driver it calls, so that it goes before the driver does.
struct TDisplayModesEnd
{
  ~TDisplayModesEnd()
  {
    if (ModeInForce != 0 && DisplayModeDriver())
      DisplayModeDriver()->RestoreDesktopMode();
    ModeInForce = 0;
  }
};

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

void CollectDisplayModes()
{
  std::vector<TQVRDisplayMode>& Table = DisplayModeTable();
  if (!Table.empty())
    return;
  TDisplayModeDriver* Driver = DisplayModeDriver();
  static TDisplayModesEnd End;
  TQVRDisplayMode Desktop;
  if (Driver) {
    const TDisplayMode M = Driver->CurrentMode();
    Desktop = {M.Width, M.Height, M.BitsPerPixel, M.RefreshRate, ""};
  }
  Desktop.Description = "default";
  Table.push_back(Desktop);
  if (!Driver)
    return;
  TDisplayMode M;
  for (Integer I = 0; Integer(Table.size()) < cMaxDisplayModes && Driver->EnumMode(I, M); ++I)
    AddDisplayModeIfNew(M.Width, M.Height, M.BitsPerPixel, M.RefreshRate);
  // A driver that accepts so odd a size proves nothing by accepting the low modes too, so they are
  // not tried on it.
  if (Driver->TestMode({42, 37, 8, 0}))
    return;
  for (const auto& [Width, Height] : {std::pair{320, 200}, std::pair{400, 300}, std::pair{512, 384}})
    for (const Integer Bits : {8, 15, 16, 24, 32})
      AddDisplayModeIfNew(Width, Height, Bits, 0);
}

void AddDisplayModeIfNew(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency)
{
  std::vector<TQVRDisplayMode>& Table = DisplayModeTable();
  if (Integer(Table.size()) >= cMaxDisplayModes)
    return;
  // Entry 0 is not compared: a listed mode equal to the desktop's gets an entry of its own, which
  // SwitchDisplayMode can use, as it refuses index 0.
  for (size_t I = 1; I < Table.size(); ++I)
    if (Table[I].ColorDepth == ABits && Table[I].Width == AWidth && Table[I].Height == AHeight &&
        Table[I].MaxFrequency == AFrequency)
      return;
  TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver || !Driver->TestMode({AWidth, AHeight, ABits, AFrequency}))
    return;
  Table.push_back({AWidth, AHeight, ABits, AFrequency, Format("%d x %d, %d bpp", AWidth, AHeight, ABits)});
}

Integer FindDisplayMode(Integer AWidth, Integer AHeight, Integer ABits, Integer AFrequency)
{
  CollectDisplayModes();
  const std::vector<TQVRDisplayMode>& Table = DisplayModeTable();
  Integer Best = 0;
  Integer BestWidth = 9999, BestHeight = 9999, BestBits = 99;
  for (size_t I = 1; I < Table.size(); ++I) {
    const TQVRDisplayMode& M = Table[I];
    const Integer DWidth = M.Width - AWidth, DHeight = M.Height - AHeight, DBits = M.ColorDepth - ABits;
    // All three differences must be no worse than the best so far. For 800 x 600 x 32, an entry of
    // 1024 x 768 x 32 (224, 168, 0) gives way to a later 800 x 600 x 32 (0, 0, 0), and then 1280 x
    // 600 x 32 is passed over since 480 > 0.
    if (DWidth < 0 || DHeight < 0 || DBits < 0 || DWidth > BestWidth || DHeight > BestHeight || DBits > BestBits)
      continue;
    Best = Integer(I);
    BestWidth = DWidth;
    BestHeight = DHeight;
    BestBits = DBits;
    if (AFrequency > 0 && M.MaxFrequency == AFrequency && DWidth == 0 && DHeight == 0 && DBits == 0)
      break;
  }
  return Best;
}

bool SwitchDisplayMode(Integer AIndex, Integer AFrequency)
{
  const std::vector<TQVRDisplayMode>& Table = DisplayModeTable();
  TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver || AIndex <= 0 || AIndex >= Integer(Table.size()))
    return false;
  const TQVRDisplayMode& M = Table[size_t(AIndex)];
  TDisplayMode Mode{M.Width, M.Height, M.ColorDepth, 0};
  if (AFrequency < 1)
    AFrequency = M.MaxFrequency;
  // A request for 100 Hz on a 75 Hz entry asks for 75. An entry without a known rate caps the
  // request at 0.
  if (AFrequency > 0)
    Mode.RefreshRate = std::min(AFrequency, M.MaxFrequency);
  if (!Driver->ChangeMode(Mode))
    return false;
  // Set only once the driver has accepted, so a refusal leaves the earlier index standing.
  ModeInForce = AIndex;
  return true;
}

void RestoreDesktopDisplayMode()
{
  if (TDisplayModeDriver* Driver = DisplayModeDriver())
    Driver->RestoreDesktopMode();
  ModeInForce = 0;
}

Integer DisplayModeInForce()
{
  return ModeInForce;
}

void ClearDisplayModes()
{
  // No driver call is made here: the screen keeps its mode, and the end of the program then
  // restores nothing.
  DisplayModeTable().clear();
  ModeInForce = 0;
}
