// gui_panel_script_test.cpp - the Gui unit's controls, mini-map, screenshots and overlays where a
// unit script cannot look: HUD settings of a marker and of its collection, data viewer items of a
// group that is gone, the caret character, primitive blinks, the controlled player, screenshots
// (their names, what they show, the names and sizes refused) and pictures put into GUI materials.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/gui/edit_control.h"
#include "game/gui/gui_root.h"
#include "game/gui/hud.h"
#include "game/gui/mini_map.h"
#include "game/materials/material_interface.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "game/render/overlays.h"
#include "game/render/render.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the code and answers the one integer it logged.
Integer RunForInteger(const String& ACode)
{
  const std::vector<String> Lines = World().Run(ACode);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that answers one.
  EXPECT_EQ(Lines.size(), 1u) << ACode;
  // No line, or one that is no number, gives 0; the callers' checks on the control then fail.
  return Lines.empty() ? 0 : StrToIntDef(Lines[0], 0);
}

// Answers null both for a handle that names no control and for a control of another class, so
// callers assert on it first.
template <class T> T* GuiOf(Integer AHandle) { return dynamic_cast<T*>(GetDMScript()->GUIControlFromHandle(AHandle)); }

TXBaseControl& Root() { return *World().Project().GuiBaseControl(); }

// The GUI library's material of that name.
TQVRTexture* GuiTexture(const String& AName)
{
  TQVRMaterialLibrary* Library = Root().ButtonCollection()->MaterialLibraryInterface()->MaterialLibrary();
  TQVRLibMaterial* M = Library->Materials()->FindByName(AName);
  // Null when the library has no material of that name.
  return M ? M->Material()->GetTexture() : nullptr;
}

std::unique_ptr<TBitmap> ReadBitmap(const fs::path& APath)
{
  auto B = std::make_unique<TBitmap>();
  B->LoadFromFile(APath.string());
  return B;
}

// The screenshot folder of today, native.
fs::path ShotFolder(const String& AFirstShot)
{
  // Script names use backslashes, so the path is cut by hand: from ..\screenshots\DAY\shot.bmp the
  // file name goes first, then DAY is taken as the last part and put under the native save folder.
  const String Folder = AFirstShot.substr(0, AFirstShot.rfind('\\'));
  return SaveFolder() / "screenshots" / Folder.substr(Folder.rfind('\\') + 1);
}

} // namespace

TEST(XGuiPanelBindings, HudSettingsOfAMarkerAreItsOwnAndACollectionsGoToMarkersMadeLater)
{
  // The scope holds the editor program kind for the whole test.
  const TProgramKindScope Editor(pkEditor);
  // The same setters take the handle of a marker (I) or of the collection (M). The collection is
  // set after the marker, so a setter that wrote through to existing markers would turn the 4 into
  // 7.
  const Integer M = RunForInteger("var M, I: Integer; M := AddNewElementTopByClassName('markers', 'TXGroupHUDCollection', 0);"
                                  "I := GUIGroupHUDCollectionAddGroup(M, GetIntValueByName('GroupHandle'));"
                                  "SetGUIGroupHUDMinDistance(I, 4); SetGUIGroupHUDMinDistance(M, 7); SetGUIGroupHUDAlwaysShow(I, False);"
                                  "SetGUIGroupHUDEnabled(I, False); SetGUIGroupHUDEnabled(M, True); Log(IntToStr(M));");
  auto* Markers = GuiOf<TXGroupHUDCollection>(M);
  ASSERT_NE(Markers, nullptr);
  // Has to stop the test on failure, since the next line indexes the list.
  ASSERT_EQ(Markers->Markers().size(), 1u);
  TXGroupHUDItem* First = Markers->Markers()[0];
  EXPECT_EQ(First->Settings.MinDistance, 4.0f);
  EXPECT_FALSE(First->Settings.AlwaysShow);
  EXPECT_FALSE(First->Enabled);
  EXPECT_EQ(Markers->Settings.MinDistance, 7.0f);
  // The marker's AlwaysShow was switched off; that must not reach the collection.
  EXPECT_TRUE(Markers->Settings.AlwaysShow);

  // This marker is made after the collection got its 7 and has to start with it, while the first
  // keeps its 4.
  World().Run("GUIGroupHUDCollectionAddGameObject(" + IntToStr(M) + ", GetIntValueByName('ObjectHandle'));");
  TXGroupHUDItem* Later = Markers->FindByGameObject(World().Knight());
  ASSERT_NE(Later, nullptr);
  EXPECT_EQ(Later->Settings.MinDistance, 7.0f);
  EXPECT_EQ(First->Settings.MinDistance, 4.0f);
  World().Run("SetGUIGroupHUDReset(" + IntToStr(Root().GuiHandle(First)) + "); RemoveGUIElement(" + IntToStr(M) + ");");
  // Compared with freshly made settings and not with a number, so the check follows the default if
  // that changes.
  EXPECT_EQ(First->Settings.MinDistance, TXGroupHUDSettings().MinDistance);
}

TEST(XGuiPanelBindings, TheDataViewerDropsTheItemsAndZonesOfAGroupThatIsGone)
{
  const TProgramKindScope Editor(pkEditor);
  TXGroupDataViewer* Viewer = World().Project().RenderTree()->GroupDataViewer();
  // The passing group enters all three collections, Guards only the plain items. Once the group is
  // gone, the counts must be 1, 0 and 0.
  World().Run("var G: Integer; GUIFullClearGroupDataViewer; G := CreateGroup('Red', 'Passing');"
              "GUIAddGroupDataViewer(G); GUIAddGroupDataViewerFixed(G); GUIAddGroupDataViewerZone(G);"
              "GUIAddGroupDataViewer(GetIntValueByName('GroupHandle')); RemoveGroupByHandle(G);");
  // The group goes between frames.
  World().Project().Players()->FreeDoomed();
  // The counts are read after a step of the viewer, as they would be in the frame that follows the
  // removal.
  Viewer->Advance(TQVRProgressTimes{0.1, 0.1});
  EXPECT_EQ(Viewer->GroupDataViewerCollection()->Count(), 1);
  // The count alone would also pass if the wrong item had been dropped.
  EXPECT_EQ(Viewer->GroupDataViewerCollection()->GetItem(0)->Group(), World().Guards());
  EXPECT_EQ(Viewer->GroupDataViewerCollectionRenderFix()->Count(), 0);
  EXPECT_EQ(Viewer->GroupZonesCollection()->Count(), 0);
  World().Run("GUIFullClearGroupDataViewer;");
}

TEST(XGuiPanelBindings, TheCaretCharacterIsTheFirstOfTheTextAndAnEmptyTextKeepsIt)
{
  const TProgramKindScope Editor(pkEditor);
  const Integer E = RunForInteger("var E: Integer; E := AddNewElementTopByClassName('edit', 'TXEditControl', 0); Log(IntToStr(E));");
  auto* Edit = GuiOf<TXEditControl>(E);
  ASSERT_NE(Edit, nullptr);
  const String H = IntToStr(E);
  // The empty text comes first, while the control still has its default character, so the check
  // below shows that default untouched.
  World().Run("SetGUIElementEditChar(" + H + ", ''); SetGUIElementEditFilter(" + H + ", '0123');");
  EXPECT_EQ(Edit->EditChar(), '|');
  EXPECT_EQ(Edit->EditFilter(), "0123");
  World().Run("SetGUIElementEditChar(" + H + ", '_x'); SetGUIElementSelStart(" + H + ", 99);");
  EXPECT_EQ(Edit->EditChar(), '_');
  // The scripts give the control no text, and the start of 99 is brought back to 1.
  EXPECT_EQ(Edit->SelStart(), 1);
  World().Run("RemoveGUIElement(" + H + ");");
}

TEST(XGuiPanelBindings, ABlinkingPrimitiveKeepsItsBlinkUntilAZeroIntervalStopsIt)
{
  const TProgramKindScope Editor(pkEditor);
  // The second call comes while the first blink is active and must be ignored: the interval stays
  // 0.5 and the count 3, not 0.25 and 5.
  World().Run("GUIMiniMapPrimitivesClear(); CreateGUIMiniMapPrimitive('unit'); SetGUIMiniMapPrimitiveBlink(0, 0.5, 3);"
              "SetGUIMiniMapPrimitiveBlink(0, 0.25, 5);");
  const TXPrimitive* P = Root().MiniMap()->GetPrimitive(0);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->BlinkInterval, 0.5f);
  EXPECT_EQ(P->BlinkCount, 3);
  // The count of 3 passed along with the zero interval is not kept; stopping sets it to 0.
  World().Run("SetGUIMiniMapPrimitiveBlink(0, 0, 3);");
  EXPECT_LE(P->BlinkInterval, 0.0f);
  EXPECT_EQ(P->BlinkCount, 0);
  // The same call that was ignored above takes effect now that no blink is active.
  World().Run("SetGUIMiniMapPrimitiveBlink(0, 0.25, 5);");
  EXPECT_EQ(P->BlinkInterval, 0.25f);
  World().Run("GUIMiniMapPrimitivesClear();");
}

TEST(XGuiPanelBindings, TheControlledPlayerIsTheOneAPlayerHandleNames)
{
  const TProgramKindScope Editor(pkEditor);
  TXGameManager* GM = World().Project().GameManager();
  // The second handle names a game object, so the call must leave Blue in control.
  World().Run("SetGUIPlayerByHandle(GetIntValueByName('BlueHandle')); SetGUIPlayerByHandle(GetIntValueByName('ObjectHandle'));");
  EXPECT_EQ(GM->Player(), World().Blue());
  // Handle 0, unlike a handle of the wrong kind, does clear the player. The stretch logic must
  // still exist after an index of 9.
  World().Run("SetGUIClickStretchLogicByIndex(9); SetGUIPlayerByHandle(0);");
  EXPECT_EQ(GM->Player(), nullptr);
  EXPECT_NE(GM->ClickStretchLogic(), nullptr);
  // Gives the shared project its Red player and logic 0 again.
  World().Run("SetGUIPlayerByHandle(GetIntValueByName('PlayerHandle')); SetGUIClickStretchLogicByIndex(0);");
  EXPECT_EQ(GM->Player(), World().Red());
}

TEST(XGuiPanelBindings, ScreenshotsTakenWithinASecondGetLettersAndShowTheViewWithOrWithoutTheGui)
{
  const TProgramKindScope Editor(pkEditor);
  TXViewer* Viewer = World().Project().Viewer();
  // The size is fixed because the checks below read pixels at set places.
  Viewer->SetWidth(320);
  Viewer->SetHeight(240);
  // What a frame measures (aligned positions) shows from the next.
  Viewer->Render();
  // The panel covers the top-left 120 by 80 pixels, the area whose colour is averaged below.
  const Integer B = RunForInteger("var B: Integer; B := AddNewElementTopByClassName('shown', 'TXGuiBackground', 0);"
                                  "SetGUIElementAlign(B, 'halLeft', 'valTop'); SetGUIElementAllPositionRect(B, 0, 0, 120, 80);"
                                  "SetGUIElementBackgroundMaterial(B, 0, 'push_up'); Log(IntToStr(B));");
  std::vector<String> Shots;
  // Three within one second; a run that straddles a second is taken again, in an empty folder so
  // that its names start again without letters.
  const fs::path ShotsRoot = SaveFolder() / "screenshots";
  for (int Attempt = 0; Attempt < 10; ++Attempt) {
    fs::remove_all(ShotsRoot);
    // The files were deleted behind the engine's back. Without dropping its folder indexes and its
    // cache of existing files, it could still take the old names as used and hand out letters too
    // early.
    InvalidateFolderIndexTree(ShotsRoot.string());
    InvalidateFolderIndexOf(ShotsRoot.string());
    InvalidatePlainFileExistsCache();
    Shots = World().Run("CreateSnapShot(True); Log(GetLastCreateSnapShotFileName); CreateSnapShot(False);"
                        "Log(GetLastCreateSnapShotFileName); CreateSnapShot(True); Log(GetLastCreateSnapShotFileName);");
    ASSERT_EQ(Shots.size(), 3u);
    // Cuts the four characters of .bmp off the first name and asks whether the others start with
    // the rest, which fails when the second changed in between. For an empty first name the size
    // wraps round, the prefix is empty and the loop ends at once, leaving that case to the skip
    // below.
    if (Shots[1].rfind(Shots[0].substr(0, Shots[0].size() - 4), 0) == 0 &&
        Shots[2].rfind(Shots[0].substr(0, Shots[0].size() - 4), 0) == 0)
      break;
  }
  // Has to come before the names are cut up below, which needs a real file name.
  if (Shots[0].empty())
    GTEST_SKIP() << "the view does not render here";
  const String Base = Shots[0].substr(0, Shots[0].size() - 4);
  // The first shot of a second has no letter, the next ones get a and b.
  EXPECT_EQ(Shots[1], Base + " a.bmp");
  EXPECT_EQ(Shots[2], Base + " b.bmp");
  EXPECT_NE(Base.find("\\screenshots\\"), String::npos) << Base;
  EXPECT_EQ(Base.substr(Base.rfind('\\') + 1, 5), "shot ");
  EXPECT_TRUE(Root().Visible()) << "the GUI's visibility comes back";

  const fs::path Folder = ShotFolder(Shots[0]);
  const String Stem = Base.substr(Base.rfind('\\') + 1);
  const std::unique_ptr<TBitmap> ShotWithGui = ReadBitmap(Folder / (Stem + ".bmp"));
  // The second shot is the one taken with False, so without the GUI.
  const std::unique_ptr<TBitmap> ShotWithoutGui = ReadBitmap(Folder / (Stem + " a.bmp"));
  const TBitmap& WithGui = *ShotWithGui;
  const TBitmap& WithoutGui = *ShotWithoutGui;
  ASSERT_EQ(WithGui.Width(), 320);
  ASSERT_EQ(WithGui.Height(), 240);
  // The panel's blue button picture where the GUI is shown; the world under it where it is not.
  // The picture's frame lines fall by its texture sizes, so the panel is judged by its mean colour.
  const auto Mean = [](const TBitmap& ABitmap, Integer AShift, Integer AW = 116, Integer AH = 76) {
    // Averages one colour channel from pixel 4 up to the given limits, which must be above 4 or
    // the count is zero. By default that is 112 x 72 = 8064 pixels inside the panel, a sum of at
    // most 8064 x 255 = 2056320.
    Integer Sum = 0, Count = 0;
    for (Integer Y = 4; Y < AH; ++Y)
      for (Integer X = 4; X < AW; ++X, ++Count)
        Sum += Integer((ABitmap.GetPixel(X, Y) >> AShift) & 0xFF);
    return Sum / Count;
  };
  // Shift 16 picks the blue byte of a pixel and shift 0 the red one.
  const Integer PanelBlue = Mean(WithGui, 16), PanelRed = Mean(WithGui, 0);
  EXPECT_GT(PanelBlue, PanelRed + 30) << PanelBlue << " " << PanelRed;
  // If hiding the GUI had no effect, both shots would have the same mean here.
  EXPECT_NE(PanelBlue, Mean(WithoutGui, 16));
  // The point lies outside the 120 by 80 panel, so both shots must agree on it.
  EXPECT_EQ(WithGui.GetPixel(300, 220), WithoutGui.GetPixel(300, 220)) << "the world outside the panel";

  // A name of the script's own, cut to its top-left corner; names outside the save folder and
  // sides above 8192 are refused and write nothing.
  const fs::path Cut = SaveFolder() / "cut.bmp", Outside = fs::temp_directory_path() / "tervane-outside-shot.bmp";
  // A file left by an earlier run would make the check for a refused write fail.
  fs::remove(Outside);
  // The counter runs on through the whole process, so only the difference from here counts.
  const Integer Refused = XRefusedScriptFileNames();
  // Four calls: one good, one with an absolute path outside the save folder, one that climbs out
  // of it with .. parts, and one that is 9000 wide.
  World().Run("CreateSnapShotExt(True, " + Quoted(Cut) + ", 64, 48); CreateSnapShotExt(True, " + Quoted(Outside) +
              ", 0, 0); CreateSnapShotExt(True, '..\\..\\escape.bmp', 0, 0); CreateSnapShotExt(True, " +
              Quoted(SaveFolder() / "big.bmp") + ", 9000, 10);");
  const std::unique_ptr<TBitmap> Corner = ReadBitmap(Cut);
  ASSERT_EQ(Corner->Width(), 64);
  ASSERT_EQ(Corner->Height(), 48);
  // The cut is 64 by 48, so the mean stops at 60 by 44 to stay inside it.
  EXPECT_GT(Mean(*Corner, 16, 60, 44), Mean(*Corner, 0, 60, 44) + 30) << "the panel in the corner";
  EXPECT_FALSE(fs::exists(Outside));
  EXPECT_FALSE(fs::exists(SaveFolder() / "big.bmp"));
  // Only the two outside names count as refused names; the oversized shot is turned down without
  // being counted here.
  EXPECT_EQ(XRefusedScriptFileNames() - Refused, 2);
  // Refused calls leave the last file name alone, so it is still that of the good call.
  EXPECT_EQ(World().Run("Log(GetLastCreateSnapShotFileName);"), std::vector<String>{NativeToEngineName(Cut.string())});

  World().Run("GUIMiniMapSaveToBitmap(" + Quoted(Outside) + "); RemoveGUIElement(" + IntToStr(B) + ");");
  EXPECT_FALSE(fs::exists(Outside));
  // Saving the mini-map goes through the same check of file names and adds the third refusal.
  EXPECT_EQ(XRefusedScriptFileNames() - Refused, 3);
  fs::remove_all(SaveFolder() / "screenshots");
  fs::remove(Cut);
}

TEST(XGuiPanelBindings, PicturesAndTheMiniMapGoIntoGuiMaterials)
{
  const TProgramKindScope Editor(pkEditor);
  EXPECT_EQ(World().Run("Log(BoolToStr(LoadImageToMaterial('.\\data\\gui\\push_up.bmp', 'screen_back')));"),
            std::vector<String>{"True"});
  TQVRTexture* Screen = GuiTexture("screen_back");
  ASSERT_NE(Screen, nullptr);
  // The cast fails if the texture still holds another kind of image, so it also shows that the
  // image was replaced.
  auto* Picture = dynamic_cast<TQVRPersistentImage*>(Screen->Image());
  ASSERT_NE(Picture, nullptr);
  // The expected width comes from the same file, read here by its native relative path.
  EXPECT_EQ(Picture->Picture()->Width(), ReadBitmap("data/gui/push_up.bmp")->Width());
  EXPECT_FALSE(Screen->Disabled());

  EXPECT_EQ(World().Run("Log(BoolToStr(SetMinimapTextureToMaterial('list_back')));"), std::vector<String>{"True"});
  auto* Ref = dynamic_cast<TQVRRefTextureImage*>(GuiTexture("list_back")->Image());
  ASSERT_NE(Ref, nullptr);
  // The material must point at the mini-map's own image object, not at a copy of it.
  EXPECT_EQ(Ref->ReferencedImage(), Root().MiniMap()->PictureMaterial()->GetTexture()->Image());

  const fs::path Map = SaveFolder() / "preview.map";
  // Taken before the map is saved, so that the file has a picture for the material to load.
  ASSERT_TRUE(World().Project().TakeSnapShot());
  ASSERT_TRUE(World().Project().SaveMapToFile(NativeToEngineName(Map.string())));
  // The second file is a bitmap and not a map, so its load must answer False. The picture is
  // examined after both calls, which shows that the failed one left it in place.
  EXPECT_EQ(World().Run("Log(BoolToStr(LoadMapSnapShotToMaterial(" + Quoted(Map) + ", 'edit_box')) + ' ' + "
                        "BoolToStr(LoadMapSnapShotToMaterial('.\\data\\gui\\push_up.bmp', 'edit_box')));"),
            std::vector<String>{"True False"});
  auto* Preview = dynamic_cast<TQVRPersistentImage*>(GuiTexture("edit_box")->Image());
  ASSERT_NE(Preview, nullptr);
  EXPECT_EQ(Preview->Picture()->Width(), 256);
  EXPECT_EQ(Preview->Picture()->Height(), 192);
  fs::remove(Map);
}
