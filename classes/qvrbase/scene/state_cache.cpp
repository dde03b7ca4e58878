/*
 * Keeps a shadow copy of part of OpenGL's state, so that a request for what is already in force
 * issues no call and only raises the count of saved calls. Each setter compares the request with
 * the shadow, stores the new value and then calls OpenGL. Where the real state is in doubt, the
 * Forget and Restore methods write markers that no ordinary request equals, which forces the next
 * call through. The same object holds the stacks of shaders and frame buffers, where a push
 * suspends the entry below and a pop brings it back.
 */
#include "qvrbase/scene/state_cache.h"

#include <cstring>

#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"

namespace {

// Indexed directly by TQVRGLState, so the order here must be that of the enum: glsBlend is 2 and
// picks GL_BLEND. The assertion below catches a missing or extra entry, but not two that are
// swapped.
const GLenum StateCapabilities[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,           GL_COLOR_MATERIAL, GL_CULL_FACE,
    GL_DEPTH_TEST,      GL_DITHER,          GL_FOG,             GL_LIGHTING,       GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,    GL_LOGIC_OP,        GL_NORMALIZE,       GL_POINT_SMOOTH,   GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,    GL_STENCIL_TEST,    GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE, GL_CLIP_PLANE0};
static_assert(sizeof StateCapabilities / sizeof StateCapabilities[0] == glsClipPlane0 + 1);

// The pattern the material colours hold after RestoreDefaultMaterial: no real colour has it.
constexpr Byte UnknownColorByte = 0x7F;

// Second index of FMaterialColors. SetMaterialColors fills its Wanted and Names arrays in this
// same order, and SetMaterialAlpha reaches the diffuse colour through it.
enum { ceEmission, ceAmbient, ceDiffuse, ceSpecular };

// The result indexes the two-entry face arrays; -1 tells the caller that the face has no entry of
// its own.
int FaceIndexOf(GLenum AFace) { return AFace == GL_FRONT ? 0 : AFace == GL_BACK ? 1 : -1; }

// Compares bits, not numbers: 0 and -0 count as different, which costs at most one redundant call,
// while a NaN equals its own copy and is not sent again each time.
bool SameVector(const TVector4f& A, const TVector4f& B) { return memcmp(&A, &B, sizeof A) == 0; }

bool IsUnknownColor(const TVector4f& A)
{
  const Byte* P = reinterpret_cast<const Byte*>(&A);
  for (size_t I = 0; I < sizeof A; ++I)
    if (P[I] != UnknownColorByte)
      return false;
  return true;
}

// These are OpenGL's own initial material values. RestoreDefaultMaterial sends them, and
// SetMaterialAlpha takes the diffuse one as the colour in force after that.
constexpr TVector4f DefaultAmbient{0.2f, 0.2f, 0.2f, 1.0f};
constexpr TVector4f DefaultDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
constexpr TVector4f DefaultSpecular{0.0f, 0.0f, 0.0f, 1.0f};
constexpr TVector4f DefaultEmission{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

Cardinal GLStateCapability(TQVRGLState AState) { return StateCapabilities[AState]; }

TQVRStateCache::TQVRStateCache()
{
  // Zero is no valid polygon mode, so the first SetPolygonMode for a face reaches OpenGL.
  memset(FMaterialColors, 0, sizeof FMaterialColors);
  FShininess[0] = FShininess[1] = 0;
  FTextureBindings.fill(0);
  FPolygonModes[0] = FPolygonModes[1] = 0;
}

void TQVRStateCache::CopyFrom(const TQVRStateCache* AOther)
{
  // Copies what the other cache believes and issues no OpenGL call, so it fits only where the same
  // OpenGL state applies. The stack entries are copied as pointers to the same shaders and frame
  // buffers. The count of saved calls stays this cache's own.
  if (!AOther || AOther == this)
    return;
  memcpy(FMaterialColors, AOther->FMaterialColors, sizeof FMaterialColors);
  FShininess[0] = AOther->FShininess[0];
  FShininess[1] = AOther->FShininess[1];
  FEnabledStates = AOther->FEnabledStates;
  FTextureBindings = AOther->FTextureBindings;
  FPolygonModes[0] = AOther->FPolygonModes[0];
  FPolygonModes[1] = AOther->FPolygonModes[1];
  FFrontFaceCCW = AOther->FFrontFaceCCW;
  FTextureMatrixIsIdentity = AOther->FTextureMatrixIsIdentity;
  FFrameBufferCount = AOther->FFrameBufferCount;
  FFrameBufferStack = AOther->FFrameBufferStack;
  FShaderCount = AOther->FShaderCount;
  FShaderStack = AOther->FShaderStack;
  FCustomShaderStates = AOther->FCustomShaderStates;
  FRequestedShaderTextures = AOther->FRequestedShaderTextures;
  FBoneMatricesLocation = AOther->FBoneMatricesLocation;
  WaterReflection = AOther->WaterReflection;
}

void TQVRStateCache::EnableState(TQVRGLState AState)
{
  const int I = static_cast<int>(AState);
  // One bit for each capability in a 32-bit mask; the range check keeps the shift defined. For
  // glsBlend, index 2, the mask is 4.
  if (I >= 0 && I <= 31) {
    if (FEnabledStates & (1u << I)) {
      ++FSavedCalls;
      return;
    }
    FEnabledStates |= 1u << I;
  }
  glEnable(StateCapabilities[AState]);
  // A redundant request has returned by now, so the top shader hears only of real changes.
  if (TQVRStateCacheShader* Top = GetActiveShader())
    Top->StateEnabled(I);
}

void TQVRStateCache::DisableState(TQVRGLState AState)
{
  const int I = static_cast<int>(AState);
  if (I >= 0 && I <= 31) {
    if (!(FEnabledStates & (1u << I))) {
      ++FSavedCalls;
      return;
    }
    FEnabledStates &= ~(1u << I);
  }
  glDisable(StateCapabilities[AState]);
  if (TQVRStateCacheShader* Top = GetActiveShader())
    Top->StateDisabled(I);
}

bool TQVRStateCache::StateEnabled(TQVRGLState AState) const
{
  const int I = static_cast<int>(AState);
  return I >= 0 && I <= 31 && (FEnabledStates & (1u << I)) != 0;
}

void TQVRStateCache::SetTextureBinding(Integer AUnit, Cardinal ATarget, Cardinal ATexture)
{
  // Why: a unit outside the eight cached ones would write past the array; it is bound uncached.
  if (AUnit < 0 || AUnit >= TextureUnits) {
    glBindTexture(ATarget, ATexture);
    return;
  }
  // Compared as a signed Integer, because -1 stands for an unknown binding.
  if (FTextureBindings[AUnit] == static_cast<Integer>(ATexture)) {
    ++FSavedCalls;
    return;
  }
  FTextureBindings[AUnit] = static_cast<Integer>(ATexture);
  glBindTexture(ATarget, ATexture);
}

// With -1 in each of the eight units, the next binding there goes to OpenGL even if it names the
// texture bound last.
void TQVRStateCache::ForgetTextureBindings() { FTextureBindings.fill(-1); }

Integer TQVRStateCache::TextureBinding(Integer AUnit) const
{
  return AUnit >= 0 && AUnit < TextureUnits ? FTextureBindings[AUnit] : -1;
}

void TQVRStateCache::SetPolygonMode(Cardinal AFace, Cardinal AMode)
{
  const Integer Mode = static_cast<Integer>(AMode);
  bool InForce = false;
  switch (AFace) {
    case GL_FRONT:
      InForce = FPolygonModes[0] == Mode;
      FPolygonModes[0] = Mode;
      break;
    case GL_BACK:
      InForce = FPolygonModes[1] == Mode;
      FPolygonModes[1] = Mode;
      break;
    case GL_FRONT_AND_BACK:
      // Both faces must match before the call may be left out. With the front at GL_LINE and the
      // back at GL_FILL, a request for GL_LINE on both is issued.
      InForce = FPolygonModes[0] == Mode && FPolygonModes[1] == Mode;
      FPolygonModes[0] = FPolygonModes[1] = Mode;
      break;
    default:
      // Any other face value changes neither the cache nor OpenGL.
      return;
  }
  if (InForce) {
    ++FSavedCalls;
    return;
  }
  glPolygonMode(AFace, AMode);
}

// Zero equals no real mode, so the next request for either face is issued.
void TQVRStateCache::ForgetPolygonModes() { FPolygonModes[0] = FPolygonModes[1] = 0; }

Integer TQVRStateCache::PolygonMode(Cardinal AFace) const
{
  return AFace == GL_FRONT ? FPolygonModes[0] : AFace == GL_BACK ? FPolygonModes[1] : 0;
}

void TQVRStateCache::SetMaterialColors(Cardinal AFace, const TVector4f& AEmission, const TVector4f& AAmbient,
                                       const TVector4f& ADiffuse, const TVector4f& ASpecular, Integer AShininess)
{
  const int F = FaceIndexOf(AFace);
  if (F < 0) {
    // Why: another face value (GL_FRONT_AND_BACK) would index the two-face arrays out of range.
    // It is issued whole and leaves both faces unknown.
    glMateriali(AFace, GL_SHININESS, AShininess);
    glMaterialfv(AFace, GL_EMISSION, &AEmission.X);
    glMaterialfv(AFace, GL_AMBIENT, &AAmbient.X);
    glMaterialfv(AFace, GL_DIFFUSE, &ADiffuse.X);
    glMaterialfv(AFace, GL_SPECULAR, &ASpecular.X);
    memset(FMaterialColors, UnknownColorByte, sizeof FMaterialColors);
    return;
  }
  if (FShininess[F] != AShininess) {
    FShininess[F] = AShininess;
    glMateriali(AFace, GL_SHININESS, AShininess);
  } else {
    ++FSavedCalls;
  }
  const TVector4f* Wanted[4] = {&AEmission, &AAmbient, &ADiffuse, &ASpecular};
  const GLenum Names[4] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
  for (int I = 0; I < 4; ++I)
    if (!SameVector(FMaterialColors[F][I], *Wanted[I])) {
      FMaterialColors[F][I] = *Wanted[I];
      glMaterialfv(AFace, Names[I], &Wanted[I]->X);
    } else {
      ++FSavedCalls;
    }
}

void TQVRStateCache::SetMaterialAlpha(Cardinal AFace, Single AAlpha)
{
  const int F = FaceIndexOf(AFace);
  if (F < 0)
    return;
  // A reference into the cache, so the assignments below update the shadow as well. OpenGL takes
  // the diffuse colour only as a whole, which is why red, green and blue are sent again with the
  // new alpha.
  TVector4f& Diffuse = FMaterialColors[F][ceDiffuse];
  // Why: after RestoreDefaultMaterial the cache holds no colour, but OpenGL holds the default
  // diffuse; the alpha goes with that colour, not with the marker pattern.
  if (IsUnknownColor(Diffuse))
    Diffuse = DefaultDiffuse;
  else if (memcmp(&Diffuse.W, &AAlpha, sizeof AAlpha) == 0) {
    ++FSavedCalls;
    return;
  }
  Diffuse.W = AAlpha;
  glMaterialfv(AFace, GL_DIFFUSE, &Diffuse.X);
}

void TQVRStateCache::RestoreDefaultMaterial()
{
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &DefaultAmbient.X);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &DefaultDiffuse.X);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &DefaultSpecular.X);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &DefaultEmission.X);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  const GLfloat White[4] = {1, 1, 1, 1};
  glColor4fv(White);
  // The marker makes the next SetMaterialColors for a face send all four colours. The shininess
  // needs no marker: 0 has just been sent and is known.
  memset(FMaterialColors, UnknownColorByte, sizeof FMaterialColors);
  FShininess[0] = FShininess[1] = 0;
}

void TQVRStateCache::SetTextureMatrix(const TMatrix4f& AMatrix)
{
  // Cleared without looking at AMatrix, so even an identity matrix loaded here is followed by a
  // real reset.
  FTextureMatrixIsIdentity = false;
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(&AMatrix.V[0].X);
  // Both texture matrix methods leave GL_MODELVIEW selected, whatever mode was current before.
  glMatrixMode(GL_MODELVIEW);
}

void TQVRStateCache::ResetTextureMatrix()
{
  // The flag starts as false, so the first reset is always issued.
  if (!FTextureMatrixIsIdentity) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  FTextureMatrixIsIdentity = true;
}

void TQVRStateCache::FlipFrontFace()
{
  // The flip is relative to the cached winding, so two flips cancel out.
  FFrontFaceCCW = !FFrontFaceCCW;
  glFrontFace(FFrontFaceCCW ? GL_CCW : GL_CW);
}

void TQVRStateCache::RestoreFrontFace()
{
  // Issued without a comparison, since this also runs after code that changed the winding behind
  // the cache.
  glFrontFace(GL_CCW);
  FFrontFaceCCW = true;
}

void TQVRStateCache::RestoreDefaults()
{
  // The capability bits, the texture matrix and both stacks stay as they are; RestoreAllDefaults
  // adds the texture matrix.
  ForgetPolygonModes();
  RestoreDefaultMaterial();
  ForgetTextureBindings();
  RestoreFrontFace();
}

void TQVRStateCache::RestoreAllDefaults()
{
  ForgetPolygonModes();
  RestoreDefaultMaterial();
  ForgetTextureBindings();
  ResetTextureMatrix();
  RestoreFrontFace();
}

TQVRStateCacheShader* TQVRStateCache::GetActiveShader() const
{
  return FShaderCount > 0 ? FShaderStack[FShaderCount - 1] : nullptr;
}

void TQVRStateCache::PushShader(TQVRStateCacheShader* AShader, TQVRRenderContextInfo& ARci, void* ASender)
{
  TQVRStateCacheShader* Top = GetActiveShader();
  // Pushing the shader that is already on top adds no entry and does not apply it again.
  if (Top == AShader)
    return;
  // Checked before the revert, so that a full stack raises with the current top still applied.
  if (FShaderCount >= StackSize)
    throw EInvalidOperation("The state cache's shader stack is full");
  if (Top && Top->IsApplied())
    Top->Revert(ARci);
  // Stored before Apply, so that capabilities the shader switches through the cache while being
  // applied are reported to itself and not to the one below.
  FShaderStack[FShaderCount++] = AShader;
  AShader->Apply(ARci, ASender);
}

void TQVRStateCache::PopShader(TQVRStateCacheShader* AShader, TQVRRenderContextInfo& ARci)
{
  if (FShaderCount > 0 && GetActiveShader() == AShader) {
    // Reverted while still on top, so it also hears of the capabilities it switches back. Only
    // then is its slot cleared and the shader below applied again, with the cache as sender.
    if (AShader->IsApplied())
      AShader->Revert(ARci);
    FShaderStack[--FShaderCount] = nullptr;
  }
  if (TQVRStateCacheShader* Top = GetActiveShader())
    Top->Apply(ARci, this);
}

TQVRFBOHandle* TQVRStateCache::GetActiveFBO() const
{
  return FFrameBufferCount > 0 ? FFrameBufferStack[FFrameBufferCount - 1] : nullptr;
}

void TQVRStateCache::PushFBO(TQVRFBOHandle* AFbo)
{
  TQVRFBOHandle* Top = GetActiveFBO();
  if (Top == AFbo)
    return;
  // As with the shaders, a full stack raises before the current buffer is unbound.
  if (FFrameBufferCount >= StackSize)
    throw EInvalidOperation("The state cache's frame buffer stack is full");
  if (Top)
    Top->UnbindFramebuffer();
  FFrameBufferStack[FFrameBufferCount++] = AFbo;
  AFbo->BindFramebuffer();
}

void TQVRStateCache::PopFBO(TQVRFBOHandle* AFbo)
{
  if (FFrameBufferCount > 0 && GetActiveFBO() == AFbo) {
    AFbo->UnbindFramebuffer();
    FFrameBufferStack[--FFrameBufferCount] = nullptr;
  }
  // The buffer below was unbound when this one was pushed, so it has to be bound again.
  if (TQVRFBOHandle* Top = GetActiveFBO())
    Top->BindFramebuffer();
}

void TQVRStateCache::IncludeShaderState(Integer AFlag)
{
  // The flags live in one Byte: 0 to 7 are accepted and others ignored. Flag 1 sets the value 2.
  if (AFlag >= 0 && AFlag <= 7)
    FCustomShaderStates = Byte(FCustomShaderStates | (1u << AFlag));
}

void TQVRStateCache::ExcludeShaderState(Integer AFlag)
{
  if (AFlag >= 0 && AFlag <= 7)
    FCustomShaderStates = Byte(FCustomShaderStates & ~(1u << AFlag));
}

bool TQVRStateCache::HasShaderState(Integer AFlag) const
{
  return AFlag >= 0 && AFlag <= 7 && (FCustomShaderStates >> AFlag & 1u) != 0;
}

void TQVRStateCache::IncludeShaderTexture(Integer ASlot)
{
  if (ASlot >= 0 && ASlot <= 7)
    FRequestedShaderTextures = Byte(FRequestedShaderTextures | (1u << ASlot));
}
