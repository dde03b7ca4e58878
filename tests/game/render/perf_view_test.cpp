// The performance view's sample ring and the profiler's counters and table.
#include <gtest/gtest.h>

#include "game/render/perf_view.h"

TEST(TXPerfView, KeepsOneSamplePerPixelAndSamplesByItsMode)
{
  TXPerfView View(nullptr);
  EXPECT_EQ(View.LogicWidth(), 300);
  View.SetWidth(5);
  EXPECT_EQ(View.LogicWidth(), 10);
  EXPECT_EQ(View.Samples().size(), 10u);
  // Mode 0: every visible progress is a sample; timing stores nothing.
  View.Advance({0.25, 1});
  EXPECT_EQ(View.Samples()[0], 0.25f);
  View.BeginTiming();
  EXPECT_EQ(View.EndTiming(), 0);
  View.AddSample(9);
  EXPECT_EQ(View.WritePosition(), 1);
  View.SetVisible(false);
  View.Advance({0.5, 2});
  EXPECT_EQ(View.WritePosition(), 1);
  // Mode 1: only what its owner times; a change of mode empties the ring.
  View.SetVisible(true);
  View.SetMode(1);
  EXPECT_EQ(View.WritePosition(), 0);
  EXPECT_EQ(View.Samples()[0], 0);
  View.Advance({0.5, 3});
  EXPECT_EQ(View.WritePosition(), 0);
  View.BeginTiming();
  EXPECT_GE(View.EndTiming(), 0);
  for (int I = 0; I < 10; ++I)
    View.AddSample(Single(I));
  EXPECT_EQ(View.WritePosition(), 1);          // wrapped round the ring
  EXPECT_EQ(View.Samples()[0], 9.0f);
}

TEST(TProfilerManager, TimesTheOutermostPairAndListsCountersThatTimed)
{
  TProfilerManager M;
  Int64 Clock = 0;
  M.Now = [&] { return Clock; };
  M.Frequency = 1000;
  TProfilerItem* Frame = M.CreateProfiler("Frame");
  M.CreateProfiler("Idle");
  TProfilerItem* Again = M.CreateProfiler("frame");
  EXPECT_EQ(M.FindProfiler("FRAME"), Again);   // the last of that name
  EXPECT_EQ(M.FindProfiler("none"), nullptr);
  M.StartProfiler();
  const Int64 Steps[][2] = {{10, 40}, {100, 120}};   // outer begin and end; an inner pair nests in each
  for (const auto& S : Steps) {
    Clock = S[0];
    M.ProfilerBegin(Frame);
    Clock = S[0] + 5;
    M.ProfilerBegin(Frame);
    Clock = S[0] + 6;
    M.ProfilerEnd(Frame);
    Clock = S[1];
    M.ProfilerEnd(Frame);
  }
  M.ProfilerEnd(Frame);                        // an end without its begin counts nothing
  Clock = 200;
  M.StopProfiler();
  EXPECT_EQ(Frame->Count, 2u);
  EXPECT_EQ(Frame->Total, 50);
  EXPECT_EQ(Frame->Max, 30);
  EXPECT_EQ(Frame->Min, 20);
  EXPECT_DOUBLE_EQ(Frame->AvgTime, 0.025);
  EXPECT_DOUBLE_EQ(Frame->Usage, 0.25);
  const TProfilerRows Rows = M.TableRows();
  ASSERT_EQ(Rows.size(), 2u);                  // the header and Frame; Idle and frame never timed
  EXPECT_EQ(Rows[0][1], "Name");
  EXPECT_EQ(Rows[0][7], "% Usage");
  const std::vector<String> Row = {"0", "Frame", "0.02000", "0.03000", "0.02500", "0.05000", "2", "25.00000%"};
  EXPECT_EQ(Rows[1], Row);
  TProfilerRows Shown;
  TProfilerManager::SetShowHook([&](const TProfilerRows& ARows) { Shown = ARows; });
  M.ShowForm();
  TProfilerManager::SetShowHook(nullptr);
  EXPECT_EQ(Shown, Rows);
  EXPECT_EQ(GetProfilerManager(), GetProfilerManager());
}
