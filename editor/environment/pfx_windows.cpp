/*
 * Fills the editor's window table and Module menu with the particle-effect windows and draws
 * pictures of their effects. RegisterPFXWindows gives each window a row of callbacks; the five
 * effect editors share PfxEffectRow, while the manager and source windows set up their rows by
 * hand. A picture begins in a row's Scene callback, which finds the bound or selected object and
 * passes PFXPreviewScene a function that attaches its effect to a holder; RenderPreviewScene then
 * gets the size, the ticks and the holder's path. The effects made for a picture share the key
 * cPreviewKey.
 */
#include "editor/environment/pfx_windows.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <memory>

#include "editor/environment/pfx_effect_forms.h"
#include "editor/environment/pfx_manager_form.h"
#include "editor/environment/pfx_source_form.h"
#include "editor/environment/pfx_tracer_form.h"
#include "editor/shell/main_form.h"
#include "editor/shell/preview_scene.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/particle_source.h"

namespace {

// Thirty ticks of 1/30 each make one second of effect time; changing this count or cPreviewStep
// alone changes both how far the effect has developed and how far the holder has travelled in the
// picture.
constexpr Integer cPreviewTicks = 30;
constexpr Integer cPreviewWidth = 480, cPreviewHeight = 320;
constexpr Double cPreviewRadius = 1.5;
constexpr Double cPreviewStep = 1.0 / 30;
const char* const cPreviewKey = "preview";

TXPFXCollection* PfxProjectCollection(TMainForm& AMain)
{
  return AMain.Project() && AMain.Project()->Resource() ? AMain.Project()->Resource()->PFXCollection() : nullptr;
}

// Compares bare addresses, so one search serves managers of different classes; this holds only
// while a manager's TQVRCadencedComponent part starts at the manager's own address. A null
// manager, as from an unbound window, gives nullptr.
TXPFXItem* PfxItemOfManager(TMainForm& AMain, const void* AManager)
{
  TXPFXCollection* C = PfxProjectCollection(AMain);
  for (Integer I = 0; C && AManager && I < C->Count(); ++I)
    if (C->GetItem(I)->Manager() == AManager)
      return C->GetItem(I);
  return nullptr;
}

// "pfx:NAME": the item of the project's collection named NAME whose kind is AType.
TXPFXItem* PfxBoundItem(TMainForm& AMain, const String& AWhat, TXPFXType AType, String& AError)
{
  // "pfx:Smoke" gives "Smoke"; text without the prefix, or the prefix alone, gives an empty name,
  // which skips the search and ends in the first message below.
  const String Name = AWhat.rfind("pfx:", 0) == 0 ? AWhat.substr(4) : String();
  TXPFXCollection* C = PfxProjectCollection(AMain);
  TXPFXItem* Item = C && !Name.empty() ? C->FindItemByName(Name) : nullptr;
  if (AWhat.rfind("pfx:", 0) != 0 || Name.empty())
    AError = "no binding " + AWhat + " (pfx:NAME binds the manager of that name)";
  else if (!Item)
    AError = "no particle-effect manager " + Name;
  else if (Item->PFXType() != AType)
    AError = Name + " is a " + PFXTypeNames[Item->PFXType()] + " manager, not " + PFXTypeNames[AType];
  else
    return Item;
  return nullptr;
}

// The first item of the kind in the project's collection, the window's binding when it opens.
TXPFXItem* PfxFirstOfKind(TMainForm& AMain, TXPFXType AType)
{
  TXPFXCollection* C = PfxProjectCollection(AMain);
  for (Integer I = 0; C && I < C->Count(); ++I)
    if (C->GetItem(I)->PFXType() == AType)
      return C->GetItem(I);
  return nullptr;
}

// The effect a person sees of AItem: the first source of the project's library that names it (its
// template applied), else AItem's bare effect.
void PfxAttachPreview(TMainForm& AMain, TXPFXItem* AItem, TQVRBaseSceneObject& AHolder)
{
  // With no item the holder stays bare, and the picture still shows the scene.
  if (!AItem)
    return;
  // Project and resource are used unchecked, so a non-null item may be passed only while a project
  // with its resource is loaded.
  TXPFXSourceLibrary* Library = AMain.Project()->Resource()->PFXSourceLibrary();
  for (Integer I = 0; Library && I < Library->Count(); ++I)
    if (TXPFXLibSource* Source = Library->GetItem(I); Source->PFXItem() == AItem) {
      Source->ApplyToEffect(Source->CreateEffect(&AHolder, cPreviewKey));
      return;
    }
  AttachPFXItemEffect(*AItem, AHolder);
}

// The row of an effect editor: opening binds the first manager of its kind, "pfx:NAME" the named one;
// --scene shows the bound manager's effect burning.
template <class TWindow, class TManager>
TXToolWindowRow PfxEffectRow(const char* AName, const char* ACaption, TWindow* (*AGet)(), void (*AFree)(), TXPFXType AType,
                             TManager* (TWindow::*AManager)() const)
{
  TXToolWindowRow Row;
  Row.Name = AName;
  Row.Caption = ACaption;
  Row.Get = [AGet](TMainForm&) -> QWidget* { return AGet(); };
  // Captures the kind and not an item, so the current project is searched at each opening. With no
  // manager of the kind, or no project, the window is still shown.
  Row.Open = [AType](TMainForm& AMain, QWidget& AWindow) {
    if (TXPFXItem* Item = PfxFirstOfKind(AMain, AType))
      EditPFXItem(Item);
    else
      ShowToolWindow(AWindow);
  };
  // May be nullptr: of the fire, Perlin, Thor and Fountain rows only the fire row carries
  // FreeFormPFXEffects, so that function is registered once.
  Row.Free = AFree;
  Row.Bind = [AType](TMainForm& AMain, QWidget&, const String& AWhat, String& AError) {
    TXPFXItem* Item = PfxBoundItem(AMain, AWhat, AType, AError);
    // Runs on failure too, with a null item; AError then holds the reason and the result is false.
    EditPFXItem(Item);
    return Item != nullptr;
  };
  Row.Scene = [AManager](QWidget& AWindow) {
    if (!MainForm)
      return QImage();
    // The item is looked up from the window's manager for each picture, so a manager that has left
    // the project's collection gives a null item and a plain scene.
    TXPFXItem* Item = PfxItemOfManager(*MainForm, (static_cast<TWindow&>(AWindow).*AManager)());
    return PFXPreviewScene(*MainForm, [Item](TQVRBaseSceneObject& H) { PfxAttachPreview(*MainForm, Item, H); });
  };
  return Row;
}

}  // namespace

void AttachPFXItemEffect(TXPFXItem& AItem, TQVRBaseSceneObject& AHolder)
{
  // The static casts below trust PFXType to name the manager's real class; a new kind needs its
  // own case with the matching cast, or it falls to default and attaches nothing.
  TQVRCadencedComponent* M = AItem.Manager();
  switch (AItem.PFXType()) {
  case pfxPerlin: {
    TQVRSourcePFXEffect* E = FindOrCreateSourcePFXEffect(&AHolder, cPreviewKey);
    E->SetManager(static_cast<TQVRParticleFXManager*>(M));
    E->InitialVelocity()->SetVector(0, 1.5f, 0);
    E->SetVelocityDispersion(0.5f);
    E->SetParticleInterval(0.02f);
    break;
  }
  case pfxFire: FindOrCreateFireFX(&AHolder, cPreviewKey)->SetManager(static_cast<TQVRFireFXManager*>(M)); break;
  // Here the manager takes the effect, the reverse of the other kinds, where the effect is given
  // its manager.
  case pfxTracer: static_cast<TXTracerFXManager*>(M)->AttachEffect(FindOrCreateTracerFX(&AHolder, cPreviewKey)); break;
  case pfxThor: {
    TQVRBThorFX* E = FindOrCreateThorFX(&AHolder, cPreviewKey);
    E->SetManager(static_cast<TQVRThorFXManager*>(M));
    E->Target()->SetPoint(2, 4, 0);
    break;
  }
  case pfxFountain: {
    TQVRBFountainFX* E = FindOrCreateFountainFX(&AHolder, cPreviewKey);
    E->SetManager(static_cast<TQVRFountainFXManager*>(M));
    E->ScaleFactor = {0.12f, 0.12f, 0.12f};
    break;
  }
  default: break;
  }
}

QImage PFXPreviewScene(TMainForm& AMain, const std::function<void(TQVRBaseSceneObject& AHolder)>& AAttach)
{
  TXPreviewScene Shot;
  Shot.Width = cPreviewWidth;
  Shot.Height = cPreviewHeight;
  Shot.Ticks = cPreviewTicks;
  Shot.Step = cPreviewStep;
  // The holder circles the target a little above the ground: sources leave a trail.
  Shot.Place = [Project = AMain.Project()](TQVRBaseSceneObject& AHolder, const TVector3f& ATarget, Double ATime) {
    // The angle is three radians per unit of ATime, so one second covers a little under half a
    // circle. At ATime 0 the offset is (1.5, 0), at 0.5 about (0.11, 1.50).
    const Single X = ATarget.X + Single(cPreviewRadius * std::cos(ATime * 3));
    const Single Z = ATarget.Z + Single(cPreviewRadius * std::sin(ATime * 3));
    // The height comes from the terrain under the new point and not from ATarget.Y, so the holder
    // follows slopes on its way round.
    AHolder.Position()->SetPoint(X, Project->TerrainHeightAt(X, Z) + 1, Z);
  };
  return RenderPreviewScene(AMain, Shot, AAttach);
}

void RegisterPFXWindows()
{
  // The command finds its window by name when clicked, so the string must equal the Name of the
  // row registered below.
  RegisterToolMenuCommand({"Module", "ModulePFXManagerItem", "PFX Manager", "",
                           [](TMainForm& AMain) { OpenToolWindow(AMain, "TFormPFXManager"); }});
  RegisterToolMenuCommand({"Module", "ModulePFXSourceItem", "PFX Source", "",
                           [](TMainForm& AMain) { OpenToolWindow(AMain, "TFormPFXSourceEditor"); }});

  TXToolWindowRow Manager;
  Manager.Name = "TFormPFXManager";
  Manager.Caption = "PFX Manager";
  Manager.Get = [](TMainForm&) -> QWidget* { return GetFormPFXManager(); };
  Manager.Open = [](TMainForm& AMain, QWidget& AWindow) {
    // The collection is set again at each opening, so the window follows a change of project;
    // without a project it gets nullptr.
    static_cast<TFormPFXManager&>(AWindow).SetPFXCollection(PfxProjectCollection(AMain));
    ShowToolWindow(AWindow);
  };
  Manager.Free = FreeFormPFXManager;
  Manager.OpenCommand = "ButtonOpen";
  Manager.SaveAsCommand = "ButtonSave";
  Manager.Scene = [](QWidget& AWindow) {
    if (!MainForm)
      return QImage();
    TXPFXItem* Item = static_cast<TFormPFXManager&>(AWindow).SelectedPFXItem();
    return PFXPreviewScene(*MainForm, [Item](TQVRBaseSceneObject& H) { PfxAttachPreview(*MainForm, Item, H); });
  };
  RegisterToolWindow(std::move(Manager));

  TXToolWindowRow Sources;
  Sources.Name = "TFormPFXSourceEditor";
  Sources.Caption = "PFX Source";
  Sources.Get = [](TMainForm&) -> QWidget* { return GetFormPFXSourceEditor(); };
  Sources.Open = [](TMainForm& AMain, QWidget& AWindow) {
    TXResource* R = AMain.Project() ? AMain.Project()->Resource() : nullptr;
    static_cast<TFormPFXSourceEditor&>(AWindow).SetPFXSourceLibrary(R ? R->PFXSourceLibrary() : nullptr);
    ShowToolWindow(AWindow);
  };
  Sources.Free = FreeFormPFXSourceEditor;
  Sources.OpenCommand = "ButtonOpen";
  Sources.SaveAsCommand = "ButtonSaveAs";
  Sources.Scene = [](QWidget& AWindow) {
    if (!MainForm)
      return QImage();
    TXPFXLibSource* Source = static_cast<TFormPFXSourceEditor&>(AWindow).SelectedPFXLibSource();
    // Shows the selected source itself, where PfxAttachPreview would search for the first source
    // that names an item.
    return PFXPreviewScene(*MainForm, [Source](TQVRBaseSceneObject& H) {
      if (Source)
        Source->ApplyToEffect(Source->CreateEffect(&H, cPreviewKey));
    });
  };
  RegisterToolWindow(std::move(Sources));

  RegisterToolWindow(PfxEffectRow("TFormPFXFire", "PFX Fire", GetFormPFXFire, FreeFormPFXEffects, pfxFire,
                                  &TFormPFXFire::FireFXManager));
  RegisterToolWindow(PfxEffectRow("TFormPFXPerlin", "PFX Perlin", GetFormPFXPerlin, nullptr, pfxPerlin,
                                  &TFormPFXPerlin::PerlinPFXManager));
  RegisterToolWindow(PfxEffectRow("TFormPFXThor", "PFX Thor", GetFormPFXThor, nullptr, pfxThor,
                                  &TFormPFXThor::ThorFXManager));
  RegisterToolWindow(PfxEffectRow("TFormPFXFountain", "PFX Fountain", GetFormPFXFountain, nullptr, pfxFountain,
                                  &TFormPFXFountain::FountainFXManager));
  RegisterToolWindow(PfxEffectRow("TFormPFXTracer", "PFX Tracer", GetFormPFXTracer, FreeFormPFXTracer, pfxTracer,
                                  &TFormPFXTracer::TracerFXManager));
}
