// gl_fixture.h - a headless Mesa context made current with the binding loaded, for the scene tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/gl/gl_platform.h"
#include "qvrbase/scene/opengl.h"

class TGLFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadGLLibraries());
    TGLPixelFormat Format;
    Format.DepthBits = 24;
    Format.StencilBits = 8;
    FContext = CreateHeadlessGLContext(Format, 64, 64);
    ASSERT_TRUE(FContext->MakeCurrent());
    LoadGLExtensionEntryPoints();
    DetectGLCapabilities();
  }
  void TearDown() override
  {
    if (FContext)
      FContext->ReleaseCurrent();
  }

  std::unique_ptr<TGLPlatformContext> FContext;
};

// Counts the calls of one entry point while it lives, then puts the real one back. The counter
// and the real pointer are per entry point, so each counted entry point needs its own Tag.
template <auto& APointer, int Tag = 0>
class TCountedCall;

template <typename Ret, typename... Args, Ret (*&APointer)(Args...), int Tag>
class TCountedCall<APointer, Tag>
{
public:
  TCountedCall()
  {
    Real = APointer;
    Count = 0;
    APointer = &Counted;
  }
  ~TCountedCall() { APointer = Real; }
  int Calls() const { return Count; }
  void Reset() { Count = 0; }

private:
  static Ret Counted(Args... AArgs)
  {
    ++Count;
    return Real(AArgs...);
  }
  static inline Ret (*Real)(Args...) = nullptr;
  static inline int Count = 0;
};
