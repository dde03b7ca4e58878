// global_forest.cpp - patterns on the global map: how a pattern's footprint lies on the grid, the
// fit and overlap tests and the cells placed patterns claim; the cover patterns scattered by tile
// and slope, and the forest drawn from the forest image with border patterns along its edges and
// along whatever is already taken.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/global_map_generator.h"
#include "game/players/player.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_services.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"

namespace {

// A pattern's game objects made as objects of a player.
class TGfPatternPlayer : public TXPatternPlayer
{
public:
  explicit TGfPatternPlayer(TXPlayer* APlayer) : FPlayer(APlayer) {}
  TQVRBaseSceneObject* CreateGameObject(const String& ARace, const String& ABase, const TVector3f& APosition) override
  {
    return FPlayer->CreateGameObject(ARace, ABase, APosition);
  }

private:
  TXPlayer* FPlayer;   // not owned
};

// An offset of a pattern's box turned about the vertical axis by AAngle, rounded.
struct TGfOffset
{
  Integer A, B;
};

TGfOffset GfTurn(Integer A, Integer B, Double AAngle)
{
  const Double C = std::cos(AAngle), S = std::sin(AAngle);
  return {Integer(std::nearbyint(A * C + B * S)), Integer(std::nearbyint(B * C - A * S))};
}

// The mask value of a box offset: 0 where the pattern covers the cell; non-zero outside the mask.
Byte GfMask(const TXPattern& APattern, Integer A, Integer B)
{
  return APattern.GetMaskByte(B + (APattern.Height - 1) / 2, A + (APattern.Width - 1) / 2);
}

// AVisit(a, b) for every offset of the pattern's box.
template <class F> void GfBox(const TXPattern& APattern, F AVisit)
{
  const Integer HA = (APattern.Width - 1) / 2, HB = (APattern.Height - 1) / 2;
  for (Integer A = -HA; A <= HA; ++A)
    for (Integer B = -HB; B <= HB; ++B)
      AVisit(A, B);
}

// AVisit(i, j) for every footprint cell of the pattern at cell (ACX, ACZ) turned by ARotation.
template <class F> void GfFootprint(const TXPattern& APattern, Integer ACX, Integer ACZ, Single ARotation, F AVisit)
{
  const Double Angle = 2 * std::numbers::pi - ARotation;
  GfBox(APattern, [&](Integer A, Integer B) {
    if (GfMask(APattern, A, B) != 0)
      return;
    const TGfOffset O = GfTurn(A, B, Angle);
    AVisit(ACX + O.A, ACZ + O.B);
  });
}

} // namespace

void TXGlobalMapGenerator::OccupyPatternCells(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation)
{
  GfFootprint(*APattern, ACX, ACZ, ARotation, [&](Integer I, Integer J) {
    if (I >= 0 && I < MapWidth && J >= 0 && J < MapHeight)
      OccupiedMask(I, J) = 1;
  });
}

void TXGlobalMapGenerator::SetForestPatternCells(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation)
{
  GfFootprint(*APattern, ACX, ACZ, ARotation, [&](Integer I, Integer J) {
    if (I >= 0 && I < MapWidth && J >= 0 && J < MapHeight)
      ForestMask(I, J) = 1;
  });
}

bool TXGlobalMapGenerator::PatternFits(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation) const
{
  bool Fits = true;
  GfBox(*APattern, [&](Integer A, Integer B) {
    if (!Fits)
      return;
    const TGfOffset O = GfTurn(A, B, ARotation);
    const Integer I = ACX + O.A, J = ACZ + O.B;
    if (I < 0 || I >= MapWidth || J < 0 || J >= MapHeight)
      Fits = false;
    else if (GfMask(*APattern, O.A, O.B) == 0 && OccupiedMask(I, J))
      Fits = false;
  });
  return Fits;
}

Single TXGlobalMapGenerator::PatternOverlapPercent(Integer ACX, Integer ACZ, const TXPattern* APattern, Single ARotation) const
{
  Integer Inside = 0, Taken = 0;
  GfFootprint(*APattern, ACX, ACZ, ARotation, [&](Integer I, Integer J) {
    if (I < 0 || I >= MapWidth || J < 0 || J >= MapHeight)
      return;
    ++Inside;
    Taken += OccupiedMask(I, J) ? 1 : 0;
  });
  // Why 0 for no cell inside: such a pattern covers nothing that is taken.
  return Inside > 0 ? Single(Taken) / Single(Inside) * 100 : 0;
}

void TXGlobalMapGenerator::StampPattern(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX, Single AZ,
                                        Single ARotation)
{
  TGfPatternPlayer Player(APlayer);
  APattern->Stand(APlayer ? &Player : nullptr, false, AX, AZ, ARotation);
  if (ADecalName.empty())
    return;
  TXDecalManager* Decals = FSite ? FSite->DecalManager() : nullptr;
  if (TXDecal* Decal = Decals ? Decals->AddDecal(ADecalName) : nullptr) {
    Decal->Position()->SetPoint(AX, 0, AZ);
    Decal->SetTexRollAngle(-Single(ARotation * 180 / std::numbers::pi));
  }
}

bool TXGlobalMapGenerator::PlacePatternIfFits(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX,
                                              Single AZ, Single ARotation)
{
  const Integer CX = Integer(std::floor(AX)) + MapWidth / 2, CZ = Integer(std::floor(AZ)) + MapHeight / 2;
  if (!PatternFits(CX, CZ, APattern, ARotation))
    return false;
  StampPattern(APlayer, APattern, ADecalName, AX, AZ, ARotation);
  OccupyPatternCells(CX, CZ, APattern, ARotation);
  return true;
}

bool TXGlobalMapGenerator::PlacePatternIfFree(TXPlayer* APlayer, TXPattern* APattern, const String& ADecalName, Single AX,
                                              Single AZ, Single ARotation, Single AMaxPercent)
{
  const Integer CX = Integer(std::floor(AX)) + MapWidth / 2, CZ = Integer(std::floor(AZ)) + MapHeight / 2;
  if (PatternOverlapPercent(CX, CZ, APattern, ARotation) > AMaxPercent)
    return false;
  StampPattern(APlayer, APattern, ADecalName, AX, AZ, ARotation);
  OccupyPatternCells(CX, CZ, APattern, ARotation);
  SetForestPatternCells(CX, CZ, APattern, ARotation);
  return true;
}

void TXGlobalMapGenerator::AddPatterns()
{
  DebugTimeLog("Adding patterns...");
  PatternCount = 0;
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J)
      for (const auto& Tile : GlobalCover) {
        if (Tile->TileIndex != TileMap(I, J))
          continue;
        for (const auto& Range : Tile->AngleRanges) {
          if (!Range->Holds(AngleMap(I, J)))
            continue;
          const Integer Count = Range->Patterns.Count();
          for (Integer Repeat = 0; Repeat < Count; ++Repeat) {
            // A draw of exactly 1.0 gives K = Count: no entry, nothing for this repetition.
            const Integer K = RandomInt(Count);
            const Single P = RandomFloat();
            const TXGlobalPattern* Entry = K < Count ? Range->Patterns.GetItem(K) : nullptr;
            if (!Entry || !(Entry->Frequency > P) || !Entry->PatternRef)
              continue;
            const Single DX = RandomFloat(), DZ = RandomFloat();
            const Single X = Single(I - MapWidth / 2) + DX, Z = Single(J - MapHeight / 2) + DZ;
            const Single R = Single(RandomInt(4) * std::numbers::pi / 2);
            const String Decal = Entry->DecalRef ? Entry->Decal : String();
            if (NoIntersect) {
              PatternCount += PlacePatternIfFits(ForestPlayer, Entry->PatternRef, Decal, X, Z, R) ? 1 : 0;
            } else {
              StampPattern(ForestPlayer, Entry->PatternRef, Decal, X, Z, R);
              ++PatternCount;
            }
          }
        }
      }
}

void TXGlobalMapGenerator::AddForest()
{
  DebugTimeLog("Adding forest...");
  ForestCount = 0;
  if (ForestPatterns.Count() == 0)
    return;
  if (!LoadBitmapFile(ForestMapFileName))
    throw Exception(ForestMapFileName + ": the forest image cannot be opened");
  // Why seeded from the key: the pattern lists pick from the process-wide generator, and the same
  // key must give the same forest.
  RandSeed = LongInt(RandKey);
  const Integer PW = BitMap.Width(), PH = BitMap.Height();
  const auto Green = [&](Integer X, Integer Y) {
    return X < 0 || Y < 0 || X >= PW || Y >= PH ? 0 : GlobalColorGreen(Integer(BitMap.GetPixel(X, Y)));
  };
  const auto Item = [&](Integer AColor) { return ForestPatterns.FindByGreen(GlobalColorGreen(AColor)); };
  const auto HasBorder = [](const TXColorPatternsItem* AItem) { return AItem && AItem->BorderPatterns.GetCount() > 0; };

  // Forest edges: a bordered item's pixel beside a pixel of no forest.
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      Integer X0 = 0, X1 = -1, Y0 = 0, Y1 = -1;
      CellPixelRange(I, J, X0, X1, Y0, Y1);
      bool Border = false;
      for (Integer Y = Y0; Y <= Y1 && !Border; ++Y)
        for (Integer X = X0; X <= X1 && !Border; ++X) {
          if (!HasBorder(Item(Integer(BitMap.GetPixel(X, Y)))))
            continue;
          for (Integer DX = -1; DX <= 1 && !Border; ++DX)
            for (Integer DY = -1; DY <= 1 && !Border; ++DY)
              Border = (DX || DY) && Green(X + DX, Y + DY) == 0;
        }
      if (Border)
        ForestBorderMask(I, J) = 1;
    }
  // Edges along what is taken: roads, rivers, towns and water.
  const auto CellHasBorderItem = [&](Integer I, Integer J) {
    bool Found = false;
    ForCellPixels(I, J, [&](Integer AColor) { return !(Found = HasBorder(Item(AColor))); });
    return Found;
  };
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      if (!OccupiedMask(I, J))
        continue;
      for (Integer DI = -1; DI <= 1; ++DI)
        for (Integer DJ = -1; DJ <= 1; ++DJ) {
          const Integer NI = I + DI, NJ = J + DJ;
          if ((DI || DJ) && NI >= 0 && NI < MapWidth && NJ >= 0 && NJ < MapHeight && !OccupiedMask(NI, NJ) &&
              CellHasBorderItem(NI, NJ))
            ForestBorderMask(NI, NJ) = 1;
        }
    }
  const auto Place = [&](TXPattern* APattern, Integer I, Integer J) {
    const Single R = Single(RandomInt(4) * std::numbers::pi / 2);
    ForestCount += PlacePatternIfFree(ForestPlayer, APattern, String(), Single(I - MapWidth / 2), Single(J - MapHeight / 2), R, 0)
                     ? 1
                     : 0;
  };
  // Border patterns on the border cells.
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      if (!ForestBorderMask(I, J))
        continue;
      TXPattern* Pattern = nullptr;
      ForCellPixels(I, J, [&](Integer AColor) {
        if (const TXColorPatternsItem* It = Item(AColor); HasBorder(It))
          if (const TXPatternFreq* Entry = It->BorderPatterns.PickRandom())
            Pattern = Entry->PatternRef;
        return Pattern == nullptr;
      });
      if (Pattern)
        Place(Pattern, I, J);
    }
  // The layers, each filling round the ones before.
  Integer Layers = 0;
  for (const auto& Each : ForestPatterns)
    Layers = std::max(Layers, Each->PatternLayers.Count());
  for (Integer N = 0; N < Layers; ++N)
    for (Integer I = 0; I < MapWidth; ++I)
      for (Integer J = 0; J < MapHeight; ++J) {
        if (ForestBorderMask(I, J))
          continue;
        TXPattern* Pattern = nullptr;
        ForCellPixels(I, J, [&](Integer AColor) {
          if (const TXColorPatternsItem* It = Item(AColor); It && It->PatternLayers.Count() > N)
            if (const TXPatternFreq* Entry = It->PatternLayers.GetItem(N)->PickPattern())
              Pattern = Entry->PatternRef;
          return Pattern == nullptr;
        });
        if (Pattern)
          Place(Pattern, I, J);
      }
}
