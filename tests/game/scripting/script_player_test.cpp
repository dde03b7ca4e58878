// script_player_test.cpp - the Player unit where a unit script cannot look: the value getters of the
// game build (which logs nothing), the dice of equal generator states, the logics' own settings that
// a layout must leave, the target direction of a group's angle, a line test inside a wall, and the
// castle queries on castles built into the project's wall constructor.
#include <gtest/gtest.h>

#include <cmath>

#include "game/generator/castles.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/script_player.h"
#include "rtl/format.h"
#include "script_world_fixture.h"

namespace {

String RedHandle() { return IntToStr(Integer(World().Red()->Handle())); }

// Runs the code and answers what it left in the machine's variable "Out".
String RunOut(const String& ACode)
{
  World().Run(ACode);
  return World().Machine().GetValue("Out");
}

// Red's knight from the world's empty map, named and placed for a castle block.
TXGameObject* BlockObject(const String& AName, const TVector3f& APosition, const TVector3f& AUp = {0, 1, 0})
{
  TXGameObject* O = World().Red()->CreateGameObject("Kingdom", "Knight", APosition);
  O->SetCustomName(AName);
  O->Up()->SetVector(AUp.X, AUp.Y, AUp.Z);
  return O;
}

TXMainWallBlockItem* AddBlock(TXCastleItem* ACastle, TXGameObject* AObject, TXBlockType AType)
{
  TXMainWallBlockItem* B = ACastle->MainWallBlocks()->AddMainBlock();
  B->GameObjectCustomName = AObject->GetCustomName();
  B->BlockType = AType;
  B->Castle = ACastle;
  const TVector4f P = AObject->GetWorldPosition();
  B->Position = {P.X, 0, P.Z};
  return B;
}

// The project's castles and walls for the scope, and Red's objects made for them.
class TCastleScope
{
public:
  TCastleScope() : Walls(*World().Project().WallConstructor()) { Walls.Clear(); }
  ~TCastleScope()
  {
    Walls.Clear();
    for (TXGameObject* O : Objects)
      O->Destroy();
    XFreeDestroyedGameObjects();
  }
  TCastleScope(const TCastleScope&) = delete;
  TCastleScope& operator=(const TCastleScope&) = delete;

  TXCastleItem* Castle(const String& APlayer)
  {
    TXCastleItem* C = Walls.Castles()->AddCastle();
    C->PlayerName = APlayer;
    return C;
  }
  TXGameObject* Object(const String& AName, const TVector3f& APosition, const TVector3f& AUp = {0, 1, 0})
  {
    Objects.push_back(BlockObject(AName, APosition, AUp));
    return Objects.back();
  }

  TXWallConstructor& Walls;
  std::vector<TXGameObject*> Objects;
};

String Bounds(const String& APlayerHandle)
{
  World().Run("var A, B, C, D: Float;\nGetCastlePlayerBounds(" + APlayerHandle +
              ", A, B, C, D);\nSetValueByName('Out', IntToStr(Round(A)) + ' ' + IntToStr(Round(B)) + ' ' + "
              "IntToStr(Round(C)) + ' ' + IntToStr(Round(D)));");
  return World().Machine().GetValue("Out");
}

} // namespace

TEST(XScriptPlayer, TheGameReadsValuesOfADisabledMachineTheEditorDoesNot)
{
  TXPlayer* Red = World().Red();
  const bool Was = Red->GlobalStateMachineEnabled;
  Red->GlobalStateMachineEnabled = false;
  Red->GlobalStateMachine()->SetValue("Kept", "7");
  const String Read = "SetValueByName('Out', GetPlayerValueByHandle(" + RedHandle() + ", 'Kept') + ' ' + IntToStr(GetPlayerIntValueByHandle(" +
                      RedHandle() + ", 'Kept')) + ' ' + GetPlayerValueIndByHandle(" + RedHandle() + ", " +
                      IntToStr(Red->GlobalStateMachine()->GetValueCount() - 1) + "));";
  {
    const TProgramKindScope Editor(pkEditor);
    EXPECT_EQ(RunOut(Read), " 0 7");
  }
  {
    const TProgramKindScope Game(pkEngine);
    EXPECT_EQ(RunOut(Read), "7 7 7");
    // The setters test the flag in both builds.
    World().Run("SetPlayerValueByHandle(" + RedHandle() + ", 'Kept', '8');");
    EXPECT_EQ(Red->GlobalStateMachine()->GetValue("Kept"), "7");
  }
  Red->GlobalStateMachineEnabled = Was;
}

TEST(XScriptPlayer, PlayersOfEqualGeneratorStatesThrowEqualDice)
{
  const TProgramKindScope Editor(pkEditor);
  TXPlayer* Red = World().Red();
  TXPlayer* Blue = World().Blue();
  const Integer RedKey = Red->RandomKey, BlueKey = Blue->RandomKey;
  Red->RandomKey = Blue->RandomKey = 4711;
  const String Blues = IntToStr(Integer(Blue->Handle()));
  for (Integer I = 0; I < 20; ++I) {
    World().Run("PlayerCastCubes2d6ByHandle(" + RedHandle() + ");\nPlayerCastCubes2d6ByHandle(" + Blues + ");");
    EXPECT_EQ(Red->FirstCube, Blue->FirstCube);
    EXPECT_EQ(Red->SecondCube, Blue->SecondCube);
    EXPECT_GE(Red->FirstCube, 1);
    EXPECT_LE(Red->SecondCube, 6);
  }
  EXPECT_EQ(Red->RandomKey, Blue->RandomKey);
  Red->RandomKey = RedKey;
  Blue->RandomKey = BlueKey;
}

TEST(XScriptPlayer, ALayoutLeavesTheLogicsUseDirectionAndAnAngleSetsTheTargetDirection)
{
  const TProgramKindScope Editor(pkEditor);
  TXFormationLogicBase* Attack = World().Project().Players()->Logics()->Get(fkClassicAttack);
  const String Guards = IntToStr(XGroupScriptHandle(World().Guards()));
  World().Run("ClearPlayerStretchBrushGroups(" + RedHandle() + ");\nAddPlayerStretchBrushGroupHandle(" + Guards + ");");
  for (const bool Stored : {false, true}) {
    Attack->UseDirection = Stored;
    World().Run("ProcessPlayerSLogicFrmClassicAttack(" + RedHandle() + ", 4, 4, " + (Stored ? "False" : "True") + ", 1, 0);");
    EXPECT_EQ(Attack->UseDirection, Stored);
  }
  Attack->UseDirection = false;

  TXGroup* G = World().Guards();
  World().Run("SetPlayerStretchBrushGroupTargetAngle(" + Guards + ", 0);");
  EXPECT_NEAR(G->StretchBrushHDir.X, 1, 1e-6);
  EXPECT_NEAR(G->StretchBrushHDir.Z, 0, 1e-6);
  World().Run("SetPlayerStretchBrushGroupTargetAngle(" + Guards + ", 90);");
  EXPECT_NEAR(G->StretchBrushHDir.X, 0, 1e-6);
  EXPECT_NEAR(G->StretchBrushHDir.Z, -1, 1e-6);
  EXPECT_EQ(G->StretchBrushTrgAngle, 90);
  World().Run("ClearPlayerStretchBrushGroups(" + RedHandle() + ");");
}

TEST(XScriptPlayer, CastleBoundsSkipCastlesWithoutBlocksAndCoverTheBlocks)
{
  const TProgramKindScope Editor(pkEditor);
  TCastleScope Scope;
  // Without castles, and with one that has no blocks: the map's half extents.
  EXPECT_EQ(Bounds(RedHandle()), "-32 32 -32 32");
  Scope.Castle("Red");
  EXPECT_EQ(Bounds(RedHandle()), "-32 32 -32 32");
  EXPECT_EQ(Bounds("0"), "-32 32 -32 32");
  // A castle of another player, and one of "red" in other case, are not Red's.
  TXCastleItem* Other = Scope.Castle("red");
  AddBlock(Other, Scope.Object("OtherTower", {20, 0, 20}), btTower);
  EXPECT_EQ(Bounds(RedHandle()), "-32 32 -32 32");

  TXCastleItem* Keep = Scope.Castle("Red");
  TXGameObject* First = Scope.Object("KeepTower1", {-6, 0, 2});
  AddBlock(Keep, First, btTower);
  AddBlock(Keep, Scope.Object("KeepTower2", {6, 0, 10}), btTower);
  const Single R = First->GetBoundingSphereRadius();
  ASSERT_GT(R, 0);
  EXPECT_EQ(Bounds(RedHandle()), IntToStr(Integer(std::lround(-6 - R))) + " " + IntToStr(Integer(std::lround(6 + R))) + " " +
                                     IntToStr(Integer(std::lround(2 - R))) + " " + IntToStr(Integer(std::lround(10 + R))));
}

TEST(XScriptPlayer, AGateFacingIntoItsCastleIsNoOuterGate)
{
  const TProgramKindScope Editor(pkEditor);
  TCastleScope Scope;
  TXCastleItem* Keep = Scope.Castle("Red");
  // A wall along z = 10 from x = -10 to x = 10, and a gate at the origin below it.
  TXMainWallBlockItem* West = AddBlock(Keep, Scope.Object("West", {-10, 0, 10}), btTower);
  TXMainWallBlockItem* East = AddBlock(Keep, Scope.Object("East", {10, 0, 10}), btTower);
  ASSERT_TRUE(Scope.Walls.CreateCastleWall(West, East));
  // Its backward ray runs along -Y of its matrix: up -Z sends it to +Z, into the wall.
  TXGameObject* Gate = Scope.Object("Gate", {0, 0, 0}, {0, 0, -1});
  AddBlock(Keep, Gate, btGates);
  const String Query = "SetValueByName('Out', IntToStr(GetCastlePlayerOuterBarbakanHandle(" + RedHandle() + ")));";
  EXPECT_EQ(RunOut(Query), "0");
  // Turned round it faces out of the castle towards the map's edge.
  Gate->Up()->SetVector(0, 0, 1);
  EXPECT_EQ(RunOut(Query), IntToStr(Integer(Gate->Handle())));
  EXPECT_EQ(RunOut("SetValueByName('Out', IntToStr(GetCastlePlayerOuterBarbakanHandle(0)));"), "0");
}

TEST(XScriptPlayer, TheFirstLineTestBindsTheWorldAndClearsItsChangedFlagOnce)
{
  const TProgramKindScope Editor(pkEditor);
  TXWorld* W = World().Project().Map()->World();
  TXCollisionInterface* I = XPlLogics()->Get(fkClassicAttack)->CollisionInterface();
  const bool WasDirty = W->Dirty();
  I->SetWorld(nullptr);
  W->SetDirty(true);
  RunOut("GetSLogicTestLineDistance(0, 0, 1, 0);");
  EXPECT_EQ(I->World(), W);
  EXPECT_FALSE(W->Dirty());
  W->SetDirty(true);
  RunOut("GetSLogicTestLineDistance(0, 0, 1, 0);");
  EXPECT_TRUE(W->Dirty());
  W->SetDirty(WasDirty);
}

TEST(XScriptPlayer, ALineFromInsideAWallMeasuresTheFreeStretchBeyondItsNearerSide)
{
  const TProgramKindScope Editor(pkEditor);
  TXWorld* W = World().Project().Map()->World();
  // A wall across the map at x = 4 .. 5 (columns 72 .. 73 of 128).
  for (Integer R = 0; R < W->RowCount(); ++R)
    for (Integer C = 72; C <= 73; ++C)
      W->SetCellTag(R, C, 255);
  const String Query = "SetValueByName('Out', IntToStr(Round(GetSLogicTestLineDistance(4.6, 0, 1, 0))) + ' ' + "
                       "IntToStr(Round(GetSLogicTestLineDistance(-10, 0, 1, 0))));";
  const String Out = RunOut(Query);
  for (Integer R = 0; R < W->RowCount(); ++R)
    for (Integer C = 72; C <= 73; ++C)
      W->SetCellTag(R, C, 0);
  // From inside: the nearer side is x = 5, from where 27 free units run to the edge; from the free
  // side: from the map's edge at -32 to the wall at 4.
  EXPECT_EQ(Out, "27 36");
}
