// The environment's material library window (Qt offscreen, GL through a headless Mesa context):
// binding it to a library of 2,000 materials, beside a bare QListWidget filled with the same 2,000
// names; and "Reload" of 200 textured materials with their next use (every picture read from its
// file and uploaded again), beside reading the same 200 pictures through TQVRGraphicFormats alone.
// The pictures (64 x 64 BMP, mipmapped as library materials are) lie in a temporary program folder
// of the run's own. Under Mesa's software rasterizer the upload's mipmaps cost thread hand-offs of
// its own; LP_NUM_THREADS=0 shows the work without them.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

#include <filesystem>
#include <memory>

#include "../bench_gl.h"
#include "editor/environment/material_library_forms.h"
#include "editor_bench_folder.h"
#include "forms/convert.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

constexpr Integer cListed = 2000, cTextured = 200, cSide = 64;

struct TMaterialLibraryBench
{
  TMaterialLibraryBench()
  {
    Pictures = Folder.Documents / "program";
    std::filesystem::create_directories(Pictures / "pictures");
    SetNativeProgramFolder(Pictures.string());
    for (Integer I = 0; I < cListed; ++I)
      Listed.Materials()->Add()->SetName("Material_" + IntToStr(I));
    for (Integer I = 0; I < cTextured; ++I) {
      TBitmap Picture(cSide, cSide);
      for (Integer Y = 0; Y < cSide; ++Y)
        for (Integer X = 0; X < cSide; ++X)
          Picture.SetPixel(X, Y, TColor((X * 4 + I) & 0xFF) | TColor(((Y * 4) & 0xFF) << 8) | TColor((I & 0xFF) << 16));
      const String Name = Format("pictures\\picture%d.bmp", I);
      Picture.SaveToFile((Pictures / "pictures" / Format("picture%d.bmp", I)).string());
      Names.push_back(".\\" + Name);
      Textured.CreateTextureMaterial("Textured_" + IntToStr(I), Names.back(), false);
    }
  }
  ~TMaterialLibraryBench() { SetNativeProgramFolder(TERVANE_SOURCE_DIR); }
  TEditorBenchFolder Folder{"tervane-material-library-bench"};   // made first, gone last
  std::filesystem::path Pictures;
  std::vector<String> Names;
  TQVRMaterialLibrary Listed{nullptr};
  TQVRMaterialLibrary Textured{nullptr};
};

TMaterialLibraryBench& MaterialLibraryBench()
{
  static TMaterialLibraryBench Bench;
  return Bench;
}

void BM_MaterialLibraryWindowBind2000(benchmark::State& AState)
{
  TMaterialLibraryBench& B = MaterialLibraryBench();
  TFormQVRMaterialLibrary* Form = GetFormQVRMaterialLibrary();
  for (auto _ : AState) {
    Form->SetClassMaterialLibrary(&B.Listed);
    benchmark::DoNotOptimize(Form->ListBoxMaterials->count());
  }
  if (Form->ListBoxMaterials->count() != cListed || Form->ComboBoxAssign->count() != cListed)
    AState.SkipWithError("the list does not hold every material");
  AState.SetItemsProcessed(AState.iterations() * cListed);
}
BENCHMARK(BM_MaterialLibraryWindowBind2000)->Unit(benchmark::kMillisecond);

void BM_MaterialLibraryBareListFill2000(benchmark::State& AState)
{
  TMaterialLibraryBench& B = MaterialLibraryBench();
  QListWidget List;
  for (auto _ : AState) {
    QStringList Names;
    for (Integer I = 0; I < B.Listed.Materials()->Count(); ++I)
      Names << AnsiToQString(B.Listed.Materials()->GetItem(I)->Name());
    List.clear();
    List.addItems(Names);
    benchmark::DoNotOptimize(List.count());
  }
  AState.SetItemsProcessed(AState.iterations() * cListed);
}
BENCHMARK(BM_MaterialLibraryBareListFill2000)->Unit(benchmark::kMillisecond);

void BM_MaterialLibraryReload200AndUseAgain(benchmark::State& AState)
{
  TMaterialLibraryBench& B = MaterialLibraryBench();
  if (!BenchGLContext()) {
    AState.SkipWithError("no GL context");
    return;
  }
  TFormQVRMaterialLibrary* Form = GetFormQVRMaterialLibrary();
  Form->SetClassMaterialLibrary(&B.Textured);
  Form->ListBoxMaterials->selectAll();
  TQVRLibMaterials& All = *B.Textured.Materials();
  for (Integer I = 0; I < All.Count(); ++I)
    All.GetItem(I)->Material()->GetTexture()->GetHandle();
  for (auto _ : AState) {
    Form->ButtonReloadClick();
    for (Integer I = 0; I < All.Count(); ++I)
      benchmark::DoNotOptimize(All.GetItem(I)->Material()->GetTexture()->GetHandle());
  }
  GLint Width = 0;
  glBindTexture(GL_TEXTURE_2D, All.GetItem(cTextured - 1)->Material()->GetTexture()->GetHandle());
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &Width);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (Width != cSide)
    AState.SkipWithError("the last texture was not uploaded again from its picture");
  AState.SetItemsProcessed(AState.iterations() * cTextured);
}
BENCHMARK(BM_MaterialLibraryReload200AndUseAgain)->Unit(benchmark::kMillisecond);

void BM_MaterialLibraryLoadPicture200(benchmark::State& AState)
{
  TMaterialLibraryBench& B = MaterialLibraryBench();
  for (auto _ : AState)
    for (const String& Name : B.Names) {
      TPicture Picture;
      TQVRGraphicFormats::LoadPicture(Name, &Picture);
      benchmark::DoNotOptimize(Picture.Width());
    }
  TPicture Check;
  if (!TQVRGraphicFormats::LoadPicture(B.Names.front(), &Check) || Check.Width() != cSide)
    AState.SkipWithError("the picture does not read");
  AState.SetItemsProcessed(AState.iterations() * cTextured);
}
BENCHMARK(BM_MaterialLibraryLoadPicture200)->Unit(benchmark::kMillisecond);

}  // namespace
