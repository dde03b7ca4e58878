// space_partition_render.cpp - the partition's render passes: sector culling against the camera
// footprint, the dispatch of each child into render pools by its squared camera distance, the order
// in which each pass draws the pools, and the pool callbacks.
//
// The water pool draws the water's reflection of the world first, which renders this partition
// again inside its own pass: the outer pass's pending pools are kept aside meanwhile.
#include "game/objects/space_partition.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/view_frustum.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"

namespace {

TVector3f SprXYZ(const TVector4f& V) { return {V.X, V.Y, V.Z}; }

// Squared, without a root, because the pools' limits are squared as well: an object 30 units away
// is compared as 900.
Single SprDistance2(const TVector3f& A, const TVector3f& B)
{
  const Single X = A.X - B.X, Y = A.Y - B.Y, Z = A.Z - B.Z;
  return X * X + Y * Y + Z * Z;
}

// What a pool applied of its material, for SprRevertMaterial.
struct TSprApplied
{
  // Null means that nothing was applied, and SprRevertMaterial then has only the current material
  // to clear.
  TQVRLibMaterial* Material = nullptr;
  bool ExtraTextures = false;
};

// The pool's library material applied for the pass; in passes that ignore materials only an
// alpha-tested one is. AExtra: outside those passes, also the material's extra shader textures
// while the state cache asks for any.
TSprApplied SprApplyMaterial(TXRenderPoolItem& APool, TQVRRenderContextInfo& ARci, bool AExtra = false)
{
  // A pool without a usable library material yields an empty record; the callers still draw its
  // members, just without a material set here.
  auto* M = dynamic_cast<TQVRLibMaterial*>(APool.LibItem);
  if (!M || !M->Material())
    return {};
  ARci.CurrentLibMaterial = M;
  if (ARci.IgnoreMaterials) {
    // Alpha testing decides which fragments survive and so which depths are written; the other
    // blending modes are left out when only depth matters.
    const TBlendingMode B = M->Material()->BlendingMode();
    if (B != bmAlphaTest50 && B != bmAlphaTest100)
      return {};
    M->Apply(ARci);
    return {M, false};
  }
  M->Apply(ARci);
  const bool Extra = AExtra && M->ShaderTexEx() && ARci.GLStates && ARci.GLStates->RequestedShaderTextures() != 0;
  if (Extra)
    M->ShaderTexEx()->ApplyAll(ARci);
  return {M, Extra};
}

// In the reverse order of SprApplyMaterial.
void SprRevertMaterial(const TSprApplied& AApplied, TQVRRenderContextInfo& ARci)
{
  // ExtraTextures is set only together with a material that has ShaderTexEx, so neither pointer
  // needs a check here.
  if (AApplied.ExtraTextures)
    AApplied.Material->ShaderTexEx()->RevertAll(ARci);
  // Revert is repeated until it returns false. The members are not drawn between the calls, so a
  // material asking for further passes is merely unwound.
  if (AApplied.Material)
    while (AApplied.Material->Revert(ARci)) {
    }
  ARci.CurrentLibMaterial = nullptr;
}

}  // namespace

// ---- space child

// Why the box's x and z, not its second and third components: the rectangle lies on the ground, and
// the height would stand in for the depth.
TGameRect TXSpaceChild::GetGroundRect() const
{
  const TVector4f P = FObject->GetWorldPosition();
  // Either box is taken relative to the object's position: at x = 10 a box from -2 to 3 gives 8 to
  // 13. The custom box replaces the object's own one when the flag is set.
  const TAABB Box = FUseCustAABBinSP ? FCustomBox : FObject->GetAxisAlignedBox();
  const Byte X = FPartition->AxisX(), Z = FPartition->AxisZ();
  // The minimum and maximum are taken again, so that a box with swapped corners still gives an
  // ordered rectangle, as the overlap tests expect.
  return {std::min(P[X] + Box.Min[X], P[X] + Box.Max[X]), std::min(P[Z] + Box.Min[Z], P[Z] + Box.Max[Z]),
          std::max(P[X] + Box.Min[X], P[X] + Box.Max[X]), std::max(P[Z] + Box.Min[Z], P[Z] + Box.Max[Z])};
}

bool TXSpaceChild::FirstSectorVisibleFull() const
{
  // Only the first sector is asked, even for a child that spans several; a child in no sector
  // counts as not fully visible and keeps its own culling.
  return !FSectors.empty() && FSectors.front()->VisibleFull;
}

bool TXSpaceChild::AddToPools(TXPoolDispatch AKind)
{
  // Imposters come first and take everything from their minimum distance on. A depth pass skips
  // them, because RenderImposterPools draws nothing when materials are ignored.
  if (AKind != pdDepth && ImpPool && D2ToCam >= ImpPool->MinDist2()) {
    ImpPool->Members.push_back(FObject);
    return true;
  }
  if (MeshPool) {
    // Limits are squared distances, with a separate pair for depth. With 2500 and 10000, an object
    // 40 away (1600) goes on to the shader LOD pools, one 60 away (3600) joins the mesh pool, and
    // one 100 away (10000) joins no pool at all.
    const Single Lo = AKind == pdDepth ? MeshPool->MinDistIM2 : MeshPool->MinDist2();
    const Single Hi = AKind == pdDepth ? MeshPool->MaxDistIM2 : MeshPool->MaxDist2();
    if (D2ToCam >= Lo) {
      if (D2ToCam >= Hi)
        return false;
      MeshPool->Members.push_back(FObject);
      return true;
    }
  }
  // A negative result from AddToPool means that no pool took the object.
  if (RSLODPool)
    return RSLODPool->AddToPool(FObject, D2ToCam, AKind == pdDepth) >= 0;
  return false;
}

bool TXSpaceChild::DispatchToPools(const TVector3f& ACamera, Integer APass, TXPoolDispatch AKind)
{
  // The pass number serves as a stamp: a child listed in several sectors enters the pools once per
  // pass, whichever sector is visited first.
  if (RenderCount == APass)
    return false;
  RenderCount = APass;
  // pdNear pretends a distance of zero, which leads to the pools for the closest range. The value
  // is kept because RenderLODBatchPool reads it again when the pool is drawn.
  D2ToCam = AKind == pdNear ? 0 : SprDistance2(ACamera, SprXYZ(FObject->GetWorldPosition()));
  return AddToPools(AKind);
}

// ---- sectors

TGameRect TXSpacePartition::SectorBounds(const TXSpaceSector* ASector) const
{
  // The grid is centred on the origin. With 4 columns of width 10, column 0 has its centre at 5 -
  // 20 = -15 and covers -20 to -10; column 3 covers 10 to 20.
  const Single CX = (Single(ASector->Column) + 0.5f) * FStepX - Single(FColumns) * FStepX / 2;
  const Single CZ = (Single(ASector->Row) + 0.5f) * FStepY - Single(FRows) * FStepY / 2;
  return {CX - FStepX / 2, CZ - FStepY / 2, CX + FStepX / 2, CZ + FStepY / 2};
}

TGameRect TXSpacePartition::ExtendedSectorBounds(const TXSpaceSector* ASector) const
{
  // Only the outward sides of rim sectors grow. With a border of 8, a column 0 covering -20 to -10
  // becomes -28 to -10; inner sectors keep their plain bounds.
  TGameRect B = SectorBounds(ASector);
  if (BorderWidth <= 0)
    return B;
  if (ASector->Column == 0)
    B.X1 -= BorderWidth;
  else if (ASector->Column == FColumns - 1)
    B.X2 += BorderWidth;
  if (ASector->Row == 0)
    B.Y1 -= BorderWidth;
  else if (ASector->Row == FRows - 1)
    B.Y2 += BorderWidth;
  return B;
}

TXSectorRange TXSpacePartition::SectorRangeOf(const TQuadXZ& AQuad) const
{
  // The range encloses the quadrilateral's bounding box, so it may hold sectors the quadrilateral
  // does not touch. Callers that need the exact answer test each sector with QuadMeetsRect.
  const TXFootprintBox B = BoundingBoxOfPoints(AQuad);
  return {GetSectorColumn(B.Min.X), GetSectorRow(B.Min.Z), GetSectorColumn(B.Max.X), GetSectorRow(B.Max.Z)};
}

TXSectorRange TXSpacePartition::SectorRangeOfObject(TQVRBaseSceneObject* AObject)
{
  // Computed as in GetGroundRect, but always from the object's own box, never from a custom one.
  const TVector4f P = AObject->GetWorldPosition();
  const TAABB Box = AObject->GetAxisAlignedBox();
  const Byte X = AxisX(), Z = AxisZ();
  return {GetSectorColumn(std::min(P[X] + Box.Min[X], P[X] + Box.Max[X])),
          GetSectorRow(std::min(P[Z] + Box.Min[Z], P[Z] + Box.Max[Z])),
          GetSectorColumn(std::max(P[X] + Box.Min[X], P[X] + Box.Max[X])),
          GetSectorRow(std::max(P[Z] + Box.Min[Z], P[Z] + Box.Max[Z]))};
}

TXSpaceSector* TXSpacePartition::SectorDue(Integer AColumn, Integer ARow)
{
  TXSpaceSector* S = GetSector(AColumn, ARow);
  // Asking has a side effect: the sector is stamped, so a second call in the same pass returns
  // null. BeginPass must have raised RenderCount first, or the sectors of the previous pass would
  // be refused.
  if (!S || S->Children.empty() || S->RenderCount == RenderCount)
    return nullptr;
  S->RenderCount = RenderCount;
  ++RenderStats.SectorsVisited;
  return S;
}

void TXSpacePartition::VisitSectorChildren(TXSpaceSector* ASector, const TVector3f& ACamera, TXPoolDispatch AKind)
{
  ++RenderStats.SectorsVisible;
  for (size_t I = ASector->Children.size(); I-- > 0;) {
    TXSpaceChild* C = ASector->Children[I];
    if (!C->Object()->Visible())
      continue;
    bool Added;
    // When the partition itself is hidden, its game objects are left out, while other visible
    // children are still drawn as if next to the camera.
    if (Visible())
      Added = C->DispatchToPools(ACamera, RenderCount, AKind);
    else if (dynamic_cast<TXGameObject*>(C->Object()))
      continue;
    else
      Added = C->DispatchToPools(ACamera, RenderCount, pdNear);
    RenderStats.PoolMembers += Added ? 1 : 0;
  }
}

// ---- passes

void TXSpacePartition::BeginPass(TQVRRenderContextInfo& ARci)
{
  // The remembered pools belong to one pass; stale pointers would make DrawPoolOrder draw a pool
  // this pass never deferred.
  FDeferred100 = FDeferred200 = FDeferred300 = nullptr;
  FShaderPool300 = nullptr;
  // The saved states live in members, not on the stack, so a pass inside a pass overwrites them;
  // RenderNestedPass keeps its own copies for that reason.
  FSavedCulling = ARci.VisibilityCulling;
  FSavedSorting = ARci.ObjectsSorting;
  ARci.VisibilityCulling = RenderMode != sprmNoVisibilityCulling ? vcObjectBased : vcNone;
  ARci.ObjectsSorting = osNone;
  // The new number makes all sectors and children due again without touching their stamps, apart
  // from those BorderVisit has stamped one ahead.
  ++RenderCount;
  FRendering = true;
}

void TXSpacePartition::EndPass(TQVRRenderContextInfo& ARci)
{
  // Pools of orders no pass draws, and every deferred pool but the one remembered, would keep their
  // members for ever: every pool is emptied at the end of each pass.
  EmptyAllPools();
  FRendering = false;
  ARci.VisibilityCulling = FSavedCulling;
  ARci.ObjectsSorting = FSavedSorting;
}

void TXSpacePartition::RenderContent(TQVRRenderContextInfo& ARci, bool, bool)
{
  if (!HasGrid())
    return;
  // The mirrored world of the water: only the game objects of the water's sectors.
  if (ARci.GLStates && ARci.GLStates->WaterReflection && !FInProgress) {
    // Tested before the nested case, so a reflection request that arrives during a running pass
    // also ends up here.
    RenderReflection(ARci);
    return;
  }
  if (FInProgress)
    return;
  // A call during a running pass must not fill pools that still wait to be drawn, so it goes
  // through RenderNestedPass, which sets them aside.
  if (FRendering) {
    RenderNestedPass(ARci);
    return;
  }
  // Ignoring materials marks a depth pass. It keeps the sector range left by the last pass that
  // computed one, so it covers that camera footprint rather than a new one.
  const bool Depth = ARci.IgnoreMaterials;
  if (!Depth)
    FCameraRange = SectorRangeOf(CameraFootprint);
  // Must come before the sector loop, since SectorDue and DispatchToPools compare against the
  // number it raises.
  BeginPass(ARci);
  const TVector3f Camera = SprXYZ(ARci.CameraPosition);
  const TXPoolDispatch Kind = Depth ? pdDepth : ARci.DrawState == dsPrinting ? pdNear : pdNormal;
  for (Integer R = FCameraRange.MinRow; R <= FCameraRange.MaxRow; ++R)
    for (Integer C = FCameraRange.MinColumn; C <= FCameraRange.MaxColumn; ++C) {
      TXSpaceSector* S = SectorDue(C, R);
      if (!S)
        continue;
      if (RenderMode == sprmVisibilityCulling) {
        // Visible and VisibleFull are stored because the pool callbacks read them later: members
        // of a sector wholly in view are drawn without culling of their own.
        const TXQuadRectContact Contact = QuadMeetsRect(CameraFootprint, SectorBounds(S));
        S->Visible = Contact.Meets;
        S->VisibleFull = Contact.Inside;
        if (!Contact.Meets)
          continue;
      } else {
        // Without the sector test the whole range counts as visible. VisibleFull is set only in
        // the mode without culling; in other modes the objects still have to be culled one by one.
        S->Visible = true;
        S->VisibleFull = RenderMode == sprmNoVisibilityCulling;
      }
      VisitSectorChildren(S, Camera, Kind);
    }
  if (Depth)
    DrawDepthOrder(ARci);
  else
    DrawPoolOrder(ARci, false);
  if (VisibleDebug && !Depth)
    DrawGeometry(ARci);
  // Runs before EndPass, so the handler still sees the pass's own culling and sorting settings.
  if (OnAfterRender)
    OnAfterRender(this, ARci);
  EndPass(ARci);
}

void TXSpacePartition::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (!VisibleDebug || !HasGrid())
    return;
  const TXSectorRange Range = SectorRangeOf(CameraFootprint);
  const TXSpaceSector* First = GetSector(Range.MinColumn, Range.MinRow);
  const TXSpaceSector* Last = GetSector(Range.MaxColumn, Range.MaxRow);
  if (!First || !Last)
    return;
  const TGameRect Low = SectorBounds(First), High = SectorBounds(Last);
  const Byte AX = AxisX(), AZ = AxisZ();
  // Places the two ground coordinates on the axes the partition uses and leaves the remaining one
  // at 0, so the grid is drawn at height zero.
  auto Vertex = [AX, AZ](Single A, Single B) {
    Single V[3] = {0, 0, 0};
    V[AX] = A;
    V[AZ] = B;
    glVertex3f(V[0], V[1], V[2]);
  };
  // The pushed groups cover the state changed below. The state cache is reset here and again after
  // the pop, because direct GL calls go past it and its record would no longer match.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaults();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glColorMaterial(GL_FRONT, GL_EMISSION);
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_LINES);
  // One line at the low edge of each column, then one more at the high edge of the last: three
  // columns give four lines. The rows follow the same pattern.
  for (Integer C = Range.MinColumn; C <= Range.MaxColumn; ++C) {
    const Single X = SectorBounds(GetSector(C, Range.MinRow)).X1;
    Vertex(X, Low.Y1);
    Vertex(X, High.Y2);
  }
  Vertex(High.X2, Low.Y1);
  Vertex(High.X2, High.Y2);
  for (Integer R = Range.MinRow; R <= Range.MaxRow; ++R) {
    const Single Z = SectorBounds(GetSector(Range.MinColumn, R)).Y1;
    Vertex(Low.X1, Z);
    Vertex(High.X2, Z);
  }
  Vertex(Low.X1, High.Y2);
  Vertex(High.X2, High.Y2);
  glEnd();
  glPopAttrib();
  if (ARci.GLStates)
    ARci.GLStates->RestoreDefaults();
}

void TXSpacePartition::RenderReflection(TQVRRenderContextInfo& ARci)
{
  TXTerrainWater* Water = Shading ? Shading->WaterManager() : nullptr;
  // Needs a level of at least 2. Neither a depth pass nor a printing pass draws a reflection.
  if (!ARci.GLStates || !ARci.GLStates->WaterReflection || ARci.IgnoreMaterials || !Water ||
      Water->ReflectionLevel() < 2 || ARci.DrawState == dsPrinting)
    return;
  const TQVRVisibilityCulling SavedCulling = ARci.VisibilityCulling;
  const TQVRObjectsSorting SavedSorting = ARci.ObjectsSorting;
  const bool SavedRendering = FRendering;
  ARci.VisibilityCulling = vcObjectBased;
  ARci.ObjectsSorting = osNone;
  // A fresh number lets sectors and children be visited again even though the surrounding pass has
  // stamped them already.
  ++RenderCount;
  FRendering = true;
  // FWaterList is filled by RenderWaterPool, so the reflection shows only sectors that the water
  // drawn last reached.
  for (TXSpaceSector* S : FWaterList) {
    if (S->Children.size() <= 1 || S->RenderCount == RenderCount)
      continue;
    S->RenderCount = RenderCount;
    for (size_t I = S->Children.size(); I-- > 0;) {
      TXSpaceChild* C = S->Children[I];
      if (!C->Object()->Visible() || !C->GameObject() || C->RenderCount == RenderCount)
        continue;
      C->RenderCount = RenderCount;
      C->D2ToCam = 65536.0f;
      // Whatever the distance: the coarsest of the child's pools.
      if (C->ImpPool) {
        // The stored distance is set to the pool's own lower limit, so that code reading D2ToCam
        // while drawing gets a value that fits the pool chosen here.
        C->D2ToCam = C->ImpPool->MinDist2();
        C->ImpPool->Members.push_back(C->Object());
      } else if (C->MeshPool) {
        C->D2ToCam = C->MeshPool->MinDist2();
        C->MeshPool->Members.push_back(C->Object());
      } else if (C->RSLODPool) {
        C->D2ToCam = C->RSLODPool->LastMinDist2();
        C->RSLODPool->AddToLast(C->Object());
      }
    }
  }
  SuspendShadows(ARci, false);
  RenderShaderPools(ARci, false);
  // Level 3 also draws the mesh pools; at other levels they are emptied undrawn. EndPass does not
  // run here, so members left behind would turn up in a later pass.
  if (Water->ReflectionLevel() == 3)
    RenderMeshPools(ARci);
  else
    for (Integer I = 0; I < MeshPoolCollection.GetCount(); ++I)
      MeshPoolCollection.GetItem(I)->Members.clear();
  RenderChildShaderPools(ARci, false);
  for (Integer I = 0; I < MeshPoolChildren.GetCount(); ++I)
    MeshPoolChildren.GetItem(I)->Members.clear();
  RenderImposterPools(ARci);
  // These pools were put off by DrawDeferred and have no later turn in a reflection, so their
  // members are dropped.
  for (TXRenderPoolItem* P : {FDeferred100, FDeferred300, FDeferred200})
    if (P)
      P->Members.clear();
  ResumeShadows(ARci);
  FRendering = SavedRendering;
  ARci.VisibilityCulling = SavedCulling;
  ARci.ObjectsSorting = SavedSorting;
}

void TXSpacePartition::RenderHorizon(TQVRRenderContextInfo& ARci)
{
  if (!HasGrid() || FInProgress || ARci.IgnoreMaterials)
    return;
  FCameraRange = SectorRangeOf(CameraFootprint);
  const TDrawState SavedState = ARci.DrawState;
  BeginPass(ARci);
  // Besides its effect on drawing, this state keeps RenderWaterPool out of its reflection branch.
  // That branch raises RenderCount, which would use up the stamp that BorderVisit sets one ahead
  // for the following pass.
  ARci.DrawState = dsPrinting;
  const TXSectorRange H = SectorRangeOf(HorizonFootprint);
  // Half the diagonal of a square of the longer side: for 10 it is the root of 50, about 7.07. A
  // sector reaches no farther than this from its centre.
  const Single Step = std::max(FStepX, FStepY), Half = std::sqrt(Step * Step / 2);
  const TQuadXZ& CF = CameraFootprint;
  auto CrossY = [](const TVector3f& A, const TVector3f& B) { return A.Z * B.X - A.X * B.Z; };
  auto Sub = [](const TVector3f& A, const TVector3f& B) { return TVector3f{A.X - B.X, A.Y - B.Y, A.Z - B.Z}; };
  // The sign tells on which side of the line through corners 2 and 3 of the camera footprint
  // corner 1 lies. Each sector's lower corner is compared with it below.
  const Single N = CrossY(Sub(CF[2], CF[1]), Sub(CF[3], CF[1]));
  const TVector3f Camera = SprXYZ(ARci.CameraPosition);
  const TVector4f& Far = ARci.RCI.Frustum.Far;
  for (Integer R = H.MinRow; R <= H.MaxRow; ++R)
    for (Integer C = H.MinColumn; C <= H.MaxColumn; ++C) {
      TXSpaceSector* S = SectorDue(C, R);
      if (!S)
        continue;
      S->Visible = false;
      // Rim sectors are treated apart because objects in the border beyond the map are listed in
      // them. They are tested by their widened bounds and handed to BorderVisit; with a hidden
      // partition they fall through to the ordinary test.
      const bool Ring = C == 0 || R == 0 || C == FColumns - 1 || R == FRows - 1;
      if (Ring && Visible()) {
        if (!QuadMeetsRect(HorizonFootprint, ExtendedSectorBounds(S)).Meets)
          continue;
        S->Visible = S->VisibleFull = true;
        ++RenderStats.SectorsVisible;
        BorderVisit(S, Camera);
        continue;
      }
      const TGameRect B = SectorBounds(S);
      const TVector3f Centre = {(B.X1 + B.X2) / 2, 0, (B.Y1 + B.Y2) / 2}, Min = {B.X1, 0, B.Y1};
      const bool OutsideCamera = C < FCameraRange.MinColumn || C > FCameraRange.MaxColumn || R < FCameraRange.MinRow ||
                                 R > FCameraRange.MaxRow;
      // The distance, not the plane's value: the frustum's planes are scaled to four-component length 1.
      const Single FarDistance = PointPlaneDistance(Far, Centre);
      // A sector is taken if it is outside the camera's range or not clearly short of the far
      // plane, if its lower corner lies on the same side of the footprint's far line as corner 1,
      // and if its centre is inside the horizon quadrilateral.
      const Single Side = CrossY(Sub(CF[2], Min), Sub(CF[3], Min));
      if ((OutsideCamera || !(FarDistance > Half)) && (Side < 0) == (N < 0) &&
          PointInConvexQuad(HorizonFootprint, Centre.X, Centre.Z)) {
        S->Visible = S->VisibleFull = true;
        VisitSectorChildren(S, Camera, pdNormal);
      }
    }
  DrawPoolOrder(ARci, true);
  // BeginPass does not save the draw state, so it is put back by hand.
  ARci.DrawState = SavedState;
  EndPass(ARci);
}

void TXSpacePartition::BorderVisit(TXSpaceSector* ASector, const TVector3f& ACamera)
{
  for (size_t I = ASector->Children.size(); I-- > 0;) {
    TXSpaceChild* C = ASector->Children[I];
    // The comparison is >= and not ==, because a child outside the map is stamped one ahead. If it
    // is listed in two rim sectors, the second visit finds a stamp above RenderCount and must skip
    // it too.
    if (C->RenderCount >= RenderCount || !C->Object()->Visible())
      continue;
    const TVector3f P = SprXYZ(C->Object()->GetWorldPosition());
    C->D2ToCam = SprDistance2(ACamera, P);
    // The object's position decides, not its box, so an object standing on the map but reaching
    // over the edge is left to the normal pass as well.
    const bool Outside = P.X < -FWidth / 2 || P.X > FWidth / 2 || P.Z < -FHeight / 2 || P.Z > FHeight / 2;
    // Beyond the map's edge the landscape belongs to this pass alone: the next normal pass, one
    // higher, skips the child.
    C->RenderCount = Outside ? RenderCount + 1 : RenderCount;
    RenderStats.PoolMembers += C->AddToPools(pdNormal) ? 1 : 0;
  }
}

// ---- pool orders

void TXSpacePartition::DrawPool(TXRenderPoolItem& APool, TQVRRenderContextInfo& ARci)
{
  // The members are cleared even when no handler is set, so a pool that had its turn cannot pass
  // them on to a later pass.
  if (APool.OnRender)
    APool.OnRender(APool, ARci);
  ++RenderStats.PoolsDrawn;
  APool.Members.clear();
}

void TXSpacePartition::SuspendShadows(TQVRRenderContextInfo& ARci, bool AWorkaround)
{
  // Must be matched by ResumeShadows. The horizon pass calls neither, since DrawPoolOrder sets
  // Suspend false for it.
  if (!Shading)
    return;
  Shading->SuspendShadows(ARci);
  // Drivers of the first vendor class lose the fixed-function state after a program unless an
  // empty batch runs without lighting.
  if (AWorkaround && ARci.GLStates && GetGLVendorKind() == 1 && Shading->UsesLightShader()) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_TRIANGLES);
    glEnd();
    glPopAttrib();
  }
}

void TXSpacePartition::ResumeShadows(TQVRRenderContextInfo& ARci)
{
  if (Shading)
    Shading->ResumeShadows(ARci);
}

void TXSpacePartition::DrawPoolOrder(TQVRRenderContextInfo& ARci, bool AHorizon)
{
  // The horizon's landscape takes no custom shaders.
  const bool UseShaders = !AHorizon && UsesLightShaders();
  const bool Suspend = !AHorizon;
  // Shader pools are drawn with shadows on, mesh pools and imposters with shadows suspended, hence
  // the alternation below. This call is also the one that may remember the pool of order 300.
  RenderShaderPools(ARci, UseShaders);
  if (Suspend)
    SuspendShadows(ARci, true);
  RenderMeshPools(ARci);
  if (Suspend)
    ResumeShadows(ARci);
  RenderChildShaderPools(ARci, UseShaders);
  if (Suspend)
    SuspendShadows(ARci, true);
  RenderChildMeshPools(ARci);
  RenderImposterPools(ARci);
  // Filled by DrawDeferred during RenderMeshPools, and held back until the child pools and
  // imposters are drawn.
  if (FDeferred100)
    DrawPool(*FDeferred100, ARci);
  // This pool came from a shader pool, so it needs the shadows back and its own program for one
  // draw; afterwards the suspended state is restored for what follows.
  if (FDeferred300 && FShaderPool300) {
    if (Suspend)
      ResumeShadows(ARci);
    RenderPoolWithShader(ARci, FShaderPool300, UseShaders, FDeferred300);
    if (Suspend)
      SuspendShadows(ARci, true);
  }
  // Drawn after the pool of order 300 in spite of its lower number. The sequence is fixed here,
  // not by comparing the values.
  if (FDeferred200)
    RenderPool(ARci, FDeferred200);
  // Comes last because RenderWaterPool, run by one of the pools above, records the frame that this
  // check compares.
  CheckWaterReflection(ARci);
  if (Suspend)
    ResumeShadows(ARci);
}

void TXSpacePartition::DrawDepthOrder(TQVRRenderContextInfo& ARci)
{
  // Shadows stay suspended for the whole pass, in contrast to DrawPoolOrder, which switches them
  // back on for the shader pools.
  SuspendShadows(ARci, false);
  const bool UseShaders = UsesLightShaders();
  RenderShaderPools(ARci, UseShaders);
  RenderMeshPools(ARci);
  RenderChildShaderPools(ARci, UseShaders);
  RenderChildMeshPools(ARci);
  ResumeShadows(ARci);
  // No imposters and no deferred pools in depth: EndPass empties them.
}

void TXSpacePartition::DrawDeferred(std::vector<TXRenderPoolItem*>& ADeferred, TQVRRenderContextInfo& ARci,
                                    TXShaderPoolItem* AShaderPool)
{
  // Sorted ascending and walked from the back, so higher values come first. With 5, 100 and 20
  // from mesh pools, 100 is remembered for DrawPoolOrder, then 20 is drawn, then 5.
  std::stable_sort(ADeferred.begin(), ADeferred.end(),
                   [](const TXRenderPoolItem* A, const TXRenderPoolItem* B) { return A->SortValue < B->SortValue; });
  for (auto It = ADeferred.rbegin(); It != ADeferred.rend(); ++It) {
    TXRenderPoolItem* P = *It;
    if (P->SortValue < 100)
      DrawPool(*P, ARci);
    else if (!AShaderPool && P->SortValue == 100)
      FDeferred100 = P;
    else if (!AShaderPool && P->SortValue == 200)
      FDeferred200 = P;
    else if (AShaderPool && P->SortValue == 300 && FRememberOrder300) {
      // The shader pool is remembered along with the pool, because its program will have been
      // popped by the time DrawPoolOrder gets to it.
      FDeferred300 = P;
      FShaderPool300 = AShaderPool;
    }
  }
  // The caller reuses this vector for its next shader pool; without clearing, pools would be
  // handled again under a foreign program.
  ADeferred.clear();
}

bool TXSpacePartition::UsesLightShaders() const
{
  return Shading && Shading->UsesLightShader();
}

void TXSpacePartition::RenderShaderPoolList(TXShaderPoolCollection& APools, TQVRRenderContextInfo& ARci,
                                            bool AUseShaders)
{
  // The light shader is off around the shader pools; a pool of an ID with a program of its own is
  // drawn with that program.
  if (Shading)
    Shading->SuspendLightShader(ARci);
  std::vector<TXRenderPoolItem*> Deferred;
  for (Integer S = APools.GetCount(); S-- > 0;) {
    TXShaderPoolItem* SP = APools.GetItem(S);
    bool First = true, Pushed = false;
    for (Integer I = SP->RenderPools.GetCount(); I-- > 0;) {
      TXRenderPoolItem* P = SP->RenderPools.GetItem(I);
      if (P->Members.empty())
        continue;
      // The program is pushed only at the first pool with members, so shader pools with nothing to
      // draw cause no switch.
      if (First) {
        First = false;
        // The push may be refused. The pools are then drawn without a program of their own, and
        // nothing is popped.
        Pushed = AUseShaders && Shading && Shading->PushCustomShader(ARci, SP->ShaderID);
      }
      if (P->SortValue == 0)
        DrawPool(*P, ARci);
      else
        Deferred.push_back(P);
    }
    // Must stay before the pop, since the deferred pools of this ID need the same program as those
    // drawn at once.
    DrawDeferred(Deferred, ARci, SP);
    if (Pushed)
      Shading->PopCustomShader(ARci);
  }
  if (Shading)
    Shading->RestoreLightShader(ARci);
}

void TXSpacePartition::RenderShaderPools(TQVRRenderContextInfo& ARci, bool AUseShaders)
{
  const TQVRObjectsSorting Saved = ARci.ObjectsSorting;
  ARci.ObjectsSorting = osNone;
  // Only this call lets DrawDeferred keep the pool of order 300. RenderChildShaderPools clears the
  // flag so that a child pool cannot replace it before it is drawn.
  FRememberOrder300 = true;
  RenderShaderPoolList(ARci.IgnoreMaterials ? RSLPoolCollection.ShaderPoolsIM : RSLPoolCollection.ShaderPools, ARci,
                       AUseShaders);
  ARci.ObjectsSorting = Saved;
}

void TXSpacePartition::RenderChildShaderPools(TQVRRenderContextInfo& ARci, bool AUseShaders)
{
  FRememberOrder300 = false;
  RenderShaderPoolList(ARci.IgnoreMaterials ? RSLPoolChildren.ShaderPoolsIM : RSLPoolChildren.ShaderPools, ARci,
                       AUseShaders);
}

void TXSpacePartition::RenderMeshPools(TQVRRenderContextInfo& ARci)
{
  std::vector<TXRenderPoolItem*> Deferred;
  for (Integer I = MeshPoolCollection.GetCount(); I-- > 0;) {
    TXRenderPoolItem* P = MeshPoolCollection.GetItem(I);
    if (P->Members.empty())
      continue;
    if (P->SortValue == 0)
      DrawPool(*P, ARci);
    else
      Deferred.push_back(P);
  }
  // Passing no shader pool is what makes DrawDeferred remember the orders 100 and 200 instead of
  // 300.
  DrawDeferred(Deferred, ARci, nullptr);
}

void TXSpacePartition::RenderChildMeshPools(TQVRRenderContextInfo& ARci)
{
  // The sort value is not looked at here: child mesh pools are drawn at once, from the last to the
  // first.
  for (Integer I = MeshPoolChildren.GetCount(); I-- > 0;)
    if (TXRenderPoolItem* P = MeshPoolChildren.GetItem(I); !P->Members.empty())
      DrawPool(*P, ARci);
}

void TXSpacePartition::RenderImposterPools(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials)
    return;
  for (Integer I = ImpPoolCollection.GetCount(); I-- > 0;)
    if (TXRenderPoolItem* P = ImpPoolCollection.GetItem(I); !P->Members.empty())
      DrawPool(*P, ARci);
  // Without a state cache no GL is current (the passes run as plain logic in tests and tools).
  if (ARci.GLStates) {
    // Resets the alpha test even when no imposter was drawn, so the pools that follow start from a
    // known state.
    ARci.GLStates->DisableState(glsAlphaTest);
    glAlphaFunc(GL_GREATER, 0);
  }
}

void TXSpacePartition::RenderPoolWithShader(TQVRRenderContextInfo& ARci, TXShaderPoolItem* AShaderPool,
                                             bool AUseShaders, TXRenderPoolItem* APool)
{
  const TQVRObjectsSorting Saved = ARci.ObjectsSorting;
  ARci.ObjectsSorting = osNone;
  if (Shading)
    Shading->SuspendLightShader(ARci);
  // The program has to be pushed anew, as RenderShaderPoolList popped it when it finished with
  // this shader pool.
  const bool Pushed = AUseShaders && Shading && AShaderPool && Shading->PushCustomShader(ARci, AShaderPool->ShaderID);
  DrawPool(*APool, ARci);
  if (Pushed)
    Shading->PopCustomShader(ARci);
  if (Shading)
    Shading->RestoreLightShader(ARci);
  ARci.ObjectsSorting = Saved;
}

void TXSpacePartition::RenderPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem* APool)
{
  DrawPool(*APool, ARci);
}

void TXSpacePartition::ForEachPool(const std::function<void(TXRenderPoolItem&)>& AVisit)
{
  // Names all the collections, including the separate depth lists of the shader pools.
  // EmptyAllPools and RenderNestedPass depend on it being complete: a collection missing here
  // would keep its members from one pass to the next.
  for (TXRenderPoolCollection* C : {&MeshPoolCollection, &ImpPoolCollection, &MeshPoolChildren})
    for (Integer I = 0; I < C->GetCount(); ++I)
      AVisit(*C->GetItem(I));
  for (TXRenderShaderLODPoolCollection* C : {&RSLPoolCollection, &RSLPoolChildren})
    for (TXShaderPoolCollection* L : {&C->ShaderPools, &C->ShaderPoolsIM})
      for (Integer I = 0; I < L->GetCount(); ++I)
        for (Integer J = 0; J < L->GetItem(I)->RenderPools.GetCount(); ++J)
          AVisit(*L->GetItem(I)->RenderPools.GetItem(J));
}

void TXSpacePartition::EmptyAllPools()
{
  ForEachPool([](TXRenderPoolItem& P) { P.Members.clear(); });
}

void TXSpacePartition::RenderNestedPass(TQVRRenderContextInfo& ARci)
{
  std::vector<std::pair<TXRenderPoolItem*, std::vector<TQVRBaseSceneObject*>>> Pending;
  // Pools are remembered by address, so none may be destroyed during the nested pass. The clear
  // after the move is needed because a moved-from vector is only guaranteed to be valid, not
  // empty.
  ForEachPool([&](TXRenderPoolItem& P) {
    if (!P.Members.empty())
      Pending.emplace_back(&P, std::move(P.Members));
    P.Members.clear();
  });
  TXRenderPoolItem *D100 = FDeferred100, *D200 = FDeferred200, *D300 = FDeferred300;
  TXShaderPoolItem* S300 = FShaderPool300;
  const bool Remember300 = FRememberOrder300;
  const TQVRVisibilityCulling Culling = FSavedCulling;
  const TQVRObjectsSorting Sorting = FSavedSorting;
  const TXSectorRange Range = FCameraRange;
  // With the flag still set, RenderContent would come straight back here without end.
  FRendering = false;
  RenderContent(ARci, true, true);
  // Only after RenderContent has returned, because its EndPass empties every pool.
  for (auto& [Pool, Members] : Pending)
    Pool->Members = std::move(Members);
  // BeginPass of the nested pass reset these pointers and overwrote the saved states; without the
  // copies the outer pass would lose its deferred pools and restore the wrong culling and sorting.
  FDeferred100 = D100, FDeferred200 = D200, FDeferred300 = D300;
  FShaderPool300 = S300;
  FRememberOrder300 = Remember300;
  FSavedCulling = Culling;
  FSavedSorting = Sorting;
  FCameraRange = Range;
  FRendering = true;
}

// ---- pool callbacks

TXRenderPoolEvent TXSpacePartition::PoolCallback(TXPartitionPoolCallback AKind)
{
  // The returned functions capture this, so the partition must outlive the pools that hold them.
  // Each kind fixes how the pool's Key is read, so the callback has to fit the pool it is given
  // to.
  switch (AKind) {
  case ppcImposter:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderImposterPool(R, P); };
  case ppcShaderLOD:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderShaderLODPool(R, P); };
  case ppcChildShaderLOD:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderChildShaderLODPool(R, P); };
  case ppcLODBatch:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderLODBatchPool(R, P, false); };
  case ppcChildLODBatch:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderLODBatchPool(R, P, true); };
  case ppcDecal:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderDecalPool(R, P); };
  case ppcWater:
    return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderWaterPool(R, P); };
  case ppcMembers:
    break;
  }
  return [this](TXRenderPoolItem& P, TQVRRenderContextInfo& R) { RenderPoolMembers(R, P); };
}

void TXSpacePartition::RenderImposterPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  // The cast is unchecked: a pool with this callback must have a TImposter as its Key.
  auto* Imp = static_cast<TImposter*>(const_cast<void*>(APool.Key));
  TQVRImposterBuilder* Builder = Imp ? Imp->Builder() : nullptr;
  if (!Builder)
    return;
  // The picture is rendered anew when it has no handle yet or no longer suits the current view,
  // and this must happen before the batch starts using it.
  if (!Imp->IsHandleAllocated() || !Imp->StillValid(ARci, 0.2f, 4000))
    Builder->Render(ARci, Imp->ImpostoredObject(), Imp, Imp->ImpostoredMaterial());
  const Integer N = Integer(APool.Members.size());
  const bool Rotated = Builder->ImposterOptions().Contains(impoRotated);
  Imp->BeginBatch(ARci, N);
  Integer Index = 0;
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It, ++Index) {
    TQVRBaseSceneObject* O = *It;
    // Rotated imposters take the whole world matrix; the others need only the position, the
    // direction to the camera and one size.
    if (Rotated) {
      Imp->AddRotatedToBatch(ARci, O->GetWorldMatrix(), Index);
      continue;
    }
    const TVector4f P = O->GetWorldPosition();
    const TVector4f& S = O->Scale()->AsVector();
    // The largest scale component by absolute value serves as the size, so a mirrored object does
    // not get a negative one: (1, -2, 1.5) gives 2.
    Imp->AddToBatch(P, {ARci.CameraPosition.X - P.X, ARci.CameraPosition.Y - P.Y, ARci.CameraPosition.Z - P.Z, 0}, Index,
                    std::max({std::fabs(S.X), std::fabs(S.Y), std::fabs(S.Z)}));
  }
  Imp->FlushBatch(ARci, N);
  ++RenderStats.ImposterPools;
  RenderStats.ImposterMembers += N;
  RenderStats.ImposterTriangles += 2 * N;
}

void TXSpacePartition::RenderShaderLODPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  const TSprApplied Applied = SprApplyMaterial(APool, ARci, true);
  const TQVRVisibilityCulling Saved = ARci.VisibilityCulling;
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It) {
    // A member of a sector wholly in view needs no culling test of its own. One without a space
    // child keeps the pass's setting, which is restored after the loop.
    const TXSpaceChild* C = SpaceChildOf(*It);
    ARci.VisibilityCulling = C && C->FirstSectorVisibleFull() ? vcNone : Saved;
    (*It)->Render(ARci);
  }
  ARci.VisibilityCulling = Saved;
  SprRevertMaterial(Applied, ARci);
}

void TXSpacePartition::RenderChildShaderLODPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  const TSprApplied Applied = SprApplyMaterial(APool, ARci, true);
  // Members that are not game objects are passed over, and the culling setting is left alone,
  // unlike in RenderShaderLODPool.
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It)
    if (auto* G = dynamic_cast<TXGameObject*>(*It))
      G->RenderInShaderLODPool(ARci);
  SprRevertMaterial(Applied, ARci);
}

void TXSpacePartition::RenderLODBatchPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool, bool AChildren)
{
  const TSprApplied Applied = SprApplyMaterial(APool, ARci);
  auto* Actor = static_cast<TXLODActor*>(const_cast<void*>(APool.Key));
  TXMeshObjectsLibrary* Shared = Actor ? Actor->MeshObjectsLibrary : nullptr;
  if (Shared)
    Shared->ClearPoolEffects();
  // The member count is an upper bound, since the loop below may skip members.
  if (Actor)
    Actor->BeginPooledBatch(ARci, Integer(APool.Members.size()));
  const TFrustum Planes = ARci.RCI.Frustum;
  const TVector3f Camera = SprXYZ(ARci.CameraPosition);
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It) {
    auto* G = dynamic_cast<TXGameObject*>(*It);
    if (!G)
      continue;
    const TVector3f P = SprXYZ(G->GetWorldPosition());
    // Child members are drawn without a visibility test, and their distance is computed here
    // instead of being read from a space child.
    if (AChildren) {
      G->RenderInMeshPool(ARci, SprDistance2(Camera, P));
      continue;
    }
    const TXSpaceChild* C = SpaceChildOf(G);
    if (!C)
      continue;
    // Outside fully visible sectors only the object's position is tested against the frustum, not
    // its extent. The distance is the one stored when the child was dispatched.
    if (C->FirstSectorVisibleFull() || FrustumContainsPoint(P, Planes))
      G->RenderInMeshPool(ARci, C->D2ToCam);
  }
  // The effects enclose only the flush, and the material stays applied until after it, because the
  // flush draws what the loop has gathered.
  if (Shared)
    Shared->BeginPoolEffects(ARci);
  if (Actor) {
    Actor->FlushPooledBatch(ARci);
    RenderStats.PooledFlushes += Actor->PooledFlushes();
  }
  if (Shared)
    Shared->EndPoolEffects(ARci);
  // Keeps this actor's batch from staying current while later pools are drawn.
  SetCurrentMeshBatch(nullptr);
  SprRevertMaterial(Applied, ARci);
}

void TXSpacePartition::RenderDecalPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  // Without a state cache no GL is current (the passes run as plain logic in tests and tools).
  const bool GL = ARci.GLStates != nullptr;
  // Decals test depth but do not write it, so they cannot hide what is drawn after them. The mask
  // must be switched on again at the end, or later draws and even the clearing of the depth buffer
  // would have no effect on depth.
  if (GL)
    glDepthMask(GL_FALSE);
  const TSprApplied Applied = SprApplyMaterial(APool, ARci, true);
  if (GL) {
    // Acts on the texture bound at this moment, so it has to follow the material. Clamping keeps
    // the picture from repeating beyond its edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It)
    (*It)->Render(ARci);
  SprRevertMaterial(Applied, ARci);
  if (GL)
    glDepthMask(GL_TRUE);
}

void TXSpacePartition::RenderWaterPool(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  TXTerrainWater* Water = Shading ? Shading->WaterManager() : nullptr;
  // With the partition hidden, water is still drawn if its reflection level is 0.
  if (ARci.IgnoreMaterials || !Water || (!Visible() && Water->ReflectionLevel() != 0))
    return;
  const bool GL = ARci.GLStates != nullptr;
  Water->BeginWaterCells(ARci);
  const TXTerrainWaterShader* Shader = Water->WaterShader();
  const bool Shaded = Shader && Shader->CanUseShader();
  // Without the shader the cells are drawn with the current colour, so it is set to white to avoid
  // one left over from earlier drawing.
  if (GL && !Shaded)
    glColor4f(1, 1, 1, 1);
  // Each cell draws its two triangles in the terrain's frame (it undoes its own matrix).
  if (Water->ReflectionLevel() >= 2 && ARci.DrawState != dsPrinting && Shaded) {
    FWaterList.clear();
    // The raised number serves as a mark, so that a sector under several water cells enters
    // FWaterList once. The sector loop of the pass is over by the time pools are drawn, so its
    // stamps are no longer needed.
    ++RenderCount;
    for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It) {
      const TXSectorRange R = SectorRangeOfObject(*It);
      // Sectors with a single child are left out, and RenderReflection applies the same limit when
      // it reads the list.
      for (Integer Row = R.MinRow; Row <= R.MaxRow; ++Row)
        for (Integer Column = R.MinColumn; Column <= R.MaxColumn; ++Column)
          if (TXSpaceSector* S = GetSector(Column, Row); S && S->Children.size() > 1 && S->RenderCount != RenderCount) {
            S->RenderCount = RenderCount;
            FWaterList.push_back(S);
          }
      (*It)->Render(ARci);
    }
  } else
    for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It)
      (*It)->Render(ARci);
  Water->ApplyShader(ARci);
  // Notes the frame in which water was drawn, so that CheckWaterReflection acts only in that
  // frame. Without a buffer both use 0.
  FWaterFrame = ARci.Buffer ? ARci.Buffer->FrameCount() : 0;
}

void TXSpacePartition::CheckWaterReflection(TQVRRenderContextInfo& ARci)
{
  TXTerrainWater* Water = Shading ? Shading->WaterManager() : nullptr;
  // A negative frame number fails here, and so does one from an earlier frame, in which case no
  // reflection is asked for.
  if (Water && FWaterFrame >= 0 && FWaterFrame == (ARci.Buffer ? ARci.Buffer->FrameCount() : 0))
    Water->CheckReflection(ARci);
}

void TXSpacePartition::RenderPoolMembers(TQVRRenderContextInfo& ARci, TXRenderPoolItem& APool)
{
  // The plain way of drawing, used for ppcMembers: no material is applied and nothing is culled
  // here, so the objects render with whatever state they find.
  for (auto It = APool.Members.rbegin(); It != APool.Members.rend(); ++It)
    (*It)->Render(ARci);
}
