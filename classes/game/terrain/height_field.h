// height_field.h - the switches of the terrain's displayed surface that the engine settings set: the
// ground cover, its per-pixel lighting and the terrain's shadows on itself, with the season shown and
// the map and cover manager it draws for. Owned by the terrain. Main thread only.
#pragma once

#include "rtl/types.h"

class TXCoverManager;
class TXMap;

class TXHeightField
{
public:
  bool CoverEnabled() const { return FCoverEnabled; }
  void SetCoverEnabled(bool AValue) { FCoverEnabled = AValue; }
  bool CoverPPL() const { return FCoverPPL; }
  void SetCoverPPL(bool AValue) { FCoverPPL = AValue; }
  bool SelfShadowing() const { return FSelfShadowing; }
  void SetSelfShadowing(bool AValue) { FSelfShadowing = AValue; }
  Byte Season() const { return FSeason; }
  void SetSeason(Byte AValue) { FSeason = AValue; }
  TXMap* Map() const { return FMap; }
  void SetMap(TXMap* AValue) { FMap = AValue; }
  TXCoverManager* CoverManager() const { return FCoverManager; }
  void SetCoverManager(TXCoverManager* AValue) { FCoverManager = AValue; }

private:
  bool FCoverEnabled = false;
  bool FCoverPPL = false;
  bool FSelfShadowing = false;
  Byte FSeason = 0;
  TXMap* FMap = nullptr;                       // not owned
  TXCoverManager* FCoverManager = nullptr;     // not owned
};
