#include "game/terrain/pattern.h"

#include <algorithm>

void TXPatternMask::SetSize(Integer AHeight, Integer AWidth)
{
  FHeight = std::max(AHeight, 0);
  FWidth = std::max(AWidth, 0);
}
