// plane_sprite.h - two flat material objects: the plane, a rectangle in its own XY plane facing +Z
// with texture offsets, scopes and tiles, drawn as one quad or a grid of tiles; and the sprite, a
// billboard that always faces the camera, with rotation, an alpha factor and mirrored texture axes.
// Main thread only. Both own their material (applied around their drawing).
#pragma once

#include "qvrbase/scene/scene_objects.h"

enum TPlaneStyle { psSingleQuad, psTileTexture };
using TPlaneStyles = TSet<TPlaneStyle, psTileTexture>;

class TQVRPlane : public TQVRCustomSceneObject
{
public:
  explicit TQVRPlane(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another plane: Width and Height only.
  void Assign(const TPersistent* ASource) override;
  TVector4f GetUnscaledDimensions() override;
  // The crossing of the plane z = 0 inside the rectangle, from either side.
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  // The rectangle's outline, the same from every viewpoint.
  std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Single Width() const { return FWidth; }
  void SetWidth(Single AValue);
  Single Height() const { return FHeight; }
  void SetHeight(Single AValue);
  Single XOffset() const { return FXOffset; }
  void SetXOffset(Single AValue);
  Single YOffset() const { return FYOffset; }
  void SetYOffset(Single AValue);
  Single XScope() const { return FXScope; }
  void SetXScope(Single AValue);                // above 1 becomes 1
  Single YScope() const { return FYScope; }
  void SetYScope(Single AValue);
  Cardinal XTiles() const { return FXTiles; }
  void SetXTiles(Cardinal AValue);              // 0 draws as 1
  Cardinal YTiles() const { return FYTiles; }
  void SetYTiles(Cardinal AValue);
  TPlaneStyles Style() const { return FStyle; }
  void SetStyle(TPlaneStyles AValue);
  bool NoZWrite() const { return FNoZWrite; }
  void SetNoZWrite(bool AValue) { FNoZWrite = AValue; }   // no change report

private:
  void SetStructural(Single& AField, Single AValue);
  // A different value (before the cap at 1) is capped, stored and marks the structure changed.
  void SetScope(Single& AField, Single AValue);

  Single FXOffset = 0, FYOffset = 0;
  Single FXScope = 1, FYScope = 1;
  Single FWidth = 1, FHeight = 1;
  Cardinal FXTiles = 1, FYTiles = 1;
  TPlaneStyles FStyle = {psSingleQuad, psTileTexture};
  bool FNoZWrite = false;
};

class TQVRSprite : public TQVRCustomSceneObject
{
public:
  explicit TQVRSprite(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sprite: size, rotation, alpha and NoZWrite (not the mirror flags).
  void Assign(const TPersistent* ASource) override;
  // A quad along the view's right and up axes in object space, so it faces the camera however
  // the object itself is turned.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Single Width() const { return FWidth; }
  void SetWidth(Single AValue);
  Single Height() const { return FHeight; }
  void SetHeight(Single AValue);
  // Degrees about the view axis.
  Single Rotation() const { return FRotation; }
  void SetRotation(Single AValue);
  Single AlphaChannel() const { return FAlphaChannel; }
  void SetAlphaChannel(Single AValue);          // clamped to 0..1
  bool NoZWrite() const { return FNoZWrite; }
  void SetNoZWrite(bool AValue);
  bool MirrorU() const { return FMirrorU; }
  void SetMirrorU(bool AValue);
  bool MirrorV() const { return FMirrorV; }
  void SetMirrorV(bool AValue);

private:
  void SetReported(Single& AField, Single AValue);

  Single FWidth = 1, FHeight = 1;
  Single FRotation = 0;
  Single FAlphaChannel = 1;
  bool FNoZWrite = false;
  bool FMirrorU = false, FMirrorV = false;
};
