/*
 * Runs a form modally until a result ends the run, and lets a close query veto the end.
 * SetModalResult, Close and closeEvent each ask CloseQuery first and end a modal run through
 * FinishModal, which calls done() and so lets exec() in ShowModal return. FInModal tells whether a
 * run is on, FFinished that it has ended, and FClosing lets close events through unasked. Windows
 * lent to the form hang under it until the run or the form ends.
 */
#include "forms/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <utility>

#include "qvrbase/core/debug_log.h"

TForm::TForm(QWidget* AParent) : QDialog(AParent)
{
}

TForm::~TForm()
{
  // Before the widget frees its children: the lent windows belong to others.
  ReturnModalChildren();
}

void TForm::SetModalResult(TModalResult AResult)
{
  // Stored before the query, so FormCloseQuery can read the result it is asked about.
  FModalResult = AResult;
  if (AResult == mrNone || !FInModal || FFinished)
    return;
  if (CloseQuery())
    FinishModal();
  else
    FModalResult = mrNone;
}

void TForm::CentreOnScreen()
{
  QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!Screen)
    return;
  const QRect Area = Screen->availableGeometry();
  const QSize Size = frameGeometry().size();
  // Area's origin counts too: a 400 by 300 frame in a 1920 by 1040 area at (0, 40) goes to (760,
  // 410).
  move(Area.x() + (Area.width() - Size.width()) / 2, Area.y() + (Area.height() - Size.height()) / 2);
}

namespace {

std::function<void(TForm&)>& FormModalRefusal()
{
  static std::function<void(TForm&)> Refusal;
  return Refusal;
}

}  // namespace

void TForm::SetModalRefusal(std::function<void(TForm& AForm)> ARefusal)
{
  FormModalRefusal() = std::move(ARefusal);
}

TModalResult TForm::ShowModal()
{
  // Works on a copy, so the refusal may call SetModalRefusal itself while it runs.
  if (const std::function<void(TForm&)> Refusal = FormModalRefusal()) {
    Refusal(*this);
    FModalResult = mrCancel;
    return FModalResult;
  }
  FModalResult = mrNone;
  FFinished = false;
  FInModal = true;
  exec();
  FInModal = false;
  ReturnModalChildren();
  return FModalResult;
}

TForm* TForm::ActiveModalForm()
{
  return dynamic_cast<TForm*>(QApplication::activeModalWidget());
}

void TForm::LendModalChild(QWidget& AWindow)
{
  // A window with a parent is left alone, because the return always makes a window parentless.
  if (&AWindow == this || AWindow.isAncestorOf(this) || AWindow.parentWidget())
    return;
  AWindow.setParent(this, AWindow.windowFlags() | Qt::Window);
  FLent.emplace_back(&AWindow);
}

void TForm::ReturnModalChildren()
{
  // The pointer is null when a lent window was deleted meanwhile; one that got another parent
  // since is not touched.
  for (const QPointer<QWidget>& W : FLent)
    if (W && W->parentWidget() == this) {
      // Read first, because setParent() hides the widget.
      const bool Shown = W->isVisible();
      W->setParent(nullptr, W->windowFlags() | Qt::Window);
      if (Shown)
        W->show();
    }
  FLent.clear();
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

void TForm::ClickInTurn(const std::vector<String>& AButtons, int AIntervalMs)
{
  QPointer<TForm> Self(this);
  for (size_t I = 0; I < AButtons.size(); ++I) {
    const String Name = AButtons[I];
    // Clicks fall at 300, 600, 900 ms by default; with the form as context, its destruction drops
    // those still pending.
    QTimer::singleShot(AIntervalMs * int(I + 1), this, [Self, Name] {
      auto* Button = Self ? qobject_cast<QAbstractButton*>(Self->FindChildControl(QString::fromStdString(Name))) : nullptr;
      if (Button)
        Button->click();
      else
        DebugErrorLog("No button " + Name + " to click on the form");
    });
  }
}

void TForm::ClickAsTestAsks()
{
  const char* Text = std::getenv("TERVANE_DIALOG_CLICKS");
  if (!Text)
    return;
  std::vector<String> Names;
  String Word;
  for (const char* C = Text; ; ++C) {
    // The terminator counts as a separator, so the last word is kept: "Ok, Cancel" gives "Ok" and
    // "Cancel", and the empty word between comma and blank is skipped.
    if (*C == ' ' || *C == ',' || *C == '\0') {
      if (!Word.empty())
        Names.push_back(Word);
      Word.clear();
      if (*C == '\0')
        break;
    } else {
      Word += *C;
    }
  }
  ClickInTurn(Names);
}

void TForm::FinishModal()
{
  if (FFinished)
    return;
  // Set before done(), so that a result set or a close event during it cannot end the run twice.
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

// Does not call QDialog::reject(), which would close the form without the query.
void TForm::reject()
{
  Close();
}
