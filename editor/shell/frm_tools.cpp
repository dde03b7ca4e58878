/*
 * Moves values between controls and plain types, with text as the common form. Each reader of a
 * number gets the control's text from GetControlText and parses it; each number or Boolean writer
 * turns its value into text and hands it to SetControlText. These two pick the control's kind by a
 * chain of qobject_cast, so a new kind of control is added there, at a place in the chain that no
 * base class takes first. No state is kept between calls.
 */
#include "editor/shell/frm_tools.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include "forms/convert.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The text a check box takes: "True"/"False" in any case, or a number. False when it is neither.
bool FrmToolsTextToBool(const String& AText, bool& AValue)
{
  // The words are tried before the number: "false" gives false, "2.5" gives true, "0" gives false.
  // For other text the result is false and AValue stays as the caller set it.
  if (SameText(AText, "True") || SameText(AText, "False")) {
    AValue = SameText(AText, "True");
    return true;
  }
  Double Number = 0;
  if (!TryStrToFloat(AText, Number))
    return false;
  AValue = Number != 0;
  return true;
}

}  // namespace

String TXFrmTools::GetControlText(const QWidget* AControl, const String& ADefault)
{
  // A QCheckBox is a QAbstractButton too, so it must be asked for before the button branch, which
  // would return its caption. A null control fails every cast and ends at ADefault.
  if (const auto* Check = qobject_cast<const QCheckBox*>(AControl))
    return Check->isChecked() ? "True" : "False";
  if (const auto* Edit = qobject_cast<const QLineEdit*>(AControl))
    return QStringToAnsi(Edit->text());
  if (const auto* Spin = qobject_cast<const QAbstractSpinBox*>(AControl))
    return QStringToAnsi(Spin->text());
  if (const auto* Button = qobject_cast<const QAbstractButton*>(AControl))
    return QStringToAnsi(Button->text());
  if (const auto* Label = qobject_cast<const QLabel*>(AControl))
    return QStringToAnsi(Label->text());
  return ADefault;
}

Integer TXFrmTools::GetEditInt(const QWidget* AEdit, Integer ADefault)
{
  Integer Value = 0;
  // "*" is no number, so a null control or one without readable text falls through to ADefault the
  // same way as badly typed text.
  return TryStrToInt(Trim(GetControlText(AEdit, "*")), Value) ? Value : ADefault;
}

Double TXFrmTools::GetControlFloat(const QWidget* AControl, Double ADefault)
{
  Double Value = 0;
  return TryParseNumberText(AnsiToQString(GetControlText(AControl, "*")), Value) ? Value : ADefault;
}

Single TXFrmTools::GetEditFloat(const QWidget* AEdit, Single ADefault)
{
  return Single(GetControlFloat(AEdit, ADefault));
}

void TXFrmTools::SetControlText(QWidget* AControl, const String& AText)
{
  if (!AControl)
    return;
  // This holds back the signals of AControl itself, not those of its child widgets, such as the
  // line edit inside a spin box.
  const QSignalBlocker Blocker(AControl);
  const QString Text = AnsiToQString(AText);
  if (auto* Check = qobject_cast<QCheckBox*>(AControl)) {
    bool Value = false;
    // Why: a text that is no Boolean or number leaves the box; a conversion error would abort the window's fill.
    if (FrmToolsTextToBool(Trim(AText), Value))
      Check->setChecked(Value);
  } else if (auto* Edit = qobject_cast<QLineEdit*>(AControl)) {
    Edit->setText(Text);
  } else if (auto* Spin = qobject_cast<QSpinBox*>(AControl)) {
    Integer Value = 0;
    // QSpinBox cuts the value into its range: with a range of 0 to 10, "25" shows 10.
    if (TryStrToInt(Trim(AText), Value))
      Spin->setValue(Value);
  } else if (auto* DoubleSpin = qobject_cast<QDoubleSpinBox*>(AControl)) {
    Double Value = 0;
    if (TryParseNumberText(Text, Value))
      DoubleSpin->setValue(Value);
  } else if (auto* Slider = qobject_cast<QAbstractSlider*>(AControl)) {
    Integer Value = 0;
    if (TryStrToInt(Trim(AText), Value))
      Slider->setValue(Value);
  } else if (auto* Combo = qobject_cast<QComboBox*>(AControl)) {
    Integer Index = 0;
    if (TryStrToInt(Trim(AText), Index))
      Combo->setCurrentIndex(Index);
  } else if (auto* Memo = qobject_cast<QPlainTextEdit*>(AControl)) {
    Memo->setPlainText(Text);
  } else if (auto* Button = qobject_cast<QAbstractButton*>(AControl)) {
    Button->setText(Text);
  } else if (auto* Label = qobject_cast<QLabel*>(AControl)) {
    Label->setText(Text);
  }
}

void TXFrmTools::SetControlInt(QWidget* AControl, Integer AValue)
{
  SetControlText(AControl, IntToStr(AValue));
}

void TXFrmTools::SetControlBool(QWidget* AControl, bool AValue)
{
  SetControlText(AControl, AValue ? "True" : "False");
}

void TXFrmTools::SetEditFloat(QWidget* AEdit, const String& AFormat, Single AValue)
{
  SetControlFloat(AEdit, AFormat, AValue);
}

void TXFrmTools::SetControlFloat(QWidget* AControl, const String& AFormat, Double AValue)
{
  // The format decides how much survives a later read: with "%0.4f" the value 0.123456 is shown,
  // and read back, as 0.1235.
  SetControlText(AControl, Format(AFormat, AValue));
}

void TXFrmTools::SetControlsColorByTag(QWidget* AForm, const QColor& AColor, Integer ATag)
{
  if (!AForm)
    return;
  for (QWidget* Control : AForm->findChildren<QWidget*>()) {
    if (!qobject_cast<QLineEdit*>(Control) && !qobject_cast<QComboBox*>(Control) &&
        !qobject_cast<QAbstractSpinBox*>(Control))
      continue;
    // A spin box's and an editable combo box's own line edits are coloured with their control.
    if (qobject_cast<QLineEdit*>(Control) &&
        (qobject_cast<QAbstractSpinBox*>(Control->parentWidget()) || qobject_cast<QComboBox*>(Control->parentWidget())))
      continue;
    // A control without the property reads as 0, so ATag 0 also colours the untagged controls.
    if (ATag != -1 && Control->property("tag").toInt() != ATag)
      continue;
    // The control's own palette is copied and only the Base role replaced, so its other colours
    // stay.
    QPalette Palette = Control->palette();
    Palette.setColor(QPalette::Base, AColor);
    Control->setPalette(Palette);
  }
}
