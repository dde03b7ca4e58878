#include "editor/map/map_windows.h"

#include "editor/map/collision_forms.h"
#include "editor/map/palette_form.h"
#include "editor/map/pattern_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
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

}  // namespace

void RegisterMapWindows()
{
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
}
