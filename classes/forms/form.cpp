#include "forms/form.h"

#include <QCloseEvent>

TForm::TForm(QWidget* AParent) : QDialog(AParent)
{
}

TForm::~TForm() = default;

void TForm::SetModalResult(TModalResult AResult)
{
  FModalResult = AResult;
  if (AResult == mrNone || !FInModal || FFinished)
    return;
  if (CloseQuery())
    FinishModal();
  else
    FModalResult = mrNone;
}

TModalResult TForm::ShowModal()
{
  FModalResult = mrNone;
  FFinished = false;
  FInModal = true;
  exec();
  FInModal = false;
  return FModalResult;
}

bool TForm::Close()
{
  if (!CloseQuery())
    return false;
  if (FInModal) {
    if (FModalResult == mrNone)
      FModalResult = mrCancel;
    FinishModal();
  } else {
    FClosing = true;
    hide();
    FClosing = false;
  }
  return true;
}

bool TForm::CloseQuery()
{
  bool CanClose = true;
  if (!GuardedCall([&] { FormCloseQuery(CanClose); }))
    return false;
  return CanClose;
}

QWidget* TForm::FindChildControl(const QString& AName) const
{
  return findChild<QWidget*>(AName);
}

void TForm::FinishModal()
{
  if (FFinished)
    return;
  FFinished = true;
  FClosing = true;
  QDialog::done(FModalResult);
  FClosing = false;
}

void TForm::closeEvent(QCloseEvent* AEvent)
{
  if (FClosing || (FInModal && FFinished)) {
    AEvent->accept();
    return;
  }
  if (!CloseQuery()) {
    AEvent->ignore();
    return;
  }
  AEvent->accept();
  if (FInModal) {
    if (FModalResult == mrNone)
      FModalResult = mrCancel;
    FinishModal();
  }
}

void TForm::reject()
{
  Close();
}
