// sample_cube.h - the faces of the cube of edge 1 about the origin that the sample models and the
// boxes made in code are built from: corners turning counter-clockwise seen from outside, with the
// texture coordinates of the four corners.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "qvrbase/core/vector_types.h"

struct TSampleCubeFace
{
  std::array<TVector3f, 4> Corners;
  TVector3f Normal;
  bool Cap;                                    // the +Y and -Y faces
};

// +X, -X, +Y, -Y, +Z, -Z; U x V of each face is its outward normal.
inline std::vector<TSampleCubeFace> SampleCubeFaces()
{
  static const Single Offsets[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::vector<TSampleCubeFace> Faces;
  for (Integer Axis = 0; Axis < 3; ++Axis)
    for (const Single Sign : {1.0f, -1.0f}) {
      TVector3f N{}, U{}, V{};
      N[Axis] = Sign;
      U[(Axis + 1) % 3] = 1;
      V[(Axis + 2) % 3] = 1;
      if (Sign < 0)
        std::swap(U, V);
      TSampleCubeFace F{};
      for (Integer K = 0; K < 4; ++K)
        F.Corners[size_t(K)] = {0.5f * (N.X + Offsets[K][0] * U.X + Offsets[K][1] * V.X),
                                0.5f * (N.Y + Offsets[K][0] * U.Y + Offsets[K][1] * V.Y),
                                0.5f * (N.Z + Offsets[K][0] * U.Z + Offsets[K][1] * V.Z)};
      F.Normal = N;
      F.Cap = Axis == 1;
      Faces.push_back(F);
    }
  return Faces;
}

inline constexpr Single SampleCubeUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
