// sets.h - Pascal sets of a small enumeration: a typed bit set with the Pascal byte layout.
// Element i is bit i % 8 of byte i / 8; a set of 17 to 24 elements takes four bytes, as Pascal stores it.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <span>

#include "rtl/types.h"

// TSet<TFoo, foLast>: a set over the ordinals 0 .. foLast of the enumeration E.
template<class E, E Last>
class TSet
{
public:
  static constexpr int Count = static_cast<int>(Last) + 1;
  static constexpr int Size = ((Count + 7) / 8) == 3 ? 4 : (Count + 7) / 8;  // bytes as stored

  static_assert(Count > 0 && Count <= 256, "a Pascal set holds at most 256 elements");

  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AElements)
  {
    for (E Element : AElements) {
      Include(Element);
    }
  }

  constexpr void Include(E AElement)
  {
    const int I = Ordinal(AElement);
    if (I >= 0 && I < Count) {
      FBytes[I / 8] = static_cast<Byte>(FBytes[I / 8] | (1u << (I % 8)));
    }
  }
  constexpr void Exclude(E AElement)
  {
    const int I = Ordinal(AElement);
    if (I >= 0 && I < Count) {
      FBytes[I / 8] = static_cast<Byte>(FBytes[I / 8] & ~(1u << (I % 8)));
    }
  }
  constexpr bool Contains(E AElement) const
  {
    const int I = Ordinal(AElement);
    return I >= 0 && I < Count && (FBytes[I / 8] >> (I % 8) & 1u) != 0;
  }
  constexpr bool Empty() const
  {
    for (Byte B : FBytes) {
      if (B != 0) {
        return false;
      }
    }
    return true;
  }

  constexpr TSet operator+(const TSet& AOther) const { return Combine(AOther, [](Byte A, Byte B) { return Byte(A | B); }); }
  constexpr TSet operator-(const TSet& AOther) const { return Combine(AOther, [](Byte A, Byte B) { return Byte(A & ~B); }); }
  constexpr TSet operator*(const TSet& AOther) const { return Combine(AOther, [](Byte A, Byte B) { return Byte(A & B); }); }
  constexpr TSet& operator+=(const TSet& AOther) { return *this = *this + AOther; }
  constexpr TSet& operator-=(const TSet& AOther) { return *this = *this - AOther; }
  constexpr TSet& operator*=(const TSet& AOther) { return *this = *this * AOther; }
  constexpr bool operator==(const TSet& AOther) const = default;
  // Subset test, as Pascal's "<=".
  constexpr bool operator<=(const TSet& AOther) const { return (*this - AOther).Empty(); }

  // The stored bytes; bits beyond the last element are always clear.
  const std::array<Byte, Size>& Bytes() const { return FBytes; }
  // Bits beyond the last element are dropped.
  static TSet FromBytes(std::span<const Byte> ABytes)
  {
    TSet Result;
    for (int I = 0; I < Size && I < static_cast<int>(ABytes.size()); ++I) {
      Result.FBytes[I] = ABytes[I];
    }
    Result.ClearUnused();
    return Result;
  }

private:
  static constexpr int Ordinal(E AElement) { return static_cast<int>(AElement); }

  template<class F>
  constexpr TSet Combine(const TSet& AOther, F AOp) const
  {
    TSet Result;
    for (int I = 0; I < Size; ++I) {
      Result.FBytes[I] = AOp(FBytes[I], AOther.FBytes[I]);
    }
    return Result;
  }
  constexpr void ClearUnused()
  {
    for (int I = Count; I < Size * 8; ++I) {
      FBytes[I / 8] = static_cast<Byte>(FBytes[I / 8] & ~(1u << (I % 8)));
    }
  }

  std::array<Byte, Size> FBytes{};
};
