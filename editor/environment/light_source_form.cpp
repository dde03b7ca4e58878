/*
 * Builds the light window and moves values between its controls and one light of the bound
 * manager. The list row is the light's index in the manager, so UpdateLightList packs the lights
 * before it numbers the rows, and the edit handlers reach the light through SelectedLight.
 * Selecting a row runs UpdateControls, which copies the light into the controls; an edit runs
 * ColorChange, CoordinateChange or NumberChange, which copies one control back. The roles and the
 * Attached flag are fields of the manager, not of the light. Adding, deleting and opening rebuild
 * the list and so drop the selection.
 */
#include "editor/environment/light_source_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/environment.h"
#include "game/environment/light_sources.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

// These texts are captions and also parts of object names: red of the ambient group gives
// UpDownRAmbient and EditRAmbient. Their order is the index order that LsfColor, LsfSetChannel and
// CoordinateChange expect.
const char* const LsfColorGroups[3] = {"Ambient", "Diffuse", "Specular"};
const char* const LsfChannels[4] = {"R", "G", "B", "A"};
const char* const LsfAxes[4] = {"X", "Y", "Z", "W"};

// Maps a group index to the light's own colour object: 0 ambient, 1 diffuse, anything else
// specular. ColorChange writes through the result, so it has to be the light's object and not a
// copy.
TQVRColor* LsfColor(const TQVRLightSource& ALight, Integer AColor)
{
  return AColor == 0 ? ALight.Ambient() : AColor == 1 ? ALight.Diffuse() : ALight.Specular();
}

// Channels 0 to 2 are red, green and blue; any other value falls to alpha. AValue is a fraction
// from 0 to 1, not the 0 to 255 of the up-downs.
void LsfSetChannel(TQVRColor& AColor, Integer AChannel, Single AValue)
{
  switch (AChannel) {
  case 0: AColor.SetRed(AValue); break;
  case 1: AColor.SetGreen(AValue); break;
  case 2: AColor.SetBlue(AValue); break;
  default: AColor.SetAlpha(AValue); break;
  }
}

// Looks the environment up anew at each call and gives nullptr without a main form or a project,
// so callers test the result first.
TXEnvironment* LsfEnvironment()
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  return P ? P->Environment() : nullptr;
}

}  // namespace

// Makes the controls, wires their handlers and collects in FLightControls those that need a
// selected light. UpdateControls comes near the end because it writes through the control
// pointers, which are null until they are set here.
TLightSourceManagerForm::TLightSourceManagerForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("LightSourceManagerForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  ListBoxLights = new QListWidget(this);
  ListBoxLights->setObjectName("ListBoxLights");
  ListBoxLights->setMaximumWidth(60);
  // Placeholder numbers until a manager is bound: SelectedLight gives nullptr for these rows while
  // FManager is null, and UpdateLightList replaces them.
  for (Integer I = 0; I < 8; ++I)
    ListBoxLights->addItem(QString::number(I));
  // Both signals are needed: a click on the row that is already current changes no row but still
  // refreshes the controls, while currentRowChanged covers the keyboard.
  connect(ListBoxLights, &QListWidget::itemClicked, this, Guarded([this] { UpdateControls(); }));
  connect(ListBoxLights, &QListWidget::currentRowChanged, this, Guarded([this] { UpdateControls(); }));
  Left->addWidget(ListBoxLights, 1);
  const auto Button = [this](const char* AName, const char* ACaption, void (TLightSourceManagerForm::*AHandler)()) {
    return AddWindowButton(this, AName, ACaption, [this, AHandler] { (this->*AHandler)(); });
  };
  for (QPushButton* B : {Button("ButtonAdd", "Add", &TLightSourceManagerForm::ButtonAddClick),
                         Button("ButtonDelete", "Delete", &TLightSourceManagerForm::ButtonDeleteClick),
                         Button("ButtonOpen", "Open", &TLightSourceManagerForm::ButtonOpenClick),
                         Button("ButtonSave", "Save", &TLightSourceManagerForm::ButtonSaveClick),
                         Button("ButtonSaveAs", "SaveAs", &TLightSourceManagerForm::ButtonSaveAsClick)})
    Left->addWidget(B);
  Layout->addLayout(Left);

  auto* Right = new QGridLayout;
  Right->addWidget(new QLabel("LightStyle", this), 0, 0);
  ComboBoxLightStyle = new QComboBox(this);
  ComboBoxLightStyle->setObjectName("ComboBoxLightStyle");
  // The line order has to match TLightStyle, since the index is cast to the style and
  // UpdateControls casts the style back. The lines are added before the connect, so the first line
  // becoming current calls no handler.
  ComboBoxLightStyle->addItems({"lsSpot", "lsOmni", "lsParallel"});
  connect(ComboBoxLightStyle, &QComboBox::currentIndexChanged, this, PtGuarded([this](int AIndex) {
            // The index is -1 when the combo has no current line; the range test keeps that out of
            // the cast.
            if (TQVRLightSource* L = SelectedLight(); L && AIndex >= 0 && AIndex <= lsParallel)
              L->SetLightStyle(TLightStyle(AIndex));
          }));
  Right->addWidget(ComboBoxLightStyle, 0, 1);
  CheckBoxShining = new QCheckBox("Shining", this);
  CheckBoxShining->setObjectName("CheckBoxShining");
  connect(CheckBoxShining, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (TQVRLightSource* L = SelectedLight())
              L->SetShining(AOn);
          }));
  Right->addWidget(CheckBoxShining, 0, 2);
  // This assignment has to stay ahead of the push_back calls below, or it would drop their
  // controls from the list that UpdateControls enables and disables.
  FLightControls = {ComboBoxLightStyle, CheckBoxShining};

  auto* Colors = new QHBoxLayout;
  for (Integer C = 0; C < 3; ++C) {
    auto* Group = new QGroupBox(LsfColorGroups[C], this);
    auto* Grid = new QGridLayout(Group);
    for (Integer K = 0; K < 4; ++K) {
      const String Tail = String(LsfChannels[K]) + LsfColorGroups[C];
      QSpinBox* UpDown = PtUpDown(Group, ("UpDown" + Tail).c_str(), ("Edit" + Tail).c_str(), 0, 255);
      // C and K are captured by value, so each up-down keeps its own group and channel after the
      // loop has moved on.
      PtOnUpDownChange(UpDown, this, [this, C, K](Integer) { ColorChange(C, K); });
      UpDownColors[C][K] = UpDown;
      Grid->addWidget(new QLabel(LsfChannels[K], Group), K, 0);
      Grid->addWidget(UpDown, K, 1);
      FLightControls.push_back(UpDown);
    }
    Colors->addWidget(Group);
  }
  Right->addLayout(Colors, 1, 0, 1, 3);

  auto* Vectors = new QHBoxLayout;
  for (Integer V = 0; V < 2; ++V) {
    const char* Name = V == 0 ? "Position" : "SpotDirection";
    auto* Group = new QGroupBox(Name, this);
    auto* Grid = new QGridLayout(Group);
    for (Integer K = 0; K < 4; ++K) {
      QLineEdit* Edit = PtLineEdit(Group, ("Edit" + String(Name) + LsfAxes[K]).c_str());
      connect(Edit, &QLineEdit::textChanged, this, Guarded([this, V, K] { CoordinateChange(V == 1, K); }));
      (V == 0 ? EditPosition : EditSpotDirection)[K] = Edit;
      Grid->addWidget(new QLabel(LsfAxes[K], Group), K, 0);
      Grid->addWidget(Edit, K, 1);
      FLightControls.push_back(Edit);
    }
    Vectors->addWidget(Group);
  }
  Right->addLayout(Vectors, 2, 0, 1, 3);

  auto* Numbers = new QGridLayout;
  // Each row holds the address of a member pointer, so the loop can store the new edit in its
  // member. NumberChange later tells the edits apart by comparing with those members.
  const struct { const char* Name; QLineEdit** Edit; } NumberRows[] = {
      {"ConstAttenuation", &EditConstAttenuation},
      {"QuadraticAttenuation", &EditQuadraticAttenuation},
      {"SpotCutOff", &EditSpotCutOff},
      {"SpotExponent", &EditSpotExponent},
  };
  int Row = 0;
  for (const auto& N : NumberRows) {
    QLineEdit* Edit = PtLineEdit(this, ("Edit" + String(N.Name)).c_str());
    *N.Edit = Edit;
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { NumberChange(Edit); }));
    Numbers->addWidget(new QLabel(N.Name, this), Row, 0);
    Numbers->addWidget(Edit, Row++, 1);
    FLightControls.push_back(Edit);
  }
  Right->addLayout(Numbers, 3, 0, 1, 2);

  auto* Roles = new QVBoxLayout;
  const struct { const char* Name; QCheckBox** Box; } RoleRows[] = {
      {"MainLight", &CheckBoxMainLight},
      {"ShadowLight", &CheckBoxShadowLight},
      {"LensFlareLight", &CheckBoxLensFlareLight},
      {"MoonLight", &CheckBoxMoonLight},
  };
  for (const auto& R : RoleRows) {
    auto* Box = new QCheckBox(R.Name, this);
    Box->setObjectName(QString("CheckBox") + R.Name);
    *R.Box = Box;
    connect(Box, &QCheckBox::toggled, this, Guarded([this, Box] { RoleClick(Box); }));
    Roles->addWidget(Box);
    FLightControls.push_back(Box);
  }
  CheckBoxAttached = new QCheckBox("Attached", this);
  CheckBoxAttached->setObjectName("CheckBoxAttached");
  connect(CheckBoxAttached, &QCheckBox::toggled, this, Guarded([this] { AttachedClick(); }));
  Roles->addWidget(CheckBoxAttached);
  // Attached belongs to the manager, yet its box is enabled only while a light is selected,
  // because it joins this list.
  FLightControls.push_back(CheckBoxAttached);
  Right->addLayout(Roles, 3, 2);

  auto* Places = new QGridLayout;
  const struct { const char* Name; const char* Caption; void (TLightSourceManagerForm::*Handler)(); } PlaceRows[] = {
      {"ButtonPositionCamera", "Position from camera", &TLightSourceManagerForm::ButtonPositionCameraClick},
      {"ButtonPositionShadow", "Position from shadow", &TLightSourceManagerForm::ButtonPositionShadowClick},
      {"ButtonPostionLensFlare", "Postion from lensflare", &TLightSourceManagerForm::ButtonPostionLensFlareClick},
      {"ButtonPositionMoon", "Position from moon", &TLightSourceManagerForm::ButtonPositionMoonClick},
      {"ButtonSpotDirectionCamera", "Spot dir. from camera", &TLightSourceManagerForm::ButtonSpotDirectionCameraClick},
  };
  int Index = 0;
  for (const auto& P : PlaceRows) {
    QPushButton* B = Button(P.Name, P.Caption, P.Handler);
    // Three buttons to a row: index 2 lands in row 0, column 2, and index 3 in row 1, column 0.
    Places->addWidget(B, Index / 3, Index % 3);
    ++Index;
  }
  Right->addLayout(Places, 4, 0, 1, 3);
  Layout->addLayout(Right, 1);
  UpdateControls();
  setWindowTitle("LightSourceManager");
}

// Keeps the bare pointer, so a manager about to be destroyed has to be unbound with nullptr first.
// The list is then empty and SelectedLight gives nullptr.
void TLightSourceManagerForm::SetLightSourceManager(TXLightSourceManager* AManager)
{
  FManager = AManager;
  UpdateLightList();
}

void TLightSourceManagerForm::UpdateLightList()
{
  {
    // Clearing and filling would otherwise run UpdateControls on a half built list; the single
    // call after this block shows the final state.
    const QSignalBlocker Quiet(ListBoxLights);
    ListBoxLights->clear();
    if (FManager) {
      // Packing closes the gaps between lights, so that the rows 0 to GetCount() - 1 can serve
      // directly as light indices in SelectedLight and in the role fields.
      FManager->PackLights();
      for (Integer I = 0; I < FManager->GetCount(); ++I)
        ListBoxLights->addItem(QString::number(I));
    }
    ListBoxLights->setCurrentRow(-1);
  }
  UpdateControls();
}

// The row is checked against the manager's count as well as the list's, because the manager can
// lose lights while the list still shows the old numbers. With three rows and two lights left, row
// 2 gives nullptr.
TQVRLightSource* TLightSourceManagerForm::SelectedLight() const
{
  const int Row = ListBoxLights->currentRow();
  if (!FManager || Row < 0 || Row >= ListBoxLights->count() || Row >= FManager->GetCount())
    return nullptr;
  return FManager->GetLightSource(Row);
}

// Copies one way, from the light to the controls. The setters used here must not set off the
// change handlers, or showing a light would write rounded values back into it.
void TLightSourceManagerForm::UpdateControls()
{
  TQVRLightSource* L = SelectedLight();
  for (QWidget* W : FLightControls)
    W->setEnabled(L != nullptr);
  // The controls are emptied as well as disabled, so no value of the light shown before stays on
  // view.
  if (!L) {
    for (auto& Color : UpDownColors)
      for (QSpinBox* UpDown : Color)
        PtShowUpDown(UpDown, 0);
    for (QLineEdit* E : {EditPosition[0], EditPosition[1], EditPosition[2], EditPosition[3], EditSpotDirection[0],
                         EditSpotDirection[1], EditSpotDirection[2], EditSpotDirection[3], EditConstAttenuation,
                         EditQuadraticAttenuation, EditSpotCutOff, EditSpotExponent})
      TXFrmTools::SetControlText(E, String());
    TXFrmTools::SetControlInt(ComboBoxLightStyle, 0);
    for (QCheckBox* B : {CheckBoxShining, CheckBoxMainLight, CheckBoxShadowLight, CheckBoxLensFlareLight,
                         CheckBoxMoonLight, CheckBoxAttached})
      TXFrmTools::SetControlBool(B, false);
    return;
  }
  const Integer Number = ListBoxLights->currentRow();
  TXFrmTools::SetControlInt(ComboBoxLightStyle, Integer(L->LightStyle()));
  for (Integer C = 0; C < 3; ++C) {
    // Colours are stored as fractions and shown in steps of 1/255: 0.2 shows as 51, and
    // ColorChange turns 51 back into 0.2. A value between two steps is shown rounded but stays
    // exact in the light until its up-down changes.
    const TVector4f& V = LsfColor(*L, C)->Color();
    for (Integer K = 0; K < 4; ++K)
      PtShowUpDown(UpDownColors[C][K], PtRound(V[K] * 255.0));
  }
  for (Integer K = 0; K < 4; ++K) {
    TXFrmTools::SetControlText(EditPosition[K], SingleToStr(L->Position()->AsVector()[K]));
    TXFrmTools::SetControlText(EditSpotDirection[K], SingleToStr(L->SpotDirection()->AsVector()[K]));
  }
  TXFrmTools::SetControlText(EditConstAttenuation, SingleToStr(L->ConstAttenuation()));
  TXFrmTools::SetControlText(EditQuadraticAttenuation, SingleToStr(L->QuadraticAttenuation()));
  TXFrmTools::SetControlText(EditSpotCutOff, SingleToStr(L->SpotCutOff()));
  TXFrmTools::SetControlText(EditSpotExponent, SingleToStr(L->SpotExponent()));
  TXFrmTools::SetControlBool(CheckBoxShining, L->Shining());
  // A role is a light index in the manager, so a box is checked when that index equals the
  // selected row. One light can hold several roles at once.
  TXFrmTools::SetControlBool(CheckBoxMainLight, Number == FManager->MainIndex);
  TXFrmTools::SetControlBool(CheckBoxShadowLight, Number == FManager->ShadowIndex);
  TXFrmTools::SetControlBool(CheckBoxLensFlareLight, Number == FManager->LensFlareIndex);
  TXFrmTools::SetControlBool(CheckBoxMoonLight, Number == FManager->MoonIndex);
  TXFrmTools::SetControlBool(CheckBoxAttached, FManager->Attached);
}

// Writes just the channel that changed; the other three keep their stored values instead of taking
// the rounded ones of the up-downs.
void TLightSourceManagerForm::ColorChange(Integer AColor, Integer AChannel)
{
  if (TQVRLightSource* L = SelectedLight())
    LsfSetChannel(*LsfColor(*L, AColor), AChannel, Single(UpDownColors[AColor][AChannel]->value() / 255.0));
}

// Runs at each change of the text, so a number is stored while it is typed: 1, then 12. Text that
// does not convert stores 0 and is itself left alone.
void TLightSourceManagerForm::CoordinateChange(bool ASpotDirection, Integer AIndex)
{
  TQVRLightSource* L = SelectedLight();
  if (!L)
    return;
  const QLineEdit* Edit = (ASpotDirection ? EditSpotDirection : EditPosition)[AIndex];
  const Single Value = Single(TextToFloatDef(QStringToAnsi(Edit->text()), 0));
  (ASpotDirection ? L->SpotDirection() : L->Position())->SetCoordinate(AIndex, Value);
}

// The edit's identity picks the property, and the last branch stands for EditSpotExponent. Text
// that does not convert counts as 0, as in CoordinateChange.
void TLightSourceManagerForm::NumberChange(QLineEdit* AEdit)
{
  TQVRLightSource* L = SelectedLight();
  if (!L)
    return;
  const Single Value = Single(TextToFloatDef(QStringToAnsi(AEdit->text()), 0));
  if (AEdit == EditConstAttenuation)
    L->SetConstAttenuation(Value);
  else if (AEdit == EditQuadraticAttenuation)
    L->SetQuadraticAttenuation(Value);
  else if (AEdit == EditSpotCutOff)
    L->SetSpotCutOff(Value);   // outside 0..90 and not 180: refused by the light, the text stays
  else
    L->SetSpotExponent(Value);
}

// Decides from the manager's index, not from the box's new state. With row 2 selected, a moon
// index of 5 becomes 2, and an index of 2 becomes -1, which no row equals.
void TLightSourceManagerForm::RoleClick(QCheckBox* ABox)
{
  if (!SelectedLight())
    return;
  const Integer Number = ListBoxLights->currentRow();
  // A reference, so the assignments below write straight into the manager's field.
  Integer& Role = ABox == CheckBoxMainLight     ? FManager->MainIndex
                  : ABox == CheckBoxShadowLight ? FManager->ShadowIndex
                  : ABox == CheckBoxLensFlareLight ? FManager->LensFlareIndex
                                                   : FManager->MoonIndex;
  // The main and shadow roles are given, never taken back; the two others toggle.
  if (ABox == CheckBoxMainLight || ABox == CheckBoxShadowLight)
    Role = Number;
  else
    Role = Role == Number ? -1 : Number;
  // The box has already toggled by itself. Clearing the main box of light 2 stores 2 again, and
  // this line puts the check mark back.
  TXFrmTools::SetControlBool(ABox, Role == Number);
}

// Flips the manager's flag and then shows it, so the flag and not the box decides the state.
void TLightSourceManagerForm::AttachedClick()
{
  if (!FManager)
    return;
  FManager->Attached = !FManager->Attached;
  TXFrmTools::SetControlBool(CheckBoxAttached, FManager->Attached);
}

// ASet returns whether it changed the light; false leaves the controls as they are. A selected
// light implies a manager, so ASet may use FManager untested. A project is required even by
// callers that ignore it. The body stands in this source file, so other files cannot instantiate
// it.
template <class F>
void TLightSourceManagerForm::WithProjectLight(F ASet)
{
  TQVRLightSource* L = SelectedLight();
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  if (!L || !P)
    return;
  if (ASet(*L, *P))
    UpdateControls();
}

void TLightSourceManagerForm::ButtonPositionCameraClick()
{
  WithProjectLight([](TQVRLightSource& L, TXProject& P) {
    if (!P.Camera())
      return false;
    L.SetWorldPosition(P.Camera()->GetWorldPosition());
    return true;
  });
}

void TLightSourceManagerForm::ButtonPositionShadowClick()
{
  // The shadow light is the one the manager names, and it may be the selected light itself, which
  // then receives its own position.
  WithProjectLight([this](TQVRLightSource& L, TXProject&) {
    TQVRLightSource* Shadow = FManager->GetShadowLight();
    if (!Shadow)
      return false;
    L.SetWorldPosition(Shadow->GetWorldPosition());
    return true;
  });
}

void TLightSourceManagerForm::ButtonPostionLensFlareClick()
{
  WithProjectLight([](TQVRLightSource& L, TXProject&) {
    // Without an environment or a lens flare the light stays where it is and nothing is refilled;
    // the moon button below follows the same path.
    TXEnvironment* E = LsfEnvironment();
    if (!E || !E->LensFlare())
      return false;
    L.SetWorldPosition(E->LensFlare()->GetWorldPosition());
    return true;
  });
}

void TLightSourceManagerForm::ButtonPositionMoonClick()
{
  WithProjectLight([](TQVRLightSource& L, TXProject&) {
    TXEnvironment* E = LsfEnvironment();
    if (!E || !E->Moon())
      return false;
    L.SetWorldPosition(E->Moon()->GetWorldPosition());
    return true;
  });
}

void TLightSourceManagerForm::ButtonSpotDirectionCameraClick()
{
  WithProjectLight([](TQVRLightSource& L, TXProject& P) {
    if (!P.Camera())
      return false;
    const TVector4f At = P.Camera()->GetWorldPosition();
    L.SpotDirection()->SetVector4(At.X, At.Y, At.Z, At.W);
    return true;
  });
}

// The new light is not selected, since the rebuild leaves no current row; the user picks it from
// the list to edit it.
void TLightSourceManagerForm::ButtonAddClick()
{
  if (!FManager)
    return;
  FManager->AddLightSource();
  UpdateLightList();
}

// The row is read before the rebuild, while it still names the light. Without a selection nothing
// is deleted, but the list is packed and refilled all the same.
void TLightSourceManagerForm::ButtonDeleteClick()
{
  if (!FManager)
    return;
  if (SelectedLight())
    FManager->DeleteLight(ListBoxLights->currentRow());
  UpdateLightList();
}

void TLightSourceManagerForm::ButtonOpenClick()
{
  String Name;
  // The manager is tested first, so no dialog opens without one, and a cancelled dialog leaves
  // lights and list as they were.
  if (!FManager || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", String(), PtParserFileFilter, "", Name))
    return;
  // A file that does not read raises here, before anything changed.
  FManager->ReadFromFile(Name);
  UpdateLightList();
}

// FManager has to be bound: the lambda uses it untested, and both callers check it before they
// come here.
bool TLightSourceManagerForm::SaveTo(const String& AFileName)
{
  return PtSaveFile(AFileName, [&] { return FManager->SaveToFile(AFileName); });
}

void TLightSourceManagerForm::ButtonSaveClick()
{
  if (FManager)
    SaveTo(FManager->FileName());
}

void TLightSourceManagerForm::ButtonSaveAsClick()
{
  String Name;
  if (FManager && ChooseProgramFile(TPlatformUIHooks::fdkSave, "SaveAs", String(), PtParserFileFilter, "", Name))
    SaveTo(Name);
}

TLightSourceManagerForm* GetLightSourceManagerForm()
{
  return GetSlotWindow<TLightSourceManagerForm>();
}

void FreeLightSourceManagerForm()
{
  FreeSlotWindow<TLightSourceManagerForm>();
}
