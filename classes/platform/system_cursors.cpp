/*
 * Keeps each registered picture in one map under its cursor number, beside a stamp drawn from a
 * single counter that all numbers share. Registering replaces the picture and takes a fresh stamp,
 * and removing drops both. The lookups search without inserting, so asking for an unknown number
 * leaves the map unchanged.
 */
#include "platform/system_cursors.h"

#include <algorithm>
#include <map>

namespace {

struct TScreenCursorEntry
{
  TScreenCursorPicture Picture;
  Cardinal Generation = 0;
};

std::map<TCursor, TScreenCursorEntry>& ScreenCursors()
{
  static std::map<TCursor, TScreenCursorEntry> Table;
  return Table;
}

Cardinal NextScreenCursorGeneration()
{
  static Cardinal Generation = 0;
  return ++Generation;
}

}  // namespace

std::vector<Byte> TScreenCursorPicture::ToRGBA() const
{
  const size_t N = size_t(Width) * size_t(Height);
  std::vector<Byte> Out(N * 4);
  for (size_t I = 0; I < N; ++I) {
    Out[I * 4] = Color[I * 3];
    Out[I * 4 + 1] = Color[I * 3 + 1];
    Out[I * 4 + 2] = Color[I * 3 + 2];
    Out[I * 4 + 3] = Byte(255 - Mask[I]);
  }
  return Out;
}

void RegisterScreenCursor(TCursor ANumber, TScreenCursorPicture APicture)
{
  // A negative side counts as 0, so the picture is refused instead of wrapping to a huge size_t.
  const size_t N = size_t(std::max(APicture.Width, 0)) * size_t(std::max(APicture.Height, 0));
  if (ANumber <= 0 || N == 0 || APicture.Mask.size() != N || APicture.Color.size() != N * 3)
    return;
  TScreenCursorEntry& E = ScreenCursors()[ANumber];
  E.Picture = std::move(APicture);
  // The counter outlives the entry, so removing and registering again never repeats the earlier
  // stamp.
  E.Generation = NextScreenCursorGeneration();
}

void RemoveScreenCursor(TCursor ANumber) { ScreenCursors().erase(ANumber); }

const TScreenCursorPicture* ScreenCursorPicture(TCursor ANumber)
{
  const auto It = ScreenCursors().find(ANumber);
  return It == ScreenCursors().end() ? nullptr : &It->second.Picture;
}

Cardinal ScreenCursorGeneration(TCursor ANumber)
{
  const auto It = ScreenCursors().find(ANumber);
  return It == ScreenCursors().end() ? 0 : It->second.Generation;
}
