// light_pattern_forms.h - the light pattern windows. TLightPatternForm applies a pattern of the
// resource's light pattern library to the open map at once or by blending, adds patterns, captures
// the present lighting into one, and reloads and saves the library's file; it acts only once a
// project is set. TLightPatternItemForm edits one light pattern entry of a climatic zone (a pattern
// ID and its frequency): "Apply" stores the chosen ID, then the frequency (one that does not
// convert stops it there, the node text unchanged), then tells its opener the entry's node text; it holds the entry through a TBound, hides when its entry goes, and
// hides itself when it loses the activation. Main thread only.
#pragma once

#include <functional>

#include "editor/shell/drop_down_form.h"
#include "forms/bound.h"
#include "game/generator/generator_params.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TXLightPatterns;
class TXProject;

class TLightPatternForm : public TForm
{
public:
  explicit TLightPatternForm(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AProject) { FProject = AProject; }
  // The resource's library; nullptr without a project.
  TXLightPatterns* Library() const;
  // The resource's folder followed by its LightPatternsLibraryFileName; empty without a project.
  String LibraryFileName() const;

  // Refills the pattern list and the blend interval from the library (showing the window does).
  void FormShow();
  void ComboBoxLightPatternChange();
  void ButtonLoadClick();
  // Reads AFileName into the library; a document that does not read is reported and changes nothing.
  bool LoadLibrary(const String& AFileName);
  void ButtonAddClick();
  void ButtonSetCurrToPatternClick();
  void ButtonSaveClick();

  QComboBox* ComboBoxLightPattern = nullptr;
  QCheckBox* CheckBoxBlend = nullptr;
  QLineEdit* EditBlendInterval = nullptr;
  QPushButton* ButtonLoad = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonSetCurrToPattern = nullptr;
  QPushButton* ButtonSave = nullptr;

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void FillPatterns();
  TXProject* FProject = nullptr;               // not owned
};

class TLightPatternItemForm : public TXDropDownForm
{
public:
  explicit TLightPatternItemForm(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Stores the project and lists the ID of every pattern of its library.
  void SetProject(TXProject* AProject);
  TXLightPatternItem* LightPattern() const { return FItem.Get(); }
  void SetLightPattern(TXLightPatternItem* AItem);
  // Unbinds and hides (the opener rebuilt its tree).
  void Unbind();
  void ButtonApplyClick();
  // Called by Apply with the entry and the text its tree node shows now (its ID).
  std::function<void(const void* AItem, const String& AText)> OnItemText;

  QComboBox* ComboBoxLightPatternID = nullptr;
  QLineEdit* EditLightPatternFrequency = nullptr;
  QPushButton* ButtonApply = nullptr;

private:
  void Refill();
  TXProject* FProject = nullptr;               // not owned
  TBound<TXLightPatternItem> FItem;
};

TLightPatternForm* GetLightPatternForm();
TLightPatternItemForm* GetLightPatternItemForm();
// The item window when it was made, else nullptr.
TLightPatternItemForm* MadeLightPatternItemForm();
void FreeLightPatternForms();
