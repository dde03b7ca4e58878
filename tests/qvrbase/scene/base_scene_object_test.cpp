// base_scene_object_test.cpp - matrices of nested objects, orientation rules, children, the clock,
// change reports, render orders and culling, boxes, rays and silhouettes.
#include "qvrbase/scene/base_scene_object.h"

#include <gtest/gtest.h>

#include "qvrbase/core/silhouette.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/scene_buffer.h"
#include "scene_fixture.h"

namespace {

// Returns the product by value so that products can nest. The transform applied first stands on
// the left, so a world matrix is Product(local, parent's world).
TMatrix4f Product(const TMatrix4f& A, const TMatrix4f& B)
{
  TMatrix4f R;
  Mat4Multiply(A, B, R);
  return R;
}

// Counts the change reports a scene hands to its buffers.
struct TReportCounter
{
  // The handler is set before the buffer is attached, so a report sent during attaching counts
  // too. It captures this, so a counter must stay where it was built and not be copied.
  TReportCounter(TQVRScene& AScene) : Buffer(nullptr)
  {
    Buffer.OnChange = [this](TPersistent*) { ++Reports; };
    AScene.AttachBuffer(&Buffer);
  }
  TQVRSceneBuffer Buffer;
  int Reports = 0;
};

// Frees itself and the sibling before it while it advances.
class TSelfFreeingObject : public TQVRBaseSceneObject
{
public:
  using TQVRBaseSceneObject::TQVRBaseSceneObject;
  // Needs a parent and a left neighbour. The parent is read and the neighbour freed while this
  // object still has an index; after delete this, no member may be touched, so the base Advance is
  // not called.
  void Advance(const TQVRProgressTimes&) override
  {
    // The local variable hides the method of the same name, so the call needs this-> to compile.
    TQVRBaseSceneObject* Parent = this->Parent();
    delete Parent->GetChild(GetIndex() - 1);
    delete this;
  }
};

}  // namespace

TEST(TQVRBaseSceneObject, ANewObjectHasIdentityMatricesAndTheUnitHalfCube)
{
  TQVRBaseSceneObject Object(nullptr);
  EXPECT_TRUE(NearlyEqual(Object.GetLocalMatrix(), IdentityMatrix4f));
  EXPECT_TRUE(NearlyEqual(Object.GetWorldMatrix(), IdentityMatrix4f));
  EXPECT_TRUE(NearlyEqual(Object.GetInvWorldMatrix(), IdentityMatrix4f));
  const TVector4f D = Object.GetUnscaledDimensions();
  EXPECT_EQ(D.X, 0.5f);
  EXPECT_EQ(D.Z, 0.5f);
  // The radius reaches a corner of the half cube: sqrt(0.25 + 0.25 + 0.25), about 0.866.
  EXPECT_FLOAT_EQ(Object.GetBoundingSphereRadius(), std::sqrt(0.75f));
}

TEST(TQVRBaseSceneObject, WorldAndInverseMatricesOfAThreeLevelTree)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Middle = Root.AddNewChild<TQVRBaseSceneObject>();
  auto* Leaf = Middle->AddNewChild<TQVRBaseSceneObject>();
  Root.Position()->SetPoint(1, 2, 3);
  Root.Scale()->SetVector(2, 2, 2);
  Middle->Turn(90);
  // SetPoint gives an absolute place in the parent's space, so the turn made just before does not
  // swing this offset away from the Z axis.
  Middle->Position()->SetPoint(0, 0, 5);
  Leaf->Position()->SetPoint(1, 0, 0);
  // Pitching the leaf turns it about its own origin, so it changes the leaf's matrix but not the
  // world position checked below.
  Leaf->Pitch(30);

  // From leaf to root: a point passes through the leaf's own matrix first, then the middle's, then
  // the root's.
  const TMatrix4f Expected = Product(Product(Leaf->GetLocalMatrix(), Middle->GetLocalMatrix()), Root.GetLocalMatrix());
  EXPECT_TRUE(NearlyEqual(Leaf->GetWorldMatrix(), Expected));
  EXPECT_TRUE(NearlyEqual(Product(Leaf->GetWorldMatrix(), Leaf->GetInvWorldMatrix()), IdentityMatrix4f));
  EXPECT_TRUE(NearlyEqual(Product(Middle->GetWorldMatrix(), Middle->GetInvWorldMatrix()), IdentityMatrix4f));
  // The leaf's origin: (1, 0, 0) turned 90 degrees about Y, moved by 5 on Z, scaled by 2, moved by (1, 2, 3).
  const TVector4f P = Leaf->GetWorldPosition();
  EXPECT_NEAR(P.X, 1, 1e-5);
  EXPECT_NEAR(P.Y, 2, 1e-5);
  // Row 0 of the middle's matrix is the image of the X axis. After 90 degrees its Z is 1 or -1, so
  // Z is 3 + 2 x 6 = 15 or 3 + 2 x 4 = 11, and the test leaves the sense of the turn open.
  EXPECT_NEAR(P.Z, 3 + 2 * (5 + Middle->GetLocalMatrix()[0].Z), 1e-5);

  // Moving the root reaches the leaf.
  Root.Position()->SetPoint(0, 0, 0);
  // The leaf's world matrix was already read above, so a stored copy that did not notice a change
  // two levels up would fail here.
  EXPECT_TRUE(NearlyEqual(Leaf->GetWorldMatrix(),
                          Product(Product(Leaf->GetLocalMatrix(), Middle->GetLocalMatrix()), Root.GetLocalMatrix())));
  // The point has W = 1, so translation takes part in both directions of the round trip.
  TVector4f Back = Leaf->WorldToLocal(Leaf->LocalToWorld({0.5f, -1, 2, 1}));
  EXPECT_NEAR(Back.X, 0.5f, 1e-5);
  EXPECT_NEAR(Back.Z, 2, 1e-5);
}

TEST(TQVRBaseSceneObject, DirectionAndUpStayAnOrthonormalPair)
{
  TQVRBaseSceneObject Object(nullptr);
  // A zero vector has no direction to normalise; the object must ignore it and keep its default
  // direction along Z.
  TQVRCoordinates Zero(nullptr, {0, 0, 0, 0}, csVector);
  Object.SetDirection(&Zero);
  EXPECT_EQ(Object.Direction()->Z(), 1);

  Object.Direction()->SetVector(0, 1, 0);   // parallel to Up
  // The direction that was set wins exactly, Y = 1, and Up has to give way to a new unit vector at
  // right angles to it.
  const TVector4f D = Object.Direction()->AsVector(), U = Object.Up()->AsVector();
  EXPECT_NEAR(Vec3Length(D), 1, 1e-6);
  EXPECT_NEAR(Vec3Length(U), 1, 1e-6);
  EXPECT_NEAR(Vec3Dot({D.X, D.Y, D.Z}, {U.X, U.Y, U.Z}), 0, 1e-6);
  EXPECT_EQ(D.Y, 1);
}

TEST(TQVRBaseSceneObject, AbsoluteAnglesRotateOnceAndWrap)
{
  TQVRBaseSceneObject Object(nullptr);
  // The angle is an absolute setting, not a step: setting 30 twice must leave the direction at 30
  // degrees, not 60.
  Object.SetPitchAngle(30);
  const TVector4f Once = Object.Direction()->AsVector();
  Object.SetPitchAngle(30);
  EXPECT_EQ(Object.Direction()->AsVector().Y, Once.Y);
  // The absolute value leaves the sign of the pitch open; only the size, sin 30 = 0.5, is fixed.
  EXPECT_NEAR(std::fabs(Once.Y), std::sin(DegreesToRadians(30)), 1e-5);
  Object.SetTurnAngle(190);
  // Angles wrap into the half turn on either side of zero: 190 - 360 = -170.
  EXPECT_FLOAT_EQ(Object.TurnAngle(), -170);
}

TEST(TQVRBaseSceneObject, IdentityChildrenAndParentMatrixChildren)
{
  TQVRBaseSceneObject Parent(nullptr);
  auto* Child = Parent.AddNewChild<TQVRBaseSceneObject>();
  Child->Position()->SetPoint(0, 1, 0);
  Parent.SetChildrenIgnoreTransform(true);
  // Taken after the switch is set, so the comparison covers only the parent's later move.
  const TMatrix4f Before = Child->GetWorldMatrix();
  Parent.Position()->SetPoint(5, 0, 0);
  EXPECT_TRUE(NearlyEqual(Child->GetWorldMatrix(), Before));

  TQVRBaseSceneObject Other(nullptr);
  auto* Shared = Other.AddNewChild<TQVRBaseSceneObject>();
  // This position must have no effect once the parent's matrix is shared.
  Shared->Position()->SetPoint(7, 7, 7);
  Shared->SetShareParentMatrix(true);
  Other.Position()->SetPoint(1, 2, 3);
  Other.Turn(45);
  // Compares addresses, not values: the child hands out the parent's own storage, so later moves
  // of the parent show without any copying.
  EXPECT_EQ(Shared->WorldMatrixPtr(), Other.WorldMatrixPtr());
  EXPECT_EQ(Shared->InvWorldMatrixPtr(), Other.InvWorldMatrixPtr());
}

TEST(TQVRBaseSceneObject, ChildOperationsKeepTheirOrder)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* A = Root.AddNewChild<TQVRBaseSceneObject>();
  auto* B = Root.AddNewChild<TQVRBaseSceneObject>();
  auto* B1 = B->AddNewChild<TQVRBaseSceneObject>();
  auto* B2 = B->AddNewChild<TQVRBaseSceneObject>();
  B2->SetName("Deep");
  // The second argument limits the search to direct children, so the grandchild is found only when
  // it is false. Names match without regard to case.
  EXPECT_EQ(Root.FindChild("deep", true), nullptr);
  EXPECT_EQ(Root.FindChild("DEEP", false), B2);

  // With true the children of B are kept and go to the root in their old order. B itself is only
  // detached, so the caller still owns it and deletes it below.
  Root.RemoveChild(B, true);
  EXPECT_EQ(Root.Children(), (std::vector<TQVRBaseSceneObject*>{A, B1, B2}));
  EXPECT_EQ(B->Parent(), nullptr);
  EXPECT_EQ(B->Count(), 0);
  delete B;

  // A negative index is clamped to the first place, which moves the other children along by one.
  B2->SetIndex(-4);
  EXPECT_EQ(Root.Children(), (std::vector<TQVRBaseSceneObject*>{B2, A, B1}));
  EXPECT_EQ(A->GetIndex(), 1);
  Root.RemoveChild(&Root, false);   // not a child: nothing
  EXPECT_EQ(Root.Count(), 3);
  delete A;                         // leaves its parent
  EXPECT_EQ(Root.Children(), (std::vector<TQVRBaseSceneObject*>{B2, B1}));
  // An index past the end gives null, and an object without a parent reports index -1, so callers
  // must test for both.
  EXPECT_EQ(Root.GetChild(5), nullptr);
  EXPECT_EQ(TQVRBaseSceneObject(nullptr).GetIndex(), -1);
}

TEST(TQVRBaseSceneObject, FreeingAnObjectMovesTheChildrenOfItsCamerasUp)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Camera = Root.AddNewChild<TQVRCamera>();
  auto* Held = Camera->AddNewChild<TQVRBaseSceneObject>();
  // Frees the camera but first hands its child to the root; Held must therefore still be a valid
  // pointer afterwards.
  Root.FreeChildCameras();
  EXPECT_EQ(Root.Children(), (std::vector<TQVRBaseSceneObject*>{Held}));
}

TEST(TQVRBaseSceneObject, AdvanceRunsTheLastChildFirstThenBehavioursThenTheEvent)
{
  std::vector<std::string> Order;
  TQVRBaseSceneObject Root(nullptr);
  for (const char* Name : {"first", "second"}) {
    auto* Child = Root.AddNewChild<TQVRBaseSceneObject>();
    // Name is captured by value because the loop variable changes; Order is captured by reference
    // and is declared before the root, so it outlives the handlers.
    Child->OnProgress = [&Order, Name](TQVRBaseSceneObject*, Double, Double) { Order.push_back(Name); };
  }
  Root.OnProgress = [&Order](TQVRBaseSceneObject*, Double ADelta, Double ANew) {
    Order.push_back("root");
    EXPECT_EQ(ADelta, 0.25);
    EXPECT_EQ(ANew, 2.0);
  };
  EXPECT_FALSE(Root.HasBehaviours());
  Root.Advance({0.25, 2.0});
  EXPECT_FALSE(Root.HasBehaviours());   // advancing made no collection
  EXPECT_EQ(Order, (std::vector<std::string>{"second", "first", "root"}));

  // A child that frees itself and its left neighbour while advancing ends the walk cleanly.
  TQVRBaseSceneObject Other(nullptr);
  Other.AddNewChild<TQVRBaseSceneObject>();
  Other.AddNewChild<TQVRBaseSceneObject>();
  // The third child frees the one at index 1 and then itself while the walk stands at index 2. The
  // count falls from 3 to 1, so the walk must check its next index against the new count.
  Other.AppendChild(new TSelfFreeingObject(nullptr));
  Other.Advance({0.1, 0.1});
  EXPECT_EQ(Other.Count(), 1);
}

TEST(TQVRBaseSceneObject, MovingSendsNoReportAndStructureChangesReportOnce)
{
  TQVRScene Scene(nullptr);
  TReportCounter Counter(Scene);
  auto* Object = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  // Attaching the buffer and adding the object may already have reported, so counting starts
  // afresh here.
  Counter.Reports = 0;
  Object->Position()->SetPoint(1, 2, 3);
  Object->Turn(20);
  EXPECT_EQ(Counter.Reports, 0);
  Object->GetWorldMatrix();
  Object->MarkStructureChanged();   // the flag is still set from creation: no report
  EXPECT_EQ(Counter.Reports, 0);
  // Once the flag is cleared, the first mark sets it and reports; the second finds it set and
  // stays silent.
  Object->ClearStructureFlag();
  Object->MarkStructureChanged();
  Object->MarkStructureChanged();
  EXPECT_EQ(Counter.Reports, 1);
  // The structure flag is still set from above, so without this style the next mark would send
  // nothing.
  Object->IncludeObjectStyle(osDirectDraw);
  Object->MarkStructureChanged();   // direct drawing always reports
  EXPECT_EQ(Counter.Reports, 2);

  // Both changes fall inside the bracket and are gathered into one report, sent by EndUpdate.
  Object->BeginUpdate();
  Object->SetVisible(false);
  Object->SetShowAxes(true);
  EXPECT_EQ(Counter.Reports, 2);
  Object->EndUpdate();
  EXPECT_EQ(Counter.Reports, 3);

  // The scene's update bracket around a progress gives one report per progress.
  Scene.BeginUpdate();
  Scene.Advance(0.01, 0.01);
  Object->SetVisible(true);
  Scene.EndUpdate();
  EXPECT_EQ(Counter.Reports, 4);
  // While notifications are locked a change reaches no buffer; the count is read before unlocking.
  Scene.LockNotifications();
  Object->SetVisible(false);
  EXPECT_EQ(Counter.Reports, 4);
  Scene.UnlockNotifications();
  // Counter is declared after Scene and so is destroyed first; detaching here happens while both
  // still exist.
  Scene.DetachBuffer(&Counter.Buffer);
}

struct TSortCase
{
  // SecondBlended marks both the second and the fourth object as blended. Order lists the expected
  // object numbers, which equal the squared distances.
  TQVRObjectsSorting Sorting;
  bool SecondBlended;
  std::vector<Integer> Order;
};

TEST_F(TRenderRecordFixture, ChildrenDrawInTheOrderOfTheSortingMode)
{
  // Squared distances from the camera at the origin: 9, 1, 4 (and 16 for the blended fourth).
  const TSortCase Cases[] = {
      {osNone, false, {9, 1, 4, 16}},
      {osRenderFarthestFirst, false, {16, 9, 4, 1}},
      {osRenderNearestFirst, false, {1, 4, 9, 16}},
      {osRenderBlendedLast, false, {9, 1, 4, 16}},
      {osRenderBlendedLast, true, {9, 4, 16, 1}},
  };
  // In the last case the opaque 9 and 4 come first in child order, then the blended ones from far
  // to near, 16 before 1. With nothing blended the same mode keeps plain child order.
  for (const TSortCase& C : Cases) {
    // The trace number keeps the two rows with the same sorting mode apart, since they differ by
    // one.
    SCOPED_TRACE(int(C.Sorting) * 10 + C.SecondBlended);
    TQVRBaseSceneObject Root(nullptr);
    AddLogging(&Root, 9, {3, 0, 0});
    AddLogging(&Root, 1, {1, 0, 0})->Blended = C.SecondBlended;
    AddLogging(&Root, 4, {0, 2, 0});
    AddLogging(&Root, 16, {0, 0, -4})->Blended = C.SecondBlended;
    // Neither 99 nor 98 is in an expected order: an invisible object takes its whole subtree with
    // it, even a child that is itself visible.
    auto* Hidden = AddLogging(&Root, 99, {0, 0, 1});
    Hidden->SetVisible(false);
    AddLogging(Hidden, 98, {0, 0, 0});
    Root.SetObjectsSorting(C.Sorting);
    TLoggingObject::Log().clear();
    Root.RenderChildRange(0, Root.Count() - 1, FRci);
    EXPECT_EQ(TLoggingObject::Log(), C.Order);
  }
}

TEST_F(TRenderRecordFixture, ARangeOfOneDrawsThatChildAndAnEmptyRangeNothing)
{
  TQVRBaseSceneObject Root(nullptr);
  AddLogging(&Root, 1, {1, 0, 0});
  AddLogging(&Root, 2, {2, 0, 0});
  FRci.ObjectsSorting = osInherited;   // would draw nothing for a range of several
  Root.RenderChildRange(1, 1, FRci);
  // A last index below the first means an empty range.
  Root.RenderChildRange(1, 0, FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{2}));
  // Two children need a real sorting mode; with only the inherited one to go by nothing is drawn,
  // and the log still holds just the earlier entry.
  Root.RenderChildRange(0, 1, FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{2}));
}

TEST_F(TRenderRecordFixture, CullingSkipsObjectsOutsideTheViewVolume)
{
  // A view volume around the origin: the orthographic box -2..2 on every axis.
  TMatrix4f Ortho = IdentityMatrix4f;
  // A scale of 0.5 takes -2 and 2 to the clip limits -1 and 1; the minus on Z fits a camera
  // looking along negative Z.
  Ortho[0][0] = Ortho[1][1] = 0.5f;
  Ortho[2][2] = -0.5f;
  FrustumFromMatrix(Ortho, FRci.RCI.Frustum);
  FRci.ObjectsSorting = osNone;

  TQVRBaseSceneObject Root(nullptr);
  AddLogging(AddLogging(&Root, 1, {50, 0, 0}), 2, {-50, 0, 0});   // its child stands at the origin
  auto* Out = AddLogging(&Root, 4, {50, 0, 0});
  AddLogging(Out, 5, {10, 0, 0});                                  // its child is outside too
  AddLogging(&Root, 3, {0, 0, 0});

  // Each object is tested by itself here. Object 1 is skipped, yet its child 2 is still visited
  // and drawn; 4 and 5, at X = 50 and 60, both fail.
  Root.SetVisibilityCulling(vcObjectBased);
  Root.RenderChildRange(0, 2, FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{2, 3}));

  // Hierarchical: the box with the children decides; away from the origin it is tested where it stands.
  TLoggingObject::Log().clear();
  // The box of object 1 now reaches from X = 50 back to its child at the origin, so both are
  // drawn. The box of Out stays near 50 to 60, which drops it together with its child.
  Root.SetVisibilityCulling(vcHierarchical);
  Root.RenderChildRange(0, 2, FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{1, 2, 3}));

  TLoggingObject::Log().clear();
  // The style exempts only the object that carries it: 4 is drawn, while its child 5 is still
  // tested and left out.
  Out->IncludeObjectStyle(osNoVisibilityCulling);
  Root.RenderChildRange(0, 2, FRci);
  EXPECT_EQ(TLoggingObject::Log(), (std::vector<Integer>{1, 2, 4, 3}));
}

TEST(TQVRBaseSceneObject, BoxesGrowByTheirChildrenAndScale)
{
  TQVRBaseSceneObject Root(nullptr);
  auto* Child = Root.AddNewChild<TQVRBaseSceneObject>();
  Child->Position()->SetPoint(2, 0, 0);
  Root.Scale()->SetVector(2, 1, 1);
  // The root's own box spans -0.5 to 0.5 on X and the child's 1.5 to 2.5, so together they span
  // -0.5 to 2.5. The root's scale of 2 comes in only with the scaled box, where the maximum
  // becomes 5.
  const TAABB Unscaled = Root.GetUnscaledAxisAlignedBox();
  EXPECT_FLOAT_EQ(Unscaled.Max.X, 2.5f);
  EXPECT_FLOAT_EQ(Unscaled.Min.X, -0.5f);
  const TAABB Scaled = Root.GetAxisAlignedBox();
  EXPECT_FLOAT_EQ(Scaled.Max.X, 5);
  EXPECT_FLOAT_EQ(Scaled.Max.Y, 0.5f);
  EXPECT_TRUE(Root.ContainsPoint({0.9f, 0.4f, 0, 1}));
  EXPECT_FALSE(Root.ContainsPoint({0, 0.6f, 0, 1}));
  // The child has no scale of its own; the root's X scale doubles its half width from 0.5 to 1,
  // which gives sqrt(1.5).
  EXPECT_FLOAT_EQ(Child->GetBoundingSphereRadius(), Vec3Length(TVector3f{1, 0.5f, 0.5f}));
}

TEST(TQVRBaseSceneObject, RaysHitTheBoundingSphereAndSilhouettesCircleIt)
{
  TQVRBaseSceneObject Object(nullptr);
  Object.Position()->SetPoint(0, 0, -5);
  TVector4f Point, Normal;
  ASSERT_TRUE(Object.IntersectRay({0, 0, 0, 1}, {0, 0, -1, 0}, &Point, &Normal));
  // The ray enters the sphere on the side facing its start, at about -4.134, and the normal there
  // points back along Z.
  EXPECT_NEAR(Point.Z, -5 + std::sqrt(0.75f), 1e-5);
  EXPECT_NEAR(Normal.Z, 1, 1e-5);
  EXPECT_FALSE(Object.IntersectRay({0, 0, 0, 1}, {0, 1, 0, 0}, nullptr, nullptr));

  TQVRSilhouetteParams Params;
  Params.ViewPoint = {0, 0, 10};
  Params.Capping = true;
  const std::unique_ptr<TQVRSilhouette> S = Object.BuildSilhouette(Params);
  // The counts fit a ring of 21 points plus one for the cap: 21 edges with 2 indices each make 42,
  // and 21 triangles with 3 each make 63.
  EXPECT_EQ(S->Points().Count(), 22);
  EXPECT_EQ(S->EdgeIndices().Count(), 42);
  EXPECT_EQ(S->CapTriangles().Count(), 63);
  EXPECT_EQ(S->EdgeIndices()[41], 0);   // the last edge closes the ring
}

TEST(TQVRBaseSceneObject, AssignCopiesPlacementModesAndChildren)
{
  TQVRBaseSceneObject Source(nullptr);
  Source.Position()->SetPoint(4, 5, 6);
  Source.SetObjectsSorting(osNone);
  Source.SetTagValue(7);
  Source.AddNewChild<TQVRCamera>();
  Source.Behaviours()->AddByClass(&TQVRBehaviour::StaticClass());
  TQVRBaseSceneObject Copy(nullptr);
  // The copy starts with a child of its own, so the count of 1 below proves that Assign replaces
  // the children instead of adding to them.
  Copy.AddNewChild<TQVRBaseSceneObject>();
  Copy.Assign(&Source);
  EXPECT_EQ(Copy.Position()->Z(), 6);
  EXPECT_EQ(Copy.ObjectsSorting(), osNone);
  EXPECT_EQ(Copy.TagValue(), 7);
  ASSERT_EQ(Copy.Count(), 1);
  // The cast shows that the child was made anew as its own class, not as a plain scene object.
  EXPECT_NE(dynamic_cast<TQVRCamera*>(Copy.GetChild(0)), nullptr);
  EXPECT_EQ(Copy.Behaviours()->Count(), 1);
}

TEST(TQVRBaseSceneObject, ReorderedChildrenTakeTheNamedOnesPlacesInTheGivenOrder)
{
  TQVRBaseSceneObject Parent(nullptr), Stranger(nullptr);
  TQVRBaseSceneObject* C[5];
  // The reference to the pointer lets the loop write into the array itself.
  for (auto*& Child : C)
    Child = Parent.AddNewChild<TQVRBaseSceneObject>();
  auto* Foreign = Stranger.AddNewChild<TQVRBaseSceneObject>();
  // C[1] is not named and keeps its place; a repeat, a foreign object and nil change nothing.
  Parent.ReorderChildren({C[4], C[3], nullptr, Foreign, C[0], C[4], C[2]});
  // The valid names are 4, 3, 0 and 2 in that order, and those children held places 0, 2, 3 and 4.
  // They fill these places in turn, while C[1] stays at place 1.
  const std::vector<TQVRBaseSceneObject*> Want{C[4], C[1], C[3], C[0], C[2]};
  EXPECT_EQ(Parent.Children(), Want);
  // The foreign object is passed over and not taken from its own parent.
  EXPECT_EQ(Stranger.Count(), 1);
}
