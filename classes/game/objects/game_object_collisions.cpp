// game_object_collisions.cpp - the game object's contacts and their rules, collision inertia, and the
// footprint on the world's grid with path requests.
#include <algorithm>
#include <cmath>

#include "game/objects/collision.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// Multiplying by it turns degrees into radians, and dividing by it turns radians into degrees, as
// UpdateCollisionPosition does.
constexpr Single cContactDegToRad = 3.14159265358979f / 180.0f;

bool IsMoving(const TXGameObject* AObject)
{
  // An object without its own track point counts as standing, and TrackPoint() is not asked in
  // that case.
  return AObject->HasOwnTrackPoint() && AObject->TrackPoint()->GetMovementMode() != mmNone;
}

bool SamePlayerOrFriend(const TXPlayer* AMine, const TXPlayer* AOther)
{
  // False as soon as either side has no player, so two objects without players are not friends.
  return AMine && AOther && (AMine == AOther || AMine->IsFriendPlayer(AOther));
}

// One step of a counter that never goes below 0.
void StepCounter(Integer& ACounter, bool AUp)
{
  // The floor absorbs an end of contact that was never counted as a start, for example when a
  // property was switched on during the contact.
  ACounter = AUp ? ACounter + 1 : std::max(0, ACounter - 1);
}

} // namespace

// ---- contact events

TXCollisionMeshProperty* TXGameObject::EnabledCollisionMeshProperty() const
{
  // Null for a missing or a disabled property. The state name setters read the record directly
  // instead, so a name can be set while the property is off.
  TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

void TXGameObject::CountContact(TXGameObject* AOther, bool ACollided)
{
  // -1 marks the cached counts of both objects as stale, and their getters recount on the next
  // call.
  CollidedFrontFriendsCount = CollidedMySTOCount = -1;
  AOther->CollidedFrontFriendsCount = AOther->CollidedMySTOCount = -1;
  const bool MineRay = GetRayCastIntersect(), OtherRay = AOther->GetRayCastIntersect();
  // A contact counts only if exactly one side has the ray cast flag, and it is the side without
  // the flag that keeps the count.
  if (MineRay != OtherRay)
    StepCounter((MineRay ? AOther : this)->RayCastIntersectCount, ACollided);
  const bool MineBV = GetBVRayCastIntersectEnabled(), OtherBV = AOther->GetBVRayCastIntersectEnabled();
  if (MineBV != OtherBV) {
    // Counter is the object without the flag and Target the property of the one with it. If the
    // count is already 0 when a contact ends, it stays at 0, Before matches, and the group is not
    // stepped down either.
    TXGameObject* Counter = MineBV ? AOther : this;
    const TXCollisionMeshProperty* Target = (MineBV ? this : AOther)->EnabledCollisionMeshProperty();
    const Integer Before = Counter->BVRayCastIntersectCount;
    StepCounter(Counter->BVRayCastIntersectCount, ACollided);
    // The group's count follows the object's: it falls only together with it.
    if (TXGroup* G = Counter->Group(); G && Target && Target->BVUseTrackNode && Counter->BVRayCastIntersectCount != Before)
      StepCounter(G->BVRayCastIntersected, ACollided);
  }
}

void TXGameObject::OnCollided(TXGameObject* AOther)
{
  if (!AOther || AOther == this)
    return;
  CountContact(AOther, true);
  const TXSpacePartition* Partition = GetSpacePartition();
  // A push needs inertia on both objects, a moving object on this side and a partition that is not
  // holding pushes. It comes before the state rule, which may execute a state.
  if (CollisionInertiaEnabled && FCollisionInertia && IsMoving(this) && AOther->CollisionInertiaEnabled &&
      AOther->CollisionInertia() && !(Partition && Partition->HoldPushes))
    FCollisionInertia->Avoid(AOther);
  RunCollisionRule(AOther, true);
}

void TXGameObject::OnUncollided(TXGameObject* AOther)
{
  if (!AOther || AOther == this)
    return;
  CountContact(AOther, false);
  RunCollisionRule(AOther, false);
}

void TXGameObject::RunCollisionRule(TXGameObject* AOther, bool ACollided)
{
  // Picks one of three rules by the relation between the players, then executes the named state if
  // the other object lies in the rule's quarter. ceRQ 0 to 3 names a quarter, 4 switches the rule
  // off and 5 accepts every direction.
  const TXCollisionMeshProperty* Mesh = EnabledCollisionMeshProperty();
  if (!Mesh || FDestroying)
    return;
  const String& Name = ACollided ? Mesh->CollidedStateName : Mesh->UncollidedStateName;
  if (Name.empty())
    return;
  // Set before any state runs, and it stays set even if the rule then turns the contact down.
  SetCollidedObject(AOther);
  const TXCollidedExecRule& Fr = ACollided ? CollidedExecFr : UncollidedExecFr;
  const TXCollidedExecRule& En = ACollided ? CollidedExecEn : UncollidedExecEn;
  const TXCollidedExecRule& Nl = ACollided ? CollidedExecNl : UncollidedExecNl;
  const TXPlayer* Other = AOther->Player();
  const TXCollidedExecRule* Rule = &Nl;
  bool Friend = false;
  // The friend rule is tried first, then the enemy rule. Nl serves all other cases, including a
  // friend or enemy whose own rule is off. Friend stays false if Fr is off, so UncollidedFrAlways
  // has no effect then.
  if (Fr.ceRQ != 4 && SamePlayerOrFriend(FPlayer, Other)) {
    Rule = &Fr;
    Friend = true;
  } else if (En.ceRQ != 4 && FPlayer && Other && FPlayer != Other && FPlayer->IsEnemyPlayer(Other))
    Rule = &En;
  else if (Nl.ceRQ == 4)
    return;
  if (Rule->IgnoreMoveMode && IsMoving(AOther))
    return;
  Integer& Index = ACollided ? CollidedStateIndex : UncollidedStateIndex;
  // The state index is looked up on first use and kept. A name that is not found leaves it at -1,
  // so the next contact looks again.
  if (Index < 0) {
    TXStateMachine* M = GetStateMachine();
    Index = M ? M->IndexOfState(Name) : -1;
    if (Index < 0)
      return;
  }
  // An ended contact with a friend can skip the quarter test through UncollidedFrAlways. In the
  // other cases the quarter is measured with the rule's own FOV.
  if ((!ACollided && Friend && UncollidedFrAlways) || Rule->ceRQ == 5)
    ExecuteStateIndex(Index);
  else if (Rule->ceRQ <= 3 && GetRelativeQuarterExt(AOther, Rule->FOV) == Rule->ceRQ)
    ExecuteStateIndex(Index);
}

// ---- contact queries

Integer TXGameObject::GetCollidedObjectCount() const
{
  return FSpaceChild ? FSpaceChild->GetCollidedCount() : 0;
}

TXGameObject* TXGameObject::GetCollidedObject(Integer AIndex) const
{
  const TXSpaceChild* C = FSpaceChild ? FSpaceChild->GetCollided(AIndex) : nullptr;
  return C ? C->GameObject() : nullptr;
}

bool TXGameObject::IsEnemyInCollisionList() const
{
  // An object without a player has no enemies here and gets false.
  for (Integer I = GetCollidedObjectCount(); I-- > 0;)
    if (const TXGameObject* G = GetCollidedObject(I); G && FPlayer && FPlayer->IsEnemyPlayer(G->Player()))
      return true;
  return false;
}

Integer TXGameObject::GetCollidedFrontFriendsCount()
{
  // Counted on demand and kept until CountContact or SetCollisionRadius sets it back to -1.
  // Quarter 2 means this object's direction points at the friend.
  if (CollidedFrontFriendsCount < 0) {
    CollidedFrontFriendsCount = 0;
    for (Integer I = 0; I < GetCollidedObjectCount(); ++I)
      if (TXGameObject* G = GetCollidedObject(I);
          G && SamePlayerOrFriend(FPlayer, G->Player()) && GetRelativeQuarter(G) == 2)
        ++CollidedFrontFriendsCount;
  }
  return CollidedFrontFriendsCount;
}

Integer TXGameObject::GetCollidedMySTOCount()
{
  if (CollidedMySTOCount < 0) {
    CollidedMySTOCount = 0;
    // While the object is being destroyed its handle is taken as 0, and 0 never matches. Objects
    // whose STOHandle() is 0 are thus not counted.
    const Cardinal Mine = FDestroying ? 0 : Handle();
    for (Integer I = 0; I < GetCollidedObjectCount(); ++I)
      if (const TXGameObject* G = GetCollidedObject(I); G && Mine && G->STOHandle() == Mine)
        ++CollidedMySTOCount;
  }
  return CollidedMySTOCount;
}

Single TXGameObject::GetCollisionRadius()
{
  // The custom sphere applies only to a top-level object with a space child; others report their
  // bounding sphere.
  if (FTopLevel && FSpaceChild)
    return FSpaceChild->CollisionCustomBoundingSphere();
  return GetBoundingSphereRadius();
}

void TXGameObject::SetCollisionRadius(Single ARadius)
{
  // A new radius can change which objects touch, so the cached counts are dropped.
  CollidedFrontFriendsCount = CollidedMySTOCount = -1;
  if (FTopLevel && FSpaceChild)
    FSpaceChild->SetCollisionCustomBoundingSphere(ARadius);
}

Integer TXGameObject::GetCollisionPriority() const
{
  return FSpaceChild ? FSpaceChild->CollisionPriority : 0;
}

void TXGameObject::SetCollisionPriority(Integer AValue)
{
  // Without a space child the value is not kept, and the getter goes on returning 0.
  if (FSpaceChild)
    FSpaceChild->CollisionPriority = AValue;
}

void TXGameObject::DetachSpaceChild(TXSpaceChild* AChild)
{
  // Only the child currently held is detached; a call for another one changes nothing.
  if (!AChild || AChild != FSpaceChild)
    return;
  AChild->OnDestroy = nullptr;
  // The name is cleared only in a record this object owns, because a shared one serves other
  // objects too. With an empty name RunCollisionRule stops early.
  if (TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr; P && FProperties->Owns(P))
    P->CollidedStateName.clear();
  if (AChild->CollisionDetection())
    AChild->SetCollisionDetection(false);
  // The contacts end while FSpaceChild is still set, so the contact queries keep working during
  // the uncollide events. The pointer is cleared as the last step.
  AChild->UncollideAll();
  AChild->CollisionInertia = nullptr;
  DetachRenderPools();
  FSpaceChild = nullptr;
}

// ---- settings

String TXGameObject::GetCollidedStateName() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P ? P->CollidedStateName : String();
}

// Why only an owned record: a shared one is the type's, and the name would change for every object.
void TXGameObject::SetCollidedStateName(const String& AName)
{
  TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr;
  if (!P || !FProperties->Owns(P))
    return;
  P->CollidedStateName = AName;
  // The new name needs a new lookup. An empty name can leave the old index in place, because
  // RunCollisionRule returns on it before the index is used.
  if (!AName.empty())
    CollidedStateIndex = -1;
}

String TXGameObject::GetUncollidedStateName() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P ? P->UncollidedStateName : String();
}

void TXGameObject::SetUncollidedStateName(const String& AName)
{
  TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr;
  if (!P || !FProperties->Owns(P))
    return;
  P->UncollidedStateName = AName;
  if (!AName.empty())
    UncollidedStateIndex = -1;
}

bool TXGameObject::GetRayCastIntersect() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P && P->RayCastIntersect;
}

bool TXGameObject::GetBVRayCastIntersectEnabled() const
{
  const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
  return P && P->BVRayCastIntersect;
}

// ---- relative quarters

Byte TXGameObject::GetRelativeQuarter(TXGameObject* ATarget)
{
  return GetRelativeQuarterExt(ATarget, 90);
}

Byte TXGameObject::GetRelativeQuarterExt(TXGameObject* ATarget, Single AFOV)
{
  // A missing target gives 2, the same answer as a target at the object's own position.
  if (!ATarget)
    return 2;
  const TVector4f& Q = ATarget->Position()->AsVector();
  return GetRelativeQuarterToPoint(AFOV, {Q.X, 0, Q.Z});
}

Byte TXGameObject::GetRelativeQuarterToPoint(Single AFOV, const TVector3f& APoint)
{
  const TVector4f& P = Position()->AsVector();
  // V runs from the point to this object, so a direction that looks at the point gives a negative
  // dot product. Height is left out of it.
  TVector3f V{P.X - APoint.X, 0, P.Z - APoint.Z};
  const Single L = std::hypot(V.X, V.Z);
  // Too close for a usable direction, and the division by L below would fail at 0.
  if (L < 1e-5f)
    return 2;
  V = {V.X / L, 0, V.Z / L};
  TVector3f D = GetTransformedVirtualDirection();
  if (const Single N = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z); N > 0)
    D = {D.X / N, D.Y / N, D.Z / N};
  const Single Dot = D.X * V.X + D.Z * V.Z;
  // AFOV is the full width of quarters 0 and 2, capped at 90, where all four are equally wide.
  // With 60, Half is 30: Dot above 0.866 gives 0, below -0.866 gives 2, and the rest goes to the
  // sides. Facing (0, 0, 1) from the origin, a point at (0, 0, 5) gives Dot -1 and so 2, while one
  // at (5, 0, 0) gives Dot 0, a side value of -1 and so 1.
  const Single Half = std::min(AFOV, 90.0f) / 2;
  if (Dot > std::cos(Half * cContactDegToRad))
    return 0;
  if (Dot < std::cos((180.0f - Half) * cContactDegToRad))
    return 2;
  // The y of d x v picks the side.
  return D.Z * V.X - D.X * V.Z >= 0 ? 3 : 1;
}

// ---- inertia and the collision mesh

void TXGameObject::SetCollisionInertia(bool AOn)
{
  if (!FTopLevel || AOn == CollisionInertiaEnabled)
    return;
  if (!AOn) {
    // The space child holds only a plain pointer to the inertia this object owns, so it is cleared
    // before the object is freed.
    if (FSpaceChild)
      FSpaceChild->CollisionInertia = nullptr;
    FCollisionInertia.reset();
  } else {
    if (!FCollisionInertia)
      FCollisionInertia = std::make_unique<TXCollisionInertia>(this);
    if (FSpaceChild)
      FSpaceChild->CollisionInertia = FCollisionInertia.get();
  }
  CollisionInertiaEnabled = AOn;
}

void TXGameObject::ApplyCollisionBounds(TXSpaceChild* AChild, const TXCollisionMeshProperty& AProperty)
{
  // Called before detection is switched on, so that the first contacts are found with these
  // bounds.
  AChild->SetCollisionBoundingMode(AProperty.BoundingMode);
  AChild->SetCollisionBoundingData(AProperty.BoundingData);
  AChild->SetCollisionBoundingSpace(AProperty.BoundingSpace);
  AChild->SetCollisionCustomBox({AProperty.CustomBoundingAABBMinX, AProperty.CustomBoundingAABBMinY, AProperty.CustomBoundingAABBMinZ},
                                {AProperty.CustomBoundingAABBMaxX, AProperty.CustomBoundingAABBMaxY, AProperty.CustomBoundingAABBMaxZ});
  AChild->SetCollisionCustomBoundingSphere(AProperty.CustomBoundingSphere);
  AChild->SetCollisionUseCustAABBinSP(AProperty.UseCustAABBinSP);
  AChild->CollisionUseCameraColl = AProperty.UseCameraCollision;
  AChild->CollisionUncollideDelta = AProperty.UncollideDelta;
}

void TXGameObject::ApplyCollisionMeshProperty(TXCollisionMeshProperty* AProperty)
{
  if (!AProperty)
    return;
  // Without a space partition or a space child nothing is set up for contacts, but the state
  // indexes and the frame handler below are still updated.
  if (TXSpaceChild* C = GetSpacePartition() ? FSpaceChild : nullptr) {
    C->OnDestroy = [this](TXSpaceChild* AChild) { DetachSpaceChild(AChild); };
    ApplyCollisionBounds(C, *AProperty);
    C->CollisionPriority = AProperty->Priority;
    // Inertia depends on detection: with detection off it is switched off even if CIEnabled is
    // set.
    const bool Inertia = AProperty->Detection && AProperty->CIEnabled;
    // The inertia first, so that the contacts found on switching detection on already push.
    SetCollisionInertia(Inertia);
    if (Inertia && FCollisionInertia)
      FCollisionInertia->LoadSettings(*AProperty);
    C->SetCollisionDetection(AProperty->Detection);
  }
  // The state names may come from a different record now, so both indexes must be looked up again.
  CollidedStateIndex = UncollidedStateIndex = -1;
  if (AProperty->Detection && AProperty->RayCastIntersect && AProperty->RayCastUsingTLF)
    OnFrameChanged = [](TXGameObject* AObject) { AObject->RePlaceStandingObjects(); };
  else
    OnFrameChanged = nullptr;
}

// ---- the world's grid and paths

TXCollisionInterface* TXGameObject::GetOwnCollisionInterface()
{
  // Created on first use. Code that must not create one tests HasOwnCollisionInterface() first, as
  // UpdateCollisionPosition does.
  if (!HasOwnCollisionInterface()) {
    FCollisionInterface = new TXCollisionInterface;
    FCollisionInterface->SetGameObject(this);
    FCollisionInterface->SetWorld(GetWorld());
  }
  return FCollisionInterface;
}

void TXGameObject::ApplyCollisionMaskProperty(TXCollisionMaskProperty* AProperty)
{
  if (!AProperty)
    return;
  // Only top-level objects have a footprint on the grid, so an object that has become a child
  // gives its interface up.
  if (!FTopLevel) {
    FreeOwnCollisionInterface();
    return;
  }
  TXCollisionInterface* I = GetOwnCollisionInterface();
  // Taken out of the world before mask, rotation and layers change. UpdateCollisionPosition places
  // it again, because an interface that is not standing is moved even if its cell is the same.
  I->RemoveFromWorld();
  I->SetWorld(GetWorld());
  I->SetGameObject(this);
  I->SetMask(AProperty->Mask());
  I->SetPriority(AProperty->Priority);
  I->SetNullPriority(AProperty->NullPriority);
  I->SetRotate(AProperty->Rotate);
  I->SetScaleFactor(AProperty->ScaleFactor);
  I->SetTransformMaskOptions(AProperty->TransformMaskOptions);
  I->SetLayerOptions(AProperty->LayerOptions);
  I->SetOptions(AProperty->Options);
  I->SetTestTypeOption(AProperty->TestTypeOption);
  I->SetTestPriorityOption(AProperty->TestPriorityOption);
  I->OnFailed = [](TXCollisionInterface*) {};
}

void TXGameObject::MarkTransformationChanged()
{
  // Skipped during destruction, so that a dying object is not placed on the grid again.
  if (FTopLevel && !FDestroying)
    UpdateCollisionPosition();
  TQVRBaseSceneObject::MarkTransformationChanged();
}

void TXGameObject::UpdateCollisionPosition()
{
  if (!FTopLevel || !HasOwnCollisionInterface() || !FCollisionInterface->World() || !FCollisionInterface->IsActive())
    return;
  TXCollisionInterface* I = FCollisionInterface;
  const TVector4f& P = Position()->AsVector();
  const TXCellPoint Cell = I->World()->WorldToCell({P.X, P.Y, P.Z});
  // If the cell is refused, the footprint keeps its last cell and rotation, and only the failure
  // handler is told.
  if (!I->CanPlaceAt(Cell.X, Cell.Y)) {
    if (I->OnFailed)
      I->OnFailed(I);
    return;
  }
  const Integer RotateBefore = I->Rotate();
  if (I->TransformMaskOptions().Contains(tmoRotate)) {
    const TVector3f D = GetTransformedVirtualDirection();
    const Single L = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
    // acos covers only 0 to 180 degrees, so the sign of D.Z chooses the half. A direction of (0,
    // 0, 1) gives 90 and (0, 0, -1) gives 360 - 90 = 270. A direction of almost no length gives 0
    // here.
    Single Angle = L > 1e-6f ? std::acos(std::clamp(D.X / L, -1.0f, 1.0f)) / cContactDegToRad : 0;
    // The y of d x (1, 0, 0) is d.z: negative turns the other way round.
    if (D.Z < 0)
      Angle = 360 - Angle;
    I->SetRotate(Integer(std::lround(Angle)));
  }
  // The move is made only for a footprint that is not standing, has a new cell or has a new
  // rotation. As the angle is rounded to whole degrees, very small turns usually cause no move.
  if (!I->IsStanding() || I->StandingCell().X != Cell.X || I->StandingCell().Y != Cell.Y || I->Rotate() != RotateBefore)
    I->MoveTo(Cell.X, Cell.Y);
}

bool TXGameObject::RequestPath(const TVector3f& AGoal, const String& AStateName, Integer AFreeRadius, bool AReplace)
{
  TXWorld* World = GetWorld();
  TPathDataThread* Thread = World ? World->PathDataThread() : nullptr;
  // Paths are for top-level objects in a world that has a path thread; for others the answer is
  // false and nothing is queued.
  if (!Thread || FDestroying || !FTopLevel)
    return false;
  TXCollisionInterface* I = GetOwnCollisionInterface();
  // The interface may have just been created or may still belong to another world, and the request
  // must go out with the current one.
  if (I->World() != World)
    I->SetWorld(World);
  const TVector4f& P = Position()->AsVector();
  Thread->AddRequest(I, {P.X, P.Y, P.Z}, false, AStateName, AFreeRadius, 0, 0, AReplace, AGoal);
  // The result tells only whether the request is queued, not whether a path exists.
  return TagPathDataThread() == cPathQueued;
}
