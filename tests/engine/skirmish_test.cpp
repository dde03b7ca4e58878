// The skirmish played as a person plays it: the real engine as a separate process with an empty home,
// its mouse and keys from an input script (TERVANE_INPUT_SCRIPT) at fixed frames of game time, its
// reports of both sides read back from the log, and its pictures checked for the GUI's colours.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "program_fixture.h"

namespace {

// One "report" line of the log: the frame, the game time, the picked entries, the ground point under
// the mouse, and per player its standing units (soldiers and buildings), their health and the middle
// of its soldiers.
struct TSide
{
  int Alive = 0, Health = 0;
  double X = 0, Z = 0;
};

struct TReport
{
  int Frame = 0, Picked = 0;
  double Time = 0, MouseX = 0, MouseZ = 0;
  double CameraX = 0, CameraZ = 0;             // the point the view looks at
  std::map<std::string, TSide> Sides;
  std::string Sum;
  long Seed = 0;                               // the shared random numbers' seed
};

std::vector<TReport> SkirmishReports(const std::string& ALog)
{
  std::vector<TReport> Reports;
  std::istringstream Lines(ALog);
  std::string Line;
  while (std::getline(Lines, Line)) {
    const size_t At = Line.find("report frame ");
    if (At == std::string::npos)
      continue;
    TReport R;
    std::istringstream Parts(Line.substr(At));
    std::string Part;
    std::getline(Parts, Part, ';');
    std::sscanf(Part.c_str(), "report frame %d time %lf picked %d mouse %lf %lf", &R.Frame, &R.Time, &R.Picked, &R.MouseX,
                &R.MouseZ);
    while (std::getline(Parts, Part, ';')) {
      char Name[64] = {};
      TSide S;
      char SumText[32] = {};
      if (std::sscanf(Part.c_str(), " sum %31s", SumText) == 1)
        R.Sum = SumText;
      else if (std::sscanf(Part.c_str(), " seed %ld", &R.Seed) == 1)
        continue;
      else if (std::sscanf(Part.c_str(), " camera %lf %lf", &R.CameraX, &R.CameraZ) == 2)
        continue;
      else if (std::sscanf(Part.c_str(), " %63s %d alive %d health at %lf %lf", Name, &S.Alive, &S.Health, &S.X, &S.Z) == 5)
        R.Sides[Name] = S;
    }
    Reports.push_back(R);
  }
  return Reports;
}

// The report asked for at AFrame (a frame the pause menu drew twice comes one later).
const TReport* SkirmishAt(const std::vector<TReport>& AReports, int AFrame)
{
  for (const TReport& R : AReports)
    if (R.Frame >= AFrame)
      return &R;
  return nullptr;
}

// What a picture shows in a rectangle: the shares of the GUI's own colours (the panels' dark tile,
// the titles' gold, the buttons' blue) and the number of distinct colours.
struct TLook
{
  double Panel = 0, Gold = 0, Blue = 0;
  size_t Distinct = 0;
};

TLook SkirmishLook(const std::string& APicture, unsigned AX1, unsigned AY1, unsigned AX2, unsigned AY2)
{
  TLook L;
  unsigned W = 0, H = 0;
  std::vector<TRgb> Pixels;
  if (!ProgramTestReadPng(APicture, W, H, Pixels))
    return L;
  std::map<int, int> Colours;
  size_t Count = 0, Panel = 0, Gold = 0, Blue = 0;
  for (unsigned Y = AY1; Y < std::min(AY2, H); ++Y)
    for (unsigned X = AX1; X < std::min(AX2, W); ++X, ++Count) {
      const TRgb& C = Pixels[size_t(Y) * W + X];
      ++Colours[(C.R << 16) | (C.G << 8) | C.B];
      Panel += std::abs(C.R - 51) < 14 && std::abs(C.G - 47) < 14 && std::abs(C.B - 37) < 14;
      Gold += C.R > 200 && C.G > 170 && C.B < 150 && C.R > C.G && C.G > C.B;
      Blue += C.B > 90 && C.B > C.R + 40 && C.B > C.G + 25;
    }
  if (Count) {
    L.Panel = double(Panel) / double(Count);
    L.Gold = double(Gold) / double(Count);
    L.Blue = double(Blue) / double(Count);
  }
  L.Distinct = Colours.size();
  return L;
}

class TSkirmishTest : public ::testing::Test
{
protected:
  // Plays AScript (one event a line, frames of 1/10 s) for AFrames frames; the log's reports.
  std::vector<TReport> Play(const std::string& AScript, int AFrames, const std::string& AName = "play")
  {
    return SkirmishReports(ProgramTestPlay(FGame, FUser, AScript, AFrames, AName));
  }
  std::string Shot(const std::string& AName) const { return (FUser.Temp() / (AName + ".png")).string(); }

  TGameInstall FGame;
  TNewUser FUser;
};

// The main menu's New skirmish, then Start on the set-up (the Kingdom is the player's); the GUI lays
// its panels out on the 640 x 480 window.
const char* const cSkirmishStart = "10 click left 320 175\n20 click left 320 256\n";

TEST_F(TSkirmishTest, ASkirmishFromTheMenuSelectsMovesFightsAndTheOpponentAnswers)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::string Script = std::string("5 shot ") + Shot("menu") + "\n" + cSkirmishStart +
                             // The squad dragged over, then sent by a right click.
                             "60 down left 150 170\n61 move 200 230\n62 move 275 305\n63 up left 275 305\n65 report\n"
                             "70 down right 420 330\n71 up right 420 330\n71 report\n"
                             "90 report\n110 report\n120 report\n150 shot " + Shot("game") + "\n"
                             // Attack (A) at a point toward the enemy's village: the nearest enemy is the target.
                             "160 key A\n161 click left 630 200\n161 report\n"
                             "200 report\n250 report\n300 report\n350 report\n400 report\n450 report\n";
  const std::vector<TReport> R = Play(Script, 451);
  const TReport* Picked = SkirmishAt(R, 65);
  const TReport* Ordered = SkirmishAt(R, 71);
  const TReport* Attack = SkirmishAt(R, 161);
  ASSERT_TRUE(Picked && Ordered && Attack) << R.size() << " reports";
  EXPECT_GE(Picked->Picked, 1);                                // the squad (its group) is picked
  EXPECT_EQ(Ordered->Sides.at("Kingdom").Alive, 8 + 4);       // the squad and the village
  // The squad's middle walks the ten units to the clicked point within 5 s of game time.
  bool Arrived = false;
  for (const TReport& Q : R)
    if (Q.Frame > 71 && Q.Time - Ordered->Time <= 5.0) {
      const TSide& K = Q.Sides.at("Kingdom");
      Arrived = Arrived || std::hypot(K.X - Ordered->MouseX, K.Z - Ordered->MouseZ) < 2.0;
    }
  // Standing time is not carried into the walk: two seconds on the squad is still on its way.
  if (const TReport* Early = SkirmishAt(R, 90)) {
    const TSide& K = Early->Sides.at("Kingdom");
    EXPECT_GT(std::hypot(K.X - Ordered->MouseX, K.Z - Ordered->MouseZ), 2.0);
  }
  EXPECT_TRUE(Arrived) << "ordered to " << Ordered->MouseX << " " << Ordered->MouseZ;
  // The attack: the enemy loses health and a soldier within 30 s of game time.
  const TSide Before = Attack->Sides.at("Wilds");
  bool Hurt = false, Fell = false;
  for (const TReport& Q : R)
    if (Q.Frame > 161 && Q.Time - Attack->Time <= 30.0) {
      Hurt = Hurt || Q.Sides.at("Wilds").Health < Before.Health;
      Fell = Fell || Q.Sides.at("Wilds").Alive < Before.Alive;
    }
  EXPECT_TRUE(Hurt);
  EXPECT_TRUE(Fell);
  // A soldier of the picked squad who falls takes only his own mark off: the squad stays picked.
  for (const TReport& Q : R)
    if (Q.Frame >= 65) {
      EXPECT_GE(Q.Picked, 1) << "frame " << Q.Frame;
    }
  // The opponent's army moved in the first minute (it gathers at its barracks, or meets the attack).
  const TSide First = R.front().Sides.count("Wilds") ? R.front().Sides.at("Wilds") : TSide();
  bool Moved = false;
  for (const TReport& Q : R)
    if (Q.Time <= 60 && Q.Sides.at("Wilds").Alive > 0 && First.Alive > 0)
      Moved = Moved || std::hypot(Q.Sides.at("Wilds").X - First.X, Q.Sides.at("Wilds").Z - First.Z) > 1.0;
  EXPECT_TRUE(Moved);

  // The pictures: the main menu's panel with its gold title and blue buttons in the middle; in the
  // game the side panel at the top right, and the world around it.
  const TLook Menu = SkirmishLook(Shot("menu"), 200, 105, 440, 375);
  EXPECT_GE(Menu.Panel, 0.25);
  EXPECT_GE(Menu.Gold, 0.001);
  EXPECT_GE(Menu.Blue, 0.05);
  const TLook Panel = SkirmishLook(Shot("game"), 390, 14, 625, 150);
  EXPECT_GE(Panel.Panel, 0.25);
  EXPECT_GE(Panel.Gold, 0.002);
  const TLook World = SkirmishLook(Shot("game"), 0, 160, 640, 480);
  EXPECT_GE(World.Distinct, 1000u);
  EXPECT_LT(World.Panel, 0.05);
}

// For either race the game opens on the player's village: the ground under the middle of the view
// lies nearer to the player's soldiers than to the enemy's; and a drag in the first frames after
// the map's load picks the squad.
TEST_F(TSkirmishTest, TheGameOpensOnThePlayersVillageWhereADragAtOncePicksTheSquad)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::pair<const char*, const char*> Races[] = {{"Kingdom", ""}, {"Wilds", "15 click left 320 204\n"}};
  for (const auto& [Race, Button] : Races) {
    const std::string Script = std::string("10 click left 320 175\n") + Button +
                               "20 click left 320 256\n21 move 320 240\n21 report\n"
                               "21 down left 10 150\n22 move 200 300\n23 move 380 470\n24 up left 380 470\n25 report\n";
    const std::vector<TReport> R = Play(Script, 26, Race);
    ASSERT_EQ(R.size(), 2u) << Race;
    const std::string Enemy = std::string(Race) == "Kingdom" ? "Wilds" : "Kingdom";
    const TSide& Own = R[1].Sides.at(Race);
    const TSide& Other = R[1].Sides.at(Enemy);
    ASSERT_GT(Own.Alive, 0) << Race;
    EXPECT_LT(std::hypot(R[0].MouseX - Own.X, R[0].MouseZ - Own.Z), std::hypot(R[0].MouseX - Other.X, R[0].MouseZ - Other.Z))
        << Race << ": the view's middle at " << R[0].MouseX << " " << R[0].MouseZ;
    EXPECT_GE(R[1].Picked, 1) << Race;
  }
}

// The camera as a player moves it: a held arrow key glides the view across the map and it stops once
// the key is let go, the mouse at the view's right edge glides it the other way, and a click on the
// mini-map (its middle at (104, 376), 1.5 pixels a unit on the 128 wide map) puts the view's middle
// on that map point, as a drag over the mini-map does, and leaves the selection as it is; a right
// click there sends the picked squad to that point.
TEST_F(TSkirmishTest, TheArrowKeysTheViewsEdgeAndTheMiniMapMoveTheView)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::string Script = std::string(cSkirmishStart) +
                             "21 move 320 240\n21 down left 10 150\n22 move 200 300\n23 move 380 470\n24 up left 380 470\n"
                             "25 click right 150 300\n26 move 320 240\n27 report\n"
                             "28 keydown LEFT\n38 keyup LEFT\n45 report\n50 report\n"
                             "51 move 639 240\n61 move 320 240\n67 report\n"
                             "68 click left 150 300\n69 report\n"
                             "70 down left 60 440\n71 move 80 440\n72 report\n73 up left 80 440\n74 report\n";
  const std::vector<TReport> R = Play(Script, 75, "camera");
  ASSERT_EQ(R.size(), 7u);
  const TReport &Start = R[0], &Left = R[1], &Rest = R[2], &Edge = R[3], &Click = R[4], &Drag = R[5], &Up = R[6];
  EXPECT_LT(Left.CameraX, Start.CameraX - 15) << "one second of the left arrow";
  EXPECT_NEAR(Rest.CameraX, Left.CameraX, 0.05) << "at rest once the key is up";
  EXPECT_GT(Edge.CameraX, Rest.CameraX + 15) << "one second at the right edge";
  const double ToX = 46 / 1.5, ToZ = -76 / 1.5;
  EXPECT_NEAR(Click.CameraX, ToX, 0.5);
  EXPECT_NEAR(Click.CameraZ, ToZ, 0.5);
  EXPECT_NEAR(Drag.CameraX, -24 / 1.5, 0.5);
  EXPECT_NEAR(Drag.CameraZ, 64 / 1.5, 0.5);
  EXPECT_NEAR(Up.CameraX, Drag.CameraX, 0.05);
  ASSERT_GE(Start.Picked, 1);
  for (const TReport& Each : R)
    EXPECT_EQ(Each.Picked, Start.Picked) << "frame " << Each.Frame;
  const auto Away = [&](const TReport& A) { return std::hypot(A.Sides.at("Kingdom").X - ToX, A.Sides.at("Kingdom").Z - ToZ); };
  EXPECT_LT(Away(Up), Away(Start) - 5) << "the squad on its way to the right-clicked point";
}

// Control groups by the keys: Ctrl+1 keeps the dragged squad, a click on empty ground clears the
// selection, 1 picks the squad again; 2, a group never kept, picks nothing.
TEST_F(TSkirmishTest, CtrlAndADigitKeepTheSelectionAndTheDigitPicksItAgain)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::string Script = std::string(cSkirmishStart) + "21 move 320 240\n"
                             "21 down left 10 150\n22 move 200 300\n23 move 380 470\n24 up left 380 470\n26 report\n"
                             "30 key ctrl+1\n33 report\n35 click left 600 450\n38 report\n40 key 1\n43 report\n"
                             "45 key 2\n48 report\n50 key 1\n53 report\n";
  const std::vector<TReport> R = Play(Script, 54);
  const int Frames[] = {26, 33, 38, 43, 48, 53};
  std::vector<int> Picked;
  for (const int F : Frames) {
    const TReport* At = SkirmishAt(R, F);
    ASSERT_TRUE(At) << F;
    Picked.push_back(At->Picked);
  }
  ASSERT_GE(Picked[0], 1);
  EXPECT_EQ(Picked, (std::vector<int>{Picked[0], Picked[0], 0, Picked[0], 0, Picked[0]}));
}

// The selected soldiers are marked on the ground: the same frame with and without the drag that
// picks the squad (the mouse takes the same path in both) differs only near the soldiers, outside
// the HUD's panel, in the mark's bright green, which the ground of that frame does not have.
TEST_F(TSkirmishTest, SelectedSoldiersAreMarkedOnTheGround)
{
  ASSERT_TRUE(FGame.MapMade());
  const std::string Start = std::string(cSkirmishStart) + "21 move 320 240\n";
  const std::string Drag = "21 down left 10 150\n22 move 200 300\n23 move 380 470\n24 up left 380 470\n";
  const std::string Path = "22 move 200 300\n23 move 380 470\n24 move 380 470\n";
  const std::string End = "26 move 320 240\n30 shot ";
  Play(Start + Drag + End + Shot("picked") + "\n", 31, "picked");
  Play(Start + Path + End + Shot("none") + "\n", 31, "none");
  unsigned W = 0, H = 0, W2 = 0, H2 = 0;
  std::vector<TRgb> Picked, None;
  ASSERT_TRUE(ProgramTestReadPng(Shot("picked"), W, H, Picked));
  ASSERT_TRUE(ProgramTestReadPng(Shot("none"), W2, H2, None));
  ASSERT_TRUE(W == W2 && H == H2 && W == 640 && H == 480);
  const auto Mark = [](const TRgb& C) { return C.G > 170 && C.G > C.R + 40 && C.G > C.B + 40; };
  size_t Differ = 0, Green = 0, Outside = 0, GroundGreen = 0;
  for (unsigned Y = 0; Y < H; ++Y)
    for (unsigned X = 0; X < W; ++X) {
      if (X >= 390 && X < 625 && Y >= 14 && Y < 150)
        continue;                                         // the HUD's panel says "Selected: 8"
      const TRgb& A = Picked[size_t(Y) * W + X];
      const TRgb& B = None[size_t(Y) * W + X];
      GroundGreen += Mark(B);
      if (std::abs(A.R - B.R) + std::abs(A.G - B.G) + std::abs(A.B - B.B) <= 60)
        continue;
      ++Differ;
      Green += Mark(A);
      Outside += X < 10 || X > 380 || Y < 150;             // the dragged rectangle holds the squad
    }
  EXPECT_EQ(GroundGreen, 0u);
  EXPECT_GE(Differ, 500u);
  EXPECT_EQ(Outside, 0u);
  EXPECT_GE(double(Green), 0.5 * double(Differ)) << Green << " of " << Differ;
}

// Every hour reads: the same view of the player's squad in the afternoon, at dusk and at night (the
// clock runs 200 times as fast as the game, 16 times as fast here). The ground stays lit, from the
// sky at dusk and from the moon at night, never one flat colour; night is darker than the afternoon;
// the soldiers' blue tunics stand out of the ground, which has no such blue.
TEST_F(TSkirmishTest, TheGroundAndTheSquadReadInTheAfternoonAtDuskAndAtNight)
{
  ASSERT_TRUE(FGame.MapMade());
  struct THour { int Frame; const char* Day; const char* Name; };
  const THour Hours[] = {{22, "15:33", "afternoon"}, {93, "19:30", "dusk"}, {165, "23:30", "night"}};
  std::string Script = std::string("speed 16\n") + cSkirmishStart + "21 move 320 470\n";
  for (const THour& H : Hours)
    Script += std::to_string(H.Frame) + " shot " + Shot(H.Name) + "\n" + std::to_string(H.Frame) + " report\n";
  const std::string Log = ProgramTestPlay(FGame, FUser, Script, Hours[2].Frame + 1, "hours");
  double Afternoon = 0;
  for (const THour& H : Hours) {
    SCOPED_TRACE(H.Name);
    EXPECT_NE(Log.find("report frame " + std::to_string(H.Frame) + " "), std::string::npos);
    EXPECT_NE(Log.find(std::string("; day ") + H.Day), std::string::npos) << "the clock's time of the shot";
    unsigned W = 0, Ht = 0;
    std::vector<TRgb> P;
    ASSERT_TRUE(ProgramTestReadPng(Shot(H.Name), W, Ht, P));
    ASSERT_TRUE(W == 640 && Ht == 480);
    const auto Blue = [](const TRgb& C) { return C.B > C.R + 25 && C.B > C.G + 15; };
    // The ground right of the squad and below the road, clear of the HUD and the mini-map.
    std::set<int> Colours;
    double Sum = 0, Squares = 0;
    size_t Count = 0, GroundBlue = 0, SquadBlue = 0;
    for (unsigned Y = 300; Y < 470; ++Y)
      for (unsigned X = 300; X < 640; ++X, ++Count) {
        const TRgb& C = P[size_t(Y) * W + X];
        const double L = 0.3 * C.R + 0.59 * C.G + 0.11 * C.B;
        Sum += L;
        Squares += L * L;
        Colours.insert((C.R << 16) | (C.G << 8) | C.B);
        GroundBlue += Blue(C);
      }
    for (unsigned Y = 180; Y < 280; ++Y)
      for (unsigned X = 170; X < 270; ++X)
        SquadBlue += Blue(P[size_t(Y) * W + X]);
    const double Mean = Sum / double(Count), Spread = std::sqrt(std::max(0.0, Squares / double(Count) - Mean * Mean));
    if (H.Frame == Hours[0].Frame)
      Afternoon = Mean;
    EXPECT_GE(Mean, 32.0) << "the ground is seen";
    EXPECT_GE(Spread, 1.5) << "the ground's texture shows";
    EXPECT_GE(Colours.size(), 150u);
    EXPECT_EQ(GroundBlue, 0u);
    EXPECT_GE(SquadBlue, 200u) << "the soldiers stand out";
    if (H.Frame != Hours[0].Frame) {
      EXPECT_LT(Mean, Afternoon * 0.75) << "darker than the afternoon";
    }
  }
}

// Watch: the race button twice (Kingdom, Wilds, watch), then Start; four times the pace.
const char* const cSkirmishWatch = "5 click left 320 175\n8 click left 320 204\n9 click left 320 204\n12 click left 320 256\n";

TEST_F(TSkirmishTest, TheComputerPlayingBothSidesEndsInAVictoryTheSameWayTwice)
{
  ASSERT_TRUE(FGame.MapMade());
  std::string Script = std::string("speed 4\n") + cSkirmishWatch;
  for (int F = 100; F <= 1000; F += 100)
    Script += std::to_string(F) + " report\n";
  std::vector<std::vector<TReport>> Runs;
  for (int Run = 0; Run < 2; ++Run)
    Runs.push_back(Play(Script + "1000 shot " + Shot("end" + std::to_string(Run)) + "\n", 1001, "watch" + std::to_string(Run)));
  ASSERT_EQ(Runs[0].size(), 10u);
  ASSERT_EQ(Runs[1].size(), 10u);
  // The game stands still at its end (the end screen pauses it) within 200 s of game time...
  const TReport& Last = Runs[0].back();
  EXPECT_EQ(Runs[0][8].Time, Last.Time);
  EXPECT_LE(Last.Time, 200.0);
  // ...with one side's army gone (only its four buildings stand), the other's standing.
  const int Kingdom = Last.Sides.at("Kingdom").Alive, Wilds = Last.Sides.at("Wilds").Alive;
  EXPECT_TRUE((Kingdom <= 4) != (Wilds <= 4)) << Kingdom << " " << Wilds;
  // The barracks trained soldiers on the way (a side with more than its squad of eight and its four
  // buildings).
  bool Trained = false;
  for (const TReport& R : Runs[0])
    Trained = Trained || R.Sides.at("Kingdom").Alive > 12 || R.Sides.at("Wilds").Alive > 12;
  EXPECT_TRUE(Trained);
  // The same game twice: every report alike, to the checksum of every unit.
  for (size_t I = 0; I < Runs[0].size(); ++I) {
    EXPECT_EQ(Runs[0][I].Sum, Runs[1][I].Sum) << "frame " << Runs[0][I].Frame;
    EXPECT_EQ(Runs[0][I].Time, Runs[1][I].Time);
  }
  // The end screen: its panel and gold title in the middle of the view.
  const TLook End = SkirmishLook(Shot("end0"), 170, 135, 470, 345);
  EXPECT_GE(End.Panel, 0.25);
  EXPECT_GE(End.Gold, 0.002);
  EXPECT_GE(End.Blue, 0.01);                                  // the Quit to menu button
}

// A whole evening: a watched skirmish at sixteen times the pace with a save and a load from the
// pause menu, to its end screen, Quit to menu; a second one to its end, Quit to menu; Quit. The
// load put the object pool's player back in its place among the players, where the next map's
// change once freed another player than the one it took off the list.
TEST_F(TSkirmishTest, AnEveningOfTwoSkirmishesWithASaveAndALoadEndsByQuitFromTheMenu)
{
  ASSERT_TRUE(FGame.MapMade());
  const auto Watch = [](int AFrame) {
    return std::to_string(AFrame) + " click left 320 175\n" + std::to_string(AFrame + 3) + " click left 320 204\n" +
           std::to_string(AFrame + 4) + " click left 320 204\n" + std::to_string(AFrame + 7) + " click left 320 256\n";
  };
  // Escape, Save, Load game on the pause menu; the end screen's Quit to menu; the main menu's Quit.
  const std::string Script = "speed 16\n" + Watch(5) + "30 report\n30 key ESCAPE\n32 click left 320 202\n"
                             "34 click left 320 254\n36 report\n440 report\n449 report\n450 shot " + Shot("end1") +
                             "\n451 click left 304 296\n460 report\n" + Watch(465) + "490 report\n950 report\n"
                             "959 report\n960 shot " + Shot("end2") + "\n961 click left 304 296\n970 report\n"
                             "975 click left 304 380\n990 report\n";
  const std::vector<TReport> R = Play(Script, 1000, "evening");
  const std::string Log = TShellFolder::Read(FUser.Temp() / "evening.log");
  ASSERT_EQ(R.size(), 9u) << "the game did not end by Quit before frame 990" << Log;
  // The load: the saved game goes on from where it stood (a step at this pace is 1.6 s).
  EXPECT_NEAR(R[1].Time, R[0].Time, 1.7);
  EXPECT_GE(R[1].Time, 20.0);
  // Each game came to its end screen (the game stands still there) with one side's army gone.
  for (const size_t End : {3u, 7u}) {
    SCOPED_TRACE(End);
    EXPECT_EQ(R[End].Time, R[End - 1].Time);
    const int Kingdom = R[End].Sides.at("Kingdom").Alive, Wilds = R[End].Sides.at("Wilds").Alive;
    EXPECT_TRUE((Kingdom <= 4) != (Wilds <= 4)) << Kingdom << " " << Wilds;
    // Quit to menu: the start map again, each player once, with its squad and village.
    const TReport& Menu = R[End + 1];
    EXPECT_EQ(Menu.Sides.size(), R[End].Sides.size());
    EXPECT_GE(Menu.Sides.at("Kingdom").Alive, 8);
    EXPECT_GE(Menu.Sides.at("Wilds").Alive, 8);
  }
  // The second game started afresh.
  EXPECT_GE(R[5].Sides.at("Kingdom").Alive, 12);
  EXPECT_GE(R[5].Sides.at("Wilds").Alive, 12);
  // The log names every map that came: two skirmishes, the load, twice the menu's start map.
  size_t Maps = 0;
  for (size_t At = Log.find("Map "); At != std::string::npos; At = Log.find("Map ", At + 1))
    Maps += Log.compare(At, 4, "Map ") == 0 && Log.find(" loaded: ", At) < Log.find('\n', At);
  EXPECT_GE(Maps, 5u) << Log;
  for (const char* Name : {"end1", "end2"}) {
    const TLook End = SkirmishLook(Shot(Name), 170, 135, 470, 345);
    EXPECT_GE(End.Panel, 0.25) << Name;
    EXPECT_GE(End.Gold, 0.002) << Name;
  }
}

TEST_F(TSkirmishTest, AStartMapOfAnEarlierBuildIsMadeAgainAndTheMenuComesOverIt)
{
  ASSERT_TRUE(FGame.MapMade());
  const fs::path Maps = FGame.Folder() / "data" / "maps", Map = Maps / "start.map";
  const std::string Tool = (ProgramTestBin() / "map-tool").string(), Here = FGame.Folder().string();
  const auto Shell = [&](const std::string& ACommand) {
    TProgramStart Start;
    Start.Program = "/bin/sh";
    Start.Args = {"-c", "cd '" + Here + "' && " + ACommand};
    return FUser.Run(Start);
  };
  const auto Older = [&] { fs::last_write_time(Map, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30)); };
  // A start map made before the skirmish names no GUI settings of its own: the resource's plain
  // GUI runs over it (its panel at the right), and the skirmish's menu does not come in the middle.
  ASSERT_EQ(Shell("'" + Tool + "' new 16 16 data/maps/start.map").Status, 0);
  Older();
  const std::string Old = TShellFolder::Read(Map);
  ProgramTestPlay(FGame, FUser, "5 shot " + Shot("old") + "\n", 6, "old");
  EXPECT_LT(SkirmishLook(Shot("old"), 200, 105, 400, 375).Panel, 0.05);

  // scripts/run's start map step makes it again, the old one kept beside it; the menu comes.
  const std::string MakeStartMap = "'" + std::string(TERVANE_SOURCE_DIR) + "/scripts/make-start-map' . '" + Tool + "'";
  const TProgramRun Made = Shell(MakeStartMap);
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_NE(Made.Err.find("came from an earlier build"), std::string::npos) << Made.Err;
  EXPECT_EQ(TShellFolder::Read(Maps / "start.map.old"), Old);
  ProgramTestPlay(FGame, FUser, "5 shot " + Shot("menu") + "\n", 6, "made");
  const TLook Menu = SkirmishLook(Shot("menu"), 200, 105, 440, 375);
  EXPECT_GE(Menu.Panel, 0.25);
  EXPECT_GE(Menu.Gold, 0.001);
  EXPECT_GE(Menu.Blue, 0.05);

  // A start map a person changed after it was made stays as it is, however old.
  { std::ofstream(Map, std::ios::binary | std::ios::trunc) << Old; }
  Older();
  ASSERT_EQ(Shell(MakeStartMap).Status, 0);
  EXPECT_EQ(TShellFolder::Read(Map), Old);
}

TEST_F(TSkirmishTest, AMapTheEditorSavedIsPlayedInTheGameFromItsMenuToQuitToMenu)
{
  ASSERT_TRUE(FGame.MapMade());
  // The editor turns the start map's grass into sand and saves it under a name of its own.
  const fs::path Edited = FUser.Temp() / "maps" / "sandy.map";
  fs::create_directories(Edited.parent_path());
  TProgramStart Editor;
  Editor.Program = ProgramTestBin() / "editor";
  Editor.Args = {"--window", "TReplaceTilesDlg", "--map", (FGame.Folder() / "data/maps/start.map").string(), "--set",
                 "EditOldTileIndex=0", "--set", "EditNewTileIndex=2", "--click", "ButtonOk", "--save-map", Edited.string()};
  Editor.Env = {"QT_QPA_PLATFORM=offscreen"};
  const TProgramRun Saved = FUser.Run(Editor);
  ASSERT_EQ(Saved.Status, 0) << Saved.Err;
  ASSERT_TRUE(fs::is_regular_file(Edited));

  // The game on that map: its menu over it, a skirmish on it, Quit to menu back to it.
  const fs::path Script = FUser.Temp() / "sandy.txt";
  std::ofstream(Script) << "fps 10\n5 shot " << Shot("sandy-menu") << "\n" << cSkirmishStart << "40 shot "
                        << Shot("sandy-game") << "\n41 key ESCAPE\n43 click left 320 358\n50 report\n";
  TProgramStart Game;
  Game.Program = FGame.Folder() / "engine";
  Game.Args = {"--first-run-defaults", "--windowed", "--frames", "60", "--map", Edited.string()};
  Game.Env = {"TERVANE_INPUT_SCRIPT=" + Script.string()};
  const TProgramRun Played = FUser.Run(Game);
  ASSERT_EQ(Played.Status, 0) << Played.Err;
  const std::string Log = TShellFolder::Read(FUser.Save() / "engine.log");
  // Every map that came is the edited one: the start, the skirmish and the menu after it.
  size_t Loads = 0, Others = 0;
  for (size_t At = Log.find(" loaded: "); At != std::string::npos; At = Log.find(" loaded: ", At + 1)) {
    const std::string Line = Log.substr(Log.rfind('\n', At) + 1, At - Log.rfind('\n', At) - 1);
    (Line.find("sandy.map") != std::string::npos ? Loads : Others) += 1;
  }
  EXPECT_GE(Loads, 3u) << Log;
  EXPECT_EQ(Others, 0u) << Log;
  EXPECT_FALSE(SkirmishReports(Log).empty());
  // The ground in the game is the editor's sand, not the start map's grass.
  for (const char* Name : {"sandy-menu", "sandy-game"}) {
    SCOPED_TRACE(Name);
    unsigned W = 0, H = 0;
    std::vector<TRgb> Pixels;
    ASSERT_TRUE(ProgramTestReadPng(Shot(Name), W, H, Pixels));
    size_t Sand = 0, Grass = 0;
    for (const TRgb& C : Pixels) {
      Sand += C.R > 150 && C.G > 120 && C.R > C.B + 40;
      Grass += C.G > C.R + 15 && C.G > C.B + 15;
    }
    EXPECT_GT(double(Sand) / double(Pixels.size()), 0.25);
    EXPECT_LT(double(Grass) / double(Pixels.size()), 0.1);
  }

  // A map that is not there: the game says so and does not start.
  Game.Args = {"--windowed", "--frames", "5", "--map", (FUser.Temp() / "maps" / "none.map").string()};
  Game.Env.clear();
  const TProgramRun Missing = FUser.Run(Game);
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("none.map: no such map file"), std::string::npos) << Missing.Err;
}

// The squad dragged over and sent against the enemy's village at 40 s, so that a fight goes on at 60 s
// (the squad walks to the village in about 12 s after the order and wins there within 20 s).
const char* const cSkirmishFight = "100 down left 150 170\n101 move 200 230\n102 move 275 305\n103 up left 275 305\n"
                                   "400 key A\n401 click left 630 200\n";

TEST_F(TSkirmishTest, ASaveAtSixtySecondsLoadsTheSameStateFromThePauseMenuAndTheMainMenuAndPlaysOn)
{
  ASSERT_TRUE(FGame.MapMade());
  // Escape, Save and Load on the pause menu at 60 s (the game stands still for the menu's frames,
  // the load among them), then 30 s more of game time.
  std::string Script = std::string(cSkirmishStart) + cSkirmishFight + "600 report\n600 key ESCAPE\n602 click left 320 202\n"
                       "604 click left 320 254\n605 report\n";
  for (int F = 606; F <= 906; F += (F >= 836 && F < 866 ? 1 : 10))
    Script += std::to_string(F) + " report\n";
  const std::vector<TReport> Loaded = Play(Script, 907, "saved");
  ASSERT_GE(Loaded.size(), 33u);
  const TReport& Saved = Loaded[0];
  ASSERT_GE(Saved.Time, 59.5);
  EXPECT_LT(Saved.Sides.at("Wilds").Health, 2400);             // the attack has struck
  // The loaded game is the saved one, at the saved game time; the pause menu and the save drew none
  // of the game's random numbers...
  EXPECT_EQ(Loaded[1].Time, Saved.Time);
  EXPECT_EQ(Loaded[1].Sum, Saved.Sum);
  EXPECT_EQ(Loaded[1].Seed, Saved.Seed);
  // ...and it plays on as the game that never saved, state for state at the same game time for 30 s:
  // soldiers that walk, crowd and push one another included.
  std::string Never = std::string(cSkirmishStart) + cSkirmishFight;
  for (int F = 601; F <= 901; F += (F >= 831 && F < 861 ? 1 : 10))
    Never += std::to_string(F) + " report\n";
  const std::vector<TReport> Unsaved = Play(Never, 902, "never");
  ASSERT_GE(Unsaved.size(), 31u);
  std::set<std::string> States;
  for (size_t I = 0; I < Unsaved.size(); ++I) {
    const TReport& L = Loaded[I + 2];
    EXPECT_EQ(L.Time, Unsaved[I].Time) << "frame " << L.Frame;
    EXPECT_EQ(L.Sum, Unsaved[I].Sum) << "at " << L.Time << " s";
    States.insert(L.Sum);
  }
  EXPECT_GE(Loaded.back().Time - Saved.Time, 29.0);           // the fight went on after the load
  EXPECT_GE(States.size(), 10u);

  // Load on the main menu of a new start takes the same saved game: a step after its load it stands
  // where the game loaded from the pause menu stood a step after that load.
  const std::vector<TReport> Start = Play("10 click left 320 227\n12 report\n", 13, "menu");
  ASSERT_EQ(Start.size(), 1u);
  EXPECT_EQ(Start[0].Sum, Loaded[2].Sum);
}

}  // namespace
