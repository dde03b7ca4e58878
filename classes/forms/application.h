// application.h - the program's one Qt application object and what comes with it: the number
// locale put back to "C" (Qt sets the process locale from the environment), QLocale::c() as the
// default locale, the fonts the forms ask for mapped to installed ones, the platform's UI hooks
// filled with the dialog service, and the report of exceptions that escape a form's handler.
// Made on first use (the engine makes it only when it shows a form). Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "rtl/types.h"

class QApplication;
class TQtApplication;

class TApplication
{
public:
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The application; the first call makes it (QApplication with the program's arguments).
  static TApplication& Instance();
  static bool Exists();
  // Runs the shutdown hooks (newest first) and frees the application. Programs call it before they
  // return from main: Qt cannot be taken down by the destructors of static objects, so without it
  // the application is left to the end of the process.
  static void Shutdown();
  // Frees what lives as long as the application (forms made on first use) when it shuts down.
  void AddShutdownHook(std::function<void()> AHook);

  QApplication* QtApplication() const;
  // Handles pending Qt events, and the messages of a non-Qt event loop when the process runs one.
  void ProcessMessages();
  // The title of message boxes without a caption of their own; the program's name by default.
  const WideString& Title() const { return FTitle; }
  void SetTitle(const WideString& ATitle);

  // Logs the message of AError to the debug log and shows it in an error box. Never throws.
  void ShowException(const std::exception& AError);
  void HandleException(std::exception_ptr AError);

private:
  TApplication();
  std::unique_ptr<QApplication> FOwnedApplication;   // nullptr when a Qt application existed already
  QApplication* FApplication = nullptr;               // not owned when it existed before
  WideString FTitle;
  std::vector<std::function<void()>> FShutdownHooks;
};

inline TApplication& Application() { return TApplication::Instance(); }

// Handles pending Qt events alone: for a program whose loop is not Qt's, from that loop's turn
// (ProcessMessages would run that loop again). Nothing before the application exists.
void ProcessQtEvents();

// Runs AHandler and reports an exception escaping it (TApplication::ShowException); the caller goes
// on. True when AHandler returned normally.
bool GuardedCall(const std::function<void()>& AHandler);
