/*
 * Shows the settings of one GUI root in a window of edits and writes each change straight into
 * that root. SetBaseControl is the single way in: it unbinds, blanks and disables the fields,
 * fills them from the new root, and binds that root last. FieldChanged receives the change signals
 * of the fields and does nothing while no root is bound, which is what keeps a fill from writing
 * back. The GuiEditorStates table ties each state edit to its state by index, both when filling
 * and when writing.
 */
#include "editor/shell/gui_editor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/gui/gui_root.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"

const TXGuiEditorState GuiEditorStates[22] = {
    {"CreateGUI", gsCreateGUI},
    {"DestroyGUI", gsDestroyGUI},
    {"UpdateGUI", gsUpdateGUI},
    {"OnPressGUI", gsOnPressGUI},
    {"OnUnPressGUI", gsOnUnPressGUI},
    {"OnClick", gsOnClickGUI},
    {"OnGUIHookEvent", gsOnGUIHookEvent},
    {"OnMouseEnterGUI", gsOnMouseEnterGUI},
    {"OnMouseLeaveGUI", gsOnMouseLeaveGUI},
    {"OnMouseMove", gsOnMouseMove},
    {"OnProcessSelection", gsOnProcessSelection},
    {"OnBeginSelection", gsOnBeginSelection},
    {"OnEndSelection", gsOnEndSelection},
    {"OnKeyDown", gsOnKeyDown},
    {"OnHintGUI", gsOnHintGUI},
    {"OnCmdExecute", gsOnCmdExecute},
    {"OnCmdBeforeExecute", gsOnBeforeCmdExecute},
    {"OnChange", gsOnChange},
    {"StateOnLanChange", gsOnLanChange},
    {"ProgressGUI", gsProgressGUI},
    {"ResizeGUI", gsResizeGUI},
    {"OnPressMiniMap", gsOnPressMiniMap},
};

namespace {

const char* const cGuiSettingsFilter = "cfg files|*.cfg";
// The state edit that stands in the top panel rather than on the states page.
constexpr int cGuiTopPanelState = 21;

}  // namespace

TGUIEditor* GetGUIEditor()
{
  return GetSlotWindow<TGUIEditor>();
}

void FreeGUIEditor()
{
  FreeSlotWindow<TGUIEditor>();
}

TGUIEditor::TGUIEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormGuiEditor");
  setWindowTitle("FormGuiEditor");
  setWindowFlags(Qt::Tool);
  CreateControls();
  // Once the holder reports that the root is gone, the fields are blanked and disabled, so nobody
  // types into a window that has no root behind it.
  FRoot.OnEmptied = [this] { SetBaseControl(nullptr); };
  SetBaseControl(nullptr);
}

TGUIEditor::~TGUIEditor() = default;

void TGUIEditor::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QGridLayout;
  FFileName = NamedControl(new QLineEdit(this), "EditStateMachineFileName");
  FFileName->setReadOnly(true);
  Top->addWidget(new QLabel("StateMachine FileName", this), 0, 0);
  Top->addWidget(FFileName, 0, 1, 1, 3);
  Top->addWidget(AddStayOnTopButton(this), 0, 4);
  // The label gives the object name, so row 0 becomes "EditCreateGUI".
  for (int I = 0; I < 22; ++I)
    FStates[I] = NamedControl(new QLineEdit(this), (String("Edit") + GuiEditorStates[I].Label).c_str());
  Top->addWidget(new QLabel(GuiEditorStates[cGuiTopPanelState].Label, this), 1, 0);
  Top->addWidget(FStates[cGuiTopPanelState], 1, 1, 1, 3);
  const auto Button = [this](const char* AName, const char* ACaption, std::function<void()> AClick) {
    QPushButton* B = AddWindowButton(this, AName, ACaption, std::move(AClick));
    // The buttons are collected here because SetBaseControl disables them without a root; a button
    // made without this helper would stay enabled.
    FButtons.push_back(B);
    return B;
  };
  Top->addWidget(Button("ButtonStateMachineModal", "StateMachine (Modal) ...", [this] { ButtonStateMachineClick(true); }), 2, 0);
  Top->addWidget(Button("ButtonStateMachine", "StateMachine ...", [this] { ButtonStateMachineClick(false); }), 2, 1);
  Top->addWidget(Button("ButtonMiniMap", "MiniMap ...", [this] { ButtonMiniMapClick(); }), 2, 2);
  Layout->addLayout(Top);

  auto* Pages = NamedControl(new QTabWidget(this), "PageControl");
  auto* States = new QWidget(Pages);
  auto* StateFields = new QGridLayout(States);
  for (int I = 0; I < 21; ++I) {
    // Eleven rows, then a second pair of columns: I = 10 stands in row 10, columns 0 and 1; I = 11
    // in row 0, columns 2 and 3; I = 20 in row 9. That leaves row 10 of the second pair free for
    // the progress interval below.
    StateFields->addWidget(new QLabel(GuiEditorStates[I].Label, States), I % 11, (I / 11) * 2);
    StateFields->addWidget(FStates[I], I % 11, (I / 11) * 2 + 1);
  }
  FProgressInterval = NamedControl(new QLineEdit(States), "EditProgressInterval");
  StateFields->addWidget(new QLabel("ProgressInterval", States), 10, 2);
  StateFields->addWidget(FProgressInterval, 10, 3);
  Pages->addTab(States, "GUI States");
  auto* Times = new QWidget(Pages);
  auto* TimeFields = new QFormLayout(Times);
  TimeFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  FDefaultCursor = NamedControl(new QSpinBox(Times), "SpinEditDefaultCursor");
  // A QSpinBox starts with the range 0 to 99 and would cut a cursor index outside it, which the
  // window would then show wrongly.
  FDefaultCursor->setRange(INT_MIN, INT_MAX);
  FKeyRepeatDelay = NamedControl(new QLineEdit(Times), "EditKeyRepeatDelay");
  FKeyDoubleDelay = NamedControl(new QLineEdit(Times), "EditKeyDoubleDelay");
  FHintWaitDelay = NamedControl(new QLineEdit(Times), "EditHintWaitDelay");
  TimeFields->addRow("Default Cursor", FDefaultCursor);
  TimeFields->addRow("Key Repeat Delay", FKeyRepeatDelay);
  TimeFields->addRow("Key Double Delay", FKeyDoubleDelay);
  TimeFields->addRow("Hint Wait Delay", FHintWaitDelay);
  Pages->addTab(Times, "Cursor indexes && times");
  Layout->addWidget(Pages, 1);

  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(Button("ButtonOpen", "Open ...", [this] { ButtonOpenClick(); }));
  Bottom->addWidget(Button("ButtonSave", "Save ...", [this] { ButtonSaveClick(); }));
  FProgressEnabled = NamedControl(new QCheckBox("ProgressEnabled", this), "CheckBoxProgressEnabled");
  Bottom->addWidget(FProgressEnabled);
  Bottom->addStretch(1);
  Layout->addLayout(Bottom);

  // Edit is captured by value, so each connection keeps its own control, and FieldChanged can tell
  // the fields apart by pointer.
  for (QLineEdit* Edit : FStates)
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  for (QLineEdit* Edit : {FProgressInterval, FKeyRepeatDelay, FKeyDoubleDelay, FHintWaitDelay})
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { FieldChanged(Edit); }));
  // The line edit inside the spin box is watched, so each keystroke counts, an emptied field
  // included; FieldChanged reads the number from that same line edit.
  connect(FDefaultCursor->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
          Guarded([this] { FieldChanged(FDefaultCursor); }));
  connect(FProgressEnabled, &QCheckBox::toggled, this, Guarded([this] { FieldChanged(FProgressEnabled); }));
}

void TGUIEditor::SetBaseControl(TXBaseControl* ARoot)
{
  // Unbinding comes before any field is touched: clearing the fields of a bound root would
  // otherwise risk writing empty names and default times into it.
  FRoot.Set(nullptr);
  // Every control that depends on a root is listed here, for the disabling now and the enabling at
  // the end. A new field must be added, or it keeps the previous root's value and state.
  std::vector<QWidget*> Controls(FStates, FStates + 22);
  Controls.insert(Controls.end(), {FFileName, FProgressInterval, FProgressEnabled, FDefaultCursor, FKeyRepeatDelay,
                                   FKeyDoubleDelay, FHintWaitDelay});
  Controls.insert(Controls.end(), FButtons.begin(), FButtons.end());
  for (QWidget* C : Controls) {
    if (auto* Edit = qobject_cast<QLineEdit*>(C))
      TXFrmTools::SetControlText(Edit, "");
    C->setEnabled(false);
  }
  TXFrmTools::SetControlBool(FProgressEnabled, false);
  {
    // The spin box is no QLineEdit, so the loop above only disables it. Its text is cleared here,
    // with its inner edit kept quiet, so that an unbound window shows an empty field and not a
    // number.
    const QSignalBlocker Quiet(FDefaultCursor->findChild<QLineEdit*>());
    FDefaultCursor->clear();
  }
  if (!ARoot)
    return;
  // Filled while no root is bound: nothing is written back.
  for (int I = 0; I < 22; ++I)
    TXFrmTools::SetControlText(FStates[I], ARoot->StateName(TXGuiState(GuiEditorStates[I].State)));
  TXFrmTools::SetControlText(FFileName, ARoot->StateMachineFileName());
  TXFrmTools::SetControlInt(FProgressInterval, ARoot->ProgressInterval());
  TXFrmTools::SetControlFloat(FKeyRepeatDelay, "%0.4f", ARoot->KeyRepeatDelay());
  TXFrmTools::SetControlFloat(FKeyDoubleDelay, "%0.4f", ARoot->KeyDoubleDelay());
  TXFrmTools::SetControlFloat(FHintWaitDelay, "%0.4f", ARoot->HintWaitDelay());
  TXFrmTools::SetControlBool(FProgressEnabled, ARoot->ProgressEnabled());
  {
    const QSignalBlocker Quiet(FDefaultCursor->findChild<QLineEdit*>());
    FDefaultCursor->setValue(ARoot->DefaultCursorIndex());
  }
  for (QWidget* C : Controls)
    C->setEnabled(true);
  // Binding is the last step; from here on FieldChanged writes into the root.
  FRoot.Set(ARoot);
}

void TGUIEditor::FieldChanged(QWidget* AControl)
{
  TXBaseControl* R = FRoot.Get();
  if (!R)
    return;
  for (int I = 0; I < 22; ++I)
    if (AControl == FStates[I]) {
      // The name is trimmed for the root only; the edit keeps the blanks as typed. An emptied edit
      // sets an empty state name.
      R->SetStateName(TXGuiState(GuiEditorStates[I].State), Trim(QStringToAnsi(FStates[I]->text())));
      return;
    }
  // Text that is no number writes the fallback given here while the field keeps what was typed: an
  // emptied interval sets 0, an emptied repeat delay 0.2. Half-typed numbers reach the root as
  // well, so typing 150 sets 1, then 15, then 150.
  if (AControl == FProgressInterval)
    R->SetProgressInterval(TXFrmTools::GetEditInt(FProgressInterval, 0));
  else if (AControl == FDefaultCursor)
    R->SetDefaultCursorIndex(TXFrmTools::GetEditInt(FDefaultCursor->findChild<QLineEdit*>(), 1));
  else if (AControl == FKeyRepeatDelay)
    R->SetKeyRepeatDelay(TXFrmTools::GetEditFloat(FKeyRepeatDelay, 0.2f));
  else if (AControl == FKeyDoubleDelay)
    R->SetKeyDoubleDelay(TXFrmTools::GetEditFloat(FKeyDoubleDelay, 0.5f));
  else if (AControl == FHintWaitDelay)
    R->SetHintWaitDelay(TXFrmTools::GetEditFloat(FHintWaitDelay, 1.0f));
  else if (AControl == FProgressEnabled)
    R->SetProgressEnabled(FProgressEnabled->isChecked());
}

void TGUIEditor::ButtonOpenClick()
{
  TXBaseControl* R = FRoot.Get();
  String Name;
  // Without a root the dialog does not even open; a cancelled dialog and an empty name both end
  // the command.
  if (!R || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name, cGuiSettingsFilter, "cfg") || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // The root passes over a file that does not read: the person is told instead.
  TQVRParserEx Document;
  if (!FileStreamExists(Name))
    throw Exception(Name + ": no such GUI settings file");
  // The file is parsed into a scratch document first, and one without a first section is refused
  // too. The root is not touched until both checks have passed.
  if (!Document.LoadFromFile(Name) || !Document.Section(0))
    throw Exception(Name + ": not a GUI settings file");
  R->LoadSettingsFromFile(Name);
  // Loading changed the root behind the fields, so the same root is bound again to refill them.
  SetBaseControl(R);
}

void TGUIEditor::ButtonSaveClick()
{
  TXBaseControl* R = FRoot.Get();
  String Name;
  if (!R || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name, cGuiSettingsFilter, "cfg") || Name.empty())
    return;
  const TPersonsFileScope Persons;
  R->SaveSettingsToFile(Name);
}

void TGUIEditor::ButtonStateMachineClick(bool AModal)
{
  TXBaseControl* R = FRoot.Get();
  if (!R)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  // The script editor gets the machine before it is shown, by either way. Modally this call
  // returns when the editor closes; as a tool window both stay open side by side.
  Editor->SetStateMachine(R->StateMachine());
  if (AModal)
    Editor->ShowModal();
  else
    ShowToolWindow(*Editor);
}

void TGUIEditor::ButtonMiniMapClick()
{
  if (!FRoot || !MainForm)
    return;
  // The mini-map editor comes with the map tools; its row binds it to the GUI's mini-map.
  QWidget* Editor = GetToolWindow(*MainForm, "TMiniMapEditor");
  const TXToolWindowRow* Row = FindToolWindow("TMiniMapEditor");
  // The window and its table row are looked up separately and both are needed; if either is
  // absent, the status line says so and nothing opens.
  if (!Editor || !Row) {
    MainForm->ShowStatusMessage("Not available yet: TMiniMapEditor");
    return;
  }
  // A row may have no Open step. When it has one, it must run before the modal show, which returns
  // only after the window closes.
  if (Row->Open)
    Row->Open(*MainForm, *Editor);
  ShowToolWindowModal(*Editor);
}
