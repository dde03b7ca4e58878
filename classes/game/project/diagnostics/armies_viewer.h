// armies_viewer.h - diagnostic overlays: the armies viewer outlines on the terrain the armies that
// computer players see (their own in red, their enemies' in blue), and the graph debugger draws the
// segments and point crosses a caller fills in. The terrain and the players are not owned; the graph
// debugger owns its three lists. Main thread only.
#pragma once

#include <memory>

#include "qvrbase/scene/base_scene_object.h"

class TAffineVectorList;
class TXArmies;
class TXPlayers;
class TXTerrain;

class TXArmiesViewer : public TQVRBaseSceneObject
{
public:
  explicit TXArmiesViewer(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // With players: their armies over the terrain, changing no GL state it does not restore; then the
  // children.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // The drawn height at world (AX, AZ): the plane through the cell's three vertices under the point
  // plus the signed level of the quarter cell it lies in; 0 without a terrain.
  Single GroundHeight(Single AX, Single AZ) const;

  // Published: Terrain and Players are references (cleared when they go), Offset is stored only.
  TXTerrain* Terrain() const { return FTerrain; }
  void SetTerrain(TXTerrain* AValue);
  Single Offset() const { return FOffset; }
  void SetOffset(Single AValue) { FOffset = AValue; }
  TXPlayers* Players() const { return FPlayers; }
  void SetPlayers(TXPlayers* AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TXTerrain* FTerrain = nullptr;               // not owned
  TXPlayers* FPlayers = nullptr;               // not owned
  Single FOffset = 0;                          // kept for the editor; the drawing does not read it

  // Each army's rectangle as a line loop on the ground, and a point of 4 at its front's middle.
  void DrawArmies(const TXArmies* AArmies) const;
};

class TXGraphDebugger : public TQVRBaseSceneObject
{
public:
  explicit TXGraphDebugger(TComponent* AOwner);
  ~TXGraphDebugger() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Red segments from each start to the end of the same index, yellow crosses of 0.2 at the points.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void Clear();
  // The caller keeps the ends at least as long as the starts.
  TAffineVectorList* Starts() const { return FStarts.get(); }
  TAffineVectorList* Ends() const { return FEnds.get(); }
  TAffineVectorList* Points() const { return FPoints.get(); }

private:
  std::unique_ptr<TAffineVectorList> FStarts, FEnds, FPoints;
};
