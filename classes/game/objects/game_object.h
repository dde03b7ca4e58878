// game_object.h - the actor of a map: every unit, building, tree and projectile. A scene object whose
// looks come from its type's shared level-of-detail actor (through its own proxy, scene child 0), whose
// settings are a property set copied from its type, and whose behaviour is the state machine of its
// state-machine property. It belongs to a player; directly under the space partition it is top-level
// (ticked, filed with a uniq id), under another game object a child that follows its parent.
//
// Ownership: the object owns its property set, its proxy actor and child objects, and an own track
// point or collision interface once it has one (until then it shares the unit's defaults). Links to
// other objects, groups and players that it does not own are script handles, so a freed target reads
// as none. An object is never freed in the middle of work that may still touch it: Destroy marks it
// and frees it at the next safe point (XFreeDestroyedGameObjects). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/objects/path_client.h"
#include "game/script_host/handles.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRLibMaterial;
class TXBaseProperty;
class TXDecal;
class TXDecalManager;
class TXDecalProperty;
class TXOffsetProperty;
class TXPFXProperty;
class TXSelectionProperty;
class TXSoundLibrary;
class TXSoundLibraryCollection;
class TXSoundProperty;
class TXCollisionInertia;
class TXCollisionInterface;
class TXCollisionMeshProperty;
class TXSpaceChild;
class TXDateTimeManager;
class TXGroup;
class TXLODActor;
class TXLODActorLibrary;
class TXLODActorLibItem;
class TXAnimationController;
class TXAnimationCyclesList;
enum TXAnimationControllerSwitchAnimation : Byte;
class TXDynamicUniforms;
class TXLODProxyActor;
class TXMainProperty;
class TXObjectItem;
class TXPlayer;
class TXProgressSection;
class TStream;
class TXProperties;
class TXRecordReader;
class TXRenderPoolItem;
class TXRenderShaderLODList;
class TXRace;
class TXRaces;
class TXSpacePartition;
class TXStateMachine;
class TXTerrain;
class TXLightShaderInterface;
class TXStateMachineProperty;
class TXTileBlock;
class TXTrackPoint;
class TXWorld;
class TXActorProperty;
class TXAutoChildrenProperty;
class TXCmds;
class TXCollisionMaskProperty;
class TXDirectionUpProperty;
class TXDispersitionProperty;
class TXFrameAnimationProperty;
class TXMaterialProperty;
class TXMoveProperty;
class TXRotateProperty;
class TXScaleProperty;

// When a collision or uncollision runs a state: the relative quarter (0..3 back, left, front, right;
// 4 never; 5 always), the field of view in degrees and whether the move mode is ignored.
struct TXCollidedExecRule
{
  Byte ceRQ = 5;
  Single FOV = 35.0f;
  bool IgnoreMoveMode = false;
};

// ChangeFlags bits.
inline constexpr Byte cgoSTOChanged = 2, cgoStatesTagForce = 4, cgoChanged = 8;

// Per-instance properties that stand in for the type's own when an object is set up (nil: the own).
struct TXSetupOverrides
{
  TXBaseProperty* Actor = nullptr;
  TXBaseProperty* Material = nullptr;
  TXBaseProperty* Scale = nullptr;
  TXBaseProperty* DirectionUp = nullptr;
  TXBaseProperty* Dispersion = nullptr;
  TXBaseProperty* AutoChildren = nullptr;
  TXBaseProperty* Decal = nullptr;
};

class TXGameObject : public TQVRBaseSceneObject, public TXPathClient
{
public:
  explicit TXGameObject(TComponent* AOwner);
  // Cancels queued paths, runs DestroyStateName (once), leaves the player, frees what it owns.
  ~TXGameObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- identity (the main property; empty values when it is not enabled, no change when static)
  String GetBaseName() const;
  String GetRaceName() const;
  String GetCustomName() const;
  void SetCustomName(const String& AValue);
  Integer GetPriority() const;
  bool GetPlayableObject() const;
  void SetPlayableObject(bool AValue);
  String GetInfoText() override;               // BaseName ":" CustomName
  // The proxy actor's answers.
  bool IsBlended() override;
  TVector4f GetUnscaledDimensions() override;
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  // The proxy's extents for its variant united with each child object's box in this object's space;
  // the scaled form turns that box by the rotation and scale of the local matrix.
  TAABB GetUnscaledAxisAlignedBox() override;
  TAABB GetAxisAlignedBox() override;
  String GetPlayerName() const;
  String GetGroupName() const;
  bool HasPlayerAndProperties() const { return FPlayer && FProperties; }
  // The object's script handle; released when the object is destroyed (0 from then on).
  Cardinal Handle() { return FDestroying ? FHandle.Value() : FHandle.Get(this, &XHandleClassGameObject); }

  // ---- player and world (nil without player)
  TXPlayer* Player() const { return FPlayer; }
  void SetPlayer(TXPlayer* APlayer);
  void SetPlayerByName(const String& AName);
  TXRaces* GetRaces() const;
  TXRace* GetRace() const;
  TXLODActorLibrary* GetLODActorLibrary() const;
  TXSpacePartition* GetSpacePartition() const;
  TXWorld* GetWorld() const;
  TXDateTimeManager* GetDateTimeManager() const;
  TXTerrain* GetTerrain() const;
  // The project the player belongs to and the light shader of the partition's shading.
  TComponent* GetProject() const;
  TXLightShaderInterface* GetLightShader() const;
  TXCmds* GetCmds() const;
  TXGroup* Group() const { return FGroup; }
  void SetGroup(TXGroup* AGroup) { FGroup = AGroup; }   // the group code's

  // ---- state machine
  TXProperties* Properties() const { return FProperties.get(); }
  TXStateMachine* GetStateMachine() const;
  bool GetStateMachineEnabled() const;
  bool GetStateMachineActive() const;
  Integer GetStateMachineInterval() const;
  String GetCurrentStateName() const;
  void SetStateMachineActive(bool AValue);
  void SetStateMachineInterval(Integer AValue);
  void SetStateMachineIntervalDeferred(Integer AValue);
  // Whether the object ticks through a progress section of its interval.
  bool TicksInSection() const;

  void SetStatesTag(Integer ATag);
  Integer StatesTag() const { return FStatesTag; }
  Integer PrevStatesTag = 0;
  // The cgo bits. Setting cgoChanged tells the space partition holding the object's uniq id: the
  // frame records visit only the objects it was told of.
  Byte ChangeFlags() const { return FChangeFlags; }
  void SetChangeFlags(Byte AFlags);
  // The STO link: a game object, group or player by script handle (0 for none).
  void SetSTOHandle(Cardinal AHandle);
  Cardinal STOHandle() const { return FSTOHandle; }
  // The object whose collision last ran a state here; nil once it is gone.
  TXGameObject* CollidedObject() const;
  void SetCollidedObject(TXGameObject* AObject);

  // ---- actor
  TXLODProxyActor* LODProxyActor() const { return FProxy; }
  // Plays the type's animation cycles (owned; created disabled, looping). Every cycle end of the actor
  // reaches it.
  TXAnimationController* AnimationController() const { return FAnimationController.get(); }
  TXLODActor* GetLODActor() const;
  void SetLODActor(TXLODActor* AActor);
  // The library's item by name or index: loaded when needed, the queued animation committed, the
  // proxy pointed at it (keeping its own state) and the pools attached again. False without one.
  bool SetLODActorName(const String& AName);
  bool SetLODActorIndex(Integer AIndex);
  String GetLODActorName() const;              // the library name of the actor; empty without one
  Integer GetActorIndex() const;
  void SetActorIndex(Integer AIndex);          // also flags the structure as changed
  Integer GetMaterialIndex() const;
  String GetActorName() const;
  // Also rebuilds the automatic children.
  void SetActorName(const String& AName);

  // ---- children (game objects; the proxy actor is not counted)
  Integer GetChildCount() const { return Count() - 1; }
  TXGameObject* GetChild(Integer AIndex) const;
  TXGameObject* FindChildByBaseName(const String& ARaceName, const String& ABaseName) const;
  TXGameObject* FindChildByCustomName(const String& AName) const;
  TXGameObject* GetTopParent();
  // A child of the race's type set up from the type's properties at (0, 0, 0); nil without races,
  // player or properties, or when the race or type is missing.
  TXGameObject* AddChildObject(const String& ARaceName, const String& ABaseName, const TXSetupOverrides& AOverrides = {});
  TXGameObject* AddNewChildByName(const String& ARaceName, const String& ABaseName);
  void FreeChildObjects();
  void AppendChild(TQVRBaseSceneObject* AChild) override;
  void InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild) override;
  bool TopLevel() const { return FTopLevel; }
  // For code that moves the object between the partition and a parent object itself.
  void SetTopLevel(bool AValue) { FTopLevel = AValue; }
  // Re-derives each child object's own matrix, then lets the children skip this object's transform
  // while every descendant object has an identity local matrix.
  void UpdateChildrenSharing();
  // On the object when top-level, else on its top parent: the children skip that object's transform
  // exactly when every game object below it has an identity local matrix. Answers the style.
  bool RefreshChildrenIgnoreTransform();
  // Commits the queued frame animation of the proxy actor, here and in every child object (the
  // last child first).
  void CommitQueuedAnimations();

  // ---- frame animation (game_object_animation.cpp). "Enabled" below: the object's frame animation
  // property is enabled. A child object (its scene parent is a game object) follows its parent by
  // that property's synchronise option; with switch children every request passes on to the
  // children.
  Integer GetStartFrame() const;
  void SetStartFrame(Integer AFrame);
  Integer GetEndFrame() const;
  void SetEndFrame(Integer AFrame);
  Integer GetCurrentFrame() const;
  void SetCurrentFrame(Integer AFrame);
  Integer GetCurrentFrameBlend() const;
  void SetCurrentFrameBlend(Integer AFrame);
  void SetCurrentFrameDelta(Single ADelta);
  void SetLODIndexDirect(Integer AIndex);
  TActorAnimationMode GetAnimationMode() const;
  String GetFrameAnimationName() const;
  Integer GetFrameAnimationIndex() const;
  // The animation controller's cycles list when enabled, else nil.
  TXAnimationCyclesList* GetAnimationCyclesList() const;
  // The property's RandomOffsetFrameAnimation when enabled, else acsaDefault.
  TXAnimationControllerSwitchAnimation GetRandomOffsetFrameAnimation() const;
  // aamNone first commits the queued animation and leaves a play-once animation on its end frame.
  void SetAnimationMode(TActorAnimationMode AMode);
  void SetFrameAnimation(const String& AName);
  void SetFrameAnimationIndex(Integer AIndex, bool AForce);
  // With ABlend a frame blend from the current frame; with ARandomOffset a random progress.
  void StartFrameAnimation(const String& AName, bool ARandomOffset, bool ABlend);
  void StartFrameAnimationIndex(Integer AIndex, bool ARandomOffset, bool ABlend);
  // AFraction of the way from the start to the end frame, rounded.
  void SetAnimationProgress(Single AFraction);
  // The frame at AFraction of the span as track-point presets count it: 0 the start frame, 1 the
  // end frame; a span of 0 leaves the frame.
  void SetFramePosition(Single AFraction);
  // Before a child object is drawn: it takes its parent's animation by its synchronise option.
  void SyncAnimationFromParent();
  // Bakes the current transformation frame (blended during a blend) into the position and the
  // local matrix; nothing without transformation frames.
  void TLFToMatrix();
  // Stops on the master's identity transformation frame; nothing without transformation frames.
  void TLFAnimationStop();

  // ---- track point and collision interface (shared defaults until own ones are made)
  TXTrackPoint* TrackPoint() const { return FTrackPoint; }
  bool HasOwnTrackPoint() const;
  TXTrackPoint* GetOwnTrackPoint();
  void FreeOwnTrackPoint();
  // A child object takes its parent game object's track point (an own copy), or the shared default
  // when the parent has none of its own; nothing for a top-level object.
  void AssignTrackPointFromParent();
  TXCollisionInterface* CollisionInterface() const { return FCollisionInterface; }
  bool HasOwnCollisionInterface() const;
  // ---- relative geometry (game_object_properties.cpp): the forward and up of the object in its own
  // axes, as its move and rotate properties set them, and what is built on them
  TVector3f VirtualUp{0, 1, 0};
  TVector3f VirtualDirection{1, 0, 0};
  bool OrientationChanged = true;
  void SetVirtualDirection(const TVector3f& AValue);
  void SetVirtualUp(const TVector3f& AValue);
  // The two turned by the object's orientation (the basis up x direction, up, direction), cached
  // until the orientation changes.
  TVector3f GetTransformedVirtualDirection();
  TVector3f GetTransformedVirtualUp();
  // VirtualDirection turned by the world direction and up (no cache).
  TVector3f GetVirtualDirectionWorld();
  // The object's side axis (its local X) in world space: the unit of world up x world direction.
  TVector3f GetWorldSideAxis();
  // From the group's centre to the object (unit), or the transformed direction outside a group or at
  // the centre.
  TVector3f GetFromGroupDirection();
  // Where the target lies on the ground: 0 no target, 1 left, 2 right.
  Byte GetRelativePosition(TXGameObject* ATarget);
  // Degrees between the two objects' transformed directions; 0 without the other.
  Single GetRelativeAngle(TXGameObject* AOther);
  void VirtualMove(Single ADistance);           // along the transformed direction
  void VirtualTurn(Single AAngle);              // rolls the up axis about the direction, degrees
  // Circles the centre: the pitch from the world up (kept 0.025 off both poles) and the turn about
  // it change by the deltas in degrees; the distance stays.
  void MoveAround(const TVector3f& ACentre, Single APitchDelta, Single ATurnDelta);
  // The editor's nudges: 0.1 along x or z, 10 degrees of roll, 0.001 of scale.
  void NudgeXMinus() { Nudge(-0.1f, 0); }
  void NudgeXPlus() { Nudge(0.1f, 0); }
  void NudgeZMinus() { Nudge(0, -0.1f); }
  void NudgeZPlus() { Nudge(0, 0.1f); }
  void RotateLeft() { RotateBy(-10); }
  void RotateRight() { RotateBy(10); }
  void ScaleUp() { ScaleBy(0.001f, 0.001f, 0.001f); }
  void ScaleDown() { ScaleBy(-0.001f, -0.001f, -0.001f); }
  void ScaleUpXY() { ScaleBy(0.001f, 0.001f, 0); }
  void ScaleDownXY() { ScaleBy(-0.001f, -0.001f, 0); }
  void ScaleUpZ() { ScaleBy(0, 0, 0.001f); }
  void ScaleDownZ() { ScaleBy(0, 0, -0.001f); }
  // Turns the object about its up axis by degrees (positive turns x towards z).
  void TurnHeading(Single AAngle);
  // The track point moved the object: the partition refiles it and the grid moves its footprint.
  void TrackPointMoved();

  // ---- properties
  // Adopts the set as the owner of the object's own set and applies the flat kinds; needs a player.
  void SetProperties(TXProperties* ASet);
  void SetPropertiesCore(TXProperties* ASet);
  // Places and configures the object from the set, with the overrides (nil: the own property).
  // Nothing without a player.
  void SetupFromProperties(TXProperties* ASet, const TVector3f& APosition, const TXSetupOverrides& AOverrides = {});
  // Merges the property into the own set and applies it by its kind; nil, a design property or a
  // kind whose own property is not enabled does nothing (game_object_properties.cpp).
  void ApplyProperty(TXBaseProperty* AProperty);
  // Copies another game object: its player and its property values (over the same type's set, so
  // nothing of the source's set is shared), proxy, links, track point, collision interface, rules and
  // counters; its own events stay this object's. Other sources do nothing.
  void Assign(const TPersistent* ASource) override;
  // The actor variant's material (the default, a random useable one, or the season's).
  void ApplyMaterialProperty(TXMaterialProperty* AProperty);
  // The material of the season shown now, here and in every child object; nothing without a season.
  void ApplySeasonMaterial();
  // The map's season (0 summer .. 3 spring), -1 without a season set.
  Integer GetSeason() const;
  String GetMaterialName() const;
  void SetMaterialName(const String& AName);
  // The library material at the proxy's material index; nullptr out of range.
  TQVRLibMaterial* GetLibMaterial() const;
  void SetMaterialIndexDirect(Integer AIndex);
  // Entry AIndex of the variant's useable (or season's) materials; nothing past the list.
  void SetMaterialIndex(Integer AIndex);
  // The emitter of tag -1 plays the property's sound from its library.
  void ApplySoundProperty(TXSoundProperty* AProperty);
  TXSoundLibraryCollection* GetSoundLibraries() const;
  TXSoundLibrary* GetSoundLibrary() const;
  // The library's effect sources, then the behaviour and the effect the property names.
  void ApplyPFXProperty(TXPFXProperty* AProperty);
  // The selection material takes the named library of the resource, once.
  void ApplySelectionProperty(TXSelectionProperty* AProperty);
  // A new ground decal of the property's name follows a top-level object.
  void ApplyDecalProperty(TXDecalProperty* AProperty);
  TXDecalManager* GetDecalManager() const;
  TXDecal* Decal() const { return FDecal; }
  void UpdateDecalPosition();
  void ApplyActorProperty(TXActorProperty* AProperty);
  void ApplyScaleProperty(TXScaleProperty* AProperty);
  void ApplyDirectionUpProperty(TXDirectionUpProperty* AProperty);
  void ApplyDispersitionProperty(TXDispersitionProperty* AProperty);
  void ApplyAutoChildren(TXAutoChildrenProperty* AProperty);
  void ApplyMoveProperty(TXMoveProperty* AProperty);
  void ApplyRotateProperty(TXRotateProperty* AProperty);
  void ApplyFrameAnimationProperty(TXFrameAnimationProperty* AProperty);

  // ---- progress
  void Advance(const TQVRProgressTimes& ATimes) override;
  void ProgressInSection(const TQVRProgressTimes& ATimes);
  void ProgressAsChild(const TQVRProgressTimes& ATimes);
  void ProgressTrackPoint(const TQVRProgressTimes& ATimes, bool AInSection);
  // Steps the animation of the proxy actor and of the direct children's proxies only.
  void FastProgressAnimationChildren(const TQVRProgressTimes& ATimes);
  Single IntervalAccumulator = 0;
  Double LastProgressTime = 0;
  bool TerrainRayCastDone = false;
  TXProgressSection* ProgressSection = nullptr;   // the player's

  // ---- running states
  void StateMachineTick();
  void ExecuteCurrentState();
  void ExecuteCurrentStateDirect();
  void SwitchToState(const String& AName);
  void SwitchToStateIndex(Integer AIndex);
  void ExecuteState(const String& AName);
  void ExecuteStateIndex(Integer AIndex);
  void ExecuteStateDirect(const String& AName) override;
  void ExecuteStateIndexDirect(Integer AIndex);
  void ExecuteTagStatesChangedState();
  void DelayExecuteStateIndex(Integer AIndex, Single ASeconds);
  void DelayExecuteState(const String& AName, Single ASeconds);
  void CancelDelayExecuteState();
  Single DelayExecuteTime = -1;
  Integer DelayedStateNumber = 0;              // the delayed state's index + 1, 0 for none

  // Frame-event states and handlers, called after the proxy's frame events.
  String OnStateFrameChanged, OnStateEndFrameReached, OnStateStartFrameReached;
  std::function<void(TXGameObject*)> OnFrameChanged, OnEndFrameReached, OnStartFrameReached;

  // ---- collisions
  TXCollidedExecRule CollidedExecFr{5, 35.0f, true}, CollidedExecEn{5, 35.0f, false}, CollidedExecNl{4, 35.0f, false};
  TXCollidedExecRule UncollidedExecFr{5, 35.0f, true}, UncollidedExecEn{5, 35.0f, false}, UncollidedExecNl{4, 35.0f, false};
  bool UncollidedFrAlways = true;
  Integer CollidedTag = 0;
  Integer CollidedStateIndex = -1, UncollidedStateIndex = -1;
  Integer CollidedMySTOCount = -1, CollidedFrontFriendsCount = -1;
  Integer RayCastIntersectCount = 0, BVRayCastIntersectCount = 0;
  // A contact began or ended with the other object: counters, inertia, then the collided or
  // uncollided state by the first rule that applies (friend, enemy, neutral).
  void OnCollided(TXGameObject* AOther);
  void OnUncollided(TXGameObject* AOther);
  // The partition's record of a top-level object (nil otherwise).
  TXSpaceChild* SpaceChild() const { return FSpaceChild; }
  // Only for the object's own space child: ends its contacts and clears the link.
  void DetachSpaceChild(TXSpaceChild* AChild);
  Integer GetCollidedObjectCount() const;
  TXGameObject* GetCollidedObject(Integer AIndex) const;   // nil outside the list
  bool IsEnemyInCollisionList() const;
  Integer GetCollidedFrontFriendsCount();
  Integer GetCollidedMySTOCount();
  Single GetCollisionRadius();
  void SetCollisionRadius(Single ARadius);
  Integer GetCollisionPriority() const;
  void SetCollisionPriority(Integer AValue);
  String GetCollidedStateName() const;
  void SetCollidedStateName(const String& AName);
  String GetUncollidedStateName() const;
  void SetUncollidedStateName(const String& AName);
  bool GetRayCastIntersect() const;
  bool GetBVRayCastIntersectEnabled() const;
  // The relative quarter of the target seen from this object (0 back, 1 left, 2 front, 3 right);
  // the Ext form narrows the back and front quarters to the field of view (at most 90 degrees).
  Byte GetRelativeQuarter(TXGameObject* ATarget);
  Byte GetRelativeQuarterExt(TXGameObject* ATarget, Single AFOV);
  Byte GetRelativeQuarterToPoint(Single AFOV, const TVector3f& APoint);
  // Collision inertia: only for a top-level object; the object owns it.
  void SetCollisionInertia(bool AOn);
  TXCollisionInertia* CollisionInertia() const { return FCollisionInertia.get(); }
  bool CollisionInertiaEnabled = false;
  bool PushedByCollision = false;
  // Moved by the collision inertia without notice (set with the pushed flag, kept when an immovable
  // object's contact clears that): the next step reports the move. Not saved: a load places every
  // object afresh.
  bool MovedWithoutNotice = false;
  void ApplyCollisionMeshProperty(TXCollisionMeshProperty* AProperty);
  // The space child's shape settings of the property (not its priority or detection).
  void ApplyCollisionBounds(TXSpaceChild* AChild, const TXCollisionMeshProperty& AProperty);
  TXCollisionMeshProperty* EnabledCollisionMeshProperty() const;
  // The contacts of the top object that are not ray-cast targets place themselves again.
  void RePlaceStandingObjects();
  void ApplyCollisionMaskProperty(TXCollisionMaskProperty* AProperty);
  // An own collision interface on the object's world (made on first use).
  TXCollisionInterface* GetOwnCollisionInterface();
  // Moves the footprint to the cell of the position (turned with the object when asked).
  void UpdateCollisionPosition();
  // Queues a path from the position to the goal on the world's path thread; false without one.
  bool RequestPath(const TVector3f& AGoal, const String& AStateName = String(), Integer AFreeRadius = 0,
                   bool AReplace = true);

  // ---- ground
  // The Y offset above the ground (the offset property's, when it applies).
  Single GetOffsetY() const;
  // Stands the object on the ground (or on a ray-cast target among its contacts), once a frame.
  void DoRayCastTerrain(bool ANotify);
  void SetPositionNoRayCast(const TVector3f& APosition);
  void ApplyPositionFollowUps();
  // Settings of the collision mesh property (false, 0 or empty when it is not enabled; the setters
  // write the object's own property only).
  bool GetRayCastUsingTLF() const;
  String GetRayCastNotifyState() const;
  bool GetBVTestEnabled() const;
  void SetBVTestEnabled(bool AValue);
  Single GetBVTestShpereRadius() const;
  void SetBVTestShpereRadius(Single ARadius);
  // Slides a sphere of the test radius, lifted by it along VirtualUp, from AFrom to ATo against the
  // bounding-volume targets among the contacts (at most four slide steps). True when it was blocked;
  // AEnd is the reachable point (lowered again), ANormal the most upright-facing wall met.
  bool BoundingSphereSweep(const TVector3f& AFrom, const TVector3f& ATo, TVector3f& AEnd, TVector3f& ANormal);
  // The nearest stop of a sphere swept from AStart to ATarget against the contacts that are both
  // ray-cast and bounding-volume targets (and their children that are): the sphere's centre there
  // and the point it touched. Runs no state.
  bool SweepAgainstContacts(const TVector3f& AStart, const TVector3f& ATarget, Single ARadius, TVector3f& ACentre,
                            TVector3f& AContact);
  // Aligns the object's up with the ground (or the ray-cast target) under it; with AUseFrame the
  // probe is the centre of the actor's extents at that frame.
  void DoRayCastNormalize(Integer AFrame, bool AUseFrame);
  // The proxy's ray test against its actor (world space; the direction of unit length).
  bool RayCastActor(const TVector4f& AOrigin, const TVector4f& ADirection, TVector4f* AHitNormal, TVector4f* AHitPoint);
  // The nearest hit on the object's own actor and its visible children's.
  bool OctreeRayCastIntersectChildren(const TVector4f& AOrigin, const TVector4f& ADirection, TVector4f* AHitNormal,
                                      TVector4f* AHitPoint);
  // Flattens the terrain under the object by its plateau radius and smooths the rim; nothing
  // without a terrain or a plateau radius.
  void PlateauTerrain(bool ANotify);
  // Turns the object's heading towards the map's centre.
  void TurnToMapCentre();
  // The water over the object's place: the terrain's water in its cell, else a water surface of
  // the partition covering it. -1 without water.
  // The ground direction of the current track leg (the leg into point max(path start, current))
  // while the object has two points or more and is not at its end point; else its facing.
  TVector3f GetMoveDirection();
  Single GetDepthUnderWater();
  bool IsPositionInWater();
  // The tile block that covers most of the terrain cell under the object; nil without one.
  TXTileBlock* GetTileInPosition() const;

  // ---- the space partition's
  Integer UniqId = 0;
  bool Picked = false;

  // ---- destruction
  // Marks the object destroyed (its handle released at once, its states no longer run) and frees it
  // at the next XFreeDestroyedGameObjects. Calling it again does nothing.
  void Destroy();
  // Destroy, and the object leaves its player, its group and the scene at once, so that no list of
  // the engine reaches it while it waits to be freed.
  void DestroyDetached();
  bool Destroying() const { return FDestroying; }

  // ---- path client
  TXCollisionInterface* PathCollisionInterface() override { return FCollisionInterface; }
  TXTrackPointSink* PathTrackPoint() override;
  bool PathClientLive() const override { return !FDestroying; }

  // ---- drawing (game_object_render.cpp)
  // Finds or adds the object's imposter, mesh and shader-level pools in its partition.
  void AttachRenderPools();
  void DetachRenderPools();
  void RefreshRenderPools();                   // after a material change: the pools are keyed by it
  // The object's own copy of its actor's dynamic uniforms; nullptr while the actor has none.
  TXDynamicUniforms* DynamicUniforms() const { return FDynamicUniforms.get(); }
  // A copy of the actor's uniforms, owned by this object, when the actor has any.
  void CreateDynamicUniforms();
  // Every child whose list has as many uniforms takes this object's values, recursively.
  void PropagateDynamicUniforms();
  // The own uniform values to the light shader's program, before the object draws itself.
  void ApplyOwnUniforms(TQVRRenderContextInfo& ARci, TXSpacePartition* APartition);
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void RenderInMeshPool(TQVRRenderContextInfo& ARci, Single AD2);
  void RenderInShaderLODPool(TQVRRenderContextInfo& ARci);
  TXRenderPoolItem* GetOwnMeshPool() const;
  // The ground height under a point (x, z); empty: the object's own height.
  using TXGroundHeight = std::function<Single(Single AX, Single AZ)>;
  // The selection outline by the selection property (ring or textured square), in world space;
  // ADepthOfView is the camera's, for the ring's segment count.
  void RenderSelection(TQVRRenderContextInfo& ARci, Single ADepthOfView, const TXGroundHeight& AGround);
  // The track point's points, path and target in world space.
  void RenderTrackPointOverlay(TQVRRenderContextInfo& ARci, const TXGroundHeight& AGround);
  TXRenderPoolItem* RenderPoolItem = nullptr;            // a child object's mesh pool; not owned
  TXRenderShaderLODList* RenderShaderLODList = nullptr;  // a child object's shader levels; not owned

  // ---- saved state (object_records.cpp)
  // The save-state record, children inside; nothing for a nil stream.
  void WriteToStream(TStream* AStream);
  // Reads a record into this object, made from its type: False for a damaged record or a child that
  // is neither found nor made, with the fault and its offset in AFault. ATrace receives each field read.
  bool ReadFromStream(TStream* AStream, String* AFault = nullptr, std::vector<String>* ATrace = nullptr);
  TVector3f StateTargetPosition{0, 0, 0};
  Single StateTargetArrowAngle = 0;
  bool ReplaceChildrenOnLoad = false;

  // A direction or up change marks the orientation caches stale; a move takes the decal along.
  bool HandleCoordinateChange(TQVRCoordinates* ACoordinates) override;
  // A top-level object's footprint in the world's cells follows it first.
  void MarkTransformationChanged() override;
  // Forgets a decal that its manager freed.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  friend class TXSpacePartition;
  Byte FChangeFlags = 0;
  TXSpacePartition* FUniqPartition = nullptr;  // the partition that holds UniqId
  void ApplyFlatProperties();
  void ApplyMainProperty(TXMainProperty* AProperty);
  void ApplyOffsetProperty(TXOffsetProperty* AProperty);
  // The own track point of a top-level object, made when missing; a child frees its own and gets nullptr.
  TXTrackPoint* TopLevelTrackPoint();
  void AdoptPropertiesOf(const TXProperties& ASource);
  void FreeDecal();
  void UpdateOrientationCaches();
  void Nudge(Single ADX, Single ADZ);
  void RotateBy(Single AAngle);
  void ScaleBy(Single ADX, Single ADY, Single ADZ);
  friend class TXPlayer;
  bool ReadRecord(TXRecordReader& AReader, Integer ADepth, String& AFault);
  bool ReadChildren(TXRecordReader& AReader, Integer ADepth, String& AFault);
  TXStateMachineProperty* EnabledStateMachineProperty() const;
  // The object's own (not static) machine property, which setters may write: nil otherwise.
  TXStateMachineProperty* WritableStateMachineProperty() const;
  TXMainProperty* EnabledMainProperty() const;
  // The machine ready to run for this object: nil when it is missing or the object is destroyed.
  TXStateMachine* RunnableMachine();
  void BindProxyEvents();
  bool SetLODActorItem(TXLODActorLibItem* AItem);
  // The proxy switched to another master: the pools follow it and so do the children's groups.
  void ProxyMasterChanged();
  TXFrameAnimationProperty* EnabledFrameAnimationProperty() const;
  // The parent game object of a child object; nil for a top-level one.
  TXGameObject* ParentGameObject() const;
  // The parent proxy's whole animation state, and its animation group when the masters differ.
  void CopyParentAnimationState(const TXGameObject& AParent);
  // The parent proxy's timing and animation, restarted (fasoAnimation).
  void FollowParentAnimation(const TXGameObject& AParent);
  void FrameEvent(const String& AState, const std::function<void(TXGameObject*)>& AHandler);
  void Accumulate(const TQVRProgressTimes& ATimes, bool ANeverTest);
  void ProgressOwnWork(const TQVRProgressTimes& ATimes, bool ANeverTest, bool AInSection, bool AAnimate);
  void RefileAtPlayer();
  TXGameObject* MakeChildOf(TXObjectItem* AItem, bool AWithPlayer);

  TXLODProxyActor* FProxy = nullptr;           // scene child 0
  TXPlayer* FPlayer = nullptr;                 // not owned
  TXGroup* FGroup = nullptr;                   // not owned
  Cardinal FSTOHandle = 0;
  Cardinal FCollidedObject = 0;
  std::unique_ptr<TXProperties> FProperties;
  std::unique_ptr<TXAnimationController> FAnimationController;
  std::unique_ptr<TXDynamicUniforms> FDynamicUniforms;
  TXTrackPoint* FTrackPoint;                   // owned unless the shared default
  TXCollisionInterface* FCollisionInterface;   // owned unless the shared default
  friend class TXSpaceChild;
  TXSpaceChild* FSpaceChild = nullptr;         // the partition's, set and cleared by the space child
  std::unique_ptr<TXCollisionInertia> FCollisionInertia;
  void RunCollisionRule(TXGameObject* AOther, bool ACollided);
  // The cached counts of both go stale; the ray-cast counters follow the contact.
  void CountContact(TXGameObject* AOther, bool ACollided);
  void FreeOwnCollisionInterface();
  // The ground placement (game_object_ground.cpp): the level of the water over the object, the
  // downward ray onto the contacts, the sweep mode, and where the last placement left the object.
  bool WaterLevel(Single& ALevel) const;
  bool RayCastContacts(const TVector3f& AProbe, Single& AHeight, bool ANotify, TVector3f* ANormal);
  void SweepPlacement(Single ARadius, bool ANotify);
  TVector3f FPlacedPosition{0, 0, 0};
  bool FPlaced = false;
  bool FTopLevel = false;
  Integer FStatesTag = 0;
  bool FDestroying = false;
  bool FDestroyStateRun = false;
  bool FSettingUp = false;                     // inside SetupFromProperties
  TVector3f FTransformedVirtualDirection{1, 0, 0};
  TVector3f FTransformedVirtualUp{0, 0, 0};
  TXDecal* FDecal = nullptr;                   // the decal manager's; cleared when it is freed
  TXScriptHandle FHandle;
};

// The script handles of the object last hit by a placement ray that ran a notify state, and of the
// object whose placement cast it; set before the state runs.
extern Cardinal XRayCastHitObject, XRayCastSourceObject;

// Frees the objects destroyed since the last call, the latest first; the partition's progress pass
// and the player's progress call it at their end, where no object's work is under way.
void XFreeDestroyedGameObjects();
Integer XDestroyedGameObjectCount();

// The unit's shared objects, made with the first game object and kept to the end of the program:
// the default game object (no player; owner of the shared default track point, its set built on the
// global default set) and the one material of the library kept for objects without a material.
TXGameObject* XDefaultGameObject();
TQVRLibMaterial* XDefaultObjectMaterial();
