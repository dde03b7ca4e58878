// memory_viewer_test.cpp - off-screen viewers: size rules, the lazily made context, copies of the
// frame into textures and a freed camera.
#include "qvrbase/scene/memory_viewer.h"

#include <gtest/gtest.h>

#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "scene_fixture.h"

TEST(TQVRMemoryViewer, SizesStayPositiveAndANewSizeReleasesTheContext)
{
  TQVRMemoryViewer Fresh(nullptr);
  EXPECT_EQ(Fresh.Width(), 256);
  EXPECT_EQ(Fresh.Height(), 256);

  TViewedScene V;
  V.Viewer.Render();
  TQVRContext* First = V.Viewer.Buffer()->RenderingContext();
  ASSERT_NE(First, nullptr);
  V.Viewer.Render();
  EXPECT_EQ(V.Viewer.Buffer()->RenderingContext(), First);   // made once
  EXPECT_EQ(V.Viewer.Buffer()->FrameCount(), 2);
  V.Viewer.SetWidth(0);
  EXPECT_EQ(V.Viewer.Width(), 1);
  EXPECT_FALSE(V.Viewer.Buffer()->HasContext());
  V.Viewer.SetWidth(32);
  V.Viewer.Render();
  EXPECT_EQ(V.Viewer.Buffer()->GetViewportWidth(), 32);
}

TEST(TQVRMemoryViewer, CopiesTheWholeFrameIntoATexture)
{
  TViewedScene V(32, 16);
  V.Viewer.Buffer()->SetBackgroundColor(0x00FF00);   // green
  V.Viewer.Render();
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRBlankImage");
  Texture.SetMinFilter(miLinear);
  V.Viewer.CopyBufferToTexture(&Texture);
  ASSERT_TRUE(Texture.IsHandleAllocated());
  TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  glBindTexture(GL_TEXTURE_2D, Texture.Handle()->Name());
  GLint Width = 0, Height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &Height);
  std::vector<Byte> Pixels(size_t(Width) * Height * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  Texture.FreeGLHandles();
  Context->Leave();
  EXPECT_EQ(Width, 32);
  EXPECT_EQ(Height, 16);
  EXPECT_EQ(Pixels[1], 255);
  EXPECT_EQ(Pixels[Pixels.size() - 3], 255);
  EXPECT_EQ(Pixels[0], 0);
}

TEST(TQVRMemoryViewer, AFreedCameraLeavesTheViewerWithoutOne)
{
  TViewedScene V;
  V.Viewer.Render();
  delete V.Camera;
  EXPECT_EQ(V.Viewer.Camera(), nullptr);
  V.Viewer.Render();   // without camera: nothing
  EXPECT_EQ(V.Viewer.Buffer()->FrameCount(), 1);
}
