/*
 * Lets a person edit the pseudo-HDR presets of one collection: the main window lists them and two
 * small windows edit the focus and gamma values. A click in the list makes a preset the edited
 * one; UpdateControls then shows its values and binds the small windows to it. A control's handler
 * writes straight into the preset and calls Changed, which reapplies it only if it is also the
 * collection's current preset, a separate choice made in the combo box. The windows don't own
 * collection or presets: they hold them through references whose OnEmptied callbacks clear or
 * disable the controls when the object goes.
 */
#include "editor/environment/phdr_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/render/phdr.h"
#include "game/render/phdr_presets.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"

namespace {

QLineEdit* PhEdit(QGridLayout* AGrid, QWidget* AParent, int ARow, const char* AName, const char* ALabel)
{
  QLineEdit* Edit = PtLineEdit(AParent, AName);
  AGrid->addWidget(new QLabel(ALabel, AParent), ARow, 0);
  AGrid->addWidget(Edit, ARow, 1);
  return Edit;
}

}  // namespace

// ---- the sub-windows

TPHDRPresetForm::TPHDRPresetForm(QWidget* AParent) : TForm(AParent)
{
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Refill finds no preset after this and blanks and disables the controls, so no handler can
  // write into a preset that is gone.
  FItem.OnEmptied = [this] { Refill(); };
  // The item is reset before Refill reads it, since the presets go with their collection.
  FCollection.OnEmptied = [this] { FItem.Reset(); Refill(); };
  // The callback captures this window, so the id is kept for the destructor to take it back; left
  // registered, it would run on a destroyed window.
  FMapReplacedId = PtOnMapReplaced([this] { FCollection.MapReplaced(); });
}

TPHDRPresetForm::~TPHDRPresetForm()
{
  PtDropMapReplaced(FMapReplacedId);
}

// Does not refill the controls; the SetPHDRItem call that follows in BindSubWindow does.
void TPHDRPresetForm::SetPHDRCollection(TXPHDRCollection* ACollection)
{
  FCollection.Set(ACollection, true);
}

void TPHDRPresetForm::SetPHDRItem(TXPHDRItem* AItem)
{
  FItem.Set(AItem);
  Refill();
}

void TPHDRPresetForm::Changed()
{
  TXPHDRCollection* C = FCollection.Get();
  // FItem is tested first because GetPreset may give no preset when none is current, and two null
  // pointers would otherwise count as a match. An edit of a preset that is not current stays
  // stored in it without a reapply.
  if (C && FItem && C->GetPreset(C->CurrentHDRIndex()) == FItem.Get())
    C->ReapplyCurrentPreset();
}

TDOFShaderForm::TDOFShaderForm(QWidget* AParent) : TPHDRPresetForm(AParent)
{
  setObjectName("DOFShaderForm");
  setWindowTitle("DOFShader");
  auto* Grid = new QGridLayout(this);
  // Each row ties an edit to a preset field by member pointer, with the value stored when the text
  // gives no number, and names the window's member that receives the edit.
  const struct { const char* Name; Single TXPHDRNumbers::* Field; Single Fallback; QLineEdit** Edit; } Rows[] = {
      {"FocalLength", &TXPHDRNumbers::FocalLength, 1.0f, &EditFocalLength},
      {"FocalDNear", &TXPHDRNumbers::FocalDNear, 0.0f, &EditFocalDNear},
      {"FocalDFar", &TXPHDRNumbers::FocalDFar, 0.0f, &EditFocalDFar},
  };
  int Row = 0;
  for (const auto& R : Rows) {
    QLineEdit* Edit = PhEdit(Grid, this, Row++, ("Edit" + String(R.Name)).c_str(), R.Name);
    *R.Edit = Edit;
    // R is captured by value because Rows is a local array that ends with the constructor, while
    // the handler lives as long as the edit. FFilling keeps the texts set by Refill from being
    // written back into the preset as if typed.
    connect(Edit, &QLineEdit::textChanged, this, PtGuarded([this, Edit, R] {
              if (TXPHDRItem* P = PHDRItem(); P && !FFilling) {
                P->*R.Field = PtEditFloatDef(Edit, R.Fallback);
                Changed();
              }
            }));
  }
  CheckBoxDOFEnable = PtCheckBox(this, "CheckBoxDOFEnable", "DOFEnable");
  connect(CheckBoxDOFEnable, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (TXPHDRItem* P = PHDRItem(); P && !FFilling) {
              P->DOFEnable = AOn;
              Changed();
            }
          }));
  Grid->addWidget(CheckBoxDOFEnable, Row, 0, 1, 2);
  // Comes last because Refill touches all four controls, which must exist by then.
  Refill();
}

// FFilling is raised over the whole refill, since setting a text or a check can fire the handlers
// above. Without a preset the controls are disabled, the edits emptied and the box unchecked.
void TDOFShaderForm::Refill()
{
  FFilling = true;
  const TXPHDRItem* P = PHDRItem();
  for (QWidget* W : std::initializer_list<QWidget*>{EditFocalLength, EditFocalDNear, EditFocalDFar, CheckBoxDOFEnable})
    W->setEnabled(P != nullptr);
  TXFrmTools::SetControlText(EditFocalLength, P ? SingleToStr(P->FocalLength) : String());
  TXFrmTools::SetControlText(EditFocalDNear, P ? SingleToStr(P->FocalDNear) : String());
  TXFrmTools::SetControlText(EditFocalDFar, P ? SingleToStr(P->FocalDFar) : String());
  TXFrmTools::SetControlBool(CheckBoxDOFEnable, P && P->DOFEnable);
  FFilling = false;
}

TGammaShaderForm::TGammaShaderForm(QWidget* AParent) : TPHDRPresetForm(AParent)
{
  setObjectName("GammaShaderForm");
  setWindowTitle("GammaShader");
  auto* Grid = new QGridLayout(this);
  EditGammaFade = PhEdit(Grid, this, 0, "EditGammaFade", "Fade");
  connect(EditGammaFade, &QLineEdit::textChanged, this, PtGuarded([this] {
            if (TXPHDRItem* P = PHDRItem(); P && !FFilling) {
              P->GammaFade = PtEditFloatDef(EditGammaFade, 1.0f);
              Changed();
            }
          }));
  EditGammaTexture = PhEdit(Grid, this, 1, "EditGammaTexture", "Texture");
  // textChanged fires at each keystroke, so partly typed names are stored as well, and for the
  // current preset each one leads to a reapply.
  connect(EditGammaTexture, &QLineEdit::textChanged, this, PtGuarded([this](const QString& AText) {
            if (TXPHDRItem* P = PHDRItem(); P && !FFilling) {
              P->SetGammaTexName(QStringToAnsi(AText));
              Changed();
            }
          }));
  CheckBoxGammaEnabled = PtCheckBox(this, "CheckBoxGammaEnabled", "GammaEnabled");
  connect(CheckBoxGammaEnabled, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (TXPHDRItem* P = PHDRItem(); P && !FFilling) {
              P->GammaEnabled = AOn;
              Changed();
            }
          }));
  Grid->addWidget(CheckBoxGammaEnabled, 2, 0, 1, 2);
  Refill();
}

void TGammaShaderForm::Refill()
{
  FFilling = true;
  const TXPHDRItem* P = PHDRItem();
  for (QWidget* W : std::initializer_list<QWidget*>{EditGammaFade, EditGammaTexture, CheckBoxGammaEnabled})
    W->setEnabled(P != nullptr);
  TXFrmTools::SetControlText(EditGammaFade, P ? SingleToStr(P->GammaFade) : String());
  TXFrmTools::SetControlText(EditGammaTexture, P ? P->GammaTexName() : String());
  TXFrmTools::SetControlBool(CheckBoxGammaEnabled, P && P->GammaEnabled);
  FFilling = false;
}

// ---- the pseudo-HDR window

// A track bar with its edit. PositionEdit: the edit shows and takes the bar's position; else a
// count (Count set) or the value itself.
struct TPHDRForm::TTrackRow
{
  // Gives the object names of both controls: "BlurOffset" makes TrackBarBlurOffset and
  // EditBlurOffset.
  const char* Name;
  const char* Caption;
  Integer Max;
  // Bar steps per unit of the value: position = value * Scale, rounded, and value = position /
  // Scale.
  double Scale;
  bool PositionEdit;
  // Exactly one of Value and Count is set in a row; the code tests Value and otherwise takes
  // Count, so a row with neither would dereference a null member pointer.
  Single TXPHDRNumbers::* Value;
  Integer TXPHDRNumbers::* Count;
};

// The order is the row index that TrackBars, TrackEdits and the handlers share. Count rows keep a
// scale of 1, because StoreTrackPosition writes their position back undivided.
const TPHDRForm::TTrackRow TPHDRForm::TrackRows[5] = {
    {"BlurOpacity", "Blur Opacity", 256, cPHDRBlurOpacityScale, true, &TXPHDRNumbers::TMBlurOpacity, nullptr},
    {"BlurOffset", "Blur Offset", 10, cPHDRBlurOffsetScale, false, &TXPHDRNumbers::BlurOffset, nullptr},
    {"BlurNumPasses", "Blur Num Passes", 10, 1, false, nullptr, &TXPHDRNumbers::BlurNumPasses},
    {"HDRIntencity", "HDR Intencity", 100, cPHDRIntencityScale, false, &TXPHDRNumbers::TMHDRIntencity, nullptr},
    {"HDRNumPasses", "HDR Num Passes", 10, 1, false, nullptr, &TXPHDRNumbers::HDRNumPasses},
};

struct TPHDRForm::TFloatRow
{
  const char* Name;
  const char* Caption;
  Single TXPHDRNumbers::* Field;
  // Stored when the edit's text gives no number, for instance while it is empty.
  Single Fallback;
};

// FFloatEdits is filled in this order and UpdateControls pairs the two by index, so entries may be
// added or moved only here, with the array size kept in step.
const TPHDRForm::TFloatRow TPHDRForm::FloatRows[15] = {
    {"EditBrightMax", "BrightMax", &TXPHDRNumbers::TMBrightMax, 0.7f},
    {"EditFilterStart", "FilterStart", &TXPHDRNumbers::HDRFilterStart, 0.0f},
    {"EditFilterEnd", "FilterEnd", &TXPHDRNumbers::HDRFilterEnd, 1.0f},
    {"EditSmoothStart", "SmoothStart", &TXPHDRNumbers::HDRSmoothStart, 0.5f},
    {"EditSmoothEnd", "SmoothEnd", &TXPHDRNumbers::HDRSmoothEnd, 1.0f},
    {"EditContrastBright", "Bright", &TXPHDRNumbers::ContrastBright, 1.0f},
    {"EditContrastSaturate", "Saturate", &TXPHDRNumbers::ContrastSaturate, 1.0f},
    {"EditContrastContrast", "Contrast", &TXPHDRNumbers::ContrastContrast, 1.0f},
    {"EditContrastAvgLumR", "AvgLumR", &TXPHDRNumbers::ContrastAvgLumR, 0.5f},
    {"EditContrastAvgLumG", "AvgLumG", &TXPHDRNumbers::ContrastAvgLumG, 0.5f},
    {"EditContrastAvgLumB", "AvgLumB", &TXPHDRNumbers::ContrastAvgLumB, 0.5f},
    {"EditContrastAfterBlur", "AfterBlur", &TXPHDRNumbers::ContrastAfterBlur, 0.0f},
    {"EditContrastVignetteInner", "VignInner", &TXPHDRNumbers::ContrastVignetteInner, 2.0f},
    {"EditContrastVignetteOuter", "VignOuter", &TXPHDRNumbers::ContrastVignetteOuter, 2.0f},
    {"EditContrastVignetteAdjust", "VignAdjust", &TXPHDRNumbers::ContrastVignetteAdjust, 1.0f},
};

namespace {

// Max counts in steps of 1/255, so colours may go beyond 1.0: 1024 is about 4.02 and 2048 about
// 8.03.
const struct { const char* Name; const char* Caption; Integer Max; TVector4f TXPHDRNumbers::* Field; } PhColorRows[2] = {
    {"FilterColor", "Filter Color", 1024, &TXPHDRNumbers::HDRFilterColor},
    {"MulColor", "Mul Color", 2048, &TXPHDRNumbers::TMMulColor},
};
const char* const PhChannels[3] = {"R", "G", "B"};

}  // namespace

TPHDRForm::TPHDRForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("PHDRForm");
  setWindowTitle("Pseudo HDR");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);

  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("Pseudo HDRs", this));
  ListBoxHDRs = NamedControl(new QListWidget(this), "ListBoxHDRs");
  // Listens to clicks rather than to changes of the current row, so refilling the list does not
  // pick a preset to edit.
  connect(ListBoxHDRs, &QListWidget::itemClicked, this, Guarded([this] { ListClick(); }));
  Left->addWidget(ListBoxHDRs, 1);
  Left->addWidget(new QLabel("Current Pseudo HDR", this));
  ComboBoxCurrentHDR = NamedControl(new QComboBox(this), "ComboBoxCurrentHDR");
  connect(ComboBoxCurrentHDR, &QComboBox::currentIndexChanged, this, PtGuarded([this](int ALine) { CurrentChange(ALine); }));
  Left->addWidget(ComboBoxCurrentHDR);
  const auto Button = [this](const char* AName, const char* ACaption, void (TPHDRForm::*AHandler)()) {
    return AddWindowButton(this, AName, ACaption, [this, AHandler] { (this->*AHandler)(); });
  };
  auto* Buttons = new QGridLayout;
  Buttons->addWidget(Button("ButtonAddHDR", "Add", &TPHDRForm::ButtonAddHDRClick), 0, 0);
  Buttons->addWidget(Button("ButtonRemoveHDR", "Remove", &TPHDRForm::ButtonRemoveHDRClick), 0, 1);
  Buttons->addWidget(Button("ButtonOpen", "Open ...", &TPHDRForm::ButtonOpenClick), 1, 0);
  Buttons->addWidget(Button("ButtonSave", "Save As ...", &TPHDRForm::ButtonSaveClick), 1, 1);
  Buttons->addWidget(Button("ButtonDOFSettings", "DOF ...", &TPHDRForm::ButtonDOFSettingsClick), 2, 0);
  Buttons->addWidget(Button("ButtonGammaCorrection", "Gamma ...", &TPHDRForm::ButtonGammaCorrectionClick), 2, 1);
  Buttons->addWidget(Button("ButtonReloadShaderLib", "Reload Shaders", &TPHDRForm::ButtonReloadShaderLibClick), 3, 0, 1, 2);
  Left->addLayout(Buttons);
  Layout->addLayout(Left);

  auto* Right = new QVBoxLayout;
  auto* Checks = new QHBoxLayout;
  const struct { const char* Name; const char* Caption; bool TXPHDRItem::* Field; QCheckBox** Box; } CheckRows[] = {
      {"CheckBoxEnabled", "Enabled", &TXPHDRItem::Enabled, &CheckBoxEnabled},
      {"CheckBoxContrastEnabled", "Contrast", &TXPHDRItem::ContrastEnabled, &CheckBoxContrastEnabled},
      {"CheckBoxTwoSideHDREnabled", "TwoSideHDR", &TXPHDRItem::TwoSideHDREnabled, &CheckBoxTwoSideHDREnabled},
  };
  for (const auto& C : CheckRows) {
    QCheckBox* Box = PtCheckBox(this, C.Name, C.Caption);
    *C.Box = Box;
    // Copied out of the row because CheckRows is local to the constructor and the handler outlives
    // it.
    const auto Field = C.Field;
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, Field](bool AOn) {
              if (TXPHDRItem* P = EditedPreset()) {
                P->*Field = AOn;
                Changed();
              }
            }));
    Checks->addWidget(Box);
    // FPresetControls gathers the widgets that make sense only with an edited preset;
    // EnableControls switches them together, so a new preset control belongs in it too.
    FPresetControls.push_back(Box);
  }
  Checks->addWidget(new QLabel("SecondHDRIndex", this));
  EditSecondHDRIndex = PtLineEdit(this, "EditSecondHDRIndex");
  connect(EditSecondHDRIndex, &QLineEdit::textChanged, this, PtGuarded([this] {
            if (TXPHDRItem* P = EditedPreset()) {
              P->SecondHDRIndex = TXFrmTools::GetEditInt(EditSecondHDRIndex, -1);
              Changed();
            }
          }));
  Checks->addWidget(EditSecondHDRIndex);
  FPresetControls.push_back(EditSecondHDRIndex);
  Right->addLayout(Checks);

  auto* Tracks = new QGridLayout;
  // The handlers capture the row index and not the controls, and look up TrackRows, TrackBars and
  // TrackEdits through it.
  for (Integer R = 0; R < 5; ++R) {
    const TTrackRow& T = TrackRows[R];
    auto* Bar = NamedControl(new QSlider(Qt::Horizontal, this), ("TrackBar" + String(T.Name)).c_str());
    Bar->setRange(0, T.Max);
    QLineEdit* Edit = PtLineEdit(this, ("Edit" + String(T.Name)).c_str());
    Edit->setMaximumWidth(80);
    connect(Bar, &QSlider::valueChanged, this, PtGuarded([this, R] { TrackBarMoved(R); }));
    connect(Edit, &QLineEdit::textChanged, this, PtGuarded([this, R] { TrackEditChanged(R); }));
    TrackBars[R] = Bar;
    TrackEdits[R] = Edit;
    Tracks->addWidget(new QLabel(T.Caption, this), R, 0);
    Tracks->addWidget(Bar, R, 1);
    Tracks->addWidget(Edit, R, 2);
    FPresetControls.push_back(Bar);
    FPresetControls.push_back(Edit);
  }
  Right->addLayout(Tracks);

  auto* Colors = new QHBoxLayout;
  for (Integer C = 0; C < 2; ++C) {
    auto* Group = new QGroupBox(PhColorRows[C].Caption, this);
    auto* Grid = new QGridLayout(Group);
    for (Integer K = 0; K < 3; ++K) {
      const String Tail = String(PhColorRows[C].Name) + PhChannels[K];
      QSpinBox* UpDown = PtUpDown(Group, ("UpDown" + Tail).c_str(), ("Edit" + Tail).c_str(), 0, PhColorRows[C].Max);
      // The new value is ignored: ColorChange reads all three channels again, so one handler
      // serves a whole colour.
      PtOnUpDownChange(UpDown, this, [this, C](Integer) { ColorChange(C); });
      ColorUpDowns[C][K] = UpDown;
      Grid->addWidget(new QLabel(PhChannels[K], Group), K, 0);
      Grid->addWidget(UpDown, K, 1);
      FPresetControls.push_back(UpDown);
    }
    auto* Panel = NamedControl(new QLabel(Group), (String("Panel") + PhColorRows[C].Name + "View").c_str());
    Panel->setMinimumSize(40, 40);
    // Without this a label does not paint its own palette background, and the colour set by
    // ShowColorPanel would not be seen.
    Panel->setAutoFillBackground(true);
    ColorPanels[C] = Panel;
    Grid->addWidget(Panel, 0, 2, 2, 1);
    QPushButton* Custom = AddWindowButton(Group, (String("Button") + PhColorRows[C].Name + "Custom").c_str(), "...",
                                          [this, C] { ColorCustomClick(C); });
    Grid->addWidget(Custom, 2, 2);
    FPresetControls.push_back(Panel);
    FPresetControls.push_back(Custom);
    Colors->addWidget(Group);
  }
  Right->addLayout(Colors);

  auto* Floats = new QGridLayout;
  for (size_t I = 0; I < std::size(FloatRows); ++I) {
    const TFloatRow& F = FloatRows[I];
    QLineEdit* Edit = PtLineEdit(this, F.Name);
    // F may be captured by reference, unlike the local rows above, because FloatRows is static and
    // outlives the window.
    connect(Edit, &QLineEdit::textChanged, this, PtGuarded([this, Edit, &F] {
              if (TXPHDRItem* P = EditedPreset()) {
                P->*F.Field = PtEditFloatDef(Edit, F.Fallback);
                Changed();
              }
            }));
    FFloatEdits.push_back(Edit);
    FPresetControls.push_back(Edit);
    // Five edits to a column, each column taking two grid columns for label and edit: index 7 goes
    // to row 2, with its label in column 2 and its edit in column 3.
    const int Row = int(I % 5), Col = int(I / 5) * 2;
    Floats->addWidget(new QLabel(F.Caption, this), Row, Col);
    Floats->addWidget(Edit, Row, Col + 1);
  }
  Right->addLayout(Floats);
  Layout->addLayout(Right, 1);

  // The edited preset is dropped first, as it belonged to the collection; RefillPresetList then
  // finds no collection and only empties the list and the combo box.
  FCollection.OnEmptied = [this] {
    FEdited.Reset();
    RefillPresetList();
    EnableControls(false);
  };
  // The preset is on its way out (Remove, Open, a new map): only the window's own state changes here.
  FEdited.OnEmptied = [this] { EnableControls(false); };
  FMapReplacedId = PtOnMapReplaced([this] { FCollection.MapReplaced(); });
  // Nothing is edited until a row is clicked, so the preset controls start disabled.
  EnableControls(false);
}

TPHDRForm::~TPHDRForm()
{
  PtDropMapReplaced(FMapReplacedId);
}

TXPHDRItem* TPHDRForm::CurrentPreset() const
{
  return FCollection ? FCollection->GetPreset(FCollection->CurrentHDRIndex()) : nullptr;
}

void TPHDRForm::SetPHDRCollection(TXPHDRCollection* ACollection)
{
  // A null collection is ignored and the present binding stays; a lost collection is handled by
  // OnEmptied instead. Setting the same collection again keeps the edited preset and just
  // refreshes the window.
  if (!ACollection)
    return;
  if (ACollection != FCollection.Get())
    FEdited.Reset();
  FCollection.Set(ACollection, true);
  RefillPresetList();
  UpdateControls();
}

void TPHDRForm::RefillPresetList()
{
  // Clearing and filling a combo box changes its index. Unblocked, adding the first line would
  // call CurrentChange(0) and so set the collection's current index to -1.
  const QSignalBlocker QuietList(ListBoxHDRs), QuietCombo(ComboBoxCurrentHDR);
  ListBoxHDRs->clear();
  ComboBoxCurrentHDR->clear();
  if (!FCollection)
    return;
  ComboBoxCurrentHDR->addItem(QString());
  for (Integer I = 0; I < FCollection->GetPresetCount(); ++I) {
    const QString Name = AnsiToQString(FCollection->GetPreset(I)->Name);
    ListBoxHDRs->addItem(Name);
    ComboBoxCurrentHDR->addItem(Name);
  }
  ComboBoxCurrentHDR->setCurrentIndex(CurrentPreset() ? FCollection->CurrentHDRIndex() + 1 : 0);
}

void TPHDRForm::EnableControls(bool AEnabled)
{
  for (QWidget* W : FPresetControls)
    W->setEnabled(AEnabled);
}

void TPHDRForm::UpdateControls()
{
  TXPHDRItem* P = EditedPreset();
  if (!P)
    return;
  TXFrmTools::SetControlBool(CheckBoxEnabled, P->Enabled);
  TXFrmTools::SetControlBool(CheckBoxContrastEnabled, P->ContrastEnabled);
  TXFrmTools::SetControlBool(CheckBoxTwoSideHDREnabled, P->TwoSideHDREnabled);
  TXFrmTools::SetControlInt(EditSecondHDRIndex, P->SecondHDRIndex);
  // The track bars take their positions with their handlers attached: a bar whose position moves
  // writes its value back, so a shown preset's values take the bars' steps and ranges.
  for (Integer R = 0; R < 5; ++R) {
    const TTrackRow& T = TrackRows[R];
    const Integer Step = PtRound((T.Value ? double(P->*T.Value) : double(P->*T.Count)) * T.Scale);
    const Integer Position = std::clamp<Integer>(Step, 0, T.Max);
    // setValue signals only a real change. A bar that moves runs TrackBarMoved, which writes the
    // value back and fills the edit; one already in place stays silent, so its row is shown
    // directly. With Max 10 a count of 12 puts the bar at 10: if it moves there, 10 is stored; if
    // it already stood there, the preset keeps 12 and the edit shows 12.
    if (TrackBars[R]->value() != Position)
      TrackBars[R]->setValue(Position);
    else
      ShowTrackRow(R, true);
  }
  for (Integer C = 0; C < 2; ++C) {
    const TVector4f& V = P->*PhColorRows[C].Field;
    // The inverse of ColorChange: a channel of 2.0 shows as 510.
    for (Integer K = 0; K < 3; ++K)
      PtShowUpDown(ColorUpDowns[C][K], PtRound(V[K] * 255.0));
    // Must follow the loop, since the panel takes its colour from the spin boxes and not from the
    // preset.
    ShowColorPanel(C);
  }
  for (size_t I = 0; I < FFloatEdits.size(); ++I)
    PtShowFloat(FFloatEdits[I], P->*FloatRows[I].Field);
  // Rebinding here makes the focus and gamma windows follow each newly clicked preset.
  for (TPHDRPresetForm* Sub : std::initializer_list<TPHDRPresetForm*>{GetDOFShaderForm(), GetGammaShaderForm()})
    BindSubWindow(*Sub);
}

void TPHDRForm::BindSubWindow(TPHDRPresetForm& AWindow)
{
  // The collection goes first: setting the item refills the window, and its Changed needs both to
  // decide on a reapply.
  AWindow.SetPHDRCollection(FCollection.Get());
  AWindow.SetPHDRItem(EditedPreset());
}

void TPHDRForm::Changed()
{
  // The middle test matters when nothing is edited and nothing is current: both sides would be
  // null and compare equal.
  if (FCollection && EditedPreset() && EditedPreset() == CurrentPreset())
    FCollection->ReapplyCurrentPreset();
}

void TPHDRForm::ListClick()
{
  // The row is -1 when the list has no current row; GetPreset is relied on to give nullptr for it.
  const int Row = ListBoxHDRs->currentRow();
  TXPHDRItem* P = FCollection ? FCollection->GetPreset(Row) : nullptr;
  if (!P)
    return;
  FEdited.Set(P);
  EnableControls(true);
  UpdateControls();
}

void TPHDRForm::CurrentChange(int ALine)
{
  if (!FCollection || ALine < 0)
    return;
  FCollection->SetCurrentHDRIndex(ALine - 1);
}

// The bar shows the nearest step of the value without writing it; with AWithEdit the edit shows the
// value too.
void TPHDRForm::ShowTrackRow(Integer ARow, bool AWithEdit)
{
  const TTrackRow& T = TrackRows[ARow];
  const TXPHDRItem* P = EditedPreset();
  if (!P)
    return;
  const double Value = T.Value ? double(P->*T.Value) : double(P->*T.Count);
  const Integer Step = PtRound(Value * T.Scale);
  {
    // With signals on, moving the bar would run TrackBarMoved and replace the exact value by its
    // rounded step.
    const QSignalBlocker Quiet(TrackBars[ARow]);
    TrackBars[ARow]->setValue(std::clamp<Integer>(Step, 0, T.Max));
  }
  // Position rows and count rows show the whole step, unclamped, so it can lie beyond the bar's
  // end; the other rows show the value itself, unrounded.
  if (AWithEdit)
    TXFrmTools::SetControlText(TrackEdits[ARow], T.Value && !T.PositionEdit ? SingleToStr(P->*T.Value) : IntToStr(Step));
}

void TPHDRForm::TrackBarMoved(Integer ARow)
{
  StoreTrackPosition(ARow, true);
}

// Takes the bar's position as the truth and writes it into the preset, then shows the row and
// reapplies. AShowEdit is false when the change came from typing, so that the text under the
// cursor is not rewritten.
void TPHDRForm::StoreTrackPosition(Integer ARow, bool AShowEdit)
{
  const TTrackRow& T = TrackRows[ARow];
  TXPHDRItem* P = EditedPreset();
  if (!FCollection || !P)
    return;
  const Integer Position = TrackBars[ARow]->value();
  if (T.Value)
    P->*T.Value = Single(Position / T.Scale);
  else
    P->*T.Count = Position;
  ShowTrackRow(ARow, AShowEdit);
  Changed();
}

void TPHDRForm::TrackEditChanged(Integer ARow)
{
  const TTrackRow& T = TrackRows[ARow];
  TXPHDRItem* P = EditedPreset();
  if (!FCollection || !P)
    return;
  // The typed value moves the bar to its nearest step, and a moved bar writes its position; the edit
  // keeps what is being typed.
  const bool Whole = T.PositionEdit || T.Count;
  const Integer Position = std::clamp<Integer>(
    Whole ? TXFrmTools::GetEditInt(TrackEdits[ARow], 0) : PtRound(PtEditFloatDef(TrackEdits[ARow], 0) * T.Scale), 0, T.Max);
  // Nothing is stored when the typed value falls on the step the bar already has. Typing 300 into
  // Blur Opacity stores steps 3, 30 and then 256, the row's Max, while the edit goes on showing
  // 300.
  if (TrackBars[ARow]->value() == Position)
    return;
  {
    // Blocked because TrackBarMoved would store with AShowEdit true and overwrite the text being
    // typed; the store is made by hand below instead.
    const QSignalBlocker Quiet(TrackBars[ARow]);
    TrackBars[ARow]->setValue(Position);
  }
  StoreTrackPosition(ARow, false);
}

void TPHDRForm::ColorChange(Integer AColor)
{
  TXPHDRItem* P = EditedPreset();
  if (!P)
    return;
  QSpinBox* const* UpDowns = ColorUpDowns[AColor];
  // Writes all three channels at once, in steps of 1/255, and sets the fourth component to 1: 255
  // becomes 1.0 and 510 becomes 2.0.
  P->*PhColorRows[AColor].Field = {Single(UpDowns[0]->value() / 255.0), Single(UpDowns[1]->value() / 255.0),
                                   Single(UpDowns[2]->value() / 255.0), 1.0f};
  ShowColorPanel(AColor);
  Changed();
}

void TPHDRForm::ShowColorPanel(Integer AColor)
{
  QSpinBox* const* UpDowns = ColorUpDowns[AColor];
  QPalette Palette = ColorPanels[AColor]->palette();
  // QColor takes channels of 0 to 255, so only the low eight bits go into the panel: a channel of
  // 300 shows as 44.
  Palette.setColor(QPalette::Window, QColor(UpDowns[0]->value() & 255, UpDowns[1]->value() & 255, UpDowns[2]->value() & 255));
  ColorPanels[AColor]->setPalette(Palette);
}

void TPHDRForm::ColorCustomClick(Integer AColor)
{
  // Checked before the dialog opens, as the spin boxes may still hold the numbers of a preset that
  // is gone.
  if (!EditedPreset())
    return;
  QSpinBox* const* UpDowns = ColorUpDowns[AColor];
  TDialogColor Color{Byte(UpDowns[0]->value() & 255), Byte(UpDowns[1]->value() & 255), Byte(UpDowns[2]->value() & 255)};
  if (!Dialogs().ColorDialog(u"Color", Color))
    return;
  // The preset is not written here: each spin box whose value changes calls ColorChange, so one
  // choice can store and reapply up to three times.
  UpDowns[0]->setValue(Color.R);
  UpDowns[1]->setValue(Color.G);
  UpDowns[2]->setValue(Color.B);
}

void TPHDRForm::ButtonAddHDRClick()
{
  String Name;
  // The suggested name uses the present count, "HDR2" when there are two presets; names are not
  // compared, so two presets may share one.
  if (!FCollection || !AskWindowText("Input Box", "Prompt", "HDR" + IntToStr(FCollection->GetPresetCount()), Name))
    return;
  FCollection->AddPreset()->Name = Name;
  RefillPresetList();
}

void TPHDRForm::ButtonRemoveHDRClick()
{
  const int Row = ListBoxHDRs->currentRow();
  // The preset test comes before item(Row) is dereferenced, since that pointer is null for row -1.
  // A row can also be current without being selected, and then nothing is removed.
  if (!FCollection || !FCollection->GetPreset(Row) || !ListBoxHDRs->item(Row)->isSelected())
    return;
  FCollection->DeletePreset(Row);
  // Disables the controls whichever preset was removed, the edited one or another; the next click
  // in the list enables them again.
  EnableControls(false);
  RefillPresetList();
}

void TPHDRForm::ButtonOpenClick()
{
  String Name;
  if (!FCollection || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name) || Name.empty())
    return;
  // The whole file is read first: one that does not read leaves the presets as they were.
  TQVRParserEx Document;
  // No result is checked, so a file that cannot be read must leave this method by an exception
  // before ClearPresets runs.
  PtReadPropertyTreeFile(Name, "pseudo-HDR presets", Document);
  // Opening replaces the presets (the collection's reader appends).
  FCollection->ClearPresets();
  FCollection->LoadFromDocument(Document);
  // The collection is the same object, so this only refills the list and the combo box with the
  // loaded presets.
  SetPHDRCollection(FCollection.Get());
}

void TPHDRForm::ButtonSaveClick()
{
  String Name;
  if (!FCollection || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save As", Name) || Name.empty())
    return;
  // A named object, so that it lasts until the method returns and covers the whole save; an
  // unnamed temporary would end on this line.
  const TPersonsFileScope Persons;
  PtSaveFile(Name, [&] { return FCollection->SaveToFile(Name); });
}

void TPHDRForm::ButtonDOFSettingsClick()
{
  if (!EditedPreset())
    return;
  // Bound before it is shown, so the window opens with the edited preset's values and live
  // controls.
  BindSubWindow(*GetDOFShaderForm());
  ShowToolWindow(*GetDOFShaderForm());
}

void TPHDRForm::ButtonGammaCorrectionClick()
{
  if (!EditedPreset())
    return;
  BindSubWindow(*GetGammaShaderForm());
  ShowToolWindow(*GetGammaShaderForm());
}

void TPHDRForm::ButtonReloadShaderLibClick()
{
  // The collection may have no HDR object attached; the button then does nothing.
  if (FCollection && FCollection->HDR())
    FCollection->HDR()->ReloadPrograms();
}

TPHDRForm* GetPHDRForm()
{
  return GetSlotWindow<TPHDRForm>();
}

TDOFShaderForm* GetDOFShaderForm()
{
  return GetSlotWindow<TDOFShaderForm>();
}

TGammaShaderForm* GetGammaShaderForm()
{
  return GetSlotWindow<TGammaShaderForm>();
}

void FreePHDRForms()
{
  // The main window goes first: its UpdateControls asks for the other two through their getters,
  // which it can no longer do once it is freed.
  FreeSlotWindow<TPHDRForm>();
  FreeSlotWindow<TDOFShaderForm>();
  FreeSlotWindow<TGammaShaderForm>();
}
