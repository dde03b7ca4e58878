// space_partition_render.h - the types of the partition's render side: how sectors are culled, the
// ranges of sectors a pass visits, how a child is dispatched into pools and the frame counters the
// render tree reads. Main thread.
#pragma once

#include "rtl/types.h"

enum TXSpacePartitionRenderMode : Byte { sprmNoVisibilityCulling, sprmVisibilityCulling, sprmObjectBasedVisibilityCulling };

// The way a child is handed to the pools.
enum TXPoolDispatch : Byte
{
  pdNormal,                                    // by squared camera distance
  pdNear,                                      // as if at the camera (the horizon pass)
  pdDepth                                      // the depth pass's mesh limits, no imposters
};

// Columns and rows of the sectors a pass visits, both ends included.
struct TXSectorRange
{
  Integer MinColumn = 0, MinRow = 0, MaxColumn = -1, MaxRow = -1;
};

// Counted by the passes; the render tree resets them each frame.
struct TXPartitionRenderStats
{
  Integer SectorsVisited = 0;
  Integer SectorsVisible = 0;
  Integer PoolMembers = 0;                     // children dispatched into pools
  Integer PoolsDrawn = 0;                      // pool callbacks called: the draw calls of the pools
  Integer ImposterPools = 0, ImposterMembers = 0, ImposterTriangles = 0;
  Integer PooledObjects = 0;                   // objects drawn by mesh pools
  Integer PooledFlushes = 0;                   // draws of the pooled vertex batches
  void Reset() { *this = TXPartitionRenderStats(); }
};

#include <vector>

class TQVRBaseSceneObject;
class TXPlayer;

// The callers' lists of found objects; pointers good for the calling function only.
using TXObjectList = std::vector<TQVRBaseSceneObject*>;

// The partition's pool callbacks, as pools are registered with them.
enum TXPartitionPoolCallback : Byte { ppcImposter, ppcShaderLOD, ppcChildShaderLOD, ppcLODBatch, ppcChildLODBatch, ppcMembers,
                                      ppcDecal, ppcWater };

// The filters of the script's GetGameObjectsInRadius. Without JustSrcPlayer the six relation flags
// do nothing; JustRaceTag -1 takes every race.
struct TXRadiusFilter
{
  bool JustCollision = false;
  bool JustVisible = false;
  const TXPlayer* JustPlayer = nullptr;        // not owned; nil: any player
  Integer JustRaceTag = -1;
  const TXPlayer* JustSrcPlayer = nullptr;     // not owned
  bool JustEnemy = false, JustFriend = false, JustNeutral = false;
  bool JustNotEnemy = false, JustNotFriend = false, JustNotNeutral = false;
};
