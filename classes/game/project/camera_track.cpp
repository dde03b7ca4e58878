// camera_track.cpp - camera tracks and their list.
#include "game/project/camera_track.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/spline.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/camera.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// Five mode bytes, two vectors of 12 bytes and four 4-byte numbers: 5 + 24 + 16 = 45. It must
// follow TXCameraTrackPoint::WriteToStream, because the count check in
// TXCameraTrack::ReadFromStream divides by it.
constexpr Int64 cTrackPointSize = 45;
// A track's bytes besides its points: name length, point count and the 46 bytes of settings.
constexpr Int64 cTrackMinSize = 4 + 4 + 46;

Int64 TrackBytesLeft(TStream* AStream) { return AStream->Size() - AStream->Position(); }

TVector3f TrackRead3(TStream* AStream)
{
  // Separate statements fix the order X, Y, Z in which TrackWrite3 stores them; as arguments of
  // one call the reads could run in another order.
  TVector3f V;
  V.X = AStream->ReadSingle();
  V.Y = AStream->ReadSingle();
  V.Z = AStream->ReadSingle();
  return V;
}

void TrackWrite3(TStream* AStream, const TVector3f& AV)
{
  AStream->WriteSingle(AV.X);
  AStream->WriteSingle(AV.Y);
  AStream->WriteSingle(AV.Z);
}

// The byte as stored: a value outside the enumeration leaves the point idle where the modes are
// compared (every enumeration here is a byte).
template <class E> E TrackReadEnum(TStream* AStream)
{
  return static_cast<E>(AStream->ReadByte());
}

} // namespace

// The named modes map 0 to 0 and 1 to 1, so easing changes the pace inside a leg but not its ends.
// At AQ = 0.5 amSin gives 0.5, amSqr 0.25 and amSqrt about 0.71. A value outside the enumeration
// is treated as linear.
Single CameraTrackEase(TXCameraAccelerationMode AMode, Single AQ)
{
  switch (AMode) {
  case amSin: return 0.5f - std::cos(AQ * Single(M_PI)) / 2;
  case amSqr: return AQ * AQ;
  case amSqrt: return std::sqrt(AQ);
  default: return AQ;
  }
}

// ---------------------------------------------------------------------------------------------
// TXCameraTrackPoint

TXCameraTrackPoint::TXCameraTrackPoint(TXCameraTrack* ATrack)
  : FTrack(ATrack), FTargetCoord(std::make_unique<TQVRCoordinates>(nullptr, TVector4f{0, 0, 0, 1}, csPoint)),
    FLocalEyeCoord(std::make_unique<TQVRCoordinates>(nullptr, TVector4f{0, 0, 0, 1}, csPoint))
{
}

TXCameraTrackPoint::~TXCameraTrackPoint()
{
  // The hooks run in the destructor's body, before the members are destroyed, so a hook can still
  // read the coordinates.
  OnDestroy.RunAll();
}

// The field order is the stored format: nothing in the stream marks the fields, so ReadFromStream
// must take them back in the same order.
void TXCameraTrackPoint::WriteToStream(TStream* AStream) const
{
  AStream->WriteByte(Byte(RotationMode));
  AStream->WriteByte(LerpModeMove);
  AStream->WriteByte(LerpModeLocalMove);
  AStream->WriteByte(AccelerationModeMove);
  AStream->WriteByte(AccelerationModeLocalMove);
  TrackWrite3(AStream, FTargetCoord->GetAsAffineVector());
  TrackWrite3(AStream, FLocalEyeCoord->GetAsAffineVector());
  AStream->WriteInteger(MoveStepInterval);
  AStream->WriteSingle(MoveStep);
  AStream->WriteInteger(LocalMoveStepInterval);
  AStream->WriteSingle(LocalMoveStep);
}

void TXCameraTrackPoint::ReadFromStream(TStream* AStream)
{
  RotationMode = TrackReadEnum<TXCameraRotationMode>(AStream);
  LerpModeMove = TrackReadEnum<TXCameraLerpMode>(AStream);
  LerpModeLocalMove = TrackReadEnum<TXCameraLerpMode>(AStream);
  AccelerationModeMove = TrackReadEnum<TXCameraAccelerationMode>(AStream);
  AccelerationModeLocalMove = TrackReadEnum<TXCameraAccelerationMode>(AStream);
  // The declarators are evaluated left to right, so the target is read before the eye, as written.
  const TVector3f T = TrackRead3(AStream), E = TrackRead3(AStream);
  FTargetCoord->SetPoint(T.X, T.Y, T.Z);
  FLocalEyeCoord->SetPoint(E.X, E.Y, E.Z);
  MoveStepInterval = AStream->ReadInteger();
  MoveStep = AStream->ReadSingle();
  LocalMoveStepInterval = AStream->ReadInteger();
  LocalMoveStep = AStream->ReadSingle();
}

// ---------------------------------------------------------------------------------------------
// TXCameraTrack

TXCameraTrack::TXCameraTrack(TXCameraTrackList* AList) : FList(AList)
{
  // With no points yet this gives -1, since min(0, 0 - 1) is -1.
  SetCurrentIndex(0);
  SetSmooth(true);
}

TXCameraTrack::~TXCameraTrack()
{
  OnDestroy.RunAll();
}

TXCameraTrackPoint* TXCameraTrack::AddPoint()
{
  // The splines and lengths are not rebuilt here, as the new point still has to be given its
  // place; BuildSplines and then Recompute bring the path up to date.
  FPoints.push_back(std::make_unique<TXCameraTrackPoint>(this));
  return FPoints.back().get();
}

TXCameraTrackPoint* TXCameraTrack::InsertPoint(Integer AIndex)
{
  // An index equal to the count is refused, so appending is left to AddPoint.
  if (AIndex < 0 || AIndex >= PointCount())
    return nullptr;
  return FPoints.insert(FPoints.begin() + AIndex, std::make_unique<TXCameraTrackPoint>(this))->get();
}

TXCameraTrackPoint* TXCameraTrack::GetPoint(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < PointCount() ? FPoints[size_t(AIndex)].get() : nullptr;
}

void TXCameraTrack::DeletePoint(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < PointCount())
    FPoints.erase(FPoints.begin() + AIndex);
}

void TXCameraTrack::Clear() { FPoints.clear(); }

void TXCameraTrack::SetCurrentIndex(Integer AIndex)
{
  FCurrentIndex = AIndex < 0 ? -1 : std::min(AIndex, PointCount() - 1);
}

// With three points, the loop goes from index 2 to 0, the forward bounce from 2 to 1 and the
// backward bounce from 0 to 1. The outer max and min keep a one-point track at 0, where the bounce
// alone would give -1 or 1.
Integer TXCameraTrack::NextIndex() const
{
  const Integer C = FCurrentIndex, Count = PointCount();
  const Integer First = Count > 0 ? 0 : -1, Last = Count - 1;
  // Index -1, or one left past the end after points were removed, goes on at the first point. On
  // an empty track SetCurrentIndex turns this 0 back into -1.
  if (C < 0 || C >= Count)
    return 0;
  switch (FMovementMode) {
  case mmDoTrackListLoop: return C + 1 > Last ? First : C + 1;
  case mmDoTrackListBounceForward: return std::max(C + 1 > Last ? Last - 1 : C + 1, First);
  case mmDoTrackListBounceBackward: return std::min(C - 1 < First ? First + 1 : C - 1, Last);
  case mmDoTrackPosition: return 0;
  default: return C + 1 >= Count ? Last : C + 1;
  }
}

void TXCameraTrack::SetMovementMode(TXMovementMode AValue)
{
  FMovementMode = AValue;
  // The splines come first because Recompute measures them. In smooth mode Recompute also zeroes
  // the distances travelled, so setting the mode restarts the pass even when the value is the
  // same.
  BuildSplines();
  Recompute();
}

void TXCameraTrack::SetSmooth(bool AValue)
{
  FSmooth = AValue;
  BuildSplines();
  Recompute();
}

// A negative SmoothEndPoint passes through here, and Recompute turns it into an empty span.
Integer TXCameraTrack::SmoothEnd() const { return PointCount() > 0 ? std::min(SmoothEndPoint, PointCount() - 1) : 0; }

TQVRCamera* TXCameraTrack::Camera() const { return FList ? FList->Camera() : nullptr; }

Single TXCameraTrack::ClockFactor() const
{
  // Without a list or a clock the factor is 1 and the track plays in real time.
  const TXDateTimeManager* Clock = FList ? FList->DateTimeManager() : nullptr;
  return Clock ? Clock->GetCurrentIntervalFactor() : 1;
}

void TXCameraTrack::BuildSplines()
{
  // With fewer than two points, splines built earlier stay in place, which is why Recompute and
  // AdvanceSide compare NodeCount with the point count.
  if (PointCount() < 2)
    return;
  std::vector<Single> V[6];
  for (const auto& P : FPoints) {
    const TVector3f T = P->TargetCoord()->GetAsAffineVector(), E = P->LocalEyeCoord()->GetAsAffineVector();
    for (int I = 0; I < 3; ++I) {
      V[I].push_back(T[I]);
      V[3 + I].push_back(E[I]);
    }
  }
  FTargetSpline = std::make_unique<TCubicSpline>(V[0].data(), V[1].data(), V[2].data(), nullptr, PointCount());
  FEyeSpline = std::make_unique<TCubicSpline>(V[3].data(), V[4].data(), V[5].data(), nullptr, PointCount());
}

void TXCameraTrack::Recompute()
{
  TQVRCamera* Cam = Camera();
  // Both sides are cleared first, so without a current point the durations stay 0, LegDone holds
  // for both and the next advance moves on to a point.
  if (!FSmooth) {
    for (int S = 0; S < 2; ++S) {
      FLegDuration[S] = FLegElapsed[S] = 0;
      FFrom[S] = FTo[S] = {};
    }
    if (Cam) {
      if (Cam->TargetObject())
        FFrom[0] = Cam->TargetObject()->Position()->GetAsAffineVector();
      FFrom[1] = Cam->Position()->GetAsAffineVector();
    }
    if (const TXCameraTrackPoint* P = CurrentPoint()) {
      FTo[0] = P->TargetCoord()->GetAsAffineVector();
      FTo[1] = P->LocalEyeCoord()->GetAsAffineVector();
      // Distance times seconds per interval, divided by the distance per interval: 10 units at a
      // step of 1 every 100 ms take 10 * 0.1 / 1 = 1 second.
      FLegDuration[0] = Length(FTo[0] - FFrom[0]) * (P->MoveStepInterval / 1000.0) / P->MoveStep;
      // Under rmSameTimeMove the eye takes the target's duration, so both arrive together. If the
      // target has no way to go, that duration is 0 and would end the eye's leg before it moved,
      // so the eye's own speed applies.
      FLegDuration[1] = P->RotationMode == TXCameraRotationMode::rmSameTimeMove && FLegDuration[0] > 0
                          ? FLegDuration[0]
                          : Length(FTo[1] - FFrom[1]) * (P->LocalMoveStepInterval / 1000.0) / P->LocalMoveStep;
    }
    return;
  }
  const Integer Count = PointCount(), Start = SmoothStart(), End = SmoothEnd();
  // Why 64 bits: the range comes from a file; End (at most Count - 1) less Start (at least 0) can
  // overflow a 32-bit integer, and the span is never more than the track's segments.
  const size_t Span = size_t(std::max<Int64>(Int64(End) - Start, 0));
  const TCubicSpline* Splines[2] = {FTargetSpline.get(), FEyeSpline.get()};
  Single* Lengths[2] = {&FLt, &FLe};
  for (int S = 0; S < 2; ++S) {
    // Lengths cover the whole track, shares only the segments between start and end. Both are
    // zeroed first, so a missing or stale spline leaves length 0, which AdvanceSmooth counts as
    // finished.
    FSegmentLength[S].assign(size_t(std::max(Count - 1, 0)), 0);
    FSegmentShare[S].assign(Span, 0);
    if (Splines[S] && Splines[S]->NodeCount() == Count)
      for (Integer I = 0; I + 1 < Count; ++I) {
        // The curve's length is approximated by 16 straight chords per segment.
        Single L = 0;
        for (int J = 0; J < 16; ++J) {
          TVector3f A, B;
          Splines[S]->EvaluateVector(Single(I) + Single(J) / 16, A);
          Splines[S]->EvaluateVector(Single(I) + Single(J + 1) / 16, B);
          L += Length(B - A);
        }
        FSegmentLength[S][size_t(I)] = L;
      }
    // Segments of 2, 3 and 5 give shares 0.2, 0.3 and 0.5. A path without length keeps zero
    // shares, which avoids a division by 0.
    Single Total = 0;
    for (Integer I = Start; I < End; ++I)
      Total += FSegmentLength[S][size_t(I)];
    *Lengths[S] = Total;
    if (Total != 0)
      for (Integer I = Start; I < End; ++I)
        FSegmentShare[S][size_t(I - Start)] = FSegmentLength[S][size_t(I)] / Total;
  }
  // Each ramp lasts 2 * A * L / V and covers A * L; the rest runs at full speed V. With L = 10, V
  // = 1 / 0.1 = 10 and A = 0.3 that is 0.6 + 0.4 + 0.6 = 1.6 seconds, the same as 1.6 * 10 / 10.
  // The split holds for A up to 0.5, where the ramps meet.
  FTt = (2 * AccelerationFactor + 1) * FLt / (SmoothMoveStep / (SmoothMoveStepInterval / 1000.f));
  FTe = (2 * AccelerationFactor + 1) * FLe / (SmoothLocalMoveStep / (SmoothLocalMoveStepInterval / 1000.f));
  FDt = FDe = FEt = FEe = 0;
}

Single TXCameraTrack::GetSmoothMoveTime()
{
  if (FPoints.empty())
    return 0;
  // Points and steps may have changed since the last build, so the path is measured afresh. In
  // smooth mode this also puts a running pass back to its start; point by point, Recompute returns
  // before FTt and the last smooth value is given.
  BuildSplines();
  Recompute();
  return FTt;
}

Single TXCameraTrack::GetSmoothLocalMoveTime()
{
  if (FPoints.empty())
    return 0;
  BuildSplines();
  Recompute();
  return FTe;
}

void TXCameraTrack::SetSmoothMoveTime(Single ATime)
{
  if (FPoints.empty())
    return;
  BuildSplines();
  Recompute();
  // Solves Recompute's FTt formula for the step: L = 10, A = 0.3, a 100 ms interval and ATime =
  // 3.2 give 10 * 1.6 * 0.1 / 3.2 = 0.5. FTt keeps the old step's time until the next Recompute.
  if (FLt > 0)
    SmoothMoveStep = FLt * (2 * AccelerationFactor + 1) * (SmoothMoveStepInterval / 1000.f) / ATime;
}

void TXCameraTrack::SetSmoothLocalMoveTime(Single ATime)
{
  if (FPoints.empty())
    return;
  BuildSplines();
  Recompute();
  if (FLe > 0)
    SmoothLocalMoveStep = FLe * (2 * AccelerationFactor + 1) * (SmoothLocalMoveStepInterval / 1000.f) / ATime;
}

void TXCameraTrack::MoveToPoint(Integer AIndex)
{
  TQVRCamera* Cam = Camera();
  const TXCameraTrackPoint* P = GetPoint(AIndex);
  if (!Cam || !P)
    return;
  // The target object is optional; without one just the camera moves. The current index and a leg
  // under way stay as they are.
  if (TQVRBaseSceneObject* Target = Cam->TargetObject())
    Target->Position()->SetAsAffineVector(P->TargetCoord()->GetAsAffineVector());
  Cam->Position()->SetAsAffineVector(P->LocalEyeCoord()->GetAsAffineVector());
}

// Turns a share of the path's length into a spline parameter, so the speed does not depend on how
// far apart the points are. With shares 0.2, 0.3 and 0.5, AShare = 0.35 falls in the second
// segment and gives start + 1 + (0.35 - 0.2) / 0.3 = start + 1.5.
TVector3f TXCameraTrack::PathPoint(bool AEye, Single AShare) const
{
  const Single Total = AEye ? FLe : FLt;
  const TCubicSpline* Spline = AEye ? FEyeSpline.get() : FTargetSpline.get();
  if (Total == 0 || !Spline)
    return FPoints.empty() ? TVector3f{}
                           : (AEye ? FPoints[0]->LocalEyeCoord() : FPoints[0]->TargetCoord())->GetAsAffineVector();
  const std::vector<Single>& Shares = FSegmentShare[AEye];
  // The end point is the answer when no segment reaches past AShare, as for a share of 1.
  Single Parameter = Single(SmoothEnd()), Before = 0;
  for (size_t I = 0; I < Shares.size(); ++I) {
    const Single After = Before + Shares[I];
    // Strictly greater, so a segment of zero length is passed over and the division by After -
    // Before does not meet 0.
    if (After > AShare) {
      Parameter = Single(SmoothStart()) + Single(I) + (AShare - Before) / (After - Before);
      break;
    }
    Before = After;
  }
  TVector3f P;
  Spline->EvaluateVector(Parameter, P);
  return P;
}

void TXCameraTrack::AdvanceSmoothSide(bool AEye, Double ADeltaTime)
{
  const Single L = AEye ? FLe : FLt;
  // The negated test stops on NaN as well as on 0.
  if (!(L > 0))
    return;
  const Single Step = AEye ? SmoothLocalMoveStep : SmoothMoveStep;
  const Integer Interval = AEye ? SmoothLocalMoveStepInterval : SmoothMoveStepInterval;
  // V is in units per second, R is one ramp in seconds and T the whole pass.
  const Single V = Step / (Interval / 1000.f), R = 2 * AccelerationFactor * L / V, T = AEye ? FTe : FTt;
  Single& E = AEye ? FEe : FEt;
  Single& D = AEye ? FDe : FDt;
  // Why one factor, on both sides' clocks and distances: a second factor in the distance, or the
  // target's elapsed time left in real time, makes eye and target part ways whenever the game
  // clock is not 1.
  const Single GameDelta = Single(ADeltaTime) * ClockFactor();
  E += GameDelta;
  // K scales the speed. With R = 0.6 and T = 1.6 it is 0.5 at 0.3 s, 1 at 0.8 s and 0.5 at 1.3 s.
  // Past T it is 1 again, so a distance the frame steps left short of L still gets completed.
  Single K = 1;
  if (E <= R)
    K = E / R;
  if (T - R <= E && E <= T)
    K = 1 - (E - (T - R)) / R;
  D += GameDelta * V * K;
  // Once past 1 the side has arrived and stays where its last step put it while the other side
  // finishes.
  const Single U = D / L;
  if (U < 0 || U > 1)
    return;
  Single W;
  // The backward bounce plays the same path from its end: U = 0.25 gives share 0.75.
  if (FMovementMode == mmDoTrackOnce || FMovementMode == mmDoTrackListLoop || FMovementMode == mmDoTrackListBounceForward)
    W = U;
  else if (FMovementMode == mmDoTrackListBounceBackward)
    W = 1 - U;
  else
    return;
  TQVRCamera* Cam = Camera();
  if (!Cam)
    return;
  const TVector3f P = PathPoint(AEye, W);
  if (AEye)
    Cam->Position()->SetAsAffineVector(P);
  else if (TQVRBaseSceneObject* Target = Cam->TargetObject())
    Target->Position()->SetAsAffineVector(P);
}

void TXCameraTrack::AdvanceSmooth(Double ADeltaTime)
{
  if (FMovementMode == mmNone)
    return;
  AdvanceSmoothSide(false, ADeltaTime);
  AdvanceSmoothSide(true, ADeltaTime);
  // A side without length counts as finished, so a track whose target stands still waits for the
  // eye alone.
  const auto Finished = [](Single AL, Single AD) { return AL == 0 || AD / AL < 0 || AD / AL > 1; };
  if (!Finished(FLt, FDt) || !Finished(FLe, FDe))
    return;
  // A bounce turns round by swapping modes. The loop keeps its mode, so it is the Recompute at the
  // end that starts its next pass.
  if (FMovementMode == mmDoTrackOnce)
    SetMovementMode(mmNone);
  else if (FMovementMode == mmDoTrackListBounceForward)
    SetMovementMode(mmDoTrackListBounceBackward);
  else if (FMovementMode == mmDoTrackListBounceBackward)
    SetMovementMode(mmDoTrackListBounceForward);
  Recompute();
}

void TXCameraTrack::AdvanceSide(bool AEye, Double ADeltaTime)
{
  const TXCameraTrackPoint* P = CurrentPoint();
  // Callers test LegDone first, so the duration exceeds the elapsed time and a leg without length
  // does not reach this division. Time is added at the end of the method, so a leg's first call
  // places at Q = 0.
  Single Q = Single(FLegElapsed[AEye] / FLegDuration[AEye]);
  if (P)
    Q = CameraTrackEase(AEye ? P->AccelerationModeLocalMove : P->AccelerationModeMove, Q);
  TQVRCamera* Cam = Camera();
  // Without a camera or target object nothing moves, but the elapsed time still grows and the leg
  // ends on schedule.
  TQVRCoordinates* Moved = !P || !Cam ? nullptr
                           : AEye     ? Cam->Position()
                           : Cam->TargetObject() ? Cam->TargetObject()->Position()
                                                 : nullptr;
  if (Moved) {
    const TCubicSpline* Spline = AEye ? FEyeSpline.get() : FTargetSpline.get();
    // Why the spline is checked: a track of one point has none, and a stale one has other nodes.
    const bool OnSpline = (AEye ? P->LerpModeLocalMove : P->LerpModeMove) == lmSpline && Spline &&
                          Spline->NodeCount() == PointCount();
    const bool Backward = FMovementMode == mmDoTrackListBounceBackward;
    TVector3f At;
    // A leg to point N covers parameters N - 1 to N going forward and N + 1 down to N going
    // backward: N = 3 and Q = 0.25 give 2.25 or 3.75. Point 0 has no segment before it, so a leg
    // to it that is not backward, such as the loop's return, runs straight from where the leg
    // began.
    if (OnSpline && FCurrentIndex > 0)
      Spline->EvaluateVector(Backward ? FCurrentIndex + (1 - Q) : FCurrentIndex + Q - 1, At);
    else if (OnSpline && Backward)
      Spline->EvaluateVector(1 - Q, At);
    else
      At = FFrom[AEye] + (FTo[AEye] - FFrom[AEye]) * Q;
    Moved->SetAsAffineVector(At);
  }
  FLegElapsed[AEye] += ADeltaTime * ClockFactor();
}

void TXCameraTrack::AdvancePointByPoint(Double ADeltaTime)
{
  if (FPoints.empty() || FMovementMode == mmNone)
    return;
  // Rebuilt on each call, so points moved meanwhile shape the curve at once, while the leg's
  // duration stays as Recompute set it.
  BuildSplines();
  const TXCameraTrackPoint* P = CurrentPoint();
  bool TargetDone = true, EyeDone = true;
  if (P) {
    TQVRCamera* Cam = Camera();
    // Once the target's leg is over this sets it exactly on the point, because the last eased step
    // falls short of Q = 1.
    const auto TargetWithPlacing = [&] {
      if (!LegDone(false))
        AdvanceSide(false, ADeltaTime);
      if (LegDone(false) && Cam && Cam->TargetObject())
        Cam->TargetObject()->Position()->SetAsAffineVector(P->TargetCoord()->GetAsAffineVector());
    };
    switch (P->RotationMode) {
    case TXCameraRotationMode::rmNone:
      if (!LegDone(false))
        AdvanceSide(false, ADeltaTime);
      break;
    case TXCameraRotationMode::rmBeforeMove:
      // The else gives each call to one side, the eye first.
      if (!LegDone(true))
        AdvanceSide(true, ADeltaTime);
      else if (!LegDone(false))
        AdvanceSide(false, ADeltaTime);
      break;
    case TXCameraRotationMode::rmAfterMove:
      TargetWithPlacing();
      if (LegDone(false) && !LegDone(true))
        AdvanceSide(true, ADeltaTime);
      break;
    case TXCameraRotationMode::rmSameTimeMove:
      TargetWithPlacing();
      if (!LegDone(true))
        AdvanceSide(true, ADeltaTime);
      break;
    }
    TargetDone = LegDone(false);
    // Under rmNone the eye does not move, so its unfinished leg must not hold the track back.
    EyeDone = P->RotationMode == TXCameraRotationMode::rmNone || LegDone(true);
  }
  if (!TargetDone || !EyeDone)
    return;
  // The mode turns before NextIndex is asked: with three points at index 2 the forward bounce
  // becomes backward and the next index is 1. The field is set directly because the new leg can be
  // measured only after the index has moved.
  const Integer Last = PointCount() - 1;
  if (FMovementMode == mmDoTrackOnce && FCurrentIndex == Last)
    FMovementMode = mmNone;
  else if (FMovementMode == mmDoTrackListBounceForward && FCurrentIndex == Last)
    FMovementMode = mmDoTrackListBounceBackward;
  else if (FMovementMode == mmDoTrackListBounceBackward && FCurrentIndex == 0)
    FMovementMode = mmDoTrackListBounceForward;
  SetCurrentIndex(NextIndex());
  Recompute();
}

void TXCameraTrack::Advance(Double ADeltaTime)
{
  if (FSmooth)
    AdvanceSmooth(ADeltaTime);
  else
    AdvancePointByPoint(ADeltaTime);
}

void TXCameraTrack::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  WriteStreamString(AStream, Name);
  AStream->WriteInteger(PointCount());
  for (const auto& P : FPoints)
    P->WriteToStream(AStream);
  AStream->WriteBoolean(FSmooth);
  AStream->WriteInteger(SmoothMoveStepInterval);
  AStream->WriteSingle(SmoothMoveStep);
  AStream->WriteInteger(SmoothLocalMoveStepInterval);
  AStream->WriteSingle(SmoothLocalMoveStep);
  AStream->WriteSingle(AccelerationFactor);
  AStream->WriteInteger(SmoothStartPoint);
  AStream->WriteInteger(SmoothEndPoint);
  AStream->WriteSingle(FDt);
  AStream->WriteSingle(FDe);
  AStream->WriteByte(FMovementMode);
  AStream->WriteSingle(FEt);
  AStream->WriteSingle(FEe);
}

void TXCameraTrack::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Name = ReadStreamString(AStream);
  const Integer Count = AStream->ReadInteger();
  // Why a count must fit the bytes left: a damaged one would ask for an unbounded allocation.
  if (Count < 0 || Count > TrackBytesLeft(AStream) / cTrackPointSize)
    throw EReadError(Format("Camera track \"%s\": %d points do not fit the stream", Name, Count));
  FPoints.clear();
  for (Integer I = 0; I < Count; ++I)
    AddPoint()->ReadFromStream(AStream);
  // Set directly, not through SetSmooth, because SetMovementMode below rebuilds everything once
  // the remaining fields are in.
  FSmooth = AStream->ReadBoolean();
  SmoothMoveStepInterval = AStream->ReadInteger();
  SmoothMoveStep = AStream->ReadSingle();
  SmoothLocalMoveStepInterval = AStream->ReadInteger();
  SmoothLocalMoveStep = AStream->ReadSingle();
  AccelerationFactor = AStream->ReadSingle();
  SmoothStartPoint = AStream->ReadInteger();
  SmoothEndPoint = AStream->ReadInteger();
  const Single Dt = AStream->ReadSingle(), De = AStream->ReadSingle();
  const Byte Mode = AStream->ReadByte();
  const Single Et = AStream->ReadSingle(), Ee = AStream->ReadSingle();
  // The stream holds no current index, so a point-by-point run starts over with a leg to point 0.
  FCurrentIndex = -1;
  SetMovementMode(static_cast<TXMovementMode>(Mode));
  // Why the pass is put back after the mode's rebuild: the rebuild clears the travelled distances
  // just read, so a map loaded and saved again would lose where its smooth pass stood.
  if (FSmooth) {
    FDt = Dt, FDe = De, FEt = Et, FEe = Ee;
  }
}

// ---------------------------------------------------------------------------------------------
// TXCameraTrackList

const TMetaClass& TXCameraTrackList::StaticClass()
{
  using C = TXCameraTrackList;
  // The game clock is a plain object, which the property system cannot carry.
  static const TMetaClass M("TXCameraTrackList", &TQVRCustomCadencedComponent::StaticClass(),
                            FactoryOf<TXCameraTrackList>(),
                            {ObjectProperty<C>("Camera", &C::Camera, &C::SetCamera),
                             IntegerProperty<C>("CurrentTrackIndex", &C::CurrentTrackIndex, &C::SetCurrentTrackIndex, -1),
                             StringProperty<C>("CurrentTrackName", &C::GetCurrentTrackName, &C::SetCurrentTrackName),
                             BooleanProperty<C>("Enable", &C::Enable, &C::SetEnable, true),
                             ObjectProperty<C>("Cadencer", &C::Cadencer, &C::SetCadencer)});
  return M;
}

TXCameraTrackList::TXCameraTrackList(TComponent* AOwner) : TQVRCustomCadencedComponent(AOwner) {}

// Clearing in the body lets the tracks' destroy hooks run while the list's own fields still exist.
TXCameraTrackList::~TXCameraTrackList() { Clear(); }

TXCameraTrack* TXCameraTrackList::AddTrack()
{
  FTracks.push_back(std::make_unique<TXCameraTrack>(this));
  return FTracks.back().get();
}

void TXCameraTrackList::DeleteTrack(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FTracks.erase(FTracks.begin() + AIndex);
}

TXCameraTrack* TXCameraTrackList::GetTrack(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FTracks[size_t(AIndex)].get() : nullptr;
}

Integer TXCameraTrackList::IndexOfName(const String& AName) const
{
  // Among tracks of the same name the first one is found.
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FTracks[size_t(I)]->Name, AName))
      return I;
  return -1;
}

TXCameraTrack* TXCameraTrackList::FindByName(const String& AName) const { return GetTrack(IndexOfName(AName)); }

Integer TXCameraTrackList::IndexOfTrack(const TXCameraTrack* ATrack) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FTracks[size_t(I)].get() == ATrack)
      return I;
  return -1;
}

void TXCameraTrackList::Clear() { FTracks.clear(); }

void TXCameraTrackList::SetCurrentTrackIndex(Integer AValue)
{
  // IndexOfName's -1 for an unknown name ends here too, leaving the current track as it was.
  if (AValue >= 0 && AValue < GetCount())
    FCurrentTrackIndex = AValue;
}

String TXCameraTrackList::GetCurrentTrackName() const
{
  const TXCameraTrack* T = CurrentTrack();
  return T ? T->Name : String();
}

void TXCameraTrackList::SetCurrentTrackName(const String& AName) { SetCurrentTrackIndex(IndexOfName(AName)); }

void TXCameraTrackList::Advance(const TQVRProgressTimes& ATimes)
{
  if (FEnable)
    if (TXCameraTrack* T = CurrentTrack())
      T->Advance(ATimes.DeltaTime);
}

void TXCameraTrackList::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteBoolean(FEnable);
  AStream->WriteInteger(GetCount());
  for (const auto& T : FTracks)
    T->WriteToStream(AStream);
}

void TXCameraTrackList::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  const bool Enable = AStream->ReadBoolean();
  const Integer Count = AStream->ReadInteger();
  // Each track takes at least 54 bytes, so a count of 2 needs 108 bytes left; with 107 it is
  // refused.
  if (Count < 0 || Count > TrackBytesLeft(AStream) / cTrackMinSize)
    throw EReadError(Format("Camera track list: %d tracks do not fit the stream", Count));
  // Why the tracks are read aside first: a stream that fails part way (a damaged map section)
  // leaves the list as it was.
  std::vector<std::unique_ptr<TXCameraTrack>> Tracks;
  for (Integer I = 0; I < Count; ++I) {
    Tracks.push_back(std::make_unique<TXCameraTrack>(this));
    Tracks.back()->ReadFromStream(AStream);
  }
  // The former tracks are destroyed here and run their OnDestroy hooks, so pointers to them end
  // with a successful read.
  FTracks = std::move(Tracks);
  FEnable = Enable;
}

bool TXCameraTrackList::LoadFromFile(const String& AFileName)
{
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    return false;
  // A false result means the file could not be opened; damaged contents leave as an exception
  // instead.
  ReadFromStream(Stream.get());
  return true;
}

bool TXCameraTrackList::SaveToFile(const String& AFileName) const
{
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  WriteToStream(Stream.get());
  return true;
}
