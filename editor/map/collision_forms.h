// collision_forms.h - the collision windows: TCollisionForm clears or rebuilds the map's collision
// grid from the terrain and its tag libraries and shows the grid over the terrain; the tag windows
// edit the two libraries of the resource (a tag per tile block, a tag per slope range), save them
// and load them from files (a load replaces the library only when the file reads). Every action
// does nothing while nothing is bound. Main thread only.
#pragma once

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TXAngleCollisionTagCollection;
class TXMap;
class TXTileBlockLibrary;
class TXTileCollisionTagCollection;
class TXWorldViewer;

class TCollisionForm : public TForm
{
public:
  explicit TCollisionForm(QWidget* AParent = nullptr);
  ~TCollisionForm() override;

  TXMap* Map() const { return FMap.Get(); }
  void SetMap(TXMap* AMap) { FMap.Set(AMap); }
  // The render tree's world viewer; nullptr without a project.
  TXWorldViewer* WorldViewer() const;

  void ButtonClearWorldClick();
  void Button1Click();                   // RefreshWorld
  void ButtonTileCollisionTagClick();
  void ButtonAngleCollisionTagClick();
  void CheckBoxWorldViewClick();
  void EditOffsetChange();

  QPushButton* ButtonClearWorld = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* ButtonTileCollisionTag = nullptr;
  QPushButton* ButtonAngleCollisionTag = nullptr;
  QCheckBox* CheckBoxWorldView = nullptr;
  QLineEdit* EditOffset = nullptr;

private:
  TBound<TXMap> FMap;
};

class TTileCollisionTagCollectionForm : public TForm
{
public:
  explicit TTileCollisionTagCollectionForm(QWidget* AParent = nullptr);

  void SetTileBlockLibrary(TXTileBlockLibrary* ALibrary);
  void SetCollection(TXTileCollisionTagCollection* ACollection);
  TXTileCollisionTagCollection* Collection() const { return FCollection.Get(); }
  void FillLists();

  void ButtonAddClick();
  void ButtonRemoveClick();
  void ListBoxTileCollisionTagCollectionClick();
  void EditTagChange();
  void ButtonSaveClick();
  void ButtonSaveAsClick();
  void ButtonLoadClick();

  QListWidget* ListBoxTileBlockLibrary = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QListWidget* ListBoxTileCollisionTagCollection = nullptr;
  QSpinBox* UpDownTag = nullptr;           // its edit is EditTag
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonSaveAs = nullptr;
  QPushButton* ButtonLoad = nullptr;

private:
  TBound<TXTileBlockLibrary> FLibrary;
  TBound<TXTileCollisionTagCollection> FCollection;
};

class TAngleCollisionTagCollectionForm : public TForm
{
public:
  explicit TAngleCollisionTagCollectionForm(QWidget* AParent = nullptr);

  void SetCollection(TXAngleCollisionTagCollection* ACollection);
  TXAngleCollisionTagCollection* Collection() const { return FCollection.Get(); }
  void FillList();

  void ButtonAddClick();
  void ButtonRemoveClick();
  void ListBoxAngleCollisionTagCollectionClick();
  // The up-downs' values into the selected item (AField 0 tag, 1 start angle, 2 end angle).
  void ValueChange(Integer AField);
  void ButtonSaveClick();
  void ButtonSaveAsClick();
  void ButtonLoadClick();

  QListWidget* ListBoxAngleCollisionTagCollection = nullptr;
  QSpinBox* UpDownTag = nullptr;           // EditTag
  QSpinBox* UpDownStartAngle = nullptr;    // EditStartAngle
  QSpinBox* UpDownEndAngle = nullptr;      // EditEndAngle
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonSaveAs = nullptr;
  QPushButton* ButtonLoad = nullptr;

private:
  TBound<TXAngleCollisionTagCollection> FCollection;
};

// The line of an angle tag item: "(" start ";" end ") - " tag, the angles to three decimals.
String AngleTagLine(Single AStart, Single AEnd, Integer ATag);

TCollisionForm* GetCollisionForm();
TTileCollisionTagCollectionForm* GetTileCollisionTagCollectionForm();
TAngleCollisionTagCollectionForm* GetAngleCollisionTagCollectionForm();
void FreeCollisionForms();
