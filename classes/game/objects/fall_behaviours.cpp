// fall_behaviours.cpp - the physical fall and the throw.
#include "game/objects/fall_behaviours.h"

#include <cmath>
#include <numbers>

#include "game/objects/game_object.h"
#include "game/script_host/registers.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"

namespace {

constexpr TVector3f cYAxis{0, 1, 0};

// sqrt(2 E), with E below AFloor taken as 0.
Single SpeedOfEnergy(Single AEnergy, Single AFloor)
{
  // An energy below the floor counts as rest, which also keeps a negative energy away from the
  // square root: with a floor of 0.01, an energy of 0.008 gives 0 and one of 0.02 gives a speed of
  // 0.2.
  return AEnergy < AFloor ? 0.0f : std::sqrt(2.0f * AEnergy);
}

TVector3f Normalized(const TVector3f& AV)
{
  TVector3f N;
  Vec3Normalized(AV, N);
  return N;
}

}  // namespace

// ---- TXPhysicalFallBehaviour ----

const TQVRCollectionItemClass& TXPhysicalFallBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXPhysicalFallBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXPhysicalFallBehaviour>(),
                                         {.DisplayName = "Physical fall", .DisplayDescription = "Physical fall behaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXPhysicalFallBehaviour::TXPhysicalFallBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

void TXPhysicalFallBehaviour::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXPhysicalFallBehaviour*>(ASource)) {
    Speed = S->Speed;
    Deceleration = S->Deceleration;
    VSpeed = S->VSpeed;
    VSpeedSign = S->VSpeedSign;
    VDeceleration = S->VDeceleration;
    Height = S->Height;
    HSign = S->HSign;
    Direction = S->Direction;
    // Written directly, because SetEnabled and SetProgressDeltaTime would zero the DeltaTime
    // copied here.
    DeltaTime = S->DeltaTime;
    ProgressDeltaTime = S->ProgressDeltaTime;
    Gravity = S->Gravity;
    EnergyLoss = S->EnergyLoss;
    RotationSpeed = S->RotationSpeed;
    Rotate = S->Rotate;
    Enabled = S->Enabled;
    FreeWhenDone = S->FreeWhenDone;
    Radius = S->Radius;
  }
  TQVRBehaviour::Assign(ASource);
}

void TXPhysicalFallBehaviour::Restart()
{
  Enabled = true;
  Speed = 0.1f;
  Deceleration = 0.05f;
  Height = 0;
  VSpeed = 0;
  VSpeedSign = 1;
  VDeceleration = 0.01f;
  HSign = 1;
  Direction = {0, 0, 1};
  Gravity = 20.0f;
  EnergyLoss = 0.95f;
  RotationSpeed = 1.0f;
  Rotate = true;
  Radius = 0;
}

void TXPhysicalFallBehaviour::SetEnabled(bool AValue)
{
  Enabled = AValue;
  DeltaTime = 0;
}

// DeltaTime is a number of steps, not of seconds, so a fraction gathered at the old step length
// would mean a different time at the new one.
void TXPhysicalFallBehaviour::SetProgressDeltaTime(Single AValue)
{
  ProgressDeltaTime = AValue;
  DeltaTime = 0;
}

// The axis is horizontal and square to the flight, as for a rolling ball: Direction (0, 0, 1)
// gives (-1, 0, 0).
void TXPhysicalFallBehaviour::Tumble(TQVRBaseSceneObject* AOwner, Single ARadians) const
{
  TVector3f Axis;
  Vec3Cross(Normalized(Direction), cYAxis, Axis);
  // A vertical Direction is parallel to Y, so the cross product is zero and there is no axis to
  // turn about.
  if (Vec3LengthSquared(Axis) > 0)
    XRotateOwnerAxes(AOwner, Axis, ARadians, false);
}

Double TXPhysicalFallBehaviour::DueTime(const TXGameObject* AOwner, const TQVRProgressTimes& ATimes)
{
  if (!Enabled)
    return 0;
  return XIntegratorAdd(DeltaTime, XIntervalFactorOf(AOwner), ATimes.DeltaTime, ProgressDeltaTime);
}

// Moves the owner along Direction, takes the ground height below the new point, then steps the
// height and shares out the energy at a contact. Height is the behaviour's own value: the owner's
// Y is not read, so a fall from above needs Height set beforehand.
void TXPhysicalFallBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  // Why: the ground is the owner's player's terrain; an owner without one cannot fall.
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  TXTerrain* Terrain = XTerrainOf(Owner);
  if (!Terrain || !Owner)
    return;
  const Single T = Single(DueTime(Owner, ATimes));
  if (T <= 0)
    return;
  bool Finished = true;
  TVector3f P = Owner->Position()->GetAsAffineVector();
  Vec3AddScaledInPlace(P, Direction, Speed * T);
  // The terrain is asked at (X, -Z), its second axis running against the world's Z. Radius raises
  // the resting height, so an object with radius 0.5 stops with its origin 0.5 above the surface.
  const Single Ground = Terrain->GetHeightAt(P.X, -P.Z) + Radius;
  if (Speed > 0)
    Speed = std::max(0.0f, Speed - Deceleration * T);
  const Single EH = Speed * Speed / 2, EV = VSpeed * VSpeed / 2;
  if (Height < Ground)
    Height = Ground;
  if (EH > 0 || EV > 0 || Height > Ground) {
    Finished = false;
    const Single E0 = Gravity * Height;
    // VSpeed is a magnitude: VSpeedSign 1 means down and -1 up, and HSign tells whether gravity
    // adds to it or takes from it. From rest at height 10 with gravity 20 and T 0.1, the height
    // becomes 9.9 and VSpeed 2.
    Height = Height - VSpeedSign * VSpeed * T - Gravity * T * T / 2;
    VSpeed = VSpeed + HSign * Gravity * T;
    const TVector3f N = Terrain->GetNormalAt(P.X, -P.Z);
    // How squarely each motion meets the surface. On level ground with a horizontal Direction, A
    // is 0 and B is 1, so the loss falls on the vertical energy alone.
    const Single A = std::fabs(Vec3Dot(Direction, N)), B = std::fabs(Vec3Dot(cYAxis, N));
    if (Height < Ground) {
      Height = Ground;
      const Single E1 = Gravity * Height;
      // The vertical energy at ground level, less the loss: with EV 0, 10 of potential energy
      // given up, B 1 and EnergyLoss 0.95, 0.5 remains and VSpeed becomes 1. The floor of 0 covers
      // ground that rises higher than the energy allows.
      const Single Ev = std::max(0.0f, (EV + E0 - E1) * (1 - B * EnergyLoss));
      const Single Eh = std::max(0.0f, EH * (1 - A * EnergyLoss));
      VSpeed = std::sqrt(2 * Ev);
      Speed = std::sqrt(2 * Eh);
      HSign = -HSign;
      VSpeedSign = -VSpeedSign;
    }
    // Gravity has used up the rising speed inside this step. The top follows from the energy, EV 2
    // and E0 60 at gravity 20 giving 3.1, and the signs turn back to falling.
    if (VSpeed < 0) {
      VSpeed = 0;
      // Why guarded: a gravity of 0 would put an infinity into the height.
      if (Gravity != 0)
        Height = (EV + E0) / Gravity;
      HSign = -HSign;
      VSpeedSign = -VSpeedSign;
    }
  }
  Owner->Position()->SetAsAffineVector({P.X, Height, P.Z});
  if (Rotate && Speed > 0) {
    Finished = false;
    Tumble(Owner, RotationSpeed * T);
  }
  if (Finished && FreeWhenDone)
    delete this;
}

void TXPhysicalFallBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Rotate"))
    Rotate = AValue;
  else if (XParamIs(AName, "Enabled"))
    SetEnabled(AValue);
  else if (XParamIs(AName, "FreeWhenDone"))
    FreeWhenDone = AValue;
}

void TXPhysicalFallBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  if (XParamIs(AName, "VSpeedSign"))
    VSpeedSign = AValue;
  else if (XParamIs(AName, "HSign"))
    HSign = AValue;
}

// ProgressDeltaTime goes through its setter to clear the accumulator; the other names are matched
// against a table of member pointers, and an unknown name changes nothing.
void TXPhysicalFallBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  struct TField
  {
    const char* Name;
    Single TXPhysicalFallBehaviour::*Field;
  };
  static constexpr TField Fields[] = {
      {"Speed", &TXPhysicalFallBehaviour::Speed},           {"Deceleration", &TXPhysicalFallBehaviour::Deceleration},
      {"VSpeed", &TXPhysicalFallBehaviour::VSpeed},         {"VDeceleration", &TXPhysicalFallBehaviour::VDeceleration},
      {"Height", &TXPhysicalFallBehaviour::Height},         {"Gravity", &TXPhysicalFallBehaviour::Gravity},
      {"EnergyLoss", &TXPhysicalFallBehaviour::EnergyLoss}, {"RotationSpeed", &TXPhysicalFallBehaviour::RotationSpeed},
      {"Radius", &TXPhysicalFallBehaviour::Radius}};
  if (XParamIs(AName, "ProgressDeltaTime")) {
    SetProgressDeltaTime(AValue);
    return;
  }
  for (const TField& F : Fields)
    if (XParamIs(AName, F.Name)) {
      this->*F.Field = AValue;
      return;
    }
}

void TXPhysicalFallBehaviour::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (XParamIs(AName, "Direction"))
    Direction = Normalized({AX, AY, AZ});
}

// ---- TXThrowBehaviour ----

const TQVRCollectionItemClass& TXThrowBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXThrowBehaviour", &TXPhysicalFallBehaviour::StaticClass(),
                                         FactoryOf<TXThrowBehaviour>(),
                                         {.DisplayName = "Physical fall", .DisplayDescription = "Physical fall behaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXThrowBehaviour::TXThrowBehaviour(TQVRCollection* ACollection) : TXPhysicalFallBehaviour(ACollection) {}

void TXThrowBehaviour::Restart()
{
  TXPhysicalFallBehaviour::Restart();
  HSpeed = 0;
  HDeceleration = 0;
  IsThrown = true;
  Fallen = false;
  TargetPosition = {0, 0, 0};
}

// Here VSpeed is signed, positive upwards, and VSpeedSign and HSign play no part. A step that
// meets the ground ends at the contact, runs the contact state and hands the unused time back to
// the accumulator.
void TXThrowBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  TXTerrain* Terrain = XTerrainOf(Owner);
  if (!Terrain || !Owner)
    return;
  const Single T = Single(DueTime(Owner, ATimes));
  if (T <= 0)
    return;
  if (!IsThrown) {
    // Never set by the system: keep the accumulator and finish.
    Enabled = false;
    DeltaTime = 0;
    return;
  }
  bool Finished = true;
  Single Tc = T;
  TVector3f DirH = Normalized({Direction.X, 0, Direction.Z});
  const Single Hs = std::max(0.0f, HSpeed - HDeceleration * T / 2);
  TVector3f P = Owner->Position()->GetAsAffineVector();
  Vec3AddScaledInPlace(P, DirH, Hs * T);
  const Single Ground = Terrain->GetHeightAt(P.X, -P.Z) + Radius;
  if (Fallen && HSpeed > 0)
    HSpeed -= HDeceleration * T;
  if (HSpeed < 0.01f)
    HSpeed = 0;
  const Single EH = HSpeed * HSpeed / 2, EV = VSpeed * VSpeed / 2;
  if (OnceEnergyLoss > 0) {
    // C is the cosine of the flight's slope: HSpeed 3 and VSpeed 4 give 0.6, so a OnceEnergyLoss
    // of 0.5 takes 30 percent of the horizontal energy.
    const Single C = HSpeed > 0 ? std::cos(std::atan(std::fabs(VSpeed / HSpeed))) : 0.0f;
    VSpeed = SpeedOfEnergy(EV * (1 - OnceEnergyLoss), 0.01f);
    HSpeed = SpeedOfEnergy(EH * (1 - C * OnceEnergyLoss), 0.01f);
    OnceEnergyLoss = -1.0f;
  }
  if (EH > 1e-6f || EV > 1e-6f) {
    Finished = false;
    const Single E0 = Gravity * Height;
    Single VEnd = VSpeed - Gravity * T;
    if (Fallen)
      VEnd -= VDeceleration * T;
    // Mean vertical speed of the step: VSpeed 1, gravity 20 and T 0.02 give a VEnd of 0.6 and a
    // mean of 0.8. The distance to the ground divided by it is the contact time.
    Single Vm = (VEnd - VSpeed) / 2 + VSpeed;
    if (Height + Vm * T >= Ground) {
      if (!(VSpeed * VEnd > 0)) {
        // The top of the arc lies inside the step.
        VEnd = -VEnd;
        Vm = (VEnd - VSpeed) / 2 + VSpeed;
      }
      Height += Vm * T;
      VSpeed -= Gravity * T;
      if (Fallen)
        VSpeed -= VDeceleration * T;
    } else {
      // Why guarded: a mean speed of 0 cannot reach the ground in this step; take the whole step.
      Tc = Vm != 0 ? std::clamp((Ground - Height) / Vm, 0.0f, T) : T;
      Height = Ground;
      VSpeed -= Gravity * (T - Tc);
      if (Fallen)
        VSpeed -= VDeceleration * (T - Tc);
      if (!OnTerrainCollideEvent.empty()) {
        XSetIntRegister0(Integer(Handle()));
        // Still the value from before this contact, so a first touch reads as false and later ones
        // as true.
        XSetBoolRegister0(Fallen);
        Owner->ExecuteState(OnTerrainCollideEvent);
        // Why: the state may have freed this behaviour or destroyed its owner.
        if (!XBehaviourIsIn(Owner, this) || Owner->Destroying())
          return;
      }
      const Single C = HSpeed > 0 ? std::cos(std::atan(std::fabs(VSpeed / HSpeed))) : 0.0f;
      const Single E1 = Gravity * Height;
      const Single Ev = (EV + E0 - E1) * (1 - EnergyLoss);
      const Single Eh = EH * (1 - C * EnergyLoss);
      VSpeed = SpeedOfEnergy(Ev, 0.01f);
      HSpeed = SpeedOfEnergy(Eh, 0.01f);
      // With DecFactor 1 the horizontal speed is used up within one hop on level ground: HSpeed 2,
      // VSpeed 4, gravity 20 and no VDeceleration give 5, and the hop lasts 0.4 seconds. A bounce
      // too weak to rise ends the sliding too.
      if (Ev > 0.001f && VSpeed > 0)
        HDeceleration = HSpeed / VSpeed * DecFactor * (Gravity + VDeceleration) / 2;
      else
        HSpeed = 0;
      Fallen = true;
    }
  }
  Owner->Position()->SetAsAffineVector({P.X, Height, P.Z});
  if (Rotate && HSpeed > 0) {
    Finished = false;
    Tumble(Owner, RotationSpeed * T);
  }
  // The accumulator counts steps: 0.02 seconds left over at a step of 0.01 return as 2, and the
  // flight goes on from the contact.
  if (ProgressDeltaTime > 0)
    DeltaTime += (T - Tc) / ProgressDeltaTime;
  if (Finished) {
    // Disabled before the state runs, so a state that enables the behaviour again keeps it from
    // being freed below.
    Enabled = false;
    DeltaTime = 0;
    if (!OnStopEvent.empty()) {
      Owner->ExecuteState(OnStopEvent);
      if (!XBehaviourIsIn(Owner, this) || Owner->Destroying())
        return;
    }
    if (!Enabled && FreeWhenDone)
      delete this;
  }
}

// AAngle is the elevation in radians. Speed has to be set beforehand: 10 at 30 degrees splits into
// HSpeed 8.66 and VSpeed 5. Without an owner the heading is taken from the origin.
void TXThrowBehaviour::Launch(Single AAngle, Single AHDeceleration)
{
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  const TVector3f P = Owner ? Owner->Position()->GetAsAffineVector() : TVector3f{0, 0, 0};
  const TVector3f DirH = Normalized({TargetPosition.X - P.X, 0, TargetPosition.Z - P.Z});
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  Direction = {C * DirH.X, S, C * DirH.Z};
  HSpeed = C * Speed;
  VSpeed = S * Speed;
  HDeceleration = AHDeceleration;
  VDeceleration = std::fabs(S * Deceleration);
  IsThrown = true;
}

void TXThrowBehaviour::CalcDirection()
{
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  const TVector3f P = Owner ? Owner->Position()->GetAsAffineVector() : TVector3f{0, 0, 0};
  const Single D = std::hypot(TargetPosition.X - P.X, TargetPosition.Z - P.Z);
  const Single Dy = TargetPosition.Y - P.Y;
  for (Integer Degrees = -90; Degrees <= 90; ++Degrees) {
    const Single F = Single(Degrees) * std::numbers::pi_v<Single> / 180;
    // L is the time to cover the horizontal distance and H the height reached by then: distance
    // 10, speed 20 and gravity 20 at 45 degrees give 0.707 seconds and 10 - 5 = 5. Going upwards
    // from -90 finds the flattest arc that passes.
    const Single L = D / (std::cos(F) * Speed);
    const Single H = std::sin(F) * Speed * L - Gravity * L * L / 2;
    if (H > Dy) {
      Launch(F, 0);
      return;
    }
  }
  // No arc passes: 45 degrees carries farthest over level ground, and here the throw is slowed
  // horizontally, unlike an aimed one.
  const Single F = std::numbers::pi_v<Single> / 4;
  Launch(F, std::cos(F) * Deceleration);
}

void TXThrowBehaviour::SetupSpeed()
{
  // Elevation above the horizon. The clamp keeps a dot product rounded just past 1 from making
  // acos return NaN. A unit Direction of (0, 0.6, 0.8) with Speed 10 gives VSpeed 6 and HSpeed 8.
  const Single E = std::numbers::pi_v<Single> / 2 - std::acos(std::clamp(Vec3Dot(Direction, cYAxis), -1.0f, 1.0f));
  HSpeed = std::cos(E) * Speed;
  VSpeed = std::sin(E) * Speed;
  HDeceleration = std::cos(E) * Deceleration;
  VDeceleration = std::fabs(std::sin(E) * Deceleration);
}

void TXThrowBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Fallen"))
    Fallen = true;                             // any value records the contact
  else
    TXPhysicalFallBehaviour::SetParamBool(AName, AValue);
}

void TXThrowBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  TXPhysicalFallBehaviour::SetParamFloat(AName, AValue);
  if (XParamIs(AName, "HSpeed"))
    HSpeed = AValue;
  else if (XParamIs(AName, "HDeceleration"))
    HDeceleration = AValue;
  else if (XParamIs(AName, "OnceEnergyLoss"))
    OnceEnergyLoss = AValue;
  else if (XParamIs(AName, "DecFactor"))
    DecFactor = AValue;
}

void TXThrowBehaviour::SetParamString(const String& AName, const String& AValue)
{
  if (XParamIs(AName, "OnTerrainCollideEvent"))
    OnTerrainCollideEvent = AValue;
  else if (XParamIs(AName, "OnStopEvent"))
    OnStopEvent = AValue;
}

void TXThrowBehaviour::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  TXPhysicalFallBehaviour::SetParamVector3(AName, AX, AY, AZ);
  if (XParamIs(AName, "TargetPosition"))
    TargetPosition = {AX, AY, AZ};
  else if (XParamIs(AName, "Direction"))
    Direction = {AX, AY, AZ};
}

Single TXThrowBehaviour::GetParamFloat(const String& AName)
{
  if (XParamIs(AName, "HSpeed"))
    return HSpeed;
  if (XParamIs(AName, "Speed"))
    return Speed;
  if (XParamIs(AName, "VSpeed"))
    return VSpeed;
  // Worked out on request, not stored: HSpeed 4 reads as 8.
  if (XParamIs(AName, "HEnergy"))
    return HSpeed * HSpeed / 2;
  if (XParamIs(AName, "VEnergy"))
    return VSpeed * VSpeed / 2;
  return TXPhysicalFallBehaviour::GetParamFloat(AName);
}

void TXThrowBehaviour::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  (void)AW;
  if (XParamIs(AName, "Direction")) {
    AX = Direction.X;
    AY = Direction.Y;
    AZ = Direction.Z;
  }
}

void TXPhysicalFallBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"Rotate", pkBool}, {"Enabled", pkBool}, {"FreeWhenDone", pkBool},
                             {"VSpeedSign", pkInt}, {"HSign", pkInt}, {"ProgressDeltaTime", pkFloat},
                             {"Speed", pkFloat}, {"Deceleration", pkFloat}, {"VSpeed", pkFloat},
                             {"VDeceleration", pkFloat}, {"Height", pkFloat}, {"Gravity", pkFloat},
                             {"EnergyLoss", pkFloat}, {"RotationSpeed", pkFloat}, {"Radius", pkFloat},
                             {"Direction", pkVector3}});
}

void TXThrowBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  // HEnergy and VEnergy can be read but are not listed, having no setter.
  TXPhysicalFallBehaviour::AddParamInfos(AList);
  AList.insert(AList.end(), {{"Fallen", pkBool}, {"HSpeed", pkFloat}, {"HDeceleration", pkFloat},
                             {"OnceEnergyLoss", pkFloat}, {"DecFactor", pkFloat},
                             {"OnTerrainCollideEvent", pkString}, {"OnStopEvent", pkString},
                             {"TargetPosition", pkVector3}});
}
