// The overlays: when highlights blink and fade, what the selection display shows by distance, and
// frames drawn headless from above (zone bands, highlight quads, AI region quads).
#include "game/render/overlays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/players/stretch_rows.h"
#include "qvrbase/core/geometry.h"
#include "tools/tool_world/overlay_stage.h"

namespace {

TEST(TXGroupDataViewerItem, BlinksAndFadesOnTime)
{
  struct TCase { bool Blinked, Fade; Single Time; bool On; Single Alpha; };
  // Blinking at 2 a second, 3 times: on for 0.25 s of every 0.5 s, gone after 1.5 s. Fading once a
  // second, 3 times: opaque, clear and opaque again at 0, 0.5 and 1 s; gone after 3 s.
  const TCase Cases[] = {
      {true, false, 0.1f, true, 1},  {true, false, 0.3f, false, 1}, {true, false, 0.6f, true, 1},
      {true, false, 0.8f, false, 1}, {true, false, 1.2f, true, 1},  {true, false, 1.45f, false, 1},
      {true, false, 1.6f, false, 1}, {false, true, 0, true, 1},     {false, true, 0.25f, true, 0.5f},
      {false, true, 0.5f, true, 0},  {false, true, 1.0f, true, 1},  {false, true, 3.0f, false, 1},
      {false, false, 9, true, 1},    {true, true, 0.3f, true, 0.4f}, {true, true, 2.5f, true, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Blinked << C.Fade << " at " << C.Time);
    TXGroupDataViewerItem I;
    I.Blinked = C.Blinked;
    I.BlinkingFreq = 2;
    I.BlinkingCount = 3;
    I.Fade = C.Fade;
    I.FadeFreq = 1;
    I.FadeCount = 3;
    I.Time = C.Time;
    const TXOverlayState S = I.State();
    EXPECT_EQ(S.On, C.On);
    if (S.On) {
      EXPECT_NEAR(S.Alpha, C.Alpha, 1e-4);
    }
  }
}

TEST(TXGroupSelectionViewer, ShowsUnselectedGroupsByDistance)
{
  TXGroupDataViewer Viewer(nullptr);
  Viewer.CurrentMinDistance = 10;
  Viewer.CurrentMidDistance = 20;
  Viewer.CurrentMaxDistance = 50;
  TXGroupSelectionViewer S(&Viewer, nullptr);
  EXPECT_NEAR(S.GroupAlpha(false, 15, 1), 0.5f, 1e-6);
  EXPECT_EQ(S.GroupAlpha(false, 30, 1), 1);
  EXPECT_LT(S.GroupAlpha(false, 60, 1), 0);
  EXPECT_LT(S.GroupAlpha(false, 5, 1), 0);
  EXPECT_EQ(S.GroupAlpha(true, 60, 0.8f), 0.8f);
  S.MidDistance = 60;                           // no valid band: only selected groups
  EXPECT_LT(S.GroupAlpha(false, 30, 1), 0);
}

// The colours of a frame.
struct TOvCount
{
  Integer Red = 0, Yellow = 0, Blue = 0;
};
TOvCount OvCount(const TQVRBitmap32& AFrame)
{
  TOvCount N;
  for (Integer Y = 0; Y < AFrame.Height(); ++Y)
    for (Integer X = 0; X < AFrame.Width(); ++X) {
      const Byte* P = AFrame.ScanLine(Y) + X * 4;
      N.Red += P[0] > 150 && P[1] < 80 && P[2] < 80;
      N.Yellow += P[0] > 150 && P[1] > 150 && P[2] < 80;
      N.Blue += P[2] > 50 && P[0] < 40 && P[1] < 40;
    }
  return N;
}

// Highlights in the stage's "Glow" material, ASize wide, over no ground.
void OvHighlights(TOverlayStage& AStage, Single ASize)
{
  AStage.ShowGround = false;
  AStage.Data.CurrentLibMaterialIndex = 0;
  AStage.Data.CurrentSize = ASize;
}

// The red runs along the frame's middle row (the world's z 0).
Integer OvRedRuns(const TQVRBitmap32& AFrame)
{
  Integer Runs = 0;
  bool In = false;
  const Byte* Row = AFrame.ScanLine(AFrame.Height() / 2);
  for (Integer X = 0; X < AFrame.Width(); ++X) {
    const bool Red = Row[X * 4] > 150 && Row[X * 4 + 1] < 80;
    Runs += Red && !In;
    In = Red;
  }
  return Runs;
}

TEST(TXGroupDataViewer, TwoOverlappingZonesDrawOneOutlineAndNoBandInside)
{
  TOverlayStage S;
  S.ShowGround = false;
  S.Data.CurrentSize = 10;
  TXGroup* A = S.Group(1, -6, 0);
  TXGroup* B = S.Group(1, 6, 0);
  S.Data.GroupZonesCollection()->AddZone(A);
  const auto One = S.Frame();
  ASSERT_NE(One, nullptr);
  const Integer Alone = OvCount(*One).Red;
  EXPECT_GT(Alone, 100);
  EXPECT_EQ(OvRedRuns(*One), 2);
  S.Data.GroupZonesCollection()->AddZone(B);
  const auto Two = S.Frame();
  // Each circle's arc inside the other is left out: two runs across the middle, not four.
  EXPECT_EQ(OvRedRuns(*Two), 2);
  EXPECT_GT(OvCount(*Two).Red, Alone);
  EXPECT_LT(OvCount(*Two).Red, 2 * Alone);
  // Dashes draw less of the same outline.
  S.Data.GroupZonesCollection()->BorderTouchEnabled = true;
  EXPECT_LT(OvCount(*S.Frame()).Red, OvCount(*Two).Red);
}

TEST(TXGroupDataViewer, AHighlightBlinksFadesAndOutlivesItsDeletionUntilItsBlinksEnd)
{
  TOverlayStage S;
  OvHighlights(S, 3);
  S.Data.CurrentBlinked = true;
  S.Data.CurrentBlinkingFreq = 2;
  S.Data.CurrentBlinkingCount = 3;
  TXGroup* G = S.Group(3, 0, 0);
  S.Data.GroupDataViewerCollection()->AddGroup()->SetGroup(G);
  // The first draw makes the active item, whose time the viewer's steps run on.
  S.Frame();
  ASSERT_EQ(S.Data.ActiveItems()->Count(), 1);
  S.Data.Advance({0.25, 0});
  EXPECT_FLOAT_EQ(S.Data.ActiveItems()->GetItem(0)->Time, 0.25f);
  EXPECT_EQ(S.Data.GroupDataViewerCollection()->GetItem(0)->Time, 0);
  const auto At = [&](Double ATime) {
    S.Data.SyncActiveItems();
    if (TXGroupDataViewerItem* Item = S.Data.ActiveItems()->GetItem(0))
      Item->Time = Single(ATime);
    return OvCount(*S.Frame()).Yellow;
  };
  EXPECT_GT(At(0.1), 30);
  EXPECT_EQ(At(0.3), 0);
  EXPECT_GT(At(0.6), 30);
  S.Data.GroupDataViewerCollection()->DeleteGroup(G);
  EXPECT_GT(At(1.1), 30);                      // deleted, but still blinking
  EXPECT_EQ(At(1.6), 0);
  EXPECT_EQ(S.Data.ActiveItems()->Count(), 0);

  // Fading: the quads' yellow goes from full to none and back.
  S.Data.CurrentBlinked = false;
  S.Data.CurrentFade = true;
  S.Data.CurrentFadeFreq = 1;
  S.Data.CurrentFadeCount = 3;
  S.Data.GroupDataViewerCollection()->AddGroup()->SetGroup(G);
  EXPECT_GT(At(0), 30);
  EXPECT_EQ(At(0.5), 0);
  EXPECT_GT(At(1.0), 30);
  // An item that neither blinks nor fades goes at the next draw after its deletion.
  S.Data.Clear();
  S.Data.CurrentFade = false;
  S.Data.GroupDataViewerCollection()->AddGroup()->SetGroup(G);
  EXPECT_GT(At(0), 30);
  S.Data.GroupDataViewerCollection()->DeleteGroup(G);
  S.Frame();
  EXPECT_EQ(S.Data.ActiveItems()->Count(), 0);
}

TEST(TXGroupDataViewer, APlayerZoneOfTwoPointsDrawsABandAndOfOneNothing)
{
  TOverlayStage S;
  S.ShowGround = false;
  TXPlayerZoneItem* Z = S.Data.PlayerZonesCollection()->AddPlayerZone(S.World.Red);
  Z->ColorInside = Z->ColorOutside = {1, 0, 0, 1};
  Z->PointList = {{-10, 0, 0}};
  EXPECT_EQ(OvCount(*S.Frame()).Red, 0);
  Z->PointList.push_back({10, 0, 0});
  EXPECT_GT(OvCount(*S.Frame()).Red, 50);
  EXPECT_EQ(S.Data.PlayerZonesCollection()->AddPlayerZone(S.World.Red), Z);
  // The restriction rectangle of the player's rows: a closed rectangle of five points.
  S.World.Red->StretchGroups()->RestrictLTPoint = {-5, 0, -5};
  S.World.Red->StretchGroups()->RestrictRBPoint = {5, 0, 5};
  S.Data.PlayerZonesCollection()->BuildRestrictZones();
  ASSERT_EQ(Z->PointList.size(), 5u);
  EXPECT_EQ(Z->PointList[1].X, 5);
  EXPECT_EQ(Z->PointList[1].Z, -5);
}

// Highlights and zones are drawn in the view's passes only, not in a printing pass (the mini-map's
// picture); the AI regions are drawn there too.
TEST(TXGroupDataViewer, APrintingPassDrawsNoGroupOverlayButTheAIRegions)
{
  TOverlayStage S;
  OvHighlights(S, 3);
  S.Data.GroupDataViewerCollection()->AddGroup()->SetGroup(S.Group(3, 0, 0));
  TXPlayerZoneItem* Z = S.Data.PlayerZonesCollection()->AddPlayerZone(S.World.Red);
  Z->ColorInside = Z->ColorOutside = {1, 0, 0, 1};
  Z->PointList = {{-10, 0, 8}, {10, 0, 8}};
  TXAIRegion* R = S.World.Manager.AIRegions()->AddAIRegion();
  R->SetBounds(-30, -30, -15, -15);
  R->Enabled = true;
  const TOvCount Shown = OvCount(*S.Frame());
  EXPECT_GT(Shown.Yellow, 30);
  EXPECT_GT(Shown.Red, 50);
  EXPECT_GT(Shown.Blue, 200);
  S.Viewer.Buffer()->SetDrawState(dsPrinting);
  const TOvCount Printed = OvCount(*S.Frame());
  EXPECT_EQ(Printed.Yellow, 0);
  EXPECT_EQ(Printed.Red, 0);
  EXPECT_EQ(Printed.Blue, Shown.Blue);
}

// A member outside the view gets no quad, however far its quad would reach into it.
TEST(TXGroupDataViewer, MembersOutsideTheViewGetNoQuad)
{
  TOverlayStage S;
  OvHighlights(S, 30);
  TXGroupDataViewerCollection* Items = S.Data.GroupDataViewerCollection();
  Items->AddGroup()->SetGroup(S.Group(1, 0, 0));
  EXPECT_GT(OvCount(*S.Frame()).Yellow, 1000);
  Items->Clear();
  const TVector3f Outside{34, 0, 0};
  ASSERT_FALSE(FrustumContainsPoint(Outside, S.Data.Frustum()));
  ASSERT_TRUE(FrustumContainsPoint({Outside.X - 15, 0, 0}, S.Data.Frustum()));
  Items->AddGroup()->SetGroup(S.Group(1, Outside.X, Outside.Z));
  EXPECT_EQ(OvCount(*S.Frame()).Yellow, 0);
}

// With AutoDestroy a selected group is drawn while it stands; skipped (disabled), it leaves the
// selection.
TEST(TXGroupSelectionViewer, AutoDestroyDropsTheGroupsItSkips)
{
  TOverlayStage S;
  OvHighlights(S, 3);
  S.Data.CurrentAutoDestroy = true;
  TXGroup* G = S.Group(3, 0, 0);
  S.Data.SetCurrentSelectionByPlayer(S.World.Red);
  TXGroupSelectionViewer* V = S.Data.CurrentSelectionViewer();
  ASSERT_NE(V, nullptr);
  V->AddCurrentSelection(G);
  EXPECT_GT(OvCount(*S.Frame()).Yellow, 30);
  EXPECT_EQ(V->IndexOfGroup(G), 0);
  G->Enabled = false;
  EXPECT_EQ(OvCount(*S.Frame()).Yellow, 0);
  EXPECT_EQ(V->IndexOfGroup(G), -1);
}

TEST(TXAIRegionViewer, DrawsEveryEnabledRegionAsABlueQuad)
{
  TOverlayStage S;
  S.ShowGround = false;
  TXAIRegion* R = S.World.Manager.AIRegions()->AddAIRegion();
  R->SetBounds(-10, -10, 10, 10);
  EXPECT_EQ(OvCount(*S.Frame()).Blue, 0);   // not enabled
  R->Enabled = true;
  const TOvCount Shown = OvCount(*S.Frame());
  EXPECT_EQ(S.Regions.QuadsDrawn(), 1);
  EXPECT_GT(Shown.Blue, 500);
  R->SetMinX(20);                            // inverted: covers no sector, its quad runs the other way
  S.Frame();
  EXPECT_EQ(S.Regions.QuadsDrawn(), 1);
  R->SetMinX(NAN);                           // not finite: covers no sector
  S.Frame();
  EXPECT_EQ(S.Regions.QuadsDrawn(), 0);
  R->SetMinX(-10);
  S.Regions.Terrain = nullptr;               // no terrain: nothing
  EXPECT_EQ(OvCount(*S.Frame()).Blue, 0);
}

} // namespace
