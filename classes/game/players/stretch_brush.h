// stretch_brush.h - the scene object that shows, while the user drags and for a moment after the
// release, where the selected groups are going to stand: a footprint for each group at its target
// (the wall cells of groups sent onto a castle wall), optionally the footprints of positions already
// queued, a border around each footprint and a move or attack arrow; in target mode one arrow per
// group pointing at its target. It draws a copy of a stretch-row collection and fades out over
// FadeTime seconds when hidden. Its look comes from the "StretchBrushFileName" settings file. The
// render tree holds it in the overlay container; it owns its border style and its two arrows, not its
// material library interface. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/players/stretch_rows.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRLibMaterial;
class TQVRLineBase;
class TQVRParserEx;
class TQVRParserStruct;
class TStream;
class TXArrowBrush;
class TXMaterialLibraryInterface;

class TXStretchBrush : public TQVRBaseSceneObject
{
public:
  explicit TXStretchBrush(TComponent* AOwner = nullptr);
  ~TXStretchBrush() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The fade runs down while visible; below 0 the brush hides.
  void Advance(const TQVRProgressTimes& ATimes) override;
  bool IsBlended() override { return true; }
  // Nothing in a picking pass, without a material library or while not Completed.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  void ShowBrush();
  // Fades out over FadeTime unless AImmediately, already fading or FadeTime is 0.
  void HideBrush(bool AImmediately = false);
  // A Completed collection is read again from its groups and copied; anything else empties the brush.
  void SetStretchGroups(TXStretchGroupCollection* ACollection);
  bool GetDrawBorder() const { return DrawBorder; }
  void SetDrawBorder(bool AValue) { DrawBorder = AValue; }
  bool GetDrawArrow() const;
  void SetDrawArrow(bool AValue);
  TXMaterialLibraryInterface* MaterialLibrary() const { return FMaterialLibrary; }
  // Given to both arrows too; the unit-position material is looked up again.
  void SetMaterialLibrary(TXMaterialLibraryInterface* AValue);
  const String& MatUnitPosName() const { return FMatUnitPosName; }
  void SetMatUnitPosName(const String& AValue);
  TQVRLibMaterial* UnitPosMaterial() const { return FUnitPosMaterial; }
  Single FadeTime() const { return FFadeTime; }
  // Negative becomes 0; 0 stops a running fade and hides at once.
  void SetFadeTime(Single AValue);
  Single FadeLeft() const { return FFadeLeft; }
  bool Fading() const { return FFading; }
  // FadeLeft / FadeTime while fading, else 1.
  Single FadeFactor() const;

  // The settings file: its first struct; a file that is missing or does not parse changes nothing
  // (False).
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  bool SaveToStream(TStream* AStream);
  void LoadFromStruct(const TQVRParserStruct* AStruct);
  void SaveToStruct(TQVRParserStruct* AStruct);

  TXStretchGroupInfoArray Rows;                // the shown collection's rows, as copied
  bool Completed = false;
  bool UserRows = false;
  String MatDefName;
  TQVRLineBase* Border() const { return FBorder.get(); }
  // The ground height at map point (AX, AY) into AZ (x and the negated z); none: every height is 0.
  std::function<void(Single AX, Single AY, Single& AZ)> HeightFunction;
  bool DrawBorder = true;
  TXArrowBrush* Arrow() const { return FArrow.get(); }
  Single ArrowLength = 1.0f, ArrowOffset = 0.05f;
  TXArrowBrush* TargetArrow() const { return FTargetArrow.get(); }
  Single TargetArrowLength = 1.0f, TargetArrowOffset = 0.05f;
  bool TargetMode = false;
  String StretchArrAttackName, StretchArrMoveName;
  Single ArrowTestHeight = 0, ArrowTestWidth = 0;
  Single MinTargetAngle = 0;                   // degrees
  bool RenderAddMode = false;
  // The side of the quad of a wall cell that belongs to no wall, along and across the row.
  Single WallCellSize = 0.25f;
  // Arrows drawn by the last DrawGeometry (for the tools and tests).
  Integer ArrowsDrawn() const { return FArrowsDrawn; }

private:
  TQVRLibMaterial* RowMaterial(const TXStretchGroupInfo& ARow) const;
  Single GroundHeight(const TXStretchGroupInfo& ARow, Single AX, Single AZ) const;
  // The ASteps x ASteps grid from AOrigin - AHalf to AOrigin + AHalf across and AOrigin to AOrigin +
  // ADepth along, textures 0..AU across and 0..AV along, with every pass of the material.
  void DrawGrid(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial, const TXStretchGroupInfo& ARow,
                const TVector3f& AOrigin, const TVector3f& AHalf, const TVector3f& ADepth, Single AU, Single AV, Single AAlpha,
                Integer ASteps = 10);
  void DrawFootprint(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow, Single AAlpha, Single ADepth,
                     Single AWidth, Single AHeading, const TVector3f& APoint);
  void DrawWallCells(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial, const TXStretchGroupInfo& ARow);
  void DrawBorderLine(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow);
  void DrawQueued(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow);
  void DrawMoveArrow(TQVRRenderContextInfo& ARci, const TXStretchGroupInfo& ARow);
  void DrawTargetArrows(TQVRRenderContextInfo& ARci);
  void RenderArrow(TQVRRenderContextInfo& ARci, TXArrowBrush* AArrow, const TVector3f& AStart, const TVector3f& AEnd,
                   const TXStretchGroupInfo& ARow);

  TXMaterialLibraryInterface* FMaterialLibrary = nullptr;   // not owned
  TQVRLibMaterial* FUnitPosMaterial = nullptr;              // the library's
  String FMatUnitPosName;
  std::unique_ptr<TQVRLineBase> FBorder;
  // Drawn once per row from DrawGeometry, so held apart from the scene children.
  std::unique_ptr<TXArrowBrush> FArrow, FTargetArrow;
  Single FFadeTime = 1.0f, FFadeLeft = 0;
  bool FFading = false;
  Integer FArrowsDrawn = 0;
};
