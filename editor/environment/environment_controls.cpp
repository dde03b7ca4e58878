/*
 * Creates the named Qt controls that the environment windows share, wires their handlers and shows
 * values in them, and also runs the file choice and the opening of tool windows. Handlers are
 * connected through TForm::Guarded after a control has its starting range or items, so setting it
 * up calls none of them. The EnvShow overloads fill a control with its signals blocked, which
 * keeps a refill from being taken for a user's edit; EnvShowWritingBack lets the signal through.
 */
#include "editor/environment/environment_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>

#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/form.h"
#include "rtl/exceptions.h"

QPushButton* EnvButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnClick)
{
  return AddWindowButton(AParent, AName, ACaption, std::move(AOnClick));
}

QCheckBox* EnvCheckBox(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnChange)
{
  auto* Box = new QCheckBox(ACaption, AParent);
  Box->setObjectName(AName);
  // AParent is the context of the connection, so Qt drops it when the parent is destroyed and the
  // handler cannot run on a dead window.
  QObject::connect(Box, &QCheckBox::toggled, AParent, TForm::Guarded(std::move(AOnChange)));
  return Box;
}

QLineEdit* EnvEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  // An empty handler is not connected: the edit's text is then simply read when needed.
  if (AOnChange)
    QObject::connect(Edit, &QLineEdit::textChanged, AParent, TForm::Guarded(std::move(AOnChange)));
  return Edit;
}

QComboBox* EnvComboBox(QWidget* AParent, const char* AName, std::initializer_list<const char*> AItems,
                       std::function<void()> AOnChange)
{
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(AName);
  // Filled before connecting, since adding the first item moves the index from -1 to 0 and would
  // call the handler.
  for (const char* Item : AItems)
    Combo->addItem(Item);
  if (AOnChange)
    QObject::connect(Combo, &QComboBox::currentIndexChanged, AParent, TForm::Guarded(std::move(AOnChange)));
  return Combo;
}

QSpinBox* EnvUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Integer AMin, Integer AMax, Integer AStep,
                    std::function<void()> AOnChange)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AUpDown);
  // The spin box creates its line edit itself; naming it lets the number field be found apart from
  // the arrows.
  Spin->findChild<QLineEdit*>()->setObjectName(AEdit);
  Spin->setRange(AMin, AMax);
  Spin->setSingleStep(AStep);
  QObject::connect(Spin, &QSpinBox::valueChanged, AParent, TForm::Guarded(std::move(AOnChange)));
  return Spin;
}

QDoubleSpinBox* EnvFloatUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Double AMin, Double AMax,
                               Double AStep, std::function<void()> AOnChange)
{
  auto* Spin = new QDoubleSpinBox(AParent);
  Spin->setObjectName(AUpDown);
  Spin->findChild<QLineEdit*>()->setObjectName(AEdit);
  // Must come before setRange, which rounds the limits to the decimals in force: with Qt's default
  // of 2, a minimum of 0.001 would become 0.
  Spin->setDecimals(3);
  Spin->setRange(AMin, AMax);
  Spin->setSingleStep(AStep);
  QObject::connect(Spin, &QDoubleSpinBox::valueChanged, AParent, TForm::Guarded(std::move(AOnChange)));
  return Spin;
}

QLabel* EnvLabel(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Label = new QLabel(ACaption, AParent);
  Label->setObjectName(AName);
  return Label;
}

// Values outside the spin box's range are clamped: 600 shows as 500 in a box of 0..500, and the
// handler is not told.
void EnvShow(QSpinBox* AUpDown, Integer AValue)
{
  const QSignalBlocker Blocker(AUpDown);
  AUpDown->setValue(AValue);
}

// Runs the change handler, but only if the shown value really changes; setting an equal value
// emits nothing.
void EnvShowWritingBack(QSpinBox* AUpDown, Integer AValue) { AUpDown->setValue(AValue); }

void EnvShow(QDoubleSpinBox* AUpDown, Double AValue)
{
  const QSignalBlocker Blocker(AUpDown);
  // The box rounds to its decimals, so with three of them 0.12345 is held as 0.123.
  AUpDown->setValue(AValue);
}

void EnvShow(QCheckBox* ABox, bool AValue)
{
  const QSignalBlocker Blocker(ABox);
  ABox->setChecked(AValue);
}

void EnvShow(QLineEdit* AEdit, const String& AText)
{
  const QSignalBlocker Blocker(AEdit);
  AEdit->setText(AnsiToQString(AText));
}

bool EnvChooseFile(bool ASave, String& AName)
{
  return ChooseProgramFile(ASave ? TPlatformUIHooks::fdkSave : TPlatformUIHooks::fdkOpen, ASave ? "SaveAs" : "Open",
                           String(), "Parser file (*.cfg)|*.cfg", String(), AName);
}

QGridLayout* EnvFileButtons(QWidget* AParent, std::function<void()> AOpen, std::function<void()> ASave,
                            std::function<void()> ASaveAs)
{
  // Created without a parent: the caller must add it to its own layout. The buttons already belong
  // to AParent.
  auto* Files = new QGridLayout;
  Files->addWidget(EnvButton(AParent, "ButtonOpen", "Open", std::move(AOpen)), 0, 0);
  Files->addWidget(EnvButton(AParent, "ButtonSave", "Save", std::move(ASave)), 0, 1);
  Files->addWidget(EnvButton(AParent, "ButtonSaveAs", "SaveAs", std::move(ASaveAs)), 0, 2);
  return Files;
}

bool EnvOpenFile(TXEnvironmentFile AKind, const std::function<void(const String& AName)>& ARead)
{
  String Name;
  if (!EnvChooseFile(false, Name))
    return false;
  // The result is not used, so only an exception can stop the file from being read here. False is
  // returned just when no file was chosen.
  XCheckEnvironmentFile(AKind, Name, true);
  ARead(Name);
  return true;
}

void EnvSaveFileAs(const std::function<void(const String& AName)>& AWrite)
{
  String Name;
  if (EnvChooseFile(true, Name))
    AWrite(Name);
}

// Opens the window of class AClass along one of three paths: a class without a row gives a status
// bar message, a row without Bind opens directly, and one with Bind is first bound to ABinding.
// Without a main form nothing happens.
void EnvOpenTableWindow(const char* AClass, const char* ABinding)
{
  if (!MainForm)
    return;
  const TXToolWindowRow* Row = FindToolWindow(AClass);
  if (!Row) {
    MainForm->StatusBar->showMessage(QString("Not available yet: ") + AClass);
    return;
  }
  if (!Row->Bind) {
    OpenToolWindow(*MainForm, AClass);
    return;
  }
  QWidget* Window = GetToolWindow(*MainForm, AClass);
  if (!Window)
    return;
  String Error;
  // Binding comes before showing, so a failed bind throws with its reason and ShowToolWindow is
  // not reached.
  if (!Row->Bind(*MainForm, *Window, ABinding, Error))
    throw Exception(String(AClass) + ": " + Error);
  ShowToolWindow(*Window);
}
