// generator_item_dialogs.h - the dialogs that edit one item of the random map generator's climatic
// zones: a height tile zone, a tile cover, an angle tile zone, a pattern cover and a local-params
// entry of a local preset. The terrain generator window opens them from its tree and binds them;
// "Apply" writes the dialog's boxes into the item in order (a box that does not convert stops it
// there and names itself, the fields before it keeping their new values) and tells the opener the
// item's new node text. A dialog
// holds its item through a TBound: the item's end (deleted, its collection loaded anew) empties the
// dialog and hides it. Each hides itself when it loses the activation. Main thread only.
#pragma once

#include <array>
#include <functional>

#include "editor/shell/drop_down_form.h"
#include "forms/bound.h"
#include "game/generator/generator_params.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QFormLayout;
class TXProject;

// What the dialogs share: the opener's node text hook and the four season tile lists.
class TGeneratorItemForm : public TXDropDownForm
{
public:
  explicit TGeneratorItemForm(QWidget* AParent = nullptr);

  // Called by Apply with the edited item and the text its tree node shows now.
  std::function<void(const void* AItem, const String& AText)> OnItemText;
  // Unbinds and hides (the opener rebuilt its tree).
  virtual void Unbind() = 0;

  std::array<QComboBox*, 4> SeasonTiles{};     // Summer, Autumn, Winter, Spring
  QPushButton* ButtonApply = nullptr;

protected:
  // The season lists with their labels, as rows of ALayout.
  void CreateSeasonLists(QFormLayout* ALayout);
  // The tile blocks of the terrain set the map's season set gives each season, in the set's order.
  void FillSeasonLists(TXProject* AProject);
  void ShowSeasonTiles(const TXSeasonTileCovers& ACovers);
  void StoreSeasonTiles(TXSeasonTileCovers& ACovers) const;
  QPushButton* CreateApplyButton(QFormLayout* ALayout);
  void ItemText(const void* AItem, const String& AText) const
  {
    if (OnItemText)
      OnItemText(AItem, AText);
  }
};

class THeightTileZoneForm : public TGeneratorItemForm
{
public:
  explicit THeightTileZoneForm(QWidget* AParent = nullptr);
  void SetZone(TXHeightTileZoneItem* AZone);
  TXHeightTileZoneItem* Zone() const { return FZone.Get(); }
  void Unbind() override { SetZone(nullptr); hide(); }
  void ButtonApplyClick();

  QLineEdit* EditName = nullptr;
  QLineEdit* EditMinHeight = nullptr;
  QLineEdit* EditMaxHeight = nullptr;

private:
  TBound<TXHeightTileZoneItem> FZone;
};

class TTileCoverForm : public TGeneratorItemForm
{
public:
  explicit TTileCoverForm(QWidget* AParent = nullptr);
  void SetProject(TXProject* AProject);
  void SetCover(TXTileCoverItem* ACover);
  TXTileCoverItem* Cover() const { return FCover.Get(); }
  void Unbind() override { SetCover(nullptr); hide(); }
  void ButtonApplyClick();

  QLineEdit* EditFrequency = nullptr;

private:
  TXProject* FProject = nullptr;               // not owned
  TBound<TXTileCoverItem> FCover;
};

class TAngleTileZoneForm : public TGeneratorItemForm
{
public:
  explicit TAngleTileZoneForm(QWidget* AParent = nullptr);
  void SetProject(TXProject* AProject);
  void SetZone(TXAngleTileZoneItem* AZone);
  TXAngleTileZoneItem* Zone() const { return FZone.Get(); }
  void Unbind() override { SetZone(nullptr); hide(); }
  void ButtonApplyClick();

  QLineEdit* EditMinAngle = nullptr;
  QLineEdit* EditMaxAngle = nullptr;
  QLineEdit* EditProbability = nullptr;

private:
  TXProject* FProject = nullptr;               // not owned
  TBound<TXAngleTileZoneItem> FZone;
};

class TPatternCoverForm : public TGeneratorItemForm
{
public:
  explicit TPatternCoverForm(QWidget* AParent = nullptr);
  void SetProject(TXProject* AProject);
  void SetCover(TXPatternCover* ACover);
  TXPatternCover* Cover() const { return FCover.Get(); }
  void Unbind() override { SetCover(nullptr); hide(); }
  void ButtonApplyClick();
  void ComboBoxLocalZonesChange();
  void ButtonAddLocalZoneClick();
  void ListBoxLocalZonesClick();
  void ButtonDeleteLocalZoneClick();

  QComboBox* ComboBoxPatternName = nullptr;
  QLineEdit* EditMinHeight = nullptr;
  QLineEdit* EditMaxHeight = nullptr;
  QLineEdit* EditFrequency = nullptr;
  QLineEdit* EditMaxMapCount = nullptr;
  QLineEdit* EditMaxBorderCount = nullptr;
  QLineEdit* EditMinAngle = nullptr;
  QLineEdit* EditMaxAngle = nullptr;
  QLineEdit* EditMinDeltaHeight = nullptr;
  QLineEdit* EditMaxDeltaHeight = nullptr;
  QLineEdit* EditMinObjectAngle = nullptr;
  QLineEdit* EditMaxObjectAngle = nullptr;
  QCheckBox* CheckBoxOnMap = nullptr;
  QCheckBox* CheckBoxOnBorder = nullptr;
  QCheckBox* CheckBoxNoIntersect = nullptr;
  QCheckBox* CheckBoxNoObjectsOnBorder = nullptr;
  QCheckBox* CheckBoxBorderIntersect = nullptr;
  QCheckBox* CheckBoxObjectAngleEnabled = nullptr;
  QCheckBox* CheckBoxLastStand = nullptr;
  QCheckBox* CheckBoxRandomAngle = nullptr;
  QComboBox* ComboBoxLocalZones = nullptr;
  QListWidget* ListBoxLocalZones = nullptr;
  QLineEdit* EditLocalZoneFrequency = nullptr;
  QPushButton* ButtonAddLocalZone = nullptr;
  QPushButton* ButtonDeleteLocalZone = nullptr;

private:
  void ShowZoneFrequency(Single AFrequency);
  void ClearZoneFrequency();
  TXProject* FProject = nullptr;               // not owned
  TBound<TXPatternCover> FCover;
};

class TLocalParamsItemForm : public TGeneratorItemForm
{
public:
  explicit TLocalParamsItemForm(QWidget* AParent = nullptr);
  void SetProject(TXProject* AProject);
  void SetParams(TXTerrainLocalParams* AParams);
  TXTerrainLocalParams* Params() const { return FParams.Get(); }
  void Unbind() override { SetParams(nullptr); hide(); }
  void ButtonApplyClick();

  QComboBox* ComboBoxLocalParamsItem = nullptr;
  QLineEdit* EditMapFrequency = nullptr;
  QLineEdit* EditBorderFrequency = nullptr;
  QCheckBox* CheckBoxOnMap = nullptr;
  QCheckBox* CheckBoxOnBorder = nullptr;

private:
  TXProject* FProject = nullptr;               // not owned
  TBound<TXTerrainLocalParams> FParams;
};

THeightTileZoneForm* GetHeightTileZoneForm();
TTileCoverForm* GetTileCoverForm();
TAngleTileZoneForm* GetAngleTileZoneForm();
TPatternCoverForm* GetPatternCoverForm();
TLocalParamsItemForm* GetLocalParamsItemForm();
// Unbinds and hides the dialogs made so far.
void CloseGeneratorItemDialogs();
void FreeGeneratorItemDialogs();
