// memory_info_form.h - TFormMemoryInfo ("Memory Info"): what the process's memory manager holds (the
// allocator's arena, the bytes in use and free, the mapped blocks) and what the system counts for
// the process (resident, peak and virtual size, data), refreshed on "Refresh". Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"

class QLabel;

// One figure the window shows: its caption and its text ("12.3 MB").
struct TXMemoryFigure
{
  String Caption, Value;
};
// The allocator's figures (mallinfo2), then the system's for the process ("/proc/self/status").
std::vector<TXMemoryFigure> ProcessMemoryFigures();

class TFormMemoryInfo : public TForm
{
public:
  explicit TFormMemoryInfo(QWidget* AParent = nullptr);
  void Refresh();

private:
  std::vector<QLabel*> FValues;
};

TFormMemoryInfo* GetFormMemoryInfo();
void FreeFormMemoryInfo();
