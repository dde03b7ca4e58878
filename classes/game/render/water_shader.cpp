// water_shader.cpp - the water's reflection, its GLSL pair and its two-layer fallback.
#include "game/render/water_shader.h"

#include <algorithm>

#include "game/render/light_shader.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_combiners.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"

namespace {

// The second wave has three times the frequency and a third of the amplitude of the first: with
// waveAmp 0.05 a vertex rises at most 0.05 + 0.0165 = 0.0665. The red of the vertex colour carries
// the water's alpha. Texture coordinate 0 goes through texture matrix 0, so DoApply must load the
// reflection matrix there.
const char* const cWaterVertexProgram = R"(// Two summed sine waves displace the surface.
uniform vec4 eyePosition;
uniform float time, waveFreq, waveAmp, texScaleS, texScaleT;
uniform vec2 waveDir0, waveDir1;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec4 P = gl_Vertex;
  float f0 = waveFreq, a0 = waveAmp, f1 = 3.0 * waveFreq, a1 = 0.33 * waveAmp;
  P.y += a0 * sin(dot(waveDir0, P.xz) * f0 + time * 0.5);
  P.y += a1 * sin(dot(waveDir1, P.xz) * f1 + time * 1.7);
  gl_TexCoord[0] = gl_TextureMatrix[0] * P;
  gl_TexCoord[1] = P * texScaleS + time * 0.02;
  gl_TexCoord[2] = P * texScaleT + time * 0.02;
  eyeVector = P.xyz - eyePosition.xyz;
  gl_Position = gl_ModelViewProjectionMatrix * P;
  FogFragCoord = length(gl_Position);
  alphaDepth = gl_Color.r;
}
)";

const char* const cWaterFragmentProgram = R"(// A scrolling normal map perturbs a fresnel blend of water colour and reflection.
uniform sampler2D waveMap, reflectionMap;
uniform vec4 deepColor, shallowColor;
uniform float reflectionAmount, waterAmount, fresnelPower, fresnelBias, hdrMultiplier, distFactor, bumpFactor;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec3 n = normalize(texture2D(waveMap, gl_TexCoord[1].xz).rgb + texture2D(waveMap, gl_TexCoord[2].xz).rgb - vec3(1.0, 1.0, 0.0));
  float k = distFactor / length(eyeVector);
  float facing = 1.0 + eyeVector.y * k * (0.1 - n.y * bumpFactor);
  float fresnel = clamp(fresnelBias + pow(max(facing, 0.0), fresnelPower), 0.0, 1.0);
  vec2 jitter = n.xy * k;
  jitter.y = abs(jitter.y);
  vec3 r = vec3(gl_TexCoord[0].x, gl_TexCoord[0].y, gl_TexCoord[0].w);
  r.xy -= jitter * r.z;
  vec4 reflection = texture2DProj(reflectionMap, r);
  reflection.rgb *= (reflection.r + reflection.g + reflection.b) * hdrMultiplier;
  vec4 water = mix(shallowColor, deepColor, facing) * waterAmount;
  reflection = mix(water, reflection, fresnel) * reflectionAmount;
  vec4 colour = vec4((water + reflection).rgb, alphaDepth);
  float fog = 1.0;
  if (FogEnabled == 1)
    fog = clamp((gl_Fog.end - FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
  else if (FogEnabled == 2)
    fog = clamp(exp2(-gl_Fog.density * FogFragCoord * 1.442695), 0.0, 1.0);
  else if (FogEnabled == 3)
    fog = clamp(exp2(-(gl_Fog.density * FogFragCoord) * (gl_Fog.density * FogFragCoord) * 1.442695), 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, colour.rgb, fog), colour.a);
}
)";

// A & (A - 1) clears the lowest set bit, so 512 & 511 is 0 while 768 & 767 leaves 512. The test A
// > 0 is needed because 0 would pass the bit test.
bool PowerOfTwo(Integer A) { return A > 0 && (A & (A - 1)) == 0; }

// The number has to agree with the fragment program's branches: 0 no fog, 1 linear, 2 exponential,
// 3 squared exponential. The order of the fog mode enum is therefore part of the contract with the
// program text.
Integer FogModeUniform(const TQVRRenderContextInfo& ARci)
{
  if (!ARci.GLStates || !ARci.GLStates->StateEnabled(glsFog))
    return 0;
  const TQVRFogEnvironment* Fog = ARci.Buffer ? ARci.Buffer->FogEnvironment() : nullptr;
  // Fog that is on but has no environment to describe it counts as linear.
  return Fog ? Integer(Fog->FogMode()) + 1 : 1;
}

Cardinal MaterialTextureName(TQVRLibMaterial* AMaterial)
{
  // A missing material or a material without a texture gives 0, and binding 0 selects GL's default
  // texture instead of failing.
  TQVRTexture* T = AMaterial ? AMaterial->Material()->GetTexture() : nullptr;
  return T ? T->GetHandle() : 0;
}

}  // namespace

const TMetaClass& TXWaterShader::StaticClass()
{
  // Built at the first call, after the parent's meta class. No factory is passed, unlike for
  // TXWaterManager.
  static const TMetaClass M("TXWaterShader", &TQVRShader::StaticClass(), nullptr);
  return M;
}

// Both handle objects exist from here on, so the other methods ask for a GL name of 0, not for a
// null pointer, to see whether the reflection has been made. The numeric settings in the header
// have no initial value and get theirs from ResetToDefaults.
TXWaterShader::TXWaterShader(TComponent* AOwner)
  : TQVRShader(AOwner), FFrameBuffer(std::make_unique<TQVRFBOHandle>()),
    FReflectionTexture(std::make_unique<TQVRTextureHandle>())
{
  SetShaderStyle(ssReplaceMaterial);
  ResetToDefaults();
}

// Defined here because the header only declares the handle classes, and unique_ptr needs the
// complete types to delete them.
TXWaterShader::~TXWaterShader() = default;

// Touches neither the wave time, the clip plane, the reflection size, the program texts nor the
// compiled program, so changing to no water costs no recompilation.
void TXWaterShader::ResetToDefaults()
{
  MaxDepth = 1;
  MinDepth = 0;
  MaxAlpha = 1;
  MinAlpha = 0;
  DeepColor = ShallowColor = {0, 0, 0, 0.5f};
  ReflectionAmount = 0.4f;
  WaterAmount = 0.3f;
  FresnelPower = 4;
  FresnelBias = 0.1f;
  HDRMultiplier = 0.5f;
  WaveFreq = 1;
  WaveAmp = 0.05f;
  DistFactor = 2;
  BumpFactor = 0.02f;
  TexScaleS = 0.4f;
  TexScaleT = 0.8f;
  FWaveDir0 = {-1, 0};
  FWaveDir1 = {-0.7f, 0.7f};
  Speed = 1;
  UseShader = true;
  SetEnabled(true);
  // Without a normal map UsesGLSLPath is false, so the fallback draws until a map is named again.
  FNormalMap = FDiffuseMap = nullptr;
}

void TXWaterShader::SetReflectionTextureSize(Integer AWidth, Integer AHeight)
{
  // A refused size, such as 1000 by 512, keeps the old one without a message. An unchanged size
  // returns early so that the existing texture survives.
  if ((AWidth == FReflectionWidth && AHeight == FReflectionHeight) || !PowerOfTwo(AWidth) || !PowerOfTwo(AHeight))
    return;
  FReflectionWidth = AWidth;
  FReflectionHeight = AHeight;
  // Nothing is allocated here; the next RenderReflection or EnsureReflectionTexture finds the name
  // 0 and builds at the new size.
  ReleaseReflectionObjects();
}

void TXWaterShader::ReleaseReflectionObjects()
{
  if (FReflectionTexture->Name() != 0)
    FReflectionTexture->ReleaseName();
  if (FFrameBuffer->Name() != 0)
    FFrameBuffer->ReleaseName();
}

void TXWaterShader::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  FMaterialLibrary = AValue;
  // Both pointers refer to materials of the previous library, so the map names must be set again
  // after this call.
  FNormalMap = FDiffuseMap = nullptr;
}

void TXWaterShader::SetNormalMapName(const String& AName)
{
  // A name that finds no material leaves null, which moves the next pass to the two-layer
  // fallback.
  FNormalMap = AName.empty() ? nullptr : TQVRMaterialLibrary::FindMaterial(FMaterialLibrary, AName);
}

void TXWaterShader::SetDiffuseMapName(const String& AName)
{
  FDiffuseMap = AName.empty() ? nullptr : TQVRMaterialLibrary::FindMaterial(FMaterialLibrary, AName);
}

void TXWaterShader::SetVertexProgramFile(const String& AFileName)
{
  // Dropping the program makes the next GLSL pass compile again with the new text.
  FProgram.reset();
  FVertexFileText = XReadProgramFile(AFileName);
}

void TXWaterShader::SetFragmentProgramFile(const String& AFileName)
{
  FProgram.reset();
  FFragmentFileText = XReadProgramFile(AFileName);
}

// Each text is chosen on its own, so a vertex program from a file can meet the built-in fragment
// program; their varyings have to match.
String TXWaterShader::GetVertexProgramText() const { return FVertexFileText.empty() ? cWaterVertexProgram : FVertexFileText; }

String TXWaterShader::GetFragmentProgramText() const
{
  return FFragmentFileText.empty() ? cWaterFragmentProgram : FFragmentFileText;
}

bool TXWaterShader::HardwareSupportsShader() { return TXLightShader::GLSLSupport(); }

bool TXWaterShader::FramebufferSupported() { return GL_EXT_framebuffer_object; }

bool TXWaterShader::CanUseShader() const { return HardwareSupportsShader() && UseShader; }

// Linear mapping: with depths 2 to 10 and alphas 0.2 to 1, a depth of 4 gives 0.2 + 0.8 * 2 / 8 =
// 0.4.
Single TXWaterShader::ClampToRange(Single ADepth) const
{
  // An empty depth range would divide by zero below; it becomes a step from MinAlpha to MaxAlpha
  // at that depth.
  if (MaxDepth == MinDepth)
    return ADepth < MinDepth ? MinAlpha : MaxAlpha;
  // std::clamp needs its bounds in order, while MinDepth may be the larger. With depths 10 to 2, a
  // depth of 4 still maps to (4 - 10) / (2 - 10) = 0.75 of the alpha range.
  const Single D = std::clamp(ADepth, std::min(MinDepth, MaxDepth), std::max(MinDepth, MaxDepth));
  return MinAlpha + (MaxAlpha - MinAlpha) * (D - MinDepth) / (MaxDepth - MinDepth);
}

bool TXWaterShader::UsesGLSLPath() const { return CanUseShader() && FramebufferSupported() && FNormalMap && FReflectionTexture; }

// The pair is built in a local handle and moved to FProgram after linking and validation. On
// failure the exception leaves FProgram as it was, and a pass without a program tries again.
void TXWaterShader::CompileProgram()
{
  auto P = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
  String Vertex = GetVertexProgramText(), Fragment = GetFragmentProgramText();
  ApplyVendorDirectivesToText(Vertex);
  ApplyVendorDirectivesToText(Fragment);
  P->CompileAndAttachShader<TQVRVertexShaderHandle>(Vertex, false);
  P->CompileAndAttachShader<TQVRFragmentShaderHandle>(Fragment, false);
  if (!P->LinkProgram() || !P->ValidateProgram()) {
    const String Log = P->GetInfoLog();
    DebugErrorLog("Water shader: " + Log);
    throw EQVRShader("Water shader: " + Log);
  }
  FProgram = std::move(P);
}

void TXWaterShader::InitReflectionTexture()
{
  FReflectionTexture->AllocateName();
  glBindTexture(GL_TEXTURE_2D, FReflectionTexture->Name());
  // The ripple pushes lookups past the border; clamping repeats the edge there instead of bringing
  // in the opposite side of the picture.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture has a single level. GL's default minifying filter expects mipmaps and would leave
  // the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, FReflectionWidth, FReflectionHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (FramebufferSupported()) {
    // An older frame buffer belongs to an earlier texture, so it is dropped before the new one is
    // attached.
    if (FFrameBuffer->Name() != 0)
      FFrameBuffer->ReleaseName();
    FFrameBuffer->AttachTextureTarget(GL_TEXTURE_2D, FReflectionTexture->Name(), FReflectionWidth, FReflectionHeight,
                                      nullptr, false);
  }
}

void TXWaterShader::EnsureReflectionTexture()
{
  if (FReflectionTexture->Name() == 0)
    InitReflectionTexture();
}

void TXWaterShader::BeginReflectionPass(TQVRRenderContextInfo& ARci)
{
  // Cleared first, so that when the block below is skipped no old state is restored after the
  // render.
  FUnit3Was2D = false;
  if (ARci.GLStates && GL_ARB_multitexture) {
    glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
    FUnit3Was2D = glIsEnabled(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
  }
  RenderReflection(ARci);
  if (FUnit3Was2D) {
    glActiveTextureARB(GL_TEXTURE0 + cShadowTextureUnit);
    glEnable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
  }
  // Set even when RenderReflection returned early.
  LastReflectionTime = WaveTime;
}

void TXWaterShader::RenderReflection(TQVRRenderContextInfo& ARci)
{
  if (!Enabled() || !FramebufferSupported() || !HardwareSupportsShader() || !ARci.Buffer || !ARci.GLStates)
    return;
  TQVRCamera* Camera = ARci.Buffer->Camera();
  if (!Camera)
    return;
  TQVRStateCache* Cache = ARci.GLStates;
  if (FReflectionTexture->Name() == 0) {
    // Building the reflection objects works on another frame buffer, so the active one is unbound
    // first and bound again afterwards.
    TQVRFBOHandle* Active = Cache->GetActiveFBO();
    if (Active)
      Active->UnbindFramebuffer();
    InitReflectionTexture();
    if (Active)
      Active->BindFramebuffer();
  }
  TQVRStateCache Saved;
  // glPopAttrib restores GL without the cache knowing. Copying the saved cache back right after it
  // makes both agree again.
  Saved.CopyFrom(Cache);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Y negated: the world mirrored in the plane y = 0.
  TMatrix4f Mirror = IdentityMatrix4f;
  // A point (3, 2, 5) is drawn at (3, -2, 5).
  Mirror[1][1] = -1;
  const Single OldScaleX = Camera->SceneScaleX(), OldScaleY = Camera->SceneScaleY(), OldDepth = Camera->DepthOfView();
  const Integer ViewW = std::max(1, ARci.ViewPortWidth), ViewH = std::max(1, ARci.ViewPortHeight);
  // Scales by the ratio of texture to view: 512 by 512 for a view of 1024 by 768 gives 0.5 and
  // 0.67. The old values go back after the render, and a view size below 1 is raised to 1 to avoid
  // dividing by zero.
  Camera->SetSceneScaleX(Single(FReflectionWidth) / Single(ViewW) * OldScaleX);
  Camera->SetSceneScaleY(Single(FReflectionHeight) / Single(ViewH) * OldScaleY);
  Camera->SetDirectDepthOfView(ReflectionFarDistance);
  Cache->PushFBO(FFrameBuffer.get());
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | (ReflectionFlag ? GL_DEPTH_BUFFER_BIT : 0));
  if (ReflectionFlag) {
    // Mirroring one axis reverses the winding of the triangles, so front faces arrive clockwise.
    glFrontFace(GL_CW);
    // The plane is in the coordinates the reflected objects are drawn in: the camera's view with
    // the mirror (given under the camera's view alone it would keep what lies below -h instead).
    glPushMatrix();
    glLoadIdentity();
    Camera->SetupViewMatrix();
    glMultMatrixf(&Mirror[0].X);
    // GL converts the plane to eye coordinates with the modelview matrix current at this call, so
    // the matrix can be popped afterwards without moving the plane.
    glClipPlane(GL_CLIP_PLANE0, ClipPlane.data());
    glPopMatrix();
    glEnable(GL_CLIP_PLANE0);
  }
  // RenderWaterPass returns at once while this is set, which keeps the water out of its own
  // reflection.
  FRenderingReflection = true;
  Cache->WaterReflection = true;
  TQVRViewport Viewport{0, 0, FReflectionWidth, FReflectionHeight};
  Camera->RenderObjectsFromCamera(Viewport, 96, FReflected, Mirror, true);
  Cache->WaterReflection = false;
  FRenderingReflection = false;
  if (ReflectionFlag) {
    glFrontFace(GL_CCW);
    glDisable(GL_CLIP_PLANE0);
  }
  Cache->PopFBO(FFrameBuffer.get());
  Camera->SetDirectDepthOfView(OldDepth);
  Camera->SetSceneScaleX(OldScaleX);
  Camera->SetSceneScaleY(OldScaleY);
  // The pop acts on the current matrix mode, which has to be the one pushed above.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  Cache->CopyFrom(&Saved);
  glViewport(0, 0, ViewW, ViewH);
}

// The caller selects GL_TEXTURE mode and the texture unit first. The translation and scale map
// clip coordinates to texture coordinates: -1 becomes 0 and 1 becomes 1 after the division by w.
void TXWaterShader::LoadReflectionTextureMatrix(TQVRRenderContextInfo& ARci)
{
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glScalef(0.5f, 0.5f, 0);
  if (TQVRCamera* Camera = ARci.Buffer ? ARci.Buffer->Camera() : nullptr) {
    const Integer W = std::max(1, ARci.ViewPortWidth), H = std::max(1, ARci.ViewPortHeight);
    Camera->SetupProjection(TQVRViewport{0, 0, W, H}, W, H, 96);
    Camera->SetupViewMatrix();
  }
  // Given last, this scale acts first on the vertex and mirrors it as RenderReflection mirrored
  // the world.
  glScalef(1, -1, 1);
}

void TXWaterShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial*)
{
  // Kept in a member so that DoUnApply undoes the path taken here even if a setting changes in
  // between. Until a reflection texture exists the fallback is used.
  FGLSLPass = UsesGLSLPath() && FReflectionTexture->Name() != 0;
  const Single U = Single(WaveTime * Speed / 40);
  if (FGLSLPass) {
    if (!FProgram)
      CompileProgram();
    glActiveTextureARB(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, MaterialTextureName(FNormalMap));
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, FReflectionTexture->Name());
    // The textures were bound directly in GL, so the cache's record of them is out of date.
    if (ARci.GLStates)
      ARci.GLStates->ForgetTextureBindings();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    // glPushAttrib does not save matrices, so the texture matrix needs its own push; DoUnApply
    // pops both.
    glPushMatrix();
    LoadReflectionTextureMatrix(ARci);
    glMatrixMode(GL_MODELVIEW);
    FProgram->UseProgram();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The samplers take unit numbers, matching the bindings above: 0 the reflection, 1 the normal
    // map.
    FProgram->SetUniform1i("reflectionMap", 0);
    FProgram->SetUniform1i("waveMap", 1);
    FProgram->SetUniform1f("time", Single(WaveTime * Speed));
    FProgram->SetUniform4f("eyePosition", ARci.CameraPosition);
    FProgram->SetUniform4f("deepColor", DeepColor);
    FProgram->SetUniform4f("shallowColor", ShallowColor);
    const std::pair<const char*, Single> Numbers[] = {
      {"reflectionAmount", ReflectionAmount}, {"waterAmount", WaterAmount}, {"fresnelPower", FresnelPower},
      {"fresnelBias", FresnelBias}, {"hdrMultiplier", HDRMultiplier}, {"waveFreq", WaveFreq}, {"waveAmp", WaveAmp},
      {"distFactor", DistFactor}, {"bumpFactor", BumpFactor}, {"texScaleS", TexScaleS}, {"texScaleT", TexScaleT}};
    for (const auto& [Name, Value] : Numbers)
      FProgram->SetUniform1f(Name, Value);
    FProgram->SetUniform2f("waveDir0", TTexPoint{FWaveDir0.X, FWaveDir0.Y});
    FProgram->SetUniform2f("waveDir1", TTexPoint{FWaveDir1.X, FWaveDir1.Y});
    FProgram->SetUniform1i("FogEnabled", FogModeUniform(ARci));
    // The program stays in use and the attributes stay pushed until DoUnApply.
    return;
  }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const GLfloat Black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &DeepColor.X);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &ShallowColor.X);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, Black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 64);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_TEXTURE);
  glActiveTextureARB(GL_TEXTURE0);
  glLoadIdentity();
  glScalef(2 * TexScaleS, 2 * TexScaleS, 1);
  // The shift comes before the scale: at Speed 1 and WaveTime 20, U is 0.5, and TexScaleS 0.4
  // makes it 0.8 * 0.5 = 0.4 of a texture. The second layer drifts at other rates, so the two do
  // not move as one.
  glTranslatef(U, U, 0);
  glBindTexture(GL_TEXTURE_2D, MaterialTextureName(FDiffuseMap));
  glEnable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE1);
  glLoadIdentity();
  glScalef(2 * TexScaleT, 2 * TexScaleT, 1);
  glTranslatef(3 * U, 0.33f * U, 0);
  glBindTexture(GL_TEXTURE_2D, MaterialTextureName(FNormalMap));
  glEnable(GL_TEXTURE_2D);
  const bool Reflection = FReflectionTexture->Name() != 0;
  if (Reflection) {
    glActiveTextureARB(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, FReflectionTexture->Name());
    glEnable(GL_TEXTURE_2D);
    // Unit 2 is active and the mode is still GL_TEXTURE, so this fills that unit's own matrix.
    LoadReflectionTextureMatrix(ARci);
  }
  glActiveTextureARB(GL_TEXTURE0);
  glMatrixMode(GL_MODELVIEW);
  if (ARci.GLStates)
    ARci.GLStates->ForgetTextureBindings();
  // The two layers are multiplied and the lit colour is added. The -0.5 makes a mid-grey
  // reflection neutral: brighter lightens the water, darker dims it.
  SetupTextureCombiners(Reflection ? "Tex0:=Tex1*Tex0;\r\nTex1:=Tex0+Col;\r\nTex2:=Tex1+Tex2-0.5;"
                                   : "Tex0:=Tex1*Tex0;\r\nTex1:=Tex0+Col;");
}

bool TXWaterShader::DoUnApply(TQVRRenderContextInfo& ARci)
{
  if (FGLSLPass) {
    if (FProgram)
      FProgram->StopUsingProgram();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopAttrib();
    glMatrixMode(GL_MODELVIEW);
    // The release waits for the end of a printing pass, when the texture is no longer being drawn
    // with, and clears the request so that it happens once.
    if (ReleaseFlag && ARci.DrawState == dsPrinting && FramebufferSupported() && FReflectionTexture->Name() != 0) {
      ReleaseReflectionObjects();
      ReleaseFlag = false;
    }
  } else {
    glMatrixMode(GL_TEXTURE);
    // Unit 0 comes last. The matrices are reset by hand because glPopAttrib does not cover them.
    for (GLenum Unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTextureARB(Unit);
      glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
  }
  if (TQVRStateCache* C = ARci.GLStates) {
    // The attribute pop changed GL behind the cache, so its records are dropped or set back here.
    C->ForgetTextureBindings();
    C->ForgetPolygonModes();
    C->RestoreDefaultMaterial();
    C->RestoreFrontFace();
  }
  return false;
}
