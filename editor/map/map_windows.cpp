#include "editor/map/map_windows.h"

#include "editor/map/collision_forms.h"
#include "editor/map/decal_connection_form.h"
#include "editor/map/global_map_form.h"
#include "editor/map/map_gen_form.h"
#include "editor/map/palette_form.h"
#include "editor/map/pattern_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/dialogs.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/pattern.h"

namespace {

TXResource* MainResource(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Resource() : nullptr;
}

void ShowWindow(QWidget& AWindow)
{
  AWindow.show();
  AWindow.raise();
}

struct TLayerCommand
{
  const char* Name;
  const char* Caption;
  const char* Shortcut;
  Integer Page;               // -1: only show the palette
};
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
  const char* Menu;
  const char* Name;
  const char* Caption;
  const char* Window;
};
const TOpenCommand OpenCommands[] = {
    {"Advanced", "AdvancedCollisionItem", "Collision...", "TCollisionForm"},
    {"Module", "ModuleTileCollisionTagsItem", "Tile Collision Tags", "TTileCollisionTagCollectionForm"},
    {"Module", "ModuleAngleCollisionTagsItem", "Angle Collision Tags", "TAngleCollisionTagCollectionForm"},
    {"Advanced", "AdvancedMapGeneratorItem", "Map Generator...", "TFormMapGen"},
    {"Advanced", "AdvancedMakeGlobalMapItem", "Make Global Map...", "TGlobalMapForm"},
    {"Advanced", "AdvancedDecalConnectionItem", "Decal Connection...", "TDecalConnectionForm"},
};

// A tool run's "--bind PREFIX:FILE" of a window that reads files named by settings: the file, read
// as a person's choice; empty when AWhat does not start with APrefix.
String BoundFile(const String& AWhat, const char* APrefix)
{
  const String Prefix = APrefix;
  return AWhat.rfind(Prefix, 0) == 0 && AWhat.size() > Prefix.size() ? AWhat.substr(Prefix.size()) : String();
}

}  // namespace

void RegisterMapWindows()
{
  for (const TLayerCommand& C : LayerCommands)
    RegisterToolMenuCommand({"Layer", C.Name, C.Caption, C.Shortcut, [Page = C.Page](TMainForm&) {
                               TPaletteForm* Palette = GetPaletteForm();
                               Palette->ShowPage(Page);
                               ShowWindow(*Palette);
                             }});
  for (const TOpenCommand& C : OpenCommands)
    RegisterToolMenuCommand({C.Menu, C.Name, C.Caption, "", [Window = String(C.Window)](TMainForm& AMain) {
                               OpenToolWindow(AMain, Window);
                             }});
  RegisterToolWindow({"TPaletteForm", "Tool Palette", [](TMainForm&) -> QWidget* { return GetPaletteForm(); },
                      [](TMainForm&, QWidget& AWindow) {
                        auto& Palette = static_cast<TPaletteForm&>(AWindow);
                        Palette.ShowPage(Palette.CurrentPage());
                        ShowWindow(Palette);
                      },
                      FreePaletteForm, nullptr, "", ""});
  // The pattern window opens on the first pattern of the list; "pattern:NAME" names another.
  RegisterToolWindow(
      {"TPatternForm", "Pattern", [](TMainForm&) -> QWidget* { return GetPatternForm(); },
       [](TMainForm& AMain, QWidget& AWindow) {
         TXResource* R = MainResource(AMain);
         static_cast<TPatternForm&>(AWindow).SetPattern(R ? R->PatternCollection()->GetPattern(0) : nullptr);
         ShowWindow(AWindow);
       },
       FreePatternForm,
       [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
         TXResource* R = MainResource(AMain);
         TXPattern* Pattern = R && AWhat.rfind("pattern:", 0) == 0 ? R->PatternCollection()->FindByName(AWhat.substr(8)) : nullptr;
         if (!Pattern) {
           AError = "no pattern " + AWhat + " (pattern:NAME names one of the pattern list)";
           return false;
         }
         static_cast<TPatternForm&>(AWindow).SetPattern(Pattern);
         return true;
       },
       "", ""});
  RegisterToolWindow({"TCollisionForm", "Collision", [](TMainForm&) -> QWidget* { return GetCollisionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TCollisionForm&>(AWindow).SetMap(AMain.Project() ? AMain.Project()->Map() : nullptr);
                        ShowWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "", ""});
  RegisterToolWindow({"TTileCollisionTagCollectionForm", "Tile Collision Tags",
                      [](TMainForm&) -> QWidget* { return GetTileCollisionTagCollectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Tags = static_cast<TTileCollisionTagCollectionForm&>(AWindow);
                        TXResource* R = MainResource(AMain);
                        Tags.SetTileBlockLibrary(R ? R->TileBlockLibrary() : nullptr);
                        Tags.SetCollection(R ? R->TileCollisionTags() : nullptr);
                        ShowWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "ButtonLoad", "ButtonSaveAs"});
  RegisterToolWindow({"TAngleCollisionTagCollectionForm", "Angle Collision Tags",
                      [](TMainForm&) -> QWidget* { return GetAngleCollisionTagCollectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = MainResource(AMain);
                        static_cast<TAngleCollisionTagCollectionForm&>(AWindow).SetCollection(R ? R->AngleCollisionTags() : nullptr);
                        ShowWindow(AWindow);
                      },
                      FreeCollisionForms, nullptr, "ButtonLoad", "ButtonSaveAs"});
  RegisterToolMenuCommand({"Advanced", "AdvancedRefreshDecalsItem", "Refresh Decals...", "Ctrl+Alt+R",
                           [](TMainForm& AMain) { RefreshDecals(AMain.Project()); }});
  RegisterToolWindow({"TFormMapGen", "Terrain Generator", [](TMainForm&) -> QWidget* { return GetFormMapGen(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormMapGen&>(AWindow).SetProject(AMain.Project());
                        ShowWindow(AWindow);
                      },
                      FreeFormMapGen, nullptr, "ButtonLoadLocalParams", "ButtonSaveLocalParams"});
  // Bound again only when the window holds another project, so typed settings stay.
  RegisterToolWindow({"TGlobalMapForm", "Global Map", [](TMainForm&) -> QWidget* { return GetGlobalMapForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Global = static_cast<TGlobalMapForm&>(AWindow);
                        if (Global.Project() != AMain.Project())
                          Global.SetProject(AMain.Project());
                        ShowWindow(AWindow);
                      },
                      FreeGlobalMapForm, nullptr, "ButtonOpenHeightDataFile", "ButtonSaveAngleMap"});
  // "positions:FILE" reads the positions from FILE, "decalsets:FILE" the road recipes.
  RegisterToolWindow({"TDecalConnectionForm", "Decal Connection", [](TMainForm&) -> QWidget* { return GetDecalConnectionForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TDecalConnectionForm&>(AWindow).SetProject(AMain.Project());
                        ShowWindow(AWindow);
                      },
                      FreeDecalConnectionForm,
                      [](TMainForm&, QWidget& AWindow, const String& AWhat, String& AError) {
                        auto& Decals = static_cast<TDecalConnectionForm&>(AWindow);
                        const TPersonsFileScope Persons;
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
}
