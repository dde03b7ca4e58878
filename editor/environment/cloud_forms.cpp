/*
 * Three editor windows for a map's air, one cloud layer and the layer's cloud definitions; they
 * edit the bound objects directly and do nothing while none is set. Controls are built from tables
 * whose row index is also the index passed to the change handlers, so table, handler and update
 * code must keep one order. The layer window hands its collection, its material library and itself
 * to the definitions window. There, picking a cloud fills the controls and the preview, and
 * changes that affect the choice of clouds end in RebuildLayerIndex. The preview is a small scene
 * drawn by an on-screen viewer or, without OpenGL widgets, by a memory viewer.
 */
#include "editor/environment/cloud_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/environment/environment_controls.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/tool_timer.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/environment/air.h"
#include "game/environment/clouds.h"
#include "game/materials/material_interface.h"
#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/numbers.h"

namespace {

// Three decimals per part, parted by semicolons: 1, 0.5, 0, 1 reads (1.000; 0.500; 0.000; 1.000).
QString CfVectorText(const TVector4f& AVector)
{
  return AnsiToQString(Format("(%.3f; %.3f; %.3f; %.3f)", AVector.X, AVector.Y, AVector.Z, AVector.W));
}

// One number field of the air window. The lower limit is not listed because the constructor passes
// 0 for all of them.
struct TCfAirField
{
  const char* UpDown;
  const char* Edit;
  const char* Label;
  Integer Max, Step;
};
// The row number is the field's identity: Values in UpdateControls and the switch in UpDownChange
// follow the same order. Rows 0 to 4 go into the Weather group and row 5 into Wind, so a row
// inserted in between needs changes in all these places.
const TCfAirField CfAirFields[6] = {
  {"UpDownWeather", "EditWeather", "Weather", 99, 1},
  {"UpDownWeatherTarget", "EditWeatherTarget", "WeatherTarget", 99, 1},
  {"UpDownWeatherIntervalTarget", "EditWeatherIntervalTarget", "IntervalTarget", 10000, 100},
  {"UpDownRandomStart", "EditRandomStart", "RandomStart", 99, 1},
  {"UpDownRandomEnd", "EditRandomEnd", "RandomEnd", 99, 1},
  {"UpDownWindIntervalTarget", "EditWindIntervalTarget", "IntervalTarget", 10000, 100},
};

// The preview's sky behind the square: a deep blue (a TColor, blue in the high byte).
constexpr Integer CfPreviewSky = 0xA05A28;

// Ten bands of ten weather steps; the band index is the tens digit, so weather 37 falls into band
// 3, "30..39".
const char* const CfBandLabels[10] = {"00..09", "10..19", "20..29", "30..39", "40..49",
                                      "50..59", "60..69", "70..79", "80..89", "90..99"};

// The number fields of a cloud definition, in the order the window shows them.
struct TCfCloudField
{
  const char* Name;                            // the up-down is "UpDown" + Name, its edit "Edit" + Name
  Integer Min, Max, Step;
  // Exactly one of the two member pointers is set in each row; Value decides, and Weather is used
  // when it is nullptr. A row with neither would make the window read through a null member
  // pointer.
  Single TXCloudItem::*Value;                  // nullptr for the weather fields
  Word TXCloudItem::*Weather;
};
// Rows 0 to 6 stand in the main column and rows 7 to 10 in the "Cloud Size" group. The constructor
// relies on that split and on the count of 11.
const TCfCloudField CfCloudFields[11] = {
  {"AlphaDistance", 0, 10000, 100, &TXCloudItem::AlphaLerpDistance, nullptr},
  {"Priority", 0, 100, 1, &TXCloudItem::Priority, nullptr},
  {"BillBoardFactor", 0, 30000, 100, &TXCloudItem::BillboardFactor, nullptr},
  {"MaxWeather", 0, 99, 1, nullptr, &TXCloudItem::MaxWeather},
  {"MinWeather", 0, 99, 1, nullptr, &TXCloudItem::MinWeather},
  {"MaxUpHeight", 0, 3000, 10, &TXCloudItem::MaxUpHeight, nullptr},
  {"MinUpHeight", -300, 3000, 10, &TXCloudItem::MinUpHeight, nullptr},
  {"MaxHeight", 0, 5000, 10, &TXCloudItem::MaxHeight, nullptr},
  {"MinHeight", 0, 5000, 10, &TXCloudItem::MinHeight, nullptr},
  {"MaxWidth", 0, 5000, 10, &TXCloudItem::MaxWidth, nullptr},
  {"MinWidth", 0, 5000, 10, &TXCloudItem::MinWidth, nullptr},
};

}  // namespace

// ---- the air window

TAirForm::TAirForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("AirForm");
  setWindowTitle("AirManager");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QVBoxLayout(this);
  CheckBoxActive = EnvCheckBox(this, "CheckBoxActive", "Active", [this] { CheckBoxActiveClick(); });
  Layout->addWidget(CheckBoxActive);
  auto* Weather = new QGroupBox("Weather", this);
  auto* WeatherLayout = new QFormLayout(Weather);
  auto* Wind = new QGroupBox("Wind", this);
  auto* WindLayout = new QFormLayout(Wind);
  for (Integer I = 0; I < 6; ++I) {
    const TCfAirField& F = CfAirFields[I];
    QWidget* Group = I < 5 ? static_cast<QWidget*>(Weather) : Wind;
    UpDowns[size_t(I)] = EnvUpDown(Group, F.UpDown, F.Edit, 0, F.Max, F.Step, [this, I] { UpDownChange(I); });
    (I < 5 ? WeatherLayout : WindLayout)->addRow(F.Label, UpDowns[size_t(I)]);
    // Added inside the loop so that the random switch stands between the target fields and the two
    // limits of the random range.
    if (I == 2) {
      CheckBoxWeatherRandom = EnvCheckBox(Weather, "CheckBoxWeatherRandom", "Random Weather",
                                          [this] { CheckBoxWeatherRandomClick(); });
      WeatherLayout->addRow(CheckBoxWeatherRandom);
    }
  }
  // Adds a read-only vector with a button; the value changes through the vector editor, not by
  // typing. ATarget also picks the form row: 0 for the vector and 1 for its target, both above the
  // wind interval that the loop has already added. The calls must keep this order, as row 1
  // follows the row inserted first.
  const auto VectorRow = [&](const char* AEdit, const char* AButton, const char* ALabel, bool ATarget) {
    QLineEdit* Edit = EnvEdit(Wind, AEdit);
    Edit->setReadOnly(true);
    auto* Row = new QGridLayout;
    Row->addWidget(Edit, 0, 0);
    Row->addWidget(EnvButton(Wind, AButton, "...", [this, ATarget] { ButtonWindVectorClick(ATarget); }), 0, 1);
    WindLayout->insertRow(ATarget ? 1 : 0, ALabel, Row);
    return Edit;
  };
  EditWindVector = VectorRow("EditWindVector", "ButtonWindVector", "WindVector", false);
  EditWindVectorTarget = VectorRow("EditWindVectorTarget", "ButtonWindVectorTarget", "WindVectorTarget", true);
  CheckBoxWindRandom = EnvCheckBox(Wind, "CheckBoxWindRandom", "Random Wind", [this] { CheckBoxWindRandomClick(); });
  WindLayout->addRow(CheckBoxWindRandom);
  Layout->addWidget(Weather);
  Layout->addWidget(Wind);
  Layout->addLayout(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); },
                                  [this] { ButtonSaveAsClick(); }));
  // The timer keeps the display in step with an air whose values change on their own. It is made
  // last, when the controls that UpdateControls writes to exist.
  TimerActive = std::make_unique<TXToolTimer>(99, [this] { UpdateControls(); });
}

TAirForm::~TAirForm() = default;

// With a null air UpdateControls returns at once: the last values stay on show, and the handlers
// do nothing.
void TAirForm::SetAir(TXAir* AValue)
{
  FAir = AValue;
  UpdateControls();
}

void TAirForm::UpdateControls()
{
  if (!FAir)
    return;
  EnvShow(CheckBoxActive, FAir->Active);
  // Same order as CfAirFields, since the loop below pairs the values with the boxes by index.
  const Integer Values[6] = {FAir->Weather(), FAir->WeatherTarget(), FAir->WeatherIntervalTarget(),
                             FAir->WeatherRandomStart, FAir->WeatherRandomEnd, FAir->WindIntervalTarget()};
  // A box that has the focus is left alone; otherwise the timer would overwrite a number while the
  // user is typing it.
  for (size_t I = 0; I < 6; ++I)
    if (!UpDowns[I]->hasFocus())
      EnvShow(UpDowns[I], Values[I]);
  EnvShow(CheckBoxWeatherRandom, FAir->WeatherRandom);
  EnvShow(CheckBoxWindRandom, FAir->WindRandom);
  EditWindVector->setText(CfVectorText(FAir->WindVector()));
  EditWindVectorTarget->setText(CfVectorText(FAir->WindVectorTarget()));
}

void TAirForm::CheckBoxActiveClick()
{
  if (FAir)
    FAir->Active = CheckBoxActive->isChecked();
}

// Stores one field by its table row. The casts to Word lose nothing, as the boxes reach 10000 at
// most. Weather, its target and the two intervals go through setters, the random limits straight
// into fields.
void TAirForm::UpDownChange(Integer AField)
{
  if (!FAir)
    return;
  const Integer V = UpDowns[size_t(AField)]->value();
  switch (AField) {
  case 0: FAir->SetWeather(V); break;
  case 1: FAir->SetWeatherTarget(V); break;
  case 2: FAir->SetWeatherIntervalTarget(Word(V)); break;
  case 3: FAir->WeatherRandomStart = Word(V); break;
  case 4: FAir->WeatherRandomEnd = Word(V); break;
  default: FAir->SetWindIntervalTarget(Word(V)); break;
  }
}

void TAirForm::CheckBoxWeatherRandomClick()
{
  if (FAir)
    FAir->WeatherRandom = CheckBoxWeatherRandom->isChecked();
}

void TAirForm::CheckBoxWindRandomClick()
{
  if (FAir)
    FAir->WindRandom = CheckBoxWindRandom->isChecked();
}

void TAirForm::ButtonWindVectorClick(bool ATarget)
{
  if (!FAir)
    return;
  const TVector4f V = ATarget ? FAir->WindVectorTarget() : FAir->WindVector();
  // The editor works on copies, so cancelling leaves the air as it was.
  Single X = V.X, Y = V.Y, Z = V.Z;
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return;
  // W is not offered for editing and is stored as 1, whatever it was before.
  if (ATarget)
    FAir->SetWindVectorTarget({X, Y, Z, 1});
  else
    FAir->SetWindVector({X, Y, Z, 1});
  UpdateControls();
}

void TAirForm::ButtonOpenClick()
{
  // The controls are refreshed after a load that went through; a cancelled dialog leaves them as
  // they are.
  if (FAir && EnvOpenFile(efAir, [this](const String& AName) { FAir->LoadFromFile(AName); }))
    UpdateControls();
}

void TAirForm::ButtonSaveClick()
{
  // Writes to the name the air itself holds, without asking; ButtonSaveAsClick is the way to
  // another name.
  if (FAir)
    FAir->SaveToFile(FAir->FileName());
}

void TAirForm::ButtonSaveAsClick()
{
  if (FAir)
    EnvSaveFileAs([this](const String& AName) { FAir->SaveToFile(AName); });
}

// ---- the cloud layer window

TCloudsBlockForm::TCloudsBlockForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CloudsBlockForm");
  setWindowTitle("CloudsBlock");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QGridLayout(this);
  CheckBoxVisible = EnvCheckBox(this, "CheckBoxVisible", "Visible", [this] { CheckBoxVisibleClick(); });
  CheckBoxActive = EnvCheckBox(this, "CheckBoxActive", "Active", [this] { CheckBoxActiveClick(); });
  Layout->addWidget(CheckBoxVisible, 0, 0);
  Layout->addWidget(CheckBoxActive, 0, 1);
  auto* Values = new QFormLayout;
  // Value is what the box shows before a layer is set. Showing it stores nothing, because FLayer
  // is still empty and UpDownChange returns at once.
  const struct { const char* UpDown; const char* Edit; const char* Label; Integer Min, Max, Step, Value; } Fields[3] = {
    {"UpDownHorizon", "EditHorizon", "Horizon:", 0, 10000, 10, 1000},
    {"UpDownHeight", "EditHeight", "Height:", -1000, 1000, 1, 400},
    {"UpDownSpeedFactor", "EditSpeedFactor", "Speed Factor:", 0, 1000, 1, 500},
  };
  for (Integer I = 0; I < 3; ++I) {
    const auto& F = Fields[I];
    UpDowns[size_t(I)] = EnvUpDown(this, F.UpDown, F.Edit, F.Min, F.Max, F.Step, [this, I] { UpDownChange(I); });
    EnvShow(UpDowns[size_t(I)], F.Value);
    Values->addRow(F.Label, UpDowns[size_t(I)]);
  }
  TrackBarFogDensity = new QSlider(Qt::Horizontal, this);
  TrackBarFogDensity->setObjectName("TrackBarFogDensity");
  // The slider holds whole steps and not the density itself: position times FogDensityStep is the
  // density, so position 25 stands for 25/50000 = 0.0005.
  TrackBarFogDensity->setRange(0, FogDensityMax);
  TrackBarFogDensity->setTickPosition(QSlider::NoTicks);
  connect(TrackBarFogDensity, &QSlider::valueChanged, this, Guarded([this] { TrackBarFogDensityChange(); }));
  Values->addRow("Fog Density:", TrackBarFogDensity);
  Layout->addLayout(Values, 1, 0, 1, 2);
  // Builds a group of ten band boxes. The array and the member function are parameters, so both
  // groups share this code: the array receives the boxes, and AChange is called with the band that
  // was changed.
  const auto Bands = [&](const char* ATitle, const char* AUpDown, const char* AEdit, Integer AMax,
                         std::array<QSpinBox*, 10>& AUpDowns, void (TCloudsBlockForm::*AChange)(Integer)) {
    auto* Group = new QGroupBox(ATitle, this);
    auto* Grid = new QFormLayout(Group);
    for (Integer K = 0; K < 10; ++K) {
      // Gives the last weather of the band: K = 3 makes "39", so the box is named UpDownWeather39,
      // while K = 0 gives "09".
      const String Suffix = Format("%d9", K);
      AUpDowns[size_t(K)] = EnvUpDown(Group, (AUpDown + Suffix).c_str(), (AEdit + Suffix).c_str(), 0, AMax, 1,
                                      [this, AChange, K] { (this->*AChange)(K); });
      Grid->addRow(CfBandLabels[K], AUpDowns[size_t(K)]);
    }
    return Group;
  };
  Layout->addWidget(Bands("Clouds Delta TIme Create", "UpDownWeather", "EditWeather", 1000, UpDownWeather,
                          &TCloudsBlockForm::UpDownDeltaTimeChange), 2, 0);
  Layout->addWidget(Bands("Clouds Count Weather", "UpDownCount", "EditCount", 5000, UpDownCount,
                          &TCloudsBlockForm::UpDownCountChange), 2, 1);
  Layout->addWidget(EnvButton(this, "ButtonCloudsCollectionEdit", "CloudsCollectionEdit",
                              [this] { ButtonCloudsCollectionEditClick(); }), 3, 0);
  Layout->addWidget(EnvButton(this, "ButtonMaterialLibraryEditor", "MaterialLibraryEditor",
                              [this] { ButtonMaterialLibraryEditorClick(); }), 3, 1);
  Layout->addLayout(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); },
                                  [this] { ButtonSaveAsClick(); }), 4, 0, 1, 2);
}

void TCloudsBlockForm::SetCloudsBlock(TXCloudsBlock* AValue)
{
  FLayer = AValue;
  UpdateControls();
}

void TCloudsBlockForm::UpdateControls()
{
  // Without a layer the controls keep what they showed, including the starting values from the
  // constructor.
  if (!FLayer)
    return;
  EnvShow(CheckBoxVisible, FLayer->CloudsVisible);
  EnvShow(CheckBoxActive, FLayer->Active);
  const Single Values[3] = {FLayer->Horizont, FLayer->Height, FLayer->SpeedFactor};
  // The change handlers stay attached: each value that changes in a box is written back, so the
  // layer's numbers are stored as the whole numbers (the fog density as the multiple of 1/50000)
  // that the window shows.
  for (size_t I = 0; I < 3; ++I)
    EnvShowWritingBack(UpDowns[I], Integer(Round(Values[I])));
  // A changed position runs TrackBarFogDensityChange, which stores the rounded density: 0.0012304
  // is 61.52 steps, becomes position 62 and is written back as 0.00124.
  TrackBarFogDensity->setValue(Integer(Round(FLayer->FogDensity / FogDensityStep)));
  // Set here as well because the slider sends no signal when its position stays the same.
  TrackBarFogDensity->setToolTip(QString::number(TrackBarFogDensity->value()));
  for (size_t K = 0; K < 10; ++K) {
    // The creation times are fractional in the layer and are rounded for display, so 12.6 becomes
    // 13 there too. The counts are whole numbers already.
    EnvShowWritingBack(UpDownWeather[K], Integer(Round(FLayer->DeltaCreateTime[K])));
    EnvShowWritingBack(UpDownCount[K], FLayer->CloudsCount[K]);
  }
}

void TCloudsBlockForm::CheckBoxVisibleClick()
{
  if (FLayer)
    FLayer->CloudsVisible = CheckBoxVisible->isChecked();
}

void TCloudsBlockForm::CheckBoxActiveClick()
{
  if (FLayer)
    FLayer->Active = CheckBoxActive->isChecked();
}

void TCloudsBlockForm::UpDownChange(Integer AField)
{
  if (!FLayer)
    return;
  // Same order as the Fields table in the constructor. The addresses are taken from the layer, so
  // the null test has to come first.
  Single* Fields[3] = {&FLayer->Horizont, &FLayer->Height, &FLayer->SpeedFactor};
  *Fields[AField] = Single(UpDowns[size_t(AField)]->value());
}

void TCloudsBlockForm::TrackBarFogDensityChange()
{
  // Done before the layer is tested, so the tool tip follows the slider even when there is nothing
  // to store.
  TrackBarFogDensity->setToolTip(QString::number(TrackBarFogDensity->value()));
  if (FLayer)
    FLayer->FogDensity = Single(TrackBarFogDensity->value() * FogDensityStep);
}

void TCloudsBlockForm::UpDownDeltaTimeChange(Integer ABand)
{
  if (FLayer)
    FLayer->DeltaCreateTime[size_t(ABand)] = Single(UpDownWeather[size_t(ABand)]->value());
}

void TCloudsBlockForm::UpDownCountChange(Integer ABand)
{
  // The box ends at 5000, so the cast to Word keeps the number.
  if (FLayer)
    FLayer->CloudsCount[size_t(ABand)] = Word(UpDownCount[size_t(ABand)]->value());
}

void TCloudsBlockForm::ButtonCloudsCollectionEditClick()
{
  TCloudsCollectionForm* Window = GetCloudsCollectionForm();
  // All three come from the same layer, and the definitions window depends on that: it lists
  // materials from the one library pointer and fetches them by index through the layer's. Without
  // a layer the window opens with what it had.
  if (FLayer) {
    Window->SetCloudsCollection(FLayer->CloudsCollection());
    Window->SetMaterialLibraryInterface(FLayer->MaterialLibraryInterface());
    Window->SetCloudsBlock(FLayer);
  }
  ShowToolWindow(*Window);
}

void TCloudsBlockForm::ButtonMaterialLibraryEditorClick()
{
  TFormMaterialLibrary* Window = GetFormMaterialLibrary();
  if (FLayer)
    Window->SetClassMaterialLibrary(FLayer->MaterialLibraryInterface());
  ShowToolWindow(*Window);
}

void TCloudsBlockForm::ButtonOpenClick()
{
  if (FLayer && EnvOpenFile(efCloudsBlock, [this](const String& AName) { FLayer->LoadFromFile(AName); }))
    UpdateControls();
}

void TCloudsBlockForm::ButtonSaveClick()
{
  if (FLayer)
    FLayer->SaveToFile(FLayer->FileName());
}

void TCloudsBlockForm::ButtonSaveAsClick()
{
  if (FLayer)
    EnvSaveFileAs([this](const String& AName) { FLayer->SaveToFile(AName); });
}

// ---- the cloud definitions window

// The preview drawn off screen where the window system gives widgets no OpenGL.
class TCloudsCollectionForm::TPictureView : public QWidget
{
public:
  // AForm draws the picture and takes the mouse moves, while AParent is the panel the view lies
  // in.
  TPictureView(TCloudsCollectionForm* AForm, QWidget* AParent) : QWidget(AParent), FForm(AForm)
  {
    setObjectName("PreviewView");
    // Tells Qt not to clear the background first, so paintEvent has to cover the whole view; the
    // grey fill does that when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a pressed button are wanted too: they keep the last mouse position current, so
    // a drag does not begin with a jump.
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    // Declared outside the guarded call: when rendering raises, the picture stays null and the
    // view is painted grey.
    QImage Picture;
    GuardedCall([&] { Picture = FForm->PreviewPicture(); });
    if (Picture.isNull())
      Painter.fillRect(rect(), Qt::darkGray);
    else
      Painter.drawImage(0, 0, Picture);
  }
  // Translates Qt's keys and buttons into a shift state. All of them are collected, not just the
  // left button, because PreviewMouseMove turns the camera when the left button is held with
  // nothing else.
  void mouseMoveEvent(QMouseEvent* AEvent) override
  {
    TShiftState Shift;
    if (AEvent->modifiers() & Qt::ShiftModifier)
      Shift.Include(ssShift);
    if (AEvent->modifiers() & Qt::ControlModifier)
      Shift.Include(ssCtrl);
    if (AEvent->modifiers() & Qt::AltModifier)
      Shift.Include(ssAlt);
    if (AEvent->buttons() & Qt::LeftButton)
      Shift.Include(ssLeft);
    if (AEvent->buttons() & Qt::RightButton)
      Shift.Include(ssRight);
    if (AEvent->buttons() & Qt::MiddleButton)
      Shift.Include(ssMiddle);
    const QPoint P = AEvent->position().toPoint();
    GuardedCall([&] { FForm->PreviewMouseMove(Shift, P.x(), P.y()); });
  }

private:
  TCloudsCollectionForm* FForm;                // not owned: the preview's window
};

// Builds the list, the value controls and the panel, and calls BuildPreview at the end because the
// view is placed into PanelCloudView. The scene is made in the initializer list and is ready by
// then.
TCloudsCollectionForm::TCloudsCollectionForm(QWidget* AParent) : TForm(AParent), FScene(std::make_unique<TQVRScene>(nullptr))
{
  setObjectName("CloudsCollectionForm");
  setWindowTitle("CloudsCollection");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QGridLayout(this);
  auto* ListSide = new QVBoxLayout;
  ListBoxClouds = new QListWidget(this);
  ListBoxClouds->setObjectName("ListBoxClouds");
  // Picking a row is what fills the controls; UpdateLists blocks this signal while it rebuilds the
  // list.
  connect(ListBoxClouds, &QListWidget::currentRowChanged, this, Guarded([this] { UpdateItemControls(); }));
  ListSide->addWidget(ListBoxClouds);
  auto* ListButtons = new QGridLayout;
  ListButtons->addWidget(EnvButton(this, "ButtonAddCloud", "Add", [this] { ButtonAddCloudClick(); }), 0, 0);
  ListButtons->addWidget(EnvButton(this, "ButtonRemoveCloud", "Remove", [this] { ButtonRemoveCloudClick(); }), 0, 1);
  ListSide->addLayout(ListButtons);
  Layout->addLayout(ListSide, 0, 0, 2, 1);

  auto* Values = new QFormLayout;
  EditName = EnvEdit(this, "EditName", [this] { EditNameChange(); });
  Values->addRow("Name", EditName);
  ComboBoxMaterials = EnvComboBox(this, "ComboBoxMaterials", {}, [this] { ComboBoxMaterialsChange(); });
  Values->addRow("Materials", ComboBoxMaterials);
  // The position in this list is the stored Season, 0 for Winter to 3 for Autumn, so the order
  // must not change.
  ComboBoxSeason = EnvComboBox(this, "ComboBoxSeason", {"Winter", "Spring", "Summer", "Autumn"},
                               [this] { ComboBoxSeasonChange(); });
  Values->addRow("Season", ComboBoxSeason);
  auto* Size = new QGroupBox("Cloud Size", this);
  auto* SizeLayout = new QFormLayout(Size);
  for (Integer I = 0; I < 11; ++I) {
    const TCfCloudField& F = CfCloudFields[I];
    // From row 7 on the fields are sizes and belong to the group box, both as parent here and as
    // layout below.
    QWidget* Parent = I >= 7 ? static_cast<QWidget*>(Size) : this;
    UpDowns[size_t(I)] = EnvUpDown(Parent, (String("UpDown") + F.Name).c_str(), (String("Edit") + F.Name).c_str(), F.Min,
                                   F.Max, F.Step, [this, I] { UpDownChange(I); });
    (I >= 7 ? SizeLayout : Values)->addRow(F.Name, UpDowns[size_t(I)]);
  }
  Values->addRow(Size);
  Layout->addLayout(Values, 0, 1);

  PanelCloudView = new QWidget(this);
  PanelCloudView->setObjectName("PanelCloudView");
  PanelCloudView->setFixedSize(ViewWidth, ViewHeight);
  Layout->addWidget(PanelCloudView, 0, 2);
  Layout->addLayout(EnvFileButtons(this, [this] { ButtonOpenClick(); }, [this] { ButtonSaveClick(); },
                                  [this] { ButtonSaveAsClick(); }), 2, 0, 1, 3);
  BuildPreview();
}

TCloudsCollectionForm::~TCloudsCollectionForm()
{
  // The viewers let go of the camera before the scene goes.
  FSceneViewer.reset();
  FMemoryViewer.reset();
}

// Sets up the scene: a square of 1.6 lying at the origin and facing up, with the camera 4 above
// it. Both objects are children in FScene's tree; FCamera and FPlane just point to them.
void TCloudsCollectionForm::BuildPreview()
{
  FCamera = FScene->CameraRoot()->AddNewChild<TQVRCamera>();
  FCamera->SetDepthOfView(200);
  FCamera->Position()->SetPoint(0, 4, 0);
  FPlane = FScene->ObjectRoot()->AddNewChild<TQVRPlane>();
  FPlane->Direction()->SetVector(0, 1, 0);
  FPlane->Position()->SetPoint(0, 0, 0);
  FPlane->SetWidth(1.6f);
  FPlane->SetHeight(1.6f);
  TQVRMaterial* Material = FPlane->Material();
  // The user can orbit to the underside, so both faces have to be drawn.
  Material->SetFaceCulling(fcNoCull);
  Material->SetBlendingMode(bmOpaque);
  Material->GetTexture()->SetDisabled(false);
  FCamera->SetTargetObject(FPlane);
  FCamera->OrbitTarget(0, 0);

  const QString Platform = QGuiApplication::platformName();
  // These two Qt platforms have no window system to draw on, so they get the TPictureView made at
  // the end of this method.
  if (Platform != "offscreen" && Platform != "minimal") {
    UseQtViewWindows();
    FSceneViewer = std::make_unique<TQVRSceneViewer>(nullptr);
    FSceneViewer->SetParentWindow(PanelCloudView);
    FSceneViewer->SetBounds(0, 0, ViewWidth, ViewHeight);
    FSceneViewer->RecreateWindow();
    FSceneViewer->SetCamera(FCamera);
    // The scene holds no light source, just the camera and the square; the memory viewer is set up
    // the same way so that both pictures match.
    FSceneViewer->Buffer()->SetLighting(false);
    FSceneViewer->Buffer()->SetBackgroundColor(CfPreviewSky);
    FSceneViewer->OnMouseMove = [this](TPersistent*, TShiftState AShift, Integer AX, Integer AY) {
      PreviewMouseMove(AShift, AX, AY);
    };
    // The on-screen view gets the same object name as TPictureView, so the preview can be found by
    // one name in either case.
    if (auto* View = static_cast<QWidget*>(FSceneViewer->Window()->Handle()))
      View->setObjectName("PreviewView");
    return;
  }
  auto* View = new TPictureView(this, PanelCloudView);
  View->setGeometry(0, 0, ViewWidth, ViewHeight);
  View->show();
}

// Gives the current picture: the frame of the on-screen view where there is one, else one rendered
// by the memory viewer. The result is null when no bitmap could be captured.
QImage TCloudsCollectionForm::PreviewPicture()
{
  if (FSceneViewer && FSceneViewer->Window())
    if (auto* View = qobject_cast<QOpenGLWidget*>(static_cast<QWidget*>(FSceneViewer->Window()->Handle())))
      return View->grabFramebuffer();
  // Made on first use and kept, so that later repaints reuse it. It shares the camera with the
  // scene, so turns of the camera show up in the next picture.
  if (!FMemoryViewer) {
    FMemoryViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
    FMemoryViewer->SetWidth(ViewWidth);
    FMemoryViewer->SetHeight(ViewHeight);
    FMemoryViewer->SetCamera(FCamera);
    FMemoryViewer->Buffer()->SetLighting(false);
    FMemoryViewer->Buffer()->SetBackgroundColor(CfPreviewSky);
  }
  FMemoryViewer->Render(nullptr);
  const std::unique_ptr<TBitmap> Bitmap = FMemoryViewer->Buffer()->CaptureBitmap();
  return Bitmap ? BitmapToQImage(*Bitmap) : QImage();
}

void TCloudsCollectionForm::InvalidatePreview()
{
  if (FSceneViewer)
    FSceneViewer->Invalidate();
  else if (auto* View = PanelCloudView->findChild<TPictureView*>())
    View->update();
}

// Turns the camera by the way the mouse has moved since the last call: from (10, 20) to (15, 18)
// gives OrbitTarget(2, -5).
void TCloudsCollectionForm::PreviewMouseMove(TShiftState AShift, Integer AX, Integer AY)
{
  TShiftState LeftAlone;
  LeftAlone.Include(ssLeft);
  // An exact comparison: holding Ctrl or a second button along with the left one does not turn the
  // view.
  if (AShift == LeftAlone) {
    FCamera->OrbitTarget(Single(FMouseY - AY), Single(FMouseX - AX));
    InvalidatePreview();
  }
  // Stored on every move, dragging or not, so that the next difference starts from where the mouse
  // really was.
  FMouseX = AX;
  FMouseY = AY;
}

void TCloudsCollectionForm::SetCloudsCollection(TXCloudsCollection* AValue)
{
  // With a null collection UpdateLists leaves the old rows standing, but SelectedCloud gives
  // nullptr, so the handlers change nothing.
  FClouds = AValue;
  UpdateLists();
}

void TCloudsCollectionForm::SetMaterialLibraryInterface(TXMaterialLibraryInterface* AValue)
{
  FMaterials = AValue;
  // The plane's material follows the library, and a null interface clears the pointer, so it does
  // not keep pointing at the former library.
  FPlane->Material()->SetMaterialLibrary(AValue ? AValue->MaterialLibrary() : nullptr);
  UpdateLists();
}

void TCloudsCollectionForm::UpdateLists()
{
  if (FClouds) {
    // Without the blocker, clearing and refilling would run UpdateItemControls in the middle of
    // the rebuild.
    const QSignalBlocker Blocker(ListBoxClouds);
    ListBoxClouds->clear();
    for (Integer I = 0; I < FClouds->Count(); ++I)
      ListBoxClouds->addItem(AnsiToQString(FClouds->GetCloudItem(I)->Name));
    // Nothing is selected after a rebuild: the user picks a cloud again, and until then the value
    // controls keep their last contents.
    ListBoxClouds->setCurrentRow(-1);
  }
  if (FMaterials) {
    const QSignalBlocker Blocker(ComboBoxMaterials);
    ComboBoxMaterials->clear();
    for (Integer I = 0; I < FMaterials->GetCountMaterials(); ++I)
      ComboBoxMaterials->addItem(AnsiToQString(FMaterials->GetMaterialName(I)));
    ComboBoxMaterials->setCurrentIndex(-1);
  }
}

TXCloudItem* TCloudsCollectionForm::SelectedCloud() const
{
  // The row goes to the collection as it is, including -1 when nothing is selected; callers test
  // the result for nullptr.
  return FClouds ? FClouds->GetCloudItem(ListBoxClouds->currentRow()) : nullptr;
}

void TCloudsCollectionForm::UpdateItemControls()
{
  const TXCloudItem* Cloud = SelectedCloud();
  if (!Cloud)
    return;
  EnvShow(EditName, Cloud->Name);
  {
    // Blocked because showing the material would otherwise store the combo box text as the cloud's
    // choice. A name missing from the list gives index -1, and storing that would wipe the name.
    const QSignalBlocker Blocker(ComboBoxMaterials);
    ComboBoxMaterials->setCurrentIndex(ComboBoxMaterials->findText(AnsiToQString(Cloud->LibMaterialName), Qt::MatchExactly));
  }
  // Has to follow the combo box, because the preview fetches the material by the box's current
  // index.
  UpdatePreviewMaterial();
  {
    const QSignalBlocker Blocker(ComboBoxSeason);
    // A season outside 0 to 3 is shown as an empty box and is not changed by being shown.
    ComboBoxSeason->setCurrentIndex(Cloud->Season < 4 ? Cloud->Season : -1);
  }
  // The change handlers stay attached: each value that changes in its box is written back, so a
  // fractional value is stored as the whole number shown and a changed weather rebuilds the lookup.
  for (size_t I = 0; I < std::size(CfCloudFields); ++I) {
    const TCfCloudField& F = CfCloudFields[I];
    // Picks the member by the table: a Priority of 12.6 is shown as 13 and comes back through
    // UpDownChange as 13.
    EnvShowWritingBack(UpDowns[I], F.Value ? Integer(Round(Cloud->*F.Value)) : Integer(Cloud->*F.Weather));
  }
}

void TCloudsCollectionForm::UpdatePreviewMaterial()
{
  const TXCloudItem* Cloud = SelectedCloud();
  // The library comes from the layer, while the combo box was filled from FMaterials. The index
  // used below is right as long as both are the same library, as ButtonCloudsBlockForm's caller
  // code sets them.
  TXMaterialLibraryInterface* Interface = FLayer ? FLayer->MaterialLibraryInterface() : nullptr;
  TQVRLibMaterial* Source = Interface && Cloud && !Cloud->LibMaterialName.empty()
                              ? Interface->GetMaterial(ComboBoxMaterials->currentIndex())
                              : nullptr;
  TQVRMaterial* Copy = FPlane->Material();
  // Without a material the texture is switched off, so the picture of the cloud shown before does
  // not stay on the square.
  if (!Source) {
    Copy->GetTexture()->SetDisabled(true);
    InvalidatePreview();
    return;
  }
  // A copy without links to the library (a library that goes would leave them dangling): the
  // texture the library gives the material becomes the plane's own.
  TQVRMaterial* Material = Source->Material();
  // Looked up on the source, before the copy's links are cut; nullptr when the material has
  // neither a texture of its own nor one from the library.
  const TQVRTexture* Shown = Material->HasOwnTexture() || Material->LibTexture() ? Material->GetTexture() : nullptr;
  // Assign brings the links to the library along, so the clearing calls have to follow it, and the
  // texture is set once they are done.
  Copy->Assign(Material);
  Copy->SetLibMaterialName("");
  Copy->SetRegUserEnabled(false);
  Copy->ClearLibraryLinks();
  Copy->SetTextureLibrary(nullptr);
  Copy->SetTexture(Shown);
  // Set again because Assign has replaced the culling chosen in BuildPreview. The line after it
  // undoes the switch-off from a cloud without material.
  Copy->SetFaceCulling(fcNoCull);
  Copy->GetTexture()->SetDisabled(false);
  InvalidatePreview();
}

// Must follow each change to what the layer selects clouds by: here these are adding, removing,
// loading, the season and the weather limits. Names, materials and sizes do without it.
void TCloudsCollectionForm::RebuildLayerIndex()
{
  if (FLayer)
    FLayer->RebuildCloudTable();
}

void TCloudsCollectionForm::ButtonAddCloudClick()
{
  if (!FClouds)
    return;
  FClouds->AddCloudItem();
  // Rebuilding the list drops the selection, so the new cloud is listed but has to be picked
  // before it can be edited.
  UpdateLists();
  RebuildLayerIndex();
}

void TCloudsCollectionForm::ButtonRemoveCloudClick()
{
  if (!FClouds || !SelectedCloud())
    return;
  // The row is read before UpdateLists resets it to -1. The layer's table is rebuilt last, from
  // the collection without the removed cloud.
  FClouds->DeleteCloudItem(ListBoxClouds->currentRow());
  UpdateLists();
  RebuildLayerIndex();
}

void TCloudsCollectionForm::EditNameChange()
{
  TXCloudItem* Cloud = SelectedCloud();
  if (!Cloud)
    return;
  Cloud->Name = QStringToAnsi(EditName->text());
  // The list item is changed in place; a call to UpdateLists would drop the selection, and the
  // next change of the name would find no cloud.
  ListBoxClouds->currentItem()->setText(EditName->text());
}

void TCloudsCollectionForm::ComboBoxMaterialsChange()
{
  TXCloudItem* Cloud = SelectedCloud();
  if (!Cloud)
    return;
  // The cloud keeps the material's name and not its index, so it does not depend on the material's
  // place in the library.
  Cloud->LibMaterialName = QStringToAnsi(ComboBoxMaterials->currentText());
  UpdatePreviewMaterial();
}

void TCloudsCollectionForm::ComboBoxSeasonChange()
{
  TXCloudItem* Cloud = SelectedCloud();
  // Index -1 means no season is shown; cast to Byte it would be stored as 255.
  if (!Cloud || ComboBoxSeason->currentIndex() < 0)
    return;
  Cloud->Season = Byte(ComboBoxSeason->currentIndex());
  RebuildLayerIndex();
}

// Serves all eleven number fields. Fields of type Single are stored and done; the weather limits
// also decide which clouds suit the weather, so the layer's table is rebuilt after them.
void TCloudsCollectionForm::UpDownChange(Integer AField)
{
  TXCloudItem* Cloud = SelectedCloud();
  if (!Cloud)
    return;
  const TCfCloudField& F = CfCloudFields[size_t(AField)];
  const Integer V = UpDowns[size_t(AField)]->value();
  if (F.Value) {
    Cloud->*F.Value = Single(V);
    return;
  }
  Cloud->*F.Weather = Word(V);
  RebuildLayerIndex();
}

void TCloudsCollectionForm::ButtonOpenClick()
{
  if (FClouds && EnvOpenFile(efClouds, [this](const String& AName) { FClouds->LoadFromFile(AName); })) {
    // A loaded file can bring other clouds in another number, so the rows and the layer's table
    // are both renewed.
    UpdateLists();
    RebuildLayerIndex();
  }
}

void TCloudsCollectionForm::ButtonSaveClick()
{
  if (FClouds)
    FClouds->SaveToFile(FClouds->FileName());
}

void TCloudsCollectionForm::ButtonSaveAsClick()
{
  // The lambda does the writing, under the name chosen in the dialog; the collection is tested
  // first, so no dialog opens without one.
  if (FClouds)
    EnvSaveFileAs([this](const String& AName) { FClouds->SaveToFile(AName); });
}

TAirForm* GetAirForm() { return GetSlotWindow<TAirForm>(); }
TCloudsBlockForm* GetCloudsBlockForm() { return GetSlotWindow<TCloudsBlockForm>(); }
TCloudsCollectionForm* GetCloudsCollectionForm() { return GetSlotWindow<TCloudsCollectionForm>(); }

void FreeCloudForms()
{
  FreeSlotWindow<TCloudsCollectionForm>();
  FreeSlotWindow<TCloudsBlockForm>();
  FreeSlotWindow<TAirForm>();
}
