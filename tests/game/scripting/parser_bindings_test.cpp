/*
 * Checks the script functions that build, select and free scratch parser trees, and the one that
 * fills such a tree with display modes. Nodes are named by integer handles, while the value
 * getters and the mode listing work on one shared active node, so each step depends on what was
 * selected last. A selection that finds nothing clears the active node. The tests free the handles
 * they create, because the handle registry outlives each test.
 */
#include "game/scripting/parser_bindings.h"

#include <gtest/gtest.h>

#include "game/script_host/handles.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/display_modes.h"

namespace {

// Index 0 is the desktop mode; 16-bit modes and small ones never count.
void InstallModeTable()
{
  SetDisplayModes({
    {1280, 1024, 32, 60, ""},   // 0: 5:4
    {800, 600, 32, 60, ""},     // 1: too small
    {1024, 768, 16, 60, ""},    // 2: 16 bits
    {1024, 768, 32, 75, ""},    // 3: 4:3
    {1920, 1080, 32, 60, ""},   // 4: 16:9
    {1280, 800, 32, 60, ""},    // 5: 16:10
    {1366, 768, 32, 60, ""},    // 6: 1.7786, within 0.01 of 16:9
    {1600, 1024, 32, 60, ""},   // 7: 1.5625, neither
  });
}

// Reads the "Index" value of each child in list order; an unknown or freed handle counts 0
// children and gives an empty result. The walk moves the active node, leaving the last child
// selected.
std::vector<Integer> ListedIndexes(Integer AHandle)
{
  std::vector<Integer> Result;
  for (Integer I = 0; I < ParserGetCountByHandle(AHandle); ++I) {
    ParserSelectByHandleByIndex(AHandle, I);
    Result.push_back(ParserGetIntValueByKey("Index"));
  }
  return Result;
}

} // namespace

TEST(ParserBindings, ListDisplayModesByAspectAndSizeIntoTheActiveNode)
{
  InstallModeTable();
  const Integer Handle = ParserCreate("_scrres");
  ASSERT_NE(Handle, 0);
  EXPECT_TRUE(GetAvailableResolutionsToActiveParser(false, 1024, 768));
  EXPECT_EQ(ListedIndexes(Handle), (std::vector<Integer>{3, 7}));   // the desktop entry is not offered

  // Reading the list left its last child active, so without this the wide modes would be filled in
  // below that child instead of the root.
  ParserSelectByHandle(Handle);
  GetAvailableResolutionsToActiveParser(true, 1024, 768);   // replaces the earlier list
  EXPECT_EQ(ListedIndexes(Handle), (std::vector<Integer>{4, 5, 6}));
  // The first wide entry is mode 4 of the table, which the values below spell out.
  ParserSelectByHandleByIndex(Handle, 0);
  EXPECT_EQ(ParserGetIntValueByKey("Width"), 1920);
  EXPECT_EQ(ParserGetValueByKey("Height"), "1080");
  EXPECT_EQ(ParserGetIntValueByKey("MaxFrequency"), 60);
  EXPECT_EQ(ParserGetIntValueByKey("ColorDepth"), 32);
  EXPECT_EQ(ParserGetValueByKey("Description"), "1920 x 1080, 32 bits, 60 Hz");
  EXPECT_EQ(ParserGetValueByKey("Default"), "");   // the desktop is 1280 x 1024
  ParserFreeByHandle(Handle);
}

TEST(ParserBindings, FreedAndUnknownHandlesAreIgnoredAndLeaveNoActiveNode)
{
  const Integer First = ParserCreate("a");
  const Integer Second = ParserCreate("b");
  EXPECT_NE(First, Second);
  // The new node has no children, so index 5 finds nothing and the selection made by creating it
  // is dropped too.
  ParserSelectByHandleByIndex(Second, 5);                     // out of range: no active node
  EXPECT_EQ(ParserActiveNode(), nullptr);
  EXPECT_EQ(ParserGetValueByKey("Width"), "");
  EXPECT_EQ(ParserGetIntValueByKey("Width"), 0);
  EXPECT_FALSE(GetAvailableResolutionsToActiveParser(false, 0, 0));   // nothing to fill
  ParserSelectByHandle(First);
  ASSERT_NE(ParserActiveNode(), nullptr);
  EXPECT_EQ(ParserActiveNode()->Name(), "a");
  ParserFreeByHandle(First);
  EXPECT_EQ(ParserActiveNode(), nullptr);                     // it lay in the freed node
  ParserFreeByHandle(First);
  EXPECT_EQ(ParserGetCountByHandle(First), 0);
  ParserSelectByHandle(First);
  EXPECT_EQ(ParserActiveNode(), nullptr);
  ParserFreeByHandle(Second);
  ParserFreeByHandle(0);
}

TEST(ParserBindings, NodeHandlesComeFromTheScriptHandleRegistry)
{
  const Integer Old = ParserCreate("old");
  ParserFreeByHandle(Old);
  const Integer Fresh = ParserCreate("fresh");              // may take the old slot, never its handle
  EXPECT_NE(Fresh, Old);
  EXPECT_EQ(ParserGetCountByHandle(Old), 0);
  // Creating "fresh" made it active, so the null below shows that a stale handle clears the
  // selection.
  ParserSelectByHandle(Old);
  EXPECT_EQ(ParserActiveNode(), nullptr);
  int Other = 0;                                            // a live handle of another class
  const Cardinal Foreign = XHandles().Register(&Other, &XHandleClassStateMachine);
  ParserSelectByHandle(Integer(Foreign));
  EXPECT_EQ(ParserActiveNode(), nullptr);
  ParserFreeByHandle(Integer(Foreign));                      // ignored: not a scratch node
  EXPECT_EQ(XHandles().ClassOf(Foreign), &XHandleClassStateMachine);
  // The registry holds the address of a local variable, so the entry must go before the test
  // returns.
  XHandles().Release(Foreign);
  ParserSelectByHandle(Fresh);
  ASSERT_NE(ParserActiveNode(), nullptr);
  EXPECT_EQ(ParserActiveNode()->Name(), "fresh");
  ParserFreeByHandle(Fresh);
}
