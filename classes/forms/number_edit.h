// number_edit.h - a line edit for a number that reads "1.5" and "1,5" alike in any locale.
#pragma once

#include <QLineEdit>

class TNumberEdit : public QLineEdit
{
public:
  explicit TNumberEdit(QWidget* AParent = nullptr);

  // The number in the text, or ADefault when it holds none.
  double Value(double ADefault = 0) const;
  bool HasNumber() const;
  void SetValue(double AValue);
};
