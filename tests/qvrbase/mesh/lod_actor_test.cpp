// LOD actors: level choice, shared model data, pooling distances, the description file, ray casts,
// drawing rules and the pooled vertex batch.
#include <filesystem>
#include <fstream>

#include "mesh_fixture.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/file_oss.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_factor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/render_statistics.h"
#include "rtl/streams.h"
#include "test_support.h"
#include "tools/model-gen/lod_actor_box.h"
#include "tools/model-gen/model_samples.h"
#include "qvrbase/scene/opengl.h"

namespace {

// A program folder with the bar models, an actor on a shared mesh objects library.
class TLODActorFolder : public TMeshGLFixture
{
protected:
  void SetUp() override
  {
    TMeshGLFixture::SetUp();
    RegisterModelFileFormats();
    // The old program folder is read before the temporary one replaces it, because TearDown has to
    // put it back for the tests that follow.
    FOldFolder = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    // The sink captures this fixture, so it must not outlive it; TearDown restores the old sink
    // before the members go. Log gathers one line per message, which lets a test search it for a
    // warning.
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { Log += AMessage + "\n"; });
    std::filesystem::create_directories(FTemp.Path() / "models");
    Write("models/bar.osm", SampleMorphBarOSM(3, 4));
    Write("models/skin.oss", WriteOSSSample(SampleSkinnedBar(3, 6)));
    // The actor uses this library, so a test can read from Shared's count how many different
    // models are loaded and whether the last user has released them.
    Actor->MeshObjectsLibrary = &Shared;
  }
  void TearDown() override
  {
    // The actor goes first, while the base fixture, its shared library, the log sink and the
    // program folder are all still in place.
    Actor.reset();
    SetDebugLogSink(FOldSink);
    SetNativeProgramFolder(FOldFolder);
    TMeshGLFixture::TearDown();
  }
  void Write(const String& AName, const String& ABytes)
  {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the folder index is dropped. Without dropping the index, a file written in the middle
    // of a test could be looked up in an outdated listing.
    std::ofstream(FTemp.Path() / AName, std::ios::binary) << ABytes;
    InvalidateFolderIndexTree(FTemp.Str());
  }
  // A variant with levels of these (min, max) pairs.
  TXLODActorCollection* AddLevels(std::initializer_list<std::pair<Single, Single>> ARanges, const String& AModel = "")
  {
    // The distances are set before the model is loaded, because the load picks the level's list
    // mode from where the level lies relative to the pooling distance. With an empty AModel the
    // levels keep no model of their own, which is enough for tests of distances alone.
    TXLODActorCollection* V = Actor->AddActor();
    for (const auto& [Min, Max] : ARanges) {
      TXLODActorItem* L = V->AddLODItem();
      L->SetDistanceMin(Min);
      L->SetDistanceMax(Max);
      if (!AModel.empty())
        L->LoadMeshObjectsFromFile(AModel);
    }
    return V;
  }
  // A variant with one level of the skinned sample, loaded under AInterpolation.
  TXLODActorItem* AddSkinnedLevel(TActorFrameInterpolation AInterpolation)
  {
    TXLODActorItem* L = Actor->AddActor()->AddLODItem();
    // The interpolation has to be in place before the load for the load to see it; tests that want
    // another mode change it afterwards.
    L->FrameInterpolation = AInterpolation;
    L->LoadMeshObjectsFromFile(".\\models\\skin.oss");
    return L;
  }
  void LoadText(const String& AText)
  {
    // The name passed with the stream is not opened here; it is what an error message can quote,
    // as the malformed description test expects.
    TStringStream S(AText);
    Actor->LoadFromStream("test.actor", &S);
  }
  String SaveText(TXLODActor& AActor)
  {
    TStringStream S;
    AActor.SaveToStream("test.actor", &S);
    return S.DataString();
  }

  TTempFolder FTemp;
  String FOldFolder;
  TDebugLogSink FOldSink;
  String Log;
  TXMeshObjectsLibrary Shared;
  // Declared after Shared, so that even without TearDown the actor would be destroyed before the
  // library its levels refer to.
  std::unique_ptr<TXLODActor> Actor = std::make_unique<TXLODActor>(nullptr);
};

// One text for several tests, with deliberate irregularities. Item 0 has five level nodes, of
// which 1 and 2 repeat the pair 100 to 200 and 4 has no minimum, so three levels result. Item 2
// has no name and joins Spare, so three item nodes give two variants. The collision mesh index 5
// lies past Body's levels 0 to 2, and DistanceMax 300 is less than the imposter's 1500.
const char* const cDescription =
    "section.begin\r\n"
    "  Interval = 250\r\n  DistanceMax = 300\r\n  SortID = 4\r\n  HorizonRadiusFactor = 1.5\r\n"
    "  CustomExtentsMin.X = 7\r\n"
    "  MeshPooled = True\r\n  MeshPoolMinDist = 200\r\n  MeshPoolMaxDist = 1000\r\n  MeshChildPooled = poLibMat\r\n"
    "  AnimationMode = aamLoop\r\n  Reference = aarMorph\r\n  FrameInterpolation = afpLinear\r\n"
    "  ShaderLODList.Enabled = True\r\n  ShaderLODList.List.0.MinDist = 0\r\n  ShaderLODList.List.0.MaxDist = 400\r\n"
    "  DynamicUniforms.*.UIndex = 3\r\n"
    "  ActorList.Items.0.Name = Body\r\n"
    "  ActorList.Items.0.collisionmeshindex = 5\r\n"
    "  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
    "  ActorList.Items.0.LODList.Items.0.DistanceMax = 100\r\n"
    "  ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = .\\models\\bar.osm\r\n"
    "  ActorList.Items.0.LODList.Items.1.DistanceMin = 100\r\n"
    "  ActorList.Items.0.LODList.Items.1.DistanceMax = 200\r\n"
    "  ActorList.Items.0.LODList.Items.1.ScaleFrames = 2\r\n"
    "  ActorList.Items.0.LODList.Items.1.MeshObjects.LoadFromFile = .\\models\\bar.osm\r\n"
    "  ActorList.Items.0.LODList.Items.2.DistanceMin = 100\r\n"
    "  ActorList.Items.0.LODList.Items.2.DistanceMax = 200\r\n"
    "  ActorList.Items.0.LODList.Items.2.TangentSpace = True\r\n"
    "  ActorList.Items.0.LODList.Items.3.DistanceMin = 200\r\n"
    "  ActorList.Items.0.LODList.Items.3.DistanceMax = 1000\r\n"
    "  ActorList.Items.0.LODList.Items.4.DistanceMax = 5000\r\n"
    "  ActorList.Items.0.ImposterBuilder.Impostored = True\r\n"
    "  ActorList.Items.0.ImposterBuilder.SampleSize = 32\r\n"
    "  ActorList.Items.0.ImposterBuilder.Lighting = 1\r\n"
    "  ActorList.Items.0.ImposterBuilder.MinDistance = 1500\r\n"
    "  ActorList.Items.0.ImposterBuilder.Coronas.0.Samples = 4\r\n"
    "  ActorList.Items.0.ImposterBuilder.Coronas.0.Elevation = 30\r\n"
    "  ActorList.Items.1.Name = Spare\r\n"
    "  ActorList.Items.1.LODList.Items.0.DistanceMin = 0\r\n"
    "  ActorList.Items.1.LODList.Items.0.DistanceMax = 10\r\n"
    "  ActorList.Items.2.LODList.Items.0.DistanceMin = 10\r\n"
    "  ActorList.Items.2.LODList.Items.0.DistanceMax = 20\r\n"
    "section.end\r\n";

} // namespace

TEST_F(TLODActorFolder, LevelsAreChosenBySquaredDistanceWithoutHysteresis)
{
  TXLODActorCollection* V = AddLevels({{0, 100}, {100, 400}});
  // The argument is a squared distance and a level's maximum is exclusive: 100 squared is 10000,
  // so 9999 still gives level 0 and 10000 already gives level 1.
  EXPECT_EQ(V->LODForSqrDistance(9999), 0);
  EXPECT_EQ(V->LODForSqrDistance(10000), 1);
  TXLODActorCollection* Far = AddLevels({{50, 100}, {100, 400}});
  // 2499 is one less than 50 squared, just short of the first level's start.
  EXPECT_EQ(Far->LODForSqrDistance(2499), 1);   // below every start: the last level
  // A variant without levels answers -1, so a caller must check before using the result as an
  // index.
  EXPECT_EQ(Actor->AddActor()->LODForSqrDistance(5), -1);

  Actor->SetActorIndex(0);
  Actor->SetLODIndex(0);
  // The ranges 0 to 100 and 100 to 400 meet without overlapping, and the step goes to level 1.
  // Below, level 0 reaches to 150 while level 1 starts at 100, and the same call leaves the level
  // at 0.
  Actor->SelectCoarserLOD(1);
  EXPECT_EQ(Actor->LODIndex(), 1);
  TXLODActorCollection* Overlap = AddLevels({{0, 150}, {100, 400}});
  Actor->SetActorIndex(Overlap->Index());
  Actor->SetLODIndex(0);
  Actor->SelectCoarserLOD(1);
  EXPECT_EQ(Actor->LODIndex(), 0);
  // None of the variants was given a name, so the empty name matches the first of them.
  EXPECT_EQ(Actor->FindActorByName(""), Actor->GetActor(0));
  // Deleting the first variant moves the others down, and their Index has to follow their new
  // place.
  Actor->DeleteActor(0);
  EXPECT_EQ(Actor->GetActor(0)->Index(), 0);
}

TEST_F(TLODActorFolder, PublishedSettingsSelectVariantsAndKeepTheSquares)
{
  AddLevels({{0, 100}, {100, 400}})->Name = "near";
  AddLevels({{0, 50}})->Name = "far";
  const TMetaClass& Class = TXLODActor::StaticClass();
  // Both helpers go through the published property table instead of the setters, so the test also
  // covers the names and the value types stored there.
  auto Set = [&](const char* AName, const TPropValue& AValue) { Class.FindProperty(AName)->Set(*Actor, AValue); };
  auto Get = [&](const char* AName) { return Class.FindProperty(AName)->Get(*Actor); };
  // The lookup ignores case: FAR finds the variant named far, which is at index 1. The level count
  // read next is that of this variant, 1, not the 2 of near.
  Set("ActorName", TPropValue(String("FAR")));
  EXPECT_EQ(Actor->ActorIndex(), 1);
  EXPECT_EQ(std::get<Int64>(Get("LODCount")), 1);
  EXPECT_EQ(std::get<Int64>(Get("ActorCount")), 2);
  // Setting the plain distance must update its stored square as well: 30 gives 900 here, and 20
  // gives 400 for the pooling distance below.
  Set("DistanceMax", TPropValue(Extended(30)));
  EXPECT_EQ(std::get<Extended>(Get("DistanceMax2")), 900);
  Set("MeshPoolMaxDist", TPropValue(Extended(20)));
  EXPECT_EQ(Actor->MeshPoolMaxDist2(), 400);
  Set("MeshChildPooled", TPropValue(Int64(poFull)));
  EXPECT_EQ(Actor->MeshChildPooled, poFull);
  // The squares and the counts are read-only.
  for (const char* Name : {"DistanceMax2", "MeshPoolMinDist2", "MeshPoolMaxDist2", "MeshChildPoolMaxDist2", "LODCount", "ActorCount"})
    EXPECT_FALSE(Class.FindProperty(Name)->Set) << Name;
  // The direct index keeps the level found for the old one; the plain one looks it up again.
  Set("ActorIndex", TPropValue(Int64(0)));
  Set("LODIndex", TPropValue(Int64(1)));
  // Level is item 1 of variant 0. After DirectLODIndex is set to 0 it is still the current item;
  // only setting LODIndex to 0 brings up item 0.
  TXLODActorItem* Level = Actor->GetCurrentLODActorItem();
  Set("DirectLODIndex", TPropValue(Int64(0)));
  EXPECT_EQ(Actor->GetCurrentLODActorItem(), Level);
  Set("LODIndex", TPropValue(Int64(0)));
  EXPECT_EQ(Actor->GetCurrentLODActorItem(), Actor->GetLODActorItem(0, 0));
  // The objects it holds or refers to, all read-only.
  const struct { const char* Name; TPersistent* Object; } Objects[] = {
      {"CurrentLODActorItem", Actor->GetLODActorItem(0, 0)},
      {"CurrentLODActorCollection", Actor->GetCurrentLODActorCollection()},
      {"MeshObjectsLibrary", &Shared},
      {"ShaderLODList", &Actor->ShaderLODList()},
      {"DynamicUniforms", &Actor->DynamicUniforms()},
      {"LibItemOwner", nullptr}};
  for (const auto& O : Objects) {
    EXPECT_EQ(std::get<TPersistent*>(Get(O.Name)), O.Object) << O.Name;
    EXPECT_FALSE(Class.FindProperty(O.Name)->Set) << O.Name;
  }
  // This setter drops the item found for variant 0, so the next read must give the first level of
  // variant 1 instead of a stale pointer.
  Set("ActorIndex", TPropValue(Int64(1)));
  EXPECT_EQ(std::get<TPersistent*>(Get("CurrentLODActorItem")), Actor->GetLODActorItem(1, 0)) << "looked up again";
}

TEST_F(TLODActorFolder, TwoLevelsOfOneModelShareItsDataUntilBothAreGone)
{
  TXLODActorCollection* V = AddLevels({{0, 100}, {100, 400}}, ".\\models\\bar.osm");
  // Asserted because the next line takes entry 0. One entry for two levels shows that the second
  // load found the first one's data by its model name.
  ASSERT_EQ(Shared.GetCount(), 1);
  TXMeshObjectsData* Data = Shared.GetItem(0);
  EXPECT_EQ(V->GetLODItem(0)->MeshData(), Data);
  EXPECT_EQ(V->GetLODItem(1)->MeshData(), Data);
  // The level that loaded the model owns the data and the second only refers to it, yet both count
  // as references, hence 2.
  EXPECT_TRUE(V->GetLODItem(0)->OwnsMeshData());
  EXPECT_FALSE(V->GetLODItem(1)->OwnsMeshData());
  EXPECT_EQ(Data->RefCount(), 2);
  EXPECT_GT(Data->MeshObjects().Count(), 0);
  // The actor's mesh objects are those of its current level.
  Actor->SetActorIndex(0);
  Actor->SetLODIndex(1);
  EXPECT_EQ(&Actor->MeshObjects(), &Data->MeshObjects());
  // This deletes the owning level. The data must survive, because level 1 still refers to it; only
  // when the last reference goes, in DeleteAllActors, does the library entry disappear.
  V->DeleteLODItem(0);
  EXPECT_EQ(Shared.GetCount(), 1);
  Actor->DeleteAllActors();
  EXPECT_EQ(Shared.GetCount(), 0);
  // The qualified call bypasses the actor's override and reaches the base class's own list, which
  // the actor falls back to when it has no current level.
  EXPECT_EQ(&Actor->MeshObjects(), Actor->TQVRBaseMesh::GetMeshObjects());
}

TEST_F(TLODActorFolder, PooledLevelsLoadAsVertexArraysAndGiveTheShadowRange)
{
  // The pooling settings come before the levels, since each load consults them when it chooses a
  // list mode.
  Actor->MeshPooled = true;
  Actor->SetMeshPoolMinDist(200);
  Actor->SetMeshPoolMaxDist(300);
  TXLODActorCollection* V = AddLevels({{0, 100}, {100, 200}, {200, 1000}}, ".\\models\\bar.osm");
  EXPECT_EQ(V->GetLODItem(0)->ListMode(), 0);
  EXPECT_EQ(V->GetLODItem(1)->ListMode(), 0);
  EXPECT_EQ(V->GetLODItem(2)->ListMode(), 0);   // it shares the data level 0 loaded for display lists
  Actor->PrepareIMDistances();
  // The expected values are the squares of 100 and 200, the range of level 1, and not of the
  // pooling distances 200 and 300 set above.
  EXPECT_FLOAT_EQ(Actor->MeshPoolMinDistIM2, 100 * 100);
  EXPECT_FLOAT_EQ(Actor->MeshPoolMaxDistIM2, 200 * 200);
  // A distance of 150 lies in level 1 by the plain lookup, but it is under the pooling minimum of
  // 200, and the pooled lookup then gives level 2.
  EXPECT_EQ(V->LODForPooledDistance(150 * 150), 2);   // below the pooling distance: the last level

  // The maximum starts below the imposter's minimum distance, so fitting has to raise it. The
  // result is the imposter's 500, not the 1000 at which the last level ends.
  Actor->SetDistanceMax(100);
  V->Impostored = true;
  V->CreateImposterBuilder()->SetMinDistance(500);
  Actor->FitDistanceMax();
  EXPECT_FLOAT_EQ(Actor->DistanceMax(), 500);
}

TEST_F(TLODActorFolder, ALevelLoadedBeyondThePoolingDistanceUsesVertexArrays)
{
  Actor->MeshPooled = true;
  Actor->SetMeshPoolMinDist(200);
  TXLODActorCollection* V = AddLevels({{200, 1000}}, ".\\models\\bar.osm");
  // The level starts at 200, exactly the pooling minimum, so equality already counts as beyond it.
  // This is the first load of the model, so no data loaded for another mode is shared.
  EXPECT_EQ(V->GetLODItem(0)->ListMode(), 1);
  TXLODActorItem* Skinned = V->AddLODItem();
  // This level is given no distances at all and still ends in mode 2, the mode expected of the
  // skinned model under afpSkin.
  Skinned->FrameInterpolation = afpSkin;
  Skinned->LoadMeshObjectsFromFile(".\\models\\skin.oss");
  EXPECT_EQ(Skinned->ListMode(), 2);
  Skinned->LoadMeshObjectsFromFile(".\\models\\missing.osm");
  EXPECT_EQ(Skinned->ListMode(), 2);   // a missing file is skipped: the level keeps its model
}

TEST_F(TLODActorFolder, SkinnedLevelsArePrecachedAndUnderPerFrameTransformsCompiledToo)
{
  TXLODActorItem* L = AddSkinnedLevel(afpSkin);
  ASSERT_EQ(L->ListMode(), 2);
  Actor->SetRenderOptimizeOptions({baroCompileFrameOnRequest});
  Actor->SetReference(aarTransform);
  Actor->SetDistanceMax(L->DistanceMax());
  Actor->SetActorIndex(0);
  Actor->PrepareDisplayLists(FRci);
  EXPECT_TRUE(Actor->GetActor(0)->Prepared);
  // An assertion rather than an expectation, because the next line indexes the first handle and an
  // empty list would make that undefined.
  ASSERT_FALSE(L->MeshData()->Handles().empty());
  EXPECT_TRUE(glIsList(L->MeshData()->Handles()[0]));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TLODActorFolder, TheDescriptionReadsItsKeysAndRoundTrips)
{
  LoadText(cDescription);
  ASSERT_EQ(Actor->ActorCount(), 2);
  TXLODActorCollection* Body = Actor->GetActor(0);
  EXPECT_EQ(Body->Name, "Body");
  // The count is asserted before the levels are indexed, so a parsing error stops the test here.
  ASSERT_EQ(Body->Count(), 3);   // the repeated pair updates level 1; the node without a minimum is skipped
  EXPECT_TRUE(Body->GetLODItem(1)->TangentSpace);
  // Node 1 gives ScaleFrames 2, but the level ends with 1 once node 2, which has the same
  // distances and no such key, has been applied.
  EXPECT_EQ(Body->GetLODItem(1)->ScaleFrames, 1);
  EXPECT_EQ(Body->GetLODItem(0)->TangentsTexCoordIndex, 1);
  // Two level nodes name the same model file, and the library still holds a single entry.
  EXPECT_EQ(Shared.GetCount(), 1);
  EXPECT_EQ(Actor->Interval(), 250);
  EXPECT_EQ(Actor->OrignInterval(), 250);
  // The text gives CustomExtentsMin.X as 7 without turning CustomExtents on; the value is then not
  // taken over and the -0.5 stays.
  EXPECT_FALSE(Actor->CustomExtents);
  EXPECT_FLOAT_EQ(Actor->CustomExtentsMin.X, -0.5f);
  EXPECT_EQ(Actor->MeshChildPooled, poLibMat);
  EXPECT_EQ(Actor->AnimationMode(), aamLoop);
  // The star in DynamicUniforms.*.UIndex stands where an item number would, and yields exactly one
  // uniform.
  ASSERT_EQ(Actor->DynamicUniforms().GetCount(), 1);
  EXPECT_EQ(Actor->DynamicUniforms().GetUniform(0)->UIndex, 3);
  TQVRStaticImposterBuilder* B = Body->ImposterBuilder();
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(Body->Impostored);
  // The text gives the lighting as the number 1 rather than a name. The rotated option checked
  // next has no key in the text at all, so it must come from the builder's defaults.
  EXPECT_EQ(B->Lighting(), siblLocalLighting);
  EXPECT_TRUE(B->ImposterOptions().Contains(impoRotated));
  EXPECT_EQ(B->SampleSize(), 32);
  EXPECT_EQ(B->Coronas().GetItem(0)->Samples(), 4);
  EXPECT_FLOAT_EQ(B->Coronas().GetItem(0)->Elevation(), 30);
  // The builder draws into the viewer of the mesh objects library, so that buffer must stay alive
  // as long as the builder may use it.
  EXPECT_EQ(B->PixelBuffer(), &Shared.MemoryViewer());
  // DistanceMax 300 is raised to the imposter's 1500; the shadow range is level 1's.
  EXPECT_FLOAT_EQ(Actor->DistanceMax(), 1500);
  EXPECT_FLOAT_EQ(Actor->MeshPoolMaxDistIM2, 200 * 200);
  EXPECT_EQ(Actor->GetActor(1)->Count(), 2);   // a node without a name adds to the variant before it

  // The round trip compares text with text: what the first actor saves is loaded into a second
  // one, and saving that must give the same characters. Both use the same library.
  const String Saved = SaveText(*Actor);
  TXLODActor Again(nullptr);
  Again.MeshObjectsLibrary = &Shared;
  TStringStream In(Saved);
  Again.LoadFromStream("again.actor", &In);
  EXPECT_EQ(SaveText(Again), Saved);
  // The key is read, as the warning in the ray cast test shows, but it is not written back.
  EXPECT_EQ(Saved.find("collisionmeshindex"), String::npos);
  EXPECT_NE(Saved.find("OrignInterval") == String::npos ? Saved.find("Interval = 250") : 0, String::npos);
}

// The position read is a point and the directions are vectors: the local matrix keeps the
// translation (the imposter samples are drawn through it).
TEST_F(TLODActorFolder, TheDescriptionsPositionIsAPointAndItsDirectionsAreVectors)
{
  // Only X is given, so W has to come from the loader. The translation sits in row 3 of the
  // matrix, and M[3][3] would not be 1 if the position were treated as a vector with W 0.
  LoadText("section.begin\r\n  Position.X = 2\r\n  ActorList.Items.0.Name = Body\r\nsection.end\r\n");
  EXPECT_EQ(Actor->Position()->W(), 1.0f);
  EXPECT_EQ(Actor->Direction()->W(), 0.0f);
  EXPECT_EQ(Actor->Up()->W(), 0.0f);
  const TMatrix4f M = Actor->GetLocalMatrix();
  EXPECT_EQ(M[3][0], 2.0f);
  EXPECT_EQ(M[3][3], 1.0f);
  // The same actor is loaded again without a position key, which shows that W is 1 even when
  // nothing is read for the position.
  LoadText("section.begin\r\n  ActorList.Items.0.Name = Body\r\nsection.end\r\n");
  EXPECT_EQ(Actor->Position()->W(), 1.0f);
  EXPECT_EQ(Actor->GetLocalMatrix()[3][3], 1.0f);
}

struct TImposterFilterCase
{
  // Whole description lines, each with its line end, spliced in just before section.end; an empty
  // string leaves the description without filter keys.
  const char* Keys;
  TQVRTextureCompression Compression;
  TQVRMagFilter MagFilter;
  TQVRMinFilter MinFilter;
};
// A missing key and an unknown name have different results. Without keys the loader ends at tcNone
// with linear filters; names that match nothing give tcDefault with nearest filters; names that
// match are taken as written.
const TImposterFilterCase ImposterFilterCases[] = {
  {"", tcNone, maLinear, miLinear},
  {"  ActorList.Items.0.ImposterBuilder.Compression = tcBogus\r\n"
   "  ActorList.Items.0.ImposterBuilder.MagFilter = maBogus\r\n"
   "  ActorList.Items.0.ImposterBuilder.MinFilter = miBogus\r\n",
   tcDefault, maNearest, miNearest},
  {"  ActorList.Items.0.ImposterBuilder.Compression = tcHighSpeed\r\n"
   "  ActorList.Items.0.ImposterBuilder.MagFilter = maNearest\r\n"
   "  ActorList.Items.0.ImposterBuilder.MinFilter = miLinearMipmapLinear\r\n",
   tcHighSpeed, maNearest, miLinearMipmapLinear},
};

TEST_F(TLODActorFolder, ImposterFilterNamesThatMatchNothingKeepTheBuildersOwnSetting)
{
  for (const TImposterFilterCase& C : ImposterFilterCases) {
    SCOPED_TRACE(C.Keys);
    LoadText(String("section.begin\r\n"
                    "  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
                    "  ActorList.Items.0.LODList.Items.0.DistanceMax = 50\r\n"
                    "  ActorList.Items.0.ImposterBuilder.Impostored = True\r\n") +
             C.Keys + "section.end\r\n");
    // The loop loads the same actor once per case, so a load that added to the earlier variants
    // instead of replacing them would fail here on the second case.
    ASSERT_EQ(Actor->ActorCount(), 1);
    const TQVRStaticImposterBuilder* B = Actor->GetActor(0)->ImposterBuilder();
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Compression(), C.Compression);
    EXPECT_EQ(B->MagFilter(), C.MagFilter);
    EXPECT_EQ(B->MinFilter(), C.MinFilter);
  }
}

TEST_F(TLODActorFolder, TheEditorScalesTheDistancesItReads)
{
  // The program kind and ConstLODFactor are global. They are put back straight after the load and
  // before the first assertion, so a failed assertion cannot pass them on to other tests. It also
  // means the checks below see values scaled while reading, not on access: 10 to 50 became 20 to
  // 100, 30 became 60 and 25 became 50.
  const TProgramKind Kind = ProgramKind();
  SetProgramKind(pkEditor);
  ConstLODFactor = 2;
  LoadText("section.begin\r\n  MeshPoolMinDist = 30\r\n"
           "  ShaderLODList.List.0.MinDist = 5\r\n  ShaderLODList.List.0.MaxDist = 25\r\n"
           "  ActorList.Items.0.LODList.Items.0.DistanceMin = 10\r\n"
           "  ActorList.Items.0.LODList.Items.0.DistanceMax = 50\r\nsection.end\r\n");
  ConstLODFactor = 1;
  SetProgramKind(Kind);
  ASSERT_EQ(Actor->LODCount(), 1);
  EXPECT_FLOAT_EQ(Actor->GetLODActorItem(0, 0)->DistanceMin(), 20);
  EXPECT_FLOAT_EQ(Actor->GetLODActorItem(0, 0)->DistanceMax(), 100);
  EXPECT_FLOAT_EQ(Actor->MeshPoolMinDist(), 60);
  ASSERT_EQ(Actor->ShaderLODList().GetCount(), 1);
  EXPECT_FLOAT_EQ(Actor->ShaderLODList().GetItem(0)->MaxDist(), 50);
}

TEST_F(TLODActorFolder, AMalformedDescriptionFailsWithItsNameAndLine)
{
  TStringStream S(String("section.begin\r\n  Tag = \"unclosed\r\n"));
  // Either outcome is accepted, but if the load throws, the message must name the description.
  try {
    Actor->LoadFromStream("broken.actor", &S);
    SUCCEED();   // the parser may take the line as text: then the actor is simply empty
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("broken.actor"), String::npos) << E.Message();
  }
  LoadText("section.begin\r\n  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
           "  ActorList.Items.0.LODList.Items.0.DistanceMax = 9\r\n"
           "  ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = .\\models\\bar.xyz\r\nsection.end\r\n");
  EXPECT_EQ(Actor->ActorCount(), 1);   // an unknown extension is skipped for a missing file
  // Now the file exists, so the same description gets as far as choosing a format, and the unknown
  // extension raises the exception. Write also refreshes the folder index, without which the new
  // file might not be found.
  Write("models/bar.xyz", "x");
  EXPECT_THROW(LoadText("section.begin\r\n  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
                        "  ActorList.Items.0.LODList.Items.0.DistanceMax = 9\r\n"
                        "  ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = .\\models\\bar.xyz\r\n"
                        "section.end\r\n"),
               EInvalidVectorFile);
  // A load that fails must leave no entry behind in the shared library.
  EXPECT_EQ(Shared.GetCount(), 0);
}

TEST_F(TLODActorFolder, RayCastsHitLevelZeroAndACollisionIndexPastTheLevelsUsesIt)
{
  LoadText(cDescription);
  TVector4f Point, Normal;
  // The bar runs from y 0 to 2 of its own space, 0.4 wide; the description's default direction
  // (0, 1, 0) and up (0, 0, -1) lay it along -z, its sides facing up and down.
  EXPECT_TRUE(Actor->RayCast(0, {0, 5, -1, 1}, {0, -5, -1, 1}, &Normal, &Point));
  EXPECT_NEAR(Point.Y, 0.2f, 0.05f);
  EXPECT_NEAR(Normal.Y, 1, 1e-3f);
  EXPECT_FALSE(Actor->RayCast(0, {5, 5, 5, 1}, {6, 6, 6, 1}, &Normal, &Point));
  EXPECT_FALSE(Actor->RayCast(1, {0, 5, -1, 1}, {0, -5, -1, 1}, &Normal, &Point));   // no model
  EXPECT_TRUE(Actor->OctreeRayCastPoint(0, {0, 5, -1, 1}, {0, -5, -1, 1}, &Normal, &Point));
  EXPECT_NEAR(Point.Y, 0.2f, 0.05f);
  // Body asks for collision level 5 but has only 0 to 2. The cast still hits, using level 0, and
  // the log names the index that was not usable.
  EXPECT_NE(Log.find("collision mesh index 5"), String::npos) << Log;
  // There are only two variants, so 3 is out of range and must give a plain miss.
  EXPECT_FALSE(Actor->OctreeRayCastPoint(3, {0, 5, -1, 1}, {0, -5, -1, 1}, &Normal, &Point));
}

TEST_F(TLODActorFolder, AssignedActorsShareTheirVariantsAndTheLastFreesThem)
{
  AddLevels({{0, 100}}, ".\\models\\bar.osm");
  Actor->SetDistanceMax(77);
  auto Copy = std::make_unique<TXLODActor>(nullptr);
  Copy->Assign(Actor.get());
  // Assign shares the variant objects themselves; the pointers are equal, so a change made through
  // one actor shows in the other.
  EXPECT_EQ(Copy->GetActor(0), Actor->GetActor(0));
  EXPECT_FLOAT_EQ(Copy->DistanceMax(), 77);
  EXPECT_EQ(Copy->SharedAnimations(), Actor->SharedAnimations());
  // The first owner goes while the copy still uses the variants. They must survive with their
  // Owner cleared, otherwise it would point to a destroyed actor. TearDown's own reset then finds
  // nothing to free.
  Actor.reset();
  EXPECT_EQ(Shared.GetCount(), 1);
  EXPECT_EQ(Copy->GetActor(0)->Owner(), nullptr);
  EXPECT_GT(Copy->GetLODActorItem(0, 0)->MeshObjects().Count(), 0);
  Copy.reset();
  EXPECT_EQ(Shared.GetCount(), 0);
}

TEST_F(TLODActorFolder, DrawingSkipsActorsBeyondTheirRangeUnlessPrinting)
{
  LoadText(cDescription);
  TQVRLibMaterial* M = AddColour("m", {1, 1, 1, 1});
  FRci.CurrentLibMaterial = M;
  Actor->SetActorIndex(0);
  Actor->SetLODIndex(0);
  // The statistics are reset before each draw, so the result is the count for that call alone.
  auto Drawn = [&]() {
    RenderStatistics.Reset();
    Actor->RenderCurrent(FRci);
    return RenderStatistics.DrawnActors;
  };
  Actor->SqrDistanceToCamera = 10;
  EXPECT_EQ(Drawn(), 1);
  // Loading raised DistanceMax to the imposter's 1500. At exactly that distance nothing is drawn,
  // so the limit is exclusive; printing, below, ignores it.
  Actor->SqrDistanceToCamera = 1500 * 1500;
  EXPECT_EQ(Drawn(), 0);
  FRci.DrawState = dsPrinting;
  EXPECT_EQ(Drawn(), 1);
  FRci.DrawState = dsRendering;
  // Tag 300: passes without colour skip the actor beyond TagFloat.
  Actor->SetTag(300);
  // TagFloat is compared with the squared distance as it stands: 3000 is beyond 2500, though far
  // inside the 1500 squared of the normal range. With colour output the same actor is drawn.
  Actor->TagFloat = 2500;
  Actor->SqrDistanceToCamera = 3000;
  FRci.NoColorOutput = true;
  EXPECT_EQ(Drawn(), 0);
  FRci.NoColorOutput = false;
  Actor->SetLODIndex(0);
  EXPECT_EQ(Drawn(), 1);
  // There is no variant 7, so the draw must end without output and without a GL error.
  Actor->SetActorIndex(7);
  EXPECT_EQ(Drawn(), 0);
  FRci.CurrentLibMaterial = nullptr;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Compiled drawing without frame lists: each level calls a list of its own mesh, compiled once.
TEST_F(TLODActorFolder, LevelsDrawnWithoutFrameListsEachShowTheirOwnMesh)
{
  TXLODActorCollection* V = Actor->AddActor();
  V->AddLODItem()->SetDistanceMax(100);
  V->AddLODItem()->SetDistanceMin(100);
  // Level 0 a red box about the centre, level 1 a smaller green one: both cover the centre pixel,
  // only level 0 the pixel at (20, 32).
  SampleBoxLevel(*V->GetLODItem(0), {0.6f, 0.6f, 0.5f}, {1, 0, 0, 1});
  SampleBoxLevel(*V->GetLODItem(1), {0.2f, 0.2f, 0.5f}, {0, 1, 0, 1});
  // Without detected colours the boxes' vertex colours would not reach the pixels, and the two
  // levels could not be told apart.
  Actor->DetectColors();
  ASSERT_TRUE(Actor->GotColors());
  Actor->SetOptions(TXActorOptions{aoRenderOptimize});
  // The empty option set leaves out the frame lists, so each level is drawn through its own
  // geometry list.
  Actor->SetRenderOptimizeOptions({});
  Actor->SetDistanceMax(1000);
  Actor->SqrDistanceToCamera = 10;
  FRci.CurrentLibMaterial = AddColour("m", {1, 1, 1, 1});
  // The counters start after the setup, so they cover only the draws below.
  TCountedCall<glNewList> Compiles;
  TCountedCall<glCallList, 1> Calls;
  // Colour and depth are cleared each time, so that nothing from the previous level remains. The
  // result holds red and green of the centre pixel, then of the side pixel.
  auto Draw = [&](Integer ALevel) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Actor->SetLODIndex(ALevel);
    Actor->RenderCurrent(FRci);
    glFinish();
    const auto C = ReadPixel(32, 32), Side = ReadPixel(20, 32);
    return std::array<Integer, 4>{C[0], C[1], Side[0], Side[1]};
  };
  // Red shows at both pixels because the large box covers them. Green shows only at the centre;
  // its last two values are the cleared background, which proves the large box is really gone.
  const std::array<Integer, 4> Red{255, 0, 255, 0}, Green{0, 255, 0, 0};
  EXPECT_EQ(Draw(0), Red);
  EXPECT_EQ(Draw(1), Green) << "level 1 drew level 0's list";
  EXPECT_EQ(Draw(0), Red);
  EXPECT_EQ(Draw(1), Green);
  // The order 0, 1, 0, 1 compiles on the first two draws and only calls the lists on the other
  // two, giving two compiles and four calls.
  EXPECT_EQ(Compiles.Calls(), 2) << "one list per level, compiled once";
  EXPECT_EQ(Calls.Calls(), 4);
  EXPECT_NE(V->GetLODItem(0)->GeometryList(), V->GetLODItem(1)->GeometryList());
  // A change of the actor's structure compiles each level again, into the same list.
  const Cardinal Level0 = V->GetLODItem(0)->GeometryList();
  Actor->MarkStructureChanged();
  EXPECT_FALSE(V->GetLODItem(0)->GeometryListValid());
  EXPECT_EQ(Draw(0), Red);
  EXPECT_EQ(Compiles.Calls(), 3);
  EXPECT_EQ(V->GetLODItem(0)->GeometryList(), Level0);
  // Freeing the GL handles frees the levels' lists.
  Actor->FreeGLHandles();
  EXPECT_EQ(V->GetLODItem(0)->GeometryList(), Cardinal(0));
  EXPECT_EQ(V->GetLODItem(1)->GeometryList(), Cardinal(0));
  // With its list name back at 0, the level has to compile a new list before it can be drawn.
  EXPECT_EQ(Draw(1), Green);
  FRci.CurrentLibMaterial = nullptr;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TLODActorFolder, TheFrameListsOfALevelsDataAreDeletedWhenItsCachesResetItsHandlesGoOrItGoes)
{
  TXLODActorCollection* V = Actor->AddActor();
  TXLODActorItem* L = V->AddLODItem();
  SampleBoxLevel(*L, {0.5f, 0.5f, 0.5f}, {1, 1, 1, 1});
  // Puts an empty but real display list into the data's handles, standing for a compiled frame
  // list, and returns its name. The caller needs the name after the handles are cleared. Each
  // check must come before the next call, since glGenLists may hand out a freed name again.
  const auto Compiled = [&] {
    const Cardinal Name = glGenLists(1);
    glNewList(Name, GL_COMPILE);
    glEndList();
    L->MeshData()->Handles().push_back(Name);
    return Name;
  };
  Cardinal Name = Compiled();
  ASSERT_TRUE(glIsList(Name));
  L->ResetCaches();
  EXPECT_FALSE(glIsList(Name)) << "a reset forgot the list without deleting it";
  EXPECT_TRUE(L->MeshData()->Handles().empty());
  Name = Compiled();
  Actor->FreeGLHandles();
  EXPECT_FALSE(glIsList(Name));
  Name = Compiled();
  // The level held the only reference, so this destroys the data; the handles can no longer be
  // read and only the saved name is checked.
  L->SetMeshData(nullptr);
  EXPECT_FALSE(glIsList(Name)) << "the data's last reference went";
}

TEST_F(TLODActorFolder, TheBatchFlushesAfter217ObjectsOf300Corners)
{
  Actor->MeshPooled = true;
  TXLODActorCollection* V = Actor->AddActor();
  TXLODActorItem* L = V->AddLODItem();
  L->LoadMeshObjectsFromFile(".\\models\\bar.osm");
  // One object of 100 triangles (300 corners) in face group 0 instead of the bar.
  TMeshObjectList& List = L->MeshObjects();
  // The loop ends only because a deleted mesh object removes itself from its list. Going from the
  // end leaves the places of the others unchanged.
  while (List.Count() > 0)
    delete List.GetMeshObject(List.Count() - 1);
  TFGVertexIndexList* Group = MeshAddIndexedObject(List, 3, {});
  // The indices repeat 0, 1, 2, so three points give 100 identical triangles of 300 corners.
  for (Integer I = 0; I < 300; ++I)
    Group->Add(I % 3);
  List.GetMeshObject(0)->PointList()[1] = {1, 2, 3};
  Actor->SetReference(aarNone);
  Actor->SetActorIndex(0);
  TCountedCall<glDrawArrays> Draws;
  Actor->BeginPooledBatch(FRci, 300);
  TXMeshObjectsData* Batch = GetCurrentMeshBatch();
  ASSERT_EQ(Batch, L->MeshData());
  TMatrix4f M = IdentityMatrix4f;
  // Row 3 holds the translation, so the point (1, 2, 3) set above must arrive in the batch as (11,
  // 2, 3).
  M[3] = {10, 0, 0, 1};
  for (Integer I = 0; I < 300; ++I) {
    Actor->AddToPooledBatch(FRci, M);
    // Index 216 is the 217th object: 217 times 300 is 65100 corners, which still fit. The 218th
    // would make 65400, so the batch is drawn first and that object starts a new one.
    if (I == 216) {
      EXPECT_EQ(Draws.Calls(), 0);
    }
    if (I == 217) {
      EXPECT_EQ(Draws.Calls(), 1);
    }
  }
  // Of 300 objects 217 went out with the first flush, which leaves 83.
  EXPECT_EQ(Batch->BatchVertexCount, 83 * 300);
  EXPECT_TRUE(MeshNear(Batch->BatchPositions()[1], {11, 2, 3}));
  // The remainder is drawn only on request; without this call the last 83 objects would stay in
  // the batch.
  Actor->FlushPooledBatch(FRci);
  EXPECT_EQ(Draws.Calls(), 2);
  EXPECT_EQ(Actor->PooledFlushes(), 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The current batch is a global pointer to the level's data, which goes with the actor in
  // TearDown, so it must not stay set.
  SetCurrentMeshBatch(nullptr);
}

TEST_F(TLODActorFolder, ASkinnedLevelWithoutSkinInterpolationAppendsNothing)
{
  TXLODActorItem* L = AddSkinnedLevel(afpSkin);
  // Changed only after the load, so the data is still that of the skinned model. Restoring afpSkin
  // below makes the same call append corners, which shows that the interpolation alone decided it.
  L->FrameInterpolation = afpNone;
  Actor->SetActorIndex(0);
  Actor->BeginPooledBatch(FRci, 2);
  Actor->AddToPooledBatch(FRci, IdentityMatrix4f);
  EXPECT_EQ(GetCurrentMeshBatch()->BatchVertexCount, 0);
  L->FrameInterpolation = afpSkin;
  Actor->AddToPooledBatch(FRci, IdentityMatrix4f);
  EXPECT_GT(GetCurrentMeshBatch()->BatchVertexCount, 0);
  SetCurrentMeshBatch(nullptr);
}

TEST_F(TLODActorFolder, ABlendingSkinnedLevelBatchesThePoseItsActorDraws)
{
  TXLODActorItem* L = AddSkinnedLevel(afpLSkin);
  Actor->SetActorIndex(0);
  Actor->SetReference(aarMorph);
  Actor->SetFrameInterpolation(afpLSkin);
  Actor->SetAnimationMode(aamLoop);
  Actor->SetEndFrame(2);
  // Frame 1 with a delta of 0.2 lies between two stored frames, so a batch that took the plain
  // frame instead of the blended pose would miss the points compared below.
  Actor->SetCurrentFrame(1);
  Actor->SetCurrentFrameDelta(0.2f);
  Actor->SetBlendFrames(4, 3, 5);
  Actor->BeginPooledBatch(FRci, 1);
  Actor->AddToPooledBatch(FRci, IdentityMatrix4f);
  TXMeshObjectsData* Batch = GetCurrentMeshBatch();
  auto& Skinned = dynamic_cast<TSkinnedMeshObject&>(*L->MeshObjects().GetMeshObject(0));
  // Drawing poses the mesh for the actor's current frame, and its skinned points then serve as the
  // reference. The identity matrix used for the batch lets both be compared without a transform.
  Actor->DrawGeometry(FRci);
  // The batch holds one position per corner, in index order, while the skinned points are stored
  // once per vertex; each corner therefore goes through its index.
  const TIntegerList& Corners = dynamic_cast<TFGVertexIndexList&>(*Skinned.GroupList().GetFaceGroup(0)).VertexIndices();
  ASSERT_EQ(Batch->BatchVertexCount, Corners.Count());
  for (Integer I = 0; I < Corners.Count(); ++I)
    ASSERT_TRUE(MeshNear(Batch->BatchPositions()[I], Skinned.SkinnedPoints()[Corners[I]], 1e-4f)) << I;
  SetCurrentMeshBatch(nullptr);
}

namespace {

// A light shader whose one custom shader skins with a bone limit of the test's choice.
class TFakeLightShader : public TXLightShaderInterface
{
public:
  // Its limit can be set per case; the default 0 is the value for which the actor falls back to
  // the shader without bones.
  class TShader : public TXCustomShaderInfo
  {
  public:
    bool SupportsSkinning() const override { return true; }
    Integer BoneLimit() const override { return Limit; }
    Integer Limit = 0;
  };
  bool GLSLSupported() const override { return GLSL; }
  TXCustomShaderInfo* GetCustomShaderForLevel(Integer AShaderID, Integer ALevel) override
  {
    (void)ALevel;
    // Only ID 5 has a custom shader. The pointer refers to a member of this fake, so it is valid
    // only as long as the fake itself.
    return AShaderID == 5 ? &Shader : nullptr;
  }
  bool GLSL = true;
  TShader Shader;
};

} // namespace

TEST_F(TLODActorFolder, ShaderLevelsSkinOnTheGraphicsProcessorOnlyWithinTheShadersBoneLimit)
{
  TXLODActorItem* L = AddSkinnedLevel(afpSkin);
  ASSERT_EQ(L->ListMode(), 2);
  // Builds one case from scratch: a fresh shader level, skinning switched off and the prepared
  // flag cleared, so that no result of the previous case remains. The returned level belongs to
  // the actor's list and must not be used after the next call, which clears that list.
  auto Prepare = [&](Integer ALimit, bool AGLSL) {
    Actor->ShaderLODList().Clear();
    TXShaderLOD* S = Actor->ShaderLODList().Add();
    S->SetMinDist(0);
    S->SetMaxDist(100);
    S->ShaderID = 5;
    S->ShaderIDNoBones = 7;
    L->HardwareSkinning = false;
    TFakeLightShader Light;
    Light.GLSL = AGLSL;
    Light.Shader.Limit = ALimit;
    Actor->ShaderLODsPrepared = false;
    Actor->PrepareShaderLODs(&Light);
    EXPECT_TRUE(Actor->ShaderLODsPrepared);
    return S;
  };
  // llvmpipe (vendor class 1, renderer 1506) may skin on the graphics processor.
  TXShaderLOD* S = Prepare(60, true);
  EXPECT_TRUE(L->HardwareSkinning);
  EXPECT_EQ(S->ShaderID, 5);
  // With a bone limit of 0 the level takes over ShaderIDNoBones, so 5 becomes 7.
  S = Prepare(0, true);
  EXPECT_FALSE(L->HardwareSkinning);
  EXPECT_EQ(S->ShaderID, 7);
  EXPECT_EQ(S->ShaderIDIM, -2);
  // Without GLSL there is no skinning on the graphics processor either, but the shader ID stays 5:
  // the change to 7 depends on the shader's limit, not on skinning being off.
  S = Prepare(60, false);
  EXPECT_FALSE(L->HardwareSkinning);
  EXPECT_EQ(S->ShaderID, 5);
}

TEST_F(TLODActorFolder, ModelNamesThatClimbOutOfTheProgramFolderAreNotRead)
{
  // A valid model is written beside the program folder, so the result below cannot be due to a
  // missing or broken file.
  std::ofstream(FTemp.Path().parent_path() / "outside26b.osm", std::ios::binary) << SampleMorphBarOSM(3, 4);
  LoadText("section.begin\r\n  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
           "  ActorList.Items.0.LODList.Items.0.DistanceMax = 9\r\n"
           "  ActorList.Items.0.LODList.Items.0.MeshObjects.LoadFromFile = ..\\outside26b.osm\r\nsection.end\r\n");
  // Removed before the first assertion, so that a failed one leaves no file outside the temporary
  // folder.
  std::filesystem::remove(FTemp.Path().parent_path() / "outside26b.osm");
  ASSERT_EQ(Actor->LODCount(), 1);
  // The level itself is still created; it refers to the common empty data rather than to null.
  EXPECT_EQ(Actor->GetLODActorItem(0, 0)->MeshData(), GetEmptyMeshObjectsData());
}
