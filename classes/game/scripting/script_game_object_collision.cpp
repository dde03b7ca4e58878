// script_game_object_collision.cpp - the GameObject unit's collision routines: detection and the
// objects touched now, states run on them, the mask test options of the object's footprint, collision
// inertia and bounding volumes, the line test on the world's grid, castle wall cells, and the combat
// logic that scripts call every tick for many objects.
//
// Every routine that runs states walks a snapshot of handles taken before the first run and looks
// each object up again before its run: a state may move, uncollide or destroy any object of the list.
#include <algorithm>
#include <unordered_set>

#include "game/generator/castles.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/collision.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/project/project.h"
#include "game/scripting/script_game_object.h"
#include "rtl/strings.h"

namespace {

// The mask test option names scripts give, by ordinal.
constexpr const char* CollisionTestTypeNames[] = {"cttoNone", "cttoPriority", "cttoClassificationUnit"};
constexpr const char* CollisionTestPriorityNames[] = {"ctpoNever", "ctpoAlways", "ctpoLess", "ctpoLequal",
                                                      "ctpoEqual", "ctpoGequal", "ctpoGreater"};

// A live object of a handle: nil once it is foreign or destroyed.
TXGameObject* CollisionLive(Cardinal AHandle)
{
  TXGameObject* O = XGo(Integer(AHandle));
  return O && !O->Destroying() ? O : nullptr;
}

// The handles of the object's collided objects, last to first.
std::vector<Cardinal> CollidedSnapshot(const TXGameObject* AObject)
{
  std::vector<Cardinal> Handles;
  for (Integer I = AObject->GetCollidedObjectCount(); I-- > 0;)
    if (TXGameObject* C = AObject->GetCollidedObject(I); C && !C->Destroying())
      Handles.push_back(C->Handle());
  return Handles;
}

// Calls AVisit(O, C, handle of C) for each object C that O touched when the walk began, last to
// first, both looked up again before each call; the walk ends once O is gone.
template <typename F>
void CollisionWalkCollided(Cardinal AObject, F AVisit)
{
  TXGameObject* O = CollisionLive(AObject);
  if (!O)
    return;
  for (const Cardinal H : CollidedSnapshot(O)) {
    O = CollisionLive(AObject);
    if (!O)
      return;
    if (TXGameObject* C = CollisionLive(H))
      AVisit(O, C, H);
  }
}

// The same player as APlayer or a friendly one.
bool CollisionFriendOf(const TXPlayer* APlayer, const TXGameObject* AObject)
{
  const TXPlayer* Q = AObject->Player();
  return APlayer && Q && (APlayer == Q || APlayer->IsFriendPlayer(Q));
}

bool CollisionEnemyOf(const TXPlayer* APlayer, const TXGameObject* AObject)
{
  return APlayer && APlayer->IsEnemyPlayer(AObject->Player());
}

// Where B lies seen from A with the field of view, as an ordinal.
Integer CollisionQuarter(TXGameObject* A, TXGameObject* B, Integer AFov)
{
  return A->GetRelativeQuarterExt(B, Single(AFov));
}

// Adds ADelta to the integer variable at AIndex of the object's group machine.
void CollisionStepGroupValue(const TXGameObject* AObject, Integer AIndex, Integer ADelta)
{
  const TXGroup* G = AObject->Group();
  if (TXStateMachine* M = G ? G->StateMachine() : nullptr)
    M->SetIntValueInd(AIndex, M->GetIntValueInd(AIndex) + ADelta);
}

// One state run on many objects by its name, the index found in one object's machine tried first on
// the next: machines of one type share their states.
class TXCachedStateRun
{
public:
  explicit TXCachedStateRun(const String& AState) : FState(AState) {}
  // Switches AObject to the state and runs one tick; nothing when its machine has no such state.
  void Run(TXGameObject* AObject)
  {
    if (Find(AObject->GetStateMachine()))
      AObject->ExecuteStateIndex(FIndex);
  }
  // Runs the state once on AObject's machine, its current state left as it is.
  void RunOnMachine(TXGameObject* AObject)
  {
    if (TXStateMachine* M = AObject->GetStateMachine(); Find(M))
      M->ExecuteStateIndex(FIndex);
  }

private:
  // Whether the machine has the state; its index is then in FIndex.
  bool Find(TXStateMachine* AMachine)
  {
    if (!AMachine)
      return false;
    if (FIndex < 0 || !SameText(AMachine->GetStateName(FIndex), FState))
      FIndex = AMachine->IndexOfState(FState);
    return FIndex >= 0;
  }

  String FState;
  Integer FIndex = -1;
};

// The castle wall whose main wall block bears the object's custom name; nil without one.
TXCastleWall* CollisionWallOf(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  TXProject* Project = GetDMScript()->Project();
  TXWallConstructor* W = Project ? Project->WallConstructor() : nullptr;
  if (!O || !W || O->GetCustomName().empty())
    return nullptr;
  TXMainWallBlockItem* Block = W->FindMainWallBlock(O->GetCustomName());
  return Block ? W->GetCastleWall(Block) : nullptr;
}

Integer CellHandle(TXWallCellLink* ACell) { return ACell ? Integer(ACell->Handle()) : 0; }

// The collision mesh property the object owns and has enabled; setters write only that one.
TXCollisionMeshProperty* CollisionOwnMesh(TXGameObject* AObject)
{
  TXCollisionMeshProperty* P = AObject->EnabledCollisionMeshProperty();
  return P && AObject->Properties()->Owns(P) ? P : nullptr;
}

TXCollisionInterface* CollisionOwnInterface(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  return O && O->HasOwnCollisionInterface() ? O->CollisionInterface() : nullptr;
}

} // namespace

// ---- detection, radius, priority and the objects touched

bool XGoCollisionDetection(TXGameObject* AObject) { return AObject->SpaceChild() && AObject->SpaceChild()->CollisionDetection(); }

void XGoSetCollisionDetection(TXGameObject* AObject, bool AValue)
{
  if (TXSpaceChild* C = AObject->SpaceChild())
    C->SetCollisionDetection(AValue);
}

Integer ScrGetGameObjectCollidedGOHandleByHandle(Integer AHandle, Integer AIndex)
{
  const TXGameObject* O = XGo(AHandle);
  TXGameObject* C = O ? O->GetCollidedObject(AIndex) : nullptr;
  return C ? Integer(C->Handle()) : 0;
}

Integer ScrGetGameObjectStateCollisionObjectByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  TXGameObject* C = O ? O->CollidedObject() : nullptr;
  return C ? Integer(C->Handle()) : 0;
}

void ScrSetGameObjectStateCollisionObjectByHandle(Integer AHandle, Integer AObject)
{
  if (TXGameObject* O = XGo(AHandle))
    O->SetCollidedObject(XGo(AObject));
}

bool ScrGetGameObjectMyEnemyUnit(Integer AOther)
{
  const TXGameObject* Me = XMyGo();
  const TXGameObject* Other = XGo(AOther);
  return Me && Other && CollisionEnemyOf(Me->Player(), Other);
}

// ---- states on the objects touched

void ScrSetGameObjectExecuteStateCollidedGameObjectsByHandle(Integer AHandle, const String& AState)
{
  TXCachedStateRun Run(AState);
  CollisionWalkCollided(Cardinal(AHandle), [&](TXGameObject* O, TXGameObject* C, Cardinal) {
    if (C->GetStateMachine() && C->GetStateMachineActive()) {
      C->SetCollidedObject(O);
      Run.Run(C);
    }
  });
}

void ScrGameObjectFriendCollidedObjectsExecStateByHandle(Integer AHandle, Integer ACollidedTag, const String& AState)
{
  TXCachedStateRun Run(AState);
  CollisionWalkCollided(Cardinal(AHandle), [&](TXGameObject* O, TXGameObject* C, Cardinal) {
    if (C->GetPlayableObject() && C->CollidedTag == ACollidedTag && CollisionFriendOf(O->Player(), C))
      Run.Run(C);
  });
}

// ---- mask test options, inertia and bounding volumes

void ScrSetGameObjectColIntMaskOptionsByHandle(Integer AHandle, bool ATest, bool AWrite)
{
  TXCollisionInterface* I = CollisionOwnInterface(AHandle);
  if (!I)
    return;
  TXCollisionOptions Options;
  if (ATest)
    Options.Include(coTest);
  if (AWrite)
    Options.Include(coWrite);
  I->SetOptions(Options);
  XGo(AHandle)->UpdateCollisionPosition();
}

namespace {

// The option of that name (any case) through the setter, then the footprint moved; an unknown name
// keeps the option.
template <typename E, std::size_t N>
void CollisionSetOptionByName(Integer AHandle, const char* const (&ANames)[N], const String& AName,
                              void (TXCollisionInterface::*ASetter)(E))
{
  TXCollisionInterface* I = CollisionOwnInterface(AHandle);
  if (!I)
    return;
  if (const int V = EnumIndexOfNameFromFirst(ANames, AName, -1); V >= 0)
    (I->*ASetter)(E(V));
  XGo(AHandle)->UpdateCollisionPosition();
}

} // namespace

void ScrSetGameObjectColIntMaskTestTypeOptionByHandle(Integer AHandle, const String& AName)
{
  CollisionSetOptionByName(AHandle, CollisionTestTypeNames, AName, &TXCollisionInterface::SetTestTypeOption);
}

void ScrSetGameObjectColIntMaskTestPriorityOptionByHandle(Integer AHandle, const String& AName)
{
  CollisionSetOptionByName(AHandle, CollisionTestPriorityNames, AName, &TXCollisionInterface::SetTestPriorityOption);
}

Single ScrGetGameObjectCIAvoidPointMaxAngleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const TXCollisionInertia* I = O ? O->CollisionInertia() : nullptr;
  return I ? I->AvoidPointMaxAngle : 45.0f;
}

void XGoSetBVRayCastIntersect(TXGameObject* AObject, bool AValue)
{
  if (TXCollisionMeshProperty* P = CollisionOwnMesh(AObject))
    P->BVRayCastIntersect = AValue;
}

bool XGoBVUseTrackNode(TXGameObject* AObject)
{
  const TXCollisionMeshProperty* P = AObject->EnabledCollisionMeshProperty();
  return P && P->BVRayCastIntersect && P->BVUseTrackNode;
}

void XGoSetBVUseTrackNode(TXGameObject* AObject, bool AValue)
{
  TXCollisionMeshProperty* P = CollisionOwnMesh(AObject);
  if (P && P->BVRayCastIntersect)
    P->BVUseTrackNode = AValue;
}

// ---- the line test

Integer ScrGameObjectCheckLine(Integer AHandle, Single ALsx, Single ALsz, Single ALex, Single ALez,
                               TDSVar<Single> AResX, TDSVar<Single> AResZ)
{
  TVector3f Stop{0, 0, 0};
  Integer Result = 0;
  const TXGameObject* O = XGo(AHandle);
  const TXCollisionInterface* I = O ? O->CollisionInterface() : nullptr;
  if (I && I->World() && XGoFinite("GameObjectCheckLine", {ALsx, ALsz, ALex, ALez}))
    Result = I->CheckLine({ALsx, 0, ALsz}, {ALex, 0, ALez}, Stop) & 0x7F;
  AResX.Set(Stop.X);
  AResZ.Set(Stop.Z);
  return Result;
}

// ---- castle walls

Integer ScrGetGameObjectWallHandleByHandle(Integer AHandle)
{
  TXCastleWall* W = CollisionWallOf(AHandle);
  return W ? Integer(W->Handle()) : 0;
}

Integer ScrGetWallCollidedCount(Integer AHandle)
{
  const TXCastleWall* W = CollisionWallOf(AHandle);
  Integer N = 0;
  for (Integer R = 0; W && R < W->GetRowCount(); ++R)
    for (Integer C = 0; C < W->GetColCount(); ++C)
      N += W->GetCell(R, C)->GetObject() ? 1 : 0;
  return N;
}

Integer ScrGetWallMaxCollidedCount(Integer AHandle)
{
  const TXCastleWall* W = CollisionWallOf(AHandle);
  return W ? W->GetRowCount() * W->GetColCount() : 0;
}

Integer ScrGetGameObjectWantWallCellHandleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? CellHandle(O->TrackPoint()->WantWallCell()) : 0;
}

Integer ScrGetGameObjectWantWallHandleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  const auto* Cell = O ? dynamic_cast<const TXCastleWallCell*>(O->TrackPoint()->WantWallCell()) : nullptr;
  return Cell && Cell->Wall ? Integer(Cell->Wall->Handle()) : 0;
}

Integer ScrGetGameObjectActiveWallCellHandleByHandle(Integer AHandle)
{
  const TXGameObject* O = XGo(AHandle);
  return O ? CellHandle(O->TrackPoint()->WallCell()) : 0;
}

void ScrGameObjectDeleteWantWallCellByHandle(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    O->TrackPoint()->SetWantWallCell(nullptr);
}

// ---- combat logic

bool ScrGetGameObjectDoProcessFriendsStateLogic0(Integer AHandle, Integer AFov, Integer AMyCount, Integer AHisTagEqual,
                                                 Integer AHisTagGequal, bool AHisIsEndPoint, Integer AHisQuarterNotEqual)
{
  TXGameObject* O = CollisionLive(Cardinal(AHandle));
  if (!O || O->GetCollidedObjectCount() <= AMyCount)
    return true;
  const Integer MoveQuarter = XGoMoveRelativeQuarter(O);
  for (Integer I = O->GetCollidedObjectCount(); I-- > 0;) {
    TXGameObject* C = O->GetCollidedObject(I);
    if (!C || !C->GetPlayableObject() || !CollisionFriendOf(O->Player(), C))
      continue;
    if (CollisionQuarter(O, C, AFov) != MoveQuarter || C->CollidedTag == AHisTagEqual)
      continue;
    if (C->CollidedTag >= AHisTagGequal)
      return false;
    if (XGoIsEndPointIndex(C) == AHisIsEndPoint && CollisionQuarter(C, O, AFov) != AHisQuarterNotEqual)
      return false;
  }
  return true;
}

Integer ScrGetGameObjectDoProcessFriendsStateLogic3(Integer AMine, Integer AHandle, Integer AFov, Integer ACount,
                                                    bool AIsEndPoint, Integer AQuarterNotEqual)
{
  const TXGameObject* M = CollisionLive(Cardinal(AMine));
  TXGameObject* G = CollisionLive(Cardinal(AHandle));
  if (!M || !G || G->GetCollidedObjectCount() <= ACount)
    return 1;
  const Integer MoveQuarter = XGoMoveRelativeQuarter(G);
  for (Integer I = G->GetCollidedObjectCount(); I-- > 0;) {
    TXGameObject* C = G->GetCollidedObject(I);
    if (!C || C == M || !C->GetPlayableObject() || XGoIsEndPointIndex(C) != AIsEndPoint ||
        !CollisionFriendOf(G->Player(), C))
      continue;
    if (CollisionQuarter(G, C, AFov) == MoveQuarter && CollisionQuarter(C, G, AFov) != AQuarterNotEqual)
      return 0;
  }
  return 1;
}

void ScrGameObjectDoProcessFriendsStateLogic1(Integer AHandle, Integer AFov, Integer ATagEqual, Integer ACount,
    Integer AGroupIndex, Integer ATagToSet, const String& AState, Integer AHisQuarterEqual, Integer AMyQuarterEqual)
{
  TXGameObject* O = CollisionLive(Cardinal(AHandle));
  if (!O || !O->GetPlayableObject() || O->CollidedTag != ATagEqual || O->GetCollidedObjectCount() <= ACount)
    return;
  TXCachedStateRun Run(AState);
  CollisionStepGroupValue(O, AGroupIndex, 1);
  O->CollidedTag = ATagToSet;
  Run.RunOnMachine(O);
  // The flood: a work list of its own (states run inside may use the script array) and every object
  // reached once, also when the new tag still matches and friends touch each other in a ring.
  GetDMScript()->ScriptArray().clear();
  std::vector<Cardinal> Work;
  std::unordered_set<Cardinal> Reached{Cardinal(AHandle)};
  for (Cardinal Current = Cardinal(AHandle); Current;) {
    CollisionWalkCollided(Current, [&](TXGameObject* X, TXGameObject* C, Cardinal H) {
      if (Reached.count(H) || !C->GetPlayableObject() || C->CollidedTag != ATagEqual ||
          C->GetCollidedObjectCount() <= ACount || !CollisionFriendOf(X->Player(), C) ||
          CollisionQuarter(C, X, AFov) != AHisQuarterEqual || CollisionQuarter(X, C, AFov) != AMyQuarterEqual)
        return;
      Reached.insert(H);
      Work.push_back(H);
      CollisionStepGroupValue(C, AGroupIndex, 1);
      C->CollidedTag = ATagToSet;
      Run.Run(C);
    });
    Current = 0;
    if (!Work.empty()) {
      Current = Work.back();
      Work.pop_back();
    }
  }
}

namespace {

// Whether A may act: it is not at its end point as asked, touches few enough objects, or no friend
// of AFriendsOf at its end point (other than AExcept) blocks its way.
bool CollisionMayAct(TXGameObject* A, const TXPlayer* AFriendsOf, const TXGameObject* AExcept, Integer AFov,
                     bool AIsEndPoint, Integer ACount, Integer AQuarterNotEqual)
{
  if (XGoIsEndPointIndex(A) != AIsEndPoint || A->GetCollidedObjectCount() <= ACount)
    return true;
  const Integer MoveQuarter = XGoMoveRelativeQuarter(A);
  for (Integer I = A->GetCollidedObjectCount(); I-- > 0;) {
    TXGameObject* D = A->GetCollidedObject(I);
    if (!D || D == AExcept || !D->GetPlayableObject() || !CollisionFriendOf(AFriendsOf, D) ||
        XGoIsEndPointIndex(D) != AIsEndPoint)
      continue;
    if (CollisionQuarter(A, D, AFov) == MoveQuarter && CollisionQuarter(D, A, AFov) != AQuarterNotEqual)
      return false;
  }
  return true;
}

} // namespace

void ScrGObjDoProcFrndsStLog2(Integer AHandle, Integer AFov, Integer ATagEqual, bool AIsEndPoint, Integer ACount,
    Integer AQuarterNotEqual, Integer AGroupIndex, Integer ATagToSet, const String& AStateAtEnd,
    const String& AStateElsewhere)
{
  TXGameObject* O = CollisionLive(Cardinal(AHandle));
  if (!O)
    return;
  TXCachedStateRun AtEnd(AStateAtEnd), Elsewhere(AStateElsewhere);
  if (O->GetPlayableObject() && O->CollidedTag == ATagEqual &&
      CollisionMayAct(O, O->Player(), nullptr, AFov, AIsEndPoint, ACount, AQuarterNotEqual)) {
    CollisionStepGroupValue(O, AGroupIndex, -1);
    O->CollidedTag = ATagToSet;
    Elsewhere.RunOnMachine(O);
  }
  CollisionWalkCollided(Cardinal(AHandle), [&](TXGameObject* X, TXGameObject* C, Cardinal) {
    if (!C->GetPlayableObject() || C->CollidedTag != ATagEqual || !CollisionFriendOf(X->Player(), C) ||
        XGoMoveRelativeQuarter(C) != CollisionQuarter(C, X, AFov) ||
        !CollisionMayAct(C, C->Player(), X, AFov, AIsEndPoint, ACount, AQuarterNotEqual))
      return;
    CollisionStepGroupValue(C, AGroupIndex, -1);
    C->CollidedTag = ATagToSet;
    (XGoIsEndPointIndex(C) ? AtEnd : Elsewhere).Run(C);
  });
}

Integer ScrGetGameObjectDoFindEnemyStateLogic0(Integer AHandle, Integer AStackIndex, Integer AValueNotEqual,
    Integer AValueEqual, Integer AStatesTagAnd, Integer AMoveLequal)
{
  const TXGameObject* O = CollisionLive(Cardinal(AHandle));
  if (!O)
    return 0;
  for (Integer I = O->GetCollidedObjectCount(); I-- > 0;) {
    TXGameObject* C = O->GetCollidedObject(I);
    if (!C || !C->GetPlayableObject() || !CollisionEnemyOf(O->Player(), C))
      continue;
    const TXStateMachine* M = C->GetStateMachine();
    const Integer V = M ? M->GetIntValueInd(AStackIndex) : 0;
    if (V != AValueNotEqual || (V == AValueEqual && (C->StatesTag() & AStatesTagAnd) <= AMoveLequal))
      return Integer(C->Handle());
  }
  return 0;
}

// ---- decisions when a fight or move animation has ended (on the running machine's owner)

namespace {

// Runs the named state once on the running machine.
void CollisionRunOnRunning(const String& AState)
{
  if (TXStateMachine* M = GetDMScript()->RunningStateMachine())
    M->ExecuteState(AState);
}

Integer CollisionRunningValue(Integer AIndex)
{
  const TXStateMachine* M = GetDMScript()->RunningStateMachine();
  return M ? M->GetIntValueInd(AIndex) : 0;
}

void CollisionClearFight(TXGameObject* AObject, Integer AFight) { AObject->SetStatesTag(AObject->StatesTag() & ~AFight); }

// The target decision by the collided tag and the state target object, then bit 1 of the animation
// controller's state set cleared.
void CollisionTargetDecision(Cardinal AObject, const String& AContinue, const String& ADefence)
{
  TXGameObject* O = CollisionLive(AObject);
  if (!O)
    return;
  const TXGameObject* STO = CollisionLive(O->STOHandle());
  const bool Playable = STO && STO->GetPlayableObject();
  switch (O->CollidedTag) {
    case 2:
      if (!Playable)
        CollisionRunOnRunning(AContinue);
      break;
    case 3:
      CollisionRunOnRunning(AContinue);
      break;
    case 4:
      CollisionRunOnRunning(Playable ? ADefence : AContinue);
      break;
    default:
      break;
  }
  O = CollisionLive(AObject);
  if (TXAnimationController* C = O ? O->AnimationController() : nullptr)
    C->States = Byte(C->States & ~2);
}

// The owner of the running machine and its handle, when it is a live game object.
TXGameObject* CollisionOwner(Cardinal& AHandle)
{
  TXGameObject* O = XMyGo();
  if (!O || O->Destroying())
    return nullptr;
  AHandle = O->Handle();
  return O;
}

bool CollisionMoving(Integer AActionIndex, Integer AWalk, Integer ARun)
{
  const Integer V = CollisionRunningValue(AActionIndex);
  return AWalk <= V && V <= ARun;
}

} // namespace

void ScrDoGameObjectProcLogic0AnimationReachedInf(Integer AFight, Integer AResurrect, const String& AContinue,
                                                  const String& ADefence, const String& AResurrectState)
{
  Cardinal H = 0;
  TXGameObject* O = CollisionOwner(H);
  if (!O)
    return;
  if (!O->GetPlayableObject()) {
    if ((O->StatesTag() & AResurrect) != 0)
      CollisionRunOnRunning(AResurrectState);
  } else if (O->CollidedTag >= 2) {
    CollisionClearFight(O, AFight);
    CollisionTargetDecision(H, AContinue, ADefence);
  }
}

void ScrDoGameObjectProcLogic0AnimationReachedInfArch(Integer AFight, Integer AResurrect, Integer AWeaponIndex,
    const String& AContinue, const String& ADefence, const String& AResurrectState, const String& AFire)
{
  Cardinal H = 0;
  TXGameObject* O = CollisionOwner(H);
  if (!O)
    return;
  if (!O->GetPlayableObject()) {
    if ((O->StatesTag() & AResurrect) != 0)
      CollisionRunOnRunning(AResurrectState);
  } else if (O->CollidedTag < 2) {
    if (CollisionRunningValue(AWeaponIndex) != 0)
      CollisionRunOnRunning(AFire);
  } else {
    CollisionClearFight(O, AFight);
    CollisionTargetDecision(H, AContinue, ADefence);
  }
}

void ScrDoGameObjectProcLogic0AnimationReachedCav(Integer AFight, Integer AActionIndex, Integer AWalk, Integer ARun,
                                                  const String& AContinue, const String& ADefence, const String& ASpeed)
{
  Cardinal H = 0;
  TXGameObject* O = CollisionOwner(H);
  if (!O || !O->GetPlayableObject())
    return;
  CollisionClearFight(O, AFight);
  if (O->CollidedTag >= 2)
    CollisionTargetDecision(H, AContinue, ADefence);
  else if (CollisionMoving(AActionIndex, AWalk, ARun))
    CollisionRunOnRunning(ASpeed);
}

void ScrDoGameObjectProcLogic0AnimationReachedCavArch(Integer AFight, Integer AActionIndex, Integer AWeaponIndex,
    Integer AWalk, Integer ARun, const String& AContinue, const String& ADefence, const String& ASpeed,
    const String& AFire)
{
  Cardinal H = 0;
  TXGameObject* O = CollisionOwner(H);
  if (!O || !O->GetPlayableObject())
    return;
  CollisionClearFight(O, AFight);
  if (O->CollidedTag >= 2) {
    CollisionTargetDecision(H, AContinue, ADefence);
    return;
  }
  if (CollisionMoving(AActionIndex, AWalk, ARun))
    CollisionRunOnRunning(ASpeed);
  if (CollisionRunningValue(AWeaponIndex) != 0)
    CollisionRunOnRunning(AFire);
}
