/*
 * Checks the save folder lookup, small numeric and colour helpers, and text file routines against
 * temporary folders. The native program and documents folders are process-wide settings, so a test
 * sets them before it uses a path. The save folder name is also kept between calls, and
 * ResetGameSaveFolder makes the next call read engine.ini again.
 */
#include "qvrbase/core/platform_routines.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/paths.h"
#include "test_support.h"

TEST(GetGameSaveFolder, ReadsTheFolderNameFromEngineIniOncePerRun)
{
  TTempFolder Program, Documents;
  SetNativeProgramFolder(Program.Str());
  SetNativePersonalFolder(Documents.Str());
  const String Base = GetPersonalFolder() + "\\";
  // An earlier call in the same process may already have fixed the name.
  ResetGameSaveFolder();
  EXPECT_EQ(GetGameSaveFolder(), Base + "Tervane Dolvek\\");

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call. The blanks around the name are dropped, the one inside it stays.
  std::ofstream(Program.Path() / "engine.ini") << "section.begin\r\n   GameSaveDirectoryPath =   My Saves  \r\nsection.end\r\n";
  EXPECT_EQ(GetGameSaveFolder(), Base + "Tervane Dolvek\\");   // kept for the run
  ResetGameSaveFolder();
  EXPECT_EQ(GetGameSaveFolder(), Base + "My Saves\\");
  std::ofstream(Program.Path() / "engine.ini") << "section.begin\r\nsection.end\r\n";
  EXPECT_EQ(GetGameSaveFolder(), Base + "My Saves\\");
  ResetGameSaveFolder();
  EXPECT_EQ(GetGameSaveFolder(), Base + "Tervane Dolvek\\");

  // Any name is joined below the documents folder; one with a ".." part, which would leave it, gives the default.
  const std::pair<const char*, const char*> Names[] = {
    {"My Games\\Tervane", "My Games\\Tervane"}, {"..\\..\\etc", "Tervane Dolvek"}, {"a/../../b", "Tervane Dolvek"},
    {"\\tmp\\x", "\\tmp\\x"},                  {"C:\\Saves", "C:\\Saves"},         {"..x", "..x"},
  };
  for (const auto& [Name, Folder] : Names) {
    SCOPED_TRACE(Name);
    std::ofstream(Program.Path() / "engine.ini") << "section.begin\r\n   GameSaveDirectoryPath = " << Name << "\r\nsection.end\r\n";
    ResetGameSaveFolder();
    EXPECT_EQ(GetGameSaveFolder(), Base + Folder + "\\");
    String Native;
    ASSERT_TRUE(TryResolvePath(GetGameSaveFolder() + "profile.cfg", Native, paConfined));
    EXPECT_EQ(Native.rfind(Documents.Str() + "/", 0), 0u) << Native;
  }
}

TEST(PlatformRoutines, ComputeTheSmallNumericHelpers)
{
  const std::pair<Integer, Integer> Powers[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1025, 2048}, {-5, 1}};
  for (const auto& [In, Out] : Powers)
    EXPECT_EQ(RoundUpToPowerOfTwo(In), Out) << In;
  EXPECT_EQ(SqrtRampTable()[0], 0);
  EXPECT_EQ(SqrtRampTable()[255], 255);
  // A square root ramp over 0 to 255 gives sqrt(64 * 255) = 127.75 here, so the entry is rounded,
  // not cut to 127.
  EXPECT_EQ(SqrtRampTable()[64], 128);
  EXPECT_EQ(MakeColorRGB(1, 2, 3), 0x030201);
  EXPECT_EQ(ColorGreenValue(MakeColorRGB(1, 2, 3)), 2);
  EXPECT_EQ(SysColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(SysColorToRGB(Integer(0xFF000005)), MakeColorRGB(255, 255, 255));
  EXPECT_EQ(InitSystemColorVectors()[5][3], 1.0f);
  WideChar Low = 1, High = 1;
  WideCharRange(u"", Low, High);
  EXPECT_EQ(Low, 0);
  // The first character is neither the lowest nor the highest, so the whole text has to be
  // scanned.
  WideCharRange(u"b\u0416a", Low, High);
  EXPECT_EQ(Low, u'a');
  EXPECT_EQ(High, u'\u0416');
  String Text = "unchanged";
  EXPECT_FALSE(GetFileVersionText("engine", Text));
  EXPECT_EQ(Text, "unchanged");
  Int64 F = 0;
  EXPECT_TRUE(ReadPerformanceFrequency(F));
  EXPECT_GE(SecondsSinceCounter(PerformanceCounterNow()), 0.0);
}

TEST(PlatformRoutines, SaveAndLoadTextFiles)
{
  TTempFolder Program;
  SetNativeProgramFolder(Program.Str());
  ASSERT_TRUE(SaveTextToFile(".\\notes\\a.txt", "line\r\nline2"));
  EXPECT_EQ(LoadTextFromFile(".\\NOTES\\A.TXT"), "line\r\nline2");
  EXPECT_EQ(LoadTextFromFile(".\\notes\\missing.txt"), "");
  int* P = new int(5);
  FreeObjectAndNil(P);
  EXPECT_EQ(P, nullptr);
}
