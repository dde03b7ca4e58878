/*
 * Checks the splitting and rebuilding of file names by a table of names with their expected parts
 * and by single calls. Both slashes and the drive colon end the path part, on every platform.
 */
#include <gtest/gtest.h>

#include "rtl/file_names.h"

struct TFileNameCase { const char* Name; const char* FileName; const char* Path; const char* Dir; const char* Ext; };
// Path keeps its closing separator and Dir drops it, except where that would change the meaning:
// "C:\" and "\" stay whole, and so does a doubled separator.
const TFileNameCase FileNameCases[] = {
  {".\\data\\projects\\project.main.prj", "project.main.prj", ".\\data\\projects\\", ".\\data\\projects", ".prj"},
  {"data/Projects/x.CFG", "x.CFG", "data/Projects/", "data/Projects", ".CFG"},
  {"C:\\file.txt", "file.txt", "C:\\", "C:\\", ".txt"},
  {"C:file.txt", "file.txt", "C:", "C:", ".txt"},
  {"\\root", "root", "\\", "\\", ""},
  {"name", "name", "", "", ""},
  {"dir.d\\name", "name", "dir.d\\", "dir.d", ""},
  {"folder\\", "", "folder\\", "folder", ""},
  {"a\\\\b", "b", "a\\\\", "a\\\\", ""},
  {"file.", "file.", "", "", "."},
  {"", "", "", "", ""},
};

TEST(ExtractFileName, SplitsWindowsNamesAtEverySeparator)
{
  for (const TFileNameCase& C : FileNameCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ExtractFileName(C.Name), C.FileName);
    EXPECT_EQ(ExtractFilePath(C.Name), C.Path);
    EXPECT_EQ(ExtractFileDir(C.Name), C.Dir);
    // Only a dot after the last separator starts an extension, so "dir.d\name" has none, while
    // "file." has a bare dot.
    EXPECT_EQ(ExtractFileExt(C.Name), C.Ext);
  }
}

TEST(ChangeFileExt, ReplacesOnlyTheExtensionOfTheNamePart)
{
  // The last dot counts, so "map.main" survives.
  EXPECT_EQ(ChangeFileExt(".\\maps\\map.main.sav", ".rpl"), ".\\maps\\map.main.rpl");
  EXPECT_EQ(ChangeFileExt("dir.d\\name", ".txt"), "dir.d\\name.txt");
  EXPECT_EQ(ChangeFileExt("name.txt", ""), "name");
}

TEST(IncludeTrailingBackslash, AddsOrRemovesOneSeparator)
{
  EXPECT_EQ(IncludeTrailingBackslash("data"), "data\\");
  EXPECT_EQ(IncludeTrailingBackslash("data\\"), "data\\");
  // A slash already counts as a separator, so no backslash is added.
  EXPECT_EQ(IncludeTrailingPathDelimiter("data/"), "data/");
  EXPECT_EQ(IncludeTrailingBackslash(""), "\\");
  EXPECT_EQ(ExcludeTrailingBackslash("data\\"), "data");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("data/"), "data");
  EXPECT_EQ(ExcludeTrailingBackslash("data"), "data");
  // Positions count from 1: the backslash is at 2 and the dot at 4.
  EXPECT_EQ(LastDelimiter("\\.", "a\\b.c"), 4);
  EXPECT_TRUE(IsPathDelimiter("a\\", 2));
  // Position 3 lies past the end and gives false, not an error.
  EXPECT_FALSE(IsPathDelimiter("a\\", 3));
}
