// The shared vector dialog and the track bar frame.
#include "editor/shell/vector_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <functional>

#include "editor/shell/track_bar_edit.h"
#include "forms_test_support.h"

namespace {

QLineEdit* VectorEdit(TVectorEditorForm* AForm, const char* AName)
{
  return FindControl<QLineEdit>(AForm, AName);
}

// Execute with AX, AY, AZ; AWhile runs inside the dialog, then ACloseWith is clicked.
bool VectorExecute(TVectorEditorForm* AForm, Single& AX, Single& AY, Single& AZ, std::function<void()> AWhile,
         const char* ACloseWith = "BBok")
{
  // Queued before Execute blocks, so the dialog's own event loop runs it: AWhile first, then the
  // click that ends the loop. Queued after Execute, it would come too late.
  QTimer::singleShot(0, AForm, [AForm, AWhile, ACloseWith] {
    AWhile();
    FindControl<QPushButton>(AForm, ACloseWith)->click();
  });
  return AForm->Execute(AX, AY, AZ);
}

struct TVectorEditorTest : ::testing::Test
{
  // GetVectorEditorForm hands out one shared form, so each test frees it at the end; otherwise the
  // next test would start with the texts and flags left here.
  ~TVectorEditorTest() override { FreeVectorEditorForm(); }
  TVectorEditorForm* Form = GetVectorEditorForm();
};

}  // namespace

TEST_F(TVectorEditorTest, NormalizeAndInvertReadTextsThatAreNoNumbersAsZero)
{
  EXPECT_EQ(Form, GetVectorEditorForm());
  EXPECT_EQ(Form->windowTitle(), "XYZ editor");
  Form->show();
  struct TCase { const char* Texts[3]; const char* Button; const char* Results[3]; };
  // With abc, 3, 4 the x counts as 0, the length is the root of 9 + 16, which is 5, and the result
  // is 0, 0.6, 0.8. A decimal comma is read too, so 0,5 inverts to -0.5. A zero vector has no
  // length to divide by and stays zero.
  const TCase Cases[] = {
      {{"0", "0", "0"}, "Normalize", {"0", "0", "0"}},
      {{"abc", "3", "4"}, "Normalize", {"0", "0.6", "0.8"}},
      {{"0,5", "-2", "x"}, "Invert", {"-0.5", "2", "0"}},
      {{"7", "7", "7"}, "MinusY", {"0", "-1", "0"}},
      {{"7", "7", "7"}, "Ones", {"1", "1", "1"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Texts[0]) + " " + C.Texts[1] + " " + C.Texts[2] + " " + C.Button);
    VectorEdit(Form, "EDx")->setText(C.Texts[0]);
    VectorEdit(Form, "EDy")->setText(C.Texts[1]);
    VectorEdit(Form, "EDz")->setText(C.Texts[2]);
    FindControl<QPushButton>(Form, C.Button)->click();
    EXPECT_EQ(VectorEdit(Form, "EDx")->text(), C.Results[0]);
    EXPECT_EQ(VectorEdit(Form, "EDy")->text(), C.Results[1]);
    EXPECT_EQ(VectorEdit(Form, "EDz")->text(), C.Results[2]);
  }
  EXPECT_FLOAT_EQ(Form->Z(), 1) << "the typed texts are stored as the buttons set them";
  Form->hide();
}

TEST_F(TVectorEditorTest, OkReturnsTheValuesAndModifiedSaysWhetherAValueButtonWasPressed)
{
  Single X = 1, Y = 2.5f, Z = 0.1f;
  // The texts start as the shortest form of each value.
  EXPECT_TRUE(VectorExecute(Form, X, Y, Z, [&] {
    EXPECT_EQ(VectorEdit(Form, "EDz")->text(), "0.1");
  }));
  EXPECT_FALSE(Form->Modified());
  EXPECT_EQ(Z, 0.1f);

  EXPECT_TRUE(VectorExecute(Form, X, Y, Z, [&] { VectorEdit(Form, "EDx")->setText("4,25"); }));
  EXPECT_EQ(X, 4.25f);
  EXPECT_FALSE(Form->Modified()) << "typing alone does not count";

  X = 1, Y = 0, Z = 0;
  EXPECT_TRUE(VectorExecute(Form, X, Y, Z, [&] { FindControl<QPushButton>(Form, "PlusX")->click(); }));
  EXPECT_TRUE(Form->Modified()) << "a value button counts even when nothing changed";

  // A text that is no number disables OK and keeps the last value; Cancel leaves everything.
  EXPECT_FALSE(VectorExecute(Form, X, Y, Z, [&] {
    // The 7 is taken at once and the word after it is not, so Y() stays 7. This run must end with
    // BBcancel: click() does nothing on a disabled button, and Execute would not return.
    VectorEdit(Form, "EDy")->setText("7");
    VectorEdit(Form, "EDy")->setText("seven");
    EXPECT_FALSE(FindControl<QPushButton>(Form, "BBok")->isEnabled());
    EXPECT_EQ(Form->Y(), 7.0f);
  }, "BBcancel"));
  EXPECT_EQ(Y, 0.0f);
}

TEST(TRTrackBarEdit, TheEditFollowsTheBarAndEndsOnTheClampedPosition)
{
  TRTrackBarEdit Frame;
  Frame.SetRange(0, 128, 16);
  int Changes = 0;
  Frame.OnChange = [&](TRTrackBarEdit*) { ++Changes; };
  Frame.SetPosition(40);
  EXPECT_EQ(Frame.Edit()->text(), "40");
  EXPECT_EQ(Changes, 1);
  Frame.Edit()->setText("300");
  EXPECT_EQ(Frame.GetPosition(), 128);
  EXPECT_EQ(Frame.Edit()->text(), "300") << "what was typed stays until the edit is left";
  // setText does not emit editingFinished, so the test emits it in place of leaving the edit.
  emit Frame.Edit()->editingFinished();
  EXPECT_EQ(Frame.Edit()->text(), "128");
  Frame.Edit()->setText("abc");
  EXPECT_EQ(Frame.GetPosition(), 128);
  Frame.TrackBar()->setValue(12);
  EXPECT_EQ(Frame.Edit()->text(), "12");
  // One change for each move of the position: to 40, to 128 by the text 300, and to 12. Rewriting
  // the text to 128 and entering abc move nothing.
  EXPECT_EQ(Changes, 3);
}
