/*
 * Shows rows of text in a single table window that is built on the first ShowProfilerForm and
 * refilled on each later one. One static pointer holds the window; ProfilerForm and ProfilerGrid
 * read it and give nullptr while it is empty. A shutdown hook of the application empties it again.
 */
#include "forms/profiler_form.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "forms/convert.h"
#include "forms/form.h"

namespace {

constexpr int cProfilerColumns = 8;

struct TProfilerWindow
{
  TProfilerWindow()
  {
    Form = std::make_unique<TForm>();
    Form->setObjectName("ProfilerForm");
    Form->setWindowTitle("Profiler");
    Form->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* Layout = new QVBoxLayout(Form.get());
    Layout->setContentsMargins(0, 0, 0, 0);
    Grid = new QTableWidget(2, cProfilerColumns, Form.get());
    Grid->setObjectName("StringGrid");
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setDefaultSectionSize(100);
    Grid->verticalHeader()->setDefaultSectionSize(16);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // With a minimum of zero, the style's own minimum cannot widen the 23-pixel column or the
    // 16-pixel rows.
    Grid->horizontalHeader()->setMinimumSectionSize(0);
    Grid->verticalHeader()->setMinimumSectionSize(0);
    Grid->setColumnWidth(0, 23);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Layout->addWidget(Grid);
    // The first column, seven of 100 pixels and 4 spare: 727 wide.
    Form->resize(23 + 100 * (cProfilerColumns - 1) + 4, 240);
  }
  std::unique_ptr<TForm> Form;
  QTableWidget* Grid = nullptr;                // a child of the form
};

std::unique_ptr<TProfilerWindow>& ProfilerWindow()
{
  static std::unique_ptr<TProfilerWindow> W;
  return W;
}

}  // namespace

void ShowProfilerForm(const std::vector<std::vector<String>>& ARows)
{
  auto& W = ProfilerWindow();
  if (!W) {
    W = std::make_unique<TProfilerWindow>();
    // Qt cannot be taken down by static destructors: the window goes with the application.
    Application().AddShutdownHook([] { ProfilerWindow().reset(); });
  }
  QTableWidget* G = W->Grid;
  // Deletes the old cells, so a shorter set of rows leaves no stale text behind.
  G->clearContents();
  // The table keeps at least two rows, even for empty ARows.
  G->setRowCount(std::max<int>(2, int(ARows.size())));
  // Rows may differ in length: missing cells stay blank and those past the eighth are dropped. The
  // table owns the items it is given.
  for (size_t R = 0; R < ARows.size(); ++R)
    for (size_t C = 0; C < ARows[R].size() && C < size_t(cProfilerColumns); ++C)
      G->setItem(int(R), int(C), new QTableWidgetItem(AnsiToQString(ARows[R][C])));
  W->Form->show();
}

QWidget* ProfilerForm() { return ProfilerWindow() ? ProfilerWindow()->Form.get() : nullptr; }

QTableWidget* ProfilerGrid() { return ProfilerWindow() ? ProfilerWindow()->Grid : nullptr; }
