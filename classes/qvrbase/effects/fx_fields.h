// fx_fields.h - tables of an effect's plain settings by name, and the routines that serve its named
// parameters and its property-tree keys from them. Internal to the effects library.
#pragma once

#include <span>
#include <variant>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/particle_sprites.h"
#include "rtl/strings.h"

// The most particles (or bolt points) a setting read from outside may ask one buffer for.
inline constexpr Integer cFXMaxParticles = 65536;

template <class C>
struct TFXField
{
  using TMember = std::variant<bool C::*, Integer C::*, Single C::*, Double C::*, TVector3f C::*, TVector4f C::*,
                               TBlendingMode C::*, TSpritesPerTexture C::*>;
  const char* Name;
  TMember Member;
};

// The field of that name (without regard to case) whose member has type T; nullptr when none.
template <class T, class C>
T C::*FXFindField(std::span<const TFXField<C>> AFields, const String& AName)
{
  for (const TFXField<C>& F : AFields)
    if (const auto* M = std::get_if<T C::*>(&F.Member); M && SameText(F.Name, AName))
      return *M;
  return nullptr;
}

// Sets the named field of type T; false when there is none.
template <class T, class C>
bool FXSetField(C& AObject, std::span<const TFXField<C>> AFields, const String& AName, const T& AValue)
{
  if (T C::*M = FXFindField<T>(AFields, AName)) {
    AObject.*M = AValue;
    return true;
  }
  return false;
}

// A float parameter: a Single or a Double field.
template <class C>
bool FXSetFloat(C& AObject, std::span<const TFXField<C>> AFields, const String& AName, Single AValue)
{
  return FXSetField<Single>(AObject, AFields, AName, AValue) || FXSetField<Double>(AObject, AFields, AName, Double(AValue));
}

template <class C>
Single FXGetFloat(const C& AObject, std::span<const TFXField<C>> AFields, const String& AName)
{
  if (Single C::*S = FXFindField<Single>(AFields, AName))
    return AObject.*S;
  if (Double C::*D = FXFindField<Double>(AFields, AName))
    return Single(AObject.*D);
  return 0;
}

// A mode word read from a tree key; an unknown word or a missing key keeps AValue.
template <class E, size_t N>
void FXReadModeWord(const TQVRParserStruct& AStruct, const char* AKey, const char* const (&ANames)[N], E& AValue)
{
  if (const TQVRParserStruct* Node = AStruct.FindKey(AKey); Node && Node->HasValue())
    AValue = E(EnumIndexOfName(std::span<const char* const>(ANames, N), Node->Value(), Integer(AValue)));
}

// A mode word as a parameter writes it: an unknown word gives AUnknown (or keeps the mode when
// AUnknown is negative).
template <class E, size_t N>
void FXWriteModeWord(const String& AText, const char* const (&ANames)[N], E& AValue, Integer AUnknown = -1)
{
  const Integer I = EnumIndexOfName(std::span<const char* const>(ANames, N), AText, -1);
  if (I >= 0)
    AValue = E(I);
  else if (AUnknown >= 0)
    AValue = E(AUnknown);
}

// The components of a vector key (children X, Y, Z, W) that are present; the others keep their value.
inline void FXReadComponents(const TQVRParserStruct& AStruct, const char* AKey, Single* AValue, int ACount)
{
  static const char* const Names[4] = {"X", "Y", "Z", "W"};
  if (const TQVRParserStruct* Node = AStruct.FindKey(AKey))
    for (int I = 0; I < ACount; ++I)
      AValue[I] = Node->GetFloatValue(Names[I], AValue[I]);
}

// Writes every field under its name, in table order: vectors as children X, Y, Z (and W), modes as words.
template <class C>
void FXSaveFields(const C& AObject, std::span<const TFXField<C>> AFields, TQVRParserStruct& AStruct)
{
  for (const TFXField<C>& F : AFields)
    std::visit(
        [&](auto AMember) {
          using T = std::remove_cvref_t<decltype(AObject.*AMember)>;
          const T& V = AObject.*AMember;
          if constexpr (std::is_same_v<T, bool>)
            AStruct.SetBoolValue(F.Name, V);
          else if constexpr (std::is_same_v<T, Integer>)
            AStruct.SetIntValue(F.Name, V);
          else if constexpr (std::is_same_v<T, Single> || std::is_same_v<T, Double>)
            AStruct.SetFloatValue(F.Name, Single(V));
          else if constexpr (std::is_same_v<T, TVector3f>)
            AStruct.SetAffineVectorValue(F.Name, V);
          else if constexpr (std::is_same_v<T, TVector4f>)
            AStruct.SetVectorValue(F.Name, V);
          else if constexpr (std::is_same_v<T, TBlendingMode>)
            AStruct.SetValue(F.Name, BlendingModeNames[V]);
          else
            AStruct.SetValue(F.Name, SpritesPerTextureNames[V]);
        },
        F.Member);
}

// Reads every field that is present, keeping the current value (or component) for what is missing;
// a float that does not parse reads as 0, as the tree's readers do.
template <class C>
void FXLoadFields(C& AObject, std::span<const TFXField<C>> AFields, const TQVRParserStruct& AStruct)
{
  for (const TFXField<C>& F : AFields)
    std::visit(
        [&](auto AMember) {
          using T = std::remove_cvref_t<decltype(AObject.*AMember)>;
          T& V = AObject.*AMember;
          if constexpr (std::is_same_v<T, bool>)
            V = AStruct.GetBoolValue(F.Name, V);
          else if constexpr (std::is_same_v<T, Integer>)
            V = AStruct.GetIntValue(F.Name, V);
          else if constexpr (std::is_same_v<T, Single>)
            V = AStruct.GetFloatValue(F.Name, V);
          else if constexpr (std::is_same_v<T, Double>)
            V = AStruct.GetFloatValue(F.Name, Single(V));
          else if constexpr (std::is_same_v<T, TVector3f>)
            FXReadComponents(AStruct, F.Name, &V.X, 3);
          else if constexpr (std::is_same_v<T, TVector4f>)
            FXReadComponents(AStruct, F.Name, &V.X, 4);
          else if constexpr (std::is_same_v<T, TBlendingMode>)
            FXReadModeWord(AStruct, F.Name, BlendingModeNames, V);
          else
            FXReadModeWord(AStruct, F.Name, SpritesPerTextureNames, V);
        },
        F.Member);
}

// The model-view matrix's first two rows of rotation: the camera's right and up directions.
void FXCameraAxes(TVector3f& ARight, TVector3f& AUp);
// The blending and alpha test of a mode, set in GL.
void FXApplyBlendingMode(TBlendingMode AMode);
// A random integer in [AMin, AMax): AMin when the range is empty.
Integer FXRandomRange(Integer AMin, Integer AMax);
