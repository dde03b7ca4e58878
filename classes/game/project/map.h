// map.h - the map: one world of the project, its terrain grid (held by the render tree) and the
// parts it owns: the water types, the ground cover and the pseudo-HDR presets, with the season set it
// shows. Until map files are read and written it is the empty map a project starts with and the new
// maps the editor makes. Owned by the project, which it does not own. Main thread only.
#pragma once

#include <memory>

#include "rtl/types.h"

class TXAmbientThreadCollection;
class TXCoverManager;
class TXPHDRCollection;
class TXProject;
class TXSeasonSet;
class TXWaterManager;

class TXMap
{
public:
  explicit TXMap(TXProject* AProject);
  ~TXMap();
  TXMap(const TXMap&) = delete;
  TXMap& operator=(const TXMap&) = delete;

  TXProject* Project() const { return FProject; }
  TXWaterManager* WaterManager() const { return FWaterManager.get(); }
  TXCoverManager* CoverManager() const { return FCoverManager.get(); }
  TXPHDRCollection* PHDRCollection() const { return FPHDRCollection.get(); }
  // The map's ambient sound threads.
  TXAmbientThreadCollection* AmbientSound() const { return FAmbientSound.get(); }
  TXSeasonSet* SeasonSet() const { return FSeasonSet; }
  // Shows the set (nullptr: none): the terrain takes its current terrain set and the height field its
  // season; the season set library keeps the shown set alive.
  void SetSeasonSet(TXSeasonSet* ASet);

  // The map's width and height in cells (the terrain's).
  Integer Width() const;
  Integer Height() const;
  // Empties the world: the terrain resets, the sound spheres and ambient threads go (a thread that
  // fades across a map change fades on) and the season set goes.
  void Clear();
  // An empty world of AWidth x AHeight cells of the tile block at ATile. Raises ETerrainData for a
  // side outside 0..1024.
  void NewMap(Integer AWidth, Integer AHeight, Byte ATile);

private:
  TXProject* FProject;                         // not owned
  std::unique_ptr<TXWaterManager> FWaterManager;
  std::unique_ptr<TXCoverManager> FCoverManager;
  std::unique_ptr<TXPHDRCollection> FPHDRCollection;
  std::unique_ptr<TXAmbientThreadCollection> FAmbientSound;
  TXSeasonSet* FSeasonSet = nullptr;           // owned by the season set library
};
