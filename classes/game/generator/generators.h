// generators.h - the map generators: the random map generator with its global and local parameters
// and climatic zones, and the global (campaign) map generator. Until they generate, each keeps its
// files as read. Each owns its parameter files; the project is not owned. Main thread only. The
// castles and their walls are in wall_constructor.h.
#pragma once

#include <memory>

#include "qvrbase/core/tree_file.h"
#include "rtl/random.h"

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
