/*
 * Two windows work on the light pattern library of the project's resource: one applies, adds,
 * captures, reloads and saves patterns, the other edits the pattern ID and frequency of a single
 * item. Neither keeps a pointer to the library; they look it up through the project each time and
 * do without it when it is null. Both lists of IDs follow the library's order, so a line's index
 * is also the pattern's index. The item window fills its list in SetProject alone, so the project
 * has to be set before an item is shown.
 */
#include "editor/environment/light_pattern_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/environment/light_patterns.h"
#include "game/generator/global_map_files.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

namespace {

QPushButton* LpfButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  return Button;
}

// Fills ACombo with the ID of every pattern of ALibrary, in order, with no line chosen.
void LpfFillIDs(QComboBox* ACombo, const TXLightPatterns* ALibrary)
{
  // Qt makes the first item added to an empty combo box current and signals it. In the light
  // pattern window that signal would apply a pattern merely because the list was filled.
  const QSignalBlocker Blocker(ACombo);
  ACombo->clear();
  if (ALibrary)
    for (Integer I = 0; I < ALibrary->Count(); ++I)
      ACombo->addItem(AnsiToQString(ALibrary->GetPattern(I)->ID));
  // Undoes the automatic choice of the first line. It also makes a later pick of that line a real
  // change, so the signal fires and the pattern is applied.
  ACombo->setCurrentIndex(-1);
}

// The ID typed into the input box, "LightPattern" and the pattern count by default; false when cancelled.
bool LpfAskID(const TXLightPatterns& APatterns, String& AID)
{
  // With three patterns in the library the proposal is "LightPattern3". AID is written only after
  // the user confirms.
  WideString ID = AnsiToWide("LightPattern" + IntToStr(APatterns.Count()));
  if (!Dialogs().InputQuery(u"Input Box", u"New ID", ID))
    return false;
  AID = WideToAnsi(ID);
  return true;
}

// Null when the project, its resource or the library itself is missing, so callers need a single
// test.
TXLightPatterns* LpfLibrary(const TXProject* AProject)
{
  return AProject && AProject->Resource() ? AProject->Resource()->LightPatterns() : nullptr;
}

}  // namespace

// ---- the light pattern window

TLightPatternForm::TLightPatternForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("LightPatternForm");
  setWindowTitle("Light Pattern");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  Grid->addWidget(new QLabel("LightPattern", this), 0, 0);
  ComboBoxLightPattern = new QComboBox(this);
  ComboBoxLightPattern->setObjectName("ComboBoxLightPattern");
  ComboBoxLightPattern->setMinimumWidth(180);
  Grid->addWidget(ComboBoxLightPattern, 0, 1, 1, 2);
  CheckBoxBlend = new QCheckBox("Blend", this);
  CheckBoxBlend->setObjectName("CheckBoxBlend");
  Grid->addWidget(CheckBoxBlend, 1, 0);
  EditBlendInterval = new QLineEdit(this);
  EditBlendInterval->setObjectName("EditBlendInterval");
  Grid->addWidget(EditBlendInterval, 1, 1, 1, 2);
  ButtonLoad = LpfButton(this, "ButtonLoad", "Reload");
  ButtonAdd = LpfButton(this, "ButtonAdd", "Add ...");
  ButtonSave = LpfButton(this, "ButtonSave", "Save");
  ButtonSetCurrToPattern = LpfButton(this, "ButtonSetCurrToPattern", "Set current light to pattern ...");
  Grid->addWidget(ButtonLoad, 2, 0);
  Grid->addWidget(ButtonAdd, 2, 1);
  Grid->addWidget(ButtonSave, 2, 2);
  Grid->addWidget(ButtonSetCurrToPattern, 3, 0, 1, 3);
  // This signal also fires when code changes the line, not just the user, so whatever refills the
  // list has to block signals as LpfFillIDs does.
  connect(ComboBoxLightPattern, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxLightPatternChange(); }));
  connect(ButtonLoad, &QPushButton::clicked, this, Guarded([this] { ButtonLoadClick(); }));
  connect(ButtonAdd, &QPushButton::clicked, this, Guarded([this] { ButtonAddClick(); }));
  connect(ButtonSetCurrToPattern, &QPushButton::clicked, this, Guarded([this] { ButtonSetCurrToPatternClick(); }));
  connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
}

TXLightPatterns* TLightPatternForm::Library() const
{
  return LpfLibrary(FProject);
}

// Empty without a project or resource; otherwise the resource turns its configured value into the
// file name that both Reload and Save use.
String TLightPatternForm::LibraryFileName() const
{
  const TXResource* R = FProject ? FProject->Resource() : nullptr;
  return R ? R->LibraryFileName(R->Value(rkLightPatternsLibraryFileName)) : String();
}

void TLightPatternForm::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  // Runs on every show, so the list picks up patterns that were added or loaded while the window
  // was hidden.
  FormShow();
}

void TLightPatternForm::FormShow()
{
  const TXLightPatterns* Patterns = Library();
  // Without a library the controls keep what they showed before.
  if (!Patterns)
    return;
  FillPatterns();
  TXFrmTools::SetControlInt(EditBlendInterval, Patterns->BlendToPatternInterval);
}

void TLightPatternForm::FillPatterns()
{
  LpfFillIDs(ComboBoxLightPattern, Library());
}

void TLightPatternForm::ComboBoxLightPatternChange()
{
  TXLightPatterns* Patterns = Library();
  // An index below 0 means no line is chosen, so there is no ID to apply.
  if (!Patterns || ComboBoxLightPattern->currentIndex() < 0)
    return;
  const String ID = QStringToAnsi(ComboBoxLightPattern->currentText());
  if (CheckBoxBlend->isChecked()) {
    // The typed interval is read only here, when a pattern is chosen with Blend ticked; editing
    // the field alone stores nothing. It is set before the blend is requested, so that call finds
    // the new value.
    Patterns->BlendToPatternInterval = TXFrmTools::GetEditInt(EditBlendInterval, 10000);
    Patterns->SetBlendToLightPattern(ID);
  } else {
    Patterns->ApplyPatternByID(ID);
  }
}

bool TLightPatternForm::LoadLibrary(const String& AFileName)
{
  TXLightPatterns* Patterns = Library();
  if (!Patterns)
    return false;
  // A trial read into a throwaway parser. A file that fails it returns false here, with the
  // library and the list still as they were.
  TQVRParserEx Check;
  if (!GlobalLoadDocument(AFileName, Check))
    return false;
  const bool Loaded = Patterns->LoadFromFile(AFileName);
  // Refills even when the load reports failure, so the list matches whatever the library holds
  // now. The chosen line is cleared in the process.
  FillPatterns();
  return Loaded;
}

void TLightPatternForm::ButtonLoadClick()
{
  if (Library())
    LoadLibrary(LibraryFileName());
}

void TLightPatternForm::ButtonAddClick()
{
  TXLightPatterns* Patterns = Library();
  String ID;
  if (!Patterns || !LpfAskID(*Patterns, ID))
    return;
  // The new pattern exists only in memory until Save writes the library. The refill then lists its
  // ID without applying it.
  Patterns->AddPattern()->ID = ID;
  FillPatterns();
}

void TLightPatternForm::ButtonSetCurrToPatternClick()
{
  TXLightPatterns* Patterns = Library();
  String ID;
  if (!Patterns || !LpfAskID(*Patterns, ID))
    return;
  // Only an existing pattern can take the current light; an ID that is not found changes nothing.
  // The IDs stay the same, so the list needs no refill.
  if (TXLightPattern* Pattern = Patterns->FindPatternByID(ID))
    Pattern->CaptureFromEnvironment();
}

void TLightPatternForm::ButtonSaveClick()
{
  const TXLightPatterns* Patterns = Library();
  if (!Patterns)
    return;
  const String Name = LibraryFileName();
  if (!Patterns->SaveToFile(Name))
    MessageDlg(AnsiToWide(Name + ": the file cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

// ---- the light pattern item window

TLightPatternItemForm::TLightPatternItemForm(QWidget* AParent) : TXDropDownForm(AParent)
{
  setObjectName("LightPatternItemForm");
  setWindowTitle("Light Pattern Item");
  auto* Layout = new QFormLayout(this);
  ComboBoxLightPatternID = new QComboBox(this);
  ComboBoxLightPatternID->setObjectName("ComboBoxLightPatternID");
  ComboBoxLightPatternID->setMinimumWidth(160);
  Layout->addRow("Light Pattern ID", ComboBoxLightPatternID);
  EditLightPatternFrequency = new QLineEdit(this);
  EditLightPatternFrequency->setObjectName("EditLightPatternFrequency");
  // Tracks edits of this field with a change mark, which Refill and a successful Apply clear
  // again.
  WatchChanges(EditLightPatternFrequency);
  Layout->addRow("Frequency", EditLightPatternFrequency);
  ButtonApply = LpfButton(this, "ButtonApply", "Apply");
  Layout->addRow(ButtonApply);
  connect(ButtonApply, &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  // Closes the window once its item is gone, so it does not stay up with nothing to edit.
  FItem.OnEmptied = [this] { hide(); };
}

void TLightPatternItemForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  // Leaves no line chosen, even if an item is already bound; the next Refill selects that item's
  // pattern.
  LpfFillIDs(ComboBoxLightPatternID, LpfLibrary(AProject));
}

void TLightPatternItemForm::SetLightPattern(TXLightPatternItem* AItem)
{
  FItem.Set(AItem);
  // For a null item Refill returns at once and the old text stays, which is why Unbind hides the
  // window as well.
  Refill();
}

void TLightPatternItemForm::Unbind()
{
  SetLightPattern(nullptr);
  hide();
}

void TLightPatternItemForm::Refill()
{
  const TXLightPatternItem* Item = FItem.Get();
  if (!Item)
    return;
  const TXLightPatterns* Patterns = LpfLibrary(FProject);
  {
    const QSignalBlocker Blocker(ComboBoxLightPatternID);
    ComboBoxLightPatternID->setCurrentIndex(Patterns ? Patterns->IndexOfPatternID(Item->ID) : -1);
  }
  TXFrmTools::SetControlFloat(EditLightPatternFrequency, "%0.9f", Item->Frequency);
  // Comes after the text is set, because filling the field must not count as an edit by the user.
  SetChangeMark(EditLightPatternFrequency, false);
}

void TLightPatternItemForm::ButtonApplyClick()
{
  TXLightPatternItem* Item = FItem.Get();
  if (!Item)
    return;
  // With no line chosen the item keeps its ID, so an ID that is missing from the list survives an
  // Apply that only changes the frequency.
  if (ComboBoxLightPatternID->currentIndex() >= 0)
    Item->ID = QStringToAnsi(ComboBoxLightPatternID->currentText());
  // A frequency that does not convert stops the Apply here, the ID already stored.
  TXFieldReader R(tfStopAtError);
  Item->Frequency = R.Float(EditLightPatternFrequency, "Frequency");
  SetChangeMark(EditLightPatternFrequency, false);
  // Reports the ID after both values are stored. A frequency that does not convert stops before
  // this, so the listener is not called then.
  if (OnItemText)
    OnItemText(Item, Item->ID);
}

TLightPatternForm* GetLightPatternForm() { return GetSlotWindow<TLightPatternForm>(); }
TLightPatternItemForm* GetLightPatternItemForm() { return GetSlotWindow<TLightPatternItemForm>(); }
// Reads the slot directly instead of going through GetSlotWindow, so the caller gets whatever the
// slot holds at that moment and has to allow for null.
TLightPatternItemForm* MadeLightPatternItemForm() { return WindowSlot<TLightPatternItemForm>().get(); }

void FreeLightPatternForms()
{
  FreeSlotWindow<TLightPatternItemForm>();
  FreeSlotWindow<TLightPatternForm>();
}
