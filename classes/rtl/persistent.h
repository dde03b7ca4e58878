// persistent.h - TPersistent, the class reference model and published properties.
// A class reference is the metaclass record TMetaClass: one per class, made on first use by the class's
// StaticClass(), holding its name, its parent, its factory and its published properties.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TPersistent;
class TMetaClass;
class TFiler;

using TClass = const TMetaClass*;

enum TTypeKind { tkInteger, tkInt64, tkEnumeration, tkFloat, tkString, tkWString, tkSet, tkClass };
enum TFloatType { ftSingle, ftDouble, ftExtended };

// A published property value: ordinals (integers, enumerations, Boolean, sets as bit masks) as Int64,
// floats as Extended, texts, and objects (not owned).
using TPropValue = std::variant<Int64, Extended, String, WideString, TPersistent*>;

struct TPropInfo
{
  String Name;
  TTypeKind Kind = tkInteger;
  TFloatType FloatType = ftExtended;
  std::vector<String> Names;                                       // enumeration or set element names
  std::function<TPropValue(const TPersistent&)> Get;
  std::function<void(TPersistent&, const TPropValue&)> Set;        // empty: read-only
  // The declared default: a value equal to it is not written. Without one an Integer or enumeration is
  // always written, an Int64 or float when it is not 0, a text when it is not empty.
  std::optional<TPropValue> Default;
  std::function<bool(const TPersistent&)> Stored;                   // empty: always stored
};

// Creates an instance; AOwner is the owner component of a component, the collection of a collection
// item, and unused otherwise. The caller (or that owner) owns the result.
using TClassFactory = std::function<TPersistent*(TPersistent* AOwner)>;

class TMetaClass
{
public:
  TMetaClass(String AName, TClass AParent, TClassFactory AFactory, std::vector<TPropInfo> AProperties = {});
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;

  const String& ClassName() const { return FName; }
  TClass ClassParent() const { return FParent; }
  bool InheritsFrom(TClass AClass) const;          // true for the class itself
  bool IsAbstract() const { return !FFactory; }
  // Raises EInvalidOperation "Cannot create an instance of abstract class %s" without a factory.
  TPersistent* Create(TPersistent* AOwner = nullptr) const;

  const std::vector<TPropInfo>& OwnProperties() const { return FProperties; }
  // The published properties of the class and its parents, the parents' first.
  std::vector<const TPropInfo*> Properties() const;
  const TPropInfo* FindProperty(const String& AName) const;   // without regard to ASCII case

private:
  String FName;
  TClass FParent;
  TClassFactory FFactory;
  std::vector<TPropInfo> FProperties;
};

// The factory that calls T's constructor: T(owner) when T declares TOwnerArg, else T(); none for abstract T.
template <class T> TClassFactory FactoryOf()
{
  if constexpr (std::is_abstract_v<T>)
    return {};
  else if constexpr (requires { typename T::TOwnerArg; }) {
    return [](TPersistent* AOwner) -> TPersistent* {
      using TOwner = std::remove_pointer_t<typename T::TOwnerArg>;
      return new T(dynamic_cast<TOwner*>(AOwner));
    };
  } else
    return [](TPersistent*) -> TPersistent* { return new T(); };
}

// Every class of the model declares
//   static const TMetaClass& StaticClass();
//   TClass ClassType() const override { return &StaticClass(); }
// and defines StaticClass() with a function-local static TMetaClass.
class TPersistent
{
public:
  TPersistent() = default;
  virtual ~TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  static const TMetaClass& StaticClass();
  virtual TClass ClassType() const { return &StaticClass(); }
  const String& ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }

  // Copies ASource into this object. The base lets ASource try AssignTo, which raises
  // EConvertError "Cannot assign a <source class> to a <this class>" (a nil source is "nil").
  virtual void Assign(const TPersistent* ASource);
  // The class name, after the owner's name path and a dot when the owner has one.
  virtual String GetNamePath() const;

  // Declares the named and binary properties the filer streams beside the published ones.
  virtual void DefineProperties(TFiler& AFiler) { (void)AFiler; }
  virtual TPersistent* GetOwner() const { return nullptr; }

protected:
  virtual void AssignTo(TPersistent* ADest) const;
  [[noreturn]] void AssignError(const TPersistent* ASource) const;
};

// Property builders for the published property tables. AGet is a const member function, ASet a
// member function taking the value (or nullptr for a read-only property).
namespace persistent_detail {
template <class C, class G> auto CallGet(G AGet, const TPersistent& AObject)
{
  return std::invoke(AGet, static_cast<const C&>(AObject));
}
template <class C, class S, class V> void CallSet(S ASet, TPersistent& AObject, V&& AValue)
{
  std::invoke(ASet, static_cast<C&>(AObject), std::forward<V>(AValue));
}
}  // namespace persistent_detail

template <class C, class G, class S>
TPropInfo IntegerProperty(String AName, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  using TValue = std::decay_t<std::invoke_result_t<G, const C&>>;
  P.Kind = sizeof(TValue) > 4 ? tkInt64 : tkInteger;
  P.Get = [AGet](const TPersistent& O) { return TPropValue(Int64(persistent_detail::CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, TValue(std::get<Int64>(V))); };
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo BooleanProperty(String AName, G AGet, S ASet, std::optional<bool> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkEnumeration;
  P.Names = {"False", "True"};
  P.Get = [AGet](const TPersistent& O) { return TPropValue(Int64(persistent_detail::CallGet<C>(AGet, O) ? 1 : 0)); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, std::get<Int64>(V) != 0); };
  if (ADefault)
    P.Default = TPropValue(Int64(*ADefault ? 1 : 0));
  return P;
}

// An enumeration whose values are 0..ANames.size()-1, streamed by name.
template <class C, class G, class S>
TPropInfo EnumProperty(String AName, std::vector<String> ANames, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkEnumeration;
  P.Names = std::move(ANames);
  using TValue = std::decay_t<std::invoke_result_t<G, const C&>>;
  P.Get = [AGet](const TPersistent& O) { return TPropValue(Int64(persistent_detail::CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, TValue(std::get<Int64>(V))); };
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

// A set of up to 64 elements, streamed as the names of its elements. The getter returns a TSet (sets.h)
// or an integer bit mask (element i is bit i); the property value is the bit mask.
template <class C, class G, class S>
TPropInfo SetProperty(String AName, std::vector<String> ANames, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkSet;
  P.Names = std::move(ANames);
  using TValue = std::decay_t<std::invoke_result_t<G, const C&>>;
  P.Get = [AGet](const TPersistent& O) {
    const TValue V = persistent_detail::CallGet<C>(AGet, O);
    if constexpr (std::is_integral_v<TValue>)
      return TPropValue(Int64(V));
    else {
      uint64_t Mask = 0;
      const auto& Bytes = V.Bytes();
      for (size_t I = 0; I < Bytes.size() && I < 8; ++I)
        Mask |= uint64_t(Bytes[I]) << (8 * I);
      return TPropValue(Int64(Mask));
    }
  };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) {
      const uint64_t Mask = uint64_t(std::get<Int64>(V));
      if constexpr (std::is_integral_v<TValue>)
        persistent_detail::CallSet<C>(ASet, O, TValue(Mask));
      else {
        Byte Bytes[8];
        for (int I = 0; I < 8; ++I)
          Bytes[I] = Byte(Mask >> (8 * I));
        persistent_detail::CallSet<C>(ASet, O, TValue::FromBytes(Bytes));
      }
    };
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo FloatProperty(String AName, G AGet, S ASet, std::optional<Extended> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkFloat;
  using TValue = std::decay_t<std::invoke_result_t<G, const C&>>;
  P.FloatType = std::is_same_v<TValue, float> ? ftSingle : std::is_same_v<TValue, double> ? ftDouble : ftExtended;
  P.Get = [AGet](const TPersistent& O) { return TPropValue(Extended(persistent_detail::CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, TValue(std::get<Extended>(V))); };
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo StringProperty(String AName, G AGet, S ASet, std::optional<String> ADefault = std::nullopt)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkString;
  P.Get = [AGet](const TPersistent& O) { return TPropValue(String(persistent_detail::CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, std::get<String>(V)); };
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo WideStringProperty(String AName, G AGet, S ASet)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkWString;
  P.Get = [AGet](const TPersistent& O) { return TPropValue(WideString(persistent_detail::CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet](TPersistent& O, const TPropValue& V) { persistent_detail::CallSet<C>(ASet, O, std::get<WideString>(V)); };
  return P;
}

// An object property: a collection streams its items, a component is streamed as a reference by name,
// any other persistent object streams its own published properties as "Prop.Sub". ASet (for references
// and assignable objects) may be nullptr: then the object is filled in place.
template <class C, class G, class S>
TPropInfo ObjectProperty(String AName, G AGet, S ASet)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = tkClass;
  P.Get = [AGet](const TPersistent& O) {
    return TPropValue(static_cast<TPersistent*>(persistent_detail::CallGet<C>(AGet, O)));
  };
  if constexpr (!std::is_null_pointer_v<S>) {
    using TValue = std::decay_t<std::invoke_result_t<G, const C&>>;
    P.Set = [ASet](TPersistent& O, const TPropValue& V) {
      persistent_detail::CallSet<C>(ASet, O, dynamic_cast<TValue>(std::get<TPersistent*>(V)));
    };
  }
  return P;
}
