/*
 * Hides a tool window when it loses an activation it has had: changeEvent records the activation
 * in FActivated, and hideEvent clears it for the next showing.
 */
#include "editor/shell/drop_down_form.h"

#include <QEvent>

TXDropDownForm::TXDropDownForm(QWidget* AParent) : TForm(AParent)
{
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
}

void TXDropDownForm::ShowDropDown()
{
  show();
  raise();
  activateWindow();
}

void TXDropDownForm::changeEvent(QEvent* AEvent)
{
  TForm::changeEvent(AEvent);
  if (AEvent->type() != QEvent::ActivationChange)
    return;
  // A loss before the first activation is ignored, or the window could vanish while it is opening.
  if (isActiveWindow())
    FActivated = true;
  else if (FActivated && isVisible())
    hide();
}

void TXDropDownForm::hideEvent(QHideEvent* AEvent)
{
  FActivated = false;
  TForm::hideEvent(AEvent);
}
