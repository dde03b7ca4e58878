// The pseudo-HDR window's live preset change (the current preset's blur opacity typed, the chain
// given the preset again, one frame of the new map drawn off screen at 512 x 512) beside the same
// frame with the chain unchanged; and the custom shader window's Apply of a 200-line fragment
// program (compiled, linked and made the shader's, the view invalidated) beside a bare compile and
// link of the same texts into a program handle. Same run, same context, the sample project.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <QLineEdit>
#include <QListWidget>

#include "editor/environment/phdr_forms.h"
#include "editor/environment/shader_forms.h"
#include "editor/shell/code_view.h"
#include "editor_bench_folder.h"
#include "game/project/map.h"
#include "game/render/light_shader.h"
#include "game/render/phdr.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/format.h"

namespace {

struct TShaderWindowsBench
{
  TShaderWindowsBench()
  {
    Form = MakeEditorBenchForm(512, 512);
    TXProject& P = *Form->Project();
    P.RenderTree()->SetHDRType(htPseudoHDR);
    Presets = P.Map()->PHDRCollection();
    Presets->SetCurrentHDRIndex(0);
    PHDR = GetPHDRForm();
    PHDR->SetPHDRCollection(Presets);
    PHDR->ListBoxHDRs->setCurrentRow(0);
    emit PHDR->ListBoxHDRs->itemClicked(PHDR->ListBoxHDRs->item(0));
    Shader = GetCustomShaderForm();
    Shader->SetCustomShader(&P.RenderTree()->LightShader()->Set20().Default);
    Vertex = ReadShaderProgramFile(".\\data\\shaders\\glsl\\sample.vp.glsl");
  }
  ~TShaderWindowsBench()
  {
    FreePHDRForms();
    FreeShaderForms();
    Form.reset();
  }
  TXViewer* Viewer() const { return Form->Project()->Viewer(); }
  void Frame()
  {
    Viewer()->Render();
    glFinish();
  }
  // 200 lines; ASalt makes each text new, so that no driver cache answers.
  static String Fragment(Integer ASalt)
  {
    String Text = "varying vec4 Lit;\nvoid main()\n{\n  vec3 C = Lit.rgb;\n";
    for (Integer I = 0; I < 195; ++I)
      Text += Format("  C = C * 0.999 + vec3(%d.0, %d.0, 0.5) * 0.0001;\n", (I * 7 + ASalt) % 97, (I * 3 + ASalt) % 89);
    return Text + "  gl_FragColor = vec4(C, 1.0);\n}\n";
  }

  TEditorBenchFolder Folder{"tervane-shader-windows-bench"};   // made first, gone last
  std::unique_ptr<TMainForm> Form;
  TXPHDRCollection* Presets = nullptr;
  TPHDRForm* PHDR = nullptr;
  TCustomShaderForm* Shader = nullptr;
  String Vertex;
  Integer Salt = 0;
};

TShaderWindowsBench& Bench()
{
  static TShaderWindowsBench B;
  return B;
}

void BM_PHDRPresetChangeAndFrame(benchmark::State& AState)
{
  TShaderWindowsBench& B = Bench();
  B.Frame();
  if (!B.Presets->HDR()->Enabled()) {
    AState.SkipWithError("pseudo-HDR is not running");
    return;
  }
  bool Odd = false;
  for (auto _ : AState) {
    B.PHDR->TrackEdits[0]->setText(Odd ? "101" : "100");
    Odd = !Odd;
    B.Frame();
  }
  AState.counters["opacity"] = B.Presets->HDR()->ToneMapShader()->ToneBlurOpacity;
}

void BM_PHDRFrameUnchanged(benchmark::State& AState)
{
  TShaderWindowsBench& B = Bench();
  B.Frame();
  for (auto _ : AState)
    B.Frame();
}

void BM_CustomShaderApply(benchmark::State& AState)
{
  TShaderWindowsBench& B = Bench();
  B.Shader->EditVertexProgram->SetEngineText(B.Vertex);
  for (auto _ : AState) {
    AState.PauseTiming();
    B.Shader->EditFragmentProgram->SetEngineText(B.Fragment(++B.Salt));
    AState.ResumeTiming();
    B.Shader->MenuApplyClick();
  }
}

void BM_BareProgramCompile(benchmark::State& AState)
{
  TShaderWindowsBench& B = Bench();
  TQVRContext* Context = B.Viewer()->Buffer()->RenderingContext();
  Context->Enter();
  for (auto _ : AState) {
    AState.PauseTiming();
    const String Fragment = B.Fragment(++B.Salt);
    AState.ResumeTiming();
    TQVRProgramHandle Program;
    Program.AllocateName();
    Program.CompileAndAttachShader<TQVRVertexShaderHandle>(B.Vertex, false);
    Program.CompileAndAttachShader<TQVRFragmentShaderHandle>(Fragment, false);
    if (!Program.LinkProgram())
      AState.SkipWithError("the program does not link");
    Program.ReleaseName();
  }
  Context->Leave();
}

}  // namespace

// Wall time: the GPU work (llvmpipe's threads) is the point.
BENCHMARK(BM_PHDRPresetChangeAndFrame)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_PHDRFrameUnchanged)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_CustomShaderApply)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
BENCHMARK(BM_BareProgramCompile)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0))->UseRealTime();
