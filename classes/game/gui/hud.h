// hud.h - objects placed in screen pixels over the 3D view: a text in a bitmap font, a textured
// sprite, and the group markers, GUI controls that follow a group or a game object of the world,
// fade and scale with its distance from the camera, hold at the edge of the view when it is
// outside, keep off the screen areas cut away by restrict lines and draw the nearest last.
// Markers hold their targets as registry handles resolved every frame: a target the world has
// freed hides its marker, and a marker set to destroy itself then goes at its next frame.
// Main thread only. Markers are children of their collection; fonts and targets are not owned.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_base.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/plane_sprite.h"

class TXGameObject;
class TXGroup;
class TXPlayer;

// The frame of a HUD object: the base projection as model-view, scaled to pixels of the viewport,
// the origin at (s x, s y) from the top-left corner (s: the render's DPI over 96), turned by
// ARotation degrees; identity projection, depth test off. The destructor restores both matrices
// and the depth test.
class TQVRHUDFrame
{
public:
  TQVRHUDFrame(TQVRRenderContextInfo& ARci, Single AX, Single AY, Single AZ, Single ARotation);
  ~TQVRHUDFrame();
  TQVRHUDFrame(const TQVRHUDFrame&) = delete;
  TQVRHUDFrame& operator=(const TQVRHUDFrame&) = delete;
  // The render's pixels per inch over 96.
  static Single DpiScale(const TQVRRenderContextInfo& ARci);

private:
  TQVRRenderContextInfo& FRci;
  bool FDepthTest;
};

class TQVRHUDText : public TQVRFlatText
{
public:
  explicit TQVRHUDText(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Single Rotation() const { return FRotation; }
  void SetRotation(Single AValue);
  // In the HUD frame at Position (pixels from the top-left, z as depth), scaled by Scale.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

private:
  Single FRotation = 0;
};

class TQVRHUDSprite : public TQVRSprite
{
public:
  explicit TQVRHUDSprite(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer XTiles() const { return FXTiles; }
  void SetXTiles(Integer AValue);
  Integer YTiles() const { return FYTiles; }
  void SetYTiles(Integer AValue);
  // Nothing, not even the children, in a pass that ignores materials.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // One quad of Width x Height pixels centred on Position, the texture repeated XTiles x YTiles.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

private:
  Integer FXTiles = 1, FYTiles = 1;
};

// ---- group markers

// Where a marker is: hidden, inside the view, or held at the left, top, right or bottom side.
enum TXGroupHUDState : Byte { ghsHidden, ghsInside, ghsLeft, ghsTop, ghsRight, ghsBottom };

// The settings a collection hands to its new markers and a marker uses.
struct TXGroupHUDSettings
{
  bool AutoDestroy = true;
  Single MinDistance = 1, MidDistance = 10, MaxDistance = 100;
  Single MinScaleDistance = 10, MaxScaleDistance = 30;
  Single MinScale = 1, MaxScale = 1;
  bool AlwaysShow = true;
  Single TerrainOffset = 1;

  // The fade (user blend) and the scale at camera distance AD, both inside MinDistance..MaxDistance.
  Single BlendAt(Single AD) const;
  Single ScaleAt(Single AD) const;
};

// What a marker update needs of the view: the six planes (normals inwards), the camera, the
// window projection (x right, y up, pixels) and the ground height under a point.
struct TXHUDView
{
  TFrustum Frustum{};
  TVector3f Camera{0, 0, 0};
  Integer ViewportHeight = 0;
  std::function<TVector3f(const TVector3f&)> Project;
  std::function<Single(Single AX, Single AZ)> GroundHeight;   // empty: the group's terrain
  // From the render in progress (its frustum, camera and buffer).
  static TXHUDView FromRender(const TQVRRenderContextInfo& ARci);
};

class TXGroupHUDItem : public TQVRDummyGuiControl
{
public:
  explicit TXGroupHUDItem(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The live target, resolved through the registry; nullptr when none is set or it was freed.
  TXGroup* Group() const;
  TXGameObject* GameObject() const;
  void SetGroup(TXGroup* AGroup);
  void SetGameObject(TXGameObject* AObject);

  TXGroupHUDSettings Settings;
  bool Enabled = true;
  void Reset();                                // the defaults of a marker (Enabled on)

  TXGroupHUDState State() const { return FState; }
  Single CameraDistance() const { return FCameraDistance; }

  // Placement for this frame (hidden, faded, scaled, at its window point).
  void UpdatePlacement(const TXHUDView& AView);
  // With AutoDestroy: a marker whose group has no members left, or whose targets are gone, asks
  // its parent to free it after this step.
  void Advance(const TQVRProgressTimes& ATimes) override;

private:
  bool Anchor(const TXHUDView& AView, TVector3f& APoint) const;
  bool HoldAtSide(const TXHUDView& AView, TVector3f& APoint);

  Cardinal FGroup = 0, FGameObject = 0;         // registry handles (weak)
  TXGroupHUDState FState = ghsHidden;
  Single FCameraDistance = 0;
};

// A restrict line: (a, b, c, kind); kind 0 left (y1, y2, x), 1 top (x1, x2, y), 2 right (y1, y2, x),
// 3 bottom (x1, x2, y).
using TXRestrictLine = std::array<Single, 4>;

class TXGroupHUDCollection : public TQVRDummyGuiControl
{
public:
  explicit TXGroupHUDCollection(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The marker of that target, a new one with the collection's settings when none; nullptr for none.
  TXGroupHUDItem* AddGroup(TXGroup* AGroup);
  TXGroupHUDItem* AddGameObject(TXGameObject* AObject);
  // The marker child of that target, searching from the last; nullptr when none.
  TXGroupHUDItem* FindByGroup(const TXGroup* AGroup) const;
  TXGroupHUDItem* FindByGameObject(const TXGameObject* AObject) const;
  void DeleteGroup(const TXGroup* AGroup);
  void DeleteGameObject(const TXGameObject* AObject);
  // Every marker whose group or game object belongs to the player.
  void DeletePlayer(const TXPlayer* APlayer);
  void Clear() { FreeChildren(); }
  std::vector<TXGroupHUDItem*> Markers() const;

  void AddRestrictLineLeft(Single AY1, Single AY2, Single AX) { FRestrictLines.push_back({AY1, AY2, AX, 0}); }
  void AddRestrictLineTop(Single AX1, Single AX2, Single AY) { FRestrictLines.push_back({AX1, AX2, AY, 1}); }
  void AddRestrictLineRight(Single AY1, Single AY2, Single AX) { FRestrictLines.push_back({AY1, AY2, AX, 2}); }
  void AddRestrictLineBottom(Single AX1, Single AX2, Single AY) { FRestrictLines.push_back({AX1, AX2, AY, 3}); }
  void ClearRestrictLines() { FRestrictLines.clear(); }
  const std::vector<TXRestrictLine>& RestrictLines() const { return FRestrictLines; }

  // Settings for new markers: those of a marker, but MinScale and MaxScale 0.
  TXGroupHUDSettings Settings;
  void Reset();

  // Every marker's placement (the last first), its restrict lines, then the markers sorted
  // farthest first; equal distances keep their order.
  void UpdateMarkers(const TXHUDView& AView);
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

private:
  TXGroupHUDItem* NewMarker();
  void Restrict(TXGroupHUDItem& AMarker) const;

  std::vector<TXRestrictLine> FRestrictLines;
};
