/*
 * Checks that a settings tree survives a load and save byte for byte and how a failed load affects
 * it. One library object goes through the whole sequence, so each step starts from the state the
 * previous one left.
 */
#include "qvrbase/core/tree_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "test_support.h"

TEST(TQVRTreeFile, KeepsWhatItReadAndWritesItBackUnchanged)
{
  TTempFolder T;
  const String Text = "section.begin\r\n   a.b = 1\r\n   c = 2\r\nsection.end\r\n\r\n";
  const std::string File = (T.Path() / "lib.cfg").string();
  std::ofstream(File, std::ios::binary) << Text;
  TQVRTreeFile Library;
  ASSERT_TRUE(Library.LoadFromFile(NativeToEngineName(File)));
  EXPECT_TRUE(Library.Loaded());
  EXPECT_EQ(Library.FileName(), NativeToEngineName(File));
  // Two entries are counted, a.b and c; the lines that open and close the section are not.
  EXPECT_EQ(Library.Count(), 2);
  TStringStream Saved;
  ASSERT_TRUE(Library.SaveToStream(&Saved));
  EXPECT_EQ(Saved.DataString(), Text);

  EXPECT_FALSE(Library.LoadFromFile(NativeToEngineName((T.Path() / "absent.cfg").string())));
  EXPECT_EQ(Library.Count(), 2);                        // a missing file changes nothing
  std::ofstream(File, std::ios::binary) << "section.begin\r\n   a : struct.begin\r\n";
  // The struct and section never end, so parsing fails. Unlike the missing file above, this load
  // has already dropped the two old entries.
  EXPECT_FALSE(Library.LoadFromFile(NativeToEngineName(File)));
  EXPECT_EQ(Library.Count(), 0);
  EXPECT_FALSE(Library.Loaded());

  Library.Clear();
  EXPECT_TRUE(Library.FileName().empty());
  TStringStream Empty;
  ASSERT_TRUE(Library.SaveToStream(&Empty));            // an empty library is one empty section
  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromText(Empty.DataString()));
  EXPECT_EQ(Document.Count(), 1);
}
