// font_bench.cpp - text on a headless Mesa context at 1024 x 768:
// - a frame of 2,000 bitmap-font characters (40 strings of 50) and 500 space-text characters (10
//   texts of 50, bitmap glyphs beyond code 255) against a bare loop that draws the same quads with
//   the same texture and calls the same lists at the same raster positions, in the same run;
// - the first draw of 500 distinct glyphs (lists made on demand) against FreeType rendering the same
//   glyphs alone.
// The counters give both rates and their ratio (engine time / bare time).
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <chrono>
#include <memory>
#include <vector>

#include "game/gui/bitmap_font.h"
#include "game/gui/space_text.h"
#include "game/gui/windows_font.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"

namespace {

using TBenchClock = std::chrono::steady_clock;

Double FontBenchSeconds(TBenchClock::time_point AStart)
{
  return std::chrono::duration<Double>(TBenchClock::now() - AStart).count();
}

constexpr Integer cBitmapStrings = 40, cSpaceTexts = 10, cLineChars = 50;

// A line of 50 Latin and Cyrillic letters, different for each line.
WideString FontBenchLine(Integer ALine)
{
  // The table holds 52 Latin and 25 Cyrillic letters. Count leaves out the closing zero of the
  // literal, so the modulus is 77 and the terminator can't be picked as a letter.
  static const char16_t Letters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C"
                                    u"\u043D\u043E\u043F\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448";
  constexpr Integer Count = Integer(std::size(Letters) - 1);
  WideString S;
  for (Integer I = 0; I < cLineChars; ++I)
    S.push_back(I % 7 == 6 ? u' ' : Letters[(ALine * 11 + I * 3) % Count]);
  return S;
}

struct TFontBenchScene
{
  TFontBenchScene()
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrtho2D);
    Viewer.SetWidth(1024);
    Viewer.SetHeight(768);
    Viewer.SetCamera(Camera);
  }
  void Frame()
  {
    Viewer.Render();
    Finish();
  }
  void Finish()
  {
    // glFinish acts on the current context, hence Enter and Leave around it. It blocks until all
    // issued drawing is done; without it a timing could stop while commands were still queued.
    TQVRContext& Context = *Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glFinish();
    Context.Leave();
  }
  // Members are destroyed in reverse order, so the viewer goes before the scene that holds the
  // camera it points to.
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
};

void BM_TextFrame(benchmark::State& AState)
{
  const auto System = TSystemFont::Create("DejaVu Sans", 0, -14);
  TQVRWindowsBitmapFont Font(nullptr);
  Font.Reset();
  String Chars;
  // The counter is an Integer because a char can't reach 256. The lines are narrowed by WideToAnsi
  // and looked up byte by byte, so the font gets all 224 codes from 32 to 255, the Cyrillic ones
  // included.
  for (Integer C = 32; C < 256; ++C)
    Chars.push_back(char(C));
  Font.BuildGlyphs(System.get(), Chars, 0, 0);
  Font.Finish();
  TFontBenchScene S;
  std::vector<String> Lines;
  for (Integer L = 0; L < cBitmapStrings; ++L) {
    Lines.push_back(WideToAnsi(FontBenchLine(L)));
    // Rows go down the window by 16 from y = 760; the last, L = 39, is at 760 - 624 = 136.
    const TVector4f Start{10, Single(760 - L * 16), 0, 1};
    auto* Draw = S.Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    // Lines is captured by reference and indexed when the frame renders, because the vector may
    // move its strings as it grows. L and Start are captured by value since they end with this
    // loop pass.
    Draw->OnRender = [&Font, &Lines, L, Start](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
      Font.RenderString(ARci, Lines[size_t(L)], nullptr, &Start, TVector4f{1, 1, 1, 1}, 0, 0);
    };
  }
  std::vector<TQVRSpaceText*> Texts;
  for (Integer T = 0; T < cSpaceTexts; ++T) {
    auto* Text = S.Scene.ObjectRoot()->AddNewChild<TQVRSpaceText>();
    Text->SetFontName("DejaVu Sans");
    Text->SetFontHeight(14);
    Text->SetCharacterRange(stcrUnicode);
    Text->SetCharacterRangeFirst(0x20);
    // The letters used end at U+0448, inside this range. A code outside it would be left out by
    // the InRange test in the bare loop.
    Text->SetCharacterRangeLast(0x44F);
    Text->SetWideText(FontBenchLine(100 + T));
    Text->Position()->SetPoint(600, Single(760 - T * 18), 0);
    Texts.push_back(Text);
  }
  S.Frame();                                   // uploads the atlas and makes the lists
  // The texture name and the font entries are read only after that first frame. A name of 0 is no
  // texture object, so the run stops here instead of timing blank frames.
  const Cardinal Texture = Font.Material()->GetTexture()->Handle()->Name();
  if (Texture == 0 || !Texts[0]->FontEntry())
    return AState.SkipWithError("the text did not render");

  // The same quads and lists without the engine around them.
  auto Bare = [&] {
    TQVRContext& Context = *S.Viewer.Buffer()->RenderingContext();
    Context.Enter();
    glViewport(0, 0, 1024, 768);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // One unit is one pixel with y growing upwards, so the positions given to the engine's objects
    // can be used here unchanged.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1024, 0, 768, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // All 40 strings share one texture, so a single glBegin block takes the 2,000 quads. No state
    // change or bind may be put between here and glEnd.
    glBegin(GL_QUADS);
    for (Integer L = 0; L < cBitmapStrings; ++L) {
      Single X = 10;
      const Single Y = Single(760 - L * 16);
      for (const char Ch : Lines[size_t(L)]) {
        const TQVRCharInfo& I = *Font.GetCharInfo(Byte(Ch));
        // OffsX and OffsY shift the quad from the pen position; OffsY is subtracted because y
        // grows upwards. Rect.X and Rect.Y belong to the top left corner, Rect.Z and Rect.W to the
        // bottom right.
        const Single Left = X + Single(I.OffsX), Top = Y - Single(I.OffsY);
        glTexCoord2f(I.Rect.X, I.Rect.Y);
        glVertex2f(Left, Top);
        glTexCoord2f(I.Rect.X, I.Rect.W);
        glVertex2f(Left, Top - Single(I.PixelH));
        glTexCoord2f(I.Rect.Z, I.Rect.W);
        glVertex2f(Left + Single(I.PixelW), Top - Single(I.PixelH));
        glTexCoord2f(I.Rect.Z, I.Rect.Y);
        glVertex2f(Left + Single(I.PixelW), Top);
        // The pen moves by Width plus the font's spacing, not by PixelW, the width of the quad
        // just drawn.
        X += Single(I.Width + Font.HSpace());
      }
    }
    glEnd();
    // Texturing must be off before the lists run, as bitmap pixels would otherwise be textured
    // too, with the one coordinate stored at the raster position.
    glDisable(GL_TEXTURE_2D);
    for (TQVRSpaceText* Text : Texts) {
      TFontEntry* E = Text->FontEntry();
      // The raster position is set once a text; the glyph lists move it on themselves. The drop of
      // 14 equals the font height set above.
      glRasterPos2f(Text->Position()->X(), Text->Position()->Y() - 14);
      // InRange comes first because it guards the index: with First at 0x20, 'a' (0x61) is entry
      // 65. Codes without a list are passed over.
      for (const char16_t C : Text->WideText())
        if (E->InRange(C) && E->CharHandles[size_t(C - E->First)])
          glCallList(E->CharHandles[size_t(C - E->First)]->Name());
    }
    glDisable(GL_BLEND);
    glFinish();
    Context.Leave();
  };
  Double Engine = 0, BareTime = 0;
  // Engine and bare frames alternate, so a change in machine speed touches both sums alike. Only
  // the engine's time is reported as the iteration time.
  for (auto _ : AState) {
    const auto Start = TBenchClock::now();
    S.Frame();
    const Double Frame = FontBenchSeconds(Start);
    const auto BareStart = TBenchClock::now();
    Bare();
    BareTime += FontBenchSeconds(BareStart);
    Engine += Frame;
    AState.SetIterationTime(Frame);
  }
  const Double Frames = Double(AState.iterations());
  // For example, 200 iterations with 2 s in Engine and 0.5 s in BareTime give 100 fps, 400 bare
  // fps and a ratio of 4.
  AState.counters["fps"] = Frames / Engine;
  AState.counters["bare_fps"] = Frames / BareTime;
  AState.counters["ratio"] = Engine / BareTime;
  AState.counters["chars"] = Double(cBitmapStrings + cSpaceTexts) * cLineChars;
}

// The first 500 codes from U+0021 that DejaVu Sans draws.
WideString FontBenchDistinctGlyphs(TSystemFont& AFont)
{
  WideString S;
  // The upper bound matches the last code, 0x1FFF, of the range set on the text below; change both
  // together. A font with too few glyphs yields a shorter string, which the caller rejects.
  for (char16_t C = 0x21; S.size() < 500 && C < 0x2000; ++C)
    if (AFont.HasGlyph(C))
      S.push_back(C);
  return S;
}

void BM_FirstDrawOfDistinctGlyphs(benchmark::State& AState)
{
  auto Probe = TSystemFont::Create("DejaVu Sans", 0, -14);
  const WideString Glyphs = FontBenchDistinctGlyphs(*Probe);
  if (Glyphs.size() != 500)
    return AState.SkipWithError("DejaVu Sans lacks 500 glyphs");
  TFontBenchScene S;
  Double Engine = 0, FreeTypeAlone = 0;
  for (auto _ : AState) {
    // Each iteration needs a new text: one kept from the last pass would have its lists ready, and
    // the frame would time a repeated draw. The setters run before the clock starts.
    auto* Text = S.Scene.ObjectRoot()->AddNewChild<TQVRSpaceText>();
    Text->SetFontName("DejaVu Sans");
    Text->SetFontHeight(14);
    Text->SetCharacterRange(stcrUnicode);
    Text->SetCharacterRangeFirst(0x20);
    Text->SetCharacterRangeLast(0x1FFF);
    Text->SetWideText(Glyphs);
    Text->Position()->SetPoint(-3000, 400, 0);   // drawn, mostly outside the window
    const auto Start = TBenchClock::now();
    S.Frame();
    const Double First = FontBenchSeconds(Start);
    delete Text;                                 // the entry and its lists go with the last text
    const auto AloneStart = TBenchClock::now();
    // Opening the font is inside the timed part, so FreeTypeAlone holds that cost as well as the
    // 500 renderings.
    const auto Font = TSystemFont::Create("DejaVu Sans", 0, -14);
    TSystemGlyphBitmap G;
    for (const char16_t C : Glyphs)
      Font->RenderGlyph(C, true, G);
    FreeTypeAlone += FontBenchSeconds(AloneStart);
    Engine += First;
    AState.SetIterationTime(First);
  }
  AState.counters["ratio"] = Engine / FreeTypeAlone;
  AState.counters["glyphs_per_s"] = 500 * Double(AState.iterations()) / Engine;
}

}  // namespace

// With manual time the minimum is filled by engine frames alone; the bare loops and setup lengthen
// the real run beyond it.
BENCHMARK(BM_TextFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
BENCHMARK(BM_FirstDrawOfDistinctGlyphs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));
