/*
 * Runs a pop-up that lists a script unit's symbols and hands the chosen one to whoever set
 * OnSetText. A text change in the edit leads to FillList, which rebuilds the list rows and, beside
 * them, a vector of symbols with one entry per row. Enter or a double click turns the current row
 * back into a symbol through that vector, so the two must grow together. Keys are caught by an
 * event filter on the edit, which keeps the focus while the list's current row moves.
 */
#include "editor/shell/script_fields.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>

#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/script_host/dm_script.h"
#include "rtl/strings.h"
#include "script/units.h"

TFrmScriptFields* GetFrmScriptFields()
{
  return GetSlotWindow<TFrmScriptFields>();
}

void FreeFrmScriptFields()
{
  FreeSlotWindow<TFrmScriptFields>();
}

TFrmScriptFields::TFrmScriptFields(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FrmScriptFields");
  setWindowTitle("FrmScriptFields");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  setMinimumSize(300, 150);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName("EditFilter");
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxFields");
  const QString Silver = "background-color: #c0c0c0;";
  FEdit->setStyleSheet(Silver);
  FList->setStyleSheet(Silver);
  Layout->addWidget(FEdit);
  Layout->addWidget(FList);
  FEdit->installEventFilter(this);
  // FFilling holds this handler back while ShowFor sets the text; otherwise the list would be
  // built once here and again at the end of ShowFor.
  connect(FEdit, &QLineEdit::textChanged, this, Guarded([this] {
            if (!FFilling)
              FillList();
          }));
  // A double click on a heading finds no symbol, so the pop-up stays open, whereas Enter on a
  // heading closes it.
  connect(FList, &QListWidget::itemDoubleClicked, this, Guarded([this] {
            if (TDSBaseObject* Symbol = ItemSymbol(FList->currentRow())) {
              DoSetText(Symbol);
              HidePopup();
            }
          }));
  FUnits.push_back(GetDMScript());
}

TFrmScriptFields::~TFrmScriptFields() = default;

void TFrmScriptFields::ShowFor(const String& AText)
{
  show();
  raise();
  activateWindow();
  FFilling = true;
  FEdit->setText(AnsiToQString(AText));
  FFilling = false;
  FEdit->setFocus();
  // Selected before the fill, because FillList saves the selection and puts it back; the first key
  // typed then replaces the old filter.
  FEdit->selectAll();
  FillList();
}

void TFrmScriptFields::HidePopup()
{
  hide();
}

TDSBaseObject* TFrmScriptFields::ItemSymbol(int ARow) const
{
  // Qt gives row -1 when no row is current, so the range test also covers that case.
  return ARow >= 0 && size_t(ARow) < FItemSymbols.size() ? FItemSymbols[size_t(ARow)] : nullptr;
}

void TFrmScriptFields::FillList()
{
  FFilling = true;
  const QString Text = FEdit->text();
  const int SelStart = FEdit->selectionStart(), SelLength = FEdit->selectionLength(), Cursor = FEdit->cursorPosition();
  const String Filter = LowerCase(Trim(QStringToAnsi(Text)));
  FList->setUpdatesEnabled(false);
  FList->clear();
  FItemSymbols.clear();
  int First = -1;
  // Every row goes through here so that row N of the list is entry N of FItemSymbols; headings
  // take a null entry.
  const auto Add = [&](const String& ALine, TDSBaseObject* ASymbol) {
    FList->addItem(AnsiToQString(ALine));
    FItemSymbols.push_back(ASymbol);
  };
  const auto AddSymbol = [&](TDSBaseObject* ASymbol) {
    // The filter matches anywhere in the name, ignoring case: "pos" finds both "Position" and
    // "SetPos". Headings bypass this test and stay.
    if (!ASymbol || (!Filter.empty() && LowerCase(ASymbol->Name()).find(Filter) == String::npos))
      return;
    // The count is read before the row is added, so it is the new row's index: after the unit and
    // function headings the first match gets row 2.
    if (First < 0)
      First = FList->count();
    Add(ASymbol->GetDeclarationText(), ASymbol);
  };
  for (TDSUnit* Unit : FUnits) {
    Add("---- " + Unit->Name() + " ----", nullptr);
    Add("---- Function ----", nullptr);
    for (int I = 0; I < Unit->FunctionCount(); ++I)
      AddSymbol(Unit->Function(I));
    Add("---- Constants ----", nullptr);
    for (int I = 0; I < Unit->ConstantCount(); ++I)
      AddSymbol(Unit->Constant(I));
    Add("---- Variables ----", nullptr);
    for (int I = 0; I < Unit->GetSymbolCount(); ++I)
      AddSymbol(Unit->GetSymbol(I));
  }
  // With an empty filter no row is current, so Enter just closes the pop-up; with no match First
  // is still -1, to the same effect.
  FList->setCurrentRow(Filter.empty() ? -1 : First);
  FList->setUpdatesEnabled(true);
  if (SelLength > 0)
    FEdit->setSelection(SelStart, SelLength);
  else
    FEdit->setCursorPosition(Cursor);
  FFilling = false;
}

String TFrmScriptFields::FindFunctionDeclaration(const String& AWord) const
{
  const String Word = Trim(AWord);
  if (Word.empty())
    return String();
  for (TDSUnit* Unit : FUnits)
    for (int I = 0; I < Unit->FunctionCount(); ++I)
      if (TDSFunction* F = Unit->Function(I); F && SameText(F->Name(), Word))
        return F->GetDeclarationText();
  return String();
}

void TFrmScriptFields::DoSetText(const TDSBaseObject* ASymbol)
{
  if (OnSetText && ASymbol)
    OnSetText(ASymbol->Name(), ASymbol->GetDeclarationText());
}

void TFrmScriptFields::ChooseCurrent()
{
  // The symbol is handed over before hiding; with none on the row the pop-up only closes.
  if (TDSBaseObject* Symbol = ItemSymbol(FList->currentRow()))
    DoSetText(Symbol);
  HidePopup();
}

void TFrmScriptFields::MoveCurrent(int AStep)
{
  const int Count = FList->count();
  if (Count == 0)
    return;
  int Row = FList->currentRow();
  // Headings count as rows here. With 5 rows, Up from row 0 or from no row goes to 4, and Down
  // from row 4 or from no row goes to 0.
  if (AStep < 0)
    Row = Row <= 0 ? Count - 1 : Row - 1;
  else
    Row = Row < 0 || Row >= Count - 1 ? 0 : Row + 1;
  FList->setCurrentRow(Row);
}

bool TFrmScriptFields::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AObject == FEdit && AEvent->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(AEvent)->key()) {
      case Qt::Key_Return:
      // Returning true keeps the key from the edit line; other keys fall through to it as ordinary
      // typing.
      case Qt::Key_Enter: GuardedCall([this] { ChooseCurrent(); }); return true;
      case Qt::Key_Escape: HidePopup(); return true;
      case Qt::Key_Up: MoveCurrent(-1); return true;
      case Qt::Key_Down: MoveCurrent(1); return true;
      default: break;
    }
  }
  return TForm::eventFilter(AObject, AEvent);
}

void TFrmScriptFields::changeEvent(QEvent* AEvent)
{
  // Deactivating the pop-up hides it.
  if (AEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
    HidePopup();
  TForm::changeEvent(AEvent);
}
