/*
 * Builds and runs four tool windows that edit the render tree's selection, arrow and stretch
 * brushes and their lines. A window is bound to one object: binding fills the controls, and each
 * control's signal handler writes its value straight into that object, so there is no OK or Cancel
 * step. Tables pair the arrow and stretch edits with brush fields, and the row index ties an edit
 * to its entry. The stretch window opens the shared arrow window, and both open the shared line
 * window, binding the object before the modal call. Settings files pass through common save and
 * load helpers, and a successful load refills the controls.
 */
#include "editor/map/brush_forms.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/players/stretch_brush.h"
#include "game/project/scene/brushes.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// ---- shared controls ----

QToolButton* BrushSpeedButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  // The parent owns the button under Qt's object tree, so the callers keep plain pointers and do
  // not delete them.
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setText(ACaption);
  return Button;
}

QToolButton* StayOnTopButton(QWidget* AParent)
{
  QToolButton* Button = BrushSpeedButton(AParent, "SpeedButtonStayOnTop", "#");
  Button->setToolTip("Stay on top");
  // Checkable, so the button holds the on or off state itself and the click handler reads it with
  // isChecked().
  Button->setCheckable(true);
  return Button;
}

QLineEdit* BrushEdit(QWidget* AParent, const char* AName)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  return Edit;
}

QCheckBox* BrushCheck(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

QPushButton* BrushButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a dialog Qt lets Enter press an auto-default button; with this off, Enter typed in one of
  // the number or name edits does not open a setup window.
  Button->setAutoDefault(false);
  return Button;
}

// The window stays on top while the button is down; a shown window shows again with the new flag.
void ApplyStayOnTop(QWidget& AWindow, bool AOnTop)
{
  // Changing a window flag makes Qt hide the window, so visibility is read before the change. Read
  // afterwards it would be false, and the window would vanish when the user clicks the button.
  const bool Shown = AWindow.isVisible();
  AWindow.setWindowFlag(Qt::WindowStaysOnTopHint, AOnTop);
  if (Shown)
    AWindow.show();
}

void BrushFormFlags(QWidget& AWindow)
{
  // This replaces the whole flag set instead of adding to it, so it belongs in the constructor,
  // before ApplyStayOnTop; a later call would drop the stay-on-top flag.
  AWindow.setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

// The name chosen in the brush windows' file dialogs (no filter, no extension); empty when cancelled.
String ChooseBrushFile(TFileDialogKind AKind)
{
  // The dialog writes the chosen name into this variable, which counts only when the call returns
  // true.
  String Name;
  return Dialogs().FileDialog(AKind, AKind == TPlatformUIHooks::fdkSave ? u"Save" : u"Load", Name) ? Name : String();
}

// Reads the first section of a brush settings file into ALoad; a file that does not read is shown
// as an error and ALoad does not run.
bool LoadBrushFile(const String& AFileName, const std::function<void(const TQVRParserStruct*)>& ALoad)
{
  // Lives until the function returns, so the existence check, the parse and ALoad all run inside
  // this scope.
  const TPersonsFileScope Persons;
  String Error;
  TQVRParserEx Document;
  if (!FileStreamExists(AFileName))
    Error = AFileName + ": no such file";
  else if (!Document.LoadFromFile(AFileName))
    Error = Document.ErrorLine() >= 0 ? Format("%s: not a brush settings file (line %d)", AFileName, Document.ErrorLine() + 1)
                                      : AFileName + ": not a brush settings file";
  else if (!Document.Section(0))
    Error = AFileName + ": holds no brush settings";
  if (!Error.empty()) {
    MessageDlg(Utf8ToWide(Error), mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  // The section comes from the local Document, which ends with this function, so ALoad has to take
  // what it needs before it returns and must not keep the pointer.
  ALoad(Document.Section(0));
  return true;
}

void SaveBrushFile(const String& AFileName, const std::function<bool(const String&)>& ASave)
{
  // Covers the whole write, as the same scope covers the read in LoadBrushFile. ASave reports
  // failure by returning false, and that result is what brings up the error message.
  const TPersonsFileScope Persons;
  if (!ASave(AFileName))
    MessageDlg(Utf8ToWide(AFileName + " cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

// "Save": the brush's settings into the file chosen; nothing without a brush or a name.
template <class TBrush>
void SaveBrushSettingsAs(TBrush* ABrush)
{
  // Without a brush the dialog does not open at all; the empty name then stands for both cases, no
  // brush and a cancelled dialog.
  const String Name = ABrush ? ChooseBrushFile(TPlatformUIHooks::fdkSave) : String();
  if (!Name.empty())
    SaveBrushFile(Name, [ABrush](const String& AName) { return ABrush->SaveToFile(AName); });
}

// "Load": the file chosen read into the brush by ALoad; true when it was.
template <class TBrush>
bool LoadBrushSettingsFrom(TBrush* ABrush, const std::function<void(TBrush*, const TQVRParserStruct*)>& ALoad)
{
  // An empty name ends the call at the && below, so a cancelled dialog returns false without an
  // error message. The callers refill their controls only on true, which leaves the shown values
  // alone after a cancel or a failed read.
  const String Name = ABrush ? ChooseBrushFile(TPlatformUIHooks::fdkOpen) : String();
  return !Name.empty() && LoadBrushFile(Name, [&](const TQVRParserStruct* S) { ALoad(ABrush, S); });
}

// The top row of the arrow and stretch windows: "Save", "Load" and the stay-on-top button.
QHBoxLayout* BrushFileRow(QWidget* AWindow, QToolButton*& ASave, QToolButton*& ALoad, QToolButton*& AStayOnTop)
{
  // The row is made without a parent; the caller must add it to a layout, which then takes
  // ownership. The three buttons go back through the reference parameters because the windows keep
  // them as members and connect them later.
  auto* Row = new QHBoxLayout;
  ASave = BrushSpeedButton(AWindow, "SpeedButtonSaveToFile", "Save");
  ALoad = BrushSpeedButton(AWindow, "SpeedButtonLoadFromFile", "Load");
  AStayOnTop = StayOnTopButton(AWindow);
  Row->addWidget(ASave);
  Row->addWidget(ALoad);
  Row->addStretch(1);
  Row->addWidget(AStayOnTop);
  return Row;
}

void EnableControls(const std::vector<QWidget*>& AControls, bool AEnabled)
{
  // Takes plain widgets, so labels can sit in the list beside the edits and grey out together with
  // them.
  for (QWidget* Control : AControls)
    Control->setEnabled(AEnabled);
}

void ShowNumber(QLineEdit* AEdit, Single AValue)
{
  // Three decimals are shown, so 0.05 appears as 0.050 and 0.12345 as 0.123. The brush keeps the
  // finer value until the user changes the text; from then on the typed text counts.
  TXFrmTools::SetEditFloat(AEdit, "%0.3f", AValue);
}

// ---- the arrow window's table ----

struct TArrowNumberRow
{
  const char* Name;
  const char* Label;
  // A pointer to member lets one loop and one handler serve every row; it works here because these
  // settings are plain fields of the brush.
  Single TXArrowBrush::*Field;
  Single Default;                  // what a text that is not a number gives
};
// The position of a row is also the index of its edit in NumberEdits and the argument of
// NumberEditChange. Rows may be added or moved here without touching those loops, but code that
// picks an edit by index has to follow.
const TArrowNumberRow ArrowNumberRows[] = {
    {"EditArrowWidth", "Arrow Width", &TXArrowBrush::ArrowWidth, 0.1f},
    {"EditArrowHeight", "Arrow Height", &TXArrowBrush::ArrowHeight, 0.3f},
    {"EditArrowThickBase", "Arrow Thick Base", &TXArrowBrush::ArrowThickBase, 0.05f},
    {"EditArrowThickMiddle", "Arrow Thick Middle", &TXArrowBrush::ArrowThickMiddle, 0.05f},
    {"EditArrowThickTop", "Arrow Thick Top", &TXArrowBrush::ArrowThickTop, 0.05f},
    {"EditArrowOffsetBase", "Arrow Offset Base", &TXArrowBrush::ArrowOffsetBase, 0.05f},
    {"EditArrowOffsetTop", "Arrow Offset Top", &TXArrowBrush::ArrowOffsetTop, 0.05f},
    {"EditArrowMaterialWidth", "Arrow Material Width", &TXArrowBrush::ArrowMaterialWidth, 0.05f},
};

// ---- the stretch window's tables ----

struct TStretchNumberRow
{
  const char* Name;
  const char* Label;
  // Functions instead of a pointer to member, because the fade time is reached through methods
  // while the other rows are plain fields. The lambdas capture nothing, which is what allows them
  // to convert to function pointers.
  Single (*Get)(const TXStretchBrush& ABrush);
  void (*Set)(TXStretchBrush& ABrush, Single AValue);
  // Given to GetEditFloat as the value for a text that is not a number, so a half-typed entry
  // writes this into the brush for the moment.
  Single Default;
};
const TStretchNumberRow StretchNumberRows[] = {
    {"EditArrowOffset", "Arrow offset", [](const TXStretchBrush& B) { return B.ArrowOffset; },
     [](TXStretchBrush& B, Single V) { B.ArrowOffset = V; }, 1.0f},
    {"EditArrowLength", "Arrow length", [](const TXStretchBrush& B) { return B.ArrowLength; },
     [](TXStretchBrush& B, Single V) { B.ArrowLength = V; }, 1.0f},
    {"EditTargetArrowOffset", "Target Arrow offset", [](const TXStretchBrush& B) { return B.TargetArrowOffset; },
     [](TXStretchBrush& B, Single V) { B.TargetArrowOffset = V; }, 1.0f},
    {"EditTargetArrowLength", "Target Arrow length", [](const TXStretchBrush& B) { return B.TargetArrowLength; },
     [](TXStretchBrush& B, Single V) { B.TargetArrowLength = V; }, 1.0f},
    {"EditTargetArrowMinAngle", "Target Arrow min angle", [](const TXStretchBrush& B) { return B.MinTargetAngle; },
     [](TXStretchBrush& B, Single V) { B.MinTargetAngle = V; }, 0.0f},
    {"EditArrowTestWidth", "Arrow test width", [](const TXStretchBrush& B) { return B.ArrowTestWidth; },
     [](TXStretchBrush& B, Single V) { B.ArrowTestWidth = V; }, 0.0f},
    {"EditArrowTestHeight", "Arrow test height", [](const TXStretchBrush& B) { return B.ArrowTestHeight; },
     [](TXStretchBrush& B, Single V) { B.ArrowTestHeight = V; }, 0.0f},
    // The brush keeps a negative time as 0, and 0 ends a running fade.
    {"EditFadeTime", "Fade Time", [](const TXStretchBrush& B) { return B.FadeTime(); },
     [](TXStretchBrush& B, Single V) { B.SetFadeTime(V); }, 0.0f},
};

// The text counterpart of TStretchNumberRow. It has no default, since any text is accepted as a
// name, the empty one included.
struct TStretchNameRow
{
  const char* Name;
  const char* Label;
  String (*Get)(const TXStretchBrush& ABrush);
  void (*Set)(TXStretchBrush& ABrush, const String& AText);
};
// Trimming happens on the way into the brush only: after typing a name with a space behind it, the
// edit still shows the space until the next fill puts the stored name back.
const TStretchNameRow StretchNameRows[] = {
    {"EditDefMatName", "Def Material Name", [](const TXStretchBrush& B) { return B.MatDefName; },
     [](TXStretchBrush& B, const String& T) { B.MatDefName = Trim(T); }},
    {"EditArrowMoveMatName", "Arrow move MatName", [](const TXStretchBrush& B) { return B.StretchArrMoveName; },
     [](TXStretchBrush& B, const String& T) { B.StretchArrMoveName = Trim(T); }},
    {"EditArrowAttackMatName", "Arrow attack MatName", [](const TXStretchBrush& B) { return B.StretchArrAttackName; },
     [](TXStretchBrush& B, const String& T) { B.StretchArrAttackName = Trim(T); }},
    // Untrimmed: the brush looks the material up by the name as typed.
    {"EditMatUnitPosName", "Unit Pos Material Name", [](const TXStretchBrush& B) { return B.MatUnitPosName(); },
     [](TXStretchBrush& B, const String& T) { B.SetMatUnitPosName(T); }},
};

}  // namespace

Word LinePatternFromText(const String& AText)
{
  // Parsed into a wide integer first, so the range is checked before narrowing to Word: 65536
  // would otherwise wrap to 0. Thus " 255 " gives 255, while "-1", "70000" and "abc" each give
  // 65535.
  Integer Value = 0;
  return TryStrToInt(Trim(AText), Value) && Value >= 0 && Value <= 0xFFFF ? Word(Value) : Word(0xFFFF);
}

// ---- the line parameters window ----

TLineParametersForm::TLineParametersForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("LineParametersForm");
  setWindowTitle("LineParameters");
  BrushFormFlags(*this);
  CreateControls();
  // When the line goes away the controls are only disabled; they keep showing its last values
  // until another line is bound. CreateControls must have run before this, because
  // EnableLineControls walks the list it fills.
  FLine.OnEmptied = [this] { EnableLineControls(false); };
  EnableLineControls(false);
}

TLineParametersForm::~TLineParametersForm() = default;

void TLineParametersForm::CreateControls()
{
  // Kept in a member so that a derived window can append its own rows below the colour editor
  // through FormLayout().
  FLayout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  SpeedButtonStayOnTop = StayOnTopButton(this);
  Top->addStretch(1);
  Top->addWidget(SpeedButtonStayOnTop);
  FLayout->addLayout(Top);
  auto* Rows = new QFormLayout;
  CheckBoxVisible = BrushCheck(this, "CheckBoxVisible", "Visible");
  CheckBoxAntiAliased = BrushCheck(this, "CheckBoxAntiAliased", "AntiAliased");
  EditLinePattern = BrushEdit(this, "EditLinePattern");
  EditLineWidth = BrushEdit(this, "EditLineWidth");
  Rows->addRow(CheckBoxVisible);
  Rows->addRow(CheckBoxAntiAliased);
  Rows->addRow("Line Pattern", EditLinePattern);
  Rows->addRow("Line Width", EditLineWidth);
  FLayout->addLayout(Rows);
  RColorEditorLineColor = new TRColorEditor(this);
  RColorEditorLineColor->setObjectName("RColorEditorLineColor");
  RColorEditorLineColor->OnChange = [this](TRColorEditor*) { GuardedCall([this] { RColorEditorLineColorOnChange(); }); };
  FLayout->addWidget(RColorEditorLineColor);
  // The stay-on-top button is left out on purpose of this list, since it acts on the window and
  // must work without a line.
  FLineControls = {CheckBoxVisible, CheckBoxAntiAliased, EditLinePattern, EditLineWidth, RColorEditorLineColor};
  // Check boxes are connected through clicked, which Qt emits for a user's click but not for
  // setChecked. The edits use textChanged, which also fires for a text set by code and for every
  // keystroke: typing 12 writes 1 and then 12 into the line.
  connect(SpeedButtonStayOnTop, &QToolButton::clicked, this, Guarded([this] { SpeedButtonStayOnTopClick(); }));
  connect(CheckBoxVisible, &QCheckBox::clicked, this, Guarded([this] { CheckBoxVisibleClick(); }));
  connect(CheckBoxAntiAliased, &QCheckBox::clicked, this, Guarded([this] { CheckBoxAntiAliasedClick(); }));
  connect(EditLinePattern, &QLineEdit::textChanged, this, Guarded([this] { EditLinePatternChange(); }));
  connect(EditLineWidth, &QLineEdit::textChanged, this, Guarded([this] { EditLineWidthChange(); }));
}

void TLineParametersForm::EnableLineControls(bool AEnabled)
{
  for (QWidget* Control : FLineControls)
    Control->setEnabled(AEnabled);
}

void TLineParametersForm::SetLine(TQVRLineBase* ALine)
{
  if (!ALine)
    return;
  // The binding is set first because FillControls takes its line from FLine, not from a parameter.
  FLine.Set(ALine);
  FillControls();
}

void TLineParametersForm::ResetLine()
{
  // The way to unbind, as SetLine ignores nullptr. The controls are disabled here as well, without
  // counting on the binding's own OnEmptied for it.
  FLine.Reset();
  EnableLineControls(false);
}

void TLineParametersForm::FillControls()
{
  TQVRLineBase* L = FLine.Get();
  // Runs before the early return, so calling this without a line still leaves the controls
  // disabled.
  EnableLineControls(L != nullptr);
  if (!L)
    return;
  TXFrmTools::SetControlBool(CheckBoxVisible, L->Visible());
  TXFrmTools::SetControlBool(CheckBoxAntiAliased, L->AntiAliased());
  TXFrmTools::SetControlInt(EditLinePattern, L->LinePattern());
  // Shown through FloatToStr, not with the three fixed decimals of ShowNumber.
  TXFrmTools::SetControlText(EditLineWidth, FloatToStr(L->LineWidth()));
  // The frame reports every colour it is given: its change event is off while it shows the line's.
  auto Change = std::move(RColorEditorLineColor->OnChange);
  // A moved-from function object is not guaranteed to be empty, so the event is cleared explicitly
  // before SetColor runs. The handler goes back afterwards; without that the user's later colour
  // changes would not reach the line.
  RColorEditorLineColor->OnChange = nullptr;
  RColorEditorLineColor->SetColor(L->LineColor()->Color());
  RColorEditorLineColor->OnChange = std::move(Change);
}

void TLineParametersForm::CheckBoxVisibleClick()
{
  if (TQVRLineBase* L = FLine.Get())
    L->SetVisible(CheckBoxVisible->isChecked());
}

void TLineParametersForm::CheckBoxAntiAliasedClick()
{
  if (TQVRLineBase* L = FLine.Get())
    L->SetAntiAliased(CheckBoxAntiAliased->isChecked());
}

void TLineParametersForm::EditLinePatternChange()
{
  // A text that is no valid pattern gives the solid one, so the line may turn solid for a moment
  // while a number is being retyped.
  if (TQVRLineBase* L = FLine.Get())
    L->SetLinePattern(LinePatternFromText(QStringToAnsi(EditLinePattern->text())));
}

void TLineParametersForm::EditLineWidthChange()
{
  // A text that is not a number counts as width 1.
  if (TQVRLineBase* L = FLine.Get())
    L->SetLineWidth(TXFrmTools::GetEditFloat(EditLineWidth, 1.0f));
}

void TLineParametersForm::RColorEditorLineColorOnChange()
{
  // Writes into the line's own colour object, the same one FillControls reads from.
  if (TQVRLineBase* L = FLine.Get())
    L->LineColor()->SetColor(RColorEditorLineColor->GetColor());
}

void TLineParametersForm::SpeedButtonStayOnTopClick()
{
  ApplyStayOnTop(*this, SpeedButtonStayOnTop->isChecked());
}

// ---- the selection brush window ----

TSelectionBrushForm::TSelectionBrushForm(QWidget* AParent) : TLineParametersForm(AParent)
{
  // The base constructor has already built the line controls and set its own name and title; these
  // two lines replace them.
  setObjectName("SelectionBrushForm");
  setWindowTitle("SelectionBrushForm");
  auto* Rows = new QFormLayout;
  EditLineStep = BrushEdit(this, "EditLineStep");
  Rows->addRow("Line Step", EditLineStep);
  FormLayout()->addLayout(Rows);
  auto* Files = new QHBoxLayout;
  SpeedButtonSaveToFile = BrushSpeedButton(this, "SpeedButtonSaveToFile", "Save");
  SpeedButtonLoadFromFile = BrushSpeedButton(this, "SpeedButtonLoadFromFile", "Load");
  Files->addWidget(SpeedButtonSaveToFile);
  Files->addWidget(SpeedButtonLoadFromFile);
  Files->addStretch(1);
  FormLayout()->addLayout(Files);
  connect(EditLineStep, &QLineEdit::textChanged, this, Guarded([this] { EditLineStepChange(); }));
  connect(SpeedButtonSaveToFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonSaveToFileClick(); }));
  connect(SpeedButtonLoadFromFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonLoadFromFileClick(); }));
  // ShowBrush handles both states, so one function serves as the callback for a brush that went,
  // as the first display and as the refresh after a load.
  FBrush.OnEmptied = [this] { ShowBrush(); };
  ShowBrush();
}

TSelectionBrushForm::~TSelectionBrushForm() = default;

void TSelectionBrushForm::ShowBrush()
{
  TXSelectionBrush* B = FBrush.Get();
  // The casts give the list one element type, since an edit and two tool buttons have no common
  // pointer type to deduce. Only the brush's own controls are switched here; the line controls
  // follow through SetLine or ResetLine.
  for (QWidget* Control : {static_cast<QWidget*>(EditLineStep), static_cast<QWidget*>(SpeedButtonSaveToFile),
                           static_cast<QWidget*>(SpeedButtonLoadFromFile)})
    Control->setEnabled(B != nullptr);
  if (!B) {
    // Two bindings live in this window, the brush here and its line in the base class. Without a
    // brush the line is dropped too, so the inherited controls cannot go on editing it.
    ResetLine();
    // Should this change of text reach EditLineStepChange, it finds no brush and writes nothing.
    TXFrmTools::SetControlText(EditLineStep, "");
    return;
  }
  SetLine(B->Lines());
  // Four decimals, one more than ShowNumber gives: a step of 0.0125 would lose its last digit with
  // three.
  TXFrmTools::SetEditFloat(EditLineStep, "%0.4f", B->LineStep());
}

void TSelectionBrushForm::SetSelectionBrush(TXSelectionBrush* ABrush)
{
  FBrush.Set(ABrush);
  ShowBrush();
}

void TSelectionBrushForm::EditLineStepChange()
{
  // A text that is not a number sets a step of 1.
  if (TXSelectionBrush* B = FBrush.Get())
    B->SetLineStep(TXFrmTools::GetEditFloat(EditLineStep, 1.0f));
}

void TSelectionBrushForm::SpeedButtonSaveToFileClick()
{
  SaveBrushSettingsAs(FBrush.Get());
}

void TSelectionBrushForm::SpeedButtonLoadFromFileClick()
{
  // The template argument is spelled out in the call below because a lambda is not a
  // std::function, so the brush type could not be deduced from it.
  const auto Read = [](TXSelectionBrush* B, const TQVRParserStruct* S) { B->LoadFromParser(S); };
  if (LoadBrushSettingsFrom<TXSelectionBrush>(FBrush.Get(), Read))
    ShowBrush();
}

// ---- the arrow brush window ----

TFormArrowBrush::TFormArrowBrush(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormArrowBrush");
  setWindowTitle("FormArrowBrush");
  BrushFormFlags(*this);
  CreateControls();
  // ClearControls is both the callback for a brush that went and the starting state: it empties
  // and disables the controls until a brush is bound.
  FBrush.OnEmptied = [this] { ClearControls(); };
  ClearControls();
}

TFormArrowBrush::~TFormArrowBrush() = default;

void TFormArrowBrush::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(BrushFileRow(this, SpeedButtonSaveToFile, SpeedButtonLoadFromFile, SpeedButtonStayOnTop));
  auto* Rows = new QFormLayout;
  for (size_t I = 0; I < std::size(ArrowNumberRows); ++I) {
    QLineEdit* Edit = BrushEdit(this, ArrowNumberRows[I].Name);
    // Only the number edits get the filter that turns a comma into a point; in the material name a
    // comma stays a comma.
    Edit->installEventFilter(this);
    auto* Label = new QLabel(ArrowNumberRows[I].Label, this);
    Rows->addRow(Label, Edit);
    NumberEdits.push_back(Edit);
    FControls.push_back(Label);
    // The row index is captured by value, since the loop variable is gone by the time the signal
    // fires.
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, I] { NumberEditChange(Integer(I)); }));
  }
  CheckBoxArrowProcedural = BrushCheck(this, "CheckBoxArrowProcedural", "Use Procedural arrow");
  EditArrowMaterialName = BrushEdit(this, "EditArrowMaterialName");
  auto* MaterialLabel = new QLabel("Arrow Material Name", this);
  ButtonLineOption = BrushButton(this, "ButtonLineOption", "Line Option");
  Rows->addRow(CheckBoxArrowProcedural);
  Rows->addRow(MaterialLabel, EditArrowMaterialName);
  Rows->addRow(ButtonLineOption);
  Layout->addLayout(Rows);
  // The labels were added in the loop, so they grey out with their edits. The stay-on-top button
  // stays out of the list and keeps working without a brush.
  FControls.insert(FControls.end(), NumberEdits.begin(), NumberEdits.end());
  FControls.insert(FControls.end(), {CheckBoxArrowProcedural, EditArrowMaterialName, MaterialLabel, ButtonLineOption,
                                     SpeedButtonSaveToFile, SpeedButtonLoadFromFile});
  connect(SpeedButtonStayOnTop, &QToolButton::clicked, this, Guarded([this] { SpeedButtonStayOnTopClick(); }));
  connect(CheckBoxArrowProcedural, &QCheckBox::clicked, this, Guarded([this] { CheckBoxArrowProceduralClick(); }));
  connect(EditArrowMaterialName, &QLineEdit::textChanged, this, Guarded([this] { EditArrowMaterialNameChange(); }));
  connect(ButtonLineOption, &QPushButton::clicked, this, Guarded([this] { ButtonLineOptionClick(); }));
  connect(SpeedButtonSaveToFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonSaveToFileClick(); }));
  connect(SpeedButtonLoadFromFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonLoadFromFileClick(); }));
}

void TFormArrowBrush::SetArrowBrush(TXArrowBrush* ABrush)
{
  FBrush.Set(ABrush);
  if (ABrush)
    FillControls();
  else
    ClearControls();
}

void TFormArrowBrush::FillControls()
{
  TXArrowBrush* B = FBrush.Get();
  if (!B)
    return;
  // Setting a text by code fires textChanged too. With the flag up the handlers return at once;
  // otherwise the rounded text would be written back, and a stored 0.12345 would become 0.123
  // merely by being shown.
  FFilling = true;
  EnableControls(FControls, true);
  for (size_t I = 0; I < NumberEdits.size(); ++I)
    ShowNumber(NumberEdits[I], B->*ArrowNumberRows[I].Field);
  TXFrmTools::SetControlBool(CheckBoxArrowProcedural, B->Procedural());
  TXFrmTools::SetControlText(EditArrowMaterialName, B->MaterialName());
  FFilling = false;
}

void TFormArrowBrush::ClearControls()
{
  // Keeps the placeholder texts below from being taken for input, even if this is called while a
  // brush is still bound.
  FFilling = true;
  EnableControls(FControls, false);
  for (QLineEdit* Edit : NumberEdits)
    TXFrmTools::SetControlText(Edit, "0.0");
  TXFrmTools::SetControlBool(CheckBoxArrowProcedural, false);
  TXFrmTools::SetControlText(EditArrowMaterialName, "");
  FFilling = false;
}

void TFormArrowBrush::NumberEditChange(Integer ARow)
{
  TXArrowBrush* B = FBrush.Get();
  // The handler is public, so the row is checked against the edits before it indexes the table.
  if (!B || FFilling || ARow < 0 || ARow >= Integer(NumberEdits.size()))
    return;
  const TArrowNumberRow& Row = ArrowNumberRows[ARow];
  // The member access binds tighter than ->*, so this assigns to the brush field named by the row.
  // In row 1, "0.5" sets ArrowHeight to 0.5, and "abc" sets it to that row's default of 0.3.
  B->*Row.Field = TXFrmTools::GetEditFloat(NumberEdits[size_t(ARow)], Row.Default);
}

void TFormArrowBrush::CheckBoxArrowProceduralClick()
{
  if (TXArrowBrush* B = FBrush.Get(); B && !FFilling)
    B->SetProcedural(CheckBoxArrowProcedural->isChecked());
}

void TFormArrowBrush::EditArrowMaterialNameChange()
{
  // The name goes to the brush as typed, untrimmed, at each change of the text.
  if (TXArrowBrush* B = FBrush.Get(); B && !FFilling)
    B->SetMaterialName(QStringToAnsi(EditArrowMaterialName->text()));
}

void TFormArrowBrush::ButtonLineOptionClick()
{
  TXArrowBrush* B = FBrush.Get();
  if (!B)
    return;
  // The line window is shared with the stretch window, so SetLine replaces whatever it was bound
  // to. It has to come before ShowModal, which returns only when the window closes. Edits reach
  // the line at once, and closing the window takes nothing back.
  TLineParametersForm* Line = GetLineParametersForm();
  Line->SetLine(B->LineStyle());
  Line->ShowModal();
}

void TFormArrowBrush::SpeedButtonSaveToFileClick()
{
  SaveBrushSettingsAs(FBrush.Get());
}

void TFormArrowBrush::SpeedButtonLoadFromFileClick()
{
  const auto Read = [](TXArrowBrush* B, const TQVRParserStruct* S) { B->LoadFromParser(S); };
  // The read changed the brush behind the controls, so they are filled again; otherwise they would
  // show the old values.
  if (LoadBrushSettingsFrom<TXArrowBrush>(FBrush.Get(), Read))
    FillControls();
}

void TFormArrowBrush::SpeedButtonStayOnTopClick()
{
  ApplyStayOnTop(*this, SpeedButtonStayOnTop->isChecked());
}

bool TFormArrowBrush::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // Either key enters the decimal point the numbers are read with.
  if (AEvent->type() == QEvent::KeyPress) {
    // The cast relies on the event type tested just above.
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    auto* Edit = qobject_cast<QLineEdit*>(AWatched);
    // With Ctrl or Alt held the key passes through, so shortcuts still work.
    if (Edit && (Key->text() == "," || Key->text() == ".") && !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // insert() replaces a selection as normal typing does and fires textChanged, so the brush is
      // updated as usual. Typing "0,5" therefore enters 0.5. Returning true then swallows the key,
      // or the character would be entered twice. Pasted text does not come this way and keeps its
      // commas.
      Edit->insert(".");
      return true;
    }
  }
  return TForm::eventFilter(AWatched, AEvent);
}

// ---- the stretch brush window ----

TFormStretchBrush::TFormStretchBrush(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormStretchBrush");
  setWindowTitle("FormStretchBrush");
  BrushFormFlags(*this);
  CreateControls();
  FBrush.OnEmptied = [this] { ClearControls(); };
  ClearControls();
}

TFormStretchBrush::~TFormStretchBrush() = default;

void TFormStretchBrush::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(BrushFileRow(this, SpeedButtonSaveToFile, SpeedButtonLoadFromFile, SpeedButtonStayOnTop));
  auto* Rows = new QFormLayout;
  CheckBoxBrushBorder = BrushCheck(this, "CheckBoxBrushBorder", "Draw brush border");
  ButtonLineOption = BrushButton(this, "ButtonLineOption", "Line Option");
  Rows->addRow(CheckBoxBrushBorder);
  Rows->addRow(ButtonLineOption);
  for (size_t I = 0; I < std::size(StretchNumberRows); ++I) {
    QLineEdit* Edit = BrushEdit(this, StretchNumberRows[I].Name);
    auto* Label = new QLabel(StretchNumberRows[I].Label, this);
    Rows->addRow(Label, Edit);
    NumberEdits.push_back(Edit);
    FControls.push_back(Label);
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, I] { NumberEditChange(Integer(I)); }));
  }
  // The same scheme as above with its own table and its own index range, hence a separate list and
  // handler for the names.
  for (size_t I = 0; I < std::size(StretchNameRows); ++I) {
    QLineEdit* Edit = BrushEdit(this, StretchNameRows[I].Name);
    auto* Label = new QLabel(StretchNameRows[I].Label, this);
    Rows->addRow(Label, Edit);
    NameEdits.push_back(Edit);
    FControls.push_back(Label);
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, I] { NameEditChange(Integer(I)); }));
  }
  CheckBoxArrowDraw = BrushCheck(this, "CheckBoxArrowDraw", "Draw arrow");
  ButtonBrushArrowSetup = BrushButton(this, "ButtonBrushArrowSetup", "Brush Arrow Setup");
  ButtonTargetArrowSetup = BrushButton(this, "ButtonTargetArrowSetup", "Target Arrow Setup");
  Rows->addRow(CheckBoxArrowDraw);
  Rows->addRow(ButtonBrushArrowSetup);
  Rows->addRow(ButtonTargetArrowSetup);
  Layout->addLayout(Rows);
  FControls.insert(FControls.end(), NumberEdits.begin(), NumberEdits.end());
  FControls.insert(FControls.end(), NameEdits.begin(), NameEdits.end());
  FControls.insert(FControls.end(), {CheckBoxBrushBorder, ButtonLineOption, CheckBoxArrowDraw, ButtonBrushArrowSetup,
                                     ButtonTargetArrowSetup, SpeedButtonSaveToFile, SpeedButtonLoadFromFile});
  connect(SpeedButtonStayOnTop, &QToolButton::clicked, this, Guarded([this] { SpeedButtonStayOnTopClick(); }));
  connect(CheckBoxBrushBorder, &QCheckBox::clicked, this, Guarded([this] { CheckBoxBrushBorderClick(); }));
  connect(CheckBoxArrowDraw, &QCheckBox::clicked, this, Guarded([this] { CheckBoxArrowDrawClick(); }));
  connect(ButtonLineOption, &QPushButton::clicked, this, Guarded([this] { ButtonLineOptionClick(); }));
  connect(ButtonBrushArrowSetup, &QPushButton::clicked, this, Guarded([this] { ButtonBrushArrowSetupClick(); }));
  connect(ButtonTargetArrowSetup, &QPushButton::clicked, this, Guarded([this] { ButtonTargetArrowSetupClick(); }));
  connect(SpeedButtonSaveToFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonSaveToFileClick(); }));
  connect(SpeedButtonLoadFromFile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonLoadFromFileClick(); }));
}

void TFormStretchBrush::SetStretchBrush(TXStretchBrush* ABrush)
{
  // Bound before filling, since FillControls reads the brush from FBrush.
  FBrush.Set(ABrush);
  if (ABrush)
    FillControls();
  else
    ClearControls();
}

void TFormStretchBrush::FillControls()
{
  TXStretchBrush* B = FBrush.Get();
  if (!B)
    return;
  // Guards against more than rounding here: a handler running during the fill would call
  // SetFadeTime and SetMatUnitPosName, which do work in the brush beyond storing a value.
  FFilling = true;
  EnableControls(FControls, true);
  TXFrmTools::SetControlBool(CheckBoxBrushBorder, B->GetDrawBorder());
  TXFrmTools::SetControlBool(CheckBoxArrowDraw, B->GetDrawArrow());
  for (size_t I = 0; I < NumberEdits.size(); ++I)
    ShowNumber(NumberEdits[I], StretchNumberRows[I].Get(*B));
  for (size_t I = 0; I < NameEdits.size(); ++I)
    TXFrmTools::SetControlText(NameEdits[I], StretchNameRows[I].Get(*B));
  FFilling = false;
}

void TFormStretchBrush::ClearControls()
{
  // The boxes and edits are reset under the same flag as in FillControls, so the empty texts are
  // not written to a brush as defaults.
  FFilling = true;
  EnableControls(FControls, false);
  TXFrmTools::SetControlBool(CheckBoxBrushBorder, false);
  TXFrmTools::SetControlBool(CheckBoxArrowDraw, false);
  for (QLineEdit* Edit : NumberEdits)
    TXFrmTools::SetControlText(Edit, "");
  for (QLineEdit* Edit : NameEdits)
    TXFrmTools::SetControlText(Edit, "");
  FFilling = false;
}

void TFormStretchBrush::CheckBoxBrushBorderClick()
{
  if (TXStretchBrush* B = FBrush.Get(); B && !FFilling)
    B->SetDrawBorder(CheckBoxBrushBorder->isChecked());
}

void TFormStretchBrush::CheckBoxArrowDrawClick()
{
  if (TXStretchBrush* B = FBrush.Get(); B && !FFilling)
    B->SetDrawArrow(CheckBoxArrowDraw->isChecked());
}

void TFormStretchBrush::NumberEditChange(Integer ARow)
{
  TXStretchBrush* B = FBrush.Get();
  if (!B || FFilling || ARow < 0 || ARow >= Integer(NumberEdits.size()))
    return;
  const TStretchNumberRow& Row = StretchNumberRows[ARow];
  // Goes through the row's setter, so the fade time gets the brush's own handling. A text that is
  // not a number gives the row's default: 1 for the offsets and lengths, 0 for the angle, the test
  // sizes and the fade time.
  Row.Set(*B, TXFrmTools::GetEditFloat(NumberEdits[size_t(ARow)], Row.Default));
}

void TFormStretchBrush::NameEditChange(Integer ARow)
{
  TXStretchBrush* B = FBrush.Get();
  if (!B || FFilling || ARow < 0 || ARow >= Integer(NameEdits.size()))
    return;
  // Whether the name is trimmed is decided by the row's setter, not here.
  StretchNameRows[ARow].Set(*B, QStringToAnsi(NameEdits[size_t(ARow)]->text()));
}

void TFormStretchBrush::ButtonLineOptionClick()
{
  TXStretchBrush* B = FBrush.Get();
  if (!B)
    return;
  // The same shared line window the arrow window uses, here bound to the brush's border line.
  TLineParametersForm* Line = GetLineParametersForm();
  Line->SetLine(B->Border());
  Line->ShowModal();
}

void TFormStretchBrush::SetUpArrow(TXArrowBrush* AArrow)
{
  // One arrow window serves both arrows of the brush, so the binding is renewed at each opening.
  // Its own "Line Option" button can open the line window on top, which nests the modal calls.
  TFormArrowBrush* Arrow = GetFormArrowBrush();
  Arrow->SetArrowBrush(AArrow);
  Arrow->ShowModal();
}

void TFormStretchBrush::ButtonBrushArrowSetupClick()
{
  if (TXStretchBrush* B = FBrush.Get())
    SetUpArrow(B->Arrow());
}

void TFormStretchBrush::ButtonTargetArrowSetupClick()
{
  if (TXStretchBrush* B = FBrush.Get())
    SetUpArrow(B->TargetArrow());
}

void TFormStretchBrush::SpeedButtonSaveToFileClick()
{
  SaveBrushSettingsAs(FBrush.Get());
}

void TFormStretchBrush::SpeedButtonLoadFromFileClick()
{
  // This brush's reader has another name than that of the other two; the lambda hides the
  // difference from the shared load helper.
  const auto Read = [](TXStretchBrush* B, const TQVRParserStruct* S) { B->LoadFromStruct(S); };
  if (LoadBrushSettingsFrom<TXStretchBrush>(FBrush.Get(), Read))
    FillControls();
}

void TFormStretchBrush::SpeedButtonStayOnTopClick()
{
  ApplyStayOnTop(*this, SpeedButtonStayOnTop->isChecked());
}

// ---- getters ----

TLineParametersForm* GetLineParametersForm() { return GetSlotWindow<TLineParametersForm>(); }
TSelectionBrushForm* GetSelectionBrushForm() { return GetSlotWindow<TSelectionBrushForm>(); }
TFormArrowBrush* GetFormArrowBrush() { return GetSlotWindow<TFormArrowBrush>(); }
TFormStretchBrush* GetFormStretchBrush() { return GetSlotWindow<TFormStretchBrush>(); }

void FreeBrushForms()
{
  // Windows that open others go first: the stretch window uses the arrow window, and both use the
  // line window. None of them stores a pointer to another; they ask the getter at each click.
  FreeSlotWindow<TFormStretchBrush>();
  FreeSlotWindow<TFormArrowBrush>();
  FreeSlotWindow<TSelectionBrushForm>();
  FreeSlotWindow<TLineParametersForm>();
}
