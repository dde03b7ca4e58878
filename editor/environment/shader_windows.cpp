/*
 * Fills the editor's window table with rows that tie the pseudo-HDR and shader windows to the
 * project open in the main form. An opening callback looks up its data at the moment the window is
 * opened, hands it over and then shows the window, so no project, map or shader is cached here.
 * Presets come from the project's map and the light shader from its render tree; both lookups give
 * null when a link on the way is null. Rows with a binding callback take a text that picks another
 * target, and answer false with an error text when it names none.
 */
#include "editor/environment/shader_windows.h"

#include "editor/environment/phdr_forms.h"
#include "editor/environment/shader_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "rtl/format.h"

namespace {

TXPHDRCollection* SwPresets(TMainForm& AMain)
{
  TXProject* P = AMain.Project();
  return P && P->Map() ? P->Map()->PHDRCollection() : nullptr;
}

TXLightShader* SwLightShader(TMainForm& AMain)
{
  TXProject* P = AMain.Project();
  return P && P->RenderTree() ? P->RenderTree()->LightShader() : nullptr;
}

// The sub-windows edit the pseudo-HDR window's preset, else the current one.
void SwBindPreset(TMainForm& AMain, TPHDRPresetForm& AWindow)
{
  TXPHDRCollection* C = SwPresets(AMain);
  TXPHDRItem* Edited = GetPHDRForm()->EditedPreset();
  AWindow.SetPHDRCollection(C);
  // Three cases in order: the preset being edited, else the collection's current one, else null
  // when there is no map to take presets from.
  AWindow.SetPHDRItem(Edited ? Edited : C ? C->GetPreset(C->CurrentHDRIndex()) : nullptr);
}

// The opener casts to TWindow, so a row relies on the table handing it the window that AGet
// returned. AGet is captured by value and stays valid after this function returns.
template <class TWindow>
TXToolWindowRow SwPresetRow(const char* AName, const char* ACaption, TWindow* (*AGet)())
{
  return {AName, ACaption, [AGet](TMainForm&) -> QWidget* { return AGet(); },
          [](TMainForm& AMain, QWidget& AWindow) {
            SwBindPreset(AMain, static_cast<TWindow&>(AWindow));
            ShowToolWindow(AWindow);
          },
          nullptr, nullptr, "", ""};
}

// "HFShader20" ... "DecalCubeMapShader30" (the light shader window's buttons) or "lib20:N", "lib30:N".
TXCustomShader* SwCustomShader(TXLightShader& AShader, const String& AWhat)
{
  static const struct { const char* Name; TXShaderTarget Target; } Purposes[] = {
      {"HFShader", stHF}, {"DefShader", stDef}, {"GrassShader", stGrass}, {"DecalShader", stDecal},
      {"DecalCubeMapShader", stDecalCubeMap}};
  // Names are compared whole, level included: "DecalShader30" matches the fourth entry at its
  // second level and gives the stDecal shader of the stSM30 set.
  for (const auto& P : Purposes)
    for (const char* Level : {"20", "30"})
      if (AWhat == String(P.Name) + Level)
        return AShader.SetOfLevel(Level[0] == '2' ? stSM20 : stSM30)->Purpose(P.Target);
  Integer Index = -1;
  // The prefix has six characters, so a size over 6 ensures that something follows it. "lib30:2"
  // passes, substr(6) reads as 2, and the '3' at position 3 selects the stSM30 library.
  if (AWhat.size() > 6 && (AWhat.rfind("lib20:", 0) == 0 || AWhat.rfind("lib30:", 0) == 0) &&
      TryStrToInt(AWhat.substr(6), Index))
    return AShader.SetOfLevel(AWhat[3] == '2' ? stSM20 : stSM30)->Custom.GetShader(Index);
  return nullptr;
}

bool SwBindCustomShader(TMainForm& AMain, TCustomShaderForm& AWindow, const String& AWhat, String& AError)
{
  TXLightShader* L = SwLightShader(AMain);
  TXCustomShader* S = L ? SwCustomShader(*L, AWhat) : nullptr;
  // S is null both without a light shader and for an unknown name, so this one test covers both,
  // and the window keeps its former binding on failure.
  if (!S) {
    AError = "no shader " + AWhat + " (HFShader20 ... DecalCubeMapShader30, lib20:N or lib30:N)";
    return false;
  }
  AWindow.SetCustomShader(S);
  // The window needs the light shader as well, because its save writes that file and its apply
  // reaches the other shaders sharing a program file.
  AWindow.SetLightShader(L);
  AWindow.setWindowTitle(QString::fromStdString("CustomShader - " + AWhat));
  return true;
}

}  // namespace

void RegisterShaderWindows()
{
  RegisterToolWindow({"TPHDRForm", "Pseudo HDR", [](TMainForm&) -> QWidget* { return GetPHDRForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TPHDRForm&>(AWindow).SetPHDRCollection(SwPresets(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreePHDRForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        // Unlike the opener, which passes a null collection on, the binding
                        // refuses when there are no presets.
                        if (AWhat != "map" || !SwPresets(AMain)) {
                          AError = "no binding " + AWhat + " (map binds the map's presets again)";
                          return false;
                        }
                        static_cast<TPHDRForm&>(AWindow).SetPHDRCollection(SwPresets(AMain));
                        return true;
                      },
                      "ButtonOpen", "ButtonSave"});
  RegisterToolWindow(SwPresetRow<TDOFShaderForm>("TDOFShaderForm", "DOFShader", GetDOFShaderForm));
  RegisterToolWindow(SwPresetRow<TGammaShaderForm>("TGammaShaderForm", "GammaShader", GetGammaShaderForm));

  RegisterToolWindow({"TLightShaderForm", "LightShader", [](TMainForm&) -> QWidget* { return GetLightShaderForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TLightShaderForm&>(AWindow).SetLightShader(SwLightShader(AMain));
                        ShowToolWindow(AWindow);
                      },
                      FreeShaderForms, nullptr, "ButtonOpen", ""});
  RegisterToolWindow({"TCustomShaderLibForm", "CustomShaderLib", [](TMainForm&) -> QWidget* { return GetCustomShaderLibForm(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        auto& Form = static_cast<TCustomShaderLibForm&>(AWindow);
                        TXLightShader* L = SwLightShader(AMain);
                        // Opening starts with the level 20 library; the binding "lib30" switches
                        // to the other. The pointer leads into the light shader itself, so it is
                        // good only as long as that object lives.
                        Form.SetCustomShaderLibrary(L ? &L->Set20().Custom : nullptr);
                        Form.SetLightShader(L);
                        ShowToolWindow(AWindow);
                      },
                      nullptr,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TXLightShader* L = SwLightShader(AMain);
                        if (!L || (AWhat != "lib20" && AWhat != "lib30")) {
                          AError = "no binding " + AWhat + " (lib20 or lib30, the light shader's libraries)";
                          return false;
                        }
                        static_cast<TCustomShaderLibForm&>(AWindow).SetCustomShaderLibrary(
                          &L->SetOfLevel(AWhat == "lib20" ? stSM20 : stSM30)->Custom);
                        return true;
                      },
                      "", ""});
  TXToolWindowRow Custom{"TCustomShaderForm", "CustomShader", [](TMainForm&) -> QWidget* { return GetCustomShaderForm(); },
                         [](TMainForm& AMain, QWidget& AWindow) {
                           String Error;
                           // The result is not used: the window is shown whether or not
                           // DefShader20 could be bound.
                           SwBindCustomShader(AMain, static_cast<TCustomShaderForm&>(AWindow), "DefShader20", Error);
                           ShowToolWindow(AWindow);
                         },
                         nullptr,
                         [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                           return SwBindCustomShader(AMain, static_cast<TCustomShaderForm&>(AWindow), AWhat, AError);
                         },
                         "MenuOpen", ""};
  // Scene is set on a local row, before the row is moved into the table.
  Custom.Scene = [](QWidget& AWindow) { return static_cast<TCustomShaderForm&>(AWindow).PreviewPicture(); };
  RegisterToolWindow(std::move(Custom));
}
