/*
 * Builds the window table rows through which the editor opens, fills and frees its sound windows.
 * One template makes each row from a getter, a free function and a bind function, and the rows
 * that also load, save or bind by name get those fields before they are registered. Nothing is
 * looked up at registration: the project, its map and its resource are read from the main window
 * each time a row is opened, so a window gets the objects current at that moment, or nullptr when
 * there are none.
 */
#include "editor/environment/sound_windows.h"

#include <QWidget>

#include "editor/environment/ambient_sound_form.h"
#include "editor/environment/sound_library_forms.h"
#include "editor/environment/sound_manager_form.h"
#include "editor/environment/sound_volumes_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "game/environment/sound_library.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"

namespace {

// Null when there is no project or the project has no resource; callers pass that on or test it.
TXSoundLibraryCollection* SwCollection(TMainForm& AMain)
{
  TXProject* P = AMain.Project();
  return P && P->Resource() ? P->Resource()->SoundLibraryCollection() : nullptr;
}

TXMap* SwMap(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Map() : nullptr;
}

// A row whose window binds AGet's object of the main window's project when it opens.
template <class TWindow>
TXToolWindowRow SwRow(const char* AName, const char* ACaption, TWindow* (*AGet)(), void (*AFree)(),
                      void (*ABind)(TMainForm& AMain, TWindow& AWindow))
{
  // The function pointers are copied into the row's lambdas, so the row stays usable after this
  // call returns. The bind lambdas must capture nothing, or they would not convert to a plain
  // function pointer.
  TXToolWindowRow Row;
  Row.Name = AName;
  Row.Caption = ACaption;
  Row.Get = [AGet](TMainForm&) -> QWidget* { return AGet(); };
  Row.Open = [ABind](TMainForm& AMain, QWidget& AWindow) {
    // The cast is unchecked: it holds only while the widget handed in is the one this row's Get
    // returned. Binding comes before showing, so the window appears with its object already set.
    ABind(AMain, static_cast<TWindow&>(AWindow));
    ShowToolWindow(AWindow);
  };
  Row.Free = AFree;
  return Row;
}

}  // namespace

void RegisterSoundWindows()
{
  TXToolWindowRow Collection = SwRow<TFormSoundCollection>(
    "TFormSoundCollection", "Sound Collection", GetFormSoundCollection, FreeSoundLibraryForms,
    [](TMainForm& AMain, TFormSoundCollection& W) { W.SetClassSoundCollection(SwCollection(AMain)); });
  Collection.OpenCommand = "MenuOpen";
  Collection.SaveAsCommand = "MenuSaveAs";
  RegisterToolWindow(std::move(Collection));

  // The library window opens on the first library of the collection; "library:NAME" binds another.
  TXToolWindowRow Library = SwRow<TFormSoundLibrary>(
    "TFormSoundLibrary", "Sound Library", GetFormSoundLibrary, nullptr, [](TMainForm& AMain, TFormSoundLibrary& W) {
      TXSoundLibraryCollection* C = SwCollection(AMain);
      // An absent collection or an absent first library unbinds the window.
      W.SetClassSoundLibrary(C && C->GetLibrary(0) ? C->GetLibrary(0)->SoundLibrary() : nullptr);
    });
  Library.OpenCommand = "MenuOpen";
  Library.SaveAsCommand = "MenuSaveAs";
  Library.Bind = [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
    // rfind from position 0 matches only a prefix, and 8 is the length of "library:". So
    // "library:Wind" gives "Wind", while "Wind" or a bare "library:" gives an empty name and the
    // "no binding" error below.
    const String Name = AWhat.rfind("library:", 0) == 0 ? AWhat.substr(8) : String();
    TXSoundLibraryCollection* C = SwCollection(AMain);
    TXSoundLibrary* L = C && !Name.empty() ? C->FindLibraryByName(Name) : nullptr;
    if (!L) {
      AError = Name.empty() ? "no binding " + AWhat + " (library:NAME binds the sound library of that name)"
                            : "no sound library " + Name;
      // Returns before the window is touched, so a failed bind leaves its current library in
      // place.
      return false;
    }
    static_cast<TFormSoundLibrary&>(AWindow).SetClassSoundLibrary(L);
    return true;
  };
  RegisterToolWindow(std::move(Library));

  RegisterToolWindow(SwRow<TFormSoundVolumes>("TFormSoundVolumes", "Sound Volumes", GetFormSoundVolumes, FreeFormSoundVolumes,
                                              [](TMainForm& AMain, TFormSoundVolumes& W) {
                                                TXMap* M = SwMap(AMain);
                                                W.SetSoundVolumes(M ? M->SoundVolumes() : nullptr);
                                                // Set on every opening, since the form keeps a plain
                                                // pointer that does not follow a change of project.
                                                W.Project = AMain.Project();
                                              }));
  TXToolWindowRow Ambient = SwRow<TFormAmbientSound>("TFormAmbientSound", "Ambient Sound", GetFormAmbientSound,
                                                     FreeFormAmbientSound, [](TMainForm& AMain, TFormAmbientSound& W) {
                                                       TXMap* M = SwMap(AMain);
                                                       W.SetClassAmbientSound(M ? M->AmbientSound() : nullptr);
                                                     });
  Ambient.OpenCommand = "ButtonImport";
  Ambient.SaveAsCommand = "ButtonExprort";
  RegisterToolWindow(std::move(Ambient));
  RegisterToolWindow(SwRow<TFormSoundManager>("TFormSoundManager", "Sound Manager", GetFormSoundManager, FreeFormSoundManager,
                                              [](TMainForm& AMain, TFormSoundManager& W) {
                                                W.SetClassSoundManager(AMain.Project() ? AMain.Project()->SoundManager()
                                                                                      : nullptr);
                                              }));
}
