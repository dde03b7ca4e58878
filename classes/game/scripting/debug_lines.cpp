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
  // The limit is checked before anything is stored, so a refused line leaves the list unchanged.
  // insert().second is true only the first time an upper-cased name is refused, so a script that
  // keeps adding lines to a full list logs once, not once per line.
  if (Full()) {
    if (FRefusedNames.insert(UpperCase(AName)).second)
      DebugErrorLog("Debug lines of \"" + AName + "\" refused: " + IntToStr(cDebugLinesMax) + " lines are drawn already");
    return false;
  }
  FLines.push_back({AP1, AP2, {AColor.X, AColor.Y, AColor.Z, 1}, AName});
  return true;
}

void TXDebugLineList::Clean(const String& AName)
{
  if (AName.empty()) {
    FLines.clear();
    FRefusedNames.clear();
  } else {
    // Only this name's refusal is forgotten along with its lines. Another name refused earlier
    // stays silent at the next overflow, even if lines fitted in between.
    std::erase_if(FLines, [&AName](const TDebugPoint& P) { return SameText(P.Name, AName); });
    FRefusedNames.erase(UpperCase(AName));
  }
}

TXDebugLines* TXDebugLineList::EnsureRenderer(TQVRBaseSceneObject* ATree)
{
  // ATree matters only while there is no renderer; an existing one is returned whatever tree is
  // passed.
  if (!FRenderer && ATree) {
    FRenderer = ATree->AddNewChild<TXDebugLines>();
    FRenderer->SetName("DebugLines");
  }
  return FRenderer;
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
  // The comparison matters because the class factory can make further objects of this type:
  // freeing one of those must not drop the list's pointer to its own renderer. Once cleared, the
  // next EnsureRenderer makes a new child.
  if (XDebugLines().FRenderer == this)
    XDebugLines().FRenderer = nullptr;
}

void TXDebugLines::DrawList(const TXDebugLineList& AList)
{
  if (AList.Count() == 0)
    return;
  // Saves the enable flags and the current colour, the state changed below, so that glPopAttrib
  // hands both back to whatever is drawn next.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBegin(GL_LINES);
  for (Integer I = AList.Count() - 1; I >= 0; --I) {
    const TDebugPoint& L = AList.Line(I);
    glColor4f(L.Color.X, L.Color.Y, L.Color.Z, L.Color.W);
    glVertex3f(L.P1.X, L.P1.Y, L.P1.Z);
    glVertex3f(L.P2.X, L.P2.Y, L.P2.Z);
  }
  glEnd();
  glPopAttrib();
}

void TXDebugLines::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials || !ARci.ModelViewMatrix || XDebugLines().Count() == 0)
    return;
  glPushMatrix();
  // Loads the matrix instead of multiplying it in, so the object's own position does not shift the
  // lines.
  glLoadMatrixf(&(*ARci.ModelViewMatrix)[0].X);
  DrawList(XDebugLines());
  glPopMatrix();
}
