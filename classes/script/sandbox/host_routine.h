// host_routine.h - the adapter between guest calls and plain typed C++ host routines: it reads the
// arguments from the guest stack as the routine's types say, calls it and writes the result.
//
//   Integer Add(Integer A, Integer B);
//   DSRegisterHostRoutine(Sandbox, "function Add(A, B: Integer): Integer", &Add);
//   DSRegisterFixedHostRoutine<&Add>(Sandbox, "function Add(A, B: Integer): Integer");   // calls Add directly
//
// Parameter types: Integer, LongWord, SmallInt, Word, Char (int8_t or char), Byte, bool, float (Float),
// String or const String& (a borrowed script string, copied), TDSPointer, and TDSVar<T> for a var
// parameter of one of those. A String result goes through the hidden receiver; a float result
// through ST(0). A first parameter TDSSandbox& receives the sandbox and takes no stack slot.
#pragma once

#include <bit>
#include <tuple>
#include <type_traits>
#include <utility>

#include "script/sandbox/sandbox.h"

struct TDSPointer
{
  TDSGuestAddress Address = 0;
};

// A var parameter: the guest address of the caller's variable.
template <typename T>
class TDSVar
{
public:
  TDSVar(TDSSandbox& ASandbox, TDSGuestAddress AAddress) : FSandbox(&ASandbox), FAddress(AAddress) {}
  T Get() const
  {
    if constexpr (std::is_same_v<T, String>)
      return FSandbox->StringAt(FSandbox->Read<TDSGuestAddress>(FAddress));
    else if constexpr (std::is_same_v<T, bool>)
      return FSandbox->Read<Byte>(FAddress) != 0;
    else
      return FSandbox->Read<T>(FAddress);
  }
  void Set(const T& AValue)
  {
    if constexpr (std::is_same_v<T, String>)
      FSandbox->SetString(FAddress, AValue);
    else if constexpr (std::is_same_v<T, bool>)
      FSandbox->Write<Byte>(FAddress, AValue ? 1 : 0);
    else
      FSandbox->Write<T>(FAddress, AValue);
  }
  TDSGuestAddress Address() const { return FAddress; }

private:
  TDSSandbox* FSandbox;                        // not owned
  TDSGuestAddress FAddress;
};

// A host variable: a static slot of the sandbox that scripts read and write directly.
template <typename T>
class TDSHostVariable
{
public:
  explicit TDSHostVariable(TDSSandbox& ASandbox, const T& AInitial = T())
    : FVar(ASandbox, ASandbox.AllocateStatic(std::is_same_v<T, String> ? 4 : uint32_t(sizeof(T)), 4))
  {
    FVar.Set(AInitial);
  }
  TDSGuestAddress Address() const { return FVar.Address(); }
  T Get() const { return FVar.Get(); }
  void Set(const T& AValue) { FVar.Set(AValue); }

private:
  TDSVar<T> FVar;
};

template <typename T> struct TDSHostType;
template <> struct TDSHostType<Integer>
{
  static constexpr Byte Kind = hkInteger;
  static Integer Get(TDSSandbox&, uint32_t S) { return Integer(S); }
  static uint32_t Put(Integer V) { return uint32_t(V); }
};
template <> struct TDSHostType<LongWord>
{
  static constexpr Byte Kind = hkLongWord;
  static LongWord Get(TDSSandbox&, uint32_t S) { return S; }
  static uint32_t Put(LongWord V) { return V; }
};
template <> struct TDSHostType<SmallInt>
{
  static constexpr Byte Kind = hkSmallInt;
  static SmallInt Get(TDSSandbox&, uint32_t S) { return SmallInt(S & 0xFFFF); }
  static uint32_t Put(SmallInt V) { return uint32_t(Integer(V)); }
};
template <> struct TDSHostType<Word>
{
  static constexpr Byte Kind = hkWord;
  static Word Get(TDSSandbox&, uint32_t S) { return Word(S); }
  static uint32_t Put(Word V) { return V; }
};
template <> struct TDSHostType<int8_t>
{
  static constexpr Byte Kind = hkChar;
  static int8_t Get(TDSSandbox&, uint32_t S) { return int8_t(S & 0xFF); }
  static uint32_t Put(int8_t V) { return uint32_t(Integer(V)); }
};
template <> struct TDSHostType<char>
{
  static constexpr Byte Kind = hkChar;
  static char Get(TDSSandbox&, uint32_t S) { return char(S & 0xFF); }
  static uint32_t Put(char V) { return uint32_t(Integer(static_cast<signed char>(V))); }
};
template <> struct TDSHostType<Byte>
{
  static constexpr Byte Kind = hkByte;
  static Byte Get(TDSSandbox&, uint32_t S) { return Byte(S); }
  static uint32_t Put(Byte V) { return V; }
};
template <> struct TDSHostType<bool>
{
  static constexpr Byte Kind = hkBoolean;
  static bool Get(TDSSandbox&, uint32_t S) { return (S & 0xFF) != 0; }
  static uint32_t Put(bool V) { return V ? 1 : 0; }
};
template <> struct TDSHostType<float>
{
  static constexpr Byte Kind = hkFloat;
  static float Get(TDSSandbox&, uint32_t S) { return std::bit_cast<float>(S); }
};
template <> struct TDSHostType<String>
{
  static constexpr Byte Kind = hkString;
  static String Get(TDSSandbox& ASandbox, uint32_t S) { return ASandbox.StringAt(S); }
};
template <> struct TDSHostType<TDSPointer>
{
  static constexpr Byte Kind = hkPointer;
  static TDSPointer Get(TDSSandbox&, uint32_t S) { return {S}; }
  static uint32_t Put(TDSPointer V) { return V.Address; }
};

template <typename T> struct TDSHostParamOf
{
  using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
  static constexpr TDSHostParam Param() { return {TDSHostType<Plain>::Kind, false}; }
  static Plain Get(TDSSandbox& ASandbox, uint32_t S) { return TDSHostType<Plain>::Get(ASandbox, S); }
};
template <typename T> struct TDSHostParamOf<TDSVar<T>>
{
  static constexpr TDSHostParam Param() { return {TDSHostType<T>::Kind, true}; }
  static TDSVar<T> Get(TDSSandbox& ASandbox, uint32_t S) { return TDSVar<T>(ASandbox, S); }
};

template <typename R, typename... A>
TDSHostSignature DSHostSignatureOf()
{
  TDSHostSignature Sig;
  Sig.Params = {TDSHostParamOf<A>::Param()...};
  if constexpr (!std::is_void_v<R>)
    Sig.Result = TDSHostType<std::remove_cv_t<R>>::Kind;
  return Sig;
}

// Calls AFunction with the arguments in AArgs (slot 0 the first stack parameter) and answers the
// new EAX; a String result goes to the receiver in slot 0, a float one to the sandbox's FloatCell.
template <typename R, typename F, typename... A, size_t... I>
uint32_t DSCallHost(TDSSandbox& S, const F& AFunction, const Byte* AArgs, uint32_t AEax, std::index_sequence<I...>)
{
  constexpr int First = std::is_same_v<R, String> ? 1 : 0;
  // Several arguments are read into a tuple first, which braced initialisation fills in slot
  // order; one goes straight to the routine.
  auto Call = [&]() -> R {
    if constexpr (sizeof...(A) <= 1) {
      return AFunction(TDSHostParamOf<A>::Get(S, DSArgSlot(AArgs, First + int(I)))...);
    } else {
      std::tuple<decltype(TDSHostParamOf<A>::Get(S, 0))...> Args{TDSHostParamOf<A>::Get(S, DSArgSlot(AArgs, First + int(I)))...};
      return std::apply(AFunction, std::move(Args));
    }
  };
  if constexpr (std::is_void_v<R>) {
    Call();
    return AEax;
  } else if constexpr (std::is_same_v<R, String>) {
    const TDSGuestAddress Receiver = DSArgSlot(AArgs, 0);
    const String Result = Call();
    S.SetString(Receiver, Result);
    return AEax;
  } else if constexpr (std::is_same_v<R, float>) {
    S.SetFloatCell(Call());
    return AEax;
  } else {
    return TDSHostType<R>::Put(Call());
  }
}

// The same through a trap frame, for callers that hold one.
template <typename R, typename F, typename... A, size_t... I>
void DSInvokeHost(TDSTrapFrame& AFrame, const F& AFunction, std::index_sequence<I...> ASlots)
{
  TDSSandbox& S = AFrame.Sandbox();
  constexpr uint32_t Bytes = uint32_t(sizeof...(A) + (std::is_same_v<R, String> ? 1 : 0)) * 4;
  const Byte* Args = Bytes ? S.HostPointer(AFrame.Args(), Bytes) : nullptr;
  AFrame.SetResult(DSCallHost<R, F, A...>(S, AFunction, Args, AFrame.Result(), ASlots));
}

// The adapters of plain routines: the routine travels in the binding, or is fixed at compile time.
template <typename R, typename... A>
uint32_t DSHostAdapter(TDSSandbox& S, const TDSHostBinding& ABinding, const Byte* AArgs, uint32_t AEax)
{
  const auto Routine = reinterpret_cast<R (*)(A...)>(ABinding.Routine);
  return DSCallHost<R, R (*)(A...), A...>(S, Routine, AArgs, AEax, std::index_sequence_for<A...>());
}
template <typename R, typename... A>
uint32_t DSSandboxHostAdapter(TDSSandbox& S, const TDSHostBinding& ABinding, const Byte* AArgs, uint32_t AEax)
{
  const auto Routine = reinterpret_cast<R (*)(TDSSandbox&, A...)>(ABinding.Routine);
  auto Bound = [Routine, &S](auto&&... AArgs) -> R { return Routine(S, std::forward<decltype(AArgs)>(AArgs)...); };
  return DSCallHost<R, decltype(Bound), A...>(S, Bound, AArgs, AEax, std::index_sequence_for<A...>());
}
// A routine fixed at compile time gets an adapter of its own, which calls it directly.
template <auto ARoutine> struct TDSFixedHost;
template <typename R, typename... A, R (*ARoutine)(A...)>
struct TDSFixedHost<ARoutine>
{
  static TDSHostSignature Signature() { return DSHostSignatureOf<R, A...>(); }
  static uint32_t Adapter(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
  {
    return DSCallHost<R, R (*)(A...), A...>(S, ARoutine, AArgs, AEax, std::index_sequence_for<A...>());
  }
};
template <typename R, typename... A, R (*ARoutine)(TDSSandbox&, A...)>
struct TDSFixedHost<ARoutine>
{
  static TDSHostSignature Signature() { return DSHostSignatureOf<R, A...>(); }
  static uint32_t Adapter(TDSSandbox& S, const TDSHostBinding&, const Byte* AArgs, uint32_t AEax)
  {
    auto Bound = [&S](auto&&... AArgs) -> R { return ARoutine(S, std::forward<decltype(AArgs)>(AArgs)...); };
    return DSCallHost<R, decltype(Bound), A...>(S, Bound, AArgs, AEax, std::index_sequence_for<A...>());
  }
};

// Registers a host routine and answers its stub's guest address.
template <typename R, typename... A>
TDSGuestAddress DSRegisterHostRoutine(TDSSandbox& ASandbox, const String& ADeclaration, R (*AFunction)(A...))
{
  TDSHostBinding B;
  B.Adapter = &DSHostAdapter<R, A...>;
  B.Routine = reinterpret_cast<TDSAnyRoutine>(AFunction);
  return ASandbox.RegisterHost(ADeclaration, DSHostSignatureOf<R, A...>(), B);
}

template <typename R, typename... A>
TDSGuestAddress DSRegisterHostRoutine(TDSSandbox& ASandbox, const String& ADeclaration, R (*AFunction)(TDSSandbox&, A...))
{
  TDSHostBinding B;
  B.Adapter = &DSSandboxHostAdapter<R, A...>;
  B.Routine = reinterpret_cast<TDSAnyRoutine>(AFunction);
  return ASandbox.RegisterHost(ADeclaration, DSHostSignatureOf<R, A...>(), B);
}

template <auto ARoutine>
TDSGuestAddress DSRegisterFixedHostRoutine(TDSSandbox& ASandbox, const String& ADeclaration)
{
  TDSHostBinding B;
  B.Adapter = &TDSFixedHost<ARoutine>::Adapter;
  return ASandbox.RegisterHost(ADeclaration, TDSFixedHost<ARoutine>::Signature(), B);
}
