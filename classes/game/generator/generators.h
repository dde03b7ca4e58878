// generators.h - the map generators and the wall constructor: the random map generator with its
// global and local parameters and climatic zones, the global (campaign) map generator, and the
// constructor of castle walls with its castle types. Until they generate, each keeps its files as
// read. Each owns its parameter files; the project and the players are not owned. Main thread only.
#pragma once

#include <memory>

#include "qvrbase/core/tree_file.h"
#include "rtl/random.h"

class TXPlayers;
class TXProject;

class TXGlobalParams : public TQVRTreeFile
{
};

class TXTerrainLocalParamsCollection : public TQVRTreeFile
{
};

class TXClimaticZonesCollection : public TQVRTreeFile
{
};

class TXMapGenerator
{
public:
  TXMapGenerator();
  ~TXMapGenerator();
  TXMapGenerator(const TXMapGenerator&) = delete;
  TXMapGenerator& operator=(const TXMapGenerator&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXGlobalParams* GlobalParams() const { return FGlobalParams.get(); }
  TXTerrainLocalParamsCollection* LocalParams() const { return FLocalParams.get(); }
  TXClimaticZonesCollection* ClimaticZones() const { return FClimaticZones.get(); }
  // Prepares the generator's grids for the project's map size.
  void Prepare() {}

private:
  TXProject* FProject = nullptr;               // not owned
  std::unique_ptr<TXGlobalParams> FGlobalParams;
  std::unique_ptr<TXTerrainLocalParamsCollection> FLocalParams;
  std::unique_ptr<TXClimaticZonesCollection> FClimaticZones;
};

class TXGlobalMapGenerator : public TQVRTreeFile
{
public:
  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  // The state of the generator's random numbers, which the decal chains share while it is bound:
  // drawn once from the process-wide generator below 2147483647, never stored.
  Int64 RandKey = RandomInteger(2147483647);

private:
  TXProject* FProject = nullptr;               // not owned
};

// The castle types and their variations.
class TXCastleCollection : public TQVRTreeFile
{
public:
  bool LoadVariationsFromFile(const String& AFileName) { return FVariations.LoadFromFile(AFileName); }
  const TQVRTreeFile& Variations() const { return FVariations; }
  void Clear() override
  {
    TQVRTreeFile::Clear();
    FVariations.Clear();
  }

private:
  TQVRTreeFile FVariations;
};

class TXWallConstructor
{
public:
  TXWallConstructor();
  ~TXWallConstructor();
  TXWallConstructor(const TXWallConstructor&) = delete;
  TXWallConstructor& operator=(const TXWallConstructor&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }
  TXCastleCollection* CastleCollection() const { return FCastles.get(); }
  // Empties the wall list for a new map.
  void ClearWalls() {}

private:
  TXProject* FProject = nullptr;               // not owned
  TXPlayers* FPlayers = nullptr;               // not owned
  std::unique_ptr<TXCastleCollection> FCastles;
};
