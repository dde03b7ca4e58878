// script_game_object_effects.cpp - the GameObject unit's effects, behaviours, shader uniforms and
// visibility: effects come from the project's particle-effect collection and source library, and
// every object they or a behaviour refer to is held by handle, so a freed one reads as none.
#include "game/scripting/script_game_object_effects.h"

#include <algorithm>
#include <cmath>

#include "game/objects/behaviours.h"
#include "game/objects/child_behaviours.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/sm_behaviours.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine_library.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/particle_source.h"
#include "qvrbase/scene/textures.h"
#include "rtl/strings.h"

namespace {

// Nil while the script host has no project. The two lookups below pass that nil on, so a caller
// has one pointer to test instead of testing project, resource and collection in turn.
TXResource* ScriptResource()
{
  TXProject* P = GetDMScript()->Project();
  return P ? P->Resource() : nullptr;
}

TXPFXCollection* ScriptPfxCollection()
{
  TXResource* R = ScriptResource();
  return R ? R->PFXCollection() : nullptr;
}

TXPFXSourceLibrary* ScriptPfxSources()
{
  TXResource* R = ScriptResource();
  return R ? R->PFXSourceLibrary() : nullptr;
}

// The object a handle designates when it is not being destroyed: what effects and behaviours are
// made on (a dying object gets none).
TXGameObject* LiveGo(Integer AHandle) { return XGameObjectOfHandle(AHandle); }

// A checked downcast through the class metadata: T and its descendants pass, another class gives
// nil, and a nil item gives nil, so callers can feed it a lookup result directly.
template <class T>
T* ItemAs(TQVRBaseBehaviour* AItem)
{
  return AItem && AItem->ClassType()->InheritsFrom(&T::StaticClass()) ? static_cast<T*>(AItem) : nullptr;
}

// Stricter than ItemAs: the class reference itself must match, so a descendant of T is refused.
// The plain and the children TLF behaviours are therefore told apart whatever their inheritance.
template <class T>
bool IsExactly(const TQVRCollectionItem* AItem)
{
  return AItem && AItem->ClassType() == &T::StaticClass();
}

// An effect without the colour object drops the setting; the three lightning colour setters pass
// their getter's result in here untested.
void SetColor(TQVRColor* AColor, Single AR, Single AG, Single AB, Single AA)
{
  if (AColor)
    AColor->SetRGBA(AR, AG, AB, AA);
}

void SetBlending(TBlendingMode& AMode, const String& AName)
{
  // The current mode goes in as the fallback index, so an unknown name leaves AMode as it was. The
  // index is cast directly, so the names must stay in the order of TBlendingMode.
  AMode = TBlendingMode(EnumIndexOfNameFromFirst(BlendingModeNames, AName, int(AMode)));
}

}  // namespace

// A cap from above only: a count at or below cScriptMaxBurst passes unchanged.
// XPfxExpNumbParticles sends the script's number through here before the effect sees it.
Integer XClampBurst(Integer ACount) { return std::min(ACount, cScriptMaxBurst); }

// The collection is looked up only for a live object, so a stale handle, a dying object and a
// missing project all end in the same nil, which the caller must expect.
TQVRObjectPostEffect* XGoPfxEffect(Integer AHandle, const String& AManager, const String& AKey)
{
  TXGameObject* G = LiveGo(AHandle);
  TXPFXCollection* C = G ? ScriptPfxCollection() : nullptr;
  return C ? C->CreateEffect(G, AManager, AKey) : nullptr;
}

Integer XItemHandle(TQVRBaseBehaviour* AItem)
{
  // The handle class follows the item's real type, descendants of TQVRBThorFX included. Whatever
  // else comes in, nil among it, takes the one-argument form below.
  if (ItemAs<TQVRBThorFX>(AItem))
    return XBehaviourHandle(AItem, &XHandleClassThorEffect);
  return XBehaviourHandle(AItem);
}

// The setters below use AEffect without a test, so a caller narrows the effect with one of these
// two first and stops at nil, which also stands for an effect of the other kind.
TQVRSourcePFXEffect* XAsSourceEffect(TQVRObjectPostEffect* AEffect) { return ItemAs<TQVRSourcePFXEffect>(AEffect); }
TQVRBThorFX* XAsThorEffect(TQVRObjectPostEffect* AEffect) { return ItemAs<TQVRBThorFX>(AEffect); }

// ---- source-effect settings

void XPfxInitialVelocity(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ)
{
  AEffect->InitialVelocity()->SetX(AX);
  AEffect->InitialVelocity()->SetY(AY);
  AEffect->InitialVelocity()->SetZ(AZ);
}

void XPfxVelocityDispersion(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetVelocityDispersion(AValue); }

void XPfxInitialPosition(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ)
{
  AEffect->InitialPosition()->SetX(AX);
  AEffect->InitialPosition()->SetY(AY);
  AEffect->InitialPosition()->SetZ(AZ);
}

void XPfxPositionDispersion(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetPositionDispersion(AValue); }

// The per-axis companion of the single dispersion value above. The two are set separately, and
// XPfxScale changes the range but leaves the single value alone.
void XPfxPositionDispersionRange(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ)
{
  AEffect->PositionDispersionRange()->SetX(AX);
  AEffect->PositionDispersionRange()->SetY(AY);
  AEffect->PositionDispersionRange()->SetZ(AZ);
}

void XPfxParticleInterval(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetParticleInterval(AValue); }
void XPfxVelocityMode(TQVRSourcePFXEffect* AEffect, const String& AName)
{
  AEffect->SetVelocityMode(SourcePFXVelocityModeFromName(AName));
}
void XPfxDispersionMode(TQVRSourcePFXEffect* AEffect, const String& AName)
{
  AEffect->SetDispersionMode(SourcePFXDispersionModeFromName(AName));
}
void XPfxProgressMode(TQVRSourcePFXEffect* AEffect, const String& AName)
{
  AEffect->SetProgressMode(SourcePFXProgressModeFromName(AName));
}
void XPfxEnabled(TQVRSourcePFXEffect* AEffect, bool AValue) { AEffect->SetEnabled(AValue); }
void XPfxDisabledIfOwnerInvisible(TQVRSourcePFXEffect* AEffect, bool AValue) { AEffect->SetDisabledIfOwnerInvisible(AValue); }
// Hands the effect one overall factor, whereas XPfxScale multiplies the stored vectors themselves.
void XPfxEffectScale(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetEffectScale(AValue); }
void XPfxRotationDispersion(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetRotationDispersion(AValue); }
void XPfxLifeTime(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetLifeTime(AValue); }
void XPfxMinExpInitSpeed(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetMinExpInitSpeed(AValue); }
void XPfxMaxExpInitSpeed(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetMaxExpInitSpeed(AValue); }
void XPfxExpNumbParticles(TQVRSourcePFXEffect* AEffect, Integer AValue) { AEffect->SetExpNumbParticles(XClampBurst(AValue)); }
void XPfxSleepTime(TQVRSourcePFXEffect* AEffect, Single AValue) { AEffect->SetSleepTime(AValue); }

// Works on the values the effect holds now, so calls add up: scaling by 2 twice gives 4 times the
// first size. Set position, range and velocity before scaling, since a later set replaces the
// scaled value. A factor of 0 wipes an axis, and no later scaling brings it back.
void XPfxScale(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ)
{
  TQVRCoordinates* P = AEffect->InitialPosition();
  P->SetX(P->X() * AX);
  P->SetY(P->Y() * AY);
  P->SetZ(P->Z() * AZ);
  // The range and the velocity are scaled axis by axis like the position, so the shape of the
  // emission keeps its proportions to the start point.
  for (TQVRCoordinates* C : {AEffect->PositionDispersionRange(), AEffect->InitialVelocity()}) {
    C->SetX(C->X() * AX);
    C->SetY(C->Y() * AY);
    C->SetZ(C->Z() * AZ);
  }
  // This dispersion is one number for all axes, so it takes the mean of the three factors: with 1,
  // 2 and 3 a dispersion of 0.5 becomes 6 * 0.5 / 3 = 1.
  AEffect->SetVelocityDispersion((AX + AY + AZ) * AEffect->VelocityDispersion() / 3);
}

// ---- lightning-effect settings

void XThorTarget(TQVRBThorFX* AEffect, Single AX, Single AY, Single AZ)
{
  AEffect->Target()->SetX(AX);
  AEffect->Target()->SetY(AY);
  AEffect->Target()->SetZ(AZ);
}
void XThorGlowSize(TQVRBThorFX* AEffect, Single AValue) { AEffect->GlowSize = AValue; }
void XThorVibrate(TQVRBThorFX* AEffect, Single AValue) { AEffect->Vibrate = AValue; }
void XThorWildness(TQVRBThorFX* AEffect, Single AValue) { AEffect->Wildness = AValue; }
void XThorInnerColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA) { SetColor(AEffect->InnerColor(), AR, AG, AB, AA); }
void XThorOuterColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA) { SetColor(AEffect->OuterColor(), AR, AG, AB, AA); }
void XThorCoreColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA) { SetColor(AEffect->CoreColor(), AR, AG, AB, AA); }
void XThorCore(TQVRBThorFX* AEffect, bool AValue) { AEffect->Core = AValue; }
void XThorGlow(TQVRBThorFX* AEffect, bool AValue) { AEffect->Glow = AValue; }
void XThorZWrite(TQVRBThorFX* AEffect, bool AValue) { AEffect->ZWrite = AValue; }
void XThorZTest(TQVRBThorFX* AEffect, bool AValue) { AEffect->ZTest = AValue; }
void XThorOnCalcPointState(TQVRBThorFX* AEffect, const String& AValue) { AEffect->OnCalcPointState = AValue; }
void XThorCoreBlendingMode(TQVRBThorFX* AEffect, const String& AName) { SetBlending(AEffect->CoreBlendingMode, AName); }
void XThorGlowBlendingMode(TQVRBThorFX* AEffect, const String& AName) { SetBlending(AEffect->GlowBlendingMode, AName); }

// ---- making, finding and removing effects

void ScrGameObjectPFXCreateByHandle(Integer AHandle, const String& AManager, const String& AKey)
{
  // The effect is not reported back; a script that needs its handle uses the next routine, which
  // makes the same call.
  XGoPfxEffect(AHandle, AManager, AKey);
}

Integer ScrGameObjectGetOrCreateEffectFXManagerByHandle(Integer AHandle, const String& AManager, const String& AKey)
{
  return XItemHandle(XGoPfxEffect(AHandle, AManager, AKey));
}

namespace {

// The counterpart of XGoPfxEffect for the source library, with the same order: first the live
// object, then the library, and nil when either is missing.
TQVRObjectPostEffect* SourceLibraryEffect(Integer AHandle, const String& ASource, const String& AKey)
{
  TXGameObject* G = LiveGo(AHandle);
  TXPFXSourceLibrary* L = G ? ScriptPfxSources() : nullptr;
  return L ? L->CreateSourceEffect(G, ASource, AKey) : nullptr;
}

}  // namespace

void ScrGameObjectPFXSrcLibCreateByHandle(Integer AHandle, const String& ASource, const String& AKey)
{
  SourceLibraryEffect(AHandle, ASource, AKey);
}

Integer ScrGameObjectGetOrCreateEffectFXSourceByHandle(Integer AHandle, const String& ASource, const String& AKey)
{
  return XItemHandle(SourceLibraryEffect(AHandle, ASource, AKey));
}

bool ScrGameObjectPFXIsCreatedHandle(Integer AHandle, const String& AManager, const String& AKey)
{
  // XGo is enough here and in the lookups and removals below, since they make nothing on the
  // object; only the creating routines need LiveGo.
  TXGameObject* G = XGo(AHandle);
  TXPFXCollection* C = G ? ScriptPfxCollection() : nullptr;
  return C && C->FindEffect(G, AManager, AKey);
}

Integer ScrGameObjectEffectBehaviourByHandle(Integer AHandle, const String& AKey)
{
  TXGameObject* G = XGo(AHandle);
  // The list is asked for only once HasEffects confirms there is one. The 0 returned here is the
  // same answer as for an unknown key.
  if (!G || !G->HasEffects())
    return 0;
  // Index 0 is a valid find, so the test below is against negative values, not against zero.
  const Integer I = G->Effects()->IndexOfName(AKey);
  return I >= 0 ? XItemHandle(static_cast<TQVRBaseBehaviour*>(G->Effects()->GetItem(I))) : 0;
}

void ScrGameObjectPFXDeleteByHandle(Integer AHandle, const String& AManager, const String& AKey)
{
  TXGameObject* G = XGo(AHandle);
  if (TXPFXCollection* C = G ? ScriptPfxCollection() : nullptr)
    C->DeleteEffect(G, AManager, AKey);
}

void ScrGameObjectPFXClearByHandle(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  // Empties the whole effect list, whichever manager or key the entries were made with;
  // ScrGameObjectPFXDeleteByHandle removes a single one.
  if (G && G->HasEffects())
    G->Effects()->Clear();
}

// ---- behaviours

Integer ScrGameObjectCreateProgressStateMachineBehaviour(Integer AHandle, const String& AFile, const String& AState,
                                                         bool AStatic, bool AEnabled, Integer AInterval)
{
  TXGameObject* G = LiveGo(AHandle);
  if (!G)
    return 0;
  // The object gets one such behaviour through this routine. One that exists already, of a
  // descendant class too, is returned untouched, and the file, state, interval and flags of this
  // call are ignored; to change them, destroy it first and create it again.
  TQVRBehaviours* Items = G->Behaviours();
  for (Integer I = Items->Count() - 1; I >= 0; --I)
    if (auto* B = ItemAs<TXProgressStateMachineBehaviour>(static_cast<TQVRBaseBehaviour*>(Items->GetItem(I))))
      return XBehaviourHandle(B);
  auto* B = static_cast<TXProgressStateMachineBehaviour*>(Items->AddByClass(&TXProgressStateMachineBehaviour::StaticClass()));
  if (!B)
    return 0;
  TXStateMachine* Machine = G->GetStateMachine();
  // The object's own machine is used only when no file is named and it has one. A named file goes
  // to the library of the object's races even if the object has a machine, and an object without a
  // machine goes there with the empty name.
  if (!AFile.empty() || !Machine) {
    TXRaces* Races = G->GetRaces();
    Machine = Races && Races->StateMachineLibrary() ? Races->StateMachineLibrary()->GetOrAdd(AFile) : nullptr;
  }
  // Machine is nil here when the races or their library are missing. It is handed on as it is, and
  // the script still gets the handle of the behaviour. Enabled is written last, once machine,
  // state and interval are in place.
  if (AStatic)
    B->SetStateMachineAsStatic(Machine);
  else
    B->SetStateMachineAsDynamic(Machine);
  B->SetStateName(AState);
  B->Interval = AInterval;
  B->Enabled = AEnabled;
  return XBehaviourHandle(B);
}

void ScrGameObjectDestroyProgressStateMachineBehaviour(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  if (!G || !G->HasBehaviours())
    return;
  TQVRBehaviours* Items = G->Behaviours();
  // Walking from the end keeps the items still to be visited at their indexes. The bound is tested
  // again because a deletion may shorten the list by more than one: if deleting item 2 of three
  // leaves one item, index 1 is skipped and the walk goes on at 0.
  for (Integer I = Items->Count() - 1; I >= 0; --I)
    if (I < Items->Count() && ItemAs<TXProgressStateMachineBehaviour>(static_cast<TQVRBaseBehaviour*>(Items->GetItem(I))))
      Items->Delete(I);
}

namespace {

// The plain or children form: the behaviour of exactly that class following ATLF's object, made
// when missing; AFollower's object attached to it.
template <class T>
Integer CreateTLFBehaviour(Integer AHandle, Integer AFollower, Integer ATLF)
{
  TXGameObject* G = LiveGo(AHandle);
  TXGameObject* Follower = XGo(AFollower);
  TXGameObject* TLF = XGo(ATLF);
  // All three objects must be found before anything is added, so a failed call leaves no behaviour
  // without a follower behind.
  if (!G || !Follower || !TLF)
    return 0;
  TQVRBehaviours* Items = G->Behaviours();
  T* Found = nullptr;
  // Class and followed object must both match, so an object can hold several of these behaviours,
  // one for each TLF object, and repeated calls with the same one gather their followers in a
  // single behaviour.
  for (Integer I = Items->Count() - 1; I >= 0 && !Found; --I)
    if (IsExactly<T>(Items->GetItem(I)) && static_cast<T*>(Items->GetItem(I))->TLFObject() == TLF)
      Found = static_cast<T*>(Items->GetItem(I));
  if (!Found) {
    Found = static_cast<T*>(Items->AddByClass(&T::StaticClass()));
    if (!Found)
      return 0;
    // Only a new behaviour needs this; it is also what lets the search above find it on the next
    // call.
    Found->SetTLFObject(TLF);
  }
  Found->AddObject(Follower);
  return XBehaviourHandle(Found);
}

template <class T>
Integer TLFObjectCount(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  if (!G || !G->HasBehaviours())
    return 0;
  // Answers for the first behaviour of the class from the front of the list and adds nothing up:
  // with two behaviours holding 3 and 5 followers the result is 3.
  for (Integer I = 0; I < G->Behaviours()->Count(); ++I)
    if (IsExactly<T>(G->Behaviours()->GetItem(I)))
      return static_cast<T*>(G->Behaviours()->GetItem(I))->GetObjectCount();
  return 0;
}

// Frees every behaviour of exactly that class, the last first, with its followers.
template <class T>
bool DestroyTLFBehaviours(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  if (!G || !G->HasBehaviours())
    return false;
  TQVRBehaviours* Items = G->Behaviours();
  for (Integer I = Items->Count() - 1; I >= 0; --I)
    if (I < Items->Count() && IsExactly<T>(Items->GetItem(I))) {
      // Kept only to be compared as an address. Clear may run code that frees the behaviour, so it
      // must not be read through afterwards.
      const TQVRCollectionItem* B = Items->GetItem(I);
      // The followers are released while the behaviour is still in the list; only then is its slot
      // looked for and deleted.
      static_cast<T*>(Items->GetItem(I))->Clear();
      // Why looked up again: a follower's destroy state may have changed the behaviours.
      for (Integer J = Items->Count() - 1; J >= 0; --J)
        if (Items->GetItem(J) == B) {
          // Reached only if the behaviour is still listed, at whatever index it now has. If Clear
          // already led to its removal, no slot matches and nothing else is deleted in its place.
          Items->Delete(J);
          break;
        }
    }
  // True says that the object had behaviours to look through, not that one of this class was
  // found.
  return true;
}

}  // namespace

Integer ScrGameObjectCreateTLFAnimationBehaviour(Integer AHandle, Integer AFollower, Integer ATLF)
{
  return CreateTLFBehaviour<TXTLFAnimationBehaviour>(AHandle, AFollower, ATLF);
}

Integer ScrGameObjectCreateTLFAnimationChildrenBehaviour(Integer AHandle, Integer AFollower, Integer ATLF)
{
  return CreateTLFBehaviour<TXTLFAnimationChildrenBehaviour>(AHandle, AFollower, ATLF);
}

Integer ScrGetGameObjectCountInTLFAnimationBehaviour(Integer AHandle)
{
  return TLFObjectCount<TXTLFAnimationBehaviour>(AHandle);
}

Integer ScrGetGameObjectCountInTLFAnimationChildrenBehaviour(Integer AHandle)
{
  return TLFObjectCount<TXTLFAnimationChildrenBehaviour>(AHandle);
}

void ScrGameObjectDestroyTLFAnimationBehaviour(Integer AHandle)
{
  if (DestroyTLFBehaviours<TXTLFAnimationBehaviour>(AHandle))
    XGo(AHandle)->UpdateChildrenSharing();
}

void ScrGameObjectDestroyTLFAnimationChildrenBehaviour(Integer AHandle)
{
  DestroyTLFBehaviours<TXTLFAnimationChildrenBehaviour>(AHandle);
}

// ---- the progress-children behaviour

namespace {

// Shared by the PCB routines below, reads included: asking a live object for its count or its flag
// also gives it the behaviour when it has none. A dying or unknown object gets nil, and each
// routine then returns its empty answer.
TXProgressChildrenBehaviour* ProgressChildren(Integer AHandle)
{
  TXGameObject* G = LiveGo(AHandle);
  return G ? static_cast<TXProgressChildrenBehaviour*>(
                 G->Behaviours()->GetOrCreateByClass(&TXProgressChildrenBehaviour::StaticClass()))
           : nullptr;
}

}  // namespace

void ScrSetGameObjectPCBFullProgressByHandle(Integer AHandle, bool AFull)
{
  if (TXProgressChildrenBehaviour* B = ProgressChildren(AHandle))
    B->FullProgress = AFull;
}

bool ScrGetGameObjectPCBFullProgressByHandle(Integer AHandle)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  return B && B->FullProgress;
}

Integer ScrGameObjectPCBAddPOByHandle(Integer AHandle, Integer AObject)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  // The object to add must be live just like the owner, so one that is being destroyed is not
  // taken in.
  TXGameObject* O = B ? LiveGo(AObject) : nullptr;
  return O ? B->AddObject(O) : 0;
}

Integer ScrGameObjectPCBRemovePOByHandle(Integer AHandle, Integer AObject)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  // XGo rather than LiveGo, so an object can still be taken out while it is being destroyed. A
  // handle that finds nothing reaches RemoveObject as nil.
  return B ? B->RemoveObject(XGo(AObject)) : 0;
}

void ScrGameObjectPCBDeletePOByHandle(Integer AHandle, Integer AIndex)
{
  if (TXProgressChildrenBehaviour* B = ProgressChildren(AHandle))
    B->DeleteObject(AIndex);
}

void ScrGameObjectPCBClearPOByHandle(Integer AHandle)
{
  if (TXProgressChildrenBehaviour* B = ProgressChildren(AHandle))
    B->ClearObjects();
}

Integer ScrGameObjectPCBCountPOByHandle(Integer AHandle)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  return B ? B->ObjectCount() : 0;
}

Integer ScrGameObjectPCBIndexOfPOByHandle(Integer AHandle, Integer AObject)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  TXGameObject* O = B ? XGo(AObject) : nullptr;
  // Minus one stands for not found, since 0 is the index of the first object.
  return O ? B->IndexOfObject(O) : -1;
}

Integer ScrGameObjectPCBGetPOByHandle(Integer AHandle, Integer AIndex)
{
  TXProgressChildrenBehaviour* B = ProgressChildren(AHandle);
  TXGameObject* O = B ? B->GetObject(AIndex) : nullptr;
  return O ? Integer(O->Handle()) : 0;
}

// ---- shader uniforms and visibility

namespace {

// Sets uniform AIndex of the object and, with AChildren, of each direct child object.
template <class TSet>
void SetUniform(Integer AHandle, Integer AIndex, bool AChildren, const TSet& ASet)
{
  TXGameObject* G = XGo(AHandle);
  if (!G)
    return;
  // Each object is judged alone: a nil child, one without dynamic uniforms or one lacking this
  // index is passed over, and the rest are still set.
  auto SetOn = [&](TXGameObject* AObject) {
    TXDynamicUniforms* U = AObject ? AObject->DynamicUniforms() : nullptr;
    if (TXDynamicUniform* V = U ? U->GetUniform(AIndex) : nullptr)
      ASet(*V);
  };
  SetOn(G);
  if (AChildren)
    for (Integer I = 0; I < G->GetChildCount(); ++I)
      SetOn(G->GetChild(I));
}

}  // namespace

void ScrSetGameObjectUniform1f(Integer AHandle, Integer AIndex, Single AValue, bool AChildren)
{
  SetUniform(AHandle, AIndex, AChildren, [&](TXDynamicUniform& U) { U.SetValue1f(AValue); });
}

void ScrSetGameObjectUniform4f(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ, Single AW, bool AChildren)
{
  SetUniform(AHandle, AIndex, AChildren, [&](TXDynamicUniform& U) { U.SetValue4f({AX, AY, AZ, AW}); });
}

bool ScrGetGameObjectVisibleByHandle(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  return G && G->Visible();
}

void ScrSetGameObjectVisibleByHandle(Integer AHandle, bool AVisible)
{
  if (TXGameObject* G = XGo(AHandle))
    G->SetVisible(AVisible);
}

void ScrSetGameObjectChildVisibleByBaseName(Integer AHandle, const String& ABaseName, bool AVisible)
{
  TXGameObject* G = XGo(AHandle);
  if (!G)
    return;
  // Stops at the first direct child whose base name matches, in any letter case. Further children
  // of that name keep their visibility, and deeper descendants are not searched.
  for (Integer I = 0; I < G->GetChildCount(); ++I)
    if (TXGameObject* C = G->GetChild(I); C && SameText(C->GetBaseName(), ABaseName)) {
      C->SetVisible(AVisible);
      return;
    }
}

bool ScrGetGameObjectIsVolumeClippedByHandle(Integer AHandle)
{
  TXGameObject* G = XGo(AHandle);
  TXProject* P = GetDMScript()->Project();
  // Any missing link on the way to the two counters answers false. TopLevel is only a condition
  // here; the comparison uses the object's own space child.
  if (!G || !G->TopLevel() || !G->SpaceChild() || !P || !P->RenderTree())
    return false;
  const TXSpacePartition* Partition = P->RenderTree()->SpacePartition();
  // The child carries the render count it was last marked with, and only equality counts: with the
  // partition at 120, a child at 120 gives true and one left at 119 gives false.
  return Partition && G->SpaceChild()->RenderCount == Partition->RenderCount;
}
