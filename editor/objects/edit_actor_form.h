// edit_actor_form.h - TFormEditActor ("FormEditActor"), the actor editor: one level-of-detail actor
// edited in place (placement, animation state and settings, render options, the variants and the
// LOD levels of each) and its description file (".actor") opened and saved. The actor is shared by
// every object of its type, so an edit shows on all of them. The window borrows the actor through a
// TBound (the library owns it) and keeps a changed flag: closing with changes asks to save. A file
// is read into a scratch actor first, so one that does not read leaves the bound actor as it was.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXLODActor;
class TXLODActorItem;

class TFormEditActor : public TForm
{
public:
  explicit TFormEditActor(QWidget* AParent = nullptr);
  ~TFormEditActor() override;

  // Binds AActor and fills every control without writing back; clears Changed. nullptr only
  // forgets the actor (the controls keep what they show).
  void SetClassLODActor(TXLODActor* AActor);
  TXLODActor* ClassLODActor() const { return FActor.Get(); }
  bool Changed() const { return FChanged; }
  // The file the close-time save writes to; set by Open and Save as, or by a caller before binding.
  String FileName;

  void MainMenuFrmEditActorOpenClick();
  // True when the actor was written.
  bool MainMenuFrmEditActorSaveAsClick();
  void ButtonActorListAddClick();
  void ButtonEditActorNameClick();
  void ButtonActorListRemoveClick();
  void ListBoxActorListClick();
  void ButtonLODListAddClick();
  void ListBoxLODListClick();
  void ButtonLODListRemoveClick();
  void ButtonAnimationsLoadFromFileEditClick();
  void ButtonTransformationFrameListClick();

  QLineEdit* EditDirection = nullptr;
  QLineEdit* EditUp = nullptr;
  QLineEdit* EditPosition = nullptr;
  QLineEdit* EditScale = nullptr;
  QLineEdit* EditMaxDistance = nullptr;
  QLineEdit* EditTransformationFrameList = nullptr;
  QListWidget* ListBoxActorList = nullptr;
  QPushButton* ButtonActorListAdd = nullptr;
  QPushButton* ButtonEditActorName = nullptr;
  QPushButton* ButtonActorListRemove = nullptr;
  QLabel* LabelLODList = nullptr;
  QListWidget* ListBoxLODList = nullptr;
  QPushButton* ButtonLODListAdd = nullptr;
  QPushButton* ButtonLODListRemove = nullptr;
  QLabel* LabelLODFrameInterpolation = nullptr;
  QComboBox* ComboBoxLODFrameInterpolation = nullptr;
  QLabel* LabelDistanceMin = nullptr;
  QLabel* LabelDistanceMax = nullptr;
  QLineEdit* EditDistanceMin = nullptr;
  QLineEdit* EditDistanceMax = nullptr;
  QLineEdit* EditScaleFrames = nullptr;
  QAction* MainMenuFrmEditActorOpen = nullptr;
  QAction* MainMenuFrmEditActorSaveAs = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void Fill();
  void FillVectors();
  void FillLODList();
  void ClearLODFields();
  void EnableLODFields(bool AOn);
  // The level the LOD fields edit; nullptr unless the variant and level selections are valid.
  TXLODActorItem* SelectedLevel() const;
  void Edit(const std::function<void(TXLODActor&)>& AWrite);
  void EditVector(Integer AIndex);

  TBound<TXLODActor> FActor;
  bool FChanged = false;
  std::vector<std::function<void()>> FFillers;   // one per table control: shows the actor's value
};

TFormEditActor* GetFormEditActor();
void FreeFormEditActor();
