// camera_lens.cpp - the lens of TXCamera: focal length and depth-of-field figures that follow the
// camera's height or a running move, and the dynamic fog computed from the map's edges.
#include <algorithm>
#include <cmath>

#include "game/project/scene/camera_list.h"
#include "qvrbase/core/game_geometry.h"

namespace {

// Turns the camera's height into a 0..1 factor and shapes it with power curves into focal length
// and depth of field. While a move runs, the figures are blended by how far the target has
// travelled between two end states that PrepareLensForMove works out beforehand; otherwise they
// follow the current height. The fog part measures horizontal distances to the map's edges and
// keeps its last distance in DynFogDistance between calls.
Single LensLengthXZ(Single AX, Single AZ) { return std::sqrt(AX * AX + AZ * AZ); }

// The distance from AFrom to the first edge of the rectangle (walked in order) that the segment
// AFrom-ATo crosses; false when it crosses none.
bool LensFirstEdgeCrossing(const TVector3f& AFrom, const TVector3f& ATo, Single AHalfW, Single AHalfH, Single& ADistance)
{
  const Single Xs[4] = {-AHalfW, AHalfW, AHalfW, -AHalfW};
  const Single Zs[4] = {-AHalfH, -AHalfH, AHalfH, AHalfH};
  // Walk order decides, not nearness: the edges are tested as -Z, +X, +Z, -X, and J wraps so that
  // the last one closes the rectangle.
  for (int I = 0; I < 4; ++I) {
    const int J = (I + 1) % 4;
    Single X, Z;
    if (SegmentIntersect2D(X, Z, AFrom.X, AFrom.Z, ATo.X, ATo.Z, Xs[I], Zs[I], Xs[J], Zs[J])) {
      ADistance = LensLengthXZ(X - AFrom.X, Z - AFrom.Z);
      return true;
    }
  }
  return false;
}

} // namespace

// Gives the height's place between a floor and a ceiling, clamped to 0..1. With ground at 10 and
// height limits of 20 and 100, the range is 30..110, so an eye at 70 gives 0.5. In free rotation
// the target's height is measured instead of the eye's, and the eased ceiling is an absolute
// height with no ground added. An empty range yields 1, which avoids dividing by zero.
Single TXCamera::LensFactor(const TVector3f& ATarget, const TVector3f& AOffset, bool& AEmptyRange, bool AEasedCeiling) const
{
  Single H, Lo, Hi;
  if (FFreeRotationMode) {
    const Single G = GroundHeight(ATarget.X, ATarget.Z);
    H = ATarget.Y;
    Lo = G + Restrict.SphereLengthMin;
    Hi = AEasedCeiling ? DTimeMaxHeight : G + Restrict.SphereLength;
  } else {
    const TVector3f Eye{ATarget.X + AOffset.X, ATarget.Y + AOffset.Y, ATarget.Z + AOffset.Z};
    const Single G = GroundHeight(Eye.X, Eye.Z);
    H = Eye.Y;
    Lo = G + Restrict.SphereHeightMin;
    Hi = G + Restrict.SphereHeight;
  }
  AEmptyRange = Lo >= Hi;
  return AEmptyRange ? 1.f : (std::clamp(H, Lo, Hi) - Lo) / (Hi - Lo);
}

// Evaluates the height curve once at each end of the move, so InterpolateLensForMove can blend
// fixed figures without sampling the ground on the way.
void TXCamera::PrepareLensForMove(const TVector3f& AFromTarget, const TVector3f& AToTarget,
                                  const TVector3f& AFromOffset, const TVector3f& AToOffset)
{
  const auto Lens = [&](const TVector3f& ATarget, const TVector3f& AOffset, Single& AFocal, Single& ALength,
                        Single& ANear, Single& AFar) {
    bool Empty = false;
    const Single T = LensFactor(ATarget, AOffset, Empty);
    const Single F = Empty ? 1.f : std::pow(T, FocalLengthPower), U = Empty ? 1.f : std::pow(T, PowerDOF);
    AFocal = MinFocalLength + (MaxFocalLength - MinFocalLength) * F;
    ALength = MinLengthDOF + (MaxLengthDOF - MinLengthDOF) * U;
    ANear = MinNearDOF + (MaxNearDOF - MinNearDOF) * U;
    AFar = MinFarDOF + (MaxFarDOF - MinFarDOF) * U;
  };
  Lens(AFromTarget, AFromOffset, StartFocalLength, FStartLengthDOF, FStartNearDOF, FStartFarDOF);
  Lens(AToTarget, AToOffset, EndFocalLength, FEndLengthDOF, FEndNearDOF, FEndFarDOF);
}

void TXCamera::InterpolateLensForMove(const TVector3f& AFrom, const TVector3f& ATo)
{
  const bool Focal = true;                     // a move always carries the focal length
  const Single A = LensLengthXZ(TargetPoint.X - AFrom.X, TargetPoint.Z - AFrom.Z);
  const Single B = LensLengthXZ(ATo.X - AFrom.X, ATo.Z - AFrom.Z);
  // A move without horizontal length has no progress to measure, so the end figures apply at once
  // and the division below is avoided.
  if (B <= 1e-6f) {
    if (Focal)
      SetFocalLength(EndFocalLength);
    if (DynamicDOF) {
      LengthDOF = FEndLengthDOF;
      NearDOF = FEndNearDOF;
      FarDOF = FEndFarDOF;
    }
    return;
  }
  // Progress is distance from the start over total distance, 30 of 120 giving 0.25. The clamp
  // holds the end figures if the target overshoots.
  const Single T = std::clamp(A / B, 0.f, 1.f);
  if (Focal)
    SetFocalLength(StartFocalLength + (EndFocalLength - StartFocalLength) * std::pow(T, FocalLengthPower));
  if (DynamicDOF) {
    const Single U = std::pow(T, PowerDOF);
    LengthDOF = FStartLengthDOF + (FEndLengthDOF - FStartLengthDOF) * U;
    NearDOF = FStartNearDOF + (FEndNearDOF - FStartNearDOF) * U;
    FarDOF = FStartFarDOF + (FEndFarDOF - FStartFarDOF) * U;
  }
}

void TXCamera::UpdateLens() { UpdateLensFor(FMoveToPosition, FMoveToTarget); }

// A position move takes precedence over a target move, and both return early so their prepared end
// figures survive. Scenario mode stops only the height-driven update, not a running move.
void TXCamera::UpdateLensFor(bool APositionMove, bool ATargetMove)
{
  if (APositionMove) {
    InterpolateLensForMove(MoveStartTarget, MoveEndTarget);
    return;
  }
  if (ATargetMove) {
    InterpolateLensForMove({MoveToStartX, 0, MoveToStartY}, {MoveToTargetX, 0, MoveToTargetY});
    return;
  }
  if (ScenarioMode)
    return;
  bool Empty = false;
  const Single T = LensFactor(TargetPoint, EyeOffset, Empty, true);
  if (DynamicFocalLength)
    SetFocalLength(Empty ? MaxFocalLength
                         : MinFocalLength + (MaxFocalLength - MinFocalLength) * std::pow(T, FocalLengthPower));
  if (DynamicDOF) {
    const Single U = Empty ? 1.f : std::pow(T, PowerDOF);
    LengthDOF = MinLengthDOF + (MaxLengthDOF - MinLengthDOF) * U;
    NearDOF = MinNearDOF + (MaxNearDOF - MinNearDOF) * U;
    FarDOF = MinFarDOF + (MaxFarDOF - MinFarDOF) * U;
  }
  // Outside a move the prepared figures are reset to -1, so PrepareLensForMove has to run again
  // before the next move is interpolated.
  StartFocalLength = EndFocalLength = -1;
  FStartLengthDOF = FEndLengthDOF = FStartNearDOF = FEndNearDOF = FStartFarDOF = FEndFarDOF = -1;
}

TXCamera::TDynamicFog TXCamera::CalcDynamicFog(const TVector3f (*AShadowLines)[2])
{
  TDynamicFog Fog;
  const TVector4f Eye4 = GetWorldPosition();
  const TVector3f Eye{Eye4.X, Eye4.Y, Eye4.Z};
  Single W = static_cast<Single>(MapW()), H = static_cast<Single>(MapH());
  bool Inside = true;
  // An eye beyond the map stretches the rectangle until its edge reaches the eye: width 200 with X
  // at 150 becomes 300.
  if (std::abs(Eye.X) > W / 2) {
    W = 2 * std::abs(Eye.X);
    Inside = false;
  }
  if (std::abs(Eye.Z) > H / 2) {
    H = 2 * std::abs(Eye.Z);
    Inside = false;
  }
  Fog.MaxDistance = std::min(W / 2, H / 2) + DynFogOffset;
  // Seeds the distance for the minimum taken below; with the eye outside, the value from an
  // earlier call stays in use.
  if (Inside)
    DynFogDistance = Fog.MaxDistance;
  const TVector3f P = Position()->GetAsAffineVector();
  const Single PL = std::sqrt(P.X * P.X + P.Y * P.Y + P.Z * P.Z);
  if (Inside && PL > 1e-6f) {
    // Width plus height exceeds the rectangle's diagonal, so a segment this long from an inside
    // point must reach past an edge.
    const Single Reach = W + H;
    const Single HL = LensLengthXZ(P.X, P.Z);
    const TVector3f ViewEnd = HL > 1e-6f ? TVector3f{Eye.X - P.X / HL * Reach, 0, Eye.Z - P.Z / HL * Reach} : Eye;
    if (!AShadowLines) {
      Single D;
      if (LensFirstEdgeCrossing(Eye, ViewEnd, W / 2, H / 2, D))
        DynFogDistance = D;
    } else {
      Single Sum = 0;
      int Crossings = 0;
      // A line that crosses no edge adds zero to the sum and is left out of the count.
      const auto Take = [&](const TVector3f& AFrom, const TVector3f& ATo) {
        Single D = 0;
        if (LensFirstEdgeCrossing(AFrom, ATo, W / 2, H / 2, D)) {
          DynFogDistance = std::min(DynFogDistance, D);
          ++Crossings;
        }
        Sum += D;
      };
      for (int I = 0; I < 2; ++I) {
        const TVector3f& A = AShadowLines[I][0];
        const TVector3f& B = AShadowLines[I][1];
        const Single L = LensLengthXZ(B.X - A.X, B.Z - A.Z);
        Take(A, L > 1e-6f ? TVector3f{A.X + (B.X - A.X) / L * Reach, 0, A.Z + (B.Z - A.Z) / L * Reach} : B);
      }
      Take(Eye, ViewEnd);
      // The smallest distance is averaged in once more, pulling the result towards the nearest
      // edge. Crossings at 40, 60 and 80 give (180 + 40) / 4 = 55; with no crossing the seeded
      // maximum remains.
      DynFogDistance = (Sum + DynFogDistance) / static_cast<Single>(Crossings + 1);
    }
  }
  if (Fog.MaxDistance <= 0)
    return Fog;
  // The clamp keeps the base of the power within 0..1. A maximum of 100 and a distance of 75 give
  // 0.25 before the power, so the factor grows as the edge gets closer.
  Fog.FogDistance = std::clamp(DynFogDistance + DynFogOffset, 0.f, Fog.MaxDistance);
  Fog.Factor = std::pow((Fog.MaxDistance - Fog.FogDistance) / Fog.MaxDistance, DynFogPower);
  return Fog;
}
