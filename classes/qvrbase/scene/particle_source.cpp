// particle_source.cpp - the particle source effect.
#include "qvrbase/scene/particle_source.h"

#include <cmath>

#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "rtl/filer.h"
#include "rtl/random.h"
#include "rtl/strings.h"

// Emits particles into the effect's manager, in a steady stream or as ring and all-round
// explosions. Advance gathers clock time, turns whole intervals into a particle count and hands it
// to Burst, RingExplosion or IsotropicExplosion by the progress mode; the two explosions share
// Explode and differ in the velocity function they pass. Those emitters can also be called
// directly with a time and a count, and do nothing while no manager is set. The settings are
// reached by class properties, by name through the SetParam and GetParam methods, through a
// property tree, and in part through the binary filer. Modes travel as text by the name tables,
// whose order must match the enumerations.
const char* const SourcePFXVelocityModeNames[2] = {"svmAbsolute", "svmRelative"};
// An index into such a table is the enumeration value itself, so names may not be reordered or
// inserted in the middle: the filer stores the modes as these numbers.
const char* const SourcePFXDispersionModeNames[2] = {"sdmFast", "sdmIsotropic"};
const char* const SourcePFXProgressModeNames[3] = {"spmBurst", "spmRingExp", "spmIsoExp"};

namespace {

// Runs during static initialisation for its side effect; the bool only gives the call a place to
// stand. It may run early because StaticClass builds its description on first use and the name
// tables above are constants.
const bool SourcePFXRegistered = [] {
  RegisterCollectionItemClass(&TQVRSourcePFXEffect::StaticClass());
  return true;
}();

// Searches without regard to case. A text that is not in the table gives 0, hence the first mode,
// so a misspelt name cannot be told from the first one.
template <size_t N> Integer SourceModeFromName(const char* const (&ANames)[N], const String& AText)
{
  for (size_t I = 0; I < N; ++I)
    if (SameText(ANames[I], AText))
      return Integer(I);
  return 0;
}

// A stored mode number; one outside the names reads as the first value.
// Why: the number comes from a file, and an enumeration value out of range has no meaning here.
template <class T, size_t N> T SourceModeFromNumber(const char* const (&)[N], Integer AValue)
{
  return AValue >= 0 && AValue < Integer(N) ? T(AValue) : T(0);
}

Single SourceUniform()
{
  return Single(RandomFloat());
}

// The scaling is per component with one factor; Dispersion multiplies by a different factor per
// axis and does that itself.
TVector3f SourceScaled(const TVector3f& AV, Single AF)
{
  return {AV.X * AF, AV.Y * AF, AV.Z * AF};
}

TVector3f SourceSum(const TVector3f& A, const TVector3f& B)
{
  return {A.X + B.X, A.Y + B.Y, A.Z + B.Z};
}

// Drops W, so points and directions must already be in the space the caller wants.
TVector3f SourceXYZ(const TVector4f& AV)
{
  return {AV.X, AV.Y, AV.Z};
}

}  // namespace

// The cast holds because the search returns an index within the table; unknown text becomes
// svmAbsolute.
TQVRSourcePFXVelocityMode SourcePFXVelocityModeFromName(const String& AText)
{
  return TQVRSourcePFXVelocityMode(SourceModeFromName(SourcePFXVelocityModeNames, AText));
}

TQVRSourcePFXDispersionMode SourcePFXDispersionModeFromName(const String& AText)
{
  return TQVRSourcePFXDispersionMode(SourceModeFromName(SourcePFXDispersionModeNames, AText));
}

TQVRSourcePFXProgressMode SourcePFXProgressModeFromName(const String& AText)
{
  return TQVRSourcePFXProgressMode(SourceModeFromName(SourcePFXProgressModeNames, AText));
}

// These three index the tables unchecked, so the value must be a declared one. That is why numbers
// read from a stream go through SourceModeFromNumber first.
String SourcePFXVelocityModeName(TQVRSourcePFXVelocityMode AValue) { return SourcePFXVelocityModeNames[AValue]; }
String SourcePFXDispersionModeName(TQVRSourcePFXDispersionMode AValue) { return SourcePFXDispersionModeNames[AValue]; }
String SourcePFXProgressModeName(TQVRSourcePFXProgressMode AValue) { return SourcePFXProgressModeNames[AValue]; }

// ---- finding ----

TQVRSourcePFXEffect* FindSourcePFXEffect(TQVRBaseSceneObject* AObject, const String& AName)
{
  // An empty name matches the first source effect of the object, whatever its own name; effects of
  // other classes are skipped by the cast. A null object gives nullptr.
  if (!AObject)
    return nullptr;
  TQVRObjectEffects* Effects = AObject->Effects();
  for (Integer I = 0; I < Effects->Count(); ++I)
    if (auto* Source = dynamic_cast<TQVRSourcePFXEffect*>(Effects->GetItem(I)))
      if (AName.empty() || SameText(Source->Name(), AName))
        return Source;
  return nullptr;
}

// With an empty name, an existing source effect of any name is returned, and a new one is made
// only if the object has none. A new effect has no manager yet, so it emits nothing until
// SetManager is called.
TQVRSourcePFXEffect* FindOrCreateSourcePFXEffect(TQVRBaseSceneObject* AObject, const String& AName)
{
  if (!AObject)
    return nullptr;
  if (TQVRSourcePFXEffect* Found = FindSourcePFXEffect(AObject, AName))
    return Found;
  // The static cast relies on the class description passed here, whose factory makes this very
  // type.
  auto* Made = static_cast<TQVRSourcePFXEffect*>(AObject->Effects()->AddByClass(&TQVRSourcePFXEffect::StaticClass()));
  Made->SetName(AName);
  return Made;
}

// ---- TQVRSourcePFXEffect ----

const TQVRCollectionItemClass& TQVRSourcePFXEffect::StaticClass()
{
  using C = TQVRSourcePFXEffect;
  // Copies a name table into the list that an enumeration property takes, so the property and the
  // text conversions share one set of names.
  const auto Names = [](const auto& ATable) { return std::vector<String>(std::begin(ATable), std::end(ATable)); };
  // Built once, on the first call, and then shared by reference. The vector properties have no
  // setter here: a caller changes the coordinates object it gets, not the pointer.
  static const TQVRCollectionItemClass M(
      "TQVRSourcePFXEffect", &TQVRParticleFXEffect::StaticClass(), FactoryOf<C>(),
      {"PFX Source", "Simple Particles FX Source", std::nullopt, std::nullopt, nullptr},
      {ObjectProperty<C>("InitialVelocity", &C::InitialVelocity, nullptr),
       ObjectProperty<C>("InitialPosition", &C::InitialPosition, nullptr),
       ObjectProperty<C>("PositionDispersionRange", &C::PositionDispersionRange, nullptr),
       FloatProperty<C>("VelocityDispersion", &C::VelocityDispersion, &C::SetVelocityDispersion),
       FloatProperty<C>("PositionDispersion", &C::PositionDispersion, &C::SetPositionDispersion),
       FloatProperty<C>("ParticleInterval", &C::ParticleInterval, &C::SetParticleInterval),
       EnumProperty<C>("VelocityMode", Names(SourcePFXVelocityModeNames), &C::VelocityMode, &C::SetVelocityMode,
                       Int64(svmAbsolute)),
       EnumProperty<C>("DispersionMode", Names(SourcePFXDispersionModeNames), &C::DispersionMode, &C::SetDispersionMode,
                       Int64(sdmFast)),
       BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled, true),
       BooleanProperty<C>("DisabledIfOwnerInvisible", &C::DisabledIfOwnerInvisible, &C::SetDisabledIfOwnerInvisible, false),
       FloatProperty<C>("RotationDispersion", &C::RotationDispersion, &C::SetRotationDispersion),
       FloatProperty<C>("LifeTime", &C::LifeTime, &C::SetLifeTime),
       EnumProperty<C>("ProgressMode", Names(SourcePFXProgressModeNames), &C::ProgressMode, &C::SetProgressMode,
                       Int64(spmBurst)),
       FloatProperty<C>("MinExpInitSpeed", &C::MinExpInitSpeed, &C::SetMinExpInitSpeed),
       FloatProperty<C>("MaxExpInitSpeed", &C::MaxExpInitSpeed, &C::SetMaxExpInitSpeed),
       IntegerProperty<C>("ExpNumbParticles", &C::ExpNumbParticles, &C::SetExpNumbParticles),
       FloatProperty<C>("SleepTime", &C::SleepTime, &C::SetSleepTime)});
  return M;
}

// The three coordinates objects belong to the effect and get it as their owner. The range starts
// at 1 on each axis, so PositionDispersion alone sets the spread until the range is changed.
TQVRSourcePFXEffect::TQVRSourcePFXEffect(TQVRCollection* ACollection)
  : TQVRParticleFXEffect(ACollection),
    FInitialVelocity(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csVector)),
    FInitialPosition(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csPoint)),
    FPositionDispersionRange(std::make_unique<TQVRCoordinates>(this, TVector4f{1, 1, 1, 0}, csPoint))
{
}

TQVRSourcePFXEffect::~TQVRSourcePFXEffect() = default;

// An effect that has no owner object has nobody to tell, and the change is still kept.
void TQVRSourcePFXEffect::ReportToOwner()
{
  if (TQVRBaseSceneObject* Owner = GetOwnerObject())
    Owner->ReportChange(this);
}

void TQVRSourcePFXEffect::SetVelocityDispersion(Single AValue)
{
  FVelocityDispersion = AValue;
  ReportToOwner();
}

void TQVRSourcePFXEffect::SetPositionDispersion(Single AValue)
{
  FPositionDispersion = AValue;
  ReportToOwner();
}

void TQVRSourcePFXEffect::SetRotationDispersion(Single AValue)
{
  FRotationDispersion = AValue;
  ReportToOwner();
}

void TQVRSourcePFXEffect::SetParticleInterval(Single AValue)
{
  // Setting the same value again leaves the gathered time alone and reports nothing.
  if (AValue == FParticleInterval)
    return;
  FParticleInterval = AValue >= 0 ? AValue : 0;   // also a value that is not a number
  // Time gathered under a long interval must not count as many short ones. Going from 1 to 0.25
  // with 0.75 gathered would make Advance release at least 2 particles at once; capped at 0.25, it
  // starts from a single interval.
  if (FTimeAccumulator > FParticleInterval)
    FTimeAccumulator = FParticleInterval;
  ReportToOwner();
}

// Gives a random offset of at most AD times the range on each axis. The draws are centred on 0
// with half-width 0.5, so the factor 2 makes the half-width AD: for AD 3 and range 1 the factor is
// 6 and the offset lies between -3 and 3.
TVector3f TQVRSourcePFXEffect::Dispersion(Single AD, const TVector3f& ARange) const
{
  const TVector3f E = SourceScaled(ARange, 2 * AD);
  TVector3f V;
  if (FDispersionMode == sdmIsotropic) {
    // Draws again until the point lies in the ball of radius 0.5, whose squared radius is 0.25.
    // About half the cube lies inside, so two tries are enough on average. The range is applied
    // afterwards and can stretch the ball into an ellipsoid.
    do
      V = {SourceUniform() - 0.5f, SourceUniform() - 0.5f, SourceUniform() - 0.5f};
    while (Vec3LengthSquared(V) > 0.25f);
  } else {
    // Takes the first draw as it is, which fills a box and can reach its corners.
    V = {SourceUniform() - 0.5f, SourceUniform() - 0.5f, SourceUniform() - 0.5f};
  }
  return {V.X * E.X, V.Y * E.Y, V.Z * E.Z};
}

// Turns an offset or a velocity, not a point, from the owner's axes to the world's. Without an
// owner the vector comes back unchanged.
TVector3f TQVRSourcePFXEffect::ToWorld(const TVector3f& AV) const
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!Owner)
    return AV;
  // Subtracting the transformed local origin cancels the owner's translation and leaves its
  // rotation and scale. Transforming the vector as a point alone would add the owner's place to
  // every velocity.
  const TVector4f A = Owner->LocalToWorld({AV.X, AV.Y, AV.Z, 1}), O = Owner->LocalToWorld({0, 0, 0, 1});
  return {A.X - O.X, A.Y - O.Y, A.Z - O.Z};
}

// The start point of explosions: InitialPosition is added along the world axes in both velocity
// modes, whereas Burst turns it with the owner in relative mode.
TVector3f TQVRSourcePFXEffect::Origin() const
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  const TVector3f Base = Owner ? SourceXYZ(Owner->GetWorldPosition()) : TVector3f{};
  return SourceSum(Base, FInitialPosition->GetAsAffineVector());
}

// Creates ACount particles around one origin, all with the same creation time. In relative mode
// the offset, the scatter and the velocity are all turned by ToWorld. EffectScale multiplies the
// scatter and the velocity, but not InitialPosition.
void TQVRSourcePFXEffect::Burst(Double ATime, Integer ACount)
{
  if (!FManager)
    return;
  const bool Relative = FVelocityMode == svmRelative;
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  const TVector3f Offset = FInitialPosition->GetAsAffineVector();
  const TVector3f Origin =
      SourceSum(Owner ? SourceXYZ(Owner->GetWorldPosition()) : TVector3f{}, Relative ? ToWorld(Offset) : Offset);
  // A dynamic manager swirls its particles about this point, so each burst moves the pivot for the
  // particles already alive too. Other managers have no such point.
  if (auto* Dynamic = dynamic_cast<TQVRDynamicPFXManager*>(FManager))
    Dynamic->SetSourcePosition(Origin);
  const TVector3f Range = FPositionDispersionRange->GetAsAffineVector();
  const TVector3f Initial = FInitialVelocity->GetAsAffineVector();
  for (Integer I = 0; I < ACount; ++I) {
    TQVRParticle* P = FManager->CreateParticle();
    P->EffectScale = FEffectScale;
    TVector3f Place = Dispersion(FPositionDispersion, Range);
    if (Relative)
      Place = ToWorld(Place);
    P->Position = SourceSum(Origin, SourceScaled(Place, FEffectScale));
    // The scatter is added before scaling and turning, so it is in the same axes as
    // InitialVelocity and grows with EffectScale.
    TVector3f V = SourceScaled(SourceSum(Initial, Dispersion(FVelocityDispersion, {1, 1, 1})), FEffectScale);
    P->Velocity = Relative ? ToWorld(V) : V;
    P->CreationTime = ATime;
    // One draw scaled by the dispersion, so all particles turn the way its sign gives, at
    // differing speeds. With 0 no random number is used up.
    P->RotationSpeed = FRotationDispersion != 0 ? SourceUniform() * FRotationDispersion : 0;
  }
}

// Common part of the explosions. ADirection is called once per particle with the two speeds and
// returns a whole velocity; place and velocity scatter are added here. Unlike Burst, it leaves
// EffectScale and RotationSpeed as CreateParticle gave them and does not move the manager's source
// position.
template <class TDirection>
void TQVRSourcePFXEffect::Explode(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount,
                                  const TDirection& ADirection)
{
  if (!FManager || ACount <= 0)
    return;
  // The explicit this is needed: the new local hides the method of the same name already within
  // its own initialiser.
  const TVector3f Origin = this->Origin(), Range = FPositionDispersionRange->GetAsAffineVector();
  for (Integer I = 0; I < ACount; ++I) {
    const TVector3f Speed = ADirection(AMinSpeed, AMaxSpeed);
    TQVRParticle* P = FManager->CreateParticle();
    P->Position = SourceSum(Origin, Dispersion(FPositionDispersion, Range));
    const TVector3f V = SourceSum(Speed, Dispersion(FVelocityDispersion, {1, 1, 1}));
    P->Velocity = FVelocityMode == svmRelative ? ToWorld(V) : V;
    P->CreationTime = ATime;
  }
}

// Picks a random direction, makes it unit length and gives it a speed between the limits: for 2
// and 6, a draw of 0.25 gives 2 + 0.25 * 4 = 3. InitialVelocity is not added, while the ring
// explosion adds it.
void TQVRSourcePFXEffect::IsotropicExplosion(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount)
{
  Explode(ATime, AMinSpeed, AMaxSpeed, ACount, [](Single AMin, Single AMax) {
    TVector3f Direction{SourceUniform() - 0.5f, SourceUniform() - 0.5f, SourceUniform() - 0.5f};
    Vec3NormalizeInPlace(Direction);
    return SourceScaled(Direction, AMin + SourceUniform() * (AMax - AMin));
  });
}

void TQVRSourcePFXEffect::RingExplosion(Double ATime, Single AMinSpeed, Single AMaxSpeed, Integer ACount)
{
  // Why the defaults: an effect without an owner object has no axes of its own to take.
  TVector3f D{0, 0, 1}, U{0, 1, 0};
  if (TQVRBaseSceneObject* Owner = GetOwnerObject()) {
    D = SourceXYZ(Owner->GetWorldDirection());
    U = SourceXYZ(Owner->GetWorldUp());
    Vec3NormalizeInPlace(D);
    Vec3NormalizeInPlace(U);
  }
  TVector3f X;
  // The ring is spanned by the direction and the vector square to both direction and up, so it
  // spreads around the up axis. With the defaults the second axis is (-1, 0, 0), and the ring lies
  // in the XZ plane.
  Vec3Cross(D, U, X);
  RingExplosionXY(D, X, ATime, AMinSpeed, AMaxSpeed, ACount);
}

// Spreads particles in the plane of the two axes. They should be unit length and square to each
// other; otherwise the ring becomes an ellipse and the speeds leave the given limits.
void TQVRSourcePFXEffect::RingExplosionXY(const TVector3f& AXAxis, const TVector3f& AYAxis, Double ATime,
                                          Single AMinSpeed, Single AMaxSpeed, Integer ACount)
{
  const TVector3f Initial = FInitialVelocity->GetAsAffineVector();
  Explode(ATime, AMinSpeed, AMaxSpeed, ACount, [&](Single AMin, Single AMax) {
    const Single A = SourceUniform() - 0.5f, B = SourceUniform() - 0.5f;
    // Brings the pair (A, B) to length 1: for 0.3 and 0.4 the root is 0.5, K is 2 and the pair
    // becomes 0.6 and 0.8.
    const Single K = 1 / std::sqrt(A * A + B * B);
    const TVector3f Direction = SourceSum(SourceScaled(AXAxis, A * K), SourceScaled(AYAxis, B * K));
    // InitialVelocity comes after the speed is applied, so the whole ring drifts with it and keeps
    // its shape.
    return SourceSum(SourceScaled(Direction, AMin + SourceUniform() * (AMax - AMin)), Initial);
  });
}

void TQVRSourcePFXEffect::Advance(const TQVRProgressTimes& ATimes)
{
  // Written as a negated comparison so that an interval that is not a number stops here too, as do
  // 0 and negative ones that reached the field without the setter. The divisions below depend on
  // it.
  if (!FEnabled || !FManager || !(FParticleInterval > 0))
    return;
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  // This returns before any time is counted, as does the test above: the gathered time, the sleep
  // and the life time stand still, and no backlog is released when emission resumes.
  if (FDisabledIfOwnerInvisible && Owner && !Owner->Visible())
    return;
  FTimeAccumulator += ATimes.DeltaTime;
  // The sleep uses the same accumulator as the emission. It happens once: when it is over
  // SleepTime is set to 0, and the accumulator is cleared so that the slept time yields no
  // particles. LifeTime does not run down during the sleep.
  if (FSleepTime > 0) {
    if (FTimeAccumulator <= FSleepTime)
      return;
    FTimeAccumulator = 0;
    FSleepTime = 0;
  }
  if (FTimeAccumulator > FParticleInterval) {
    // One interval is held back. With interval 0.5 and 1.75 gathered, (1.75 - 0.5) / 0.5 = 2.5
    // gives N = 2, and 0.75 stays for the next steps. Between one and two intervals N is 0 and
    // nothing is emitted.
    const Integer N = Integer((FTimeAccumulator - FParticleInterval) / FParticleInterval);
    switch (FProgressMode) {
    case spmBurst:
      Burst(ATimes.NewTime, N);
      break;
    case spmRingExp:
      // Several due intervals become one larger explosion, not several: N = 2 with 30 particles
      // each makes one call for 60.
      RingExplosion(ATimes.NewTime, FMinExpInitSpeed, FMaxExpInitSpeed, N * FExpNumbParticles);
      break;
    case spmIsoExp:
      IsotropicExplosion(ATimes.NewTime, FMinExpInitSpeed, FMaxExpInitSpeed, N * FExpNumbParticles);
      break;
    }
    // Removes just the time that was paid for, so the fraction carries over and the average rate
    // does not depend on the step length.
    FTimeAccumulator -= N * FParticleInterval;
  }
  // A LifeTime of 0 or less means no limit, so only a value that runs out during this step ends
  // the effect. The deletion must stay the last act of the method, since no member may be touched
  // after it.
  if (FLifeTime > 0) {
    FLifeTime -= Single(ATimes.DeltaTime);
    if (FLifeTime <= 0)
      delete this;   // leaves the owner's effects collection
  }
}

// ---- named parameters ----

void TQVRSourcePFXEffect::SetParamBool(const String& AName, bool AValue)
{
  // Names match without regard to case and unknown ones are ignored. The SetParam methods for
  // plain values write the fields directly, so the owner gets no report from here.
  if (SameText(AName, "Enabled"))
    FEnabled = AValue;
  else if (SameText(AName, "DisabledIfOwnerInvisible"))
    FDisabledIfOwnerInvisible = AValue;
}

void TQVRSourcePFXEffect::SetParamInt(const String& AName, Integer AValue)
{
  if (SameText(AName, "ExpNumbParticles"))
    FExpNumbParticles = AValue;
}

// The one table of float names for both SetParamFloat and GetParamFloat, so a new parameter needs
// just one entry. It holds addresses within this effect and is therefore built per call; the
// result is valid as long as the effect lives.
Single* TQVRSourcePFXEffect::FloatParam(const String& AName)
{
  struct TEntry
  {
    const char* Name;
    Single* Field;
  };
  const TEntry Entries[] = {{"VelocityDispersion", &FVelocityDispersion}, {"PositionDispersion", &FPositionDispersion},
                            {"ParticleInterval", &FParticleInterval},     {"RotationDispersion", &FRotationDispersion},
                            {"EffectScale", &FEffectScale},               {"LifeTime", &FLifeTime},
                            {"MinExpInitSpeed", &FMinExpInitSpeed},       {"MaxExpInitSpeed", &FMaxExpInitSpeed},
                            {"SleepTime", &FSleepTime}};
  for (const TEntry& E : Entries)
    if (SameText(AName, E.Name))
      return E.Field;
  return nullptr;
}

// Bypasses the property setters: ParticleInterval is not clamped here and the gathered time is not
// capped. Advance emits nothing while the interval is not above 0.
void TQVRSourcePFXEffect::SetParamFloat(const String& AName, Single AValue)
{
  if (Single* Field = FloatParam(AName))
    *Field = AValue;
}

Single TQVRSourcePFXEffect::GetParamFloat(const String& AName)
{
  const Single* Field = FloatParam(AName);
  // An unknown name reads as 0, the same as a parameter that holds 0.
  return Field ? *Field : 0;
}

void TQVRSourcePFXEffect::SetParamString(const String& AName, const String& AValue)
{
  // An unknown parameter name changes nothing, but an unknown value for a known name selects that
  // mode's first entry.
  if (SameText(AName, "VelocityMode"))
    FVelocityMode = SourcePFXVelocityModeFromName(AValue);
  else if (SameText(AName, "DispersionMode"))
    FDispersionMode = SourcePFXDispersionModeFromName(AValue);
  else if (SameText(AName, "ProgressMode"))
    FProgressMode = SourcePFXProgressModeFromName(AValue);
}

void TQVRSourcePFXEffect::SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  if (SameText(AName, "InitialVelocity"))
    FInitialVelocity->SetAsVector({AX, AY, AZ, AW});
}

void TQVRSourcePFXEffect::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (SameText(AName, "InitialPosition"))
    FInitialPosition->SetAsAffineVector({AX, AY, AZ});
  else if (SameText(AName, "PositionDispersionRange"))
    FPositionDispersionRange->SetAsAffineVector({AX, AY, AZ});
}

bool TQVRSourcePFXEffect::GetParamBool(const String& AName)
{
  if (SameText(AName, "Enabled"))
    return FEnabled;
  if (SameText(AName, "DisabledIfOwnerInvisible"))
    return FDisabledIfOwnerInvisible;
  return false;
}

Integer TQVRSourcePFXEffect::GetParamInt(const String& AName)
{
  // Unknown names give 1 here, not 0 as for the floats.
  return SameText(AName, "ExpNumbParticles") ? FExpNumbParticles : 1;
}

String TQVRSourcePFXEffect::GetParamString(const String& AName)
{
  if (SameText(AName, "VelocityMode"))
    return SourcePFXVelocityModeName(FVelocityMode);
  if (SameText(AName, "DispersionMode"))
    return SourcePFXDispersionModeName(FDispersionMode);
  if (SameText(AName, "ProgressMode"))
    return SourcePFXProgressModeName(FProgressMode);
  return String();
}

void TQVRSourcePFXEffect::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  // Any other name yields zeros in all four outputs, so the caller's variables are always
  // assigned.
  const TVector4f V = SameText(AName, "InitialVelocity") ? FInitialVelocity->AsVector() : TVector4f{};
  AX = V.X, AY = V.Y, AZ = V.Z, AW = V.W;
}

void TQVRSourcePFXEffect::GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ)
{
  TVector3f V{};
  if (SameText(AName, "InitialPosition"))
    V = FInitialPosition->GetAsAffineVector();
  else if (SameText(AName, "PositionDispersionRange"))
    V = FPositionDispersionRange->GetAsAffineVector();
  AX = V.X, AY = V.Y, AZ = V.Z;
}

// ---- property trees and the filer ----

void TQVRSourcePFXEffect::ExchangeSettings(TQVRParserStruct* AStruct)
{
  // Serves loading and saving alike; the struct decides which way a value goes. Plain fields are
  // passed directly, while vectors and modes go through a local copy that is stored back
  // afterwards. A setting added here takes part in both directions and also needs a start value in
  // LoadFromParser.
  TVector4f Velocity = FInitialVelocity->AsVector();
  AStruct->ExchangeVectorValue(Velocity, "InitialVelocity", 4);
  FInitialVelocity->SetAsVector(Velocity);
  AStruct->ExchangeFloatValue(FVelocityDispersion, "VelocityDispersion");
  TVector3f Position = FInitialPosition->GetAsAffineVector();
  AStruct->ExchangeAffineVectorValue(Position, "InitialPosition", 3);
  FInitialPosition->SetAsAffineVector(Position);
  AStruct->ExchangeFloatValue(FPositionDispersion, "PositionDispersion");
  TVector3f Range = FPositionDispersionRange->GetAsAffineVector();
  AStruct->ExchangeAffineVectorValue(Range, "PositionDispersionRange", 3);
  FPositionDispersionRange->SetAsAffineVector(Range);
  AStruct->ExchangeFloatValue(FParticleInterval, "ParticleInterval");
  String Mode = SourcePFXVelocityModeName(FVelocityMode);
  AStruct->ExchangeValue(Mode, "VelocityMode");
  // Storing back through the name conversion means an unknown mode text in the tree ends as the
  // first mode.
  FVelocityMode = SourcePFXVelocityModeFromName(Mode);
  Mode = SourcePFXDispersionModeName(FDispersionMode);
  AStruct->ExchangeValue(Mode, "DispersionMode");
  FDispersionMode = SourcePFXDispersionModeFromName(Mode);
  AStruct->ExchangeFloatValue(FRotationDispersion, "RotationDispersion");
  AStruct->ExchangeBoolValue(FEnabled, "Enabled");
  AStruct->ExchangeBoolValue(FDisabledIfOwnerInvisible, "DisabledIfOwnerInvisible");
  AStruct->ExchangeFloatValue(FEffectScale, "EffectScale");
  AStruct->ExchangeFloatValue(FLifeTime, "LifeTime");
  Mode = SourcePFXProgressModeName(FProgressMode);
  AStruct->ExchangeValue(Mode, "ProgressMode");
  FProgressMode = SourcePFXProgressModeFromName(Mode);
  AStruct->ExchangeFloatValue(FMinExpInitSpeed, "MinExpInitSpeed");
  AStruct->ExchangeFloatValue(FMaxExpInitSpeed, "MaxExpInitSpeed");
  AStruct->ExchangeIntValue(FExpNumbParticles, "ExpNumbParticles");
  AStruct->ExchangeFloatValue(FSleepTime, "SleepTime");
}

bool TQVRSourcePFXEffect::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // A missing key reads as the load table's value, not as a new effect's (Enabled False, EffectScale
  // and LifeTime 0).
  FInitialVelocity->SetVector4NoNotify({0, 0, 0, 0});
  FInitialPosition->SetAffineNoNotify({0, 0, 0});
  FPositionDispersionRange->SetAffineNoNotify({1, 1, 1});
  FVelocityDispersion = 0;
  FPositionDispersion = 0;
  FParticleInterval = 0;
  FVelocityMode = svmAbsolute;
  FDispersionMode = sdmFast;
  FRotationDispersion = 0;
  FEnabled = false;
  FDisabledIfOwnerInvisible = false;
  FEffectScale = 0;
  FLifeTime = 0;
  FProgressMode = spmBurst;
  FMinExpInitSpeed = 0;
  FMaxExpInitSpeed = 0;
  // One particle per interval, so that a tree with an explosion mode but without this key still
  // emits.
  FExpNumbParticles = 1;
  FSleepTime = 0;
  // Must follow the resets above: it overwrites the values for which the tree has a key and leaves
  // the rest at them.
  ExchangeSettings(AStruct);
  return true;
}

bool TQVRSourcePFXEffect::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  ExchangeSettings(AStruct);
  return true;
}

// Writes the base's data, then a version number and the fields in the order ReadFromFiler expects.
// ProgressMode, LifeTime, SleepTime and the explosion settings are not stored. A new field belongs
// at the end, with a higher version and a matching test in the reader.
void TQVRSourcePFXEffect::WriteToFiler(TWriter& AWriter) const
{
  TQVRParticleFXEffect::WriteToFiler(AWriter);
  AWriter.WriteInteger(Integer(5));
  FInitialVelocity->WriteData(AWriter);
  FInitialPosition->WriteData(AWriter);
  FPositionDispersionRange->WriteData(AWriter);
  AWriter.WriteFloat(FVelocityDispersion);
  AWriter.WriteFloat(FPositionDispersion);
  AWriter.WriteFloat(FParticleInterval);
  AWriter.WriteInteger(Integer(FVelocityMode));
  AWriter.WriteInteger(Integer(FDispersionMode));
  AWriter.WriteBoolean(FEnabled);
  AWriter.WriteFloat(FRotationDispersion);
  AWriter.WriteBoolean(FDisabledIfOwnerInvisible);
}

// Each test admits a field that came with a later version; a field the stream lacks keeps its
// present value. A version 2 stream, for example, yields the range and the dispersion mode but
// leaves Enabled, RotationDispersion and DisabledIfOwnerInvisible alone.
void TQVRSourcePFXEffect::ReadFromFiler(TReader& AReader)
{
  TQVRParticleFXEffect::ReadFromFiler(AReader);
  const Integer Version = AReader.ReadInteger();
  FInitialVelocity->ReadData(AReader);
  FInitialPosition->ReadData(AReader);
  // This test stands before the one for version 1 because the range lies in the middle of the
  // data. The order of the reads is the order in the stream and cannot be sorted by version.
  if (Version > 1)
    FPositionDispersionRange->ReadData(AReader);
  FVelocityDispersion = Single(AReader.ReadFloat());
  FPositionDispersion = Single(AReader.ReadFloat());
  FParticleInterval = Single(AReader.ReadFloat());
  FVelocityMode = SourceModeFromNumber<TQVRSourcePFXVelocityMode>(SourcePFXVelocityModeNames, AReader.ReadInteger());
  if (Version > 0)
    FDispersionMode =
        SourceModeFromNumber<TQVRSourcePFXDispersionMode>(SourcePFXDispersionModeNames, AReader.ReadInteger());
  if (Version > 2)
    FEnabled = AReader.ReadBoolean();
  if (Version > 3)
    FRotationDispersion = Single(AReader.ReadFloat());
  if (Version > 4)
    FDisabledIfOwnerInvisible = AReader.ReadBoolean();
}
