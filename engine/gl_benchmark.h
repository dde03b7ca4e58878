// gl_benchmark.h - the OpenGL throughput test of the settings dialog: 2,000 triangles a frame in
// immediate mode into an off-screen 1024 x 768 buffer, with the fixed-function pipeline or the test
// shaders, for a given time. Main thread; it makes and frees its own context.
#pragma once

#include <functional>

#include "rtl/types.h"

// Called once a frame with the elapsed part of the run (0 .. 1 and a little beyond at the end).
using TXBenchmarkProgress = std::function<void(double AFraction)>;

inline constexpr double cBenchmarkSeconds = 5.0;
inline constexpr Integer cBenchmarkWidth = 1024;
inline constexpr Integer cBenchmarkHeight = 768;
inline constexpr const char* cBenchmarkVertexShader = ".\\data\\shaders\\glsl\\test.vp.glsl";
inline constexpr const char* cBenchmarkFragmentShader = ".\\data\\shaders\\glsl\\test.fp.glsl";

// Triangles per second, rounded. 0 when no off-screen context can be made or when the driver lacks
// pixel buffers (or, with AShader, the shader and shadow extensions). Test shaders that are missing
// or fail to compile or link are logged, and the run still measures.
Integer RunGLBenchmark(bool AShader, const TXBenchmarkProgress& AProgress, double ASeconds = cBenchmarkSeconds);
