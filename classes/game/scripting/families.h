// families.h - the repeated shapes of host functions as templates, so that a family member is one
// line of a unit's .decl and its routine column names the template:
//
//   XMy<ByHandle>                  the My twin of a ByHandle routine (first parameter the handle):
//                                  the same routine on the running machine's owner
//   XGet<Cast, Getter[, Failure]>  R (Integer handle): a property of the object the handle casts to
//   XSet<Cast, Setter>             void (Integer handle, V value): through the setter (a member or
//                                  free function, with its side effects) or a field (stored alone)
//   XEnumGet<Cast, Getter, Names>            String (Integer handle): the value's name
//   XEnumSet<Cast, Setter, Names, Default>   void (Integer handle, const String& name): an unknown
//                                            name (compared in any case, from the last) sets Default
//   XCall<Cast, Method>            void (Integer handle, A...): one operation of the object
//   XVarGet<MachineOf, T>, XVarSet<MachineOf, T>,          the owner machine's variables by name
//   XVarGetInd<MachineOf, T>, XVarSetInd<MachineOf, T>     and by index; T String, Integer, Single
//                                                          or bool (16 accessors in all)
//   TXMachineVariables<Machine, T>   the same on one machine without a handle (Machine a function
//                                    TXStateMachine* ()), such as the user profile's
//   XStackGet<StackOf, T>, XStackSet<StackOf, T>,          the entries of a keyed text store
//   XStackGetInd<StackOf, T>, XStackSetInd<StackOf, T>     (TXStateMachineStack) by name and by index;
//                                  StackOf a function TXStateMachineStack* (A...) whose parameters
//                                  lead the routine's; T String, Integer or Single
//   XKeyedGet<ObjectOf, Getter, Key>   R (): one entry of an object's table, ObjectOf a function T* ()
//   XKeyedSet<ObjectOf, Setter, Key>   void (V value): Setter(Key, value) on it (a family over the
//                                      table, such as the GUI root's event states by TXGuiState)
//
// Cast and MachineOf decode a handle: a host member (&TXDMScript::CastGameObject,
// &TXDMScript::GroupFromHandle) or a function T* (Integer). Getter is a const member function, a
// field or a function R (T*). A handle that decodes to nil gives the failure value (Failure, else
// 0, 0.0, False or empty) and changes nothing. Values cross as their script kinds: floating types
// as Single, integral types up to 32 bits as Integer, text as String.
//
// Two .decl lines, for example (tabs between the fields):
//   310  all   function GetGroupNameByHandle(GRHandle: Integer): String  XGet<&TXDMScript::GroupFromHandle, &TXGroup::Name>
//   320  all   function GetGroupMyName: String                           XMy<XGet<&TXDMScript::GroupFromHandle, &TXGroup::Name>>
#pragma once

#include <functional>
#include <type_traits>

#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "script/sandbox/host_routine.h"

// ---- script kinds of C++ values

template <typename T>
struct TXScriptKind
{
  using Plain = std::remove_cvref_t<T>;
  static_assert(std::is_same_v<Plain, bool> || std::is_same_v<Plain, String> || std::is_floating_point_v<Plain> ||
                    std::is_integral_v<Plain> || std::is_enum_v<Plain>,
                "no script kind for this C++ type");
  // The result kind; an enumeration crosses as its ordinal.
  using Result = std::conditional_t<std::is_same_v<Plain, bool> || std::is_same_v<Plain, String>, Plain,
                                    std::conditional_t<std::is_floating_point_v<Plain>, Single, Integer>>;
  // The parameter kind: text by reference.
  using Param = std::conditional_t<std::is_same_v<Result, String>, const String&, Result>;
};

// A handle decoded by a host member or a plain function.
template <auto ACast>
auto XDecodeHandle(Integer AHandle)
{
  if constexpr (std::is_member_function_pointer_v<decltype(ACast)>)
    return std::invoke(ACast, GetDMScript(), AHandle);
  else
    return ACast(AHandle);
}
template <auto ACast>
using XDecodedType = std::remove_pointer_t<decltype(XDecodeHandle<ACast>(0))>;

template <typename R, auto... AFailure>
R XFailureValue()
{
  static_assert(sizeof...(AFailure) <= 1, "one failure value at most");
  if constexpr (sizeof...(AFailure) == 0)
    return R();
  else
    return R(AFailure...);
}

// ---- My twins

template <auto AByHandle> struct TXMyTwin;
template <typename R, typename... A, R (*AByHandle)(Integer, A...)>
struct TXMyTwin<AByHandle>
{
  static R Call(A... AArgs) { return AByHandle(GetDMScript()->GetMyHandle(), AArgs...); }
};
template <auto AByHandle> inline constexpr auto XMy = &TXMyTwin<AByHandle>::Call;

// ---- properties

template <auto ACast, auto AGetter, auto... AFailure>
struct TXPropertyGet
{
  using TObject = XDecodedType<ACast>;
  using TResult = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TObject*>>::Result;
  static TResult Call(Integer AHandle)
  {
    if (TObject* O = XDecodeHandle<ACast>(AHandle))
      return TResult(std::invoke(AGetter, O));
    return XFailureValue<TResult, AFailure...>();
  }
};
template <auto ACast, auto AGetter, auto... AFailure>
inline constexpr auto XGet = &TXPropertyGet<ACast, AGetter, AFailure...>::Call;

// The value a setter or a field takes.
template <typename T> struct TXSetterValue;
template <typename C, typename P> struct TXSetterValue<void (C::*)(P)> { using Type = P; };
template <typename C, typename P> struct TXSetterValue<void (*)(C*, P)> { using Type = P; };
template <typename C, typename M> requires(!std::is_function_v<M>) struct TXSetterValue<M C::*> { using Type = M; };

template <auto ACast, auto ASetter>
struct TXPropertySet
{
  using TObject = XDecodedType<ACast>;
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  using TParam = typename TXScriptKind<TValue>::Param;
  static void Call(Integer AHandle, TParam AValue)
  {
    TObject* O = XDecodeHandle<ACast>(AHandle);
    if (!O)
      return;
    if constexpr (std::is_member_object_pointer_v<decltype(ASetter)>)
      O->*ASetter = static_cast<TValue>(AValue);
    else
      std::invoke(ASetter, O, static_cast<TValue>(AValue));
  }
};
template <auto ACast, auto ASetter> inline constexpr auto XSet = &TXPropertySet<ACast, ASetter>::Call;

// ---- void (Integer handle, A...): one operation of what the handle decodes to; nothing for a
// foreign handle
template <auto ACast, auto AMethod> struct TXCall;
template <auto ACast, typename C, typename... A, void (C::*AMethod)(A...)>
struct TXCall<ACast, AMethod>
{
  static void Call(Integer AHandle, A... AArgs)
  {
    // The decoded object as the method's own class first (a base of it, maybe at an offset), so
    // that the member call is made on a pointer of that class.
    if (C* O = XDecodeHandle<ACast>(AHandle))
      (O->*AMethod)(AArgs...);
  }
};
template <auto ACast, auto AMethod> inline constexpr auto XCall = &TXCall<ACast, AMethod>::Call;

// ---- entries of one object's table by a fixed key

template <auto AObjectOf, auto AGetter, auto AKey>
struct TXKeyedGet
{
  using TObject = std::remove_pointer_t<decltype(AObjectOf())>;
  using TResult = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TObject*, decltype(AKey)>>::Result;
  static TResult Call()
  {
    if (TObject* O = AObjectOf())
      return TResult(std::invoke(AGetter, O, AKey));
    return TResult();
  }
};
template <auto AObjectOf, auto AGetter, auto AKey>
inline constexpr auto XKeyedGet = &TXKeyedGet<AObjectOf, AGetter, AKey>::Call;

template <typename T> struct TXKeyedSetterValue;
template <typename C, typename K, typename P> struct TXKeyedSetterValue<void (C::*)(K, P)> { using Type = P; };

template <auto AObjectOf, auto ASetter, auto AKey>
struct TXKeyedSet
{
  using TValue = std::remove_cvref_t<typename TXKeyedSetterValue<decltype(ASetter)>::Type>;
  static void Call(typename TXScriptKind<TValue>::Param AValue)
  {
    if (auto* O = AObjectOf())
      std::invoke(ASetter, O, AKey, static_cast<TValue>(AValue));
  }
};
template <auto AObjectOf, auto ASetter, auto AKey>
inline constexpr auto XKeyedSet = &TXKeyedSet<AObjectOf, ASetter, AKey>::Call;

// ---- enumerations by value name

template <auto ACast, auto AGetter, const auto& ANames>
struct TXEnumGet
{
  static String Call(Integer AHandle)
  {
    if (auto* O = XDecodeHandle<ACast>(AHandle))
      return EnumValueName(ANames, int(std::invoke(AGetter, O)));
    return String();
  }
};
template <auto ACast, auto AGetter, const auto& ANames> inline constexpr auto XEnumGet = &TXEnumGet<ACast, AGetter, ANames>::Call;

template <auto ACast, auto ASetter, const auto& ANames, auto ADefault>
struct TXEnumSet
{
  using TValue = std::remove_cvref_t<typename TXSetterValue<decltype(ASetter)>::Type>;
  static void Call(Integer AHandle, const String& AName)
  {
    auto* O = XDecodeHandle<ACast>(AHandle);
    if (!O)
      return;
    const TValue V = TValue(EnumIndexOfNameFromLast(ANames, AName, int(ADefault)));
    if constexpr (std::is_member_object_pointer_v<decltype(ASetter)>)
      O->*ASetter = V;
    else
      std::invoke(ASetter, O, V);
  }
};
template <auto ACast, auto ASetter, const auto& ANames, auto ADefault>
inline constexpr auto XEnumSet = &TXEnumSet<ACast, ASetter, ANames, ADefault>::Call;

// ---- the variables of an owner's state machine

template <typename T> struct TXVariableAccess;
template <> struct TXVariableAccess<String>
{
  static constexpr auto Get = &TXStateMachine::GetValue, Set = &TXStateMachine::SetValue;
  static constexpr auto GetInd = &TXStateMachine::GetValueInd, SetInd = &TXStateMachine::SetValueInd;
};
template <> struct TXVariableAccess<Integer>
{
  static constexpr auto Get = &TXStateMachine::GetIntValue, Set = &TXStateMachine::SetIntValue;
  static constexpr auto GetInd = &TXStateMachine::GetIntValueInd, SetInd = &TXStateMachine::SetIntValueInd;
};
template <> struct TXVariableAccess<Single>
{
  static constexpr auto Get = &TXStateMachine::GetFloatValue, Set = &TXStateMachine::SetFloatValue;
  static constexpr auto GetInd = &TXStateMachine::GetFloatValueInd, SetInd = &TXStateMachine::SetFloatValueInd;
};
template <> struct TXVariableAccess<bool>
{
  static constexpr auto Get = &TXStateMachine::GetBoolValue, Set = &TXStateMachine::SetBoolValue;
  static constexpr auto GetInd = &TXStateMachine::GetBoolValueInd, SetInd = &TXStateMachine::SetBoolValueInd;
};

template <auto AMachineOf, typename T>
struct TXVariables
{
  using A = TXVariableAccess<T>;
  using TParam = typename TXScriptKind<T>::Param;
  static T Get(Integer AHandle, const String& AName)
  {
    TXStateMachine* M = XDecodeHandle<AMachineOf>(AHandle);
    return M ? (M->*A::Get)(AName) : T();
  }
  static void Set(Integer AHandle, const String& AName, TParam AValue)
  {
    if (TXStateMachine* M = XDecodeHandle<AMachineOf>(AHandle))
      (M->*A::Set)(AName, AValue);
  }
  static T GetInd(Integer AHandle, Integer AIndex)
  {
    TXStateMachine* M = XDecodeHandle<AMachineOf>(AHandle);
    return M ? (M->*A::GetInd)(AIndex) : T();
  }
  static void SetInd(Integer AHandle, Integer AIndex, TParam AValue)
  {
    if (TXStateMachine* M = XDecodeHandle<AMachineOf>(AHandle))
      (M->*A::SetInd)(AIndex, AValue);
  }
};
template <auto AMachineOf, typename T> inline constexpr auto XVarGet = &TXVariables<AMachineOf, T>::Get;
template <auto AMachineOf, typename T> inline constexpr auto XVarSet = &TXVariables<AMachineOf, T>::Set;
template <auto AMachineOf, typename T> inline constexpr auto XVarGetInd = &TXVariables<AMachineOf, T>::GetInd;
template <auto AMachineOf, typename T> inline constexpr auto XVarSetInd = &TXVariables<AMachineOf, T>::SetInd;

// The same accessors on one machine a program has (no handle): AMachine is a function
// TXStateMachine* () that gives nil when there is none (the failure value then, and no change).
template <auto AMachine, typename T>
struct TXMachineVariables
{
  using A = TXVariableAccess<T>;
  using TParam = typename TXScriptKind<T>::Param;
  static T Get(const String& AName)
  {
    TXStateMachine* M = AMachine();
    return M ? (M->*A::Get)(AName) : T();
  }
  static void Set(const String& AName, TParam AValue)
  {
    if (TXStateMachine* M = AMachine())
      (M->*A::Set)(AName, AValue);
  }
  static T GetInd(Integer AIndex)
  {
    TXStateMachine* M = AMachine();
    return M ? (M->*A::GetInd)(AIndex) : T();
  }
  static void SetInd(Integer AIndex, TParam AValue)
  {
    if (TXStateMachine* M = AMachine())
      (M->*A::SetInd)(AIndex, AValue);
  }
};

// ---- the entries of a keyed text store: integers as decimal text (an invalid text reads 0), floats
// with a point (an invalid text reads 0.0); a missing name or index reads empty, and writing an index
// outside the store is ignored

template <typename T> struct TXStackText;
template <> struct TXStackText<String>
{
  static String From(const String& AText) { return AText; }
  static String To(const String& AValue) { return AValue; }
};
template <> struct TXStackText<Integer>
{
  static Integer From(const String& AText) { return StrToIntDef(AText, 0); }
  static String To(Integer AValue) { return IntToStr(AValue); }
};
template <> struct TXStackText<Single>
{
  static Single From(const String& AText) { return Single(TextToFloatDef(AText, 0)); }
  static String To(Single AValue) { return FloatToTextDot(AValue); }
};

template <auto AStackOf, typename T> struct TXStackValues;
template <typename... A, TXStateMachineStack* (*AStackOf)(A...), typename T>
struct TXStackValues<AStackOf, T>
{
  using C = TXStackText<T>;
  using TParam = typename TXScriptKind<T>::Param;
  static T Get(A... AArgs, const String& AName)
  {
    TXStateMachineStack* S = AStackOf(AArgs...);
    return S ? C::From(S->GetValue(AName)) : T();
  }
  static void Set(A... AArgs, const String& AName, TParam AValue)
  {
    if (TXStateMachineStack* S = AStackOf(AArgs...))
      S->SetValue(AName, C::To(AValue));
  }
  static T GetInd(A... AArgs, Integer AIndex)
  {
    TXStateMachineStack* S = AStackOf(AArgs...);
    return S ? C::From(S->GetValueInd(AIndex)) : T();
  }
  static void SetInd(A... AArgs, Integer AIndex, TParam AValue)
  {
    if (TXStateMachineStack* S = AStackOf(AArgs...))
      S->SetValueInd(AIndex, C::To(AValue));
  }
};
template <auto AStackOf, typename T> inline constexpr auto XStackGet = &TXStackValues<AStackOf, T>::Get;
template <auto AStackOf, typename T> inline constexpr auto XStackSet = &TXStackValues<AStackOf, T>::Set;
template <auto AStackOf, typename T> inline constexpr auto XStackGetInd = &TXStackValues<AStackOf, T>::GetInd;
template <auto AStackOf, typename T> inline constexpr auto XStackSetInd = &TXStackValues<AStackOf, T>::SetInd;
