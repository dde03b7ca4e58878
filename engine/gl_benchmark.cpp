#include "engine/gl_benchmark.h"

#include <memory>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/numbers.h"

namespace {

bool BenchmarkShaderExtensions()
{
  return GL_ARB_shader_objects && GL_ARB_fragment_shader && GL_ARB_vertex_shader && GL_ARB_depth_texture &&
         GL_ARB_shadow;
}

// The test program, compiled and linked; nullptr (logged) when either shader or the link fails.
std::unique_ptr<TQVRProgramHandle> BenchmarkProgram()
{
  String Vertex = LoadTextFromFile(cBenchmarkVertexShader);
  String Fragment = LoadTextFromFile(cBenchmarkFragmentShader);
  ApplyVendorDirectivesToText(Vertex);
  ApplyVendorDirectivesToText(Fragment);
  String Compiling = cBenchmarkVertexShader;
  try {
    auto Program = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
    Program->CompileAndAttachShader<TQVRVertexShaderHandle>(Vertex, false);
    Compiling = cBenchmarkFragmentShader;
    Program->CompileAndAttachShader<TQVRFragmentShaderHandle>(Fragment, false);
    Compiling.clear();
    if (!Program->LinkProgram()) {
      DebugErrorLog("Benchmark shaders do not link: " + Program->GetInfoLog());
      return nullptr;
    }
    return Program;
  } catch (const Exception& E) {
    if (Compiling.empty())
      DebugErrorLog("Benchmark shaders: " + E.Message());
    else
      DebugErrorLog("Benchmark shader " + Compiling + " does not compile: " + E.Message());
    return nullptr;
  }
}

void BenchmarkSetUp()
{
  glViewport(0, 0, cBenchmarkWidth, cBenchmarkHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(cBenchmarkWidth) / cBenchmarkHeight, 1.0, 50.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glShadeModel(GL_SMOOTH);
}

void BenchmarkDrawFrame(TQVRProgramHandle* AProgram)
{
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  if (AProgram)
    AProgram->UseProgram();
  glBegin(GL_TRIANGLES);
  for (int I = 1; I <= 1000; ++I) {
    const GLfloat Z = GLfloat(-I / 100000.0);
    glNormal3f(0, 0, -1);
    glVertex3f(-1, -1, Z);
    glVertex3f(1, -1, Z);
    glVertex3f(1, 1, Z);
    glVertex3f(-1, -1, Z);
    glVertex3f(-1, 1, Z);
    glVertex3f(1, 1, Z);
  }
  glEnd();
  if (AProgram)
    AProgram->StopUsingProgram();
}

} // namespace

Integer RunGLBenchmark(bool AShader, const TXBenchmarkProgress& AProgress, double ASeconds)
{
  std::unique_ptr<TQVRContext> Context;
  try {
    Context = QVRContextManager()->NewContext();
    if (!Context)
      return 0;
    Context->SetColorBits(24);
    Context->SetDepthBits(24);
    Context->CreateOffscreen(nullptr, cBenchmarkWidth, cBenchmarkHeight);
    Context->Enter();
  } catch (const Exception& E) {
    DebugErrorLog("Benchmark: " + E.Message());
    return 0;
  }
  Integer Result = 0;
  try {
    if (WGL_ARB_pbuffer && WGL_ARB_pixel_format && (!AShader || BenchmarkShaderExtensions())) {
      std::unique_ptr<TQVRProgramHandle> Program;
      if (AShader)
        Program = BenchmarkProgram();
      if (!AShader || Program) {
        BenchmarkSetUp();
        const Int64 Start = PerformanceCounterNow();
        Int64 Frames = 0;
        double Elapsed = 0;
        do {
          BenchmarkDrawFrame(Program.get());
          Context->SwapBuffers();
          // Why: a pbuffer has no swap that waits for the frame; the count must measure drawn frames.
          glFinish();
          ++Frames;
          Elapsed = SecondsSinceCounter(Start);
          if (AProgress)
            AProgress(ASeconds > 0 ? Elapsed / ASeconds : 1.0);
        } while (Elapsed < ASeconds);
        Result = Integer(Round(2.0 * 1000.0 * double(Frames) / Elapsed));
      }
      if (Program)
        Program->ReleaseName();
    }
  } catch (const Exception& E) {
    DebugErrorLog("Benchmark: " + E.Message());
    Result = 0;
  }
  try {
    Context->Leave();
    Context->DestroyRenderContext();
  } catch (const Exception& E) {
    DebugErrorLog("Benchmark: " + E.Message());
  }
  return Result;
}
