// graph.h - functions sampled on a regular grid: the sampling scale of one axis, the height field
// (a surface z = f(x, y) drawn as one triangle strip with normals, colours and texture points from
// an event) and the XYZ grid (a lattice of lines).
// Main thread only. Each object owns its sampling scales.
#pragma once

#include <functional>
#include <memory>

#include "qvrbase/scene/points_lines.h"

// Min <= Max and Step > 0 always hold.
class TQVRSamplingScale : public TQVRUpdateAbleObject
{
public:
  explicit TQVRSamplingScale(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The four values, reported once.
  void Assign(const TPersistent* ASource) override;

  Single Min() const { return FMin; }
  void SetMin(Single AValue);                  // raises Max to it when above
  Single Max() const { return FMax; }
  void SetMax(Single AValue);                  // lowers Min to it when below
  Single Origin() const { return FOrigin; }
  void SetOrigin(Single AValue);
  Single Step() const { return FStep; }
  void SetStep(Single AValue);                 // 0 or below becomes 1

  bool HasRange() const { return FMax != FMin; }
  // The sample of the lattice through Origin nearest to Min from above.
  Single FirstSample() const;
  // (Max - Min) / Step rounded to the nearest integer, a half to the even one.
  Integer SampleCount() const;
  // Enabled: the first sample, the step and Max with a tolerance against float error; else
  // Origin as both ends.
  void GetSamplingBounds(Single& ABase, Single& AStep, bool AEnabled, Single& AMax) const;

private:
  Single FMin = 0, FMax = 0, FOrigin = 0, FStep = 0.1f;
};

using THeightFieldGetHeightEvent =
    std::function<void(Single AX, Single AY, Single& AZ, TVector4f& AColor, TTexPoint& ATexPoint)>;
using THeightFieldGetHeight2Event = std::function<void(TPersistent* ASender, Single AX, Single AY, Single& AZ,
                                                       TVector4f& AColor, TTexPoint& ATexPoint)>;

enum THeightFieldOption { hfoTextureCoordinates, hfoTwoSided };
using THeightFieldOptions = TSet<THeightFieldOption, hfoTwoSided>;
enum THeightFieldColorMode : Byte { hfcmNone, hfcmEmission, hfcmAmbient, hfcmDiffuse, hfcmAmbientAndDiffuse };
extern const char* const HeightFieldColorModeNames[5];

class TQVRHeightField : public TQVRSceneObject
{
public:
  explicit TQVRHeightField(TComponent* AOwner);
  ~TQVRHeightField() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another height field: the scales, OnGetHeight, Options and ColorMode only.
  void Assign(const TPersistent* ASource) override;
  // A change of a sampling scale rebuilds the display list.
  void ReportChange(TPersistent* ASender) override;
  // Nothing unless both X and Y have a range.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TQVRSamplingScale* XSamplingScale() const { return FXSamplingScale.get(); }
  TQVRSamplingScale* YSamplingScale() const { return FYSamplingScale.get(); }
  TQVRSamplingScale* XSamplingScaleUnbounded() const { return FXSamplingScaleUnbounded.get(); }
  TQVRSamplingScale* YSamplingScaleUnbounded() const { return FYSamplingScaleUnbounded.get(); }
  void SetXSamplingScale(const TQVRSamplingScale* AValue) { FXSamplingScale->Assign(AValue); }
  void SetYSamplingScale(const TQVRSamplingScale* AValue) { FYSamplingScale->Assign(AValue); }
  void SetXSamplingScaleUnbounded(const TQVRSamplingScale* AValue) { FXSamplingScaleUnbounded->Assign(AValue); }
  void SetYSamplingScaleUnbounded(const TQVRSamplingScale* AValue) { FYSamplingScaleUnbounded->Assign(AValue); }
  THeightFieldOptions Options() const { return FOptions; }
  void SetOptions(THeightFieldOptions AValue);
  THeightFieldColorMode ColorMode() const { return FColorMode; }
  void SetColorMode(THeightFieldColorMode AValue);
  const THeightFieldGetHeightEvent& OnGetHeight() const { return FOnGetHeight; }
  void SetOnGetHeight(THeightFieldGetHeightEvent AValue);
  const THeightFieldGetHeight2Event& OnGetHeight2() const { return FOnGetHeight2; }
  void SetOnGetHeight2(THeightFieldGetHeight2Event AValue);
  // Triangles drawn by the last DrawGeometry.
  Integer TriangleCount() const { return FTriangles; }

private:
  std::unique_ptr<TQVRSamplingScale> FXSamplingScale, FYSamplingScale;
  std::unique_ptr<TQVRSamplingScale> FXSamplingScaleUnbounded, FYSamplingScaleUnbounded;
  THeightFieldOptions FOptions = {hfoTwoSided};
  THeightFieldColorMode FColorMode = hfcmNone;
  THeightFieldGetHeightEvent FOnGetHeight;
  THeightFieldGetHeight2Event FOnGetHeight2;
  Integer FTriangles = 0;
};

enum TXYZGridPart { gpX, gpY, gpZ };
using TXYZGridParts = TSet<TXYZGridPart, gpZ>;
enum TXYZGridLinesStyle : Byte { glsLine, glsSegments };
extern const char* const XYZGridLinesStyleNames[2];

class TQVRXYZGrid : public TQVRLineBase
{
public:
  explicit TQVRXYZGrid(TComponent* AOwner);
  ~TQVRXYZGrid() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another grid the scales, Parts and LinesStyle; then the line settings.
  void Assign(const TPersistent* ASource) override;
  void ReportChange(TPersistent* ASender) override;
  // Lines along each axis in Parts; a disabled axis contributes its Origin alone.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TQVRSamplingScale* XSamplingScale() const { return FXSamplingScale.get(); }
  TQVRSamplingScale* YSamplingScale() const { return FYSamplingScale.get(); }
  TQVRSamplingScale* ZSamplingScale() const { return FZSamplingScale.get(); }
  void SetXSamplingScale(const TQVRSamplingScale* AValue) { FXSamplingScale->Assign(AValue); }
  void SetYSamplingScale(const TQVRSamplingScale* AValue) { FYSamplingScale->Assign(AValue); }
  void SetZSamplingScale(const TQVRSamplingScale* AValue) { FZSamplingScale->Assign(AValue); }
  TXYZGridParts Parts() const { return FParts; }
  void SetParts(TXYZGridParts AValue);
  TXYZGridLinesStyle LinesStyle() const { return FLinesStyle; }
  void SetLinesStyle(TXYZGridLinesStyle AValue);
  bool LinesSmoothing() const { return FLinesSmoothing; }
  void SetLinesSmoothing(bool AValue);

private:
  std::unique_ptr<TQVRSamplingScale> FXSamplingScale, FYSamplingScale, FZSamplingScale;
  TXYZGridParts FParts = {gpX, gpY};
  TXYZGridLinesStyle FLinesStyle = glsSegments;
  bool FLinesSmoothing = false;
};
