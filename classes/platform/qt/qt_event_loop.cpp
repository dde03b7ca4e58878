// qt_event_loop.cpp - Qt back end of the event loop.
#include "platform/qt/qt_event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Lives on the main thread and receives the loop's own Qt events.
class TQtEventLoopPrivate : public QObject
{
public:
  explicit TQtEventLoopPrivate(TQtEventLoop& ALoop) : FLoop(ALoop)
  {
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
      FLoop.DispatchPending();
      ArmTimer();
    });
    // Why a filter on the application: it sees every event of the main thread, which is what ends
    // an idle state, whichever dispatcher Qt uses.
    QCoreApplication::instance()->installEventFilter(this);
  }

  ~TQtEventLoopPrivate() override
  {
    if (QCoreApplication* App = QCoreApplication::instance())
      App->removeEventFilter(this);
  }

  // Any thread.
  void Wake()
  {
    if (!FWakePosted.exchange(true))
      QCoreApplication::postEvent(this, new QEvent(WakeEventType()));
  }

  void ArmTimer()
  {
    const Integer Delay = FLoop.NextTimerDelay();
    if (Delay < 0)
      FTimer.stop();
    else
      FTimer.start(Delay);
  }

  // Something happened: the idle event runs once Qt has handled what is pending.
  bool eventFilter(QObject* AObject, QEvent* AEvent) override
  {
    (void)AObject;
    if (AEvent->type() != IdleEventType() && FLoop.OnIdle && !FLoop.Terminated())
      PostIdle();
    return false;
  }

  bool event(QEvent* AEvent) override
  {
    if (AEvent->type() == WakeEventType()) {
      FWakePosted = false;
      // Inside ProcessMessages the loop's own work follows Qt's events anyway.
      if (FNativeDepth == 0) {
        FLoop.DispatchPending();
        ArmTimer();
      }
      ExitWhenTerminated();
      return true;
    }
    if (AEvent->type() == IdleEventType()) {
      FIdlePosted = false;
      // Why the check: the idle event only runs when Qt found nothing else to do.
      if (!FLoop.Terminated() && !FLoop.RunIdle())
        PostIdle();
      return true;
    }
    return QObject::event(AEvent);
  }

  void PostIdle()
  {
    if (!FIdlePosted) {
      FIdlePosted = true;
      QCoreApplication::postEvent(this, new QEvent(IdleEventType()), Qt::LowEventPriority);
    }
  }

  QEventLoop* FRunLoop = nullptr;               // the loop of Run, while it runs
  Integer FNativeDepth = 0;                     // nesting of DispatchNativeEvents

private:
  static QEvent::Type WakeEventType()
  {
    static const QEvent::Type Type = QEvent::Type(QEvent::registerEventType());
    return Type;
  }
  static QEvent::Type IdleEventType()
  {
    static const QEvent::Type Type = QEvent::Type(QEvent::registerEventType());
    return Type;
  }

  void ExitWhenTerminated()
  {
    if (!FLoop.Terminated())
      return;
    if (FRunLoop)
      FRunLoop->exit(0);
    else
      QCoreApplication::exit(0);
  }

  TQtEventLoop& FLoop;
  QTimer FTimer;
  std::atomic<bool> FWakePosted{false};
  bool FIdlePosted = false;
};

TQtEventLoop::TQtEventLoop()
{
  if (!QCoreApplication::instance())
    throw EEventLoop("The Qt event loop needs the application object first");
  FPrivate = std::make_unique<TQtEventLoopPrivate>(*this);
  AttachWakeHook();
}

TQtEventLoop::~TQtEventLoop()
{
  DetachWakeHook();
  // Events posted to the object go with it.
  FPrivate.reset();
}

bool TQtEventLoop::DispatchNativeEvents()
{
  ++FPrivate->FNativeDepth;
  try {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } catch (...) {
    --FPrivate->FNativeDepth;
    throw;
  }
  --FPrivate->FNativeDepth;
  return false;
}

void TQtEventLoop::WaitForEvents(Integer ATimeoutMs)
{
  (void)ATimeoutMs;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TQtEventLoop::WakeUp()
{
  FPrivate->Wake();
}

void TQtEventLoop::TimersChanged()
{
  FPrivate->ArmTimer();
}

void TQtEventLoop::QuitRequested()
{
  FPrivate->Wake();
}

void TQtEventLoop::HandleMessage()
{
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TQtEventLoop::Run()
{
  if (Terminated())
    return;
  WakeUp();   // so that an idle event set before Run starts
  QEventLoop Loop;
  FPrivate->FRunLoop = &Loop;
  Loop.exec();
  FPrivate->FRunLoop = nullptr;
}
