// behaviours.h - what the game's behaviours share: their classes registered by name, creation by
// class name (plain and keyed) as scripts and object types ask for it, and the pieces several classes
// use: the owner as a game object, the game clock's interval factor, the game-time timer and the
// fixed-step integrator, and the ground under an object. Main thread only.
//
// A behaviour is owned by its collection, which its scene object owns. Objects a behaviour only refers
// to (targets, shared machines, objects it moves) are held by script handle, so a freed one reads as
// none.
#pragma once

#include <functional>

#include "qvrbase/scene/behaviours.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/vector_types.h"

class TQVRBaseSceneObject;
class TQVRParserStruct;
class TXGameObject;
class TXTerrain;

extern const TXHandleClass XHandleClassBehaviour;

// The item's script handle, registered on first use with AClass (XHandleClassBehaviour or a class
// descending from it) and given back when the item is freed; 0 for nil.
Integer XBehaviourHandle(TQVRBaseBehaviour* AItem, const TXHandleClass* AClass = &XHandleClassBehaviour);
// The behaviour or object effect a script handle names; nullptr for anything else (0, a freed
// item, a handle of another class).
TQVRBaseBehaviour* XBehaviourOfHandle(Integer AHandle);
// The same when the item is of class T or a descendant.
template <class T>
T* XBehaviourOfHandleAs(Integer AHandle)
{
  TQVRBaseBehaviour* B = XBehaviourOfHandle(AHandle);
  return B && B->ClassType()->InheritsFrom(&T::StaticClass()) ? static_cast<T*>(B) : nullptr;
}

// Registers the game's behaviour and effect classes, once, in their fixed order.
void XRegisterBehaviourClasses();
// The classes it registers, in that order.
const std::vector<TClass>& XBehaviourClasses();

// An item of the named class in the owner's behaviours (AEffects false) or effects, created on first
// use. Plain creation (empty AKey): a behaviour reuses the first item of the class or a descendant;
// an effect reuses it only when AUnique. Keyed: the first item of that name (any case) that inherits
// the class, else a new one named AKey. nullptr for an unknown class, a class that is no behaviour or
// effect, or no owner.
TQVRBaseBehaviour* XCreateBehaviourByClassName(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                               bool AUnique, const String& AKey = String());

// The object as a game object, or nullptr (a class test through the metaclasses, cheaper than a cast
// across the game object's two bases).
TXGameObject* XAsGameObject(TQVRBaseSceneObject* AObject);
const TXGameObject* XAsGameObject(const TQVRBaseSceneObject* AObject);

// Creation as an object type's particle-effect property asks for it: restarted, then loaded from the
// property's struct when that holds at least one entry. nullptr as XCreateBehaviourByClassName.
TQVRBaseBehaviour* XCreateBehaviourFromProperty(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                               TQVRParserStruct* AStruct);
// Creation as scripts ask for it: keyed as above; without a key the first item of the class is
// reused only when AUnique (behaviours and effects alike), else a new one is added. A ray-cast
// behaviour gets ARayFunction (the terrain's height at world x, z) as its ground; the item is loaded
// from ACurrentStruct when one is given (XLoadBehaviourGuarded), then restarted.
TQVRBaseBehaviour* XScriptCreateBehaviour(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                          bool AUnique, const String& AKey, TQVRParserStruct* ACurrentStruct,
                                          const std::function<Single(Single AX, Single AZ)>& ARayFunction);

// Loads the item's settings from AStruct through its LoadFromParser. A node that does not load (the
// class refuses it, its reading throws, or one of its values reads as a number that is not finite,
// such as "NAN") leaves the item as it was and answers false; so do a nil item and a nil node.
bool XLoadBehaviourGuarded(TQVRBaseBehaviour* AItem, TQVRParserStruct* AStruct);

// The item's owner when it is a game object that is not being destroyed; nullptr otherwise.
TXGameObject* XBehaviourOwnerGameObject(const TQVRBaseBehaviour* AItem);
// The game clock's interval factor seen by the owner's player (1 without a clock).
Single XBehaviourIntervalFactor(const TQVRBaseBehaviour* AItem);
Single XIntervalFactorOf(const TXGameObject* AObject);
// The terrain under the object, reached through its player; nullptr without player or terrain.
TXTerrain* XTerrainOf(const TXGameObject* AObject);

// A timer of game time: it fires at most once a step, when the accumulator of
// factor x delta x 1000 / interval passes 1, and keeps only the fraction. Steps whose new time is not
// later than the last one seen are ignored.
struct TXGameTimeTimer
{
  Single Accumulator = 0;
  Double LastTime = 0;

  // Adds the step; true when it fires, with the fraction to keep in AFraction (the caller stores it
  // after acting, since the action may touch the accumulator).
  bool Add(Single AFactor, Double ADelta, Integer AIntervalMs, Single& AFraction);
};

// A fixed-step integrator: the accumulator counts steps of AStepSeconds of game time; when it passes
// 1 the whole number of steps is taken at once (answered in seconds) and the fraction kept. Answers 0
// when no step is due or the step length is not positive.
Double XIntegratorAdd(Single& AAccumulator, Single AFactor, Double ADelta, Single AStepSeconds);

// Turns the owner's direction and up vectors about AAxis by ARadians (positive: clockwise seen from
// the axis tip), setting the up first when AUpFirst.
void XRotateOwnerAxes(TQVRBaseSceneObject* AOwner, const TVector3f& AAxis, Single ARadians, bool AUpFirst);

// Name tests of the parameter setters and getters: the names compare without regard to case.
bool XParamIs(const String& AName, const char* AKnown);
bool XParamIsOneOf(const String& AName, std::initializer_list<const char*> AKnown);

// Whether the item is still one of the object's behaviours or effects (after a state run that may
// have freed it; only the pointer is compared).
bool XBehaviourIsIn(TQVRBaseSceneObject* AOwner, const TQVRBaseBehaviour* AItem);

// The transformation frame AFrame of the object's actor (one transform per animation frame): its
// rotation matrix and its position. False while the actor carries no transformation frames.
bool XGameObjectTLFFrame(const TXGameObject* AObject, Integer AFrame, TMatrix4f& AMatrix, TVector3f& APosition);

// The whole transformation matrix of frame AFrame of the object's actor; false without frames.
bool XGameObjectTLFMatrix(const TXGameObject* AObject, Integer AFrame, TMatrix4f& AMatrix);
// The frame the object's actor blends towards (-1 when none) with the fraction of the way there.
Integer XGameObjectTLFNextFrame(const TXGameObject* AObject, Single& AFraction);

// The vertices one pooled instance of the object adds to a vertex batch (the index count of the first
// face group of the first mesh object of its actor's current level) and whether that actor carries
// vertex colours of its own. 0 and false without an actor or mesh objects.
Integer XGameObjectBatchVertexCount(const TXGameObject* AObject);
bool XGameObjectHasOwnColors(const TXGameObject* AObject);

// The game object a script handle names, nullptr for anything else (a freed object included).
TXGameObject* XGameObjectOfHandle(Integer AHandle);
