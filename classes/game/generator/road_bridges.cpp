// road_bridges.cpp - the global map's roads laid as decal chains that judge themselves: a decal on
// too steep ground or, in strict mode, on water fails the road, and where it crosses a river chain
// a bridge is recorded (when the river, the angle and the distance to other bridges allow it) and
// the road jumps to the bridge's far end.
#include "game/generator/chain_geometry.h"
#include "game/generator/global_map_generator.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/format.h"

using namespace XChain;

namespace {

// The grid cell of a world point: (floor(x + W div 2), floor(z + H div 2)).
struct TRbCell
{
  Integer I, J;
};

TRbCell RbCell(const TXGlobalMapGenerator& AGen, Single AX, Single AZ)
{
  return {Integer(std::floor(AX + Single(AGen.MapWidth / 2))), Integer(std::floor(AZ + Single(AGen.MapHeight / 2)))};
}

// Whether a decal at AQ heading AD of length AL spans a depth cell inside the grid.
bool RbOnWater(const TXGlobalMapGenerator& AGen, const TVector3f& AQ, const TVector3f& AD, Single AL)
{
  using namespace XVecOps;
  const TVector3f A = AQ - AD * (AL / 2), B = AQ + AD * (AL / 2);
  const TRbCell Low = RbCell(AGen, std::min(A.X, B.X), std::min(A.Z, B.Z));
  const TRbCell High = RbCell(AGen, std::max(A.X, B.X), std::max(A.Z, B.Z));
  for (Integer I = std::max(Low.I, 0); I <= std::min(High.I, AGen.MapWidth - 1); ++I)
    for (Integer J = std::max(Low.J, 0); J <= std::min(High.J, AGen.MapHeight - 1); ++J)
      if (AGen.IsDepthCell(I, J))
        return true;
  return false;
}

Single RbUnsignedCos(const TVector3f& A, const TVector3f& B)
{
  using namespace XVecOps;
  const Single L = Length(Flat(A)) * Length(Flat(B));
  return L > 0 ? std::fabs(Dot(Flat(A), Flat(B)) / L) : 1;
}

} // namespace

bool TXDecalSetManager::PutRoadDecals(const String& ASetName, TAffineVectorList& APoints, TXDecal* AStartDecal,
                                      TXDecalInfo* AStartInfo, const TVector3f& AInitialDirection, bool AReversed, bool AStrict,
                                      Single AStraightDistance)
{
  using namespace XVecOps;
  BridgeAdded = false;
  LastBridge = nullptr;
  RemoveNearDuplicates(APoints);
  TXDecalSet* Set = FDecalSetList->FindByName(ASetName);
  TXGlobalMapGenerator* Gen = FGlobalMapGenerator;
  if (APoints.Count() < 2 || !Set || Set->DecalInfos.Count() == 0 || !Gen)
    return true;
  BreakLine(Set, APoints);
  bool Result = true;
  const Single S = Set->Scale;
  TXDecalInfo* const End = &Set->EndDecalInfo;
  const bool EndBound = End->Usable();
  TXRiverDecalSet* Rivers = FRiverDecalSetList->GetItem(0);
  const bool HasRiver = Rivers && Rivers->GetSubset(0);
  const Integer RiverKey = HasRiver ? Rivers->GetSubset(0)->RiverColor : -1;

  // The first decal: the given one, or one at the polyline's start, heading the given way or along
  // the first segment.
  const bool Continued = AStartDecal && AStartInfo;
  TXDecalInfo* Info = AStartInfo;
  TXDecal* Decal = AStartDecal;
  TVector3f C, D;
  if (Continued)
    ContinuedStart(Decal, AReversed, C, D);
  else {
    D = Normal(Flat(Length(AInitialDirection) > 1e-5f ? AInitialDirection : APoints[1] - APoints[0]));
    Info = EndBound ? End : PickDecalInfo(Set);
    if (!Info)
      return Result;
    C = APoints[0] + D * (S * Length(Info) / 2);
    Decal = LayDecal(Info, S, C, D, false);
    if (!Decal)
      return Result;
  }
  if (AStrict && RbOnWater(*Gen, C, D, S * Length(Info))) {
    Result = false;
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
    Integer Laid = 0;
    const Single SegmentLength = Vec3DistanceXZ(APoints[Segment], APoints[Segment + 1]);
    while (!Skipped) {
      if (Closing) {
        Info = End;
      } else {
        const Single Near = std::min(Vec3DistanceXZ(C, APoints[0]), Vec3DistanceXZ(C, T));
        Info = Near >= AStraightDistance ? PickDecalInfo(Set) : PickDecalInfoWeighted(Set, AStraightDistance / Near);
      }
      if (!Info)
        return Result;
      const TVector3f V = T - C;
      bool R = false;
      if (IsLast && Closing)
        R = true;
      else if (Info->Switch)
        R = Cross(D, V).Y > 0 ? Info->StartAngle >= Info->EndAngle : Info->StartAngle < Info->EndAngle;
      TVector3f Q;
      bool Straight = !Turning;
      if (Turning) {
        Limit = StepLimit(Set->TurnStep, S, *LastInfo, C, D, T);
        const TVector3f J = TurnJoint(C, D, N, *LastInfo, LastReversed, S);
        const TVector3f U = Normal(T - J);
        const Single A = std::fabs(Vec3SignedAngleDeg(D, U));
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
        Q = StraightCentre(C, V, D, N, *LastInfo, LastReversed, S, *Info, R, S, [this] { return Random(); });
      }
      Decal = LayDecal(Info, S, Q, D, R);
      if (!Decal)
        return Result;
      const TRbCell QCell = RbCell(*Gen, Q.X, Q.Z);
      if (Gen->GetCellAngle(QCell.I, QCell.J) > Gen->RoadTerrainMaxAngle) {
        Result = false;
        if (AStrict)
          return false;
      }

      // A crossing of a river decal: a bridge, and the road goes on from its far end.
      if (HasRiver) {
        const TVector3f D1 = DecalHeading(Decal), N1 = Side(D1);
        const Single H = Length(Info);
        const TVector3f A1 = Q + D1 * ((H / 2 - Info->EndDepth) * S) - N1 * (Info->EndShift * S);
        const TVector3f A0 = Q - D1 * ((H / 2 - Info->StartDepth) * S) - N1 * (Info->StartShift * S);
        // Why around both joints: a decal that crosses the river with its end joint more than two
        // cells beyond it would otherwise lay the road over the river without a bridge.
        Integer River = -1;
        for (const TVector3f& Joint : {A1, A0}) {
          const TRbCell Around = RbCell(*Gen, Joint.X, Joint.Z);
          for (Integer DI = -2; DI <= 2; ++DI)
            for (Integer DJ = -2; DJ <= 2; ++DJ)
              if (const Integer Value = Gen->GetRiverValue(Around.I + DI, Around.J + DJ); Value >= 0)
                River = Value;
          if (River >= 0)
            break;
        }
        // Why the decals the river chains laid, with their entries, not the map's by material name: a
        // name shared by subsets, or written in other letters, finds the wrong entry or none.
        for (size_t K = 0; River >= 0 && K < LaidRiverDecals.size(); ++K) {
          const TXRiverDecal& Crossed = LaidRiverDecals[K];
          const TXRiverDecalInfo* RInfo = Crossed.Info;
          if (!RInfo || !RInfo->Usable())
            continue;
          const TVector3f Pr = Crossed.Decal->Position()->GetAsAffineVector();
          const TVector3f Dr = DecalHeading(Crossed.Decal), Nr = -Side(Dr);
          const Single Hr = RInfo->Decal()->Height(), Sr = Crossed.Decal->ScaleFactor().X;
          const TVector3f B1 = Pr + Dr * ((Hr / 2 - RInfo->StartDepth) * Sr) + Nr * (RInfo->StartShift * Sr);
          const TVector3f B2 = Pr - Dr * ((Hr / 2 - RInfo->EndDepth) * Sr) + Nr * (RInfo->EndShift * Sr);
          const TVector3f B3 = Pr + Dr * ((Hr / 2 - RInfo->EndDepth) * Sr) + Nr * (RInfo->EndShift * Sr);
          const TVector3f B4 = Pr - Dr * ((Hr / 2 - RInfo->StartDepth) * Sr) + Nr * (RInfo->StartShift * Sr);
          Single XX = 0, XZ = 0;
          if (!SegmentIntersect2D(XX, XZ, A1.X, A1.Z, A0.X, A0.Z, B1.X, B1.Z, B2.X, B2.Z) &&
              !SegmentIntersect2D(XX, XZ, A1.X, A1.Z, A0.X, A0.Z, B3.X, B3.Z, B4.X, B4.Z))
            continue;
          if (FRiverDecalSetList->IsStartDecalInfo(RInfo))
            Result = false;
          if (std::fabs(RInfo->StartShift - RInfo->EndShift) > Gen->RiverDecalCurve)
            Result = false;
          if (RbUnsignedCos(A1 - A0, B2 - B1) > std::fabs(std::cos(DegreesToRadians(Gen->MinBridgeAngle))))
            Result = false;
          TXRiverDecalSubset* Subset = Rivers->GetSubset(River);
          // Why skipped: a river value naming no subset has no bridge patterns or sizes to read.
          if (!Subset)
            continue;
          bool Known = false;
          for (const auto& Bridge : Gen->BridgeInfoList)
            Known = Known || Bridge->RiverDecal == Crossed.Decal;
          if (Known)
            continue;
          const TVector3f P{XX, Single(RiverKey), XZ};
          TXBridgeInfoList& Bridges = Gen->BridgeInfoList;
          if (Bridges.Count() - 1 > Gen->LastBridgeIndex &&
              Vec3DistanceXZ(P, Bridges.GetItem(Bridges.Count() - 1)->Position) < Gen->MinBridgeDistance)
            Result = false;
          Single Nearest = 3.4e38f;
          for (const auto& Bridge : Bridges)
            Nearest = std::min(Nearest, Vec3DistanceXZ(P, Bridge->Position));
          if (Nearest >= Gen->BridgeCollapseDist) {
            TXBridgeInfo* Bridge = Bridges.Add();
            Bridge->Position = P;
            Bridge->Direction = Turn({1, 0, 0}, Crossed.Decal->TexRollAngle());
            Bridge->RiverDecal = Crossed.Decal;
            Bridge->EndDecals = false;
            Bridge->SubsetIndex = River;
            Bridge->BridgeIndex = PickBridgePattern(Subset);
            if (!BridgeAdded) {
              BridgeAdded = true;
              LastBridge = Bridge;
            }
            TVector3f BD = Bridge->Direction;
            if (!(Dot(BD, D) > 0))
              BD = -BD;
            D = BD;
            N = Side(D);
            const TXBridgePatternFreq* Pattern = Subset->Bridges.GetItem(Bridge->BridgeIndex);
            const Single L = Pattern ? Pattern->Size : 0;
            // Why on the ground: P's Y carries the river's colour key, not a height.
            const TVector3f Ground = Flat(P);
            // Why only a bound end entry: an unbound one has no decal to lay and no length to step by.
            if (EndBound) {
              LayDecal(End, S, Ground - D * (L / 2), D, false);
              Decal = LayDecal(End, S, Ground + D * (L / 2), D, true);
              if (!Decal)
                return Result;
              Info = End;
            }
            Q = Ground + D * (L / 2);
          }
          break;
        }
      }
      if (AStrict && RbOnWater(*Gen, Q, D, S * Length(Info))) {
        Result = false;
      }
      LastInfo = Info;
      LastReversed = R;
      C = Q;
      if (Single(++Laid) > cDecalsPerUnit * SegmentLength) {
        DebugLog(Format("PutRoadDecals \"%s\": segment %d of length %g took %d decals without reaching its point; the road "
                        "stops there",
                        ASetName, Segment, Double(SegmentLength), Laid));
        return Result;
      }
      if (Closing && Info == End)
        break;
      const Single ToEnd = Vec3DistanceXZ(Q, T);
      if (IsLast && EndBound) {
        Closing = ToEnd < S * Set->CriticalDist + S * Length(End) || ToEnd < S * Length(Info);
        continue;
      }
      if (!(Vec3DistanceXZ(C, T) > S * Length(Info)))
        break;
    }
    PlacedDecals.push_back(Decal);
    PlacedInfos.push_back(LastInfo);
    PlacedFlags.push_back(LastReversed ? 1 : 0);
  }
  return Result;
}
