/*
 * Turns a list of row descriptions into Qt controls on a grid and moves values between those
 * controls and a record. The constructor builds one cell per row, places it, then connects its
 * signals with the row's index, so FRows and FCells must keep the same order and length. Fill
 * pulls values through the row's getters with signals blocked. A person's change runs the other
 * way: the signal reaches Changed, or one of the list handlers, which asks Target for the record,
 * calls the row's setter and then reports through OnChange. The free functions beside the table
 * read typed numbers and fill or read list boxes.
 */
#include "editor/objects/property_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "editor/shell/frm_tools.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// The pointers do not own their widgets: Qt's parent chain deletes them, and destroying a cell
// leaves them on the page. Label stays null for a check box, so it needs a test before use.
struct TXFieldTable::TCell
{
  QWidget* Control = nullptr;
  QLabel* Label = nullptr;
  std::vector<QPushButton*> Buttons;   // a list row's Add, Remove (, Edit)
};

namespace {

// The memo's text as the record keeps it: every line ended by CR LF.
String MemoRowText(const QPlainTextEdit* AMemo)
{
  // Splitting always gives at least one piece, so "a\nb" becomes "a\r\nb\r\n", and a text ending
  // in a line break keeps its last empty line as one more CR LF.
  String Text;
  const QStringList Lines = AMemo->toPlainText().split('\n');
  for (const QString& Line : Lines) {
    Text += QStringToAnsi(Line);
    Text += "\r\n";
  }
  // An empty memo also splits into one empty piece, which would store a lone CR LF; it is stored
  // as an empty string instead.
  return AMemo->toPlainText().isEmpty() ? String() : Text;
}

// Reverses MemoRowText: "a\r\nb\r\n" is shown as "a\nb". Only one closing line break is dropped,
// so empty lines a person typed at the end survive the trip through the record.
QString MemoRowShown(const String& AText)
{
  String Shown = StringReplace(AText, "\r\n", "\n", TReplaceFlags{rfReplaceAll});
  if (!Shown.empty() && Shown.back() == '\n')
    Shown.pop_back();
  return AnsiToQString(Shown);
}

// An edit's text set only where it differs: a rebind shows most fields as they stand, and a text
// set again costs a relayout of the edit for the same picture.
void FillEdit(QWidget* AControl, const String& AText)
{
  auto* Edit = static_cast<QLineEdit*>(AControl);
  const QString Text = AnsiToQString(AText);
  if (Edit->text() != Text)
    Edit->setText(Text);
}

// The comparison matters more here than for an edit: setPlainText also throws away the memo's undo
// history and moves its cursor.
void FillMemo(QWidget* AControl, const QString& AText)
{
  auto* Memo = static_cast<QPlainTextEdit*>(AControl);
  if (Memo->toPlainText() != AText)
    Memo->setPlainText(AText);
}

// AKind is passed apart from the row because an fkInert row is built from its InertKind. Text,
// integer and number kinds all end in the default branch, and the casts to QLineEdit elsewhere
// rely on that.
QWidget* MakeRowControl(QWidget* APage, const TXFieldRow& ARow, TXFieldKind AKind)
{
  switch (AKind) {
  case fkFlag: return new QCheckBox(AnsiToQString(ARow.Caption), APage);
  case fkMemo: {
    auto* Memo = new QPlainTextEdit(APage);
    Memo->setFixedHeight(54);
    return Memo;
  }
  case fkChoice: {
    auto* Combo = new QComboBox(APage);
    for (const String& Item : ARow.Items)
      Combo->addItem(AnsiToQString(Item));
    // Qt selects the first item added to an empty drop-down; -1 takes that back, so no value
    // appears chosen before Fill.
    Combo->setCurrentIndex(-1);
    return Combo;
  }
  case fkNameList: {
    auto* List = new QListWidget(APage);
    List->setFixedHeight(58);
    return List;
  }
  default: return new QLineEdit(APage);
  }
}

}  // namespace

Integer XRowInt(const String& AText, Integer ADefault)
{
  // With a default of 5, "12" gives 12 while "abc" or an empty text gives 5.
  Integer Value = 0;
  return TryStrToInt(AText, Value) ? Value : ADefault;
}

Single XRowNumber(const String& AText, Single ADefault)
{
  // Parsed as a Double first, so that an infinity or a NaN can be turned away and replaced by the
  // default before the value is narrowed.
  Double Value = 0;
  return TryStrToFloat(AText, Value) && std::isfinite(Value) ? Single(Value) : ADefault;
}

TXFieldRow XInertRow(const char* AName, const char* ACaption, TXFieldKind AKind, std::vector<String> AItems)
{
  // None of the getters and setters are set on such a row, and calling an empty std::function
  // throws. Code that walks the rows must therefore test for fkInert before it uses them.
  TXFieldRow Row = XRow(AName, ACaption, fkInert);
  Row.InertKind = AKind;
  Row.Items = std::move(AItems);
  return Row;
}

QListWidget* XAddListLine(QWidget* APage, QGridLayout* AGrid, const char* AName, const char* ACaption, const char* AAdd,
                          const char* ARemove, QPushButton*& AAddButton, QPushButton*& ARemoveButton, QLabel** ALabel)
{
  const int Line = AGrid->rowCount();
  auto* Label = new QLabel(ACaption, APage);
  AGrid->addWidget(Label, Line, 0);
  if (ALabel)
    *ALabel = Label;
  auto* Box = new QWidget(APage);
  auto* Beside = new QHBoxLayout(Box);
  Beside->setContentsMargins(0, 0, 0, 0);
  auto* List = new QListWidget(Box);
  List->setObjectName(AName);
  List->setFixedHeight(58);
  Beside->addWidget(List, 1);
  auto* Buttons = new QVBoxLayout;
  // Nothing is connected here: the caller gets both buttons back through the reference parameters
  // and wires them itself.
  AAddButton = new QPushButton("Add", Box);
  AAddButton->setObjectName(AAdd);
  ARemoveButton = new QPushButton("Remove", Box);
  ARemoveButton->setObjectName(ARemove);
  for (QPushButton* B : {AAddButton, ARemoveButton}) {
    B->setFixedHeight(18);
    Buttons->addWidget(B);
  }
  Buttons->addStretch();
  Beside->addLayout(Buttons);
  // Spans columns 1 to 3, which fits a grid of two label and control pairs.
  AGrid->addWidget(Box, Line, 1, 1, 3);
  return List;
}

void XListBoxLines(const QListWidget* AList, TStrings& ALines)
{
  ALines.Clear();
  for (int I = 0; I < AList->count(); ++I)
    ALines.Add(QStringToAnsi(AList->item(I)->text()));
}

void XFillListBox(QListWidget* AList, const TStrings& ALines)
{
  const QSignalBlocker Blocker(AList);
  AList->clear();
  for (Integer I = 0; I < ALines.Count(); ++I)
    AList->addItem(AnsiToQString(ALines[I]));
}

void XFillIndexList(QListWidget* AList, Integer ACount)
{
  const QSignalBlocker Blocker(AList);
  AList->clear();
  for (Integer I = 0; I < ACount; ++I)
    AList->addItem(QString::number(I));
  AList->setCurrentRow(-1);
}

TXFieldTable::TXFieldTable(QWidget* APage, QGridLayout* AGrid, int AFirstLine, std::vector<TXFieldRow> ARows, int AColumns)
    : FRows(std::move(ARows))
{
  int Line = AFirstLine, Column = 0;
  for (size_t I = 0; I < FRows.size(); ++I) {
    const TXFieldRow& Row = FRows[I];
    // For an inert row the kind that shapes the control; Row.Kind itself stays fkInert, which is
    // what Fill and Changed look at.
    const TXFieldKind Kind = Row.Kind == fkInert ? Row.InertKind : Row.Kind;
    auto Cell = std::make_unique<TCell>();
    Cell->Control = MakeRowControl(APage, Row, Kind);
    Cell->Control->setObjectName(AnsiToQString(Row.Name));
    if (Kind != fkFlag) {
      Cell->Label = new QLabel(AnsiToQString(Row.Caption), APage);
      Cell->Label->setObjectName(AnsiToQString("Label" + Row.Name));
    }
    if (Kind == fkNameList || Kind == fkMemo) {
      // A whole line: the label, the box and its buttons.
      if (Column > 0) {
        // A line that is only partly filled is closed first, or the wide box would cover its
        // cells.
        ++Line;
        Column = 0;
      }
      // Adding the control and buttons to this box's layout makes them children of the box, though
      // they were created on the page.
      auto* Box = new QWidget(APage);
      auto* Beside = new QHBoxLayout(Box);
      Beside->setContentsMargins(0, 0, 0, 0);
      Beside->addWidget(Cell->Control, 1);
      if (!Row.Buttons.empty()) {
        auto* Buttons = new QVBoxLayout;
        static const char* const Captions[] = {"Add", "Remove", "Edit"};
        // The position decides the button's role: 0 adds, 1 removes, 2 edits. Names after the
        // third are ignored.
        for (size_t B = 0; B < Row.Buttons.size() && B < 3; ++B) {
          auto* Button = new QPushButton(Captions[B], APage);
          Button->setObjectName(AnsiToQString(Row.Buttons[B]));
          Button->setFixedHeight(18);
          Buttons->addWidget(Button);
          Cell->Buttons.push_back(Button);
        }
        Buttons->addStretch();
        Beside->addLayout(Buttons);
      }
      AGrid->addWidget(Cell->Label, Line, 0);
      // From column 1 to the last one: with two pairs the grid has four columns and the box spans
      // three.
      AGrid->addWidget(Box, Line, 1, 1, AColumns * 2 - 1);
      ++Line;
    } else {
      // A check box carries its caption: it takes the label's cell too.
      if (Cell->Label) {
        AGrid->addWidget(Cell->Label, Line, Column * 2);
        AGrid->addWidget(Cell->Control, Line, Column * 2 + 1);
      } else {
        AGrid->addWidget(Cell->Control, Line, Column * 2, 1, 2);
      }
      if (++Column == AColumns) {
        Column = 0;
        ++Line;
      }
    }
    FCells.push_back(std::move(Cell));
  }
  // A line still open counts as used, so whatever the caller adds next starts below it.
  FNextLine = Column > 0 ? Line + 1 : Line;
  // Only the odd columns, which hold the controls, take up spare width; the labels keep theirs.
  for (int C = 0; C < AColumns; ++C)
    AGrid->setColumnStretch(C * 2 + 1, 1);

  // Connecting comes after the set-up, so the initial values raise no change. The handlers hold
  // this and a row index, so the table must stay alive as long as its controls can signal, and the
  // rows must not be reordered.
  for (size_t I = 0; I < FRows.size(); ++I) {
    QWidget* C = FCells[I]->Control;
    const auto Handler = TForm::Guarded([this, I] { Changed(I); });
    switch (FRows[I].Kind == fkInert ? FRows[I].InertKind : FRows[I].Kind) {
    case fkFlag: QObject::connect(static_cast<QCheckBox*>(C), &QCheckBox::toggled, C, Handler); break;
    case fkMemo: QObject::connect(static_cast<QPlainTextEdit*>(C), &QPlainTextEdit::textChanged, C, Handler); break;
    case fkChoice:
      QObject::connect(static_cast<QComboBox*>(C), &QComboBox::currentIndexChanged, C, Handler);
      break;
    // The list box itself is not connected: its content changes only through the buttons, whose
    // handlers write the record.
    case fkNameList: {
      const std::vector<QPushButton*>& B = FCells[I]->Buttons;
      if (B.size() > 0)
        QObject::connect(B[0], &QPushButton::clicked, C, TForm::Guarded([this, I] { ListAdd(I); }));
      if (B.size() > 1)
        QObject::connect(B[1], &QPushButton::clicked, C, TForm::Guarded([this, I] { ListRemove(I); }));
      if (B.size() > 2)
        QObject::connect(B[2], &QPushButton::clicked, C, TForm::Guarded([this, I] { ListEdit(I); }));
      break;
    }
    default: QObject::connect(static_cast<QLineEdit*>(C), &QLineEdit::textChanged, C, Handler); break;
    }
  }
}

// Defined here because the cells' unique_ptr needs the complete TCell to delete it.
TXFieldTable::~TXFieldTable() = default;

QWidget* TXFieldTable::Control(const String& AName) const
{
  // A linear search; if two rows share a name, the first one answers.
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Name == AName)
      return FCells[I]->Control;
  return nullptr;
}

QLabel* TXFieldTable::Label(const String& AName) const
{
  for (size_t I = 0; I < FRows.size(); ++I)
    if (FRows[I].Name == AName)
      return FCells[I]->Label;
  return nullptr;
}

// Calls the getter that belongs to each row's kind, so that getter must be set. Inert rows keep
// whatever they show.
void TXFieldTable::Fill(const TXBaseProperty& ATarget)
{
  for (size_t I = 0; I < FRows.size(); ++I) {
    const TXFieldRow& Row = FRows[I];
    QWidget* C = FCells[I]->Control;
    const QSignalBlocker Blocker(C);
    switch (Row.Kind) {
    case fkFlag: static_cast<QCheckBox*>(C)->setChecked(Row.GetFlag(ATarget)); break;
    case fkText: FillEdit(C, Row.GetText(ATarget)); break;
    case fkMemo: FillMemo(C, MemoRowShown(Row.GetText(ATarget))); break;
    case fkInteger:
    case fkIntegerNormalised:
    case fkIntegerKept: FillEdit(C, IntToStr(Row.GetInt(ATarget))); break;
    case fkNumber: FillEdit(C, FloatToStr(Row.GetNumber(ATarget))); break;
    case fkChoice: {
      auto* Combo = static_cast<QComboBox*>(C);
      const Integer Value = Row.GetInt(ATarget);
      // With three items only 0 to 2 can be shown; another value leaves the drop-down as it stood.
      if (Value >= 0 && Value < Combo->count())
        Combo->setCurrentIndex(int(Value));
      break;
    }
    case fkNameList: XFillListBox(static_cast<QListWidget*>(C), Row.GetList(ATarget)); break;
    case fkInert: break;
    }
    // A long number shows from its start.
    if (auto* Edit = qobject_cast<QLineEdit*>(C); Edit && (Edit->cursorPosition() != 0 || Edit->hasSelectedText()))
      Edit->setCursorPosition(0);
  }
}

// Goes by the control's real type instead of the row's kind, so inert controls are emptied too,
// unlike in Fill.
void TXFieldTable::Clear()
{
  for (size_t I = 0; I < FRows.size(); ++I) {
    QWidget* C = FCells[I]->Control;
    const QSignalBlocker Blocker(C);
    if (auto* Box = qobject_cast<QCheckBox*>(C))
      Box->setChecked(false);
    else if (auto* Edit = qobject_cast<QLineEdit*>(C))
      Edit->clear();
    else if (auto* Memo = qobject_cast<QPlainTextEdit*>(C))
      Memo->clear();
    else if (auto* Combo = qobject_cast<QComboBox*>(C))
      Combo->setCurrentIndex(-1);
    else if (auto* List = qobject_cast<QListWidget*>(C))
      List->clear();
  }
}

void TXFieldTable::SetEnabled(bool AEnabled)
{
  for (const std::unique_ptr<TCell>& Cell : FCells) {
    Cell->Control->setEnabled(AEnabled);
    if (Cell->Label)
      Cell->Label->setEnabled(AEnabled);
    for (QPushButton* Button : Cell->Buttons)
      Button->setEnabled(AEnabled);
  }
}

// Reached from every control signal except those of list buttons. Target is asked anew each time,
// so the write goes to whatever record is bound at that moment.
void TXFieldTable::Changed(size_t ARow)
{
  if (FRows[ARow].Kind == fkInert) {
    // Inert rows never ask for a target; they need Active to be set and to answer true.
    if (Active && Active() && OnChange)
      OnChange();
    return;
  }
  TXBaseProperty* P = Target ? Target() : nullptr;
  QWidget* C = FCells[ARow]->Control;
  if (!P) {
    if (auto* Box = qobject_cast<QCheckBox*>(C); Box && UntickWithoutTarget) {
      // Without the blocker, unticking the box would signal toggled and enter Changed again.
      const QSignalBlocker Blocker(Box);
      Box->setChecked(false);
    }
    return;
  }
  const TXFieldRow& Row = FRows[ARow];
  const String Text = qobject_cast<QLineEdit*>(C) ? QStringToAnsi(static_cast<QLineEdit*>(C)->text()) : String();
  switch (Row.Kind) {
  case fkFlag: Row.SetFlag(*P, static_cast<QCheckBox*>(C)->isChecked()); break;
  case fkText: Row.SetText(*P, Text); break;
  case fkMemo: Row.SetText(*P, MemoRowText(static_cast<QPlainTextEdit*>(C))); break;
  // With a default of 5, typing "12a" writes 5 while the edit goes on showing "12a".
  case fkInteger: Row.SetInt(*P, XRowInt(Text, Integer(Row.Default))); break;
  case fkIntegerNormalised: {
    // Typing "abc" writes 0 and the edit then shows "0".
    const Integer Value = XRowInt(Text, 0);
    Row.SetInt(*P, Value);
    TXFrmTools::SetControlText(C, IntToStr(Value));
    break;
  }
  case fkIntegerKept: {
    Integer Value = Row.GetInt(*P);
    // "$1F" would read as 31, so the search for "$", "x" and "X" keeps hexadecimal out. The field
    // is then left alone, yet OnChange below still runs.
    if (TryStrToInt(Text, Value) && Text.find_first_of("$xX") == String::npos)
      Row.SetInt(*P, Value);
    break;
  }
  case fkNumber: Row.SetNumber(*P, XRowNumber(Text, Single(Row.Default))); break;
  case fkChoice: {
    const int Index = static_cast<QComboBox*>(C)->currentIndex();
    // No selection gives -1, which is not an enumeration value and is not written.
    if (Index >= 0)
      Row.SetInt(*P, Index);
    break;
  }
  // Lists are written by WriteList, and inert rows have already returned above.
  case fkNameList:
  case fkInert: break;
  }
  if (OnChange)
    OnChange();
}

// The list box is the source: its handlers change the box first, then the whole content replaces
// the record's list, not just the line concerned.
void TXFieldTable::WriteList(size_t ARow, TXBaseProperty& ATarget)
{
  TStringList Lines;
  XListBoxLines(static_cast<QListWidget*>(FCells[ARow]->Control), Lines);
  FRows[ARow].SetList(ATarget, Lines);
  if (OnChange)
    OnChange();
}

void TXFieldTable::ListAdd(size_t ARow)
{
  TXBaseProperty* P = Target ? Target() : nullptr;
  // An unset Active counts as permission here, while in Changed it silences an inert row.
  if (!P || (Active && !Active()))
    return;
  // Value carries the start text into the input box and the answer out of it; cancelling leaves
  // both list and record untouched.
  WideString Value = Utf8ToWide(FRows[ARow].StartText);
  if (!Dialogs().InputQuery(Utf8ToWide("Input Box"), Utf8ToWide("Prompt"), Value))
    return;
  static_cast<QListWidget*>(FCells[ARow]->Control)->addItem(WideToQString(Value));
  WriteList(ARow, *P);
}

void TXFieldTable::ListRemove(size_t ARow)
{
  TXBaseProperty* P = Target ? Target() : nullptr;
  if (!P)
    return;
  auto* List = static_cast<QListWidget*>(FCells[ARow]->Control);
  const int Index = List->currentRow();
  if (Index < 0 || Index >= List->count()) {
    // Rows that ask for it report a change even though nothing was removed or written.
    if (FRows[ARow].RemoveAlwaysChanges && OnChange)
      OnChange();
    return;
  }
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete List->takeItem(Index);
  WriteList(ARow, *P);
}

void TXFieldTable::ListEdit(size_t ARow)
{
  TXBaseProperty* P = Target ? Target() : nullptr;
  auto* List = static_cast<QListWidget*>(FCells[ARow]->Control);
  const int Index = List->currentRow();
  // Needs both a target and a selected line, since the input box starts from that line's text.
  if (!P || Index < 0 || Index >= List->count())
    return;
  WideString Value = QStringToWide(List->item(Index)->text());
  if (!Dialogs().InputQuery(Utf8ToWide("Input Box"), Utf8ToWide("Prompt"), Value))
    return;
  List->item(Index)->setText(WideToQString(Value));
  WriteList(ARow, *P);
}
