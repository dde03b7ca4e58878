// Model files on disk: every sample loads by its extension with the textures and material files
// beside it; MTL values make the materials; names that climb out are refused; missing textures
// fail unless the mesh ignores them; the registry.
#include <filesystem>
#include <fstream>

#include "model_fixture.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/mesh/file_lwo.h"
#include "qvrbase/mesh/file_obj.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "test_support.h"

namespace {

// Runs each test in a temporary folder of its own that stands in as the program folder, so the
// relative names under .\models resolve there. The mesh and library come from the base fixture;
// debug messages are gathered in Log, because a refused path can be told from a missing file only
// by what is logged.
class TModelFolderTest : public TModelFileTest
{
protected:
  void SetUp() override
  {
    // The formats are registered by the base first. The program folder and the log sink outlive a
    // test, so their old values are kept for TearDown.
    TModelFileTest::SetUp();
    FOldFolder = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { Log += AMessage + "\n"; });
    std::filesystem::create_directories(FTemp.Path() / "models");
  }
  void TearDown() override
  {
    // The mesh holds a plain pointer to the library and so goes first. Both go while the folder
    // and sink are still this test's; the sink captures this and must be replaced before the
    // fixture dies.
    Mesh.reset();
    Library.reset();
    SetDebugLogSink(FOldSink);
    SetNativeProgramFolder(FOldFolder);
  }
  void Write(const String& AName, const String& ABytes)
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the folder index is invalidated. Binary mode keeps the bytes of models and textures
    // as they are.
    std::ofstream(FTemp.Path() / "models" / AName, std::ios::binary) << ABytes;
    InvalidateFolderIndexTree(FTemp.Str());
  }
  // Loads a one-triangle OBJ whose only material is m, described by AMTL, and returns the
  // exception's message or "loaded". The MTL text must therefore name its material m. Both files
  // are overwritten on each call, and the ignore flag is set anew, so nothing carries over from an
  // earlier call.
  String MaterialError(const String& AMTL, bool AIgnore = false)
  {
    Write("m.mtl", AMTL);
    // OBJ indices start at 1, so the single vertex serves as all three corners: just enough of a
    // face to put material m to use.
    Write("m.obj", "mtllib m.mtl\nv 0 0 0\nusemtl m\nf 1 1 1\n");
    // Without this a material m left by the previous call could be found again, and the new MTL
    // values would not show.
    Library->Materials()->Clear();
    Mesh->SetIgnoreMissingTextures(AIgnore);
    try {
      Mesh->LoadFromFile(".\\models\\m.obj");
    } catch (const Exception& E) {
      return E.Message();
    }
    return "loaded";
  }

  TTempFolder FTemp;
  String FOldFolder;
  TDebugLogSink FOldSink;
  String Log;
};

}  // namespace

TEST_F(TModelFolderTest, EverySampleLoadsByItsExtensionWithItsTexturesBesideIt)
{
  // All samples are written before the first load, since the models look for their textures and
  // material files beside them.
  for (const TSampleFile& File : ModelSampleFiles())
    Write(File.Name, File.Bytes);
  // The expected counts per file. A cube has 6 sides of 2 triangles, hence 12, with one material
  // for its sides and one for its caps; the bars bring no materials. CUBE.3DS here and cube.3ds
  // further down must both reach the same sample, whatever its case on disk.
  const struct { const char* Name; Integer Objects, Triangles, Materials; } Cases[] = {
      {"cube.obj", 1, 12, 2}, {"CUBE.3DS", 1, 12, 2}, {"cube.lwo", 1, 12, 2},
      {"bar.osm", 1, 52, 0},  {"bar.md2", 1, 52, 0},  {"skinned-bar.oss", 1, 68, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The library is shared by all rows, so it is emptied to make the count that of this file
    // alone.
    Library->Materials()->Clear();
    Mesh->LoadFromFile(String(".\\models\\") + C.Name);
    EXPECT_EQ(Mesh->MeshObjects().Count(), C.Objects);
    EXPECT_EQ(Mesh->MeshObjects().TriangleCount(), C.Triangles);
    EXPECT_EQ(Library->Materials()->Count(), C.Materials);
  }
  Library->Materials()->Clear();
  Mesh->LoadFromFile(".\\models\\cube.obj");
  TQVRMaterial* Side = Material("side")->Material();
  EXPECT_FALSE(Side->GetTexture()->Disabled());
  EXPECT_EQ(Side->GetTexture()->TextureMode(), tmModulate);
  // The two textures differ in size, 32 against 16, so a mix-up between the materials would show.
  EXPECT_EQ(Side->GetTexture()->Image()->GetWidth(), 32);
  EXPECT_EQ(Material("cap")->Material()->GetTexture()->Image()->GetWidth(), 16);
  EXPECT_NEAR(Side->FrontProperties()->Specular()->Color().X, 0.5f, 1e-6f);
  EXPECT_EQ(Side->FrontProperties()->Shininess(), 32);
  Library->Materials()->Clear();
  Mesh->LoadFromFile(".\\models\\cube.3ds");
  EXPECT_EQ(Material("side")->Material()->GetTexture()->Image()->GetHeight(), 32);
}

TEST_F(TModelFolderTest, MTLValuesMakeTheMaterial)
{
  // There is no Kd line, so the diffuse colour stays at its default 0.8 while d 0.5 goes into its
  // alpha and turns on transparent blending.
  ASSERT_EQ(MaterialError("newmtl m\nd 0.5\nillum 2\nKs 1 1 1\nKa 0.1 0.2 0.3\n"), "loaded");
  TQVRMaterial* M = Material("m")->Material();
  EXPECT_FLOAT_EQ(M->FrontProperties()->Diffuse()->Color().W, 0.5f);
  EXPECT_FLOAT_EQ(M->FrontProperties()->Diffuse()->Color().X, 0.8f);
  EXPECT_EQ(M->BlendingMode(), bmTransparency);
  const TVector4f Specular = M->FrontProperties()->Specular()->Color();
  EXPECT_EQ(Specular.X, 1.0f);
  EXPECT_EQ(Specular.W, 0.0f);
  EXPECT_FLOAT_EQ(M->FrontProperties()->Ambient()->Color().Z, 0.3f);
  EXPECT_FALSE(M->HasOption(moNoLighting));
  ASSERT_EQ(MaterialError("newmtl m\nKd 0.1 0.1 0.1\nillum 3\n"), "loaded");
  // Looked up again because MaterialError has cleared the library that the earlier pointer came
  // from.
  M = Material("m")->Material();
  EXPECT_TRUE(M->HasOption(moNoLighting));
  // With illum 3 the Kd of 0.1 does not reach the material: the diffuse colour is still the
  // default 0.8.
  EXPECT_FLOAT_EQ(M->FrontProperties()->Diffuse()->Color().X, 0.8f);
  ASSERT_EQ(MaterialError("newmtl m\nillum 0\nNs 200\n"), "loaded");
  EXPECT_TRUE(Material("m")->Material()->HasOption(moNoLighting));
  // Ns 200 is cut to 128, the highest shininess OpenGL accepts.
  EXPECT_EQ(Material("m")->Material()->FrontProperties()->Shininess(), 128);
}

TEST_F(TModelFolderTest, MissingTexturesFailUnlessIgnoredAndNamesThatClimbOutAreRefused)
{
  // The message carries the texture name in upper case, not as the MTL spells it.
  EXPECT_EQ(MaterialError("newmtl m\nmap_Kd none.tga\n"), "Could not open file: NONE.TGA");
  EXPECT_EQ(MaterialError("newmtl m\nmap_Kd none.tga\n", true), "loaded");
  // Either outcome will do for an ignored texture: none was created, or one exists but is
  // disabled.
  EXPECT_TRUE(!Material("m")->Material()->HasOwnTexture() || Material("m")->Material()->GetTexture()->Disabled());
  // A texture outside the program folder is not opened, even when it exists.
  std::ofstream(FTemp.Path() / "outside.tga", std::ios::binary) << WriteTGARaw(*SampleCapTexture(), false);
  // The control case: the same image bytes under a plain name load, so the refusal below is due to
  // the path and not to the image.
  Write("t.tga", WriteTGARaw(*SampleCapTexture(), false));
  EXPECT_EQ(MaterialError("newmtl m\nmap_Kd t.tga\n"), "loaded");
  Log.clear();
  EXPECT_EQ(MaterialError("newmtl m\nmap_Kd ..\\..\\outside.tga\n"), "Could not open file: ..\\..\\OUTSIDE.TGA");
  // The exception reads the same as for a missing file; the log line is what proves the refusal.
  EXPECT_NE(Log.find("refused: ..\\..\\OUTSIDE.TGA"), String::npos) << Log;
  // So is a material file: the material keeps its defaults.
  std::ofstream(FTemp.Path() / "m.mtl", std::ios::binary) << "newmtl m\nKd 0 1 0\n";
  Write("m.obj", "mtllib ../../m.mtl\nv 0 0 0\nusemtl m\nf 1 1 1\n");
  Library->Materials()->Clear();
  Log.clear();
  Mesh->LoadFromFile(".\\models\\m.obj");
  // Had the file been read, Kd 0 1 0 would make this 1. Unlike a refused texture, a refused
  // material file does not stop the load.
  EXPECT_FLOAT_EQ(Material("m")->Material()->FrontProperties()->Diffuse()->Color().Y, 0.8f);
  EXPECT_NE(Log.find("refused: ../../m.mtl"), String::npos) << Log;
}

TEST_F(TModelFolderTest, LWOReflectionMapsComeFromTheClipsStill)
{
  Write("refl.tga", WriteTGARaw(*SampleCapTexture(), false));
  String Clip;
  // The clip's index, 7, is what the surface's RIMG must repeat to find this image.
  SamplePutBE32(Clip, 7);
  // The stored path belongs to some other folder tree; the image is found by its file name beside
  // the model.
  Clip += SampleLWSubChunk("STIL", SampleLWS0("C:/art/images/refl.tga"));
  String Surface = SampleLWS0("a") + SampleLWS0("");
  String Value;
  SamplePutBEFloat(Value, 0.5f);
  // The reflection amount is followed by a two-byte envelope index, zero for no envelope.
  Surface += SampleLWSubChunk("REFL", Value + String(2, '\0'));
  String Word;
  SamplePutBE16(Word, 2);
  Surface += SampleLWSubChunk("RFOP", Word);
  SamplePutBE16(Word, 7);
  // SamplePutBE16 appends, so Word now holds 2 and then 7; substr(2) drops the first word and
  // leaves the clip index.
  Surface += SampleLWSubChunk("RIMG", Word.substr(2));
  String Layer(14, '\0');
  Layer += SampleLWS0("l");
  // One point at the origin, three zero floats. The file has no polygons, so the material comes
  // from the surface alone, not from a face using it.
  String Points(12, '\0');
  Write("r.lwo", SampleLWForm(SampleLWChunk("CLIP", Clip) + SampleLWChunk("SURF", Surface) + SampleLWChunk("LAYR", Layer) +
                              SampleLWChunk("PNTS", Points)));
  Mesh->LoadFromFile(".\\models\\r.lwo");
  TQVRLibMaterial* Entry = Material("a");
  ASSERT_NE(Entry, nullptr);
  TQVRTexture* Texture = Entry->Material()->GetTexture();
  EXPECT_FALSE(Texture->Disabled());
  EXPECT_EQ(Texture->MappingMode(), tmmCubeMapReflection);
  EXPECT_EQ(Texture->TextureMode(), tmBlend);
  EXPECT_EQ(Entry->Texture2Name(), "REFL_refl.tga");
  EXPECT_EQ(Texture->Image()->GetWidth(), 16);
}

TEST_F(TModelFileTest, TheRegistryKnowsEveryModelFormatByItsExtension)
{
  // Mixed case in a.3DS and a.Obj checks that the extension is matched without regard to case. One
  // loader class may serve several extensions, each with its own description.
  const struct { const char* Name; const char* Loader; const char* Description; } Cases[] = {
      {"a.md2", "TQVRMD2VectorFile", "MD2 files"},
      {"a.3DS", "TQVR3DSVectorFile", "3D Studio files"},
      {"a.prj", "TQVR3DSVectorFile", "3D Studio project files"},
      {"a.osm", "TQVROSMVectorFile", "OSM files"},
      {"a.lwo", "TQVRLWOVectorFile", "Lightwave3D object file (6.0 or above)"},
      {"a.oss", "TQVROSSVectorFile", "OSS files"},
      {"a.Obj", "TQVROBJVectorFile", "WaveFront model file"},
      {"a.objf", "TQVROBJVectorFile", "Stripe model file"},
  };
  const TVectorFileFormatsList& Registry = VectorFileRegistry();
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Registry.LoaderForExtension(C.Name)->ClassName(), C.Loader);
    bool Described = false;
    // Descriptions belong to the registry's entries, not to the loader class, so the entries are
    // searched.
    for (Integer I = 0; I < Registry.Count(); ++I)
      Described = Described || Registry.Items(I).Description == C.Description;
    EXPECT_TRUE(Described);
  }
  // SetUp has already registered the formats, and does so for every test, so a repeated call must
  // add nothing.
  const Integer Before = Registry.Count();
  RegisterModelFileFormats();
  EXPECT_EQ(Registry.Count(), Before);
}
