// The light shader: program choice by level, target and index, its file, and its programs built,
// applied and fed on Mesa; and the shadow map's texture sizes.
#include "game/render/light_shader.h"
#include "game/render/shadow_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_fixture.h"
#include "qvrbase/scene/state_cache.h"
#include "test_support.h"

namespace {

// Follows the light shader from choosing a program to feeding its uniforms, and checks the shadow
// map's sizes, warp and textures. The two sources here are the common test program:
// TLightShaderFolder writes them to a temporary program folder for the file tests, while
// TLightShaderOnMesa hands them straight to the shader 2.0 default program. On a live context a
// test pushes the shader on the state cache, which builds what is marked and applies the chosen
// program, then reads the uniforms back from GL and pops the shader again. Pushes and pops must
// balance, or the shader stays on the cache's stack.
const char* const cVertex = "void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n";
// The output depends on all the declared uniforms on purpose. A GLSL compiler may drop a uniform
// that does not affect the result, and its location would then be -1 and could not be read back.
const char* const cFragment =
  "uniform vec4 ShadowColor; uniform vec4 EyePos; uniform mat4 CameraMVM; uniform int FogMode;\n"
  "uniform int Shadowed; uniform int TexUnitShadow; uniform int VertexColorEnabled; uniform float NewTime;\n"
  "uniform vec4 Tint; uniform mat4 World; uniform int TextureEnabled;\n"
  "void main() { gl_FragColor = ShadowColor * EyePos * CameraMVM[0] * float(FogMode + Shadowed + TexUnitShadow"
  " + VertexColorEnabled + TextureEnabled) * NewTime * Tint * World[3]; }\n";

// A program folder with the test programs in data\shaders and the light shader file there.
class TLightShaderFolder : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The old folder has to be read before the switch, or TearDown would put the temporary folder
    // back in its place.
    FOld = NativeProgramFolder();
    SetNativeProgramFolder(FTemp.Str());
    std::filesystem::create_directories(FTemp.Path() / "data/shaders");
    Write("data/shaders/lit.vert", cVertex);
    Write("data/shaders/lit.frag", cFragment);
    // Lies in the program folder but not under data, to test how far a program file may be from
    // the shader file.
    Write("outside.frag", cFragment);
  }
  void TearDown() override { SetNativeProgramFolder(FOld); }
  void Write(const std::string& AName, const std::string& AText)
  {
    // Binary mode keeps the line ends as given, so texts with \r\n or \n compare exactly after a
    // round trip.
    std::ofstream(FTemp.Path() / AName, std::ios::binary) << AText;
  }
  std::string Read(const std::string& AName)
  {
    std::ifstream F(FTemp.Path() / AName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }
  // A description of the test programs with every register.
  static String Description(const String& AFragment = ".\\data\\shaders\\lit.frag")
  {
    String S = "Vertex = .\\data\\shaders\\lit.vert\r\nFragment = " + AFragment + "\r\n";
    // Switching on all the names in the table is what gives the full mask 0xFF that the load test
    // expects.
    for (const char* R : ShaderRegisterNames)
      S += String(R) + " = True\r\n";
    return S;
  }
  TTempFolder FTemp;
  String FOld;
};

// Fills each purpose and library entry of both levels with a description whose Tag tells them apart.
void FillSets(TXLightShader& AShader)
{
  // The tag is ten times the level plus the target, so stGrass of stSM20 gets 1 * 10 + 2 = 12 and
  // stDef of stSM30 gets 2 * 10 + 1 = 21.
  for (TXShaderType Level : {stSM20, stSM30})
    for (TXShaderTarget T : {stHF, stDef, stGrass, stDecal, stDecalCubeMap})
      AShader.SetOfLevel(Level)->Purpose(T)->SkinningBoneMatricesCount = Integer(Level) * 10 + Integer(T);
  // The library entries exist at level 2.0 alone and start at 100, clear of the purpose tags.
  AShader.Set20().Custom.AddShader()->SkinningBoneMatricesCount = 100;
  AShader.Set20().Custom.AddShader()->SkinningBoneMatricesCount = 101;
}

// -999 stands for "no program"; FillSets gives that tag to nothing, so a null result cannot pass
// for a real one.
Integer Tag(TXCustomShader* AShader) { return AShader ? AShader->SkinningBoneMatricesCount : -999; }

}  // namespace

// Programs are reached in two ways: by ShaderTarget with ShaderID, or by one index where 0 and up
// mean the library and negative values the purposes.
TEST(TXLightShader, LevelTargetAndIndexChooseThePrograms)
{
  TXLightShader S;
  FillSets(S);
  EXPECT_FALSE(S.Enabled());
  EXPECT_EQ(S.GetCurrentShader(), nullptr);              // stNone
  EXPECT_EQ(S.GetCustomShader(-1), nullptr);
  S.SetShaderLevel(stSM20);
  EXPECT_TRUE(S.Enabled());
  struct TCase { TXShaderTarget Target; Integer ID; Integer Tag; };
  // ShaderID matters for stCustom, where the library holds entries 0 and 1. IDs 2 and -1 lie
  // outside it and give null, not a neighbouring or default program.
  for (const TCase& C : {TCase{stHF, 0, 10}, TCase{stDef, 0, 11}, TCase{stGrass, 0, 12}, TCase{stDecal, 0, 13},
                         TCase{stDecalCubeMap, 0, 14}, TCase{stCustom, 1, 101}, TCase{stCustom, 2, -999},
                         TCase{stCustom, -1, -999}}) {
    S.ShaderTarget = C.Target;
    S.ShaderID = C.ID;
    EXPECT_EQ(Tag(S.GetCurrentShader()), C.Tag) << Integer(C.Target) << " " << C.ID;
  }
  struct TIndex { Integer Index; Integer Tag; TXShaderTarget Target; };
  // Index -1 is the default program and -3 to -6 are the other purposes. -2 names no program, and
  // neither do 2, past the library's end, and -7.
  for (const TIndex& C : {TIndex{0, 100, stCustom}, TIndex{-1, 11, stDef}, TIndex{-2, -999, stDef}, TIndex{-3, 10, stHF},
                          TIndex{-4, 12, stGrass}, TIndex{-5, 13, stDecal}, TIndex{-6, 14, stDecalCubeMap},
                          TIndex{2, -999, stDef}, TIndex{-7, -999, stDef}}) {
    EXPECT_EQ(Tag(S.GetCustomShader(C.Index)), C.Tag) << C.Index;
    // Reset before each apply, so that a target left by the previous index cannot make this one
    // pass.
    S.ShaderTarget = stDef;
    S.ShaderID = 0;
    S.ApplyCustomShader(C.Index);
    EXPECT_EQ(S.ShaderTarget, C.Target) << C.Index;
  }
  // The level passed in wins over the object's own, which is still stSM20 here: 21 is 2 * 10 + 1,
  // the default program of stSM30.
  EXPECT_EQ(Tag(S.GetCustomShaderForType(-1, stSM30)), 21);
  // Here the level is a plain number, 2 for stSM30, so HF gives 2 * 10 + 0 = 20. Level 0 is stNone
  // and has no programs.
  EXPECT_EQ(Tag(static_cast<TXCustomShader*>(S.GetCustomShaderForLevel(-3, 2))), 20);
  EXPECT_EQ(S.GetCustomShaderForLevel(-3, 0), nullptr);
  S.SetShaderLevel(stNone);
  EXPECT_FALSE(S.Enabled());
}

TEST(TXLightShader, ShaderTypeNamesAndTheBoneLimitAndTheVertexColourBand)
{
  // Letter case does not matter but the "st" prefix does, and a name that is not known falls back
  // to stNone.
  EXPECT_EQ(StrToShaderType("stsm30"), stSM30);
  EXPECT_EQ(StrToShaderType("SM30"), stNone);
  EXPECT_EQ(ShaderTypeToStr(stSM20), "stSM20");
  // 4096 components hold 256 matrices; up to eight more are kept as declared.
  for (const auto& [Declared, Kept] : {std::pair{264, 264}, {265, 256}, {100, 100}, {0, 0}})
    EXPECT_EQ(XLimitBoneCount(Declared, 4096), Kept) << Declared;
  // Mesa's version digits (4.5 ... Mesa 23.2.1 gives 452321) lie outside the band.
  for (const auto& [Version, In] : {std::pair{217168, false}, {217169, true}, {217274, true}, {217275, false},
                                    {452321, false}, {-1, false}})
    EXPECT_EQ(XVertexColorWorkaroundBand(Version), In) << Version;
}

TEST_F(TLightShaderFolder, TheFileReadsBothLevelsAndAMissingSectionKeepsItsPrograms)
{
  const String File = ".\\data\\shaders\\light.cfg";
  String Text = "section.begin\r\n";
  // Both levels get the same sections, so the checks below can look at Default in one level and at
  // Custom in the other.
  for (const char* Level : {"ShadersSM20", "ShadersSM30"}) {
    Text += String(Level) + " : struct.begin\r\nDefault : struct.begin\r\n" + Description();
    // The repeated 2 is deliberate: a level listed twice is kept once, so 2, 2, 5 is read as {2,
    // 5}.
    Text += "UsedTexLevels : struct.begin\r\n* = 2\r\n* = 2\r\n* = 5\r\nstruct.end\r\n";
    Text += "Uniforms : struct.begin\r\n* : struct.begin\r\nName = Tint\r\nType = sut4f\r\nStatic = False\r\n";
    Text += "struct.end\r\nstruct.end\r\nstruct.end\r\n";
    Text += "Custom : struct.begin\r\n* : struct.begin\r\n" + Description(".\\outside.frag");
    Text += "struct.end\r\n* : struct.begin\r\n" + Description("..\\..\\escaped.frag");
    Text += "struct.end\r\nstruct.end\r\nstruct.end\r\n";
  }
  Text += "section.end\r\n";
  Write("data/shaders/light.cfg", Text);
  TXLightShader S;
  ASSERT_TRUE(S.LoadFromFile(File));
  EXPECT_EQ(S.FileName(), File);
  // Loading reads texts and settings without building anything, which is why this test gets by
  // without a GL context.
  EXPECT_FALSE(S.SetsBuilt());
  // D refers to the program inside S, so it also shows what the second load and Clear do to it.
  TXCustomShader& D = S.Set30().Default;
  EXPECT_EQ(D.VertexProgram(), cVertex);
  EXPECT_EQ(D.FragmentProgram(), cFragment);
  EXPECT_EQ(D.ShaderRegisters, 0xFF);
  EXPECT_EQ(D.UsedTexLevels, (std::vector<Integer>{2, 5}));
  ASSERT_EQ(D.GetUniformsCount(), 1);
  EXPECT_EQ(D.GetUniform(0)->Name(), "Tint");
  EXPECT_FALSE(D.GetUniform(0)->Static);
  // A program file anywhere in the program folder is read; one that climbs out of it is not.
  ASSERT_EQ(S.Set20().Custom.GetCount(), 2);
  EXPECT_EQ(S.Set20().Custom.GetShader(0)->FragmentProgram(), cFragment);
  EXPECT_EQ(S.Set20().Custom.GetShader(1)->FragmentProgram(), "");
  // The refused path is still remembered although its text stayed empty, so the setting is not
  // lost when the shader is saved.
  EXPECT_EQ(S.Set20().Custom.GetShader(1)->FragmentProgramFileName, "..\\..\\escaped.frag");

  // Has one level with one purpose and one setting, to show that loading changes what the file
  // names and leaves the rest alone.
  Write("data/shaders/only20.cfg", "section.begin\r\nShadersSM20 : struct.begin\r\nGrass : struct.begin\r\n"
                                   "Skinning = True\r\nstruct.end\r\nstruct.end\r\nsection.end\r\n");
  ASSERT_TRUE(S.LoadFromFile(".\\data\\shaders\\only20.cfg"));
  EXPECT_EQ(S.Set30().Default.FragmentProgram(), cFragment);   // no ShadersSM30: kept
  EXPECT_EQ(S.Set20().Default.FragmentProgram(), cFragment);   // no Default node: kept
  EXPECT_TRUE(S.Set20().Grass.Skinning);
  EXPECT_EQ(S.Set20().Custom.GetCount(), 2);                   // no Custom node: kept
  // A failed load returns false and keeps the name of the last file that was read.
  EXPECT_FALSE(S.LoadFromFile(".\\data\\shaders\\missing.cfg"));
  EXPECT_EQ(S.FileName(), ".\\data\\shaders\\only20.cfg");
  // Clearing a program empties its texts, registers and uniforms, not its file names or texture levels.
  D.Clear();
  EXPECT_EQ(D.FragmentProgram(), "");
  EXPECT_EQ(D.ShaderRegisters, 0);
  EXPECT_EQ(D.GetUniformsCount(), 0);
  EXPECT_EQ(D.FragmentProgramFileName, ".\\data\\shaders\\lit.frag");
  EXPECT_EQ(D.UsedTexLevels, (std::vector<Integer>{2, 5}));
}

TEST_F(TLightShaderFolder, SavingWritesProgramFilesOnlyInsideTheDataOrPerUserFolder)
{
  TXLightShader S;
  TXCustomShader& D = S.Set20().Default;
  D.VertexProgramFileName = ".\\data\\shaders\\saved.vert";
  D.SetVertexProgram("// saved\n");
  // One step up from the program folder, so the file would land beside the temporary folder if it
  // were written.
  D.FragmentProgramFileName = "..\\escaped.frag";
  D.SetFragmentProgram("// escaped\n");
  D.ShaderRegisters = ShaderRegisterBit(srFogMode);
  // Refusing one program file does not make the save fail: the call returns true, and the
  // configuration and the allowed vertex file are written.
  ASSERT_TRUE(S.SaveToFile(".\\data\\shaders\\saved.cfg"));
  EXPECT_EQ(Read("data/shaders/saved.vert"), "// saved\n");
  EXPECT_FALSE(std::filesystem::exists(FTemp.Path().parent_path() / "escaped.frag"));
  TXLightShader Back;
  ASSERT_TRUE(Back.LoadFromFile(".\\data\\shaders\\saved.cfg"));
  EXPECT_EQ(Back.Set20().Default.VertexProgram(), "// saved\n");
  EXPECT_EQ(Back.Set20().Default.ShaderRegisters, ShaderRegisterBit(srFogMode));
  // The name goes into the configuration unchanged, even though no file was written for it.
  EXPECT_EQ(Back.Set20().Default.FragmentProgramFileName, "..\\escaped.frag");
  EXPECT_FALSE(XProgramFileWritable("\\etc\\passwd"));
  EXPECT_FALSE(XProgramFileReadable("\\etc\\passwd"));
  // The path counts after it is resolved, not its spelling: data\..\outside.frag is outside.frag
  // in the program folder, so the two dots do no harm here.
  EXPECT_TRUE(XProgramFileReadable(".\\data\\..\\outside.frag"));
}

namespace {

// Gives the tests a GL context, state cache and render info from the base fixture, plus a shader
// that is filled in and switched to level 2.0 but not built. The first push therefore does the
// building.
class TLightShaderOnMesa : public TRenderRecordFixture
{
protected:
  void SetUp() override
  {
    TRenderRecordFixture::SetUp();
    // Comes after the base SetUp, because asking for GLSL support needs a current context.
    ASSERT_TRUE(TXLightShader::GLSLSupport());
    Prepare(Shader);
    // The render info keeps a pointer, not a copy, so the matrix is a member and lives as long as
    // the test.
    FRci.ModelViewMatrix = &FModelView;
    FRci.CameraPosition = {1, 2, 3, 1};
  }
  // A shader 2.0 default program with a static tint and the world matrix.
  static void Prepare(TXLightShader& AShader)
  {
    // Static, so that it can also prepare the light shader inside a TXShadowMap. Tint must stay
    // uniform 0 and World uniform 1, since tests address them by these numbers.
    TXCustomShader& D = AShader.Set20().Default;
    D.SetVertexProgram(cVertex);
    D.SetFragmentProgram(cFragment);
    D.ShaderRegisters = 0xFF;
    TXShaderUniform* Tint = D.AddUniform();
    Tint->SetName("Tint");
    Tint->Value = {1, 0.5f, 0.25f, 1};
    TXShaderUniform* World = D.AddUniform();
    World->SetName("World");
    World->Type = sutMat4f;
    // A uniform that is not static is fed per object, and with AbsMatrix it takes the owner's
    // world matrix in place of a stored value.
    World->Static = false;
    World->AbsMatrix = true;
    AShader.SetShaderLevel(stSM20);
  }
  void TearDown() override
  {
    // Cleared before the base fixture goes down, so that whatever the shader releases in GL still
    // finds its context.
    Shader.Clear();
    TRenderRecordFixture::TearDown();
  }
  GLint Int(const char* AName)
  {
    // GL leaves the variable untouched when the location is not valid, so -99 in a failed check
    // means that the uniform was not found.
    GLint V = -99;
    TQVRProgramHandle* P = Shader.Set20().Default.ProgramHandle();
    glGetUniformivARB(P->Name(), P->GetUniformLocation(AName), &V);
    return V;
  }
  std::vector<GLfloat> Floats(const char* AName, int ACount)
  {
    // ACount must cover the whole uniform, 4 for a vec4 and 16 for a mat4, because GL writes all
    // its components whatever the size of the vector.
    std::vector<GLfloat> V(static_cast<size_t>(ACount));
    TQVRProgramHandle* P = Shader.Set20().Default.ProgramHandle();
    glGetUniformfvARB(P->Name(), P->GetUniformLocation(AName), V.data());
    return V;
  }
  TXLightShader Shader;
  TMatrix4f FModelView = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
};

}  // namespace

TEST_F(TLightShaderOnMesa, AnApplyBuildsTheProgramAndFillsTheRegisters)
{
  Shader.ShadowColor = {0.5f, 0.25f, 0.125f, 1};
  Shader.ShadowedFlag = true;
  Shader.ShaderTime = 7.5f;
  // Fog is switched on before the push, since the FogMode register is filled from the state found
  // when the program is applied.
  FCache.EnableState(glsFog);
  FCache.PushShader(Shader.CacheShader(), FRci, nullptr);
  ASSERT_EQ(Shader.AppliedShader(), &Shader.Set20().Default);
  EXPECT_TRUE(Shader.SetsBuilt());
  EXPECT_EQ(Floats("ShadowColor", 4), (std::vector<GLfloat>{0.5f, 0.25f, 0.125f, 1}));
  EXPECT_EQ(Floats("EyePos", 4), (std::vector<GLfloat>{1, 2, 3, 1}));
  EXPECT_EQ(Floats("CameraMVM", 16)[0], 4.0f); // the adjoint of diag(2, 2, 2, 1): diag(4, 4, 4, 8)
  EXPECT_EQ(Int("FogMode"), 1);                 // fog on, no buffer: linear
  EXPECT_EQ(Int("Shadowed"), 1);
  EXPECT_EQ(Int("TexUnitShadow"), 3);
  EXPECT_EQ(Int("VertexColorEnabled"), 0);
  EXPECT_EQ(Floats("NewTime", 1)[0], 7.5f);
  EXPECT_EQ(Floats("Tint", 4)[1], 0.5f);
  EXPECT_TRUE(FCache.HasShaderState(3));        // World is per object
  EXPECT_GE(Shader.GetUniformLocation("Tint"), 0);
  // Colour material on: vertex colours stay on with Mesa (vendor class 1, version outside the band).
  FCache.EnableState(glsColorMaterial);
  EXPECT_EQ(Int("VertexColorEnabled"), 1);
  FCache.DisableState(glsColorMaterial);
  EXPECT_EQ(Int("VertexColorEnabled"), 0);
  // A program that declares TextureEnabled follows 2D texturing.
  EXPECT_EQ(Int("TextureEnabled"), 0);
  FCache.EnableState(glsTexture2D);
  EXPECT_EQ(Int("TextureEnabled"), 1);
  FCache.DisableState(glsTexture2D);
  EXPECT_EQ(Int("TextureEnabled"), 0);
  FCache.PopShader(Shader.CacheShader(), FRci);
  EXPECT_EQ(Shader.AppliedShader(), nullptr);
  EXPECT_FALSE(FCache.HasShaderState(3));
  // Locations belong to the applied program, so after the pop even a known name gives -1.
  EXPECT_EQ(Shader.GetUniformLocation("Tint"), -1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TLightShaderOnMesa, DynamicUniformsFeedOnlyUniformsThatAreNotStatic)
{
  TXCustomShader& D = Shader.Set20().Default;
  D.GetUniform(0)->AbsMatrix = true;            // Static with AbsMatrix: left alone
  FCache.PushShader(Shader.CacheShader(), FRci, nullptr);
  TQVRDummyCube Owner(nullptr);
  Owner.Position()->SetPoint(4, 5, 6);
  TXDynamicUniforms Dynamic;
  Dynamic.SetOwner(&Owner);
  // Index 0 is the static Tint, 1 is World, and 9 is past the two uniforms and must be skipped
  // without harm.
  for (Integer Index : {0, 1, 9}) {
    TXDynamicUniform* U = Dynamic.AddUniform();
    U->UIndex = Index;
    U->SetValue4f({9, 9, 9, 9});
  }
  D.ApplyDynamicUniforms(Dynamic);
  EXPECT_EQ(Floats("Tint", 4), (std::vector<GLfloat>{1, 0.5f, 0.25f, 1}));
  const std::vector<GLfloat> World = Floats("World", 16);
  // The matrix comes back as 16 floats with the translation in elements 12 to 14, so the owner's
  // position 4, 5, 6 puts 4 at 12 and 6 at 14.
  EXPECT_EQ(World[12], 4.0f);                   // the owner's world matrix, not the dynamic value
  EXPECT_EQ(World[14], 6.0f);
  // The object's own value took the matrix; the one of the static uniform stayed as it was.
  EXPECT_EQ(Dynamic.GetUniform(1)->Value[12], 4.0f);
  EXPECT_EQ(Dynamic.GetUniform(1)->Value[0], 1.0f);
  EXPECT_EQ(Dynamic.GetUniform(0)->Value[0], 9.0f);
  TMatrix4f Decal = IdentityMatrix4f;
  // Row 3 holds the translation, so its second number, 8, is read back at element 3 * 4 + 1 = 13.
  Decal[3] = {7, 8, 9, 1};
  D.ApplyDecalUniforms(FRci, Decal);
  EXPECT_EQ(Floats("World", 16)[13], 8.0f);
  FCache.PopShader(Shader.CacheShader(), FRci);
}

TEST_F(TLightShaderOnMesa, AProgramThatFailsRaisesItsLogAndRebuildsOnlyOnceMarked)
{
  TXCustomShader& D = Shader.Set20().Default;
  D.SetFragmentProgram("void main() { gl_FragColor = undeclared; }\n");
  // The build happens inside the push, so that is where the compile error surfaces. The line after
  // it is reached only if nothing was raised.
  try {
    FCache.PushShader(Shader.CacheShader(), FRci, nullptr);
    ADD_FAILURE() << "applied";
  } catch (const EQVRShader& E) {
    EXPECT_NE(E.Message().find("undeclared"), String::npos) << E.Message();
  }
  EXPECT_FALSE(D.Linked());
  EXPECT_EQ(Shader.AppliedShader(), nullptr);
  FCache.PopShader(Shader.CacheShader(), FRci);
  FCache.PushShader(Shader.CacheShader(), FRci, nullptr);   // not marked: no second build, no raise
  EXPECT_FALSE(D.Linked());
  EXPECT_EQ(Shader.AppliedShader(), nullptr);
  D.SetFragmentProgram(cFragment);
  // Marks the programs for building and builds nothing itself: SetsBuilt turns false, and the next
  // push does the work.
  Shader.CompileAll();
  EXPECT_FALSE(Shader.SetsBuilt());
  FCache.PopShader(Shader.CacheShader(), FRci);   // the failed push stays on the stack
  FCache.PushShader(Shader.CacheShader(), FRci, nullptr);
  EXPECT_TRUE(D.Linked());
  EXPECT_EQ(Shader.AppliedShader(), &D);
  FCache.PopShader(Shader.CacheShader(), FRci);
}

TEST(TXShadowMap, TheTextureSizeTakesOnlyPowersOfTwo)
{
  TXShadowMap Map;
  // 1000 goes down to 512, the power of two below it, while 100 and -5 both end at 128 and so
  // never give a tiny or negative texture.
  for (const auto& [Resolution, Side] : {std::pair{1000, 512}, {100, 128}, {2048, 2048}, {-5, 128}}) {
    // Cleared first, so that a true value afterwards must come from this call.
    Map.ReallocateDepthTextureHandleNeeded = false;
    Map.SetShadowMapResolution(Resolution);
    EXPECT_EQ(Map.DepthTextureWidth(), Side) << Resolution;
    EXPECT_EQ(Map.DepthTextureHeight(), Side) << Resolution;
    EXPECT_TRUE(Map.ReallocateDepthTextureHandleNeeded);
  }
  Map.SetShadowMapResolution(1024);
  Map.ReallocateDepthTextureHandleNeeded = false;
  // Unlike SetShadowMapResolution this does not round: 1000 is no power of two, so the width stays
  // at 1024 and no new texture is asked for.
  Map.SetDepthTextureWidth(1000);
  EXPECT_EQ(Map.DepthTextureWidth(), 1024);
  EXPECT_FALSE(Map.ReallocateDepthTextureHandleNeeded);
  Map.SetDepthTextureWidth(2048);
  EXPECT_EQ(Map.DepthTextureWidth(), 2048);
  EXPECT_TRUE(Map.ReallocateDepthTextureHandleNeeded);
  // 300 is refused as a height, so the 1024 set by the last resolution stays. The next call has
  // two valid sides and changes both.
  Map.SetDepthTextureSize(512, 300);
  EXPECT_EQ(Map.DepthTextureHeight(), 1024);
  Map.SetDepthTextureSize(512, 256);
  EXPECT_EQ(Map.DepthTextureWidth(), 512);
  EXPECT_EQ(Map.DepthTextureHeight(), 256);
}

TEST_F(TLightShaderOnMesa, TheSampleProgramsOfBothLevelsBuild)
{
  const String Old = NativeProgramFolder();
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TXLightShader Sample;
  const bool Loaded = Sample.LoadFromFile(".\\data\\shaders\\lightshader.cfg");
  // The folder is put back before the assertion, which leaves the test at once if loading failed.
  SetNativeProgramFolder(Old);
  ASSERT_TRUE(Loaded);
  // Builds the programs of both levels right away, so purposes that are not applied here are
  // compiled and linked as well.
  Sample.BuildAll();
  for (TXShaderType Level : {stSM20, stSM30}) {
    for (TXShaderTarget T : {stHF, stDef, stGrass, stDecal, stDecalCubeMap})
      EXPECT_TRUE(Sample.SetOfLevel(Level)->Purpose(T)->Linked()) << Integer(Level) << " " << Integer(T);
    TXCustomShader* Skin = Sample.SetOfLevel(Level)->Custom.GetShader(0);
    ASSERT_NE(Skin, nullptr);
    EXPECT_TRUE(Skin->Linked());
    EXPECT_TRUE(Skin->SupportsSkinning());
  }
  // The skinning program publishes its bone matrices to the state cache.
  Sample.SetShaderLevel(stSM30);
  // stCustom with ID 0 picks the library's first program, the one just shown to support skinning.
  Sample.ShaderTarget = stCustom;
  Sample.ShaderID = 0;
  FCache.PushShader(Sample.CacheShader(), FRci, nullptr);
  EXPECT_GE(FCache.BoneMatricesLocation(), 0);
  EXPECT_TRUE(FCache.HasShaderState(1));
  FCache.PopShader(Sample.CacheShader(), FRci);
  // The pop withdraws the location, so bone matrices cannot be sent to a place that belonged to a
  // program no longer in use.
  EXPECT_EQ(FCache.BoneMatricesLocation(), -1);
}

namespace {

// A point of the light's clip plane through a warp matrix (rows as glMultMatrix takes them).
TVector2f Warped(const TMatrix4f& AW, const TVector2f& AP)
{
  // Multiplies the row vector (X, Y, 0, 1) by the matrix. Row 2 is left out because Z is 0, and
  // row 3 adds the translation.
  const Single X = AP.X * AW[0][0] + AP.Y * AW[1][0] + AW[3][0];
  const Single Y = AP.X * AW[0][1] + AP.Y * AW[1][1] + AW[3][1];
  const Single W = AP.X * AW[0][3] + AP.Y * AW[1][3] + AW[3][3];
  // The warp is a perspective one, so the division by W is what bends a trapezoid into a square. W
  // must not be 0 at the point.
  return {X / W, Y / W};
}

}  // namespace

TEST(TXShadowMap, TheTrapezoidWarpMapsTheFootprintOntoTheSquare)
{
  struct TCase { TVector2f T1, T2, B1, B2; };
  // Turning and moving keep the trapezoid's shape, so the warp has to find its directions from the
  // corners, not from the axes.
  const auto Turned = [](TVector2f P) {   // by 0.5 radians and moved
    return TVector2f{P.X * std::cos(0.5f) - P.Y * std::sin(0.5f) + 0.1f, P.X * std::sin(0.5f) + P.Y * std::cos(0.5f) - 0.05f};
  };
  // A trapezoid narrowing towards the top, the same turned, and one with parallel sides.
  const TCase Upright{{-0.25f, 0.8f}, {0.25f, 0.8f}, {-0.9f, -0.7f}, {0.9f, -0.7f}};
  for (const TCase& C : {Upright, TCase{Turned(Upright.T1), Turned(Upright.T2), Turned(Upright.B1), Turned(Upright.B2)},
                         TCase{{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}}}) {
    const TMatrix4f W = TrapezoidToSquare(C.T1, C.T2, C.B1, C.B2);
    std::vector<TVector2f> Corners;
    // Keeps the order of the arguments: corners 0 and 1 are the top edge, 2 and 3 the base.
    for (const TVector2f& P : {C.T1, C.T2, C.B1, C.B2})
      Corners.push_back(Warped(W, P));
    for (const TVector2f& P : Corners) {
      EXPECT_NEAR(std::fabs(P.X), 1, 1e-4) << P.X << " " << P.Y;
      EXPECT_NEAR(std::fabs(P.Y), 1, 1e-4) << P.X << " " << P.Y;
    }
    EXPECT_NEAR(Corners[0].Y, Corners[1].Y, 1e-4);   // the top edge stays one edge
    EXPECT_NEAR(Corners[2].Y, Corners[3].Y, 1e-4);
    EXPECT_NEAR(Corners[2].Y, -1, 1e-4);             // the base at the bottom
    // The two top corners must land on opposite sides, about 2 apart. The checks on absolute
    // values alone would also pass if both fell on the same corner.
    EXPECT_GT(std::fabs(Corners[0].X - Corners[1].X), 1.9f);
  }
  // The warp applies only while edge 1-2 is not the shorter by more than 1e-5.
  const TVector3f Narrow[4] = {{-1, 0, -1}, {1, 0, -1}, {0.5f, 0, 1}, {-0.5f, 0, 1}};
  const TVector3f Wide[4] = {{-0.5f, 0, -1}, {0.5f, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  const TVector3f Origin[4] = {};
  // Narrow has its first two points 2 apart and its last two 1 apart; Wide has it the other way
  // round. In Origin all points coincide, and such an empty footprint is not warped although its
  // edges are equally long.
  EXPECT_TRUE(ShadowQuadWarped(Narrow));
  EXPECT_FALSE(ShadowQuadWarped(Wide));
  EXPECT_FALSE(ShadowQuadWarped(Origin));
}

TEST_F(TLightShaderOnMesa, SuspendingShadowsTakesTheLightShaderAndUnitThreeOffUntilResumed)
{
  TXShadowMap Map;
  TXLightShader& Own = *Map.LightShader();
  Prepare(Own);
  Own.ShadowedFlag = true;
  FCache.PushShader(Own.CacheShader(), FRci, nullptr);
  // glIsEnabled answers for the active unit, so the check selects unit 3 and then goes back to
  // unit 0, which the code around it expects.
  const auto Unit3 = [] {
    glActiveTextureARB(GL_TEXTURE3);
    const bool On = glIsEnabled(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0);
    return On;
  };
  // Texturing is switched on by hand, so that suspending has something to turn off and resuming
  // something to bring back.
  glActiveTextureARB(GL_TEXTURE3);
  glEnable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0);
  // Starts at a value that GL does not report for a program, so the 0 below must have been written
  // by the query.
  GLint Program = -1;
  Map.SuspendShadows(FRci);
  glGetIntegerv(0x8B8D, &Program);   // the program in use
  EXPECT_EQ(Program, 0);
  EXPECT_EQ(FCache.GetActiveShader(), nullptr);
  EXPECT_FALSE(Unit3());
  Own.ShaderTarget = stGrass;                  // what drew in between
  Map.ResumeShadows(FRci);
  EXPECT_EQ(FCache.GetActiveShader(), Own.CacheShader());
  // Resuming brings back the target from the moment of suspending, so stGrass set in between does
  // not decide which program is applied.
  EXPECT_EQ(Own.ShaderTarget, stDef);
  EXPECT_EQ(Own.AppliedShader(), &Own.Set20().Default);
  EXPECT_TRUE(Unit3());
  FCache.PopShader(Own.CacheShader(), FRci);
  // Without an applied light shader and without the ambient compare nothing changes.
  glActiveTextureARB(GL_TEXTURE3);
  // Unit 3 starts switched off, so a resume that enabled it without a matching suspend would show
  // up in the last check.
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0);
  Map.Shadowed = true;
  Map.SuspendShadows(FRci);
  Map.ResumeShadows(FRci);
  EXPECT_FALSE(Unit3());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Making the shadow textures leaves unit 3 set up for eye-space coordinates (all four, an identity
// texture matrix) with texturing and generation off until the texture is applied; a matrix or
// generation that an earlier drawing left there does not survive.
TEST_F(TLightShaderOnMesa, TheShadowTexturesAreMadeWithEyeLinearCoordinatesSwitchedOff)
{
  TXShadowMap Map;
  ASSERT_TRUE(Map.IsUsable());
  glActiveTextureARB(GL_TEXTURE3);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Leaves a scaled matrix, another generation mode for S and generation for T on unit 3, so the
  // values checked below cannot simply be GL's defaults.
  glScalef(2, 3, 4);
  glMatrixMode(GL_MODELVIEW);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_T);
  glActiveTextureARB(GL_TEXTURE0);
  Map.AllocateTextures();
  glActiveTextureARB(GL_TEXTURE3);
  for (const GLenum C : {GLenum(GL_S), GLenum(GL_T), GLenum(GL_R), GLenum(GL_Q)}) {
    GLint Mode = 0;
    glGetTexGeniv(C, GL_TEXTURE_GEN_MODE, &Mode);
    EXPECT_EQ(Mode, GL_EYE_LINEAR) << C;
  }
  for (const GLenum G : {GLenum(GL_TEXTURE_GEN_S), GLenum(GL_TEXTURE_GEN_T), GLenum(GL_TEXTURE_GEN_R), GLenum(GL_TEXTURE_GEN_Q)})
    EXPECT_FALSE(glIsEnabled(G)) << G;
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  TMatrix4f M;
  // Reads the matrix of the active unit, which is still unit 3, as 16 floats in a row starting at
  // the first element.
  glGetFloatv(GL_TEXTURE_MATRIX, &M[0].X);
  EXPECT_TRUE(NearlyEqual(M, IdentityMatrix4f));
  GLint Active = 0;
  glActiveTextureARB(GL_TEXTURE0);
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &Active);
  EXPECT_EQ(Active, GL_TEXTURE0);
  Map.ReleaseTextures();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
