// art_tiles.cpp - the ground tile atlases. Every frame of a frame atlas shares one field that
// repeats every 64 pixels at its edges, and varies inside, so any two frames meet without a seam.
#include "tools/art-gen/art_tiles.h"

#include <cmath>
#include <cstring>

#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

constexpr Single cArtPi = 3.14159265f;

// A recipe of ground: a ramp over fractal noise, fine grain, specks of another colour, waves
// (ripples or strata) and snow lying in patches.
struct TArtGround
{
  const char* Name;
  Integer Seed;
  TArtRamp Ramp;
  Integer Cells = 2;              // lattice cells across 64 pixels of the first octave
  Integer Octaves = 4;
  Single Grain = 0.2f;            // brightness change of the fine grain
  TArtRGB Speck{};
  Single Specks = 0;              // about the share of the ground under specks
  Integer WavesX = 0, WavesY = 0; // whole waves across 64 pixels; none when both are 0
  Single WaveDepth = 0;
  Single Snow = 0;                // about the share under snow
  Single Blades = 0;              // brightness change of short streaks, as of grass
};

const TArtRGB cSnowWhite{0.93f, 0.95f, 0.99f};

const TArtGround& ArtGround(const char* AName)
{
  static const TArtGround Grounds[] = {
      {"null", 1, {{0, {0.42f, 0.40f, 0.36f}}, {1, {0.58f, 0.55f, 0.50f}}}},
      {"grass", 2, {{0, {0.16f, 0.30f, 0.08f}}, {0.5f, {0.27f, 0.46f, 0.13f}}, {1, {0.45f, 0.58f, 0.20f}}}, 2, 4, 0.18f,
       {0.52f, 0.55f, 0.22f}, 0.05f, 0, 0, 0, 0, 0.25f},
      {"grass_autumn", 3, {{0, {0.30f, 0.27f, 0.08f}}, {0.5f, {0.52f, 0.42f, 0.15f}}, {1, {0.70f, 0.45f, 0.16f}}}, 2, 4,
       0.18f, {0.55f, 0.22f, 0.08f}, 0.08f, 0, 0, 0, 0, 0.25f},
      {"dry_grass", 4, {{0, {0.43f, 0.40f, 0.18f}}, {0.5f, {0.62f, 0.57f, 0.30f}}, {1, {0.76f, 0.70f, 0.42f}}}, 2, 4, 0.2f,
       {0.35f, 0.42f, 0.16f}, 0.08f, 0, 0, 0, 0, 0.3f},
      {"dry_grass_autumn", 5, {{0, {0.40f, 0.30f, 0.14f}}, {0.5f, {0.58f, 0.44f, 0.22f}}, {1, {0.70f, 0.56f, 0.32f}}}, 2,
       4, 0.2f, {0.30f, 0.22f, 0.12f}, 0.08f, 0, 0, 0, 0, 0.3f},
      {"dirt", 6, {{0, {0.27f, 0.19f, 0.12f}}, {0.6f, {0.42f, 0.31f, 0.20f}}, {1, {0.52f, 0.41f, 0.28f}}}, 3, 4, 0.16f,
       {0.55f, 0.52f, 0.48f}, 0.1f},
      {"dirt_winter", 7, {{0, {0.26f, 0.21f, 0.17f}}, {1, {0.44f, 0.38f, 0.32f}}}, 3, 4, 0.14f, {0.55f, 0.52f, 0.48f},
       0.08f, 0, 0, 0, 0.45f},
      {"road", 8, {{0, {0.45f, 0.38f, 0.28f}}, {0.6f, {0.60f, 0.52f, 0.40f}}, {1, {0.68f, 0.61f, 0.50f}}}, 4, 3, 0.12f,
       {0.38f, 0.36f, 0.34f}, 0.16f},
      {"road_winter", 9, {{0, {0.42f, 0.38f, 0.34f}}, {1, {0.60f, 0.56f, 0.52f}}}, 4, 3, 0.1f, {0.36f, 0.34f, 0.32f},
       0.1f, 0, 0, 0, 0.35f},
      {"sand", 10, {{0, {0.70f, 0.60f, 0.40f}}, {0.5f, {0.82f, 0.73f, 0.52f}}, {1, {0.90f, 0.84f, 0.66f}}}, 2, 3, 0.1f,
       {0.60f, 0.52f, 0.40f}, 0.03f, 3, 1, 0.08f},
      {"rock", 11, {{0, {0.30f, 0.29f, 0.28f}}, {0.5f, {0.46f, 0.44f, 0.41f}}, {1, {0.62f, 0.60f, 0.56f}}}, 3, 5, 0.15f,
       {0.22f, 0.21f, 0.20f}, 0.06f, 0, 2, 0.1f},
      {"ice", 12, {{0, {0.38f, 0.39f, 0.42f}}, {0.5f, {0.52f, 0.53f, 0.56f}}, {1, {0.66f, 0.67f, 0.70f}}}, 3, 5, 0.12f,
       {0.26f, 0.26f, 0.28f}, 0.05f, 0, 2, 0.1f, 0.55f},
      {"snow", 13, {{0, {0.78f, 0.82f, 0.90f}}, {0.6f, {0.90f, 0.92f, 0.97f}}, {1, {0.98f, 0.98f, 1.0f}}}, 2, 3, 0.05f},
      {"snow_drift", 14, {{0, {0.74f, 0.79f, 0.88f}}, {1, {0.97f, 0.98f, 1.0f}}}, 2, 3, 0.06f, {0.55f, 0.52f, 0.35f},
       0.03f, 2, 1, 0.06f},
      {"shore_mud", 15, {{0, {0.20f, 0.18f, 0.14f}}, {0.5f, {0.33f, 0.30f, 0.23f}}, {1, {0.45f, 0.42f, 0.33f}}}, 3, 4,
       0.12f, {0.52f, 0.50f, 0.46f}, 0.06f, 2, 0, 0.06f},
      {"shore_ice", 16, {{0, {0.48f, 0.56f, 0.62f}}, {1, {0.78f, 0.85f, 0.90f}}}, 3, 4, 0.08f, {0.35f, 0.33f, 0.30f}, 0.04f,
       0, 0, 0, 0.3f},
      {"cliff", 17, {{0, {0.24f, 0.22f, 0.21f}}, {0.5f, {0.42f, 0.39f, 0.36f}}, {1, {0.58f, 0.55f, 0.50f}}}, 2, 5, 0.16f,
       {0.30f, 0.36f, 0.18f}, 0.05f, 0, 4, 0.2f},
      {"water", 18, {{0, {0.08f, 0.20f, 0.32f}}, {0.5f, {0.14f, 0.32f, 0.45f}}, {1, {0.30f, 0.50f, 0.60f}}}, 2, 3, 0.06f,
       {0.70f, 0.82f, 0.88f}, 0.02f, 2, 3, 0.12f},
  };
  for (const TArtGround& G : Grounds)
    if (std::strcmp(G.Name, AName) == 0)
      return G;
  throw Exception(Format("no ground recipe \"%s\"", AName));
}

// The ground at (AX, AY): APeriod is the size over which it repeats, AWindow (0..1, 0 at the
// frame's edges) how much of the frame's own field AFrame shows.
TArtRGB ArtGroundAt(const TArtGround& G, const TArtNoise& N, Single AX, Single AY, Single APeriod, Single AWindow,
                    Integer AFrame)
{
  const Integer Scale = Integer(APeriod / 64);   // cells per 64 pixels stay the same in every layout
  const Integer Cells = G.Cells * Scale;
  Single T = N.Fractal(AX, AY, APeriod, Cells, G.Octaves, 0.55f, 0);
  if (AWindow > 0)
    T += AWindow * 0.8f * (N.Fractal(AX, AY, APeriod, Cells, G.Octaves, 0.55f, 7 + AFrame * 3) - T);
  if (G.WaveDepth > 0) {
    const Single Phase = 2 * cArtPi * (Single(G.WavesX * Scale) * AX + Single(G.WavesY * Scale) * AY) / APeriod;
    T += G.WaveDepth * std::sin(Phase + 5 * N.Fractal(AX, AY, APeriod, Cells, 2, 0.5f, 40));
  }
  TArtRGB C = G.Ramp.At(T);
  const Single Grain = N.Fractal(AX, AY, APeriod, 16 * Scale, 2, 0.5f, 60);
  C = ArtScale(C, 1 + G.Grain * (Grain - 0.5f) * 2);
  if (G.Blades > 0) {
    // Short streaks: noise stretched along one slant.
    const Single Blade = N.Octave(AX * 0.5f + AY * 0.5f, AY * 4 - AX * 4, APeriod, 16 * Scale, 70);
    C = ArtScale(C, 1 + G.Blades * Blade);
  }
  if (G.Specks > 0) {
    const Single S = N.Fractal(AX, AY, APeriod, 12 * Scale, 2, 0.5f, 80);
    const Single Cover = ArtSmooth(1 - G.Specks - 0.04f, 1 - G.Specks + 0.04f, S);
    const Single Shade = 0.8f + 0.4f * N.Fractal(AX, AY, APeriod, 24 * Scale, 1, 0.5f, 90);
    C = ArtMix(C, ArtScale(G.Speck, Shade), Cover);
  }
  if (G.Snow > 0) {
    const Single S = N.Fractal(AX, AY, APeriod, 3 * Scale, 4, 0.6f, 100);
    const Single Cover = ArtSmooth(1 - G.Snow - 0.06f, 1 - G.Snow + 0.06f, S);
    C = ArtMix(C, ArtScale(cSnowWhite, 0.92f + 0.08f * Grain), Cover);
  }
  return C;
}

}  // namespace

const std::vector<TArtTileAtlas>& ArtTileAtlases()
{
  // Why this order: the terrain draws its tile layers material by material, so every terrain set's
  // tiles come in the order of its entries (a higher entry is laid over a lower one).
  static const std::vector<TArtTileAtlas> Atlases = {
      {"null", 512, 512, atlWhole},         {"grass", 512, 512, atlWhole},
      {"grass_autumn", 512, 512, atlWhole}, {"snow", 512, 512, atlWhole},
      {"rock", 512, 512, atlWhole},         {"ice", 512, 512, atlWhole},
      {"sand", 512, 512, atlWhole},         {"dry_grass", 512, 512, atlWhole},
      {"dry_grass_autumn", 512, 512, atlWhole}, {"snow_drift", 512, 512, atlWhole},
      {"dirt", 512, 512, atlWhole},         {"dirt_winter", 512, 512, atlWhole},
      {"road", 512, 512, atlWhole},         {"road_winter", 512, 512, atlWhole},
      {"shore_mud", 512, 512, atlWhole},    {"shore_ice", 512, 512, atlWhole},
      {"cliff", 256, 256, atlWhole},        {"water", 256, 256, atlWhole},
  };
  return Atlases;
}

TArtCanvas ArtPaintTileAtlas(const TArtTileAtlas& AAtlas)
{
  const TArtGround& G = ArtGround(AAtlas.Name);
  const TArtNoise Noise(G.Seed);
  TArtCanvas Out(AAtlas.Width, AAtlas.Height);
  for (Integer Y = 0; Y < AAtlas.Height; ++Y)
    for (Integer X = 0; X < AAtlas.Width; ++X) {
      if (AAtlas.Layout == atlWhole) {
        Out.Set(X, Y, ArtGroundAt(G, Noise, Single(X), Single(Y), Single(AAtlas.Width), 0, 0));
        continue;
      }
      const Integer FX = X % 64, FY = Y % 64;
      const Integer Frame = (Y / 64) * (AAtlas.Width / 64) + X / 64;
      const Single Window = std::pow(std::sin(cArtPi * (FX + 0.5f) / 64) * std::sin(cArtPi * (FY + 0.5f) / 64), 0.6f);
      Out.Set(X, Y, ArtGroundAt(G, Noise, Single(FX), Single(FY), 64, Window, Frame));
    }
  return Out;
}

String ArtTileJpeg(const TArtTileAtlas& AAtlas) { return ArtPaintTileAtlas(AAtlas).Jpeg(85); }
