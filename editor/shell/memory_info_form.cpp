/*
 * Collects memory figures from the allocator and from the system, and shows them as rows of
 * caption and text. ProcessMemoryFigures builds the whole list anew on each call. The constructor
 * takes one reading to learn the captions and make a label for each, then Refresh takes another
 * and fills the labels. Rows and figures are matched by index alone, so the order of the list must
 * stay the same between calls.
 */
#include "editor/shell/memory_info_form.h"

#include <malloc.h>

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <string>

#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "rtl/format.h"

namespace {

String MemMegabytes(double ABytes)
{
  return Format("%.1f MB", ABytes / (1024.0 * 1024.0));
}

// The "/proc/self/status" lines the window shows, with their captions.
struct TMemStatusLine
{
  const char* Key;
  const char* Caption;
};
// The keys keep their colon, so that a match is on the whole field name and not on the beginning
// of a longer one.
const TMemStatusLine MemStatusLines[] = {
    {"VmRSS:", "Resident"}, {"VmHWM:", "Resident peak"}, {"VmSize:", "Virtual size"}, {"VmData:", "Data"}};

}  // namespace

std::vector<TXMemoryFigure> ProcessMemoryFigures()
{
  std::vector<TXMemoryFigure> Figures;
  const struct mallinfo2 Heap = mallinfo2();
  Figures.push_back({"Heap arena", MemMegabytes(double(Heap.arena))});
  Figures.push_back({"Heap in use", MemMegabytes(double(Heap.uordblks))});
  Figures.push_back({"Heap free", MemMegabytes(double(Heap.fordblks))});
  Figures.push_back({"Mapped blocks", Format("%d (%s)", Integer(Heap.hblks), MemMegabytes(double(Heap.hblkhd)).c_str())});
  std::ifstream Status("/proc/self/status");
  std::string Line;
  // Figures follow the order of the file, not of the table. A line "VmRSS: 20480 kB" leaves "
  // 20480 kB" after the key; stod skips the blanks and stops at the unit, and 20480 * 1024 bytes
  // shows as "20.0 MB".
  while (std::getline(Status, Line))
    for (const TMemStatusLine& S : MemStatusLines)
      if (Line.rfind(S.Key, 0) == 0)
        Figures.push_back({S.Caption, MemMegabytes(std::stod(Line.substr(std::string(S.Key).size())) * 1024)});
  return Figures;
}

TFormMemoryInfo* GetFormMemoryInfo()
{
  return GetSlotWindow<TFormMemoryInfo>();
}

void FreeFormMemoryInfo()
{
  FreeSlotWindow<TFormMemoryInfo>();
}

TFormMemoryInfo::TFormMemoryInfo(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormMemoryInfo");
  setWindowTitle("Memory Info");
  auto* Layout = new QVBoxLayout(this);
  auto* Fields = new QFormLayout;
  for (const TXMemoryFigure& F : ProcessMemoryFigures()) {
    auto* Value = new QLabel(this);
    Value->setObjectName(AnsiToQString("Label" + F.Caption).remove(' '));
    FValues.push_back(Value);
    Fields->addRow(AnsiToQString(F.Caption), Value);
  }
  Layout->addLayout(Fields);
  Layout->addWidget(AddWindowButton(this, "ButtonRefresh", "Refresh", [this] { Refresh(); }));
  Refresh();
}

void TFormMemoryInfo::Refresh()
{
  const std::vector<TXMemoryFigure> Figures = ProcessMemoryFigures();
  // The second bound covers a reading with fewer figures than rows; the rows left over keep their
  // old text.
  for (size_t I = 0; I < FValues.size() && I < Figures.size(); ++I)
    FValues[I]->setText(AnsiToQString(Figures[I].Value));
}
