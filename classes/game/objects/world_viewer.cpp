// world_viewer.cpp - the blocked cells of the world grid drawn over the terrain.
#include "game/objects/world_viewer.h"

#include <algorithm>
#include <cmath>

#include "game/objects/world.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"

// Draws the blocked cells of the world grid as additive quads over the terrain. On each frame
// RenderContent takes the ground footprint of the current view, CellsUnder turns it into a clamped
// range of grid cells and keeps those that CellBlocked accepts, and GetTerrainHeight puts each
// corner on the ground plus the offset. World, terrain and map size are set separately, and no
// cell is drawn until all three are there.
const TMetaClass& TXWorldViewer::StaticClass()
{
  static const TMetaClass M("TXWorldViewer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXWorldViewer>(), {});
  return M;
}

TXWorldViewer::TXWorldViewer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // The quads lie wherever the camera looks, not around this object's own position, so culling by
  // its bounds could drop them.
  IncludeObjectStyle(osNoVisibilityCulling);
}

void TXWorldViewer::SetMap(Integer AWidth, Integer AHeight, Integer AWorldResolution)
{
  FMapWidth = std::max(AWidth, 0);
  FMapHeight = std::max(AHeight, 0);
  FResolution = std::max(AWorldResolution, 0);
}

TXCellPoint TXWorldViewer::WorldToGridCell(Single AX, Single AZ) const
{
  // The resolution counts cells by area, so its root is the cells along one side: with resolution
  // 4 and width 100, AX 3 gives column 2 * (50 + 3) = 106.
  const Single S = std::sqrt(Single(FResolution));
  const Single C = std::round(S * (Single(FMapWidth / 2) + AX)), R = std::round(S * (Single(FMapHeight / 2) + AZ));
  // Far or not finite positions land outside every grid.
  auto Clamp = [](Single V) { return std::isfinite(V) ? Integer(std::clamp(V, -1.0f, 1e6f)) : -1; };
  return {Clamp(C), Clamp(R)};
}

Single TXWorldViewer::GetTerrainHeight(Single AZ, Single AX) const
{
  if (!FTerrain || FTerrain->Width() <= 0 || FTerrain->Height() <= 0)
    return 0;
  const Single FX = AX + Single(FTerrain->Width() / 2), FZ = AZ + Single(FTerrain->Height() / 2);
  // Points off the map use the border tile with their fractions clamped, so the edge height
  // carries on outwards.
  const Integer I = std::clamp(Integer(std::floor(FX)), 0, FTerrain->Width() - 1);
  const Integer J = std::clamp(Integer(std::floor(FZ)), 0, FTerrain->Height() - 1);
  const Single U = std::clamp(FX - Single(I), 0.0f, 1.0f), V = std::clamp(FZ - Single(J), 0.0f, 1.0f);
  const Single H00 = FTerrain->GetVertexHeight(I, J), H10 = FTerrain->GetVertexHeight(I + 1, J);
  const Single H01 = FTerrain->GetVertexHeight(I, J + 1), H11 = FTerrain->GetVertexHeight(I + 1, J + 1);
  // The tile is split along its diagonal; the far triangle when the fractions add up to more than 1.
  const Single H = U + V <= 1 ? H00 + (H10 - H00) * U + (H01 - H00) * V
                              : H11 + (H01 - H11) * (1 - U) + (H10 - H11) * (1 - V);
  const TXCellInfo Cell = FTerrain->GetCellInfo(I, J);
  // U 0.75 and V 0.25 give quarter 1, both above 0.5 give 3; exactly 0.5 counts as the lower half.
  const Integer Quarter = (U > 0.5f ? 1 : 0) + (V > 0.5f ? 2 : 0);
  return H + Single(Cell.Levels[Quarter]);
}

bool TXWorldViewer::CellBlocked(Integer ARow, Integer AColumn) const
{
  if (!FWorld)
    return false;
  const Integer Tag = FWorld->GetCellTag(ARow, AColumn);
  return Tag > 1 || (Tag != 1 && !FWorld->CellInterfaces(ARow, AColumn).empty());
}

std::vector<TXCellPoint> TXWorldViewer::CellsUnder(const TQuadXZ& AFootprint) const
{
  std::vector<TXCellPoint> Out;
  if (!FWorld || !HasMap())
    return Out;
  const TXFootprintBox B = BoundingBoxOfPoints(AFootprint);
  TXCellPoint Lo = WorldToGridCell(B.Min.X, B.Min.Z), Hi = WorldToGridCell(B.Max.X, B.Max.Z);
  // The extra cell each way makes up for the rounding in WorldToGridCell. A footprint wholly off
  // the grid is clamped onto its border cells.
  const Integer C0 = std::clamp(Lo.X - 1, 0, FWorld->ColumnCount() - 1), C1 = std::clamp(Hi.X + 1, 0, FWorld->ColumnCount() - 1);
  const Integer R0 = std::clamp(Lo.Y - 1, 0, FWorld->RowCount() - 1), R1 = std::clamp(Hi.Y + 1, 0, FWorld->RowCount() - 1);
  for (Integer C = C0; C <= C1; ++C)
    for (Integer R = R0; R <= R1; ++R)
      if (CellBlocked(R, C))
        Out.push_back({C, R});
  return Out;
}

void TXWorldViewer::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  CellsDrawn = 0;
  if (Visible() && FTerrain && FWorld && HasMap() && ADrawSelf) {
    XCurrentViewFrustum(FFrustum);
    const std::vector<TXCellPoint> Cells = CellsUnder(FFrustum.UpdateGroundFootprint());
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Source and ground colours are added, so alpha has no part and the order of the cells does
    // not matter.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(FColour.X, FColour.Y, FColour.Z, FColour.W);
    for (const TXCellPoint& P : Cells) {
      glBegin(GL_TRIANGLE_STRIP);
      // The strip needs its corners in zigzag order, as (row, column), for its two triangles to
      // fill the cell.
      const Integer Corners[4][2] = {{P.Y, P.X}, {P.Y + 1, P.X}, {P.Y, P.X + 1}, {P.Y + 1, P.X + 1}};
      for (const auto& K : Corners) {
        const TVector3f W = FWorld->CellToWorld(K[0], K[1]);
        const Single X = W.X - 0.25f, Z = W.Z - 0.25f;
        glVertex3f(X, GetTerrainHeight(Z, X) + FOffset, Z);
      }
      glEnd();
    }
    glPopAttrib();
    // The calls above go straight to GL, past the state cache, so the cache is reset afterwards.
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaults();
    CellsDrawn = Integer(Cells.size());
  }
  TQVRBaseSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
}
