// platform_fixture.h - a sandbox of folders for the path layer: program, per-user, temp and outside.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "test_support.h"

// Makes <tmp>/prog the program folder, <tmp>/user the per-user folder and <tmp>/tmp the temp folder
// ($TMPDIR); <tmp>/outside is none of them. Restores the settings afterwards.
class TPathSandbox : public ::testing::Test
{
protected:
  void SetUp() override
  {
    namespace fs = std::filesystem;
    for (const char* Sub : {"prog", "user", "tmp", "outside"})
      fs::create_directories(FTemp.Path() / Sub);
    const char* OldTmp = std::getenv("TMPDIR");
    FHadTmp = OldTmp != nullptr;
    if (OldTmp)
      FOldTmp = OldTmp;
    setenv("TMPDIR", Native("tmp").c_str(), 1);
    FOldProgram = NativeProgramFolder();
    FOldPersonal = NativePersonalFolder();
    SetNativeProgramFolder(Native("prog"));
    SetNativePersonalFolder(Native("user"));
    SetDefaultPathAccess(paConfined);
  }

  void TearDown() override
  {
    SetNativeProgramFolder(FOldProgram);
    SetNativePersonalFolder(FOldPersonal);
    if (FHadTmp)
      setenv("TMPDIR", FOldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The native path of a name below the sandbox ("prog/data/x.cfg").
  String Native(const String& ARelative) const { return FTemp.Str() + "/" + ARelative; }

  void WriteFile(const String& ARelative, const String& AText = "x") const
  {
    std::filesystem::create_directories(std::filesystem::path(Native(ARelative)).parent_path());
    std::ofstream(Native(ARelative), std::ios::binary) << AText;
  }

  bool Exists(const String& ARelative) const
  {
    std::error_code E;
    return std::filesystem::exists(std::filesystem::symlink_status(Native(ARelative), E));
  }

  TTempFolder FTemp;

private:
  String FOldProgram, FOldPersonal, FOldTmp;
  bool FHadTmp = false;
};
