// frm_tools.h - TXFrmTools, the helpers with which editor windows move values between their
// controls and the edited objects. Reading takes "." and "," alike whatever the locale and falls
// back to a default for anything that is not a number; writing sets a control's value with its
// signals blocked, so a window fills itself from its object without writing the values straight
// back. The controls: QLineEdit (edit), QSpinBox and QDoubleSpinBox (spin edit), QAbstractSlider
// (track bar, written only), QCheckBox,
// QComboBox, QPlainTextEdit (memo), QAbstractButton (buttons), QLabel; any other widget keeps the
// default or is left alone. Main thread only.
#pragma once

#include "rtl/types.h"

class QColor;
class QWidget;

class TXFrmTools
{
public:
  TXFrmTools() = delete;

  // ADefault; the text of an edit, spin edit, button or label instead; "True" or "False" for a
  // check box.
  static String GetControlText(const QWidget* AControl, const String& ADefault);
  static Integer GetEditInt(const QWidget* AEdit, Integer ADefault);
  static Double GetControlFloat(const QWidget* AControl, Double ADefault);
  static Single GetEditFloat(const QWidget* AEdit, Single ADefault);

  // Edit, spin edit: the text; check box: checked from "True"/"False" or a number (not 0 is true),
  // other text leaves it; combo box: the item index from a whole number (other text keeps the
  // current item); memo: its lines; button or label: the caption. Signals stay blocked meanwhile.
  static void SetControlText(QWidget* AControl, const String& AText);
  static void SetEditInt(QWidget* AEdit, Integer AValue) { SetControlInt(AEdit, AValue); }
  static void SetControlInt(QWidget* AControl, Integer AValue);
  static void SetEditBool(QWidget* ACheckBox, bool AValue) { SetControlBool(ACheckBox, AValue); }
  static void SetControlBool(QWidget* AControl, bool AValue);
  // AFormat: a printf format such as "%0.4f".
  static void SetEditFloat(QWidget* AEdit, const String& AFormat, Single AValue);
  static void SetControlFloat(QWidget* AControl, const String& AFormat, Double AValue);
  // Every edit, combo box and spin edit below AForm whose "tag" property equals ATag (every one for
  // -1) gets AColor as its base colour.
  static void SetControlsColorByTag(QWidget* AForm, const QColor& AColor, Integer ATag);
};
