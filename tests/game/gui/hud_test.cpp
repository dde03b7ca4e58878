/*
 * Checks the markers drawn over game objects and groups, and the text and sprite elements of the
 * same display. The marker tests share a fixture that places a small world of players in front of
 * a fixed camera: a test creates units or groups, adds markers for them, then renders or advances
 * before it reads the result. Rendering works out a marker's state, screen position and drawing
 * order, while Advance removes markers whose target is gone. The text and sprite tests need no
 * world and check the lit pixels of a small scene.
 */
#include "game/gui/hud.h"

#include <cmath>

#include "game/players/group.h"
#include "game/players/players_world.h"
#include "gui_fixture.h"
#include "game/gui/windows_font.h"
#include "game/terrain/terrain.h"
#include "platform/system_fonts.h"
#include "rtl/class_registry.h"

namespace {

TEST(TXGroupHUDSettings, FadesAndScalesWithTheCameraDistance)
{
  struct TCase { Single MinScale, MaxScale, D, Blend, Scale; };
  // The distances come from the settings' own defaults. Blend rises from 0 at distance 1 to 1 at
  // distance 10, so 5.5 gives (5.5 - 1) / (10 - 1) = 0.5. Scale falls from MaxScale to MinScale:
  // at 20, halfway from 10 to 30, it is 2 - 0.5 * 1.5 = 1.25, and at 40 it stays at MinScale.
  const TCase Cases[] = {
      {1, 1, 10, 1, 1},          // at MidDistance: opaque; the marker's default scales keep 1
      {1, 1, 1, 0, 1},           // at MinDistance: blend 0
      {1, 1, 5.5f, 0.5f, 1},
      {0.5f, 2, 10, 1, 2},       // MinScale 0.5, MaxScale 2 over distances 10 .. 30
      {0.5f, 2, 20, 1, 1.25f},
      {0.5f, 2, 40, 1, 0.5f},
      {0, 0, 20, 1, 1},          // the collection's default scales (0): scale 1
  };
  for (const TCase& C : Cases) {
    TXGroupHUDSettings S;
    S.MinScale = C.MinScale;
    S.MaxScale = C.MaxScale;
    EXPECT_FLOAT_EQ(S.BlendAt(C.D), C.Blend) << C.D;
    EXPECT_FLOAT_EQ(S.ScaleAt(C.D), C.Scale) << C.MinScale << " " << C.D;
  }
}

// Markers over a world of players seen by a perspective camera at the origin looking down -z, in
// a viewport of 200 x 100 pixels.
class TGroupHUDTest : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FRace->GlobalStateMachineEnabled = false;
    FRace->GroupsStateMachineEnabled = false;
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
    // The middle of this viewport is pixel (100, 50), where a target straight ahead of the camera
    // must appear.
    Scene = std::make_unique<TGuiScene>(200, 100);
    Scene->Camera->SetCameraStyle(csPerspective);
    Scene->Camera->SetDepthOfView(60);
    Scene->Camera->Position()->SetPoint(0, 0, 0);
    Scene->Camera->Direction()->SetVector(0, 0, -1);
    Scene->Camera->Up()->SetVector(0, 1, 0);
    Markers = Scene->Add<TXGroupHUDCollection>();
    // The collection covers the whole viewport, so a marker held at its bottom edge is held at the
    // viewport's edge too.
    Markers->SetWidth(200);
    Markers->SetHeight(100);
  }
  void TearDown() override
  {
    // The markers refer to units and groups of the world, so the scene goes first. Left to the
    // member's destructor, it would go only after the base TearDown.
    Scene.reset();
    TPlayersWorld::TearDown();
  }
  TXGameObject* Unit(Single AX, Single AY, Single AZ)
  {
    TXGameObject* G = FRed->CreateGameObject("Kingdom", "Pikeman", {AX, AY, AZ});
    // EXPECT rather than ASSERT: the fatal form returns without a value, which a function
    // returning a pointer does not allow.
    EXPECT_NE(G, nullptr);
    return G;
  }
  // A marker of 10 x 10 pixels with no terrain offset.
  TXGroupHUDItem* Mark(TXGameObject* AObject)
  {
    // AObject must not be null: AddGameObject then returns null, and the lines below write through
    // the result.
    TXGroupHUDItem* M = Markers->AddGameObject(AObject);
    M->Settings.TerrainOffset = 0;
    M->SetWidth(10);
    M->SetHeight(10);
    return M;
  }

  std::unique_ptr<TGuiScene> Scene;
  // Valid only while Scene lives.
  TXGroupHUDCollection* Markers = nullptr;
  TXPlayer* FRed = nullptr;
};

} // namespace

TEST_F(TGroupHUDTest, AddReturnsTheExistingMarkerAndDeleteFindsItByTarget)
{
  TXGameObject* A = Unit(0, 0, -20);
  TXGroup* G = FRed->AddGroup();
  G->AddGameObject(A);
  TXGroupHUDItem* MA = Markers->AddGameObject(A);
  EXPECT_EQ(Markers->AddGameObject(A), MA);
  EXPECT_EQ(Markers->AddGameObject(nullptr), nullptr);
  TXGroupHUDItem* MG = Markers->AddGroup(G);
  EXPECT_EQ(Markers->FindByGroup(G), MG);
  EXPECT_FLOAT_EQ(MG->Settings.MinScale, 0) << "markers take the collection's settings";
  Markers->DeleteGroup(G);
  // The second call finds no marker for the group and must leave the unit's marker alone.
  Markers->DeleteGroup(G);
  EXPECT_EQ(Markers->FindByGroup(G), nullptr);
  EXPECT_EQ(Markers->FindByGameObject(A), MA);
  // The unit belongs to this player, so its marker goes although neither the unit nor its marker
  // is named here.
  Markers->DeletePlayer(FRed);
  EXPECT_EQ(Markers->Count(), 0);
}

TEST_F(TGroupHUDTest, AMarkerInViewStandsOverItsTargetAndOneBehindHoldsAtTheFacingSideAboveARestrictLine)
{
  TXGroupHUDItem* Ahead = Mark(Unit(0, 0, -20));
  // The camera looks down -z, so z = 20 is behind it, and y = -5 puts the unit below it.
  TXGroupHUDItem* Behind = Mark(Unit(0, -5, 20));
  Scene->Render();
  EXPECT_EQ(Ahead->State(), ghsInside);
  EXPECT_TRUE(Ahead->Visible());
  EXPECT_EQ(Ahead->PositionX(), 100);
  EXPECT_EQ(Ahead->PositionY(), 50);
  // Behind the camera and below it: the ray from the far plane's centre runs down to the bottom.
  EXPECT_EQ(Behind->State(), ghsBottom);
  EXPECT_TRUE(Behind->Visible());
  EXPECT_EQ(Behind->PositionY(), 100 - 10) << "held inside the collection";

  // The line spans x 0 to 200 at y 80. A marker's position is its top, so one 10 pixels high that
  // rests on the line stands at 70.
  Markers->AddRestrictLineBottom(0, 200, 80);
  Scene->Render();
  EXPECT_EQ(Behind->PositionY(), 80 - 10);

  // Without AlwaysShow a marker whose target is out of view is hidden instead of held at an edge.
  Behind->Settings.AlwaysShow = false;
  Scene->Render();
  EXPECT_EQ(Behind->State(), ghsHidden);
  EXPECT_FALSE(Behind->Visible());
}

TEST_F(TGroupHUDTest, AGroupWithoutAFlagmanStandsOnTheTerrainUnderItsCentre)
{
  // An 8 x 8 terrain whose cell 4 of row 4 (x 0..1, z 0..1) lies one level up.
  TXTerrain Terrain(nullptr);
  Terrain.SetSize(8, 8);
  // Info is a copy, so the new levels reach the terrain only through SetCellInfo. All four corners
  // are raised alike, which keeps the cell flat.
  TXCellInfo Info = Terrain.TerrainData()->GetCellInfo(4, 4);
  for (Integer Q = 0; Q < 4; ++Q)
    Info.Levels[Q] = 1;
  Info.Changed = 1;
  Terrain.TerrainData()->SetCellInfo(4, 4, Info);
  Terrain.UpdateAll();
  // The terrain takes the negated z: the group's z of 0.5 is looked up as -0.5.
  const Single Height = Terrain.GetHeightAt(0.5f, -0.5f);
  // On flat ground at height 0 the checks below could not tell a marker on the terrain from one at
  // the group's own y, so the test stops here.
  ASSERT_GT(Height, 0.5f);
  FRed->SetTerrain(&Terrain);
  TXGroup* G = FRed->AddGroup();
  G->CentralPosition = {0.5f, 0, 0.5f};
  TXGroupHUDItem* M = Markers->AddGroup(G);
  M->Settings.TerrainOffset = 0.5f;
  Scene->Camera->Position()->SetPoint(0.5f, 0, 20);
  Scene->Render();
  EXPECT_EQ(M->State(), ghsInside);
  // The camera is at (0.5, 0, 20) and the group at z 0.5, so they are 19.5 apart in depth, 0
  // sideways and the terrain height plus the offset of 0.5 upwards.
  EXPECT_NEAR(M->CameraDistance(), std::hypot(19.5f, Height + 0.5f), 1e-4f);
  EXPECT_LT(M->PositionY(), 50) << "above the view's middle";
  // Terrain is a local that dies before the player does, so the player must let go of it here.
  FRed->SetTerrain(nullptr);
}

TEST_F(TGroupHUDTest, MarkersAreDrawnFarthestFirstAndEqualDistancesKeepTheirOrder)
{
  TXGroupHUDItem* Near = Mark(Unit(0, 0, -10));
  TXGroupHUDItem* Left = Mark(Unit(-3, 0, -30));
  TXGroupHUDItem* Right = Mark(Unit(3, 0, -30));
  // Left and Right are both sqrt(9 + 900), about 30.15, away. Several frames are drawn because a
  // sort that does not keep the order of ties could swap them from one frame to the next.
  for (Integer I = 0; I < 3; ++I) {
    Scene->Render();
    EXPECT_EQ(Markers->Markers(), (std::vector<TXGroupHUDItem*>{Left, Right, Near})) << "frame " << I;
  }
}

TEST_F(TGroupHUDTest, AMarkerOfAFreedTargetHidesAndWithAutoDestroyGoesAtTheNextFrame)
{
  TXGameObject* Member = Unit(0, 0, -20);
  TXGroup* G = FRed->AddGroup();
  G->AddGameObject(Member);
  TXGroupHUDItem* OfGroup = Markers->AddGroup(G);
  TXGameObject* Loner = Unit(2, 0, -20);
  TXGroupHUDItem* Kept = Mark(Loner);
  Kept->Settings.AutoDestroy = false;
  Markers->Advance({0.1, 0.1});
  EXPECT_EQ(Markers->Count(), 2);

  // The group itself still exists; being empty is enough for its marker to go.
  G->RemoveGameObject(Member);
  Markers->Advance({0.1, 0.2});
  EXPECT_EQ(Markers->FindByGroup(G), nullptr) << "the group lost its last object";
  (void)OfGroup;

  FRed->FreeGameObject(Loner);
  XFreeDestroyedGameObjects();
  EXPECT_EQ(Kept->GameObject(), nullptr);
  Scene->Render();
  EXPECT_FALSE(Kept->Visible());
  Markers->Advance({0.1, 0.3});
  EXPECT_EQ(Markers->Count(), 1) << "without AutoDestroy the marker stays, hidden";
  // The setting is read at each Advance, so it also takes effect on a marker whose target went
  // earlier.
  Kept->Settings.AutoDestroy = true;
  Markers->Advance({0.1, 0.4});
  EXPECT_EQ(Markers->Count(), 0);
}

TEST(TQVRHUDText, AtPositionZeroStartsAtTheTopLeftCorner)
{
  (void)TestFontConfigSet;
  std::unique_ptr<TSystemFont> Boxes = TSystemFont::Create("Tervane Boxes", 0, -16);
  TQVRWindowsBitmapFont Font(nullptr);
  Font.Reset();
  Font.BuildGlyphs(Boxes.get(), "A", 0, 0);
  TGuiScene S(64, 32);
  auto* Text = S.Add<TQVRHUDText>();
  Text->SetBitmapFont(&Font);
  Text->SetText("A");
  S.Render();
  const TTestGlyphBox& A = TestGlyphBox(U'A');
  const Integer Top = TestFontAscent - A.Y - A.Height;   // rows from the line's top to the glyph's
  // BoxLit counts rows from the bottom of the 32-row scene, hence 32 - Top for the glyph's upper
  // edge.
  EXPECT_TRUE(S.BoxLit(A.X, 32 - Top - A.Height, A.X + A.Width, 32 - Top)) << S.LitPicture();
}

TEST(TQVRHUDSprite, DrawsItsMaterialCentredOnItsPixelPosition)
{
  EXPECT_EQ(FindClass("TQVRHUDSprite"), &TQVRHUDSprite::StaticClass()) << "streamed by class name";
  EXPECT_EQ(FindClass("TQVRHUDText"), &TQVRHUDText::StaticClass());
  TGuiScene S(64, 32);
  TQVRLibMaterial* Red = AddGuiColourMaterial(S.Library, "red", 0xFF0000);
  auto* Sprite = S.Add<TQVRHUDSprite>();
  Sprite->Material()->Assign(Red->Material());
  Sprite->SetWidth(10);
  Sprite->SetHeight(6);
  Sprite->Position()->SetPoint(20, 8, 0);
  S.Render();
  // A 10 x 6 sprite centred on (20, 8) covers columns 15 to 24 and rows 5 to 10. The next two
  // probes are opposite corners, and the last two lie just outside.
  EXPECT_EQ(S.ScreenColor(20, 8), 0xFF0000u) << S.LitPicture();
  EXPECT_EQ(S.ScreenColor(15, 5), 0xFF0000u);
  EXPECT_EQ(S.ScreenColor(24, 10), 0xFF0000u);
  EXPECT_EQ(S.ScreenColor(26, 8), 0u);
  EXPECT_EQ(S.ScreenColor(20, 12), 0u);
  // 10 * 6 = 60, so no pixel is missing and none is lit elsewhere.
  EXPECT_EQ(S.LitCount(), 60);
}
