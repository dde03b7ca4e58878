// apply_fields.h - what windows with an "Apply" button share: the change marks (a box typed in and
// not yet applied shows silver: the dynamic property "changed" and a style sheet), the strict reading
// of a group's boxes, where every field is read and checked before anything is stored and the error
// names the field, and the short text of a single float. Main thread only.
#pragma once

#include <vector>

#include "rtl/types.h"

class QWidget;

// The colours a changed control takes: silver, as most windows mark them, and medium grey.
inline constexpr const char* cChangeMarkSilver = "#c0c0c0";
inline constexpr const char* cChangeMarkMediumGrey = "#a0a0a4";
// Marks AControl changed (in AColour) or back to the window colour.
void SetChangeMark(QWidget* AControl, bool AChanged, const char* AColour = cChangeMarkSilver);
bool ChangeMarked(const QWidget* AControl);
// Every marked control below AParent (AParent too) back to the window colour.
void ClearChangeMarks(QWidget* AParent);
// AControl is marked whenever its text or choice changes while its signals are not blocked: a line
// edit's text, a combo box's or list's current row, a spin box's value.
void WatchChanges(QWidget* AControl, const char* AColour = cChangeMarkSilver);

// The shortest text of AValue that reads back as the same single ("0.3", "0.0008", "2147483647").
String SingleText(Single AValue);

// Reads a group's boxes in the order asked; the first field that does not convert is kept as the
// error ("Max Height: 'abc' is not a valid floating point value"), the later reads give 0.
// A reader made with tfStopAtError raises that error as an EConvertError instead: an Apply that
// stores each field as it reads it then stops at the field, the fields before it keeping their new
// values, and the handler's guard shows the message.
enum TXFieldFailure { tfCollect, tfStopAtError };

class TXFieldReader
{
public:
  explicit TXFieldReader(TXFieldFailure AFailure = tfCollect) : FFailure(AFailure) {}
  Single Float(const QWidget* AEdit, const String& AField);
  Integer Int(const QWidget* AEdit, const String& AField);
  Int64 Int64Value(const QWidget* AEdit, const String& AField);
  // Int within AMin .. AMax.
  Integer IntIn(const QWidget* AEdit, const String& AField, Integer AMin, Integer AMax);
  bool Ok() const { return FError.empty(); }
  const String& Error() const { return FError; }
  // True when every field read; otherwise shows the error box and answers false.
  bool Check() const;

private:
  String Text(const QWidget* AEdit) const;
  void Fail(const String& AField, const String& AMessage);
  TXFieldFailure FFailure;
  String FError;
};
