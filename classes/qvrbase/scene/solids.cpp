// solids.cpp - the cube, the sphere, the teapot and the dodecahedron.
#include "qvrbase/scene/solids.h"

#include <cmath>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/silhouette.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/basic_objects.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/filer.h"
#include "rtl/streams.h"

// Draws four solids in immediate-mode OpenGL and, for the cube and the sphere, answers ray hits by
// formula in local space. Each class publishes its properties through StaticClass, which builds
// its metadata once on the first call. The shape setters compare before they store and call
// MarkStructureChanged only on a real change; DrawGeometry then reads the fields as they stand.
// One face table feeds both the cube's drawing and its silhouette, so the two use the same
// corners. The sphere and the teapot bracket their matrix and attribute changes with push and pop
// and flip the front face in pairs.
const char* const NormalDirectionNames[2] = {"ndInside", "ndOutside"};
const char* const NormalSmoothingNames[3] = {"nsFlat", "nsSmooth", "nsNone"};
const char* const CapTypeNames[3] = {"ctNone", "ctCenter", "ctFlat"};

namespace {

// Per face: the part, the normal (times the direction sign), and four (s, t, x, y, z) corners in
// units of the half sizes.
struct TSolidsCubeFace
{
  TCubePart Part;
  Single Normal[3];
  // s and t lead each row so that a pointer to the row can go straight to a two-component texture
  // coordinate call. The x, y and z that follow are 1 or -1 and are multiplied by the half sizes.
  Single Corners[4][5];
};
// Each face lists its corners counter-clockwise as seen from outside the cube. The front face,
// seen from +Z, runs top right, top left, bottom left, bottom right. Keep that turn when editing a
// row, since culling and the silhouette quads both take their orientation from it.
const TSolidsCubeFace SolidsCubeFaces[6] = {
    {cpFront, {0, 0, 1}, {{1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}, {0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}}},
    {cpBack, {0, 0, -1}, {{0, 1, 1, 1, -1}, {0, 0, 1, -1, -1}, {1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}}},
    {cpLeft, {-1, 0, 0}, {{1, 1, -1, 1, 1}, {0, 1, -1, 1, -1}, {0, 0, -1, -1, -1}, {1, 0, -1, -1, 1}}},
    {cpRight, {1, 0, 0}, {{0, 1, 1, 1, 1}, {0, 0, 1, -1, 1}, {1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}}},
    {cpTop, {0, 1, 0}, {{0, 1, -1, 1, -1}, {0, 0, -1, 1, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 1, -1}}},
    {cpBottom, {0, -1, 0}, {{0, 0, -1, -1, -1}, {1, 0, 1, -1, -1}, {1, 1, 1, -1, 1}, {0, 1, -1, -1, 1}}}};

// The teapot of the OpenGL Utility Toolkit: ten patches of 4 x 4 control point indices.
const Byte TeapotPatches[10][16] = {
    {102, 103, 104, 105, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},          // rim
    {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},       // body
    {24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
    {96, 96, 96, 96, 97, 98, 99, 100, 101, 101, 101, 101, 0, 1, 2, 3},      // lid
    {0, 1, 2, 3, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
    {118, 118, 118, 118, 124, 122, 119, 121, 123, 126, 125, 120, 40, 39, 38, 37},   // bottom
    {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56},       // handle
    {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 28, 65, 66, 67},
    {68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83},       // spout
    {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95}};
// Indexed from 0, with Z up. Rim, body, lid and bottom are stored as the quarter with x >= 0 and y
// <= 0, handle and spout as the half with y <= 0; DrawGeometry mirrors the rest. Point 28, (-2, 0,
// 0.9), sits among the body's points but is used by the handle.
const GLfloat TeapotPoints[127][3] = {
    {0.2f, 0, 2.7f}, {0.2f, -0.112f, 2.7f}, {0.112f, -0.2f, 2.7f}, {0, -0.2f, 2.7f},
    {1.3375f, 0, 2.53125f}, {1.3375f, -0.749f, 2.53125f}, {0.749f, -1.3375f, 2.53125f}, {0, -1.3375f, 2.53125f},
    {1.4375f, 0, 2.53125f}, {1.4375f, -0.805f, 2.53125f}, {0.805f, -1.4375f, 2.53125f}, {0, -1.4375f, 2.53125f},
    {1.5f, 0, 2.4f}, {1.5f, -0.84f, 2.4f}, {0.84f, -1.5f, 2.4f}, {0, -1.5f, 2.4f},
    {1.75f, 0, 1.875f}, {1.75f, -0.98f, 1.875f}, {0.98f, -1.75f, 1.875f}, {0, -1.75f, 1.875f},
    {2, 0, 1.35f}, {2, -1.12f, 1.35f}, {1.12f, -2, 1.35f}, {0, -2, 1.35f},
    {2, 0, 0.9f}, {2, -1.12f, 0.9f}, {1.12f, -2, 0.9f}, {0, -2, 0.9f}, {-2, 0, 0.9f},
    {2, 0, 0.45f}, {2, -1.12f, 0.45f}, {1.12f, -2, 0.45f}, {0, -2, 0.45f},
    {1.5f, 0, 0.225f}, {1.5f, -0.84f, 0.225f}, {0.84f, -1.5f, 0.225f}, {0, -1.5f, 0.225f},
    {1.5f, 0, 0.15f}, {1.5f, -0.84f, 0.15f}, {0.84f, -1.5f, 0.15f}, {0, -1.5f, 0.15f},
    {-1.6f, 0, 2.025f}, {-1.6f, -0.3f, 2.025f}, {-1.5f, -0.3f, 2.25f}, {-1.5f, 0, 2.25f},
    {-2.3f, 0, 2.025f}, {-2.3f, -0.3f, 2.025f}, {-2.5f, -0.3f, 2.25f}, {-2.5f, 0, 2.25f},
    {-2.7f, 0, 2.025f}, {-2.7f, -0.3f, 2.025f}, {-3, -0.3f, 2.25f}, {-3, 0, 2.25f},
    {-2.7f, 0, 1.8f}, {-2.7f, -0.3f, 1.8f}, {-3, -0.3f, 1.8f}, {-3, 0, 1.8f},
    {-2.7f, 0, 1.575f}, {-2.7f, -0.3f, 1.575f}, {-3, -0.3f, 1.35f}, {-3, 0, 1.35f},
    {-2.5f, 0, 1.125f}, {-2.5f, -0.3f, 1.125f}, {-2.65f, -0.3f, 0.9375f}, {-2.65f, 0, 0.9375f},
    {-2, -0.3f, 0.9f}, {-1.9f, -0.3f, 0.6f}, {-1.9f, 0, 0.6f},
    {1.7f, 0, 1.425f}, {1.7f, -0.66f, 1.425f}, {1.7f, -0.66f, 0.6f}, {1.7f, 0, 0.6f},
    {2.6f, 0, 1.425f}, {2.6f, -0.66f, 1.425f}, {3.1f, -0.66f, 0.825f}, {3.1f, 0, 0.825f},
    {2.3f, 0, 2.1f}, {2.3f, -0.25f, 2.1f}, {2.4f, -0.25f, 2.025f}, {2.4f, 0, 2.025f},
    {2.7f, 0, 2.4f}, {2.7f, -0.25f, 2.4f}, {3.3f, -0.25f, 2.4f}, {3.3f, 0, 2.4f},
    {2.8f, 0, 2.475f}, {2.8f, -0.25f, 2.475f}, {3.525f, -0.25f, 2.49375f}, {3.525f, 0, 2.49375f},
    {2.9f, 0, 2.475f}, {2.9f, -0.15f, 2.475f}, {3.45f, -0.15f, 2.5125f}, {3.45f, 0, 2.5125f},
    {2.8f, 0, 2.4f}, {2.8f, -0.15f, 2.4f}, {3.2f, -0.15f, 2.4f}, {3.2f, 0, 2.4f},
    {0, 0, 3.15f}, {0.8f, 0, 3.15f}, {0.8f, -0.45f, 3.15f}, {0.45f, -0.8f, 3.15f}, {0, -0.8f, 3.15f},
    {0, 0, 2.85f}, {1.4f, 0, 2.4f}, {1.4f, -0.784f, 2.4f}, {0.784f, -1.4f, 2.4f}, {0, -1.4f, 2.4f},
    {0.4f, 0, 2.55f}, {0.4f, -0.224f, 2.55f}, {0.224f, -0.4f, 2.55f}, {0, -0.4f, 2.55f},
    {1.3f, 0, 2.55f}, {1.3f, -0.728f, 2.55f}, {0.728f, -1.3f, 2.55f}, {0, -1.3f, 2.55f},
    {1.3f, 0, 2.4f}, {1.3f, -0.728f, 2.4f}, {0.728f, -1.3f, 2.4f}, {0, -1.3f, 2.4f},
    {0, 0, 0}, {1.425f, -0.798f, 0}, {1.5f, 0, 0.075f}, {1.425f, 0, 0}, {0.798f, -1.425f, 0},
    {0, -1.5f, 0.075f}, {0, -1.425f, 0}, {1.5f, -0.84f, 0.075f}, {0.84f, -1.5f, 0.075f}};
// Control points of a bilinear map, indexed by v, then u, then component, which makes s equal to u
// and t equal to v over each patch.
const GLfloat TeapotTexture[2][2][2] = {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}};

// Takes radians: APhi is the latitude from the XZ plane, ATheta the turn around Y from +Z towards
// +X. (0, 0) gives (0, 0, 1), and a latitude of 90 degrees gives (0, 1, 0) for any turn. The
// result has unit length, so callers use it both as position and as normal.
TVector3f SolidsSpherePoint(Single APhi, Single ATheta)
{
  return {std::cos(APhi) * std::sin(ATheta), std::sin(APhi), std::cos(APhi) * std::cos(ATheta)};
}

// Negates the normal for a surface seen from inside. The other branch passes the address of X, so
// it needs X, Y and Z to lie next to each other as floats.
void SolidsNormal(const TVector3f& AN, bool AInside)
{
  if (AInside)
    glNormal3f(-AN.X, -AN.Y, -AN.Z);
  else
    glNormal3fv(&AN.X);
}

// The normal of the cone from a cap's centre on the axis to the rim point Q: A - (A . Q) Q.
TVector3f SolidsConeNormal(const TVector3f& AAxis, const TVector3f& AQ)
{
  // AQ must have unit length for the projection to hold. With a top at 30 degrees and Q = (0, 0.5,
  // 0.866), D is 0.5 and the result (0, 0.75, -0.433), which is perpendicular to Q. Its length is
  // the cosine of the latitude, 0.866 here.
  const Single D = Vec3Dot(AAxis, AQ);
  return {AAxis.X - D * AQ.X, AAxis.Y - D * AQ.Y, AAxis.Z - D * AQ.Z};
}

}  // namespace

// ---- TQVRCube ----

const TMetaClass& TQVRCube::StaticClass()
{
  using C = TQVRCube;
  static const TMetaClass M("TQVRCube", &TQVRCustomSceneObject::StaticClass(), FactoryOf<C>(), [] {
    std::vector<TPropInfo> P = MaterialObjectProperties();
    std::vector<TPropInfo> Sizes = {FloatProperty<C>("CubeWidth", &C::CubeWidth, &C::SetCubeWidth),
                                    FloatProperty<C>("CubeHeight", &C::CubeHeight, &C::SetCubeHeight),
                                    FloatProperty<C>("CubeDepth", &C::CubeDepth, &C::SetCubeDepth)};
    for (TPropInfo& Size : Sizes) {
      // The three sizes stay reachable by name but are not written one by one, because
      // DefineProperties already stores them together.
      Size.Stored = [](const TPersistent&) { return false; };   // through "CubeSize"
      P.push_back(std::move(Size));
    }
    P.push_back(EnumProperty<C>("NormalDirection", {std::begin(NormalDirectionNames), std::end(NormalDirectionNames)},
                                &C::NormalDirection, &C::SetNormalDirection, Int64(ndOutside)));
    // The default 63 has the six low bits set, one for each listed part, so a cube shows all its
    // faces unless told otherwise.
    P.push_back(SetProperty<C>("Parts", {"cpTop", "cpBottom", "cpFront", "cpBack", "cpLeft", "cpRight"}, &C::Parts,
                               &C::SetParts, Int64(63)));
    return P;
  }());
  return M;
}

TQVRCube::TQVRCube(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
}

void TQVRCube::Assign(const TPersistent* ASource)
{
  // A source of another class copies none of these fields and is left to the inherited Assign. The
  // fields are set directly, past the setters and their change marks.
  if (auto* Source = dynamic_cast<const TQVRCube*>(ASource)) {
    FCubeWidth = Source->FCubeWidth;
    FCubeHeight = Source->FCubeHeight;
    FCubeDepth = Source->FCubeDepth;
    FParts = Source->FParts;
    FNormalDirection = Source->FNormalDirection;
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRCube::DefineProperties(TFiler& AFiler)
{
  TQVRCustomSceneObject::DefineProperties(AFiler);
  // The block is three raw Singles in the order width, height, depth. Reader and writer must keep
  // the same order and count, or stored cubes load with swapped sizes. The last argument leaves
  // the block out while all three sizes are 1, so a cube read without it keeps the sizes it has.
  AFiler.DefineBinaryProperty(
      "CubeSize",
      [this](TStream& AStream) {
        Single Sizes[3];
        AStream.ReadBuffer(Sizes, sizeof(Sizes));
        FCubeWidth = Sizes[0];
        FCubeHeight = Sizes[1];
        FCubeDepth = Sizes[2];
      },
      [this](TStream& AStream) {
        const Single Sizes[3] = {FCubeWidth, FCubeHeight, FCubeDepth};
        AStream.WriteBuffer(Sizes, sizeof(Sizes));
      },
      FCubeWidth != 1 || FCubeHeight != 1 || FCubeDepth != 1);
}

// Takes the field by reference so that the three size setters share one compare, store and mark
// step. Setting the value already held causes no rebuild.
void TQVRCube::SetSize(Single& AField, Single AValue)
{
  if (AField != AValue) {
    AField = AValue;
    MarkStructureChanged();
  }
}

void TQVRCube::SetCubeWidth(Single AValue) { SetSize(FCubeWidth, AValue); }
void TQVRCube::SetCubeHeight(Single AValue) { SetSize(FCubeHeight, AValue); }
void TQVRCube::SetCubeDepth(Single AValue) { SetSize(FCubeDepth, AValue); }

void TQVRCube::SetParts(TCubeParts AValue)
{
  if (FParts != AValue) {
    FParts = AValue;
    MarkStructureChanged();
  }
}

void TQVRCube::SetNormalDirection(TNormalDirection AValue)
{
  if (FNormalDirection != AValue) {
    FNormalDirection = AValue;
    MarkStructureChanged();
  }
}

TVector4f TQVRCube::GetUnscaledDimensions()
{
  // Half extents from the centre, not full sizes: a cube 2 wide reports 1 in X.
  return {FCubeWidth / 2, FCubeHeight / 2, FCubeDepth / 2, 0};
}

void TQVRCube::DrawGeometry(TQVRRenderContextInfo&)
{
  // The direction reverses only the normals; the corner order is the same for both settings.
  const Single A = FNormalDirection == ndOutside ? 1 : -1;
  const Single Half[3] = {FCubeWidth / 2, FCubeHeight / 2, FCubeDepth / 2};
  glBegin(GL_QUADS);
  for (const TSolidsCubeFace& Face : SolidsCubeFaces) {
    if (!FParts.Contains(Face.Part))
      continue;
    glNormal3f(Face.Normal[0] * A, Face.Normal[1] * A, Face.Normal[2] * A);
    for (const auto& C : Face.Corners) {
      // Reads the first two numbers of the row, s and t; the position starts at index 2.
      xglTexCoord2fv(C);
      glVertex3f(C[2] * Half[0], C[3] * Half[1], C[4] * Half[2]);
    }
  }
  glEnd();
}

std::unique_ptr<TQVRSilhouette> TQVRCube::BuildSilhouette(const TQVRSilhouetteParams& AParams)
{
  TConnectivity Connectivity(true);
  const Single Half[3] = {FCubeWidth / 2, FCubeHeight / 2, FCubeDepth / 2};
  for (const TSolidsCubeFace& Face : SolidsCubeFaces) {
    // Parts that are not drawn are left out of the silhouette too, so the edges around a missing
    // face belong to one quad fewer.
    if (!FParts.Contains(Face.Part))
      continue;
    TVector3f P[4];
    for (int I = 0; I < 4; ++I)
      P[I] = {Face.Corners[I][2] * Half[0], Face.Corners[I][3] * Half[1], Face.Corners[I][4] * Half[2]};
    Connectivity.AddQuad(P[0], P[1], P[2], P[3]);
  }
  std::unique_ptr<TQVRSilhouette> Result;
  Connectivity.MakeSilhouette(AParams, Result, false);
  return Result;
}

// Works in local space, where the faces are planes at plus and minus half a size, then carries the
// hit back to world space. APoint and ANormal may each be null when the caller does not need them,
// and both are left untouched on a miss.
bool TQVRCube::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  const TVector4f Start = WorldToLocal(AStart);
  TVector4f V = WorldToLocal(AVector);
  Vec4NormalizeInPlace(V);
  const Single Size[3] = {FCubeWidth, FCubeHeight, FCubeDepth};
  // The first three passes test the faces on the negative side of X, Y and Z, the last three those
  // on the positive side. A face counts only if the ray runs against its outward normal, which
  // also skips rays parallel to it and so avoids dividing by zero.
  for (int I = 0; I < 6; ++I) {
    const int Axis = I % 3;
    const Single Sign = I < 3 ? 1 : -1;
    const Single NV = Sign * V[Axis];
    if (NV <= 0)
      continue;
    // Solves for the distance at which the ray meets the face's plane. For a unit cube with start
    // (0, 0, 5) and direction (0, 0, -1), pass 5 has Sign -1 and NV 1, so T = -(-5 + 0.5) / 1 =
    // 4.5 and the hit lies at z = 0.5.
    const Single T = -(Sign * Start[Axis] + Size[Axis] / 2) / NV;
    const TVector4f P = {Start.X + V.X * T, Start.Y + V.Y * T, Start.Z + V.Z * T, 1};
    // The point lies on the plane only up to rounding, so the limit is slightly above half a size.
    // An exact 0.5 could reject good hits on the face itself and along its edges.
    if (std::fabs(P.X) <= 0.5001f * FCubeWidth && std::fabs(P.Y) <= 0.5001f * FCubeHeight &&
        std::fabs(P.Z) <= 0.5001f * FCubeDepth) {
      if (APoint)
        *APoint = LocalToWorld(P);
      if (ANormal) {
        TVector4f N{};
        // Sign is 1 for a face on the negative side, so its outward normal is -1 on that axis. W
        // stays 0, which marks a direction rather than a point.
        N[Axis] = -Sign;
        *ANormal = LocalToWorld(N);
      }
      return true;
    }
  }
  return false;
}

// ---- TQVRQuadricObject ----

const TMetaClass& TQVRQuadricObject::StaticClass()
{
  using C = TQVRQuadricObject;
  static const TMetaClass M("TQVRQuadricObject", &TQVRCustomSceneObject::StaticClass(), FactoryOf<C>(), [] {
    std::vector<TPropInfo> P = MaterialObjectProperties();
    P.push_back(EnumProperty<C>("Normals", {std::begin(NormalSmoothingNames), std::end(NormalSmoothingNames)},
                                &C::Normals, &C::SetNormals, Int64(nsSmooth)));
    P.push_back(EnumProperty<C>("NormalDirection", {std::begin(NormalDirectionNames), std::end(NormalDirectionNames)},
                                &C::NormalDirection, &C::SetNormalDirection, Int64(ndOutside)));
    return P;
  }());
  return M;
}

void TQVRQuadricObject::Assign(const TPersistent* ASource)
{
  // The sphere's Assign calls this after copying its own fields, so the copy runs from the derived
  // class down to the base.
  if (auto* Source = dynamic_cast<const TQVRQuadricObject*>(ASource)) {
    FNormals = Source->FNormals;
    FNormalDirection = Source->FNormalDirection;
  }
  TQVRCustomSceneObject::Assign(ASource);
}

void TQVRQuadricObject::SetNormals(TNormalSmoothing AValue)
{
  if (FNormals != AValue) {
    FNormals = AValue;
    MarkStructureChanged();
  }
}

void TQVRQuadricObject::SetNormalDirection(TNormalDirection AValue)
{
  if (FNormalDirection != AValue) {
    FNormalDirection = AValue;
    MarkStructureChanged();
  }
}

// ---- TQVRSphere ----

const TMetaClass& TQVRSphere::StaticClass()
{
  using C = TQVRSphere;
  // The defaults describe a whole sphere: latitude -90 to 90, longitude 0 to 360, 16 slices by 16
  // stacks and no caps.
  static const TMetaClass M(
      "TQVRSphere", &TQVRQuadricObject::StaticClass(), FactoryOf<C>(),
      {IntegerProperty<C>("Bottom", &C::Bottom, &C::SetBottom, Int64(-90)),
       EnumProperty<C>("BottomCap", {std::begin(CapTypeNames), std::end(CapTypeNames)}, &C::BottomCap, &C::SetBottomCap,
                       Int64(ctNone)),
       FloatProperty<C>("Radius", &C::Radius, &C::SetRadius),
       IntegerProperty<C>("Slices", &C::Slices, &C::SetSlices, Int64(16)),
       IntegerProperty<C>("Stacks", &C::Stacks, &C::SetStacks, Int64(16)),
       IntegerProperty<C>("Start", &C::Start, &C::SetStart, Int64(0)),
       IntegerProperty<C>("Stop", &C::Stop, &C::SetStop, Int64(360)),
       IntegerProperty<C>("Top", &C::Top, &C::SetTop, Int64(90)),
       EnumProperty<C>("TopCap", {std::begin(CapTypeNames), std::end(CapTypeNames)}, &C::TopCap, &C::SetTopCap,
                       Int64(ctNone))});
  return M;
}

void TQVRSphere::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRSphere*>(ASource)) {
    FRadius = Source->FRadius;
    FSlices = Source->FSlices;
    FStacks = Source->FStacks;
    FBottom = Source->FBottom;
    FTop = Source->FTop;
    FStart = Source->FStart;
    FStop = Source->FStop;
  }
  TQVRQuadricObject::Assign(ASource);
}

// Shared by all the sphere's setters, whatever the field's type; an unchanged value leaves the
// structure unmarked.
template <class T> void TQVRSphere::SetStructural(T& AField, T AValue)
{
  if (AField != AValue) {
    AField = AValue;
    MarkStructureChanged();
  }
}

void TQVRSphere::SetRadius(Single AValue) { SetStructural(FRadius, AValue); }
void TQVRSphere::SetTop(TAngleLimit1 AValue) { SetStructural(FTop, AValue); }
void TQVRSphere::SetBottom(TAngleLimit1 AValue) { SetStructural(FBottom, AValue); }
void TQVRSphere::SetStart(TAngleLimit2 AValue) { SetStructural(FStart, AValue); }
void TQVRSphere::SetStop(TAngleLimit2 AValue) { SetStructural(FStop, AValue); }
void TQVRSphere::SetTopCap(TCapType AValue) { SetStructural(FTopCap, AValue); }
void TQVRSphere::SetBottomCap(TCapType AValue) { SetStructural(FBottomCap, AValue); }

void TQVRSphere::SetSlices(Integer AValue)
{
  // DrawGeometry divides by the slice count, so anything below 1 becomes 1. Setting 0 on a sphere
  // that already has 1 slice passes this test, is raised to 1, and is then dropped by
  // SetStructural as no change.
  if (AValue != FSlices)
    SetStructural(FSlices, std::max(AValue, 1));
}

void TQVRSphere::SetStacks(Integer AValue)
{
  if (AValue != FStacks)
    SetStructural(FStacks, std::max(AValue, 1));
}

TVector4f TQVRSphere::GetUnscaledDimensions()
{
  // A negative radius still gives positive extents.
  const Single R = std::fabs(FRadius);
  return {R, R, R, 0};
}

// Tests the full ball around the local origin; the latitude and longitude limits and the caps play
// no part in the result. Either output pointer may be null.
bool TQVRSphere::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  const TVector4f Start = WorldToLocal(AStart);
  TVector4f V = WorldToLocal(AVector);
  Vec4NormalizeInPlace(V);
  TVector4f First, Second;
  if (RaySphereIntersect(Start, V, {0, 0, 0, 1}, FRadius, First, Second) == 0)
    return false;
  if (APoint)
    *APoint = LocalToWorld({First.X, First.Y, First.Z, 1});
  // On a sphere centred at the origin the hit point is itself the outward direction, so it is
  // reused with W = 0. Its local length is the radius, not 1.
  if (ANormal)
    *ANormal = LocalToWorld({First.X, First.Y, First.Z, 0});
  return true;
}

void TQVRSphere::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  const Single Degree = Single(M_PI) / 180;
  const Single Top = FTop * Degree, Bottom = FBottom * Degree, Start = FStart * Degree, Stop = FStop * Degree;
  // Angle steps in radians. With the defaults a slice spans 360 / 16 = 22.5 degrees and a stack
  // 180 / 16 = 11.25 degrees.
  const Single DTheta = (Stop - Start) / Single(FSlices), DPhi = (Top - Bottom) / Single(FStacks);
  const bool Inside = NormalDirection() == ndInside;
  glPushAttrib(GL_POLYGON_BIT);
  // Seen from inside, the same vertex order turns the other way, so the front face is flipped to
  // match the negated normals.
  if (Inside && ARci.GLStates)
    ARci.GLStates->FlipFrontFace();
  glPushMatrix();
  // Everything below is computed on a unit sphere and the matrix supplies the radius, which lets
  // the same points serve as normals.
  glScalef(FRadius, FRadius, FRadius);
  // A cap: a fan from its centre around the rim at latitude APhi, in the order of AThetas.
  const auto Cap = [&](TCapType AType, Single APhi, const TVector3f& AAxis, bool AReverse) {
    glBegin(GL_TRIANGLE_FAN);
    xglTexCoord2f(0.5f, 0.5f);
    SolidsNormal(AAxis, Inside);
    // A flat cap has its centre level with the rim, at 0.5 for a top of 30 degrees. A centre cap
    // has it at the middle of the sphere and so forms a cone.
    glVertex3f(0, AType == ctFlat ? std::sin(APhi) : 0, 0);
    for (Integer I = 0; I <= FSlices; ++I) {
      // Increasing Theta is counter-clockwise seen from above. The bottom cap is seen from below,
      // so it walks the rim backwards to keep facing outwards.
      const Single Theta = AReverse ? Stop - Single(I) * DTheta : Start + Single(I) * DTheta;
      const TVector3f Q = SolidsSpherePoint(APhi, Theta);
      // Maps the rim to a circle of radius 0.5 around the texture's middle: Theta 0 gives (0.5,
      // 1), 90 degrees gives (1, 0.5).
      xglTexCoord2f(std::sin(Theta) / 2 + 0.5f, std::cos(Theta) / 2 + 0.5f);
      SolidsNormal(AType == ctFlat ? AAxis : SolidsConeNormal(AAxis, Q), Inside);
      glVertex3fv(&Q.X);
    }
    glEnd();
  };
  // At 90 degrees the rim shrinks to a point at the pole, so there is no opening to cover.
  if (FTop < 90 && (FTopCap == ctCenter || FTopCap == ctFlat))
    Cap(FTopCap, Top, {0, 1, 0}, false);
  // One strip per stack, from top to bottom. With the defaults the first runs from latitude 90 to
  // 78.75 and its t from 1 to 0.9375.
  for (Integer J = 0; J < FStacks; ++J) {
    const Single Phi1 = Top - Single(J) * DPhi, Phi2 = Phi1 - DPhi;
    const Single T1 = 1 - Single(J) / Single(FStacks), T2 = 1 - Single(J + 1) / Single(FStacks);
    glBegin(GL_TRIANGLE_STRIP);
    // One column more than there are slices: on a full turn the last column falls on the first,
    // but it needs s = 1 where the first has s = 0.
    for (Integer I = 0; I <= FSlices; ++I) {
      const Single Theta = Start + Single(I) * DTheta, S = Single(I) / Single(FSlices);
      const TVector3f P1 = SolidsSpherePoint(Phi1, Theta), P2 = SolidsSpherePoint(Phi2, Theta);
      xglTexCoord2f(S, T1);
      SolidsNormal(P1, Inside);
      glVertex3fv(&P1.X);
      xglTexCoord2f(S, T2);
      SolidsNormal(P2, Inside);
      glVertex3fv(&P2.X);
    }
    glEnd();
  }
  if (FBottom > -90 && (FBottomCap == ctCenter || FBottomCap == ctFlat))
    Cap(FBottomCap, Bottom, {0, -1, 0}, true);
  // Undoes the flip through the same state object, so that object and OpenGL agree again once the
  // attributes are popped.
  if (Inside && ARci.GLStates)
    ARci.GLStates->FlipFrontFace();
  glPopMatrix();
  glPopAttrib();
}

// ---- TQVRTeapot, TQVRDodecahedron ----

const TMetaClass& TQVRTeapot::StaticClass()
{
  static const TMetaClass M("TQVRTeapot", &TQVRCustomSceneObject::StaticClass(), FactoryOf<TQVRTeapot>(),
                            MaterialObjectProperties());
  return M;
}

void TQVRTeapot::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // Raises a smaller grid to 2 and keeps the new value in the field. glMapGrid2f accepts no
  // division count below 1.
  FGrid = std::max(FGrid, 2);
  glPushMatrix();
  // The calls act on the points in reverse order: scale, turn the table's Z up to Y, then lower.
  // The base at 0 ends at -0.25 and the lid's top at 3.15 * 0.15 - 0.25 = 0.2225.
  glTranslatef(0, -0.25f, 0);
  glRotatef(-90, 1, 0, 0);
  glScalef(0.15f, 0.15f, 0.15f);
  // Covers the evaluator switches, the grid and the front face set below. The control points
  // loaded with glMap2f are not part of the saved state.
  glPushAttrib(GL_ENABLE_BIT | GL_EVAL_BIT | GL_POLYGON_BIT);
  // The evaluated meshes turn clockwise seen from outside, so the front face is reversed while
  // they are drawn.
  if (ARci.GLStates)
    ARci.GLStates->FlipFrontFace();
  // No normals are sent; OpenGL derives them from the patch's u and v tangents, which makes the
  // direction of both parameters matter.
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_MAP2_TEXTURE_COORD_2);
  GLfloat P[4][4][3], Q[4][4][3], R[4][4][3], S[4][4][3];
  for (int I = 0; I < 10; ++I) {
    for (int J = 0; J < 4; ++J)
      for (int K = 0; K < 4; ++K) {
        const GLfloat* C = TeapotPoints[TeapotPatches[I][J * 4 + K]];
        // The same row read backwards. Mirroring on one axis reverses a patch's turn, and
        // reversing u turns it back, so normals and front faces stay outward.
        const GLfloat* Mirrored = TeapotPoints[TeapotPatches[I][J * 4 + 3 - K]];
        for (int L = 0; L < 3; ++L) {
          P[J][K][L] = C[L];
          Q[J][K][L] = L == 1 ? -Mirrored[L] : Mirrored[L];
          R[J][K][L] = L == 0 ? -Mirrored[L] : Mirrored[L];
          // Negating both x and y is a half turn around Z, not a mirror, so this copy keeps the
          // original column order.
          S[J][K][L] = L < 2 ? -C[L] : C[L];
        }
      }
    glMapGrid2f(FGrid, 0, 1, FGrid, 0, 1);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 2, 2, 0, 1, 4, 2, &TeapotTexture[0][0][0]);
    for (const auto* Copy : {&P, &Q, &R, &S}) {
      // Handle and spout need only the original and its mirror in y. P and Q must therefore stay
      // first in the list, since the loop ends at R. In all, 6 * 4 + 4 * 2 = 32 meshes are drawn.
      if (I >= 6 && (Copy == &R || Copy == &S))
        break;
      // u steps by 3 floats along a row and v by 12 from row to row, matching the [4][4][3] layout
      // of the copies.
      glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, &(*Copy)[0][0][0]);
      glEvalMesh2(GL_FILL, 0, FGrid, 0, FGrid);
    }
  }
  if (ARci.GLStates)
    ARci.GLStates->FlipFrontFace();
  glPopAttrib();
  glPopMatrix();
}

const TMetaClass& TQVRDodecahedron::StaticClass()
{
  static const TMetaClass M("TQVRDodecahedron", &TQVRCustomSceneObject::StaticClass(), FactoryOf<TQVRDodecahedron>(),
                            MaterialObjectProperties());
  return M;
}

void TQVRDodecahedron::DrawGeometry(TQVRRenderContextInfo&)
{
  // The shape comes from the shared helper at its fixed size; the class adds no size or detail
  // settings of its own.
  DrawDodecahedron();
}
