/*
 * Five drop-down windows edit one map generator item each. Setting an item copies its values into
 * the fields and clears the change marks; Apply reads the fields back into the item. The item sits
 * in a holder (FZone, FCover or FParams) that hides the window when emptied, and Apply does
 * nothing without an item. SetProject has to come before the item is set, because it fills most of
 * the lists in which the item's names are then selected. The pattern window also edits a list of
 * local zones, whose additions and deletions reach the cover at once.
 */
#include "editor/map/generator_item_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "editor/shell/apply_fields.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/generator/map_generator.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "rtl/format.h"

namespace {

// The position in this array is the season number used throughout: it indexes SeasonTiles and the
// covers and is passed to GetTerrainSet. Reordering the names would put a caption on another
// season's list. There must be a name for each element of SeasonTiles.
const char* const GidSeasonNames[4] = {"Summer", "Autumn", "Winter", "Spring"};

// The box is put under the change watch here, so a form that makes its boxes this way only has to
// call ClearChangeMarks after showing or applying values.
QLineEdit* GidEdit(QWidget* AParent, QFormLayout* ALayout, const char* AName, const char* ACaption)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  WatchChanges(Edit);
  ALayout->addRow(ACaption, Edit);
  return Edit;
}

QCheckBox* GidCheck(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

// The combo's line of AText (exact), none when absent; signals blocked.
void GidSelect(QComboBox* ACombo, Integer AIndex)
{
  // The index comes from the caller's own search, where -1 means not found and shows an empty
  // choice. The blocker keeps slots such as ComboBoxLocalZonesChange from running on a selection
  // made by code.
  const QSignalBlocker Blocker(ACombo);
  ACombo->setCurrentIndex(AIndex);
}

// With no line chosen the result is an empty string, and that is what an Apply stores as the name.
String GidSelectedText(const QComboBox* ACombo)
{
  return ACombo->currentIndex() >= 0 ? QStringToAnsi(ACombo->currentText()) : String();
}

// Null without a project or a map generator; callers then treat the collection as having no sets.
TXTerrainLocalParamsCollection* GidLocalSets(TXProject* AProject)
{
  return AProject && AProject->MapGen() ? AProject->MapGen()->LocalParams() : nullptr;
}

// The names are added in collection order, so a combo index can be used directly as an index into
// the collection. ButtonAddLocalZoneClick and the selections by IndexOfName rely on that.
void GidFillLocalSetNames(QComboBox* ACombo, TXProject* AProject)
{
  const QSignalBlocker Blocker(ACombo);
  ACombo->clear();
  if (const TXTerrainLocalParamsCollection* Sets = GidLocalSets(AProject))
    for (Integer I = 0; I < Sets->Count(); ++I)
      ACombo->addItem(AnsiToQString(Sets->GetItem(I)->Name));
  // Qt makes the first line added to an empty combo box the current one. Without this reset the
  // first set would look chosen.
  ACombo->setCurrentIndex(-1);
}

}  // namespace

// ---- shared

TGeneratorItemForm::TGeneratorItemForm(QWidget* AParent) : TXDropDownForm(AParent) {}

// Called from the constructors of the forms that have season tiles. It must run before the other
// season methods, which use the SeasonTiles pointers untested. The object names are built from the
// season, as in "ComboBoxSummerTileName".
void TGeneratorItemForm::CreateSeasonLists(QFormLayout* ALayout)
{
  for (size_t S = 0; S < SeasonTiles.size(); ++S) {
    auto* Combo = new QComboBox(this);
    Combo->setObjectName(QString("ComboBox") + GidSeasonNames[S] + "TileName");
    WatchChanges(Combo);
    ALayout->addRow(QString(GidSeasonNames[S]) + " Tile Name", Combo);
    SeasonTiles[S] = Combo;
  }
}

// Each season has its own terrain set, so the four lists can differ in length and order. A missing
// map, season set or terrain set leaves an empty list. No line is chosen afterwards, so an item
// has to be shown again after a refill.
void TGeneratorItemForm::FillSeasonLists(TXProject* AProject)
{
  const TXSeasonSet* Set = AProject && AProject->Map() ? AProject->Map()->SeasonSet() : nullptr;
  for (size_t S = 0; S < SeasonTiles.size(); ++S) {
    QComboBox* Combo = SeasonTiles[S];
    const QSignalBlocker Blocker(Combo);
    Combo->clear();
    if (const TXTerrainSet* Terrain = Set ? Set->GetTerrainSet(Byte(S)) : nullptr)
      for (Integer I = 0; I < Terrain->GetCount(); ++I)
        if (const TXTileBlock* Block = Terrain->GetTileBlock(I))
          Combo->addItem(AnsiToQString(Block->TileBlockName));
    Combo->setCurrentIndex(-1);
  }
}

// The name must match in full and in case. findText gives -1 for a name that is not in the
// season's list, and GidSelect then shows no choice.
void TGeneratorItemForm::ShowSeasonTiles(const TXSeasonTileCovers& ACovers)
{
  for (size_t S = 0; S < SeasonTiles.size(); ++S)
    GidSelect(SeasonTiles[S], SeasonTiles[S]->findText(AnsiToQString(ACovers[S].TileName), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TGeneratorItemForm::StoreSeasonTiles(TXSeasonTileCovers& ACovers) const
{
  for (size_t S = 0; S < SeasonTiles.size(); ++S)
    ACovers[S].TileName = GidSelectedText(SeasonTiles[S]);
}

// The button is returned so that a constructor can connect it to its own ButtonApplyClick in the
// same statement. TPatternCoverForm ignores the result and connects ButtonApply later.
QPushButton* TGeneratorItemForm::CreateApplyButton(QFormLayout* ALayout)
{
  ButtonApply = new QPushButton("Apply", this);
  ButtonApply->setObjectName("ButtonApply");
  ALayout->addRow(ButtonApply);
  return ButtonApply;
}

// ---- Height Tile Zone

THeightTileZoneForm::THeightTileZoneForm(QWidget* AParent) : TGeneratorItemForm(AParent)
{
  setObjectName("HeightTileZoneForm");
  setWindowTitle("Height Tile Zone");
  auto* Layout = new QFormLayout(this);
  EditName = GidEdit(this, Layout, "EditName", "Name");
  EditMinHeight = GidEdit(this, Layout, "EditMinHeight", "Min Height");
  EditMaxHeight = GidEdit(this, Layout, "EditMaxHeight", "Max Height");
  connect(CreateApplyButton(Layout), &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  // A window whose item is gone has nothing left to edit, so it hides itself.
  FZone.OnEmptied = [this] { hide(); };
}

// With nullptr the boxes keep their old text, but Apply finds no zone and writes nothing. The
// marks are cleared last, so that values filled in by code do not show as the user's edits.
void THeightTileZoneForm::SetZone(TXHeightTileZoneItem* AZone)
{
  FZone.Set(AZone);
  if (AZone) {
    TXFrmTools::SetControlText(EditName, AZone->Name);
    TXFrmTools::SetControlText(EditMinHeight, SingleText(AZone->MinHeight));
    TXFrmTools::SetControlText(EditMaxHeight, SingleText(AZone->MaxHeight));
  }
  ClearChangeMarks(this);
}

void THeightTileZoneForm::ButtonApplyClick()
{
  TXHeightTileZoneItem* Zone = FZone.Get();
  if (!Zone)
    return;
  // Values go into the zone as they are read, with no rollback. If the reader threw at Max Height,
  // the new name and Min Height would already be stored.
  TXFieldReader R(tfStopAtError);
  Zone->Name = QStringToAnsi(EditName->text());
  Zone->MinHeight = R.Float(EditMinHeight, "Min Height");
  Zone->MaxHeight = R.Float(EditMaxHeight, "Max Height");
  ClearChangeMarks(this);
  // Passes on the new name as the item's text. It comes after the reads, so an Apply broken off by
  // an exception announces nothing.
  ItemText(Zone, Zone->Name);
}

// ---- Tile Cover

TTileCoverForm::TTileCoverForm(QWidget* AParent) : TGeneratorItemForm(AParent)
{
  setObjectName("TileCoverForm");
  setWindowTitle("Tile Cover");
  auto* Layout = new QFormLayout(this);
  EditFrequency = GidEdit(this, Layout, "EditFrequency", "Frequency");
  CreateSeasonLists(Layout);
  connect(CreateApplyButton(Layout), &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  FCover.OnEmptied = [this] { hide(); };
}

// With nullptr the season lists keep their former lines. Filling them clears the choices, so
// SetCover has to follow to show the cover's tiles again.
void TTileCoverForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  if (AProject)
    FillSeasonLists(AProject);
}

// The tile names are searched in the lists that SetProject filled; before that call they would all
// show as no choice.
void TTileCoverForm::SetCover(TXTileCoverItem* ACover)
{
  FCover.Set(ACover);
  if (ACover) {
    TXFrmTools::SetControlText(EditFrequency, SingleText(ACover->Frequency));
    ShowSeasonTiles(ACover->Covers);
  }
  ClearChangeMarks(this);
}

void TTileCoverForm::ButtonApplyClick()
{
  TXTileCoverItem* Cover = FCover.Get();
  if (!Cover)
    return;
  TXFieldReader R(tfStopAtError);
  // The number is read before the tiles are stored, so an exception here leaves the cover's tile
  // names as they were.
  Cover->Frequency = R.Float(EditFrequency, "Frequency");
  StoreSeasonTiles(Cover->Covers);
  ClearChangeMarks(this);
}

// ---- Angle Tile Zone

TAngleTileZoneForm::TAngleTileZoneForm(QWidget* AParent) : TGeneratorItemForm(AParent)
{
  setObjectName("AngleTileZoneForm");
  setWindowTitle("Angle Tile Zone");
  auto* Layout = new QFormLayout(this);
  EditMinAngle = GidEdit(this, Layout, "EditMinAngle", "Min Angle");
  EditMaxAngle = GidEdit(this, Layout, "EditMaxAngle", "Max Angle");
  EditProbability = GidEdit(this, Layout, "EditProbability", "Tile Change [0..1]");
  CreateSeasonLists(Layout);
  connect(CreateApplyButton(Layout), &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  FZone.OnEmptied = [this] { hide(); };
}

// Refills the season lists only for a real project, and like any refill it leaves no tile chosen
// until SetZone runs.
void TAngleTileZoneForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  if (AProject)
    FillSeasonLists(AProject);
}

void TAngleTileZoneForm::SetZone(TXAngleTileZoneItem* AZone)
{
  FZone.Set(AZone);
  if (AZone) {
    TXFrmTools::SetControlText(EditMinAngle, SingleText(AZone->MinAngle));
    TXFrmTools::SetControlText(EditMaxAngle, SingleText(AZone->MaxAngle));
    // The box captioned "Tile Change [0..1]" shows the zone's Probability.
    TXFrmTools::SetControlText(EditProbability, SingleText(AZone->Probability));
    ShowSeasonTiles(AZone->Covers);
  }
  ClearChangeMarks(this);
}

// The three numbers are stored first, each as soon as it is read, and the season tiles last. An
// exception at a later number keeps the earlier ones but leaves the tiles and the change marks
// untouched.
void TAngleTileZoneForm::ButtonApplyClick()
{
  TXAngleTileZoneItem* Zone = FZone.Get();
  if (!Zone)
    return;
  TXFieldReader R(tfStopAtError);
  Zone->MinAngle = R.Float(EditMinAngle, "Min Angle");
  Zone->MaxAngle = R.Float(EditMaxAngle, "Max Angle");
  Zone->Probability = R.Float(EditProbability, "Tile Change [0..1]");
  StoreSeasonTiles(Zone->Covers);
  ClearChangeMarks(this);
}

// ---- Pattern Cover

namespace {

// A row ties one box to one field of TXPatternCover through a pointer to member, so the
// constructor, SetCover and Apply can each handle all the numbers in one loop. Exactly one of
// Float and Whole is set in a row.
struct TGidCoverNumber
{
  const char* Name;
  const char* Caption;
  Single TXPatternCover::*Float;               // nullptr: Whole
  Integer TXPatternCover::*Whole;
};

// In the order Apply stores them.
const TGidCoverNumber GidCoverNumbers[] = {
    {"EditMinHeight", "Min Height", &TXPatternCover::MinHeight, nullptr},
    {"EditMaxHeight", "Max Height", &TXPatternCover::MaxHeight, nullptr},
    {"EditFrequency", "Frequency", &TXPatternCover::Frequency, nullptr},
    {"EditMaxMapCount", "Map Count", nullptr, &TXPatternCover::MaxMapCount},
    {"EditMaxBorderCount", "Border Count", nullptr, &TXPatternCover::MaxBorderCount},
    {"EditMinAngle", "Min Angle", &TXPatternCover::MinAngle, nullptr},
    {"EditMaxAngle", "Max Angle", &TXPatternCover::MaxAngle, nullptr},
    {"EditMinDeltaHeight", "Min Delta", &TXPatternCover::MinDeltaHeight, nullptr},
    {"EditMaxDeltaHeight", "Max Delta", &TXPatternCover::MaxDeltaHeight, nullptr},
    {"EditMinObjectAngle", "Min Obj Angle", &TXPatternCover::MinObjectAngle, nullptr},
    {"EditMaxObjectAngle", "Max Obj Angle", &TXPatternCover::MaxObjectAngle, nullptr},
};

// The same scheme for the check boxes. All the fields are bool, so one pointer to member is
// enough.
struct TGidCoverFlag
{
  const char* Name;
  const char* Caption;
  bool TXPatternCover::*Flag;
};

// The Flags arrays in the constructor, SetCover and ButtonApplyClick are paired with these rows by
// index alone. A new or moved flag needs the same change in all three, or a box would write
// another box's field.
const TGidCoverFlag GidCoverFlags[] = {
    {"CheckBoxOnMap", "On Map", &TXPatternCover::OnMap},
    {"CheckBoxOnBorder", "On Border", &TXPatternCover::OnBorder},
    {"CheckBoxNoIntersect", "No Intersect", &TXPatternCover::NoIntersect},
    {"CheckBoxNoObjectsOnBorder", "No Objects On Border", &TXPatternCover::NoObjectsOnBorder},
    {"CheckBoxBorderIntersect", "Border Intersect", &TXPatternCover::BorderIntersect},
    {"CheckBoxObjectAngleEnabled", "Object Angle", &TXPatternCover::ObjectAngleEnabled},
    {"CheckBoxLastStand", "Last Stand", &TXPatternCover::LastStand},
    {"CheckBoxRandomAngle", "Random Angle", &TXPatternCover::RandomAngle},
};

}  // namespace

TPatternCoverForm::TPatternCoverForm(QWidget* AParent) : TGeneratorItemForm(AParent)
{
  setObjectName("PatternCoverForm");
  setWindowTitle("Pattern Cover");
  auto* Top = new QHBoxLayout(this);
  auto* Layout = new QFormLayout();
  Top->addLayout(Layout);
  ComboBoxPatternName = new QComboBox(this);
  ComboBoxPatternName->setObjectName("ComboBoxPatternName");
  WatchChanges(ComboBoxPatternName);
  Layout->addRow("Pattern Name", ComboBoxPatternName);
  // The boxes do not exist yet, so the array holds the addresses of the member pointers and the
  // loop fills them in. Its order must be that of GidCoverNumbers: entry 3 is EditMaxMapCount in
  // both. SetCover and ButtonApplyClick repeat the order.
  QLineEdit** const Numbers[] = {&EditMinHeight, &EditMaxHeight, &EditFrequency, &EditMaxMapCount, &EditMaxBorderCount,
                                 &EditMinAngle, &EditMaxAngle, &EditMinDeltaHeight, &EditMaxDeltaHeight,
                                 &EditMinObjectAngle, &EditMaxObjectAngle};
  for (size_t I = 0; I < std::size(GidCoverNumbers); ++I)
    *Numbers[I] = GidEdit(this, Layout, GidCoverNumbers[I].Name, GidCoverNumbers[I].Caption);
  QCheckBox** const Flags[] = {&CheckBoxOnMap, &CheckBoxOnBorder, &CheckBoxNoIntersect, &CheckBoxNoObjectsOnBorder,
                               &CheckBoxBorderIntersect, &CheckBoxObjectAngleEnabled, &CheckBoxLastStand, &CheckBoxRandomAngle};
  auto* FlagGrid = new QGridLayout();
  for (size_t I = 0; I < std::size(GidCoverFlags); ++I) {
    *Flags[I] = GidCheck(this, GidCoverFlags[I].Name, GidCoverFlags[I].Caption);
    // Two flags to a row: flag 5, "Object Angle", lands in row 5 / 2 = 2, column 5 % 2 = 1.
    FlagGrid->addWidget(*Flags[I], int(I / 2), int(I % 2));
  }
  Layout->addRow(FlagGrid);
  CreateApplyButton(Layout);

  auto* Zones = new QGroupBox("Local Zones", this);
  Zones->setObjectName("GroupBoxLocalZones");
  auto* ZoneLayout = new QFormLayout(Zones);
  ComboBoxLocalZones = new QComboBox(Zones);
  ComboBoxLocalZones->setObjectName("ComboBoxLocalZones");
  ZoneLayout->addRow(ComboBoxLocalZones);
  ListBoxLocalZones = new QListWidget(Zones);
  ListBoxLocalZones->setObjectName("ListBoxLocalZones");
  WatchChanges(ListBoxLocalZones);
  ZoneLayout->addRow(new QLabel("Local Zones List", Zones));
  ZoneLayout->addRow(ListBoxLocalZones);
  EditLocalZoneFrequency = GidEdit(Zones, ZoneLayout, "EditLocalZoneFrequency", "Frequency");
  ButtonAddLocalZone = new QPushButton("Add", Zones);
  ButtonAddLocalZone->setObjectName("ButtonAddLocalZone");
  ButtonDeleteLocalZone = new QPushButton("Delete", Zones);
  ButtonDeleteLocalZone->setObjectName("ButtonDeleteLocalZone");
  auto* ZoneButtons = new QHBoxLayout();
  ZoneButtons->addWidget(ButtonAddLocalZone);
  ZoneButtons->addWidget(ButtonDeleteLocalZone);
  ZoneLayout->addRow(ZoneButtons);
  Top->addWidget(Zones);

  connect(ButtonApply, &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  connect(ComboBoxLocalZones, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxLocalZonesChange(); }));
  connect(ButtonAddLocalZone, &QPushButton::clicked, this, Guarded([this] { ButtonAddLocalZoneClick(); }));
  // A click acts on the current line too (the line Add selects); the keys move the current line.
  connect(ListBoxLocalZones, &QListWidget::itemClicked, this, Guarded([this] { ListBoxLocalZonesClick(); }));
  // A click on a new line emits both signals and runs the slot twice. That does no harm, since the
  // slot only shows the zone and enables Delete.
  connect(ListBoxLocalZones, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxLocalZonesClick(); }));
  connect(ButtonDeleteLocalZone, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteLocalZoneClick(); }));
  FCover.OnEmptied = [this] { hide(); };
  // No zone is selected at the start, so its frequency box is empty and disabled, and Add waits
  // for a cover and a choice.
  ClearZoneFrequency();
  ButtonAddLocalZone->setEnabled(false);
}

void TPatternCoverForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  if (!AProject)
    return;
  const QSignalBlocker Blocker(ComboBoxPatternName);
  ComboBoxPatternName->clear();
  // Patterns are listed in collection order, because SetCover uses the result of IndexOfName as
  // the combo line. A missing resource or collection leaves the list empty.
  if (const TXPatternCollection* Patterns = AProject->Resource() ? AProject->Resource()->PatternCollection() : nullptr)
    for (Integer I = 0; I < Patterns->GetCount(); ++I)
      ComboBoxPatternName->addItem(AnsiToQString(Patterns->GetPattern(I)->Name));
  ComboBoxPatternName->setCurrentIndex(-1);
}

// Used when a zone becomes the selected one. Only this box's mark is cleared, so marks on other
// fields with unapplied edits stay.
void TPatternCoverForm::ShowZoneFrequency(Single AFrequency)
{
  TXFrmTools::SetControlText(EditLocalZoneFrequency, SingleText(AFrequency));
  SetChangeMark(EditLocalZoneFrequency, false);
  EditLocalZoneFrequency->setEnabled(true);
}

// The counterpart for no selected zone: the box is emptied and disabled, so a frequency cannot be
// typed with no zone to take it.
void TPatternCoverForm::ClearZoneFrequency()
{
  TXFrmTools::SetControlText(EditLocalZoneFrequency, "");
  SetChangeMark(EditLocalZoneFrequency, false);
  EditLocalZoneFrequency->setEnabled(false);
}

void TPatternCoverForm::SetCover(TXPatternCover* ACover)
{
  FCover.Set(ACover);
  if (ACover) {
    const TXPatternCollection* Patterns = FProject && FProject->Resource() ? FProject->Resource()->PatternCollection() : nullptr;
    // The index in the pattern collection is also the line in the combo box. Without patterns, -1
    // shows no choice.
    GidSelect(ComboBoxPatternName, Patterns ? Patterns->IndexOfName(ACover->PatternName) : -1);
    QLineEdit* const Numbers[] = {EditMinHeight, EditMaxHeight, EditFrequency, EditMaxMapCount, EditMaxBorderCount,
                                  EditMinAngle, EditMaxAngle, EditMinDeltaHeight, EditMaxDeltaHeight,
                                  EditMinObjectAngle, EditMaxObjectAngle};
    for (size_t I = 0; I < std::size(GidCoverNumbers); ++I) {
      const TGidCoverNumber& N = GidCoverNumbers[I];
      // The member pointer that is set decides the format. For "Map Count" Float is null, so
      // MaxMapCount is shown through IntToStr; for "Min Height" the value goes through SingleText.
      TXFrmTools::SetControlText(Numbers[I], N.Float ? SingleText(ACover->*N.Float) : IntToStr(ACover->*N.Whole));
    }
    QCheckBox* const Flags[] = {CheckBoxOnMap, CheckBoxOnBorder, CheckBoxNoIntersect, CheckBoxNoObjectsOnBorder,
                                CheckBoxBorderIntersect, CheckBoxObjectAngleEnabled, CheckBoxLastStand, CheckBoxRandomAngle};
    for (size_t I = 0; I < std::size(GidCoverFlags); ++I)
      TXFrmTools::SetControlBool(Flags[I], ACover->*GidCoverFlags[I].Flag);
  }
  // Refilled for every cover and not in SetProject, so the list shows the local sets as they are
  // now.
  GidFillLocalSetNames(ComboBoxLocalZones, FProject);
  {
    // The blocker keeps ListBoxLocalZonesClick from running while the lines are replaced. Lines
    // follow the order of LocalZones, and the other zone methods use the row as an index into it.
    const QSignalBlocker Blocker(ListBoxLocalZones);
    ListBoxLocalZones->clear();
    if (ACover)
      for (const auto& Zone : ACover->LocalZones)
        ListBoxLocalZones->addItem(AnsiToQString(Zone->LocalItemName));
    ListBoxLocalZones->setCurrentRow(-1);
  }
  // No zone is selected for a newly shown cover, so everything that depends on one is reset.
  ClearZoneFrequency();
  ButtonAddLocalZone->setEnabled(false);
  ButtonDeleteLocalZone->setEnabled(false);
  ClearChangeMarks(this);
}

void TPatternCoverForm::ButtonApplyClick()
{
  TXPatternCover* Cover = FCover.Get();
  if (!Cover)
    return;
  QLineEdit* const Numbers[] = {EditMinHeight, EditMaxHeight, EditFrequency, EditMaxMapCount, EditMaxBorderCount,
                                EditMinAngle, EditMaxAngle, EditMinDeltaHeight, EditMaxDeltaHeight,
                                EditMinObjectAngle, EditMaxObjectAngle};
  TXFieldReader R(tfStopAtError);
  Cover->PatternName = GidSelectedText(ComboBoxPatternName);
  Cover->Pattern = FProject && FProject->Resource() ? FProject->Resource()->PatternCollection()->FindByName(Cover->PatternName) : nullptr;
  // Each number is stored as soon as it is read. If the reader threw at "Map Count", the two
  // heights and the frequency before it would be stored and the flags would keep their old values.
  for (size_t I = 0; I < std::size(GidCoverNumbers); ++I) {
    const TGidCoverNumber& N = GidCoverNumbers[I];
    if (N.Float)
      Cover->*N.Float = R.Float(Numbers[I], N.Caption);
    else
      Cover->*N.Whole = R.Int(Numbers[I], N.Caption);
  }
  QCheckBox* const Flags[] = {CheckBoxOnMap, CheckBoxOnBorder, CheckBoxNoIntersect, CheckBoxNoObjectsOnBorder,
                              CheckBoxBorderIntersect, CheckBoxObjectAngleEnabled, CheckBoxLastStand, CheckBoxRandomAngle};
  for (size_t I = 0; I < std::size(GidCoverFlags); ++I)
    Cover->*GidCoverFlags[I].Flag = Flags[I]->isChecked();
  // A selected local zone names the cover and takes the frequency shown.
  if (const int ZoneRow = ListBoxLocalZones->currentRow(); ZoneRow >= 0) {
    const String ZoneName = QStringToAnsi(ListBoxLocalZones->item(ZoneRow)->text());
    Cover->Name = ZoneName;
    // The frequency box is read only with a zone selected; otherwise it is empty and disabled. The
    // zone is found by the line's text, and ButtonAddLocalZoneClick does not add a name twice.
    if (TXPatternLocalZone* Zone = Cover->LocalZones.FindByName(ZoneName))
      Zone->Frequency = R.Float(EditLocalZoneFrequency, "Frequency");
  }
  ClearChangeMarks(this);
  // Reached only when all reads have passed, so the text handed on is that of a completed Apply.
  ItemText(Cover, Cover->PatternName);
}

// Add needs both a cover and a chosen set. GidSelect blocks this slot, so code that changes the
// choice through it has to set the button itself.
void TPatternCoverForm::ComboBoxLocalZonesChange()
{
  ButtonAddLocalZone->setEnabled(FCover && ComboBoxLocalZones->currentIndex() >= 0);
}

// Adds the chosen local set to the cover at once, without waiting for Apply, and selects the new
// zone so that its frequency can be edited.
void TPatternCoverForm::ButtonAddLocalZoneClick()
{
  TXPatternCover* Cover = FCover.Get();
  TXTerrainLocalParamsCollection* Sets = GidLocalSets(FProject);
  const Integer Chosen = ComboBoxLocalZones->currentIndex();
  // The combo box was filled when the cover was set, so its index is checked against the present
  // count before it is used.
  if (!Cover || !Sets || Chosen < 0 || Chosen >= Sets->Count())
    return;
  TXTerrainLocalParamsItem* Set = Sets->GetItem(Chosen);
  // A cover holds a set once by name; adding it again does nothing and leaves the choice in the
  // combo box.
  if (Cover->LocalZones.FindByName(Set->Name))
    return;
  TXPatternLocalZone* Zone = Cover->LocalZones.AddZone();
  // The pointer and the name are stored together, since the zone is shown and searched by its
  // name.
  Zone->LocalItem = Set;
  Zone->LocalItemName = Set->Name;
  {
    // The new line becomes current without running ListBoxLocalZonesClick, so the frequency is
    // shown by the call below. Delete is not enabled here; a click on the line does that.
    const QSignalBlocker Blocker(ListBoxLocalZones);
    ListBoxLocalZones->addItem(AnsiToQString(Set->Name));
    ListBoxLocalZones->setCurrentRow(ListBoxLocalZones->count() - 1);
  }
  ShowZoneFrequency(Zone->Frequency);
  // The choice is reset with signals blocked, so ComboBoxLocalZonesChange does not run and Add is
  // disabled by hand on the next line.
  GidSelect(ComboBoxLocalZones, -1);
  ButtonAddLocalZone->setEnabled(false);
}

// Shows the stored frequency of the selected zone. A second click on the same line also replaces a
// typed but unapplied value with the stored one. With no row or no zone the fields stay as they
// are.
void TPatternCoverForm::ListBoxLocalZonesClick()
{
  TXPatternCover* Cover = FCover.Get();
  const int Row = ListBoxLocalZones->currentRow();
  const TXPatternLocalZone* Zone = Cover && Row >= 0 ? Cover->LocalZones.GetItem(Row) : nullptr;
  if (!Zone)
    return;
  ShowZoneFrequency(Zone->Frequency);
  ButtonDeleteLocalZone->setEnabled(true);
}

void TPatternCoverForm::ButtonDeleteLocalZoneClick()
{
  TXPatternCover* Cover = FCover.Get();
  const int Row = ListBoxLocalZones->currentRow();
  if (!Cover || Row < 0 || Row >= Cover->LocalZones.Count())
    return;
  // Takes effect at once, like Add. With zones A, B and C and row 1 selected, both the cover and
  // the list box are left with A and C, so row and index still agree.
  Cover->LocalZones.Delete(Row);
  {
    const QSignalBlocker Blocker(ListBoxLocalZones);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBoxLocalZones->takeItem(Row);
    // Taking a line out can make its neighbour current. Clearing the row keeps a second Delete
    // from removing a zone the user did not pick.
    ListBoxLocalZones->setCurrentRow(-1);
  }
  ClearZoneFrequency();
  ButtonDeleteLocalZone->setEnabled(false);
}

// ---- Local Params

TLocalParamsItemForm::TLocalParamsItemForm(QWidget* AParent) : TGeneratorItemForm(AParent)
{
  setObjectName("LocalParamsItemForm");
  setWindowTitle("Local Params");
  auto* Layout = new QFormLayout(this);
  ComboBoxLocalParamsItem = new QComboBox(this);
  ComboBoxLocalParamsItem->setObjectName("ComboBoxLocalParamsItem");
  WatchChanges(ComboBoxLocalParamsItem);
  Layout->addRow("Local Params Item", ComboBoxLocalParamsItem);
  EditMapFrequency = GidEdit(this, Layout, "EditMapFrequency", "Map Frequency");
  EditBorderFrequency = GidEdit(this, Layout, "EditBorderFrequency", "Border Frequeency");
  CheckBoxOnMap = GidCheck(this, "CheckBoxOnMap", "On Map");
  CheckBoxOnBorder = GidCheck(this, "CheckBoxOnBorder", "On Border");
  Layout->addRow(CheckBoxOnMap);
  Layout->addRow(CheckBoxOnBorder);
  connect(CreateApplyButton(Layout), &QPushButton::clicked, this, Guarded([this] { ButtonApplyClick(); }));
  FParams.OnEmptied = [this] { hide(); };
}

// The list is refilled even for nullptr, which empties it. The refill also drops the choice, so
// SetParams has to follow.
void TLocalParamsItemForm::SetProject(TXProject* AProject)
{
  FProject = AProject;
  GidFillLocalSetNames(ComboBoxLocalParamsItem, AProject);
}

void TLocalParamsItemForm::SetParams(TXTerrainLocalParams* AParams)
{
  FParams.Set(AParams);
  if (AParams) {
    const TXTerrainLocalParamsCollection* Sets = GidLocalSets(FProject);
    // The combo box holds the sets in collection order, so IndexOfName gives the line. A name that
    // is no longer in the collection shows as no choice.
    GidSelect(ComboBoxLocalParamsItem, Sets ? Sets->IndexOfName(AParams->ItemName) : -1);
    TXFrmTools::SetControlText(EditMapFrequency, SingleText(AParams->MapFrequency));
    TXFrmTools::SetControlText(EditBorderFrequency, SingleText(AParams->BorderFrequency));
    TXFrmTools::SetControlBool(CheckBoxOnMap, AParams->OnMap);
    TXFrmTools::SetControlBool(CheckBoxOnBorder, AParams->OnBorder);
  }
  ClearChangeMarks(this);
}

void TLocalParamsItemForm::ButtonApplyClick()
{
  TXTerrainLocalParams* Params = FParams.Get();
  if (!Params)
    return;
  TXFieldReader R(tfStopAtError);
  Params->ItemName = GidSelectedText(ComboBoxLocalParamsItem);
  const TXTerrainLocalParamsCollection* Sets = GidLocalSets(FProject);
  // LocalItem is looked up again from the name just stored, so that the two belong together.
  // Without a collection it becomes null.
  Params->LocalItem = Sets ? Sets->FindByName(Params->ItemName) : nullptr;
  Params->MapFrequency = R.Float(EditMapFrequency, "Map Frequency");
  Params->BorderFrequency = R.Float(EditBorderFrequency, "Border Frequency");
  Params->OnMap = CheckBoxOnMap->isChecked();
  Params->OnBorder = CheckBoxOnBorder->isChecked();
  ClearChangeMarks(this);
}

// ---- the singletons

THeightTileZoneForm* GetHeightTileZoneForm() { return GetSlotWindow<THeightTileZoneForm>(); }
TTileCoverForm* GetTileCoverForm() { return GetSlotWindow<TTileCoverForm>(); }
TAngleTileZoneForm* GetAngleTileZoneForm() { return GetSlotWindow<TAngleTileZoneForm>(); }
TPatternCoverForm* GetPatternCoverForm() { return GetSlotWindow<TPatternCoverForm>(); }
TLocalParamsItemForm* GetLocalParamsItemForm() { return GetSlotWindow<TLocalParamsItemForm>(); }

// Detaches the windows from their items but keeps them for later use. CloseGeneratorItemDialogs
// looks into the slots directly, where a window not made yet is null, and skips those.
void CloseGeneratorItemDialogs()
{
  TGeneratorItemForm* const Made[] = {WindowSlot<THeightTileZoneForm>().get(), WindowSlot<TTileCoverForm>().get(),
                                      WindowSlot<TAngleTileZoneForm>().get(), WindowSlot<TPatternCoverForm>().get(),
                                      WindowSlot<TLocalParamsItemForm>().get()};
  for (TGeneratorItemForm* Form : Made)
    if (Form) {
      Form->Unbind();
      // The callback belongs to whoever opened the window; dropping it keeps a later Apply from
      // calling into an owner that is gone.
      Form->OnItemText = nullptr;
    }
}

// Gives up the windows themselves, where CloseGeneratorItemDialogs only unbinds them. A new kind
// of item window has to be added to both functions.
void FreeGeneratorItemDialogs()
{
  FreeSlotWindow<THeightTileZoneForm>();
  FreeSlotWindow<TTileCoverForm>();
  FreeSlotWindow<TAngleTileZoneForm>();
  FreeSlotWindow<TPatternCoverForm>();
  FreeSlotWindow<TLocalParamsItemForm>();
}
