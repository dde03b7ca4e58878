#include "game/terrain/terrain.h"

#include <algorithm>

#include "game/terrain/height_field.h"
#include "game/terrain/terrain_grid.h"
#include "qvrbase/core/geometry.h"
#include "rtl/streams.h"

const TMetaClass& TXTerrain::StaticClass()
{
  static const TMetaClass M("TXTerrain", &TXTerrainBase::StaticClass(), FactoryOf<TXTerrain>(),
                            {IntegerProperty<TXTerrain>("Width", &TXTerrain::Width, &TXTerrain::SetWidth),
                             IntegerProperty<TXTerrain>("Height", &TXTerrain::Height, &TXTerrain::SetHeight)});
  return M;
}

TXTerrain::TXTerrain(TComponent* AOwner) : TXTerrainBase(AOwner), FTerrainData(std::make_unique<TXTerrainData>()),
    FHeightField(std::make_unique<TXHeightField>())
{
  SetVisibilityCulling(vcNone);
  Position()->SetPoint(0, 0, 0);
}

TXTerrain::~TXTerrain() = default;

void TXTerrain::SetSize(Integer AWidth, Integer AHeight)
{
  FTerrainData->SetSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
}

void TXTerrain::SetTerrainSet(TXTerrainSet* ASet)
{
  if (ASet)
    FTerrainSet = ASet;
}

void TXTerrain::Reset()
{
  Position()->SetPoint(0, 0, 0);
  SetSize(0, 0);
  FillTiles(0);
}

Single TXTerrain::GetHeightAt(Single AX, Single AZ) const
{
  const Single U = AX + Single(FTerrainData->Width() / 2), V = AZ + Single(FTerrainData->Height() / 2);
  if (!(U >= 0 && V >= 0 && U <= Single(FTerrainData->Width()) && V <= Single(FTerrainData->Height())))
    return 0;
  const Integer I = std::min(Integer(U), std::max(FTerrainData->Width() - 1, 0));
  const Integer J = std::min(Integer(V), std::max(FTerrainData->Height() - 1, 0));
  const Single FU = U - Single(I), FV = V - Single(J);
  const Single H00 = FTerrainData->GetGroundHeight(I, J), H10 = FTerrainData->GetGroundHeight(I + 1, J);
  const Single H01 = FTerrainData->GetGroundHeight(I, J + 1), H11 = FTerrainData->GetGroundHeight(I + 1, J + 1);
  return (H00 * (1 - FU) + H10 * FU) * (1 - FV) + (H01 * (1 - FU) + H11 * FU) * FV;
}

void TXTerrain::FillTiles(Byte ATile) { FTerrainData->FillTiles(ATile); }

void TXTerrain::RegenerateHeights() { FTerrainData->RegenerateHeights(); }

void TXTerrain::UpdateAll()
{
  for (Integer X = 0; X < FTerrainData->Width(); ++X)
    for (Integer Y = 0; Y < FTerrainData->Height(); ++Y) {
      TXCellInfo Info = FTerrainData->GetCellInfo(X, Y);
      Info.Changed = 1;
      FTerrainData->SetCellInfo(X, Y, Info);
    }
  for (Integer X = 0; X < FTerrainData->Width(); ++X)
    for (Integer Y = 0; Y < FTerrainData->Height(); ++Y) {
      UpdateCellCliff(X, Y);
      RefreshCellObjects(X, Y);
    }
}

// The cell objects are scene objects of the terrain's display; without it a changed cell keeps its
// changed flag until they are built.
void TXTerrain::UpdateCellCliff(Integer, Integer) {}

void TXTerrain::RefreshCellObjects(Integer, Integer) {}

void TXTerrain::RefreshBrushRing(Integer AX, Integer AY, Integer AR)
{
  for (Integer X = AX - AR - 1; X <= AX + AR + 1; ++X)
    for (Integer Y = AY - AR - 1; Y <= AY + AR + 1; ++Y) {
      if (!FTerrainData->ContainsVertex(X, Y))
        continue;
      const Integer CX = X + FTerrainData->Width() / 2, CY = FTerrainData->Height() / 2 - Y;
      TXCellInfo Info = FTerrainData->GetCellInfo(CX, CY);
      Info.Changed = 1;
      FTerrainData->SetCellInfo(CX, CY, Info);
      RefreshCellObjects(CX, CY);
    }
}

void TXTerrain::RaiseBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound)
{
  FTerrainData->RaiseHeights(AX, AY, ADelta, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::LowerBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound)
{
  FTerrainData->LowerHeights(AX, AY, ADelta, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::PlateauBrush(Integer AX, Integer AY, bool AApply, Byte AR, bool ARound)
{
  FTerrainData->PlateauHeights(AX, AY, AApply, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::SmoothBrush(Integer AX, Integer AY, Byte AR, bool ARound)
{
  FTerrainData->SmoothHeights(AX, AY, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::RandomHeightBrush(Integer AX, Integer AY, Single AAmplitude, Byte AR, bool ARound)
{
  FTerrainData->RandomHeights(AX, AY, AAmplitude, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

// ---- Painting

Integer TXTerrain::GetLevelAt(Integer A, Integer B) const { return FTerrainData->GetLevelAt(A, B); }

Byte TXTerrain::GetRampFlagAt(Integer A, Integer B) const { return FTerrainData->GetRampFlagAt(A, B); }

void TXTerrain::Paint(TXPaintBrush& ABrush, bool AApply, Single AX, Single AY)
{
  TXTerrainData& D = *FTerrainData;
  const Integer CX = FloatRound(AX) + D.Width() / 2, CY = FloatRound(-AY) + D.Height() / 2;
  const Integer A = FloatFloor(2 * AX + Single(D.Width())), B = FloatFloor(Single(D.Height()) - 2 * AY);
  if (!AApply) {
    if (D.ContainsLevelPoint(A, B))
      ABrush.level = SaturateLevel(GetLevelAt(A, B) + Integer(ABrush.cliffApply) - 2);
    return;
  }
  TXLevelOperation Op;
  Op.A = A;
  Op.B = B;
  Op.Size = ABrush.size;
  Op.Round = ABrush.round;
  Op.CliffSet = ABrush.cliffBrush;
  Op.Selector = ABrush.cliffApply;
  if (ABrush.ramp) {
    Op.Size = 1;
    Op.Mode = lmRamp;
    Op.Target = 1;
    D.PlaceRamp(Op);
    for (Integer I = 2 * CX - 10; I <= 2 * CX + 10; ++I)
      for (Integer J = 2 * CY - 10; J <= 2 * CY + 10; ++J)
        ClearStrayRampFlags(I, J);
    for (Integer X = CX - 5; X <= CX + 5; ++X)
      for (Integer Y = CY - 5; Y <= CY + 5; ++Y)
        UpdateCellCliff(X, Y);
    return;
  }
  if (ABrush.tileBrush >= 0) {
    Op.Mode = lmTiles;
    Op.Target = ABrush.tileBrush;
    D.PaintTiles(Op);
  }
  if (ABrush.cliffBrush >= 0 && ABrush.waterBrush < 0) {
    Op.Mode = lmLevels;
    Op.Target = ABrush.level;
    D.PaintLevels(Op);
    AfterPaintPasses(CX, CY, Integer(ABrush.size) + 10, ABrush.cliffBrush);
  }
  if (ABrush.cliffBrush >= 0 && ABrush.waterBrush >= 0) {
    Op.Mode = lmWater;
    Op.Target = ABrush.waterBrush;
    Op.Level = ABrush.level;
    D.PaintWater(Op);
    AfterPaintPasses(CX, CY, Integer(ABrush.size) + 14, ABrush.cliffBrush);
  }
}

void TXTerrain::AfterPaintPasses(Integer ACX, Integer ACY, Integer AR, ShortInt ACliffSet)
{
  for (Integer I = 2 * ACX - 2 * AR; I <= 2 * ACX + 2 * AR; ++I)
      for (Integer J = 2 * ACY - 2 * AR; J <= 2 * ACY + 2 * AR; ++J)
        FTerrainData->RaiseShore(I, J, ACliffSet);
  for (Integer I = 2 * ACX - 2 * AR; I <= 2 * ACX + 2 * AR; ++I)
    for (Integer J = 2 * ACY - 2 * AR; J <= 2 * ACY + 2 * AR; ++J)
      ClearStrayRampFlags(I, J);
  for (Integer X = ACX - AR; X <= ACX + AR; ++X)
    for (Integer Y = ACY - AR; Y <= ACY + AR; ++Y)
      UpdateCellCliff(X, Y);
}

// One straight step: on the rows of the point's block across the step, the point's half-tile at
// ALevel and the next two toward its cell's inside one level lower (or higher), all flagged; the
// half-tile beyond them not rising above (below) them and the one behind the point not falling
// below (rising above) it.
bool TXTerrain::IsStraightRampPoint(Integer A, Integer B, Integer ALevel) const
{
  const TXTerrainData& D = *FTerrainData;
  for (Integer Axis = 0; Axis <= 1; ++Axis) {
    const Integer U = Axis == 0 ? A : B, V = Axis == 0 ? B : A;
    const Integer S = (U & 1) ? -1 : 1;
    const TXLevelSpan Rows = TerrainLevelBlock(V, 0);
    const auto Point = [&](Integer AU, Integer AV) { return Axis == 0 ? std::pair{AU, AV} : std::pair{AV, AU}; };
    for (Integer Dir = -1; Dir <= 1; Dir += 2) {
      bool Step = true;
      for (Integer R = Rows.Low; R <= Rows.High && Step; ++R) {
        const auto Level = [&](Integer AU) {
          const auto [PA, PB] = Point(AU, R);
          return D.ContainsLevelPoint(PA, PB) ? D.GetLevelAt(PA, PB) : 1000;
        };
        const auto Flagged = [&](Integer AU) {
          const auto [PA, PB] = Point(AU, R);
          return D.GetRampFlagAt(PA, PB) != 0;
        };
        Step = Level(U) == ALevel && Flagged(U);
        for (Integer K = 1; K <= 2 && Step; ++K)
          Step = Level(U + K * S) == ALevel + Dir && Flagged(U + K * S);
        const Integer Beyond = Level(U + 3 * S), Behind = Level(U - S);
        if (Step && Beyond != 1000)
          Step = Dir < 0 ? Beyond <= ALevel + Dir : Beyond >= ALevel + Dir;
        if (Step && Behind != 1000)
          Step = Dir < 0 ? Behind >= ALevel : Behind <= ALevel;
      }
      if (Step)
        return true;
    }
  }
  return false;
}

bool TXTerrain::IsRampPoint(Integer A, Integer B) const
{
  const TXTerrainData& D = *FTerrainData;
  if (!D.ContainsLevelPoint(A, B) || !D.GetRampFlagAt(A, B))
    return false;
  if (IsStraightRampPoint(A, B, D.GetLevelAt(A, B)))
    return true;
  const TXCellInfo Cell = D.GetCellInfo(A / 2, B / 2);
  const Integer Low = CellMinLevel(Cell);
  Integer Raised = 0;
  for (ShortInt L : Cell.Levels)
    Raised += L == Low + 1 ? 1 : 0;
  return Raised == 3;
}

bool TXTerrain::IsRampNeighbour(Integer A, Integer B) const
{
  if (!FTerrainData->ContainsLevelPoint(A, B))
    return true;
  const Integer SA = (A & 1) ? -1 : 1, SB = (B & 1) ? -1 : 1;
  for (Integer I = 0; I <= 3; ++I)
    for (Integer J = 0; J <= 3; ++J) {
      const bool Near = I <= 1 && J <= 1 && (I != 0 || J != 0);
      if ((Near || I == 3 || J == 3) && IsRampPoint(A + SA * I, B + SB * J))
        return true;
    }
  return false;
}

void TXTerrain::ClearStrayRampFlags(Integer A, Integer B)
{
  TXTerrainData& D = *FTerrainData;
  if (!D.ContainsLevelPoint(A, B) || !D.GetRampFlagAt(A, B))
    return;
  const Integer C = D.GetLevelAt(A, B), G = D.GetMinLevelAround(A, B);
  bool Stays = false;
  if (C == G + 1 || C == G)
    TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
      Stays = Stays || (C == G + 1 ? IsRampPoint(I, J) : IsRampNeighbour(I, J));
    });
  if (Stays)
    return;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!D.ContainsLevelPoint(I, J))
      return;
    TXCellInfo Info = D.GetCellInfo(I / 2, J / 2);
    Info.Ramps[(I & 1) * 2 + (J & 1)] = 0;
    Info.Changed = 1;
    D.SetCellInfo(I / 2, J / 2, Info);
  });
}

// ---- The terrain block

void TXTerrain::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  if (AStream->BytesLeft() < 4)
    throw ETerrainData("Terrain block: the stream ends before the borders flag");
  const Int64 Start = AStream->Position();
  const Integer Borders = AStream->ReadInteger();
  if (Borders > 0) {
    AStream->SetPosition(Start);
    throw ETerrainData("Terrain block: it holds terrain borders, which this program does not read");
  }
  FTerrainData->ReadFromStream(AStream);
  FWidth = FTerrainData->Width();
  FHeight = FTerrainData->Height();
  UpdateAll();
}

void TXTerrain::WriteToStream(TStream* AStream)
{
  if (!AStream)
    return;
  AStream->WriteInteger(0);   // no borders
  FTerrainData->WriteToStream(AStream);
}
