/*
 * Drives a project's map through saving, loading, generating and drawing, and checks what comes
 * back. The usual path starts a project, fills its map, writes it to a file in the maps folder,
 * loads it in the same or a second project, and compares state, pictures or raw bytes. Free
 * helpers read and patch the files as plain bytes, so several tests rely on the exact layout of
 * tags and fields. The fixture supplies the folder, the name conversion and a small race. Order
 * matters in many bodies: what a project needs is set up before the load, and a frame is run
 * before a save that is compared byte for byte.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "qvrbase/effects/lens_flare.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "qvrbase/scene/viewer.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"
#include "game/gui/gui_root.h"
#include "game/gui/gui_state_recorder.h"
#include "qvrbase/core/debug_log.h"
#include "game/gui/progress_bar.h"
#include "game/generator/map_generator.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_node_set.h"
#include "game/objects/triggers.h"
#include "game/objects/world.h"
#include "game/objects/game_object.h"
#include "game/objects/sample_types.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/track_point.h"
#include "game/objects/state_machine.h"
#include "game/players/group_grid.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/terrain/season_set.h"
#include "rtl/random.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_data.h"
#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/scene/editor_brush.h"
#include "game/project/game_manager.h"
#include "game/players/ai_regions.h"
#include "game/project/map.h"
#include "game/lan/record_manager.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/water_fields.h"
#include "game/project/world_refresh.h"
#include "game/render/render.h"
#include "game/gui/mini_map.h"
#include "game/render/overlays.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/scene.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/decals.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/material_library.h"
#include "game/materials/material_interface.h"
#include "game/terrain/height_field.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "project_fixture.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

// The file is read in binary, so offsets into the string are offsets into the file. A file that
// cannot be opened gives an empty string, because the iterator over a failed stream equals the end
// iterator at once.
std::string MapTestBytes(const std::filesystem::path& AFile)
{
  std::ifstream In(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// The folders are made first, since a file stream does not create them. An existing file is
// replaced, and the temporary stream closes at the end of its statement, so a load right after the
// call finds the complete bytes.
void MapTestWriteBytes(const std::filesystem::path& AFile, const std::string& ABytes)
{
  std::filesystem::create_directories(AFile.parent_path());
  std::ofstream(AFile, std::ios::binary) << ABytes;
}

// One frame of a running game: the view drawn and the world stepped as a load settles it, so that
// what the frame derives (the sky's colours from the tables, the lights) stands as a loaded map has it.
// The weather holds still: no random targets and no new clouds in the load's step.
void MapTestRunAFrame(TXProject& AProject)
{
  TXEnvironment* Env = AProject.RenderTree()->Environment();
  Env->Air()->WeatherRandom = Env->Air()->WindRandom = false;
  Env->CloudsBlock()->Active = false;
  // The first draw fills in what a view sets up by drawing, the tiny step lets the environment
  // derive its values while time hardly moves, and the second draw shows the result. With a larger
  // step the moving weather or clouds could end up in the saved bytes.
  AProject.Viewer()->Render();
  AProject.RenderTree()->Environment()->Advance({0.00001, 0});
  AProject.Viewer()->Render();
}

// The offset of the time row: right after the "GameMapBegin" tag.
size_t MapTestTimeRow(const std::string& ABytes)
{
  // A tag is stored as a 4-byte length, low byte first, and its letters: 0x0c is 12, the length of
  // GameMapBegin. The explicit length 4 is needed because the prefix contains zero bytes, at which
  // a plain C string would end. The row therefore starts 16 bytes after the place found.
  const std::string Tag = std::string("\x0c\0\0\0", 4) + "GameMapBegin";
  const size_t At = ABytes.find(Tag);
  // A missing tag is passed on as npos, so a caller can test for it before using the offset;
  // adding the tag's size to npos would wrap round to a small offset that looks valid.
  return At == std::string::npos ? At : At + Tag.size();
}

// A partition child that notes the project's race count when it goes.
class TMapTestChild : public TQVRDummyCube
{
public:
  TMapTestChild(TXProject* AProject, Integer* ARaces) : TQVRDummyCube(nullptr), FProject(AProject), FRaces(ARaces) {}
  // The count is taken while the child is being destroyed, which tells the test whether the races
  // were still there at that moment. The project has to be alive then, so the child must go before
  // it.
  ~TMapTestChild() override { *FRaces = FProject->Resource()->Races()->Count(); }

private:
  TXProject* FProject;
  // Points at a variable of the test body and is not owned; that variable has to live at least as
  // long as the child.
  Integer* FRaces;
};

// The mean of every pixel, channel by channel.
TColor MapTestMeanColour(const TBitmap& APicture)
{
  Int64 Sum[3] = {};
  // The shift binds tighter than the mask, so channel C is byte C of the pixel: 0 the lowest, 2
  // the third. The sums are 64 bits wide, as 255 times the pixel count can outgrow 32 bits on a
  // large picture.
  for (Integer Y = 0; Y < APicture.Height(); ++Y)
    for (Integer X = 0; X < APicture.Width(); ++X)
      for (Integer C = 0; C < 3; ++C)
        Sum[C] += APicture.GetPixel(X, Y) >> (8 * C) & 0xFF;
  // An empty picture would divide by zero, so the count is at least 1 and the mean becomes 0. The
  // width is widened before the multiplication, so the product is formed in 64 bits as well.
  const Int64 N = std::max<Int64>(1, Int64(APicture.Width()) * APicture.Height());
  // The means go back into the bytes they were read from, so the result can be compared channel by
  // channel with another mean without knowing which colour a byte holds.
  return TColor(Sum[0] / N | (Sum[1] / N) << 8 | (Sum[2] / N) << 16);
}

// The plain average of the three low bytes, rounded down. For 0x302010 it is (16 + 32 + 48) / 3 =
// 32. A fourth byte, if there is one, is left out.
Integer MapTestBrightness(TColor AColour)
{
  return Integer((AColour & 0xFF) + (AColour >> 8 & 0xFF) + (AColour >> 16 & 0xFF)) / 3;
}

} // namespace

// Adds to the project fixture the maps folder, engine-style file names and a map with one simple
// race. The state machine is a member, not a local of MarchlandMap, because the type added there
// is given its address; it outlives the locals of the test body.
class TMapTest : public TProjectTest
{
protected:
  std::filesystem::path Maps() const { return FFolder.Program() / "data" / "maps"; }
  // Converts a native path to the engine's spelling, the form of names such as
  // .\data\maps\later.map in the tests below. Paths built with the filesystem library go through
  // here before they reach the project.
  static String EngineName(const std::filesystem::path& APath) { return NativeToEngineName(APath.string()); }
  // A new 64 x 64 map of AProject with the race Marchland, whose Pikeman runs the state Run every
  // AInterval milliseconds.
  void MarchlandMap(TXProject* AProject, Integer AInterval)
  {
    // Tests that compare two projects call this once for each of them. The check keeps the shared
    // machine from getting a second state named Run on the later calls.
    if (!FRunMachine.FindState("Run")) {
      auto* Run = new TXScriptState;
      Run->SetName("Run");
      FRunMachine.AddState(Run);
    }
    AProject->NewMap(64, 64, 0);
    TXRace* Race = AProject->Races()->AddRace();
    Race->Name = "Marchland";
    XAddSampleType(Race, "Pikeman", &FRunMachine, AInterval, "Run");
  }
  TXStateMachine FRunMachine;
};

TEST_F(TMapTest, ANewMapSizesTheWorldGridAndStartsWithItsOwnIdentifier)
{
  const auto Project = Start();
  // The pointer is fetched once and used after NewMap, which works because a new map refills the
  // project's map object and does not replace it. Other tests here hold Map, Terrain and similar
  // pointers in the same way.
  TXMap* Map = Project->Map();
  const String Before = Map->UIDText();
  Project->NewMap(128, 128, 0);
  EXPECT_EQ(Map->Width(), 128);
  EXPECT_EQ(Map->Height(), 128);
  // The grid has two cells along each map unit, so 128 units give 256 rows. That belongs to
  // resolution 4, four cells to a unit square, which is what a map made with 0 as its third
  // argument reads back after a load.
  EXPECT_EQ(Map->World()->RowCount(), 256);
  EXPECT_EQ(Map->World()->ColumnCount(), 256);
  EXPECT_EQ(Map->SectorSize(), 2.0f);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the text begins with UID.
  EXPECT_EQ(Map->UIDText().rfind("UID", 0), 0u);
  EXPECT_NE(Map->UIDText(), Before);
  // The identifier is a fixed array of bytes: the first holds the length and the text follows it.
  // With a text of 20 letters, bytes 1 to 20 are the text and the bytes from 21 on must be zero.
  EXPECT_EQ(Map->UID()[0], Map->UIDText().size());
  EXPECT_TRUE(std::all_of(Map->UID().begin() + 1 + Map->UID()[0], Map->UID().end(), [](Byte B) { return B == 0; }));
}

TEST_F(TMapTest, ASavedMapLoadsAndSavesAgainDifferingOnlyInItsTimeRow)
{
  const auto Project = Start();
  Project->NewMap(128, 128, 0);
  // A load builds the world grid from the terrain: the map saved first has it built already.
  ASSERT_TRUE(XRefreshWorldFromTerrain(*Project));
  // The players' section stores whether the players run, and the camera its bounds, which follow
  // the project's mode: both projects save in pmNone.
  Project->SetMode(pmNone);
  Project->Players()->SetEnabled(false);
  TXMap* Map = Project->Map();
  // Set after the refresh above, which builds the grid from the terrain and could overwrite a tag
  // put in earlier. The value 7 is looked for again in the loaded map.
  Map->World()->SetCellTag(3, 5, 7);
  Map->SetStartState("Begin");
  Map->TriggerManager()->AddTrigger();
  TXWaterField* Lake = Map->WaterFields()->Add();
  Lake->Name = "Lake";
  // The corners are given out of order in X, 10 before 2. The field sorts that out: width 10 - 2 =
  // 8 and centre (10 + 2) / 2 = 6, which are the two values checked after the load.
  Lake->SetRect(10, 4, 2, 8);
  Map->Properties()->SetValue("Quest.Step", "2");
  TXAIRegion* Gate = Project->AIRegionManager()->AIRegions()->AddAIRegion();
  Gate->Name = "Gate";
  Gate->Enabled = true;
  Gate->OnInclude = "Enter";
  Gate->SetBounds(-20, -10, 4, 12);
  // Both projects get the same waters and presets before the load. The choice brought back by the
  // map, water 1 and preset 2, then has an entry to select in the second project too.
  const auto TwoWaters = [](TXMap* AMap) {
    for (const char* Name : {"Lake", "Sea"})
      AMap->WaterManager()->Collection().AddWater()->Name = Name;
  };
  TwoWaters(Map);
  Map->WaterManager()->SetCurrentWaterIndex(1);
  const auto ThreePresets = [](TXMap* AMap) {
    for (int I = 0; I < 3; ++I)
      AMap->PHDRCollection()->AddPreset();
  };
  ThreePresets(Map);
  Map->PHDRCollection()->SetCurrentHDRIndex(2);
  // The environment section: stars at their bound, the weather on its way, a still cloud, the moon.
  TXEnvironment* Env = Project->RenderTree()->Environment();
  Env->SkyDome()->Stars.MaxStarsCount = 5;
  Env->SkyDome()->Stars.StartHour = 0;         // night all day: the field stays full
  Env->SkyDome()->Stars.AddRandomStars(5);
  Env->Air()->SetWeather(75);
  Env->Air()->SetWeatherTarget(90);
  // The wind equals its target, so a step has no change of wind to make, while the weather stays
  // between 75 and its target of 90 and shows that both values are stored.
  Env->Air()->SetWindVector({0, 0, 0, 1});
  Env->Air()->SetWindVectorTarget({0, 0, 0, 1});
  TXCloud* Cloud = Env->CloudsBlock()->Cloud(0);
  Cloud->SetActive(true);
  Cloud->SetVisible(true);
  Cloud->HDispersion = 30;
  Cloud->Position()->SetPoint(100, 30, -50);
  Env->Moon()->SetNumSecs(9);
  const auto First = Maps() / "first.map", Second = Maps() / "second.map";
  // The second project is settled by its load before it saves. Running a frame here brings the
  // first one to the same state, without which derived values such as sky colours could differ
  // between the two files.
  MapTestRunAFrame(*Project);
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(First)));
  EXPECT_EQ(Project->FileNameGameMap(), EngineName(First));

  const auto Other = Start();
  // The second project's clock is moved to 42.0 before it loads. Its save is expected to carry
  // another time than the first file, which the comparison of the two time rows asks for below.
  Other->CadencerProgressBegin(nullptr, 0.5, 42.0);
  TwoWaters(Other->Map());
  ThreePresets(Other->Map());
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(First))) << Other->LastMapError();
  TXMap* Loaded = Other->Map();
  EXPECT_EQ(Loaded->WaterManager()->GetCurrentWaterName(), "Sea");
  EXPECT_EQ(Loaded->PHDRCollection()->CurrentHDRIndex(), 2);
  EXPECT_EQ(Loaded->UIDText(), Map->UIDText());
  EXPECT_EQ(Loaded->Width(), 128);
  EXPECT_EQ(Loaded->World()->GetCellTag(3, 5), 7);
  EXPECT_EQ(Loaded->StartState(), "Begin");
  ASSERT_EQ(Loaded->TriggerManager()->GetTriggerCount(), 1);
  ASSERT_EQ(Loaded->WaterFields()->GetCount(), 1);
  EXPECT_EQ(Loaded->WaterFields()->GetItem(0)->Width, 8.0f);
  EXPECT_EQ(Loaded->WaterFields()->GetItem(0)->X(), 6.0f);
  EXPECT_EQ(Loaded->Properties()->GetValue("Quest.Step"), "2");
  // The region was stored as Gate and is looked up as gate, so the search by name must ignore
  // case.
  const TXAIRegion* Back = Other->AIRegionManager()->AIRegions()->FindAIRegionByName("gate");
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->OnInclude, "Enter");
  EXPECT_EQ(Back->MaxY(), 12.0f);
  // The region's bounds run from -20 to 4 and from -10 to 12, so they cover the origin. The sector
  // there must have exactly one region to notify: none would mean the loaded region was never
  // registered, two that it was registered twice.
  EXPECT_EQ(Other->RenderTree()->SpacePartition()->GetSectorAt(0, 0)->NotifyCount(), 1);
  const TXEnvironment* LoadedEnv = Other->RenderTree()->Environment();
  EXPECT_EQ(LoadedEnv->SkyDome()->Stars.Count(), 5);
  EXPECT_EQ(LoadedEnv->Air()->WeatherTarget(), 90);
  EXPECT_EQ(LoadedEnv->CloudsBlock()->AliveCount(), 1);
  EXPECT_FLOAT_EQ(LoadedEnv->CloudsBlock()->Cloud(0)->Position()->X(), 100);
  EXPECT_EQ(LoadedEnv->LensFlare()->Size(), 60) << "from the sample's lens flare file, which the record names";
  EXPECT_EQ(LoadedEnv->Moon()->NumSecs(), 9);
  ASSERT_TRUE(Other->SaveMapToFile(EngineName(Second)));

  std::string A = MapTestBytes(First), B = MapTestBytes(Second);
  ASSERT_EQ(A.size(), B.size());
  const size_t Time = MapTestTimeRow(A);
  ASSERT_NE(Time, std::string::npos);
  EXPECT_NE(A.substr(Time, 8), B.substr(Time, 8));
  // Once the time rows are known to differ, the same 8 bytes are zeroed in both files. One offset
  // serves both, as the sizes are equal, and any other differing byte then fails the comparison.
  std::fill_n(A.begin() + Time, 8, '\0');
  std::fill_n(B.begin() + Time, 8, '\0');
  EXPECT_EQ(A, B);
}

TEST_F(TMapTest, ASaveOrALoadRemovesTheHalfSavesThatStoppedSavesLeftBesideTheMapAndNoOther)
{
  namespace fs = std::filesystem;
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const fs::path Folder = Maps() / "saves";
  fs::create_directories(Folder / "deeper");
  const String Map = EngineName(Folder / "game.map");
  auto Half = [&](const fs::path& APath, bool AOld) {
    // The temporary stream is closed when its statement ends, before the age is set. Were it still
    // open, a late flush could give the file a fresh time again and the old half-save would look
    // new.
    std::ofstream(APath) << std::string(1000, 'x');
    if (AOld)
      fs::last_write_time(APath, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  };
  // The save goes first because the load needs the game.map it writes. The leftover files are made
  // anew in each round, so the second action meets the same folder as the first.
  const std::pair<const char*, std::function<bool()>> Actions[] = {
      {"a save", [&] { return Project->SaveMapToFile(Map); }},
      {"a load", [&] { return Project->LoadMapFromFile(Map); }},
  };
  for (const auto& [Name, Action] : Actions) {
    SCOPED_TRACE(Name);
    Half(Folder / "lost.map.saving", true);
    // Recently written, so it may belong to a save that is still going on and has to stay. The
    // files made with an age of two minutes are the ones old enough to be removed.
    Half(Folder / "just-begun.map.saving", false);
    Half(Folder / "being-written.map.saving", true);
    // Same ending and same age as the lost file, but one folder down: the clean-up covers the
    // map's own folder and must not go into others.
    Half(Folder / "deeper" / "other.map.saving", true);
    // The ending is .txt here; having .saving somewhere in the name must not be enough for a file
    // to be removed.
    Half(Folder / "notes.saving.txt", true);
    // Another writer holds its lock.
    const int Writer = ::open((Folder / "being-written.map.saving").c_str(), O_RDWR);
    // A flock lock belongs to the opened file, not to the process. The project's own opening of
    // this file therefore meets the lock as it would meet that of another program, and the file
    // counts as in use despite its age.
    ASSERT_EQ(::flock(Writer, LOCK_EX), 0);
    ASSERT_TRUE(Action()) << Project->LastMapError();
    ::close(Writer);
    EXPECT_FALSE(fs::exists(Folder / "lost.map.saving"));
    for (const char* Kept : {"just-begun.map.saving", "being-written.map.saving", "deeper/other.map.saving", "notes.saving.txt",
                             "game.map"})
      EXPECT_TRUE(fs::exists(Folder / Kept)) << Kept;
    // The save's own temporary file, named after the map with .saving added, must be gone when the
    // save has ended.
    EXPECT_FALSE(fs::exists(Folder / "game.map.saving"));
  }
}

TEST_F(TMapTest, DamagedAndTruncatedFilesFailAndLeaveThePreviousWorldAndMode)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const auto Good = Maps() / "good.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Good)));
  const std::string Bytes = MapTestBytes(Good);

  // The world that has to survive differs from the good file in size, trigger count, identifier
  // and mode. If a damaged load replaced any of these, the checks in the loop would see it.
  Project->NewMap(32, 24, 0);
  Project->Map()->TriggerManager()->AddTrigger();
  Project->SetMode(pmEdit);
  const String UID = Project->Map()->UIDText();
  // The cuts fall at 3 bytes, at 40, in the middle and 3 bytes before the end. The last is the
  // hardest case, since almost the whole map has been read before the error appears.
  std::vector<std::string> Bad = {Bytes.substr(0, 3), Bytes.substr(0, 40), Bytes.substr(0, Bytes.size() / 2),
                                  Bytes.substr(0, Bytes.size() - 3), "garbage"};
  std::string Signature = Bytes;
  Signature[6] = 'X';                                    // "QVRMap13" no more
  Bad.push_back(Signature);
  std::string Count = Bytes;
  // TerrainMapBegin has 15 letters, so this is the first byte after the tag.
  const size_t Cells = Count.find("TerrainMapBegin") + 15;
  Count[Cells] = '\x7f';                                 // a width no map has
  Bad.push_back(Count);
  std::vector<String> Errors;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      Errors.push_back(AMessage);
  });
  for (size_t I = 0; I < Bad.size(); ++I) {
    SCOPED_TRACE(I);
    const auto File = Maps() / "bad.map";
    MapTestWriteBytes(File, Bad[I]);
    // Emptied for each file, so that the first entry checked below is the first error of this load
    // and not one left from the round before.
    Errors.clear();
    EXPECT_FALSE(Project->LoadMapFromFile(EngineName(File)));
    EXPECT_FALSE(Project->LastMapError().empty());
    // The first error line names the file and the reason.
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors[0], "Map " + EngineName(File) + " does not load: " + Project->LastMapError());
    EXPECT_EQ(Project->Mode(), pmEdit);
    EXPECT_EQ(Project->Map()->Width(), 32);
    EXPECT_EQ(Project->Map()->Height(), 24);
    EXPECT_EQ(Project->Map()->UIDText(), UID);
    EXPECT_EQ(Project->Map()->TriggerManager()->GetTriggerCount(), 1);
    // A load holds the scene's reports while it works. A failure on any of these paths has to end
    // that update too, or the scene would go on holding them.
    EXPECT_FALSE(Project->Scene()->IsUpdating());
  }
  // The test's sink refers to the local list of errors, so the earlier sink is put back before
  // that list goes out of scope.
  SetDebugLogSink(Previous);
  // The undamaged file still loads after all the failures, so none of them left the project in a
  // state that blocks the next load.
  EXPECT_TRUE(Project->LoadMapFromFile(EngineName(Good)));
  EXPECT_EQ(Project->Map()->Width(), 16);
  EXPECT_EQ(Project->Mode(), pmEdit);
}

TEST_F(TMapTest, TheTrackNodeSetTravelsInTheMapAndOlderBlocksStillLoad)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  TXTrackNodeSet* Set = Project->Map()->World()->TrackNodeSet();
  Set->GetList(0)->AddNode("Roads", 1, 1, 0, 1);
  TXTrackNodeList* Rivers = Set->AddList();
  // C++ does not fix the order in which the two AddNode calls run, so either of the river nodes
  // may become number 0. The checks below use indexes and whole blocks, and never a node's
  // position.
  Rivers->LinkNodes(Rivers->AddNode("Rivers", 2, -3, 0, 4), Rivers->AddNode("Rivers", 2, 5, 0, -6));
  const auto SetBytes = [](const TXTrackNodeSet& ASet) {
    TStringStream S;
    ASet.SaveToStream(&S);
    return S.DataString();
  };
  // The bytes are taken before the save and serve twice: to compare the loaded set, and to find
  // and replace the block inside the file.
  const std::string Block = SetBytes(*Set);
  const auto File = Maps() / "nodes.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(File)));
  const auto Other = Start();
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File))) << Other->LastMapError();
  const TXTrackNodeSet* Loaded = Other->Map()->World()->TrackNodeSet();
  EXPECT_EQ(SetBytes(*Loaded), Block);
  EXPECT_EQ(Loaded->ActiveListIndex(), 1);
  // The neighbour must be the node object of the loaded list itself, so the links are rebuilt
  // between the new nodes when the set is read.
  EXPECT_EQ(Loaded->GetActiveList()->GetNode(1)->GetNeighbour(0), Loaded->GetActiveList()->GetNode(0));

  // The block follows the world's cells (32 x 32 for a 16 map): files of the older forms load.
  const std::string Bytes = MapTestBytes(File);
  // From the start of the tag the block lies behind 15 letters, 13 further bytes and 32 * 32 cells
  // of 4 bytes: 15 + 13 + 4096 = 4124. The comparison that follows proves the sum, so a changed
  // layout stops the test here and not in some later check.
  const size_t At = Bytes.find("TerrainMapBegin") + 15 + 13 + 32 * 32 * 4;
  ASSERT_EQ(Bytes.compare(At, Block.size(), Block), 0);
  // Puts another block in the place of the original and leaves the bytes before and after it
  // alone. The replacement may have another length, because the rest of the file is simply joined
  // on.
  const auto Splice = [&](const std::string& ABlock) {
    const auto Spliced = Maps() / "spliced.map";
    MapTestWriteBytes(Spliced, Bytes.substr(0, At) + ABlock + Bytes.substr(At + Block.size()));
    return EngineName(Spliced);
  };
  // Builds the older form by hand: the number 1, a single list, then 8 zero bytes. The explicit
  // length is what gets the zeros written.
  TStringStream One;
  One.WriteInteger(1);
  Rivers->SaveToStream(&One);
  One.WriteBuffer("\0\0\0\0\0\0\0\0", 8);
  ASSERT_TRUE(Other->LoadMapFromFile(Splice(One.DataString()))) << Other->LastMapError();
  // Loaded was fetched after the first load and is read again after later ones, so the world's
  // node set has to remain the same object while its contents are replaced.
  ASSERT_EQ(Loaded->ListCount(), 1);
  EXPECT_EQ(Loaded->GetList(0)->CountByGroup("Rivers"), 2) << "version 1: one list, into the first";
  ASSERT_TRUE(Other->LoadMapFromFile(Splice(std::string(12, '\0')))) << Other->LastMapError();
  EXPECT_EQ(Loaded->GetList(0)->Count(), 0) << "version 0: no graph";

  std::string Damaged = Block;
  // With bytes 12 to 15 holding the count, low byte first, the single node of the first list
  // becomes 0x7f000001, or 2,130,706,433 nodes. The reader has to refuse the number before it
  // makes room for that many.
  Damaged[15] = '\x7f';                                 // the first list's node count, high byte
  EXPECT_FALSE(Other->LoadMapFromFile(Splice(Damaged)));
  EXPECT_NE(Other->LastMapError().find("Track nodes: the node count"), std::string::npos) << Other->LastMapError();
}

TEST_F(TMapTest, AFailedSaveLeavesTheOldFileWholeAndItsName)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const auto Target = Maps() / "keep.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Target)));
  const std::string Before = MapTestBytes(Target);
  // A save writes to the target's name with .saving added and then puts that file in the target's
  // place. A folder of that name makes the first step fail, before the old file is touched.
  std::filesystem::create_directories(Maps() / "keep.map.saving");   // the temporary cannot be made
  Project->NewMap(32, 32, 0);
  EXPECT_FALSE(Project->SaveMapToFile(EngineName(Target)));
  EXPECT_EQ(MapTestBytes(Target), Before);
  // NewMap has emptied the file name, and the failed save must not set it: the 32 x 32 map in
  // memory is not the map stored in keep.map.
  EXPECT_TRUE(Project->FileNameGameMap().empty());
  EXPECT_FALSE(Project->LastMapError().empty());
}

TEST_F(TMapTest, AReplayKeepsTheSourceFrameAndTailByteForByte)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const auto Source = Maps() / "source.map", Replay = Maps() / "source.rep";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Source)));
  ASSERT_TRUE(Project->SaveReplayToFile(EngineName(Replay), EngineName(Source)));
  const std::string S = MapTestBytes(Source), R = MapTestBytes(Replay);
  const std::string RecordEnd = std::string("\x10\0\0\0", 4) + "GameMapRecordEnd";
  // Both offsets are taken just behind the end tag of the record, so the tails can be compared
  // even if the records in front of them differ in length.
  const size_t SourceTail = S.find(RecordEnd) + RecordEnd.size(), ReplayTail = R.find(RecordEnd) + RecordEnd.size();
  EXPECT_EQ(S.substr(SourceTail), R.substr(ReplayTail));
  EXPECT_EQ(S.substr(0, S.find("GameMapRecordBegin")), R.substr(0, R.find("GameMapRecordBegin")));
  // GameMapRecordBegin has 18 letters, and the byte right behind them is the map's type. In the
  // replay it must be gmtReplay, which a load then reports.
  const size_t Type = R.find("GameMapRecordBegin") + 18;
  EXPECT_EQ(R[Type], char(gmtReplay));

  ASSERT_TRUE(Project->LoadMapFromFile(EngineName(Replay)));
  EXPECT_EQ(Project->GameMapType(), gmtReplay);
}

TEST_F(TMapTest, ALoadRequestedMidFrameHappensAtTheEndOfThatStep)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const String Name = ".\\data\\maps\\later.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  Project->NewMap(8, 8, 0);

  bool Closed = false;
  Project->OnCloseRequest = [&] { Closed = true; };
  // A close and a map are now both asked for before the same step. One step serves one of them, so
  // the request for the map has to survive the first step and be served by the second.
  Project->SetNeededClose(true);
  Project->RequestMap(Name);
  Project->CadencerProgress(nullptr, 0.01, 1.0);
  EXPECT_TRUE(Closed);                                   // the close goes first, the load waits
  EXPECT_TRUE(Project->NeededMap());
  EXPECT_EQ(Project->Map()->Width(), 8);

  Project->CadencerProgress(nullptr, 0.01, 1.01);
  EXPECT_FALSE(Project->NeededMap());
  EXPECT_EQ(Project->Map()->Width(), 16);
  EXPECT_EQ(Project->FileNameGameMap(), Name);

  // A request for a missing file must not stay pending, or each following step would try the load
  // again.
  Project->RequestMap(".\\data\\maps\\absent.map");
  Project->CadencerProgress(nullptr, 0.01, 1.02);
  EXPECT_FALSE(Project->NeededMap());                    // cleared though the file is missing
  EXPECT_EQ(Project->Map()->Width(), 16);
}

TEST_F(TMapTest, DeferredLoadsResolveOnlyInsideTheMapsAndSavesFolders)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  // A complete and loadable map, so its folder is the one reason left for refusing it. Had it been
  // loaded, the width would be 16 in place of 8.
  const auto Outside = FFolder.Program() / "data" / "elsewhere.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Outside)));
  Project->NewMap(8, 8, 0);
  // Three ways to the same file: named directly, by climbing out of the maps folder with two dots,
  // and by its full path. The second begins like an allowed name, so the path must be resolved
  // before its folder is compared.
  for (const String& Name : {String(".\\data\\elsewhere.map"), String(".\\data\\maps\\..\\elsewhere.map"),
                             EngineName(Outside)}) {
    SCOPED_TRACE(Name);
    Project->RequestMap(Name);
    Project->CadencerProgress(nullptr, 0.01, 1.0);
    EXPECT_FALSE(Project->NeededMap());
    EXPECT_EQ(Project->Map()->Width(), 8);
  }
}

TEST_F(TMapTest, AReloadKeepsTheWorldOnlyWhenIdentifierAndSizesMatch)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  ASSERT_TRUE(XRefreshWorldFromTerrain(*Project));
  const Integer Saved = Project->Map()->World()->GetCellTag(1, 1);
  const String Name = ".\\data\\maps\\same.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  Project->Map()->World()->SetCellTag(1, 1, 9);          // kept by a reload of the same map
  // Added after the save, so the file does not have it. A reload that keeps the world still has to
  // replace the water fields, and the count goes back to 0.
  Project->Map()->WaterFields()->Add();
  ASSERT_TRUE(Project->LoadMapFromFile(Name, String(), true));
  EXPECT_EQ(Project->Map()->World()->GetCellTag(1, 1), Saved);   // the cells are read in both cases
  EXPECT_EQ(Project->Map()->WaterFields()->GetCount(), 0);

  // A resolution of 1 no longer fits the 4 in the file. The identifier alone does not make it a
  // reload of the same world, so the grid is sized again: 16 units with two cells each give 32
  // rows.
  Project->Map()->SetSize(16, 16, 1);                    // same identifier, another resolution
  ASSERT_TRUE(Project->LoadMapFromFile(Name, String(), true));
  EXPECT_EQ(Project->Map()->WorldResolution(), 4);
  EXPECT_EQ(Project->Map()->World()->RowCount(), 32);
}

TEST_F(TMapTest, ALoadThatReplacesTheWorldDropsTheOverlaysAndTheTextureRequestsOfTheOldOne)
{
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const String Name = ".\\data\\maps\\fresh.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  TXGroupDataViewerCollection* Overlays = Project->RenderTree()->GroupDataViewer()->GroupDataViewerCollection();
  TXMaterialLibraryInterface* Look =
    Project->Resource()->MaterialLibraryInterfaceCollection()->AddItem("Look")->MaterialLibraryInterface();
  TQVRLibMaterial* Stone = Look->AddMaterial("Stone");
  // Leaves one marked group and one texture request behind. It runs before both loads because the
  // first load drops the group, and a count of 0 after the second would otherwise prove nothing.
  auto Leave = [&] {
    Overlays->AddGroup();
    Stone->SetRequested(true);
  };

  Leave();
  ASSERT_TRUE(Project->LoadMapFromFile(Name, String(), true));   // the same map again: the world stays
  EXPECT_EQ(Overlays->Count(), 0);
  EXPECT_TRUE(Stone->Requested());

  Leave();
  ASSERT_TRUE(Project->LoadMapFromFile(Name));
  EXPECT_EQ(Overlays->Count(), 0);
  EXPECT_FALSE(Stone->Requested());                         // nothing of the loaded map asks for it
}

TEST_F(TMapTest, SetModeRunsTheStartStateAndTheGuiStatesAndGatesTheTriggers)
{
  const auto Project = Start();
  TXBaseControl* Gui = Project->GuiBaseControl();
  std::vector<TGuiStateRun> Runs;
  AddRecordingStates(*Gui->StateMachine(), {"TestCreate", "TestDestroy"}, Runs);
  Gui->SetStateName(gsCreateGUI, "TestCreate");
  Gui->SetStateName(gsDestroyGUI, "TestDestroy");
  Project->SetMode(pmEdit);
  EXPECT_TRUE(Project->Map()->TriggerManager()->Enabled());
  Project->SetMode(pmRun);
  Project->SetMode(pmRun);                               // the GUI goes and comes back
  // pmEdit runs neither of the two states. The first pmRun creates the GUI, the second destroys
  // and creates it again, which gives the three entries; going to pmNone then adds a last destroy.
  EXPECT_EQ(GuiStatesRun(Runs), (std::vector<String>{"TestCreate", "TestDestroy", "TestCreate"}));
  Project->SetMode(pmNone);
  EXPECT_FALSE(Project->Map()->TriggerManager()->Enabled());
  EXPECT_EQ(GuiStatesRun(Runs).back(), "TestDestroy");
}

// Every mode change lets go of the marked groups; run mode leaves edit mode (the manipulator brush
// hidden) and every other mode enters it (the brush shown), whatever came before; the AI regions run
// in pmEdit and pmRun alone and wait before any mode and after a new map.
TEST_F(TMapTest, EveryModeChangeLeavesOneManagersModeEntersTheOthersAndGatesTheAIRegions)
{
  const auto Project = Start();
  TXAIRegionManager* Regions = Project->AIRegionManager();
  EXPECT_FALSE(Regions->Enabled);
  TXGroupDataViewerCollection* Marked = Project->RenderTree()->GroupDataViewer()->GroupDataViewerCollection();
  const struct
  {
    TXProjectMode Mode;
    bool Brush, Regions;
    TXRecordMode Record;
  } Cases[] = {{pmEdit, true, true, rmNone},
               {pmRun, false, true, rmRecording},
               {pmNone, true, false, rmNone},
               {pmRun, false, true, rmRecording},
               {pmEdit, true, true, rmNone}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(Integer(C.Mode));
    // A group is marked afresh in each round, so the count of 0 after the change is the work of
    // that very change.
    Marked->AddGroup();
    Project->SetMode(C.Mode);
    EXPECT_EQ(Marked->Count(), 0);
    EXPECT_EQ(Project->EditManager()->GetEditorBrush()->Visible(), C.Brush);
    EXPECT_EQ(Regions->Enabled, C.Regions);
    EXPECT_EQ(Project->RecordManager()->Mode(), C.Record);
  }
  Project->Viewer()->SetWidth(800);
  Project->SetMode(pmEdit);
  // The lens is read once edit mode has been entered at a width of 800. Entering it again must
  // give the same length; a change worked out from the current lens, and not from a fixed value,
  // would add up with each entry.
  const Single Lens = Project->Camera()->FocalLength();
  Project->SetMode(pmEdit);
  EXPECT_EQ(Project->Camera()->FocalLength(), Lens);
  Project->NewMap(16, 16, 0);
  EXPECT_FALSE(Regions->Enabled);
}

TEST_F(TMapTest, TheSpacePartitionFollowsTheMapAndItsObjectsGoBeforeTheRaces)
{
  const auto Project = Start();
  TXSpacePartition* Partition = Project->RenderTree()->SpacePartition();
  Project->NewMap(128, 64, 0);
  // Sectors are 2 units wide, so 128 x 64 units make 64 x 32 sectors. With a sector size of 4 the
  // same width needs 128 / 4 = 32.
  EXPECT_EQ(Partition->WidthSectorArray(), 64);
  EXPECT_EQ(Partition->HeightSectorArray(), 32);
  Project->Map()->SetSectorSize(4.0f);
  EXPECT_EQ(Partition->WidthSectorArray(), 32);

  Project->Resource()->Races()->AddRace();
  // The value -1 stands for a child that has not been destroyed yet. The child's destructor
  // overwrites it with the race count, so a result above 0 shows both that the child went and that
  // the races were still there.
  Integer RacesWhenGone = -1;
  Partition->AppendChild(new TMapTestChild(Project.get(), &RacesWhenGone));
  Project->NewMap(16, 16, 0);                            // a new map empties the partition
  EXPECT_EQ(Partition->Count(), 0);
  EXPECT_GT(RacesWhenGone, 0);
  Partition->AppendChild(new TMapTestChild(Project.get(), &RacesWhenGone));
  RacesWhenGone = -1;
  // Clearing the libraries removes the races as well, so the partition has to be emptied first:
  // objects refer to what their race holds while they are being destroyed.
  Project->Resource()->ClearLibraries();
  EXPECT_EQ(Partition->Count(), 0);
  EXPECT_GT(RacesWhenGone, 0);
}

TEST_F(TMapTest, AMapOfAnotherProjectFileMakesTheProjectReadItsOwnAgain)
{
  // A copy of the project file under another name. The contents are the same, so the name stored
  // in a map is all that tells the two projects apart.
  TProjectFolder::Write(FFolder.Program() / "data" / "projects" / "other.prj", MapTestBytes(ProjectFile()));
  const auto Project = Start();
  Project->NewMap(16, 16, 0);
  const String Own = ".\\data\\maps\\own.map", Foreign = ".\\data\\maps\\foreign.map";
  ASSERT_TRUE(Project->SaveMapToFile(Own));
  {
    // The second project lives in this block alone and is gone before the first one loads its map.
    const auto Other = Start(".\\data\\projects\\other.prj");
    Other->NewMap(16, 16, 0);
    ASSERT_TRUE(Other->SaveMapToFile(Foreign));
  }
  // The same file spelt another way is the same project: nothing is read again.
  ASSERT_TRUE(Project->LoadMapFromFile("data/maps/own.map"));
  EXPECT_EQ(Project->FileNameGameMap(), "data/maps/own.map");
  // Left pending on purpose: emptying the project must drop it, or the next step would generate a
  // map over the one just loaded.
  Project->RequestGenMap(TXGenMapRequest());
  ASSERT_TRUE(Project->LoadMapFromFile(Foreign)) << Project->LastMapError();
  EXPECT_EQ(Project->FileNameGameMap(), "");            // the project was emptied and read again
  EXPECT_FALSE(Project->NeededGenMap());
  EXPECT_EQ(Project->FileNameProject(), cProjectFileName);
  EXPECT_EQ(Project->ProjectName(), "Tervane Sample");
  EXPECT_EQ(Project->Map()->Width(), 16);
}

// A load and a save from and to a file show the share of the file read or written as they go; a
// load from a stream of the caller's shows no bar.
TEST_F(TMapTest, ALoadAndASaveShowTheShareOfTheFileAsTheyGoAndAStreamLoadShowsNoBar)
{
  const auto Project = Start();
  Project->NewMap(128, 128, 0);
  ASSERT_TRUE(Project->SaveMapToFile(".\\data\\maps\\big.map"));
  TXProgressBar* Bar = Project->RenderTree()->ProgressBar();
  std::vector<Integer> Reading;
  bool Shown = false;
  // Stage 0 follows the file as it is read or written, so its positions are gathered apart from
  // the later stages. Shown remembers whether the bar was visible at any report, as it is hidden
  // again by the time the call returns.
  Bar->OnChange = [&](Integer AStage, Integer APosition) {
    if (AStage == 0)
      Reading.push_back(APosition);
    Shown = Shown || Bar->Visible();
  };
  ASSERT_TRUE(Project->LoadMapFromFile(".\\data\\maps\\big.map"));
  ASSERT_FALSE(Reading.empty());
  EXPECT_TRUE(std::is_sorted(Reading.begin(), Reading.end()));
  // Sorted positions could still be one jump from the start to the end. A value strictly in
  // between proves that the bar moved while the file was being read.
  EXPECT_TRUE(std::any_of(Reading.begin(), Reading.end(), [](Integer P) { return P > 0 && P < 65; }));
  EXPECT_TRUE(Shown);
  Reading.clear();
  ASSERT_TRUE(Project->SaveMapToFile(".\\data\\maps\\big.map"));
  EXPECT_TRUE(std::is_sorted(Reading.begin(), Reading.end()));
  EXPECT_TRUE(std::any_of(Reading.begin(), Reading.end(), [](Integer P) { return P > 0 && P < 100; }));
  EXPECT_FALSE(Bar->Visible());

  TMemoryStream Map;
  Project->SaveMapToStream(&Map);
  // Writing leaves the stream at its end, so it is wound back before the load reads from it.
  Map.SetPosition(0);
  Shown = false;
  ASSERT_TRUE(Project->LoadMapFromStream(&Map)) << Project->LastMapError();
  EXPECT_FALSE(Shown);
  EXPECT_FALSE(Bar->Visible());
}

TEST_F(TMapTest, TheGeneratorsProgressMovesTheBarOnlyWhenItIsAboveTheBarsTotal)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXProgressBar* Bar = Project->RenderTree()->ProgressBar();
  Bar->ClearStages();
  // The four weights add up to 100, so the first stage, which the generator moves, covers 65
  // hundredths of the bar.
  for (const Integer Weight : {65, 25, 5, 5})
    Bar->AddStage(Weight);
  const TXResource* Resource = Project->Resource();
  ASSERT_TRUE(Bar->LoadFromFile(Resource->ProgressBarCollection()->GetFileName(Resource->ProgressBarLoadIndex())));
  TXMapGenerator* Generator = Project->MapGen();
  // Percentages of the generator and the bar's total after each report (stage 0 weighs 65 %).
  const std::pair<Integer, Integer> Reports[] = {{60, 39}, {20, 39}, {39, 39}, {50, 32}, {100, 65}};
  // The generator's own percentage is compared with the bar's total. 60 is above the empty bar and
  // sets 60 * 65 / 100 = 39. 20 and 39 are not above 39 and change nothing. 50 is above it and
  // sets 32, so the bar steps back here. 100 sets 65, the end of the stage.
  for (const auto& [Percent, Total] : Reports) {
    Generator->Progress = Percent;
    Project->ReportProgress(Generator);
    EXPECT_EQ(Bar->Percent(), Total) << Percent;
  }
}

TEST_F(TMapTest, TheTerrainOnlyBlockComesBackIntoAMapOfItsSizeAndNowhereElse)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXMap* Map = Project->Map();
  TXTerrain* Terrain = Project->Terrain();
  Terrain->RaiseBrush(0, 0, 3.0f, 2, true);
  Map->World()->SetCellTag(4, 4, 6);
  // The height as it was saved, measured and not assumed. The brush is turned the other way next,
  // so an equal height after the read can only come from the block.
  const Single Raised = Terrain->GetHeightAt(0, 0);
  TMemoryStream Block;
  Map->WriteTerrainOnly(&Block);

  Terrain->LowerBrush(0, 0, 3.0f, 2, true);
  Map->World()->SetCellTag(4, 4, 0);
  ASSERT_NE(Terrain->GetHeightAt(0, 0), Raised);
  Block.SetPosition(0);
  ASSERT_TRUE(Map->ReadTerrainOnly(&Block));
  EXPECT_EQ(Terrain->GetHeightAt(0, 0), Raised);
  EXPECT_EQ(Map->World()->GetCellTag(4, 4), 6);
  EXPECT_NE(Map->World()->GetCellTag(1, 1), 0) << "the world grid built from the terrain read";

  // A truncated block fails naming where, and the terrain stays as it was.
  Terrain->LowerBrush(0, 0, 3.0f, 2, true);
  const Single Lowered = Terrain->GetHeightAt(0, 0);
  TMemoryStream Cut;
  // The last 200 bytes are missing, so the read fails late. The terrain must still be at the
  // lowered height, which means that nothing of a block is applied unless the block could be read.
  Cut.WriteBuffer(Block.Memory(), Block.Size() - 200);
  Cut.SetPosition(0);
  EXPECT_THROW(Map->ReadTerrainOnly(&Cut), EReadError);
  EXPECT_EQ(Terrain->GetHeightAt(0, 0), Lowered);
  // The whole block read in a scene update, which a failed read closes too.
  TMemoryStream Whole, CutWhole;
  Map->WriteToStream(&Whole);
  CutWhole.WriteBuffer(Whole.Memory(), Whole.Size() - 200);
  CutWhole.SetPosition(0);
  EXPECT_THROW(Map->ReadFromStream(&CutWhole, true), EReadError);
  EXPECT_FALSE(Project->Scene()->IsUpdating());

  // Another size: nothing read, nothing changed.
  Project->NewMap(16, 16, 0);
  Map->World()->SetCellTag(4, 4, 3);
  Block.SetPosition(0);
  // A block of another size is an answer of false and not an exception, and it leaves the map
  // usable. The tag 3 would have become 6 if the cells had been read.
  EXPECT_FALSE(Map->ReadTerrainOnly(&Block));
  EXPECT_EQ(Map->World()->GetCellTag(4, 4), 3);
  EXPECT_EQ(Map->Width(), 16);
}

TEST_F(TMapTest, TheSampleStartMapOpensThroughTheDeferredRequestTheEngineMakes)
{
  // A first project writes the start map, so the second finds a file under the name that its own
  // project file gives.
  const auto Maker = Start();
  ASSERT_FALSE(Maker->StartMapFile().empty());
  Maker->NewMap(64, 64, 0);
  ASSERT_TRUE(Maker->SaveMapToFile(Maker->StartMapFile()));
  const auto Project = Start();
  // The request obeys the same folder rule as any deferred load, so the configured start map has
  // to lie in one of the folders allowed for that.
  Project->RequestMap(Project->StartMapFile());
  Project->CadencerProgress(nullptr, 0.01, 1.0);
  EXPECT_EQ(Project->FileNameGameMap(), Project->StartMapFile());
  EXPECT_EQ(Project->Map()->Width(), 64);
}

TEST_F(TMapTest, ASnapshotIsTheViewAt256By192AndALoadWithAViewBuildsEveryTerrainSector)
{
  const auto Project = Start();
  Project->NewMap(48, 48, 0);
  // The GUI is shown first, so the check after the snapshot proves that its visibility is the same
  // as before.
  Project->GuiBaseControl()->SetVisible(true);
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_TRUE(Project->GuiBaseControl()->Visible());
  TBitmap* Shot = Project->SnapShotBitmap();
  EXPECT_EQ(Shot->Width(), 256);
  EXPECT_EQ(Shot->Height(), 192);
  EXPECT_EQ(Shot->PixelFormat(), pf24bit);
  const String Name = ".\\data\\maps\\shot.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  std::unique_ptr<TStream> File = CreateFileStream(Name, fmOpenRead, true);
  TBitmap Preview;
  // The preview is read straight from the opened map file, without loading the map it belongs to.
  ASSERT_TRUE(Project->ReadMapPreview(File.get(), &Preview));
  EXPECT_EQ(Preview.Width(), 256);

  std::vector<Integer> Sectors;
  Project->RenderTree()->ProgressBar()->OnChange = [&](Integer AStage, Integer APosition) {
    if (AStage == 2)
      Sectors.push_back(APosition);
  };
  ASSERT_TRUE(Project->LoadMapFromFile(Name));           // the view has its context now
  TXHeightField* Field = Project->Terrain()->HeightField();
  // With a single sector neither the loop nor the progress check at the end would say much; two or
  // more positions of stage 2 need several sectors.
  ASSERT_GT(Field->SectorRows() * Field->SectorCols(), 1);
  for (Integer I = 0; I < Field->SectorRows(); ++I)
    for (Integer J = 0; J < Field->SectorCols(); ++J) {
      EXPECT_FALSE(Field->SectorDirty(I, J)) << I << "," << J;
      // Built in the view's context: a sector built without one has no display lists to draw.
      EXPECT_GT(Field->SectorFaceTriangles(I, J), 0) << I << "," << J;
    }
  EXPECT_GE(Sectors.size(), 2u);
}

TEST_F(TMapTest, ALoadWithAViewBuildsTheImpostersOfItsActorsAndTheBordersWholeBeforeTheFirstFrame)
{
  // The stone of the castles is held: loaded with every map, though nothing on this one uses it.
  const std::filesystem::path Library = FFolder.Program() / "data" / "actors" / "actors.medium.cfg";
  std::ifstream In(Library, std::ios::binary);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t At = Text.find("LODActorFileName = .\\data\\actors\\castle_stone.actor");
  ASSERT_NE(At, std::string::npos);
  // The line goes in at the start of the line after the actor's file name, so the setting ends up
  // among the entries of that same actor.
  Text.insert(Text.find('\n', At) + 1, "   HoldRequested = True\n");
  // Written before the project starts, since the actor library is read from this file at that
  // time.
  TProjectFolder::Write(Library, Text);
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  // One tree is placed so that the map uses an actor with an imposter; on an empty map the
  // register checked below would have nothing to show.
  TXPlayer* Nature = Project->Players()->AddPlayer();
  Nature->Name = "Nature";
  Nature->SetPlayerRace(Project->Races()->RaceByName("Wilds"));
  ASSERT_NE(Nature->CreateGameObject("Wilds", "Broadleaf", {2, 0, 2}), nullptr);
  const String Name = ".\\data\\maps\\trees.map";
  ASSERT_TRUE(Project->SaveMapToFile(Name));
  Project->Viewer()->Render();   // the view has its context, as at the game's first paint
  std::vector<Integer> Imposters;
  Project->RenderTree()->ProgressBar()->OnChange = [&](Integer AStage, Integer APosition) {
    if (AStage == 1)
      Imposters.push_back(APosition);
  };
  ASSERT_TRUE(Project->LoadMapFromFile(Name));
  TXLODActorLibrary* Actors = Project->Resource()->LODActorLibrary();
  EXPECT_TRUE(Actors->FindByName("castle_stone")->LODActorLoaded()) << "held for every map";
  TXLODActor* Tree = Actors->FindByName("broadleaf")->LODActor();
  TQVRStaticImposterBuilder* Builder = Tree->GetActor(0)->ImposterBuilder();
  ASSERT_NE(Builder, nullptr);
  ASSERT_FALSE(Builder->ImposterRegister().empty());
  // An allocated handle means that the GL object exists already. Were it missing, the work would
  // fall to the first frames after the load and make them stutter.
  for (TImposter* I : Builder->ImposterRegister())
    EXPECT_TRUE(I->IsHandleAllocated()) << "drawn during the load, not in the first frames";
  EXPECT_FALSE(Imposters.empty()) << "the imposters are a stage of the load's progress";
  TXTerrainBorders* Borders = Project->Terrain()->Borders();
  ASSERT_TRUE(Borders->Enabled() && Borders->Visible());
  // A listed region has its drawing prepared, and flags of 0 mean that no change is waiting to be
  // worked in. Both together say that the first frame has nothing left to build here.
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    EXPECT_TRUE(Borders->RegionListed(R)) << BorderRegionNames[R];
    EXPECT_EQ(Borders->RegionFlags(R), 0) << BorderRegionNames[R];
  }
}

TEST_F(TMapTest, AWaterFieldIsDrawnInTheMapsViewAndBoxedAtItsSurface)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  // Why two frames: the first also draws the horizon's top-down picture of the terrain.
  ASSERT_TRUE(Project->TakeSnapShot());
  RenderStatistics.Reset();
  ASSERT_TRUE(Project->TakeSnapShot());
  // The counts of the view without water, kept as the base: the field may add exactly one object
  // and two triangles, the two halves of one flat rectangle.
  const Integer Objects = RenderStatistics.DrawnObjects, Triangles = RenderStatistics.Triangles;
  TXWaterField* Lake = Project->Map()->WaterFields()->Add();
  ASSERT_NE(Lake, nullptr);
  EXPECT_EQ(Lake->Parent(), Project->RenderTree()->SpacePartition());
  Lake->SetRect(-8, -4, 8, 4);
  Lake->OffsetY = 2;
  const TAABB Box = Lake->GetAxisAlignedBox();
  EXPECT_EQ(Box.Max.X, 8.0f);
  EXPECT_EQ(Box.Max.Y, 2.5f);                            // the default water's offset 0.5 + 2
  EXPECT_EQ(Box.Max.Z, 4.0f);
  RenderStatistics.Reset();
  ASSERT_TRUE(Project->TakeSnapShot());
  // Drawn once, in the view: its sectors lie well inside the view, so the horizon pass leaves them.
  EXPECT_EQ(RenderStatistics.DrawnObjects, Objects + 1);
  EXPECT_EQ(RenderStatistics.Triangles, Triangles + 2);
  // With the horizon hidden the counts stay the same. If its pass had drawn the field as well,
  // hiding it would have lowered them.
  Project->RenderTree()->HorizonRender()->SetVisible(false);
  RenderStatistics.Reset();
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_EQ(RenderStatistics.DrawnObjects, Objects + 1);
  EXPECT_EQ(RenderStatistics.Triangles, Triangles + 2);
}

TEST(TXWaterFields, RectanglesNamesAndABlockThatDoesNotFit)
{
  TXSpacePartition Partition(nullptr);
  // Declared after the partition and so destroyed before it: the list still has a living partition
  // when it lets go of its fields.
  TXWaterFields Fields;
  EXPECT_EQ(Fields.Add(), nullptr);                      // no partition to put it in
  Fields.SetSpacePartition(&Partition);
  TXWaterField* F = Fields.Add();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->Parent(), &Partition);
  EXPECT_EQ(F->Name, "WaterField-1");
  F->SetRect(10, 4, 2, 8);
  EXPECT_EQ(F->Width, 8.0f);
  EXPECT_EQ(F->Height, 4.0f);
  EXPECT_EQ(F->X(), 6.0f);
  EXPECT_EQ(F->Z(), 6.0f);
  F->Name = "Moat";
  EXPECT_EQ(Fields.IndexOfName("moat"), 0);
  // A field can also be deleted directly. It has to take itself off the list, or the list would
  // keep a pointer to freed memory.
  delete Fields.GetItem(0);                              // a freed field leaves its list
  EXPECT_EQ(Fields.GetCount(), 0);

  Fields.Add();
  // A block of zero fields is valid and still replaces the contents, so the field added above has
  // to go.
  TMemoryStream Empty;
  Empty.WriteInteger(0);
  Empty.SetPosition(0);
  Fields.ReadFromStream(&Empty);
  EXPECT_EQ(Fields.GetCount(), 0);

  TMemoryStream Huge;
  // A count of 2,147,483,647 with no data behind it is refused by an exception. Afterwards both
  // the list and the partition are empty, so no half-read field is left in either.
  Huge.WriteInteger(0x7fffffff);
  Huge.SetPosition(0);
  EXPECT_THROW(Fields.ReadFromStream(&Huge), EReadError);
  EXPECT_EQ(Fields.GetCount(), 0);
  EXPECT_EQ(Partition.Count(), 0);

  Fields.Add();
  Partition.FreeChildren();                              // the partition's clear frees them too
  EXPECT_EQ(Fields.GetCount(), 0);
}

TEST_F(TMapTest, AGenerateRequestDrawsOneMapForOneKeyAndRefusesSizesOutsideItsRange)
{
  const auto Project = Start();
  TXGenMapRequest Request;
  Request.Width = 48;
  Request.Height = 40;
  Request.BorderWidth = 8;
  Request.NumCells = 3;
  Request.Zone = "Temperate";
  Request.Preset = "Hills";
  Request.RandKey = 7;
  // Goes the way the game does, by a request and a step, and returns the saved map as bytes. The
  // request is captured by reference, so a change made to it between two calls takes effect in the
  // next map.
  const auto GenerateIn = [&](TXProject& AProject) {
    AProject.RequestGenMap(Request);
    AProject.CadencerProgress(nullptr, 0.01, 1.0);
    EXPECT_FALSE(AProject.NeededGenMap());
    TMemoryStream M;
    AProject.SaveMapToStream(&M);
    // The length is passed along because a map contains zero bytes, at which a string made from
    // the pointer alone would end.
    return String(reinterpret_cast<const char*>(M.Memory()), size_t(M.Size()));
  };
  const auto Generate = [&] { return GenerateIn(*Project); };
  Request.WaterInd = 1;
  TXSkyDome* Sky = Project->RenderTree()->Environment()->SkyDome();
  // A value the sample does not use, so the 24 found after the generation must have been read from
  // the sky dome file and cannot be a leftover.
  Sky->DownSkyDomeBand.SetSlices(5);
  const String First = Generate();
  EXPECT_EQ(Project->Map()->WaterManager()->GetCurrentWaterIndex(), 1) << "the water type asked for";
  EXPECT_EQ(Sky->DownSkyDomeBand.Slices(), 24) << "the sky dome file's, which the light pattern took for the keys it lacks";
  TXTerrainData* Data = Project->Terrain()->TerrainData();
  EXPECT_EQ(Data->Width(), 48);
  EXPECT_GT(Data->GetMaxHeight() - Data->GetMinHeight(), 1.0f) << "hills and valleys, not an empty map";
  const TXPlayer* Nature = Project->Players()->FindPlayerByName("Nature");
  ASSERT_NE(Nature, nullptr) << "the pattern player";
  EXPECT_EQ(Nature->ControlMode(), cmNone);
  EXPECT_EQ(Nature->PlayerRace(), Project->Resource()->Races()->RaceByName("Wilds"));
  // A fresh project is used, and its clock is stepped to 1.0 like that of the first. Whole files
  // can therefore be equal, and nothing the first project did before can have influenced the
  // result.
  EXPECT_TRUE(GenerateIn(*Start()) == First) << "the same request writes the same map";
  Request.RandKey = 8;
  EXPECT_FALSE(GenerateIn(*Start()) == First);
  // Zero asks for the default width, the larger of 48 and 40. The borders are hidden first, so
  // their being visible afterwards is the work of the generation.
  Request.BorderWidth = 0;
  Project->Terrain()->Borders()->SetVisible(false);
  Generate();
  EXPECT_EQ(Project->Terrain()->Borders()->Width(), 48.0f) << "without a width the border is as wide as the map's larger side";
  EXPECT_TRUE(Project->Terrain()->Borders()->Visible()) << "a map with borders shows them, though they were enabled already";

  // The widths 8 and 1025 lie outside 16 to 1024, and the cell counts 0 and 17 are refused as
  // well. One value is wrong in each pair and the other is good, so a refusal can be put down to
  // that value.
  for (const auto& [Width, Cells] : {std::pair{8, 3}, std::pair{1025, 3}, std::pair{48, 0}, std::pair{48, 17}}) {
    Request.Width = Width;
    Request.NumCells = Cells;
    EXPECT_FALSE(Project->GenerateMap(Request));
    EXPECT_NE(Project->LastMapError().find("16 to 1024"), String::npos) << Project->LastMapError();
    EXPECT_EQ(Project->Terrain()->Width(), 48) << "the map stays as it was";
  }
}

// A generation in run mode leaves it for pmNone while it draws the map (its GUI state runs there),
// reads the ambient sound and GUI files it is given, and comes back to run mode with the scene's
// reports held, then settles as a load does (the mini-map draws the new map) and runs the GUI's
// update state.
TEST_F(TMapTest, AGenerationRunsInPmNoneReadsItsAmbientAndGuiFilesAndRunsItsGuiState)
{
  const auto Project = Start();
  TXBaseControl* Gui = Project->GuiBaseControl();
  std::vector<TGuiStateRun> Runs;
  std::vector<TXProjectMode> Modes;
  std::vector<bool> Held;
  // Each state notes the project's mode and whether the scene was held at the moment it ran. The
  // two lists therefore grow in step with Runs, and entry N of one belongs to entry N of the
  // others.
  for (const char* Name : {"Made", "Gone", "Updated", "AfterGeneration"})
    AddRecordingStates(*Gui->StateMachine(), {Name}, Runs)->OnRun = [&] {
      Modes.push_back(Project->Mode());
      Held.push_back(Project->Scene()->IsUpdating());
    };
  Gui->SetStateName(gsCreateGUI, "Made");
  Gui->SetStateName(gsDestroyGUI, "Gone");
  Gui->SetStateName(gsUpdateGUI, "Updated");
  Project->SetMode(pmRun);
  // Entering run mode has already run the state that creates the GUI. The lists are emptied so
  // that they hold the generation's own states alone.
  Runs.clear();
  Modes.clear();
  Held.clear();

  const auto GuiFile = Maps() / "generated.gui";
  TProjectFolder::Write(GuiFile, "section.begin\r\n   StateMachineFileName =\r\n   KeyRepeatDelay = 0.75\r\nsection.end\r\n");
  TXAmbientThreadCollection Given;
  Given.AddThread("Birds");
  TQVRParserEx Ambient;
  Given.SaveToParserStruct(Ambient.AddSection());
  const auto AmbientFile = Maps() / "generated.amb";
  ASSERT_TRUE(Ambient.SaveToFile(EngineName(AmbientFile)));
  TXGenMapRequest Request;
  Request.Width = Request.Height = 32;
  Request.NumCells = 3;
  Request.Zone = "Temperate";
  Request.Preset = "Hills";
  Request.AmbSndFile = EngineName(AmbientFile);
  Request.GuiFile = EngineName(GuiFile);
  Request.GuiState = "AfterGeneration";
  ASSERT_TRUE(Project->RenderTree()->MiniMap()->Picture().Empty());
  ASSERT_TRUE(Project->GenerateMap(Request)) << Project->LastMapError();
  EXPECT_EQ(GuiStatesRun(Runs), (std::vector<String>{"Gone", "AfterGeneration", "Made", "Updated"}));
  // Read together with the names above: Gone runs while still in pmRun, AfterGeneration in pmNone,
  // Made back in pmRun with the scene held, and Updated in pmRun once it is released.
  EXPECT_EQ(Modes, (std::vector<TXProjectMode>{pmRun, pmNone, pmRun, pmRun}));
  EXPECT_EQ(Held, (std::vector<bool>{false, false, true, false}));
  EXPECT_FLOAT_EQ(Gui->KeyRepeatDelay(), 0.75f);
  ASSERT_EQ(Project->Map()->AmbientSound()->GetThreadCount(), 1);
  EXPECT_EQ(Project->Map()->AmbientSound()->GetThread(0)->ThreadName(), "Birds");
  TXMiniMap* MiniMap = Project->RenderTree()->MiniMap();
  EXPECT_FALSE(MiniMap->PictureDue());
  EXPECT_EQ(MiniMap->Picture().Width(), MiniMap->TextureWidth());
}

// A size set on its own keeps the map's other sizes, and a new size or season set asks the mini-map
// for a new picture; a season set without a terrain set for its season is not taken, and leaving a
// set refreshes its library's cliffs. The map's state machine takes a copy of the one handed to it;
// its ambient threads copy nothing and say so.
TEST_F(TMapTest, TheMapsSettersKeepTheOtherValuesAndASeasonSetNeedsATerrainSetForItsSeason)
{
  const auto Project = Start();
  TXMap* Map = Project->Map();
  TXMiniMap* MiniMap = Project->RenderTree()->MiniMap();
  Map->SetSize(32, 24, 4);
  // Mind the sense of this flag: true says that the picture stands, and a setter asks for a new
  // one by turning it to false. It is set to true first so that the turn can be seen.
  MiniMap->SetChanged(true);
  Map->SetWidth(40);
  EXPECT_FALSE(MiniMap->Changed());
  Map->SetHeight(16);
  EXPECT_EQ(Map->Width(), 40);
  EXPECT_EQ(Map->Height(), 16);
  // Rows follow the height and columns the width, two cells to a unit at resolution 4: 16 gives 32
  // and 40 gives 80. The grid has thus kept up with both single setters.
  EXPECT_EQ(Map->World()->RowCount(), 32);
  EXPECT_EQ(Map->World()->ColumnCount(), 80);

  TXSeasonSetLibrary* Sets = Project->Resource()->SeasonSetLibrary();
  TXSeasonSet* Temperate = Sets->FindByName("Temperate");
  TXSeasonSet* Polar = Sets->FindByName("Polar");
  ASSERT_EQ(Map->SeasonSet(), Temperate);
  // The library takes over the new set and hands back a plain pointer to it. The set is left
  // without terrain sets, which is the reason the map does not accept it.
  TXSeasonSet* Bare = Sets->Add(std::make_unique<TXSeasonSet>());
  Bare->Name = "Bare";
  Map->SetSeasonSet(Bare);
  EXPECT_EQ(Map->SeasonSet(), Temperate);
  TXCliffBlockSetLibrary* Cliffs = Project->Resource()->CliffBlockSetLibrary();
  ASSERT_GT(Cliffs->Count(), 0);
  // One cliff set is loaded by hand, so that finding it unloaded afterwards shows that the change
  // of season set refreshed the library.
  Cliffs->Get(0)->Load();
  MiniMap->SetChanged(true);
  Map->SetSeasonSet(Polar);
  EXPECT_EQ(Map->SeasonSet(), Polar);
  EXPECT_EQ(Project->Terrain()->TerrainSet(), Polar->GetCurrentTerrainSet());
  EXPECT_FALSE(Cliffs->Get(0)->Loaded());
  EXPECT_FALSE(MiniMap->Changed());

  TXStateMachine Given;
  auto* Begin = new TXScriptState;
  Begin->SetName("Begin");
  Given.AddState(Begin);
  Map->SetStateMachine(&Given);
  EXPECT_NE(Map->StateMachine()->FindState("Begin"), nullptr);
  String Asked;
  // The prompt answers for the user: it keeps the text and chooses to ignore, so the program goes
  // on past the assertion. The earlier prompt is put back soon after, as this one refers to a
  // local string.
  const TDebugAssertPrompt Before = SetDebugAssertPrompt([&](const String& AText) {
    Asked = AText;
    return daIgnore;
  });
  TXAmbientThreadCollection Threads;
  Threads.AddThread("Birds");
  Map->SetAmbientSound(&Threads);
  SetDebugAssertPrompt(Before);
  EXPECT_NE(Asked.find("ASSERT"), String::npos);
  EXPECT_EQ(Map->AmbientSound()->GetThreadCount(), 0);
}

TEST_F(TMapTest, TheSampleTreesWearTheLookOfTheMapsSeasonAndChangeWithIt)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXSeasonSet* Set = Project->Map()->SeasonSet();
  ASSERT_NE(Set, nullptr);
  Set->SetSeason(0);
  TXPlayer* Nature = Project->Players()->AddPlayer();
  TXGameObject* Trees[] = {Nature->CreateGameObject("Wilds", "Broadleaf", {2, 0, 2}),
                           Nature->CreateGameObject("Wilds", "Conifer", {6, 0, 2})};
  for (TXGameObject* T : Trees) {
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->GetMaterialName(), "trees");
  }
  // Season 3 has no look of its own and returns to the plain material. Winter comes twice, once
  // after autumn and once from the plain look, so the material has to be chosen from the season
  // and not from the look worn before.
  for (const auto& [Season, Look] : {std::pair{1, "trees_autumn"}, std::pair{2, "trees_winter"}, std::pair{3, "trees"},
                                     std::pair{2, "trees_winter"}}) {
    // Both calls are needed: the first changes the season of the set, the second hands the set to
    // the map again, and after that the trees are expected in the new look.
    Set->SetSeason(Season);
    Project->Map()->SetSeasonSet(Set);
    for (TXGameObject* T : Trees)
      EXPECT_EQ(T->GetMaterialName(), Look) << "season " << Season;
  }
  EXPECT_EQ(Nature->CreateGameObject("Wilds", "Broadleaf", {10, 0, 2})->GetMaterialName(), "trees_winter")
      << "a tree planted in winter";
}

TEST_F(TMapTest, PlayersGroupsAndArmiesComeBackWithTheMapAndSaveToTheSameBytes)
{
  // Used for both projects, as the loading one must know the race and the type that the stored
  // objects belong to. The refresh, the mode and the stopped players keep the two saves comparable
  // byte for byte.
  const auto Prepare = [&](TXProject* P) {
    MarchlandMap(P, 100);
    ASSERT_TRUE(XRefreshWorldFromTerrain(*P));
    P->SetMode(pmNone);
    P->Players()->SetEnabled(false);
  };
  const auto Project = Start();
  Prepare(Project.get());
  TXPlayers* Players = Project->Players();
  TXPlayer* Red = Players->AddPlayer();
  Red->Name = "Red";
  TXPlayer* Blue = Players->AddPlayer();
  Blue->Name = "Blue";
  Red->AddEnemyPlayer(Blue);
  TXGroup* G = Red->AddGroup();
  G->Name = "Pikes";
  for (Integer I = 0; I < 3; ++I) {
    TXGameObject* O = Red->CreateGameObject("Marchland", "Pikeman", {Single(I), 0, 4});
    O->SetCustomName(Format("pike%d", I));
    G->AddGameObject(O);
  }
  G->GameObjectsGrid()->SetGridCols(3);
  G->GameObjectsGrid()->Rebuild();
  Blue->CreateGameObject("Marchland", "Pikeman", {10, 0, 10});
  Red->Armies()->AddArmy()->AddGroup(G);
  const auto First = Maps() / "armies1.map", Second = Maps() / "armies2.map";
  // As in the test of the whole map, a frame is run before the first save so that it holds the
  // same derived values as a save made after a load.
  MapTestRunAFrame(*Project);
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(First)));

  const auto Other = Start();
  Prepare(Other.get());
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(First))) << Other->LastMapError();
  TXPlayers* Loaded = Other->Players();
  ASSERT_EQ(Loaded->GetPlayerCount(), 2);
  TXPlayer* R = Loaded->GetPlayer(0);
  EXPECT_EQ(R->Name, "Red");
  EXPECT_EQ(R->GetGameObjectCount(), 3);
  EXPECT_EQ(Loaded->GetPlayer(1)->GetGameObjectCount(), 1);
  ASSERT_EQ(R->GroupCount(), 1);
  EXPECT_EQ(R->GetGroup(0)->GetCountGameObjects(), 3);
  EXPECT_EQ(R->Armies()->GetGroupInArmy(0, 0), R->GetGroup(0));
  EXPECT_TRUE(R->IsEnemyPlayer(Loaded->GetPlayer(1)));
  ASSERT_TRUE(Other->SaveMapToFile(EngineName(Second)));
  std::string A = MapTestBytes(First), B = MapTestBytes(Second);
  ASSERT_EQ(A.size(), B.size());
  const size_t Time = MapTestTimeRow(A);
  std::fill_n(A.begin() + Time, 8, '\0');
  std::fill_n(B.begin() + Time, 8, '\0');
  EXPECT_TRUE(A == B);

  // A damaged players' section fails the load and leaves the world as it was.
  const size_t Section = A.find("PlayersBegin");
  ASSERT_NE(Section, std::string::npos);
  const Integer Huge = 0x7FFFFFF;
  // The sum steps over the 12 letters of the tag and 19 bytes of fields, and lands on 4 bytes that
  // become 134,217,727. They are copied as bytes because this place in the file need not be
  // aligned for an Integer.
  std::memcpy(A.data() + Section + 12 + 4 + 2 + 4 + 1 + 4 + 4, &Huge, 4);
  const auto Bad = Maps() / "bad-players.map";
  MapTestWriteBytes(Bad, A);
  EXPECT_FALSE(Other->LoadMapFromFile(EngineName(Bad)));
  EXPECT_NE(Other->LastMapError().find("Players section: offset"), String::npos) << Other->LastMapError();
  // The counts are those of the load before. The damaged section was refused without taking away
  // the players, their groups or the objects in them.
  EXPECT_EQ(Other->Players()->GetPlayerCount(), 2);
  EXPECT_EQ(Other->Players()->GetPlayer(0)->GetGroup(0)->GetCountGameObjects(), 3);
}

// Only the game's saves carry the ticks a saved game goes on with: an editor's map has no such
// block, a game's save brings back the random numbers' seed and the sections' phases after its load,
// and a damaged block fails the load with its name.
TEST_F(TMapTest, AGameSaveCarriesItsTicksAndAnEditorSaveDoesNot)
{
  const auto Prepare = [&](TXProject* P) { MarchlandMap(P, 300); };
  const auto Project = Start();
  Prepare(Project.get());
  TXPlayer* Red = Project->Players()->AddPlayer();
  Red->Name = "Red";
  for (Integer I = 0; I < 2; ++I)
    Red->CreateGameObject("Marchland", "Pikeman", {Single(I), 0, 4});
  MapTestRunAFrame(*Project);
  const auto Edited = Maps() / "edited.map", Saved = Maps() / "saved.map";
  Project->SetMode(pmEdit);
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Edited)));
  EXPECT_EQ(MapTestBytes(Edited).find("GameMapTicksBegin"), std::string::npos);

  Project->SetMode(pmRun);
  // Advances the objects by 0.07 seconds, or 70 of the 300 milliseconds between two runs of their
  // state. The section is left partway through its interval, so there is a phase above zero to
  // save.
  Red->Partition()->Advance({0.07, 1.0});
  const Single Phase = Red->Partition()->GetSection(0)->Phase().DeltaTime;
  ASSERT_GT(Phase, 0.0f);
  RandSeed = 4242;
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Saved)));
  const LongInt Seed = RandSeed;                   // the seed as the save's last block found it
  std::string Bytes = MapTestBytes(Saved);
  const size_t Block = Bytes.find("GameMapTicksBegin");
  ASSERT_NE(Block, std::string::npos);

  const auto Other = Start();
  Prepare(Other.get());
  // The seed is one global shared by both projects, so it still holds the first one's value here.
  // Changing it makes sure that the seed compared below was brought back by the load.
  RandSeed = 1;
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(Saved))) << Other->LastMapError();
  EXPECT_EQ(RandSeed, Seed);
  TXPlayer* R = Other->Players()->FindPlayerByName("Red");
  ASSERT_TRUE(R && R->Partition()->GetSectionCount() == 1);
  EXPECT_EQ(R->Partition()->GetSection(0)->Phase().DeltaTime, Phase);
  EXPECT_EQ(R->Partition()->GetSection(0)->GetCount(), 2);

  // The player count of the block's players' part, after its tag, seed and seed counter.
  const Integer Players = 9;
  // The tag has 17 letters, so the count lies 17 + 4 + 1 + 8 + 8 = 38 bytes behind the start of
  // the block. The file has one player, and a count of 9 no longer agrees with it.
  std::memcpy(Bytes.data() + Block + 17 + 4 + 1 + 8 + 8, &Players, 4);
  const auto Bad = Maps() / "bad-ticks.map";
  MapTestWriteBytes(Bad, Bytes);
  EXPECT_FALSE(Other->LoadMapFromFile(EngineName(Bad)));
  EXPECT_NE(Other->LastMapError().find("ticks: offset"), String::npos) << Other->LastMapError();
}

// A game's save keeps what moves its objects between ticks: three pikemen that stand in one another
// come back where they stood with their contacts in their order, the push of the last contact and a
// cleared track's point index and target (the next walk starts from them), and its static players
// their places; an editor's save has no such block.
TEST_F(TMapTest, AGameSaveBringsBackWhatMovesItsObjectsBetweenTicks)
{
  const auto Prepare = [&](TXProject* P) {
    MarchlandMap(P, 300);
    TXProperties* Type = P->Races()->RaceByName("Marchland")->ObjectCollection()->FindByBaseName("Pikeman")->Properties();
    XSetWalkerSample(Type, {0.5f, 0.05f, 90, 0.5f});
    Type->CollisionMeshProperty()->CIEnabled = true;
  };
  const auto Project = Start();
  Prepare(Project.get());
  TXPlayer* Red = Project->Players()->AddPlayer();
  Red->Name = "Red";
  std::vector<TXGameObject*> Pikes;
  // The three stand at 0, 0.6 and 1.2 in X, close enough for the middle one to touch both
  // neighbours. It is the one with two contacts, so it is the one that shows whether their order
  // is kept.
  for (Integer I = 0; I < 3; ++I)
    Pikes.push_back(Red->CreateGameObject("Marchland", "Pikeman", {Single(I) * 0.6f, 0, 4}));
  ASSERT_TRUE(Pikes[1]->CollisionInertia());
  MapTestRunAFrame(*Project);
  const auto Edited = Maps() / "edited.map", Saved = Maps() / "saved.map";
  Project->SetMode(pmEdit);
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Edited)));
  EXPECT_EQ(MapTestBytes(Edited).find("GameMapMotionBegin"), std::string::npos);

  Project->SetMode(pmRun);
  TXTrackPoint* Track = Pikes[0]->GetOwnTrackPoint();
  Track->AddPoint({0, 0, 4});
  Track->AddPoint({3, 0, 4});
  Track->SetCurrentPointIndex(1);
  // Point 1 lies at (3, 0, 4), so the target takes that place. Clearing the points leaves index 1
  // and target X = 3, and exactly these two are expected from the loaded track.
  Track->UpdateTargetPoint();
  Track->ClearPoints();                          // the index and the target stay
  Pikes[2]->PushedByCollision = true;
  // Contacts are compared by their objects' ids, as the pointers of two projects can never match.
  // The ids stay in the order of the contact list, so a changed order fails as well.
  const auto Contacts = [](TXGameObject* AObject) {
    std::vector<Integer> Ids;
    for (Integer C = 0; C < AObject->GetCollidedObjectCount(); ++C)
      Ids.push_back(AObject->GetCollidedObject(C)->UniqId);
    return Ids;
  };
  ASSERT_EQ(Contacts(Pikes[1]).size(), 2u);
  std::vector<std::vector<Integer>> Touching;
  std::vector<TVector4f> Places;
  for (TXGameObject* O : Pikes) {
    Touching.push_back(Contacts(O));
    Places.push_back(O->Position()->AsVector());
  }
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Saved)));

  const auto Other = Start();
  Prepare(Other.get());
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(Saved))) << Other->LastMapError();
  TXPlayer* R = Other->Players()->FindPlayerByName("Red");
  ASSERT_TRUE(R && R->GetGameObjectCount() == 3);
  for (Integer I = 0; I < 3; ++I) {
    TXGameObject* O = R->GetGameObject(I);
    // Compared for equality and not within a tolerance: the positions have to come back to the
    // bit, or the next ticks would run differently from those of the game that was saved.
    EXPECT_EQ(O->Position()->AsVector().X, Places[size_t(I)].X) << I;
    EXPECT_EQ(Contacts(O), Touching[size_t(I)]) << I;
  }
  const TXTrackPoint* Loaded = R->GetGameObject(0)->TrackPoint();
  EXPECT_EQ(Loaded->CurrentPointIndex(), 1);
  EXPECT_EQ(Loaded->TargetPoint.X, 3.0f);
  EXPECT_TRUE(R->GetGameObject(2)->PushedByCollision);
  EXPECT_FALSE(R->GetGameObject(1)->PushedByCollision);

  // A reload of the same map keeps its static players; each goes back to its place among the others.
  TXPlayer* Pool = Project->Players()->AddPlayer();
  Pool->Name = "@pool";
  Pool->StaticPlayer = true;
  // Blue is added after the static player, so the static one stands between two others. Merely
  // putting it at the front or at the end after the reload would give a wrong order.
  Project->Players()->AddPlayer()->Name = "Blue";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Saved)));
  ASSERT_TRUE(Project->LoadMapFromFile(EngineName(Saved), String(), true)) << Project->LastMapError();
  std::vector<String> Order;
  for (const TXPlayer* P : Project->Players()->Peers())
    Order.push_back(P->Name);
  EXPECT_EQ(Order, (std::vector<String>{"Red", "@pool", "Blue"}));
}

// At the end of a load the mini-map takes its top-down picture of the new ground with the camera
// the render tree gives it; the camera is handed back as it was.
TEST_F(TMapTest, ALoadedMapGivesTheMiniMapItsPictureOfTheGround)
{
  const auto Project = Start();
  Project->NewMap(64, 64, 0);
  const auto File = Maps() / "picture.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(File)));
  const auto Other = Start();
  TXMiniMap* MiniMap = Other->RenderTree()->MiniMap();
  ASSERT_NE(MiniMap->Camera(), nullptr);
  EXPECT_TRUE(MiniMap->Picture().Empty());
  // Remembered before the load, as the picture is taken from above and may need another style of
  // camera; the check further down finds the old style again.
  const TQVRCameraStyle Style = MiniMap->Camera()->CameraStyle();
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File))) << Other->LastMapError();
  EXPECT_EQ(MiniMap->MapWidth(), 64);
  ASSERT_FALSE(MiniMap->Picture().Empty());
  EXPECT_EQ(MiniMap->Picture().Width(), MiniMap->TextureWidth());
  EXPECT_TRUE(MiniMap->Changed());
  EXPECT_EQ(MiniMap->Camera()->CameraStyle(), Style);
  // Taken before the view has drawn, the ground is lit as the environment says, not left dark.
  const TColor Before = MapTestMeanColour(MiniMap->Picture());
  EXPECT_GT(MapTestBrightness(Before), 30) << std::hex << Before;   // 5 when left unlit

  // Once the view has drawn, the picture is drawn in the view's own context: the same ground.
  TXViewer* Viewer = Other->Viewer();
  // Without a memory viewer there is no view context to draw in, so the rest of the test is
  // skipped and not failed.
  if (!Viewer->Buffer())
    GTEST_SKIP() << "no memory viewer here";
  Viewer->SetWidth(64);
  Viewer->SetHeight(48);
  Viewer->Render();
  TQVRCamera* ViewCamera = Viewer->Buffer()->Camera();
  MiniMap->UpdateView();
  ASSERT_EQ(MiniMap->Picture().Width(), MiniMap->TextureWidth());
  const TColor After = MapTestMeanColour(MiniMap->Picture());
  // Two contexts need not produce the same pixels, so the mean of each channel may differ by up to
  // 12 of 255. A picture left dark or one of other ground would be further off than that.
  for (const Integer Shift : {0, 8, 16})
    EXPECT_NEAR(Integer(After >> Shift & 0xFF), Integer(Before >> Shift & 0xFF), 12) << std::hex << After << " " << Before;
  EXPECT_EQ(Viewer->Buffer()->Camera(), ViewCamera) << "the view keeps its camera";
}

// The load draws the mini-map's picture of the new map, shown or hidden; the picture pass marks the
// water reflection's GL objects for release after it.
TEST_F(TMapTest, TheLoadDrawsTheMiniMapsPictureOfTheNewMapEvenWhileItIsHidden)
{
  const auto Project = Start();
  Project->NewMap(64, 64, 0);
  const auto File = Maps() / "due.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(File)));
  TXMiniMap* MiniMap = Project->RenderTree()->MiniMap();
  MiniMap->SetVisible(false);
  TXWaterShader* Water = Project->Map()->WaterManager()->Shader();
  // Turned off beforehand, so that finding it set after the load is the doing of the picture drawn
  // during that load.
  Water->ReleaseFlag = false;
  ASSERT_TRUE(Project->LoadMapFromFile(EngineName(File))) << Project->LastMapError();
  ASSERT_EQ(Project->RenderTree()->WaterShader(), Water);
  EXPECT_FALSE(MiniMap->PictureDue());
  EXPECT_TRUE(MiniMap->Changed());
  EXPECT_TRUE(Water->ReleaseFlag);
  EXPECT_EQ(MiniMap->Picture().Width(), MiniMap->TextureWidth());
}

// The controlled player: the one the load names, else the stored one; a reload of the same map keeps
// the static players the section leaves out, ahead of the loaded ones.
TEST_F(TMapTest, TheLoadChoosesTheNamedOrStoredPlayerAndAReloadKeepsTheStaticPlayers)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  Project->Players()->SetEnabled(false);
  TXPlayers* Players = Project->Players();
  TXPlayer* Red = Players->AddPlayer();
  Red->Name = "Red";
  Red->SetControlMode(cmPC);
  TXPlayer* Blue = Players->AddPlayer();
  Blue->Name = "Blue";
  TXPlayer* Green = Players->AddPlayer();
  Green->Name = "Green";
  Red->AddEnemyPlayer(Green);
  Project->GameManager()->SetPlayer(Green);
  const auto File = Maps() / "players.map";
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(File)));
  const std::string Bytes = MapTestBytes(File);
  // The list of names follows the 8 bytes of the time row: 4 bytes for the count, 4 more, then the
  // letters of the first name, which is why Blue is looked for at offset 8.
  const size_t Names = MapTestTimeRow(Bytes) + 8;
  ASSERT_EQ(Bytes.substr(Names, 4), std::string("\x02\0\0\0", 4)) << "the names of the two cmPlayer players";
  EXPECT_EQ(Bytes.substr(Names + 8, 4), "Blue");

  const auto Other = Start();
  // Gives the name of the controlled player, or none if there is no player, so a failed check
  // prints a name and does not follow a null pointer. It asks again at each call, as every load
  // may choose another player.
  const auto Controlled = [&] { return Other->GameManager()->Player() ? Other->GameManager()->Player()->Name : "none"; };
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File))) << Other->LastMapError();
  EXPECT_EQ(Controlled(), "Green") << "the stored player";
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File), "red"));
  EXPECT_EQ(Controlled(), "Red") << "the named player, in any case";
  // Red was saved under cmPC. Being named by the load makes it the controlled player and changes
  // its mode to go with that.
  EXPECT_EQ(Other->Players()->FindPlayerByName("Red")->ControlMode(), cmPlayer);
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File), "Nobody"));
  EXPECT_EQ(Controlled(), "Green") << "an unknown name falls back to the stored one";

  TXPlayer* Pool = Other->Players()->AddPlayer();
  Pool->Name = "@pool";
  Pool->StaticPlayer = true;
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File), String(), true));
  TXPlayers* Loaded = Other->Players();
  ASSERT_EQ(Loaded->GetPlayerCount(), 4);
  EXPECT_EQ(Loaded->GetPlayer(0), Pool) << "kept, ahead of the loaded players";
  // Green is number 2 among the saved players, but number 3 once the static player stands in
  // front. Counting from the start of the full list, number 2 would be Blue, and Red would get the
  // wrong enemy.
  EXPECT_TRUE(Loaded->FindPlayerByName("Red")->IsEnemyPlayer(Loaded->FindPlayerByName("Green")))
    << "the relations count the loaded players alone";
  EXPECT_FALSE(Pool->IsEnemyPlayer(Loaded->FindPlayerByName("Blue")));
  ASSERT_TRUE(Other->LoadMapFromFile(EngineName(File), String(), false));
  EXPECT_EQ(Other->Players()->GetPlayerCount(), 3) << "a load that is no reload replaces every player";
}

// A decal of the map lives under the space partition and is drawn in the map's view through its
// shader pools; a pattern stamps into the map's one world grid.
TEST_F(TMapTest, AMapDecalIsDrawnInTheMapsViewAndPatternsWriteTheMapsWorld)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  ASSERT_TRUE(Project->TakeSnapShot());
  RenderStatistics.Reset();
  ASSERT_TRUE(Project->TakeSnapShot());
  const Integer Objects = RenderStatistics.DrawnObjects;
  // The road's summer look of the sample: its picture laid over the ground by its alpha.
  TQVRLibMaterial* Look = Project->Resource()->DecalCollection()->MaterialLibraryInterface()->FindMaterial("road.summer");
  ASSERT_NE(Look, nullptr);
  EXPECT_FALSE(Look->Material()->GetTexture()->Disabled());
  EXPECT_EQ(Look->Material()->BlendingMode(), bmTransparency);
  TBitmap Before;
  // A copy of the view without the road. The project's own bitmap is taken again further down, so
  // the earlier picture has to be kept apart from it.
  Before.Assign(Project->SnapShotBitmap());
  TXDecal* Road = Project->Map()->DecalManager()->AddDecal("road");
  ASSERT_NE(Road, nullptr);
  TXSpacePartition* Partition = Project->RenderTree()->SpacePartition();
  EXPECT_EQ(Road->Parent(), Partition);
  ASSERT_NE(Partition->SpaceChildOf(Road), nullptr);
  EXPECT_NE(Partition->SpaceChildOf(Road)->RSLODPool, nullptr) << "dispatched into its material's shader pools";
  RenderStatistics.Reset();
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_GT(RenderStatistics.DrawnObjects, Objects);
  // Where the road lies the grass turns to the road's grey brown: red above blue, green no longer
  // ahead of red.
  Integer Grass = 0;
  // Counts the pixels that turned from grass to road. Before, green must exceed red by more than
  // 10; after, red must reach green and exceed blue by more than 15. A pixel going from blue 40,
  // green 110, red 70 to 60, 90, 95 counts. Grass is refilled by each call and so describes the
  // latest one.
  const auto Roadside = [&](const TBitmap* AAfter) {
    Integer Count = 0;
    Grass = 0;
    // The smaller of the two sizes bounds the loops, so neither bitmap is read outside its rows
    // and columns.
    for (Integer Y = 0; Y < std::min(AAfter->Height(), Before.Height()); ++Y)
      for (Integer X = 0; X < std::min(AAfter->Width(), Before.Width()); ++X) {
        const Byte* P = Before.ScanLine(Y) + X * Before.BytesPerPixel();   // blue, green, red
        const Byte* Q = AAfter->ScanLine(Y) + X * AAfter->BytesPerPixel();
        Grass += P[1] > P[2] + 10 ? 1 : 0;
        Count += P[1] > P[2] + 10 && Q[2] >= Q[1] && Q[2] > Q[0] + 15 ? 1 : 0;
      }
    return Count;
  };
  EXPECT_GT(Roadside(Project->SnapShotBitmap()), 200) << "the road shows in the view";
  EXPECT_GT(Grass, Before.Width() * Before.Height() / 2) << "a green map before the decal";
  // Saved and loaded again, the decal takes its material from the library as before.
  ASSERT_TRUE(Project->SaveMapToFile(EngineName(Maps() / "decal.map")));
  ASSERT_TRUE(Project->LoadMapFromFile(EngineName(Maps() / "decal.map"))) << Project->LastMapError();
  ASSERT_EQ(Project->Map()->DecalManager()->GetCount(), 1);
  // The same material object as before the save, so the decal looks it up in the library and does
  // not bring a copy of its own.
  EXPECT_EQ(Project->Map()->DecalManager()->GetDecal(0)->Material()->LibMaterial(), Look);
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_GT(Roadside(Project->SnapShotBitmap()), 200) << "the loaded road shows in the view";

  TXPatternCollection* Patterns = Project->Resource()->PatternCollection();
  ASSERT_NE(Patterns->World(), nullptr);
  // Written through the patterns and read through the map: the value is found there only if both
  // work on one grid.
  Patterns->World()->SetTag(3, 4, 9);
  EXPECT_EQ(Project->Map()->World()->GetCellTag(3, 4), 9);
  EXPECT_EQ(Patterns->World()->RowCount(), Project->Map()->World()->RowCount());
  EXPECT_EQ(Patterns->SpacePartition(), Project->Map()->DecalSpace());
}

TEST_F(TMapTest, AGroundChangeStandsTheObjectsOfItsSectorOnTheNewGround)
{
  const auto Project = Start();
  MarchlandMap(Project.get(), 100);
  TXObjectItem* Type = Project->Races()->RaceByName("Marchland")->FindObjectByBaseName("Pikeman");
  ASSERT_NE(Type, nullptr);
  TXOffsetProperty* O = Type->Properties()->OffsetProperty();
  O->Enabled = true;
  // With this on and no extra offset, an object's height is that of the ground under it: 0 now,
  // and 2 after the change.
  O->AutoOffset = true;
  O->Offset = {0, 0, 0};
  TXPlayer* Red = Project->Players()->AddPlayer();
  TXGameObject* Near = Red->CreateGameObject("Marchland", "Pikeman", {5, 0, 3});
  TXGameObject* Far = Red->CreateGameObject("Marchland", "Pikeman", {-20, 0, -20});
  ASSERT_TRUE(Near && Far);
  // The vertices around scene (5, 3): column 5 + 32, row 32 - 3.
  TXTerrainData* Data = Project->Terrain()->TerrainData();
  // Vertex (37, 29) lies under the near pikeman. Raising the ring around it as well makes the
  // ground level at 2 there, so the height expected needs no slope worked in. The far one stands
  // at column 12, row 52, well outside.
  for (Integer I = 36; I <= 38; ++I)
    for (Integer J = 28; J <= 30; ++J)
      Data->SetVertexHeight(I, J, 2);
  EXPECT_NEAR(Near->Position()->Y(), 2, 1e-4);
  EXPECT_NEAR(Far->Position()->Y(), 0, 1e-4);
}

TEST_F(TMapTest, ThePaintedCliffsOfTheSampleAreUprightBanksInTheirSetsSeasonMaterial)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TXTerrain* Terrain = Project->Terrain();
  TXPaintBrush Brush = RaisedDiscBrush();
  Terrain->Paint(Brush, true, 0, 0);
  TXMaterialLibraryInterface* Materials = Project->Resource()->CliffBlockSetLibrary()->Materials();
  TQVRLibMaterial* Grass = Materials->FindMaterial("cliff.grass");
  ASSERT_NE(Grass, nullptr) << "the cliff materials stay when the sets are read after them";
  EXPECT_FALSE(Grass->Material()->GetTexture()->Disabled());
  TXTerrainData* Data = Terrain->TerrainData();
  Integer Proxies = 0;
  for (Integer X = 0; X < Data->Width(); ++X)
    for (Integer Y = 0; Y < Data->Height(); ++Y) {
      TXCliffProxy* P = Data->GetCliffProxy(X, Y);
      // A cell without a cliff has no proxy. The others are counted, so the checks below cannot
      // pass merely because no cliff was painted.
      if (!P)
        continue;
      ++Proxies;
      auto* Block = dynamic_cast<TXCliffBlock*>(P->MasterObject());
      ASSERT_NE(Block, nullptr) << X << ", " << Y;
      ASSERT_NE(Block->Mesh(), nullptr);
      ASSERT_GT(Block->Mesh()->MeshObjects().Count(), 0) << Block->IDString();
      EXPECT_EQ(Block->Mesh()->Material()->LibMaterialName(), "cliff.grass");
      EXPECT_EQ(Block->Mesh()->Material()->MaterialLibrary(), Materials->MaterialLibrary());
      // Turned upright by its set, the bank spans its cell and rises one level.
      TVector3f Min{1e9f, 1e9f, 1e9f}, Max{-1e9f, -1e9f, -1e9f};
      const TAffineVectorList& Points = Block->Mesh()->MeshObjects().GetMeshObject(0)->PointList();
      // The bounds begin inside out, at plus and minus 1e9, so the first point replaces them. Each
      // point goes through the block's own matrix first, because the mesh is turned upright there
      // and not in its stored points.
      for (Integer I = 0; I < Points.Count(); ++I) {
        TVector3f W;
        Vec3TransformPoint(Points[I], Block->GetLocalMatrix(), W);
        Min = {std::min(Min.X, W.X), std::min(Min.Y, W.Y), std::min(Min.Z, W.Z)};
        Max = {std::max(Max.X, W.X), std::max(Max.Y, W.Y), std::max(Max.Z, W.Z)};
      }
      EXPECT_NEAR(Min.X, 0, 1e-4) << Block->IDString();
      EXPECT_NEAR(Max.X, 1, 1e-4);
      EXPECT_NEAR(Min.Z, 0, 1e-4);
      EXPECT_NEAR(Max.Z, 1, 1e-4);
      EXPECT_NEAR(Min.Y, 0, 1e-4);
      EXPECT_NEAR(Max.Y, 1, 1e-4);
    }
  EXPECT_GT(Proxies, 8) << "a bank all round the raised disc";
}

// A map read in takes its cliffs from sets loaded afresh: the blocks and copies the map before it
// loaded go, and only the cliffs it has load again.
TEST_F(TMapTest, AReadTerrainLoadsItsCliffSetsAfresh)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  TMemoryStream Flat;
  // The flat terrain is kept before any painting, so reading it back gives a map without cliffs
  // that needs no cliff set.
  Project->Map()->WriteTerrainOnly(&Flat);
  TXPaintBrush Brush = RaisedDiscBrush();
  Project->Terrain()->RaiseBrush(0, 0, 0.5f, 6, true);   // corners off zero: the cells take bent copies
  Project->Terrain()->Paint(Brush, true, 0, 0);
  const TXCliffBlockSetLibrary* Cliffs = Project->Resource()->CliffBlockSetLibrary();
  const auto LoadedSets = [&] {
    Integer N = 0;
    for (Integer I = 0; I < Cliffs->Count(); ++I)
      N += Cliffs->Get(I)->Loaded() ? 1 : 0;
    return N;
  };
  // Painting is what loads the sets. If none were loaded here, the 0 after the read would show
  // nothing.
  ASSERT_GT(LoadedSets(), 0);
  const Integer Blocks = Cliffs->OwnerNode()->Count();
  Flat.SetPosition(0);
  ASSERT_TRUE(Project->Map()->ReadTerrainOnly(&Flat));
  EXPECT_EQ(LoadedSets(), 0);
  EXPECT_LT(Cliffs->OwnerNode()->Count(), Blocks) << "the copies went with the unloaded sets";
  Project->Terrain()->Paint(Brush, true, 0, 0);
  // The second painting has to load its sets again, so the read has merely unloaded them and left
  // the library able to serve them.
  EXPECT_GT(LoadedSets(), 0);
}

// Emptying the project lets go of the terrain set on the terrain and its height field: a map made
// afterwards paints its cliffs without touching the freed set.
TEST_F(TMapTest, ClearingTheProjectLetsGoOfTheTerrainSetItFreed)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  // Held across the clearing and the new map: the terrain object stays, and just its links to the
  // freed set are cut.
  TXTerrain* Terrain = Project->Terrain();
  ASSERT_NE(Terrain->TerrainSet(), nullptr);
  Project->Clear();
  EXPECT_EQ(Project->Resource()->TerrainSetLibrary()->Count(), 0);
  EXPECT_EQ(Terrain->TerrainSet(), nullptr);
  EXPECT_EQ(Terrain->HeightField()->TerrainSet(), nullptr);
  Project->NewMap(16, 16, 0);
  // Painting with no terrain set is allowed and must do no harm. A pointer left over from the
  // cleared library would be followed right here.
  TXPaintBrush Brush = RaisedDiscBrush();
  Terrain->Paint(Brush, true, 0, 0);
  EXPECT_EQ(Terrain->TerrainSet(), nullptr);
}

// The sample's cover files: tufts of the season on the grass of a new map in the game camera's
// view, none under a season set without cover.
TEST_F(TMapTest, TheSampleGrowsTuftsOfTheSeasonAndNoneUnderASetWithoutCover)
{
  const auto Project = Start();
  Project->NewMap(32, 32, 0);
  ASSERT_TRUE(Project->TakeSnapShot());
  TXHeightField* Field = Project->Terrain()->HeightField();
  ASSERT_TRUE(Field->IsCoverVisible());
  // Filled while the view is drawn, so it is read after a snapshot and has to be fetched again
  // after the next one.
  const Integer Summer = Field->CoverInstances;
  EXPECT_GT(Summer, 100);
  TXSeasonSet* Set = Project->Map()->SeasonSet();
  Set->SetSeason(2);
  Project->Map()->SetSeasonSet(Set);
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_GT(Field->CoverInstances, 0) << "a few dry stalks over the snow";
  // Winter must show clearly fewer tufts than summer, yet more than none. Both limits are needed,
  // as a season change without effect or one that switched the cover off would each pass one of
  // them.
  EXPECT_LT(Field->CoverInstances, Summer / 2);
  Project->Map()->SetSeasonSet(Project->Resource()->SeasonSetLibrary()->FindByName("Polar"));
  ASSERT_TRUE(Project->TakeSnapShot());
  EXPECT_FALSE(Field->IsCoverVisible());
}

// The decals the sample's objects make for themselves come back with the objects: a saved and
// reopened start map has the decals it had, under the same names, and the same decal counter.
TEST_F(TMapTest, TheSampleStartMapSavedAndOpenedAgainHasItsDecalsOnce)
{
  const auto Names = [](TXProject& AProject) {
    std::vector<String> R;
    const TXDecalManager* Decals = AProject.Map()->DecalManager();
    for (Integer I = 0; I < Decals->GetCount(); ++I)
      R.push_back(Decals->GetDecal(I)->DecalName());
    // Sorted because a load may list the same decals in another order. The counter is appended
    // after the sorting, so it stays the last entry and does not mix with the names.
    std::sort(R.begin(), R.end());
    R.push_back("counter " + IntToStr(Decals->DecalCounter));
    return R;
  };
  // The start map is made by map-tool (it is no file of the repository): made here in the test's
  // program folder, which map-tool takes from its current folder, as scripts/make-start-map does.
  const std::filesystem::path Program = ProjectFile().parent_path().parent_path().parent_path();
  std::filesystem::create_directories(Program / "data" / "maps");
  // On Linux this link leads to the running test program, and the tool is expected in the same
  // folder. The path is absolute, so it still holds when the child starts in another folder.
  const std::string Tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "map-tool").string();
  {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The child changes into the program folder by itself, and the test's own current folder is
    // left alone. The relative map name given to the tool is then found below that folder.
    posix_spawn_file_actions_addchdir_np(&Actions, Program.c_str());
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    // The list ends with a null pointer, as the call demands. The casts are there because its type
    // asks for writable strings, though it does not write to them.
    std::vector<char*> Argv{const_cast<char*>(Tool.c_str()), const_cast<char*>("sample"),
                            const_cast<char*>("data/maps/start.map"), nullptr};
    pid_t Pid = 0;
    int Status = -1;
    // The function returns its error number directly, so 0 means that the child was started. How
    // the tool itself fared is known only after the wait.
    ASSERT_EQ(posix_spawn(&Pid, Tool.c_str(), &Actions, nullptr, Argv.data(), environ), 0) << Tool;
    // Waits until the tool has ended, so that the map is complete before it is loaded, and
    // collects the exit status. The tool must have ended by itself and with 0.
    waitpid(Pid, &Status, 0);
    posix_spawn_file_actions_destroy(&Actions);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "map-tool sample";
  }
  const auto Project = Start();
  ASSERT_TRUE(Project->LoadMapFromFile(Project->StartMapFile())) << Project->LastMapError();
  const std::vector<String> Sample = Names(*Project);
  ASSERT_GT(Sample.size(), 10u);
  const auto Saved = Maps() / "again.map";
  // Objects make decals of their own while the file stores decals too, so a doubling would show as
  // extra names. The second round saves what the first one loaded and catches anything that grows
  // from one pass to the next.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    ASSERT_TRUE(Project->SaveMapToFile(EngineName(Saved)));
    ASSERT_TRUE(Project->LoadMapFromFile(EngineName(Saved))) << Project->LastMapError();
    EXPECT_EQ(Names(*Project), Sample);
  }
}
