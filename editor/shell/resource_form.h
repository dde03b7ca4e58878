// resource_form.h - TFormResource, the resource configuration window: the file of every content
// library of the project, one row a library. Typing into a library's field asks for the file; a
// file that exists under the configuration's folder is loaded at once and its name kept, any other
// leaves the old name. "..." opens the library's own window (through the window table, so a window
// that is not built yet leaves its button disabled). "Save..." writes the configuration inside the
// program folder; closing asks to save it under its own name.
// The project is not owned. Main thread only.
#pragma once

#include <vector>

#include "forms/form.h"
#include "game/project/resource.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TXProject;

class TFormResource : public TForm
{
public:
  // What a row's field does with a change.
  enum TRowKind : Byte { rowFile, rowText, rowInert };
  struct TRow
  {
    const char* Caption;                       // also names the controls: Edit<Caption>, Button<Caption>
    TXResourceKey Key;                         // rkCount: none
    TRowKind Kind;
    bool HasButton;
    const char* Window;                        // the window "..." opens; nullptr: the button does nothing
    bool Modal = false;                        // "..." shows it modally
  };
  static const std::vector<TRow>& Rows();

  explicit TFormResource(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Unbinds, empties, then with a project shows every key and enables the fields.
  void SetProject(TXProject* AProject);
  QLineEdit* Field(TXResourceKey AKey) const;
  QLineEdit* FieldOf(size_t ARow) const { return FFields[ARow]; }
  QPushButton* ButtonOf(size_t ARow) const { return FButtons[ARow]; }

  // The field's change handler.
  void FieldChange(size_t ARow);
  void ButtonClick(size_t ARow);
  void ButtonOpenClick();
  // Writes the configuration to a file the dialog chooses inside the program folder.
  void ButtonSaveClick();

  QLabel* LabelFileName = nullptr;
  QLabel* LabelDirPath = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSave = nullptr;

protected:
  // With a project: "Save changes to project ?"; Yes writes the configuration to its own file.
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void ShowValue(size_t ARow);

  TXProject* FProject = nullptr;               // not owned; nullptr while filling
  std::vector<QLineEdit*> FFields;
  std::vector<QPushButton*> FButtons;          // nullptr for rows without one
};

TFormResource* GetFormResource();
void FreeFormResource();
