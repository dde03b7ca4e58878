// LightWave objects: the container, chunk padding, polygons into triangles, smoothed corner
// normals by each polygon's surface, surface parameters and their sources, refused orders and
// indices.
#include <cmath>

#include "model_fixture.h"
#include "qvrbase/mesh/file_lwo.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"

namespace {

String LwU2(Word AValue)
{
  String S;
  SamplePutBE16(S, AValue);
  return S;
}

String LwF4(Single AValue)
{
  String S;
  SamplePutBEFloat(S, AValue);
  return S;
}

String LwPoints(const std::vector<TVector3f>& APoints)
{
  String Body;
  for (const TVector3f& P : APoints)
    Body += LwF4(P.X) + LwF4(P.Y) + LwF4(P.Z);
  return SampleLWChunk("PNTS", Body);
}

String LwPolygons(const char* AType, const std::vector<std::vector<Integer>>& APolygons, Word AFlags = 0)
{
  String Body = AType;
  for (const auto& P : APolygons) {
    Body += LwU2(Word(P.size()) | AFlags);
    for (const Integer I : P)
      Body += LwU2(Word(I));
  }
  return SampleLWChunk("POLS", Body);
}

String LwTagsOf(const char* AType, const std::vector<std::pair<Integer, Integer>>& APairs)
{
  String Body = AType;
  for (const auto& [Polygon, Tag] : APairs)
    Body += LwU2(Word(Polygon)) + LwU2(Word(Tag));
  return SampleLWChunk("PTAG", Body);
}

String LwTags(const std::vector<String>& ANames)
{
  String Body;
  for (const String& N : ANames)
    Body += SampleLWS0(N);
  return SampleLWChunk("TAGS", Body);
}

String LwLayer(const String& AName)
{
  return SampleLWChunk("LAYR", LwU2(0) + LwU2(0) + LwF4(0) + LwF4(0) + LwF4(0) + SampleLWS0(AName));
}

String LwParam(const char* AID, Single AValue) { return SampleLWSubChunk(AID, LwF4(AValue) + LwU2(0)); }

String LwSurface(const String& AName, const String& ASubChunks, const String& ASource = String())
{
  return SampleLWChunk("SURF", SampleLWS0(AName) + SampleLWS0(ASource) + ASubChunks);
}

// Two unit quads meeting at a right angle along x = 0..1, y = 0, z = 0: one in the floor (z up),
// one standing (y towards the viewer).
const std::vector<TVector3f> LwHinge = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, -1}, {0, 0, -1}};
const std::vector<std::vector<Integer>> LwHingeQuads = {{0, 1, 2, 3}, {0, 5, 4, 1}};

// An object of one layer over APoints with the polygons, all tagged with surface ASurface.
String LwObject(const std::vector<TVector3f>& APoints, const std::vector<std::vector<Integer>>& APolygons,
                const String& ASurfaces, const std::vector<std::pair<Integer, Integer>>& ATags = {})
{
  std::vector<std::pair<Integer, Integer>> Tags = ATags;
  if (Tags.empty())
    for (Integer P = 0; P < Integer(APolygons.size()); ++P)
      Tags.emplace_back(P, 0);
  return SampleLWForm(LwTags({"a", "b"}) + LwLayer("layer") + LwPoints(APoints) + LwPolygons("FACE", APolygons) +
                      LwTagsOf("SURF", Tags) + ASurfaces);
}

const TFGVertexNormalTexIndexList& LwGroup(TMeshObject& AObject, Integer AIndex = 0)
{
  return dynamic_cast<const TFGVertexNormalTexIndexList&>(*AObject.GroupList().GetFaceGroup(AIndex));
}

}  // namespace

TEST_F(TModelFileTest, LWOSampleCubeGivesMaterialsAndOneGroupPerSurface)
{
  Load<TQVRLWOVectorFile>(SampleCubeLWO());
  ASSERT_EQ(Mesh->MeshObjects().Count(), 1);
  EXPECT_EQ(Object().ObjectName(), "cube");
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_EQ(LwGroup(Object(), 0).MaterialName(), "side");
  EXPECT_EQ(LwGroup(Object(), 0).TriangleCount(), 8);
  EXPECT_EQ(Object().NormalList().Count(), 36);
  EXPECT_EQ(Object().CoordList()[1].X, 1.0f);
  ASSERT_NE(Material("side"), nullptr);
  EXPECT_EQ(Material("side")->Material()->FrontProperties()->Shininess(), 11);
  EXPECT_NEAR(Material("cap")->Material()->FrontProperties()->Diffuse()->Color().Z, 0.9f, 1e-6f);
  // The surfaces are one-sided: no back properties.
  EXPECT_FALSE(Material("side")->Material()->HasBackProperties());
}

TEST_F(TModelFileTest, LWOContainerAndChunkLayout)
{
  const String Body = LwLayer("l") + LwPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const String Form = SampleLWForm(Body);
  EXPECT_EQ((LoadError<TQVRLWOVectorFile>("form" + Form.substr(4))), "loaded");
  EXPECT_EQ((LoadError<TQVRLWOVectorFile>(Form.substr(0, 8) + "lwo2" + Body)), "Only Version 6.0+ version objects are supported.");
  EXPECT_EQ((LoadError<TQVRLWOVectorFile>(Form.substr(0, 8) + "LWOB" + Body)), "Only Version 6.0+ version objects are supported.");
  EXPECT_EQ((LoadError<TQVRLWOVectorFile>("FOR")), "Invalid magic number. Not a valid Lightwave Object");
  // A form size that disagrees, a raw chunk of odd size with its pad byte, a PNTS of 13 bytes and
  // a layer without parent number still leave every chunk where it is.
  String Odd = SampleLWChunk("ABCD", "xyz");
  ASSERT_EQ(Odd.size(), 12u);
  String Points = SampleLWChunk("PNTS", LwF4(1) + LwF4(2) + LwF4(3) + "q");
  const String Mixed = ModelPatch32(SampleLWForm(LwLayer("l") + Odd + Points + LwPolygons("FACE", {{0, 0, 0}}) +
                                                 LwTagsOf("SURF", {{0, 0}}) + LwTags({"s"}) + LwSurface("s", "")),
                                    4, 7);
  Load<TQVRLWOVectorFile>(Mixed);
  ASSERT_EQ(Object().PointList().Count(), 1);
  EXPECT_EQ(Object().PointList()[0].Z, 3.0f);
  EXPECT_EQ(Object().TriangleCount(), 1);
}

TEST_F(TModelFileTest, LWOPolygonsBecomeTrianglesByTheirPointCount)
{
  const std::vector<TVector3f> Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 2, 0}};
  const String Surfaces = LwSurface("a", "") + LwSurface("b", "");
  Load<TQVRLWOVectorFile>(LwObject(Points, {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 4, 3}}, Surfaces));
  const TFGVertexNormalTexIndexList& Group = LwGroup(Object());
  // (0, 1, 0), then (0, 1, 2), then the quad's (0, 1, 2) and (0, 2, 3); one normal per corner.
  const Integer Expected[] = {0, 1, 0, 0, 1, 2, 0, 1, 2, 0, 2, 3};
  ASSERT_EQ(Group.VertexIndices().Count(), 12);
  for (Integer K = 0; K < 12; ++K)
    EXPECT_EQ(Group.VertexIndices()[K], Expected[K]) << K;
  EXPECT_EQ(Object().NormalList().Count(), 12);
  EXPECT_EQ(Group.NormalIndices()[11], 11);
  // Flag bits above the ten of the point count are dropped.
  Load<TQVRLWOVectorFile>(SampleLWForm(LwTags({"a"}) + LwLayer("l") + LwPoints(Points) +
                                        LwPolygons("FACE", {{0, 1, 2}}, 0x4000) + LwTagsOf("SURF", {{0, 0}}) +
                                        LwSurface("a", "")));
  EXPECT_EQ(Object().TriangleCount(), 1);
  // The four-byte index form (0xFF, then three bytes) names point 2 as well as the short form.
  const String LongForm = SampleLWChunk("POLS", "FACE" + LwU2(3) + LwU2(0) + LwU2(1) + String("\xFF\x00\x00\x02", 4));
  Load<TQVRLWOVectorFile>(SampleLWForm(LwTags({"a"}) + LwLayer("l") + LwPoints(Points) + LongForm +
                                        LwTagsOf("SURF", {{0, 0}}) + LwSurface("a", "")));
  ASSERT_EQ(LwGroup(Object()).VertexIndices().Count(), 3);
  EXPECT_EQ(LwGroup(Object()).VertexIndices()[2], 2);
}

TEST(LWOChunkReader, ByteOrderIndicesRegistryAndPolygonWords)
{
  Byte Words[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ReverseByteOrder(Words, 4, 2);
  EXPECT_EQ(Words[0], 4);
  EXPECT_EQ(Words[7], 5);
  ReverseByteOrder(Words, 2, 1);
  EXPECT_EQ(Words[0], 3);
  try {
    ReverseByteOrder(Words, 3, 1);
    ADD_FAILURE() << "an item size of 3 was taken";
  } catch (const ELWObjectError& E) {
    EXPECT_STREQ(E.what(), "Lightwave.ReverseByteOrder: Invalid Size = 3");
  }
  const Byte Short[] = {0x12, 0x34}, Long[] = {0xFF, 0x01, 0x02, 0x03};
  EXPECT_EQ(ParseVX(Short, 2), 0x1234);
  EXPECT_EQ(ParseVX(Long, 4), 0x010203);
  const String Body = String("\x00\x05\xFF\x00\x01\x00", 6) + "ab" + String(2, '\0');
  TLWReader R(reinterpret_cast<const Byte*>(Body.data()), 0, Int64(Body.size()));
  std::vector<Integer> Indices;
  EXPECT_EQ(ReadVX(R, Indices, 2), 6);
  EXPECT_EQ(Indices, (std::vector<Integer>{5, 0x100}));
  String Text;
  EXPECT_EQ(ReadS0(R, Text), 4);
  EXPECT_EQ(Text, "ab");

  // The registered classes, then the raw chunk or sub-chunk for any other ID.
  EXPECT_EQ(FindChunkClass(LWID("PNTS"), false)->GetID(), LWID("PNTS"));
  EXPECT_EQ(FindChunkClass(LWID("CLIP"), true)->GetID(), LWID("CLIP"));
  EXPECT_NE(dynamic_cast<TLWSubChunk*>(FindChunkClass(LWID("COLR"), true).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TLWSubChunk*>(FindChunkClass(LWID("BBOX"), false).get()), nullptr);

  // Polygon words: a triangle (count word at 0) and a quad (count word at 4).
  TLWObjectFile Object;
  const String File = SampleLWForm(LwLayer("l") + LwPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                                   LwPolygons("FACE", {{0, 1, 2}, {0, 1, 2, 3}}));
  TStringStream Stream(File);
  Object.LoadFromStream(&Stream);
  const auto& Layer = dynamic_cast<const TLWLayr&>(*Object.Chunks().Items(0));
  const auto& Pols = dynamic_cast<const TLWPols&>(*Layer.ChildrenIfAny()->Items(1));
  EXPECT_EQ(Pols.PolygonOffset(0), 0);
  EXPECT_EQ(Pols.PolygonOffset(1), 4);
  EXPECT_EQ(Pols.PolygonOffset(2), -1);
  EXPECT_EQ(Pols.PointInfo[3].PolygonCount(), 1);

  // A layer's parent number is read only when more than its two bytes remain.
  for (const auto& [Tail, Parent] : {std::pair<String, Word>{LwU2(7), 0}, {LwU2(7) + LwU2(0), 7}}) {
    TLWObjectFile Layered;
    TStringStream Layers(SampleLWForm(
      SampleLWChunk("LAYR", LwU2(0) + LwU2(0) + LwF4(0) + LwF4(0) + LwF4(0) + SampleLWS0("l") + Tail)));
    Layered.LoadFromStream(&Layers);
    EXPECT_EQ(dynamic_cast<const TLWLayr&>(*Layered.Chunks().Items(0)).Parent, Parent);
  }
}

TEST_F(TModelFileTest, LWOCornerNormalsAreSmoothedWithinEachPolygonsSurfaceAngle)
{
  auto CornerZ = [&](Integer AGroup) { return Object().NormalList()[LwGroup(Object(), AGroup).NormalIndices()[0]].Z; };
  // No SMAN: faceted.
  Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", "")));
  EXPECT_FLOAT_EQ(CornerZ(0), 1.0f);
  // Exactly the angle between the quads: the shared corner 0 takes both normals.
  Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", LwParam("SMAN", 1.5707964f))));
  EXPECT_NEAR(CornerZ(0), 0.70710678f, 1e-5f);
  // The angle comes from the surface the polygon's tag names: only b smooths, so the quad
  // tagged b (the standing one) has a bent corner and the floor quad (a) stays flat.
  Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", "") + LwSurface("b", LwParam("SMAN", 2)),
                                   {{0, 0}, {1, 1}}));
  ASSERT_EQ(Object().GroupList().Count(), 2);
  EXPECT_FLOAT_EQ(CornerZ(0), 1.0f);
  EXPECT_NEAR(CornerZ(1), 0.70710678f, 1e-5f);
  // A source surface lends its angle; a cycle of sources ends with none.
  Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", "", "b") + LwSurface("b", LwParam("SMAN", 2))));
  EXPECT_NEAR(CornerZ(0), 0.70710678f, 1e-5f);
  Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", "", "b") + LwSurface("b", "", "a")));
  EXPECT_FLOAT_EQ(CornerZ(0), 1.0f);
}

TEST_F(TModelFileTest, LWOSurfaceParametersMakeTheMaterial)
{
  const auto Surface = [&](const String& ASubChunks) {
    Library->Materials()->Clear();
    Load<TQVRLWOVectorFile>(LwObject(LwHinge, LwHingeQuads, LwSurface("a", ASubChunks)));
    return Material("a")->Material();
  };
  TQVRMaterial* M = Surface(LwParam("DIFF", 0.5f));
  EXPECT_EQ(M->FrontProperties()->Diffuse()->Color().Z, 1.0f);   // (0, 1, 2) without COLR
  EXPECT_EQ(M->BlendingMode(), bmOpaque);
  M = Surface(LwParam("TRAN", 0.25f) + LwParam("GLOS", 1));
  EXPECT_EQ(M->FrontProperties()->Diffuse()->Color().Y, 0.0f);
  EXPECT_EQ(M->FrontProperties()->Diffuse()->Color().W, 0.25f);
  EXPECT_EQ(M->BlendingMode(), bmTransparency);
  EXPECT_EQ(M->FrontProperties()->Shininess(), 128);
  M = Surface(LwParam("GLOS", 0) + SampleLWSubChunk("SIDE", LwU2(3)) + LwParam("REFL", 0.5f) +
              SampleLWSubChunk("RFOP", LwU2(1)));
  EXPECT_EQ(M->FrontProperties()->Shininess(), 1);
  EXPECT_TRUE(M->HasBackProperties());
  EXPECT_TRUE(!M->HasOwnTexture() || M->GetTexture()->Disabled());
}

TEST_F(TModelFileTest, LWOOnlySurfaceTagsOfFacesAndTexturesReachTheMesh)
{
  const String Surfaces = LwSurface("a", "");
  String Weights = "WGHT";
  Weights += LwU2(1) + SampleLWS0("w") + LwU2(0) + LwF4(5);
  const String File =
      SampleLWForm(LwTags({"a"}) + LwLayer("l") + LwPoints(LwHinge) + SampleLWChunk("VMAP", Weights) +
                   LwPolygons("FACE", LwHingeQuads) + LwTagsOf("PART", {{0, 0}}) + LwTagsOf("SMGP", {{1, 0}}) +
                   LwTagsOf("SURF", {{1, 0}}) + LwPolygons("PTCH", LwHingeQuads) + LwTagsOf("SURF", {{0, 0}}) + Surfaces);
  Load<TQVRLWOVectorFile>(File);
  // One group: the FACE chunk's polygon 1; polygon 0 has no surface tag, the patches are ignored.
  ASSERT_EQ(Object().GroupList().Count(), 1);
  EXPECT_EQ(Object().TriangleCount(), 2);
  EXPECT_EQ(Object().CoordList()[0].X, 0.0f);
}

TEST_F(TModelFileTest, LWOMalformedFilesAreRefused)
{
  const String Surfaces = LwSurface("a", "");
  const String Good = LwObject(LwHinge, LwHingeQuads, Surfaces);
  const String Points = LwPoints(LwHinge);
  const String FourByteIndex = SampleLWChunk("POLS", "FACE" + LwU2(3) + LwU2(0) + LwU2(1) + String("\xFF\x01\x00\x00", 4));
  const TModelBadCase Cases[] = {
      {"cut chunk header", Good.substr(0, Good.size() - (Surfaces.size() - 5)), "LWO: the file ends inside a chunk header at byte 0"},
      {"chunk past the end", Good.substr(0, Good.size() - 2), "LWO: chunk 'SURF' at byte 0 runs past the end of the file"},
      {"four-byte index", SampleLWForm(LwLayer("l") + Points + FourByteIndex),
       "LWO: polygon 0 names point 65536 of 6"},
      {"points outside a layer", SampleLWForm(Points), "LWO: a PNTS chunk lies outside any layer"},
      {"polygons before points", SampleLWForm(LwLayer("l") + LwPolygons("FACE", {{0, 1, 2}})),
       "LWO: a POLS chunk comes before the points of its layer"},
      {"tags before polygons", SampleLWForm(LwLayer("l") + Points + LwTagsOf("SURF", {{0, 0}})),
       "LWO: a PTAG chunk comes before any POLS chunk"},
      {"map before points", SampleLWForm(LwLayer("l") + SampleLWChunk("VMAP", "TXUV" + LwU2(2) + SampleLWS0("uv"))),
       "LWO: a VMAP chunk comes before any PNTS chunk"},
      {"point index past the points", LwObject(LwHinge, {{0, 1, 6}}, Surfaces), "LWO: polygon 0 names point 6 of 6"},
      {"polygon index past the polygons", LwObject(LwHinge, LwHingeQuads, Surfaces, {{2, 0}}),
       "LWO: a polygon tag names polygon 2 of 2"},
      {"tag past the tags", LwObject(LwHinge, LwHingeQuads, Surfaces, {{0, 2}}),
       "LWO: surface tag 2 is outside the 2 tags of the TAGS chunk"},
      {"tag without a surface", LwObject(LwHinge, LwHingeQuads, Surfaces, {{0, 1}}),
       "LWO: surface tag 1 names \"b\", which no SURF chunk defines"},
      {"layer without points", SampleLWForm(LwLayer("empty")), "LWO: layer \"empty\" has no PNTS chunk"},
      {"sub-chunk past its chunk", SampleLWForm(LwSurface("s", SampleLWSubChunk("DIFF", LwF4(1)).substr(0, 8))),
       "LWO: sub-chunk 'DIFF' of a 'SURF' chunk runs past its chunk"},
      {"map index past the points", SampleLWForm(LwLayer("l") + Points + SampleLWChunk("VMAP", "TXUV" + LwU2(2) + SampleLWS0("uv") +
                                                                                   LwU2(6) + LwF4(0) + LwF4(0))),
       "LWO: vertex map \"uv\" names point 6 of 6"},
  };
  for (const TModelBadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    String Message = LoadError<TQVRLWOVectorFile, ELWObjectError>(C.Bytes);
    // Byte offsets vary with the fixture: compare without them.
    if (const size_t At = Message.find(" at byte "); At != String::npos)
      Message.replace(At + 9, Message.find_first_not_of("0123456789", At + 9) - (At + 9), "0");
    EXPECT_EQ(Message, C.Message);
  }
}
