// armies.h - a player's armies: named, ordered sets of groups seen as one body, with a rectangle on
// the ground (corner 0 to corner 1 is the front edge), a direction, a centre and script variables.
// The armies list clusters groups by distance into armies (the player's own, or the enemy groups its
// first group sees) and answers the geometric questions the AI scripts plan battles with.
//
// The player owns its two lists; a list owns its armies; an army refers to its groups weakly (a
// freed group drops out). All geometry is on the ground plane (X-Z, Y up). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/destroy_hooks.h"

class TStream;
class TXArmies;
class TXGroup;
class TXPlayer;
class TXRecordReader;
class TXStateMachineStack;

class TXArmy
{
public:
  TXArmy();
  ~TXArmy();
  TXArmy(const TXArmy&) = delete;
  TXArmy& operator=(const TXArmy&) = delete;

  String Name;
  String Tag;                                  // free text for scripts
  TQuadXZ Rectangle{};                         // corners 0 to 3; edge 0-1 is the front
  TQuadXZ SavedRectangle{};                    // at the last SaveCurrentRectangles
  TVector3f Direction{1, 0, 0};
  TVector3f Centre{0, 0, 0};                   // the last CalcGroupsGeometry
  TVector3f FrontCentre{0, 0, 0};              // midpoint of corners 0 and 1
  TVector3f StretchPosition{0, 0, 0};          // X and Z set by scripts
  TXStateMachineStack* Variables() const { return FVariables.get(); }

  TXArmies* Armies() const { return FArmies; }
  // Leaves the old list (renumbering its armies' groups) and joins the new one at its end.
  void SetArmies(TXArmies* AArmies);

  // ---- groups (not owned)
  Integer GetGroupCount() const;
  TXGroup* GetGroup(Integer AIndex) const;     // nil outside the list
  Integer IndexOfGroup(const TXGroup* AGroup) const;
  void AddGroup(TXGroup* AGroup);              // nothing for nil or a member
  void RemoveGroup(const TXGroup* AGroup);
  void ClearGroups() { FGroups.clear(); }
  // The live groups in order (freed ones dropped first).
  std::vector<TXGroup*> Groups() const;
  void SetGroups(const std::vector<TXGroup*>& AGroups);

  // The mean first-row centre of the groups with Y 0; (1, 0, 0) when it comes out (nearly) zero.
  TVector3f CalcGroupsGeometry();
  void SetRectangle(const TQuadXZ& ARectangle) { Rectangle = ARectangle; }
  void SetDirection(const TVector3f& ADirection) { Direction = ADirection; }

  // The army record: name, group names, variables, rectangle, direction, 8 reserved bytes.
  void SaveToStream(TStream* AStream) const;
  // Group names are looked up in the owning list's player; unknown ones are skipped.
  void LoadFromStream(TXRecordReader& AReader);

private:
  friend class TXArmies;
  void SetGroupsArmyIndex(Integer AIndex) const;
  std::vector<Cardinal> FGroups;               // registry handles of the groups (weak)
  std::unique_ptr<TXStateMachineStack> FVariables;
  TXArmies* FArmies = nullptr;                 // not owned
};

class TXArmies
{
public:
  explicit TXArmies(TXPlayer* APlayer = nullptr);
  ~TXArmies();
  TXArmies(const TXArmies&) = delete;
  TXArmies& operator=(const TXArmies&) = delete;

  TXPlayer* Player() const { return FPlayer; }
  void SetPlayer(TXPlayer* AValue) { FPlayer = AValue; }
  // Run first when the list (its player) goes (the editor's windows let go of it).
  TDestroyHooks OnDestroy;
  Single ArmySquareKoef = 1.5f;
  // The players list's settings (8 and 0.2 without a list).
  Single InitialArmyDist() const;
  Single ArmyDistKoef() const;

  // ---- the list (owned)
  TXArmy* GetArmy(Integer AIndex) const;       // nil outside the list
  Integer GetArmyCount() const { return Integer(FArmies.size()); }
  void ClearArmies();
  Integer IndexOfArmy(const TXArmy* AArmy) const;
  Integer IndexOfArmyName(const String& AName) const;   // any case; -1 when none
  Integer GetGroupCountInArmy(Integer AArmy) const;
  TXGroup* GetGroupInArmy(Integer AArmy, Integer AGroup) const;
  // A new army "Army<count>" at the end.
  TXArmy* AddArmy();
  // Frees the army; the remaining armies' groups take their new indices, the deleted army's
  // groups -1.
  void DeleteArmy(Integer AIndex);

  // ---- building
  // The player's own groups clustered by distance (InitialArmyDist widened by ArmyDistKoef times
  // the largest distance inside the growing army); groups without members or with TagControl 8 stay
  // out with ArmyIndex -1.
  void CalcGroupsInArmiesByDistance();
  // The enemy groups the player's first group sees, clustered the same way (their ArmyIndex kept).
  void CalcGroupsInArmies();
  // One army's rectangle, direction and front centre; AAligned lays it along the groups' mean target
  // direction, else the smallest-area rectangle round the groups' first-row centres.
  TXArmy* CalcRectangleInArmy(Integer AIndex, bool AAligned);
  void CalcRectanglesInArmies(bool AAligned);

  // ---- queries (indices out of range: -1, False or the quarter the table names)
  Single GetDistanceToPoint(Integer AArmy, Single AX, Single AZ) const;
  Single GetArmyDistance(Integer AArmy, TXPlayer* APlayer, Integer AOther) const;
  Single GetArmyDistToEnemyArmy(Integer AArmy, Integer AEnemy) const;
  void GetArmyDistAndDirToArmy(Integer AArmy, TXPlayer* APlayer, TVector3f& ADirection, Single& ADistance, Integer AOther);
  void GetArmyDistAndDirToEnemyArmy(Integer AArmy, Integer AEnemy, TVector3f& ADirection, Single& ADistance);
  void GetArmyStretchPosDistAndDirToArmy(Integer AArmy, TXPlayer* APlayer, TVector3f& ADirection, Single& ADistance,
                                         Integer AOther);
  void GetArmyStretchPosDistAndDirToEnemyArmy(Integer AArmy, Integer AEnemy, TVector3f& ADirection, Single& ADistance);
  Single GetArmyFrontCenterDistToArmy(Integer AArmy, TXPlayer* APlayer, Integer AOther);
  Single GetArmyFrontCenterDistToEnemyArmy(Integer AArmy, Integer AEnemy);
  TXRelativeQuarter GetArmyRelativeQuarter(TXPlayer* APlayer, Integer AArmy, Single AFov, Integer AOther);
  TXRelativeQuarter GetArmyRelativeQuarterToGroup(Integer AArmy, TXGroup* AGroup, Single AFov);
  TXRelativeQuarter GetArmyRelativeQuarterToEnemyArmy(Integer AArmy, Integer AEnemy, Single AFov);
  bool GetArmyDirectPathToArmy(Integer AArmy, TXPlayer* APlayer, Integer AOther) const;
  bool GetArmyDirectPathToEnemyArmy(Integer AArmy, Integer AEnemy) const;

  // ---- change tests
  void SaveCurrentRectangles();
  bool AreArmiesTooClose() const;
  bool AreArmiesGrown() const;
  bool GetCalcNeeded() const { return AreArmiesTooClose() || AreArmiesGrown(); }

  // ---- the armies record: A, the armies, 8 reserved bytes
  void SaveToStream(TStream* AStream) const;
  // Frees the armies first. Throws EReadError (with its offset) on a count the bytes left cannot
  // hold or a record that ends early.
  void LoadFromStream(TStream* AStream);
  void LoadFromStream(TXRecordReader& AReader);
  void SaveToFile(const String& AFileName) const;
  void LoadFromFile(const String& AFileName);   // nothing when the file is missing

private:
  friend class TXArmy;
  // Fills one army from the candidates (the player's groups or the enemy candidates).
  void FillArmy(TXArmy* AArmy, const std::vector<TXGroup*>& ACandidates, bool AEnemy);
  void BuildArmies(const std::vector<TXGroup*>& ACandidates, bool AEnemy);
  TXArmies* EnemyArmies() const;
  static TXArmies* OwnArmies(TXPlayer* APlayer);
  void DistAndDir(TXArmy* AFrom, const TVector3f& AOrigin, TXArmy* ATarget, TVector3f& ADirection, Single& ADistance) const;
  static TXRelativeQuarter Quarter(TXArmy* AArmy, const TVector3f& ATarget, Single AFov);

  TXPlayer* FPlayer;                           // not owned
  std::vector<std::unique_ptr<TXArmy>> FArmies;
  std::vector<TXGroup*> FWork;                 // scratch (not owned)
};

// Sane bounds of the stored armies.
inline constexpr Integer cMaxArmies = 0x7FFF;

// The player and army files: the record written whole into the file (replaced, never left half
// written; EFCreateError when it cannot be), and read when the file exists.
void XSaveRecordFile(const String& AFileName, const std::function<void(TStream*)>& AWrite);
void XLoadRecordFile(const String& AFileName, const std::function<void(TStream*)>& ARead);
