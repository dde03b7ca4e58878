// Shader levels of detail: selection by squared distance, overall ranges, the node format with the
// editor's distance factor, copies.
#include <gtest/gtest.h>

#include "platform/program.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/interval_factor.h"
#include "qvrbase/mesh/lod_factor.h"
#include "qvrbase/mesh/shader_lod.h"
#include "shader_lod_fixture.h"

namespace {

// The program kind and distance factor for one test, restored after it.
struct TShaderLODKind
{
  // The initializer list reads the old kind and factor before the body overwrites the globals, so
  // the destructor can put them back even when a failed ASSERT leaves the test early.
  TShaderLODKind(TProgramKind AKind, Single AFactor) : FKind(ProgramKind()), FFactor(ConstLODFactor)
  {
    SetProgramKind(AKind);
    ConstLODFactor = AFactor;
  }
  ~TShaderLODKind()
  {
    SetProgramKind(FKind);
    ConstLODFactor = FFactor;
  }
  TProgramKind FKind;
  Single FFactor;
};

}  // namespace

TEST(TXShaderLODList, TheLaterShaderLODWinsWhereTwoOverlapAndTheRangeBoundsTheList)
{
  TXShaderLODList List;
  ShaderLODAdd(List, 0, 50, 1);
  // The two ranges share the distances from 40 to 50, which is where the later entry has to win.
  // Its NoRenderInIMMode flag is what makes the last column of the cases below false.
  ShaderLODAdd(List, 40, 200, 2)->NoRenderInIMMode = true;
  List.UpdateRange();
  EXPECT_EQ(List.MinDist(), 0);
  EXPECT_EQ(List.MaxDist(), 200);
  EXPECT_EQ(List.MaxDist2(), 40000);
  // Squares are compared, so 1600 is exactly 40 and already belongs to the second entry, while
  // 40000 is exactly 200 and belongs to none: the lower bound is included, the upper one is not.
  // At 2000 (about 44.7) the first entry covers the distance too, yet the IM selection gives null:
  // a hidden winner is not replaced by the entry beneath it.
  const struct { Single Dist2; Integer Shader; bool DrawnIM; } Cases[] = {
      {0, 1, true}, {1000, 1, true}, {1600, 2, false}, {2000, 2, false}, {39999, 2, false}, {40000, -100, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Dist2);
    const TXShaderLOD* L = List.Select(C.Dist2, false);
    // The value -100 stands for a null result, so the same comparison serves the case without a
    // match and the pointer is not dereferenced there.
    EXPECT_EQ(L ? L->ShaderID : -100, C.Shader);
    EXPECT_EQ(List.Select(C.Dist2, true) != nullptr, C.DrawnIM);
  }
  TXShaderLODList Empty;
  Empty.UpdateRange();
  EXPECT_EQ(Empty.MaxDist2(), 0);
  EXPECT_EQ(Empty.Select(0, false), nullptr);
}

TEST(TXShaderLODList, ASetterKeepsTheSquareOfAChangedValueOnly)
{
  TXShaderLOD L;
  L.SetMinDist(3);
  EXPECT_EQ(L.MinDist2(), 9);
  // Setting the value it already has must leave the square at 9.
  L.SetMinDist(3);
  EXPECT_EQ(L.MinDist2(), 9);
  // The sign goes with the squaring: -4 is kept as 16.
  L.SetMaxDistIM(-4);
  EXPECT_EQ(L.MaxDistIM2(), 16);
}

TEST(TXShaderLODList, NodesRoundTripAndTheEditorScalesTheDistancesItReads)
{
  TXShaderLODList List;
  List.Enabled = true;
  List.ChildPooled = poLibMat;
  List.SetChildPoolMax(70);
  ShaderLODAdd(List, 0, 50, 3)->MatDisableInIMMode = true;
  ShaderLODAdd(List, 40, 200, 4)->ShaderIDNoBones = 9;
  List.UpdateRange();
  TQVRParserStruct Node;
  List.SaveToParserStruct(&Node);
  EXPECT_EQ(Node.GetValue("ChildPooled"), "poLibMat");
  ASSERT_NE(Node.FindKey("List"), nullptr);
  EXPECT_EQ(Node.FindKey("List")->Count(), 2);

  // The engine case with factor 2 proves that the factor alone changes nothing; only the editor
  // kind multiplies. There the limit 40 is read as 80, 200 as 400 and the pool distance 70 as 140.
  for (const auto& [Kind, Factor] : {std::pair{pkEngine, 1.0f}, std::pair{pkEngine, 2.0f}, std::pair{pkEditor, 2.0f}}) {
    SCOPED_TRACE(ProgramKindName(Kind));
    const TShaderLODKind Set(Kind, Factor);
    const Single Scale = Kind == pkEditor ? Factor : 1;
    TXShaderLODList Again;
    Again.LoadFromParserStruct(&Node);
    ASSERT_EQ(Again.GetCount(), 2);
    EXPECT_TRUE(Again.Enabled);
    EXPECT_EQ(Again.ChildPooled, poLibMat);
    EXPECT_EQ(Again.ChildPoolMax(), 70 * Scale);
    EXPECT_EQ(Again.GetItem(1)->MinDist(), 40 * Scale);
    EXPECT_EQ(Again.MaxDistIM(), 200 * Scale);
    EXPECT_EQ(Again.GetItem(0)->ShaderID, 3);
    EXPECT_TRUE(Again.GetItem(0)->MatDisableInIMMode);
    EXPECT_EQ(Again.GetItem(1)->ShaderIDNoBones, 9);
    EXPECT_EQ(Again.GetItem(1)->ShaderIDIM, -2);
    // The second round trip runs for the two engine cases, whose lists still hold the distances
    // written in the node.
    if (Scale == 1) {
      TQVRParserStruct Saved;
      Again.SaveToParserStruct(&Saved);
      TXShaderLODList Third;
      Third.LoadFromParserStruct(&Saved);
      EXPECT_EQ(Third.GetItem(1)->MaxDist(), 200);
    }
  }

  // No List: no shader LODs, but the list keys stay; an unknown option reads as poNone.
  TQVRParserStruct Bare;
  Bare.SetBoolValue("Enabled", true);
  // Option names are matched without regard to case, so poFULL reads as poFull.
  Bare.SetValue("ChildPooled", "poFULL");
  TXShaderLODList FromBare;
  FromBare.LoadFromParserStruct(&Bare);
  EXPECT_EQ(FromBare.GetCount(), 0);
  EXPECT_TRUE(FromBare.Enabled);
  EXPECT_EQ(FromBare.ChildPooled, poFull);
  // The list holds poFull from the load before, so poNone shows that an unknown word resets the
  // option instead of leaving it.
  Bare.SetValue("ChildPooled", "pooled");
  FromBare.LoadFromParserStruct(&Bare);
  EXPECT_EQ(FromBare.ChildPooled, poNone);
  // No node: the shader LODs go, the list keys stay as they were.
  ShaderLODAdd(FromBare, 0, 1, 0);
  FromBare.LoadFromParserStruct(nullptr);
  EXPECT_EQ(FromBare.GetCount(), 0);
  EXPECT_TRUE(FromBare.Enabled);
  EXPECT_EQ(FromBare.MaxDist(), 0);
}

TEST(TXShaderLODList, AssignCopiesEveryShaderLODAndTheListValues)
{
  TXShaderLODList Source;
  Source.Enabled = true;
  Source.ChildPooled = poFull;
  Source.SetChildPoolMax(12);
  ShaderLODAdd(Source, 1, 2, 5);
  Source.UpdateRange();
  TXShaderLODList Copy;
  // The target starts with an entry reaching to 900. A count of 1 and a range ending at 2
  // therefore show that Assign replaces the old entries and their range rather than adding to
  // them.
  ShaderLODAdd(Copy, 0, 900, 7);
  Copy.Assign(Source);
  ASSERT_EQ(Copy.GetCount(), 1);
  // Different addresses mean that each list has its own entry, so a later change to one does not
  // reach the other.
  EXPECT_NE(Copy.GetItem(0), Source.GetItem(0));
  EXPECT_EQ(Copy.GetItem(0)->ShaderID, 5);
  EXPECT_EQ(Copy.MaxDist(), 2);
  EXPECT_EQ(Copy.ChildPoolMax2(), 144);
  EXPECT_EQ(Copy.ChildPooled, poFull);
}

TEST(GameIntervalFactor, IsOneUntilTheGameClockProvidesIt)
{
  EXPECT_EQ(GameIntervalFactor(), 1.0f);
  SetGameIntervalFactorProvider([] { return 0.25f; });
  EXPECT_EQ(GameIntervalFactor(), 0.25f);
  // The provider is global to the program; a null one brings back the constant 1 and keeps 0.25
  // out of later tests.
  SetGameIntervalFactorProvider(nullptr);
  EXPECT_EQ(GameIntervalFactor(), 1.0f);
}
