// Game objects on the ground: standing on a slope and aligning with it, the sweep that stops a
// walker at a wall and carries it on a roof, rays through a target's transformation frames and what
// stands on a target moving by them, the plateau under a placed building, and the water over an object.
#include <cmath>

#include "game/objects/collision_property.h"
#include "game/objects/sample_types.h"
#include "game/objects/track_point.h"
#include "game/project/water_fields.h"
#include "game/script_host/registers.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/terrain_services.h"
#include "game_object_fixture.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/mesh_objects.h"

namespace {

// An actor of one variant "Body" whose level is the closed box AMin..AMax, its faces outwards.
std::unique_ptr<TXLODActor> BoxActor(const String& AName, const TVector3f& AMin, const TVector3f& AMax)
{
  // Goes over the three axes and both ends of each, which gives six faces. Each face is a quad
  // split into two triangles, and the points are written out one by one without indices: 6 faces x
  // 2 triangles x 3 points = 36.
  auto Actor = std::make_unique<TXLODActor>(nullptr);
  Actor->LibActorName = AName;
  // The extents are set by hand to the same corners as the mesh. A box that lies off its origin
  // keeps an off-centre extents centre: x from 3 to 5 gives a centre at x 4, which the alignment
  // test with the crane needs.
  Actor->CustomExtents = true;
  Actor->CustomExtentsMin = AMin;
  Actor->CustomExtentsMax = AMax;
  TXLODActorCollection* Variant = Actor->AddActor();
  // Has to match the DefaultMeshName that AddType gives its types, since AddBuilding goes through
  // AddType and changes just the LODActorName.
  Variant->Name = "Body";
  TXLODActorItem* Item = Variant->AddLODItem();
  auto* Data = new TXMeshObjectsData(Actor.get(), AName, nullptr);
  Item->SetMeshData(Data);
  auto* Box = new TMeshObject(&Data->MeshObjects());
  Box->SetLayout(molTriangles);
  const TVector3f Ends[2] = {AMin, AMax};
  for (int A = 0; A < 3; ++A)
    for (int Side = 0; Side < 2; ++Side) {
      // B and C follow A in cyclic order, so corners stepped along B first and then C wind towards
      // +A. For A = 0 they are y and z, and y x z = x.
      const int B = (A + 1) % 3, C = (A + 2) % 3;
      TVector3f Q[4];
      const int Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int K = 0; K < 4; ++K) {
        Q[K][A] = Ends[Side][A];
        Q[K][B] = Ends[Corners[K][0]][B];
        Q[K][C] = Ends[Corners[K][1]][C];
      }
      // (B - A) x (C - A) along the outward axis, else the other way round.
      const TVector3f U{Q[1].X - Q[0].X, Q[1].Y - Q[0].Y, Q[1].Z - Q[0].Z}, V{Q[2].X - Q[0].X, Q[2].Y - Q[0].Y, Q[2].Z - Q[0].Z};
      const TVector3f N{U.Y * V.Z - U.Z * V.Y, U.Z * V.X - U.X * V.Z, U.X * V.Y - U.Y * V.X};
      // With AMin below AMax, N[A] comes out positive on both sides. That is outward for the AMax
      // face (Side 1) but inward for the AMin face (Side 0), so the latter swaps its last two
      // corners in both triangles.
      const bool Flip = (N[A] > 0) != (Side == 1);
      const int Tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& T : Tris) {
        const int Order[3] = {T[0], Flip ? T[2] : T[1], Flip ? T[1] : T[2]};
        for (const int K : Order)
          Box->PointList().Add(Q[K].X, Q[K].Y, Q[K].Z);
      }
    }
  return Actor;
}

// Gives FPlayer a 16 by 16 height field with cells of 1, centred on the origin, so vertex column i
// stands at x = i - 8. Buildings get no offset property and keep the height they are created at,
// while walkers are put on the ground or on a roof by their offset property.
class TGroundTest : public TGameObjectTest
{
protected:
  void SetUp() override
  {
    TGameObjectTest::SetUp();
    Terrain.SetSize(16, 16);
    FPlayer.SetTerrain(&Terrain);
  }
  void TearDown() override
  {
    // The objects are torn down while the terrain is still attached. The player belongs to a base
    // class and outlives Terrain, a member of this one, so its pointer has to be cleared before
    // the fixture is destroyed.
    TGameObjectTest::TearDown();
    FPlayer.SetTerrain(nullptr);
  }
  // Vertex column i at height i * ARise.
  void Slope(Single ARise)
  {
    // Runs to Height() and Width() inclusive, as there is one more vertex than cells each way. The
    // size is read here, so a test that resizes the terrain must do so before it calls this. On
    // the 16 wide field a rise of 0.5 puts x = -4 at column 4, height 2.
    for (Integer J = 0; J <= Terrain.Height(); ++J)
      for (Integer I = 0; I <= Terrain.Width(); ++I)
        Terrain.TerrainData()->SetVertexHeight(I, J, Single(I) * ARise);
  }
  // A box building that others stand on; with ABlocks it also blocks and carries sweeping walkers.
  TXObjectItem* AddBuilding(const String& ABaseName, const TVector3f& AMin, const TVector3f& AMax, bool ABlocks,
                            bool AByFrames = false)
  {
    auto Actor = BoxActor(ABaseName + "Model", AMin, AMax);
    if (AByFrames) {
      // Frame 0 where it stands, frame 1 lifted by 1.
      TStringStream Frames(String("0 0 0\n0 0 0 1\n0 1 0\n0 0 0 1\n"));
      Actor->LoadTransformationFrames(&Frames);
      // The actor now takes its pose from the two frames read above, and "Lift" spans frames 0 to
      // 1. A roof at 1 is therefore met at 2 while frame 1 is current.
      Actor->SetReference(aarTransform);
      Actor->Animations()->AddAnimation()->SetAsString("\"Lift\",0,1");
    }
    auto* Lib = FActors.AddItem();
    Lib->SetLibActorName(ABaseName + "Model");
    Lib->SetLODActor(std::move(Actor));
    // No states are given, so no default run state is set, but AddType still appends a machine to
    // FMachines. A test can add states to it as long as it is the last one there.
    TXObjectItem* Item = AddType(ABaseName, {});
    Item->Properties()->ActorProperty()->LODActorName = ABaseName + "Model";
    TXCollisionMeshProperty* M = Item->Properties()->CollisionMeshProperty();
    M->Enabled = true;
    M->Detection = true;
    M->RayCastIntersect = true;
    M->BVRayCastIntersect = ABlocks;
    M->RayCastUsingTLF = AByFrames;
    // The contact bounds repeat the mesh's corners, so a walker becomes a contact of the same box
    // that the ray or the sweep then meets.
    M->BoundingData = cbdCustom;
    M->CustomBoundingAABBMinX = AMin.X;
    M->CustomBoundingAABBMinY = AMin.Y;
    M->CustomBoundingAABBMinZ = AMin.Z;
    M->CustomBoundingAABBMaxX = AMax.X;
    M->CustomBoundingAABBMaxY = AMax.Y;
    M->CustomBoundingAABBMaxZ = AMax.Z;
    return Item;
  }
  // A walker with a contact sphere of radius 1 standing at AOffset above the ground; with a sweep
  // radius its placement sweeps a sphere of that radius against the walls among its contacts.
  TXObjectItem* AddWalker(const String& ABaseName, Single AOffset, Single ASweep = 0)
  {
    TXObjectItem* Item = AddType(ABaseName, {{"Idle", ""}}, 0);
    XSetWalkerSample(Item->Properties(), {0.5f, 0.05f, 90, 1.0f});
    TXOffsetProperty* O = Item->Properties()->OffsetProperty();
    O->Enabled = true;
    O->AutoOffset = true;
    O->Offset = {0, AOffset, 0};
    TXCollisionMeshProperty* M = Item->Properties()->CollisionMeshProperty();
    // A sweep radius of 0, the default, leaves the sweep off, and the walker is then held up by
    // rays alone. The contact sphere keeps its radius of 1 either way, so a wall is a contact
    // before a sweep sphere of 0.5 reaches it.
    M->BVTestEnabled = ASweep > 0;
    M->BVTestShpereRadius = ASweep;
    return Item;
  }
  static void WalkTo(TXGameObject* AObject, const TVector3f& ATarget)
  {
    TXTrackPoint* T = AObject->GetOwnTrackPoint();
    // The old points go first, so the new target is point 0 and the index set below refers to it.
    // A walk that is still under way is replaced, not extended.
    T->ClearPoints();
    T->AddPoint(ATarget);
    T->SetCurrentPointIndex(0);
    T->SetMovementMode(mmDoTrackOnce);
  }
  static TVector3f At(TXGameObject* AObject)
  {
    const TVector4f& P = AObject->Position()->AsVector();
    return {P.X, P.Y, P.Z};
  }
  // The terrain's second coordinate runs against the world's z, hence the sign.
  Single Ground(Single AX, Single AZ) const { return Terrain.GetHeightAt(AX, -AZ); }

  TXTileBlock Tiles[2];                        // outlive the terrain that may show them
  TXTerrainSet TileSet{&Tiles[0], nullptr};
  TXTerrain Terrain{nullptr};
};

} // namespace

TEST_F(TGroundTest, AnObjectStandsOnTheSlopeAndItsUpFollowsTheGroundWhileItKeepsItsHeading)
{
  Slope(0.5f);
  TXObjectItem* Type = AddWalker("Knight", 0.25f);
  // Options are set on the type before the object is created, because placement and alignment
  // already happen inside CreateGameObject: the height of 10 given below is gone by the first
  // check.
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->AutoExt = true;
  O->AutoNormalizeTerrain = true;
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {-4, 10, 1});
  ASSERT_NE(G, nullptr);
  // A rise of 0.5 along x has the normal (-0.5, 1, 0), of length sqrt(0.25 + 1). The expected up
  // is thus about (-0.447, 0.894, 0).
  const Single Norm = std::sqrt(1.25f);
  auto ExpectAligned = [&] {
    const TVector4f U = G->Up()->AsVector(), D = G->Direction()->AsVector();
    EXPECT_NEAR(U.X, -0.5f / Norm, 1e-3);       // the ground rises along x by one half
    EXPECT_NEAR(U.Y, 1 / Norm, 1e-3);
    EXPECT_NEAR(U.Z, 0, 1e-3);
    // Up and direction must stay perpendicular. A heading along z meets this untilted, but one
    // along x has to climb with the ground, as (1, 0.5, 0) / Norm does.
    EXPECT_NEAR(U.X * D.X + U.Y * D.Y + U.Z * D.Z, 0, 1e-3);
    EXPECT_NEAR(At(G).Y, Ground(At(G).X, At(G).Z) + 0.25f, 1e-3);
  };
  ExpectAligned();
  // The heading stays (0, 0, 1): across the slope the direction needs no tilt.
  EXPECT_NEAR(G->Direction()->AsVector().Z, 1, 1e-3);
  WalkTo(G, {3, 0, 1});
  for (int I = 0; I < 40; ++I)
    Frame(0.05);
  EXPECT_NEAR(At(G).X, 3, 1e-2);
  ExpectAligned();
}

TEST_F(TGroundTest, AChildAlignsInItsParentsSpace)
{
  Slope(0.5f);
  AddWalker("Knight", 0);
  AddType("Flag", {});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {-2, 0, 1});
  ASSERT_NE(G, nullptr);
  G->TurnHeading(90);                          // the parent's axes differ from the world's
  TXGameObject* Flag = G->AddChildObject("Kingdom", "Flag");
  ASSERT_NE(Flag, nullptr);
  Flag->DoRayCastNormalize(0, false);
  // Compared in world space against the ground's normal. Had the normal been stored as the child's
  // own up without conversion, the parent's quarter turn would carry its 0.447 from x over to z,
  // and both checks would fail.
  const TVector4f U = Flag->GetWorldUp();
  const Single Norm = std::sqrt(1.25f);
  EXPECT_NEAR(U.X, -0.5f / Norm, 1e-3);
  EXPECT_NEAR(U.Y, 1 / Norm, 1e-3);
  EXPECT_NEAR(U.Z, 0, 1e-3);
  EXPECT_FALSE(G->ChildrenIgnoreTransform());
}

TEST_F(TGroundTest, TheRayOverAnObjectAndItsChildrenHitsTheNearestActor)
{
  AddBuilding("Hall", {-1, 0, -2}, {1, 1, 2}, false);
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Hall", {4, 0, 0});
  ASSERT_NE(G, nullptr);
  const TVector4f Origin{4, 10, 0.5f, 1}, Down{0, -1, 0, 0};
  TVector4f N{}, P{};
  ASSERT_TRUE(G->OctreeRayCastIntersectChildren(Origin, Down, &N, &P));
  EXPECT_NEAR(P.Y, 1, 1e-4);
  EXPECT_NEAR(N.Y, 1, 1e-4);
  // A tower on the roof: the ray meets its top first.
  TXGameObject* Tower = G->AddChildObject("Kingdom", "Hall");
  ASSERT_NE(Tower, nullptr);
  // With its own matrix under the parent's transform, the tower's box spans y 3 to 4. The ray
  // coming down from 10 meets 4 before the hall's roof at 1.
  G->SetChildrenIgnoreTransform(false);
  Tower->SetShareParentMatrix(false);
  Tower->Position()->SetPoint(0, 3, 0);
  ASSERT_TRUE(G->OctreeRayCastIntersectChildren(Origin, Down, &N, &P));
  EXPECT_NEAR(P.Y, 4, 1e-4);
  Tower->SetVisible(false);
  ASSERT_TRUE(G->OctreeRayCastIntersectChildren(Origin, Down, &N, &P));
  EXPECT_NEAR(P.Y, 1, 1e-4) << "hidden children are passed over";
  EXPECT_FALSE(G->OctreeRayCastIntersectChildren({20, 10, 0, 1}, Down, &N, &P));
}

TEST_F(TGroundTest, AlignmentAtAFrameProbesTheGroundUnderTheCentreOfTheActorsExtents)
{
  // Flat for x below 0, rising by one half beyond.
  for (Integer J = 0; J <= 16; ++J)
    for (Integer I = 0; I <= 16; ++I)
      Terrain.TerrainData()->SetVertexHeight(I, J, Single(std::max(0, I - 8)) / 2);
  AddBuilding("Crane", {3, 0, -1}, {5, 1, 1}, false);   // its body stands 4 along x of its place
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Crane", {-2, 0, 1});
  ASSERT_NE(G, nullptr);
  // The body covers x 1 to 3 when the crane stands at x -2, so the centre of its extents is at x
  // 2, on the slope, while its own place is on the flat part. The second argument chooses between
  // the two probes.
  G->DoRayCastNormalize(0, false);
  EXPECT_NEAR(G->Up()->AsVector().Y, 1, 1e-4) << "flat under its place";
  G->DoRayCastNormalize(0, true);
  EXPECT_NEAR(G->Up()->AsVector().X, -0.5f / std::sqrt(1.25f), 1e-3) << "the slope under its body";
}

TEST_F(TGroundTest, TheSweepStopsAWalkerAtAWallWhileItFollowsTheSlopeBeside)
{
  Slope(0.25f);
  AddBuilding("Wall", {-1, 0, -3}, {1, 6, 3}, true);
  AddWalker("Knight", 0.1f, 0.5f);
  TXGameObject* Wall = FOther.CreateGameObject("Kingdom", "Wall", {4, 0, 0});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {-2, 0, 0});
  ASSERT_TRUE(Wall && G);
  WalkTo(G, {8, 0, 0});
  // The maximum over all frames is kept, not the last place, so a walker that enters the wall and
  // is put back later still fails. The start value lies below any x on the map.
  Single Furthest = -100;
  for (int I = 0; I < 60; ++I) {
    Frame(0.05);
    Furthest = std::max(Furthest, At(G).X);
  }
  EXPECT_GT(G->BVRayCastIntersectCount, 0) << "the wall is a contact";
  // The sphere of 0.5 touches the wall's face at x 3.
  EXPECT_GT(Furthest, 2.3f);
  EXPECT_LT(Furthest, 2.55f);
  EXPECT_NEAR(At(G).Y, Ground(At(G).X, 0) + 0.1f, 0.02f) << "up the slope in front of it";
  // Past the wall's end the walk goes on to its point.
  WalkTo(G, {2, 0, 6});
  for (int I = 0; I < 60; ++I)
    Frame(0.05);
  EXPECT_NEAR(At(G).Z, 6, 0.05f);
  EXPECT_NEAR(At(G).Y, Ground(At(G).X, At(G).Z) + 0.1f, 1e-3);
}

TEST_F(TGroundTest, AHiddenPartOfAWallBlocksTheSweepAsAShownOneDoes)
{
  AddBuilding("Gate", {-1, 0, -1}, {1, 6, 1}, true);
  AddWalker("Knight", 0.1f, 0.5f);
  TXGameObject* Gate = FOther.CreateGameObject("Kingdom", "Gate", {4, 0, 1.8f});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {1, 0, 0});
  ASSERT_TRUE(Gate && G);
  // The gate stands beside the walker's way, its wing 2 below it across the way.
  TXGameObject* Wing = Gate->AddChildObject("Kingdom", "Gate");
  ASSERT_NE(Wing, nullptr);
  Gate->SetChildrenIgnoreTransform(false);
  Wing->SetShareParentMatrix(false);
  Wing->Position()->SetPoint(0, 0, -2);
  // Hiding matters to the ray over an object's children, which passes hidden ones over, but must
  // not matter to the sweep.
  Wing->SetVisible(false);
  WalkTo(G, {8, 0, 0});
  Single Furthest = -100;
  // Also a maximum, since the count describes the current contacts and may have dropped again by
  // the last frame.
  Integer Touching = 0;
  for (int I = 0; I < 60; ++I) {
    Frame(0.05);
    Furthest = std::max(Furthest, At(G).X);
    Touching = std::max(Touching, G->BVRayCastIntersectCount);
  }
  ASSERT_GT(Touching, 0) << "the gate is a contact";
  EXPECT_LT(Furthest, 2.55f) << "stopped at the hidden wing's face at x 3";
  EXPECT_GT(Furthest, 2.3f);
}

TEST_F(TGroundTest, AnObjectOverABuildingStandsOnItsRoofByRayOrSweepAndThroughItsFrames)
{
  struct TCase
  {
    const char* Name;
    Single Sweep;
    bool ByFrames;
    Integer Frame;
    Single Want;
  };
  // The ray cases add the offset to the roof: 1 + 0.25, and 1 more when the frame lifts it. In the
  // sweep case the walker ends at the roof's height of 1 without the offset.
  const TCase Cases[] = {
      {"ray: the roof and the offset", 0, false, 0, 1.25f},
      {"sweep: the sphere rests on the roof", 0.5f, false, 0, 1.0f},
      {"ray through the frame lifting the roof", 0, true, 1, 2.25f},
      {"ray through the frame at rest", 0, true, 0, 1.25f},
  };
  Integer N = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Types and actors of earlier cases stay registered, so each case needs names of its own. The
    // number is raised in the second initialiser, after the first has used it, so both names share
    // it.
    const String Hall = Format("Hall%d", N), Knight = Format("Knight%d", N++);
    AddBuilding(Hall, {-1, 0, -2}, {1, 1, 2}, C.Sweep > 0, C.ByFrames);
    AddWalker(Knight, 0.25f, C.Sweep);
    TXGameObject* B = FOther.CreateGameObject("Kingdom", Hall, {4, 0, 0});
    ASSERT_NE(B, nullptr);
    if (C.ByFrames) {
      ASSERT_TRUE(B->LODProxyActor()->PlayAnimationByName("Lift", true));
    }
    B->LODProxyActor()->SetCurrentFrame(C.Frame);
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", Knight, {-4, 0, 0});
    ASSERT_NE(G, nullptr);
    G->SetPositionNoRayCast({4, 3, 0.5f});
    ASSERT_GT(C.Sweep > 0 ? G->BVRayCastIntersectCount : G->RayCastIntersectCount, 0);
    // The flag marks the current position as already placed. SetPositionNoRayCast does not place
    // the object, so the flag is cleared before placement is asked for.
    G->TerrainRayCastDone = false;
    G->DoRayCastTerrain(true);
    EXPECT_NEAR(At(G).Y, C.Want, 1e-3);
    // Off the building the ground holds it again.
    G->SetPositionNoRayCast({-4, 3, 0});
    G->TerrainRayCastDone = false;
    G->DoRayCastTerrain(true);
    EXPECT_NEAR(At(G).Y, 0.25f, 1e-3);
    B->Destroy();
    G->Destroy();
    // Destroyed objects are freed here so that the next case, which builds its hall at the same
    // spot, does not meet the old one.
    XFreeDestroyedGameObjects();
  }
}

TEST_F(TGroundTest, AFrameOfABuildingMovingByItsFramesSendsWhatStandsOnItBackToItsPlacement)
{
  AddBuilding("Lift", {-1, 0, -2}, {1, 1, 2}, false, true);
  AddBuilding("Crate", {-0.5f, 0, -0.5f}, {0.5f, 0.5f, 0.5f}, false);
  AddWalker("Rider", 0.25f);
  TXGameObject* B = FOther.CreateGameObject("Kingdom", "Lift", {4, 0, 0});
  TXGameObject* Crate = FOther.CreateGameObject("Kingdom", "Crate", {4, 0, 1.5f});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Rider", {-4, 0, 0});
  ASSERT_TRUE(B && Crate && G);
  G->SetPositionNoRayCast({4, 3, 0.5f});
  ASSERT_GT(B->GetCollidedObjectCount(), 1) << "the rider and the crate touch the lift";
  TXLODProxyActor* Proxy = B->LODProxyActor();
  auto FrameTo = [&](Integer AFrame) {
    // Both flags are raised before each frame change, so one found lowered afterwards was lowered
    // by that change. The event is called by hand because no time passes in this test.
    G->TerrainRayCastDone = Crate->TerrainRayCastDone = true;
    Proxy->SetCurrentFrame(AFrame);
    Proxy->OnFrameChanged(Proxy);
  };
  // Standing still the lift sends nobody back.
  Proxy->SetAnimationMode(aamNone);
  FrameTo(1);
  EXPECT_TRUE(G->TerrainRayCastDone);
  ASSERT_TRUE(Proxy->PlayAnimationByName("Lift", true));
  Proxy->SetAnimationMode(aamLoop);
  FrameTo(1);
  EXPECT_FALSE(G->TerrainRayCastDone) << "the rider places itself again";
  EXPECT_TRUE(Crate->TerrainRayCastDone) << "a ray-cast target is not carried";
  // Nothing clears the flag by hand here: the placement relies on the frame change having done it.
  // The height is 1 for the roof, 1 for the lift and 0.25 for the offset.
  G->DoRayCastTerrain(true);
  EXPECT_NEAR(At(G).Y, 2.25f, 1e-3) << "on the lifted roof";
  B->Destroy();
  Crate->Destroy();
  G->Destroy();
  XFreeDestroyedGameObjects();
}

TEST_F(TGroundTest, APlateauOfNoRadiusLeavesTheGroundAndStillPlacesTheObjectOnce)
{
  Terrain.SetSize(32, 32);
  Slope(0.5f);
  TXObjectItem* Type = AddWalker("Tent", 0.5f);
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->AutoExt = true;
  O->AutoPlateauTerrain = true;
  O->AutoPlateauTerrainRadius = 0.4f;
  const Single Before = Ground(1, 0) - Ground(-1, 0);
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Tent", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  EXPECT_FLOAT_EQ(Ground(1, 0) - Ground(-1, 0), Before);
  EXPECT_NEAR(At(G).Y, Ground(0, 0) + 0.5f, 1e-4);
  EXPECT_TRUE(G->TerrainRayCastDone) << "placed once for this move";
  G->Destroy();
  XFreeDestroyedGameObjects();
}

TEST_F(TGroundTest, APlacedBuildingLevelsThePlateauUnderItAndStandsOnIt)
{
  Terrain.SetSize(32, 32);
  Slope(0.5f);
  TXObjectItem* Type = AddWalker("Keep", 0);
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->AutoExt = true;
  O->AutoPlateauTerrain = true;
  O->AutoPlateauTerrainRadius = 4;
  // Has to be measured before the object is created, because creating it reshapes the ground. Two
  // units of x at a rise of 0.5 give 1.
  const Single Before = Ground(1, 0) - Ground(-1, 0);
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Keep", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  // The rim is smoothed out to twice the radius, which softens the plateau too: under the keep
  // the slope is still well below half of what it was.
  const Single After = Ground(1, 0) - Ground(-1, 0);
  EXPECT_FLOAT_EQ(Before, 1.0f);
  EXPECT_LT(std::fabs(After), 0.45f) << After;
  EXPECT_NEAR(At(G).Y, Ground(0, 0), 1e-4) << "on the ground it made";
  // Beyond the smoothed rim the slope is as it was.
  EXPECT_FLOAT_EQ(Ground(13, 0) - Ground(12, 0), 0.5f);
}

TEST_F(TGroundTest, TheWaterOverAnObjectIsTheTerrainsInItsCellElseAWaterFieldsAndNoneOnDryGround)
{
  TXCellInfo Wet = Terrain.TerrainData()->GetCellInfo(12, 12);   // the cell of x 4..5, z 4..5
  Wet.WaterIndex = 0;
  Wet.WaterLevel = 0;
  Wet.Changed = 1;
  Terrain.TerrainData()->SetCellInfo(12, 12, Wet);
  Terrain.UpdateAll();
  ASSERT_EQ(Terrain.WaterProxyCount(), 1);
  TXTerrainWater Water;                        // its offset: 0.5
  TXWaterFields Fields;
  Fields.SetSpacePartition(&FPartition);
  Fields.SetWater(&Water);
  TXWaterField* Lake = Fields.Add();
  ASSERT_NE(Lake, nullptr);
  Lake->Position()->SetPoint(0, 2, 0);
  Lake->OffsetY = 0.25f;
  Lake->SetRect(-30, -30, -20, -20);          // its surface at 2.75
  AddWalker("Knight", 0);
  struct TCase
  {
    const char* Name;
    TVector3f At;
    Single Depth;
  };
  // The depth is the surface minus the object's y: 0.5 - 0.1 = 0.4 in the terrain's cell, and 2.75
  // - 1.75 = 1 in the field, which lies outside the terrain. Above a surface it is negative, and
  // -1 stands for no water at all.
  const TCase Cases[] = {
      {"the terrain's water", {4.5f, 0.1f, 4.5f}, 0.4f},
      {"above the terrain's water", {4.5f, 0.7f, 4.5f}, -0.2f},
      {"the field", {-25, 1.75f, -22}, 1.0f},
      {"dry ground", {-5, 0, -5}, -1},
  };
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {0, 0, 0});
  ASSERT_NE(G, nullptr);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    G->SetPositionNoRayCast(C.At);
    EXPECT_NEAR(G->GetDepthUnderWater(), C.Depth, 1e-4);
    EXPECT_EQ(G->IsPositionInWater(), C.Depth > 0 && C.Depth != -1);
  }
  EXPECT_EQ(G->GetTileInPosition(), nullptr) << "a terrain without a terrain set has no tiles";
  // Entries are added in array order, so index 1 in a cell's tile record means Tiles[1]. In the
  // record below, three of the four quarters name it.
  for (TXTileBlock& T : Tiles)
    TileSet.AddEntry(&T, nullptr);
  Terrain.SetTerrainSet(&TileSet);
  Terrain.TerrainData()->SetCellTiles(3, 3, TXTileRecord{{0, 1, 1, 1}, 0});   // x -5..-4, z -5..-4
  EXPECT_EQ(G->GetTileInPosition(), &Tiles[1]) << "the tile of most of the cell, not of its quarter";
  G->SetPositionNoRayCast({4.5f, 0, 4.5f});
  EXPECT_EQ(G->GetTileInPosition(), nullptr) << "under water";
  G->Destroy();
  XFreeDestroyedGameObjects();
  Fields.Clear();
}

TEST_F(TGroundTest, AnObjectPlacedWithDirectToCentreFacesTheMapsCentre)
{
  TXObjectItem* Type = AddWalker("Tower", 0);
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->AutoExt = true;
  O->AutoDirectToCenter = true;
  for (const TVector3f& P : {TVector3f{6, 0, 0}, TVector3f{-3, 0, 4}, TVector3f{2, 0, -7}}) {
    TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Tower", P);
    ASSERT_NE(G, nullptr);
    // The direction is the unit vector from the place to the origin. For (-3, 0, 4) the distance
    // is 5, which gives (0.6, 0, -0.8).
    const TVector3f D = G->GetTransformedVirtualDirection();
    const Single L = std::hypot(P.X, P.Z);
    EXPECT_NEAR(D.X, -P.X / L, 1e-3) << P.X << " " << P.Z;
    EXPECT_NEAR(D.Z, -P.Z / L, 1e-3) << P.X << " " << P.Z;
  }
}

TEST_F(TGroundTest, AWalkerHeadingAslantIntoAWallSlidesAlongItAndEndsWhereTheSlideMovedItsTarget)
{
  AddBuilding("Wall", {-1, 0, -3}, {1, 6, 3}, true);
  AddWalker("Knight", 0.1f, 0.5f);
  TXGameObject* Wall = FOther.CreateGameObject("Kingdom", "Wall", {4, 0, 0});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Knight", {1, 0, 0});
  ASSERT_TRUE(Wall && G);
  WalkTo(G, {8, 0, 5});
  Single AlongWall = -100;                     // the furthest x while beside the wall's face
  for (int I = 0; I < 80; ++I) {
    Frame(0.05);
    // Beyond z 2.5 the sphere starts to pass the wall's end at z 3 and may rightly gain x, so
    // those frames are left out of the maximum.
    if (At(G).Z < 2.5f)
      AlongWall = std::max(AlongWall, At(G).X);
  }
  EXPECT_LT(AlongWall, 2.55f);
  EXPECT_GT(AlongWall, 2.4f);
  EXPECT_EQ(G->TrackPoint()->GetMovementMode(), mmNone);
  // The target was x 8. Sliding along the face costs progress in x, and the target is moved back
  // with it by about 1.95 while its z stays 5. The walk therefore ends by itself instead of
  // turning back towards 8.
  EXPECT_NEAR(At(G).X, 6.05f, 0.05f);
  EXPECT_NEAR(At(G).Z, 5, 0.05f);
}

TEST_F(TGroundTest, TheNotifyStateOfTheObjectUnderneathReadsItAndTheObjectOnTopFromTheRegisters)
{
  TXObjectItem* Hall = AddBuilding("Porch", {-1, 0, -2}, {1, 1, 2}, false);
  Hall->Properties()->CollisionMeshProperty()->RayCastNotifyState = "OnTop";
  auto* State = new TXScriptState;
  State->SetName("OnTop");
  State->SetCodeText("");
  // The last machine is the porch's at this point. After AddWalker it would be the visitor's, and
  // the notify state would be missing from the building.
  FMachines.back()->AddState(State);
  AddWalker("Visitor", 0.25f);
  TXGameObject* B = FOther.CreateGameObject("Kingdom", "Porch", {4, 0, 0});
  TXGameObject* G = FPlayer.CreateGameObject("Kingdom", "Visitor", {-4, 0, 0});
  ASSERT_NE(B, nullptr);
  ASSERT_NE(G, nullptr);
  // The registers are global, so values left by an earlier run are wiped before the placement that
  // should fill them: register 0 with the object underneath, register 1 with the one on top.
  XSetIntRegister(0, 0);
  XSetIntRegister(1, 0);
  G->SetPositionNoRayCast({4, 3, 0.5f});
  ASSERT_GT(G->RayCastIntersectCount, 0);
  G->TerrainRayCastDone = false;
  G->DoRayCastTerrain(true);
  EXPECT_EQ(XIntRegister(0), Integer(B->Handle()));
  EXPECT_EQ(XIntRegister(1), Integer(G->Handle()));
  B->Destroy();
  G->Destroy();
  XFreeDestroyedGameObjects();
}
