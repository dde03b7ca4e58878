// objects_fixture.h - a temporary program folder for the game-object tests, the binding units in the
// script host and the debug log collected.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "test_support.h"

class TObjectsFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FOldProgram = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    // The states' Log lines reach the debug log in the editor's build only.
    FOldKind = ProgramKind();
    SetProgramKind(pkEditor);
    SetScriptUnitsHook(&XRegisterScriptUnits);
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { FLog.push_back(AMessage); });
  }
  void TearDown() override
  {
    SetDebugLogSink(FOldSink);
    SetNativeProgramFolder(FOldProgram);
    SetProgramKind(FOldKind);
  }

  // Registers a test's own host routine the first time a test asks for it: the host keeps what it
  // registers for the rest of the program.
  template <class R, class... A>
  static void RegisterRoutineOnce(const String& ADeclaration, R (*AFunction)(A...))
  {
    static std::set<String> Registered;
    if (Registered.insert(ADeclaration).second)
      GetDMScript()->RegisterRoutine(ADeclaration, AFunction);
  }

  // Engine name ".\<name>" of a file in the folder.
  static String Name(const String& AFile) { return ".\\" + AFile; }
  void Write(const String& AFile, const String& ABytes) const
  {
    std::filesystem::create_directories((FTemp.Path() / AFile).parent_path());
    std::ofstream(FTemp.Path() / AFile, std::ios::binary) << ABytes;
  }
  String Read(const String& AFile) const
  {
    std::ifstream F(FTemp.Path() / AFile, std::ios::binary);
    return String(std::istreambuf_iterator<char>(F), {});
  }
  // The log lines that contain the text.
  Integer LogCount(const String& AText) const
  {
    Integer N = 0;
    for (const String& L : FLog)
      N += L.find(AText) != String::npos;
    return N;
  }

  TTempFolder FTemp;
  String FOldProgram;
  TProgramKind FOldKind = pkEngine;
  TDebugLogSink FOldSink;
  std::vector<String> FLog;
};
