// inertia.h - a translation speed and three angular speeds that move and turn a scene object every
// frame, slowed by damping terms (TQVRBInertia), and one set of damping terms applied to a speed over
// a time span in slices of at most 0.01 s (TQVRDamping). Forces, torques, accelerations and surface
// bounces change the speeds. The inertia owns its two dampings. Main thread only.
#pragma once

#include "qvrbase/scene/behaviours.h"
#include "qvrbase/core/vector_types.h"

class TQVRDamping
{
public:
  void SetValues(Single AConstant, Single ALinear, Single AQuadratic);
  // The speed after ATime: v -= (constant + linear v + quadratic v^2) dt per slice. May end below 0;
  // callers clamp.
  Single Calculate(Single ASpeed, Single ATime) const;
  // Integer 0, whether any term is set, then the three terms as extended floats when so.
  void WriteData(TWriter& AWriter) const;
  void ReadData(TReader& AReader);

  Single Constant = 0, Linear = 0, Quadratic = 0;
};

class TQVRBInertia : public TQVRBehaviour
{
public:
  explicit TQVRBInertia(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Only from an inertia: every field, then the name.
  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  void WriteToFiler(TWriter& AWriter) const override;
  void ReadFromFiler(TReader& AReader) override;

  void ApplyTranslationAcceleration(const TVector4f& AAcceleration, Single ATime);
  void ApplyForce(const TVector4f& AForce, Single ATime);            // nothing for a mass of 0
  void ApplyTorque(Single ATime, Single ATurn, Single ARoll, Single APitch);
  void MirrorTranslation();
  // Takes out (restitution 0) or reflects (1) the part of the speed that goes into the surface.
  void SurfaceBounce(const TVector4f& ANormal, Single ARestitution);

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW) override;
  bool GetParamBool(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  Single Mass = 1.0f;
  TVector4f TranslationSpeed{0, 0, 0, 0};
  Single TurnSpeed = 0, RollSpeed = 0, PitchSpeed = 0;   // degrees per second
  bool DampingEnabled = true;
  TQVRDamping TranslationDamping, RotationDamping;

private:
  Single* FloatField(const String& AName);
};

// The first inertia of the collection or of the object's behaviours, made when there is none.
TQVRBInertia* GetOrCreateInertia(TQVRBehaviours* ABehaviours);
TQVRBInertia* GetOrCreateObjectInertia(TQVRBaseSceneObject* AObject);
