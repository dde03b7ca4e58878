// Water types, their file, the water manager's current type and reflection list, and the water
// shader's settings and its two paths on Mesa.
#include "game/render/water_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/objects/space_partition.h"
#include "game/render/render.h"
#include "game/render/water_shader.h"
#include "game/environment/environment.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/gl_fixture.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene_fixture.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// A manager with two types, the second with an alpha range of 0.2 .. 0.8.
void AddTwoWaters(TXWaterManager& AManager)
{
  // The order of the calls fixes the indexes: Lake is 0 and Sea is 1, which the tests below rely
  // on when they select or store index 1.
  TXWaterItem* Lake = AManager.Collection().AddWater();
  Lake->Name = "Lake";
  TXWaterItem* Sea = AManager.Collection().AddWater();
  Sea->Name = "Sea";
  Sea->MinAlpha = 0.2f;
  Sea->MaxAlpha = 0.8f;
  // Both values differ from what the manager and shader report with no type selected (0.05 and
  // 0.5), so a test can tell an applied type from a reset one.
  Sea->WaveAmp = 0.5f;
  Sea->Offset = 1.25f;
}

}  // namespace

TEST(TXWaterItem, ANodeReadsMissingNumbersAsZeroButKeepsTheColourAndWaveDefaults)
{
  // The node carries a name and one number. The item starts with MaxDepth 1, so reading 0
  // afterwards shows that loading overwrites a field whose key is missing instead of skipping it.
  TQVRParserStruct Node;
  Node.SetValue("Name", "Pond");
  Node.SetFloatValue("MinDepth", 0.25f);
  TXWaterItem Item;
  EXPECT_EQ(Item.MaxDepth, 1.0f);            // a new type
  Item.LoadFromParserStruct(&Node);
  EXPECT_EQ(Item.MaxDepth, 0.0f);            // missing in the file
  EXPECT_EQ(Item.MinDepth, 0.25f);
  // The wave directions and colours are the exception: with no key in the node they come out as
  // their defaults and not as zero.
  EXPECT_EQ(Item.WaveDir0.X, -1.0f);
  EXPECT_EQ(Item.WaveDir0.Y, 0.0f);
  EXPECT_EQ(Item.WaveDir1.Y, 0.7f);
  EXPECT_EQ(Item.DeepColor.W, 0.5f);
  EXPECT_EQ(Item.Speed, 0.0f);

  TXWaterItem Full;
  Full.Name = "Sea";
  Full.WaveDir0 = {0.5f, 0.25f};
  Full.LayerCount = 3;
  Full.ShallowColor = {0.1f, 0.2f, 0.3f, 0.4f};
  TQVRParserStruct Saved;
  Full.SaveToParserStruct(&Saved);
  TXWaterItem Back;
  Back.LoadFromParserStruct(&Saved);
  EXPECT_EQ(Back.Name, "Sea");
  EXPECT_EQ(Back.WaveDir0.Y, 0.25f);
  EXPECT_EQ(Back.LayerCount, 3);
  EXPECT_EQ(Back.ShallowColor.Z, 0.3f);
  // TexScaleT was not set on Full, so the 0.8 read back is the value a new type starts with.
  EXPECT_EQ(Back.TexScaleT, 0.8f);
}

TEST(TXWaterManager, TheCurrentTypeFeedsTheShaderAndAStoredIndexOutsideTheTypesLeavesNone)
{
  TXWaterManager Manager;
  AddTwoWaters(Manager);
  // With no type selected the index is -1 and the getters answer with fixed fallback values, so
  // callers need no null check of their own.
  EXPECT_EQ(Manager.GetCurrentWaterIndex(), -1);
  EXPECT_EQ(Manager.GetCurrentWaterAlphaHalfRange(), 1.0f);
  EXPECT_EQ(Manager.GetCurrentWaterOffset(), 0.5f);
  // The name is matched without regard to case: "sea" finds the type stored as "Sea".
  Manager.SetCurrentWaterName("sea");
  EXPECT_EQ(Manager.GetCurrentWaterIndex(), 1);
  EXPECT_EQ(Manager.Shader()->WaveAmp, 0.5f);
  // Half of the alpha range: (0.8 - 0.2) / 2 = 0.3, compared with a tolerance because these values
  // have no exact binary form.
  EXPECT_FLOAT_EQ(Manager.GetCurrentWaterAlphaHalfRange(), 0.3f);
  EXPECT_EQ(Manager.GetCurrentWaterOffset(), 1.25f);
  TMemoryStream Stored;
  Manager.SaveToMapStream(&Stored);
  // Just the index is stored, as one 4-byte Integer. The types themselves must already be in the
  // collection when a map is loaded.
  EXPECT_EQ(Stored.Size(), 4);
  // With two types the valid indexes are 0 and 1, so 2 is the first one past the end. Type 1 is
  // selected again on each pass, so the null result has to come from the load and not from the
  // pass before.
  for (Integer Index : {-1, 2, 1000}) {
    Manager.SetCurrentWaterIndex(1);
    TMemoryStream S;
    S.WriteValue<Integer>(Index);
    // Writing leaves the position behind the value, so the stream is rewound before it is read.
    S.SetPosition(0);
    Manager.LoadFromMapStream(&S);
    EXPECT_EQ(Manager.GetCurrentWater(), nullptr) << Index;
    EXPECT_EQ(Manager.Shader()->WaveAmp, 0.05f) << Index;   // the shader's reset value
    EXPECT_EQ(Manager.GetCurrentWaterName(), "");
  }
  Stored.SetPosition(0);
  Manager.LoadFromMapStream(&Stored);
  EXPECT_EQ(Manager.GetCurrentWaterName(), "Sea");
  // An unknown name clears the selection; Sea, current until here, does not stay.
  Manager.SetCurrentWaterName("Ocean");
  EXPECT_EQ(Manager.GetCurrentWaterIndex(), -1);
}

TEST(TXWaterShader, SettingsRangesAndReflectionSizes)
{
  TXWaterShader Shader;
  EXPECT_EQ(Shader.ShaderStyle(), ssReplaceMaterial);
  Shader.MinDepth = 0;
  Shader.MaxDepth = 2;
  Shader.MinAlpha = 0.2f;
  Shader.MaxAlpha = 1;
  // Depth maps linearly onto the alpha range and is held at both ends. Depth 1 is halfway between
  // 0 and 2, so alpha is 0.2 + 0.5 * (1 - 0.2) = 0.6; depths -1 and 5 give the end values 0.2 and
  // 1.
  for (const auto& [Depth, Alpha] : {std::pair{-1.0f, 0.2f}, {0.0f, 0.2f}, {1.0f, 0.6f}, {2.0f, 1.0f}, {5.0f, 1.0f}})
    EXPECT_FLOAT_EQ(Shader.ClampToRange(Depth), Alpha) << Depth;
  // Sizes that are powers of two are kept, as 256 x 128 is. If either side is not, both are
  // replaced by 512: 256 x 300 gives 512 x 512, not 256 x 512.
  for (const auto& [W, H, ExpectW, ExpectH] : {std::tuple{300, 300, 512, 512}, {256, 300, 512, 512},
                                               {0, 0, 512, 512}, {256, 128, 256, 128}}) {
    Shader.SetReflectionTextureSize(W, H);
    EXPECT_EQ(Shader.ReflectionTextureWidth(), ExpectW) << W;
    EXPECT_EQ(Shader.ReflectionTextureHeight(), ExpectH) << H;
  }
  Shader.SetClipHeight(-2.5f);
  // The plane is y + 2.5 = 0, so its last term is the height with the sign turned. Points above
  // -2.5 give a positive value, the side OpenGL keeps.
  EXPECT_EQ(Shader.ClipPlane, (std::array<Double, 4>{0, 1, 0, 2.5}));
  EXPECT_EQ(Shader.NormalMap(), nullptr);
  EXPECT_FALSE(Shader.UsesGLSLPath());      // no normal map: the fallback draws
}

namespace {

// Points the program folder at a temporary directory, so that engine names such as
// .\data\shaders\w.vert resolve to files the test wrote. The folder is process-wide state, so the
// old one is kept in FOld and put back.
class TWaterFolder : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    FOld = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    std::filesystem::create_directories(FTemp.Path() / "data/shaders");
    Write("data/shaders/w.vert", "// vertex\nvoid main() { gl_Position = ftransform(); }\n");
    Write("data/shaders/w.frag", "// fragment\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  }
  void TearDown() override
  {
    SetNativeProgramFolder(FOld);
    TGLFixture::TearDown();
  }
  void Write(const std::string& AName, const std::string& AText)
  {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything loads it. Binary mode keeps the line ends as given.
    std::ofstream(FTemp.Path() / AName, std::ios::binary) << AText;
  }
  // A types file with two types, the second the default, and the program names given.
  void WriteTypes(const String& AVertex, const String& AFragment)
  {
    TXWaterCollection C;
    C.AddWater()->Name = "Lake";
    C.AddWater()->Name = "Sea";
    C.DefaultWaterIndex = 1;
    // This is the number the reflection test expects back as the drawing distance in the low mode.
    C.Tag = 96;
    C.VertexProgramFileName = AVertex;
    C.FragmentProgramFileName = AFragment;
    // A failed assertion returns from this helper alone; the test that called it goes on.
    ASSERT_TRUE(C.SaveToFile(".\\data\\shaders\\water.cfg"));
  }
  TTempFolder FTemp;
  String FOld;
};

}  // namespace

TEST_F(TWaterFolder, ATypesFileNeedsBothProgramNamesToReplaceTheBuiltInPrograms)
{
  TXWaterManager Manager;
  // Taken before the first load, as the reference for an unreplaced program.
  const String BuiltIn = Manager.Shader()->GetVertexProgramText();
  WriteTypes(".\\data\\shaders\\w.vert", "");
  ASSERT_TRUE(Manager.LoadFromFile(".\\data\\shaders\\water.cfg"));
  EXPECT_EQ(Manager.Collection().GetCount(), 2);
  EXPECT_EQ(Manager.GetCurrentWaterName(), "Sea");   // the default type
  EXPECT_EQ(Manager.Shader()->GetVertexProgramText(), BuiltIn);
  WriteTypes(".\\data\\shaders\\w.vert", ".\\data\\shaders\\w.frag");
  ASSERT_TRUE(Manager.LoadFromFile(".\\data\\shaders\\water.cfg"));
  // Searching backwards from position 0 can match nowhere but at the start, so this asks whether
  // the text begins with the marker comment of the file.
  EXPECT_EQ(Manager.Shader()->GetVertexProgramText().rfind("// vertex", 0), 0u);
  EXPECT_EQ(Manager.Shader()->GetFragmentProgramText().rfind("// fragment", 0), 0u);
  EXPECT_FALSE(Manager.LoadFromFile(".\\data\\shaders\\missing.cfg"));
  EXPECT_EQ(Manager.Collection().GetCount(), 2);     // a missing file changes nothing
}

TEST_F(TWaterFolder, TheReflectionModeChoosesWhatIsMirroredAndHowFarWaterIsDrawn)
{
  // Render is declared before the manager and so destroyed after it; the manager is handed a tree
  // that Render provides.
  TXRender Render;
  TXRenderTree* Tree = Render.RenderTree();
  TXWaterManager Manager;
  WriteTypes("", "");
  ASSERT_TRUE(Manager.LoadFromFile(".\\data\\shaders\\water.cfg"));
  Manager.SetRenderTree(Tree);
  Manager.SetReflectionMode(wrmUltra);
  EXPECT_TRUE(Manager.Shader()->ReflectionFlag);
  EXPECT_EQ(Manager.WaterDrawingDistance(), 512.0f);
  // The vectors are compared element by element, so the order of the mirrored objects is checked
  // as well as their number.
  EXPECT_EQ(Manager.Shader()->ReflectedObjects(),
            (std::vector<TQVRBaseSceneObject*>{Tree->Environment(), Tree->Terrain(), Tree->SpacePartition()}));
  Manager.SetReflectionMode(wrmLow);
  // The flag is off in the low mode, yet the list is not empty: the environment stays in it.
  EXPECT_FALSE(Manager.Shader()->ReflectionFlag);
  EXPECT_EQ(Manager.WaterDrawingDistance(), 96.0f);
  EXPECT_EQ(Manager.Shader()->ReflectedObjects(), (std::vector<TQVRBaseSceneObject*>{Tree->Environment()}));
}

namespace {

// The sample water on a 64 x 64 context whose picture starts green.
class TSampleWaterOnMesa : public TRenderRecordFixture
{
protected:
  void SetUp() override
  {
    TRenderRecordFixture::SetUp();
    const String Old = NativeProgramFolder();
    // The folder is switched for the load alone. The result is kept and asserted after the old
    // folder is back, because a failed assertion leaves SetUp at once.
    SetNativeProgramFolder(TERVANE_SOURCE_DIR);
    const bool Loaded = Manager.LoadFromFile(".\\data\\shaders\\water\\water.cfg");
    // Asks for the texture handle while the program folder still points at the source tree, where
    // the sample's files are found.
    Manager.Shader()->NormalMap()->Material()->GetTexture()->GetHandle();
    SetNativeProgramFolder(Old);
    ASSERT_TRUE(Loaded);
    glViewport(0, 0, 64, 64);
    // Green is the reference colour: a pixel that is still pure green was not changed by the
    // water.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // A quad over the left half of the picture (in the X-Z plane, seen from above by the identity
  // matrices turned a quarter) with vertex colour red ARed and alpha AAlpha.
  void DrawWater(Single ARed, Single AAlpha = 0)
  {
    glPushMatrix();
    // The quarter turn about X takes (x, 0, z) to (x, -z, 0), so the corner (-1, 0, -1) lands at
    // the top left (-1, 1) and the quad fills x from -1 to 0 over the full height.
    glRotatef(90, 1, 0, 0);
    glColor4f(ARed, 0, 0, AAlpha);
    glBegin(GL_QUADS);
    glVertex3f(-1, 0, -1);
    glVertex3f(0, 0, -1);
    glVertex3f(0, 0, 1);
    glVertex3f(-1, 0, 1);
    glEnd();
    glPopMatrix();
  }
  TXWaterManager Manager;
};

}  // namespace

TEST_F(TSampleWaterOnMesa, TheSampleTypesLoadAndRedZeroMakesGLSLWaterTransparent)
{
  EXPECT_EQ(Manager.Collection().GetCount(), 2);
  EXPECT_EQ(Manager.GetCurrentWaterName(), "Lake");
  ASSERT_NE(Manager.Shader()->NormalMap(), nullptr);
  // The program and the reflection texture are prepared here, before the shader is asked which
  // path it takes.
  Manager.Shader()->CompileProgram();
  Manager.Shader()->EnsureReflectionTexture();
  ASSERT_TRUE(Manager.Shader()->UsesGLSLPath());
  for (const auto& [Red, Transparent] : {std::pair{0.0f, true}, {0.9f, false}}) {
    glClear(GL_COLOR_BUFFER_BIT);
    FCache.PushShader(Manager.Shader()->CacheShader(), FRci, nullptr);
    DrawWater(Red);
    FCache.PopShader(Manager.Shader()->CacheShader(), FRci);
    // In a picture 64 pixels wide the quad covers columns 0 to 31, so column 16 is water and
    // column 48 is untouched background.
    const auto Water = ReadPixel(16, 32), Ground = ReadPixel(48, 32);
    EXPECT_EQ(Ground[1], 255) << Red;
    if (Transparent)
      EXPECT_EQ(Water, Ground) << "red " << Red;
    else
      EXPECT_LT(Water[1], 250) << "red " << Red;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TSampleWaterOnMesa, WithoutANormalMapTheFallbackLayersDrawTheWater)
{
  Manager.SetCurrentWater(nullptr);
  EXPECT_FALSE(Manager.Shader()->UsesGLSLPath());
  // With both colours the same blue, any mix of the two is blue too, and so differs from the green
  // background.
  Manager.Shader()->DeepColor = Manager.Shader()->ShallowColor = {0, 0, 1, 1};
  FCache.PushShader(Manager.Shader()->CacheShader(), FRci, nullptr);
  DrawWater(1, 1);
  FCache.PopShader(Manager.Shader()->CacheShader(), FRci);
  EXPECT_NE(ReadPixel(16, 32), ReadPixel(48, 32));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
