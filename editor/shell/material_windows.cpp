/*
 * Hooks the material, texture, image size, decal and button windows, together with the vector and
 * color dialogs, into the editor's menus and its window tool. RegisterMaterialWindows hands over
 * tables of callbacks, and the helpers above it find the data a window is to show. Project data is
 * reached through the main form's current project and its resource, looked up when a callback
 * runs, so a missing project or collection arrives as nullptr. Menu commands bind a window and
 * then run it modally, while the window tool's openers bind it and leave it up without a modal
 * loop. The binders choose other data by name and answer an unknown name with false and an error
 * text.
 */
#include "editor/shell/material_windows.h"

#include <QImage>

#include <memory>

#include "editor/shell/button_collection_form.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/decal_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "game/gui/buttons.h"
#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/decals.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"

namespace {

// Gives nullptr when no project is open, so callers test the result before asking it for a
// collection.
TXResource* MwResource(TMainForm& AMain)
{
  return AMain.Project() ? AMain.Project()->Resource() : nullptr;
}

void MwShow(QWidget& AWindow)
{
  // raise is needed as well as show, because showing a window that is already visible does not
  // bring it in front of the others.
  AWindow.show();
  AWindow.raise();
}

// The material interfaces the windows can be bound to by name: "brush", "decal", "button".
TXMaterialLibraryInterface* MwInterface(TMainForm& AMain, const String& AName)
{
  TXResource* R = MwResource(AMain);
  if (!R)
    return nullptr;
  if (AName == "brush")
    return R->BrushMaterialLibrary();
  // The decal and button collections are tested before use, since a resource may have none; the
  // brush library is reached from the resource directly.
  if (AName == "decal")
    return R->DecalCollection() ? R->DecalCollection()->MaterialLibraryInterface() : nullptr;
  if (AName == "button")
    return R->ButtonCollection() ? R->ButtonCollection()->MaterialLibraryInterface() : nullptr;
  // An unknown name ends in the same nullptr as a missing project or collection, so a caller
  // cannot tell these cases apart.
  return nullptr;
}

const char* const MwInterfaceHelp = "(brush, decal or button names a material library of the resource)";

// The material the material editor shows when nothing else is named.
std::unique_ptr<TQVRMaterial>& MwSampleMaterial()
{
  // Returned by reference so that the window tool's free callback can reset this very holder. The
  // test below runs on every call, so the first use after such a reset builds a new sample.
  // Ownership stays here, and the editor is only given the raw pointer.
  static std::unique_ptr<TQVRMaterial> Material;
  if (!Material) {
    Material = std::make_unique<TQVRMaterial>(nullptr);
    Material->FrontProperties()->Diffuse()->SetColor({0.8f, 0.5f, 0.2f, 1});
  }
  return Material;
}

// The picture the image size dialog shows in the window tool: checks of 32 pixels.
std::unique_ptr<TBitmap> MwSamplePicture()
{
  auto Bitmap = std::make_unique<TBitmap>(256, 256);
  // Integer division numbers the squares and the parity of the sum picks the color. Pixel (40, 10)
  // gives 1 + 0 = 1, odd, so 0xC08040; pixel (40, 40) gives 1 + 1 = 2, even, so 0x404040. The 256
  // pixels make 8 squares a side.
  for (Integer Y = 0; Y < 256; ++Y)
    for (Integer X = 0; X < 256; ++X)
      Bitmap->SetPixel(X, Y, ((X / 32 + Y / 32) % 2) ? 0xC08040 : 0x404040);
  return Bitmap;
}

// What a window of the material library opens on by default.
TXMaterialLibraryInterface* MwDefaultInterface(TMainForm& AMain)
{
  return MwInterface(AMain, "brush");
}

TQVRTextureLibrary* MwTextureLibrary(TMainForm& AMain)
{
  // Prefers the texture library attached to the brush materials. When the interface, its material
  // library or that attachment is missing, the resource's GUI texture library is used instead, and
  // without a resource the result is nullptr.
  TXMaterialLibraryInterface* I = MwDefaultInterface(AMain);
  if (TQVRMaterialLibrary* Library = I ? I->MaterialLibrary() : nullptr; Library && Library->TextureLibrary())
    return Library->TextureLibrary();
  TXResource* R = MwResource(AMain);
  return R ? R->GUITextureLibrary() : nullptr;
}

bool MwBindMaterialLibrary(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  // The lookup comes before the window is touched, so a name that fails leaves the earlier binding
  // in place.
  TXMaterialLibraryInterface* I = MwInterface(AMain, AWhat);
  if (!I) {
    AError = "no material library " + AWhat + " " + MwInterfaceHelp;
    return false;
  }
  // The cast is unchecked: it holds because this binder is registered only in the entry whose
  // getter creates a TFormMaterialLibrary. The other binders and openers depend on the same
  // pairing.
  static_cast<TFormMaterialLibrary&>(AWindow).SetClassMaterialLibrary(I);
  return true;
}

// "LIBRARY:NAME": a material of one of the resource's material libraries.
bool MwBindMaterialEditor(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  // Splits at the first colon, so "brush:stone:2" looks for the material "stone:2" in the brush
  // library. Without a colon the interface stays nullptr, which also keeps Colon + 1 from being
  // evaluated on npos.
  const size_t Colon = AWhat.find(':');
  TXMaterialLibraryInterface* I = Colon == String::npos ? nullptr : MwInterface(AMain, AWhat.substr(0, Colon));
  TQVRLibMaterial* Material = I ? I->FindMaterial(AWhat.substr(Colon + 1)) : nullptr;
  if (!Material) {
    AError = "no material " + AWhat + " (LIBRARY:NAME names a material; LIBRARY is brush, decal or button)";
    return false;
  }
  static_cast<TMaterialEditorForm&>(AWindow).LoadMaterial(Material->Material());
  return true;
}

bool MwBindDecalEdit(TMainForm& AMain, QWidget& AWindow, const String& AWhat, String& AError)
{
  TXResource* R = MwResource(AMain);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The 6 is the length of "decal:", hence "decal:crack" looks up "crack".
  TXDecal* Decal = R && R->DecalCollection() && AWhat.rfind("decal:", 0) == 0
                       ? R->DecalCollection()->FindDecalByName(AWhat.substr(6))
                       : nullptr;
  if (!Decal) {
    AError = "no decal " + AWhat + " (decal:NAME names one of the decal collection)";
    return false;
  }
  static_cast<TFormDecalEdit&>(AWindow).SetDecal(Decal);
  return true;
}

// A window of the Module menu shown modally, as the main window shows it.
template <class T, class F>
void MwModal(T* AWindow, F ABind)
{
  // Binding has to come first, because ShowModal returns only once the window is closed.
  ABind(*AWindow);
  AWindow->ShowModal();
}

}  // namespace

// The registered callbacks capture nothing from here and receive the main form as an argument, so
// one registration stays valid when another project is opened.
void RegisterMaterialWindows()
{
  // The material library of the selected object's actor, on the material the object uses.
  RegisterToolMenuCommand({"View Selection", "EditViewInMaterialEditorItem", "View In Material Editor", "Ctrl+F3",
                           [](TMainForm& AMain) {
                             TXProject* Project = AMain.Project();
                             // Outside edit mode the object is taken as nullptr. Each later step
                             // passes a nullptr on, so a single test of Link covers every way the
                             // chain can break.
                             TXGameObject* Object = Project && Project->Mode() == pmEdit ? AMain.GetSelectedGameObject() : nullptr;
                             TXLODActor* Actor = Object ? Object->GetLODActor() : nullptr;
                             // The actor library of the owner's races (the resource's when the owner has none).
                             TXRaces* Races = Object && Object->Player() ? Object->Player()->GetRaces() : nullptr;
                             TXLODActorLibrary* Library = Races && Races->LODActorLibrary() ? Races->LODActorLibrary()
                                                          : Project && Project->Resource() ? Project->Resource()->LODActorLibrary()
                                                                                           : nullptr;
                             // The actor knows its library entry only by name, so the entry is
                             // looked up in the library chosen above.
                             TXLODActorLibItem* Item = Actor && Library ? Library->FindByName(Actor->LibActorName) : nullptr;
                             // The item's interface must be of the linking class, which points on
                             // to the interface that holds the materials. The cast gives nullptr
                             // for any other class, and the command then does nothing.
                             auto* Link = Item ? dynamic_cast<TXMaterialLibraryInterfaceItem*>(Item->MaterialLibraryInterface()) : nullptr;
                             if (!Link)
                               return;
                             TFormMaterialLibrary* Window = GetFormMaterialLibrary();
                             // The order matters: SelectMaterial searches the lines of the list,
                             // which belong to the bound library, and both must happen before the
                             // modal loop starts.
                             Window->SetClassMaterialLibrary(Link->MaterialLibraryInterface());
                             Window->SelectMaterial(Actor->GetMaterialName());
                             Window->ShowModal();
                             // The form is shared with the Module menu and the window tool, so the
                             // binding to this actor's library is dropped once the window closes.
                             Window->SetClassMaterialLibrary(nullptr);
                           }});
  RegisterToolMenuCommand({"Module", "ModuleButtonCollectionItem", "Button Collection", "", [](TMainForm& AMain) {
                             // Capturing AMain by reference is sound because MwModal calls the
                             // lambda before it returns.
                             MwModal(GetFormButtonCollection(), [&](TFormButtonCollection& AForm) {
                               TXResource* R = MwResource(AMain);
                               AForm.SetClassButtonCollection(R ? R->ButtonCollection() : nullptr);
                             });
                           }});
  RegisterToolMenuCommand({"Module", "ModuleBrushMaterialCollectionItem", "Brush Material Collection", "",
                           [](TMainForm& AMain) {
                             MwModal(GetFormMaterialLibrary(), [&](TFormMaterialLibrary& AForm) {
                               // Without a project this passes nullptr and the window still opens,
                               // unbound.
                               AForm.SetClassMaterialLibrary(MwDefaultInterface(AMain));
                             });
                           }});
  RegisterToolMenuCommand({"Module", "ModuleDecalCollectionItem", "Decal Collection", "", [](TMainForm& AMain) {
                             // Opens by registered name, so this string must stay equal to the one
                             // in the decal collection's RegisterToolWindow entry below.
                             OpenToolWindow(AMain, "TFormDecalCollection");
                           }});

  // The shared dialogs: in the window tool they stay up without a modal loop.
  RegisterToolWindow({"TVectorEditorForm", "XYZ editor", [](TMainForm&) -> QWidget* { return GetVectorEditorForm(); },
                      [](TMainForm&, QWidget& AWindow) {
                        // Clears whatever values an earlier use left in the shared dialog.
                        static_cast<TVectorEditorForm&>(AWindow).SetValues(0, 0, 0);
                        MwShow(AWindow);
                      },
                      FreeVectorEditorForm, nullptr, "", ""});
  RegisterToolWindow({"TColorEditorForm", "ColorEditor", [](TMainForm&) -> QWidget* { return GetColorEditorForm(); },
                      nullptr, FreeColorEditorForm, nullptr, "", ""});
  RegisterToolWindow({"TMaterialEditorForm", "Material Editor",
                      [](TMainForm&) -> QWidget* { return GetMaterialEditorForm(); },
                      [](TMainForm&, QWidget& AWindow) {
                        static_cast<TMaterialEditorForm&>(AWindow).LoadMaterial(MwSampleMaterial().get());
                        MwShow(AWindow);
                      },
                      [] {
                        // The editor is freed before the sample material, since it was given a raw
                        // pointer to it.
                        FreeMaterialEditorForm();
                        MwSampleMaterial().reset();
                      },
                      MwBindMaterialEditor, "", "",
                      [](QWidget& AWindow) { return static_cast<TMaterialEditorForm&>(AWindow).MPPreview()->ViewPicture(); }});
  RegisterToolWindow({"TFormMaterialLibrary", "Material Library",
                      [](TMainForm&) -> QWidget* { return GetFormMaterialLibrary(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormMaterialLibrary&>(AWindow).SetClassMaterialLibrary(MwDefaultInterface(AMain));
                        MwShow(AWindow);
                      },
                      FreeFormMaterialLibrary, MwBindMaterialLibrary, "MenuOpen", "MenuSaveAs"});
  RegisterToolWindow({"TFormTexturesLibrary", "Textures Library",
                      [](TMainForm&) -> QWidget* { return GetSlotWindow<TFormTexturesLibrary>(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        static_cast<TFormTexturesLibrary&>(AWindow).SetLibrary(MwTextureLibrary(AMain));
                        MwShow(AWindow);
                      },
                      [] { FreeSlotWindow<TFormTexturesLibrary>(); }, nullptr, "", ""});
  RegisterToolWindow({"TFormImageSize", "Image Size", [](TMainForm&) -> QWidget* { return GetSlotWindow<TFormImageSize>(); },
                      [](TMainForm&, QWidget& AWindow) {
                        // The picture is a temporary that dies at the end of this statement, so
                        // SetPicture must not hold on to the pointer. The rectangle's numbers are
                        // all multiples of 32, which puts its edges on the borders of the checks.
                        static_cast<TFormImageSize&>(AWindow).SetPicture(MwSamplePicture().get(), {32, 32, 160, 128});
                        MwShow(AWindow);
                      },
                      [] { FreeSlotWindow<TFormImageSize>(); }, nullptr, "", ""});
  RegisterToolWindow({"TFormDecalCollection", "Decal Collection",
                      [](TMainForm&) -> QWidget* { return GetFormDecalCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = MwResource(AMain);
                        static_cast<TFormDecalCollection&>(AWindow).SetDecalCollection(R ? R->DecalCollection() : nullptr);
                        MwShow(AWindow);
                      },
                      FreeFormDecalCollection, nullptr, "MenuOpen", "MenuSaveAs"});
  RegisterToolWindow({"TFormDecalEdit", "Decal Edit", [](TMainForm&) -> QWidget* { return GetFormDecalEdit(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = MwResource(AMain);
                        // Opens on the decal at index 0, or on nullptr when there is no resource
                        // or no decal collection; MwBindDecalEdit can switch to another one by
                        // name.
                        static_cast<TFormDecalEdit&>(AWindow).SetDecal(R && R->DecalCollection() ? R->DecalCollection()->GetDecal(0)
                                                                                                  : nullptr);
                        MwShow(AWindow);
                      },
                      FreeFormDecalEdit, MwBindDecalEdit, "", ""});
  RegisterToolWindow({"TFormButtonCollection", "Button Collection",
                      [](TMainForm&) -> QWidget* { return GetFormButtonCollection(); },
                      [](TMainForm& AMain, QWidget& AWindow) {
                        TXResource* R = MwResource(AMain);
                        static_cast<TFormButtonCollection&>(AWindow).SetClassButtonCollection(R ? R->ButtonCollection() : nullptr);
                        MwShow(AWindow);
                      },
                      FreeFormButtonCollection, nullptr, "MenuOpen", "MenuSaveAs"});
}
