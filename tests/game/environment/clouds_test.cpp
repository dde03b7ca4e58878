/*
 * Checks a cloud layer that spawns clouds at its upwind edge, moves them with the wind and retires
 * them beyond its limit. Kinds from a collection are sorted into a table by season and weather,
 * and spawning picks from that table, so it has to be rebuilt after the kinds change. The clock
 * gives the season and the air gives the wind. A binary record carries the alive clouds, while
 * text files carry the layer's settings and the kinds, with defaults that differ from those of a
 * reset layer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/environment/air.h"
#include "game/environment/clouds.h"
#include "game/environment/date_time_manager.h"
#include "platform/clock.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// A reset layer with its air and clock, and one kind for summer at every weather.
struct TCloudsTest : ::testing::Test
{
  TCloudsTest()
  {
    // Pinning makes the seeds repeatable from run to run. The counter is shared beyond this
    // fixture, so the destructor unpins it.
    PinSeedCounter(99, 1);
    Air.ResetToDefaults();
    Air.DateTimeManager = &Clock;
    Clock.SetCurrentDateTime(EncodeDate(2004, 7, 1) + EncodeTime(12, 0, 0, 0));
    Layer.Air = &Air;
    Layer.DateTimeManager = &Clock;
    Layer.ResetToDefaults();
    TXCloudItem* K = Layer.CloudsCollection()->AddCloudItem();
    K->MinWidth = 100;
    K->MaxWidth = 200;
    // The kind added above enters the table only through this call, so it comes after the widths
    // are set.
    Layer.RebuildCloudTable();
  }
  ~TCloudsTest() override { UnpinSeedCounter(); }
  String Record() const
  {
    TStringStream S;
    Layer.WriteToStream(&S);
    return S.DataString();
  }
  // Members are destroyed in reverse order, so the layer goes before the air and the clock it
  // points to.
  TXDateTimeManager Clock;
  TXAir Air;
  TXCloudsBlock Layer;
};

}  // namespace

TEST_F(TCloudsTest, TheTableHoldsKindsBySeasonAndWeatherInPriorityOrder)
{
  TXCloudsCollection& Kinds = *Layer.CloudsCollection();
  TXCloudItem* Late = Kinds.AddCloudItem();
  Late->Priority = 0.5f;
  Late->MinWeather = 40;
  Late->MaxWeather = 300;                      // clamped to 99
  TXCloudItem* Empty = Kinds.AddCloudItem();
  // With the minimum above the maximum no weather fits, so this kind is absent from the rows
  // checked below.
  Empty->MinWeather = 60;
  Empty->MaxWeather = 50;
  Kinds.AddCloudItem()->Season = 4;            // no season: never used
  Layer.RebuildCloudTable();
  // The rebuild writes the clamped limit back into the kind itself, not only into the table.
  EXPECT_EQ(Late->MaxWeather, 99);
  // Rows hold indices into the collection. At weather 30 only the fixture's kind fits, since Late
  // starts at 40.
  EXPECT_EQ(Layer.CloudTable(2, 30), (std::vector<Integer>{0}));
  EXPECT_EQ(Layer.CloudTable(2, 99), (std::vector<Integer>{1, 0})) << "lower priority first";
  EXPECT_TRUE(Layer.CloudTable(0, 50).empty());
}

TEST_F(TCloudsTest, SpawnsFollowTheirIntervalFromTheUpwindEdge)
{
  // DeltaCreateTime 3, interval factor 1, speed factor 100: more than 0.3 s between events.
  Air.SetWindVector({0, 0, 2, 1});
  // The first number is the step length and the second the current time. Spawning goes by the time
  // and drift by the length.
  Layer.Advance({0.01, 0.3});
  EXPECT_EQ(Layer.AliveCount(), 0) << "exactly 0.3 s is not more";
  Layer.Advance({0.01, 0.31});
  EXPECT_EQ(Layer.AliveCount(), 10) << "CloudsCount of the decile";
  // Upwind of a wind along +Z is -Z at the layer's edge (then 2 downwind in the step); the line
  // across the wind lies along X.
  for (Integer I = 0; I < 10; ++I) {
    const TXCloud& C = *Layer.Cloud(I);
    // Clouds spawned in a step also move in it: from the edge at -700, wind 2 * speed factor 100 *
    // 0.01 s adds 2, which gives -698.
    EXPECT_NEAR(C.Position()->Z(), -698, 1e-3) << I;
    EXPECT_LE(std::abs(C.Position()->X()), 700);
    EXPECT_GE(C.Width, 100);
    EXPECT_LT(C.Width, 200);
  }
  // The interval counts from the last spawn at 0.31: 0.6 is only 0.29 later, while 0.62 is 0.31
  // later and brings ten more.
  Layer.Advance({0.01, 0.6});
  EXPECT_EQ(Layer.AliveCount(), 10);
  Layer.Advance({0.01, 0.62});
  EXPECT_EQ(Layer.AliveCount(), 20);
  // Different clouds, though the generator is reseeded before every spawn.
  EXPECT_NE(Layer.Cloud(0)->Position()->X(), Layer.Cloud(1)->Position()->X());
}

TEST_F(TCloudsTest, CloudsDriftWithTheWindAndLeaveBeyondTheLayer)
{
  Air.SetWindVector({1, 0, 0, 1});
  TXCloud& C = *Layer.Cloud(0);
  C.SetActive(true);
  C.SetVisible(true);
  C.HDispersion = 25;
  C.BillboardFactor = 5000;
  C.Position()->SetPoint(0, 0, 0);
  Layer.SpeedFactor = 10;
  C.SpeedFactor = 2;
  C.Advance({0.5, 0});
  // Wind 1 * layer factor 10 * cloud factor 2 * 0.5 s = 10. Y moves from 0 to the cloud's
  // HDispersion in the same step.
  EXPECT_FLOAT_EQ(C.Position()->X(), 10);
  EXPECT_FLOAT_EQ(C.Position()->Y(), 25);
  EXPECT_GT(C.Direction()->Y(), 0.99f) << "a large billboard factor lays the quad flat";
  // The limit is about 1.48 * Horizont, a little more than the 1.41 of a square's corner. A cloud
  // spawned at the far end of the upwind edge is therefore still inside and does not vanish at
  // once.
  const Single Limit = std::sqrt(2.2f) * Layer.Horizont;
  C.Position()->SetPoint(Limit * 0.999f, 0, 0);
  // A step of zero length moves nothing but still tests the distance, which isolates the limit
  // from the drift.
  C.Advance({0, 0});
  EXPECT_TRUE(C.Active()) << "inside sqrt(2.2) x Horizont";
  C.Position()->SetPoint(Limit * 1.001f, 0, 0);
  C.Advance({0, 0});
  EXPECT_FALSE(C.Active());
  EXPECT_FALSE(C.Visible());
  // The layer's step moves a cloud made alive by hand as well as its spawns (and only those).
  TXCloud& D = *Layer.Cloud(1);
  D.SetActive(true);
  D.SetVisible(true);
  D.Position()->SetPoint(0, 0, 0);
  C.Position()->SetPoint(0, 0, 0);
  // D keeps a cloud factor of 1, so it moves 1 * 10 * 0.5 = 5, while C, retired above, stays put.
  // Time 0 makes no spawn due, so the count is D alone.
  Layer.Advance({0.5, 0});
  EXPECT_FLOAT_EQ(D.Position()->X(), 5);
  EXPECT_FLOAT_EQ(C.Position()->X(), 0);
  EXPECT_EQ(Layer.AliveCount(), 1);
}

TEST_F(TCloudsTest, MakeRandomCloudsFillsThePoolOnlyFromMatchingKinds)
{
  Layer.MakeRandomClouds();
  EXPECT_EQ(Layer.AliveCount(), TXCloudsBlock::PoolSize);
  // The second call must also clear the full pool left by the first, since no kind matches
  // January.
  Clock.SetMonth(1);                           // winter: no kind
  Layer.MakeRandomClouds();
  EXPECT_EQ(Layer.AliveCount(), 0);
}

TEST_F(TCloudsTest, TheRecordKeepsTheAliveCloudsAndReadsMoreThanThePoolRoundAgain)
{
  Layer.Advance({0.01, 1});
  ASSERT_EQ(Layer.AliveCount(), 10);
  const String Saved = Record();
  TXCloudsBlock Copy;
  Copy.ResetToDefaults();
  TStringStream In(Saved);
  Copy.ReadFromStream(&In);
  EXPECT_EQ(Copy.AliveCount(), 10);
  // The spawn time is not carried over: a layer that has read a record starts again from 0.
  EXPECT_EQ(Copy.LastSpawnTime, 0);
  TStringStream Again;
  Copy.WriteToStream(&Again);
  EXPECT_EQ(Again.DataString(), Saved);

  // 1001 clouds: the last goes into the first child again, over the first record.
  String Many = Saved.substr(0, 18);
  // The count follows the 18 leading bytes as a little-endian 32-bit number: 0x3E9 is 1001. The
  // explicit length keeps the two zero bytes, which would otherwise end the literal.
  Many += String("\xE9\x03\0\0", 4);
  const String One = Saved.substr(22, TXCloudsBlock::CloudRecordMinSize);
  String Last = One;
  // The height is the fifth 4-byte value after two leading bytes, and its high byte comes last. As
  // a Single, 500 is 0x43FA0000; changing 0x43 to 0x44 raises the exponent by two, which makes it
  // 2000.
  Last[2 + 4 * 4 + 3] = char(0x44);            // the high byte of the cloud's height: 2000, not 500
  for (int I = 0; I < 1000; ++I)
    Many += One;
  Many += Last;
  TStringStream ManyIn(Many);
  Copy.ReadFromStream(&ManyIn);
  EXPECT_EQ(Copy.AliveCount(), 1000);
  // The record past the pool's size is still read in full, so data that follows in the same stream
  // would stay aligned.
  EXPECT_EQ(ManyIn.Position(), ManyIn.Size());
  EXPECT_FLOAT_EQ(Copy.Cloud(0)->Height, 2000);
  EXPECT_FLOAT_EQ(Copy.Cloud(1)->Height, 500);
  // One cut ends 5 bytes short inside the last cloud, the other inside the 18 leading bytes. Both
  // must raise the read error.
  for (const String& Bad : {Saved.substr(0, Saved.size() - 5), Saved.substr(0, 12)}) {
    TStringStream BadIn(Bad);
    EXPECT_THROW(Copy.ReadFromStream(&BadIn), EReadError);
  }
}

TEST_F(TCloudsTest, TheLayerFileKeepsItsDecilesAndTheKindsFileItsKinds)
{
  Layer.CloudsCount[3] = 7;
  Layer.DeltaCreateTime[9] = 0.5f;
  Layer.Horizont = 555;
  TStringStream Text;
  Layer.SaveToStream(&Text);
  TXCloudsBlock Copy;
  // Saving leaves the position at the end of the stream, so it is rewound before reading.
  Text.SetPosition(0);
  ASSERT_TRUE(Copy.LoadFromStream(&Text));
  EXPECT_EQ(Copy.CloudsCount[3], 7);
  EXPECT_EQ(Copy.CloudsCount[4], 10);
  EXPECT_FLOAT_EQ(Copy.DeltaCreateTime[9], 0.5f);
  EXPECT_FLOAT_EQ(Copy.Horizont, 555);
  TStringStream Bare("section.begin\n   cloudscount : struct.begin\n      2 = 5\n      x = 9\n   struct.end\nsection.end\n");
  // The key "x" names no decile and is skipped without failing the load. Absent values take the
  // file defaults instead of keeping what Copy held, so Horizont goes from 555 to 400.
  ASSERT_TRUE(Copy.LoadFromStream(&Bare));
  EXPECT_EQ(Copy.CloudsCount[2], 5);
  EXPECT_EQ(Copy.CloudsCount[0], 20) << "missing deciles take 20";
  EXPECT_FLOAT_EQ(Copy.DeltaCreateTime[0], 30);
  EXPECT_FLOAT_EQ(Copy.Horizont, 400);

  TXCloudsCollection& Kinds = *Layer.CloudsCollection();
  Kinds.GetCloudItem(0)->Name = "puff";
  Kinds.GetCloudItem(0)->Season = 1;
  TStringStream KindsText;
  Kinds.SaveToStream(&KindsText);
  TXCloudsCollection Read;
  KindsText.SetPosition(0);
  ASSERT_TRUE(Read.LoadFromStream(&KindsText));
  ASSERT_EQ(Read.Count(), 1);
  EXPECT_EQ(Read.GetCloudItem(0)->Name, "puff");
  EXPECT_EQ(Read.GetCloudItem(0)->Season, 1);
  TStringStream OneKey("section.begin\n   name = x\nsection.end\n");
  ASSERT_TRUE(Read.LoadFromStream(&OneKey));
  EXPECT_EQ(Read.GetCloudItem(0)->Season, 3) << "the file default, not the new kind's";
  EXPECT_FLOAT_EQ(Read.GetCloudItem(0)->MaxWidth, 1024);

  // Values out of their ranges are read as they stand: the table leaves the kind out or clamps it.
  TStringStream Odd("section.begin\n   name = wide\n   season = 2\n   maxweather = 150\nsection.end\n"
                    "section.begin\n   name = never\n   season = 5\nsection.end\n");
  ASSERT_TRUE(Layer.CloudsCollection()->LoadFromStream(&Odd));
  // Loading replaces the collection: the fixture's kind is gone and only the two sections remain.
  ASSERT_EQ(Layer.CloudsCollection()->Count(), 2);
  EXPECT_EQ(Layer.CloudsCollection()->GetCloudItem(1)->Season, 5);
  // Loading left 150 in place. Clamping happens here, and the table needs new rows for the new
  // kinds anyway.
  Layer.RebuildCloudTable();
  EXPECT_EQ(Layer.CloudsCollection()->GetCloudItem(0)->MaxWeather, 99);
  Layer.MakeRandomClouds();
  EXPECT_GT(Layer.AliveCount(), 0) << "the kind of season 5 does not keep the other from the sky";
  TStringStream OddLayer("section.begin\n   fogdensity = -1\n   cloudscount : struct.begin\n      0 = 70000\n"
                         "   struct.end\n   deltacreatetime : struct.begin\n      0 = -2\n   struct.end\nsection.end\n");
  ASSERT_TRUE(Copy.LoadFromStream(&OddLayer));
  EXPECT_FLOAT_EQ(Copy.FogDensity, -1);
  // The count is stored in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
  EXPECT_EQ(Copy.CloudsCount[0], Word(70000));
  EXPECT_FLOAT_EQ(Copy.DeltaCreateTime[0], -2);
}
