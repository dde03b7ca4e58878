// render_objects.h - the parts of the render pipeline the settings reach: the shadow map, the light
// shader with its level, and the pseudo-HDR post-processing with its preset collection. Until they draw
// each keeps its files as read. Held by the render tree and the map. Main thread only.
#pragma once

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/tree_file.h"

class TXLightPatterns;

enum TXShaderType : Byte { stNone, stSM20, stSM30 };
inline constexpr const char* ShaderTypeNames[] = {"stNone", "stSM20", "stSM30"};

String HDRTypeToStr(TXHDRType AValue);
// An unknown name gives htNone.
TXHDRType StrToHDRType(const String& AText);
String ShaderTypeToStr(TXShaderType AValue);
// An unknown name gives stNone.
TXShaderType StrToShaderType(const String& AText);

class TXShadowMap
{
public:
  Integer ShadowMapResolution() const { return FResolution; }
  void SetShadowMapResolution(Integer AValue) { FResolution = AValue; }
  Integer GetShadowMapResolution() const { return FResolution; }

private:
  Integer FResolution = 1024;
};

class TXLightShader : public TQVRTreeFile
{
public:
  TXShaderType ShaderLevel() const { return FShaderLevel; }
  void SetShaderLevel(TXShaderType AValue) { FShaderLevel = AValue; }

private:
  TXShaderType FShaderLevel = stNone;
};

// The map's presets of the pseudo-HDR pass.
class TXPHDRCollection : public TQVRTreeFile
{
public:
  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  void SetLightPatterns(TXLightPatterns* AValue) { FLightPatterns = AValue; }

private:
  TXLightPatterns* FLightPatterns = nullptr;   // not owned
};

class TXPHDR
{
public:
  TXPHDRCollection* PHDRCollection() const { return FPresets; }
  void SetPHDRCollection(TXPHDRCollection* AValue) { FPresets = AValue; }
  // The material library of the passes and the library of their programs, each kept as read.
  TQVRTreeFile& MaterialLibrary() { return FMaterialLibrary; }
  const TQVRTreeFile& MaterialLibrary() const { return FMaterialLibrary; }
  TQVRTreeFile& ShaderLibrary() { return FShaderLibrary; }
  const TQVRTreeFile& ShaderLibrary() const { return FShaderLibrary; }
  bool LoadProgramFiles(const String& AFileName) { return FShaderLibrary.LoadFromFile(AFileName); }
  void InvalidateBuffers() {}

private:
  TXPHDRCollection* FPresets = nullptr;        // not owned
  TQVRTreeFile FMaterialLibrary;
  TQVRTreeFile FShaderLibrary;
};
