// decal_forms.h - the windows of the decal definitions: TFormDecalCollection edits the decal library
// (its named template decals and their material library interface, its file), TFormDecalEdit the
// values of one template decal. Every edit goes into the bound object at once; the library's file is
// written only by "Save as..." (or on closing, when asked). The bindings end when their object is
// freed. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"
#include "game/terrain/decals.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFormDecalEdit : public TForm
{
public:
  explicit TFormDecalEdit(QWidget* AParent = nullptr);
  ~TFormDecalEdit() override;

  // Binds ADecal and shows its values; nullptr only ends the binding (the fields keep their texts).
  void SetDecal(TXDecal* ADecal);
  TXDecal* Decal() const { return FDecal.Get(); }

  // The field's value into the bound decal.
  void FieldChange(size_t ARow);

private:
  TBound<TXDecal> FDecal;
  std::vector<QWidget*> FFields;               // one per row of the field table
  bool FFilling = false;
};

TFormDecalEdit* GetFormDecalEdit();
void FreeFormDecalEdit();

class TFormDecalCollection : public TForm
{
public:
  explicit TFormDecalCollection(QWidget* AParent = nullptr);
  ~TFormDecalCollection() override;

  void SetDecalCollection(TXDecalCollection* AValue);
  TXDecalCollection* DecalCollection() const { return FCollection.Get(); }

  String Filename;
  bool Modified = false;

  void ListBoxDecalCollectionClick();
  void ButtonAddClick();
  void ButtonEditNameClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonEditMaterialClick();
  void LoadMaterialClick();
  void OpenClick();
  // False when nothing was written.
  bool SaveAsClick();

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void FillList();
  void SetItemControlsEnabled(bool AEnabled);
  void SetFileCommandsEnabled(bool AEnabled);
  Integer SelectedIndex() const;
  bool SaveTo(const String& AFileName);

  TBound<TXDecalCollection> FCollection;
  QListWidget* FList = nullptr;
  QLineEdit* FInterfaceName = nullptr;
  std::vector<QWidget*> FItemControls;         // "Edit Name", "Remove", "Edit", "Edit Material", the field
  QAction* FLoadMaterial = nullptr;
  QAction* FSaveAs = nullptr;
};

TFormDecalCollection* GetFormDecalCollection();
void FreeFormDecalCollection();
