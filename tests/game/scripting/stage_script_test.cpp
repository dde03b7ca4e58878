// stage_script_test.cpp - what the Camera, Environment and Sound units do that their scripts cannot
// read back: a track flown to its last point, the camera's elastic switch, the water field's
// rectangle, the loop mode a thread gives its emitter, and a sample a script requested.
#include <gtest/gtest.h>

#include "game/environment/ambient_threads.h"
#include "game/project/camera_track.h"
#include "game/project/map.h"
#include "game/environment/sound_library.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/project/water_fields.h"
#include "qvrbase/sound/sound_manager.h"
#include "qvrbase/sound/sound_samples.h"
#include "script_world_fixture.h"

namespace {

TVector3f Affine(const TQVRCoordinates* ACoordinates) { return {ACoordinates->X(), ACoordinates->Y(), ACoordinates->Z()}; }

// The tolerance holds for each axis by itself, not for the distance between the two points.
void ExpectNear(const TVector3f& AActual, const TVector3f& AExpected, Single ATolerance)
{
  EXPECT_NEAR(AActual.X, AExpected.X, ATolerance);
  EXPECT_NEAR(AActual.Y, AExpected.Y, ATolerance);
  EXPECT_NEAR(AActual.Z, AExpected.Z, ATolerance);
}

} // namespace

TEST(StageScripts, AThreePointTrackFliesPointByPointToItsLastPointAndSettlesThere)
{
  // Each point gives the target's place first and the eye's second. The target goes (0, 0, 0) to
  // (6, 0, 8) to (6, 0, -2), two legs of 10 units each, while the eye ends at (-10, 5, 0).
  World().Run("CameraTrackListClear(); AddCameraTrack();"
              "AddCameraTrackPoint('defname', 0, 0, 0, 0, 12, 6);"
              "AddCameraTrackPoint('defname', 6, 0, 8, -6, 8, 6);"
              "AddCameraTrackPoint('defname', 6, 0, -2, -10, 5, 0);"
              // Index 3 is the count: nothing is inserted.
              "InsertCameraTrackPoint('defname', 3, 1, 1, 1, 1, 1, 1);"
              "SetCameraTrackSmooth('defname', False);"
              "SetCameraTrackMovementMode('defname', 'mmDoTrackOnce');"
              "SetCameraCurrentTrackIndex(0); SetCameraTrackListEnable(True);");
  const TXCameraTrack* Track = World().Project().Map()->CameraTrackList()->GetTrack(0);
  ASSERT_NE(Track, nullptr);
  EXPECT_EQ(Track->PointCount(), 3);
  Integer Frames = 0;
  // Two seconds of flight in steps of 0.05 make 40 frames. The bounds of 38 and 60 leave room for
  // the start and for settling, yet would catch a skipped leg, which takes about 20 frames off.
  World().PlayUntilAtRest(600, 0.05, {}, &Frames);
  // 20 units of target path at 10 units a second, the first point where the camera stands.
  EXPECT_GE(Frames, 38);
  EXPECT_LT(Frames, 60);
  // The script set mmDoTrackOnce, so mmNone here shows that the track switched itself off at its
  // last point.
  EXPECT_EQ(Track->MovementMode(), mmNone);
  const TXCamera* Camera = World().Project().Camera();
  // The target is placed on its last point; the eye's leg writes where it stood at the start of
  // each step, so it ends within the last frame's step (a twentieth of the last leg) of its point.
  ExpectNear(Affine(Camera->TargetObject()->Position()), {6, 0, -2}, 1e-3f);
  // The eye's last leg runs from (-6, 8, 6) to (-10, 5, 0). A twentieth of it is 0.2, 0.15 and 0.3
  // along the axes, which is why 0.35 is enough for each of them.
  ExpectNear(Affine(Camera->Position()), {-10, 5, 0}, 0.35f);
  // The world is shared by the tests of this program, so the track must not stay behind for the
  // next one.
  World().Run("CameraTrackListClear();");
}

TEST(StageScripts, ZeroTimesAndAnglesLeaveTheTrackAndTheCameraAsTheyWere)
{
  // The steps get values of their own before the times are set to 0. A time of 0 that was worked
  // into a step would replace 2.5 or 1.5.
  World().Run("CameraTrackListClear(); AddCameraTrack();"
              "AddCameraTrackPoint('defname', 0, 0, 0, 0, 12, 6); AddCameraTrackPoint('defname', 9, 0, 0, 0, 12, 6);"
              "SetCameraTrackSmoothMoveStep('defname', 2.5); SetCameraTrackSmoothLocalMoveStep('defname', 1.5);"
              "SetCameraTrackSmoothMoveTime('defname', 0); SetCameraTrackSmoothLocalMoveTime('defname', 0);");
  const TXCameraTrack* Track = World().Project().Map()->CameraTrackList()->GetTrack(0);
  ASSERT_NE(Track, nullptr);
  EXPECT_EQ(Track->SmoothMoveStep, 2.5f);
  EXPECT_EQ(Track->SmoothLocalMoveStep, 1.5f);
  TXCamera* Camera = World().Project().Camera();
  // The camera belongs to the shared world, so its limits are kept here and given back at the end
  // of the test.
  const TXCameraRestrictInfo Was = Camera->RestrictInfo();
  const Single Height = Camera->WantedEyeOffset.Y;
  World().Run("SetCameraRestrictInfo(-20, 20, -16, 16, 0.5, 8, 1, 0, 0); SetCameraElasticTargetDistance(5);"
              "SetCameraElasticTargetAngle(1);");
  EXPECT_EQ(Camera->WantedEyeOffset.Y, Height);
  // The expected value is worked out from the camera's own X and Z, leaving out its height. It is
  // not simply the 5 that the script passed in.
  EXPECT_NEAR(Camera->GetElasticTargetDistance(), std::hypot(Camera->Position()->X(), Camera->Position()->Z()), 1e-4f);
  Camera->SetRestrictInfo(Was);
  World().Run("CameraTrackListClear();");
}

TEST(StageScripts, TheRtsControlModeSwitchesTheElasticCameraOnAndScenarioModeOff)
{
  const TXCamera* Camera = World().Project().Camera();
  // Written in lower case on purpose: together with the spelling at the end of the test it shows
  // that the mode's name is matched without regard to case.
  World().Run("SetCameraControlMode('ccmrts');");
  EXPECT_TRUE(Camera->AllowElasticMode());
  EXPECT_FALSE(Camera->ScenarioMode);
  World().Run("SetCameraControlMode('free');");
  EXPECT_FALSE(Camera->AllowElasticMode());
  EXPECT_TRUE(Camera->ScenarioMode);
  // Leaves the shared camera in the RTS mode for the tests that run after this one.
  World().Run("SetCameraControlMode('ccmRTS');");
}

TEST(StageScripts, AWaterFieldLiesOverItsTwoCornersAndTheCountIsNoPosition)
{
  const TXWaterFields* Fields = World().Project().Map()->WaterFields();
  const Integer Was = Fields->GetCount();
  // The corners (10, 20) and (4, 8) come with the larger one first, and must still give a width of
  // 6, a height of 12 and the centre (7, 14). I + 1 equals the count, so the two calls that use it
  // must change neither the lake's rectangle nor its name.
  World().Run("var I: Integer; I := WaterFieldAdd('lake', 10, 20, 4, 8, 0.5);"
              "WaterFieldSetCoord(I + 1, 0, 0, 30, 30, 3); WaterFieldSetName(I + 1, 'moat');");
  ASSERT_EQ(Fields->GetCount(), Was + 1);
  const TXWaterField* Lake = Fields->GetItem(Was);
  EXPECT_EQ(Lake->Name, "lake");
  EXPECT_FLOAT_EQ(Lake->Width, 6);
  EXPECT_FLOAT_EQ(Lake->Height, 12);
  EXPECT_FLOAT_EQ(Lake->X(), 7);
  EXPECT_FLOAT_EQ(Lake->Z(), 14);
  EXPECT_FLOAT_EQ(Lake->OffsetY, 0.5f);
  // The corners (0, 0) and (-2, 4) give a width of 2 and the centre (-1, 2). The field is changed
  // in place, so the Lake pointer taken above still shows the new values.
  World().Run("WaterFieldSetCoord(WaterFieldGetIndexByName('lake'), 0, 0, -2, 4, 1);");
  EXPECT_FLOAT_EQ(Lake->Width, 2);
  EXPECT_FLOAT_EQ(Lake->X(), -1);
  EXPECT_FLOAT_EQ(Lake->Z(), 2);
  // Lake dangles after this; only the count may be read from here on.
  World().Run("WaterFieldDelete(WaterFieldGetIndexByName('lake'));");
  EXPECT_EQ(Fields->GetCount(), Was);
}

TEST(StageScripts, AThreadStartedTwiceKeepsItsDelayAndASingleSoundLoopsInTheEmitter)
{
  World().Run("var T: Integer; T := SndGetOrCreateAmbientThread('Gusts');"
              "SetSndAmbientThreadSoundDelay(2, AddSndAmbientThreadSound('wind', T));"
              "SetSndAmbientThreadSetPlaying(True, T);");
  // The script made the thread as 'Gusts'; finding it as "gusts" shows that the lookup ignores
  // case.
  TXAmbientThreadItem* Thread = World().Project().Map()->AmbientSound()->FindThreadByName("gusts");
  ASSERT_NE(Thread, nullptr);
  const TXSoundItem* Current = Thread->ActiveSound();
  EXPECT_DOUBLE_EQ(Thread->PendingDelay(), 2);
  // Starting a thread that already plays must not choose a sound again or begin the delay anew, so
  // both the active sound and the 2 seconds stay as they were.
  World().Run("SetSndAmbientThreadSetPlaying(True, GetSndAmbientThreadHandleByName('Gusts'));");
  EXPECT_EQ(Thread->ActiveSound(), Current);
  EXPECT_DOUBLE_EQ(Thread->PendingDelay(), 2);
  // The thread is stopped and the sound's delay cleared before looping is switched on. With one
  // sound and no delay the emitter itself can do the looping, seen as a loop count of 2.
  World().Run("var T: Integer; T := GetSndAmbientThreadHandleByName('Gusts'); SetSndAmbientThreadSetPlaying(False, T);"
              "SetSndAmbientThreadSoundDelay(0, GetSndAmbientThreadSoundHandleByIndex(0, T)); SetSndAmbientThreadLoop(True, T);");
  ASSERT_NE(Thread->Emitter(), nullptr);
  EXPECT_EQ(Thread->Emitter()->Source()->NbLoops(), 2);
  // With a second sound in the thread the same loop call must give the emitter a count of 1, as it
  // would otherwise stay on one sound.
  World().Run("var T: Integer; T := GetSndAmbientThreadHandleByName('Gusts'); AddSndAmbientThreadSound('birds', T);"
              "SetSndAmbientThreadLoop(True, T);");
  EXPECT_EQ(Thread->Emitter()->Source()->NbLoops(), 1);
}

TEST(StageScripts, ARequestedSourceIsMarkedForTheNextLoadAndTheAnswerIsFalse)
{
  TXSoundLibrary* Ambient = World().Project().Resource()->SoundLibraryCollection()->FindLibraryByName("Ambient");
  ASSERT_NE(Ambient, nullptr);
  TQVRSoundSample* Wind = Ambient->Samples()->FindSampleByName("wind");
  ASSERT_NE(Wind, nullptr);
  // The mark is cleared first because the shared world may already have requested this sample.
  // Only then does the last check show that the script's call set it.
  Wind->SetRequested(false);
  // The answer False does not mean that nothing happened: the call still marks the sample. The
  // changed case of both names shows that they are matched without regard to it.
  EXPECT_EQ(World().Run("Log(BoolToStr(SoundManagerRequestSource('ambient', 'WIND')));"), std::vector<String>{"False"});
  EXPECT_TRUE(Wind->Requested());
}
