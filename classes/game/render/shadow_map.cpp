// shadow_map.cpp - the shadow map's sizes.
#include "game/render/shadow_map.h"

#include <algorithm>

namespace {

bool IsPowerOfTwo(Integer A) { return A > 0 && (A & (A - 1)) == 0; }

}  // namespace

Integer FloorPowerOfTwo(Integer AValue)
{
  Integer P = 1;
  while (P <= AValue / 2)
    P *= 2;
  return P;
}

void TXShadowMap::SetShadowMapResolution(Integer AValue)
{
  FDepthTextureWidth = FDepthTextureHeight = FloorPowerOfTwo(std::max<Integer>(AValue, 128));
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureWidth(Integer AValue)
{
  if (!IsPowerOfTwo(AValue) || AValue == FDepthTextureWidth)
    return;
  FDepthTextureWidth = AValue;
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureHeight(Integer AValue)
{
  if (!IsPowerOfTwo(AValue) || AValue == FDepthTextureHeight)
    return;
  FDepthTextureHeight = AValue;
  ReallocateDepthTextureHandleNeeded = true;
}

void TXShadowMap::SetDepthTextureSize(Integer AWidth, Integer AHeight)
{
  if (!IsPowerOfTwo(AWidth) || !IsPowerOfTwo(AHeight) || (AWidth == FDepthTextureWidth && AHeight == FDepthTextureHeight))
    return;
  FDepthTextureWidth = AWidth;
  FDepthTextureHeight = AHeight;
  ReallocateDepthTextureHandleNeeded = true;
}
