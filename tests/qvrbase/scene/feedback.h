// feedback.h - what a piece of drawing really sends to OpenGL: the points, lines and polygons the
// GL feedback mode reports, with positions back in normalised device coordinates and colours.
// Drawn with identity matrices on the current context's 64 x 64 viewport.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "qvrbase/scene/opengl.h"

struct TFeedbackVertex
{
  GLfloat X, Y, Z;                      // -1..1
  std::array<GLfloat, 4> Color;
};

struct TFeedbackPrimitive
{
  enum TKind { fkPoint, fkLine, fkPolygon } Kind;
  bool LineReset = false;               // the first segment of a strip
  std::vector<TFeedbackVertex> Vertices;
};

// ADraw runs with identity projection and model-view; the matrices come back as they were.
inline std::vector<TFeedbackPrimitive> CaptureFeedback(const std::function<void()>& ADraw, bool AIdentity = true)
{
  constexpr GLenum GL_3D_COLOR_TYPE = 0x0602;
  constexpr GLfloat PointToken = 0x0701, LineToken = 0x0702, PolygonToken = 0x0703, LineResetToken = 0x0707;
  std::vector<GLfloat> Buffer(1 << 20);
  glViewport(0, 0, 64, 64);
  if (AIdentity) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  glFeedbackBuffer(GLsizei(Buffer.size()), GL_3D_COLOR_TYPE, Buffer.data());
  glRenderMode(GL_FEEDBACK);
  ADraw();
  const GLint Count = glRenderMode(GL_RENDER);
  if (AIdentity) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  std::vector<TFeedbackPrimitive> Result;
  const auto Vertex = [&](GLint& I) {
    TFeedbackVertex V{Buffer[size_t(I)] / 32 - 1, Buffer[size_t(I) + 1] / 32 - 1, Buffer[size_t(I) + 2] * 2 - 1,
                      {Buffer[size_t(I) + 3], Buffer[size_t(I) + 4], Buffer[size_t(I) + 5], Buffer[size_t(I) + 6]}};
    I += 7;
    return V;
  };
  for (GLint I = 0; I < Count;) {
    const GLfloat Token = Buffer[size_t(I++)];
    TFeedbackPrimitive P{};
    if (Token == PointToken) {
      P.Kind = TFeedbackPrimitive::fkPoint;
      P.Vertices.push_back(Vertex(I));
    } else if (Token == LineToken || Token == LineResetToken) {
      P.Kind = TFeedbackPrimitive::fkLine;
      P.LineReset = Token == LineResetToken;
      P.Vertices.push_back(Vertex(I));
      P.Vertices.push_back(Vertex(I));
    } else if (Token == PolygonToken) {
      P.Kind = TFeedbackPrimitive::fkPolygon;
      const GLint N = GLint(Buffer[size_t(I++)]);
      for (GLint K = 0; K < N; ++K)
        P.Vertices.push_back(Vertex(I));
    } else {
      ++I;                              // a pass-through value
      continue;
    }
    Result.push_back(std::move(P));
  }
  return Result;
}

inline size_t CountFeedback(const std::vector<TFeedbackPrimitive>& APrimitives, TFeedbackPrimitive::TKind AKind)
{
  size_t N = 0;
  for (const TFeedbackPrimitive& P : APrimitives)
    N += P.Kind == AKind;
  return N;
}
