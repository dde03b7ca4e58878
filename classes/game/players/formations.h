// formations.h - the formations that lay a player's stretch rows out in lines around a target: the
// eight classic, deep and flank layouts, one centred line, and the spreading layout that pulls groups
// apart so that none stands in front of another. Each places the priority classes where its layout
// says; what a class stands for is up to the scripts. The players list owns one instance of each
// (TXFormationLogics, with the point formations and the drag line). Main thread only.
#pragma once

#include <array>
#include <memory>

#include "game/players/formation_logic.h"

// The eight line layouts of the classic, deep and flank formations, one class a line.
class TXFormationLogicLines : public TXFormationLogicBase
{
public:
  explicit TXFormationLogicLines(TXFormationKind AKind) : FKind(AKind) {}
  TXFormationKind Kind() const override { return FKind; }
  void Process(TXStretchGroupCollection* ARows) override;

private:
  void LayOut(const TVector3f& ALateral);
  void PlaceFlanks(const TVector3f& AReference, const TVector3f& ALateral);
  TXFormationKind FKind;
};

class TXFormationLogicClassicDefence : public TXFormationLogicLines { public: TXFormationLogicClassicDefence() : TXFormationLogicLines(fkClassicDefence) {} };
class TXFormationLogicClassicAttack : public TXFormationLogicLines { public: TXFormationLogicClassicAttack() : TXFormationLogicLines(fkClassicAttack) {} };
class TXFormationLogicDeepDefence : public TXFormationLogicLines { public: TXFormationLogicDeepDefence() : TXFormationLogicLines(fkDeepDefence) {} };
class TXFormationLogicDeepAttack : public TXFormationLogicLines { public: TXFormationLogicDeepAttack() : TXFormationLogicLines(fkDeepAttack) {} };
class TXFormationLogicRightFlankDefence : public TXFormationLogicLines { public: TXFormationLogicRightFlankDefence() : TXFormationLogicLines(fkRightFlankDefence) {} };
class TXFormationLogicRightFlankAttack : public TXFormationLogicLines { public: TXFormationLogicRightFlankAttack() : TXFormationLogicLines(fkRightFlankAttack) {} };
class TXFormationLogicLeftFlankDefence : public TXFormationLogicLines { public: TXFormationLogicLeftFlankDefence() : TXFormationLogicLines(fkLeftFlankDefence) {} };
class TXFormationLogicLeftFlankAttack : public TXFormationLogicLines { public: TXFormationLogicLeftFlankAttack() : TXFormationLogicLines(fkLeftFlankAttack) {} };

// Every group in one centred line ordered along the front, class 1 on its flanks.
class TXFormationLogicLine : public TXFormationLogicBase
{
public:
  TXFormationKind Kind() const override { return fkLine; }
  void Process(TXStretchGroupCollection* ARows) override;
};

// Groups that overlap are moved apart beside, behind or before each other; no target point.
class TXFormationLogicAntiCover : public TXFormationLogicBase
{
public:
  TXFormationLogicAntiCover();
  ~TXFormationLogicAntiCover() override;
  TXFormationKind Kind() const override { return fkAntiCover; }
  void Process(TXStretchGroupCollection* ARows) override;

  // Cell bounds of every footprint written during a run.
  Integer xMin = 0x7FFFFFFF, xMax = -0x7FFFFFFF, yMin = 0x7FFFFFFF, yMax = -0x7FFFFFFF;
  Integer Wave = 1;
  TXStretchWallSource* Walls = nullptr;        // castle walls a move must not cross (not owned)
  // Overlaps are resolved this deep and no deeper.
  static constexpr Integer cMaxDepth = 2;
  TXStretchGroupCollection* Groups() const { return FGroups.get(); }

private:
  bool ResolveOverlap(TXGroup* K, TXGroup* M, Integer ADepth, const TVector3f& AFacing);
  // False when the place is blocked; AWay the group in the way, when one is.
  bool TestFootprint(const TVector3f& APlace, const TVector3f& AFacing, TXGroup* AGroup, TXGroup*& AWay);
  void AddFootprintBounds(const TXGroup* AGroup);
  TVector3f FootprintPlace(const TXGroup* AGroup) const;
  std::unique_ptr<TXStretchGroupCollection> FGroups;
};

class TXFormationLogicPoint;
class TXFormationLogicPointDot;

// The players list's logics: one instance of each formation, in the order of TXFormationKind, and
// the drag line.
class TXFormationLogics
{
public:
  TXFormationLogics();
  ~TXFormationLogics();
  TXFormationLogics(const TXFormationLogics&) = delete;
  TXFormationLogics& operator=(const TXFormationLogics&) = delete;

  TXFormationLogicBase* Get(TXFormationKind AKind) const { return FLogics[AKind].get(); }
  TXStretchLogicLinesCollection* Lines() const { return FLines.get(); }
  TXFormationLogicPoint* Point() const;
  TXFormationLogicPointDot* PointDot() const;
  // GroupSpacing of the lines and the ten line logics, MinDistance of Point, GroupSpacing of PointDot.
  void SetMinDistance(Single AValue);
  // MaxWidth of the eight classic, deep and flank logics.
  void SetMaxWidth(Single AValue);
  // The castle walls of the drag line's wall mode and of the spreading formation.
  void SetWalls(TXStretchWallSource* AWalls);
  // The formation of a script's number (1 RightFlankDefence ... 9 Line, 10 PointDot; any other
  // number the Point formation), and a logic's number (0 for Point and any other).
  TXFormationLogicBase* ByNumber(Integer ANumber) const;
  static Integer NumberOf(const TXFormationLogicBase* ALogic);
  // A group that goes leaves the working rows of the logics.
  void ForgetGroup(const TXGroup* AGroup);

private:
  std::array<std::unique_ptr<TXFormationLogicBase>, cFormationKindCount> FLogics;
  std::unique_ptr<TXStretchLogicLinesCollection> FLines;
};

// The script entry of a formation: the target clamped by the rows and stored, the direction (unless
// PointDot or AntiCover), the logic run with the script's UseDirection, the rows' Completed answered.
// A target or direction that is not finite is refused before any walk (nothing changes, False); a
// zero direction is taken as +Z.
bool ProcessFormation(TXFormationLogicBase* ALogic, TXStretchGroupCollection* ARows, Single AX, Single AZ,
                      bool AUseDirection, Single ADirX, Single ADirZ);
