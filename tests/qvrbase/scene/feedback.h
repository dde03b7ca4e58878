// feedback.h - what a piece of drawing really sends to OpenGL: the points, lines and polygons the
// GL feedback mode reports, with positions back in normalised device coordinates, colours and the
// texture coordinates of unit 0.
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
  std::array<GLfloat, 4> Tex;           // s, t, r, q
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
  constexpr GLenum GL_4D_COLOR_TEXTURE_TYPE = 0x0604;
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
  glFeedbackBuffer(GLsizei(Buffer.size()), GL_4D_COLOR_TEXTURE_TYPE, Buffer.data());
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
    const auto At = [&](GLint AK) { return Buffer[size_t(I + AK)]; };
    TFeedbackVertex V{At(0) / 32 - 1, At(1) / 32 - 1, At(2) * 2 - 1, {At(4), At(5), At(6), At(7)},
                      {At(8), At(9), At(10), At(11)}};
    I += 12;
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
