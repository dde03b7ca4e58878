/*
 * Checks the tables that give fog and sky colours by month and hour. The clock selects a month
 * table and an hour entry, the minute blends towards the next hour, and a light pattern can blend
 * that result further towards another month and hour. A fixed entry, when selected, replaces the
 * calendar. The other tests cover the text form, where short or odd lines are filled by
 * field-specific rules, and the interface file, which refers to month files by name and holds the
 * fixed entries itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/light_patterns.h"
#include "rtl/datetime.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "test_support.h"

namespace {

// AMonth counts from 1 while GetMonthTable counts from 0, so month 6 here goes with table 5. The
// day has no part in these checks.
void ClockAt(TXDateTimeManager& AClock, Word AMonth, Word AHour, Word AMinute)
{
  AClock.SetCurrentDateTime(EncodeDate(2004, AMonth, 10) + EncodeTime(AHour, AMinute, 0, 0));
}

// The tolerance is far below one byte step (1/255, about 0.004), so a channel that is off by a
// single step fails.
void ExpectColor(const TVector4f& AColor, const TVector4f& AWant)
{
  for (int I = 0; I < 4; ++I)
    EXPECT_NEAR(AColor[I], AWant[I], 1e-5) << "component " << I;
}

// Table colours: bytes packed R lowest, vectors rounded channel by channel and clamped, text R,G,B,A.
TEST(TableColor, PacksRoundsAndWritesChannelsInOrder)
{
  EXPECT_EQ(XPackColor(1, 2, 3, 4), 0x04030201u);
  struct { TVector4f Vector; TXPackedColor Want; const char* Text; } Cases[] = {
      {{1, 0.5f, 0, 1}, XPackColor(255, 128, 0, 255), "255,128,0,255"},
      {{0.002f, 0.998f, 1.5f, -0.2f}, XPackColor(1, 254, 255, 0), "1,254,255,0"},
      {{0, 0, 0, 0}, 0, "0,0,0,0"},
  };
  // Channels are scaled by 255 and rounded: 0.5 gives 127.5 and becomes 128, 0.002 gives 0.51 and
  // becomes 1, and 0.998 gives 254.49 and becomes 254. Values beyond 0 to 1 are clamped, so 1.5
  // becomes 255 and -0.2 becomes 0 instead of wrapping.
  for (const auto& C : Cases) {
    EXPECT_EQ(XPackColor(C.Vector), C.Want) << C.Text;
    EXPECT_EQ(TableColorToText(C.Want), C.Text);
  }
  ExpectColor(XUnpackColor(XPackColor(255, 0, 51, 255)), {1, 0, 0.2f, 1});
}

struct TTablesFixture : ::testing::Test
{
  // Tables keeps a pointer to Clock, which is declared first and so outlives it.
  TTablesFixture() { Tables.SetDateTimeManager(&Clock); }
  // June's fog from black at 13:00 to white at 14:00, the clock at 13:30 in June.
  TXColorTable* JuneFogAtHalfPastOne()
  {
    TXColorTable* June = Tables.GetMonthTable(5);
    June->GetHourItem(13)->Fog = XPackColor(0, 0, 0, 255);
    June->GetHourItem(14)->Fog = XPackColor(255, 255, 255, 255);
    // At 13:30 the weight of hour 14 is 30 / 60 = 0.5, so callers expect mid-grey fog.
    ClockAt(Clock, 6, 13, 30);
    return June;
  }
  TXDateTimeManager Clock;
  TXColorTableInterface Tables;
};

} // namespace

TEST_F(TTablesFixture, TheClockPicksMonthAndHourAndTheMinuteBlendsTowardsTheNextHour)
{
  TXColorTable* June = JuneFogAtHalfPastOne();
  ExpectColor(Tables.GetFogColor(), {0.5f, 0.5f, 0.5f, 1});

  // 23:45 blends hour 23 with hour 0 of the same month.
  June->GetHourItem(23)->FogStart = 100;
  June->GetHourItem(0)->FogStart = 200;
  // A decoy: if the blend ran on into July, the result would be 100 + 0.75 * 800 = 700 instead of
  // 100 + 0.75 * 100 = 175.
  Tables.GetMonthTable(6)->GetHourItem(0)->FogStart = 900;
  ClockAt(Clock, 6, 23, 45);
  EXPECT_FLOAT_EQ(Tables.GetFogStart(), 175);

  // A fixed entry wins over the clock; an index equal to the count selects the calendar.
  for (int I = 0; I < 3; ++I)
    Tables.StaticTables()->AddTable()->FogStart = Word(10 * I);
  // The three fixed entries hold 0, 10 and 20, so index 2 gives 20 whatever the clock says.
  Tables.SetCurrTableInd(2);
  EXPECT_FLOAT_EQ(Tables.GetFogStart(), 20);
  Tables.SetCurrTableInd(3);
  // An index equal to the count is stored as -1, and the 23:45 value returns without the clock
  // being set again.
  EXPECT_EQ(Tables.CurrTableInd(), -1);
  EXPECT_FLOAT_EQ(Tables.GetFogStart(), 175);
}

TEST_F(TTablesFixture, ABlendMovesValuesTowardsThePatternTimeAndModesSwitchOnlyAboveOneHalf)
{
  TXLightPatterns Patterns;
  Tables.SetLightPatterns(&Patterns);
  TXLightPattern* P = Patterns.AddPattern();
  P->ID = "Night";
  // The pattern's month counts from 1, so 1 refers to GetMonthTable(0), whose hour 22 is filled in
  // below.
  P->Look.DateTimeMonth = 1;                   // January
  P->Look.DateTimeHour = 22;
  Tables.GetMonthTable(0)->GetHourItem(22)->FogEnd = 150;
  Tables.GetMonthTable(0)->GetHourItem(22)->FogMode = 2;
  Tables.GetMonthTable(5)->GetHourItem(12)->FogEnd = 50;
  // At minute 0 the next hour has no weight, so the June side is exactly the entry of hour 12,
  // with FogEnd 50.
  ClockAt(Clock, 6, 12, 0);
  Patterns.SetBlendToPatternIndex(0);

  struct TStep { Double Seconds; Single Lerp; Single FogEnd; Byte Mode; };
  // Interval 10000 ms at the normal speed: 2.5 real seconds make a quarter.
  const TStep Steps[] = {{2.5, 0.25f, 75, 0}, {2.5, 0.5f, 100, 0}, {0.1, 0.51f, 101, 2}};
  for (const TStep& S : Steps) {
    Patterns.Advance(S.Seconds);
    EXPECT_NEAR(Patterns.BlendToPatternLerp(), S.Lerp, 1e-5);
    EXPECT_NEAR(Tables.GetFogEnd(), S.FogEnd, 1e-3);
    EXPECT_EQ(Tables.GetFogMode(), S.Mode) << "at " << S.Lerp;
  }
  // Unblended getters ignore the pattern.
  EXPECT_NEAR(Tables.GetFogColorUnblended()[0], 140 / 255.0f, 1e-6);
}

// The interface keeps unpacked colours between steps: what it answers must follow every change of the
// entries, the clock and the blend target between two questions.
TEST_F(TTablesFixture, KeptColoursFollowTableEditsTheClockAndTheBlendTarget)
{
  TXColorTable* June = JuneFogAtHalfPastOne();
  ExpectColor(Tables.GetFogColor(), {0.5f, 0.5f, 0.5f, 1});
  // The clock does not move between the two questions, so a colour kept by time alone would still
  // answer grey here.
  June->GetHourItem(14)->Fog = XPackColor(255, 0, 0, 255);
  ExpectColor(Tables.GetFogColor(), {0.5f, 0, 0, 1});
  ClockAt(Clock, 6, 13, 45);
  ExpectColor(Tables.GetFogColor(), {0.75f, 0, 0, 1});
  ClockAt(Clock, 7, 13, 45);                   // July's entries are the defaults
  // Hours 13 and 14 of July have the same default Fog, so the 0.75 weight changes nothing and the
  // entry's own colour is expected.
  ExpectColor(Tables.GetFogColor(), XUnpackColor(Tables.GetMonthTable(6)->GetHourItem(13)->Fog));

  // The blend target's entry, edited during a blend.
  TXLightPatterns Patterns;
  Tables.SetLightPatterns(&Patterns);
  TXLightPattern* P = Patterns.AddPattern();
  P->Look.DateTimeMonth = 1;
  P->Look.DateTimeHour = 22;
  Tables.GetMonthTable(0)->GetHourItem(22)->Fog = XPackColor(0, 0, 255, 255);
  ClockAt(Clock, 6, 13, 30);
  Patterns.SetBlendToPatternIndex(0);
  Patterns.Advance(5);                         // half of 10000 ms
  // June at 13:30 is {0.5, 0, 0}. Halfway to the pattern's blue that becomes {0.25, 0, 0.5}, and
  // after the edit to green the 0.5 moves to the second channel.
  ExpectColor(Tables.GetFogColor(), {0.25f, 0, 0.5f, 1});
  Tables.GetMonthTable(0)->GetHourItem(22)->Fog = XPackColor(0, 255, 0, 255);
  ExpectColor(Tables.GetFogColor(), {0.25f, 0.5f, 0, 1});
  // A step that resolves once answers what the getters answer.
  const TXColorTableInterface::TResolved At = Tables.Resolve();
  ExpectColor(Tables.Color(TXColorTableInterface::cfFog, At), Tables.GetFogColor());
  ExpectColor(Tables.Color(TXColorTableInterface::cfFog, At, false), Tables.GetFogColorUnblended());
  EXPECT_EQ(Tables.Number(TXColorTableInterface::nfFogEnd, At), Tables.GetFogEnd());
}

namespace {

// An hour item whose every colour and value differs from the defaults.
TXColorTableItem FullItem()
{
  TXColorTableItem Full;
  for (int I = 0; I < 13; ++I)
    Full.Color(I) = XPackColor(Byte(I), Byte(I + 1), Byte(I + 2), Byte(I + 3));
  Full.FogStart = 11; Full.FogEnd = 222; Full.FogMode = 1; Full.HFogStart = 33; Full.HFogMode = 2;
  Full.FogDepthFactor = 0.5f; Full.FogBack = XPackColor(9, 8, 7, 6); Full.CloudFogBackColor = XPackColor(1, 2, 3, 4);
  Full.SpaceHeightScale = 2.25f;
  return Full;
}

}  // namespace

TEST(TXColorTable, ShortMonthLinesTakeTheDefaultsOfTheFieldsTheyLack)
{
  const TXColorTableItem Full = FullItem();
  const String Line = Full.ToText();

  TXColorTable Table;
  // The 57 values are 13 colours of four channels plus the five whole numbers from FogStart to
  // HFogMode. The depth factor is value 58.
  String Short = Line.substr(0, Line.find(", 0.5"));   // 57 values: no depth factor onwards
  String Text = Line + "\n" + Short + "\n";
  // A month has one line for each of its 24 hours, so plain default lines fill hours 2 to 23.
  for (int Hour = 2; Hour < 24; ++Hour)
    Text += TXColorTableItem().ToText() + "\n";
  ASSERT_TRUE(Table.LoadFromText(Text, "test"));
  const TXColorTableItem& A = *Table.GetHourItem(0);
  EXPECT_EQ(A.ToText(), Line);
  const TXColorTableItem& B = *Table.GetHourItem(1);
  EXPECT_EQ(B.FogEnd, 222);
  EXPECT_FLOAT_EQ(B.FogDepthFactor, 0.8f);
  // The two back colours have no constant default: each copies its partner from the same line,
  // while the factors fall back to 0.8 and 1.
  EXPECT_EQ(B.FogBack, B.Fog);
  EXPECT_EQ(B.CloudFogBackColor, B.CloudFogColor);
  EXPECT_FLOAT_EQ(B.SpaceHeightScale, 1);
}

TEST(TXColorTable, ALineAppliesTheColoursAndValuesItHoldsWholeAndKeepsTheRest)
{
  const TXColorTableItem Full = FullItem();
  std::vector<String> Values;
  const String Line = Full.ToText();
  for (size_t Start = 0;;) {
    const size_t Comma = Line.find(',', Start);
    Values.push_back(Trim(Line.substr(Start, Comma == String::npos ? String::npos : Comma - Start)));
    if (Comma == String::npos)
      break;
    Start = Comma + 1;
  }
  // The layout is 52 colour channels, five whole numbers, the depth factor, two back colours of
  // four channels and the height scale: 52 + 5 + 1 + 8 + 1 = 67.
  ASSERT_EQ(Values.size(), 67u);
  // Values are joined without spaces, unlike ToText, which is why the search for ",0.5," further
  // down matches.
  const auto First = [&](size_t ACount) {
    String Line;
    for (size_t I = 0; I < ACount; ++I)
      Line += (I ? "," : "") + Values[I];
    return Line;
  };
  struct TCase { size_t Count; Integer WholeColours; bool FogEnd, FogBack; };
  // Each count stops at a different boundary. 10 holds two whole colours and half of a third,
  // which is dropped. 53 ends after FogStart and 54 after FogEnd. 60 breaks off two channels into
  // FogBack, and 64 completes FogBack but leaves the next colour half read.
  for (const TCase& C : {TCase{10, 2, false, false}, TCase{53, 13, false, false}, TCase{54, 13, true, false},
                         TCase{60, 13, true, false}, TCase{64, 13, true, true}}) {
    SCOPED_TRACE(C.Count);
    TXColorTableItem Item;
    const TXColorTableItem Before = Item;
    Item.ReadText(First(C.Count), "test");
    for (Integer I = 0; I < 13; ++I)
      EXPECT_EQ(Item.Color(I), I < C.WholeColours ? Full.Color(I) : Before.Color(I)) << "colour " << I;
    EXPECT_EQ(Item.FogStart, C.Count > 52 ? 11 : Before.FogStart);
    EXPECT_EQ(Item.FogEnd, C.FogEnd ? 222 : Before.FogEnd);
    // The fallback uses Fog as it stands after the line was read, so even with 10 values FogBack
    // equals the item's own Fog.
    EXPECT_EQ(Item.FogBack, C.FogBack ? Full.FogBack : Item.Fog) << "without it whole: the line's Fog";
    EXPECT_EQ(Item.CloudFogBackColor, Item.CloudFogColor);
    EXPECT_FLOAT_EQ(Item.FogDepthFactor, C.Count > 57 ? 0.5f : 0.8f);
    EXPECT_FLOAT_EQ(Item.SpaceHeightScale, 1);
  }
  TXColorTableItem Item;
  String Words = First(67);
  Words.replace(Words.rfind(',') + 1, String::npos, "tall");
  Words.replace(Words.find(",0.5,"), 5, ",deep,");
  Item.ReadText(Words, "test");
  EXPECT_FLOAT_EQ(Item.FogDepthFactor, 0.8f) << "a factor that is no number takes its default";
  EXPECT_FLOAT_EQ(Item.SpaceHeightScale, 1);
  // An unreadable factor still takes up its place: this colour comes after "deep" in the line and
  // is read correctly.
  EXPECT_EQ(Item.CloudFogBackColor, Full.CloudFogBackColor);
}

TEST(TXColorTable, WholeNumbersBeyondTheirFieldsAreStoredInTheFieldsWidths)
{
  String Line = FullItem().ToText();
  // Replaces the first two values, the red and green of the first colour. Stored in a byte, 256
  // becomes 0 and -1 becomes 255; with red lowest, the low 16 bits are 0xFF00.
  Line.replace(0, Line.find(',', Line.find(',') + 1), "256, -1");
  Line.replace(Line.find("11, 222, 1,"), 11, "70000, 222, 3,");
  TXColorTableItem Item;
  Item.ReadText(Line, "test");
  EXPECT_EQ(Item.SkyDomeHorizon & 0xFFFF, 0xFF00u);
  // FogStart keeps 16 bits, so 70000 is stored as 4464.
  EXPECT_EQ(Item.FogStart, 70000 - 65536);
  EXPECT_EQ(Item.FogEnd, 222);
  EXPECT_EQ(Item.FogMode, 3);
  // The values after the replaced ones keep their positions, so HFogMode is still FullItem's 2.
  EXPECT_EQ(Item.HFogMode, 2);
}

TEST(TXColorTableInterface, TheInterfaceFileNamesTheMonthsAndHoldsFixedEntries)
{
  TTempFolder Dir;
  TXColorTableInterface Tables;
  Tables.GetMonthTable(3)->GetHourItem(5)->FogEnd = 77;
  const String Month = Dir.Str() + "/april.txt";
  // The month goes to its own file first, because the interface file refers to it by that name.
  // Copy can only get 77 back by opening the month file.
  ASSERT_TRUE(Tables.GetMonthTable(3)->SaveToFile(Month));
  ASSERT_TRUE(Tables.GetMonthTable(3)->LoadFromFile(Month));
  TXColorTableItem* Fixed = Tables.StaticTables()->AddTable();
  Fixed->Name = "Storm";
  Fixed->Fog = XPackColor(1, 2, 3, 4);
  ASSERT_TRUE(Tables.SaveToFile(Dir.Str() + "/tables.cfg"));

  TXColorTableInterface Copy;
  ASSERT_TRUE(Copy.LoadFromFile(Dir.Str() + "/tables.cfg"));
  EXPECT_EQ(Copy.GetMonthTable(3)->GetHourItem(5)->FogEnd, 77);
  EXPECT_EQ(Copy.GetMonthTable(3)->FileName(), Month);
  ASSERT_EQ(Copy.StaticTables()->GetCount(), 1);
  // The fixed entry was saved as "Storm", so the lookup ignores case.
  Copy.SetCurrTableName("STORM");
  EXPECT_EQ(Copy.CurrTableInd(), 0);
  EXPECT_EQ(Copy.CurrTable()->Fog, XPackColor(1, 2, 3, 4));

  // A colour with a bad number refuses the file and leaves the entries; a fixed entry without
  // "FogStart" reads 0.
  TStringStream Bad("section.begin\n StaticTables : struct.begin\n  * : struct.begin\n   Fog = 1,2,x,4\n  struct.end\n struct.end\nsection.end\n");
  EXPECT_FALSE(Copy.LoadFromTextStream(&Bad));
  EXPECT_EQ(Copy.StaticTables()->GetTable(0)->Name, "Storm");
  TStringStream Text("section.begin\n StaticTables : struct.begin\n  * : struct.begin\n   Fog = 1,2,3,4\n  struct.end\n struct.end\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromTextStream(&Text));
  EXPECT_EQ(Copy.StaticTables()->GetTable(0)->FogStart, 0);
  EXPECT_EQ(Copy.StaticTables()->GetTable(0)->Fog, XPackColor(1, 2, 3, 4));
}
