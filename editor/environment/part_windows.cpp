/*
 * Fills the editor's window table and Module menu with the windows that edit the environment's
 * parts and material libraries. PwPartsRow builds a window's row from one PwBindParts
 * specialization, so opening the window and binding it by name hand it the same objects. The parts
 * are looked up from the main form's project when a callback runs, not when the row is registered,
 * so a project loaded later is picked up and a missing one arrives as null. The material library
 * window differs: PwMaterialLibrary finds its library by a short name.
 */
#include "editor/environment/part_windows.h"

#include "editor/environment/lens_flare_form.h"
#include "editor/environment/light_source_form.h"
#include "editor/environment/material_library_forms.h"
#include "editor/environment/particle_cube_forms.h"
#include "editor/environment/texture_image_editors.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "game/environment/environment.h"
#include "game/environment/particle_cubes.h"
#include "game/environment/sky_dome.h"
#include "game/materials/material_interface.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "game/render/water_types.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"

namespace {

// Null stands both for no project and for a project without an environment, so callers need a
// single test.
TXEnvironment* PwEnvironment(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Environment() : nullptr;
}

// A cube window opened from the table has no list selection to go by, so it starts on the cube at
// index 0; the manager window's Edit button passes the selected cube instead.
TXParticleCube* PwFirstCube(TMainForm& AMain)
{
  TXEnvironment* E = PwEnvironment(AMain);
  return E ? E->ParticleCubeManager()->GetParticleCube(0) : nullptr;
}

// What the environment window binds, as it binds it; false without an environment.
template <class TWindow>
bool PwBindParts(TMainForm& AMain, TWindow& AForm);

template <>
bool PwBindParts(TMainForm& AMain, TLightSourceManagerForm& AForm)
{
  TXEnvironment* E = PwEnvironment(AMain);
  AForm.SetLightSourceManager(E ? E->LightSourceManager() : nullptr);
  return E != nullptr;
}

// The result depends on the environment alone: if the environment exists but one of its flares is
// null, the window still counts as bound.
template <>
bool PwBindParts(TMainForm& AMain, TLensFlareForm& AForm)
{
  TXEnvironment* E = PwEnvironment(AMain);
  AForm.SetLensFlare(E ? E->LensFlare() : nullptr);
  AForm.SetTextureLensFlare(E ? E->TexturedLensFlare() : nullptr);
  AForm.SetEnvironment(E);
  return E != nullptr;
}

// Succeeds as soon as there is an environment, even if its manager holds no cubes; the cube and
// item windows below need a first cube.
template <>
bool PwBindParts(TMainForm& AMain, TParticleCubeManagerForm& AForm)
{
  TXEnvironment* E = PwEnvironment(AMain);
  AForm.SetParticleCubeManager(E ? E->ParticleCubeManager() : nullptr);
  return E != nullptr;
}

template <>
bool PwBindParts(TMainForm& AMain, TParticleCubeForm& AForm)
{
  TXParticleCube* Cube = PwFirstCube(AMain);
  AForm.SetParticleCube(Cube);
  return Cube != nullptr;
}

// Fails when the first cube is missing or gives no kind at index 0. The setters are called in both
// cases, so the window is told about the null too.
template <>
bool PwBindParts(TMainForm& AMain, TParticleItemForm& AForm)
{
  TXParticleCube* Cube = PwFirstCube(AMain);
  TXParticleItem* Kind = Cube ? Cube->ParticleCollection()->GetParticleItem(0) : nullptr;
  AForm.SetParticleItem(Kind, Cube);
  // A non-null Cube was reached through the environment, so PwEnvironment cannot be null in that
  // branch.
  AForm.SetMaterialLibraryInterface(Cube ? PwEnvironment(AMain)->ParticleCubeManager()->MaterialLibraryInterface() : nullptr);
  return Kind != nullptr;
}

// The material libraries the library window takes by name: "env" the weather particles', "decal" the
// decal collection's (the default), "tileset" the height field's, "pfx" the particle effects', "skydome" the sky dome's own,
// "water" the map's water types'.
TQVRMaterialLibrary* PwMaterialLibrary(TMainForm& AMain, const String& AName)
{
  TXProject* P = AMain.Project();
  // R is null without a project, so the branches that use the resource test R and not P.
  TXResource* R = P ? P->Resource() : nullptr;
  if (AName == "env")
    return PwEnvironment(AMain) ? PwEnvironment(AMain)->ParticleCubeManager()->MaterialLibraryInterface()->MaterialLibrary() : nullptr;
  if (AName == "decal")
    return R && R->DecalCollection() ? R->DecalCollection()->MaterialLibraryInterface()->MaterialLibrary() : nullptr;
  if (AName == "tileset")
    return P && P->Terrain() && P->Terrain()->HeightField() ? P->Terrain()->HeightField()->MaterialLibrary() : nullptr;
  if (AName == "pfx")
    return R && R->PFXCollection() ? R->PFXCollection()->MaterialLibrary() : nullptr;
  if (AName == "skydome")
    return PwEnvironment(AMain) && PwEnvironment(AMain)->SkyDome() ? PwEnvironment(AMain)->SkyDome()->MaterialLibrary() : nullptr;
  if (AName == "water")
    return P && P->Map() ? P->Map()->WaterManager()->Collection().MaterialLibrary() : nullptr;
  // An unknown name ends here with the same null that a known name gives when its owner is
  // missing, so callers cannot tell the two apart.
  return nullptr;
}

// A row of a window that edits the environment's parts: opened and bound ("--bind env") as the
// environment window binds it.
template <class TWindow>
TXToolWindowRow PwPartsRow(const char* AName, const char* ACaption, TWindow* (*AGet)(), void (*AFree)())
{
  // AGet is captured by value because the callbacks outlive this call. The casts to TWindow rely
  // on the table handing the row the window that its own AGet returned.
  return {AName,
          ACaption,
          [AGet](TMainForm&) -> QWidget* { return AGet(); },
          [](TMainForm& AMain, QWidget& AWindow) {
            // The result is ignored on purpose here: without an environment the window still
            // opens, bound to nulls.
            PwBindParts(AMain, static_cast<TWindow&>(AWindow));
            ShowToolWindow(AWindow);
          },
          AFree,
          [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
            // The name is compared first, so an unknown one leaves the window untouched. With
            // "env" and no environment the window is given nulls and the call then fails with the
            // error text.
            if (AWhat == "env" && PwBindParts(AMain, static_cast<TWindow&>(AWindow)))
              return true;
            AError = "no binding " + AWhat + " (env binds the environment's own part)";
            return false;
          },
          "ButtonOpen",
          "ButtonSaveAs"};
}

}  // namespace

void RegisterEnvironmentPartWindows()
{
  // The texture image editors stay registered until the program ends.
  RegisterTextureImageEditors();
  RegisterToolMenuCommand({"Module", "ModuleTilesetItem", "Tileset", "", [](TMainForm& AMain) {
                             // The table row below uses the same getter and sets the decal
                             // library, so the tileset library has to be set again before each
                             // showing.
                             TFormQVRMaterialLibrary* Form = GetFormQVRMaterialLibrary();
                             Form->SetClassMaterialLibrary(PwMaterialLibrary(AMain, "tileset"));
                             Form->ShowModal();
                           }});
  RegisterToolMenuCommand({"Module", "ModuleMaterialCollectionItem", "Material Collection", "", [](TMainForm& AMain) {
                             TFormMaterialLibraryInterfaceCollection* Form = GetFormMaterialLibraryInterfaceCollection();
                             Form->SetProject(AMain.Project());
                             Form->ShowModal();
                           }});
  RegisterToolWindow(PwPartsRow("TLightSourceManagerForm", "LightSourceManager", GetLightSourceManagerForm,
                                FreeLightSourceManagerForm));
  RegisterToolWindow(PwPartsRow("TLensFlareForm", "LensFlare", GetLensFlareForm, FreeLensFlareForm));
  // The cube and item windows go with the manager window's row.
  RegisterToolWindow(PwPartsRow("TParticleCubeManagerForm", "ParticleCubeManager", GetParticleCubeManagerForm,
                                FreeParticleCubeForms));
  RegisterToolWindow(PwPartsRow("TParticleCubeForm", "ParticleCube", GetParticleCubeForm, nullptr));
  TXToolWindowRow Item = PwPartsRow("TParticleItemForm", "ParticleItem", GetParticleItemForm, nullptr);
  // PwPartsRow fills in ButtonOpen and ButtonSaveAs, but the item window creates no such buttons,
  // so both commands are emptied before the row is registered.
  Item.OpenCommand = Item.SaveAsCommand = "";
  RegisterToolWindow(std::move(Item));
  RegisterToolWindow({"TFormQVRMaterialLibrary", "Tileset",
                      [](TMainForm&) -> QWidget* { return GetFormQVRMaterialLibrary(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // Opening the window from the table starts it on the decal library;
                        // another one is chosen through the bind callback below.
                        static_cast<TFormQVRMaterialLibrary&>(AWindow).SetClassMaterialLibrary(PwMaterialLibrary(AMain, "decal"));
                        ShowToolWindow(AWindow);
                      },
                      FreeEnvironmentMaterialForms,
                      [](TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError) {
                        TQVRMaterialLibrary* Library = PwMaterialLibrary(AMain, AWhat);
                        // The test comes before the window is touched, so after a failed binding
                        // it keeps the library it had.
                        if (!Library) {
                          AError = "no material library " + AWhat +
                                   " (env: the weather particles', decal: the decal collection's, tileset: the height field's, pfx: "
                                   "the particle effects', skydome: the sky dome's, water: the map's water types')";
                          return false;
                        }
                        static_cast<TFormQVRMaterialLibrary&>(AWindow).SetClassMaterialLibrary(Library);
                        return true;
                      },
                      "MenuOpen", "MenuSaveAs"});
  // Made and freed with the library window's row.
  RegisterToolWindow({"TFormMaterialLibraryInterfaceCollection", "Material Collection",
                      [](TMainForm&) -> QWidget* { return GetFormMaterialLibraryInterfaceCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        // This row has no bind callback, so the project is handed over when the
                        // window is opened.
                        static_cast<TFormMaterialLibraryInterfaceCollection&>(AWindow).SetProject(AMain.Project());
                        ShowToolWindow(AWindow);
                      },
                      nullptr, nullptr, "ButtonOpen", "ButtonSave"});
}
