// gl-info - makes a headless OpenGL context through the engine's own layer and prints what the
// binding found: the driver's strings, the version and capability flags that are set, the probes.
#include <cstdio>

#include "platform/gl/gl_platform.h"
#include "platform/usage.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"

namespace {

// main brings up a small offscreen context, enters it and prints what the binding knows while that
// context is current. The queries therefore sit between Enter and Leave, after LoadGLLibraries has
// succeeded. GLInfoText covers the driver strings: when the entry point was not loaded, or the
// driver answers null, it gives "(none)", so printf never gets a null pointer for them.
const char* GLInfoText(GLenum AName)
{
  const GLubyte* S = glGetString ? glGetString(AName) : nullptr;
  return S ? reinterpret_cast<const char*>(S) : "(none)";
}

}  // namespace

int main(int argc, char** argv)
{
  const char* const Usage = "usage: gl-info\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc > 1)
    return UsageError(Usage, std::string("unknown argument ") + argv[1]);
  if (!LoadGLLibraries()) {
    std::fprintf(stderr, "gl-info: the OpenGL libraries cannot be loaded\n");
    return 1;
  }
  // Declared outside the try block because the printing after it still needs the context.
  std::unique_ptr<TQVRContext> Context = QVRContextManager()->NewContext();
  try {
    // The buffer depths come before CreateOffscreen, since a context's pixel format is fixed once
    // it is made.
    Context->SetDepthBits(24);
    Context->SetStencilBits(8);
    Context->CreateOffscreen(nullptr, 64, 64);
    Context->Enter();   // loads the entry points and sets the flags
  } catch (const Exception& E) {
    std::fprintf(stderr, "gl-info: %s\n", E.Message().c_str());
    return 1;
  }

  std::printf("GL_VENDOR:   %s\n", GLInfoText(GL_VENDOR));
  std::printf("GL_RENDERER: %s\n", GLInfoText(GL_RENDERER));
  std::printf("GL_VERSION:  %s\n", GLInfoText(GL_VERSION));
  std::printf("GLU_VERSION: %s\n", gluGetString ? reinterpret_cast<const char*>(gluGetString(GLU_VERSION)) : "(none)");
  TGLPlatformContext* Platform = static_cast<TQVRWin32Context&>(*Context).RenderingContext();
  std::printf("accelerated: %s, Mesa library: %s\n", Platform->Accelerated() ? "yes" : "no",
              IsMesaDriver() ? "yes" : "no");
  std::printf("probes: vendor kind %d, version number %d, renderer number %d\n", GetGLVendorKind(),
              GetGLVersionNumber(), GetGLRendererNumber());
  std::printf("MaxTextureAnisotropy: %g\n", static_cast<double>(MaxTextureAnisotropy));
  int Set = 0, Total = 0;
  std::printf("flags set:");
  for (const TGLCapabilityFlag& F : GLCapabilityFlags()) {
    ++Total;
    if (*F.Flag) {
      ++Set;
      // Set is already counted up here, so flags 1, 5, 9 and so on start a new line: four names a
      // row.
      std::printf("%s%s", Set % 4 == 1 ? "\n  " : " ", F.Name);
    }
  }
  std::printf("\n%d of %d flags set\n", Set, Total);
  Context->Leave();
  return 0;
}
