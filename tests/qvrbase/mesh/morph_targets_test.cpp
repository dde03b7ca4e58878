// Morph targets: showing and blending key frames, translating, archives and their checks.
#include "mesh_fixture.h"

namespace {

// A morphable object of one point with targets at (0, 0, 0), (2, 4, 6) and (10, 10, 10).
TMorphableMeshObject* MorphObject(TMeshObjectList& AList)
{
  // The object enters AList through its constructor, and each target below enters the object's
  // target list the same way.
  auto* Object = new TMorphableMeshObject(&AList);
  Object->SetObjectName("morph");
  // The starting point matches none of the targets, so a target that was not shown cannot pass for
  // one that was.
  Object->PointList().Add(-1, -1, -1);
  Object->NormalList().Add(0, 1, 0);
  const TVector3f Points[3] = {{0, 0, 0}, {2, 4, 6}, {10, 10, 10}};
  // The second normal has length 2 on purpose: it tells a normal copied as stored from one that
  // was renormalised.
  const TVector3f Normals[3] = {{1, 0, 0}, {0, 0, 2}, {0, 0, 1}};
  for (Integer I = 0; I < 3; ++I) {
    auto* Target = new TMeshMorphTarget(&Object->TargetList());
    Target->PointList().Add(Points[I]);
    Target->NormalList().Add(Normals[I]);
  }
  return Object;
}

}  // namespace

TEST(TMorphableMeshObject, ShowsTargetsAndKeepsWhatATargetLacks)
{
  TMeshObjectList List;
  auto* Plain = new TMorphableMeshObject(&List);
  Plain->PointList().Add(5, 5, 5);
  // With no targets at all, showing and blending leave the points alone instead of failing.
  Plain->ShowTarget(0);
  Plain->BlendTargets(0, 1, 0.5f);
  EXPECT_EQ(Plain->PointList()[0].X, 5);

  TMorphableMeshObject* Object = MorphObject(List);
  // Target 2 keeps its point but loses its normal, so only the points can be replaced.
  Object->TargetList().GetTarget(2)->NormalList().Clear();
  Object->ShowTarget(2);
  EXPECT_EQ(Object->PointList()[0].X, 10);
  EXPECT_EQ(Object->NormalList()[0].Y, 1);   // the target has no normals
  Object->ShowTarget(99);                    // clamped to the last target
  EXPECT_EQ(Object->PointList()[0].X, 10);
  // A negative index is clamped to target 0.
  Object->ShowTarget(-4);
  EXPECT_EQ(Object->PointList()[0].X, 0);
}

TEST(TMorphableMeshObject, BlendsLinearlyAndShowsExactlyAtTheEnds)
{
  TMeshObjectList List;
  TMorphableMeshObject* Object = MorphObject(List);
  Object->BlendTargets(0, 1, 0.5f);
  EXPECT_TRUE(MeshNear(Object->PointList()[0], {1, 2, 3}));
  const Single R = 1 / std::sqrt(5.0f);
  EXPECT_TRUE(MeshNear(Object->NormalList()[0], {R, 0, 2 * R}));   // (0.5, 0, 1) renormalised
  // A factor of exactly 1 shows the target itself; going through the blend would have brought the
  // normal to length 1.
  Object->BlendTargets(0, 1, 1);
  EXPECT_EQ(Object->NormalList()[0].Z, 2);                      // shown as stored
  // The factor may run past the end: 1.5 times (2, 4, 6) gives (3, 6, 9).
  Object->BlendTargets(0, 1, 1.5f);
  EXPECT_TRUE(MeshNear(Object->PointList()[0], {3, 6, 9}));    // not clamped
  // Index 5 becomes 2 and -3 becomes 0, so a quarter of the way from 10 to 0 is 7.5.
  List.BlendTargets(5, -3, 0.25f);                              // indices clamped
  EXPECT_TRUE(MeshNear(Object->PointList()[0], {7.5f, 7.5f, 7.5f}));
  List.ShowTarget(1);
  EXPECT_EQ(Object->PointList()[0].Y, 4);
}

TEST(TMorphableMeshObject, TranslatesItsTargetsButNoNormals)
{
  TMeshObjectList List;
  TMorphableMeshObject* Object = MorphObject(List);
  List.Translate({1, 0, 0});
  // The object's own point moves from -1 to 0 and target 1 from 2 to 3. Were the targets left
  // behind, the next ShowTarget would undo the move.
  EXPECT_EQ(Object->PointList()[0].X, 0);
  EXPECT_EQ(Object->TargetList().GetTarget(1)->PointList()[0].X, 3);
  EXPECT_EQ(Object->TargetList().GetTarget(1)->NormalList()[0].X, 0);
}

TEST(TMorphableMeshObject, ArchivesItsTargetsAndRefusesTargetsOfAnotherSize)
{
  TMeshObjectList List;
  MorphObject(List);
  const auto Copy = MeshArchiveCopy(List);
  auto* Read = static_cast<TMorphableMeshObject*>(Copy->GetMeshObject(0));
  ASSERT_EQ(Read->TargetList().Count(), 3);
  // The target read back must belong to the copy's list, not to the one it was written from.
  EXPECT_EQ(Read->TargetList().GetTarget(1)->Owner(), &Read->TargetList());
  EXPECT_EQ(Read->TargetList().GetTarget(1)->PointList()[0].Z, 6);

  // The original is changed, not the copy: target 1 now has two points against the object's one,
  // and the archive round trip must refuse it by name and index.
  static_cast<TMorphableMeshObject*>(List.GetMeshObject(0))->TargetList().GetTarget(1)->PointList().Add(0, 0, 0);
  try {
    MeshArchiveCopy(List);
    FAIL();
  } catch (const EInvalidMeshData& E) {
    EXPECT_EQ(E.Message(), "Mesh object \"morph\": morph target 1 holds 2 points where the object has 1");
  }
}
