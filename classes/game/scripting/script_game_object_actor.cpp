// script_game_object_actor.cpp - the GameObject unit's actor routines: the mesh variant, the LOD actor
// and the material an object shows, its season lists and animated transforms, its frames, blends and
// intervals, and the animation controller's cycles and switches.
#include <cmath>
#include <cstdlib>

#include "game/objects/actor_property.h"
#include "game/objects/animation_controller.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/scripting/script_game_object.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/strings.h"

namespace {

// Host routines through which scripts read and change an object's mesh variant, material, frames
// and animation cycles. The handle-based routines resolve their handle through XGo on each call,
// and an unresolved one turns a setter into a no-op and a getter into a neutral result such as 0,
// -1, false or an empty string. The routines that take an object pointer skip that test and need a
// live object. Playback state is kept on the object's LOD proxy actor, intervals and named
// animations on the LOD actor, and cycles on the animation controller. A switch can run states
// that destroy the object, so pointers must not be trusted after one.
TXLODProxyActor* ProxyOf(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  return O ? O->LODProxyActor() : nullptr;
}

// Gives callers a single null test that covers a handle without an object as well as an object
// without a controller.
TXAnimationController* ControllerOf(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  return O ? O->AnimationController() : nullptr;
}

// The shared actor while this proxy's state is on it: a synced setter writes it too.
TXLODActor* DrivenMaster(TXLODProxyActor* AProxy) { return AProxy->Driving() ? AProxy->Master() : nullptr; }

// Writes the proxy's value, and the shared actor's while this proxy drives it (a synced setter).
template <typename T>
void SyncedSet(Integer AHandle, T AValue, void (TXLODProxyActor::*AOwn)(T), void (TXBaseActor::*AShared)(T))
{
  // The proxy is written first and whether or not it drives, so an object that is not driving
  // keeps its own value while the shared actor stays untouched.
  if (TXLODProxyActor* P = ProxyOf(AHandle)) {
    (P->*AOwn)(AValue);
    // Both AOwn and AShared are setters taking the same T, so the two actors receive the identical
    // value.
    if (TXLODActor* M = DrivenMaster(P))
      (M->*AShared)(AValue);
  }
}

// Finds an animation by name in the list held by the object's LOD actor. Null covers a missing
// actor, an actor without a list and a name the list does not yield, so callers test the result
// once.
TXAnimation* SharedAnimation(TXGameObject* AObject, const String& AName)
{
  TXLODActor* A = AObject->GetLODActor();
  return A && A->Animations() ? A->Animations()->FindAnimation(AName) : nullptr;
}

// Distance between the two end frames, not the number of frames shown: 10 to 20 gives 10, and so
// does a range running backwards from 20 to 10. An animation of one frame gives 0.
Integer FrameSpan(const TXAnimation* AAnimation) { return std::abs(AAnimation->EndFrame() - AAnimation->StartFrame()); }

// The mesh variant's season lists, when the object uses one: the Material property enabled, a
// material in use and the variant's entry with UseSeasonMaterial; nil otherwise.
const TXMeshMaterialProperty* SeasonEntry(TXGameObject* AObject)
{
  TXMaterialProperty* M = AObject->Properties() ? AObject->Properties()->MaterialProperty() : nullptr;
  // M can still be null here, so this test has to stay ahead of the GetMesh call. A negative
  // material index means that no material is in use.
  if (!TXProperties::IsPropertyEnabled(M) || AObject->LODProxyActor()->MaterialIndex() < 0)
    return nullptr;
  // The entry is picked by the current mesh variant, so changing the actor index can change which
  // season lists apply, or leave the object with none.
  const TXMeshMaterialProperty* E = M->GetMesh(AObject->LODProxyActor()->ActorIndex());
  return E && E->UseSeasonMaterial ? E : nullptr;
}

// Season numbers start at summer: 0 summer, 1 autumn, 2 winter, 3 spring. Any other number gives
// null. The pointer refers to a list owned by the entry, so the caller must neither free it nor
// keep it beyond the entry's life.
const TStringList* SeasonList(const TXMeshMaterialProperty& AEntry, Integer ASeason)
{
  switch (ASeason) {
    case 0: return &AEntry.UseableSummerMaterials();
    case 1: return &AEntry.UseableAutumnMaterials();
    case 2: return &AEntry.UseableWinterMaterials();
    case 3: return &AEntry.UseableSpringMaterials();
  }
  return nullptr;
}

// Folds the failures into one null: no object, no season entry for its mesh variant, or a season
// outside 0 to 3. A non-null result therefore also proves that the handle resolved, which the
// season checks below build on.
const TStringList* SeasonListOf(Integer AHandle, Integer ASeason)
{
  TXGameObject* O = XGo(AHandle);
  const TXMeshMaterialProperty* E = O ? SeasonEntry(O) : nullptr;
  return E ? SeasonList(*E, ASeason) : nullptr;
}

// True only if the actor works in transform mode, has a shared frame list and holds at least one
// matrix. The order matters: the list is examined only after the shared list is known to exist.
bool WithTLF(TXGameObject* AObject)
{
  TXLODActor* A = AObject->GetLODActor();
  return A && A->Reference() == aarTransform && A->SharedTransformationFrameList() &&
         !A->TransformationFrameList().GetMatrices().empty();
}

// Replaces the text in O's LOD actor name and, only then, in its children's, last first.
void ReloadLODActor(TXGameObject* AObject, const String& AFrom, const String& ATo)
{
  // The name is copied before the change, because both the search and the replacement need the old
  // text.
  const String Name = XGoLODActorName(AObject);
  // The search ignores case, as the replacement does. An object whose name lacks the text ends the
  // walk here, so its whole subtree stays unchanged even if a child's name would match.
  if (Pos(LowerCase(AFrom), LowerCase(Name)) == 0)
    return;
  // Every occurrence is replaced, and ATo is inserted with its own case: with AFrom "red" and ATo
  // "Blue", "Car_RED_red" becomes "Car_Blue_Blue".
  AObject->SetLODActorName(StringReplace(Name, AFrom, ATo, {rfReplaceAll, rfIgnoreCase}));
  // The child count is read once, before the first child is handled. Each child then applies the
  // same test to its own name before its children are visited.
  for (Integer I = AObject->GetChildCount() - 1; I >= 0; --I)
    if (TXGameObject* C = AObject->GetChild(I))
      ReloadLODActor(C, AFrom, ATo);
}

// False means acsaFirst, not acsaDefault. The routines with Default in their names pass
// acsaDefault themselves.
TXAnimationControllerSwitchAnimation RandomFlag(bool AValue) { return AValue ? acsaRandom : acsaFirst; }

// Runs ASwitch with the proxy's blend frame counts replaced for the call.
template <typename F>
void WithBlendCounts(TXGameObject* AObject, Integer AMin, Integer AMax, F ASwitch)
{
  TXLODProxyActor* P = AObject->LODProxyActor();
  // The counts are saved so that the replacement lasts only for the switch. With 5 and 20 stored
  // and a call passing 2 and 8, the switch sees 2 and 8, and afterwards 5 and 20 are back.
  const Integer OldMin = P->BlendMinimum, OldMax = P->BlendLength;
  P->BlendMinimum = AMin;
  P->BlendLength = AMax;
  // The handle has to be copied before the switch, since AObject may point to a destroyed object
  // afterwards and could no longer be asked for it.
  const Integer Handle = Integer(AObject->Handle());
  ASwitch(*AObject->AnimationController());
  // A state the switch ran may have destroyed the object: then nothing more is done for it.
  if (!XGo(Handle))
    return;
  // Reached only while the handle still resolves, as P belongs to the object. Values that a state
  // wrote to these two fields during the switch are overwritten here.
  P->BlendMinimum = OldMin;
  P->BlendLength = OldMax;
}

} // namespace

// ---- actor, mesh variant and material

String XGoLODActorName(TXGameObject* AObject)
{
  TXLODActor* A = AObject->GetLODActor();
  if (!A)
    return String();
  // An actor that belongs to a library item reports the item's name; its own LibActorName counts
  // only when there is no such owner. The name search and the reload both work on this result.
  return A->LibItemOwner ? A->LibItemOwner->LibActorName() : A->LibActorName;
}

Integer XGoActorIndex(TXGameObject* AObject) { return AObject->LODProxyActor()->ActorIndex(); }

void ScrSetGameObjectActorIndexByHandle(Integer AHandle, Integer AIndex)
{
  if (TXGameObject* O = XGo(AHandle))
    O->SetActorIndex(AIndex);
}

void ScrSetGameObjectLODActorNameByHandle(Integer AHandle, const String& AName)
{
  if (TXGameObject* O = XGo(AHandle))
    O->SetLODActorName(AName);
}

void ScrSetGameObjectLODActorIndexByHandle(Integer AHandle, Integer AIndex)
{
  if (TXGameObject* O = XGo(AHandle))
    O->SetLODActorIndex(AIndex);
}

// A substring test that ignores case, not a comparison of whole names: "tram" is found in
// "City_Tram_01". Empty text is answered with false before any search.
bool ScrGetGameObjectLODActorNameExistsByHandle(Integer AHandle, const String& AText)
{
  TXGameObject* O = XGo(AHandle);
  return O && !AText.empty() && Pos(LowerCase(AText), LowerCase(XGoLODActorName(O))) > 0;
}

void ScrReloadGameObjectLodActorByHandle(Integer AHandle, const String& AFrom, const String& ATo)
{
  // An empty AFrom is turned away here, so the recursive walk can count on having text to look
  // for.
  if (TXGameObject* O = XGo(AHandle); O && !AFrom.empty())
    ReloadLODActor(O, AFrom, ATo);
}

void ScrSetGameObjectMaterialNameByHandle(Integer AHandle, const String& AName)
{
  TXGameObject* O = XGo(AHandle);
  // Without a material library on the proxy the name is dropped silently and the current material
  // stays.
  if (O && O->LODProxyActor()->GetMaterialLibrary())
    O->SetMaterialName(AName);
}

// A result of 0 does not tell an empty list from a missing object, a disabled material property or
// an unknown season.
Integer ScrGameObjectGetUseableSeasonMaterialCount(Integer AHandle, Integer ASeason)
{
  const TStringList* L = SeasonListOf(AHandle, ASeason);
  return L ? L->Count() : 0;
}

bool ScrGameObjectIsSeasonMaterialCompatible(Integer AHandle, Integer ASeason)
{
  const TStringList* L = SeasonListOf(AHandle, ASeason);
  if (!L)
    return false;
  // XGo needs no null test here, because a list was just obtained through the same handle.
  const String Name = XGo(AHandle)->GetMaterialName();
  // The comparison uses ==, unlike the SameText comparison in ScrGameObjectIsSeasonMaterialSame,
  // so a name that differs only in case does not count here.
  for (Integer I = 0; I < L->Count(); ++I)
    if ((*L)[I] == Name)
      return true;
  return false;
}

// Tells whether the current material is the first entry of all four season lists, ignoring case.
// First entries "Oak", "oak", "OAK" and "Oak" with the material "Oak" give true; "Pine" first in
// the winter list gives false, even if "Oak" follows it.
bool ScrGameObjectIsSeasonMaterialSame(Integer AHandle)
{
  for (Integer S = 0; S < 4; ++S) {
    const TStringList* L = SeasonListOf(AHandle, S);
    // A missing or empty list fails the whole test, and testing the count first keeps index 0
    // valid. The second XGo call can be dereferenced because L is not null.
    if (!L || L->Count() == 0 || !SameText((*L)[0], XGo(AHandle)->GetMaterialName()))
      return false;
  }
  return true;
}

bool ScrIsGameObjectWithTLF(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  return O && WithTLF(O);
}

void ScrGetGameObjectTLFTransformedPositionZByHandle(Integer AHandle, TDSVar<Single> AX, TDSVar<Single> AY,
                                                     TDSVar<Single> AZ)
{
  TXGameObject* O = XGo(AHandle);
  // An unresolved handle leaves the point at the origin, so the script's three variables are
  // written in every case.
  TVector4f P{0, 0, 0, 1};
  if (O) {
    TXLODActor* A = O->GetLODActor();
    // In transform mode the position comes from the frame list at the proxy's current frame and is
    // carried into world space by the object's matrix. In other modes the object's own world
    // position is the answer.
    if (A && A->Reference() == aarTransform)
      Vec4Transform(A->GetTLFPosition(O->LODProxyActor()->CurrentFrame()), O->GetWorldMatrix(), P);
    else
      P = O->GetWorldPosition();
  }
  AX.Set(P.X);
  AY.Set(P.Y);
  AZ.Set(P.Z);
}

void ScrGameObjectTLFToMatrix(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    O->TLFToMatrix();
}

void ScrGameObjectTLFAnimationStop(Integer AHandle)
{
  if (TXGameObject* O = XGo(AHandle))
    O->TLFAnimationStop();
}

// ---- frames, modes and blends

String XGoFrameAnimationName(TXGameObject* AObject) { return AObject->LODProxyActor()->GetAnimationName(); }

String ScrGetGameObjectAnimationModeByHandle(Integer AHandle)
{
  const TXLODProxyActor* P = ProxyOf(AHandle);
  // A handle without an object reads as the name of aamNone, the same text that an object in that
  // mode gives.
  return EnumValueName(ActorAnimationModeNames, P ? P->AnimationMode() : aamNone);
}

void ScrSetGameObjectAnimationModeByHandle(Integer AHandle, const String& AName)
{
  // The mode is set through the object, although the getter reads it from the proxy. aamNone is
  // handed over as the fallback for a name that is not in the table.
  if (TXGameObject* O = XGo(AHandle))
    O->SetAnimationMode(TActorAnimationMode(EnumIndexOfNameFromLast(ActorAnimationModeNames, AName, aamNone)));
}

// The accessors from here to the interval factor dereference the proxy directly, so their caller
// must already have resolved the object.
Integer XGoCurrentFrame(TXGameObject* AObject) { return AObject->LODProxyActor()->CurrentFrame(); }
Integer XGoStartFrame(TXGameObject* AObject) { return AObject->LODProxyActor()->StartFrame(); }
Integer XGoEndFrame(TXGameObject* AObject) { return AObject->LODProxyActor()->EndFrame(); }
Integer XGoCurrentFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->CurrentFrameBlend(); }
Integer XGoStartFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->StartFrameBlend(); }
Integer XGoEndFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->EndFrameBlend(); }
// These are the same two fields that WithBlendCounts replaces, so code run by a blended switch
// reads that call's counts here, not the lasting ones.
Integer XGoMinFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->BlendMinimum; }
Integer XGoMaxFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->BlendLength; }
void XGoSetMinFrameBlend(TXGameObject* AObject, Integer AValue) { AObject->LODProxyActor()->BlendMinimum = AValue; }
void XGoSetMaxFrameBlend(TXGameObject* AObject, Integer AValue) { AObject->LODProxyActor()->BlendLength = AValue; }
bool XGoDeferredFrameBlend(TXGameObject* AObject) { return AObject->LODProxyActor()->QueueFlag; }
void XGoSetDeferredFrameBlend(TXGameObject* AObject, bool AValue) { AObject->LODProxyActor()->QueueFlag = AValue; }
Single XGoIntervalFactor(TXGameObject* AObject) { return AObject->LODProxyActor()->Speed; }
void XGoSetIntervalFactor(TXGameObject* AObject, Single AValue)
{
  // A value that fails the finite test leaves the previous speed in place.
  if (XGoFinite("SetGameObjectIntervalFactorByHandle", {AValue}))
    AObject->LODProxyActor()->Speed = AValue;
}

void ScrSetGameObjectCurrentFrameByHandle(Integer AHandle, Integer AFrame)
{
  if (TXLODProxyActor* P = ProxyOf(AHandle))
    P->SetCurrentFrame(AFrame);   // the master follows while this proxy drives it
}

void ScrSetGameObjectStartFrameByHandle(Integer AHandle, Integer AFrame)
{
  // The start frame goes through SyncedSet because both actors need the write; SetCurrentFrame
  // above takes the master along by itself.
  SyncedSet(AHandle, AFrame, &TXLODProxyActor::SetStartFrame, &TXBaseActor::SetStartFrame);
}

void ScrSetGameObjectEndFrameByHandle(Integer AHandle, Integer AFrame)
{
  SyncedSet(AHandle, AFrame, &TXLODProxyActor::SetEndFrame, &TXBaseActor::SetEndFrame);
}

void ScrSetGameObjectCurrentFrameBlendByHandle(Integer AHandle, Integer AFrame)
{
  SyncedSet(AHandle, AFrame, &TXLODProxyActor::SetCurrentFrameBlend, &TXBaseActor::SetCurrentFrameBlend);
}

void ScrSetGameObjectStartFrameBlendByHandle(Integer AHandle, Integer AFrame)
{
  SyncedSet(AHandle, AFrame, &TXLODProxyActor::SetStartFrameBlend, &TXBaseActor::SetStartFrameBlend);
}

void ScrSetGameObjectEndFrameBlendByHandle(Integer AHandle, Integer AFrame)
{
  SyncedSet(AHandle, AFrame, &TXLODProxyActor::SetEndFrameBlend, &TXBaseActor::SetEndFrameBlend);
}

void ScrSetGameObjectCurrentFrameDeltaByHandle(Integer AHandle, Single ADelta)
{
  // The test comes before either write, so a value that is not finite reaches neither the proxy
  // nor the shared actor.
  if (XGoFinite("SetGameObjectCurrentFrameDeltaByHandle", {ADelta}))
    SyncedSet(AHandle, ADelta, &TXLODProxyActor::SetCurrentFrameDelta, &TXBaseActor::SetCurrentFrameDelta);
}

void ScrGetGameObjectDeferredFramesByHandle(Integer AHandle, TDSVar<Integer> ACurrent, TDSVar<Integer> AStart,
                                            TDSVar<Integer> AEnd)
{
  const TXLODProxyActor* P = ProxyOf(AHandle);
  // Without an object all three variables receive -1, so the script never keeps stale values from
  // an earlier call.
  ACurrent.Set(P ? P->QueuedCurrentFrame() : -1);
  AStart.Set(P ? P->QueuedStartFrame() : -1);
  AEnd.Set(P ? P->QueuedEndFrame() : -1);
}

void ScrSetGameObjectDeferredFramesByHandle(Integer AHandle, Integer ACurrent, Integer AStart, Integer AEnd)
{
  // The three queued frames go to the proxy in a single call, and this routine does not write the
  // shared actor itself.
  if (TXLODProxyActor* P = ProxyOf(AHandle))
    P->SetQueuedFrames(ACurrent, AStart, AEnd);
}

// The interval is read from the LOD actor, whereas the interval factor is stored on the object's
// own proxy. An object without an actor reads as 0, and setting its interval has no effect.
Integer XGoInterval(TXGameObject* AObject)
{
  TXLODActor* A = AObject->GetLODActor();
  return A ? A->Interval() : 0;
}

void XGoSetInterval(TXGameObject* AObject, Integer AValue)
{
  if (TXLODActor* A = AObject->GetLODActor())
    A->SetInterval(AValue);
}

Integer XGoOrignInterval(TXGameObject* AObject)
{
  TXLODActor* A = AObject->GetLODActor();
  return A ? A->OrignInterval() : 0;
}

void XGoSetOrignInterval(TXGameObject* AObject, Integer AValue)
{
  if (TXLODActor* A = AObject->GetLODActor())
    A->SetOrignInterval(AValue);
}

void ScrGameObjectResetFrameAnimationBlend(Integer AHandle)
{
  // This commits the queued animation explicitly, which a smooth switch leaves undone.
  if (TXGameObject* O = XGo(AHandle))
    O->CommitQueuedAnimations();
}

void ScrGameObjectDoFastFrmAnimProgressChildrenByHandle(Integer AHandle)
{
  // The children are advanced with this object's stored times, not with times of their own.
  if (TXGameObject* O = XGo(AHandle))
    O->FastProgressAnimationChildren(O->LODProxyActor()->StoredTimes());
}

bool ScrGetGameObjectFrameAnimationDataByHandle(Integer AHandle, const String& AName, TDSVar<Integer> AStart,
                                                TDSVar<Integer> AEnd)
{
  TXGameObject* O = XGo(AHandle);
  const TXAnimation* A = O ? SharedAnimation(O, AName) : nullptr;
  AStart.Set(A ? A->StartFrame() : 0);
  AEnd.Set(A ? A->EndFrame() : 0);
  // The return value is what separates a missing animation from one whose range really is 0 to 0,
  // since both give zeros in the variables.
  return A != nullptr;
}

Integer ScrGetGameObjectFrameAnimationSynchronizeOptionByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  // The && binds tighter than the conditional, so the property is asked for only when the object
  // and its property set both exist; otherwise F is null.
  const TXFrameAnimationProperty* F = O && O->Properties() ? O->Properties()->FrameAnimationProperty() : nullptr;
  return F ? Integer(F->FrameAnimationSynchronizeOption) : 0;
}

void ScrSetGameObjectFrameAnimationSynchronizeOptionByHandle(Integer AHandle, Integer AOption)
{
  TXGameObject* O = XGo(AHandle);
  if (TXFrameAnimationProperty* F = O && O->Properties() ? O->Properties()->FrameAnimationProperty() : nullptr)
    F->FrameAnimationSynchronizeOption = TXFrameAnimationSynchronizeOption(AOption);
}

// ---- the animation controller and its cycles

bool XGoControllerEnabled(TXGameObject* AObject) { return AObject->AnimationController()->GetEnabled(); }
// Like the proxy accessors, this group uses the controller without a null test and needs an object
// that has one.
void XGoSetControllerEnabled(TXGameObject* AObject, bool AValue) { AObject->AnimationController()->SetEnabled(AValue); }
String XGoCycleName(TXGameObject* AObject) { return AObject->AnimationController()->GetCycleName(); }
String XGoFBCycleName(TXGameObject* AObject) { return AObject->AnimationController()->GetFBCycleName(); }
TXAnimationCyclesMode XGoCyclesMode(TXGameObject* AObject) { return AObject->AnimationController()->CyclesMode(); }
void XGoSetCyclesMode(TXGameObject* AObject, TXAnimationCyclesMode AMode) { AObject->AnimationController()->SetCyclesMode(AMode); }
bool XGoFeedBackPlayed(TXGameObject* AObject) { return AObject->AnimationController()->FeedBackPlayed(); }

void ScrGameObjectAnimationControllerStatesInclude(Integer AHandle, Integer AState)
{
  // AState is a bit number, not a mask, and the range test keeps it within the eight bits of
  // States. With States at 5, including state 1 gives 7; including it again changes nothing.
  if (TXAnimationController* C = ControllerOf(AHandle); C && AState >= 0 && AState <= 7)
    C->States = Byte(C->States | (1u << AState));
}

void ScrGameObjectAnimationControllerStatesExclude(Integer AHandle, Integer AState)
{
  // The inverted mask clears one bit and keeps the others, so 7 without state 1 becomes 5. The
  // Byte cast drops the high bits that ~ sets.
  if (TXAnimationController* C = ControllerOf(AHandle); C && AState >= 0 && AState <= 7)
    C->States = Byte(C->States & ~(1u << AState));
}

Integer ScrGetGameObjectAnimationCycleIndexByName(Integer AHandle, const String& AName)
{
  const TXAnimationController* C = ControllerOf(AHandle);
  return C && C->CyclesList() ? C->CyclesList()->IndexOfCycles(AName) : -1;
}

String ScrGetGameObjectAnimationCycleNameByIndex(Integer AHandle, Integer AIndex)
{
  const TXAnimationController* C = ControllerOf(AHandle);
  const TXAnimationCyclesList* L = C ? C->CyclesList() : nullptr;
  // The index is checked against the count before GetCycles is called, so an index outside the
  // list yields an empty name.
  const TXAnimationCycles* E = L && AIndex >= 0 && AIndex < L->GetCount() ? L->GetCycles(AIndex) : nullptr;
  return E ? E->Name() : String();
}

String ScrGetGameObjectDefaultFrameAnimationCyclesNameByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  const TXFrameAnimationProperty* F = O && O->Properties() ? O->Properties()->FrameAnimationProperty() : nullptr;
  return F ? F->DefaultFrameAnimationCycles : String();
}

// Length of a whole cycles entry: the repeats of each item times the span of its animation, added
// up. Two repeats of 0 to 10 and one of 20 to 30 give 2 * 10 + 1 * 10 = 30. Unknown cycles give 0.
Integer ScrGetGameObjectAnimationCycleCountFrameByHandle(Integer AHandle, const String& AName)
{
  TXGameObject* O = XGo(AHandle);
  const TXAnimationCyclesList* L = O ? O->AnimationController()->CyclesList() : nullptr;
  const TXAnimationCycles* E = L ? L->FindCycles(AName) : nullptr;
  if (!E)
    return 0;
  Integer Frames = 0;
  // An item whose animation the actor does not have adds nothing, and the sum goes on with the
  // next item.
  for (Integer I = 0; I < E->GetCycleCount(); ++I)
    if (const TXAnimation* A = SharedAnimation(O, E->GetCycle(I)->AnimationName()))
      Frames += E->GetCycle(I)->NumberCycle() * FrameSpan(A);
  return Frames;
}

Integer ScrGetGameObjectAnimationCycleLeftFrameByHandle(Integer AHandle)
{
  TXGameObject* O = XGo(AHandle);
  const TXAnimationController* C = O ? O->AnimationController() : nullptr;
  const TXAnimationCycles* E = C ? C->GetActiveCycles() : nullptr;
  // The active index is looked up in the active cycles. With no controller, cycles or item there
  // is nothing left to play and the result is 0.
  const TXAnimationCycleItem* Item = E ? E->GetCycle(C->GetActiveItemIndex()) : nullptr;
  if (!Item)
    return 0;
  const TXLODProxyActor* P = O->LODProxyActor();
  // The + 1 keeps the running repeat in the product, and the frames already played in it are then
  // taken off. For frames 10 to 30, three repeats, an active repeat count of 2 and current frame
  // 15 this gives 20 * (3 - 2 + 1) - 5 = 35. The range is the proxy's, not the one stored in the
  // named animation.
  Integer Left = std::abs(P->EndFrame() - P->StartFrame()) * (Item->NumberCycle() - C->GetActiveRepeatCount() + 1) -
                 std::abs(P->CurrentFrame() - P->StartFrame());
  // Items after the active one count in full. Continuing the example, a following item with two
  // repeats over a span of 10 raises 35 to 55.
  for (Integer J = C->GetActiveItemIndex() + 1; J < E->GetCycleCount(); ++J)
    if (const TXAnimation* A = SharedAnimation(O, E->GetCycle(J)->AnimationName()))
      Left += E->GetCycle(J)->NumberCycle() * FrameSpan(A);
  return Left;
}

// ---- switching animations (a smooth switch blends: the queued animation is not committed)

void ScrGameObjectSetFrameAnimationByHandle(Integer AHandle, const String& AName, bool ARandom)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SetFrameAnimation(AName, ARandom, false);
}

// Only the name reaches the controller; the unnamed last flag has no effect on the result.
void ScrGameObjectSetFBFrameAnimationByHandle(Integer AHandle, const String& AName, bool)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SetFBFrameAnimation(AName);
}

void ScrGameObjectSwitchToFrameAnimationByHandle(Integer AHandle, const String& AName, bool ARandom)
{
  // The third argument asks for a commit of the queued animation, as the blend variant shows by
  // passing !ASmooth. With false this is a smooth switch.
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToFrameAnimation(AName, ARandom, false);
}

void ScrGameObjectSwitchToAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                  bool ARandomFrame)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame));
}

void ScrGameObjectSwitchToFBAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                    bool ARandomFrame)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToFBAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame));
}

void ScrGameObjectSwitchToTreeAnimationCyclesByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                      bool ARandomFrame, bool ARandomFBCycles, bool ARandomFBFrame)
{
  // The flags are positional: cycles and frame first, then the same pair for the FB cycles.
  // Swapping the pairs would still compile.
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToTreeAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame),
                                   RandomFlag(ARandomFBCycles), RandomFlag(ARandomFBFrame));
}

void ScrGameObjectSwitchToAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName)
{
  // RandomFlag yields only acsaRandom or acsaFirst, so a script's boolean flags cannot express
  // acsaDefault, and the default choice needs routines of its own.
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToAnimationCycles(AName, acsaDefault, acsaDefault);
}

void ScrGameObjectSwitchToFBAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToFBAnimationCycles(AName, acsaDefault, acsaDefault);
}

void ScrGameObjectSwitchToTreeAnimationCyclesDefaultByHandle(Integer AHandle, const String& AName)
{
  if (TXAnimationController* C = ControllerOf(AHandle))
    C->SwitchToTreeAnimationCycles(AName, acsaDefault, acsaDefault, acsaDefault, acsaDefault);
}

void ScrGameObjectSwitchToFrameAnimationBlendByHandle(Integer AHandle, const String& AName, bool ARandomFrame,
                                                      bool ASmooth, Integer AMin, Integer AMax)
{
  // ASmooth is inverted because the controller's flag means commit: a smooth switch passes false
  // and leaves the queued animation uncommitted. Capturing by reference is enough, as the lambda
  // runs before WithBlendCounts returns.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) { C.SwitchToFrameAnimation(AName, ARandomFrame, !ASmooth); });
}

void ScrGameObjectSwitchToAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                       bool ARandomFrame, Integer AMin, Integer AMax)
{
  // O must not be used after WithBlendCounts returns, because the switch may have destroyed the
  // object.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) {
      C.SwitchToAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame));
    });
}

void ScrGameObjectSwitchToFBAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                         bool ARandomFrame, Integer AMin, Integer AMax)
{
  // The counts are in force only while the lambda runs; a read of the proxy's blend fields after
  // this call finds the earlier values again.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) {
      C.SwitchToFBAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame));
    });
}

void ScrGameObjectSwitchToTreeAnimationCyclesBlendByHandle(Integer AHandle, const String& AName, bool ARandomCycles,
                                                           bool ARandomFrame, bool ARandomFBCycles,
                                                           bool ARandomFBFrame, Integer AMin, Integer AMax)
{
  // All four choices are made inside one switch call, so the same temporary counts cover the
  // normal and the FB cycles.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) {
      C.SwitchToTreeAnimationCycles(AName, RandomFlag(ARandomCycles), RandomFlag(ARandomFrame),
                                    RandomFlag(ARandomFBCycles), RandomFlag(ARandomFBFrame));
    });
}

void ScrGameObjectSwitchToAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName, Integer AMin,
                                                              Integer AMax)
{
  // Combines the temporary counts with acsaDefault for both the cycles and the frame choice.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) { C.SwitchToAnimationCycles(AName, acsaDefault, acsaDefault); });
}

void ScrGameObjectSwitchToFBAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName, Integer AMin,
                                                                Integer AMax)
{
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) { C.SwitchToFBAnimationCycles(AName, acsaDefault, acsaDefault); });
}

void ScrGameObjectSwitchToTreeAnimationCyclesBlendDefaultByHandle(Integer AHandle, const String& AName,
                                                                  Integer AMin, Integer AMax)
{
  // The tree switch takes four choices, so acsaDefault has to be given for the FB pair as well.
  if (TXGameObject* O = XGo(AHandle))
    WithBlendCounts(O, AMin, AMax, [&](TXAnimationController& C) {
      C.SwitchToTreeAnimationCycles(AName, acsaDefault, acsaDefault, acsaDefault, acsaDefault);
    });
}
