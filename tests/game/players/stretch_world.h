// stretch_world.h - the ground of the formation and stretch brush tests: a world of 64 x 64 cells (x
// and z from -16 to 16) whose blocked cells the tests draw, and one player "Red" whose groups of
// pikemen stand in it and join its stretch rows.
#pragma once

#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/stretch_rows.h"
#include "players_world.h"

class TStretchWorld : public TPlayersWorld
{
protected:
  void SetUp() override
  {
    TPlayersWorld::SetUp();
    FPlayers.World = &FWorld;
    FServices.Time = 1;
    AddType("Pikeman", 0);
    FRed = AddPlayer("Red");
    FRows = FRed->StretchGroups();
    FLogics = FPlayers.Logics();
  }
  // Blocks the cells of the world rectangle [X0, X1) x [Z0, Z1).
  void Block(Single AX0, Single AZ0, Single AX1, Single AZ1)
  {
    for (Single Z = AZ0; Z < AZ1; Z += 0.5f)
      for (Single X = AX0; X < AX1; X += 0.5f) {
        const TXCellPoint C = FWorld.WorldToCell({X + 0.25f, 0, Z + 0.25f});
        FWorld.SetCellTag(C.Y, C.X, 255);
      }
    FWorld.UpdateBlockFlags();
    FWorld.SetDirty(true);
  }
  // A group of AMembers at APosition, grid of ACols columns, of the priority, in the rows unless not
  // AAdd.
  TXGroup* Group(Integer AMembers, Integer ACols, const TVector3f& APosition, Integer APriority = 0, bool AAdd = true)
  {
    TXGroup* G = FRed->AddGroup();
    G->SetRandomOffset(false);
    for (Integer I = 0; I < AMembers; ++I)
      G->AddGameObject(FRed->CreateGameObject("Kingdom", "Pikeman", APosition));
    G->GameObjectsGrid()->SetGridCols(ACols);
    G->GameObjectsGrid()->Rebuild();
    G->Priority = APriority;
    G->TargetPosition = APosition;
    if (AAdd)
      FRows->AppendGroup(G);
    return G;
  }

  TXWorld FWorld{64, 64};
  TXPlayer* FRed = nullptr;
  TXStretchGroupCollection* FRows = nullptr;
  TXFormationLogics* FLogics = nullptr;
};
