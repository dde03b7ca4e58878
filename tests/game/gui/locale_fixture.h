// locale_fixture.h - a temporary program folder for the table tests, with the debug log collected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "test_support.h"

class TLocaleFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { FLog.push_back(AMessage); });
  }
  void TearDown() override { SetDebugLogSink(FOldSink); }

  // Engine name ".\<name>" of a file in the folder.
  static String Name(const String& AFile) { return ".\\" + AFile; }
  void Write(const String& AFile, const String& ABytes) const
  {
    std::ofstream(FTemp.Path() / AFile, std::ios::binary) << ABytes;
  }
  String Read(const String& AFile) const
  {
    std::ifstream F(FTemp.Path() / AFile, std::ios::binary);
    return String(std::istreambuf_iterator<char>(F), {});
  }

  TTempFolder FTemp;
  TDebugLogSink FOldSink;
  std::vector<String> FLog;
};
