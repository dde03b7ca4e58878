// part_form_tools.h - what the windows of the environment's parts and the material library windows
// share: their named controls (line edits, check boxes, up-downs whose edit has a name of its own and
// that show a value outside their range as it is), float texts that keep the current value for what
// is not a number, and the error box of a file that cannot be written. Main thread only.
#pragma once

#include <functional>
#include <type_traits>

#include "forms/application.h"
#include "rtl/types.h"

class QCheckBox;
class QObject;
class QLineEdit;
class QSpinBox;
class QWidget;
class TQVRParserEx;

// A handler for connect() that takes the signal's arguments when it asks for them, run guarded (an
// exception is shown and the window goes on).
template <class F>
auto PtGuarded(F AHandler)
{
  return [AHandler](auto&&... AArgs) {
    GuardedCall([&] {
      if constexpr (std::is_invocable_v<const F&, decltype(AArgs)...>)
        AHandler(AArgs...);
      else
        AHandler();
    });
  };
}

// The filter of the environment's part files.
inline constexpr const char* PtParserFileFilter = "Parser file (*.cfg)|*.cfg";

QLineEdit* PtLineEdit(QWidget* AParent, const char* AName);
QCheckBox* PtCheckBox(QWidget* AParent, const char* AName, const char* ACaption);
// A spin box (the up-down, named AUpDown) of AMin..AMax whose edit is named AEdit. A number typed
// outside the range becomes its nearest end.
QSpinBox* PtUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit, Integer AMin, Integer AMax, Integer AStep = 1);
// Shows AValue in an up-down of PtUpDown without firing its change handler; a value outside the
// up-down's range is shown as it is (the range widens until the next change), not clamped.
void PtShowUpDown(QSpinBox* AUpDown, Integer AValue);
// Runs AChange with the up-down's new position, kept inside its range (the up-down then shows what
// was written).
void PtOnUpDownChange(QSpinBox* AUpDown, QObject* AContext, std::function<void(Integer)> AChange);

// AValue to the nearest integer; 0 for a value that is not finite, the ends of Integer beyond them.
Integer PtRound(double AValue);
// The edit's text as a number ("." or ","); false (AValue unchanged) when it is not one.
bool PtEditFloat(const QLineEdit* AEdit, Single& AValue);
// The edit's text as a number, AFallback when it is not one.
Single PtEditFloatDef(const QLineEdit* AEdit, Single AFallback);
// Shows AValue in AEdit as its shortest text, without firing the edit's change handler.
void PtShowFloat(QLineEdit* AEdit, Single AValue);

// Runs AWrite under the person's file scope; false, with the error box "<name> cannot be written"
// ("There is no file to save to" for no name), when it says it wrote nothing.
bool PtSaveFile(const String& AFileName, const std::function<bool()>& AWrite);

// Reads AFileName whole into ADocument under the person's file scope; raises EReadError ("<name>: no
// such file", "<name>: not a AKind file (line N)", "<name>: the file has no section") when it is
// missing, does not parse or has no section, before anything was changed.
void PtReadPropertyTreeFile(const String& AFileName, const char* AKind, TQVRParserEx& ADocument);
// Runs ARun inside the rendering context of the main window's project when none is current on this
// thread (AMake: made first, off screen, when the view has none yet), left again afterwards, also
// when ARun raises. Without a project or a view it runs as it is.
void PtInProjectContext(const std::function<void()>& ARun, bool AMake = false);
// Subscribes AHandler to the main window's "map replaced" notice (0 without a main window), and
// ends a subscription (nothing for 0).
Cardinal PtOnMapReplaced(std::function<void()> AHandler);
void PtDropMapReplaced(Cardinal AId);
