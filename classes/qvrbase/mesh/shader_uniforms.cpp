// shader_uniforms.cpp - shader uniforms and dynamic uniforms.
#include "qvrbase/mesh/shader_uniforms.h"

#include <cmath>
#include <string>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"

// Sends a custom shader's uniform values to its program and keeps lists of per-object values for
// them. A value is 16 singles, and the uniform's type decides how many of them go out.
// ApplyOnStart, ApplyDynamic and ApplyDecal differ in the value they take and in whether they
// announce states to the cache, but all go through Send, which finds the location with
// GetLocation. That lookup needs a program whose name is not 0; until then a send does nothing and
// a later one tries again.
const TMetaClass& TXDynamicUniforms::StaticClass()
{
  static const TMetaClass M("TXDynamicUniforms", &TPersistent::StaticClass(), FactoryOf<TXDynamicUniforms>());
  return M;
}
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The state cache's custom-shader state of per-object uniforms.
constexpr Integer cPerObjectUniformsState = 3;

// Row ARow covers elements ARow * 4 to ARow * 4 + 3, so row 2 is elements 8 to 11; the vector
// types use row 0.
TVector4f UniformRow(const TXUniformValue& AValue, int ARow)
{
  return {AValue[size_t(ARow * 4)], AValue[size_t(ARow * 4 + 1)], AValue[size_t(ARow * 4 + 2)], AValue[size_t(ARow * 4 + 3)]};
}

void SetUniformRow(TXUniformValue& AValue, int ARow, const TVector4f& ARowValue)
{
  for (int C = 0; C < 4; ++C)
    AValue[size_t(ARow * 4 + C)] = ARowValue[C];
}

String RowKey(const char* APrefix, int ARow) { return String(APrefix) + "." + std::to_string(ARow); }

}  // namespace

String ShaderUniformTypeToStr(TXShaderUniformType AValue) { return ShaderUniformTypeNames[AValue]; }

TXShaderUniformType StrToShaderUniformType(const String& AText)
{
  // The position in the name table is cast straight to the enum, so the names must stay in the
  // enum's order.
  for (size_t I = 0; I < std::size(ShaderUniformTypeNames); ++I)
    if (SameText(AText, ShaderUniformTypeNames[I]))
      return TXShaderUniformType(I);
  return sut1i;
}

Integer XRoundUniformInteger(Single AValue)
{
  // nearbyint rounds in the default mode, half to even; values beyond the range clamp.
  const double R = std::nearbyint(double(AValue));
  // Written as a negation so that NaN, which fails every comparison, is caught here too and gives
  // -2147483648 instead of reaching the cast.
  if (!(R > -2147483648.0))
    return AValue > 0 ? 2147483647 : Integer(-2147483647 - 1);
  // 2.5 has become 2 and 3.5 has become 4 by now; 3e9 clamps to 2147483647.
  return R >= 2147483647.0 ? 2147483647 : Integer(R);
}

// TXShaderUniform

void TXShaderUniform::SetName(const String& AValue)
{
  // The same name keeps a location already found. After a failed lookup FName is empty, so setting
  // the old name again starts a new lookup.
  if (AValue == FName)
    return;
  FName = AValue;
  FLocation = -1;
}

Integer TXShaderUniform::GetLocation()
{
  // A program name of 0 leaves FName alone, so the lookup is put off and does not count as failed.
  if (!FName.empty() && FLocation < 0 && FProgram && FProgram->Name() != 0) {
    FLocation = FProgram->GetUniformLocation(FName);
    // With FLocation still negative, the empty name is what makes the test above fail from now on.
    if (FLocation < 0)
      FName.clear();
  }
  return FLocation;
}

void TXShaderUniform::Send(const TXUniformValue& AValue)
{
  const Integer L = GetLocation();
  if (L < 0 || !FProgram)
    return;
  switch (Type) {
  // Values are held as singles whatever the type, so rounding happens at sending: 1.5 goes out as
  // 2.
  case sut1i: FProgram->SetUniform1iAt(L, XRoundUniformInteger(AValue[0])); break;
  case sut1f: FProgram->SetUniform1fAt(L, AValue[0]); break;
  case sut2f: FProgram->SetUniform2fAt(L, TTexPoint{AValue[0], AValue[1]}); break;
  case sut3f: FProgram->SetUniform3fAt(L, TVector3f{AValue[0], AValue[1], AValue[2]}); break;
  case sut4f: FProgram->SetUniform4fAt(L, UniformRow(AValue, 0)); break;
  case sutMat4f: {
    TMatrix4f M;
    for (int R = 0; R < 4; ++R)
      M[R] = UniformRow(AValue, R);
    FProgram->SetUniformMatrix4fAt(L, M);
    break;
  }
  }
}

void TXShaderUniform::AnnounceStates(TQVRRenderContextInfo& ARci)
{
  if (!ARci.GLStates)
    return;
  // GetLocation is called here as well because with BindOnStart off no Send has looked the
  // location up.
  if (BoneMatrices)
    ARci.GLStates->SetBoneMatricesLocation(GetLocation());
  if (!Static)
    ARci.GLStates->IncludeShaderState(cPerObjectUniformsState);
}

void TXShaderUniform::ApplyOnStart(TQVRRenderContextInfo& ARci)
{
  if (BindOnStart)
    Send(Value);
  AnnounceStates(ARci);
}

// AUniform.UIndex is not compared with anything here; the caller must have picked the uniform it
// belongs to.
void TXShaderUniform::ApplyDynamic(const TXDynamicUniform& AUniform) { Send(AUniform.Value); }

void TXShaderUniform::ApplyDecal(TQVRRenderContextInfo& ARci)
{
  // Unlike ApplyOnStart, this sends the value whatever BindOnStart says.
  Send(Value);
  AnnounceStates(ARci);
}

void TXShaderUniform::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  SetName(ANode->GetValue("Name"));
  // Type has to be known before the switch below, which reads "Value" in the form the type calls
  // for.
  Type = StrToShaderUniformType(ANode->GetValue("Type"));
  Static = ANode->GetBoolValue("Static", true);
  BindOnStart = ANode->GetBoolValue("BindOnStart", true);
  BoneMatrices = ANode->GetBoolValue("BoneMatrices", false);
  AbsMatrix = ANode->GetBoolValue("AbsMatrix", false);
  switch (Type) {
  case sut1i: Value[0] = Single(ANode->GetIntValue("Value", 0)); break;
  case sut1f: Value[0] = ANode->GetFloatValue("Value", 0); break;
  case sut2f:
  case sut3f:
  // The shorter vectors load four components too; Send leaves the surplus out.
  case sut4f: SetUniformRow(Value, 0, ANode->GetVectorValue("Value", UniformRow(Value, 0))); break;
  case sutMat4f:
    // A matrix has one key per row, "Value.0" to "Value.3"; the row's present content is passed as
    // the default.
    for (int R = 0; R < 4; ++R)
      SetUniformRow(Value, R, ANode->GetVectorValue(RowKey("Value", R), UniformRow(Value, R)));
    break;
  }
}

void TXShaderUniform::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  ANode->SetValue("Name", FName);
  ANode->SetValue("Type", ShaderUniformTypeToStr(Type));
  ANode->SetBoolValue("Static", Static);
  ANode->SetBoolValue("BindOnStart", BindOnStart);
  ANode->SetBoolValue("BoneMatrices", BoneMatrices);
  ANode->SetBoolValue("AbsMatrix", AbsMatrix);
  switch (Type) {
  case sut1i: ANode->SetIntValue("Value", XRoundUniformInteger(Value[0])); break;
  case sut1f: ANode->SetFloatValue("Value", Value[0]); break;
  case sut2f:
  case sut3f:
  case sut4f: ANode->SetVectorValue("Value", UniformRow(Value, 0)); break;
  case sutMat4f:
    for (int R = 0; R < 4; ++R)
      ANode->SetVectorValue(RowKey("Value", R), UniformRow(Value, R));
    break;
  }
}

// TXDynamicUniform

void TXDynamicUniform::SetValue4f(const TVector4f& AValue) { SetUniformRow(Value, 0, AValue); }

void TXDynamicUniform::Assign(const TXDynamicUniform& ASource)
{
  UIndex = ASource.UIndex;
  Value = ASource.Value;
}

void TXDynamicUniform::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  UIndex = ANode->GetIntValue("UIndex", 0);
  // All 16 elements are read because a dynamic uniform does not know the type of the shader
  // uniform it feeds.
  for (int R = 0; R < 4; ++R)
    SetUniformRow(Value, R, ANode->GetVectorValue(RowKey("UValue", R), UniformRow(Value, R)));
}

void TXDynamicUniform::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  ANode->SetIntValue("UIndex", UIndex);
  for (int R = 0; R < 4; ++R)
    ANode->SetVectorValue(RowKey("UValue", R), UniformRow(Value, R));
}

void TXDynamicUniform::ReadFromStream(TStream* AStream)
{
  // Order and sizes must match WriteToStream: 4 + 16 * 4 = 68 bytes, the RecordSize that
  // LoadFromStream counts with.
  UIndex = AStream->ReadValue<Integer>();
  for (Single& V : Value)
    V = AStream->ReadValue<Single>();
}

void TXDynamicUniform::WriteToStream(TStream* AStream) const
{
  AStream->WriteValue<Integer>(UIndex);
  for (Single V : Value)
    AStream->WriteValue<Single>(V);
}

// TXDynamicUniforms

TXDynamicUniform* TXDynamicUniforms::AddUniform()
{
  // Allocated singly, so the returned pointer survives growth of the vector; the list keeps
  // ownership.
  FItems.push_back(std::make_unique<TXDynamicUniform>());
  return FItems.back().get();
}

TXDynamicUniform* TXDynamicUniforms::GetUniform(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TXDynamicUniforms::Assign(const TXDynamicUniforms* ASource)
{
  // Without this test, Clear would empty the source before it is copied.
  if (ASource == this)
    return;
  Clear();
  if (!ASource)
    return;
  for (const auto& U : ASource->FItems)
    AddUniform()->Assign(*U);
}

void TXDynamicUniforms::CopyValues(const TXDynamicUniforms& ASource)
{
  // Pairs are made by position, not by search: lists with UIndex 1, 2 and 2, 1 copy nothing.
  const size_t N = std::min(FItems.size(), ASource.FItems.size());
  for (size_t I = 0; I < N; ++I)
    if (FItems[I]->UIndex == ASource.FItems[I]->UIndex)
      FItems[I]->Value = ASource.FItems[I]->Value;
}

void TXDynamicUniforms::SaveToStream(TStream* AStream) const
{
  AStream->WriteValue<Integer>(GetCount());
  for (const auto& U : FItems)
    U->WriteToStream(AStream);
}

void TXDynamicUniforms::LoadFromStream(TStream* AStream)
{
  Clear();
  if (!AStream)
    return;
  const Integer N = AStream->ReadValue<Integer>();
  // The product is taken in Int64 because a large count would overflow 32 bits: 100000000 * 68 is
  // 6800000000.
  if (N < 0 || Int64(N) * RecordSize > AStream->Size() - AStream->Position())
    throw EReadError(Format("%d dynamic uniforms do not fit in the bytes left", N));
  for (Integer I = 0; I < N; ++I)
    AddUniform()->ReadFromStream(AStream);
}

void TXDynamicUniforms::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Clear();
  if (!ANode)
    return;
  for (int I = 0; I < ANode->Count(); ++I)
    AddUniform()->LoadFromParserStruct(ANode->Items(I));
}

void TXDynamicUniforms::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  for (const auto& U : FItems)
    U->SaveToParserStruct(ANode->ForceKey("*"));
}
