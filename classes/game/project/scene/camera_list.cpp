/*
 * Drives a scene camera that looks at a target object, and keeps a list of named views that can be
 * applied to it at once or through a smoothed move. A progress step copies the node positions into
 * EyeOffset and TargetPoint, lets one motion mode change them, then writes them back. The eye is
 * held as an offset from the target, so its world position is the sum of the two. Switching on a
 * position move, a target move or a mark mode ends the other kinds. The list owns the views,
 * supplies map size and smoothing time, and must set the end view before it starts a move.
 */
#include "game/project/scene/camera_list.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/tree_file.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/dummy_cube.h"
#include "rtl/field_properties.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

constexpr Single CamPi = 3.14159265358979f;
// The limit also fixes the size of the name field in the binary streams, 21 bytes with the length
// byte, so another value would make existing streams unreadable.
constexpr size_t CamShortNameLength = 20;

String CamShortName(const String& AName) { return AName.substr(0, std::min(AName.size(), CamShortNameLength)); }

// A short string of 20 characters: the length byte and 20 character bytes, the unused ones zero.
void CamWriteShortString(TStream* AStream, const String& AText)
{
  // The whole buffer is written whatever the length, so a name of four characters gives the length
  // byte 4, the four characters and sixteen zeros.
  Byte Buffer[CamShortNameLength + 1] = {};
  const String S = CamShortName(AText);
  Buffer[0] = static_cast<Byte>(S.size());
  std::copy(S.begin(), S.end(), Buffer + 1);
  AStream->WriteBuffer(Buffer, sizeof(Buffer));
}

String CamReadShortString(TStream* AStream)
{
  Byte Buffer[CamShortNameLength + 1];
  AStream->ReadBuffer(Buffer, sizeof(Buffer));
  // A length byte above 20 is cut to the field size, which keeps the string inside the buffer. All
  // 21 bytes are consumed in either case, so the next field starts at the right place.
  const size_t Length = std::min<size_t>(Buffer[0], CamShortNameLength);
  return String(reinterpret_cast<const char*>(Buffer + 1), Length);
}

// AT is not clamped: 0 gives A, 1 gives B, and a value outside that range runs past the ends. The
// move code passes a fraction from 0 to 1.
TVector3f CamLerp(const TVector3f& A, const TVector3f& B, Single AT)
{
  return {A.X + (B.X - A.X) * AT, A.Y + (B.Y - A.Y) * AT, A.Z + (B.Z - A.Z) * AT};
}

void CamWriteVector(TStream* AStream, const TVector3f& AV)
{
  AStream->WriteSingle(AV.X);
  AStream->WriteSingle(AV.Y);
  AStream->WriteSingle(AV.Z);
}

TVector3f CamReadVector(TStream* AStream)
{
  TVector3f V;
  V.X = AStream->ReadSingle();
  V.Y = AStream->ReadSingle();
  V.Z = AStream->ReadSingle();
  return V;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TXCamera

namespace {

} // namespace

// Turns a sine AS and a cosine AC into an angle from 0 up to a full turn. The arctangent of the
// absolute ratio gives the angle within a quadrant, and the two signs choose the quadrant. For AS
// = -0.5 and AC = 0.866 the ratio gives 0.524, and the fourth quadrant makes it 6.283 - 0.524 =
// 5.76.
Single FullTurnAngle(Single AS, Single AC)
{
  // Tested first because AC is the divisor below. When both values are near zero this branch also
  // decides, and the result is three quarters of a turn.
  if (std::fabs(AC) < 1e-6f)
    return AS <= 1e-6f ? 4.712389f : Single(M_PI / 2);
  if (std::fabs(AS) < 1e-6f)
    return AC <= 1e-6f ? Single(M_PI) : 0;
  // Both values are now at least 1e-6 away from zero, so the division is defined and the sign
  // tests below cover the four quadrants.
  const Single Q = std::atan(std::fabs(AS / AC));
  if (AC > 0 && AS > 0)
    return Q;
  if (AC < 0 && AS > 0)
    return Single(M_PI) - Q;
  if (AC > 0 && AS < 0)
    return Single(2 * M_PI) - Q;
  return Q + Single(M_PI);
}

namespace {

// A member of the elastic mode set as a Boolean of its own.
template <TXElasticMode E> TPropInfo CameraElasticMember(const char* AName)
{
  // E is a template argument, so the two lambdas capture nothing, and each instance reads and
  // changes exactly one mode through the camera's own include and exclude calls.
  return BooleanProperty<TXCamera>(
      AName, [](const TXCamera& C) { return C.HasElastic(E); },
      [](TXCamera& C, bool V) { V ? C.IncludeElastic(E) : C.ExcludeElastic(E); }, true);
}

const std::vector<String> CameraMovingStyleNames{"movConstantSpeed", "movConstantTime"};
const std::vector<String> CameraQuarterNames(std::begin(RelativeQuarterNames), std::end(RelativeQuarterNames));
const std::vector<String> CameraElasticModeNames{"emMoveAcceleration", "emMoveDeceleration", "emMovement",
                                                 "emRotation",         "emDistance",         "emTargetRaycast",
                                                 "emCameraRaycast",    "emCameraRestrict",   "emTargetObjRotate",
                                                 "emVRotation"};

} // namespace

// Why the camera list, the player and the restriction polygon are not published: they are plain
// objects, which the property system cannot carry; they are reached through their getters.
const TMetaClass& TXCamera::StaticClass()
{
  using C = TXCamera;
  // Built once, on the first call. A nullptr in the setter's place leaves a property without a
  // setter. RayCastTargetX and RayCastTargetY read the same values as TargetX and TargetY and
  // differ only in their setters, so they are marked as not stored and the value is not kept
  // twice.
  static const TMetaClass M(
      "TXCamera", &TQVRCamera::StaticClass(), FactoryOf<TXCamera>(),
      {IntegerProperty<C>("MapW", &C::MapW, nullptr),
       IntegerProperty<C>("MapH", &C::MapH, nullptr),
       FieldFloatProperty<&C::MoveToTargetX>("MoveToTargetX", 0),
       FieldFloatProperty<&C::MoveToTargetY>("MoveToTargetY", 0),
       BooleanProperty<C>("MoveToTarget", &C::MoveToTarget, &C::SetMoveToTarget, false),
       EnumProperty<C>("MoveToTargetStyle", CameraMovingStyleNames, &C::MoveToTargetStyle, &C::SetMoveToTargetStyle,
                       Int64(movConstantTime)),
       FieldBooleanProperty<&C::RotateToTargetDir>("RotateToTargetDir", false),
       BooleanProperty<C>("MoveToPosition", &C::MoveToPosition, &C::SetMoveToPosition, false),
       NotStoredProperty(FloatProperty<C>("RayCastTargetX", &C::TargetX, &C::SetRayCastTargetX)),
       NotStoredProperty(FloatProperty<C>("RayCastTargetY", &C::TargetY, &C::SetRayCastTargetY)),
       FloatProperty<C>("TargetX", &C::TargetX, &C::SetTargetX, 0),
       FloatProperty<C>("TargetY", &C::TargetY, &C::SetTargetY, 0),
       FloatProperty<C>("TargetZ", &C::TargetZ, &C::SetTargetZ, 0),
       FieldFloatProperty<&C::MoveSpeedToMark>("MoveSpeedToMark", 1),
       FieldFloatProperty<&C::TurnSpeedToMark>("TurnSpeedToMark", Single(0.1f)),
       FieldEnumProperty<&C::RelativeMarkQuarter>("RelativeMarkQuarter", CameraQuarterNames, Int64(rqBack)),
       BooleanProperty<C>("MoveToMarkObject", &C::MoveToMarkObject, &C::SetMoveToMarkObject, false),
       BooleanProperty<C>("TurnToMarkObject", &C::TurnToMarkObject, &C::SetTurnToMarkObject, false),
       BooleanProperty<C>("Tracking", &C::Tracking, &C::SetTracking, false),
       FieldFloatProperty<&C::TrackingDistance>("TrackingDistance", 1),
       StringProperty<C>("MarkCustomName", [](const C& A) -> const String& { return A.MarkCustomName; }, nullptr),
       StringProperty<C>("MarkPlayerName", [](const C& A) -> const String& { return A.MarkPlayerName; }, nullptr),
       FieldBooleanProperty<&C::AutoRayCast>("AutoRayCast", false),
       ObjectProperty<C>("MarkObject", [](const C& A) { return const_cast<C&>(A).MarkObject(); }, &C::SetMarkObject),
       FloatProperty<C>("PositionY", &C::PositionY, &C::SetPositionY, 12),
       StringProperty<C>(
           "CameraName", [](const C& A) -> const String& { return A.CameraName; },
           [](C& A, const String& V) { A.CameraName = V.substr(0, 20); }, String()),
       FloatProperty<C>("HeightTarget", &C::HeightTarget, &C::SetHeightTarget),
       FloatProperty<C>("ElasticCameraDist", &C::ElasticCameraDist, &C::SetElasticCameraDist),
       SetProperty<C>("ElasticModes", CameraElasticModeNames, [](const C& A) { return A.ElasticModes; }, nullptr),
       BooleanProperty<C>("AllowElasticMode", &C::AllowElasticMode, &C::SetAllowElasticMode, false),
       BooleanProperty<C>("ElasticMoveMode", &C::ElasticMoveMode, &C::SetElasticMoveMode, false),
       BooleanProperty<C>("ElasticRotateMode", &C::ElasticRotateMode, &C::SetElasticRotateMode, false),
       // Written only: the value read back is the set member, which is not stored.
       NotStoredProperty(BooleanProperty<C>(
           "ElasticVRotateMode", [](const C& A) { return A.HasElastic(emVRotation); }, &C::SetElasticVRotateMode)),
       CameraElasticMember<emTargetRaycast>("ElasticTargetRaycastMode"),
       CameraElasticMember<emCameraRaycast>("ElasticCameraRaycastMode"),
       CameraElasticMember<emCameraRestrict>("ElasticCameraRastrictMode"),
       FieldIntegerProperty<&C::NearestGroupIndex>("NearestGroupIndex", -1),
       BooleanProperty<C>("Bounded", [](const C& A) { return A.Bounded; }, &C::SetBounded, true),
       FieldBooleanProperty<&C::ScenarioMode>("ScenarioMode", false),
       NotStoredProperty(FloatProperty<C>("CurrentTrnHeight", [](const C& A) { return const_cast<C&>(A).CurrentTrnHeight(); },
                                  nullptr)),
       FieldBooleanProperty<&C::EnableProgress>("EnableProgress", true),
       BooleanProperty<C>("FreeRotationMode", &C::FreeRotationMode, &C::SetFreeRotationMode, false),
       FieldFloatProperty<&C::HeightFactor>("HeightFactor", 0),
       FieldFloatProperty<&C::PitchAngle>("PitchAngle", 0),
       FieldFloatProperty<&C::MinAngle>("MinAngle", -20),
       FieldFloatProperty<&C::MaxAngle>("MaxAngle", 80),
       FieldFloatProperty<&C::DistToGroups>("DistToGroups", 35),
       FieldFloatProperty<&C::Interval>("Interval", 2500),
       FieldFloatProperty<&C::DeltaTime>("DeltaTime", 0),
       FieldFloatProperty<&C::ShiftEpsilon>("ShiftEpsilon", Single(0.0001f)),
       FieldFloatProperty<&C::StepForward>("StepForward", 3),
       FieldBooleanProperty<&C::DynamicFocalLength>("DynamicFocalLength", false),
       FieldFloatProperty<&C::MinFocalLength>("MinFocalLength", 45),
       FieldFloatProperty<&C::MaxFocalLength>("MaxFocalLength", 50),
       FieldFloatProperty<&C::FocalLengthPower>("FocalLengthPower", 0.5),
       FieldFloatProperty<&C::StartFocalLength>("StartFocalLength", 45),
       FieldFloatProperty<&C::EndFocalLength>("EndFocalLength", 50),
       FieldBooleanProperty<&C::DynamicDOF>("DynamicDOF", false),
       FieldFloatProperty<&C::PowerDOF>("PowerDOF", 0.5),
       FieldFloatProperty<&C::LengthDOF>("LengthDOF", 128),
       FieldFloatProperty<&C::MinLengthDOF>("MinLengthDOF", 128),
       FieldFloatProperty<&C::MaxLengthDOF>("MaxLengthDOF", 128),
       FieldFloatProperty<&C::NearDOF>("NearDOF", 256),
       FieldFloatProperty<&C::MinNearDOF>("MinNearDOF", 256),
       FieldFloatProperty<&C::MaxNearDOF>("MaxNearDOF", 256),
       FieldFloatProperty<&C::FarDOF>("FarDOF", 256),
       FieldFloatProperty<&C::MinFarDOF>("MinFarDOF", 256),
       FieldFloatProperty<&C::MaxFarDOF>("MaxFarDOF", 256),
       FieldFloatProperty<&C::TargetObjectDistance>("TargetObjectDistance", -1),
       FieldFloatProperty<&C::MaxHeight>("MaxHeight", 10),
       FieldFloatProperty<&C::DTimeMaxHeight>("DTimeMaxHeight", 10),
       FieldFloatProperty<&C::AbsoluteElasticHeight>("AbsoluteElasticHeight", 0),
       FieldFloatProperty<&C::DynFogDistance>("DynFogDistance", 0),
       FieldBooleanProperty<&C::DynFogDepth>("DynFogDepth", false),
       FieldFloatProperty<&C::DynFogStart>("DynFogStart", 1),
       FieldFloatProperty<&C::DynFogEnd>("DynFogEnd", 1),
       FieldFloatProperty<&C::DynFogDensity>("DynFogDensity", 1),
       FieldFloatProperty<&C::DynFogPower>("DynFogPower", 0.5),
       FieldFloatProperty<&C::DynFogOffset>("DynFogOffset", 0)});
  return M;
}

TXCamera::TXCamera(TComponent* AOwner) : TQVRCamera(AOwner) { ResetView(); }

// The base class handles the change first, and the view axes are then derived again from the new
// coordinates, so they follow the nodes without a separate call. The base result is passed on
// unchanged.
bool TXCamera::HandleCoordinateChange(TQVRCoordinates* ACoordinates)
{
  const bool Result = TQVRCamera::HandleCoordinateChange(ACoordinates);
  RebuildViewBasis();
  return Result;
}

// Derives the view axes from the position or direction and the up vector. With a target the eye's
// position is an offset from it, so the line of sight is the negated position: an offset of (0,
// 12, 6) gives the forward axis (0, -0.894, -0.447) and, with up (0, 1, 0), the right axis (1, 0,
// 0). Each axis has a fallback, so a zero vector is not divided by its length.
void TXCamera::RebuildViewBasis()
{
  // Leaves AOut untouched and returns false when the vector is shorter than AMinLength, so the
  // caller decides what replaces it.
  const auto Unit = [](const TVector3f& AV, Single AMinLength, TVector3f& AOut) {
    const Single L = std::sqrt(Vec3LengthSquared(AV));
    if (L < AMinLength)
      return false;
    AOut = {AV.X / L, AV.Y / L, AV.Z / L};
    return true;
  };
  TVector3f Forward = TargetObject() ? TVector3f{-Position()->X(), -Position()->Y(), -Position()->Z()}
                                     : Direction()->GetAsAffineVector();
  if (!Unit(Forward, 1e-12f, ViewForward))
    ViewForward = {0, 0, 1};
  const TVector3f UpV = Up()->GetAsAffineVector();
  TVector3f Right;
  Vec3Cross(ViewForward, UpV, Right);
  // The cross product vanishes when the line of sight is parallel to the up vector. World Z is
  // tried in its place, and world X for the case where up itself lies along Z. The last constant
  // is reached only when all three products are too short, as with a zero up vector.
  if (!Unit(Right, 1e-5f, ViewRight)) {
    Vec3Cross(TVector3f{0, 0, 1}, UpV, Right);
    if (!Unit(Right, 1e-5f, ViewRight)) {
      Vec3Cross(TVector3f{1, 0, 0}, UpV, Right);
      if (!Unit(Right, 1e-12f, ViewRight))
        ViewRight = {1, 0, 0};
    }
  }
  // Normally both factors are unit vectors at right angles, so the products have unit length and
  // are not scaled again. The order of the factors sets the sign: swapping them would turn up into
  // down and left into right.
  Vec3Cross(ViewRight, ViewForward, ViewUp);
  Vec3Cross(ViewUp, ViewForward, ViewLeft);
  // Left is flattened to the horizontal plane, so pitching about this axis adds no roll. The
  // fallback (-1, 0, 0) is the left axis of a camera looking along negative Z.
  if (!Unit({ViewLeft.X, 0, ViewLeft.Z}, 1e-12f, PitchAxis))
    PitchAxis = {-1, 0, 0};
  // Looking almost straight up or down leaves a horizontal part shorter than 0.001, too small to
  // give a steady heading. The view's up axis is then nearly horizontal and supplies the heading.
  const TVector3f Flat = ViewForward.X * ViewForward.X + ViewForward.Z * ViewForward.Z < 1e-6f
                             ? TVector3f{ViewUp.X, 0, ViewUp.Z}
                             : TVector3f{ViewForward.X, 0, ViewForward.Z};
  if (!Unit(Flat, 1e-12f, HorizontalForward))
    HorizontalForward = {0, 0, 1};
}

Integer TXCamera::MapW() const { return FCameraList ? FCameraList->MapW : 1; }
Integer TXCamera::MapH() const { return FCameraList ? FCameraList->MapH : 1; }

// False means that the file could not be loaded, in which case no setting of the camera has been
// changed.
bool TXCamera::LoadPropertiesFromFile(const String& AFileName)
{
  TQVRTreeFile File;
  if (!File.LoadFromFile(AFileName))
    return false;
  LoadFromParserStruct(File.Root());
  return true;
}

bool TXCamera::SavePropertiesToFile(const String& AFileName)
{
  TQVRParserEx Document;
  SaveToParserStruct(Document.AddSection());
  return Document.SaveToFile(AFileName);
}

namespace {

// The keys of the settings file by struct, with the defaults a missing key takes.
struct TCamSettingKey { const char* Key; Single Default; };
// Rows are matched by position with the pointers SettingFields returns for group 0, so a row that
// is added, removed or moved here needs the same change there. The tables below follow the same
// rule for groups 1, 2 and 3.
const TCamSettingKey CamRestrictKeys[] = {{"HeightTargetMin", 0.1f}, {"SphereHeight", 10}, {"SphereHeightMin", 0.5f},
                                          {"SphereLength", 10}, {"SphereLengthMin", 1}};
// IntervalTime is an integer field and cannot be reached through a Single pointer. Its row keeps
// the key in its place in the written order, while the loader takes the value and its default in a
// separate call.
const TCamSettingKey CamElasticKeys[] = {
    {"HeightVelocityFactor", 0}, {"MoveVelocity", 1}, {"RotationVelocity", 0.2f}, {"TargetOffset", -0.2f},
    {"CameraOffset", 2}, {"IntervalTime", 500}, {"StepTimeMove", 0.05f}, {"StepTimeMoveDirection", 0.05f},
    {"StepTimeMoveAccel", 0.05f}, {"StepTimeMoveDecel", 0.05f}, {"StepTimeRotation", 0.05f},
    {"StepTimeTargetRaycast", 0.05f}, {"StepTimeCameraRaycast", 0.05f}, {"StepTimeCameraDistance", 0.05f}};
// These keys are written only while free rotation is on, so many settings files can lack the whole
// section.
const TCamSettingKey CamFreeRotationKeys[] = {
    {"MinHeightMinAngle", -20}, {"MinHeightMaxAngle", 80}, {"MaxHeightMinAngle", -60}, {"MaxHeightMaxAngle", 40},
    {"AngleLerpPower", 0.3f},   {"MinDistToTargetObject", 4}, {"MaxDistToTargetObject", 10},
    {"MaxHeightLerpFactor", 0.1f}};
// The names PowerDOF and DynFogStart also serve as markers in SaveToParserStruct, which writes
// further keys just before them. Renaming or removing either row would drop those keys from the
// saved file.
const TCamSettingKey CamTopKeys[] = {
    {"DistToGroups", 10}, {"MinFocalLength", 30}, {"MaxFocalLength", 50}, {"FocalLengthPower", 0.5f},
    {"PowerDOF", 0.5f},   {"MinLengthDOF", 128},  {"MaxLengthDOF", 128},  {"MinNearDOF", 256},
    {"MaxNearDOF", 256},  {"MinFarDOF", 256},     {"MaxFarDOF", 256},     {"DynFogStart", 1},
    {"DynFogEnd", 1},     {"DynFogDensity", 1},   {"DynFogPower", 0.5f},  {"DynFogOffset", 0}};

} // namespace

// Returns pointers into this camera, in the order of the key table for the group, so loading and
// saving share one list of fields. They are valid only while the camera exists. Any number other
// than 0, 1 or 2 gives the top-level settings.
std::vector<Single*> TXCamera::SettingFields(int AGroup)
{
  switch (AGroup) {
    case 0: return {&Restrict.HeightTargetMin, &Restrict.SphereHeight, &Restrict.SphereHeightMin, &Restrict.SphereLength,
                    &Restrict.SphereLengthMin};
    // The null at index 5 stands in the place of IntervalTime. Leaving it out would shift every
    // later field onto the key before its own.
    case 1: return {&Elastic.HeightVelocityFactor, &Elastic.MoveVelocity, &Elastic.RotationVelocity,
                    &Elastic.TargetOffset, &Elastic.CameraOffset, nullptr, &Elastic.StepTimeMove,
                    &Elastic.StepTimeMoveDirection, &Elastic.StepTimeMoveAccel, &Elastic.StepTimeMoveDecel,
                    &Elastic.StepTimeRotation, &Elastic.StepTimeTargetRaycast, &Elastic.StepTimeCameraRaycast,
                    &Elastic.StepTimeCameraDistance};
    case 2: return {&FreeRotation.MinHeightMinAngle, &FreeRotation.MinHeightMaxAngle, &FreeRotation.MaxHeightMinAngle,
                    &FreeRotation.MaxHeightMaxAngle, &FreeRotation.AngleLerpPower, &FreeRotation.MinDistToTargetObject,
                    &FreeRotation.MaxDistToTargetObject, &FreeRotation.MaxHeightLerpFactor};
    default: return {&DistToGroups, &MinFocalLength, &MaxFocalLength, &FocalLengthPower, &PowerDOF, &MinLengthDOF,
                     &MaxLengthDOF, &MinNearDOF, &MaxNearDOF, &MinFarDOF, &MaxFarDOF, &DynFogStart, &DynFogEnd,
                     &DynFogDensity, &DynFogPower, &DynFogOffset};
  }
}

// A missing section leaves its whole group as it was, but a key missing from a section that is
// present takes the default from the table. The top-level keys are read in every case, so each one
// absent from the struct is reset to its default.
void TXCamera::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  const auto Read = [&](const TQVRParserStruct* ANode, std::span<const TCamSettingKey> AKeys, int AGroup) {
    const std::vector<Single*> Fields = SettingFields(AGroup);
    for (size_t I = 0; I < AKeys.size(); ++I)
      if (Fields[I])
        *Fields[I] = ANode->GetFloatValue(AKeys[I].Key, AKeys[I].Default);
  };
  if (const TQVRParserStruct* R = AStruct->FindKey("RestrictInfo")) {
    FHeightTarget = R->GetFloatValue("HeightTarget", 0.1f);
    Read(R, CamRestrictKeys, 0);
  }
  if (const TQVRParserStruct* E = AStruct->FindKey("ElasticInfo")) {
    Read(E, CamElasticKeys, 1);
    // Read skipped this key because its field pointer is null, so the integer is fetched here.
    Elastic.IntervalTime = E->GetIntValue("IntervalTime", 500);
  }
  if (const TQVRParserStruct* F = AStruct->FindKey("FreeRotationInfo"))
    Read(F, CamFreeRotationKeys, 2);
  Read(AStruct, CamTopKeys, 3);
  Bounded = AStruct->GetBoolValue("Bounded", false);
  // Called after the groups above are stored, so the setter runs with the loaded limits and angles
  // in place.
  SetFreeRotationMode(AStruct->GetBoolValue("FreeRotationMode", false));
  // The default is true here, so a file that says nothing about ray casting switches it on, while
  // Bounded and FreeRotationMode default to false.
  if (AStruct->GetBoolValue("ElasticTargetRaycastMode", true))
    IncludeElastic(emTargetRaycast);
  else
    ExcludeElastic(emTargetRaycast);
  if (AStruct->GetBoolValue("ElasticCameraRaycastMode", true))
    IncludeElastic(emCameraRaycast);
  else
    ExcludeElastic(emCameraRaycast);
  DynFogDepth = AStruct->GetBoolValue("DynFogDepth", false);
}

void TXCamera::SaveToParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  // A null field is written as Elastic.IntervalTime whatever its key says, so a table may hold a
  // null only in that key's row.
  const auto Write = [&](TQVRParserStruct* ANode, std::span<const TCamSettingKey> AKeys, int AGroup) {
    const std::vector<Single*> Fields = SettingFields(AGroup);
    for (size_t I = 0; I < AKeys.size(); ++I)
      if (Fields[I])
        ANode->SetFloatValue(AKeys[I].Key, *Fields[I]);
      else
        ANode->SetIntValue(AKeys[I].Key, Elastic.IntervalTime);
  };
  TQVRParserStruct* R = AStruct->ForceKey("RestrictInfo");
  R->SetFloatValue("HeightTarget", FHeightTarget);
  Write(R, CamRestrictKeys, 0);
  Write(AStruct->ForceKey("ElasticInfo"), CamElasticKeys, 1);
  // A new file without these keys reads back as false, the loader's default for the mode, and the
  // loader then leaves the FreeRotation values alone.
  if (FFreeRotationMode) {
    AStruct->SetBoolValue("FreeRotationMode", true);
    Write(AStruct->ForceKey("FreeRotationInfo"), CamFreeRotationKeys, 2);
  }
  AStruct->SetBoolValue("Bounded", Bounded);
  const std::vector<Single*> Top = SettingFields(3);
  // The top-level keys in the file's order: the two ray-cast modes after the focal lengths, the fog
  // depth flag before its values.
  for (size_t I = 0; I < std::size(CamTopKeys); ++I) {
    // Compared as text through string_view, since == between two character pointers would compare
    // addresses.
    if (std::string_view(CamTopKeys[I].Key) == "PowerDOF") {
      AStruct->SetBoolValue("ElasticTargetRaycastMode", HasElastic(emTargetRaycast));
      AStruct->SetBoolValue("ElasticCameraRaycastMode", HasElastic(emCameraRaycast));
    }
    if (std::string_view(CamTopKeys[I].Key) == "DynFogStart")
      AStruct->SetBoolValue("DynFogDepth", DynFogDepth);
    // The pointer is used without a null test, unlike in Write above, so group 3 must not contain
    // a null entry.
    AStruct->SetFloatValue(CamTopKeys[I].Key, *Top[I]);
  }
}

// Uses the world position because Position is only an offset from the target. An eye at height 12
// over ground at height 3 gives 9, and an eye below the ground gives a negative value.
Single TXCamera::CurrentTrnHeight()
{
  const TVector4f Eye = GetWorldPosition();
  return Eye.Y - GroundHeight(Eye.X, Eye.Z);
}

// Without a target object the origin is returned, so callers can add and interpolate without
// testing for one.
TVector3f TXCamera::TargetPosition() const
{
  return TargetObject() ? TargetObject()->Position()->GetAsAffineVector() : TVector3f{};
}

// The positions are set before StopMoving, which copies them into the end view, EyeOffset and
// TargetPoint. In the reverse order these copies would still hold the old view, and a later move
// could go back to it.
void TXCamera::ResetView()
{
  Direction()->SetVector(0, 0, -1);
  Up()->SetVector(0, 1, 0);
  SetCameraStyle(csPerspective);
  SetSceneScaleX(2);
  SetSceneScaleY(2);
  Position()->SetPoint(0, 12, 6);
  EyeOffset = {0, 12, 6};
  SetFocalLength(50);
  SetDepthOfView(50);
  MoveSpeedToMark = 1;
  if (TargetObject())
    TargetObject()->Position()->SetPoint(0, 0, 0);
  TargetPoint = {};
  // Makes the next elastic step resynchronise before it moves anything, since the view has just
  // jumped without the elastic state taking part.
  ModeDriven = true;
  StopMoving();
  SetMarkObject(nullptr);
  RelativeMarkQuarter = rqBack;
  EnableProgress = true;
}

// Ends every motion mode and resets its settings. The flags are written directly because the
// setters do end-of-move work even for false, such as deriving a new zoom height in free rotation.
void TXCamera::StopMoving()
{
  DropElasticTarget();
  MoveToStartX = MoveToStartY = MoveToTargetX = MoveToTargetY = 0;
  FMoveToTarget = false;
  FMoveToPosition = false;
  FMoveToTargetStyle = movConstantTime;
  MoveToTargetTime = 0;
  MoveSpeedToMark = 1;
  TurnSpeedToMark = 0.1f;
  RelativeMarkQuarter = rqBack;
  FMoveToMarkObject = FTurnToMarkObject = FTracking = false;
  TrackingDistance = 1;
  MarkCustomName.clear();
  MarkPlayerName.clear();
  AutoRayCast = false;
  // The names were cleared above, so MarkObject will not look the object up again once the
  // reference is gone.
  DropMarkReference();
  TargetDirection = {1, 0, 0};
  TrackingOffset = {0, 1, 0};
  MoveEndOffset = Position()->GetAsAffineVector();
  MoveEndTarget = TargetPosition();
  // The limits lie evenly about the origin, so a map width of 5 gives -2.5 and 2.5. The cast comes
  // before the division, as integer halving would give 2.
  Restrict.LeftX = -static_cast<Single>(MapW()) / 2;
  Restrict.RightX = static_cast<Single>(MapW()) / 2;
  Restrict.ForwardY = -static_cast<Single>(MapH()) / 2;
  Restrict.BackwardY = static_cast<Single>(MapH()) / 2;
  // The working copies and the end view now agree with the nodes, and the elastic state is taken
  // from them afterwards.
  EyeOffset = Position()->GetAsAffineVector();
  TargetPoint = TargetPosition();
  ResyncElastic();
}

// These properties use map axes: TargetY is the world Z coordinate and TargetZ is the height. The
// setters below swap the axes in the same way.
Single TXCamera::TargetX() const { return TargetPosition().X; }
Single TXCamera::TargetY() const { return TargetPosition().Z; }
Single TXCamera::TargetZ() const { return TargetPosition().Y; }

// Ignored while a mark mode or a move to a target is on, because those modes compute the target
// point themselves.
void TXCamera::SetTargetX(Single AValue)
{
  if (!MarkModeOn() && !FMoveToTarget && TargetObject())
    TargetObject()->Position()->SetX(AValue);
}

void TXCamera::SetTargetY(Single AValue)
{
  if (!MarkModeOn() && !FMoveToTarget && TargetObject())
    TargetObject()->Position()->SetZ(AValue);
}

// The height is accepted in any mode. During a move to a target outside scenario mode and free
// rotation, the next step replaces it with the ground height plus FHeightTarget.
void TXCamera::SetTargetZ(Single AValue)
{
  if (TargetObject())
    TargetObject()->Position()->SetY(AValue);
}

// The horizontal value is set in any mode, unlike in SetTargetX. Only the height adjustment in
// GroundTarget is skipped while a mark mode or a move to a target runs.
void TXCamera::SetRayCastTargetX(Single AValue)
{
  if (TargetObject())
    TargetObject()->Position()->SetX(AValue);
  GroundTarget();
}

void TXCamera::SetRayCastTargetY(Single AValue)
{
  if (TargetObject())
    TargetObject()->Position()->SetZ(AValue);
  GroundTarget();
}

// Samples the ground under the eye and puts the target at that height, so the vertical offset of
// the eye equals its clearance. With ground at 5 and an offset of 0.4, the target goes to 5 and
// the offset is raised to 1, which places the eye at 6.
void TXCamera::GroundTarget()
{
  if (MarkModeOn() || FMoveToTarget || !TargetObject())
    return;
  const TVector3f T = TargetPosition();
  const TVector3f P = Position()->GetAsAffineVector();
  const Single Ground = GroundHeight(T.X + P.X, T.Z + P.Z);
  TargetObject()->Position()->SetY(Ground);
  if (Ground + P.Y < Ground + 1)
    Position()->SetY(1);
}

// Ignored in the modes that work out the height of the eye themselves, since their next step would
// overwrite the value.
void TXCamera::SetPositionY(Single AValue)
{
  if (MarkModeOn() || FMoveToTarget || FAllowElasticMode)
    return;
  Position()->SetY(AValue);
}

// SmoothingTime is held in milliseconds. The conditional has a Single branch, so 3000 is converted
// as well and the division keeps its fraction: 2500 gives 2.5.
Single TXCamera::SmoothingSeconds() const { return (FCameraList ? FCameraList->SmoothingTime : 3000) / 1000; }

// Switching on starts a move from the current nodes to MoveEndTarget and MoveEndOffset, which the
// caller must have set. Switching off does its free rotation work even when no move was running,
// because the mark setters call it with false as a precaution.
void TXCamera::SetMoveToPosition(bool AValue)
{
  if (AValue) {
    FMoveToTarget = false;
    // The mark setters call back into this method only when they are given true, so these calls
    // with false cannot recurse.
    SetMoveToMarkObject(false);
    SetTurnToMarkObject(false);
    SetTracking(false);
    // The comparison uses the start target left by the previous move, because MoveStartTarget is
    // replaced a few lines below. Moving the test past that point would change when the starting
    // lens values are captured again.
    const bool SameTarget = std::abs(MoveStartTarget.X - MoveEndTarget.X) <= 1e-6f &&
                            std::abs(MoveStartTarget.Y - MoveEndTarget.Y) <= 1e-6f &&
                            std::abs(MoveStartTarget.Z - MoveEndTarget.Z) <= 1e-6f;
    MovePositionTime = 0;
    MoveStartOffset = Position()->GetAsAffineVector();
    MoveStartTarget = TargetPosition();
    PrepareLensForMove(MoveStartTarget, MoveEndTarget, MoveStartOffset, MoveEndOffset);
    if (!SameTarget) {
      StartFocalLength = FocalLength();
      FStartLengthDOF = LengthDOF;
      FStartNearDOF = NearDOF;
      FStartFarDOF = FarDOF;
    }
    if (FFreeRotationMode) {
      ToFreeRotationForm(MoveStartTarget, MoveStartOffset);
      ToFreeRotationForm(MoveEndTarget, MoveEndOffset);
    }
    if (Bounded) {
      // The clip changes MoveEndTarget in place, so the wanted point is kept for comparison. The
      // heights are worked out again only when the end has really moved sideways.
      const TVector3f Wanted = MoveEndTarget;
      ClipToRestrictPolygon(MoveStartTarget, MoveEndTarget);
      if (std::hypot(MoveEndTarget.X - Wanted.X, MoveEndTarget.Z - Wanted.Z) > 1e-6f) {
        // The view is moved onto the restriction polygon's edge: it is put back on the ground there.
        MoveEndTarget.Y = GroundHeight(MoveEndTarget.X, MoveEndTarget.Z) + FHeightTarget;
        if (!FAllowElasticMode) {
          if (FFreeRotationMode)
            ToFreeRotationForm(MoveEndTarget, MoveEndOffset);
          else
            MoveEndOffset.Y = GroundHeight(MoveEndTarget.X + MoveEndOffset.X, MoveEndTarget.Z + MoveEndOffset.Z) + 2;
        } else if (!FFreeRotationMode)
          MoveEndOffset.Y = GetElasticHeight(std::hypot(MoveEndOffset.X, MoveEndOffset.Z));
      }
    }
  } else if (FFreeRotationMode) {
    // The height at which the move stopped becomes the zoom distance. With ground at 5,
    // SphereLength 10 and the target at 18, MaxHeight is 15, DTimeMaxHeight is raised to 18 and
    // the distance becomes 13.
    const Single Ground = GroundHeight(TargetPoint.X, TargetPoint.Z);
    MaxHeight = DTimeMaxHeight = Ground + Restrict.SphereLength;
    DTimeMaxHeight = std::max(DTimeMaxHeight, TargetPoint.Y);
    ExcludeElastic(emDistance);
    // Written directly because SetElasticCameraDist would clamp the value to the zoom range and
    // switch emDistance on again.
    FElasticCameraDist = TargetPoint.Y - Ground;
  }
  // Assigned last, so the code above still sees whether a move was already running.
  FMoveToPosition = AValue;
}

void TXCamera::SetMoveToTarget(bool AValue)
{
  if (AValue) {
    FMoveToPosition = false;
    SetMoveToMarkObject(false);
    SetTurnToMarkObject(false);
    SetTracking(false);
    const Single H = TargetPosition().Y;
    PrepareLensForMove({MoveToStartX, H, MoveToStartY}, {MoveToTargetX, H, MoveToTargetY}, EyeOffset, EyeOffset);
  } else if (FFreeRotationMode) {
    // The flying height the move ended at becomes the zoom's, under a ceiling above it.
    const Single Ground = GroundHeight(TargetPoint.X, TargetPoint.Z);
    // With ground at 5, SphereLength 10 and SphereLengthMin 1, a target at 11 lies below the
    // ceiling of 15: the distance becomes 6 and the factor (6 - 1) / 9 = 0.56. A target at 18
    // raises the ceiling to 18 and takes the full distance with factor 1.
    MaxHeight = Ground + Restrict.SphereLength;
    const Single Span = Restrict.SphereLength - Restrict.SphereLengthMin;
    if (MaxHeight > TargetPoint.Y) {
      // Must come before SetElasticCameraDist, which reads DTimeMaxHeight when it works out the
      // absolute flying height.
      DTimeMaxHeight = MaxHeight;
      SetElasticCameraDist(TargetPoint.Y - Ground);
      HeightFactor = Span > 1e-6f ? (FElasticCameraDist - Restrict.SphereLengthMin) / Span : 1.f;
    } else {
      DTimeMaxHeight = TargetPoint.Y;
      SetElasticCameraDist(Restrict.SphereLength);
      HeightFactor = 1;
    }
  }
  FMoveToTarget = AValue;
  // Time and start point are taken afresh on every call, so setting true during a move restarts it
  // from the target's present position.
  MoveToTargetTime = 0;
  const TVector3f T = TargetPosition();
  MoveToStartX = T.X;
  MoveToStartY = T.Z;
  // Dropped for both values, so no elastic movement from before is still marked as running when
  // the move starts or has ended.
  ExcludeElastic(emMoveAcceleration);
  ExcludeElastic(emMoveDeceleration);
  ExcludeElastic(emMovement);
}

// Only the position and target moves are ended here. The mark flags stay independent of each
// other, and ProgressMarkObject turns the eye around the target only when this flag and
// FTurnToMarkObject are both set.
void TXCamera::SetMoveToMarkObject(bool AValue)
{
  if (AValue) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  FMoveToMarkObject = AValue;
}

void TXCamera::SetTurnToMarkObject(bool AValue)
{
  if (AValue) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  FTurnToMarkObject = AValue;
}

void TXCamera::SetTracking(bool AValue)
{
  if (AValue) {
    SetMoveToPosition(false);
    SetMoveToTarget(false);
  }
  FTracking = AValue;
}

// The camera does not own either object, and without this a destroyed one would leave a dangling
// pointer. The two tests are separate because one object may be both the mark and the elastic
// target.
void TXCamera::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FMarkObject))
    FMarkObject = nullptr;
  if (AOperation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FElasticTargetObject))
    FElasticTargetObject = nullptr;
  TQVRCamera::Notification(AComponent, AOperation);
}

// Withdraws the notification asked for in SetMarkObject and forgets the pointer but keeps the
// names, so MarkObject can find the object again later.
void TXCamera::DropMarkReference()
{
  if (FMarkObject)
    FMarkObject->RemoveFreeNotification(this);
  FMarkObject = nullptr;
}

// Looks the object up on first use, and only when both names are present. A lookup that finds
// nothing leaves the names empty, so it is not repeated on each frame.
TQVRBaseSceneObject* TXCamera::MarkObject()
{
  if (!FMarkObject && !MarkPlayerName.empty() && !MarkCustomName.empty())
    FindMarkObject(MarkPlayerName, MarkCustomName);
  return FMarkObject;
}

// The old reference is released before the new one is stored, so the camera stays registered only
// with its present mark. The names are cleared in every case and come back only through the
// OnMarkNames handler.
void TXCamera::SetMarkObject(TQVRBaseSceneObject* AObject)
{
  DropMarkReference();
  FMarkObject = AObject;
  MarkPlayerName.clear();
  MarkCustomName.clear();
  if (!AObject)
    return;
  AObject->FreeNotification(this);
  if (OnMarkNames)
    OnMarkNames(AObject, MarkPlayerName, MarkCustomName);
}

void TXCamera::FindMarkObject(const String& APlayerName, const String& ACustomName)
{
  // MarkObject passes the member strings themselves by reference, so without these copies the
  // clearing below would also empty the arguments.
  const String Player = APlayerName, Custom = ACustomName;   // the names are cleared first
  MarkPlayerName.clear();
  MarkCustomName.clear();
  SetMarkObject(OnFindMarkObject ? OnFindMarkObject(Player, Custom) : nullptr);
}

namespace {

// AV turned about the Y axis by AAngle radians: x' = x cos + z sin, z' = z cos - x sin.
TVector3f CamTurnY(const TVector3f& AV, Single AAngle)
{
  // A quarter turn by +1.5708 takes (0, 0, 1) to (1, 0, 0). Y and the horizontal length stay as
  // they were.
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  return {AV.X * C + AV.Z * S, AV.Y, AV.Z * C - AV.X * S};
}

// One step of ALength from AFrom toward AGoal, landing on the goal when the step would pass it.
void CamStepToward(TVector3f& AFrom, const TVector3f& AGoal, Single ALength)
{
  const TVector3f D{AGoal.X - AFrom.X, AGoal.Y - AFrom.Y, AGoal.Z - AFrom.Z};
  // A start within 1e-5 of the goal on each axis stays where it is, which avoids normalising a
  // vector close to zero.
  if (std::abs(D.X) <= 1e-5f && std::abs(D.Y) <= 1e-5f && std::abs(D.Z) <= 1e-5f)
    return;
  TVector3f U;
  Vec3Normalized(D, U);
  const TVector3f Next{AFrom.X + U.X * ALength, AFrom.Y + U.Y * ALength, AFrom.Z + U.Z * ALength};
  const TVector3f Left{AGoal.X - Next.X, AGoal.Y - Next.Y, AGoal.Z - Next.Z};
  // The remaining way points along the original one until the goal is passed. From 0 to 10, a step
  // of 3 leaves 7 and is taken; a step of 12 would leave -2, so the dot product is negative and
  // the goal itself is used.
  AFrom = Vec3Dot(Left, D) > 0 ? Next : AGoal;
}

} // namespace

// One step of the mark modes: the direction handler gives the object's heading,
// RelativeMarkQuarter turns it to the chosen side, and the target and eye then move within their
// speeds. Nothing happens without a mark, without a handler, or when the handler returns false.
void TXCamera::ProgressMarkObject(Single ADelta)
{
  TQVRBaseSceneObject* Mark = MarkObject();
  TVector3f Dir;
  if (!Mark || !OnMarkDirection || !OnMarkDirection(Mark, Dir))
    return;
  const TVector3f MarkPoint = Mark->Position()->GetAsAffineVector();
  switch (RelativeMarkQuarter) {
  // For a heading of (0, 0, 1) this gives (1, 0, 0), and the rqRight case gives (-1, 0, 0). rqBack
  // falls to the default and keeps the heading unchanged.
  case rqLeft: Dir = CamTurnY(Dir, 1.5707964f); break;
  case rqFront: Dir = {-Dir.X, -Dir.Y, -Dir.Z}; break;
  case rqRight: Dir = CamTurnY(Dir, -1.5707964f); break;
  default: break;
  }
  Vec3NormalizeInPlace(Dir);
  // The speed is in units per second, since ADelta is in seconds. The target is moved in all three
  // modes, whereas the eye offset is handled differently in each one.
  if (FTracking || FMoveToMarkObject || FTurnToMarkObject)
    CamStepToward(TargetPoint, MarkPoint, MoveSpeedToMark * ADelta);
  if (FTracking) {
    // With heading (0, 0, 1), distance 4 and offset (0, 1, 0) the eye is drawn toward (0, 1, 4),
    // measured from the target.
    const TVector3f Wanted{Dir.X * TrackingDistance + TrackingOffset.X, Dir.Y * TrackingDistance + TrackingOffset.Y,
                           Dir.Z * TrackingDistance + TrackingOffset.Z};
    CamStepToward(EyeOffset, Wanted, MoveSpeedToMark * ADelta);
  } else if (FMoveToMarkObject && FTurnToMarkObject) {
    // The turn works on the horizontal part of the offset alone, so the eye keeps its height and
    // its distance from the target while it circles.
    const TVector3f Q{EyeOffset.X, 0, EyeOffset.Z};
    const Single L = std::hypot(Q.X, Q.Z), DL = std::hypot(Dir.X, Dir.Z);
    if (L > 0 && DL > 0) {
      const TVector3f Want{Dir.X / DL * L, 0, Dir.Z / DL * L};
      // A positive result means that a positive CamTurnY angle leads toward Want. For AV = (0, 0,
      // 1) and Want = (1, 0, 0) it is 1, and a quarter turn by a positive angle does land on Want.
      const auto SideOf = [&](const TVector3f& AV) { return AV.Z * Want.X - AV.X * Want.Z; };   // Y of AV x Want
      const Single Before = SideOf(Q);
      // The side is zero both when the eye is already in place and when it is exactly opposite.
      // The negative dot product tells the second case apart.
      if (Before != 0 || Q.X * Want.X + Q.Z * Want.Z < 0) {
        // TurnSpeedToMark is in radians per second: 0.1 with a step of 0.5 seconds turns by 0.05.
        // The cap at half a turn keeps a long frame from going round several times.
        const Single H = std::min(TurnSpeedToMark * ADelta, Single(M_PI)) * (Before >= 0 ? 1.f : -1.f);
        TVector3f Turned = CamTurnY(Q, H);
        if ((SideOf(Turned) > 0) != (Before > 0) || SideOf(Turned) == 0)
          Turned = Want;
        EyeOffset.X = Turned.X;
        EyeOffset.Z = Turned.Z;
      }
    }
  }
  // Keeps the eye at least 1 above the ground beneath it. With ground at 5, the target at 4 and an
  // offset of 1, the eye would be at 5, so the offset becomes 5 + 1 - 4 = 2.
  if (AutoRayCast) {
    const Single Ground = GroundHeight(TargetPoint.X + EyeOffset.X, TargetPoint.Z + EyeOffset.Z);
    if (TargetPoint.Y + EyeOffset.Y < Ground + 1)
      EyeOffset.Y = Ground + 1 - TargetPoint.Y;
  }
}

void TXCamera::SetRestrictInfo(const TXCameraRestrictInfo& AInfo)
{
  Restrict = AInfo;
  // Values set under the old limits are brought into the new ones. The inner max keeps the upper
  // bound from falling below the lower one, for which std::clamp has undefined behaviour.
  FElasticCameraDist = std::clamp(FElasticCameraDist, Restrict.SphereLengthMin,
                                  std::max(Restrict.SphereLengthMin, Restrict.SphereLength));
  FHeightTarget = std::max(FHeightTarget, Restrict.HeightTargetMin);
}

void TXCamera::SetHeightTarget(Single AValue)
{
  if (AValue != FHeightTarget)
    FHeightTarget = std::max(AValue, Restrict.HeightTargetMin);
}

// Clamps the zoom distance, and in free rotation also maps it to an absolute flying height. With
// ground at 5, limits 1 and 10 and a ceiling of 15, the floor is 6; a distance of 5.5 is halfway
// through the range and gives 6 + 9 * 0.5 = 10.5.
void TXCamera::SetElasticCameraDist(Single AValue)
{
  const Single A = std::clamp(AValue, Restrict.SphereLengthMin, std::max(Restrict.SphereLengthMin, Restrict.SphereLength));
  if (FFreeRotationMode) {
    // The zoom of the free camera is a flying height between the floor and the eased ceiling.
    const Single B = FElasticTargetObject ? FElasticTargetObject->Position()->Y() : GroundHeight(TargetPoint.X, TargetPoint.Z);
    // An empty range would divide by zero, so a span near zero counts as fully zoomed out and
    // gives the ceiling.
    const Single Floor = B + Restrict.SphereLengthMin, Span = Restrict.SphereLength - Restrict.SphereLengthMin;
    AbsoluteElasticHeight = Floor + (DTimeMaxHeight - Floor) * (Span > 1e-6f ? (A - Restrict.SphereLengthMin) / Span : 1.f);
  }
  FElasticCameraDist = A;
  IncludeElastic(emDistance);
}

// Follows a quarter of a cosine wave, flat near distance 0 and reaching SphereHeight at
// SphereLength. With both at 10, a distance of 5 gives 10 * (1 - 0.707) = 2.93.
Single TXCamera::GetElasticHeight(Single ADistance) const
{
  if (Restrict.SphereLength <= 0)
    return Restrict.SphereHeight;
  return Restrict.SphereHeight * (1 - std::cos(CamPi * ADistance / (2 * Restrict.SphereLength)));
}

// Advances the smoothed move with a cosine ease that starts and stops gently. Of a duration of 3
// seconds, 0.75 seconds give a fraction of 0.5 - 0.707 / 2 = 0.146 and 1.5 seconds give 0.5. A
// duration of zero ends the move in its first step.
void TXCamera::ProgressMoveToPosition(Single ADelta)
{
  const Single D = SmoothingSeconds();
  MovePositionTime += ADelta;
  if (MovePositionTime > D) {
    // The time is held at the duration, so the fraction below is 1 and this same step still lands
    // on the end view.
    MovePositionTime = D;
    SetMoveToPosition(false);
  }
  const Single F = D > 0 ? 0.5f - std::cos(CamPi * MovePositionTime / D) / 2 : 1.f;
  EyeOffset = CamLerp(MoveStartOffset, MoveEndOffset, F);
  // Repeated on every step, so the end point follows limits that have changed since the move
  // began.
  if (Bounded)
    ClipToRestrictPolygon(MoveStartTarget, MoveEndTarget);
  TargetPoint = CamLerp(MoveStartTarget, MoveEndTarget, F);
  const auto Near = [](const TVector3f& A, const TVector3f& B) {
    return std::abs(A.X - B.X) < 0.0033f && std::abs(A.Y - B.Y) < 0.0033f && std::abs(A.Z - B.Z) < 0.0033f;
  };
  // Ends early once the rest is too small to see. The focal length must have arrived too, or the
  // lens would stop short. FMoveToPosition is tested because the time limit above may already have
  // ended the move, and its end work should not run twice.
  if (FMoveToPosition && Near(EyeOffset, MoveEndOffset) && Near(TargetPoint, MoveEndTarget) &&
      std::abs(FocalLength() - EndFocalLength) < 0.0033f) {
    MovePositionTime = D;
    SetMoveToPosition(false);
  }
  if (FFreeRotationMode)
    HeightFactor = CalcHeightFactor(TargetPoint);
}

// MoveToTargetTime holds the fraction of the way covered, not seconds, and the move ends once it
// exceeds 1. Only the target moves along the line; the eye follows because it is an offset, and it
// may also be turned about the target.
void TXCamera::ProgressMoveToTarget(Single ADelta)
{
  if (Bounded) {
    TVector3f To{MoveToTargetX, 0, MoveToTargetY};
    ClipToRestrictPolygon({MoveToStartX, 0, MoveToStartY}, To);
    MoveToTargetX = To.X;
    MoveToTargetY = To.Z;
  }
  // The elapsed seconds are used as the fraction directly, so this style takes about one second
  // whatever the distance.
  if (FMoveToTargetStyle == movConstantTime)
    MoveToTargetTime += ADelta;
  else {
    // Why: a constant speed move advances by distance per second and ends at the destination.
    const Single DX = MoveToTargetX - MoveToStartX, DZ = MoveToTargetY - MoveToStartY;
    // At speed 5 over a distance of 20, a step of 0.1 seconds adds 0.025, so the move takes 4
    // seconds.
    const Single Distance = std::sqrt(DX * DX + DZ * DZ);
    // No distance would divide by zero, and no speed would never arrive. The value 2 lies beyond
    // the limit of 1, so the move ends in this step.
    if (Distance <= 1e-6f || FMoveToTargetSpeed <= 0)
      MoveToTargetTime = 2;
    else
      MoveToTargetTime += ADelta * FMoveToTargetSpeed / Distance;
  }
  const Single T = MoveToTargetTime;
  const bool Ending = T > 1;
  if (!Ending) {
    TargetPoint.X = MoveToStartX + (MoveToTargetX - MoveToStartX) * T;
    TargetPoint.Z = MoveToStartY + (MoveToTargetY - MoveToStartY) * T;
  } else {
    TargetPoint.X = MoveToTargetX;
    TargetPoint.Z = MoveToTargetY;
  }
  if (RotateToTargetDir) {
    // The bearing in (-pi, pi] of the horizontal direction (AX, AZ).
    const auto Bearing = [](Single AX, Single AZ) {
      const Single L = std::hypot(AX, AZ);
      // Dividing by the length gives the sine and cosine that FullTurnAngle expects. A zero vector
      // has no bearing and counts as 0 here.
      Single A = L > 0 ? FullTurnAngle(AZ / L, AX / L) : 0;
      if (A > CamPi)
        A -= 2 * CamPi;
      return A;
    };
    const Single Td = Bearing(TargetDirection.X, TargetDirection.Z);
    Single Te = Bearing(EyeOffset.X, EyeOffset.Z);
    // Brings the two bearings within half a turn of each other, so the eye goes the short way
    // round. With Td = 3.0 and Te = -3.0, Te becomes 3.28 and the turn is 0.28 instead of 6.0.
    while (Te - Td > CamPi)
      Te -= 2 * CamPi;
    while (Td - Te > CamPi)
      Te += 2 * CamPi;
    // The difference is measured again from the current offset on each step, so R is a growing
    // share of what is left and the whole of it at the end. The turn below lowers the bearing by
    // R, which brings Te to Td.
    const Single R = Ending ? Te - Td : std::min(T, 1.f) * (Te - Td);
    const Single C = std::cos(R), S = std::sin(R);
    const Single X = EyeOffset.X * C + EyeOffset.Z * S;
    const Single Z = EyeOffset.Z * C - EyeOffset.X * S;
    EyeOffset.X = X;
    EyeOffset.Z = Z;
  }
  if (!ScenarioMode && !FFreeRotationMode)
    TargetPoint.Y = GroundHeight(TargetPoint.X, TargetPoint.Z) + FHeightTarget;
  // Done after the last position is computed, because in free rotation SetMoveToTarget derives the
  // zoom height from TargetPoint.
  if (Ending)
    SetMoveToTarget(false);
}

// Samples the ground where the target and eye stood at the start of the step, not where they are
// now. The target is lifted first, since the world height of the eye is the sum of both. With
// ground at 5, SphereHeightMin 0.5, the target at 4 and an offset of 1, the offset becomes 1.5.
void TXCamera::KeepAboveGround(bool ACameraTest, bool ATargetTest, const TVector3f& AStartTarget,
                               const TVector3f& AStartEye)
{
  const Single GT = GroundHeight(AStartTarget.X, AStartTarget.Z);
  const Single GE = GroundHeight(AStartEye.X, AStartEye.Z);
  if (ATargetTest) {
    const Single H = FFreeRotationMode ? Restrict.SphereLengthMin : FHeightTarget;
    if (GT + H + 1e-6f > TargetPoint.Y)
      TargetPoint.Y = GT + H;
  }
  if (ACameraTest && EyeOffset.Y + TargetPoint.Y < GE + Restrict.SphereHeightMin)
    EyeOffset.Y = GE + Restrict.SphereHeightMin - TargetPoint.Y;
}

// Runs one mode per frame, in this order of precedence: move to target, move to position, mark
// modes, free rotation, elastic mode, following an elastic target. When none applies it returns
// before the nodes are written.
void TXCamera::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRCamera::Advance(ATimes);
  if (!EnableProgress)
    return;
  const Single Delta = static_cast<Single>(ATimes.DeltaTime);
  // The nodes are the source at the start of each frame, so positions set from outside between
  // frames are picked up. The working copies are changed by the mode and stored back at the end.
  EyeOffset = Position()->GetAsAffineVector();
  TargetPoint = TargetPosition();
  const TVector3f StartTarget = TargetPoint;
  const TVector3f StartEye{TargetPoint.X + EyeOffset.X, TargetPoint.Y + EyeOffset.Y, TargetPoint.Z + EyeOffset.Z};
  // Remembered because a step may end its own move and clear the flag, while the ground test and
  // the lens update below still have to treat this frame as part of it.
  const bool WasMovingToPosition = FMoveToPosition, WasMovingToTarget = FMoveToTarget;
  if (Bounded) {
    // DeltaTime counts fractions of the interval, which is in milliseconds. With 2500 and steps of
    // 0.016 seconds each step adds 0.0064 at a factor of 1, so the hull is rebuilt about every 157
    // steps. An interval of zero stops the counting.
    if (Interval > 0)
      DeltaTime += (OnIntervalFactor ? OnIntervalFactor() : 1.f) * Delta * 1000 / Interval;
    if (DeltaTime > 1) {
      RebuildGroupsHull();
      // Keeps the fraction and drops the whole intervals, so after a long pause a value of 3.4
      // causes one rebuild and continues from 0.4.
      DeltaTime -= std::floor(DeltaTime);
    }
  }
  if (FMoveToTarget) {
    // Tells the elastic modes that something else has moved the camera. On their next turn they
    // resynchronise first, so they do not continue from an outdated state.
    ModeDriven = true;
    ProgressMoveToTarget(Delta);
    if (FFreeRotationMode)
      ProgressElasticFree(false, Delta);
    else
      ProgressElastic(false, Delta);
  } else if (FMoveToPosition) {
    ModeDriven = true;
    ProgressMoveToPosition(Delta);
  } else if (MarkModeOn()) {
    ModeDriven = true;
    ProgressMarkObject(Delta);
  } else if (FAllowElasticMode && FFreeRotationMode) {
    if (ModeDriven)
      ResyncFreeRotation();
    ProgressElasticFree(true, Delta);
  } else if (FAllowElasticMode) {
    if (ModeDriven)
      ResyncElastic();
    ProgressElastic(true, Delta);
  } else if (FElasticTargetObject) {
    FollowElasticTarget(Delta);
    ProgressElastic(false, Delta);
  } else
    return;
  if (!ScenarioMode) {
    // A position move is kept above ground only as far as the ray-cast modes ask for it, while a
    // target move is tested for both points. The mark modes have their own test under AutoRayCast.
    if (WasMovingToPosition)
      KeepAboveGround(HasElastic(emCameraRaycast) && !FFreeRotationMode,
                      FFreeRotationMode && HasElastic(emTargetRaycast), StartTarget, StartEye);
    else if (WasMovingToTarget)
      KeepAboveGround(true, true, StartTarget, StartEye);
  }
  // Why: the frame that ends a move still brings the lens to its end values.
  if (DynamicFocalLength || DynamicDOF || WasMovingToPosition || WasMovingToTarget)
    UpdateLensFor(WasMovingToPosition, WasMovingToTarget);
  Position()->SetPoint(EyeOffset.X, EyeOffset.Y, EyeOffset.Z);
  if (TargetObject())
    TargetObject()->Position()->SetPoint(TargetPoint.X, TargetPoint.Y, TargetPoint.Z);
}

// Puts the view into both the nodes and the working copies. TargetY of a view is the height,
// unlike TXCamera::TargetY, which is the world Z coordinate. TargetPoint is set before the mark
// setters because they may end a move, and in free rotation that reads it.
bool TXCamera::LoadFromCameraInfo(const TXCameraInfo* AInfo)
{
  if (!AInfo)
    return false;
  CameraName = CamShortName(AInfo->Name);
  if (TargetObject())
    TargetObject()->Position()->SetPoint(AInfo->TargetX, AInfo->TargetY, AInfo->TargetZ);
  TargetPoint = {AInfo->TargetX, AInfo->TargetY, AInfo->TargetZ};
  Position()->SetPoint(AInfo->PosX, AInfo->PosY, AInfo->PosZ);
  EyeOffset = {AInfo->PosX, AInfo->PosY, AInfo->PosZ};
  Direction()->SetVector(AInfo->DirX, AInfo->DirY, AInfo->DirZ);
  Up()->SetVector(AInfo->UpX, AInfo->UpY, AInfo->UpZ);
  SetFocalLength(AInfo->FocalLength);
  SetDepthOfView(AInfo->DepthOfView);
  MoveSpeedToMark = AInfo->MoveSpeedToMark;
  TurnSpeedToMark = AInfo->TurnSpeedToMark;
  RelativeMarkQuarter = AInfo->RelativeMarkQuarter;
  SetMoveToMarkObject(AInfo->MoveToMarkObject);
  SetTurnToMarkObject(AInfo->TurnToMarkObject);
  SetTracking(AInfo->Tracking);
  TrackingDistance = AInfo->TrackingDistance;
  TrackingOffset = {AInfo->TrackingOffsetX, AInfo->TrackingOffsetY, AInfo->TrackingOffsetZ};
  MarkCustomName = AInfo->MarkCustomName;
  MarkPlayerName = AInfo->MarkPlayerName;
  DropMarkReference();                       // found again by the names on demand
  AutoRayCast = AInfo->AutoRayCast;
  return true;
}

// The name is left to the caller, so a named view can be refreshed in place. Restriction, elastic
// and move states are not part of a view.
bool TXCamera::SaveToCameraInfo(TXCameraInfo* AInfo)
{
  if (!AInfo)
    return false;
  const TVector3f T = TargetPosition();
  AInfo->TargetX = T.X;
  AInfo->TargetY = T.Y;
  AInfo->TargetZ = T.Z;
  AInfo->PosX = Position()->X();
  AInfo->PosY = Position()->Y();
  AInfo->PosZ = Position()->Z();
  AInfo->DirX = Direction()->X();
  AInfo->DirY = Direction()->Y();
  AInfo->DirZ = Direction()->Z();
  AInfo->UpX = Up()->X();
  AInfo->UpY = Up()->Y();
  AInfo->UpZ = Up()->Z();
  AInfo->FocalLength = FocalLength();
  AInfo->DepthOfView = DepthOfView();
  AInfo->MoveSpeedToMark = MoveSpeedToMark;
  AInfo->TurnSpeedToMark = TurnSpeedToMark;
  AInfo->RelativeMarkQuarter = RelativeMarkQuarter;
  AInfo->MoveToMarkObject = FMoveToMarkObject;
  AInfo->TurnToMarkObject = FTurnToMarkObject;
  AInfo->Tracking = FTracking;
  AInfo->TrackingDistance = TrackingDistance;
  AInfo->TrackingOffsetX = TrackingOffset.X;
  AInfo->TrackingOffsetY = TrackingOffset.Y;
  AInfo->TrackingOffsetZ = TrackingOffset.Z;
  AInfo->MarkCustomName = MarkCustomName;
  AInfo->MarkPlayerName = MarkPlayerName;
  AInfo->AutoRayCast = AutoRayCast;
  return true;
}

// The order and width of the fields are the format, and ReadFromStream must follow every change
// made here. Only the camera's own stream holds the restriction and elastic settings; the list's
// records do not.
void TXCamera::WriteToStream(TStream* AStream)
{
  CamWriteShortString(AStream, CameraName);
  const TVector3f T = TargetPosition();
  // The target is written as X, Z, Y with the height last, while the vectors after it are in plain
  // X, Y, Z order.
  AStream->WriteSingle(T.X);
  AStream->WriteSingle(T.Z);
  AStream->WriteSingle(T.Y);
  CamWriteVector(AStream, Position()->GetAsAffineVector());
  CamWriteVector(AStream, Direction()->GetAsAffineVector());
  CamWriteVector(AStream, Up()->GetAsAffineVector());
  AStream->WriteSingle(FocalLength());
  AStream->WriteSingle(DepthOfView());
  AStream->WriteSingle(MoveSpeedToMark);
  AStream->WriteSingle(TurnSpeedToMark);
  AStream->WriteByte(RelativeMarkQuarter);
  AStream->WriteBoolean(FMoveToMarkObject);
  AStream->WriteBoolean(FTurnToMarkObject);
  AStream->WriteBoolean(AutoRayCast);
  AStream->WriteBoolean(FTracking);
  WriteStreamString(AStream, MarkPlayerName);
  WriteStreamString(AStream, MarkCustomName);
  CamWriteVector(AStream, MoveEndOffset);
  CamWriteVector(AStream, MoveEndTarget);
  AStream->WriteBoolean(FMoveToPosition);
  AStream->WriteBoolean(RotateToTargetDir);
  AStream->WriteByte(FMoveToTargetStyle);
  AStream->WriteSingle(MoveToTargetX);
  AStream->WriteSingle(MoveToTargetY);
  // This flag is stored twice. The reader expects both bytes, so dropping one would shift
  // everything after it.
  AStream->WriteBoolean(RotateToTargetDir);
  AStream->WriteBoolean(FMoveToTarget);
  for (Single V : {Restrict.LeftX, Restrict.RightX, Restrict.ForwardY, Restrict.BackwardY, Restrict.HeightTargetMin,
                   Restrict.SphereHeight, Restrict.SphereHeightMin, Restrict.SphereLength, Restrict.SphereLengthMin})
    AStream->WriteSingle(V);
  for (Single V : {Elastic.HeightVelocityFactor, Elastic.MoveVelocity, Elastic.RotationVelocity, Elastic.TargetOffset,
                   Elastic.CameraOffset})
    AStream->WriteSingle(V);
  AStream->WriteInteger(Elastic.IntervalTime);
  for (Single V : {Elastic.StepTimeMove, Elastic.StepTimeMoveDirection, Elastic.StepTimeMoveAccel,
                   Elastic.StepTimeMoveDecel, Elastic.StepTimeRotation, Elastic.StepTimeTargetRaycast,
                   Elastic.StepTimeCameraRaycast, Elastic.StepTimeCameraDistance})
    AStream->WriteSingle(V);
  AStream->WriteSingle(FHeightTarget);
}

void TXCamera::ReadFromStream(TStream* AStream)
{
  // Everything is read before the camera changes, so a truncated block leaves it as it was.
  const String Name = CamReadShortString(AStream);
  TVector3f T;
  T.X = AStream->ReadSingle();
  T.Z = AStream->ReadSingle();
  T.Y = AStream->ReadSingle();
  // Declarators in one declaration are initialised from left to right, so the reads happen in
  // stream order. As arguments of a single function call they would have no fixed order.
  const TVector3f Pos = CamReadVector(AStream), Dir = CamReadVector(AStream), UpV = CamReadVector(AStream);
  const Single Focal = AStream->ReadSingle(), Depth = AStream->ReadSingle();
  const Single MoveSpeed = AStream->ReadSingle(), TurnSpeed = AStream->ReadSingle();
  const Byte Quarter = AStream->ReadByte();
  const bool MoveMark = AStream->ReadBoolean(), TurnMark = AStream->ReadBoolean();
  const bool AutoRay = AStream->ReadBoolean(), Track = AStream->ReadBoolean();
  const String PlayerName = ReadStreamString(AStream), CustomName = ReadStreamString(AStream);
  const TVector3f EndOffset = CamReadVector(AStream), EndTarget = CamReadVector(AStream);
  const bool MovePos = AStream->ReadBoolean();
  const bool Rotate1 = AStream->ReadBoolean();
  const Byte Style = AStream->ReadByte();
  const Single ToX = AStream->ReadSingle(), ToY = AStream->ReadSingle();
  const bool Rotate2 = AStream->ReadBoolean(), MoveTarget = AStream->ReadBoolean();
  TXCameraRestrictInfo R;
  for (Single* V : {&R.LeftX, &R.RightX, &R.ForwardY, &R.BackwardY, &R.HeightTargetMin, &R.SphereHeight,
                    &R.SphereHeightMin, &R.SphereLength, &R.SphereLengthMin})
    *V = AStream->ReadSingle();
  TXCameraElasticInfo E;
  for (Single* V : {&E.HeightVelocityFactor, &E.MoveVelocity, &E.RotationVelocity, &E.TargetOffset, &E.CameraOffset})
    *V = AStream->ReadSingle();
  E.IntervalTime = AStream->ReadInteger();
  for (Single* V : {&E.StepTimeMove, &E.StepTimeMoveDirection, &E.StepTimeMoveAccel, &E.StepTimeMoveDecel,
                    &E.StepTimeRotation, &E.StepTimeTargetRaycast, &E.StepTimeCameraRaycast,
                    &E.StepTimeCameraDistance})
    *V = AStream->ReadSingle();
  const Single HeightTarget = AStream->ReadSingle();

  // The first change to the camera, reached only after the last field has been read.
  DropElasticTarget();
  CameraName = Name;
  if (TargetObject())
    TargetObject()->Position()->SetPoint(T.X, T.Y, T.Z);
  Position()->SetPoint(Pos.X, Pos.Y, Pos.Z);
  Direction()->SetVector(Dir.X, Dir.Y, Dir.Z);
  Up()->SetVector(UpV.X, UpV.Y, UpV.Z);
  SetFocalLength(Focal);
  SetDepthOfView(Depth);
  MoveSpeedToMark = MoveSpeed;
  TurnSpeedToMark = TurnSpeed;
  // An unknown byte becomes rqBack, so the enum never holds a value outside its range. The test
  // relies on rqRight being the highest one.
  RelativeMarkQuarter = Quarter <= rqRight ? static_cast<TXRelativeQuarter>(Quarter) : rqBack;
  FMoveToMarkObject = MoveMark;
  SetTurnToMarkObject(TurnMark);
  AutoRayCast = AutoRay;
  SetTracking(Track);
  MarkPlayerName = PlayerName;
  MarkCustomName = CustomName;
  DropMarkReference();                       // found again by the names on demand
  // The end view first: a move that restarts takes its lens, clip and form from it.
  MoveEndOffset = EndOffset;
  MoveEndTarget = EndTarget;
  SetMoveToPosition(MovePos);
  RotateToTargetDir = Rotate1;
  // Every byte other than movConstantSpeed is taken as movConstantTime.
  FMoveToTargetStyle = Style == movConstantSpeed ? movConstantSpeed : movConstantTime;
  MoveToTargetX = ToX;
  MoveToTargetY = ToY;
  RotateToTargetDir = Rotate2;
  SetMoveToTarget(MoveTarget);
  Restrict = R;
  Elastic = E;
  FHeightTarget = HeightTarget;
  EyeOffset = Pos;
  TargetPoint = T;
}

// ---------------------------------------------------------------------------------------------
// TXCameraList

TXCameraList::TXCameraList(TQVRDummyCube* ACameras) : FCameras(ACameras), FCamera(ACameras->AddNewChild<TXCamera>())
{
  FCameras->Position()->SetPoint(0, 0, 0);
  FCamera->SetName("MainCamera");
  FCamera->SetCameraList(this);
  // The camera is a child of the cube and also looks at it. This makes the camera's local position
  // an offset from the target, on which all the motion code relies.
  FCamera->SetTargetObject(FCameras);
  // Repeated after the camera's own constructor because only now are the list and the target
  // attached, so the limits come from the list's map size and the target is placed too.
  FCamera->ResetView();
}

TXCameraList::~TXCameraList() { ClearInfos(); }

// Resets every field except the name. The name is copied out first because the whole record is
// overwritten.
bool TXCameraList::InitInfo(TXCameraInfo* AInfo)
{
  if (!AInfo)
    return false;
  const String Name = AInfo->Name;
  *AInfo = TXCameraInfo();
  AInfo->Name = Name;
  return true;
}

// The target keeps its own name, so copying a view does not create a second one with the same
// name. Passing the same record twice changes nothing.
bool TXCameraList::CopyInfoKeepName(const TXCameraInfo* AFrom, TXCameraInfo* ATo)
{
  if (!AFrom || !ATo)
    return false;
  const String Name = ATo->Name;
  *ATo = *AFrom;
  ATo->Name = Name;
  return true;
}

void TXCameraList::Reset()
{
  ClearInfos();
  FCamera->ResetView();
  MapW = MapH = 1;
  FCameras->Position()->SetPoint(0, 0, 0);
  InitInfo(&FCurrentInfo);
}

// The records are owned here, so pointers obtained earlier from GetInfo no longer point to
// anything after this.
void TXCameraList::ClearInfos()
{
  while (!FInfos.empty())
    FInfos.pop_back();
}

// The comparison ignores case and the first match wins. The result -1 may be passed straight to
// DeleteInfo, which refuses it, or to GetInfo, which answers with the current view.
int TXCameraList::IndexOfName(const String& AName) const
{
  for (size_t I = 0; I < FInfos.size(); ++I)
    if (SameText(FInfos[I]->Name, AName))
      return static_cast<int>(I);
  return -1;
}

// Returns the index of the new view, which is the last one, or -1 when the name is already in use.
int TXCameraList::AddInfo(const String& AName)
{
  if (IndexOfName(AName) >= 0)
    return -1;
  // Each record is allocated on its own, so pointers to the others stay valid when the vector
  // grows.
  auto Info = std::make_unique<TXCameraInfo>();
  Info->Name = CamShortName(AName);
  FInfos.push_back(std::move(Info));
  return Count() - 1;
}

bool TXCameraList::DeleteInfo(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return false;
  // Frees the record and moves the later ones down by one, so indices kept from before no longer
  // match.
  FInfos.erase(FInfos.begin() + AIndex);
  return true;
}

bool TXCameraList::DeleteInfoByName(const String& AName) { return DeleteInfo(IndexOfName(AName)); }

// An index out of range gives the current view, never null. Writing through the result after a
// failed lookup therefore changes the current view.
TXCameraInfo* TXCameraList::GetInfo(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count())
    return &FCurrentInfo;
  return FInfos[static_cast<size_t>(AIndex)].get();
}

TXCameraInfo* TXCameraList::GetInfoByName(const String& AName) { return GetInfo(IndexOfName(AName)); }

// An unknown name is refused here, while GetInfoByName would fall back to the current view.
bool TXCameraList::AssignInfoByName(const String& AName, const TXCameraInfo* AInfo)
{
  const int Index = IndexOfName(AName);
  if (!AInfo || Index < 0)
    return false;
  return CopyInfoKeepName(AInfo, FInfos[static_cast<size_t>(Index)].get());
}

// Copies the view into the current one, which keeps its name, and loads it into the camera. With
// smoothing the old place and focal length are then put back and a move to the new view begins;
// direction, depth of view and mark settings still change at once.
bool TXCameraList::ApplyInfo(const TXCameraInfo* AInfo)
{
  if (!AInfo)
    return false;
  const TXCameraInfo Info = *AInfo;            // AInfo may be CurrentInfo itself
  // Taken before the view is loaded, because loading moves the nodes and these values are the
  // start of the smoothed move.
  const TVector3f OldTarget = FCameras->Position()->GetAsAffineVector();
  const TVector3f OldOffset = FCamera->Position()->GetAsAffineVector();
  CopyInfoKeepName(&Info, &FCurrentInfo);
  const Single OldFocal = FCamera->FocalLength();
  FCamera->LoadFromCameraInfo(&Info);
  if (SmoothingChange) {
    FCamera->SetFocalLength(OldFocal);
    FCameras->Position()->SetPoint(OldTarget.X, OldTarget.Y, OldTarget.Z);
    FCamera->Position()->SetPoint(OldOffset.X, OldOffset.Y, OldOffset.Z);
    FCamera->TargetPoint = OldTarget;
    FCamera->EyeOffset = OldOffset;
    // The mark modes steer the camera themselves, and starting a position move would switch them
    // off again.
    if (FCamera->Tracking() || FCamera->MoveToMarkObject() || FCamera->TurnToMarkObject())
      return true;
    // The end view must be in place before SetMoveToPosition, which prepares and clips the move
    // from it.
    FCamera->MoveEndTarget = {Info.TargetX, Info.TargetY, Info.TargetZ};
    FCamera->MoveEndOffset = {Info.PosX, Info.PosY, Info.PosZ};
    FCamera->SetMoveToPosition(true);
    // Set after the move is prepared, so that the view's own focal length is the one the move must
    // reach before it can end early.
    FCamera->EndFocalLength = Info.FocalLength;
  } else if (FCamera->MoveToPosition()) {
    // Without smoothing, a move that is still running would carry the camera away from the view
    // just loaded. Its end is replaced by the new view and the move is stopped.
    FCamera->MoveEndTarget = {Info.TargetX, Info.TargetY, Info.TargetZ};
    FCamera->MoveEndOffset = {Info.PosX, Info.PosY, Info.PosZ};
    FCamera->SetMoveToPosition(false);
  }
  return true;
}

bool TXCameraList::ApplyInfoByName(const String& AName)
{
  const int Index = IndexOfName(AName);
  return Index >= 0 && ApplyInfo(FInfos[static_cast<size_t>(Index)].get());
}

void TXCameraList::ApplyAfterRead(bool ASmoothing)
{
  // With no views the current one is reset to defaults and applied, and the smoothing setting
  // already counts for that.
  if (FInfos.empty()) {
    InitInfo(&FCurrentInfo);
    SmoothingChange = ASmoothing;
    ApplyInfo(&FCurrentInfo);
    return;
  }
  // Smoothing is held off while the first view is applied, so a freshly loaded list shows it at
  // once. The stored setting takes effect from the next view on.
  SmoothingChange = false;
  ApplyInfo(FInfos.front().get());
  SmoothingChange = ASmoothing;
}

// Writes the number of views, one record for each, then the smoothing flag and time.
// ReadFromStream relies on this order and on the smallest record size.
void TXCameraList::WriteToStream(TStream* AStream) const
{
  AStream->WriteInteger(Count());
  for (const auto& Info : FInfos) {
    CamWriteShortString(AStream, Info->Name);
    for (Single V : {Info->TargetX, Info->TargetY, Info->TargetZ, Info->PosX, Info->PosY, Info->PosZ, Info->DirX,
                     Info->DirY, Info->DirZ, Info->UpX, Info->UpY, Info->UpZ, Info->FocalLength, Info->DepthOfView,
                     Info->MoveSpeedToMark, Info->TurnSpeedToMark})
      AStream->WriteSingle(V);
    AStream->WriteByte(Info->RelativeMarkQuarter);
    AStream->WriteBoolean(Info->MoveToMarkObject);
    AStream->WriteBoolean(Info->TurnToMarkObject);
    AStream->WriteBoolean(Info->Tracking);
    for (Single V : {Info->TrackingDistance, Info->TrackingOffsetX, Info->TrackingOffsetY, Info->TrackingOffsetZ})
      AStream->WriteSingle(V);
    // The custom name comes before the player name here, the reverse of the order in the camera's
    // own stream.
    WriteStreamString(AStream, Info->MarkCustomName);
    WriteStreamString(AStream, Info->MarkPlayerName);
    AStream->WriteBoolean(Info->AutoRayCast);
  }
  AStream->WriteBoolean(SmoothingChange);
  AStream->WriteSingle(SmoothingTime);
}

void TXCameraList::ReadFromStream(TStream* AStream, bool AClear)
{
  // The 114 bytes are 21 for the name, 64 for sixteen singles, 4 for the quarter and three flags,
  // 16 for four singles, 1 for the last flag and 8 for two empty strings. The cast to Int64 keeps
  // a large count from overflowing the product, as with 50 million.
  const Integer Count = AStream->ReadInteger();
  // Why a short stream is refused, not read on with defaults: it would load views nobody made and
  // report success. Each record takes at least 114 bytes, so a count the stream cannot hold is
  // refused before anything is allocated.
  if (Count < 0 || static_cast<Int64>(Count) * 114 > AStream->Size() - AStream->Position())
    throw EReadError("TXCameraList.ReadFromStream: " + IntToStr(Count) + " camera views do not fit the stream");
  // Records are collected apart from the list, so an exception in the middle frees them and leaves
  // the existing views untouched.
  std::vector<std::unique_ptr<TXCameraInfo>> Read;
  for (Integer I = 0; I < Count; ++I) {
    auto Info = std::make_unique<TXCameraInfo>();
    Info->Name = CamReadShortString(AStream);
    for (Single* V : {&Info->TargetX, &Info->TargetY, &Info->TargetZ, &Info->PosX, &Info->PosY, &Info->PosZ,
                      &Info->DirX, &Info->DirY, &Info->DirZ, &Info->UpX, &Info->UpY, &Info->UpZ, &Info->FocalLength,
                      &Info->DepthOfView, &Info->MoveSpeedToMark, &Info->TurnSpeedToMark})
      *V = AStream->ReadSingle();
    const Byte Quarter = AStream->ReadByte();
    Info->RelativeMarkQuarter = Quarter <= rqRight ? static_cast<TXRelativeQuarter>(Quarter) : rqBack;
    Info->MoveToMarkObject = AStream->ReadBoolean();
    Info->TurnToMarkObject = AStream->ReadBoolean();
    Info->Tracking = AStream->ReadBoolean();
    for (Single* V : {&Info->TrackingDistance, &Info->TrackingOffsetX, &Info->TrackingOffsetY, &Info->TrackingOffsetZ})
      *V = AStream->ReadSingle();
    Info->MarkCustomName = ReadStreamString(AStream);
    Info->MarkPlayerName = ReadStreamString(AStream);
    Info->AutoRayCast = AStream->ReadBoolean();
    Read.push_back(std::move(Info));
  }
  const bool Smoothing = AStream->ReadBoolean();
  const Single Time = AStream->ReadSingle();
  if (AClear)
    ClearInfos();
  // Without AClear the views are added at the end and their names are not compared with existing
  // ones. IndexOfName then finds the earlier of two equal names.
  for (auto& Info : Read)
    FInfos.push_back(std::move(Info));
  SmoothingTime = Time;
  // Applies the first view of the whole list, which is an older one when the new views were
  // appended to a list that already had some.
  ApplyAfterRead(Smoothing);
}

void TXCameraList::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* Cameras = AStruct->ForceKey("Cameras");
  for (const auto& Info : FInfos) {
    TQVRParserStruct* Item = Cameras->ForceKey("*");
    Item->SetValue("Name", Info->Name);
    // The keys must match those in LoadFromParserStruct, where the tracking values are part of the
    // same table.
    const std::pair<const char*, Single> Floats[] = {
        {"TargetX", Info->TargetX}, {"TargetY", Info->TargetY}, {"TargetZ", Info->TargetZ},
        {"PosX", Info->PosX},       {"PosY", Info->PosY},       {"PosZ", Info->PosZ},
        {"DirX", Info->DirX},       {"DirY", Info->DirY},       {"DirZ", Info->DirZ},
        {"UpX", Info->UpX},         {"UpY", Info->UpY},         {"UpZ", Info->UpZ},
        {"FocalLength", Info->FocalLength}, {"DepthOfView", Info->DepthOfView},
        {"MoveSpeedToMark", Info->MoveSpeedToMark}, {"TurnSpeedToMark", Info->TurnSpeedToMark}};
    for (const auto& [Key, Value] : Floats)
      Item->SetFloatValue(Key, Value);
    Item->SetValue("RelativeMarkQuarter", RelativeQuarterToStr(Info->RelativeMarkQuarter));
    Item->SetBoolValue("MoveToMarkObject", Info->MoveToMarkObject);
    Item->SetBoolValue("TurnToMarkObject", Info->TurnToMarkObject);
    Item->SetBoolValue("Tracking", Info->Tracking);
    Item->SetFloatValue("TrackingDistance", Info->TrackingDistance);
    Item->SetFloatValue("TrackingOffsetX", Info->TrackingOffsetX);
    Item->SetFloatValue("TrackingOffsetY", Info->TrackingOffsetY);
    Item->SetFloatValue("TrackingOffsetZ", Info->TrackingOffsetZ);
    Item->SetValue("MarkCustomName", Info->MarkCustomName);
    Item->SetValue("MarkPlayerName", Info->MarkPlayerName);
    Item->SetBoolValue("AutoRayCast", Info->AutoRayCast);
  }
  AStruct->SetBoolValue("SmoothingChange", SmoothingChange);
  AStruct->SetFloatValue("SmoothingTime", SmoothingTime);
}

void TXCameraList::LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AClear)
{
  if (!AStruct)
    return;
  // The views are cleared before anything is read, unlike in ReadFromStream, where the old list
  // survives until the new one is complete.
  if (AClear)
    ClearInfos();
  const TQVRParserStruct* Cameras = AStruct->FindKey("Cameras");
  // A missing Cameras section counts as no views. If the list is then empty, ApplyAfterRead falls
  // back to a default view.
  const int Count = Cameras ? Cameras->Count() : 0;
  for (int I = 0; I < Count; ++I) {
    const TQVRParserStruct* Item = Cameras->Items(I);
    auto Info = std::make_unique<TXCameraInfo>();
    Info->Name = CamShortName(Item->GetValue("Name"));
    // The pointers lead into the record on the heap and are used before its ownership passes to
    // the list.
    const std::pair<const char*, Single*> Floats[] = {
        {"TargetX", &Info->TargetX}, {"TargetY", &Info->TargetY}, {"TargetZ", &Info->TargetZ},
        {"PosX", &Info->PosX},       {"PosY", &Info->PosY},       {"PosZ", &Info->PosZ},
        {"DirX", &Info->DirX},       {"DirY", &Info->DirY},       {"DirZ", &Info->DirZ},
        {"UpX", &Info->UpX},         {"UpY", &Info->UpY},         {"UpZ", &Info->UpZ},
        {"FocalLength", &Info->FocalLength}, {"DepthOfView", &Info->DepthOfView},
        {"MoveSpeedToMark", &Info->MoveSpeedToMark}, {"TurnSpeedToMark", &Info->TurnSpeedToMark},
        {"TrackingDistance", &Info->TrackingDistance}, {"TrackingOffsetX", &Info->TrackingOffsetX},
        {"TrackingOffsetY", &Info->TrackingOffsetY}, {"TrackingOffsetZ", &Info->TrackingOffsetZ}};
    for (const auto& [Key, Value] : Floats)
      *Value = Item->GetFloatValue(Key);
    Info->RelativeMarkQuarter = StrToRelativeQuarter(Item->GetValue("RelativeMarkQuarter"));
    Info->MoveToMarkObject = Item->GetBoolValue("MoveToMarkObject");
    Info->TurnToMarkObject = Item->GetBoolValue("TurnToMarkObject");
    Info->Tracking = Item->GetBoolValue("Tracking");
    Info->MarkCustomName = Item->GetValue("MarkCustomName");
    Info->MarkPlayerName = Item->GetValue("MarkPlayerName");
    Info->AutoRayCast = Item->GetBoolValue("AutoRayCast");
    FInfos.push_back(std::move(Info));
  }
  // A missing key gives 0, with which a smoothed move reaches its end in the first step.
  SmoothingTime = AStruct->GetFloatValue("SmoothingTime", 0);
  ApplyAfterRead(AStruct->GetBoolValue("SmoothingChange", false));
}

// All views go into a single section, the one LoadFromTextFile reads back as section 0.
void TXCameraList::SaveToTextFile(const String& AFileName) const
{
  if (AFileName.empty())
    return;
  TQVRParserEx Document;
  SaveToParserStruct(Document.AddSection());
  Document.SaveToFile(AFileName);
}

// A missing file, or one without sections, leaves the list as it was even when AClear is set,
// because the clearing happens only in LoadFromParserStruct.
void TXCameraList::LoadFromTextFile(const String& AFileName, bool AClear)
{
  if (!FileStreamExists(AFileName))
    return;
  TQVRParserEx Document;
  Document.LoadFromFile(AFileName);
  if (Document.Count() > 0)
    LoadFromParserStruct(Document.Section(0), AClear);
}
