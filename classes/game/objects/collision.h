// collision.h - footprints on the world's cells: the collision mask (a grid of bytes), the collision
// tester that answers the passability questions (may it stand on this cell, may its whole footprint
// stand here, how far can it go along a line) against a grid of cells, and the collision interface,
// one object's presence on a world, which writes its footprint into the cells and removes it again.
//
// An interface and its mask belong to the main thread. A detached tester (Detach) holds copies of the
// settings and of the mask and tests against a view of the cells: the path request thread's own.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/objects/world.h"
#include "rtl/sets.h"

class TStream;
class TXPath;
class TXPathClient;

enum TXCollisionTransformMaskOption : Byte { tmoScale, tmoRotate, tmoIntervalRotate };
using TXCollisionTransformMaskOptions = TSet<TXCollisionTransformMaskOption, tmoIntervalRotate>;
enum TXCollisionLayerOption : Byte { cloTerrain, cloWater, cloSky };
using TXCollisionLayerOptions = TSet<TXCollisionLayerOption, cloSky>;
enum TXCollisionOption : Byte { coTest, coWrite };
using TXCollisionOptions = TSet<TXCollisionOption, coWrite>;
enum TXCollisionTestTypeOption : Byte { cttoNone, cttoPriority, cttoClassificationUnit, cttoBaseNameUnit };
enum TXCollisionTestPriorityOption : Byte
{
  ctpoNever, ctpoAlways, ctpoLess, ctpoLequal, ctpoEqual, ctpoGequal, ctpoGreater, ctpoNotEqual
};
enum TXCollisionTestUnitOption : Byte { ctuoAlways, ctuoNever, ctuoAlwaysWithList, ctuoNeverWithList };

// Results of the line walks.
inline constexpr Byte cLineFree = 0, cLineLeftWorld = 1, cLineBlocked = 2;
// The largest mask side the binary form takes.
inline constexpr Integer cCollisionMaskMaxSide = 4096;

class TXCollisionMask
{
public:
  using TChangeEvent = std::function<void(TXCollisionMask* ASender)>;

  TXCollisionMask(Integer ARows = 0, Integer AColumns = 0);
  // Keeps the values where rows and columns remain; notifies unless unchanged. Raises ECollisionData
  // for a side outside 0..cCollisionMaskMaxSide.
  void SetSize(Integer ARows, Integer AColumns);
  Integer Width() const { return FWidth; }    // columns
  Integer Height() const { return FHeight; }  // rows
  void SetWidth(Integer AValue) { SetSize(FHeight, AValue); }
  void SetHeight(Integer AValue) { SetSize(AValue, FWidth); }

  Byte GetValue(Integer ARow, Integer AColumn) const;   // 0 outside
  // Stores and notifies when the value changed; nothing outside the mask.
  void SetValue(Integer ARow, Integer AColumn, Byte AValue);
  bool HasValues() const { return FWidth > 0 && FHeight > 0; }
  // Zeros, the size kept; both notify.
  void Reset() { ClearValues(); }
  void ClearValues();
  // Size, values and change handler of the other mask; nothing for nullptr.
  void Assign(const TXCollisionMask* ASource);

  // Height (int32), width (int32), then the values row by row. Reading checks both sides and the
  // bytes they need before it changes anything, raising ECollisionData; a nil stream does nothing.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

  // Differs after every change, and between masks: what a cached footprint keys on.
  Int64 Version() const { return FVersion; }

  TChangeEvent OnChange;

private:
  void Changed();

  Integer FWidth = 0, FHeight = 0;
  std::vector<Byte> FValues;   // row by row
  Int64 FVersion = 0;
};

// One cell of a footprint walk: its offset from the centre cell and the mask cell it maps to.
struct TXFootprintCell
{
  Integer DC = 0, DR = 0;
  Integer MaskRow = 0, MaskColumn = 0;
  Byte Value = 0;
};

// A mask laid on the grid, scaled and turned: the cells of the walk's rectangle that map into the
// mask's rows 0..Height and columns 0..Width (one row and column beyond it, where the null priority
// is written), and that rectangle relative to the centre cell.
struct TXFootprint
{
  Integer ColumnMin = 0, ColumnMax = -1, RowMin = 0, RowMax = -1;
  std::vector<TXFootprintCell> Cells;
  std::vector<TXFootprintCell> Solid;   // the cells of nonzero value
};

// AAngle in radians. An extent beyond 1024 cells from the centre is cut there.
TXFootprint BuildFootprint(const TXCollisionMask& AMask, Double AScale, Double AAngle);

struct TXCollisionSettings
{
  Integer Priority = 0;
  Integer NullPriority = 0;   // the tag written into the empty parts of the footprint; 0: none
  Integer Rotate = 0;         // degrees
  Single ScaleFactor = 1.0f;
  TXCollisionTransformMaskOptions TransformMaskOptions;
  TXCollisionLayerOptions LayerOptions;
  TXCollisionOptions Options;
  TXCollisionTestTypeOption TestTypeOption = cttoNone;
  TXCollisionTestPriorityOption TestPriorityOption = ctpoLequal;
  TXCollisionTestUnitOption TestUnitOption = ctuoAlways;
};

class TXCollisionTester
{
public:
  TXCollisionTester() = default;
  virtual ~TXCollisionTester();
  TXCollisionTester(const TXCollisionTester&) = delete;
  TXCollisionTester& operator=(const TXCollisionTester&) = delete;

  const TXCollisionSettings& Settings() const { return FSettings; }
  const TXCollisionMask* Mask() const { return FMask; }
  const TXCellGrid* Cells() const { return FCells; }
  // The grid a detached tester reads (an interface reads its world's).
  void SetCells(const TXCellGrid* ACells) { FCells = ACells; }
  // The interface whose own entries the tests skip.
  const TXCollisionInterface* Identity() const { return FIdentity; }

  // Whether a cell tag or another interface's priority lets this tester pass.
  bool PriorityPasses(Integer AValue) const;
  // Outside the grid fails; tag 1 passes; else the tag and every other interface on the cell.
  bool IsCellPassable(Integer AColumn, Integer ARow) const;
  // The whole footprint laid at the centre cell; parts beyond the grid are not tested.
  bool CanPlaceAt(Integer AColumn, Integer ARow) const;

  // The line walks over the cells (x-z plane; the points given back lie at the start's height). Each
  // answers cLineFree, cLineLeftWorld or cLineBlocked.
  Byte CheckLine(const TVector3f& AFrom, const TVector3f& ATo, TVector3f& AStop) const;
  Byte TestLineDistance(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AFarPoint,
                        TVector3f& ANearPoint, Single AMaxDistance) const;
  Byte TestFormationLine(const TVector3f& AStart, const TVector3f& ADirection, TVector3f& AFarPoint,
                         TVector3f& ANearPoint, Single AMaxDistance) const;

  // A tester with these settings and a copy of the mask, skipping this tester's identity and testing
  // against ACells (not owned; must outlive the copy).
  std::unique_ptr<TXCollisionTester> Detach(const TXCellGrid* ACells) const;

  // The walk for the current mask, scale and angle (cached).
  const TXFootprint& Footprint() const;
  Double FootprintScale() const;
  Double FootprintAngle() const;   // radians

protected:
  // The standing part of a cell test: tag 1 passes, then the tag and the other interfaces.
  bool CellPasses(Integer AColumn, Integer ARow) const;

  TXCollisionSettings FSettings;
  const TXCollisionMask* FMask = nullptr;    // not owned, except by a detached tester
  const TXCellGrid* FCells = nullptr;        // not owned
  const TXCollisionInterface* FIdentity = nullptr;

private:
  std::unique_ptr<TXCollisionMask> FOwnedMask;
  mutable TXFootprint FFootprint;
  mutable const TXCollisionMask* FFootprintMask = nullptr;
  mutable Int64 FFootprintVersion = -1;
  mutable Double FFootprintScale = 0, FFootprintAngle = 0;
};

class TXCollisionInterface : public TXCollisionTester
{
public:
  using TNotifyEvent = std::function<void(TXCollisionInterface* ASender)>;

  TXCollisionInterface();
  ~TXCollisionInterface() override;   // removes the footprint; the mask is not freed

  TXWorld* World() const { return FWorld; }
  // A standing footprint leaves the old world first.
  void SetWorld(TXWorld* AWorld);
  TXCollisionMask* GetMask() const { return FMutableMask; }
  // Not owned; the mask's change handler becomes an empty one of this interface.
  void SetMask(TXCollisionMask* AMask);
  TXPath* Path() const { return FPath.get(); }
  TXPathClient* GameObject() const { return FGameObject; }
  void SetGameObject(TXPathClient* AObject) { FGameObject = AObject; }

  Integer Priority() const { return FSettings.Priority; }
  // A standing footprint's cells take the new priority.
  void SetPriority(Integer AValue);
  Integer NullPriority() const { return FSettings.NullPriority; }
  void SetNullPriority(Integer AValue) { FSettings.NullPriority = AValue; }
  Integer Rotate() const { return FSettings.Rotate; }
  void SetRotate(Integer AValue) { FSettings.Rotate = AValue; }
  Single ScaleFactor() const { return FSettings.ScaleFactor; }
  void SetScaleFactor(Single AValue) { FSettings.ScaleFactor = AValue; }
  TXCollisionTransformMaskOptions TransformMaskOptions() const { return FSettings.TransformMaskOptions; }
  void SetTransformMaskOptions(TXCollisionTransformMaskOptions AValue) { FSettings.TransformMaskOptions = AValue; }
  TXCollisionLayerOptions LayerOptions() const { return FSettings.LayerOptions; }
  void SetLayerOptions(TXCollisionLayerOptions AValue) { FSettings.LayerOptions = AValue; }
  TXCollisionOptions Options() const { return FSettings.Options; }
  void SetOptions(TXCollisionOptions AValue) { FSettings.Options = AValue; }
  TXCollisionTestTypeOption TestTypeOption() const { return FSettings.TestTypeOption; }
  void SetTestTypeOption(TXCollisionTestTypeOption AValue) { FSettings.TestTypeOption = AValue; }
  TXCollisionTestPriorityOption TestPriorityOption() const { return FSettings.TestPriorityOption; }
  void SetTestPriorityOption(TXCollisionTestPriorityOption AValue) { FSettings.TestPriorityOption = AValue; }
  TXCollisionTestUnitOption TestUnitOption() const { return FSettings.TestUnitOption; }
  void SetTestUnitOption(TXCollisionTestUnitOption AValue) { FSettings.TestUnitOption = AValue; }

  bool IsStanding() const { return FIsStanding; }
  bool Failed() const { return FFailed; }
  void SetFailed(bool AValue) { FFailed = AValue; }
  TNotifyEvent OnFailed;
  // Where and how the footprint was last written.
  TXCellPoint StandingCell() const { return FStandingCell; }

  // The defaults; the mask, if any, zeroed with its size kept.
  void Reset();
  // World, the same mask, the settings and OnFailed of the other; nothing for nullptr.
  void Assign(const TXCollisionInterface* ASource);
  // A mask with values and some option.
  bool IsActive() const { return FMask && FMask->HasValues() && !FSettings.Options.Empty(); }

  // Removes the footprint, keeps the standing copy and writes the footprint at the cell.
  void MoveTo(Integer AColumn, Integer ARow);
  // With coWrite: the footprint into the cells, and the null priority into the empty ones around it.
  void WriteToWorld(Integer AColumn, Integer ARow);
  // While standing: the footprint out of the cells where it was written, as it was written.
  void RemoveFromWorld();

  // The 23-byte form. Reading checks the bytes and the enumeration values before it changes anything,
  // raising ECollisionData; a nil stream does nothing.
  void ReadFromStream(TStream* AStream);
  void WriteToStream(TStream* AStream) const;

private:
  // Runs AVisit(row, column, footprint cell) for every cell of the walk laid at the cell, inside the grid.
  template <class F> void ForFootprintCells(const TXFootprint& AFootprint, Integer AColumn, Integer ARow, F AVisit) const;

  TXWorld* FWorld = nullptr;                  // not owned
  TXCollisionMask* FMutableMask = nullptr;    // not owned
  std::unique_ptr<TXPath> FPath;
  TXPathClient* FGameObject = nullptr;        // not owned
  bool FIsStanding = false;
  bool FFailed = false;
  TXCellPoint FStandingCell;
  TXCollisionSettings FStanding;              // the settings the footprint was written with
  TXFootprint FStandingFootprint;             // the walk it was written with
};
