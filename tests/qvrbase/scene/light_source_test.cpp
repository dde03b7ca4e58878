// light_source_test.cpp - spot cone limits, the property-tree form of lights, and the fog
// environment's defaults and GL set-up.
#include "qvrbase/scene/light_source.h"

#include <gtest/gtest.h>

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/textures.h"
#include "scene_fixture.h"

TEST(TQVRLightSource, TheSpotCutOffTakesZeroToNinetyOrExactlyOneEighty)
{
  const struct
  {
    // The order of the rows matters, because a refused angle leaves the value of the row before
    // it. 91 and 179 are refused and 90 stays; 180 is then accepted, so the refused -1 reads back
    // as 180, and 0 is accepted as the lower limit.
    Single Asked, Kept;
  } Cases[] = {{45, 45}, {90, 90}, {91, 90}, {179, 90}, {180, 180}, {-1, 180}, {0, 0}};
  // One light serves all the rows; a new light for each row would break the expectations for the
  // refused angles.
  TQVRLightSource Light(nullptr);
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Asked);
    Light.SetSpotCutOff(C.Asked);
    EXPECT_EQ(Light.SpotCutOff(), C.Kept);
  }
}

TEST(TQVRLightSource, TheParserFormRoundTripsAndKeepsWhatItDoesNotName)
{
  TQVRLightSource Light(nullptr);
  Light.SetName("Sun");
  Light.SetLightStyle(lsParallel);
  Light.SetSpotCutOff(30);
  Light.Diffuse()->SetRGBA(1, 0.5f, 0.25f, 1);
  Light.Position()->SetPoint(1, 2, 3);
  TQVRParserEx Writer;
  TQVRParserStruct* Saved = Writer.AddSection();
  ASSERT_EQ(TQVRLightSource::SaveLightSourceToParser(&Light, Saved), 1);
  EXPECT_EQ(Saved->GetValue("lightstyle"), "lsParallel");
  EXPECT_EQ(Saved->GetValue("name"), "Sun");

  TQVRParserEx Reader;
  // With storing off, the same exchange code runs the other way and moves values from the struct
  // into the light.
  Reader.SetStoring(false);
  TQVRParserStruct* Loaded = Reader.AddSection();
  Loaded->CopyFrom(Saved, true);
  Loaded->SetFloatValue("spotcutoff", 120);   // refused by the setter: the old value stays
  // Without its key the name cannot be exchanged, so Back has to stay "Moon" instead of turning
  // into "Sun".
  delete Loaded->FindKey("name");
  TQVRLightSource Back(nullptr);
  Back.SetName("Moon");
  ASSERT_EQ(Back.LoadFromParser(Loaded), 1);
  EXPECT_EQ(Back.Name(), "Moon");
  EXPECT_EQ(Back.LightStyle(), lsParallel);
  // 180 is neither the saved 30 nor the refused 120, but what Back held before the load.
  EXPECT_EQ(Back.SpotCutOff(), 180);
  EXPECT_EQ(Back.Diffuse()->Green(), 0.5f);
  EXPECT_EQ(Back.Position()->Z(), 3);
  EXPECT_EQ(Back.Position()->W(), 1);
  EXPECT_EQ(Back.LoadFromParser(nullptr), 0);

  // Saving into a struct that reads exchanges with the light's values and hands nothing back.
  Loaded->SetFloatValue("constattenuation", 7);
  Loaded->SetValue("lightstyle", "lsOmni");
  ASSERT_EQ(TQVRLightSource::SaveLightSourceToParser(&Back, Loaded), 1);
  EXPECT_EQ(Back.ConstAttenuation(), 1);
  EXPECT_EQ(Back.LightStyle(), lsParallel);
}

TEST(TQVRFogEnvironment, OnlyAllDefaultsCountAsDefaultsAndExpFogTakesItsDensityFromAlpha)
{
  TViewedScene V;
  TQVRFogEnvironment* Fog = V.Viewer.Buffer()->FogEnvironment();
  EXPECT_TRUE(Fog->IsAtDefaults());
  // The alpha of 0.5 is what the GL density is compared with further down.
  TQVRColor Red(nullptr, {1, 0, 0, 0.5f});
  Fog->SetFogColor(&Red);
  EXPECT_FALSE(Fog->IsAtDefaults());
  Fog->SetFogMode(fmExp);
  Fog->ApplyFog(true);   // without a context: nothing
  V.Viewer.EnsureContext();
  Fog->ApplyFog(true);
  TQVRContext* Context = V.Viewer.Buffer()->RenderingContext();
  // The GL queries need a current context, so they stand between Enter and Leave.
  Context->Enter();
  GLfloat Density = 0;
  GLint Mode = 0;
  glGetFloatv(GL_FOG_DENSITY, &Density);
  glGetIntegerv(GL_FOG_MODE, &Mode);
  Context->Leave();
  EXPECT_EQ(Density, 0.5f);
  EXPECT_EQ(Mode, GLint(GL_EXP));

  TQVRSceneBuffer Other(nullptr);
  Other.SetFogEnvironment(Fog);
  EXPECT_EQ(Other.FogEnvironment()->FogColor()->Red(), 1);
  EXPECT_EQ(Other.FogEnvironment()->FogMode(), fmExp);
}
