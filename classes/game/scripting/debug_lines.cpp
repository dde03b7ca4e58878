// debug_lines.cpp - the list of debug lines and its scene object.
#include "game/scripting/debug_lines.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// ---- the list

bool TXDebugLineList::Add(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AColor, const String& AName)
{
  if (Full()) {
    if (FRefusedNames.insert(UpperCase(AName)).second)
      DebugErrorLog("Debug lines of \"" + AName + "\" refused: " + IntToStr(cDebugLinesMax) + " lines are drawn already");
    return false;
  }
  FLines.push_back({AP1, AP2, {AColor.X, AColor.Y, AColor.Z, 1}, AName});
  FVerticesValid = false;
  return true;
}

void TXDebugLineList::Clean(const String& AName)
{
  if (AName.empty()) {
    FLines.clear();
    FRefusedNames.clear();
  } else {
    std::erase_if(FLines, [&AName](const TDebugPoint& P) { return SameText(P.Name, AName); });
    FRefusedNames.erase(UpperCase(AName));
  }
  FVerticesValid = false;
}

TXDebugLines* TXDebugLineList::EnsureRenderer(TQVRBaseSceneObject* ATree)
{
  if (!FRenderer && ATree) {
    FRenderer = ATree->AddNewChild<TXDebugLines>();
    FRenderer->SetName("DebugLines");
  }
  return FRenderer;
}

const std::vector<Single>& TXDebugLineList::Vertices() const
{
  if (FVerticesValid)
    return FVertices;
  FVertices.clear();
  FVertices.reserve(FLines.size() * 14);
  for (auto L = FLines.rbegin(); L != FLines.rend(); ++L)
    for (const TVector3f& P : {L->P1, L->P2})
      FVertices.insert(FVertices.end(), {L->Color.X, L->Color.Y, L->Color.Z, L->Color.W, P.X, P.Y, P.Z});
  FVerticesValid = true;
  return FVertices;
}

TXDebugLineList& XDebugLines()
{
  static TXDebugLineList List;
  return List;
}

// ---- the scene object

const TMetaClass& TXDebugLines::StaticClass()
{
  static const TMetaClass M("TXDebugLines", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXDebugLines>(), {});
  return M;
}

TXDebugLines::TXDebugLines(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
}

TXDebugLines::~TXDebugLines()
{
  if (XDebugLines().FRenderer == this)
    XDebugLines().FRenderer = nullptr;
}

void TXDebugLines::DrawList(const TXDebugLineList& AList)
{
  const std::vector<Single>& V = AList.Vertices();
  if (V.empty())
    return;
  constexpr GLsizei Stride = 7 * sizeof(Single);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glColorPointer(4, GL_FLOAT, Stride, V.data());
  glVertexPointer(3, GL_FLOAT, Stride, V.data() + 4);
  glDrawArrays(GL_LINES, 0, GLsizei(V.size() / 7));
  glPopClientAttrib();
  glPopAttrib();
}

void TXDebugLines::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials || !ARci.ModelViewMatrix || XDebugLines().Count() == 0)
    return;
  glPushMatrix();
  glLoadMatrixf(&(*ARci.ModelViewMatrix)[0].X);
  DrawList(XDebugLines());
  glPopMatrix();
}
