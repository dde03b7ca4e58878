#include "forms/application.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QScreen>

#include <clocale>
#include <vector>

#include "forms/convert.h"
#include "forms/dialogs.h"
#include "platform/event_loop.h"
#include "platform/program.h"
#include "platform/qt/qt_event_loop.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/codepage.h"

// The application object: an exception that escapes an event handler is reported and the event
// counts as unhandled, so the loop goes on.
class TQtApplication : public QApplication
{
public:
  TQtApplication(int& AArgc, char** AArgv) : QApplication(AArgc, AArgv) {}

  bool notify(QObject* AReceiver, QEvent* AEvent) override
  {
    try {
      return QApplication::notify(AReceiver, AEvent);
    } catch (...) {
      if (TApplication::Exists())
        TApplication::Instance().HandleException(std::current_exception());
      return false;
    }
  }
};

namespace {

// Not a unique_ptr: Qt must not be freed by static destructors (see Shutdown).
TApplication*& ApplicationInstance()
{
  static TApplication* Instance = nullptr;
  return Instance;
}

// QApplication keeps references to its argument count and vector for its whole life.
struct TApplicationArguments
{
  int Argc = 0;
  std::vector<String> Texts;
  std::vector<char*> Argv;
};

TApplicationArguments& ApplicationArguments()
{
  static TApplicationArguments Arguments;
  if (Arguments.Texts.empty()) {
    for (Integer I = 0; I <= ParamCount(); ++I)
      Arguments.Texts.push_back(I == 0 && ParamStr(0).empty() ? String("tervane") : ParamStr(I));
    for (String& S : Arguments.Texts)
      Arguments.Argv.push_back(S.data());
    Arguments.Argv.push_back(nullptr);
    Arguments.Argc = int(Arguments.Texts.size());
  }
  return Arguments;
}

void FillApplicationUIHooks()
{
  TPlatformUIHooks& Hooks = PlatformUIHooks();
  Hooks.ShowInformation = [](const String& AText) { ShowMessage(AnsiToWide(AText)); };
  Hooks.InputText = [](const String& ACaption, const String& APrompt, String& AText) {
    WideString Value = AnsiToWide(AText);
    if (!Dialogs().InputQuery(AnsiToWide(ACaption), AnsiToWide(APrompt), Value))
      return false;
    AText = WideToAnsi(Value);
    return true;
  };
  Hooks.FileDialog = [](TPlatformUIHooks::TFileDialogKind AKind, String& AFileName, const String& ATitle) {
    return Dialogs().FileDialog(AKind, AnsiToWide(ATitle), AFileName);
  };
  Hooks.SetCursorPosition = [](Integer AX, Integer AY) { QCursor::setPos(AX, AY); };
  Hooks.GetCursorPosition = [](Integer& AX, Integer& AY) {
    const QPoint P = QCursor::pos();
    AX = P.x();
    AY = P.y();
  };
  Hooks.ScreenColorDepth = [] {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    return Screen ? Integer(Screen->depth()) : Integer(32);
  };
}

} // namespace

TApplication::TApplication()
{
  FApplication = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!FApplication) {
    TApplicationArguments& A = ApplicationArguments();
    FOwnedApplication = std::make_unique<TQtApplication>(A.Argc, A.Argv.data());
    FApplication = FOwnedApplication.get();
  }
  // Qt took the process locale from the environment; numbers in files and text use ".".
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  // The forms ask for the fonts of the system they were drawn on.
  QFont::insertSubstitution("Tahoma", "DejaVu Sans");
  QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
  FTitle = AnsiToWide(ProgramKindName(ProgramKind()));
  FillApplicationUIHooks();
}

TApplication::~TApplication()
{
  PlatformUIHooks() = TPlatformUIHooks();
}

TApplication& TApplication::Instance()
{
  TApplication*& Instance = ApplicationInstance();
  if (!Instance)
    Instance = new TApplication();
  return *Instance;
}

void TApplication::Shutdown()
{
  TApplication*& Instance = ApplicationInstance();
  if (!Instance)
    return;
  while (!Instance->FShutdownHooks.empty()) {
    std::function<void()> Hook = std::move(Instance->FShutdownHooks.back());
    Instance->FShutdownHooks.pop_back();
    Hook();
  }
  SetDialogService(nullptr);
  delete Instance;
  Instance = nullptr;
}

void TApplication::AddShutdownHook(std::function<void()> AHook)
{
  FShutdownHooks.push_back(std::move(AHook));
}

bool TApplication::Exists()
{
  return ApplicationInstance() != nullptr;
}

QApplication* TApplication::QtApplication() const
{
  return FApplication;
}

void TApplication::ProcessMessages()
{
  QCoreApplication::processEvents();
  TEventLoop* Loop = TEventLoop::Main();
  if (Loop && !dynamic_cast<TQtEventLoop*>(Loop))
    Loop->ProcessMessages();
}

void ProcessQtEvents()
{
  if (TApplication::Exists())
    QCoreApplication::processEvents();
}

void TApplication::SetTitle(const WideString& ATitle)
{
  FTitle = ATitle;
  QCoreApplication::setApplicationName(WideToQString(ATitle));
}

void TApplication::ShowException(const std::exception& AError)
{
  const auto* E = dynamic_cast<const Exception*>(&AError);
  const String Text = E ? E->Message() : String(AError.what());
  try {
    DebugErrorLog(Text);
    MessageDlg(AnsiToWide(Text), mtError, {mbOK});
  } catch (...) {
    // A report must not raise in its turn.
  }
}

void TApplication::HandleException(std::exception_ptr AError)
{
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& E) {
    ShowException(E);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

bool GuardedCall(const std::function<void()>& AHandler)
{
  try {
    AHandler();
    return true;
  } catch (...) {
    Application().HandleException(std::current_exception());
    return false;
  }
}
