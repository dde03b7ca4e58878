// track_point_stream.cpp - the track point's binary form, part of the game object's saved state:
// the points, the step settings and event states, the external point block, the turn and the
// flight, then the preset block (green indices and the preset walk's state), the carried time and
// the path tag. Reading holds every count and string against the bytes left and changes the track
// point only once the whole form has read.
#include <algorithm>
#include <cmath>

#include "game/environment/track_point_preset.h"
#include "game/objects/object_records.h"
#include "game/objects/track_point.h"

namespace {

// Two bits of the flags byte have a meaning here, and the second is stored inverted: a set 4 means
// the raycast is off. The other bits travel untouched in OtherFlags.
constexpr Byte cFlagAnimationCycles = 1, cFlagNoArrowRaycast = 4;
// The highest values the reader accepts, so 3 and 7 themselves still pass.
constexpr Byte cMaxRotatingMode = 3, cMaxStepKind = 7;

// The index of a move info in the preset, -1 for none.
Integer MoveInfoIndex(const TXTrackPointPreset* APreset, Integer AIndex)
{
  // Guards both directions of the form. With five items in the preset, 4 stays 4 and 5 becomes -1,
  // and without a preset the result is -1 whatever the index. An index saved for a preset that has
  // since become shorter therefore cannot point past its end.
  return APreset && AIndex >= 0 && AIndex < Integer(APreset->Items.size()) ? AIndex : -1;
}

} // namespace

// The values carry no tags, so order and width alone tell them apart. A field added here must be
// read at the same place in ReadRecord, and also copied out of the scratch object there.
void TXTrackPoint::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  // This count serves twice: the green indices further down are written without a count of their
  // own and rely on it.
  W.Int(GetPointCount());
  for (const TXTrackPointPointInfo& I : Points)
    W.Vec(I.Position);
  W.Int(MoveStepInterval);
  W.Sgl(MoveStep);
  W.Int(TurnStepInterval);
  W.Sgl(TurnStep);
  W.Str(AnimationNameMove);
  W.Str(AnimationNameStand);
  W.Int(FCurrentPointIndex);
  W.Byte1(Byte(MovementMode));
  W.Sgl(EpsilonDistance);
  W.Sgl(EpsilonAngle);
  // OtherFlags is masked first, so a stray 1 or 4 in it cannot overrule the two booleans. With
  // OtherFlags 2, cycles on and the raycast off, the byte is 2 + 1 + 4 = 7.
  W.Byte1(Byte((OtherFlags & ~(cFlagAnimationCycles | cFlagNoArrowRaycast)) | (UseAnimationCycles ? cFlagAnimationCycles : 0) |
               (RaycastArrow ? 0 : cFlagNoArrowRaycast)));
  for (const String* N : {&OnStatePointChanged, &OnStateEndPointReached, &OnStateStartPointReached,
                          &OnStateCollectingPointReached, &OnStateDistanceToPoint})
    W.Str(*N);
  // Marks the external point block as present. The reader skips the next three fields when it
  // finds 0 here.
  W.Int(1);
  W.Str(OnStateExtPointReached);
  W.Bool(ExtPointEnabled);
  W.Vec(ExtPoint);
  W.Sgl(DistanceToPoint);
  W.Bool(ShowTrackPoints);
  W.Byte1(TargetRotatingMode);
  W.Vec(RotatingTargetVector);
  W.Vec(RotatingTargetCoords);
  W.Str(OnStateDirectionReached);
  W.Bool(Fly);
  for (const TVector3f* V : {&ArrowStartPosition, &ArrowTargetPosition, &ArrowDirection})
    W.Vec(*V);
  for (Single V : {ArrowAngle, ArrowSpeed, ArrowSpeedFactor, ArrowScriptValue, ArrowTime, ArrowTargetEpsilonDistance})
    W.Sgl(V);
  W.Str(OnStateArrowTargetReached);
  // The reader wants exactly 1 here. On another value it goes straight on to the carried time, so
  // everything from the green indices to the turn counter belongs to this block.
  W.Int(1);
  for (const TXTrackPointPointInfo& I : Points)
    W.Int(I.GreenIndex);
  // A pointer would mean nothing in a later session, so presets are stored by name and looked up
  // again on reading. No preset is written as an empty name.
  W.Str(CurrentPreset ? CurrentPreset->Name : String());
  // The form has no name for the previous preset. The previous index is kept only when it belongs
  // to the current preset; otherwise -1 is written, as the index would be applied to the wrong
  // list.
  W.Int(CurrentPreset && FPrevPreset == CurrentPreset ? MoveInfoIndex(CurrentPreset, FPrevInfo) : -1);
  W.Int(MoveInfoIndex(CurrentPreset, FInfo));
  W.Str(NewPreset ? NewPreset->Name : String());
  for (Single V : {Speed, MoveDistanceToEnd, MoveDistanceToAlign})
    W.Sgl(V);
  for (Byte V : {StepKind, StepPhase, RequestedStepKind, Byte(UpdatePath), Byte(CorrectInterval)})
    W.Byte1(V);
  W.Sgl(TargetSpeed);
  W.Sgl(BaseMoveStep);
  W.Bool(AlignToFlagman);
  W.Bool(SpeedAdapted);
  W.Str(OnStatePresetSwitchReached);
  W.Str(PresetFBAnimation);
  W.Sgl(RotatingAngle);
  W.Int(TurnCounter);
  W.Sgl(Single(CarriedTime));
  W.Int(PathTag);
  W.Int(0);                                    // padding
}

// Wraps the stream in a reader and leaves the work to ReadRecord, which can also be given a reader
// that already stands inside a larger record. AFind turns stored preset names back into presets.
void TXTrackPoint::ReadFromStream(TStream* AStream, const TXTrackPointPresetFinder& AFind)
{
  TXRecordReader R(AStream, nullptr);
  ReadRecord(R, AFind);
}

// Works in two halves: every value goes into the scratch object T, then the fields are copied
// over. The checks count on Fail not returning, since the code after them uses the refused value
// without a second test.
void TXTrackPoint::ReadRecord(TXRecordReader& R, const TXTrackPointPresetFinder& AFind)
{
  TStream* S = R.Stream();
  const Integer N = R.Int("track point count");
  // A position takes 12 bytes, so with 60 bytes left 5 points pass and 6 are refused. The product
  // is taken in 64 bits because 400000000 * 12 would overflow an Integer. The test has to precede
  // the resize, or a damaged count would ask for a huge allocation.
  if (N < 0 || Int64(N) * 12 > S->Size() - S->Position())
    R.Fail("track point count", Format("%d points do not fit in the bytes left", N));
  // Read into a scratch controller: the form replaces this one's only once it has read whole.
  TXTrackPoint T(FOwner);
  T.Points.resize(size_t(N));
  for (TXTrackPointPointInfo& I : T.Points)
    I.Position = R.Vec("track point");
  T.MoveStepInterval = R.Int("move step interval");
  T.MoveStep = R.Sgl("move step");
  T.TurnStepInterval = R.Int("turn step interval");
  T.TurnStep = R.Sgl("turn step");
  T.AnimationNameMove = R.Str("move animation");
  T.AnimationNameStand = R.Str("stand animation");
  // Held in a local until the end, because the index is applied to this object only after its new
  // points are in place.
  const Integer Current = R.Int("current point");
  const Byte Mode = R.Byte1("movement mode");
  // The raw byte is tested before the cast, so MovementMode never receives a number above the last
  // mode.
  if (Mode > Byte(mmDoTrackPosition))
    R.Fail("movement mode", Format("%d is no movement mode", Integer(Mode)));
  T.MovementMode = TXMovementMode(Mode);
  T.EpsilonDistance = R.Sgl("epsilon distance");
  T.EpsilonAngle = R.Sgl("epsilon angle");
  const Byte Flags = R.Byte1("flags");
  // The reverse of the packing in WriteToStream. A byte of 6 gives cycles off, raycast off (4 is
  // set) and OtherFlags 2.
  T.UseAnimationCycles = (Flags & cFlagAnimationCycles) != 0;
  T.RaycastArrow = (Flags & cFlagNoArrowRaycast) == 0;
  T.OtherFlags = Byte(Flags & ~(cFlagAnimationCycles | cFlagNoArrowRaycast));
  for (String* Name : {&T.OnStatePointChanged, &T.OnStateEndPointReached, &T.OnStateStartPointReached,
                       &T.OnStateCollectingPointReached, &T.OnStateDistanceToPoint})
    *Name = R.Str("point state");
  // When the block is absent, the three fields keep the values of a fresh track point, and the
  // copy below puts those over the ones held now.
  if (R.Int("external point block") != 0) {
    T.OnStateExtPointReached = R.Str("external point state");
    T.ExtPointEnabled = R.Bool("external point enabled");
    T.ExtPoint = R.Vec("external point");
  }
  T.DistanceToPoint = R.Sgl("distance to point");
  T.ShowTrackPoints = R.Bool("show track points");
  T.TargetRotatingMode = R.Byte1("target rotating mode");
  if (T.TargetRotatingMode > cMaxRotatingMode)
    R.Fail("target rotating mode", Format("%d is no rotating mode", Integer(T.TargetRotatingMode)));
  T.RotatingTargetVector = R.Vec("rotating target vector");
  T.RotatingTargetCoords = R.Vec("rotating target coordinates");
  T.OnStateDirectionReached = R.Str("direction reached state");
  T.Fly = R.Bool("fly");
  T.ArrowStartPosition = R.Vec("arrow start");
  T.ArrowTargetPosition = R.Vec("arrow target");
  T.ArrowDirection = R.Vec("arrow direction");
  for (Single* V : {&T.ArrowAngle, &T.ArrowSpeed, &T.ArrowSpeedFactor, &T.ArrowScriptValue, &T.ArrowTime,
                    &T.ArrowTargetEpsilonDistance})
    *V = R.Sgl("arrow value");
  T.OnStateArrowTargetReached = R.Str("arrow target state");
  if (R.Int("preset block") == 1) {
    // Asks for all the green indices at once, 4 bytes for each point, before the loop starts.
    R.Need(Int64(N) * 4, "green indices");
    for (TXTrackPointPointInfo& I : T.Points)
      I.GreenIndex = R.Int("green index");
    const String Name = R.Str("current preset");
    // Without a name or a finder the preset is null, and MoveInfoIndex then turns both stored
    // indices into -1.
    T.CurrentPreset = !Name.empty() && AFind ? AFind(Name) : nullptr;
    // The declarators of one declaration are evaluated from left to right, so the previous index
    // is read first, as it was written.
    const Integer Prev = R.Int("previous move info"), Info = R.Int("current move info");
    T.FPrevInfo = MoveInfoIndex(T.CurrentPreset, Prev);
    // The previous preset is not in the form. It can be rebuilt because the writer keeps a
    // previous index only when both presets were the same.
    T.FPrevPreset = T.FPrevInfo >= 0 ? T.CurrentPreset : nullptr;
    T.FInfo = MoveInfoIndex(T.CurrentPreset, Info);
    const String New = R.Str("new preset");
    T.NewPreset = !New.empty() && AFind ? AFind(New) : nullptr;
    T.Speed = R.Sgl("speed");
    T.MoveDistanceToEnd = R.Sgl("distance to the end");
    T.MoveDistanceToAlign = R.Sgl("distance to align");
    T.StepKind = R.Byte1("step kind");
    T.StepPhase = R.Byte1("step phase");
    T.RequestedStepKind = R.Byte1("requested step kind");
    // The larger value is reported because it is certain to be a wrong one: with kinds 3 and 9 the
    // message names 9.
    if (T.StepKind > cMaxStepKind || T.RequestedStepKind > cMaxStepKind)
      R.Fail("step kind", Format("%d is no step kind", Integer(std::max(T.StepKind, T.RequestedStepKind))));
    T.UpdatePath = R.Bool("update path");
    T.CorrectInterval = R.Bool("correct interval");
    T.TargetSpeed = R.Sgl("target speed");
    T.BaseMoveStep = R.Sgl("base move step");
    T.AlignToFlagman = R.Bool("align to flagman");
    T.SpeedAdapted = R.Bool("speed adapted");
    T.OnStatePresetSwitchReached = R.Str("preset switch state");
    T.PresetFBAnimation = R.Str("preset animation");
    T.RotatingAngle = R.Sgl("rotating angle");
    T.TurnCounter = R.Int("turn counter");
  }
  T.CarriedTime = R.Sgl("carried time");
  T.PathTag = R.Int("path tag");
  // The seek below goes to the stream directly, past the reader, so the 4 bytes are checked for
  // here. Their value is not looked at.
  R.Need(4, "padding");
  S->Seek(4, soCurrent);

  // The whole form has read: it replaces this controller's. What the form does not hold (the
  // target object, the formation slot and its points, the cached state indices) stays.
  Points = std::move(T.Points);
  // Copied field by field rather than by assigning T as a whole, which would also overwrite the
  // members the form does not hold. A field read above but left out of this list would be lost
  // without an error.
  MoveStepInterval = T.MoveStepInterval;
  MoveStep = T.MoveStep;
  TurnStepInterval = T.TurnStepInterval;
  TurnStep = T.TurnStep;
  AnimationNameMove = T.AnimationNameMove;
  AnimationNameStand = T.AnimationNameStand;
  MovementMode = T.MovementMode;
  EpsilonDistance = T.EpsilonDistance;
  EpsilonAngle = T.EpsilonAngle;
  UseAnimationCycles = T.UseAnimationCycles;
  RaycastArrow = T.RaycastArrow;
  OtherFlags = T.OtherFlags;
  OnStatePointChanged = T.OnStatePointChanged;
  OnStateEndPointReached = T.OnStateEndPointReached;
  OnStateStartPointReached = T.OnStateStartPointReached;
  OnStateCollectingPointReached = T.OnStateCollectingPointReached;
  OnStateDistanceToPoint = T.OnStateDistanceToPoint;
  OnStateExtPointReached = T.OnStateExtPointReached;
  ExtPointEnabled = T.ExtPointEnabled;
  ExtPoint = T.ExtPoint;
  DistanceToPoint = T.DistanceToPoint;
  ShowTrackPoints = T.ShowTrackPoints;
  TargetRotatingMode = T.TargetRotatingMode;
  RotatingTargetVector = T.RotatingTargetVector;
  RotatingTargetCoords = T.RotatingTargetCoords;
  OnStateDirectionReached = T.OnStateDirectionReached;
  Fly = T.Fly;
  ArrowStartPosition = T.ArrowStartPosition;
  ArrowTargetPosition = T.ArrowTargetPosition;
  ArrowDirection = T.ArrowDirection;
  ArrowAngle = T.ArrowAngle;
  ArrowSpeed = T.ArrowSpeed;
  ArrowSpeedFactor = T.ArrowSpeedFactor;
  ArrowScriptValue = T.ArrowScriptValue;
  ArrowTime = T.ArrowTime;
  ArrowTargetEpsilonDistance = T.ArrowTargetEpsilonDistance;
  OnStateArrowTargetReached = T.OnStateArrowTargetReached;
  CurrentPreset = T.CurrentPreset;
  NewPreset = T.NewPreset;
  FInfo = T.FInfo;
  FPrevInfo = T.FPrevInfo;
  FPrevPreset = T.FPrevPreset;
  Speed = T.Speed;
  MoveDistanceToEnd = T.MoveDistanceToEnd;
  MoveDistanceToAlign = T.MoveDistanceToAlign;
  StepKind = T.StepKind;
  StepPhase = T.StepPhase;
  RequestedStepKind = T.RequestedStepKind;
  UpdatePath = T.UpdatePath;
  CorrectInterval = T.CorrectInterval;
  TargetSpeed = T.TargetSpeed;
  BaseMoveStep = T.BaseMoveStep;
  AlignToFlagman = T.AlignToFlagman;
  SpeedAdapted = T.SpeedAdapted;
  OnStatePresetSwitchReached = T.OnStatePresetSwitchReached;
  PresetFBAnimation = T.PresetFBAnimation;
  RotatingAngle = T.RotatingAngle;
  TurnCounter = T.TurnCounter;
  CarriedTime = T.CarriedTime;
  PathTag = T.PathTag;
  // The preset walk listens to the owner's animation events only while it runs.
  FPresetEvents = CurrentPreset && MovementMode != mmNone;
  // Why direct: setting the index through its setter would run the point states while loading.
  RestorePointIndex(Current);
  // Comes last, when the points, the current index and the movement mode are all those of the
  // form.
  UpdateTargetPoint();
}
