// objects_fixture.h - helpers of the basic-object and particle tests: pixels of a memory viewer's
// last frame, and an object that fills a square with one flat colour.
#pragma once

#include <array>

#include "scene_fixture.h"

// Reads a pixel (rows from the bottom) of the viewer's last frame inside its context.
inline std::array<Byte, 4> ViewerPixel(TQVRMemoryViewer& AViewer, Integer AX, Integer AY)
{
  TQVRContext* Context = AViewer.Buffer()->RenderingContext();
  Context->Enter();
  const std::array<Byte, 4> P = ReadPixel(AX, AY);
  Context->Leave();
  return P;
}

// A flat unlit square of side 2 in the XY plane, compiled into its display list.
class TFlatSquare : public TQVRImmaterialSceneObject
{
public:
  using TQVRImmaterialSceneObject::TQVRImmaterialSceneObject;
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    ++Draws;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor4fv(&Color.X);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glPopAttrib();
  }
  TVector4f Color{1, 1, 1, 1};
  int Draws = 0;
};
