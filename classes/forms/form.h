// form.h - the base of every form: a modal result that ends ShowModal, a close query that can veto
// closing (the window's close button, Escape, Close), and handlers guarded so that an exception is
// logged and shown while the form goes on. Controls are Qt widgets named by setObjectName after
// the names the forms give them. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

#include "forms/application.h"
#include "forms/dialogs.h"

// Made before a form's widget: the application object must exist before any widget, and a form
// may be the first Qt object a program makes.
struct TFormApplicationFirst
{
  TFormApplicationFirst() { Application(); }
};

class TForm : private TFormApplicationFirst, public QDialog
{
public:
  explicit TForm(QWidget* AParent = nullptr);
  ~TForm() override;

  TModalResult ModalResult() const { return FModalResult; }
  // A non-zero result closes a form shown by ShowModal (after the close query; a veto resets the
  // result to mrNone). Outside ShowModal the result is only kept.
  void SetModalResult(TModalResult AResult);
  // Shows the form modally until a modal result is set or it is closed (mrCancel). Starts from mrNone.
  // While a refusal is set, the form is not shown: the refusal hears of it and the answer is mrCancel.
  TModalResult ShowModal();
  // A run that no person answers (a tool's scripted window run) sets one, so that a modal form its
  // steps do not answer ends the run instead of waiting for ever; nullptr: forms run modally again.
  static void SetModalRefusal(std::function<void(TForm& AForm)> ARefusal);
  bool Modal() const { return FInModal; }
  // Moves the form to the middle of its screen's free area (the primary screen before it is shown).
  void CentreOnScreen();
  // A window shown beside this one while it runs modally: it becomes this form's child window
  // until the modal run ends (only a modal window's children take input), then stands alone again,
  // shown as it was. The window must not be this form's own or one of its ancestors.
  void LendModalChild(QWidget& AWindow);
  // The modal form running now (the innermost); nullptr when none.
  static TForm* ActiveModalForm();
  // Asks the close query; on consent hides the form (mrCancel when modal and no result is set).
  // True when the form closed.
  bool Close();
  // Runs the close query (guarded: an exception counts as a veto).
  bool CloseQuery();

  // The control named AName among the form's descendants (the first found), nullptr when none.
  QWidget* FindChildControl(const QString& AName) const;
  // An answer given from outside, for program tests: the buttons named by AButtons are clicked one
  // after another, AIntervalMs apart from this call on (ShowModal's loop runs the clicks); a name
  // without a button is logged and passed over.
  void ClickInTurn(const std::vector<String>& AButtons, int AIntervalMs = 300);
  // ClickInTurn with the button names a program test puts into TERVANE_DIALOG_CLICKS (separated by
  // blanks or commas); nothing when it is not set.
  void ClickAsTestAsks();

  // A handler for connect(): runs AHandler through GuardedCall.
  template <class F>
  static auto Guarded(F AHandler)
  {
    return [AHandler](auto&&...) { GuardedCall(AHandler); };
  }

protected:
  // Clear ACanClose to keep the form open.
  virtual void FormCloseQuery(bool& ACanClose) { (void)ACanClose; }

  void closeEvent(QCloseEvent* AEvent) override;
  void reject() override;             // Escape: a close through the query

private:
  // Ends the modal run with FModalResult, once.
  void FinishModal();

  // Gives the lent windows back as windows of their own.
  void ReturnModalChildren();

  std::vector<QPointer<QWidget>> FLent;
  TModalResult FModalResult = mrNone;
  bool FInModal = false;
  bool FFinished = false;       // the modal run was ended
  bool FClosing = false;        // done() is closing the window: its close event passes
};
