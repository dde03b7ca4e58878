// turn_behaviours.h - behaviours that turn, lean, roll or toss their owner every frame:
// TXRotationBehaviour turns about a fixed axis, endlessly or towards a direction, point or object
// within limits, and runs a state when the target is reached; TXTiltBehaviour leans an object that
// follows track points by how fast its heading changes and can drive its height to a goal;
// TXTurnObjectBehaviour rolls by a fixed angle over a fixed time; TXRollBehaviour rolls a child object
// by the distance it travelled; TXThrowUpBehaviour tosses an object under a gravity vector until it
// lands. Rotation, tilt, turn and roll use the frame's delta as it is; the toss runs on game time.
// Targets are script handles, so a freed target reads as none.
#pragma once

#include "game/objects/behaviours.h"
#include "qvrbase/core/vector_types.h"

enum TXRotationBehaviourMode : Byte { rbmNone, rbmLoop, rbmToDirection, rbmToPosition, rbmTargetObject };

class TXRotationBehaviour : public TQVRBehaviour
{
public:
  explicit TXRotationBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Speed, axes, limits, mode and targets (not the target object or the reached event), then the name.
  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  // Speed, UpVector, DirVector (raw), LeftAngle, RightAngle, TargetDir, TargetPos, Mode (a byte),
  // then the base part.
  void WriteToFiler(TWriter& AWriter) const override;
  void ReadFromFiler(TReader& AReader) override;

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  Integer GetParamInt(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  String GetParamString(const String& AName) override;
  // The angles in degrees; missing keys take fixed defaults, not the current values.
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  Single Speed = 0.005f;                       // radians per second
  TVector3f UpVector{0, 0, 1};                 // the axis
  TVector3f DirVector{0, 1, 0};                // the reference heading, in the object's space
  Single LeftAngle = 3.1415927f, RightAngle = 3.1415927f;   // radians
  TXRotationBehaviourMode Mode = rbmNone;
  TVector3f TargetDir{0, 0, 0};
  TVector3f TargetPos{0, 0, 0};
  Cardinal TargetObj = 0;                      // game object handles
  Cardinal ReachedObj = 0;
  String ReachedEvent;
  Single ReachedEpsilon = 0;                   // degrees
};

class TXTiltBehaviour : public TQVRBehaviour
{
public:
  explicit TXTiltBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  Single MaxAngle = 0;                         // degrees
  Single TiltKoef = 0.4f;
  bool ReachHeight = false;
  Single Height = 0;
  Single ReachHeightSpeed = 0;
  // Kept for whoever sets them; the step reads none of the three.
  Single DeltaTime = 0;
  bool CalculatedBorders = false;
  Single SpeedDir = 1;

private:
  TVector3f FLastUp{0, 0, 0};
};

class TXTurnObjectBehaviour : public TQVRBehaviour
{
public:
  explicit TXTurnObjectBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void SetEnabled(bool AValue);                // also zeroes CurrentAngle
  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;

  Single TurnAngle = 90;                       // degrees, the whole turn
  Single CurrentAngle = 0;                     // degrees turned so far
  Single TimeInterval = 1.0f;                  // seconds the turn takes
  bool Enabled = true;
};

class TXRollBehaviour : public TQVRBehaviour
{
public:
  // Needs its owner: takes its world position, lets the parent pass its transforms to its children
  // and gives the owner its own matrix.
  explicit TXRollBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;

  Single Radius = 1.0f;
  TVector3f MoveDir{0, 0, 1};                  // a point in the parent's space: the way of motion
  TVector3f RollDir{0, 1, 0};                  // the roll axis in the owner's space

private:
  TVector3f FLastPosition{0, 0, 0};
  Single FAngle = 0;
};

class TXThrowUpBehaviour : public TQVRBehaviour
{
public:
  explicit TXThrowUpBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;
  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;

  TVector3f Velocity{0, 0, 0};
  TVector3f Gravity{0, -1, 0};
  Single SpeedFactor = 10.0f;                  // integration steps per second of game time

private:
  Single FAccumulator = 0;
};

// The matrix of a rotation about AAxis by ARadians, in the convention of XRotateOwnerAxes.
TMatrix4f XRotationMatrix(const TVector3f& AAxis, Single ARadians);
