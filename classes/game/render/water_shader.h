// water_shader.h - the material shader all water of a map draws with: the settings the current
// water type copies in (depth and alpha ranges, colours, wave and fresnel numbers), the list of
// objects the reflection shows, the reflection texture's size and clip plane, and the program texts
// a water types file may replace. Owned by the water manager. Main thread, inside a rendering
// context when drawing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/terrain/terrain_services.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/material_library.h"

class TQVRBaseSceneObject;
class TQVRFBOHandle;
class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRProgramHandle;
class TQVRTextureHandle;

class TXWaterShader : public TQVRShader, public TXTerrainWaterShader
{
public:
  explicit TXWaterShader(TComponent* AOwner = nullptr);
  ~TXWaterShader() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every setting back to its value at creation; no maps.
  void ResetToDefaults();

  Single MaxDepth, MinDepth, MaxAlpha, MinAlpha;
  TVector4f DeepColor, ShallowColor;
  Single ReflectionAmount, WaterAmount, FresnelPower, FresnelBias, HDRMultiplier, WaveFreq, WaveAmp, DistFactor,
    BumpFactor, TexScaleS, TexScaleT;
  TVector2f WaveDir0() const { return FWaveDir0; }
  void SetWaveDir0(const TVector2f& AValue) { FWaveDir0 = AValue; }
  TVector2f WaveDir1() const { return FWaveDir1; }
  void SetWaveDir1(const TVector2f& AValue) { FWaveDir1 = AValue; }
  Single Speed;
  bool UseShader = true;                       // allows the GLSL path
  Double WaveTime = 0;                         // the cadencer's time, seconds
  Double LastReflectionTime = 0;
  bool ReflectionFlag = false;                 // clip and clear depth in the reflection
  // The plane the reflection keeps (a x + b y + c z + d >= 0, world coordinates).
  std::array<Double, 4> ClipPlane{0, 0, 0, 1};
  // The plane y = AHeight: geometry below it leaves the reflection.
  void SetClipHeight(Single AHeight) { ClipPlane = {0, 1, 0, -Double(AHeight)}; }
  Single ReflectionFarDistance = 50;
  bool ReleaseFlag = false;                    // set by the mini-map's pass

  // Only powers of two, and only a change: the GL objects are made again at the new size.
  void SetReflectionTextureSize(Integer AWidth, Integer AHeight);
  Integer ReflectionTextureWidth() const { return FReflectionWidth; }
  Integer ReflectionTextureHeight() const { return FReflectionHeight; }

  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  // Forgets both maps.
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  // The material of that name in the library; none without a library or for an unknown name.
  void SetNormalMapName(const String& AName);
  void SetDiffuseMapName(const String& AName);
  TQVRLibMaterial* NormalMap() const { return FNormalMap; }
  TQVRLibMaterial* DiffuseMap() const { return FDiffuseMap; }

  // The whole file (XReadProgramFile; empty when missing) replaces the built-in text; the program goes.
  void SetVertexProgramFile(const String& AFileName);
  void SetFragmentProgramFile(const String& AFileName);
  String GetVertexProgramText() const;
  String GetFragmentProgramText() const;

  void AddReflectedObject(TQVRBaseSceneObject* AObject) { FReflected.push_back(AObject); }
  void ClearReflectedObjects() { FReflected.clear(); }
  const std::vector<TQVRBaseSceneObject*>& ReflectedObjects() const { return FReflected; }

  static bool HardwareSupportsShader();
  static bool FramebufferSupported();
  // The hardware has GLSL and the use-shader flag is on.
  bool CanUseShader() const override;
  // The alpha for a depth: the depth range mapped onto the alpha range, clamped.
  Single ClampToRange(Single ADepth) const override;
  // Whether the next pass takes the GLSL path (shader, frame buffers, a normal map, the texture).
  bool UsesGLSLPath() const;

  // Before the water is drawn: unit 3's texturing off around the reflection render.
  void BeginReflectionPass(TQVRRenderContextInfo& ARci);
  // Clears the state of texture unit 3 that BeginReflectionPass keeps.
  void ForgetKeptUnitState() { FUnit3Was2D = false; }
  void RenderReflection(TQVRRenderContextInfo& ARci);
  // The matrix that maps a world point onto the reflection texture, loaded as the current matrix.
  void LoadReflectionTextureMatrix(TQVRRenderContextInfo& ARci);
  // True while the mirrored world is drawn.
  bool RenderingReflection() const { return FRenderingReflection; }
  TQVRProgramHandle* Program() const { return FProgram.get(); }
  // Builds the GLSL pair now (else at the first GLSL pass); EQVRShader with the log when it fails.
  void CompileProgram();
  // Makes the reflection texture and its frame buffer when the texture has no GL name.
  void EnsureReflectionTexture();
  TQVRTextureHandle* ReflectionTexture() const { return FReflectionTexture.get(); }

protected:
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;
  bool DoUnApply(TQVRRenderContextInfo& ARci) override;

private:
  void InitReflectionTexture();
  void ReleaseReflectionObjects();

  TVector2f FWaveDir0{-1, 0}, FWaveDir1{-0.7f, 0.7f};
  Integer FReflectionWidth = 512, FReflectionHeight = 512;
  TQVRMaterialLibrary* FMaterialLibrary = nullptr;   // not owned
  TQVRLibMaterial* FNormalMap = nullptr;             // not owned
  TQVRLibMaterial* FDiffuseMap = nullptr;            // not owned
  String FVertexFileText, FFragmentFileText;
  std::vector<TQVRBaseSceneObject*> FReflected;      // not owned
  std::unique_ptr<TQVRFBOHandle> FFrameBuffer;
  std::unique_ptr<TQVRTextureHandle> FReflectionTexture;
  std::unique_ptr<TQVRProgramHandle> FProgram;
  bool FGLSLPass = false;                            // the path the last apply took
  bool FUnit3Was2D = false;
  bool FRenderingReflection = false;
};
