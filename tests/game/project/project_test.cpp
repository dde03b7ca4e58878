/*
 * Starts whole projects through the fixture and checks what a start, a save, a clear or a change
 * of mode leaves behind. The tests call Start(), some after first rewriting a project, resource or
 * per-user file, then look at the project's parts and at the files on disk. State flows from the
 * project file to the resource configuration, on to the user profile and from there into the
 * render, sound and terrain settings. Tests that run time call the cadencer or its OnProgress by
 * hand, so their steps are fixed numbers. A project file or per-user copy must therefore be in
 * place before Start().
 */
#include <algorithm>

#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_manager.h"
#include "game/environment/sound_volumes.h"
#include "game/gui/buttons.h"
#include "game/gui/font_collection.h"
#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/lan/record_manager.h"
#include "game/objects/races.h"
#include "game/objects/triggers.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/scene/camera_list.h"
#include "game/project/map.h"
#include "game/project/resource.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/project/user_profile.h"
#include "game/objects/races.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/overlays.h"
#include "game/render/render_objects.h"
#include "game/render/water_types.h"
#include "game/script_host/dm_script.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "project_fixture.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/streams.h"

namespace {

// Counts the load report's entries in one state, so a test can ask for no missing or unreadable
// files and for a minimum of loaded ones without naming each file.
Integer ProjectTestCount(const TXResource& AResource, TXResourceLoadState AState)
{
  const auto& R = AResource.LoadReport();
  return Integer(std::count_if(R.begin(), R.end(), [&](const TXResourceLoad& L) { return L.State == AState; }));
}

} // namespace

TEST_F(TProjectTest, StartsHeadlessOnTheSampleProjectAndMakesPlayer0FromTheDescriptor)
{
  const auto Project = Start();
  // The first project alive registers itself as GlobalProject; the test after this one covers a
  // second project and the destruction of both.
  EXPECT_EQ(GlobalProject, Project.get());
  EXPECT_EQ(Project->FileNameProject(), cProjectFileName);
  EXPECT_EQ(Project->ProjectName(), "Tervane Sample");
  EXPECT_EQ(Project->ProjectBuildVersion(), "1.0");
  EXPECT_EQ(Project->RecordManager()->ProjectBuildVersion(), "1.0");
  EXPECT_EQ(Project->StartMapFile(), ".\\data\\maps\\start.map");
  // The clock already runs although no mode has been chosen: pmNone does not mean a stopped
  // cadencer.
  EXPECT_EQ(Project->Mode(), pmNone);
  EXPECT_TRUE(Project->Cadencer()->Enabled());
  // The comparison is exact, so adding, dropping or moving a part in the construction sequence
  // fails here and this list has to change with it.
  EXPECT_EQ(Project->ConstructionOrder(),
            (std::vector<String>{"SnapShotBitmap", "UserProfile", "Viewer", "Render", "Map", "Resource", "Players",
                                 "EditManager", "GameManager", "RecordManager", "Cadencer", "WallConstructor",
                                 "SoundManager", "MapGen", "DecalSetManager", "GlobalMapGen", "PickList"}));
  // The cast turns the project's camera into the base pointer that the viewer holds, so both sides
  // compare as the same type.
  EXPECT_EQ(Project->Viewer()->Camera(), static_cast<TQVRCamera*>(Project->Camera()));
  EXPECT_EQ(GetDMScript()->Project(), Project.get());

  const TXResource* Resource = Project->Resource();
  // FileName() is the project's own resource file and SourceFileName() the file actually read.
  // They agree here because the project's own file was the one read; with a per-user copy in use
  // they differ.
  EXPECT_EQ(Resource->FileName(), ".\\data\\resources\\resource.cfg");
  EXPECT_EQ(Resource->SourceFileName(), ".\\data\\resources\\resource.cfg");
  EXPECT_EQ(ProjectTestCount(*Resource, rlsMissing), 0);
  EXPECT_EQ(ProjectTestCount(*Resource, rlsUnreadable), 0);
  // A lower bound rather than an exact count, so the sample project may gain resources without
  // breaking the test. The two checks above do the strict part: nothing may be missing or
  // unreadable.
  EXPECT_GE(ProjectTestCount(*Resource, rlsLoaded), 15);
  EXPECT_GT(Resource->TerrainSetLibrary()->Count(), 0);
  EXPECT_FALSE(Resource->LocaleTable()->GetValue("CORE.APP.TITLE").empty());
  EXPECT_EQ(Resource->LocaleTable()->FileName(), ".\\data\\locale\\english.lng");
  EXPECT_EQ(Project->Map()->SeasonSet(), Resource->SeasonSetLibrary()->GetCurrent());
  EXPECT_EQ(Project->Terrain()->HeightField()->GetSeasonSet(), Project->Map()->SeasonSet());   // the terrain shows it
  // 0.5 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(Project->SoundManager()->GetHeightFactor(), 0.5f);
  EXPECT_GT(Resource->FontCollection()->Count(), 0);
  EXPECT_EQ(Project->GuiBaseControl()->FontCollection(), Resource->FontCollection());

  EXPECT_EQ(Project->UserProfile()->Name(), "player0");
  TQVRParserEx Profile;
  // The profile is read back from disk, not from the project, which shows that the start itself
  // wrote it.
  const TQVRParserStruct* P = TProjectFolder::Load(Profile, FFolder.Profiles() / "player0" / "profile.cfg");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetValue("Engine.TextureFilteringQuality"), "tfIsotropic");
  EXPECT_EQ(P->GetValue("Engine.ShaderType"), "stSM20");
  EXPECT_EQ(P->GetValue("Engine.Gamma"), "1");                       // the dialog's own key stays
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Width"), "1024");
  EXPECT_EQ(P->GetValue("Variables.ScrollSpeed"), "5");
  // The value from the profile must also have reached the render tree: stSM20 in the file is the
  // level the light shader reports.
  EXPECT_EQ(Project->RenderTree()->LightShader()->ShaderLevel(), stSM20);
  EXPECT_TRUE(Project->RenderTree()->HorizonRender()->Enabled());
}

TEST_F(TProjectTest, GlobalProjectStaysTheFirstProject)
{
  auto First = Start();
  auto Second = Start();
  // A second project must not take over the global pointer, and its destruction must not clear it.
  // Only the end of the first project sets it to null.
  EXPECT_EQ(GlobalProject, First.get());
  Second.reset();
  EXPECT_EQ(GlobalProject, First.get());
  First.reset();
  EXPECT_EQ(GlobalProject, nullptr);
}

TEST_F(TProjectTest, AMissingProjectFileLeavesTheDefaultsAndKeepsItsName)
{
  const auto Project = Start(".\\data\\projects\\absent.prj");
  EXPECT_EQ(Project->FileNameProject(), ".\\data\\projects\\absent.prj");
  // With no file to read, the version stays at its default "0.0" and no resource configuration is
  // loaded, yet the project is still constructed and its clock runs.
  EXPECT_EQ(Project->ProjectBuildVersion(), "0.0");
  EXPECT_TRUE(Project->Resource()->FileName().empty());
  EXPECT_TRUE(Project->Resource()->LoadReport().empty());
  EXPECT_EQ(Project->UserProfile()->Name(), "player0");
  EXPECT_TRUE(Project->Cadencer()->Enabled());
  // The profile has its name, but nothing was written for it: a start without a project file
  // leaves no profiles folder behind.
  EXPECT_FALSE(std::filesystem::exists(FFolder.Profiles()));
}

TEST_F(TProjectTest, ADocumentThatDoesNotParseLeavesTheProjectCleared)
{
  // The text opens a section and a struct and closes neither, so the parser has to reject the
  // document as a whole.
  TProjectFolder::Write(ProjectFile(), "section.begin\r\n   a : struct.begin\r\n");
  const auto Project = Start();
  EXPECT_TRUE(Project->ProjectName().empty());
  EXPECT_TRUE(Project->Resource()->LoadReport().empty());
  // The sleep length of a cleared project is -1, which is distinct from a FrameSleepTime of 0
  // given in the file.
  EXPECT_EQ(Project->Cadencer()->SleepLength(), -1);
}

TEST_F(TProjectTest, SavedUserSettingsAreTheResourceConfigurationTheNextStartReadsFirst)
{
  {
    // The inner scope ends the first project before its saved copy is edited and before the next
    // start, so the second project can get its state only from the files.
    const auto Project = Start();
    ASSERT_TRUE(Project->UserProfile()->LoadProfile("Anna"));
    // Writes the per-user resource.cfg that the rest of the test reads, edits and starts from.
    Project->SaveUserSettings();
  }
  const std::filesystem::path Copy = FFolder.Save() / "resource.cfg";
  TQVRParserEx Saved;
  const TQVRParserStruct* S = TProjectFolder::Load(Saved, Copy);
  ASSERT_NE(S, nullptr);
  // The saved section holds one item per resource key in key order, so the count is rkCount and
  // the last key sits at rkCount - 1.
  EXPECT_EQ(S->Count(), Integer(rkCount));
  EXPECT_EQ(S->Items(0)->Name(), "Name");
  EXPECT_EQ(S->Items(rkCount - 1)->Name(), "PHDRShaderLibFileName");
  EXPECT_EQ(S->GetValue("ProfileName"), "Anna");
  EXPECT_EQ(S->GetValue("LocaleTableFileName"), ".\\data\\locale\\english.lng");
  EXPECT_EQ(S->GetValue("PatternRootExt"), ".pattern");

  // Only the copy changes and the project's own file still names english.lng, so finding the
  // Russian table after the start proves that the copy was read.
  FFolder.SetKey(Copy, "LocaleTableFileName", ".\\data\\locale\\russian.lng");
  const auto Project = Start();
  const TXResource* Resource = Project->Resource();
  // The source is now the copy, while FileName() goes on naming the project's own file.
  EXPECT_EQ(Resource->SourceFileName(), PerUserFileName("resource.cfg"));
  EXPECT_EQ(Resource->FileName(), ".\\data\\resources\\resource.cfg");
  EXPECT_EQ(Resource->LocaleTable()->FileName(), ".\\data\\locale\\russian.lng");
  // The profile name travels through the copy's ProfileName key, so the second start opens Anna
  // instead of player0.
  EXPECT_EQ(Project->UserProfile()->Name(), "Anna");
  EXPECT_TRUE(std::filesystem::exists(FFolder.Profiles() / "Anna" / "profile.cfg"));
}

TEST_F(TProjectTest, SavingToTheGameRootWritesTheProjectsOwnResourceFile)
{
  FFolder.SetKey(ProjectFile(), "SaveToGameRoot", "True");
  const auto Project = Start();
  EXPECT_TRUE(Project->SaveToGameRoot());
  // With SaveToGameRoot set, the user's resource file is the project's own file, so the save below
  // overwrites that file instead of making a per-user copy.
  EXPECT_EQ(Project->UserResourceFileName(), ".\\data\\resources\\resource.cfg");
  ASSERT_TRUE(Project->UserProfile()->RenameProfile("Boris"));
  Project->SaveUserSettings();
  TQVRParserEx Saved;
  const TQVRParserStruct* S = TProjectFolder::Load(Saved, ResourceFile());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("ProfileName"), "Boris");
  EXPECT_TRUE(std::filesystem::exists(FFolder.Program() / "data" / "profiles" / "Boris" / "profile.cfg"));
  // The save must go to one place only: nothing may appear in the per-user folder as well.
  EXPECT_FALSE(std::filesystem::exists(FFolder.Save() / "resource.cfg"));
}

TEST_F(TProjectTest, AMapsResourceBlockKeepsItsNamesApartFromTheProjects)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  TXResource Other(nullptr);
  // These values differ from the project's own, so a name that leaked from the block into the
  // project's fields would show in the checks on DirPath() and FileName().
  Other.SetValue(rkName, "Elsewhere");
  Other.SetValue(rkDirPath, "..\\..\\");
  Other.SetFileName("\\etc\\tervane.cfg");
  TStringStream Block;
  Other.WriteToStream(&Block);
  // The stream stands behind the written block, so it has to be rewound before the same block can
  // be read.
  Block.SetPosition(0);
  Resource->ReadFromStream(&Block);
  EXPECT_EQ(Resource->MapName(), "Elsewhere");
  EXPECT_EQ(Resource->MapDirPath(), "..\\..\\");
  EXPECT_EQ(Resource->MapFileName(), "\\etc\\tervane.cfg");
  // Reading the block fills only the Map... names. The project's directory and file name must
  // survive, since later loads and saves go by them.
  EXPECT_EQ(Resource->DirPath(), ".\\data\\");
  EXPECT_EQ(Resource->FileName(), ".\\data\\resources\\resource.cfg");
  Project->SaveUserSettings();
  // The save still lands in the per-user copy after a map's block has been read.
  EXPECT_TRUE(std::filesystem::exists(FFolder.Save() / "resource.cfg"));
}

TEST_F(TProjectTest, TheProjectFileWritesItsSixKeysAndTheGameNeverWritesIt)
{
  FFolder.SetKey(ProjectFile(), "FrameSleepTime", "0");
  const auto Project = Start();
  // A FrameSleepTime of 0 is a real value and has to arrive as 0, not be taken for a missing key,
  // which would leave -1.
  EXPECT_EQ(Project->Cadencer()->SleepLength(), 0);
  TStringStream Stream;
  Project->SaveProjectToStream(&Stream);
  TQVRParserEx Document;
  // The written text must parse again, since the checks below run on the parsed document and not
  // on the raw string.
  ASSERT_TRUE(Document.LoadFromText(Stream.DataString()));
  const TQVRParserStruct* S = Document.Section(0);
  ASSERT_NE(S, nullptr);
  std::vector<String> Keys;
  // Items() gives the section's top level, where the resource entry is called just "Resource". It
  // is renamed to its dotted path to match the expected list, and the lookup of
  // "Resource.LoadFromFile" below confirms that the inner key is there.
  for (Integer I = 0; I < S->Count(); ++I)
    Keys.push_back(S->Items(I)->Name() == "Resource" ? "Resource.LoadFromFile" : S->Items(I)->Name());
  EXPECT_EQ(Keys, (std::vector<String>{"BuildVersion", "ProjectName", "Resource.LoadFromFile", "StartMapFile",
                                       "FrameSleepTime", "SaveToGameRoot"}));
  EXPECT_EQ(S->GetValue("Resource.LoadFromFile"), ".\\data\\resources\\resource.cfg");
  EXPECT_EQ(S->GetValue("FrameSleepTime"), "0");

  // Under pkEngine the save to a file must return false and create nothing. The stream save above
  // came before the switch.
  SetProgramKind(pkEngine);
  EXPECT_FALSE(Project->SaveProjectToFile(".\\data\\projects\\written.prj"));
  EXPECT_FALSE(std::filesystem::exists(FFolder.Program() / "data" / "projects" / "written.prj"));
}

TEST_F(TProjectTest, EngineSettingsReadByNameWithTheirDefaultsAndWriteBack)
{
  const auto Project = Start();
  struct TNameCase
  {
    const char* AntiAliasing;
    TQVRAntiAliasing Expected;
  };
  // Names match whatever their case, so "AA4X" gives aa4x. A name that is not in the table, such
  // as "aa8x", and an empty one both fall back to aaDefault.
  const TNameCase Cases[] = {{"aa4x", aa4x}, {"AA4X", aa4x}, {"aa2xHQ", aa2xHQ}, {"aa8x", aaDefault}, {"", aaDefault}};
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.AntiAliasing);
    TQVRParserStruct Block;
    Block.SetValue("AntiAliasing", C.AntiAliasing);
    Project->ReadEngineSettings(&Block);
    EXPECT_EQ(Project->AntiAliasing(), C.Expected);
  }

  // Missing keys take the defaults of the table.
  TQVRParserStruct Empty;
  // A missing key resets its setting instead of leaving it alone: the horizon is enabled after a
  // start, as the first test shows, and is off after this empty block.
  Project->ReadEngineSettings(&Empty);
  TXRenderTree* Tree = Project->RenderTree();
  EXPECT_EQ(Tree->HDRType(), htNone);
  EXPECT_TRUE(Tree->DOFEnable());
  EXPECT_TRUE(Tree->ShadowEnable());
  EXPECT_EQ(Tree->ShadowMap()->ShadowMapResolution(), 1024);
  EXPECT_FALSE(Tree->HorizonRender()->Enabled());
  EXPECT_TRUE(Project->Resource()->PFXCollection()->Enabled());
  EXPECT_EQ(Project->Viewer()->VSyncMode(), vsmNoSync);

  // The switches and modes checked above get values that differ from their defaults (1024 becomes
  // 2048, for one), so a key that is not read cannot pass by accident.
  TQVRParserStruct Block;
  Block.SetValue("HDRType", "htPseudoHDR");
  Block.SetValue("DOFEnable", "False");
  Block.SetValue("AntiAliasing", "aa2x");
  Block.SetValue("VSyncMode", "vsmSync");
  Block.SetValue("TextureFilteringQuality", "tfAnisotropic8x");
  Block.SetValue("WaterReflection", "wrmUltra");
  Block.SetValue("ShadowMap", "2048");
  Block.SetValue("ShadowMapEnabled", "False");
  Block.SetValue("HorizonRenderEnabled", "True");
  Block.SetValue("ShaderType", "stSM30");
  Block.SetValue("CoverEnabled", "True");
  Block.SetValue("CoverPPLEnabled", "True");
  Block.SetValue("SelfShadowingTerrain", "True");
  Block.SetValue("PFX", "False");
  Block.SetValue("Sound.svgMusic", "0.25");
  // Deliberately out of range; it is left out of the key loop below because it does not come back
  // as written.
  Block.SetValue("Sound.svgVoice", "7");
  Block.SetValue("Sound.Master", "0.5");
  Project->ReadEngineSettings(&Block);
  EXPECT_EQ(Project->AntiAliasing(), aa2x);
  const TXHeightField* Field = Project->Terrain()->HeightField();
  EXPECT_TRUE(Field->CoverEnabled() && Field->CoverPPL() && Field->SelfShadowing());
  EXPECT_EQ(Project->Map()->WaterManager()->ReflectionMode(), wrmUltra);

  TQVRParserStruct Written;
  Project->WriteEngineSettings(&Written);
  EXPECT_NE(Written.FindKey("GameManager"), nullptr);
  // Sixteen of the seventeen keys set above must come back with the same text. The trace names the
  // key that fails.
  for (const char* Key : {"HDRType", "DOFEnable", "AntiAliasing", "VSyncMode", "TextureFilteringQuality",
                          "WaterReflection", "ShadowMap", "ShadowMapEnabled", "HorizonRenderEnabled", "ShaderType",
                          "CoverEnabled", "CoverPPLEnabled", "SelfShadowingTerrain", "PFX", "Sound.svgMusic",
                          "Sound.Master"}) {
    SCOPED_TRACE(Key);
    EXPECT_EQ(Written.GetValue(Key), Block.GetValue(Key));
  }
  // The clamp from 7 to 1 is the sound manager's work, so it can be checked only where one is
  // active.
  if (GetActiveSoundManager()) {
    EXPECT_EQ(Written.GetValue("Sound.svgVoice"), "1");   // clamped by the sound manager
  }
}

TEST_F(TProjectTest, AntialiasingWithPseudoHDRGoesToTheDirectSetting)
{
  const auto Project = Start();
  // The HDR type has to be set first, because it decides where SetAntiAliasing puts the value.
  Project->RenderTree()->SetHDRType(htPseudoHDR);
  Project->SetAntiAliasing(aa4x);
  EXPECT_EQ(Project->Viewer()->DirectAntiAliasing(), aa4x);
  // The project's getter still reports the viewer's ordinary setting, not the direct one that was
  // just written.
  EXPECT_EQ(Project->AntiAliasing(), Project->Viewer()->AntiAliasing());
}

TEST_F(TProjectTest, PauseKeepsAGroupThatWasPausedBeforeAndRunsTheOthersAgain)
{
  const auto Project = Start();
  TQVRSoundManager* Sound = GetActiveSoundManager();
  // Without an active sound manager there are no groups to pause; the skip leaves the test before
  // the pointer is used.
  if (!Sound)
    GTEST_SKIP() << "no sound output here";
  // Music is paused on its own before the project pauses. This is the state that the resume has to
  // give back.
  Sound->SetGroupPlayingMode(svgMusic, spmPause, true);
  Project->PauseProgress();
  EXPECT_FALSE(Project->Cadencer()->Enabled());
  for (const TQVRSoundVolumeGroup G : {svgMusic, svgAmbient, svgSFX, svgVoice, svgInterface})
    EXPECT_TRUE(Sound->GetGroupPlayingMode(G, spmPause));
  // If this second call noted the group states again, it would find all five paused and the resume
  // would leave them all silent. The stopped clock is what makes it do nothing.
  Project->PauseProgress();                                // the clock is off: nothing changes
  Project->ResumeProgress();
  EXPECT_TRUE(Project->Cadencer()->Enabled());
  EXPECT_TRUE(Sound->GetGroupPlayingMode(svgMusic, spmPause));
  for (const TQVRSoundVolumeGroup G : {svgAmbient, svgSFX, svgVoice, svgInterface})
    EXPECT_FALSE(Sound->GetGroupPlayingMode(G, spmPause));
  // Ambient is paused while the project runs. A resume without a matching pause must not release
  // it.
  Sound->SetGroupPlayingMode(svgAmbient, spmPause, true);
  Project->ResumeProgress();                               // no pause before: nothing changes
  EXPECT_TRUE(Sound->GetGroupPlayingMode(svgAmbient, spmPause));
}

TEST_F(TProjectTest, TheMapsAmbientThreadsAndSoundSpheresTakeTheNamedLibrariesAndRunOnTheFrameStep)
{
  const auto Project = Start();
  TXAmbientThreadCollection* Ambient = Project->Map()->AmbientSound();
  TXSoundVolumes* Spheres = Project->RenderTree()->SoundVolumes();
  ASSERT_NE(Ambient->SoundLibrary(), nullptr);
  ASSERT_NE(Spheres->SoundLibrary(), nullptr);
  EXPECT_EQ(Ambient->SoundLibrary()->NameLibrary(), "Ambient");
  EXPECT_EQ(Spheres->SoundLibrary()->NameLibrary(), "Volumes");
  EXPECT_EQ(Ambient->Listener(), Project->Camera());
  ASSERT_TRUE(Ambient->HasCameraHeight());
  // The ambient threads get their camera height from the camera's current height over the terrain.
  EXPECT_EQ(Ambient->CameraHeight(), Project->Camera()->CurrentTrnHeight());

  TXAmbientThreadItem* Birds = Ambient->AddThread("birds");
  Birds->Sounds()->AddSound("birds")->SetDelay(10);
  Birds->SetPlaying(true);
  TQVRCadencer* Clock = Project->Cadencer();
  // Calls the clock's handler directly with a step of 0.25 s, so the delay of 10 has to fall to 10
  // - 0.25 = 9.75 whatever the real time.
  Clock->OnProgress(Clock, 0.25, 1.0);
  EXPECT_DOUBLE_EQ(Birds->PendingDelay(), 9.75) << "the frame step runs the threads";

  Spheres->AddSoundVolume()->SetSoundName("forge");
  // Clearing the map empties both collections, although the sound volumes are reached through the
  // render tree and not through the map.
  Project->Map()->Clear();
  EXPECT_EQ(Ambient->GetThreadCount(), 0);
  EXPECT_EQ(Spheres->GetSoundVolumeCount(), 0);
  // Clearing the whole project goes further and also unhooks the libraries. The collections must
  // not keep pointers to libraries that go away with the resource.
  Project->Clear();
  EXPECT_EQ(Ambient->SoundLibrary(), nullptr) << "the libraries go with the resource's";
  EXPECT_EQ(Spheres->SoundLibrary(), nullptr);
}

TEST_F(TProjectTest, TheClockBracketsEveryProgressForTheRecordManager)
{
  const auto Project = Start();
  // In manual mode at 4 frames per second each Progress() is a step of 1/4 s, so two calls make
  // half a second and the result does not depend on the machine's speed.
  Project->Cadencer()->SetMode(cmManual);
  Project->Cadencer()->SetFPS(4);
  Project->Cadencer()->Progress();
  Project->Cadencer()->Progress();
  // The record clock runs in game seconds: the speed factor times each progress's quarter second.
  EXPECT_DOUBLE_EQ(Project->RecordManager()->Clock(), 2 * 0.25 * Project->DateTimeManager()->SpeedFactor());
  // The project's pause mode acts on the cadencer itself, and both sides must report it.
  Project->SetProgressPauseMode(true);
  EXPECT_TRUE(Project->Cadencer()->Paused());
  EXPECT_TRUE(Project->ProgressPauseMode());
}

TEST_F(TProjectTest, ANewMapTakesItsSizeAndTheTerrainHeightRunsAgainstTheSceneZ)
{
  const auto Project = Start();
  // A map is requested first so that the NeededMap() check below shows that NewMap() drops a
  // pending request.
  Project->RequestMap(".\\data\\maps\\x.map");
  Project->NewMap(8, 8, 0);
  EXPECT_EQ(Project->MapWidth(), 8);
  EXPECT_EQ(Project->MapHeight(), 8);
  EXPECT_FALSE(Project->NeededMap());
  EXPECT_NE(Project->FileGameMapVersion().find("QVRMap13.Map.Ver[0.0]"), String::npos);
  TXTerrainData* Data = Project->Terrain()->TerrainData();
  // Vertices count from the map's corner and map points from its middle, so half the size, 8 / 2 =
  // 4, is added on each axis: point (2, 1) is vertex (6, 5).
  Data->SetVertexHeight(4 + 2, 4 + 1, 3.0f);           // map point (2, 1)
  EXPECT_FLOAT_EQ(Project->Terrain()->GetHeightAt(2, 1), Data->GetGroundHeight(6, 5));
  // TerrainHeightAt takes the scene's z, which runs against the map's y, so (2, -1) has to find
  // the same vertex as map point (2, 1).
  EXPECT_FLOAT_EQ(Project->TerrainHeightAt(2, -1), Data->GetGroundHeight(6, 5));
  // A point far outside the 8 by 8 map gives height 0 instead of an error.
  EXPECT_FLOAT_EQ(Project->TerrainHeightAt(100, 0), 0.0f);
  // A size that the terrain cannot take is reported by an exception, not cut down to fit.
  EXPECT_THROW(Project->NewMap(2000, 8, 0), ETerrainData);
}

TEST_F(TProjectTest, LanSettingsOfTheProjectFileReachTheRecordManagerAndAreWrittenBack)
{
  // The file gives only a version and a Lan struct, so both values tested below on the record
  // manager can have come only from this text.
  TProjectFolder::Write(ProjectFile(), "section.begin\r\n   BuildVersion = 2.5\r\n   Lan : struct.begin\r\n"
                                       "      TcpPort = 41523\r\n      DiscoveryEnabled = False\r\n   struct.end\r\n"
                                       "section.end\r\n");
  const auto Project = Start();
  EXPECT_EQ(Project->RecordManager()->Settings().TcpPort, 41523);
  EXPECT_FALSE(Project->RecordManager()->Settings().DiscoveryEnabled);
  EXPECT_EQ(Project->RecordManager()->ProjectBuildVersion(), "2.5");
  TStringStream Stream;
  Project->SaveProjectToStream(&Stream);
  // The value must also survive the way back: saving the project writes the port into the text
  // again.
  EXPECT_NE(Stream.DataString().find("TcpPort = 41523"), std::string::npos);
}

TEST_F(TProjectTest, APerUserCopyThatDoesNotReadGivesWayToTheProjectsOwnFile)
{
  // The copy leaves its struct and section open. It exists but cannot be parsed, so the start has
  // to fall back to the project's file and still load the terrain sets.
  TProjectFolder::Write(FFolder.Save() / "resource.cfg", "section.begin\r\n   DirPath : struct.begin\r\n");
  const auto Project = Start();
  EXPECT_EQ(Project->Resource()->SourceFileName(), ".\\data\\resources\\resource.cfg");
  EXPECT_GT(Project->Resource()->TerrainSetLibrary()->Count(), 0);
}

// A copy as an older settings dialog wrote it: only the keys the dialog edits.
TEST_F(TProjectTest, APerUserCopyThatLacksKeysTakesThemFromTheProjectsFileAndSaysSoInOneLine)
{
  TProjectFolder::Write(FFolder.Save() / "resource.cfg",
                        "section.begin\r\n   Name = Tervane Sample\r\n   DirPath = .\\data\\\r\n"
                        "   LocaleTableFileName = .\\data\\locale\\russian.lng\r\n   ProfileName = player0\r\n"
                        "section.end\r\n");
  std::vector<String> Errors;
  // The sink keeps only error messages about missing keys, so other log output cannot upset the
  // count. SetDebugLogSink returns the sink that was in place, which is kept to be put back.
  const TDebugLogSink Saved = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.find("keys missing") != String::npos)
      Errors.push_back(AMessage);
  });
  const auto Project = Start();
  // The lambda refers to the local Errors vector, so the former sink must be back before this test
  // returns.
  SetDebugLogSink(Saved);
  const TXResource* Resource = Project->Resource();
  EXPECT_EQ(Resource->SourceFileName(), PerUserFileName("resource.cfg"));
  // A key that the copy does have wins over the project's file, while the races and buttons below
  // come from the file the copy does not name.
  EXPECT_EQ(Resource->LocaleTable()->FileName(), ".\\data\\locale\\russian.lng");
  EXPECT_NE(Resource->Races()->RaceByName("Kingdom"), nullptr);
  EXPECT_GT(Resource->ButtonCollection()->Count(), 0);
  const std::vector<String>& Taken = Resource->KeysFromOriginal();
  for (const char* Key : {"RacesFileName", "ButtonCollectionFileName", "EnvironmentFileName", "WaterLibraryFileName"})
    EXPECT_NE(std::find(Taken.begin(), Taken.end(), Key), Taken.end()) << Key;
  // Only keys absent from the copy may be listed as taken; this one was present.
  EXPECT_EQ(std::find(Taken.begin(), Taken.end(), "LocaleTableFileName"), Taken.end());
  // One message must cover all missing keys. The assertion also guards the Errors[0] accesses
  // below.
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("RacesFileName"), String::npos);
  EXPECT_NE(Errors[0].find(".\\data\\resources\\resource.cfg"), String::npos);
}

TEST_F(TProjectTest, ThePlayersStepInEditAndRunModeOnTheProjectsManagersClockAndRecordManager)
{
  const auto Project = Start();
  TQVRCadencer* Cadencer = Project->Cadencer();
  TXPlayers* Players = Project->Players();
  // The count is taken as a baseline, so the test does not depend on how many other parts
  // subscribe to the clock.
  const Integer Subscribers = Cadencer->SubscriberCount();
  TXPlayer* P = Players->AddPlayer();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->GetRaces(), Project->Resource()->Races());
  EXPECT_EQ(P->GetDateTimeManager(), Project->DateTimeManager());
  EXPECT_EQ(P->GetSpacePartition(), Project->RenderTree()->SpacePartition());
  EXPECT_EQ(Players->ScenarioList(), Project->ScenarioList());

  Project->SetMode(pmEdit);
  EXPECT_EQ(Cadencer->SubscriberCount(), Subscribers + 1);
  EXPECT_TRUE(Players->Enabled());
  EXPECT_EQ(P->ProjectMode(), pmEdit);
  Project->SetMode(pmRun);
  EXPECT_EQ(Cadencer->SubscriberCount(), Subscribers + 1) << "subscribed once";
  EXPECT_TRUE(Players->Services->IsLocalAuthority()) << "recording";
  // Playback takes the authority away from the local players: a replay supplies the commands, so
  // the players must not decide for themselves.
  Project->RecordManager()->SetMode(rmPlayback);
  EXPECT_FALSE(Players->Services->IsLocalAuthority()) << "a replay plays";

  // The frame step advances the game clock until the environment steps it.
  TXDateTimeManager* Clock = Project->DateTimeManager();
  const TDateTime Before = Clock->CurrentDateTime();
  Cadencer->OnProgress(Cadencer, 0.016, 1.0);
  // Date values count days, so the difference times 86400 is in seconds: a frame of 0.016 s moves
  // the game clock by 3 s.
  EXPECT_NEAR((Clock->CurrentDateTime() - Before) * 86400, 3, 1e-6);
  // Once a view drew, the environment steps it in the scene's step: a whole step moves it once.
  Project->Viewer()->Render();
  ASSERT_TRUE(Project->Environment()->StepsClock());
  const TDateTime Drawn = Clock->CurrentDateTime();
  // Runs the scene's step and then the frame step, as a whole step does. If both moved the clock,
  // the difference would be 6 s instead of 3.
  Project->RenderTree()->Scene()->Advance(0.016, 1.016);
  Cadencer->OnProgress(Cadencer, 0.016, 1.016);
  EXPECT_NEAR((Clock->CurrentDateTime() - Drawn) * 86400, 3, 1e-6);

  // The game manager holds a plain pointer to the player, so deleting the player must clear it or
  // it would dangle.
  Project->GameManager()->SetPlayer(P);
  Players->DeletePlayer(P);
  EXPECT_EQ(Project->GameManager()->Player(), nullptr) << "the game manager lets go first";
  Project->SetMode(pmNone);
  // Leaving for pmNone undoes the one subscription that pmEdit made, which brings the count back
  // to the baseline.
  EXPECT_EQ(Cadencer->SubscriberCount(), Subscribers);
  EXPECT_FALSE(Players->Enabled());
}

TEST_F(TProjectTest, ThePublishedPropertiesReadAndWriteTheProjectsStateAndLeadToItsObjects)
{
  auto Project = Start();
  const TMetaClass& M = *Project->ClassType();
  // Records a failure for an unknown name but still returns null. Callers test the pointer, so one
  // missing property does not stop the checks on the others.
  const auto Prop = [&](const char* AName) {
    const TPropInfo* P = M.FindProperty(AName);
    EXPECT_NE(P, nullptr) << AName;
    return P;
  };
  if (const TPropInfo* P = Prop("Mode")) {
    // Enumerated properties travel as Int64, and Names is indexed by that same ordinal, so
    // Names[2] has to be pmRun.
    P->Set(*Project, TPropValue(Int64(pmEdit)));
    EXPECT_EQ(Project->Mode(), pmEdit);
    EXPECT_EQ(P->Names[2], "pmRun");
  }
  if (const TPropInfo* P = Prop("NeededGenWidth")) {
    P->Set(*Project, TPropValue(Int64(512)));
    EXPECT_EQ(Project->NeededGen().Width, 512);
  }
  if (const TPropInfo* P = Prop("NeededGenBorder")) {
    EXPECT_EQ(std::get<Int64>(P->Get(*Project)), 1);
  }
  if (const TPropInfo* P = Prop("MapName")) {
    P->Set(*Project, TPropValue(String("Vale")));
    EXPECT_EQ(Project->MapName(), "Vale");
  }
  for (const char* Name : {"ProjectBuildVersion", "GameMapType", "DrawSelections", "Camera", "MapWidth"})
    if (const TPropInfo* P = Prop(Name)) {
      // A read-only property has an empty Set, which is how these five are told from the writable
      // ones above.
      EXPECT_FALSE(P->Set) << Name;
    }
  // The objects are held as TPersistent pointers, the type the property getter returns, so both
  // sides compare as the same base pointer.
  const struct { const char* Name; TPersistent* Object; } Links[] = {
      {"Camera", Project->Camera()}, {"Terrain", Project->Terrain()}, {"Players", Project->Players()},
      {"Cadencer", Project->Cadencer()}, {"GuiBaseControl", Project->GuiBaseControl()},
      {"TriggerManager", Project->TriggerManager()}, {"Races", Project->Races()}};
  for (const auto& L : Links)
    if (const TPropInfo* P = Prop(L.Name)) {
      EXPECT_NE(L.Object, nullptr) << L.Name;
      EXPECT_EQ(std::get<TPersistent*>(P->Get(*Project)), L.Object) << L.Name;
    }
  EXPECT_EQ(std::get<Int64>(Prop("DrawSelections")->Get(*Project)), 1);
}

// The scene knows the project whose world it shows. Emptying the project and making a new map let go
// of the groups the group viewer marks; an emptied project's players no longer step.
TEST_F(TProjectTest, TheSceneNamesItsProjectAndClearingOrANewMapLetGoOfTheMarkedGroups)
{
  const auto Project = Start();
  EXPECT_EQ(Project->Scene()->Project(), Project.get());
  TXGroupDataViewerCollection* Marked = Project->RenderTree()->GroupDataViewer()->GroupDataViewerCollection();
  Marked->AddGroup();
  Project->NewMap(32, 32, 0);
  EXPECT_EQ(Marked->Count(), 0);
  // Edit mode subscribes the players to the clock, which gives the Clear() below a subscription to
  // remove.
  Project->SetMode(pmEdit);
  Marked->AddGroup();
  Project->Clear();
  EXPECT_EQ(Marked->Count(), 0);
  // Unsubscribing the players by hand must change nothing. Had Clear() left them subscribed, the
  // count would drop by one here.
  const Integer Subscribed = Project->Cadencer()->SubscriberCount();
  Project->Cadencer()->Unsubscribe(Project->Players());
  EXPECT_EQ(Project->Cadencer()->SubscriberCount(), Subscribed) << "the players were no subscribers any more";
}
