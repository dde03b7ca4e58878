// formation_logic.h - the base of the formations: one target point (and, when asked, one forward
// direction) becomes a target position, heading and front direction for every group of a player's
// stretch rows, placed by priority class (the group's Priority clamped to 0..3). This holds the common
// preparation (sorting, class order, the clamped target, the derived direction) and the placement
// primitives every line formation uses: a class laid centred on a point, on one or both flanks, and
// the rear and ends of a class. The logic owns its collision interface and mask; its world is bound
// on first use. Main thread only.
#pragma once

#include <memory>

#include "game/players/stretch_logic.h"

class TXCollisionInterface;
class TXCollisionMask;

enum TXFormationKind : Byte
{
  fkClassicDefence, fkClassicAttack, fkDeepDefence, fkDeepAttack, fkRightFlankDefence, fkRightFlankAttack,
  fkLeftFlankDefence, fkLeftFlankAttack, fkAntiCover, fkLine, fkPoint, fkPointDot
};
inline constexpr Integer cFormationKindCount = 12;
// "ClassicDefence" ... "PointDot".
const char* FormationKindName(TXFormationKind AKind);
// By name in any case; False when none.
bool FormationKindByName(const String& AName, TXFormationKind& AKind);

class TXFormationLogicBase : public TXStretchLogicBase
{
public:
  TXFormationLogicBase();
  ~TXFormationLogicBase() override;
  virtual TXFormationKind Kind() const = 0;
  // Fills Direction (and FacingReversed) when UseDirection is False.
  virtual void ComputeDirection();

  Single RearDistance = 0;                     // written by ClassRearPoint
  bool FacingReversed = false;                 // written by ComputeDirection
  TVector3f TargetPoint{0, 0, 0};
  TXStretchGroupCollection* Collection = nullptr;   // the rows last arranged (not owned)
  TXCollisionInterface* CollisionInterface() const { return FCollisionInterface.get(); }
  Single MaxWidth = 0;                         // 0: unlimited
  Single FlankWidth = 0, MainWidth = 0;        // derived from MaxWidth on each run

  // ---- placement primitives (class k: the rows whose group has priority class k)
  Integer CountClass(Integer AClass) const;
  Integer FirstOfClass(Integer AClass) const;  // -1 when none
  void PlaceClassCentered(const TVector3f& AOrigin, const TVector3f& ALateral, Single AWidth, Integer AClass);
  void PlaceClassOnBothFlanks(const TVector3f& AEndA, const TVector3f& AEndB, Integer AClass, const TVector3f& ALateral);
  void PlaceClassOnRightFlank(const TVector3f& AFrom, const TVector3f& ALateral, Integer AClass);
  void PlaceClassOnLeftFlank(const TVector3f& AFrom, const TVector3f& ALateral, Integer AClass);
  // The point behind class k (its origin when empty); RearDistance := its distance.
  TVector3f ClassRearPoint(const TVector3f& AOrigin, const TVector3f& ALateral, Integer AClass);
  // The outermost points of class k along the lateral line: APlus the largest offset, AMinus the least.
  void ClassEnds(const TVector3f& AOrigin, const TVector3f& ALateral, Integer AClass, TVector3f& APlus,
                 TVector3f& AMinus) const;
  bool IsTargetBlocked() const;
  void SetRowFacing();
  // Half a cell inside the map, then the nearest free cell within 7 cells a unit; False when none.
  bool ClampTargetToWorld(TVector3f& APoint);
  // Over the classes, the plus and minus ends of ClassEnds farthest from AOrigin (the earlier class on
  // a tie); AOrigin for classes without rows.
  void FarthestEnds(const TVector3f& AOrigin, const TVector3f& ALateral, std::initializer_list<Integer> AClasses,
                    TVector3f& APlus, TVector3f& AMinus) const;
  // The largest distance from APoint to a row's target or to either end of its front.
  Single FormationRadius(const TVector3f& APoint) const;
  // True when the straight walk from AFrom to ATo is blocked for the logic's interface.
  bool TraceTowardFree(const TVector3f& AFrom, const TVector3f& ATo) const;
  static Integer PriorityClass(const TXGroup* AGroup);
  TXWorld* World() const;

protected:
  // The start of every run: each row's group marked as moved (APositionChanged), its additive mode
  // the rows', no wall mode; Collection := the rows, not completed.
  void BeginRun(TXStretchGroupCollection* ARows, bool APositionChanged);
  // The common preparation of the line formations; False when there are no rows to lay.
  bool Prepare(TXStretchGroupCollection* ARows);
  // Binds the interface to the rows' world when it has none or another.
  void BindWorld(TXStretchGroupCollection* ARows);
  // Lays rows AFirst..ALast side by side from AOrigin along ADir; wraps at AMaxWidth (0: never).
  void PlaceRun(const TVector3f& AOrigin, const TVector3f& ADir, Single AMaxWidth, Integer ALast, Integer AFirst);
  // 0: a walk of ALength along ADir found free cells all the way (AOut its start); 1: the walk left
  // the map (AOut the last point reached, half a cell inside); 2: no place within the bound.
  Integer SlideToFreePlace(const TXGroup* AGroup, const TVector3f& AStart, TVector3f& AOut, Single ALength,
                           const TVector3f& ADir) const;
  void PlaceSingleGroup(TXGroup* AGroup, const TVector3f& APoint, const TVector3f& ALateral);
  void ReverseTagRuns(Integer AFrom, Integer ATo);
  void SortRowsByPriority();
  void OrderClasses(const TVector3f& ALateral);
  void OrderClassByPosition(Integer AFirst, Integer ALast, const TVector3f& ALateral);
  bool CanStandAt(const TXGroup* AGroup, const TVector3f& APoint) const;
  TXGroup* RowGroup(Integer AIndex) const { return Collection->Rows[size_t(AIndex)].Group; }
  Integer RowCount() const { return Collection ? Collection->GetCount() : 0; }
  // Drops the rows whose group has no members, the last first.
  static void DropEmptyRows(TXStretchGroupCollection* ARows);
  // The heading rule of the direction: the angle from +Z, or the last leg of the planned path.
  void DirectionFromTravel(const TVector3f& ATravel, Single AMeanHeading, const TVector3f& AFacing, Single ARadius);

private:
  std::unique_ptr<TXCollisionMask> FMask;
  std::unique_ptr<TXCollisionInterface> FCollisionInterface;
};

// ---- small ground-plane steps the formations share
namespace formation_math {
// The angle of V from +X in degrees, 360 minus it when the Y of V x X is not negative.
Single HeadingFromX(const TVector3f& V);
// An angle in degrees wrapped into -180..180.
Single WrapDegrees(Single A);
}  // namespace formation_math
