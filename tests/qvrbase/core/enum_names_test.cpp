/*
 * Checks the lookups between enum values and their text names. A hand-written list pairs name
 * tables with their expected sizes, and one loop drives each of them from index to name and back,
 * in original and upper case. The smaller tests then fix what that loop cannot show: which of two
 * equal names wins, that part of a word is no match, and which value a named conversion falls back
 * to. An enum value serves directly as the index into its table, so the order of names is part of
 * what is checked.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "qvrbase/core/enum_names.h"

namespace {

// S is taken by value, so the caller's name stays as it was and can be compared again afterwards.
String EnumTestUpper(String S)
{
  // The cast matters because toupper is undefined for negative values, which a plain char may
  // hold.
  for (char& C : S)
    C = char(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// Count is typed in by hand rather than taken from the table, so a name added to or dropped from a
// table fails the size check until this list is changed too.
struct TTableCase { const char* Name; TEnumNames Names; std::size_t Count; };
const TTableCase TableCases[] = {
  {"CollisionBoundingMode", CollisionBoundingModeNames, 2},
  {"CollisionBoundingData", CollisionBoundingDataNames, 2},
  {"CollisionBoundingSpace", CollisionBoundingSpaceNames, 2},
  {"ControlMode", ControlModeNames, 3},
  {"ActorAnimationMode", ActorAnimationModeNames, 7},
  {"AnimationCyclesMode", AnimationCyclesModeNames, 3},
  {"MovementMode", MovementModeNames, 6},
  {"TargetRotatingMode", TargetRotatingModeNames, 4},
  {"GridFormat", GridFormatNames, 4},
  {"RelativePosition", RelativePositionNames, 3},
  {"RelativeQuarter", RelativeQuarterNames, 4},
  {"CameraControlMode", CameraControlModeNames, 2},
  {"OffsetCollideOption", OffsetCollideOptionNames, 4},
  {"ActorAnimationReference", ActorAnimationReferenceNames, 4},
  {"MeshNormalsOrientation", MeshNormalsOrientationNames, 2},
  {"ActorFrameInterpolation", ActorFrameInterpolationNames, 4},
  {"MeshAutoCentering", MeshAutoCenteringNames, 4},
  {"SelectionOption", SelectionOptionNames, 3},
  {"ChildOption", ChildOptionNames, 3},
  {"FrameAnimationSynchronizeOption", FrameAnimationSynchronizeOptionNames, 4},
  {"MaterialAnimationSynchronizeOption", MaterialAnimationSynchronizeOptionNames, 4},
  {"StateMachineProgressOption", StateMachineProgressOptionNames, 4},
  {"StateMachineProgressChildrenOption", StateMachineProgressChildrenOptionNames, 4},
  {"SelectionPickingMode", SelectionPickingModeNames, 5},
  {"HDRType", HDRTypeNames, 2},
  {"HAlign", HAlignNames, 8},
  {"VAlign", VAlignNames, 8},
  {"TriggerEventType", TriggerEventTypeNames, 3},
  {"TriggerEventMode", TriggerEventModeNames, 1},
};

}  // namespace

TEST(EnumNames, EveryTableAnswersBothWaysInAnyCaseAndFromEitherEnd)
{
  for (const TTableCase& T : TableCases) {
    SCOPED_TRACE(T.Name);
    // A wrong size ends the whole test here, since the loop and the past-the-end check below rely
    // on it.
    ASSERT_EQ(T.Names.size(), T.Count);
    for (std::size_t I = 0; I < T.Names.size(); ++I) {
      const String Name = EnumValueName(T.Names, int(I));
      EXPECT_EQ(Name, T.Names[I]);
      // Both searches must come back to I, so no two names in a table may be equal when case is
      // ignored. With such a pair at 0 and 2, the search from the first name would answer 0 for
      // index 2.
      EXPECT_EQ(EnumIndexOfNameFromFirst(T.Names, Name, -1), int(I));
      EXPECT_EQ(EnumIndexOfNameFromLast(T.Names, EnumTestUpper(Name), -1), int(I));
    }
    // The default is -7 so that it cannot be mistaken for an index or for a built-in -1.
    EXPECT_EQ(EnumIndexOfNameFromFirst(T.Names, "noSuchValue", -7), -7);
    EXPECT_EQ(EnumIndexOfNameFromLast(T.Names, "", -7), -7);
    // The index just past the end, 2 for a table of two names, gives an empty string, and so does
    // -1 below.
    EXPECT_EQ(EnumValueName(T.Names, int(T.Count)), "");
    EXPECT_EQ(EnumValueName(T.Names, -1), "");
  }
}

TEST(EnumNames, LookupFromTheLastNameFindsTheLastOfTwoEqualNames)
{
  // Entries 0 and 2 are equal apart from case, so the direction of the search decides the answer:
  // 2 from the end, 0 from the start.
  const char* const Names[] = {"same", "other", "SAME"};
  EXPECT_EQ(EnumIndexOfNameFromLast(Names, "Same", -1), 2);
  EXPECT_EQ(EnumIndexOfNameFromFirst(Names, "Same", -1), 0);
}

TEST(EnumNames, PrefixesAndLongerWordsAreNotNames)
{
  // "cmP" begins both cmPC and cmPlayer, and "cmPCx" runs one letter past cmPC. A comparison that
  // stopped at the shorter length would accept them.
  EXPECT_EQ(StrToControlMode("cmP"), cmNone);
  EXPECT_EQ(StrToControlMode("cmPCx"), cmNone);
  EXPECT_EQ(StrToControlMode("cmPlayer"), cmPlayer);
}

TEST(EnumNames, NamedConversionsReadCapitalsAndGiveTheirDefaultsForUnknownWords)
{
  EXPECT_EQ(StrToControlMode("CMPC"), cmPC);
  EXPECT_EQ(StrToControlMode("walking"), cmNone);
  EXPECT_EQ(StrToSelectionMode("walking"), spmClear);
  EXPECT_EQ(StrToSelectionMode("SPMXOR"), spmXor);
  // Here ocoNone must come from a real match, because an unknown word gives ocoTerrain.
  EXPECT_EQ(StrToOffsetCollideOption("OCONONE"), ocoNone);
  EXPECT_EQ(StrToOffsetCollideOption("x"), ocoTerrain);
  EXPECT_EQ(StrToHAlign("halparentrightwidth"), halParentRightWidth);
  EXPECT_EQ(StrToVAlign("?"), valTop);
  EXPECT_EQ(StrToTriggerEventType("TetPeriodic"), tetPeriodic);
  EXPECT_EQ(StrToTriggerEventMode("other"), temCadencer);
  EXPECT_EQ(StrToTargetRotatingMode("trmToTargetDirectionVector"), trmToTargetDirectionVector);
  EXPECT_EQ(StrToMovementMode("mmDoTrackPosition"), mmDoTrackPosition);
  EXPECT_EQ(StrToActorAnimationMode("aamExternal"), aamExternal);
}

TEST(EnumNames, WritersUseTheFileWords)
{
  EXPECT_EQ(EnumValueName(SelectionOptionNames, stoTexture), "stoRectangle");
  EXPECT_EQ(EnumValueName(ChildOptionNames, achildRequered), "achildRequered");
  EXPECT_EQ(ControlModeToStr(cmPlayer), "cmPlayer");
  EXPECT_EQ(RelativePositionToStr(rpRight), "rpRight");
  EXPECT_EQ(RelativeQuarterToStr(rqFront), "rqFront");
  EXPECT_EQ(CameraControlModeToStr(ccmRTS), "ccmRTS");
  EXPECT_EQ(GridFormatToStr(gfChess), "gfChess");
  EXPECT_EQ(BoundingSpaceToStr(cbsAbs), "cbsAbs");
  EXPECT_EQ(VAlignToStr(valParentBottomHeight), "valParentBottomHeight");
  EXPECT_EQ(TriggerEventModeToStr(temCadencer), "temCadencer");
  // The table holds three names, so 9 lies outside it and the writer returns an empty string.
  EXPECT_EQ(ControlModeToStr(TXControlMode(9)), "");
}
