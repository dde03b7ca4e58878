// point_formations.h - the two formations that build no lines: the point formation moves the rows'
// groups to the target as one block that keeps its shape (or, when the groups are spread out, hands
// them to the ClassicAttack layout), and the point-dot formation sends every group to the target
// itself. One instance each, owned with the other logics by the players list. Main thread only.
#pragma once

#include "game/players/formation_logic.h"

class TXFormationLogicPoint : public TXFormationLogicBase
{
public:
  TXFormationKind Kind() const override { return fkPoint; }
  void Process(TXStretchGroupCollection* ARows) override;
  // Whether the groups face apart by more than MaxAngle, or a chain of nearest footprints leaves
  // MinDistance..MaxDistance; never for fewer than two groups.
  bool IsSpread() const;

  Single MaxDistance = 3.0f;
  Single MinDistance = 0.0f;
  Single MaxAngle = 10.0f;                     // degrees
  TXFormationLogicBase* ClassicAttack = nullptr;   // the players' instance (not owned)

private:
  void MoveBlock(TXStretchGroupCollection* ARows);
};

class TXFormationLogicPointDot : public TXFormationLogicBase
{
public:
  TXFormationKind Kind() const override { return fkPointDot; }
  void Process(TXStretchGroupCollection* ARows) override;
  void ComputeDirection() override {}
};
