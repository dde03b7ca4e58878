// gl-info - makes a headless OpenGL context through the engine's own layer and prints what the
// binding found: the driver's strings, the version and capability flags that are set, the probes.
#include <cstdio>

#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"

namespace {

const char* GLInfoText(GLenum AName)
{
  const GLubyte* S = glGetString ? glGetString(AName) : nullptr;
  return S ? reinterpret_cast<const char*>(S) : "(none)";
}

}  // namespace

int main()
{
  if (!LoadGLLibraries()) {
    std::fprintf(stderr, "gl-info: the OpenGL libraries cannot be loaded\n");
    return 1;
  }
  std::unique_ptr<TGLPlatformContext> Context;
  try {
    TGLPixelFormat Format;
    Format.DepthBits = 24;
    Format.StencilBits = 8;
    Context = CreateHeadlessGLContext(Format, 64, 64);
  } catch (const Exception& E) {
    std::fprintf(stderr, "gl-info: %s\n", E.Message().c_str());
    return 1;
  }
  if (!Context->MakeCurrent()) {
    std::fprintf(stderr, "gl-info: %s\n", GLPlatformLastError().c_str());
    return 1;
  }
  LoadGLExtensionEntryPoints();
  DetectGLCapabilities();

  std::printf("GL_VENDOR:   %s\n", GLInfoText(GL_VENDOR));
  std::printf("GL_RENDERER: %s\n", GLInfoText(GL_RENDERER));
  std::printf("GL_VERSION:  %s\n", GLInfoText(GL_VERSION));
  std::printf("GLU_VERSION: %s\n", gluGetString ? reinterpret_cast<const char*>(gluGetString(GLU_VERSION)) : "(none)");
  std::printf("accelerated: %s, Mesa library: %s\n", Context->Accelerated() ? "yes" : "no",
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
      std::printf("%s%s", Set % 4 == 1 ? "\n  " : " ", F.Name);
    }
  }
  std::printf("\n%d of %d flags set\n", Set, Total);
  Context->ReleaseCurrent();
  return 0;
}
