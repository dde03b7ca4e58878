/*
 * Keeps the visual mark on edited controls and turns the text of input boxes into checked numbers.
 * SetChangeMark holds the state in a dynamic property of the control itself, which WatchChanges
 * sets from Qt signals and ClearChangeMarks resets for a whole window. TXFieldReader passes each
 * conversion through Text and reports failures through Fail, so FError holds the first one, and
 * Ok() and Check() answer from it.
 */
#include "editor/shell/apply_fields.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStyle>
#include <QVariant>

#include <cmath>

#include "forms/convert.h"
#include "forms/dialogs.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

const char* const cChangedProperty = "changed";

}  // namespace

void SetChangeMark(QWidget* AControl, bool AChanged, const char* AColour)
{
  // A control already in the wanted state keeps its style sheet, so a second mark in another
  // colour does not repaint it.
  if (!AControl || ChangeMarked(AControl) == AChanged)
    return;
  AControl->setProperty(cChangedProperty, AChanged);
  AControl->setStyleSheet(AChanged ? QString("background-color: %1;").arg(AColour) : QString());
}

bool ChangeMarked(const QWidget* AControl)
{
  return AControl && AControl->property(cChangedProperty).toBool();
}

void ClearChangeMarks(QWidget* AParent)
{
  if (!AParent)
    return;
  SetChangeMark(AParent, false);
  for (QWidget* Control : AParent->findChildren<QWidget*>())
    SetChangeMark(Control, false);
}

void WatchChanges(QWidget* AControl, const char* AColour)
{
  // The control is also the connection's context object, so the connection ends with it and the
  // captured pointer stays valid.
  const auto Mark = [AControl, AColour] { SetChangeMark(AControl, true, AColour); };
  if (auto* Edit = qobject_cast<QLineEdit*>(AControl))
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, Mark);
  else if (auto* Combo = qobject_cast<QComboBox*>(AControl))
    QObject::connect(Combo, &QComboBox::currentIndexChanged, Combo, Mark);
  else if (auto* List = qobject_cast<QListWidget*>(AControl))
    QObject::connect(List, &QListWidget::currentRowChanged, List, Mark);
  else if (auto* Spin = qobject_cast<QSpinBox*>(AControl))
    QObject::connect(Spin, &QSpinBox::valueChanged, Spin, Mark);
}

String SingleText(Single AValue)
{
  if (!std::isfinite(AValue))
    return FloatToStr(AValue);
  // Seven digits suffice for 0.3, but 16777216 needs eight: seven give 16777220, which is another
  // single. Nine always tell two singles apart, so that last try needs no reading back.
  for (Integer Digits = 7; Digits < 9; ++Digits) {
    const String Text = FloatToStrF(AValue, ffGeneral, Digits, 0);
    Single Back = 0;
    if (TryStrToFloat(Text, Back) && Back == AValue)
      return Text;
  }
  return FloatToStrF(AValue, ffGeneral, 9, 0);
}

String TXFieldReader::Text(const QWidget* AEdit) const
{
  if (const auto* Edit = qobject_cast<const QLineEdit*>(AEdit))
    return QStringToAnsi(Edit->text());
  if (const auto* Spin = qobject_cast<const QAbstractSpinBox*>(AEdit))
    return QStringToAnsi(Spin->text());
  return String();
}

void TXFieldReader::Fail(const String& AField, const String& AMessage)
{
  // Later failures leave the first message in place, as FError is never cleared.
  if (FError.empty())
    FError = AField + ": " + AMessage;
  if (FFailure == tfStopAtError)
    throw EConvertError(FError);
}

Single TXFieldReader::Float(const QWidget* AEdit, const String& AField)
{
  const String T = Text(AEdit);
  double Value = 0;
  // The range is tested after narrowing: 1e39 is a finite double but becomes infinite as a Single.
  if (!TryParseNumberText(AnsiToQString(T), Value) || !std::isfinite(Single(Value))) {
    Fail(AField, "'" + T + "' is not a valid floating point value");
    return 0;
  }
  return Single(Value);
}

Integer TXFieldReader::Int(const QWidget* AEdit, const String& AField)
{
  const String T = Text(AEdit);
  Integer Value = 0;
  if (!TryStrToInt(Trim(T), Value)) {
    Fail(AField, "'" + T + "' is not a valid integer value");
    return 0;
  }
  return Value;
}

Int64 TXFieldReader::Int64Value(const QWidget* AEdit, const String& AField)
{
  const String T = Text(AEdit);
  Int64 Value = 0;
  if (!TryStrToInt64(Trim(T), Value)) {
    Fail(AField, "'" + T + "' is not a valid integer value");
    return 0;
  }
  return Value;
}

Integer TXFieldReader::IntIn(const QWidget* AEdit, const String& AField, Integer AMin, Integer AMax)
{
  const bool WasOk = Ok();
  const Integer Value = Int(AEdit, AField);
  // The range is checked only for a value that converted with no earlier error, so results count
  // only while Ok() holds.
  if (WasOk && Ok() && (Value < AMin || Value > AMax)) {
    Fail(AField, Format("%d is outside %d..%d", Value, AMin, AMax));
    return 0;
  }
  return Value;
}

bool TXFieldReader::Check() const
{
  if (Ok())
    return true;
  MessageDlg(AnsiToWide(FError), mtError, TMsgDlgButtons{mbOK});
  return false;
}
