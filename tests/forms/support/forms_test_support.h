// forms_test_support.h - what tests of forms share: the scripted dialogs of a test, controls found
// by name, and pictures of forms saved in the test output folder.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <ostream>

#include "forms/dialogs.h"

// GoogleTest shows Qt's strings as text.
inline void PrintTo(const QString& AText, std::ostream* AOut)
{
  *AOut << '"' << AText.toStdString() << '"';
}

// Installs a fresh scripted dialog service for its life; the previous one comes back afterwards.
class TScriptedDialogs
{
public:
  TScriptedDialogs();
  ~TScriptedDialogs();
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  TScriptedDialogService& operator*() const { return *FService; }
  TScriptedDialogService* operator->() const { return FService; }

private:
  TScriptedDialogService* FService;            // owned by the dialog service slot
  std::unique_ptr<TDialogService> FPrevious;
};

// The control named AName below ARoot, of class T; nullptr when there is none of that class.
template <class T>
T* FindControl(QWidget* ARoot, const char* AName)
{
  return ARoot ? ARoot->findChild<T*>(QString::fromUtf8(AName)) : nullptr;
}

// The folder this test program writes its pictures to (made when needed).
QString TestOutputFolder();
// Saves a picture of AWidget as TestOutputFolder()/AName.png; false when it cannot.
bool SaveShot(QWidget* AWidget, const QString& AName);
