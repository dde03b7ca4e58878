// chain_geometry.h - what the road and river chains share of their geometry: headings in the X-Z
// plane, turns about the vertical axis, a decal's length along the chain and the least turn per
// decal that brings a chain round to its next point, and the guard against a chain that cannot
// reach its point.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/decal_sets.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_ops.h"

namespace XChain {

// Most decals a segment may take per unit of its X-Z length: a chain that cannot reach its point
// stops there.
inline constexpr Single cDecalsPerUnit = 8 * std::numbers::pi_v<Single>;

inline TVector3f Flat(const TVector3f& AV)
{
  return {AV.X, 0, AV.Z};
}

// AV turned about the Y axis by ADegrees: (x, z) to (x cos + z sin, z cos - x sin).
inline TVector3f Turn(const TVector3f& AV, Single ADegrees)
{
  TVector3f Out;
  Vec3RotateAroundY(AV, Out, DegreesToRadians(ADegrees));
  return Out;
}

// The heading turned by +90 degrees: the side a decal's shift goes to.
inline TVector3f Side(const TVector3f& AD)
{
  return {AD.Z, AD.Y, -AD.X};
}

inline Single Length(const TXDecalInfo* AInfo)
{
  return AInfo->Decal()->Height();
}

// A laid decal's own heading: its direction turned by its texture roll.
inline TVector3f DecalHeading(TXDecal* ADecal)
{
  return Turn(ADecal->Direction()->GetAsAffineVector(), ADecal->TexRollAngle());
}

// The least turn per decal that brings a chain at C heading D round to T: twice the angle the
// decal's turning half-length spans on the circle through C and T tangent to the decal's rear
// joint line, raised to ATurnStep.
inline Single StepLimit(Single ATurnStep, Single AScale, const TXDecalInfo& ALast, const TVector3f& AC, const TVector3f& AD,
                        const TVector3f& AT)
{
  using namespace XVecOps;
  const Single H = (Length(&ALast) / 2 - ALast.StartTurnDepth) * AScale;
  const TVector3f E = AC - AD * H;
  const Single MX = (AC.X + AT.X) / 2, MZ = (AC.Z + AT.Z) / 2;
  Single X = 0, Z = 0;
  if (!LineIntersect2DEps(X, Z, MX, MZ, MX - (AT.Z - AC.Z), MZ + (AT.X - AC.X), E.X, E.Z, E.X - AD.Z, E.Z + AD.X))
    return ATurnStep;
  const Single Radius = std::hypot(AC.X - X, AC.Z - Z);
  // Why clamped: a half-length beyond the radius has no arc; the widest step is then half a turn.
  const Single Ratio = Radius > 0 ? std::clamp(H / Radius, -1.0f, 1.0f) : (H != 0 ? 1.0f : 0.0f);
  const Single Limit = 2 * RadiansToDegrees(std::asin(Ratio));
  return Limit <= ATurnStep ? ATurnStep : Limit;
}

// Removes the points closer than 1e-5 in X-Z to their predecessor, scanning from the end.
void RemoveNearDuplicates(TAffineVectorList& APoints);

} // namespace XChain
