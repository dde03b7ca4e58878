// environment_controls.h - what the environment windows are built from: their controls, each made
// with the object name by which the window tool and the tests find it; the settings-file dialog
// ("Parser file (*.cfg)|*.cfg", the chosen name kept relative to the program folder); the file
// check a window runs before its object reads a file; and the opening of a tool window of the
// window table by its class name (a window not built yet only says so in the main window's status
// bar). Main thread only.
#pragma once

#include <functional>
#include <initializer_list>

#include "game/environment/environment_files.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

QPushButton* EnvButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnClick);
// The handler runs on every change of the check state (a click or the window tool).
QCheckBox* EnvCheckBox(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AOnChange);
QLineEdit* EnvEdit(QWidget* AParent, const char* AName, std::function<void()> AOnChange = nullptr);
QComboBox* EnvComboBox(QWidget* AParent, const char* AName, std::initializer_list<const char*> AItems,
                       std::function<void()> AOnChange = nullptr);
// An edit with its up-down: a spin box named AUpDown whose edit is AEdit; AOnChange runs when its
// value changes, typed or stepped.
QSpinBox* EnvUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Integer AMin, Integer AMax,
                    Integer AStep, std::function<void()> AOnChange);
QDoubleSpinBox* EnvFloatUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Double AMin, Double AMax,
                               Double AStep, std::function<void()> AOnChange);
QLabel* EnvLabel(QWidget* AParent, const char* AName, const char* ACaption);

// Shows AValue in a control with its change signals blocked (a refill writes nothing back).
void EnvShow(QSpinBox* AUpDown, Integer AValue);
void EnvShow(QDoubleSpinBox* AUpDown, Double AValue);
void EnvShow(QCheckBox* ABox, bool AValue);
void EnvShow(QLineEdit* AEdit, const String& AText);
// Shows AValue in an up-down with its change handler attached, as the refills of the star, moon and
// cloud layer windows do: when the shown value differs from the one before, the handler writes the
// shown (whole, range-limited) number back into the object.
void EnvShowWritingBack(QSpinBox* AUpDown, Integer AValue);

// The row of the "Open", "Save" and "SaveAs" buttons (ButtonOpen, ButtonSave, ButtonSaveAs).
QGridLayout* EnvFileButtons(QWidget* AParent, std::function<void()> AOpen, std::function<void()> ASave,
                            std::function<void()> ASaveAs);
// The settings-file dialog of the environment windows; true with the name relative to the program
// folder, false when cancelled or refused (said in an error box).
bool EnvChooseFile(bool ASave, String& AName);
// "Open": the chosen file is checked as a file of AKind with every file it names (a file that does
// not pass raises EReadError, whose message the window's guard shows), then ARead reads it; false
// when nothing was chosen. Why checked first: the loaders read a broken file in part and say nothing.
bool EnvOpenFile(TXEnvironmentFile AKind, const std::function<void(const String& AName)>& ARead);
// "SaveAs": AWrite writes the chosen file, unless the dialog was cancelled.
void EnvSaveFileAs(const std::function<void(const String& AName)>& AWrite);
// Opens the tool window of the window table's row AClass: bound by the row's binder with ABinding
// when the row has one (an error when it refuses), else by the row's own opening. Without such a
// row the main window's status bar says "Not available yet: AClass" and nothing else happens.
void EnvOpenTableWindow(const char* AClass, const char* ABinding);
