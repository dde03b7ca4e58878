/*
 * Makes spin boxes, check boxes and line edits that carry object names, and moves numbers between
 * floats and edit text. Reading goes through EnvEditFloat, which EnvEditFloatDef wraps with a
 * fallback. Captions and saving take the file name from the caller, so nothing is stored here
 * between calls.
 */
#include "editor/environment/environment_form_tools.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/shell/frm_tools.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

QLineEdit* EnvLineEdit(QWidget* AParent, const char* AName)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  return Edit;
}

QCheckBox* EnvCheckBox(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  return Box;
}

QSpinBox* EnvUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Integer AMin, Integer AMax, Integer AStep)
{
  auto* UpDown = new QSpinBox(AParent);
  UpDown->setObjectName(AUpDown);
  // The line edit is a child that the spin box makes itself, so it is looked up to be named.
  UpDown->findChild<QLineEdit*>()->setObjectName(AEdit);
  UpDown->setRange(AMin, AMax);
  UpDown->setSingleStep(AStep);
  UpDown->setMaximumWidth(96);
  return UpDown;
}

Integer EnvRound(double AValue)
{
  if (!std::isfinite(AValue))
    return 0;
  constexpr double Low = std::numeric_limits<Integer>::min(), High = std::numeric_limits<Integer>::max();
  // Clamping comes before the cast because converting a double outside Integer's range is
  // undefined. 2.6 gives 3; NaN and the infinities have already returned 0.
  return Integer(std::nearbyint(std::clamp(AValue, Low, High)));
}

// On text that is no number AValue keeps its old value, so callers must test the result.
bool EnvEditFloat(const QLineEdit* AEdit, Single& AValue)
{
  Extended Value = 0;
  if (!TryTextToFloat(Trim(QStringToAnsi(AEdit->text())), Value))
    return false;
  AValue = Single(Value);
  return true;
}

Single EnvEditFloatDef(const QLineEdit* AEdit, Single AFallback)
{
  Single Value = AFallback;
  return EnvEditFloat(AEdit, Value) ? Value : AFallback;
}

void EnvShowFloat(QLineEdit* AEdit, Single AValue)
{
  TXFrmTools::SetControlText(AEdit, SingleToStr(AValue));
}

void EnvShowCaption(QWidget& AWindow, const char* ACaption, const String& AFileName)
{
  AWindow.setWindowTitle(AFileName.empty() ? QString(ACaption) : QString(ACaption) + " - " + AnsiToQString(AFileName));
}

bool EnvSaveFile(const String& AFileName, const std::function<bool()>& AWrite)
{
  const TPersonsFileScope Persons;
  if (AWrite())
    return true;
  MessageDlg(AnsiToWide(AFileName + " cannot be written"), mtError, {mbOK});
  return false;
}
