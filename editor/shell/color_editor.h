// color_editor.h - the colour editor every tool window shares: the frame TRColorEditor, a self-drawn
// editor of red, green, blue (0..255) and alpha (0..1000, thousandths) with four bars, four number
// edits and a swatch over a checkerboard, embedded in other windows; and TColorEditorForm, the modal
// dialog around one frame. Colours cross as TVector4f (1.0 = full). Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "forms/form.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/graphics.h"

class QLineEdit;
class QToolButton;
class QPushButton;
class TRColorEditorPaintBox;

class TRColorEditor : public QWidget
{
public:
  explicit TRColorEditor(QWidget* AParent = nullptr);
  ~TRColorEditor() override;

  // Shows AColor: each component times 255 (alpha times 1000) to the nearest integer, ties to even,
  // not clamped (a value out of range shows on a red edit and stays until that channel is changed).
  // Refreshes, which fires OnChange once.
  void SetColor(const TVector4f& AColor);
  TVector4f GetColor() const;

  Integer Red() const { return FRed; }
  Integer Green() const { return FGreen; }
  Integer Blue() const { return FBlue; }
  Integer Alpha() const { return FAlpha; }
  // 0 none, 1 red, 2 green, 3 blue, 4 alpha.
  Integer DragChannel() const { return FDragChannel; }
  // The opaque colour, as the hidden preview panel holds it.
  TColor PreviewColor() const { return FPreviewColor; }
  // The off-screen picture the paint box shows (24 bits per pixel).
  const QImage& Picture() const { return FPicture; }

  // Where a value's indicator stands on its bar, in pixels from the bar's left end.
  static Integer BarOffset(Integer AChannel, Integer AValue);
  // The value of a bar offset (clamped to the bar first).
  static Integer BarValue(Integer AChannel, Integer AOffset);

  // Fired after every change of the colour: mouse, typing, the colour picker or SetColor.
  std::function<void(TRColorEditor* ASender)> OnChange;

  // The paint box's mouse, in its own pixels.
  void ColorEditorPaintBoxMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY);
  void ColorEditorPaintBoxMouseMove(Integer AX, Integer AY);
  void ColorEditorPaintBoxMouseUp(Qt::MouseButton AButton);
  void ColorEditorPaintBoxDblClick(Integer AX, Integer AY);

protected:
  void resizeEvent(QResizeEvent* AEvent) override;

private:
  // Draws the picture, shows the values in the edits and the colour on the preview panel, then
  // fires OnChange; does nothing while a refresh runs.
  void RefreshColor();
  void DrawPicture();
  void EditChange(Integer AChannel);
  void SetChannel(Integer AChannel, Integer AValue);

  Integer FRed = 200, FGreen = 120, FBlue = 60, FAlpha = 450;
  Integer FDragChannel = 0;
  bool FUpdating = false;
  TColor FPreviewColor = 0;
  QImage FPicture;
  TRColorEditorPaintBox* FPaintBox = nullptr;
  QLineEdit* FEdits[4] = {};
  QWidget* FPreview = nullptr;                 // PAPreview, hidden
};

class TColorEditorForm : public TForm
{
public:
  explicit TColorEditorForm(QWidget* AParent = nullptr);

  // Shows AColor modally; on "Apply" the edited colour goes into AColor and the result is true; on
  // "Cancel" or closing AColor stays and the result is false.
  bool Execute(TVector4f& AColor);
  TRColorEditor* ColorEditor() const { return FColorEditor; }

private:
  TRColorEditor* FColorEditor = nullptr;
  QToolButton* FStayOnTop = nullptr;
};

// The program's one colour dialog, made on first use and freed by FreeColorEditorForm (at the end).
TColorEditorForm* GetColorEditorForm();
void FreeColorEditorForm();
