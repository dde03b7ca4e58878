// solids.h - the material solids: the box with selectable faces, the curved solids' base and the
// sphere (a part of one, limited by latitude and longitude, with caps), the teapot drawn with
// Bezier evaluators and the dodecahedron.
// Main thread only. Each owns its material (applied around its drawing).
#pragma once

#include "qvrbase/scene/scene_objects.h"

enum TCubePart { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart, cpRight>;
enum TNormalDirection : Byte { ndInside, ndOutside };
extern const char* const NormalDirectionNames[2];

class TQVRCube : public TQVRCustomSceneObject
{
public:
  explicit TQVRCube(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // "CubeSize": the three sizes as 12 bytes, when one of them is not 1.
  void DefineProperties(TFiler& AFiler) override;
  TVector4f GetUnscaledDimensions() override;   // half sizes, signs kept
  // The first face the ray enters through; also a cube lying behind the ray's start is hit.
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Single CubeWidth() const { return FCubeWidth; }
  void SetCubeWidth(Single AValue);
  Single CubeHeight() const { return FCubeHeight; }
  void SetCubeHeight(Single AValue);
  Single CubeDepth() const { return FCubeDepth; }
  void SetCubeDepth(Single AValue);
  TCubeParts Parts() const { return FParts; }
  void SetParts(TCubeParts AValue);
  TNormalDirection NormalDirection() const { return FNormalDirection; }
  void SetNormalDirection(TNormalDirection AValue);

private:
  void SetSize(Single& AField, Single AValue);

  Single FCubeWidth = 1, FCubeHeight = 1, FCubeDepth = 1;
  TCubeParts FParts = {cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};
  TNormalDirection FNormalDirection = ndOutside;
};

enum TNormalSmoothing : Byte { nsFlat, nsSmooth, nsNone };
extern const char* const NormalSmoothingNames[3];

class TQVRQuadricObject : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  TNormalSmoothing Normals() const { return FNormals; }
  void SetNormals(TNormalSmoothing AValue);
  TNormalDirection NormalDirection() const { return FNormalDirection; }
  void SetNormalDirection(TNormalDirection AValue);

private:
  TNormalSmoothing FNormals = nsSmooth;
  TNormalDirection FNormalDirection = ndOutside;
};

enum TCapType : Byte { ctNone, ctCenter, ctFlat };
extern const char* const CapTypeNames[3];
using TAngleLimit1 = SmallInt;                 // -90..90 degrees
using TAngleLimit2 = SmallInt;                 // 0..360 degrees

class TQVRSphere : public TQVRQuadricObject
{
public:
  using TQVRQuadricObject::TQVRQuadricObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sphere: radius, divisions and angles (not the caps).
  void Assign(const TPersistent* ASource) override;
  TVector4f GetUnscaledDimensions() override;
  // The normal is the hit point's offset from the centre in world units, not normalised.
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Single Radius() const { return FRadius; }
  void SetRadius(Single AValue);
  Integer Slices() const { return FSlices; }
  void SetSlices(Integer AValue);              // below 1 becomes 1
  Integer Stacks() const { return FStacks; }
  void SetStacks(Integer AValue);
  TAngleLimit1 Top() const { return FTop; }
  void SetTop(TAngleLimit1 AValue);
  TAngleLimit1 Bottom() const { return FBottom; }
  void SetBottom(TAngleLimit1 AValue);
  TAngleLimit2 Start() const { return FStart; }
  void SetStart(TAngleLimit2 AValue);
  TAngleLimit2 Stop() const { return FStop; }
  void SetStop(TAngleLimit2 AValue);
  TCapType TopCap() const { return FTopCap; }
  void SetTopCap(TCapType AValue);
  TCapType BottomCap() const { return FBottomCap; }
  void SetBottomCap(TCapType AValue);

private:
  template <class T> void SetStructural(T& AField, T AValue);

  Single FRadius = 0.5f;
  Integer FSlices = 16, FStacks = 16;
  TAngleLimit1 FTop = 90, FBottom = -90;
  TAngleLimit2 FStart = 0, FStop = 360;
  TCapType FTopCap = ctNone, FBottomCap = ctNone;
};

// The classic teapot of ten bicubic Bezier patches, about one unit across.
class TQVRTeapot : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  Integer Grid() const { return FGrid; }      // evaluation grid per patch

private:
  Integer FGrid = 5;
};

class TQVRDodecahedron : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
};
