// The pattern stage on a bare terrain with flat grids: planning per cover, placement, the overlap
// rules and the bound on a cover whose stamps can never pass.
#include <gtest/gtest.h>

#include <vector>

#include "game/generator/map_generator.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"

namespace {

struct TPpWorld
{
  class TSite : public TXMapGeneratorSite
  {
  public:
    explicit TSite(TPpWorld* AWorld) : FWorld(AWorld) {}
    TXTerrain* Terrain() override { return &FWorld->Terrain; }
    TXSeasonSet* SeasonSet() override { return nullptr; }
    TXPatternCollection* Patterns() override { return &FWorld->Patterns; }

  private:
    TPpWorld* FWorld;
  };

  TXTerrain Terrain{nullptr};
  TXPatternCollection Patterns;
  TXMapGenerator Gen;
  TXClimaticZoneItem* Zone = nullptr;

  TPpWorld(Integer ASize, Integer ABorder, Integer ACells = 5)
  {
    Terrain.SetSize(ASize, ASize);
    Terrain.Borders()->SetEnabled(ABorder > 0);
    if (ABorder > 0)
      Terrain.Borders()->SetWidth(Single(ABorder));
    Gen.SetSite(std::make_unique<TSite>(this));
    Gen.GlobalParams()->CellsResolution = ACells;
    Gen.GlobalParams()->DefaultMapSize = ASize;
    Zone = Gen.ClimaticZones()->Add();
  }
  // A pattern of ASide x ASide vertices whose every cell belongs to the footprint.
  TXPattern* AddPattern(const char* AName, Integer ASide)
  {
    TXPattern* P = Patterns.AddPattern();
    P->Name = AName;
    P->Width = P->Height = ASide;
    P->CellMask.assign(size_t(ASide - 1) * size_t(ASide - 1), 0);
    return P;
  }
  // An on-map cover of the pattern that every flat sample passes.
  TXPatternCover* AddCover(const char* APattern, Single AFrequency, Integer AMaxMap)
  {
    TXPatternCover* C = Zone->PatternCoverList.AddPatternCover();
    C->PatternName = APattern;
    C->Frequency = AFrequency;
    C->MaxMapCount = AMaxMap;
    C->MinHeight = -1;
    C->MaxHeight = 1;
    return C;
  }
  void Run(Integer AKey)
  {
    Gen.Prepare();
    Gen.SetRandomKey(AKey, 0);
    Gen.PatternStage();
  }
};

// A key whose first value lies below (ABelow) or above 0.3, away from it.
Integer PpKeyFirstDraw(bool ABelow)
{
  for (Integer Key = 1;; ++Key) {
    TXMapGenerator Probe;
    Probe.SetRandomKey(Key, 0);
    const Single V = Probe.RandomFloat();
    if (ABelow ? V < 0.25f : V > 0.35f)
      return Key;
  }
}

} // namespace

TEST(TXPatternPlacement, PlansFromFrequencyAreaAndLimitsAndPlacesWhatItPlanned)
{
  {
    TPpWorld W(64, 0);
    TXPattern* P = W.AddPattern("off", 3);
    for (bool& S : P->Seasons)
      S = false;
    W.AddCover("off", 1, 10);
    W.Run(3);
    EXPECT_EQ(W.Gen.PlannedTotal, 0) << "a pattern off in the season plans nothing";
    EXPECT_EQ(W.Gen.Progress, 100);
  }
  {
    // 512 x 512 on a default size of 256: four times the area, so MaxMapCount 10 allows 40.
    TPpWorld W(512, 0);
    W.Gen.GlobalParams()->DefaultMapSize = 256;
    W.AddPattern("dot", 3);
    TXPatternCover* C = W.AddCover("dot", 1, 10);
    W.Run(5);
    EXPECT_FLOAT_EQ(W.Gen.MapAreaScale, 4.0f);
    EXPECT_EQ(C->MapCountLimit, 40);
    EXPECT_EQ(C->StampCount, 40);
    EXPECT_EQ(W.Gen.MapPlacedTotal, 40);
  }
  // An expectation of 2.3 stamps: 3 when the draw is below 0.3, else 2.
  for (const bool Below : {true, false}) {
    TPpWorld W(64, 0);
    W.AddPattern("dot", 3);
    TXPatternCover* C = W.AddCover("dot", 2.3f / 4096, 1000);
    W.Run(PpKeyFirstDraw(Below));
    EXPECT_EQ(C->MapCountLimit, Below ? 3 : 2);
  }
}

TEST(TXPatternPlacement, CoversThatCannotStampGiveUpAndTerminate)
{
  {
    // No sample lies between the heights: each planned stamp is given up after FailStandCount tries,
    // one reservation inside the map and one on the border each time.
    TPpWorld W(64, 0);
    W.AddPattern("dot", 3);
    TXPatternCover* C = W.AddCover("dot", 1, 3);
    C->MinHeight = 5;
    C->MaxHeight = 6;
    W.Run(7);
    EXPECT_EQ(C->MapCountLimit, 3);
    EXPECT_EQ(C->StampCount, 0);
    EXPECT_EQ(C->MapPlacedCount, 3);
    EXPECT_EQ(C->BorderPlacedCount, 3);
  }
  {
    // Wider than the map, on the map only and kept off the border: no sample passes the region test,
    // so no try is ever counted; the bound on draws ends it.
    TPpWorld W(16, 16, 1);
    W.AddPattern("wide", 21);
    TXPatternCover* C = W.AddCover("wide", 1, 2);
    C->BorderIntersect = false;
    W.Run(9);
    EXPECT_GT(C->MapCountLimit, 0);
    EXPECT_EQ(C->StampCount, 0);
  }
}

TEST(TXPatternPlacement, NoIntersectStampsStayAloneAndLastStandCoversComeLast)
{
  TPpWorld W(64, 0);
  TXPattern* P = W.AddPattern("dot", 5);
  W.Gen.Prepare();
  W.Gen.RecordStamp(P, 10, 10, 0, true);
  W.Gen.RecordStamp(P, 40, 40, 0, false);
  EXPECT_FALSE(W.Gen.CanStamp(P, 11, 11, 0, false)) << "nothing over a NoIntersect stamp";
  EXPECT_FALSE(W.Gen.CanStamp(P, 11, 11, 0, true));
  EXPECT_TRUE(W.Gen.CanStamp(P, 41, 41, 0, false)) << "ordinary stamps may overlap";
  EXPECT_FALSE(W.Gen.CanStamp(P, 41, 41, 0, true)) << "a NoIntersect stamp overlaps nothing";
  EXPECT_TRUE(W.Gen.CanStamp(P, 20, 40, Single(3.14159265 / 2), true));
  EXPECT_TRUE(W.Gen.CanStamp(nullptr, 10, 10, 0, true));

  TPpWorld L(64, 0);
  L.AddPattern("dot", 3);
  TXPatternCover* Last = L.AddCover("dot", 1, 4);
  Last->LastStand = true;
  TXPatternCover* First = L.AddCover("dot", 1, 4);
  First->NoIntersect = true;
  std::vector<std::pair<Integer, Integer>> Seen;
  L.Gen.OnProgress = [&](TXMapGenerator*) { Seen.emplace_back(First->StampCount, Last->StampCount); };
  L.Run(11);
  ASSERT_EQ(First->StampCount, 4);
  ASSERT_EQ(Last->StampCount, 4);
  for (const auto& [F, La] : Seen)
    EXPECT_TRUE(La == 0 || F == 4) << "a LastStand cover stamps only after every other cover";
}
