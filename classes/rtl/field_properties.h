// field_properties.h - published properties over plain data members: for classes whose settings
// are public fields without getters and setters of their own.
#pragma once

#include <optional>

#include "rtl/persistent.h"

namespace field_properties_detail {
template <class M> struct TMemberOf;
template <class C, class T> struct TMemberOf<T C::*>
{
  using TClass = C;
  using TValue = T;
};
}  // namespace field_properties_detail

// A float field (Single or Double) read and written as it is.
template <auto F>
TPropInfo FieldFloatProperty(String AName, std::optional<Extended> ADefault = std::nullopt)
{
  using C = typename field_properties_detail::TMemberOf<decltype(F)>::TClass;
  using T = typename field_properties_detail::TMemberOf<decltype(F)>::TValue;
  return FloatProperty<C>(
      std::move(AName), [](const C& O) { return O.*F; }, [](C& O, T V) { O.*F = V; }, ADefault);
}

template <auto F>
TPropInfo FieldBooleanProperty(String AName, std::optional<bool> ADefault = std::nullopt)
{
  using C = typename field_properties_detail::TMemberOf<decltype(F)>::TClass;
  return BooleanProperty<C>(
      std::move(AName), [](const C& O) { return O.*F; }, [](C& O, bool V) { O.*F = V; }, ADefault);
}

template <auto F>
TPropInfo FieldIntegerProperty(String AName, std::optional<Int64> ADefault = std::nullopt)
{
  using C = typename field_properties_detail::TMemberOf<decltype(F)>::TClass;
  using T = typename field_properties_detail::TMemberOf<decltype(F)>::TValue;
  return IntegerProperty<C>(
      std::move(AName), [](const C& O) { return O.*F; }, [](C& O, T V) { O.*F = V; }, ADefault);
}

template <auto F>
TPropInfo FieldStringProperty(String AName, std::optional<String> ADefault = std::nullopt)
{
  using C = typename field_properties_detail::TMemberOf<decltype(F)>::TClass;
  return StringProperty<C>(
      std::move(AName), [](const C& O) -> const String& { return O.*F; }, [](C& O, const String& V) { O.*F = V; },
      ADefault);
}

// An enumeration field, streamed by the names of its values.
template <auto F>
TPropInfo FieldEnumProperty(String AName, std::vector<String> ANames, std::optional<Int64> ADefault = std::nullopt)
{
  using C = typename field_properties_detail::TMemberOf<decltype(F)>::TClass;
  using T = typename field_properties_detail::TMemberOf<decltype(F)>::TValue;
  return EnumProperty<C>(
      std::move(AName), std::move(ANames), [](const C& O) { return O.*F; }, [](C& O, T V) { O.*F = V; }, ADefault);
}

// A property that is read and written but never streamed.
inline TPropInfo NotStoredProperty(TPropInfo AInfo)
{
  AInfo.Stored = [](const TPersistent&) { return false; };
  return AInfo;
}
