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
template <class C, class G> using TGetValue = std::decay_t<std::invoke_result_t<G, const C&>>;

// The shape every builder shares: the getter's value turned into the TStored alternative of
// TPropValue by AToStored, and back into the setter's argument by AFromStored.
template <class C, class TStored, class G, class S, class TTo, class TFrom>
TPropInfo Property(String AName, TTypeKind AKind, G AGet, S ASet, TTo AToStored, TFrom AFromStored)
{
  TPropInfo P;
  P.Name = std::move(AName);
  P.Kind = AKind;
  P.Get = [AGet, AToStored](const TPersistent& O) { return TPropValue(AToStored(CallGet<C>(AGet, O))); };
  if constexpr (!std::is_null_pointer_v<S>)
    P.Set = [ASet, AFromStored](TPersistent& O, const TPropValue& V) {
      CallSet<C>(ASet, O, AFromStored(std::get<TStored>(V)));
    };
  return P;
}
}  // namespace persistent_detail

template <class C, class G, class S>
TPropInfo IntegerProperty(String AName, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  using TValue = persistent_detail::TGetValue<C, G>;
  TPropInfo P = persistent_detail::Property<C, Int64>(
      std::move(AName), sizeof(TValue) > 4 ? tkInt64 : tkInteger, AGet, ASet,
      [](const TValue& V) { return Int64(V); }, [](Int64 V) { return TValue(V); });
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo BooleanProperty(String AName, G AGet, S ASet, std::optional<bool> ADefault = std::nullopt)
{
  TPropInfo P = persistent_detail::Property<C, Int64>(
      std::move(AName), tkEnumeration, AGet, ASet, [](bool V) { return Int64(V ? 1 : 0); },
      [](Int64 V) { return V != 0; });
  P.Names = {"False", "True"};
  if (ADefault)
    P.Default = TPropValue(Int64(*ADefault ? 1 : 0));
  return P;
}

// An enumeration whose values are 0..ANames.size()-1, streamed by name.
template <class C, class G, class S>
TPropInfo EnumProperty(String AName, std::vector<String> ANames, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  using TValue = persistent_detail::TGetValue<C, G>;
  TPropInfo P = persistent_detail::Property<C, Int64>(
      std::move(AName), tkEnumeration, AGet, ASet, [](const TValue& V) { return Int64(V); },
      [](Int64 V) { return TValue(V); });
  P.Names = std::move(ANames);
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

// A set of up to 64 elements, streamed as the names of its elements. The getter returns a TSet (sets.h)
// or an integer bit mask (element i is bit i); the property value is the bit mask.
template <class C, class G, class S>
TPropInfo SetProperty(String AName, std::vector<String> ANames, G AGet, S ASet, std::optional<Int64> ADefault = std::nullopt)
{
  using TValue = persistent_detail::TGetValue<C, G>;
  const auto ToMask = [](const TValue& V) {
    if constexpr (std::is_integral_v<TValue>)
      return Int64(V);
    else {
      uint64_t Mask = 0;
      const auto& Bytes = V.Bytes();
      for (size_t I = 0; I < Bytes.size() && I < 8; ++I)
        Mask |= uint64_t(Bytes[I]) << (8 * I);
      return Int64(Mask);
    }
  };
  const auto FromMask = [](Int64 AMask) {
    const uint64_t Mask = uint64_t(AMask);
    if constexpr (std::is_integral_v<TValue>)
      return TValue(Mask);
    else {
      Byte Bytes[8];
      for (int I = 0; I < 8; ++I)
        Bytes[I] = Byte(Mask >> (8 * I));
      return TValue::FromBytes(Bytes);
    }
  };
  TPropInfo P = persistent_detail::Property<C, Int64>(std::move(AName), tkSet, AGet, ASet, ToMask, FromMask);
  P.Names = std::move(ANames);
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo FloatProperty(String AName, G AGet, S ASet, std::optional<Extended> ADefault = std::nullopt)
{
  using TValue = persistent_detail::TGetValue<C, G>;
  TPropInfo P = persistent_detail::Property<C, Extended>(
      std::move(AName), tkFloat, AGet, ASet, [](const TValue& V) { return Extended(V); },
      [](Extended V) { return TValue(V); });
  P.FloatType = std::is_same_v<TValue, float> ? ftSingle : std::is_same_v<TValue, double> ? ftDouble : ftExtended;
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo StringProperty(String AName, G AGet, S ASet, std::optional<String> ADefault = std::nullopt)
{
  TPropInfo P = persistent_detail::Property<C, String>(
      std::move(AName), tkString, AGet, ASet, [](const String& V) { return V; },
      [](const String& V) -> const String& { return V; });
  if (ADefault)
    P.Default = TPropValue(*ADefault);
  return P;
}

template <class C, class G, class S>
TPropInfo WideStringProperty(String AName, G AGet, S ASet)
{
  return persistent_detail::Property<C, WideString>(
      std::move(AName), tkWString, AGet, ASet, [](const WideString& V) { return V; },
      [](const WideString& V) -> const WideString& { return V; });
}

// An object property: a collection streams its items, a component is streamed as a reference by name,
// any other persistent object streams its own published properties as "Prop.Sub". ASet (for references
// and assignable objects) may be nullptr: then the object is filled in place.
template <class C, class G, class S>
TPropInfo ObjectProperty(String AName, G AGet, S ASet)
{
  using TValue = persistent_detail::TGetValue<C, G>;
  return persistent_detail::Property<C, TPersistent*>(
      std::move(AName), tkClass, AGet, ASet, [](const TValue& V) { return static_cast<TPersistent*>(V); },
      [](TPersistent* V) { return dynamic_cast<TValue>(V); });
}
