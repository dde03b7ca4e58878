/*
 * Tests the library of track point presets, each a set of animation names and move infos ordered
 * by move step. Presets come from parser text, from code or from a file, and the tests check the
 * sorting and linking of move infos, the caching of animation indexes, lookup by name and the file
 * round trip. The last test reads the preset file in the source tree, so editing that file can
 * break it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "game/environment/track_point_preset.h"
#include "qvrbase/core/parser.h"
#include "test_support.h"

namespace {

// A preset section with move infos of these move steps, the first without "MaxTurnAngle".
String PresetText(const String& AName, std::initializer_list<const char*> ASteps)
{
  String S = "section.begin\n * : struct.begin\n  Name = " + AName + "\n  AnimIdle = Stand\n  Items : struct.begin\n";
  bool First = true;
  for (const char* Step : ASteps) {
    S += String("   * : struct.begin\n    MoveStep = ") + Step + "\n    AnimCycle = Walk\n";
    // Only the first move info goes without the key, so the default can be told from a value that
    // was read.
    if (!First)
      S += "    MaxTurnAngle = 30\n";
    S += "   struct.end\n";
    First = false;
  }
  return S + "  struct.end\n struct.end\nsection.end\n";
}

} // namespace

TEST(TXTrackPointLibrary, MoveInfosSortByStepWithTheirEnds)
{
  TQVRParserEx Doc;
  // The steps are given out of order. Step 2 comes first and lacks the turn angle, so after
  // sorting it must stand at index 2 with 70.
  ASSERT_TRUE(Doc.LoadFromText(PresetText("Walk", {"2", "0", "1"})));
  TXTrackPointLibrary Library;
  ASSERT_TRUE(Library.LoadFromParser(Doc.Section(0)));
  ASSERT_EQ(Library.GetPresetCount(), 1);
  const TXTrackPointPreset* P = Library.GetPreset(0);
  ASSERT_EQ(P->GetMoveInfoCount(), 3);
  struct TWant { Single Step, End; Integer Index; Single Turn; };
  // A move info ends where the next one starts, so the steps 0, 1 and 2 end at 1, 2 and infinity.
  const TWant Want[] = {{0, 1, 0, 30}, {1, 2, 1, 30}, {2, INFINITY, 2, 70}};
  for (Integer I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    const TXTrackPointMoveInfo* M = P->GetMoveInfo(I);
    EXPECT_EQ(M->MoveStep, Want[I].Step);
    EXPECT_EQ(M->End, Want[I].End);
    EXPECT_EQ(M->Index, Want[I].Index);
    EXPECT_EQ(M->MaxTurnAngle, Want[I].Turn) << "a move info without the key keeps 70";
  }
  // At either end the neighbour is the move info itself, not null; only an index past the end
  // gives null.
  EXPECT_EQ(P->GetMoveInfo(2)->GetNext(), P->GetMoveInfo(2));
  EXPECT_EQ(P->GetMoveInfo(0)->GetNext(), P->GetMoveInfo(1));
  EXPECT_EQ(P->GetMoveInfo(0)->GetPrevious(), P->GetMoveInfo(0));
  EXPECT_EQ(P->GetMoveInfo(3), nullptr);
  // A copy owns its own move infos.
  const TXTrackPointPreset Copy = *P;
  // Both sides are taken from Copy, so a link still pointing into P would fail here.
  EXPECT_EQ(Copy.GetMoveInfo(0)->GetNext(), Copy.GetMoveInfo(1));
}

TEST(TXTrackPointLibrary, AnimationIndexesResolveOnceAndAgainWhenMissing)
{
  TXTrackPointPreset P;
  Integer Calls = 0;
  Integer Known = -1;
  // Counts its calls and reads Known by reference, so changing Known later acts like an actor that
  // gains the animation.
  const TXAnimationIndexOf Resolve = [&](const String& AName) {
    ++Calls;
    return AName == "Stand" ? Known : -1;
  };
  EXPECT_EQ(P.GetAnimIdleIndex(Resolve), -1) << "no name: no index";
  EXPECT_EQ(Calls, 0);
  P.AnimIdle = "Stand";
  EXPECT_EQ(P.GetAnimIdleIndex(Resolve), -1) << "the actor lacks it";
  Known = 4;
  EXPECT_EQ(P.GetAnimIdleIndex(Resolve), 4) << "resolved again at the next request";
  EXPECT_EQ(P.GetAnimIdleIndex(Resolve), 4);
  // One call failed and one succeeded; the third request needed none. A result of -1 is therefore
  // not cached.
  EXPECT_EQ(Calls, 2) << "then cached";
  P.AnimIdle = "Sit";
  EXPECT_EQ(P.GetAnimIdleIndex(Resolve), -1) << "a new name is resolved anew";
}

TEST(TXTrackPointLibrary, FileRoundTripAndTheLaterOfTwoNames)
{
  TTempFolder Dir;
  TXTrackPointLibrary Library;
  // Two names differ only in case. Lookup ignores case and returns the later one, yet both are
  // kept and saved.
  for (const char* Name : {"Run", "walk", "Walk"}) {
    TXTrackPointPreset* P = Library.AddPreset();
    P->Name = Name;
    P->MaxMoveStep = 3;
    P->AnimIdleStop = "Halt";
    TXTrackPointMoveInfo* M = P->AddMoveInfo();
    M->MoveStep = 0.5f;
    M->AnimTLeft = "Left";
  }
  EXPECT_EQ(Library.FindPreset("WALK"), Library.GetPreset(2));
  EXPECT_EQ(Library.FindPreset("Fly"), nullptr);
  const String File = Dir.Str() + "/presets.cfg";
  ASSERT_TRUE(Library.SaveToFile(File));
  TXTrackPointLibrary Read;
  ASSERT_TRUE(Read.LoadFromFile(File));
  ASSERT_EQ(Read.GetPresetCount(), 3);
  EXPECT_EQ(Read.GetPreset(1)->Name, "walk");
  EXPECT_EQ(Read.GetPreset(1)->MaxMoveStep, 3);
  EXPECT_EQ(Read.GetPreset(1)->AnimIdleStop, "Halt");
  EXPECT_EQ(Read.GetPreset(1)->GetMoveInfo(0)->AnimTLeft, "Left");
  // Never set above, so 1.5 is the default and must survive the round trip.
  EXPECT_EQ(Read.GetPreset(1)->GetMoveInfo(0)->IntervalMax, 1.5f);
  EXPECT_FALSE(Read.LoadFromFile(Dir.Str() + "/missing.cfg"));
  EXPECT_EQ(Read.GetPresetCount(), 3) << "a missing file loads nothing";
  const String Empty = Dir.Str() + "/empty.cfg";
  std::ofstream(Empty) << "\n";
  EXPECT_FALSE(Read.LoadFromFile(Empty));
  // Unlike a missing file, one that opens but has no section empties the library and becomes its
  // file name, though the load still returns false.
  EXPECT_EQ(Read.GetPresetCount(), 0) << "a file without a section reads as no presets";
  EXPECT_EQ(Read.FileName(), Empty);
}

TEST(TXTrackPointLibrary, TheSampleLibraryHoldsAWalkAndARun)
{
  std::ifstream In(std::string(TERVANE_SOURCE_DIR) + "/data/trackpoints/presets.cfg", std::ios::binary);
  const String Text((std::istreambuf_iterator<char>(In)), {});
  TQVRParserEx Doc;
  ASSERT_TRUE(Doc.LoadFromText(Text));
  TXTrackPointLibrary Library;
  ASSERT_TRUE(Library.LoadFromParser(Doc.Section(0)));
  ASSERT_NE(Library.FindPreset("walk"), nullptr);
  ASSERT_NE(Library.FindPreset("run"), nullptr);
  EXPECT_EQ(Library.FindPreset("Run")->GetMoveInfoCount(), 2);
  // Checks the relation and not fixed numbers, so the steps can be tuned as long as walking stays
  // below running.
  EXPECT_LT(Library.FindPreset("Walk")->MaxMoveStep, Library.FindPreset("Run")->MaxMoveStep);
  EXPECT_EQ(Library.FindPreset("Walk")->AnimIdle, "fight");
}
