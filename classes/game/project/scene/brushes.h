// brushes.h - the interaction overlays drawn on the ground: the selection rectangle of both managers
// (on the ground in world mode, in window pixels in screen mode) and the arrow of run-mode commands.
// Each loads its look from a settings file of one section. The selection brush owns its line child;
// the arrow brush owns its line style and coordinates, not its material library. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRCoordinates;
class TQVRLibMaterial;
class TQVRLineBase;
class TQVRLines;
class TQVRParserStruct;
class TXMaterialLibraryInterface;

class TXSelectionBrush : public TQVRBaseSceneObject
{
public:
  explicit TXSelectionBrush(TComponent* AOwner);
  ~TXSelectionBrush() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool IsBlended() override { return true; }
  // World mode: the line's nodes along the four edges every LineStep, lifted by OnGetHeight.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // Screen mode draws the pixel rectangle over the picture; world mode draws the line child.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  // Corners (0, 0), world mode, LineStep 1.
  void Reset();
  void SetWorldRect(Single AX1, Single AZ1, Single AX2, Single AZ2);
  void SetScreenRect(Single AX1, Single AY1, Single AX2, Single AY2);
  // False when the file is missing or does not parse; the settings stay then.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName);
  void LoadFromParser(const TQVRParserStruct* AStruct);
  void SaveToParser(TQVRParserStruct* AStruct);

  std::function<Single(Single AX, Single AZ)> OnGetHeight;
  TQVRLines* Lines() const { return FLines; }
  const TVector2f& Corner(int AIndex) const { return FCorners[AIndex]; }   // A, B, C, D
  bool ScreenMode() const { return FScreenMode; }
  Single LineStep() const { return FLineStep; }
  void SetLineStep(Single AValue) { FLineStep = AValue; }
  // Rebuilds the line's nodes as DrawGeometry does, without drawing.
  void BuildNodes();

private:
  void DrawScreenRect(TQVRRenderContextInfo& ARci);

  TQVRLines* FLines;                           // a child: owned as a scene child
  TVector2f FCorners[4]{};
  bool FScreenMode = false;
  Single FLineStep = 1;
};

class TXArrowBrush : public TQVRBaseSceneObject
{
public:
  explicit TXArrowBrush(TComponent* AOwner);
  ~TXArrowBrush() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  bool IsBlended() override { return true; }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  // The ground height at map point (AX, AY) into AZ.
  std::function<void(Single AX, Single AY, Single& AZ)> OnGetLineNode;
  TQVRLineBase* LineStyle() const { return FLineStyle.get(); }
  TQVRCoordinates* StartPosition() const { return FStartPosition.get(); }
  TQVRCoordinates* EndPosition() const { return FEndPosition.get(); }
  TQVRCoordinates* DirectionStart() const { return FDirectionStart.get(); }
  TQVRCoordinates* DirectionEnd() const { return FDirectionEnd.get(); }
  Single ArrowWidth = 0.1f, ArrowHeight = 0.3f;
  Single ArrowThickBase = 0.05f, ArrowThickMiddle = 0.05f, ArrowThickTop = 0.05f;
  Single ArrowMaterialWidth = 1.0f, ArrowOffsetBase = 0.05f, ArrowOffsetTop = 0.05f;
  bool Intersected = false;
  Single ZOffset = 0;
  bool BlendMode = false;
  Single Blend = 0;
  bool Procedural() const { return FProcedural; }
  void SetProcedural(bool AValue) { FProcedural = AValue; }
  const String& MaterialName() const { return FMaterialName; }
  // Nothing when equal ignoring case; else stored and looked up in the library.
  void SetMaterialName(const String& AValue);
  TXMaterialLibraryInterface* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* AValue);
  TQVRLibMaterial* Material() const { return FMaterial; }
  // The direction of the last drawn arrow in degrees, from +Z around to 360.
  Single Angle() const;
  // Fixes the end points a draw would use (the direction points or (0,0,0)-(0,0,1) for a null arrow),
  // so Angle answers without a frame.
  void UpdateEndPoints();
  // The eleven outline points (heights included) of the procedural arrow.
  void OutlinePoints(TVector3f (&APoints)[11]);

  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName);
  void LoadFromParser(const TQVRParserStruct* AStruct);
  void SaveToParser(TQVRParserStruct* AStruct);

private:
  void LiftVertex(TVector3f& AVertex) const;
  void DrawRibbon(TQVRRenderContextInfo& ARci);

  std::unique_ptr<TQVRLineBase> FLineStyle;
  std::unique_ptr<TQVRCoordinates> FStartPosition, FEndPosition, FDirectionStart, FDirectionEnd;
  TVector3f FLastStart{}, FLastEnd{}, FDir{}, FSide{};
  bool FProcedural = true;
  String FMaterialName;
  TXMaterialLibraryInterface* FMaterialLibrary = nullptr;   // not owned
  TQVRLibMaterial* FMaterial = nullptr;                      // not owned: the library's
};
