// river_chains.cpp - one river of the global map laid along its key points as a chain of river
// decals: the stretch of each segment chosen by the colour key of its end, transition decals where
// the key changes, a source or mouth decal at the ends, the bed dug into the generator's height
// delta under every decal and the river's cells written into its river map.
#include <algorithm>
#include <limits>

#include "game/generator/chain_geometry.h"
#include "game/generator/global_map_generator.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/format.h"

using namespace XChain;

namespace {

// The colour key a river point carries in Y, rounded half to even.
Integer RcKey(const TVector3f& AP)
{
  return Integer(std::nearbyint(AP.Y));
}

// AValue rounded half to even; Why clamped: a value beyond Integer's range has no Integer to round to.
Integer RcRound(Double AValue)
{
  return Integer(std::nearbyint(std::clamp(AValue, Double(std::numeric_limits<Integer>::min()), Double(std::numeric_limits<Integer>::max()))));
}

// What a river chain writes into the generator it is bound to.
class TRcGround
{
public:
  explicit TRcGround(TXGlobalMapGenerator* AGen) : FGen(AGen) {}

  // The bed under a decal at AQ of length AL: the square round its cell lowered to its lowest
  // height less the river's depth, then smoothed.
  void Dig(const TVector3f& AQ, Single AL) const
  {
    if (!FGen)
      return;
    TXGlobalMapGenerator& G = *FGen;
    const Integer R = Integer(std::nearbyint(AQ.X)) + G.MapWidth / 2, C = Integer(std::nearbyint(AQ.Z)) + G.MapHeight / 2;
    const Single Depth = AL * G.RiverDepthFactor;
    // Why bounded by the map: a square wider than the map changes nothing more.
    const Integer K = std::min(Integer(std::nearbyint(AL * G.RiverPlateauFactor + G.RiverMinPlateauRadius)),
                               std::max(G.MapWidth, G.MapHeight));
    Single Lowest = 3.4e38f;
    for (Integer I = R - K; I <= R + K; ++I)
      for (Integer J = C - K; J <= C + K; ++J)
        Lowest = std::min(Lowest, G.GetHeight(I, J));
    const Single Level = Lowest - Depth;
    for (Integer I = std::max(R - K, 0); I <= std::min(R + K, G.MapWidth - 1); ++I)
      for (Integer J = std::max(C - K, 0); J <= std::min(C + K, G.MapHeight - 1); ++J)
        G.HeightDelta(I, J) = std::min(G.HeightDelta(I, J), Level - G.Heights(I, J));
    const Integer Radius = RcRound(AL * G.RiverSmRadiusFactor), Passes = RcRound(AL * G.RiverSmPassesFactor);
    for (Integer P = 0; P < Passes; ++P)
      G.SmoothDeltaAt(R, C, Radius);
  }

  // The cells the decal at AQ heading AD of length AL spans get the subset index.
  void Footprint(const TVector3f& AQ, const TVector3f& AD, Single AL, Integer ASubset) const
  {
    if (!FGen)
      return;
    using namespace XVecOps;
    const TVector3f A = AQ - AD * (AL / 2), B = AQ + AD * (AL / 2);
    const Integer W2 = FGen->MapWidth / 2, H2 = FGen->MapHeight / 2;
    const Integer X0 = Integer(std::floor(std::min(A.X, B.X))), X1 = Integer(std::floor(std::max(A.X, B.X)));
    const Integer Z0 = Integer(std::floor(std::min(A.Z, B.Z))), Z1 = Integer(std::floor(std::max(A.Z, B.Z)));
    for (Integer X = std::max(X0, -W2); X <= std::min(X1, FGen->MapWidth - W2 - 1); ++X)
      for (Integer Z = std::max(Z0, -H2); Z <= std::min(Z1, FGen->MapHeight - H2 - 1); ++Z)
        FGen->SetRiverValue(X + W2, Z + H2, ASubset);
  }

private:
  TXGlobalMapGenerator* FGen;   // not owned; nullptr: nothing is written
};

} // namespace

void TXDecalSetManager::PutRiverDecals(const String& ASetName, TAffineVectorList& APoints, Integer AStartIndex,
                                       bool AStartIsSource, bool AStartIsMouth, bool AEndIsSource, bool AEndIsMouth,
                                       bool AReversed, bool AWriteRiverMap)
{
  using namespace XVecOps;
  RemoveNearDuplicates(APoints);
  TXRiverDecalSet* Set = FRiverDecalSetList->FindByName(ASetName);
  if (APoints.Count() < 2 || !Set)
    return;
  TXRiverDecalSubset* Subset = Set->FindSubsetByColor(RcKey(APoints[1]));
  if (!Subset || Subset->DecalInfos.Count() == 0)
    return;
  const TRcGround Ground(FGlobalMapGenerator);
  const bool Continued = AStartIndex >= 0 && AStartIndex < Integer(LaidRiverDecals.size());
  Single S = Subset->Scale;
  Integer SubsetIndex = Set->IndexOfSubsetByColor(Subset->RiverColor);

  // The first decal: the one the river continues from, or a new one at its first point.
  TXRiverDecalInfo* Info = nullptr;
  TXDecal* Decal = nullptr;
  Integer DecalIndex = -1;
  bool R = false;
  TVector3f C, D;
  Single LastScale = S;
  const auto Lay = [&](TXRiverDecalInfo* AInfo, Single AScale, const TVector3f& AQ, const TVector3f& AHeading, bool AReversed) {
    TXDecal* Laid = LayDecal(AInfo, AScale, AQ, AHeading, AReversed);
    if (Laid)
      LaidRiverDecals.push_back({Laid, AInfo, AReversed});
    return Laid;
  };
  if (Continued) {
    const TXRiverDecal& Start = LaidRiverDecals[size_t(AStartIndex)];
    Info = Start.Info;
    Decal = Start.Decal;
    DecalIndex = AStartIndex;
    R = AReversed;
    C = Decal->Position()->GetAsAffineVector();
    D = Normal(Flat(DecalHeading(Decal)));
    TVector3f V = APoints[1] - C;
    if (APoints.Count() > 2)
      V = V + (APoints[2] - APoints[1]);
    if (Dot(D, Flat(V)) < 0) {
      D = -D;
      R = !R;
    }
    LastScale = Decal->ScaleFactor().X;
  } else {
    D = Normal(Flat(APoints[1] - APoints[0]));
    Info = PickRiverDecalInfo(AStartIsSource ? &Subset->StartDecalList : AStartIsMouth ? &Subset->DeltaDecalList : &Subset->DecalInfos);
    if (!Info || !Info->Usable())
      return;
    C = Flat(APoints[0] + D * (S * Length(Info) / 2));
    Decal = Lay(Info, S, C, D, AStartIsMouth);
    if (!Decal)
      return;
    DecalIndex = Integer(LaidRiverDecals.size()) - 1;
    if (AWriteRiverMap)
      Ground.Footprint(C, D, S * Length(Info), SubsetIndex);
  }
  TVector3f N = Side(D);
  PlacedDecals.assign(1, Decal);
  PlacedRiverIndices.assign(1, DecalIndex);
  PlacedRiverInfos.assign(1, Info);
  PlacedInfos.clear();
  PlacedFlags.assign(1, AReversed ? 1 : 0);
  LastInfo = Info;
  TXRiverDecalInfo* Last = Info;
  bool LastReversed = R;

  const Integer LastSegment = APoints.Count() - 2;
  for (Integer Segment = 0; Segment <= LastSegment; ++Segment) {
    Subset = Set->FindSubsetByColor(RcKey(APoints[Segment + 1]));
    if (!Subset)
      continue;
    SubsetIndex = Set->IndexOfSubsetByColor(Subset->RiverColor);
    S = Subset->Scale;
    const TVector3f T = Flat(APoints[Segment + 1]);
    const bool IsLast = Segment == LastSegment;
    Single Limit = Segment == 0 ? 0 : StepLimit(Subset->TurnStep, LastScale, *Last, C, D, T);
    const bool Skipped = !IsLast && (Limit > Subset->MaxTurnStep ||
                                     !(Vec3DistanceXZ(APoints[Segment + 2], C) > Vec3DistanceXZ(APoints[Segment + 1], C)));
    Turning = Segment > 0 || Continued;
    bool Closing = false;
    Integer Laid = 0;
    const Single SegmentLength = Vec3DistanceXZ(APoints[Segment], APoints[Segment + 1]);
    const Single CircularCos = std::cos(DegreesToRadians(Subset->CircularAngle));
    while (!Skipped) {
      // The entry: the most frequent body entry near a continued river's start, else a draw.
      if (Continued && Vec3DistanceXZ(C, APoints[0]) < S * Subset->MergePointsDistance)
        Info = Subset->DecalInfos.GetMostFrequent();
      else if (!Closing)
        Info = PickRiverDecalInfo(&Subset->DecalInfos);
      else
        Info = PickRiverDecalInfo(AEndIsMouth ? &Subset->DeltaDecalList : &Subset->StartDecalList);
      if (Closing)
        Turning = false;
      if (!Info || !Info->Usable())
        return;   // the list offers no decal: the river ends here
      const TVector3f V = T - C;
      if (IsLast && Closing)
        R = AEndIsSource;
      else if (Info->Switch)
        R = Cross(D, V).Y > 0 ? Info->StartAngle >= Info->EndAngle : Info->StartAngle < Info->EndAngle;
      else
        R = false;
      TVector3f Q;
      if (Turning) {
        Limit = StepLimit(Subset->TurnStep, LastScale, *Last, C, D, T);
        const TVector3f J = TurnJoint(C, D, N, *Last, LastReversed, LastScale);
        const TVector3f U = Normal(T - J);
        const Single A = std::fabs(Vec3SignedAngleDeg(D, U));
        Single TurnBy = Limit;
        if (A <= Limit) {
          TurnBy = A;
          Turning = false;
        }
        if (A <= 1e-5f)
          Turning = false;
        Q = TurnedCentre(J, U, TurnBy, D, N, *Last, LastReversed, *Info, R, S);
      } else {
        Q = StraightCentre(C, V, D, N, *Last, LastReversed, LastScale, *Info, R, S, [this] { return Random(); });
      }
      Q = Flat(Q);
      Decal = Lay(Info, S, Q, D, R);
      if (!Decal)
        return;
      DecalIndex = Integer(LaidRiverDecals.size()) - 1;
      Ground.Dig(Q, S * Length(Info));
      if (AWriteRiverMap)
        Ground.Footprint(Q, D, S * Length(Info), SubsetIndex);
      // Why the 8 pi guard: a river whose decals never near their point would loop for ever.
      if (Single(++Laid) > cDecalsPerUnit * SegmentLength) {
        DebugLog(Format("PutRiverDecals \"%s\": segment %d of length %g took %d decals without reaching its point; the "
                        "river stops there",
                        ASetName, Segment, Double(SegmentLength), Laid));
        return;
      }
      const TVector3f ToTarget = T - C, Step = Q - C;
      const Single Lengths = Length(Flat(ToTarget)) * Length(Flat(Step));
      const bool Stop = Lengths > 0 && Dot(Flat(ToTarget), Flat(Step)) / Lengths < CircularCos;
      C = Q;
      LastInfo = Last = Info;
      LastReversed = R;
      LastScale = S;
      if (Stop || Closing)
        break;
      const Single ToEnd = Vec3DistanceXZ(C, T);
      if (ToEnd >= S * Subset->CriticalDist && ToEnd > S * Length(Info))
        continue;
      if (IsLast && (AEndIsSource || AEndIsMouth))
        Closing = true;
      else
        break;
    }

    // A change of colour key between two stretches: the transition decal that joins them.
    const Integer OldKey = RcKey(APoints[Segment]), NewKey = RcKey(APoints[Segment + 1]);
    if (!IsLast && OldKey != NewKey) {
      Ground.Footprint(C, D, LastScale * Length(Last), SubsetIndex);
      TXTransitionDecalInfo* X = nullptr;
      // Why usable entries only: one without a decal would lay nothing where the stretches meet.
      for (const auto& Each : Set->TransitionDecals)
        if (Each->Usable() && ((Each->StartRiverColor == OldKey && Each->EndRiverColor == NewKey) ||
                               (Each->StartRiverColor == NewKey && Each->EndRiverColor == OldKey))) {
          X = Each.get();
          break;
        }
      if (X) {
        R = X->StartRiverColor == NewKey;
        TVector3f Q = C + D * ((Length(Last) / 2 - Last->GetEndDepth(LastReversed)) * LastScale);
        D = Turn(D, Last->GetEndAngle(LastReversed) - X->GetStartAngle(R));
        N = Side(D);
        // Why the last body entry's values place it: the transition decal's own joints are not read.
        Q = Q + D * ((Length(Last) / 2 - Last->GetStartDepth(R)) * S) + N * (Last->GetStartShift(R) * S) -
            N * (Last->GetEndShift(LastReversed) * LastScale);
        Q = Flat(Q);
        TXDecal* Joint = Lay(X, X->Scale, Q, D, R);
        if (Joint) {
          const Integer JointIndex = Integer(LaidRiverDecals.size()) - 1;
          if (Vec3DistanceXZ(Q, APoints[Segment]) <
              Vec3DistanceXZ(PlacedDecals.back()->Position()->GetAsAffineVector(), APoints[Segment])) {
            PlacedDecals.back() = Joint;
            PlacedRiverIndices.back() = JointIndex;
            PlacedFlags.back() = R ? 1 : 0;
          }
          Ground.Dig(Q, X->Scale * Length(X));
          Decal = Joint;
          DecalIndex = JointIndex;
          C = Q;
          LastInfo = Last = X;
          LastReversed = R;
          LastScale = X->Scale;
          Ground.Footprint(Q, D, X->Scale * Length(X), SubsetIndex);
        }
      }
    }
    PlacedRiverInfos.push_back(Last);
    PlacedDecals.push_back(Decal);
    PlacedRiverIndices.push_back(DecalIndex);
    PlacedFlags.push_back(LastReversed ? 1 : 0);
  }
}
