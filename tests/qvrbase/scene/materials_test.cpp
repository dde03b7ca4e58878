// materials_test.cpp - face properties and material keys, applying and reverting materials through
// the state cache, texture libraries and library materials with shaders and second textures.
#include "qvrbase/scene/materials.h"

#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

namespace {

class TMaterialFixture : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    // Apply and Revert switch states through this pointer, so it has to be set before a test
    // touches a material.
    FRci.GLStates = &FCache;
  }
  TQVRStateCache FCache;
  TQVRRenderContextInfo FRci;
};

// A shader that counts its calls and asks for AAgain more passes.
class TCountingShader : public TQVRShader
{
public:
  // AAgain is used up by the reverts and never refilled, so a shader object gives its extra passes
  // once.
  TCountingShader(TQVRShaderStyle AStyle, int AAgain) : TQVRShader(nullptr), FAgain(AAgain) { SetShaderStyle(AStyle); }
  int Applies = 0, UnApplies = 0, Inits = 0;

protected:
  void DoInitialize() override { ++Inits; }
  void DoApply(TQVRRenderContextInfo&, TQVRLibMaterial*) override { ++Applies; }
  // The old value is compared before it is lowered. A start of 2 returns true, true and then
  // false, which makes three calls in all.
  bool DoUnApply(TQVRRenderContextInfo&) override { ++UnApplies; return FAgain-- > 0; }

private:
  int FAgain;
};

}  // namespace

TEST(TQVRFaceProperties, ShininessNeverZeroAndKeysRoundTrip)
{
  TQVRFaceProperties Face(nullptr);
  Face.SetShininess(0);
  EXPECT_EQ(Face.Shininess(), 1);
  Face.SetShininess(77);
  Face.SetPolygonMode(pmLines);
  Face.Diffuse()->SetRGBA(0.5f, 0.25f, 1, 0.75f);
  TQVRParserStruct Node;
  Face.SaveToParserStruct(&Node);
  TQVRFaceProperties Back(nullptr);
  ASSERT_TRUE(Back.LoadFromParserStruct(&Node));
  EXPECT_EQ(Back.Shininess(), 77);
  EXPECT_EQ(Back.PolygonMode(), pmLines);
  EXPECT_EQ(Back.Diffuse()->Color().W, 0.75f);
  // Zero must be raised to 1 on this path too, since a file can hold a value that never went
  // through a direct call of the setter.
  Node.SetIntValue("Shininess", 0);
  Back.LoadFromParserStruct(&Node);
  EXPECT_EQ(Back.Shininess(), 1);
  EXPECT_FALSE(Back.LoadFromParserStruct(nullptr));
}

TEST(TQVRMaterial, ReadsItsOptionsAndKeepsItsOwnTextureForAnUnknownLibraryTexture)
{
  TQVRMaterial M(nullptr);
  M.SetMaterialOptions(MaterialOptionBit(moIgnoreFog) | MaterialOptionBit(moNoLighting));
  TQVRParserStruct Node;
  Node.SetValue("BlendingMode", "bmAlphaTest50");
  ASSERT_TRUE(M.LoadFromParserStruct(&Node));
  EXPECT_EQ(M.MaterialOptions(), 0);   // a missing struct clears the options
  EXPECT_EQ(M.BlendingMode(), bmAlphaTest50);
  Node.ForceKey("MaterialOptions")->SetBoolValue("moNoLighting", true);
  // A key that is present but false leaves its option off, so the result is the lighting bit
  // alone.
  Node.ForceKey("MaterialOptions")->SetBoolValue("moIgnoreFog", false);
  M.LoadFromParserStruct(&Node);
  EXPECT_EQ(M.MaterialOptions(), MaterialOptionBit(moNoLighting));

  TQVRTextureLibrary Textures;
  M.SetTextureLibrary(&Textures);
  M.GetTexture()->SetMinFilter(miNearest);
  // Naming a library texture decides the matter even if the name is unknown: the material falls
  // back to its own texture as it was, and the miLinear below is ignored.
  Node.SetValue("LibTextureName", "nowhere");
  Node.ForceKey("Texture")->SetValue("minfilter", "miLinear");
  M.LoadFromParserStruct(&Node);
  EXPECT_EQ(M.LibTexture(), nullptr);
  EXPECT_TRUE(M.HasOwnTexture());
  EXPECT_EQ(M.GetTexture()->MinFilter(), miNearest);   // the Texture struct is not read

  EXPECT_EQ(Textures.Add()->Name(), "libtexture1");
  Textures.Add();
  EXPECT_EQ(Textures.Add()->Name(), "libtexture3");
  // Library textures are found without regard to case, and the numbers count from 1, so
  // "LIBTEXTURE2" is the item at index 1.
  M.SetLibTextureName("LIBTEXTURE2");
  EXPECT_EQ(M.LibTexture(), Textures.GetItem(1));
  EXPECT_FALSE(M.HasOwnTexture());
  // Setting the name registers the material as a user, and clearing it takes that back. The count
  // matters because the last user leaving frees the texture's handle.
  EXPECT_EQ(Textures.GetItem(1)->UserCount(), 1);
  M.SetLibTextureName("");
  EXPECT_EQ(Textures.GetItem(1)->UserCount(), 0);
}

TEST_F(TMaterialFixture, LightingAndFogSwitchedOffCountNestedMaterials)
{
  TQVRMaterial Outer(nullptr), Inner(nullptr);
  Outer.SetMaterialOptions(MaterialOptionBit(moIgnoreFog));
  Inner.SetMaterialOptions(MaterialOptionBit(moIgnoreFog) | MaterialOptionBit(moNoLighting));
  FCache.EnableState(glsFog);
  Outer.Apply(FRci);
  // Fog is already off because of Outer, yet Inner still has to be counted. Otherwise its revert
  // would switch fog on while Outer is still applied.
  Inner.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsFog));
  EXPECT_EQ(FRci.FogDisabledCounter, 2);   // each counts once
  EXPECT_EQ(FRci.LightingDisabledCounter, 0);   // lighting was off: neither switched nor counted
  // The fog counter falls from 2 to 1, so fog stays off. Only Outer's revert brings it to 0 and
  // turns fog on again.
  Inner.Revert(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsLighting));
  EXPECT_FALSE(FCache.StateEnabled(glsFog));
  Outer.Revert(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsFog));

  // Lighting is on this time, so Inner really switches it off and its revert has to restore it.
  FCache.EnableState(glsLighting);
  Inner.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsLighting));
  Inner.Revert(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsLighting));
}

TEST_F(TMaterialFixture, BlendingAndCullingFollowTheModes)
{
  TQVRMaterial M(nullptr);
  M.SetBlendingMode(bmTransparency);
  M.Apply(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsBlend));
  EXPECT_TRUE(FCache.StateEnabled(glsAlphaTest));
  M.Revert(FRci);
  M.SetBlendingMode(bmAlphaTest100);
  M.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsBlend));
  GLfloat Ref = 0;
  // The value is asked from GL itself and not from the cache, so it shows what drawing would use.
  // Revert has to bring it back to 0, or the next material would inherit the strict test.
  glGetFloatv(GL_ALPHA_TEST_REF, &Ref);
  EXPECT_EQ(Ref, 1.0f);
  M.Revert(FRci);
  glGetFloatv(GL_ALPHA_TEST_REF, &Ref);
  EXPECT_EQ(Ref, 0.0f);

  TQVRMaterial Fresh(nullptr);
  // The back face properties are created on demand. Applying without culling makes back faces
  // visible, and that is what brings them into being.
  EXPECT_FALSE(Fresh.HasBackProperties());
  FCache.EnableState(glsCullFace);
  Fresh.Apply(FRci);   // buffer default without culling in the buffer
  EXPECT_FALSE(FCache.StateEnabled(glsCullFace));
  EXPECT_TRUE(Fresh.HasBackProperties());
  Fresh.Revert(FRci);
  // Culling is switched on again so that the next check shows M turning it off, not a state left
  // by Fresh.
  FCache.EnableState(glsCullFace);
  M.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsCullFace));
  M.Revert(FRci);
  // The buffer default now asks for culling, and the unchanged material has to follow it. The
  // explicit fcNoCull further down then overrides that same default.
  FRci.BufferFaceCull = true;
  M.Apply(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsCullFace));
  M.Revert(FRci);
  M.SetFaceCulling(fcNoCull);
  M.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsCullFace));
  M.Revert(FRci);
}

TEST_F(TMaterialFixture, ALibraryTextureWithAnEmptyExtraCollectionAppliesAndReverts)
{
  TQVRTextureLibrary Textures;
  TQVRLibTexture* Lib = Textures.Add();
  Lib->Texture()->SetImageClassName("TQVRBlankImage");
  Lib->Texture()->SetDisabled(false);
  TQVRMaterial M(nullptr);
  M.SetTextureLibrary(&Textures);
  M.SetLibTextureName("libtexture1");
  // The call is made for its side effect: it creates the collection but leaves it empty. An empty
  // collection must not push the library texture aside.
  M.GetTextureEx();
  M.Apply(FRci);
  EXPECT_TRUE(FCache.StateEnabled(glsTexture2D));
  EXPECT_TRUE(Lib->Texture()->IsHandleAllocated());
  M.Revert(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsTexture2D));
  M.SetLibTextureName("");
  EXPECT_FALSE(Lib->Texture()->IsHandleAllocated());   // the last user let go
}

TEST_F(TMaterialFixture, ExtraTexturesTakeOverOnlyWithAnEnabledItemOnTheFirstUnit)
{
  // A texture is disabled until told otherwise, and needs an image class before it can be
  // uploaded; the blank image needs no file.
  const auto Enable = [](TQVRTexture* ATexture) {
    ATexture->SetImageClassName("TQVRBlankImage");
    ATexture->SetDisabled(false);
  };
  TQVRMaterial M(nullptr);
  Enable(M.GetTexture());
  TQVRTextureExItem* Detail = M.GetTextureEx()->Add();
  // An item on unit 1 alone does not take over. The main texture is applied and Detail is left
  // out, and the allocated handles show which of them was used.
  Detail->SetTextureIndex(1);
  Enable(Detail->Texture());
  M.Apply(FRci);
  EXPECT_TRUE(M.GetTexture()->IsHandleAllocated());
  EXPECT_FALSE(Detail->Texture()->IsHandleAllocated());
  M.Revert(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsTexture2D));

  TQVRTextureExItem* First = M.GetTextureEx()->Add();
  First->SetTextureIndex(0);
  Enable(First->Texture());
  // The handle from the first apply has to go, otherwise the check below could not tell whether
  // the main texture was used again.
  M.GetTexture()->FreeGLHandles();
  M.Apply(FRci);
  EXPECT_FALSE(M.GetTexture()->IsHandleAllocated());
  EXPECT_TRUE(First->Texture()->IsHandleAllocated());
  EXPECT_TRUE(Detail->Texture()->IsHandleAllocated());
  M.Revert(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsTexture2D));
}

TEST_F(TMaterialFixture, ShadersReplaceOrRepeatAndDisabledReplacingShadersStillReplace)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* L = Lib.Materials()->Add();
  L->Material()->SetBlendingMode(bmTransparency);
  TQVRMaterial M(nullptr);
  M.SetMaterialLibrary(&Lib);
  M.SetLibMaterialName(L->Name());

  TCountingShader Twice(ssAfterMaterial, 2);
  L->SetShader(&Twice);
  M.Apply(FRci);
  int Passes = 1;
  // Revert returns true twice and then false. Together with the pass after Apply that makes 1 + 2
  // = 3 passes, while the shader is applied once and unapplied three times.
  while (M.Revert(FRci))
    ++Passes;
  EXPECT_EQ(Passes, 3);
  EXPECT_EQ(Twice.Inits, 1);
  EXPECT_EQ(Twice.Applies, 1);
  EXPECT_EQ(Twice.UnApplies, 3);

  TCountingShader Replace(ssReplaceMaterial, 0);
  L->SetShader(&Replace);
  EXPECT_EQ(Twice.UserCount(), 0);
  Replace.SetEnabled(false);
  // Blending is off beforehand, so the material's bmTransparency would be seen if it were applied
  // in spite of the replacing shader.
  FCache.DisableState(glsBlend);
  M.Apply(FRci);
  EXPECT_FALSE(FCache.StateEnabled(glsBlend));   // the material was not applied
  EXPECT_FALSE(M.Revert(FRci));
  EXPECT_EQ(Replace.Applies, 0);
  // The shaders are declared after the library and are destroyed before it, so the link is cut
  // while both ends still exist.
  L->SetShader(nullptr);
}

TEST_F(TMaterialFixture, TheStateCacheDrivesShadersOnItsStack)
{
  struct TWatching : TCountingShader
  {
    TWatching() : TCountingShader(ssAfterMaterial, 0) {}
    std::vector<Integer> Enabled;
    // Records each state the cache reports, so the test can see that the shader on the stack was
    // told.
    void StateEnabled(Integer AState) override { Enabled.push_back(AState); }
  } Shader;
  // Pushing applies the shader at once, and popping unapplies it; no material is involved, hence
  // the null.
  FCache.PushShader(Shader.CacheShader(), FRci, nullptr);
  EXPECT_EQ(Shader.Applies, 1);
  EXPECT_TRUE(Shader.CacheShader()->IsApplied());
  FCache.EnableState(glsBlend);
  EXPECT_EQ(Shader.Enabled, (std::vector<Integer>{glsBlend}));
  FCache.PopShader(Shader.CacheShader(), FRci);
  EXPECT_EQ(Shader.UnApplies, 1);
  EXPECT_FALSE(Shader.IsApplied());
}

TEST_F(TMaterialFixture, SecondTexturesNeedTheSecondUnitAndUnknownNamesAreDropped)
{
  TQVRMaterialLibrary Lib(nullptr);
  TQVRLibMaterial* Base = Lib.CreateTextureMaterial("Base", "", false);
  Base->Material()->GetTexture()->SetImageClassName("TQVRBlankImage");
  TQVRLibMaterial* Detail = Lib.CreateTextureMaterial("Detail", "", false);
  Detail->Material()->GetTexture()->SetImageClassName("TQVRBlankImage");
  Base->SetTexture2Name("Detail");
  ForbidSecondTextureUnit();
  Base->Apply(FRci);
  // GL keeps the texture switch per unit, so unit 1 has to be selected to ask for it. Unit 0 is
  // selected again afterwards because the following calls work on the current unit.
  glActiveTextureARB(GL_TEXTURE1);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glActiveTextureARB(GL_TEXTURE0);
  Base->Revert(FRci);
  AllowSecondTextureUnit();
  // The driver may have no multitexturing even when it is allowed again, and then there is no
  // second unit to check.
  if (GL_ARB_multitexture) {
    Base->Apply(FRci);
    glActiveTextureARB(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTextureARB(GL_TEXTURE0);
    Base->Revert(FRci);
    glActiveTextureARB(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTextureARB(GL_TEXTURE0);
    EXPECT_EQ(Detail->Users().size(), 1u);

    Base->SetTexture2Name("Nowhere");
    // The name is looked up while applying. As nothing is found, the name itself is cleared, which
    // spares later applies the same failing search.
    Base->Apply(FRci);
    Base->Revert(FRci);
    EXPECT_EQ(Base->Texture2Name(), "");
  }

  TQVRShaderTexExItem* Far = Base->ShaderTexEx()->Add();
  Far->SetLibName("Detail");
  Far->SetTexIndex(8);
  FCache.IncludeShaderTexture(8);
  // Neither call may produce a GL error for an item with index 8, which the check below confirms.
  Base->ShaderTexEx()->ApplyAll(FRci);
  Base->ShaderTexEx()->RevertAll(FRci);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(Far->LibMaterial(), nullptr);   // never applied, so never resolved
}
