// stretch_brush.cpp - the footprints, wall cells, borders and arrows of a drag.
#include "game/players/stretch_brush.h"

#include <algorithm>
#include <cmath>

#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/objects/wall_cell_link.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "game/project/scene/brushes.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/strings.h"

using namespace group_math;

namespace {

// Footprints of queued positions and of a target left behind.
constexpr Single cQueuedAlpha = 0.3f;
// A squared distance on the XZ plane, about 0.14 units, so that the comparisons need no square
// root. A position nearer than this to the row's target is not drawn again, since the row's own
// footprint is already there.
constexpr Single cFarEnoughSquared = 0.02f;

void StretchOverlayStyles(TQVRBaseSceneObject* AObject)
{
  AObject->IncludeObjectStyle(osDirectDraw);
  AObject->IncludeObjectStyle(osIgnoreDepthBuffer);
  AObject->IncludeObjectStyle(osNoVisibilityCulling);
}

}  // namespace

const TMetaClass& TXStretchBrush::StaticClass()
{
  static const TMetaClass M("TXStretchBrush", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXStretchBrush>(), {});
  return M;
}

TXStretchBrush::TXStretchBrush(TComponent* AOwner)
    : TQVRBaseSceneObject(AOwner), FBorder(std::make_unique<TQVRLineBase>(nullptr)),
      FArrow(std::make_unique<TXArrowBrush>(nullptr)), FTargetArrow(std::make_unique<TXArrowBrush>(nullptr))
{
  StretchOverlayStyles(this);
  Direction()->SetVector(0, 0, 1);
  Position()->SetY(0);
  FBorder->LineColor()->Initialize({1, 1, 1, 1});
}

TXStretchBrush::~TXStretchBrush() = default;

// ---- showing

void TXStretchBrush::ShowBrush()
{
  // FFadeLeft needs no reset here: FadeFactor ignores it while FFading is off, and HideBrush sets
  // it anew for the next fade.
  SetVisible(true);
  FFading = false;
}

// A fade starts only for a visible brush that is not fading yet and has a positive fade time.
// Every other call hides at once, so a second call during a fade ends it.
void TXStretchBrush::HideBrush(bool AImmediately)
{
  if (!AImmediately && Visible() && !FFading && FFadeTime > 0) {
    FFadeLeft = FFadeTime;
    FFading = true;
    return;
  }
  SetVisible(false);
  FFading = false;
}

// NaN and infinity become 0, as do negative values. Setting 0 during a fade hides the brush at
// once; otherwise FadeFactor would return 1 and the half-faded brush would show at full strength
// again.
void TXStretchBrush::SetFadeTime(Single AValue)
{
  FFadeTime = std::isfinite(AValue) ? std::max(AValue, 0.0f) : 0;
  if (FFadeTime == 0 && FFading)
    HideBrush(true);
}

Single TXStretchBrush::FadeFactor() const
{
  // With a fade time of 2 and 0.5 left, the factor is 0.25. The clamp matters when SetFadeTime
  // shortens the time during a fade: 1.5 left of a new time of 1 would give 1.5.
  return FFading && FFadeTime > 0 ? std::clamp(FFadeLeft / FFadeTime, 0.0f, 1.0f) : 1.0f;
}

void TXStretchBrush::Advance(const TQVRProgressTimes& ATimes)
{
  if (Visible() && FFading) {
    FFadeLeft -= Single(ATimes.DeltaTime);
    if (FFadeLeft < 0) {
      SetVisible(false);
      FFading = false;
    }
  }
  TQVRBaseSceneObject::Advance(ATimes);
}

void TXStretchBrush::SetStretchGroups(TXStretchGroupCollection* ACollection)
{
  // A nil or incomplete collection leaves nothing to draw, but UserRows keeps its last value.
  if (!ACollection || !ACollection->Completed) {
    Completed = false;
    Rows.clear();
    return;
  }
  // Must come before the copy, so that Rows receives what it reads. The brush then draws from its
  // own copy and shows later changes of the collection only after another call.
  ACollection->ReadAll();
  Rows = ACollection->Rows;
  Completed = ACollection->Completed;
  UserRows = ACollection->UserRows;
}

bool TXStretchBrush::GetDrawArrow() const { return FArrow->Visible(); }

void TXStretchBrush::SetDrawArrow(bool AValue) { FArrow->SetVisible(AValue); }

void TXStretchBrush::SetMaterialLibrary(TXMaterialLibraryInterface* AValue)
{
  FMaterialLibrary = AValue;
  FArrow->SetMaterialLibrary(AValue);
  FTargetArrow->SetMaterialLibrary(AValue);
  // Looks the unchanged name up again in the new library; without this FUnitPosMaterial would
  // still point to a material of the previous one.
  SetMatUnitPosName(FMatUnitPosName);
}

void TXStretchBrush::SetMatUnitPosName(const String& AValue)
{
  // The name is kept even when no material is found, so that it is still saved and a library set
  // later can resolve it. The material pointer is cached here and not looked up while drawing.
  FMatUnitPosName = AValue;
  FUnitPosMaterial = FMaterialLibrary && !AValue.empty() ? FMaterialLibrary->FindMaterial(AValue) : nullptr;
}

// ---- settings

void TXStretchBrush::LoadFromStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  // A key is read only when present; a missing "FadeTime" means no fade.
  const auto Float = [&](const char* AKey, Single& AValue) {
    // A value that is not finite is dropped and the current setting stays, which keeps NaN out of
    // the vertex arithmetic.
    if (AStruct->FindKey(AKey)) {
      const Single V = AStruct->GetFloatValue(AKey, AValue);
      AValue = std::isfinite(V) ? V : AValue;
    }
  };
  const auto Text = [&](const char* AKey, String& AValue) {
    if (AStruct->FindKey(AKey))
      AValue = AStruct->GetStringValue(AKey, AValue);
  };
  if (TQVRParserStruct* S = AStruct->FindKey("BorderSetup"))
    FBorder->LoadFromParserStruct(S);
  if (const TQVRParserStruct* S = AStruct->FindKey("ArrowSetup"))
    FArrow->LoadFromParser(S);
  Float("ArrowLength", ArrowLength);
  Float("ArrowOffset", ArrowOffset);
  String UnitPos = FMatUnitPosName;
  Text("MatUnitPosName", UnitPos);
  // Goes through the setter, not straight into the field, so that the cached material follows the
  // name.
  SetMatUnitPosName(UnitPos);
  Text("MatDefName", MatDefName);
  Text("StretchArrMoveName", StretchArrMoveName);
  Text("StretchArrAttackName", StretchArrAttackName);
  if (AStruct->FindKey("DrawBorder"))
    DrawBorder = AStruct->GetBoolValue("DrawBorder", DrawBorder);
  if (AStruct->FindKey("DrawArrow"))
    SetDrawArrow(AStruct->GetBoolValue("DrawArrow", GetDrawArrow()));
  Float("ArrowTestWidth", ArrowTestWidth);
  Float("ArrowTestHeight", ArrowTestHeight);
  // Starts from 0 and not from the current fade time. Loading settings without the key during a
  // fade therefore hides the brush at once, through SetFadeTime.
  Single Fade = 0;
  Float("FadeTime", Fade);
  SetFadeTime(Fade);
  Float("MinTargetAngle", MinTargetAngle);
  if (const TQVRParserStruct* S = AStruct->FindKey("TargetArrowSetup"))
    FTargetArrow->LoadFromParser(S);
  Float("TargetArrowLength", TargetArrowLength);
  Float("TargetArrowOffset", TargetArrowOffset);
}

void TXStretchBrush::SaveToStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  AStruct->SetBoolValue("DrawBorder", DrawBorder);
  AStruct->SetBoolValue("DrawArrow", GetDrawArrow());
  AStruct->SetFloatValue("ArrowLength", ArrowLength);
  AStruct->SetFloatValue("ArrowOffset", ArrowOffset);
  AStruct->SetValue("MatUnitPosName", FMatUnitPosName);
  AStruct->SetValue("MatDefName", MatDefName);
  AStruct->SetValue("StretchArrMoveName", StretchArrMoveName);
  AStruct->SetValue("StretchArrAttackName", StretchArrAttackName);
  AStruct->SetFloatValue("TargetArrowLength", TargetArrowLength);
  AStruct->SetFloatValue("TargetArrowOffset", TargetArrowOffset);
  AStruct->SetFloatValue("ArrowTestWidth", ArrowTestWidth);
  AStruct->SetFloatValue("ArrowTestHeight", ArrowTestHeight);
  // Must be written even when 0 or unchanged, because LoadFromStruct takes a missing key as no
  // fade, not as the current value.
  AStruct->SetFloatValue("FadeTime", FFadeTime);
  AStruct->SetFloatValue("MinTargetAngle", MinTargetAngle);
  FBorder->SaveToParserStruct(AStruct->ForceKey("BorderSetup"));
  FArrow->SaveToParser(AStruct->ForceKey("ArrowSetup"));
  FTargetArrow->SaveToParser(AStruct->ForceKey("TargetArrowSetup"));
}

namespace {

// The shared end of both loaders. Only the first section is read and its name is not checked; a
// failed load or a document without sections returns false before any setting changes.
bool StretchSettingsRead(TXStretchBrush& ABrush, TQVRParserEx& ADocument, bool ALoaded)
{
  if (!ALoaded || !ADocument.Section(0))
    return false;
  ABrush.LoadFromStruct(ADocument.Section(0));
  return true;
}

}  // namespace

bool TXStretchBrush::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  return StretchSettingsRead(*this, Document, Document.LoadFromFile(AFileName));
}

bool TXStretchBrush::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  return StretchSettingsRead(*this, Document, AStream && Document.LoadFromStream(AStream));
}

bool TXStretchBrush::SaveToFile(const String& AFileName)
{
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetName("StretchBrush");
  SaveToStruct(S);
  return Document.SaveToFile(AFileName);
}

bool TXStretchBrush::SaveToStream(TStream* AStream)
{
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetName("StretchBrush");
  SaveToStruct(S);
  return Document.SaveToStream(AStream);
}

// ---- drawing

TQVRLibMaterial* TXStretchBrush::RowMaterial(const TXStretchGroupInfo& ARow) const
{
  if (!FMaterialLibrary)
    return nullptr;
  // The group's own material index comes first, then the default name. A row without a group asks
  // with -1. When neither gives a material the result is null, and DrawGeometry then draws no fill
  // for the row.
  const Integer Index = ARow.Group ? ARow.Group->StretchMatIndex : -1;
  if (FMaterialLibrary->IsValidIndex(Index))
    return FMaterialLibrary->GetMaterial(Index);
  return MatDefName.empty() ? nullptr : FMaterialLibrary->FindMaterial(MatDefName);
}

// A row with Hit set lies flat at its HitHeight; other rows ask the height function point by
// point, with Z negated for its second coordinate. Without a function the ground is at 0.
Single TXStretchBrush::GroundHeight(const TXStretchGroupInfo& ARow, Single AX, Single AZ) const
{
  if (ARow.Hit)
    return ARow.HitHeight;
  Single H = 0;
  if (HeightFunction)
    HeightFunction(AX, -AZ, H);
  return H;
}

// AOrigin is the middle of the near edge and AHalf reaches from there to one side, so the patch is
// twice AHalf wide and ADepth deep. AU and AV are the texture repeats over the whole patch. ASteps
// must be above 0, as it is a divisor; more steps follow uneven ground more closely.
void TXStretchBrush::DrawGrid(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial, const TXStretchGroupInfo& ARow,
                              const TVector3f& AOrigin, const TVector3f& AHalf, const TVector3f& ADepth, Single AU,
                              Single AV, Single AAlpha, Integer ASteps)
{
  if (!AMaterial)
    return;
  const TVector4f C = AMaterial->Material()->FrontProperties()->Diffuse()->Color();
  const Single N = Single(ASteps);
  const auto Vertex = [&](Integer I, Integer J) {
    // I across (0..ASteps from -AHalf to +AHalf), J along (0..ASteps from the origin to the depth).
    TVector3f P = AddScaled(AddScaled(AOrigin, AHalf, 2 * Single(I) / N - 1), ADepth, Single(J) / N);
    // Replaces whatever height the caller's origin had, so callers only need a correct X and Z.
    P.Y = GroundHeight(ARow, P.X, P.Z);
    xglTexCoord2f(AU * Single(I) / N, AV * Single(J) / N);
    glVertex3f(P.X, P.Y, P.Z);
  };
  // A material may need several passes: Revert returns true while another one is due, and the
  // whole patch is drawn again for it. The blend and colour settings follow Apply in each pass so
  // that they take effect over the state it sets.
  do {
    AMaterial->Apply(ARci);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Chosen before GL_COLOR_MATERIAL is enabled, because from then on the current colour is
    // written into the tracked parameters. Tracking lets glColor4f change the opacity without
    // altering the shared library material.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    // The three opacities multiply: a diffuse alpha of 0.8, a queued footprint at 0.3 and a fade
    // at 0.5 give 0.12.
    glColor4f(C.X, C.Y, C.Z, C.W * AAlpha * FadeFactor());
    glNormal3f(0, 1, 0);
    for (Integer J = 0; J < ASteps; ++J) {
      glBegin(GL_TRIANGLE_STRIP);
      for (Integer I = 0; I <= ASteps; ++I) {
        Vertex(I, J);
        Vertex(I, J + 1);
      }
      glEnd();
    }
    glDisable(GL_COLOR_MATERIAL);
  } while (AMaterial->Revert(ARci));
}

// The row supplies only the material and the ground height. Place, size and heading come from the
// arguments, since a queued position can differ from the row in all of them. APoint is the middle
// of the edge from which the depth runs along the heading.
void TXStretchBrush::DrawFootprint(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow, Single AAlpha, Single ADepth,
                                   Single AWidth, Single AHeading, const TVector3f& APoint)
{
  TVector3f Across, Along;
  Vec3FromHeadingDeg(Across, AHeading + 90);
  Vec3FromHeadingDeg(Along, AHeading);
  DrawGrid(ARci, RowMaterial(ARow), ARow, APoint, group_math::Scale(Across, AWidth / 2), group_math::Scale(Along, ADepth), 1, 1, AAlpha);
}

void TXStretchBrush::DrawWallCells(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial, const TXStretchGroupInfo& ARow)
{
  if (!ARow.Group)
    return;
  for (TXGameObject* M : ARow.Group->GameObjects()) {
    const TXTrackPoint* T = M->TrackPoint();
    // UserRows selects which of the track point's two cells is shown. Members without a track
    // point or without that cell are skipped.
    const TXWallCellLink* Cell = T ? (UserRows ? T->FormationWallCell() : T->WallCell()) : nullptr;
    if (!Cell)
      continue;
    // A cell of no wall takes the row's axes and the default cell size.
    TVector3f Line = UnitXZ(ARow.HDir), Normal = UnitXZ(ARow.Front);
    Single Length = WallCellSize, Width = WallCellSize;
    if (Cell->GetCellShape(Line, Normal, Length, Width))
      Line = UnitXZ(Line), Normal = UnitXZ(Normal);
    const TVector3f P = Cell->GetCellPosition();
    // Starting half a width back along the normal centres the patch on the cell: a width of 2 runs
    // from -1 to +1. One step is enough for a single cell, so the ground height is taken at its
    // four corners only.
    DrawGrid(ARci, AMaterial, ARow, AddScaled(P, Normal, -Width / 2), group_math::Scale(Line, Length / 2),
             group_math::Scale(Normal, Width), 1, 1, 1, 1);
  }
}

void TXStretchBrush::DrawBorderLine(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow)
{
  const TVector3f H = group_math::Scale(ARow.HDir, ARow.Width / 2), G = group_math::Scale(ARow.Front, ARow.Depth);
  const TVector3f Corners[5] = {Sub(ARow.TrgPos, H), Add(ARow.TrgPos, H), Add(Add(ARow.TrgPos, H), G), Add(Sub(ARow.TrgPos, H), G),
                                Sub(ARow.TrgPos, H)};
  FBorder->SetupLineStyle(ARci);
  glBegin(GL_LINE_STRIP);
  // Each edge gives ten points, its start included and its end left to the next edge; the closing
  // corner follows after the loop, which makes 41 vertices. The points between the corners let the
  // line follow the ground: on an edge of 20 units there is one every 2.
  for (Integer S = 0; S < 4; ++S)
    for (Integer K = 0; K < 10; ++K) {
      TVector3f P = Lerp(Corners[S], Corners[S + 1], Single(K) / 10);
      P.Y = GroundHeight(ARow, P.X, P.Z);
      glVertex3f(P.X, P.Y, P.Z);
    }
  TVector3f P = Corners[4];
  P.Y = GroundHeight(ARow, P.X, P.Z);
  glVertex3f(P.X, P.Y, P.Z);
  glEnd();
  FBorder->RestoreLineStyle(ARci);
}

// The row must have a group, as it is used here unchecked; DrawGeometry skips rows without one.
void TXStretchBrush::DrawQueued(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow)
{
  const TXGroup* G = ARow.Group;
  const TXGameObjectsGrid& Grid = *G->GameObjectsGrid();
  const auto Lift = [&](TVector3f P) {
    if (ARow.Hit)
      P.Y = ARow.HitHeight;
    return P;
  };
  // The group's present target is drawn faintly, and only when the row lies elsewhere. Its width
  // is columns times MinX, so 4 columns at 1.5 give 6; its depth is the row count for those
  // columns times MinY.
  if (DistXZSquared(G->TargetPosition, ARow.TrgPos) > cFarEnoughSquared)
    DrawFootprint(ARci, ARow, cQueuedAlpha, Single(Grid.GetRowCountForCols(Grid.GridCols())) * G->MinY(),
                  Single(Grid.GridCols()) * G->MinX(), G->Angle, Lift(G->TargetPosition));
  const Integer N = G->GetTrackPositionCount();
  const auto Queued = [&](Integer K, Single AAlpha) {
    TVector3f P;
    Single A = 0;
    Integer Cols = 1;
    G->GetTrackPosition(K, P);
    G->GetTrackAngle(K, A);
    G->GetTrackCols(K, Cols);
    DrawFootprint(ARci, ARow, AAlpha, Single(Grid.GetRowCountForCols(Cols)) * G->MinY(), Single(Cols) * G->MinX(), A, Lift(P));
  };
  // Later positions are more opaque. With four queued positions the first three get 0.475, 0.65
  // and 0.825, and the last, handled below, gets 1.
  for (Integer K = 0; K + 1 < N; ++K)
    Queued(K, cQueuedAlpha + 0.7f * Single(K + 1) / Single(N));
  TVector3f Last;
  // The last position is left out when it coincides with the row, whose footprint DrawGeometry has
  // already drawn. Testing N first keeps the index from becoming -1 on an empty queue.
  if (N > 0 && G->GetTrackPosition(N - 1, Last) && DistXZSquared(Last, ARow.TrgPos) > cFarEnoughSquared)
    Queued(N - 1, 1);
}

// One arrow object serves all rows in turn, so everything that depends on the row or the fade is
// set again before each draw. DrawMoveArrow must set the material name before calling this.
void TXStretchBrush::RenderArrow(TQVRRenderContextInfo& ARci, TXArrowBrush* AArrow, const TVector3f& AStart,
                                 const TVector3f& AEnd, const TXStretchGroupInfo& ARow)
{
  AArrow->StartPosition()->SetPoint(AStart.X, AStart.Y, AStart.Z);
  AArrow->EndPosition()->SetPoint(AEnd.X, AEnd.Y, AEnd.Z);
  AArrow->DirectionStart()->SetPoint(AStart.X, AStart.Y, AStart.Z);
  AArrow->DirectionEnd()->SetPoint(AEnd.X, AEnd.Y, AEnd.Z);
  AArrow->Intersected = ARow.Hit;
  AArrow->ZOffset = ARow.HitHeight;
  AArrow->BlendMode = FFading;
  AArrow->Blend = FadeFactor();
  AArrow->OnGetLineNode = HeightFunction;
  AArrow->DrawGeometry(ARci);
  ++FArrowsDrawn;
}

void TXStretchBrush::DrawMoveArrow(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow)
{
  String Material = StretchArrMoveName;
  // The search for enemies runs only when both test sizes are positive; otherwise the arrow keeps
  // the move material. One object of an enemy player in the area is enough to switch it, and
  // objects without a player do not count.
  if (ArrowTestWidth > 0 && ArrowTestHeight > 0 && ARow.Group) {
    TXGroup* G = ARow.Group;
    G->FindNearestObjectsInArea(ARow.TrgPos.X, ARow.TrgPos.Z, ArrowTestHeight, ArrowTestWidth);
    const TXPlayer* Own = G->GetPlayer();
    for (Integer I = 0; I < G->GetNearestObjectCount(); ++I) {
      const TXPlayer* P = G->GetNearestObject(I)->Player();
      if (Own && P && Own->IsEnemyPlayer(P)) {
        Material = StretchArrAttackName;
        break;
      }
    }
    // The search result is kept in the group, so it is cleared after use and does not linger there
    // after drawing.
    G->ClearNearestObjects();
  }
  FArrow->SetMaterialName(Material);
  // The arrow points away from the footprint, which extends along +Front. With an offset of 1 and
  // a length of 5 it runs from 1 to 6 units from the row's target.
  RenderArrow(ARci, FArrow.get(), AddScaled(ARow.TrgPos, ARow.Front, -ArrowOffset),
              AddScaled(ARow.TrgPos, ARow.Front, -(ArrowLength + ArrowOffset)), ARow);
}

// Draws arrows along each row's way from its centre to its target, ending short of the target.
// With a length of 4 and an offset of 1, an arrow starts 5 units before the target and ends 1 unit
// before it.
void TXStretchBrush::DrawTargetArrows(TQVRRenderContextInfo& ARci)
{
  const Single MinCos = std::cos(MinTargetAngle * cGroupPi / 180);
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TXStretchGroupInfo& R = Rows[I];
    const TVector3f D = UnitXZ(Sub(R.TrgPos, R.Center));
    bool Skip = false;
    // Leaves out a row whose direction is too close to that of an earlier row; a larger cosine
    // means a smaller angle. At 30 degrees the limit is about 0.866, so directions 20 degrees
    // apart, with 0.94, give one arrow. Earlier rows count even when they were skipped themselves,
    // and an angle of 0 turns the test off.
    if (MinTargetAngle > 0)
      for (size_t J = 0; J < I && !Skip; ++J)
        Skip = Dot(D, UnitXZ(Sub(Rows[J].TrgPos, Rows[J].Center))) > MinCos;
    if (Skip)
      continue;
    RenderArrow(ARci, FTargetArrow.get(), AddScaled(R.TrgPos, D, -(TargetArrowLength + TargetArrowOffset)),
                AddScaled(R.TrgPos, D, -TargetArrowOffset), R);
  }
}

void TXStretchBrush::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // Reset before the early return, so that the count is 0 after a call that draws nothing, such as
  // a picking pass.
  FArrowsDrawn = 0;
  if (ARci.DrawState == dsPicking || !FMaterialLibrary || !Completed)
    return;
  if (TargetMode) {
    DrawTargetArrows(ARci);
    return;
  }
  for (const TXStretchGroupInfo& R : Rows) {
    if (!R.Group)
      continue;
    const bool Static = R.Group->GameObjectsGrid()->Static;
    const TVector3f H = group_math::Scale(R.HDir, R.Width / 2), G = group_math::Scale(R.Front, R.Depth);
    if (TQVRLibMaterial* M = RowMaterial(R)) {
      if (R.WallMode)
        DrawWallCells(ARci, M, R);
      else
        DrawGrid(ARci, M, R, R.TrgPos, H, G, 1, 1, 1);
      if (FUnitPosMaterial) {
        // The unit-position material goes over the row's fill and needs that fill's material to
        // exist. Its texture repeats once per place, so 6 columns and 3 stretch rows give 6 by 3
        // tiles; a static grid gets a single tile.
        if (R.WallMode)
          DrawWallCells(ARci, FUnitPosMaterial, R);
        else
          DrawGrid(ARci, FUnitPosMaterial, R, R.TrgPos, H, G, Static ? 1 : Single(R.Cols), Static ? 1 : Single(R.StretchRows), 1);
      }
    }
    if (RenderAddMode) {
      FArrow->SetMaterialName(StretchArrMoveName);
      DrawQueued(ARci, R);
    }
    // Rows in wall mode end here: they show their cells and queued positions, but no border and no
    // move arrow.
    if (R.WallMode)
      continue;
    if (DrawBorder)
      DrawBorderLine(ARci, R);
    if (GetDrawArrow())
      DrawMoveArrow(ARci, R);
  }
}
