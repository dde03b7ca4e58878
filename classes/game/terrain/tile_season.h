// tile_season.h - the tile season library: for a tile texture, the texture that takes its place in each
// season, so that painted tiles translate between the terrain sets of two seasons. Owns its entries.
// Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TStream;
class TQVRParserStruct;
class TXSeasonSet;

class TXTileSeason
{
public:
  String TexName;
  String Summer;
  String Autumn;
  String Winter;
  String Spring;

  // The texture of season 0..3; empty for any other index (the tile then keeps its texture).
  const String& GetSeasonTexture(Byte ASeason) const;
  // Reads the five keys (each empty by default); nothing without a node. Always 0.
  Integer LoadFromParserStruct(const TQVRParserStruct* ANode);
};

class TXTileSeasonLibrary : public TPersistent
{
public:
  TXTileSeasonLibrary();
  ~TXTileSeasonLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const { return Integer(FItems.size()); }
  TXTileSeason* Add();                                   // a new empty entry at the end
  TXTileSeason* Get(Integer AIndex) const;               // nullptr outside 0..Count-1
  // The last entry whose texture name equals AName in any case; nullptr when none.
  TXTileSeason* FindByName(const String& AName) const;
  void Delete(Integer AIndex);                           // nothing outside 0..Count-1
  void Clear();
  const String& FileName() const { return FFileName; }
  // The entries and the file name.
  void Assign(const TXTileSeasonLibrary& ASource);
  void Assign(const TPersistent* ASource) override;

  // A missing file changes nothing; otherwise its entries are appended and FileName() is AFileName.
  void LoadFromFile(const String& AFileName);
  // Appends one entry per section of the document; nothing without a stream.
  void LoadFromStream(TStream* AStream);

private:
  std::vector<std::unique_ptr<TXTileSeason>> FItems;
  String FFileName;
};

// The index in ASet's current terrain set of the tile block that stands, in the current season, for
// block ATile of ASet's terrain set of AFromSeason (through ALibrary's entry of that block's name);
// ATile itself when the seasons are equal, ATile lies outside the old season's set, the counterpart
// does not fit a tile record's byte, or any step finds nothing.
Integer SeasonTileIndex(const TXSeasonSet& ASet, const TXTileSeasonLibrary* ALibrary, Byte AFromSeason, Integer ATile);
