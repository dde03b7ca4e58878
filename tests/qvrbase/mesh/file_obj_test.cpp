// OBJ with MTL: corners and groups, strips, generated normals, refused lines with their numbers,
// the MTL lookup, and the writer's text read back.
#include "model_fixture.h"

#include <map>

#include "qvrbase/mesh/file_obj.h"
#include "qvrbase/mesh/file_osm.h"
#include "qvrbase/scene/materials.h"

namespace {

TOBJFGVertexNormalTexIndexList& ObjGroup(TMeshObject& AObject, Integer AIndex)
{
  return dynamic_cast<TOBJFGVertexNormalTexIndexList&>(*AObject.GroupList().GetFaceGroup(AIndex));
}

String ObjCorners(const TOBJFGVertexNormalTexIndexList& AGroup)
{
  String Out;
  for (Integer K = 0; K < AGroup.VertexIndices().Count(); ++K)
    Out += Format("%s(%d,%d,%d)", K ? " " : "", AGroup.VertexIndices()[K], AGroup.NormalIndices()[K],
                  AGroup.TexCoordIndices()[K]);
  return Out;
}

String ObjVertices(Integer ACount)
{
  String Out;
  for (Integer I = 0; I < ACount; ++I)
    Out += Format("v %d %d 0\nvt 0.%d 0.5\nvn 0 0 1\n", I, I % 3, I);
  return Out;
}

}  // namespace

TEST_F(TModelFileTest, OBJCornersCountFromOneOrFromTheEnd)
{
  Load<TQVROBJVectorFile>(ObjVertices(9) + "f 1/2/3 4/5/6 7/8/9\n");
  EXPECT_EQ(ObjCorners(ObjGroup(Object(), 0)), "(0,2,1) (3,5,4) (6,8,7)");
  EXPECT_EQ(ObjGroup(Object(), 0).PolygonSizes().Count(), 1);
  Load<TQVROBJVectorFile>("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 0 0 0\nv 0 0 0\nv 0 0 0\n"
                          "v 0 0 0\nv 0 1 0\nv 1 0 0\nf -1 -2 -3\n");
  TOBJFGVertexNormalTexIndexList& Group = ObjGroup(Object(), 0);
  EXPECT_EQ(Group.VertexIndices()[0], 9);
  EXPECT_EQ(Group.VertexIndices()[2], 7);
  EXPECT_EQ(Group.TexCoordIndices()[1], -1);
  // The normals missing from the file are made: the plane of each corner's neighbours.
  ASSERT_EQ(Object().NormalList().Count(), 3);
  EXPECT_EQ(Group.NormalIndices()[1], 1);
  EXPECT_FLOAT_EQ(Object().NormalList()[0].Z, 1.0f);
  Load<TQVROBJVectorFile>("vt 0.5\nv 1 2 3 4\nf 1 1 1\n");
  EXPECT_EQ(Object().CoordList()[0].X, 0.5f);
  EXPECT_EQ(Object().CoordList()[0].Y, 0.0f);
  EXPECT_EQ(Object().PointList()[0].Z, 3.0f);
}

TEST_F(TModelFileTest, OBJGroupsByNameAndMaterial)
{
  Load<TQVROBJVectorFile>(ObjVertices(3) + "usemtl a\ng wall\nf 1 2 3\ng wall\nf 1 2 3\ng floor\nf 3 2 1\n");
  ASSERT_EQ(Object().GroupList().Count(), 3);
  Integer Walls = 0;
  for (Integer G = 0; G < 3; ++G) {
    EXPECT_EQ(ObjGroup(Object(), G).MaterialName(), "a");
    EXPECT_EQ(ObjGroup(Object(), G).PolygonSizes().Count(), 1);
    Walls += ObjGroup(Object(), G).GroupName() == "wall";
  }
  EXPECT_EQ(Walls, 2);
  Load<TQVROBJVectorFile>(ObjVertices(3) + "usemtl stone\ng wall\nf 1 2 3\nusemtl wood\nf 1 2 3\n");
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_EQ(ObjGroup(Object(), 0).GroupName(), "wall");
  EXPECT_EQ(ObjGroup(Object(), 1).GroupName(), "wall-wood");
  EXPECT_EQ(ObjGroup(Object(), 1).MaterialName(), "wood");
  // The name list ignores case and finds the newest group of a name, so an empty one is reused.
  Load<TQVROBJVectorFile>(ObjVertices(3) + "usemtl stone\ng wall\nf 1 2 3\nusemtl wood\ng WALL\nf 1 2 3\n");
  std::map<String, Integer> Polygons;
  for (Integer G = 0; G < Object().GroupList().Count(); ++G)
    Polygons[ObjGroup(Object(), G).GroupName()] += ObjGroup(Object(), G).PolygonSizes().Count();
  EXPECT_EQ(Polygons, (std::map<String, Integer>{{"wall", 1}, {"wall-wood", 0}, {"WALL-wood", 1}}));
  Load<TQVROBJVectorFile>(ObjVertices(3) + "g wall\nf 1 2 3\ng wall\ng wall\nf 1 2 3\n");
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_EQ(ObjGroup(Object(), 1).PolygonSizes().Count(), 1);
  // Without a library the material names stay empty.
  Mesh->SetMaterialLibrary(nullptr);
  Load<TQVROBJVectorFile>(ObjVertices(3) + "usemtl stone\nf 1 2 3\n");
  EXPECT_EQ(ObjGroup(Object(), 0).MaterialName(), "");
}

TEST_F(TModelFileTest, OBJStripsAndAFaceAfterThem)
{
  Load<TQVROBJVectorFile>(ObjVertices(5) + "t 1 2 3\nq 4 5\nf 1 2 3 4\n");
  ASSERT_EQ(Object().GroupList().Count(), 2);
  const bool StripFirst = ObjGroup(Object(), 0).Kind() == objfgStrip;
  TOBJFGVertexNormalTexIndexList& Strip = ObjGroup(Object(), StripFirst ? 0 : 1);
  TOBJFGVertexNormalTexIndexList& Polygons = ObjGroup(Object(), StripFirst ? 1 : 0);
  EXPECT_EQ(Strip.Kind(), objfgStrip);
  EXPECT_EQ(Strip.TriangleCount(), 3);
  EXPECT_EQ(Polygons.Kind(), objfgPolygons);
  EXPECT_EQ(Polygons.TriangleCount(), 2);
  // Strips alternate their winding; polygons become fans.
  TAffineVectorList Triangles;
  Strip.AppendTriangles(&Triangles, nullptr, nullptr);
  ASSERT_EQ(Triangles.Count(), 9);
  EXPECT_EQ(Triangles[3].X, 3.0f);
  EXPECT_EQ(Triangles[5].X, 1.0f);
  TVector3f A, B, C;
  Polygons.GetTriangleVertices(1, A, B, C);
  EXPECT_EQ(A.X, 0.0f);
  EXPECT_EQ(B.X, 2.0f);
  EXPECT_EQ(C.X, 3.0f);
  EXPECT_EQ(Mesh->MeshObjects().TriangleCount(), 5);
}

TEST_F(TModelFileTest, OBJRefusedLinesCarryTheirLineNumbers)
{
  const struct { const char* Text; const char* Message; Integer Line; } Cases[] = {
      {"v 0 0 0\r\n\r\n# note\r\nxyz 1\r\n", "Unsupported Command 'XYZ'", 4},
      {"v 0 0 0\n\nq 1\n", "q-line without preceding t-line.", 3},
      {"v 0 0 zero\n", "'zero' is not a valid floating-point constant.", 1},
      {"v 0 0 0\nv 1 0 0\nf 1 2 0\n", "Corner '0' names vertex 0", 3},
      {"v 0 0 0\nf 1 2 1\n", "Corner '2' names vertex 2, of 1 defined", 2},
      {"v 0 0 0\nf 1/1 1 1\n", "Corner '1/1' names texture coordinate 1, of 0 defined", 2},
      {"v 0 0 0\nvn 0 0 1\nf 1//-2 1 1\n", "Corner '1//-2' names normal -2, of 1 defined", 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      Load<TQVROBJVectorFile>(C.Text);
      ADD_FAILURE() << "loaded";
    } catch (const EQVROBJFileError& E) {
      EXPECT_EQ(E.Message(), C.Message);
      EXPECT_EQ(E.LineNo(), C.Line);
    }
  }
}

TEST_F(TModelFileTest, MTLLinesAreUpperCasedAndMaterialsFoundByTheirWholeLine)
{
  TQVRMTLFile File;
  File.SetText("# materials\n\tNEWMTL Rock\nkd 0.1,0.2 x\nmap_kd  Textures/Rock.TGA\nnewmtl other\nNs 7\n"
               "newmtl   spaced\nNs 9\n");
  PrepareMTLLines(File);
  ASSERT_EQ(File.Count(), 7);
  EXPECT_EQ(File[0], "NEWMTL ROCK");
  EXPECT_EQ(GetMTLValue(File, "rock", "map_Kd"), " TEXTURES/ROCK.TGA");
  EXPECT_EQ(GetMTLValue(File, "rock", "Ns"), "");
  EXPECT_EQ(GetMTLValue(File, "other", "ns"), "7");
  EXPECT_EQ(GetMTLValue(File, "spaced", "Ns"), "");
  const TVector4f Kd = GetMTLColor(File, "Rock", "Kd", {9, 9, 9, 9});
  EXPECT_FLOAT_EQ(Kd.X, 0.1f);
  EXPECT_FLOAT_EQ(Kd.Y, 0.2f);
  EXPECT_EQ(Kd.Z, 0.0f);
  EXPECT_EQ(Kd.W, 0.0f);
  EXPECT_EQ(GetMTLColor(File, "Rock", "Ka", {9, 9, 9, 9}).X, 9.0f);
}

TEST_F(TModelFileTest, OBJExportReimportsWithEqualCounts)
{
  Load<TQVROBJVectorFile>(SampleCubeOBJ() + "f 1//3 2//2 3//1\n");
  auto Save = [&] {
    TQVROBJVectorFile Writer(Mesh.get());
    TStringStream Stream;
    Writer.SaveToStream(&Stream);
    return Stream.DataString();
  };
  const String Text = Save();
  EXPECT_EQ(Text.substr(0, 32), "# OBJ-File exported by Quarvel\r\n");
  EXPECT_NE(Text.find("\r\nv 0.5 -0.5 0.5\r\n"), String::npos);
  EXPECT_NE(Text.find("\r\nf 1//3 2//2 3//1 \r\n"), String::npos);
  const Integer Points = Object().PointList().Count(), Normals = Object().NormalList().Count();
  const Integer Coords = Object().CoordList().Count(), Triangles = Object().TriangleCount();
  const Integer Groups = Object().GroupList().Count();
  Load<TQVROBJVectorFile>(Text);
  EXPECT_EQ(Object().PointList().Count(), Points);
  EXPECT_EQ(Object().NormalList().Count(), Normals);
  EXPECT_EQ(Object().CoordList().Count(), Coords);
  EXPECT_EQ(Object().TriangleCount(), Triangles);
  EXPECT_EQ(Object().GroupList().Count(), Groups);
  Integer Absent = 0;
  for (Integer G = 0; G < Groups; ++G)
    for (Integer K = 0; K < ObjGroup(Object(), G).TexCoordIndices().Count(); ++K)
      Absent += ObjGroup(Object(), G).TexCoordIndices()[K] == -1;
  EXPECT_EQ(Absent, 3);
  // A morph model's own texture coordinates are numbered by corner; every triangle is written.
  Load<TQVROSMVectorFile>(SampleMorphBarOSM());
  auto& Bar = dynamic_cast<TFGIndexTexCoordList&>(*Object().GroupList().GetFaceGroup(0));
  Bar.SetPrimitive(fgpFlatTriangles);
  const Single Fourth = Bar.TexCoords()[3].X;
  const String BarText = Save();
  EXPECT_NE(BarText.find("\r\nf 1/1 6/2 5/3\r\n"), String::npos);
  Load<TQVROBJVectorFile>(BarText);
  EXPECT_EQ(Object().TriangleCount(), 52);
  EXPECT_EQ(Object().CoordList().Count(), 156);
  TVector3f A, B, C;
  Object().GroupList().GetFaceGroup(0)->GetTriangleTexCoords(1, A, B, C);
  EXPECT_FLOAT_EQ(A.X, Fourth);
}
