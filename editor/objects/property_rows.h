// property_rows.h - the row builder of the property editor's tabs: a tab is a table of field rows
// (control name, caption, kind, the record field it edits, the default for a text that is not a
// number), laid out as pairs of label and control. Filling shows the fields with the controls'
// signals blocked, so showing a record writes nothing back; a person's change writes the field of
// the table's current target and reports the change. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/sets.h"
#include "rtl/string_list.h"
#include "rtl/types.h"

class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class TXBaseProperty;

// How a row shows its field and what a change writes (the value kinds of the property editor).
enum TXFieldKind {
  fkFlag,               // a check box
  fkText,               // an edit: the whole text on every change
  fkMemo,               // a memo: its lines, each ended by CR LF
  fkInteger,            // an edit: a text that is no integer gives the row's default; kept as typed
  fkIntegerNormalised,  // the same with 0 as default, and the edit then shows the number written
  fkIntegerKept,        // decimal only; a text that is no integer leaves the field as it is
  fkNumber,             // an edit: a single, 15 significant digits shown; no number: the default
                        // (integers and numbers read as the class library does: XRowInt, XRowNumber)
  fkChoice,             // a drop-down list: the item index is the enumeration value
  fkNameList,           // a list box with Add and Remove (and Edit) buttons
  fkInert               // a control with no field: a change only reports itself (OnChange) while Active
};

struct TXFieldRow
{
  String Name;                 // the control's object name
  String Caption;              // the check box's caption, else the label beside the control
  TXFieldKind Kind = fkText;
  Double Default = 0;          // fkInteger, fkNumber
  std::vector<String> Items;   // fkChoice; an fkInert drop-down's items
  // fkNameList: the buttons' names (Add, Remove, optionally Edit), the input box's start text, and
  // whether Remove reports a change also when no line is selected.
  std::vector<String> Buttons;
  String StartText = "Default String";
  bool RemoveAlwaysChanges = false;
  // fkInert: the control's kind (fkFlag, fkText, fkMemo or fkChoice).
  TXFieldKind InertKind = fkText;

  std::function<bool(const TXBaseProperty&)> GetFlag;
  std::function<void(TXBaseProperty&, bool)> SetFlag;
  std::function<String(const TXBaseProperty&)> GetText;
  std::function<void(TXBaseProperty&, const String&)> SetText;
  std::function<Integer(const TXBaseProperty&)> GetInt;
  std::function<void(TXBaseProperty&, Integer)> SetInt;
  std::function<Single(const TXBaseProperty&)> GetNumber;
  std::function<void(TXBaseProperty&, Single)> SetNumber;
  std::function<const TStrings&(const TXBaseProperty&)> GetList;
  std::function<void(TXBaseProperty&, const TStrings&)> SetList;
};

inline TXFieldRow XRow(const char* AName, const char* ACaption, TXFieldKind AKind, Double ADefault = 0)
{
  TXFieldRow Row;
  Row.Name = AName;
  Row.Caption = ACaption;
  Row.Kind = AKind;
  Row.Default = ADefault;
  return Row;
}

// Rows of the record kind R, whose fields may live in one of its bases (M).
template <class R, class M>
TXFieldRow XFlagRow(const char* AName, const char* ACaption, bool M::*AField)
{
  TXFieldRow Row = XRow(AName, ACaption, fkFlag);
  Row.GetFlag = [AField](const TXBaseProperty& P) { return static_cast<const R&>(P).*AField; };
  Row.SetFlag = [AField](TXBaseProperty& P, bool V) { static_cast<R&>(P).*AField = V; };
  return Row;
}

template <class R, class M>
TXFieldRow XTextRow(const char* AName, const char* ACaption, String M::*AField, TXFieldKind AKind = fkText)
{
  TXFieldRow Row = XRow(AName, ACaption, AKind);
  Row.GetText = [AField](const TXBaseProperty& P) { return static_cast<const R&>(P).*AField; };
  Row.SetText = [AField](TXBaseProperty& P, const String& V) { static_cast<R&>(P).*AField = V; };
  return Row;
}

template <class R, class M>
TXFieldRow XIntRow(const char* AName, const char* ACaption, Integer M::*AField, TXFieldKind AKind = fkIntegerNormalised,
                   Integer ADefault = 0)
{
  TXFieldRow Row = XRow(AName, ACaption, AKind, Double(ADefault));
  Row.GetInt = [AField](const TXBaseProperty& P) { return static_cast<const R&>(P).*AField; };
  Row.SetInt = [AField](TXBaseProperty& P, Integer V) { static_cast<R&>(P).*AField = V; };
  return Row;
}

template <class R, class M>
TXFieldRow XNumberRow(const char* AName, const char* ACaption, Single M::*AField, Double ADefault = 0)
{
  TXFieldRow Row = XRow(AName, ACaption, fkNumber, ADefault);
  Row.GetNumber = [AField](const TXBaseProperty& P) { return static_cast<const R&>(P).*AField; };
  Row.SetNumber = [AField](TXBaseProperty& P, Single V) { static_cast<R&>(P).*AField = V; };
  return Row;
}

// One component of a vector field (0 X, 1 Y, 2 Z).
template <class R, class M, class Vec>
TXFieldRow XVectorRow(const char* AName, const char* ACaption, Vec M::*AField, int AComponent)
{
  TXFieldRow Row = XRow(AName, ACaption, fkNumber);
  Row.GetNumber = [AField, AComponent](const TXBaseProperty& P) { return (static_cast<const R&>(P).*AField)[AComponent]; };
  Row.SetNumber = [AField, AComponent](TXBaseProperty& P, Single V) { (static_cast<R&>(P).*AField)[AComponent] = V; };
  return Row;
}

template <class R, class M, class E>
TXFieldRow XChoiceRow(const char* AName, const char* ACaption, E M::*AField, std::vector<String> AItems)
{
  TXFieldRow Row = XRow(AName, ACaption, fkChoice);
  Row.Items = std::move(AItems);
  Row.GetInt = [AField](const TXBaseProperty& P) { return Integer(static_cast<const R&>(P).*AField); };
  Row.SetInt = [AField](TXBaseProperty& P, Integer V) { static_cast<R&>(P).*AField = E(V); };
  return Row;
}

// One member of a set field: ticked adds it, unticked removes it; the other members stay.
template <class R, class M, class E, E Last>
TXFieldRow XMemberRow(const char* AName, const char* ACaption, TSet<E, Last> M::*AField, E AMember)
{
  TXFieldRow Row = XRow(AName, ACaption, fkFlag);
  Row.GetFlag = [AField, AMember](const TXBaseProperty& P) { return (static_cast<const R&>(P).*AField).Contains(AMember); };
  Row.SetFlag = [AField, AMember](TXBaseProperty& P, bool V) {
    TSet<E, Last>& Set = static_cast<R&>(P).*AField;
    if (V)
      Set.Include(AMember);
    else
      Set.Exclude(AMember);
  };
  return Row;
}

// A string list of the record read and written through its getter and setter.
template <class R>
TXFieldRow XListRow(const char* AName, const char* ACaption, const TStringList& (R::*AGet)() const,
                    void (R::*ASet)(const TStrings&), std::vector<String> AButtons)
{
  TXFieldRow Row = XRow(AName, ACaption, fkNameList);
  Row.Buttons = std::move(AButtons);
  Row.GetList = [AGet](const TXBaseProperty& P) -> const TStrings& { return (static_cast<const R&>(P).*AGet)(); };
  Row.SetList = [ASet](TXBaseProperty& P, const TStrings& V) { (static_cast<R&>(P).*ASet)(V); };
  return Row;
}

// A list field held as a plain member.
template <class R, class M>
TXFieldRow XListFieldRow(const char* AName, const char* ACaption, TStringList M::*AField, std::vector<String> AButtons)
{
  TXFieldRow Row = XRow(AName, ACaption, fkNameList);
  Row.Buttons = std::move(AButtons);
  Row.GetList = [AField](const TXBaseProperty& P) -> const TStrings& { return static_cast<const R&>(P).*AField; };
  Row.SetList = [AField](TXBaseProperty& P, const TStrings& V) { (static_cast<R&>(P).*AField).Assign(&V); };
  return Row;
}

// The class library's conversions of a text as typed: an integer after optional leading blanks (a
// sign, decimal digits, or hexadecimal after "$", "x" or "0x"), a number with "." as the decimal
// separator and blanks around it. The default when the text is none.
Integer XRowInt(const String& AText, Integer ADefault);
Single XRowNumber(const String& AText, Single ADefault);

// A control with no field behind it.
TXFieldRow XInertRow(const char* AName, const char* ACaption, TXFieldKind AKind, std::vector<String> AItems = {});

// The controls of a list of rows on one page.
class TXFieldTable
{
public:
  // Lays ARows out on AGrid from line AFirstLine on, AColumns pairs of label and control a line; a
  // list row takes a whole line. The controls are children of APage.
  TXFieldTable(QWidget* APage, QGridLayout* AGrid, int AFirstLine, std::vector<TXFieldRow> ARows, int AColumns = 2);
  ~TXFieldTable();
  TXFieldTable(const TXFieldTable&) = delete;
  TXFieldTable& operator=(const TXFieldTable&) = delete;

  // What the rows edit now; nullptr: a change writes nothing and reports nothing.
  std::function<TXBaseProperty*()> Target;
  // After a person's change was handled (written, or a row without a field).
  std::function<void()> OnChange;
  // Whether a list row's Add may ask its box: false while nothing is bound.
  std::function<bool()> Active;
  // A check box clicked while there is no target goes back to unticked.
  bool UntickWithoutTarget = false;

  // Shows ATarget's fields, signals blocked; list boxes are emptied and refilled.
  void Fill(const TXBaseProperty& ATarget);
  // Empties every control (edits, lists, choices; boxes unticked), signals blocked.
  void Clear();
  // Enables or disables every control with its label and buttons.
  void SetEnabled(bool AEnabled);

  QWidget* Control(const String& AName) const;   // nullptr when no row has the name
  QLabel* Label(const String& AName) const;      // nullptr for a check box's row
  int NextLine() const { return FNextLine; }
  const std::vector<TXFieldRow>& Rows() const { return FRows; }

private:
  struct TCell;
  void Changed(size_t ARow);
  void ListAdd(size_t ARow);
  void ListRemove(size_t ARow);
  void ListEdit(size_t ARow);
  void WriteList(size_t ARow, TXBaseProperty& ATarget);

  std::vector<TXFieldRow> FRows;
  std::vector<std::unique_ptr<TCell>> FCells;
  int FNextLine = 0;
};

// A list box with its Add and Remove buttons on a whole line of AGrid below what it holds, the
// caption's label to its left (in ALabel when given).
QListWidget* XAddListLine(QWidget* APage, QGridLayout* AGrid, const char* AName, const char* ACaption, const char* AAdd,
                          const char* ARemove, QPushButton*& AAddButton, QPushButton*& ARemoveButton,
                          QLabel** ALabel = nullptr);
// The lines of a list box as a string list, and a list box refilled from one (signals blocked).
void XListBoxLines(const QListWidget* AList, TStrings& ALines);
void XFillListBox(QListWidget* AList, const TStrings& ALines);
// "0" .. ACount-1 into the list box, nothing selected (signals blocked).
void XFillIndexList(QListWidget* AList, Integer ACount);
