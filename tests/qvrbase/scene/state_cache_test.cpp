/*
 * Checks that the state cache passes a change on to OpenGL when its own record differs and leaves
 * the call out otherwise. Counters on the GL functions show how many calls were issued, and glGet
 * or glIsEnabled shows what GL really holds. The counts build up within a test, so its steps
 * depend on their order unless a counter is reset. Further tests cover the frame reset, the shader
 * and frame buffer stacks, and copying one cache into another.
 */
#include "qvrbase/scene/state_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.h"
#include "qvrbase/scene/context.h"

namespace {

// GoogleTest makes a new fixture object for each test, so every test here starts with a cache that
// has recorded nothing.
class TStateCacheFixture : public TGLFixture
{
protected:
  TQVRStateCache Cache;
};

// Records what the cache asks of it.
class TRecordingShader : public TQVRStateCacheShader
{
public:
  // The log is held by reference: it must outlive the shader, and sharing one log shows the order
  // of calls across several shaders.
  explicit TRecordingShader(std::vector<String>& ALog, const String& AName) : FLog(ALog), FName(AName) {}
  bool IsApplied() const override { return FApplied; }
  void Apply(TQVRRenderContextInfo&, void* ASender) override
  {
    FApplied = true;
    // Overwritten on each Apply, so it tells who asked last: the sender given to PushShader, or
    // the cache itself.
    LastSender = ASender;
    FLog.push_back(FName + ".Apply");
  }
  void Revert(TQVRRenderContextInfo&) override
  {
    FApplied = false;
    FLog.push_back(FName + ".Revert");
  }
  void StateEnabled(Integer AState) override { FLog.push_back(FName + ".Enabled" + std::to_string(AState)); }
  void StateDisabled(Integer AState) override { FLog.push_back(FName + ".Disabled" + std::to_string(AState)); }
  void* LastSender = nullptr;

private:
  std::vector<String>& FLog;
  String FName;
  bool FApplied = false;
};

// The cache hands the render record on without reading it; the recording shader never reads it either.
TQVRRenderContextInfo& NoRenderRecord() { return *reinterpret_cast<TQVRRenderContextInfo*>(alignof(void*)); }

}  // namespace

TEST_F(TStateCacheFixture, SwitchesEachCapabilityOncePerChange)
{
  TCountedCall<glEnable> Enables;
  TCountedCall<glDisable> Disables;
  Cache.EnableState(glsBlend);
  Cache.EnableState(glsBlend);
  EXPECT_EQ(Enables.Calls(), 1);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  Cache.DisableState(glsBlend);
  Cache.DisableState(glsBlend);
  EXPECT_EQ(Disables.Calls(), 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  Cache.EnableState(glsBlend);
  EXPECT_EQ(Enables.Calls(), 2);
  // One repeated enable and one repeated disable.
  EXPECT_EQ(Cache.SavedCalls(), 2u);   // the calls left out are counted
  Cache.ResetSavedCalls();
  // A new cache believes everything disabled: disabling issues nothing.
  Cache.DisableState(glsFog);
  // Still the one call from the blend state above.
  EXPECT_EQ(Disables.Calls(), 1);
  Cache.EnableState(glsTextureRect);
  Cache.EnableState(glsClipPlane0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_RECTANGLE));
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TStateCacheFixture, BindsATextureOnlyWhenTheUnitsNameDiffers)
{
  TCountedCall<glBindTexture> Binds;
  // A new cache takes name 0 as bound to each unit tried here, so binding 0 issues nothing.
  Cache.SetTextureBinding(3, GL_TEXTURE_2D, 0);
  EXPECT_EQ(Binds.Calls(), 0);
  Cache.SetTextureBinding(3, GL_TEXTURE_2D, 5);
  Cache.SetTextureBinding(3, GL_TEXTURE_2D, 5);
  EXPECT_EQ(Binds.Calls(), 1);
  Cache.ForgetTextureBindings();
  // No texture has the name -1, so the next binding goes to GL even though it is 5 again.
  EXPECT_EQ(Cache.TextureBinding(3), -1);
  Cache.SetTextureBinding(3, GL_TEXTURE_2D, 5);
  EXPECT_EQ(Binds.Calls(), 2);
}

TEST_F(TStateCacheFixture, SetsOnlyTheMaterialColoursThatChanged)
{
  TCountedCall<glMaterialfv> Colors;
  TCountedCall<glMateriali> Shininess;
  const TVector4f Emission{0, 0, 0, 1}, Ambient{0.1f, 0.1f, 0.1f, 1}, Diffuse{0.5f, 0.5f, 0.5f, 1},
      Specular{0, 0, 0, 1};
  Cache.SetMaterialColors(GL_FRONT, Emission, Ambient, Diffuse, Specular, 0);
  // All four colours are sent the first time, even those equal to GL's own defaults, while a
  // shininess of 0 counts as already set.
  EXPECT_EQ(Colors.Calls(), 4);
  EXPECT_EQ(Shininess.Calls(), 0);
  Colors.Reset();
  const TVector4f Red{1, 0, 0, 1};
  Cache.SetMaterialColors(GL_FRONT, Emission, Ambient, Red, Specular, 0);
  // Only the diffuse colour differs from the front face's record.
  EXPECT_EQ(Colors.Calls(), 1);
  GLfloat Read[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, Read);
  EXPECT_EQ(Read[0], 1.0f);
  EXPECT_EQ(Read[1], 0.0f);
  // The back face has its own record.
  Colors.Reset();
  Cache.SetMaterialColors(GL_BACK, Emission, Ambient, Red, Specular, 0);
  EXPECT_EQ(Colors.Calls(), 4);

  Cache.RestoreDefaultMaterial();
  Colors.Reset();
  Shininess.Reset();
  Cache.SetMaterialColors(GL_FRONT, Emission, Ambient, Red, Specular, 0);
  // The front record held these same colours before the restore, which would have meant no calls;
  // now all four go out again. Shininess 0 is again taken as set.
  EXPECT_EQ(Colors.Calls(), 4);
  EXPECT_EQ(Shininess.Calls(), 0);
  Cache.SetMaterialColors(GL_FRONT, Emission, Ambient, Red, Specular, 64);
  EXPECT_EQ(Shininess.Calls(), 1);
}

TEST_F(TStateCacheFixture, SetsTheDiffuseAlphaWithTheKnownColour)
{
  TCountedCall<glMaterialfv> Colors;
  Cache.SetMaterialAlpha(GL_FRONT, 0.0f);
  // A new cache records a diffuse alpha of 0, so setting 0 changes nothing.
  EXPECT_EQ(Colors.Calls(), 0);
  Cache.SetMaterialColors(GL_FRONT, {}, {}, TVector4f{1, 0.5f, 0, 1}, {}, 0);
  Colors.Reset();
  Cache.SetMaterialAlpha(GL_FRONT, 0.25f);
  Cache.SetMaterialAlpha(GL_FRONT, 0.25f);
  EXPECT_EQ(Colors.Calls(), 1);
  GLfloat Read[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, Read);
  // GL takes the diffuse colour as four values, so the recorded red, green and blue must go along
  // with the new alpha. Green stays 0.5 while alpha goes from 1 to 0.25.
  EXPECT_EQ(Read[1], 0.5f);
  EXPECT_EQ(Read[3], 0.25f);
  // After the default material the alpha goes with the default diffuse colour.
  Cache.RestoreDefaultMaterial();
  Cache.SetMaterialAlpha(GL_FRONT, 0.5f);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, Read);
  // 0.8 is GL's default diffuse red; a stale record would have sent the 1 set above.
  EXPECT_EQ(Read[0], 0.8f);
  EXPECT_EQ(Read[3], 0.5f);
}

TEST_F(TStateCacheFixture, SetsAPolygonModeOnlyWhenAFaceDiffers)
{
  TCountedCall<glPolygonMode> Modes;
  Cache.SetPolygonMode(GL_FRONT, GL_LINE);
  Cache.SetPolygonMode(GL_FRONT, GL_LINE);
  EXPECT_EQ(Modes.Calls(), 1);
  // The front is already in line mode but the back is not, so one call is needed.
  Cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  EXPECT_EQ(Modes.Calls(), 2);
  Cache.SetPolygonMode(GL_BACK, GL_LINE);
  Cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  // Not a face GL knows: the cache ignores it, and the error check at the end confirms that GL
  // never saw it.
  Cache.SetPolygonMode(0x1234, GL_LINE);
  EXPECT_EQ(Modes.Calls(), 2);
  Cache.ForgetPolygonModes();
  Cache.SetPolygonMode(GL_BACK, GL_LINE);
  // The back face is in line mode already, but with the record forgotten the cache has to send it
  // again.
  EXPECT_EQ(Modes.Calls(), 3);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TStateCacheFixture, FlipsTheFrontFaceAndRestoresEverythingEachFrame)
{
  TCountedCall<glFrontFace> Faces;
  TCountedCall<glLoadIdentity> Identities;
  Cache.FlipFrontFace();
  GLint Face = 0;
  glGetIntegerv(GL_FRONT_FACE, &Face);
  EXPECT_EQ(Face, static_cast<GLint>(GL_CW));
  Cache.FlipFrontFace();
  EXPECT_EQ(Faces.Calls(), 2);
  EXPECT_TRUE(Cache.FrontFaceCCW());

  TMatrix4f Scale{};
  // Doubles x, so the texture matrix is no longer the identity and the reset has something to
  // undo.
  Scale[0][0] = 2;
  Scale[1][1] = Scale[2][2] = Scale[3][3] = 1;
  Cache.SetTextureMatrix(Scale);
  // A single flip leaves the front face clockwise for the reset to turn back.
  Cache.FlipFrontFace();
  Cache.SetTextureBinding(0, GL_TEXTURE_2D, 7);
  Cache.RestoreAllDefaults();
  EXPECT_TRUE(Cache.FrontFaceCCW());
  EXPECT_EQ(Cache.TextureBinding(0), -1);
  EXPECT_EQ(Identities.Calls(), 1);
  GLfloat Matrix[16] = {};
  glGetFloatv(GL_TEXTURE_MATRIX, Matrix);
  EXPECT_EQ(Matrix[0], 1.0f);
  GLint Mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &Mode);
  // The texture matrix is loaded in its own matrix mode; if that mode stayed on, later modelview
  // calls would change the texture matrix instead.
  EXPECT_EQ(Mode, static_cast<GLint>(GL_MODELVIEW));
  // The identity is known now: the next frame loads nothing.
  Cache.RestoreAllDefaults();
  EXPECT_EQ(Identities.Calls(), 1);
  // The enabled states survive the frame reset.
  Cache.EnableState(glsLighting);
  Cache.RestoreAllDefaults();
  EXPECT_TRUE(Cache.StateEnabled(glsLighting));
}

TEST_F(TStateCacheFixture, StacksShadersAndTellsTheTopOfStateChanges)
{
  // Declared before the shaders, which keep a reference to it.
  std::vector<String> Log;
  TRecordingShader A(Log, "A"), B(Log, "B");
  Cache.PushShader(&A, NoRenderRecord(), this);
  Cache.PushShader(&A, NoRenderRecord(), this);
  EXPECT_EQ(A.LastSender, this);
  Cache.PushShader(&B, NoRenderRecord(), nullptr);
  EXPECT_EQ(Cache.GetActiveShader(), &B);
  // Only the shader on top hears of the change: the log has an entry for B and none for A.
  Cache.EnableState(glsFog);
  Cache.PopShader(&A, NoRenderRecord());   // not the top: stays, and the top is applied again
  EXPECT_EQ(Cache.ShaderStackCount(), 2);
  Cache.PopShader(&B, NoRenderRecord());
  EXPECT_EQ(Cache.GetActiveShader(), &A);
  // When B goes, the cache applies A again itself and names itself as the sender.
  EXPECT_EQ(A.LastSender, &Cache);
  Cache.PopShader(&A, NoRenderRecord());
  EXPECT_EQ(Cache.GetActiveShader(), nullptr);
  // The second push of A leaves no entry. Pushing B reverts A first, the refused pop applies B
  // again without a revert, and popping B reverts it before A comes back.
  const std::vector<String> Expected = {"A.Apply", "A.Revert", "B.Apply", "B.Enabled7", "B.Apply",
                                        "B.Revert", "A.Apply", "A.Revert"};
  EXPECT_EQ(Log, Expected);
}

TEST_F(TStateCacheFixture, StacksFrameBuffersAndRebindsTheTop)
{
  TQVRFBOHandle First, Second;
  First.AllocateName();
  Second.AllocateName();
  // Asks GL rather than the cache, so the checks compare the stack with the real binding.
  auto Bound = [] {
    GLint B = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &B);
    return static_cast<Cardinal>(B);
  };
  Cache.PushFBO(&First);
  Cache.PushFBO(&Second);
  EXPECT_EQ(Bound(), Second.Name());
  EXPECT_FALSE(First.Bound());
  Cache.PopFBO(&First);
  // First is not on top, so the pop removes nothing and Second stays bound.
  EXPECT_EQ(Cache.FrameBufferStackCount(), 2);
  EXPECT_EQ(Bound(), Second.Name());
  Cache.PopFBO(&Second);
  EXPECT_EQ(Bound(), First.Name());
  EXPECT_TRUE(First.Bound());
  Cache.PopFBO(&First);
  // An empty stack binds 0, GL's default frame buffer.
  EXPECT_EQ(Bound(), 0u);
  EXPECT_EQ(Cache.GetActiveFBO(), nullptr);
}

TEST_F(TStateCacheFixture, AFullStackRefusesAnotherPush)
{
  // One handle more than the stack holds, so that each push has its own.
  std::vector<TQVRFBOHandle> Fbos(TQVRStateCache::StackSize + 1);
  for (int I = 0; I < TQVRStateCache::StackSize; ++I)
    Cache.PushFBO(&Fbos[I]);
  EXPECT_THROW(Cache.PushFBO(&Fbos.back()), EInvalidOperation);
  EXPECT_EQ(Cache.FrameBufferStackCount(), TQVRStateCache::StackSize);
}

TEST(TQVRStateCache, KeepsShaderFlagsAndCopiesEveryField)
{
  TQVRStateCache Cache;
  Cache.IncludeShaderState(3);
  Cache.IncludeShaderState(9);
  Cache.IncludeShaderTexture(1);
  Cache.ExcludeShaderState(9);
  // Bit 9 was taken out again, which leaves bit 3 alone: 8.
  EXPECT_EQ(Cache.CustomShaderStates(), 1 << 3);
  EXPECT_EQ(Cache.RequestedShaderTextures(), 1 << 1);
  // Sets the bindings to -1, unlike the 0 of a new cache, so the -1 found in the copy must have
  // been copied.
  Cache.ForgetTextureBindings();
  EXPECT_EQ(Cache.BoneMatricesLocation(), -1);
  Cache.SetBoneMatricesLocation(7);
  TQVRStateCache Copy;
  Copy.CopyFrom(&Cache);
  // A null source leaves the copied values as they are; the checks below would fail if it reset
  // them.
  Copy.CopyFrom(nullptr);
  EXPECT_TRUE(Copy.HasShaderState(3));
  EXPECT_EQ(Copy.TextureBinding(5), -1);
  EXPECT_EQ(Copy.RequestedShaderTextures(), 1 << 1);
  EXPECT_EQ(Copy.BoneMatricesLocation(), 7);
}
