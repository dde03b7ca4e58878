/*
 * Builds the tool window that lists a collection's sound volumes and edits the selected one in
 * place. The list row doubles as the index into FVolumes, so code that adds or removes a volume
 * refills the list straight away. Selecting a row runs ShowVolume, which fills and enables the
 * detail controls; ClearVolume is its counterpart and leaves them blank and disabled. Edit
 * handlers look the volume up again through SelectedVolume and do nothing when it returns null. An
 * area picked on the terrain arrives later through a callback and sets the selected volume's
 * position and radius.
 */
#include "editor/environment/sound_volumes_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "editor/environment/pfx_controls.h"
#include "editor/environment/sound_library_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_volumes.h"
#include "game/project/area_pick.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

using TVolumeField = TSoundField<TXSoundVolume>;
// One index serves this table, FFields.Controls and FieldChanged, so the three must keep the same
// order. Values travel as double and the setters narrow them to Integer or Single. The control
// names matter beyond lookup: SvfClearedText compares one of them.
const TVolumeField SvfFields[] = {
  {"Volume Priority", "EditSoundVolumesPriority", sffWhole, 0, [](const TXSoundVolume& V) -> double { return V.Priority(); },
   [](TXSoundVolume& V, double A) { V.SetPriority(Integer(A)); }, true},
  {"Min Distance", "EditSoundVolumesMinDistance", sffGeneral, 1.0, [](const TXSoundVolume& V) -> double { return V.MinDistance(); },
   [](TXSoundVolume& V, double A) { V.SetMinDistance(Single(A)); }},
  {"Max Distance", "EditSoundVolumesMaxDistance", sffGeneral, 100.0,
   [](const TXSoundVolume& V) -> double { return V.MaxDistance(); }, [](TXSoundVolume& V, double A) { V.SetMaxDistance(Single(A)); }},
  {"Inside ConeAngle", "EditSoundVolumesInsideConeAngle", sffGeneral, 360.0,
   [](const TXSoundVolume& V) -> double { return V.InsideConeAngle(); },
   [](TXSoundVolume& V, double A) { V.SetInsideConeAngle(Single(A)); }},
  {"Outside ConeAngle", "EditSoundVolumesOutsideConeAngle", sffGeneral, 360.0,
   [](const TXSoundVolume& V) -> double { return V.OutsideConeAngle(); },
   [](TXSoundVolume& V, double A) { V.SetOutsideConeAngle(Single(A)); }},
  {"Cone Outside Volume", "EditSoundVolumesConeOutsideVolume", sffGeneral, 0,
   [](const TXSoundVolume& V) -> double { return V.ConeOutsideVolume(); },
   [](TXSoundVolume& V, double A) { V.SetConeOutsideVolume(Single(A)); }},
  {"NbLoops", "EditSoundVolumesNbLoops", sffWhole, 1, [](const TXSoundVolume& V) -> double { return V.NbLoops(); },
   [](TXSoundVolume& V, double A) { V.SetNbLoops(Integer(A)); }, true, 1, 9999},
  {"Frequency", "EditSoundVolumesFrequency", sffWhole, -1, [](const TXSoundVolume& V) -> double { return V.Frequency(); },
   [](TXSoundVolume& V, double A) { V.SetFrequency(Integer(A)); }, true, -1, 99999},
  {"Volume RandomOffset", "EditVolumeRandomOffset", sffWhole, 0, [](const TXSoundVolume& V) -> double { return V.RandomOffset(); },
   [](TXSoundVolume& V, double A) { V.SetRandomOffset(Integer(A)); }},
  {"Volume Radius", "EditSoundVolumesRadius", sffFixed3, 1.0, [](const TXSoundVolume& V) -> double { return V.VolumeRadius(); },
   [](TXSoundVolume& V, double A) { V.SetVolumeRadius(Single(A)); }},
  {"Max Volume Radius", "EditSoundMaxVolumesRadius", sffFixed3, 1.0,
   [](const TXSoundVolume& V) -> double { return V.MaxVolumeRadius(); },
   [](TXSoundVolume& V, double A) { V.SetMaxVolumeRadius(Single(A)); }},
};

// What a cleared field shows: the random offset "0", the radii "0.0", the others nothing.
String SvfClearedText(const TVolumeField& AField)
{
  // Copied into a String so that the comparison below is by text; comparing the raw pointer with a
  // literal would compare addresses.
  const String Name = AField.Name;
  if (Name == "EditVolumeRandomOffset")
    return "0";
  return AField.Format == sffFixed3 ? "0.0" : String();
}

}  // namespace

TFormSoundVolumes::TFormSoundVolumes(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormSoundVolumes");
  setWindowTitle("FormSoundVolumes");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QHBoxLayout(this);
  Layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("Sound Volumes", this));
  ListBoxSoundVolumes = PfxList(this, "ListBoxSoundVolumes", [this] { ShowVolume(); });
  Left->addWidget(ListBoxSoundVolumes, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(PfxButton(this, "ButtonSoundVolumeAdd", "Add", [this] { ButtonAddClick(); }));
  FRemove = PfxButton(this, "ButtonSoundVolumeRemove", "Remove", [this] { ButtonRemoveClick(); });
  Buttons->addWidget(FRemove);
  Left->addLayout(Buttons);
  FEditLibrary = PfxButton(this, "ButtonSoundLibraryEdit", "Edit Library", [this] { ButtonEditLibraryClick(); });
  Left->addWidget(FEditLibrary);
  Left->addWidget(PfxButton(this, "SpeedButtonGetAreaFromTerrain", "Get Area From Terran", [this] { ButtonGetAreaClick(); }));
  Layout->addLayout(Left, 1);

  auto* Grid = new QGridLayout;
  int Row = 0;
  auto* NameLabel = new QLabel("Volume Name", this);
  FName = PfxEdit(this, "EditSoundVolumesVolumeName", [this] {
    // A non-null volume means a current row exists, so currentItem can be used without a test.
    // Only that row's text changes; refilling the list on each edit would disturb the selection
    // being edited.
    if (TXSoundVolume* V = SelectedVolume()) {
      V->SetSoundVolumeName(QStringToAnsi(FName->text()));
      ListBoxSoundVolumes->currentItem()->setText(FName->text());
    }
  });
  Grid->addWidget(NameLabel, Row, 0);
  Grid->addWidget(FName, Row++, 1);
  FSoundNameLabel = new QLabel("Sound  Name", this);
  ComboBoxSoundVolumesName = new QComboBox(this);
  ComboBoxSoundVolumesName->setObjectName("ComboBoxSoundVolumesName");
  // Index -1 means no sample is chosen, as after the list is cleared. Writing then would replace
  // the volume's sound name with empty text.
  connect(ComboBoxSoundVolumesName, &QComboBox::currentIndexChanged, this, Guarded([this] {
            TXSoundVolume* V = SelectedVolume();
            if (V && ComboBoxSoundVolumesName->currentIndex() >= 0)
              V->SetSoundName(QStringToAnsi(ComboBoxSoundVolumesName->currentText()));
          }));
  Grid->addWidget(FSoundNameLabel, Row, 0);
  Grid->addWidget(ComboBoxSoundVolumesName, Row++, 1);
  auto* VolumeLabel = new QLabel("Volume", this);
  EditSoundVolumesVolume =
    SoundVolumeBar(this, "EditSoundVolumesVolume", LabelSoundVolumesVolumeValue, "LabelSoundVolumesVolumeValue", [this](Integer P) {
      // The label is updated even with no volume selected, the volume only when there is one.
      // Position 75 shows "75%" and stores 0.75; the cast to Single comes before the division so
      // the fraction survives.
      LabelSoundVolumesVolumeValue->setText(AnsiToQString(IntToStr(P) + "%"));
      if (TXSoundVolume* V = SelectedVolume())
        V->SetVolume(Single(P) / 100);
    });
  auto* VolumeRow = new QHBoxLayout;
  VolumeRow->addWidget(EditSoundVolumesVolume, 1);
  VolumeRow->addWidget(LabelSoundVolumesVolumeValue);
  Grid->addWidget(VolumeLabel, Row, 0);
  Grid->addLayout(VolumeRow, Row++, 1);
  FFields = SoundFieldRows<TXSoundVolume>(this, Grid, Row, SvfFields, [this](size_t I) { FieldChanged(I); });
  auto* PositionLabel = new QLabel("Position", this);
  EditSoundVolumesPosition = new QLabel(this);
  EditSoundVolumesPosition->setObjectName("EditSoundVolumesPosition");
  EditSoundVolumesPosition->setFrameShape(QFrame::Panel);
  // A QLabel has no double-click signal, so the window watches the label's events in eventFilter.
  EditSoundVolumesPosition->installEventFilter(this);
  FEditPosition = PfxButton(this, "ButtontSoundVolumesPositionEdit", "Edit Position", [this] { ButtonPositionEditClick(); });
  auto* PositionRow = new QHBoxLayout;
  PositionRow->addWidget(EditSoundVolumesPosition, 1);
  PositionRow->addWidget(FEditPosition);
  Grid->addWidget(PositionLabel, Row, 0);
  Grid->addLayout(PositionRow, Row++, 1);
  // Makes one check box per flag, with the setter passed as a member pointer. Box itself captures
  // Row by reference and is used only inside this constructor; the handler it connects outlives it
  // and therefore takes ASet by value.
  const auto Box = [&](const char* AName, const char* ACaption, void (TXSoundVolume::*ASet)(bool)) {
    auto* B = NamedControl(new QCheckBox(ACaption, this), AName);
    connect(B, &QCheckBox::toggled, this, [this, ASet](bool AOn) {
      GuardedCall([&] {
        if (TXSoundVolume* V = SelectedVolume())
          (V->*ASet)(AOn);
      });
    });
    Grid->addWidget(B, Row++, 1);
    return B;
  };
  FPlaying = Box("CheckBoxVolumePlaying", "Volume Playing", &TXSoundVolume::SetPlaying);
  FPause = Box("CheckBoxPause", "Pause", &TXSoundVolume::SetPause);
  FMute = Box("CheckBoxMute", "Mute", &TXSoundVolume::SetMute);
  FKill = Box("CheckBoxKillSndOutOfRad", "KillSndOutOfRad", &TXSoundVolume::SetKillSndOutOfRad);
  Grid->setRowStretch(Row, 1);
  Layout->addLayout(Grid, 2);

  // These are the controls ClearVolume disables and ShowVolume enables, so a new per-volume
  // control belongs here too. "Add" and "Get Area From Terran" are left out and stay usable with
  // no row selected. The field rows can be appended only after SoundFieldRows has made them.
  FDetails = {FRemove, FSoundNameLabel, FEditLibrary, NameLabel, FName, ComboBoxSoundVolumesName, VolumeLabel,
              EditSoundVolumesVolume, LabelSoundVolumesVolumeValue, PositionLabel, EditSoundVolumesPosition, FEditPosition,
              FPlaying, FPause, FMute, FKill};
  FDetails.insert(FDetails.end(), FFields.Labels.begin(), FFields.Labels.end());
  FDetails.insert(FDetails.end(), FFields.Controls.begin(), FFields.Controls.end());
  // When the bound collection goes, the rows would stand for volumes that can no longer be
  // reached, so the list is emptied along with the details.
  FVolumes.OnEmptied = [this] {
    SoundFillList(ListBoxSoundVolumes, {}, -1);
    ClearVolume();
  };
  // The handler captures this window, so its id is kept for the destructor to remove it.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // The spheres go with the map; their parent stays.
      SoundFillList(ListBoxSoundVolumes, {}, -1);
      ClearVolume();
    });
  // Comes last because it touches nearly every control made above; it gives the window its blank,
  // disabled starting state.
  ClearVolume();
}

// The filter sees the event before the label does, even when the label is disabled, hence the
// explicit isEnabled test. Returning true ends the handling of a double click; other events go on
// to TForm.
bool TFormSoundVolumes::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // A double click on the position text edits it as "Edit Position" does.
  if (AWatched == EditSoundVolumesPosition && AEvent->type() == QEvent::MouseButtonDblClick &&
      EditSoundVolumesPosition->isEnabled()) {
    GuardedCall([this] { ButtonPositionEditClick(); });
    return true;
  }
  return TForm::eventFilter(AWatched, AEvent);
}

// Removes the map handler so that a later map change cannot call into a destroyed window. MainForm
// is tested because the window may exist without one.
TFormSoundVolumes::~TFormSoundVolumes()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Binding a collection starts with no row selected and blank details. With nullptr the function
// stops after unbinding, and SelectedVolume returns null from then on.
void TFormSoundVolumes::SetSoundVolumes(TXSoundVolumes* AVolumes)
{
  FVolumes.Set(AVolumes);
  if (!AVolumes)
    return;
  FillVolumes(-1);
  ClearVolume();
  FillSampleNames();
}

// Rebuilds the rows in collection order, which SelectedVolume relies on. ARow is the row to
// select, -1 for none; an unbound window gets an empty list.
void TFormSoundVolumes::FillVolumes(int ARow)
{
  std::vector<String> Names;
  for (Integer I = 0; FVolumes && I < FVolumes->GetSoundVolumeCount(); ++I)
    Names.push_back(FVolumes->GetSoundVolume(I)->SoundVolumeName());
  SoundFillList(ListBoxSoundVolumes, Names, ARow);
}

void TFormSoundVolumes::FillSampleNames()
{
  // Adding items to an empty combo box makes Qt select the first one. Unblocked, that would run
  // the handler and give the selected volume the first sample's name.
  const QSignalBlocker Quiet(ComboBoxSoundVolumesName);
  ComboBoxSoundVolumesName->clear();
  TXSoundLibrary* L = FVolumes ? FVolumes->SoundLibrary() : nullptr;
  QStringList Names;
  for (Integer I = 0; L && I < L->GetSampleCount(); ++I)
    Names << AnsiToQString(L->GetSample(I)->Name());
  ComboBoxSoundVolumesName->addItems(Names);
  // Leaves no sample chosen, so a caller that wants the volume's own sound shown must select it
  // afterwards, as ShowVolume does.
  ComboBoxSoundVolumesName->setCurrentIndex(-1);
}

// Maps the current row to the volume at the same index. It returns null when nothing is bound or
// no row is current, and this is the test the edit handlers depend on.
TXSoundVolume* TFormSoundVolumes::SelectedVolume() const
{
  const int Row = ListBoxSoundVolumes->currentRow();
  return FVolumes && Row >= 0 && Row < ListBoxSoundVolumes->count() ? FVolumes->GetSoundVolume(Row) : nullptr;
}

// Blanks and disables the details without touching the list selection or the volume. A row may
// still be selected here, as after the library dialog, so the check boxes and the combo are
// blocked: otherwise clearing a ticked "Mute" would unmute that volume.
void TFormSoundVolumes::ClearVolume()
{
  for (QWidget* W : FDetails)
    W->setEnabled(false);
  PfxShow(FName, String());
  for (size_t I = 0; I < FFields.Controls.size(); ++I)
    SoundShowFieldText(FFields.Controls[I], SvfClearedText(SvfFields[I]));
  for (QCheckBox* B : {FPlaying, FPause, FMute, FKill}) {
    const QSignalBlocker Quiet(B);
    B->setChecked(false);
  }
  SoundShowVolume(EditSoundVolumesVolume, LabelSoundVolumesVolumeValue, 0);
  EditSoundVolumesPosition->setText("<not defined>");
  const QSignalBlocker Quiet(ComboBoxSoundVolumesName);
  ComboBoxSoundVolumesName->setCurrentIndex(-1);
}

// With no row selected it returns without clearing; callers that drop the selection call
// ClearVolume themselves.
void TFormSoundVolumes::ShowVolume()
{
  TXSoundVolume* V = SelectedVolume();
  if (!V)
    return;
  // The library's samples may have changed since the last selection, so the names are read again
  // before the volume's sound is looked up among them.
  FillSampleNames();
  for (QWidget* W : FDetails)
    W->setEnabled(true);
  PfxShow(FName, V->SoundVolumeName());
  SoundShowFields<TXSoundVolume>(SvfFields, FFields, *V);
  SoundShowVolume(EditSoundVolumesVolume, LabelSoundVolumesVolumeValue, SoundVolumePosition(V->Volume()));
  const std::pair<QCheckBox*, bool> Boxes[] = {{FPlaying, V->Playing()}, {FPause, V->Pause()}, {FMute, V->Mute()},
                                               {FKill, V->KillSndOutOfRad()}};
  // The blocker lives for one turn of the loop, so each box is silent only while it is being set
  // and reacts to the user again afterwards.
  for (const auto& [B, On] : Boxes) {
    const QSignalBlocker Quiet(B);
    B->setChecked(On);
  }
  ShowPosition(V);
  const QSignalBlocker Quiet(ComboBoxSoundVolumesName);
  ComboBoxSoundVolumesName->setCurrentIndex(-1);
  // SameText ignores case, and the first match wins. A volume whose sound is "Wind" selects the
  // sample "wind" but keeps its own spelling, because the combo is blocked. A name the library
  // lacks leaves the combo empty and the volume's sound name unchanged.
  for (int I = 0; I < ComboBoxSoundVolumesName->count(); ++I)
    if (SameText(QStringToAnsi(ComboBoxSoundVolumesName->itemText(I)), V->SoundName())) {
      ComboBoxSoundVolumesName->setCurrentIndex(I);
      break;
    }
}

// Shows three decimals per axis: 1.5, 0 and -2.25 become "1.500, 0.000, -2.250". AVolume must not
// be null; the callers check it first.
void TFormSoundVolumes::ShowPosition(const TXSoundVolume* AVolume)
{
  const TQVRCoordinates* P = AVolume->Position();
  EditSoundVolumesPosition->setText(AnsiToQString(Format("%0.3f, %0.3f, %0.3f", P->X(), P->Y(), P->Z())));
}

void TFormSoundVolumes::FieldChanged(size_t AIndex)
{
  if (TXSoundVolume* V = SelectedVolume())
    SoundWriteField<TXSoundVolume>(SvfFields, FFields, AIndex, *V);
}

// Cancelling the prompt adds nothing. The name is set before the list is refilled, because
// FillVolumes reads the names from the collection. The new volume is selected at count - 1, which
// assumes it was added at the end, and its details are then shown.
void TFormSoundVolumes::ButtonAddClick()
{
  String Name;
  if (!FVolumes || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  FVolumes->AddSoundVolume()->SetSoundVolumeName(Name);
  FillVolumes(FVolumes->GetSoundVolumeCount() - 1);
  ShowVolume();
}

// The row is read before the list is refilled, since it is the index to delete. Nothing is
// selected afterwards, so a second click does not delete the volume that moved into the freed
// place.
void TFormSoundVolumes::ButtonRemoveClick()
{
  const int Row = ListBoxSoundVolumes->currentRow();
  if (!SelectedVolume())
    return;
  FVolumes->DeleteSoundVolume(Row);
  FillVolumes(-1);
  ClearVolume();
  FillSampleNames();
}

// ShowModal returns only once the library window closes. Samples may have been added, removed or
// renamed by then, so the names are read again and the selection is dropped with its details.
// FillSampleNames tests FVolumes afresh, so a collection that went in the meantime only empties
// the combo.
void TFormSoundVolumes::ButtonEditLibraryClick()
{
  if (!FVolumes || !SelectedVolume())
    return;
  TFormSoundLibrary* Library = GetFormSoundLibrary();
  Library->SetClassSoundLibrary(FVolumes->SoundLibrary());
  Library->ShowModal();
  FillSampleNames();
  ClearVolume();
  const QSignalBlocker Quiet(ListBoxSoundVolumes);
  ListBoxSoundVolumes->setCurrentRow(-1);
}

// The vector editor works on copies of the coordinates. They are written to the volume only if
// Execute returns true, so a cancelled edit leaves the position as it was.
void TFormSoundVolumes::ButtonPositionEditClick()
{
  TXSoundVolume* V = SelectedVolume();
  if (!V)
    return;
  TQVRCoordinates* P = V->Position();
  Single X = P->X(), Y = P->Y(), Z = P->Z();
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return;
  P->SetCoordinate(0, X);
  P->SetCoordinate(1, Y);
  P->SetCoordinate(2, Z);
  ShowPosition(V);
}

// The pick ends some time after this click, and the window may have been freed by then. The
// QPointer turns null in that case and the callback does nothing, which capturing this could not
// ensure.
void TFormSoundVolumes::ButtonGetAreaClick()
{
  if (!Project)
    return;
  QPointer<TFormSoundVolumes> Window(this);
  Project->EditManager()->StartAreaPick([Window](TXEditManager* AManager) {
    if (Window)
      GuardedCall([&] { Window->AreaPicked(AManager); });
  });
}

// Both the rectangle and the binding are tested now, at the end of the pick: it may yield no
// rectangle, and the collection may have gone while it ran.
void TFormSoundVolumes::AreaPicked(TXEditManager* AManager)
{
  if (const std::optional<TXAreaPickRect> Rect = TXAreaPickRect::FromEditManager(AManager); Rect && FVolumes)
    ApplyArea(*Rect);
}

// The selection is read when the pick ends, so the area goes to the volume selected then, not the
// one selected when the button was pressed. Centre and radius are written together, the maximum
// radius is left alone, and ShowVolume refreshes the details from the volume.
void TFormSoundVolumes::ApplyArea(const TXAreaPickRect& ARect)
{
  TXSoundVolume* V = SelectedVolume();
  if (!V)
    return;
  const TXAreaPickSphere S = XAreaPickSphere(ARect);
  V->Position()->SetCoordinate(0, S.Centre.X);
  V->Position()->SetCoordinate(1, S.Centre.Y);
  V->Position()->SetCoordinate(2, S.Centre.Z);
  V->SetVolumeRadius(S.Radius);
  ShowVolume();
}

TFormSoundVolumes* GetFormSoundVolumes()
{
  return GetSlotWindow<TFormSoundVolumes>();
}

// Destroying the window runs its destructor, which uses MainForm, so at this point MainForm must
// be either still alive or already null.
void FreeFormSoundVolumes()
{
  FreeSlotWindow<TFormSoundVolumes>();
}
