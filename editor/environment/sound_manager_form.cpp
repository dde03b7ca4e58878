/*
 * Builds the tool window that edits one bound sound manager and passes edits straight to it.
 * SetClassSoundManager binds the manager and copies its state into the controls; after that each
 * control's handler tests FManager and calls the matching setter. The number fields run off the
 * SmfFields table, where one index picks the table entry and its control. The group bars work the
 * same way off SmfGroups, but they read and write the manager's active output instead of the
 * manager itself, so they do nothing while there is none.
 */
#include "editor/environment/sound_manager_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "editor/environment/pfx_controls.h"
#include "editor/shell/window_slot.h"
#include "game/environment/sound_manager.h"
#include "qvrbase/sound/sound_manager.h"

namespace {

using TManagerField = TSoundField<TXSoundManager>;
// Each entry pairs a getter that widens to double with a setter that narrows back to Integer or
// Single, so one pair of template helpers can serve both kinds. The position in this table is the
// index FieldChanged receives, and FFields is built from the same table, so reordering entries
// reorders the window rows with them.
const TManagerField SmfFields[] = {
  {"Max Channels", "EditMaxChannels", sffWhole, 32, [](const TXSoundManager& M) -> double { return M.GetMaxChannels(); },
   [](TXSoundManager& M, double V) { M.SetMaxChannels(Integer(V)); }},
  {"Master Volume", "EditMasterVolume", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetMasterVolume(); },
   [](TXSoundManager& M, double V) { M.SetMasterVolume(Single(V)); }},
  {"Output Frequency", "EditOutputFrequency", sffWhole, 44100,
   [](const TXSoundManager& M) -> double { return M.GetOutputFrequency(); },
   [](TXSoundManager& M, double V) { M.SetOutputFrequency(Integer(V)); }},
  {"Update Frequency", "EditUpdateFrequency", sffGeneral, 10.0,
   [](const TXSoundManager& M) -> double { return M.GetUpdateFrequency(); },
   [](TXSoundManager& M, double V) { M.SetUpdateFrequency(Single(V)); }},
  {"Distance Factor", "EditDistanceFactor", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetDistanceFactor(); },
   [](TXSoundManager& M, double V) { M.SetDistanceFactor(Single(V)); }},
  {"Roll Off Factor", "EditRollOffFactor", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetRollOffFactor(); },
   [](TXSoundManager& M, double V) { M.SetRollOffFactor(Single(V)); }},
  {"Doppler Factor", "EditDopplerFactor", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetDopplerFactor(); },
   [](TXSoundManager& M, double V) { M.SetDopplerFactor(Single(V)); }},
  {"Height Factor", "EditHeightFactor", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetHeightFactor(); },
   [](TXSoundManager& M, double V) { M.SetHeightFactor(Single(V)); }},
  {"Scale Factor", "EditScaleFactor", sffGeneral, 1.0, [](const TXSoundManager& M) -> double { return M.GetScaleFactor(); },
   [](TXSoundManager& M, double V) { M.SetScaleFactor(Single(V)); }},
};

// The group volume bars, in window order.
struct TSmfGroup
{
  const char* Label;
  const char* Name;
  TQVRSoundVolumeGroup Group;
};
// The position here is also the index into GroupBars, which has room for four bars. A fifth group
// needs that array enlarged first, or the constructor's loop would write past its end.
const TSmfGroup SmfGroups[] = {
  {"SFX Volume", "TrackBarSFXVolume", svgSFX},
  {"Music Volume", "TrackBarMusicVolume", svgMusic},
  {"Ambient Volume", "TrackBarAmbientVolume", svgAmbient},
  {"Interface Volume", "TrackBarInterfaceVolume", svgInterface},
};

}  // namespace

// The span refers to the static table and copies nothing, so it stays valid for the life of the
// program.
std::span<const TSoundField<TXSoundManager>> SoundManagerFields()
{
  return SmfFields;
}

TFormSoundManager::TFormSoundManager(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormSoundManager");
  setWindowTitle("FormSoundManager");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Grid = new QGridLayout(this);
  Grid->setSizeConstraint(QLayout::SetFixedSize);
  int Row = 0;
  ComboBoxSoundManagerInterface = PfxComboBox(this, "ComboBoxSoundManagerInterface", SoundManagerInterfaceNames, [this] {
    // The combo index is cast straight to the enum, so the name list must keep the enum's order.
    // The range test drops the -1 that Qt reports when nothing is selected.
    const int I = ComboBoxSoundManagerInterface->currentIndex();
    // Every interface runs on the one output here: choosing any activates it again.
    if (FManager && I >= 0 && I < int(std::size(SoundManagerInterfaceNames)))
      FManager->SetSoundManagerInterface(TXSoundManagerInterface(I));
  });
  Grid->addWidget(new QLabel("Sound Manager Interface", this), Row, 0);
  Grid->addWidget(ComboBoxSoundManagerInterface, Row++, 1);
  CheckBoxActive = PfxCheckBox(this, "CheckBoxActive", "Active", [this] {
    if (FManager)
      FManager->SetActive(CheckBoxActive->isChecked());
  });
  Grid->addWidget(CheckBoxActive, Row++, 1);
  std::vector<const char*> Environments;
  for (const String& Name : SoundEnvironmentNames)
    Environments.push_back(Name.c_str());
  ComboBoxEnvironment = PfxComboBox(this, "ComboBoxEnvironment", Environments, [this] {
    const int I = ComboBoxEnvironment->currentIndex();
    if (FManager && I >= 0 && I < cSoundEnvironmentCount)
      FManager->SetEnvironment(TQVRSoundEnvironment(I));
  });
  Grid->addWidget(new QLabel("Environment", this), Row, 0);
  Grid->addWidget(ComboBoxEnvironment, Row++, 1);
  FFields = SoundFieldRows<TXSoundManager>(this, Grid, Row, SmfFields, [this](size_t I) { FieldChanged(I); });
  // Each handler captures its own copy of I, which tells GroupMoved which group to set. The bars
  // count whole percent, 0 to 100, while the output stores a fraction.
  for (size_t I = 0; I < std::size(SmfGroups); ++I) {
    auto* Bar = new QSlider(Qt::Horizontal, this);
    Bar->setObjectName(SmfGroups[I].Name);
    Bar->setRange(0, 100);
    Bar->setTickInterval(10);
    Bar->setTickPosition(QSlider::TicksBelow);
    connect(Bar, &QSlider::valueChanged, this, [this, I](int APosition) { GuardedCall([&] { GroupMoved(I, APosition); }); });
    Grid->addWidget(new QLabel(SmfGroups[I].Label, this), Row, 0);
    Grid->addWidget(Bar, Row++, 1);
    GroupBars[I] = Bar;
  }
}

TFormSoundManager::~TFormSoundManager() = default;

// Binds first, so handlers that run while the controls are being filled already reach the new
// manager. With nullptr the controls keep what they last showed, and the handlers' own tests of
// FManager stop them from writing.
void TFormSoundManager::SetClassSoundManager(TXSoundManager* AManager)
{
  FManager.Set(AManager);
  if (!AManager)
    return;
  // Both blockers last to the end of the function. Without them, setCurrentIndex would run the
  // combo handlers and set the interface and environment again just because they were shown.
  const QSignalBlocker QuietInterface(ComboBoxSoundManagerInterface);
  ComboBoxSoundManagerInterface->setCurrentIndex(AManager->GetSoundManagerInterface());
  const QSignalBlocker QuietEnvironment(ComboBoxEnvironment);
  ComboBoxEnvironment->setCurrentIndex(AManager->GetEnvironment());
  // A box or bar whose state changes runs its handler, as a click or a move does: the box writes the
  // same state back, a bar writes its position / 100 (a volume shown is stored to the hundredth).
  const bool Active = AManager->GetActive();
  if (CheckBoxActive->isChecked() != Active) {
    {
      // The blocker covers only the tick itself, so SetActive runs once, from the explicit call
      // below, and not a second time through the handler.
      const QSignalBlocker QuietActive(CheckBoxActive);
      CheckBoxActive->setChecked(Active);
    }
    AManager->SetActive(Active);
  }
  // Without an active output the bars stay where they were. These bars are not blocked: setValue
  // emits valueChanged only if the position differs, so a bar already at the right position writes
  // nothing back.
  if (const TQVRSoundManager* Low = AManager->GetActiveManager())
    for (size_t I = 0; I < std::size(SmfGroups); ++I)
      GroupBars[I]->setValue(SoundVolumePosition(Low->GroupVolume(SmfGroups[I].Group)));
  SoundShowFields<TXSoundManager>(SmfFields, FFields, *AManager);
}

void TFormSoundManager::FieldChanged(size_t AIndex)
{
  if (FManager)
    SoundWriteField<TXSoundManager>(SmfFields, FFields, AIndex, *FManager.Get());
}

// Converting to Single before dividing keeps the fraction: position 35 gives 0.35, where an
// integer division would give 0 for every position below 100. The active output is fetched on each
// move, so a change of output is followed without rebinding.
void TFormSoundManager::GroupMoved(size_t AIndex, Integer APosition)
{
  if (!FManager)
    return;
  if (TQVRSoundManager* Active = FManager->GetActiveManager())
    Active->SetGroupVolume(SmfGroups[AIndex].Group, Single(APosition) / 100);
}

TFormSoundManager* GetFormSoundManager()
{
  return GetSlotWindow<TFormSoundManager>();
}

void FreeFormSoundManager()
{
  FreeSlotWindow<TFormSoundManager>();
}
