/*
 * Measures how many triangles a second OpenGL draws off-screen, with or without a shader pair.
 * RunGLBenchmark makes a context, enters it, sets the drawing state once, then repeats one fixed
 * frame until the time is up and turns the frame count into a rate. The helpers work on whichever
 * context is current, so they belong between Enter and Leave. Shader trouble costs only the
 * shaders, while an exception during set-up or measuring makes the result 0.
 */
#include "engine/gl_benchmark.h"

#include <memory>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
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

// Compiles one test shader into AProgram; a missing file or a compile error is logged and leaves
// the program without that shader.
template <class T>
void BenchmarkAttach(TQVRProgramHandle& AProgram, const char* AFileName)
{
  if (!FileStreamExists(AFileName)) {
    DebugErrorLog(String("Benchmark shader ") + AFileName + " is missing");
    return;
  }
  String Source = LoadTextFromFile(AFileName);
  ApplyVendorDirectivesToText(Source);
  try {
    // Catching here lets BenchmarkProgram go on to the other shader and still try to link.
    AProgram.CompileAndAttachShader<T>(Source, false);
  } catch (const Exception& E) {
    DebugErrorLog(String("Benchmark shader ") + AFileName + " does not compile: " + E.Message());
  }
}

// The test program with whatever of the two shaders compiled. The benchmark measures in every
// case: a program that does not link is logged and the frames are drawn without it.
std::unique_ptr<TQVRProgramHandle> BenchmarkProgram(bool& ALinked)
{
  auto Program = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
  BenchmarkAttach<TQVRVertexShaderHandle>(*Program, cBenchmarkVertexShader);
  BenchmarkAttach<TQVRFragmentShaderHandle>(*Program, cBenchmarkFragmentShader);
  // The program is returned even when unlinked, so the caller can still release its name; ALinked
  // alone decides whether it draws.
  ALinked = Program->LinkProgram();
  if (!ALinked)
    DebugErrorLog("Benchmark shaders do not link: " + Program->GetInfoLog());
  return Program;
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

// Relies on BenchmarkSetUp leaving the model-view matrix selected; the reset each frame keeps the
// -2 shifts from adding up. At that distance the view is about 0.83 high and 1.10 wide each way
// from the centre, so the square of -1 to 1 fills the height and about nine tenths of the width.
void BenchmarkDrawFrame(TQVRProgramHandle* AProgram)
{
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  if (AProgram)
    AProgram->UseProgram();
  glBegin(GL_TRIANGLES);
  for (int I = 1; I <= 1000; ++I) {
    // Each pair lies a little farther away than the last, from -0.00001 to -0.01. Its two
    // triangles wind in opposite directions, so face culling would drop one of them.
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
      bool Linked = false;
      if (AShader)
        Program = BenchmarkProgram(Linked);
      BenchmarkSetUp();
      const Int64 Start = PerformanceCounterNow();
      Int64 Frames = 0;
      double Elapsed = 0;
      // The test comes last, so even a time of 0 draws one frame.
      do {
        BenchmarkDrawFrame(Linked ? Program.get() : nullptr);
        Context->SwapBuffers();
        // Why: a pbuffer has no swap that waits for the frame; the count must measure drawn frames.
        glFinish();
        ++Frames;
        Elapsed = SecondsSinceCounter(Start);
        if (AProgress)
          AProgress(ASeconds > 0 ? Elapsed / ASeconds : 1.0);
      } while (Elapsed < ASeconds);
      // Divides by the measured time, as the last frame overruns ASeconds: 3000 frames in 5.0
      // seconds give 1,200,000.
      Result = Integer(Round(2.0 * 1000.0 * double(Frames) / Elapsed));
      // Must come before Leave, because deleting a GL object needs its context current.
      if (Program)
        Program->ReleaseName();
    }
  } catch (const Exception& E) {
    DebugErrorLog("Benchmark: " + E.Message());
    Result = 0;
  }
  // A failure while leaving is only logged; the measured result stands.
  try {
    Context->Leave();
    Context->DestroyRenderContext();
  } catch (const Exception& E) {
    DebugErrorLog("Benchmark: " + E.Message());
  }
  return Result;
}
