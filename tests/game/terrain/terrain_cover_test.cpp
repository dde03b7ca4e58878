// The ground cover: the cover file read into meshes and cover objects, and the cover pass on a
// headless frame, counted by its instances.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/feedback.h"
#include "test_support.h"

namespace {

void WriteText(const std::filesystem::path& APath, const std::string& AText)
{
  std::ofstream(APath, std::ios::binary) << AText;
}

std::string Node(const std::string& AName, const std::string& ABody)
{
  return AName + " : struct.begin\n" + ABody + "struct.end\n";
}

// Two crossed upright quads, z up: four triangles.
const char* const cTuft =
    "v -0.5 0 0\nv 0.5 0 0\nv 0.5 0 1\nv -0.5 0 1\n"
    "v 0 -0.5 0\nv 0 0.5 0\nv 0 0.5 1\nv 0 -0.5 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\nvn 1 0 0\n"
    "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/1/2 6/2/2 7/3/2\nf 5/1/2 7/3/2 8/4/2\n";

// A cover file: one tuft mesh with the level files AFiles, and on tile material 0 the cover
// objects AObjects.
std::string CoverFile(const std::string& AFiles, const std::string& AObjects, const std::string& AExtra = "")
{
  const std::string Mesh = Node("tuft", "DMax = 1000\n" + Node("Files", AFiles) + Node("Up", "X = 0\nY = 1\nZ = 0\nW = 0\n"));
  return "section.begin\n" + Node("meshes", Mesh) + Node("tiles", Node("t0", Node("objects", AObjects))) +
         "DepthMax = 1000\n" + AExtra + "section.end\n";
}

std::string CoverObject(const std::string& AKeys, const std::string& AName = "o")
{
  return Node(AName, AKeys + Node("meshIndices", "m = 0\n") + Node("materialIndices", "m = 0\n"));
}

TEST(TXCoverManager, ReadsMeshesLevelsAndCoverObjects)
{
  RegisterModelFileFormats();
  TTempFolder Folder;
  const std::string Tuft = (Folder.Path() / "tuft.obj").string();
  WriteText(Tuft, cTuft);
  const std::string Levels = Node("l0", "DMin = 0\nDMax = 10\nfile = " + Tuft + "\n") +
                             Node("l1", "DMin = 10\nDMax = 50\nfile = " + (Folder.Path() / "missing.obj").string() + "\n") +
                             Node("l2", "DMin = 30\nfile = " + Tuft + "\n");
  const std::string Objects =
      Node("o", "MaxFreq = 0.5\nDepth = 40\nSeason = 2\nNumCells = 3\n" + Node("meshIndices", "a = 0\nb = x\n") +
                    Node("meshFreqs", "a = 0\nb = 0\n") + Node("materialIndices", "a = 0\n")) +
      Node("p", "");
  WriteText(Folder.Path() / "cover.cfg", CoverFile(Levels, Objects, "AdvanceMode = True\nTwoSideLightLerp = True\n"));
  TXCoverManager M;
  EXPECT_FALSE(M.LoadFromFile((Folder.Path() / "none.cfg").string()));
  EXPECT_EQ(M.Meshes()->Count(), 0);
  ASSERT_TRUE(M.LoadFromFile((Folder.Path() / "cover.cfg").string()));
  EXPECT_TRUE(M.AdvanceMode);
  EXPECT_TRUE(M.TwoSideLightLerp);
  EXPECT_EQ(M.DepthMax2, 1000.0f * 1000.0f);
  ASSERT_EQ(M.Meshes()->Count(), 1);
  TXCoverMesh* Mesh = M.Meshes()->Get(0);
  EXPECT_EQ(Mesh->OwnerLibrary(), M.Meshes());
  EXPECT_FALSE(Mesh->Visible());
  ASSERT_EQ(Mesh->LODs.size(), 3u);
  // The missing level file leaves its level without a mesh object: the later one moves down.
  EXPECT_EQ(Mesh->MeshObjects().Count(), 2);
  EXPECT_EQ(Mesh->MeshObjects().GetMeshObject(0)->TriangleCount(), 4);
  EXPECT_EQ(Mesh->LODs[2].Index, 2);
  EXPECT_EQ(Mesh->FadeMaxScale.Z, 2.0f);
  EXPECT_EQ(Mesh->FadePower, 2.0f);
  struct TCase { Single D2; Integer Level; };
  for (const TCase C : {TCase{0, 0}, TCase{99, 0}, TCase{100, 1}, TCase{899, 1}, TCase{900, 2}, TCase{1e9f, 2}})
    EXPECT_EQ(Mesh->SelectLOD(C.D2), C.Level) << C.D2;
  ASSERT_EQ(M.Tiles()->Count(), 1);
  ASSERT_EQ(M.Tiles()->Get(0)->Count(), 2);
  const TXCoverObj& O = *M.Tiles()->Get(0)->Get(0);
  EXPECT_EQ(O.MaxFreq, 0.5f);
  EXPECT_EQ(O.Season, 2);
  EXPECT_EQ(O.NumCells, 3);
  EXPECT_EQ(O.LerpPower, 1.0f);
  EXPECT_EQ(O.Rand, 1.0f);
  EXPECT_EQ(O.MeshIndices, (std::vector<Integer>{0, -1}));  // not a number reads as -1
  EXPECT_EQ(O.MeshFreqSum, 1.0f);                          // a zero sum reads as 1
  EXPECT_TRUE(M.Tiles()->Get(0)->Get(1)->MeshIndices.empty());
  // The file is kept as a tree, and clearing empties everything.
  EXPECT_EQ(M.Count(), 5);
  M.Clear();
  EXPECT_EQ(M.Meshes()->Count(), 0);
  EXPECT_EQ(M.Tiles()->Count(), 0);
  EXPECT_EQ(M.Root(), nullptr);
  // Without levels there is no level to select.
  TXCoverMesh* Bare = M.Meshes()->Add();
  EXPECT_EQ(Bare->SelectLOD(5), -1);
  // A file without the meshes and tiles nodes leaves both lists empty.
  WriteText(Folder.Path() / "bare.cfg", "section.begin\nDepthMax = 5\nsection.end\n");
  ASSERT_TRUE(M.LoadFromFile((Folder.Path() / "bare.cfg").string()));
  EXPECT_EQ(M.Meshes()->Count(), 0);
  EXPECT_EQ(M.Tiles()->Count(), 0);
}

// A flat 16 x 16 map of tile material 0 seen from 50 units above, its cover pass drawn over the
// whole map after the terrain.
class TCoverFrame : public ::testing::Test
{
protected:
  TCoverFrame() : Terrain(Scene.ObjectRoot()), Set(&Tile, nullptr)
  {
    RegisterModelFileFormats();
    Viewer.SetWidth(64);
    Viewer.SetHeight(64);
    Viewer.EnsureContext();
    Library.Materials()->Add()->SetName("ground");
    Tile.MaterialIndex = 0;
    Tile.TileScheme = tsSingle;
    Set.AddEntry(&Tile, nullptr);
    Scene.ObjectRoot()->AppendChild(&Terrain);
    Terrain.SetSize(16, 16);
    Terrain.SetTerrainSet(&Set);
    HF = Terrain.HeightField();
    HF->SetMaterialLibrary(&Library);
    HF->SetCoverManager(&Cover);
    HF->SetCoverEnabled(true);
    auto* Pass = new TQVRDirectOpenGL(nullptr);
    Scene.ObjectRoot()->AppendChild(Pass);
    Pass->OnRender = [this](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
      if (HF->IsCoverVisible())
        HF->DrawCover(ARci, {-8, 0, -8}, {7.99f, 0, 7.99f});
      Drawn.push_back(HF->IsCoverVisible() ? HF->CoverInstances : -1);
    };
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrthogonal);
    Camera->Position()->SetPoint(0, 50, 0);
    Camera->Direction()->SetVector(0, -1, 0);
    Camera->Up()->SetVector(0, 0, -1);
    Camera->SetDepthOfView(20000);
    Camera->SetFocalLength(100.0f / 48);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetLighting(false);
    WriteText(Folder.Path() / "tuft.obj", cTuft);
  }

  void Load(const std::string& AObjects, const std::string& AExtra = "")
  {
    const std::string Levels = Node("l0", "file = " + (Folder.Path() / "tuft.obj").string() + "\n");
    WriteText(Folder.Path() / "cover.cfg", CoverFile(Levels, AObjects, AExtra));
    ASSERT_TRUE(Cover.LoadFromFile((Folder.Path() / "cover.cfg").string()));
    ASSERT_EQ(Cover.Meshes()->Get(0)->MeshObjects().Count(), 1);
  }

  Integer Frame()
  {
    Viewer.Render();
    return Drawn.empty() ? -2 : Drawn.back();
  }

  TTempFolder Folder;
  TQVRMemoryViewer Viewer{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMaterialLibrary Library{nullptr};
  TXTileBlock Tile;
  TXTerrain Terrain;
  TXTerrainSet Set;
  TXCoverManager Cover;
  TXHeightField* HF = nullptr;
  TQVRCamera* Camera = nullptr;
  std::vector<Integer> Drawn;
};

// Spacing 2 everywhere: density 0.25, so one instance stands exactly in the cells whose
// 0.25 (h + i) has a fraction below 0.25: 57 of the 15 x 15 cells that have a tile (the first row
// and column answer no tile).
const std::string cQuarter = "MaxFreq = 2\nMinFreq = 2\nDepth = 500\n";

// The wind shader's phase of a waving corner is its vertex's index in the mesh object plus the
// instances emitted before: a vertex program hands texture unit 1 on as unit 0, which the GL's
// feedback reports.
TEST_F(TCoverFrame, AWavingCornerCarriesItsVertexIndexPlusTheInstancesBefore)
{
  TXCoverMesh* Mesh = Cover.Meshes()->Add();
  auto* Object = new TMeshObject(&Mesh->MeshObjects());
  for (const auto& P : {std::array<Single, 3>{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}}) {
    Object->PointList().Add(P[0], P[1], P[2]);
    Object->NormalList().Add(0, 0, 1);
    Object->CoordList().Add(0, 0, 0);
  }
  auto* Group = new TFGVertexIndexList(&Object->GroupList());
  for (Integer I : {2, 0, 1})
    Group->Add(I);
  Viewer.Buffer()->RenderingContext()->Enter();
  glDisable(GL_CULL_FACE);
  const std::string Program = "!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                              "MOV result.color, vertex.color;\nMOV result.texcoord[0], vertex.texcoord[1];\nEND\n";
  GLuint Id = 0;
  glGenProgramsARB(1, &Id);
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, Id);
  glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(Program.size()), Program.data());
  glEnable(GL_VERTEX_PROGRAM_ARB);
  const std::vector<TFeedbackPrimitive> Drawn = CaptureFeedback([&] {
    glBegin(GL_TRIANGLES);
    for (Integer K = 0; K < 2; ++K)
      Mesh->DrawInstanceWaving({0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
    glEnd();
  });
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDeleteProgramsARB(1, &Id);
  Viewer.Buffer()->RenderingContext()->Leave();
  std::vector<Integer> Phases;
  for (const TFeedbackPrimitive& P : Drawn)
    for (const TFeedbackVertex& V : P.Vertices)
      Phases.push_back(Integer(V.Tex[3]));
  EXPECT_EQ(Phases, (std::vector<Integer>{2, 0, 1, 3, 1, 2}));
  EXPECT_EQ(Cover.Meshes()->InstanceCount, 2);
}

TEST_F(TCoverFrame, SparseCoverStandsInAFixedQuarterOfTheCellsEveryFrame)
{
  Load(CoverObject(cQuarter));
  EXPECT_EQ(Frame(), 57);
  EXPECT_EQ(Frame(), 57);
  EXPECT_EQ(Cover.Meshes()->TriangleCount, 57 * 4);
  // Away beyond DepthMax and back.
  Camera->Position()->SetPoint(0, 1500, 0);
  EXPECT_EQ(Frame(), 0);
  Camera->Position()->SetPoint(0, 50, 0);
  EXPECT_EQ(Frame(), 57);
}

TEST_F(TCoverFrame, DepthsSeasonsAndTheSeasonSetDecide)
{
  // The object's own Depth stops it though DepthMax reaches farther.
  Load(CoverObject("MaxFreq = 2\nMinFreq = 2\nDepth = 40\n"));
  EXPECT_EQ(Frame(), 0);
  // DepthMax stops all cover though the object reaches farther.
  Load(CoverObject(cQuarter), "DepthMax = 40\n");
  EXPECT_EQ(Frame(), 0);
  // Only the cover of the season shown grows.
  Load(CoverObject(cQuarter + "Season = 2\n") + CoverObject(cQuarter + "Season = 2\n", "p"));
  EXPECT_EQ(Frame(), 0);
  HF->SetSeason(2);
  EXPECT_EQ(Frame(), 2 * 57);
  // A season set without cover hides it all.
  TXSeasonSet Winter;
  Winter.CoverDisabled = true;
  HF->SetSeasonSet(&Winter);
  EXPECT_EQ(Frame(), -1);
  HF->SetSeasonSet(nullptr);
  EXPECT_EQ(Frame(), 2 * 57);
}

TEST_F(TCoverFrame, SteepCellsStayBareAndAStepOfOneKeepsItsCover)
{
  // Density 4: four instances a cell, 900 on the flat map.
  Load(CoverObject("MaxFreq = 0.5\nMinFreq = 0.5\nDepth = 500\nRand = 0\n"));
  const Integer Flat = Frame();
  EXPECT_EQ(Flat, 15 * 15 * 4);
  TXTerrainData& D = *Terrain.TerrainData();
  for (Integer J = 0; J <= 16; ++J)
    D.SetVertexHeight(8, J, 1);
  EXPECT_EQ(Frame(), Flat);
  for (Integer J = 0; J <= 16; ++J)
    D.SetVertexHeight(8, J, 1.5f);
  const Integer Steep = Frame();
  EXPECT_LT(Steep, Flat);
  EXPECT_GE(Steep, Flat - 3 * 15 * 4);  // only instances beside the ridge lose theirs
}

TEST_F(TCoverFrame, MalformedObjectsGiveNoCoverAndDenseOnesAreBounded)
{
  struct TCase { const char* Keys; Integer Expected; const char* What; };
  const TCase Cases[] = {
      {"MaxFreq = 0\nMinFreq = 0\nDepth = 500\n", 0, "zero spacing"},
      {"MaxFreq = -1\nMinFreq = -1\nDepth = 500\n", 15 * 15, "negative spacing: its square, one a cell"},
      {"MaxFreq = 2\nMinFreq = 2\nDepth = 0\n", 0, "zero depth"},
      {"MaxFreq = 0.0001\nMinFreq = 0.0001\nDepth = 500\n", 15 * 15 * 256, "at most 256 a cell"},
  };
  for (const TCase& C : Cases) {
    Load(CoverObject(C.Keys));
    EXPECT_EQ(Frame(), C.Expected) << C.What;
  }
  // Grid mode: a zero middle distance gives nothing, a ramp power of 0 a flat ramp; NumCells 0 reads
  // as 1.
  for (const auto& [Keys, Expected] : {std::pair{"AverageDist = 0\nLerpPower = 1\n", 0},
                                       std::pair{"AverageDist = 100\nLerpPower = 0\n", 57}}) {
    Load(CoverObject(std::string("MaxFreq = 2\nAverageFreq = 2\nMinFreq = 2\nDepth = 500\n") + Keys), "AdvanceMode = True\n");
    EXPECT_EQ(Frame(), Expected) << Keys;
  }
  Load(CoverObject("MaxFreq = 2\nAverageFreq = 2\nMinFreq = 2\nDepth = 500\nAverageDist = 100\nNumCells = 0\n"),
       "AdvanceMode = True\n");
  // The grid walks one cell more on each side of the box, but those lie off the map's tiles.
  EXPECT_EQ(Frame(), 57);
  EXPECT_EQ(Frame(), 57);
  // A mesh index past the meshes skips its instances.
  Load(Node("o", cQuarter + Node("meshIndices", "m = 7\n") + Node("materialIndices", "m = 0\n")));
  EXPECT_EQ(Frame(), 0);
}

}  // namespace
