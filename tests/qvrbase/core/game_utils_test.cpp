/*
 * Exercises helpers for paths, delimited text, vendor blocks in source text, throwing ballistics,
 * bit packing, outlines of overlapping circles and the gathering of object groups. The path and
 * field tests walk tables of cases and trace the current row, while one outline test compares the
 * result with a brute-force sampling of each circle. The tests stand alone, apart from the vendor
 * kind source, process-wide state that its test installs and must take away again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/list.h"
#include "rtl/string_list.h"

namespace {

constexpr float GameUtilsTestPi = std::numbers::pi_v<float>;

struct TRelativeCase { const char* Base; const char* Path; const char* Expected; };
// The base names a file, so its last part is dropped before the prefix is compared. The comparison
// is case-sensitive: c:\game does not match and the path comes back unchanged. Only the leading
// marker is always a backslash form; the rest keeps its own separators.
const TRelativeCase RelativeCases[] = {
  {"C:\\Game\\editor.exe", "C:\\Game\\data\\x.dds", ".\\data\\x.dds"},
  {"C:\\Game\\editor.exe", "D:\\Other\\x.dds", "D:\\Other\\x.dds"},
  {"C:\\Game\\editor.exe", ".\\data\\x.dds", ".\\data\\x.dds"},
  {"C:\\Game\\editor.exe", "c:\\game\\data\\x.dds", "c:\\game\\data\\x.dds"},
  {"C:\\Game\\editor.exe", "data\\x.dds", ".\\data\\x.dds"},
  {"/opt/game/editor", "/opt/game/data/x.dds", ".\\data/x.dds"},
  {"/opt/game/editor", "/home/me/x.dds", "/home/me/x.dds"},
  {"\\opt\\game\\editor", "\\opt\\game\\data\\x.dds", ".\\data\\x.dds"},
  {"\\opt\\game\\editor", "\\home\\me\\x.dds", "\\home\\me\\x.dds"},
};

struct TFieldCase { const char* Text; std::vector<String> Fields; };
// Blanks outside quotes separate fields too, and a closing quote ends its field. A delimiter as
// the very last character adds an empty field, but in "a, " the blank after the comma is skipped
// and the text then ends without one. A quote left open runs to the end of the text.
const TFieldCase FieldCases[] = {
  {"a,b,", {"a", "b", ""}},
  {"a, b", {"a", "b"}},
  {"a b,c", {"a", "b", "c"}},
  {"  \"x, y\" ,\"say \"\"hi\"\"\"", {"x, y", "say \"hi\""}},
  {",", {"", ""}},
  {"a,, b", {"a", "", "b"}},
  {"a, ", {"a"}},
  {"", {}},
  {"   ", {}},
  {"\"open", {"open"}},
  {"\"ab\"cd,e", {"ab", "cd", "e"}},
};

}  // namespace

TEST(GameUtils, FileExtNoDotDropsTheDot)
{
  EXPECT_EQ(FileExtNoDot(".\\data\\a.b\\model.SMD"), "SMD");
  EXPECT_EQ(FileExtNoDot(".\\data\\readme"), "");
}

TEST(GameUtils, MakePathRelativeToStripsTheBaseFolderAndMarksTheResultRelative)
{
  for (const TRelativeCase& C : RelativeCases) {
    SCOPED_TRACE(C.Path);
    EXPECT_EQ(MakePathRelativeTo(C.Base, C.Path), C.Expected);
  }
}

TEST(GameUtils, VectorTextHasThreeDecimals)
{
  EXPECT_EQ(VectorToText({1, -2.5f, 0.0004f, 1}), "(1.000; -2.500; 0.000; 1.000)");
  EXPECT_EQ(AffineVectorToText({0.1f, 2, 3}), "(0.100; 2.000; 3.000)");
}

TEST(GameUtils, DelimitedFieldsSplitLikeTheClassLibrarysDelimitedText)
{
  for (const TFieldCase& C : FieldCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SplitDelimitedFields(C.Text, ',', '"'), C.Fields);
    EXPECT_EQ(CountDelimitedFields(C.Text, ',', '"'), Integer(C.Fields.size()));
    for (std::size_t I = 0; I < C.Fields.size(); ++I)
      EXPECT_EQ(GetDelimitedField(C.Text, ',', '"', Integer(I)), C.Fields[I]);
    EXPECT_EQ(GetDelimitedField(C.Text, ',', '"', Integer(C.Fields.size())), "");
    EXPECT_EQ(GetDelimitedField(C.Text, ',', '"', -1), "");
  }
}

TEST(GameUtils, DelimitedFieldsEndAtANulAndTakeTheirDelimiterAndQuote)
{
  // The explicit length 6 carries the NUL and the ",c" behind it into the string; built from the
  // bare literal it would already end at b and the check would prove nothing.
  EXPECT_EQ(SplitDelimitedFields(String("a,b\0,c", 6), ',', '"'), (std::vector<String>{"a", "b"}));
  EXPECT_EQ(SplitDelimitedFields("'x;y'; z,w", ';', '\''), (std::vector<String>{"x;y", "z,w"}));
}

TEST(GameUtils, TextHasDelimiterLooksPastTheLeadingBlanks)
{
  EXPECT_TRUE(TextHasDelimiter("a;b", ';'));
  EXPECT_TRUE(TextHasDelimiter("  ;", ';'));
  EXPECT_FALSE(TextHasDelimiter("  ab", ';'));
  EXPECT_TRUE(TextHasDelimiter("\t a b", ' '));
  EXPECT_FALSE(TextHasDelimiter("   ", ' '));
}

TEST(GameUtils, VendorDirectivesCommentOutTheBranchOfTheOtherVendor)
{
  const std::vector<String> Source = {
    "void main() {",
    "  #vendor_ifdef NVidia",
    "  nv();",
    "  #VENDOR_ELSE",
    "  other();",
    "  #vendor_endif",
    "#vendor_ifdef ati",
    "  ati();",
    "#vendor_endif",
    "}",
  };
  std::vector<String> Nvidia = Source;
  // Kind 2 selects the NVidia branches and kind 1 the ati ones. The directives themselves are
  // commented out either way, whatever their letter case. No line is added or removed, so each
  // keeps its place.
  ApplyVendorDirectives(Nvidia, 2);
  EXPECT_EQ(Nvidia, (std::vector<String>{
    "void main() {", "//  #vendor_ifdef NVidia", "  nv();", "//  #VENDOR_ELSE", "//  other();",
    "//  #vendor_endif", "//#vendor_ifdef ati", "//  ati();", "//#vendor_endif", "}"}));

  std::vector<String> Ati = Source;
  ApplyVendorDirectives(Ati, 1);
  EXPECT_EQ(Ati, (std::vector<String>{
    "void main() {", "//  #vendor_ifdef NVidia", "//  nv();", "//  #VENDOR_ELSE", "  other();",
    "//  #vendor_endif", "//#vendor_ifdef ati", "  ati();", "//#vendor_endif", "}"}));
}

TEST(GameUtils, AnUnclosedVendorBlockIsLeftAlone)
{
  std::vector<String> Lines = {"#vendor_ifdef NVidia", "nv();"};
  ApplyVendorDirectives(Lines, 2);
  EXPECT_EQ(Lines, (std::vector<String>{"#vendor_ifdef NVidia", "nv();"}));
}

TEST(GameUtils, VendorDirectivesOnTextFollowTheInstalledVendorKind)
{
  SetVendorDirectiveKindSource([] { return 2; });
  String Text = "#vendor_ifdef NVidia\nnv();\r\n#vendor_endif";
  ApplyVendorDirectivesToText(Text);
  EXPECT_EQ(Text, "//#vendor_ifdef NVidia\r\nnv();\r\n//#vendor_endif\r\n");
  TStringList List;
  List.SetText("#vendor_ifdef ATI\r\nati();\r\n#vendor_endif\r\n");
  ApplyVendorDirectives(List);
  EXPECT_EQ(List.Text(), "//#vendor_ifdef ATI\r\n//ati();\r\n//#vendor_endif\r\n");
  SetVendorDirectiveKindSource(nullptr);
  EXPECT_EQ(VendorDirectiveKind(), 0);
}

TEST(GameUtils, ThrowAngleAndSpeedAgreeWithTheBallisticFormulas)
{
  // With gravity near 9.8 the flat-range formula sin(2a) = g * d / v^2 gives 9.8 * 10 / 400 =
  // 0.245, so 2a is about 14.18 degrees and a about 7.09.
  EXPECT_NEAR(ThrowAngleToTarget({0, 0, 0}, {10, 0, 0}, 20), 7.09, 0.01);
  EXPECT_EQ(ThrowAngleToTarget({1, 0, 1}, {1, 5, 1}, 20), 90);
  // Here g * d / v^2 is 392, far above 1: the target is out of reach and the answer is 45, the
  // angle of the longest flat throw.
  EXPECT_EQ(ThrowAngleToTarget({0, 0, 0}, {1000, 0, 0}, 5), 45);
  const float Speed = ThrowSpeedToTarget({0, 0, 0}, {0, 0, 10}, 7.0935f);
  EXPECT_NEAR(Speed, 20, 0.05);
  // In these last three cases no speed can hit: the target lies above the line of aim (10 * tan 10
  // is about 1.76, below 20) or exactly on it, which leaves no room for the drop. The result is
  // then 50.
  EXPECT_EQ(ThrowSpeedToTarget({0, 0, 0}, {10, 20, 0}, 10), 50);
  EXPECT_EQ(ThrowSpeedToTarget({0, 0, 0}, {10, 10, 0}, 45), 50);
  EXPECT_EQ(ThrowSpeedToTarget({0, 0, 0}, {10, 0, 0}, 0), 50);
}

TEST(GameUtils, WordsAndHalvesPackAndUnpack)
{
  // The first argument is the low half. Its -1 must enter as FFFFFFFF without sign extension, or
  // its sign bits would spill over the 1 in the high half.
  EXPECT_EQ(MakeInt64(-1, 1), Int64(0x1FFFFFFFFLL));
  EXPECT_EQ(MakeInt64(5, -1), Int64(0xFFFFFFFF00000005ULL));
  EXPECT_EQ(MakeLongFromWords(0x1234, 0xABCD), Integer(0xABCD1234u));
  EXPECT_EQ(GetWordOfLong(Integer(0xABCD1234u), 0), 0x1234);
  EXPECT_EQ(GetWordOfLong(Integer(0xABCD1234u), 1), 0xABCD);
}

TEST(GameUtils, ASingleCircleGivesOneFullArc)
{
  std::vector<TVector3f> Circles = {{3, 4, 2}};
  // The stale entry must be gone afterwards, as the outline replaces the list. Entries come in
  // pairs: the circle with its centre in X, Y and radius in Z, then the start and end angle in X
  // and Y.
  std::vector<TVector3f> Arcs = {{9, 9, 9}};
  CircleUnionOutline(Circles, Arcs);
  ASSERT_EQ(Arcs.size(), 2u);
  EXPECT_EQ(Arcs[0].X, 3);
  EXPECT_EQ(Arcs[0].Z, 2);
  EXPECT_EQ(Arcs[1].X, 0);
  EXPECT_FLOAT_EQ(Arcs[1].Y, 2 * GameUtilsTestPi);
  EXPECT_TRUE(Circles.empty());

  TAffineVectorList CircleList, ArcList;
  CircleList.Add(TVector3f{3, 4, 2});
  ArcList.Add(TVector3f{9, 9, 9});
  ArcList.Add(TVector3f{9, 9, 9});
  ArcList.Add(TVector3f{9, 9, 9});
  CircleUnionOutline(CircleList, ArcList);
  ASSERT_EQ(ArcList.Count(), 2);
  EXPECT_EQ(ArcList[0].Y, 4);
  EXPECT_EQ(CircleList.Count(), 0);
}

TEST(GameUtils, TwoOverlappingCirclesGiveArcsFacingAwayFromEachOther)
{
  // The third circle lies wholly inside the first (0.2 + 0.1 < 1), so it gives no arc and is
  // dropped from the input list, which the call changes.
  std::vector<TVector3f> Circles = {{0, 0, 1}, {1, 0, 1}, {0.2f, 0, 0.1f}};
  std::vector<TVector3f> Arcs;
  CircleUnionOutline(Circles, Arcs);
  ASSERT_EQ(Arcs.size(), 4u);
  EXPECT_EQ(Circles.size(), 2u);
  EXPECT_EQ(Arcs[0].X, 0);
  EXPECT_NEAR(Arcs[1].X, GameUtilsTestPi / 3, 1e-5);
  EXPECT_NEAR(Arcs[1].Y, 5 * GameUtilsTestPi / 3, 1e-5);
  EXPECT_EQ(Arcs[2].X, 1);
  // A start greater than the end means that the arc runs through angle 0: from 240 degrees over 0
  // to 120, the side away from the first circle.
  EXPECT_NEAR(Arcs[3].X, 4 * GameUtilsTestPi / 3, 1e-5);
  EXPECT_NEAR(Arcs[3].Y, 2 * GameUtilsTestPi / 3, 1e-5);
}

TEST(GameUtils, TheArcsAreExactlyTheBoundaryPartsOutsideEveryOtherCircle)
{
  // Three circles overlapping pairwise, so that some crossings lie inside the third circle.
  const std::vector<TVector3f> Cluster = {{0, 0, 1}, {1, 0, 1}, {0.5f, 0.8f, 1}, {4, 0, 0.5f}, {1, 0.1f, 0.2f}};
  std::vector<TVector3f> Circles = Cluster;
  std::vector<TVector3f> Arcs;
  CircleUnionOutline(Circles, Arcs);
  ASSERT_EQ(Arcs.size() % 2, 0u);
  for (const TVector3f& C : Cluster) {
    for (int Step = 0; Step < 360; ++Step) {
      // The half degree keeps samples off angles such as 60, where the first two circles cross and
      // rounding would decide which side a point is on.
      const double Angle = (Step + 0.5) * std::numbers::pi / 180;
      const double PX = C.X + C.Z * std::cos(Angle), PY = C.Y + C.Z * std::sin(Angle);
      bool Outside = true;
      for (const TVector3f& O : Cluster)
        if (&O != &C && std::hypot(PX - O.X, PY - O.Y) < O.Z)
          Outside = false;
      bool OnArc = false;
      for (std::size_t I = 0; I < Arcs.size(); I += 2) {
        if (Arcs[I].X != C.X || Arcs[I].Y != C.Y || Arcs[I].Z != C.Z)
          continue;
        const double S = Arcs[I + 1].X, E = Arcs[I + 1].Y;
        // An arc with S > E passes through 0, so an angle belongs to it when it is past the start
        // or before the end.
        OnArc = OnArc || (S <= E ? Angle >= S && Angle <= E : Angle >= S || Angle <= E);
      }
      SCOPED_TRACE(testing::Message() << "circle " << C.X << "," << C.Y << " step " << Step);
      EXPECT_EQ(OnArc, Outside);
    }
  }
}

TEST(GameUtils, GroupsOfPickedObjectsAreAppendedOnceFromTheLastObjectBackwards)
{
  int Objects[4] = {}, Groups[2] = {};
  TList Picked;
  for (int& O : Objects)
    Picked.Add(&O);
  Picked.Add(&Groups[1]);   // a group picked already
  const auto GroupOf = [&](void* AItem) -> void* {
    if (AItem == &Objects[0] || AItem == &Objects[3]) return &Groups[0];
    if (AItem == &Objects[1]) return &Groups[1];
    return nullptr;   // no group, or no game object at all
  };
  AddGroupsOfGameObjects(Picked, GroupOf);
  // Objects 0 and 3 share Groups[0], which is added once, and Groups[1] is in the list already, so
  // the count grows from 5 to 6.
  ASSERT_EQ(Picked.Count(), 6);
  EXPECT_EQ(Picked[4], &Groups[1]);
  EXPECT_EQ(Picked[5], &Groups[0]);
}
