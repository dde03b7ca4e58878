// season_set.h - the four seasons, season sets (a terrain set per season, the season now shown, a
// texture transform for the tile materials, a switch for the ground cover), their library and file,
// and the season set block of map files. The library owns its sets and keeps the one the map shows
// alive until the map takes another. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/persistent.h"
#include "rtl/types.h"

class TStream;
class TXTerrainSet;
class TXTerrainSetLibrary;
class TXSeasonSetLibrary;

// Seasons by index: 0 "Summer", 1 "Autumn", 2 "Winter", 3 "Spring".
extern const char* const SeasonNames[4];
inline constexpr Byte cSeasonCount = 4;
// The name of a season; empty for an index above 3.
String SeasonTypeToName(Byte ASeason);
String SeasonTypeToText(Byte ASeason);
// The first season of that name in any case; 0 (Summer) for any other text.
Byte NameToSeasonType(const String& AName);

class TXSeasonSet
{
public:
  TXSeasonSet();
  ~TXSeasonSet();
  TXSeasonSet(const TXSeasonSet&) = delete;
  TXSeasonSet& operator=(const TXSeasonSet&) = delete;

  String Name;
  TXSeasonSetLibrary* OwnerLibrary = nullptr;   // not owned; the library that read the set
  TVector4f TextureScale{1, 1, 1, 0};
  TVector4f TextureOffset{0, 0, 0, 0};
  bool CoverDisabled = false;

  // nullptr for an empty slot or an index above 3.
  TXTerrainSet* GetTerrainSet(Byte ASeason) const;
  void SetTerrainSet(Byte ASeason, TXTerrainSet* ASet);   // ignored above 3
  TXTerrainSet* GetCurrentTerrainSet() const { return GetTerrainSet(FCurrentSeason); }
  void ClearTerrainSets();
  Byte CurrentSeason() const { return FCurrentSeason; }
  // A change refreshes the cliff block sets of the terrain set library. A season above 3 is logged
  // and taken as 0.
  void SetSeason(Integer ASeason);
  TXTerrainSetLibrary* TerrainSetLibrary() const { return FTerrainSetLibrary; }
  void SetTerrainSetLibrary(TXTerrainSetLibrary* ALibrary) { FTerrainSetLibrary = ALibrary; }

  // True while the offset's x, y, z are bit for bit 0 and the scale's 1 (w is not compared).
  bool IdentityTexture() const { return FIdentityTexture; }
  const TMatrix4f& TextureMatrix() const { return FTextureMatrix; }
  void UpdateTextureMatrix();

  // The season set block: the name as a short string in 256 bytes (cut to 255 characters, the rest
  // zero), then the season byte.
  void WriteToStream(TStream* AStream) const;
  // Without a stream or a terrain set library nothing happens. Raises ETerrainData "Season set block:
  // ..." when fewer than 257 bytes follow, before anything changes.
  void ReadFromStream(TStream* AStream);

private:
  TXTerrainSet* FTerrainSets[4] = {nullptr, nullptr, nullptr, nullptr};   // not owned
  Byte FCurrentSeason = 0;
  TXTerrainSetLibrary* FTerrainSetLibrary = nullptr;                     // not owned
  bool FIdentityTexture = true;
  TMatrix4f FTextureMatrix{};
};

class TXSeasonSetLibrary : public TPersistent
{
public:
  TXSeasonSetLibrary();
  ~TXSeasonSetLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const { return Integer(FSets.size()); }
  // The set at AIndex; the default set outside 0..Count-1 (nullptr before a terrain set library).
  TXSeasonSet* Get(Integer AIndex) const;
  Integer CurrentIndex() const { return FCurrentIndex; }
  // False (and current -1) for an index outside 0..Count-1.
  bool SetCurrentIndex(Integer AIndex);
  TXSeasonSet* GetCurrent() const { return Get(FCurrentIndex); }
  TXSeasonSet* DefaultSet() const { return FDefaultSet.get(); }
  TXTerrainSetLibrary* TerrainSetLibrary() const { return FTerrainSetLibrary; }
  // Stores the library, then makes the default set when there is none.
  void SetTerrainSetLibrary(TXTerrainSetLibrary* ALibrary);
  void EnsureDefault();
  Integer IndexOfName(const String& AName) const;      // exact; the first, -1 when none
  TXSeasonSet* FindByName(const String& AName) const;  // exact; the last, the default set when none
  TXSeasonSet* Add(std::unique_ptr<TXSeasonSet> ASet);
  // Frees the sets, except the one the map shows, which lives on until the map takes another. Why
  // the library frees them: every reload would leak its sets otherwise.
  void Clear();
  // The set the map shows now; the one it showed before is freed when the library no longer holds it.
  void SetShownSet(TXSeasonSet* ASet);

  // The library file: without a stream nothing happens; otherwise the library is emptied and takes the
  // sets of the document. A file that cannot be opened leaves the library as it was.
  void LoadFromStream(TStream* AStream);
  void LoadFromFile(const String& AFileName);

  // Copies the other library's sets (names, shown seasons, texture scale and offset, cover flag) and
  // its current index; each season's terrain set is the one of the same name in this library's own
  // terrain set library, as when the sets load. The set the map shows lives on as after Clear.
  void Assign(const TXSeasonSetLibrary& ASource);
  void Assign(const TPersistent* ASource) override;

private:
  std::vector<std::unique_ptr<TXSeasonSet>> FSets;
  std::unique_ptr<TXSeasonSet> FDefaultSet;
  std::unique_ptr<TXSeasonSet> FRetiredShownSet;   // the shown set after the list let it go
  TXSeasonSet* FShownSet = nullptr;                // not owned here unless retired
  TXTerrainSetLibrary* FTerrainSetLibrary = nullptr;   // not owned
  Integer FCurrentIndex = 0;
};
