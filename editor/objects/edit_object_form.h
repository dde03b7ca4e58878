// edit_object_form.h - TFormEditObject, the wall block editor: for one main wall block of a castle
// built with the project's wall constructor it chooses the block's look (its variation), rebuilds
// the block's game object from it (this block, or every block of its kind in the castle), and
// turns, lifts, flips and rebuilds the wall. The block and its type belong to the wall constructor:
// the window holds both through TBound and shows nothing once either goes (a castle rebuilt, a map
// replaced, the castle types read again). Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXMainWallBlockItem;
class TXProject;
class TXWallConstructor;

class TFormEditObject : public TForm
{
public:
  explicit TFormEditObject(QWidget* AParent = nullptr);
  ~TFormEditObject() override;

  // Stores the project, nothing else.
  void SetProject(TXProject* AProject) { FProject = AProject; }
  TXProject* Project() const { return FProject; }
  // The block to edit, among the constructor's castles; the window fills when it is activated.
  void SetMainWallBlock(TXMainWallBlockItem* ABlock);
  TXMainWallBlockItem* MainWallBlock() const { return FBlock.Get(); }
  TXMainWallBlockItem* MainWallBlockType() const { return FBlockType.Get(); }
  const String& CurrentRaceName() const { return FCurrentRaceName; }

  // The activation: the variations of the block's type, the current one selected, the buttons its
  // kind allows. Nothing unless the current castle's player exists and a block is set.
  void FormShow();

  // ---- handlers ----
  void ListBoxObjectVariationsClick();
  void ButtonUpdateSelectedClick();
  void ButtonUpdateAllClick();
  void ButtonFlipWallClick();
  void ButtonUpdateWallClick();
  void EditRotateObjectChange();
  void ButtonRotateObjectClick();
  void EditOffsetWallChange();
  void ButtonOffsetWallClick();

  QListWidget* ListBoxObjectVariations = nullptr;
  QListWidget* ListBoxSelectedVariation = nullptr;
  QPushButton* ButtonUpdateSelected = nullptr;
  QPushButton* ButtonUpdateAll = nullptr;
  QPushButton* ButtonFlipWall = nullptr;
  QPushButton* ButtonUpdateWall = nullptr;
  QLineEdit* EditRotateObject = nullptr;
  QPushButton* ButtonRotateObject = nullptr;
  QLabel* LabelOffsetWall = nullptr;
  QLineEdit* EditOffsetWall = nullptr;
  QPushButton* ButtonOffsetWall = nullptr;

protected:
  void changeEvent(QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  void CreateControls();
  TXWallConstructor* Walls() const;
  // The selected variation line's name; empty without one.
  String SelectedVariation() const;
  // Nothing to edit: the lists empty, the buttons off.
  void ShowEmpty();

  TXProject* FProject = nullptr;               // not owned
  TBound<TXMainWallBlockItem> FBlock;
  TBound<TXMainWallBlockItem> FBlockType;
  String FCurrentRaceName;
  Cardinal FMapReplacedId = 0;
};

TFormEditObject* GetFormEditObject();
void FreeFormEditObject();
