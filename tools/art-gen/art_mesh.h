// art_mesh.h - low-poly meshes built from parts (prisms and boxes), each vertex bound to one bone
// and coloured by its part; rigid bone poses; and a small software rasteriser that draws a posed
// mesh lit from one side, for the contact sheet.
#pragma once

#include <vector>

#include "qvrbase/core/vector_types.h"
#include "tools/art-gen/art_paint.h"

TVector3f ArtAdd(const TVector3f& A, const TVector3f& B);
TVector3f ArtSub(const TVector3f& A, const TVector3f& B);
TVector3f ArtMul(const TVector3f& A, Single S);
TVector3f ArtCross(const TVector3f& A, const TVector3f& B);
Single ArtDot(const TVector3f& A, const TVector3f& B);
TVector3f ArtNormalize(const TVector3f& A);

TQuaternion ArtQuatMul(const TQuaternion& A, const TQuaternion& B);
TQuaternion ArtQuatAxis(const TVector3f& AAxis, Single AAngle);      // unit axis, radians
TVector3f ArtQuatRotate(const TQuaternion& Q, const TVector3f& V);

// A rigid transform: v -> Rotation v + Translation.
struct TArtPose
{
  TQuaternion Rotation;
  TVector3f Translation;
  TVector3f Apply(const TVector3f& V) const { return ArtAdd(ArtQuatRotate(Rotation, V), Translation); }
};

struct TArtMesh
{
  std::vector<TVector3f> Positions;
  std::vector<Integer> Bones;            // per vertex
  std::vector<Integer> Swatches;         // per vertex: the part's colour in the palette
  std::vector<Integer> Triangles;        // three vertex indices each, counter-clockwise from outside

  Integer TriangleCount() const { return Integer(Triangles.size() / 3); }
  // A prism of ASides sides along y from AY0 to AY1, elliptic cross sections of radii (ARX0, ARZ0)
  // at the bottom and (ARX1, ARZ1) at the top, centred on (ACX, ACZ), closed at both ends.
  void AddPrism(Integer ABone, Integer ASwatch, Integer ASides, Single ACX, Single ACZ, Single AY0, Single AY1,
                Single ARX0, Single ARZ0, Single ARX1, Single ARZ1);
  // A ball of ARings bands of ASides sides about ACentre with the radii given (rings >= 2).
  void AddBall(Integer ABone, Integer ASwatch, const TVector3f& ACentre, const TVector3f& ARadii, Integer ARings,
               Integer ASides);
  // A box about ACentre with half edges along the three (orthogonal) half vectors.
  void AddBox(Integer ABone, Integer ASwatch, const TVector3f& ACentre, const TVector3f& AX, const TVector3f& AY,
              const TVector3f& AZ);
};

// Draws the mesh, each vertex moved by its bone's pose, into the canvas: the view looks along
// AForward (unit) with AUp above, AScale pixels a unit, the origin at (AOriginX, AOriginY). Faces
// take their palette colour lit by one light and a sky fill; the depth buffer hides what is behind.
struct TArtView
{
  TVector3f Forward{0, 0, -1}, Up{0, 1, 0};
  Single Scale = 100, OriginX = 0, OriginY = 0;
};
void ArtRenderMesh(TArtCanvas& ACanvas, const TArtView& AView, const TArtMesh& AMesh,
                   const std::vector<TArtPose>& APoses, const std::vector<TArtRGB>& APalette);
// The view from the front and a little to the right and above, for figures and buildings.
TArtView ArtThreeQuarterView(Single AScale, Single AOriginX, Single AOriginY);
