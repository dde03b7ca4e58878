// game_object.cpp - the game object: identity, player, children, properties, progress and states.
#include "game/objects/game_object.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/animation_controller.h"
#include "game/objects/cmds.h"
#include "game/objects/collision.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/object_collection.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/render/pfx.h"
#include "qvrbase/core/aabb.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// The unit's shared defaults: objects compare against them and replace them by their own.
TXCollisionInterface* SharedCollisionInterface()
{
  static TXCollisionInterface* Shared = new TXCollisionInterface;   // kept to the end of the program
  return Shared;
}

// Objects compare their pointer with this one to learn whether they own a track point;
// GetOwnTrackPoint swaps it before movement values are written.
TXTrackPoint* SharedTrackPoint()
{
  static TXTrackPoint* Shared = new TXTrackPoint(nullptr);
  return Shared;
}

TXGameObject* DefaultGameObject = nullptr;

// After the interface and the track point: the default object (whose own construction finds this
// already under way), then the material library.
void MakeSharedDefaults()
{
  static bool Made = false;
  if (Made)
    return;
  Made = true;
  DefaultGameObject = new TXGameObject(nullptr);
  SharedTrackPoint()->SetOwner(DefaultGameObject);
  // SetProperties would ignore this object, which has no player, so the core form is called.
  DefaultGameObject->SetPropertiesCore(XDefaultProperties());
  XDefaultObjectMaterial();
}

// Objects destroyed and waiting for the next safe point.
std::vector<TXGameObject*>& Destroyed()
{
  static std::vector<TXGameObject*> List;
  return List;
}

} // namespace

TXGameObject* XDefaultGameObject()
{
  MakeSharedDefaults();
  return DefaultGameObject;
}

TQVRLibMaterial* XDefaultObjectMaterial()
{
  static TQVRLibMaterial* Material = [] {
    auto* Library = new TQVRMaterialLibrary(nullptr);   // kept to the end of the program
    return Library->Materials()->Add();
  }();
  return Material;
}

void XFreeDestroyedGameObjects()
{
  // Freeing may run destroy states that destroy more objects: take them until none is left.
  auto& List = Destroyed();
  while (!List.empty()) {
    // Taken off the list before the delete: the destructor edits the same list and may append to
    // it, so no iterator may be held across the call.
    TXGameObject* Object = List.back();
    List.pop_back();
    delete Object;
  }
}

Integer XDestroyedGameObjectCount()
{
  return Integer(Destroyed().size());
}

const TMetaClass& TXGameObject::StaticClass()
{
  static const TMetaClass M("TXGameObject", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXGameObject>(), {});
  return M;
}

TXGameObject::TXGameObject(TComponent* AOwner)
    : TQVRBaseSceneObject(AOwner), FTrackPoint(SharedTrackPoint()), FCollisionInterface(SharedCollisionInterface())
{
  SetObjectsSorting(osNone);
  SetVisibilityCulling(vcNone);
  auto Proxy = std::make_unique<TXLODProxyActor>(nullptr);
  FProxy = Proxy.get();
  // Appended through the base class before any other child, so the proxy is child 0; GetChild adds
  // 1 to its index to step over it.
  TQVRBaseSceneObject::AppendChild(Proxy.release());
  FAnimationController = std::make_unique<TXAnimationController>(this);
  BindProxyEvents();
  // Comes last because the first object built triggers the default object's construction through
  // this same constructor.
  MakeSharedDefaults();
}

// The order matters: the destroy state needs the player and the links, the contacts, render pools
// and effects need the player, and the owned parts go last. An object deleted directly, without
// Destroy, still gets its destroy state here.
TXGameObject::~TXGameObject()
{
  // No path result may arrive for the object while it goes.
  if (HasOwnCollisionInterface() && FCollisionInterface->World() && FCollisionInterface->World()->PathDataThread())
    FCollisionInterface->World()->PathDataThread()->CancelRequests(FCollisionInterface);
  // The destroy state runs once, while the object still has its player and its links.
  if (!FDestroyStateRun) {
    // Set before the state runs, so a Destroy called from inside it does not run it again.
    FDestroyStateRun = true;
    const TXStateMachineProperty* P = EnabledStateMachineProperty();
    if (P && P->Active && !P->DestroyStateName.empty() && P->StateMachine()) {
      const bool Was = FDestroying;
      FDestroying = false;   // the machine must accept this one run
      ExecuteState(P->DestroyStateName);
      FDestroying = Was;
    }
  }
  FDestroying = true;
  // No collision rule runs while the object is torn down (the type's shared property keeps its names).
  if (TXCollisionMeshProperty* P = FProperties ? FProperties->CollisionMeshProperty() : nullptr; P && FProperties->Owns(P)) {
    P->CollidedStateName.clear();
    P->UncollidedStateName.clear();
  }
  // The contacts and the render pools end while the object still has its player.
  if (!FTopLevel)
    DetachRenderPools();
  DetachSpaceChild(FSpaceChild);
  FHandle.Reset();
  // Remove the object from the destroyed list (a destroy state may have asked for it again).
  auto& List = Destroyed();
  // Takes out every entry: a destroy state that itself calls Destroy lists the object twice, and
  // an entry left behind would be deleted a second time.
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
  if (auto* Partition = dynamic_cast<TXSpacePartition*>(Parent()))
    Partition->RemoveChild(this, false);
  // An object given a uniq id without being a child of the partition.
  if (FUniqPartition)
    FUniqPartition->ReleaseUniqId(this);
  FreeDecal();
  if (FPlayer && FPlayer->PFXSourceLibrary)
    FPlayer->PFXSourceLibrary->RemoveSourceEffects(this);
  if (FPlayer)
    FPlayer->RemoveGameObject(this);
  FPlayer = nullptr;
  FreeOwnTrackPoint();
  FreeOwnCollisionInterface();
  FCollisionInertia.reset();
  // GetStateMachine looks through FProperties, so the owner link is cut before the set is
  // released.
  if (FProperties)
    if (TXStateMachine* M = GetStateMachine())
      M->SetOwner(nullptr);
  FProperties.reset();
}

// Deletion is deferred: the object is marked and listed, and XFreeDestroyedGameObjects frees it
// later, so pointers on the call stack stay valid until then. A call on an object already marked
// does nothing.
void TXGameObject::Destroy()
{
  if (FDestroying)
    return;
  // The destroy state runs now, while the caller's work may still read the object.
  if (!FDestroyStateRun) {
    FDestroyStateRun = true;
    const TXStateMachineProperty* P = EnabledStateMachineProperty();
    if (P && P->Active && !P->DestroyStateName.empty() && P->StateMachine())
      ExecuteState(P->DestroyStateName);
  }
  FDestroying = true;
  FHandle.Reset();
  // Drops a pending delayed state without running it, unlike a new delay request, which runs it
  // first.
  CancelDelayExecuteState();
  Destroyed().push_back(this);
}

// Destroy, and in addition an immediate exit from the player, the contacts and the scene tree; the
// memory still waits for XFreeDestroyedGameObjects.
void TXGameObject::DestroyDetached()
{
  if (FDestroying)
    return;
  Destroy();
  if (!FDestroying)
    return;
  if (FPlayer) {
    if (FPlayer->PFXSourceLibrary)
      FPlayer->PFXSourceLibrary->RemoveSourceEffects(this);
    FPlayer->RemoveGameObject(this);
    // Cleared so that the destructor does not remove the object from the player again.
    FPlayer = nullptr;
  } else if (FGroup)
    FGroup->RemoveMember(this);
  DetachSpaceChild(FSpaceChild);
  if (Parent())
    Reparent(nullptr);
}

// ---- identity

TXMainProperty* TXGameObject::EnabledMainProperty() const
{
  // Null for an empty slot and for a disabled property alike, which makes the getters below answer
  // an empty string, 0 or false.
  TXMainProperty* P = FProperties ? FProperties->MainProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

String TXGameObject::GetBaseName() const
{
  const TXMainProperty* P = EnabledMainProperty();
  return P ? P->BaseName : String();
}

String TXGameObject::GetRaceName() const
{
  const TXMainProperty* P = EnabledMainProperty();
  return P ? P->RaceName : String();
}

String TXGameObject::GetCustomName() const
{
  const TXMainProperty* P = EnabledMainProperty();
  return P ? P->CustomName : String();
}

// A static property is not written. A disabled one takes the name, yet GetCustomName keeps
// answering an empty string until it is enabled.
void TXGameObject::SetCustomName(const String& AValue)
{
  if (TXMainProperty* P = FProperties ? FProperties->MainProperty() : nullptr; P && !P->Static)
    P->CustomName = AValue;
}

Integer TXGameObject::GetPriority() const
{
  const TXMainProperty* P = EnabledMainProperty();
  return P ? P->Priority : 0;
}

bool TXGameObject::GetPlayableObject() const
{
  const TXMainProperty* P = EnabledMainProperty();
  return P && P->PlayableObject;
}

void TXGameObject::SetPlayableObject(bool AValue)
{
  if (TXMainProperty* P = FProperties ? FProperties->MainProperty() : nullptr; P && !P->Static)
    P->PlayableObject = AValue;
}

String TXGameObject::GetInfoText()
{
  return GetBaseName() + ":" + GetCustomName();
}

bool TXGameObject::IsBlended() { return FProxy->IsBlended(); }

TVector4f TXGameObject::GetUnscaledDimensions() { return FProxy->GetUnscaledDimensions(); }

bool TXGameObject::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  return FProxy->IntersectRay(AStart, AVector, APoint, ANormal);
}

// Joins the proxy's box with the boxes of the child objects, each found by recursion and moved by
// the child's local matrix. A proxy from -1 to 1 on X and an equal child shifted by 3 give -1 to
// 4.
TAABB TXGameObject::GetUnscaledAxisAlignedBox()
{
  TAABB Box = FProxy->GetExtents();
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I)) {
      TAABB ChildBox = C->GetUnscaledAxisAlignedBox();
      AABBTransform(ChildBox, C->GetLocalMatrix());
      AABBUnion(Box, ChildBox);
    }
  return Box;
}

TAABB TXGameObject::GetAxisAlignedBox()
{
  TAABB Box = GetUnscaledAxisAlignedBox();
  // Rotation and scale are applied but not the translation, so the box stays relative to the
  // object's position.
  AABBTransformNoTranslation(Box, GetLocalMatrix());
  return Box;
}

String TXGameObject::GetPlayerName() const
{
  return FPlayer ? FPlayer->Name : String();
}

String TXGameObject::GetGroupName() const
{
  return FGroup ? FGroup->Name : String();
}

// ---- player and world

void TXGameObject::SetPlayer(TXPlayer* APlayer)
{
  if (APlayer == FPlayer)
    return;
  if (FPlayer)
    FPlayer->RemoveGameObject(this);
  FPlayer = APlayer;
  CollidedMySTOCount = CollidedFrontFriendsCount = -1;
  // Without properties the object gets the player pointer only and is not filed with the player.
  if (!FPlayer || !FProperties)
    return;
  if (TXMainProperty* P = FProperties->MainProperty(); P && !P->Static) {
    P->PlayerName = FPlayer->Name;
    P->PlayerID = FPlayer->GetPlayerIndex();
  }
  if (FTopLevel)
    FPlayer->AddGameObject(this);
}

void TXGameObject::SetPlayerByName(const String& AName)
{
  if (TXPlayer* P = FPlayer ? FPlayer->FindPlayerByName(AName) : nullptr)
    SetPlayer(P);
}

// The lookups from here to GetLightShader go through FPlayer and answer null without one.
TXRaces* TXGameObject::GetRaces() const { return FPlayer ? FPlayer->GetRaces() : nullptr; }

TXRace* TXGameObject::GetRace() const
{
  TXRaces* Races = GetRaces();
  return Races ? Races->RaceByName(GetRaceName()) : nullptr;
}

TXLODActorLibrary* TXGameObject::GetLODActorLibrary() const
{
  TXRaces* Races = GetRaces();
  return Races ? Races->LODActorLibrary() : nullptr;
}

TXSpacePartition* TXGameObject::GetSpacePartition() const { return FPlayer ? FPlayer->GetSpacePartition() : nullptr; }
TXWorld* TXGameObject::GetWorld() const { return FPlayer ? FPlayer->GetWorld() : nullptr; }
TXDateTimeManager* TXGameObject::GetDateTimeManager() const { return FPlayer ? FPlayer->GetDateTimeManager() : nullptr; }
TXTerrain* TXGameObject::GetTerrain() const { return FPlayer ? FPlayer->GetTerrain() : nullptr; }

TComponent* TXGameObject::GetProject() const
{
  return FPlayer && FPlayer->Players() ? FPlayer->Players()->Project() : nullptr;
}

TXLightShaderInterface* TXGameObject::GetLightShader() const
{
  const TXSpacePartition* Partition = GetSpacePartition();
  return Partition && Partition->Shading ? Partition->Shading->LightShader() : nullptr;
}

TXCmds* TXGameObject::GetCmds() const
{
  TXCmdsProperty* P = FProperties ? FProperties->CmdsProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P->Cmds() : nullptr;
}

// ---- state machine

TXStateMachineProperty* TXGameObject::EnabledStateMachineProperty() const
{
  TXStateMachineProperty* P = FProperties ? FProperties->StateMachineProperty() : nullptr;
  return TXProperties::IsPropertyEnabled(P) ? P : nullptr;
}

TXStateMachine* TXGameObject::GetStateMachine() const
{
  const TXStateMachineProperty* P = EnabledStateMachineProperty();
  return P ? P->StateMachine() : nullptr;
}

bool TXGameObject::GetStateMachineEnabled() const { return EnabledStateMachineProperty() != nullptr; }

// Reads the slot without asking whether the property is enabled, so true here does not mean the
// machine can run: GetStateMachine gives null for a disabled one.
bool TXGameObject::GetStateMachineActive() const
{
  const TXStateMachineProperty* P = FProperties ? FProperties->StateMachineProperty() : nullptr;
  return P && P->Active;
}

Integer TXGameObject::GetStateMachineInterval() const
{
  const TXStateMachineProperty* P = FProperties ? FProperties->StateMachineProperty() : nullptr;
  return P ? P->StateMachineInterval : 0;
}

String TXGameObject::GetCurrentStateName() const
{
  const TXStateMachine* M = GetStateMachine();
  return M ? M->GetCurrentStateName() : String();
}

bool TXGameObject::TicksInSection() const
{
  const TXStateMachineProperty* P = EnabledStateMachineProperty();
  // With smpoAlways an inactive machine counts too; smpoActive asks for Active, and other options
  // answer false.
  return P && (P->StateMachineProgressOption == smpoAlways || (P->StateMachineProgressOption == smpoActive && P->Active));
}

void TXGameObject::RefileAtPlayer()
{
  // Adding again files the object in the section of its interval now.
  if (FTopLevel && FPlayer)
    FPlayer->AddGameObject(this);
}

TXStateMachineProperty* TXGameObject::WritableStateMachineProperty() const
{
  TXStateMachineProperty* P = FProperties ? FProperties->StateMachineProperty() : nullptr;
  return P && !P->Static ? P : nullptr;
}

void TXGameObject::SetStateMachineActive(bool AValue)
{
  // TicksInSection depends on Active, so the object is filed again after the change. A static
  // property is not written and nothing is refiled.
  if (TXStateMachineProperty* P = WritableStateMachineProperty()) {
    P->Active = AValue;
    RefileAtPlayer();
  }
}

void TXGameObject::SetStateMachineInterval(Integer AValue)
{
  if (TXStateMachineProperty* P = WritableStateMachineProperty()) {
    P->StateMachineInterval = AValue;
    RefileAtPlayer();
  }
}

// Leaves the object filed where it is and raises the player's update flag instead, where
// SetStateMachineInterval files it again at once.
void TXGameObject::SetStateMachineIntervalDeferred(Integer AValue)
{
  if (TXStateMachineProperty* P = WritableStateMachineProperty()) {
    P->StateMachineInterval = AValue;
    if (FTopLevel && FPlayer)
      FPlayer->SetUpdateSection(true);
  }
}

void TXGameObject::SetStatesTag(Integer ATag)
{
  if (ATag == FStatesTag)
    return;
  SetChangeFlags(FChangeFlags | cgoStatesTagForce | cgoChanged);
  FStatesTag = ATag;
}

// The partition hears of a change once, when cgoChanged goes from clear to set. While the bit
// stays set, more flags can be added without another notice; clearing it arms the next one.
void TXGameObject::SetChangeFlags(Byte AFlags)
{
  const bool Changed = (AFlags & cgoChanged) && !(FChangeFlags & cgoChanged);
  FChangeFlags = AFlags;
  if (Changed && FUniqPartition)
    FUniqPartition->NoteChanged(this);
}

void TXGameObject::SetSTOHandle(Cardinal AHandle)
{
  if (AHandle == FSTOHandle)
    return;
  SetChangeFlags(FChangeFlags | cgoSTOChanged | cgoChanged);
  FSTOHandle = AHandle;
}

// Kept as a handle, not a pointer: the other object resets its handle in Destroy, while its
// address would dangle after the deletion.
TXGameObject* TXGameObject::CollidedObject() const
{
  return static_cast<TXGameObject*>(XHandles().Resolve(FCollidedObject, &XHandleClassGameObject));
}

void TXGameObject::SetCollidedObject(TXGameObject* AObject)
{
  FCollidedObject = AObject ? AObject->Handle() : 0;
}

// ---- actor

TXLODActor* TXGameObject::GetLODActor() const { return FProxy->Master(); }

void TXGameObject::SetLODActor(TXLODActor* AActor)
{
  // Why no style bit: the object styles have no blended-drawing flag (bit 2 is osIgnoreDepthBuffer)
  // and the actor keeps none; IsBlended asks the proxy instead.
  FProxy->SetMaster(AActor);
}

// A missing library or an unknown name gives a null item, and SetLODActorItem then answers false
// and keeps the present actor.
bool TXGameObject::SetLODActorName(const String& AName)
{
  TXLODActorLibrary* Library = GetLODActorLibrary();
  return SetLODActorItem(Library ? Library->FindByName(AName) : nullptr);
}

bool TXGameObject::SetLODActorIndex(Integer AIndex)
{
  TXLODActorLibrary* Library = GetLODActorLibrary();
  return SetLODActorItem(Library ? Library->GetItem(AIndex) : nullptr);
}

bool TXGameObject::SetLODActorItem(TXLODActorLibItem* AItem)
{
  if (!AItem)
    return false;
  if (!AItem->LODActorLoaded())
    AItem->SetLODActorLoaded(true);
  FProxy->CommitQueuedAnimation();
  // The proxy keeps its material, frames, blend, delta and mode across the change of master.
  SetLODActor(AItem->LODActor());
  AttachRenderPools();
  return true;
}

String TXGameObject::GetLODActorName() const
{
  const TXLODActor* A = GetLODActor();
  return A ? A->LibActorName : String();
}

Integer TXGameObject::GetActorIndex() const { return FProxy->ActorIndex(); }

void TXGameObject::SetActorIndex(Integer AIndex)
{
  FProxy->SetActorIndex(AIndex);
  MarkStructureChanged();
}

Integer TXGameObject::GetMaterialIndex() const { return FProxy->MaterialIndex(); }

String TXGameObject::GetActorName() const { return FProxy->GetActorName(); }

void TXGameObject::SetActorName(const String& AName)
{
  // The automatic children depend on the mesh variant, so they are applied after the name has been
  // given to the proxy.
  FProxy->SetActorName(AName);
  if (FProperties)
    ApplyAutoChildren(FProperties->AutoChildrenProperty());
  MarkStructureChanged();
}

// The handlers capture this and test FDestroying, directly or in FrameEvent, so an object marked
// for destruction takes no more events from the proxy or the controller.
void TXGameObject::BindProxyEvents()
{
  FProxy->OnFrameChanged = [this](TXLODProxyActor*) { FrameEvent(OnStateFrameChanged, OnFrameChanged); };
  FProxy->OnEndFrameReached = [this](TXLODProxyActor*) {
    FrameEvent(OnStateEndFrameReached, OnEndFrameReached);
    if (!FDestroying)
      FAnimationController->CycleEnded();
  };
  // The end of a cycle is the animation event that chooses a walking preset's next step; a handled
  // event skips the controller's own step.
  FAnimationController->SetOnAnimationEvent([this](TXAnimationController*, bool& AHandled) {
    if (!FDestroying && HasOwnTrackPoint() && FTrackPoint->PresetEventsInstalled())
      AHandled = FTrackPoint->OwnerAnimationEvent();
  });
  FProxy->OnStartFrameReached = [this](TXLODProxyActor*) { FrameEvent(OnStateStartFrameReached, OnStartFrameReached); };
  FProxy->OnMasterChanged = [this](TXLODProxyActor*, TXLODActor*) {
    if (!FDestroying)
      ProxyMasterChanged();
  };
}

void TXGameObject::FrameEvent(const String& AState, const std::function<void(TXGameObject*)>& AHandler)
{
  if (FDestroying)
    return;
  if (!AState.empty())
    ExecuteState(AState);
  // The state may have destroyed the object: the handler runs only for a live one.
  if (AHandler && !FDestroying)
    AHandler(this);
}

// ---- children

TXGameObject* TXGameObject::GetChild(Integer AIndex) const
{
  // AIndex leaves out the proxy: 0 reads base child 1. A child that is not a game object gives
  // null too, which is why the loops over children test the result.
  if (AIndex < 0 || AIndex >= GetChildCount())
    return nullptr;
  return dynamic_cast<TXGameObject*>(TQVRBaseSceneObject::GetChild(AIndex + 1));
}

// Looks at direct children only, ignoring case, and returns the first match. An empty ARaceName
// accepts any race.
TXGameObject* TXGameObject::FindChildByBaseName(const String& ARaceName, const String& ABaseName) const
{
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I);
        C && SameText(C->GetBaseName(), ABaseName) && (ARaceName.empty() || SameText(C->GetRaceName(), ARaceName)))
      return C;
  return nullptr;
}

TXGameObject* TXGameObject::FindChildByCustomName(const String& AName) const
{
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I); C && SameText(C->GetCustomName(), AName))
      return C;
  return nullptr;
}

TXGameObject* TXGameObject::GetTopParent()
{
  TXGameObject* Top = this;
  // Stops at the first parent that is not a game object, so an object directly in the partition is
  // its own top.
  while (auto* P = dynamic_cast<TXGameObject*>(Top->Parent()))
    Top = P;
  return Top;
}

namespace {

// Rebuilds the local matrices of the child objects under AObject; false when one is not the identity.
bool ChildMatricesIdentity(const TXGameObject* AObject)
{
  bool All = true;
  for (Integer I = 0; I < AObject->GetChildCount(); ++I)
    if (TXGameObject* C = AObject->GetChild(I)) {
      C->RebuildLocalMatrix();
      // All stands last so that one failed sibling does not keep the later ones from being
      // rebuilt.
      All = IsIdentityMatrix(C->GetLocalMatrix()) && ChildMatricesIdentity(C) && All;
    }
  return All;
}

} // namespace

void TXGameObject::UpdateChildrenSharing()
{
  // True when no child object below has a transform of its own; a single moved grandchild turns it
  // off.
  SetChildrenIgnoreTransform(ChildMatricesIdentity(this));
}

bool TXGameObject::RefreshChildrenIgnoreTransform()
{
  TXGameObject* Top = FTopLevel ? this : GetTopParent();
  Top->UpdateChildrenSharing();
  return Top->ChildrenIgnoreTransform();
}

// Appending first makes the child non-top-level. The actor is given before the setup because
// ApplyAutoChildren looks for the mesh variant on it. Without AWithPlayer the pointer is set bare,
// skipping the counter resets of SetPlayer.
TXGameObject* TXGameObject::MakeChildOf(TXObjectItem* AItem, bool AWithPlayer)
{
  auto* Child = new TXGameObject(nullptr);
  AppendChild(Child);
  TXLODActorLibrary* Library = GetLODActorLibrary();
  const TXActorProperty* A = AItem->Properties() ? AItem->Properties()->ActorProperty() : nullptr;
  if (TXLODActorLibItem* L = Library && A ? Library->FindByName(A->LODActorName) : nullptr)
    Child->SetLODActor(L->LODActor());
  if (AWithPlayer)
    Child->SetPlayer(FPlayer);
  else
    Child->FPlayer = FPlayer;
  return Child;
}

// Null when the race, the item, this object's player or its properties are missing. The new child
// is placed at the parent's origin and belongs to the parent's tree.
TXGameObject* TXGameObject::AddChildObject(const String& ARaceName, const String& ABaseName, const TXSetupOverrides& AOverrides)
{
  TXRaces* Races = GetRaces();
  if (!Races || !HasPlayerAndProperties())
    return nullptr;
  TXRace* Race = Races->RaceByName(ARaceName);
  TXObjectItem* Item = Race ? Race->FindObjectByBaseName(ABaseName) : nullptr;
  if (!Item)
    return nullptr;
  TXGameObject* Child = MakeChildOf(Item, true);
  Child->SetupFromProperties(Item->Properties(), {0, 0, 0}, AOverrides);
  return Child;
}

TXGameObject* TXGameObject::AddNewChildByName(const String& ARaceName, const String& ABaseName)
{
  TXRaces* Races = GetRaces();
  TXRace* Race = Races ? Races->RaceByName(ARaceName) : nullptr;
  TXObjectItem* Item = Race ? Race->FindObjectByBaseName(ABaseName) : nullptr;
  if (!Item)
    return nullptr;
  TXGameObject* Child = MakeChildOf(Item, false);
  Child->SetupFromProperties(Item->Properties(), {0, 0, 0});
  return Child;
}

void TXGameObject::FreeChildObjects()
{
  // From the last down to 1, so a removal does not shift the children still to come: with a count
  // of 4 it visits 3, 2 and 1, and leaves child 0, the proxy.
  for (Integer I = Count(); I-- > 1;) {
    TQVRBaseSceneObject* C = TQVRBaseSceneObject::GetChild(I);
    if (C == FProxy)
      continue;
    TQVRBaseSceneObject::RemoveChild(C, false);
    delete C;
  }
}

void TXGameObject::AppendChild(TQVRBaseSceneObject* AChild)
{
  InsertChild(Count(), AChild);
}

void TXGameObject::InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild)
{
  if (!AChild)
    return;
  AChild->SetShareParentMatrix(true);
  if (AIndex >= Count())
    TQVRBaseSceneObject::AppendChild(AChild);
  else
    TQVRBaseSceneObject::InsertChild(AIndex, AChild);
  auto* G = dynamic_cast<TXGameObject*>(AChild);
  if (!G)
    return;
  // A joining game object loses its local placement and sits exactly on the parent until it is
  // moved.
  G->LoadLocalMatrix(TMatrix4f{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
  // True for an object that was set up before; a fresh one from MakeChildOf has no properties yet
  // and gets its player there.
  if (G->HasPlayerAndProperties()) {
    G->StartFrameAnimation(G->FProxy->GetAnimationName(), false, true);
    G->SetPlayer(FPlayer);
  }
  // From now on Advance and ProgressInSection skip its own work, which ProgressAsChild does
  // instead.
  G->FTopLevel = false;
}

// ---- track point and collision interface

bool TXGameObject::HasOwnTrackPoint() const { return FTrackPoint != SharedTrackPoint(); }

// Replaces the shared track point on first need with a newly constructed one, not with a copy of
// the shared values.
TXTrackPoint* TXGameObject::GetOwnTrackPoint()
{
  if (!HasOwnTrackPoint())
    FTrackPoint = new TXTrackPoint(this);
  return FTrackPoint;
}

void TXGameObject::AssignTrackPointFromParent()
{
  const auto* Parent = dynamic_cast<const TXGameObject*>(this->Parent());
  if (!Parent)
    return;
  // The child mirrors the parent: a parent on the shared track point makes the child give up its
  // own.
  if (Parent->HasOwnTrackPoint())
    GetOwnTrackPoint()->Assign(*Parent->TrackPoint());
  else
    FreeOwnTrackPoint();
}

void TXGameObject::FreeOwnTrackPoint()
{
  if (HasOwnTrackPoint())
    delete FTrackPoint;
  // Back to the shared one, so FTrackPoint is not left dangling or null.
  FTrackPoint = SharedTrackPoint();
}

bool TXGameObject::HasOwnCollisionInterface() const { return FCollisionInterface != SharedCollisionInterface(); }

void TXGameObject::FreeOwnCollisionInterface()
{
  if (HasOwnCollisionInterface()) {
    // Requests are known by the interface's address, so they are cancelled before that address is
    // freed.
    if (FCollisionInterface->World() && FCollisionInterface->World()->PathDataThread())
      FCollisionInterface->World()->PathDataThread()->CancelRequests(FCollisionInterface);
    delete FCollisionInterface;
  }
  FCollisionInterface = SharedCollisionInterface();
}

TXTrackPoint* TXGameObject::TopLevelTrackPoint()
{
  // A child is carried by its parent, so it drops its own track point, and the null makes the
  // callers skip the property.
  if (!FTopLevel) {
    FreeOwnTrackPoint();
    return nullptr;
  }
  return GetOwnTrackPoint();
}

TXTrackPointSink* TXGameObject::PathTrackPoint()
{
  return GetOwnTrackPoint();
}

void TXGameObject::TurnHeading(Single AAngle)
{
  // The direction and up turn about the world's vertical, x towards z for a positive angle.
  // Why not up about direction: objects stand up vertical, so that would tip them onto their side.
  const Single A = AAngle * 3.14159265358979f / 180.0f;
  const Single C = std::cos(A), S = std::sin(A);
  auto Turn = [C, S](TQVRCoordinates* ACoords) {
    TVector4f V = ACoords->AsVector();
    // Both results are worked out before either is stored, as each needs the old X and Z. A turn
    // of 90 degrees takes (1, 0, 0) to (0, 0, 1).
    const Single X = V.X * C - V.Z * S, Z = V.X * S + V.Z * C;
    V.X = X;
    V.Z = Z;
    ACoords->SetVector4NoNotify(V);
  };
  Turn(Direction());
  Turn(Up());
  OrientationChanged = true;
  // One notice for both vectors, which were written silently, so nothing reacts to a turned
  // direction with an old up.
  MarkTransformationChanged();
}

void TXGameObject::TrackPointMoved()
{
  // The footprint follows once, below, after the ground and turn follow-ups.
  TQVRBaseSceneObject::MarkTransformationChanged();
  const TVector4f& P = Position()->AsVector();
  // A NaN or infinite coordinate stops here, before it can reach the sectors and the footprint.
  if (!std::isfinite(P.X) || !std::isfinite(P.Y) || !std::isfinite(P.Z))
    return;
  ApplyPositionFollowUps();
  UpdateDecalPosition();
  if (FCollisionInertia)
    FCollisionInertia->UpdateMoveDirection();
  if (FSpaceChild && FTopLevel)
    FSpaceChild->UpdateSectors();
  if (!FDestroying)
    UpdateCollisionPosition();
}

// ---- properties

void TXGameObject::SetProperties(TXProperties* ASet)
{
  if (FPlayer)
    SetPropertiesCore(ASet);
}

void TXGameObject::SetPropertiesCore(TXProperties* ASet)
{
  if (!ASet) {
    FProperties.reset();
    return;
  }
  // A set already held stays the same object and gets a new owner set, so pointers to it remain
  // valid.
  if (FProperties)
    FProperties->SetOwner(ASet);
  else
    FProperties = std::make_unique<TXProperties>(ASet);
  ApplyFlatProperties();
}

void TXGameObject::ApplyFlatProperties()
{
  // Actor, material, scale, direction, dispersion, children and decal are not here:
  // SetupFromProperties applies them, where an override may take their place.
  for (TXPropertySlot S : {psMain, psDebug, psDesign, psString, psStateMachine, psMove, psRotate, psCollisionMask,
                           psSound, psPFX, psFrameAnimation, psOffset, psSelection, psCmds, psCollisionMesh})
    ApplyProperty(FProperties->Slot(S));
}

// Does nothing without a player. Otherwise it places the object, applies the properties with
// overrides in front, gets a uniq id from a partition parent and runs the starting states. The
// actor goes first because the automatic children are chosen by its mesh index.
void TXGameObject::SetupFromProperties(TXProperties* ASet, const TVector3f& APosition, const TXSetupOverrides& AOverrides)
{
  if (!FPlayer)
    return;
  struct TSetupScope
  {
    // The guard puts the old value back on the early return below as well, and keeps the flag set
    // through a nested setup.
    bool& Flag;
    const bool Was;
    explicit TSetupScope(bool& AFlag) : Flag(AFlag), Was(AFlag) { Flag = true; }
    ~TSetupScope() { Flag = Was; }
  } Scope(FSettingUp);
  // Movement is stepped by the time since this value, so a stale one would make the first progress
  // a huge step.
  LastProgressTime = FPlayer->GetNewTime();
  FTopLevel = !dynamic_cast<TXGameObject*>(Parent());
  if (FTopLevel) {
    if (FSpaceChild)
      FSpaceChild->OnDestroy = [this](TXSpaceChild* AChild) { DetachSpaceChild(AChild); };
    SetChildrenIgnoreTransform(true);
  }
  const Single W = Position()->W();
  // A W of 0 would make the position transform like a direction, so it is replaced by 1.
  Position()->SetVector4NoNotify({APosition.X, APosition.Y, APosition.Z, W == 0 ? 1.0f : W});
  MarkTransformationChanged();
  // Passing the object's own set runs the setup again without making the set its own owner.
  if (FProperties.get() != ASet)
    SetProperties(ASet);
  if (!FProperties)
    return;
  auto Or = [](TXBaseProperty* AOverride, TXBaseProperty* AOwn) { return AOverride ? AOverride : AOwn; };
  ApplyProperty(Or(AOverrides.Actor, FProperties->ActorProperty()));
  ApplyProperty(Or(AOverrides.Material, FProperties->MaterialProperty()));
  ApplyProperty(Or(AOverrides.Scale, FProperties->ScaleProperty()));
  ApplyProperty(Or(AOverrides.DirectionUp, FProperties->DirectionUpProperty()));
  ApplyProperty(Or(AOverrides.Dispersion, FProperties->DispersitionProperty()));
  ApplyProperty(Or(AOverrides.AutoChildren, FProperties->AutoChildrenProperty()));
  ApplyProperty(Or(AOverrides.Decal, FProperties->DecalProperty()));
  ApplyFrameAnimationProperty(FProperties->FrameAnimationProperty());
  // A controller still without cycles takes the animations library's own list.
  if (!FAnimationController->CyclesList())
    if (TXAnimationsLibrary* L = FPlayer->AnimationsLibrary)
      FAnimationController->SetCyclesList(L->OwnList());
  if (FTopLevel)
    if (TXSpacePartition* Partition = dynamic_cast<TXSpacePartition*>(Parent()))
      Partition->MakeUniqId(this);
  if (TXStateMachineProperty* P = EnabledStateMachineProperty(); P && P->Active && P->StateMachine()) {
    P->StateMachine()->CompileStates();
    // In edit mode a named design-time state stands in for both default states; without one the
    // defaults run there too.
    if (FPlayer->InEditMode() && !P->DesignTimeInitStateName.empty())
      ExecuteState(P->DesignTimeInitStateName);
    else {
      if (!P->DefaultInitStateName.empty())
        ExecuteState(P->DefaultInitStateName);
      // Only switched to, so it first runs at a later tick, while the init state was executed at
      // once. That state may have destroyed the object.
      if (!FDestroying && !P->DefaultRunStateName.empty())
        SwitchToState(P->DefaultRunStateName);
    }
  }
  OrientationChanged = true;
  TrackPointMoved();
  // After the init state, which may have changed the actor or its material.
  if (!FDestroying)
    AttachRenderPools();
  FProxy->SetBlendFrames(-1, -1, -1);
  FProxy->ClearQueuedAnimation();
}

void TXGameObject::ApplyActorProperty(TXActorProperty* AProperty)
{
  // The object's own property is tested, not AProperty, which may be an override: an override
  // cannot switch on a disabled property.
  if (!AProperty || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->ActorProperty()))
    return;
  SetLODActorName(AProperty->LODActorName);
  FProxy->SetActorIndex(0);
  FProxy->SetActorName(AProperty->DefaultMeshName);
  if (!AProperty->RandomMeshName)
    return;
  std::vector<Integer> Useable;
  for (Integer I = 0; I < AProperty->CountUseableMeshes(); ++I)
    if (AProperty->GetUseable(I))
      Useable.push_back(I);
  // With meshes 0, 2 and 5 useable, Random(3) picks a place in the list, and 1 means mesh 2. With
  // none useable the default mesh stays.
  if (!Useable.empty())
    FProxy->SetActorIndex(Useable[size_t(Random(Integer(Useable.size())))]);
}

void TXGameObject::ApplyScaleProperty(TXScaleProperty* AProperty)
{
  if (!AProperty || !FTopLevel || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->ScaleProperty()))
    return;
  Single Factor = AProperty->DefaultScaleFactor;
  // The limits may come in either order: 1.5 and 0.5 give a factor from 0.5 up to 1.5. Equal
  // limits leave the default factor.
  if (AProperty->RandomScale && AProperty->MinScaleFactor != AProperty->MaxScaleFactor)
    Factor = std::min(AProperty->MinScaleFactor, AProperty->MaxScaleFactor) +
             Single(Random()) * std::fabs(AProperty->MaxScaleFactor - AProperty->MinScaleFactor);
  const TVector3f& S = AProperty->DefaultScale;
  Scale()->SetVector4NoNotify({S.X * Factor, S.Y * Factor, S.Z * Factor, 0});
  HandleCoordinateChange(Scale());
}

void TXGameObject::ApplyDirectionUpProperty(TXDirectionUpProperty* AProperty)
{
  if (!AProperty || !FTopLevel || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->DirectionUpProperty()))
    return;
  Direction()->SetVector4NoNotify(AProperty->DefaultDirection);
  Up()->SetVector4NoNotify(AProperty->DefaultUp);
  MarkTransformationChanged();
  auto Angle = [](bool ARandom, Single ADefault, Single ADelta) {
    if (!ARandom)
      return Integer(std::nearbyint(ADefault));
    Integer A = Random(360);
    const Integer Delta = Integer(std::nearbyint(ADelta));
    // Cuts a random angle down to a multiple of the step: 137 with a step of 45 gives 135. A step
    // rounding to 0 leaves the angle as drawn, which also avoids a division by zero.
    if (Delta >= 1)
      A = A / Delta * Delta;
    return A;
  };
  const Integer Pitch = Angle(AProperty->RandomPitchAngle, AProperty->DefaultPitchAngle, AProperty->DeltaPitchAngle);
  const Integer Roll = Angle(AProperty->RandomRollAngle, AProperty->DefaultRollAngle, AProperty->DeltaRollAngle);
  const Integer TurnA = Angle(AProperty->RandomTurnAngle, AProperty->DefaultTurnAngle, AProperty->DeltaTurnAngle);
  if (Pitch != 0)
    SetPitchAngle(Single(Pitch));
  if (Roll != 0)
    SetRollAngle(Single(Roll));
  if (TurnA != 0)
    SetTurnAngle(Single(TurnA));
  OrientationChanged = true;
}

void TXGameObject::ApplyDispersitionProperty(TXDispersitionProperty* AProperty)
{
  if (!AProperty || !FTopLevel || AProperty->MaxDispersition <= 0 || !FProperties ||
      !TXProperties::IsPropertyEnabled(FProperties->DispersitionProperty()))
    return;
  // Whole degrees below the maximum: 10 gives 0 to 9.
  const Single Tilt = AProperty->RandomDispersition ? Single(Random(Integer(std::nearbyint(AProperty->MaxDispersition))))
                                                    : AProperty->DefaultDispersition;
  const Single Azimuth = Single(Random() * 2 * 3.14159265358979);
  // The up vector tilted by the angle towards the azimuth's side between direction and side.
  const TVector4f U = Up()->AsVector(), D = Direction()->AsVector();
  // S is square to up and direction. A tilt of 0 returns up unchanged, and 90 with an azimuth of 0
  // returns the direction; unit, perpendicular inputs give a unit result.
  const TVector3f S{U.Y * D.Z - U.Z * D.Y, U.Z * D.X - U.X * D.Z, U.X * D.Y - U.Y * D.X};
  const Single T = Tilt * 3.14159265358979f / 180.0f;
  const Single Cs = std::cos(Azimuth), Sn = std::sin(Azimuth);
  TVector4f N{U.X * std::cos(T) + (D.X * Cs + S.X * Sn) * std::sin(T), U.Y * std::cos(T) + (D.Y * Cs + S.Y * Sn) * std::sin(T),
              U.Z * std::cos(T) + (D.Z * Cs + S.Z * Sn) * std::sin(T), 0};
  Up()->SetVector(N.X, N.Y, N.Z);
  OrientationChanged = true;
}

void TXGameObject::ApplyAutoChildren(TXAutoChildrenProperty* AProperty)
{
  if (!AProperty || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->AutoChildrenProperty()))
    return;
  const TXMeshChildrenProperty* Mesh = AProperty->GetMesh(FProxy->ActorIndex());
  // A mesh without entries keeps the children it finds; with entries, the child objects present
  // are freed first, including those added in other ways.
  if (!Mesh || Mesh->GetChildCount() == 0)
    return;
  FreeChildObjects();
  TXRaces* Races = GetRaces();
  for (Integer I = 0; I < Mesh->GetChildCount() && !FDestroying; ++I) {
    const TXChildProperty* Entry = Mesh->GetChild(I);
    if (!Races)
      continue;
    // An entry that is not required gets an even chance, Random(2) being 0 or 1.
    if (Entry->Option != achildRequered && Random(2) != 1)
      continue;
    if (Entry->Option == achildDisabled)
      continue;
    TXRace* Race = Races->RaceByName(Entry->RaceName);
    TXObjectItem* Item = Race ? Race->FindObjectByBaseName(Entry->BaseName) : nullptr;
    if (!Item || !Item->Properties())
      continue;
    TXGameObject* Child = MakeChildOf(Item, true);
    String MeshName = Entry->DefaultMeshName;
    if (Entry->RandomMeshName && Entry->Mesh.Count() > 0)
      MeshName = Entry->Mesh[Random(Entry->Mesh.Count())];
    std::unique_ptr<TXActorProperty> ActorOverride;
    if (const TXActorProperty* A = Item->Properties()->ActorProperty()) {
      // A private copy, so that the type's shared property is not changed. Random choice is off
      // because the mesh is already drawn and ApplyActorProperty must take exactly this name.
      ActorOverride = std::make_unique<TXActorProperty>(nullptr);
      ActorOverride->Assign(A);
      ActorOverride->RandomMeshName = false;
      ActorOverride->DefaultMeshName = MeshName;
    }
    // The entry's material, in the entry of the variant of that mesh.
    std::unique_ptr<TXMaterialProperty> MaterialOverride;
    const TXMaterialProperty* M = Item->Properties()->MaterialProperty();
    // Materials are listed by mesh variant index, so the variant of the chosen mesh selects the
    // entry; the count test covers a material property with fewer entries than the actor has
    // variants.
    const TXLODActorCollection* Variant = Child->GetLODActor() ? Child->GetLODActor()->FindActorByName(MeshName) : nullptr;
    if (M && Variant && Variant->Index() < M->GetMeshCount() &&
        (!Entry->DefaultMaterialName.empty() || (Entry->RandomMaterialName && Entry->Materials.Count() > 0))) {
      MaterialOverride = std::make_unique<TXMaterialProperty>(nullptr);
      MaterialOverride->Assign(M);
      TXMeshMaterialProperty* E = MaterialOverride->GetMesh(Variant->Index());
      E->RandomMaterialName = false;
      E->DefaultMaterialName = Entry->RandomMaterialName && Entry->Materials.Count() > 0
                                   ? Entry->Materials[Random(Entry->Materials.Count())]
                                   : Entry->DefaultMaterialName;
    }
    TXSetupOverrides Overrides;
    Overrides.Actor = ActorOverride.get();
    Overrides.Material = MaterialOverride.get();
    // The overrides are freed at the end of this pass, so the setup may use them during the call
    // but must not keep them.
    Child->SetupFromProperties(Item->Properties(), {0, 0, 0}, Overrides);
    // Runs after the item's own init state from the setup, and so has the last word.
    if (!Entry->StartStateName.empty())
      Child->ExecuteState(Entry->StartStateName);
  }
}

void TXGameObject::ApplyMoveProperty(TXMoveProperty* AProperty)
{
  // A child gets null here, so it takes neither the steps nor VirtualDirection.
  TXTrackPoint* T = AProperty ? TopLevelTrackPoint() : nullptr;
  if (!T)
    return;
  T->MoveStepInterval = AProperty->MoveStepInterval;
  T->SetMoveStep(AProperty->MoveStep);
  T->EpsilonDistance = AProperty->EpsilonDistance;
  VirtualDirection = AProperty->VirtualDirection;
  OrientationChanged = true;
}

void TXGameObject::ApplyRotateProperty(TXRotateProperty* AProperty)
{
  TXTrackPoint* T = AProperty ? TopLevelTrackPoint() : nullptr;
  if (!T)
    return;
  T->TurnStep = AProperty->TurnStep;
  T->TurnStepInterval = AProperty->TurnStepInterval;
  T->EpsilonAngle = AProperty->EpsilonAngle;
  VirtualUp = AProperty->VirtualUp;
  OrientationChanged = true;
}

void TXGameObject::ApplyFrameAnimationProperty(TXFrameAnimationProperty* AProperty)
{
  if (!AProperty || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->FrameAnimationProperty()))
    return;
  SetAnimationMode(TActorAnimationMode(AProperty->DefaultFrameAnimationMode));
  StartFrameAnimation(AProperty->DefaultFrameAnimationName, AProperty->RandomOffsetFrameAnimation == acsaRandom, true);
  // The type's cycles: the library's list of that name, else the library's own.
  if (TXAnimationsLibrary* L = FPlayer ? FPlayer->AnimationsLibrary : nullptr) {
    TXAnimationCyclesList* List = L->FindCyclesList(AProperty->FrameAnimationCyclesLibName);
    FAnimationController->SetCyclesList(List ? List : L->OwnList());
    if (!AProperty->DefaultFrameAnimationCycles.empty())
      FAnimationController->SwitchToAnimationCycles(AProperty->DefaultFrameAnimationCycles,
                                                    AProperty->RandomOffsetFrameAnimationCycles,
                                                    AProperty->RandomOffsetFrameAnimation);
  }
}

// ---- progress

void TXGameObject::Accumulate(const TQVRProgressTimes& ATimes, bool ANeverTest)
{
  const TXStateMachineProperty* P = EnabledStateMachineProperty();
  if (!P || !P->Active || (ANeverTest && P->StateMachineProgressOption == smpoNever))
    return;
  // Why tested: an interval below 1 ms would divide by zero or tick backwards.
  if (P->StateMachineInterval < 1)
    return;
  const TXDateTimeManager* Clock = GetDateTimeManager();
  const Double Factor = Clock ? Clock->GetCurrentIntervalFactor() : 1.0;
  // Counted in intervals: 0.02 seconds at factor 1 and an interval of 50 ms add 0.4, so the third
  // frame reaches 1.2 and ticks.
  IntervalAccumulator += Single(Factor * ATimes.DeltaTime * 1000.0 / P->StateMachineInterval);
  if (IntervalAccumulator > 1.0f) {
    // Several intervals passed in one frame give one tick: 3.4 leaves 0.4. Storing it after the
    // tick is valid even if the state destroyed the object, because Destroy defers the deletion.
    const Single Fraction = IntervalAccumulator - std::floor(IntervalAccumulator);
    StateMachineTick();
    IntervalAccumulator = Fraction;
  }
}

// The object's own work of one progress; it stops where a state destroyed the object.
void TXGameObject::ProgressOwnWork(const TQVRProgressTimes& ATimes, bool ANeverTest, bool AInSection, bool AAnimate)
{
  Accumulate(ATimes, ANeverTest);
  if (FDestroying)
    return;
  TerrainRayCastDone = false;
  ProgressTrackPoint(ATimes, AInSection);
  if (FDestroying)
    return;
  if (AAnimate) {
    FProxy->AdvanceAnimation(ATimes);
    if (FDestroying)
      return;
  }
  ProgressBehaviours(ATimes);
  // This stamp keeps the object from doing its own work twice in a frame: Advance,
  // ProgressInSection and ProgressAsChild start it only for a later time.
  LastProgressTime = ATimes.NewTime;
}

// The animation flag is off because the proxy's own Advance follows here; the section path has no
// such call and steps the animation inside ProgressOwnWork.
void TXGameObject::Advance(const TQVRProgressTimes& ATimes)
{
  if (FTopLevel && ATimes.NewTime > LastProgressTime && !FDestroying)
    ProgressOwnWork(ATimes, true, false, false);
  if (!FDestroying)
    FProxy->Advance(ATimes);
}

void TXGameObject::ProgressInSection(const TQVRProgressTimes& ATimes)
{
  if (FTopLevel && ATimes.NewTime > LastProgressTime && !FDestroying)
    ProgressOwnWork(ATimes, false, true, true);
}

void TXGameObject::ProgressAsChild(const TQVRProgressTimes& ATimes)
{
  if (ATimes.NewTime > LastProgressTime && !FDestroying)
    ProgressOwnWork(ATimes, true, true, false);
  if (!FDestroying)
    FProxy->Advance(ATimes);
}

void TXGameObject::ProgressTrackPoint(const TQVRProgressTimes& ATimes, bool AInSection)
{
  if (!HasOwnTrackPoint()) {
    if (PushedByCollision || MovedWithoutNotice) {
      // Both notes are cleared before the follow-ups, so a move noted during them is seen at the
      // next progress.
      PushedByCollision = false;
      MovedWithoutNotice = false;
      TrackPointMoved();
    }
    return;
  }
  FTrackPoint->UpdatePath = AInSection;
  // Counted from the object's own last progress, not from the frame's delta, so one skipped for
  // some frames catches up.
  const Double Dt = ATimes.NewTime - LastProgressTime;
  FTrackPoint->ProgressMovement(Dt);
  if (!FDestroying)
    FTrackPoint->ProgressRotation(Dt);
  if (!FDestroying)
    FTrackPoint->ProgressFly(Dt);
}

// ---- running states

TXStateMachine* TXGameObject::RunnableMachine()
{
  if (FDestroying)
    return nullptr;
  TXStateMachine* M = GetStateMachine();
  // The machine may last have run for another owner, so the owner is set again before the run.
  if (M && M->Owner() != this)
    M->SetOwner(this, &XHandleClassGameObject);
  return M;
}

void TXGameObject::StateMachineTick()
{
  const TXStateMachineProperty* P = EnabledStateMachineProperty();
  // A machine found means P is not null, both coming from the same enabled property. Active and
  // smpoNever are respected here, unlike in ExecuteCurrentState.
  if (TXStateMachine* M = RunnableMachine(); M && P->Active && P->StateMachineProgressOption != smpoNever)
    M->ExecuteCurrentState();
}

void TXGameObject::ExecuteCurrentState()
{
  if (TXStateMachine* M = RunnableMachine())
    M->ExecuteCurrentState();
}

void TXGameObject::ExecuteCurrentStateDirect()
{
  if (TXStateMachine* M = RunnableMachine())
    M->ExecuteCurrentStateDirect();
}

void TXGameObject::SwitchToState(const String& AName)
{
  if (TXStateMachine* M = RunnableMachine())
    M->SwitchTo(AName);
}

void TXGameObject::SwitchToStateIndex(Integer AIndex)
{
  if (TXStateMachine* M = RunnableMachine())
    M->SwitchToIndex(AIndex);
}

// On an inactive machine or under smpoNever the switch is still asked for, but the tick does not
// run the state.
void TXGameObject::ExecuteState(const String& AName)
{
  SwitchToState(AName);
  StateMachineTick();
}

void TXGameObject::ExecuteStateIndex(Integer AIndex)
{
  SwitchToStateIndex(AIndex);
  StateMachineTick();
}

// Does not pass through StateMachineTick, so its tests of Active and of the progress option do not
// apply.
void TXGameObject::ExecuteStateDirect(const String& AName)
{
  SwitchToState(AName);
  ExecuteCurrentStateDirect();
}

void TXGameObject::ExecuteStateIndexDirect(Integer AIndex)
{
  SwitchToStateIndex(AIndex);
  ExecuteCurrentStateDirect();
}

void TXGameObject::ExecuteTagStatesChangedState()
{
  const TXStateMachineProperty* P = EnabledStateMachineProperty();
  if (!P)
    return;
  const Integer Index = P->TagStatesChangedStateIndex();
  if (Index < 0)
    return;
  ExecuteStateIndexDirect(Index);
}

// One delayed state can wait at a time: a new request first runs the waiting one at once, then
// schedules or runs its own. An AIndex of -1 only does the first part.
void TXGameObject::DelayExecuteStateIndex(Integer AIndex, Single ASeconds)
{
  if (DelayExecuteTime > 0) {
    // Stored as index + 1, with 0 for none, and read before the cancel, which may clear it.
    const Integer Pending = DelayedStateNumber - 1;
    if (FPlayer)
      FPlayer->CancelDelayedState(this);
    SwitchToStateIndex(Pending);
    ExecuteCurrentState();
  }
  if (AIndex < 0 || FDestroying)
    return;
  if (ASeconds > 0 && FPlayer)
    FPlayer->SetDelayedState(this, AIndex, ASeconds);
  else
    ExecuteStateIndex(AIndex);
}

void TXGameObject::DelayExecuteState(const String& AName, Single ASeconds)
{
  // Happens before the name is looked up, so an unknown AName still brings the waiting state
  // forward.
  if (DelayExecuteTime > 0)
    DelayExecuteStateIndex(-1, 0);
  TXStateMachine* M = RunnableMachine();
  const Integer Index = M ? M->IndexOfState(AName) : -1;
  if (Index >= 0)
    DelayExecuteStateIndex(Index, ASeconds);
}

void TXGameObject::CancelDelayExecuteState()
{
  if (DelayExecuteTime > 0 && FPlayer)
    FPlayer->CancelDelayedState(this);
  // Reset here too, which covers an object that has no player.
  DelayExecuteTime = -1;
  DelayedStateNumber = 0;
}
