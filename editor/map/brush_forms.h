// brush_forms.h - the windows that set the look of the interaction brushes of the render tree: the
// line parameters window (one line object's visibility, smoothing, stipple, width and colour, the
// colour in the shared colour frame), the
// selection brush window (a line parameters window with the brush's line step and its settings
// file), the arrow brush window and the stretch brush window (the formation drag's border, arrows
// and materials). Every control writes its value into the bound object as it changes; a binding
// fills the controls silently. The brushes belong to the render tree and the lines to their
// brushes: a window holds each through a TBound and empties itself when its object goes. The
// settings files are read and written through the brushes' own readers and writers; a file that
// does not read is reported and changes nothing. Main thread only.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TQVRLineBase;
class TQVRParserStruct;
class TRColorEditor;
class TXArrowBrush;
class TXSelectionBrush;
class TXStretchBrush;

// The text a line pattern edit gives: a whole number 0..65535, else the solid pattern 65535.
Word LinePatternFromText(const String& AText);

class TLineParametersForm : public TForm
{
public:
  explicit TLineParametersForm(QWidget* AParent = nullptr);
  ~TLineParametersForm() override;

  // Binds ALine and fills the controls from it; nullptr is ignored (the window keeps its line).
  void SetLine(TQVRLineBase* ALine);
  TQVRLineBase* Line() const { return FLine.Get(); }
  void FillControls();

  // ---- handlers ----
  void CheckBoxVisibleClick();
  void CheckBoxAntiAliasedClick();
  void EditLinePatternChange();
  void EditLineWidthChange();
  void RColorEditorLineColorOnChange();
  void SpeedButtonStayOnTopClick();

  // ---- controls, by their names ----
  QToolButton* SpeedButtonStayOnTop = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxAntiAliased = nullptr;
  QLineEdit* EditLinePattern = nullptr;
  QLineEdit* EditLineWidth = nullptr;
  TRColorEditor* RColorEditorLineColor = nullptr;

protected:
  // The form's layout, where a derived window adds its rows.
  QVBoxLayout* FormLayout() const { return FLayout; }
  // Drops the line (a derived window's object went).
  void ResetLine();
  // The line's controls on or off.
  void EnableLineControls(bool AEnabled);

private:
  void CreateControls();

  TBound<TQVRLineBase> FLine;
  QVBoxLayout* FLayout = nullptr;
  std::vector<QWidget*> FLineControls;
};

class TSelectionBrushForm : public TLineParametersForm
{
public:
  explicit TSelectionBrushForm(QWidget* AParent = nullptr);
  ~TSelectionBrushForm() override;

  // Binds the brush and its line and shows its line step; nullptr unbinds both.
  void SetSelectionBrush(TXSelectionBrush* ABrush);
  TXSelectionBrush* SelectionBrush() const { return FBrush.Get(); }

  // ---- handlers ----
  void EditLineStepChange();
  void SpeedButtonSaveToFileClick();
  void SpeedButtonLoadFromFileClick();

  QLineEdit* EditLineStep = nullptr;
  QToolButton* SpeedButtonSaveToFile = nullptr;
  QToolButton* SpeedButtonLoadFromFile = nullptr;

private:
  void ShowBrush();

  TBound<TXSelectionBrush> FBrush;
};

class TFormArrowBrush : public TForm
{
public:
  explicit TFormArrowBrush(QWidget* AParent = nullptr);
  ~TFormArrowBrush() override;

  // A brush fills the controls, nullptr empties and disables them.
  void SetArrowBrush(TXArrowBrush* ABrush);
  TXArrowBrush* ArrowBrush() const { return FBrush.Get(); }
  void FillControls();
  void ClearControls();

  // ---- handlers ----
  void NumberEditChange(Integer ARow);       // the eight number edits, by their row
  void CheckBoxArrowProceduralClick();
  void EditArrowMaterialNameChange();
  void ButtonLineOptionClick();
  void SpeedButtonSaveToFileClick();
  void SpeedButtonLoadFromFileClick();
  void SpeedButtonStayOnTopClick();

  QToolButton* SpeedButtonStayOnTop = nullptr;
  std::vector<QLineEdit*> NumberEdits;       // EditArrowWidth .. EditArrowMaterialWidth
  QCheckBox* CheckBoxArrowProcedural = nullptr;
  QLineEdit* EditArrowMaterialName = nullptr;
  QPushButton* ButtonLineOption = nullptr;
  QToolButton* SpeedButtonSaveToFile = nullptr;
  QToolButton* SpeedButtonLoadFromFile = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();

  TBound<TXArrowBrush> FBrush;
  std::vector<QWidget*> FControls;           // everything a binding enables
  bool FFilling = false;
};

class TFormStretchBrush : public TForm
{
public:
  explicit TFormStretchBrush(QWidget* AParent = nullptr);
  ~TFormStretchBrush() override;

  void SetStretchBrush(TXStretchBrush* ABrush);
  TXStretchBrush* StretchBrush() const { return FBrush.Get(); }
  void FillControls();
  void ClearControls();

  // ---- handlers ----
  void CheckBoxBrushBorderClick();
  void CheckBoxArrowDrawClick();
  void NumberEditChange(Integer ARow);       // the eight number edits, by their row
  void NameEditChange(Integer ARow);         // the four material name edits, by their row
  void ButtonLineOptionClick();
  void ButtonBrushArrowSetupClick();
  void ButtonTargetArrowSetupClick();
  void SpeedButtonSaveToFileClick();
  void SpeedButtonLoadFromFileClick();
  void SpeedButtonStayOnTopClick();

  QToolButton* SpeedButtonStayOnTop = nullptr;
  QCheckBox* CheckBoxBrushBorder = nullptr;
  QCheckBox* CheckBoxArrowDraw = nullptr;
  std::vector<QLineEdit*> NumberEdits;       // EditArrowOffset .. EditFadeTime
  std::vector<QLineEdit*> NameEdits;         // EditDefMatName .. EditMatUnitPosName
  QPushButton* ButtonLineOption = nullptr;
  QPushButton* ButtonBrushArrowSetup = nullptr;
  QPushButton* ButtonTargetArrowSetup = nullptr;
  QToolButton* SpeedButtonSaveToFile = nullptr;
  QToolButton* SpeedButtonLoadFromFile = nullptr;

private:
  void CreateControls();
  // The arrow window on one of the brush's two arrows, modally; it stays bound afterwards.
  void SetUpArrow(TXArrowBrush* AArrow);

  TBound<TXStretchBrush> FBrush;
  std::vector<QWidget*> FControls;
  bool FFilling = false;
};

// The windows, made on first use; the freers free them.
TLineParametersForm* GetLineParametersForm();
TSelectionBrushForm* GetSelectionBrushForm();
TFormArrowBrush* GetFormArrowBrush();
TFormStretchBrush* GetFormStretchBrush();
void FreeBrushForms();
