// effects_fixture.h - what the effect tests share: a scene object to carry effects, the kinds as a
// type list, a dump of a property-tree section, and lit-pixel counts of a rendered frame.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/scene_fixture.h"

// The text form of a section, to compare what two objects save.
inline std::string DumpSection(const std::function<void(TQVRParserStruct*)>& ASave)
{
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection(nullptr);
  ASave(S);
  return Doc.SaveToText();
}

// The pixels of the current frame buffer (AWidth x AHeight), rows from the bottom.
inline std::vector<std::array<Byte, 4>> ReadFrame(Integer AWidth, Integer AHeight)
{
  std::vector<std::array<Byte, 4>> Pixels(size_t(AWidth * AHeight));
  glReadPixels(0, 0, AWidth, AHeight, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  return Pixels;
}

inline bool IsLit(const std::array<Byte, 4>& APixel, Byte AThreshold = 24)
{
  return APixel[0] > AThreshold || APixel[1] > AThreshold || APixel[2] > AThreshold;
}

// One kind of effect with its manager and renderer classes.
template <class TEffectT, class TManagerT, class TRendererT>
struct TFXKind
{
  using TEffect = TEffectT;
  using TManager = TManagerT;
  using TRenderer = TRendererT;
};
using TFountainKind = TFXKind<TQVRBFountainFX, TQVRFountainFXManager, TQVRFountainFXRenderer>;
using TFireKind = TFXKind<TQVRBFireFX, TQVRFireFXManager, TQVRFireFXRenderer>;
using TThorKind = TFXKind<TQVRBThorFX, TQVRThorFXManager, TQVRThorFXRenderer>;
