/*
 * Drives rendering contexts through a real OpenGL driver and checks what happens to activation
 * counts, shared objects and GL names as contexts come and go. A context is created, then entered
 * before GL calls are made, and a handle allocated while it is entered joins its owned handles.
 * Results are read from two sides: what the context or handle reports, and what the driver or the
 * platform layer says. Deletions show up as counted GL calls or by asking the driver about a name
 * saved beforehand. The render buffer test swaps global GL entry points and extension flags, so it
 * must put them back.
 */
#include "qvrbase/scene/context.h"

#include <gtest/gtest.h>

#include <random>

#include "gl_fixture.h"
#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"

namespace {

// The context comes back created but not current, so a caller has to Enter it before allocating
// handles or calling GL. The caller owns it, and letting the pointer go also takes it off the
// manager's count.
std::unique_ptr<TQVRContext> NewHeadlessContext(Integer AWidth = 32, Integer AHeight = 32)
{
  std::unique_ptr<TQVRContext> C = QVRContextManager()->NewContext();
  C->SetDepthBits(24);
  C->CreateOffscreen(nullptr, AWidth, AHeight);
  return C;
}

// The downcast is unchecked: it holds only as long as the manager's NewContext makes
// TQVRWin32Context objects.
TGLPlatformContext* PlatformOf(const TQVRContext& AContext)
{
  return static_cast<const TQVRWin32Context&>(AContext).RenderingContext();
}

// Only EQVRContext is caught. An exception of another type passes through and fails the calling
// test, while a missing exception or a wrong message is recorded and lets the test go on.
void ExpectContextError(const std::function<void()>& AAction, const char* AMessage)
{
  try {
    AAction();
    ADD_FAILURE() << "no exception, expected " << AMessage;
  } catch (const EQVRContext& E) {
    EXPECT_EQ(E.Message(), AMessage);
  }
}

}  // namespace

TEST(TQVRContext, NestedEntersKeepTheContextCurrentUntilTheLastLeave)
{
  auto C = NewHeadlessContext();
  C->Enter();
  C->Enter();
  // The count drops from 2 to 1, so both the wrapper's record and the platform's must still name
  // this context. Only the second Leave, from 1 to 0, clears them.
  C->Leave();
  EXPECT_EQ(GetCurrentRenderContext(), C.get());
  EXPECT_EQ(TGLPlatformContext::Current(), PlatformOf(*C));
  C->Leave();
  EXPECT_EQ(GetCurrentRenderContext(), nullptr);
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
  ExpectContextError([&] { C->Leave(); }, "Unbalanced context activations");
  // The count did not go below zero, so the next Enter makes the context current again.
  EXPECT_EQ(C->ActivationCount(), 0);
  C->Enter();
  EXPECT_EQ(TGLPlatformContext::Current(), PlatformOf(*C));
  C->Leave();
}

TEST(TQVRContext, LeavingANestedContextMakesThePreviousOneCurrentAgain)
{
  auto A = NewHeadlessContext();
  auto B = NewHeadlessContext();
  A->Enter();
  // Entered while A still holds an activation. B's Leave therefore has to put A back instead of
  // leaving nothing current.
  B->Enter();
  EXPECT_EQ(TGLPlatformContext::Current(), PlatformOf(*B));
  B->Leave();
  EXPECT_EQ(GetCurrentRenderContext(), A.get());
  EXPECT_EQ(TGLPlatformContext::Current(), PlatformOf(*A));
  A->Leave();
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
}

TEST(TQVRContext, PixelFormatSettingsAreRefusedWhileActive)
{
  auto C = NewHeadlessContext();
  C->Enter();
  C->Enter();
  ExpectContextError([&] { C->SetDepthBits(16); }, "Cannot alter an active context");
  ExpectContextError([&] { C->SetAntiAliasing(aa4x); }, "Cannot alter an active context");
  // Drops both activations in one call, from 2 to 0, where a single Leave would stop at 1. With
  // the count at 0 the depth setting is accepted again.
  C->SetActive(false);
  EXPECT_EQ(C->ActivationCount(), 0);
  C->SetDepthBits(16);
  EXPECT_EQ(C->DepthBits(), 16);
}

TEST(TQVRContext, MisuseRaisesTheContextMessages)
{
  // Made by the manager but without CreateOffscreen, so it has no platform context yet and Enter
  // must refuse it.
  std::unique_ptr<TQVRContext> C = QVRContextManager()->NewContext();
  ExpectContextError([&] { C->Enter(); }, "Context not created");
  auto Other = NewHeadlessContext();
  // Other is already created, so the error comes from the receiving side alone.
  ExpectContextError([&] { C->ShareObjectsWith(Other.get()); }, "Context not created");
  C->CreateOffscreen(nullptr, 8, 8);
  ExpectContextError([&] { C->CreateOffscreen(nullptr, 8, 8); }, "Context already created");
  // C is already listed with its manager, and a second registration is refused rather than counted
  // twice.
  ExpectContextError([&] { QVRContextManager()->RegisterContext(C.get()); }, "Invalid context registration");
}

TEST(TQVRContext, ContextsRegisterWithTheManagerForTheirLifetime)
{
  // Compared against a baseline instead of 0, so contexts alive elsewhere in the process do not
  // disturb the check.
  const Integer Before = QVRContextManager()->ContextCount();
  {
    auto C = NewHeadlessContext();
    EXPECT_EQ(QVRContextManager()->ContextCount(), Before + 1);
    EXPECT_EQ(C->Manager(), QVRContextManager());
    EXPECT_EQ(C->Acceleration(), 1);
  }
  EXPECT_EQ(QVRContextManager()->ContextCount(), Before);
}

TEST(TQVRContext, ATextureSurvivesItsContextWhileAnotherSharesAndGoesWithTheLast)
{
  auto A = NewHeadlessContext();
  auto B = NewHeadlessContext();
  A->ShareObjectsWith(B.get());
  // Sharing is mutual: one call on A gives both contexts the same list, and each list contains its
  // own context too. Hence size 2 here, and size 1 once A is gone.
  EXPECT_EQ(B->SharingList(), A->SharingList());
  EXPECT_EQ(A->SharingList().size(), 2u);
  A->Enter();
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  // Generating a name only reserves it. GL makes the texture object at the first bind, and
  // glIsTexture answers true only from then on, so without this line the later checks would prove
  // nothing.
  glBindTexture(GL_TEXTURE_2D, Texture->Name());
  A->Leave();
  // Saved because the handle reports 0 after the last context goes, while the driver still has to
  // be asked about the old name.
  const Cardinal Name = Texture->Name();
  ASSERT_NE(Name, 0u);
  EXPECT_EQ(Texture->OwnerContext(), A.get());

  // A owned the texture, but B still shares it. Ownership must pass to B with the name unchanged,
  // and the driver must keep the object.
  A.reset();
  EXPECT_EQ(Texture->Name(), Name);
  EXPECT_EQ(Texture->OwnerContext(), B.get());
  EXPECT_EQ(B->SharingList().size(), 1u);
  B->Enter();
  EXPECT_TRUE(glIsTexture(Name));
  B->Leave();

  // No sharing context is left to take the texture over, so now it is deleted and the handle falls
  // back to name 0 without an owner.
  B.reset();
  EXPECT_EQ(Texture->Name(), 0u);
  EXPECT_EQ(Texture->OwnerContext(), nullptr);
  // Every headless context sees the same objects, so a fresh one shows the deletion.
  auto Witness = NewHeadlessContext();
  Witness->Enter();
  EXPECT_FALSE(glIsTexture(Name));
  Witness->Leave();
}

TEST(TQVRContext, ReleasingAHandleActivatesItsOwnerAndRestoresTheCurrentContext)
{
  auto Owner = NewHeadlessContext();
  auto Other = NewHeadlessContext();
  Owner->Enter();
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  glBindTexture(GL_TEXTURE_2D, Texture->Name());
  Owner->Leave();
  const Cardinal Name = Texture->Name();

  // Counts calls from here on, so the single expected call is the one that ReleaseName makes.
  TCountedCall<glDeleteTextures> Deletes;
  // Entered twice so that the release has more to preserve than the current context: the switch to
  // Owner and back must also leave the count at 2.
  Other->Enter();
  Other->Enter();
  Texture->ReleaseName();
  EXPECT_EQ(Deletes.Calls(), 1);
  EXPECT_EQ(Texture->Name(), 0u);
  EXPECT_EQ(GetCurrentRenderContext(), Other.get());
  EXPECT_EQ(TGLPlatformContext::Current(), PlatformOf(*Other));
  EXPECT_EQ(Other->ActivationCount(), 2);
  // Asked while Other is current. The answer still counts, because headless contexts see the same
  // objects.
  EXPECT_FALSE(glIsTexture(Name));
  EXPECT_TRUE(Owner->OwnedHandles().empty());
  Other->SetActive(false);
}

TEST(TQVRContext, DestroyingAContextThatSharesWithNoneDeletesItsNames)
{
  auto C = NewHeadlessContext();
  C->Enter();
  auto List = TQVRContextHandle::CreateAllocated<TQVRListHandle>(true);
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  C->Leave();
  EXPECT_EQ(C->OwnedHandles().size(), 2u);
  // The handle objects outlive the context here. Destroying it must reset their names to 0, or
  // they would go on holding names that the driver has already freed.
  C->DestroyRenderContext();
  EXPECT_FALSE(C->IsValid());
  EXPECT_EQ(List->Name(), 0u);
  EXPECT_EQ(Texture->Name(), 0u);
  EXPECT_EQ(C->Acceleration(), 0);
  // A destroyed context may be created anew.
  C->CreateOffscreen(nullptr, 8, 8);
  EXPECT_TRUE(C->IsValid());
}

TEST(TQVRContext, AnSDLWindowGetsAContextThroughTheSameLayer)
{
  TGLPixelFormat Format;
  Format.DepthBits = 24;
  Format.DoubleBuffered = true;
  TGLWindow Window("context test", 48, 32, Format, false);
  std::unique_ptr<TQVRContext> C = QVRContextManager()->NewContext();
  C->SetOptions(TQVRContextOptions{rcoDoubleBuffered});
  C->CreateForDC(static_cast<TGLSurface*>(&Window));
  EXPECT_EQ(C->GetOutputDC(), static_cast<TGLSurface*>(&Window));
  C->Enter();
  EXPECT_EQ(PlatformOf(*C)->Kind(), TGLContextKind::Window);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GLubyte Pixel[4] = {};
  // Read before SwapBuffers, because the contents of the back buffer are undefined after a swap.
  // The clear colour has green at 1.0, which comes back as 255 in the second byte.
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Pixel);
  EXPECT_EQ(Pixel[1], 255);
  C->SwapBuffers();
  C->Leave();
  // A window context and a headless one cannot share.
  auto Headless = NewHeadlessContext();
  // Catches the general Exception where ExpectContextError would insist on EQVRContext, so this
  // check fixes the message but not the class.
  try {
    C->ShareObjectsWith(Headless.get());
    ADD_FAILURE() << "shared across kinds";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Incompatible contexts");
  }
}

namespace {

// Written by the fake storage functions. A Kind still at '-' after AllocateStorage means neither
// fake was called, which matches no expected case.
struct TStorageCall
{
  char Kind = '-';   // 'P' plain, 'M' multisample, 'C' coverage
  GLsizei Samples = 0;
};
// These are globals because the fakes are lambdas assigned to plain GL function pointers. Such a
// lambda cannot capture, so inputs and results have to travel this way.
TStorageCall LastStorage;
GLint FakeMaxSamples = 0;
// Serves twice: the fake query forwards to it, and the test restores glGetIntegerv from it at the
// end.
void (*RealGetIntegerv)(GLenum, GLint*) = nullptr;

// The first three fields set up a case, the last two are the storage call it should lead to.
struct TSampleCase
{
  TQVRAntiAliasing Mode;
  GLint MaxSamples;
  bool Extensions;
  char Kind;
  GLsizei Samples;
};

// The sample count is the smaller of what the mode asks for and the driver's maximum: aa4x with a
// maximum of 2 gives 2, with 8 it gives 4. A maximum of 1 leads to plain storage, as do absent
// extensions, aaNone and aaDefault. The HQ modes end up with the same counts as their ordinary
// counterparts here.
const TSampleCase SampleCases[] = {
    {aa4x, 2, true, 'M', 2},   {aa4x, 8, true, 'M', 4},   {aa4x, 1, true, 'P', 0},
    {aa2x, 4, true, 'M', 2},   {aa2x, 1, true, 'P', 0},   {aa2xHQ, 4, true, 'M', 2},
    {aa4xHQ, 2, true, 'M', 2}, {aa4xHQ, 8, true, 'M', 4}, {aaDefault, 8, true, 'P', 0},
    {aaNone, 8, true, 'P', 0}, {aa4x, 8, false, 'P', 0},  {aa2x, 8, false, 'P', 0},
};

}  // namespace

using TQVRRBOHandleOnMesa = TGLFixture;

TEST_F(TQVRRBOHandleOnMesa, StorageFollowsTheSampleModeAndTheDriversMaximum)
{
  // Coverage storage needs an extension Mesa lacks: it falls back to plain multisampling.
  ASSERT_FALSE(GL_NV_framebuffer_multisample_coverage);
  // The real entry points are kept for the end of the test. A fatal ASSERT added before they are
  // restored would return early and leave the fakes installed for later tests, so the loop uses
  // only EXPECT.
  auto SavedPlain = glRenderbufferStorageEXT;
  auto SavedMulti = glRenderbufferStorageMultisampleEXT;
  RealGetIntegerv = glGetIntegerv;
  glRenderbufferStorageEXT = [](GLenum, GLenum, GLsizei, GLsizei) { LastStorage = {'P', 0}; };
  glRenderbufferStorageMultisampleEXT = [](GLenum, GLsizei S, GLenum, GLsizei, GLsizei) { LastStorage = {'M', S}; };
  glGetIntegerv = [](GLenum P, GLint* V) {
    // Only this query is faked. Others go through the saved pointer, since calling glGetIntegerv
    // here would reach this lambda again and recurse without end.
    if (P == GL_MAX_SAMPLES_EXT)
      *V = FakeMaxSamples;
    else
      RealGetIntegerv(P, V);
  };
  const bool SavedMs = GL_EXT_framebuffer_multisample, SavedBlit = GL_EXT_framebuffer_blit;
  for (const TSampleCase& C : SampleCases) {
    SCOPED_TRACE(testing::Message() << "mode " << C.Mode << " max " << C.MaxSamples << " ext " << C.Extensions);
    // Both flags move together, so the cases show that multisampling needs the pair but not which
    // of the two is missing.
    GL_EXT_framebuffer_multisample = GL_EXT_framebuffer_blit = C.Extensions;
    FakeMaxSamples = C.MaxSamples;
    // Cleared for each case, otherwise a record left by the previous one could pass for this one's
    // result.
    LastStorage = {};
    TQVRRBOHandle Buffer;
    Buffer.SetSampleMode(C.Mode);
    Buffer.AllocateStorage();
    EXPECT_TRUE(Buffer.StorageAllocated());
    EXPECT_EQ(LastStorage.Kind, C.Kind);
    EXPECT_EQ(LastStorage.Samples, C.Samples);
    // A changed setting makes the storage again on next use.
    Buffer.SetStorageWidth(64);
    EXPECT_FALSE(Buffer.StorageAllocated());
  }
  GL_EXT_framebuffer_multisample = SavedMs;
  GL_EXT_framebuffer_blit = SavedBlit;
  glRenderbufferStorageEXT = SavedPlain;
  glRenderbufferStorageMultisampleEXT = SavedMulti;
  glGetIntegerv = RealGetIntegerv;
}

// Keeps one context current for the whole test body. Handles that are locals of the body are
// destroyed before TearDown runs, so they can still release their names in a live, current
// context.
class TContextFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FContext = NewHeadlessContext(64, 64);
    FContext->Enter();
  }
  // Ends whatever number of activations is open. The context itself goes afterwards, with the
  // fixture.
  void TearDown() override { FContext->SetActive(false); }
  std::unique_ptr<TQVRContext> FContext;
};

using TQVRFBOHandleOnMesa = TContextFixture;

TEST_F(TQVRFBOHandleOnMesa, RendersIntoAnAttachedTextureWithItsOwnDepthBuffer)
{
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  glBindTexture(GL_TEXTURE_2D, Texture->Name());
  // A null pointer reserves the 16 x 16 storage without filling it, so a blue texel found later
  // can only come from the clear.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  TQVRFBOHandle Fbo;
  // With no render buffer passed, the handle makes a depth buffer of its own. The call also gives
  // the frame buffer its name and leaves it unbound.
  Fbo.AttachTextureTarget(GL_TEXTURE_2D, Texture->Name(), 16, 16, nullptr, false);
  EXPECT_FALSE(Fbo.Bound());
  ASSERT_NE(Fbo.RenderBuffer(), nullptr);
  EXPECT_FALSE(Fbo.RenderBufferIsExternal());
  EXPECT_EQ(Fbo.RenderBuffer()->StorageFormat(), GL_DEPTH_COMPONENT24);
  Fbo.BindFramebuffer();
  glViewport(0, 0, 16, 16);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Fbo.UnbindFramebuffer();
  GLubyte Pixels[16 * 16 * 4] = {};
  // Reads the texture rather than the frame buffer, which proves that the clear landed in the
  // attachment. Bytes run red, green, blue, alpha, so index 2 is the blue of the first texel.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels);
  EXPECT_EQ(Pixels[2], 255);
  EXPECT_EQ(Pixels[0], 0);
  // An external render buffer stays the caller's.
  TQVRRBOHandle Depth;
  // Attaching again replaces the handle's own buffer with the caller's, which is sized to the
  // texture. ReleaseName may then only forget it: Depth must keep its name.
  Fbo.AttachTextureTarget(GL_TEXTURE_2D, Texture->Name(), 16, 16, &Depth, false);
  EXPECT_EQ(Fbo.RenderBuffer(), &Depth);
  EXPECT_TRUE(Fbo.RenderBufferIsExternal());
  EXPECT_EQ(Depth.StorageWidth(), 16);
  Fbo.ReleaseName();
  EXPECT_EQ(Fbo.RenderBuffer(), nullptr);
  EXPECT_NE(Depth.Name(), 0u);
}

TEST_F(TQVRFBOHandleOnMesa, AnIncompleteFrameBufferRaisesItsStatusAndStaysBound)
{
  TQVRFBOHandle Fbo;
  // Has a name but nothing attached, which is the simplest incomplete frame buffer.
  Fbo.AllocateName();
  Fbo.BindFramebuffer();
  try {
    Fbo.CheckCompleteness();
    ADD_FAILURE() << "complete without attachments";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Missing attachment");
  }
  EXPECT_TRUE(Fbo.Bound());
  // The driver is asked as well, because the handle's own Bound flag could disagree with the real
  // binding.
  GLint Binding = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &Binding);
  EXPECT_EQ(static_cast<Cardinal>(Binding), Fbo.Name());
  Fbo.UnbindFramebuffer();
}

TEST_F(TQVRFBOHandleOnMesa, AbandonedNamesAreForgottenWithoutDeletion)
{
  auto Fbo = TQVRContextHandle::CreateAllocated<TQVRFBOHandle>(true);
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  glBindTexture(GL_TEXTURE_2D, Texture->Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  Fbo->AttachTextureTarget(GL_TEXTURE_2D, Texture->Name(), 8, 8, nullptr, false);
  const Cardinal Name = Fbo->Name();
  TCountedCall<glDeleteFramebuffersEXT> Deletes;
  // Forgets the names without a GL call. The later reset finds name 0 and has nothing to delete,
  // so the counter must stay at 0.
  Fbo->AbandonNames();
  EXPECT_EQ(Fbo->Name(), 0u);
  EXPECT_EQ(Fbo->RenderBuffer(), nullptr);
  Fbo.reset();
  EXPECT_EQ(Deletes.Calls(), 0);
  EXPECT_TRUE(glIsFramebufferEXT(Name));
  // No handle knows this name any more, so the test deletes it by hand.
  glDeleteFramebuffersEXT(1, &Name);
}

using TQVRProgramHandleOnMesa = TContextFixture;

TEST_F(TQVRProgramHandleOnMesa, CompilesAttachesLinksAndSetsUniforms)
{
  auto Program = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
  Program->CompileAndAttachShader<TQVRVertexShaderHandle>(
      "void main() { gl_Position = ftransform(); }", false);
  Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(
      "uniform vec4 Tint; void main() { gl_FragColor = Tint; }", false);
  // The temporary shader handles are gone; only the program stays listed.
  EXPECT_EQ(FContext->OwnedHandles().size(), 1u);
  ASSERT_TRUE(Program->LinkProgram());
  // 0 is a valid location and only -1 means not found. The shader has to use Tint, since a linker
  // may drop an unused uniform.
  EXPECT_GE(Program->GetUniformLocation("Tint"), 0);
  EXPECT_EQ(Program->GetUniformLocation("Missing"), -1);
  // Setting a uniform acts on the program in use, so this must come before SetUniform4f.
  Program->UseProgram();
  Program->SetUniform4f("Tint", TVector4f{1, 0, 0, 1});
  GLfloat Read[4] = {};
  glGetUniformfvARB(Program->Name(), Program->GetUniformLocation("Tint"), Read);
  EXPECT_EQ(Read[0], 1.0f);
  Program->StopUsingProgram();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TQVRProgramHandleOnMesa, AFailedCompileRaisesTheClassNameAndLogAndAWarningFailsOnlyOnRequest)
{
  auto Program = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
  try {
    Program->CompileAndAttachShader<TQVRFragmentShaderHandle>("void main() { nonsense; }", false);
    ADD_FAILURE() << "compiled";
  } catch (const EQVRShader& E) {
    // Searching backwards from position 0 can match only at 0, so this tests that the message
    // starts with the class name. The next check requires some log text after it.
    EXPECT_EQ(E.Message().rfind("TQVRFragmentShaderHandle: ", 0), 0u) << E.Message();
    EXPECT_GT(E.Message().size(), strlen("TQVRFragmentShaderHandle: "));
  }
  // Mesa keeps no log for a shader it finds in its disk cache: a fresh comment forces a compile.
  const String Warns = "#extension GL_NO_SUCH_extension : warn\nvoid main() { gl_FragColor = vec4(1.0); }\n// " +
                       std::to_string(std::random_device()()) + "\n";
  // The same source is refused when warnings count as failures and accepted further down when they
  // do not. The refused shader must not stay attached.
  EXPECT_THROW(Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(Warns, true), EQVRShader);
  // Starts at -1 so that a query that writes nothing is not mistaken for a count of 0.
  GLint Attached = -1;
  glGetObjectParameterivARB(Program->Name(), GL_OBJECT_ATTACHED_OBJECTS_ARB, &Attached);
  EXPECT_EQ(Attached, 0);
  Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(Warns, false);
  glGetObjectParameterivARB(Program->Name(), GL_OBJECT_ATTACHED_OBJECTS_ARB, &Attached);
  EXPECT_EQ(Attached, 1);
  Program->CompileAndAttachShaderUntracked<TQVRVertexShaderHandle>("void main() { gl_Position = ftransform(); }",
                                                                   false);
  EXPECT_EQ(FContext->OwnedHandles().size(), 1u);
}

using TQVROcclusionQueryHandleOnMesa = TContextFixture;

TEST_F(TQVROcclusionQueryHandleOnMesa, CountsTheSamplesOfADrawnQuad)
{
  auto Query = TQVRContextHandle::CreateAllocated<TQVROcclusionQueryHandle>(true);
  glViewport(0, 0, 64, 64);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Query->BeginQuery();
  EXPECT_TRUE(Query->Active());
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 0);
  glVertex2f(-1, 0);
  glEnd();
  Query->EndQuery();
  // With the default matrices the quad spans -1 to 0 on both axes, a quarter of the 64 x 64
  // viewport: 32 x 32, or 1024 samples.
  EXPECT_EQ(Query->GetPassedSamples(), 32 * 32);
}

TEST_F(TQVROcclusionQueryHandleOnMesa, AVirtualHandleTakesItsNameFromItsEvents)
{
  TQVRVirtualHandle Handle;
  Cardinal Freed = 0;
  Handle.OnAllocate = [](TQVRVirtualHandle&, Cardinal& AName) { AName = 77; };
  Handle.OnFree = [&](TQVRVirtualHandle&, Cardinal& AName) { Freed = AName; };
  Handle.AllocateName();
  EXPECT_EQ(Handle.Name(), 77u);
  EXPECT_EQ(Handle.OwnerContext(), FContext.get());
  Handle.ReleaseName();
  EXPECT_EQ(Freed, 77u);
  TQVRVirtualHandle Empty;
  // CreateAllocated asks for a name at once, before an OnAllocate event can be set on the new
  // object, so it has to raise.
  EXPECT_THROW(TQVRContextHandle::CreateAllocated<TQVRVirtualHandle>(true), EQVRContext);
}

TEST(GLErrors, PendingErrorsAreDrainedNotRaisedWhileIgnored)
{
  auto C = NewHeadlessContext();
  C->Enter();
  // Not a capability GL knows, so the driver records an invalid enumerant error. While errors are
  // ignored, RaiseOnGLError must clear it without throwing.
  glEnable(0xFFFF);
  RaiseOnGLError();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  IgnoreGLErrors = false;
  glEnable(0xFFFF);
  try {
    RaiseOnGLError();
    ADD_FAILURE() << "not raised";
  } catch (const EOpenGLError& E) {
    EXPECT_EQ(E.Message(), "invalid enumerant");
  }
  // The flag is global, so it is set back for the tests that follow. The exception is caught
  // above, which lets control reach this line.
  IgnoreGLErrors = true;
  glEnable(0xFFFF);
  DrainGLErrors();
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  C->Leave();
}

TEST(TQVRContext, AWindowThatGoesFirstTakesItsContextWithIt)
{
  TGLPixelFormat Format;
  // Held by pointer so that the window can be destroyed while the context object lives on.
  auto Window = std::make_unique<TGLWindow>("goes first", 16, 16, Format, false);
  std::unique_ptr<TQVRContext> C = QVRContextManager()->NewContext();
  C->CreateForDC(static_cast<TGLSurface*>(Window.get()));
  C->Enter();
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  C->Leave();
  Window.reset();
  EXPECT_FALSE(C->IsValid());
  EXPECT_EQ(Texture->Name(), 0u);
  ExpectContextError([&] { C->Enter(); }, "Context not created");
}

TEST(TQVRContext, DestroyingAContextFreesAFrameBufferWithItsOwnRenderBuffer)
{
  auto C = NewHeadlessContext();
  C->Enter();
  auto Texture = TQVRContextHandle::CreateAllocated<TQVRTextureHandle>(true);
  glBindTexture(GL_TEXTURE_2D, Texture->Name());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  TQVRFBOHandle Fbo;
  Fbo.AttachTextureTarget(GL_TEXTURE_2D, Texture->Name(), 8, 8, nullptr, false);
  C->Leave();
  // The three are the texture, the frame buffer and the depth buffer that the frame buffer made
  // for itself.
  EXPECT_EQ(C->OwnedHandles().size(), 3u);
  TCountedCall<glDeleteRenderbuffersEXT> RenderBufferDeletes;
  C->DestroyRenderContext();
  // The depth buffer is on the context's list and also belongs to the frame buffer handle. Exactly
  // one call shows that the two paths do not both delete it.
  EXPECT_EQ(RenderBufferDeletes.Calls(), 1);
  EXPECT_EQ(Fbo.Name(), 0u);
  EXPECT_EQ(Fbo.RenderBuffer(), nullptr);
  EXPECT_TRUE(C->OwnedHandles().empty());
}
