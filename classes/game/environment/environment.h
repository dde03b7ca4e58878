// environment.h - the scene object of the world's time of day: it owns the game clock, the colour
// tables, the light source manager, the sky dome, the air, the clouds, the weather particle cubes and
// the sun and moon flares (children: the moon, the procedural and the textured sun flare). Each frame
// it advances the clock, the air and the light-pattern blend; each time the scene is drawn it places the sun
// and the moon on their orbits around the camera and lights the scene, its ambient and its fog from
// the colour tables. Its children, drawn in this order: the sky dome, the clouds, the moon, the
// procedural and the textured sun flare; the weather particle cubes are drawn by the render tree.
// The light patterns and the horizon renderer are plain references. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "game/environment/air.h"
#include "game/environment/clouds.h"
#include "game/environment/color_tables.h"
#include "game/environment/light_patterns.h"
#include "game/environment/particle_cubes.h"
#include "game/environment/sky_dome.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRLensFlare;
class TQVRParserStruct;
class TQVRTextureLensFlare;
class TXDateTimeManager;
class TXHorizonRender;
class TXLightSourceManager;
class TQVRSceneBuffer;

class TXEnvironment : public TQVRBaseSceneObject
{
public:
  explicit TXEnvironment(TComponent* AOwner = nullptr);
  ~TXEnvironment() override;

  // Steps the clock, the light pattern blend and the children while StepsClock.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Active in a scene that draws into a buffer: the scene's step moves the clock then.
  bool StepsClock() const;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The glow pass of the visible sun flare (the textured one first) and of the moon, each under
  // its world matrix; nothing while EnvVisible is off. The render tree calls it after the weather.
  void RenderFlares(TQVRRenderContextInfo& ARci);
  // The sun, moon, lights, ambient and fog for ABuffer, or for the scene's current buffer; nothing
  // without one.
  void UpdateLighting(TQVRSceneBuffer* ABuffer = nullptr);
  void ResetToDefaults();
  // Keeps the members and the light patterns, forgets the description file (resource reset).
  void Clear() { ResetToDefaults(); }

  bool Active = true;
  bool EnvVisible = true;                      // when false neither the children nor the flares draw
  Word LensFlareSunriseHour = 7;
  Word LensFlareDawnHour = 20;
  Single LensFlareOrbitRadius = 100;
  Single LensFlareZOffset = 0;
  Single LensFlareAngle = 0;                   // degrees
  Word MoonSunriseHour = 20;
  Word MoonDawnHour = 7;
  Single MoonOrbitRadius = 100;
  Single MoonZOffset = 0;
  Single MoonAngle = 0;

  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager.get(); }
  TXColorTableInterface* ColorTableInterface() const { return FColorTables.get(); }
  TXLightSourceManager* LightSourceManager() const { return FLightSources.get(); }
  TXSkyDome* SkyDome() const { return FSkyDome; }
  TXAir* Air() const { return FAir.get(); }
  TXCloudsBlock* CloudsBlock() const { return FClouds; }
  TXParticleCubeManager* ParticleCubeManager() const { return FParticleCubes.get(); }
  TQVRLensFlare* LensFlare() const { return FLensFlare; }
  TQVRTextureLensFlare* TexturedLensFlare() const { return FTexturedLensFlare; }
  TQVRTextureLensFlare* Moon() const { return FMoon; }
  TXHorizonRender* HorizonRender() const { return FHorizonRender; }
  void SetHorizonRender(TXHorizonRender* AValue) { FHorizonRender = AValue; }
  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  // Also hands the library to the colour tables and makes this the library's environment.
  void SetLightPatterns(TXLightPatterns* AValue);

  bool LensFlareTextured() const;
  void SetLensFlareTextured(bool AValue);
  const String& FileName() const { return FFileName; }
  const String& LensFlareFileName() const { return FLensFlareFileName; }
  const String& MoonFileName() const { return FMoonFileName; }
  Single BackLightLerpFactor() const { return FBackLightLerpFactor; }

  // The clock's hour, moved towards the blend target's hour by the blend factor.
  Word GetEffectiveHour() const;
  // The orbit point (unit radius) for the clock's time, blended towards the pattern's time.
  TVector4f GetOrbitPosition(Word ARiseHour, Word ARiseMinute, Word ARiseSecond, Word ASetHour, Word ASetMinute,
                             Word ASetSecond, Single AZOffset, Single AAngle) const;
  // The orbit direction at ATime seconds of the day; the phase in units of pi when asked (a set hour
  // before the rise hour adds half a turn, taken modulo 2).
  static TVector4f OrbitDirection(Single ATime, Single ARise, Single ASet, Single AAngle, Single AZOffset,
                                  Single* APhase = nullptr);

  // ---- files
  // The description file; a missing or refused file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromTextStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToTextStream(TStream* AStream) const;
  // The lens flare file (both sun flares) and the moon file; a missing or refused file changes
  // nothing and answers false. Saving leaves the remembered names alone.
  bool LoadLensFlareFromFile(const String& AFileName);
  bool LoadLensFlareFromTextStream(TStream* AStream);
  // A person's lens flare file: false (nothing changes) for a missing or refused file; raises
  // EReadError for one that does not parse or holds no section, the flares left as they were; else
  // loads it and records its name.
  bool ReadLensFlareFile(const String& AFileName);
  bool SaveLensFlareToFile(const String& AFileName) const;
  void SaveLensFlareToTextStream(TStream* AStream) const;
  bool LoadMoonFromFile(const String& AFileName);
  bool LoadMoonFromTextStream(TStream* AStream);
  bool SaveMoonToFile(const String& AFileName) const;
  void SaveMoonToTextStream(TStream* AStream) const;
  void ApplyLensFlareData(const TXLensFlareData* AData);
  // While the light patterns blend: the two flares go from the current file's towards the target
  // pattern's at the blend factor (both must be in the patterns' lens flare data); ASwitchImages
  // lets the textured flare take the target's pictures.
  void BlendLensFlare(bool ASwitchImages);
  // The 360-byte lens flare record and the 14-byte moon record; a short record raises EReadError.
  static constexpr Integer LensFlareRecordSize = 360, MoonRecordSize = 14;
  void ReadLensFlareFromStream(TStream* AStream);
  void WriteLensFlareToStream(TStream* AStream) const;
  void ReadMoonFromStream(TStream* AStream);
  void WriteMoonToStream(TStream* AStream) const;
  // The environment record of maps (fields 1 to 20). A short or damaged record raises EReadError.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

private:
  void LoadLensFlareFromSection(const TQVRParserStruct& ASection);
  // OrbitDirection, kept for the last few arguments: the blend target's time, and the clock's until
  // its second changes, ask the same orbit point on every step.
  TVector4f MemoOrbit(Single ATime, Single ARise, Single ASet, Single AAngle, Single AZOffset) const;
  TVector4f RolePoint(TQVRLightSource* ALight, Word ARise, Word ASet, Single AZOffset, Single AAngle,
                      Single ARadius) const;
  void UpdateFog(TQVRSceneBuffer* ABuffer, const TXColorTableInterface::TResolved& AAt, const TVector4f& AFront,
                 const TVector4f& ABack, const TVector4f& ASunPoint);

  std::unique_ptr<TXDateTimeManager> FDateTimeManager;
  std::unique_ptr<TXColorTableInterface> FColorTables;
  std::unique_ptr<TXAir> FAir;
  std::unique_ptr<TXLightSourceManager> FLightSources;
  std::unique_ptr<TXParticleCubeManager> FParticleCubes;
  TXSkyDome* FSkyDome = nullptr;               // children
  TXCloudsBlock* FClouds = nullptr;
  TQVRTextureLensFlare* FMoon = nullptr;
  TQVRLensFlare* FLensFlare = nullptr;
  TQVRTextureLensFlare* FTexturedLensFlare = nullptr;
  TXHorizonRender* FHorizonRender = nullptr;   // not owned
  TXLightPatterns* FLightPatterns = nullptr;   // not owned
  String FFileName, FLensFlareFileName, FMoonFileName;
  Single FBackLightLerpFactor = 0;
  struct TOrbitMemo
  {
    bool Valid = false;
    std::array<Cardinal, 5> Key{};               // the arguments' bits
    TVector4f Direction{};
  };
  mutable std::array<TOrbitMemo, 4> FOrbits;   // sun and moon, each at the clock's and the target's time
  mutable size_t FNextOrbit = 0;
};
