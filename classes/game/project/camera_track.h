// camera_track.h - camera tracks, the scripted fly-throughs: each point names where the camera looks
// (the target) and where it stands (the eye). A track plays point by point (a leg to each point,
// straight or along the spline, eased, at each point's speed) or smoothly (along the whole spline
// between two points at a constant speed with linear ramps). The list, progressed by the cadencer,
// moves the camera along its current track. The list owns its tracks, a track its points and
// splines; the camera, the game clock and the cadencer are not owned. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/destroy_hooks.h"

class TCubicSpline;
class TQVRCamera;
class TStream;
class TXCameraTrack;
class TXCameraTrackList;
class TXDateTimeManager;

// Scoped: the record manager's modes take the same short names.
enum class TXCameraRotationMode : Byte { rmNone, rmBeforeMove, rmAfterMove, rmSameTimeMove };
enum TXCameraAccelerationMode : Byte { amLinear, amSin, amSqr, amSqrt };
enum TXCameraLerpMode : Byte { lmLerp, lmSpline };
inline constexpr const char* CameraRotationModeNames[] = {"rmNone", "rmBeforeMove", "rmAfterMove", "rmSameTimeMove"};
inline constexpr const char* CameraAccelerationModeNames[] = {"amLinear", "amSin", "amSqr", "amSqrt"};
inline constexpr const char* CameraLerpModeNames[] = {"lmLerp", "lmSpline"};

// The easing of a leg's progress AQ in [0, 1).
Single CameraTrackEase(TXCameraAccelerationMode AMode, Single AQ);

class TXCameraTrackPoint
{
public:
  explicit TXCameraTrackPoint(TXCameraTrack* ATrack);
  ~TXCameraTrackPoint();                       // runs OnDestroy first
  TXCameraTrack* Track() const { return FTrack; }
  TQVRCoordinates* TargetCoord() const { return FTargetCoord.get(); }
  TQVRCoordinates* LocalEyeCoord() const { return FLocalEyeCoord.get(); }

  TXCameraRotationMode RotationMode = TXCameraRotationMode::rmSameTimeMove;
  TXCameraLerpMode LerpModeMove = lmSpline;
  TXCameraLerpMode LerpModeLocalMove = lmLerp;
  TXCameraAccelerationMode AccelerationModeMove = amLinear;
  TXCameraAccelerationMode AccelerationModeLocalMove = amLinear;
  Integer MoveStepInterval = 100;              // milliseconds
  Single MoveStep = 1;                         // target distance per interval
  Integer LocalMoveStepInterval = 100;
  Single LocalMoveStep = 1;                    // eye distance per interval

  // 45 bytes.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);
  // The editor's windows let go of the point here.
  TDestroyHooks OnDestroy;

private:
  TXCameraTrack* FTrack;                       // not owned
  std::unique_ptr<TQVRCoordinates> FTargetCoord, FLocalEyeCoord;
};

class TXCameraTrack
{
public:
  explicit TXCameraTrack(TXCameraTrackList* AList);
  ~TXCameraTrack();                            // runs OnDestroy first, then frees the points
  TXCameraTrack(const TXCameraTrack&) = delete;
  TXCameraTrack& operator=(const TXCameraTrack&) = delete;

  TXCameraTrackList* List() const { return FList; }
  String Name = "defname";

  TXCameraTrackPoint* AddPoint();
  // Before AIndex; nullptr (nothing inserted) unless 0 <= AIndex < count.
  TXCameraTrackPoint* InsertPoint(Integer AIndex);
  TXCameraTrackPoint* GetPoint(Integer AIndex) const;        // nullptr outside
  void DeletePoint(Integer AIndex);
  void Clear();
  Integer PointCount() const { return Integer(FPoints.size()); }
  TXCameraTrackPoint* CurrentPoint() const { return GetPoint(FCurrentIndex); }
  TXCameraTrackPoint* NextPoint() const { return GetPoint(NextIndex()); }
  Integer CurrentIndex() const { return FCurrentIndex; }
  // Below 0 gives -1, count or more count - 1.
  void SetCurrentIndex(Integer AIndex);
  Integer NextIndex() const;

  TXMovementMode MovementMode() const { return FMovementMode; }
  void SetMovementMode(TXMovementMode AValue);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool AValue);
  Integer SmoothMoveStepInterval = 100;
  Single SmoothMoveStep = 1;
  Integer SmoothLocalMoveStepInterval = 100;
  Single SmoothLocalMoveStep = 1;
  Integer SmoothStartPoint = 0, SmoothEndPoint = 0;
  Single AccelerationFactor = 0.3f;
  // The travel times of a smooth pass (0 without points).
  Single GetSmoothMoveTime();
  Single GetSmoothLocalMoveTime();
  // Sets the step so that the pass takes ATime seconds.
  void SetSmoothMoveTime(Single ATime);
  void SetSmoothLocalMoveTime(Single ATime);
  Single TargetPathLength() const { return FLt; }
  Single EyePathLength() const { return FLe; }
  Single TargetTravelled() const { return FDt; }
  Single EyeTravelled() const { return FDe; }

  // The camera (its target object too) straight to the point.
  void MoveToPoint(Integer AIndex);
  void Advance(Double ADeltaTime);
  void BuildSplines();
  // Starts a leg (point by point) or a pass (smooth) from where the camera stands now.
  void Recompute();

  void WriteToStream(TStream* AStream) const;
  // Every field first, then the splines and the pass are rebuilt with the distances read.
  void ReadFromStream(TStream* AStream);
  // The editor's windows let go of the track here.
  TDestroyHooks OnDestroy;

private:
  Single ClockFactor() const;
  TQVRCamera* Camera() const;
  Integer SmoothStart() const { return std::max(SmoothStartPoint, 0); }
  Integer SmoothEnd() const;
  TVector3f PathPoint(bool AEye, Single AShare) const;
  void AdvanceSide(bool AEye, Double ADeltaTime);
  void AdvanceSmoothSide(bool AEye, Double ADeltaTime);
  bool LegDone(bool AEye) const { return FLegElapsed[AEye] >= FLegDuration[AEye]; }
  void AdvancePointByPoint(Double ADeltaTime);
  void AdvanceSmooth(Double ADeltaTime);

  TXCameraTrackList* FList;                    // not owned
  std::vector<std::unique_ptr<TXCameraTrackPoint>> FPoints;
  TXMovementMode FMovementMode = mmNone;
  std::unique_ptr<TCubicSpline> FTargetSpline, FEyeSpline;
  Integer FCurrentIndex = -1;
  bool FSmooth = true;
  std::vector<Single> FSegmentLength[2], FSegmentShare[2];   // [0] target, [1] eye
  Single FLt = 0, FLe = 0, FDt = 0, FDe = 0, FTt = 0, FTe = 0, FEt = 0, FEe = 0;
  TVector3f FFrom[2]{}, FTo[2]{};
  Double FLegDuration[2] = {0, 0}, FLegElapsed[2] = {0, 0};
};

class TXCameraTrackList : public TQVRCustomCadencedComponent
{
public:
  explicit TXCameraTrackList(TComponent* AOwner);
  ~TXCameraTrackList() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXCameraTrack* AddTrack();
  void DeleteTrack(Integer AIndex);
  TXCameraTrack* GetTrack(Integer AIndex) const;             // nullptr outside
  TXCameraTrack* FindByName(const String& AName) const;      // ASCII case ignored
  Integer IndexOfName(const String& AName) const;
  Integer IndexOfTrack(const TXCameraTrack* ATrack) const;
  void Clear();
  Integer GetCount() const { return Integer(FTracks.size()); }

  Integer CurrentTrackIndex() const { return FCurrentTrackIndex; }
  void SetCurrentTrackIndex(Integer AValue);                 // ignored outside the list
  String GetCurrentTrackName() const;
  void SetCurrentTrackName(const String& AName);             // ignored for an unknown name
  TXCameraTrack* CurrentTrack() const { return GetTrack(FCurrentTrackIndex); }

  TQVRCamera* Camera() const { return FCamera; }
  void SetCamera(TQVRCamera* AValue) { FCamera = AValue; }
  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager; }
  void SetDateTimeManager(TXDateTimeManager* AValue) { FDateTimeManager = AValue; }
  bool Enable() const { return FEnable; }
  void SetEnable(bool AValue) { FEnable = AValue; }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void WriteToStream(TStream* AStream) const;
  // Throws EReadError for a count the stream cannot hold or a stream that ends early.
  void ReadFromStream(TStream* AStream);
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;

private:
  std::vector<std::unique_ptr<TXCameraTrack>> FTracks;
  TQVRCamera* FCamera = nullptr;               // not owned
  TXDateTimeManager* FDateTimeManager = nullptr;   // not owned
  Integer FCurrentTrackIndex = -1;
  bool FEnable = true;
};
