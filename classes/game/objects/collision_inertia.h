// collision_inertia.h - how a moving game object behaves against the objects it touches: it pushes
// them apart by mass (an immovable object pushes and is never pushed), sidesteps in a head-on meeting,
// sets a detour point (its track point's external point) round an object in its way and, stuck for
// several updates, steers round the nearest of the objects that block it. Distances are on the ground
// (x and z). The owner's space child reports the contacts of each update (Contact, then EndContacts);
// the owner reports the beginning of a contact while it moves (Avoid) and each change of its position
// (UpdateMoveDirection).
//
// The inertia belongs to its game object. The objects it remembers (pusher, blockers, the avoided one)
// are script handles, so a freed object reads as none. Main thread only.
#pragma once

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TXCollisionMeshProperty;
class TXGameObject;
class TXSpacePartition;

// The inertia's state between two updates, for a saved game: the objects it remembers go by uniq id
// (0: none).
struct TXCollisionInertiaState
{
  TVector3f MoveDirection{0, 0, 0}, LastPosition{0, 0, 0}, PrevPosition{0, 0, 0}, LastFacing{1, 0, 0},
      LastStuckPoint{0, 0, 0}, ReportedPosition{0, 0, 0};
  Integer StuckCount = 0, ContactCount = 0;
  Single DetourTurn = 0;
  bool BlockedByImmovable = false, DetourSet = false, HasReportedPosition = false, FrameOpen = false,
       PusherTouching = false, TouchedImmovable = false;
  Integer Blocker = 0, PrevBlocker = 0, Avoided = 0, Pusher = 0, Stuck1 = 0, Stuck2 = 0;
};

class TXCollisionInertia
{
public:
  explicit TXCollisionInertia(TXGameObject* AOwner) : FOwner(AOwner) {}
  TXGameObject* Owner() const { return FOwner; }
  // Every setting of the other; nil does nothing.
  void Assign(const TXCollisionInertia* ASource);
  // The settings of a collision mesh property (movable and the twelve values).
  void LoadSettings(const TXCollisionMeshProperty& AProperty);

  // The owner moved from its previous reported position: the unit move direction on the ground.
  void UpdateMoveDirection();
  // The track point's step: the pusher is forgotten and the owner's pushed flag cleared.
  void ClearPushed();
  // A contact of this update with another object that has an inertia.
  void Contact(TXGameObject* AOther);
  // The end of an update in which Contact ran.
  void EndContacts();
  // A detour point round the other when it stands in the owner's way.
  void Avoid(TXGameObject* AOther);
  bool FrameOpen() const { return FFrameOpen; }
  // The state as a saved game keeps it, and back (the objects by uniq id, found in APartition).
  TXCollisionInertiaState SavedState() const;
  void RestoreState(const TXCollisionInertiaState& AState, const TXSpacePartition& APartition);

  // ---- settings
  bool Movable = true;
  Single Mass = 1.0f;
  Single IntersectRadius = 0.08f;
  Single MaxDistKoef = 1.5f;
  Single DeltaStep = 0.01f;
  Single RotationSpeed = 5.0f;
  Single StuckAngle = 0.5f;
  Single EpsilonAngle = 4.0f;
  Single EpsilonShift = 0.01f;
  Single EpsilonMove = 0.02f;
  Single DistExtPointEpsilon = 0.003f;
  Single AvoidPointMaxAngle = 45.0f;
  Integer MaxCollideCounter = 4;
  bool BuildExtPoints = true;

  // ---- state, for the owner, the script host and tests
  TVector3f MoveDirection{0, 0, 0};
  Integer StuckCount = 0;
  Single DetourTurn = 0;
  bool BlockedByImmovable = false;
  bool DetourSet = false;
  TXGameObject* Pusher() const;
  TXGameObject* Avoided() const;
  TXGameObject* Blocker() const;

private:
  void OpenFrame();
  // Moves B off A's owner along the line between them (at most A's delta step when limited).
  void Separate(TXGameObject* AB, bool ALimited);
  // Moves both apart, each by the other's share of the two masses.
  void SeparateByMass(TXGameObject* AB, bool ALimited);
  void SetTargetToPosition();
  // The detour point when it lies ahead within the allowed angle and farther than the radius.
  bool TrySetDetour(TXGameObject* AObject, TXCollisionInertia* AInertia, const TVector3f& APoint, Single ARadius,
                    const TVector3f& AWay);

  TXGameObject* FOwner;                        // not owned
  TVector3f FLastPosition{0, 0, 0}, FPrevPosition{0, 0, 0}, FLastFacing{1, 0, 0}, FLastStuckPoint{0, 0, 0};
  TVector3f FReportedPosition{0, 0, 0};
  bool FHasReportedPosition = false;
  bool FFrameOpen = false;
  bool FPusherTouching = false, FTouchedImmovable = false;
  Integer FContactCount = 0;
  // Script handles (0: none).
  Cardinal FBlocker = 0, FPrevBlocker = 0, FAvoided = 0, FPusher = 0, FStuck1 = 0, FStuck2 = 0;
};
