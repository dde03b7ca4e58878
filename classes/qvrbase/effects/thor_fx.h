// thor_fx.h - lightning: a jagged bolt from a scene object toward a target point, a thin core line
// through a chain of points and a soft glow around every point. The points are made anew for every
// drawn frame by midpoint displacement in the manager's shared buffer; a point callback may move each.
// Main thread only. The effect owns its coordinates and colours; the manager owns its point buffer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/effects/post_fx.h"
#include "qvrbase/scene/materials.h"

class TQVRBThorFX;
class TQVRColor;
class TQVRCoordinates;
class TQVRParserStruct;
class TQVRThorFXRenderer;

// Called for each point of a bolt before it is turned toward the target; may change all three.
using TCalcPointEvent = std::function<void(TQVRBThorFX* ASender, Integer APoint, Single& AX, Single& AY, Single& AZ)>;

class TQVRThorFXManager : public TQVRPostFXManager
{
public:
  explicit TQVRThorFXManager(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Cadencer, MaxPoints, renderer and ManagerName.
  void Assign(const TPersistent* ASource) override;

  // The bolt of AEffect into the point buffer; fewer than two points make none. False (and no
  // points) when the point callback freed the effect or resized the buffer: the caller must not
  // touch the effect then.
  bool CalcPoints(TQVRBThorFX* AEffect);
  // One coordinate (0 x, 1 y) of the points between ALeft and ARight, displaced about the mean of
  // their values.
  void CalcFrac(TQVRBThorFX* AEffect, Integer ALeft, Integer ARight, Single ALeftValue, Single ARightValue,
                Integer ACoordinate);

  // "MaxPoints" (64 when missing); false without a struct.
  bool LoadFromParserStruct(TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const;

  TQVRThorFXRenderer* Renderer() const;
  void SetRenderer(TQVRThorFXRenderer* AValue);
  Integer MaxPoints() const { return FMaxPoints; }
  // Stores any value; the buffer holds the points of a bolt only from 2 points on.
  void SetMaxPoints(Integer AValue);
  Integer PointCount() const { return FPointCount; }
  const TVector4f& Point(Integer AIndex) const { return FPoints[size_t(AIndex)]; }

private:
  void ResizePoints();

  std::vector<TVector4f> FPoints;
  Integer FMaxPoints = 64;
  Integer FPointCount = 0;                      // computed by the last calculation
};

class TQVRBThorFX : public TQVRPostFXEffect
{
public:
  explicit TQVRBThorFX(TQVRCollection* ACollection);
  ~TQVRBThorFX() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  bool RendersAfterScene() const override { return true; }

  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  void SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;
  bool GetParamBool(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  String GetParamString(const String& AName) override;
  void GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW) override;
  void GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  // A new bolt, drawn at once in the owner's space: the core line and the glow.
  void RenderAfterScene(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;

  TQVRThorFXManager* Manager() const { return static_cast<TQVRThorFXManager*>(BaseManager()); }
  void SetManager(TQVRThorFXManager* AValue) { SetBaseManager(AValue); }
  TQVRCoordinates* Target() const { return FTarget.get(); }
  void SetTarget(const TQVRCoordinates* AValue);
  TQVRCoordinates* Offset() const { return FOffset.get(); }
  void SetOffset(const TQVRCoordinates* AValue);
  TQVRColor* InnerColor() const { return FInnerColor.get(); }
  void SetInnerColor(const TQVRColor* AValue);
  TQVRColor* OuterColor() const { return FOuterColor.get(); }
  void SetOuterColor(const TQVRColor* AValue);
  TQVRColor* CoreColor() const { return FCoreColor.get(); }
  void SetCoreColor(const TQVRColor* AValue);
  // The component stream keeps these only when they differ from 1.
  bool IsGlowSizeStored() const { return GlowSize != 1; }
  bool IsVibrateStored() const { return Vibrate != 1; }

  TCalcPointEvent OnCalcPoint;

  Single GlowSize = 0.2f;
  Single Vibrate = 0;
  Single Wildness = 1;
  bool Core = true, Glow = true;
  bool ZWrite = false, ZTest = true;
  TBlendingMode CoreBlendingMode = bmOpaque;
  TBlendingMode GlowBlendingMode = bmAdditive;
  String OnCalcPointState;

private:
  TQVRColor* ColorByName(const String& AName) const;
  TQVRCoordinates* CoordinatesByName(const String& AName) const;

  std::unique_ptr<TQVRCoordinates> FTarget, FOffset;
  std::unique_ptr<TQVRColor> FInnerColor, FOuterColor, FCoreColor;
  std::vector<std::pair<Single, Integer>> FOrder;   // per frame: key and point
};

class TQVRThorFXRenderer : public TQVRPostFXRenderer
{
public:
  using TQVRPostFXRenderer::TQVRPostFXRenderer;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};

inline TQVRThorFXRenderer* TQVRThorFXManager::Renderer() const { return static_cast<TQVRThorFXRenderer*>(BaseRenderer()); }
inline void TQVRThorFXManager::SetRenderer(TQVRThorFXRenderer* AValue) { SetBaseRenderer(AValue); }

TQVRBThorFX* FindThorFX(TQVRBaseSceneObject* AObject, const String& AKey);
TQVRBThorFX* FindOrCreateThorFX(TQVRBaseSceneObject* AObject, const String& AKey);
