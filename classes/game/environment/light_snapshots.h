// light_snapshots.h - plain records of the scene's light sources: one light's settings, and a list
// of them in slot order with the light source manager's role indices, which a light pattern stores
// and the light-pattern library captures when a blend starts. A list captures the environment's
// lights, rebuilds them, and blends the role lights towards another list. Lists own their records;
// the library they reach the environment through is a plain reference. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/light_source.h"

class TQVRParserStruct;
class TXLightPatterns;
class TXLightSourceManager;

struct TXLightSourceData
{
  TVector4f Position{0, 0, 0, 0};
  TVector4f SpotDirection{0, 0, -1, 0};
  Single SpotExponent = 0;
  Single SpotCutOff = 180;
  Single ConstAttenuation = 1;
  Single LinearAttenuation = 0;
  Single QuadraticAttenuation = 0;
  bool Shining = true;
  TVector4f Ambient{0, 0, 0, 1};
  TVector4f Diffuse{1, 1, 1, 1};
  TVector4f Specular{0, 0, 0, 1};
  TLightStyle LightStyle = lsParallel;

  // Nothing for a nil light.
  void CaptureFrom(const TQVRLightSource* ALight);
  void ApplyTo(TQVRLightSource* ALight) const;
  // The keys of a record in the "lights" struct; missing keys keep the values.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
};

// The light between two records at AT (0: ASource, 1: ATarget); with one record that one in full;
// nothing without a light or without records.
void XBlendLight(TQVRLightSource* ALight, const TXLightSourceData* ASource, const TXLightSourceData* ATarget, Single AT);

class TXLightSourceDataList
{
public:
  explicit TXLightSourceDataList(TXLightPatterns* AOwner = nullptr) : FOwner(AOwner) {}

  TXLightPatterns* Owner() const { return FOwner; }
  void SetOwner(TXLightPatterns* AOwner) { FOwner = AOwner; }

  TXLightSourceData* AddData();
  TXLightSourceData* GetData(Integer AIndex) const;   // nullptr outside the list
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  // The records, the role indices and Attached; nil changes nothing.
  void Assign(const TXLightSourceDataList* ASource);

  Integer MainIndex = 0;
  Integer ShadowIndex = 0;
  Integer LensFlareIndex = -1;
  Integer MoonIndex = -1;
  bool Attached = true;

  // Through the owner's project environment; nothing without one.
  void CaptureFromEnvironment();
  void ApplyToEnvironment() const;
  // The role lights of the environment from this list towards ATarget at AT; the lights are rebuilt
  // from the target's records once AT passes 0.5 when the counts differ.
  void BlendLights(const TXLightSourceDataList* ATarget, Single AT) const;
  // On a manager directly (the environment's, or one a test holds).
  void CaptureFrom(const TXLightSourceManager& AManager);
  void ApplyTo(TXLightSourceManager& AManager) const;
  void BlendLightsOn(TXLightSourceManager& AManager, const TXLightSourceDataList* ATarget, Single AT) const;

  // The "lights" struct and the role keys beside it, in AStruct.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

private:
  TXLightSourceManager* Manager() const;

  TXLightPatterns* FOwner;                     // not owned
  std::vector<std::unique_ptr<TXLightSourceData>> FItems;
};
