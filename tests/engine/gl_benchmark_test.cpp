/*
 * Runs short OpenGL benchmarks and checks the score, the progress callback and the errors logged.
 * The second test spoils and then deletes shader files in the fixture's program folder, with a log
 * sink of its own collecting the error messages.
 */
#include "engine/gl_benchmark.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvrbase/core/debug_log.h"
#include "shell_fixture.h"

namespace {

class TGLBenchmarkTest : public ::testing::Test
{
protected:
  TShellFolder FFolder;
};

} // namespace

TEST_F(TGLBenchmarkTest, AShortRunOnTheSoftwareRendererScoresAboveZeroWithAndWithoutShaders)
{
  std::vector<double> Seen;
  const Integer Fixed = RunGLBenchmark(false, [&](double AFraction) { Seen.push_back(AFraction); }, 0.2);
  EXPECT_GT(Fixed, 0);
  ASSERT_FALSE(Seen.empty());
  // Neighbouring fractions may be equal but must not fall: 0.5, 0.5, 1.0 passes, while 0.6, 0.5
  // does not.
  for (size_t I = 1; I < Seen.size(); ++I)
    EXPECT_GE(Seen[I], Seen[I - 1]);
  EXPECT_GE(Seen.back(), 1.0);
  EXPECT_GT(RunGLBenchmark(true, nullptr, 0.2), 0);
}

TEST_F(TGLBenchmarkTest, ShadersThatDoNotCompileOrAreMissingAreLoggedAndTheRunStillMeasures)
{
  TShellFolder::Write(FFolder.Program() / "data/shaders/glsl/test.fp.glsl", "void main() { this is not GLSL }");
  std::vector<String> Errors;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      Errors.push_back(AMessage);
  });
  EXPECT_GT(RunGLBenchmark(true, nullptr, 0.1), 0);
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors[0].find("test.fp.glsl does not compile"), String::npos) << Errors[0];
  // Emptied so that Errors[0] below belongs to the run without shader files and not to the compile
  // error before it.
  Errors.clear();
  std::filesystem::remove(FFolder.Program() / "data/shaders/glsl/test.fp.glsl");
  std::filesystem::remove(FFolder.Program() / "data/shaders/glsl/test.vp.glsl");
  EXPECT_GT(RunGLBenchmark(true, nullptr, 0.1), 0);
  SetDebugLogSink(Previous);
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors[0].find("test.vp.glsl is missing"), String::npos) << Errors[0];
}
