// light_source.h - a scene node that stands for one OpenGL light (its place gives the position or,
// for a parallel light, the direction; the scene gives it one of eight slots), its property-tree
// form, and the fog settings a scene buffer loads into OpenGL.
// Main thread only. A light owns its spot direction and colours; a fog environment its colour.
#pragma once

#include <memory>

#include "qvrbase/scene/base_scene_object.h"

class TQVRColor;
class TQVRParserStruct;
class TQVRSceneBuffer;

enum TLightStyle : Byte { lsSpot, lsOmni, lsParallel };
extern const char* const LightStyleNames[3];

class TQVRLightSource : public TQVRBaseSceneObject
{
public:
  explicit TQVRLightSource(TComponent* AOwner);
  ~TQVRLightSource() override;                  // gives its slot back first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Cardinal GetDisplayList(TQVRRenderContextInfo&) override { return 0; }
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  bool HandleCoordinateChange(TQVRCoordinates* ACoordinates) override;

  // GL_LIGHT0 + slot; the last one given when the light holds no slot.
  Cardinal LightID() const { return FLightID; }
  void SetLightID(Cardinal AValue) { FLightID = AValue; }
  TQVRCoordinates* SpotDirection() const { return FSpotDirection.get(); }
  void SetSpotDirection(const TQVRCoordinates* AValue);
  Single SpotExponent() const { return FSpotExponent; }
  void SetSpotExponent(Single AValue);
  Single SpotCutOff() const { return FSpotCutOff; }
  // Values in 0..90 or exactly 180; others are ignored.
  void SetSpotCutOff(Single AValue);
  Single ConstAttenuation() const { return FConstAttenuation; }
  void SetConstAttenuation(Single AValue);
  Single LinearAttenuation() const { return FLinearAttenuation; }
  void SetLinearAttenuation(Single AValue);
  Single QuadraticAttenuation() const { return FQuadraticAttenuation; }
  void SetQuadraticAttenuation(Single AValue);
  bool Shining() const { return FShining; }
  void SetShining(bool AValue);
  TQVRColor* Ambient() const { return FAmbient.get(); }
  TQVRColor* Diffuse() const { return FDiffuse.get(); }
  TQVRColor* Specular() const { return FSpecular.get(); }
  void SetAmbient(const TQVRColor* AValue);
  void SetDiffuse(const TQVRColor* AValue);
  void SetSpecular(const TQVRColor* AValue);
  TLightStyle LightStyle() const { return FLightStyle; }
  void SetLightStyle(TLightStyle AValue);

  // Each key read with the current value as default and set through its setter; 0 without a
  // struct, else 1.
  Integer LoadFromParser(TQVRParserStruct* AStruct);
  // The same keys exchanged with the light's values in the struct's direction; nothing is assigned
  // back to the light.
  static Integer SaveLightSourceToParser(TQVRLightSource* ALight, TQVRParserStruct* AStruct);

private:
  // Both directions of the exchange; with AAssign a struct that reads hands its values to the setters.
  void ExchangeWithParser(TQVRParserStruct* AStruct, bool AAssign);

  Cardinal FLightID = 0x4000;
  std::unique_ptr<TQVRCoordinates> FSpotDirection;
  Single FSpotExponent = 0;
  Single FSpotCutOff = 180;
  Single FConstAttenuation = 1;
  Single FLinearAttenuation = 0;
  Single FQuadraticAttenuation = 0;
  bool FShining = true;
  std::unique_ptr<TQVRColor> FAmbient, FDiffuse, FSpecular;
  TLightStyle FLightStyle = lsSpot;
};

enum TFogMode : Byte { fmLinear, fmExp, fmExp2 };
enum TFogDistance : Byte { fdDefault, fdEyeRadial, fdEyePlane };
extern const char* const FogModeNames[3];
extern const char* const FogDistanceNames[3];

class TQVRFogEnvironment : public TQVRUpdateAbleObject
{
public:
  using TOwnerArg = TQVRSceneBuffer*;
  explicit TQVRFogEnvironment(TQVRSceneBuffer* ABuffer);
  ~TQVRFogEnvironment() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another fog environment: the five settings and a change report.
  void Assign(const TPersistent* ASource) override;
  bool IsAtDefaults() const;
  // Nothing without the buffer's context; with ACheckContext an inactive context is entered.
  void ApplyFog(bool ACheckContext);

  TQVRColor* FogColor() const { return FFogColor.get(); }
  void SetFogColor(const TQVRColor* AValue);   // alpha: the density of the exponential modes
  Single FogStart() const { return FFogStart; }
  void SetFogStart(Single AValue) { FFogStart = AValue; }
  Single FogEnd() const { return FFogEnd; }
  void SetFogEnd(Single AValue) { FFogEnd = AValue; }
  TFogMode FogMode() const { return FFogMode; }
  void SetFogMode(TFogMode AValue) { FFogMode = AValue; }
  TFogDistance FogDistance() const { return FFogDistance; }
  void SetFogDistance(TFogDistance AValue) { FFogDistance = AValue; }

private:
  TQVRSceneBuffer* FBuffer;                    // not owned
  std::unique_ptr<TQVRColor> FFogColor;
  Single FFogStart = 10;
  Single FFogEnd = 1000;
  TFogMode FFogMode = fmLinear;
  TFogDistance FFogDistance = fdDefault;
};
