// TXFrmTools: values between the controls of editor windows and the edited objects.
#include "editor/shell/frm_tools.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

// Checks how TXFrmTools reads numbers and text out of widgets, writes values into them and tints
// them by tag. Each test builds its own widgets, so none depends on another. Reading is checked
// against a default that comes back when the text does not convert, writing against a counter that
// change signals would raise, and tinting against the palette's base colour.
TEST(TXFrmTools, ReadingTakesEitherSeparatorAndFallsBackToTheDefault)
{
  // The test program runs in a German locale, whose separator is ",".
  QLineEdit Edit;
  QWidget Panel;
  QCheckBox Check;
  struct TCase { const char* Text; int Int; double Float; };
  const TCase Cases[] = {
      {"", -1, -1.0}, {"12a", -1, -1.0}, {"12", 12, 12.0}, {" 7 ", 7, 7.0}, {"1,5", -1, 1.5}, {"1.5", -1, 1.5}, {"x", -1, -1.0},
  };
  // "1,5" and "1.5" are no whole numbers, so the integer reader gives the default -1 while both
  // float readers give 1.5. Blanks round " 7 " do no harm, but "12a" falls back entirely instead
  // of yielding 12.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    Edit.setText(QString::fromUtf8(C.Text));
    EXPECT_EQ(TXFrmTools::GetEditInt(&Edit, -1), C.Int);
    EXPECT_DOUBLE_EQ(TXFrmTools::GetControlFloat(&Edit, -1), C.Float);
    EXPECT_FLOAT_EQ(TXFrmTools::GetEditFloat(&Edit, -1), float(C.Float));
  }
  // A plain QWidget holds no value to read, so the default comes back unchanged.
  EXPECT_DOUBLE_EQ(TXFrmTools::GetControlFloat(&Panel, 4.25), 4.25);       // not a listed control
  EXPECT_EQ(TXFrmTools::GetControlText(&Panel, "def"), "def");
  Check.setChecked(true);
  EXPECT_EQ(TXFrmTools::GetControlText(&Check, "def"), "True");
  QSpinBox Spin;
  Spin.setRange(0, 100);
  Spin.setValue(42);
  // The integer reader takes a spin box as well as a line edit.
  EXPECT_EQ(TXFrmTools::GetEditInt(&Spin, -1), 42);
}

TEST(TXFrmTools, WritingFiresNoChangeHandler)
{
  QLineEdit Edit;
  QCheckBox Check;
  QComboBox Combo;
  QPlainTextEdit Memo;
  QSpinBox Spin;
  QLabel Label;
  QPushButton Button;
  for (int I = 0; I < 10; ++I)
    Combo.addItem(QString::number(I));
  // Done before the signals are connected, so filling the box is not counted; starting at 2 makes
  // the later 7 a real change.
  Combo.setCurrentIndex(2);
  int Fired = 0;
  QObject::connect(&Edit, &QLineEdit::textChanged, [&] { ++Fired; });
  QObject::connect(&Check, &QCheckBox::toggled, [&] { ++Fired; });
  // A check box is watched on both signals: toggled follows a change made by code too, clicked
  // only a click.
  QObject::connect(&Check, &QCheckBox::clicked, [&] { ++Fired; });
  QObject::connect(&Combo, &QComboBox::currentIndexChanged, [&] { ++Fired; });
  QObject::connect(&Memo, &QPlainTextEdit::textChanged, [&] { ++Fired; });
  QObject::connect(&Spin, &QSpinBox::valueChanged, [&] { ++Fired; });

  TXFrmTools::SetEditFloat(&Edit, "%0.4f", 1.5f);
  EXPECT_EQ(Edit.text(), "1.5000");
  TXFrmTools::SetControlBool(&Check, true);
  EXPECT_TRUE(Check.isChecked());
  // Text written to a check box is read as a Boolean, and "0" clears it.
  TXFrmTools::SetControlText(&Check, "0");
  EXPECT_FALSE(Check.isChecked());
  TXFrmTools::SetControlText(&Check, "maybe");               // not a Boolean: unchanged
  EXPECT_FALSE(Check.isChecked());
  TXFrmTools::SetControlInt(&Combo, 7);
  EXPECT_EQ(Combo.currentIndex(), 7);
  TXFrmTools::SetControlText(&Combo, "x");                   // keeps the current item
  EXPECT_EQ(Combo.currentIndex(), 7);
  TXFrmTools::SetControlText(&Memo, "one\ntwo");
  EXPECT_EQ(Memo.toPlainText(), "one\ntwo");
  TXFrmTools::SetEditInt(&Spin, 12);
  EXPECT_EQ(Spin.value(), 12);
  TXFrmTools::SetControlText(&Label, "Label");
  TXFrmTools::SetControlFloat(&Button, "%0.1f", 2.75);
  EXPECT_EQ(Label.text(), "Label");
  // 2.75 is exact in binary and lies midway between 2.7 and 2.8; rounding to one decimal gives
  // 2.8.
  EXPECT_EQ(Button.text(), "2.8");
  // One counter serves all the writes above, so a single stray signal from any watched control
  // fails the test.
  EXPECT_EQ(Fired, 0);
}

TEST(TXFrmTools, ColoursByTagReachEditsCombosAndSpinsOnly)
{
  QDialog Form;
  auto* Tagged = new QLineEdit(&Form);
  // The tag is a dynamic Qt property; Other and Spin are left without one.
  Tagged->setProperty("tag", 3);
  auto* Other = new QLineEdit(&Form);
  auto* Combo = new QComboBox(&Form);
  Combo->setProperty("tag", 3);
  auto* Spin = new QSpinBox(&Form);
  auto* Button = new QPushButton(&Form);
  auto* Label = new QLabel(&Form);
  // The button's colour before any tinting is the reference for both the button and the label at
  // the end.
  const QColor Before = Button->palette().color(QPalette::Base);
  TXFrmTools::SetControlsColorByTag(&Form, Qt::yellow, 3);
  EXPECT_EQ(Tagged->palette().color(QPalette::Base), QColor(Qt::yellow));
  EXPECT_EQ(Combo->palette().color(QPalette::Base), QColor(Qt::yellow));
  EXPECT_NE(Other->palette().color(QPalette::Base), QColor(Qt::yellow));
  // Tag -1 matches whatever the tag, so the untagged edit and spin box are coloured too; the
  // button and the label still are not.
  TXFrmTools::SetControlsColorByTag(&Form, Qt::cyan, -1);
  for (QWidget* W : {static_cast<QWidget*>(Tagged), static_cast<QWidget*>(Other), static_cast<QWidget*>(Combo),
                     static_cast<QWidget*>(Spin)})
    EXPECT_EQ(W->palette().color(QPalette::Base), QColor(Qt::cyan));
  EXPECT_EQ(Button->palette().color(QPalette::Base), Before);
  EXPECT_EQ(Label->palette().color(QPalette::Base), Before);
}
