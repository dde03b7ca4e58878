/*
 * Keeps a grid of mark bytes centred on the scene origin, fills free regions inside a rectangle,
 * and draws the marked cells over the terrain. Scene points become cells through XZToCell and go
 * back through CellToPoint, so both must keep the same half-size shift. FillAt takes its limits
 * from the two corners and changes the cells; RenderContent asks DrawRange which cells to visit
 * and draws the nonzero ones. The overlay needs a terrain and a size first, while children are
 * drawn without them.
 */
#include "game/terrain/pattern_mask.h"

#include <algorithm>
#include <cmath>

#include "game/terrain/pattern_services.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

const TMetaClass& TXPatternMask::StaticClass()
{
  static const TMetaClass M("TXPatternMask", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXPatternMask>());
  return M;
}

TXPatternMask::TXPatternMask(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  SetVisibilityCulling(vcNone);
}

TXPatternMask::~TXPatternMask()
{
  SetSize(0, 0);
}

void TXPatternMask::SetFrustum(std::unique_ptr<TXViewFootprint> AFrustum) { FFrustum = std::move(AFrustum); }

void TXPatternMask::SetSize(Integer ARows, Integer AColumns)
{
  // Why 0 for a negative side: the cells are allocated rows x columns.
  FRows = std::max(ARows, 0);
  FColumns = std::max(AColumns, 0);
  FCells.assign(size_t(FRows) * size_t(FColumns), 0);
}

void TXPatternMask::Clear()
{
  std::fill(FCells.begin(), FCells.end(), Byte(0));
}

Byte TXPatternMask::GetValue(Integer ARow, Integer AColumn) const
{
  if (ARow < 0 || ARow >= FRows || AColumn < 0 || AColumn >= FColumns)
    return 0;
  return FCells[size_t(ARow) * size_t(FColumns) + size_t(AColumn)];
}

void TXPatternMask::SetValue(Integer ARow, Integer AColumn, Byte AValue)
{
  if (ARow < 0 || ARow >= FRows || AColumn < 0 || AColumn >= FColumns)
    return;
  FCells[size_t(ARow) * size_t(FColumns) + size_t(AColumn)] = AValue;
}

void TXPatternMask::XZToCell(Single AX, Single AZ, Integer& AColumn, Integer& ARow) const
{
  // The scene origin falls in cell FColumns / 2: with 64 columns, x = -32 gives column 0 and x =
  // 0.7 gives column 32. The result is not clamped, so callers check it.
  AColumn = FloatFloor(AX) + FColumns / 2;
  ARow = FloatFloor(AZ) + FRows / 2;
}

void TXPatternMask::CellToPoint(Integer ARow, Integer AColumn, Single& AX, Single& AZ) const
{
  AX = Single(AColumn - FColumns / 2);
  AZ = Single(ARow - FRows / 2);
}

void TXPatternMask::FillAt(Single AX, Single AZ)
{
  // The corners hold negated z, so the sign is turned back here before low and high are chosen.
  const Single XLow = std::min(Corner1.X, Corner2.X), XHigh = std::max(Corner1.X, Corner2.X);
  const Single ZLow = std::min(-Corner1.Z, -Corner2.Z), ZHigh = std::max(-Corner1.Z, -Corner2.Z);
  Integer CMin = 0, RMin = 0, CMax = 0, RMax = 0;
  XZToCell(std::floor(XLow), std::floor(ZLow), CMin, RMin);
  XZToCell(std::floor(XHigh), std::floor(ZHigh), CMax, RMax);
  CMin = std::max(CMin, 0);
  RMin = std::max(RMin, 0);
  // A rectangle wholly outside the grid, or an empty grid, leaves a minimum above its maximum, and
  // the seed test below then rejects every cell.
  CMax = std::min(CMax, FColumns - 1);
  RMax = std::min(RMax, FRows - 1);
  Integer C = 0, R = 0;
  XZToCell(AX, AZ, C, R);
  if (C < CMin || C > CMax || R < RMin || R > RMax || GetValue(R, C) != 0)
    return;
  // Scan-line fill with an explicit stack of seeds: bounded memory, no recursion.
  std::vector<std::pair<Integer, Integer>> Seeds{{R, C}};
  // No bounds check here: callers keep the row in RMin..RMax and the column in CMin..CMax, which
  // the clamping put inside the grid.
  const auto Free = [&](Integer ARow, Integer ACol) { return FCells[size_t(ARow) * size_t(FColumns) + size_t(ACol)] == 0; };
  while (!Seeds.empty()) {
    const auto [Row, Col] = Seeds.back();
    Seeds.pop_back();
    // An earlier run may have filled this seed while it waited on the stack.
    if (!Free(Row, Col))
      continue;
    Integer Left = Col, Right = Col;
    while (Left > CMin && Free(Row, Left - 1))
      --Left;
    while (Right < CMax && Free(Row, Right + 1))
      ++Right;
    Byte* Line = FCells.data() + size_t(Row) * size_t(FColumns);
    std::fill(Line + Left, Line + Right + 1, Byte(1));
    for (const Integer Next : {Row - 1, Row + 1}) {
      if (Next < RMin || Next > RMax)
        continue;
      // One seed is pushed per run of free cells: with columns 3, 4 and 6 free, the seeds are 3
      // and 6. Popping seed 3 widens it to cover 4.
      bool InRun = false;
      for (Integer K = Left; K <= Right; ++K) {
        const bool F = Free(Next, K);
        if (F && !InRun)
          Seeds.push_back({Next, K});
        InRun = F;
      }
    }
  }
}

bool TXPatternMask::DrawRange(TQVRRenderContextInfo& ARci, Integer& AC0, Integer& AR0, Integer& AC1, Integer& AR1)
{
  if (!FTerrain || FRows <= 0 || FColumns <= 0)
    return false;
  TVector3f P[4];
  if (FFrustum && FFrustum->GroundFootprint(ARci, P)) {
    Single X0 = P[0].X, X1 = P[0].X, Z0 = P[0].Z, Z1 = P[0].Z;
    for (const TVector3f& Q : P) {
      X0 = std::min(X0, Q.X);
      X1 = std::max(X1, Q.X);
      Z0 = std::min(Z0, Q.Z);
      Z1 = std::max(Z1, Q.Z);
    }
    XZToCell(X0, Z0, AC0, AR0);
    XZToCell(X1, Z1, AC1, AR1);
    // One cell of margin on each side. The clamp below also pulls a footprint that lies off the
    // grid onto the border cells, so the result is still true.
    AC0 -= 1;
    AR0 -= 1;
    AC1 += 1;
    AR1 += 1;
  } else {
    AC0 = AR0 = 0;
    AC1 = FColumns - 1;
    AR1 = FRows - 1;
  }
  AC0 = std::clamp(AC0, 0, FColumns - 1);
  AC1 = std::clamp(AC1, 0, FColumns - 1);
  AR0 = std::clamp(AR0, 0, FRows - 1);
  AR1 = std::clamp(AR1, 0, FRows - 1);
  return true;
}

void TXPatternMask::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  Integer C0 = 0, R0 = 0, C1 = 0, R1 = 0;
  if (ADrawSelf && DrawRange(ARci, C0, R0, C1, R1)) {
    const TXTerrainData& D = *FTerrain->TerrainData();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Both factors are GL_ONE, so the colour is added to what is already drawn and its alpha does
    // not weaken it.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(Color.X, Color.Y, Color.Z, Color.W);
    for (Integer I = C0; I <= C1; ++I)
      for (Integer J = R0; J <= R1; ++J) {
        if (GetValue(J, I) == 0)
          continue;
        Single X = 0, Z = 0;
        glBegin(GL_TRIANGLE_STRIP);
        const Integer Corners[4][2] = {{J, I}, {J + 1, I}, {J, I + 1}, {J + 1, I + 1}};
        // Terrain rows run against scene z, hence FRows - J; the four heights follow the order of
        // Corners. Mask indices are used as terrain vertex indices, so the heights fit a mask of
        // the map's size.
        const Single Heights[4] = {D.GetVertexHeight(I, FRows - J), D.GetVertexHeight(I, FRows - J - 1),
                                   D.GetVertexHeight(I + 1, FRows - J), D.GetVertexHeight(I + 1, FRows - J - 1)};
        for (Integer K = 0; K < 4; ++K) {
          CellToPoint(Corners[K][0], Corners[K][1], X, Z);
          glVertex3f(X, Heights[K] + Lift, Z);
        }
        glEnd();
      }
    glColor4f(1, 0, 1, 1);
    const Single XA = std::min(Corner1.X, Corner2.X), XB = std::max(Corner1.X, Corner2.X);
    const Single ZA = std::min(-Corner1.Z, -Corner2.Z), ZB = std::max(-Corner1.Z, -Corner2.Z);
    // The high edges get one more so that the outline encloses the last cell: a high x of 3.4 lies
    // in cell 3, whose far edge is 4.
    const Integer X0 = FloatFloor(XA), X1 = FloatFloor(XB) + 1, Z0 = FloatFloor(ZA), Z1 = FloatFloor(ZB) + 1;
    const Integer W = D.Width(), H = D.Height();
    const auto Point = [&](Integer AX, Integer AZ) {
      glVertex3f(Single(AX), D.GetVertexHeight(FloatRound(Single(W) / 2 + Single(AX)), FloatRound(Single(H) / 2 - Single(AZ))),
                 Single(AZ));
    };
    for (const Integer Z : {Z0, Z1}) {
      glBegin(GL_LINE_STRIP);
      for (Integer X = X0; X <= X1; ++X)
        Point(X, Z);
      glEnd();
    }
    for (const Integer X : {X0, X1}) {
      glBegin(GL_LINE_STRIP);
      for (Integer Z = Z0; Z <= Z1; ++Z)
        Point(X, Z);
      glEnd();
    }
    glPopAttrib();
    // The GL calls above went past the state cache, so it is reset when there is one.
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaults();
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}
