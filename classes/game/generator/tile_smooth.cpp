// tile_smooth.cpp - SmoothTiles rules and the smoothing pass.
#include "game/generator/tile_smooth.h"

#include <cstdlib>

#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

const TXTerrainSet* TsCurrentTerrainSet(const TXTileSmoothList& AList)
{
  const TXSeasonSet* Set = AList.SeasonSet ? AList.SeasonSet() : nullptr;
  return Set ? Set->GetCurrentTerrainSet() : nullptr;
}

// The last position of AName in the chain, -1 when absent.
Integer TsLastPosition(const TXTileSmooth& ARule, const String& AName)
{
  for (Integer I = ARule.Count() - 1; I >= 0; --I)
    if (ARule.Chain[size_t(I)].TileName == AName)
      return I;
  return -1;
}

} // namespace

bool TXTileSmoothList::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return true;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && LoadFromStream(Stream.get());
}

bool TXTileSmoothList::LoadFromStream(TStream* AStream)
{
  Clear();
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  for (int S = 0; S < Document.Count(); ++S) {
    TXTileSmooth* Rule = AddRule();
    if (const TQVRParserStruct* Chain = Document.Section(S)->FindKey("SmoothTiles"))
      for (int I = 0; I < Chain->Count(); ++I)
        Rule->Chain.push_back({-1, Chain->Items(I)->GetStringValue("TileName")});
  }
  Resolve();
  return true;
}

void TXTileSmoothList::Resolve()
{
  const TXTerrainSet* Terrain = TsCurrentTerrainSet(*this);
  for (const auto& Rule : FItems)
    for (TXTileCover& Entry : Rule->Chain)
      Entry.TileIndex = Terrain ? Terrain->IndexOfTileBlock(Entry.TileName) : -1;
}

TXTileSmoothList::TPair TXTileSmoothList::ResolvePair(Integer ATileA, Integer ATileB) const
{
  const TXTerrainSet* Terrain = TsCurrentTerrainSet(*this);
  if (!Terrain)
    return {};
  const TXTileBlock* BlockA = Terrain->GetTileBlock(ATileA);
  const TXTileBlock* BlockB = Terrain->GetTileBlock(ATileB);
  if (!BlockA || !BlockB)
    return {};
  const String& NameA = BlockA->TileBlockName;
  const String& NameB = BlockB->TileBlockName;
  const TXTileSmooth* Best = nullptr;
  Integer BestA = -1, BestB = -1, BestD = 0;
  for (const auto& Rule : FItems) {
    const Integer PA = TsLastPosition(*Rule, NameA), PB = TsLastPosition(*Rule, NameB);
    if (PA < 0 || PB < 0)
      continue;
    const Integer D = std::abs(PA - PB);
    if (!Best || D < BestD) {
      Best = Rule.get();
      BestA = PA;
      BestB = PB;
      BestD = D;
    }
  }
  // Why d = 0 is left alone too: two blocks of one name stand on one position, and the entry after
  // it may not exist.
  if (!Best || BestD <= 1)
    return {};
  TPair Result;
  if (BestA > BestB)
    Result.A = Best->Chain[size_t(BestB + 1)].TileIndex;
  else
    Result.B = Best->Chain[size_t(BestA + 1)].TileIndex;
  return Result;
}

void TXTileSmoothList::SmoothPass(Integer AX0, Integer AY0, Integer AX1, Integer AY1, const TXTileGridRef& ATiles,
                                  Integer APasses) const
{
  const auto Pair = [&](Byte& A, Byte& B) {
    if (A == B)
      return;
    const TPair P = ResolvePair(A, B);
    if (P.A >= 0)
      A = Byte(P.A);
    if (P.B >= 0)
      B = Byte(P.B);
  };
  for (Integer Pass = 0; Pass < APasses; ++Pass) {
    for (Integer X = AX0; X < AX1; ++X)
      for (Integer Y = AY0; Y <= AY1; ++Y)
        Pair(ATiles.At(X, Y), ATiles.At(X + 1, Y));
    for (Integer Y = AY0; Y < AY1; ++Y)
      for (Integer X = AX0; X <= AX1; ++X)
        Pair(ATiles.At(X, Y), ATiles.At(X, Y + 1));
  }
}
