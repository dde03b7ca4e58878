// lod_pooling.h - how the objects of one LOD actor are drawn together: the actor's pooling settings
// (mesh pools by distance, shader levels of detail, the imposter beyond them) and the imposter seam
// the partition's imposter pools draw through. Main thread.
//
// TXPoolImposter is the face the imposter pools need: prepared for a member count, given one quad
// per member (facing the camera or turned with the object) and drawn in one batch. The counting
// imposter draws its quads flat-coloured and counts them, for the imposters baked from the actor's
// own picture to take its place.
#pragma once

#include <vector>

#include "qvrbase/mesh/shader_lod.h"
#include "qvrbase/core/vector_types.h"

struct TQVRRenderContextInfo;

class TXPoolImposter
{
public:
  virtual ~TXPoolImposter() = default;
  // Whether a baked picture is still good for the view (the partition asks with 4000 and 0.2);
  // false makes the pool call Rebuild.
  virtual bool CanReuse(Single ADistance, Single AAngle) const { (void)ADistance; (void)AAngle; return true; }
  virtual void Rebuild(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void Prepare(Integer ACount) = 0;
  // A quad at APosition facing ATowards (camera - position), ASize its half size.
  virtual void AddFacingQuad(const TVector3f& APosition, const TVector3f& ATowards, Single ASize) = 0;
  // A quad turned with the object's world matrix.
  virtual void AddRotatedQuad(const TMatrix4f& AWorld) = 0;
  virtual void Render(TQVRRenderContextInfo& ARci) = 0;

  Single Distance = 0;                         // drawn from this camera distance on
  bool Rotated = false;                        // the imposter options' impoRotated
};

// Draws each quad as a flat square of Colour, a unit high and wide before scaling; counts them.
class TXCountingImposter : public TXPoolImposter
{
public:
  void Prepare(Integer ACount) override;
  void AddFacingQuad(const TVector3f& APosition, const TVector3f& ATowards, Single ASize) override;
  void AddRotatedQuad(const TMatrix4f& AWorld) override;
  void Render(TQVRRenderContextInfo& ARci) override;
  Integer QuadsDrawn = 0;                      // over every Render call
  TVector4f Colour{0.9f, 0.5f, 0.1f, 1};

private:
  std::vector<TVector3f> FCorners;             // four a quad
};

// The pooling settings of one LOD actor. Distances are world units unless named ...2 (squared).
struct TXLODActorPooling
{
  TXPoolOption MeshPooled = poNone;
  TXPoolOption MeshChildPooled = poNone;
  Single MeshPoolMinDist = 0, MeshPoolMaxDist = 0;
  Single MeshPoolMinDistIM2 = 0, MeshPoolMaxDistIM2 = 0;   // the depth pass, squared already
  Single MeshPoolMinDist2() const { return MeshPoolMinDist * MeshPoolMinDist; }
  Single MeshChildPoolMaxDist2 = 0;
  Integer SortID = 0;
  Integer Tag = 0;
  const TXShaderLODList* ShaderLODList = nullptr;          // not owned; drawn through shader pools when Enabled
  TXPoolImposter* Imposter = nullptr;                      // not owned; shared by the actor's objects
};
