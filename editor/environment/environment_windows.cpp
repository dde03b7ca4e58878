#include "editor/environment/environment_windows.h"

#include "editor/environment/light_pattern_forms.h"
#include "editor/environment/pfx_windows.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/dialogs.h"

void RegisterEnvironmentWindows()
{
  RegisterToolMenuCommand({"Module", "ModuleLightPatternsLibraryItem", "LightPatterns Library", "",
                           [](TMainForm& AMain) { OpenToolWindow(AMain, "TLightPatternForm"); }});
  // "library:FILE" reads the library from FILE, as "Reload" reads the resource's.
  RegisterToolWindow({"TLightPatternForm", "Light Pattern", [](TMainForm&) -> QWidget* { return GetLightPatternForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TLightPatternForm&>(AWindow).SetProject(AMain.Project());
                        AWindow.show();
                        AWindow.raise();
                      },
                      FreeLightPatternForms,
                      [](TMainForm&, QWidget& AWindow, const String& AWhat, String& AError) {
                        if (AWhat.rfind("library:", 0) != 0 || AWhat.size() <= 8) {
                          AError = "no binding " + AWhat + " (library:FILE reads the light pattern library from FILE)";
                          return false;
                        }
                        const TPersonsFileScope Persons;
                        static_cast<TLightPatternForm&>(AWindow).LoadLibrary(AWhat.substr(8));
                        return true;
                      },
                      "", ""});
  RegisterPFXWindows();
}
