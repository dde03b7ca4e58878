// The colour table viewer's repaint of its whole grid (24 hours x 13 colour columns of 12 month lines
// with their swatches, and the 5 fog columns; grab()) beside painting the same cells as bare filled
// rectangles with the same texts into a picture of the same size; and the air window's refill every
// 99 ms beside setting the same controls bare. Same run, same data; the sample project's tables.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

#include "editor/environment/cloud_forms.h"
#include "editor/environment/color_table_forms.h"
#include "editor_bench_folder.h"
#include "game/environment/air.h"
#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "qvrbase/scene/scene.h"
#include "rtl/format.h"

namespace {

// The state the four benchmarks share: a scene with the sample environment, and the two windows
// showing it. The windows come from their Get functions and are not deleted here.
struct TEnvironmentBench
{
  TEnvironmentBench()
  {
    Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
    // The result is only kept here, as there is no benchmark state to report to;
    // BM_ColorTableViewerRepaint checks it.
    Loaded = Env->LoadFromFile(".\\data\\environment\\env.cfg");
    Viewer = GetFormColorTableViewer();
    Viewer->SetColorTableInterface(Env->ColorTableInterface());
    QTableWidget* Grid = Viewer->StringGridColorTable;
    int Width = 4, Height = 4;
    for (int C = 0; C < Grid->columnCount(); ++C)
      Width += Grid->columnWidth(C);
    for (int R = 0; R < Grid->rowCount(); ++R)
      Height += Grid->rowHeight(R);
    // The window is sized to the sum of all columns and rows plus 4 pixels, so that grab() has the
    // whole grid to paint and not just a scrolled part.
    Viewer->resize(Width, Height);
    Viewer->show();
    Air = GetAirForm();
    Air->SetAir(Env->Air());
  }
  TEditorBenchFolder Folder{"tervane-environment-bench"};   // made first, gone last
  // Members are built in the order they are declared and destroyed in reverse, so the scene is
  // made after the folder is set up and goes before the folder is removed.
  TQVRScene Scene{nullptr};
  TXEnvironment* Env = nullptr;
  bool Loaded = false;
  TFormColorTableViewer* Viewer = nullptr;
  TAirForm* Air = nullptr;
};

// Built by whichever benchmark runs first; changes one of them makes, such as the weather, stay
// for the next.
TEnvironmentBench& EnvironmentBench()
{
  static TEnvironmentBench Bench;
  return Bench;
}

void BM_ColorTableViewerRepaint(benchmark::State& AState)
{
  TEnvironmentBench& B = EnvironmentBench();
  // This first picture serves the check below and stays outside the timing.
  const QImage First = B.Viewer->grab().toImage();
  // The swatch of hour 12, SkyDomeHorizon, month 6 must show the table's colour.
  const TXPackedColor Expected = B.Env->ColorTableInterface()->GetMonthTable(6)->GetHourItem(12)->SkyDomeHorizon;
  const QTableWidget* Grid = B.Viewer->StringGridColorTable;
  // Row 0 and column 0 are headings, so hour 12 is row 13 and the first colour is column 1.
  const QRect Cell = Grid->visualRect(Grid->model()->index(13, 1));
  const QPoint At = Grid->viewport()->mapTo(B.Viewer, Cell.topLeft()) + QPoint(135, 6 * B.Viewer->LineHeight() + B.Viewer->LineHeight() / 2);
  // Red is the lowest byte, then green, then blue: 0x332211 is red 0x11, green 0x22, blue 0x33.
  // The fourth byte is left out of the comparison.
  if (!B.Loaded || First.pixelColor(At) != QColor(int(Expected & 0xFF), int(Expected >> 8 & 0xFF), int(Expected >> 16 & 0xFF))) {
    AState.SkipWithError("the viewer does not show the sample's tables");
    return;
  }
  for (auto _ : AState) {
    QImage Picture = B.Viewer->grab().toImage();
    benchmark::DoNotOptimize(Picture.bits());
  }
  // One item is one cell: 24 hours by 18 columns, 432 per repaint, counted the same way in the
  // baseline.
  AState.SetItemsProcessed(AState.iterations() * 24 * 18);
}
BENCHMARK(BM_ColorTableViewerRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same cells and lines painted with bare calls into a picture of the viewer's size.
void BM_BareCellsPaint(benchmark::State& AState)
{
  TEnvironmentBench& B = EnvironmentBench();
  const QTableWidget* Grid = B.Viewer->StringGridColorTable;
  const TXColorTableInterface& Tables = *B.Env->ColorTableInterface();
  const int Line = B.Viewer->LineHeight();
  // Allocated once, so the loop times the painting and not the making of the picture.
  QImage Picture(B.Viewer->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : AState) {
    QPainter P(&Picture);
    P.setFont(Grid->font());
    int Top = Grid->rowHeight(0);
    // Starts below the heading row and right of the heading column, so only the 24 x 18 data cells
    // are painted; row 1 is hour 0.
    for (int Row = 1; Row < 25; ++Row) {
      int Left = Grid->columnWidth(0);
      for (int Column = 1; Column < 19; ++Column) {
        const QRect Cell(Left, Top, Grid->columnWidth(Column), Grid->rowHeight(Row));
        P.fillRect(Cell, Qt::white);
        for (int Month = 0; Month < 12; ++Month) {
          const TXColorTableItem& I = *Tables.GetMonthTable(Month)->GetHourItem(Row - 1);
          const QRect L(Cell.left(), Cell.top() + Month * Line, Cell.width(), Line);
          P.drawText(L.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString("%1 : ").arg(Month));
          // Columns 1 to 13 map to colours 0 to 12; columns 14 to 18 are the fog columns, which
          // have no swatch.
          if (Column <= 13) {
            const TXPackedColor C = I.Color(Column - 1);
            P.drawText(L.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QString("%1,%2,%3,%4").arg(C & 0xFF).arg(C >> 8 & 0xFF).arg(C >> 16 & 0xFF).arg(C >> 24));
            const QRect Swatch(QPoint(L.left() + 120, L.top() + 2), QPoint(L.right() - 5, L.bottom() - 2));
            P.fillRect(Swatch, QColor(int(C & 0xFF), int(C >> 8 & 0xFF), int(C >> 16 & 0xFF)));
            P.drawRect(Swatch);
          } else {
            P.drawText(L.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::number(I.FogEnd));
          }
        }
        Left += Cell.width();
      }
      Top += Grid->rowHeight(Row);
    }
    // Painting is ended before the picture's bits are taken.
    P.end();
    benchmark::DoNotOptimize(Picture.bits());
  }
  AState.SetItemsProcessed(AState.iterations() * 24 * 18);
}
BENCHMARK(BM_BareCellsPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AirWindowRefill(benchmark::State& AState)
{
  TEnvironmentBench& B = EnvironmentBench();
  // A known value shows that the window really reads this environment's air: the first spin box
  // must hold 37 after one refill.
  B.Env->Air()->SetWeather(37);
  B.Air->UpdateControls();
  if (B.Air->UpDowns[0]->value() != 37) {
    AState.SkipWithError("the air window does not show the weather");
    return;
  }
  // Nothing advances the air between passes, so each refill writes values the controls already
  // show, as the baseline does.
  for (auto _ : AState)
    B.Air->UpdateControls();
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_AirWindowRefill)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: the same controls given the same values, each with its signals blocked.
void BM_BareAirControls(benchmark::State& AState)
{
  TEnvironmentBench& B = EnvironmentBench();
  const TXAir& Air = *B.Env->Air();
  TAirForm& W = *B.Air;
  for (auto _ : AState) {
    // The blocker lasts until the end of the pass, so setting the box sends no toggle signal to
    // whatever is connected to it.
    const QSignalBlocker Active(W.CheckBoxActive);
    W.CheckBoxActive->setChecked(Air.Active);
    // The order must follow that of UpDowns, where index 0 is the weather, as BM_AirWindowRefill
    // also expects.
    const int Values[6] = {Air.Weather(), Air.WeatherTarget(), Air.WeatherIntervalTarget(), Air.WeatherRandomStart,
                           Air.WeatherRandomEnd, Air.WindIntervalTarget()};
    for (size_t I = 0; I < 6; ++I) {
      // Lives for one turn of the loop, so each spin box gets its signals back right after its
      // value is set.
      const QSignalBlocker Blocker(W.UpDowns[I]);
      W.UpDowns[I]->setValue(Values[I]);
    }
    const QSignalBlocker Weather(W.CheckBoxWeatherRandom), Wind(W.CheckBoxWindRandom);
    W.CheckBoxWeatherRandom->setChecked(Air.WeatherRandom);
    W.CheckBoxWindRandom->setChecked(Air.WindRandom);
    const TVector4f V = Air.WindVector(), T = Air.WindVectorTarget();
    // Four components with three decimals each: 0.5, 0, -1, 0 becomes "(0.500; 0.000; -1.000;
    // 0.000)".
    W.EditWindVector->setText(QString::asprintf("(%.3f; %.3f; %.3f; %.3f)", V.X, V.Y, V.Z, V.W));
    W.EditWindVectorTarget->setText(QString::asprintf("(%.3f; %.3f; %.3f; %.3f)", T.X, T.Y, T.Z, T.W));
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_BareAirControls)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
