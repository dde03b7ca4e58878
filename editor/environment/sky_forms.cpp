/*
 * Three windows edit sky data in place: the sky dome, its stars, and the moon's lens flare with
 * its orbit times. Each keeps a plain pointer to the object it edits; UpdateControls copies that
 * object into the controls, and a control's handler copies its one value back, doing nothing while
 * no object is bound. Handlers for groups of similar controls take a field number fixed in the
 * constructor, so the numbers there and in the handler must agree. Loading a file changes the
 * object first and then refills the controls. The stars window is opened from the dome window,
 * which binds it to the dome's own stars.
 */
#include "editor/environment/sky_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/environment/environment_controls.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/environment/environment.h"
#include "game/environment/sky_dome.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/scene/texture_images.h"
#include "rtl/format.h"
#include "rtl/numbers.h"

namespace {

// The order is shared: an index here is also the place in BandEditsUp and BandEditsDown, in the
// texts of UpdateControls and in the switch of BandEditChange. The names also become part of the
// edits' object names.
const char* const SkyBandFields[6] = {"StartAngle", "StopAngle", "Slices", "Stacks", "StartAngleUV", "StopAngleUV"};
// The position in this list is cast straight to TQVRCameraInvarianceMode and back, so the order
// must follow the enumeration's values.
const char* const SkyInvarianceModes[3] = {"cimNone", "cimPosition", "cimOrientation"};

// "(X; Y; Z)" in the "%g" form.
String SkyScaleText(const TVector4f& AScale)
{
  return Format("(%g; %g; %g)", AScale.X, AScale.Y, AScale.Z);
}

// Gives a reference into the dome, so what BandEditChange sets through it lands in the dome
// itself.
TXSkyDomeBand& SkyBand(TXSkyDome& ADome, bool AUp)
{
  return AUp ? ADome.UpSkyDomeBand : ADome.DownSkyDomeBand;
}

}  // namespace

// ---- the sky dome window

TSkyDomeForm::TSkyDomeForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("SkyDomeForm");
  setWindowTitle("SkyDomeForm");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QGridLayout(this);
  CheckBoxVisible = EnvCheckBox(this, "CheckBoxVisible", "Visible", [this] { CheckBoxVisibleClick(); });
  CheckBoxActive = EnvCheckBox(this, "CheckBoxActive", "Active", [this] { CheckBoxActiveClick(); });
  Layout->addWidget(CheckBoxVisible, 0, 0);
  Layout->addWidget(CheckBoxActive, 0, 1);
  for (const bool Up : {true, false}) {
    auto* Group = new QGroupBox(Up ? "UpSkyDomeBand" : "DownSkyDomeBand", this);
    auto* Band = new QFormLayout(Group);
    for (Integer I = 0; I < 6; ++I) {
      // Field 4 of the lower band, for example, becomes "EditStartAngleUVDown".
      const String Name = String("Edit") + SkyBandFields[I] + (Up ? "Up" : "Down");
      QLineEdit* Edit = EnvEdit(Group, Name.c_str(), [this, Up, I] { BandEditChange(Up, I); });
      Band->addRow(SkyBandFields[I], Edit);
      (Up ? BandEditsUp : BandEditsDown)[size_t(I)] = Edit;
    }
    Layout->addWidget(Group, 1, Up ? 0 : 1);
  }
  auto* Look = new QFormLayout;
  ComboBoxLibMaterial = EnvComboBox(this, "ComboBoxLibMaterial", {}, [this] { ComboBoxLibMaterialChange(); });
  auto* Material = new QGridLayout;
  Material->addWidget(ComboBoxLibMaterial, 0, 0);
  Material->addWidget(EnvButton(this, "ButtonMaterialLibrary", "MatLib", [this] { ButtonMaterialLibraryClick(); }), 0, 1);
  Look->addRow("LibMaterial", Material);
  EditScaleFactor = EnvEdit(this, "EditScaleFactor");
  // The scale is not typed here: the edit only shows it, and a double click, caught by the event
  // filter, opens the vector editor.
  EditScaleFactor->setReadOnly(true);
  EditScaleFactor->installEventFilter(this);
  Look->addRow("ScaleFactor", EditScaleFactor);
  ComboBoxCamInvarianceMode = EnvComboBox(this, "ComboBoxCamInvarianceMode",
                                          {SkyInvarianceModes[0], SkyInvarianceModes[1], SkyInvarianceModes[2]},
                                          [this] { ComboBoxCamInvarianceModeChange(); });
  Look->addRow("CamInvarianceMode", ComboBoxCamInvarianceMode);
  // The numbers 0 to 2 are indices into the two arrays of EditLensChange.
  EditFocalLength = EnvEdit(this, "EditFocalLength", [this] { EditLensChange(0); });
  EditSceneScaleX = EnvEdit(this, "EditSceneScaleX", [this] { EditLensChange(1); });
  EditSceneScaleY = EnvEdit(this, "EditSceneScaleY", [this] { EditLensChange(2); });
  auto* Lens = new QGridLayout;
  Lens->addWidget(EditFocalLength, 0, 0);
  Lens->addWidget(EditSceneScaleX, 0, 1);
  Lens->addWidget(EditSceneScaleY, 0, 2);
  Look->addRow("", Lens);
  Layout->addLayout(Look, 2, 0, 1, 2);
  auto* Buttons = new QGridLayout;
  Buttons->addWidget(EnvButton(this, "ButtonStars", "Stars", [this] { ButtonStarsClick(); }), 0, 0);
  Buttons->addWidget(EnvButton(this, "ButtonOpen", "Open", [this] { ButtonOpenClick(); }), 0, 1);
  Buttons->addWidget(EnvButton(this, "ButtonSave", "Save", [this] { ButtonSaveClick(); }), 0, 2);
  Buttons->addWidget(EnvButton(this, "ButtonSaveAs", "SaveAs", [this] { ButtonSaveAsClick(); }), 0, 3);
  Layout->addLayout(Buttons, 3, 0, 1, 2);
}

bool TSkyDomeForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == EditScaleFactor && AEvent->type() == QEvent::MouseButtonDblClick) {
    GuardedCall([this] { EditScaleFactorDblClick(); });
    // Returning true ends the event here, so the edit does not also act on the double click by
    // selecting a word.
    return true;
  }
  return TForm::eventFilter(AWatched, AEvent);
}

void TSkyDomeForm::SetSkyDome(TXSkyDome* AValue)
{
  // A null dome is stored too. The controls then keep their last values, but the handlers no
  // longer write anywhere.
  FSkyDome = AValue;
  if (FSkyDome)
    UpdateControls();
}

void TSkyDomeForm::UpdateControls()
{
  if (!FSkyDome)
    return;
  EnvShow(CheckBoxVisible, FSkyDome->SkyVisible);
  EnvShow(CheckBoxActive, FSkyDome->Active);
  for (const bool Up : {true, false}) {
    const TXSkyDomeBand& B = SkyBand(*FSkyDome, Up);
    // Same order as SkyBandFields. Angles go through the float text and the two counts through
    // IntToStr, matching how BandEditChange reads them back.
    const String Texts[6] = {SingleText(B.StartAngle()), SingleText(B.StopAngle()), IntToStr(B.Slices()),
                             IntToStr(B.Stacks()),       SingleText(B.StartAngleUV), SingleText(B.StopAngleUV)};
    for (size_t I = 0; I < 6; ++I)
      EnvShow((Up ? BandEditsUp : BandEditsDown)[I], Texts[I]);
  }
  EnvShow(EditScaleFactor, SkyScaleText(FSkyDome->ScaleFactor));
  {
    // Clearing and refilling a combo box changes its current index. With its signals blocked,
    // ComboBoxLibMaterialChange cannot write a passing selection into the dome while the dome's
    // material name is still being compared below.
    const QSignalBlocker Blocker(ComboBoxLibMaterial);
    ComboBoxLibMaterial->clear();
    ComboBoxLibMaterial->addItem(QString());
    const TQVRLibMaterials* Materials = FSkyDome->MaterialLibrary()->Materials();
    Integer Current = 0;
    for (Integer I = 0; I < Materials->Count(); ++I) {
      ComboBoxLibMaterial->addItem(AnsiToQString(Materials->GetItem(I)->Name()));
      // The test for an empty name keeps an unnamed material from being taken as the choice of a
      // dome that has none. The loop runs on after a match, so of several materials with the same
      // name the last is selected.
      if (Materials->GetItem(I)->Name() == FSkyDome->MaterialName() && !FSkyDome->MaterialName().empty())
        Current = I + 1;
    }
    ComboBoxLibMaterial->setCurrentIndex(Current);
  }
  TXFrmTools::SetControlInt(ComboBoxCamInvarianceMode, Integer(FSkyDome->InvarianceMode()));
  EnvShow(EditFocalLength, SingleText(FSkyDome->FocalLength));
  EnvShow(EditSceneScaleX, SingleText(FSkyDome->SceneScaleX));
  EnvShow(EditSceneScaleY, SingleText(FSkyDome->SceneScaleY));
}

void TSkyDomeForm::CheckBoxVisibleClick()
{
  if (FSkyDome)
    FSkyDome->SkyVisible = CheckBoxVisible->isChecked();
}

void TSkyDomeForm::CheckBoxActiveClick()
{
  if (FSkyDome)
    FSkyDome->Active = CheckBoxActive->isChecked();
}

void TSkyDomeForm::BandEditChange(bool AUp, Integer AField)
{
  if (!FSkyDome)
    return;
  TXSkyDomeBand& B = SkyBand(*FSkyDome, AUp);
  const QLineEdit* Edit = (AUp ? BandEditsUp : BandEditsDown)[size_t(AField)];
  // Angles and counts go through the band's setters, while the two UV angles are plain fields
  // written directly. The number handed over with the stop angle depends on the band: 90 for the
  // upper one, 0 for the lower.
  switch (AField) {
  case 0: B.SetStartAngle(TXFrmTools::GetEditFloat(Edit, 0)); break;
  case 1: B.SetStopAngle(TXFrmTools::GetEditFloat(Edit, AUp ? 90.0f : 0.0f)); break;
  case 2: B.SetSlices(TXFrmTools::GetEditInt(Edit, 20)); break;
  case 3: B.SetStacks(TXFrmTools::GetEditInt(Edit, 5)); break;
  case 4: B.StartAngleUV = TXFrmTools::GetEditFloat(Edit, 270); break;
  default: B.StopAngleUV = TXFrmTools::GetEditFloat(Edit, 90); break;
  }
}

void TSkyDomeForm::ComboBoxLibMaterialChange()
{
  // The material is stored by name, not by row. The empty first row therefore stores an empty
  // name, which UpdateControls shows as that same row again.
  if (FSkyDome)
    FSkyDome->SetMaterialName(QStringToAnsi(ComboBoxLibMaterial->currentText()));
}

void TSkyDomeForm::ButtonMaterialLibraryClick()
{
  // The window of a material library binds to the dome's own library by the binding "skydome".
  if (FSkyDome)
    EnvOpenTableWindow("TFormQVRMaterialLibrary", "skydome");
}

void TSkyDomeForm::EditScaleFactorDblClick()
{
  if (!FSkyDome)
    return;
  TVector4f& Scale = FSkyDome->ScaleFactor;
  // The editor works on copies, so leaving it without accepting returns false and the dome's scale
  // is untouched.
  Single X = Scale.X, Y = Scale.Y, Z = Scale.Z;
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return;
  // Only the three edited parts are assigned, which leaves the rest of the four-part vector as it
  // was.
  Scale.X = X;
  Scale.Y = Y;
  Scale.Z = Z;
  EnvShow(EditScaleFactor, SkyScaleText(Scale));
}

void TSkyDomeForm::ComboBoxCamInvarianceModeChange()
{
  // A combo box without a selection has index -1, which must not be cast to a mode.
  if (FSkyDome && ComboBoxCamInvarianceMode->currentIndex() >= 0)
    FSkyDome->SetInvarianceMode(TQVRCameraInvarianceMode(ComboBoxCamInvarianceMode->currentIndex()));
}

void TSkyDomeForm::EditLensChange(Integer AField)
{
  if (!FSkyDome)
    return;
  // Both arrays list the same three values in the same order, and AField indexes them without a
  // check, so it must be 0, 1 or 2.
  const QLineEdit* Edits[3] = {EditFocalLength, EditSceneScaleX, EditSceneScaleY};
  Single* Fields[3] = {&FSkyDome->FocalLength, &FSkyDome->SceneScaleX, &FSkyDome->SceneScaleY};
  *Fields[AField] = TXFrmTools::GetEditFloat(Edits[AField], 0);
}

void TSkyDomeForm::ButtonStarsClick()
{
  if (!FSkyDome)
    return;
  // The stars window gets a pointer into this dome, so it must be bound anew or to nothing before
  // the dome goes away. Binding comes before showing, so the window appears with these stars
  // already in its controls.
  GetStarsForm()->SetStars(&FSkyDome->Stars);
  ShowToolWindow(*GetStarsForm());
}

void TSkyDomeForm::ButtonOpenClick()
{
  // The refill runs only after EnvOpenFile reports success; otherwise the controls stay as they
  // are.
  if (FSkyDome && EnvOpenFile(efSkyDome, [this](const String& AName) { FSkyDome->LoadFromFile(AName); }))
    UpdateControls();
}

void TSkyDomeForm::ButtonSaveClick()
{
  // Writes under the name the dome itself reports, without asking; SaveAs differs only in where
  // the name comes from.
  if (FSkyDome)
    FSkyDome->SaveToFile(FSkyDome->FileName());
}

void TSkyDomeForm::ButtonSaveAsClick()
{
  if (FSkyDome)
    EnvSaveFileAs([this](const String& AName) { FSkyDome->SaveToFile(AName); });
}

// ---- the stars window

TStarsForm::TStarsForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("StarsForm");
  setWindowTitle("Stars");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QFormLayout(this);
  // The number tells CheckBoxChange which box was clicked: 0 visible, 1 active, and anything else
  // twinkle.
  CheckBoxVisible = EnvCheckBox(this, "CheckBoxVisible", "Visible", [this] { CheckBoxChange(0); });
  CheckBoxActive = EnvCheckBox(this, "CheckBoxActive", "Active", [this] { CheckBoxChange(1); });
  CheckBoxTwinkle = EnvCheckBox(this, "CheckBoxTwinkle", "Twinkle", [this] { CheckBoxChange(2); });
  Layout->addRow(CheckBoxVisible);
  Layout->addRow(CheckBoxActive);
  Layout->addRow(CheckBoxTwinkle);
  UpDownRadius = EnvUpDown(this, "UpDownRadius", "EditRadius", 1, 100, 1, [this] { UpDownRadiusChange(); });
  UpDownMaxStarsCount =
    EnvUpDown(this, "UpDownMaxStarsCount", "EditMaxStarsCount", 1, 10000, 10, [this] { UpDownMaxStarsCountChange(); });
  UpDownStartHour = EnvUpDown(this, "UpDownStartHour", "EditStartHour", 0, 23, 1, [this] { UpDownStartHourChange(); });
  UpDownEndHour = EnvUpDown(this, "UpDownEndHour", "EditEndHour", 0, 23, 1, [this] { UpDownEndHourChange(); });
  // Starting values for a window that has no stars yet. The handlers test FStars, so it has to be
  // null by now for these values to go nowhere.
  EnvShow(UpDownRadius, 1);
  EnvShow(UpDownMaxStarsCount, 1);
  EnvShow(UpDownStartHour, 1);
  EnvShow(UpDownEndHour, 1);
  Layout->addRow("Radius", UpDownRadius);
  Layout->addRow("MaxStars", UpDownMaxStarsCount);
  Layout->addRow("StartHour", UpDownStartHour);
  Layout->addRow("EndHour", UpDownEndHour);
  Layout->addRow(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); }, [this] { ButtonSaveAsClick(); }));
}

void TStarsForm::SetStars(TXStars* AValue)
{
  // Null unbinds the stars. UpdateControls is called regardless, since it tests the pointer itself
  // and then leaves the controls alone.
  FStars = AValue;
  UpdateControls();
}

void TStarsForm::UpdateControls()
{
  if (!FStars)
    return;
  EnvShow(CheckBoxVisible, FStars->Visible);
  EnvShow(CheckBoxActive, FStars->Active);
  EnvShow(CheckBoxTwinkle, FStars->Twinkle);
  // A value that changes in its box is written back: a fractional Radius is stored as the whole
  // number shown.
  EnvShowWritingBack(UpDownRadius, Integer(Round(FStars->Radius)));
  // Showing stars can thus change them. A count of 20000 does not fit a box that ends at 10000, so
  // the box shows 10000, and if that differs from its former number the handler stores 10000 in
  // the stars.
  EnvShowWritingBack(UpDownMaxStarsCount, FStars->MaxStarsCount);
  EnvShowWritingBack(UpDownStartHour, FStars->StartHour);
  EnvShowWritingBack(UpDownEndHour, FStars->EndHour);
}

void TStarsForm::CheckBoxChange(Integer ABox)
{
  if (!FStars)
    return;
  if (ABox == 0)
    FStars->Visible = CheckBoxVisible->isChecked();
  else if (ABox == 1)
    FStars->Active = CheckBoxActive->isChecked();
  else
    FStars->Twinkle = CheckBoxTwinkle->isChecked();
}

void TStarsForm::UpDownRadiusChange()
{
  // The box holds whole numbers only, so a radius set here has no fraction.
  if (FStars)
    FStars->Radius = Single(UpDownRadius->value());
}

void TStarsForm::UpDownMaxStarsCountChange()
{
  if (FStars)
    FStars->MaxStarsCount = UpDownMaxStarsCount->value();
}

void TStarsForm::UpDownStartHourChange()
{
  if (FStars)
    FStars->StartHour = UpDownStartHour->value();
}

void TStarsForm::UpDownEndHourChange()
{
  if (FStars)
    FStars->EndHour = UpDownEndHour->value();
}

void TStarsForm::ButtonOpenClick()
{
  // The refill after loading goes through the same writing back as a first binding, so loaded
  // values can be rounded or limited to what the boxes hold.
  if (FStars && EnvOpenFile(efStars, [this](const String& AName) { FStars->LoadFromFile(AName); }))
    UpdateControls();
}

void TStarsForm::ButtonSaveClick()
{
  if (FStars)
    FStars->SaveToFile(FStars->FileName());
}

void TStarsForm::ButtonSaveAsClick()
{
  if (FStars)
    EnvSaveFileAs([this](const String& AName) { FStars->SaveToFile(AName); });
}

// ---- the moon window

TMoonForm::TMoonForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("MoonForm");
  setWindowTitle("Moon");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QGridLayout(this);
  auto* Flare = new QFormLayout;
  // The numbers 0 to 4 in these five handlers are the cases of FlareChange, which edits the lens
  // flare. OrbitChange below has its own numbering, from 0 to 3, and edits the environment.
  UpDownSize = EnvUpDown(this, "UpDownSize", "EditSize", 0, 1000, 1, [this] { FlareChange(0); });
  UpDownSeed = EnvUpDown(this, "UpDownSeed", "EditSeed", 0, 400, 1, [this] { FlareChange(1); });
  UpDownNumSecs = EnvUpDown(this, "UpDownNumSecs", "EditNumSecs", 0, 100, 1, [this] { FlareChange(2); });
  CheckBoxAutoZTest = EnvCheckBox(this, "CheckBoxAutoZTest", "AutoZTest", [this] { FlareChange(3); });
  CheckBoxVisible = EnvCheckBox(this, "CheckBoxVisible", "Visible", [this] { FlareChange(4); });
  Flare->addRow("Size", UpDownSize);
  Flare->addRow("Seed", UpDownSeed);
  Flare->addRow("NumSecs", UpDownNumSecs);
  Flare->addRow(CheckBoxAutoZTest);
  Flare->addRow(CheckBoxVisible);
  // The two boxes of the window that do nothing.
  auto* Unused1 = new QCheckBox("AutoZTest", this);
  // Neither this box nor the next is connected to a handler or kept in a member; the working boxes
  // are CheckBoxAutoZTest and CheckBoxVisible above.
  Unused1->setObjectName("CheckBox1");
  auto* UnusedActive = new QCheckBox("Active", this);
  UnusedActive->setObjectName("CheckBoxActive");
  Flare->addRow(Unused1);
  Flare->addRow(UnusedActive);
  Layout->addLayout(Flare, 0, 0);

  auto* Time = new QGroupBox("MoonTime", this);
  auto* Orbit = new QFormLayout(Time);
  UpDownSunriseHour = EnvUpDown(Time, "UpDownSunriseHour", "EditSunriseHour", 0, 23, 1, [this] { OrbitChange(0); });
  UpDownDawnHour = EnvUpDown(Time, "UpDownDawnHour", "EditDawnHour", 0, 23, 1, [this] { OrbitChange(1); });
  // The angle stops at 89, so a right angle cannot be set from this window.
  UpDownAngle = EnvUpDown(Time, "UpDownAngle", "EditAngle", 0, 89, 1, [this] { OrbitChange(2); });
  EditZOffset = EnvEdit(Time, "EditZOffset", [this] { OrbitChange(3); });
  Orbit->addRow("SunriseHour", UpDownSunriseHour);
  Orbit->addRow("DawnHour", UpDownDawnHour);
  Orbit->addRow("Angle", UpDownAngle);
  Orbit->addRow("ZOffset", EditZOffset);
  Layout->addWidget(Time, 0, 1);

  auto* Images = new QGridLayout;
  const char* const ImageNames[4][2] = {
    {"ButtonImgGlow", "ImgGlow"}, {"ButtonImgRays", "ImgRays"}, {"ButtonImgRing", "ImgRing"},
    {"ButtonImgSecondaries", "ImgSecondaries"}};
  // The row number is what the button passes on, so ImageNames must list the images in the same
  // order as the array in ButtonImageClick.
  for (Integer I = 0; I < 4; ++I) {
    Images->addWidget(new QLabel(ImageNames[I][1], this), I, 0);
    Images->addWidget(EnvButton(this, ImageNames[I][0], "...", [this, I] { ButtonImageClick(I); }), I, 1);
  }
  Layout->addLayout(Images, 1, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  for (const char* Page : {"ImgGlow", "ImgRays", "ImgRing", "TabSheetImgSecondaries"})
    PageControl1->addTab(new QWidget(PageControl1), Page);
  // The pages are empty widgets, so little more than the row of tabs needs space.
  PageControl1->setMaximumHeight(60);
  Layout->addWidget(PageControl1, 1, 1);
  Layout->addLayout(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); }, [this] { ButtonSaveAsClick(); }), 2, 0, 1, 2);
}

void TMoonForm::SetMoon(TQVRTextureLensFlare* AValue)
{
  // Null is ignored here, unlike in the dome and stars windows: the moon bound before stays bound
  // and must therefore outlive its use by this window.
  if (!AValue)
    return;
  FMoon = AValue;
  // Refills everything that is bound so far, so SetMoon and SetEnvironment may be called in either
  // order.
  UpdateControls();
}

void TMoonForm::SetEnvironment(TXEnvironment* AValue)
{
  // As with the moon, null leaves the former environment in place.
  if (!AValue)
    return;
  FEnvironment = AValue;
  UpdateControls();
}

void TMoonForm::UpdateControls()
{
  // The two halves are tested apart, so the window also works with only a flare or only an
  // environment bound.
  if (FMoon) {
    // Up-down changes reach their handlers, which write the shown values back.
    EnvShowWritingBack(UpDownSize, FMoon->Size());
    EnvShowWritingBack(UpDownSeed, FMoon->Seed());
    EnvShowWritingBack(UpDownNumSecs, FMoon->NumSecs());
    EnvShow(CheckBoxVisible, FMoon->Visible());
    EnvShow(CheckBoxAutoZTest, FMoon->AutoZTest());
  }
  // Rounding shows in the angle: a MoonAngle of 44.6 appears as 45, and once the box changes to
  // that number its handler stores 45.
  if (FEnvironment) {
    EnvShowWritingBack(UpDownSunriseHour, FEnvironment->MoonSunriseHour);
    EnvShowWritingBack(UpDownDawnHour, FEnvironment->MoonDawnHour);
    // The offset has a text edit, not an up-down box, so it can keep its fraction and is shown
    // without being written back.
    EnvShow(EditZOffset, SingleText(FEnvironment->MoonZOffset));
    // A fractional MoonAngle is stored as the whole number shown.
    EnvShowWritingBack(UpDownAngle, Integer(Round(FEnvironment->MoonAngle)));
  }
}

void TMoonForm::FlareChange(Integer AField)
{
  if (!FMoon)
    return;
  // The case numbers are those given to the controls in the constructor; the default case is
  // number 4, the visible box.
  switch (AField) {
  case 0: FMoon->SetSize(UpDownSize->value()); break;
  case 1: FMoon->SetSeed(UpDownSeed->value()); break;
  case 2: FMoon->SetNumSecs(UpDownNumSecs->value()); break;
  case 3: FMoon->SetAutoZTest(CheckBoxAutoZTest->isChecked()); break;
  default: FMoon->SetVisible(CheckBoxVisible->isChecked()); break;
  }
}

void TMoonForm::OrbitChange(Integer AField)
{
  if (!FEnvironment)
    return;
  switch (AField) {
  // The box runs from 0 to 23, so the cast to the unsigned Word loses nothing.
  case 0: FEnvironment->MoonSunriseHour = Word(UpDownSunriseHour->value()); break;
  case 1: FEnvironment->MoonDawnHour = Word(UpDownDawnHour->value()); break;
  case 2: FEnvironment->MoonAngle = Single(UpDownAngle->value()); break;
  default: FEnvironment->MoonZOffset = TXFrmTools::GetEditFloat(EditZOffset, 0); break;
  }
}

void TMoonForm::ButtonImageClick(Integer AImage)
{
  if (!FMoon)
    return;
  // Maps the button's row to the flare's image by name, so the rows need not follow the numeric
  // values of TImage.
  const TQVRTextureLensFlare::TImage Images[4] = {TQVRTextureLensFlare::imGlow, TQVRTextureLensFlare::imRays,
                                                 TQVRTextureLensFlare::imRing, TQVRTextureLensFlare::imSecondaries};
  // The click does nothing when the flare has no texture for this image or the texture holds no
  // image. Otherwise the image opens its own editor.
  if (TQVRTexture* Texture = FMoon->Image(Images[AImage]); Texture && Texture->Image())
    Texture->Image()->Edit();
}

void TMoonForm::ButtonOpenClick()
{
  // Moon files are read and written by the environment, not by the flare, so the three file
  // buttons do nothing with only a flare bound. After loading, both halves of the window are
  // refilled.
  if (FEnvironment && EnvOpenFile(efMoon, [this](const String& AName) { FEnvironment->LoadMoonFromFile(AName); }))
    UpdateControls();
}

void TMoonForm::ButtonSaveClick()
{
  if (FEnvironment)
    FEnvironment->SaveMoonToFile(FEnvironment->MoonFileName());
}

void TMoonForm::ButtonSaveAsClick()
{
  if (FEnvironment)
    EnvSaveFileAs([this](const String& AName) { FEnvironment->SaveMoonToFile(AName); });
}

// The windows are looked up by type alone, so ButtonStarsClick can call GetStarsForm twice, once
// to bind and once to show, and relies on getting the same window.
TSkyDomeForm* GetSkyDomeForm() { return GetSlotWindow<TSkyDomeForm>(); }
TStarsForm* GetStarsForm() { return GetSlotWindow<TStarsForm>(); }
TMoonForm* GetMoonForm() { return GetSlotWindow<TMoonForm>(); }

void FreeSkyForms()
{
  // The stars window is freed before the dome window, from which it is opened.
  FreeSlotWindow<TMoonForm>();
  FreeSlotWindow<TStarsForm>();
  FreeSlotWindow<TSkyDomeForm>();
}
