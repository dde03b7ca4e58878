// gui_bench.cpp - a GUI frame on a headless Mesa context at 1024 x 768: 500 image controls of four
// library materials, each captioned with four bitmap-font characters (2,000 in all), under one
// panel drawn Instanced (the images in one batch a material) and not, against a bare loop of
// immediate-mode calls that draws the same caption and image quads with the same textures in the
// same run. The counters give both rates and the ratio engine time / bare time.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>
#include <memory>
#include <vector>

#include "game/gui/gui_base.h"
#include "game/gui/windows_font.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"

namespace {

using TGuiBenchClock = std::chrono::steady_clock;

// The grid makes 25 * 20 = 500 controls and fits the window: the last column ends at 4 + 24 * 40 +
// 36 = 1000 of 1024, the last row at 4 + 19 * 38 + 36 = 762 of 768.
constexpr Integer cGuiBenchColumns = 25, cGuiBenchRows = 20, cGuiBenchMaterials = 4;
constexpr Integer cGuiBenchCellW = 40, cGuiBenchCellH = 38, cGuiBenchImageW = 36, cGuiBenchImageH = 20;

Double GuiBenchSeconds(TGuiBenchClock::time_point AStart)
{
  return std::chrono::duration<Double>(TGuiBenchClock::now() - AStart).count();
}

// Frame and Bare each time themselves and return seconds, so a caller can alternate them on one
// context. Images holds plain pointers to controls that live under Panel, in the order they were
// made.
struct TGuiBenchScene
{
  TGuiBenchScene()
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrtho2D);
    Viewer.SetWidth(1024);
    Viewer.SetHeight(768);
    Viewer.SetCamera(Camera);
    System = TSystemFont::Create("DejaVu Sans", 0, -14);
    Font.Reset();
    String Chars;
    for (Integer C = 32; C < 127; ++C)
      Chars.push_back(char(C));
    Font.BuildGlyphs(System.get(), Chars, 0, 0);
    Font.Finish();
    for (Integer M = 0; M < cGuiBenchMaterials; ++M) {
      TBitmap Picture(32, 32);
      // X ^ Y runs from 0 to 31 and adds an equal amount to each colour byte. The largest value,
      // for M = 3, is 0xB06058 + 0x1F1F1F = 0xCF7F77, so no byte carries into the next.
      for (Integer Y = 0; Y < 32; ++Y)
        for (Integer X = 0; X < 32; ++X)
          Picture.SetPixel(X, Y, TColor(0x203040 + M * 0x301008 + (X ^ Y) * 0x010101));
      TQVRLibMaterial* L = Library.CreateBitmapMaterial("image" + std::to_string(M), &Picture);
      L->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting) | MaterialOptionBit(moIgnoreFog));
    }
    Panel = Scene.ObjectRoot()->AddNewChild<TQVRDummyGuiControl>();
    Panel->SetWidth(1024);
    Panel->SetHeight(768);
    for (Integer R = 0; R < cGuiBenchRows; ++R)
      for (Integer C = 0; C < cGuiBenchColumns; ++C) {
        auto* Image = Panel->AddNewChild<TQVRImageGuiControl>();
        Image->SetPositionX(4 + C * cGuiBenchCellW);
        Image->SetPositionY(4 + R * cGuiBenchCellH);
        Image->SetDrawnWidth(cGuiBenchImageW);
        Image->SetDrawnHeight(cGuiBenchImageH);
        Image->SetWidth(cGuiBenchImageW);
        // The control is 36 high but its picture only 20, which leaves 16 pixels below it for the
        // caption aligned to the bottom.
        Image->SetHeight(cGuiBenchCellH - 2);
        Image->SetMaterialLibrary(&Library);
        // Neighbours in a row and in a column get different materials, so drawing in child order
        // would switch texture at each image. Each material gets 125 images.
        Image->SetLibMaterialName("image" + std::to_string((R + C) % cGuiBenchMaterials));
        Image->SetFont(&Font);
        // Row 2, column 13 gives "Cn32". All characters made this way lie within the codes 32 to
        // 126 built into the font.
        Image->SetCaption(String{char('A' + R), char('a' + C % 26), char('0' + C % 10), char('0' + R % 10)});
        Image->SetTextVAlign(valBottom);
        Images.push_back(Image);
      }
  }
  // The controls point to Font and Library, which are destroyed before Scene because they are
  // declared after it. Freeing the children here, while all members still exist, keeps a control
  // from outliving what it uses.
  ~TGuiBenchScene() { Scene.ObjectRoot()->FreeChildren(); }

  void Finish()
  {
    TQVRContext& Context = *Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glFinish();
    Context.Leave();
  }
  Double Frame()
  {
    // The clock covers both the render call and the wait for its drawing to finish; Bare ends with
    // glFinish for the same reason.
    const auto Start = TGuiBenchClock::now();
    Viewer.Render();
    Finish();
    return GuiBenchSeconds(Start);
  }

  // The same quads with the same textures, drawn by hand: one block a caption, one a material.
  Double Bare()
  {
    const auto Start = TGuiBenchClock::now();
    TQVRContext& Context = *Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glViewport(0, 0, 1024, 768);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 0, 768, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // All quads lie at z = 0, so a depth test could reject one that overlaps an earlier quad. With
    // it off, later quads simply cover earlier ones.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, Font.Material()->GetTexture()->Handle()->Name());
    // The colour is set because one left by the engine's frame could tint the textures.
    glColor4f(1, 1, 1, 1);
    for (const TQVRImageGuiControl* Image : Images) {
      // Control positions count down from the top, GL's y up from the bottom. In row 0 the
      // control's lower edge is at 768 - 4 - 36 = 728; adding the character height gives the level
      // from which the glyph offsets are taken.
      const Single Bottom = Single(768 - Image->PositionY() - (cGuiBenchCellH - 2) + Font.CharHeight());
      Single X = Single(Image->PositionX());
      glBegin(GL_QUADS);
      for (const char Ch : Image->Caption()) {
        const TQVRCharInfo& I = *Font.GetCharInfo(Byte(Ch));
        const Single L = X + Single(I.OffsX), T = Bottom - Single(I.OffsY);
        glTexCoord2f(I.Rect.X, I.Rect.Y);
        glVertex2f(L, T);
        glTexCoord2f(I.Rect.X, I.Rect.W);
        glVertex2f(L, T - Single(I.PixelH));
        glTexCoord2f(I.Rect.Z, I.Rect.W);
        glVertex2f(L + Single(I.PixelW), T - Single(I.PixelH));
        glTexCoord2f(I.Rect.Z, I.Rect.Y);
        glVertex2f(L + Single(I.PixelW), T);
        X += Single(I.Width + Font.HSpace());
      }
      glEnd();
    }
    // The bind has to come before glBegin, so images are gathered by material: four passes over
    // the 500 controls, each drawing those whose library material is the current one.
    for (Integer M = 0; M < cGuiBenchMaterials; ++M) {
      glBindTexture(GL_TEXTURE_2D, Library.Materials()->GetItem(M)->Material()->GetTexture()->Handle()->Name());
      glBegin(GL_QUADS);
      for (const TQVRImageGuiControl* Image : Images) {
        if (Image->LibMaterial() != Library.Materials()->GetItem(M))
          continue;
        const Single L = Single(Image->PositionX()), T = Single(768 - Image->PositionY());
        // The second coordinate goes from 0 at the top edge to -1 at the bottom. With repeating
        // textures that span covers the picture exactly once.
        glTexCoord2f(0, 0);
        glVertex2f(L, T);
        glTexCoord2f(0, -1);
        glVertex2f(L, T - cGuiBenchImageH);
        glTexCoord2f(1, -1);
        glVertex2f(L + cGuiBenchImageW, T - cGuiBenchImageH);
        glTexCoord2f(1, 0);
        glVertex2f(L + cGuiBenchImageW, T);
      }
      glEnd();
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    Context.Leave();
    return GuiBenchSeconds(Start);
  }

  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
  std::unique_ptr<TSystemFont> System;
  TQVRWindowsBitmapFont Font{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TQVRDummyGuiControl* Panel = nullptr;
  std::vector<TQVRImageGuiControl*> Images;
};

void GuiBenchFrame(benchmark::State& AState, bool AInstanced)
{
  TGuiBenchScene S;
  // This switch is the only difference between the two benchmarks; scene, checks and counters are
  // shared.
  S.Panel->SetInstanced(AInstanced);
  S.Frame();                                    // uploads the textures
  // One frame is counted after the uploads, then counting is turned off so that the timed frames
  // don't carry its cost.
  SetGLDrawCallCounting(true);
  S.Frame();
  const Cardinal Calls = GLDrawCallCount();
  SetGLDrawCallCounting(false);
  // The floor is 20 * 25 = 500 calls, one a control. It also holds for the instanced run, where
  // batched images add only a few calls and the captions must make up the number.
  if (S.Font.Material()->GetTexture()->Handle()->Name() == 0 || Calls < cGuiBenchRows * cGuiBenchColumns)
    return AState.SkipWithError("the GUI did not render");
  Double Engine = 0, Bare = 0;
  for (auto _ : AState) {
    const Double Frame = S.Frame();
    // Bare runs after the engine's frame has finished, so neither timing includes drawing left
    // over from the other.
    Bare += S.Bare();
    Engine += Frame;
    AState.SetIterationTime(Frame);
  }
  const Double Frames = Double(AState.iterations());
  AState.counters["fps"] = Frames / Engine;
  AState.counters["bare_fps"] = Frames / Bare;
  AState.counters["ratio"] = Engine / Bare;
  // This is the count from the single frame before the loop, not an average over the timed ones.
  AState.counters["draw_calls"] = Double(Calls);
}

void BM_GuiFrameInstanced(benchmark::State& AState) { GuiBenchFrame(AState, true); }
void BM_GuiFrameNotInstanced(benchmark::State& AState) { GuiBenchFrame(AState, false); }

}  // namespace

// The 2.0 passed here is weighed against the times given to SetIterationTime, which leave out the
// bare loop.
BENCHMARK(BM_GuiFrameInstanced)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(BM_GuiFrameNotInstanced)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
