// turn_behaviours.cpp - rotation, tilt, timed turn, roll and throw-up.
#include "game/objects/turn_behaviours.h"

#include <cmath>
#include <numbers>

#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/filer.h"

namespace {

// Units differ by field. LeftAngle and RightAngle of the rotation are radians in memory and
// degrees in the parser text, while ReachedEpsilon, the tilt's MaxAngle and the timed turn's
// angles stay in degrees and are converted where a step uses them.
constexpr Single cDegToRad = std::numbers::pi_v<Single> / 180;
// Indexed directly by TXRotationBehaviourMode when a mode is saved or read as a parameter, so the
// order must match the enum and each new mode needs its name at the same place.
constexpr const char* RotationModeNames[] = {"rbmNone", "rbmLoop", "rbmToDirection", "rbmToPosition",
                                             "rbmTargetObject"};

TVector3f Affine(const TVector4f& AV)
{
  return {AV.X, AV.Y, AV.Z};
}

// The angle between two vectors, from their cosine clamped to [-1, 1]; 0 when either has no length.
Single AngleBetween(const TVector3f& A, const TVector3f& B)
{
  // One root of the product of both squared lengths gives the divisor for the cosine, so neither
  // vector has to be normalized first.
  const Single L = std::sqrt(Vec3LengthSquared(A) * Vec3LengthSquared(B));
  if (!(L > 0))
    return 0;
  // Rounding can push the cosine of two parallel vectors just past 1, where acos gives NaN; hence
  // the clamp.
  return std::acos(std::clamp(Vec3Dot(A, B) / L, -1.0f, 1.0f));
}

// Tells by its sign on which side of A, seen about AAxis, B lies. With axis (0,0,1) and A (0,1,0),
// B (-1,0,0) gives 1 and B (1,0,0) gives -1. The size grows with the lengths of the vectors, so it
// is the sine of the angle only for unit vectors perpendicular to the axis.
Single TripleProduct(const TVector3f& AAxis, const TVector3f& A, const TVector3f& B)
{
  TVector3f C;
  Vec3Cross(A, B, C);
  return Vec3Dot(AAxis, C);
}

// An absolute tolerance per component, which suits the unit vectors the tilt compares.
bool NearlyEqual(const TVector3f& A, const TVector3f& B)
{
  return std::fabs(A.X - B.X) <= 1e-5f && std::fabs(A.Y - B.Y) <= 1e-5f && std::fabs(A.Z - B.Z) <= 1e-5f;
}

// Writes the vector's bytes as they lie in memory, so the layout of TVector3f is part of the
// stored format. ReadRawVector must stay its exact mirror.
void WriteRawVector(TWriter& AWriter, const TVector3f& AV)
{
  AWriter.Write(&AV, sizeof(AV));
}

void ReadRawVector(TReader& AReader, TVector3f& AV)
{
  AReader.Read(&AV, sizeof(AV));
}

TVector3f NormalizedOf(Single AX, Single AY, Single AZ)
{
  TVector3f N;
  Vec3Normalized({AX, AY, AZ}, N);
  return N;
}

}  // namespace

TMatrix4f XRotationMatrix(const TVector3f& AAxis, Single ARadians)
{
  TMatrix4f M;
  Mat4FromAxisAngle(AAxis, M, ARadians);
  return M;
}

// ---- TXRotationBehaviour ----

const TQVRCollectionItemClass& TXRotationBehaviour::StaticClass()
{
  // A function-local static is built on the first call, and building it calls the base's
  // StaticClass, so the base entry exists first whatever the order of static initialization. Of
  // the five behaviours here this is the only one registered with IsUniqueItem false.
  static const TQVRCollectionItemClass M("TXRotationBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXRotationBehaviour>(),
                                         {.DisplayName = "RotationBehaviour", .DisplayDescription = "Rotation behaviour",
                                          .IsUniqueItem = false});
  return M;
}

TXRotationBehaviour::TXRotationBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

void TXRotationBehaviour::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXRotationBehaviour*>(ASource)) {
    Speed = S->Speed;
    UpVector = S->UpVector;
    DirVector = S->DirVector;
    LeftAngle = S->LeftAngle;
    RightAngle = S->RightAngle;
    Mode = S->Mode;
    TargetDir = S->TargetDir;
    TargetPos = S->TargetPos;
  }
  TQVRBehaviour::Assign(ASource);
}

// Loop mode just turns by Speed times the delta. The other modes find a target heading T, measure
// the angle A from DirVector to it, cut A to the side limits, run the reached state if A is small
// enough, and then turn by at most A. Position and object targets are brought into the owner's
// space each frame, so A follows both the owner's turning and the target's movement.
void TXRotationBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (Mode == rbmNone || !Owner)
    return;
  Single Step = Speed * Single(ATimes.DeltaTime);
  if (Mode == rbmLoop) {
    XRotateOwnerAxes(Owner, UpVector, Step, true);
    return;
  }
  TVector3f T;
  if (Mode == rbmToDirection) {
    T = TargetDir;
  } else if (Mode == rbmToPosition) {
    Vec3Normalized(Owner->WorldToLocalAffine(TargetPos), T);
  } else {
    // The handle is resolved again each frame; once the target object is gone, the owner simply
    // stops turning.
    TXGameObject* Target = XGameObjectOfHandle(Integer(TargetObj));
    if (!Target)
      return;
    Vec3Normalized(Affine(Owner->WorldToLocal(Target->GetWorldPosition())), T);
  }
  if (Mode != rbmToDirection) {
    // Takes out the part of T along the axis, leaving the heading in the plane of rotation. This
    // holds only while UpVector has unit length.
    Vec3AddScaledInPlace(T, UpVector, -Vec3Dot(T, UpVector));
    const Single L2 = Vec3LengthSquared(T);
    // A target almost on the axis (less than 0.01 of its unit direction lies across it) has no
    // usable heading, and scaling by the inverse would blow up rounding noise.
    if (L2 < 0.0001f)
      return;
    Vec3Scale(T, T, 1 / L2);
  }
  // Unsigned, from 0 to pi; the side is decided separately by S below.
  Single A = AngleBetween(DirVector, T);
  // The current heading: DirVector through the owner's orientation.
  TVector3f Dir = Owner->Direction()->GetAsAffineVector(), Up = Owner->Up()->GetAsAffineVector(), Side;
  Vec3Cross(Up, Dir, Side);
  Vec3NormalizeInPlace(Side);
  // DirVector's X, Y and Z are laid along the owner's Side, Up and Direction. Comparing H with
  // DirVector therefore shows how far the owner has already turned from its unrotated pose, which
  // is what the limits are measured against.
  const TVector3f H{DirVector.X * Side.X + DirVector.Y * Up.X + DirVector.Z * Dir.X,
                    DirVector.X * Side.Y + DirVector.Y * Up.Y + DirVector.Z * Dir.Y,
                    DirVector.X * Side.Z + DirVector.Y * Up.Z + DirVector.Z * Dir.Z};
  const Single S = TripleProduct(UpVector, DirVector, T);
  Single Sign = 0;
  // S picks the side to turn to. Within 0.002 of zero no side is chosen and A becomes 0, which
  // holds the owner still instead of letting it twitch about the target.
  if (S > 0.002f) {
    // The limit matters only if the owner is already turned to this side. With LeftAngle 1.0, a
    // turn so far of 0.8 and A 0.5, the sum 1.3 exceeds the limit and A becomes 0.2. If the owner
    // is already past the limit, say at 1.2, A becomes -0.2 and the step below turns it back by
    // that much in one frame.
    if (TripleProduct(UpVector, DirVector, H) > 1e-6f) {
      const Single B = AngleBetween(DirVector, H);
      if (B + A > LeftAngle)
        A = LeftAngle - B;
    }
    Sign = -1;
  } else if (S < -0.002f) {
    // The mirror case for the other side: same arithmetic, opposite signs, RightAngle as the
    // limit.
    if (TripleProduct(UpVector, DirVector, H) < -1e-6f) {
      const Single B = AngleBetween(DirVector, H);
      if (B + A > RightAngle)
        A = RightAngle - B;
    }
    Sign = 1;
  } else {
    A = 0;
  }
  // A is what is left after the limits, so an owner stopped by a limit also counts as having
  // reached its target. Nothing remembers that the state ran: it runs again on each frame spent
  // within the tolerance. With ReachedEpsilon 0, an A of exactly 0 does not trigger it.
  if (ReachedEpsilon * cDegToRad > A && !ReachedEvent.empty()) {
    if (TXGameObject* Reached = XGameObjectOfHandle(Integer(ReachedObj))) {
      Reached->ExecuteState(ReachedEvent);
      // Why: the state may have freed this behaviour or destroyed the owner.
      auto* G = XAsGameObject(Owner);
      if ((G && G->Destroying()) || !XBehaviourIsIn(Owner, this))
        return;
    }
  }
  // Prevents overshoot: with a step of 0.05 and 0.02 left, the owner turns by 0.02.
  if (Step > A)
    Step = A;
  XRotateOwnerAxes(Owner, UpVector, Sign * Step, true);
}

// The limits go out in radians here, unlike in SaveToParser. TargetObj, ReachedObj, ReachedEvent
// and ReachedEpsilon are not written, so they have to be set again after loading.
void TXRotationBehaviour::WriteToFiler(TWriter& AWriter) const
{
  AWriter.WriteSingle(Speed);
  WriteRawVector(AWriter, UpVector);
  WriteRawVector(AWriter, DirVector);
  AWriter.WriteSingle(LeftAngle);
  AWriter.WriteSingle(RightAngle);
  WriteRawVector(AWriter, TargetDir);
  WriteRawVector(AWriter, TargetPos);
  const Byte M = Mode;
  AWriter.Write(&M, 1);
  TQVRBehaviour::WriteToFiler(AWriter);
}

// Must read in exactly the order WriteToFiler writes, since the values carry no names; a field
// added to one needs the same place in the other.
void TXRotationBehaviour::ReadFromFiler(TReader& AReader)
{
  Speed = AReader.ReadSingle();
  ReadRawVector(AReader, UpVector);
  ReadRawVector(AReader, DirVector);
  LeftAngle = AReader.ReadSingle();
  RightAngle = AReader.ReadSingle();
  ReadRawVector(AReader, TargetDir);
  ReadRawVector(AReader, TargetPos);
  Byte M = 0;
  AReader.Read(&M, 1);
  // Why checked: a damaged byte must not become a mode the step does not know.
  Mode = M <= rbmTargetObject ? TXRotationBehaviourMode(M) : rbmNone;
  TQVRBehaviour::ReadFromFiler(AReader);
}

// A handle that resolves to no game object is stored as 0, which clears the earlier target. Names
// other than these two are ignored.
void TXRotationBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  const Cardinal Handle = XGameObjectOfHandle(AValue) ? Cardinal(AValue) : 0;
  if (XParamIs(AName, "TargetObj"))
    TargetObj = Handle;
  else if (XParamIs(AName, "ReachedObj"))
    ReachedObj = Handle;
}

void TXRotationBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  if (XParamIs(AName, "ReachedEpsilon"))
    ReachedEpsilon = AValue;
}

void TXRotationBehaviour::SetParamString(const String& AName, const String& AValue)
{
  if (XParamIs(AName, "Mode"))
    Mode = TXRotationBehaviourMode(EnumIndexOfNameFromFirst(RotationModeNames, AValue, rbmNone));
  else if (XParamIs(AName, "ReachedEvent"))
    ReachedEvent = AValue;
}

// Resolves the handle before returning it, so a script gets 0 once the object is gone, even though
// the field still holds the old number.
Integer TXRotationBehaviour::GetParamInt(const String& AName)
{
  if (XParamIs(AName, "TargetObj"))
    return XGameObjectOfHandle(Integer(TargetObj)) ? Integer(TargetObj) : 0;
  if (XParamIs(AName, "ReachedObj"))
    return XGameObjectOfHandle(Integer(ReachedObj)) ? Integer(ReachedObj) : 0;
  return 0;
}

Single TXRotationBehaviour::GetParamFloat(const String& AName)
{
  return XParamIs(AName, "ReachedEpsilon") ? ReachedEpsilon : 0.0f;
}

String TXRotationBehaviour::GetParamString(const String& AName)
{
  if (XParamIs(AName, "Mode"))
    return RotationModeNames[Mode];
  if (XParamIs(AName, "ReachedEvent"))
    return ReachedEvent;
  return String();
}

// Missing keys do not give the values of a new behaviour: Speed becomes 0 rather than 0.005, and
// both limits 0 rather than pi. A LeftAngle of 90 in the text becomes about 1.571 in memory.
bool TXRotationBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  Speed = AStruct->GetFloatValue("Speed", 0);
  UpVector = AStruct->GetAffineVectorValue("UpVector", {0, 0, 1});
  DirVector = AStruct->GetAffineVectorValue("DirVector", {0, 1, 0});
  LeftAngle = AStruct->GetFloatValue("LeftAngle", 0) * cDegToRad;
  RightAngle = AStruct->GetFloatValue("RightAngle", 0) * cDegToRad;
  TargetDir = AStruct->GetAffineVectorValue("TargetDir", {0, 0, 0});
  TargetPos = AStruct->GetAffineVectorValue("TargetPos", {0, 0, 0});
  Mode = TXRotationBehaviourMode(EnumIndexOfNameFromFirst(RotationModeNames, AStruct->GetValue("Mode", "rbmNone"), rbmNone));
  return true;
}

bool TXRotationBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  AStruct->SetFloatValue("Speed", Speed);
  AStruct->SetAffineVectorValue("UpVector", UpVector);
  AStruct->SetAffineVectorValue("DirVector", DirVector);
  AStruct->SetFloatValue("LeftAngle", LeftAngle / cDegToRad);
  // Undoes the conversion made on loading; both places must use the same factor or the limits
  // would drift with each load and save.
  AStruct->SetFloatValue("RightAngle", RightAngle / cDegToRad);
  AStruct->SetAffineVectorValue("TargetDir", TargetDir);
  AStruct->SetAffineVectorValue("TargetPos", TargetPos);
  AStruct->SetValue("Mode", RotationModeNames[Mode]);
  return true;
}

// ---- TXTiltBehaviour ----

const TQVRCollectionItemClass& TXTiltBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXTiltBehaviour", &TQVRBehaviour::StaticClass(), FactoryOf<TXTiltBehaviour>(),
                                         {.DisplayName = "Tilt", .DisplayDescription = "Tilt behaviour", .IsUniqueItem = true});
  return M;
}

TXTiltBehaviour::TXTiltBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

// Two independent jobs. While the owner has a valid current track point, its world direction is
// kept vertical and leaned sideways when its up vector, which serves as the heading, is turning.
// With ReachHeight set, its local Y is also moved towards Height, track or no track.
void TXTiltBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  if (!Owner)
    return;
  const TXTrackPoint* Track = Owner->TrackPoint();
  const Integer Index = Track ? Track->CurrentPointIndex() : -1;
  if (Track && Index >= 0 && Index < Track->GetPointCount()) {
    const TVector3f Y{0, 1, 0};
    const TVector3f P = Affine(Owner->GetWorldPosition());
    const TVector3f Q = Track->GetPoint(Index);
    const TVector3f U = Affine(Owner->GetWorldUp());
    TVector3f D;
    // The unit vector from the track point to the owner; the lean depends on how far the owner's
    // up vector is from it.
    Vec3Normalized({P.X - Q.X, P.Y - Q.Y, P.Z - Q.Z}, D);
    // Why the delta is tested: the lean is divided by it.
    if (NearlyEqual(U, D) || NearlyEqual(FLastUp, U) || !(ATimes.DeltaTime > 0)) {
      // With the heading on line, or unchanged since the last frame, there is no turn to lean into
      // and the direction goes straight back to vertical.
      Owner->SetWorldDirection({Y.X, Y.Y, Y.Z, 0});
    } else {
      TVector3f C, M;
      Vec3Cross(U, D, C);
      // The length of the cross product is the sine of the angle between heading and D, and the
      // sign of its Y says to which side, so the owner leans one way in left turns and the other
      // way in right ones.
      const Single K = -std::sqrt(Vec3LengthSquared(C)) * (C.Y > 0 ? 1.0f : C.Y < 0 ? -1.0f : 0.0f);
      Vec3Cross(FLastUp, U, M);
      // The length of M over the delta is the turning rate. With MaxAngle 30, TiltKoef 0.4, K
      // -0.5, a length of 0.01 and a delta of 0.02, the lean is 30 * 0.4 * -0.5 * 0.5 = -3
      // degrees. MaxAngle is a scale here, not a cap. On the first step FLastUp is still zero, so
      // the lean is 0.
      const Single Angle = MaxAngle * cDegToRad * TiltKoef * K * std::sqrt(Vec3LengthSquared(M)) / Single(ATimes.DeltaTime);
      TVector3f W;
      Vec3RotateAroundAxis(Y, U, W, Angle);
      Owner->SetWorldDirection({W.X, W.Y, W.Z, 0});
    }
    // Read back after the direction was set, so the next frame compares against the up vector the
    // owner really ended with.
    FLastUp = Affine(Owner->GetWorldUp());
  }
  if (ReachHeight) {
    const TVector3f P = Owner->Position()->GetAsAffineVector();
    const Single Move = ReachHeightSpeed * Single(ATimes.DeltaTime);
    // Moves only while a whole step fits into the remaining distance, so the height never swings
    // around the goal but rests up to one step short of it. With Height 10, Y 9.7 and Move 0.5 the
    // owner stays at 9.7.
    if (Move < std::fabs(P.Y - Height))
      Owner->Position()->SetAsAffineVector({P.X, P.Y + (Height > P.Y ? Move : -Move), P.Z});
  }
}

void TXTiltBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "ReachHeight"))
    ReachHeight = AValue;
}

void TXTiltBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  if (XParamIs(AName, "MaxAngle"))
    MaxAngle = AValue;
  else if (XParamIs(AName, "Height"))
    Height = AValue;
  else if (XParamIs(AName, "ReachHeightSpeed"))
    ReachHeightSpeed = AValue;
}

// Only these two values have a text form. ReachHeight and Height keep what they had and are given
// through the parameters.
bool TXTiltBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  MaxAngle = AStruct->GetFloatValue("MaxAngle", 0);
  ReachHeightSpeed = AStruct->GetFloatValue("ReachHeightSpeed", 0);
  return true;
}

bool TXTiltBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  AStruct->SetFloatValue("MaxAngle", MaxAngle);
  AStruct->SetFloatValue("ReachHeightSpeed", ReachHeightSpeed);
  return true;
}

// ---- TXTurnObjectBehaviour ----

const TQVRCollectionItemClass& TXTurnObjectBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXTurnObjectBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXTurnObjectBehaviour>(),
                                         {.DisplayName = "Turn object", .DisplayDescription = "Turn object behaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXTurnObjectBehaviour::TXTurnObjectBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

// Each call starts the count again: enabling in the middle of a turn adds a whole TurnAngle from
// the present pose.
void TXTurnObjectBehaviour::SetEnabled(bool AValue)
{
  Enabled = AValue;
  CurrentAngle = 0;
}

// Turns at an even rate: 90 degrees over 2 seconds with a delta of 0.1 gives 4.5 degrees a frame.
// It switches itself off after the last step.
void TXTurnObjectBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!Enabled || !Owner)
    return;
  // Why: a turn of no duration is done at once rather than divided by zero.
  Single A = TimeInterval > 0 ? TurnAngle * Single(ATimes.DeltaTime) / TimeInterval : TurnAngle - CurrentAngle;
  // Absolute values let a negative TurnAngle turn the other way. The last step is cut to what is
  // left, and must be worked out before SetEnabled zeroes CurrentAngle. Start a new turn through
  // SetEnabled, not by writing Enabled, so that the count begins at 0.
  if (std::fabs(CurrentAngle + A) >= std::fabs(TurnAngle)) {
    A = TurnAngle - CurrentAngle;
    SetEnabled(false);
  }
  CurrentAngle += A;
  TVector3f Up = Owner->Up()->GetAsAffineVector();
  // Turns the up vector about the owner's own direction, so the owner rolls while its direction
  // stays put.
  Vec3RotateAroundAxisInPlace(Up, Owner->Direction()->GetAsAffineVector(), A * cDegToRad);
  Owner->Up()->SetAsAffineVector(Up);
}

void TXTurnObjectBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Enabled"))
    SetEnabled(AValue);
}

void TXTurnObjectBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  if (XParamIs(AName, "TurnAngle"))
    TurnAngle = AValue;
  else if (XParamIs(AName, "TimeInterval"))
    TimeInterval = AValue;
}

// ---- TXRollBehaviour ----

const TQVRCollectionItemClass& TXRollBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXRollBehaviour", &TQVRBehaviour::StaticClass(), FactoryOf<TXRollBehaviour>(),
                                         {.DisplayName = "RollBehaviour", .DisplayDescription = "Rool Behaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXRollBehaviour::TXRollBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection)
{
  if (TQVRBaseSceneObject* Owner = GetOwnerObject()) {
    // Without this starting point the first step would take the owner's distance from the world
    // origin as travel and roll it by that.
    FLastPosition = Affine(Owner->GetWorldPosition());
    if (Owner->Parent())
      Owner->Parent()->SetChildrenIgnoreTransform(false);
    Owner->SetShareParentMatrix(false);
  }
}

void TXRollBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  (void)ATimes;
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!Owner)
    return;
  const TVector3f Now = Affine(Owner->GetWorldPosition());
  const TVector3f Move{Now.X - FLastPosition.X, Now.Y - FLastPosition.Y, Now.Z - FLastPosition.Z};
  // Stored before the early return, so travel made while Radius is 0 is dropped rather than rolled
  // all at once later.
  FLastPosition = Now;
  // Why guarded: a radius of 0 would put an infinite angle into the matrix.
  if (Radius == 0)
    return;
  TMatrix4f Frame;
  TVector3f FramePosition;
  // The owner's own transformation frames, at the frame its parent game object's animation shows.
  auto* Self = XAsGameObject(Owner);
  const TXGameObject* Master = XAsGameObject(Owner->Parent());
  if (Self && XGameObjectTLFFrame(Self, Master ? Master->GetCurrentFrame() : 0, Frame, FramePosition)) {
    const TVector3f ParentUp = Owner->Parent() ? Affine(Owner->Parent()->GetWorldUp()) : TVector3f{0, 1, 0};
    // The whole angle is kept here because the matrix is built anew from Frame each time; adding
    // only this frame's part would lose the earlier roll.
    FAngle += Vec3Dot(Move, ParentUp) / Radius;
    // Wraps into -pi to pi, so that a long journey does not grow the angle until small steps
    // vanish in Single precision. 4 radians become about -2.283, the same pose.
    FAngle = std::remainder(FAngle, 2 * std::numbers::pi_v<Single>);
    TMatrix4f M;
    Mat4Multiply(XRotationMatrix(RollDir, FAngle), Frame, M);
    // Row 3 holds the translation, so the frame's position is added after the multiplication and
    // is not rotated by the roll.
    M[3].X += FramePosition.X;
    M[3].Y += FramePosition.Y;
    M[3].Z += FramePosition.Z;
    Owner->SetLocalMatrix(M);
    return;
  }
  // MoveDir is a point, so the way of motion runs from the owner to that point in world space.
  // Without a parent it is taken as a world point.
  const TVector3f Target = Owner->Parent() ? Owner->Parent()->LocalToWorldAffine(MoveDir) : MoveDir;
  TVector3f D;
  Vec3Normalized({Target.X - Now.X, Target.Y - Now.Y, Target.Z - Now.Z}, D);
  const Single Angle = Vec3Dot(Move, D) / Radius;
  TMatrix4f M;
  // Only this frame's angle is applied, since the local matrix already holds the earlier roll.
  // Movement away from the target point gives a negative angle and rolls back; movement across it
  // gives none.
  Mat4Multiply(XRotationMatrix(RollDir, Angle), Owner->GetLocalMatrix(), M);
  Owner->SetLocalMatrix(M);
}

void TXRollBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  if (XParamIs(AName, "Radius"))
    Radius = AValue;
}

// Both vectors are stored with unit length, so (0, 0, 5) becomes (0, 0, 1), and the MoveDir point
// lies one unit from the parent's origin.
void TXRollBehaviour::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (XParamIs(AName, "MoveDir"))
    MoveDir = NormalizedOf(AX, AY, AZ);
  else if (XParamIs(AName, "RollDir"))
    RollDir = NormalizedOf(AX, AY, AZ);
}

// ---- TXThrowUpBehaviour ----

const TQVRCollectionItemClass& TXThrowUpBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXThrowUpBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXThrowUpBehaviour>(),
                                         {.DisplayName = "TXThrowUpBehaviour", .DisplayDescription = "TXThrowUpBehaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXThrowUpBehaviour::TXThrowUpBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

// Gathers game time in units of steps and moves the owner once more than one step is due, by all
// whole steps together. The fraction is kept for later frames. On landing the behaviour frees
// itself, so whoever calls Advance must not touch it afterwards without checking.
void TXThrowUpBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TXGameObject* Owner = XBehaviourOwnerGameObject(this);
  TXTerrain* Terrain = XTerrainOf(Owner);
  // Why: a SpeedFactor of 0 or below would divide the step time by zero.
  if (!Terrain || !Owner || !(SpeedFactor > 0))
    return;
  FAccumulator += XIntervalFactorOf(Owner) * Single(ATimes.DeltaTime) * SpeedFactor;
  if (!(FAccumulator > 1.0f))
    return;
  // With SpeedFactor 10, an interval factor of 1 and a delta of 0.25, the accumulator reaches 2.5:
  // Steps is 2, Dt 0.2 and 0.5 stays for the next frame.
  const Single Steps = std::trunc(FAccumulator);
  const Single Dt = Steps / SpeedFactor;
  FAccumulator -= Steps;
  TVector3f P = Owner->Position()->GetAsAffineVector();
  // The position moves with the old velocity before gravity changes it. Swapping the two lines
  // would alter the path: from Velocity.Y 1 and Gravity.Y -1, a Dt of 0.2 lifts the owner by 0.2
  // and leaves a velocity of 0.8.
  Vec3AddScaledInPlace(P, Velocity, Dt);
  Vec3AddScaledInPlace(Velocity, Gravity, Dt);
  // The terrain's second coordinate runs against the owner's Z, hence the minus sign.
  const Single Ground = Terrain->GetHeightAt(P.X, -P.Z);
  if (P.Y < Ground) {
    P.Y = Ground;
    Owner->Position()->SetAsAffineVector(P);
    // The owner has to be put on the ground first, and no member may be used after this line, so
    // the return must follow directly.
    delete this;
    return;
  }
  Owner->Position()->SetAffineNoNotify(P);
  Owner->DoRayCastTerrain(true);
}

void TXThrowUpBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  if (XParamIs(AName, "SpeedFactor"))
    SpeedFactor = AValue;
}

void TXThrowUpBehaviour::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (XParamIs(AName, "Velocity"))
    Velocity = {AX, AY, AZ};
  else if (XParamIs(AName, "Gravity"))
    Gravity = {AX, AY, AZ};
}

// Names and kinds must agree with the SetParam and GetParam methods above: a name listed here but
// not handled there would be silently ignored when set.
void TXRotationBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"TargetObj", pkInt}, {"ReachedObj", pkInt}, {"ReachedEpsilon", pkFloat},
                             {"Mode", pkString}, {"ReachedEvent", pkString}});
}

// Has to match SetParamBool and SetParamFloat. TiltKoef is not offered, so scripts cannot change
// it by name.
void TXTiltBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"ReachHeight", pkBool}, {"MaxAngle", pkFloat}, {"Height", pkFloat},
                             {"ReachHeightSpeed", pkFloat}});
}

void TXTurnObjectBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"Enabled", pkBool}, {"TurnAngle", pkFloat}, {"TimeInterval", pkFloat}});
}

void TXRollBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"Radius", pkFloat}, {"MoveDir", pkVector3}, {"RollDir", pkVector3}});
}

// SpeedFactor sets only how finely time is cut, not how fast the owner flies, because Dt divides
// it out again.
void TXThrowUpBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  AList.insert(AList.end(), {{"SpeedFactor", pkFloat}, {"Velocity", pkVector3}, {"Gravity", pkVector3}});
}
