// The skirmish's menu entries that go beyond the start map, as a person uses them: the real engine
// as a separate process with an empty home, driven by an input script, its reports read from the
// log. A game played with orders and then the profile's replay started from the main menu give the
// same checksum of every unit at the same game time; the set-up's random map of a seed and a size
// starts with both villages on it, the same ground for the same seed and another for another seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "program_fixture.h"

namespace {

// The checksum, the record clock, the ground's fingerprint, and the kingdom's and the wilds' health
// and standing units of each "report" line, by its frame.
struct TReplayReport
{
  double Clock = -1, Ground = 0, KingdomX = 0;
  std::string Sum;
  int Kingdom = 0, Wilds = 0, KingdomAlive = 0, WildsAlive = 0;
};

std::map<int, TReplayReport> ReplayReports(const std::string& ALog)
{
  std::map<int, TReplayReport> Reports;
  std::istringstream Lines(ALog);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const size_t At = Line.find("report frame ");
    const size_t SumAt = Line.find("; sum "), ClockAt = Line.find("; clock "), K = Line.find("; Kingdom "), W = Line.find("; Wilds ");
    if (At == std::string::npos || SumAt == std::string::npos || ClockAt == std::string::npos || K == std::string::npos ||
        W == std::string::npos)
      continue;
    int Frame = 0;
    TReplayReport R;
    char Sum[32] = {};
    if (std::sscanf(Line.c_str() + At, "report frame %d", &Frame) != 1 || std::sscanf(Line.c_str() + SumAt, "; sum %31s", Sum) != 1 ||
        std::sscanf(Line.c_str() + ClockAt, "; clock %lf; ground %lf", &R.Clock, &R.Ground) != 2 ||
        std::sscanf(Line.c_str() + K, "; Kingdom %d alive %d health at %lf", &R.KingdomAlive, &R.Kingdom, &R.KingdomX) != 3 ||
        std::sscanf(Line.c_str() + W, "; Wilds %d alive %d", &R.WildsAlive, &R.Wilds) != 2)
      continue;
    R.Sum = Sum;
    Reports[Frame] = R;
  }
  return Reports;
}

class TSkirmishMenuTest : public ::testing::Test
{
protected:
  // Plays AScript (frames of 1/10 s) for AFrames frames in the user's home; the log's reports.
  std::map<int, TReplayReport> Play(const std::string& AScript, int AFrames, const std::string& AName)
  {
    return ReplayReports(ProgramTestPlay(FGame, FUser, AScript, AFrames, AName));
  }

  TGameInstall FGame;
  TNewUser FUser;
};

// AEvents with reports from frame 30 to 420, every 30 frames, in frame order (as the script wants).
std::string WithReports(const std::string& AEvents)
{
  std::multimap<int, std::string> Lines;
  std::istringstream In(AEvents);
  for (std::string Line; std::getline(In, Line);)
    Lines.emplace(std::stoi(Line), Line);
  for (int F = 30; F <= 420; F += 30)
    Lines.emplace(F, std::to_string(F) + " report");
  std::string Script;
  for (const auto& [Frame, Line] : Lines)
    Script += Line + "\n";
  return Script;
}

// The game: New skirmish, Start (the map comes at frame 20); the squad dragged over and sent ahead
// by a right click, then M and a click, then A and a click toward the enemy's village; at frame 425
// the pause menu's Quit to menu keeps the replay.
const char* const cRecordedGame = "10 click left 320 175\n20 click left 320 256\n"
                                  "60 down left 150 170\n61 move 200 230\n62 move 275 305\n63 up left 275 305\n"
                                  "70 down right 420 330\n71 up right 420 330\n"
                                  "110 key M\n111 click left 380 300\n"
                                  "160 key A\n161 click left 630 200\n"
                                  "424 key ESCAPE\n425 click left 320 358\n";

TEST_F(TSkirmishMenuTest, ARecordedSkirmishReplaysFromTheMenuToTheSameChecksum)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::map<int, TReplayReport> Played = Play(WithReports(cRecordedGame), 430, "game");
  ASSERT_TRUE(fs::exists(FUser.Save() / "profiles" / "player0" / "replays" / "skirmish.rep"));
  // The replay: the main menu's Replay at the frame the game's Start was pressed, so that every
  // step of the replayed game falls on the same game time.
  const std::map<int, TReplayReport> Replayed = Play(WithReports("20 click left 320 331\n"), 421, "replay");
  ASSERT_EQ(Played.size(), 14u);
  ASSERT_EQ(Replayed.size(), 14u);
  // The orders were carried out: the fight cost the wilds health by the end.
  const TReplayReport& End = Played.at(420);
  EXPECT_LT(End.Wilds, Played.at(60).Wilds);
  for (const auto& [Frame, R] : Played) {
    if (Frame < 60)
      continue;                                // before the map came and its units took their health
    const TReplayReport& Again = Replayed.at(Frame);
    EXPECT_EQ(Again.Clock, R.Clock) << "frame " << Frame;
    EXPECT_EQ(Again.Sum, R.Sum) << "frame " << Frame << " at " << R.Clock << " s";
    EXPECT_EQ(Again.Kingdom, R.Kingdom) << "frame " << Frame;
    EXPECT_EQ(Again.Wilds, R.Wilds) << "frame " << Frame;
  }
}

TEST_F(TSkirmishMenuTest, AReplayPlayedAtTwiceTheFrameRateOfItsRecordingGivesTheSameGame)
{
  ASSERT_TRUE(FGame.MapMade());
  // The game at 10 frames a second, then its replay at 20: the replay makes its recording's steps,
  // one every second frame, from Replay pressed at any frame.
  const std::map<int, TReplayReport> Played = Play(WithReports(cRecordedGame), 430, "game");
  // The replay's frame of a recorded frame F lies near 2F - 10 (Replay pressed at 30 instead of
  // the 20 of Start): a report on every frame around it, matched by the record clock.
  std::string Replay = "fps 20\n30 click left 320 331\n";
  for (int F = 30; F <= 420; F += 30)
    for (int At = 2 * F - 14; At <= 2 * F - 6; ++At)
      Replay += std::to_string(At) + " report\n";
  const std::map<int, TReplayReport> Replayed = Play(Replay, 840, "replay-20");
  ASSERT_EQ(Played.size(), 14u);
  EXPECT_LT(Played.at(420).Wilds, Played.at(60).Wilds) << "the fight cost the wilds health";
  for (const auto& [Frame, R] : Played) {
    if (Frame < 60)
      continue;                                // before the map came and its units took their health
    const TReplayReport* Again = nullptr;
    for (const auto& [At, Q] : Replayed)
      if (Q.Clock == R.Clock && At >= 2 * Frame - 14 && At <= 2 * Frame - 6)
        Again = &Q;
    ASSERT_NE(Again, nullptr) << "no replayed frame at " << R.Clock << " s (frame " << Frame << ")";
    EXPECT_EQ(Again->Sum, R.Sum) << "frame " << Frame << " at " << R.Clock << " s";
    EXPECT_EQ(Again->Kingdom, R.Kingdom) << "frame " << Frame;
    EXPECT_EQ(Again->Wilds, R.Wilds) << "frame " << Frame;
  }
}

// The set-up: Map (random), Seed (one click: 2), Size (two clicks: 96, 128, then 64), Start.
std::string RandomMapGame(int ASeedClicks)
{
  std::string Script = "10 click left 320 175\n12 click left 320 100\n";
  for (int I = 0; I < ASeedClicks; ++I)
    Script += std::to_string(13 + I) + " click left 238 152\n";
  return Script + "16 click left 402 152\n17 click left 402 152\n20 click left 320 256\n60 report\n";
}

TEST_F(TSkirmishMenuTest, ARandomMapOfASeedAndASizeStartsWithBothVillagesTheSameWayEachTime)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::map<int, TReplayReport> Start = Play("60 report\n", 61, "start");
  const std::map<int, TReplayReport> First = Play(RandomMapGame(1), 61, "first");
  const std::map<int, TReplayReport> Again = Play(RandomMapGame(1), 61, "again");
  const std::map<int, TReplayReport> Other = Play(RandomMapGame(2), 61, "other");
  ASSERT_TRUE(Start.count(60) && First.count(60) && Again.count(60) && Other.count(60));
  const TReplayReport& A = First.at(60);
  // Both villages stand, with health: eight soldiers and four buildings a side, the kingdom's squad
  // a quarter of the 64 wide map in from the west edge (the start map's is 10.8 west of the middle).
  EXPECT_EQ(A.KingdomAlive, 12);
  EXPECT_EQ(A.WildsAlive, 12);
  EXPECT_NEAR(A.KingdomX, -64 / 4 + 8 - 0.8, 1.0);
  // Generated ground, the same for the same seed and size, another for another seed.
  EXPECT_NE(A.Ground, Start.at(60).Ground);
  EXPECT_EQ(A.Ground, Again.at(60).Ground);
  EXPECT_EQ(A.Sum, Again.at(60).Sum);
  EXPECT_NE(A.Ground, Other.at(60).Ground);
}

}  // namespace
