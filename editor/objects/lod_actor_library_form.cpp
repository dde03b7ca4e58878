/*
 * Edits the LOD actor library of a project: lists its entries, writes each change of an entry's
 * names straight into the selected one, opens editors for its actor and materials, and loads,
 * saves and reloads. Handlers reach the library through FProject and its resource, and the entry
 * through the list's current row, so the list is refilled after entries are added or removed.
 * FFilling mutes the list and edit handlers while code empties or refills the controls. The
 * imposter check boxes work from a table of switches and act on the loaded actors of the whole
 * library, not on the selected entry. Both reloads also detach and reattach the render pools of
 * game objects.
 */
#include "editor/objects/lod_actor_library_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "editor/objects/edit_actor_form.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "rtl/format.h"

namespace {

// Each impostored variant of each loaded actor of the library.
template <class F>
void ForEachImposterBuilder(TXLODActorLibrary* ALibrary, F AVisit)
{
  // A nil library ends the loop at once, so callers may pass Library() unchecked.
  for (Integer I = 0; ALibrary && I < ALibrary->Count(); ++I) {
    TXLODActorLibItem* Item = ALibrary->GetItem(I);
    TXLODActor* Actor = Item->LODActor();
    // An entry can have an actor object that is not loaded, so both are tested; such actors are
    // skipped and keep their imposter settings.
    if (!Item->LODActorLoaded() || !Actor)
      continue;
    for (Integer V = 0; V < Actor->ActorCount(); ++V)
      if (TXLODActorCollection* Variant = Actor->GetActor(V); Variant->Impostored && Variant->ImposterBuilder())
        AVisit(*Variant->ImposterBuilder());
  }
}

// One imposter check box: its object name, caption, starting state and the action a click runs on
// each builder. Apply is a plain function pointer, so a lambda used for it must not capture
// anything.
struct TImposterSwitch
{
  const char* Name;
  const char* Caption;
  bool Initial;
  void (*Apply)(TQVRStaticImposterBuilder& B, bool AOn);
};

// The option is a template argument so that each instance has the plain signature Apply needs. The
// set is read, changed by one bit and written back, which leaves the other options as they were.
template <TImposterOption Bit>
void ImposterOptionSwitch(TQVRStaticImposterBuilder& B, bool AOn)
{
  TImposterOptions Options = B.ImposterOptions();
  AOn ? Options.Include(Bit) : Options.Exclude(Bit);
  B.SetImposterOptions(Options);
}

// The order matters: CreateControls pairs each row by index with an entry of its Boxes array and
// derives the box's grid cell from the same index.
const TImposterSwitch ImposterSwitches[] = {
    {"CheckBoxImpFBO", "Imp.FBO", true, [](TQVRStaticImposterBuilder& B, bool AOn) { B.SetFBOEnable(AOn); }},
    {"CheckBoxImpMipMap", "Imp.MipMap", true,
     [](TQVRStaticImposterBuilder& B, bool AOn) {
       // The mipmapped filter blends between mip levels, while miLinear samples the base level
       // only. The change is reported after the filter is set.
       B.SetMinFilter(AOn ? miLinearMipmapLinear : miLinear);
       B.ReportChange(&B);
     }},
    {"CheckBoxImpPerpCorr", "Imp.Persp.Cor.", true, ImposterOptionSwitch<impoPerspectiveCorrection>},
    {"CheckBoxImpRotated", "Imp.Rotated", true, ImposterOptionSwitch<impoRotated>},
    {"CheckBoxImpLocalLighting", "Imp.LocalLighting", true,
     [](TQVRStaticImposterBuilder& B, bool AOn) { B.SetLighting(AOn ? siblLocalLighting : siblStaticLighting); }},
    {"CheckBoxImpMoreCoronas", "Imp.more.Coronas", false,
     [](TQVRStaticImposterBuilder& B, bool AOn) {
       TQVRStaticImposterBuilderCoronas& Coronas = B.Coronas();
       // Clearing first makes each click rebuild the whole set instead of adding to it. Off leaves
       // one corona of 8 samples; on adds five more, 24 + 24 + 16 + 16 + 16, which gives 104
       // samples in six coronas.
       Coronas.Clear();
       Coronas.Add()->SetSamples(8);
       if (AOn)
         for (const auto& [Samples, Elevation] : {std::pair{24, 15}, {24, 30}, {16, 45}, {16, 60}, {16, 85}})
           Coronas.AddCorona(Samples, Single(Elevation));
     }},
};

// An entry's actor loaded while the object lives, unloaded again when it was not loaded before.
class TLoadedForWhile
{
public:
  // Notes the loaded state before changing it, since the destructor decides by that note and not
  // by the state it finds.
  explicit TLoadedForWhile(TXLODActorLibItem& AItem) : FItem(AItem), FWasLoaded(AItem.LODActorLoaded())
  {
    if (!FWasLoaded)
      FItem.SetLODActorLoaded(true);
  }
  // Runs on an exception too, so an entry loaded for a modal editor does not stay loaded when that
  // editor throws. Whatever borrowed the actor must have let go of it by then.
  ~TLoadedForWhile()
  {
    if (!FWasLoaded)
      FItem.SetLODActorLoaded(false);
  }
  // A copy would unload the same entry a second time, hence no copying.
  TLoadedForWhile(const TLoadedForWhile&) = delete;
  TLoadedForWhile& operator=(const TLoadedForWhile&) = delete;
  bool WasLoaded() const { return FWasLoaded; }

private:
  // Held by reference: the entry must outlive this object, so it must not be deleted from the
  // library meanwhile.
  TXLODActorLibItem& FItem;
  bool FWasLoaded;
};

}  // namespace

TFormLODActorLibrary* GetFormLODActorLibrary()
{
  return GetSlotWindow<TFormLODActorLibrary>();
}

void FreeFormLODActorLibrary()
{
  FreeSlotWindow<TFormLODActorLibrary>();
}

TFormLODActorLibrary::TFormLODActorLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormLODActorLibrary");
  setWindowTitle("LODActorLibrary");
  CreateControls();
  // Must follow CreateControls, because it clears and disables the controls made there. The window
  // starts empty and disabled until a project is set.
  SetProject(nullptr);
}

TFormLODActorLibrary::~TFormLODActorLibrary() = default;

void TFormLODActorLibrary::CreateControls()
{
  auto* Grid = new QGridLayout(this);
  ListBoxLODActorLibrary = NamedControl(new QListWidget(this), "ListBoxLODActorLibrary");
  // Clearing or refilling the list also changes the current row; FFilling keeps those changes from
  // being taken for a user's choice.
  connect(ListBoxLODActorLibrary, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FFilling)
              ListBoxLODActorLibraryClick();
          }));
  Grid->addWidget(ListBoxLODActorLibrary, 0, 0, 8, 1);
  // Makes one labelled edit bound to a setter of the entry. The entry is looked up on every text
  // change, not captured, so the text goes to whichever entry is selected then, and nowhere
  // without one.
  const auto Edit = [this, Grid](int ARow, const char* AName, const char* ACaption,
                                 void (TXLODActorLibItem::*ASet)(const String&)) {
    auto* E = NamedControl(new QLineEdit(this), AName);
    Grid->addWidget(new QLabel(ACaption, this), ARow, 1);
    Grid->addWidget(E, ARow, 2, 1, 2);
    connect(E, &QLineEdit::textChanged, this, Guarded([this, E, ASet] {
              if (TXLODActorLibItem* Item = Selected(); Item && !FFilling)
                (Item->*ASet)(QStringToAnsi(E->text()));
            }));
    return E;
  };
  EditLODActorName = Edit(0, "EditLODActorName", "LODActorName", &TXLODActorLibItem::SetLibActorName);
  EditLODActorFileName = Edit(1, "EditLODActorFileName", "LODActorFileName", &TXLODActorLibItem::SetLODActorFileName);
  EditMaterialLibraryInterfaceName = Edit(2, "EditMaterialLibraryInterfaceName", "MaterialLibraryInterface",
                                          &TXLODActorLibItem::SetMaterialLibraryInterfaceName);
  CheckBoxLODActorLoaded = NamedControl(new QCheckBox("LODActorLoaded", this), "CheckBoxLODActorLoaded");
  // Display only: the state changes through the reload buttons and is copied here afterwards.
  CheckBoxLODActorLoaded->setEnabled(false);
  Grid->addWidget(CheckBoxLODActorLoaded, 3, 1, 1, 3);
  ButtonLODActor = AddWindowButton(this, "ButtonLODActor", "LODActor", [this] { ButtonLODActorClick(); });
  ButtonMaterialLibraryInterface = AddWindowButton(this, "ButtonMaterialLibraryInterface", "MaterialLibraryInterface",
                                                   [this] { ButtonMaterialLibraryInterfaceClick(); });
  ButtonAdd = AddWindowButton(this, "ButtonAdd", "Add", [this] { ButtonAddClick(); });
  ButtonRemove = AddWindowButton(this, "ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  ButtonOpen = AddWindowButton(this, "ButtonOpen", "Open...", [this] { ButtonOpenClick(); });
  ButtonSave = AddWindowButton(this, "ButtonSave", "Save...", [this] { ButtonSaveClick(); });
  ButtonReload = AddWindowButton(this, "ButtonReload", "Reload", [this] { ButtonReloadClick(); });
  ButtonFullReload = AddWindowButton(this, "ButtonFullReload", "Full Reload", [this] { ButtonFullReloadClick(); });
  Grid->addWidget(ButtonLODActor, 4, 1);
  Grid->addWidget(ButtonMaterialLibraryInterface, 4, 2, 1, 2);
  Grid->addWidget(ButtonAdd, 5, 1);
  Grid->addWidget(ButtonRemove, 5, 2);
  Grid->addWidget(ButtonOpen, 6, 1);
  Grid->addWidget(ButtonSave, 6, 2);
  Grid->addWidget(ButtonReload, 7, 1);
  Grid->addWidget(ButtonFullReload, 7, 2);
  // Must list the boxes in the order of ImposterSwitches and have as many entries, as the loop
  // below is bounded by that table and indexes both.
  QCheckBox** const Boxes[] = {&CheckBoxImpFBO,      &CheckBoxImpMipMap,        &CheckBoxImpPerpCorr,
                               &CheckBoxImpRotated,  &CheckBoxImpLocalLighting, &CheckBoxImpMoreCoronas};
  for (size_t I = 0; I < std::size(ImposterSwitches); ++I) {
    // Points into the static table, so the click handler can keep it by value after the loop has
    // ended.
    const TImposterSwitch* Switch = &ImposterSwitches[I];
    auto* Box = NamedControl(new QCheckBox(Switch->Caption, this), Switch->Name);
    Box->setChecked(Switch->Initial);
    // Three boxes to a row below the buttons: index 4, Imp.LocalLighting, lands in row 8 + 4 / 3 =
    // 9, column 4 % 3 = 1.
    Grid->addWidget(Box, 8 + int(I / 3), int(I % 3));
    *Boxes[I] = Box;
    // Written only when clicked: the boxes do not show the actors' settings.
    connect(Box, &QCheckBox::clicked, this, Guarded([this, Switch, Box] {
              if (FProject)
                ForEachImposterBuilder(Library(), [&](TQVRStaticImposterBuilder& B) { Switch->Apply(B, Box->isChecked()); });
            }));
  }
}

// Looked up anew on each call, and nil without a project or resource; callers test for that.
TXLODActorLibrary* TFormLODActorLibrary::Library() const
{
  return FProject && FProject->Resource() ? FProject->Resource()->LODActorLibrary() : nullptr;
}

TXLODActorLibItem* TFormLODActorLibrary::Selected() const
{
  TXLODActorLibrary* L = Library();
  // Without a current line the row is -1; the handlers rely on GetItem answering nil for it.
  return L ? L->GetItem(ListBoxLODActorLibrary->currentRow()) : nullptr;
}

// The file name set in the resource, resolved by the resource itself; empty without a project or
// resource. FormCloseQuery saves there.
String TFormLODActorLibrary::LibraryFileName() const
{
  const TXResource* R = FProject ? FProject->Resource() : nullptr;
  return R ? R->LibraryFileName(R->Value(rkLODActorLibraryFileName)) : String();
}

// Covers only what needs a selected entry. The two reload buttons are not switched here or in
// SetProject; their handlers do the checking themselves.
void TFormLODActorLibrary::EnableEntry(bool AOn)
{
  for (QWidget* W : std::initializer_list<QWidget*>{EditLODActorName, EditLODActorFileName,
                                                    EditMaterialLibraryInterfaceName, ButtonLODActor,
                                                    ButtonMaterialLibraryInterface, ButtonRemove})
    W->setEnabled(AOn);
}

// Also serves as a reset: ButtonOpenClick passes the current project again to empty the entry
// controls and list the newly read entries.
void TFormLODActorLibrary::SetProject(TXProject* AProject)
{
  FFilling = true;
  ListBoxLODActorLibrary->clear();
  for (QLineEdit* E : {EditLODActorName, EditLODActorFileName, EditMaterialLibraryInterfaceName})
    E->clear();
  CheckBoxLODActorLoaded->setChecked(false);
  FFilling = false;
  EnableEntry(false);
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxLODActorLibrary, ButtonAdd, ButtonOpen, ButtonSave})
    W->setEnabled(AProject != nullptr);
  // Set before FillList, which reads the entries through FProject. Up to here the old project is
  // still in place, so the controls are emptied under FFilling.
  FProject = AProject;
  FillList();
}

void TFormLODActorLibrary::FillList()
{
  FFilling = true;
  ListBoxLODActorLibrary->clear();
  TXLODActorLibrary* L = Library();
  for (Integer I = 0; L && I < L->Count(); ++I)
    ListBoxLODActorLibrary->addItem(AnsiToQString(L->GetItem(I)->LibActorName()));
  ListBoxLODActorLibrary->setCurrentRow(-1);
  FFilling = false;
}

void TFormLODActorLibrary::ListBoxLODActorLibraryClick()
{
  TXLODActorLibItem* Item = Selected();
  // Without an entry the controls keep what they show.
  if (!Item)
    return;
  // The change handlers write the same values back.
  EditLODActorName->setText(AnsiToQString(Item->LibActorName()));
  EditLODActorFileName->setText(AnsiToQString(Item->LODActorFileName()));
  EditMaterialLibraryInterfaceName->setText(AnsiToQString(Item->MaterialLibraryInterfaceName()));
  CheckBoxLODActorLoaded->setChecked(Item->LODActorLoaded());
  EnableEntry(true);
}

void TFormLODActorLibrary::ButtonLODActorClick()
{
  TXLODActorLibItem* Item = Selected();
  if (!Item || !Item->LODActor())
    return;
  {
    // An entry not loaded is loaded for the editor only.
    const TLoadedForWhile Loaded(*Item);
    TFormEditActor& Editor = *GetFormEditActor();
    Editor.FileName = Item->LODActorFileName();
    Editor.SetClassLODActor(Item->LODActor());
    Editor.ShowModal();
    // The editor lets go of the actor before the block ends, because that is where an actor loaded
    // only for the editor is unloaded.
    Editor.SetClassLODActor(nullptr);
  }
  // Placed after the block so that it reads the state once the temporary load has been undone.
  CheckBoxLODActorLoaded->setChecked(Item->LODActorLoaded());
}

void TFormLODActorLibrary::ButtonMaterialLibraryInterfaceClick()
{
  TXLODActorLibItem* Item = Selected();
  // Only a link of this item type leads to a material library that can be edited; for anything
  // else, or no link, the click does nothing.
  auto* Link = Item ? dynamic_cast<TXMaterialLibraryInterfaceItem*>(Item->MaterialLibraryInterface()) : nullptr;
  if (!Link)
    return;
  const TLoadedForWhile Loaded(*Item);
  TFormMaterialLibrary& Form = *GetFormMaterialLibrary();
  Form.SetClassMaterialLibrary(Link->MaterialLibraryInterface());
  Form.ShowModal();
  // The form may keep the library of an actor that was loaded already. One loaded just for this
  // call is unloaded on return, so the form must drop its library first.
  if (!Loaded.WasLoaded())
    Form.SetClassMaterialLibrary(nullptr);
}

void TFormLODActorLibrary::ButtonAddClick()
{
  TXLODActorLibrary* L = Library();
  String Name;
  // The suggested name ends in the current count: with three entries it is LODActorName3.
  if (!L || !AskWindowText("Input Box", "Prompt", "LODActorName" + IntToStr(L->Count()), Name))
    return;
  L->AddItem()->SetLibActorName(Name);
  FillList();
}

void TFormLODActorLibrary::ButtonRemoveClick()
{
  if (!Selected())
    return;
  // A selected entry implies a library, so Library() needs no test here. The row must be read
  // before FillList clears the selection.
  Library()->Delete(ListBoxLODActorLibrary->currentRow());
  FillList();
  FFilling = true;
  for (QLineEdit* E : {EditLODActorName, EditLODActorFileName, EditMaterialLibraryInterfaceName})
    E->clear();
  CheckBoxLODActorLoaded->setChecked(false);
  FFilling = false;
  EnableEntry(false);
}

void TFormLODActorLibrary::ButtonOpenClick()
{
  TXLODActorLibrary* L = Library();
  String Name;
  if (!L || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A file that does not read is refused before the library takes anything from it.
  ReadPropertyTreeFile(Name, "LOD actor library");
  L->LoadFromFile(Name);
  // The entries may all have changed, so the whole window is reset rather than just the list.
  SetProject(FProject);
}

void TFormLODActorLibrary::ButtonSaveClick()
{
  TXLODActorLibrary* L = Library();
  String Name;
  if (!L || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  L->SaveToFile(Name);
}

// Visits the objects of every player in the project, skipping empty slots; without a project or
// player list it visits nothing.
template <class F>
void TFormLODActorLibrary::ForEachGameObject(F AVisit)
{
  TXPlayers* Players = FProject ? FProject->Players() : nullptr;
  for (Integer P = 0; Players && P < Players->GetPlayerCount(); ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    for (Integer O = 0; O < Player->GetGameObjectCount(); ++O)
      if (TXGameObject* Object = Player->GetGameObject(O))
        AVisit(*Object);
  }
}

// Makes the objects that show this actor take up its reloaded data by detaching and attaching
// their render pools, and returns how many there were. Objects are matched by pointer, so those
// holding another actor are left alone.
Integer TFormLODActorLibrary::ReattachObjectsOf(const TXLODActor* AActor)
{
  Integer Count = 0;
  ForEachGameObject([&](TXGameObject& AObject) {
    if (AObject.GetLODActor() != AActor)
      return;
    AObject.DetachRenderPools();
    AObject.AttachRenderPools();
    ++Count;
  });
  return Count;
}

void TFormLODActorLibrary::ButtonReloadClick()
{
  TXLODActorLibItem* Item = Selected();
  if (!Item || !Item->LODActor())
    return;
  // Loads the actor even if the entry was not loaded before, unlike Full Reload, which passes over
  // such entries.
  Item->LoadLODActor();
  ReattachObjectsOf(Item->LODActor());
  CheckBoxLODActorLoaded->setChecked(Item->LODActorLoaded());
}

void TFormLODActorLibrary::ButtonFullReloadClick()
{
  TXLODActorLibrary* L = Library();
  if (!L)
    return;
  // Three passes in a fixed order: every object lets go of its render pools before any actor is
  // unloaded, and attaches again only when all actors are back. Objects are not filtered by actor,
  // so the first and last pass cover the same ones.
  ForEachGameObject([](TXGameObject& AObject) { AObject.DetachRenderPools(); });
  for (Integer I = 0; I < L->Count(); ++I)
    if (TXLODActorLibItem* Item = L->GetItem(I); Item->LODActorLoaded()) {
      Item->UnloadLODActor();
      Item->LoadLODActor();
    }
  ForEachGameObject([](TXGameObject& AObject) { AObject.AttachRenderPools(); });
  if (TXLODActorLibItem* Item = Selected())
    CheckBoxLODActorLoaded->setChecked(Item->LODActorLoaded());
}

// Asks on every close while a project is set, whether or not anything was changed. Cancel keeps
// the window open, No closes without saving, and Yes saves first if there is a library.
void TFormLODActorLibrary::FormCloseQuery(bool& ACanClose)
{
  if (!FProject)
    return;
  const TModalResult Answer = MessageDlg(u"Save changes to project ?", mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrCancel) {
    ACanClose = false;
    return;
  }
  // Saved where the resource reads it from, so the next load reads what was saved.
  if (Answer == mrYes && Library())
    Library()->SaveToFile(LibraryFileName());
}
