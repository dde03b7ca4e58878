/*
 * Runs TXSoundManager on its own output object: first what it answers while that output is active,
 * after it is switched off and after another interface is chosen, then how a configuration file
 * sets the output's factors and fills its sound group table. The first test needs a working sound
 * output and skips itself without one. The second makes no check on activation and reads the
 * results through the output.
 */
#include "game/environment/sound_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/paths.h"
#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/sound/sound_manager.h"
#include "test_support.h"

TEST(TXSoundManager, ActivatesItsOutputAndAnswersDefaultsWithoutOne)
{
  {
    TXSoundManager Manager;
    if (!Manager.GetActive())
      GTEST_SKIP() << "no sound output here: " << Manager.Output()->ActivationError();
    EXPECT_EQ(Manager.GetActiveManager(), Manager.Output());
    EXPECT_EQ(Manager.GetSoundManagerInterface(), smiMOD);
    EXPECT_EQ(Manager.GetMaxChannels(), 32);
    EXPECT_EQ(Manager.GetMasterVolume(), 1.0f);
    TQVRBaseSceneObject Ear(nullptr);
    Manager.SetListener(&Ear);
    EXPECT_EQ(Manager.Listener(), &Ear);
    Manager.SetActive(false);
    EXPECT_EQ(Manager.GetActiveManager(), nullptr);
    EXPECT_EQ(Manager.GetSoundManagerInterface(), smiNone);
    EXPECT_EQ(Manager.GetMaxChannels(), 8);
    EXPECT_EQ(Manager.GetMasterVolume(), 0.0f);
    EXPECT_EQ(Manager.Listener(), nullptr) << "no active manager, no listener";
    // Choosing an interface activates the manager again. The listener set before the switch-off
    // comes back with it, so it is kept while Listener() answers null.
    Manager.SetSoundManagerInterface(smiOPENAL);
    EXPECT_TRUE(Manager.GetActive());
    EXPECT_EQ(Manager.Listener(), &Ear);
    // Ear is declared after Manager and dies before it, so it is detached here while it still
    // exists.
    Manager.SetListener(nullptr);
  }
  EXPECT_EQ(GetActiveSoundManager(), nullptr);
}

TEST(TXSoundManager, ReadsItsConfigurationAndRefusesAGroupBeyondTheTable)
{
  TTempFolder T;
  const std::string File = (T.Path() / "sound.cfg").string();
  // The unnamed stream closes at the end of this statement, so the whole text is on disk before
  // LoadConfig opens the file.
  std::ofstream(File, std::ios::binary)
    << "section.begin\r\n   HeightFactor = 2\r\n   groups : struct.begin\r\n"
       "      3 : struct.begin\r\n         enabled = True\r\n         power = 0.5\r\n      struct.end\r\n"
       "      2000000000 : struct.begin\r\n         enabled = True\r\n      struct.end\r\n"
       "      x : struct.begin\r\n         power = 4\r\n      struct.end\r\n"
       "   struct.end\r\nsection.end\r\n";
  TXSoundManager Manager;
  Manager.LoadConfig(NativeToEngineName(File));
  const TQVRSMFMOD* Output = Manager.Output();
  EXPECT_EQ(Output->HeightFactor(), 2.0f);
  EXPECT_EQ(Output->ScaleFactor(), 1.0f);              // missing: kept
  // The highest accepted number is 3, which makes 4 entries, 0 to 3. The group numbered 2000000000
  // must not grow the table.
  ASSERT_EQ(Output->SoundGroupCount(), 4);
  EXPECT_TRUE(Output->SoundGroup(3).Enabled);
  EXPECT_EQ(Output->SoundGroup(3).Power, 0.5f);
  EXPECT_EQ(Output->SoundGroup(0).Power, 4.0f);        // a name that is not a number counts as 0
  Manager.LoadConfig(NativeToEngineName((T.Path() / "absent.cfg").string()));
  EXPECT_EQ(Output->HeightFactor(), 2.0f);
  // A section without the height factor sets it to 0; a missing scale factor keeps the scale.
  std::ofstream(File, std::ios::binary) << "section.begin\r\n   ScaleFactor = 3\r\nsection.end\r\n";
  Manager.LoadConfig(NativeToEngineName(File));
  EXPECT_EQ(Output->HeightFactor(), 0.0f);
  EXPECT_EQ(Output->ScaleFactor(), 3.0f);
}
