// wall_constructor.h - the wall constructor: builds castles on a map out of main wall blocks (each a
// game object of the castle's player, found again by its custom name), joins towers and gates with
// wall segments, keeps the castle walls with their cells, answers crossings and "inside the castle"
// for units and scripts, breaks walls when a segment falls, and writes and reads all of it as the last
// section of the map file. One per project. It owns the castle types, the built castles and the walls;
// the project, the players and the objects are not owned. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/generator/castles.h"

class TStream;
class TXGameObject;
class TXPlayer;
class TXPlayers;
class TXProject;

// What the wall constructor asks of the project it belongs to. The defaults stand for no project:
// a flat ground, an empty map, nothing picked and no castle files.
// True when the segments A-B and C-D cross in the X-Z plane (end points included; parallel segments
// never cross); AOut is the crossing with Y 0.
bool XSegmentsCross2D(const TVector3f& A, const TVector3f& B, const TVector3f& C, const TVector3f& D, TVector3f& AOut);

class TXWallConstructorSite
{
public:
  virtual ~TXWallConstructorSite() = default;
  // The ground height at a world point (x and the negated z).
  virtual Single TerrainHeightAt(Single AX, Single AZ) { (void)AX; (void)AZ; return 0; }
  virtual Integer MapWidth() { return 0; }
  virtual Integer MapHeight() { return 0; }
  // The edit manager's picked objects.
  virtual Integer PickedCount() { return 0; }
  virtual TXGameObject* PickedGameObject(Integer AIndex) { (void)AIndex; return nullptr; }   // nil for a decal
  virtual void ClearPicked() {}
  // The castle types and variations files, as the resource configuration opens them.
  virtual String CastleTypesFileName() { return String(); }
  virtual String CastleVariationsFileName() { return String(); }
};

class TXWallConstructor
{
public:
  TXWallConstructor();
  ~TXWallConstructor();
  TXWallConstructor(const TXWallConstructor&) = delete;
  TXWallConstructor& operator=(const TXWallConstructor&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXWallConstructorSite* Site() const { return FSite; }
  void SetSite(TXWallConstructorSite* AValue) { FSite = AValue ? AValue : &FNoSite; }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue) { FPlayers = AValue; }

  TXCastleCollection* CastleTypes() const { return FCastleTypes.get(); }
  TXCastleCollection* Castles() const { return FCastles.get(); }
  TXCastleItem* CurrentCastle() const { return FCurrentCastle; }
  void SetCurrentCastle(TXCastleItem* AValue) { FCurrentCastle = AValue; }
  const std::vector<std::unique_ptr<TXCastleWall>>& CastleWalls() const { return FCastleWalls; }
  Integer CastleWallCount() const { return Integer(FCastleWalls.size()); }
  TXCastleWall* GetCastleWallAt(Integer AIndex) const;        // nil outside the list

  // Empties the castle types and lets ALoad fill them; the settings and the built blocks then take
  // their type blocks and variations from the new types by name.
  void ReloadCastleTypes(const std::function<void(TXCastleCollection* ATypes)>& ALoad);
  // ReloadCastleTypes from the two files (the variations after the types); empty names are skipped.
  void LoadCastleTypes(const String& ATypesFileName, const String& AVariationsFileName);

  // ---- settings (the editor's palette writes them directly) ----
  static constexpr Single cUnsetPoint = 20000;
  TVector3f PreviousPoint{cUnsetPoint, cUnsetPoint, cUnsetPoint};
  TVector3f CurrentPoint{cUnsetPoint, cUnsetPoint, cUnsetPoint};
  String PreviousObjectName, CurrentObjectName;
  TXMainWallBlockItem* ReservedBlock1 = nullptr;   // carried by the map section only
  TXMainWallBlockItem* ReservedBlock2 = nullptr;
  TXMainWallBlockItem* EndBlockType = nullptr;     // the type of the next end block
  TXCastleItem* CastleType = nullptr;              // chosen in the editor
  TXMainWallBlockItem* DefaultTowerType = nullptr;
  TXMainWallBlockItem* DefaultWallType = nullptr;
  TXMainWallBlockItem* DefaultGatesType = nullptr;
  Byte ConstructorMode = 0;                        // 0 "Tower mode", 1 "Gates mode"
  Integer PickCount = 0;                           // tower or gates blocks picked in a row, at most 2
  TVector3f LastClickPoint{0, 0, 0};
  bool BlockAdded = false;
  bool AddWalls = true;
  bool UseObjectAngle = false;
  Single ObjectAngle = 0;                          // degrees
  bool UseWallAngle = false;
  Single WallAngle = 0;                            // degrees
  bool ModifyPosition = false;

  // True when CurrentPoint or PreviousPoint is unset.
  bool HasNoPoints() const;

  // ---- castles and lookups ----
  // A new castle started from the type of that name (named like it), current, with the points reset.
  TXCastleItem* NewCastle(const String& ACastleTypeName);
  void ResetCurrent();
  TXCastleItem* GetCurrentCastle() const;          // the type of the current castle
  TXMainWallBlockItem* GetCurrentBlock() const;
  TXMainWallBlockItem* GetCurrentBlockType() const;
  TXPlayer* GetCastlePlayer(const String& ACastleName) const;
  TXPlayer* GetCastlePlayerByIndex(Integer AIndex) const;
  TXGameObject* GetBlockGameObject(const TXMainWallBlockItem* ABlock) const;
  // The object of the block's custom name among the players of the built castles, castle by castle.
  TXGameObject* FindCastleObject(const TXMainWallBlockItem* ABlock) const;
  TXGameObject* GetPickedGameObject() const;       // the last picked game object
  // The first built block whose object has that custom name, in any case.
  TXMainWallBlockItem* FindMainWallBlock(const String& ACustomName) const;
  // The wall of the run that holds the block, made when there is none; nil for a nil block.
  TXCastleWall* GetCastleWall(TXMainWallBlockItem* ABlock);

  // ---- building ----
  bool PickExistingBlock(bool AMakeCurrent);
  // The end block placed, or nil (a click within 1e-4 of the current point places nothing).
  TXMainWallBlockItem* AddBlock(bool AJoinToPrevious, Single AX, Single AZ);
  TXMainWallBlockItem* AddBlockWithVariation(TXBlockVariationItem* AVariation, bool AJoinToPrevious, Single AX, Single AZ);
  // Wall segments of the type between two built blocks of the current castle.
  void FillGap(TXMainWallBlockItem* A, TXMainWallBlockItem* B, TXMainWallBlockItem* AWallType);
  void UpdateBlockObject(TXMainWallBlockItem* ABlock, TXBlockVariationItem* AVariation);
  void SetBlockVariation(TXMainWallBlockItem* ABlock, Integer AIndex);
  void UpdateWall(TXMainWallBlockItem* ABlock, TXBlockVariationItem* AVariation);
  void FlipWall(TXMainWallBlockItem* ABlock);
  void OffsetWall(TXMainWallBlockItem* ABlock, Single AHeight);
  void RotateObject(TXGameObject* AObject, Single AAngle);
  void ClearPicked();
  TXCastleWall* CreateCastleWall(TXMainWallBlockItem* AFirst, TXMainWallBlockItem* ALast);

  // ---- walls for the game ----
  // True when the segment crosses any wall line extended by twice its owner's size at both ends; AOut
  // is the crossing nearest A framed by crossings of other walls on both sides, else (0,0,0).
  bool SegmentIntersectsWalls(const TVector3f& A, const TVector3f& B, TVector3f& AOut) const;
  // True when the segments to the corners and edge midpoints of the map all cross walls.
  bool IsPointInsideCastle(const TVector3f& APoint) const;
  void BreakWall(const String& ACustomName);

  // ---- keeping the data consistent ----
  void RemoveOrphans();
  void RepairVariations();
  // Every block's current variation from its type and its neighbours from the names read.
  void RelinkBlocks();
  // RemoveOrphans, RepairVariations, RelinkBlocks; the last castle is current afterwards.
  void RelinkAfterLoad();
  // Drops the walls whose owner block is no longer built (after blocks or castles were deleted).
  void DropOwnerlessWalls();

  // ---- the map section ----
  // No current castle, no castles, no walls.
  void Clear();
  void SaveToStream(TStream* AStream);
  // Raises EReadError for a damaged section (the castles then stay empty).
  void LoadFromStream(TStream* AStream);
  // The castles, settings and walls of a section as stored, onto what is there, nothing dropped or
  // relinked: for reading a file's section whose objects are not at hand. Raises EReadError.
  void ReadSection(TStream* AStream);

private:
  // The player's object of the block's custom name, through the block's handle when it still holds.
  TXGameObject* PlayerBlockObject(const TXPlayer* APlayer, const TXMainWallBlockItem* ABlock) const;
  // Gives every built block whose custom name one object of its castle's player bears the handle of
  // that object, from one pass over the players' objects: the lookups then take no search.
  void PrimeObjectHandles();
  // A new object of the player's race for the block at the point; nil (logged) when there is no such type.
  TXGameObject* CreateBlockObject(TXPlayer* APlayer, TXMainWallBlockItem* ABlock, const TVector3f& APosition);
  TXMainWallBlockItem* CurrentTypeBlock(const String& AName) const;
  // Lays N segments from the start along D; the castle wall from the first to the last.
  void LaySegments(TXPlayer* APlayer, TXMainWallBlockItem* APrevious, TXMainWallBlockItem* AType, Integer ACount,
                   const TVector3f& AStart, const TVector3f& AD, Single AFirstOffset, Single AStep, const TVector3f& AUp);
  void RemoveWall(TXCastleWall* AWall);

  TXProject* FProject = nullptr;                   // not owned
  TXWallConstructorSite FNoSite;
  TXWallConstructorSite* FSite = &FNoSite;         // not owned
  TXPlayers* FPlayers = nullptr;                   // not owned
  std::unique_ptr<TXCastleCollection> FCastleTypes;
  std::unique_ptr<TXCastleCollection> FCastles;
  TXCastleItem* FCurrentCastle = nullptr;          // not owned, in FCastles
  std::vector<std::unique_ptr<TXCastleWall>> FCastleWalls;
};
