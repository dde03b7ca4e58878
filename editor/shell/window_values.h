// window_values.h - what the editor's material and collection windows share: singles shown as the
// shortest text that reads back as the same single, file names chosen in a dialog kept relative to
// the program folder, and the small pieces every such window is built from (its commands, its input
// box, its question before unsaved changes are lost). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "forms/dialogs.h"
#include "rtl/types.h"

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TQVRParserEx;

// The general float text (15 significant digits at most) of the shortest form that gives AValue again.
String SingleToStr(Single AValue);

// Where a chosen name may lie: in the program folder, for names read back only from there; or where
// confined names resolve (program, per-user and temp folders), for names read back confined.
enum TChosenReach { crProgramFolder, crConfined };

// ".\NAME" for a name inside the program folder (an engine name, as the file dialogs give it); with
// crConfined a name inside the per-user or temp folder as chosen. False and the message "<name> lies
// outside the program folder" (crConfined: "... the program, user and temp folders") in AError for any
// other name.
bool ProgramRelativeFileName(const String& AChosen, String& ARelative, String& AError,
                             TChosenReach AReach = crProgramFolder);
// The same, showing the message as an error box when the name is refused.
bool ProgramRelativeFileNameOrSay(const String& AChosen, String& ARelative, TChosenReach AReach = crProgramFolder);
// A file dialog starting at AStart; true with the chosen name as ProgramRelativeFileName gives it, false
// when cancelled or refused (with the error box).
bool ChooseProgramFile(TFileDialogKind AKind, const char* ATitle, const String& AStart, const String& AFilter,
                       const String& ADefaultExt, String& ARelative, TChosenReach AReach = crProgramFolder);
// A file dialog starting at AStart; true with the chosen name made relative to the program folder
// (MakePathRelativeTo), a name elsewhere kept absolute; false when cancelled. The caller reads or
// writes the name in a TPersonsFileScope.
bool ChooseFileRelativeToProgram(TFileDialogKind AKind, const char* ATitle, const String& AStart, const String& AFilter,
                                 const String& ADefaultExt, String& AName);

// A person's property-tree file read whole; throws EReadError "NAME: not a WHAT (line N)" (or "NAME:
// no such file") when it is missing or does not parse, before anything reads from it.
std::unique_ptr<TQVRParserEx> ReadPropertyTreeFile(const String& AFileName, const char* AWhat);

// An input box in the engine's text; false when it was cancelled.
bool AskWindowText(const char* ACaption, const char* APrompt, const String& ADefault, String& AText);
// "Save changes ?" (caption "File changed") with Yes and No; true for Yes.
bool AskSaveChanges();

// A command of a window's menu and a push button, named AName, their handlers guarded.
QAction* AddWindowCommand(QMenu* AMenu, const char* AName, const char* ACaption, std::function<void()> AHandler);
QPushButton* AddWindowButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AHandler);
// AControl with its object name, by which the window tool and the tests find it.
template <class T>
T* NamedControl(T* AControl, const char* AName)
{
  AControl->setObjectName(AName);
  return AControl;
}

// The "#" speed button (hint "Stay on top", named SpeedButtonStayOnTop) that toggles AWindow
// between staying on top and normal.
QToolButton* AddStayOnTopButton(QWidget* AWindow);
// The selected rows of a list, the last first (the order in which they can be removed).
std::vector<int> SelectedRowsLastFirst(const QListWidget* AList);
