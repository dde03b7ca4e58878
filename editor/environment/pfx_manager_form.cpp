/*
 * Runs the window that lists the effect managers of one collection, and opens or refreshes the
 * editor window of a manager's kind. Binding a collection refills the list and the assign-from box
 * in collection order, so a row number in either is also an item index. Choosing a row leads to
 * ShowSelected, which fills the controls; the edit handlers then look the item up again by its row
 * and write straight into it. Adding, removing, loading and assigning rebind the same collection,
 * which drops the selection, so a handler that wants a row to stay chosen must select it again.
 */
#include "editor/environment/pfx_manager_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>

#include "editor/environment/pfx_controls.h"
#include "editor/environment/pfx_effect_forms.h"
#include "editor/environment/pfx_tracer_form.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/render/pfx.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

const char* const cPfxFileFilter = "Particle FX (*.pfx)|*.pfx|All files (*.*)|*.*";
const char* const cMaterialLibraryWindow = "TFormQVRMaterialLibrary";

// The file a ".pfx" dialog chose, or empty when it was cancelled.
String PfxChooseFile(TFileDialogKind AKind, const String& AStart)
{
  // Name goes in as the starting file and comes back as the chosen one. The dialog runs before
  // Name is read for the result, and a cancelled dialog must give an empty string, not AStart.
  String Name = AStart;
  return Dialogs().FileDialog(AKind, AKind == TPlatformUIHooks::fdkSave ? u"Save" : u"Open", Name, cPfxFileFilter, "pfx")
             ? Name
             : String();
}

// TManager is deduced from the setter passed as ABind. The cast from the base class is unchecked,
// so the caller must pair the setter with the manager's real kind. The window is bound before it
// is shown and so appears already filled.
template <class TWindow, class TManager>
void PfxOpenEditor(TWindow* AWindow, void (TWindow::*ABind)(TManager*), TQVRCadencedComponent* AManager,
                   const char* AKind, const String& AName)
{
  (AWindow->*ABind)(static_cast<TManager*>(AManager));
  // With AKind "Fire" and a manager named "Torch" the caption reads "PFXFire editor [Torch]".
  AWindow->setWindowTitle(AnsiToQString(Format("PFX%s editor [%s]", AKind, AName)));
  ShowToolWindow(*AWindow);
}

// AWindow is null when that editor was never made, and then nothing happens. The test of AManager
// matters too: an unbound window returns nullptr from its getter, which would match a null
// manager. The cast is reached only when the window already holds this very object as a TManager.
template <class TWindow, class TManager>
void PfxRefresh(TWindow* AWindow, TManager* (TWindow::*AGet)() const, void (TWindow::*ABind)(TManager*),
                TQVRCadencedComponent* AManager)
{
  if (AWindow && AManager && (AWindow->*AGet)() == AManager)
    (AWindow->*ABind)(static_cast<TManager*>(AManager));
}

}  // namespace

// The kind decides window, setter and caption together, and the cast in PfxOpenEditor relies on
// that pairing. A new kind needs a case here and a line in RefreshPFXEditors. An item can be
// without a manager, so that is tested before anything is opened.
void EditPFXItem(TXPFXItem* AItem)
{
  if (!AItem || !AItem->Manager())
    return;
  TQVRCadencedComponent* M = AItem->Manager();
  const String& Name = AItem->Name();
  switch (AItem->PFXType()) {
  case pfxFire: PfxOpenEditor(GetFormPFXFire(), &TFormPFXFire::SetFireFXManager, M, "Fire", Name); break;
  case pfxPerlin: PfxOpenEditor(GetFormPFXPerlin(), &TFormPFXPerlin::SetPerlinPFXManager, M, "Perlin", Name); break;
  case pfxTracer: PfxOpenEditor(GetFormPFXTracer(), &TFormPFXTracer::SetTracerFXManager, M, "Tracer", Name); break;
  case pfxThor: PfxOpenEditor(GetFormPFXThor(), &TFormPFXThor::SetThorFXManager, M, "Thor", Name); break;
  case pfxFountain:
    PfxOpenEditor(GetFormPFXFountain(), &TFormPFXFountain::SetFountainFXManager, M, "Fountain", Name);
    break;
  default: break;
  }
}

// The item's kind is not looked at: its manager is offered to the five windows and the pointer
// comparison in PfxRefresh picks the one that holds it. Only windows already made are asked, so a
// refresh never opens one.
void RefreshPFXEditors(TXPFXItem* AItem)
{
  TQVRCadencedComponent* M = AItem ? AItem->Manager() : nullptr;
  PfxRefresh(MadeFormPFXFire(), &TFormPFXFire::FireFXManager, &TFormPFXFire::SetFireFXManager, M);
  PfxRefresh(MadeFormPFXPerlin(), &TFormPFXPerlin::PerlinPFXManager, &TFormPFXPerlin::SetPerlinPFXManager, M);
  PfxRefresh(MadeFormPFXTracer(), &TFormPFXTracer::TracerFXManager, &TFormPFXTracer::SetTracerFXManager, M);
  PfxRefresh(MadeFormPFXThor(), &TFormPFXThor::ThorFXManager, &TFormPFXThor::SetThorFXManager, M);
  PfxRefresh(MadeFormPFXFountain(), &TFormPFXFountain::FountainFXManager, &TFormPFXFountain::SetFountainFXManager, M);
}

TFormPFXManager::TFormPFXManager(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormPFXManager");
  setWindowTitle("PFX Manager");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  resize(420, 360);
  // Column 0 holds the list over rows 1 to 9 with Add and Remove below it; columns 1 and 2 hold
  // the controls of the selected item and the file buttons.
  auto* Grid = new QGridLayout(this);
  Grid->addWidget(new QLabel("PFX Manager List", this), 0, 0);
  ListBoxPFXManager = PfxList(this, "ListBoxPFXManager", [this] { ListBoxPFXManagerClick(); });
  connect(ListBoxPFXManager, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonEditPFXClick(); }));
  Grid->addWidget(ListBoxPFXManager, 1, 0, 9, 1);
  ButtonAddPFX = PfxButton(this, "ButtonAddPFX", "Add", [this] { ButtonAddPFXClick(); });
  ButtonRemovePFX = PfxButton(this, "ButtonRemovePFX", "Remove", [this] { ButtonRemovePFXClick(); });
  auto* AddRemove = new QHBoxLayout();
  AddRemove->addWidget(ButtonAddPFX);
  AddRemove->addWidget(ButtonRemovePFX);
  Grid->addLayout(AddRemove, 10, 0);
  Grid->addWidget(new QLabel("PFX Name", this), 0, 1);
  EditPFXName = PfxEdit(this, "EditPFXName", [this] { EditPFXNameChange(); });
  Grid->addWidget(EditPFXName, 1, 1, 1, 2);
  Grid->addWidget(new QLabel("PFX Type", this), 2, 1);
  // ComboBoxPFXTypeChange casts the row number straight to TXPFXType, so PFXTypeNames has to keep
  // the order of that enumeration.
  ComboBoxPFXType = PfxComboBox(this, "ComboBoxPFXType", PFXTypeNames, [this] { ComboBoxPFXTypeChange(); });
  Grid->addWidget(ComboBoxPFXType, 3, 1, 1, 2);
  ButtonEditPFX = PfxButton(this, "ButtonEditPFX", "Edit PFX Manager ...", [this] { ButtonEditPFXClick(); });
  Grid->addWidget(ButtonEditPFX, 4, 1, 1, 2);
  ButtonAssignFrom = PfxButton(this, "ButtonAssignFrom", "Assign from :", [this] { ButtonAssignFromClick(); });
  Grid->addWidget(ButtonAssignFrom, 5, 1);
  ComboBoxAssignFrom = PfxComboBox(this, "ComboBoxAssignFrom", {}, [this] { ComboBoxAssignFromChange(); });
  Grid->addWidget(ComboBoxAssignFrom, 5, 2);
  CheckBoxEnabled = PfxCheckBox(this, "CheckBoxEnabled", "Enabled PFX", [this] { CheckBoxEnabledClick(); });
  Grid->addWidget(CheckBoxEnabled, 6, 1, 1, 2);
  ButtonMaterialLibrary = PfxButton(this, "ButtonMaterialLibrary", "MaterialLibrary", [this] { ButtonMaterialLibraryClick(); });
  Grid->addWidget(ButtonMaterialLibrary, 7, 1, 1, 2);
  ButtonOpen = PfxButton(this, "ButtonOpen", "Open ...", [this] { ButtonOpenClick(); });
  ButtonSave = PfxButton(this, "ButtonSave", "Save ...", [this] { ButtonSaveClick(); });
  Grid->addWidget(ButtonOpen, 9, 1);
  Grid->addWidget(ButtonSave, 9, 2);
  // Row 8 is empty and takes the spare height, which pushes Open and Save down to the lower end of
  // the list.
  Grid->setRowStretch(8, 1);
  // This has to come last, because it clears and disables controls whose pointers are null until
  // they are made above.
  SetPFXCollection(nullptr);
}

// Without a selection currentRow is -1 and goes to GetItem as it is; the nullptr answer for "no
// row" depends on GetItem returning nullptr for that index.
TXPFXItem* TFormPFXManager::SelectedPFXItem() const
{
  return FCollection ? FCollection->GetItem(ListBoxPFXManager->currentRow()) : nullptr;
}

// Also serves as the refresh after a change: handlers call it with the collection already bound.
// "Enabled PFX" is left alone here, so rebinding does not change whether the collection is
// switched on.
void TFormPFXManager::SetPFXCollection(TXPFXCollection* AValue)
{
  FCollection = AValue;
  {
    // Clearing and filling change texts and current rows. Without the blockers the handlers could
    // run in the middle of the refill, and ShowSelected without an item would switch the
    // collection off.
    const QSignalBlocker List(ListBoxPFXManager), Name(EditPFXName), Type(ComboBoxPFXType), From(ComboBoxAssignFrom);
    ListBoxPFXManager->clear();
    EditPFXName->clear();
    ComboBoxAssignFrom->clear();
    ComboBoxPFXType->setCurrentIndex(-1);
    if (FCollection)
      for (Integer I = 0; I < FCollection->Count(); ++I) {
        const QString Name = AnsiToQString(FCollection->GetItem(I)->Name());
        ListBoxPFXManager->addItem(Name);
        ComboBoxAssignFrom->addItem(Name);
      }
    ListBoxPFXManager->setCurrentRow(-1);
    // A QComboBox makes the first entry it receives current by itself, so the choice is taken away
    // again after filling.
    ComboBoxAssignFrom->setCurrentIndex(-1);
  }
  for (QWidget* W : std::initializer_list<QWidget*>{EditPFXName, ComboBoxPFXType, ButtonRemovePFX, ButtonEditPFX,
                                                    ButtonAssignFrom, ComboBoxAssignFrom})
    W->setEnabled(false);
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxPFXManager, ButtonAddPFX, ButtonOpen, ButtonSave})
    W->setEnabled(FCollection);
}

void TFormPFXManager::ShowSelected()
{
  // A non-null Item also proves that FCollection is set, which is why the collection is read below
  // only when there is an item.
  TXPFXItem* Item = SelectedPFXItem();
  ButtonRemovePFX->setEnabled(Item);
  EditPFXName->setEnabled(Item);
  ButtonEditPFX->setEnabled(Item);
  ComboBoxAssignFrom->setEnabled(Item);
  ComboBoxPFXType->setEnabled(Item);
  ButtonAssignFrom->setEnabled(Item && AssignSource());
  // The box's state is written back into the collection: without a selected item it is cleared,
  // which switches the collection off.
  TXFrmTools::SetControlBool(CheckBoxEnabled, Item ? FCollection->Enabled() : false);
  CheckBoxEnabledClick();
  PfxShow(EditPFXName, Item ? Item->Name() : String());
  // The type goes in as a row number; -1 leaves the box without a choice, a row that
  // ComboBoxPFXTypeChange ignores.
  TXFrmTools::SetControlInt(ComboBoxPFXType, Item ? Integer(Item->PFXType()) : -1);
}

// Moves the selection without running the click handler, so callers follow it with ShowSelected
// themselves.
void TFormPFXManager::SelectRow(int ARow)
{
  const QSignalBlocker Blocker(ListBoxPFXManager);
  ListBoxPFXManager->setCurrentRow(ARow);
}

TXPFXItem* TFormPFXManager::AssignSource() const
{
  return FCollection ? FCollection->GetItem(ComboBoxAssignFrom->currentIndex()) : nullptr;
}

void TFormPFXManager::ListBoxPFXManagerClick()
{
  if (FCollection)
    ShowSelected();
}

void TFormPFXManager::ButtonAddPFXClick()
{
  if (!FCollection)
    return;
  // The proposed name uses the current count: with three managers in the collection it is "PFX3".
  WideString Name = AnsiToWide("PFX" + IntToStr(FCollection->Count()));
  if (!Dialogs().InputQuery(u"Input Name", u"Prompt", Name))
    return;
  TXPFXItem* Item = FCollection->AddItem();
  Item->SetName(WideToAnsi(Name));
  // The refill drops the selection and disables the item's controls, so the new row is selected
  // and shown only after it.
  SetPFXCollection(FCollection);
  SelectRow(Item->Index());
  ShowSelected();
}

// Ends with no row selected and does not call ShowSelected, which would switch the collection off
// when it finds no item.
void TFormPFXManager::ButtonRemovePFXClick()
{
  if (!SelectedPFXItem())
    return;
  FCollection->Delete(ListBoxPFXManager->currentRow());
  SetPFXCollection(FCollection);
}

void TFormPFXManager::EditPFXNameChange()
{
  TXPFXItem* Item = SelectedPFXItem();
  if (!Item)
    return;
  Item->SetName(QStringToAnsi(EditPFXName->text()));
  // The current list item exists because the effect item was found through the current row. Its
  // text is read back from the item, so the list shows the name as stored.
  ListBoxPFXManager->currentItem()->setText(AnsiToQString(Item->Name()));
}

void TFormPFXManager::ComboBoxPFXTypeChange()
{
  TXPFXItem* Item = SelectedPFXItem();
  const int Row = ComboBoxPFXType->currentIndex();
  if (!Item || Row < 0)
    return;
  // A change of kind frees the old manager, so an editor window still bound to it falls back to
  // its unbound state.
  Item->SetPFXType(TXPFXType(Row));
}

void TFormPFXManager::ButtonEditPFXClick()
{
  EditPFXItem(SelectedPFXItem());
}

void TFormPFXManager::CheckBoxEnabledClick()
{
  if (FCollection)
    FCollection->SetEnabled(CheckBoxEnabled->isChecked());
}

void TFormPFXManager::ButtonOpenClick()
{
  if (!FCollection)
    return;
  const TPersonsFileScope Persons;
  const String Name = PfxChooseFile(TPlatformUIHooks::fdkOpen, FCollection->FileName());
  if (Name.empty())
    return;
  // The window's only message is the material library's: a file that does not read leaves the
  // collection as it was (the reader reads the whole document before it touches the collection).
  try {
    FCollection->LoadFromFile(Name);
  } catch (const Exception&) {
  }
  // Reached after a failed read as well: the list is refilled from whatever the collection now
  // holds, and no row stays selected.
  SetPFXCollection(FCollection);
}

void TFormPFXManager::ButtonSaveClick()
{
  if (!FCollection)
    return;
  const TPersonsFileScope Persons;
  const String Name = PfxChooseFile(TPlatformUIHooks::fdkSave, FCollection->FileName());
  // An empty name means the dialog was cancelled and is no error; only a failed write raises the
  // exception.
  if (!Name.empty() && !FCollection->SaveToFile(Name))
    throw Exception(Name + ": cannot be written");
}

void TFormPFXManager::ButtonMaterialLibraryClick()
{
  if (!FCollection)
    return;
  if (!FCollection->MaterialLibrary()) {
    ShowMessage(u"No material library assigned");
    return;
  }
  const TXToolWindowRow* Row = FindToolWindow(cMaterialLibraryWindow);
  QWidget* Window = Row && MainForm ? GetToolWindow(*MainForm, cMaterialLibraryWindow) : nullptr;
  if (!Window) {
    if (MainForm && MainForm->StatusBar)
      MainForm->StatusBar->showMessage(QString("Not available yet: ") + cMaterialLibraryWindow);
    return;
  }
  // "pfx": the library of the particle effects' material interface.
  String Error;
  // Window can be non-null only if Row and MainForm were too, so both may be dereferenced here.
  // Bind is optional; when it refuses, Error holds the reason and the window is not shown.
  if (Row->Bind && !Row->Bind(*MainForm, *Window, "pfx", Error))
    throw Exception(String(cMaterialLibraryWindow) + ": " + Error);
  if (auto* Form = dynamic_cast<TForm*>(Window))
    Form->ShowModal();
  else
    ShowToolWindow(*Window);
}

void TFormPFXManager::ComboBoxAssignFromChange()
{
  ButtonAssignFrom->setEnabled(SelectedPFXItem() && AssignSource());
}

void TFormPFXManager::ButtonAssignFromClick()
{
  TXPFXItem* Item = SelectedPFXItem();
  TXPFXItem* Source = AssignSource();
  if (!Item || !Source || Item == Source)
    return;
  // The name and the box's choice are saved first, because Assign may replace the one and
  // SetPFXCollection clears the other.
  const String Kept = Item->Name();
  const int From = ComboBoxAssignFrom->currentIndex();
  Item->Assign(Source);
  Item->SetName(Kept);
  RefreshPFXEditors(Item);
  SetPFXCollection(FCollection);
  SelectRow(Item->Index());
  ShowSelected();
  // ShowSelected ran while this box had no choice and so left the assign button disabled.
  // Restoring the source and running the change handler enables it again, ready for another
  // assignment.
  ComboBoxAssignFrom->setCurrentIndex(From);
  ComboBoxAssignFromChange();
}

TFormPFXManager* GetFormPFXManager() { return GetSlotWindow<TFormPFXManager>(); }
void FreeFormPFXManager() { FreeSlotWindow<TFormPFXManager>(); }
