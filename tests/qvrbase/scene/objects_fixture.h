// objects_fixture.h - helpers of the basic-object and particle tests: pixels of a memory viewer's
// last frame, and an object that fills a square with one flat colour.
#pragma once

#include <array>
#include <vector>

#include "qvrbase/scene/multitexture.h"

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

// Records the texture coordinates sent through the dispatch while it lives.
class TTexCoordRecorder
{
public:
  TTexCoordRecorder()
  {
    Saved = xglTexCoord2f;
    Coords().clear();
    xglTexCoord2f = [](Single S, Single T) { Coords().push_back({S, T}); };
  }
  ~TTexCoordRecorder() { xglTexCoord2f = Saved; }
  static std::vector<std::array<Single, 2>>& Coords()
  {
    static std::vector<std::array<Single, 2>> C;
    return C;
  }

private:
  void (*Saved)(Single, Single) = nullptr;
};

// Records the normals sent with glNormal3f and glNormal3fv while it lives.
class TNormalRecorder
{
public:
  TNormalRecorder()
  {
    Saved3f = glNormal3f;
    Saved3fv = glNormal3fv;
    Normals().clear();
    glNormal3f = [](GLfloat X, GLfloat Y, GLfloat Z) { Normals().push_back({X, Y, Z}); };
    glNormal3fv = [](const GLfloat* V) { Normals().push_back({V[0], V[1], V[2]}); };
  }
  ~TNormalRecorder()
  {
    glNormal3f = Saved3f;
    glNormal3fv = Saved3fv;
  }
  static std::vector<TVector3f>& Normals()
  {
    static std::vector<TVector3f> N;
    return N;
  }

private:
  decltype(glNormal3f) Saved3f = nullptr;
  decltype(glNormal3fv) Saved3fv = nullptr;
};
