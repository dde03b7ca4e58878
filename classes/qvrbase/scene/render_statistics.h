// render_statistics.h - the program-wide frame statistics that drawing code adds to and the render
// pipeline resets at the start of every frame (the editor's status line shows them). Main thread.
#pragma once

#include "rtl/types.h"

struct TQVRRenderStatistics
{
  Integer DisplayListCalls = 0;
  Integer Triangles = 0;
  Integer DrawnObjects = 0;
  Integer DrawnActors = 0;

  void Reset() { *this = TQVRRenderStatistics(); }
};

inline TQVRRenderStatistics RenderStatistics;
