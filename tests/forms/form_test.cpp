/*
 * Tests how a form's modal loop, its close query and its error reporting work together. ShowModal
 * blocks until the form closes, so the steps that act on a modal form are queued beforehand and
 * run inside its loop. The close query can refuse each attempt to leave, whichever way it was
 * made. Exceptions from slots and event handlers must end in an error box and the log without
 * stopping event delivery.
 */
#include "forms/form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "forms/application.h"
#include "forms_test_support.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/exceptions.h"

namespace {

// A form whose close query answers from a list (then consents) and counts the questions.
class TQueryForm : public TForm
{
public:
  std::vector<bool> Answers;
  int Asked = 0;

protected:
  void FormCloseQuery(bool& ACanClose) override
  {
    ++Asked;
    // Each question uses up one answer. With the list empty ACanClose keeps the value it came in
    // with.
    if (!Answers.empty()) {
      ACanClose = Answers.front();
      Answers.erase(Answers.begin());
    }
  }
};

// Counts user events; the first one raises.
class TRaisingReceiver : public QObject
{
public:
  int Handled = 0;
  bool event(QEvent* AEvent) override
  {
    if (AEvent->type() != QEvent::User)
      return QObject::event(AEvent);
    // The count rises before the throw, so the failed event is counted too: 0 becomes 1 and
    // raises, 1 becomes 2 and returns true.
    if (Handled++ == 0)
      throw Exception("the first event fails");
    return true;
  }
};

// Runs AStep on the form once its modal loop is running.
void FormTestWhenModal(TForm& AForm, std::function<void()> AStep)
{
  // A zero timer fires only once an event loop runs, which here is the one inside ShowModal. The
  // form is the timer's context, so the step is dropped if the form is destroyed first.
  QTimer::singleShot(0, &AForm, std::move(AStep));
}

} // namespace

TEST(TForm, AModalResultEndsShowModalWithThatResult)
{
  TForm Form;
  FormTestWhenModal(Form, [&] { Form.SetModalResult(mrOk); });
  EXPECT_EQ(Form.ShowModal(), mrOk);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_FALSE(Form.Modal());
}

TEST(TForm, TheCloseQueryVetoesClosingUntilItConsentsAndClosingGivesCancel)
{
  TQueryForm Form;
  // Two refusals cover Close() and Escape; the third attempt finds the list empty and is let
  // through, which makes Asked 3.
  Form.Answers = {false, false};
  FormTestWhenModal(Form, [&] {
    EXPECT_FALSE(Form.Close());                          // vetoed
    QTest::keyClick(&Form, Qt::Key_Escape);              // vetoed too: Escape asks the same query
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.ModalResult(), mrNone);
    Form.close();                                        // the window's close: consents now
  });
  EXPECT_EQ(Form.ShowModal(), mrCancel);
  EXPECT_EQ(Form.Asked, 3);
}

TEST(TForm, AVetoedModalResultIsResetAndTheFormStays)
{
  TQueryForm Form;
  Form.Answers = {false};
  FormTestWhenModal(Form, [&] {
    Form.SetModalResult(mrOk);
    // The reset has happened by the time SetModalResult returns, so no stale mrOk can end the loop
    // later.
    EXPECT_EQ(Form.ModalResult(), mrNone);
    EXPECT_TRUE(Form.isVisible());
    // The only refusal is used up, so this result is accepted and ends the loop.
    Form.SetModalResult(mrYes);
  });
  EXPECT_EQ(Form.ShowModal(), mrYes);
}

TEST(TForm, ARaisingSlotIsReportedAndTheLoopGoesOn)
{
  TScriptedDialogs Dialogs;
  std::vector<String> Logged;
  const TDebugLogSink Previous = SetDebugLogSink([&](TDebugLogKind AKind, const String& AText) {
    if (AKind == dlkError)
      Logged.push_back(AText);
  });
  TForm Form;
  // The form is the button's parent and deletes it.
  auto* Button = new QPushButton("Go", &Form);
  Button->setObjectName("ButtonGo");
  int Clicks = 0;
  // Guarded wraps the slot so that the exception is reported there and does not travel through
  // Qt's signal code.
  QObject::connect(Button, &QPushButton::clicked, &Form, TForm::Guarded([&] {
    if (++Clicks == 1)
      throw Exception("ButtonGoClick: no target");
  }));
  Form.show();
  QPushButton* Found = FindControl<QPushButton>(&Form, "ButtonGo");
  ASSERT_EQ(Found, Button);
  QTest::mouseClick(Found, Qt::LeftButton);
  QTest::mouseClick(Found, Qt::LeftButton);
  EXPECT_EQ(Clicks, 2);

  // An exception that leaves an event handler unguarded is reported by the application, and the
  // events after it are still delivered.
  TRaisingReceiver Receiver;
  QCoreApplication::postEvent(&Receiver, new QEvent(QEvent::User));
  // Both events are queued before any is delivered, so the second one shows that delivery outlived
  // the first one's exception. Qt owns posted events and deletes them.
  QCoreApplication::postEvent(&Receiver, new QEvent(QEvent::User));
  Application().ProcessMessages();
  EXPECT_EQ(Receiver.Handled, 2);

  // The sink refers to the local Logged and must not outlive it.
  SetDebugLogSink(Previous);
  const std::vector<TScriptedDialogService::TCall> Boxes = Dialogs->CallsOf(TScriptedDialogService::dckMessage);
  // One box comes from the first click and one from the first posted event; the second click and
  // the second event raise nothing.
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Type, mtError);
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<String>{"ButtonGoClick: no target", "the first event fails"}));
  EXPECT_EQ(Logged, (std::vector<String>{"ButtonGoClick: no target", "the first event fails"}));
}
