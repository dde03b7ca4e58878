// The sample particle material library of data/effects/, as the engine reads it.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"

TEST(EffectsSampleData, TheLibraryNamesASparkAFlameAndSmokeWithTheirSprites)
{
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TQVRMaterialLibrary Library(nullptr);
  Library.LoadFromFile(".\\data\\effects\\effects.mli");
  // The middle texel of each sprite, and what it looks like there.
  struct TCase { const char* Name; bool (*Looks)(const Byte* ATexel); };
  const TCase Cases[] = {
      {"spark", [](const Byte* T) { return T[0] > 240 && T[1] > 220 && T[2] > 150; }},              // white-hot
      {"flame", [](const Byte* T) { return T[0] > 200 && T[1] > 60 && T[2] < T[1]; }},              // yellow to red
      {"smoke", [](const Byte*) { return true; }}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQVRLibMaterial* M = Library.FindMaterial(C.Name);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->Material()->BlendingMode(), bmAdditive);
    TQVRTexture* Texture = M->Material()->GetTexture();
    EXPECT_EQ(Texture->ImageAlpha(), tiaAlphaFromIntensity) << "black is clear";
    TQVRBitmap32* Pixels = Texture->Image()->GetPixels(Texture->Image()->GetTextureTarget());
    ASSERT_NE(Pixels, nullptr);
    ASSERT_EQ(Pixels->Width(), 64);
    ASSERT_EQ(Pixels->Height(), 64);
    EXPECT_TRUE(C.Looks(Pixels->ScanLine(32) + 32 * 4));
    const Byte* Corner = Pixels->ScanLine(0);
    EXPECT_EQ(Corner[0] | Corner[1] | Corner[2], 0) << "the corners are black";
  }
  // Four puffs of smoke, one per quarter, with black between them.
  TQVRBitmap32* Smoke = Library.FindMaterial("smoke")->Material()->GetTexture()->Image()->GetPixels(0x0DE1);
  for (const Integer Centre : {16, 48}) {
    EXPECT_GT(Smoke->ScanLine(Centre)[16 * 4], 40);
    EXPECT_GT(Smoke->ScanLine(Centre)[48 * 4], 40);
  }
  EXPECT_EQ(Smoke->ScanLine(32)[32 * 4], 0);
  SetNativeProgramFolder(String());
}
