// sky_dome.h - the sky around the viewer: two colour bands on the unit sphere (plain or textured with
// a material of the dome's own library, with a second material blended over them) and the star field,
// which grows by one star a frame in the night hours of the game clock and thins in the morning.
// The dome is a camera-invariant child of the environment, drawn at nine tenths of the camera's far
// plane. It owns its bands, stars and material library; the clock and the colour tables are plain
// references. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/environment/light_patterns.h"
#include "qvrbase/scene/scene_objects.h"

class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRParserStruct;
class TStream;
class TXColorTableInterface;
class TXDateTimeManager;

struct TXStar
{
  TVector4f Color{1, 1, 1, 1};
  Single Phi = 0;                              // azimuth, radians
  Single Theta = 1.5707964f;                   // elevation above the horizon plane, radians
  Single Magnitude = 1;                        // stored only
};

class TXStars
{
public:
  // The record's bytes per star: colour, Phi, Theta, Magnitude.
  static constexpr Integer StarRecordSize = 28;

  bool Visible = false;
  bool Active = false;
  bool Twinkle = true;                         // drop stars from single frames at random
  Single Radius = 1;
  Integer MaxStarsCount = 1000;
  Integer StartHour = 21;                      // stars are added while the hour is above this
  Integer EndHour = 7;                         // ... or below this
  TXDateTimeManager* DateTimeManager = nullptr;   // not owned
  const String& FileName() const { return FFileName; }

  void Assign(const TXStars& ASource);
  void ResetToDefaults();
  // One frame: adds a star at night, removes one in the two hours after EndHour, clears them after.
  void UpdateForHour();
  void Render();
  Integer Count() const { return Integer(FStars.size()); }
  // nullptr out of range; valid until the field changes.
  TXStar* GetStar(Integer AIndex);
  TXStar* AddStar();                           // nullptr once MaxStarsCount is reached
  void AddRandomStars(Integer ACount);
  void RemoveStars(Integer ACount);
  void Clear() { FStars.clear(); }

  // The settings file (seven keys); the stars themselves are not stored there.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // The star record of maps. Raises EReadError for a short record or a count past its end; stars
  // beyond MaxStarsCount are read and dropped.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

private:
  std::vector<TXStar> FStars;
  String FFileName;
};

class TXSkyDomeBand
{
public:
  Single StartAngle() const { return FStartAngle; }
  // Clamped to -90..90; raises StopAngle to it when it would pass it.
  void SetStartAngle(Single AValue);
  Single StopAngle() const { return FStopAngle; }
  // Clamped to -90..90; lowers StartAngle to it when it would fall below it.
  void SetStopAngle(Single AValue);
  Integer Slices() const { return FSlices; }
  void SetSlices(Integer AValue);              // at least 3
  Integer Stacks() const { return FStacks; }
  void SetStacks(Integer AValue);              // at least 1
  TVector4f StartColor{0, 0, 1, 1}, StopColor{0, 0, 1, 1};
  Single StartAngleUV = 0, StopAngleUV = 0;    // degrees

  // The band's vertices as drawn, for the drawing and its tests: per stack either a fan around a
  // pole (its first vertex) or a quad strip, each vertex with its colour and texture coordinate.
  struct TStrip
  {
    bool Fan = false;
    std::vector<TVector4f> Points, Colors;
    std::vector<TTexPoint> TexCoords;
  };
  // Plain bands fan at the poles; textured bands are quad strips throughout. Empty for equal angles.
  std::vector<TStrip> Geometry(bool ATextured) const;
  void Render() const;                         // colours as stored
  void RenderWithAlpha(Single AAlpha) const;   // the alpha of both colours replaced
  void RenderTextured() const;                 // texture coordinates, no colours
  bool LoadFromParserStruct(const TQVRParserStruct* ANode);   // false for nullptr
  bool SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  void Draw(bool ATextured, const Single* AAlpha) const;

  Single FStartAngle = 0, FStopAngle = 0;
  Integer FSlices = 16, FStacks = 4;
};

class TXSkyDome : public TQVRCameraInvariantObject
{
public:
  explicit TXSkyDome(TComponent* AOwner = nullptr);
  ~TXSkyDome() override;

  void Advance(const TQVRProgressTimes& ATimes) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void Assign(const TXSkyDome& ASource);
  void ResetToDefaults();
  // The angles, slices, stacks, texture angles, scale, lens values and invariance mode alone.
  void ResetGeometry();

  bool SkyVisible = false;                     // the dome's own draw flag
  bool Active = false;
  TXSkyDomeBand UpSkyDomeBand, DownSkyDomeBand;
  TXStars Stars;
  TVector4f ScaleFactor{1, 1, 1, 0};
  TQVRLibMaterial* BlendLibMaterial = nullptr; // not owned
  Single BlendAlpha = 0;
  bool BlendMode = false;
  Single FocalLength = 0;                      // 0: the camera's
  Single SceneScaleX = 0, SceneScaleY = 0;     // used when both are non-zero
  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager; }
  void SetDateTimeManager(TXDateTimeManager* AValue);
  TXColorTableInterface* ColorTableInterface = nullptr;   // not owned
  const String& FileName() const { return FFileName; }
  const String& MaterialLibraryFileName() const { return FMaterialLibraryFileName; }
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary.get(); }
  // The library material of the dome's material, nullptr when the sky is plain.
  TQVRLibMaterial* SkyLibMaterial() const;
  // The dome's library material by name, and the blended one (nullptr for a name not in the
  // dome's library).
  const String& MaterialName() const;
  void SetMaterialName(const String& AName);
  void SetBlendMaterialName(const String& AName);
  // The passes the last DrawGeometry drew ("textured", "colour", "blend"), for tests.
  const std::vector<const char*>& LastPasses() const { return FLastPasses; }

  // The values light patterns move, read and applied through the setters.
  TXSkyDomeLook Look() const;
  void SetLook(const TXSkyDomeLook& ALook);

  // The settings file; a missing or refused file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // The sky dome record of maps; raises EReadError for a short or damaged record.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

private:
  void BeginOwnProjection(TQVRRenderContextInfo& ARci, bool& APushed);
  void BeginDomeScale();

  TXDateTimeManager* FDateTimeManager = nullptr;   // not owned
  std::unique_ptr<TQVRMaterialLibrary> FMaterialLibrary;
  String FFileName, FMaterialLibraryFileName;
  std::vector<const char*> FLastPasses;
};
