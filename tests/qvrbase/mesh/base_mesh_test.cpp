// The loader registry and the base mesh: loading, merging and saving through loaders, failed
// loads, centring, scaling, extents, ray casts, silhouettes, material libraries and drawing.
#include "mesh_fixture.h"

#include <cstring>

#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/textures.h"

namespace {

// Reads and writes the mesh object list archive.
class TTestArchiveFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  // The one metaclass object is made on the first call, and its address stands for the class: the
  // registry tests compare these pointers. The factory handed to it lets a loader be created from
  // its class alone.
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TTestArchiveFile", &TVectorFile::StaticClass(), FactoryOf<TTestArchiveFile>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  // Saving is declared along with loading, as the round trip below needs both; the other two
  // loaders override loading alone.
  int Capabilities() const override { return dfcRead | dfcWrite; }
  // The data goes straight into the object list of the mesh that owns the loader, in the list's
  // own archive format.
  void LoadFromStream(TStream* AStream) override { GetOwnerMesh()->MeshObjects().LoadFromStream(AStream); }
  void SaveToStream(TStream* AStream) override { GetOwnerMesh()->MeshObjects().SaveToStream(AStream); }
};

// Adds a cube, then fails.
class TTestFailingFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TTestFailingFile", &TVectorFile::StaticClass(), FactoryOf<TTestFailingFile>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void LoadFromStream(TStream*) override
  {
    // The cube is added before the exception, so that a failed load or merge has something to take
    // back.
    AddDemoCube(GetOwnerMesh()->MeshObjects(), dckTriangles, "");
    throw EInvalidVectorFile("broken model");
  }
};

// Adds an object whose face group names a point it lacks.
class TTestBadIndexFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TTestBadIndexFile", &TVectorFile::StaticClass(), FactoryOf<TTestBadIndexFile>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  // The object has points 0 and 1, and its face group also names 2. Nothing is thrown here by the
  // loader itself; the error expected below is about the indices of the object it left.
  void LoadFromStream(TStream*) override { MeshAddIndexedObject(GetOwnerMesh()->MeshObjects(), 2, {0, 1, 2}); }
};

// The initializer runs the registrations as part of setting up this constant, so the tests need no
// set-up call of their own. The returned value merely gives the constant something to hold.
const bool TestLoadersRegistered = [] {
  AddVectorFileLoader("mesharc", "Test mesh archive", &TTestArchiveFile::StaticClass());
  AddVectorFileLoader("failarc", "Failing test loader", &TTestFailingFile::StaticClass());
  AddVectorFileLoader("badarc", "Test loader of bad indices", &TTestBadIndexFile::StaticClass());
  return true;
}();

// The archive of a mesh holding one plain object with points APoints.
String ArchiveOfPoints(std::initializer_list<TVector3f> APoints)
{
  // The temporary list owns the object and takes it along when the function returns; just the
  // archive string is left.
  TMeshObjectList List;
  auto* Object = new TMeshObject(&List);
  for (const TVector3f& P : APoints)
    Object->PointList().Add(P);
  return List.SaveToString();
}

// No file is opened: the name serves to pick the loader by its extension, and the data comes from
// the string.
void LoadArchive(TQVRBaseMesh& AMesh, const String& AName, const String& AData)
{
  TStringStream Stream(AData);
  AMesh.LoadFromStream(AName, &Stream);
}

}  // namespace

TEST(TVectorFileFormatsList, FindsLoadersByExtensionWithoutRegardToCase)
{
  (void)TestLoadersRegistered;
  TVectorFileFormatsList& R = VectorFileRegistry();
  EXPECT_EQ(R.LoaderForExtension("model.MeshArc"), &TTestArchiveFile::StaticClass());
  // The folder has a dot too, so the extension must be taken after the last dot of the file name.
  EXPECT_EQ(R.LoaderForExtension(".\\data\\v1.2\\model.mesharc"), &TTestArchiveFile::StaticClass());
  EXPECT_EQ(R.FindExtension("MESHARC"), &TTestArchiveFile::StaticClass());
  struct TCase { const char* Name; const char* Message; };
  // In the second name the only dot belongs to the folder, so the extension is empty, not
  // "d\tree", and the unit named in the message gets no suffix.
  const TCase Cases[] = {
    {"tree.xyz", "Unknown file extension (xyz), maybe you forgot to add the support unit to your uses? (QVRFileXYZ?)"},
    {".\\data.d\\tree", "Unknown file extension (), maybe you forgot to add the support unit to your uses? (QVRFile?)"},
  };
  for (const TCase& C : Cases) {
    try {
      R.LoaderForExtension(C.Name);
      // Reaching this line means that no exception came, which the catch below could not notice.
      ADD_FAILURE() << C.Name;
    } catch (const EInvalidVectorFile& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // A separate list keeps these duplicate entries out of the shared registry. Of two loaders for
  // one extension the one added later is found, and "Obj" is stored in lower case.
  TVectorFileFormatsList Own;
  Own.Add("Obj", "first", &TTestArchiveFile::StaticClass(), 0);
  Own.Add("obj", "second", &TTestFailingFile::StaticClass(), 0);
  EXPECT_EQ(Own.LoaderForExtension("a.obj"), &TTestFailingFile::StaticClass());
  EXPECT_EQ(Own.Items(0).Extension, "obj");
  // TSkeleton is a registered kind of class but no vector file loader, so it is refused when it is
  // added and not at the first load.
  EXPECT_THROW(AddVectorFileLoader("x", "not a loader", &TSkeleton::StaticClass()), EInvalidOperation);
}

TEST(TQVRBaseMesh, LoadsCentresAndScalesAndSavesThroughTheLoader)
{
  RegisterMeshClasses();
  TQVRFreeForm Mesh(nullptr);
  Mesh.SetAutoCentering({macCenterY});
  // Y runs from 2 to 6 with its centre at 4, so it becomes -2 to 2. X and Z keep their values
  // because just macCenterY is set.
  LoadArchive(Mesh, "m.mesharc", ArchiveOfPoints({{1, 2, 5}, {3, 6, 7}}));
  ASSERT_EQ(Mesh.MeshObjects().Count(), 1);
  TVector3f Min, Max;
  Mesh.GetExtents(Min, Max);
  EXPECT_TRUE(MeshNear(Min, {1, -2, 5}));
  EXPECT_TRUE(MeshNear(Max, {3, 2, 7}));

  // Centring is switched off first; otherwise a single point would be moved to the origin and the
  // scaling could not be seen.
  Mesh.SetAutoCentering({});
  TQVRCoordinates Double(nullptr, {2, 1, 1, 0}, csVector);
  Mesh.SetAutoScaling(&Double);
  // X is doubled from 1.1 to 2.2, while the factor of 1 leaves Y at its own 2.2.
  LoadArchive(Mesh, "m.mesharc", ArchiveOfPoints({{1.1f, 2.2f, 3.3f}}));
  EXPECT_EQ(Mesh.MeshObjects().GetMeshObject(0)->PointList()[0].X, 2.2f);
  EXPECT_EQ(Mesh.MeshObjects().GetMeshObject(0)->PointList()[0].Y, 2.2f);
  // The scale goes back to 1 so that the next load shows the centring alone.
  Mesh.AutoScaling()->SetVector(1, 1, 1);
  Mesh.SetAutoCentering({macUseBarycenter});
  // The mean of the points is (2, 3, 1), so the second one moves from (3, 5, 1) to (1, 2, 0).
  LoadArchive(Mesh, "m.mesharc", ArchiveOfPoints({{1, 1, 1}, {3, 5, 1}}));
  EXPECT_TRUE(MeshNear(Mesh.MeshObjects().GetMeshObject(0)->PointList()[1], {1, 2, 0}));

  TStringStream Saved;
  // The upper-case extension must lead to the same loader for saving as for loading.
  Mesh.SaveToStream("copy.MESHARC", &Saved);
  TQVRFreeForm Copy(nullptr);
  LoadArchive(Copy, "copy.mesharc", Saved.DataString());
  EXPECT_EQ(Copy.MeshObjects().SaveToString(), Mesh.MeshObjects().SaveToString());
  // The stream is null, so the empty name has to be noticed before anything is read.
  Copy.LoadFromStream("", nullptr);   // an empty name does nothing
  EXPECT_EQ(Copy.MeshObjects().Count(), 1);
}

TEST(TQVRBaseMesh, AFailedLoadLeavesTheMeshEmpty)
{
  RegisterMeshClasses();
  TQVRScene Scene(nullptr);
  // The mesh sits in a scene so that an update left open by a failed load would show in
  // IsUpdating.
  auto* Mesh = Scene.ObjectRoot()->AddNewChild<TQVRFreeForm>();
  struct TCase { const char* Name; const char* Message; };
  // The rows fail at different stages: no loader for the extension, a loader that throws halfway,
  // a load that ends with bad indices, and an archive that cannot be read.
  const TCase Cases[] = {
    {"m.unknownext", "Unknown file extension (unknownext), maybe you forgot to add the support unit to your uses? "
                     "(QVRFileUNKNOWNEXT?)"},
    {"m.failarc", "broken model"},
    {"m.badarc", "Mesh object \"indexed\": face group 0: vertex index 2 lies outside the 2 points"},
    {"m.mesharc", "TBinaryReader, read type error"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The mesh is filled again for each row, with an object here and a skeleton frame next, so
    // that the zero counts afterwards prove a clearing.
    LoadArchive(*Mesh, "m.mesharc", ArchiveOfPoints({{1, 2, 3}}));
    new TSkeletonFrame(&Mesh->Skeleton().Frames());
    try {
      LoadArchive(*Mesh, C.Name, "\x07garbage");
      FAIL();
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    EXPECT_EQ(Mesh->MeshObjects().Count(), 0);
    EXPECT_EQ(Mesh->Skeleton().Frames().Count(), 0);
    // An exception must not leave the scene inside an update.
    EXPECT_FALSE(Scene.IsUpdating());
  }
  LoadArchive(*Mesh, "m.mesharc", ArchiveOfPoints({{1, 2, 3}}));
  // A failed merge takes back what it added.
  TStringStream Empty;
  // Unlike a failed load, a failed merge keeps what was there: the loader's cube goes and the one
  // earlier object stays.
  EXPECT_THROW(Mesh->MergeFromStream("m.failarc", &Empty), EInvalidVectorFile);
  EXPECT_EQ(Mesh->MeshObjects().Count(), 1);
  EXPECT_THROW(Mesh->LoadFromFile(".\\no\\such\\model.mesharc"), EFOpenError);
}

TEST(TQVRBaseMesh, MeasuresHalfExtentsAboutItsOrigin)
{
  TQVRFreeForm Mesh(nullptr);
  auto* Object = new TMeshObject(&Mesh.MeshObjects());
  Object->PointList().Add(-1, 0.5f, -4);
  Object->PointList().Add(3, 1, 2);
  // Each axis takes the largest distance from the origin, not half the size of the box: X from -1
  // to 3 gives 3, and Z from -4 to 2 gives 4.
  const TVector4f D = Mesh.GetUnscaledDimensions();
  EXPECT_EQ(D.X, 3);
  EXPECT_EQ(D.Y, 1);
  EXPECT_EQ(D.Z, 4);
  // Writing to a point directly does not reach the mesh, so the old measure stays until the
  // structure is marked as changed.
  Object->PointList()[1].X = 9;
  EXPECT_EQ(Mesh.GetUnscaledDimensions().X, 3);   // cached
  Mesh.MarkStructureChanged();
  EXPECT_EQ(Mesh.GetUnscaledDimensions().X, 9);
  // The mean uses the edited point: X is (-1 + 9) / 2 = 4, Y is (0.5 + 1) / 2 = 0.75 and Z is (-4
  // + 2) / 2 = -1.
  EXPECT_TRUE(MeshNear(Mesh.GetBarycenter(), {4, 0.75f, -1}));
}

TEST(TQVRBaseMesh, RayCastsFindTheNearerOfTwoHitsInWorldSpace)
{
  TQVRScene Scene(nullptr);
  auto* Mesh = Scene.ObjectRoot()->AddNewChild<TQVRFreeForm>();
  auto* Object = new TMeshObject(&Mesh->MeshObjects());
  // The farther triangle, at Z = 0, is stored first, so a search that stopped at the first hit
  // would give the wrong point.
  for (const Single Z : {0.0f, 2.0f})
    for (const TVector3f& P : {TVector3f{-1, -1, Z}, TVector3f{1, -1, Z}, TVector3f{0, 1, Z}})
      Object->PointList().Add(P);
  Mesh->Position()->SetPoint(10, 0, 0);
  TVector4f Point{7, 7, 7, 7}, Normal{7, 7, 7, 7};
  // The ray is given in world space and starts above the mesh, which was moved to X = 10. Going
  // down from Z = 5 it meets Z = 2 before Z = 0.
  ASSERT_TRUE(Mesh->IntersectRay({10, 0, 5, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_TRUE(MeshNear({Point.X, Point.Y, Point.Z}, {10, 0, 2}));
  // The triangle's normal as the intersection gives it, not made unit: (2, 0, 0) x (1, 2, 0).
  EXPECT_TRUE(MeshNear({Normal.X, Normal.Y, Normal.Z}, {0, 0, 4}));
  Mesh->SetNormalsOrientation(mnoInvert);
  ASSERT_TRUE(Mesh->IntersectRay({10, 0, 5, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_TRUE(MeshNear({Normal.X, Normal.Y, Normal.Z}, {0, 0, -4}));
  Mesh->Scale()->SetPoint(1, 1, 2);
  // Doubling Z puts the upper triangle at 4, hence the higher start at 9. The normal goes through
  // the same scale, from -4 to -8.
  ASSERT_TRUE(Mesh->IntersectRay({10, 0, 9, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_TRUE(MeshNear({Point.X, Point.Y, Point.Z}, {10, 0, 4}));
  EXPECT_TRUE(MeshNear({Normal.X, Normal.Y, Normal.Z}, {0, 0, -8}));
  // The marker values are put back because a miss must leave the caller's variables untouched.
  Point = {7, 7, 7, 7};
  EXPECT_FALSE(Mesh->IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, &Point, &Normal));
  EXPECT_EQ(Point.X, 7);
}

TEST(TQVRBaseMesh, BuildsASilhouetteThroughATemporaryConnectivity)
{
  TQVRFreeForm Mesh(nullptr);
  AddDemoCube(Mesh.MeshObjects(), dckVertexNormalTex, "");
  TQVRSilhouetteParams Params;
  Params.ViewPoint = {0, 0, 10};
  const auto Silhouette = Mesh.BuildSilhouette(Params);
  ASSERT_TRUE(Silhouette);
  // The list holds two indices for each edge, so four edges make 8.
  EXPECT_EQ(Silhouette->EdgeIndices().Count(), 8);   // the four edges around the front face
}

TEST(TQVRBaseMesh, KeepsItsLibrariesByNotificationAndCopiesItsSettings)
{
  // The library is held by pointer so that it can be freed while both meshes still refer to it.
  auto Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
  TQVRFreeForm Mesh(nullptr);
  Integer Changes = 0;
  Mesh.OnStructureChanged = [&](TQVRBaseSceneObject*) { ++Changes; };
  Mesh.SetMaterialLibrary(Library.get());
  Mesh.SetLightmapLibrary(Library.get());
  EXPECT_EQ(Changes, 2);
  // Setting the library already in place is no change, so the event count stays at 2.
  Mesh.SetMaterialLibrary(Library.get());
  EXPECT_EQ(Changes, 2);
  AddDemoCube(Mesh.MeshObjects(), dckVertexIndex, "x");
  Mesh.LinkMaterials();
  EXPECT_TRUE(Mesh.MaterialsLinked());
  Mesh.SetUseMeshMaterials(false);
  EXPECT_FALSE(Mesh.MaterialsLinked());
  Mesh.SetUseMeshMaterials(true);

  TQVRFreeForm Copy(nullptr);
  Mesh.SetIgnoreMissingTextures(true);
  Mesh.SetAutoCentering({macCenterX});
  new TSkeletonFrame(&Mesh.Skeleton().Frames());
  // The assignment shares the libraries but duplicates the mesh objects and skeleton frames, so
  // each mesh owns its own.
  Copy.Assign(&Mesh);
  EXPECT_EQ(Copy.MaterialLibrary(), Library.get());
  EXPECT_TRUE(Copy.IgnoreMissingTextures());
  EXPECT_TRUE(Copy.AutoCentering().Contains(macCenterX));
  EXPECT_EQ(Copy.MeshObjects().Count(), 1);
  EXPECT_EQ(Copy.Skeleton().Frames().Count(), 1);
  EXPECT_NE(Copy.MeshObjects().GetMeshObject(0), Mesh.MeshObjects().GetMeshObject(0));

  // Freeing the library must clear the reference in both meshes, including the copy that got it
  // through the assignment, and both library slots of the first.
  Library.reset();
  EXPECT_EQ(Mesh.MaterialLibrary(), nullptr);
  EXPECT_EQ(Mesh.LightmapLibrary(), nullptr);
  EXPECT_EQ(Copy.MaterialLibrary(), nullptr);
  EXPECT_EQ(TQVRFreeForm::StaticClass().FindProperty("NormalsOrientation")->Names[1], "mnoInvert");
}

// Off screen: a cube of every face-group kind with a library material, unlit, fills the centre.
TEST(TQVRBaseMesh, DrawsItsFaceGroupsWithTheirLibraryMaterial)
{
  RegisterMeshClasses();
  for (const TDemoCubeKind Kind : {dckVertexIndex, dckVertexNormalTex, dckIndexTexCoord}) {
    SCOPED_TRACE(DemoCubeKindNames[Kind]);
    TViewedScene V;
    TQVRMaterialLibrary Library(nullptr);
    TQVRLibMaterial* Red = Library.Materials()->Add();
    Red->SetName("red");
    TQVRColor Diffuse(nullptr, {1, 0, 0, 1});
    Red->Material()->FrontProperties()->SetDiffuse(&Diffuse);
    // Without lighting the pixel shows the diffuse colour itself, so it can be compared with
    // exactly 255 and 0.
    Red->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
    auto* Mesh = V.Scene.ObjectRoot()->AddNewChild<TQVRFreeForm>();
    AddDemoCube(Mesh->MeshObjects(), Kind, "red");
    Mesh->SetMaterialLibrary(&Library);
    V.Viewer.Render();
    V.Viewer.Render();   // the second frame calls the display list
    TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
    // The pixel is read with the viewer's context entered, and the context is left again before
    // the next Render.
    Context->Enter();
    const auto Centre = ReadPixel(32, 32);
    Context->Leave();
    EXPECT_EQ(Centre[0], 255);
    EXPECT_EQ(Centre[1], 0);
    EXPECT_TRUE(Mesh->MaterialsLinked());
    // Moving the cube out of view and drawing again shows that the background is not red itself.
    Mesh->Position()->SetPoint(50, 0, 0);
    V.Viewer.Render();
    Context->Enter();
    EXPECT_EQ(ReadPixel(32, 32)[0], 0) << "the red came from the cube";
    Context->Leave();
    // The camera is taken off while the viewer and the scene both still exist.
    V.Viewer.SetCamera(nullptr);
  }
}

// A light map on the second unit modulates the material's colour.
TEST(TQVRBaseMesh, DrawsLightMapsFromItsLightMapLibrary)
{
  RegisterMeshClasses();
  TViewedScene V;
  TQVRMaterialLibrary Library(nullptr), LightMaps(nullptr);
  TQVRLibMaterial* White = Library.Materials()->Add();
  White->SetName("white");
  White->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  TQVRColor Diffuse(nullptr, {1, 1, 1, 1});
  White->Material()->FrontProperties()->SetDiffuse(&Diffuse);
  TBitmap Grey(4, 4, pf24bit);
  // A row is 4 pixels of 3 bytes, hence 12 bytes, each set to 128.
  for (Integer Y = 0; Y < 4; ++Y)
    std::memset(Grey.ScanLine(Y), 128, 12);
  LightMaps.CreateBitmapMaterial("grey", &Grey);
  auto* Mesh = V.Scene.ObjectRoot()->AddNewChild<TQVRFreeForm>();
  TMeshObject* Cube = AddDemoCube(Mesh->MeshObjects(), dckVertexIndex, "white");
  // The light map needs one coordinate for each point. Their values do not matter here, because
  // the map has the same grey everywhere.
  Cube->LightmapCoordList().SetCount(Cube->PointList().Count());
  // Index 0 picks the one material in the light map library.
  Cube->GroupList().GetFaceGroup(0)->SetLightMapIndex(0);
  Mesh->SetMaterialLibrary(&Library);
  Mesh->SetLightmapLibrary(&LightMaps);
  Mesh->Scale()->SetVector(4, 4, 4);
  V.Viewer.Render();
  TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
  Context->Enter();
  const auto Centre = ReadPixel(32, 32);
  Context->Leave();
  // White times grey is 255 x 128 / 255 = 128; the margin of 2 allows for rounding while drawing.
  EXPECT_NEAR(Centre[0], 128, 2);
  EXPECT_NEAR(Centre[2], 128, 2);
  V.Viewer.SetCamera(nullptr);
}
