// render_objects.h - the parts of the render pipeline the settings reach: the pseudo-HDR
// post-processing with its preset collection (the light shader and the shadow map have their own
// headers). Until they draw each keeps its files as read and its frame operations do nothing. Held by the render tree and the
// map. Main thread only.
#pragma once

#include "game/render/light_shader.h"
#include "game/render/shadow_map.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/tree_file.h"
#include "qvrbase/core/vector_types.h"

class TQVRBaseSceneObject;
class TXLightPatterns;
struct TQVRRenderContextInfo;

String HDRTypeToStr(TXHDRType AValue);
// An unknown name gives htNone.
TXHDRType StrToHDRType(const String& AText);

// The map's presets of the pseudo-HDR pass.
class TXPHDRCollection : public TQVRTreeFile
{
public:
  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  void SetLightPatterns(TXLightPatterns* AValue) { FLightPatterns = AValue; }
  // Once a frame before the passes: AStatic without a camera's dynamic depth of field.
  void UpdateCurrentPreset(bool AStatic, Single ABackLightLerpFactor) { (void)AStatic; (void)ABackLightLerpFactor; }
  void SetDOFValues(Single ALength, Single ANear, Single AFar) { (void)ALength; (void)ANear; (void)AFar; }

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
  bool DOFEnabled() const { return FDOFEnabled; }
  void SetDOFEnabled(bool AValue) { FDOFEnabled = AValue; }
  // The frame's passes, in the render tree's order: the capture opens before the world and closes
  // after the flares, then the blur and the tone map composite to the screen.
  void BeginCapture(TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* ATree) { (void)ARci; (void)ATree; }
  void EndCapture(TQVRRenderContextInfo& ARci) { (void)ARci; }
  void RenderBlurPasses(TQVRRenderContextInfo& ARci) { (void)ARci; }
  void RenderToneMap(TQVRRenderContextInfo& ARci) { (void)ARci; }
  // The GL objects of the passes go; the next capture makes them again.
  void ReleaseBuffers() {}

private:
  TXPHDRCollection* FPresets = nullptr;        // not owned
  TQVRTreeFile FMaterialLibrary;
  TQVRTreeFile FShaderLibrary;
  bool FDOFEnabled = false;
};
