// script_world_fixture.h - the one script world of the test program, on the sample project of the
// source tree: made on first use (making the project is the slow part) and freed after the last test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/strings.h"
#include "tools/script_world/script_test_world.h"

// The program kind for a scope (the script log writes in the editor only); the kind before comes
// back at its end.
class TProgramKindScope
{
public:
  explicit TProgramKindScope(TProgramKind AKind) : FWas(ProgramKind()) { SetProgramKind(AKind); }
  ~TProgramKindScope() { SetProgramKind(FWas); }
  TProgramKindScope(const TProgramKindScope&) = delete;
  TProgramKindScope& operator=(const TProgramKindScope&) = delete;

private:
  TProgramKind FWas;
};

inline std::unique_ptr<XScriptTestWorld>& WorldHolder()
{
  static std::unique_ptr<XScriptTestWorld> W;
  return W;
}

inline XScriptTestWorld& World()
{
  if (!WorldHolder())
    WorldHolder() = std::make_unique<XScriptTestWorld>(TERVANE_SOURCE_DIR);
  return *WorldHolder();
}

// Frees the world before the program's statics go.
class TScriptWorldEnvironment : public testing::Environment
{
public:
  void TearDown() override { WorldHolder().reset(); }
};
inline testing::Environment* const ScriptWorldEnvironment = testing::AddGlobalTestEnvironment(new TScriptWorldEnvironment);

// The save folder of the world, native, made.
inline std::filesystem::path SaveFolder()
{
  World();
  std::filesystem::path P = std::filesystem::path(ResolvePath(GetGameSaveFolder(), paAny)).lexically_normal();
  if (!P.has_filename())
    P = P.parent_path();
  std::filesystem::create_directories(P);
  return P;
}

// A script text literal of the engine name of a native path.
inline String Quoted(const std::filesystem::path& APath) { return QuotedStr(NativeToEngineName(APath.string())); }
