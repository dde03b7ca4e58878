// memory_viewer_test.cpp - off-screen viewers: size rules, the lazily made context, copies of the
// frame into textures and captures, and a freed camera.
#include "qvrbase/scene/memory_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/filer.h"
#include "scene_fixture.h"

// The first Render makes the context and later ones keep it, so two frames share one pointer. The
// pointer in First is compared only before the resize, because a change of size drops that
// context.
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
  // A width of 0 is stored as 1. The change also releases the context, so the next Render has to
  // make another, and its viewport then takes the width of 32.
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
  // The texture's name means something only in the viewer's context, so the binding, the queries
  // and the freeing of the handle all happen between Enter and Leave.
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
  // With 32 by 16 pixels of 4 bytes the size is 2048, so index 2045 is 511 * 4 + 1, the green byte
  // of the last pixel. Together with Pixels[1] it shows that the copy reached both ends of the
  // frame.
  EXPECT_EQ(Pixels[Pixels.size() - 3], 255);
  EXPECT_EQ(Pixels[0], 0);
}

TEST(TQVRMemoryViewer, ACaptureHasTheTopRowFirstInBlueGreenRedOrderAndTheWidthDownToAMultipleOfFour)
{
  TViewedScene V(30, 16);
  V.Viewer.Render();
  // The upper half of the frame (rows 8-15 counted from the bottom) red, the lower half black.
  TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  glEnable(GL_SCISSOR_TEST);
  // The scissor box limits glClear to 8 rows starting at row 8. It is switched off again below so
  // that it cannot clip later drawing in this context.
  glScissor(0, 8, 30, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  Context->Leave();

  const std::unique_ptr<TBitmap> Bitmap = V.Viewer.Buffer()->CaptureBitmap();
  // 30 is not a multiple of four, so the capture drops the last two columns and keeps 28.
  ASSERT_EQ(Bitmap->Width(), 28);
  ASSERT_EQ(Bitmap->Height(), 16);
  ASSERT_EQ(Bitmap->PixelFormat(), pf32bit);
  // Rows 7 and 8 lie on either side of the colour edge. Bitmap row 7 is GL row 15 - 7 = 8, still
  // red, and bitmap row 8 is GL row 7, black.
  for (Integer Y : {0, 7, 8, 15}) {
    // Column 27 is the last of the 28 kept, so a wrong row stride would show here.
    const Byte* P = Bitmap->ScanLine(Y) + 27 * 4;
    const Byte Red = Y < 8 ? 255 : 0;
    EXPECT_EQ(P[0], 0) << "row " << Y;
    EXPECT_EQ(P[1], 0) << "row " << Y;
    EXPECT_EQ(P[2], Red) << "row " << Y;
  }
  // Into the caller's memory: the same bytes.
  std::vector<Byte> Own;
  EXPECT_TRUE(V.Viewer.Buffer()->CaptureInto([&Own](Integer AWidth, Integer AHeight) {
    // The filler 7 differs from the expected 0 and 255, so a byte the capture leaves unwritten
    // fails the comparison below.
    Own.assign(size_t(AWidth) * size_t(AHeight) * 4, 7);
    return Own.data();
  }));
  EXPECT_TRUE(std::equal(Own.begin(), Own.end(), Bitmap->ScanLine(0)));

  // Without a camera nothing is read: CaptureBitmap's pixels are zero, the width rounded up.
  V.Viewer.SetCamera(nullptr);
  EXPECT_FALSE(V.Viewer.Buffer()->CaptureInto([&Own](Integer, Integer) { return Own.data(); }));
  const std::unique_ptr<TBitmap> None = V.Viewer.Buffer()->CaptureBitmap();
  EXPECT_EQ(None->Width(), 32);
  // Bytes are unsigned, so a maximum of 0 proves that all 32 * 16 * 4 = 2048 of them are zero.
  EXPECT_EQ(*std::max_element(None->ScanLine(0), None->ScanLine(0) + 32 * 16 * 4), 0);
}

TEST(TQVRMemoryViewer, AFreedCameraLeavesTheViewerWithoutOne)
{
  TViewedScene V;
  V.Viewer.Render();
  // The viewer has to forget the camera when it is destroyed, or the next Render would follow a
  // dangling pointer. The frame count staying at 1 shows that this Render returned without
  // drawing.
  delete V.Camera;
  EXPECT_EQ(V.Viewer.Camera(), nullptr);
  V.Viewer.Render();   // without camera: nothing
  EXPECT_EQ(V.Viewer.Buffer()->FrameCount(), 1);
}

TEST(TQVRMemoryViewer, TheBufferSettingsTravelWithTheViewerAndOnlyWhereTheyDifferFromTheDefaults)
{
  TQVRMemoryViewer Viewer(nullptr);
  TQVRSceneBuffer* B = Viewer.Buffer();
  B->SetBackgroundColor(0x0000FF);
  B->SetContextOptions({roDoubleBuffer, roStencilBuffer});
  B->SetLighting(false);
  B->SetShadeModel(smFlat);
  B->AmbientColor()->SetRed(0.5f);
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Viewer);
  // Property names are written as plain text in the binary form.
  const String Text(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  for (const char* Written : {"Buffer.BackgroundColor", "Buffer.ContextOptions", "Buffer.Lighting", "Buffer.ShadeModel",
                              "Buffer.AmbientColor.Red"})
    EXPECT_NE(Text.find(Written), String::npos) << Written;
  // None of these was changed above, so finding one of the names would mean that defaults are
  // stored too.
  for (const char* Default : {"Buffer.FogEnvironment", "Buffer.DepthTest", "Buffer.DirectAntiAliasing", "Buffer.DrawState"})
    EXPECT_EQ(Text.find(Default), String::npos) << Default;

  // Writing left the position at the end of the stream, so it is rewound before reading. The
  // second viewer starts with default settings, so the values checked below can only come from the
  // stream.
  Stream.SetPosition(0);
  TQVRMemoryViewer Read(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Read);
  const TQVRSceneBuffer* R = Read.Buffer();
  EXPECT_EQ(R->BackgroundColor(), 0x0000FF);
  EXPECT_EQ(R->ContextOptions(), TContextOptions({roDoubleBuffer, roStencilBuffer}));
  EXPECT_FALSE(R->Lighting());
  EXPECT_EQ(R->ShadeModel(), smFlat);
  EXPECT_FLOAT_EQ(R->AmbientColor()->Red(), 0.5f);
}
