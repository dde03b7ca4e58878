// shader_uniforms.h - the uniforms a custom shader declares (name, type, value and when and from
// where the value is sent) and the per-object overrides of them that game objects and actors hold
// (dynamic uniforms, addressed by the uniform's index in its shader), with their property-tree and
// binary forms. A uniform belongs to one program handle and looks its location up on first use.
// Main thread, inside the program's context when sending.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRBaseSceneObject;
class TQVRParserStruct;
class TQVRProgramHandle;
class TStream;
struct TQVRRenderContextInfo;

enum TXShaderUniformType : Byte { sut1i, sut1f, sut2f, sut3f, sut4f, sutMat4f };
inline constexpr const char* ShaderUniformTypeNames[] = {"sut1i", "sut1f", "sut2f", "sut3f", "sut4f", "sutMat4f"};
String ShaderUniformTypeToStr(TXShaderUniformType AValue);
// An unknown name gives sut1i.
TXShaderUniformType StrToShaderUniformType(const String& AText);

// 1 to 4 components, or the four rows of a matrix.
using TXUniformValue = std::array<Single, 16>;

// An integer uniform's value as sent and written: rounded half to even.
Integer XRoundUniformInteger(Single AValue);

class TXDynamicUniform;

class TXShaderUniform
{
public:
  // AProgram: the program whose locations the uniform looks up (not owned; may be nullptr).
  explicit TXShaderUniform(TQVRProgramHandle* AProgram) : FProgram(AProgram) {}

  TXShaderUniformType Type = sut4f;
  TXUniformValue Value{};
  bool Static = true;                          // the same value for every object
  bool BindOnStart = true;                     // sent when the program is applied
  bool BoneMatrices = false;                   // the state cache's bone-matrix location
  bool AbsMatrix = false;                      // the drawn object's world matrix

  const String& Name() const { return FName; }
  // A different name forgets the location.
  void SetName(const String& AValue);
  // Looked up when not known yet; a name the program lacks is cleared, so it is never asked again.
  Integer GetLocation();
  // The location for the next lookup to start again (the program was released).
  void ForgetLocation() { FLocation = -1; }

  // Sends AValue with the uniform's type; nothing at a negative location.
  void Send(const TXUniformValue& AValue);
  void ApplyOnStart(TQVRRenderContextInfo& ARci);
  void ApplyDynamic(const TXDynamicUniform& AUniform);
  void ApplyDecal(TQVRRenderContextInfo& ARci);

  // A nil node does nothing.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  void AnnounceStates(TQVRRenderContextInfo& ARci);

  TQVRProgramHandle* FProgram;                 // not owned
  String FName;
  Integer FLocation = -1;
};

class TXDynamicUniform
{
public:
  Integer UIndex = 0;                          // the shader uniform it feeds
  TXUniformValue Value{};

  void SetValue1f(Single AX) { Value[0] = AX; }
  void SetValue4f(const TVector4f& AValue);
  void Assign(const TXDynamicUniform& ASource);
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;
  // int32 UIndex then 16 singles.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;
};

// A persistent object without published properties of its own (the actor publishes its uniforms).
class TXDynamicUniforms : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  static constexpr Integer RecordSize = 68;    // bytes of one uniform in a stream

  TXDynamicUniform* AddUniform();
  TXDynamicUniform* GetUniform(Integer AIndex) const;   // nullptr outside the list
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  // A copy of every uniform of ASource (nullptr: only cleared).
  void Assign(const TXDynamicUniforms* ASource);
  // The values of each position present in both lists with the same UIndex.
  void CopyValues(const TXDynamicUniforms& ASource);

  // The object whose world matrix AbsMatrix uniforms take (not owned).
  TQVRBaseSceneObject* Owner() const { return FOwner; }
  void SetOwner(TQVRBaseSceneObject* AValue) { FOwner = AValue; }

  // int32 count, then the uniforms. Loading clears first; a count that does not fit in the bytes
  // left raises EReadError and leaves the list empty.
  void SaveToStream(TStream* AStream) const;
  void LoadFromStream(TStream* AStream);
  // One "*" child per uniform; loading clears first (nil node: only cleared).
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  std::vector<std::unique_ptr<TXDynamicUniform>> FItems;
  TQVRBaseSceneObject* FOwner = nullptr;
};
