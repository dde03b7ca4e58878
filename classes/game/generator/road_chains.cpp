// road_chains.cpp - roads laid along a polyline as chains of overlapping decals: long segments broken
// by jittered points, decals joined end to end with their overlaps and offsets, wandering a little on
// straight runs, bending in steps round corners and closed by the recipe's end decal.
// Positions and headings are 3-vectors; every decision reads X and Z only.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/chain_geometry.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/core/vector_ops.h"
#include "rtl/format.h"


using namespace XChain;

void XChain::RemoveNearDuplicates(TAffineVectorList& APoints)
{
  for (Integer K = APoints.Count() - 1; K >= 1; --K)
    if (Vec3DistanceXZ(APoints[K], APoints[K - 1]) < 1e-5f)
      APoints.Delete(K);
}

void TXDecalSetManager::BreakLine(const TXDecalSet* ASet, TAffineVectorList& APoints)
{
  using namespace XVecOps;
  const Single S = ASet->Scale;
  const Single Unit = S * ASet->BreakLineDist;
  if (!(Unit > 0))
    return;
  for (Integer K = APoints.Count() - 1; K >= 1; --K) {
    const TVector3f A = APoints[K - 1], B = APoints[K];
    const TVector3f U = Normal(Flat(A - B));
    const TVector3f P = Side(U);
    const Single L = Vec3DistanceXZ(A, B);
    const Single Most = std::floor(cDecalsPerUnit * L);
    const Integer N = Integer(std::min(std::floor(L / Unit), Most));
    const Single Step = L / Single(N + 1);
    TVector3f C = B;
    for (Integer J = 1; J <= N; ++J) {
      C = C + U * Step;
      const Single D = Single(J) * Step, E = L - D;
      const Single Amplitude = D > ASet->StraightDist && E > ASet->StraightDist
                                 ? ASet->BreakLineShift
                                 : std::min(E, D) / ASet->StraightDist * ASet->BreakLineShift;
      const Single R = Random();
      APoints.Insert(K, C + P * ((R - 0.5f) * Amplitude * S));
    }
  }
}

TXDecal* TXDecalSetManager::LayDecal(TXDecalInfo* AInfo, Single AScale, const TVector3f& APosition,
                                     const TVector3f& AHeading, bool AReversed)
{
  TXDecalManager* Manager = FDecalManager ? FDecalManager() : nullptr;
  TXDecal* Decal = Manager ? Manager->AddDecal(AInfo->DecalName()) : nullptr;
  if (!Decal)
    return nullptr;
  Decal->SetScaleFactor({AScale, AScale, Decal->ScaleFactor().Z});
  Decal->Position()->SetPoint(APosition.X, APosition.Y, APosition.Z);
  const TVector3f Along = AReversed ? TVector3f{-AHeading.X, AHeading.Y, -AHeading.Z} : AHeading;
  Decal->SetTexRollAngle(Vec3SignedAngleDeg(Along, Decal->Direction()->GetAsAffineVector()));
  if (OnDecalLaid)
    OnDecalLaid({Decal, AInfo, AReversed});
  return Decal;
}

void TXDecalSetManager::PutDecals(const String& ASetName, TAffineVectorList& APoints, TXDecal* AStartDecal,
                                  TXDecalInfo* AStartInfo, bool AReversed)
{
  using namespace XVecOps;
  RemoveNearDuplicates(APoints);
  TXDecalSet* Set = FDecalSetList->FindByName(ASetName);
  if (APoints.Count() < 2 || !Set || Set->DecalInfos.Count() == 0)
    return;
  BreakLine(Set, APoints);
  const Single S = Set->Scale;
  TXDecalInfo* const End = &Set->EndDecalInfo;
  const bool EndBound = End->Decal() != nullptr;
  const bool Continued = AStartDecal && AStartInfo;

  // The first decal: the given one, or one at the polyline's start.
  TXDecalInfo* Info = AStartInfo;
  TXDecal* Decal = AStartDecal;
  TVector3f C, D;
  if (Continued) {
    ContinuedStart(Decal, AReversed, C, D);
  } else {
    D = Normal(APoints[1] - APoints[0]);
    Info = EndBound ? End : PickDecalInfo(Set);
    if (!Info)
      return;
    C = APoints[0] + D * (S * Length(Info) / 2);
    Decal = LayDecal(Info, S, C, D, false);
    if (!Decal)
      return;
  }
  TVector3f N = Side(D);
  PlacedDecals.assign(1, Decal);
  PlacedInfos.assign(1, Info);
  PlacedRiverInfos.clear();
  PlacedFlags.assign(1, AReversed ? 1 : 0);
  LastInfo = Info;
  bool LastReversed = false;

  const Integer LastSegment = APoints.Count() - 2;
  for (Integer Segment = 0; Segment <= LastSegment; ++Segment) {
    const TVector3f T = Flat(APoints[Segment + 1]);
    const bool IsLast = Segment == LastSegment;
    Single Limit = Segment == 0 ? 0 : StepLimit(Set->TurnStep, S, *LastInfo, C, D, T);
    const bool Skipped = !IsLast && (Limit > Set->MaxTurnStep ||
                                     !(Vec3DistanceXZ(APoints[Segment + 2], C) > Vec3DistanceXZ(APoints[Segment + 1], C)));
    Turning = Segment > 0 || Continued;
    bool Closing = false;
    Single PreviousAngle = 3.4e38f;
    Integer Laid = 0;
    const Single SegmentLength = Vec3DistanceXZ(APoints[Segment], APoints[Segment + 1]);
    while (!Skipped && (Closing || Vec3DistanceXZ(C, T) > S * Length(LastInfo))) {
      Info = Closing ? End : PickDecalInfo(Set);
      if (!Info)
        return;
      const TVector3f V = T - C;
      const auto SwitchSide = [&] {
        return Cross(D, V).Y > 0 ? Info->StartAngle >= Info->EndAngle : Info->StartAngle < Info->EndAngle;
      };
      bool R = false;
      bool Straight = !Turning;
      TVector3f Q;
      if (Turning) {
        R = Info->Switch ? SwitchSide() : IsLast && Closing;
        Limit = StepLimit(Set->TurnStep, S, *LastInfo, C, D, T);
        const TVector3f J = TurnJoint(C, D, N, *LastInfo, LastReversed, S);
        const TVector3f U = Normal(T - J);
        const Single A = std::fabs(Vec3SignedAngleDeg(D, U));
        if (Limit / 8 > std::fabs(A - PreviousAngle))
          break;   // the turn has stalled
        PreviousAngle = A;
        if (A <= 1e-5f) {
          // Already aimed: the decal is laid as on a straight run.
          Turning = false;
          Straight = true;
        } else {
          Single TurnBy = Limit;
          if (A <= Limit) {
            TurnBy = A;
            Turning = false;
          }
          Q = TurnedCentre(J, U, TurnBy, D, N, *LastInfo, LastReversed, *Info, R, S);
        }
      }
      if (Straight) {
        R = IsLast && Closing ? true : Info->Switch && SwitchSide();
        Q = StraightCentre(C, V, D, N, *LastInfo, LastReversed, S, *Info, R, S, [this] { return Random(); });
      }
      Decal = LayDecal(Info, S, Q, D, R);
      if (!Decal)
        return;
      LastInfo = Info;
      LastReversed = R;
      if (Single(++Laid) > cDecalsPerUnit * SegmentLength) {
        DebugLog(Format("PutDecals \"%s\": segment %d of length %g took %d decals without reaching its point; the road "
                        "stops there",
                        ASetName, Segment, Double(SegmentLength), Laid));
        return;
      }
      C = Q;
      const Single ToEnd = Vec3DistanceXZ(Q, T);
      if (IsLast && EndBound)
        Closing = ToEnd < (Set->CriticalDist + Length(End)) * S || ToEnd < S * Length(Info);
      if (Closing && Info == End)
        break;
      if (IsLast && EndBound && ToEnd < S * Set->CriticalDist)
        break;
    }
    PlacedDecals.push_back(Decal);
    PlacedInfos.push_back(LastInfo);
    PlacedFlags.push_back(LastReversed ? 1 : 0);
  }
}
