/*
 * Translates a tile index from one season's terrain set to the current season's, through a list of
 * entries that name a texture for each season. SeasonTileIndex goes from index to block name, to
 * the entry, to the texture name for the current season, and back to an index in the current set.
 * A step that finds nothing returns the tile unchanged. Loading appends to the list, so a caller
 * wanting only the new entries calls Clear first.
 */
#include "game/terrain/tile_season.h"

#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

const String& TXTileSeason::GetSeasonTexture(Byte ASeason) const
{
  // Static, so that the reference returned for an unknown season stays valid after the call.
  static const String None;
  switch (ASeason) {
    case 0: return Summer;
    case 1: return Autumn;
    case 2: return Winter;
    case 3: return Spring;
    default: return None;
  }
}

Integer TXTileSeason::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return 0;
  TexName = ANode->GetValue("TexName");
  Summer = ANode->GetValue("Summer");
  Autumn = ANode->GetValue("Autumn");
  Winter = ANode->GetValue("Winter");
  Spring = ANode->GetValue("Spring");
  return 0;
}

TXTileSeasonLibrary::TXTileSeasonLibrary() = default;

TXTileSeasonLibrary::~TXTileSeasonLibrary() = default;

const TMetaClass& TXTileSeasonLibrary::StaticClass()
{
  static const TMetaClass M("TXTileSeasonLibrary", &TPersistent::StaticClass(), FactoryOf<TXTileSeasonLibrary>());
  return M;
}

void TXTileSeasonLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXTileSeasonLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXTileSeasonLibrary::Assign(const TXTileSeasonLibrary& ASource)
{
  if (&ASource == this)
    return;
  FItems.clear();
  // Each entry is copied by value into a new one, so the two libraries share no entries.
  for (const auto& Item : ASource.FItems)
    *Add() = *Item;
  FFileName = ASource.FFileName;
}

TXTileSeason* TXTileSeasonLibrary::Add()
{
  FItems.push_back(std::make_unique<TXTileSeason>());
  return FItems.back().get();
}

TXTileSeason* TXTileSeasonLibrary::Get(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

TXTileSeason* TXTileSeasonLibrary::FindByName(const String& AName) const
{
  // Searching backwards lets a later entry override an earlier one of the same name, so a file
  // loaded second takes precedence.
  for (Integer I = Count() - 1; I >= 0; --I)
    if (SameText(FItems[size_t(I)]->TexName, AName))
      return FItems[size_t(I)].get();
  return nullptr;
}

void TXTileSeasonLibrary::Delete(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    FItems.erase(FItems.begin() + AIndex);
}

void TXTileSeasonLibrary::Clear()
{
  while (!FItems.empty())
    FItems.pop_back();
}

void TXTileSeasonLibrary::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream.get());
  FFileName = AFileName;
}

void TXTileSeasonLibrary::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    return;
  // Every top-level section becomes an entry, even one without a TexName.
  for (int S = 0; S < Document.Count(); ++S)
    Add()->LoadFromParserStruct(Document.Section(S));
}

Integer SeasonTileIndex(const TXSeasonSet& ASet, const TXTileSeasonLibrary* ALibrary, Byte AFromSeason, Integer ATile)
{
  if (AFromSeason == ASet.CurrentSeason() || !ALibrary)
    return ATile;
  const TXTerrainSet* From = ASet.GetTerrainSet(AFromSeason);
  const TXTerrainSet* Current = ASet.GetCurrentTerrainSet();
  // An index outside the old set has no block of its own (the set would answer its default block).
  if (!From || !Current || ATile < 0 || ATile >= From->GetCount())
    return ATile;
  const TXTileBlock* Block = From->GetTileBlock(ATile);
  if (!Block)
    return ATile;
  const TXTileSeason* Entry = ALibrary->FindByName(Block->TileBlockName);
  if (!Entry)
    return ATile;
  // The entry was found in any case, but this name must match a block of the current set exactly,
  // because IndexOfTileBlock compares exact names.
  const String& Name = Entry->GetSeasonTexture(ASet.CurrentSeason());
  if (Name.empty())
    return ATile;
  // A tile record keeps a byte per corner: a counterpart beyond it counts as none.
  const Integer Index = Current->IndexOfTileBlock(Name);
  // If tile 3 has its counterpart at index 7, the result is 7; with the counterpart at 300, or
  // absent, it stays 3.
  return Index >= 0 && Index <= 255 ? Index : ATile;
}
