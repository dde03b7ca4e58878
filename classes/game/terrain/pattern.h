// pattern.h - terrain patterns (stamps) and the mask that shows where one is placed. Until patterns
// are stamped the collection keeps its file as read, with the folder and extension of the pattern
// files. The collection does not own what it is given. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXMap;
class TXTerrain;
class TXTileSeasonLibrary;

// The grid of cells over the map in which a pattern's place is marked.
class TXPatternMask
{
public:
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  // Negative sides count as 0.
  void SetSize(Integer AHeight, Integer AWidth);

private:
  Integer FWidth = 0;
  Integer FHeight = 0;
};

class TXPatternCollection : public TQVRTreeFile
{
public:
  inline static const String cDefaultRootDir = ".\\data\\pattern\\";
  inline static const String cDefaultRootExt = ".pattern";

  const String& RootDir() const { return FRootDir; }
  void SetRootDir(const String& AValue) { FRootDir = AValue; }
  const String& RootExt() const { return FRootExt; }
  void SetRootExt(const String& AValue) { FRootExt = AValue; }

  TXPatternMask* PatternMask() const { return FPatternMask; }
  void SetPatternMask(TXPatternMask* AValue) { FPatternMask = AValue; }
  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* AValue) { FTerrain = AValue; }
  TXMap* Map() const { return FMap; }
  void SetMap(TXMap* AValue) { FMap = AValue; }
  TXTileSeasonLibrary* TileSeasonLibrary() const { return FTileSeasons; }
  void SetTileSeasonLibrary(TXTileSeasonLibrary* AValue) { FTileSeasons = AValue; }

private:
  String FRootDir = cDefaultRootDir;
  String FRootExt = cDefaultRootExt;
  TXPatternMask* FPatternMask = nullptr;       // not owned
  TXTerrain* FTerrain = nullptr;               // not owned
  TXMap* FMap = nullptr;                       // not owned
  TXTileSeasonLibrary* FTileSeasons = nullptr; // not owned
};
