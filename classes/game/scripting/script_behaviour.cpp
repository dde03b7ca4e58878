// script_behaviour.cpp - the Behaviour unit's host functions: behaviours, effects, inertia and
// particle managers. A behaviour or effect handle is resolved through the handle registry and then
// tested by class, so a foreign, freed or wrong-class handle does what 0 does; managers are found by
// the name of their item in the project's particle-effect collection and must be of the function's
// kind.
#include <cmath>
#include <functional>
#include <initializer_list>

#include "game/objects/behaviours.h"
#include "game/objects/fall_behaviours.h"
#include "game/objects/game_object.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_game_object_effects.h"
#include "game/scripting/script_stage.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/inertia.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/particle_source.h"
#include "qvrbase/scene/textures.h"

namespace {

// ---- decoding

TQVRBaseBehaviour* Item(Integer AHandle) { return XBehaviourOfHandle(AHandle); }
// A live behaviour of another class comes back as null too, so the single null test in each caller
// covers both a dead handle and a wrong class.
template <class T> T* ItemAs(Integer AHandle) { return XBehaviourOfHandleAs<T>(AHandle); }

// Serves the lookups, counts and clears. The functions that may add something to an object resolve
// it with XGameObjectOfHandle instead, which refuses a dying one.
TXGameObject* Go(Integer AHandle) { return GetDMScript()->CastGameObject(AHandle); }

// Null without a project or before it has a resource; the callers test for that, so the manager
// functions can be called at any time.
TXPFXCollection* PfxCollection()
{
  TXProject* P = GetDMScript()->Project();
  return P && P->Resource() ? P->Resource()->PFXCollection() : nullptr;
}

// The manager of the item named AName when the item is of kind AKind; nullptr otherwise.
template <class T, TXPFXType AKind>
T* ManagerOf(const String& AName)
{
  TXPFXCollection* C = PfxCollection();
  TXPFXItem* I = C ? C->FindItemByName(AName) : nullptr;
  // The kind is tested before the cast because static_cast checks nothing: without the test, a
  // fire item asked for through Perlin would be used as a Perlin manager. The item's manager may
  // itself be null, which callers see as a missing one.
  return I && I->PFXType() == AKind ? static_cast<T*>(I->Manager()) : nullptr;
}
// Each of these three pairs a manager class with its item kind. The compiler does not check the
// pairing, so a new line must name the kind whose items really hold that class.
TQVRPerlinPFXManager* Perlin(const String& AName) { return ManagerOf<TQVRPerlinPFXManager, pfxPerlin>(AName); }
TQVRFireFXManager* Fire(const String& AName) { return ManagerOf<TQVRFireFXManager, pfxFire>(AName); }
TQVRThorFXManager* Thor(const String& AName) { return ManagerOf<TQVRThorFXManager, pfxThor>(AName); }

// One NaN or infinity among the values makes the whole set fail, so a caller refuses the call as a
// unit and never applies part of a vector.
bool Finite(std::initializer_list<Single> AValues)
{
  for (Single V : AValues)
    if (!std::isfinite(V))
      return false;
  return true;
}

// A particle size a script gives: NaN and negative sizes become 0, infinity the largest finite.
Single ScriptSize(Single AValue)
{
  // NaN needs its own test: NaN < 0 is false, so it would reach the next line and come out as the
  // largest finite size. Negative infinity is caught here by the comparison.
  if (std::isnan(AValue) || AValue < 0)
    return 0;
  // Only positive infinity is replaced at this point; 0.5 comes back as 0.5.
  return std::isfinite(AValue) ? AValue : std::numeric_limits<Single>::max();
}

// ---- manager settings by name: R (name) and void (name, value), through the stage units' XNamedGet
// and XNamedSet over the manager of that name

// Enumerated settings by value name; a name that is no value keeps the current one.
template <auto AManagerOf, auto AGetter, const auto& ANames>
String NamedEnumGet(const String& AName)
{
  // AManagerOf is one of the lookup functions above, given as a template argument, so each
  // instance has a plain function signature that a binding table can hold.
  auto* M = AManagerOf(AName);
  return M ? EnumValueName(ANames, int(std::invoke(AGetter, M))) : String();
}
// Needs the getter as well as the setter, because the present value is the fallback for an unknown
// name.
template <auto AManagerOf, auto AGetter, auto ASetter, const auto& ANames>
void NamedEnumSet(const String& AName, const String& AValue)
{
  auto* M = AManagerOf(AName);
  if (!M)
    return;
  const int Current = int(std::invoke(AGetter, M));
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  // The position found in ANames is cast straight to the setter's own parameter type, so the names
  // must stand in the order of the enumerators. An unknown name still calls the setter, with the
  // value already set: if that is 1, the name "sptTwo" sets 1 again.
  std::invoke(ASetter, M, TValue(EnumIndexOfNameFromFirst(ANames, AValue, Current)));
}

// The position of a name is the number of its enumerator, so entries must not be reordered, and a
// new one goes where its enumerator stands.
inline constexpr const char* ColorModeNames[] = {"scmFade", "scmInner", "scmOuter", "scmNone"};
inline constexpr const char* SpritesPerTextureNames[] = {"sptOne", "sptFour"};

// Four var outputs.
void SetOutputs(const TVector4f& AValue, TDSVar<Single>& AX, TDSVar<Single>& AY, TDSVar<Single>& AZ, TDSVar<Single>& AW)
{
  AX.Set(AValue.X);
  AY.Set(AValue.Y);
  AZ.Set(AValue.Z);
  AW.Set(AValue.W);
}

// A coordinates or colour setting into four var outputs: all 0 when the manager is missing.
template <auto AManagerOf, auto AValue>
void NamedVectorGet(const String& AName, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ, TDSVar<Single> AW)
{
  auto* M = AManagerOf(AName);
  // AValue is called only with a manager that exists, so the readers passed as AValue need no null
  // test of their own.
  SetOutputs(M ? AValue(M) : TVector4f{0, 0, 0, 0}, AX, AY, AZ, AW);
}
// Turns a coordinates accessor of the fire manager into the reader that NamedVectorGet expects as
// its AValue; ColorOf does the same for colour accessors, which are read through a different
// method.
template <auto ACoordinates>
TVector4f CoordinatesOf(TQVRFireFXManager* AManager) { return std::invoke(ACoordinates, AManager)->AsVector(); }
template <auto AColor>
TVector4f ColorOf(TQVRFireFXManager* AManager) { return std::invoke(AColor, AManager)->Color(); }
// Writes all four components in one call and does nothing when no manager of that name and kind
// exists.
template <auto AManagerOf, auto ACoordinates>
void NamedVectorSet(const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  if (auto* M = AManagerOf(AName))
    std::invoke(ACoordinates, M)->SetAsVector({AX, AY, AZ, AW});
}
// Separate from NamedVectorSet because a colour object is written through SetRGBA and not through
// SetAsVector.
template <auto AManagerOf, auto AColor>
void NamedColorSet(const String& AName, Single AR, Single AG, Single AB, Single AA)
{
  if (auto* M = AManagerOf(AName))
    std::invoke(AColor, M)->SetRGBA(AR, AG, AB, AA);
}

// ---- behaviours and effects of a game object

TQVRCollection* ItemsOf(TXGameObject* AObject, bool AEffects)
{
  // Both arms are cast to the common base because a conditional expression needs a single type.
  // The callers test HasEffects or HasBehaviours first, so this is reached only for an object that
  // has the collection asked for.
  return AEffects ? static_cast<TQVRCollection*>(AObject->Effects()) : static_cast<TQVRCollection*>(AObject->Behaviours());
}

// Common path of the four create functions: AEffects picks the collection, and an empty AKey
// stands for creation without a key. The keyed functions always pass AUnique as true.
Integer Create(Integer AHandle, const String& AClassName, bool AEffects, bool AUnique, const String& AKey,
               bool AUseCurrentParser)
{
  TXGameObject* G = XGameObjectOfHandle(AHandle);   // a dying object gets none
  if (!G)
    return 0;
  TXProject* Project = GetDMScript()->Project();
  // Stays an empty function when there is no project, so the code that receives it has to test it
  // before a call.
  std::function<Single(Single, Single)> Ray;
  // The lambda holds the bare project pointer, so it may be called only while that project exists.
  if (Project)
    Ray = [Project](Single AX, Single AZ) { return Project->TerrainHeightAt(AX, AZ); };
  // Null unless the script asked for the selected parser node, and also null if it asked while
  // none is selected.
  TQVRParserStruct* Current = AUseCurrentParser ? GetDMScript()->SelectedParserNode() : nullptr;
  return XItemHandle(XScriptCreateBehaviour(G, AClassName, AEffects, AUnique, AKey, Current, Ray));
}

// Finds an item by the name of its class. An unknown class name, a class that is no behaviour and
// an object without the collection all give 0.
Integer ByClassName(Integer AHandle, const String& AClassName, bool AEffects)
{
  TXGameObject* G = Go(AHandle);
  TClass Class = FindCollectionItemClass(AClassName);
  // The InheritsFrom test also protects the cast at the end: GetByClass is asked only for classes
  // derived from TQVRBaseBehaviour, so what it finds can be treated as one.
  if (!G || !Class || !Class->InheritsFrom(&TQVRBaseBehaviour::StaticClass()))
    return 0;
  if (AEffects ? !G->HasEffects() : !G->HasBehaviours())
    return 0;
  return XItemHandle(static_cast<TQVRBaseBehaviour*>(ItemsOf(G, AEffects)->GetByClass(Class)));
}

// The key is matched against the items' names within one collection, so a behaviour's key is not
// found through the effect function, nor the other way round.
Integer ByKey(Integer AHandle, const String& AKey, bool AEffects)
{
  TXGameObject* G = Go(AHandle);
  if (!G || (AEffects ? !G->HasEffects() : !G->HasBehaviours()))
    return 0;
  const Integer I = ItemsOf(G, AEffects)->IndexOfName(AKey);
  // A negative index means that no item has the name; it must not reach GetItem.
  return I >= 0 ? XItemHandle(static_cast<TQVRBaseBehaviour*>(ItemsOf(G, AEffects)->GetItem(I))) : 0;
}

Integer ByIndex(Integer AHandle, Integer AIndex, bool AEffects)
{
  TXGameObject* G = Go(AHandle);
  // A missing collection counts as 0 items, which refuses every index before ItemsOf is reached.
  // With 3 behaviours, 0 to 2 pass and 3 gives 0. The null test must stay first, since the count
  // reads G.
  if (!G || AIndex < 0 || AIndex >= (AEffects ? (G->HasEffects() ? G->Effects()->Count() : 0)
                                              : (G->HasBehaviours() ? G->Behaviours()->Count() : 0)))
    return 0;
  return XItemHandle(static_cast<TQVRBaseBehaviour*>(ItemsOf(G, AEffects)->GetItem(AIndex)));
}

// Gives the upper bound for ByIndex: valid indexes run from 0 to this count less one. A dead
// handle and an object without items both give 0.
Integer CountOf(Integer AHandle, bool AEffects)
{
  TXGameObject* G = Go(AHandle);
  if (!G)
    return 0;
  if (AEffects)
    return G->HasEffects() ? G->Effects()->Count() : 0;
  return G->HasBehaviours() ? G->Behaviours()->Count() : 0;
}

// Empties only the collection chosen by AEffects. Handles a script still keeps to the removed
// items then act like 0 in the other functions.
void ClearItems(Integer AHandle, bool AEffects)
{
  TXGameObject* G = Go(AHandle);
  if (G && (AEffects ? G->HasEffects() : G->HasBehaviours()))
    ItemsOf(G, AEffects)->Clear();
}

// Deleting null does nothing, so an unresolved handle needs no test. Item does not tell behaviours
// from effects, so an effect's handle is destroyed here as well.
void ScrBehaviourDestroy(Integer ABehaviour) { delete Item(ABehaviour); }
Integer ScrBehaviourCreate(Integer AHandle, const String& AClassName, bool AUniq, bool AUseCurrentParser)
{
  return Create(AHandle, AClassName, false, AUniq, String(), AUseCurrentParser);
}
Integer ScrBehaviourCreateWithKey(Integer AHandle, const String& AClassName, const String& AKey, bool AUseCurrentParser)
{
  // Has no AUniq parameter because a keyed behaviour is always created as unique.
  return Create(AHandle, AClassName, false, true, AKey, AUseCurrentParser);
}
void ScrBehaviourClear(Integer AHandle) { ClearItems(AHandle, false); }
Integer ScrGetBehaviourByClassName(Integer AHandle, const String& AClassName) { return ByClassName(AHandle, AClassName, false); }
Integer ScrGetBehaviourByKey(Integer AHandle, const String& AKey) { return ByKey(AHandle, AKey, false); }
Integer ScrGetBehaviourByIndex(Integer AHandle, Integer AIndex) { return ByIndex(AHandle, AIndex, false); }
Integer ScrGetBehaviourCount(Integer AHandle) { return CountOf(AHandle, false); }
Integer ScrEffectCreate(Integer AHandle, const String& AClassName, bool AUniq, bool AUseCurrentParser)
{
  return Create(AHandle, AClassName, true, AUniq, String(), AUseCurrentParser);
}
Integer ScrEffectCreateWithKey(Integer AHandle, const String& AClassName, const String& AKey, bool AUseCurrentParser)
{
  // The first true selects the effects, the second asks for a unique item.
  return Create(AHandle, AClassName, true, true, AKey, AUseCurrentParser);
}
void ScrEffectClear(Integer AHandle) { ClearItems(AHandle, true); }
Integer ScrGetEffectByClassName(Integer AHandle, const String& AClassName) { return ByClassName(AHandle, AClassName, true); }
Integer ScrGetEffectByKey(Integer AHandle, const String& AKey) { return ByKey(AHandle, AKey, true); }
Integer ScrGetEffectByIndex(Integer AHandle, Integer AIndex) { return ByIndex(AHandle, AIndex, true); }
Integer ScrGetEffectCount(Integer AHandle) { return CountOf(AHandle, true); }

// ---- settings through property trees

bool SaveTo(TQVRBaseBehaviour* AItem, TQVRParserStruct* ANode)
{
  // Both are tested before anything is touched, so a bad behaviour handle leaves the node's old
  // content in place.
  if (!AItem || !ANode)
    return false;
  // Cleared first so that the node ends up with this behaviour's properties alone, without
  // leftovers from an earlier save.
  ANode->Clear();
  AItem->SaveToParser(ANode);
  return true;
}

bool ScrGetBehaviourPropertiesToParser(Integer ABehaviour)
{
  return SaveTo(Item(ABehaviour), GetDMScript()->SelectedParserNode());
}
bool ScrSetBehaviourPropertiesFromParser(Integer ABehaviour)
{
  // Loading goes through the guarded loader shared with other units and not straight to the
  // behaviour; its result tells the script whether the load was done.
  return XLoadBehaviourGuarded(Item(ABehaviour), GetDMScript()->SelectedParserNode());
}
bool ScrGetBehaviourPropertiesToParserByHandle(Integer ABehaviour, Integer AParser)
{
  // Differs from the function without a parser handle only in where the node comes from: here the
  // script names it, there it is the node selected in the host.
  return SaveTo(Item(ABehaviour), XParserNodeOf(AParser));
}
bool ScrSetBehaviourPropertiesFromParserByHandle(Integer ABehaviour, Integer AParser)
{
  return XLoadBehaviourGuarded(Item(ABehaviour), XParserNodeOf(AParser));
}

// ---- named parameters

void ScrSetBehaviourBoolProperty(Integer ABehaviour, const String& AName, bool AValue)
{
  // The setters in this group share one shape: the behaviour itself resolves the parameter name,
  // and an unresolved handle makes the call do nothing.
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamBool(AName, AValue);
}
void ScrSetBehaviourIntProperty(Integer ABehaviour, const String& AName, Integer AValue)
{
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamInt(AName, AValue);
}
void ScrSetBehaviourFloatProperty(Integer ABehaviour, const String& AName, Single AValue)
{
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamFloat(AName, AValue);
}
void ScrSetBehaviourStringProperty(Integer ABehaviour, const String& AName, const String& AValue)
{
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamString(AName, AValue);
}
void ScrSetBehaviourVectorProperty(Integer ABehaviour, const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamVector4(AName, AX, AY, AZ, AW);
}
void ScrSetBehaviourAffineVectorProperty(Integer ABehaviour, const String& AName, Single AX, Single AY, Single AZ)
{
  if (TQVRBaseBehaviour* B = Item(ABehaviour))
    B->SetParamVector3(AName, AX, AY, AZ);
}
bool ScrGetBehaviourBoolProperty(Integer ABehaviour, const String& AName)
{
  TQVRBaseBehaviour* B = Item(ABehaviour);
  // False also stands for a missing behaviour, so a script cannot tell that case from a parameter
  // that is false; the 0 and the empty string of the next getters are ambiguous in the same way.
  return B && B->GetParamBool(AName);
}
Integer ScrGetBehaviourIntProperty(Integer ABehaviour, const String& AName)
{
  TQVRBaseBehaviour* B = Item(ABehaviour);
  return B ? B->GetParamInt(AName) : 0;
}
Single ScrGetBehaviourFloatProperty(Integer ABehaviour, const String& AName)
{
  TQVRBaseBehaviour* B = Item(ABehaviour);
  return B ? B->GetParamFloat(AName) : 0;
}
String ScrGetBehaviourStringProperty(Integer ABehaviour, const String& AName)
{
  TQVRBaseBehaviour* B = Item(ABehaviour);
  return B ? B->GetParamString(AName) : String();
}

TVector4f Vector4Param(TQVRBaseBehaviour* AItem, const String& AName)
{
  // Starts at zero so that a null item has a defined result; the throw direction below relies on
  // this too.
  TVector4f V{0, 0, 0, 0};
  if (AItem)
    AItem->GetParamVector4(AName, V.X, V.Y, V.Z, V.W);
  return V;
}

void ScrGetBehaviourVectorProperty(Integer ABehaviour, const String& AName, TDSVar<Single> AX, TDSVar<Single> AY,
                                   TDSVar<Single> AZ, TDSVar<Single> AW)
{
  SetOutputs(Vector4Param(Item(ABehaviour), AName), AX, AY, AZ, AW);
}

// The four-component getter with w dropped (the three-component one is not used).
void ScrGetBehaviourAffineVectorProperty(Integer ABehaviour, const String& AName, TDSVar<Single> AX, TDSVar<Single> AY,
                                         TDSVar<Single> AZ)
{
  const TVector4f V = Vector4Param(Item(ABehaviour), AName);
  AX.Set(V.X);
  AY.Set(V.Y);
  AZ.Set(V.Z);
}

// ---- throw behaviour and inertia

void ScrCalcThrowBehaviourDirection(Integer ABehaviour, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  TXThrowBehaviour* T = ItemAs<TXThrowBehaviour>(ABehaviour);
  if (T)
    T->CalcDirection();
  // Read only after CalcDirection, or the script would get the direction from before the call. T
  // may be null here: Vector4Param then returns zeros, and the three outputs are still written.
  const TVector4f V = Vector4Param(T, "Direction");
  AX.Set(V.X);
  AY.Set(V.Y);
  AZ.Set(V.Z);
}

void ScrSetupThrowBehaviourSpeed(Integer ABehaviour)
{
  if (TXThrowBehaviour* T = ItemAs<TXThrowBehaviour>(ABehaviour))
    T->SetupSpeed();
}

Integer ScrGetOrCreateBehaviourInertia(Integer AHandle)
{
  TXGameObject* G = XGameObjectOfHandle(AHandle);
  // Repeated calls give the handle of the same inertia for an object, since a new one is made only
  // if it has none.
  return G ? XItemHandle(GetOrCreateObjectInertia(G)) : 0;
}

// The delta time of the cadencer's last progress step (0 without a cadencer).
Single LastDeltaTime()
{
  TXProject* P = GetDMScript()->Project();
  return P && P->Cadencer() ? Single(P->Cadencer()->GetProgressTimes().DeltaTime) : 0;
}

// Speeds that reach the scene stay finite: an argument that is not is refused.
void ScrBehaviourInertiaApplyTranslationAcceleration(Integer ABehaviour, Single AX, Single AY, Single AZ, Single AW)
{
  // One bad component refuses the whole call: (0, NaN, 0, 0) changes nothing. The time step comes
  // from the cadencer, not from the script.
  if (TQVRBInertia* I = ItemAs<TQVRBInertia>(ABehaviour); I && Finite({AX, AY, AZ, AW}))
    I->ApplyTranslationAcceleration({AX, AY, AZ, AW}, LastDeltaTime());
}
void ScrBehaviourInertiaApplyForce(Integer ABehaviour, Single AX, Single AY, Single AZ, Single AW)
{
  if (TQVRBInertia* I = ItemAs<TQVRBInertia>(ABehaviour); I && Finite({AX, AY, AZ, AW}))
    I->ApplyForce({AX, AY, AZ, AW}, LastDeltaTime());
}
void ScrBehaviourInertiaApplyTorque(Integer ABehaviour, Single ATurn, Single ARoll, Single APitch)
{
  // The time step goes first here, while the translation and force calls take it last; the angles
  // keep the script's order of turn, roll, pitch.
  if (TQVRBInertia* I = ItemAs<TQVRBInertia>(ABehaviour); I && Finite({ATurn, ARoll, APitch}))
    I->ApplyTorque(LastDeltaTime(), ATurn, ARoll, APitch);
}
void ScrBehaviourInertiaMirrorTranslation(Integer ABehaviour)
{
  if (TQVRBInertia* I = ItemAs<TQVRBInertia>(ABehaviour))
    I->MirrorTranslation();
}
void ScrBehaviourInertiaSurfaceBounce(Integer ABehaviour, Single AX, Single AY, Single AZ, Single AW, Single ARestitution)
{
  // The restitution is tested together with the vector, because it too is a number from the script
  // that affects the resulting speed.
  if (TQVRBInertia* I = ItemAs<TQVRBInertia>(ABehaviour); I && Finite({AX, AY, AZ, AW, ARestitution}))
    I->SurfaceBounce({AX, AY, AZ, AW}, ARestitution);
}

// ---- Perlin managers

bool ScrGetPFXPerlinPFXManagerExisted(const String& AName) { return Perlin(AName) != nullptr; }
// Unlike NamedVectorGet, which writes zeros for a missing manager, so a script that wants a
// default here must set its variables before the call.
void ScrGetPFXPerlinPFXManagerAcceleration(const String& AName, TDSVar<Single> AX, TDSVar<Single> AY, TDSVar<Single> AZ)
{
  // Left as the script passed them when the manager is missing.
  if (TQVRPerlinPFXManager* M = Perlin(AName)) {
    AX.Set(M->Acceleration()->X());
    AY.Set(M->Acceleration()->Y());
    AZ.Set(M->Acceleration()->Z());
  }
}
void ScrSetPFXPerlinPFXManagerAcceleration(const String& AName, Single AX, Single AY, Single AZ)
{
  if (TQVRPerlinPFXManager* M = Perlin(AName)) {
    // Set one by one through the indexes 0, 1 and 2 for x, y and z, which leaves the fourth
    // component as it is.
    M->Acceleration()->SetCoordinate(0, AX);
    M->Acceleration()->SetCoordinate(1, AY);
    M->Acceleration()->SetCoordinate(2, AZ);
  }
}
Single ScrGetPFXPerlinPFXManagerParticleSize(const String& AName)
{
  TQVRPerlinPFXManager* M = Perlin(AName);
  // A missing manager reads as size 1, not 0, so the value does not show whether the manager
  // exists; the Existed function does.
  return M ? M->ParticleSize() : 1.0f;
}
void ScrSetPFXPerlinPFXManagerParticleSize(const String& AName, Single AValue)
{
  if (TQVRPerlinPFXManager* M = Perlin(AName))
    M->SetParticleSize(ScriptSize(AValue));
}
// The blending mode is a plain field of the manager (no notification).
String ScrGetPFXPerlinPFXManagerBlendingMode(const String& AName)
{
  return NamedEnumGet<&Perlin, &TQVRPerlinPFXManager::BlendingMode, BlendingModeNames>(AName);
}
void ScrSetPFXPerlinPFXManagerBlendingMode(const String& AName, const String& AValue)
{
  NamedEnumSet<&Perlin, &TQVRPerlinPFXManager::BlendingMode, &TQVRPerlinPFXManager::SetBlendingMode, BlendingModeNames>(
      AName, AValue);
}
void ScrSetPFXPerlinPFXManagerSpritesPerTexture(const String& AName, const String& AValue)
{
  // The setter belongs to the base sprite manager while the getter is named through the Perlin
  // class; std::invoke accepts both on a Perlin pointer.
  NamedEnumSet<&Perlin, &TQVRPerlinPFXManager::SpritesPerTexture, &TQVRBaseSpritePFXManager::SetSpritesPerTexture,
               SpritesPerTextureNames>(AName, AValue);
}

// ---- thor and the other managers

bool ScrGetPFXTracerFXManagerExisted(const String& AName)
{
  TXPFXCollection* C = PfxCollection();
  // This and the next two tests ask the collection directly, while the Perlin and fire ones look
  // up the manager and compare it with null.
  return C && C->HasTracerFXManager(AName);
}
bool ScrGetPFXFountainFXManagerExisted(const String& AName)
{
  TXPFXCollection* C = PfxCollection();
  return C && C->HasFountainFXManager(AName);
}
bool ScrGetPFXThorFXManagerExisted(const String& AName)
{
  TXPFXCollection* C = PfxCollection();
  return C && C->HasThorFXManager(AName);
}

// ---- fire managers

bool ScrGetPFXFireFXManagerExisted(const String& AName) { return Fire(AName) != nullptr; }
void ScrSetPFXFireFXManagerParticleSize(const String& AName, Single AValue)
{
  // A plain field on the fire manager, where the Perlin manager has a setter; the value goes
  // through the same ScriptSize limits.
  if (TQVRFireFXManager* M = Fire(AName))
    M->ParticleSize = ScriptSize(AValue);
}

// ---- emitting from effects (counts cut to cScriptMaxBurst)

void ScrEffectSourcePFXBurst(Integer AEffect, Single ATime, Integer ACount)
{
  // The count goes through XClampBurst here and in the explosions below, so one script call cannot
  // ask for an unbounded number of particles.
  if (TQVRSourcePFXEffect* E = ItemAs<TQVRSourcePFXEffect>(AEffect))
    E->Burst(ATime, XClampBurst(ACount));
}
void ScrEffectSourcePFXIsotropicExplosion(Integer AEffect, Single ATime, Single AMin, Single AMax, Integer ACount)
{
  if (TQVRSourcePFXEffect* E = ItemAs<TQVRSourcePFXEffect>(AEffect))
    E->IsotropicExplosion(ATime, AMin, AMax, XClampBurst(ACount));
}
void ScrEffectSourcePFXRingExplosion(Integer AEffect, Single ATime, Single AMin, Single AMax, Integer ACount)
{
  if (TQVRSourcePFXEffect* E = ItemAs<TQVRSourcePFXEffect>(AEffect))
    E->RingExplosion(ATime, AMin, AMax, XClampBurst(ACount));
}
void ScrEffectSourcePFXRingExplosionXY(Integer AEffect, Single ATime, Single AMin, Single AMax, Single AXX, Single AXY,
                                       Single AXZ, Single AYX, Single AYY, Single AYZ, Integer ACount)
{
  if (TQVRSourcePFXEffect* E = ItemAs<TQVRSourcePFXEffect>(AEffect))
    E->RingExplosionXY({AXX, AXY, AXZ}, {AYX, AYY, AYZ}, ATime, AMin, AMax, XClampBurst(ACount));
}
void ScrEffectFireFXInit(Integer AEffect)
{
  TQVRBFireFX* E = ItemAs<TQVRBFireFX>(AEffect);
  // An effect may have no manager assigned, so both pointers are tested: E before the manager is
  // read, M before it is used.
  if (TQVRFireFXManager* M = E ? E->Manager() : nullptr)
    M->FireInit();
}
void ScrEffectFireFXIsotropicExplosion(Integer AEffect, Single AMin, Single AMax, Single ALifeBoost, Integer ACount)
{
  TQVRBFireFX* E = ItemAs<TQVRBFireFX>(AEffect);
  TQVRFireFXManager* M = E ? E->Manager() : nullptr;
  // M is non-null only if E is, so testing M first allows the call on E. The owner object is
  // required because the manager emits from it.
  if (M && E->GetOwnerObject())
    M->IsotropicExplosion(E->GetOwnerObject(), XClampBurst(ACount), AMin, AMax, ALifeBoost);
}
void ScrEffectFireFXRingExplosion(Integer AEffect, Single AMin, Single AMax, Single ALifeBoost, Single AXX, Single AXY,
                                  Single AXZ, Single AYX, Single AYY, Single AYZ, Integer ACount)
{
  TQVRBFireFX* E = ItemAs<TQVRBFireFX>(AEffect);
  TQVRFireFXManager* M = E ? E->Manager() : nullptr;
  if (M && E->GetOwnerObject())
    M->RingExplosion(E->GetOwnerObject(), AMin, AMax, ALifeBoost, {AXX, AXY, AXZ}, {AYX, AYY, AYZ}, XClampBurst(ACount));
}

// The entries are included as text inside the initialiser, so they can name the functions and
// templates of this unnamed namespace, and the table has to stay below all of them.
const std::vector<TXBindingEntry> BehaviourFunctions{
#include "behaviour_table.inc"
};

} // namespace

// The span points into the vector, which is const, so it stays valid while the program runs. It
// must not be read from another file's static initialiser, where the vector may not be built yet.
std::span<const TXBindingEntry> BehaviourScriptFunctionTable() { return BehaviourFunctions; }

void RegisterBehaviourScriptFunctions(TXDMScript& AHost)
{
  // Registers from the same vector that the table function exposes, so what the tools list and
  // what scripts can call stay the same set.
  XRegisterBindingTable(AHost, BehaviourFunctions);
}
