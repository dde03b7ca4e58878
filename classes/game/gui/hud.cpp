/*
 * Draws text and tiled sprites at pixel positions over the scene, and keeps screen markers above
 * groups and game objects. The drawing classes open a TQVRHUDFrame, which swaps in viewport
 * matrices and puts the old ones back when it goes out of scope. For markers, the collection turns
 * the render context into a TXHUDView before drawing, lets each marker project its anchor to the
 * screen, pushes it inside the permitted area and orders the markers by distance. Markers hold
 * handles instead of pointers and resolve them at each use, so a target may vanish between frames.
 */
#include "game/gui/hud.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/script_host/handles.h"
#include "game/terrain/terrain.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/class_registry.h"
#include "rtl/persistent.h"

// ---- the HUD frame

Single TQVRHUDFrame::DpiScale(const TQVRRenderContextInfo& ARci)
{
  // 96 DPI counts as scale 1, so 144 gives 1.5; an unset DPI of 0 also gives 1.
  return ARci.RenderDPI > 0 ? Single(ARci.RenderDPI) / 96 : 1;
}

// Makes one unit one pixel, with the origin at AX, AY measured from the top left. In an 800 by 600
// viewport at scale 1, the point 100, 50 is moved by -300, 250 and lands at about -0.75, 0.83 in
// clip space. Only the position is counted downwards: inside the frame Y still grows upwards. The
// depth test's earlier setting is recorded before the body switches it off.
TQVRHUDFrame::TQVRHUDFrame(TQVRRenderContextInfo& ARci, Single AX, Single AY, Single AZ, Single ARotation)
    : FRci(ARci), FDepthTest(ARci.GLStates && ARci.GLStates->StateEnabled(glsDepthTest))
{
  // At least 1, since both are divisors below.
  const Single W = Single(std::max(ARci.ViewPortWidth, 1)), H = Single(std::max(ARci.ViewPortHeight, 1));
  const Single S = DpiScale(ARci);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (ARci.Buffer)
    glLoadMatrixf(&ARci.Buffer->BaseProjectionMatrix()[0].X);
  else
    glLoadIdentity();
  glScalef(2 / W, 2 / H, 1);
  glTranslatef(S * AX - W / 2, H / 2 - S * AY, AZ);
  // Applied after the translation, so the content turns about its own position and not about the
  // screen's corner.
  if (ARotation != 0)
    glRotatef(ARotation, 0, 0, 1);
  if (ARci.GLStates)
    ARci.GLStates->DisableState(glsDepthTest);
}

TQVRHUDFrame::~TQVRHUDFrame()
{
  // Depth testing returns only if it was on at the start, so frames can be opened where it was
  // already off. The matrix mode ends as modelview.
  if (FDepthTest && FRci.GLStates)
    FRci.GLStates->EnableState(glsDepthTest);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---- TQVRHUDText

const TMetaClass& TQVRHUDText::StaticClass()
{
  using T = TQVRHUDText;
  // A static inside the function is built on first call, which lets the registration during static
  // initialisation below use it whatever the order.
  static const TMetaClass M("TQVRHUDText", &TQVRFlatText::StaticClass(), FactoryOf<T>(),
                            {FloatProperty<T>("Rotation", &T::Rotation, &T::SetRotation, 0.0L)});
  return M;
}

TQVRHUDText::TQVRHUDText(TComponent* AOwner) : TQVRFlatText(AOwner) {}

void TQVRHUDText::SetRotation(Single AValue)
{
  FRotation = AValue;
  MarkStructureChanged();
}

void TQVRHUDText::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // Leaves before the frame is opened, so an empty text touches no matrices.
  if (!BitmapFont() || Text().empty())
    return;
  TQVRHUDFrame Frame(ARci, Position()->X(), Position()->Y(), Position()->Z(), FRotation);
  const Single S = TQVRHUDFrame::DpiScale(ARci);
  // The DPI factor is applied to the glyphs here as well as to the position in the frame; the
  // frame's destructor undoes this scaling together with its own matrices.
  glScalef(S * Scale()->X(), S * Scale()->Y(), 1);
  TQVRFlatText::DrawGeometry(ARci);
}

// ---- TQVRHUDSprite

const TMetaClass& TQVRHUDSprite::StaticClass()
{
  using T = TQVRHUDSprite;
  static const TMetaClass M("TQVRHUDSprite", &TQVRSprite::StaticClass(), FactoryOf<T>(),
                            {IntegerProperty<T>("XTiles", &T::XTiles, &T::SetXTiles, Int64(1)),
                             IntegerProperty<T>("YTiles", &T::YTiles, &T::SetYTiles, Int64(1))});
  return M;
}

TQVRHUDSprite::TQVRHUDSprite(TComponent* AOwner) : TQVRSprite(AOwner)
{
  SetWidth(16);
  SetHeight(16);
}

void TQVRHUDSprite::SetXTiles(Integer AValue)
{
  if (AValue != FXTiles) {
    FXTiles = AValue;
    MarkStructureChanged();
  }
}

void TQVRHUDSprite::SetYTiles(Integer AValue)
{
  if (AValue != FYTiles) {
    FYTiles = AValue;
    MarkStructureChanged();
  }
}

void TQVRHUDSprite::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // In a pass that ignores materials the whole call is skipped, children included.
  if (!ARci.IgnoreMaterials)
    TQVRSprite::RenderContent(ARci, ADrawSelf, ADrawChildren);
}

// The quad is centred on Position: a width of 16 at 144 DPI runs from -12 to 12. Texture
// coordinates run from 0 to the tile counts, so with a repeating texture XTiles of 3 shows the
// image three times across.
void TQVRHUDSprite::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (AlphaChannel() != 1 && ARci.GLStates)
    ARci.GLStates->SetMaterialAlpha(GL_FRONT, AlphaChannel());
  TQVRHUDFrame Frame(ARci, Position()->X(), Position()->Y(), Position()->Z(), Rotation());
  const Single S = TQVRHUDFrame::DpiScale(ARci), HW = S * Width() / 2, HH = S * Height() / 2;
  const Single U = Single(FXTiles), V = Single(FYTiles);
  // Depth writes are off for the quad, so it leaves nothing in the depth buffer to hide later
  // drawing.
  glDepthMask(GL_FALSE);
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  xglTexCoord2f(0, 0);
  glVertex2f(-HW, -HH);
  xglTexCoord2f(U, 0);
  glVertex2f(HW, -HH);
  xglTexCoord2f(U, V);
  glVertex2f(HW, HH);
  xglTexCoord2f(0, V);
  glVertex2f(-HW, HH);
  glEnd();
  glDepthMask(GL_TRUE);
}

// ---- marker settings

Single TXGroupHUDSettings::BlendAt(Single AD) const
{
  // Fades in linearly from MinDistance to MidDistance: with 10 and 20, a distance of 15 gives 1 -
  // 5/10 = 0.5. UpdatePlacement rejects distances below MinDistance beforehand, so when
  // MidDistance is not above MinDistance this returns 1 and the division is never reached.
  if (AD >= MidDistance)
    return 1;
  return 1 - (MidDistance - AD) / (MidDistance - MinDistance);
}

Single TXGroupHUDSettings::ScaleAt(Single AD) const
{
  // Scaling is active only for 0 < MinScale < MaxScale, which also gives std::clamp a valid range.
  // Nearer is larger: with scales 0.5 to 1 over distances 10 to 110, a distance of 60 gives 0.75.
  if (!(MinScale > 0 && MinScale < MaxScale))
    return 1;
  const Single R = MaxScaleDistance - MinScaleDistance;
  if (R <= 0)
    return MaxScale;
  return std::clamp(FloatLerp(MinScale, MaxScale, (R - (AD - MinScaleDistance)) / R), MinScale, MaxScale);
}

TXHUDView TXHUDView::FromRender(const TQVRRenderContextInfo& ARci)
{
  TXHUDView V;
  V.Frustum = ARci.RCI.Frustum;
  V.Camera = {ARci.CameraPosition.X, ARci.CameraPosition.Y, ARci.CameraPosition.Z};
  V.ViewportHeight = ARci.ViewPortHeight;
  // Without a buffer Project stays empty, and UpdatePlacement then hides the marker. The lambda
  // holds the raw buffer pointer, so the view must not outlive the buffer.
  if (TQVRSceneBuffer* B = ARci.Buffer)
    V.Project = [B](const TVector3f& AP) { return B->ProjectPoint(AP); };
  return V;
}

namespace {

// The HUD texts and sprites are streamed by class name.
const bool HudClassesRegistered = (RegisterClasses({&TQVRHUDText::StaticClass(), &TQVRHUDSprite::StaticClass()}), true);

}  // namespace

// ---- TXGroupHUDItem

const TMetaClass& TXGroupHUDItem::StaticClass()
{
  static const TMetaClass M("TXGroupHUDItem", &TQVRDummyGuiControl::StaticClass(), FactoryOf<TXGroupHUDItem>());
  return M;
}

TXGroupHUDItem::TXGroupHUDItem(TComponent* AOwner) : TQVRDummyGuiControl(AOwner) {}

// A handle of 0 means no target was set; one that no longer resolves gives null as well, and
// Advance tells the two apart by looking at the handle.
TXGroup* TXGroupHUDItem::Group() const
{
  return FGroup ? static_cast<TXGroup*>(XHandles().Resolve(FGroup, &XHandleClassGroup)) : nullptr;
}

TXGameObject* TXGroupHUDItem::GameObject() const
{
  return FGameObject ? static_cast<TXGameObject*>(XHandles().Resolve(FGameObject, &XHandleClassGameObject)) : nullptr;
}

void TXGroupHUDItem::SetGroup(TXGroup* AGroup) { FGroup = AGroup ? AGroup->Handle() : 0; }

void TXGroupHUDItem::SetGameObject(TXGameObject* AObject) { FGameObject = AObject ? AObject->Handle() : 0; }

// Restores settings and Enabled but keeps the target.
void TXGroupHUDItem::Reset()
{
  Settings = TXGroupHUDSettings();
  Enabled = true;
}

// Finds the world point to mark; a live group wins over a game object. Returns false when neither
// target resolves.
bool TXGroupHUDItem::Anchor(const TXHUDView& AView, TVector3f& APoint) const
{
  if (TXGroup* G = Group()) {
    if (TXGameObject* F = G->Flagman()) {
      const TVector4f P = F->GetWorldPosition();
      APoint = {P.X, P.Y, P.Z};
    } else {
      // Without a flagman the group's centre is used, but its height is replaced by the ground's:
      // from the view's GroundHeight if given, else from the player's terrain, else 0. The terrain
      // is asked with Z negated, the callback with Z as it is.
      APoint = G->CentralPosition;
      const TXTerrain* Ground = G->Player() ? G->Player()->GetTerrain() : nullptr;
      APoint.Y = AView.GroundHeight ? AView.GroundHeight(APoint.X, APoint.Z)
                 : Ground           ? Ground->GetHeightAt(APoint.X, -APoint.Z)
                                    : 0;
    }
  } else if (TXGameObject* O = GameObject()) {
    const TVector4f P = O->GetWorldPosition();
    APoint = {P.X, P.Y, P.Z};
  } else {
    return false;
  }
  APoint.Y += Settings.TerrainOffset;
  return true;
}

// Moves APoint to where the ray from the far plane's centre towards it crosses the nearest side
// plane on its side; false when no side faces it.
bool TXGroupHUDItem::HoldAtSide(const TXHUDView& AView, TVector3f& APoint)
{
  const TFrustum& F = AView.Frustum;
  TVector3f Corners[4];
  IntersectThreePlanes(F.Far, F.Left, F.Top, Corners[0]);
  IntersectThreePlanes(F.Far, F.Right, F.Top, Corners[1]);
  IntersectThreePlanes(F.Far, F.Right, F.Bottom, Corners[2]);
  IntersectThreePlanes(F.Far, F.Left, F.Bottom, Corners[3]);
  // The mean of the four far corners is the centre of the far plane, where the ray starts.
  TVector3f C{0, 0, 0};
  for (const TVector3f& P : Corners)
    C = {C.X + P.X / 4, C.Y + P.Y / 4, C.Z + P.Z / 4};
  const TVector3f Ray{APoint.X - C.X, APoint.Y - C.Y, APoint.Z - C.Z};
  const Single RayLength = std::sqrt(Ray.X * Ray.X + Ray.Y * Ray.Y + Ray.Z * Ray.Z);
  if (RayLength == 0)
    return false;
  // The order must match the states from ghsLeft on, because the index is added to ghsLeft below.
  const TVector4f* Sides[4] = {&F.Left, &F.Top, &F.Right, &F.Bottom};
  Single Best = -1;
  for (Integer I = 0; I < 4; ++I) {
    TVector3f Hit;
    if (LinePlaneIntersect3(C, Ray, *Sides[I], &Hit) != 1)
      continue;
    const TVector3f D{Hit.X - C.X, Hit.Y - C.Y, Hit.Z - C.Z};
    const Single Length = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
    // The intersection is with an endless line, so a hit may lie behind the start. Only hits with
    // a clearly positive cosine to the ray count; of hits at 30 and 50 the one at 30 is kept.
    if (Length == 0 || (Ray.X * D.X + Ray.Y * D.Y + Ray.Z * D.Z) / (RayLength * Length) <= 0.0001f)
      continue;
    if (Best < 0 || Length < Best) {
      Best = Length;
      APoint = Hit;
      FState = TXGroupHUDState(ghsLeft + I);
    }
  }
  return Best >= 0;
}

// Begins hidden, so each early return leaves the marker unseen; it becomes visible only after a
// position has been projected.
void TXGroupHUDItem::UpdatePlacement(const TXHUDView& AView)
{
  FState = ghsHidden;
  SetVisible(false);
  TVector3f P;
  if (!Enabled || !Anchor(AView, P))
    return;
  const TVector3f E{P.X - AView.Camera.X, P.Y - AView.Camera.Y, P.Z - AView.Camera.Z};
  // Also the sort key in UpdateMarkers, so it is stored before the range test can return.
  FCameraDistance = std::sqrt(E.X * E.X + E.Y * E.Y + E.Z * E.Z);
  if (FCameraDistance < Settings.MinDistance || FCameraDistance > Settings.MaxDistance)
    return;
  SetUserBlend(Settings.BlendAt(FCameraDistance));
  const Single S = Settings.ScaleAt(FCameraDistance);
  Scale()->SetX(S);
  Scale()->SetY(S);
  const TFrustum& F = AView.Frustum;
  // The far plane is left out on purpose of this test: a point beyond it but within the sides
  // still has a proper screen position, and with AlwaysShow it is shown there.
  const bool InsideSides = PlaneEvaluate(F.Left, P) >= 0 && PlaneEvaluate(F.Right, P) >= 0 &&
                           PlaneEvaluate(F.Top, P) >= 0 && PlaneEvaluate(F.Bottom, P) >= 0 &&
                           PlaneEvaluate(F.Near, P) >= 0;
  if (InsideSides) {
    if (!Settings.AlwaysShow && PlaneEvaluate(F.Far, P) < 0)
      return;
    // Order matters in the next condition: HoldAtSide runs only with AlwaysShow, and on success it
    // has moved P to the side plane and set the state to that side.
    FState = ghsInside;
  } else if (!Settings.AlwaysShow || !HoldAtSide(AView, P)) {
    FState = ghsHidden;
    return;
  }
  if (!AView.Project) {
    // The state may already say inside or a side, and UpdateMarkers restricts whatever is not
    // hidden, so it must be put back.
    FState = ghsHidden;
    return;
  }
  const TVector3f W = AView.Project(P);
  SetPositionX(Integer(std::nearbyint(W.X)));
  // Projected Y counts from the bottom and the control's from the top: with a height of 600, 450
  // becomes 150.
  SetPositionY(Integer(std::nearbyint(Single(AView.ViewportHeight) - W.Y)));
  SetVisible(true);
}

void TXGroupHUDItem::Advance(const TQVRProgressTimes& ATimes)
{
  // A self-destroying marker goes when its group is gone or empty, when its object is gone, or
  // when it never had a target. The target must therefore be set before the next Advance, as
  // AddGroup and AddGameObject do. The free is only requested, since the object is still in use
  // here.
  if (Settings.AutoDestroy) {
    const TXGroup* G = Group();
    const bool GroupGone = FGroup != 0 && (!G || G->GetCountGameObjects() == 0);
    const bool ObjectGone = FGameObject != 0 && !GameObject();
    if (GroupGone || ObjectGone || (FGroup == 0 && FGameObject == 0)) {
      RequestFreeAfterAdvance();
      return;
    }
  }
  TQVRDummyGuiControl::Advance(ATimes);
}

// ---- TXGroupHUDCollection

const TMetaClass& TXGroupHUDCollection::StaticClass()
{
  static const TMetaClass M("TXGroupHUDCollection", &TQVRDummyGuiControl::StaticClass(),
                            FactoryOf<TXGroupHUDCollection>());
  return M;
}

TXGroupHUDCollection::TXGroupHUDCollection(TComponent* AOwner) : TQVRDummyGuiControl(AOwner) { Reset(); }

void TXGroupHUDCollection::Reset()
{
  Settings = TXGroupHUDSettings();
  // Zero scales switch distance scaling off: ScaleAt then returns 1 for markers that copy these
  // settings.
  Settings.MinScale = 0;
  Settings.MaxScale = 0;
}

// Returns a separate list in child order, so callers can delete or reorder markers while walking
// it.
std::vector<TXGroupHUDItem*> TXGroupHUDCollection::Markers() const
{
  std::vector<TXGroupHUDItem*> List;
  for (TQVRBaseSceneObject* C : Children())
    if (auto* M = dynamic_cast<TXGroupHUDItem*>(C))
      List.push_back(M);
  return List;
}

TXGroupHUDItem* TXGroupHUDCollection::NewMarker()
{
  auto* M = AddNewChild<TXGroupHUDItem>();
  // Copied once, so later changes to the collection's settings do not reach existing markers.
  M->Settings = Settings;
  return M;
}

TXGroupHUDItem* TXGroupHUDCollection::AddGroup(TXGroup* AGroup)
{
  if (!AGroup)
    return nullptr;
  // One marker per group: a second call returns the existing one with its settings unchanged.
  if (TXGroupHUDItem* M = FindByGroup(AGroup))
    return M;
  TXGroupHUDItem* M = NewMarker();
  M->SetGroup(AGroup);
  return M;
}

TXGroupHUDItem* TXGroupHUDCollection::AddGameObject(TXGameObject* AObject)
{
  if (!AObject)
    return nullptr;
  if (TXGroupHUDItem* M = FindByGameObject(AObject))
    return M;
  TXGroupHUDItem* M = NewMarker();
  M->SetGameObject(AObject);
  return M;
}

TXGroupHUDItem* TXGroupHUDCollection::FindByGroup(const TXGroup* AGroup) const
{
  // Null must be refused here, as a marker whose group has gone resolves to null too and would
  // match.
  if (!AGroup)
    return nullptr;
  for (Integer I = Count() - 1; I >= 0; --I)
    if (auto* M = dynamic_cast<TXGroupHUDItem*>(Children()[size_t(I)]); M && M->Group() == AGroup)
      return M;
  return nullptr;
}

TXGroupHUDItem* TXGroupHUDCollection::FindByGameObject(const TXGameObject* AObject) const
{
  if (!AObject)
    return nullptr;
  for (Integer I = Count() - 1; I >= 0; --I)
    if (auto* M = dynamic_cast<TXGroupHUDItem*>(Children()[size_t(I)]); M && M->GameObject() == AObject)
      return M;
  return nullptr;
}

// Does nothing if no marker is found, as deleting null is allowed.
void TXGroupHUDCollection::DeleteGroup(const TXGroup* AGroup) { delete FindByGroup(AGroup); }

void TXGroupHUDCollection::DeleteGameObject(const TXGameObject* AObject) { delete FindByGameObject(AObject); }

void TXGroupHUDCollection::DeletePlayer(const TXPlayer* APlayer)
{
  if (!APlayer)
    return;
  for (TXGroupHUDItem* M : Markers()) {
    const TXGroup* G = M->Group();
    const TXGameObject* O = M->GameObject();
    if ((G && G->GetPlayer() == APlayer) || (O && O->Player() == APlayer))
      delete M;
  }
}

// Each line holds a span in its first two values, a limit in the third and the side in the fourth:
// 0 left, 1 top, 2 right, 3 bottom. For a right limit of 700, a marker 32 wide at X 690 would end
// at 722, so it moves to 668. Lines apply from last to first, each seeing the position the
// previous one left, so the first line has the final say among them.
void TXGroupHUDCollection::Restrict(TXGroupHUDItem& AMarker) const
{
  Integer X = AMarker.PositionX(), Y = AMarker.PositionY();
  const Integer W = AMarker.LogicWidth(), H = AMarker.LogicHeight();
  const auto Between = [](Integer AV, Integer A, Integer B) { return AV >= std::min(A, B) && AV <= std::max(A, B); };
  for (auto L = FRestrictLines.rbegin(); L != FRestrictLines.rend(); ++L) {
    const Integer A = Integer(std::nearbyint((*L)[0])), B = Integer(std::nearbyint((*L)[1]));
    const Integer C = Integer(std::nearbyint((*L)[2]));
    switch (Integer((*L)[3])) {
      case 0:
        if (Between(Y, A, B) && X < C)
          X = C;
        break;
      case 1:
        if (Between(X, A, B) && Y < C)
          Y = C;
        break;
      case 2:
        if (Between(Y, A, B) && C < X + W)
          X = C - W;
        break;
      case 3:
        if (Between(X, A, B) && C < Y + H)
          Y = C - H;
        break;
    }
  }
  // The control's own bounds come after the lines and so override them.
  if (X < 0)
    X = 0;
  else if (X + W > LogicWidth())
    X = LogicWidth() - W;
  if (Y < 0)
    Y = 0;
  else if (Y + H > LogicHeight())
    Y = LogicHeight() - H;
  AMarker.SetPositionX(X);
  AMarker.SetPositionY(Y);
}

void TXGroupHUDCollection::UpdateMarkers(const TXHUDView& AView)
{
  std::vector<TXGroupHUDItem*> List = Markers();
  for (auto M = List.rbegin(); M != List.rend(); ++M) {
    (*M)->UpdatePlacement(AView);
    if ((*M)->State() != ghsHidden)
      Restrict(**M);
  }
  if (List.size() < 2)
    return;
  // Why stable: markers at one distance must keep their order, or they flicker frame to frame.
  const auto Farther = [](const TXGroupHUDItem* A, const TXGroupHUDItem* B) {
    // Farthest first: bringing each to the front in that order leaves the nearest marker on top.
    return A->CameraDistance() > B->CameraDistance();
  };
  // Most frames find them in order already: the children move only when it changed.
  if (std::is_sorted(List.begin(), List.end(), Farther))
    return;
  std::stable_sort(List.begin(), List.end(), Farther);
  for (size_t I = 0; I < List.size(); ++I)
    List[I]->BringToFront();
}

void TXGroupHUDCollection::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Placement is refreshed before the children are drawn, so markers match this frame's camera.
  // Off-screen passes leave the positions as they are, since their view is not the one the markers
  // are placed for.
  if (!ARci.OffScreenPass) {
    BeginUpdate();
    UpdateMarkers(TXHUDView::FromRender(ARci));
    EndUpdate();
  }
  TQVRDummyGuiControl::RenderContent(ARci, ADrawSelf, ADrawChildren);
}
