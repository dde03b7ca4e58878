// edit_manager.h - the edit-mode interaction manager: in the editor the mouse and wheel move the
// camera, pick objects with a rectangle, drag and turn picked objects with the manipulator brush,
// and apply the palette's tool (height brush, tiles, objects, decals, collision tags, patterns, the
// pattern mask) at the mouse. Input records requests (flags and their values); Advance, the frame
// step, carries them out, one exclusive request a frame. Owned by the project, which it does not
// own; it owns its picked list. The manipulator brush is a child of the render tree. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "game/objects/game_object.h"
#include "game/project/input_state.h"
#include "game/project/scene/editor_brush.h"
#include "game/terrain/terrain.h"
#include "platform/input.h"
#include "qvrbase/core/vector_types.h"

class TXPickSource;
class TXPickedObjects;
class TXPlayer;
class TXProject;

// What a click or drag in the view does; the tool palette chooses it.
enum TXBrushType : Byte
{
  mbtNone,            // the selection brush
  mbtHeight,
  mbtTexture,         // tiles, water and cliffs
  mbtCliff,
  mbtGameObject,
  mbtDecal,
  mbtCollision,
  mbtConstructor,     // castle walls
  mbtArea,            // an area pick
  mbtPattern,
  mbtPatternMask
};
// The companions: the height brush, the collision mode and the pattern-mask mode.
enum TXBrushHeight : Byte { mbhNone, mbhRaise, mbhLower, mbhSmooth, mbhPlateau, mbhRandom };
enum TXBrushCollisionMode : Byte { mbcNone, mbcDraw, mbcClear };
enum TXBrushPatternMaskMode : Byte { mbpNone, mbpDraw, mbpClear, mbpFill };

// The palette's object brush: what to drop and for whom.
struct TXBrushGameObject
{
  String RaceName, BaseName;
  TVector3f DropPoint{};
  // Stand in for the type's own properties of their kinds (nil: the type's own); not owned.
  TXSetupOverrides Properties;
  TXPlayer* Player = nullptr;                  // not owned
};

// The decal tool's brush: the decal type to paint and three numbers the palette gives with it (0, 4
// and 4), kept as given.
struct TXDecalPaintBrush
{
  String DecalName;
  Single Values[3] = {0, 4, 4};
};

class TXEditManager
{
public:
  explicit TXEditManager(TXProject* AProject);
  ~TXEditManager();
  TXEditManager(const TXEditManager&) = delete;
  TXEditManager& operator=(const TXEditManager&) = delete;

  TXProject* Project() const { return FProject; }
  TXPickedObjects* PickedObjects() const { return FPickedObjects.get(); }
  // Where the picked list finds the map's objects; not owned.
  void SetPickSource(TXPickSource* ASource);
  bool NavigationMode() const { return IsMouseNavigation(); }
  bool IsMouseNavigation() const { return InputState.Has(6); }
  void ResetInput();
  void EnterEditMode();
  void LeaveEditMode();
  // The render tree's child "editorbrush", made there when missing; nullptr without a render tree.
  TXEditorBrush* GetEditorBrush();
  // The manipulator's objects: the picked ones, last picked first.
  void UpdateBrushSelection();
  // Switches the tool to area picking: once a rectangle was dragged with the selection brush,
  // ACallback hears of it and reads its two corner pixels (AreaCornerX/Y).
  void StartAreaPick(std::function<void(TXEditManager*)> ACallback);
  bool AreaPickRunning() const { return Tool == mbtArea && FAreaPickCallback != nullptr; }
  // The view pixels where the last drag started (0) and ended (1).
  Integer AreaCornerX(Integer ACorner) const { return ACorner == 0 ? FSelectStartX : FSelectEndX; }
  Integer AreaCornerY(Integer ACorner) const { return ACorner == 0 ? FSelectStartY : FSelectEndY; }
  void SetBrushInfo(const TXPaintBrush& AValue) { BrushInfo = AValue; }
  // The terrain brush as the palette hands it over, all of it.
  void SetTerrainBrush(const TXPaintBrush& AValue) { BrushInfo = AValue; }
  void SetObjectBrush(const TXBrushGameObject& AValue);
  const TXBrushGameObject& GetObjectBrush() const { return FObjectBrush; }
  void RequestHeightBrush(Single AX, Single AZ);
  void RequestTilePaint(Single AX, Single AZ);
  void RequestCollisionTags(Single AX, Single AZ);
  void RequestPatternMask(Single AX, Single AZ);
  // The brush with a stroke asked for at (AX, AZ) on the next frame; the palette passes a point off
  // every map (-1000, -1000), which arms the tool and changes no cell.
  void SetCollisionBrush(SmallInt ATag, bool ARound, Single ARadius, Single AX, Single AZ);
  void SetPatternMaskBrush(bool ARound, Single ARadius, Single AX, Single AZ);
  void DestroyPicked();

  // ---- input in pmEdit; the wheel-up, wheel-down and key handlers do nothing ----
  void MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY);
  void MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void Advance(Double ADeltaTime, Double ANewTime);

  TXInputState InputState;
  TXBrushType Tool = mbtNone;
  TXPaintBrush BrushInfo;
  Byte HeightBrushKind = mbhNone;              // a TXBrushHeight
  Single BrushStrength = 0.01f;
  TXDecalPaintBrush DecalBrush;
  String PatternName;
  Byte CollisionMode = mbcNone;                // a TXBrushCollisionMode
  Integer CollisionTag = 99;
  Single CollisionRadius = 1;
  bool CollisionRound = true;
  Byte PatternMaskMode = mbpNone;              // a TXBrushPatternMaskMode
  Single PatternMaskRadius = 1;
  bool PatternMaskRound = true;
  Integer ObjectCount = 1;
  Single ObjectSpread = 0;
  bool AimOnDrag = false;
  bool Changed = false;
  Byte SelectionState() const { return FSelectionState; }
  Byte DragState() const { return FDragState; }
  const TXEditorBrushHit& DragHit() const { return FDragHit; }
  // The editor's report of a finished selection (kind 3) or a changed one (kind 2).
  std::function<void(TXEditManager* ASender, Integer AKind)> SelectionEvent;
  // The player that owns what the pattern tool stamps: "Pattern", added (uncontrolled) when missing.
  TXPlayer* PatternPlayer();

private:
  void DragStep();
  void UpdateSelectionRect();
  void ApplySelection();
  void PlaceObjects();
  void ApplyHeightBrush();
  void ApplyCollisionTags();
  void ApplyPatternMask();
  void AddDecal();
  void StampPattern();
  void EndSelectionRect(Integer AX, Integer AY);
  // The frame's requests, one exclusive branch or the camera, object and terrain requests together.
  void AdvanceRequests();
  // AFactor for the camera's distance to its target, held so that the eye stays at least 1 from the
  // target and no farther than the ground it looks at is drawn: within three quarters of the
  // camera's depth of view and, with linear fog, before the fog's middle. A distance already
  // outside that range only comes back toward it.
  Single ZoomFactorWithinView(Single AFactor) const;
  // Lifts the camera, target and eye together, when the eye is less than 1 above the ground under it.
  void KeepCameraAboveGround();
  TXTerrain* Terrain() const;

  TXProject* FProject;                         // not owned
  std::unique_ptr<TXPickedObjects> FPickedObjects;
  TShiftState FShiftState;
  bool FFirstStroke = true, FNewStroke = false;
  Integer FSelectStartX = 0, FSelectStartY = 0, FSelectEndX = 0, FSelectEndY = 0;
  TVector3f FSelectStartPoint{}, FSelectEndPoint{};
  Byte FSelectionState = 0;                    // 0 none, 1 start, 2 drag, 3 end
  std::function<void(TXEditManager*)> FAreaPickCallback;
  Single FTargetRequestX = 0, FTargetRequestZ = 0, FTargetHeightRequest = 0, FDistanceFactorRequest = 1;
  Single FRotateRequestX = 0, FRotateRequestY = 0;
  Single FTilePaintX = 0, FTilePaintZ = 0;
  bool FTileFirst = true;
  TXPaintBrush FTileBrush;
  Integer FHeightCellX = 0, FHeightCellZ = 0;
  Byte FHeightKind = 0, FHeightRadius = 0;
  bool FHeightRound = false, FHeightKeep = true;
  Single FHeightStrength = 0;
  TVector3f FCollisionPoint{}, FPatternMaskPoint{}, FDecalPoint{}, FPatternPoint{};
  Integer FCollisionTagRequest = 0;
  Single FCollisionRadiusRequest = 1, FPatternMaskRadiusRequest = 1;
  bool FCollisionRoundRequest = true, FPatternMaskRoundRequest = true;
  String FDecalRequest, FPatternRequest;
  Single FMoveOffsetX = 0, FMoveOffsetZ = 0;
  TVector3f FMovePoint{}, FDropPoint{-1000, 0, -1000};
  TXBrushGameObject FObjectBrush;
  Byte FDragState = 0;                         // 0 none, 1 start, 2 drag, 3 end
  TXEditorBrushHit FDragHit;
  Integer FDragMouseX = 0, FDragMouseY = 0;
  TVector3f FDragRayPoint{}, FHandleOffset{};
};
