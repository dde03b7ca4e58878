// profiler_form.h - the profiler window of both programs: a stay-on-top tool window with one table,
// "StringGrid", that shows the profiler's counters (a header row, then one row per counter that has
// timed). Made on first show and kept for the program's life. Main thread only.
#pragma once

#include <vector>

#include "rtl/types.h"

class QTableWidget;
class QWidget;

// ARows: the header row first; each row's cells in column order. Shows the window.
void ShowProfilerForm(const std::vector<std::vector<String>>& ARows);
// The window, nullptr before the first show.
QWidget* ProfilerForm();
QTableWidget* ProfilerGrid();
