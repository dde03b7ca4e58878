/*
 * Creates the map generator with its own global parameters at their defaults and empty local-set
 * and zone collections.
 */
#include "game/generator/generators.h"

TXMapGenerator::TXMapGenerator()
  : FGlobalParams(std::make_unique<TXGlobalParams>()), FLocalParams(std::make_unique<TXTerrainLocalParamsCollection>()),
    FClimaticZones(std::make_unique<TXClimaticZonesCollection>())
{
}

TXMapGenerator::~TXMapGenerator() = default;
