/*
 * Runs the window that edits a library of particle sources, where an entry holds the settings of a
 * source effect, those of a lightning effect and a link to a manager in a collection. Static
 * tables tie most controls to the setting they edit: the constructor loops over them to build
 * controls and handlers, ClearControls to empty them and ShowSource to fill them. Choosing a row
 * runs ShowSelected, which clears first and then fills. Handlers keep no entry pointer but look up
 * the selected entry each time, so they do nothing without a selection. Create effect carries the
 * selected entry over to the picked objects of the project.
 */
#include "editor/environment/pfx_source_form.h"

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
#include <QVBoxLayout>

#include "editor/environment/pfx_controls.h"
#include "editor/environment/pfx_manager_form.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/render/pfx.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/particle_source.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

using TSrc = TQVRSourcePFXEffect;
// Four decimals for the numbers of both groups: 0.25 is shown as "0.2500". Only the text is
// rounded; the stored value stays as it is until the edit is changed.
const char* const cSourceNumberFormat = "%0.4f";

// A number of the source effect: its edit, accessors, the value of a text that is not a number and
// the text of the clear state.
struct TSourceNumber
{
  const char* Caption;
  const char* Name;
  // A pointer to member lets the static table name a control before any window exists;
  // this->*N.Edit finds the control of the window at hand.
  QLineEdit* TFormPFXSourceEditor::*Edit;
  Single (TSrc::*Get)() const;
  void (TSrc::*Set)(Single);
  // Stored when the text is not a number, so an unreadable EffectScale becomes 1 and an unreadable
  // LifeTime becomes -1.
  Single Default;
  // Kept as text and apart from Default, because the two may differ: ParticleInterval is cleared
  // to an empty edit, while its fallback value is 0.
  const char* Clear;
};
// The order of the rows is the order in which the constructor adds the edits to the group. A new
// number needs its row here and its edit member in the class; building, clearing, showing and
// storing follow from the loops.
const TSourceNumber SourceNumbers[] = {
    {"VelocityDispersion", "EditSrcVelocityDispersion", &TFormPFXSourceEditor::EditSrcVelocityDispersion,
     &TSrc::VelocityDispersion, &TSrc::SetVelocityDispersion, 0, ""},
    {"PositionDispersion", "EditSrcPositionDispersion", &TFormPFXSourceEditor::EditSrcPositionDispersion,
     &TSrc::PositionDispersion, &TSrc::SetPositionDispersion, 0, ""},
    {"ParticleInterval", "EditSrcParticleInterval", &TFormPFXSourceEditor::EditSrcParticleInterval, &TSrc::ParticleInterval,
     &TSrc::SetParticleInterval, 0, ""},
    {"RotationDispersion", "EditSrcRotationDispersion", &TFormPFXSourceEditor::EditSrcRotationDispersion,
     &TSrc::RotationDispersion, &TSrc::SetRotationDispersion, 0, ""},
    {"EffectScale", "EditSrcEffectScale", &TFormPFXSourceEditor::EditSrcEffectScale, &TSrc::EffectScale, &TSrc::SetEffectScale,
     1.0f, "1"},
    {"LifeTime", "EditSrcLifeTime", &TFormPFXSourceEditor::EditSrcLifeTime, &TSrc::LifeTime, &TSrc::SetLifeTime, -1.0f, "-1"},
    {"MinExpInitSpeed", "EditSrcMinExpInitSpeed", &TFormPFXSourceEditor::EditSrcMinExpInitSpeed, &TSrc::MinExpInitSpeed,
     &TSrc::SetMinExpInitSpeed, 0, "0"},
    {"MaxExpInitSpeed", "EditSrcMaxExpInitSpeed", &TFormPFXSourceEditor::EditSrcMaxExpInitSpeed, &TSrc::MaxExpInitSpeed,
     &TSrc::SetMaxExpInitSpeed, 0, "0"},
    {"SleepTime", "EditSrcSleepTime", &TFormPFXSourceEditor::EditSrcSleepTime, &TSrc::SleepTime, &TSrc::SetSleepTime, 0, "0"},
};

// Works like TSourceNumber for a yes/no setting, without a default: a box always has a state, and
// ClearControls unchecks it.
struct TSourceFlag
{
  const char* Name;
  const char* Caption;
  QCheckBox* TFormPFXSourceEditor::*Box;
  bool (TSrc::*Get)() const;
  void (TSrc::*Set)(bool);
};
const TSourceFlag SourceFlags[] = {
    {"CheckBoxSrcEnabled", "Enabled", &TFormPFXSourceEditor::CheckBoxSrcEnabled, &TSrc::Enabled, &TSrc::SetEnabled},
    {"CheckBoxSrcDisabledIfOwnerInvisible", "DisabledIfOwnerInvisible", &TFormPFXSourceEditor::CheckBoxSrcDisabledIfOwnerInvisible,
     &TSrc::DisabledIfOwnerInvisible, &TSrc::SetDisabledIfOwnerInvisible},
};

// The enumerations of the source effect: their names and accessors as whole numbers.
struct TSourceMode
{
  const char* Caption;
  const char* Name;
  QComboBox* TFormPFXSourceEditor::*Combo;
  // Only a view of a name array that lives elsewhere. A row number is cast to the enumeration
  // value, so the names have to stand in the enumeration's order.
  std::span<const char* const> Names;
  // The three modes have different enumeration types, so one pointer-to-member type cannot serve
  // them. Lambdas without captures convert to these plain function pointers and hide the casts to
  // and from Integer.
  Integer (*Get)(const TSrc&);
  void (*Set)(TSrc&, Integer);
};
const TSourceMode SourceModes[] = {
    {"VelocityMode", "ComboBoxSrcVelocityMode", &TFormPFXSourceEditor::ComboBoxSrcVelocityMode, SourcePFXVelocityModeNames,
     [](const TSrc& S) { return Integer(S.VelocityMode()); },
     [](TSrc& S, Integer V) { S.SetVelocityMode(TQVRSourcePFXVelocityMode(V)); }},
    {"DispersionMode", "ComboBoxSrcDispersionMode", &TFormPFXSourceEditor::ComboBoxSrcDispersionMode,
     SourcePFXDispersionModeNames, [](const TSrc& S) { return Integer(S.DispersionMode()); },
     [](TSrc& S, Integer V) { S.SetDispersionMode(TQVRSourcePFXDispersionMode(V)); }},
    {"ProgressMode", "ComboBoxSrcProgressMode", &TFormPFXSourceEditor::ComboBoxSrcProgressMode, SourcePFXProgressModeNames,
     [](const TSrc& S) { return Integer(S.ProgressMode()); },
     [](TSrc& S, Integer V) { S.SetProgressMode(TQVRSourcePFXProgressMode(V)); }},
};

// The lightning settings are plain data members and not accessor pairs, so the table points at the
// field itself, and storing a value is a simple assignment.
struct TThorNumber
{
  const char* Caption;
  const char* Name;
  QLineEdit* TFormPFXSourceEditor::*Edit;
  Single TQVRBThorFX::*Field;
};
const TThorNumber ThorNumbers[] = {
    {"GlowSize", "EditBThorFXGlowSize", &TFormPFXSourceEditor::EditBThorFXGlowSize, &TQVRBThorFX::GlowSize},
    {"Vibrate", "EditBThorFXVibrate", &TFormPFXSourceEditor::EditBThorFXVibrate, &TQVRBThorFX::Vibrate},
    {"Wildness", "EditBThorFXWildness", &TFormPFXSourceEditor::EditBThorFXWildness, &TQVRBThorFX::Wildness},
};

struct TThorFlag
{
  const char* Name;
  const char* Caption;
  QCheckBox* TFormPFXSourceEditor::*Box;
  bool TQVRBThorFX::*Field;
};
const TThorFlag ThorFlags[] = {
    {"CheckBoxBThorFXCore", "Core", &TFormPFXSourceEditor::CheckBoxBThorFXCore, &TQVRBThorFX::Core},
    {"CheckBoxBThorFXGlow", "Glow", &TFormPFXSourceEditor::CheckBoxBThorFXGlow, &TQVRBThorFX::Glow},
    {"CheckBoxBThorFXZWrite", "ZWrite", &TFormPFXSourceEditor::CheckBoxBThorFXZWrite, &TQVRBThorFX::ZWrite},
    {"CheckBoxBThorFXZTest", "ZTest", &TFormPFXSourceEditor::CheckBoxBThorFXZTest, &TQVRBThorFX::ZTest},
};

// No names are kept here, unlike in TSourceMode: both boxes use BlendingModeNames, which
// ShowSource puts in when an entry is shown.
struct TThorBlending
{
  const char* Caption;
  const char* Name;
  QComboBox* TFormPFXSourceEditor::*Combo;
  TBlendingMode TQVRBThorFX::*Field;
};
const TThorBlending ThorBlendings[] = {
    {"CoreBlendingMode", "ComboBoxBThorFXCoreBlendingMode", &TFormPFXSourceEditor::ComboBoxBThorFXCoreBlendingMode,
     &TQVRBThorFX::CoreBlendingMode},
    {"GlowBlendingMode", "ComboBoxBThorFXGlowBlendingMode", &TFormPFXSourceEditor::ComboBoxBThorFXGlowBlendingMode,
     &TQVRBThorFX::GlowBlendingMode},
};

// The coordinates and colours shown as text and edited by their dialogs.
struct TSourceVector
{
  const char* Caption;
  const char* Name;
  const char* Button;
  QLineEdit* TFormPFXSourceEditor::*Edit;
  // Takes a const entry but returns a pointer to its live, changeable coordinates. ShowSource can
  // therefore read the text through the same function that gives the dialog its object to edit.
  TQVRCoordinates* (*Of)(const TXPFXLibSource&);
};
const TSourceVector SourceVectors[] = {
    {"InitialVelocity", "EditSrcInitialVelocity", "ButtonSrcInitialVelocity", &TFormPFXSourceEditor::EditSrcInitialVelocity,
     [](const TXPFXLibSource& S) { return S.SourceData()->InitialVelocity(); }},
    {"InitialPosition", "EditSrcInitialPosition", "ButtonSrcInitialPosition", &TFormPFXSourceEditor::EditSrcInitialPosition,
     [](const TXPFXLibSource& S) { return S.SourceData()->InitialPosition(); }},
    {"Pos.Disp.Range", "EditSrcPositionDispersionRange", "ButtonSrcPositionDispersionRange",
     &TFormPFXSourceEditor::EditSrcPositionDispersionRange,
     [](const TXPFXLibSource& S) { return S.SourceData()->PositionDispersionRange(); }},
};
// Shares the row type with SourceVectors so that one helper in the constructor builds both sets;
// only the lambdas differ, reaching through ThorData and not SourceData.
const TSourceVector ThorVectors[] = {
    {"Target", "EditBThorFXTarget", "ButtonBThorFXTarget", &TFormPFXSourceEditor::EditBThorFXTarget,
     [](const TXPFXLibSource& S) { return S.ThorData()->Target(); }},
    {"Offset", "EditBThorFXOffset", "ButtonBThorFXOffset", &TFormPFXSourceEditor::EditBThorFXOffset,
     [](const TXPFXLibSource& S) { return S.ThorData()->Offset(); }},
};

// The same idea as TSourceVector, kept as its own type because Of returns a colour, which is
// edited by a different dialog.
struct TThorColour
{
  const char* Caption;
  const char* Name;
  const char* Button;
  QLineEdit* TFormPFXSourceEditor::*Edit;
  TQVRColor* (*Of)(const TXPFXLibSource&);
};
const TThorColour ThorColours[] = {
    {"InnerColor", "EditBThorFXInnerColor", "ButtonBThorFXInnerColor", &TFormPFXSourceEditor::EditBThorFXInnerColor,
     [](const TXPFXLibSource& S) { return S.ThorData()->InnerColor(); }},
    {"OuterColor", "EditBThorFXOuterColor", "ButtonBThorFXOuterColor", &TFormPFXSourceEditor::EditBThorFXOuterColor,
     [](const TXPFXLibSource& S) { return S.ThorData()->OuterColor(); }},
    {"CoreColor", "EditBThorFXCoreColor", "ButtonBThorFXCoreColor", &TFormPFXSourceEditor::EditBThorFXCoreColor,
     [](const TXPFXLibSource& S) { return S.ThorData()->CoreColor(); }},
};

void SourceShowFloat(QLineEdit* AEdit, Single AValue)
{
  TXFrmTools::SetEditFloat(AEdit, cSourceNumberFormat, AValue);
}

}  // namespace

// Builds the left column with the library and its buttons, then the right side with the entry's
// panel above the two effect groups. The order of the loops gives the order of the rows inside a
// group. Handlers are attached before any library is bound, so they must cope with there being no
// selected entry.
TFormPFXSourceEditor::TFormPFXSourceEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormPFXSourceEditor");
  setWindowTitle("PFX Source Editor");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  setMinimumSize(395, 370);
  resize(1000, 660);
  auto* Columns = new QHBoxLayout(this);

  auto* PanelLeft = new QWidget(this);
  PanelLeft->setObjectName("PanelLeft");
  Columns->addWidget(PanelLeft);
  auto* Left = new QVBoxLayout(PanelLeft);
  Left->addWidget(new QLabel("Source library :", PanelLeft));
  ListBoxPFXSourceLibrary = PfxList(PanelLeft, "ListBoxPFXSourceLibrary", [this] { ListBoxPFXSourceLibraryClick(); });
  Left->addWidget(ListBoxPFXSourceLibrary);
  auto* LibraryButtons = new QGridLayout();
  Left->addLayout(LibraryButtons);
  ButtonAddPFXLibSource = PfxButton(PanelLeft, "ButtonAddPFXLibSource", "Add", [this] { ButtonAddPFXLibSourceClick(); });
  ButtonRemovePFXLibSource =
      PfxButton(PanelLeft, "ButtonRemovePFXLibSource", "Remove", [this] { ButtonRemovePFXLibSourceClick(); });
  ButtonOpen = PfxButton(PanelLeft, "ButtonOpen", "Open ...", [this] { ButtonOpenClick(); });
  ButtonSaveAs = PfxButton(PanelLeft, "ButtonSaveAs", "SaveAs ...", [this] { ButtonSaveAsClick(); });
  LibraryButtons->addWidget(ButtonAddPFXLibSource, 0, 0);
  LibraryButtons->addWidget(ButtonRemovePFXLibSource, 0, 1);
  LibraryButtons->addWidget(ButtonOpen, 1, 0);
  LibraryButtons->addWidget(ButtonSaveAs, 1, 1);
  ButtonCreateEffect = PfxButton(PanelLeft, "ButtonCreateEffect", "Create effect", [this] { ButtonCreateEffectClick(); });
  Left->addWidget(ButtonCreateEffect);
  // The effect list and its buttons have no action: what they are to do is not settled. Like the
  // thor group and "Create effect" they are never disabled.
  Left->addWidget(new QLabel("Effects :", PanelLeft));
  auto* Effects = new QListWidget(PanelLeft);
  Effects->setObjectName("ListBoxEffects");
  Effects->setMaximumHeight(60);
  Left->addWidget(Effects);
  auto* EffectButtons = new QGridLayout();
  Left->addLayout(EffectButtons);
  const char* const Idle[][2] = {{"ButtonDeleteEffect", "Delete"},       {"ButtonAssignToSource", "Assign to src."},
                                 {"ButtonAssignToEffect", "Assign to eff."}, {"ButtonParserOpen", "Parser Open..."},
                                 {"ButtonParserSave", "Parser Save..."}};
  for (size_t I = 0; I < std::size(Idle); ++I) {
    QPushButton* B = PfxButton(PanelLeft, Idle[I][0], Idle[I][1], [] {});
    // Fills two columns row by row: the button with index 3 lands in row 1, column 1.
    EffectButtons->addWidget(B, int(I / 2), int(I % 2));
  }

  auto* Right = new QVBoxLayout();
  Columns->addLayout(Right, 1);
  PanelTop = new QWidget(this);
  PanelTop->setObjectName("PanelTop");
  Right->addWidget(PanelTop);
  auto* Top = new QGridLayout(PanelTop);
  // Made without names, since they depend on the collection of the entry being shown; ShowSource
  // fills them in.
  ComboBoxLibManager = PfxComboBox(PanelTop, "ComboBoxLibManager", {}, [this] { ComboBoxLibManagerChange(); });
  Top->addWidget(new QLabel("LibManager", PanelTop), 0, 0);
  Top->addWidget(ComboBoxLibManager, 0, 1);
  Top->addWidget(PfxButton(PanelTop, "ButtonLibManager", "...", [this] { ButtonLibManagerClick(); }), 0, 2);
  EditLibSourceID = PfxEdit(PanelTop, "EditLibSourceID", [this] {
    // Text that is not a whole number is stored as 0.
    if (TXPFXLibSource* S = SelectedPFXLibSource())
      S->LibSourceID = TXFrmTools::GetEditInt(EditLibSourceID, 0);
  });
  PfxRow(Top, "LibSourceID", EditLibSourceID);
  EditLibSourceName = PfxEdit(PanelTop, "EditLibSourceName", [this] {
    if (TXPFXLibSource* S = SelectedPFXLibSource()) {
      S->LibSourceName = QStringToAnsi(EditLibSourceName->text());
      // Only the text of the current row is changed. Refilling the list here would drop the
      // selection while the person is still typing.
      ListBoxPFXSourceLibrary->currentItem()->setText(AnsiToQString(S->LibSourceName));
    }
  });
  PfxRow(Top, "LibSourceName", EditLibSourceName);

  auto* Groups = new QHBoxLayout();
  Right->addLayout(Groups);
  GroupBoxParticleFXEffect = new QGroupBox("ParticleFXEffect", this);
  GroupBoxParticleFXEffect->setObjectName("GroupBoxParticleFXEffect");
  Groups->addWidget(GroupBoxParticleFXEffect);
  auto* Src = new QGridLayout(GroupBoxParticleFXEffect);
  // Builds one row per vector in whichever grid it is given; the grid's parent widget, the group
  // box, becomes the parent of the edit.
  const auto VectorRows = [this](QGridLayout* AGrid, std::span<const TSourceVector> ARows) {
    for (const TSourceVector& V : ARows) {
      this->*V.Edit = PfxShowEdit(AGrid->parentWidget(), V.Name);
      // The handler outlives this loop but may hold V by reference, because V is an element of a
      // static table. A table built locally in the constructor would leave the handlers with
      // dangling references.
      PfxDialogRow(AGrid, V.Caption, this->*V.Edit, V.Button, [this, &V] {
        if (TXPFXLibSource* S = SelectedPFXLibSource())
          PfxEditCoordinates(V.Of(*S), this->*V.Edit, true);
      });
    }
  };
  VectorRows(Src, SourceVectors);
  for (const TSourceNumber& N : SourceNumbers) {
    // The lambda does not copy the edit pointer, which is only being assigned here; it follows
    // this->*N.Edit when it runs, after the assignment is done.
    this->*N.Edit = PfxEdit(GroupBoxParticleFXEffect, N.Name, [this, &N] {
      if (TXPFXLibSource* S = SelectedPFXLibSource())
        (S->SourceData()->*N.Set)(TXFrmTools::GetEditFloat(this->*N.Edit, N.Default));
    });
    PfxRow(Src, N.Caption, this->*N.Edit);
  }
  // Stands outside the table because it is a whole number, read with GetEditInt; text that is not
  // one counts as 1 particle.
  EditSrcExpNumbParticles = PfxEdit(GroupBoxParticleFXEffect, "EditSrcExpNumbParticles", [this] {
    if (TXPFXLibSource* S = SelectedPFXLibSource())
      S->SourceData()->SetExpNumbParticles(TXFrmTools::GetEditInt(EditSrcExpNumbParticles, 1));
  });
  PfxRow(Src, "ExpNumbParticles", EditSrcExpNumbParticles);
  for (const TSourceMode& M : SourceModes) {
    this->*M.Combo = PfxComboBox(GroupBoxParticleFXEffect, M.Name, M.Names, [this, &M] {
      TXPFXLibSource* S = SelectedPFXLibSource();
      // Row -1 means no choice, as after ClearControls, and must not be cast to an enumeration
      // value.
      if (S && (this->*M.Combo)->currentIndex() >= 0)
        M.Set(*S->SourceData(), (this->*M.Combo)->currentIndex());
    });
    PfxRow(Src, M.Caption, this->*M.Combo);
  }
  for (const TSourceFlag& F : SourceFlags) {
    this->*F.Box = PfxCheckBox(GroupBoxParticleFXEffect, F.Name, F.Caption, [this, &F] {
      if (TXPFXLibSource* S = SelectedPFXLibSource())
        (S->SourceData()->*F.Set)((this->*F.Box)->isChecked());
    });
    PfxRow(Src, "", this->*F.Box);
  }

  GroupBoxBThorFX = new QGroupBox("BThorFX", this);
  GroupBoxBThorFX->setObjectName("GroupBoxBThorFX");
  Groups->addWidget(GroupBoxBThorFX);
  auto* Thor = new QGridLayout(GroupBoxBThorFX);
  VectorRows(Thor, ThorVectors);
  for (const TThorNumber& N : ThorNumbers) {
    this->*N.Edit = PfxEdit(GroupBoxBThorFX, N.Name, [this, &N] {
      if (TXPFXLibSource* S = SelectedPFXLibSource())
        S->ThorData()->*N.Field = TXFrmTools::GetEditFloat(this->*N.Edit, 0);
    });
    PfxRow(Thor, N.Caption, this->*N.Edit);
  }
  // As with the vectors, the edit only shows the colour; the dialog button changes it, working on
  // the entry's own colour object.
  for (const TThorColour& C : ThorColours) {
    this->*C.Edit = PfxShowEdit(GroupBoxBThorFX, C.Name);
    PfxDialogRow(Thor, C.Caption, this->*C.Edit, C.Button, [this, &C] {
      if (TXPFXLibSource* S = SelectedPFXLibSource())
        PfxEditColor(C.Of(*S), this->*C.Edit);
    });
  }
  for (const TThorFlag& F : ThorFlags) {
    this->*F.Box = PfxCheckBox(GroupBoxBThorFX, F.Name, F.Caption, [this, &F] {
      if (TXPFXLibSource* S = SelectedPFXLibSource())
        S->ThorData()->*F.Field = (this->*F.Box)->isChecked();
    });
    PfxRow(Thor, "", this->*F.Box);
  }
  EditBThorFXOnCalcPointState = PfxEdit(GroupBoxBThorFX, "EditBThorFXOnCalcPointState", [this] {
    // The text is stored as typed, without any check of its content.
    if (TXPFXLibSource* S = SelectedPFXLibSource())
      S->ThorData()->OnCalcPointState = QStringToAnsi(EditBThorFXOnCalcPointState->text());
  });
  PfxRow(Thor, "OnCalcPointState", EditBThorFXOnCalcPointState);
  for (const TThorBlending& B : ThorBlendings) {
    // The box starts empty and gets its names when the first entry is shown, so until then there
    // is no row to store.
    this->*B.Combo = PfxComboBox(GroupBoxBThorFX, B.Name, {}, [this, &B] {
      TXPFXLibSource* S = SelectedPFXLibSource();
      if (S && (this->*B.Combo)->currentIndex() >= 0)
        S->ThorData()->*B.Field = TBlendingMode((this->*B.Combo)->currentIndex());
    });
    PfxRow(Thor, B.Caption, this->*B.Combo);
  }
  // Rows count from 0, so rowCount names the first unused one. Stretching that empty row keeps the
  // controls together at the top of the group.
  Src->setRowStretch(Src->rowCount(), 1);
  Thor->setRowStretch(Thor->rowCount(), 1);
  // Comes last because it clears and disables controls through pointers that are null until the
  // code above has made them.
  SetPFXSourceLibrary(nullptr);
}

// The list is filled in library order, so the current row is the entry's index. Row -1, when
// nothing is selected, is passed on to GetItem unchanged.
TXPFXLibSource* TFormPFXSourceEditor::SelectedPFXLibSource() const
{
  return FLibrary ? FLibrary->GetItem(ListBoxPFXSourceLibrary->currentRow()) : nullptr;
}

void TFormPFXSourceEditor::SetSelectedPFXLibSource(TXPFXLibSource* ASource)
{
  // Stays -1 when ASource is not in the library or no library is bound, and the call then ends
  // with nothing selected and the controls cleared. For an entry at index 2 the result is row 2.
  Integer Row = -1;
  for (Integer I = 0; FLibrary && I < FLibrary->Count(); ++I)
    if (FLibrary->GetItem(I) == ASource)
      Row = I;
  {
    // The handler is silenced here and called once below, so the controls are shown again even
    // when the row does not change.
    const QSignalBlocker Blocker(ListBoxPFXSourceLibrary);
    ListBoxPFXSourceLibrary->setCurrentRow(Row);
  }
  ListBoxPFXSourceLibraryClick();
}

// Runs while the newly chosen row is already current, so the handlers would find an entry to write
// to. Whatever is added here must be set without firing its handler, or the clear values would
// overwrite the settings about to be shown.
void TFormPFXSourceEditor::ClearControls()
{
  PfxShow(EditLibSourceID, String());
  PfxShow(EditLibSourceName, String());
  {
    // Clearing changes the current index to -1, and ComboBoxLibManagerChange stores the index
    // without testing it, so an unblocked clear could cost the entry its manager.
    const QSignalBlocker Blocker(ComboBoxLibManager);
    ComboBoxLibManager->clear();
  }
  for (const TSourceVector& V : SourceVectors)
    PfxShow(this->*V.Edit, String());
  for (const TSourceVector& V : ThorVectors)
    PfxShow(this->*V.Edit, String());
  for (const TThorColour& C : ThorColours)
    PfxShow(this->*C.Edit, String());
  // Uses the Clear texts of the table: EffectScale shows "1", LifeTime "-1", and ParticleInterval
  // stays empty.
  for (const TSourceNumber& N : SourceNumbers)
    PfxShow(this->*N.Edit, N.Clear);
  PfxShow(EditSrcExpNumbParticles, "1");
  for (const TThorNumber& N : ThorNumbers)
    PfxShow(this->*N.Edit, "0");
  PfxShow(EditBThorFXOnCalcPointState, String());
  for (const TSourceMode& M : SourceModes)
    TXFrmTools::SetControlInt(this->*M.Combo, -1);
  for (const TThorBlending& B : ThorBlendings)
    TXFrmTools::SetControlInt(this->*B.Combo, -1);
  for (const TSourceFlag& F : SourceFlags)
    TXFrmTools::SetControlBool(this->*F.Box, false);
  for (const TThorFlag& F : ThorFlags)
    TXFrmTools::SetControlBool(this->*F.Box, false);
}

// Rebuilds the rows in library order and leaves none selected; with no library the list is simply
// empty. It does not touch the other controls, so the caller decides whether they are shown anew.
void TFormPFXSourceEditor::FillList()
{
  // Clearing moves the current row, and an unblocked click handler would run ShowSelected against
  // a half-filled list.
  const QSignalBlocker Blocker(ListBoxPFXSourceLibrary);
  ListBoxPFXSourceLibrary->clear();
  for (Integer I = 0; FLibrary && I < FLibrary->Count(); ++I)
    ListBoxPFXSourceLibrary->addItem(AnsiToQString(FLibrary->GetItem(I)->LibSourceName));
  ListBoxPFXSourceLibrary->setCurrentRow(-1);
}

// Serves both to bind another library and to start afresh after a file was read into the same one.
// Either way no entry is selected afterwards, so the panels that edit an entry are disabled here
// directly.
void TFormPFXSourceEditor::SetPFXSourceLibrary(TXPFXSourceLibrary* AValue)
{
  ClearControls();
  FLibrary = AValue;
  FillList();
  PanelTop->setEnabled(false);
  GroupBoxParticleFXEffect->setEnabled(false);
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxPFXSourceLibrary, ButtonAddPFXLibSource, ButtonOpen, ButtonSaveAs})
    W->setEnabled(FLibrary);
  ButtonRemovePFXLibSource->setEnabled(false);
  SetObjectEffects(FObjectEffects);
}

void TFormPFXSourceEditor::ShowSelected()
{
  // Clearing comes first so that nothing of the previous entry is left when no row is selected.
  // The lightning group is not switched with the others; its handlers test for an entry
  // themselves.
  ClearControls();
  TXPFXLibSource* Source = SelectedPFXLibSource();
  PanelTop->setEnabled(Source);
  GroupBoxParticleFXEffect->setEnabled(Source);
  ButtonRemovePFXLibSource->setEnabled(Source);
  if (Source)
    ShowSource(*Source);
}

void TFormPFXSourceEditor::ShowSource(const TXPFXLibSource& ASource)
{
  TXFrmTools::SetEditInt(EditLibSourceID, ASource.LibSourceID);
  PfxShow(EditLibSourceName, ASource.LibSourceName);
  {
    // Adding the first name to an empty box makes row 0 current. Without the blocker, an entry
    // linked to manager 2 would be relinked to manager 0 during the fill, before its index is read
    // below.
    const QSignalBlocker Blocker(ComboBoxLibManager);
    ComboBoxLibManager->clear();
    // An entry may have no collection; the loop is then skipped and the box stays empty.
    const TXPFXCollection* Collection = ASource.PFXCollection();
    for (Integer I = 0; Collection && I < Collection->Count(); ++I)
      ComboBoxLibManager->addItem(AnsiToQString(Collection->GetItem(I)->Name()));
    ComboBoxLibManager->setCurrentIndex(ASource.LibManagerIndex());
  }
  // A reference to the entry's own settings, not a copy. It is const, so the table's Get members
  // can be called through it but its Set members cannot.
  const TSrc& Src = *ASource.SourceData();
  for (const TSourceVector& V : SourceVectors)
    PfxShow(this->*V.Edit, V.Of(ASource)->GetAsString());
  for (const TSourceNumber& N : SourceNumbers)
    SourceShowFloat(this->*N.Edit, (Src.*N.Get)());
  TXFrmTools::SetEditInt(EditSrcExpNumbParticles, Src.ExpNumbParticles());
  for (const TSourceMode& M : SourceModes)
    TXFrmTools::SetControlInt(this->*M.Combo, M.Get(Src));
  for (const TSourceFlag& F : SourceFlags)
    TXFrmTools::SetControlBool(this->*F.Box, (Src.*F.Get)());
  const TQVRBThorFX& Thor = *ASource.ThorData();
  for (const TSourceVector& V : ThorVectors)
    PfxShow(this->*V.Edit, V.Of(ASource)->GetAsString());
  for (const TThorNumber& N : ThorNumbers)
    SourceShowFloat(this->*N.Edit, Thor.*N.Field);
  for (const TThorColour& C : ThorColours)
    PfxShow(this->*C.Edit, C.Of(ASource)->GetAsString());
  for (const TThorFlag& F : ThorFlags)
    TXFrmTools::SetControlBool(this->*F.Box, Thor.*F.Field);
  PfxShow(EditBThorFXOnCalcPointState, Thor.OnCalcPointState);
  for (const TThorBlending& B : ThorBlendings) {
    // The names must be in the box before the choice is set, since an index has no effect on an
    // empty box. They are put in again for each entry shown.
    PfxFillCombo(this->*B.Combo, BlendingModeNames);
    TXFrmTools::SetControlInt(this->*B.Combo, Thor.*B.Field);
  }
}

void TFormPFXSourceEditor::ListBoxPFXSourceLibraryClick()
{
  ShowSelected();
}

void TFormPFXSourceEditor::ButtonAddPFXLibSourceClick()
{
  if (!FLibrary)
    return;
  // The count makes the proposed name: a library of four sources suggests "PFXSource4", which the
  // person may change before confirming.
  WideString Name = AnsiToWide("PFXSource" + IntToStr(FLibrary->Count()));
  if (!Dialogs().InputQuery(u"Input Box", u"Prompt", Name))
    return;
  FLibrary->AddLibSource()->LibSourceName = WideToAnsi(Name);
  // No line is chosen afterwards; the source panels keep what they showed.
  FillList();
}

void TFormPFXSourceEditor::ButtonRemovePFXLibSourceClick()
{
  TXPFXLibSource* Source = SelectedPFXLibSource();
  if (!Source)
    return;
  // Source must not be used after this. FillList reads the library straight away, so the entry has
  // to have left it by then; ShowSelected then finds no row and clears and disables the panels.
  delete Source;
  FillList();
  ShowSelected();
}

void TFormPFXSourceEditor::ButtonOpenClick()
{
  if (!FLibrary)
    return;
  const TPersonsFileScope Persons;
  String Name = FLibrary->FileName();
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name))
    return;
  // The window shows no messages: a file that does not read leaves the library as it was (the
  // reader reads the whole document before it touches the library), and the list is refilled.
  try {
    FLibrary->LoadFromFile(Name);
  } catch (const Exception&) {
  }
  // Also runs after a failed read, so the selection is dropped whether or not the library changed.
  SetPFXSourceLibrary(FLibrary);
}

void TFormPFXSourceEditor::ButtonSaveAsClick()
{
  if (!FLibrary)
    return;
  const TPersonsFileScope Persons;
  String Name = FLibrary->FileName();
  // The file is written only if the dialog was confirmed, because && stops at a cancelled one.
  // Cancelling is therefore silent, and only a failed write raises the exception.
  if (Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"SaveAs", Name) && !FLibrary->SaveToFile(Name))
    throw Exception(Name + ": cannot be written");
}

// Returns how many effects were newly made, not how many objects were handled. With three picked
// objects, one of which already has the effect, all three receive the entry's settings and the
// result is 2. Without a selected entry or a project with players it is 0.
Integer TFormPFXSourceEditor::ButtonCreateEffectClick()
{
  TXPFXLibSource* Source = SelectedPFXLibSource();
  TXPlayers* Players = GlobalProject ? GlobalProject->Players() : nullptr;
  if (!Source || !Players)
    return 0;
  // The picked objects first: making an effect must not change which objects are visited.
  std::vector<TXGameObject*> Picked;
  for (Integer P = 0; P < Players->GetPlayerCount(); ++P)
    if (const TXPlayer* Player = Players->GetPlayer(P))
      for (Integer O = 0; O < Player->GetGameObjectCount(); ++O)
        if (TXGameObject* Object = Player->GetGameObject(O); Object && Object->Picked)
          Picked.push_back(Object);
  Integer Made = 0;
  for (TXGameObject* Object : Picked) {
    // The entry's name is the key for finding an effect on an object and for making one. Pressing
    // the button again is thus meant to update the effect found under that name; after the entry
    // is renamed, the search uses the new name.
    if (TQVRObjectPostEffect* Found = Source->FindEffect(Object, Source->LibSourceName)) {
      Source->ApplyToEffect(Found);
    } else if (TQVRObjectPostEffect* Effect = Source->CreateEffect(Object, Source->LibSourceName)) {
      // An object for which CreateEffect returns nullptr is passed over: nothing is applied or
      // counted, and the loop goes on with the next one.
      Source->ApplyToEffect(Effect);
      ++Made;
    }
  }
  return Made;
}

// The row is an index into the entry's own collection, whose names ShowSource put in the box in
// the same order. It is passed on even when it is -1, which is why code that refills the box
// blocks its signals.
void TFormPFXSourceEditor::ComboBoxLibManagerChange()
{
  if (TXPFXLibSource* S = SelectedPFXLibSource())
    S->SetLibManagerIndex(ComboBoxLibManager->currentIndex());
}

void TFormPFXSourceEditor::ButtonLibManagerClick()
{
  if (TXPFXLibSource* S = SelectedPFXLibSource())
    EditPFXItem(S->PFXItem());
}

TFormPFXSourceEditor* GetFormPFXSourceEditor() { return GetSlotWindow<TFormPFXSourceEditor>(); }
void FreeFormPFXSourceEditor() { FreeSlotWindow<TFormPFXSourceEditor>(); }
