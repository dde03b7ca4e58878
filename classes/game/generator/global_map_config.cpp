// global_map_config.cpp - the global map generator's settings file and content files.
#include "game/generator/global_map_config.h"

#include <variant>

#include "game/generator/global_map_files.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// ---- shared readers

bool GlobalLoadDocument(const String& AFileName, TQVRParserEx& ADocument)
{
  // An empty name and a missing file count as the same case and only return false, so a caller can
  // keep what it holds. The exceptions below are for a file that exists but cannot be opened or
  // parsed.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  // Other readers may share the file while it is parsed, but writers are shut out, so the text
  // cannot change halfway through.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw Exception(AFileName + ": the file cannot be opened");
  if (!ADocument.LoadFromStream(Stream.get()))
    throw Exception(Format("%s: not a property-tree document (line %d)", AFileName, ADocument.ErrorLine() + 1));
  return true;
}

namespace {

// ---- the settings key table

enum TGcReset : bool { gcKeep = false, gcReset = true };

using TGcSettings = TXGlobalMapSettings;

using TGcField = std::variant<String TGcSettings::*, Single TGcSettings::*,
                              Integer TGcSettings::*, bool TGcSettings::*>;

// One row ties a file key to a member of the settings. The alternative held by Field selects the
// getter and the text conversion, so the member's type is stated nowhere else.
struct TGcKey
{
  const char* Name;
  TGcField Field;
  // It makes no difference on a bool row, because the bool getter is handed the current value as
  // its default.
  TGcReset Reset = gcKeep;   // a missing key empties the name or reads 0
  // Such a row must point at an Integer member: the code takes it with std::get, which throws for
  // any other alternative. Reset is not consulted for it.
  bool Colour = false;       // an Integer stored as "<key>.Red", ".Green", ".Blue"
};

// Reading, writing and listing all walk this one table, so a new plain setting needs a member and
// a row here and nothing more. Row order is the order of the saved keys and of the printed lines.
// RiverColors is a list and has no row; each of the three functions handles it after its loop.
const TGcKey GcKeys[] = {
  {"TileCoverFileName", &TGcSettings::TileCoverFileName, gcReset},
  {"HeightDataFileName", &TGcSettings::HeightDataFileName, gcReset},
  {"SurfaceFileName", &TGcSettings::SurfaceFileName, gcReset},
  {"DepthDataFileName", &TGcSettings::DepthDataFileName, gcReset},
  {"TileSmoothListFileName", &TGcSettings::TileSmoothListFileName, gcReset},
  {"TownTypesFileName", &TGcSettings::TownTypesFileName, gcReset},
  {"FractionsFileName", &TGcSettings::FractionsFileName, gcReset},
  {"GlobalCoverFileName", &TGcSettings::GlobalCoverFileName, gcReset},
  {"DecalPositionsFileName", &TGcSettings::DecalPositionsFileName, gcReset},
  {"UnpreparedRiversFileName", &TGcSettings::UnpreparedRiversFileName, gcReset},
  {"RiverMapFileName", &TGcSettings::RiverMapFileName, gcReset},
  {"ForestPatternsFileName", &TGcSettings::ForestPatternsFileName, gcReset},
  {"ForestMapFileName", &TGcSettings::ForestMapFileName, gcReset},
  {"TileChallengeFileName", &TGcSettings::TileChallengeFileName, gcReset},
  {"ForestTileChallengeFileName", &TGcSettings::ForestTileChallengeFileName, gcReset},
  {"RiverKeyPointsFileName", &TGcSettings::RiverKeyPointsFileName, gcReset},
  {"OutputDataFileName", &TGcSettings::OutputDataFileName, gcReset},
  {"MinHeight", &TGcSettings::MinHeight, gcReset},
  {"MaxHeight", &TGcSettings::MaxHeight, gcReset},
  {"MaxDepth", &TGcSettings::MaxDepth, gcReset},
  {"MapWidth", &TGcSettings::MapWidth, gcReset},
  {"MapHeight", &TGcSettings::MapHeight, gcReset},
  {"SharpFactor", &TGcSettings::SharpFactor},
  {"SmoothPasses", &TGcSettings::SmoothPasses},
  {"TileSmoothPasses", &TGcSettings::TileSmoothPasses},
  {"TownFailCount", &TGcSettings::TownFailCount},
  {"TownPlayerName", &TGcSettings::TownPlayerName},
  {"TownPlayerRace", &TGcSettings::TownPlayerRace},
  {"ForestPlayerName", &TGcSettings::ForestPlayerName},
  {"ForestPlayerRace", &TGcSettings::ForestPlayerRace},
  {"BridgePlayerName", &TGcSettings::BridgePlayerName},
  {"BridgePlayerRace", &TGcSettings::BridgePlayerRace},
  {"TownRoadName", &TGcSettings::TownRoadName},
  {"VillageRoadName", &TGcSettings::VillageRoadName},
  {"IsAddWater", &TGcSettings::IsAddWater},
  {"IsGenerateTerrain", &TGcSettings::IsGenerateTerrain},
  {"IsAddPatterns", &TGcSettings::IsAddPatterns},
  {"IsAddTowns", &TGcSettings::IsAddTowns},
  {"IsAddRoads", &TGcSettings::IsAddRoads},
  {"IsAddRivers", &TGcSettings::IsAddRivers},
  {"IsResetHeightField", &TGcSettings::IsResetHeightField},
  {"IsAddForest", &TGcSettings::IsAddForest},
  {"NoIntersect", &TGcSettings::NoIntersect},
  {"UpdateTerrain", &TGcSettings::UpdateTerrain},
  {"LoadRivers", &TGcSettings::LoadRivers},
  {"GetRiverPoints", &TGcSettings::GetRiverPoints},
  {"RoadFactor", &TGcSettings::RoadFactor},
  {"WaterBlocks", &TGcSettings::WaterBlocks},
  {"WaterOffset", &TGcSettings::WaterOffset},
  {"WaterSmoothPasses", &TGcSettings::WaterSmoothPasses},
  {"WaterSmoothFactor", &TGcSettings::WaterSmoothFactor},
  {"WaterSmoothRadius", &TGcSettings::WaterSmoothRadius},
  {"RiverPointsDistance", &TGcSettings::RiverPointsDistance},
  {"WaterCollisionTag", &TGcSettings::WaterCollisionTag},
  {"RiverMinPlateauRadius", &TGcSettings::RiverMinPlateauRadius},
  {"RiverPlateauFactor", &TGcSettings::RiverPlateauFactor},
  {"RiverDepthFactor", &TGcSettings::RiverDepthFactor},
  {"RiverSmRadiusFactor", &TGcSettings::RiverSmRadiusFactor},
  {"RiverSmPassesFactor", &TGcSettings::RiverSmPassesFactor},
  {"TileChallengeFactor", &TGcSettings::TileChallengeFactor},
  {"FieldsRedColor", &TGcSettings::FieldsRedColor},
  {"TownSmoothRadiusFactor", &TGcSettings::TownSmoothRadiusFactor},
  {"TownSmoothFactor", &TGcSettings::TownSmoothFactor},
  {"TownSmoothPasses", &TGcSettings::TownSmoothPasses},
  {"StraightRoadDistance", &TGcSettings::StraightRoadDistance},
  {"MinBridgeDistance", &TGcSettings::MinBridgeDistance},
  {"RoadFailCount", &TGcSettings::RoadFailCount},
  {"BridgeCollapseDist", &TGcSettings::BridgeCollapseDist},
  {"MinBridgeAngle", &TGcSettings::MinBridgeAngle},
  {"RiverDecalCurve", &TGcSettings::RiverDecalCurve},
  {"RoadWaterFactor", &TGcSettings::RoadWaterFactor},
  {"RoadTerrainMaxAngle", &TGcSettings::RoadTerrainMaxAngle},
  {"RiverColor", &TGcSettings::RiverColor, gcKeep, true},
  {"EndRiverColor", &TGcSettings::EndRiverColor, gcKeep, true},
  {"BgColor", &TGcSettings::BgColor, gcKeep, true},
  {"UnrecognizedColor", &TGcSettings::UnrecognizedColor, gcKeep, true},
};

// The order matches the parameters of GlobalPackColor. Reader and writer index the same array, so
// their key names cannot drift apart.
const char* const GcComponents[3] = {".Red", ".Green", ".Blue"};

// Components 10, 20 and 30 pack to 10 + 20 * 256 + 30 * 65536 = 1971210. Packing is plain
// arithmetic without a range check, so each component has to lie in 0 to 255 to come back
// unchanged.
Integer GcReadColor(const TQVRParserStruct* ASection, const String& AKey)
{
  return GlobalPackColor(ASection->GetIntValue(AKey + GcComponents[0]), ASection->GetIntValue(AKey + GcComponents[1]),
                         ASection->GetIntValue(AKey + GcComponents[2]));
}

// The inverse of GcReadColor: 1971210 gives red 1971210 % 256 = 10, green 5130 / 256 = 20 and blue
// 1971210 / 65536 = 30.
void GcWriteColor(TQVRParserStruct* ASection, const String& AKey, Integer AColor)
{
  ASection->SetIntValue(AKey + GcComponents[0], GlobalColorRed(AColor));
  ASection->SetIntValue(AKey + GcComponents[1], GlobalColorGreen(AColor));
  ASection->SetIntValue(AKey + GcComponents[2], GlobalColorBlue(AColor));
}

// Copies one key into its member. The settings passed in supply the fallback, so what a missing
// key leaves behind depends on the values they held before the call.
void GcReadKey(const TGcKey& AKey, const TQVRParserStruct* ASection, TXGlobalMapSettings& ASettings)
{
  // Colours leave before the presence test, since their values sit under the three component names
  // and the bare key says nothing about them.
  if (AKey.Colour) {
    ASettings.*std::get<Integer TGcSettings::*>(AKey.Field) = GcReadColor(ASection, AKey.Name);
    return;
  }
  // The string and number getters below are called without a default, so absence has to be
  // detected first. A missing SmoothPasses stops here and keeps its value, while a missing
  // MapWidth goes on and turns 512 into 0.
  const bool Present = ASection->FindKey(AKey.Name) != nullptr;
  if (!Present && !AKey.Reset)
    return;
  // The lambda is instantiated once for each alternative of the variant, and AMember is the member
  // pointer the row holds.
  std::visit(
    [&](auto AMember) {
      using T = std::remove_cvref_t<decltype(ASettings.*AMember)>;
      // The final else takes bool as the one type left over. A further type in TGcField needs a
      // branch of its own ahead of it, here and in GcKeyText.
      if constexpr (std::is_same_v<T, String>)
        ASettings.*AMember = ASection->GetStringValue(AKey.Name);
      else if constexpr (std::is_same_v<T, Single>)
        ASettings.*AMember = ASection->GetFloatValue(AKey.Name);
      else if constexpr (std::is_same_v<T, Integer>)
        ASettings.*AMember = ASection->GetIntValue(AKey.Name);
      else
        ASettings.*AMember = ASection->GetBoolValue(AKey.Name, ASettings.*AMember);
    },
    AKey.Field);
}

// Saving and listing both take their text from here, so a printed value reads as it does in the
// file. Colour rows must be sorted out by the caller first; otherwise the packed number would come
// out as a single integer.
String GcKeyText(const TGcKey& AKey, const TXGlobalMapSettings& ASettings)
{
  return std::visit(
    [&](auto AMember) -> String {
      using T = std::remove_cvref_t<decltype(ASettings.*AMember)>;
      if constexpr (std::is_same_v<T, String>)
        return TQVRDC_String::ValueToText(ASettings.*AMember);
      else if constexpr (std::is_same_v<T, Single>)
        return TQVRDC_Single::ValueToText(ASettings.*AMember);
      else if constexpr (std::is_same_v<T, Integer>)
        return TQVRDC_Integer::ValueToText(ASettings.*AMember);
      else
        return TQVRDC_Boolean::ValueToText(ASettings.*AMember);
    },
    AKey.Field);
}

// A missing width keeps the item's own value, which is -1 in a fresh item, so a class without
// widths matches no real river width.
void GcReadRiverColor(TXRiverColor& AItem, const TQVRParserStruct* ANode)
{
  AItem.MinWidth = ANode->GetIntValue("MinWidth", AItem.MinWidth);
  AItem.MaxWidth = ANode->GetIntValue("MaxWidth", AItem.MaxWidth);
  AItem.Color = GcReadColor(ANode, "Color");
}

// ---- tile map schemes

void GcReadBaseTile(TXBaseTileItem& AItem, const TQVRParserStruct* ANode)
{
  // TileIndex is not read from the file: it stays -1 until TXTileMapSchemesList::ResolveNames
  // looks the name up in a terrain set.
  AItem.TileName = ANode->GetStringValue("TileName", AItem.TileName);
  AItem.Freq = ANode->GetFloatValue("Freq", AItem.Freq);
}

void GcReadAngleTile(TXAngleTileItem& AItem, const TQVRParserStruct* ANode)
{
  AItem.AngleStart = ANode->GetFloatValue("AngleStart", AItem.AngleStart);
  AItem.AngleEnd = ANode->GetFloatValue("AngleEnd", AItem.AngleEnd);
  AItem.TileName = ANode->GetStringValue("TileName", AItem.TileName);
  AItem.Freq = ANode->GetFloatValue("Freq", AItem.Freq);
}

// Fills one zone and its two nested tile lists. A bound missing from the file keeps the item's
// value, 0 in a fresh zone.
void GcReadZone(TXHeightZoneItem& AItem, const TQVRParserStruct* ANode)
{
  AItem.MinHeight = ANode->GetFloatValue("MinHeight", AItem.MinHeight);
  AItem.MaxHeight = ANode->GetFloatValue("MaxHeight", AItem.MaxHeight);
  GlobalReadChildren(ANode->FindKey("BaseTiles"), AItem.BaseTiles, GcReadBaseTile);
  GlobalReadChildren(ANode->FindKey("AngleTiles"), AItem.AngleTiles, GcReadAngleTile);
}

// "<file> line N" of the key's node, else of the section.
String GcWhere(const String& AFileName, const TQVRParserStruct* ASection, const char* AKey)
{
  const TQVRParserStruct* Node = ASection->FindKey(AKey);
  // A missing key has no node and so no line of its own; the section's line then still leads the
  // reader to the right scheme.
  const int Line = Node && Node->Line() > 0 ? Node->Line() : ASection->Line();
  return Format("%s line %d, %s", AFileName, Line, AKey);
}

// ---- forest patterns

void GcReadForestItem(TXColorPatternsItem& AItem, const TQVRParserStruct* ANode)
{
  // AddForest compares this value for equality with the green of a forest pixel, so a near shade
  // does not select the item.
  AItem.Green = ANode->GetIntValue("Green", AItem.Green);
  // The order of the layers matters: AddForest places layer 0 over the whole map before layer 1,
  // and later layers only get the cells left free.
  GlobalReadChildren(ANode->FindKey("PatternLayers"), AItem.PatternLayers,
                     [](TXPatternLayer& ALayer, const TQVRParserStruct* AChild) { ALayer.Patterns.ReadFromParser(AChild); });
  // Without this key a fresh item has an empty border list. AddForest then marks no edge cells for
  // its pixels, and its layers may grow right up to the edge.
  if (const TQVRParserStruct* Border = ANode->FindKey("BorderPatterns"))
    AItem.BorderPatterns.ReadFromParser(Border);
}

// Every reference is overwritten, with nullptr when there are no libraries, so none is left over
// from an earlier resolve. AddForest places nothing for an entry whose reference is null.
void GcResolvePatterns(TXPatternFreqs& AList, TXGlobalMapLibraries* ALibraries)
{
  for (Integer I = 0; I < AList.GetCount(); ++I) {
    TXPatternFreq* Item = AList.GetItem(I);
    Item->PatternRef = ALibraries ? ALibraries->FindPattern(Item->Pattern) : nullptr;
  }
}

// The index in the current terrain set of the library's block of that name (any case; the default
// block when none); -1 when the set lacks it.
Integer GcChallengeTileIndex(TXGlobalMapLibraries* ALibraries, const String& AName)
{
  // The lookup takes two steps because the set is searched by the block's stored name. The library
  // first turns the rule's spelling into a block, and that block's own TileBlockName is then
  // sought in the set.
  const TXTerrainSet* Set = ALibraries ? ALibraries->CurrentTerrainSet() : nullptr;
  const TXTileBlockLibrary* Blocks = ALibraries ? ALibraries->TileBlockLibrary() : nullptr;
  if (!Set || !Blocks)
    return -1;
  const TXTileBlock* Block = Blocks->FindByName(AName);
  return Block ? Set->IndexOfTileBlock(Block->TileBlockName) : -1;
}

} // namespace

// ---- settings

void TXGlobalMapSettings::ReadSection(const TQVRParserStruct* ASection)
{
  for (const TGcKey& K : GcKeys)
    GcReadKey(K, ASection, *this);
  GlobalReadChildren(ASection->FindKey("RiverColors"), RiverColors, GcReadRiverColor);
}

// Unlike the list loaders below, this one does not let a parse error through: it logs the message
// and returns false.
bool TXGlobalMapSettings::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  try {
    if (!GlobalLoadDocument(AFileName, Document))
      return false;
  } catch (const Exception& E) {
    DebugErrorLog(E.Message());
    return false;
  }
  if (Document.Count() == 0)
    return false;
  // Nothing in the settings is touched before this point, so each false return above leaves them
  // as they were.
  ReadSection(Document.Section(0));
  return true;
}

void TXGlobalMapSettings::WriteSection(TQVRParserStruct* ASection) const
{
  for (const TGcKey& K : GcKeys) {
    // The colour test has to come before GcKeyText, so that the value is split into its three
    // component keys.
    if (K.Colour)
      GcWriteColor(ASection, K.Name, this->*std::get<Integer TGcSettings::*>(K.Field));
    else
      ASection->SetValue(K.Name, GcKeyText(K, *this));
  }
  GlobalWriteChildren(ASection, "RiverColors", RiverColors, [](const TXRiverColor& C, TQVRParserStruct* N) {
    N->SetIntValue("MinWidth", C.MinWidth);
    N->SetIntValue("MaxWidth", C.MaxWidth);
    GcWriteColor(N, "Color", C.Color);
  });
}

// The whole document is built and turned into text in memory before the file is replaced, and the
// result of that replacement is what the caller gets.
bool TXGlobalMapSettings::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Document;
  WriteSection(Document.AddSection());
  return ReplaceFileContents(AFileName, Document.SaveToText());
}

std::vector<String> GlobalSettingsListing(const TXGlobalMapSettings& ASettings)
{
  std::vector<String> Lines;
  for (const TGcKey& K : GcKeys) {
    if (!K.Colour) {
      Lines.push_back(String(K.Name) + " = " + GcKeyText(K, ASettings));
      continue;
    }
    // A colour takes one line with its parts joined by dots, so 1971210 is listed as 10.20.30,
    // although the file stores three keys.
    const Integer C = ASettings.*std::get<Integer TGcSettings::*>(K.Field);
    Lines.push_back(Format("%s = %d.%d.%d", K.Name, GlobalColorRed(C), GlobalColorGreen(C), GlobalColorBlue(C)));
  }
  for (Integer I = 0; I < ASettings.RiverColors.Count(); ++I) {
    const TXRiverColor* C = ASettings.RiverColors.GetItem(I);
    Lines.push_back(Format("RiverColors[%d] = MinWidth %d MaxWidth %d Color %d.%d.%d", I, C->MinWidth, C->MaxWidth,
                           GlobalColorRed(C->Color), GlobalColorGreen(C->Color), GlobalColorBlue(C->Color)));
  }
  return Lines;
}

// ---- tile map schemes

TXRGB GlobalTextToRGB(const String& AText, const String& AWhere)
{
  // For "10.20.30" the first round finds the dot at 2 and reads "10", the second starts at 3 and
  // reads "20", and the third starts at 6 and takes the rest, "30".
  Integer Parts[3] = {0, 0, 0};
  size_t Start = 0;
  for (Integer I = 0; I < 3; ++I) {
    const size_t Dot = I < 2 ? AText.find('.', Start) : String::npos;
    const String Field = AText.substr(Start, Dot == String::npos ? String::npos : Dot - Start);
    // Too few parts are reported with the whole text, a bad part with that part alone. Empty text
    // fails here in the first round.
    if (I < 2 && Dot == String::npos) {
      throw EConvertError(Format("%s: '%s' is not a valid integer value", AWhere, AText));
    }
    if (!TryStrToInt(Field, Parts[I]))
      throw EConvertError(Format("%s: '%s' is not a valid integer value", AWhere, Field));
    Start = Dot == String::npos ? AText.size() : Dot + 1;
  }
  return {Parts[0], Parts[1], Parts[2]};
}

void TXTileMapSchemesList::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  // Clearing waits until the document has loaded, so a missing or unparsable file leaves the
  // earlier schemes in place.
  Clear();
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* Section = Document.Section(I);
    // The scheme joins the list before its colours are read. If one of them raises, this scheme
    // stays too, with default bounds where nothing was read and no zones.
    TXTileMapScheme& Scheme = *Add();
    Scheme.RGBStart = GlobalTextToRGB(Section->GetStringValue("RGBStart"), GcWhere(AFileName, Section, "RGBStart"));
    Scheme.RGBEnd = GlobalTextToRGB(Section->GetStringValue("RGBEnd"), GcWhere(AFileName, Section, "RGBEnd"));
    GlobalReadChildren(Section->FindKey("HeightTileZones"), Scheme.HeightTileZones, GcReadZone);
  }
}

Integer TXTileMapSchemesList::FindByColor(Single AR, Single AG, Single AB) const
{
  // Ranges may overlap and the earlier scheme wins, so narrow ranges belong ahead of wide ones.
  // With 0.0.0 to 100.100.100 first and 0.0.0 to 255.255.255 second, (50, 50, 50) gives 0 and
  // (150, 50, 50) gives 1.
  for (Integer I = 0; I < Count(); ++I) {
    const TXTileMapScheme& S = *FItems[size_t(I)];
    // The colour may be fractional: a red of 100.5 falls between a range ending at 100 and one
    // starting at 101 and matches neither.
    if (Single(S.RGBStart.R) <= AR && AR <= Single(S.RGBEnd.R) && Single(S.RGBStart.G) <= AG &&
        AG <= Single(S.RGBEnd.G) && Single(S.RGBStart.B) <= AB && AB <= Single(S.RGBEnd.B))
      return I;
  }
  return -1;
}

void TXTileMapSchemesList::ResolveNames(const TXTerrainSet* ASet)
{
  // Without a set each index becomes -1 instead of keeping its old value, since an index only has
  // meaning in the set it came from. Loading does not call this method, so it has to run after
  // each load and whenever the set changes.
  const auto Index = [ASet](const String& AName) { return ASet ? ASet->IndexOfTileBlock(AName) : -1; };
  for (const auto& Scheme : FItems)
    for (const auto& Zone : Scheme->HeightTileZones) {
      for (const auto& Tile : Zone->BaseTiles)
        Tile->TileIndex = Index(Tile->TileName);
      for (const auto& Tile : Zone->AngleTiles)
        Tile->TileIndex = Index(Tile->TileName);
    }
}

// ---- river colours

TXRiverColor* TXRiverColorList::FindByWidth(Integer AWidth) const
{
  // Both bounds count, so classes 1 to 3 and 3 to 6 share width 3, and the earlier one is
  // returned. The list keeps ownership of the result.
  for (const auto& C : FItems)
    if (C->MinWidth <= AWidth && AWidth <= C->MaxWidth)
      return C.get();
  return nullptr;
}

// ---- forest patterns

void TXColorPatternsList::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  // Only the first section is used, and pattern names are not resolved here. ResolveNames must
  // follow before AddForest, which works with the references and not the names.
  const TQVRParserStruct* Section = Document.Section(0);
  GlobalReadChildren(Section ? Section->FindKey("ForestPatterns") : nullptr, *this, GcReadForestItem);
}

TXColorPatternsItem* TXColorPatternsList::FindByGreen(Integer AGreen) const
{
  // When two items share a green value the first one answers and the second is never reached.
  for (const auto& Item : FItems)
    if (Item->Green == AGreen)
      return Item.get();
  return nullptr;
}

void TXColorPatternsList::ResolveNames(TXGlobalMapLibraries* ALibraries)
{
  for (const auto& Item : FItems) {
    for (const auto& Layer : Item->PatternLayers)
      GcResolvePatterns(Layer->Patterns, ALibraries);
    GcResolvePatterns(Item->BorderPatterns, ALibraries);
  }
}

// ---- tile challenges

void TXTileChallengeList::LoadFromFile(const String& AFileName)
{
  // SetLibraries has to come before this call, because the names are resolved at its end and
  // without libraries every index becomes -1.
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  if (const TQVRParserStruct* List = Section ? Section->FindKey("TileChallengeList") : nullptr)
    GlobalReadChildren(List, *this, [](TXTileChallenge& AItem, const TQVRParserStruct* ANode) {
      AItem.OldTile = ANode->GetStringValue("OldTile", AItem.OldTile);
      AItem.NewTile = ANode->GetStringValue("NewTile", AItem.NewTile);
    });
  // This runs even when the document has no "TileChallengeList", so the rules that were kept get
  // indices for the current libraries.
  ResolveNames();
}

void TXTileChallengeList::ResolveNames()
{
  // SetLibraries only stores its pointer, so this has to be called again after the libraries or
  // their current terrain set change.
  for (const auto& Rule : FItems) {
    Rule->OldTileIndex = GcChallengeTileIndex(FLibraries, Rule->OldTile);
    Rule->NewTileIndex = GcChallengeTileIndex(FLibraries, Rule->NewTile);
  }
}

Integer TXTileChallengeList::FindNewTile(Integer ATile) const
{
  // Replacement is a single step: with rules A to B and B to C, A gives B. The search ends at the
  // first match even if its new tile is unresolved, so -1 can also mean that. ATile should be a
  // real index, as -1 would match a rule whose old tile was not found.
  for (const auto& Rule : FItems)
    if (Rule->OldTileIndex == ATile)
      return Rule->NewTileIndex;
  return -1;
}

// ---- bridges

bool TXBridgeInfoList::ContainsDecal(const TXDecal* ADecal) const
{
  // Decals are compared by address, not by name. A null ADecal matches a bridge that has no river
  // decal.
  for (const auto& B : FItems)
    if (B->RiverDecal == ADecal)
      return true;
  return false;
}
