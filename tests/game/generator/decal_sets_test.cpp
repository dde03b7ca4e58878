// Decal sets and road chains: the recipe libraries and their binding, the shared random numbers and
// the weighted choices, broken lines and roads laid over the sample road and mud decals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "game/generator/decal_sets.h"
#include "game/generator/generators.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/streams.h"

namespace {

// Reads a whole file, given relative to the source tree, in binary so that line ends arrive
// unchanged. A file that can't be opened gives an empty string here; the failure only shows in
// what the caller expects of the parsed library.
std::string DecalSetsTestFile(const char* ARelative)
{
  std::ifstream In(std::filesystem::path(TERVANE_SOURCE_DIR) / ARelative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The sample decal library ("road" 2 x 8, "mud" 5 x 5, and "flat" of no length made here), the
// map's decal manager over a space of its own, and a manager bound to both without a project.
struct TChainFixture
{
  // The lambdas set here capture this, so a fixture must stay where it was built: a copied or
  // moved one would leave the manager and the log sink pointing at the old object.
  TChainFixture()
  {
    TStringStream Library(DecalSetsTestFile("data/decals/decals.cfg"));
    EXPECT_TRUE(Decals.LoadFromStream(&Library));
    TXDecalItem* Flat = Decals.AddItem();
    Flat->Name = "flat";
    Flat->Decal()->SetHeight(0);
    Map.SetSpacePartition(&Space);
    Map.SetDecalCollection(&Decals);
    Sets.SetDecalCollectionQuery([this] { return &Decals; });
    Sets.SetDecalManagerQuery([this] { return &Map; });
    // Records are appended as they are laid, so Laid.front() is the start of a road and
    // Laid.back() its far end.
    Sets.OnDecalLaid = [this](const TXLaidDecal& ADecal) { Laid.push_back(ADecal); };
    // A fixed key makes the draws repeatable; tests that need another draw set the key again
    // before the call.
    Sets.RandKey = 0;
    OldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { Log.push_back(AMessage); });
  }
  // The sink writes into Log through this, so it has to be replaced before the members die. With
  // two fixtures alive, the later one is destroyed first and hands back the sink of the earlier.
  ~TChainFixture() { SetDebugLogSink(OldSink); }

  // Reads a road library of the recipes given as the text inside "DecalSetList".
  void Roads(const std::string& ARecipes)
  {
    // ASSERT_TRUE returns from this helper only; after a failed load the test goes on and its own
    // lookups fail next.
    TStringStream Text("section.begin\n DecalSetList : struct.begin\n" + ARecipes + " struct.end\nsection.end\n");
    ASSERT_TRUE(Sets.DecalSetList()->LoadFromStream(&Text));
  }
  Integer LogCount(const String& AText) const
  {
    // Counts messages, not occurrences: a message with the text twice counts once. The search is
    // case-sensitive.
    return Integer(std::count_if(Log.begin(), Log.end(), [&](const String& L) { return L.find(AText) != String::npos; }));
  }

  // Members are destroyed from the bottom up, so the order matters: Sets goes before the Map and
  // Decals its queries return, and Map before the Decals and Space it was given.
  TXPatternSpace Space;
  TXDecalCollection Decals;
  TXDecalManager Map;
  TXDecalSetManager Sets;
  std::vector<TXLaidDecal> Laid;
  std::vector<String> Log;
  TDebugLogSink OldSink;
};

// A road recipe: its name, entries and numbers as text.
std::string ChainRecipe(const std::string& AName, const std::string& AEntries, const std::string& AEnd,
                        const std::string& ANumbers = "")
{
  // ANumbers and AEnd are whole lines with their own line breaks. An empty AEnd leaves out the
  // EndDecalInfo struct altogether, which gives a road that starts and ends with its body decals.
  return "  * : struct.begin\n   Name = " + AName + "\n" + ANumbers + "   DecalInfos : struct.begin\n" + AEntries +
         "   struct.end\n" + (AEnd.empty() ? "" : "   EndDecalInfo : struct.begin\n" + AEnd + "   struct.end\n") +
         "  struct.end\n";
}

std::string ChainEntry(const std::string& AName, const std::string& AKeys = "")
{
  // Without AKeys the entry has a name only, so Frequency, depths and angles stay at their
  // defaults; several tests below rely on the default Frequency being 0.
  return "    * : struct.begin\n     Name = " + AName + "\n" + AKeys + "    struct.end\n";
}

// Replaces the list's points by the ground points (X, Z).
void ChainPoints(TAffineVectorList& AList, std::initializer_list<std::pair<Single, Single>> APoints)
{
  AList.Clear();
  for (const auto& [X, Z] : APoints)
    AList.Add(TVector3f{X, 0, Z});
}

Single ChainDistance(const TXDecal* A, const TVector3f& B)
{
  // Distance on the ground: height is left out, since the test points all have Y = 0 while a
  // decal's own height doesn't matter here.
  return std::hypot(A->Position()->X() - B.X, A->Position()->Z() - B.Z);
}

} // namespace

TEST(TXDecalSetList, RecipesReadTheirKeysAndBindTheirDecalsIgnoringCase)
{
  TChainFixture F;
  // "ROAD" is spelled unlike the library's "road" to show the binding ignores case, and "tar" is
  // in no library, so that entry stays unbound and is logged.
  F.Roads(ChainRecipe("Dirt", ChainEntry("ROAD", "     Frequency = 2\n     Switch = true\n     EndTurnShift = 0.5\n") +
                                  ChainEntry("tar"),
                      "    Name = mud\n", "   Scale = 2\n   BreakLineShift = 1\n") +
          ChainRecipe("Bare", "", "    Name = mud\n"));
  const TXDecalSetList& L = *F.Sets.DecalSetList();
  ASSERT_EQ(L.Count(), 2);
  const TXDecalSet* Dirt = L.FindByName("dIRT");
  ASSERT_NE(Dirt, nullptr) << "road recipes are found ignoring case";
  EXPECT_EQ(Dirt->Scale, 2);
  EXPECT_EQ(Dirt->BreakLineShift, 1);
  EXPECT_EQ(Dirt->BreakLineDist, 3.4e38f) << "a missing key keeps its default";
  EXPECT_EQ(Dirt->CircularAngle, 180);
  const TXDecalInfo* Road = Dirt->DecalInfos.GetItem(0);
  EXPECT_EQ(Road->Frequency, 2);
  EXPECT_TRUE(Road->Switch);
  EXPECT_EQ(Road->Decal(), F.Decals.FindDecalByName("road"));
  EXPECT_EQ(Road->DecalName(), "road") << "the map's decals are made by the item's own name";
  EXPECT_EQ(Road->GetStartTurnShift(true), -0.5f) << "reversed, a start value is the negated end value";
  // The mirrored value of a missing StartTurnShift: the negated 0, which still compares equal to
  // 0.
  EXPECT_EQ(Road->GetEndTurnShift(true), 0);
  EXPECT_EQ(Dirt->DecalInfos.GetItem(1)->Decal(), nullptr);
  EXPECT_EQ(Dirt->EndDecalInfo.Decal(), F.Decals.FindDecalByName("mud"));
  EXPECT_EQ(F.LogCount("Decal tar doesn't exist!!!"), 1);
  EXPECT_EQ(L.FindByName("Bare")->EndDecalInfo.Decal(), nullptr) << "bound once per entry: a recipe without entries";

  // Saving and reading again gives the same text; a document without a section keeps the recipes;
  // one that does not parse leaves them too.
  TStringStream Saved;
  L.SaveToStream(&Saved);
  TXDecalSetList Again;
  // Writing leaves the position at the end; without going back to the start the second list would
  // read nothing.
  Saved.SetPosition(0);
  ASSERT_TRUE(Again.LoadFromStream(&Saved));
  TStringStream Resaved;
  Again.SaveToStream(&Resaved);
  EXPECT_EQ(Resaved.DataString(), Saved.DataString());
  // An empty document counts as a success and the unclosed one as a failure, yet neither may touch
  // the recipes. L refers to the list being loaded, so the one count at the end covers both.
  TStringStream Empty("");
  EXPECT_TRUE(F.Sets.DecalSetList()->LoadFromStream(&Empty));
  TStringStream Broken("section.begin\n DecalSetList : struct.begin\n");
  EXPECT_FALSE(F.Sets.DecalSetList()->LoadFromStream(&Broken));
  EXPECT_EQ(L.Count(), 2);
}

TEST(TXRiverDecalSetList, TheSampleRiverRecipeReadsItsSubsetsColoursAndTransitions)
{
  TChainFixture F;
  TStringStream Sample(DecalSetsTestFile("data/decals/riversets.cfg"));
  ASSERT_TRUE(F.Sets.RiverDecalSetList()->LoadFromStream(&Sample));
  EXPECT_EQ(F.LogCount("doesn't exist"), 0);
  const TXRiverDecalSetList& L = *F.Sets.RiverDecalSetList();
  EXPECT_EQ(L.FindByName("river"), nullptr) << "river recipes are found by their exact name";
  const TXRiverDecalSet* River = L.FindByName("River");
  ASSERT_NE(River, nullptr);
  ASSERT_EQ(River->Count(), 2);
  const TXRiverDecalSubset* Brook = River->GetSubset(0);
  EXPECT_EQ(Brook->RiverColor, 255 * 65536);
  EXPECT_EQ(Brook->StartRiverColor, 128 * 256 + 255 * 65536);
  EXPECT_EQ(Brook->DeltaRiverColor, -1) << "no DeltaRiverColor key: none";
  EXPECT_EQ(Brook->DeltaDecalList.Count(), 0);
  EXPECT_EQ(Brook->Bridges.GetCount(), 1);
  // The colour 128 * 65536 finds the second subset, and the transition checked below ends in the
  // same colour, so the two keys of the sample file have to agree.
  EXPECT_EQ(River->IndexOfSubsetByColor(128 * 65536), 1);
  EXPECT_EQ(River->FindSubsetByColor(7), nullptr);
  const TXRiverDecalSubset* Wide = River->GetSubset(1);
  EXPECT_EQ(Wide->DecalInfos.GetMostFrequent(), Wide->DecalInfos.GetItem(0));
  EXPECT_EQ(L.FindDecalInfo("mud"), Brook->StartDecalList.GetItem(0)) << "body, then start, then delta lists";
  EXPECT_EQ(L.FindDecalInfo("MUD"), nullptr);
  EXPECT_TRUE(L.IsStartDecalInfo(Brook->StartDecalList.GetItem(0)));
  EXPECT_FALSE(L.IsStartDecalInfo(Wide->DeltaDecalList.GetItem(0)));
  ASSERT_EQ(River->TransitionDecals.Count(), 1);
  const TXTransitionDecalInfo* T = River->TransitionDecals.GetItem(0);
  EXPECT_EQ(T->Scale, 1.5f);
  EXPECT_EQ(T->EndRiverColor, 128 * 65536);
  EXPECT_NE(T->Decal(), nullptr);

  // A subset without colour keys gets colour 0 and keeps no source.
  TStringStream Bare("section.begin\n RiverDecalSetList : struct.begin\n  * : struct.begin\n   Name = R\n"
                     "   RiverDecalSubsets : struct.begin\n    * : struct.begin\n    struct.end\n   struct.end\n"
                     "  struct.end\n struct.end\nsection.end\n");
  // Loading replaces the sample's recipes. L is the list itself, so its item 0 is now "R"; River,
  // Brook, Wide and T point into the previous contents and must not be used from here on.
  ASSERT_TRUE(F.Sets.RiverDecalSetList()->LoadFromStream(&Bare));
  const TXRiverDecalSubset* S = L.GetItem(0)->GetSubset(0);
  EXPECT_EQ(S->RiverColor, 0);
  // The two missing colours differ: RiverColor falls back to 0, an ordinary colour value, while
  // StartRiverColor becomes -1 for none.
  EXPECT_EQ(S->StartRiverColor, -1);
  EXPECT_EQ(S->StartDecalList.Count(), 0);
  EXPECT_EQ(L.GetItem(0)->TransitionDecals.Count(), 0);
}

TEST(TXDecalSetManager, RandomNumbersAndWeightedChoicesFollowTheSharedKey)
{
  TChainFixture F;
  F.Sets.RandKey = 0;
  EXPECT_EQ(F.Sets.Random(), Single(1013904223.0 / 4294967296.0));
  EXPECT_NEAR(Double(Single(1013904223.0 / 4294967296.0)), 0.2361, 1e-4);
  // 4294967295 / 4294967296 is nearer to 1 than to the next lower single, so a draw can be exactly
  // 1. Code that turns a draw into an index has to allow for it: 1 x 3 entries would give 3, one
  // past the last.
  F.Sets.RandKey = 1946548000;   // the key whose next value is 2^32 - 1: exactly 1 as a single
  EXPECT_EQ(F.Sets.Random(), 1.0f);
  TXGlobalMapGenerator Generator;
  F.Sets.SetGlobalMapGenerator(&Generator);
  // Compares addresses, not values: the tests steer the draws by writing Sets.RandKey, which only
  // works while the active key is that very variable.
  EXPECT_EQ(&F.Sets.ActiveRandKey(), &F.Sets.RandKey) << "without a project the manager's own key";

  F.Roads(ChainRecipe("Zero", ChainEntry("road") + ChainEntry("mud") + ChainEntry("road"), "") +
          ChainRecipe("Weights", ChainEntry("mud", "     Frequency = 1\n") + ChainEntry("road", "     Frequency = 3\n"), "") +
          ChainRecipe("Unknown", ChainEntry("tar", "     Frequency = 5\n") + ChainEntry("mud", "     Frequency = 0\n"), "") +
          ChainRecipe("None", ChainEntry("tar") + ChainEntry("flat"), ""));
  const TXDecalSetList& L = *F.Sets.DecalSetList();
  const struct
  {
    const char* What;
    const char* Recipe;
    Int64 Key;
    // For -1 GetItem has to give the same null that the pick returns, so the loop needs no
    // separate branch for none.
    Integer Picked;                            // the entry's index, -1 for none
  } Cases[] = {
    {"all frequencies 0: one uniform draw (0.2361 of 3)", "Zero", 0, 0},
    {"a uniform draw of exactly 1 takes the last entry", "Zero", 1946548000, 2},
    {"a running sum of 1 reaches 0.2361 x 4", "Weights", 0, 0},
    {"a draw of 1 x 4 is reached by the second entry only", "Weights", 1946548000, 1},
    {"an unknown decal is replaced by the first known", "Unknown", 0, 1},
    {"no entry with a decal of some length: none", "None", 0, -1},
  };
  // The draws in numbers: 0.2361 x 3 = 0.71 falls in entry 0. With weights 1 and 3 the target
  // 0.2361 x 4 = 0.94 is covered by the first running sum, 1, while a target of 4 needs 1 + 3. In
  // "Unknown" the weight is all on "tar", which has no decal, so "mud" is taken although its
  // frequency is 0.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const TXDecalSet* Set = L.FindByName(C.Recipe);
    F.Sets.RandKey = C.Key;
    const TXDecalInfo* Picked = F.Sets.PickDecalInfo(Set);
    EXPECT_EQ(Picked, Set->DecalInfos.GetItem(C.Picked));
    // A second manager with the same key draws once; equal keys afterwards prove that the pick
    // used one number, even when it found nothing. An extra draw would shift the random numbers of
    // whatever is laid next.
    TXDecalSetManager Reference;
    Reference.RandKey = C.Key;
    Reference.Random();
    EXPECT_EQ(F.Sets.RandKey, Reference.RandKey) << "one draw";
  }
  F.Sets.RandKey = 0;
  // Raised to the power 0, the frequencies 1 and 3 both become 1: the target is 0.2361 x 2 = 0.47
  // and the first entry's sum of 1 covers it.
  EXPECT_EQ(F.Sets.PickDecalInfoWeighted(L.FindByName("Weights"), 0), L.FindByName("Weights")->DecalInfos.GetItem(0))
      << "power 0: equal weights";
}

TEST(TXDecalSetManager, BreakLineInsertsJitteredPointsInOrderFromEachSegmentsStart)
{
  TChainFixture F;
  F.Roads(ChainRecipe("Plain", ChainEntry("road"), "", "   BreakLineDist = 3\n") +
          ChainRecipe("Shaken", ChainEntry("road"), "", "   BreakLineDist = 3\n   BreakLineShift = 2\n   StraightDist = 4\n") +
          ChainRecipe("Dense", ChainEntry("road"), "", "   BreakLineDist = 0.000001\n") +
          ChainRecipe("Zero", ChainEntry("road"), "", "   BreakLineDist = 0\n"));
  TAffineVectorList Points;
  // With a break distance of 3 the 10 unit segment is cut into 4 pieces of 2.5 and the 4 unit one
  // into 2 pieces of 2: 3 + 1 new points and the 3 given ones make 7.
  ChainPoints(Points, {{0, 0}, {10, 0}, {10, 4}});
  F.Sets.BreakLine(F.Sets.DecalSetList()->FindByName("Plain"), Points);
  ASSERT_EQ(Points.Count(), 7);
  const Single Xs[] = {0, 2.5f, 5, 7.5f, 10, 10, 10};
  const Single Zs[] = {0, 0, 0, 0, 0, 2, 4};
  for (Integer I = 0; I < 7; ++I) {
    EXPECT_FLOAT_EQ(Points[I].X, Xs[I]) << I;
    // Z is compared with an absolute tolerance because most expected values are 0, where
    // EXPECT_FLOAT_EQ would accept next to no rounding error.
    EXPECT_NEAR(Points[I].Z, Zs[I], 1e-5) << I;
  }

  // The jitter grows from the segment's ends over StraightDist: 2.5 of 4 there, full in between.
  ChainPoints(Points, {{0, 0}, {10, 0}});
  F.Sets.BreakLine(F.Sets.DecalSetList()->FindByName("Shaken"), Points);
  ASSERT_EQ(Points.Count(), 5);
  for (Integer I = 1; I <= 3; ++I) {
    // Points 1 and 3 lie 2.5 from the nearer end, so their amplitude is 2 x 2.5 / 4 = 1.25; point
    // 2 is 5 away, beyond StraightDist, and gets the full 2. The jitter is centred on the line,
    // hence half of that to either side, and leaves X alone.
    const Single Amplitude = I == 2 ? 2 : 2 * 2.5f / 4;
    EXPECT_LE(std::fabs(Points[I].Z), Amplitude / 2) << I;
    EXPECT_FLOAT_EQ(Points[I].X, 2.5f * Single(I));
  }
  // Without this the bounds above would also pass for a line that isn't shaken at all.
  EXPECT_NE(Points[2].Z, 0);

  // A break distance of almost or exactly nothing breaks no more than a chain can lay.
  ChainPoints(Points, {{0, 0}, {10, 0}});
  // 10 / 0.000001 would ask for ten million pieces. The limit is 8 pi per unit of length: 8 pi x
  // 10 = 251.3, rounded up to 252.
  F.Sets.BreakLine(F.Sets.DecalSetList()->FindByName("Dense"), Points);
  EXPECT_LE(Points.Count(), 2 + 252);
  ChainPoints(Points, {{0, 0}, {10, 0}});
  F.Sets.BreakLine(F.Sets.DecalSetList()->FindByName("Zero"), Points);
  EXPECT_EQ(Points.Count(), 2);
}

TEST(TXDecalSetManager, ATwoPointRoadStartsAndEndsWithTheEndDecalTheFarOneReversed)
{
  // Shared by both fixtures, so that they get the same recipe and points and differ in nothing but
  // being separate objects.
  const auto Lay = [](TChainFixture& AF) {
    AF.Roads(ChainRecipe("Dirt", ChainEntry("road", "     StartDepth = 1\n     EndDepth = 1\n     MaxRandomAngle = 3\n"),
                         "    Name = mud\n    StartDepth = 1\n    EndDepth = 1\n", "   CriticalDist = 1\n"));
    TAffineVectorList Points;
    ChainPoints(Points, {{0, 0}, {40, 0}});
    AF.Sets.PutDecals("DIRT", Points, nullptr, nullptr, false);
  };
  TChainFixture F;
  Lay(F);
  const TXDecalSet* Dirt = F.Sets.DecalSetList()->FindByName("Dirt");
  // Four decals are two ends and at least two of the body, so the loop over the middle below has
  // something to check.
  ASSERT_GE(F.Laid.size(), 4u);
  EXPECT_EQ(Integer(F.Laid.size()), F.Map.GetCount());
  EXPECT_EQ(F.Laid.front().Info, &Dirt->EndDecalInfo);
  EXPECT_FALSE(F.Laid.front().Reversed);
  EXPECT_FLOAT_EQ(F.Laid.front().Decal->Position()->X(), 2.5f) << "half the end decal's length in from the start";
  EXPECT_EQ(F.Laid.back().Info, &Dirt->EndDecalInfo);
  EXPECT_TRUE(F.Laid.back().Reversed);
  EXPECT_LT(ChainDistance(F.Laid.back().Decal, {40, 0, 0}), 5) << "the far end decal reaches the last point";
  for (size_t I = 1; I + 1 < F.Laid.size(); ++I) {
    EXPECT_EQ(F.Laid[I].Info, Dirt->DecalInfos.GetItem(0)) << I;
    EXPECT_LT(std::fabs(F.Laid[I].Decal->Position()->Z()), 3) << "the road wanders a little: " << I;
  }
  for (const TXLaidDecal& D : F.Laid) {
    EXPECT_EQ(D.Decal->ScaleFactor().X, 1);
    EXPECT_EQ(D.Decal->ScaleFactor().Y, 1);
  }
  // The Placed lists run parallel and have one entry per polyline point, not per decal: two points
  // give the first and the last decal, however many lie between. The flag 1 marks the reversed
  // one.
  ASSERT_EQ(F.Sets.PlacedDecals.size(), 2u);
  EXPECT_EQ(F.Sets.PlacedDecals[0], F.Laid.front().Decal);
  EXPECT_EQ(F.Sets.PlacedDecals[1], F.Laid.back().Decal);
  EXPECT_EQ(F.Sets.PlacedInfos[1], &Dirt->EndDecalInfo);
  EXPECT_EQ(F.Sets.PlacedFlags, (std::vector<Integer>{0, 1}));

  // The same key lays the same road.
  TChainFixture G;
  Lay(G);
  // Has to stop the test on a mismatch, as the loop indexes G.Laid by the size of F.Laid.
  ASSERT_EQ(G.Laid.size(), F.Laid.size());
  for (size_t I = 0; I < F.Laid.size(); ++I)
    EXPECT_EQ(G.Laid[I].Decal->TexRollAngle(), F.Laid[I].Decal->TexRollAngle()) << I;
}

TEST(TXDecalSetManager, CornersAreTurnedSkippedOrKeptByTheRecipesLimits)
{
  const std::string Body = ChainEntry("road", "     StartDepth = 1\n     EndDepth = 1\n     StartTurnDepth = 1\n     EndTurnDepth = 1\n");
  const struct
  {
    const char* What;
    const char* Numbers;
    std::vector<std::pair<Single, Single>> Points;
    // Element 0 is a placeholder, as the first point has no predecessor and the comparison starts
    // at 1.
    std::vector<bool> SameAsBefore;            // per polyline point: the previous point's decal again
  } Cases[] = {
    {"a corner within MaxTurnStep is turned", "   TurnStep = 10\n   MaxTurnStep = 90\n",
     {{0, 0}, {30, 0}, {30, 30}}, {false, false, false}},
    {"MaxTurnStep 0: the inner segment is not laid", "   TurnStep = 10\n   MaxTurnStep = 0\n",
     {{0, 0}, {30, 0}, {30, 30}, {30, 60}}, {false, false, true, false}},
    {"a next-but-one point nearer than the next skips the segment", "   TurnStep = 10\n   MaxTurnStep = 90\n",
     {{0, 0}, {30, 0}, {60, 0}, {31, 0}}, {false, false, true, false}},
  };
  // In the second case the 90 degree corner exceeds a limit of 0, so point 2 keeps the decal of
  // point 1 and laying resumes toward point 3. In the third, seen from (30, 0), the next point is
  // 30 away but the one after it only 1, so (60, 0) is passed over. A new fixture per case starts
  // again from key 0 and an empty map.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TChainFixture F;
    F.Roads(ChainRecipe("R", Body, "", C.Numbers));
    TAffineVectorList Polyline;
    for (const auto& [X, Z] : C.Points)
      Polyline.Add(TVector3f{X, 0, Z});
    F.Sets.PutDecals("R", Polyline, nullptr, nullptr, false);
    ASSERT_EQ(F.Sets.PlacedDecals.size(), C.SameAsBefore.size());
    for (size_t I = 1; I < C.SameAsBefore.size(); ++I)
      EXPECT_EQ(F.Sets.PlacedDecals[I] == F.Sets.PlacedDecals[I - 1], C.SameAsBefore[I]) << I;
    // The last decal of the road lies near its last point.
    EXPECT_LT(ChainDistance(F.Sets.PlacedDecals.back(), Polyline[Polyline.Count() - 1]), 9);
  }
}

TEST(TXDecalSetManager, WithoutRandomAngleStraightRunsFollowOnlyTheBaseAngles)
{
  TChainFixture F;
  // No MaxRandomAngle is given, so the turn comes from EndAngle alone and is the same between
  // neighbours.
  F.Roads(ChainRecipe("Bent", ChainEntry("road", "     EndAngle = 2\n"), ""));
  TAffineVectorList Points;
  ChainPoints(Points, {{0, 0}, {30, 0}});
  F.Sets.PutDecals("Bent", Points, nullptr, nullptr, false);
  ASSERT_GE(F.Laid.size(), 4u);
  // Each decal turns by EndAngle - StartAngle = 2 degrees, away from the target as much as toward it.
  for (size_t I = 1; I < F.Laid.size(); ++I)
    EXPECT_NEAR(F.Laid[I].Decal->TexRollAngle() - F.Laid[I - 1].Decal->TexRollAngle(),
                F.Laid[2].Decal->TexRollAngle() - F.Laid[1].Decal->TexRollAngle(), 1e-3)
        << I;
  // The absolute value is taken because only the size of the turn is checked here, not its
  // direction.
  EXPECT_NEAR(std::fabs(F.Laid[2].Decal->TexRollAngle() - F.Laid[1].Decal->TexRollAngle()), 2, 1e-3);
}

TEST(TXDecalSetManager, CleanedPointsRefusalsAndTheStuckChainGuard)
{
  TChainFixture F;
  F.Roads(ChainRecipe("R", ChainEntry("road"), "    Name = mud\n") + ChainRecipe("Empty", "", "    Name = mud\n") +
          ChainRecipe("Unbound", ChainEntry("tar"), "") +
          ChainRecipe("Back", ChainEntry("road", "     StartDepth = 5\n     EndDepth = 5\n"), ""));
  // Points closer than 1e-5 go before laying: the output follows the cleaned polyline.
  TAffineVectorList Points;
  // The second and fourth points are 0.000001 and 0.000002 from their predecessors, so both are
  // dropped. PutDecals does this in the caller's own list, which is why Points itself shrinks to
  // 2.
  ChainPoints(Points, {{0, 0}, {0.000001f, 0}, {30, 0}, {30, 0.000002f}});
  F.Sets.PutDecals("R", Points, nullptr, nullptr, false);
  EXPECT_EQ(Points.Count(), 2);
  EXPECT_EQ(F.Sets.PlacedDecals.size(), 2u);

  // Taken after the first road and used to the end of the test: the refused calls add nothing, so
  // the stuck chain can be counted from the same base.
  const Integer Before = F.Map.GetCount();
  // Three ways to have nothing to lay: no such recipe, a recipe with an end decal but no entries,
  // and one whose only entry is bound to no decal.
  for (const char* Recipe : {"nothing of that name", "Empty", "Unbound"}) {
    TAffineVectorList Two;
  ChainPoints(Two, {{0, 0}, {30, 0}});
    F.Sets.PutDecals(Recipe, Two, nullptr, nullptr, false);
  }
  TAffineVectorList One;
  // Two points this close are cleaned down to one, which leaves no segment to lay.
  ChainPoints(One, {{0, 0}, {0, 0.000001f}});
  F.Sets.PutDecals("R", One, nullptr, nullptr, false);
  EXPECT_EQ(F.Map.GetCount(), Before) << "refused recipes and single points lay nothing";

  // Decals that overlap more than their length never reach the point: at most 8 pi per unit.
  TAffineVectorList Stuck;
  // StartDepth 5 and EndDepth 5 overlap by 10, more than the 8 units of a road decal, so the chain
  // makes no headway and only the limit ends it.
  ChainPoints(Stuck, {{0, 0}, {30, 0}});
  F.Sets.PutDecals("Back", Stuck, nullptr, nullptr, false);
  EXPECT_EQ(F.Map.GetCount() - Before, 1 + 754) << "the first decal, then 8 pi x 30 rounded up";
  EXPECT_EQ(F.LogCount("took"), 1);
  // Just the first point's decal remains. The list held 2 after the first road, so it is started
  // afresh by a later call rather than appended to.
  EXPECT_EQ(F.Sets.PlacedDecals.size(), 1u) << "the stopped segment is not recorded";
}
