/*
 * Tests a project's resource object, which holds the game's libraries and the file names they load
 * from. The fixture tests start a project from a sample folder, act on its resource and then check
 * the map, season sets, decal recipes, performance views or sound volumes that take objects from
 * it. Much of the checking compares pointers, because other parts must refer to the resource's own
 * objects and must let go of them when the libraries are cleared or replaced. The library setter
 * tests go through the property lists rather than the C++ accessors. The map block test needs no
 * project: it builds a resource without an owner and feeds it handmade streams.
 */
#include <algorithm>
#include <functional>

#include "game/generator/decal_sets.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/environment.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "game/environment/sky_dome.h"
#include "game/generator/generators.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/font_collection.h"
#include "game/gui/locale_table.h"
#include "game/project/map.h"
#include "game/project/resource.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/decals.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/light_patterns.h"
#include "game/environment/track_point_preset.h"
#include "game/gui/buttons.h"
#include "game/gui/progress_bar.h"
#include "game/gui/wide_table.h"
#include "game/terrain/tile_season.h"
#include "game/gui/cursors.h"
#include "game/gui/wide_font_collection.h"
#include "game/materials/material_interface.h"
#include "game/objects/races.h"
#include "game/render/pfx.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "project_fixture.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/streams.h"

namespace {

// Gives the first report entry for the key, or null when the report has none. Callers that
// dereference the result at once rely on the key being in the report.
const TXResourceLoad* ResourceTestEntry(const TXResource& AResource, TXResourceKey AKey)
{
  for (const TXResourceLoad& L : AResource.LoadReport())
    if (L.Key == AKey)
      return &L;
  return nullptr;
}

// The library property of the resource by name, as the property lists and scripts reach it.
const TPropInfo* ResourceTestProperty(const TXProject& AProject, const char* AName, TXResource*& AResource)
{
  // The resource itself is reached as a property of the project. AResource becomes null when that
  // property is absent or holds an object of another class, and the function then returns null
  // too, so a non-null result means AResource can be used.
  const TPropInfo* Link = AProject.ClassType()->FindProperty("Resource");
  AResource = Link ? dynamic_cast<TXResource*>(std::get<TPersistent*>(Link->Get(AProject))) : nullptr;
  return AResource ? AResource->ClassType()->FindProperty(AName) : nullptr;
}

// One library setter: a given library of two items, how many items a library of that class holds and
// how the given one is emptied after the set.
struct TResourceLibraryCase
{
  const char* Property;
  // Builds a fresh library on each call and hands it over, so the test can empty and destroy it
  // without touching another case.
  std::function<std::unique_ptr<TPersistent>()> Make;
  std::function<Integer(TPersistent&)> Count;
  std::function<void(TPersistent&)> Empty;
};

// For classes that derive from TCollection: adding, counting and clearing need nothing of the
// class itself, so a property name is enough. Count and Empty cast without a check and must be
// given an object of such a class.
template <class T> TResourceLibraryCase ResourceCollectionCase(const char* AProperty)
{
  return {AProperty,
          [] {
            auto L = std::make_unique<T>();
            L->Add();
            L->Add();
            return std::unique_ptr<TPersistent>(std::move(L));
          },
          [](TPersistent& L) { return static_cast<TCollection&>(L).Count(); },
          [](TPersistent& L) { static_cast<TCollection&>(L).Clear(); }};
}

// For libraries with their own way of adding and counting; only Clear is expected under a common
// name. AAdd runs twice, with "First" and "Second", so that libraries which find items by name get
// two distinct ones. Both callables are captured by value because the case outlives this call.
template <class T, class TAdd, class TCount>
TResourceLibraryCase ResourceLibraryCase(const char* AProperty, TAdd AAdd, TCount ACount)
{
  return {AProperty,
          [AAdd] {
            auto L = std::make_unique<T>();
            AAdd(*L, "First");
            AAdd(*L, "Second");
            return std::unique_ptr<TPersistent>(std::move(L));
          },
          [ACount](TPersistent& L) { return Integer(ACount(static_cast<T&>(L))); },
          [](TPersistent& L) { static_cast<T&>(L).Clear(); }};
}

} // namespace

TEST_F(TProjectTest, EveryLibraryPropertyOfTheResourceCopiesTheGivenLibraryIntoItsOwn)
{
  const auto Project = Start();
  // The WideTable case has no adder for single entries here, so it loads this file instead. Its
  // adder ignores the name and runs twice, yet the test expects 2 entries and not 4: the second
  // load must not add to the first.
  const std::filesystem::path WideFile = FFolder.Program() / "two.wtb";
  TProjectFolder::Write(WideFile, WideTableFileBytes({u"a=1", u"b=2"}));
  const String WideName = NativeToEngineName(WideFile.string());
  const TResourceLibraryCase Cases[] = {
      ResourceLibraryCase<TXCursorsCollection>(
          "CursorsCollection", [](TXCursorsCollection& L, const char* N) { L.AddCursor()->Name = N; },
          [](TXCursorsCollection& L) { return L.Count(); }),
      ResourceCollectionCase<TXFontCollection>("FontCollection"),
      ResourceCollectionCase<TXWideFontCollection>("WideFontCollection"),
      ResourceLibraryCase<TXTileBlockLibrary>(
          "TileBlockLibrary",
          [](TXTileBlockLibrary& L, const char* N) {
            auto B = std::make_unique<TXTileBlock>();
            B->TileBlockName = N;
            L.Add(std::move(B));
          },
          [](TXTileBlockLibrary& L) { return L.Count(); }),
      ResourceLibraryCase<TXTerrainSetLibrary>(
          "TerrainSetLibrary",
          [](TXTerrainSetLibrary& L, const char* N) {
            auto S = std::make_unique<TXTerrainSet>(nullptr, nullptr);
            S->SetSetName(N);
            L.Add(std::move(S));
          },
          [](TXTerrainSetLibrary& L) { return L.Count(); }),
      ResourceLibraryCase<TXSeasonSetLibrary>(
          "SeasonSetLibrary", [](TXSeasonSetLibrary& L, const char* N) { L.Add(std::make_unique<TXSeasonSet>())->Name = N; },
          [](TXSeasonSetLibrary& L) { return L.Count(); }),
      ResourceLibraryCase<TXDecalCollection>(
          "DecalCollection", [](TXDecalCollection& L, const char* N) { L.AddItem()->Name = N; },
          [](TXDecalCollection& L) { return L.GetCount(); }),
      ResourceCollectionCase<TXButtonCollection>("ButtonCollection"),
      ResourceCollectionCase<TQVRTextureLibrary>("GUITextureLibrary"),
      ResourceLibraryCase<TXMaterialLibraryInterface>(
          "PFXMaterialLibrary", [](TXMaterialLibraryInterface& L, const char* N) { L.AddMaterial(N); },
          [](TXMaterialLibraryInterface& L) { return L.GetCountMaterials(); }),
      ResourceCollectionCase<TXSoundLibraryCollection>("SoundLibraryCollection"),
      ResourceCollectionCase<TXPFXCollection>("PFXCollection"),
      ResourceCollectionCase<TXPFXSourceLibrary>("PFXSourceLibrary"),
      ResourceLibraryCase<TXMaterialLibraryInterfaceCollection>(
          "MaterialLibraryInterfaceCollection",
          [](TXMaterialLibraryInterfaceCollection& L, const char* N) { L.AddItem(N); },
          [](TXMaterialLibraryInterfaceCollection& L) { return L.GetCount(); }),
      ResourceCollectionCase<TXLODActorLibrary>("LODActorLibrary"),
      ResourceCollectionCase<TXRaces>("Races"),
      ResourceCollectionCase<TXTileCollisionTagCollection>("TileCollisionTags"),
      ResourceCollectionCase<TXAngleCollisionTagCollection>("AngleCollisionTags"),
      ResourceLibraryCase<TXMaterialLibraryInterface>(
          "BrushMaterialLibrary", [](TXMaterialLibraryInterface& L, const char* N) { L.AddMaterial(N); },
          [](TXMaterialLibraryInterface& L) { return L.GetCountMaterials(); }),
      ResourceLibraryCase<TXPatternCollection>(
          "PatternCollection", [](TXPatternCollection& L, const char* N) { L.AddPattern()->Name = N; },
          [](TXPatternCollection& L) { return L.GetCount(); }),
      ResourceLibraryCase<TXProgressBarCollection>(
          "ProgressBarCollection", [](TXProgressBarCollection& L, const char* N) { L.Add(N, "bar.gui"); },
          [](TXProgressBarCollection& L) { return L.Count(); }),
      ResourceLibraryCase<TXTileSeasonLibrary>(
          "TileSeasonLibrary", [](TXTileSeasonLibrary& L, const char* N) { L.Add()->TexName = N; },
          [](TXTileSeasonLibrary& L) { return L.Count(); }),
      ResourceLibraryCase<TXTrackPointLibrary>(
          "TrackPointLibrary", [](TXTrackPointLibrary& L, const char* N) { L.AddPreset()->Name = N; },
          [](TXTrackPointLibrary& L) { return L.GetPresetCount(); }),
      ResourceLibraryCase<TXAnimationsLibrary>(
          "AnimationsLibrary",
          [](TXAnimationsLibrary& L, const char* N) { L.AddCyclesList(N)->AddCycles()->InsertCycleItem(0); },
          [](TXAnimationsLibrary& L) {
            // Counts lists and cycles together so that a copy which loses the inner items is
            // noticed. Two lists with one cycle each give 2; two lists copied without their cycles
            // would give 2 against 0, hence -1, which never equals the expected 2.
            Integer Cycles = 0;
            for (Integer I = 0; I < L.GetCount(); ++I)
              Cycles += L.GetCyclesList(I)->GetCount();
            return L.GetCount() == Cycles ? Cycles : -1;   // each list holds its cycles
          }),
      ResourceLibraryCase<TXLightPatterns>(
          "LightPatterns", [](TXLightPatterns& L, const char*) { L.AddPattern(); },
          [](TXLightPatterns& L) { return L.Count(); }),
      ResourceLibraryCase<TXLocaleTable>(
          "LocaleTable", [](TXLocaleTable& L, const char* N) { L.SetValue(N, "text"); },
          [](TXLocaleTable& L) { return L.GetCount(); }),
      ResourceLibraryCase<TXWideTable>(
          "WideTable", [WideName](TXWideTable& L, const char*) { L.LoadFromFile(WideName); },
          [](TXWideTable& L) { return L.Entries().GetCount(); }),
      ResourceLibraryCase<TXLocaleTableList>(
          "LocaleTableList", [](TXLocaleTableList& L, const char*) { L.AddTable(); },
          [](TXLocaleTableList& L) { return L.GetCount(); }),
      ResourceLibraryCase<TXWideTableList>(
          "WideTableList", [](TXWideTableList& L, const char*) { L.AddTable(); },
          [](TXWideTableList& L) { return L.GetCount(); }),
  };
  // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
  // the loop go on. The trace adds the property name to either message.
  for (const TResourceLibraryCase& Case : Cases) {
    SCOPED_TRACE(Case.Property);
    TXResource* Resource = nullptr;
    const TPropInfo* Property = ResourceTestProperty(*Project, Case.Property, Resource);
    ASSERT_NE(Resource, nullptr);
    ASSERT_TRUE(Property && Property->Set);
    // Taken before the set, so that the check below can tell a copy into the existing object from
    // a replacement by the given one.
    TPersistent* Own = std::get<TPersistent*>(Property->Get(*Resource));
    ASSERT_NE(Own, nullptr);
    const std::unique_ptr<TPersistent> Given = Case.Make();
    Property->Set(*Resource, TPropValue(Given.get()));
    EXPECT_EQ(std::get<TPersistent*>(Property->Get(*Resource)), Own);   // the resource keeps its object
    EXPECT_EQ(Case.Count(*Own), 2);
    // If the resource still referred to the given items, emptying the given library would bring
    // its own count from 2 to 0.
    Case.Empty(*Given);
    EXPECT_EQ(Case.Count(*Own), 2);
    // A null library is refused with an exception; it is not a way to clear the resource's
    // library.
    EXPECT_THROW(Property->Set(*Resource, TPropValue(static_cast<TPersistent*>(nullptr))), EConvertError);
  }
}

// Sets and blocks refer to one another by pointer, so a plain copy would leave the resource
// pointing into the given libraries. The test replaces season sets, terrain sets and tile blocks
// in turn and checks after each step that the links lead to objects of the resource.
TEST_F(TProjectTest, TheTerrainAndSeasonSetSettersFindBlocksAndSetsByNameInTheResourcesOwnLibraries)
{
  const auto Project = Start();
  TXResource* Resource = nullptr;
  const TPropInfo* TerrainSets = ResourceTestProperty(*Project, "TerrainSetLibrary", Resource);
  // Also covers Resource, which is non-null whenever the helper found a property. It has to come
  // before the two lookups through Resource.
  ASSERT_TRUE(TerrainSets);
  const TPropInfo* SeasonSets = Resource->ClassType()->FindProperty("SeasonSetLibrary");
  const TPropInfo* TileBlocks = Resource->ClassType()->FindProperty("TileBlockLibrary");
  ASSERT_TRUE(SeasonSets && TileBlocks);
  ASSERT_GT(Resource->TileBlockLibrary()->Count(), 0);
  // Taken from the resource's own library so that a lookup by name there can succeed, while the
  // given block of the same name below is a different object.
  const String BlockName = Resource->TileBlockLibrary()->GetBlock(0)->TileBlockName;

  // Given libraries linked to given blocks of a name the resource's own tile block library holds.
  TXTileBlockLibrary GivenBlocks;
  auto Block = std::make_unique<TXTileBlock>();
  Block->TileBlockName = BlockName;
  GivenBlocks.Add(std::move(Block));
  TXCliffBlockSetLibrary GivenCliffs;
  // Links the library and builds a set "Moor" whose single entry is the given block. The blocks
  // and cliffs are captured by reference and pointed to by the sets, so they are declared before
  // the set libraries and destroyed after them.
  const auto MakeTerrainSets = [&](TXTerrainSetLibrary& ALibrary) {
    ALibrary.SetTileBlockLibrary(&GivenBlocks);
    ALibrary.SetCliffBlockSetLibrary(&GivenCliffs);
    auto Set = std::make_unique<TXTerrainSet>(GivenBlocks.DefaultBlock(), GivenCliffs.DefaultSet());
    Set->SetSetName("Moor");
    Set->AddEntry(GivenBlocks.FindByName(BlockName), nullptr);
    ALibrary.Add(std::move(Set));
  };
  TXTerrainSetLibrary GivenSets;
  MakeTerrainSets(GivenSets);
  TerrainSets->Set(*Resource, TPropValue(static_cast<TPersistent*>(&GivenSets)));
  TXTerrainSet* Moor = Resource->TerrainSetLibrary()->FindByName("Moor");
  // Rules out the default set, since the checks that follow would say nothing about "Moor" if the
  // lookup had ended there.
  ASSERT_NE(Moor, Resource->TerrainSetLibrary()->DefaultSet());
  // Entry 0 pointed to the given block before the set; now it must be the block of that name in
  // the resource's library.
  EXPECT_EQ(Moor->GetTileBlock(0), Resource->TileBlockLibrary()->FindByName(BlockName));

  TXSeasonSetLibrary GivenSeasons;
  GivenSeasons.SetTerrainSetLibrary(&GivenSets);
  // The library owns the season set from here on; Wet is only a pointer for filling it in.
  TXSeasonSet* Wet = GivenSeasons.Add(std::make_unique<TXSeasonSet>());
  Wet->Name = "Wet";
  Wet->SetTerrainSet(0, GivenSets.FindByName("Moor"));
  Wet->SetSeason(2);
  Wet->TextureScale = TVector4f{2, 2, 2, 0};
  // Makes "Wet" the current set of the given library, because the test reads the copy through
  // GetCurrent and expects the choice to be carried over.
  ASSERT_TRUE(GivenSeasons.SetCurrentIndex(0));
  SeasonSets->Set(*Resource, TPropValue(static_cast<TPersistent*>(&GivenSeasons)));
  TXSeasonSet* Shown = Resource->SeasonSetLibrary()->GetCurrent();
  EXPECT_EQ(Shown->Name, "Wet");
  EXPECT_EQ(Shown->CurrentSeason(), 2);
  EXPECT_EQ(Shown->TextureScale[0], 2);
  EXPECT_EQ(Shown->GetTerrainSet(0), Moor);
  EXPECT_EQ(Shown->OwnerLibrary, Resource->SeasonSetLibrary());
  // The map must show the resource's copy, not the given season set, which dies at the end of this
  // test.
  EXPECT_EQ(Project->Map()->SeasonSet(), Shown);

  // New terrain sets: the season sets find theirs again by name; so do the terrain sets their blocks
  // after new tile blocks.
  TXTerrainSetLibrary OtherSets;
  // A second library with a set of the same name but another object, so that finding the link
  // again by name can be told from keeping the old pointer.
  MakeTerrainSets(OtherSets);
  TerrainSets->Set(*Resource, TPropValue(static_cast<TPersistent*>(&OtherSets)));
  // Looked up again after each set, because replacing the library's contents may end the life of
  // the set Moor pointed to.
  Moor = Resource->TerrainSetLibrary()->FindByName("Moor");
  EXPECT_EQ(Resource->SeasonSetLibrary()->GetCurrent()->GetTerrainSet(0), Moor);
  EXPECT_EQ(Project->Map()->SeasonSet(), Resource->SeasonSetLibrary()->GetCurrent());
  TileBlocks->Set(*Resource, TPropValue(static_cast<TPersistent*>(&GivenBlocks)));
  Moor = Resource->TerrainSetLibrary()->FindByName("Moor");
  EXPECT_EQ(Moor->GetTileBlock(0), Resource->TileBlockLibrary()->FindByName(BlockName));
  // The given block has the same name, so the name alone would not show which library the entry
  // leads to.
  EXPECT_NE(Moor->GetTileBlock(0), GivenBlocks.FindByName(BlockName));
  EXPECT_EQ(Resource->SeasonSetLibrary()->GetCurrent()->GetTerrainSet(0), Moor);

  // The file names are properties too; a missing file is not taken.
  const TPropInfo* FileName = Resource->ClassType()->FindProperty("TerrainSetLibraryFileName");
  ASSERT_TRUE(FileName && FileName->Set);
  const String Before = Resource->Value(rkTerrainSetLibraryFileName);
  FileName->Set(*Resource, TPropValue(String("nowhere.cfg")));
  EXPECT_EQ(Resource->Value(rkTerrainSetLibraryFileName), Before);
}

// A key that is absent and a key with only blanks after the equals sign must both give the
// default. The same resource loads the cases in turn, so a load must also not keep a value from
// the one before.
TEST_F(TProjectTest, ResourceDefaultsApplyToMissingAndBlankNames)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  struct TDefaultCase
  {
    const char* Text;            // the lines of the resource file
    const char* Ext;
    const char* Dir;
  };
  const TDefaultCase Cases[] = {
    {"", ".pattern", ".\\data\\pattern\\"},
    {"   PatternRootExt =   \r\n   PatternRootDir = \r\n", ".pattern", ".\\data\\pattern\\"},
    {"   PatternRootExt = .stamp\r\n   PatternRootDir = .\\stamps\\\r\n", ".stamp", ".\\stamps\\"},
  };
  for (const TDefaultCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TStringStream Stream(String("section.begin\r\n   DirPath = .\\data\\\r\n") + C.Text + "section.end\r\n");
    ASSERT_TRUE(Resource->LoadFromStream(&Stream));
    EXPECT_EQ(Resource->Value(rkPatternRootExt), C.Ext);
    EXPECT_EQ(Resource->PatternCollection()->RootExt(), C.Ext);
    EXPECT_EQ(Resource->PatternCollection()->RootDir(), C.Dir);
    // None of the texts has this key, so each case expects its default name under DirPath.
    EXPECT_EQ(Resource->Value(rkTileSeasonLibraryFileName), ".\\data\\tileseason\\tileseason.cfg");
  }
}

TEST_F(TProjectTest, LibraryNamesJoinTheFolderPlainlyUnlessTheyStartFromTheProgramFolder)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  Resource->SetValue(rkDirPath, ".\\data");
  // No separator is put in: ".\data" and "terrain\a.cfg" run together as ".\dataterrain\a.cfg".
  // DirPath therefore has to end with a backslash, as in the next check.
  EXPECT_EQ(Resource->LibraryFileName("terrain\\a.cfg"), ".\\dataterrain\\a.cfg");
  Resource->SetValue(rkDirPath, ".\\data\\");
  EXPECT_EQ(Resource->LibraryFileName("terrain\\a.cfg"), ".\\data\\terrain\\a.cfg");
  // A name that starts with ".\" already counts from the program folder and comes back unchanged.
  // An empty name stays empty instead of turning into the bare folder.
  EXPECT_EQ(Resource->LibraryFileName(".\\data\\locale\\english.lng"), ".\\data\\locale\\english.lng");
  EXPECT_EQ(Resource->LibraryFileName(""), "");
}

TEST_F(TProjectTest, AResourceFileReportsMissingAndBrokenLibrariesAndLoadsTheRest)
{
  // The folder is prepared before Start, since the libraries are loaded, and their errors logged,
  // while the project starts.
  TProjectFolder::Write(FFolder.Program() / "data" / "locale" / "broken.lng", "\x05\x00\x00\x00xy");
  FFolder.SetKey(ResourceFile(), "LocaleTableFileName", "locale\\broken.lng");
  FFolder.SetKey(ResourceFile(), "RacesFileName", "races\\absent.cfg");
  std::vector<String> Errors;
  // The sink writes to the local Errors by reference and is in place only during Start. The
  // previous one is put back before the first ASSERT, which could leave the test early and let the
  // sink outlive the list.
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      Errors.push_back(AMessage);
  });
  const auto Project = Start();
  SetDebugLogSink(Previous);
  // One error line each, naming the file and why.
  const auto Logged = [&](const String& AText) {
    // Counts the messages that contain the text, so a library reported twice fails as well as one
    // not reported. For the broken file only the name and colon are matched, as the reason may be
    // worded in different ways.
    return std::count_if(Errors.begin(), Errors.end(), [&](const String& E) { return E.find(AText) != String::npos; });
  };
  EXPECT_EQ(Logged("races\\absent.cfg: no such file"), 1);
  EXPECT_EQ(Logged("locale\\broken.lng: "), 1);
  const TXResource* Resource = Project->Resource();
  const TXResourceLoad* Broken = ResourceTestEntry(*Resource, rkLocaleTableFileName);
  ASSERT_NE(Broken, nullptr);
  EXPECT_EQ(Broken->State, rlsUnreadable);
  EXPECT_FALSE(Broken->Message.empty());
  const TXResourceLoad* Missing = ResourceTestEntry(*Resource, rkRacesFileName);
  ASSERT_NE(Missing, nullptr);
  EXPECT_EQ(Missing->State, rlsMissing);
  // The report holds the joined name, with DirPath in front, while the saved text below must keep
  // the name as the resource file gave it.
  EXPECT_EQ(Missing->FileName, ".\\data\\races\\absent.cfg");
  EXPECT_EQ(ResourceTestEntry(*Resource, rkTileBlockLibraryFileName)->State, rlsLoaded);
  EXPECT_GT(Resource->TileBlockLibrary()->Count(), 0);
  // Names of missing files stay for the next save.
  TStringStream Saved;
  Resource->SaveToStream(&Saved);
  EXPECT_NE(Saved.DataString().find("RacesFileName = races\\absent.cfg"), std::string::npos);
}

TEST_F(TProjectTest, TheDecalRecipesLoadFromTheResourceAndDrawFromTheGlobalMapGeneratorsKey)
{
  const auto Project = Start();
  TXDecalSetManager* Sets = Project->DecalSetManager();
  const TXDecalSet* Dirt = Sets->DecalSetList()->FindByName("dirt");
  ASSERT_NE(Dirt, nullptr);
  ASSERT_NE(Sets->DecalSetList()->FindByName("Paved"), nullptr);
  // Pointer equality: the recipes must use the collection's own decals, found by name, and not
  // copies of them.
  EXPECT_EQ(Dirt->DecalInfos.GetItem(0)->Decal(), Project->Resource()->DecalCollection()->FindDecalByName("road"));
  EXPECT_EQ(Dirt->EndDecalInfo.Decal(), Project->Resource()->DecalCollection()->FindDecalByName("mud"));
  ASSERT_NE(Sets->RiverDecalSetList()->FindByName("River"), nullptr);
  EXPECT_EQ(ResourceTestEntry(*Project->Resource(), rkDecalSetListFileName)->State, rlsLoaded);

  // Starting from key 0, one draw must leave 1013904223 in the generator's key and return that key
  // divided by 2 to the 32nd, about 0.236. Setting the key first makes the draw repeatable.
  Project->GlobalMapGen()->RandKey = 0;
  EXPECT_EQ(Sets->Random(), Single(1013904223.0 / 4294967296.0));
  EXPECT_EQ(Project->GlobalMapGen()->RandKey, 1013904223) << "the chains share the generator's key";

  // A chain lays its decals in the map, where they stay.
  Project->NewMap(64, 64, 0);
  TAffineVectorList Points;
  Points.Add(TVector3f{-20, 0, 0});
  Points.Add(TVector3f{20, 0, 5});
  // The two points lie about 40 units apart, and more than 3 decals are expected between them.
  // Points is counted after the call, so PlacedDecals is compared with the list as PutDecals
  // leaves it.
  Sets->PutDecals("Dirt", Points, nullptr, nullptr, false);
  EXPECT_GT(Project->Map()->DecalManager()->GetCount(), 3);
  EXPECT_EQ(Sets->PlacedDecals.size(), size_t(Points.Count()));

  Project->Resource()->ClearLibraries();
  EXPECT_EQ(Sets->DecalSetList()->Count(), 0) << "the recipes go with the decals they name";
  EXPECT_EQ(Sets->RiverDecalSetList()->Count(), 0);
}

TEST_F(TProjectTest, ClearingTheLibrariesEmptiesEveryNameAndLibrary)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  Resource->ClearLibraries();
  // rkCount is the number of keys and not a key itself. ResourceKeyNames is indexed by the same
  // number and names the key that failed.
  for (Integer K = 0; K < rkCount; ++K)
    EXPECT_TRUE(Resource->Value(TXResourceKey(K)).empty()) << ResourceKeyNames[K];
  EXPECT_EQ(Resource->TileBlockLibrary()->Count(), 0);
  EXPECT_EQ(Resource->LocaleTable()->GetCount(), 0);
  EXPECT_TRUE(Resource->LocaleTable()->FileName().empty());
}

// The block is a run of strings between two markers, with a group count inside. Whatever the count
// says, the reader must stop just behind "ResourceEnd", or everything stored after the block would
// be misread.
TEST(TXResource, TheMapBlockReadsTheGroupsItsCountHoldsAndSkipsToItsEnd)
{
  struct TBlockCase
  {
    Integer Groups;      // the count written
    Integer Strings;     // the strings of the groups that follow it
  };
  // The strings do not grow in step with the count: 3 groups bring 9 strings, while 7 and 9 both
  // bring 15. The case of 0 goes straight from the count to the later strings.
  const TBlockCase Cases[] = {{0, 0}, {3, 9}, {7, 15}, {9, 15}};
  for (const TBlockCase& C : Cases) {
    SCOPED_TRACE(C.Groups);
    TStringStream Block;
    WriteStreamString(&Block, "ResourceBegin");
    for (const char* S : {"Map", "DirOfMap\\", "map.cfg"})
      WriteStreamString(&Block, S);
    // Fills the places between the three map strings and the group count. The number must match
    // what the reader takes there, otherwise it would look for the count in the wrong place.
    for (int I = 0; I < 56; ++I)
      WriteStreamString(&Block, "x");
    WriteStreamInt(&Block, C.Groups);
    for (Integer I = 0; I < C.Strings; ++I)
      WriteStreamString(&Block, "g");
    // Belongs to no counted group, so the reader has to skip it on its way to the end marker. The
    // "after" written behind the marker shows where reading stopped.
    WriteStreamString(&Block, "a later group");
    WriteStreamString(&Block, "ResourceEnd");
    WriteStreamString(&Block, "after");
    // Writing left the position at the end, where there would be nothing to read.
    Block.SetPosition(0);
    TXResource Resource(nullptr);
    Resource.ReadFromStream(&Block);
    EXPECT_EQ(Resource.MapName(), "Map");
    EXPECT_EQ(Resource.MapDirPath(), "DirOfMap\\");
    EXPECT_EQ(Resource.MapFileName(), "map.cfg");
    EXPECT_TRUE(Resource.DirPath().empty());
    EXPECT_EQ(ReadStreamString(&Block), "after");
  }
  // The data ends right after the number 1000, which stands where the first string should begin.
  // Reading must come to rest at the end of the stream with no map name set, and must not wait for
  // an end marker.
  TStringStream Short;
  WriteStreamString(&Short, "ResourceBegin");
  WriteStreamInt(&Short, 1000);
  Short.SetPosition(0);
  TXResource Resource(nullptr);
  Resource.ReadFromStream(&Short);
  EXPECT_TRUE(Resource.MapName().empty());
  EXPECT_EQ(Short.Position(), Short.Size());
  // Without the start marker there is no block to read, and the map name stays empty.
  TStringStream None("no block here");
  Resource.ReadFromStream(&None);
  EXPECT_TRUE(Resource.MapName().empty());
}

TEST_F(TProjectTest, ThePerformanceViewsWriteInTheFirstFontAndLoseItWithTheFonts)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  ASSERT_GT(Resource->FontCollection()->Count(), 0);
  // Owned by the font collection and dead after ClearLibraries, so it is compared only before
  // that. The views hold the same pointer and must drop it, or they would write with a destroyed
  // font.
  TQVRCustomBitmapFont* First = Resource->FontCollection()->GetItem(0)->Font();
  ASSERT_NE(First, nullptr);
  TXRenderTree* Tree = Project->RenderTree();
  for (TXPerfView* View : {Tree->PerfView(), Tree->PerfViewRender(), Tree->PerfViewProgress()})
    EXPECT_EQ(View->Font(), First);
  Resource->ClearLibraries();
  for (TXPerfView* View : {Tree->PerfView(), Tree->PerfViewRender(), Tree->PerfViewProgress()})
    EXPECT_EQ(View->Font(), nullptr);
}

TEST_F(TProjectTest, RefreshingTheTexturesReleasesTheSkyTheCoversAndTheMoon)
{
  const auto Project = Start();
  Project->Viewer()->SetWidth(64);
  Project->Viewer()->SetHeight(64);
  Project->Viewer()->Render();                     // the memory viewer makes its context
  TQVRSceneBuffer* Buffer = Project->Viewer()->Buffer();
  // Without a rendering context no texture handle can be made, so the test is skipped rather than
  // failed.
  if (!Buffer || !Buffer->HasContext())
    GTEST_SKIP() << "no memory viewer here";
  TXEnvironment* Environment = Project->RenderTree()->Environment();
  TBitmap Picture(4, 4);
  std::vector<TQVRTexture*> Textures;
  // Texture handles are made in the current context, so it is entered before they are prepared and
  // left before the refresh.
  Buffer->RenderingContext()->Enter();
  for (TQVRMaterialLibrary* Library : {Environment->SkyDome()->MaterialLibrary(), Project->Map()->CoverManager()->MaterialLibrary()}) {
    TQVRLibMaterial* M = Library->CreateBitmapMaterial("refresh-probe", &Picture);
    M->PrepareTextures();
    Textures.push_back(M->Material()->GetTexture());
  }
  TQVRTexture* Glow = Environment->Moon()->Image(TQVRTextureLensFlare::imGlow);
  // Must come before the cast below, which assumes without a check that the image is a
  // TQVRPersistentImage.
  Glow->SetImageClassName("TQVRPersistentImage");
  static_cast<TQVRPersistentImage*>(Glow->Image())->Picture()->Bitmap()->SetSize(4, 4);
  // Called for its effect: asking for the handle allocates it, and the value is not needed.
  Glow->GetHandle();
  Textures.push_back(Glow);
  // Shows that each handle really exists first; otherwise the checks after the refresh would pass
  // without anything having been released.
  for (TQVRTexture* T : Textures)
    ASSERT_TRUE(T->IsHandleAllocated());
  Buffer->RenderingContext()->Leave();

  Project->Resource()->RefreshTextures();          // no context current, as from the editor's menu
  for (TQVRTexture* T : Textures)
    EXPECT_FALSE(T->IsHandleAllocated());
}

TEST_F(TProjectTest, TheNamedSoundLibrariesAreTheMapsAndNoneWhenNoLibraryHasTheName)
{
  const auto Project = Start();
  TXResource* Resource = Project->Resource();
  TXSoundLibrary* Ambient = Resource->AmbientSoundLibrary();
  ASSERT_NE(Ambient, nullptr);                                   // "Ambient" of the sample
  // The lower-case name must find the same library object as the resource's own setting does.
  EXPECT_EQ(Ambient, Resource->SoundLibraryCollection()->FindLibraryByName("ambient"));
  EXPECT_EQ(Project->Map()->AmbientSound()->SoundLibrary(), Ambient);
  EXPECT_EQ(Project->RenderTree()->SoundVolumes()->SoundLibrary(), Resource->VolumesSoundLibrary());
  // A name that no library has is still accepted as a value. The map must then lose its sound
  // library too, instead of keeping the one found before.
  ASSERT_TRUE(Resource->SetKeyFileName(rkSoundLibraryAmbientName, "Nobody"));
  EXPECT_EQ(Resource->AmbientSoundLibrary(), nullptr);
  EXPECT_EQ(Project->Map()->AmbientSound()->SoundLibrary(), nullptr);
  EXPECT_EQ(Resource->Map(), Project->Map());
  EXPECT_EQ(Resource->Environment(), Project->RenderTree()->Environment());
}
