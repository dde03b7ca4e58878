// fall_behaviours.h - objects that drop to the terrain and bounce (TXPhysicalFallBehaviour) or fly on
// a ballistic arc, aimed at a point, running owner states at every ground contact and at rest
// (TXThrowBehaviour). Both integrate in fixed steps of game time and set the owner's position every
// step; both free themselves when done (FreeWhenDone). They only step for a player's game object, on
// its player's terrain.
#pragma once

#include "game/objects/behaviours.h"
#include "qvrbase/core/vector_types.h"

class TXGameObject;
class TXTerrain;

class TXPhysicalFallBehaviour : public TQVRBehaviour
{
public:
  explicit TXPhysicalFallBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every fall field, from a fall or a throw.
  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  void Restart() override;

  void SetEnabled(bool AValue);                // also zeroes DeltaTime
  void SetProgressDeltaTime(Single AValue);    // also zeroes DeltaTime

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;

  Single Speed = 0.1f;
  Single Deceleration = 0.05f;
  Single VSpeed = 0;
  Integer VSpeedSign = 1;
  Single VDeceleration = 0.01f;
  Single Height = 0;
  Integer HSign = 1;
  TVector3f Direction{0, 0, 1};
  Single DeltaTime = 0;
  Single ProgressDeltaTime = 0.01f;
  Single Gravity = 20.0f;
  Single EnergyLoss = 0.95f;
  Single RotationSpeed = 1.0f;
  bool Rotate = true;
  bool Enabled = true;
  bool FreeWhenDone = true;
  Single Radius = 0;

protected:
  // Turns the owner's direction and up about Direction x Y by ARadians.
  void Tumble(TQVRBaseSceneObject* AOwner, Single ARadians) const;
  // The steps due this frame in seconds (0: none), or 0 when the step cannot run.
  Double DueTime(const TXGameObject* AOwner, const TQVRProgressTimes& ATimes);
};

class TXThrowBehaviour : public TXPhysicalFallBehaviour
{
public:
  explicit TXThrowBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void Restart() override;
  // Aims at TargetPosition: the first launch angle from -90 to 90 degrees whose arc passes above it,
  // 45 degrees when none does.
  void CalcDirection();
  // Splits Speed along the current Direction.
  void SetupSpeed();
  // The behaviour's script handle (IntRegister0 of the ground-contact state); released when freed.
  Cardinal Handle() { return Cardinal(XBehaviourHandle(this)); }

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;
  Single GetParamFloat(const String& AName) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;

  Single HSpeed = 0;
  Single HDeceleration = 0;
  bool IsThrown = true;
  bool Fallen = false;
  TVector3f TargetPosition{0, 0, 0};
  String OnTerrainCollideEvent;
  String OnStopEvent;
  Single OnceEnergyLoss = -1.0f;
  Single DecFactor = 0;

private:
  void Launch(Single AAngle, Single AHDeceleration);
};
