/*
 * Creates headless and window GL contexts and checks that they draw, share objects and track which
 * one is current. Drawing is proved by clearing to a colour and reading a pixel back, sharing by
 * asking one context about a texture made in another. TGLCalls looks up its functions by name and
 * is built here after a MakeCurrent; the tests then go on using the same pointers under other
 * contexts.
 */
#include "platform/gl/gl_platform.h"

#include <gtest/gtest.h>

namespace {

// The few GL calls these tests make, fetched through the layer under test.
struct TGLCalls
{
  void (*ClearColor)(float, float, float, float);
  void (*Clear)(unsigned);
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
  void (*GenTextures)(int, unsigned*);
  unsigned char (*IsTexture)(unsigned);
  void (*BindTexture)(unsigned, unsigned);
  void (*DeleteTextures)(int, const unsigned*);

  TGLCalls()
  {
    ClearColor = reinterpret_cast<decltype(ClearColor)>(GLPlatformGetProcAddress("glClearColor"));
    Clear = reinterpret_cast<decltype(Clear)>(GLPlatformGetProcAddress("glClear"));
    ReadPixels = reinterpret_cast<decltype(ReadPixels)>(GLPlatformGetProcAddress("glReadPixels"));
    GenTextures = reinterpret_cast<decltype(GenTextures)>(GLPlatformGetProcAddress("glGenTextures"));
    IsTexture = reinterpret_cast<decltype(IsTexture)>(GLPlatformGetProcAddress("glIsTexture"));
    BindTexture = reinterpret_cast<decltype(BindTexture)>(GLPlatformGetProcAddress("glBindTexture"));
    DeleteTextures = reinterpret_cast<decltype(DeleteTextures)>(GLPlatformGetProcAddress("glDeleteTextures"));
  }

  // Clears to the colour and returns the red and alpha bytes of the lower left pixel.
  std::pair<int, int> ClearAndRead(float ARed, float AAlpha)
  {
    ClearColor(ARed, 0, 0, AAlpha);
    Clear(0x4000);
    // A channel of 1.0 comes back as the byte 255 and 0.0 as 0.
    unsigned char Pixel[4] = {};
    ReadPixels(0, 0, 1, 1, 0x1908, 0x1401, Pixel);
    return {Pixel[0], Pixel[3]};
  }

  unsigned NewTexture()
  {
    unsigned Name = 0;
    GenTextures(1, &Name);
    // GenTextures only reserves a name; IsTexture answers true once the name has been bound, so
    // the bind is needed. It leaves the texture bound in the current context.
    BindTexture(0x0DE1, Name);
    return Name;
  }
};

TGLPixelFormat DepthFormat()
{
  TGLPixelFormat F;
  F.AlphaBits = 8;
  F.DepthBits = 24;
  F.StencilBits = 8;
  return F;
}

}  // namespace

TEST(TGLPlatformContext, AHeadlessContextRendersIntoItsPbuffer)
{
  auto C = CreateHeadlessGLContext(DepthFormat(), 32, 16);
  EXPECT_EQ(C->Kind(), TGLContextKind::Headless);
  EXPECT_EQ(C->Width(), 32);
  EXPECT_EQ(C->Height(), 16);
  ASSERT_TRUE(C->MakeCurrent());
  EXPECT_EQ(TGLPlatformContext::Current(), C.get());
  TGLCalls GL;
  EXPECT_EQ(GL.ClearAndRead(1.0f, 1.0f), std::make_pair(255, 255));
  // The second clear, with red at 0, shows that the first 255 was not simply left in the buffer.
  EXPECT_EQ(GL.ClearAndRead(0.0f, 1.0f), std::make_pair(0, 255));
  ASSERT_TRUE(C->ReleaseCurrent());
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
}

TEST(TGLPlatformContext, HeadlessContextsShareTheirObjectsAndCreationKeepsTheCurrentContext)
{
  auto A = CreateHeadlessGLContext(DepthFormat(), 8, 8);
  ASSERT_TRUE(A->MakeCurrent());
  TGLCalls GL;
  const unsigned Texture = GL.NewTexture();
  // A surfaceless context renders only into frame buffer objects, but sees the same objects.
  auto B = CreateHeadlessGLContext(TGLPixelFormat(), 0, 0);
  // Creating B must not take the current place away from A.
  EXPECT_EQ(TGLPlatformContext::Current(), A.get());
  EXPECT_TRUE(A->SharesWith(*B));
  ASSERT_TRUE(B->MakeCurrent());
  EXPECT_TRUE(GL.IsTexture(Texture));
  GL.DeleteTextures(1, &Texture);
  ASSERT_TRUE(A->MakeCurrent());
  // Deleted through B, the name is gone for A too, even though A still has the texture bound.
  EXPECT_FALSE(GL.IsTexture(Texture));
  A->ReleaseCurrent();
}

TEST(TGLPlatformContext, DestroyingTheCurrentContextLeavesNoneCurrent)
{
  auto C = CreateHeadlessGLContext(TGLPixelFormat(), 4, 4);
  ASSERT_TRUE(C->MakeCurrent());
  // Current must become null here rather than keep pointing at the destroyed object.
  C.reset();
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
}

TEST(TGLPlatformContext, HeadlessContextsNameTheWindowSystemExtensionsTheyStandFor)
{
  auto C = CreateHeadlessGLContext(TGLPixelFormat(), 4, 4);
  const String Words = C->ExtensionString();
  // The trailing space makes this match the end of a word in the list, not the start of a longer
  // name.
  EXPECT_NE(Words.find("WGL_ARB_pbuffer "), String::npos);
  EXPECT_NE(Words.find("WGL_ARB_extensions_string"), String::npos);
  EXPECT_EQ(Words.find("WGL_EXT_swap_control"), String::npos);
}

TEST(TGLPlatformContext, ARequestWithMoreDepthThanAnyConfigurationFallsBack)
{
  TGLPixelFormat F;
  F.DepthBits = 32;
  F.Samples = 16;
  auto C = CreateHeadlessGLContext(F, 4, 4);
  // Only a nonzero pixel format is asked for; which configuration the request fell back to is left
  // open.
  EXPECT_NE(C->PixelFormat(), 0);
}

TEST(TGLWindow, AnSDLWindowGetsAContextThatRendersAndSharesWithOtherWindows)
{
  TGLPixelFormat F = DepthFormat();
  F.DoubleBuffered = true;
  TGLWindow W1("first", 40, 30, F, false);
  TGLWindow W2("second", 20, 10, F, false);
  EXPECT_EQ(W1.Width(), 40);
  auto C1 = CreateWindowGLContext(W1);
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
  auto C2 = CreateWindowGLContext(W2);
  EXPECT_EQ(C1->Kind(), TGLContextKind::Window);
  EXPECT_NE(C1->ExtensionString().find("WGL_EXT_swap_control"), String::npos);
  ASSERT_TRUE(C1->MakeCurrent());
  TGLCalls GL;
  // The pixel is read before SwapBuffers, because the back buffer's content is undefined after a
  // swap.
  EXPECT_EQ(GL.ClearAndRead(1.0f, 1.0f), std::make_pair(255, 255));
  const unsigned Texture = GL.NewTexture();
  EXPECT_TRUE(C1->SetSwapInterval(0));
  EXPECT_EQ(C1->SwapInterval(), 0);
  C1->SwapBuffers();
  ASSERT_TRUE(C2->MakeCurrent());
  EXPECT_TRUE(GL.IsTexture(Texture));
  // Switching between the two kinds on one thread keeps each usable.
  auto H = CreateHeadlessGLContext(DepthFormat(), 4, 4);
  ASSERT_TRUE(H->MakeCurrent());
  // H does not share with C2, so the texture is looked up again only after C2 is current.
  EXPECT_FALSE(H->SharesWith(*C2));
  ASSERT_TRUE(C2->MakeCurrent());
  EXPECT_TRUE(GL.IsTexture(Texture));
  C2->ReleaseCurrent();
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
}

TEST(TGLWindow, AContextWhoseWindowIsGoneFailsToBecomeCurrent)
{
  auto Window = std::make_unique<TGLWindow>("gone", 8, 8, TGLPixelFormat(), false);
  auto C = CreateWindowGLContext(*Window);
  ASSERT_TRUE(C->MakeCurrent());
  // The window dies before its context. That must clear the current context, and a later
  // MakeCurrent has to fail with a message instead of using the dead window.
  Window.reset();
  EXPECT_EQ(TGLPlatformContext::Current(), nullptr);
  EXPECT_FALSE(C->MakeCurrent());
  EXPECT_EQ(GLPlatformLastError(), "The window of the context is gone");
}
