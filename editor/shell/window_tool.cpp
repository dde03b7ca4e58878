/*
 * Drives one tool window from a list of steps and turns the outcome into an exit status.
 * RunToolWindow builds a TWindowRun, whose Run swaps in a scripted dialog service, loads or makes
 * a map, opens the window and hands over to RunSteps, which passes each option to Step and checks
 * for an error box or a refused modal window after it. When a step makes a script stop in the
 * debugger, StepsInStop takes over inside that step's own call and goes on from the same shared
 * index, so outer and nested loops never repeat a step. Failures travel as exceptions, except
 * inside a stop, where they are stored and thrown again once the script has let go.
 */
#include "editor/shell/window_tool.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWheelEvent>

#include <Qsci/qsciscintilla.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "editor/shell/code_view.h"
#include "editor/shell/main_form.h"
#include "editor/shell/script_debugger.h"
#include "editor/shell/tool_timer.h"
#include "editor/shell/window_table.h"
#include "forms/application.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "game/gui/keyboard.h"
#include "game/project/project.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/scene.h"
#include "platform/paths.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Cuts the text at every separator and keeps empty parts: "1,,2" gives "1", "" and "2". An empty
// text gives one empty part, so callers may rely on at least one element.
std::vector<String> SplitAt(const String& AText, char ASeparator)
{
  std::vector<String> Parts;
  for (size_t Start = 0;;) {
    const size_t At = AText.find(ASeparator, Start);
    Parts.push_back(AText.substr(Start, At == String::npos ? String::npos : At - Start));
    if (At == String::npos)
      return Parts;
    Start = At + 1;
  }
}

// The boxes of a window run: printed, answered from the queues; an error box is remembered.
class TWindowToolDialogs : public TScriptedDialogService
{
public:
  // The text is printed and flushed before the queued answer is taken, so the output shows which
  // box was up even if the run fails on it.
  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override
  {
    std::printf("message: %s\n", WideToUtf8(AText).c_str());
    std::fflush(stdout);
    // The first error box is kept, since later ones are often its consequences. RunSteps reads
    // Error after the step and ends the run with it.
    if (AType == mtError && Error.empty())
      Error = WideToUtf8(AText);
    return TScriptedDialogService::MessageBox(AText, ACaption, AType, AButtons);
  }
  bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) override
  {
    std::printf("input: %s|%s|%s\n", WideToUtf8(ACaption).c_str(), WideToUtf8(APrompt).c_str(),
                WideToUtf8(AValue).c_str());
    std::fflush(stdout);
    // Without an --answer the box takes its default text, as a person pressing Enter would.
    if (PendingInputs == 0)
      return true;
    --PendingInputs;
    return TScriptedDialogService::InputQuery(ACaption, APrompt, AValue);
  }

  String Error;
  // Counts the queued --answer texts not yet used. It must rise with each QueueInput, as Step
  // does; otherwise InputQuery would take the default although an answer is waiting.
  Integer PendingInputs = 0;
};

// One run over one window. Run must come first, since it sets FRow, FWindow and FDialogs, which
// the other methods use without checking.
class TWindowRun
{
public:
  TWindowRun(TMainForm& AMain, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder)
      : FMain(AMain), FOptions(AOptions), FStartFolder(AStartFolder)
  {
  }

  int Run();

private:
  // Runs the steps from the next one on; inside a stop of the script debugger only while the
  // script is still held there.
  void RunSteps(TFormScriptDebugger* AStop);
  // A stop of the debugger: the steps that are left run in it (their controls are looked for in
  // the debugger's window too); when none is left, the outputs are written and the script runs on.
  void StepsInStop(TFormScriptDebugger& ADebugger);
  void WriteOutputs(QWidget* AShot);
  // The debugger's window while a script is stopped in it; nil otherwise.
  QWidget* StoppedDebugger() const
  {
    TFormScriptDebugger* D = FindFormScriptDebugger();
    return D && D->Stopped() ? D : nullptr;
  }
  String StartName(const String& AName) const
  {
    // A relative name is joined to the start folder, while an absolute one replaces it, as the
    // path operator defines. Dots are folded by text alone, so the file need not exist yet:
    // "../a.png" from /work/run gives /work/a.png.
    return std::filesystem::absolute(FStartFolder / std::filesystem::path(AName)).lexically_normal().string();
  }
  QWidget* Control(const String& AName) const;
  QObject* Clickable(const String& AName) const;
  void Step(const TXEditorStep& AStep);
  void Set(const String& AName, const String& AText);
  void Select(const String& AName, const String& ARows);
  String Print(const String& AName) const;
  void Click(const String& AName);
  void FileCommand(const String& ACommand, const String& AFile);
  // ANotches turns of the wheel (120 each, up for positive) over the control, which has the focus.
  void Wheel(const String& AName, Integer ANotches);
  // The keys of --hold go up after the next --ticks.
  void ReleaseHeld()
  {
    // Safe to call with nothing held; clearing the list keeps a later call from releasing the same
    // keys twice.
    for (Integer Code : FHeld)
      TQVRKeyboard::ReleaseKey(Code);
    FHeld.clear();
  }

  // Both references are borrowed, so the main form and the options must outlive the run.
  TMainForm& FMain;
  const TXEditorOptions& FOptions;
  std::filesystem::path FStartFolder;
  const TXToolWindowRow* FRow = nullptr;
  QWidget* FWindow = nullptr;
  // Borrowed: the dialog service slot owns the object, so the pointer is good only until Run
  // restores the previous service.
  TWindowToolDialogs* FDialogs = nullptr;
  // The clock handed to the project, in step with the sum of all deltas: from 1, "--ticks 3:0.5"
  // takes it to 2.5.
  Double FTime = 1;
  std::vector<Integer> FHeld;
  // Index of the next step, shared by the outer loop and those nested in debugger stops. It moves
  // on before a step runs, so if step 2 starts a script that stops, the nested loop begins at step
  // 3.
  size_t FNext = 0;
  // Set when a stop has written the outputs or has failed, so that Run does not write them again.
  bool FOutputsWritten = false;
  // A failure inside a debugger stop, kept here until Run can throw it outside the script.
  String FStopError;
  // Why: a modal window waits for a person; in a run of steps it would wait for ever.
  TModalRefusalScope FModals;
};

QWidget* TWindowRun::Control(const String& AName) const
{
  // findChild looks at descendants only, so the window's own name needs its own test.
  if (FWindow->objectName() == Utf8ToQString(AName))
    return FWindow;
  if (QWidget* Found = FWindow->findChild<QWidget*>(Utf8ToQString(AName)))
    return Found;
  // The debugger comes last: where both windows have a control of that name, the tool window's is
  // taken.
  if (QWidget* Stop = StoppedDebugger())
    if (QWidget* Found = Stop->findChild<QWidget*>(Utf8ToQString(AName)))
      return Found;
  throw Exception("no control " + AName + " in " + FRow->Name);
}

// A button or a menu item by its name or its caption ("&" ignored).
QObject* TWindowRun::Clickable(const String& AName) const
{
  const QString Name = Utf8ToQString(AName);
  // Applied to both sides of the comparison, so "&Open" and "Open" match whichever way round they
  // are written.
  const auto Caption = [](QString AText) { return AText.remove('&'); };
  std::vector<QWidget*> Windows{FWindow};
  if (QWidget* Stop = StoppedDebugger())
    Windows.push_back(Stop);
  // Within one window an object name beats a caption, and a button beats a menu item. The tool
  // window is searched completely first, so even a caption there wins over an exact name in the
  // debugger.
  for (QWidget* Window : Windows) {
    for (QAbstractButton* Button : Window->findChildren<QAbstractButton*>())
      if (Button->objectName() == Name)
        return Button;
    for (QAction* Item : Window->findChildren<QAction*>())
      if (Item->objectName() == Name)
        return Item;
    for (QAbstractButton* Button : Window->findChildren<QAbstractButton*>())
      if (Caption(Button->text()) == Caption(Name))
        return Button;
    for (QAction* Item : Window->findChildren<QAction*>())
      if (Caption(Item->text()) == Caption(Name))
        return Item;
  }
  throw Exception("no button or menu item " + AName + " in " + FRow->Name);
}

void TWindowRun::Click(const String& AName)
{
  // Both calls below run the handlers before they return, so a dialog or a debugger stop happens
  // inside this call. A disabled button ignores click(), as it would a person's.
  QObject* Target = Clickable(AName);
  if (auto* Button = qobject_cast<QAbstractButton*>(Target))
    Button->click();
  else if (auto* Item = qobject_cast<QAction*>(Target))
    Item->trigger();
}

// Writes text into a control by its kind. The order of the tests matters for a spin box's inner
// edit, which is swapped for its box first, so that the value changes and not just the characters.
void TWindowRun::Set(const String& AName, const String& AText)
{
  QWidget* C = Control(AName);
  const QString Text = Utf8ToQString(AText);
  // The edit of a spin box: typed into the box.
  if (auto* Edit = qobject_cast<QLineEdit*>(C); Edit && qobject_cast<QAbstractSpinBox*>(Edit->parentWidget()))
    C = Edit->parentWidget();
  if (auto* Spin = qobject_cast<QAbstractSpinBox*>(C)) {
    // interpretText makes the box read the new text as its value, under its own range and
    // correction rules.
    Spin->findChild<QLineEdit*>()->setText(Text);
    Spin->interpretText();
  } else if (auto* Edit = qobject_cast<QLineEdit*>(C)) {
    // Typed, then left: what waits for the end of an edit hears of it too.
    Edit->setText(Text);
    emit Edit->editingFinished();
  } else if (auto* Memo = qobject_cast<QPlainTextEdit*>(C)) {
    Memo->setPlainText(Text);
  } else if (auto* Code = qobject_cast<QsciScintilla*>(C)) {
    // A backslash followed by n becomes a line break here, so one argument can carry several
    // lines; the plain memo above takes its text as it is.
    Code->setText(QString(Text).replace("\\n", "\n"));
  } else if (auto* Combo = qobject_cast<QComboBox*>(C)) {
    // MatchFixedString compares the whole line without regard to case, so "red" finds "Red".
    const int Index = Combo->findText(Text, Qt::MatchFixedString);
    if (Index < 0)
      throw Exception("no line " + AText + " in " + AName);
    Combo->setCurrentIndex(Index);
  } else if (auto* Slider = qobject_cast<QAbstractSlider*>(C)) {
    // Covers sliders, dials and scroll bars; setValue brings a number outside the range to the
    // nearest end.
    Integer Value = 0;
    if (!TryStrToInt(AText, Value))
      throw Exception(AName + " takes a whole number, not " + AText);
    Slider->setValue(Value);
  } else if (auto* Box = qobject_cast<QCheckBox*>(C)) {
    if (AText != "0" && AText != "1")
      throw Exception(AName + " takes 1 or 0, not " + AText);
    Box->setChecked(AText == "1");
  } else {
    throw Exception(AName + " takes no text");
  }
}

// Selects rows, a table cell or breakpoint lines, then emits the click signal by hand, because
// selecting from code sends none and handlers may wait for it. Rows are looked up one at a time,
// so a bad one throws after those before it were selected.
void TWindowRun::Select(const String& AName, const String& ARows)
{
  QWidget* C = Control(AName);
  const std::vector<String> Rows = SplitAt(ARows, ',');
  // "#N" by index ("#-1" the last), otherwise by text.
  const auto Index = [&](const String& ARow, int ACount, const std::function<int(const QString&)>& AFind) {
    Integer N = -2;
    // In a list of 5, "#-1" becomes 5 - 1 = 4, while "#-6" becomes -1 and is refused below. A "#"
    // not followed by a number is searched for as text.
    if (ARow.size() > 1 && ARow[0] == '#' && TryStrToInt(ARow.substr(1), N))
      N = N < 0 ? ACount + N : N;
    else
      N = AFind(Utf8ToQString(ARow));
    if (N < 0 || N >= ACount)
      throw Exception("no row " + ARow + " in " + AName);
    return int(N);
  };
  if (auto* Table = qobject_cast<QTableWidget*>(C)) {
    // For a table the comma separates row from column, both counted from 0: "2,0" is the first
    // cell of the third row.
    if (Rows.size() != 2)
      throw Exception(AName + " takes a cell as ROW,COLUMN");
    Integer R = 0, Col = 0;
    if (!TryStrToInt(Rows[0], R) || !TryStrToInt(Rows[1], Col) || R < 0 || Col < 0 || R >= Table->rowCount() ||
        Col >= Table->columnCount())
      throw Exception("no cell " + ARows + " in " + AName);
    Table->setCurrentCell(R, Col);
    // A cell without an item still becomes current, but there is nothing to send a click for.
    if (QTableWidgetItem* Item = Table->item(R, Col))
      emit Table->itemClicked(Item);
  } else if (auto* Tree = qobject_cast<QTreeWidget*>(C)) {
    // Flattens the tree depth first, collapsed branches included, so "#N" counts children too:
    // with two children under the first root, the second root is "#3". A text matches column 0 of
    // the first such item.
    std::vector<QTreeWidgetItem*> Items;
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
      Items.push_back(*It);
    // Cleared once before the loop; the Select flag below then adds each row instead of replacing
    // the last.
    Tree->clearSelection();
    for (const String& Row : Rows) {
      QTreeWidgetItem* Item = Items[size_t(Index(Row, int(Items.size()), [&](const QString& AText) {
        for (size_t I = 0; I < Items.size(); ++I)
          if (Items[I]->text(0) == AText)
            return int(I);
        return -1;
      }))];
      Tree->setCurrentItem(Item, 0, QItemSelectionModel::Select);
      emit Tree->itemClicked(Item, 0);
    }
  } else if (auto* Code = dynamic_cast<TXCodeView*>(C)) {
    // A click in the breakpoint margin beside each 0-based line.
    for (const String& Row : Rows) {
      Integer Line = 0;
      if (!TryStrToInt(Row, Line) || Line < 0 || Line >= Code->lines())
        throw Exception("no line " + Row + " in " + AName);
      // The view toggles nothing by itself here; the handler decides, and a line named twice
      // reaches it twice.
      if (Code->OnGutterClick)
        Code->OnGutterClick(Line);
    }
  } else if (auto* List = qobject_cast<QListWidget*>(C)) {
    List->clearSelection();
    for (const String& Row : Rows) {
      QListWidgetItem* Item = List->item(Index(Row, List->count(), [&](const QString& AText) {
        // The match is exact, case included, and the first of several equal rows is taken.
        const QList<QListWidgetItem*> Found = List->findItems(AText, Qt::MatchExactly);
        return Found.isEmpty() ? -1 : List->row(Found.front());
      }));
      List->setCurrentItem(Item, QItemSelectionModel::Select);
      emit List->itemClicked(Item);
    }
  } else {
    throw Exception(AName + " has no rows to select");
  }
}

// Gives a control's value as one text, by the first kind that fits. Derived kinds must stay ahead
// of their bases: a check box is also a button and would otherwise print its caption instead of 1
// or 0.
String TWindowRun::Print(const String& AName) const
{
  QWidget* C = Control(AName);
  const auto Join = [](const QStringList& AParts, const char* ASeparator) { return QStringToUtf8(AParts.join(ASeparator)); };
  if (auto* Edit = qobject_cast<QLineEdit*>(C))
    return QStringToUtf8(Edit->text());
  // The bare number, without the prefix or suffix the box may show; other spin boxes, below, print
  // their text as displayed.
  if (auto* Spin = qobject_cast<QSpinBox*>(C))
    return IntToStr(Spin->value());
  if (auto* Spin = qobject_cast<QAbstractSpinBox*>(C))
    return QStringToUtf8(Spin->text());
  if (auto* Memo = qobject_cast<QPlainTextEdit*>(C))
    return QStringToUtf8(Memo->toPlainText());
  if (auto* Code = qobject_cast<QsciScintilla*>(C))
    return QStringToUtf8(Code->text());
  if (auto* Label = qobject_cast<QLabel*>(C))
    return QStringToUtf8(Label->text());
  if (auto* Box = qobject_cast<QCheckBox*>(C))
    return Box->isChecked() ? "1" : "0";
  if (auto* Button = qobject_cast<QAbstractButton*>(C))
    return QStringToUtf8(Button->text());
  if (auto* Slider = qobject_cast<QAbstractSlider*>(C))
    return IntToStr(Slider->value());
  if (auto* Combo = qobject_cast<QComboBox*>(C))
    return QStringToUtf8(Combo->currentText());
  // Position and maximum, such as "3/10".
  if (auto* Bar = qobject_cast<QProgressBar*>(C))
    return IntToStr(Bar->value()) + "/" + IntToStr(Bar->maximum());
  if (auto* Status = qobject_cast<QStatusBar*>(C)) {
    QStringList Panels;
    for (QLabel* Panel : Status->findChildren<QLabel*>())
      Panels << Panel->text();
    return Join(Panels, "|");
  }
  if (auto* List = qobject_cast<QListWidget*>(C)) {
    QStringList Lines;
    for (int I = 0; I < List->count(); ++I)
      Lines << List->item(I)->text();
    return Join(Lines, "|");
  }
  if (auto* Table = qobject_cast<QTableWidget*>(C)) {
    QStringList Lines;
    // Cells are joined by ";" and rows by "|", so two rows of two print as "a;b|c;d". A cell
    // without an item prints empty, which keeps the columns aligned.
    for (int R = 0; R < Table->rowCount(); ++R) {
      QStringList Cells;
      for (int Col = 0; Col < Table->columnCount(); ++Col)
        Cells << (Table->item(R, Col) ? Table->item(R, Col)->text() : QString());
      Lines << Cells.join(';');
    }
    return Join(Lines, "|");
  }
  if (auto* Tree = qobject_cast<QTreeWidget*>(C)) {
    QStringList Lines;
    // The same depth-first order that Select counts by "#N", with column 0 only.
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
      Lines << (*It)->text(0);
    return Join(Lines, "|");
  }
  throw Exception(AName + " shows no value");
}

void TWindowRun::Wheel(const String& AName, Integer ANotches)
{
  QWidget* C = Control(AName);
  C->setFocus(Qt::OtherFocusReason);
  const QPointF At(C->width() / 2.0, C->height() / 2.0);
  // One event for each notch, so -3 sends three turns of -120 rather than a single large one.
  for (Integer I = 0; I < std::abs(ANotches); ++I)
    // Qt passes a wheel event that was not the system's own to no parent: it goes up by hand, as
    // the system's would, until a widget takes it.
    for (QWidget* W = C; W; W = W->isWindow() ? nullptr : W->parentWidget()) {
      // The same spot, the control's centre, in the coordinates of the widget now being asked.
      const QPointF Here = C->mapTo(W, At);
      QWheelEvent Turn(Here, W->mapToGlobal(Here), QPoint(), QPoint(0, ANotches > 0 ? 120 : -120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(W, &Turn);
      if (Turn.isAccepted())
        break;
    }
}

void TWindowRun::FileCommand(const String& ACommand, const String& AFile)
{
  if (ACommand.empty())
    throw Exception(FRow->Name + " has no such file command");
  // The name must be queued before the click, because the command opens its file dialog and takes
  // the answer while Click is still running.
  FDialogs->QueueFileName(true, NativeToEngineName(StartName(AFile)));
  Click(ACommand);
}

// Carries out one option. Those that answer boxes (answer, reply, file, color) merely fill a
// queue, so they must stand before the step that opens the box.
void TWindowRun::Step(const TXEditorStep& AStep)
{
  const String& V = AStep.Value;
  const size_t Equals = V.find('=');
  const auto NameValue = [&](String& AName, String& AValue) {
    // Split at the first "=", so "Edit1=a=b" sets Edit1 to "a=b". An empty value is allowed, an
    // empty name is not.
    if (Equals == String::npos || Equals == 0)
      throw Exception("--" + AStep.Option + " takes CONTROL=VALUE, not " + V);
    AName = V.substr(0, Equals);
    AValue = V.substr(Equals + 1);
  };
  String Name, Value;
  if (AStep.Option == "bind") {
    String Error;
    if (!FRow->Bind)
      throw Exception(FRow->Name + " takes no --bind");
    if (!FRow->Bind(FMain, *FWindow, V, Error))
      throw Exception(Error);
  } else if (AStep.Option == "answer") {
    FDialogs->QueueInput(true, Utf8ToWide(V));
    ++FDialogs->PendingInputs;
  } else if (AStep.Option == "reply") {
    const struct { const char* Text; TModalResult Result; } Replies[] = {
        {"yes", mrYes}, {"no", mrNo}, {"cancel", mrCancel}, {"ok", mrOk}};
    bool Known = false;
    for (const auto& R : Replies)
      if (V == R.Text) {
        FDialogs->QueueAnswer(R.Result);
        Known = true;
      }
    if (!Known)
      throw Exception("--reply takes yes, no, cancel or ok, not " + V);
  } else if (AStep.Option == "file") {
    FDialogs->QueueFileName(true, NativeToEngineName(StartName(V)));
  } else if (AStep.Option == "color") {
    Integer R = 0, G = 0, B = 0;
    const std::vector<String> Parts = SplitAt(V, ',');
    // The range is checked before the cast to Byte, where 300 would wrap to 44.
    if (Parts.size() != 3 || !TryStrToInt(Parts[0], R) || !TryStrToInt(Parts[1], G) || !TryStrToInt(Parts[2], B) ||
        R < 0 || G < 0 || B < 0 || R > 255 || G > 255 || B > 255)
      throw Exception("--color takes R,G,B of 0 to 255, not " + V);
    FDialogs->QueueColor(true, {Byte(R), Byte(G), Byte(B)});
  } else if (AStep.Option == "open") {
    FileCommand(FRow->OpenCommand, V);
  } else if (AStep.Option == "save") {
    FileCommand(FRow->SaveAsCommand, V);
  } else if (AStep.Option == "set") {
    NameValue(Name, Value);
    Set(Name, Value);
  } else if (AStep.Option == "click") {
    Click(V);
  } else if (AStep.Option == "select") {
    NameValue(Name, Value);
    Select(Name, Value);
  } else if (AStep.Option == "ticks") {
    // "10:0.02" makes ten ticks of 0.02. A count of 0 is accepted: it moves no clock but still
    // releases the held keys.
    const size_t Colon = V.find(':');
    Integer Count = 0;
    double Delta = 0;
    if (Colon == String::npos || !TryStrToInt(V.substr(0, Colon), Count) || Count < 0 ||
        !TryParseNumberText(Utf8ToQString(V.substr(Colon + 1)), Delta) || Delta <= 0)
      throw Exception("--ticks takes N:DT, not " + V);
    TQVRCadencer* Cadencer = FMain.Project()->Cadencer();
    for (Integer I = 0; I < Count; ++I) {
      // The time is raised first, so the scene, the project and the subscribers all see the same
      // moment, the end of this tick.
      FTime += Delta;
      // A tick is a step of the project's clock, which stands still between them: the scene first.
      if (Cadencer && Cadencer->Scene())
        Cadencer->Scene()->Advance(Delta, FTime);
      FMain.Project()->CadencerProgress(nullptr, Delta, FTime);
      // The windows that subscribed to the project's cadencer step with it.
      if (Cadencer)
        Cadencer->AdvanceSubscribers({Delta, FTime});
      // The windows' own refresh timers fall due in the same time.
      AdvanceToolTimers(Delta);
    }
    // Released after the whole batch, so the keys count as down in each of its ticks.
    ReleaseHeld();
  } else if (AStep.Option == "hold") {
    // Keys of an earlier --hold go up first, so two in a row replace each other rather than add
    // up.
    ReleaseHeld();
    // All names are resolved before any key goes down, so a misspelt one in "Ctrl+Right" leaves
    // none of them pressed.
    for (const String& Name : SplitAt(V, '+')) {
      const Integer Code = TQVRKeyboard::KeyFromName(Trim(Name));
      if (Code == 0)
        throw Exception("--hold takes key names joined by \"+\" (Ctrl+Right), not " + V);
      FHeld.push_back(Code);
    }
    for (Integer Code : FHeld)
      TQVRKeyboard::PressKey(Code);
  } else if (AStep.Option == "wheel") {
    NameValue(Name, Value);
    Integer Notches = 0;
    // The sign is required, as in "List=+3". A plus is cut off before parsing; a minus stays as
    // part of the number.
    if ((Value.empty() || (Value[0] != '+' && Value[0] != '-')) || !TryStrToInt(Value.substr(Value[0] == '+' ? 1 : 0), Notches) ||
        Notches == 0)
      throw Exception("--wheel takes CONTROL=+N or CONTROL=-N, not " + V);
    Wheel(Name, Notches);
  } else if (AStep.Option == "print") {
    std::printf("%s=%s\n", V.c_str(), Print(V).c_str());
    std::fflush(stdout);
  }
  // Lets events posted by the step run now, so that their errors are found by the checks in
  // RunSteps and the next step meets a settled window.
  Application().ProcessMessages();
}

// Prepares the surroundings, runs the steps and writes the outputs. It returns 0 or throws; the
// guards declared on the way undo the dialog service and the debugger hook in either case.
int TWindowRun::Run()
{
  FRow = FindToolWindow(FOptions.Window);
  if (!FRow)
    throw Exception("no tool window " + FOptions.Window + " (--window-list names them)");
  auto Owned = std::make_unique<TWindowToolDialogs>();
  FDialogs = Owned.get();
  std::unique_ptr<TDialogService> Previous = SetDialogService(std::move(Owned));
  // Puts the earlier service back on every way out, exceptions included. The scripted one is
  // destroyed by that, so FDialogs must not be used afterwards.
  struct TRestore
  {
    std::unique_ptr<TDialogService>& Service;
    ~TRestore() { SetDialogService(std::move(Service)); }
  } Restore{Previous};

  // The windows' timers and the project's clock move only in the run's --ticks, so a run does the
  // same every time, however long its steps take.
  SetToolTimersManual(true);
  TXProject* Project = FMain.Project();
  if (TQVRCadencer* Cadencer = Project->Cadencer())
    Cadencer->SetEnabled(false);
  // A new map wins over a named one when both are given; with neither, the project stays as it is.
  if (FOptions.NewSize > 0) {
    FMain.NotifyMapReplaced();
    Project->NewMap(FOptions.NewSize, FOptions.NewSize, 0);
  } else if (!FOptions.Map.empty()) {
    const String Native = StartName(FOptions.Map);
    // Tested ahead of opening, so a missing file gets its own message instead of a load error.
    if (!std::filesystem::is_regular_file(Native))
      throw Exception(FOptions.Map + ": no such map file");
    FMain.OpenMapFile(NativeToEngineName(Native));
    // Whether the map loaded is read from the project's state: an error text or a missing map name
    // counts as failure.
    if (!Project->LastMapError().empty() || Project->FileNameGameMap().empty())
      throw Exception(FOptions.Map + " does not load: " + Project->LastMapError());
  }
  FWindow = OpenToolWindow(FMain, FOptions.Window);
  if (!FWindow)
    throw Exception("the window " + FOptions.Window + " cannot be made");
  // Opening may leave events behind; they run here so that a modal window they bring up is
  // reported before the first step.
  Application().ProcessMessages();
  if (const String Failure = FModals.Failure(); !Failure.empty())
    throw Exception(Failure);
  TFormScriptDebugger* Debugger = FindFormScriptDebugger();
  // The hook below captures this run, so it must be gone before the run is. Declared after
  // Restore, this guard is destroyed first, so no stop can run steps once the scripted dialogs are
  // gone.
  struct TUnhook
  {
    TFormScriptDebugger* Debugger;
    ~TUnhook()
    {
      if (Debugger)
        Debugger->OnStop = nullptr;
    }
  } Unhook{Debugger};
  if (Debugger)
    Debugger->OnStop = [this, Debugger] { StepsInStop(*Debugger); };
  // By the time this returns, nested stops may have used up the steps and written the outputs,
  // which is why both flags are looked at next.
  RunSteps(nullptr);
  if (!FStopError.empty())
    throw Exception(FStopError);
  if (!FOutputsWritten)
    WriteOutputs(FWindow);
  return 0;
}

void TWindowRun::RunSteps(TFormScriptDebugger* AStop)
{
  // FStopError is tested here because a nested stop may have failed during the step just finished.
  while (FNext < FOptions.Steps.size() && FStopError.empty()) {
    // Checked before each step: once a step has let the script go on, the steps left belong to the
    // next stop or to the outer loop.
    if (AStop && (!AStop->Stopped() || AStop->ResumeRequested()))
      return;
    // A handler's exception is caught by the form and shown as an error box.
    Step(FOptions.Steps[FNext++]);
    if (!FDialogs->Error.empty())
      throw Exception(FDialogs->Error);
    if (const String Failure = FModals.Failure(); !Failure.empty())
      throw Exception(Failure);
  }
}

void TWindowRun::StepsInStop(TFormScriptDebugger& ADebugger)
{
  // Nothing may leave this call but by the script's own way on: a failure ends the steps and is
  // reported once the run is back outside the script.
  try {
    RunSteps(&ADebugger);
    // The steps ran out with the script still held. The outputs are written now, with the debugger
    // as the picture, and the script is sent on, as nothing else would release it. A later
    // breakpoint comes back here and only runs on.
    if (ADebugger.Stopped() && !ADebugger.ResumeRequested()) {
      if (!FOutputsWritten && FStopError.empty()) {
        FOutputsWritten = true;
        WriteOutputs(&ADebugger);
      }
      ADebugger.RunToBreakpoint();
    }
  } catch (const Exception& E) {
    FStopError = E.Message();
  } catch (const std::exception& E) {
    FStopError = E.what();
  }
  if (!FStopError.empty()) {
    // Marks all steps as done and the outputs as written, so the outer loop ends and a failed run
    // leaves no picture; the script must still be let go for Run to get control back and throw.
    FNext = FOptions.Steps.size();
    FOutputsWritten = true;
    ADebugger.RunToBreakpoint();
  }
}

// Writes the map, the scene and the picture, each only when its name was given, and throws at the
// first that fails, leaving the earlier files in place. AShot affects the picture alone; the scene
// comes from the tool window or the main form.
void TWindowRun::WriteOutputs(QWidget* AShot)
{
  if (!FOptions.SaveMap.empty() && !FMain.SaveMapToFile(NativeToEngineName(StartName(FOptions.SaveMap))))
    throw Exception(FOptions.SaveMap + " cannot be written");
  if (!FOptions.Scene.empty()) {
    const QImage Scene = FRow->Scene ? FRow->Scene(*FWindow) : FMain.RenderScreenShot();
    // The format is fixed, so the file holds PNG data whatever its extension.
    if (Scene.isNull() || !Scene.save(Utf8ToQString(StartName(FOptions.Scene)), "PNG"))
      throw Exception(FOptions.Scene + " cannot be written");
  }
  if (!FOptions.Shot.empty()) {
    QImage Shot = AShot->grab().toImage();
    // A shaped window shows only its shape.
    if (!AShot->mask().isEmpty() && !Shot.isNull()) {
      // An alpha channel is needed for the area outside the mask to stay transparent; the clip
      // must be set before drawing, or the full rectangle would be copied.
      QImage Shaped(Shot.size(), QImage::Format_ARGB32);
      Shaped.fill(Qt::transparent);
      QPainter Painter(&Shaped);
      Painter.setClipRegion(AShot->mask());
      Painter.drawImage(0, 0, Shot);
      Painter.end();
      Shot = Shaped;
    }
    if (Shot.isNull() || !Shot.save(Utf8ToQString(StartName(FOptions.Shot)), "PNG"))
      throw Exception(FOptions.Shot + " cannot be written");
  }
}

}  // namespace

// Installs a form-wide hook that holds a pointer to this object, which is why the class cannot be
// copied.
TModalRefusalScope::TModalRefusalScope()
{
  TForm::SetModalRefusal([this](TForm& AForm) {
    if (!FRefused.empty())
      return;
    const String Name = QStringToUtf8(AForm.objectName()), Caption = QStringToUtf8(AForm.windowTitle());
    // The caption is added only when it tells more than the name: a form FormPick titled "Pick" is
    // recorded as FormPick "Pick".
    FRefused = Caption.empty() || Caption == Name ? Name : Name + " \"" + Caption + "\"";
  });
}

// Clears the hook rather than putting back an earlier one, so scopes must not overlap: the end of
// one would switch off the other.
TModalRefusalScope::~TModalRefusalScope()
{
  TForm::SetModalRefusal(nullptr);
}

String TModalRefusalScope::Failure() const
{
  return FRefused.empty() ? String() : "no step can answer the modal window " + FRefused;
}

int RunToolWindow(TMainForm& AMain, const TXEditorOptions& AOptions, const std::filesystem::path& AStartFolder)
{
  // The run object is unwound before a handler prints, so the dialog service and hooks are already
  // restored when the message goes out and 1 is returned.
  try {
    TWindowRun Run(AMain, AOptions, AStartFolder);
    return Run.Run();
  } catch (const Exception& E) {
    std::fprintf(stderr, "editor: %s\n", E.Message().c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "editor: %s\n", E.what());
  }
  return 1;
}
