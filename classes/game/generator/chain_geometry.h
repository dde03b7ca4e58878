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

// Where a chain continued from ADecal starts: the decal's centre AC and its heading AD, turned
// round when AReversed.
inline void ContinuedStart(TXDecal* ADecal, bool AReversed, TVector3f& AC, TVector3f& AD)
{
  using namespace XVecOps;
  AC = ADecal->Position()->GetAsAffineVector();
  const TVector3f D = DecalHeading(ADecal);
  AD = Normal(AReversed ? -D : D);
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

// Where the last decal (centre AC, heading AD, side AN, laid with ALastScale) hands on to the next
// one while turning: its end turn joint.
inline TVector3f TurnJoint(const TVector3f& AC, const TVector3f& AD, const TVector3f& AN, const TXDecalInfo& ALast,
                           bool ALastReversed, Single ALastScale)
{
  using namespace XVecOps;
  return AC + AD * ((Length(&ALast) / 2 - ALast.GetEndTurnDepth(ALastReversed)) * ALastScale) -
         AN * (ALast.GetEndTurnShift(ALastReversed) * ALastScale);
}

// The next decal's centre while turning by ATurn degrees toward AU (the target's direction from the
// joint AJ): the heading AD and side AN turn with it.
inline TVector3f TurnedCentre(const TVector3f& AJ, const TVector3f& AU, Single ATurn, TVector3f& AD, TVector3f& AN,
                              const TXDecalInfo& ALast, bool ALastReversed, const TXDecalInfo& AInfo, bool AReversed, Single AScale)
{
  using namespace XVecOps;
  Single By = Cross(AU, AD).Y > 0 ? -ATurn : ATurn;
  By += ALast.GetEndAngle(ALastReversed) - AInfo.GetStartAngle(AReversed);
  const TVector3f M = Turn(AD * ((Length(&AInfo) / 2 - AInfo.GetStartTurnDepth(AReversed)) * AScale), By);
  AD = Normal(M);
  AN = Side(AD);
  return AJ + M + AN * (AInfo.GetStartTurnShift(AReversed) * AScale);
}

// The next decal's centre on a straight run from the last decal at AC toward AToTarget: the
// heading follows the base angles and wanders by up to the entry's MaxRandomAngle (ARandom draws
// only when the target lies within it) while staying aimed at the target.
template <class TRandom>
TVector3f StraightCentre(const TVector3f& AC, const TVector3f& AToTarget, TVector3f& AD, TVector3f& AN, const TXDecalInfo& ALast,
                         bool ALastReversed, Single ALastScale, const TXDecalInfo& AInfo, bool AReversed, Single AScale,
                         TRandom ARandom)
{
  using namespace XVecOps;
  const TVector3f Q = AC + AD * ((Length(&ALast) / 2 - ALast.GetEndDepth(ALastReversed)) * ALastScale) -
                      AN * (ALast.GetEndShift(ALastReversed) * ALastScale);
  const Single Base = ALast.GetEndAngle(ALastReversed) - AInfo.GetStartAngle(AReversed);
  const Single Target = Vec3SignedAngleDeg(AD, AToTarget) + Base;
  const Single M = AInfo.MaxRandomAngle;
  const Single By = Target < -M ? Base + M : Target > M ? Base - M : Base + M * (2 * ARandom() - 1);
  AD = Turn(AD, By);
  AN = Side(AD);
  return Q + AD * ((Length(&AInfo) / 2 - AInfo.GetStartDepth(AReversed)) * AScale) + AN * (AInfo.GetStartShift(AReversed) * AScale);
}

// Removes the points closer than 1e-5 in X-Z to their predecessor, scanning from the end.
void RemoveNearDuplicates(TAffineVectorList& APoints);

} // namespace XChain
