// script_game_object_identity.cpp - the GameObject unit's identity routines: names, owner player
// and group, picking, handles by name, index and unique id, children and the hierarchy, the object
// pool, destruction and reloading an object's type.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "game/lan/record_manager.h"
#include "game/objects/actor_property.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/minimap_behaviours.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "game/script_host/handles.h"
#include "game/scripting/script_game_object.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/behaviours.h"
#include "rtl/strings.h"

// ---- the shared helpers

TXGameObject* XMyGo()
{
  // The owner is an untyped pointer, so the cast holds only after its handle class is checked. No
  // running state, no owner or an owner of another kind all give nil.
  const TXStateMachine* M = GetDMScript()->RunningStateMachine();
  void* Owner = M ? M->Owner() : nullptr;
  return Owner && XHandleClassInherits(M->OwnerClass(), &XHandleClassGameObject) ? static_cast<TXGameObject*>(Owner)
                                                                                 : nullptr;
}

// Why: a value that is not finite would corrupt the object's placement and its space sectors.
bool XGoFinite(const char* ARoutine, std::initializer_list<Single> AValues)
{
  // One NaN or infinity refuses the whole set: {1, NaN, 3} gives false. Callers must ask before
  // they change anything, so a refusal leaves the object as it was.
  if (std::all_of(AValues.begin(), AValues.end(), [](Single V) { return std::isfinite(V); }))
    return true;
  // Once per state run: a state that loops over a bad value writes one line, not thousands.
  static Cardinal LoggedRun = 0;
  TXDMScript* Host = GetDMScript();
  // With run id 7 the first refusal stores 7 and later ones in that run stay silent. Id 0 is
  // exempt from the match, so each refusal under it writes its line.
  if (Host->RunId() == 0 || Host->RunId() != LoggedRun) {
    LoggedRun = Host->RunId();
    const TXStateMachine* M = Host->RunningStateMachine();
    DebugErrorLog(String(ARoutine) + ": a value that is not a finite number was refused (state " +
                  (M ? M->GetCurrentStateName() : String()) + ")");
  }
  return false;
}

namespace {

// Turns nil into 0, so the lookups below can pass their result straight in without a test of their
// own.
Integer HandleOf(TXGameObject* AObject) { return AObject ? Integer(AObject->Handle()) : 0; }

// Answers nil when the player list, the named player or the object is missing. The index goes
// unchecked to GetGameObject.
TXGameObject* ObjectOfPlayerAt(const String& APlayerName, Integer AIndex)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  const TXPlayer* Player = Players ? Players->FindPlayerByName(APlayerName) : nullptr;
  return Player ? Player->GetGameObject(AIndex) : nullptr;
}

TXSpacePartition* ProjectPartition()
{
  const TXProject* Project = GetDMScript()->Project();
  return Project && Project->RenderTree() ? Project->RenderTree()->SpacePartition() : nullptr;
}

} // namespace

// ---- identity, names, owner and group

Integer ScrGetGameObjectRaceTag(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const TXRace* Race = O ? O->GetRace() : nullptr;
  return Race ? Race->Tag : 0;
}

String ScrGetGameObjectBaseNameByIndex(const String& APlayerName, Integer AIndex)
{
  const TXGameObject* O = ObjectOfPlayerAt(APlayerName, AIndex);
  return O ? O->GetBaseName() : String();
}

String ScrGetGameObjectCustomNameByIndex(const String& APlayerName, Integer AIndex)
{
  const TXGameObject* O = ObjectOfPlayerAt(APlayerName, AIndex);
  return O ? O->GetCustomName() : String();
}

void ScrSetGameObjectPlayerHandleByHandle(Integer AHandle, Integer APlayer)
{
  TXGameObject* O = XGo(AHandle);
  TXPlayer* To = GetDMScript()->CastPlayer(APlayer);
  // The move goes through the present owner, so an object without a player stays where it is, and
  // an unknown target player changes nothing.
  if (O && To && O->Player())
    O->Player()->MoveGameObjectToPlayer(O, To);
}

Integer ScrGetGameObjectPlayerHandleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  return O && O->Player() ? Integer(O->Player()->Handle()) : 0;
}

Integer ScrGetGameObjectGrHandleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? XGroupScriptHandle(O->Group()) : 0;
}

void ScrSetGameObjectPickedByHandle(Integer AHandle, bool AValue)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return;
  // The picked state lives in three places: this flag, the editor's list and the game's list. The
  // flag is set even without a project; each list is updated only where its manager exists, so a
  // change here must keep all three in step.
  O->Picked = AValue;
  const TXProject* Project = GetDMScript()->Project();
  TXPickedObjects* Edit = Project && Project->EditManager() ? Project->EditManager()->PickedObjects() : nullptr;
  TXPickedGameObjects* Game = Project && Project->GameManager() ? Project->GameManager()->PickedObjects() : nullptr;
  if (AValue) {
    if (Edit)
      Edit->Pick(O);
    if (Game)
      Game->PickObject(O);
  } else {
    if (Edit)
      Edit->Unpick(O);
    if (Game)
      Game->UnpickObject(O);
  }
}

// ---- handles by name, index and unique id

Integer ScrGetGameObjectHandleByCustomName(const String& AName, Integer APlayer)
{
  const TXPlayer* P = GetDMScript()->CastPlayer(APlayer);
  return P ? HandleOf(P->FindGameObjectByCustomName(AName)) : 0;
}

Integer ScrGetGameObjectHandleByIndex(Integer AIndex, Integer APlayer)
{
  const TXPlayer* P = GetDMScript()->CastPlayer(APlayer);
  return P ? HandleOf(P->GetGameObject(AIndex)) : 0;
}

Integer ScrGetGameObjectIndexByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  // -1 stands both for a handle that is no game object and for an object without a player.
  if (!O)
    return -1;
  return O->Player() ? O->Player()->IndexOfGameObject(O) : -1;
}

Integer ScrGetGameObjectMyHandle() { return HandleOf(XMyGo()); }

Integer ScrGetGameObjectMyIndex()
{
  const TXGameObject* O = XMyGo();
  return O ? O->GetIndex() : 0;
}

Integer ScrGetGameObjectHandleByUniqueId(Integer AId)
{
  const TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? HandleOf(Players->FindGameObjectByUniqId(AId)) : 0;
}

Integer ScrGameObjectMakeUniqId(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  // Uses the partition the object itself is in, while ScrClearGameObjectsUniqId goes through the
  // project's render tree. An object outside a partition gets 0.
  TXSpacePartition* Partition = O ? O->GetSpacePartition() : nullptr;
  return Partition ? Partition->MakeUniqId(O) : 0;
}

void ScrClearGameObjectsUniqId()
{
  if (TXSpacePartition* Partition = ProjectPartition())
    Partition->ClearUniqIds();
}

// ---- children and hierarchy

Integer ScrGetGameObjectGOHandleChildByHandle(Integer AHandle, Integer AIndex)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? HandleOf(O->GetChild(AIndex)) : 0;
}

Integer ScrGetGameObjectGOHandleChildByBaseName(Integer AHandle, const String& ARace, const String& ABase)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? HandleOf(O->FindChildByBaseName(ARace, ABase)) : 0;
}

Integer ScrGetGameObjectGOHandleChildByCustomName(Integer AHandle, const String& AName)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? HandleOf(O->FindChildByCustomName(AName)) : 0;
}

Integer ScrGetGameObjectAllChildByCustomNameToArrayByHandle(Integer AHandle, const String& AName)
{
  // The handles go into the host's shared script array, and only their count is returned. It is
  // cleared before the handle is checked, so a bad handle leaves an empty array and not the last
  // call's result.
  std::vector<Integer>& Array = GetDMScript()->ScriptArray();
  Array.clear();
  if (const TXGameObject* O = XGo(AHandle))
    for (TQVRBaseSceneObject* C : O->Children())
      if (auto* G = dynamic_cast<TXGameObject*>(C); G && SameText(G->GetCustomName(), AName))
        Array.push_back(Integer(G->Handle()));
  return Integer(Array.size());
}

Integer ScrGetGameObjectChildStrExistsBaseNameByHandle(Integer AHandle, const String& APart)
{
  // An empty part is refused because find() matches it at position 0 of every name, which would
  // make any child a hit.
  const TXGameObject* O = XGo(AHandle);
  if (!O || APart.empty())
    return 0;
  const String Part = LowerCase(APart);
  // Walks from the last child to the first, so the highest index wins: with "Tower" at 0 and
  // "TowerTop" at 1, the part "tower" answers child 1. Case is ignored, since both sides are
  // lowered.
  for (Integer I = O->GetChildCount(); I-- > 0;)
    if (TXGameObject* C = O->GetChild(I); C && LowerCase(C->GetBaseName()).find(Part) != String::npos)
      return HandleOf(C);
  return 0;
}

namespace {

// Handles of plain scene nodes, which scripts meet only as the parent of a game object: made on that
// request, under the node's own class name, and released when the node goes.
class TXSceneNodeHandles
{
public:
  // Nodes of one class name share one handle class, made at the first request for that name and
  // kept as long as this table.
  Cardinal Get(TQVRBaseSceneObject* ANode)
  {
    const String& Name = ANode->ClassName();
    std::unique_ptr<TXHandleClass>& Class = FClasses[Name];
    // The handle class keeps a bare pointer to its name, so it is given the text of the map's own
    // key. Map entries do not move when others are added, so the pointer stays valid; a pointer
    // into the node's string would depend on its lifetime.
    if (!Class)
      Class = std::make_unique<TXHandleClass>(TXHandleClass{FClasses.find(Name)->first.c_str()});
    return FHandles.Of(ANode, Class.get());
  }

private:
  std::map<String, std::unique_ptr<TXHandleClass>> FClasses;   // the names the handles show
  TXWatchedHandles FHandles;                                     // after the classes: released first
};

TXSceneNodeHandles& SceneNodeHandles()
{
  static TXSceneNodeHandles Handles;
  return Handles;
}

}  // namespace

Integer ScrGetGameObjectParentHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  TQVRBaseSceneObject* Parent = O ? O->Parent() : nullptr;
  if (!Parent)
    return 0;
  // Game objects and space partitions bring their own handles and are tried first. Only a node
  // that is neither reaches the table of scene node handles, so no object ends up with a second
  // handle there.
  if (auto* G = dynamic_cast<TXGameObject*>(Parent))
    return HandleOf(G);
  if (auto* Partition = dynamic_cast<TXSpacePartition*>(Parent))
    return Integer(Partition->Handle());
  return Integer(SceneNodeHandles().Get(Parent));
}

Integer ScrGetGameObjectRootHandleByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return 0;
  // Climbs until an object is marked top level or its parent is no game object, a missing parent
  // included. For C under B under a top-level A it goes from C to B to A and answers A; a
  // top-level object answers itself.
  while (!O->TopLevel())
    if (auto* Parent = dynamic_cast<TXGameObject*>(O->Parent()))
      O = Parent;
    else
      break;
  return HandleOf(O);
}

Integer ScrGameObjectAddNewChild(Integer AHandle, const String& ARace, const String& ABase)
{
  TXGameObject* O = XGo(AHandle);
  return O ? HandleOf(O->AddNewChildByName(ARace, ABase)) : 0;
}

void ScrGameObjectRestartAutoChildrenProperty(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  TXAutoChildrenProperty* P = O && O->Properties() ? O->Properties()->AutoChildrenProperty() : nullptr;
  if (TXProperties::IsPropertyEnabled(P))
    O->ApplyAutoChildren(P);
}

void ScrGameObjectChildToParent(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  auto* P = O ? dynamic_cast<TXGameObject*>(O->Parent()) : nullptr;
  TXSpacePartition* Partition = ProjectPartition();
  // Both checks come before the first change. An object whose parent is the partition or a plain
  // scene node has no game object to leave and stays untouched.
  if (!P || !Partition)
    return;
  // The object leaves its render pools before its placement and parent change and joins them again
  // as the last step.
  O->DetachRenderPools();
  // The object takes its parent's placement, not its own world placement.
  O->Position()->SetVector4NoNotify(P->Position()->AsVector());
  // The vectors are written without notification, so nothing reacts to a half-copied placement;
  // the single HandleCoordinateChange call below reports it once the object hangs under the
  // partition.
  O->Direction()->SetVector4NoNotify(P->Direction()->AsVector());
  O->Up()->SetVector4NoNotify(P->Up()->AsVector());
  O->Scale()->SetVector4NoNotify(P->Scale()->AsVector());
  O->SetShareParentMatrix(false);
  O->Reparent(Partition);
  // The mark also ends the climb of ScrGetGameObjectRootHandleByHandle, so the freed object counts
  // as its own root from here on.
  O->SetTopLevel(true);
  O->MarkTransformationChanged();
  O->HandleCoordinateChange(O->Position());
  // An active state machine starts over in its new place: compile, run the init state once, then
  // switch to the run state. Either state is skipped when its name is empty.
  if (TXStateMachineProperty* SM = O->Properties() ? O->Properties()->StateMachineProperty() : nullptr;
      SM && O->GetStateMachineActive()) {
    if (TXStateMachine* M = O->GetStateMachine())
      M->CompileStates();
    if (!SM->DefaultInitStateName.empty())
      O->ExecuteState(SM->DefaultInitStateName);
    // The init state is script code and may destroy this very object, so the run state is entered
    // only if it is still alive.
    if (!SM->DefaultRunStateName.empty() && !O->Destroying())
      O->SwitchToState(SM->DefaultRunStateName);
  }
  // Why: the init state may have destroyed the object; the steps left would touch a freed object.
  if (O->Destroying())
    return;
  // Undoes the RemoveGameObject of ScrGameObjectParentToChild, which takes an object off its
  // player's list when it becomes a child.
  if (O->Player())
    O->Player()->AddGameObject(O);
  O->AttachRenderPools();
}

namespace {

// The object itself counts, so attaching an object to itself is refused as well. For T under X
// under O the walk goes T, X, O and answers true.
bool IsSelfOrAncestorOf(const TQVRBaseSceneObject* AObject, const TQVRBaseSceneObject* ANode)
{
  for (; ANode; ANode = ANode->Parent())
    if (ANode == AObject)
      return true;
  return false;
}

} // namespace

void ScrGameObjectParentToChild(Integer AHandle, Integer ATarget)
{
  TXGameObject* O = XGo(AHandle);
  TXGameObject* T = XGo(ATarget);
  // A target inside the object's own subtree would make a cycle of the scene graph.
  if (!O || !T || IsSelfOrAncestorOf(O, T))
    return;
  O->DetachRenderPools();
  // The id and the partition are read before the move, because Reparent may change both.
  const Integer U = O->UniqId;
  TXSpacePartition* Partition = O->GetSpacePartition();
  O->Reparent(T);
  // The old id is given back only if it is in range and its slot is empty after the move. With id
  // 5 and a count of 8, an empty slot 5 is refilled; with a count of 5 the id is out of range, and
  // an occupied slot is never overwritten.
  if (Partition && U > 0 && U < Partition->UniqIdCount() && !Partition->GetObjectByUniqId(U))
    Partition->RestoreUniqId(O, U);
  O->SetTopLevel(false);
  O->MarkTransformationChanged();
  // As a child the object is no longer listed by its player; ScrGameObjectChildToParent adds it
  // again.
  if (O->Player())
    O->Player()->RemoveGameObject(O);
  O->AttachRenderPools();
  const TXLODActor* TActor = T->GetLODActor();
  const TXLODActor* OActor = O->GetLODActor();
  // The child takes over the antialiasing group of its new parent when the two differ. Without an
  // actor on both sides there is nothing to compare and the group stays.
  if (TActor && OActor && TActor->AAGroup != OActor->AAGroup)
    O->LODProxyActor()->SwitchToAAGroup(TActor->AAGroup);
  // The child is marked as sharing before the new parent refreshes its children, so that refresh
  // already sees the flag.
  O->SetShareParentMatrix(true);
  T->UpdateChildrenSharing();
}

// ---- pool, destruction and type reload

namespace {

TXPlayer* PoolPlayer()
{
  TXPlayers* Players = GetDMScript()->GetPlayers();
  return Players ? XGetOrCreatePoolPlayer(Players) : nullptr;
}

} // namespace

Integer ScrCreatePoolGameObjectHandle(const String& ARace, const String& ABase, Single AX, Single AY, Single AZ)
{
  TXPlayer* Pool = PoolPlayer();
  // The position is checked before an object is taken from the pool, so a refused call costs the
  // pool nothing.
  if (!Pool || !XGoFinite("CreatePoolGameObjectHandle", {AX, AY, AZ}))
    return 0;
  // Parked objects are found by the group named after the base name; the race matters only when
  // the group is missing or empty and a new object is made.
  if (TXGroup* Group = Pool->FindGroupByName(ABase); Group && Group->GetCountGameObjects() > 0) {
    // Takes the last one: of 3 parked objects, index 2. It leaves the group before it is handed
    // out, so the next call cannot get the same object. Only its position is set here.
    TXGameObject* O = Group->GetGameObject(Group->GetCountGameObjects() - 1);
    Group->RemoveGameObject(O);
    O->Position()->SetPoint(AX, AY, AZ);
    return HandleOf(O);
  }
  return HandleOf(Pool->CreateGameObject(ARace, ABase, {AX, AY, AZ}));
}

void ScrFreeToPoolGameObjectHandle(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    XParkInPool(O, GetDMScript()->GetPlayers());
}

void ScrFreeToPoolGameObjectTimeoutHandle(Integer AHandle, Single ATimeout)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return;
  // The behaviour is asked for by its class, which is what makes the cast valid. An object that
  // already has one keeps it, so a second call replaces the timeout and does not add another
  // timer.
  if (auto* B = static_cast<TXPoolBehaviour*>(O->Behaviours()->GetOrCreateByClass(&TXPoolBehaviour::StaticClass())))
    B->Timeout = ATimeout;
}

void ScrGameObjectDestroyByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  if (!O)
    return;
  // At depth 0 no state is running, so the object can be deleted at once and every pointer to it
  // ends here.
  if (GetDMScript()->RunDepth() == 0) {
    delete O;
    return;
  }
  // A state runs: it, or the engine work that started it, may still stand on this object. The
  // object leaves its player, group and scene now and its handle goes; its storage waits for the
  // next safe point.
  O->DestroyDetached();
}

void ScrGameObjectRequestToDestroyByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  TXProject* P = GetDMScript()->Project();
  // Hands the destruction to the record manager as a request; the object is not deleted by this
  // routine. Without a project or a record manager the call does nothing.
  if (O && P && P->RecordManager())
    P->RecordManager()->AddDestroyRequest(O);
}

namespace {

// The type a reload names: the race by name (the object's own for an empty name), then its type by
// name; nil when either is missing.
TXObjectItem* FindType(TXGameObject* AObject, const String& ARace, const String& ABase)
{
  // The object's own race list comes first and the project's is the fallback. An empty race name
  // needs neither, as it takes the race the object already has.
  TXRaces* Races = AObject->GetRaces();
  if (!Races)
    if (const TXProject* Project = GetDMScript()->Project())
      Races = Project->Races();
  TXRace* Race = ARace.empty() ? AObject->GetRace() : (Races ? Races->RaceByName(ARace) : nullptr);
  return Race ? Race->FindObjectByBaseName(ABase) : nullptr;
}

void ClearBehavioursAndEffects(TXGameObject* AObject)
{
  if (AObject->HasBehaviours())
    AObject->Behaviours()->Clear();
  if (AObject->HasEffects())
    AObject->Effects()->Clear();
}

// The object and the type's property set a reload works with, its behaviours and effects cleared;
// nil (and nothing cleared) for a foreign handle or a race or type that does not exist.
TXProperties* StartReload(Integer AHandle, const String& ARace, const String& ABase, TXGameObject*& AObject,
                          TXObjectItem*& AType)
{
  // AObject and AType are written even when the result is nil and may then be nil themselves, so
  // callers must test the returned set before using either.
  AObject = XGo(AHandle);
  AType = AObject ? FindType(AObject, ARace, ABase) : nullptr;
  TXProperties* Set = AType ? AType->Properties() : nullptr;
  // A type without a property set also counts as a failure, so the object never loses its
  // behaviours and effects to a reload that cannot go on.
  if (Set)
    ClearBehavioursAndEffects(AObject);
  return Set;
}

TXLODActor* TypeLODActor(TXGameObject* AObject, TXObjectItem* AType)
{
  // Answers nil if the library, the type's actor property or the named item is missing; the
  // reloads pass that on to SetLODActor as it is.
  TXLODActorLibrary* Library = AObject->GetLODActorLibrary();
  const TXActorProperty* A = AType->Properties() ? AType->Properties()->ActorProperty() : nullptr;
  TXLODActorLibItem* Item = Library && A ? Library->FindByName(A->LODActorName) : nullptr;
  return Item ? Item->LODActor() : nullptr;
}

// Direction and up kept over a reload; then one small step so the object shows its new setup.
struct TKeptOrientation
{
  // Held by value, so later changes to the object do not reach them. The struct must be built
  // before any property is applied, or it would keep the new orientation.
  TVector4f Direction, Up;
  explicit TKeptOrientation(TXGameObject* AObject)
      : Direction(AObject->Direction()->AsVector()), Up(AObject->Up()->AsVector()) {}
  void Restore(TXGameObject* AObject) const
  {
    AObject->Direction()->SetAsVector(Direction);
    AObject->Up()->SetAsVector(Up);
    const TXProject* Project = GetDMScript()->Project();
    // A step of 0.001 at the project's current time, or at 0 without a project. It comes after
    // both vectors are back, so the step already works with the kept orientation.
    AObject->Advance({0.001, Project ? Project->NewTime() : 0.0});
  }
};

} // namespace

void ScrSetGameObjectVisualPropertiesByHandle(Integer AHandle, const String& ARace, const String& ABase)
{
  TXGameObject* O;
  TXObjectItem* Type;
  TXProperties* Set = StartReload(AHandle, ARace, ABase, O, Type);
  if (!Set)
    return;
  // Taken before the direction, move and rotate properties below are applied, since these may turn
  // the object.
  const TKeptOrientation Kept(O);
  // The old children go first, so those made by the auto-children property do not end up beside
  // them.
  O->FreeChildObjects();
  O->DetachRenderPools();
  O->SetLODActor(TypeLODActor(O, Type));
  // Applied in list order, after the new actor is set. The state machine property is left out, so
  // this reload changes the look and leaves the states alone.
  for (TXBaseProperty* P :
       std::initializer_list<TXBaseProperty*>{Set->ActorProperty(), Set->MaterialProperty(), Set->AutoChildrenProperty(),
                                              Set->ScaleProperty(), Set->CollisionMeshProperty(),
                                              Set->FrameAnimationProperty(), Set->DirectionUpProperty(),
                                              Set->MoveProperty(), Set->RotateProperty(), Set->SoundProperty(),
                                              Set->PFXProperty(), Set->SelectionProperty()})
    O->ApplyProperty(P);
  O->AttachRenderPools();
  Kept.Restore(O);
}

void ScrReloadGameObjectBaseName(Integer AHandle, const String& ARace, const String& ABase)
{
  TXGameObject* O;
  TXObjectItem* Type;
  TXProperties* Set = StartReload(AHandle, ARace, ABase, O, Type);
  if (!Set)
    return;
  O->SetLODActor(TypeLODActor(O, Type));
  const TKeptOrientation Kept(O);
  // The current position is passed in, so the object is set up anew where it stands.
  O->SetupFromProperties(Set, O->Position()->GetAsAffineVector());
  // The setup may end with the object destroyed; committing animations or restoring the
  // orientation would then work on a dying object.
  if (O->Destroying())
    return;
  O->CommitQueuedAnimations();
  Kept.Restore(O);
}

void ScrReloadGameObjectProperties(Integer AHandle, const String& ARace, const String& ABase)
{
  TXGameObject* O;
  TXObjectItem* Type;
  TXProperties* Set = StartReload(AHandle, ARace, ABase, O, Type);
  if (!Set)
    return;
  // The narrowest of the three reloads: only actor, auto-children and scale are applied, the
  // orientation is not saved or restored, and no extra step is run.
  O->ApplyProperty(Set->ActorProperty());
  O->ApplyProperty(Set->AutoChildrenProperty());
  O->ApplyProperty(Set->ScaleProperty());
  O->ReplaceChildrenOnLoad = true;
  O->CommitQueuedAnimations();
}
