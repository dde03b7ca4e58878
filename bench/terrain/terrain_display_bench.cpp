// The terrain on screen on a headless Mesa context: one frame of a 512 x 512 map (the height field's
// sector lists, the horizon pass and the eight border regions) against the same number of triangles
// drawn from one plain vertex array; and the map-load stage that builds every sector of a 256, 512
// and 1024 map against filling the same vertex arrays (heights, normals, texture points) in a plain
// loop, and against writing the bytes a build writes (its quads and textured triangles) in a plain
// loop. The counters give the triangles of a frame and the vertices built.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/random.h"

namespace {

constexpr Integer cViewSide = 256;

// The pixels of the view that are not the black background: both frames must draw what they time.
Double DrawnPixels(TQVRMemoryViewer& AViewer)
{
  const std::unique_ptr<TBitmap> Picture = AViewer.Buffer()->CaptureBitmap();
  Integer Count = 0;
  for (Integer Y = 0; Picture && Y < Picture->Height(); ++Y)
    for (Integer X = 0; X < Picture->Width(); ++X) {
      const Byte* P = Picture->ScanLine(Y) + Picture->BytesPerPixel() * X;
      Count += P[0] != 0 || P[1] != 0 || P[2] != 0 ? 1 : 0;
    }
  return Double(Count);
}

// A map of four untextured tile materials in stripes, with random relief and borders, looked at
// from above so that the whole map and its borders are in view.
struct TBenchTerrainScene
{
  explicit TBenchTerrainScene(Integer ASide) : Terrain(Scene.ObjectRoot()), Set(&Tiles[0], nullptr)
  {
    Viewer.SetWidth(cViewSide);
    Viewer.SetHeight(cViewSide);
    Viewer.EnsureContext();
    const TVector4f Colours[4] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.7f, 0.2f, 1}, {0.2f, 0.3f, 0.8f, 1}, {0.7f, 0.7f, 0.3f, 1}};
    for (Integer I = 0; I < 4; ++I) {
      TQVRLibMaterial* M = Library.Materials()->Add();
      M->SetName("tile" + std::to_string(I));
      M->Material()->FrontProperties()->Diffuse()->SetColor(Colours[I]);
      Tiles[I].MaterialIndex = I;
      Tiles[I].TileScheme = tsSingle;
      Set.AddEntry(&Tiles[I], nullptr);
    }
    Horizon = Scene.ObjectRoot()->AddNewChild<TXHorizonRender>();
    Scene.ObjectRoot()->AppendChild(&Terrain);
    Horizon->SetTerrain(&Terrain);
    Horizon->SetRenderTree(Scene.ObjectRoot());
    Terrain.SetSize(ASide, ASide);
    Terrain.SetTerrainSet(&Set);
    Terrain.HeightField()->SetMaterialLibrary(&Library);
    TRandSeedKeeper Keep;
    SetPinnedRandomSeed(5);
    Terrain.RegenerateHeights();
    TXTerrainData& D = *Terrain.TerrainData();
    for (Integer X = 0; X < ASide; ++X)
      for (Integer Y = 0; Y < ASide; ++Y) {
        const Byte T = Byte((X / 24 + Y / 40) % 4), U = Byte((T + (X % 3 == 0 ? 1 : 0)) % 4);
        D.SetCellTiles(X, Y, TXTileRecord{{T, U, T, T}, Byte(X * 7 + Y)});
      }
    Terrain.UpdateAll();
    Horizon->SetWholeMapFootprints();
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrthogonal);
    Camera->Position()->SetPoint(0, 40, 0);
    Camera->Direction()->SetVector(0, -1, 0);
    Camera->Up()->SetVector(0, 0, -1);
    Camera->SetFocalLength(100 / Horizon->GetExtentX());
    Camera->SetDepthOfView(400);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
  }
  ~TBenchTerrainScene() { Horizon->SetTerrain(nullptr); }

  TQVRMemoryViewer Viewer{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TXTileBlock Tiles[4];
  TXTerrain Terrain;
  TXTerrainSet Set;
  TXHorizonRender* Horizon = nullptr;
  TQVRCamera* Camera = nullptr;
};

// Argument 1: with the horizon pass and the borders (1) or the map alone (0).
void BM_TerrainFrame(benchmark::State& AState)
{
  TBenchTerrainScene S(Integer(AState.range(0)));
  S.Horizon->SetEnabled(AState.range(1) != 0);
  // Builds the sectors, the border lists and their textures (a new texture is drawn on two frames).
  S.Viewer.Render();
  S.Viewer.Render();
  for (auto _ : AState)
    S.Viewer.Render();
  const TXHeightField& HF = *S.Terrain.HeightField();
  AState.counters["triangles"] = Double(HF.TrianglesDrawn + (AState.range(1) ? TerrainBordersPolyCount : 0));
  AState.counters["list_calls"] = Double(HF.ListCalls);
  AState.counters["pixels"] = DrawnPixels(S.Viewer);
}
BENCHMARK(BM_TerrainFrame)->Args({512, 1})->Args({512, 0})->Unit(benchmark::kMillisecond);

// The same triangles as the terrain frame, as one client vertex array of positions and normals
// under one material, over the same view.
void BM_PlainVertexArrayFrame(benchmark::State& AState)
{
  const Integer Side = Integer(AState.range(0));
  Integer Triangles = 0;
  {
    TBenchTerrainScene S(Side);
    S.Horizon->SetEnabled(true);
    S.Viewer.Render();
    Triangles = S.Terrain.HeightField()->TrianglesDrawn + TerrainBordersPolyCount;
  }
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(cViewSide);
  Viewer.SetHeight(cViewSide);
  TQVRScene Scene(nullptr);
  // A grid of quads over the map, two triangles each, until the count is reached. Wound
  // counter-clockwise as the camera sees them (x right, -z up), so that they are drawn and not culled
  // as back faces, as the terrain's triangles are.
  std::vector<Single> Vertices;
  const Integer Across = std::max(1, Integer(std::sqrt(Double(Triangles) / 2)));
  for (Integer T = 0; T < Triangles; T += 2) {
    const Single X = Single(T / 2 % Across) - Single(Across) / 2, Z = Single(T / 2 / Across) - Single(Across) / 2;
    const Single Quad[6][2] = {{X, Z}, {X + 1, Z + 1}, {X + 1, Z}, {X, Z}, {X, Z + 1}, {X + 1, Z + 1}};
    for (const auto& P : Quad)
      Vertices.insert(Vertices.end(), {P[0], std::sin(P[0] * 0.1f) * std::cos(P[1] * 0.1f), P[1], 0, 1, 0});
  }
  auto* Draw = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  Draw->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo&) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(Single), Vertices.data());
    glNormalPointer(GL_FLOAT, 6 * sizeof(Single), Vertices.data() + 3);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(Vertices.size() / 6));
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  };
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->SetCameraStyle(csOrthogonal);
  Camera->Position()->SetPoint(0, 40, 0);
  Camera->Direction()->SetVector(0, -1, 0);
  Camera->Up()->SetVector(0, 0, -1);
  Camera->SetFocalLength(100 / Single(Across));
  Camera->SetDepthOfView(400);
  Viewer.SetCamera(Camera);
  Viewer.Render();
  for (auto _ : AState)
    Viewer.Render();
  AState.counters["triangles"] = Double(Triangles);
  AState.counters["pixels"] = DrawnPixels(Viewer);
}
BENCHMARK(BM_PlainVertexArrayFrame)->Arg(512)->Unit(benchmark::kMillisecond);

// Every sector of the map built anew, as a map load does after reading the terrain.
void BM_BuildAllSectors(benchmark::State& AState)
{
  TBenchTerrainScene S(Integer(AState.range(0)));
  TXHeightField& HF = *S.Terrain.HeightField();
  TQVRContext* Context = S.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  for (auto _ : AState) {
    HF.InvalidateAll();
    HF.BuildAllSectors();
  }
  Context->Leave();
  const Double Vertices = Double(AState.range(0) + 1) * Double(AState.range(0) + 1);
  AState.counters["vertices"] = benchmark::Counter(Vertices, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildAllSectors)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same vertex arrays filled in a plain loop: each vertex's height from the terrain data, its
// normal from its neighbours and its texture point.
struct TPlainVertex { Single X, Y, Z, NX, NY, NZ, S, T; };

// The heights of the plain fills: random relief of an ASide x ASide map.
void MakePlainHeights(TXTerrainData& AData, Integer ASide)
{
  AData.SetSize(ASide, ASide);
  TRandSeedKeeper Keep;
  SetPinnedRandomSeed(5);
  AData.RegenerateHeights();
}

// The grid of (ASide + 1)^2 vertices, row by row.
void FillPlainGrid(const TXTerrainData& AData, Integer ASide, std::vector<TPlainVertex>& AGrid)
{
  for (Integer I = 0; I <= ASide; ++I)
    for (Integer J = 0; J <= ASide; ++J) {
      const Single H = AData.GetVertexHeight(I, J);
      const Single DX = AData.GetVertexHeight(I + 1, J) - AData.GetVertexHeight(I - 1, J);
      const Single DY = AData.GetVertexHeight(I, J + 1) - AData.GetVertexHeight(I, J - 1);
      const Single L = 1 / std::sqrt(DX * DX + DY * DY + 4);
      AGrid[size_t(I) * size_t(ASide + 1) + size_t(J)] = {
          Single(I - ASide / 2), Single(J - ASide / 2), H, -DX * L, -DY * L, 2 * L,
          Single(I) / Single(ASide), Single(J) / Single(ASide)};
    }
}

void BM_PlainVertexFill(benchmark::State& AState)
{
  const Integer Side = Integer(AState.range(0));
  TXTerrainData D;
  MakePlainHeights(D, Side);
  std::vector<TPlainVertex> Vertices(size_t(Side + 1) * size_t(Side + 1));
  for (auto _ : AState) {
    FillPlainGrid(D, Side, Vertices);
    benchmark::DoNotOptimize(Vertices.data());
    benchmark::ClobberMemory();
  }
  AState.counters["vertices"] =
      benchmark::Counter(Double(Vertices.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainVertexFill)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// What a build writes, in a plain loop: the grid of vertices as BM_PlainVertexFill makes it, copied
// into as many quads (four vertices of position, normal and texture point) as the sectors' face groups
// hold and into three vertices for each of their textured triangles. No tile layers and no GL: the
// bytes alone.
void BM_PlainQuadFill(benchmark::State& AState)
{
  const Integer Side = Integer(AState.range(0));
  size_t Quads = 0, TexturedVertices = 0;
  {
    TBenchTerrainScene S(Side);
    TXHeightField& HF = *S.Terrain.HeightField();
    TQVRContext* Context = S.Viewer.Buffer()->RenderingContext();
    Context->Enter();
    HF.BuildAllSectors();
    Context->Leave();
    for (Integer I = 0; I < HF.SectorRows(); ++I)
      for (Integer J = 0; J < HF.SectorCols(); ++J) {
        Quads += size_t(HF.SectorFaceTriangles(I, J) / 2);
        TexturedVertices += size_t(3 * HF.SectorTexturedTriangles(I, J));
      }
  }
  TXTerrainData D;
  MakePlainHeights(D, Side);
  const size_t Pitch = size_t(Side + 1);
  std::vector<TPlainVertex> Grid(Pitch * Pitch), Vertices(4 * Quads + TexturedVertices);
  for (auto _ : AState) {
    FillPlainGrid(D, Side, Grid);
    // The cells in turn, again from the first once every cell has its quad, as layers pile up.
    TPlainVertex* Out = Vertices.data();
    for (size_t Q = 0; Q < Quads; ++Q) {
      const size_t Cell = Q % size_t(Side * Side), At = Cell / size_t(Side) * Pitch + Cell % size_t(Side);
      *Out++ = Grid[At + 1], *Out++ = Grid[At + Pitch + 1], *Out++ = Grid[At + Pitch], *Out++ = Grid[At];
    }
    for (size_t V = 0; V < TexturedVertices; ++V)
      *Out++ = Grid[V / 3 % Grid.size()];
    benchmark::DoNotOptimize(Vertices.data());
    benchmark::ClobberMemory();
  }
  AState.counters["quads"] = Double(Quads);
  AState.counters["bytes"] = Double(Vertices.size() * sizeof(TPlainVertex));
}
BENCHMARK(BM_PlainQuadFill)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace


