#include <gtest/gtest.h>

#include "game/gui/cursors.h"
#include "game/gui/buttons.h"
#include "game/gui/gui_layer.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/objects/cmds.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/state_machine_property.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/players/stretch_rows.h"
#include "game/players/stretch_logic.h"
#include "game/players/formations.h"
#include "game/project/game_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "project_fixture.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene_buffer.h"

namespace {

// Run mode over a camera looking straight down on the map centre, with stand-in units: playable game
// objects of the controlled player (two of them in one group), one of another player, all children
// of one scene object that the picked list searches. Their command set has a move (a terrain
// target) and a halt (no target).
class TGameManagerTest : public TProjectTest
{
protected:
  void SetUp() override
  {
    Project = Start();
    Project->NewMap(32, 32, 0);
    Viewer = Project->Viewer();
    Viewer->SetWidth(200);
    Viewer->SetHeight(200);
    if (!Viewer->Buffer())
      GTEST_SKIP() << "no memory viewer here";
    // The sample's 192 x 192 mini-map would take nearly every press on this small view.
    Project->GuiBaseControl()->MiniMap()->SetVisible(false);
    TXCamera* Camera = Project->Camera();
    Camera->Position()->SetPoint(0, 40, 0.001f);
    Camera->Direction()->SetVector(0, -1, 0);
    Camera->Up()->SetVector(0, 0, -1);
    Viewer->Render();

    Type.MainProperty()->Enabled = true;
    Type.MainProperty()->PlayableObject = true;
    Type.CmdsProperty()->Enabled = true;
    TXCmd* Move = Type.CmdsProperty()->Cmds()->AddCmd();
    Move->Name = "Move";
    Move->Visible = true;
    Move->NeedTargetTerrain = true;
    TXCmd* Halt = Type.CmdsProperty()->Cmds()->AddCmd();
    Halt->Name = "Halt";
    Halt->Visible = true;

    Mine.Name = "Red";
    Other.Name = "Blue";
    Group = Mine.AddGroup();
    Lone = Unit(Mine, {-6, 0, -6});
    GroupA = Unit(Mine, {6, 0, 6});
    GroupB = Unit(Mine, {7, 0, 6});
    Group->AddGameObject(GroupA);
    Group->AddGameObject(GroupB);
    Enemy = Unit(Other, {0, 0, 6});

    Manager = Project->GameManager();
    Manager->SetPickSource(&Source);
    Project->SetMode(pmRun);
    Manager->SetPlayer(&Mine);
    Manager->Events.OnCmdExecute = [this](TXCmd* C) { Executed.push_back(C->Name); };
  }
  void TearDown() override
  {
    if (Manager) {
      Manager->PickedObjects()->Clear();
      Manager->SetPickSource(nullptr);
    }
  }

  TXGameObject* Unit(TXPlayer& APlayer, const TVector3f& AAt)
  {
    auto* O = Root.AddNewChild<TXGameObject>();
    O->SetPlayer(&APlayer);
    O->SetProperties(&Type);
    O->Position()->SetPoint(AAt.X, AAt.Y, AAt.Z);
    return O;
  }
  // The viewer pixel over a ground point.
  TPoint PixelOf(Single AX, Single AZ) const
  {
    const TVector3f P = Viewer->Buffer()->ProjectPoint({AX, 0, AZ});
    return {Integer(std::lround(P.X)), Integer(std::lround(Viewer->Height() - P.Y))};
  }
  // A left drag as the GUI sees it: the press starts a selection, the release ends it, and one frame
  // step applies it.
  void LeftDrag(TPoint AFrom, TPoint ATo, TXSelectionPickingMode AMode = spmClear)
  {
    Project->MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), AFrom.X, AFrom.Y);
    Manager->StartSelection(AMode);
    Manager->Advance(0.02, 0.02);
    Project->MouseMove(nullptr, TShiftState({ssLeft}), ATo.X, ATo.Y);
    Project->MouseUp(nullptr, mbLeft, TShiftState(), ATo.X, ATo.Y);
    Manager->Advance(0.02, 0.04);
  }

  std::unique_ptr<TXProject> Project;
  TXViewer* Viewer = nullptr;
  TXGameManager* Manager = nullptr;
  TXProperties Type;
  TXPlayer Mine, Other;
  TQVRDummyCube Root{nullptr};                 // frees the units before their players go
  TXScenePickSource Source{&Root};
  TXGroup* Group = nullptr;
  TXGameObject *Lone = nullptr, *GroupA = nullptr, *GroupB = nullptr, *Enemy = nullptr;
  std::vector<String> Executed;
};

} // namespace

TEST_F(TGameManagerTest, ADragOfElevenPixelsSelectsByAreaAndTenIsStillAClickOnTheRay)
{
  TXPickedGameObjects* Picked = Manager->PickedObjects();
  // Around the group and the enemy: only the player's group is taken, listed once.
  const TPoint G = PixelOf(6.5f, 6);
  LeftDrag({G.X - 30, G.Y - 30}, {G.X + 30, G.Y + 30});
  EXPECT_FALSE(Manager->WasClick());
  ASSERT_EQ(Picked->GetCount(), 1);
  EXPECT_EQ(Picked->GetItem(0).Group, Group);
  EXPECT_TRUE(Group->Picked());
  EXPECT_TRUE(Source.Selected(GroupA));
  EXPECT_EQ(Manager->SelectionState(), bstNone);

  // An area takes groups only: over the lone unit and the group, the group alone.
  LeftDrag(PixelOf(-9, -9), PixelOf(9, 9));
  ASSERT_EQ(Picked->GetCount(), 1);
  EXPECT_EQ(Picked->GetItem(0).Group, Group);
  EXPECT_FALSE(Lone->Picked || Source.Selected(Lone));
  // A member that leaves (a fallen soldier) takes its own mark off and leaves its group picked.
  Picked->UnpickObject(GroupB);
  EXPECT_TRUE(Group->Picked());
  EXPECT_FALSE(Source.Selected(GroupB));
  ASSERT_EQ(Picked->GetCount(), 1);

  // Eleven pixels away from the lone unit's pixel: an area that does not hold it.
  const TPoint L = PixelOf(-6, -6);
  LeftDrag({L.X + 5, L.Y}, {L.X + 16, L.Y});
  EXPECT_FALSE(Manager->WasClick());
  EXPECT_EQ(Picked->GetCount(), 0);
  EXPECT_FALSE(Group->Picked());
  // Ten pixels: a click at the middle, whose ray meets the lone unit.
  LeftDrag({L.X - 5, L.Y}, {L.X + 5, L.Y});
  EXPECT_TRUE(Manager->WasClick());
  ASSERT_EQ(Picked->GetCount(), 1);
  EXPECT_EQ(Picked->GetItem(0).Object, Lone);

  // Xor by ray through a grouped unit toggles its group; through the lone one changes nothing.
  LeftDrag(PixelOf(6, 6), PixelOf(6, 6), spmXor);
  EXPECT_EQ(Picked->GetCount(), 2);
  LeftDrag(PixelOf(-6, -6), PixelOf(-6, -6), spmXor);
  EXPECT_EQ(Picked->GetCount(), 2);
  LeftDrag(PixelOf(7, 6), PixelOf(7, 6), spmNot);
  EXPECT_EQ(Picked->GetCount(), 1);
  // The enemy is never taken.
  LeftDrag(PixelOf(0, 6), PixelOf(0, 6));
  EXPECT_EQ(Picked->GetCount(), 0);
}

TEST_F(TGameManagerTest, CommandsComeFromThePickedUnitsAndRunOnceTheirTargetIsGiven)
{
  // The command panel: the shown buttons of layer 3, by their Tag (the command's index + 1).
  const auto Shown = [&] {
    std::vector<TXButton*> B;
    for (TQVRBaseSceneObject* C : Project->GuiBaseControl()->Layer3()->Children())
      if (auto* Button = dynamic_cast<TXButton*>(C); Button && Button->Visible() && Button->Tag() > 0)
        B.push_back(Button);
    return B;
  };
  const TPoint G = PixelOf(6.5f, 6);
  LeftDrag({G.X - 30, G.Y - 30}, {G.X + 30, G.Y + 30});
  ASSERT_EQ(Manager->Cmds()->Count(), 2);
  const std::vector<TXButton*> Buttons = Shown();
  ASSERT_EQ(Buttons.size(), 2u);

  // A command without a target runs in the next frame step; its button chooses it.
  Manager->CommandButtonClick(Buttons[Manager->Cmds()->FindCmd("Halt")->Index()]);
  EXPECT_EQ(Manager->CurrentCmd(), Manager->Cmds()->FindCmd("Halt"));
  EXPECT_EQ(Manager->GameCursor(), mgcNone);
  Manager->Advance(0.02, 0.06);
  EXPECT_EQ(Executed, std::vector<String>{"Halt"});
  EXPECT_EQ(Manager->CurrentCmd(), nullptr);

  // A terrain command waits for the right-button gesture, then runs once at the ground point.
  Manager->SetCommand(Manager->Cmds()->FindCmd("Move"));
  EXPECT_EQ(Manager->GameCursor(), mgcTargetPoint);
  const TPoint T = PixelOf(-3, 2);
  Project->MouseDown(nullptr, mbRight, TShiftState({ssRight}), T.X, T.Y);
  Manager->StartBrush();
  EXPECT_EQ(Manager->GameCursor(), mgcTargetPointClick);
  Project->MouseUp(nullptr, mbRight, TShiftState(), T.X, T.Y);
  Manager->Advance(0.02, 0.08);
  EXPECT_EQ(Executed.size(), 2u);
  EXPECT_NEAR(Manager->CmdTarget().X, -3, 0.3);
  EXPECT_NEAR(Manager->CmdTarget().Z, 2, 0.3);
  Manager->Advance(0.02, 0.1);
  EXPECT_EQ(Executed.size(), 2u);

  // A veto drops the command.
  Manager->Events.OnBeforeCmdExecute = [](TXCmd*) { return false; };
  Manager->SetCommand(Manager->Cmds()->FindCmd("Halt"));
  Manager->Advance(0.02, 0.12);
  EXPECT_EQ(Executed.size(), 2u);

  // Nothing picked: the panel empties; a new pick takes the same buttons again.
  Manager->PickedObjects()->Clear();
  EXPECT_EQ(Manager->Cmds()->Count(), 0);
  EXPECT_TRUE(Shown().empty());
  Manager->PickedObjects()->Pick(Lone);
  EXPECT_EQ(Shown(), Buttons);
}

TEST_F(TGameManagerTest, AnArrowCommandCentresTheGroupsAndTheLoneUnitsOnItsStartApartAndGivesThemItsAngle)
{
  // The group (centre (6.5, 0, 6)) by area, and the lone unit at (-6, 0, -6) as a script picks it.
  LeftDrag(PixelOf(-9, -9), PixelOf(9, 9));
  ASSERT_EQ(Manager->PickedObjects()->GetCount(), 1);
  Manager->PickedObjects()->Pick(Lone);
  ASSERT_EQ(Manager->PickedObjects()->GetCount(), 2);
  TXCmd* Charge = Type.CmdsProperty()->Cmds()->AddCmd();
  Charge->Name = "Charge";
  Charge->NeedTargetArrowLine = true;
  Manager->SetCommand(Charge);
  ASSERT_EQ(Manager->GameCursor(), mgcArrowPoint);
  const TPoint From = PixelOf(0, -2), To = PixelOf(5, -2);
  Project->MouseDown(nullptr, mbRight, TShiftState({ssRight}), From.X, From.Y);
  Manager->StartBrush();
  Manager->Advance(0.02, 0.06);
  Project->MouseMove(nullptr, TShiftState({ssRight}), To.X, To.Y);
  Project->MouseUp(nullptr, mbRight, TShiftState(), To.X, To.Y);
  Manager->Advance(0.02, 0.08);
  EXPECT_EQ(Executed, std::vector<String>{"Charge"});
  // One group and one lone unit: each kind's centroid is its one entry, so both go to the point.
  const TVector3f Target = Manager->CmdTarget();
  const TVector3f G = Group->StateTargetPosition()->GetAsAffineVector();
  EXPECT_NEAR(G.X, Target.X, 1e-4);
  EXPECT_NEAR(G.Z, Target.Z, 1e-4);
  EXPECT_NEAR(Lone->StateTargetPosition.X, Target.X, 1e-4);
  EXPECT_NEAR(Lone->StateTargetPosition.Z, Target.Z, 1e-4);
  const Single Angle = Manager->ArrowBrush()->Angle();
  EXPECT_FLOAT_EQ(Group->StateTargetArrowAngle(), Angle);
  EXPECT_FLOAT_EQ(Lone->StateTargetArrowAngle, Angle);
  // The arrow's direction starts at the centroid of the two entries: the group's centre has Y 0.
  const TVector4f D = Manager->ArrowBrush()->DirectionStart()->AsVector();
  EXPECT_NEAR(D.X, (6.5f - 6) / 2, 1e-4);
  EXPECT_NEAR(D.Z, (6 - 6) / 2.0f, 1e-4);
}

TEST_F(TGameManagerTest, TheCursorFollowsTheTargetsACommandNeedsAndFlagsAboveFifteenAreIgnored)
{
  struct TCase { bool Unit, Stretch, Arrow, Terrain; TXGameCursor Cursor; };
  const TCase Cases[] = {
    {true, true, false, false, mgcStretchPointOrObject}, {false, true, true, true, mgcStretch},
    {true, false, true, true, mgcArrowPointOrObject},    {true, false, false, true, mgcTargetPointOrObject},
    {false, false, true, false, mgcArrowPoint},          {true, false, false, false, mgcTargetObject},
    {false, false, false, true, mgcTargetPoint},         {false, false, false, false, mgcNone},
  };
  TXCmds Set;
  TXCmd* Cmd = Set.AddCmd();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Cursor));
    Cmd->NeedTargetUnit = C.Unit;
    Cmd->NeedTargetStretchLine = C.Stretch;
    Cmd->NeedTargetArrowLine = C.Arrow;
    Cmd->NeedTargetTerrain = C.Terrain;
    Manager->SetCommand(Cmd);
    EXPECT_EQ(Manager->GameCursor(), C.Cursor);
    EXPECT_EQ(Manager->InputState.Has(9), C.Cursor == mgcNone);
  }
  Manager->InputState.Include(16);
  EXPECT_FALSE(Manager->InputState.Has(16));
  Manager->SetCommand(nullptr);
}

TEST_F(TGameManagerTest, ARightDragLaysThePickedGroupsOnTheLineAndAppliesItOnRelease)
{
  // A player of the project's list, on the map's world, with two groups side by side.
  TXPlayer* Red = Project->Players()->AddPlayer();
  Red->Name = "RedLine";
  TXGroup* Groups[2] = {Red->AddGroup(), Red->AddGroup()};
  for (Integer G = 0; G < 2; ++G)
    for (Integer I = 0; I < 4; ++I)
      Groups[G]->AddGameObject(Unit(*Red, {Single(G) * 4 - 2 + Single(I) * 0.5f, 0, 8}));
  Manager->SetPlayer(Red);
  Manager->PickedObjects()->Pick(Groups[0]);
  Manager->PickedObjects()->Pick(Groups[1]);
  TXCmd* Form = Type.CmdsProperty()->Cmds()->AddCmd();
  Form->Name = "Form";
  Form->NeedTargetStretchLine = true;
  Manager->SetCommand(Form);
  ASSERT_EQ(Manager->GameCursor(), mgcStretch);

  const TPoint From = PixelOf(-6, 0), To = PixelOf(6, 0);
  Project->MouseDown(nullptr, mbRight, TShiftState({ssRight}), From.X, From.Y);
  Manager->StartBrush();
  Manager->Advance(0.02, 0.02);                 // the rows are taken and the brush shown
  EXPECT_EQ(Manager->StretchState(), bstProcess);
  ASSERT_EQ(Manager->UserStretchGroups()->GetCount(), 2);
  Project->MouseMove(nullptr, TShiftState({ssRight}), To.X, To.Y);
  Manager->Advance(0.02, 0.04);
  TXStretchBrush* Brush = Manager->StretchBrush();
  ASSERT_NE(Brush, nullptr);
  EXPECT_TRUE(Brush->Visible());
  EXPECT_TRUE(Brush->Completed);
  Project->MouseUp(nullptr, mbRight, TShiftState(), To.X, To.Y);
  Manager->Advance(0.02, 0.06);
  EXPECT_EQ(Manager->StretchState(), bstNone);
  EXPECT_EQ(Executed, std::vector<String>{"Form"});
  // Both along the dragged line, each sent to its place; the brush fades.
  for (TXGroup* G : Groups) {
    EXPECT_NEAR(G->StretchBrushTrgPos.Z, 0, 0.3);
    EXPECT_NEAR(G->StretchBrushTrgPos.X, 0, 6.3);
    const TVector3f T = G->StateTargetPosition()->GetAsAffineVector();
    EXPECT_NEAR(T.X, G->StretchBrushTrgPos.X, 1e-4);
  }
  EXPECT_GT(std::fabs(Groups[0]->StretchBrushTrgPos.X - Groups[1]->StretchBrushTrgPos.X), 1);
  EXPECT_EQ(Brush->Fading(), Brush->FadeTime() > 0);
  Manager->SetPlayer(nullptr);
}

TEST_F(TGameManagerTest, ALockedStretchHandsTheLockedLineToTheWallLogicAndTheLockEndsWithTheStretch)
{
  TXPlayer* Red = Project->Players()->AddPlayer();
  Red->Name = "RedLock";
  TXGroup* G = Red->AddGroup();
  for (Integer I = 0; I < 4; ++I)
    G->AddGameObject(Unit(*Red, {Single(I) * 0.5f, 0, 8}));
  Manager->SetPlayer(Red);
  EXPECT_EQ(Project->Camera()->Player(), Red);
  Manager->PickedObjects()->Pick(G);
  TXCmd* Form = Type.CmdsProperty()->Cmds()->AddCmd();
  Form->Name = "Form";
  Form->NeedTargetStretchLine = true;
  Manager->SetCommand(Form);
  Manager->StretchBrushLocked = true;
  Manager->LockedStart = {-6, 0, -4};
  Manager->LockedEnd = {6, 0, -4};
  Manager->LockedOffsetDir = {0, 0, 1};
  Manager->LockedOffset = -1;                   // the line is moved to Z = -5

  const TPoint From = PixelOf(-4, 2), To = PixelOf(4, 2);
  Project->MouseDown(nullptr, mbRight, TShiftState({ssRight}), From.X, From.Y);
  Manager->StartBrush();
  Manager->Advance(0.02, 0.02);
  Project->MouseMove(nullptr, TShiftState({ssRight}), To.X, To.Y);
  Manager->Advance(0.02, 0.04);
  // The dragged line went to the lines logic projected onto the locked line, in its wall mode.
  const TXStretchLogicLinesCollection* Lines = Red->Players()->Logics()->Lines();
  EXPECT_TRUE(Lines->WallMode);
  EXPECT_NEAR(Lines->From.X, -4, 0.3);
  EXPECT_NEAR(Lines->From.Z, -5, 1e-4);
  EXPECT_NEAR(Lines->To.X, 4, 0.3);
  EXPECT_NEAR(Lines->To.Z, -5, 1e-4);
  // With no wall there the rows are not arranged: the command is dropped and the lock ends.
  Project->MouseUp(nullptr, mbRight, TShiftState(), To.X, To.Y);
  Manager->Advance(0.02, 0.06);
  EXPECT_TRUE(Executed.empty());
  EXPECT_FALSE(Manager->StretchBrushLocked);
  Manager->SetPlayer(nullptr);
  EXPECT_EQ(Project->Camera()->Player(), nullptr);
}

TEST_F(TGameManagerTest, TheCursorOverTheViewIsTheRootsIndexOrItsDefaultForZero)
{
  TXBaseControl* Gui = Project->GuiBaseControl();
  TXCursorLayer* Layer = Project->CursorLayer();
  ASSERT_TRUE(Gui && Layer);
  Gui->SetDefaultCursorIndex(2);
  Gui->SetCursor(0);
  Manager->Advance(0.02, 0.02);
  EXPECT_EQ(Layer->CursorIndex(), 2);
  Gui->SetCursor(3);
  Manager->Advance(0.02, 0.04);
  EXPECT_EQ(Layer->CursorIndex(), 3);
}
