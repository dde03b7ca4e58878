// texture_readback.h - a texture's level-0 picture read back from GL, for tests that check what a
// pass drew into it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/textures.h"

namespace {

struct TTextureRGB
{
  GLint Width = 0, Height = 0;   // the texture's own size: drawn through a frame, it holds at most the frame's
  std::vector<Byte> Pixels;      // RGB rows from t = 0 up

  // The texel at texture point (s, t), both in [0, 1).
  std::array<Byte, 3> At(Single AS, Single AT) const
  {
    const size_t I = (size_t(AT * Single(Height)) * size_t(Width) + size_t(AS * Single(Width))) * 3;
    return {Pixels[I], Pixels[I + 1], Pixels[I + 2]};
  }
};

// Reads ATexture inside AContext (entered and left here).
inline TTextureRGB ReadTextureRGB(TQVRContext* AContext, TQVRTexture* ATexture)
{
  TTextureRGB R;
  AContext->Enter();
  glBindTexture(GL_TEXTURE_2D, ATexture->Handle()->Name());
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &R.Width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &R.Height);
  R.Pixels.resize(size_t(R.Width) * size_t(R.Height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, R.Pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  AContext->Leave();
  return R;
}

}  // namespace
