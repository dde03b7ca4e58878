/*
 * Builds a tool window that edits one pattern, driven by a table with one row for each control.
 * CreateControls turns each row into a widget, Fill copies the bound pattern's fields into the
 * widgets, and ControlChange writes a changed widget back into the field at once. The row index
 * ties the three together, so the table and FControls must keep the same length and order.
 * FPattern holds the binding and may become empty when the map is replaced, so each use asks it
 * again and copes with null. One shared instance is made on demand and lives until FreePatternForm
 * or the end of the program.
 */
#include "editor/map/pattern_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <memory>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/terrain/pattern.h"
#include "rtl/format.h"

namespace {

// The kind picks both the widget and the conversion in each direction. pcFloat and pcOffset are
// read back alike and differ only in how Fill writes them.
enum TPatternControlKind { pcCheck, pcFloat, pcTrack, pcInteger, pcValue, pcOffset, pcSeason };

// One control and the pattern's field it edits.
struct TPatternRow
{
  const char* Name;
  TPatternControlKind Kind;
  const char* Caption;
  // Each row sets the one member pointer its kind uses and leaves the others null; pcSeason rows
  // set none. Fill and ControlChange follow the pointer by kind without a null check, so a row
  // with the wrong pointer for its kind is undefined behaviour.
  bool TXPattern::*Flag;              // pcCheck
  Single TXPattern::*Number;          // pcFloat, pcValue, pcOffset
  Integer TXPattern::*Whole;          // pcTrack, pcInteger
  // Read back only for the pcInteger, pcFloat and pcOffset edits.
  Double Default;                     // what a text that is not a number gives
  // A pcSeason row with 0..3 is a check box for that element of Seasons; a pcSeason row with -1 is
  // the combo box for NativeSeason.
  Integer Season;                     // pcCheck of a season: 0..3; -1 otherwise
};

TPatternRow Check(const char* AName, const char* ACaption, bool TXPattern::*AFlag)
{
  return {AName, pcCheck, ACaption, AFlag, nullptr, nullptr, 0, -1};
}
TPatternRow Float(const char* AName, const char* ACaption, Single TXPattern::*ANumber, Double ADefault)
{
  return {AName, pcFloat, ACaption, nullptr, ANumber, nullptr, ADefault, -1};
}
TPatternRow Season(const char* AName, const char* ACaption, Integer AIndex)
{
  return {AName, pcSeason, ACaption, nullptr, nullptr, nullptr, 0, AIndex};
}

// In the order the window fills them.
const std::vector<TPatternRow>& PatternRows()
{
  // A row's position is also its place in the grid and the index its handler passes to
  // ControlChange, so inserting a row moves the controls after it but needs no other change.
  static const std::vector<TPatternRow> Rows = {
      Check("CheckBoxTilesStand", "TilesStand", &TXPattern::TilesStand),
      Check("CheckBoxGameObjectsStand", "GameObjectsStand", &TXPattern::GameObjectsStand),
      Check("CheckBoxDecalsStand", "DecalsStand", &TXPattern::DecalsStand),
      Check("CheckBoxHeightFieldStand", "HeightFieldStand", &TXPattern::HeightFieldStand),
      Check("CheckBoxHeightFieldReplace", "HeightFieldReplace", &TXPattern::HeightFieldReplace),
      Check("CheckBoxHeightFieldReplaceForWater", "HeightFieldReplaceForWater", &TXPattern::HeightFieldReplaceForWater),
      Check("CheckBoxHeightFieldSmooth", "HeightFieldSmooth", &TXPattern::HeightFieldSmooth),
      {"TrackBarHeightFieldSmoothRadius", pcTrack, "Radius", nullptr, nullptr, &TXPattern::HeightFieldSmoothRadius, 1, -1},
      {"TrackBarHeightFieldSmoothFactor", pcTrack, "Factor", nullptr, nullptr, &TXPattern::HeightFieldSmoothFactor, 1, -1},
      {"EditHeightFieldSmoothOffset", pcInteger, "Smooth Offset", nullptr, nullptr, &TXPattern::HeightFieldSmoothOffset, 2, -1},
      {"LabelHeightFieldMinValue", pcValue, "HeightFieldMin:", nullptr, &TXPattern::HeightFieldMin, nullptr, 0, -1},
      {"LabelHeightFieldMaxValue", pcValue, "HeightFieldMax:", nullptr, &TXPattern::HeightFieldMax, nullptr, 0, -1},
      {"EditHeightFieldOffset", pcOffset, "HeightFieldOffset:", nullptr, &TXPattern::HeightFieldOffset, nullptr, 0, -1},
      Check("CheckBoxHeightFieldUseRndScale", "UseRndScale", &TXPattern::HeightFieldUseRndScale),
      Float("EditHeightFieldMinScale", "MinScale", &TXPattern::HeightFieldMinScale, 1),
      Float("EditHeightFieldMaxScale", "MaxScale", &TXPattern::HeightFieldMaxScale, 1),
      Float("EditHeightFieldScale", "Scale", &TXPattern::HeightFieldScale, 1),
      Float("EditTerrainScale", "Terrain Scale", &TXPattern::TerrainScale, 1),
      Float("EditObjectsScale", "Objects Scale", &TXPattern::ObjectsScale, 1),
      Float("EditRotationAngle", "Rotation Angle", &TXPattern::RotationAngle, 0),
      Float("EditOffsetX", "OffsetX", &TXPattern::OffsetX, 0),
      Float("EditOffsetZ", "OffsetZ", &TXPattern::OffsetZ, 0),
      Check("CheckBoxObjectsOffset", "ObjectsOffset", &TXPattern::ObjectsOffset),
      Check("CheckBoxObjectsHeightOffset", "ObjectsHeightOffset", &TXPattern::ObjectsHeightOffset),
      Check("CheckBoxIgnoreMatrix", "IgnoreMatrix", &TXPattern::IgnoreMatrix),
      Check("CheckBoxObjectsAutoOffset", "ObjectsAutoOffset", &TXPattern::ObjAutoOffset),
      Check("CheckBoxPatternMaskStand", "PatternMaskStand", &TXPattern::PatternMaskStand),
      Check("CheckBoxPatternMaskReverceStand", "PatternMaskReverceStand", &TXPattern::PatternMaskReverceStand),
      Check("CheckBoxCollisionStand", "CollisionStand", &TXPattern::CollisionStand),
      Check("CheckBoxChangeSeason", "ChangeSeason", &TXPattern::ConvertSeasons),
      {"ComboBoxNativeSeason", pcSeason, "NativeSeason", nullptr, nullptr, nullptr, 0, -1},
      Season("CheckBoxSummer", "Summer", 0),
      Season("CheckBoxAutumn", "Autumn", 1),
      Season("CheckBoxWinter", "Winter", 2),
      Season("CheckBoxSpring", "Spring", 3),
  };
  return Rows;
}

std::unique_ptr<TPatternForm>& PatternSlot()
{
  static std::unique_ptr<TPatternForm> Form;
  return Form;
}

}  // namespace

TPatternForm* GetPatternForm()
{
  if (!PatternSlot())
    PatternSlot() = std::make_unique<TPatternForm>();
  return PatternSlot().get();
}

void FreePatternForm()
{
  // Pointers got from GetPatternForm before this call dangle afterwards; the next GetPatternForm
  // builds a new form.
  PatternSlot().reset();
}

TPatternForm::TPatternForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("PatternForm");
  setWindowTitle("Pattern");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  CreateControls();
  // When the binding empties by itself, the label and the enabled state must follow, or the
  // controls would still look editable.
  FPattern.OnEmptied = [this] { ShowBound(); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FPattern.MapReplaced(); });
  // Needs the label and FControls, so it comes after CreateControls.
  ShowBound();
}

TPatternForm::~TPatternForm()
{
  // The registered handler captures this form, so it must be gone before the form is. MainForm may
  // be null here.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TPatternForm::CreateControls()
{
  auto* Grid = new QGridLayout(this);
  FBoundLabel = new QLabel(this);
  FBoundLabel->setObjectName("LabelPatternName");
  Grid->addWidget(FBoundLabel, 0, 0, 1, 4);
  const std::vector<TPatternRow>& Rows = PatternRows();
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TPatternRow& Row = Rows[I];
    const int Line = 1 + int(I) / 2, Column = (int(I) % 2) * 2;
    QWidget* Control = nullptr;
    const Integer Index = Integer(I);
    const auto Changed = Guarded([this, Index] { ControlChange(Index); });
    if (Row.Kind == pcCheck || (Row.Kind == pcSeason && Row.Season >= 0)) {
      auto* Box = new QCheckBox(Row.Caption, this);
      connect(Box, &QCheckBox::toggled, this, Changed);
      Control = Box;
    } else if (Row.Kind == pcTrack) {
      auto* Track = new QSlider(Qt::Horizontal, this);
      // Range and start value are set before the connection, so ControlChange does not run for a
      // slider that is not in FControls yet.
      Track->setRange(1, 20);
      Track->setValue(1);
      connect(Track, &QSlider::valueChanged, this, Changed);
      Control = Track;
    } else if (Row.Kind == pcValue) {
      Control = new QLabel(this);
    } else if (Row.Kind == pcSeason) {
      auto* Combo = new QComboBox(this);
      // The order is the season number: the index is stored as NativeSeason and matches the 0..3
      // of the season check boxes.
      Combo->addItems({"Summer ", "Autumn ", "Winter ", "Spring "});
      Combo->setCurrentIndex(0);
      connect(Combo, &QComboBox::currentIndexChanged, this, Changed);
      Control = Combo;
    } else {
      auto* Edit = new QLineEdit(this);
      connect(Edit, &QLineEdit::textChanged, this, Changed);
      Control = Edit;
    }
    Control->setObjectName(Row.Name);
    // Check boxes carry their caption themselves; the other controls, the season combo box
    // included, get a label beside them.
    if (Row.Kind != pcCheck && Row.Kind != pcSeason)
      Grid->addWidget(new QLabel(Row.Caption, this), Line, Column);
    else if (Row.Season < 0 && Row.Kind == pcSeason)
      Grid->addWidget(new QLabel(Row.Caption, this), Line, Column);
    Grid->addWidget(Control, Line, Column + 1);
    FControls.push_back(Control);
  }
}

void TPatternForm::SetPattern(TXPattern* APattern)
{
  // Binding comes first: Fill can trigger ControlChange, which must write to the new pattern and
  // not to the previous one. With null, Fill leaves the old values showing and ShowBound disables
  // them.
  FPattern.Set(APattern, true);
  Fill();
  ShowBound();
}

void TPatternForm::ShowBound()
{
  TXPattern* P = FPattern.Get();
  // The name is copied into the label, so a later rename shows only after the next call.
  FBoundLabel->setText(P ? QString("Pattern: ") + Utf8ToQString(P->Name) : QString("No pattern"));
  for (QWidget* Control : FControls)
    Control->setEnabled(P != nullptr);
}

void TPatternForm::Fill()
{
  TXPattern* P = FPattern.Get();
  if (!P)
    return;
  const std::vector<TPatternRow>& Rows = PatternRows();
  for (size_t I = 0; I < Rows.size(); ++I) {
    const TPatternRow& Row = Rows[I];
    QWidget* Control = FControls[I];
    switch (Row.Kind) {
    case pcCheck: TXFrmTools::SetControlBool(Control, P->*Row.Flag); break;
    // The track bars and the offset edit are set with their handlers attached: when the fill changes
    // what they show, the value shown is stored (a radius clamped to 1..20, the offset rounded to
    // three decimals). The other controls show their value exactly, so writing them back would
    // store what is there.
    case pcTrack: static_cast<QSlider*>(Control)->setValue(P->*Row.Whole); break;
    case pcInteger: TXFrmTools::SetControlText(Control, IntToStr(P->*Row.Whole)); break;
    case pcValue: TXFrmTools::SetControlFloat(Control, "%0.3f", P->*Row.Number); break;
    // With 1.23456 the edit shows 1.235, and the handler then stores 1.235 in the pattern.
    case pcOffset: static_cast<QLineEdit*>(Control)->setText(AnsiToQString(Format("%0.3f", Double(P->*Row.Number)))); break;
    case pcFloat: TXFrmTools::SetControlText(Control, FloatToStr(P->*Row.Number)); break;
    case pcSeason:
      if (Row.Season >= 0)
        TXFrmTools::SetControlBool(Control, P->Seasons[Row.Season]);
      else
        TXFrmTools::SetControlInt(Control, P->NativeSeason);
      break;
    }
  }
}

void TPatternForm::ControlChange(Integer ARow)
{
  TXPattern* P = FPattern.Get();
  const std::vector<TPatternRow>& Rows = PatternRows();
  // The handlers stay connected while nothing is bound, so a change without a pattern is dropped
  // here.
  if (!P || ARow < 0 || ARow >= Integer(Rows.size()))
    return;
  const TPatternRow& Row = Rows[size_t(ARow)];
  QWidget* Control = FControls[size_t(ARow)];
  switch (Row.Kind) {
  case pcCheck: P->*Row.Flag = static_cast<QCheckBox*>(Control)->isChecked(); break;
  case pcTrack: P->*Row.Whole = static_cast<QSlider*>(Control)->value(); break;
  case pcInteger: P->*Row.Whole = TXFrmTools::GetEditInt(Control, Integer(Row.Default)); break;
  // Runs at each change of the text, so a half-typed "-" in a scale stores 1 until the number is
  // complete.
  case pcFloat:
  case pcOffset: P->*Row.Number = TXFrmTools::GetEditFloat(Control, Single(Row.Default)); break;
  // A label showing a value the user cannot edit, so nothing is written back.
  case pcValue: break;
  // A combo box without a selection has index -1, which would become 255 as a Byte; the lower
  // bound makes it 0.
  case pcSeason:
    if (Row.Season >= 0)
      P->Seasons[Row.Season] = static_cast<QCheckBox*>(Control)->isChecked();
    else
      P->NativeSeason = Byte(std::max(0, static_cast<QComboBox*>(Control)->currentIndex()));
    break;
  }
}
