/*
 * Keeps the number only as the edit's text and parses it anew on each read, so reading never
 * alters what was typed.
 */
#include "forms/number_edit.h"

#include "forms/convert.h"

TNumberEdit::TNumberEdit(QWidget* AParent) : QLineEdit(AParent)
{
}

double TNumberEdit::Value(double ADefault) const
{
  double V = 0;
  return TryParseNumberText(text(), V) ? V : ADefault;
}

bool TNumberEdit::HasNumber() const
{
  double V = 0;
  return TryParseNumberText(text(), V);
}

void TNumberEdit::SetValue(double AValue)
{
  setText(NumberToText(AValue));
}
