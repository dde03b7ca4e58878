// animations_forms.h - the windows of an actor's named animation data. TFrmAnimations ("Animations")
// edits an animation list (the named frame ranges of an actor with their animation groups, an
// ".aaf" file); the actor editor binds it to its actor's list and shows it beside itself.
// TFormAnimationsLibrary ("FormAnimationsLibrary") edits the project's library of animation cycles
// lists (names and files) and opens the animation cycles editor on one. Both borrow what they edit
// (the animation list window keeps a shared list alive while bound). Files a person opens are read
// whole first: one that does not read leaves the bound object as it was. Main thread only.
#pragma once

#include <memory>

#include "forms/form.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TXAnimation;
class TXAnimations;
class TXAnimationsLibrary;
class TXAnimationCyclesList;

class TFrmAnimations : public TForm
{
public:
  explicit TFrmAnimations(QWidget* AParent = nullptr);
  ~TFrmAnimations() override;

  // Binds the list (FileName from the list, Changed cleared), refills and disables the fields.
  void SetAnimations(TXAnimations* AAnimations);
  // The same, keeping a shared list alive while it is bound.
  void SetAnimations(std::shared_ptr<TXAnimations> AAnimations);
  TXAnimations* Animations() const { return FAnimations; }
  bool Changed() const { return FChanged; }
  // The ".aaf" file the close-time save writes to.
  String FileName;
  TXAnimation* SelectedAnimation() const;

  void ListBoxAnimationsClick();
  void ButtonAddAnimationsClick();
  void ButtonRemoveAnimationsClick();
  void MenuOpenClick();
  // True when the list was written.
  bool MenuSaveAsClick();

  QListWidget* ListBoxAnimations = nullptr;
  QLabel* LabelAnimationsName = nullptr;
  QLabel* LabelStartFrameAnimations = nullptr;
  QLabel* LabelEndFrameAnimations = nullptr;
  QLabel* LabelRemoveAnimations = nullptr;
  QLineEdit* EditAnimationsName = nullptr;
  QLineEdit* EditStartFrameAnimations = nullptr;
  QLineEdit* EditEndFrameAnimations = nullptr;
  QLineEdit* EditAAGroup = nullptr;
  QPushButton* ButtonAddAnimations = nullptr;
  QPushButton* ButtonRemoveAnimations = nullptr;
  QAction* MenuOpen = nullptr;
  QAction* MenuSaveAs = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void Refill();
  void DisableFields();
  void RefreshSelectedLine();

  TXAnimations* FAnimations = nullptr;         // not owned
  std::shared_ptr<TXAnimations> FKeep;         // the shared list bound, if any
  bool FChanged = false;
};

TFrmAnimations* GetFrmAnimations();
void FreeFrmAnimations();

class TFormAnimationsLibrary : public TForm
{
public:
  explicit TFormAnimationsLibrary(QWidget* AParent = nullptr);
  ~TFormAnimationsLibrary() override;

  void SetAnimationsLibrary(TXAnimationsLibrary* ALibrary);
  TXAnimationsLibrary* AnimationsLibrary() const { return FLibrary; }
  TXAnimationCyclesList* SelectedList() const;
  // The selection stays where it was (at most the last line); the selection handler runs.
  void Refill();

  void ListBoxCyclesClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonAnimationCyclesEditClick();
  void MenuLoadLibraryClick();
  void MenuSaveLibraryClick();

  QListWidget* ListBoxCycles = nullptr;
  QLabel* LabelAnimationCyclesName = nullptr;
  QLabel* LabelAnimationCyclesFileName = nullptr;
  QLineEdit* EditAnimationCyclesName = nullptr;
  QLineEdit* EditAnimationCyclesFileName = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonRemove = nullptr;
  QPushButton* ButtonAnimationCyclesEdit = nullptr;
  QAction* MenuLoadLibrary = nullptr;
  QAction* MenuSaveLibrary = nullptr;

private:
  void CreateControls();

  TXAnimationsLibrary* FLibrary = nullptr;     // not owned: the resource's
};

TFormAnimationsLibrary* GetFormAnimationsLibrary();
void FreeFormAnimationsLibrary();
