// perlin_noise.h - two-dimensional lattice gradient noise from a seeded table of 3D unit gradients.
// Seeding borrows the shared generator (main thread) and restores its state; evaluation only reads.
#pragma once

#include "qvrbase/core/vector_types.h"

// t * t * (3 - 2t)
Single NoiseFade(Single AT);

class TQVRPerlin3DNoise
{
public:
  explicit TQVRPerlin3DNoise(Integer ASeed);

  // Refills the whole table from ASeed; the shared generator's sequence is left as it was.
  void Reseed(Integer ASeed);
  // 0 on every lattice point; repeats every 256 units on both axes.
  Single Noise2D(Single AX, Single AY) const;
  // The gradient of lattice cell (AI, AJ), wrapped into the table, dotted with (ADX, ADY).
  Single GradientDot(Integer AI, Integer AJ, Single ADX, Single ADY) const;

  const Integer* Permutation() const { return FPermutation; }
  const TVector3f* Gradients() const { return FGradients; }

private:
  Integer FPermutation[256];
  TVector3f FGradients[256];
};
