// global_cover.cpp - the global cover rules file and the binding of its names.
#include "game/generator/global_cover.h"

#include "game/generator/global_map_files.h"
#include "game/terrain/terrain_set.h"

void TXGlobalPatternList::ReadFromNode(const TQVRParserStruct* AList)
{
  GlobalReadChildren(AList, *this, [](TXGlobalPattern& AItem, const TQVRParserStruct* ANode) {
    AItem.Pattern = ANode->GetStringValue("Pattern", AItem.Pattern);
    AItem.Decal = ANode->GetStringValue("Decal", AItem.Decal);
    AItem.Frequency = ANode->GetFloatValue("Frequency", AItem.Frequency);
  });
}

// Both references are overwritten on each call, so with null libraries they become nullptr and no
// pointer from an earlier binding survives.
void TXGlobalPatternList::Bind(TXGlobalMapLibraries* ALibraries)
{
  for (const auto& Entry : FItems) {
    Entry->PatternRef = ALibraries ? ALibraries->FindPattern(Entry->Pattern) : nullptr;
    Entry->DecalRef = ALibraries ? ALibraries->FindDecal(Entry->Decal) : nullptr;
  }
}

// Reads three nested levels, tiles, their angle ranges and each range's patterns, storing only
// names and numbers; references wait for Bind.
void TXGlobalTileList::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  // Without a section or a "Tiles" key the existing rules stay, yet control still reaches Bind,
  // which resolves them again.
  if (const TQVRParserStruct* Tiles = Section ? Section->FindKey("Tiles") : nullptr)
    GlobalReadChildren(Tiles, *this, [](TXGlobalTile& ATile, const TQVRParserStruct* ANode) {
      ATile.TileName = ANode->GetStringValue("TileName", ATile.TileName);
      if (const TQVRParserStruct* Ranges = ANode->FindKey("AngleRanges"))
        GlobalReadChildren(Ranges, ATile.AngleRanges, [](TXAngleRange& ARange, const TQVRParserStruct* ARangeNode) {
          ARange.MinAngle = ARangeNode->GetFloatValue("MinAngle", ARange.MinAngle);
          ARange.MaxAngle = ARangeNode->GetFloatValue("MaxAngle", ARange.MaxAngle);
          if (const TQVRParserStruct* Patterns = ARangeNode->FindKey("Patterns"))
            ARange.Patterns.ReadFromNode(Patterns);
        });
    });
  Bind();
}

// SetLibraries only stores the pointer, so call this after changing the libraries or the current
// terrain set; otherwise indices and references still belong to the old ones.
void TXGlobalTileList::Bind()
{
  const TXTerrainSet* Set = FLibraries ? FLibraries->CurrentTerrainSet() : nullptr;
  for (const auto& Tile : FItems) {
    // A tile left at -1 keeps its ranges, and their patterns are still bound below.
    Tile->TileIndex = Set ? Set->IndexOfTileBlock(Tile->TileName) : -1;
    for (const auto& Range : Tile->AngleRanges)
      Range->Patterns.Bind(FLibraries);
  }
}
