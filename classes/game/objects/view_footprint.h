// view_footprint.h - the ground a view sees, once a frame: the frustum of the GL's current
// projection and model-view matrices cut between the lowest and highest ground under it. The render
// tree hands the result to the terrain, the horizon, the mini-map and the space partition; tools that
// draw without a render tree use it over flat ground. Main thread (it reads the GL matrices).
#pragma once

#include <functional>

#include "game/objects/view_frustum.h"
#include "game/terrain/pattern_services.h"

struct TXGroundFootprint
{
  TQuadXZ Quad{};
  Single Low = 0, High = 0;                    // the ground heights the quad was cut between
};

// The lowest and highest ground under a quad; ALow > AHigh when there is none.
using TXGroundHeightRange = std::function<void(const TQuadXZ& AQuad, Single& ALow, Single& AHigh)>;

// The frustum must be extracted. AObjectsHeight (the tallest object above the ground) widens the top.
TXGroundFootprint XComputeFootprint(TXViewFrustum& AFrustum, const TXGroundHeightRange& AGround, Single AObjectsHeight);
// The frustum of the GL's current matrices.
void XCurrentViewFrustum(TXViewFrustum& AFrustum);
// XComputeFootprint of the current matrices over flat ground at height 0.
TQuadXZ XCurrentGroundFootprint();

// The ground footprint of the GL's current matrices at height 0, taken through a frustum of its own:
// the view the pattern mask limits its overlay to. False for an empty footprint.
class TXCurrentViewFootprint : public TXViewFootprint
{
public:
  bool GroundFootprint(TQVRRenderContextInfo& ARci, TVector3f (&APoints)[4]) override;
  const TXViewFrustum& Frustum() const { return FFrustum; }

private:
  TXViewFrustum FFrustum;
};
