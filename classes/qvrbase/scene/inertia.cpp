// inertia.cpp - damping and the simple inertia behaviour.
#include "qvrbase/scene/inertia.h"

#include <cmath>

#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/filer.h"
#include "rtl/strings.h"

namespace {

// A damped magnitude of a signed angular speed: 0 when the damping reaches or passes 0.
Single DampSigned(const TQVRDamping& ADamping, Single ASpeed, Single ATime)
{
  // Calculate works on a magnitude, since its quadratic term has the same sign for either
  // direction, so a negative speed is negated on the way in and out. A result that crossed zero
  // becomes 0 instead of a spin the other way: -2 with Constant 10 over 1 s comes back from
  // Calculate as about -8, is negated to 8, fails S < 0 and yields 0.
  if (ASpeed > 0) {
    const Single S = ADamping.Calculate(ASpeed, ATime);
    return S > 0 ? S : 0.0f;
  }
  const Single S = -ADamping.Calculate(-ASpeed, ATime);
  return S < 0 ? S : 0.0f;
}

// The Single settings in their struct order.
constexpr const char* cFloatKeys[] = {"Mass", "TurnSpeed", "RollSpeed", "PitchSpeed", "TranslationDampingConstant",
                                      "TranslationDampingLinear", "TranslationDampingQuadratic",
                                      "RotationDampingConstant", "RotationDampingLinear", "RotationDampingQuadratic"};

}  // namespace

// ---- TQVRDamping ----

void TQVRDamping::SetValues(Single AConstant, Single ALinear, Single AQuadratic)
{
  Constant = AConstant;
  Linear = ALinear;
  Quadratic = AQuadratic;
}

// Integrates in explicit steps, each using the speed the previous slice left. With Linear 2 only,
// speed 10 over 0.025 s takes slices of 0.01, 0.01 and 0.005 and gives 9.8, 9.604 and about 9.508.
// A time of 0 or less returns the speed unchanged.
Single TQVRDamping::Calculate(Single ASpeed, Single ATime) const
{
  Single V = ASpeed, T = ATime;
  while (T > 0) {
    // The last slice takes exactly what remains, so T reaches 0 and the loop ends.
    const Single Dt = T > 0.01f ? 0.01f : T;
    T -= Dt;
    // The constant term goes on subtracting after V has passed 0, which is why Advance and
    // DampSigned test the sign of the result.
    V -= (Constant + Linear * V + Quadratic * V * V) * Dt;
  }
  return V;
}

void TQVRDamping::WriteData(TWriter& AWriter) const
{
  // ReadData reads this integer and drops it, but it has to be written to keep the stream in step.
  AWriter.WriteInteger(Integer(0));
  const bool Any = Constant != 0 || Linear != 0 || Quadratic != 0;
  AWriter.WriteBoolean(Any);
  if (Any) {
    AWriter.WriteFloat(Constant);
    AWriter.WriteFloat(Linear);
    AWriter.WriteFloat(Quadratic);
  }
}

void TQVRDamping::ReadData(TReader& AReader)
{
  AReader.ReadInteger();
  if (AReader.ReadBoolean()) {
    Constant = Single(AReader.ReadFloat());
    Linear = Single(AReader.ReadFloat());
    Quadratic = Single(AReader.ReadFloat());
  } else {
    // A stream without terms means all three are 0; without this reset the object would keep the
    // terms it had before reading.
    SetValues(0, 0, 0);
  }
}

// ---- TQVRBInertia ----

const TQVRCollectionItemClass& TQVRBInertia::StaticClass()
{
  // Built once, on the first call. Its address serves as the class identity that Assign compares
  // and GetOrCreateInertia passes on.
  static const TQVRCollectionItemClass M("TQVRBInertia", &TQVRBehaviour::StaticClass(), FactoryOf<TQVRBInertia>(),
                                         {.DisplayName = "Simple Inertia",
                                          .DisplayDescription = "A simple translation and rotation inertia",
                                          .IsUniqueItem = true});
  return M;
}

TQVRBInertia::TQVRBInertia(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

void TQVRBInertia::Assign(const TPersistent* ASource)
{
  // Only an exact class match makes the static_cast valid; nil or an object of another class goes
  // straight to the inherited Assign.
  if (ASource && ASource->ClassType() == ClassType()) {
    auto* S = static_cast<const TQVRBInertia*>(ASource);
    Mass = S->Mass;
    TranslationSpeed = S->TranslationSpeed;
    TurnSpeed = S->TurnSpeed;
    RollSpeed = S->RollSpeed;
    PitchSpeed = S->PitchSpeed;
    DampingEnabled = S->DampingEnabled;
    TranslationDamping = S->TranslationDamping;
    RotationDamping = S->RotationDamping;
  }
  TQVRBehaviour::Assign(ASource);
}

// Damps the speeds first and then moves the owner with the damped values, so a frame never travels
// at the speed it started with when damping applies. Without an owner nothing happens and the
// speeds stay as they are.
void TQVRBInertia::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!Owner)
    return;
  const Single Delta = Single(ATimes.DeltaTime);
  if (DampingEnabled) {
    // Damping acts on the length, and scaling by Damped / L keeps the direction: (3, 4, 0) has
    // length 5, and damped to 4 it is scaled by 0.8 to (2.4, 3.2, 0). The test on L keeps a
    // resting object from dividing by 0.
    const Single L = Vec3Length(TranslationSpeed);
    if (L > 0) {
      const Single Damped = TranslationDamping.Calculate(L, Delta);
      if (Damped > 0)
        Vec4Scale(TranslationSpeed, TranslationSpeed, Damped / L);
      else
        TranslationSpeed = {0, 0, 0, 0};
    }
    TurnSpeed = DampSigned(RotationDamping, TurnSpeed, Delta);
    RollSpeed = DampSigned(RotationDamping, RollSpeed, Delta);
    PitchSpeed = DampSigned(RotationDamping, PitchSpeed, Delta);
  }
  Owner->Position()->AddScaledVector(Delta, TranslationSpeed);
  // Each angle setter is called only for a speed that is not 0, so an object that does not turn
  // gets no angle assignments.
  if (TurnSpeed != 0)
    Owner->SetTurnAngle(Owner->TurnAngle() + TurnSpeed * Delta);
  if (RollSpeed != 0)
    Owner->SetRollAngle(Owner->RollAngle() + RollSpeed * Delta);
  if (PitchSpeed != 0)
    Owner->SetPitchAngle(Owner->PitchAngle() + PitchSpeed * Delta);
}

void TQVRBInertia::ApplyTranslationAcceleration(const TVector4f& AAcceleration, Single ATime)
{
  Vec4AddScaledInPlace(TranslationSpeed, AAcceleration, ATime);
}

void TQVRBInertia::ApplyForce(const TVector4f& AForce, Single ATime)
{
  // Adds force times time over mass: a force of 10 for 0.5 s on a mass of 2 adds 2.5 to the speed.
  if (Mass != 0)
    Vec4AddScaledInPlace(TranslationSpeed, AForce, ATime / Mass);
}

void TQVRBInertia::ApplyTorque(Single ATime, Single ATurn, Single ARoll, Single APitch)
{
  if (Mass == 0)
    return;
  // Mass stands in for the moment of inertia on all three axes, so a torque of 90 for 0.5 s on a
  // mass of 3 adds 15 degrees per second.
  TurnSpeed += ATurn * ATime / Mass;
  RollSpeed += ARoll * ATime / Mass;
  PitchSpeed += APitch * ATime / Mass;
}

void TQVRBInertia::MirrorTranslation()
{
  Vec4Scale(TranslationSpeed, TranslationSpeed, -1);
}

void TQVRBInertia::SurfaceBounce(const TVector4f& ANormal, Single ARestitution)
{
  // D is negative when the speed runs against the normal; an object already leaving the surface is
  // left alone.
  const Single D = Vec4Dot(TranslationSpeed, ANormal);
  // Dividing by the squared length lets the normal have any length. Speed (0, -3, 0) on normal (0,
  // 2, 0) has D -6 and N2 4: restitution 1 adds 3 times the normal and gives (0, 3, 0),
  // restitution 0 adds 1.5 times and stops it.
  const Single N2 = ANormal.X * ANormal.X + ANormal.Y * ANormal.Y + ANormal.Z * ANormal.Z;
  // Why N2 is tested: a zero normal has no surface to bounce on.
  if (D < 0 && N2 > 0)
    Vec4AddScaledInPlace(TranslationSpeed, ANormal, -D / N2 * (1 + ARestitution));
}

// The order and kind of these writes are the stream format; ReadFromFiler has to take them back in
// the same sequence.
void TQVRBInertia::WriteToFiler(TWriter& AWriter) const
{
  TQVRBehaviour::WriteToFiler(AWriter);
  AWriter.WriteInteger(Integer(0));
  AWriter.WriteFloat(Mass);
  AWriter.WriteInteger(Integer(0));
  // Announces that the raw vector follows. The vector goes out as its bytes in memory, so its
  // layout is part of the format.
  AWriter.WriteBoolean(true);
  AWriter.Write(&TranslationSpeed, sizeof(TranslationSpeed));
  AWriter.WriteFloat(TurnSpeed);
  AWriter.WriteFloat(RollSpeed);
  AWriter.WriteFloat(PitchSpeed);
  AWriter.WriteBoolean(DampingEnabled);
  TranslationDamping.WriteData(AWriter);
  RotationDamping.WriteData(AWriter);
}

void TQVRBInertia::ReadFromFiler(TReader& AReader)
{
  TQVRBehaviour::ReadFromFiler(AReader);
  AReader.ReadInteger();
  Mass = Single(AReader.ReadFloat());
  AReader.ReadInteger();
  // With the flag false no vector bytes follow, and TranslationSpeed keeps its present value.
  if (AReader.ReadBoolean())
    AReader.Read(&TranslationSpeed, sizeof(TranslationSpeed));
  TurnSpeed = Single(AReader.ReadFloat());
  RollSpeed = Single(AReader.ReadFloat());
  PitchSpeed = Single(AReader.ReadFloat());
  DampingEnabled = AReader.ReadBoolean();
  TranslationDamping.ReadData(AReader);
  RotationDamping.ReadData(AReader);
}

// The single place that ties a setting's name to its member, shared by the float parameter methods
// and the parser methods. The table holds addresses inside this object, so it is rebuilt on each
// call, and the returned pointer lives no longer than the object.
Single* TQVRBInertia::FloatField(const String& AName)
{
  struct TName
  {
    const char* Name;
    Single* Field;
  };
  const TName Names[] = {{"Mass", &Mass},
                         {"TurnSpeed", &TurnSpeed},
                         {"RollSpeed", &RollSpeed},
                         {"PitchSpeed", &PitchSpeed},
                         {"TranslationDampingConstant", &TranslationDamping.Constant},
                         {"TranslationDampingLinear", &TranslationDamping.Linear},
                         {"TranslationDampingQuadratic", &TranslationDamping.Quadratic},
                         {"RotationDampingConstant", &RotationDamping.Constant},
                         {"RotationDampingLinear", &RotationDamping.Linear},
                         {"RotationDampingQuadratic", &RotationDamping.Quadratic}};
  for (const TName& N : Names)
    if (SameText(AName, N.Name))
      return N.Field;
  // An unknown name is not an error: SetParamFloat then ignores the value and GetParamFloat
  // returns 0.
  return nullptr;
}

void TQVRBInertia::SetParamBool(const String& AName, bool AValue)
{
  if (SameText(AName, "DampingEnabled"))
    DampingEnabled = AValue;
}

void TQVRBInertia::SetParamFloat(const String& AName, Single AValue)
{
  if (Single* F = FloatField(AName))
    *F = AValue;
}

void TQVRBInertia::SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  if (SameText(AName, "TranslationSpeed"))
    TranslationSpeed = {AX, AY, AZ, AW};
}

bool TQVRBInertia::GetParamBool(const String& AName)
{
  return SameText(AName, "DampingEnabled") ? DampingEnabled : false;
}

Single TQVRBInertia::GetParamFloat(const String& AName)
{
  const Single* F = FloatField(AName);
  return F ? *F : 0.0f;
}

void TQVRBInertia::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  // An unknown name gives four zeros, so the caller's variables are written in either case.
  const TVector4f V = SameText(AName, "TranslationSpeed") ? TranslationSpeed : TVector4f{0, 0, 0, 0};
  AX = V.X;
  AY = V.Y;
  AZ = V.Z;
  AW = V.W;
}

bool TQVRBInertia::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  DampingEnabled = AStruct->GetBoolValue("DampingEnabled", DampingEnabled);
  // The pointer is used untested because every name in cFloatKeys is also in FloatField's table. A
  // key added to one list needs its entry in the other, or this loop would write through nullptr.
  for (const char* Key : cFloatKeys) {
    Single* F = FloatField(Key);
    *F = AStruct->GetFloatValue(Key, *F);
  }
  TranslationSpeed = AStruct->GetVectorValue("TranslationSpeed", TranslationSpeed);
  return true;
}

bool TQVRBInertia::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  AStruct->SetBoolValue("DampingEnabled", DampingEnabled);
  for (const char* Key : cFloatKeys)
    AStruct->SetFloatValue(Key, *FloatField(Key));
  AStruct->SetVectorValue("TranslationSpeed", TranslationSpeed);
  return true;
}

TQVRBInertia* GetOrCreateInertia(TQVRBehaviours* ABehaviours)
{
  return ABehaviours ? static_cast<TQVRBInertia*>(ABehaviours->GetOrCreateByClass(&TQVRBInertia::StaticClass()))
                     : nullptr;
}

TQVRBInertia* GetOrCreateObjectInertia(TQVRBaseSceneObject* AObject)
{
  return AObject ? GetOrCreateInertia(AObject->Behaviours()) : nullptr;
}

void TQVRBInertia::AddParamInfos(TQVRParamList& AList) const
{
  // These are the names the Get and Set parameter methods answer to, each listed with the kind
  // whose methods handle it.
  AList.insert(AList.end(), {{"DampingEnabled", pkBool}, {"Mass", pkFloat}, {"TurnSpeed", pkFloat},
                             {"RollSpeed", pkFloat}, {"PitchSpeed", pkFloat},
                             {"TranslationDampingConstant", pkFloat}, {"TranslationDampingLinear", pkFloat},
                             {"TranslationDampingQuadratic", pkFloat}, {"RotationDampingConstant", pkFloat},
                             {"RotationDampingLinear", pkFloat}, {"RotationDampingQuadratic", pkFloat},
                             {"TranslationSpeed", pkVector4}});
}
