// phdr_programs.h - the GLSL programs of the pseudo-HDR chain: the 8-tap blur, the bright-pass
// filter and the tone-map composite (eight programs chosen by depth of field, contrast and colour
// curve). Each carries built-in texts that files named by the program list may replace; the uniform
// names are the contract a replacement keeps. The chain pushes them on the state cache directly.
// Main thread, inside a rendering context when building or applying.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/material_library.h"

class TQVRLibMaterial;
class TQVRParserStruct;
class TQVRProgramHandle;

// A replacement vertex and fragment text with the file names they come from (XReadProgramFile); an
// empty or missing file leaves the built-in text in use.
struct TXPHDRProgramFiles
{
  String VPFileName, FPFileName;
  String VPText, FPText;
  void LoadTexts();
  const String& Vertex(const String& ABuiltIn) const { return VPText.empty() ? ABuiltIn : VPText; }
  const String& Fragment(const String& ABuiltIn) const { return FPText.empty() ? ABuiltIn : FPText; }
};

// Compiles both texts (vendor blocks resolved) into a new program, links and validates it.
// Raises EQVRShader with the info log; nothing is kept after a failure.
std::unique_ptr<TQVRProgramHandle> XBuildPHDRProgram(const String& AVertex, const String& AFragment, const String& AWhat);

// What the three program kinds share: Enable reads as Support and the stored flag.
class TXPHDRShaderBase : public TQVRShader
{
public:
  explicit TXPHDRShaderBase(TComponent* AOwner);
  ~TXPHDRShaderBase() override;
  // "GL_ARB_shader_objects", "GL_ARB_fragment_shader" and "GL_ARB_vertex_shader".
  static bool Support();
  bool Enable() const { return Support() && Enabled(); }
  void SetEnable(bool AValue) { SetEnabled(AValue); }
  // The replacement texts are read again; compiled programs go, so the next apply builds anew.
  virtual void LoadProgramTexts() = 0;
  virtual void FreeProgram() = 0;

protected:
  bool DoUnApply(TQVRRenderContextInfo& ARci) override;
  // Unless disabled: builds AProgram when missing, makes it current with "texUnit0" on unit 0.
  TQVRProgramHandle* UseProgram(std::unique_ptr<TQVRProgramHandle>& AProgram, const std::function<void()>& ABuild);
  TQVRProgramHandle* FApplied = nullptr;       // the program in use while applied; not owned
};

class TXBaseGaussShader : public TXPHDRShaderBase
{
public:
  explicit TXBaseGaussShader(TComponent* AOwner);
  ~TXBaseGaussShader() override;
  TQVRProgramHandle* QVRProgram() const { return FProgram.get(); }
  Single Offset = 0.0039f;                     // tap distance in texture coordinates
  String VPProgram() const { return GetVPProgram(); }
  String FPProgram() const { return GetFPProgram(); }
  void BuildProgram();
  void FreeProgram() override;

protected:
  virtual String GetVPProgram() const = 0;
  virtual String GetFPProgram() const = 0;
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;

private:
  std::unique_ptr<TQVRProgramHandle> FProgram;
};

class TXPHDRGaussShader : public TXBaseGaussShader
{
public:
  explicit TXPHDRGaussShader(TComponent* AOwner = nullptr) : TXBaseGaussShader(AOwner) {}
  TXPHDRProgramFiles Files;                    // "GaussVP", "GaussFP"
  void LoadProgramTexts() override { Files.LoadTexts(); }

protected:
  String GetVPProgram() const override;
  String GetFPProgram() const override;
};

class TXPHDRFilterShader : public TXPHDRShaderBase
{
public:
  explicit TXPHDRFilterShader(TComponent* AOwner = nullptr);
  ~TXPHDRFilterShader() override;
  TQVRProgramHandle* QVRProgram() const { return FProgram.get(); }
  TVector4f FilterColor{0.125f, 0, 1, 1};      // weights of the suppression measure
  Single FilterStart = 0, FilterEnd = 1;       // suppression ramp
  Single SmoothStart = 0.5f, SmoothEnd = 1;    // brightness ramp
  TXPHDRProgramFiles Files;                    // "FilterVP", "FilterFP"
  void LoadProgramTexts() override { Files.LoadTexts(); }
  void BuildProgram();
  void FreeProgram() override;

protected:
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;

private:
  std::unique_ptr<TQVRProgramHandle> FProgram;
};

enum TXToneMapMode : Byte { tphdrmTone, tphdrmToneDof };
enum TXToneMapEffect : Byte { tphdreContrast, tphdreGamma };
using TXToneMapEffects = Byte;                 // bit i for TXToneMapEffect i

// The eight tone-map programs in build order; the index is 4 for depth of field + 2 for the colour
// curve + 1 for contrast.
enum TXToneMapVariant : Byte
{
  tmvTone, tmvToneCont, tmvToneGamma, tmvToneContGamma, tmvToneDOF, tmvToneDOFCont, tmvToneDOFGamma, tmvToneDOFContGamma
};
// The variant's part of the program list keys: "Tone" + this + "VP" / "FP".
inline constexpr const char* ToneMapVariantNames[] = {"", "Cont", "Gamma", "ContGamma", "DOF", "DOFCont", "DOFGamma", "DOFContGamma"};
// The built-in texts of a variant.
String XToneMapVertexProgram(TXToneMapVariant AVariant);
String XToneMapFragmentProgram(TXToneMapVariant AVariant);

class TXPHDRToneMapShader : public TXPHDRShaderBase
{
public:
  explicit TXPHDRToneMapShader(TComponent* AOwner = nullptr);
  ~TXPHDRToneMapShader() override;

  TXToneMapMode ToneMapMode = tphdrmToneDof;
  TXToneMapEffects ToneMapEffects = 0;
  TQVRProgramHandle* Program(TXToneMapVariant AVariant) const { return FPrograms[AVariant].get(); }
  TXToneMapVariant CurrentVariant() const;
  TQVRProgramHandle* ProgCurrent() const { return Program(CurrentVariant()); }

  Single ToneBlurOpacity = 0.4f;               // "BlurOpacity"
  Single ToneHDRIntencity = 0.7f;              // "HDRIntencity"
  TVector4f ToneMulColor{1, 1, 1, 1};          // "MulColor"
  Single ToneBrightMax = 0.7f;                 // "BrightMax"
  // Support and mode tphdrmToneDof; writing sets the mode.
  bool DOFEnable() const { return Support() && ToneMapMode == tphdrmToneDof; }
  void SetDOFEnable(bool AValue) { ToneMapMode = AValue ? tphdrmToneDof : tphdrmTone; }
  Single DOFFocalLength = 128, DOFFocalDNear = 256, DOFFocalDFar = 256;
  bool ContEnable() const { return Support() && HasEffect(tphdreContrast); }
  void SetContEnable(bool AValue) { SetEffect(tphdreContrast, AValue); }
  Single ContBright = 1, ContSaturate = 1, ContContrast = 1;
  Single ContAvgLumR = 0.5f, ContAvgLumG = 0.5f, ContAvgLumB = 0.5f;
  Single ContAfterBlur = 0;
  Single ContVignetteInner = 2, ContVignetteOuter = 2, ContVignetteAdjust = 1;
  bool GammaEnable() const { return Support() && HasEffect(tphdreGamma); }
  void SetGammaEnable(bool AValue) { SetEffect(tphdreGamma, AValue); }
  Single GammaFade = 1;                        // "Fade"
  TQVRLibMaterial* GammaTexture = nullptr;     // the colour curve (texture unit 4); not owned

  // One replacement pair per variant ("Tone<variant>VP", "Tone<variant>FP").
  std::array<TXPHDRProgramFiles, 8> Files;
  void LoadProgramTexts() override;
  // Each missing program, in variant order.
  void BuildAllPrograms();
  void FreeAllPrograms();
  void FreeProgram() override { FreeAllPrograms(); }

protected:
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;

private:
  bool HasEffect(TXToneMapEffect A) const { return (ToneMapEffects & (1u << A)) != 0; }
  void SetEffect(TXToneMapEffect A, bool AOn);
  std::array<std::unique_ptr<TQVRProgramHandle>, 8> FPrograms;
};

// The program list file: the first section's keys name replacement files; a missing key gives an
// empty name. Fills the names of the three shaders and has them read their texts. A document
// without any section changes nothing (false).
bool XReadPHDRProgramList(const TQVRParserStruct* ASection, TXPHDRGaussShader& AGauss, TXPHDRFilterShader& AFilter,
                          TXPHDRToneMapShader& ATone);
