/*
 * Checks a progress bar from its layout text through to the controls it moves. The fixture fills a
 * locale table, hands the services to the bar, parses the layout and adds four weighted stages;
 * the tests then report stage progress and read back the total, the child controls and the bar's
 * own rotation. Where simple numbers are wanted, a test swaps the stages for a single one of
 * weight 100, so that stage progress and total agree. The final test works without the fixture and
 * reads a collection of bar names and file names from a temporary folder.
 */
#include "game/gui/progress_bar.h"

#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "gui_fixture.h"
#include "qvrbase/core/parser.h"
#include "platform/paths.h"
#include "test_support.h"

#include <fstream>

namespace {

// Minimal services for the bar: a real locale table that a test can fill, no wide table, and run
// mode off.
struct TLocaleServices : TXGuiServices
{
  bool InRunMode() const override { return false; }
  // The getter is const but hands out a mutable table, hence the cast. Writing through the pointer
  // is defined as long as the services object itself is not const, as in the fixture.
  TXLocaleTable* MainLocaleTable() const override { return const_cast<TXLocaleTable*>(&Locale); }
  TXWideTable* MainWideTable() const override { return nullptr; }
  TXLocaleTable Locale;
};

// A bar with a fill stretched 0..300, a caption with a random text of two keys between 20 % and
// 60 %, and the bar itself turned by "SELF".
const char* const cProgressLayout = R"(section.begin
   setup : struct.begin
      * : struct.begin
         name = fill
         class = TQVRImageGuiControl
      struct.end
      * : struct.begin
         name = hint
         class = TQVRBaseGuiTextControl
         setup : struct.begin
            Caption = start
         struct.end
      struct.end
   struct.end
   progress : struct.begin
      * : struct.begin
         name = fill
         class = TXProgressBarTypeStretchWidth
         min = 0
         max = 300
      struct.end
      * : struct.begin
         name = hint
         class = txprogressbartyperandomtext
         min = 20
         max = 60
         setup : struct.begin
            * = HINT.ONE
            * = HINT.MISSING
         struct.end
      struct.end
      * : struct.begin
         name = SELF
         class = TXProgressBarTypeRotate
         min = 0
         max = 90
      struct.end
      * : struct.begin
         name = nobody
         class = TXProgressBarTypeRotate
      struct.end
      * : struct.begin
         name = fill
         class = TXProgressBarTypeUnknown
      struct.end
   struct.end
section.end
)";

class TProgressBarTest : public testing::Test
{
protected:
  // HINT.ONE gets a text while HINT.MISSING gets none, so the random text has one key that
  // resolves and one that does not. The table is filled and the services are set before the layout
  // is read.
  TProgressBarTest()
  {
    Services.Locale.SetValue("HINT.ONE", "Building the terrain");
    Bar->SetServices(&Services);
    TQVRParserEx Document;
    EXPECT_TRUE(Document.LoadFromText(cProgressLayout));
    Bar->LoadFromStruct(Document.Section(0), true);
    // The weights sum to 100, so a finished stage adds exactly its weight to the total: the first
    // alone gives 65 %.
    for (Integer W : {65, 25, 5, 5})
      Bar->AddStage(W);
    Fill = dynamic_cast<TQVRBaseGui*>(Bar->FindChild("fill"));
    Hint = dynamic_cast<TQVRBaseGuiTextControl*>(Bar->FindChild("hint"));
  }

  // Declared before Bar because members are destroyed in reverse order: the bar holding this
  // address goes first, the services after it.
  TLocaleServices Services;
  std::unique_ptr<TXProgressBar> Bar = std::make_unique<TXProgressBar>();
  TQVRBaseGui* Fill = nullptr;
  TQVRBaseGuiTextControl* Hint = nullptr;
};

}  // namespace

TEST_F(TProgressBarTest, TheTotalIsTheRoundedWeightedSumOfTheStagesAndMovesTheKindsOnceAChange)
{
  ASSERT_TRUE(Bar->Loaded());
  ASSERT_EQ(Bar->KindCount(), 3);                        // unknown names and classes skipped
  EXPECT_EQ(Bar->Kind(2)->Element(), Bar.get());         // "SELF" is the bar
  Integer Changes = 0;
  Bar->OnChange = [&](Integer, Integer) { ++Changes; };
  EXPECT_TRUE(Bar->SetStageProgress(0, 100));
  EXPECT_EQ(Bar->Percent(), 65);
  EXPECT_FALSE(Bar->SetStageProgress(0, 100));           // the same total: no update
  EXPECT_EQ(Changes, 1);
  // The remaining stages add 25 + 5 + 5 to the 65 already reached. At 100 % the rotation kind with
  // range 0..90 has turned the bar to its maximum.
  for (Integer S = 1; S < 4; ++S)
    Bar->SetStageProgress(S, 100);
  EXPECT_EQ(Bar->Percent(), 100);
  EXPECT_FLOAT_EQ(Bar->Rotation(), 90);
  EXPECT_FALSE(Bar->SetStageProgress(4, 10));            // no such stage
  EXPECT_FALSE(Bar->SetStageProgress(-1, 10));

  // Weights summing to 0 stay at 0 %.
  Bar->ClearStages();
  // With a weight sum of 0 there is nothing to divide by. The call below still returns true, yet
  // the percentage reads 0.
  Bar->AddStage(0);
  Bar->AddStage(0);
  EXPECT_TRUE(Bar->SetStageProgress(1, 100));
  EXPECT_EQ(Bar->Percent(), 0);
}

TEST_F(TProgressBarTest, AStretchFromZeroTo300MovesInStepsOfThree)
{
  Bar->ClearStages();
  Bar->AddStage(100);
  // Each percent is worth 300 / 100 = 3 pixels, so 99 gives 297. The 0 case comes last, which
  // makes the fill shrink back from 300 instead of merely keeping its starting width.
  const std::pair<Integer, Integer> Cases[] = {{50, 150}, {99, 297}, {100, 300}, {0, 0}};
  for (const auto& [Percent, Width] : Cases) {
    Bar->SetStageProgress(0, Percent);
    EXPECT_EQ(Fill->Width(), Width) << Percent;
    EXPECT_EQ(Fill->LogicWidth(), Width) << Percent;
  }
}

TEST_F(TProgressBarTest, ARandomTextChangesOnEnteringItsRangeAndShowsAMissingKeyItself)
{
  Bar->ClearStages();
  Bar->AddStage(100);
  EXPECT_EQ(Hint->Caption(), "start");                   // 0 % lies outside 20..60
  std::vector<String> Shown;
  // The text is picked at random, so many passes are needed to see both keys. If the picks are
  // even and independent, 40 passes miss one of them with a chance of about 2 in 2^40. Resetting
  // the caption to "start" exposes a pass in which entering the range changed nothing.
  for (Integer Pass = 0; Pass < 40; ++Pass) {
    Hint->SetCaption("start");
    Bar->SetStageProgress(0, 20);
    Shown.push_back(Hint->Caption());
    Hint->SetCaption("kept");
    Bar->SetStageProgress(0, 40);                       // still inside: not again
    EXPECT_EQ(Hint->Caption(), "kept");
    Bar->SetStageProgress(0, 70);                       // leaves; re-entering changes it again
  }
  for (const String& S : Shown)
    EXPECT_TRUE(S == "Building the terrain" || S == "HINT.MISSING") << S;
  EXPECT_NE(std::find(Shown.begin(), Shown.end(), "HINT.MISSING"), Shown.end());
  EXPECT_NE(std::find(Shown.begin(), Shown.end(), "Building the terrain"), Shown.end());
}

TEST_F(TProgressBarTest, BeginsAndEndsNestTheLayoutWritesBackAndAnUnloadedBarDoesNothing)
{
  // The layout written back reads into the same kinds.
  TQVRParserEx Document;
  Bar->SaveToStruct(Document.AddSection());
  TXProgressBar Copy;
  Copy.LoadFromStruct(Document.Section(0), true);
  ASSERT_EQ(Copy.KindCount(), 3);
  // The layout spells this class in lower case, so class names match regardless of case and the
  // kind reports its own spelling.
  EXPECT_STREQ(Copy.Kind(1)->KindName(), "TXProgressBarTypeRandomText");
  EXPECT_EQ(Copy.Kind(0)->Max(), 300);
  EXPECT_EQ(Copy.Kind(2)->Element(), &Copy);
  Bar->Begin();
  // Begins are counted: after two of them the first EndProgress leaves the bar visible and the
  // second hides it.
  Bar->Begin();
  EXPECT_TRUE(Bar->Visible());
  Bar->EndProgress();
  EXPECT_TRUE(Bar->Visible());
  Bar->EndProgress();
  EXPECT_FALSE(Bar->Visible());
  // Freeing the children also drops the kinds and marks the bar as not loaded, after which Begin
  // does not show it and stage progress is refused. Fill and Hint are not used past this point.
  Bar->FreeChildren();
  EXPECT_FALSE(Bar->Loaded());
  EXPECT_EQ(Bar->KindCount(), 0);
  Bar->Begin();
  EXPECT_FALSE(Bar->Visible());
  EXPECT_FALSE(Bar->SetStageProgress(0, 50));

}

TEST(TXProgressBarCollection, ReadsNamesAndFilesAndKeepsItselfWhenTheFileIsMissing)
{
  TTempFolder Temp;
  const String Name = NativeToEngineName((Temp.Path() / "bars.cfg").string());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the collection reads it. The second section has no filename, so its file name
  // reads as empty.
  std::ofstream(Temp.Path() / "bars.cfg")
      << "section.begin\n name = Load\n filename = load.lay\nsection.end\nsection.begin\n name = Save\nsection.end\n";
  TXProgressBarCollection Library;
  ASSERT_TRUE(Library.LoadFromFile(Name));
  // The file says "Load", so the lookup ignores case.
  EXPECT_EQ(Library.IndexOfName("LOAD"), 0);
  EXPECT_EQ(Library.GetFileName(0), "load.lay");
  EXPECT_EQ(Library.GetFileName(1), "");
  EXPECT_EQ(Library.GetName(5), "");
  EXPECT_EQ(Library.IndexOfName("other"), -1);
  EXPECT_FALSE(Library.LoadFromFile(Name + ".missing"));
  EXPECT_EQ(Library.Count(), 2);
}
