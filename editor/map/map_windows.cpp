/*
 * Puts the map windows into the main window's menus and the tool-window table. Two tables drive
 * the Layer commands and the plain commands that open a window; the rest is registered one by one.
 * A window entry carries a getter, a function that binds the window to the open project's objects
 * and shows it, a function that frees it, a handler for --bind words, and the names of the buttons
 * the open and save commands stand for; several of these may be left out. Nothing is bound at
 * registration: the handlers ask the main window for its project when they run, so they follow a
 * change of project.
 */
#include "editor/map/map_windows.h"

#include <algorithm>
#include <cmath>

#include "editor/map/brush_forms.h"
#include "editor/map/collision_forms.h"
#include "editor/map/cover_forms.h"
#include "editor/map/decal_connection_form.h"
#include "editor/map/global_map_form.h"
#include "editor/map/map_gen_form.h"
#include "editor/map/mini_map_editor.h"
#include "editor/map/new_map_dlg.h"
#include "editor/map/palette_form.h"
#include "editor/map/pattern_form.h"
#include "editor/map/replace_tiles_dlg.h"
#include "editor/map/reset_height_field_dlg.h"
#include "editor/map/terrain_borders_form.h"
#include "editor/map/waters_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/dialogs.h"
#include "game/gui/mini_map.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/viewer.h"

namespace {

// nullptr while no project is open, so callers test the result before they reach into the
// resource.
TXResource* MainResource(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Resource() : nullptr;
}


// One command of the Layer menu. RegisterMapWindows turns each row into a command whose handler
// keeps only the page number.
struct TLayerCommand
{
  const char* Name;
  const char* Caption;
  // An empty string registers the command without a shortcut.
  const char* Shortcut;
  Integer Page;               // -1: only show the palette
};
// The row order is the order of registration. Two rows end with the palette window itself shown,
// Patterns and the -1 row; the others stop after ShowPage, so a new page needs only a row here
// unless it must raise the palette too.
const TLayerCommand LayerCommands[] = {
    {"LayerTerrainItem", "Terrain", "Ctrl+Alt+T", ppTerrain},
    {"LayerPlayersItem", "Players", "Ctrl+Alt+U", ppPlayers},
    {"LayerCamerasItem", "Cameras", "Ctrl+Alt+C", ppCameras},
    {"LayerCollisionItem", "Collision", "Ctrl+Alt+I", ppCollisions},
    {"LayerDecalsItem", "Decals", "Ctrl+Alt+D", ppDecals},
    {"LayerConstructorItem", "Constructor", "Ctrl+Alt+O", ppConstructor},
    {"LayerSelectionItem", "Selection", "", ppSelections},
    {"LayerPatternsItem", "Patterns", "Ctrl+Alt+P", ppPatterns},
    {"LayerShowPaletteItem", "Show Palette", "", -1},
};

// The main window's commands that open the windows of this library.
struct TOpenCommand
{
  // The menu the command goes into, by the same name RegisterToolMenuCommand is given elsewhere
  // here, such as "Advanced" or "Module".
  const char* Menu;
  const char* Name;
  const char* Caption;
  // The name the window is registered under further down. It is looked up only when the command is
  // chosen, so a misspelt name still compiles and registers; change it together with the
  // RegisterToolWindow entry.
  const char* Window;
};
// The Selection Brush command is not a row here because it runs its window modally instead of
// going through OpenToolWindow.
const TOpenCommand OpenCommands[] = {
    {"Advanced", "AdvancedCollisionItem", "Collision...", "TCollisionForm"},
    {"Module", "ModuleTileCollisionTagsItem", "Tile Collision Tags", "TTileCollisionTagCollectionForm"},
    {"Module", "ModuleAngleCollisionTagsItem", "Angle Collision Tags", "TAngleCollisionTagCollectionForm"},
    {"Advanced", "AdvancedResetHeightFieldItem", "Reset Height Field...", "TResetHeightFieldDlg"},
    {"Advanced", "AdvancedReplaceTilesItem", "Replace Tiles...", "TReplaceTilesDlg"},
    {"Advanced", "AdvancedTerrainBorderItem", "Terrain Border...", "TFormTerrainBorders"},
    {"Advanced", "AdvancedMapInfoItem", "Map Info...", "TFormMapInfo"},
    {"Module", "ModuleCoverItem", "Cover", "TFormCover"},
    {"Advanced", "AdvancedMapGeneratorItem", "Map Generator...", "TFormMapGen"},
    {"Advanced", "AdvancedMakeGlobalMapItem", "Make Global Map...", "TGlobalMapForm"},
    {"Advanced", "AdvancedDecalConnectionItem", "Decal Connection...", "TDecalConnectionForm"},
    {"Module", "ModuleArrowBrushItem", "Arrow Brush", "TFormArrowBrush"},
    {"Module", "ModuleStretchBrushItem", "Stretch Brush", "TFormStretchBrush"},
};

// The render tree holds the brushes and the mini-map that the windows below edit. As with
// MainResource, the result is nullptr without a project.
TXRenderTree* MainRenderTree(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->RenderTree() : nullptr;
}

// The new-map dialog of a --window run: the main window's command it stands for, by --bind.
struct TNewMapBinding
{
  const char* Name;
  TXNewMapCommand Command;
};
// The words are compared whole and in this case, so "New" matches nothing. The error text of the
// TNewMapDlg entry lists the same three words and has to be kept in step.
const TNewMapBinding NewMapBindings[] = {{"new", nmcNew}, {"modify", nmcModifyTileset}, {"season", nmcModifyTilesetSeason}};

// Prepares the dialog for the command and shows it beside the main window; OK or Cancel applies.
void ShowNewMapCommand(TMainForm& AMain, TXNewMapCommand ACommand)
{
  // The dialog is prepared before the callback is set and before it is shown. This function
  // returns at once; the command is completed later, when OnFinished passes the dialog's result to
  // EndNewMapCommand.
  BeginNewMapCommand(AMain, ACommand);
  TNewMapDlg* Dlg = GetNewMapDlg();
  // The callback outlives this call. It holds the main window by reference, so that window must
  // still exist when the dialog finishes, and the command by value, since the parameter is gone by
  // then.
  Dlg->OnFinished = [&AMain, ACommand](TModalResult AResult) { EndNewMapCommand(AMain, ACommand, AResult); };
  // Qt sends no show event to a widget that is already visible. Hiding first makes the dialog go
  // through a full show even when it is on screen for an earlier command.
  Dlg->hide();
  ShowToolWindow(*Dlg);
}

// The ground points under the view at a quarter and three quarters of its width and height, where
// a brush preview is drawn.
void PreviewCorners(TMainForm& AMain, TVector3f& A, TVector3f& B)
{
  // The project is used without a test, so one must be open. PreviewBrush gets here only after it
  // has found a brush.
  TXProject* P = AMain.Project();
  // The projection of the view as it is drawn now.
  AMain.RenderFrame();
  // The floor of 4 also stands in for a missing viewer and keeps the two points apart: at width 4
  // they are columns 1 and 3, while a width of 1 would put both at 0.
  const Integer W = P->Viewer() ? std::max(P->Viewer()->Width(), 4) : 4;
  const Integer H = P->Viewer() ? std::max(P->Viewer()->Height(), 4) : 4;
  // For a view of 800 x 600, A is taken under (200, 150) and B under (600, 450). The
  // multiplication by 3 comes before the integer division; 3 / 4 on its own would be 0.
  A = P->ScreenToTerrainPoint(W / 4, H / 4);
  B = P->ScreenToTerrainPoint(W * 3 / 4, H * 3 / 4);
}

// "preview": the brush shown over the ground around the camera's target, as a drag would show it,
// so that a picture of the view shows its look.
bool PreviewBrush(TMainForm& AMain, TQVRBaseSceneObject* ABrush, const String& AWhat, String& AError)
{
  // Both refusals share one message: a word other than "preview", and a window that holds no
  // brush. The second also covers the case without a project, where the windows are bound to
  // nullptr, and it must come before PreviewCorners, which needs a project.
  if (AWhat != "preview" || !ABrush) {
    AError = "no " + AWhat + " (preview shows the brush in the view)";
    return false;
  }
  TXProject* P = AMain.Project();
  TVector3f A, B;
  PreviewCorners(AMain, A, B);
  // The brush's real type decides how it is laid out between the two corners. A type that none of
  // the three branches knows is only made visible at the end.
  if (auto* Selection = dynamic_cast<TXSelectionBrush*>(ABrush)) {
    // The brush gives a scene Z and the terrain lookup takes the opposite sign, hence -AZ. The
    // callback stays in the brush after this function returns and holds the project by plain
    // pointer, so it may be called only while that project exists.
    Selection->OnGetHeight = [P](Single AX, Single AZ) { return P->TerrainHeightAt(AX, -AZ); };
    Selection->SetWorldRect(A.X, A.Z, B.X, B.Z);
  } else if (auto* Stretch = dynamic_cast<TXStretchBrush*>(ABrush)) {
    // One footprint across the middle of the view, for an empty group of the first player (made
    // when the map has none): the rows of a drag need a group.
    TXPlayers* Players = P->Players();
    // An existing first player is reused; a new one is made only when the count is 0. The group is
    // always a new one, so the preview does not touch the units of a group in use.
    TXPlayer* Owner = Players->GetPlayerCount() > 0 ? Players->GetPlayer(0) : Players->AddPlayer();
    TXStretchGroupInfo Row;
    Row.Group = Owner ? Owner->AddGroup() : nullptr;
    // Leaves before the brush is changed, so a failed preview does not make it visible. This also
    // catches a player that could not be had, because Group is nullptr then as well.
    if (!Row.Group) {
      AError = "the stretch brush has no group to show";
      return false;
    }
    Row.Cols = 4;
    Row.StretchRows = 2;
    // With A at X 10, Z 20 and B at X 50, Z 40, the target is (30, 0, 30), the width 40 and the
    // depth 10. Y stays 0 here; ground heights come through HeightFunction.
    Row.TrgPos = {(A.X + B.X) / 2, 0, (A.Z + B.Z) / 2};
    // The row runs along X and faces along Z. The two directions are unit vectors at right angles,
    // matching the width taken from X and the depth taken from Z.
    Row.HDir = {1, 0, 0};
    Row.Front = {0, 0, 1};
    // The absolute values are needed because B may lie on either side of A, depending on how the
    // camera is turned; without them a width or depth could come out negative.
    Row.Width = std::fabs(B.X - A.X);
    Row.Depth = std::fabs(B.Z - A.Z) / 2;
    Row.Center = Row.TrgPos;
    // Here the height is returned through the last parameter, and the second one is the plan
    // coordinate, negated for the terrain lookup as in the selection branch.
    Stretch->HeightFunction = [P](Single AX, Single AY, Single& AZ) { AZ = P->TerrainHeightAt(AX, -AY); };
    // Assigned rather than appended, so a second preview replaces the row of the first instead of
    // adding to it.
    Stretch->Rows = {Row};
    Stretch->Completed = true;
    Stretch->ShowBrush();
  } else if (auto* Arrow = dynamic_cast<TXArrowBrush*>(ABrush)) {
    Arrow->OnGetLineNode = [P](Single AX, Single AY, Single& AZ) { AZ = P->TerrainHeightAt(AX, -AY); };
    // Both ends share the middle Z, so the arrow runs straight along X: corners at Z 20 and 40 put
    // both at 30. Each end keeps the X and the height of its own corner. UpdateEndPoints follows
    // once both ends are set.
    Arrow->StartPosition()->SetPoint(A.X, A.Y, (A.Z + B.Z) / 2);
    Arrow->EndPosition()->SetPoint(B.X, B.Y, (A.Z + B.Z) / 2);
    Arrow->UpdateEndPoints();
  }
  // Comes after the layout, so the brush is not made visible here with the positions of an earlier
  // use.
  ABrush->SetVisible(true);
  return true;
}

// A tool run's "--bind PREFIX:FILE" of a window that reads files named by settings: the file, read
// as a person's choice; empty when AWhat does not start with APrefix.
String BoundFile(const String& AWhat, const char* APrefix)
{
  // rfind with position 0 can match only at the start, so it is a prefix test. "positions:a.txt"
  // with the prefix "positions:" gives "a.txt"; the bare prefix "positions:" fails the size test
  // and gives an empty string, which callers take as no match.
  const String Prefix = APrefix;
  return AWhat.rfind(Prefix, 0) == 0 && AWhat.size() > Prefix.size() ? AWhat.substr(Prefix.size()) : String();
}

}  // namespace

// Fills the shell's two registries. The handlers given here run later, so a command may name a
// window whose entry is registered further down. Handlers made in a loop copy what they need from
// their table row.
void RegisterMapWindows()
{
  // The pages show their panel (and a docked one the palette with it); Patterns and Show Palette
  // show the palette itself.
  for (const TLayerCommand& C : LayerCommands)
    RegisterToolMenuCommand({"Layer", C.Name, C.Caption, C.Shortcut, [Page = C.Page](TMainForm&) {
                               // Fetched when the command runs, not captured at registration, so
                               // the handler holds no pointer to a form that FreePaletteForm may
                               // have freed in between.
                               TPaletteForm* Palette = GetPaletteForm();
                               Palette->ShowPage(Page);
                               if (Page == ppPatterns || Page < 0)
                                 ShowToolWindow(*Palette);
                             }});
  // The menu commands use RunNewMapCommand. Only the TNewMapDlg window entry goes through
  // ShowNewMapCommand, which leaves the dialog open beside the main window and returns.
  RegisterToolMenuCommand({"File", "FileNewItem", "&New...", "Ctrl+N", [](TMainForm& AMain) { RunNewMapCommand(AMain, nmcNew); }});
  RegisterToolMenuCommand({"Advanced", "AdvancedModifyTilesetItem", "Modify Tileset...", "",
                           [](TMainForm& AMain) { RunNewMapCommand(AMain, nmcModifyTileset); }});
  RegisterToolMenuCommand({"Advanced", "AdvancedModifyTilesetSeasonItem", "Modify Tileset Season...", "",
                           [](TMainForm& AMain) { RunNewMapCommand(AMain, nmcModifyTilesetSeason); }});
  for (const TOpenCommand& C : OpenCommands)
    RegisterToolMenuCommand({C.Menu, C.Name, C.Caption, "", [Window = String(C.Window)](TMainForm& AMain) {
                               // Goes through the window's registered entry, so the menu and a
                               // tool run bind the window in the same way.
                               OpenToolWindow(AMain, Window);
                             }});
  // The Module menu's "Selection Brush" shows its window modally; the tool's window run shows it
  // beside the main window.
  RegisterToolMenuCommand({"Module", "ModuleSelectionBrushItem", "Selection Brush", "", [](TMainForm& AMain) {
                             TSelectionBrushForm* Window = GetSelectionBrushForm();
                             TXRenderTree* Tree = MainRenderTree(AMain);
                             // The brush is set before ShowModal, which returns only when the
                             // window is closed. Without a project nullptr is set, so the window
                             // does not keep a brush from an earlier one.
                             Window->SetSelectionBrush(Tree ? Tree->SelectionBrush() : nullptr);
                             Window->ShowModal();
                           }});
  RegisterToolWindow({"TPaletteForm", "Tool Palette", [](TMainForm&) -> QWidget* { return GetPaletteForm(); },
                      [](TMainForm&, QWidget& AWindow) {
                        auto& Palette = static_cast<TPaletteForm&>(AWindow);
                        // Asks for the page the palette is on already, so that its panel is
                        // brought up together with the palette and the choice of page is kept.
                        Palette.ShowPage(Palette.CurrentPage());
                        ShowToolWindow(Palette);
                      },
                      FreePaletteForm, nullptr, "", ""});
  // The pattern window opens on the first pattern of the list; "pattern:NAME" names another.
  RegisterToolWindow(
      {"TPatternForm", "Pattern", [](TMainForm&) -> QWidget* { return GetPatternForm(); },
       [](TMainForm& AMain, QWidget& AWindow) {
         TXResource* R = MainResource(AMain);
         // Opening always goes back to the first pattern, even if another one was bound before;
         // without a resource the window is bound to nullptr.
         static_cast<TPatternForm&>(AWindow).SetPattern(R ? R->PatternCollection()->GetPattern(0) : nullptr);
         ShowToolWindow(AWindow);
       },
       FreePatternForm,
       [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
         TXResource* R = MainResource(AMain);
         // 8 is the length of "pattern:", so "pattern:Hill" looks up "Hill". No resource, another
         // prefix and an unknown name all give nullptr and the same error, and the window then
         // keeps the pattern it had.
         TXPattern* Pattern = R && AWhat.rfind("pattern:", 0) == 0 ? R->PatternCollection()->FindByName(AWhat.substr(8)) : nullptr;
         if (!Pattern) {
           AError = "no pattern " + AWhat + " (pattern:NAME names one of the pattern list)";
           return false;
         }
         static_cast<TPatternForm&>(AWindow).SetPattern(Pattern);
         return true;
       },
       "", ""});
  // The three collision windows name the same free function, FreeCollisionForms, so none of them
  // is freed on its own through this table.
  RegisterToolWindow({"TCollisionForm", "Collision", [](TMainForm&) -> QWidget* { return GetCollisionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TCollisionForm&>(AWindow).SetMap(AMain.Project() ? AMain.Project()->Map() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "", ""});
  RegisterToolWindow({"TTileCollisionTagCollectionForm", "Tile Collision Tags",
                      [](TMainForm&) -> QWidget* { return GetTileCollisionTagCollectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Tags = static_cast<TTileCollisionTagCollectionForm&>(AWindow);
                        TXResource* R = MainResource(AMain);
                        // The block library and the tags come from the same resource and are
                        // replaced together, so the window does not pair the tags of one project
                        // with the blocks of another.
                        Tags.SetTileBlockLibrary(R ? R->TileBlockLibrary() : nullptr);
                        Tags.SetCollection(R ? R->TileCollisionTags() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "ButtonLoad", "ButtonSaveAs"});
  RegisterToolWindow({"TAngleCollisionTagCollectionForm", "Angle Collision Tags",
                      [](TMainForm&) -> QWidget* { return GetAngleCollisionTagCollectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = MainResource(AMain);
                        static_cast<TAngleCollisionTagCollectionForm&>(AWindow).SetCollection(R ? R->AngleCollisionTags() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "ButtonLoad", "ButtonSaveAs"});
  // "new", "modify" or "season" names the main window's command the dialog stands for (New first).
  RegisterToolWindow({"TNewMapDlg", "New Map", [](TMainForm&) -> QWidget* { return GetNewMapDlg(); },
                      [](TMainForm& AMain, QWidget&) { ShowNewMapCommand(AMain, nmcNew); }, FreeNewMapDlg,
                      [](TMainForm& AMain, QWidget&, const String& AWhat, String& AError) {
                        for (const TNewMapBinding& B : NewMapBindings)
                          if (AWhat == B.Name) {
                            // Drops the callback left by the command shown before. Otherwise a
                            // finish raised while the dialog is prepared again could still end the
                            // earlier command.
                            GetNewMapDlg()->OnFinished = nullptr;
                            ShowNewMapCommand(AMain, B.Command);
                            return true;
                          }
                        // Reached only when no row matched. The dialog and its callback are then
                        // left as they were.
                        AError = "no command " + AWhat + " (new, modify or season)";
                        return false;
                      },
                      "ButtonImport", "ButtonExport"});
  RegisterToolWindow({"TResetHeightFieldDlg", "Reset Height Field", [](TMainForm&) -> QWidget* { return GetResetHeightFieldDlg(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // The project is assigned straight to the member, so the assignment itself
                        // refreshes nothing. Hiding first gives the dialog a real show event even
                        // when it was already on screen.
                        static_cast<TResetHeightFieldDlg&>(AWindow).Project = AMain.Project();
                        AWindow.hide();
                        ShowToolWindow(AWindow);
                      },
                      FreeResetHeightFieldDlg, nullptr, "ButtonImportHeightMap", "ButtonExportHeightMap"});
  RegisterToolWindow({"TReplaceTilesDlg", "Replace Tiles", [](TMainForm&) -> QWidget* { return GetReplaceTilesDlg(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TReplaceTilesDlg&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeReplaceTilesDlg, nullptr, "", ""});
  // The open command imports region LT from a bitmap (Export and Tiles off), the save command
  // exports it.
  RegisterToolWindow({"TFormTerrainBorders", "Terrain Border", [](TMainForm&) -> QWidget* { return GetFormTerrainBorders(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Two steps can be missing here, the project and its terrain; either way
                        // the window is bound to nullptr rather than left on old borders.
                        TXTerrain* Terrain = AMain.Project() ? AMain.Project()->Terrain() : nullptr;
                        static_cast<TFormTerrainBorders&>(AWindow).SetTerrainBorders(Terrain ? Terrain->Borders() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFormTerrainBorders, nullptr, "ButtonLT", ""});
  // The map's water manager and water fields ("map" binds them again).
  RegisterToolWindow({"TFormWaters", "Waters", [](TMainForm&) -> QWidget* { return GetFormWaters(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXMap* Map = AMain.Project() ? AMain.Project()->Map() : nullptr;
                        static_cast<TFormWaters&>(AWindow).SetWaterManager(Map ? Map->WaterManager() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeWaterForms, nullptr, "ButtonOpen", "ButtonSave"});
  // Has no free function of its own, unlike the Waters entry above, which names FreeWaterForms.
  RegisterToolWindow({"TWaterFieldsForm", "Water Fields", [](TMainForm&) -> QWidget* { return GetWaterFieldsForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXMap* Map = AMain.Project() ? AMain.Project()->Map() : nullptr;
                        static_cast<TWaterFieldsForm&>(AWindow).SetWaterFields(Map ? Map->WaterFields() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      nullptr, nullptr, "", ""});
  RegisterToolWindow({"TFormCover", "Cover", [](TMainForm&) -> QWidget* { return GetFormCover(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormCover&>(AWindow).Project = AMain.Project();
                        ShowToolWindow(AWindow);
                      },
                      FreeFormCover, nullptr, "ButtonOpenCoverManager", ""});
  // The getter takes the project itself, so the binding happens there and no separate function to
  // bind and show is given.
  RegisterToolWindow({"TFormMapInfo", "Map Info", [](TMainForm& AMain) -> QWidget* { return GetFormMapInfo(AMain.Project()); },
                      nullptr, FreeFormMapInfo, nullptr, "", ""});
  // The mini-map of the GUI root; the primitives window shows its symbol kinds.
  RegisterToolWindow({"TMiniMapEditor", "MiniMap Editor", [](TMainForm&) -> QWidget* { return GetMiniMapEditor(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRenderTree* Tree = AMain.Project() ? AMain.Project()->RenderTree() : nullptr;
                        static_cast<TMiniMapEditor&>(AWindow).SetMiniMap(Tree ? Tree->MiniMap() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeMiniMapEditor, nullptr, "ButtonOpen", "ButtonSave"});
  RegisterToolWindow({"TFrmMMPrimitivesCollection", "MiniMap Primitives",
                      [](TMainForm&) -> QWidget* { return GetFrmMMPrimitivesCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRenderTree* Tree = AMain.Project() ? AMain.Project()->RenderTree() : nullptr;
                        // The tree is tested before its mini-map, and the mini-map before its
                        // collection; if either is missing the window gets nullptr.
                        static_cast<TFrmMMPrimitivesCollection&>(AWindow).SetCollection(
                            Tree && Tree->MiniMap() ? Tree->MiniMap()->PrimitivesCollection() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeFrmMMPrimitivesCollection, nullptr, "ButtonLoadImage", ""});
  // A command without a window: it acts on the project directly, and passes nullptr on when none
  // is open.
  RegisterToolMenuCommand({"Advanced", "AdvancedRefreshDecalsItem", "Refresh Decals...", "Ctrl+Alt+R",
                           [](TMainForm& AMain) { RefreshDecals(AMain.Project()); }});
  RegisterToolWindow({"TFormMapGen", "Terrain Generator", [](TMainForm&) -> QWidget* { return GetFormMapGen(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // TFormMapGen ignores nullptr and the project it already holds. Reopening
                        // the window therefore does not bind it afresh, and opening it with no
                        // project leaves the earlier binding in place.
                        static_cast<TFormMapGen&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeFormMapGen, nullptr, "ButtonLoadLocalParams", "ButtonSaveLocalParams"});
  // Bound again only when the window holds another project, so typed settings stay.
  RegisterToolWindow({"TGlobalMapForm", "Global Map", [](TMainForm&) -> QWidget* { return GetGlobalMapForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Global = static_cast<TGlobalMapForm&>(AWindow);
                        // The test is made here, before the call, because the aim is to leave the
                        // window alone when the project is the same. A change to no project counts
                        // as a difference and is passed on.
                        if (Global.Project() != AMain.Project())
                          Global.SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeGlobalMapForm, nullptr, "ButtonOpenHeightDataFile", "ButtonSaveAngleMap"});
  // "positions:FILE" reads the positions from FILE, "decalsets:FILE" the road recipes.
  RegisterToolWindow({"TDecalConnectionForm", "Decal Connection", [](TMainForm&) -> QWidget* { return GetDecalConnectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TDecalConnectionForm&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      FreeDecalConnectionForm,
                      [](TMainForm&, QWidget& AWindow, const String& AWhat, String& AError) {
                        auto& Decals = static_cast<TDecalConnectionForm&>(AWindow);
                        // Declared before either file is read and alive until the handler returns,
                        // so both reads below happen inside this scope.
                        const TPersonsFileScope Persons;
                        // A bare "positions:" gives an empty name, matches neither branch and ends
                        // in the error below. True means that the word was understood; the outcome
                        // of the read is not reported here.
                        if (const String File = BoundFile(AWhat, "positions:"); !File.empty()) {
                          Decals.LoadPositionsFrom(File);
                          return true;
                        }
                        if (const String File = BoundFile(AWhat, "decalsets:"); !File.empty()) {
                          Decals.LoadDecalSets(File);
                          return true;
                        }
                        AError = "no binding " + AWhat + " (positions:FILE reads the positions, decalsets:FILE the road recipes)";
                        return false;
                      },
                      "", ""});
  // The four brush windows, this one and the arrow, stretch and line windows, share
  // FreeBrushForms.
  RegisterToolWindow({"TSelectionBrushForm", "Selection Brush", [](TMainForm&) -> QWidget* { return GetSelectionBrushForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRenderTree* Tree = MainRenderTree(AMain);
                        static_cast<TSelectionBrushForm&>(AWindow).SetSelectionBrush(Tree ? Tree->SelectionBrush() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeBrushForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        // Previews the brush the window holds, not one looked up again. Without a
                        // project that is nullptr, and PreviewBrush refuses it with an error.
                        return PreviewBrush(AMain, static_cast<TSelectionBrushForm&>(AWindow).SelectionBrush(), AWhat, AError);
                      },
                      "SpeedButtonLoadFromFile", "SpeedButtonSaveToFile"});
  // The arrow window on the render tree's arrow brush; "move-arrow" and "target-arrow" name the stretch
  // brush's two arrows.
  RegisterToolWindow({"TFormArrowBrush", "Arrow Brush", [](TMainForm&) -> QWidget* { return GetFormArrowBrush(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRenderTree* Tree = MainRenderTree(AMain);
                        static_cast<TFormArrowBrush&>(AWindow).SetArrowBrush(Tree ? Tree->ArrowBrush() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeBrushForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        auto& Window = static_cast<TFormArrowBrush&>(AWindow);
                        TXStretchBrush* Stretch = MainRenderTree(AMain) ? MainRenderTree(AMain)->StretchBrush() : nullptr;
                        // Without a project Stretch is nullptr, so even the two valid arrow names
                        // fall through to the error.
                        if (Stretch && (AWhat == "move-arrow" || AWhat == "target-arrow")) {
                          Window.SetArrowBrush(AWhat == "move-arrow" ? Stretch->Arrow() : Stretch->TargetArrow());
                          return true;
                        }
                        // The message is written here only for other words. For "preview"
                        // PreviewBrush writes its own, and the && below keeps it from being called
                        // for an unknown word, which would replace this longer message.
                        if (AWhat != "preview")
                          AError = "no " + AWhat + " (move-arrow and target-arrow name the stretch brush's arrows, preview shows the brush)";
                        // Shows whichever arrow the window holds now, so after "move-arrow" it is
                        // the stretch brush's arrow that is laid out, not the render tree's own.
                        return AWhat == "preview" && PreviewBrush(AMain, Window.ArrowBrush(), AWhat, AError);
                      },
                      "SpeedButtonLoadFromFile", "SpeedButtonSaveToFile"});
  RegisterToolWindow({"TFormStretchBrush", "Stretch Brush", [](TMainForm&) -> QWidget* { return GetFormStretchBrush(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXRenderTree* Tree = MainRenderTree(AMain);
                        static_cast<TFormStretchBrush&>(AWindow).SetStretchBrush(Tree ? Tree->StretchBrush() : nullptr);
                        ShowToolWindow(AWindow);
                      },
                      FreeBrushForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        return PreviewBrush(AMain, static_cast<TFormStretchBrush&>(AWindow).StretchBrush(), AWhat, AError);
                      },
                      "SpeedButtonLoadFromFile", "SpeedButtonSaveToFile"});
  // The line window on the arrow brush's line; "selection" and "border" name the selection brush's
  // line and the stretch brush's border.
  RegisterToolWindow({"TLineParametersForm", "Line Parameters", [](TMainForm&) -> QWidget* { return GetLineParametersForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Without a render tree the window is shown with the line it had; unlike
                        // the other brush windows it is not set to nullptr.
                        if (TXRenderTree* Tree = MainRenderTree(AMain))
                          static_cast<TLineParametersForm&>(AWindow).SetLine(Tree->ArrowBrush()->LineStyle());
                        ShowToolWindow(AWindow);
                      },
                      FreeBrushForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXRenderTree* Tree = MainRenderTree(AMain);
                        // The tree is tested first, since the other branches reach through it. A
                        // missing tree and an unknown word both end as nullptr and share the error
                        // below, and the window's line is changed only after that test.
                        TQVRLineBase* Line = !Tree ? nullptr
                                             : AWhat == "selection" ? Tree->SelectionBrush()->Lines()
                                             : AWhat == "border" ? Tree->StretchBrush()->Border()
                                                                 : nullptr;
                        if (!Line) {
                          AError = "no line " + AWhat + " (selection and border name the selection brush's line and the stretch brush's border)";
                          return false;
                        }
                        static_cast<TLineParametersForm&>(AWindow).SetLine(Line);
                        return true;
                      },
                      "", ""});
}
