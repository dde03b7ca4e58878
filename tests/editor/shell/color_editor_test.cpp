// The shared colour editor: the frame's conversions, its edits, bars and swatch, its picture, and
// the modal colour dialog around it.
#include "editor/shell/color_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "forms_test_support.h"

namespace {

QString ColorEditText(TRColorEditor& AEditor, const char* AName)
{
  return FindControl<QLineEdit>(&AEditor, AName)->text();
}

bool ColorEditIsRed(TRColorEditor& AEditor, const char* AName)
{
  return FindControl<QLineEdit>(&AEditor, AName)->palette().color(QPalette::Base) == QColor(Qt::red);
}

QRgb ColorPixel(const TRColorEditor& AEditor, int AX, int AY)
{
  return AEditor.Picture().pixel(AX, AY) & 0xFFFFFF;
}

}  // namespace

TEST(TRColorEditor, SetColorShowsRoundedValuesAndFiresOneChange)
{
  TRColorEditor Editor;
  EXPECT_EQ(Editor.GetColor().X, Single(200 / 255.0));      // the starting colour
  EXPECT_EQ(ColorEditText(Editor, "AlphaEdit"), "450");
  int Changes = 0;
  Editor.OnChange = [&](TRColorEditor* ASender) {
    EXPECT_EQ(ASender, &Editor);
    ++Changes;
  };
  Editor.SetColor({1, 0.5f, 0, 0.25f});
  // Four edits took new texts during the refresh: still one change.
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(ColorEditText(Editor, "RedEdit"), "255");
  EXPECT_EQ(ColorEditText(Editor, "GreenEdit"), "128");         // 127.5 to even
  EXPECT_EQ(ColorEditText(Editor, "BlueEdit"), "0");
  EXPECT_EQ(ColorEditText(Editor, "AlphaEdit"), "250");
  const TVector4f C = Editor.GetColor();
  EXPECT_EQ(C.X, 1.0f);
  EXPECT_EQ(C.Y, Single(128 / 255.0));
  EXPECT_EQ(C.Z, 0.0f);
  EXPECT_EQ(C.W, 0.25f);
  EXPECT_EQ(Editor.PreviewColor(), 0x0080FF);              // 0xBBGGRR
  EXPECT_EQ(FindControl<QWidget>(&Editor, "PAPreview")->toolTip(), "Double-click to select with the color picker");
}

TEST(TRColorEditor, AValueOutOfRangeShowsRedAndStaysUntilTheChannelChanges)
{
  TRColorEditor Editor;
  Editor.SetColor({1.2f, 0.5f, 0, 1});
  EXPECT_EQ(Editor.Red(), 306);
  EXPECT_EQ(ColorEditText(Editor, "RedEdit"), "306");
  EXPECT_TRUE(ColorEditIsRed(Editor, "RedEdit"));
  EXPECT_FALSE(ColorEditIsRed(Editor, "GreenEdit"));
  EXPECT_EQ(Editor.GetColor().X, Single(306 / 255.0));
  // Another channel's change keeps the red value.
  FindControl<QLineEdit>(&Editor, "GreenEdit")->setText("10");
  EXPECT_EQ(Editor.GetColor().X, Single(306 / 255.0));
  EXPECT_EQ(Editor.Green(), 10);
  // Typed values: taken within range, else only the edit turns red.
  int Changes = 0;
  Editor.OnChange = [&](TRColorEditor*) { ++Changes; };
  struct TCase { const char* Edit; const char* Text; Integer Red, Alpha; bool IsRed; int Changes; };
  const TCase Cases[] = {
      {"RedEdit", "100", 100, 1000, false, 1},
      {"RedEdit", "256", 100, 1000, true, 0},
      {"RedEdit", "abc", 100, 1000, true, 0},
      {"RedEdit", "-1", 100, 1000, true, 0},
      {"RedEdit", "0", 0, 1000, false, 1},
      {"AlphaEdit", "1001", 0, 1000, true, 0},
      {"AlphaEdit", "999", 0, 999, false, 1},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(std::string(T.Edit) + "=" + T.Text);
    Changes = 0;
    FindControl<QLineEdit>(&Editor, T.Edit)->setText(T.Text);
    EXPECT_EQ(Editor.Red(), T.Red);
    EXPECT_EQ(Editor.Alpha(), T.Alpha);
    EXPECT_EQ(ColorEditIsRed(Editor, T.Edit), T.IsRed);
    EXPECT_EQ(Changes, T.Changes);
  }
}

TEST(TRColorEditor, DraggingABarStopsAtItsEnds)
{
  TRColorEditor Editor;
  Editor.SetColor({0, 0, 0, 0});
  // Through the paint box as a person presses: the red bar's middle.
  QWidget* PaintBox = FindControl<QWidget>(&Editor, "ColorEditorPaintBox");
  QTest::mousePress(PaintBox, Qt::LeftButton, {}, QPoint(104, 12));
  EXPECT_EQ(Editor.DragChannel(), 1);
  EXPECT_EQ(Editor.Red(), TRColorEditor::BarValue(1, 63));
  EXPECT_EQ(Editor.Red(), 128);
  Editor.ColorEditorPaintBoxMouseMove(-50, 300);            // past the left end, far below: still red
  EXPECT_EQ(Editor.Red(), 0);
  Editor.ColorEditorPaintBoxMouseMove(400, 12);
  EXPECT_EQ(Editor.Red(), 255);
  QTest::mouseRelease(PaintBox, Qt::LeftButton, {}, QPoint(400, 12));
  EXPECT_EQ(Editor.DragChannel(), 0);
  Editor.ColorEditorPaintBoxMouseMove(41, 12);              // no drag: nothing
  EXPECT_EQ(Editor.Red(), 255);

  Editor.ColorEditorPaintBoxMouseDown(Qt::LeftButton, 500, 80);   // right of the bars: no channel
  EXPECT_EQ(Editor.DragChannel(), 0);
  Editor.ColorEditorPaintBoxMouseDown(Qt::LeftButton, 36, 80);    // the alpha bar's left margin
  EXPECT_EQ(Editor.DragChannel(), 4);
  EXPECT_EQ(Editor.Alpha(), 0);
  Editor.ColorEditorPaintBoxMouseMove(1000, 0);
  EXPECT_EQ(Editor.Alpha(), 1000);
  Editor.ColorEditorPaintBoxMouseDown(Qt::RightButton, 100, 80);  // another button ends the drag
  EXPECT_EQ(Editor.DragChannel(), 0);
  Editor.ColorEditorPaintBoxMouseDown(Qt::LeftButton, 100, 34);
  EXPECT_EQ(Editor.DragChannel(), 2);
  Editor.ColorEditorPaintBoxMouseDown(Qt::LeftButton, 100, 60);
  EXPECT_EQ(Editor.DragChannel(), 3);
  EXPECT_EQ(Editor.GetColor().Z, Single(Editor.Blue() / 255.0));
  EXPECT_EQ(ColorEditText(Editor, "BlueEdit").toInt(), Editor.Blue());
}

TEST(TRColorEditor, PictureShowsBarsIndicatorsAndTheSwatchOverTheChecks)
{
  TRColorEditor Editor;
  Editor.SetColor({200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 0.5f});
  ASSERT_EQ(Editor.Picture().size(), QSize(289, 95));
  // Each bar shows what the colour becomes along it.
  EXPECT_EQ(ColorPixel(Editor, 41, 10), qRgb(2, 100, 50) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 166, 10), qRgb(252, 100, 50) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 100, 32), qRgb(200, 120, 50) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 100, 55), qRgb(200, 100, 120) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 100, 77), qRgb(120, 120, 120) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 40, 10), 0u);                     // the bar's black frame
  // Indicator tips stand at the bar offsets.
  EXPECT_EQ(TRColorEditor::BarOffset(1, 200), 98);
  EXPECT_EQ(TRColorEditor::BarOffset(4, 500), 63);
  EXPECT_EQ(ColorPixel(Editor, 40 + 98, 17), 0u);
  EXPECT_EQ(ColorPixel(Editor, 40 + 63, 17 + 66), 0u);
  // The opaque colour above, the checks below: over black at (0, 0), over white at (1, 0).
  EXPECT_EQ(ColorPixel(Editor, 240, 20), qRgb(200, 100, 50) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 220, 50), qRgb(100, 50, 25) & 0xFFFFFF);
  EXPECT_EQ(ColorPixel(Editor, 229, 50), qRgb(228, 178, 152) & 0xFFFFFF);   // 127.5 to even: 128 + 100
  EXPECT_EQ(ColorPixel(Editor, 229, 59), qRgb(100, 50, 25) & 0xFFFFFF);
  // The names in black on the face.
  bool Text = false;
  for (int X = 6; X < 36; ++X)
    for (int Y = 5; Y < 19; ++Y)
      Text = Text || ColorPixel(Editor, X, Y) == 0u;
  EXPECT_TRUE(Text);
  // Resizing redraws at the new size.
  Editor.show();
  Editor.resize(320, 100);
  EXPECT_EQ(Editor.Picture().size(), QSize(320, 100));
  EXPECT_EQ(ColorPixel(Editor, 240, 20), qRgb(200, 100, 50) & 0xFFFFFF);
  EXPECT_TRUE(SaveShot(&Editor, "color_editor"));
}

TEST(TRColorEditor, DoubleClickOnTheSwatchTakesThePickersColourAndKeepsAlpha)
{
  TScriptedDialogs Dialogs;
  TRColorEditor Editor;
  Editor.SetColor({1, 0, 0, 0.3f});
  int Changes = 0;
  Editor.OnChange = [&](TRColorEditor*) { ++Changes; };
  Editor.ColorEditorPaintBoxDblClick(100, 12);               // a bar: no picker
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckColor).empty());
  Dialogs->QueueColor(false);
  Editor.ColorEditorPaintBoxDblClick(250, 50);
  EXPECT_EQ(Changes, 0);
  Dialogs->QueueColor(true, {10, 20, 30});
  QTest::mouseDClick(FindControl<QWidget>(&Editor, "ColorEditorPaintBox"), Qt::LeftButton, {}, QPoint(250, 50));
  ASSERT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckColor).size(), 2u);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Editor.Red(), 10);
  EXPECT_EQ(Editor.Green(), 20);
  EXPECT_EQ(Editor.Blue(), 30);
  EXPECT_EQ(Editor.Alpha(), 300);
}

TEST(TColorEditorForm, ApplyReturnsTheColourAndCancelLeavesIt)
{
  TColorEditorForm* Form = GetColorEditorForm();
  EXPECT_EQ(Form, GetColorEditorForm());
  EXPECT_EQ(Form->windowTitle(), "ColorEditor");
  EXPECT_EQ(FindControl<QWidget>(Form, "SpeedButtonStayOnTop")->toolTip(), "Stay on top");
  TVector4f Color{0.2f, 0.4f, 0.6f, 0.8f};
  Form->ClickInTurn({"ButtonCancel"}, 10);
  EXPECT_FALSE(Form->Execute(Color));
  EXPECT_EQ(Color.X, 0.2f);
  Form->ClickInTurn({"ButtonApply"}, 10);
  // The edit is typed while the dialog is up, before Apply.
  QTimer::singleShot(0, Form, [Form] { FindControl<QLineEdit>(Form, "BlueEdit")->setText("255"); });
  EXPECT_TRUE(Form->Execute(Color));
  EXPECT_EQ(Color.X, Single(51 / 255.0));
  EXPECT_EQ(Color.Z, 1.0f);
  EXPECT_EQ(Color.W, 0.8f);
  FreeColorEditorForm();
}
