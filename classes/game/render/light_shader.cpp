// light_shader.cpp - custom shaders, their libraries and the light shader.
#include "game/render/light_shader.h"

#include <algorithm>

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// The state cache's custom-shader states.
enum : Integer { cssTangentSpace, cssSkinning, cssExtraTextures, cssPerObjectUniforms };

// Failures are logged and not raised, so saving a shader set goes on with its other programs when
// one file cannot be written. An empty name means the shader has no file, and its text is dropped
// without a message.
void WriteProgramFile(const String& AFileName, const String& AText)
{
  if (AFileName.empty())
    return;
  if (!XProgramFileWritable(AFileName)) {
    DebugErrorLog("Program file outside the data and per-user folders not written: " + AFileName);
    return;
  }
  if (!ReplaceFileContents(AFileName, AText))
    DebugErrorLog("Program file not written: " + AFileName);
}

// The fixed purposes in file order with their keys.
struct TPurposeKey
{
  TXShaderTarget Target;
  const char* Key;
};
// TXShaderSet walks this one table to load, save, build, mark and clear its fixed purposes, so a
// purpose missing here would be skipped by all five. stCustom has no entry because the custom
// library is handled separately after each walk.
constexpr TPurposeKey cPurposeKeys[] = {
  {stHF, "HeightField"}, {stDef, "Default"}, {stGrass, "Grass"}, {stDecal, "Decal"}, {stDecalCubeMap, "DecalCubeMap"}};

// Library indexes below zero that name fixed purposes.
bool FixedTargetOfIndex(Integer AIndex, TXShaderTarget& ATarget)
{
  // -2 has no purpose and falls to the default with the other unknown indexes. ATarget is then
  // left unset, so callers must test the result before reading it.
  switch (AIndex) {
  case -1: ATarget = stDef; return true;
  case -3: ATarget = stHF; return true;
  case -4: ATarget = stGrass; return true;
  case -5: ATarget = stDecal; return true;
  case -6: ATarget = stDecalCubeMap; return true;
  default: return false;
  }
}

}  // namespace

Integer XLimitBoneCount(Integer ADeclared, Integer AVertexUniformComponents)
{
  // One bone is counted as a 4x4 matrix of 16 components. The count is cut only when it is more
  // than 8 over what fits: with 1024 components N is 64, so 72 declared bones stay 72 while 73
  // become 64.
  const Integer N = AVertexUniformComponents / 16;
  return ADeclared > N + 8 ? N : ADeclared;
}

String ShaderTypeToStr(TXShaderType AValue)
{
  // The range test keeps a value past the end of the table, such as one cast from a number, from
  // reading beyond it; it gets the name of stNone.
  return AValue < std::size(ShaderTypeNames) ? ShaderTypeNames[AValue] : ShaderTypeNames[stNone];
}

TXShaderType StrToShaderType(const String& AText) { return TXShaderType(EnumIndexOfName(ShaderTypeNames, AText, stNone)); }

// Why confined even where a tool lets a person name any file: the names come from content (the light
// shader file, the program list, a map's water types), which may reach only the program and
// per-user folders; any other file of the machine would go to the GLSL compiler and its log.
bool XProgramFileReadable(const String& AFileName)
{
  // The resolved path is thrown away; what counts is whether the name resolves under the confined
  // rule.
  String Native;
  return TryResolvePath(AFileName, Native, paConfined);
}

// An empty or refused name gives an empty text instead of an error. Build then leaves the shader
// alone if its other text is empty too.
String XReadProgramFile(const String& AFileName)
{
  if (AFileName.empty())
    return String();
  if (!XProgramFileReadable(AFileName)) {
    DebugErrorLog("Program file outside the program and per-user folders ignored: " + AFileName);
    return String();
  }
  String Text;
  ReadFileStream(AFileName, [&](TStream* S) {
    // The buffer is sized from the stream first, since ReadBuffer fills memory that must already
    // be there.
    Text.resize(size_t(S->Size()));
    S->ReadBuffer(Text.data(), Int64(Text.size()));
    return true;
  });
  return Text;
}

// Why only there: the names come from content files, and a program saved to any other name would
// overwrite a file of the user's that the content chose.
bool XProgramFileWritable(const String& AFileName)
{
  // Names in the data folder are accepted by their form alone; any other name has to resolve to a
  // path below the personal folder.
  if (IsDataFolderName(AFileName))
    return true;
  String Native;
  if (!TryResolvePath(AFileName, Native, paConfined))
    return false;
  const String Personal = NativePersonalFolder();
  // The prefix is compared as plain text, so the character after it must be a slash and something
  // must follow. With "/home/u/q" as the personal folder, "/home/u/q/a.glsl" passes and
  // "/home/u/q2/a.glsl" fails, having '2' at index 9. A "/../" is refused because it could climb
  // out again behind a matching prefix.
  return !Personal.empty() && Native.size() > Personal.size() + 1 && Native.compare(0, Personal.size(), Personal) == 0 &&
         Native[Personal.size()] == '/' && Native.find("/../") == String::npos;
}

// Why a band and not every number above 217168: the number is the digits of GL_VERSION, which every
// later driver's text ("4.6 ... Mesa 24") makes larger, so those would all lose their vertex colours.
bool XVertexColorWorkaroundBand(Integer AVersion) { return AVersion > 217168 && AVersion < 217275; }

// ---- TXCustomShader ----

TXCustomShader::TXCustomShader() : FProgram(std::make_unique<TQVRProgramHandle>()) {}

TXCustomShader::~TXCustomShader() = default;

void TXCustomShader::SetVertexProgram(const String& AValue)
{
  // Setting a text makes no GL call. The program in use stays as it is until RebuildIfChanged or
  // the next Apply releases it and builds the new texts.
  FVertexProgram = AValue;
  FChanged = true;
}

void TXCustomShader::SetFragmentProgram(const String& AValue)
{
  FFragmentProgram = AValue;
  FChanged = true;
}

void TXCustomShader::Build()
{
  // A linked program is never rebuilt in place: callers go through Release first, which resets
  // FLinked and the locations that belong to the old program.
  if (FLinked)
    return;
  // Cleared before compiling, so a failing program does not count as changed and is not compiled
  // again on each Apply.
  FChanged = false;
  // Why: compiling empty texts fails, so BuildAll would raise at the first missing purpose and never
  // build the rest.
  // A purpose the file gives no program for has nothing to build; it stays unlinked.
  if (FVertexProgram.empty() && FFragmentProgram.empty())
    return;
  if (FProgram->Name() == 0)
    FProgram->AllocateName();
  // The vendor directives go into copies. The members keep the text as it was loaded or set, and
  // that is what SaveToParserStruct writes back to the program files.
  String Vertex = FVertexProgram, Fragment = FFragmentProgram;
  ApplyVendorDirectivesToText(Vertex);
  ApplyVendorDirectivesToText(Fragment);
  // A program that fails keeps its GL name, unlinked: later applies build it again only after it
  // is marked changed.
  try {
    FProgram->CompileAndAttachShader<TQVRVertexShaderHandle>(Vertex, false);
    FProgram->CompileAndAttachShader<TQVRFragmentShaderHandle>(Fragment, false);
  } catch (const EQVRShader& E) {
    // Logged here and raised again, so the error also leaves RebuildIfChanged or Apply and ends a
    // build of a whole set at this shader.
    DebugErrorLog(E.Message());
    throw;
  }
  if (!FProgram->LinkProgram()) {
    const String Log = FProgram->GetInfoLog();
    DebugErrorLog("Custom shader link failed: " + Log);
    throw EQVRShader("Custom shader link failed: " + Log);
  }
  FLinked = true;
  GLint Components = 0;
  constexpr GLenum cMaxVertexUniformComponents = 0x8B4A;
  glGetIntegerv(cMaxVertexUniformComponents, &Components);
  // The limited count replaces the declared one, so later readers of the field, saving included,
  // see the limited value.
  SkinningBoneMatricesCount = XLimitBoneCount(SkinningBoneMatricesCount, Components);
}

void TXCustomShader::Release()
{
  // FChanged is left alone. The next Apply builds again anyway, because it finds the program
  // without a GL name.
  FLinked = false;
  FApplied = false;
  if (FProgram->Name() != 0)
    FProgram->ReleaseName();
  // Uniform locations belong to one linked program. Kept across a rebuild, they could point at
  // other uniforms of the new one.
  for (auto& U : FUniforms)
    U->ForgetLocation();
  // -1 stands for not looked up yet, and RegisterLocationOf asks the new program again.
  std::fill(std::begin(FRegisterLocations), std::end(FRegisterLocations), -1);
}

void TXCustomShader::RebuildIfChanged()
{
  if (!FChanged)
    return;
  Release();
  Build();
}

void TXCustomShader::Apply(TQVRRenderContextInfo& ARci, const TXShaderRegisterValues& AValues)
{
  // A shader without texts never gets a GL name, so it passes through here on every Apply; Build
  // returns at once and the FLinked test below ends the call.
  if (FChanged || FProgram->Name() == 0) {
    Release();
    Build();
  }
  // An empty or failed shader leaves the GL program as it was, and FApplied stays false. Callers
  // therefore ask Applied() and do not infer it from having called Apply.
  if (!FLinked)
    return;
  // The program must be in use before SetRegisters, because GL uniform calls write to the current
  // program.
  FProgram->UseProgram();
  SetRegisters(ARci, AValues);
  if (TQVRStateCache* C = ARci.GLStates) {
    if (TangentSpace)
      C->IncludeShaderState(cssTangentSpace);
    if (Skinning)
      C->IncludeShaderState(cssSkinning);
    if (!UsedTexLevels.empty()) {
      C->ExcludeShaderState(cssExtraTextures);   // the set starts empty
      C->IncludeShaderState(cssExtraTextures);
      // Only the first eight levels are passed on, in the order AddTexLevel received them.
      for (size_t I = 0; I < UsedTexLevels.size() && I < 8; ++I)
        C->IncludeShaderTexture(UsedTexLevels[I]);
    }
  }
  FApplied = true;
}

void TXCustomShader::Revert(TQVRRenderContextInfo& ARci)
{
  if (FLinked)
    FProgram->StopUsingProgram();
  if (TQVRStateCache* C = ARci.GLStates) {
    // Apply includes the first three states at most. The per-object state and the bone matrices
    // location are withdrawn as well, so that nothing set while the shader was applied outlives
    // it.
    for (Integer S : {cssTangentSpace, cssSkinning, cssExtraTextures, cssPerObjectUniforms})
      C->ExcludeShaderState(S);
    C->SetBoneMatricesLocation(-1);
  }
  FApplied = false;
}

Integer TXCustomShader::RegisterLocationOf(TXShaderRegister A)
{
  // Looked up on first use and cached until Release. A register the program does not have stays at
  // -1, so it is asked for again on the next call.
  if (FRegisterLocations[A] < 0)
    FRegisterLocations[A] = FProgram->GetUniformLocation(ShaderRegisterNames[A]);
  return FRegisterLocations[A];
}

void TXCustomShader::SetRegisters(TQVRRenderContextInfo& ARci, const TXShaderRegisterValues& AValues)
{
  // A register the shader does not declare gives -1 without asking GL, and the L >= 0 tests below
  // then skip it.
  const auto Location = [&](TXShaderRegister A) { return HasRegister(A) ? RegisterLocationOf(A) : -1; };
  if (const Integer L = Location(srShadowColor); L >= 0)
    FProgram->SetUniform4fAt(L, AValues.ShadowColor);
  if (const Integer L = Location(srEyePos); L >= 0)
    FProgram->SetUniform4fAt(L, AValues.EyePos);
  if (const Integer L = Location(srCameraMVM); L >= 0)
    FProgram->SetUniformMatrix4fAt(L, AValues.CameraMVM);
  if (const Integer L = Location(srFogMode); L >= 0)
    FProgram->SetUniform1iAt(L, AValues.FogMode);
  if (const Integer L = Location(srShadowed); L >= 0)
    FProgram->SetUniform1iAt(L, AValues.Shadowed ? 1 : 0);
  if (const Integer L = Location(srTexUnitShadow); L >= 0)
    FProgram->SetUniform1iAt(L, AValues.TexUnitShadow);
  if (const Integer L = Location(srVertexColorEnabled); L >= 0)
    FProgram->SetUniform1iAt(L, AValues.VertexColorEnabled);
  if (const Integer L = Location(srNewTime); L >= 0)
    FProgram->SetUniform1fAt(L, AValues.NewTime);
  // The shader's own uniforms come after the registers, so a uniform bound to the same name would
  // have the last word.
  for (auto& U : FUniforms)
    U->ApplyOnStart(ARci);
}

void TXCustomShader::Clear()
{
  // The two file names stay, because LoadFromParserStruct uses them as defaults;
  // TXShaderSet::Clear empties them itself.
  FVertexProgram.clear();
  FFragmentProgram.clear();
  ShaderRegisters = 0;
  // Frees the uniforms, so pointers handed out by AddUniform and GetUniform end here.
  FUniforms.clear();
  TangentSpace = Skinning = false;
  SkinningBoneMatricesCount = 0;
  FApplied = false;
  // The old GL program is still there at this point. The mark makes the next Apply or
  // RebuildIfChanged release it.
  FChanged = true;
}

TXShaderUniform* TXCustomShader::AddUniform()
{
  // The uniform keeps a plain pointer to this shader's program handle. Build and Release reuse
  // that handle object, so the pointer outlasts rebuilds, and the returned uniform does not move
  // when the list grows.
  FUniforms.push_back(std::make_unique<TXShaderUniform>(FProgram.get()));
  return FUniforms.back().get();
}

TXShaderUniform* TXCustomShader::GetUniform(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetUniformsCount() ? FUniforms[size_t(AIndex)].get() : nullptr;
}

void TXCustomShader::AddTexLevel(Integer ALevel)
{
  // A repeated level is dropped and the first position kept, so duplicates do not use up the eight
  // levels Apply passes on.
  if (std::find(UsedTexLevels.begin(), UsedTexLevels.end(), ALevel) == UsedTexLevels.end())
    UsedTexLevels.push_back(ALevel);
}

void TXCustomShader::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Runs before the null test, so a null node leaves an empty shader and not the previous one.
  Clear();
  if (!ANode)
    return;
  // The current name is the default: a node without this key reads the file the shader already
  // had.
  VertexProgramFileName = ANode->GetValue("Vertex", VertexProgramFileName);
  FragmentProgramFileName = ANode->GetValue("Fragment", FragmentProgramFileName);
  SetVertexProgram(XReadProgramFile(VertexProgramFileName));
  SetFragmentProgram(XReadProgramFile(FragmentProgramFileName));
  TangentSpace = ANode->GetBoolValue("TangentSpace", false);
  Skinning = ANode->GetBoolValue("Skinning", false);
  SkinningBoneMatricesCount = ANode->GetIntValue("SkinningBoneMatricesCount", 0);
  // Each register is a boolean key under its own name, and a missing key counts as false. That is
  // why saving can write just the registers that are set.
  for (size_t R = 0; R < std::size(ShaderRegisterNames); ++R)
    if (ANode->GetBoolValue(ShaderRegisterNames[R], false))
      ShaderRegisters |= ShaderRegisterBit(TXShaderRegister(R));
  if (const TQVRParserStruct* Levels = ANode->FindKey("UsedTexLevels"))
    for (int I = 0; I < Levels->Count(); ++I)
      AddTexLevel(Levels->Items(I)->GetAsInteger());
  if (const TQVRParserStruct* Uniforms = ANode->FindKey("Uniforms"))
    for (int I = 0; I < Uniforms->Count(); ++I)
      AddUniform()->LoadFromParserStruct(Uniforms->Items(I));
}

void TXCustomShader::SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms) const
{
  if (!ANode)
    return;
  // Without AWritePrograms the node still gets the file names, but the program texts held in
  // memory are not written out.
  if (AWritePrograms) {
    WriteProgramFile(VertexProgramFileName, FVertexProgram);
    WriteProgramFile(FragmentProgramFileName, FFragmentProgram);
  }
  ANode->SetValue("Vertex", VertexProgramFileName);
  ANode->SetValue("Fragment", FragmentProgramFileName);
  ANode->SetBoolValue("TangentSpace", TangentSpace);
  ANode->SetBoolValue("Skinning", Skinning);
  ANode->SetIntValue("SkinningBoneMatricesCount", SkinningBoneMatricesCount);
  for (size_t R = 0; R < std::size(ShaderRegisterNames); ++R)
    if (HasRegister(TXShaderRegister(R)))
      ANode->SetBoolValue(ShaderRegisterNames[R], true);
  TQVRParserStruct* Levels = ANode->ForceKey("UsedTexLevels");
  for (Integer L : UsedTexLevels)
    Levels->ForceKey("*")->SetAsInteger(L);
  TQVRParserStruct* Uniforms = ANode->ForceKey("Uniforms");
  for (const auto& U : FUniforms)
    U->SaveToParserStruct(Uniforms->ForceKey("*"));
}

void TXCustomShader::ApplyDynamicUniforms(const TXDynamicUniforms& AUniforms)
{
  for (Integer I = 0; I < AUniforms.GetCount(); ++I) {
    TXDynamicUniform* D = AUniforms.GetUniform(I);
    // UIndex may no longer fit this shader, for instance after another one was loaded; GetUniform
    // answers nullptr for it and the value is skipped.
    TXShaderUniform* U = GetUniform(D->UIndex);
    if (!U || U->Static)
      continue;
    // The object's own value becomes its world matrix, which is what is sent.
    if (U->AbsMatrix && AUniforms.Owner()) {
      const TMatrix4f M = AUniforms.Owner()->GetWorldMatrix();
      std::copy_n(&M[0].X, 16, D->Value.begin());
    }
    U->ApplyDynamic(*D);
  }
}

void TXCustomShader::ApplyDecalUniforms(TQVRRenderContextInfo& ARci, const TMatrix4f& ADecalMatrix)
{
  for (auto& U : FUniforms) {
    if (U->Static)
      continue;
    // Here the matrix goes into the shader's own uniform, unlike the object's copy in
    // ApplyDynamicUniforms. The last decal's matrix therefore stays in Value until something
    // overwrites it.
    if (U->AbsMatrix)
      std::copy_n(&ADecalMatrix[0].X, 16, U->Value.begin());
    U->ApplyDecal(ARci);
  }
}

// ---- TXCustomShaderLibrary ----

TXCustomShader* TXCustomShaderLibrary::AddShader()
{
  FItems.push_back(std::make_unique<TXCustomShader>());
  return FItems.back().get();
}

void TXCustomShaderLibrary::DeleteShader(Integer AIndex)
{
  // Later shaders move down by one: after deleting index 1, a stored ShaderID of 3 names what used
  // to be shader 4. The deleted shader is freed, so no pointer to it may be kept.
  if (AIndex >= 0 && AIndex < GetCount())
    FItems.erase(FItems.begin() + AIndex);
}

TXCustomShader* TXCustomShaderLibrary::GetShader(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TXCustomShaderLibrary::RebuildAllIfChanged()
{
  // Build raises on failure, so the shaders after a failing one are not reached. They stay marked
  // and are built on their own first Apply.
  for (auto& S : FItems)
    S->RebuildIfChanged();
}

void TXCustomShaderLibrary::MarkAllChanged()
{
  for (auto& S : FItems)
    S->MarkChanged();
}

void TXCustomShaderLibrary::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Clear();
  if (!ANode)
    return;
  // The order in the file becomes the index that ShaderID and ApplyCustomShader use, so reordering
  // entries changes which shader an object gets.
  for (int I = 0; I < ANode->Count(); ++I)
    AddShader()->LoadFromParserStruct(ANode->Items(I));
}

void TXCustomShaderLibrary::SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms) const
{
  for (const auto& S : FItems)
    S->SaveToParserStruct(ANode->ForceKey("*"), AWritePrograms);
}

// ---- TXShaderSet ----

TXCustomShader* TXShaderSet::Purpose(TXShaderTarget ATarget)
{
  switch (ATarget) {
  case stHF: return &HeightField;
  case stDef: return &Default;
  case stGrass: return &Grass;
  case stDecal: return &Decal;
  case stDecalCubeMap: return &DecalCubeMap;
  // stCustom ends here too, since it needs an index as well; GetCurrentShader looks in the custom
  // library for it.
  default: return nullptr;
  }
}

void TXShaderSet::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // A purpose without a key in the node keeps the programs it had, so a partial file changes just
  // the purposes it names. ANode must not be null.
  for (const TPurposeKey& P : cPurposeKeys)
    if (const TQVRParserStruct* N = ANode->FindKey(P.Key))
      Purpose(P.Target)->LoadFromParserStruct(N);
  if (const TQVRParserStruct* N = ANode->FindKey("Custom"))
    Custom.LoadFromParserStruct(N);
}

void TXShaderSet::SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms) const
{
  for (const TPurposeKey& P : cPurposeKeys)
    Purpose(P.Target)->SaveToParserStruct(ANode->ForceKey(P.Key), AWritePrograms);
  Custom.SaveToParserStruct(ANode->ForceKey("Custom"), AWritePrograms);
}

void TXShaderSet::RebuildIfChanged()
{
  for (const TPurposeKey& P : cPurposeKeys)
    Purpose(P.Target)->RebuildIfChanged();
  Custom.RebuildAllIfChanged();
}

void TXShaderSet::MarkChanged()
{
  for (const TPurposeKey& P : cPurposeKeys)
    Purpose(P.Target)->MarkChanged();
  Custom.MarkAllChanged();
}

void TXShaderSet::Clear()
{
  for (const TPurposeKey& P : cPurposeKeys) {
    TXCustomShader* S = Purpose(P.Target);
    // Release frees the GL program now; Clear alone would leave it until the next Apply. Because
    // of this the set has to be cleared while its GL context is usable.
    S->Release();
    S->Clear();
    // Why the names go too: a set cleared for another project would otherwise write its empty
    // texts over the files of the programs it had when it is saved.
    S->VertexProgramFileName.clear();
    S->FragmentProgramFileName.clear();
  }
  Custom.Clear();
}

// ---- TXLightShader ----

const TMetaClass& TXLightShader::StaticClass()
{
  static const TMetaClass M("TXLightShader", &TQVRShader::StaticClass(), nullptr);
  return M;
}

// Starts disabled; SetShaderLevel switches it on with the first level other than stNone.
TXLightShader::TXLightShader(TComponent* AOwner) : TQVRShader(AOwner) { SetEnabled(false); }

TXLightShader::~TXLightShader() = default;

bool TXLightShader::GLSLSupport() { return GL_ARB_shader_objects && GL_ARB_fragment_shader && GL_ARB_vertex_shader; }

void TXLightShader::SetShaderLevel(TXShaderType AValue)
{
  // The applied program is withdrawn while the old level still holds. FDirectShaderApplied keeps
  // pointing at it, but Applied() is false from then on, and the methods that send uniforms test
  // that.
  if (FDirectShaderApplied && FDirectShaderApplied->Applied()) {
    TQVRRenderContextInfo None;   // no state cache to withdraw from
    FDirectShaderApplied->Revert(None);
  }
  FShaderLevel = AValue;
  const bool On = AValue != stNone;
  if (Enabled() != On)
    SetEnabled(On);
}

TXShaderSet* TXLightShader::SetOfLevel(TXShaderType ALevel)
{
  // Any other level, stNone among them, has no set, and the callers treat nullptr as nothing to
  // draw with.
  return ALevel == stSM20 ? &FSet20 : ALevel == stSM30 ? &FSet30 : nullptr;
}

TXCustomShader* TXLightShader::GetCurrentShader()
{
  TXShaderSet* Set = SetOfLevel(FShaderLevel);
  if (!Set)
    return nullptr;
  // A ShaderID outside the library gives nullptr, and DoApply then applies no program.
  return ShaderTarget == stCustom ? Set->Custom.GetShader(ShaderID) : Set->Purpose(ShaderTarget);
}

TXCustomShader* TXLightShader::AppliedShader() const
{
  return GLSLSupport() && Enabled() && FDirectShaderApplied && FDirectShaderApplied->Applied() ? FDirectShaderApplied : nullptr;
}

TXCustomShader* TXLightShader::GetCustomShaderForType(Integer AIndex, TXShaderType ALevel)
{
  TXShaderSet* Set = SetOfLevel(ALevel);
  if (!Set)
    return nullptr;
  // The custom library is tried first and answers nullptr for negative indexes, which leaves those
  // for the fixed purposes: -4 gives Grass, -2 gives nothing.
  if (TXCustomShader* S = Set->Custom.GetShader(AIndex))
    return S;
  TXShaderTarget Target;
  return FixedTargetOfIndex(AIndex, Target) ? Set->Purpose(Target) : nullptr;
}

void TXLightShader::ApplyCustomShader(Integer AIndex)
{
  TXShaderSet* Set = SetOfLevel(FShaderLevel);
  if (!Set)
    return;
  // This only selects; the program changes at the next DoApply. With two custom shaders, 1 selects
  // stCustom with ShaderID 1, -3 selects stHF, and 2 matches nothing and keeps the previous
  // choice.
  if (AIndex >= 0 && AIndex < Set->Custom.GetCount()) {
    ShaderTarget = stCustom;
    ShaderID = AIndex;
    return;
  }
  TXShaderTarget Target;
  if (FixedTargetOfIndex(AIndex, Target))
    ShaderTarget = Target;
}

TXCustomShaderInfo* TXLightShader::GetCustomShaderForLevel(Integer AShaderID, Integer ALevel)
{
  // The range is checked before the cast, so a level from a script cannot become an arbitrary enum
  // value.
  return ALevel == 1 || ALevel == 2 ? GetCustomShaderForType(AShaderID, TXShaderType(ALevel)) : nullptr;
}

void TXLightShader::CompileAll()
{
  // Nothing is compiled here. The marks and FSetsBuilt make the next DoApply do it, when a GL
  // context is in use.
  FSet20.MarkChanged();
  FSet30.MarkChanged();
  FSetsBuilt = false;
}

void TXLightShader::BuildAll()
{
  // Set before building: a program that fails raises, and is retried only once marked again.
  FSetsBuilt = true;
  // When a program of this set raises, the second set is not reached in this call; its shaders
  // keep their marks and build on their own first Apply.
  FSet20.RebuildIfChanged();
  FSet30.RebuildIfChanged();
}

void TXLightShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial*)
{
  if (!FSetsBuilt)
    BuildAll();
  TXShaderRegisterValues V;
  V.ShadowColor = ShadowColor;
  V.EyePos = ARci.CameraPosition;
  // W is 1 because the camera position is a point, so translations in a matrix apply to it.
  V.EyePos.W = 1;
  if (ARci.ModelViewMatrix) {
    V.CameraMVM = *ARci.ModelViewMatrix;
    // For a rotation with a translation the determinant is 1 and the adjoint equals the inverse,
    // so it undoes the view transform; with scaling the two differ by the determinant.
    Mat4AdjointInPlace(V.CameraMVM);
  }
  if (ARci.GLStates && ARci.GLStates->StateEnabled(glsFog)) {
    const TQVRFogEnvironment* Fog = ARci.Buffer ? ARci.Buffer->FogEnvironment() : nullptr;
    // Sent as the enum's value plus one, so that a mode of 0 goes out as 1. Fog that is on without
    // a fog environment also gives 1.
    V.FogMode = Fog ? Integer(Fog->FogMode()) + 1 : 1;
  }
  V.Shadowed = ShadowedFlag;
  // Starts at 0 on each apply; StateEnabled raises it when colour material is switched on while
  // the program is applied.
  V.VertexColorEnabled = 0;
  V.TexUnitShadow = cShadowTextureUnit;
  V.NewTime = ShaderTime;
  FLastValues = V;
  // Cleared before the choice, so if Apply raises or no shader is found, no pointer to the
  // previous one remains.
  FDirectShaderApplied = nullptr;
  // Why GLSL is asked too: no program call goes to a driver without it.
  if (TXCustomShader* S = GetCurrentShader(); S && GLSLSupport()) {
    S->Apply(ARci, V);
    // Must come before SetTextureEnabled, which sends to FDirectShaderApplied. It is set even if
    // the shader did not link; Applied() tells the difference.
    FDirectShaderApplied = S;
    SetTextureEnabled(ARci.GLStates && ARci.GLStates->StateEnabled(glsTexture2D));
  }
}

bool TXLightShader::DoUnApply(TQVRRenderContextInfo& ARci)
{
  if (FDirectShaderApplied)
    FDirectShaderApplied->Revert(ARci);
  FDirectShaderApplied = nullptr;
  return false;
}

void TXLightShader::SetVertexColor(Integer AValue)
{
  TXCustomShader* S = FDirectShaderApplied;
  if (!S || !S->Applied() || !S->HasRegister(srVertexColorEnabled))
    return;
  // Uses the cached location if there is one and otherwise asks the program. The value is recorded
  // in FLastValues only when it was really sent.
  if (const Integer L = S->RegisterLocation(srVertexColorEnabled) >= 0
                          ? S->RegisterLocation(srVertexColorEnabled)
                          : S->ProgramHandle()->GetUniformLocation(ShaderRegisterNames[srVertexColorEnabled]);
      L >= 0) {
    S->ProgramHandle()->SetUniform1iAt(L, AValue);
    FLastValues.VertexColorEnabled = AValue;
  }
}

void TXLightShader::SetTextureEnabled(bool AOn)
{
  TXCustomShader* S = FDirectShaderApplied;
  if (!S || !S->Applied())
    return;
  // This uniform is no register, so it needs no declaration in the shader file; it is looked up by
  // name on each call, and programs without it are skipped.
  if (const Integer L = S->ProgramHandle()->GetUniformLocation(cTextureEnabledUniform); L >= 0)
    S->ProgramHandle()->SetUniform1iAt(L, AOn ? 1 : 0);
}

void TXLightShader::StateEnabled(Integer AState)
{
  if (AState == glsTexture2D)
    SetTextureEnabled(true);
  if (AState != glsColorMaterial)
    return;
  // Drivers of vendor class 1 in one version band read vertex colours wrongly in custom shaders.
  const bool Workaround = GetGLVendorKind() != 2 && XVertexColorWorkaroundBand(GetGLVersionNumber());
  // In the band, 217169 to 217274, every vendor kind except 2 gets 0. Version 217200 with kind 1
  // sends 0, while 217275 sends 1.
  SetVertexColor(Workaround ? 0 : 1);
}

void TXLightShader::StateDisabled(Integer AState)
{
  if (AState == glsTexture2D)
    SetTextureEnabled(false);
  if (AState == glsColorMaterial)
    SetVertexColor(0);
}

Integer TXLightShader::GetAttribLocation(const String& AName)
{
  // Without an applied program the answer is -1, the same as GL gives for an unknown name, so
  // callers need one test for both.
  TXCustomShader* S = AppliedShader();
  return S ? S->ProgramHandle()->GetAttribLocation(AName) : -1;
}

Integer TXLightShader::GetUniformLocation(const String& AName)
{
  TXCustomShader* S = AppliedShader();
  return S ? S->ProgramHandle()->GetUniformLocation(AName) : -1;
}

bool TXLightShader::LoadFromFile(const String& AFileName)
{
  bool Read = false;
  if (!FileStreamExists(AFileName))
    return false;
  ReadFileStream(AFileName, [&](TStream* S) {
    FFileName = AFileName;
    // The parse result leaves the callback through the captured Read, so that a file that opens
    // but does not parse also returns false.
    Read = LoadFromStream(S);
    return Read;
  });
  return Read;
}

bool TXLightShader::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Doc;
  // Nothing has been changed when this fails, so the shaders loaded before stay usable.
  if (!AStream || !Doc.LoadFromStream(AStream) || Doc.Count() == 0)
    return false;
  const TQVRParserStruct* Root = Doc.Section(0);
  if (const TQVRParserStruct* N = Root->FindKey("ShadersSM20"))
    FSet20.LoadFromParserStruct(N);
  if (const TQVRParserStruct* N = Root->FindKey("ShadersSM30"))
    FSet30.LoadFromParserStruct(N);
  // Loading makes no GL calls; the next DoApply builds what was read.
  FSetsBuilt = false;
  return true;
}

bool TXLightShader::SaveToStream(TStream* AStream, bool AWritePrograms) const
{
  TQVRParserEx Doc;
  TQVRParserStruct* Root = Doc.AddSection();
  // With AWritePrograms the program files are written while the tree is being filled, before the
  // stream is. They may already be replaced when saving the stream fails.
  FSet20.SaveToParserStruct(Root->ForceKey("ShadersSM20"), AWritePrograms);
  FSet30.SaveToParserStruct(Root->ForceKey("ShadersSM30"), AWritePrograms);
  return Doc.SaveToStream(AStream);
}

bool TXLightShader::SaveToFile(const String& AFileName) const
{
  // The document is built in memory first, so a failure in SaveToStream leaves the existing shader
  // file untouched.
  TMemoryStream S;
  if (!SaveToStream(&S))
    return false;
  return ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())));
}

void TXLightShader::Clear()
{
  // Dropped before the sets are cleared, because that frees the custom shaders and this pointer
  // may refer to one of them.
  FDirectShaderApplied = nullptr;
  FSet20.Clear();
  FSet30.Clear();
  FFileName.clear();
  FSetsBuilt = false;
}
