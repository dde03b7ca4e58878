// The editor's project tools: frame capture of a 1024 x 768 view written as JPEG files (a step of
// the clock, the frame drawn, read back, converted, encoded and written) beside the bare work of
// the same frames (drawn, read back, encoded into memory); and a 224-character font atlas built at
// 16 x 20 cells beside rasterising the same glyphs without placing them.
// The program folder is the source tree's; capture writes into a temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "editor/shell/capture_form.h"
#include "editor/shell/main_form.h"
#include "editor_bench_folder.h"
#include "game/gui/windows_font.h"
#include "game/project/project.h"
#include "platform/paths.h"
#include "platform/system_fonts.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/streams.h"

namespace {

TEditorBenchFolder& ProjectBenchFolder()
{
  static TEditorBenchFolder Folder("tervane-project-bench");
  return Folder;
}

TMainForm& ProjectBenchForm()
{
  ProjectBenchFolder();
  static std::unique_ptr<TMainForm> Form = MakeEditorBenchForm(1024, 768);
  return *Form;
}

void BM_CaptureJpeg1024x768(benchmark::State& AState)
{
  TMainForm& Form = ProjectBenchForm();
  TXProject* Project = Form.Project();
  TFormCapture Capture(Project);
  const std::filesystem::path Root = ProjectBenchFolder().Documents / "capturings";
  std::filesystem::create_directories(Root);
  Capture.SetRoot(NativeToEngineName(Root.string()));
  Capture.SpeedButtonCaptureStartClick();
  Double Time = 1;
  const auto Step = [&] {
    Time += 0.04;
    Project->Cadencer()->AdvanceSubscribers({0.04, Time});
  };
  Step();
  TJPEGImage First;
  if (Capture.FrameNumber() != 1 || Capture.State() != cCaptureRunning) {
    AState.SkipWithError("no frame was written");
    return;
  }
  First.LoadFromFile(ResolvePath(Capture.CaptureFolder() + "00000001.jpg", paAny));
  if (First.Width() != 1024 || First.Height() != 768) {
    AState.SkipWithError("the frame is not 1024 x 768");
    return;
  }
  for (auto _ : AState)
    Step();
  Capture.SpeedButtonCaptureStartClick();
  AState.SetItemsProcessed(AState.iterations());
  AState.counters["frames/s"] = benchmark::Counter(Double(AState.iterations()), benchmark::Counter::kIsRate);
  std::filesystem::remove_all(Root);
}
BENCHMARK(BM_CaptureJpeg1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same frame drawn, read back and encoded as JPEG of quality 100 into memory.
void BM_CaptureBareReadAndEncode1024x768(benchmark::State& AState)
{
  TMainForm& Form = ProjectBenchForm();
  TQVRSceneBuffer* Buffer = Form.Project()->Viewer()->Buffer();
  TJPEGImage Jpeg;
  Jpeg.SetCompressionQuality(100);
  TBitmap Frame(0, 0, pf32bit);
  for (auto _ : AState) {
    Form.Project()->Viewer()->Render(nullptr);
    const std::unique_ptr<TQVRBitmap32> Pixels = Buffer->CaptureBitmap32();
    Pixels->ToBitmap(&Frame);
    Jpeg.Assign(&Frame);
    TMemoryStream Stream;
    Jpeg.SaveToStream(&Stream);
    benchmark::DoNotOptimize(Stream.Size());
  }
  AState.SetItemsProcessed(AState.iterations());
  AState.counters["frames/s"] = benchmark::Counter(Double(AState.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureBareReadAndEncode1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

String AtlasBenchChars()
{
  String Chars;
  for (Integer C = 32; C < 256; ++C)
    Chars.push_back(char(C));
  return Chars;
}

void BM_AtlasBuild224At16x20(benchmark::State& AState)
{
  const auto System = TSystemFont::Create("DejaVu Sans", 0, -16);
  const String Chars = AtlasBenchChars();
  Integer Placed = 0;
  for (auto _ : AState) {
    TQVRWindowsBitmapFont Font(nullptr);
    Font.SetCharCount(256);
    Font.Reset();
    Font.BuildGlyphs(System.get(), Chars, 20, 16);
    Placed = 0;
    for (const char C : Chars)
      Placed += Font.GetCharWidth(Byte(C)) > 0;
    benchmark::DoNotOptimize(Font.Atlas());
  }
  if (Placed < 200)
    AState.SkipWithError("the atlas lacks glyphs");
  AState.SetItemsProcessed(AState.iterations() * Integer(Chars.size()));
}
BENCHMARK(BM_AtlasBuild224At16x20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same glyphs measured and rasterised, not placed.
void BM_AtlasRasteriseOnly224(benchmark::State& AState)
{
  const auto System = TSystemFont::Create("DejaVu Sans", 0, -16);
  const String Chars = AtlasBenchChars();
  TSystemGlyphBitmap Glyph;
  for (auto _ : AState) {
    Integer Ink = 0;
    for (const char C : Chars) {
      const char32_t Code = char32_t(AnsiCharToWide(C));
      Ink += System->Advance(Code);
      if (System->RenderGlyph(Code, false, Glyph))
        Ink += Glyph.Width;
    }
    benchmark::DoNotOptimize(Ink);
  }
  AState.SetItemsProcessed(AState.iterations() * Integer(Chars.size()));
}
BENCHMARK(BM_AtlasRasteriseOnly224)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
