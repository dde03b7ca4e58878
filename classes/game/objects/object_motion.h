// object_motion.h - what moves the game objects between their ticks, which the objects' records do
// not hold: each top-level object's contacts in their order, the push and the collided object of its
// last contact, its collision inertia, its track point's point index, target and carried time, the
// frames of its animation, and
// its exact direction and up, the order of the children in each sector and the partition's free
// uniq id. A saved game keeps it beside the records and takes it back at the
// end of its load, so that the loaded game moves as the game that was saved. Objects go by uniq id.
// Main thread only.
#pragma once

#include <vector>

#include "game/objects/collision_inertia.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

class TStream;
class TXSpacePartition;

struct TXObjectMotion
{
  Integer Id = 0;
  // As the game had them: a load makes the stored ones unit length and square again.
  TVector3f Direction{1, 0, 0}, Up{0, 1, 0};
  bool Pushed = false;
  Integer Collided = 0;
  std::vector<Integer> Contacts;
  Integer PointIndex = 0;
  TVector3f TargetPoint{0, 0, 0};
  Double CarriedTime = 0;
  bool HasInertia = false;
  TXCollisionInertiaState Inertia;
  bool HasAnimation = false;
  TXProxyAnimationState Animation;
};

// The order of a sector's children (the order they advance and meet others in), by uniq id.
struct TXSectorOrder
{
  Integer Column = 0, Row = 0;
  std::vector<Integer> Ids;
};

struct TXWorldMotion
{
  Integer UniqNullIndex = 0;
  Integer UniqIdCount = -1;                    // the uniq-id list's length; -1: not saved (older games)
  std::vector<TXObjectMotion> Objects;
  std::vector<TXSectorOrder> Sectors;          // those with two children or more
};

// The motion of every object of the partition that holds a uniq id, by id.
TXWorldMotion XSavedMotion(const TXSpacePartition& APartition);
void XWriteMotion(TStream* AStream, const TXWorldMotion& AMotion);
// Raises EReadError "offset <n>: <field>: ..." for a damaged form (an id outside the uniq ids or
// given twice, a count past the bytes left, a form cut short).
TXWorldMotion XReadMotion(TStream* AStream);
// Puts the motion back on the objects it names (ids without an object are passed over); contacts
// are replaced without contact events.
void XRestoreMotion(TXSpacePartition& APartition, const TXWorldMotion& AMotion);
