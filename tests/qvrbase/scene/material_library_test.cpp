// material_library_test.cpp - the material library file and binary forms, names and links, lazy
// picture reading, cycles, and a library material drawn off screen.
#include "qvrbase/scene/material_library.h"

#include <gtest/gtest.h>

#include <fstream>

#include "gl_fixture.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/persistent_objects.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Binary mode keeps the line ends as they are on disk, so two files can be compared byte for byte.
// A file that cannot be opened gives an empty string.
String ReadNative(const std::filesystem::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  return String(std::istreambuf_iterator<char>(In), {});
}

// A 4 x 4 picture whose left half is red and right half blue.
void WriteHalves(const std::filesystem::path& APath)
{
  // The colour values carry red in the low byte, so columns 0 and 1 get 0x0000FF for red and
  // columns 2 and 3 get 0xFF0000 for blue. The rows are all alike, which makes the picture
  // independent of its vertical direction.
  TBitmap B(4, 4);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 4; ++X)
      B.SetPixel(X, Y, X < 2 ? 0x0000FF : 0xFF0000);
  B.SaveToFile(APath.string());
}

// Gives each test its own temporary folder as the program folder, so that names such as
// ".\lib.mtl" are found there. The debug log is silenced for the length of the test, and the
// earlier sink has to be put back because it is shared by the whole process.
class TMaterialLibraryFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([](TDebugLogKind, const String&) {});
  }
  void TearDown() override { SetDebugLogSink(FOldSink); }
  // Binary mode writes the "\r\n" pairs in the texts unchanged on every platform. The temporary
  // stream is closed at the end of the statement, so the file is complete when the next line of a
  // test reads it.
  void WriteText(const String& AName, const String& AText) { std::ofstream(FTemp.Path() / AName, std::ios::binary) << AText; }

  TTempFolder FTemp;
  TDebugLogSink FOldSink;
};

}  // namespace

TEST(TQVRLibMaterials, NamesAreUniqueExactAndHashed)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterials* M = Lib.Materials();
  // The first free name is the bare stem, and later ones get a number counting from 1.
  EXPECT_EQ(M->Add()->Name(), "LibMaterial");
  EXPECT_EQ(M->Add()->Name(), "LibMaterial1");
  EXPECT_EQ(M->Add()->Name(), "LibMaterial2");
  M->GetItem(0)->SetName("Rock");
  // Item 0 already holds "Rock", so the setter stores "Rock1" instead of failing or leaving a
  // duplicate.
  M->GetItem(1)->SetName("Rock");
  EXPECT_EQ(M->GetItem(1)->Name(), "Rock1");
  // Both "Rock" and "Rock1" are taken by now, which makes "Rock2" the first free name.
  EXPECT_EQ(M->MakeUniqueName("Rock"), "Rock2");
  // The lookup respects case. Library textures differ here: they are found whatever the case of
  // the name.
  EXPECT_EQ(M->FindByName("rock"), nullptr);
  M->GetItem(0)->SetRequested(false);   // renaming looked the names up
  EXPECT_FALSE(M->GetItem(0)->Requested());
  // Finding a material through the library also marks it as requested, which is why the flag was
  // cleared and checked just before.
  EXPECT_EQ(Lib.FindMaterial("Rock"), M->GetItem(0));
  EXPECT_TRUE(M->GetItem(0)->Requested());
  EXPECT_EQ(TQVRMaterialLibrary::FindMaterial(nullptr, "Rock"), nullptr);
  // For "ab" the hash starts at 2, and each step doubles the sum and adds the character: 2 * 2 +
  // 97 = 101, then 101 * 2 + 98 = 300.
  EXPECT_EQ(LibMaterialNameHash("ab"), Cardinal(((2 * 2 + 'a') * 2) + 'b'));
}

TEST(TQVRMaterialLibrary, TexturePathsBecomeFoldersEndingInABackslash)
{
  TQVRMaterialLibrary Lib(nullptr);
  // The list mixes the cases the splitter has to handle: blanks and a tab around the names, a
  // folder with its backslash already there, and empty entries between semicolons. The first
  // folder gains a backslash, the second keeps its single one, and the empty entries vanish.
  Lib.SetTexturePaths(" textures ;\tdata\\maps\\ ;;");
  EXPECT_EQ(Lib.TextureFolders(), (std::vector<String>{"textures\\", "data\\maps\\"}));
  Lib.SetTexturePaths("");
  EXPECT_TRUE(Lib.TextureFolders().empty());
}

TEST_F(TMaterialLibraryFixture, SavesTheKeysItHasAndLoadsThemBack)
{
  WriteHalves(FTemp.Path() / "rock.bmp");
  // The content is no DDS data at all, so reading it while creating, saving or loading the
  // material could not give a valid picture. The extension is enough for the image class expected
  // further down.
  WriteText("sand.dds", "not read while loading");
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* Rock = Lib.CreateTextureMaterial("Rock", ".\\rock.bmp", false);
  Rock->SetTag(7);
  Rock->TextureScale()->SetVector(2, 3, 1);
  Rock->Material()->SetBlendingMode(bmAdditive);
  Rock->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  Rock->Material()->FrontProperties()->SetShininess(40);
  TQVRLibMaterial* Sand = Lib.CreateTextureMaterial("Sand", ".\\sand.dds", false);
  Sand->SetTexture2Name("Rock");
  // Rock is now named by Sand in two ways, as second texture and as shader texture. Both links
  // must come back from the file as names.
  Sand->ShaderTexEx()->Add()->SetLibName("Rock");
  Lib.SaveToFile(".\\lib.mtl");
  const String Text = ReadNative(FTemp.Path() / "lib.mtl");
  // A material without a shader still writes the key, with "[nil]" as its value, whereas an unset
  // library texture leaves its key out.
  EXPECT_NE(Text.find("Shader = [nil]"), String::npos) << Text;
  EXPECT_EQ(Text.find("LibTextureName"), String::npos) << Text;
  size_t Texture2 = 0, Count = 0;
  // Each search starts one character past the last hit, otherwise it would find the same place
  // forever.
  while ((Texture2 = Text.find("Texture2Name", Texture2 + 1)) != String::npos)
    ++Count;
  EXPECT_EQ(Count, 1u) << Text;   // only Sand has one

  TQVRMaterialLibrary Back(nullptr);
  Back.LoadFromFile(".\\lib.mtl");
  ASSERT_EQ(Back.Materials()->Count(), 2);
  TQVRLibMaterial* R = Back.Materials()->GetItem(0);
  EXPECT_EQ(R->Name(), "Rock");
  // Loading must not count as use. The check is repeated after Sand's links to Rock have been
  // read, since reading a link's name must not mark its target either.
  EXPECT_FALSE(R->Requested());
  EXPECT_EQ(R->Tag(), 7);
  EXPECT_EQ(R->TextureScale()->Y(), 3);
  // The scale of 2, 3, 1 has to reach the derived identity flag as well as the stored vector.
  EXPECT_FALSE(R->TextureMatrixIsIdentity());
  EXPECT_EQ(R->Material()->BlendingMode(), bmAdditive);
  EXPECT_EQ(R->Material()->MaterialOptions(), MaterialOptionBit(moNoLighting));
  EXPECT_EQ(R->Material()->FrontProperties()->Shininess(), 40);
  EXPECT_EQ(R->Material()->GetTexture()->TextureMode(), tmModulate);
  EXPECT_EQ(R->Material()->GetTexture()->Image()->ClassName(), "TQVRPicFileImage");
  TQVRLibMaterial* S = Back.Materials()->GetItem(1);
  EXPECT_EQ(S->Texture2Name(), "Rock");
  EXPECT_EQ(S->Material()->GetTexture()->Image()->ClassName(), "TQVRDDSImage");
  ASSERT_EQ(S->ShaderTexEx()->GetCount(), 1);
  EXPECT_EQ(S->ShaderTexEx()->GetItem(0)->LibName(), "Rock");
  EXPECT_FALSE(R->Requested());

  // Saving what was loaded gives the same file.
  Back.SaveToFile(".\\again.mtl");
  // Comparing the whole text also covers keys that have no check of their own above, and the order
  // in which they are written.
  EXPECT_EQ(ReadNative(FTemp.Path() / "again.mtl"), Text);
}

TEST_F(TMaterialLibraryFixture, LoadingReadsNoPictureUntilTheFirstUpload)
{
  // The text begins like a bitmap but has no valid header after that, so the reader fails as soon
  // as it really opens the file.
  WriteText("broken.bmp", "BM this is no bitmap");
  TQVRMaterialLibrary Lib(nullptr);
  Lib.CreateTextureMaterial("Broken", ".\\broken.bmp", false)->Material()->GetTexture()->SetDisabled(false);
  Lib.SaveToFile(".\\lib.mtl");
  TQVRMaterialLibrary Back(nullptr);
  Back.LoadFromFile(".\\lib.mtl");   // no exception: the picture is not read here
  ASSERT_EQ(Back.Materials()->Count(), 1);
  TQVRTexture* T = Back.Materials()->GetItem(0)->Material()->GetTexture();
  // Asking for the width does not trigger the reading: it is 0 as long as no pixels were fetched.
  EXPECT_EQ(T->Image()->GetWidth(), 0);
  EXPECT_THROW(T->Image()->GetPixels(0x0DE1), EInvalidGraphic);   // the upload reads it
  WriteHalves(FTemp.Path() / "broken.bmp");
  // The file is sound now, and after Invalidate the next GetPixels reads it afresh. A failed read
  // therefore does not spoil the image object for good.
  T->Image()->Invalidate();
  EXPECT_EQ(T->Image()->GetPixels(0x0DE1)->Width(), 4);
}

TEST_F(TMaterialLibraryFixture, DuplicateSectionsAndSecondTexturesDefinedLater)
{
  // Wraps a body in the section and struct lines of the file form. The body has to bring its own
  // indentation and line ends.
  auto Section = [](const String& ABody) {
    return "section.begin\r\n   material : struct.begin\r\n" + ABody + "   struct.end\r\nsection.end\r\n";
  };
  // Six sections end up as three materials. Grass names Detail before Detail is defined, which
  // puts a placeholder at index 1 for the third section to fill. The second Grass section updates
  // the first one. NULL and [Nil] both stand for no second texture. The struct without a name and
  // the section without a material struct add nothing.
  WriteText("lib.mtl", Section("      Name = Grass\r\n      Texture2Name = Detail\r\n      Tag = 1\r\n") +
                           Section("      Name = Grass\r\n      Tag = 2\r\n") +
                           Section("      Name = Detail\r\n      Texture2Name = NULL\r\n") +
                           Section("      Name = Other\r\n      Texture2Name = [Nil]\r\n") +
                           Section("      Tag = 5\r\n") + "section.begin\r\n   Other = 1\r\nsection.end\r\n");
  TQVRMaterialLibrary Lib(nullptr);
  Lib.LoadFromFile(".\\lib.mtl");
  TQVRLibMaterials* M = Lib.Materials();
  ASSERT_EQ(M->Count(), 3) << "Grass, Detail (a placeholder, then filled), Other";
  EXPECT_EQ(M->GetItem(0)->Name(), "Grass");
  // The later section wins where it has the key. It has no Texture2Name, so that link stays as the
  // first Grass section set it.
  EXPECT_EQ(M->GetItem(0)->Tag(), 2);
  EXPECT_EQ(M->GetItem(0)->Texture2Name(), "Detail");
  EXPECT_EQ(M->GetItem(1)->Name(), "Detail");
  EXPECT_EQ(M->GetItem(1)->Texture2Name(), "");
  EXPECT_EQ(M->GetItem(2)->Texture2Name(), "");
  // Creating the placeholder and resolving the duplicate must not leave a request mark behind.
  for (Integer I = 0; I < 3; ++I)
    EXPECT_FALSE(M->GetItem(I)->Requested());
  // A missing file raises nothing and still empties the library, so the three materials from
  // before are gone.
  Lib.LoadFromFile(".\\missing.mtl");
  EXPECT_EQ(M->Count(), 0);
}

TEST_F(TMaterialLibraryFixture, RelativeTextureNamesAreSearchedInTheTextureFolders)
{
  std::filesystem::create_directories(FTemp.Path() / "data" / "tex");
  WriteHalves(FTemp.Path() / "data" / "tex" / "rock.bmp");
  TQVRMaterialLibrary Lib(nullptr);
  // The first folder does not exist, so the picture can be found only if the search goes on to the
  // second entry.
  Lib.SetTexturePaths("nothing;data\\tex");
  TQVRLibMaterial* Rock = Lib.CreateTextureMaterial("Rock", "rock.bmp", false);
  String Seen;
  // The handler gets the name by reference and could replace it. Here it just records the name and
  // leaves it alone.
  Lib.OnTextureNeeded = [&](TPersistent*, String& AName) { Seen = AName; };
  // Fetching the pixels is what sets off the search and the handler; creating the material did not
  // need the picture.
  EXPECT_EQ(Rock->Material()->GetTexture()->Image()->GetPixels(0x0DE1)->Width(), 4);
  // The handler sees the name as it was given, without any of the texture folders in front.
  EXPECT_EQ(Seen, "rock.bmp");
  String Absolute = "c:\\rock.bmp";
  // A name with a drive is already complete, so no texture folder may be put before it.
  Rock->ResolveTextureFileName(nullptr, Absolute);
  EXPECT_EQ(Absolute, "c:\\rock.bmp");
}

TEST(TQVRLibMaterial, CyclesOfSecondAndShaderTexturesEnd)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* A = Lib.Materials()->Add();
  TQVRLibMaterial* B = Lib.Materials()->Add();
  // A and B now point at each other through their second textures, and the shader texture items
  // below close a second ring. Code that follows these links without remembering where it has been
  // would never return.
  A->SetTexture2Name(B->Name());
  B->SetTexture2Name(A->Name());
  A->ShaderTexEx()->Add()->SetLibName(B->Name());
  B->ShaderTexEx()->Add()->SetLibName(A->Name());
  // Nothing is checked after these calls; that they come back at all is the result.
  A->FreeGLHandles();
  Lib.DestroyAllHandles();
  // The flag is global to the process, so its value is kept here and restored at the end for the
  // tests that run later.
  const bool Multi = GL_ARB_multitexture;
  GL_ARB_multitexture = true;   // resolution needs it
  A->Reinitialize();
  Lib.Materials()->Reinitialize();
  // A non-fatal check is used on purpose, since a fatal one would leave the function before the
  // flag is restored.
  EXPECT_EQ(A->ShaderTexEx()->GetItem(0)->LibMaterial(), B);
  GL_ARB_multitexture = Multi;
}

TEST(TQVRLibMaterial, FreeingHandlesLooksTheSecondTextureUp)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* A = Lib.Materials()->Add();
  TQVRLibMaterial* B = Lib.Materials()->Add();
  A->SetTexture2Name(B->Name());
  // Clearing the mark by hand makes sure that the one seen below comes from FreeGLHandles, which
  // has to look B up by name to reach it.
  B->SetRequested(false);
  A->FreeGLHandles();
  EXPECT_TRUE(B->Requested());
}

TEST(TQVRLibMaterial, GoingAwayCutsTheLinksOfItsUsers)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* Rock = Lib.Materials()->Add();
  Rock->SetName("Rock");
  TQVRLibMaterial* Sand = Lib.Materials()->Add();
  const bool Multi = GL_ARB_multitexture;
  GL_ARB_multitexture = true;
  Sand->SetTexture2Name("Rock");
  // This resolves the name and enters Sand among the users of Rock, which counts for one of the
  // two users expected below.
  EXPECT_EQ(Sand->GetLibMaterial2(), Rock);
  GL_ARB_multitexture = Multi;
  TQVRMaterial Scene(nullptr);
  Scene.SetRegUserEnabled(true);
  Scene.SetMaterialLibrary(&Lib);
  Scene.SetLibMaterialName("Rock");
  EXPECT_EQ(Scene.LibMaterial(), Rock);
  EXPECT_EQ(Rock->Users().size(), 2u);
  // Rock goes while Sand and the scene material still refer to it. Its destructor must clear their
  // pointers, and also their names, so that neither of them looks for "Rock" again later.
  delete Rock;
  EXPECT_EQ(Scene.LibMaterial(), nullptr);
  EXPECT_EQ(Scene.LibMaterialName(), "");
  EXPECT_EQ(Sand->Texture2Name(), "");
  EXPECT_EQ(Sand->ResolvedLibMaterial2(), nullptr);
}

TEST_F(TMaterialLibraryFixture, BinaryFormRoundTripsAndRefusesDamage)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* Rock = Lib.Materials()->Add();
  Rock->SetName("Rock");
  Rock->Material()->SetBlendingMode(bmTransparency);
  Rock->Material()->FrontProperties()->Diffuse()->SetRGBA(1, 0.5f, 0.25f, 0.75f);
  Rock->TextureOffset()->SetVector(0.5f, 0, 0);
  // No material of that name exists in this library. The binary form must carry the name as it
  // stands, without requiring that it can be resolved.
  Rock->SetTexture2Name("Sand");
  TBitmap Picture(4, 4);
  // This picture has no file behind it, so its pixels must travel inside the stream. The width of
  // 4 read back further down shows that they did.
  TQVRLibMaterial* Painted = Lib.CreateBitmapMaterial("Painted", &Picture);
  Painted->Material()->GetTextureEx()->Add()->SetTextureIndex(3);
  TMemoryStream Stream;
  Lib.WriteToStream(&Stream);
  // Writing leaves the position at the end, so without this the reader would find no data.
  Stream.SetPosition(0);
  TQVRMaterialLibrary Back(nullptr);
  Back.ReadFromStream(&Stream);
  ASSERT_EQ(Back.Materials()->Count(), 2);
  TQVRLibMaterial* R = Back.Materials()->GetItem(0);
  EXPECT_EQ(R->Name(), "Rock");
  EXPECT_EQ(R->Material()->BlendingMode(), bmTransparency);
  EXPECT_EQ(R->Material()->FrontProperties()->Diffuse()->Alpha(), 0.75f);
  EXPECT_EQ(R->TextureOffset()->X(), 0.5f);
  EXPECT_EQ(R->Texture2Name(), "Sand");
  TQVRLibMaterial* P = Back.Materials()->GetItem(1);
  EXPECT_EQ(P->Material()->GetTexture()->Image()->GetWidth(), 4);
  ASSERT_EQ(P->Material()->GetTextureEx()->Count(), 1);
  EXPECT_EQ(P->Material()->GetTextureEx()->GetItem(0)->TextureIndex(), 3);

  const String Whole(reinterpret_cast<const char*>(Stream.Memory()), size_t(Stream.Size()));
  // The cuts leave a single byte, about a third, and everything but the last byte. The last one is
  // the strictest: even one missing byte at the end must raise an exception rather than pass as a
  // shorter library.
  for (size_t Cut : {size_t(1), Whole.size() / 3, Whole.size() - 1}) {
    TStringStream Short(Whole.substr(0, Cut));
    TQVRMaterialLibrary Damaged(nullptr);
    EXPECT_THROW(Damaged.ReadFromStream(&Short), Exception) << Cut;
  }
  TMemoryStream Version;
  // The stream holds a lone integer 3 and nothing else, and the reader has to refuse it.
  TBinaryWriter(&Version).WriteInteger(3);
  Version.SetPosition(0);
  EXPECT_THROW(Back.ReadFromStream(&Version), Exception);
}

class TLibMaterialRender : public TGLFixture
{
protected:
  void SetUp() override
  {
    // The base set-up goes first, because the GL calls below need a current context.
    TGLFixture::SetUp();
    SetNativeProgramFolder(FTemp.Str());
    WriteHalves(FTemp.Path() / "halves.bmp");
    // With both matrices at identity, the quad from -1 to 1 covers exactly this 64 x 64 viewport,
    // which is also the area read back.
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Materials switch their states through this cache, so the tests can ask it what is on after a
    // revert.
    FRci.GLStates = &FCache;
  }
  // Runs one full cycle: clear, apply, draw, revert, read back. The frame is kept in FFrame, where
  // Bands samples it, so each call replaces the result of the one before.
  void DrawQuad(TQVRMaterial& AMaterial)
  {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    AMaterial.Apply(FRci);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(1, 0); glVertex2f(1, -1);
    glTexCoord2f(1, 1); glVertex2f(1, 1);
    glTexCoord2f(0, 1); glVertex2f(-1, 1);
    glEnd();
    // Revert returns true while a further pass is wanted. The loop ends the passes without drawing
    // again, so that no state leaks into the next call.
    while (AMaterial.Revert(FRci)) {
    }
    FFrame.ReadFromFrameBuffer(TRect{0, 0, 64, 64});
  }
  // Red and blue per eighth of the width, sampled in the middle row.
  String Bands()
  {
    String S;
    // X takes the values 4, 12 and so on up to 60, which gives eight samples, each in the middle
    // of a band 8 pixels wide and clear of the colour edges.
    for (Integer X = 4; X < 64; X += 8) {
      // Each pixel takes four bytes, with red in the first and blue in the third. The gap between
      // 50 and 200 turns blended colours into '?'.
      const Byte* P = FFrame.ScanLine(32) + X * 4;
      S += P[0] > 200 && P[2] < 50 ? 'R' : P[2] > 200 && P[0] < 50 ? 'B' : '?';
    }
    return S;
  }

  TTempFolder FTemp;
  TQVRStateCache FCache;
  TQVRRenderContextInfo FRci;
  TQVRBitmap32 FFrame;
};

TEST_F(TLibMaterialRender, AQuadDrawnWithALibraryMaterialShowsItsTextureAndTextureMatrix)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* Halves = Lib.CreateTextureMaterial("Halves", ".\\halves.bmp", false);
  TQVRTexture* T = Halves->Material()->GetTexture();
  // Linear filtering would mix the halves near their border. The sample at X = 28 lies at 28.5 /
  // 64 * 4 = 1.78 texels, which would blend about 28 percent blue into the red and read as '?'.
  T->SetMinFilter(miNearest);
  T->SetMagFilter(maNearest);
  // The texture is multiplied by the face colour, so white is needed to get the picture's own
  // colours back.
  Halves->Material()->FrontProperties()->Diffuse()->SetRGBA(1, 1, 1, 1);
  TQVRMaterial Scene(nullptr);
  Scene.SetMaterialLibrary(&Lib);
  Scene.SetLibMaterialName("Halves");
  ASSERT_EQ(Scene.LibMaterial(), Halves);
  EXPECT_TRUE(Halves->Requested());

  DrawQuad(Scene);
  EXPECT_EQ(Bands(), "RRRRBBBB");
  EXPECT_FALSE(FCache.StateEnabled(glsTexture2D));   // reverted

  // Texture coordinates now run from 0 to 2 across the quad, so the picture repeats twice. Each
  // half becomes 16 pixels wide, which is two samples.
  Halves->TextureScale()->SetVector(2, 1, 1);
  DrawQuad(Scene);
  EXPECT_EQ(Bands(), "RRBBRRBB");
  GLfloat M[16];
  glGetFloatv(GL_TEXTURE_MATRIX, M);
  EXPECT_EQ(M[0], 1.0f);   // the texture matrix is reset after the quad
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(TLibMaterialRender, TexturesUploadOnlyAfterAChangeAndDisabledOnesDrawNothing)
{
  TQVRTexture Texture(nullptr);
  Texture.SetImageClassName("TQVRPicFileImage");
  static_cast<TQVRPicFileImage*>(Texture.Image())->SetPictureFileName(".\\halves.bmp");
  TCountedCall<glTexImage2D> Uploads;
  const Cardinal Name = Texture.GetHandle();
  EXPECT_NE(Name, 0u);
  // The number of calls is left open, because a minifying filter with mipmaps may upload one image
  // per level.
  EXPECT_GE(Uploads.Calls(), 1);
  EXPECT_EQ(Texture.UploadedWidth(), 4);
  Uploads.Reset();
  EXPECT_EQ(Texture.GetHandle(), Name);
  EXPECT_EQ(Uploads.Calls(), 0);
  // Setting the value it already has must not mark the parameters as changed, or the next
  // GetHandle would do needless work.
  Texture.SetMinFilter(Texture.MinFilter());
  EXPECT_FALSE(Texture.ParamsChanged());
  Texture.SetMinFilter(miNearest);
  Texture.GetHandle();
  // With nearest filtering there are no mipmap levels to send, so a single call is enough.
  EXPECT_EQ(Uploads.Calls(), 1);
  Texture.SetNormalMapScale(0.5f);
  EXPECT_FALSE(Texture.ImageChanged());   // only a normal map uploads again for it
  Texture.FreeGLHandles();
  EXPECT_FALSE(Texture.IsHandleAllocated());

  EXPECT_TRUE(Texture.Disabled());
  // The state is switched on by hand first, so that the check below shows the disabled texture
  // turning it off instead of finding it off already.
  FCache.EnableState(glsTexture2D);
  Texture.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsTexture2D));
}

TEST(TQVRMaterialLibrary, StreamsAsAComponentWithItsMaterials)
{
  TQVRMaterialLibrary Lib(nullptr);
  Lib.SetName("Library");
  Lib.SetTexturePaths("textures");
  // No such file is written here. Component streaming has to carry the file name, and must work
  // without the picture.
  TQVRLibMaterial* Rock = Lib.CreateTextureMaterial("Rock", ".\\rock.bmp", false);
  Rock->SetTag(3);
  Rock->TextureScale()->SetVector(2, 2, 1);
  Rock->Material()->SetBlendingMode(bmModulate);
  Rock->Material()->FrontProperties()->SetShininess(9);
  Rock->Material()->FrontProperties()->Diffuse()->SetRGBA(0.5f, 0.5f, 0.5f, 1);
  Rock->Material()->GetTexture()->SetTextureWrap(twNone);
  Rock->Material()->GetTexture()->SetImageGamma(2);
  TQVRLibMaterial* Sand = Lib.Materials()->Add();
  Sand->SetName("Sand");
  Sand->SetTexture2Name("Rock");
  TMemoryStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Lib);
  Stream.SetPosition(0);
  TQVRMaterialLibrary Back(nullptr);
  TReader::ReadComponentFromStream(&Stream, &Back);
  EXPECT_EQ(Back.TexturePaths(), "textures");
  ASSERT_EQ(Back.Materials()->Count(), 2);
  TQVRLibMaterial* R = Back.Materials()->GetItem(0);
  EXPECT_EQ(R->Name(), "Rock");
  EXPECT_EQ(R->Tag(), 3);
  EXPECT_EQ(R->TextureScale()->X(), 2.0f);
  EXPECT_FALSE(R->TextureMatrixIsIdentity());
  TQVRMaterial* M = R->Material();
  EXPECT_EQ(M->BlendingMode(), bmModulate);
  EXPECT_EQ(M->FrontProperties()->Shininess(), 9);
  EXPECT_EQ(M->FrontProperties()->Diffuse()->Red(), 0.5f);
  TQVRTexture* T = M->GetTexture();
  EXPECT_EQ(T->ImageClassName(), "TQVRPicFileImage");
  EXPECT_EQ(static_cast<TQVRPicFileImage*>(T->Image())->PictureFileName(), ".\\rock.bmp");
  EXPECT_EQ(T->TextureWrap(), twNone);
  EXPECT_EQ(T->ImageGamma(), 2.0f);
  EXPECT_EQ(T->TextureMode(), tmModulate);
  EXPECT_FALSE(T->Disabled());
  EXPECT_EQ(Back.Materials()->GetItem(1)->Texture2Name(), "Rock");
}

TEST(TQVRMaterialLibrary, AStreamedEmptyMaterialNameKeepsTheDefaultNameAndReadsBackTheSame)
{
  TQVRMaterialLibrary Lib(nullptr);
  Lib.SetName("Library");
  Lib.Materials()->Add()->SetName("Rock");
  Lib.Materials()->Add()->SetName("Sand");
  TStringStream Stream;
  TWriter::WriteComponentToStream(&Stream, &Lib);
  // The same stream with the first name emptied: "Rock" becomes "".
  String Data = Stream.DataString();
  // The search pattern is six bytes: a leading byte, the length 4 and the four letters. Its size
  // is passed explicitly, as it must be for the replacement, whose zero length byte would
  // otherwise end the C string early.
  const size_t Rock = Data.find(String("\x06\x04Rock", 6));
  // This check has to be fatal, because replacing at npos would throw.
  ASSERT_NE(Rock, String::npos);
  // Two bytes take the place of six: the same leading byte and a length of 0. The rest of the
  // stream follows unchanged, so the reader stays in step.
  Data.replace(Rock, 6, String("\x06\x00", 2));
  auto Read = [](const String& AData) {
    TStringStream In(AData);
    auto Back = std::make_unique<TQVRMaterialLibrary>(nullptr);
    TReader::ReadComponentFromStream(&In, Back.get());
    return Back;
  };
  auto Saved = [](TQVRMaterialLibrary& ALib) {
    TStringStream Out;
    TWriter::WriteComponentToStream(&Out, &ALib);
    return Out.DataString();
  };
  auto Back = Read(Data);
  ASSERT_EQ(Back->Materials()->Count(), 2);
  // An empty name is not taken over, so the item keeps the name it was given when it was added.
  EXPECT_EQ(Back->Materials()->GetItem(0)->Name(), "LibMaterial");
  EXPECT_EQ(Back->Materials()->GetItem(1)->Name(), "Sand");
  const String Once = Saved(*Back);
  // The comparison starts from the repaired library, not from Data, since Data still holds the
  // empty name and would differ from what is written now.
  EXPECT_EQ(Saved(*Read(Once)), Once);
}
