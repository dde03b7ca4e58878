// The procedural noise image: its setters, the picture with and without a cut, a seamless picture
// that tiles, the registry, and the editor answered by a test's input boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "qvrbase/core/platform_routines.h"
#include "qvrbase/effects/post_fx.h"
#include "qvrbase/effects/proc_texture_noise.h"
#include "rtl/string_list.h"

namespace {

// Generated noise depends on a clock seed, so the fixture pins it: images made while it lives
// repeat exactly, and a picture can be compared texel by texel with another image's. The
// destructor clears the pin, so later tests do not inherit it.
struct TNoiseFixture
{
  TNoiseFixture() { TQVRProcTextureNoise::PinClockSeed(12345); }
  ~TNoiseFixture() { TQVRProcTextureNoise::PinClockSeed(std::nullopt); }
  Byte Pixel(TQVRProcTextureNoise& AImage, Integer AX, Integer AY)
  {
    // A texel takes four bytes, hence the factor on AX. Only the first byte is read, which is
    // enough because the picture test checks that all four are equal.
    return AImage.GetPixels(0x0DE1)->ScanLine(AY)[AX * 4];
  }
};

// Answers the input boxes from a queue and records what they asked and showed.
struct TScriptedBoxes
{
  // The hooks are global and the lambdas capture this, so the old set is saved here and put back
  // by the destructor. Without that, an input box opened later would call into a dead object.
  TScriptedBoxes()
  {
    Saved = PlatformUIHooks();
    PlatformUIHooks().InputText = [this](const String& ACaption, const String& APrompt, String& AText) {
      // Recorded before an answer is chosen, so Asked also holds a box that is then declined, and
      // AText still carries the default the editor offered.
      Asked.push_back(ACaption + "|" + APrompt + "|" + AText);
      // With the queue empty the box is declined and AText stays as it was.
      if (Answers.empty())
        return false;
      AText = Answers.front();
      Answers.pop_front();
      return true;
    };
    PlatformUIHooks().ShowInformation = [this](const String& AText) { Shown.push_back(AText); };
  }
  ~TScriptedBoxes() { PlatformUIHooks() = Saved; }
  TPlatformUIHooks Saved;
  std::deque<String> Answers;
  std::vector<String> Asked, Shown;
};

}  // namespace

TEST(TQVRProcTextureNoise, SettersBoundTheirValuesAndOnlyAChangeInvalidates)
{
  TNoiseFixture F;
  TQVRProcTextureNoise N(nullptr);
  EXPECT_EQ(N.Width(), 128);
  EXPECT_EQ(N.NoiseSharpness(), 0.99f);
  // The bitmap pointer stands for the cached picture: the three setters below receive the values
  // already held, so the same pointer must come back.
  TQVRBitmap32* Before = N.GetPixels(0);
  N.SetWidth(128);
  N.SetMinCut(0);
  N.SetSeamless(false);
  EXPECT_EQ(N.GetPixels(0), Before) << "unchanged values keep the picture";
  // Sizes have a floor of 1: both 0 and -5 are stored as 1.
  N.SetWidth(0);
  EXPECT_EQ(N.Width(), 1);
  N.SetHeight(-5);
  EXPECT_EQ(N.Height(), 1);
  N.SetNoiseSharpness(2);
  EXPECT_EQ(N.NoiseSharpness(), 1);
  EXPECT_EQ(N.GetFriendlyName(), "Procedural Noise");
  EXPECT_EQ(N.GetDescription(), "Procedural Noise (Animated)");
}

TEST(TQVRProcTextureNoise, ThePictureIsGreyNoiseThatTheCutDarkensBelowItsThreshold)
{
  TNoiseFixture F;
  TQVRProcTextureNoise Plain(nullptr);
  TQVRProcTextureNoise Cut(nullptr);
  Cut.SetMinCut(128);
  Integer Distinct = 0, Zeros = 0;
  std::vector<bool> Seen(256);
  for (Integer Y = 0; Y < 128; ++Y)
    for (Integer X = 0; X < 128; ++X) {
      const Byte* P = Plain.GetPixels(0)->ScanLine(Y) + X * 4;
      EXPECT_TRUE(P[0] == P[1] && P[1] == P[2] && P[2] == P[3]);
      // Seen is read before it is set on the next line, so each grey level is counted once, at its
      // first texel.
      Distinct += Seen[P[0]] ? 0 : 1;
      Seen[P[0]] = true;
      const Byte V = P[0];
      const Byte C = F.Pixel(Cut, X, Y);
      // With the cut at 128, a plain 127 becomes 0. From there up the value is 255 - 0.99^(V -
      // 128) * 255: 128 gives 255 - 255 = 0, and 255 gives 255 - 71 = 184.
      if (V < 128) {
        EXPECT_EQ(C, 0);
        ++Zeros;
      } else {
        EXPECT_EQ(C, Byte(255 - std::lround(std::pow(0.99f, Single(V - 128)) * 255)));
      }
    }
  EXPECT_GT(Distinct, 40) << "noise, not a flat picture";
  EXPECT_GT(Zeros, 100);
  EXPECT_LT(Zeros, 128 * 128 - 100);

  TQVRProcTextureNoise Same(nullptr);
  EXPECT_EQ(F.Pixel(Same, 17, 33), F.Pixel(Plain, 17, 33)) << "the pinned clock gives the same gradients";
  // Invalidate forces a second generation, and under the pinned seed it must yield the same texel
  // as the untouched image.
  Plain.Invalidate();
  EXPECT_EQ(F.Pixel(Plain, 17, 33), F.Pixel(Same, 17, 33)) << "regenerated alike";
}

TEST(TQVRProcTextureNoise, ASeamlessPictureWrapsWithoutASeamWhereAPlainOneJumps)
{
  TNoiseFixture F;
  const auto EdgeJump = [&](bool ASeamless) {
    TQVRProcTextureNoise N(nullptr);
    N.SetWidth(64);
    N.SetHeight(64);
    N.SetSeamless(ASeamless);
    // The mean step across the wrap (last column to first, last row to first) against the mean
    // step between the neighbours on either side of it.
    Integer Wrap = 0, Near = 0;
    // AColumns swaps the coordinates, so one loop measures the wrap from the last column to the
    // first and then from the last row to the first.
    const auto At = [&](Integer AX, Integer AY, bool AColumns) { return AColumns ? F.Pixel(N, AX, AY) : F.Pixel(N, AY, AX); };
    for (bool Columns : {true, false})
      for (Integer I = 0; I < 64; ++I) {
        Wrap += std::abs(At(63, I, Columns) - At(0, I, Columns));
        Near += std::abs(At(62, I, Columns) - At(63, I, Columns)) + std::abs(At(0, I, Columns) - At(1, I, Columns));
      }
    // Two directions of 64 lines give 128 wrap steps, and two neighbour steps for each of them
    // give 256.
    return std::pair(Single(Wrap) / 128, Single(Near) / 256);
  };
  const auto [SeamlessWrap, SeamlessNear] = EdgeJump(true);
  EXPECT_LE(SeamlessWrap, 1.5f * SeamlessNear);
  const auto [PlainWrap, PlainNear] = EdgeJump(false);
  EXPECT_GT(PlainWrap, 3 * PlainNear) << "without the blend the edges do not meet";
}

TEST(TQVRProcTextureNoise, TheClassAndItsEditorAreRegistered)
{
  RegisterEffectClasses();
  EXPECT_EQ(FindTextureImageClass("TQVRProcTextureNoise"), &TQVRProcTextureNoise::StaticClass());
  TNoiseFixture F;
  TScriptedBoxes Boxes;
  Boxes.Answers = {"32 x 16", "7", "0.5", "1"};
  TQVRProcTextureNoise N(nullptr);
  EXPECT_TRUE(N.Edit());
  EXPECT_EQ(N.Width(), 32);
  EXPECT_EQ(Boxes.Asked.size(), 4u);

  // The unit's shutdown takes the editor away; the class stays known.
  UnregisterProcTextureNoiseEditor();
  // The queue is refilled before the refused call. The later call still finds "64 x 16" at its
  // front, which shows that Edit without an editor opens no box.
  Boxes.Answers = {"64 x 16", "7", "0.5", "1"};
  EXPECT_FALSE(N.Edit());
  EXPECT_EQ(N.Width(), 32);
  EXPECT_EQ(FindTextureImageClass("TQVRProcTextureNoise"), &TQVRProcTextureNoise::StaticClass());
  RegisterProcTextureNoise();
  EXPECT_TRUE(N.Edit());
  EXPECT_EQ(N.Width(), 64);
}

TEST(TQVRProcTextureNoiseTIE, TheFourAnswersSetTheImageAndASizeWithoutXChangesNothing)
{
  TNoiseFixture F;
  TQVRProcTextureNoiseTIE Editor;
  // The second row shows the fallbacks: " 20x abc " keeps width 20 and takes height 256, "many"
  // gives cut 0 and "sharp" gives 0.9. In the third, 300 is held to 255 and "yes" turns seamless
  // on.
  const struct { std::deque<String> Answers; bool Result; Integer W, H; Byte Cut; Single Sharpness; bool Seamless; } Cases[] = {
      {{"64 x 32", "10", "0.5", "1"}, true, 64, 32, 10, 0.5f, true},
      {{" 20x abc ", "many", "sharp", "0"}, true, 20, 256, 0, 0.9f, false},
      {{"48 x 48", "300", "3", "yes"}, true, 48, 48, 255, 3, true},
      {{"64"}, false, 128, 128, 0, 0.99f, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Answers.front());
    TScriptedBoxes Boxes;
    Boxes.Answers = C.Answers;
    TQVRProcTextureNoise N(nullptr);
    EXPECT_EQ(Editor.Edit(&N), C.Result);
    EXPECT_EQ(N.Width(), C.W);
    EXPECT_EQ(N.Height(), C.H);
    EXPECT_EQ(N.MinCut(), C.Cut);
    EXPECT_EQ(N.NoiseSharpness(), C.Sharpness);
    EXPECT_EQ(N.Seamless(), C.Seamless);
    // A size without an x ends the dialogue at the first box: one question, one message, and the
    // image keeps its defaults.
    if (!C.Result) {
      EXPECT_EQ(Boxes.Shown, std::vector<String>{"Invalid size"});
      EXPECT_EQ(Boxes.Asked.size(), 1u);
    } else {
      ASSERT_EQ(Boxes.Asked.size(), 4u);
      EXPECT_EQ(Boxes.Asked[0], "Procedural Noise|Enter size|128 x 128");
      EXPECT_EQ(Boxes.Asked[2], "Procedural Noise|Noise Sharpness|0.99");
      EXPECT_EQ(Boxes.Asked[3], "Procedural Noise|Generate Seamless Texture (0,1)|0");
    }
  }
}
