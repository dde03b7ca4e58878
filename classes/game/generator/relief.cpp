// relief.cpp - the generator's relief: midpoint displacement plus a cellular hill field, both
// normalised per local set and region, mixed, then warped and eroded. The draws come in the order
// of the stages.
#include <algorithm>
#include <cmath>

#include "game/generator/map_generator.h"

namespace {

// The sample range [First, Last) of cell ACell along an axis of AExtent samples split into AN cells.
struct TRlSpan
{
  Integer First = 0, Last = 0;
};

TRlSpan RlCellSpan(Integer ACell, Integer AFirstCell, Integer AN, Integer AExtent)
{
  const Int64 K = ACell - AFirstCell;
  return {Integer(K * AExtent / AN), Integer((K + 1) * AExtent / AN)};
}

} // namespace

void TXMapGenerator::BaseReliefStage()
{
  const Integer S = FParams->Size;
  if (BaseRelief.Side < S + 1 || S < 1)
    return;
  std::fill(BaseRelief.Data.begin(), BaseRelief.Data.end(), 0.0f);
  Single Amp = FParams->InitialAmplitude;
  BaseRelief(0, 0) = RandomSym(Amp);
  BaseRelief(0, S) = RandomSym(Amp);
  BaseRelief(S, 0) = RandomSym(Amp);
  BaseRelief(S, S) = RandomSym(Amp);
  for (Integer Step = S; Step > 1; Step /= 2) {
    const Integer Half = Step / 2;
    for (Integer BX = 0; BX < S / Step; ++BX)
      for (Integer BY = 0; BY < S / Step; ++BY) {
        const Integer X0 = BX * Step, Y0 = BY * Step, X1 = X0 + Step, Y1 = Y0 + Step;
        Single& Centre = BaseRelief(X0 + Half, Y0 + Half);
        Centre = Single((Double(BaseRelief(X0, Y0)) + BaseRelief(X1, Y0) + BaseRelief(X0, Y1) + BaseRelief(X1, Y1)) / 4);
        Centre = Centre + RandomSym(Amp);
      }
    for (Integer F = 0; F <= 2 * S / Step; ++F)
      for (Integer G = 0; G <= 2 * S / Step; ++G) {
        if ((F + G) % 2 == 0)
          continue;
        const Integer X = F * Half, Y = G * Half;
        Double Sum = BaseRelief(X, Y);
        Integer Count = 0;
        const auto Add = [&](Integer AX, Integer AY) {
          if (AX >= 0 && AX <= S && AY >= 0 && AY <= S) {
            Sum += BaseRelief(AX, AY);
            ++Count;
          }
        };
        Add(X - Half, Y);
        Add(X + Half, Y);
        Add(X, Y - Half);
        Add(X, Y + Half);
        const Single Draw = RandomSym(Amp);
        BaseRelief(X, Y) = Single(Draw + Sum / std::max(Count, 1));
      }
    Amp = Amp * FParams->Sharpness;
  }
}

void TXMapGenerator::HillPointsStage()
{
  HillPoints.clear();
  const Integer A = GenWidth, B = GenHeight, N = std::max(FParams->CellCount, 1), F = FParams->FirstCell;
  Double Carry = 0;
  for (Integer CX = F; CX <= FParams->LastCell; ++CX)
    for (Integer CY = F; CY <= FParams->LastCell; ++CY) {
      const TXTerrainLocalParamsItem* Item = CellItem(CX, CY);
      if (SetIndex(Item) < 0)
        continue;
      const Double X0 = Double(A) * (CX - F) / N, Y0 = Double(B) * (CY - F) / N;
      const Double V = Double(A) * Item->HillPointsDensity * B / (Double(N) * N) + Carry;
      const Int64 Count = Int64(std::floor(V));
      Carry = V - std::trunc(V);
      for (Int64 I = 0; I < Count; ++I) {
        const Single X = Single(Double(RandomInt(A)) / N + X0);
        const Single Y = Single(Double(RandomInt(B)) / N + Y0);
        HillPoints.push_back({X, Y, 0});
      }
    }
}

void TXMapGenerator::MergeHillPoints()
{
  const auto SetOf = [this](const TVector3f& P) {
    return SetIndexAtSample(Integer(std::floor(P[0])), Integer(std::floor(P[1])));
  };
  for (Integer I = Integer(HillPoints.size()) - 1; I >= 0; --I)
    for (Integer J = Integer(HillPoints.size()) - 1; J > I; --J) {
      const Integer K = SetOf(HillPoints[size_t(I)]);
      // Why a point in a cell without a set stays apart: there is no CriticalPointsDist to merge by.
      if (K < 0 || K != SetOf(HillPoints[size_t(J)]))
        continue;
      const TVector3f& P = HillPoints[size_t(I)];
      const TVector3f& Q = HillPoints[size_t(J)];
      const Double D = std::sqrt(Double(P[0] - Q[0]) * (P[0] - Q[0]) + Double(P[1] - Q[1]) * (P[1] - Q[1]) +
                                 Double(P[2] - Q[2]) * (P[2] - Q[2]));
      if (FLocalParams->GetItem(K)->CriticalPointsDist > D) {
        HillPoints[size_t(I)] = {(P[0] + Q[0]) / 2, (P[1] + Q[1]) / 2, (P[2] + Q[2]) / 2};
        HillPoints.erase(HillPoints.begin() + J);
        break;
      }
    }
}

void TXMapGenerator::HillHeightsStage()
{
  std::fill(ItemMin.begin(), ItemMin.end(), -1.0f);
  for (TVector3f& P : HillPoints) {
    const Integer K = SetIndexAtSample(Integer(std::floor(P[0])), Integer(std::floor(P[1])));
    // Why skipped: a cell without a set has no HillsHeightFactor to raise.
    if (K < 0)
      continue;
    if (ItemMin[size_t(K)] < 0) {
      P[2] = 1.0f;
      ItemMin[size_t(K)] = 1.0f;
    } else {
      P[2] = Single(std::pow(Double(FLocalParams->GetItem(K)->HillsHeightFactor), Double(RandomFloat())));
    }
  }
}

namespace {

// The two nearest hill points of a sample: the least distance and the next (equal when two tie),
// and the height factor of the nearest, the one later in the list on a tie.
struct TRlNearest
{
  Double D1 = 2147483648.0, D2 = 2147483648.0;
  Integer Index = -1;
  Single Z = 0;
  void Offer(Double AD, Integer AIndex, Single AZ)
  {
    if (AD < D1 || (AD == D1 && AIndex > Index)) {
      D2 = D1;
      D1 = AD;
      Index = AIndex;
      Z = AZ;
    } else if (AD < D2) {
      D2 = AD;
    }
  }
};

Double RlDistance2(const TVector3f& P, Integer AX, Integer AY)
{
  const Double DX = Double(P[0]) - AX, DY = Double(P[1]) - AY;
  return DX * DX + DY * DY;
}

} // namespace

void TXMapGenerator::HillFieldBrute()
{
  for (Integer X = 0; X <= GenWidth; ++X)
    for (Integer Y = 0; Y <= GenHeight; ++Y) {
      TRlNearest Near;
      for (Integer I = Integer(HillPoints.size()) - 1; I >= 0; --I)
        Near.Offer(RlDistance2(HillPoints[size_t(I)], X, Y), I, HillPoints[size_t(I)][2]);
      HillField(X, Y) = Single((Near.D2 - Near.D1) * Near.Z);
    }
}

void TXMapGenerator::HillFieldStage()
{
  const Integer A = GenWidth, B = GenHeight, P = Integer(HillPoints.size());
  if (HillField.Side < std::max(A, B) + 1)
    return;
  if (P < 8) {
    HillFieldBrute();
    return;
  }
  // Why buckets: the nearest two points are found in the rings of buckets around a sample, so the
  // work grows with the samples, not with samples times points; the result is the plain search's.
  const Integer Bucket = std::max(1, Integer(std::sqrt(Double(A + 1) * (B + 1) / P * 2)));
  const Integer GX = (A + Bucket) / Bucket + 1, GY = (B + Bucket) / Bucket + 1;
  std::vector<std::vector<Integer>> Buckets(size_t(GX) * size_t(GY));
  const auto BucketOf = [&](Single AValue, Integer ACount) {
    return std::clamp(Integer(std::floor(AValue / Bucket)), 0, ACount - 1);
  };
  for (Integer I = 0; I < P; ++I)
    Buckets[size_t(BucketOf(HillPoints[size_t(I)][0], GX)) * size_t(GY) + size_t(BucketOf(HillPoints[size_t(I)][1], GY))]
        .push_back(I);
  const auto Visit = [&](TRlNearest& ANear, Integer ABX, Integer ABY, Integer AX, Integer AY) {
    if (ABX < 0 || ABY < 0 || ABX >= GX || ABY >= GY)
      return;
    for (Integer I : Buckets[size_t(ABX) * size_t(GY) + size_t(ABY)])
      ANear.Offer(RlDistance2(HillPoints[size_t(I)], AX, AY), I, HillPoints[size_t(I)][2]);
  };
  for (Integer X = 0; X <= A; ++X)
    for (Integer Y = 0; Y <= B; ++Y) {
      TRlNearest Near;
      const Integer CX = X / Bucket, CY = Y / Bucket;
      for (Integer Ring = 0; Ring <= std::max(GX, GY); ++Ring) {
        // Every point of this ring lies at least (Ring - 1) buckets away; one more unit of margin
        // keeps rounding out of the decision.
        const Double Low = Double(std::max(Ring - 1, 0)) * Bucket;
        if (Ring > 1 && Low * Low > Near.D2 + 1)
          break;
        if (Ring == 0) {
          Visit(Near, CX, CY, X, Y);
          continue;
        }
        for (Integer D = -Ring; D <= Ring; ++D) {
          Visit(Near, CX + D, CY - Ring, X, Y);
          Visit(Near, CX + D, CY + Ring, X, Y);
        }
        for (Integer D = -Ring + 1; D <= Ring - 1; ++D) {
          Visit(Near, CX - Ring, CY + D, X, Y);
          Visit(Near, CX + Ring, CY + D, X, Y);
        }
      }
      HillField(X, Y) = Single((Near.D2 - Near.D1) * Near.Z);
    }
}

// Both normalisations walk the regions (3 x 3 with borders, the map alone without), take each set's
// range over its cells' samples, then rescale those samples.
namespace {

template <class FSpan, class FApply>
void RlNormalize(TXMapGenerator& AGen, TXGenGrid<Single>& AGrid, FSpan ASpan, FApply AApply)
{
  const TXGlobalParams& P = *AGen.GlobalParams();
  const Integer R = std::clamp(P.CellsResolution, 1, cGenMaxCellsResolution);   // the cell grid's R
  const Integer RegionFirst = AGen.BordersEnabled ? 0 : 1, RegionLast = AGen.BordersEnabled ? 2 : 1;
  for (Integer RX = RegionFirst; RX <= RegionLast; ++RX)
    for (Integer RY = RegionFirst; RY <= RegionLast; ++RY) {
      std::fill(AGen.ItemMin.begin(), AGen.ItemMin.end(), 3.4e38f);
      std::fill(AGen.ItemMax.begin(), AGen.ItemMax.end(), -3.4e38f);
      const auto ForCells = [&](auto AVisit) {
        for (Integer CX = RX * R; CX < RX * R + R; ++CX)
          for (Integer CY = RY * R; CY < RY * R + R; ++CY) {
            const TXTerrainLocalParamsItem* Item = AGen.CellItem(CX, CY);
            const Integer K = Item ? AGen.LocalParams()->IndexOf(Item) : -1;
            if (K < 0)
              continue;
            const TRlSpan SX = ASpan(CX, true), SY = ASpan(CY, false);
            for (Integer X = SX.First; X < SX.Last; ++X)
              for (Integer Y = SY.First; Y < SY.Last; ++Y)
                AVisit(*Item, size_t(K), AGrid(X, Y));
          }
      };
      ForCells([&](const TXTerrainLocalParamsItem&, size_t K, Single& V) {
        AGen.ItemMin[K] = std::min(AGen.ItemMin[K], V);
        AGen.ItemMax[K] = std::max(AGen.ItemMax[K], V);
      });
      ForCells([&](const TXTerrainLocalParamsItem& AItem, size_t K, Single& V) {
        AApply(AItem, AGen.ItemMin[K], AGen.ItemMax[K], V);
      });
    }
}

} // namespace

void TXMapGenerator::NormalizeBaseRelief()
{
  const Integer N = std::max(FParams->CellCount, 1), F = FParams->FirstCell;
  RlNormalize(
      *this, BaseRelief,
      [&](Integer ACell, bool AX) { return RlCellSpan(ACell, F, N, AX ? GenWidth : GenHeight); },
      [](const TXTerrainLocalParamsItem& AItem, Single AMin, Single AMax, Single& V) {
        if (!(Double(AItem.MaxHeight) - AItem.MinHeight > 0.000001))
          return;
        // A flat range has no scale: it takes the bottom of the set's heights.
        V = AMax > AMin ? Single(AItem.MinHeight + (Double(AItem.MaxHeight) - AItem.MinHeight) * (Double(V) - AMin) /
                                                       (Double(AMax) - AMin))
                        : AItem.MinHeight;
      });
}

void TXMapGenerator::NormalizeHillField()
{
  const Integer N = std::max(FParams->CellCount, 1), F = FParams->FirstCell, L = FParams->LastCell;
  RlNormalize(
      *this, HillField,
      [&](Integer ACell, bool AX) {
        const Integer Extent = AX ? GenWidth : GenHeight;
        TRlSpan Span = RlCellSpan(ACell, F, N, Extent);
        if (ACell == L)
          Span.Last = Extent + 1;
        return Span;
      },
      [](const TXTerrainLocalParamsItem& AItem, Single AMin, Single AMax, Single& V) {
        // A set without hills (or with a flat field) has none: its field is 0.
        V = AMax > AMin ? Single(AItem.MaxHillsHeight * (Double(V) - AMin) / (Double(AMax) - AMin)) : 0.0f;
      });
}

void TXMapGenerator::MixStage()
{
  for (Integer X = 0; X <= GenWidth; ++X) {
    const Integer CX = UniformCell(X, GenWidth);
    for (Integer Y = 0; Y <= GenHeight; ++Y) {
      const TXTerrainLocalParamsItem* Item = CellItem(CX, UniformCell(Y, GenHeight));
      if (!Item)
        continue;
      BaseRelief(X, Y) = BaseRelief(X, Y) * Item->GlobalMixFactor + HillField(X, Y) * Item->LocalMixFactor;
    }
  }
}

void TXMapGenerator::CopyReliefToHeights()
{
  for (Integer X = 0; X < GenWidth; ++X)
    for (Integer Y = 0; Y < GenHeight; ++Y)
      Heights(X, Y) = BaseRelief(X, Y);
}

void TXMapGenerator::DisplacementStage()
{
  const Integer Far = 3 * FParams->Size + 2;
  const Integer XEnd = std::min({Far, GenWidth + Margin, Heights.Side}), YEnd = std::min({Far, GenHeight + Margin, Heights.Side});
  std::vector<Integer> CellY(static_cast<size_t>(std::max(YEnd, 0)));
  for (Integer Y = 0; Y < YEnd; ++Y)
    CellY[size_t(Y)] = MapToCell(0, Y).Y;
  for (Integer X = 0; X < XEnd; ++X)
    for (Integer Y = 0, CX = MapToCell(X, 0).X; Y < YEnd; ++Y) {
      const TXTerrainLocalParamsItem* Item = CellItem(CX, CellY[size_t(Y)]);
      const Single Radius = Item ? Item->OffsetRadius : 0.0f;
      OffsetX(X, Y) = (RandomFloat() - 0.5f) * Radius;
      OffsetY(X, Y) = (RandomFloat() - 0.5f) * Radius;
    }
}

void TXMapGenerator::WarpStage()
{
  const Integer AW = GenWidth + Margin, BH = GenHeight + Margin;
  TXGenGrid<Single>& T = FWarpSource;
  T.Allocate(Heights.Side, 0.0f);
  for (Integer X = 0; X < AW; ++X)
    for (Integer Y = 0; Y < BH; ++Y)
      T(X, Y) = Heights(X, Y);
  for (Integer Y = 0; Y < BH; ++Y)
    for (Integer X = 0; X < AW; ++X) {
      const Single SX = X + OffsetX(X, Y), SY = Y + OffsetY(X, Y);
      if (!(SX >= 0 && SX < AW - 1 && SY >= 0 && SY < BH - 1))
        continue;
      const Integer X0 = Integer(std::floor(SX)), Y0 = Integer(std::floor(SY));
      const Single FX = SX - X0, FY = SY - Y0;
      const Single VA = T(X0, Y0) + (T(X0 + 1, Y0) - T(X0, Y0)) * FX;
      const Single VB = T(X0, Y0) + (T(X0, Y0 + 1) - T(X0, Y0)) * FY;
      Heights(X, Y) = VA + (VB - VA) * 0.5f;
    }
}

void TXMapGenerator::ErosionStage()
{
  Integer Passes = 0;
  for (Integer CX = FParams->FirstCell; CX <= FParams->LastCell; ++CX)
    for (Integer CY = FParams->FirstCell; CY <= FParams->LastCell; ++CY)
      if (const TXTerrainLocalParamsItem* Item = CellItem(CX, CY))
        Passes = std::max(Passes, Item->SmoothPasses);
  const Integer AW = GenWidth + Margin, BH = GenHeight + Margin;
  std::vector<Integer> CellX(static_cast<size_t>(AW)), CellY(static_cast<size_t>(BH));
  for (Integer X = 0; X < AW; ++X)
    CellX[size_t(X)] = MapToCell(X, 0).X;
  for (Integer Y = 0; Y < BH; ++Y)
    CellY[size_t(Y)] = MapToCell(0, Y).Y;
  // The eight neighbours in the order their differences are summed; inside the grid their offsets
  // from the vertex, at its edges each checked against the grid.
  constexpr Integer cNeighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  ptrdiff_t Offsets[8];
  for (Integer K = 0; K < 8; ++K)
    Offsets[K] = ptrdiff_t(cNeighbours[K][0]) * Heights.Side + cNeighbours[K][1];
  // One vertex against its Count neighbours. Why the selects: a difference at or below the level adds
  // +0 to the sum, which leaves it as it is (the sum is never -0), and the branch on the
  // difference's sign is the one the data decides at random.
  const auto Erode = [](Single* At, Single* const* ANear, Integer ACount, const TXTerrainLocalParamsItem& S) {
    const Single G = *At, Level = S.SmoothLevel;
    Single Sum = 0, DMax = -3.4e38f;
    for (Integer K = 0; K < ACount; ++K) {
      const Single Diff = G - *ANear[K];
      Sum += Diff > Level ? Diff : 0.0f;
      DMax = std::max(DMax, Diff);
    }
    Single O = 0;
    if (DMax > Level) {
      O = S.SmoothFactor * (DMax - Level);
      for (Integer K = 0; K < ACount; ++K) {
        Single& V = *ANear[K];
        const Single Diff = G - V;
        if (Diff > Level)
          V = V + Diff * O / Sum;
      }
    }
    *At = G - O;
  };
  for (Integer Pass = Passes - 1; Pass >= 0; --Pass)
    for (Integer X = 0; X < AW; ++X) {
      for (Integer Y = 0; Y < BH; ++Y) {
        const TXTerrainLocalParamsItem* S = CellItem(CellX[size_t(X)], CellY[size_t(Y)]);
        if (!S || Pass >= S->SmoothPasses)
          continue;
        Single* At = &Heights(X, Y);
        Single* Near[8];
        if (X > 0 && Y > 0 && X + 1 < AW && Y + 1 < BH) {
          for (Integer K = 0; K < 8; ++K)
            Near[K] = At + Offsets[K];
          Erode(At, Near, 8, *S);
        } else {
          Integer Count = 0;
          for (Integer K = 0; K < 8; ++K) {
            const Integer NX = X + cNeighbours[K][0], NY = Y + cNeighbours[K][1];
            if (NX >= 0 && NY >= 0 && NX < AW && NY < BH)
              Near[Count++] = At + Offsets[K];
          }
          Erode(At, Near, Count, *S);
        }
      }
    }
}

void TXMapGenerator::ComputeMinHeight()
{
  Single Min = 3.4e38f;
  for (Integer X = 0; X < GenWidth + Margin && X < Heights.Side; ++X)
    for (Integer Y = 0; Y < GenHeight + Margin && Y < Heights.Side; ++Y)
      Min = std::min(Min, Heights(X, Y));
  MinHeight = Min;
}

void TXMapGenerator::Relief()
{
  // Heights := 0 where any stage reaches (the rest of the grid is never read).
  for (Integer X = 0; X < std::min(GenWidth + Margin, Heights.Side); ++X)
    std::fill_n(&Heights(X, 0), std::min(GenHeight + Margin, Heights.Side), 0.0f);
  BaseReliefStage();
  HillPointsStage();
  MergeHillPoints();
  HillHeightsStage();
  HillFieldStage();
  NormalizeBaseRelief();
  NormalizeHillField();
  MixStage();
  CopyReliefToHeights();
  DisplacementStage();
  WarpStage();
  ErosionStage();
  ComputeMinHeight();
}
