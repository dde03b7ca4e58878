// project_input.cpp - the project's input routing: the view panel's mouse and key events, the mouse
// ray on the terrain and the clamped ground point under the mouse.
#include <algorithm>
#include <cmath>

#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/gui/mini_map.h"
#include "game/render/render.h"
#include "qvrbase/core/vector_geometry.h"
#include "game/terrain/terrain.h"
#include "platform/gl/view_window.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/scene_buffer.h"

// Turns mouse and key events into ground points and passes them to the part that should take them.
// BindViewWindow ties the window's events to the handlers; each mouse handler calls
// UpdateMouseRay, which refreshes the shared mouse state, before it dispatches by mode to the edit
// manager or to the GUI, mini-map and game manager. FMiniMapPress and FWorldPress carry the target
// of a press to its release. Scene and terrain axes differ in the sign of Z, so points are negated
// on the way between them. Ray picks on game objects follow, in which nearer terrain hides an
// object.
TVector3f TXProject::ScreenToTerrainPoint(Integer AX, Integer AY, bool* AOnTerrain) const
{
  // The ground is the terrain (or the source set in its place); where the ray misses it, the point
  // is taken on the ground plane y = 0 and marked as off the terrain.
  TVector4f Point{0, 0, 0, 1};
  bool OnTerrain = false;
  if (const TQVRSceneBuffer* Buffer = FViewer->Buffer()) {
    // Window rows count down from the top, the buffer's from the bottom: row 100 in a view 600
    // high becomes 500.
    const TVector4f ScreenPoint{Single(AX), Single(FViewer->Height() - AY), 0, 0};
    OnTerrain = FGroundSource ? FGroundSource(*Buffer, ScreenPoint, Point) : TerrainGroundPoint(*Buffer, ScreenPoint, Point);
  }
  if (!OnTerrain)
    Point = GroundPlanePoint(AX, AY);
  // Callers that need only the point, such as GetMouseWorldPoint, pass no flag.
  if (AOnTerrain)
    *AOnTerrain = OnTerrain;
  // The result is in the terrain's axes; a caller that wants a scene point must negate Z again.
  return {Point.X, Point.Y, -Point.Z};
}

// The result stays in scene axes, unlike that of ScreenToTerrainPoint. Without a buffer it is the
// origin.
TVector4f TXProject::GroundPlanePoint(Integer AX, Integer AY) const
{
  TVector4f Point{0, 0, 0, 1};
  if (const TQVRSceneBuffer* Buffer = FViewer->Buffer())
    Buffer->IntersectScreenRayWithHeightPlane({Single(AX), Single(FViewer->Height() - AY), 0, 0}, Point, 0);
  return Point;
}

// APoint is written only on a hit, in scene axes. No terrain, an empty one, a ray without
// direction or a miss all give false, and the caller falls back to the ground plane.
bool TXProject::TerrainGroundPoint(const TQVRSceneBuffer& ABuffer, const TVector4f& AScreenPoint,
                                   TVector4f& APoint) const
{
  TXTerrain* T = Terrain();
  if (!T || T->Width() <= 0 || T->Height() <= 0)
    return false;
  // The ray from the eye through the screen point, in the terrain's axes (Z negated).
  TVector4f Start = ABuffer.UnprojectPoint4(AScreenPoint);
  Start.Z = -Start.Z;
  Start.W = 1;
  const TVector4f& Eye = ABuffer.CameraPosition();
  // Start.Z is already negated and Eye.Z is not, so the sum is the difference in terrain axes:
  // scene depths 5 and 8 give -5 + 8 = 3, the negative of 5 - 8.
  TVector4f Direction{Start.X - Eye.X, Start.Y - Eye.Y, Start.Z + Eye.Z, 0};
  // A screen point that falls on the eye gives no direction to normalize.
  if (Vec3Length(Direction) < 1e-9f)
    return false;
  Vec4NormalizeInPlace(Direction);
  TVector4f Hit{};
  if (!T->IntersectRay(Start, Direction, &Hit, nullptr))
    return false;
  APoint = {Hit.X, Hit.Y, -Hit.Z, 1};
  return true;
}

void TXProject::UpdateMouseRay(Integer AX, Integer AY)
{
  bool OnTerrain = false;
  const TVector3f Ray = ScreenToTerrainPoint(AX, AY, &OnTerrain);
  // These three are in terrain axes, while FMousePoint's ground counterpart below keeps the
  // scene's.
  FMouseRayX = Ray.X;
  FMouseRayY = Ray.Y;
  FMouseRayZ = Ray.Z;
  FMouseOnTerrain = OnTerrain;
  // Compared before FMouseX and FMouseY are overwritten. FInvokeMouseMove makes a still mouse
  // count as moved, which the frame step uses when the camera has moved.
  FMouseMoved = FInvokeMouseMove || AX != FMouseX || AY != FMouseY;
  FMouseX = AX;
  FMouseY = AY;
  // The border lies on both sides, hence twice its width. A border of 10 around a map 256 wide
  // gives (20 + 256) / 2 = 138, so X is held within -138 to 138.
  const Integer Border = static_cast<Integer>(std::lround(2 * FTerrainBorderWidth));
  const Single HalfWidth = static_cast<Single>((Border + MapWidth()) / 2);
  const Single HalfHeight = static_cast<Single>((Border + MapHeight()) / 2);
  // Taken from the plane y = 0 even when the ray hit the terrain, then clamped to the map with its
  // border.
  TVector4f Ground = GroundPlanePoint(AX, AY);
  Ground.X = std::clamp(Ground.X, -HalfWidth, HalfWidth);
  Ground.Z = std::clamp(Ground.Z, -HalfHeight, HalfHeight);
  FMouseGroundPoint = Ground;
  if (OnCursorPos) {
    const TPoint Cursor = OnCursorPos();
    // The two signs are opposite: a cursor 10 right of and 10 below the press gives -10 and 10.
    // Without OnCursorPos the former deltas stay.
    FNavigationDeltaX = FCursorPressPos.X - Cursor.X;
    FNavigationDeltaY = Cursor.Y - FCursorPressPos.Y;
  }
}

namespace {

// The shift-state byte of GUI input: the same bits in the same order.
Byte ProjectGuiShift(TShiftState AShift)
{
  Byte B = 0;
  // An element's ordinal is its bit number, so the range must stay within 0 to 7 or the cast to
  // Byte would drop bits.
  for (Integer I = ssShift; I <= ssDouble; ++I)
    if (AShift.Contains(TShiftStateElement(I)))
      B = Byte(B | (1 << I));
  return B;
}

// A button other than left or right counts as the middle one.
Word ProjectButtonKey(TMouseButton AButton)
{
  return AButton == mbLeft ? VK_LBUTTON : AButton == mbRight ? VK_RBUTTON : VK_MBUTTON;
}

}  // namespace

// Null outside run mode and while the GUI is hidden; the handlers then treat the event as one for
// the world.
TXBaseControl* TXProject::RunModeGui() const
{
  TXBaseControl* Gui = FMode == pmRun ? GuiBaseControl() : nullptr;
  return Gui && Gui->Visible() ? Gui : nullptr;
}

// APhase is -1 for a press, 0 for a drag and 1 for a release. The coordinate made from AY is
// passed before the one made from AX.
void TXProject::PressMiniMap(Integer APhase, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  TXBaseControl* Gui = GuiBaseControl();
  const TXMiniMap* M = Gui->MiniMap();
  Gui->DoPressMiniMap(APhase, AButton, M->ScreenToMapY(Single(AY), Gui->ViewportHeight()),
                      M->ScreenToMapX(Single(AX), Gui->ViewportWidth()), ProjectGuiShift(AShift));
}

void TXProject::MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY)
{
  FMouseShift = AShift;
  // Saved before UpdateMouseRay replaces the position.
  FPrevMouseX = FMouseX;
  FPrevMouseY = FMouseY;
  UpdateMouseRay(AX, AY);
  // Cleared only now, since UpdateMouseRay has just used it for FMouseMoved.
  FInvokeMouseMove = false;
  if (FMode == pmEdit) {
    FEditManager->MouseMove(ASender, AShift, AX, AY);
  } else if (FMode == pmRun) {
    TXBaseControl* Gui = RunModeGui();
    const TXInputState& Input = FGameManager->InputState;
    FGameManager->SetShiftState(AShift);
    // Stays true while a selection or brush follows the mouse, so the game manager gets that move
    // as well.
    bool ToWorld = true;
    if (Input.Has(1) || Input.Has(2) || Input.Has(3)) {
      // A selection or a brush follows the mouse: the GUI's camera control alone takes the move.
      if (Gui) {
        if (TQVRBaseGuiControl* Camera = Gui->CameraControl(); Camera && Camera->Visible())
          Camera->MouseMove(Gui, ProjectGuiShift(AShift), AX, AY);
        Gui->DoMouseMoveGUI();
      }
    } else if (const bool Held = AShift.Contains(ssLeft) || AShift.Contains(ssRight) || AShift.Contains(ssMiddle);
               FMiniMapPress && Held && Gui && Gui->IsOnMiniMap(AX, AY)) {
      // With several buttons held, left wins over right and right over middle.
      const TMouseButton Button = AShift.Contains(ssLeft) ? mbLeft : AShift.Contains(ssRight) ? mbRight : mbMiddle;
      PressMiniMap(0, Button, AShift, AX, AY);
      ToWorld = false;
    } else if (Gui) {
      Gui->MouseMove(Gui, ProjectGuiShift(AShift), AX, AY);
      // A control under the mouse keeps the move from the world.
      ToWorld = !Gui->GetHoveredControl();
    }
    if (ToWorld)
      FGameManager->MouseMove(ASender, AShift, AX, AY);
  }
  // Updated after the managers have run, so during their handling it still holds the ground point
  // of the event before.
  FPrevMouseGroundPoint = FMouseGroundPoint;
  if (!IsMouseNavigationMode())
    MoveCursorSprite(AX, AY);
}

void TXProject::MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  // Taken before UpdateMouseRay, which measures the navigation deltas from it. The frame step also
  // puts the cursor back here during a navigation drag.
  if (OnCursorPos)
    FCursorPressPos = OnCursorPos();
  FMouseShift = AShift;
  FMouseDownX = AX;
  FMouseDownY = AY;
  UpdateMouseRay(AX, AY);
  if (FMode == pmEdit) {
    FEditManager->MouseDown(ASender, AButton, AShift, AX, AY);
  } else if (FMode == pmRun) {
    TXBaseControl* Gui = RunModeGui();
    if (Gui)
      Gui->MouseDown(Gui, AButton, ProjectGuiShift(AShift), AX, AY);
    // A press no element holds goes to the mini-map under it, else to the world.
    if (!Gui || !Gui->GetHoveredControl()) {
      if (Gui && Gui->IsOnMiniMap(AX, AY)) {
        // Lets later moves count as mini-map drags and sends the release to the mini-map, even if
        // the mouse has left it by then.
        FMiniMapPress = true;
        PressMiniMap(-1, AButton, AShift, AX, AY);
      } else {
        FWorldPress = true;
        // The button goes down as a key: a GUI shortcut on it sees the press on the world.
        TQVRKeyboard::PressKey(ProjectButtonKey(AButton));
        FGameManager->MouseDown(ASender, AButton, AShift, AX, AY);
      }
    }
    // Runs after the button was recorded as a key, or a shortcut on it would miss this press.
    if (Gui)
      Gui->ProcessShortcuts();
  }
  FWasMouseDown = true;
  FWasMouseUp = false;
  FPrevMouseGroundPoint = FMouseGroundPoint;
  MoveCursorSprite(AX, AY);
}

void TXProject::MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FMouseShift = AShift;
  FMouseUpX = AX;
  FMouseUpY = AY;
  UpdateMouseRay(AX, AY);
  // Done in whatever mode and whoever took the press, so a button cannot stay down as a key after
  // the mode changes in mid-press.
  TQVRKeyboard::ReleaseKey(ProjectButtonKey(AButton));
  if (FMode == pmEdit) {
    FEditManager->MouseUp(ASender, AButton, AShift, AX, AY);
  } else if (FMode == pmRun) {
    TXBaseControl* Gui = RunModeGui();
    if (Gui)
      Gui->MouseUp(Gui, AButton, ProjectGuiShift(AShift), AX, AY);
    // The release goes where the press went.
    if (FMiniMapPress) {
      FMiniMapPress = false;
      PressMiniMap(1, AButton, AShift, AX, AY);
    } else if (!Gui || FWorldPress || !Gui->GetHoveredControl()) {
      // FWorldPress lets a drag begun on the world end there, even when the button is released
      // over a GUI control.
      FGameManager->MouseUp(ASender, AButton, AShift, AX, AY);
    }
    // Cleared after the test above has used it, so the next release is judged by its own press.
    FWorldPress = false;
    if (Gui)
      Gui->ProcessShortcuts();
  }
  FWasMouseUp = true;
  FPrevMouseGroundPoint = FMouseGroundPoint;
  MoveCursorSprite(AX, AY);
}

void TXProject::MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos,
                           bool& AHandled)
{
  // The ray is cast again at the last known mouse position; AMousePos is only handed on. In run
  // mode the wheel goes to the game manager without asking the GUI.
  UpdateMouseRay(FMouseX, FMouseY);
  if (FMode == pmEdit)
    FEditManager->MouseWheel(ASender, AShift, AWheelDelta, AMousePos, AHandled);
  else if (FMode == pmRun)
    FGameManager->MouseWheel(ASender, AShift, AWheelDelta, AMousePos, AHandled);
  FPrevMouseGroundPoint = FMouseGroundPoint;
  MoveCursorSprite(FMouseX, FMouseY);
}

// Only refreshes the mouse ray and the cursor sprite, and leaves AHandled as it was.
void TXProject::MouseWheelUp(TPersistent* ASender, TShiftState AShift, TPoint AMousePos, bool& AHandled)
{
  UpdateMouseRay(FMouseX, FMouseY);
  (void)ASender, (void)AShift, (void)AMousePos, (void)AHandled;   // both managers ignore it
  FPrevMouseGroundPoint = FMouseGroundPoint;
  MoveCursorSprite(FMouseX, FMouseY);
}

void TXProject::MouseWheelDown(TPersistent* ASender, TShiftState AShift, TPoint AMousePos, bool& AHandled)
{
  MouseWheelUp(ASender, AShift, AMousePos, AHandled);
}

void TXProject::KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  // Recorded before the mode test, so the key state is kept outside run mode too.
  TQVRKeyboard::PressKey(AKey);
  if (FMode != pmRun)
    return;
  if (TXBaseControl* Gui = RunModeGui()) {
    Gui->DoKeyDown(AKey);
    Gui->ProcessShortcuts();
  }
  FGameManager->KeyDown(ASender, AKey, AShift);
}

void TXProject::KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  // Also before the mode test: a key pressed in run mode and let go after a switch must not stay
  // down.
  TQVRKeyboard::ReleaseKey(AKey);
  if (FMode != pmRun)
    return;
  if (TXBaseControl* Gui = RunModeGui()) {
    Gui->DoKeyUp(AKey);
    Gui->ProcessShortcuts();
  }
  FGameManager->KeyUp(ASender, AKey, AShift);
}

// Casts a new ray at the last mouse position instead of using the stored one, so it follows the
// present camera. Z is negated back to scene axes.
TVector4f TXProject::GetMouseWorldPoint() const
{
  const TVector3f P = ScreenToTerrainPoint(FMouseX, FMouseY);
  return {P.X, P.Y, -P.Z, 1};
}

void TXProject::MoveCursorSprite(Integer AX, Integer AY)
{
  if (TXCursorLayer* Layer = CursorLayer())
    Layer->SetPosition(AX, AY);
}

// The cursor hooks hold AWindow as a plain pointer and the window's events hold this project, so
// neither may be called once the other is gone. With AEvents false only the cursor hooks are set.
void TXProject::BindViewWindow(TViewWindow* AWindow, bool AEvents)
{
  if (!AWindow)
    return;
  OnCursorPos = [AWindow] {
    const TPoint Origin = AWindow->ClientOrigin(), Mouse = AWindow->LastMousePos();
    return TPoint{Origin.X + Mouse.X, Origin.Y + Mouse.Y};
  };
  OnWarpPointer = [AWindow](Integer AX, Integer AY) { return AWindow->WarpPointer(AX, AY); };
  // Takes a screen position, the reverse of OnCursorPos: with the client origin at (100, 50),
  // screen point (400, 300) warps to (300, 250).
  OnSetCursorPos = [AWindow](TPoint AScreen) {
    const TPoint Origin = AWindow->ClientOrigin();
    return AWindow->WarpPointer(AScreen.X - Origin.X, AScreen.Y - Origin.Y);
  };
  if (!AEvents)
    return;
  AWindow->OnMouseMove = [this](TPersistent* S, TShiftState Shift, Integer X, Integer Y) { MouseMove(S, Shift, X, Y); };
  AWindow->OnMouseDown = [this](TPersistent* S, TMouseButton B, TShiftState Shift, Integer X, Integer Y) {
    MouseDown(S, B, Shift, X, Y);
  };
  AWindow->OnMouseUp = [this](TPersistent* S, TMouseButton B, TShiftState Shift, Integer X, Integer Y) {
    MouseUp(S, B, Shift, X, Y);
  };
  // The wheel, then, unless a handler took it, its direction's own event.
  AWindow->OnMouseWheel = [this](TPersistent* S, TShiftState Shift, Integer Delta, TPoint Pos, bool& Handled) {
    MouseWheel(S, Shift, Delta, Pos, Handled);
    if (Handled)
      return;
    // A delta of 0 raises neither direction's event.
    if (Delta > 0)
      MouseWheelUp(S, Shift, Pos, Handled);
    else if (Delta < 0)
      MouseWheelDown(S, Shift, Pos, Handled);
  };
  AWindow->OnKeyDown = [this](TPersistent* S, Word& Key, TShiftState Shift) { KeyDown(S, Key, Shift); };
  AWindow->OnKeyUp = [this](TPersistent* S, Word& Key, TShiftState Shift) { KeyUp(S, Key, Shift); };
  AWindow->OnResize = [this](Integer, Integer) { ViewerResized(); };
}

// Asks for the GUI directly, not through RunModeGui, so that a hidden one is resized as well.
void TXProject::ViewerResized()
{
  if (FMode == pmRun && RenderTree())
    if (TXBaseControl* Gui = RenderTree()->GuiBaseControl())
      Gui->DoResizeGUI();
}

namespace {

// The object's ray test: its actor's geometry where it has an actor proxy with a master, else the
// object's own (its bounding sphere).
bool ProjectObjectRay(TXGameObject* AObject, const TVector4f& AStart, const TVector4f& ADirection, TVector4f& AHit)
{
  if (TXLODProxyActor* Proxy = AObject->LODProxyActor(); Proxy && Proxy->Master())
    return Proxy->IntersectRay(AStart, ADirection, &AHit, nullptr);
  return AObject->IntersectRay(AStart, ADirection, &AHit, nullptr);
}

// Tests AObject's ray test, then its children's recursively (child 0 is the actor proxy); a hit
// nearer the start than ABest names AReport. An object outside ray casts is passed over with its
// children.
void ProjectPickTest(TXGameObject* AObject, TXGameObject* AReport, const TVector4f& AStart, const TVector4f& ADirection,
                     bool& AFound, TVector3f& ABest, TXGameObject*& AObjectOut)
{
  if (!AObject->GetRayCastIntersect())
    return;
  TVector4f Hit;
  if (ProjectObjectRay(AObject, AStart, ADirection, Hit)) {
    const TVector3f P{Hit.X, Hit.Y, Hit.Z}, S{AStart.X, AStart.Y, AStart.Z};
    // AFound is tested first because ABest holds no hit before the first one. At equal distance
    // the earlier hit stays.
    if (!AFound || Vec3Distance(P, S) < Vec3Distance(ABest, S)) {
      ABest = P;
      // A hit on a child names the outer object the pick began with.
      AObjectOut = AReport;
      AFound = true;
    }
  }
  for (Integer I = 1; I < AObject->Count(); ++I)
    if (auto* Child = dynamic_cast<TXGameObject*>(AObject->GetChild(I)))
      ProjectPickTest(Child, AReport, AStart, ADirection, AFound, ABest, AObjectOut);
}

// The highest hit of a downward ray at (AX, AZ) on the object's actor and its game-object children's,
// each ray starting just above its object (its height plus its largest scaled extent).
void ProjectObjectTop(TXGameObject* AObject, Single AX, Single AZ, bool& AHit, Single& ATop)
{
  if (TXLODProxyActor* Proxy = AObject->LODProxyActor(); Proxy && Proxy->Master()) {
    const TVector3f Extent = Proxy->GetExtentsMax();
    const TVector4f Scale = AObject->GetWorldScale();
    // The largest of all three axes: extents (1, 3, 1) at scale 2 give 6, so an object at height
    // 10 has its ray start at 16.01.
    const Single Reach = std::max({Extent.X * std::abs(Scale.X), Extent.Y * std::abs(Scale.Y), Extent.Z * std::abs(Scale.Z)});
    // Why: a ray starting exactly on the top face may slip under it; it starts a little above.
    const TVector4f Start{AX, AObject->GetWorldPosition().Y + Reach + 0.01f, AZ, 1};
    TVector4f Hit;
    if (Proxy->IntersectRay(Start, {0, -1, 0, 0}, &Hit, nullptr) && (!AHit || Hit.Y > ATop)) {
      ATop = Hit.Y;
      AHit = true;
    }
  }
  for (Integer I = 1; I < AObject->Count(); ++I)
    if (auto* Child = dynamic_cast<TXGameObject*>(AObject->GetChild(I)))
      ProjectObjectTop(Child, AX, AZ, AHit, ATop);
}

} // namespace

// ATop means something only when the result is true. Without a partition it is left alone; with
// one but no hit it holds the low starting value.
bool TXProject::RayCastObjectsTop(Single AX, Single AZ, Single& ATop) const
{
  TXSpacePartition* Partition = RenderTree() ? RenderTree()->SpacePartition() : nullptr;
  if (!Partition)
    return false;
  std::vector<TXSpaceChild*> Near;
  Partition->CollectObjectsNearPoint(&Near, AX, AZ, 0.5f);
  bool Hit = false;
  ATop = -3.4e38f;
  for (TXSpaceChild* Entry : Near)
    if (TXGameObject* G = Entry->GameObject(); G && G->GetRayCastIntersect())
      ProjectObjectTop(G, AX, AZ, Hit, ATop);
  return Hit;
}

// Collects candidates from the space partition, then tests their geometry and children for the
// nearest hit. AList may be null; when given, it is emptied and receives the candidates.
bool TXProject::PickGameObject(std::vector<TQVRBaseSceneObject*>* AList, const TVector3f& AStart, const TVector3f& AEnd,
                               TXGameObject*& AObject, TVector3f& APoint) const
{
  std::vector<TQVRBaseSceneObject*> Own;
  std::vector<TQVRBaseSceneObject*>& List = AList ? *AList : Own;
  List.clear();
  AObject = nullptr;
  TXSpacePartition* Partition = RenderTree() ? RenderTree()->SpacePartition() : nullptr;
  if (!Partition)
    return false;
  Partition->RayCastObjects(&List, AStart, AEnd);
  TVector3f Direction;
  Vec3Sub(AEnd, AStart, Direction);
  Vec3NormalizeInPlace(Direction);
  const TVector4f Start{AStart.X, AStart.Y, AStart.Z, 1}, Dir{Direction.X, Direction.Y, Direction.Z, 0};
  bool Found = false;
  for (TQVRBaseSceneObject* Item : List)
    if (auto* G = dynamic_cast<TXGameObject*>(Item))
      ProjectPickTest(G, G, Start, Dir, Found, APoint, AObject);
  // With no object hit the terrain is not asked and APoint stays as the caller passed it.
  if (!Found)
    return false;
  if (TXTerrain* T = Terrain()) {
    // The terrain's rays run in its own axes, Z opposite to the scene's.
    TVector4f Ground;
    if (T->IntersectRay({Start.X, Start.Y, -Start.Z, 1}, {Dir.X, Dir.Y, -Dir.Z, 0}, &Ground, nullptr)) {
      const TVector3f P{Ground.X, Ground.Y, -Ground.Z};
      // Terrain in front hides the object: with ground at distance 12 and an object at 30 the
      // result is false and AObject null, but APoint is the ground point.
      if (Vec3Distance(P, AStart) < Vec3Distance(APoint, AStart)) {
        APoint = P;
        AObject = nullptr;
        return false;
      }
    }
  }
  return true;
}
