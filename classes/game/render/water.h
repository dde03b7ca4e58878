// water.h - the map's water types and the reflection quality of the water. Until water is drawn the
// manager keeps its file as read. Owned by the map. Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXMap;

enum TXWaterReflectionMode : Byte { wrmLow, wrmMedium, wrmHigh, wrmUltra };
inline constexpr const char* WaterReflectionModeNames[] = {"wrmLow", "wrmMedium", "wrmHigh", "wrmUltra"};

class TXWaterManager : public TQVRTreeFile
{
public:
  TXMap* Map() const { return FMap; }
  void SetMap(TXMap* AValue) { FMap = AValue; }
  TXWaterReflectionMode ReflectionMode() const { return FReflectionMode; }
  void SetReflectionMode(TXWaterReflectionMode AValue) { FReflectionMode = AValue; }
  Integer CurrentWaterIndex() const { return FCurrentWaterIndex; }
  void SetCurrentWaterIndex(Integer AValue) { FCurrentWaterIndex = AValue; }
  void SelectDefaultWater() { FCurrentWaterIndex = Count() > 0 ? 0 : -1; }
  // The time that drives the water's waves.
  void SetWaveTime(Double ATime) { FWaveTime = ATime; }
  Double WaveTime() const { return FWaveTime; }

private:
  TXMap* FMap = nullptr;                       // not owned
  TXWaterReflectionMode FReflectionMode = wrmLow;
  Integer FCurrentWaterIndex = -1;
  Double FWaveTime = 0;
};
