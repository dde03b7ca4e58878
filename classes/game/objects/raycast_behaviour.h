// raycast_behaviour.h - keeps an object on wheels standing on uneven ground: the ground under four
// contact points (two axes of two wheels) places the object at their mean and turns it by the axes'
// slopes. The ground comes from a ray function the script host gives the behaviour (the project's
// terrain height); without one the behaviour does nothing. The behaviour owns its axes and wheels.
#pragma once

#include <functional>
#include <memory>

#include "game/objects/behaviours.h"

class TXRayCastBehaviour;

struct TXRayCastBehaviourWheel
{
  TVector3f Position{0, 0, 0};                 // the contact point in the owner's space
  TVector3f WorldPosition{0, 0, 0};            // computed by the step
  Single Min = 0, Max = 0, Stiffness = 0;      // kept, loaded and saved; not used by the step
};

struct TXRayCastBehaviourAxis
{
  TVector3f Direction{0, 0, 1};
  TXRayCastBehaviourWheel WheelLeft, WheelRight;
};

class TXRayCastBehaviour : public TQVRBehaviour
{
public:
  // The ground height at world (x, z).
  using TRayFunction = std::function<Single(Single AX, Single AZ)>;

  explicit TXRayCastBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The four wheels' positions and settings (not the ray function), then the name.
  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The base part first, then per axis and wheel: position (raw), Min, Max, Stiffness.
  void WriteToFiler(TWriter& AWriter) const override;
  void ReadFromFiler(TReader& AReader) override;
  // "Axis1"/"Axis2" with "WheelLeft"/"WheelRight", each "Position", "Min", "Max", "Stiffness"; a missing
  // sub-struct leaves its axis or wheel unchanged.
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  TXRayCastBehaviourAxis Axis1, Axis2;
  TRayFunction RayFunction;
};
