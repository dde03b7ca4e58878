// script_game_object_effects.h - the GameObject unit's effect, behaviour, uniform and visibility
// routines (script_game_object_effects.cpp), which its table names: particle and lightning effects
// got or made under a manager's name and a key, the behaviours that progress children, run a state
// on a timer or follow an animated transform, per-object shader uniforms and visibility. Main thread.
#pragma once

#include "qvrbase/scene/behaviours.h"
#include "rtl/types.h"

class TQVRBaseBehaviour;
class TQVRBThorFX;
class TQVRObjectPostEffect;
class TQVRSourcePFXEffect;
class TXGameObject;

// Most particles one script call emits or asks an effect to emit at a time.
inline constexpr Integer cScriptMaxBurst = 10000;
// The count cut to cScriptMaxBurst (a count below 1 emits nothing).
Integer XClampBurst(Integer ACount);

// The object's effect of the kind of the manager item AManager under AKey, made when missing
// (TXPFXCollection::CreateEffect); nil for a foreign or dying object, without the project's
// collection, while it is disabled or without such an item.
TQVRObjectPostEffect* XGoPfxEffect(Integer AHandle, const String& AManager, const String& AKey);
// The script handle of a behaviour or object effect (lightning effects under their own class); 0 for
// nil. The Behaviour unit hands out its items through it too.
Integer XItemHandle(TQVRBaseBehaviour* AItem);
TQVRSourcePFXEffect* XAsSourceEffect(TQVRObjectPostEffect* AEffect);
TQVRBThorFX* XAsThorEffect(TQVRObjectPostEffect* AEffect);

// void (Integer handle, manager, key, A...): gets or makes the effect and, when it is a source
// effect, applies the setting; an effect of another kind stays made and unchanged.
template <auto AApply> struct TXGoPfxSource;
template <typename... A, void (*AApply)(TQVRSourcePFXEffect*, A...)>
struct TXGoPfxSource<AApply>
{
  static void Call(Integer AHandle, const String& AManager, const String& AKey, A... AArgs)
  {
    if (TQVRSourcePFXEffect* E = XAsSourceEffect(XGoPfxEffect(AHandle, AManager, AKey)))
      AApply(E, AArgs...);
  }
};
template <auto AApply> inline constexpr auto XGoPfxSource = &TXGoPfxSource<AApply>::Call;

// Integer (Integer handle, manager, key, A...): the same for lightning effects; answers the effect's
// handle whatever its kind (0 when none could be made).
template <auto AApply> struct TXGoThor;
template <typename... A, void (*AApply)(TQVRBThorFX*, A...)>
struct TXGoThor<AApply>
{
  static Integer Call(Integer AHandle, const String& AManager, const String& AKey, A... AArgs)
  {
    TQVRObjectPostEffect* E = XGoPfxEffect(AHandle, AManager, AKey);
    if (TQVRBThorFX* T = XAsThorEffect(E))
      AApply(T, AArgs...);
    return XItemHandle(E);
  }
};
template <auto AApply> inline constexpr auto XGoThor = &TXGoThor<AApply>::Call;

// ---- source-effect settings
void XPfxInitialVelocity(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ);
void XPfxVelocityDispersion(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxInitialPosition(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ);
void XPfxPositionDispersion(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxPositionDispersionRange(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ);
void XPfxParticleInterval(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxVelocityMode(TQVRSourcePFXEffect* AEffect, const String& AName);
void XPfxDispersionMode(TQVRSourcePFXEffect* AEffect, const String& AName);
void XPfxProgressMode(TQVRSourcePFXEffect* AEffect, const String& AName);
void XPfxEnabled(TQVRSourcePFXEffect* AEffect, bool AValue);
void XPfxDisabledIfOwnerInvisible(TQVRSourcePFXEffect* AEffect, bool AValue);
void XPfxEffectScale(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxRotationDispersion(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxLifeTime(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxMinExpInitSpeed(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxMaxExpInitSpeed(TQVRSourcePFXEffect* AEffect, Single AValue);
void XPfxExpNumbParticles(TQVRSourcePFXEffect* AEffect, Integer AValue);   // clamped as a burst
void XPfxSleepTime(TQVRSourcePFXEffect* AEffect, Single AValue);
// Position, dispersion range and velocity by the three factors, the velocity dispersion by their mean.
void XPfxScale(TQVRSourcePFXEffect* AEffect, Single AX, Single AY, Single AZ);

// ---- lightning-effect settings
void XThorTarget(TQVRBThorFX* AEffect, Single AX, Single AY, Single AZ);
void XThorGlowSize(TQVRBThorFX* AEffect, Single AValue);
void XThorVibrate(TQVRBThorFX* AEffect, Single AValue);
void XThorWildness(TQVRBThorFX* AEffect, Single AValue);
void XThorInnerColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA);
void XThorOuterColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA);
void XThorCoreColor(TQVRBThorFX* AEffect, Single AR, Single AG, Single AB, Single AA);
void XThorCore(TQVRBThorFX* AEffect, bool AValue);
void XThorGlow(TQVRBThorFX* AEffect, bool AValue);
void XThorZWrite(TQVRBThorFX* AEffect, bool AValue);
void XThorZTest(TQVRBThorFX* AEffect, bool AValue);
void XThorOnCalcPointState(TQVRBThorFX* AEffect, const String& AValue);
// A name that is no blending mode keeps the current one.
void XThorCoreBlendingMode(TQVRBThorFX* AEffect, const String& AName);
void XThorGlowBlendingMode(TQVRBThorFX* AEffect, const String& AName);

// ---- making, finding and removing effects
void ScrGameObjectPFXCreateByHandle(Integer AHandle, const String& AManager, const String& AKey);
Integer ScrGameObjectGetOrCreateEffectFXManagerByHandle(Integer AHandle, const String& AManager, const String& AKey);
void ScrGameObjectPFXSrcLibCreateByHandle(Integer AHandle, const String& ASource, const String& AKey);
Integer ScrGameObjectGetOrCreateEffectFXSourceByHandle(Integer AHandle, const String& ASource, const String& AKey);
bool ScrGameObjectPFXIsCreatedHandle(Integer AHandle, const String& AManager, const String& AKey);
Integer ScrGameObjectEffectBehaviourByHandle(Integer AHandle, const String& AKey);
void ScrGameObjectPFXDeleteByHandle(Integer AHandle, const String& AManager, const String& AKey);
void ScrGameObjectPFXClearByHandle(Integer AHandle);

// ---- behaviours
Integer ScrGameObjectCreateProgressStateMachineBehaviour(Integer AHandle, const String& AFile, const String& AState,
                                                         bool AStatic, bool AEnabled, Integer AInterval);
void ScrGameObjectDestroyProgressStateMachineBehaviour(Integer AHandle);
Integer ScrGameObjectCreateTLFAnimationBehaviour(Integer AHandle, Integer AFollower, Integer ATLF);
Integer ScrGameObjectCreateTLFAnimationChildrenBehaviour(Integer AHandle, Integer AFollower, Integer ATLF);
Integer ScrGetGameObjectCountInTLFAnimationBehaviour(Integer AHandle);
Integer ScrGetGameObjectCountInTLFAnimationChildrenBehaviour(Integer AHandle);
void ScrGameObjectDestroyTLFAnimationBehaviour(Integer AHandle);
void ScrGameObjectDestroyTLFAnimationChildrenBehaviour(Integer AHandle);

// ---- the progress-children behaviour (made on first use, by the getters too)
void ScrSetGameObjectPCBFullProgressByHandle(Integer AHandle, bool AFull);
bool ScrGetGameObjectPCBFullProgressByHandle(Integer AHandle);
Integer ScrGameObjectPCBAddPOByHandle(Integer AHandle, Integer AObject);
Integer ScrGameObjectPCBRemovePOByHandle(Integer AHandle, Integer AObject);
void ScrGameObjectPCBDeletePOByHandle(Integer AHandle, Integer AIndex);
void ScrGameObjectPCBClearPOByHandle(Integer AHandle);
Integer ScrGameObjectPCBCountPOByHandle(Integer AHandle);
Integer ScrGameObjectPCBIndexOfPOByHandle(Integer AHandle, Integer AObject);
Integer ScrGameObjectPCBGetPOByHandle(Integer AHandle, Integer AIndex);

// ---- shader uniforms and visibility
void ScrSetGameObjectUniform1f(Integer AHandle, Integer AIndex, Single AValue, bool AChildren);
void ScrSetGameObjectUniform4f(Integer AHandle, Integer AIndex, Single AX, Single AY, Single AZ, Single AW, bool AChildren);
bool ScrGetGameObjectVisibleByHandle(Integer AHandle);
void ScrSetGameObjectVisibleByHandle(Integer AHandle, bool AVisible);
void ScrSetGameObjectChildVisibleByBaseName(Integer AHandle, const String& ABaseName, bool AVisible);
bool ScrGetGameObjectIsVolumeClippedByHandle(Integer AHandle);
