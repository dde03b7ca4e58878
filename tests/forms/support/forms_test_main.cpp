// The main of the test programs with forms: Qt on its offscreen platform, one application for the
// whole run, and dialogs that never wait for a person.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include <cstdlib>

#include "forms/application.h"
#include "forms_test_support.h"
#include "platform/program.h"

TScriptedDialogs::TScriptedDialogs()
{
  auto Service = std::make_unique<TScriptedDialogService>();
  FService = Service.get();
  FPrevious = SetDialogService(std::move(Service));
}

TScriptedDialogs::~TScriptedDialogs()
{
  SetDialogService(std::move(FPrevious));
}

namespace {
QString FormsTestProgram;
}

QString TestOutputFolder()
{
  const QString Program = FormsTestProgram;
  const QString Folder = QString::fromUtf8(TERVANE_TEST_OUTPUT) + "/" + (Program.isEmpty() ? "tests" : Program);
  QDir().mkpath(Folder);
  return Folder;
}

bool SaveShot(QWidget* AWidget, const QString& AName)
{
  return AWidget && AWidget->grab().save(TestOutputFolder() + "/" + AName + ".png", "PNG");
}

int main(int argc, char** argv)
{
  // Keeps an explicit choice (a person looking at the forms under X), else no display is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  FormsTestProgram = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
  SetProgramArguments(argc, argv);
  Application();
  SetDialogService(std::make_unique<TScriptedDialogService>());
  const int Result = RUN_ALL_TESTS();
  TApplication::Shutdown();
  return Result;
}
