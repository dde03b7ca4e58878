/*
 * Shows the settings of one tracer manager in a tool window and writes them back on Apply, while
 * adding or deleting a preset changes the manager at once. Tables of member pointers tie edits and
 * check boxes to fields, so building, filling and applying walk the same rows. SetTracerFXManager
 * binds the manager, matches one tab page to each life preset and refills the controls. The frames
 * keep raw pointers to presets, so CheckFrames must run before anything is written or deleted
 * through them. The three vectors are edited as copies held by the window and reach the manager on
 * Apply.
 */
#include "editor/environment/pfx_tracer_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/environment/pfx_controls.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/render/tracer_fx.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Four decimals are all the window shows: 1.5 appears as 1.5000 and 0.00004 as 0.0000.
const char* const cTracerNumberFormat = "%0.4f";

// A number edit of the tracer windows: typing marks it changed. Why no key handler puts the decimal
// separator in place of a typed "." or ",": GetEditFloat reads both alike.
QLineEdit* TracerEdit(QWidget* AParent, const char* AName)
{
  QLineEdit* Edit = PfxEdit(AParent, AName);
  // Only a default width: the preset frame narrows its edits to 90 afterwards, and the material
  // name is widened to 180.
  Edit->setMaximumWidth(110);
  WatchChanges(Edit);
  return Edit;
}

// Ties an edit of the preset frame to the preset field it shows. The constructor, SetPreset and
// ApplyToPreset all loop over the table, so a new row is built, shown and stored without touching
// them.
struct TTracerPresetNumber
{
  const char* Caption;
  const char* Name;
  QLineEdit* TFramePFXTraceParticlePreset::*Edit;
  Single TXTracerFXLifePreset::*Field;
};
const TTracerPresetNumber TracerPresetNumbers[] = {
    {"MatTileLength", "EditMatTileLength", &TFramePFXTraceParticlePreset::EditMatTileLength, &TXTracerFXLifePreset::MatTileLength},
    {"WaveLength", "EditWaveLength", &TFramePFXTraceParticlePreset::EditWaveLength, &TXTracerFXLifePreset::WaveLength},
    {"TraceSize", "EditTraceSize", &TFramePFXTraceParticlePreset::EditTraceSize, &TXTracerFXLifePreset::TraceSize},
    {"Amplitude", "EditAmplitude", &TFramePFXTraceParticlePreset::EditAmplitude, &TXTracerFXLifePreset::Amplitude},
    {"LifeTime", "EditLifeTime", &TFramePFXTraceParticlePreset::EditLifeTime, &TXTracerFXLifePreset::LifeTime},
    {"Rotation", "EditRotation", &TFramePFXTraceParticlePreset::EditRotation, &TXTracerFXLifePreset::Rotation},
    {"Scale Rot", "EditScaleRotation", &TFramePFXTraceParticlePreset::EditScaleRotation, &TXTracerFXLifePreset::ScaleRotation},
};

// The manager's singles the window edits as they are, in the order Apply writes them; Dispersion
// marks those of the dispersion group.
struct TTracerNumber
{
  const char* Caption;
  const char* Name;
  QLineEdit* TFormPFXTracer::*Edit;
  Single TXTracerFXManager::*Field;
  // Chooses the grid the row is built in and also the stage of Apply that writes it: true rows are
  // stored after the running particles are initialised again, false rows before, apart from the
  // two smoothing lengths.
  bool Dispersion;
};
// Captions repeat between the two groups, "Line width" for one, so the object name is what tells
// such edits apart.
const TTracerNumber TracerNumbers[] = {
    {"Min Step", "EditMinStep", &TFormPFXTracer::EditMinStep, &TXTracerFXManager::MinStep, false},
    {"MatScrollSpeed", "EditMatScrollSpeed", &TFormPFXTracer::EditMatScrollSpeed, &TXTracerFXManager::MatScrollSpeed, false},
    {"Frequency", "EditFrequency", &TFormPFXTracer::EditFrequency, &TXTracerFXManager::Frequency, false},
    {"Line width", "EditLineWidth", &TFormPFXTracer::EditLineWidth, &TXTracerFXManager::LineWidth, false},
    {"Line width", "EditDispersionLineWidth", &TFormPFXTracer::EditDispersionLineWidth, &TXTracerFXManager::DispersionLineWidth, true},
    {"MatScrollSpeed", "EditDispersionMatScrollSpeed", &TFormPFXTracer::EditDispersionMatScrollSpeed,
     &TXTracerFXManager::DispersionMatScrollSpeed, true},
    {"Frequency", "EditDispersionFrequency", &TFormPFXTracer::EditDispersionFrequency, &TXTracerFXManager::DispersionFrequency, true},
    {"Mat Scroll Offset", "EditDispersionMatOffset", &TFormPFXTracer::EditDispersionMatOffset, &TXTracerFXManager::DispersionMatOffset, true},
    {"PhaseOffset", "EditDispersionPhaseOffset", &TFormPFXTracer::EditDispersionPhaseOffset, &TXTracerFXManager::DispersionPhaseOffset, true},
    {"Smooth Alpha Start Length", "EditSmoothAlphaStartLength", &TFormPFXTracer::EditSmoothAlphaStartLength,
     &TXTracerFXManager::SmoothAlphaStartLength, false},
    {"Smooth Alpha End Length", "EditSmoothAlphaEndLength", &TFormPFXTracer::EditSmoothAlphaEndLength,
     &TXTracerFXManager::SmoothAlphaEndLength, false},
};

// The same pairing for check boxes: the constructor creates the box, Fill sets it from the field
// and Apply copies its state back.
struct TTracerFlag
{
  const char* Caption;
  const char* Name;
  QCheckBox* TFormPFXTracer::*Box;
  bool TXTracerFXManager::*Field;
};
const TTracerFlag TracerFlags[] = {
    {"AutoDivide", "CheckBoxAutoDivide", &TFormPFXTracer::CheckBoxAutoDivide, &TXTracerFXManager::AutoDivide},
    {"Raycast", "CheckBoxRaycast", &TFormPFXTracer::CheckBoxRaycast, &TXTracerFXManager::RayCast},
    {"Repeatable", "CheckBoxRepeatable", &TFormPFXTracer::CheckBoxRepeatable, &TXTracerFXManager::Repeatable},
    {"Use sorting", "CheckBoxUseSorting", &TFormPFXTracer::CheckBoxUseSorting, &TXTracerFXManager::UseSorting},
    {"Intern sorting", "CheckBoxInternSorting", &TFormPFXTracer::CheckBoxInternSorting, &TXTracerFXManager::InternSorting},
    {"WriteZ", "CheckBoxWriteZ", &TFormPFXTracer::CheckBoxWriteZ, &TXTracerFXManager::WriteZ},
};

void TracerShowFloat(QLineEdit* AEdit, Single AValue)
{
  TXFrmTools::SetEditFloat(AEdit, cTracerNumberFormat, AValue);
}

}  // namespace

// ---- the preset frame

TFramePFXTraceParticlePreset::TFramePFXTraceParticlePreset(QWidget* AParent) : QWidget(AParent)
{
  setObjectName("FramePFXTraceParticlePreset");
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  ColorEditorColor = new TRColorEditor(this);
  ColorEditorColor->setObjectName("ColorEditorColor");
  Layout->addWidget(ColorEditorColor);
  auto* Grid = new QGridLayout();
  Layout->addLayout(Grid);
  for (const TTracerPresetNumber& N : TracerPresetNumbers) {
    this->*N.Edit = TracerEdit(this, N.Name);
    (this->*N.Edit)->setMaximumWidth(90);
    PfxRow(Grid, N.Caption, this->*N.Edit);
  }
}

// Keeps the pointer and not a copy, so the preset must stay alive until the frame is bound again
// or deleted. A null preset unbinds the frame but leaves the last values on show.
void TFramePFXTraceParticlePreset::SetPreset(TXTracerFXLifePreset* APreset)
{
  FPreset = APreset;
  if (!APreset)
    return;
  ColorEditorColor->SetColor(APreset->Color);
  for (const TTracerPresetNumber& N : TracerPresetNumbers)
    TracerShowFloat(this->*N.Edit, APreset->*N.Field);
  // Comes after the edits are filled, so that marks set by the filling do not pass for typed
  // changes.
  ClearChangeMarks(this);
}

// Writes the colour and the numbers straight into the bound preset; an unbound frame does nothing.
void TFramePFXTraceParticlePreset::ApplyToPreset()
{
  if (!FPreset)
    return;
  FPreset->Color = ColorEditorColor->GetColor();
  for (const TTracerPresetNumber& N : TracerPresetNumbers)
    FPreset->*N.Field = TXFrmTools::GetEditFloat(this->*N.Edit, FPreset->*N.Field);
  // Shows the preset again from its stored fields, so the edits display what was really kept, in
  // the common format, and lose their change marks.
  SetPreset(FPreset);
}

// ---- the tracer window

TFormPFXTracer::TFormPFXTracer(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormPFXTracer");
  setWindowTitle("FormPFXTracer");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  auto* Page = new QVBoxLayout(this);
  // The layout dictates the window's size: the user cannot resize it, and it follows its contents
  // as pages come and go.
  Page->setSizeConstraint(QLayout::SetFixedSize);
  auto* Top = new QHBoxLayout();
  Page->addLayout(Top);

  auto* Trail = new QGridLayout();
  Top->addLayout(Trail);
  // Built by hand and not from TracerNumbers, because it is an integer and is written through
  // SetMaxPoints, not through a plain Single field.
  EditMaxPoints = TracerEdit(this, "EditMaxPoints");
  PfxRow(Trail, "Max Points", EditMaxPoints);
  // Adds the rows of one group to a grid. The edits take the grid's parent widget as their parent,
  // so the grid must already sit in a layout installed on a widget; before that parentWidget() is
  // null.
  const auto Number = [this](QGridLayout* AGrid, bool ADispersion) {
    for (const TTracerNumber& N : TracerNumbers)
      if (N.Dispersion == ADispersion) {
        this->*N.Edit = TracerEdit(AGrid->parentWidget(), N.Name);
        PfxRow(AGrid, N.Caption, this->*N.Edit);
      }
  };
  EditOffset = PfxShowEdit(this, "EditOffset");
  EditOffset->setMinimumWidth(170);
  WatchChanges(EditOffset);
  // The number given to EditVectorCopy is an index into its two arrays: 0 for the offset, 1 for
  // the up vector, 2 for the dispersion offset.
  PfxDialogRow(Trail, "Offset", EditOffset, "SpeedButtonOffset", [this] { EditVectorCopy(0); });
  // Apply casts the row index straight to TXTracerFXRenderMode, so the names must stand in the
  // order of the enum's values.
  ComboBoxFXMode = PfxComboBox(this, "ComboBoxFXMode", TracerFXRenderModeNames);
  ComboBoxFXMode->setCurrentIndex(0);
  WatchChanges(ComboBoxFXMode);
  PfxRow(Trail, "FXRenderMode", ComboBoxFXMode);
  EditUpVector = PfxShowEdit(this, "EditUpVector");
  EditUpVector->setMinimumWidth(170);
  WatchChanges(EditUpVector);
  PfxDialogRow(Trail, "Up normal", EditUpVector, "SpeedButtonUpVector", [this] { EditVectorCopy(1); });
  EditUpVectorCameraFactor = TracerEdit(this, "EditUpVectorCameraFactor");
  PfxRow(Trail, "UpVectorCameraFactor", EditUpVectorCameraFactor);
  EditMaterialName = TracerEdit(this, "EditMaterialName");
  EditMaterialName->setMaximumWidth(180);
  PfxRow(Trail, "Material Name", EditMaterialName);
  Number(Trail, false);

  auto* Flags = new QVBoxLayout();
  Top->addLayout(Flags);
  for (const TTracerFlag& F : TracerFlags) {
    this->*F.Box = new QCheckBox(F.Caption, this);
    (this->*F.Box)->setObjectName(F.Name);
    Flags->addWidget(this->*F.Box);
  }
  Flags->addStretch();

  auto* Colours = new QHBoxLayout();
  Page->addLayout(Colours);
  RColorEditorSmoothAlphaStartColor = new TRColorEditor(this);
  RColorEditorSmoothAlphaStartColor->setObjectName("RColorEditorSmoothAlphaStartColor");
  RColorEditorSmoothAlphaEndColor = new TRColorEditor(this);
  RColorEditorSmoothAlphaEndColor->setObjectName("RColorEditorSmoothAlphaEndColor");
  Colours->addWidget(new QLabel("Smooth start", this));
  Colours->addWidget(RColorEditorSmoothAlphaStartColor);
  Colours->addWidget(new QLabel("Smooth end", this));
  Colours->addWidget(RColorEditorSmoothAlphaEndColor);

  auto* Dispersion = new QGroupBox("Dispersion", this);
  Dispersion->setObjectName("GroupBoxDispersion");
  Page->addWidget(Dispersion);
  auto* DispersionRow = new QHBoxLayout(Dispersion);
  auto* DispersionGrid = new QGridLayout();
  DispersionRow->addLayout(DispersionGrid);
  EditDispersionOffset = PfxShowEdit(Dispersion, "EditDispersionOffset");
  EditDispersionOffset->setMinimumWidth(170);
  WatchChanges(EditDispersionOffset);
  PfxDialogRow(DispersionGrid, "Offset", EditDispersionOffset, "SpeedButtonDispersionOffset", [this] { EditVectorCopy(2); });
  Number(DispersionGrid, true);
  // This frame edits the manager's dispersion preset. It is not in FFrames, so page counts,
  // CheckFrames and the delete button leave it alone.
  FramePFXTraceParticlePresetDispersion = new TFramePFXTraceParticlePreset(Dispersion);
  FramePFXTraceParticlePresetDispersion->setObjectName("FramePFXTraceParticlePresetDispersion");
  DispersionRow->addWidget(FramePFXTraceParticlePresetDispersion);

  auto* Buttons = new QHBoxLayout();
  Page->addLayout(Buttons);
  Buttons->addWidget(PfxButton(this, "SpeedButtonAddPreset", "Add life preset", [this] { SpeedButtonAddPresetClick(); }));
  Buttons->addWidget(PfxButton(this, "SpeedButtonDeletePreset", "Delete preset", [this] { SpeedButtonDeletePresetClick(); }));
  Buttons->addStretch();
  ButtonApply = PfxButton(this, "ButtonApply", "Apply", [this] { ButtonApplyClick(); });
  Buttons->addWidget(ButtonApply);
  PageControlPresets = new QTabWidget(this);
  PageControlPresets->setObjectName("PageControlPresets");
  PageControlPresets->setMinimumHeight(150);
  Page->addWidget(PageControlPresets);

  // The pages point at presets of the manager, so they are removed as soon as the holder reports
  // that it has been emptied.
  FManager.OnEmptied = [this] { FreePages(0); };
}

TFormPFXTracer::~TFormPFXTracer() = default;

// Answers nullptr for an index outside the pages: with three pages, 0 to 2 give a frame, -1 and 3
// do not. The frame belongs to its page, so the caller must not delete it.
TFramePFXTraceParticlePreset* TFormPFXTracer::PresetFrame(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < PresetPageCount() ? FFrames[size_t(AIndex)] : nullptr;
}

// Removes the pages from AFrom upwards, last one first, so the lower indexes stay valid. With five
// pages and AFrom 3, pages 4 and 3 go and 0 to 2 stay; an AFrom at or past the count removes
// nothing.
void TFormPFXTracer::FreePages(Integer AFrom)
{
  for (Integer I = PresetPageCount() - 1; I >= AFrom; --I) {
    QWidget* Page = PageControlPresets->widget(I);
    PageControlPresets->removeTab(I);
    // removeTab only takes the page out of the tab widget, so it is deleted here. The frame is its
    // child and dies with it, which is why FFrames just drops the pointer.
    delete Page;
    FFrames.pop_back();
  }
}

// Serves both to bind a manager and to refresh the window for the one already bound. Existing
// pages are reused, so a refresh does not rebuild them, but text typed and not applied is replaced
// by the manager's values.
void TFormPFXTracer::SetTracerFXManager(TXTracerFXManager* AValue)
{
  FManager.Set(AValue);
  if (!AValue) {
    FreePages(0);
    return;
  }
  // Drops surplus pages only; the loop below makes the lacking ones. With two pages and four
  // presets nothing is freed, and pages 2 and 3 are added.
  FreePages(AValue->PresetCount());
  for (Integer I = 0; I < AValue->PresetCount(); ++I) {
    if (I >= PresetPageCount()) {
      auto* Page = new QWidget();
      auto* Layout = new QVBoxLayout(Page);
      Layout->setContentsMargins(0, 0, 0, 0);
      // The frame and its tab are appended together, which keeps the index in FFrames equal to the
      // tab index. The other methods rely on that.
      FFrames.push_back(new TFramePFXTraceParticlePreset(Page));
      Layout->addWidget(FFrames.back());
      PageControlPresets->addTab(Page, QString());
    }
    PageControlPresets->setTabText(I, "Preset " + QString::number(I));
    // Reused pages are bound anew as well, since the preset at an index may now be another object.
    FFrames[size_t(I)]->SetPreset(AValue->GetPreset(I));
  }
  Fill();
  TXFrmTools::SetControlsColorByTag(this, QApplication::palette().color(QPalette::Base), -1);
  ClearChangeMarks(this);
}

// Needs a bound manager, as it dereferences it without a check; SetTracerFXManager returns before
// this call when given null.
void TFormPFXTracer::Fill()
{
  const TXTracerFXManager& M = *FManager.Get();
  TXFrmTools::SetEditInt(EditMaxPoints, M.MaxPoints());
  // These copies, not the text of the edits, are what the vector editor changes and Apply stores.
  FOffset = M.Offset;
  FUpVector = M.UpVector();
  FDispersionOffset = M.DispersionOffset;
  PfxShow(EditOffset, AffineVectorToText(FOffset));
  PfxShow(EditUpVector, AffineVectorToText(FUpVector));
  PfxShow(EditDispersionOffset, AffineVectorToText(FDispersionOffset));
  TracerShowFloat(EditUpVectorCameraFactor, M.UpVectorCameraFactor());
  for (const TTracerNumber& N : TracerNumbers)
    TracerShowFloat(this->*N.Edit, M.*N.Field);
  for (const TTracerFlag& F : TracerFlags)
    TXFrmTools::SetControlBool(this->*F.Box, M.*F.Field);
  TXFrmTools::SetControlInt(ComboBoxFXMode, M.FXRenderMode);
  PfxShow(EditMaterialName, M.GetMaterialName());
  // Goes through FManager because M is const here, while the frame needs a pointer it can write
  // through.
  FramePFXTraceParticlePresetDispersion->SetPreset(&FManager->DispersionPresset);
  RColorEditorSmoothAlphaStartColor->SetColor(M.SmoothStartColor);
  RColorEditorSmoothAlphaEndColor->SetColor(M.SmoothEndColor);
}

// Binds the window again if presets were added, removed or replaced elsewhere. Counts are compared
// first, so GetPreset is asked only for indexes that exist, and the frames' pointers are compared
// without being followed. Without this step ApplyToPreset could write through a pointer to a
// preset that is gone.
void TFormPFXTracer::CheckFrames()
{
  bool Match = FManager && PresetPageCount() == FManager->PresetCount();
  for (Integer I = 0; Match && I < PresetPageCount(); ++I)
    Match = FFrames[size_t(I)]->Preset() == FManager->GetPreset(I);
  if (FManager && !Match)
    SetTracerFXManager(FManager.Get());
}

void TFormPFXTracer::ButtonApplyClick()
{
  if (!FManager)
    return;
  // Must come before the controls are read: if the pages no longer match, everything is refilled
  // and the values stored below are the manager's own.
  CheckFrames();
  TXTracerFXManager& M = *FManager.Get();
  M.SetMaxPoints(TXFrmTools::GetEditInt(EditMaxPoints, M.MaxPoints()));
  M.Offset = FOffset;
  M.SetUpVector(FUpVector);
  M.SetUpVectorCameraFactor(TXFrmTools::GetEditFloat(EditUpVectorCameraFactor, M.UpVectorCameraFactor()));
  for (const TTracerFlag& F : TracerFlags)
    M.*F.Field = (this->*F.Box)->isChecked();
  // With no row selected the index is -1, which is no mode, so the manager keeps the one it has.
  if (ComboBoxFXMode->currentIndex() >= 0)
    M.FXRenderMode = TXTracerFXRenderMode(ComboBoxFXMode->currentIndex());
  // Blanks around the name are dropped: " Smoke " is stored as "Smoke".
  M.SetMaterialName(Trim(QStringToAnsi(EditMaterialName->text())));
  // The trails' own numbers, then the presets; the running trails are initialised again before the
  // dispersion and smoothing values are written, so they keep the ones in force before the Apply.
  // MinStep is one of the trails' numbers: written here rather than second, as no step between reads it.
  const auto Store = [&](auto AWhich) {
    for (const TTracerNumber& N : TracerNumbers)
      if (AWhich(N))
        M.*N.Field = TXFrmTools::GetEditFloat(this->*N.Edit, M.*N.Field);
  };
  // The smoothing lengths carry Dispersion false like the trail numbers, so they are told apart by
  // their field, and the first Store has to leave them out.
  const auto Smoothing = [](const TTracerNumber& N) {
    return N.Field == &TXTracerFXManager::SmoothAlphaStartLength || N.Field == &TXTracerFXManager::SmoothAlphaEndLength;
  };
  Store([&](const TTracerNumber& N) { return !N.Dispersion && !Smoothing(N); });
  for (TFramePFXTraceParticlePreset* Frame : FFrames)
    Frame->ApplyToPreset();
  for (Integer I = 0; I < M.ParticleCount(); ++I)
    M.InitParticle(M.GetParticle(I));
  Store([](const TTracerNumber& N) { return N.Dispersion; });
  M.DispersionOffset = FDispersionOffset;
  FramePFXTraceParticlePresetDispersion->ApplyToPreset();
  Store(Smoothing);
  M.SmoothStartColor = RColorEditorSmoothAlphaStartColor->GetColor();
  M.SmoothEndColor = RColorEditorSmoothAlphaEndColor->GetColor();
  // Refreshes the window from the manager, which shows the values as stored and clears the change
  // marks.
  SetTracerFXManager(&M);
}

void TFormPFXTracer::SpeedButtonAddPresetClick()
{
  if (!FManager)
    return;
  // Applies first, because the refresh after AddPreset refills every control and would lose what
  // was typed.
  ButtonApplyClick();
  FManager->AddPreset();
  SetTracerFXManager(FManager.Get());
  // Brings the last page to the front: going from two presets to three selects tab 2.
  PageControlPresets->setCurrentIndex(PageControlPresets->count() - 1);
}

// Deletes the preset of the current tab without applying. Text typed on the other pages survives
// unless CheckFrames has to refill the window.
void TFormPFXTracer::SpeedButtonDeletePresetClick()
{
  if (!FManager)
    return;
  // Makes tab, frame and preset indexes agree, since the one index is used for all three below.
  CheckFrames();
  const Integer Index = PageControlPresets->currentIndex();
  // Without any page the current index is -1, and there is nothing to delete.
  if (Index < 0 || Index >= PresetPageCount())
    return;
  // The page and its frame go before the preset, so no frame is left pointing at a deleted one.
  QWidget* Page = PageControlPresets->widget(Index);
  PageControlPresets->removeTab(Index);
  delete Page;
  FFrames.erase(FFrames.begin() + Index);
  FManager->DeletePreset(Index);
  // Stays at the same position, or moves to the new last page: deleting tab 2 of three gives
  // min(2, 1) = 1, deleting tab 0 keeps 0.
  if (PageControlPresets->count() > 0)
    PageControlPresets->setCurrentIndex(std::min(Index, Integer(PageControlPresets->count()) - 1));
}

// Lets the vector editor work on one of the window's copies; the manager sees the result only on
// Apply. Both arrays must keep the same order, as AWhich picks the copy and the edit that shows
// it.
void TFormPFXTracer::EditVectorCopy(Integer AWhich)
{
  TVector3f* Copy[] = {&FOffset, &FUpVector, &FDispersionOffset};
  QLineEdit* Edits[] = {EditOffset, EditUpVector, EditDispersionOffset};
  if (!FManager || AWhich < 0 || AWhich > 2)
    return;
  TVector3f& V = *Copy[AWhich];
  // When Execute answers false the edit's text is left as it was.
  if (!GetVectorEditorForm()->Execute(V.X, V.Y, V.Z))
    return;
  // Shown through the change signal, so the edit turns silver until Apply.
  Edits[AWhich]->setText(AnsiToQString(AffineVectorToText(V)));
}

TFormPFXTracer* GetFormPFXTracer() { return GetSlotWindow<TFormPFXTracer>(); }
// Hands out the slot's raw pointer while the slot stays the owner, so the window is ended through
// FreeFormPFXTracer and not by deleting this pointer.
TFormPFXTracer* MadeFormPFXTracer() { return WindowSlot<TFormPFXTracer>().get(); }
void FreeFormPFXTracer() { FreeSlotWindow<TFormPFXTracer>(); }
