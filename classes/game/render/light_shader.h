// light_shader.h - the GLSL lighting of the world: custom shaders (one program each, with the
// register uniforms the renderer fills, the texture levels and the uniforms it declares), libraries
// of them, and the light shader, a material shader holding for each of two shader levels one program
// per drawing purpose and a library that object types pick from by index. The shadow map owns the
// light shader and pushes it around the terrain, the objects and the ground cover. Program texts
// come from the program and per-user folders. Main thread, inside a rendering context when building
// or applying.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/scene/material_library.h"

class TQVRParserStruct;
class TQVRProgramHandle;
class TStream;
class TXDynamicUniforms;
class TXShaderUniform;

enum TXShaderType : Byte { stNone, stSM20, stSM30 };
inline constexpr const char* ShaderTypeNames[] = {"stNone", "stSM20", "stSM30"};
String ShaderTypeToStr(TXShaderType AValue);
// An unknown name gives stNone.
TXShaderType StrToShaderType(const String& AText);

enum TXShaderTarget : Byte { stHF, stDef, stGrass, stDecal, stDecalCubeMap, stCustom };

enum TXShaderRegister : Byte
{
  srShadowColor, srEyePos, srCameraMVM, srFogMode, srShadowed, srVertexColorEnabled, srTexUnitShadow, srNewTime
};
// The uniform each register fills, and the key that switches it on in a description.
inline constexpr const char* ShaderRegisterNames[] = {"ShadowColor", "EyePos",     "CameraMVM",     "FogMode",
                                                      "Shadowed",    "VertexColorEnabled", "TexUnitShadow", "NewTime"};
// Bit i for the i-th register.
using TXShaderRegisters = Byte;
constexpr TXShaderRegisters ShaderRegisterBit(TXShaderRegister A) { return TXShaderRegisters(1u << A); }

// A program that declares this int uniform learns whether 2D texturing is on (at the apply and at
// every change while the light shader is active), so that one program serves textured and plain
// surfaces.
inline constexpr const char* cTextureEnabledUniform = "TextureEnabled";

// The texture unit that carries the shadow texture while the world is drawn.
inline constexpr Integer cShadowTextureUnit = 3;

// The values the registers send, filled once per apply.
struct TXShaderRegisterValues
{
  TVector4f ShadowColor{1, 1, 1, 1};
  TVector4f EyePos{0, 0, 0, 1};
  TMatrix4f CameraMVM = IdentityMatrix4f;
  Integer FogMode = 0;                         // 0 off, 1 linear, 2 exp, 3 exp2
  bool Shadowed = false;
  Integer VertexColorEnabled = 0;
  Integer TexUnitShadow = cShadowTextureUnit;
  Single NewTime = 0;
};

// Program files: read from inside the program and per-user folders (and the archives); written only
// in the data folder or the per-user folder.
bool XProgramFileReadable(const String& AFileName);
bool XProgramFileWritable(const String& AFileName);
// The whole text of a program file; empty for a missing file, empty and logged for one outside the
// program and per-user folders.
String XReadProgramFile(const String& AFileName);

class TXCustomShader : public TXCustomShaderInfo
{
public:
  TXCustomShader();
  ~TXCustomShader() override;
  TXCustomShader(const TXCustomShader&) = delete;
  TXCustomShader& operator=(const TXCustomShader&) = delete;

  TQVRProgramHandle* ProgramHandle() const { return FProgram.get(); }
  const String& VertexProgram() const { return FVertexProgram; }
  void SetVertexProgram(const String& AValue);
  const String& FragmentProgram() const { return FFragmentProgram; }
  void SetFragmentProgram(const String& AValue);
  TXShaderRegisters ShaderRegisters = 0;
  bool HasRegister(TXShaderRegister A) const { return (ShaderRegisters & ShaderRegisterBit(A)) != 0; }
  std::vector<Integer> UsedTexLevels;          // extra texture slots 0..7 the program samples
  String VertexProgramFileName, FragmentProgramFileName;
  bool TangentSpace = false, Skinning = false;
  Integer SkinningBoneMatricesCount = 0;
  bool Applied() const { return FApplied; }
  bool Linked() const { return FLinked; }
  bool Changed() const { return FChanged; }
  // The last looked-up locations of the register uniforms, -1 before.
  Integer RegisterLocation(TXShaderRegister A) const { return FRegisterLocations[A]; }

  // Compiles (vendor blocks resolved) and links unless linked; a failed compile or link raises
  // EQVRShader with the info log and leaves it unlinked, as does a shader without any text. Lowers a bone count beyond what the
  // device's vertex uniforms take.
  void Build();
  void Release();
  void RebuildIfChanged();
  void MarkChanged() { FChanged = true; }
  void Apply(TQVRRenderContextInfo& ARci, const TXShaderRegisterValues& AValues);
  void Revert(TQVRRenderContextInfo& ARci);
  void SetRegisters(TQVRRenderContextInfo& ARci, const TXShaderRegisterValues& AValues);
  // Texts, registers and uniforms go; UsedTexLevels stay.
  void Clear();

  TXShaderUniform* AddUniform();
  TXShaderUniform* GetUniform(Integer AIndex) const;   // nullptr outside
  Integer GetUniformsCount() const { return Integer(FUniforms.size()); }
  void AddTexLevel(Integer ALevel);           // once

  // Reads the description and both program files.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  // Writes both program files (where they may be written; not without AWritePrograms), then the
  // description.
  void SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms = true) const;

  // Each dynamic uniform feeds the uniform at its UIndex unless that one is Static; AbsMatrix
  // uniforms send the owner's world matrix instead.
  void ApplyDynamicUniforms(const TXDynamicUniforms& AUniforms);
  // Every uniform that is not Static, AbsMatrix ones with the decal's world matrix.
  void ApplyDecalUniforms(TQVRRenderContextInfo& ARci, const TMatrix4f& ADecalMatrix);

  bool SupportsSkinning() const override { return Skinning; }
  Integer BoneLimit() const override { return SkinningBoneMatricesCount; }

private:
  Integer RegisterLocationOf(TXShaderRegister A);

  std::unique_ptr<TQVRProgramHandle> FProgram;
  String FVertexProgram, FFragmentProgram;
  std::vector<std::unique_ptr<TXShaderUniform>> FUniforms;
  Integer FRegisterLocations[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool FApplied = false;
  bool FChanged = true;
  bool FLinked = false;
};

class TXCustomShaderLibrary
{
public:
  TXCustomShader* AddShader();
  void DeleteShader(Integer AIndex);          // nothing outside
  TXCustomShader* GetShader(Integer AIndex) const;   // nullptr outside
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  void RebuildAllIfChanged();
  void MarkAllChanged();
  // Clears, then one shader per child.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms = true) const;

private:
  std::vector<std::unique_ptr<TXCustomShader>> FItems;
};

// One level's programs: one per fixed purpose and the library.
struct TXShaderSet
{
  TXCustomShader HeightField, Default, Grass, Decal, DecalCubeMap;
  TXCustomShaderLibrary Custom;
  TXCustomShader* Purpose(TXShaderTarget ATarget);   // nullptr for stCustom
  const TXCustomShader* Purpose(TXShaderTarget ATarget) const
  {
    return const_cast<TXShaderSet*>(this)->Purpose(ATarget);
  }
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode, bool AWritePrograms) const;
  void RebuildIfChanged();
  void MarkChanged();
  void Clear();
};

class TXLightShader : public TQVRShader, public TXLightShaderInterface
{
public:
  explicit TXLightShader(TComponent* AOwner = nullptr);
  ~TXLightShader() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXShaderType ShaderLevel() const { return FShaderLevel; }
  // The applied program stops; Enabled follows (off for stNone).
  void SetShaderLevel(TXShaderType AValue);
  TXShaderTarget ShaderTarget = stDef;
  Integer ShaderID = 0;
  // The program of level, target and ID; nullptr for stNone or an ID outside the library.
  TXCustomShader* GetCurrentShader();
  // DirectShaderApplied while GLSL is there, the shader enabled and that program applied.
  TXCustomShader* AppliedShader() const;
  TXCustomShader* DirectShaderApplied() const { return FDirectShaderApplied; }
  static bool GLSLSupport();

  TXShaderSet& Set20() { return FSet20; }
  TXShaderSet& Set30() { return FSet30; }
  TXShaderSet* SetOfLevel(TXShaderType ALevel);   // nullptr for stNone

  // An index inside the library gives that entry; -1 default, -3 height field, -4 grass, -5 decal,
  // -6 decal cube map; anything else, or level stNone, nullptr.
  TXCustomShader* GetCustomShader(Integer AIndex) { return GetCustomShaderForType(AIndex, FShaderLevel); }
  TXCustomShader* GetCustomShaderForType(Integer AIndex, TXShaderType ALevel);
  // Selects the program GetCustomShader gives for AIndex as the next apply's.
  void ApplyCustomShader(Integer AIndex);

  // Marks every program changed, so that the next apply rebuilds them.
  void CompileAll();
  void BuildAll();
  bool SetsBuilt() const { return FSetsBuilt; }

  // What the shadow map hands over before each push.
  TVector4f ShadowColor{1, 1, 1, 1};
  bool ShadowedFlag = true;
  Single ShaderTime = 0;

  // The register values of the last apply (VertexColorEnabled as the colour-material state last set it).
  const TXShaderRegisterValues& LastRegisterValues() const { return FLastValues; }

  const String& FileName() const { return FFileName; }
  // A missing file changes nothing and answers false; a missing section or purpose leaves that part.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToFile(const String& AFileName) const;
  // Without AWritePrograms only the file itself is written, not the program texts' files.
  bool SaveToStream(TStream* AStream, bool AWritePrograms = true) const;
  // Both sets emptied and the name forgotten; the level stays.
  void Clear();

  void StateEnabled(Integer AState) override;
  void StateDisabled(Integer AState) override;
  Integer GetAttribLocation(const String& AName) override;
  Integer GetUniformLocation(const String& AName) override;

  // The actors' view: ALevel 1 is stSM20, 2 stSM30.
  bool GLSLSupported() const override { return GLSLSupport(); }
  TXCustomShaderInfo* GetCustomShaderForLevel(Integer AShaderID, Integer ALevel) override;

protected:
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;
  bool DoUnApply(TQVRRenderContextInfo& ARci) override;

private:
  void SetVertexColor(Integer AValue);
  void SetTextureEnabled(bool AOn);

  TXShaderType FShaderLevel = stNone;
  TXShaderSet FSet20, FSet30;
  TXCustomShader* FDirectShaderApplied = nullptr;   // not owned
  TXShaderRegisterValues FLastValues;
  String FFileName;
  bool FSetsBuilt = false;
};

// A declared bone count against the device's vertex uniform components: more than eight matrices
// beyond what fits is lowered to what fits.
Integer XLimitBoneCount(Integer ADeclared, Integer AVertexUniformComponents);

// Whether a driver's version and renderer numbers fall in the band whose custom shaders read
// vertex colours wrongly and whose shadow pass draws objects without blending (vendor class 1).
bool XVertexColorWorkaroundBand(Integer AVersion);
