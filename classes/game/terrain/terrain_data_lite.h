// terrain_data_lite.h - the lighter grid of a border region around the map: tiles and heights only,
// with the map grid's coordinates, tile records and height brushes, so that one stroke shapes both
// alike; and its stored block. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "game/terrain/terrain_grid.h"

class TStream;

// The largest side of a border region's grid.
inline constexpr Integer cTerrainLiteMaxSide = 2048;

class TXTerrainDataLite : public TXTerrainGrid<TXTerrainDataLite>
{
public:
  using TBeforeChangeEvent = std::function<void(TXTerrainDataLite* ASender)>;
  // AKind 1: the tiles of cell (AX, AY); 0: the height of vertex (AX, AY).
  using TChangedEvent = std::function<void(TXTerrainDataLite* ASender, Integer AX, Integer AY, Integer AKind)>;

  TXTerrainDataLite() = default;
  ~TXTerrainDataLite() override;   // runs OnBeforeChange first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TXTerrainDataLite(const TXTerrainDataLite&) = delete;
  TXTerrainDataLite& operator=(const TXTerrainDataLite&) = delete;

  // Raises ETerrainData (before anything changes) for a side outside 0..2048.
  void SetSize(Integer AWidth, Integer AHeight);

  // A write of the tiles or the heights inside the grid runs OnChanged; FillHeights notifies nobody.
  void FillHeights(Single AHeight);

  // After a write of VertexHeights: OnChanged hears of the heights once.
  void HeightsReplaced()
  {
    if (OnChanged)
      OnChanged(this, 0, 0, 0);
  }

  // The terrain data lite block. Reading checks the sizes (each 0..2048) and the bytes they need,
  // raising ETerrainData "Terrain data lite block: ..." before anything changes.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;
  // Reads the file through the engine file system when it exists; a missing file changes nothing.
  void LoadFromFile(const String& AFileName);
  // Raises EFCreateError when the file cannot be created.
  void SaveToFile(const String& AFileName) const;

  TBeforeChangeEvent OnBeforeChange;
  TChangedEvent OnChanged;

  // The brushes of the grid smooth the heights alone and touch no cells after a stroke.
  Single BrushGroundHeight(Integer AI, Integer AJ) const { return GetVertexHeight(AI, AJ); }
  void AfterBrush(Integer, Integer, Integer) {}

private:
  friend class TXTerrainGrid<TXTerrainDataLite>;
  TXTileRecord& TileAt(size_t AIndex) { return FTiles[AIndex]; }
  const TXTileRecord& TileAt(size_t AIndex) const { return FTiles[AIndex]; }
  void TilesChanged(Integer AX, Integer AY);
  void HeightChanged(Integer AI, Integer AJ);

  std::vector<TXTileRecord> FTiles;   // x * H + y
};
