// light_sources.h - the light source manager: creates and frees the scene's lights (eight slots,
// a new light takes the first free one), saves and loads them with the environment and gives four
// of them roles by slot: the main light the environment moves with the sun and moon, the shadow
// light, and two lights whose positions stand in for the sun's and the moon's orbit points. The
// lights belong to the scene (children of its object root); the manager frees them when it clears.
// Main thread only.
#pragma once

#include "rtl/types.h"

class TQVRLightSource;
class TQVRParserEx;
class TQVRScene;
class TStream;
struct TXLightSourceData;

class TXLightSourceManager
{
public:
  explicit TXLightSourceManager(TQVRScene* AScene) : FScene(AScene) {}

  TQVRScene* Scene() const { return FScene; }
  void SetScene(TQVRScene* AScene) { FScene = AScene; }
  const String& FileName() const { return FFileName; }

  Integer MainIndex = 0;
  Integer ShadowIndex = 0;
  Integer LensFlareIndex = -1;                 // -1: the sun follows its orbit
  Integer MoonIndex = -1;                      // -1: the moon follows its orbit
  bool Attached = true;                        // the environment moves the main light every update

  // Occupied slots; 0 without a scene.
  Integer GetCount() const;
  // nullptr without a scene, outside the slots or for an empty slot.
  TQVRLightSource* GetLightSource(Integer AIndex) const;
  TQVRLightSource* GetMainLight() const { return GetLightSource(MainIndex); }
  // The main light when ShadowIndex is outside the slots.
  TQVRLightSource* GetShadowLight() const;
  TQVRLightSource* GetLensFlareLight() const { return GetLightSource(LensFlareIndex); }
  TQVRLightSource* GetMoonLight() const { return GetLightSource(MoonIndex); }

  // A new light under the scene's object root in the first free slot; nullptr without a scene or
  // with every slot taken.
  TQVRLightSource* AddLightSource();
  void DeleteLightSource(Integer AIndex);
  // A person's delete: a role that names the light becomes -1 first, so that no other light takes it.
  void DeleteLight(Integer AIndex);
  void ClearLights();
  // The remaining lights to the lowest slots, in their order; a role that names a light follows it.
  void PackLights();
  void ResetLights() {}

  // The light source file: one section per light. Loading clears first; sections beyond the free
  // slots are ignored. A missing or refused file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromTextStream(TStream* AStream);
  // The same for a person's file: false (nothing changes) for a missing or refused file; raises
  // EReadError for one that does not parse, the lights left as they were; else loads and records it.
  bool ReadFromFile(const String& AFileName);
  // Clears, then one light per section of a document read whole.
  void LoadFromDocument(const TQVRParserEx& ADocument);
  // Every light, in slot order (holes skipped, none lost).
  bool SaveToFile(const String& AFileName) const;
  void SaveToTextStream(TStream* AStream) const;

  // The record of maps: the count, then each light in slot order. Reading clears first; lights past
  // the eighth are read and dropped. A damaged record raises EReadError, the lights read so far stay.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

private:
  TQVRScene* FScene;                           // not owned
  String FFileName;
};

// One light's record: 102 bytes and its name.
void XWriteLightRecord(TStream* AStream, const TQVRLightSource& ALight);
// Read whole into AData and AName; raises EReadError on a short record.
void XReadLightRecord(TStream* AStream, TXLightSourceData& AData, String& AName);
