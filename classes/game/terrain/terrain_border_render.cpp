// The drawing of the terrain borders: the region height fields and their height lookup, the
// display lists, the seams that join the side regions to the map's edge, and the region tile
// textures drawn through frame buffers.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"

// Draws the ground around the map as eight regions, four corners and four sides, each a height
// field with its own small terrain grid, display list and tile texture. UpdateLayout places them
// and marks their lists stale; DrawRegions then matches the edges if needed, renders waiting tile
// textures, and draws each region and, for a side, the seam that closes its gap to the map. The
// passes share FFlags: bit 1 means the lists must be recompiled, bit 2 that the tile texture must
// be rendered. Edge matching comes first, since compiled lists keep the heights they were built
// with.
Integer TerrainBordersPolyCount = 0, TerrainBordersDrawCount = 0;

namespace {

// The order the regions are drawn in.
const Integer BorderDrawOrder[cBorderRegionCount] = {brLT, brRT, brLB, brRB, brMB, brMT, brRM, brLM};

// Side regions border the map along a full edge and so carry a seam; the corner regions meet it at
// a point and need none.
bool BorderIsSide(Integer ARegion)
{
  return ARegion == brMT || ARegion == brMB || ARegion == brLM || ARegion == brRM;
}

// AWhich is a query name such as GL_MODELVIEW_MATRIX, not a matrix mode such as GL_MODELVIEW.
// OpenGL writes sixteen floats starting at the first element, so TMatrix4f has to stay contiguous.
TMatrix4f BorderReadMatrix(GLenum AWhich)
{
  TMatrix4f M;
  glGetFloatv(AWhich, &M[0].X);
  return M;
}

// One seam vertex: normal, texture point and position.
struct TSeamVertex
{
  TVector3f Normal{0, 1, 0};
  TTexPoint Tex{};
  TVector3f Position{};
};

// The position goes last because glVertex3f emits the vertex with the normal and texture point
// current at that moment.
void BorderIssue(const TSeamVertex& AV)
{
  glNormal3f(AV.Normal.X, AV.Normal.Y, AV.Normal.Z);
  glTexCoord2f(AV.Tex.S, AV.Tex.T);
  glVertex3f(AV.Position.X, AV.Position.Y, AV.Position.Z);
}

}  // namespace

TQVRHeightField* TXTerrainBorders::RegionHeightField(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < cBorderRegionCount ? FHeightFields[size_t(AIndex)] : nullptr;
}

// A list counts once it has a name; the handle object alone may exist without one. ARegion is used
// as an index unchecked, so it must be a valid region.
bool TXTerrainBorders::RegionListed(Integer ARegion) const
{
  const auto& L = FMeshLists[size_t(ARegion)];
  return L && L->Name() != 0;
}

// Each region's frame buffer object must exist, as it is read without a null test; a name of 0
// means that nothing is attached yet.
bool TXTerrainBorders::RegionTextureAttached(Integer ARegion) const
{
  return ARegion >= 0 && ARegion < cBorderRegionCount && FFrameBuffers[size_t(ARegion)]->Name() != 0;
}

// Half the diagonal of the grid's plan, for the culling sphere around the region's centre: a 32 x
// 64 grid gives sqrt(16 * 16 + 32 * 32), about 35.8. Heights do not enter it.
Single TXTerrainBorders::RegionRadius(const TXTerrainDataLite& AGrid) const
{
  const Single R = Single(AGrid.Width()) / 2, C = Single(AGrid.Height()) / 2;
  return std::sqrt(R * R + C * C);
}

// An estimate for the draw statistics, four primitives per sampled square: a 32 x 32 grid at step
// 4 has 64 squares and counts 256. Seam triangles are not included, and FStep must not be 0.
Integer TXTerrainBorders::RegionPrimitiveCount(const TXTerrainDataLite& AGrid) const
{
  return FloatRound(4 * Single(AGrid.Width()) * Single(AGrid.Height()) / (FStep * FStep));
}

// The map's diagonal plus the diagonals of two corner regions, which is never less than the
// distance between opposite outer corners. A 96 x 128 map with a border 32 wide gives 160 + 90.5 =
// 250.5. Without a terrain the border part alone remains.
Single TXTerrainBorders::FarDistance() const
{
  const Single W = FTerrain ? Single(FTerrain->Width()) : 0, H = FTerrain ? Single(FTerrain->Height()) : 0;
  return std::sqrt(W * W + H * H) + 2 * std::sqrt(2 * FWidth * FWidth);
}

// ---- Layout and height lookup

void TXTerrainBorders::UpdateLayout()
{
  if (!FTerrain)
    return;
  // HWt and HHt are half the map's sides and HW half the border's width, so a region centred HWt +
  // HW from the middle touches the map's edge.
  const Single W = FWidth, S = FStep, HWt = Single(FTerrain->Width()) / 2, HHt = Single(FTerrain->Height()) / 2;
  const Single HW = W / 2;
  struct TLayout { Single X0, X1, Y0, Y1, PX, PZ; };
  // Each side region stops one step S short of the map, leaving the strip that DrawSeam fills.
  // Local x runs against scene x, which is why LM is trimmed at its minimum and RM at its maximum
  // although they touch the map on the opposite sides. The extra 0.5 keeps the last sample line
  // inside the range despite rounding: -16 to 16.5 at step 4 still ends on 16.
  const TLayout Layouts[cBorderRegionCount] = {
      {-HW, HW + 0.5f, -HW, HW + 0.5f, -(HWt + HW), -(HHt + HW)},            // LT
      {-HWt, HWt + 0.5f, -HW, HW + 0.5f - S, 0, -(HHt + HW)},                // MT
      {-HW, HW + 0.5f, -HW, HW + 0.5f, HWt + HW, -(HHt + HW)},               // RT
      {-HW + S, HW + 0.5f, -HHt, HHt + 0.5f, -(HWt + HW), 0},                // LM
      {-HW, HW + 0.5f - S, -HHt, HHt + 0.5f, HWt + HW, 0},                   // RM
      {-HW, HW + 0.5f, -HW, HW + 0.5f, -(HWt + HW), HHt + HW},               // LB
      {-HWt, HWt + 0.5f, -HW + S, HW + 0.5f, 0, HHt + HW},                   // MB
      {-HW, HW + 0.5f, -HW, HW + 0.5f, HWt + HW, HHt + HW},                  // RB
  };
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    const TLayout& L = Layouts[R];
    TQVRHeightField* HF = FHeightFields[size_t(R)];
    for (auto [Scale, Lo, Hi] : {std::tuple{HF->XSamplingScale(), L.X0, L.X1}, std::tuple{HF->YSamplingScale(), L.Y0, L.Y1}}) {
      TQVRSamplingScale Value(nullptr);
      // Trimming can push the upper bound below the lower one when the step exceeds the border's
      // width: with width 2 and step 4, MT's y would run from -1 to -2.5. The range then collapses
      // to its lower bound instead of being inverted.
      Value.SetMax(std::max(Lo, Hi));
      Value.SetMin(Lo);
      Value.SetOrigin(Lo);
      Value.SetStep(S);
      Scale->Assign(&Value);
    }
    HF->Position()->SetPoint(L.PX, 0, L.PZ);
    FFlags[size_t(R)] |= 1;
  }
  // New sampling or a new size may break the fit to the map's edge heights, so the next draw runs
  // MatchEdges again before any list is compiled.
  FEdgesMatched = false;
  MarkStructureChanged();
}

// Turns a point in the region's local axes into a grid vertex: rows follow y, columns run against
// x. The texture point comes from the same row and column, with S falling from 1 to 0 as the row
// grows. A grid side of 0 gives 0 for its coordinate instead of a division by zero.
void TXTerrainBorders::RegionHeight(Integer ARegion, Single AX, Single AY, Single& AZ, TTexPoint& ATex) const
{
  const TXTerrainDataLite& G = *FRegions[size_t(ARegion)];
  const TQVRHeightField* HF = FHeightFields[size_t(ARegion)];
  const Single Rows = Single(G.Width()), Cols = Single(G.Height());
  // LM and MB have their minimum moved in by one step, so the untrimmed minimum is used for them;
  // otherwise the grid would slide by a step. With width 32 and step 4, LM starts at x = -12, and
  // 32 - (-12 + 16) gives column 28, four short of the map's edge. Measured from -12 it would be
  // column 32, the edge itself.
  const Single X0 = ARegion == brLM ? -FWidth / 2 : HF->XSamplingScale()->Min();
  const Single Y0 = ARegion == brMB ? -FWidth / 2 : HF->YSamplingScale()->Min();
  const Integer Col = Cols > 0 ? FloatRound((1 - (AX - X0) / Cols) * Cols) : 0;
  const Integer Row = FloatRound(AY - Y0);
  AZ = G.GetVertexHeight(Row, Col);
  ATex = {Rows > 0 ? 1 - Single(Row) / Rows : 0, Cols > 0 ? Single(Col) / Cols : 0};
}

// ---- Drawing

void TXTerrainBorders::RefreshRegionTextures(TQVRRenderContextInfo& ARci)
{
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    if (!(FFlags[size_t(R)] & 2))
      continue;
    // The flag is dropped only if the texture already had its handle before this pass. A region
    // whose handle is first made inside RenderRegionTexture therefore keeps the flag, is rendered
    // once more on the next draw, and is cleared then.
    if (FHeightFields[size_t(R)]->Material()->GetTexture()->IsHandleAllocated())
      FFlags[size_t(R)] &= Byte(~2);
    RenderRegionTexture(ARci, R);
  }
}

// The region height fields are drawn by DrawRegions with their own lists and materials, so the
// request to draw children is ignored.
void TXTerrainBorders::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool)
{
  if (ADrawSelf)
    DrawRegions(ARci, true);
}

// Draws the regions without the frustum test, for passes whose view the current matrices do not
// describe or that want the whole border.
void TXTerrainBorders::RenderAll(TQVRRenderContextInfo& ARci) { DrawRegions(ARci, false); }

void TXTerrainBorders::DrawRegions(TQVRRenderContextInfo& ARci, bool ACull)
{
  if (!FTerrain || !FTerrain->TerrainData())
    return;
  glPolygonOffset(PolygonOffsetX, PolygonOffsetY);
  glEnable(GL_POLYGON_OFFSET_FILL);
  if (!FEdgesMatched)
    MatchEdges();
  RefreshRegionTextures(ARci);
  // The counters are restarted here, so after a draw they hold the figures of that draw alone.
  TerrainBordersPolyCount = 0;
  TerrainBordersDrawCount = 0;
  TFrustum Frustum = ARci.RCI.Frustum;
  if (ACull) {
    TMatrix4f ViewProjection;
    // The matrices are read before any region matrix is multiplied in, so the frustum comes out in
    // the space the regions' local positions are given in. That lets the translation row of a
    // local matrix serve directly as the sphere's centre.
    Mat4Multiply(BorderReadMatrix(GL_MODELVIEW_MATRIX), BorderReadMatrix(GL_PROJECTION_MATRIX), ViewProjection);
    FrustumFromMatrix(ViewProjection, Frustum);
  }
  for (Integer R : BorderDrawOrder) {
    TQVRHeightField* HF = FHeightFields[size_t(R)];
    const TXTerrainDataLite& G = *FRegions[size_t(R)];
    const TVector4f C = HF->GetLocalMatrix()[3];
    if (ACull && !SphereInClippingVolume({C.X, C.Y, C.Z}, Frustum, RegionRadius(G)))
      continue;
    HF->Material()->Apply(ARci);
    glPushMatrix();
    glMultMatrixf(&HF->GetLocalMatrix()[0].X);
    // Becomes true when the region's mesh list was recompiled, in which case the seam list has a
    // name but stale or no contents and must be compiled below before it is called.
    bool Reseam = false;
    if (BorderIsSide(R))
      Reseam = CallRegionAndSeamLists(R, ARci);
    else
      CallRegionList(R, ARci);
    // The region's matrix is taken off before the seam, because DrawSeam gives its vertices
    // relative to the map's centre and not to the region's. The material stays applied, so the
    // seam continues the region's texture.
    glPopMatrix();
    if (BorderIsSide(R)) {
      auto& Seam = FSeamLists[size_t(R)];
      // GL_COMPILE records without drawing, so a rebuilt seam appears through the glCallList that
      // follows. With lists off, DrawSeam draws directly and no list is opened or called.
      if (DLEnabled && Reseam)
        glNewList(Seam->Name(), GL_COMPILE);
      if (!DLEnabled || Reseam)
        DrawSeam(R);
      if (DLEnabled && Reseam)
        glEndList();
      if (DLEnabled)
        glCallList(Seam->Name());
    }
    HF->Material()->Revert(ARci);
    TerrainBordersPolyCount += RegionPrimitiveCount(G);
    TerrainBordersDrawCount += 1;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws a corner region through its list, compiling it first when it is stale or has no name.
void TXTerrainBorders::CallRegionList(Integer ARegion, TQVRRenderContextInfo& ARci)
{
  TQVRHeightField* HF = FHeightFields[size_t(ARegion)];
  Byte& Flags = FFlags[size_t(ARegion)];
  auto& List = FMeshLists[size_t(ARegion)];
  if (!DLEnabled) {
    // With lists off, a stale list is released before the flag is cleared. The missing name then
    // records the staleness: when lists are switched on again, a name of 0 forces a compile, while
    // a list that was still current is reused.
    if ((Flags & 1) && List && List->Name() != 0)
      List->ReleaseName();
    Flags &= Byte(~1);
    HF->DrawGeometry(ARci);
    return;
  }
  if (!List)
    List = std::make_unique<TQVRListHandle>();
  if ((Flags & 1) || List->Name() == 0) {
    if (List->Name() == 0)
      List->AllocateName();
    glNewList(List->Name(), GL_COMPILE);
    HF->DrawGeometry(ARci);
    glEndList();
    Flags &= Byte(~1);
  }
  glCallList(List->Name());
}

// Draws a side region's mesh and returns true when the caller must compile the seam list. Mesh and
// seam share one stale flag, so both are rebuilt together even if just one of them lacks a name.
bool TXTerrainBorders::CallRegionAndSeamLists(Integer ARegion, TQVRRenderContextInfo& ARci)
{
  TQVRHeightField* HF = FHeightFields[size_t(ARegion)];
  Byte& Flags = FFlags[size_t(ARegion)];
  auto& Mesh = FMeshLists[size_t(ARegion)];
  auto& Seam = FSeamLists[size_t(ARegion)];
  if (!DLEnabled) {
    if (Flags & 1) {
      for (auto* L : {Mesh.get(), Seam.get()})
        if (L && L->Name() != 0)
          L->ReleaseName();
      Flags &= Byte(~1);
    }
    HF->DrawGeometry(ARci);
    return false;
  }
  if (!Mesh)
    Mesh = std::make_unique<TQVRListHandle>();
  if (!Seam)
    Seam = std::make_unique<TQVRListHandle>();
  if (!(Flags & 1) && Mesh->Name() != 0 && Seam->Name() != 0) {
    glCallList(Mesh->Name());
    return false;
  }
  for (auto* L : {Mesh.get(), Seam.get()})
    if (L->Name() == 0)
      L->AllocateName();
  glNewList(Mesh->Name(), GL_COMPILE);
  HF->DrawGeometry(ARci);
  glEndList();
  // Cleared before the seam exists, so the caller has to act on the true returned here; the next
  // draw would take the seam list as current.
  Flags &= Byte(~1);
  glCallList(Mesh->Name());
  return true;
}

// The triangles that join a side region's first sampled line, Step apart, to the map's edge
// vertices, one unit apart and reaching cBorderSeamInset into the map.
void TXTerrainBorders::DrawSeam(Integer ARegion)
{
  const TXTerrainDataLite& G = *FRegions[size_t(ARegion)];
  const TXTerrainData& D = *FTerrain->TerrainData();
  const Integer Rows = G.Width(), Cols = G.Height(), Wt = D.Width(), Ht = D.Height();
  const Single S = FStep, E = cBorderSeamInset;
  // Edge positions are measured from the map's centre, with K = 0 at the lowest scene x or z of
  // the edge.
  const Single HW = Single(Wt / 2), HH = Single(Ht / 2);
  const bool AlongX = ARegion == brMT || ARegion == brMB;
  const Integer N = AlongX ? Wt : Ht;
  const Integer Step = std::max(1, FloatRound(S));
  const auto Tex = [&](Integer AR, Integer AC) {
    return TTexPoint{Rows > 0 ? 1 - Single(AR) / Single(Rows) : 0, Cols > 0 ? Single(AC) / Single(Cols) : 0};
  };
  // The map vertex an edge vertex stands on, and the one a step inward.
  const auto MapHeight = [&](Integer K, bool AInward) {
    // Map rows count against scene z, hence Ht - K for the left and right edges: K = 0 lies at
    // scene z = -HH, which is map row Ht.
    switch (ARegion) {
    case brMT: return D.GetVertexHeight(K, AInward ? Ht - 1 : Ht);
    case brMB: return D.GetVertexHeight(K, AInward ? 1 : 0);
    case brLM: return D.GetVertexHeight(AInward ? 1 : 0, Ht - K);
    default: return D.GetVertexHeight(AInward ? Wt - 1 : Wt, Ht - K);
    }
  };
  // An edge vertex takes its height from the region's own grid line that touches the map, but its
  // normal from the map's heights, so the lighting carries on from the map's ground. AShift slides
  // the position along the edge without changing the vertex looked up.
  const auto Edge = [&](Integer K, Single AShift) {
    TSeamVertex V;
    Integer R = 0, C = 0;
    switch (ARegion) {
    case brMT: R = Rows; C = K; V.Position = {Single(K) - HW + AShift, 0, -HH + E}; break;
    case brMB: R = 0; C = K; V.Position = {Single(K) - HW + AShift, 0, HH - E}; break;
    case brLM: R = K; C = Cols; V.Position = {-HW + E, 0, Single(K) - HH + AShift}; break;
    default: R = K; C = 0; V.Position = {HW - E, 0, Single(K) - HH + AShift}; break;
    }
    V.Position.Y = G.GetVertexHeight(R, C);
    V.Tex = Tex(R, C);
    // Along the edge, then across it; a drop is the lower coordinate's height minus the higher's.
    Single Along = 0;
    // Two neighbours add up to the drop across both cells: heights 3, 2, 1 give 1 + 1 = 2. At the
    // ends of the edge the absent neighbour is left out, so vertices outside the map are not asked
    // for.
    if (K - 1 >= 0)
      Along += MapHeight(K - 1, false) - MapHeight(K, false);
    if (K + 1 <= N)
      Along += MapHeight(K, false) - MapHeight(K + 1, false);
    const Single Across = ARegion == brMT || ARegion == brLM ? MapHeight(K, false) - MapHeight(K, true)
                                                              : MapHeight(K, true) - MapHeight(K, false);
    if (AlongX)
      V.Normal = {Along, 1, Across};
    else
      V.Normal = {Across, 1, Along};
    Vec3NormalizeInPlace(V.Normal);
    return V;
  };
  // The two end vertices are pushed outward along the edge by the inset, so the seam runs slightly
  // past the map's corners.
  const auto EdgeAt = [&](Integer K) { return Edge(K, K == 0 ? -E : K == N ? E : 0); };
  // A vertex on the region's first sampled line, one step outside the map. Its row and column must
  // name the same grid vertex that RegionHeight gives for that line, or the seam would part from
  // the mesh.
  const auto Line = [&](Single AC) {
    TSeamVertex V;
    Integer R = 0, C = 0;
    switch (ARegion) {
    case brMT: R = FloatRound(Single(Rows) - S); C = FloatRound(AC); V.Position = {AC - HW, 0, -HH - S}; break;
    case brMB: R = FloatRound(S); C = FloatRound(AC); V.Position = {AC - HW, 0, HH + S}; break;
    case brLM: R = FloatRound(AC); C = FloatRound(Single(Cols) - S); V.Position = {-HW - S, 0, AC - HH}; break;
    default: R = FloatRound(AC); C = FloatRound(S); V.Position = {HW + S, 0, AC - HH}; break;
    }
    const Single H = G.GetVertexHeight(R, C);
    V.Position.Y = H;
    V.Tex = Tex(R, C);
    Single DX = 0, DZ = 0;
    for (Integer Sign : {-1, 1}) {
      const Integer NC = FloatRound(Single(C) + Single(Sign) * S), NR = FloatRound(Single(R) + Single(Sign) * S);
      // Neighbours on the grid's outermost lines, 0 and Cols or 0 and Rows, are left out of the
      // slope. A neighbour beyond the grid is skipped by the same test.
      if (NC >= 1 && NC <= Cols - 1)
        DX += (Sign < 0 ? G.GetVertexHeight(R, NC) - H : H - G.GetVertexHeight(R, NC)) / S;
      if (NR >= 1 && NR <= Rows - 1)
        DZ += (Sign < 0 ? G.GetVertexHeight(NR, C) - H : H - G.GetVertexHeight(NR, C)) / S;
    }
    V.Normal = {DX, 1, DZ};
    Vec3NormalizeInPlace(V.Normal);
    return V;
  };
  // On these two sides the map lies toward lower z or higher x, which turns the vertex order over;
  // swapping the last two vertices keeps the triangles facing up.
  const bool Reversed = ARegion == brMB || ARegion == brLM;
  Integer Triangles = 0;
  glBegin(GL_TRIANGLES);
  for (Integer K = 0; K < N; ++K) {
    // C0 is the sampled line's point at or before K, and C1 the next one. With S = 4, K = 5 gives
    // 4 and 8. The unit edge pieces from 4 to 8 thus fan out from the single point at 4.
    const Single C0 = std::trunc(Single(K) / S) * S, C1 = std::trunc(Single(K) / S + 1) * S;
    const TSeamVertex B0 = Line(C0);
    if (Reversed) {
      BorderIssue(B0);
      BorderIssue(EdgeAt(K + 1));
      BorderIssue(EdgeAt(K));
    } else {
      BorderIssue(B0);
      BorderIssue(EdgeAt(K));
      BorderIssue(EdgeAt(K + 1));
    }
    ++Triangles;
    // Once per step, a triangle between both line points and the edge vertex at C1 closes what the
    // fan leaves open. An edge of 8 units at step 4 takes 8 fan triangles and 2 of these, 10 in
    // total.
    if (K % Step == 0) {
      const Integer KC = FloatRound(C1);
      // In the last step this vertex gets the same outward shift as EdgeAt(N), so the closing
      // triangle and the fan share the corner point. With N = 8 and S = 4 that is K = 4, where 4 +
      // 4 reaches 8.
      const TSeamVertex EC = Edge(KC, Single(K) + S >= Single(N) ? E : 0);
      BorderIssue(Line(C1));
      if (Reversed) {
        BorderIssue(EC);
        BorderIssue(B0);
      } else {
        BorderIssue(B0);
        BorderIssue(EC);
      }
      ++Triangles;
    }
  }
  glEnd();
  FSeamTriangles[size_t(ARegion)] = Triangles;
}

// ---- Region tile textures

void TXTerrainBorders::UpdateRegionMaterial(TQVRMaterial* AMaterial) const
{
  // The region borrows the look of the map's current tile material, so that both respond alike to
  // light and texture settings. Without one, plain modulation is used.
  TQVRLibMaterial* Item = FTerrain ? FTerrain->HeightField()->CurrentTileMaterial() : nullptr;
  TQVRTexture* T = AMaterial->GetTexture();
  if (Item) {
    TQVRMaterial* M = Item->Material();
    T->SetFilteringQuality(M->GetTexture()->FilteringQuality());
    T->SetImageAlpha(M->GetTexture()->ImageAlpha());
    T->SetDisabled(M->GetTexture()->Disabled());
    AMaterial->SetFrontProperties(M->FrontProperties());
    AMaterial->SetBackProperties(M->GetBackProperties());
  } else {
    T->SetDisabled(false);
    T->SetTextureMode(tmModulate);
  }
  T->SetTextureFormat(tfRGB);
  T->SetMinFilter(miLinearMipmapLinear);
  T->SetMagFilter(maLinear);
  // Set after the front and back properties are copied, because the copy would bring back the tile
  // material's diffuse. White leaves the rendered tile colours untinted when the texture is
  // modulated by the lighting.
  const TVector4f White{1, 1, 1, 1};
  AMaterial->FrontProperties()->Diffuse()->SetColor(White);
  AMaterial->GetBackProperties()->Diffuse()->SetColor(White);
}

// Answers for the region's own texture alone; a request for a different texture leaves everything
// as it is.
void TXTerrainBorders::CreateImageOf(Integer ARegion, TQVRTexture* ATexture, Cardinal ATarget)
{
  if (ATexture == FHeightFields[size_t(ARegion)]->Material()->GetTexture())
    CreateRegionImage(ARegion, ATarget);
}

void TXTerrainBorders::CreateRegionImage(Integer ARegion, Cardinal ATarget)
{
  TQVRTexture* T = FHeightFields[size_t(ARegion)]->Material()->GetTexture();
  // The null data reserves storage without filling it; the picture comes later from
  // RenderRegionTexture.
  glTexImage2D(ATarget, 0, GLint(T->GetInternalFormat()), cBorderTextureSize, cBorderTextureSize, 0, GL_RGB,
               GL_UNSIGNED_BYTE, nullptr);
  if (!GL_EXT_framebuffer_object)
    return;
  // The smaller levels are created at once, so a mipmap filter finds a complete texture even
  // before the tiles are rendered.
  if (T->IsMipmapFilter())
    glGenerateMipmapEXT(ATarget);
  // An earlier frame buffer may still refer to the previous texture name, so it is released before
  // the current one is attached.
  TQVRFBOHandle& F = *FFrameBuffers[size_t(ARegion)];
  if (F.Name() != 0)
    F.ReleaseName();
  F.AttachTextureTarget(ATarget, T->Handle()->Name(), cBorderTextureSize, cBorderTextureSize, nullptr, false);
}

// Fills ALayers with the texture layers of one cell, given relative to the grid's middle, and
// returns how many there are. The array must have room for each tile HeightFieldCornerTiles can
// return; the caller here passes four. Without a terrain set the cell has no layers.
Integer TXTerrainBorders::BuildCellLayers(const TXTerrainDataLite& AGrid, Single ARow, Single ACol,
                                          TXHeightFieldLayer* ALayers) const
{
  TXTerrainSet* Set = FTerrain ? FTerrain->TerrainSet() : nullptr;
  if (!Set)
    return 0;
  // Undoes the caller's subtraction with the same whole-number halves, so odd sizes come back
  // exactly: for 33 rows, row 5 arrives as 5 - 16 = -11 and returns to 5.
  const Integer Row = FloatRound(ARow) + AGrid.Width() / 2, Col = FloatRound(ACol) + AGrid.Height() / 2;
  const TXTileRecord Record = AGrid.GetCellTiles(Row, Col);
  const Integer T[4] = {Record.Tiles[0], Record.Tiles[1], Record.Tiles[2], Record.Tiles[3]};
  const TXCornerTiles Tiles = HeightFieldCornerTiles(*Set, T);
  Integer Count = 0;
  for (Integer I = 0; I < Tiles.Count; ++I) {
    const TXCornerTile& C = Tiles.Items[I];
    if (C.Block->TileScheme != tsSingle && C.Block->TileScheme != tsDouble)
      continue;
    // Counted only for tiles that are kept, so the layers stay packed from 0. Each slot is reset
    // because the caller reuses the array from cell to cell.
    const Integer K = Count++;
    ALayers[K] = TXHeightFieldLayer();
    if (C.Block->TileScheme == tsSingle)
      HeightFieldSingleTileFrame(ALayers, K, C, Record.Variant);
    else
      HeightFieldLargeTileLayer(ALayers, K, C, Record.Variant, Row, Col);
  }
  return Count;
}

// Paints the region's grid cell by cell into its texture through the frame buffer, then puts back
// the states and matrices it changed. The early returns come before the first matrix push, so they
// leave nothing to undo.
void TXTerrainBorders::RenderRegionTexture(TQVRRenderContextInfo& ARci, Integer ARegion)
{
  TQVRMaterial* Material = FHeightFields[size_t(ARegion)]->Material();
  UpdateRegionMaterial(Material);
  TQVRTexture* Texture = Material->GetTexture();
  // Asked for before the frame buffer is tested, since the frame buffer is attached by
  // CreateRegionImage and has no name until the texture image has been made.
  Texture->GetHandle();
  if (!GL_EXT_framebuffer_object || !ARci.GLStates || FFrameBuffers[size_t(ARegion)]->Name() == 0)
    return;
  const TXTerrainDataLite& G = *FRegions[size_t(ARegion)];
  TQVRMaterialLibrary* Library = FTerrain ? FTerrain->HeightField()->MaterialLibrary() : nullptr;
  TXSeasonSet* Season = FTerrain ? FTerrain->HeightField()->GetSeasonSet() : nullptr;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // With the projection left at identity, this scale brings coordinates from -256 to 256 into the
  // clip range -1 to 1. It belongs together with the 256 subtracted from X and Y below and with
  // cBorderTextureSize; a change to one needs the others checked.
  glScalef(1.0f / 256, 1.0f / 256, 1);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, cBorderTextureSize, cBorderTextureSize);
  TQVRStateCache& States = *ARci.GLStates;
  // Remembered here because the loop turns both off for each layer; afterwards only those that
  // were on are enabled again.
  const bool Lit = States.StateEnabled(glsLighting), Fogged = States.StateEnabled(glsFog);
  States.PushFBO(FFrameBuffers[size_t(ARegion)].get());
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A cell's layers lie at the same depth, so equal depths must pass for a later layer to be drawn
  // over an earlier one.
  glDepthFunc(GL_LEQUAL);
  const Integer Rows = G.Width(), Cols = G.Height();
  if (Library && Rows > 0 && Cols > 0) {
    const Single CW = Single(cBorderTextureSize) / Single(Rows), CH = Single(cBorderTextureSize) / Single(Cols);
    const Integer Items = Library->Materials()->Count();
    const bool Matrix = Season && !Season->IdentityTexture();
    TXHeightFieldLayer Layers[4];
    for (Integer C = 0; C < Cols; ++C)
      for (Integer R = 0; R < Rows; ++R) {
        const Single X = Single(R) * CW - 256, Y = Single(C) * CH - 256;
        const Integer N = BuildCellLayers(G, Single(R - Rows / 2), Single(C - Cols / 2), Layers);
        for (Integer I = 0; I < N; ++I) {
          const TXHeightFieldLayer& L = Layers[I];
          // Why the lower bound too: an unresolved block's index is -1, which names no item.
          if (L.MaterialIndex < 0 || L.MaterialIndex >= Items)
            continue;
          TQVRLibMaterial* Item = Library->Materials()->GetItem(L.MaterialIndex);
          if (Matrix)
            Item->ApplyWithMatrix(ARci, Season->TextureMatrix());
          else
            Item->Apply(ARci);
          // Switched off after the apply and again for each layer, since applying a material may
          // change these states.
          States.DisableState(glsLighting);
          States.DisableState(glsFog);
          // Why white: unlit, the material's apply makes its diffuse the colour, which would darken
          // the region's tiles against the map's ground (the region is lit again when it is drawn).
          glColor4f(1, 1, 1, 1);
          const Single PX[4] = {X, X + CW, X + CW, X}, PY[4] = {Y, Y, Y + CH, Y + CH};
          glBegin(GL_QUADS);
          for (Integer V = 0; V < 4; ++V) {
            // The two texture sets are read in opposite corner order: the quad's first corner
            // takes Set1[3] and Set2[0], the last Set1[0] and Set2[3].
            glMultiTexCoord2fARB(GL_TEXTURE0, L.Set1[3 - V].S, L.Set1[3 - V].T);
            glMultiTexCoord2fARB(GL_TEXTURE1, L.Set2[V].S, L.Set2[V].T);
            glVertex2f(PX[V], PY[V]);
          }
          glEnd();
          if (Matrix)
            Item->RevertWithMatrix(ARci);
          else
            Item->Revert(ARci);
        }
      }
  }
  States.RestoreDefaultMaterial();
  glDepthFunc(GL_LESS);
  States.PopFBO(FFrameBuffers[size_t(ARegion)].get());
  if (Lit)
    States.EnableState(glsLighting);
  if (Fogged)
    States.EnableState(glsFog);
  glViewport(0, 0, ARci.ViewPortWidth, ARci.ViewPortHeight);
  // Projection is popped first and modelview last, so the modelview mode DrawRegions relies on for
  // its glPushMatrix is current on return.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Rendering changed only the largest level, so the smaller ones are rebuilt from it now. Apply
  // binds the texture that glGenerateMipmapEXT works on.
  if (Texture->IsMipmapFilter()) {
    Texture->Apply(ARci);
    glGenerateMipmapEXT(GL_TEXTURE_2D);
    Texture->Revert(ARci);
  }
}
