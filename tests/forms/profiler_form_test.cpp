/*
 * Checks that the profiler window turns rows of strings, header first, into grid cells, and that
 * showing it again refills the same grid.
 */
#include "forms/profiler_form.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include "forms/application.h"

TEST(ProfilerForm, ShowsTheRowsInAStayOnTopGridOfAtLeastTwoRows)
{
  Application();
  ShowProfilerForm({{"", "Name", "MinTime", "MaxTime", "AvgTime", "TotalTime", "Count", "% Usage"}});
  QTableWidget* Grid = ProfilerGrid();
  ASSERT_NE(Grid, nullptr);
  EXPECT_EQ(Grid->objectName(), "StringGrid");
  EXPECT_EQ(Grid->rowCount(), 2);              // a header alone still shows an empty row
  EXPECT_EQ(Grid->columnCount(), 8);
  EXPECT_EQ(Grid->columnWidth(0), 23);
  EXPECT_TRUE(ProfilerForm()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(ProfilerForm()->isVisible());
  // Grid is not fetched again, so the second call must keep the widget. These rows have three
  // cells at most, which leaves column 3 without an item.
  ShowProfilerForm({{"", "Name"}, {"0", "Frame", "0.02000"}, {"1", "Path", "0.10000"}});
  EXPECT_EQ(Grid->rowCount(), 3);
  EXPECT_EQ(Grid->item(2, 1)->text(), "Path");
  EXPECT_EQ(Grid->item(1, 2)->text(), "0.02000");
  EXPECT_EQ(Grid->item(1, 3), nullptr);        // cleared with the new rows
}
