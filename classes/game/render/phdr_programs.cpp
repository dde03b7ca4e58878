// phdr_programs.cpp - the built-in pseudo-HDR program texts, their replacement files and the three
// program kinds.
#include "game/render/phdr_programs.h"

#include "game/render/light_shader.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"

namespace {

// Works out all eight tap positions per vertex, four diagonal and then four axial, so the fragment
// text only reads interpolated coordinates. Offset is in texture coordinates: 0.0039 on a texture
// 256 texels wide is about one texel. The diagonal taps lie about 1.41 times as far out as the
// axial ones.
const String GaussVertexText = R"(uniform float Offset;
void main()
{
  gl_Position = ftransform();
  vec2 t = gl_MultiTexCoord0.st;
  gl_TexCoord[0].st = t + vec2(Offset, Offset);
  gl_TexCoord[1].st = t + vec2(Offset, -Offset);
  gl_TexCoord[2].st = t + vec2(-Offset, Offset);
  gl_TexCoord[3].st = t + vec2(-Offset, -Offset);
  gl_TexCoord[4].st = t + vec2(Offset, 0.0);
  gl_TexCoord[5].st = t + vec2(-Offset, 0.0);
  gl_TexCoord[6].st = t + vec2(0.0, Offset);
  gl_TexCoord[7].st = t + vec2(0.0, -Offset);
}
)";

// The mean of the eight taps; the centre texel is not sampled.
const String GaussFragmentText = R"(uniform sampler2D texUnit0;
void main()
{
  vec3 sum = texture2D(texUnit0, gl_TexCoord[0].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[1].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[2].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[3].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[4].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[5].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[6].st).rgb;
  sum += texture2D(texUnit0, gl_TexCoord[7].st).rgb;
  gl_FragColor = vec4(sum * 0.125, 1.0);
}
)";

// Hands on coordinate set 0 only, which is all the built-in filter text reads. A replacement
// fragment text that needs further sets must come with its own vertex text.
const String PassVertexText = R"(void main()
{
  gl_Position = ftransform();
  gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// Why the vendor block: drivers of the other class mis-evaluate smoothstep with equal edges, so
// the ramp is written out there with a guarded width.
const String FilterFragmentText = R"(uniform sampler2D texUnit0;
uniform vec4 FilterColor;
uniform float FilterStart, FilterEnd, SmoothStart, SmoothEnd;
float ramp(float e0, float e1, float x)
{
#vendor_ifdef NVidia
  return smoothstep(e0, e1, x);
#vendor_else
  float t = clamp((x - e0) / max(e1 - e0, 0.00001), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
#vendor_endif
}
void main()
{
  vec4 c = texture2D(texUnit0, gl_TexCoord[0].st);
  float m = c.r * FilterColor.r + c.g * FilterColor.g + c.b * FilterColor.b;
  c.rgb *= 1.0 - ramp(FilterStart, FilterEnd, m);
  float s = c.r + c.g + c.b;
  c.rgb *= ramp(SmoothStart, SmoothEnd, s);
  gl_FragColor = vec4(c.rgb, 1.0);
}
)";

// These three masks mirror the sum in CurrentVariant and the enum order: variant 5 is 4 + 1, depth
// of field with contrast and no colour curve.
bool VariantHasDOF(TXToneMapVariant A) { return (A & 4) != 0; }
bool VariantHasGamma(TXToneMapVariant A) { return (A & 2) != 0; }
bool VariantHasContrast(TXToneMapVariant A) { return (A & 1) != 0; }

// The program must already be in use, because a plain GL uniform call writes to the current
// program.
void SetProgramUniforms(TQVRProgramHandle& AProgram, std::initializer_list<std::pair<const char*, Single>> AValues)
{
  for (const auto& [Name, Value] : AValues)
    AProgram.SetUniform1f(Name, Value);
}

}  // namespace

String XToneMapVertexProgram(TXToneMapVariant AVariant)
{
  String S = "void main()\n{\n  gl_Position = ftransform();\n";
  // The fourth coordinate set serves the depth texture on unit 3, which only the depth of field
  // variants sample.
  const int Units = VariantHasDOF(AVariant) ? 4 : 3;
  for (int I = 0; I < Units; ++I)
    S += "  gl_TexCoord[" + std::to_string(I) + "] = gl_MultiTexCoord" + std::to_string(I) + ";\n";
  return S + "}\n";
}

// Assembles one text from optional parts. The order of the parts matters, since each works on the
// c0 left by the one before: focus blur, added glow, exposure, contrast with vignette, colour
// curve. The uniforms declared under each condition are those that DoApply sets under the same
// condition, so the two must change together.
String XToneMapFragmentProgram(TXToneMapVariant AVariant)
{
  const bool DOF = VariantHasDOF(AVariant), Cont = VariantHasContrast(AVariant), Gamma = VariantHasGamma(AVariant);
  String S = "uniform sampler2D texUnit0, texUnit1, texUnit2;\n"
             "uniform float BlurOpacity, HDRIntencity, BrightMax;\n"
             "uniform vec4 MulColor;\n";
  if (DOF)
    S += "uniform sampler2D texUnit3;\nuniform float FocalLength, FocalDNear, FocalDFar;\n";
  if (Cont)
    S += "uniform float Bright, Saturate, Contrast, AvgLumR, AvgLumG, AvgLumB, AfterBlur;\n"
         "uniform float VignetteInner, VignetteOuter, VignetteAdjust;\n";
  if (Gamma)
    S += "uniform sampler2D ColorCurveSampler;\nuniform float Fade;\n";
  S += "void main()\n{\n"
       "  vec4 c0 = texture2D(texUnit0, gl_TexCoord[0].st);\n"
       "  vec4 c1 = texture2D(texUnit1, gl_TexCoord[1].st);\n"
       "  vec4 c2 = texture2D(texUnit2, gl_TexCoord[2].st);\n";
  // Turns the depth value d back into a distance with the near plane taken as 1: d = 0 gives z = 1
  // and d = 1 gives z = FocalDFar. FocalDNear is the distance over which the blur fades in: with
  // FocalLength 128 and FocalDNear 256, z = 192 mixes in 64 / 256 = 0.25 of the blurred image.
  if (DOF)
    // Nothing in front of the focal length is blurred.
    S += "  float d = texture2D(texUnit3, gl_TexCoord[3].st).x;\n"
         "  float z = 2.0 * FocalDFar / (FocalDFar + 1.0 - (2.0 * d - 1.0) * (FocalDFar - 1.0));\n"
         "  if (z >= FocalLength)\n"
         "    c0 = mix(c0, c1, clamp(abs(z - FocalLength) / FocalDNear, 0.0, 1.0));\n";
  // YD is one exposure factor for the whole image. With HDRIntencity and BrightMax both 0.7 it is
  // 0.7 * 2 / 1.7, about 0.82.
  S += "  c0 = c0 + c1 * BlurOpacity;\n"
       "  float YD = HDRIntencity * (HDRIntencity / BrightMax + 1.0) / (HDRIntencity + 1.0);\n";
  // YD is divided by VignetteAdjust because the last line multiplies the colour by VignetteAdjust
  // less the vignette ramp. For coordinates from 0 to 1, p runs from -1 to 1 on both axes, so the
  // distance is 0 in the centre and about 1.41 in the corners; an inner radius above that leaves
  // the picture without darkening.
  if (Cont)
    S += "  c0 = c0 * (YD / VignetteAdjust + c2 * MulColor);\n"
         "  vec3 b = c0.rgb * Bright;\n"
         "  float i = dot(b, vec3(0.2125, 0.7154, 0.0721));\n"
         "  vec3 s = mix(vec3(i), b, Saturate);\n"
         "  c0.rgb = mix(vec3(AvgLumR, AvgLumG, AvgLumB), s, Contrast);\n"
         "  c0 = mix(c0, c1, AfterBlur);\n"
         "  vec2 p = 2.0 * gl_TexCoord[0].st - 1.0;\n"
         "  c0 = c0 * (VignetteAdjust - smoothstep(VignetteInner, VignetteOuter, length(p)));\n";
  else
    S += "  c0 = c0 * (YD + c2 * MulColor);\n";
  // Each channel is looked up on its own along the curve texture, and Fade mixes the result in: 0
  // keeps the colour, 1 takes the curve fully. This branch writes alpha 1, while the other passes
  // on the alpha of c0.
  if (Gamma)
    S += "  vec3 curve = vec3(texture2D(ColorCurveSampler, vec2(c0.r, 0.0)).r,\n"
         "                    texture2D(ColorCurveSampler, vec2(c0.g, 0.0)).g,\n"
         "                    texture2D(ColorCurveSampler, vec2(c0.b, 0.0)).b);\n"
         "  gl_FragColor = vec4(mix(c0.rgb, curve, Fade), 1.0);\n";
  else
    S += "  gl_FragColor = c0;\n";
  return S + "}\n";
}

// ---- replacement texts and building

void TXPHDRProgramFiles::LoadTexts()
{
  VPText = XReadProgramFile(VPFileName);
  FPText = XReadProgramFile(FPFileName);
}

// The new program is held by a local unique_ptr until the end, so an exception at any step
// destroys it and the caller's existing program stays as it was.
std::unique_ptr<TQVRProgramHandle> XBuildPHDRProgram(const String& AVertex, const String& AFragment, const String& AWhat)
{
  auto Program = std::make_unique<TQVRProgramHandle>();
  Program->AllocateName();
  // Working copies, because the vendor step edits its text in place and the arguments may be the
  // shared built-in constants.
  String Vertex = AVertex, Fragment = AFragment;
  ApplyVendorDirectivesToText(Vertex);
  ApplyVendorDirectivesToText(Fragment);
  Program->CompileAndAttachShader<TQVRVertexShaderHandle>(Vertex, false);
  Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(Fragment, false);
  if (!Program->LinkProgram())
    throw EQVRShader(AWhat + " program link failed: " + Program->GetInfoLog());
  // No uniform has been set yet, so every sampler still points at unit 0. That passes for the
  // built-in texts because all their samplers are sampler2D; GL validation rejects samplers of
  // different types on one unit.
  if (!Program->ValidateProgram())
    throw EQVRShader(AWhat + " program validation failed: " + Program->GetInfoLog());
  return Program;
}

// ---- TXPHDRShaderBase

TXPHDRShaderBase::TXPHDRShaderBase(TComponent* AOwner) : TQVRShader(AOwner) { SetShaderStyle(ssReplaceMaterial); }

TXPHDRShaderBase::~TXPHDRShaderBase() = default;

bool TXPHDRShaderBase::Support() { return GL_ARB_shader_objects && GL_ARB_fragment_shader && GL_ARB_vertex_shader; }

// A nullptr result tells the caller to set no uniforms. If ABuild throws, AProgram stays empty and
// the next apply tries to build again.
TQVRProgramHandle* TXPHDRShaderBase::UseProgram(std::unique_ptr<TQVRProgramHandle>& AProgram,
                                                const std::function<void()>& ABuild)
{
  if (!Enable())
    return nullptr;
  if (!AProgram)
    ABuild();
  // Must come before any uniform is set, here or in the caller.
  AProgram->UseProgram();
  AProgram->SetUniform1i("texUnit0", 0);
  FApplied = AProgram.get();
  return FApplied;
}

bool TXPHDRShaderBase::DoUnApply(TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  // FApplied is still null when the apply was skipped because the shader is disabled, so there is
  // then nothing to stop.
  if (FApplied)
    FApplied->StopUsingProgram();
  FApplied = nullptr;
  return false;
}

// ---- Gauss

TXBaseGaussShader::TXBaseGaussShader(TComponent* AOwner) : TXPHDRShaderBase(AOwner) {}

// Defined here because the header only forward-declares TQVRProgramHandle, and destroying the
// unique_ptr needs the complete type.
TXBaseGaussShader::~TXBaseGaussShader() = default;

// The texts come from virtual getters that are pure in this class, so this cannot be called from
// its constructor.
void TXBaseGaussShader::BuildProgram() { FProgram = XBuildPHDRProgram(GetVPProgram(), GetFPProgram(), "Gauss"); }

// Call it only while the shader is not applied: FApplied is a plain pointer to this same program.
void TXBaseGaussShader::FreeProgram() { FProgram.reset(); }

void TXBaseGaussShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial)
{
  (void)ARci;
  (void)AMaterial;
  if (TQVRProgramHandle* P = UseProgram(FProgram, [this] { BuildProgram(); }))
    P->SetUniform1f("Offset", Offset);
}

String TXPHDRGaussShader::GetVPProgram() const { return Files.Vertex(GaussVertexText); }

String TXPHDRGaussShader::GetFPProgram() const { return Files.Fragment(GaussFragmentText); }

// ---- filter

TXPHDRFilterShader::TXPHDRFilterShader(TComponent* AOwner) : TXPHDRShaderBase(AOwner) {}

TXPHDRFilterShader::~TXPHDRFilterShader() = default;

// Vertex and fragment texts are replaced independently, so a single replacement must fit the
// coordinate sets of the built-in text it is linked with.
void TXPHDRFilterShader::BuildProgram()
{
  FProgram = XBuildPHDRProgram(Files.Vertex(PassVertexText), Files.Fragment(FilterFragmentText), "Filter");
}

void TXPHDRFilterShader::FreeProgram() { FProgram.reset(); }

void TXPHDRFilterShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial)
{
  (void)ARci;
  (void)AMaterial;
  TQVRProgramHandle* P = UseProgram(FProgram, [this] { BuildProgram(); });
  if (!P)
    return;
  // The built-in text uses only the r, g and b weights. With the default 0.125, 0, 1 and a ramp
  // from 0 to 1, pure green measures 0 and keeps its colour, while pure blue measures 1 and turns
  // black.
  P->SetUniform4f("FilterColor", FilterColor);
  SetProgramUniforms(*P, {{"FilterStart", FilterStart}, {"FilterEnd", FilterEnd}, {"SmoothStart", SmoothStart},
                          {"SmoothEnd", SmoothEnd}});
}

// ---- tone map

TXPHDRToneMapShader::TXPHDRToneMapShader(TComponent* AOwner) : TXPHDRShaderBase(AOwner) {}

TXPHDRToneMapShader::~TXPHDRToneMapShader() = default;

TXToneMapVariant TXPHDRToneMapShader::CurrentVariant() const
{
  // Depth of field with contrast alone gives 4 + 0 + 1 = 5, which is tmvToneDOFCont.
  return TXToneMapVariant((ToneMapMode == tphdrmToneDof ? 4 : 0) + (HasEffect(tphdreGamma) ? 2 : 0) +
                          (HasEffect(tphdreContrast) ? 1 : 0));
}

void TXPHDRToneMapShader::SetEffect(TXToneMapEffect A, bool AOn)
{
  // The enum value is a bit position, not a mask: tphdreGamma is 1, so its bit is 1 << 1 = 2. The
  // other effect's bit is left untouched.
  ToneMapEffects = AOn ? TXToneMapEffects(ToneMapEffects | (1u << A)) : TXToneMapEffects(ToneMapEffects & ~(1u << A));
}

void TXPHDRToneMapShader::LoadProgramTexts()
{
  for (TXPHDRProgramFiles& F : Files)
    F.LoadTexts();
}

void TXPHDRToneMapShader::BuildAllPrograms()
{
  // Builds every missing variant, not just the current one, so a later change of mode or effects
  // finds its program ready. When one build throws, the programs finished before it are kept and
  // the next call resumes at the first gap.
  for (size_t I = 0; I < FPrograms.size(); ++I)
    if (!FPrograms[I]) {
      const TXToneMapVariant V = TXToneMapVariant(I);
      FPrograms[I] = XBuildPHDRProgram(Files[I].Vertex(XToneMapVertexProgram(V)), Files[I].Fragment(XToneMapFragmentProgram(V)),
                                       String("Tone") + ToneMapVariantNames[I]);
    }
}

void TXPHDRToneMapShader::FreeAllPrograms()
{
  for (auto& P : FPrograms)
    P.reset();
}

void TXPHDRToneMapShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial)
{
  (void)ARci;
  (void)AMaterial;
  if (!Enable())
    return;
  // The variant is worked out from the mode and effects at this moment. BuildAllPrograms either
  // fills this slot or throws, so the dereference below has a program.
  if (!ProgCurrent())
    BuildAllPrograms();
  TQVRProgramHandle& P = *ProgCurrent();
  P.UseProgram();
  P.SetUniform1i("texUnit0", 0);
  P.SetUniform1i("texUnit1", 1);
  P.SetUniform1i("texUnit2", 2);
  P.SetUniform1f("BlurOpacity", ToneBlurOpacity);
  P.SetUniform1f("HDRIntencity", ToneHDRIntencity);
  P.SetUniform4f("MulColor", ToneMulColor);
  P.SetUniform1f("BrightMax", ToneBrightMax);
  // The same conditions as in XToneMapFragmentProgram; the other variants do not declare these
  // uniforms.
  if (ToneMapMode == tphdrmToneDof) {
    P.SetUniform1i("texUnit3", 3);
    SetProgramUniforms(P, {{"FocalLength", DOFFocalLength}, {"FocalDNear", DOFFocalDNear}, {"FocalDFar", DOFFocalDFar}});
  }
  if (HasEffect(tphdreContrast))
    SetProgramUniforms(P, {{"Bright", ContBright}, {"Saturate", ContSaturate}, {"Contrast", ContContrast},
                           {"AvgLumR", ContAvgLumR}, {"AvgLumG", ContAvgLumG}, {"AvgLumB", ContAvgLumB},
                           {"AfterBlur", ContAfterBlur}, {"VignetteInner", ContVignetteInner},
                           {"VignetteOuter", ContVignetteOuter}, {"VignetteAdjust", ContVignetteAdjust}});
  if (HasEffect(tphdreGamma)) {
    // Unit 4 holds for every curve variant, since unit 3 belongs to the depth texture when depth
    // of field is on. Only the sampler number is set here; no texture is bound.
    P.SetUniform1i("ColorCurveSampler", 4);
    P.SetUniform1f("Fade", GammaFade);
  }
  FApplied = &P;
}

// ---- the program list

bool XReadPHDRProgramList(const TQVRParserStruct* ASection, TXPHDRGaussShader& AGauss, TXPHDRFilterShader& AFilter,
                          TXPHDRToneMapShader& ATone)
{
  if (!ASection)
    return false;
  // A missing key yields an empty name and so clears a name set by an earlier list.
  const auto Name = [&](const String& AKey) { return ASection->GetValue(AKey, String()); };
  AFilter.Files.FPFileName = Name("FilterFP");
  AFilter.Files.VPFileName = Name("FilterVP");
  AGauss.Files.FPFileName = Name("GaussFP");
  AGauss.Files.VPFileName = Name("GaussVP");
  for (size_t I = 0; I < ATone.Files.size(); ++I) {
    // Relies on ToneMapVariantNames following the enum order: index 5 gives "ToneDOFCont" and the
    // key "ToneDOFContFP", index 0 plain "ToneFP".
    const String Key = String("Tone") + ToneMapVariantNames[I];
    ATone.Files[I].FPFileName = Name(Key + "FP");
    ATone.Files[I].VPFileName = Name(Key + "VP");
  }
  // Reading comes after the names are filled in, because LoadTexts opens the files by those names.
  AFilter.LoadProgramTexts();
  AGauss.LoadProgramTexts();
  ATone.LoadProgramTexts();
  return true;
}
