/*
 * Implements the editor windows for fire, Perlin, thor and fountain effects. A setter binds the
 * manager in FManager and shows its values; from then on edits, check boxes and dialogs write
 * straight into it, with no apply step. Most number edits of the fire and Perlin windows come from
 * tables whose rows join a control to a field or to a getter and setter, so constructor and Fill
 * walk the same rows. Handlers look the manager up when they run and do nothing without one;
 * OnEmptied disables or empties the window. The functions at the end reach the windows through
 * their slots.
 */
#include "editor/environment/pfx_effect_forms.h"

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

#include <algorithm>

#include "editor/environment/pfx_controls.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

// The fixed-size tool window that stays on top, as every effect editor is.
void PfxToolWindow(QWidget* AWindow, const char* AName, const char* ACaption)
{
  AWindow->setObjectName(AName);
  AWindow->setWindowTitle(ACaption);
  // setWindowFlags replaces the whole set of flags and hides a window that is already visible, so
  // this belongs in the constructor, before the window is shown.
  AWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
}

// Every control below AWindow (labels and group boxes aside) enabled or not.
void PfxEnableControls(QWidget* AWindow, bool AEnabled)
{
  // findChildren goes down through group boxes as well. The boxes themselves are skipped because
  // disabling one would also disable what lies in it; labels stay readable. Enabling touches all
  // the other widgets alike, so a window with controls of narrower conditions must set those again
  // afterwards, as SetPerlinPFXManager does with ShowStage.
  for (QWidget* W : AWindow->findChildren<QWidget*>())
    if (!qobject_cast<QLabel*>(W) && !qobject_cast<QGroupBox*>(W))
      W->setEnabled(AEnabled);
}

// A typed buffer size: the whole number within the sizes a person may type, ADefault for other text.
Integer PfxBufferSize(const QLineEdit* AEdit, Integer ADefault)
{
  // The clamp comes after the parse, so ADefault is held to the same bounds as a typed number, and
  // a size of 0 or below cannot reach a manager unless the minimum itself allows it.
  return std::clamp(TXFrmTools::GetEditInt(AEdit, ADefault), cPFXMinBufferSize, cPFXMaxBufferSize);
}

// The number edits of the fire window that store a single: the edit, the field, the value of a
// text that is not a number.
struct TPfxFireFloat
{
  const char* Caption;
  const char* Name;
  // Pointers to members let one row serve any window and manager: this->*F.Edit is the control,
  // FManager.Get()->*F.Field the value behind it.
  QLineEdit* TFormPFXFire::*Edit;
  // A plain field, assigned without a setter, so nothing limits the number on its way in.
  Single TQVRFireFXManager::*Field;
  Single Default;
};
// The rows stand in the window in this order. The handlers made in the constructor keep a
// reference to their row, so the table must outlive the window, which its static storage ensures.
// For example, a text in EditFireEvaporation that is no number stores 0.86.
const TPfxFireFloat PfxFireFloats[] = {
    {"Particle Size", "EditParticleSize", &TFormPFXFire::EditParticleSize, &TQVRFireFXManager::ParticleSize, 1.0f},
    {"Fire Density", "EditFireDensity", &TFormPFXFire::EditFireDensity, &TQVRFireFXManager::FireDensity, 1.0f},
    {"Fire Evaporation", "EditFireEvaporation", &TFormPFXFire::EditFireEvaporation, &TQVRFireFXManager::FireEvaporation, 0.86f},
    {"Fire Crown", "EditFireCrown", &TFormPFXFire::EditFireCrown, &TQVRFireFXManager::FireCrown, 0.0f},
    {"Fire Burst", "EditFireBurst", &TFormPFXFire::EditFireBurst, &TQVRFireFXManager::FireBurst, 0.0f},
    {"Fire Radius", "EditFireRadius", &TFormPFXFire::EditFireRadius, &TQVRFireFXManager::FireRadius, 1.0f},
    {"Particle Interval", "EditParticleInterval", &TFormPFXFire::EditParticleInterval, &TQVRFireFXManager::ParticleInterval, 0.1f},
};

struct TPfxFireBool
{
  const char* Caption;
  const char* Name;
  QCheckBox* TFormPFXFire::*Box;
  bool TQVRFireFXManager::*Field;
};
// Read twice, like the number table: the constructor makes a box for each row and Fill sets it
// from the field.
const TPfxFireBool PfxFireBools[] = {
    {"Disabled", "CheckBoxDisabled", &TFormPFXFire::CheckBoxDisabled, &TQVRFireFXManager::Disabled},
    {"Paused", "CheckBoxPaused", &TFormPFXFire::CheckBoxPaused, &TQVRFireFXManager::Paused},
    {"Use Interval", "CheckBoxUseInterval", &TFormPFXFire::CheckBoxUseInterval, &TQVRFireFXManager::UseInterval},
    {"NoZWrite", "CheckBoxNoZWrite", &TFormPFXFire::CheckBoxNoZWrite, &TQVRFireFXManager::NoZWrite},
};

using TPerlin = TQVRPerlinPFXManager;

struct TPfxPerlinInt
{
  // Serves as the caption and, with "Edit" in front, as the object name: "NoiseSeed" gives the
  // caption NoiseSeed and the control EditNoiseSeed. Renaming a row therefore also changes the
  // name by which the control is found.
  const char* Name;
  QLineEdit* TFormPFXPerlin::*Edit;
  // Perlin values go through a getter and setter pair instead of a bare field, so the manager sees
  // each change.
  Integer (TPerlin::*Get)() const;
  void (TPerlin::*Set)(Integer);
  Integer Default;
};
// The typed number goes to the setter with no clamp in this window, unlike the buffer sizes; a
// text that is no number gives the last column, so letters in EditNoiseScale set 100.
const TPfxPerlinInt PfxPerlinInts[] = {
    {"TexMapSize", &TFormPFXPerlin::EditTexMapSize, &TPerlin::TexMapSize, &TPerlin::SetTexMapSize, 6},
    {"NoiseSeed", &TFormPFXPerlin::EditNoiseSeed, &TPerlin::NoiseSeed, &TPerlin::SetNoiseSeed, 0},
    {"NoiseScale", &TFormPFXPerlin::EditNoiseScale, &TPerlin::NoiseScale, &TPerlin::SetNoiseScale, 100},
    {"NoiseAmplitude", &TFormPFXPerlin::EditNoiseAmplitude, &TPerlin::NoiseAmplitude, &TPerlin::SetNoiseAmplitude, 50},
};

struct TPfxPerlinFloat
{
  const char* Name;
  QLineEdit* TFormPFXPerlin::*Edit;
  Single (TPerlin::*Get)() const;
  void (TPerlin::*Set)(Single);
  Single Default;
};
const TPfxPerlinFloat PfxPerlinFloats[] = {
    {"Smoothness", &TFormPFXPerlin::EditSmoothness, &TPerlin::Smoothness, &TPerlin::SetSmoothness, 1.0f},
    {"Brightness", &TFormPFXPerlin::EditBrightness, &TPerlin::Brightness, &TPerlin::SetBrightness, 1.0f},
    {"Gamma", &TFormPFXPerlin::EditGamma, &TPerlin::Gamma, &TPerlin::SetGamma, 1.0f},
    {"ParticleSize", &TFormPFXPerlin::EditParticleSize, &TPerlin::ParticleSize, &TPerlin::SetParticleSize, 1.0f},
    {"AspectRatio", &TFormPFXPerlin::EditAspectRatio, &TPerlin::AspectRatio, &TPerlin::SetAspectRatio, 1.0f},
    {"Rotation", &TFormPFXPerlin::EditRotation, &TPerlin::Rotation, &TPerlin::SetRotation, 0.0f},
    {"Friction", &TFormPFXPerlin::EditFriction, &TPerlin::Friction, &TPerlin::SetFriction, 1.0f},
    {"MixLSDiff0Factor", &TFormPFXPerlin::EditMixLSDiff0Factor, &TPerlin::MixLSDiff0Factor, &TPerlin::SetMixLSDiff0Factor, 0.25f},
};

// Works like the Perlin tables, but the getter and setter belong to a single life colour, so a row
// applies to whichever stage is selected. Caption and object name are separate here because the
// name carries the longer prefix "EditLifeColors".
struct TPfxStageFloat
{
  const char* Caption;
  const char* Name;
  QLineEdit* TFormPFXPerlin::*Edit;
  Single (TPFXLifeColor::*Get)() const;
  void (TPFXLifeColor::*Set)(Single);
  Single Default;
};
const TPfxStageFloat PfxStageFloats[] = {
    {"SizeScale", "EditLifeColorsSizeScale", &TFormPFXPerlin::EditLifeColorsSizeScale, &TPFXLifeColor::SizeScale,
     &TPFXLifeColor::SetSizeScale, 1.0f},
    {"LifeTime", "EditLifeColorsLifeTime", &TFormPFXPerlin::EditLifeColorsLifeTime, &TPFXLifeColor::LifeTime,
     &TPFXLifeColor::SetLifeTime, 1.0f},
    {"RotateAngle", "EditLifeColorsRotateAngle", &TFormPFXPerlin::EditLifeColorsRotateAngle, &TPFXLifeColor::RotateAngle,
     &TPFXLifeColor::SetRotateAngle, 0.0f},
};

}  // namespace

// ---- fire

TFormPFXFire::TFormPFXFire(QWidget* AParent) : TForm(AParent)
{
  PfxToolWindow(this, "FormPFXFire", "PFX Fire");
  auto* Grid = new QGridLayout(this);
  // The layout holds the window at its size hint, so it cannot be resized by hand and follows its
  // contents.
  Grid->setSizeConstraint(QLayout::SetFixedSize);
  // Makes the click handler of a "..." button. AOf is a plain function that picks the vector out
  // of the manager at the moment of the click, so the handler keeps no pointer into a manager that
  // may since have been replaced. AEdit is the address of the form's member and is read at the
  // click too; it stays valid as long as the form.
  const auto Vector = [this](TQVRCoordinates* (*AOf)(const TQVRFireFXManager&), QLineEdit* const* AEdit) {
    return [this, AOf, AEdit] { EditVector(AOf, *AEdit); };
  };
  const auto Colour = [this](TQVRColor* (*AOf)(const TQVRFireFXManager&), QLineEdit* const* AEdit) {
    return [this, AOf, AEdit] { EditColor(AOf, *AEdit); };
  };
  EditFireDir = PfxShowEdit(this, "EditFireDir");
  PfxDialogRow(Grid, "FireDir", EditFireDir, "ButtonFireDir",
               Vector([](const TQVRFireFXManager& M) { return M.FireDir(); }, &EditFireDir));
  EditInitialDir = PfxShowEdit(this, "EditInitialDir");
  PfxDialogRow(Grid, "Initial Dir", EditInitialDir, "ButtonInitialDir",
               Vector([](const TQVRFireFXManager& M) { return M.InitialDir(); }, &EditInitialDir));
  // Two handlers share this edit: each keystroke sets the buffer, and only leaving or confirming
  // rewrites the text. Rewriting at each keystroke would get in the way of typing: on the way to
  // "300" the texts "3" and "30" are set too, and one below the minimum would turn into the
  // minimum under the cursor.
  EditMaxParticles = PfxChangeEdit(this, "EditMaxParticles", [this] { EditMaxParticlesChange(); });
  QObject::connect(EditMaxParticles, &QLineEdit::editingFinished, this, Guarded([this] { EditMaxParticlesDone(); }));
  PfxRow(Grid, "Max Particles", EditMaxParticles);
  EditInnerColor = PfxShowEdit(this, "EditInnerColor");
  PfxDialogRow(Grid, "Inner Color", EditInnerColor, "ButtonInnerColor",
               Colour([](const TQVRFireFXManager& M) { return M.InnerColor(); }, &EditInnerColor));
  EditOuterColor = PfxShowEdit(this, "EditOuterColor");
  PfxDialogRow(Grid, "Outer Color", EditOuterColor, "ButtonOuterColor",
               Colour([](const TQVRFireFXManager& M) { return M.OuterColor(); }, &EditOuterColor));
  for (const TPfxFireFloat& F : PfxFireFloats) {
    // Capturing F by reference binds to the table row and not to the loop's own variable, so the
    // handler may run long after the loop has ended.
    this->*F.Edit = PfxEdit(this, F.Name, [this, &F] {
      if (FManager)
        FManager.Get()->*F.Field = TXFrmTools::GetEditFloat(this->*F.Edit, F.Default);
    });
    PfxRow(Grid, F.Caption, this->*F.Edit);
  }
  EditParticleLife = PfxEdit(this, "EditParticleLife", [this] {
    if (FManager)
      FManager->ParticleLife = TXFrmTools::GetEditInt(EditParticleLife, 3);
  });
  PfxRow(Grid, "Particle Life", EditParticleLife);
  for (const TPfxFireBool& B : PfxFireBools) {
    this->*B.Box = PfxCheckBox(this, B.Name, B.Caption, [this, &B] {
      if (FManager)
        FManager.Get()->*B.Field = (this->*B.Box)->isChecked();
    });
    PfxRow(Grid, "", this->*B.Box);
  }
  // When the manager goes, the controls are only disabled; the last values stay on view until
  // another manager is set.
  FManager.OnEmptied = [this] { PfxEnableControls(this, false); };
  PfxEnableControls(this, false);
}

void TFormPFXFire::SetFireFXManager(TQVRFireFXManager* AValue)
{
  // Binding comes first because Fill reads through FManager. The controls stay disabled until they
  // hold the new manager's values, and with nullptr they remain so.
  FManager.Set(AValue);
  PfxEnableControls(this, false);
  if (!AValue)
    return;
  Fill();
  PfxEnableControls(this, true);
}

void TFormPFXFire::Fill()
{
  // Needs a bound manager, since the pointer is dereferenced without a check; SetFireFXManager
  // returns before this call when given nullptr.
  const TQVRFireFXManager& M = *FManager.Get();
  PfxShow(EditFireDir, M.FireDir()->GetAsString());
  PfxShow(EditInitialDir, M.InitialDir()->GetAsString());
  PfxShow(EditMaxParticles, IntToStr(M.MaxParticles()));
  PfxShow(EditInnerColor, M.InnerColor()->GetAsString());
  PfxShow(EditOuterColor, M.OuterColor()->GetAsString());
  for (const TPfxFireFloat& F : PfxFireFloats)
    PfxShow(this->*F.Edit, SingleText(M.*F.Field));
  PfxShow(EditParticleLife, IntToStr(M.ParticleLife));
  for (const TPfxFireBool& B : PfxFireBools)
    TXFrmTools::SetControlBool(this->*B.Box, M.*B.Field);
}

// The buffer follows the text as it is typed; a text that is no number gives the default.
void TFormPFXFire::EditMaxParticlesChange()
{
  if (FManager)
    FManager->SetMaxParticles(PfxBufferSize(EditMaxParticles, 256));
}

// Leaving the edit shows the size kept (a typed size beyond the range is kept at its bound).
void TFormPFXFire::EditMaxParticlesDone()
{
  // The manager's own number is shown, and the blocked signals keep this from running
  // EditMaxParticlesChange again.
  if (FManager)
    PfxShow(EditMaxParticles, IntToStr(FManager->MaxParticles()));
}

void TFormPFXFire::EditVector(TQVRCoordinates* (*AOf)(const TQVRFireFXManager&), QLineEdit* AEdit)
{
  // The check must come before AOf runs, because AOf takes the manager by reference.
  if (FManager)
    PfxEditCoordinates(AOf(*FManager.Get()), AEdit);
}

void TFormPFXFire::EditColor(TQVRColor* (*AOf)(const TQVRFireFXManager&), QLineEdit* AEdit)
{
  if (FManager)
    PfxEditColor(AOf(*FManager.Get()), AEdit);
}

// ---- Perlin

TFormPFXPerlin::TFormPFXPerlin(QWidget* AParent) : TForm(AParent)
{
  PfxToolWindow(this, "FormPFXPerlin", "PFX Perlin");
  auto* Columns = new QHBoxLayout(this);
  Columns->setSizeConstraint(QLayout::SetFixedSize);
  auto* Main = new QGridLayout();
  // Main joins the outer layout before any row is added: PfxRow and PfxDialogRow take the parent
  // of their labels and buttons from the grid's parentWidget, which a loose grid does not have.
  Columns->addLayout(Main);
  for (const TPfxPerlinInt& F : PfxPerlinInts) {
    // The joined string is a temporary that lives until the call ends, which is enough because
    // setObjectName makes its own QString of it.
    this->*F.Edit = PfxEdit(this, ("Edit" + String(F.Name)).c_str(), [this, &F] {
      if (FManager)
        (FManager.Get()->*F.Set)(TXFrmTools::GetEditInt(this->*F.Edit, F.Default));
    });
    PfxRow(Main, F.Name, this->*F.Edit);
  }
  // The row index is cast straight to the enum, so SpriteColorModeNames must list its names in the
  // order of the enum's values, starting at 0. Index -1 means that no row is chosen and must not
  // be cast. The two combos below follow the same rule.
  ComboBoxColorMode = PfxComboBox(this, "ComboBoxColorMode", SpriteColorModeNames, [this] {
    if (FManager && ComboBoxColorMode->currentIndex() >= 0)
      FManager->SetColorMode(TSpriteColorMode(ComboBoxColorMode->currentIndex()));
  });
  PfxRow(Main, "ColorMode", ComboBoxColorMode);
  ComboBoxSpritesPerTexture = PfxComboBox(this, "ComboBoxSpritesPerTexture", SpritesPerTextureNames, [this] {
    if (FManager && ComboBoxSpritesPerTexture->currentIndex() >= 0)
      FManager->SetSpritesPerTexture(TSpritesPerTexture(ComboBoxSpritesPerTexture->currentIndex()));
  });
  PfxRow(Main, "SpritesPerTexture", ComboBoxSpritesPerTexture);
  ComboBoxBlendingMode = PfxComboBox(this, "ComboBoxBlendingMode", BlendingModeNames, [this] {
    if (FManager && ComboBoxBlendingMode->currentIndex() >= 0)
      FManager->SetBlendingMode(TBlendingMode(ComboBoxBlendingMode->currentIndex()));
  });
  PfxRow(Main, "BlendingMode", ComboBoxBlendingMode);
  for (const TPfxPerlinFloat& F : PfxPerlinFloats) {
    this->*F.Edit = PfxEdit(this, ("Edit" + String(F.Name)).c_str(), [this, &F] {
      if (FManager)
        (FManager.Get()->*F.Set)(TXFrmTools::GetEditFloat(this->*F.Edit, F.Default));
    });
    PfxRow(Main, F.Name, this->*F.Edit);
  }
  EditColorInner = PfxShowEdit(this, "EditColorInner");
  PfxDialogRow(Main, "ColorInner", EditColorInner, "ButtonColorInner", [this] {
    if (FManager)
      EditColor(FManager->ColorInner(), EditColorInner);
  });
  EditColorOuter = PfxShowEdit(this, "EditColorOuter");
  PfxDialogRow(Main, "ColorOuter", EditColorOuter, "ButtonColorOuter", [this] {
    if (FManager)
      EditColor(FManager->ColorOuter(), EditColorOuter);
  });
  EditAcceleration = PfxShowEdit(this, "EditAcceleration");
  PfxDialogRow(Main, "Acceleration", EditAcceleration, "ButtonAcceleration", [this] {
    if (FManager)
      PfxEditCoordinates(FManager->Acceleration(), EditAcceleration);
  });
  // The name is set at each keystroke, so the manager also receives the partial names: typing
  // "fog" sets "f", "fo" and "fog" in turn.
  EditShareLibMaterialName = PfxEdit(this, "EditShareLibMaterialName", [this] {
    if (FManager)
      FManager->SetShareLibMaterialName(QStringToAnsi(EditShareLibMaterialName->text()));
  });
  PfxRow(Main, "ShareLibMaterialName", EditShareLibMaterialName);
  CheckBoxMixLSDiff0 = PfxCheckBox(this, "CheckBoxMixLSDiff0", "MixLSDiff0", [this] {
    if (FManager)
      FManager->SetMixLSDiff0(CheckBoxMixLSDiff0->isChecked());
  });
  PfxRow(Main, "", CheckBoxMixLSDiff0);
  CheckBoxZTest = PfxCheckBox(this, "CheckBoxZTest", "ZTest", [this] {
    if (FManager)
      FManager->SetZTest(CheckBoxZTest->isChecked());
  });
  PfxRow(Main, "", CheckBoxZTest);
  CheckBoxZSort = PfxCheckBox(this, "CheckBoxZSort", "ZSort", [this] {
    if (FManager)
      FManager->SetZSort(CheckBoxZSort->isChecked());
  });
  PfxRow(Main, "", CheckBoxZSort);

  auto* Stages = new QGroupBox("LifeColors", this);
  Stages->setObjectName("GroupBoxLifeColors");
  Columns->addWidget(Stages);
  auto* Panel = new QGridLayout(Stages);
  ListBoxLifeColors = PfxList(Stages, "ListBoxLifeColors", [this] { ListBoxLifeColorsClick(); });
  ListBoxLifeColors->setMaximumWidth(90);
  // The list takes row 0 and the two buttons row 1 of a grid three columns wide, so the PfxRow
  // calls below start at row 2. Their edits span columns 1 and 2, to line up with the edit and
  // "..." button of the colour rows.
  Panel->addWidget(ListBoxLifeColors, 0, 0, 1, 3);
  ButtonLifeColorsAdd = PfxButton(Stages, "ButtonLifeColorsAdd", "Add", [this] { ButtonLifeColorsAddClick(); });
  ButtonLifeColorsRemove = PfxButton(Stages, "ButtonLifeColorsRemove", "Remove", [this] { ButtonLifeColorsRemoveClick(); });
  Panel->addWidget(ButtonLifeColorsAdd, 1, 0);
  Panel->addWidget(ButtonLifeColorsRemove, 1, 1, 1, 2);
  for (const TPfxStageFloat& F : PfxStageFloats) {
    this->*F.Edit = PfxEdit(Stages, F.Name, [this, &F] {
      // The stage is looked up at each change and not remembered, so a stage that was removed is
      // never written to; with no row selected the change is dropped.
      if (TPFXLifeColor* Stage = SelectedLifeColor())
        (Stage->*F.Set)(TXFrmTools::GetEditFloat(this->*F.Edit, F.Default));
    });
    PfxRow(Panel, F.Caption, this->*F.Edit, 2);
    // Collects what makes sense only for a selected stage, so that ShowStage can switch it all
    // together. A new stage control must be added here, or it stays enabled with no stage behind
    // it.
    FStageControls.push_back(this->*F.Edit);
  }
  EditLifeColorsColorInner = PfxShowEdit(Stages, "EditLifeColorsColorInner");
  FStageControls.push_back(EditLifeColorsColorInner);
  FStageControls.push_back(PfxDialogRow(Panel, "ColorInner", EditLifeColorsColorInner, "ButtonLifeColorsColorInner", [this] {
    if (TPFXLifeColor* Stage = SelectedLifeColor())
      EditColor(Stage->ColorInner(), EditLifeColorsColorInner);
  }));
  EditLifeColorsColorOuter = PfxShowEdit(Stages, "EditLifeColorsColorOuter");
  FStageControls.push_back(EditLifeColorsColorOuter);
  FStageControls.push_back(PfxDialogRow(Panel, "ColorOuter", EditLifeColorsColorOuter, "ButtonLifeColorsColorOuter", [this] {
    if (TPFXLifeColor* Stage = SelectedLifeColor())
      EditColor(Stage->ColorOuter(), EditLifeColorsColorOuter);
  }));
  // The list is cleared as well, because its rows stand for stages of the manager that went.
  FManager.OnEmptied = [this] {
    PfxEnableControls(this, false);
    ListBoxLifeColors->clear();
  };
  PfxEnableControls(this, false);
}

TPFXLifeColor* TFormPFXPerlin::SelectedLifeColor() const
{
  // The list row is the index into LifeColors, so the two must stay in step. The range check
  // covers a list that is out of date: row 2 with a count of 2 gives nullptr instead of reading
  // past the end. Callers must take nullptr as nothing selected.
  const int Row = ListBoxLifeColors->currentRow();
  if (!FManager || Row < 0 || Row >= FManager->LifeColors()->Count())
    return nullptr;
  return FManager->LifeColors()->GetItem(Row);
}

void TFormPFXPerlin::SetPerlinPFXManager(TQVRPerlinPFXManager* AValue)
{
  FManager.Set(AValue);
  PfxEnableControls(this, false);
  // Old rows go before the nullptr return, so an unbound window lists no stages.
  ListBoxLifeColors->clear();
  if (!AValue)
    return;
  Fill();
  FillLifeColors();
  PfxEnableControls(this, true);
  // Must follow PfxEnableControls, which has just enabled the stage controls too. No stage is
  // selected after a refill, so this disables them again, with Remove, and leaves Add available.
  ShowStage(nullptr);
}

void TFormPFXPerlin::Fill()
{
  // Needs a bound manager, like the fire window's Fill; the stages are listed apart, in
  // FillLifeColors.
  const TQVRPerlinPFXManager& M = *FManager.Get();
  for (const TPfxPerlinInt& F : PfxPerlinInts)
    PfxShow(this->*F.Edit, IntToStr((M.*F.Get)()));
  for (const TPfxPerlinFloat& F : PfxPerlinFloats)
    PfxShow(this->*F.Edit, SingleText((M.*F.Get)()));
  // The enum's number is the combo row, the reverse of the cast in the constructor's handlers.
  TXFrmTools::SetControlInt(ComboBoxColorMode, M.ColorMode());
  TXFrmTools::SetControlInt(ComboBoxSpritesPerTexture, M.SpritesPerTexture());
  TXFrmTools::SetControlInt(ComboBoxBlendingMode, M.BlendingMode());
  PfxShow(EditColorInner, M.ColorInner()->GetAsString());
  PfxShow(EditColorOuter, M.ColorOuter()->GetAsString());
  PfxShow(EditAcceleration, M.Acceleration()->GetAsString());
  PfxShow(EditShareLibMaterialName, M.ShareLibMaterialName());
  TXFrmTools::SetControlBool(CheckBoxMixLSDiff0, M.MixLSDiff0());
  TXFrmTools::SetControlBool(CheckBoxZTest, M.ZTest());
  TXFrmTools::SetControlBool(CheckBoxZSort, M.ZSort());
}

void TFormPFXPerlin::FillLifeColors()
{
  const QSignalBlocker Blocker(ListBoxLifeColors);
  ListBoxLifeColors->clear();
  // Rows are named by index and rebuilt as a whole after an add or a remove, because removing a
  // stage renumbers those behind it: without stage 1, the stages 0, 1, 2 become 0, 1.
  if (FManager)
    for (Integer I = 0; I < FManager->LifeColors()->Count(); ++I)
      ListBoxLifeColors->addItem(QString::number(I));
  // Leaves no stage selected, so callers follow up with ShowStage(nullptr) to make the panel
  // agree.
  ListBoxLifeColors->setCurrentRow(-1);
}

void TFormPFXPerlin::ShowStage(TPFXLifeColor* AStage)
{
  // Add depends on the manager alone, since the first stage has to be added while none can be
  // selected; Remove and the stage controls need AStage.
  ButtonLifeColorsAdd->setEnabled(FManager.Get() != nullptr);
  ButtonLifeColorsRemove->setEnabled(AStage);
  for (QWidget* W : FStageControls)
    W->setEnabled(AStage);
  // Without a stage the edits go blank. The signals are blocked, so the blank text is not taken as
  // input and no default is stored.
  for (const TPfxStageFloat& F : PfxStageFloats)
    PfxShow(this->*F.Edit, AStage ? SingleText((AStage->*F.Get)()) : String());
  PfxShow(EditLifeColorsColorInner, AStage ? AStage->ColorInner()->GetAsString() : String());
  PfxShow(EditLifeColorsColorOuter, AStage ? AStage->ColorOuter()->GetAsString() : String());
}

void TFormPFXPerlin::ListBoxLifeColorsClick()
{
  if (FManager)
    ShowStage(SelectedLifeColor());
}

void TFormPFXPerlin::ButtonLifeColorsAddClick()
{
  if (!FManager)
    return;
  // The new stage is not selected; it has to be clicked in the list before its values can be
  // edited.
  FManager->LifeColors()->Add();
  FillLifeColors();
  ShowStage(nullptr);
}

void TFormPFXPerlin::ButtonLifeColorsRemoveClick()
{
  // A non-null stage also proves that the current row is a valid index for Delete. That row must
  // be used before FillLifeColors, which resets it to -1.
  if (!SelectedLifeColor())
    return;
  FManager->LifeColors()->Delete(ListBoxLifeColors->currentRow());
  FillLifeColors();
  ShowStage(nullptr);
}

void TFormPFXPerlin::EditColor(TQVRColor* AColor, QLineEdit* AEdit)
{
  PfxEditColor(AColor, AEdit);
}

// ---- thor

TFormPFXThor::TFormPFXThor(QWidget* AParent) : TForm(AParent)
{
  PfxToolWindow(this, "FormPFXThor", "PFX Thor");
  auto* Grid = new QGridLayout(this);
  Grid->setSizeConstraint(QLayout::SetFixedSize);
  EditMaxPoints = PfxChangeEdit(this, "EditMaxPoints", [this] { EditMaxPointsChange(); });
  WatchChanges(EditMaxPoints, cChangeMarkMediumGrey);
  PfxRow(Grid, "MaxPoints", EditMaxPoints);
  // Unlike the fire window, this one also blanks its value when the manager goes, as Show(nullptr)
  // both empties and disables the edit.
  FManager.OnEmptied = [this] { Show(nullptr); };
  Show(nullptr);
}

void TFormPFXThor::SetThorFXManager(TQVRThorFXManager* AValue)
{
  FManager.Set(AValue);
  Show(AValue);
}

void TFormPFXThor::Show(TQVRThorFXManager* AManager)
{
  // Blanking goes through PfxShow, so it does not run EditMaxPointsChange and no size is set from
  // the empty text.
  PfxShow(EditMaxPoints, AManager ? IntToStr(AManager->MaxPoints()) : String());
  EditMaxPoints->setEnabled(AManager);
}

// Each change sets the point buffer (a text that is no number keeps it) and shows what is kept.
void TFormPFXThor::EditMaxPointsChange()
{
  if (!FManager)
    return;
  // The fallback is the current size: with 500 points kept and letters typed, 500 is set again if
  // it lies within the bounds, and the edit returns to "500".
  FManager->SetMaxPoints(PfxBufferSize(EditMaxPoints, FManager->MaxPoints()));
  // Runs during typing, so it uses PfxShowTyped to keep the cursor in place; text that already
  // matches is left alone. The blocked signals stop the new text from calling this handler again.
  PfxShowTyped(EditMaxPoints, IntToStr(FManager->MaxPoints()));
}

// ---- fountain

TFormPFXFountain::TFormPFXFountain(QWidget* AParent) : TForm(AParent)
{
  PfxToolWindow(this, "FormPFXFountain", "PFX Fountain");
  auto* Grid = new QGridLayout(this);
  Grid->setSizeConstraint(QLayout::SetFixedSize);
  LabelManager = new QLabel(this);
  LabelManager->setObjectName("LabelManager");
  LabelManager->setMinimumWidth(220);
  Grid->addWidget(LabelManager, 0, 0);
  // The window only displays, so without a manager there is nothing to disable and the label says
  // so instead.
  FManager.OnEmptied = [this] { Show(nullptr); };
  Show(nullptr);
}

void TFormPFXFountain::SetFountainFXManager(TQVRFountainFXManager* AValue)
{
  FManager.Set(AValue);
  Show(AValue);
}

void TFormPFXFountain::Show(TQVRFountainFXManager* AManager)
{
  // The text is a snapshot of the name and count at this call: a manager named "Spring" with 2
  // effects reads "Spring: 2 fountains", and an effect added later does not change it by itself.
  LabelManager->setText(AManager ? AnsiToQString(Format("%s: %d fountains", AManager->ManagerName(), AManager->EffectCount()))
                                 : QString("No fountain manager"));
}

// ---- the windows

TFormPFXFire* GetFormPFXFire() { return GetSlotWindow<TFormPFXFire>(); }
TFormPFXPerlin* GetFormPFXPerlin() { return GetSlotWindow<TFormPFXPerlin>(); }
TFormPFXThor* GetFormPFXThor() { return GetSlotWindow<TFormPFXThor>(); }
TFormPFXFountain* GetFormPFXFountain() { return GetSlotWindow<TFormPFXFountain>(); }
// Reads what the slot holds at the moment, so callers must expect nullptr; the same goes for the
// three below.
TFormPFXFire* MadeFormPFXFire() { return WindowSlot<TFormPFXFire>().get(); }
TFormPFXPerlin* MadeFormPFXPerlin() { return WindowSlot<TFormPFXPerlin>().get(); }
TFormPFXThor* MadeFormPFXThor() { return WindowSlot<TFormPFXThor>().get(); }
TFormPFXFountain* MadeFormPFXFountain() { return WindowSlot<TFormPFXFountain>().get(); }

// Frees the four windows in the reverse of the order in which the functions above list them.
// Pointers obtained from those functions must not be used afterwards.
void FreeFormPFXEffects()
{
  FreeSlotWindow<TFormPFXFountain>();
  FreeSlotWindow<TFormPFXThor>();
  FreeSlotWindow<TFormPFXPerlin>();
  FreeSlotWindow<TFormPFXFire>();
}
