// sample_types.h - object types built in code for tools, benchmarks and tests: a walker that moves and
// turns at given steps (per 100 ms) and touches others as a sphere on the ground, and the upright
// blocks castles are built of.
#pragma once

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TXObjectItem;
class TXProperties;
class TXRace;
class TXStateMachine;

struct TXWalkerSample
{
  Single MoveStep = 0.5f;                      // per 100 ms
  Single EpsilonDistance = 0.05f;
  Single TurnStep = 90;                        // degrees per 100 ms
  Single Radius = 0.5f;                        // of the contact sphere
};

// Enables and sets the move, rotate and collision-mesh properties of the set (detection on).
void XSetWalkerSample(TXProperties* ASet, const TXWalkerSample& ASample);

// A new type of the race with a main property and an active state machine property over the machine
// (not owned), ticking at the interval (never below 1) and starting in the run state.
TXObjectItem* XAddSampleType(TXRace* ARace, const String& ABaseName, TXStateMachine* AMachine, Integer AInterval,
                             const String& ARunState);

// A new type of the race that stands upright with its up vector as its heading (its direction the
// world's Y axis), as castle blocks do, scaled by AScale (along its heading's side, along the
// heading, upwards) and drawn by the level-of-detail actor of that name when one is named.
TXObjectItem* XAddBlockSampleType(TXRace* ARace, const String& ABaseName, const TVector3f& AScale,
                                  const String& ALODActorName = String());
