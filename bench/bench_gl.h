// A headless Mesa context shared by every benchmark of a program that draws or reads GL state.
#pragma once

#include <memory>

#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"

// Made current on the first call; false when no context can be had.
inline bool BenchGLContext()
{
  static std::unique_ptr<TGLPlatformContext> Context;
  if (!Context) {
    if (!LoadGLLibraries())
      return false;
    Context = CreateHeadlessGLContext(TGLPixelFormat(), 16, 16);
    if (!Context->MakeCurrent())
      return false;
    LoadGLExtensionEntryPoints();
    DetectGLCapabilities();
  }
  return true;
}
