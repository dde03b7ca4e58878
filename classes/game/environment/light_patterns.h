// light_patterns.h - named presets of the whole look of the world (pseudo-HDR preset, fixed colour
// table, sky material, sun flare file, the scene's lights, the sky dome's bands and stars, the clock,
// the clouds and the weather) and their library, which applies a pattern at once or blends the world
// towards one over game time. The resource configuration owns the library; the environment it works
// on is a plain reference the environment sets. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/environment/light_snapshots.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/persistent.h"

class TQVRLensFlare;
class TQVRParserStruct;
class TQVRTextureLensFlare;

class TQVRParserStruct;
class TStream;
class TXEnvironment;
class TXProject;

// The values of a pattern that the blend moves, from "SkyVisible" to "AirWindIntervalTarget": the
// sky dome's bands and stars, the clock, the clouds block and the air, grouped by their owner.
struct TXSkyDomeLook
{
  bool Visible = true, Active = true;
  Single UpStartAngle = 0, UpStopAngle = 90;
  TVector4f UpStartColor{1, 1, 1, 1}, UpStopColor{0, 0, 1, 1};
  Integer UpSlices = 16, UpStacks = 4;
  Single UpStartAngleUV = 256, UpStopAngleUV = 90;
  Single DownStartAngle = -35, DownStopAngle = 0;
  TVector4f DownStartColor{0, 0, 1, 1}, DownStopColor{1, 1, 1, 1};
  Integer DownSlices = 16, DownStacks = 4;
  Single DownStartAngleUV = 270, DownStopAngleUV = 256;
  bool StarsVisible = true, StarsActive = true, StarsTwinkle = true;
  Single StarsRadius = 1;
  Integer StarsMaxStarsCount = 1000, StarsStartHour = 21, StarsEndHour = 7;
  TVector4f ScaleFactor{1, 0.8f, 1, 0};        // three components
  Single FocalLength = 0, SceneScaleX = 0, SceneScaleY = 0;
};

struct TXCloudsLook
{
  Single Horizon = 0, Height = 0, SpeedFactor = 0, FogDensity = 0;
  bool Visible = false, Active = false;
};

struct TXAirLook
{
  bool Active = false;
  Integer Weather = 0, WeatherTarget = 0, WeatherIntervalTarget = 0;
  bool WeatherRandom = false;
  Integer WeatherRandomStart = 0, WeatherRandomEnd = 0;
  bool WindRandom = false;
  TVector4f WindVector{}, WindVectorTarget{};
  Integer WindIntervalTarget = 0;
};

struct TXLightPatternLook
{
  TXSkyDomeLook Sky;
  Integer DateTimeYear = 0, DateTimeMonth = 0, DateTimeDay = 0, DateTimeHour = 0, DateTimeMinute = 0,
          DateTimeSecond = 0;
  bool DateTimeEnable = false;
  TXCloudsLook Clouds;
  TXAirLook Air;

  // The keys in file order; missing keys keep the values.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // Every value from ASource towards ATarget at AT: Booleans switch once AT passes 0.5, integers are
  // rounded, the rest interpolated; the date and time are not blended (they stay ASource's).
  static TXLightPatternLook Blend(const TXLightPatternLook& ASource, const TXLightPatternLook& ATarget, Single AT);
};

// The two sun flares of one lens flare file; the flares themselves are drawn elsewhere, so the
// entry keeps the file as read.
// One lens flare file section read into the two flares: the procedural one, the textured one, and
// which of them shows ("lensflaretextured", True: the textured one).
void XLoadLensFlareSection(const TQVRParserStruct& ASection, TQVRLensFlare& AFlare, TQVRTextureLensFlare& ATextured);

// The two flares of one lens flare file, kept so that a light-pattern blend can go from one to the other.
class TXLensFlareData
{
public:
  TXLensFlareData();
  ~TXLensFlareData();
  // Complete once the flares were read.
  bool Complete() const { return FLensFlare != nullptr; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AName) { FFileName = AName; }
  // A missing or refused file leaves the entry as it was and answers false.
  bool LoadFromFile(const String& AFileName);
  // Makes the two flares when missing and reads the file's first section into them.
  bool LoadFromTextStream(TStream* AStream);
  TQVRLensFlare* LensFlare() const { return FLensFlare.get(); }
  TQVRTextureLensFlare* TexturedLensFlare() const { return FTexturedLensFlare.get(); }
  bool LensFlareTextured() const;

private:
  String FFileName;
  std::unique_ptr<TQVRLensFlare> FLensFlare;            // nullptr until read
  std::unique_ptr<TQVRTextureLensFlare> FTexturedLensFlare;
};

class TXLensFlareDataList
{
public:
  TXLensFlareData* FindOrAdd(const String& AFileName);
  TXLensFlareData* FindByFileName(const String& AFileName) const;
  Integer IndexOfFileName(const String& AFileName) const;   // without regard to case; -1 when none
  TXLensFlareData* Add();
  void Clear() { FItems.clear(); }
  Integer GetCount() const { return Integer(FItems.size()); }

private:
  std::vector<std::unique_ptr<TXLensFlareData>> FItems;
};

class TXLightPattern
{
public:
  explicit TXLightPattern(TXLightPatterns* AOwner) : Lights(AOwner), FOwner(AOwner) {}
  void Assign(const TXLightPattern& ASource);

  String ID;
  Integer HDRIndex = -1;
  Integer ColorTableIndex = -1;
  String SkyDome;                              // the sky dome's library material
  String LensFlareFile;
  TXLightSourceDataList Lights;
  TXLightPatternLook Look;                     // with the calendar time the tables and orbits blend to

  // Fills the pattern from the live world.
  void CaptureFromEnvironment();
  // Missing "HDRIndex" and "ColorTableIndex" read 0; a missing sky key takes the live sky dome's
  // value (the library's environment's), any other missing key its new pattern's value.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

private:
  TXLightPatterns* FOwner;                     // not owned
};

class TXLightPatterns : public TPersistent
{
public:
  explicit TXLightPatterns(TXProject* AProject = nullptr);
  ~TXLightPatterns() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXProject* Project() const { return FProject; }
  // The environment the patterns work on; the environment sets itself.
  TXEnvironment* Environment() const { return FEnvironment; }
  void SetEnvironment(TXEnvironment* AValue) { FEnvironment = AValue; }
  // The pseudo-HDR preset collection's current index, read and set by the project's hooks.
  std::function<Integer()> OnGetHDRIndex;
  std::function<void(Integer)> OnSetHDRIndex;

  const String& FileName() const { return FFileName; }
  Integer Count() const { return Integer(FPatterns.size()); }
  TXLightPattern* AddPattern();
  TXLightPattern* GetPattern(Integer AIndex) const;   // nullptr outside the list
  TXLightPattern* FindPatternByID(const String& AID) const;
  Integer IndexOfPatternID(const String& AID) const;
  void Clear();                                // the patterns, the name and the blend
  void Assign(const TXLightPatterns& ASource);
  void Assign(const TPersistent* ASource) override;

  void ApplyPatternByID(const String& AID) { ApplyPattern(FindPatternByID(AID)); }
  void ApplyPatternByIndex(Integer AIndex) { ApplyPattern(GetPattern(AIndex)); }
  void ApplyPattern(const TXLightPattern* APattern);

  // ---- the blend
  // Starts a blend towards the pattern of that ID; ignored during a blend or for an unknown ID.
  void SetBlendToLightPattern(const String& AID);
  bool IsBlending() const;
  Integer BlendToPatternIndex() const { return FBlendIndex; }
  void SetBlendToPatternIndex(Integer AValue);        // ignores values outside the list
  TXLightPattern* GetBlendToPattern() const { return GetPattern(FBlendIndex); }
  // Selects the pattern of that ID; an unknown one (or a pattern of another library) changes nothing.
  void SetBlendToPattern(const TXLightPattern* APattern);
  String BlendToPatternID() const;
  void SetBlendToPatternID(const String& AID);
  Integer BlendToPatternInterval = 10000;      // milliseconds at normal clock speed
  Single BlendToPatternLerp() const { return FLerp; }
  // One frame of ASeconds real time: the factor grows by the clock's interval factor, every value
  // moves, and the pattern is applied once the factor reaches 1.
  void Advance(Double ASeconds);
  TXLensFlareDataList* LensFlareDataList() const { return FLensFlares.get(); }
  TXLightSourceDataList* LightSourceDataList() const { return FSnapshotLights.get(); }
  const TXLightPatternLook& SnapshotLook() const { return FSnapshotLook; }

  // ---- the library file: a "LightPatterns" struct of patterns. A document without it keeps the
  // patterns; a missing or refused file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromTextStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  void SaveToTextStream(TStream* AStream) const;

private:
  TXProject* FProject;                         // not owned
  TXEnvironment* FEnvironment = nullptr;       // not owned
  String FFileName;
  std::vector<std::unique_ptr<TXLightPattern>> FPatterns;
  Integer FBlendIndex = -1;
  Single FLerp = 0;
  std::unique_ptr<TXLensFlareDataList> FLensFlares;
  std::unique_ptr<TXLightSourceDataList> FSnapshotLights;
  TXLightPatternLook FSnapshotLook;
};
