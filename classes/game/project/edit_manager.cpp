// edit_manager.cpp - the edit-mode interaction manager.
#include "game/project/edit_manager.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/world.h"
#include "game/players/players.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/generator/map_generator.h"
#include "game/gui/cursors.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "game/generator/wall_constructor.h"
#include "game/players/player.h"
#include "game/project/resource.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/pattern_mask.h"
#include "qvrbase/core/vector_ops.h"
#include "game/render/render.h"
#include "qvrbase/core/geometry.h"
#include "rtl/random.h"

using namespace XVecOps;

namespace {

// ResetInput gives this value both to BrushInfo, the tool's setting, and to FTileBrush, the
// pending request, so the two agree after a reset.
constexpr TXPaintBrush EditTileReset{0, 0, 0, 0, 2, 0, 0, 0};

// Where the line from AStart along ADirection meets the plane through APoint with normal ANormal.
bool EditLineMeetsPlane(const TVector3f& AStart, const TVector3f& ADirection, const TVector3f& APoint,
                        const TVector3f& ANormal, TVector3f& AOut)
{
  // The plane is stored as normal and offset: a normal of (0, 1, 0) through (5, 3, 2) gives (0, 1,
  // 0, -3), which is the level y = 3.
  const TVector4f Plane{ANormal.X, ANormal.Y, ANormal.Z, -Dot(ANormal, APoint)};
  // Only a single meeting point counts. For a line parallel to the plane the result is false, and
  // DragStep then leaves the object where it is for that frame.
  return LinePlaneIntersect3(AStart, ADirection, Plane, &AOut) == 1;
}

} // namespace

// FPickedObjects has to exist before ResetInput runs, because the reset ends by clearing it.
TXEditManager::TXEditManager(TXProject* AProject)
  : FProject(AProject), FPickedObjects(std::make_unique<TXPickedObjects>(AProject, nullptr))
{
  ResetInput();
}

// Defined here because deleting the owned TXPickedObjects needs its full type, which this file
// includes.
TXEditManager::~TXEditManager() = default;

void TXEditManager::SetPickSource(TXPickSource* ASource) { FPickedObjects->SetSource(ASource); }

TXTerrain* TXEditManager::Terrain() const { return FProject ? FProject->Terrain() : nullptr; }

// Drops every pending request and puts the tools back to their defaults. It tolerates a null
// project or render tree, since the constructor calls it too.
void TXEditManager::ResetInput()
{
  InputState.Clear();
  FShiftState = TShiftState();
  FSelectStartX = FSelectStartY = FSelectEndX = FSelectEndY = 0;
  FSelectionState = 0;
  if (TXSelectionBrush* B = FProject && FProject->RenderTree() ? FProject->RenderTree()->SelectionBrush() : nullptr)
    B->Reset();
  FTargetRequestX = FTargetRequestZ = FTargetHeightRequest = FRotateRequestX = FRotateRequestY = 0;
  // The zoom request multiplies the camera's distance, so its neutral value is 1, not 0.
  FDistanceFactorRequest = 1;
  FObjectBrush = TXBrushGameObject();
  FTileBrush = EditTileReset;
  FTileFirst = true;
  FHeightKind = FHeightRadius = 0;
  FHeightStrength = 0;
  FHeightKeep = true;
  CollisionTag = 99;
  CollisionRadius = 1;
  CollisionRound = true;
  Tool = mbtNone;
  FFirstStroke = true;
  // False until MouseMove sees a state with no button or key down, which arms the next press as a
  // new stroke.
  FNewStroke = false;
  Changed = false;
  BrushInfo = EditTileReset;
  HeightBrushKind = 0;
  BrushStrength = 0.01f;
  AimOnDrag = false;
  FDragState = 0;
  FPickedObjects->Clear();
}

// Finds the brush by name in the render tree on each call and creates it on first use, so no
// pointer is kept here that could outlast the tree. Returns null without a tree, and callers must
// check for that.
TXEditorBrush* TXEditManager::GetEditorBrush()
{
  TXRenderTree* Tree = FProject ? FProject->RenderTree() : nullptr;
  if (!Tree)
    return nullptr;
  if (auto* Found = dynamic_cast<TXEditorBrush*>(Tree->FindChild("editorbrush", false)))
    return Found;
  TQVRBaseSceneObject* Parent = Tree->OutShaderRender() ? static_cast<TQVRBaseSceneObject*>(Tree->OutShaderRender()) : Tree;
  auto* Brush = Parent->AddNewChild<TXEditorBrush>();
  // Must match the name searched for above; otherwise each call would add another brush.
  Brush->SetName("editorbrush");
  Brush->GroupMode = true;
  Brush->WorldAxes = false;
  Brush->ShowBox = true;
  Brush->ManipulationKind = 1;
  // A game object whose space-partition entry keeps a box of its own (the custom box it is listed by).
  Brush->OnGetGroundRect = [](TQVRBaseSceneObject* AObject, TAABB& ABox) {
    const auto* Game = dynamic_cast<const TXGameObject*>(AObject);
    const TXSpaceChild* Child = Game ? Game->SpaceChild() : nullptr;
    if (!Child || !Child->CollisionUseCustAABBinSP())
      return false;
    ABox = Child->CollisionCustomBox();
    return true;
  };
  // The callback captures the project pointer, not this manager, because the brush belongs to the
  // render tree and may outlive the manager.
  TXProject* Project = FProject;
  Brush->RenderSelection = [Project](TQVRRenderContextInfo& ARci, TQVRBaseSceneObject* AObject) {
    if (auto* Object = dynamic_cast<TXGameObject*>(AObject))
      Object->RenderSelection(ARci, ARci.RCI.FarClippingDistance,
                              [Project](Single AX, Single AZ) { return Project->TerrainHeightAt(AX, AZ); });
  };
  return Brush;
}

// Needs a project, but copes without a viewer, cursor layer, camera or brush. LeaveEditMode
// reverses only the editor brush part; the cursor and camera settings made here stay.
void TXEditManager::EnterEditMode()
{
  if (TXViewer* Viewer = FProject->Viewer())
    Viewer->SetCursor(0);
  if (TXCursorLayer* Layer = FProject->RenderTree() ? FProject->RenderTree()->CursorLayer() : nullptr)
    Layer->SetCursorIndex(0);
  if (TXCamera* Camera = FProject->Camera()) {
    Camera->RestrictToMap(FProject->MapWidth(), FProject->MapHeight());
    Camera->SetAllowElasticMode(false);
    Camera->EnableProgress = true;
    Camera->SetBounded(false);
    Camera->DynamicFocalLength = false;
    Camera->DynamicDOF = false;
  }
  if (TXEditorBrush* Brush = GetEditorBrush()) {
    Brush->Clear();
    Brush->SetVisible(true);
  }
}

void TXEditManager::LeaveEditMode()
{
  if (TXEditorBrush* Brush = GetEditorBrush()) {
    Brush->Clear();
    Brush->SetVisible(false);
  }
}

// Hands the picked objects to the editor brush, the last picked first and null entries skipped.
// Call it after a change to the picks, as the brush gets its own list and not a view of
// FPickedObjects.
void TXEditManager::UpdateBrushSelection()
{
  TXEditorBrush* Brush = GetEditorBrush();
  if (!Brush)
    return;
  std::vector<TQVRBaseSceneObject*> Objects;
  Objects.reserve(size_t(FPickedObjects->GetCount()));
  for (int I = FPickedObjects->GetCount() - 1; I >= 0; --I)
    if (TQVRBaseSceneObject* Object = FPickedObjects->GetItem(I))
      Objects.push_back(Object);
  Brush->SetObjects(Objects);
}

// Makes the next selection rectangle an area pick: AdvanceRequests calls the callback when the
// rectangle is finished, and ApplySelection leaves the picked objects alone meanwhile. An empty
// callback is ignored and the current tool stays.
void TXEditManager::StartAreaPick(std::function<void(TXEditManager*)> ACallback)
{
  if (!ACallback)
    return;
  Tool = mbtArea;
  FAreaPickCallback = std::move(ACallback);
}

void TXEditManager::SetObjectBrush(const TXBrushGameObject& AValue)
{
  FObjectBrush = AValue;
  Tool = mbtGameObject;
}

// Queues one dab for the next Advance. The tool settings are copied with it, so changing them
// before that frame does not alter the dab, and a second request in the same frame replaces the
// first.
void TXEditManager::RequestHeightBrush(Single AX, Single AZ)
{
  InputState.Include(11);
  // Rounds to the nearest cell, halves away from zero: 12.4 becomes 12, 12.5 becomes 13 and -0.5
  // becomes -1.
  FHeightCellX = Integer(std::lround(AX));
  FHeightCellZ = Integer(std::lround(AZ));
  FHeightKind = HeightBrushKind;
  FHeightStrength = BrushStrength;
  FHeightRound = BrushInfo.round != 0;
  FHeightRadius = BrushInfo.size;
}

void TXEditManager::RequestTilePaint(Single AX, Single AZ)
{
  InputState.Include(10);
  FTileBrush = BrushInfo;
  FTilePaintX = AX;
  FTilePaintZ = AZ;
}

void TXEditManager::RequestCollisionTags(Single AX, Single AZ)
{
  InputState.Include(13);
  FCollisionPoint = {AX, 0, AZ};
  // Mode 1 writes the chosen tag; any other mode writes 0, which is how mode 2 erases.
  FCollisionTagRequest = CollisionMode == 1 ? CollisionTag : 0;
  FCollisionRadiusRequest = CollisionRadius;
  FCollisionRoundRequest = CollisionRound;
}

// Point, radius and shape are copied here, but ApplyPatternMask reads PatternMaskMode itself when
// the frame comes.
void TXEditManager::RequestPatternMask(Single AX, Single AZ)
{
  InputState.Include(15);
  FPatternMaskPoint = {AX, 0, AZ};
  FPatternMaskRadiusRequest = PatternMaskRadius;
  FPatternMaskRoundRequest = PatternMaskRound;
}

// Sets the brush and also queues a dab at the point, without the mode check that MouseMove makes.
void TXEditManager::SetCollisionBrush(SmallInt ATag, bool ARound, Single ARadius, Single AX, Single AZ)
{
  CollisionTag = ATag;
  CollisionRound = ARound;
  CollisionRadius = ARadius;
  RequestCollisionTags(AX, AZ);
}

void TXEditManager::SetPatternMaskBrush(bool ARound, Single ARadius, Single AX, Single AZ)
{
  PatternMaskRound = ARound;
  PatternMaskRadius = ARadius;
  RequestPatternMask(AX, AZ);
}

void TXEditManager::DestroyPicked() { FPickedObjects->DestroyPicked(); }

// ---- input ----

void TXEditManager::EndSelectionRect(Integer AX, Integer AY)
{
  // FSelectionState runs 0 idle, 1 just pressed, 2 being dragged, 3 released. Mouse events set 1
  // and 3 and AdvanceRequests does the other steps, so a call with no rectangle open must change
  // nothing.
  if (FSelectionState == 0)
    return;
  FSelectEndX = AX;
  FSelectEndY = AY;
  FSelectionState = 3;
}

// All mouse button and move events come through here. The checks are in order of priority: a
// running handle drag, grabbing a handle, Ctrl-dragging the picks, the camera buttons, and last
// the current tool. Nearly all of them just record a request for AdvanceRequests; the first stamp
// of a texture stroke is painted at once.
void TXEditManager::MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY)
{
  (void)ASender;
  // The earlier state shows whether the left button has just gone down, so a stroke already under
  // way that crosses a handle does not grab it.
  const TShiftState Previous = FShiftState;
  FShiftState = AShift;
  if (AShift.Empty())
    FFirstStroke = FNewStroke = true;
  // World Z is the negated MouseRayZ: 7 there is -7 here. The height and texture tools below pass
  // MouseRayZ as it is, so the two forms must not be mixed.
  const TVector3f Ground{FProject->MouseRayX(), 0, -FProject->MouseRayZ()};
  const TVector3f RayPoint{FProject->MouseRayX(), FProject->MouseRayY(), -FProject->MouseRayZ()};
  const bool Left = AShift.Contains(ssLeft);
  TXEditorBrush* Brush = GetEditorBrush();

  // While a handle is held every event belongs to the drag, and no tool or camera request is made.
  if (InputState.Has(1)) {
    FDragMouseX = AX;
    FDragMouseY = AY;
    FDragRayPoint = RayPoint;
    if (!Left) {
      if (Brush)
        Brush->HitTest(AX, AY);
      // Marks the release only. Bit 1 stays set until AdvanceRequests has ended the drag, so
      // events before that frame still land in this branch.
      FDragState = 3;
    }
    return;
  }
  // HitTest stands first so that it also runs on plain hovering and keeps the brush's hit current;
  // moved behind the button tests it would run on presses alone.
  if (Brush && Brush->HitTest(AX, AY) && Left && !Previous.Contains(ssLeft)) {
    InputState.Include(1);
    FDragHit = Brush->Hit();
    FDragState = 1;
    FDragMouseX = AX;
    FDragMouseY = AY;
    FDragRayPoint = RayPoint;
    // DragStep adds this back so that the object does not jump to the cursor: a handle centred at
    // X 10 and grabbed at 10.5 keeps an offset of -0.5.
    FHandleOffset = FDragHit.HitCentre - FDragHit.HitPoint;
    return;
  }

  if (AShift.Contains(ssCtrl) && Left && !InputState.Has(2)) {
    // Why the copy: the aim request of the editor's rotate commands must survive the reset.
    const bool Aim = AimOnDrag;
    AimOnDrag = false;
    if (TQVRBaseSceneObject* Last = FPickedObjects->GetItem(FPickedObjects->GetCount() - 1);
        Last && (dynamic_cast<TXGameObject*>(Last) || dynamic_cast<TXDecal*>(Last))) {
      FMovePoint = Ground;
      const TVector4f P = Last->GetWorldPosition();
      // Half the remaining gap is covered per move, so the picks glide to the cursor: a gap of 8
      // shrinks to 4, then 2, then 1. The last picked object sets the offset and the others get
      // the same one, which keeps their arrangement.
      FMoveOffsetX = (FMovePoint.X - P.X) / 2;
      FMoveOffsetZ = (FMovePoint.Z - P.Z) / 2;
      // Bit 9 turns the picks towards FMovePoint, bit 8 shifts them by the offset.
      InputState.Include(Aim ? 9 : 8);
    }
    return;
  }
  // There is no return here, so middle and right held together both rotate and move the camera.
  // With middle alone, the later check for this button keeps the tool from firing.
  if (AShift.Contains(ssMiddle)) {
    InputState.Include(6);
    // Halved here and again in AdvanceRequests, so a mouse delta of 40 becomes 20 and turns the
    // camera by 10.
    FRotateRequestX = Single(FProject->NavigationDeltaX()) * 0.5f;
    FRotateRequestY = Single(FProject->NavigationDeltaY()) * 0.5f;
  }
  if (AShift.Contains(ssRight)) {
    EndSelectionRect(AX, AY);
    TXCamera* Camera = FProject->Camera();
    if (Camera && !Left) {
      InputState.Include(3);
      const TVector4f& G = FProject->MouseGroundPoint();
      const TVector4f& P = FProject->PrevMouseGroundPoint();
      FTargetRequestX = Camera->TargetX() + (G.X - P.X);
      // The camera's TargetY is the ground's Z axis, and its TargetZ is the height.
      FTargetRequestZ = Camera->TargetY() + (G.Z - P.Z);
    } else if (Camera) {
      InputState.Include(4);
      // Ten pixels make one unit: moving the mouse from Y 200 up to 170 raises the target by 3.
      FTargetHeightRequest = Camera->TargetZ() + Single(FProject->PrevMouseY() - FProject->MouseY()) / 10;
    }
    return;
  }
  if (AShift.Contains(ssMiddle))
    return;
  if (!Left) {
    // With the left button up, an open rectangle is finished here; this is how a release reaches
    // the selection.
    EndSelectionRect(AX, AY);
    return;
  }
  switch (Tool) {
  case mbtHeight:
    if (HeightBrushKind >= 1 && HeightBrushKind <= 5) {
      RequestHeightBrush(FProject->MouseRayX(), FProject->MouseRayZ());
      if (HeightBrushKind == 4) {
        // The plateau brush gets false for the first event of a stroke and true for the later
        // ones, until all buttons and keys are up again.
        FHeightKeep = !FFirstStroke;
        FFirstStroke = false;
      }
      Changed = true;
    }
    break;
  case mbtTexture:
    RequestTilePaint(FProject->MouseRayX(), FProject->MouseRayZ());
    if (FNewStroke) {
      if (TXTerrain* T = Terrain()) {
        // The first stamp works on a copy, which then becomes the pending brush, so BrushInfo
        // keeps the settings as chosen.
        TXPaintBrush B = BrushInfo;
        T->Paint(B, false, FProject->MouseRayX(), FProject->MouseRayZ());
        FTileBrush = B;
      }
      FNewStroke = false;
      Changed = true;
    }
    break;
  case mbtGameObject:
    // Objects are dropped only when the cursor is more than 0.5 from the last drop, or a resting
    // mouse would pile them up on one spot. A new click within that distance also adds nothing.
    if (Length(Ground - FDropPoint) > 0.5f) {
      FObjectBrush.DropPoint = Ground;
      FDropPoint = Ground;
      InputState.Include(7);
      Changed = true;
    }
    break;
  case mbtDecal:
    InputState.Include(12);
    FDecalRequest = DecalBrush.DecalName;
    FDecalPoint = Ground;
    break;
  case mbtCollision:
    if (CollisionMode == 1 || CollisionMode == 2)
      RequestCollisionTags(Ground.X, Ground.Z);
    break;
  case mbtPattern:
    InputState.Include(14);
    FPatternRequest = PatternName;
    FPatternPoint = Ground;
    break;
  case mbtPatternMask:
    if (PatternMaskMode >= 1 && PatternMaskMode <= 3)
      RequestPatternMask(Ground.X, Ground.Z);
    break;
  case mbtNone:
  case mbtConstructor:
  case mbtArea:
    // State 1 ignores further moves until AdvanceRequests has shown the rectangle and gone to 2.
    // The corners are kept in screen pixels; the ground point is taken once, at the press.
    if (FSelectionState == 2) {
      FSelectEndX = AX;
      FSelectEndY = AY;
    } else if (FSelectionState == 0) {
      FSelectStartX = FSelectEndX = AX;
      FSelectStartY = FSelectEndY = AY;
      FSelectStartPoint = FSelectEndPoint = Ground;
      FSelectionState = 1;
      InputState.Include(2);
    }
    break;
  default:
    break;
  }
}

// MouseMove works out the press from AShift, which must already include the new button; AButton is
// not used.
void TXEditManager::MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  (void)AButton;
  MouseMove(ASender, AShift, AX, AY);
}

// As for the press, AShift must no longer contain the released button, or the drag or rectangle
// would stay open.
void TXEditManager::MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  (void)AButton;
  MouseMove(ASender, AShift, AX, AY);
}

void TXEditManager::MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos,
                               bool& AHandled)
{
  (void)ASender, (void)AMousePos, (void)AHandled;
  // One notch of 120 gives -1: the distance is multiplied by 1.1 to the power -1, about 0.91, or
  // with Shift or Ctrl the target drops by 0.1. Turning back gives 1.1 and a rise of 0.1.
  const Single D = -Single(AWheelDelta) / 120;
  if (AShift.Contains(ssShift) || AShift.Contains(ssCtrl)) {
    if (TXCamera* Camera = FProject->Camera()) {
      InputState.Include(4);
      FTargetHeightRequest = Camera->TargetZ() + D * 0.1f;
    }
  } else {
    InputState.Include(5);
    FDistanceFactorRequest = std::pow(1.1f, D);
  }
}

// ---- the frame step ----

void TXEditManager::DragStep()
{
  // Works from the ray point and hit that MouseMove stored, and moves or turns the object relative
  // to the grab. It returns without a change when the ray gives no usable point.
  TXEditorBrush* Brush = GetEditorBrush();
  TXCamera* Camera = FProject->Camera();
  if (!Brush || !Camera)
    return;
  const TVector3f Eye = Affine(Camera->GetWorldPosition());
  const TVector3f View = Normal(FDragRayPoint - Eye);
  const TVector3f& C = FDragHit.HitCentre;
  const TVector3f Axes[3] = {FDragHit.HitAxisX, FDragHit.HitAxisY, FDragHit.HitAxisZ};
  const Byte Bits = FDragHit.HitAxes;
  // HitAxes is a bit mask, 1 for X, 2 for Y and 4 for Z. One is the index of a lone axis, so 4
  // gives 2, and is -1 for combinations such as 5.
  const int One = Bits == 1 ? 0 : Bits == 2 ? 1 : Bits == 4 ? 2 : -1;
  if (FDragHit.HitKind == 2 && One >= 0) {
    const TVector3f& Axis = Axes[One];
    TVector3f P;
    if (!EditLineMeetsPlane(Eye, View, C, Axis, P))
      return;
    // Both vectors run from a point on the handle to the centre, now and at the grab, so the angle
    // between them is the whole turn since the grab and not one frame's share.
    const TVector3f U = Normal(C - P), V = Normal(FHandleOffset);
    // Rounding can take the dot product slightly past 1, where acos gives no number; hence the
    // clamp.
    Single Angle = std::acos(std::clamp(Dot(U, V), -1.f, 1.f));
    // acos covers only half a turn. The cross product tells the side, so 30 degrees on the
    // negative side becomes 330.
    if (Dot(Cross(U, V), Axis) < 0)
      Angle = 2 * Single(M_PI) - Angle;
    Brush->RotateBy(FDragHit, Axis, Angle);
    return;
  }
  if (FDragHit.HitKind != 1)
    return;
  TVector3f Point, Offset = FHandleOffset;
  if (Bits == 3 || Bits == 5 || Bits == 6) {
    // A two-axis handle moves in the plane of its axes, so the normal is the third one: 3 (X and
    // Y) takes Z, 5 takes Y and 6 takes X.
    const TVector3f& Normal = Bits == 3 ? Axes[2] : Bits == 5 ? Axes[1] : Axes[0];
    if (!EditLineMeetsPlane(Eye, View, C, Normal, Point))
      return;
  } else if (Bits == 7)
    Point = FDragRayPoint;
  else if (One >= 0) {
    const TVector3f& Moving = Axes[One];
    const int A = (One + 1) % 3, B = (One + 2) % 3;
    const Single DA = std::abs(Dot(Axes[A], View)), DB = std::abs(Dot(Axes[B], View));
    // On a tie Y for the X and Z handles, X for the Y handle.
    const int Tie = One == 1 ? 0 : 1;
    // Of the two other axes, takes the one more nearly square to the view, since it spans the
    // steadier plane with the ray. With View (0, -0.8, -0.6) and the X handle, Y scores 0.8 and Z
    // 0.6, so Z is used.
    const int Other = DA < DB ? A : DB < DA ? B : Tie;
    // N is the normal of the plane that holds both the ray and the helper axis; the new point is
    // where the handle's axis through C crosses that plane.
    const TVector3f N = Cross(FDragRayPoint - Eye, Axes[Other]);
    const Single Den = Dot(N, Moving);
    // Here the handle's axis lies in that plane, as when looking straight along it, and the
    // division below would blow up.
    if (std::abs(Den) < 1e-12f)
      return;
    Point = C + Moving * (Dot(N, Eye - C) / Den);
    // Keeps just the part of the grab offset along the axis, so the object cannot slip sideways:
    // on X, (0.3, 0.1, 0) becomes (0.3, 0, 0).
    Offset = Moving * Dot(FHandleOffset, Moving);
  } else
    return;
  Brush->MoveTo(FDragHit, Point + Offset);
}

void TXEditManager::UpdateSelectionRect()
{
  // Both corners are projected again from screen pixels on each call, so the rectangle stays fixed
  // on the screen and not on the ground if the camera moves.
  const TVector3f A = FProject->ScreenToTerrainPoint(FSelectStartX, FSelectStartY);
  const TVector3f B = FProject->ScreenToTerrainPoint(FSelectEndX, FSelectEndY);
  TXRenderTree* Tree = FProject->RenderTree();
  if (TXSelectionBrush* Brush = Tree ? Tree->SelectionBrush() : nullptr)
    Brush->SetWorldRect(A.X, A.Z, B.X, B.Z);
  // The pattern mask's corners follow each selection rectangle, whatever the tool.
  if (TXPatternMask* Mask = Tree ? Tree->PatternMask() : nullptr) {
    Mask->Corner1 = {A.X, 0, A.Z};
    Mask->Corner2 = {B.X, 0, B.Z};
  }
}

void TXEditManager::ApplySelection()
{
  if (Tool == mbtArea)
    return;
  const TVector3f A = FProject->ScreenToTerrainPoint(FSelectStartX, FSelectStartY);
  const TVector3f B = FProject->ScreenToTerrainPoint(FSelectEndX, FSelectEndY);
  // The corners come in drag order, so they are sorted first: dragging from X 9 to X 4 picks 4 to
  // 9.
  FPickedObjects->PickInRect(true, std::min(A.X, B.X), std::min(A.Z, B.Z), std::max(A.X, B.X), std::max(A.Z, B.Z));
  // SelectionEvent gets 2 for each update while selecting and 3 once when the rectangle is done.
  if (SelectionEvent)
    SelectionEvent(this, 2);
  UpdateBrushSelection();
}

void TXEditManager::PlaceObjects()
{
  // Only a player of the project's list: the brush may outlive the player it was set up with.
  TXPlayer* Player = FObjectBrush.Player;
  if (!Player || !FProject->Players() || FProject->Players()->IndexOfPlayer(Player) < 0)
    return;
  for (Integer I = 0; I < ObjectCount; ++I) {
    TVector3f At = FObjectBrush.DropPoint;
    // The first object lands exactly on the drop point. The rest scatter around it in a square:
    // with RandomFloat in 0 to 1 and a spread of 4, up to 2 either way on X and Z.
    if (I > 0) {
      At.X += (RandomFloat() - 0.5f) * ObjectSpread;
      At.Z += (RandomFloat() - 0.5f) * ObjectSpread;
    }
    if (TXGameObject* O = Player->CreateGameObject(FObjectBrush.RaceName, FObjectBrush.BaseName, At, FObjectBrush.Properties))
      FPickedObjects->Pick(O);
  }
  UpdateBrushSelection();
}

void TXEditManager::ApplyHeightBrush()
{
  TXTerrain* T = Terrain();
  if (!T)
    return;
  // Uses the values copied by RequestHeightBrush. A kind outside 1 to 5 does nothing.
  switch (FHeightKind) {
  case 1: T->RaiseBrush(FHeightCellX, FHeightCellZ, FHeightStrength, FHeightRadius, FHeightRound); break;
  case 2: T->LowerBrush(FHeightCellX, FHeightCellZ, FHeightStrength, FHeightRadius, FHeightRound); break;
  case 3: T->SmoothBrush(FHeightCellX, FHeightCellZ, FHeightRadius, FHeightRound); break;
  case 4: T->PlateauBrush(FHeightCellX, FHeightCellZ, FHeightKeep, FHeightRadius, FHeightRound); break;
  // The random brush takes strength on a scale 100 times larger: the default 0.01 is passed as 1.
  case 5: T->RandomHeightBrush(FHeightCellX, FHeightCellZ, FHeightStrength * 100, FHeightRadius, FHeightRound); break;
  default: break;
  }
}

void TXEditManager::ApplyCollisionTags()
{
  TXWorld* World = FProject->Map() ? FProject->Map()->World() : nullptr;
  if (!World)
    return;
  const TXCellPoint Cell = World->WorldToCell(FCollisionPoint);
  const Single Radius = FCollisionRadiusRequest;
  const Integer R = Integer(std::lround(Radius));
  for (Integer DY = -R; DY <= R; ++DY)
    for (Integer DX = -R; DX <= R; ++DX) {
      // The comparison is strict and uses the unrounded radius. A round radius of 1 tags just the
      // centre cell, and 1.5 scans 2 cells each way and keeps the 3 by 3 block; a square radius of
      // 1 also gives 3 by 3.
      if (FCollisionRoundRequest && !(Single(DY * DY + DX * DX) < Radius * Radius))
        continue;
      // The world skips cells outside its grid.
      World->SetCellTag(Cell.Y + DY, Cell.X + DX, FCollisionTagRequest);
    }
}

void TXEditManager::ApplyPatternMask()
{
  TXPatternMask* Mask = FProject->RenderTree() ? FProject->RenderTree()->PatternMask() : nullptr;
  if (!Mask)
    return;
  // Filling starts from the point and ignores the radius and shape.
  if (PatternMaskMode == mbpFill) {
    Mask->FillAt(FPatternMaskPoint.X, FPatternMaskPoint.Z);
    return;
  }
  if (PatternMaskMode != mbpDraw && PatternMaskMode != mbpClear)
    return;
  const Byte Value = PatternMaskMode == mbpDraw ? 1 : 0;
  Integer Column, Row;
  Mask->XZToCell(FPatternMaskPoint.X, FPatternMaskPoint.Z, Column, Row);
  const Single Radius = FPatternMaskRadiusRequest;
  const Integer R = Integer(std::lround(Radius));
  for (Integer DY = -R; DY <= R; ++DY)
    for (Integer DX = -R; DX <= R; ++DX) {
      if (FPatternMaskRoundRequest && !(Single(DY * DY + DX * DX) < Radius * Radius))
        continue;
      // SetValue takes the row first, while XZToCell above returns the column first.
      Mask->SetValue(Row + DY, Column + DX, Value);   // the mask ignores cells outside its grid
    }
}

void TXEditManager::AddDecal()
{
  TXDecalManager* Decals = FProject->Map() ? FProject->Map()->DecalManager() : nullptr;
  TXDecal* Decal = Decals ? Decals->AddDecal(FDecalRequest) : nullptr;
  if (!Decal)
    return;
  Decal->Position()->SetX(FDecalPoint.X);
  Decal->Position()->SetZ(FDecalPoint.Z);
  // Set here and not at the click, so a request that yields no decal does not mark the map as
  // changed.
  Changed = true;
}

// Stamped patterns share one player, found by name and created on first need with no control and
// both state machines off. Returns null if the project has no player list.
TXPlayer* TXEditManager::PatternPlayer()
{
  TXPlayers* Players = FProject->Players();
  if (!Players)
    return nullptr;
  if (TXPlayer* Found = Players->FindPlayerByName("Pattern"))
    return Found;
  TXPlayer* Player = Players->AddPlayer();
  Player->SetPlayerName("Pattern");
  Player->SetControlMode(cmNone);
  Player->GlobalStateMachineEnabled = false;
  Player->GroupsStateMachineEnabled = false;
  return Player;
}

void TXEditManager::StampPattern()
{
  TXResource* Resource = FProject->Resource();
  TXPattern* Pattern = Resource ? Resource->PatternCollection()->FindByName(FPatternRequest) : nullptr;
  if (!Pattern || !FProject->MapGen())
    return;
  const Single X = FPatternPoint.X, Z = FPatternPoint.Z;
  FProject->MapGen()->StandPattern(Pattern, PatternPlayer(), X, Z, DegreesToRadians(Pattern->RotationAngle));
  // The whole terrain is refreshed only when the pattern carries heights to apply.
  if (Pattern->HeightFieldStand && Pattern->HasUsableGrid())
    if (TXTerrain* T = Terrain())
      T->UpdateAll();
  Changed = true;
  TXRenderTree* Tree = FProject->RenderTree();
  if (TXPatternMask* Mask = Tree ? Tree->PatternMask() : nullptr) {
    const Single W = Single(Pattern->Width), H = Single(Pattern->Height);
    // Moves the mask's rectangle to the stamp, with Z negated. For X 10, Z 20, width 6 and height
    // 8 the corners are (7, -16) and (11, -22).
    Mask->Corner1 = {Single(std::lround(X - W / 2)), 0, -Single(std::lround(Z - H / 2))};
    Mask->Corner2 = {Mask->Corner1.X + W - 2, 0, Mask->Corner1.Z - (H - 2)};
  }
  if (TXHorizonRender* Horizon = Tree ? Tree->HorizonRender() : nullptr)
    if (Horizon->Enabled())
      if (TXHeightField* Field = Horizon->HeightField())
        Field->TextureChanged = true;
}

void TXEditManager::Advance(Double ADeltaTime, Double ANewTime)
{
  (void)ADeltaTime, (void)ANewTime;
  // A map the tools changed gets its far-ground texture again, between frames (the mini-map's frame
  // step does it while a game runs).
  if (TXHorizonRender* Horizon = FProject && FProject->RenderTree() ? FProject->RenderTree()->HorizonRender() : nullptr)
    Horizon->UpdateHorizonTexture();
  AdvanceRequests();
  // Why: a stroke, a stamp or a turn of the camera can leave the eye under the ground, which then
  // draws black (its faces turn away from the eye) until the camera moves.
  KeepCameraAboveGround();
}

// Limits a zoom so that the eye stays between 1 and Farthest from the target, and returns the
// factor unchanged if there is no camera, target or measurable distance.
Single TXEditManager::ZoomFactorWithinView(Single AFactor) const
{
  TXCamera* Camera = FProject->Camera();
  if (!Camera || !Camera->TargetObject())
    return AFactor;
  const TVector4f Eye = Camera->GetWorldPosition(), Target = Camera->TargetObject()->GetWorldPosition();
  const Single Distance = Length(TVector3f{Eye.X - Target.X, Eye.Y - Target.Y, Eye.Z - Target.Z});
  if (Distance < 1e-6f)
    return AFactor;
  Single Farthest = 0.75f * Camera->DepthOfView();
  const TQVRSceneBuffer* Buffer = FProject->Viewer() ? FProject->Viewer()->Buffer() : nullptr;
  // Linear fog can shorten the limit to the middle of its range: a depth of view of 200 allows
  // 150, and fog from 80 to 160 lowers that to 120.
  if (const TQVRFogEnvironment* Fog = Buffer && Buffer->FogEnable() ? Buffer->FogEnvironment() : nullptr;
      Fog && Fog->FogMode() == fmLinear && Fog->FogEnd() > Fog->FogStart())
    Farthest = std::min(Farthest, (Fog->FogStart() + Fog->FogEnd()) / 2);
  constexpr Single Nearest = 1;
  Farthest = std::max(Farthest, Nearest);
  Single Wanted = Distance * AFactor;
  // Taking Distance into the bound means a camera already too far is held, not pulled in. With a
  // limit of 120, distance 100 and factor 1.5 give 1.2, while distance 130 and factor 1.1 give 1.
  // Zooming in below 1 works the same way.
  if (AFactor > 1)
    Wanted = std::min(Wanted, std::max(Distance, Farthest));
  else
    Wanted = std::max(Wanted, std::min(Distance, Nearest));
  return Wanted / Distance;
}

void TXEditManager::KeepCameraAboveGround()
{
  TXCamera* Camera = FProject->Camera();
  if (!Camera || !Camera->TargetObject() || !Terrain())
    return;
  const TVector4f Eye = Camera->GetWorldPosition();
  const Single Lowest = Camera->GroundHeight(Eye.X, Eye.Z) + 1;
  // Lifts the target by what the eye lacks, keeping the viewing angle: with ground at 5 and the
  // eye at 3, the lowest level is 6 and the target rises by 3.
  if (Eye.Y < Lowest)
    Camera->SetTargetZ(Camera->TargetZ() + (Lowest - Eye.Y));
}

// Carries out what the mouse handlers queued, one InputState bit per kind of request. Handle drag,
// shifting, aiming, selection, decal and pattern each take the frame for themselves and return, so
// the others wait; the camera and brush requests after them can all run in one frame.
void TXEditManager::AdvanceRequests()
{
  TXEditorBrush* Brush = GetEditorBrush();
  if (InputState.Has(1)) {
    if (FDragState == 1) {
      FDragState = 2;
      // BeginDrag comes once, before the first step, so that the brush has its starting state when
      // DragStep moves or turns the object.
      if (Brush)
        Brush->BeginDrag(FDragHit);
      DragStep();
    } else if (FDragState == 2)
      DragStep();
    else if (FDragState == 3) {
      FDragState = 0;
      InputState.Exclude(1);
      if (Brush)
        Brush->EndDrag();
    }
    return;
  }
  if (InputState.Has(8)) {
    for (int I = 0; I < FPickedObjects->GetCount(); ++I)
      if (auto* O = dynamic_cast<TXGameObject*>(FPickedObjects->GetItem(I))) {
        O->TerrainRayCastDone = false;                  // back onto the ground at the new place
        O->Translate(FMoveOffsetX, 0, FMoveOffsetZ);
      } else if (auto* D = dynamic_cast<TXDecal*>(FPickedObjects->GetItem(I)))
        D->Translate(FMoveOffsetX, 0, FMoveOffsetZ);
    // Clears the whole set and not just bit 8, so camera or brush requests waiting beside the move
    // are dropped; aiming does the same.
    InputState.Clear();
    return;
  }
  if (InputState.Has(9)) {
    for (int I = 0; I < FPickedObjects->GetCount(); ++I)
      if (auto* O = dynamic_cast<TXGameObject*>(FPickedObjects->GetItem(I)))
        O->AimAt(Point4(FMovePoint), O->Direction()->AsVector());
    InputState.Clear();
    return;
  }
  if (InputState.Has(2)) {
    TXSelectionBrush* Selection = FProject->RenderTree() ? FProject->RenderTree()->SelectionBrush() : nullptr;
    switch (FSelectionState) {
    case 1:
      if (Selection) {
        Selection->SetVisible(true);
        // The brush asks in world Z and the terrain lookup wants it negated. The callback holds
        // this manager, so it must not be called after the manager is gone.
        Selection->OnGetHeight = [this](Single AX, Single AZ) { return FProject->TerrainHeightAt(AX, -AZ); };
      }
      UpdateSelectionRect();
      FSelectionState = 2;
      UpdateBrushSelection();
      break;
    case 2:
      UpdateSelectionRect();
      ApplySelection();
      break;
    case 3:
      // Bit 2 stays set on purpose: the next frame then comes in with state 0 and reaches the
      // default case, which hides the rectangle and completes the action.
      FSelectionState = 0;
      UpdateSelectionRect();
      ApplySelection();
      break;
    default:
      if (Selection)
        Selection->SetVisible(false);
      InputState.Exclude(2);
      if (Tool == mbtArea) {
        if (FAreaPickCallback)
          FAreaPickCallback(this);
        // The tool is reset after the callback, so a tool chosen inside the callback does not
        // last.
        Tool = mbtNone;
      } else {
        if (SelectionEvent)
          SelectionEvent(this, 3);
        UpdateBrushSelection();
        if (Tool == mbtConstructor) {
          // The constructor's click: a tower or gates picked becomes its current block, else a new
          // end block goes there.
          TXWallConstructor* Walls = FProject->WallConstructor();
          // FSelectEndPoint is set at the press and not moved by the drag, so the block goes where
          // the button went down.
          Walls->LastClickPoint = FSelectEndPoint;
          if (!Walls->PickExistingBlock(true))
            Walls->AddBlock(false, FSelectEndPoint.X, FSelectEndPoint.Z);
          Changed = true;
        }
      }
      break;
    }
    return;
  }
  if (InputState.Has(12)) {
    AddDecal();
    InputState.Exclude(12);
    return;
  }
  if (InputState.Has(14)) {
    StampPattern();
    InputState.Exclude(14);
    return;
  }
  TXCamera* Camera = FProject->Camera();
  if (InputState.Has(3)) {
    if (Camera) {
      Camera->SetTargetX(FTargetRequestX);
      Camera->SetTargetY(FTargetRequestZ);
    }
    // Excluded even without a camera, so that an old target is not applied when one appears later.
    InputState.Exclude(3);
  }
  if (InputState.Has(4)) {
    if (Camera)
      Camera->SetTargetZ(FTargetHeightRequest);
    InputState.Exclude(4);
  }
  if (InputState.Has(5)) {
    // Why the bounds: beyond the depth of view (or deep in the fog) the ground the camera looks at
    // is not drawn, and a map saved then keeps that camera for the game.
    if (Camera)
      Camera->ScaleDistanceToTarget(ZoomFactorWithinView(FDistanceFactorRequest));
    InputState.Exclude(5);
  }
  if (InputState.Has(6)) {
    if (Camera)
      Camera->RotateOnSphere(FRotateRequestX * 0.5f, -FRotateRequestY * 0.5f);
    InputState.Exclude(6);
  }
  if (InputState.Has(7)) {
    PlaceObjects();
    InputState.Exclude(7);
  }
  if (InputState.Has(10)) {
    if (TXTerrain* T = Terrain()) {
      if (FTileFirst)
        T->Paint(FTileBrush, false, FTilePaintX, FTilePaintZ);
      T->Paint(FTileBrush, true, FTilePaintX, FTilePaintZ);
    }
    InputState.Exclude(10);
  }
  if (InputState.Has(11)) {
    ApplyHeightBrush();
    InputState.Exclude(11);
  }
  if (InputState.Has(15)) {
    ApplyPatternMask();
    InputState.Exclude(15);
  }
  if (InputState.Has(13)) {
    ApplyCollisionTags();
    InputState.Exclude(13);
  }
}
