// global_cover.h - the global map's cover rules: for each tile, for ranges of slope, the terrain
// patterns (with optional decals) scattered over that ground, and the pattern entry class that town
// types list too. Lists own their items; patterns and decals are the resource's. Main thread only.
#pragma once

#include "game/generator/global_map_config.h"

class TXGlobalPattern
{
public:
  String Pattern;
  TXPattern* PatternRef = nullptr;   // not owned
  String Decal;
  TXDecal* DecalRef = nullptr;       // not owned; the decal definition
  Single Frequency = 0;              // the chance, 0 to 1, that a drawn entry is placed
};

class TXGlobalPatternList : public TXGlobalList<TXGlobalPattern>
{
public:
  // One entry per child of AList ("Pattern", "Decal", "Frequency"; a missing key keeps its value).
  void ReadFromNode(const TQVRParserStruct* AList);
  // Every entry's pattern and decal definition by name (any case; nullptr when none).
  void Bind(TXGlobalMapLibraries* ALibraries);
};

class TXAngleRange
{
public:
  Single MinAngle = 0, MaxAngle = 0;   // degrees, both bounds inclusive
  TXGlobalPatternList Patterns;
  bool Holds(Single AAngle) const { return MinAngle <= AAngle && AAngle <= MaxAngle; }
};

class TXAngleRangeList : public TXGlobalList<TXAngleRange> {};

class TXGlobalTile
{
public:
  String TileName;
  Integer TileIndex = -1;   // in the current terrain set
  TXAngleRangeList AngleRanges;
};

class TXGlobalTileList : public TXGlobalList<TXGlobalTile>
{
public:
  TXGlobalMapLibraries* Libraries() const { return FLibraries; }
  void SetLibraries(TXGlobalMapLibraries* AValue) { FLibraries = AValue; }
  // A missing file changes nothing and binds nothing; raises Exception naming the file when it is
  // not a property-tree document. Otherwise "Tiles", when present, replaces the rules, and the names
  // are bound.
  void LoadFromFile(const String& AFileName);
  void Bind();

private:
  TXGlobalMapLibraries* FLibraries = nullptr;   // not owned
};
