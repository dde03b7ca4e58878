// dummy_cube.h - the invisible grouping node: a stippled cube outline while designing or on
// request, and the amalgam that compiles its whole subtree into one display list.
// Main thread only. The dummy cube owns its edge colour and its amalgam list.
#pragma once

#include <memory>

#include "qvrbase/scene/scene_objects.h"

class TQVRColor;

class TQVRDummyCube : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRDummyCube(TComponent* AOwner);
  ~TQVRDummyCube() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another dummy cube: CubeSize, the edge colour and VisibleAtRunTime (not Amalgamate).
  void Assign(const TPersistent* ASource) override;
  // Frees the amalgam list first.
  void MarkStructureChanged() override;
  TVector4f GetUnscaledDimensions() override;
  // Never hit: pick rays pass through to the children.
  bool IntersectRay(const TVector4f&, const TVector4f&, TVector4f*, TVector4f*) override { return false; }
  // The average of the children's barycentres; the world position without children.
  TVector4f GetBarycenterWorldPosition() override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // With Amalgamate the subtree is compiled into a list in one frame (and not shown) and called
  // from the next frame on, until the structure of the dummy cube changes.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  Single CubeSize() const { return FCubeSize; }
  void SetCubeSize(Single AValue);
  TQVRColor* EdgeColor() const { return FEdgeColor.get(); }
  void SetEdgeColor(const TQVRColor* AValue);
  bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
  void SetVisibleAtRunTime(bool AValue);
  bool Amalgamate() const { return FAmalgamate; }
  void SetAmalgamate(bool AValue);

private:
  Single FCubeSize = 1;
  std::unique_ptr<TQVRColor> FEdgeColor;
  bool FVisibleAtRunTime = false;
  bool FAmalgamate = false;
  std::unique_ptr<TQVRListHandle> FAmalgamList;
};
