// script_stage.h - what the Camera, Environment and Sound units share: the project's parts they act
// on, each found anew on every call (nil without a project or without the part), and the families
// of routines over one such part or over an item found by name:
//
//   XPartGet<PartOf, Getter[, Failure]>   R (): a property of the part PartOf () gives
//   XPartSet<PartOf, Setter>              void (V value): through the setter, or a field stored alone
//   XPartCall<PartOf, Method>             void (A...): one operation of the part
//   XNamedGet<Find, Getter[, Failure]>    R (const String& name): a property of the item Find (name)
//   XNamedSet<Find, Setter>               void (const String& name, V value)
//   XNamedCall<Find, Method>              void (const String& name, A...)
//
// A missing part or item gives the failure value (Failure, else 0, 0.0, False or empty) and changes
// nothing. Items by position use XGet and XSet of families.h with a function T* (Integer) as the
// cast. Main thread.
#pragma once

#include "game/scripting/families.h"

class TXAir;
class TXAmbientThreadCollection;
class TXCamera;
class TXCameraList;
class TXCameraTrackList;
class TXCloudsBlock;
class TXColorTableInterface;
class TXEnvironment;
class TXGameManager;
class TXLightPatterns;
class TXParticleCubeManager;
class TXProject;
class TXSkyDome;
class TXSoundManager;
class TXWaterFields;
class TXWaterManager;

TXProject* XStageProject();
TXCamera* XCamera();
TXCameraList* XCameraList();
TXGameManager* XGameManager();
TXCameraTrackList* XCameraTracks();            // the map's
TXEnvironment* XEnvironment();
TXAir* XAir();
TXCloudsBlock* XClouds();
TXSkyDome* XSkyDome();
TXParticleCubeManager* XParticleCubes();
TXColorTableInterface* XColorTables();
TXLightPatterns* XLightPatterns();             // the resource configuration's
TXWaterManager* XWaterManager();               // the map's
TXWaterFields* XWaterFields();                 // the map's
TXSoundManager* XSoundManager();
TXAmbientThreadCollection* XAmbientThreads();  // the map's

// The item AFind (key) gives of the part APartOf () gives; nil without the part.
template <auto APartOf, auto AFind, typename TKey>
auto* XItemOf(TKey AKey)
{
  auto* Part = APartOf();
  return Part ? std::invoke(AFind, Part, AKey) : nullptr;
}

// ---- one part of the project

template <auto APartOf, auto AGetter, auto... AFailure>
struct TXPartGet
{
  using TPart = std::remove_pointer_t<decltype(APartOf())>;
  using TResult = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TPart*>>::Result;
  static TResult Call()
  {
    if (TPart* P = APartOf())
      return TResult(std::invoke(AGetter, P));
    return XFailureValue<TResult, AFailure...>();
  }
};
template <auto APartOf, auto AGetter, auto... AFailure>
inline constexpr auto XPartGet = &TXPartGet<APartOf, AGetter, AFailure...>::Call;

// Stores AValue in the object through the setter, or in the field alone.
template <auto ASetter, typename TObject, typename TValue>
void XStore(TObject* AObject, TValue AValue)
{
  if constexpr (std::is_member_object_pointer_v<decltype(ASetter)>)
    AObject->*ASetter = AValue;
  else
    std::invoke(ASetter, AObject, AValue);
}

template <auto APartOf, auto ASetter>
struct TXPartSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  static void Call(typename TXScriptKind<TValue>::Param AValue)
  {
    if (auto* P = APartOf())
      XStore<ASetter>(P, static_cast<TValue>(AValue));
  }
};
template <auto APartOf, auto ASetter> inline constexpr auto XPartSet = &TXPartSet<APartOf, ASetter>::Call;

template <auto APartOf, auto AMethod> struct TXPartCall;
template <auto APartOf, typename C, typename... A, void (C::*AMethod)(A...)>
struct TXPartCall<APartOf, AMethod>
{
  static void Call(A... AArgs)
  {
    if (auto* P = APartOf())
      (P->*AMethod)(AArgs...);
  }
};
template <auto APartOf, auto AMethod> inline constexpr auto XPartCall = &TXPartCall<APartOf, AMethod>::Call;

// ---- an item found by name

template <auto AFind, auto AGetter, auto... AFailure>
struct TXNamedGet
{
  using TItem = std::remove_pointer_t<decltype(AFind(String()))>;
  using TResult = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TItem*>>::Result;
  static TResult Call(const String& AName)
  {
    if (TItem* I = AFind(AName))
      return TResult(std::invoke(AGetter, I));
    return XFailureValue<TResult, AFailure...>();
  }
};
template <auto AFind, auto AGetter, auto... AFailure>
inline constexpr auto XNamedGet = &TXNamedGet<AFind, AGetter, AFailure...>::Call;

template <auto AFind, auto ASetter>
struct TXNamedSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  static void Call(const String& AName, typename TXScriptKind<TValue>::Param AValue)
  {
    if (auto* I = AFind(AName))
      XStore<ASetter>(I, static_cast<TValue>(AValue));
  }
};
template <auto AFind, auto ASetter> inline constexpr auto XNamedSet = &TXNamedSet<AFind, ASetter>::Call;

template <auto AFind, auto AMethod> struct TXNamedCall;
template <auto AFind, typename C, typename... A, void (C::*AMethod)(A...)>
struct TXNamedCall<AFind, AMethod>
{
  static void Call(const String& AName, A... AArgs)
  {
    if (auto* I = AFind(AName))
      (I->*AMethod)(AArgs...);
  }
};
template <auto AFind, auto AMethod> inline constexpr auto XNamedCall = &TXNamedCall<AFind, AMethod>::Call;
