// The pseudo-HDR presets and their blends, the programs' arithmetic, and the chain's passes on
// a headless Mesa context (vendor class 1: no multisampled capture, the "#vendor_else" blocks).
#include "game/render/phdr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/environment/environment.h"
#include "game/environment/light_patterns.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/gl_fixture.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/streams.h"

namespace {

// A chain with a collection on a current context.
class TPHDRTest : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    FChain = std::make_unique<TXPHDR>();
    FPresets.SetHDR(FChain.get());
    FRci.GLStates = &FCache;
  }
  void TearDown() override
  {
    // The chain goes while the context is still there, since GL objects can only be freed with a
    // context current.
    FChain.reset();
    TGLFixture::TearDown();
  }
  // The collection keeps the preset; the returned pointer is only for filling it in. Presets get
  // indices in the order they are added, from 0.
  TXPHDRItem* Add(const char* AName)
  {
    TXPHDRItem* P = FPresets.AddPreset();
    P->Name = AName;
    return P;
  }
  std::unique_ptr<TXPHDR> FChain;
  TXPHDRCollection FPresets;
  TQVRStateCache FCache;
  TQVRRenderContextInfo FRci;
};

}  // namespace

TEST_F(TPHDRTest, APresetReadWithoutFocalKeysGetsTheReadDefaultsAndANewOneZero)
{
  TQVRParserStruct Node;
  Node.SetValue("Name", "Dusk");
  TXPHDRItem Read;
  Read.LoadFromParserStruct(&Node);
  const TXPHDRItem* New = FPresets.AddPreset();
  // There are two sets of defaults: focal keys missing from a read section give 128, 256 and 256,
  // while a preset added in code starts at 0. The default names differ in the same way, HDRDefName
  // against PHDRDefName.
  EXPECT_EQ(Read.FocalLength, 128);
  EXPECT_EQ(Read.FocalDNear, 256);
  EXPECT_EQ(Read.FocalDFar, 256);
  EXPECT_EQ(New->FocalLength, 0);
  EXPECT_EQ(New->Name, "PHDRDefName");
  TQVRParserStruct Empty;
  TXPHDRItem Unnamed;
  Unnamed.LoadFromParserStruct(&Empty);
  EXPECT_EQ(Unnamed.Name, "HDRDefName");
}

TEST_F(TPHDRTest, ThePresetsFileRoundTripsEveryKeyAndSelectsItsIndex)
{
  TXPHDRItem* A = Add("Day");
  // Values such as 0.5, 0.25 and 1.5 are exact in binary and short as text, so they can be
  // compared for equality after the round trip.
  A->TMMulColor = {0.5f, 0.25f, 1, 0.75f};
  A->BlurNumPasses = 3;
  A->ContrastEnabled = true;
  A->ContrastVignetteAdjust = 1.5f;
  A->SetGammaTexName("Curve");
  TXPHDRItem* B = Add("Night");
  B->TwoSideHDREnabled = true;
  B->SecondHDRIndex = 0;
  B->HDRFilterColor = {0, 0.5f, 0.25f, 1};
  FPresets.SetCurrentHDRIndex(1);
  TQVRParserEx Saved;
  FPresets.SaveToDocument(Saved);
  EXPECT_EQ(Saved.Section(0)->Items(0)->Name(), "CurrentHDRIndex");   // first in the section

  TXPHDRCollection Back;
  ASSERT_TRUE(Back.LoadFromDocument(Saved));
  EXPECT_EQ(Back.CurrentHDRIndex(), 1);
  TQVRParserEx Again;
  Back.SaveToDocument(Again);
  // Comparing the two saved texts covers every key that is written without naming them; the two
  // direct checks below show that values really reach the presets rather than being lost on both
  // sides alike.
  EXPECT_EQ(Again.SaveToText(), Saved.SaveToText());
  EXPECT_EQ(Back.GetPreset(0)->GammaTexName(), "Curve");
  EXPECT_EQ(Back.GetPreset(1)->HDRFilterColor.Y, 0.5f);
}

TEST_F(TPHDRTest, EveryPresetAndNameIsReadWholeAndPassesAndIndicesAreBounded)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  Section->SetIntValue("CurrentHDRIndex", 5000);
  TQVRParserStruct* Items = Section->ForceKey("Items");
  // 1500 empty sections stand for 1500 presets, none of which may be dropped, while index 5000
  // lies beyond them and so selects none.
  for (Integer I = 0; I < 1500; ++I)
    Items->ForceKey("*");
  TQVRParserStruct* First = Items->Items(0);
  First->SetValue("Name", String(1000, 'n'));
  // The pass counts set how often the blur is drawn in a frame, so reading clamps them: a billion
  // becomes cMaxPHDRPasses and -7 becomes 0.
  First->SetIntValue("BlurNumPasses", 1000000000);
  First->SetIntValue("HDRNumPasses", -7);
  FChain->SetEnabled(true);
  ASSERT_TRUE(FPresets.LoadFromDocument(Document));
  EXPECT_EQ(FPresets.GetPresetCount(), 1500);
  EXPECT_EQ(FPresets.CurrentHDRIndex(), -1);   // outside the collection: none, the chain off
  EXPECT_FALSE(FChain->Enabled());
  EXPECT_EQ(FPresets.GetPreset(0)->Name, String(1000, 'n'));
  EXPECT_EQ(FPresets.GetPreset(0)->BlurNumPasses, cMaxPHDRPasses);
  EXPECT_EQ(FPresets.GetPreset(0)->HDRNumPasses, 0);
}

TEST_F(TPHDRTest, TheMapRecordRoundTripsTheIndexAndAStoredIndexOutsideSelectsNone)
{
  Add("A");
  Add("B");
  FPresets.SetCurrentHDRIndex(1);
  // The stream holds two records one after the other, the saved index 1 and a bare integer 7 that
  // is read as a second record. Each load takes up where the last one stopped.
  TMemoryStream S;
  FPresets.SaveToMapStream(&S);
  S.WriteInteger(7);
  S.SetPosition(0);
  TXPHDRCollection Back;
  // The record holds an index and no presets, so Back needs two of its own for 1 to be valid and 7
  // not.
  Back.AddPreset();
  Back.AddPreset();
  Back.LoadFromMapStream(&S);
  EXPECT_EQ(Back.CurrentHDRIndex(), 1);
  Back.LoadFromMapStream(&S);
  EXPECT_EQ(Back.CurrentHDRIndex(), -1);
}

TEST_F(TPHDRTest, SelectingAPresetSetsTheChainAndItsPrograms)
{
  TXPHDRItem* P = Add("Bright");
  P->TMHDRIntencity = 0.25f;
  P->HDRNumPasses = 2;
  P->BlurOffset = 0.01f;
  P->HDRSmoothStart = 0.1f;
  P->ContrastEnabled = true;
  P->FocalLength = 40;
  // Selecting copies the preset's fields to the tone-map, Gauss and filter programs and to the
  // chain's pass counts, so the fields are filled in first.
  FPresets.SetCurrentHDRIndex(0);
  EXPECT_TRUE(FChain->Enabled());
  EXPECT_EQ(FChain->ToneMapShader()->ToneHDRIntencity, 0.25f);
  EXPECT_EQ(FChain->NumPassesHDRBlur, 2);
  EXPECT_EQ(FChain->GaussShader()->Offset, 0.01f);
  EXPECT_EQ(FChain->FilterShader()->SmoothStart, 0.1f);
  EXPECT_TRUE(FChain->ContrastEnabled());
  EXPECT_EQ(FChain->ToneMapShader()->DOFFocalLength, 40);
  FPresets.SetCurrentHDRIndex(3);
  EXPECT_FALSE(FChain->Enabled());
  EXPECT_EQ(FPresets.CurrentHDRIndex(), -1);
}

// Each row deletes one preset of four: 0 two-sided with 2, 1 with 3, 2 with 1, 3 with 0.
TEST_F(TPHDRTest, DeletingAPresetKeepsTheCurrentAndSecondIndicesOnTheirPresets)
{
  struct TCase
  {
    Integer Current, Deleted, CurrentAfter;
    std::vector<Integer> SecondsAfter;
    bool EnabledAfter;
  };
  // The seconds start as 2, 3, 1, 0. Deleting preset 1 leaves those of presets 0, 2 and 3, that is
  // 2, 1 and 0: the 2 moves down to 1, the 1 pointed at the deleted preset and becomes -1, the 0
  // stays. A current index of 3 drops to 2 in the same way.
  const TCase Cases[] = {
    {3, 1, 2, {1, -1, 0}, true},
    {1, 1, -1, {1, -1, 0}, false},              // the current one: the chain switches off
    {0, 3, 0, {2, -1, 1}, true},
    {2, 7, 2, {2, 3, 1, 0}, true},              // an invalid index changes nothing
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Deleted);
    FPresets.ClearPresets();
    for (Integer Second : {2, 3, 1, 0})
      Add("P")->SecondHDRIndex = Second;
    FPresets.SetCurrentHDRIndex(C.Current);
    FPresets.DeletePreset(C.Deleted);
    EXPECT_EQ(FPresets.CurrentHDRIndex(), C.CurrentAfter);
    std::vector<Integer> Seconds;
    for (Integer I = 0; I < FPresets.GetPresetCount(); ++I)
      Seconds.push_back(FPresets.GetPreset(I)->SecondHDRIndex);
    EXPECT_EQ(Seconds, C.SecondsAfter);
    EXPECT_EQ(FChain->Enabled(), C.EnabledAfter);
  }
}

TEST_F(TPHDRTest, ATwoSidedPresetBlendsByTheBackLightAndOthersAreLeftAlone)
{
  TXPHDRItem* P = Add("Front");
  // The two presets lie at opposite ends, 1 and 0, in opacity and colour, so a blended value
  // equals the weight x itself.
  P->TMBlurOpacity = 1;
  P->HDRNumPasses = 6;
  P->TMMulColor = {1, 1, 1, 1};
  TXPHDRItem* S = Add("Back");
  S->TMBlurOpacity = 0;
  S->HDRNumPasses = 1;
  S->TMMulColor = {0, 0, 0, 0};
  const TXPHDRToneMapShader& T = *FChain->ToneMapShader();
  struct TCase { const char* Name; bool TwoSided; Integer Second; Single X, Opacity; Integer Passes; Single Mul; };
  // A blend is x times the preset plus 1 - x times its second. At x = 0.5 the passes give 0.5 * 6
  // + 0.5 * 1 = 3.5, rounded to 4. Where there is nothing to blend, the marker values 0.3 and 9
  // set in the loop must come through.
  const TCase Cases[] = {
    {"x = 1: its own values", true, 1, 1, 1, 6, 1},
    {"x = 0: the second's", true, 1, 0, 0, 1, 0},
    {"x = 0.5, passes 3.5 to even", true, 1, 0.5f, 0.5f, 4, 0.5f},
    {"the second pointing at itself", true, 0, 0, 0.3f, 9, 0.3f},
    {"not two-sided", false, 1, 0, 0.3f, 9, 0.3f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    P->TwoSideHDREnabled = C.TwoSided;
    P->SecondHDRIndex = C.Second;
    FPresets.SetCurrentHDRIndex(0);
    // Values the per-frame update must leave alone when there is nothing to blend.
    FChain->ToneMapShader()->ToneBlurOpacity = 0.3f;
    FChain->ToneMapShader()->ToneMulColor = {0.3f, 0.3f, 0.3f, 0.3f};
    FChain->NumPassesHDRBlur = 9;
    FPresets.UpdateCurrentPreset(true, C.X);
    EXPECT_FLOAT_EQ(T.ToneBlurOpacity, C.Opacity);
    EXPECT_EQ(FChain->NumPassesHDRBlur, C.Passes);
    EXPECT_FLOAT_EQ(T.ToneMulColor.Z, C.Mul);
  }
}

TEST_F(TPHDRTest, HalfWayThroughAPatternBlendDifferingSwitchesAreOffAndTheCurveFadeIsZero)
{
  TXPHDRItem* P = Add("Day");
  P->ContrastEnabled = true;
  P->GammaEnabled = false;
  P->TMHDRIntencity = 0.2f;
  P->GammaFade = 1;
  TXPHDRItem* Q = Add("Night");
  Q->ContrastEnabled = false;
  Q->GammaEnabled = true;
  Q->TMHDRIntencity = 0.6f;
  Q->GammaFade = 0.5f;
  TXLightPatterns Patterns;
  // Patterns name their preset by index; the blend runs from pattern 0 to pattern 1, hence from
  // Day to Night.
  Patterns.AddPattern()->HDRIndex = 0;
  Patterns.AddPattern()->HDRIndex = 1;
  Patterns.SetBlendToPatternIndex(1);
  FPresets.SetLightPatterns(&Patterns);
  FPresets.SetCurrentHDRIndex(0);
  ASSERT_EQ(Patterns.BlendToPatternLerp(), 0.0f);
  FPresets.UpdateCurrentPreset(true, 1);
  EXPECT_TRUE(FChain->ContrastEnabled());      // b = 0: all the current preset's
  EXPECT_FLOAT_EQ(FChain->ToneMapShader()->GammaFade, 1);
  // Half of the default interval at normal speed.
  Patterns.Advance(5.0);
  // Five seconds bring the blend to 0.5, so the default interval lasts ten.
  ASSERT_NEAR(Patterns.BlendToPatternLerp(), 0.5f, 1e-4f);
  FPresets.UpdateCurrentPreset(true, 1);
  // Contrast and gamma differ between the presets and are both off half way, whichever side has
  // them on. The intensity mixes plainly, 0.5 * 0.2 + 0.5 * 0.6 = 0.4, but the curve's fade goes
  // down to 0 where a plain mix of 1 and 0.5 would give 0.75.
  EXPECT_FALSE(FChain->ContrastEnabled());
  EXPECT_FALSE(FChain->GammaEnabled());
  EXPECT_TRUE(FChain->Enabled());              // the same on both sides
  EXPECT_NEAR(FChain->ToneMapShader()->GammaFade, 0, 1e-3f);
  EXPECT_NEAR(FChain->ToneMapShader()->ToneHDRIntencity, 0.4f, 1e-3f);
  // The patterns are local to this test and die before the collection, which must not keep a
  // pointer to them.
  FPresets.SetLightPatterns(nullptr);
}

TEST_F(TPHDRTest, CameraDepthOfFieldReachesTheToneMapAndThePresetsInUse)
{
  TXPHDRItem* P = Add("A");
  Add("B");
  TXPHDRItem* Other = Add("C");
  P->SecondHDRIndex = 1;
  FPresets.SetCurrentHDRIndex(0);
  // One call writes to three places: the tone-map program, the current preset and its second.
  // Preset 2 is neither, so its focal length stays 0.
  FPresets.SetDOFValues(10, 20, 30);
  EXPECT_EQ(FChain->ToneMapShader()->DOFFocalLength, 10);
  EXPECT_EQ(FPresets.GetPreset(0)->FocalDNear, 20);
  EXPECT_EQ(FPresets.GetPreset(1)->FocalDFar, 30);   // the second, two-sided or not
  EXPECT_EQ(Other->FocalLength, 0);
}

// ---- the programs

namespace {

// Draws one screen quad through the tone-map shader over 1 x 1 textures and reads the RGBA result.
class TToneMapProbe
{
public:
  TToneMapProbe()
  {
    glGenTextures(5, FTextures);
    glGenTextures(1, &FTarget);
    // The target gets its 1 x 1 image before it is attached; without one the frame buffer would be
    // incomplete.
    MakeColor(FTarget, {0, 0, 0, 0});
    glGenFramebuffersEXT(1, &FFbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, FFbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, FTarget, 0);
  }
  ~TToneMapProbe()
  {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &FFbo);
    glDeleteTextures(5, FTextures);
    glDeleteTextures(1, &FTarget);
  }
  static void MakeColor(GLuint AName, const TVector4f& AColor)
  {
    // Nearest filtering matters: the default minifying filter wants mipmaps, and a texture with
    // level 0 alone would then be incomplete. The float format keeps values from being rounded to
    // bytes.
    glBindTexture(GL_TEXTURE_2D, AName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, 1, 1, 0, GL_RGBA, GL_FLOAT, &AColor.X);
  }
  // Uploads the five inputs, binds texture n to unit n (scene, blurred, bloom, depth, curve),
  // draws one quad over the single pixel and reads it back as floats.
  TVector4f Draw(TXPHDRToneMapShader& AShader, const TVector4f& AScene, const TVector4f& ABlurred,
                 const TVector4f& ABloom, Single ADepth, const TVector4f& ACurve = {1, 1, 1, 1})
  {
    MakeColor(FTextures[0], AScene);
    MakeColor(FTextures[1], ABlurred);
    MakeColor(FTextures[2], ABloom);
    glBindTexture(GL_TEXTURE_2D, FTextures[3]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &ADepth);
    MakeColor(FTextures[4], ACurve);
    // The uploads above all went through the unit that was active, so the textures are bound to
    // their own units only now; unit 0 is made active again for the next upload.
    for (int U = 0; U < 5; ++U) {
      glActiveTextureARB(GL_TEXTURE0_ARB + U);
      glBindTexture(GL_TEXTURE_2D, FTextures[U]);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, FFbo);
    glViewport(0, 0, 1, 1);
    TQVRStateCache Cache;
    TQVRRenderContextInfo Rci;
    Rci.GLStates = &Cache;
    Cache.PushShader(AShader.CacheShader(), Rci, nullptr);
    glBegin(GL_QUADS);
    for (const auto& [X, Y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
      // Only units 0 to 3 get coordinates. The curve in unit 4 is 1 x 1 and so gives the same
      // colour wherever it is sampled.
      for (int U = 0; U < 4; ++U)
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB + U, 0.5f, 0.5f);
      glVertex2f(X, Y);
    }
    glEnd();
    Cache.PopShader(AShader.CacheShader(), Rci);
    TVector4f Out{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, &Out.X);
    return Out;
  }

private:
  GLuint FTextures[5]{}, FTarget = 0, FFbo = 0;
};

void ExpectColor(const TVector4f& AActual, const TVector4f& AExpected)
{
  EXPECT_NEAR(AActual.X, AExpected.X, 0.01f);
  EXPECT_NEAR(AActual.Y, AExpected.Y, 0.01f);
  EXPECT_NEAR(AActual.Z, AExpected.Z, 0.01f);
  EXPECT_NEAR(AActual.W, AExpected.W, 0.01f);
}

}  // namespace

TEST_F(TPHDRTest, TheToneMapProgramsMixSceneBlurAndBloomByTheirFormulas)
{
  ASSERT_TRUE(TXPHDRShaderBase::Support());
  TToneMapProbe Probe;
  TXPHDRToneMapShader Tone;
  // With no blur opacity the blurred picture can come in only through depth of field.
  Tone.ToneBlurOpacity = 0;
  // The factor the tone map puts on a colour at intensity 0.7: 0.7 * 2 / 1.7, about 0.824.
  const Single YD = 0.7f * (0.7f / 0.7f + 1) / 1.7f;
  const TVector4f Red{1, 0, 0, 0.5f}, Green{0, 1, 0, 0.5f}, None{0, 0, 0, 0};
  struct TCase { const char* Name; std::function<void()> Set; TVector4f Scene, Blurred, Bloom; Single Depth; TVector4f Out; };
  // The rows share Tone, and each Set changes only what it names, so their order matters: the
  // third has an empty Set and relies on the depth of field switched on by the second. In that row
  // red and green mix half and half, (0.5, 0.5, 0, 0.5), before the factor YD is applied.
  const TCase Cases[] = {
    {"HDRIntencity 0: the scene times the bloom term alone",
     [&] { Tone.SetDOFEnable(false); Tone.ToneHDRIntencity = 0; },
     {0.5f, 0.5f, 0.5f, 1}, None, {0.5f, 0.25f, 1, 1}, 0, {0.25f, 0.125f, 0.5f, 1}},
    {"a fragment nearer than the focal length is never blurred",
     [&] { Tone.SetDOFEnable(true); Tone.ToneHDRIntencity = 0.7f; },
     Red, Green, None, 0, {YD, 0, 0, 0.5f * YD}},
    {"beyond it the blurred scene mixes in",
     [&] {}, Red, Green, None, 1, {0.5f * YD, 0.5f * YD, 0, 0.5f * YD}},
    {"Fade 0: the tone-mapped colour with alpha 1",
     [&] { Tone.SetDOFEnable(false); Tone.SetGammaEnable(true); Tone.GammaFade = 0; },
     Red, None, None, 0, {YD, 0, 0, 1}},
    {"Fade 1: the colour curve",
     [&] { Tone.GammaFade = 1; }, Red, None, None, 0, {1, 0.25f, 0.5f, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Set();
    ExpectColor(Probe.Draw(Tone, C.Scene, C.Blurred, C.Bloom, C.Depth, {1, 0.25f, 0.5f, 1}), C.Out);
  }
  // One build made all eight.
  for (Integer V = 0; V < 8; ++V)
    EXPECT_NE(Tone.Program(TXToneMapVariant(V)), nullptr) << V;
}

TEST_F(TPHDRTest, AProgramThatDoesNotCompileRaisesItsInfoLog)
{
  TXPHDRGaussShader Gauss;
  Gauss.Files.FPText = "void main() { this is not GLSL }";
  try {
    Gauss.BuildProgram();
    FAIL() << "no exception";
  } catch (const EQVRShader& E) {
    EXPECT_NE(E.Message().find("TQVRFragmentShaderHandle"), String::npos) << E.Message();
  }
  // A failed build leaves no program behind, and the same object can be built again afterwards.
  EXPECT_EQ(Gauss.QVRProgram(), nullptr);
  Gauss.Files.FPText.clear();                  // an empty replacement: the built-in text
  Gauss.BuildProgram();
  EXPECT_NE(Gauss.QVRProgram(), nullptr);
}

TEST(XReadPHDRProgramList, EachKeyFillsItsShaderAndAListWithoutSectionsChangesNothing)
{
  // No GL context is needed here: the shaders only take file names and texts, and nothing is
  // built.
  TXPHDRGaussShader Gauss;
  TXPHDRFilterShader Filter;
  TXPHDRToneMapShader Tone;
  EXPECT_FALSE(XReadPHDRProgramList(nullptr, Gauss, Filter, Tone));
  TQVRParserStruct Section;
  Section.SetValue("FilterFP", ".\\data\\phdr\\f.fp");
  Section.SetValue("GaussVP", ".\\data\\phdr\\g.vp");
  Section.SetValue("ToneDOFContFP", ".\\data\\phdr\\t.fp");
  Section.SetValue("ToneVP", "/etc/passwd");
  EXPECT_TRUE(XReadPHDRProgramList(&Section, Gauss, Filter, Tone));
  EXPECT_EQ(Filter.Files.FPFileName, ".\\data\\phdr\\f.fp");
  EXPECT_EQ(Gauss.Files.VPFileName, ".\\data\\phdr\\g.vp");
  EXPECT_EQ(Tone.Files[tmvToneDOFCont].FPFileName, ".\\data\\phdr\\t.fp");
  EXPECT_EQ(Tone.Files[tmvTone].VPFileName, "/etc/passwd");
  EXPECT_TRUE(Tone.Files[tmvTone].VPText.empty());   // read only from the data folder
  EXPECT_TRUE(Tone.Files[tmvToneGamma].FPFileName.empty());
}

// ---- the chain

namespace {

// Pixels of a chain texture as RGB bytes, rows from the bottom.
std::vector<Byte> PHDRTexturePixels(Cardinal AName, Integer AWidth, Integer AHeight)
{
  std::vector<Byte> Pixels(size_t(AWidth * AHeight * 3));
  glBindTexture(GL_TEXTURE_2D, AName);
  // With the usual alignment of 4, a row of 255 RGB pixels, 765 bytes, would be padded to 768 and
  // run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, Pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return Pixels;
}

// Counts distinct byte values over all three channels: a sharp black and white picture has two, 0
// and 255, and blurred edges add greys.
Integer PHDRGreyLevels(const std::vector<Byte>& APixels)
{
  std::vector<bool> Seen(256);
  for (Byte B : APixels)
    Seen[B] = true;
  return Integer(std::count(Seen.begin(), Seen.end(), true));
}

}  // namespace

// A frame of the chain over a white square (aligned to the quarter size) on black.
class TPHDRChainTest : public TPHDRTest
{
protected:
  void Capture(Integer AWidth, Integer AHeight)
  {
    FRci.ViewPortWidth = AWidth;
    FRci.ViewPortHeight = AHeight;
    glViewport(0, 0, AWidth, AHeight);
    FChain->BeginCapture(FRci, nullptr);
    ASSERT_TRUE(FChain->Applyed());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 1, 1);
    // With identity matrices this covers the middle half of the view. At 64 pixels the edges fall
    // on 16 and 48, which are 4 and 12 at quarter size, so scaling down alone makes no grey.
    glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
    FChain->EndCapture(FRci);
  }
  void SetUp() override
  {
    TPHDRTest::SetUp();
    TXPHDRItem* P = Add("Bloom");
    P->HDRFilterColor = {0, 0, 0, 0};          // nothing suppressed
    FPresets.SetCurrentHDRIndex(0);
    ASSERT_TRUE(FChain->HDRSupport());
  }
};

TEST_F(TPHDRChainTest, TheBlurSizeIsAQuarterOfTheViewportByIntegerDivision)
{
  struct TCase { Integer W, H, BW, BH; };
  for (const TCase& C : {TCase{1023, 767, 255, 191}, TCase{64, 48, 16, 12}}) {
    Capture(C.W, C.H);
    FChain->RenderBlurPasses(FRci);
    EXPECT_EQ(FChain->CaptureWidth(), C.W);
    EXPECT_EQ(FChain->BlurWidth(), C.BW);
    EXPECT_EQ(FChain->BlurHeight(), C.BH);
    // Two passes make the plain copy and the bright pass; then five iterations for each, at two
    // draws an iteration, give 2 + 10 + 10 = 22.
    EXPECT_EQ(FChain->LastPassCount(), 2 + 2 * 5 + 2 * 5);
  }
  EXPECT_EQ(FCache.FrameBufferStackCount(), 0);
  EXPECT_EQ(FCache.ShaderStackCount(), 0);
}

TEST_F(TPHDRChainTest, WithoutPassesTheBloomIsTheBrightPassAndTheCopyPlain)
{
  // Set on the chain after the preset was selected, since a selection would write the preset's own
  // counts over them.
  FChain->NumPassesHDRBlur = 0;
  FChain->NumPassesBlur = 0;
  Capture(64, 64);
  FChain->RenderBlurPasses(FRci);
  EXPECT_EQ(FChain->LastPassCount(), 2);
  const std::vector<Byte> Copy = PHDRTexturePixels(FChain->BlurTextureName(1), 16, 16);
  const std::vector<Byte> Bloom = PHDRTexturePixels(FChain->BlurTextureName(2), 16, 16);
  EXPECT_EQ(PHDRGreyLevels(Copy), 2);          // black and white only
  EXPECT_EQ(Bloom, Copy);                       // the bright pass keeps white and black
  FChain->NumPassesHDRBlur = 1;
  // The same capture is blurred again. Only the bloom has a pass now, so the plain copy must come
  // out byte for byte as before.
  FChain->RenderBlurPasses(FRci);
  EXPECT_GT(PHDRGreyLevels(PHDRTexturePixels(FChain->BlurTextureName(2), 16, 16)), 2);   // blurred edges
  EXPECT_EQ(PHDRTexturePixels(FChain->BlurTextureName(1), 16, 16), Copy);
}

TEST_F(TPHDRChainTest, DepthOfFieldOffPutsTheCapturesOwnDepthBufferBack)
{
  ASSERT_TRUE(FChain->DOFSupport());
  // A near red square drawn before a far green one over it: red stays where depth is tested.
  const auto NearSquareWins = [&] {
    FRci.ViewPortWidth = FRci.ViewPortHeight = 64;
    glViewport(0, 0, 64, 64);
    FChain->BeginCapture(FRci, nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBegin(GL_QUADS);
    // Depths -0.5 and 0.5 become 0.25 and 0.75 in the buffer. The nearer red is drawn first, so
    // without a working depth test the later green would cover it.
    for (const auto& [Colour, Z] : {std::pair{TVector4f{1, 0, 0, 1}, -0.5f}, std::pair{TVector4f{0, 1, 0, 1}, 0.5f}}) {
      glColor4fv(&Colour.X);
      glVertex3f(-1, -1, Z);
      glVertex3f(1, -1, Z);
      glVertex3f(1, 1, Z);
      glVertex3f(-1, 1, Z);
    }
    glEnd();
    glDisable(GL_DEPTH_TEST);
    FChain->EndCapture(FRci);
    const std::vector<Byte> Pixels = PHDRTexturePixels(FChain->SceneTextureName(), 64, 64);
    return Pixels[0] == 255 && Pixels[1] == 0;
  };
  FChain->SetDOFEnabled(true);
  EXPECT_TRUE(NearSquareWins());               // depth into the depth texture
  EXPECT_TRUE(FChain->DepthTextureAttached());
  EXPECT_NE(FChain->DepthTextureName(), 0u);
  FChain->SetDOFEnabled(false);
  EXPECT_TRUE(NearSquareWins());               // the capture's own depth buffer again
  EXPECT_FALSE(FChain->DepthTextureAttached());
  EXPECT_EQ(FCache.FrameBufferStackCount(), 0);
}

TEST_F(TPHDRChainTest, EndCaptureWithoutBeginCaptureDoesNothing)
{
  FChain->EndCapture(FRci);
  EXPECT_FALSE(FChain->Applyed());
  EXPECT_EQ(FCache.FrameBufferStackCount(), 0);
  FChain->SetEnabled(false);
  FRci.ViewPortWidth = FRci.ViewPortHeight = 64;
  FChain->BeginCapture(FRci, nullptr);
  EXPECT_FALSE(FChain->Applyed());
  EXPECT_EQ(FChain->SceneTextureName(), 0u);
}

TEST_F(TPHDRChainTest, ARefusedCaptureFrameBufferSwitchesTheChainOffWithOneLogLine)
{
  std::vector<String> Lines;
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& ALine) { Lines.push_back(ALine); });
  FRci.ViewPortWidth = 0;                       // a zero-sized attachment is incomplete
  FRci.ViewPortHeight = 0;
  FChain->BeginCapture(FRci, nullptr);
  // Put back before the checks: an ASSERT that fails leaves the test, and the sink refers to the
  // local Lines.
  SetDebugLogSink(Old);
  EXPECT_FALSE(FChain->Applyed());
  EXPECT_FALSE(FChain->HDRSupport());
  EXPECT_FALSE(FChain->Enabled());
  EXPECT_EQ(FCache.FrameBufferStackCount(), 0);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_NE(Lines[0].find("Pseudo-HDR switched off"), String::npos);
  FRci.ViewPortWidth = FRci.ViewPortHeight = 64;
  FChain->BeginCapture(FRci, nullptr);          // stays off
  EXPECT_FALSE(FChain->Applyed());
}

// Through the render tree: a white box on black, drawn plainly and with pseudo-HDR.
TEST_F(TPHDRTest, AWhiteBoxGetsABloomHaloBeyondItsEdgeOnlyWithPseudoHDR)
{
  const auto Frame = [](bool AHDR) {
    auto Render = std::make_unique<TXRender>();
    TXRenderTree* Tree = Render->RenderTree();
    TXPHDRCollection Presets;
    TXPHDRItem* P = Presets.AddPreset();
    // The halo over black is the blurred copy's share (the bloom term multiplies the scene).
    P->HDRFilterColor = {0, 0, 0, 0};
    // The 96-pixel view gives a blur 24 texels wide, and 1 / 24 is about 0.042.
    P->BlurOffset = 0.04f;                     // about a texel of the quarter-size blur
    Presets.SetHDR(Tree->PHDR());
    Tree->PHDR()->SetPHDRCollection(&Presets);
    Presets.SetCurrentHDRIndex(0);
    Tree->SetHDRType(AHDR ? htPseudoHDR : htNone);
    Tree->Environment()->SkyDome()->SkyVisible = false;   // the halo is measured over black
    auto* Box = Tree->AddNewChild<TQVRCube>();
    Box->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
    Box->Material()->FrontProperties()->Diffuse()->SetColor({1, 1, 1, 1});
    auto* Camera = Render->Scene()->CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 0, 6);
    Camera->AimAt(TVector4f{0, 0, 0, 1}, TVector4f{0, 1, 0, 0});
    Camera->SetDepthOfView(100);
    TQVRMemoryViewer Viewer(nullptr);
    Viewer.SetWidth(96);
    Viewer.SetHeight(96);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    Viewer.Render();
    Viewer.Render();
    std::unique_ptr<TQVRBitmap32> Shot = Viewer.Buffer()->CaptureBitmap32();
    // Presets is declared after Render and so is destroyed first; the chain must let go of it
    // before that.
    Tree->PHDR()->SetPHDRCollection(nullptr);
    return Shot;
  };
  const std::unique_ptr<TQVRBitmap32> Plain = Frame(false), Glow = Frame(true);
  ASSERT_TRUE(Plain && Glow);
  // Along the middle row: the box's edge in the plain frame, then what lies just beyond it.
  const Byte* PlainRow = Plain->ScanLine(48);
  const Byte* GlowRow = Glow->ScanLine(48);
  // Walks in from the right edge to the first pixel at 128 or more; the checks after it make sure
  // that the walk stopped at the box and not at its limit, and that Edge + 4 is still inside the
  // frame.
  Integer Edge = 95;
  while (Edge > 48 && PlainRow[Edge * 4] < 128)
    --Edge;
  ASSERT_GT(Edge, 48);
  ASSERT_LT(Edge, 90);
  const Integer Beyond = Edge + 4;
  EXPECT_LT(PlainRow[Beyond * 4], 8);           // black beyond the box without pseudo-HDR
  EXPECT_GT(GlowRow[Beyond * 4], 24) << Edge;   // the halo
  EXPECT_GT(GlowRow[48 * 4], 200);              // the box itself stays bright
}
