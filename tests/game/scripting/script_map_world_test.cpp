// script_map_world_test.cpp - what the Map unit's and the Project unit's world and AI region scripts
// cannot show alone: collision interfaces standing on a cell, the path thread's settings as the
// thread keeps them, a region deleted from its own event, the index error that ends a script, the
// functions without a project, tile and water ties, and the file names scripts may not write.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/players/ai_regions.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/water_fields.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/script_storage.h"
#include "game/scripting/script_world.h"
#include "game/terrain/decals.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "script/sandbox/sandbox.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {

// May give null, so the test that uses the thread asserts it first.
TPathDataThread* WorldThread() { return World().Project().Map()->World()->PathDataThread(); }
TXAIRegions& Regions() { return *World().Project().AIRegionManager()->AIRegions(); }

} // namespace

// The third script argument decides whether collision interfaces count: with it the knight's
// priority of 90 becomes the tag of the cell, without it the cell's own 0 is read.
TEST(XMapBindings, ACollisionInterfaceOnTheCellRaisesTheTagOnlyWithLayers)
{
  TXCollisionInterface* I = World().Knight()->CollisionInterface();
  ASSERT_NE(I, nullptr);
  // The knight is shared by the tests, so its priority is noted here and put back at the end.
  const Integer Was = I->Priority();
  I->SetPriority(90);
  EXPECT_EQ(World().Run("Log(IntToStr(GetMapCollisionTag(0, 0, True)) + ' ' + IntToStr(GetMapCollisionTag(0, 0, False)));"),
            std::vector<String>{"90 0"});
  I->SetPriority(Was);
}

TEST(XMapBindings, ThePathThreadKeepsADivisorOfOneAndPausesCounted)
{
  TPathDataThread* T = WorldThread();
  ASSERT_NE(T, nullptr);
  // The 0 that follows the 4 is ignored, so the divisor is still 4. The other two numbers are cut
  // to their low byte before they become a level: 261 - 256 = 5, and -1 gives 255.
  World().Run("PathDataThreadDeltaPriority(4); PathDataThreadDeltaPriority(0); PathDataThreadDynamicPriority(True);"
              " PathDataThreadStaticPriority(261); PathDataThreadMaxPriority(-1);");
  EXPECT_EQ(T->DeltaPriority(), 4);
  EXPECT_TRUE(T->DynamicPriority());
  EXPECT_EQ(T->StaticPriority(), tpHighest);     // 261 is 5 in its low byte
  EXPECT_EQ(T->MaxPriority(), tpTimeCritical);   // 255: the highest level
  T->UpdatePriority();
  World().Run("PathDataThreadDeltaPriority(1); PathDataThreadStaticPriority(3); PathDataThreadMaxPriority(3);");
  EXPECT_EQ(T->DeltaPriority(), 1);
  // The pause the game's scripts take is the thread's counted one; Resume undoes it, once.
  T->Suspend();
  // Two suspends need two resumes, so the thread is still paused after the first.
  T->Suspend();
  World().Run("PathDataThreadResume;");
  EXPECT_TRUE(T->Paused());
  // The first of these brings the count to zero. The second finds nothing left to undo, and must
  // neither pause the thread again nor end it.
  World().Run("PathDataThreadResume; PathDataThreadResume;");
  EXPECT_FALSE(T->Paused());
  EXPECT_FALSE(T->Stopped());
}

TEST(XAIRegionBindings, ARegionDeletedFromItsOwnEventStaysCurrentToTheEventsEnd)
{
  TXAIRegion* R = Regions().AddAIRegion();
  R->Name = "Ford";
  auto* State = new TXScriptState;
  State->SetName("In");
  // The region is deleted first and asked for its name afterwards, so the script reads the current
  // region at a time when the manager no longer counts it.
  State->SetCodeText("DeleteAIRegionByHandle(GetCurrentAIRegionHandle());\n"
                     "Log(GetCurrentAIRegionName() + ' ' + BoolToStr(GetCurrentAIRegionIncludeEvent()) + ' ' +"
                     " IntToStr(CountOfAIRegions()) + ' ' + IntToStr(GetAIRegionIndexByHandle(GetCurrentAIRegionHandle())));");
  R->StateMachine()->AddState(State);
  R->OnInclude = "In";
  R->SetExecuteState("In");
  {
    const TProgramKindScope Editor(pkEditor);
    // Taken before the event, because R must not be read once its own state has deleted it.
    const Cardinal Handle = R->Handle();
    World().Project().AIRegionManager()->RunEvent(R, World().Knight(), nullptr, true);
    // The handle no longer resolves, so a script that kept it gets no region and not a stale one.
    EXPECT_EQ(GetDMScript()->CastAIRegion(Integer(Handle)), nullptr);
  }
  EXPECT_EQ(Regions().Count(), 0);
  // Once the event is over there is no current region: the handle is 0 and the name is empty.
  EXPECT_EQ(World().Run("Log(IntToStr(GetCurrentAIRegionHandle()) + ' [' + GetCurrentAIRegionName() + ']');"),
            std::vector<String>{"0 []"});
}

TEST(XAIRegionBindings, DeletingByAnIndexOutsideTheRegionsEndsTheScriptAndDeletesNothing)
{
  World().Run("CreateAIRegion('Kept');");
  // The count has to start from exactly one region, so regions left by another test would stop
  // this one here.
  ASSERT_EQ(Regions().Count(), 1);
  try {
    // The bad index raises an exception that leaves Run, so 'after' is never reached. Coming back
    // normally is the failure.
    World().Run("Log('before'); DeleteAIRegionByIndex(-1); Log('after');");
    ADD_FAILURE() << "the script went on";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find("List index out of bounds (-1)"), String::npos) << E.Message();
  }
  EXPECT_EQ(Regions().Count(), 1);
  // A valid index deletes as usual, which also leaves no region for the next test.
  World().Run("DeleteAIRegionByIndex(0);");
  EXPECT_EQ(Regions().Count(), 0);
}

TEST(XWorldBindings, WithoutAProjectTheFunctionsGiveTheirFailureValues)
{
  TXDMScript& Host = *GetDMScript();
  TXProject* Was = Host.Project();
  // The host is shared, so the project has to come back on every path. The checks in between are
  // EXPECTs, which let the test go on to the restoring line even when one fails.
  Host.SetProject(nullptr);
  // The functions are called directly from C++, without a script. The failure values differ by
  // function: a size is 1, an index is -1, a height or a count is 0, and the river test answers
  // True.
  EXPECT_EQ(ScrGetMapWidth(), 1);
  EXPECT_EQ(ScrGetMapHeight(), 1);
  EXPECT_TRUE(ScrGetRiverMapValue(0, 0));
  EXPECT_EQ(ScrGetClimaticZoneIndexByParams(0), -1);
  EXPECT_EQ(ScrGetPresetByParams(0, 0, 1, 2), -1);
  EXPECT_EQ(ScrGetMapMinHeight(0, 0, 5), 0);
  EXPECT_EQ(ScrGetMapMostFrequentTile(0, 0, 5), "");
  EXPECT_EQ(ScrGetGameObjectRayCastCount(), 0);
  Host.SetProject(Was);
}

TEST(XWorldBindings, ACustomMaskSizedBeforeAMapIsLoadedKeepsItsSize)
{
  // Called only for its effect: the world has to be there before the host is asked for its
  // project.
  World();
  TXDMScript& Host = *GetDMScript();
  TXProject* Was = Host.Project();
  Host.SetProject(nullptr);
  // (39, 29) is the last item of a 40 by 30 mask. It would fall outside if loading a map cut the
  // mask down, so it shows whether the size was kept.
  World().Run("MapSetCustomMaskSize(40, 30); MapSetCustomMaskItem(39, 29, True);");
  Host.SetProject(Was);
  // The loops visit 128 by 128 cell centres in steps of 0.5, from -31.75 to 31.75. Just one cell
  // may carry the tag 8, the one drawn from the single set item. The script then draws 0 over the
  // whole map and shrinks the mask, so nothing stays for later tests.
  EXPECT_EQ(World().Run("var X, Z, N: Integer; MapDrawCustomMaskCollision(0.25, 0.25, 0, 8); N := 0;"
                        "for X := -64 to 63 do for Z := -64 to 63 do"
                        " if GetMapCollisionTag(X * 0.5 + 0.25, Z * 0.5 + 0.25, False) = 8 then N := N + 1;"
                        "Log(IntToStr(N)); MapDrawCollision(0, 0, 0, 1000000000, False); MapSetCustomMaskSize(1, 1);"),
            std::vector<String>{"1"});
}

TEST(XWorldBindings, TerrainSmoothingRunsEveryPassItIsAskedFor)
{
  TXTerrainData* D = World().Project().Terrain()->TerrainData();
  // The block kept is 2 * 12 + 1 = 25 vertices a side, 625 heights in all.
  const Integer CX = D->Width() / 2, CY = D->Height() / 2, Side = 12;
  std::vector<Single> Kept;
  for (Integer I = CX - Side; I <= CX + Side; ++I)
    for (Integer J = CY - Side; J <= CY + Side; ++J)
      Kept.push_back(D->GetVertexHeight(I, J));
  const auto Restore = [&] {
    // K runs through the heights in the order they were kept, so these two loops must match the
    // ones above.
    size_t K = 0;
    for (Integer I = CX - Side; I <= CX + Side; ++I)
      for (Integer J = CY - Side; J <= CY + Side; ++J)
        D->SetVertexHeight(I, J, Kept[K++]);
  };
  // Smoothing a spike: a hundred passes at once end where two runs of fifty do.
  const auto Smoothed = [&](const String& ACode) {
    // Each run starts from the same ground and the same spike; otherwise the second would smooth
    // what the first had left.
    Restore();
    D->SetVertexHeight(CX, CY, 100);
    World().Run(ACode);
    // The spike itself shows how far it has sunk, and the vertex three columns away how far it has
    // spread.
    return std::pair{D->GetVertexHeight(CX, CY), D->GetVertexHeight(CX + 3, CY)};
  };
  // If the passes were capped, say at 50, this call would stop halfway and leave a higher spike
  // than the two calls that follow.
  const auto Once = Smoothed("MapGeneratorSmoothTerrain(0, 0, 100, 10);");
  const auto Twice = Smoothed("MapGeneratorSmoothTerrain(0, 0, 50, 10); MapGeneratorSmoothTerrain(0, 0, 50, 10);");
  Restore();
  // Without this check, smoothing that did nothing at all would also pass the two comparisons
  // below.
  EXPECT_LT(Once.first, 100);
  EXPECT_FLOAT_EQ(Once.first, Twice.first);
  EXPECT_FLOAT_EQ(Once.second, Twice.second);
}

TEST(XWorldBindings, TheMostFrequentTileTiesToTheLowerIndex)
{
  TXTerrain* T = World().Project().Terrain();
  TXTerrainData* D = T->TerrainData();
  ASSERT_NE(T->TerrainSet(), nullptr);
  ASSERT_GE(T->TerrainSet()->GetCount(), 2);
  // The vertices within 1 of script vertex (0, 0): (32, 32) and its four side neighbours' cells.
  const auto SetTile = [&](Integer AX, Integer AY, Byte ATile) {
    // Reads the whole record and changes only its first tile, so the rest of the cell is written
    // back as it was.
    TXTileRecord R = D->GetCellTiles(AX, AY);
    R.Tiles[0] = ATile;
    D->SetCellTiles(AX, AY, R);
  };
  // The order here is the order in which the five cells are restored at the end.
  const TXTileRecord Kept[5] = {D->GetCellTiles(32, 32), D->GetCellTiles(31, 32), D->GetCellTiles(33, 32),
                                D->GetCellTiles(32, 31), D->GetCellTiles(32, 33)};
  SetTile(32, 32, 0);
  SetTile(31, 32, 1);
  SetTile(33, 32, 1);
  SetTile(32, 31, 0);
  SetTile(32, 33, 9);
  const String Lower = ScrGetTileName(32, 32), Upper = ScrGetTileName(31, 32);
  // If both tiles had the same name, the two checks that follow could not tell which one had won.
  EXPECT_NE(Lower, Upper);
  EXPECT_EQ(ScrGetMapMostFrequentTile(0, 0, 1), Lower);   // tiles 0 and 1 twice each
  // Now tile 1 stands three times and tile 0 only once, so the higher index wins by count.
  SetTile(32, 31, 1);
  EXPECT_EQ(ScrGetMapMostFrequentTile(0, 0, 1), Upper);
  D->SetCellTiles(32, 32, Kept[0]);
  D->SetCellTiles(31, 32, Kept[1]);
  D->SetCellTiles(33, 32, Kept[2]);
  D->SetCellTiles(32, 31, Kept[3]);
  D->SetCellTiles(32, 33, Kept[4]);
}

TEST(XWorldBindings, TheFirstOfOverlappingWaterFieldsDecides)
{
  TXWaterFields* F = World().Project().Map()->WaterFields();
  const Integer Before = F->GetCount();
  // The test depends on the low field being the first of all, so no other field may be there.
  ASSERT_EQ(Before, 0);
  TXWaterField* Low = F->Add();
  Low->SetRect(-4, -4, 4, 4);
  Low->OffsetY = -10;
  TXWaterField* High = F->Add();
  High->SetRect(-8, -8, 8, 8);
  // Above the ground, so the high field alone makes a cell wet. The low field, at -10, lies
  // beneath it.
  High->OffsetY = 10;
  // Cell (32, 32) is the point (0, 0): under the low field first, so dry; (26, 32) only under the high one.
  EXPECT_EQ(World().Run("Log(BoolToStr(GetWater(32, 32)) + ' ' + BoolToStr(GetWater(26, 32)) + ' ' + BoolToStr(GetWater(20, 32)));"),
            std::vector<String>{"False True False"});
  // W starts at 9 and comes back as 0, so the function writes its result even when it answers
  // False.
  EXPECT_EQ(World().Run("var W: Float; begin W := 9; Log(BoolToStr(GetWaterExt(0, 0, W)) + ' ' + FloatToStr(W)); end;"),
            std::vector<String>{"False 0"});
  // Deleting a field also takes it out of the list, as the count below confirms.
  delete High;
  delete Low;
  EXPECT_EQ(F->GetCount(), 0);
}

TEST(XMapBindings, ScriptsWriteTagsAndRegionsOnlyIntoTheSaveFolder)
{
  // The process id keeps test programs that run at the same time out of each other's folder.
  const fs::path Outside = fs::temp_directory_path() / ("mapbind-outside-" + std::to_string(::getpid()));
  fs::create_directories(Outside);
  const Integer Before = XRefusedScriptFileNames();
  World().Run("MapAngleCollisionTagSaveToFile(" + Quoted(Outside / "tags.txt") + "); AIRegionSaveToTextFile(" +
              Quoted(Outside / "regions.txt") + "); AIRegionSaveToTextFile('..\\..\\..\\..\\regions.txt');"
              " MapAngleCollisionTagLoadFromFile(" + Quoted(Outside / "tags.txt") + ");");
  // Exactly four: two saves by full path, one save that climbs out with '..', and one load. The
  // climbing save would not land in Outside, so only this count catches it.
  EXPECT_EQ(XRefusedScriptFileNames() - Before, 4);
  EXPECT_TRUE(fs::is_empty(Outside));
  fs::remove_all(Outside);
}

TEST(XMapBindings, TagsAndRegionsWrittenToTheSaveFolderReadBack)
{
  const fs::path Folder = SaveFolder() / "mapbind";
  fs::remove_all(Folder);
  // The local Regions hides the function of the same name for the rest of this test.
  const String Tags = Quoted(Folder / "tags.txt"), Regions = Quoted(Folder / "regions.txt");
  // N and T are noted first. The added range 70 to 80 covers the angle 75, and the clear removes
  // all ranges, so both comparisons hold only if the load brings the saved ones back. Regions are
  // always deleted at index 0 because the rest move down. 'Ford', made second, comes back at index
  // 1 and is found as 'ford'.
  const std::vector<String> Lines = World().Run(
      "var N, T: Integer; begin N := MapAngleCollisionTagCount(); T := GetMapAngleCollisionTagByAngle(75);"
      " MapAngleCollisionTagSaveToFile(" + Tags + ");"
      " MapAngleCollisionTagAdd(70, 80, 9); MapAngleCollisionTagClear; MapAngleCollisionTagLoadFromFile(" + Tags + ");"
      " Log(BoolToStr(MapAngleCollisionTagCount() = N) + ' ' + BoolToStr(GetMapAngleCollisionTagByAngle(75) = T));"
      " CreateAIRegion('Gate'); SetAIRegionNotifyStateNameByHandle(CreateAIRegion('Ford'), 'OnFord');"
      " AIRegionSaveToTextFile(" + Regions + "); while CountOfAIRegions() > 0 do DeleteAIRegionByIndex(0);"
      " AIRegionLoadFromTextFile(" + Regions + ");"
      " Log(IntToStr(CountOfAIRegions()) + ' ' + GetAIRegionNameByIndex(1) + ' ' + GetAIRegionNotifyStateName('ford'));"
      " while CountOfAIRegions() > 0 do DeleteAIRegionByIndex(0); end;");
  EXPECT_EQ(Lines, (std::vector<String>{"True True", "2 Ford OnFord"}));
  EXPECT_TRUE(fs::exists(Folder / "tags.txt"));
  fs::remove_all(Folder);
}

TEST(XWorldBindings, ADecalsHandleDiesWithTheDecal)
{
  World().Run("PutDecalByName(-10, -10, 'road'); GetDecalsInArea(-11, -11, 10);");
  // The array filled by the script is still there after the run, so the handle can be read from
  // C++. The area must hold only the decal just placed.
  ASSERT_EQ(GetDMScript()->ScriptArray().size(), 1u);
  const Integer Handle = GetDMScript()->ScriptArray()[0];
  TXDecal* Decal = GetDMScript()->CastDecal(Handle);
  ASSERT_NE(Decal, nullptr);
  // Asking again gives the same decal the same handle.
  EXPECT_EQ(World().Run("GetDecalsInArea(-11, -11, 10); Log(BoolToStr(ArrayGetValueByIndex(0) = " + std::to_string(Handle) + "));"),
            std::vector<String>{"True"});
  // Deleted from C++, behind the script's back. The handle must then resolve to nothing, and a
  // script that still holds it reads an empty name.
  delete Decal;
  EXPECT_EQ(GetDMScript()->CastDecal(Handle), nullptr);
  EXPECT_EQ(World().Run("Log('[' + GetDecalMaterialNameByHandle(" + std::to_string(Handle) + ") + ']');"),
            std::vector<String>{"[]"});
}
