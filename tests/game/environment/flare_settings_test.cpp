/*
 * Checks how an environment's plain lens flare, textured lens flare and moon survive saving and
 * loading, both as text sections and as binary records. The tests share a fixture whose
 * environment hangs in a scene; most change some settings, write them to a string stream and read
 * them into a second environment in another scene. The text loaders fall back to defaults for
 * missing keys, while the binary records have fixed sizes and are read in the order they were
 * written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/environment/environment.h"
#include "platform/paths.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Writes the flare first and the moon second, so a reader of this string must call the two read
// methods in the same order. Equal strings mean equal records, byte for byte.
String FlareRecord(const TXEnvironment& AEnv)
{
  TStringStream S;
  AEnv.WriteLensFlareToStream(&S);
  AEnv.WriteMoonToStream(&S);
  return S.DataString();
}

struct TFlareTest : ::testing::Test
{
  // Default member initialisers run before the constructor body, so Scene and Env both exist here.
  TFlareTest() { Scene.ObjectRoot()->AppendChild(Env); }
  TQVRScene Scene{nullptr};
  TXEnvironment* Env = new TXEnvironment(nullptr);   // the scene's child
};

}  // namespace

TEST_F(TFlareTest, TheLensFlareFileSetsBothFlaresAndItsLastKeyDecidesWhichShows)
{
  // Starts with all elements on, so the 0 below can only come from the load.
  Env->LensFlare()->SetElements(cAllFlareElements);
  // texturedvisible asks for the textured flare, but the later lensflaretextured = False hides it
  // and shows the plain one. The digit in Sec2MulY is the array index, so the 3 lands in
  // SecMulY[2].
  TStringStream Bare("section.begin\n   size = 70\n   texturedvisible = True\n   lensflaretextured = False\n"
                     "   Sec2MulY = 3\nsection.end\n");
  ASSERT_TRUE(Env->LoadLensFlareFromTextStream(&Bare));
  EXPECT_EQ(Env->LensFlare()->Size(), 70);
  EXPECT_EQ(Env->LensFlare()->Elements(), 0) << "no flareelement: no elements";
  EXPECT_EQ(Env->LensFlare()->NumSecs(), 4);
  EXPECT_EQ(Env->LensFlare()->Resolution(), 640);
  EXPECT_FALSE(Env->TexturedLensFlare()->Visible());
  EXPECT_TRUE(Env->LensFlare()->Visible());
  EXPECT_FLOAT_EQ(Env->TexturedLensFlare()->Placement.SecMulY[2], 3);
  EXPECT_FLOAT_EQ(Env->TexturedLensFlare()->Placement.SecMulX[5], 1.4f);
  EXPECT_EQ(Env->TexturedLensFlare()->InterpTime, 300);

  Env->LensFlare()->SetElements(TFlareElements(1u << feRays | 1u << feGlow));
  Env->LensFlare()->RaysGradient()->FromColor()->SetRGBA(0.5f, 0.25f, 0, 1);
  Env->TexturedLensFlare()->Placement.RingMulX = 2;
  Env->SetLensFlareTextured(true);
  TStringStream Text;
  Env->SaveLensFlareToTextStream(&Text);
  TQVRScene Other(nullptr);
  auto* Copy = Other.ObjectRoot()->AddNewChild<TXEnvironment>();
  Text.SetPosition(0);
  ASSERT_TRUE(Copy->LoadLensFlareFromTextStream(&Text));
  EXPECT_EQ(Copy->LensFlare()->Elements(), Env->LensFlare()->Elements());
  EXPECT_FLOAT_EQ(Copy->LensFlare()->RaysGradient()->FromColor()->Color().Y, 0.25f);
  EXPECT_FLOAT_EQ(Copy->TexturedLensFlare()->Placement.RingMulX, 2);
  EXPECT_TRUE(Copy->LensFlareTextured());
}

TEST_F(TFlareTest, TheMoonFileHasItsOwnDefaults)
{
  TStringStream Bare("section.begin\n   size = 20\nsection.end\n");
  ASSERT_TRUE(Env->LoadMoonFromTextStream(&Bare));
  EXPECT_EQ(Env->Moon()->Size(), 20);
  EXPECT_EQ(Env->Moon()->NumSecs(), 50) << "not the lens flare file's 4";
  EXPECT_EQ(Env->Moon()->Seed(), 50);
  EXPECT_TRUE(Env->Moon()->Visible());
  TStringStream Text;
  Env->SaveMoonToTextStream(&Text);
  EXPECT_NE(Text.DataString().find("imgsecondaries"), String::npos);
}

TEST_F(TFlareTest, TheRecordsKeepTheirSizesAndElementBytesOnlyAdd)
{
  Env->LensFlare()->SetSize(33);
  // Only the ring bit is set, so the record's rays byte is 0.
  Env->LensFlare()->SetElements(TFlareElements(1u << feRing));
  Env->LensFlare()->GlowGradient()->ToColor()->SetRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  Env->TexturedLensFlare()->Placement.SecScaleY[4] = 7;
  Env->TexturedLensFlare()->InterpTime = 123;
  Env->Moon()->SetNumSecs(3);
  const String Record = FlareRecord(*Env);
  ASSERT_EQ(Record.size(), size_t(TXEnvironment::LensFlareRecordSize + TXEnvironment::MoonRecordSize));

  TQVRScene Other(nullptr);
  auto* Copy = Other.ObjectRoot()->AddNewChild<TXEnvironment>();
  // Rays are on in the copy but not in the record. Reading adds ring to rays, so the mask must be
  // set back to ring alone before the two records can match.
  Copy->LensFlare()->SetElements(TFlareElements(1u << feRays));
  TStringStream In(Record);
  Copy->ReadLensFlareFromStream(&In);
  Copy->ReadMoonFromStream(&In);
  EXPECT_TRUE(HasFlareElement(Copy->LensFlare()->Elements(), feRays)) << "a 0 byte removes nothing";
  EXPECT_TRUE(HasFlareElement(Copy->LensFlare()->Elements(), feRing));
  Copy->LensFlare()->SetElements(TFlareElements(1u << feRing));
  EXPECT_EQ(FlareRecord(*Copy), Record);
  EXPECT_EQ(Copy->TexturedLensFlare()->InterpTime, 123);
  EXPECT_EQ(Copy->Moon()->NumSecs(), 3);

  // A short record changes nothing and fails.
  Copy->LensFlare()->SetSize(9);
  // 200 bytes end inside the flare record. The size staying 9 instead of becoming 33 shows that
  // nothing is applied before the whole record has been read.
  TStringStream Short(Record.substr(0, 200));
  EXPECT_THROW(Copy->ReadLensFlareFromStream(&Short), EReadError);
  EXPECT_EQ(Copy->LensFlare()->Size(), 9);
}

TEST_F(TFlareTest, TheEnvironmentRecordTakesTheNamedLensFlareFileWhenItExists)
{
  TTempFolder Dir;
  // The program folder is process-wide, so the old one is kept and put back at the end.
  const String Program = NativeProgramFolder();
  SetNativeProgramFolder(Dir.Str());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(Dir.Str() + "/sun.cfg") << "section.begin\n   size = 88\n   lensflaretextured = False\nsection.end\n";
  ASSERT_TRUE(Env->LoadLensFlareFromFile(".\\sun.cfg"));
  EXPECT_EQ(Env->LensFlareFileName(), ".\\sun.cfg");
  // The record now says 12 and the file says 88, so the size after a load tells which of them won.
  Env->LensFlare()->SetSize(12);
  TStringStream Saved;
  Env->SaveToStream(&Saved);

  TQVRScene Other(nullptr);
  auto* Copy = Other.ObjectRoot()->AddNewChild<TXEnvironment>();
  Saved.SetPosition(0);
  Copy->LoadFromStream(&Saved);
  EXPECT_EQ(Copy->LensFlare()->Size(), 88) << "the file replaces the record's settings";
  std::filesystem::remove(Dir.Path() / "sun.cfg");
  Saved.SetPosition(0);
  Copy->LoadFromStream(&Saved);
  EXPECT_EQ(Copy->LensFlare()->Size(), 12) << "without the file the record holds";
  // Names outside the program folder are not read.
  EXPECT_FALSE(Copy->LoadLensFlareFromFile("/etc/passwd"));
  EXPECT_FALSE(Copy->LoadMoonFromFile("..\\moon.cfg"));
  SetNativeProgramFolder(Program);
}
