// particle_source.h - the emitter of the particle system: an effect of a scene object that creates
// particles in its manager at the object's place, as a steady stream, repeated ring explosions or
// repeated isotropic explosions, with dispersions of place and speed, a sleep before the first
// batch and a life after which it removes itself; its named parameters (for scripts) and its
// property-tree and filer forms.
// Main thread only. The effect owns its three coordinates; emitted particles belong to the manager.
#pragma once

#include <memory>

#include "qvrbase/scene/particle_fx.h"

enum TQVRSourcePFXVelocityMode : Byte { svmAbsolute, svmRelative };
enum TQVRSourcePFXDispersionMode : Byte { sdmFast, sdmIsotropic };
enum TQVRSourcePFXProgressMode : Byte { spmBurst, spmRingExp, spmIsoExp };
extern const char* const SourcePFXVelocityModeNames[2];
extern const char* const SourcePFXDispersionModeNames[2];
extern const char* const SourcePFXProgressModeNames[3];

// The value named by AText without regard to case; the first value for any other text.
TQVRSourcePFXVelocityMode SourcePFXVelocityModeFromName(const String& AText);
TQVRSourcePFXDispersionMode SourcePFXDispersionModeFromName(const String& AText);
TQVRSourcePFXProgressMode SourcePFXProgressModeFromName(const String& AText);
String SourcePFXVelocityModeName(TQVRSourcePFXVelocityMode AValue);
String SourcePFXDispersionModeName(TQVRSourcePFXDispersionMode AValue);
String SourcePFXProgressModeName(TQVRSourcePFXProgressMode AValue);

class TQVRSourcePFXEffect : public TQVRParticleFXEffect
{
public:
  explicit TQVRSourcePFXEffect(TQVRCollection* ACollection);
  ~TQVRSourcePFXEffect() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The effect base's part, then version 5 of the settings.
  void WriteToFiler(TWriter& AWriter) const override;
  // Versions 0 to 5.
  void ReadFromFiler(TReader& AReader) override;

  // One batch every ParticleInterval (after SleepTime); a positive LifeTime runs down and then the
  // effect frees itself.
  void Advance(const TQVRProgressTimes& ATimes) override;

  // ACount particles at the owner's place plus InitialPosition, with dispersions; ATime is their
  // creation time.
  void Burst(Double ATime, Integer ACount);
  // ACount particles flying out in every direction at speeds from AMinSpeed to AMaxSpeed.
  void IsotropicExplosion(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount);
  // ACount particles flying out in the plane of the owner's direction and its right.
  void RingExplosion(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount);
  // The same in the plane of AXAxis and AYAxis (used as given).
  void RingExplosionXY(const TVector3f& AXAxis, const TVector3f& AYAxis, Double ATime, Single AMinSpeed,
                       Single AMaxSpeed, Integer ACount);

  // The parameters scripts set by name; a setter writes the field as it is.
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;
  bool GetParamBool(const String& AName) override;
  Integer GetParamInt(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  String GetParamString(const String& AName) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;
  void GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ) override;
  // The 18 settings; a key missing from the struct takes the value a new effect has. Nothing for nil.
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  TQVRCoordinates* InitialVelocity() const { return FInitialVelocity.get(); }
  void SetInitialVelocity(const TQVRCoordinates* AValue) { FInitialVelocity->Assign(AValue); }
  TQVRCoordinates* InitialPosition() const { return FInitialPosition.get(); }
  void SetInitialPosition(const TQVRCoordinates* AValue) { FInitialPosition->Assign(AValue); }
  TQVRCoordinates* PositionDispersionRange() const { return FPositionDispersionRange.get(); }
  void SetPositionDispersionRange(const TQVRCoordinates* AValue) { FPositionDispersionRange->Assign(AValue); }
  Single VelocityDispersion() const { return FVelocityDispersion; }
  void SetVelocityDispersion(Single AValue);
  Single PositionDispersion() const { return FPositionDispersion; }
  void SetPositionDispersion(Single AValue);
  Single RotationDispersion() const { return FRotationDispersion; }
  void SetRotationDispersion(Single AValue);
  Single ParticleInterval() const { return FParticleInterval; }
  // A negative or not-a-number interval becomes 0 (which stops the effect).
  void SetParticleInterval(Single AValue);
  TQVRSourcePFXVelocityMode VelocityMode() const { return FVelocityMode; }
  void SetVelocityMode(TQVRSourcePFXVelocityMode AValue) { FVelocityMode = AValue; }
  TQVRSourcePFXDispersionMode DispersionMode() const { return FDispersionMode; }
  void SetDispersionMode(TQVRSourcePFXDispersionMode AValue) { FDispersionMode = AValue; }
  TQVRSourcePFXProgressMode ProgressMode() const { return FProgressMode; }
  void SetProgressMode(TQVRSourcePFXProgressMode AValue) { FProgressMode = AValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  bool DisabledIfOwnerInvisible() const { return FDisabledIfOwnerInvisible; }
  void SetDisabledIfOwnerInvisible(bool AValue) { FDisabledIfOwnerInvisible = AValue; }
  Single LifeTime() const { return FLifeTime; }
  void SetLifeTime(Single AValue) { FLifeTime = AValue; }
  Single MinExpInitSpeed() const { return FMinExpInitSpeed; }
  void SetMinExpInitSpeed(Single AValue) { FMinExpInitSpeed = AValue; }
  Single MaxExpInitSpeed() const { return FMaxExpInitSpeed; }
  void SetMaxExpInitSpeed(Single AValue) { FMaxExpInitSpeed = AValue; }
  Integer ExpNumbParticles() const { return FExpNumbParticles; }
  void SetExpNumbParticles(Integer AValue) { FExpNumbParticles = AValue; }
  Single SleepTime() const { return FSleepTime; }
  void SetSleepTime(Single AValue) { FSleepTime = AValue; }
  Double TimeAccumulator() const { return FTimeAccumulator; }

private:
  void ReportToOwner();
  // The 18 settings read or written by the struct's direction.
  void ExchangeSettings(TQVRParserStruct* AStruct);
  // The Single parameter of that name, nullptr for another name.
  Single* FloatParam(const String& AName);
  // A random offset within AD * ARange on each axis, in the dispersion mode.
  TVector3f Dispersion(Single AD, const TVector3f& ARange) const;
  // A vector of the owner's frame turned into the world (no translation).
  TVector3f ToWorld(const TVector3f& AV) const;
  TVector3f Origin() const;
  // ACount particles at the origin, each with the velocity ADirection(speed) plus a dispersion.
  template <class TDirection>
  void Explode(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount, const TDirection& ADirection);

  std::unique_ptr<TQVRCoordinates> FInitialVelocity, FInitialPosition, FPositionDispersionRange;
  Single FVelocityDispersion = 0;
  Single FPositionDispersion = 0;
  Single FParticleInterval = 0.1f;
  TQVRSourcePFXVelocityMode FVelocityMode = svmAbsolute;
  TQVRSourcePFXDispersionMode FDispersionMode = sdmFast;
  bool FEnabled = true;
  bool FDisabledIfOwnerInvisible = false;
  Double FTimeAccumulator = 0;
  Single FRotationDispersion = 0;
  Single FLifeTime = -1;
  TQVRSourcePFXProgressMode FProgressMode = spmBurst;
  Single FMinExpInitSpeed = 0;
  Single FMaxExpInitSpeed = 0;
  Integer FExpNumbParticles = 1;
  Single FSleepTime = 0;
};

// The first source effect of AObject named AName (without regard to case; the first of the class
// for an empty name), made in its effects collection when there is none.
TQVRSourcePFXEffect* FindOrCreateSourcePFXEffect(TQVRBaseSceneObject* AObject, const String& AName);
// The same search without making one; nullptr when there is none.
TQVRSourcePFXEffect* FindSourcePFXEffect(TQVRBaseSceneObject* AObject, const String& AName);
