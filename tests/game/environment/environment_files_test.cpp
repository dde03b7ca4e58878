// The checks of the environment's settings files: month tables and property-tree files that do not
// read are refused with the file and the line, their loaders leave the objects as they were, and
// every sample file passes.
#include <gtest/gtest.h>

#include <fstream>

#include "game/environment/air.h"
#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/environment/environment_files.h"
#include "platform/paths.h"
#include "qvrbase/scene/scene.h"
#include "rtl/exceptions.h"
#include "test_support.h"

namespace {

// The message XCheckEnvironmentFile gives for AText as a file of AKind, empty when it passes.
std::string CheckMessage(const TTempFolder& ADir, TXEnvironmentFile AKind, const std::string& AText,
                         const std::string& AName = "file.cfg")
{
  // A repeated AName overwrites the file of the call before, so a loop over many texts needs just
  // one folder.
  const std::string Path = (ADir.Path() / AName).string();
  // Binary mode keeps the line ends exactly as given; a text stream could turn \n into \r\n on
  // Windows and spoil the cases that are about line ends.
  std::ofstream(Path, std::ios::binary) << AText;
  try {
    // Only EReadError counts as a refusal; an exception of another type leaves this function and
    // fails the calling test.
    XCheckEnvironmentFile(AKind, Path);
  } catch (const EReadError& E) {
    return E.Message();
  }
  return std::string();
}

// Builds ALines equal hour lines from a default item, each closed by AEnd. As the lines are alike,
// a case that wants to tell two hours apart has to change one of them afterwards.
std::string MonthText(int ALines, const char* AEnd = "\r\n")
{
  const String Line = TXColorTableItem().ToText();
  std::string Text;
  for (int I = 0; I < ALines; ++I)
    Text += Line + AEnd;
  return Text;
}

std::string Section(const std::string& ABody)
{
  return "section.begin\n" + ABody + "section.end\n";
}

}  // namespace

TEST(EnvironmentFiles, MonthTablesWithValuesThatDoNotReadAreRefusedWithTheirLine)
{
  TTempFolder Dir;
  const String Line = TXColorTableItem().ToText();
  String Wide = Line;
  // Only the first value is replaced, by the number 256. It still reads as a whole number, and the
  // rows using it are expected to pass: the check asks whether values read, not whether they fit a
  // range.
  Wide.replace(0, Wide.find(','), "256");
  const std::string Short = Line.substr(0, Line.rfind(','));  // 66 values: the last one missing is allowed
  const std::string Cut = Line.substr(0, Line.find(", 0.8"));  // 57 values
  const std::string Partial = Cut + ", 0.8, 1,2,3";            // 61: a colour cut off
  const struct
  {
    std::string Text;
    const char* Expected;                      // empty: passes
  } Cases[] = {
    {MonthText(24), ""},
    {MonthText(24, "\n"), ""},
    {MonthText(24, "\n\r"), ""},
    {MonthText(24) + "\r\n\r\n", ""},
    {MonthText(23), ""},
    {MonthText(23, "\n\r"), ""},
    {MonthText(25), ""},
    {MonthText(24) + Wide + "\n", ""},
    {MonthText(4) + Short + "\n" + Cut + "\n" + MonthText(18), ""},
    {MonthText(4) + Partial + "\n" + MonthText(19), ""},
    {MonthText(2) + "\n" + MonthText(21), ""},
    {MonthText(2) + Wide + "\n" + MonthText(21), ""},
    {MonthText(7) + Line.substr(0, Line.find(',')) + ",x" + Line.substr(Line.find(',', Line.find(',') + 1)) + "\n" +
       MonthText(16),
     "month.txt line 8: value 2, 'x', is no whole number"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text.substr(0, 80));
    // The name is given because the expected message begins with it.
    const std::string Message = CheckMessage(Dir, efColorMonth, C.Text, "month.txt");
    // An empty Expected demands an empty message; otherwise a part of the message is enough, so
    // the folder in front of the file name doesn't matter.
    if (!*C.Expected)
      EXPECT_EQ(Message, "");
    else
      EXPECT_NE(Message.find(C.Expected), std::string::npos) << Message;
  }
}

TEST(EnvironmentFiles, ARefusedMonthLeavesTheTableAsItWasAndAShortOneKeepsTheHoursItLacks)
{
  TXColorTable Month;
  // Values no default item has, so it shows later whether a load wrote to these hours.
  Month.GetHourItem(5)->FogEnd = 77;
  Month.GetHourItem(5)->Name = "kept";
  Month.GetHourItem(20)->FogEnd = 88;
  String Bad = MonthText(24);
  // find returns the first match, so the damage lands in the line of hour 0. The replacement is as
  // long as the original and nothing behind it shifts.
  Bad.replace(Bad.find("20, 50"), 6, "20, 5x");
  EXPECT_FALSE(Month.LoadFromText(Bad, "month"));
  // The line of hour 5 is sound, yet the marker stays: one unreadable value refuses the whole
  // table.
  EXPECT_EQ(Month.GetHourItem(5)->FogEnd, 77);
  // Twenty lines cover hours 0 to 19, so hour 5 goes back to the default 50 while hour 20 has no
  // line to read.
  EXPECT_TRUE(Month.LoadFromText(MonthText(20), "month"));
  EXPECT_EQ(Month.GetHourItem(5)->FogEnd, 50);
  EXPECT_EQ(Month.GetHourItem(20)->FogEnd, 88) << "no line for hour 20";
  Month.GetHourItem(5)->FogEnd = 77;
  String Full = MonthText(24);
  // Changes the fog end of hour 0 only, which proves that the first line belongs to hour 0 and
  // that the next hours get lines of their own.
  Full.replace(Full.find("20, 50"), 6, "20, 66");
  EXPECT_TRUE(Month.LoadFromText(Full, "month"));
  EXPECT_EQ(Month.GetHourItem(0)->FogEnd, 66);
  EXPECT_EQ(Month.GetHourItem(5)->FogEnd, 50);
  EXPECT_EQ(Month.GetHourItem(5)->Name, "kept") << "month files hold no names";
}

TEST(EnvironmentFiles, PropertyTreeValuesOutOfTheirRangesAreRefusedWithTheirLineWhereTheLoaderRefusesThem)
{
  TTempFolder Dir;
  // Each row pairs a kind of file with a text, since the same sort of value can be refused for one
  // kind and accepted for another: starthour = 24 fails for the stars, month = 13 passes for the
  // clock. Expected is a part of the message, or empty where the file passes.
  const struct
  {
    TXEnvironmentFile Kind;
    std::string Text;
    const char* Expected;
  } Cases[] = {
    {efStars, Section("   starthour = 24\n"), "line 2: starthour = 24 lies outside 0..23"},
    {efStars, Section("   twinkle = sometimes\n"), "line 2: twinkle = 'sometimes' is neither True nor False"},
    {efStars, Section("   radius = 1e40\n"), "line 2: radius = '1e40' is no number"},
    {efSkyDome, Section("   upskydomeband : struct.begin\n      slices = 2\n   struct.end\n"), "line 3: slices = 2 lies outside 3..1024"},
    {efSkyDome, Section("   CamInvarianceMode = cimUpsideDown\n"), "is none of cimNone, cimPosition, cimOrientation"},
    {efMoon, Section("   numsecs = 100000\n"), "line 2: numsecs = 100000 lies outside 0..1000"},
    // The clock, the air and the clouds take every value through their setters: only their text and
    // the files they name are checked.
    {efAir, Section("   Active = True\n   Weather = 140\n"), ""},
    {efAir, Section("   WindVector : struct.begin\n      X = east\n   struct.end\n"), ""},
    {efClock, Section("   month = 13\n"), ""},
    {efCloudsBlock, Section("   cloudscount : struct.begin\n      3 = 70000\n   struct.end\n   fogdensity = -1\n"), ""},
    {efClouds, Section("   season = 2\n") + Section("   name = x\n   season = 4\n"), ""},
    {efCloudsBlock, Section("   materiallibraryinterface : struct.begin\n      loadfromfile = ..\\..\\..\\far.cfg\n   struct.end\n"),
     "line 3: loadfromfile names ..\\..\\..\\far.cfg, outside the folders"},
    {efAir, "\x14\x92garbage\n\x01\x02", "file.cfg line 1: not a property-tree document"},
    {efColorTables, Section("   StaticTables : struct.begin\n      * : struct.begin\n         Fog = 1,2,300,4\n      struct.end\n"
                            "   struct.end\n"),
     "line 4: Fog = '1,2,300,4' is no colour R,G,B,A of 0..255 each"},
    {efDescription, Section("   moondawnhour = 7x\n"), "line 2: moondawnhour = '7x' is no whole number"},
    {efDescription, "\x14\x92garbage\n\x01\x02", "file.cfg line 1: not a property-tree document"},
    {efDescription, "", "file.cfg: holds no section"},
  };
  for (const auto& C : Cases) {
    // Puts the text of the row into a failure report, as the rows have no names.
    SCOPED_TRACE(C.Text);
    const std::string Message = CheckMessage(Dir, C.Kind, C.Text);
    if (!*C.Expected)
      EXPECT_EQ(Message, "");
    else
      EXPECT_NE(Message.find(C.Expected), std::string::npos) << Message;
  }
}

TEST(EnvironmentFiles, AnAirFileWithAValueOutOfRangePassesAndTheLoaderKeepsItInRange)
{
  TTempFolder Dir;
  const String Name = (Dir.Path() / "air.cfg").string();
  std::ofstream(Name) << Section("   Weather = 12\n   WeatherTarget = 140\n");
  // CheckMessage writes the same text to the same path again, so the loader below reads the very
  // file that has just passed.
  EXPECT_EQ(CheckMessage(Dir, efAir, Section("   Weather = 12\n   WeatherTarget = 140\n"), "air.cfg"), "");
  TXAir Air;
  Air.ResetToDefaults();
  EXPECT_TRUE(Air.LoadFromFile(Name));
  EXPECT_EQ(Air.Weather(), 12);
  // 140 is brought down to 99, the upper end of the range, while the 12 above is kept unchanged.
  EXPECT_EQ(Air.WeatherTarget(), 99);
  EXPECT_EQ(Air.FileName(), Name);
}

TEST(EnvironmentFiles, TheDescriptionIsCheckedWithEveryFileItNames)
{
  TTempFolder Dir;
  const std::string Month = (Dir.Path() / "may.txt").string();
  String Bad = MonthText(24);
  // Damages the first line only, at its value 54, the fog end.
  Bad.replace(Bad.find("20, 50"), 6, "20, 5x");
  std::ofstream(Month, std::ios::binary) << Bad;
  const std::string Tables = (Dir.Path() / "tables.cfg").string();
  // Makes a chain of three files: the description names this table file, and its key 4 names the
  // month file. Key 4 is the month that GetMonthTable(4) returns below.
  std::ofstream(Tables) << Section("   colortable : struct.begin\n      4 = " + Month + "\n   struct.end\n");
  const std::string Description = Section("   visible = True\n   colortableinterface.loadfromfile = " + Tables +
                                          "\n   air.loadfromfile = " + (Dir.Path() / "missing.cfg").string() + "\n");
  // The error sits two files down, and the message has to name that file and its line, not the
  // description the check started from.
  EXPECT_NE(CheckMessage(Dir, efDescription, Description).find("may.txt line 1: value 54, '5x', is no whole number"),
            std::string::npos);
  // Without its parts the description alone passes, and a missing part is no error.
  const std::string Alone = (Dir.Path() / "alone.cfg").string();
  std::ofstream(Alone) << Description;
  // The third argument false keeps the check from following the names, so neither the damaged
  // month nor the missing air file is reached.
  EXPECT_NO_THROW(XCheckEnvironmentFile(efDescription, Alone, false));

  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  // A marker that differs from the default 50, to show whether the refused month file wrote
  // anything.
  Env->ColorTableInterface()->GetMonthTable(4)->GetHourItem(0)->FogEnd = 99;
  // Loading is more lenient than the check with parts: the description loads with success although
  // one part is damaged and another is missing.
  EXPECT_TRUE(Env->LoadFromFile(Alone));
  EXPECT_EQ(Env->ColorTableInterface()->GetMonthTable(4)->GetHourItem(0)->FogEnd, 99) << "the refused month keeps its values";
}

TEST(EnvironmentFiles, EverySampleFilePasses)
{
  // The sample paths are relative to the program folder, so it has to point at the source tree
  // before the first of them is used.
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  EXPECT_NO_THROW(XCheckEnvironmentFile(efDescription, ".\\data\\environment\\env.cfg"));
  TQVRScene Scene(nullptr);
  auto* Env = Scene.ObjectRoot()->AddNewChild<TXEnvironment>();
  ASSERT_TRUE(Env->LoadFromFile(".\\data\\environment\\env.cfg"));
  // Month tables count from 0, so the file for month 12 belongs at index 11.
  EXPECT_EQ(Env->ColorTableInterface()->GetMonthTable(11)->FileName(), ".\\data\\environment\\month12.txt");
  EXPECT_EQ(Env->CloudsBlock()->CloudsCollection()->Count(), 8);
}
