// terrain_data_lite.h - the lighter grid of a border region around the map: tiles and heights only,
// with the map grid's coordinates, tile records and height brushes, so that one stroke shapes both
// alike; and its stored block. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "game/terrain/terrain_data.h"

class TStream;

// The largest side of a border region's grid.
inline constexpr Integer cTerrainLiteMaxSide = 2048;

class TXTerrainDataLite
{
public:
  using TBeforeChangeEvent = std::function<void(TXTerrainDataLite* ASender)>;
  // AKind 1: the tiles of cell (AX, AY); 0: the height of vertex (AX, AY).
  using TChangedEvent = std::function<void(TXTerrainDataLite* ASender, Integer AX, Integer AY, Integer AKind)>;

  TXTerrainDataLite() = default;
  ~TXTerrainDataLite();   // runs OnBeforeChange first
  TXTerrainDataLite(const TXTerrainDataLite&) = delete;
  TXTerrainDataLite& operator=(const TXTerrainDataLite&) = delete;

  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  // Raises ETerrainData (before anything changes) for a side outside 0..2048.
  void SetSize(Integer AWidth, Integer AHeight);

  // Outside the grid the reads give zeros and the writes do nothing; a write inside runs OnChanged.
  TXTileRecord GetCellTiles(Integer AX, Integer AY) const;
  void SetCellTiles(Integer AX, Integer AY, const TXTileRecord& ARecord);
  Single GetVertexHeight(Integer AI, Integer AJ) const;
  void SetVertexHeight(Integer AI, Integer AJ, Single AHeight);

  // FillTiles seeds the shared random generator from the clock (or the pinned seed); FillHeights
  // notifies nobody.
  void FillTiles(Byte ATile);
  void FillHeights(Single AHeight);
  bool ContainsVertex(Integer A, Integer B) const;
  bool ContainsLevelPoint(Integer A, Integer B) const;

  // The brushes of the map's grid, with the same arguments, shapes and profiles; smoothing sees the
  // heights alone.
  void RaiseHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag);
  void LowerHeights(Integer A, Integer B, Single ADelta, Byte AR, bool AFlag);
  void PlateauHeights(Integer A, Integer B, bool AApply, Byte AR, bool AFlag);
  void SmoothHeights(Integer A, Integer B, Byte AR, bool AFlag);
  void RandomHeights(Integer A, Integer B, Single AAmplitude, Byte AR, bool AFlag);
  void SmoothAll();
  void RegenerateHeights();

  void PaintTiles(const TXLevelOperation& AOp);
  void SetTileAt(Integer A, Integer B, Byte ATile);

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

  // Brush hooks used by the shared brush code.
  Single BrushGroundHeight(Integer AI, Integer AJ) const { return GetVertexHeight(AI, AJ); }
  void AfterBrush(Integer, Integer, Integer) {}

private:
  bool ContainsCell(Integer AX, Integer AY) const { return AX >= 0 && AX < FWidth && AY >= 0 && AY < FHeight; }
  size_t CellIndex(Integer AX, Integer AY) const { return size_t(AX) * size_t(FHeight) + size_t(AY); }
  size_t VertexIndex(Integer AI, Integer AJ) const { return size_t(AI) * size_t(FHeight + 1) + size_t(AJ); }

  Integer FWidth = 0;
  Integer FHeight = 0;
  std::vector<TXTileRecord> FTiles;
  std::vector<Single> FHeights = std::vector<Single>(1, 0.0f);
};
