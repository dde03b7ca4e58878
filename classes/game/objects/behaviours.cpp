// behaviours.cpp - registration and creation of the game's behaviours and their shared helpers.
#include "game/objects/behaviours.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/alpha_fade_effect.h"
#include "game/objects/child_behaviours.h"
#include "game/objects/fall_behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/minimap_behaviours.h"
#include "game/objects/raycast_behaviour.h"
#include "game/objects/sm_behaviours.h"
#include "game/objects/turn_behaviours.h"
#include "game/players/player.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/actor.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/inertia.h"
#include "qvrbase/scene/scene_object_axes.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"

// The handle registry gets this object by address, both as the default class on registration and
// as the class XBehaviourOfHandle resolves against, so both sides have to keep using this one
// object.
const TXHandleClass XHandleClassBehaviour{"TQVRBaseBehaviour"};

namespace {

void ReleaseBehaviourHandle(Cardinal AHandle) { XHandles().Release(AHandle); }

}  // namespace

// The handle is kept on the item, so AClass counts only in the call that registers it; later calls
// return the stored handle whatever class they pass.
Integer XBehaviourHandle(TQVRBaseBehaviour* AItem, const TXHandleClass* AClass)
{
  if (!AItem)
    return 0;
  if (!AItem->ScriptHandle()) {
    // The release hook is static, one for all behaviours, and goes in before the item gets its
    // handle, so no item holds a handle without a way to give it back.
    TQVRBaseBehaviour::SetScriptHandleRelease(&ReleaseBehaviourHandle);
    AItem->SetScriptHandle(XHandles().Register(AItem, AClass));
  }
  return Integer(AItem->ScriptHandle());
}

TQVRBaseBehaviour* XBehaviourOfHandle(Integer AHandle)
{
  // The cast relies on XBehaviourHandle registering items as TQVRBaseBehaviour pointers.
  // Cardinal() undoes the Integer conversion made when the handle was given out.
  return static_cast<TQVRBaseBehaviour*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassBehaviour));
}

namespace {

// Registered when the program starts; creation registers again (at no cost) for programs whose
// linker left this unit's initialiser out.
struct TBehaviourRegistration
{
  TBehaviourRegistration() { XRegisterBehaviourClasses(); }
} BehaviourRegistration;

}  // namespace

const std::vector<TClass>& XBehaviourClasses()
{
  // Built on the first call, so the list is ready even when the registration object above asks for
  // it during program start.
  static const std::vector<TClass> Classes = {
      &TQVRBInertia::StaticClass(),
      &TXAlphaFadeAnimationEffect::StaticClass(),
      &TXRayCastBehaviour::StaticClass(),
      &TXRotationBehaviour::StaticClass(),
      &TXTiltBehaviour::StaticClass(),
      &TXProgressChildrenBehaviour::StaticClass(),
      &TXPhysicalFallBehaviour::StaticClass(),
      &TXTurnObjectBehaviour::StaticClass(),
      &TXTLFAnimationBehaviour::StaticClass(),
      &TXThrowBehaviour::StaticClass(),
      &TXTLFAnimationChildrenBehaviour::StaticClass(),
      &TXRollBehaviour::StaticClass(),
      &TXThrowUpBehaviour::StaticClass(),
      &TXProgressStateMachineBehaviour::StaticClass(),
      &TXMiniMapPrimitiveBehaviour::StaticClass(),
      &TXConditionMachineBehaviour::StaticClass()};
  return Classes;
}

void XRegisterBehaviourClasses()
{
  static bool Done = false;
  if (Done)
    return;
  // Set before the loop, so a call that arrives while the classes are being registered returns at
  // once instead of registering them twice.
  Done = true;
  for (TClass C : XBehaviourClasses())
    RegisterCollectionItemClass(C);
}

namespace {

// The item of the class in the owner's behaviours or effects: keyed (the first of that name that
// inherits the class, else a new one so named), else the first of the class when AReuse, else new.
TQVRBaseBehaviour* CreateInCollection(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects, bool AReuse,
                                      const String& AKey)
{
  // Has to come before the name lookup below, which finds only registered classes.
  XRegisterBehaviourClasses();
  TClass Class = FindCollectionItemClass(AClassName);
  const TClass Base = AEffects ? static_cast<TClass>(&TQVRObjectEffect::StaticClass())
                               : static_cast<TClass>(&TQVRBehaviour::StaticClass());
  // Why tested here: the collection refuses another class anyway; this keeps a bare base from being made.
  if (!AOwner || !Class || !Class->InheritsFrom(Base))
    return nullptr;
  TQVRCollection* Items = AEffects ? static_cast<TQVRCollection*>(AOwner->Effects())
                                   : static_cast<TQVRCollection*>(AOwner->Behaviours());
  TQVRCollectionItem* Item = nullptr;
  if (!AKey.empty()) {
    // With a key, AReuse plays no part. An item that has the name but does not inherit the class
    // is no match, so a new item with the same name is added beside it.
    const Integer I = Items->IndexOfNameAndClass(AKey, Class);
    if (I >= 0)
      Item = Items->GetItem(I);
    else if ((Item = Items->AddByClass(Class)))
      Item->SetName(AKey);
  } else if (AReuse) {
    Item = Items->GetOrCreateByClass(Class);
  } else {
    Item = Items->AddByClass(Class);
  }
  // The InheritsFrom test above makes this downcast valid, since both permitted bases are
  // behaviours. A null from a failed add passes through as null.
  return static_cast<TQVRBaseBehaviour*>(Item);
}

// Whether a value of the subtree reads as a number that is not finite ("NAN", "INF").
bool HoldsNonFiniteNumber(const TQVRParserStruct* ARoot)
{
  // Walks the subtree with its own stack instead of recursion, the root's own value included. The
  // visiting order doesn't matter, because one hit settles the answer; text that is no number is
  // passed over.
  std::vector<const TQVRParserStruct*> Pending{ARoot};
  while (!Pending.empty()) {
    const TQVRParserStruct* N = Pending.back();
    Pending.pop_back();
    Extended V = 0;
    if (N->HasValue() && TryTextToFloat(N->Value(), V) && !std::isfinite(V))
      return true;
    for (int I = 0; I < N->Count(); ++I)
      Pending.push_back(N->Items(I));
  }
  return false;
}

}  // namespace

TQVRBaseBehaviour* XCreateBehaviourByClassName(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                               bool AUnique, const String& AKey)
{
  // Behaviours are reused whatever AUnique says; for effects AUnique decides. Two calls without a
  // key for the same effect class and AUnique false therefore give two items, while for a
  // behaviour class the second call returns the first item.
  return CreateInCollection(AOwner, AClassName, AEffects, !AEffects || AUnique, AKey);
}

bool XLoadBehaviourGuarded(TQVRBaseBehaviour* AItem, TQVRParserStruct* AStruct)
{
  // The number check runs before the item is touched, so a refused node needs no restoring.
  if (!AItem || !AStruct || HoldsNonFiniteNumber(AStruct))
    return false;
  TQVRParserStruct Before;
  // The snapshot is taken first because LoadFromParser may have applied some of the settings by
  // the time it refuses or throws; loading the snapshot back undoes them.
  AItem->SaveToParser(&Before);
  bool Loaded = false;
  try {
    Loaded = AItem->LoadFromParser(AStruct);
  } catch (const Exception&) {
    Loaded = false;
  }
  if (!Loaded)
    AItem->LoadFromParser(&Before);
  return Loaded;
}

TQVRBaseBehaviour* XCreateBehaviourFromProperty(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                               TQVRParserStruct* AStruct)
{
  // Passing true for AUnique makes a repeated request reuse the object's existing effect of the
  // class, which is then restarted and loaded again.
  TQVRBaseBehaviour* B = XCreateBehaviourByClassName(AOwner, AClassName, AEffects, true);
  if (!B)
    return nullptr;
  // Restarted before loading, so the restart can't disturb the values from the property.
  // XScriptCreateBehaviour uses the opposite order.
  B->Restart();
  if (AStruct && AStruct->Count() > 0)
    B->LoadFromParser(AStruct);
  return B;
}

TQVRBaseBehaviour* XScriptCreateBehaviour(TQVRBaseSceneObject* AOwner, const String& AClassName, bool AEffects,
                                          bool AUnique, const String& AKey, TQVRParserStruct* ACurrentStruct,
                                          const std::function<Single(Single AX, Single AZ)>& ARayFunction)
{
  // AUnique goes straight through as the reuse flag, so unlike in XCreateBehaviourByClassName a
  // script can add a second behaviour of the same class.
  TQVRBaseBehaviour* B = CreateInCollection(AOwner, AClassName, AEffects, AUnique, AKey);
  if (!B)
    return nullptr;
  // The ground function is set before loading and restarting, so it is in place if either step
  // needs it. A reused ray-cast behaviour has its earlier function replaced, by an empty one too.
  if (!AEffects)
    if (auto* R = dynamic_cast<TXRayCastBehaviour*>(B))
      R->RayFunction = ARayFunction;
  // The result is ignored on purpose of the flow below: after a refused node the item keeps its
  // former settings and is still restarted and returned.
  if (ACurrentStruct)
    XLoadBehaviourGuarded(B, ACurrentStruct);
  B->Restart();
  return B;
}

TXGameObject* XAsGameObject(TQVRBaseSceneObject* AObject)
{
  return AObject && AObject->ClassType()->InheritsFrom(&TXGameObject::StaticClass()) ? static_cast<TXGameObject*>(AObject)
                                                                                     : nullptr;
}

const TXGameObject* XAsGameObject(const TQVRBaseSceneObject* AObject)
{
  // The const_cast only lets both overloads share one class test; the result is const again for
  // the caller.
  return XAsGameObject(const_cast<TQVRBaseSceneObject*>(AObject));
}

TXGameObject* XBehaviourOwnerGameObject(const TQVRBaseBehaviour* AItem)
{
  TXGameObject* G = XAsGameObject(AItem->GetOwnerObject());
  return G && !G->Destroying() ? G : nullptr;
}

Single XBehaviourIntervalFactor(const TQVRBaseBehaviour* AItem)
{
  // Uses the plain class test, not XBehaviourOwnerGameObject, so an owner that is being destroyed
  // still supplies its clock's factor. AItem must not be null.
  return XIntervalFactorOf(XAsGameObject(AItem->GetOwnerObject()));
}

Single XIntervalFactorOf(const TXGameObject* AObject)
{
  const TXDateTimeManager* Clock = AObject ? AObject->GetDateTimeManager() : nullptr;
  return Clock ? Clock->GetCurrentIntervalFactor() : 1.0f;
}

TXTerrain* XTerrainOf(const TXGameObject* AObject)
{
  return AObject && AObject->Player() ? AObject->Player()->GetTerrain() : nullptr;
}

bool TXGameTimeTimer::Add(Single AFactor, Double ADelta, Integer AIntervalMs, Single& AFraction)
{
  // Counts in intervals, not in time: factor 1, a delta of 0.5 s and an interval of 200 ms add
  // 2.5. That fires once, not twice, and hands back the fraction 0.5. The accumulator itself stays
  // at 2.5 until the caller stores the fraction.
  Accumulator += Single(AFactor * ADelta * 1000.0 / AIntervalMs);
  // A sum of exactly 1 does not fire yet. Written as a negated comparison, the test also holds
  // back a NaN.
  if (!(Accumulator > 1.0f))
    return false;
  AFraction = Accumulator - std::trunc(Accumulator);
  return true;
}

Double XIntegratorAdd(Single& AAccumulator, Single AFactor, Double ADelta, Single AStepSeconds)
{
  // Why tested: a step length of 0 would divide by zero and put NaN into positions.
  if (!(AStepSeconds > 0))
    return 0;
  // For example, a step of 0.25 s, factor 1 and a delta of 0.625 s add 2.5 to an empty
  // accumulator: two steps are taken, 0.5 is answered and 0.5 stays for the next call. A sum of
  // exactly 1 waits.
  AAccumulator += Single(AFactor * ADelta / AStepSeconds);
  if (!(AAccumulator > 1.0f))
    return 0;
  const Single Steps = std::trunc(AAccumulator);
  AAccumulator -= Steps;
  return Double(Steps) * AStepSeconds;
}

bool XParamIs(const String& AName, const char* AKnown)
{
  return SameText(AName, AKnown);
}

bool XParamIsOneOf(const String& AName, std::initializer_list<const char*> AKnown)
{
  for (const char* K : AKnown)
    if (SameText(AName, K))
      return true;
  return false;
}

TXGameObject* XGameObjectOfHandle(Integer AHandle)
{
  auto* G = static_cast<TXGameObject*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassGameObject));
  // An object in the middle of its destruction can still have a live handle, so it is filtered out
  // here.
  return G && !G->Destroying() ? G : nullptr;
}

bool XBehaviourIsIn(TQVRBaseSceneObject* AOwner, const TQVRBaseBehaviour* AItem)
{
  if (!AOwner)
    return false;
  // The Has tests come first, so Behaviours() and Effects() are called only on an owner that
  // reports having them. AItem is compared and never dereferenced, because it may already be
  // freed.
  for (const TQVRCollection* Items : {static_cast<TQVRCollection*>(AOwner->HasBehaviours() ? AOwner->Behaviours() : nullptr),
                                      static_cast<TQVRCollection*>(AOwner->HasEffects() ? AOwner->Effects() : nullptr)})
    if (Items)
      for (Integer I = 0; I < Items->Count(); ++I)
        if (Items->GetItem(I) == AItem)
          return true;
  return false;
}

void XRotateOwnerAxes(TQVRBaseSceneObject* AOwner, const TVector3f& AAxis, Single ARadians, bool AUpFirst)
{
  // One rotation for both axes (the matrix of an axis and an angle is always the same).
  TMatrix4f Rotation;
  Mat4FromAxisAngle(AAxis, Rotation, ARadians);
  // Both axes are copied before either is set, since setting one on a game object also adjusts the
  // other and would spoil the second rotation.
  TVector3f Dir = AOwner->Direction()->GetAsAffineVector();
  TVector3f Up = AOwner->Up()->GetAsAffineVector();
  Vec3TransformPoint(Dir, Rotation, Dir);
  Vec3TransformPoint(Up, Rotation, Up);
  // One report for both axes where nothing hears the first: a game object's report of an axis
  // normalises it and fixes the other one against it, and the second set overwrites that fix, so
  // the first axis only needs its normalising. Other objects (cameras rebuild their view on each
  // report) and a transformation handler take the two reports.
  if (TXGameObject* G = XAsGameObject(AOwner); G && !G->OnTransformationChanged) {
    TQVRCoordinates& First = AUpFirst ? *G->Up() : *G->Direction();
    TQVRCoordinates& Second = AUpFirst ? *G->Direction() : *G->Up();
    First.SetAffineNoNotify(AUpFirst ? Up : Dir);
    SceneObjectNormalizeAxis(First, AUpFirst ? TVector4f{0, 1, 0, 0} : TVector4f{0, 0, 1, 0});
    // This set sends the one report. The axis set last keeps its rotated course and the other is
    // fitted to it, so AUpFirst true lets the direction prevail and false lets the up vector
    // prevail.
    Second.SetAsAffineVector(AUpFirst ? Dir : Up);
    return;
  }
  if (AUpFirst) {
    AOwner->Up()->SetAsAffineVector(Up);
    AOwner->Direction()->SetAsAffineVector(Dir);
  } else {
    AOwner->Direction()->SetAsAffineVector(Dir);
    AOwner->Up()->SetAsAffineVector(Up);
  }
}

bool XGameObjectTLFFrame(const TXGameObject* AObject, Integer AFrame, TMatrix4f& AMatrix, TVector3f& APosition)
{
  TXLODActor* A = AObject ? AObject->GetLODActor() : nullptr;
  if (!A || A->TransformationFrameList().GetTransformCount() == 0)
    return false;
  AMatrix = A->BuildTLFMatrix(AFrame);
  // The position is fetched separately from the matrix and its W is dropped. When the function
  // answers false, neither output has been written.
  const TVector4f P = A->GetTLFPosition(AFrame);
  APosition = {P.X, P.Y, P.Z};
  return true;
}

bool XGameObjectTLFMatrix(const TXGameObject* AObject, Integer AFrame, TMatrix4f& AMatrix)
{
  TXLODActor* A = AObject ? AObject->GetLODActor() : nullptr;
  if (!A || A->TransformationFrameList().GetTransformCount() == 0)
    return false;
  AMatrix = A->GetTLFMatrix(AFrame);
  return true;
}

Integer XGameObjectTLFNextFrame(const TXGameObject* AObject, Single& AFraction)
{
  AFraction = 0;
  const TXLODProxyActor* P = AObject ? AObject->LODProxyActor() : nullptr;
  // Equal start and end frames mean a single-frame animation with nothing to blend towards. The
  // fraction was zeroed above, so -1 always comes with 0.
  if (!P || !P->Master() || P->StartFrame() == P->EndFrame())
    return -1;
  AFraction = std::clamp(P->CurrentFrameDelta(), 0.0f, 1.0f);
  return ActorNextFrame(P->AnimationMode(), P->CurrentFrame(), P->StartFrame(), P->EndFrame());
}

Integer XGameObjectBatchVertexCount(const TXGameObject* AObject)
{
  TXLODActor* A = AObject ? AObject->GetLODActor() : nullptr;
  TMeshObjectList* Objects = A ? A->GetMeshObjects() : nullptr;
  if (!Objects || Objects->Count() == 0)
    return 0;
  const TFaceGroups& Groups = Objects->GetMeshObject(0)->GroupList();
  if (Groups.Count() == 0)
    return 0;
  // Counts indices, not distinct vertices: 36 indices over 24 shared vertices give 36. Only the
  // first group of the first mesh object is looked at, and a group of a kind without vertex
  // indices gives 0.
  const auto* G = dynamic_cast<const TFGVertexIndexList*>(Groups.GetFaceGroup(0));
  return G ? G->VertexIndices().Count() : 0;
}

bool XGameObjectHasOwnColors(const TXGameObject* AObject)
{
  const TXLODActor* A = AObject ? AObject->GetLODActor() : nullptr;
  return A && A->GotColors();
}
