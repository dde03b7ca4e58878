// tiles.cpp - the generator's tiles: slopes, a weighted draw among the height zones' covers on blocks
// of 8 refined through 4, 2 and 1, then the angle zones on steep samples.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/map_generator.h"

namespace {

struct TTlVector
{
  Double X, Y, Z;
};

TTlVector TlSub(const TTlVector& A, const TTlVector& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }

TTlVector TlNormal(const TTlVector& V)
{
  const Double L = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
  return L > 0 ? TTlVector{V.X / L, V.Y / L, V.Z / L} : V;
}

TTlVector TlCross(const TTlVector& A, const TTlVector& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

// The slope of triangle P1 P2 P3 in degrees, 0..90.
Double TlSlope(const TTlVector& P1, const TTlVector& P2, const TTlVector& P3)
{
  const TTlVector N = TlNormal(TlCross(TlNormal(TlSub(P1, P3)), TlNormal(TlSub(P2, P3))));
  // |n x (0, 1, 0)| and n . (0, 1, 0).
  const Double Angle = std::atan2(std::sqrt(N.X * N.X + N.Z * N.Z), N.Y) * 180 / std::numbers::pi;
  return std::fabs(Angle > 90 ? 180 - Angle : Angle);
}

} // namespace

void TXMapGenerator::SlopesStage()
{
  const auto P = [this](Integer I, Integer J) { return TTlVector{Double(I), Double(Heights(I, J)), Double(J)}; };
  for (Integer X = 0; X < GenWidth; ++X)
    for (Integer Y = 0; Y < GenHeight; ++Y) {
      const Double One = TlSlope(P(X, Y), P(X + 1, Y + 1), P(X, Y + 1));
      const Double Two = TlSlope(P(X, Y), P(X + 1, Y + 1), P(X + 1, Y));
      Slopes(X, Y) = Single(std::max(One, Two));
    }
}

bool TXMapGenerator::DrawBlockTile(Integer ABX, Integer ABY, Integer ALength, TXGenGrid<Byte>& ATarget)
{
  const TXClimaticZoneItem* Zone = FClimaticZones->GetCurrent();
  if (!Zone)
    return false;
  const size_t Season = size_t(CurrentSeason());
  const Integer X0 = ABX * ALength, Y0 = ABY * ALength;
  const Integer X1 = std::min(X0 + ALength - 1, GenWidth), Y1 = std::min(Y0 + ALength - 1, GenHeight);
  Double Sum = 0;
  for (Integer X = X0; X <= X1; ++X)
    for (Integer Y = Y0; Y <= Y1; ++Y)
      Sum += Heights(X, Y);
  // Why len^2 also at the far edges: fewer samples there give the block a lower mean.
  const Single H = Single(Sum / (Double(ALength) * ALength) - MinHeight);
  for (const auto& HZone : Zone->HeightTileZonesCollection) {
    if (!(HZone->MinHeight < H && H < HZone->MaxHeight))
      continue;
    const TXTileCoverCollection& Covers = HZone->TileCovers;
    Single Total = 0;
    for (const auto& C : Covers)
      if (C->Covers[Season].TileIndex != -1)
        Total += C->Frequency;
    const Single T = Total * RandomFloat();
    Single S = 0;
    Integer Chosen = -1;
    for (Integer I = 0; I < Covers.Count(); ++I) {
      if (S >= T)
        break;
      Chosen = I;
      if (Covers.GetItem(I)->Covers[Season].TileIndex != -1)
        S += Covers.GetItem(I)->Frequency;
    }
    const TXTileCoverItem* Cover = Covers.GetItem(std::max(Chosen, 0));
    if (!Cover || Cover->Covers[Season].TileIndex == -1)
      continue;
    const Byte Tile = Byte(Cover->Covers[Season].TileIndex & 0xFF);
    for (Integer X = X0; X <= X1; ++X)
      for (Integer Y = Y0; Y <= Y1; ++Y)
        ATarget(X, Y) = Tile;
  }
  return true;
}

void TXMapGenerator::FirstTileLevel()
{
  if (FClimaticZones->Count() == 0)
    return;
  for (Integer BX = 0; BX <= GenWidth / 8; ++BX)
    for (Integer BY = 0; BY <= GenHeight / 8; ++BY)
      DrawBlockTile(BX, BY, 8, PrevTiles);
}

void TXMapGenerator::RefineTiles(Integer AParent, Integer ALength)
{
  if (!(0 < ALength && ALength < AParent) || FClimaticZones->Count() == 0)
    return;
  for (Integer BX = 0; BX <= GenWidth / ALength; ++BX)
    for (Integer BY = 0; BY <= GenHeight / ALength; ++BY) {
      if (RandomFloat() > FParams->TileChangeFactor) {
        const Integer X0 = BX * ALength, Y0 = BY * ALength;
        for (Integer X = X0; X <= std::min(X0 + ALength - 1, GenWidth); ++X)
          for (Integer Y = Y0; Y <= std::min(Y0 + ALength - 1, GenHeight); ++Y)
            Tiles(X, Y) = PrevTiles(X, Y);
      } else {
        DrawBlockTile(BX, BY, ALength, Tiles);
      }
    }
}

void TXMapGenerator::SlopeTiles()
{
  const TXClimaticZoneItem* Zone = FClimaticZones->GetCurrent();
  if (!Zone)
    return;
  const size_t Season = size_t(CurrentSeason());
  for (Integer X = 0; X <= GenWidth + Margin - 2; ++X)
    for (Integer Y = 0; Y <= GenHeight + Margin - 2; ++Y) {
      const Single S = Slopes(X, Y);
      for (const auto& A : Zone->AngleTileZonesCollection) {
        const Integer Tile = A->Covers[Season].TileIndex;
        if (Tile == -1 || !(A->MinAngle < S && S < A->MaxAngle))
          continue;
        if (RandomFloat() < A->Probability)
          Tiles(X, Y) = Byte(Tile & 0xFF);
      }
    }
}

void TXMapGenerator::TileStages()
{
  FirstTileLevel();
  RefineTiles(8, 4);
  PrevTiles.Data = Tiles.Data;
  RefineTiles(4, 2);
  PrevTiles.Data = Tiles.Data;
  RefineTiles(2, 1);
  SlopeTiles();
}
