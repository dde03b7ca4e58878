// The material windows (Qt offscreen, GL through EGL): the material library window bound to a library
// of 2,000 materials, beside the same names read into a plain QStringList; and one frame of the
// material editor's preview widget (rendered off screen and painted), beside one frame of the same
// cube and material rendered off screen without the widget and read back.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPixmap>
#include <QListWidget>
#include <QStringList>

#include <memory>

#include "editor/shell/material_editor.h"
#include "editor/shell/material_library_forms.h"
#include "editor_bench_folder.h"
#include "forms/convert.h"
#include "game/materials/material_interface.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/solids.h"
#include "rtl/format.h"

namespace {

constexpr Integer cMaterials = 2000;

struct TMaterialsBench
{
  TMaterialsBench()
  {
    for (Integer I = 0; I < cMaterials; ++I)
      Library.AddMaterial("Material_" + IntToStr(I));
    Material.FrontProperties()->Diffuse()->SetColor({0.8f, 0.5f, 0.2f, 1});
  }
  TEditorBenchFolder Folder{"tervane-materials-bench"};   // made first, gone last
  TXMaterialLibraryInterface Library;
  TQVRMaterial Material{nullptr};
};

TMaterialsBench& MaterialsBench()
{
  static TMaterialsBench Bench;
  return Bench;
}

void BM_MaterialsLibraryWindowFill2000(benchmark::State& AState)
{
  TMaterialsBench& B = MaterialsBench();
  TFormMaterialLibrary* Form = GetFormMaterialLibrary();
  auto* List = Form->findChild<QListWidget*>("ListBoxFrmMaterialLibraryMaterials");
  for (auto _ : AState) {
    Form->SetClassMaterialLibrary(&B.Library);
    benchmark::DoNotOptimize(List->count());
  }
  if (List->count() != cMaterials)
    AState.SkipWithError("the list does not hold every material");
  AState.SetItemsProcessed(AState.iterations() * cMaterials);
}
BENCHMARK(BM_MaterialsLibraryWindowFill2000)->Unit(benchmark::kMillisecond);

void BM_MaterialsNamesIntoQStringList2000(benchmark::State& AState)
{
  TMaterialsBench& B = MaterialsBench();
  for (auto _ : AState) {
    QStringList Names;
    for (Integer I = 0; I < B.Library.GetCountMaterials(); ++I)
      Names << AnsiToQString(B.Library.GetMaterialName(I));
    benchmark::DoNotOptimize(Names.size());
  }
  AState.SetItemsProcessed(AState.iterations() * cMaterials);
}
BENCHMARK(BM_MaterialsNamesIntoQStringList2000)->Unit(benchmark::kMillisecond);

void BM_MaterialsPreviewFrame(benchmark::State& AState)
{
  TMaterialsBench& B = MaterialsBench();
  TMaterialEditorForm* Form = GetMaterialEditorForm();
  Form->LoadMaterial(&B.Material);
  Form->show();
  QWidget* View = Form->findChild<QWidget*>("PreviewView");
  if (!View) {
    AState.SkipWithError("no preview view");
    return;
  }
  for (auto _ : AState) {
    // The view's paint: the frame rendered off screen, read back and drawn.
    const QPixmap Frame = View->grab();
    benchmark::DoNotOptimize(Frame.cacheKey());
  }
  AState.SetItemsProcessed(AState.iterations());
  Form->hide();
}
BENCHMARK(BM_MaterialsPreviewFrame)->Unit(benchmark::kMillisecond);

// The preview's scene without the widget: the light, the background plane, one cube with the
// material, the same camera and size.
void BM_MaterialsCubeFrameOffScreen(benchmark::State& AState)
{
  TMaterialsBench& B = MaterialsBench();
  TQVRScene Scene(nullptr);
  auto* Light = Scene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->Position()->SetPoint(10, 10, -10);
  auto* Cube = Scene.ObjectRoot()->AddNewChild<TQVRCube>();
  Cube->SetTurnAngle(45);
  Cube->SetPitchAngle(45);
  Cube->Material()->Assign(&B.Material);
  // The preview's background plane with its checks, taken from a preview that is never drawn.
  TRMaterialPreview Source;
  auto* Plane = Scene.ObjectRoot()->AddNewChild<TQVRPlane>();
  Plane->SetWidth(3);
  Plane->SetHeight(3);
  Plane->SetTurnAngle(180);
  Plane->Material()->Assign(Source.Plane()->Material());
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 0, -10);
  Camera->SetFocalLength(140);
  Camera->SetDepthOfView(100);
  Camera->SetTargetObject(Cube);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(TRMaterialPreview::ViewWidth);
  Viewer.SetHeight(TRMaterialPreview::ViewHeight);
  Viewer.SetCamera(Camera);
  for (auto _ : AState) {
    Viewer.Render(nullptr);
    const std::unique_ptr<TBitmap> Picture = Viewer.Buffer()->CaptureBitmap();
    benchmark::DoNotOptimize(Picture.get());
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_MaterialsCubeFrameOffScreen)->Unit(benchmark::kMillisecond);

}  // namespace
