// art_models.cpp - trees, buildings and wall pieces.
#include "tools/art-gen/art_models.h"

#include <cmath>
#include <cstdio>

#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/art-gen/art_soldier.h"
#include "tools/model-gen/model_samples.h"

namespace {

enum : Integer { sBark, sLeaves, sLeavesAutumn, sNeedles, sSnow };
enum : Integer { sPlaster, sTimber, sStone, sRoofTiles, sThatch, sLogs, sDoor, sBanner, sBannerWild };

// A noise texture of a surface: its colour, grained and veined the way the surface looks.
struct TArtTexture
{
  const char* Name;
  TArtRGB Color;
  Integer Seed, Cells;
  Single Depth;             // brightness change of the noise
  Integer Rows = 0;         // courses of bricks, planks or tiles; 0: none
  bool Staggered = false;   // every other course shifted by half a block
};

const std::vector<TArtSurface>& ArtTreeSurfaces()
{
  static const std::vector<TArtSurface> S = {{"bark", {0.36f, 0.26f, 0.18f}},
                                             {"leaves", {0.24f, 0.44f, 0.14f}},
                                             {"leaves_autumn", {0.72f, 0.42f, 0.12f}},
                                             {"needles", {0.12f, 0.30f, 0.16f}},
                                             {"snow", {0.92f, 0.94f, 0.98f}}};
  return S;
}

const std::vector<TArtSurface>& ArtBuildingSurfaces()
{
  static const std::vector<TArtSurface> S = {
      {"plaster", {0.86f, 0.82f, 0.72f}}, {"timber", {0.40f, 0.27f, 0.16f}},  {"stone", {0.58f, 0.56f, 0.52f}},
      {"roof_tiles", {0.66f, 0.26f, 0.18f}}, {"thatch", {0.66f, 0.56f, 0.30f}}, {"logs", {0.50f, 0.36f, 0.22f}},
      {"door", {0.30f, 0.20f, 0.12f}},    {"banner", {0.18f, 0.28f, 0.70f}},  {"banner_wilds", {0.22f, 0.46f, 0.16f}}};
  return S;
}

const TArtTexture& ArtTextureOf(const char* AName)
{
  static const TArtTexture Textures[] = {
      {"bark", {}, 41, 8, 0.5f, 0},          {"leaves", {}, 42, 16, 0.6f},       {"leaves_autumn", {}, 43, 16, 0.6f},
      {"needles", {}, 44, 16, 0.5f},         {"snow", {}, 45, 4, 0.12f},         {"plaster", {}, 46, 4, 0.16f},
      {"timber", {}, 47, 4, 0.4f, 8},        {"stone", {}, 48, 8, 0.35f, 6, true}, {"roof_tiles", {}, 49, 8, 0.3f, 8, true},
      {"thatch", {}, 50, 16, 0.5f, 4},       {"logs", {}, 51, 4, 0.35f, 6},     {"door", {}, 52, 4, 0.35f, 0},
      {"banner", {}, 53, 2, 0.15f},          {"banner_wilds", {}, 54, 2, 0.15f},
  };
  for (const TArtTexture& T : Textures)
    if (String(T.Name) == AName)
      return T;
  throw Exception(Format("no texture recipe \"%s\"", AName));
}

// A surface's texture: cArtTile pixels a side, two units of model, repeating on both axes.
constexpr Integer cArtTile = 64;

TArtCanvas ArtSurfaceCanvas(const TArtSurface& ASurface)
{
  const TArtTexture& T = ArtTextureOf(ASurface.Name);
  constexpr Integer Side = cArtTile;
  const TArtNoise N(T.Seed);
  TArtCanvas Canvas(Side, Side);
  for (Integer Y = 0; Y < Side; ++Y)
    for (Integer X = 0; X < Side; ++X) {
      Single Shade = 1 + T.Depth * (N.Fractal(Single(X), Single(Y), Side, T.Cells, 3) - 0.5f);
      if (T.Rows > 0) {
        // Courses: a dark joint at the bottom of each, blocks split where staggered.
        const Integer Course = Side / T.Rows, Row = Y / Course;
        const bool Joint = Y % Course == Course - 1 ||
                           (T.Staggered && (X + (Row % 2) * Course) % (2 * Course) == 2 * Course - 1);
        Shade *= Joint ? 0.6f : 1 + 0.1f * (N.Octave(Single(Row), 0.5f, Single(T.Rows), T.Rows, 5) * 2);
      }
      Canvas.Set(X, Y, ArtScale(ASurface.Color, Shade));
    }
  return Canvas;
}

// ---- the atlas: every surface of a kind in one picture ----
// The pooled drawing of the space partition draws a model's first face group in one material, so a
// model is one face group on its kind's atlas. A cell holds cArtCellTiles x cArtCellTiles repeats of
// its surface, and the repeats go on cArtBorder pixels round it, so filtering at a cell's edge reads
// the surface's own continuation.
constexpr Integer cArtCellTiles = 4;
constexpr Integer cArtBorder = 8;
constexpr Integer cArtCellSide = cArtTile * cArtCellTiles + 2 * cArtBorder;
constexpr Integer cArtAtlasColumns = 3;

struct TArtAtlasLayout
{
  Integer Columns, Rows;
  Integer Width() const { return Columns * cArtCellSide; }
  Integer Height() const { return Rows * cArtCellSide; }
};

TArtAtlasLayout ArtAtlasLayout(const String& AKind)
{
  const Integer N = Integer(ArtSurfaces(AKind).size());
  return {cArtAtlasColumns, (N + cArtAtlasColumns - 1) / cArtAtlasColumns};
}

// A season's look of a kind: each listed surface's cell shows another surface, mixed in by AMix.
struct TArtSeasonSwap
{
  const char* From;
  const char* To;
  Single Mix;
};

String ArtAtlasJpeg(const String& AKind, const std::vector<TArtSeasonSwap>& ASwaps = {})
{
  const auto& Surfaces = ArtSurfaces(AKind);
  const TArtAtlasLayout L = ArtAtlasLayout(AKind);
  TArtCanvas Atlas(L.Width(), L.Height());
  const auto SurfaceNamed = [&](const char* AName) -> const TArtSurface& {
    for (const TArtSurface& S : Surfaces)
      if (String(S.Name) == AName)
        return S;
    throw Exception(Format("no surface \"%s\" among the %s", AName, AKind));
  };
  for (size_t S = 0; S < Surfaces.size(); ++S) {
    TArtCanvas Tile = ArtSurfaceCanvas(Surfaces[S]);
    for (const TArtSeasonSwap& W : ASwaps)
      if (String(W.From) == Surfaces[S].Name) {
        const TArtCanvas To = ArtSurfaceCanvas(SurfaceNamed(W.To));
        for (Integer Y = 0; Y < cArtTile; ++Y)
          for (Integer X = 0; X < cArtTile; ++X)
            Tile.Set(X, Y, ArtMix(Tile.Get(X, Y), To.Get(X, Y), W.Mix));
      }
    const Integer X0 = Integer(S) % L.Columns * cArtCellSide, Y0 = Integer(S) / L.Columns * cArtCellSide;
    for (Integer Y = 0; Y < cArtCellSide; ++Y)
      for (Integer X = 0; X < cArtCellSide; ++X)
        Atlas.Set(X0 + X, Y0 + Y,
                  Tile.Get((X - cArtBorder + cArtTile) % cArtTile, (Y - cArtBorder + cArtTile) % cArtTile));
  }
  return Atlas.Jpeg(90);
}

// The trees' autumn and winter atlases: the same models, their leaves turned and snowed on, so that
// the object types' season material lists switch the look with the map's season.
struct TArtSeasonAtlas
{
  const char* Material;
  const char* Image;
  std::vector<TArtSeasonSwap> Swaps;
};

const std::vector<TArtSeasonAtlas>& ArtTreeSeasonAtlases()
{
  static const std::vector<TArtSeasonAtlas> Atlases = {
      {"trees_autumn", "trees_autumn_atlas.jpg", {{"leaves", "leaves_autumn", 1}}},
      {"trees_winter", "trees_winter_atlas.jpg", {{"leaves", "snow", 0.85f}, {"needles", "snow", 0.45f}}}};
  return Atlases;
}

// ---- trees ----

TArtMesh ArtBroadleaf(Integer ADetail, Integer ACrown)   // ACrown: a leaves surface, or -1 for bare branches
{
  TArtMesh M;
  const Integer Sides = ADetail ? 4 : 7;
  M.AddPrism(0, sBark, Sides, 0, 0, 0, 2.4f, 0.22f, 0.22f, 0.13f, 0.13f);
  const struct { TVector3f At, Radii; } Blobs[] = {{{0, 3.4f, 0}, {1.5f, 1.3f, 1.5f}},
                                                   {{0.8f, 2.9f, 0.4f}, {1.0f, 0.9f, 1.0f}},
                                                   {{-0.7f, 3.0f, -0.5f}, {1.1f, 0.95f, 1.0f}},
                                                   {{0.1f, 4.3f, -0.1f}, {0.9f, 0.8f, 0.9f}}};
  if (ACrown >= 0) {
    for (const auto& B : Blobs)
      M.AddBall(0, ACrown, B.At, B.Radii, ADetail ? 3 : 5, ADetail ? 5 : 8);
    return M;
  }
  // Bare: the trunk goes on up, with branches spread from it.
  M.AddPrism(0, sBark, Sides, 0, 0, 2.4f, 4.2f, 0.13f, 0.13f, 0.05f, 0.05f);
  const struct { TVector3f Centre, Axis; } Branches[] = {{{0.5f, 3.0f, 0}, {0.6f, 0.45f, 0}},
                                                         {{-0.45f, 3.3f, 0.2f}, {-0.5f, 0.5f, 0.2f}},
                                                         {{0.1f, 3.6f, -0.5f}, {0.1f, 0.5f, -0.55f}},
                                                         {{-0.1f, 2.8f, 0.5f}, {-0.1f, 0.4f, 0.55f}}};
  for (const auto& B : Branches) {
    const TVector3f Along = B.Axis;
    const TVector3f Side = ArtMul(ArtNormalize(ArtCross(Along, {0, 0, 1})), 0.05f);
    const TVector3f Depth = ArtMul(ArtNormalize(ArtCross(Along, Side)), 0.05f);
    M.AddBox(0, sBark, B.Centre, Side, Along, Depth);
  }
  return M;
}

TArtMesh ArtConifer(Integer ADetail, bool ASnow)
{
  TArtMesh M;
  const Integer Sides = ADetail ? 5 : 9;
  M.AddPrism(0, sBark, ADetail ? 4 : 6, 0, 0, 0, 1.4f, 0.18f, 0.18f, 0.12f, 0.12f);
  const struct { Single Y0, Y1, R; } Tiers[] = {{1.0f, 3.0f, 1.5f}, {2.2f, 4.2f, 1.15f}, {3.4f, 5.4f, 0.8f}};
  for (const auto& T : Tiers) {
    M.AddPrism(0, sNeedles, Sides, 0, 0, T.Y0, T.Y1, T.R, T.R, 0.02f, 0.02f);
    if (ASnow)
      M.AddPrism(0, sSnow, Sides, 0, 0, T.Y0 + (T.Y1 - T.Y0) * 0.45f, T.Y1 + 0.05f, T.R * 0.6f, T.R * 0.6f, 0.02f, 0.02f);
  }
  return M;
}

// ---- buildings: walls on a footprint, a ridged roof ----

// A triangle of wall at x = AX from the wall top AH up to the ridge ARoof higher, AHalfD each side.
void ArtGable(TArtMesh& M, Integer ASurface, Single AX, Single AHalfD, Single AH, Single ARoof)
{
  const Integer Base = Integer(M.Positions.size());
  for (const Single DX : {-0.04f, 0.04f})
    for (const TVector3f& P : {TVector3f{0, AH, -AHalfD}, TVector3f{0, AH, AHalfD}, TVector3f{0, AH + ARoof, 0}})
      M.Positions.push_back({AX + DX, P.Y, P.Z});
  M.Bones.resize(M.Positions.size(), 0);
  M.Swatches.resize(M.Positions.size(), ASurface);
  // Both faces, each counter-clockwise from its own side.
  M.Triangles.insert(M.Triangles.end(), {Base, Base + 1, Base + 2, Base + 3, Base + 5, Base + 4});
}

// Walls of AW x AD about the origin from the ground up to AH, a gable roof along x of height ARoof
// reaching AEave beyond the walls, a door in the front (+z).
void ArtHouse(TArtMesh& M, Single AW, Single AD, Single AH, Single ARoof, Integer AWall, Integer ARoofSurface, bool AFrame)
{
  M.AddBox(0, AWall, {0, AH / 2, 0}, {AW / 2, 0, 0}, {0, AH / 2, 0}, {0, 0, AD / 2});
  M.AddBox(0, sDoor, {0, 0.55f, AD / 2 + 0.02f}, {0.3f, 0, 0}, {0, 0.55f, 0}, {0, 0, 0.03f});
  if (AFrame) {
    // Timber framing: corner posts and a beam under the roof.
    for (const Single X : {-AW / 2, AW / 2})
      for (const Single Z : {-AD / 2, AD / 2})
        M.AddBox(0, sTimber, {X, AH / 2, Z}, {0.08f, 0, 0}, {0, AH / 2, 0}, {0, 0, 0.08f});
    for (const Single Z : {-AD / 2 - 0.02f, AD / 2 + 0.02f})
      M.AddBox(0, sTimber, {0, AH - 0.08f, Z}, {AW / 2, 0, 0}, {0, 0.08f, 0}, {0, 0, 0.04f});
  }
  // The roof: two slabs from the ridge down past the walls, the gables filled with the wall.
  const Single Eave = 0.3f, HalfD = AD / 2 + Eave, Drop = ARoof * Eave / (AD / 2);
  const Single Slope = std::sqrt(HalfD * HalfD + (ARoof + Drop) * (ARoof + Drop));
  for (const Single S : {-1.0f, 1.0f}) {
    const TVector3f Along = ArtMul(ArtNormalize({0, -(ARoof + Drop), S * HalfD}), Slope / 2);
    const TVector3f Thick = ArtMul(ArtNormalize(ArtCross({S, 0, 0}, Along)), 0.06f);
    M.AddBox(0, ARoofSurface, {0, AH + (ARoof - Drop) / 2, S * HalfD / 2}, {AW / 2 + Eave, 0, 0}, Along, Thick);
  }
  for (const Single X : {-AW / 2, AW / 2})
    ArtGable(M, AWall, X, AD / 2, AH, ARoof);
}

void ArtTower(TArtMesh& M, Single AR, Single AH, Integer AWall, Integer ARoofSurface, Integer ABanner)
{
  M.AddPrism(0, AWall, 8, 0, 0, 0, AH, AR, AR, AR * 0.9f, AR * 0.9f);
  M.AddPrism(0, AWall, 8, 0, 0, AH, AH + 0.5f, AR * 1.15f, AR * 1.15f, AR * 1.15f, AR * 1.15f);
  M.AddPrism(0, ARoofSurface, 8, 0, 0, AH + 0.5f, AH + 0.5f + AR * 1.8f, AR * 1.3f, AR * 1.3f, 0.02f, 0.02f);
  M.AddBox(0, sDoor, {0, 0.6f, AR * 0.98f}, {0.3f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.05f});
  M.AddBox(0, sTimber, {0, AH + 0.5f + AR * 1.8f + 0.6f, 0}, {0.03f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.03f});
  M.AddBox(0, ABanner, {0.3f, AH + 0.5f + AR * 1.8f + 0.9f, 0}, {0.27f, 0, 0}, {0, 0.18f, 0}, {0, 0, 0.01f});
}

// A straight piece of castle wall along x of ALength, with a walk and merlons on top.
void ArtWall(TArtMesh& M, Single ALength)
{
  constexpr Single H = 3, T = 1;
  M.AddBox(0, sStone, {0, H / 2, 0}, {ALength / 2, 0, 0}, {0, H / 2, 0}, {0, 0, T / 2});
  const Integer Merlons = Integer(ALength / 0.8f);
  for (Integer I = 0; I < Merlons; I += 2) {
    const Single X = -ALength / 2 + (Single(I) + 0.5f) * ALength / Single(Merlons);
    for (const Single Z : {-T / 2 + 0.12f, T / 2 - 0.12f})
      M.AddBox(0, sStone, {X, H + 0.3f, Z}, {ALength / Single(Merlons) / 2, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.12f});
  }
}

}  // namespace

const std::vector<TArtSurface>& ArtSurfaces(const String& AKind)
{
  return AKind == "trees" ? ArtTreeSurfaces() : ArtBuildingSurfaces();
}

std::vector<TArtModel> ArtTreeModels()
{
  return {{"broadleaf", "trees", ArtBroadleaf(0, sLeaves)},
          {"broadleaf_far", "trees", ArtBroadleaf(1, sLeaves)},
          {"broadleaf_autumn", "trees", ArtBroadleaf(0, sLeavesAutumn)},
          {"broadleaf_bare", "trees", ArtBroadleaf(0, -1)},
          {"conifer", "trees", ArtConifer(0, false)},
          {"conifer_far", "trees", ArtConifer(1, false)},
          {"conifer_snow", "trees", ArtConifer(0, true)}};
}

std::vector<TArtModel> ArtBuildingModels()
{
  std::vector<TArtModel> Out;
  // Kingdom: timber-framed plaster under red tiles; Wilds: log walls under thatch.
  const struct { const char* Race; Integer Wall, Roof, Banner; bool Frame; } Races[] = {
      {"kingdom", sPlaster, sRoofTiles, sBanner, true}, {"wilds", sLogs, sThatch, sBannerWild, false}};
  for (const auto& R : Races) {
    const String Race = R.Race;
    TArtModel House{"house_" + Race, "buildings", {}};
    ArtHouse(House.Mesh, 3.2f, 2.6f, 2.0f, 1.4f, R.Wall, R.Roof, R.Frame);
    TArtModel Barracks{"barracks_" + Race, "buildings", {}};
    ArtHouse(Barracks.Mesh, 6.0f, 3.4f, 2.6f, 1.6f, R.Wall, R.Roof, R.Frame);
    Barracks.Mesh.AddBox(0, R.Banner, {1.6f, 1.9f, 1.72f}, {0.3f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.02f});
    Barracks.Mesh.AddBox(0, R.Banner, {-1.6f, 1.9f, 1.72f}, {0.3f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.02f});
    TArtModel Tower{"tower_" + Race, "buildings", {}};
    ArtTower(Tower.Mesh, 1.2f, 6.0f, Race == "kingdom" ? sStone : sLogs, R.Roof, R.Banner);
    Out.push_back(std::move(House));
    Out.push_back(std::move(Barracks));
    Out.push_back(std::move(Tower));
  }
  TArtModel Wall{"wall_straight", "buildings", {}};
  ArtWall(Wall.Mesh, 4);
  TArtModel Corner{"wall_tower", "buildings", {}};
  Corner.Mesh.AddPrism(0, sStone, 8, 0, 0, 0, 4.2f, 1.1f, 1.1f, 1.0f, 1.0f);
  for (Integer K = 0; K < 8; K += 2) {
    const Single A = 6.2831853f * (Single(K) + 0.5f) / 8;
    Corner.Mesh.AddBox(0, sStone, {0.9f * std::cos(A), 4.5f, -0.9f * std::sin(A)}, {0.2f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.2f});
  }
  Out.push_back(std::move(Wall));
  Out.push_back(std::move(Corner));
  return Out;
}

String ArtModelObj(const TArtModel& AModel)
{
  const TArtMesh& M = AModel.Mesh;
  const TArtAtlasLayout Atlas = ArtAtlasLayout(AModel.Kind);
  const size_t Triangles = M.Triangles.size() / 3;
  auto Corner = [&](size_t AT, size_t AK) { return M.Positions[size_t(M.Triangles[AT * 3 + AK])]; };
  std::vector<TVector3f> FaceNormals(Triangles);
  std::vector<std::vector<size_t>> AtVertex(M.Positions.size());
  for (size_t T = 0; T < Triangles; ++T) {
    FaceNormals[T] = ArtNormalize(ArtCross(ArtSub(Corner(T, 1), Corner(T, 0)), ArtSub(Corner(T, 2), Corner(T, 0))));
    for (size_t K = 0; K < 3; ++K)
      AtVertex[size_t(M.Triangles[T * 3 + K])].push_back(T);
  }
  // Every corner is a vertex of its own, with its own texture point and normal: the pooled drawing
  // looks texture points and normals up by vertex. A corner's normal smooths over the faces at its
  // vertex that turn less than about 50 degrees from its own, so boxes keep their edges.
  String Out = "# " + AModel.Name + ": made by art-gen\nmtllib " + AModel.Kind + ".mtl\n";
  String Points, Coords, Normals;
  char Line[96];
  for (size_t T = 0; T < Triangles; ++T) {
    const TVector3f& N = FaceNormals[T];
    const Single AX = std::abs(N.X), AY = std::abs(N.Y), AZ = std::abs(N.Z);
    // On the plane the face turns to most, half a repeat a unit, moved by whole repeats into the
    // surface's cell (squeezed into it when the triangle is wider).
    Single U[3], V[3];
    for (size_t K = 0; K < 3; ++K) {
      const TVector3f P = Corner(T, K);
      U[K] = 0.5f * (AY >= AX && AY >= AZ ? P.X : AX >= AZ ? P.Z : P.X);
      V[K] = 0.5f * (AY >= AX && AY >= AZ ? P.Z : P.Y);
    }
    const Single U0 = std::floor(std::min({U[0], U[1], U[2]})), V0 = std::floor(std::min({V[0], V[1], V[2]}));
    const Single Span = std::max(std::max({U[0], U[1], U[2]}) - U0, std::max({V[0], V[1], V[2]}) - V0);
    const Single Squeeze = Span > cArtCellTiles ? Single(cArtCellTiles) / Span : 1.0f;
    const Integer Cell = M.Swatches[size_t(M.Triangles[T * 3])];
    const Single CellX = Single(Cell % Atlas.Columns * cArtCellSide + cArtBorder);
    const Single CellY = Single(Cell / Atlas.Columns * cArtCellSide + cArtBorder);
    for (size_t K = 0; K < 3; ++K) {
      const TVector3f P = Corner(T, K);
      std::snprintf(Line, sizeof Line, "v %.4f %.4f %.4f\n", Double(P.X), Double(P.Y), Double(P.Z));
      Points += Line;
      // Pixels from the atlas' top left; texture points count v up from its bottom.
      const Single PX = CellX + (U[K] - U0) * Squeeze * cArtTile, PY = CellY + (V[K] - V0) * Squeeze * cArtTile;
      std::snprintf(Line, sizeof Line, "vt %.5f %.5f\n", Double(PX / Single(Atlas.Width())),
                    Double(1 - PY / Single(Atlas.Height())));
      Coords += Line;
      TVector3f Sum{0, 0, 0};
      for (const size_t Other : AtVertex[size_t(M.Triangles[T * 3 + K])])
        if (ArtDot(FaceNormals[Other], N) > 0.64f)
          Sum = ArtAdd(Sum, FaceNormals[Other]);
      const TVector3f S = ArtNormalize(Sum);
      std::snprintf(Line, sizeof Line, "vn %.4f %.4f %.4f\n", Double(S.X), Double(S.Y), Double(S.Z));
      Normals += Line;
    }
  }
  // The material first: a group named before it would stay empty as face group 0.
  Out += Points + Coords + Normals + "usemtl " + AModel.Kind + "\ng " + AModel.Name + "\n";
  for (size_t T = 0; T < Triangles; ++T) {
    const Integer C = Integer(T) * 3 + 1;
    std::snprintf(Line, sizeof Line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", C, C, C, C + 1, C + 1, C + 1, C + 2, C + 2, C + 2);
    Out += Line;
  }
  return Out;
}

namespace {

String ArtMaterialFile(const String& AKind)
{
  return "# The material of the " + AKind + ": made by art-gen\nnewmtl " + AKind +
         "\n\tKa 0.3 0.3 0.3\n\tKd 1 1 1\n\tillum 1\n\tmap_Kd " + AKind + "_atlas.jpg\n";
}

std::vector<TArtFile> ArtModelFiles(const String& AKind, const std::vector<TArtModel>& AModels)
{
  std::vector<TArtFile> Files;
  for (const TArtModel& M : AModels)
    Files.push_back({"models/" + M.Name + ".obj", ArtModelObj(M)});
  Files.push_back({"models/" + AKind + ".mtl", ArtMaterialFile(AKind)});
  Files.push_back({"models/" + AKind + "_atlas.jpg", ArtAtlasJpeg(AKind)});
  return Files;
}

// A model's actor: its looks (a tree's summer, autumn and winter) as variants, each a near and a far
// level, an imposter beyond; a look of one level draws it up to the imposter. The space partition
// draws its objects through their pools only, so the levels are mesh-pooled from the foot up.
String ArtModelActor(const std::vector<std::pair<String, std::vector<String>>>& AVariants)
{
  String Out = "section.begin\n";
  for (const char* Line : {"Direction.X = 0", "Direction.Y = 0", "Direction.Z = 1", "Up.X = 0", "Up.Y = 1", "Up.Z = 0",
                           "Interval = 100", "DistanceMax = 400", "MeshPooled = True", "MeshPoolMinDist = 0",
                           "MeshPoolMaxDist = 250", "UseMeshMaterials = True"})
    Out += String("   ") + Line + "\n";
  for (size_t V = 0; V < AVariants.size(); ++V) {
    const String Item = Format("   ActorList.Items.%d.", Integer(V));
    Out += Item + "Name = " + AVariants[V].first + "\n";
    const auto& Files = AVariants[V].second;
    for (size_t L = 0; L < Files.size(); ++L) {
      const String Level = Item + Format("LODList.Items.%d.", Integer(L));
      Out += Level + Format("DistanceMin = %d\n", L == 0 ? 0 : 60);
      Out += Level + Format("DistanceMax = %d\n", L == 0 && Files.size() > 1 ? 60 : 250);
      Out += Level + "FrameInterpolation = afpNone\n";
      Out += Level + "MeshObjects.LoadFromFile = .\\data\\models\\" + Files[L] + ".obj\n";
    }
    for (const char* Line : {"ImposterBuilder.Impostored = True", "ImposterBuilder.SampleSize = 64",
                             "ImposterBuilder.Samples = 8", "ImposterBuilder.MinDistance = 250"})
      Out += Item + Line + "\n";
  }
  return Out + "section.end\n";
}

}  // namespace

std::vector<TArtFile> ArtTreeFiles()
{
  std::vector<TArtFile> Files = ArtModelFiles("trees", ArtTreeModels());
  for (const TArtSeasonAtlas& A : ArtTreeSeasonAtlases())
    Files.push_back({String("models/") + A.Image, ArtAtlasJpeg("trees", A.Swaps)});
  Files.push_back({"actors/broadleaf.actor",
                   ArtModelActor({{"Summer", {"broadleaf", "broadleaf_far"}},
                                              {"Autumn", {"broadleaf_autumn", "broadleaf_far"}},
                                              {"Winter", {"broadleaf_bare"}}})});
  Files.push_back({"actors/conifer.actor", ArtModelActor({{"Summer", {"conifer", "conifer_far"}},
                                                                    {"Winter", {"conifer_snow", "conifer_far"}}})});
  return Files;
}

// Every building stands as an actor of its own name (the wall pieces are the wall constructor's).
std::vector<TArtFile> ArtBuildingFiles()
{
  const std::vector<TArtModel> Models = ArtBuildingModels();
  std::vector<TArtFile> Files = ArtModelFiles("buildings", Models);
  for (const TArtModel& M : Models)
    if (M.Name.rfind("wall_", 0) != 0)
      Files.push_back({"actors/" + M.Name + ".actor", ArtModelActor({{"Summer", {M.Name}}})});
  return Files;
}

// The material library the objects' actors draw in when pooled: the atlas of each kind of still
// model and each soldier's texture, lit.
TArtFile ArtObjectMaterials()
{
  std::vector<std::pair<String, String>> Materials = {{"trees", "trees_atlas.jpg"}, {"buildings", "buildings_atlas.jpg"}};
  for (const TArtSeasonAtlas& A : ArtTreeSeasonAtlases())
    Materials.push_back({A.Material, A.Image});
  for (const TArtSoldier& S : ArtSoldiers())
    Materials.push_back({S.Name, String(S.Name) + ".tga"});
  String Out;
  for (const auto& [Name, Image] : Materials)
    Out += "section.begin\r\n   Material : struct.begin\r\n      Name = " + Name +
           "\r\n      Tag = 0\r\n      Shader = [nil]\r\n      Texture2Name = [nil]\r\n      BlendingMode = bmOpaque\r\n"
           "      Texture : struct.begin\r\n         disabled = False\r\n         image = .\\data\\models\\" + Image +
           "\r\n         texturemode = tmModulate\r\n      struct.end\r\n   struct.end\r\nsection.end\r\n";
  return {"materials/objects.mli", Out};
}
