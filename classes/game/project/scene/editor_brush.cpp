// editor_brush.cpp - the map editor's manipulator.
#include "game/project/scene/editor_brush.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/vector_ops.h"
#include "qvrbase/core/aabb.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"

using namespace XVecOps;

namespace {

constexpr TVector3f EditorBrushWorldAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// AV turned about the unit AAxis by AAngle radians.
TVector3f EditorBrushTurn(const TVector3f& AV, const TVector3f& AAxis, Single AAngle)
{
  // The helper's sine and cosine follow AAngle in radians, and only the direction transform is
  // used, so no translation enters and the length of AV is kept for a unit AAxis.
  TMatrix4f M;
  Mat4FromAxisAngle(AAxis, M, AAngle);
  TVector3f Out;
  Vec3TransformDirection(AV, M, Out);
  return Out;
}

// The ring of a rotation handle: 33 points from n = 32 down to 0.
void EditorBrushRing(const TVector3f& AC, const TVector3f& AAxis, Single ARadius, TVector3f (&APoints)[33])
{
  // Any vector square to the axis can start the ring; this one has length 1, so ARadius alone sets
  // the size.
  const TVector3f P = PerpendicularOf(AAxis);
  // The first point is at the full turn and the last at angle 0, which coincide, so 32 segments
  // close the circle. For example N = 24 fills APoints[8] at 270 degrees.
  for (int N = 32; N >= 0; --N)
    APoints[32 - N] = AC + EditorBrushTurn(P, AAxis, 2 * Single(M_PI) * Single(N) / 32) * ARadius;
}

void EditorBrushBoxOfObject(TQVRBaseSceneObject* AObject, TVector4f (&ABox)[8])
{
  // The corners come in the object's own space and go through its world matrix, so the box turns
  // with the object and is generally not axis-aligned.
  TVector3f Corners[8];
  AObject->GetBoundingBoxCorners(Corners);
  const TMatrix4f& M = *AObject->WorldMatrixPtr();
  for (int I = 0; I < 8; ++I) {
    TVector3f W;
    Vec3TransformPoint(Corners[I], M, W);
    ABox[I] = Point4(W);
  }
}

// AF scales red, green and blue but leaves alpha alone, so a dimmed handle keeps its opacity.
void EditorBrushColor(const TVector4f& AC, Single AF = 1) { glColor4f(AC.X * AF, AC.Y * AF, AC.Z * AF, AC.W); }
void EditorBrushVertex(const TVector3f& AV) { glVertex3f(AV.X, AV.Y, AV.Z); }

} // namespace

// Crosses AAxis with X, or with Y when AAxis lies too near X for a stable result. For a unit axis
// the squared length is 1 - x², so the fallback starts at about |x| > 0.95. The axis (1, 0, 0)
// gives a zero first cross and ends as (0, 0, 1). A zero AAxis has no perpendicular, so callers
// must pass a real direction.
TVector3f PerpendicularOf(const TVector3f& AAxis)
{
  TVector3f V = Cross(AAxis, {1, 0, 0});
  if (Dot(V, V) < 0.1f)
    V = Cross(AAxis, {0, 1, 0});
  return Normal(V);
}

const TMetaClass& TXEditorBrush::StaticClass()
{
  static const TMetaClass M("TXEditorBrush", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXEditorBrush>(), {});
  return M;
}

TXEditorBrush::TXEditorBrush(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osIgnoreDepthBuffer);
  IncludeObjectStyle(osNoVisibilityCulling);
}

// An entry's watcher: its object's end reaches the brush.
class TXBrushEntryWatcher : public TComponent
{
public:
  // The watcher has no component owner because the entry's unique_ptr owns it; a second owner
  // would delete it twice.
  explicit TXBrushEntryWatcher(TXEditorBrush* ABrush) : TComponent(nullptr), FBrush(ABrush) {}

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    // The base class runs first because ObjectGone changes who owns this very watcher and takes
    // its entry apart.
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove)
      FBrush->ObjectGone(AComponent);
  }

private:
  TXEditorBrush* FBrush;                       // not owned; owns us through an entry
};

// Clear unregisters the watchers while they still exist; plain member destruction would leave the
// watched objects pointing at freed ones.
TXEditorBrush::~TXEditorBrush() { Clear(); }

// FPresent owns the entries and FEntries holds raw pointers to them in order, so the two are
// emptied together. Unregistering comes first, since clearing FPresent destroys the watchers, and
// HitEntry is reset because it may point at a destroyed entry.
void TXEditorBrush::Clear()
{
  for (TXBrushSceneObject* E : FEntries)
    if (E->Object && E->Watcher)
      E->Object->RemoveFreeNotification(E->Watcher.get());
  FEntries.clear();
  FPresent.clear();
  FRetired.clear();
  FHit.HitEntry = nullptr;
}

// Registers the watcher with AObject but stores nothing. The caller must put the entry in both
// FEntries and FPresent, or the object's end will find no entry to remove.
std::unique_ptr<TXBrushSceneObject> TXEditorBrush::NewEntry(TQVRBaseSceneObject* AObject)
{
  auto Entry = std::make_unique<TXBrushSceneObject>();
  Entry->Object = AObject;
  Entry->Watcher = std::make_unique<TXBrushEntryWatcher>(this);
  AObject->FreeNotification(Entry->Watcher.get());
  return Entry;
}

// Null and already present objects are ignored, so an object has at most one entry. The raw
// pointer is taken before the move empties the unique_ptr.
void TXEditorBrush::AddObject(TQVRBaseSceneObject* AObject)
{
  if (!AObject || FPresent.contains(AObject))
    return;
  std::unique_ptr<TXBrushSceneObject> Entry = NewEntry(AObject);
  FEntries.push_back(Entry.get());
  FPresent.emplace(AObject, std::move(Entry));
}

// Builds the new list in the order given, skipping nulls and repeats. With A and B present, the
// input B, null, C, B keeps B's entry, creates one for C and drops A.
void TXEditorBrush::SetObjects(const std::vector<TQVRBaseSceneObject*>& AObjects)
{
  // A present object's entry (with its map node) moves over; the entries left behind go.
  std::vector<TXBrushSceneObject*> Entries;
  Entries.reserve(AObjects.size());
  decltype(FPresent) Present;
  for (TQVRBaseSceneObject* O : AObjects) {
    if (!O || Present.contains(O))
      continue;
    // Extracting the node keeps the entry at its address with its watcher still registered, and it
    // also leaves FPresent holding just the objects that are to be dropped.
    if (auto Node = FPresent.extract(O)) {
      TXBrushSceneObject& E = *Node.mapped();
      // A reused entry loses its drag start values, so BeginDrag must run again before MoveTo or
      // RotateBy.
      E.Offset = E.StartPosition = E.StartDirection = E.StartUp = TVector3f{};
      Entries.push_back(&E);
      Present.insert(std::move(Node));
    } else {
      std::unique_ptr<TXBrushSceneObject> Entry = NewEntry(O);
      Entries.push_back(Entry.get());
      Present.emplace(O, std::move(Entry));
    }
  }
  // The dropped objects must forget their watchers here, because the assignment to FPresent below
  // destroys them.
  for (const auto& [Object, E] : FPresent)
    if (E->Object && E->Watcher)
      E->Object->RemoveFreeNotification(E->Watcher.get());
  FEntries = std::move(Entries);
  FPresent = std::move(Present);
  FRetired.clear();
  FHit.HitEntry = nullptr;
}

// Can be reached twice for one object, from its watcher and from the brush's own Notification; the
// second call finds no index and returns. AObject is used just as an address to compare, as it is
// already being destroyed.
void TXEditorBrush::ObjectGone(const TComponent* AObject)
{
  const int I = IndexOfObject(AObject);
  if (I < 0)
    return;
  TXBrushSceneObject* Entry = FEntries[static_cast<size_t>(I)];
  if (FHit.HitEntry == Entry)
    FHit.HitEntry = nullptr;
  // The caller may be this watcher's own Notification, so the watcher is parked in FRetired
  // instead of dying with its entry. It stays there until Clear or SetObjects.
  if (Entry->Watcher)
    FRetired.push_back(std::move(Entry->Watcher));
  // The raw pointer leaves the list before the erase from FPresent destroys the entry it points
  // to.
  FEntries.erase(FEntries.begin() + I);
  FPresent.erase(AObject);
}

int TXEditorBrush::IndexOfObject(const TComponent* AObject) const
{
  for (size_t I = 0; I < FEntries.size(); ++I)
    if (FEntries[I]->Object == AObject)
      return static_cast<int>(I);
  return -1;
}

// An index outside the list gives null instead of an error, so a caller can pass the -1 of
// IndexOfObject straight in.
TXBrushSceneObject* TXEditorBrush::GetEntry(int AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FEntries[static_cast<size_t>(AIndex)] : nullptr;
}

void TXEditorBrush::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove)
    ObjectGone(AComponent);
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

// Works as an iterator: start ACounter at 0 and call until it returns false. Without GroupMode it
// yields one manipulator per entry; with it, a single one for the whole list, after which ACounter
// is 1 and the next call ends. AOut is reset on entry because the group branch adds into it.
bool TXEditorBrush::NextManipulator(Integer& ACounter, TXManipulator& AOut)
{
  AOut = TXManipulator();
  if (!GroupMode) {
    if (ACounter < 0 || ACounter >= GetCount())
      return false;
    TXBrushSceneObject* E = FEntries[size_t(ACounter++)];
    AOut.Entry = E;
    EditorBrushBoxOfObject(E->Object, AOut.Box);
    if (WorldAxes)
      std::copy(std::begin(EditorBrushWorldAxes), std::end(EditorBrushWorldAxes), AOut.Axes);
    else {
      // The handle axes X, Y and Z follow the object's up, direction and right vectors, in that
      // order. The hit codes and colours index the same order.
      AOut.Axes[0] = Affine(E->Object->Up()->AsVector());
      AOut.Axes[1] = Affine(E->Object->Direction()->AsVector());
      AOut.Axes[2] = Affine(E->Object->GetRightVector());
    }
    AOut.Centre = Affine(E->Object->GetWorldPosition());
    return true;
  }
  if (ACounter != 0 || FEntries.empty())
    return false;
  ++ACounter;
  // The first box is the frame as it stands (turned with its object); each further one widens it to
  // the axis-aligned union of the two.
  THmgBox Frame;
  bool First = true;
  for (auto It = FEntries.rbegin(); It != FEntries.rend(); ++It) {
    TQVRBaseSceneObject* O = (*It)->Object;
    THmgBox Box;
    GroupBox(O, Box);
    if (First) {
      Frame = Box;
    } else {
      TAABB Union, A;
      AABBFromHmgBox(Frame, Union);
      AABBFromHmgBox(Box, A);
      AABBUnion(Union, A);
      HmgBoxFromAABB(Union, Frame);
    }
    First = false;
    // Axes and centre are summed here and divided by the entry count below. Two objects at x = 2
    // and x = 6 give a centre at x = 4.
    AOut.Axes[0] = AOut.Axes[0] + Affine(O->Up()->AsVector());
    AOut.Axes[1] = AOut.Axes[1] + Affine(O->Direction()->AsVector());
    AOut.Axes[2] = AOut.Axes[2] + Affine(O->GetRightVector());
    AOut.Centre = AOut.Centre + Affine(O->GetWorldPosition());
  }
  // The count cannot be zero, as an empty list has already returned.
  const Single N = Single(FEntries.size());
  for (TVector3f& A : AOut.Axes)
    A = A / N;
  AOut.Centre = AOut.Centre / N;
  std::copy(std::begin(Frame.V), std::end(Frame.V), AOut.Box);
  // Averaged axes of several objects are in general neither unit length nor square to each other,
  // so a group uses the world axes; a lone object keeps its own unless WorldAxes is set.
  if (WorldAxes || FEntries.size() != 1)
    std::copy(std::begin(EditorBrushWorldAxes), std::end(EditorBrushWorldAxes), AOut.Axes);
  return true;
}

// Prefers the rectangle supplied by OnGetGroundRect, and falls back to the object's bounding box
// when the option is off, no callback is set or the callback returns false.
void TXEditorBrush::GroupBox(TQVRBaseSceneObject* AObject, THmgBox& ABox) const
{
  TAABB Cached;
  if (!UseGroundRect || !OnGetGroundRect || !OnGetGroundRect(AObject, Cached)) {
    EditorBrushBoxOfObject(AObject, ABox.V);
    return;
  }
  const TVector4f P = AObject->GetWorldPosition();
  // The supplied box is taken relative to the object's position, and only moved, not turned or
  // scaled. A minimum of (-1, 0, -1) for an object at (10, 0, 5) becomes (9, 0, 4).
  Cached.Min = Cached.Min + TVector3f{P.X, P.Y, P.Z};
  Cached.Max = Cached.Max + TVector3f{P.X, P.Y, P.Z};
  HmgBoxFromAABB(Cached, ABox);
}

// Computed afresh on each call from the objects' current placement. Drawing and hit testing both
// use it, so the handles tested are where the handles are drawn. The results hold raw entry
// pointers and should not outlive a change to the list.
std::vector<TXManipulator> TXEditorBrush::Manipulators()
{
  std::vector<TXManipulator> Result;
  Integer Counter = 0;
  for (TXManipulator M; NextManipulator(Counter, M);)
    Result.push_back(M);
  return Result;
}

// The ray must be set before FindHandle reads it. With kind 0 there are no handles, and the method
// returns before touching the ray or FHit, so an earlier hit stays stored.
bool TXEditorBrush::HitTest(Integer AX, Integer AY)
{
  if (ManipulationKind == 0)
    return false;
  UpdateRay(AX, AY);
  FindHandle();
  return FHit.HitKind != 0;
}

// Without a scene or a current buffer the previous ray stays in force.
void TXEditorBrush::UpdateRay(Integer AX, Integer AY)
{
  const TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : nullptr;
  if (!Buffer)
    return;
  // AY counts from the top while OpenGL window coordinates count from the bottom, hence the flip:
  // in a viewport 600 high, AY = 10 becomes 590. The ray then runs from the camera through the
  // unprojected point.
  const TVector4f P = Buffer->UnprojectPoint4({Single(AX), Single(Buffer->GetViewportHeight() - AY), 0, 1});
  SetRay(Affine(Buffer->CameraPosition()), Normal(Affine(P) - Affine(Buffer->CameraPosition())));
}

// ADirection should have length 1, as UpdateRay passes it; FindHandle multiplies it by a fixed
// length to get the end of the ray.
void TXEditorBrush::SetRay(const TVector3f& AOrigin, const TVector3f& ADirection)
{
  FRayOrigin = AOrigin;
  FRayDirection = ADirection;
}

// Keeps the candidate whose hit point is nearest the manipulator's centre, not nearest the camera.
// A hit 0.1 from its centre (0.01 squared) replaces one 0.5 away (0.25).
void TXEditorBrush::Consider(const TXManipulator& AM, Byte AKind, Byte AAxes, const TVector3f& AHitPoint, Single& ABest)
{
  const TVector3f D = AM.Centre - AHitPoint;
  const Single Sq = Dot(D, D);
  // Equal distances keep the earlier candidate, and the negated test also turns away a NaN
  // distance.
  if (!(Sq < ABest))
    return;
  ABest = Sq;
  FHit.HitKind = AKind;
  FHit.HitAxes = AAxes;
  FHit.HitEntry = AM.Entry;
  // The manipulator's geometry is copied by value, so a drag can keep working from the state at
  // the moment of the hit while the objects move.
  std::copy(std::begin(AM.Box), std::end(AM.Box), FHit.HitBox);
  FHit.HitCentre = AM.Centre;
  FHit.HitAxisX = AM.Axes[0];
  FHit.HitAxisY = AM.Axes[1];
  FHit.HitAxisZ = AM.Axes[2];
  FHit.HitPoint = AHitPoint;
}

// Starts from an empty hit and offers each handle the ray touches to Consider, which keeps the
// best over all manipulators because Best is shared. HitAxes is a bit mask: 1, 2 and 4 are the
// single axes, 3, 6 and 5 the pairs, and 7 all three.
void TXEditorBrush::FindHandle()
{
  FHit.HitKind = 0;
  FHit.HitAxes = 0;
  FHit.HitEntry = nullptr;
  Single Best = 3.4e38f;
  static constexpr Byte Codes[3] = {1, 2, 4};
  for (const TXManipulator& M : Manipulators()) {
    const TVector3f& C = M.Centre;
    // A cheap rejection: a ray passing the centre at more than slightly over the axis length skips
    // all the handle tests of this manipulator.
    if (PointLineDistance(C, FRayOrigin, FRayDirection) > AxisLength * 1.01f)
      continue;
    if (ManipulationKind == 1 || ManipulationKind == 3) {
      const Single Reach = ManipulationKind == 1 ? ArrowLength : CubeSize * 1.1f;
      for (int I = 0; I < 3; ++I) {
        const TVector3f T = C + M.Axes[I] * AxisLength;
        TVector3f H;
        // Arrows and cubes are both tested as a sphere around the axis end: the ray's nearest
        // point to T must lie within Reach.
        PointProjectOnLine(T, FRayOrigin, FRayDirection, H);
        if (Length(T - H) <= Reach)
          Consider(M, ManipulationKind, Codes[I], H, Best);
      }
    }
    if (ManipulationKind == 1) {
      static constexpr int Pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
      static constexpr Byte PairCodes[3] = {3, 6, 5};
      for (int K = 0; K < 3; ++K) {
        const TVector3f P = C + M.Axes[Pairs[K][0]] * PlaneSize, Q = C + M.Axes[Pairs[K][1]] * PlaneSize;
        TVector4f Plane;
        PlaneFromPoints(C, P, Q, Plane);
        TVector3f H;
        // The dot product is zero or less when H sees P and Q at 90 degrees or more, so the target
        // is the disc with PQ as diameter. With P = (1, 0) and Q = (0, 1), H = (0.5, 0.6) gives a
        // negative product and hits, while (1.5, 0.5) gives a positive one and misses.
        if (LinePlaneIntersect3(FRayOrigin, FRayDirection, Plane, &H) == 1 && Dot(Normal(Q - H), Normal(P - H)) <= 0)
          Consider(M, 1, PairCodes[K], H, Best);
      }
      TVector3f H;
      // This H is the ray's nearest point to the centre, so no arrow or plane hit on the same
      // manipulator can be closer, and the centre handle wins where they overlap.
      PointProjectOnLine(C, FRayOrigin, FRayDirection, H);
      if (Length(C - H) <= CentreSize)
        Consider(M, 1, 7, H, Best);
    }
    if (ManipulationKind == 2)
      for (int I = 0; I < 3; ++I) {
        TVector3f Ring[33];
        EditorBrushRing(C, M.Axes[I], AxisLength, Ring);
        // The distance helper takes segments, so the ray is cut to a finite length.
        const TVector3f RayEnd = FRayOrigin + FRayDirection * 10000;
        for (int S = 0; S < 32; ++S) {
          TVector3f OnRing, OnRay;
          SegmentSegmentClosestPoints(Ring[S], Ring[S + 1], FRayOrigin, RayEnd, OnRing, OnRay);
          if (Length(OnRing - OnRay) < 0.02f) {
            // The first ring segment within 0.02 of the ray settles this ring; the other two axes
            // are still tried.
            Consider(M, 2, Codes[I], OnRing, Best);
            break;
          }
        }
      }
  }
  // A null entry makes MoveTo and RotateBy act on the whole list.
  if (GroupMode)
    FHit.HitEntry = nullptr;
}

// Must run before MoveTo or RotateBy, which work from the values saved here. All entries are
// recorded, even when the hit names one of them. An object at x = 5 with a hit centre at x = 3
// gets the offset 2.
void TXEditorBrush::BeginDrag(const TXEditorBrushHit& AHit)
{
  for (const auto& E : FEntries) {
    E->StartPosition = Affine(E->Object->GetWorldPosition());
    E->StartDirection = Affine(E->Object->GetWorldDirection());
    E->StartUp = Affine(E->Object->GetWorldUp());
    E->Offset = E->StartPosition - AHit.HitCentre;
  }
}

// APoint is the new world position of the manipulator's centre, not a step, so repeated calls do
// not add up. With a saved offset of 2, a point at x = 4 puts the object at x = 6.
void TXEditorBrush::MoveTo(const TXEditorBrushHit& AHit, const TVector3f& APoint)
{
  for (const auto& E : FEntries) {
    if (AHit.HitEntry && AHit.HitEntry != E)
      continue;
    TVector3f P = APoint + E->Offset;
    // Position is relative to the parent, so the world point is converted first; an object without
    // a parent takes it as it is.
    if (TQVRBaseSceneObject* Parent = E->Object->Parent())
      P = Parent->WorldToLocalAffine(P);
    E->Object->Position()->SetPoint(P.X, P.Y, P.Z);
  }
}

// AAngle is the whole turn since BeginDrag. Turning the saved start vectors each time, not the
// current ones, keeps rounding errors from building up over a long drag. Positions stay as they
// are, also for a group.
void TXEditorBrush::RotateBy(const TXEditorBrushHit& AHit, const TVector3f& AAxis, Single AAngle)
{
  TMatrix4f M;
  Mat4FromAxisAngle(AAxis, M, AAngle);
  for (const auto& E : FEntries) {
    if (AHit.HitEntry && AHit.HitEntry != E)
      continue;
    TVector3f Up, Dir;
    Vec3TransformDirection(E->StartUp, M, Up);
    Vec3TransformDirection(E->StartDirection, M, Dir);
    // Up goes in first through the quiet setter, so the object does not react to a new up paired
    // with its old direction.
    E->Object->Up()->SetAffineNoNotify(Up);
    E->Object->Direction()->SetVector(Dir.X, Dir.Y, Dir.Z);
  }
}

void TXEditorBrush::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (FEntries.empty() || ARci.IgnoreMaterials || (ManipulationKind == 0 && !ShowBox))
    return;
  // Saves the enables, depth, lighting and line state changed below; the matching pop hands them
  // back to the rest of the frame.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  // The picked game objects' selection outlines, in world coordinates as the manipulators.
  if (ARci.ModelViewMatrix)
    glLoadMatrixf(&(*ARci.ModelViewMatrix)[0].X);
  if (RenderSelection)
    for (TXBrushSceneObject* E : FEntries)
      RenderSelection(ARci, E->Object);
  // The selection callback may have turned lighting on, and the handles rely on plain vertex
  // colours.
  glDisable(GL_LIGHTING);
  glDepthMask(GL_FALSE);
  for (const TXManipulator& M : Manipulators())
    DrawManipulator(M);
  glPopMatrix();
  glPopAttrib();
}

void TXEditorBrush::DrawManipulator(const TXManipulator& AM)
{
  const TVector3f& C = AM.Centre;
  // In GroupMode both entries are null and match, so the highlights then depend on the hit kind
  // and axis bits alone.
  const bool OnThis = FHit.HitEntry == AM.Entry;
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  // The first pass draws what lies at or behind the stored depth and the second what lies in
  // front, so handles inside or behind scene geometry still show.
  glDepthFunc(GL_GEQUAL);
  static constexpr Byte Codes[3] = {1, 2, 4};
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 1)
      glDepthFunc(GL_LESS);
    if (ShowBox) {
      static constexpr int Edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                           {6, 7}, {7, 4}, {0, 4}, {7, 3}, {1, 5}, {2, 6}};
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glLineWidth(1);
      EditorBrushColor(BoxColor);
      glBegin(GL_LINES);
      for (const auto& E : Edges) {
        EditorBrushVertex(Affine(AM.Box[E[0]]));
        EditorBrushVertex(Affine(AM.Box[E[1]]));
      }
      glEnd();
      glDisable(GL_BLEND);
    }
    if (ManipulationKind == 0)
      continue;
    const auto Highlighted = [&](int AAxis) { return OnThis && FHit.HitKind != 0 && (FHit.HitAxes & Codes[AAxis]); };
    const auto AxisStyle = [&](int AAxis) {
      glLineWidth(Highlighted(AAxis) ? 2 : 1);
      // A highlighted axis is drawn with a thicker line at half brightness.
      EditorBrushColor(AxisColorOf(AAxis), Highlighted(AAxis) ? 0.5f : 1);
    };
    static constexpr int Pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    const TVector4f* PlaneColors[3] = {&PlaneColorXY, &PlaneColorYZ, &PlaneColorZX};
    for (int K = 0; K < 3; ++K) {
      const int I = Pairs[K][0], J = Pairs[K][1];
      const TVector3f P = C + AM.Axes[I] * PlaneSize, Q = C + AM.Axes[J] * PlaneSize, S = P + AM.Axes[J] * PlaneSize;
      // A square is filled when both of its axes are hit: mask 3 fills the first one, 7 fills all
      // three, and a single axis none.
      if (OnThis && (FHit.HitAxes & Codes[I]) && (FHit.HitAxes & Codes[J])) {
        glEnable(GL_BLEND);
        EditorBrushColor(*PlaneColors[K]);
        glBegin(GL_TRIANGLE_FAN);
        EditorBrushVertex(C), EditorBrushVertex(P), EditorBrushVertex(S), EditorBrushVertex(Q);
        glEnd();
        glDisable(GL_BLEND);
      }
      AxisStyle(I);
      glBegin(GL_LINES);
      EditorBrushVertex(C), EditorBrushVertex(C + AM.Axes[I] * (AxisLength - 0.01f));
      EditorBrushVertex(P), EditorBrushVertex(S);
      glEnd();
      AxisStyle(J);
      glBegin(GL_LINES);
      EditorBrushVertex(S), EditorBrushVertex(Q);
      glEnd();
    }
    for (int I = 0; I < 3; ++I) {
      const TVector3f& A = AM.Axes[I];
      // Comparing the kinds keeps a hit left over from another manipulation mode from lighting up
      // this mode's handles.
      const bool Hot = OnThis && FHit.HitKind == ManipulationKind && (FHit.HitAxes & Codes[I]);
      glLineWidth(Hot ? 2 : 1);
      const Single F = Hot ? 0.5f : 1;
      if (ManipulationKind == 1) {
        const TVector3f T = C + A * AxisLength, Perp = PerpendicularOf(A);
        TVector3f Base[17];
        for (int N = 16; N >= 0; --N)
          Base[16 - N] = T + EditorBrushTurn(Perp, A, 2 * Single(M_PI) * Single(N) / 16) * ArrowRadius - A * ArrowLength;
        // Two fans share the base circle. The first has its apex at the tip and forms the cone;
        // the second has it ArrowBaseDepth in from the base, which gives a hollow underside. With
        // a length of 4 and a depth of 1, the base lies 4 behind the tip and the inner apex 3.
        for (const TVector3f& From : {T, T - A * (ArrowLength - ArrowBaseDepth)}) {
          glBegin(GL_TRIANGLE_FAN);
          glColor4f(0, 0, 0, 1);
          EditorBrushVertex(From);
          EditorBrushColor(AxisColorOf(I), F);
          for (const TVector3f& B : Base)
            EditorBrushVertex(B);
          glEnd();
        }
        EditorBrushColor(AxisColorOf(I), F * 0.5f);
        glBegin(GL_LINES);
        for (const TVector3f& B : Base)
          EditorBrushVertex(B);
        glEnd();
      } else if (ManipulationKind == 3) {
        const TVector3f M = C + A * AxisLength;
        const Single H = CubeSize / 2;
        TVector3f V[8];
        // The bits of K choose the corner: 4 for X, 2 for Y and 1 for Z, so K = 5 is (+H, -H, +H).
        // The face and edge tables depend on this numbering; an edge joins two corners that differ
        // in one bit. The cube stays aligned to the world even when the axes are turned.
        for (int K = 0; K < 8; ++K)
          V[K] = M + TVector3f{K & 4 ? H : -H, K & 2 ? H : -H, K & 1 ? H : -H};
        static constexpr int Faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        EditorBrushColor(AxisColorOf(I), F);
        glBegin(GL_QUADS);
        for (const auto& Face : Faces)
          for (int K : Face)
            EditorBrushVertex(V[K]);
        glEnd();
        const TVector4f E = AxisColorOf(I);
        glColor4f(E.X * F * 0.7f, E.Y * F * 0.7f, E.Z * F * 0.7f, E.W * 0.7f);
        static constexpr int CubeEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                                 {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
        glBegin(GL_LINES);
        for (const auto& Edge : CubeEdges)
          EditorBrushVertex(V[Edge[0]]), EditorBrushVertex(V[Edge[1]]);
        glEnd();
      } else if (ManipulationKind == 2) {
        TVector3f Ring[33];
        // Built with the same centre, axis and radius as in FindHandle, so the drawn ring is the
        // one that can be picked.
        EditorBrushRing(C, A, AxisLength, Ring);
        EditorBrushColor(AxisColorOf(I), F);
        glBegin(GL_LINE_STRIP);
        for (const TVector3f& R : Ring)
          EditorBrushVertex(R);
        glEnd();
      }
    }
  }
}
