// generator_params.cpp - the generator's parameter files and the resolution of their names.
#include "game/generator/generator_params.h"

#include "game/generator/map_generator.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// The order is fixed: the same index picks the season's entry in a cover array, its light pattern
// list and the terrain set asked for in GpResolveCovers. The words are also part of the file
// format, both as prefixes of tile name keys and as the names of the light pattern lists, so
// changing one makes existing files lose those values.
const char* const GpSeasonKeys[cGenSeasonCount] = {"Summer", "Autumn", "Winter", "Spring"};

// Reads AStream into ADocument; false when it does not parse.
bool GpParse(TStream* AStream, TQVRParserEx& ADocument)
{
  // A null stream counts as a failed parse, so the loaders can pass on what they were given
  // without testing it.
  return AStream && ADocument.LoadFromStream(AStream);
}

// A missing file is no error; an unreadable or malformed one is.
template <class F> bool GpLoadFile(const String& AFileName, F ALoad)
{
  // ALoad does not run in this case, so the object keeps the values it had and the caller still
  // gets true. Only a file that exists can replace or empty the content.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return true;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && ALoad(Stream.get());
}

template <class F> bool GpSaveFile(const String& AFileName, F ASave)
{
  // The whole document is built in memory before the file is touched, so the file is handed over
  // in one piece and never filled key by key.
  TMemoryStream Memory;
  ASave(&Memory);
  return ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(Memory.Memory()), size_t(Memory.Size())));
}

// The children of list struct AKey of AParent, in order whatever their names.
template <class F> void GpForChildren(const TQVRParserStruct* AParent, std::string_view AKey, F AVisit)
{
  // A null parent or an absent list means no visits. The loaders rely on this: after a failed
  // parse they pass nullptr, and since they cleared their lists beforehand, they simply end up
  // empty.
  const TQVRParserStruct* List = AParent ? AParent->FindKey(AKey) : nullptr;
  if (!List)
    return;
  for (int I = 0; I < List->Count(); ++I)
    AVisit(List->Items(I));
}

// The index of the first item whose AField equals AName in any case, -1 when none.
template <class TItems, class TField> Integer GpIndexOfName(const TItems& AItems, TField AField, const String& AName)
{
  // The field comes in as a pointer to member, so one search serves items that keep their name in
  // Name, ItemName or LocalItemName. When several items share a name, the first one wins.
  for (size_t I = 0; I < AItems.size(); ++I)
    if (SameText((*AItems[I]).*AField, AName))
      return Integer(I);
  return -1;
}

// A list's current index once the item at ADeleted is gone: the same item, or -1 for the item itself.
Integer GpIndexAfterDelete(Integer ACurrent, Integer ADeleted)
{
  // With item 3 current, deleting item 1 gives 2, deleting item 5 leaves 3, and deleting item 3
  // gives -1. A current index of -1 stays -1, because a deleted index is at least 0.
  if (ACurrent == ADeleted)
    return -1;
  return ACurrent > ADeleted ? ACurrent - 1 : ACurrent;
}

void GpReadSeasonCovers(const TQVRParserStruct* AStruct, TXSeasonTileCovers& ACovers)
{
  for (Integer S = 0; S < cGenSeasonCount; ++S) {
    // The key is the season word joined to TileName, for example SummerTileName. Four such keys
    // sit side by side in the struct of one cover.
    ACovers[size_t(S)].TileName = AStruct->GetStringValue(String(GpSeasonKeys[S]) + "TileName");
    // The old index belonged to the old name. It stays -1 until GpResolveCovers looks the new name
    // up, so a loaded cover has no tile before the names are resolved.
    ACovers[size_t(S)].TileIndex = -1;
  }
}

void GpWriteSeasonCovers(TQVRParserStruct* AStruct, const TXSeasonTileCovers& ACovers)
{
  // Only names are written. TileIndex depends on the terrain sets in use and is worked out again
  // after loading.
  for (Integer S = 0; S < cGenSeasonCount; ++S)
    AStruct->SetValue(String(GpSeasonKeys[S]) + "TileName", ACovers[size_t(S)].TileName);
}

void GpResolveCovers(TXSeasonTileCovers& ACovers, const TXSeasonSet* ASet)
{
  for (Integer S = 0; S < cGenSeasonCount; ++S) {
    // Each season is looked up in its own terrain set, so one cover can hold four different
    // indices. Without a season set, or without a terrain set for that season, the index becomes
    // -1 and no index from an earlier set survives.
    const TXTerrainSet* Terrain = ASet ? ASet->GetTerrainSet(Byte(S)) : nullptr;
    ACovers[size_t(S)].TileIndex = Terrain ? Terrain->IndexOfTileBlock(ACovers[size_t(S)].TileName) : -1;
  }
}

} // namespace

// ---- global parameters

void TXGlobalParams::ReadSection(const TQVRParserStruct* S)
{
  // No key here passes the field's present value as a fallback, so a section replaces the whole
  // set of parameters and does not just change the keys it contains.
  Size = S->GetIntValue("Size");
  Sharpness = S->GetFloatValue("Sharpness");
  TileChangeFactor = S->GetFloatValue("TileChangeFactor");
  FrequencyFactor = S->GetFloatValue("FrequencyFactor");
  CellsResolution = S->GetIntValue("CellsResolution");
  FailStandCount = S->GetIntValue("FailStandCount");
  DefaultMapSize = S->GetIntValue("DefaultMapSize");
  TileSmoothPasses = S->GetIntValue("TileSmoothPasses");
  TileSmoothListFileName = S->GetStringValue("TileSmoothListFileName");
  CastlesFileName = S->GetStringValue("CastlesFileName");
  PatternPlayerName = S->GetStringValue("PatternPlayerName");
  PatternPlayerRace = S->GetStringValue("PatternPlayerRace");
  CastlePlayerName = S->GetStringValue("CastlePlayerName");
  CastlePlayerRace = S->GetStringValue("CastlePlayerRace");
  CastlePatternsPlayerName = S->GetStringValue("CastlePatternsPlayerName");
  CastlePatternsPlayerRace = S->GetStringValue("CastlePatternsPlayerRace");
  AddCastles = S->GetBoolValue("AddCastles");
  CastlePlateauFactor = S->GetFloatValue("CastlePlateauFactor");
  CastleType = S->GetStringValue("CastleType");
}

bool TXGlobalParams::LoadFromFile(const String& AFileName)
{
  return GpLoadFile(AFileName, [this](TStream* S) { return LoadFromStream(S); });
}

bool TXGlobalParams::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  // The fields are untouched when the text does not parse, because reading starts only after this
  // test.
  if (!GpParse(AStream, Document))
    return false;
  // Every section is read into the same fields, so the last one decides what remains. The owner is
  // told after each section and sees that section's values: with two sections of Size 128 and 256
  // it is called twice, first with 128 in place and then with 256.
  for (int I = 0; I < Document.Count(); ++I) {
    ReadSection(Document.Section(I));
    if (FOwner)
      FOwner->GlobalParamsSectionRead();
  }
  return true;
}

void TXGlobalParams::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  // One section is written however many were read, holding the values the fields have now. The
  // keys must match those in ReadSection, or a saved value is not found on the next load.
  TQVRParserStruct* S = Document.AddSection();
  S->SetIntValue("Size", Size);
  S->SetFloatValue("Sharpness", Sharpness);
  S->SetFloatValue("TileChangeFactor", TileChangeFactor);
  S->SetFloatValue("FrequencyFactor", FrequencyFactor);
  S->SetIntValue("CellsResolution", CellsResolution);
  S->SetIntValue("FailStandCount", FailStandCount);
  S->SetIntValue("DefaultMapSize", DefaultMapSize);
  S->SetIntValue("TileSmoothPasses", TileSmoothPasses);
  S->SetValue("TileSmoothListFileName", TileSmoothListFileName);
  S->SetValue("CastlesFileName", CastlesFileName);
  S->SetValue("PatternPlayerName", PatternPlayerName);
  S->SetValue("PatternPlayerRace", PatternPlayerRace);
  S->SetValue("CastlePlayerName", CastlePlayerName);
  S->SetValue("CastlePlayerRace", CastlePlayerRace);
  S->SetValue("CastlePatternsPlayerName", CastlePatternsPlayerName);
  S->SetValue("CastlePatternsPlayerRace", CastlePatternsPlayerRace);
  S->SetBoolValue("AddCastles", AddCastles);
  S->SetFloatValue("CastlePlateauFactor", CastlePlateauFactor);
  S->SetValue("CastleType", CastleType);
  Document.SaveToStream(AStream);
}

bool TXGlobalParams::SaveToFile(const String& AFileName) const
{
  return GpSaveFile(AFileName, [this](TStream* S) { SaveToStream(S); });
}

// ---- local parameter sets

TXTerrainLocalParamsItem* TXTerrainLocalParamsCollection::Add()
{
  auto& Item = FItems.emplace_back(std::make_unique<TXTerrainLocalParamsItem>());
  // Count already includes the new item here, so the first one is named Local0.
  Item->Name = "Local" + IntToStr(Count() - 1);
  Changed();
  return Item.get();
}

void TXTerrainLocalParamsCollection::Delete(Integer AIndex)
{
  // An index outside the list is ignored and the owner is not told, since its arrays still fit.
  if (AIndex < 0 || AIndex >= Count())
    return;
  // Zone presets and pattern covers keep the item pointers that ResolveReferences got from
  // FindByName. After items are removed here, or by Clear, Assign or a load, references have to be
  // resolved again before those pointers are used.
  FItems.erase(FItems.begin() + AIndex);
  Changed();
}

void TXTerrainLocalParamsCollection::Clear()
{
  FItems.clear();
  Changed();
}

Integer TXTerrainLocalParamsCollection::IndexOf(const TXTerrainLocalParamsItem* AItem) const
{
  // Compares addresses, not names, so it finds this very item even when another has the same name,
  // and gives -1 for an item of another collection.
  for (Integer I = 0; I < Count(); ++I)
    if (FItems[size_t(I)].get() == AItem)
      return I;
  return -1;
}

Integer TXTerrainLocalParamsCollection::IndexOfName(const String& AName) const
{
  return GpIndexOfName(FItems, &TXTerrainLocalParamsItem::Name, AName);
}

TXTerrainLocalParamsItem* TXTerrainLocalParamsCollection::FindByName(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I >= 0 ? FItems[size_t(I)].get() : nullptr;
}

void TXTerrainLocalParamsCollection::Assign(const TXTerrainLocalParamsCollection& ASource)
{
  // Without this test, assigning a collection to itself would clear the source before it is
  // copied.
  if (&ASource == this)
    return;
  FItems.clear();
  // Each item is copied into a new object, so later edits on one side do not reach the other. The
  // owner is told once, after the last copy, and so resizes its arrays only to the final count.
  for (const auto& Item : ASource.FItems)
    FItems.emplace_back(std::make_unique<TXTerrainLocalParamsItem>(*Item));
  Changed();
}

void TXTerrainLocalParamsCollection::Changed()
{
  // The owner keeps arrays with one element per item, so every change to the number of items has
  // to end here. A collection without an owner skips the step.
  if (FOwner)
    FOwner->ResizeItemArrays(Count());
}

bool TXTerrainLocalParamsCollection::LoadFromFile(const String& AFileName)
{
  return GpLoadFile(AFileName, [this](TStream* S) { return LoadFromStream(S); });
}

bool TXTerrainLocalParamsCollection::LoadFromStream(TStream* AStream)
{
  // Clearing comes before parsing, so a failed load leaves an empty collection and not the former
  // one. Changed still runs below, which brings the owner's arrays down to the same count of 0.
  FItems.clear();
  TQVRParserEx Document;
  const bool Parsed = GpParse(AStream, Document);
  GpForChildren(Parsed ? Document.Section(0) : nullptr, "LocalTerrainParams", [&](const TQVRParserStruct* C) {
    auto& Item = FItems.emplace_back(std::make_unique<TXTerrainLocalParamsItem>());
    // The item is already in the list, so an unnamed first entry becomes Local0 and an unnamed
    // third one Local2, as Add would name them.
    Item->Name = C->GetStringValue("Name", "Local" + IntToStr(Count() - 1));
    Item->HillPointsDensity = C->GetFloatValue("HillPointsDensity");
    Item->MaxHillsHeight = C->GetFloatValue("MaxHillsHeight");
    Item->HillsHeightFactor = C->GetFloatValue("HillsHeightFactor");
    Item->GlobalMixFactor = C->GetFloatValue("GlobalMixFactor");
    Item->LocalMixFactor = C->GetFloatValue("LocalMixFactor");
    Item->OffsetRadius = C->GetFloatValue("OffsetRadius");
    Item->SmoothLevel = C->GetFloatValue("SmoothLevel");
    Item->SmoothPasses = C->GetIntValue("SmoothPasses");
    // Here and at CriticalPointsDist the fallback is the value the new item was constructed with,
    // so files without these keys get the defaults of the item type.
    Item->SmoothFactor = C->GetFloatValue("SmoothFactor", Item->SmoothFactor);
    Item->MinHeight = C->GetFloatValue("MinHeight");
    Item->MaxHeight = C->GetFloatValue("MaxHeight");
    Item->CriticalPointsDist = C->GetFloatValue("CriticalPointsDist", Item->CriticalPointsDist);
  });
  Changed();
  return Parsed;
}

void TXTerrainLocalParamsCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* List = Document.AddSection()->ForceKey("LocalTerrainParams");
  for (const auto& Item : FItems) {
    // All entries are written under the same key, because GpForChildren reads them by position and
    // the item's real name is a value inside the entry.
    TQVRParserStruct* C = List->ForceKey("*");
    C->SetValue("Name", Item->Name);
    C->SetFloatValue("HillPointsDensity", Item->HillPointsDensity);
    C->SetFloatValue("MaxHillsHeight", Item->MaxHillsHeight);
    C->SetFloatValue("HillsHeightFactor", Item->HillsHeightFactor);
    C->SetFloatValue("GlobalMixFactor", Item->GlobalMixFactor);
    C->SetFloatValue("LocalMixFactor", Item->LocalMixFactor);
    C->SetFloatValue("OffsetRadius", Item->OffsetRadius);
    C->SetFloatValue("SmoothLevel", Item->SmoothLevel);
    C->SetIntValue("SmoothPasses", Item->SmoothPasses);
    C->SetFloatValue("SmoothFactor", Item->SmoothFactor);
    C->SetFloatValue("MinHeight", Item->MinHeight);
    C->SetFloatValue("MaxHeight", Item->MaxHeight);
    C->SetFloatValue("CriticalPointsDist", Item->CriticalPointsDist);
  }
  Document.SaveToStream(AStream);
}

bool TXTerrainLocalParamsCollection::SaveToFile(const String& AFileName) const
{
  return GpSaveFile(AFileName, [this](TStream* S) { SaveToStream(S); });
}

// ---- zone lists

TXHeightTileZoneItem* TXHeightTileZonesCollection::Add()
{
  TXHeightTileZoneItem* Item = TXGenList::Add();
  // Numbered after the insertion, so the first zone is HeightZone0. A loaded zone keeps this name
  // when its entry has none.
  Item->Name = "HeightZone" + IntToStr(Count() - 1);
  return Item;
}

TXPatternLocalZone* TXPatternLocalZonesList::FindByName(const String& ALocalItemName) const
{
  // An unknown name reaches GetItem as index -1.
  return GetItem(GpIndexOfName(FItems, &TXPatternLocalZone::LocalItemName, ALocalItemName));
}

TXTerrainLocalParams* TXTerrainLocalPreset::FindByItemName(const String& AItemName) const
{
  return GetItem(GpIndexOfName(FItems, &TXTerrainLocalParams::ItemName, AItemName));
}

String TXTerrainLocalPresetList::CurrentName() const
{
  const TXTerrainLocalPreset* P = GetCurrent();
  return P ? P->Name : String();
}

void TXTerrainLocalPresetList::SetCurrentName(const String& AName)
{
  const Integer I = IndexOfName(AName);
  // An unknown name leaves the present choice alone, so this method cannot be used to deselect.
  if (I >= 0)
    CurrentIndex = I;
}

Integer TXTerrainLocalPresetList::IndexOfName(const String& AName) const
{
  return GpIndexOfName(FItems, &TXTerrainLocalPreset::Name, AName);
}

TXTerrainLocalPreset* TXTerrainLocalPresetList::FindByName(const String& AName) const
{
  return GetItem(IndexOfName(AName));
}

void TXTerrainLocalPresetList::Delete(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return;
  TXGenList::Delete(AIndex);
  // The index has to follow the removal, or it would point at the next preset. With preset 2
  // current, deleting preset 0 moves the index to 1, which is still the same preset.
  CurrentIndex = GpIndexAfterDelete(CurrentIndex, AIndex);
}

void TXTerrainLocalPresetList::DeleteByName(const String& AName)
{
  // Searches from the end and removes a single preset. When two share a name, the later one goes,
  // whereas FindByName returns the earlier one.
  for (Integer I = Count() - 1; I >= 0; --I)
    if (SameText(FItems[size_t(I)]->Name, AName)) {
      Delete(I);
      return;
    }
}

// ---- pattern covers

void TXPatternCover::LoadFromStruct(const TQVRParserStruct* S)
{
  PatternName = S->GetStringValue("PatternName");
  // Where the current value is passed as the fallback, as for Name, the delta heights, the object
  // angles and Hint, a file without the key leaves the cover's value in place. BorderIntersect and
  // RandomAngle fall back to true instead.
  Name = S->GetStringValue("Name", Name);
  MinHeight = S->GetFloatValue("MinHeight");
  MaxHeight = S->GetFloatValue("MaxHeight");
  Frequency = S->GetFloatValue("Frequency");
  MaxMapCount = S->GetIntValue("MaxMapCount");
  MaxBorderCount = S->GetIntValue("MaxBorderCount");
  MinAngle = S->GetFloatValue("MinAngle");
  MaxAngle = S->GetFloatValue("MaxAngle");
  MinDeltaHeight = S->GetFloatValue("MinDeltaHeight", MinDeltaHeight);
  MaxDeltaHeight = S->GetFloatValue("MaxDeltaHeight", MaxDeltaHeight);
  MinObjectAngle = S->GetFloatValue("MinObjectAngle", MinObjectAngle);
  MaxObjectAngle = S->GetFloatValue("MaxObjectAngle", MaxObjectAngle);
  OnMap = S->GetBoolValue("OnMap");
  OnBorder = S->GetBoolValue("OnBorder");
  NoIntersect = S->GetBoolValue("NoIntersect");
  NoObjectsOnBorder = S->GetBoolValue("NoObjectsOnBorder");
  BorderIntersect = S->GetBoolValue("BorderIntersect", true);
  ObjectAngleEnabled = S->GetBoolValue("ObjectAngleEnabled");
  LastStand = S->GetBoolValue("LastStand");
  RandomAngle = S->GetBoolValue("RandomAngle", true);
  Hint = S->GetStringValue("Hint", Hint);
  // Files of the older form hold one limit for both places.
  const Integer MaxCount = S->GetIntValue("MaxCount");
  // This must come after OnBorder, OnMap and both new limits have been read. With MaxCount 5,
  // OnBorder set and OnMap not set, MaxBorderCount becomes 5 and MaxMapCount stays 0. A limit
  // other than 0 in the newer form takes precedence over MaxCount.
  if (OnBorder && MaxBorderCount == 0)
    MaxBorderCount = MaxCount;
  if (OnMap && MaxMapCount == 0)
    MaxMapCount = MaxCount;
  // The cover may have been loaded before, and the zones read below are appended.
  LocalZones.Clear();
  GpForChildren(S, "Pattern Local Zones", [&](const TQVRParserStruct* C) {
    TXPatternLocalZone* Z = LocalZones.AddZone();
    Z->LocalItemName = C->GetStringValue("LocalItemName");
    Z->Frequency = C->GetFloatValue("Frequency");
  });
}

void TXPatternCover::SaveToStruct(TQVRParserStruct* S) const
{
  S->SetValue("PatternName", PatternName);
  S->SetValue("Name", Name);
  S->SetFloatValue("MinHeight", MinHeight);
  S->SetFloatValue("MaxHeight", MaxHeight);
  S->SetFloatValue("Frequency", Frequency);
  // The two separate limits are written and MaxCount is not, so an older file takes on the newer
  // form when it is saved.
  S->SetIntValue("MaxMapCount", MaxMapCount);
  S->SetIntValue("MaxBorderCount", MaxBorderCount);
  S->SetFloatValue("MinAngle", MinAngle);
  S->SetFloatValue("MaxAngle", MaxAngle);
  S->SetFloatValue("MinDeltaHeight", MinDeltaHeight);
  S->SetFloatValue("MaxDeltaHeight", MaxDeltaHeight);
  S->SetFloatValue("MinObjectAngle", MinObjectAngle);
  S->SetFloatValue("MaxObjectAngle", MaxObjectAngle);
  S->SetBoolValue("OnMap", OnMap);
  S->SetBoolValue("OnBorder", OnBorder);
  S->SetBoolValue("NoIntersect", NoIntersect);
  S->SetBoolValue("NoObjectsOnBorder", NoObjectsOnBorder);
  S->SetBoolValue("BorderIntersect", BorderIntersect);
  S->SetBoolValue("ObjectAngleEnabled", ObjectAngleEnabled);
  S->SetBoolValue("LastStand", LastStand);
  S->SetBoolValue("RandomAngle", RandomAngle);
  S->SetValue("Hint", Hint);
  TQVRParserStruct* List = S->ForceKey("Pattern Local Zones");
  for (const auto& Z : LocalZones) {
    TQVRParserStruct* C = List->ForceKey("*");
    C->SetValue("LocalItemName", Z->LocalItemName);
    C->SetFloatValue("Frequency", Z->Frequency);
  }
}

// ---- climatic zones

void TXClimaticZoneItem::LoadFromStruct(const TQVRParserStruct* S)
{
  Name = S->GetStringValue("Name");
  // Each list of the zone is cleared just before it is refilled, so loading into a zone already in
  // use replaces its content, and a list absent from the struct ends up empty.
  HeightTileZonesCollection.Clear();
  GpForChildren(S, "HeightTileZones", [&](const TQVRParserStruct* C) {
    TXHeightTileZoneItem* Z = HeightTileZonesCollection.Add();
    Z->Name = C->GetStringValue("Name", Z->Name);
    Z->MinHeight = C->GetFloatValue("MinHeight");
    Z->MaxHeight = C->GetFloatValue("MaxHeight");
    // The height zone was created a moment ago, so its tile covers are added without clearing.
    // Seasonal names sit directly in each tile entry beside its frequency.
    GpForChildren(C, "Tiles", [&](const TQVRParserStruct* T) {
      TXTileCoverItem* Cover = Z->TileCovers.Add();
      Cover->Frequency = T->GetFloatValue("Frequency");
      GpReadSeasonCovers(T, Cover->Covers);
    });
  });
  AngleTileZonesCollection.Clear();
  GpForChildren(S, "AngleTileZones", [&](const TQVRParserStruct* C) {
    TXAngleTileZoneItem* Z = AngleTileZonesCollection.Add();
    Z->MinAngle = C->GetFloatValue("MinAngle");
    Z->MaxAngle = C->GetFloatValue("MaxAngle");
    Z->Probability = C->GetFloatValue("Probability");
    GpReadSeasonCovers(C, Z->Covers);
  });
  PatternCoverList.Clear();
  GpForChildren(S, "PatternCovers", [&](const TQVRParserStruct* C) { PatternCoverList.AddPatternCover()->LoadFromStruct(C); });
  TerrainLocalPresetList.Clear();
  // The old index referred to presets that are gone. The first preset becomes current only when
  // the zone is selected through SetCurrentIndex.
  TerrainLocalPresetList.CurrentIndex = -1;
  GpForChildren(S, "LocalPresets", [&](const TQVRParserStruct* C) {
    TXTerrainLocalPreset* P = TerrainLocalPresetList.AddTerrainLocalPreset();
    P->Name = C->GetStringValue("Name");
    P->Red = C->GetIntValue("Color.Red");
    P->Green = C->GetIntValue("Color.Green");
    P->Blue = C->GetIntValue("Color.Blue");
    GpForChildren(C, "LocalParams", [&](const TQVRParserStruct* E) {
      TXTerrainLocalParams* Entry = P->AddParams();
      Entry->ItemName = E->GetStringValue("ItemName");
      Entry->MapFrequency = E->GetFloatValue("MapFrequency");
      Entry->BorderFrequency = E->GetFloatValue("BorderFrequency");
      Entry->OnMap = E->GetBoolValue("OnMap");
      Entry->OnBorder = E->GetBoolValue("OnBorder");
    });
  });
  // This may find nothing, which GpForChildren accepts as a null parent. The loop still runs over
  // all seasons, so old light patterns are cleared even when the struct has none.
  const TQVRParserStruct* Lights = S->FindKey("LightPatterns");
  for (Integer Season = 0; Season < cGenSeasonCount; ++Season) {
    TXLightPatternList& List = LightPatterns[size_t(Season)];
    List.Clear();
    GpForChildren(Lights, GpSeasonKeys[Season], [&](const TQVRParserStruct* C) {
      TXLightPatternItem* Item = List.AddLightPatternItem();
      Item->ID = C->GetStringValue("ID");
      Item->Frequency = C->GetFloatValue("Frequency");
    });
  }
}

void TXClimaticZoneItem::SaveToStruct(TQVRParserStruct* S) const
{
  // The layout mirrors LoadFromStruct and the keys of both have to be changed together. Tile
  // indices, bound patterns, bound local items and the current preset are left out, as they are
  // set again by resolving references and selecting a zone.
  S->SetValue("Name", Name);
  TQVRParserStruct* Heights = S->ForceKey("HeightTileZones");
  for (const auto& Z : HeightTileZonesCollection) {
    TQVRParserStruct* C = Heights->ForceKey("*");
    C->SetValue("Name", Z->Name);
    C->SetFloatValue("MinHeight", Z->MinHeight);
    C->SetFloatValue("MaxHeight", Z->MaxHeight);
    TQVRParserStruct* Tiles = C->ForceKey("Tiles");
    for (const auto& Cover : Z->TileCovers) {
      TQVRParserStruct* T = Tiles->ForceKey("*");
      T->SetFloatValue("Frequency", Cover->Frequency);
      GpWriteSeasonCovers(T, Cover->Covers);
    }
  }
  TQVRParserStruct* Angles = S->ForceKey("AngleTileZones");
  for (const auto& Z : AngleTileZonesCollection) {
    TQVRParserStruct* C = Angles->ForceKey("*");
    C->SetFloatValue("MinAngle", Z->MinAngle);
    C->SetFloatValue("MaxAngle", Z->MaxAngle);
    C->SetFloatValue("Probability", Z->Probability);
    GpWriteSeasonCovers(C, Z->Covers);
  }
  TQVRParserStruct* Covers = S->ForceKey("PatternCovers");
  for (const auto& Cover : PatternCoverList)
    Cover->SaveToStruct(Covers->ForceKey("*"));
  TQVRParserStruct* Presets = S->ForceKey("LocalPresets");
  for (const auto& P : TerrainLocalPresetList) {
    TQVRParserStruct* C = Presets->ForceKey("*");
    C->SetValue("Name", P->Name);
    C->SetIntValue("Color.Red", P->Red);
    C->SetIntValue("Color.Green", P->Green);
    C->SetIntValue("Color.Blue", P->Blue);
    TQVRParserStruct* Entries = C->ForceKey("LocalParams");
    for (const auto& E : *P) {
      TQVRParserStruct* N = Entries->ForceKey("*");
      N->SetValue("ItemName", E->ItemName);
      N->SetFloatValue("MapFrequency", E->MapFrequency);
      N->SetFloatValue("BorderFrequency", E->BorderFrequency);
      N->SetBoolValue("OnMap", E->OnMap);
      N->SetBoolValue("OnBorder", E->OnBorder);
    }
  }
  TQVRParserStruct* Lights = S->ForceKey("LightPatterns");
  for (Integer Season = 0; Season < cGenSeasonCount; ++Season) {
    TQVRParserStruct* List = Lights->ForceKey(GpSeasonKeys[Season]);
    for (const auto& Item : LightPatterns[size_t(Season)]) {
      TQVRParserStruct* C = List->ForceKey("*");
      C->SetValue("ID", Item->ID);
      C->SetFloatValue("Frequency", Item->Frequency);
    }
  }
}

void TXClimaticZonesCollection::SetCurrentIndex(Integer AValue)
{
  // The value is stored without a range check, so -1 can be used to select nothing. Selecting a
  // zone also returns it to its first preset, even if it was already the current zone, and gives
  // -1 when it has no presets.
  FCurrentIndex = AValue;
  if (TXClimaticZoneItem* Zone = GetItem(AValue))
    Zone->TerrainLocalPresetList.CurrentIndex = Zone->TerrainLocalPresetList.Count() > 0 ? 0 : -1;
}

void TXClimaticZonesCollection::Delete(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return;
  TXGenList::Delete(AIndex);
  // Deleting the current zone leaves -1 and no neighbour takes its place. The next
  // ResolveReferences then selects the first zone, if one remains.
  FCurrentIndex = GpIndexAfterDelete(FCurrentIndex, AIndex);
}

Integer TXClimaticZonesCollection::IndexOfName(const String& AName) const
{
  return GpIndexOfName(FItems, &TXClimaticZoneItem::Name, AName);
}

TXClimaticZoneItem* TXClimaticZonesCollection::FindByName(const String& AName) const
{
  return GetItem(IndexOfName(AName));
}

void TXClimaticZonesCollection::ResolveTileNames()
{
  // Without an owner or a season set every tile index is set to -1, so no cover keeps an index
  // that belongs to another set.
  const TXSeasonSet* Set = FOwner ? FOwner->SeasonSet() : nullptr;
  for (const auto& Zone : FItems) {
    for (const auto& H : Zone->HeightTileZonesCollection)
      for (const auto& Cover : H->TileCovers)
        GpResolveCovers(Cover->Covers, Set);
    for (const auto& A : Zone->AngleTileZonesCollection)
      GpResolveCovers(A->Covers, Set);
  }
}

void TXClimaticZonesCollection::ResolveReferences()
{
  // Loading stores names only, so this has to run after a load, once the season set, the local
  // parameters and the patterns it looks into are in place. It can be repeated: each reference is
  // assigned anew, and a name no longer known loses its old pointer.
  ResolveTileNames();
  const TXTerrainLocalParamsCollection* Local = FOwner ? FOwner->LocalParams() : nullptr;
  const auto FindLocal = [&](const String& AName) { return Local ? Local->FindByName(AName) : nullptr; };
  for (const auto& Zone : FItems) {
    for (const auto& Preset : Zone->TerrainLocalPresetList)
      for (const auto& Entry : *Preset)
        Entry->LocalItem = FindLocal(Entry->ItemName);
    for (const auto& Cover : Zone->PatternCoverList)
      Cover->Pattern = FOwner ? FOwner->FindPattern(Cover->PatternName) : nullptr;
    for (const auto& Cover : Zone->PatternCoverList)
      for (const auto& Z : Cover->LocalZones)
        Z->LocalItem = FindLocal(Z->LocalItemName);
  }
  // A valid choice is kept. Only when nothing is selected does the first zone become current, and
  // with it that zone's first preset.
  if (FCurrentIndex < 0 && Count() > 0)
    SetCurrentIndex(0);
}

bool TXClimaticZonesCollection::LoadFromFile(const String& AFileName)
{
  return GpLoadFile(AFileName, [this](TStream* S) { return LoadFromStream(S); });
}

bool TXClimaticZonesCollection::LoadFromStream(TStream* AStream)
{
  // As with the local parameter sets, the old zones go before the text is parsed, so a failed load
  // returns false with an empty collection.
  FItems.clear();
  TQVRParserEx Document;
  const bool Parsed = GpParse(AStream, Document);
  GpForChildren(Parsed ? Document.Section(0) : nullptr, "ClimaticZones",
                [&](const TQVRParserStruct* C) { Add()->LoadFromStruct(C); });
  // The selection is kept by position where possible: index 1 survives a file of two zones, while
  // index 3 becomes -1. After a failed load the count is 0, so any index from 0 up is reset.
  if (FCurrentIndex >= Count())
    FCurrentIndex = -1;
  return Parsed;
}

void TXClimaticZonesCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Document;
  TQVRParserStruct* List = Document.AddSection()->ForceKey("ClimaticZones");
  for (const auto& Zone : FItems)
    Zone->SaveToStruct(List->ForceKey("*"));
  Document.SaveToStream(AStream);
}

bool TXClimaticZonesCollection::SaveToFile(const String& AFileName) const
{
  return GpSaveFile(AFileName, [this](TStream* S) { SaveToStream(S); });
}

// ---- zone parameters

void TXClimaticZoneParamsList::ResolveTiles()
{
  const TXSeasonSet* Set = FOwner ? FOwner->SeasonSet() : nullptr;
  // Only the current terrain set is consulted here, unlike the covers, which hold an index for
  // each season. The result is valid for that set alone and has to be computed again when another
  // becomes current.
  const TXTerrainSet* Terrain = Set ? Set->GetCurrentTerrainSet() : nullptr;
  for (const auto& Entry : FItems) {
    // Why cleared: every generation resolves again; the list grew by its names each time.
    Entry->TileIndices.clear();
    // An unknown name still adds an entry of -1, so position N in TileIndices always belongs to
    // position N in TileNames.
    for (const String& Name : Entry->TileNames)
      Entry->TileIndices.push_back(Terrain ? Terrain->IndexOfTileBlock(Name) : -1);
  }
}

Integer TXClimaticZoneParamsList::PickRandomForTile(Integer ATile) const
{
  // Stops at the first hit, so an entry that lists the same tile twice still counts as one match.
  const auto Holds = [ATile](const TXClimaticZoneParams& E) {
    for (Integer T : E.TileIndices)
      if (T == ATile)
        return true;
    return false;
  };
  Integer Matches = 0;
  for (const auto& E : FItems)
    Matches += Holds(*E) ? 1 : 0;
  if (Matches == 0)
    return 0;
  const Integer Pick = RandomInteger(Matches);
  if (Pick == 0)
    return 0;
  Integer Seen = 0;
  for (Integer I = 0; I < Count(); ++I)
    if (Holds(*FItems[size_t(I)]) && ++Seen == Pick)
      return I;
  return 0;
}

Integer PickZonePresetByParams(const TXClimaticZoneParams& AEntry, Single AMinHeight, Single AMaxHeight, Single AAngle)
{
  // A preset's range must enclose the whole height interval, not just overlap it. A range of
  // heights 0 to 100 and angles 0 to 30 fits heights 20 to 60 at angle 10; with an upper height of
  // 50 it would not.
  Integer Matches = 0;
  for (const auto& P : AEntry.PresetRanges)
    if (P.MinHeight <= AMinHeight && P.MaxHeight >= AMaxHeight && P.MinAngle <= AAngle && AAngle <= P.MaxAngle)
      ++Matches;
  if (Matches == 0)
    return 0;
  const Integer Pick = RandomInteger(Matches);
  if (Pick == 0)
    return 0;
  Integer Seen = 0;
  for (Integer I = 0; I < Integer(AEntry.PresetRanges.size()); ++I) {
    const auto& P = AEntry.PresetRanges[size_t(I)];
    if (P.MinHeight < AMinHeight && P.MaxHeight > AMaxHeight && P.MinAngle < AAngle && AAngle < P.MaxAngle && ++Seen == Pick)
      return I;
  }
  return 0;
}

TXPlayer* XSetupGeneratorPlayer(TXPlayers* APlayers, const String& AName, const String& ARace, TXControlMode ANewMode)
{
  if (!APlayers)
    return nullptr;
  // An existing player is reused with its objects cleared. It keeps its race and control mode, as
  // ARace and ANewMode apply only to a player created below, so repeated calls with one name do
  // not add more players.
  if (TXPlayer* Found = APlayers->FindPlayerByName(AName)) {
    Found->ClearGameObjects();
    return Found;
  }
  TXPlayer* Player = APlayers->AddPlayer();
  // Without a race list the new player is still created and named, and its race stays as AddPlayer
  // left it.
  if (TXRaces* Races = APlayers->GetRaces())
    Player->SetPlayerRace(Races->RaceByName(ARace));
  Player->SetPlayerName(AName);
  Player->SetControlMode(ANewMode);
  return Player;
}
