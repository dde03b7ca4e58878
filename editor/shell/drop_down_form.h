// drop_down_form.h - TXDropDownForm, a tool window that behaves like the drop-down editor of what
// it was opened from: shown without blocking, it hides itself once it has been the active window
// and another window takes the activation. Main thread only.
#pragma once

#include "forms/form.h"

class TXDropDownForm : public TForm
{
public:
  explicit TXDropDownForm(QWidget* AParent = nullptr);

  // Shows the window beside its opener and raises it.
  void ShowDropDown();

protected:
  void changeEvent(QEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;

private:
  bool FActivated = false;                   // active since it was last shown
};
