/*
 * Holds a running script at a statement and lets the user inspect it, step on, or evaluate other
 * code meanwhile. The debugger form is registered through SetDSDebugger; routine entries and exits
 * keep a depth count, and each statement reached decides whether to stop. A stop runs a nested
 * event loop inside StatementReached, so the script's own call waits there until Resume quits that
 * loop. FCurrent is set during a stop, and the views, watches and breakpoints are read through it.
 * The evaluator is a separate window that compiles and runs its own text in a temporary script
 * state.
 */
#include "editor/shell/script_debugger.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>

#include "editor/shell/code_view.h"
#include "editor/shell/main_form.h"
#include "editor/shell/script_fields.h"
#include "forms/convert.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/project/project.h"
#include "qvrbase/scene/cadencer.h"
#include "game/script_host/dm_script.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"
#include "script/program.h"

namespace {

// Owns the single debugger form. A function-local static is built at the first call, so the slot
// exists whichever of the three functions below runs first.
std::unique_ptr<TFormScriptDebugger>& DebuggerSlot()
{
  static std::unique_ptr<TFormScriptDebugger> Slot;
  return Slot;
}

// Item data of the two lists: the variable a watch line carries (nil for a constant, an unknown
// name and every stack line), and whether the line changed since the last refresh.
constexpr int cRoleVariable = Qt::UserRole + 1;
constexpr int cRoleChanged = Qt::UserRole + 2;
// True for a watch line without a variable; the delegate then draws the text in the disabled
// colour.
constexpr int cRoleGrey = Qt::UserRole + 3;

// Passing the list to the item's constructor appends the item and makes the list its owner. The
// variable's address is stored as a plain number and serves as an identity to compare between
// refreshes; it is not dereferenced again from there.
QListWidgetItem* AddLine(QListWidget* AList, const String& AText, const void* AVariable, bool AGrey)
{
  auto* Item = new QListWidgetItem(AnsiToQString(AText), AList);
  Item->setData(cRoleVariable, QVariant::fromValue(quintptr(AVariable)));
  Item->setData(cRoleGrey, AGrey);
  return Item;
}

// Copies text and variable address out of the items, because RefreshView then clears the list,
// which deletes them. The copies are what MarkChangedLines compares against.
std::vector<TFormScriptDebugger::TListLine> Lines(const QListWidget* AList)
{
  std::vector<TFormScriptDebugger::TListLine> Result;
  for (int Row = 0; Row < AList->count(); ++Row) {
    const QListWidgetItem* Item = AList->item(Row);
    Result.push_back({Item->text(), reinterpret_cast<const void*>(Item->data(cRoleVariable).value<quintptr>())});
  }
  return Result;
}

// The sign beside a changed line: a small amber diamond.
const QPixmap& ChangedSign()
{
  // Drawn once, on the first paint that needs it, and not at program start: a QPixmap needs the
  // GUI application to exist already.
  static const QPixmap Sign = [] {
    QPixmap P(12, 12);
    P.fill(Qt::transparent);
    QPainter Painter(&P);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QColor(0x80, 0x40, 0));
    Painter.setBrush(QColor(0xFF, 0xB0, 0x20));
    const QPointF Corners[4] = {{6, 0.5}, {11.5, 6}, {6, 11.5}, {0.5, 6}};
    Painter.drawPolygon(Corners, 4);
    return P;
  }();
  return Sign;
}

// Paints the watch and stack lines: black text on the list's colour, sky blue under a selected or
// focused line with a navy frame round it, grey text for a watch line without a variable, the
// text 18 pixels in, and the changed sign at the line's left.
class TDebuggerLineDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The same painter goes on to the next line, so its pen, brush and font are saved first and
  // restored at the end.
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
  {
    const QRect R = AOption.rect;
    const bool Marked = AOption.state.testFlag(QStyle::State_Selected) || AOption.state.testFlag(QStyle::State_HasFocus);
    APainter->save();
    APainter->fillRect(R, Marked ? QColor(0xA6, 0xCA, 0xF0) : AOption.palette.color(QPalette::Base));
    if (Marked) {
      APainter->setPen(QColor(0, 0, 0x80));
      // A one-pixel pen draws one pixel beyond the rectangle's width and height. For a line of 100
      // by 16 the frame is asked for as 99 by 15, so it covers exactly the line and does not spill
      // onto its neighbours.
      APainter->drawRect(R.adjusted(0, 0, -1, -1));
    }
    if (AIndex.data(cRoleChanged).toBool())
      APainter->drawPixmap(R.left() + 2, R.top() + 1, ChangedSign());
    APainter->setPen(AIndex.data(cRoleGrey).toBool() ? AOption.palette.color(QPalette::Disabled, QPalette::Text)
                                                      : QColor(Qt::black));
    APainter->setFont(AOption.font);
    // The sign takes pixels 2 to 13 from the left, so text starting at 18 leaves a small gap. The
    // inset is the same with or without a sign, which keeps the text from shifting when a line
    // changes.
    APainter->drawText(R.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, AIndex.data(Qt::DisplayRole).toString());
    APainter->restore();
  }
};

// Pairs of a label and a pattern, shared by the evaluator's load and save dialogs.
const char* const cEvaluateFilter = "All files (*.*)|*.*|aix files (*.aix)|*.aix|script files (*.scr)|*.scr";

}  // namespace

// Creates the form at the first call and registers it as the script engine's debugger. Later calls
// return the same form and leave the registration as it is.
TFormScriptDebugger* GetFormScriptDebugger()
{
  if (!DebuggerSlot()) {
    DebuggerSlot() = std::make_unique<TFormScriptDebugger>();
    SetDSDebugger(DebuggerSlot().get());
  }
  return DebuggerSlot().get();
}

// Returns nullptr when no debugger form exists; unlike GetFormScriptDebugger it does not create
// one.
TFormScriptDebugger* FindFormScriptDebugger()
{
  return DebuggerSlot().get();
}

void FreeFormScriptDebugger()
{
  // The registration is withdrawn before the form is destroyed, so the engine is not left with a
  // pointer to a dead form. Another debugger registered in the meantime is left in place.
  if (DebuggerSlot() && DSDebugger() == DebuggerSlot().get())
    SetDSDebugger(nullptr);
  DebuggerSlot().reset();
}

// Every call opens a new window. It has no owner and deletes itself when it is closed, so the
// returned pointer must not be used after that.
TFormScriptEvaluate* ShowScriptEvaluate()
{
  auto* Form = new TFormScriptEvaluate();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->show();
  return Form;
}

// ---- the debugger

TFormScriptDebugger::TFormScriptDebugger(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormScriptDebugger");
  setWindowTitle("FormScriptDebugger");
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(820, 560);
  CreateControls();
  // Must follow CreateControls, which fills FStopActions: the form starts with its stepping and
  // editing actions disabled.
  SetStopped(false);
}

TFormScriptDebugger::~TFormScriptDebugger()
{
  if (DSDebugger() == this)
    SetDSDebugger(nullptr);
  if (FLoop)
    FLoop->quit();
}

// Adding the action to the form as well as to a button makes its shortcut work wherever the focus
// is in the window. An empty shortcut text leaves the action without a key.
QAction* TFormScriptDebugger::AddAction(const char* AName, const QString& ACaption, const QString& AShortcut,
                                        std::function<void()> ARun)
{
  auto* A = new QAction(ACaption, this);
  A->setObjectName(AName);
  if (!AShortcut.isEmpty())
    A->setShortcut(QKeySequence(AShortcut));
  connect(A, &QAction::triggered, this, Guarded(std::move(ARun)));
  addAction(A);
  return A;
}

void TFormScriptDebugger::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Tools = new QToolBar(this);
  Layout->addWidget(Tools);
  const auto Tool = [&](const char* AButton, QAction* AAction) {
    auto* B = new QToolButton(Tools);
    B->setObjectName(AButton);
    B->setDefaultAction(AAction);
    Tools->addWidget(B);
    return B;
  };
  QAction* Over = AddAction("ActionStepOver", "Step Over", "F10", [this] { StepOver(); });
  QAction* Into = AddAction("ActionStepInto", "Step Into", "F11", [this] { StepInto(); });
  QAction* Run = AddAction("ActionRun", "Run ", "F5", [this] { RunToBreakpoint(); });
  Tool("ToolButtonStepOver", Over);
  Tool("ToolButtonStepInto", Into);
  Tool("ToolButtonRun", Run);
  Tool("ToolButtonDeleteBreakpoints", AddAction("ActionDeleteBreakpoints", "Delete all breakpoints", "", [this] {
         DeleteAllBreakpoints();
       }));
  QAction* Toggle = AddAction("ActionToggleDebugger", "Disable / Enable debugger", "", [this] { ToggleDebugger(); });
  Toggle->setCheckable(true);
  FDebuggerButton = Tool("ToolButtonDebugger", Toggle);
  // An empty widget that takes up the spare width, which pushes the Evaluate button to the right
  // end of the bar.
  auto* Spacer = new QWidget(Tools);
  Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Tools->addWidget(Spacer);
  QAction* Eval = AddAction("ActionEvaluate", "Evaluate", "Ctrl+F9", [this] { Evaluate(); });
  Tool("ToolButtonEvaluate", Eval);
  QAction* EditWatchAction = AddAction("ActionEditWatch", "Edit watch", "", [this] { EditWatch(); });
  QAction* AddStack = AddAction("ActionAddStackVariable", "Add stack variable", "Ctrl+Ins", [this] { AddStackVariable(); });
  QAction* RemoveStack =
      AddAction("ActionRemoveStackVariable", "Remove selected variable from stack", "", [this] { RemoveStackVariable(); });
  // These actions are enabled during a stop and disabled otherwise, by SetStopped. The remaining
  // ones stay enabled, and their methods do nothing while no script is stopped.
  FStopActions = {Over, Into, Run, AddStack, RemoveStack, EditWatchAction, Eval};

  auto* Split = new QSplitter(Qt::Horizontal, this);
  Layout->addWidget(Split, 1);
  FCode = new TXCodeView(0, Split);
  FCode->setObjectName("SynEdit");
  FCode->setReadOnly(false);
  FCode->OnGutterClick = [this](Integer ALine) { GuardedCall([&] { GutterClick(ALine); }); };
  // Mouse events of a scrolling widget arrive at its viewport, so the filter is installed there.
  // Without mouse tracking, moves would be reported only with a button held, and the hints of
  // eventFilter would not appear on hovering.
  FCode->viewport()->installEventFilter(this);
  FCode->viewport()->setMouseTracking(true);
  auto* Right = new QSplitter(Qt::Vertical, Split);
  Split->setStretchFactor(0, 1);
  Split->setSizes({560, 260});
  // Builds one side panel: a title, its two sign buttons and the list. AWidget is a reference to
  // the member, so the call itself sets FWatches or FStack.
  const auto Side = [&](const char* ATitle, const char* AList, QListWidget*& AWidget, QAction* AAdd, QAction* ARemove) {
    auto* Box = new QWidget(Right);
    Box->setMinimumHeight(100);
    auto* V = new QVBoxLayout(Box);
    V->setContentsMargins(0, 0, 0, 0);
    auto* Head = new QHBoxLayout;
    Head->addWidget(new QLabel(ATitle, Box), 1);
    // "+" and "-" run the actions and follow their enabled state.
    const auto SignButton = [&](const QString& AName, const char* ASign, QAction* AAction) {
      auto* B = new QToolButton(Box);
      B->setObjectName(AName);
      B->setText(ASign);
      B->setToolTip(AAction->text());
      B->setEnabled(AAction->isEnabled());
      // The button triggers the action rather than having it as default action, which would
      // replace the sign with the action's caption. The enabled state therefore has to be copied
      // by hand, once above and again at each change of the action.
      connect(B, &QToolButton::clicked, AAction, &QAction::trigger);
      connect(AAction, &QAction::changed, B, [B, AAction] { B->setEnabled(AAction->isEnabled()); });
      return B;
    };
    QToolButton* Plus = SignButton(QString(AList) + "Add", "+", AAdd);
    QToolButton* Minus = SignButton(QString(AList) + "Remove", "-", ARemove);
    Head->addWidget(Plus);
    Head->addWidget(Minus);
    V->addLayout(Head);
    AWidget = new QListWidget(Box);
    AWidget->setObjectName(AList);
    V->addWidget(AWidget, 1);
  };
  QAction* AddWatchAction = AddAction("ActionAddWatch", "Add new watch variable", "Ins", [this] { AddWatch(); });
  QAction* RemoveWatchAction = AddAction("ActionRemoveWatch", "-", "", [this] { RemoveWatch(); });
  Side("  Local variables", "ListBoxWatches", FWatches, AddWatchAction, RemoveWatchAction);
  Side("  Stack variables", "ListBoxStack", FStack, AddStack, RemoveStack);
  // Enter edits the selected watch where the watch list has the focus (the code view keeps its Enter).
  removeAction(EditWatchAction);
  EditWatchAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  // A widget shortcut fires only when a widget that holds the action has the focus. That is why
  // the action is taken off the form and added to the watch list.
  EditWatchAction->setShortcutContext(Qt::WidgetShortcut);
  FWatches->addAction(EditWatchAction);
  connect(FWatches, &QListWidget::itemDoubleClicked, this, Guarded([this] { EditWatch(); }));
  connect(FStack, &QListWidget::itemDoubleClicked, this, Guarded([this] { EditStackVariable(FStack->currentRow()); }));
  // A double click on the empty part of the watch list adds a watch.
  FWatches->viewport()->installEventFilter(this);
  FWatches->installEventFilter(this);
  for (QListWidget* List : {FWatches, FStack})
    List->setItemDelegate(new TDebuggerLineDelegate(List));
}

// Finds the script state behind the stopped statement: from the current program up to its root,
// whose host link is taken to be a TXScriptState. Returns nullptr when nothing is stopped or there
// is no root or link, so callers must test it. The breakpoints and the debugger switch are reached
// this way.
TXScriptState* TFormScriptDebugger::StoppedState() const
{
  if (IsIdle())
    return nullptr;
  TDSProgram* Root = DSRootProgram(FCurrent->GetProgram());
  return Root ? static_cast<TXScriptState*>(Root->HostLink()) : nullptr;
}

bool TFormScriptDebugger::IsBreakpoint(Integer ALine) const
{
  TXScriptState* State = StoppedState();
  if (!State)
    return false;
  const TXBreakpoints& Points = State->Breakpoints();
  return std::find(Points.begin(), Points.end(), ALine) != Points.end();
}

// Keeps each line at most once in the list: setting a line that is present and clearing one that
// is absent both do nothing. Lines are zero-based, as the watcher and the code view count them
// here.
void TFormScriptDebugger::SetBreakpoint(Integer ALine, bool AOn)
{
  TXScriptState* State = StoppedState();
  if (!State)
    return;
  TXBreakpoints& Points = State->Breakpoints();
  auto It = std::find(Points.begin(), Points.end(), ALine);
  if (AOn && It == Points.end()) {
    Points.push_back(ALine);
  } else if (!AOn && It != Points.end()) {
    *It = Points.back();
    // Removal overwrites the entry with the last one and drops the last, so the order is not kept:
    // clearing 3 in {3, 8, 12} leaves {12, 8}.
    Points.pop_back();
  }
}

// Counts nested routines. The outermost entry starts in running mode, so a fresh script stops at a
// breakpoint and not at its first statement. Deeper entries leave the mode alone, which lets
// StepInto stop inside a called routine.
void TFormScriptDebugger::RoutineEntered(TDSWatcher&)
{
  if (++FDepth == 1)
    FRun = true;
}

void TFormScriptDebugger::RoutineLeft(TDSWatcher& AWatcher)
{
  // An exit without a counted entry is ignored, so the depth does not fall below zero.
  if (FDepth <= 0)
    return;
  --FDepth;
  // The routine being stepped over has ended, so no further statement will carry its frame. Ending
  // the run here makes the next statement reached, usually in the caller, the stop.
  if (FStepOverFrame == AWatcher.Frame())
    FRun = false;
  // The outermost routine is done: the watcher must not be kept, a pending step has lost its
  // target, and the window goes away until the next stop. Scripts run during a stop are counted
  // too, so their end does not bring the depth to zero.
  if (FDepth == 0) {
    FCurrent = nullptr;
    FResume = false;
    FStepOverFrame = 0;
    hide();
  }
}

// Decides for each statement whether the script stops, and if so does not return until the user
// resumes. While running, a statement stops it when it is in the frame being stepped over or on a
// breakpoint; when FRun is already false, the next statement stops it.
void TFormScriptDebugger::StatementReached(TDSWatcher& AWatcher)
{
  if (FLoop) {
    // A script that runs while another is stopped (the stop serves messages): it runs on.
    ++FRefusedStops;
    DebugErrorLog("Script debugger: a second stop while a script is stopped is refused; the script runs on");
    return;
  }
  // Set before the test below, since IsBreakpoint finds the breakpoint list through FCurrent. Each
  // early return has to clear it again, or the form would look stopped while the script runs.
  FCurrent = &AWatcher;
  if (FRun && (AWatcher.Frame() == FStepOverFrame || IsBreakpoint(AWatcher.Line())))
    FRun = false;
  if (FRun) {
    FCurrent = nullptr;
    return;
  }
  // The step has reached its goal. A frame left here would make a later plain run stop in that
  // routine as if it were still being stepped over.
  FStepOverFrame = 0;
  TDSProgram* Program = AWatcher.GetProgram();
  TDSProgram* Root = Program ? DSRootProgram(Program) : nullptr;
  if (!Root) {
    FCurrent = nullptr;
    return;
  }
  show();
  raise();
  const String Declaration = Program->GetDeclarationText();
  if (TXScriptState* State = StoppedState()) {
    setWindowTitle(AnsiToQString("Script Debuger: State = " + State->Name() + "  Prog = " + Declaration));
    FDebuggerButton->defaultAction()->setChecked(State->DebuggerEnabled());
  } else {
    setWindowTitle(AnsiToQString("Script Debuger: Prog = " + Declaration));
  }
  // Must be set before RefreshView, whose MarkLines marks this line in the code view.
  FStopLine = AWatcher.Line();
  FCode->setUpdatesEnabled(false);
  RefreshView();
  // The caret goes to the stop; a stop on or below the last visible line scrolls it to the middle.
  const int Visible = std::max(1, int(FCode->SendScintilla(QsciScintilla::SCI_LINESONSCREEN)));
  const int CaretLine = FStopLine + 1, TopLine = FCode->firstVisibleLine() + 1;
  if (CaretLine < TopLine)
    FCode->setFirstVisibleLine(FStopLine);
  else if (Visible < CaretLine - TopLine + 2)
    FCode->setFirstVisibleLine(std::max(0, CaretLine - (Visible - 1) / 2 - 1));
  // The watcher's column is one-based and the editor's index zero-based; a column of 0 is held at
  // 0.
  FCode->setCursorPosition(FStopLine, std::max<int>(AWatcher.Column() - 1, 0));
  FCode->setUpdatesEnabled(true);
  QEventLoop Loop;
  FLoop = &Loop;
  // FCurrent and FLoop are both set by now: SetStopped takes the held program from FCurrent, and
  // Resume does nothing without a loop.
  SetStopped(true);
  FRun = false;
  FResume = false;
  if (OnStop)
    QTimer::singleShot(0, &Loop, [this] {
      if (OnStop)
        OnStop();
    });
  // The script waits here, inside its own call, while the rest of the program is served.
  Loop.exec();
  // The loop object dies with this call, so the pointer is cleared first. With FCurrent and the
  // stop line cleared as well, MarkLines takes the breakpoint and stop marks out of the view while
  // the script runs.
  FLoop = nullptr;
  SetStopped(false);
  FCurrent = nullptr;
  FStopLine = -1;
  MarkLines();
}

// Switches everything that depends on a stop: the actions, the program the script host holds, the
// main form and the map's progress. The main form is disabled during a stop because the nested
// loop still delivers its events.
void TFormScriptDebugger::SetStopped(bool AStopped)
{
  for (QAction* A : FStopActions)
    A->setEnabled(AStopped);
  TXDMScript* Host = GetDMScript();
  Host->SetHeldProgram(AStopped && FCurrent ? DSRootProgram(FCurrent->GetProgram()) : nullptr);
  if (MainForm) {
    MainForm->setEnabled(!AStopped);
    TXProject* Project = MainForm->Project();
    // The frames wait with the script: nothing of the map moves while it is stopped.
    if (Project && AStopped && !FPausedProgress) {
      // Read before the pause: it remembers whether the frames were running. If they were already
      // off when the script stopped, it stays false and the resume does not start them.
      FPausedProgress = Project->Cadencer()->Enabled();
      Project->PauseProgress();
    } else if (Project && !AStopped && FPausedProgress) {
      FPausedProgress = false;
      Project->ResumeProgress();
    }
  }
}

// Sets how the script goes on and asks the loop to quit. The script does not move inside this
// call: it continues when control is back in StatementReached, after the handler that called this
// has returned.
void TFormScriptDebugger::Resume(bool ARun)
{
  if (IsIdle() || !FLoop)
    return;
  FRun = ARun;
  FResume = true;
  FLoop->quit();
}

void TFormScriptDebugger::StepOver()
{
  if (IsIdle())
    return;
  const uint32_t Frame = FCurrent->Frame();
  Resume(true);
  // Setting this after Resume is in time, as the loop has only been asked to quit. A routine
  // called from the current statement has another frame and so runs through unless it meets a
  // breakpoint; the next statement in this frame stops.
  FStepOverFrame = Frame;
}

void TFormScriptDebugger::StepInto()
{
  // With FRun false the very next statement stops, whether it is in the same routine, a called one
  // or the caller.
  Resume(false);
}

void TFormScriptDebugger::RunToBreakpoint()
{
  // The stop has zeroed the step-over frame, so no step target is left over and the run goes on to
  // a breakpoint or the script's end.
  Resume(true);
}

void TFormScriptDebugger::DeleteAllBreakpoints()
{
  if (TXScriptState* State = StoppedState()) {
    State->Breakpoints().clear();
    RefreshView();
  }
}

void TFormScriptDebugger::ToggleDebugger()
{
  if (TXScriptState* State = StoppedState()) {
    State->SetDebuggerEnabled(!State->DebuggerEnabled());
    FDebuggerButton->defaultAction()->setChecked(State->DebuggerEnabled());
  }
}

void TFormScriptDebugger::Evaluate()
{
  if (IsIdle())
    return;
  if (MainForm)
    MainForm->setEnabled(true);
  ShowScriptEvaluate();
  // The idle test above means a script is stopped here, so the main form goes back to the disabled
  // state that SetStopped gave it.
  if (MainForm)
    MainForm->setEnabled(false);
}

void TFormScriptDebugger::AddWatch()
{
  if (IsIdle())
    return;
  WideString Name;
  Dialogs().InputQuery(u"Add new watch variable", u"Name", Name);
  AddWatchName(WideToAnsi(Name));
}

void TFormScriptDebugger::AddWatchName(const String& AName)
{
  if (IsIdle())
    return;
  // Names are compared without regard to case, so adding "Count" after "count" does not add a
  // second line. The view is refreshed either way.
  if (std::none_of(FWatchNames.begin(), FWatchNames.end(), [&](const String& N) { return SameText(N, AName); }))
    FWatchNames.push_back(AName);
  RefreshView();
}

void TFormScriptDebugger::RemoveWatch()
{
  const int Row = FWatches->currentRow();
  if (IsIdle() || Row < 0 || Row >= int(FWatchNames.size()))
    return;
  // RefreshView adds one line for each watch name, in order, so the list row is also the index
  // into FWatchNames. Anything that adds lines to this list must keep that pairing.
  FWatchNames.erase(FWatchNames.begin() + Row);
  RefreshView();
}

void TFormScriptDebugger::EditWatch()
{
  const int Row = FWatches->currentRow();
  if (IsIdle() || Row < 0 || Row >= int(FWatchNames.size()))
    return;
  const String Name = FWatchNames[size_t(Row)];
  TDSBaseObject* Symbol = nullptr;
  TDSVariant Value;
  // Only variables can be edited; for a constant, a routine or an unknown name no dialog appears.
  // The new value is passed on as text, and the message is shown only if the user confirmed and
  // the write was refused.
  if (FCurrent->ReadValue(Name, Symbol, Value) && Symbol && Symbol->GetKind() == skVariable) {
    WideString Text = AnsiToWide(DSVariantToText(Value));
    if (Dialogs().InputQuery(AnsiToWide("Edit '" + Symbol->GetDeclarationText() + "'"), u"Enter new value", Text) &&
        !FCurrent->WriteValue(Name, TDSVariant(WideToAnsi(Text))))
      ShowMessage(u"Can't set value");
  }
  RefreshView();
}

void TFormScriptDebugger::AddStackVariable()
{
  TXStateMachine* Machine = GetDMScript()->RunningStateMachine();
  if (IsIdle() || !Machine)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Add new stack variable", u"Name = value", Answer))
    return;
  const String Text = WideToAnsi(Answer);
  const size_t Equals = Text.find('=');
  // The first '=' divides name from value, so a later one belongs to the value. Text without '='
  // or starting with it, such as "=5", is refused, since there would be no name.
  if (Equals == String::npos || Equals == 0) {
    ShowMessage(u"Invalid format");
    return;
  }
  Machine->Variables().SetValue(Text.substr(0, Equals), Trim(Text.substr(Equals + 1)));
  RefreshView();
}

// AIndex is the row in the stack list, which equals the variable's index because RefreshView lists
// them in order. The validity test also covers -1, the row of a list without a selection, as far
// as IsIndexValid rejects it.
void TFormScriptDebugger::EditStackVariable(Integer AIndex)
{
  TXStateMachine* Machine = GetDMScript()->RunningStateMachine();
  if (IsIdle() || !Machine || !Machine->Variables().IsIndexValid(AIndex))
    return;
  TXStateMachineStack& Vars = Machine->Variables();
  WideString Value = AnsiToWide(Vars.GetValueInd(AIndex));
  if (Dialogs().InputQuery(AnsiToWide("Edit '" + Vars.GetName(AIndex) + "' stack variable"), u"Enter new value", Value))
    Vars.SetValueInd(AIndex, WideToAnsi(Value));
  RefreshView();
}

void TFormScriptDebugger::RemoveStackVariable()
{
  TXStateMachine* Machine = GetDMScript()->RunningStateMachine();
  const int Row = FStack->currentRow();
  if (IsIdle() || !Machine || Row < 0 || Row >= Machine->Variables().GetCount())
    return;
  Machine->Variables().Delete(Row);
  RefreshView();
}

// Rebuilds both lists and the code text from the stopped script, keeping selection and scrolling.
// Changes are marked against the previous refresh, not the previous stop, so a second refresh
// without new values clears the marks. Does nothing while idle, so the last contents stay in view.
void TFormScriptDebugger::RefreshView()
{
  if (IsIdle())
    return;
  // Must be taken before the lists are cleared below; MarkChangedLines needs both the old lines
  // and the new.
  FPreviousWatches = Lines(FWatches);
  FPreviousStack = Lines(FStack);
  const auto Keep = [](QListWidget* AList) { return std::pair{AList->currentRow(), AList->verticalScrollBar()->value()}; };
  const auto Restore = [](QListWidget* AList, std::pair<int, int> AKept) {
    // The list may have become shorter: row 4 of a list that now has three lines becomes row 2,
    // and an empty list gives -1, which selects nothing.
    AList->setCurrentRow(std::min(AKept.first, AList->count() - 1));
    AList->verticalScrollBar()->setValue(AKept.second);
  };
  const auto Watches = Keep(FWatches), Stack = Keep(FStack);
  FWatches->setUpdatesEnabled(false);
  FWatches->clear();
  for (const String& Name : FWatchNames) {
    TDSBaseObject* Symbol = nullptr;
    TDSVariant Value;
    const bool Read = FCurrent->ReadValue(Name, Symbol, Value);
    if (Read && Symbol && Symbol->GetKind() == skVariable) {
      const TDSTypeBase* Type = static_cast<TDSVariable*>(Symbol)->Type();
      // A variable's line starts with the first letter of its type in lower case: an Integer named
      // Count that holds 5 shows as "i: Count = 5".
      const String TypeName = Type ? LowerCase(Type->Name().substr(0, 1)) : String("?");
      AddLine(FWatches, TypeName + ": " + Symbol->Name() + " = " + DSVariantToText(Value), Symbol, false);
    } else if (Symbol && Symbol->GetKind() != skVariable) {
      AddLine(FWatches, "*: " + Symbol->GetDeclarationText(), nullptr, true);
    } else {
      // Names that were not found and variables whose value could not be read both end up here.
      // The line stays in the list, so rows and watch names remain paired.
      AddLine(FWatches, Name + " = <nil>", nullptr, true);
    }
  }
  Restore(FWatches, Watches);
  FWatches->setUpdatesEnabled(true);
  FStack->setUpdatesEnabled(false);
  FStack->clear();
  if (TXStateMachine* Machine = GetDMScript()->RunningStateMachine())
    for (Integer I = 0; I < Machine->Variables().GetCount(); ++I)
      AddLine(FStack,
              std::to_string(I) + ": " + Machine->Variables().GetName(I) + " = " + Machine->Variables().GetValueInd(I),
              nullptr, false);
  Restore(FStack, Stack);
  FStack->setUpdatesEnabled(true);
  MarkChangedLines();
  // The code view shows the stopped program's text, its caret, left column and top line kept.
  if (TDSProgram* Program = FCurrent->GetProgram()) {
    TDSProgram* Root = DSRootProgram(Program);
    int Line = 0, Index = 0;
    FCode->getCursorPosition(&Line, &Index);
    const int Top = FCode->firstVisibleLine();
    const int Left = int(FCode->SendScintilla(QsciScintilla::SCI_GETXOFFSET));
    const bool ReadOnly = FCode->isReadOnly();
    // The root program's whole source is shown, also when the stop is in a nested program.
    // Replacing the text disturbs the view, so caret, scroll offsets and read-only state are taken
    // above and put back below.
    FCode->SetEngineText(Root ? Root->Source() : String());
    FCode->setReadOnly(ReadOnly);
    FCode->setCursorPosition(Line, Index);
    FCode->setFirstVisibleLine(Top);
    FCode->SendScintilla(QsciScintilla::SCI_SETXOFFSET, Left);
  }
  MarkLines();
}

void TFormScriptDebugger::MarkChangedLines()
{
  // A stack line changed where the previous refresh had a line at its index with another text.
  for (int Row = 0; Row < FStack->count(); ++Row) {
    QListWidgetItem* Item = FStack->item(Row);
    // Only lines with an earlier counterpart can be marked: after "0: A = 1" becomes "0: A = 2"
    // the line is marked, while a variable newly added at the end is not.
    Item->setData(cRoleChanged, !FPreviousStack.empty() && size_t(Row) < FPreviousStack.size() &&
                                    FPreviousStack[size_t(Row)].Text != Item->text());
  }
  // A watch line by the variable it carries: new, or its previous line's index is past the list,
  // or that previous line differs from the line now at the same index.
  for (int Row = 0; Row < FWatches->count(); ++Row) {
    QListWidgetItem* Item = FWatches->item(Row);
    const void* Variable = reinterpret_cast<const void*>(Item->data(cRoleVariable).value<quintptr>());
    bool Changed = false;
    // Lines without a variable have no identity to look up and are not marked. With no previous
    // lines at all, as at the first refresh, nothing is marked, or the whole list would count as
    // new.
    if (Variable && !FPreviousWatches.empty()) {
      const auto It = std::find_if(FPreviousWatches.begin(), FPreviousWatches.end(),
                                   [&](const TListLine& L) { return L.Variable == Variable; });
      const size_t At = size_t(It - FPreviousWatches.begin());
      Changed = It == FPreviousWatches.end() || int(At) >= FWatches->count() || It->Text != FWatches->item(int(At))->text();
    }
    Item->setData(cRoleChanged, Changed);
  }
}

void TFormScriptDebugger::MarkLines()
{
  TXScriptState* State = StoppedState();
  // Without a stopped script an empty list is passed, which removes the breakpoint marks from the
  // view; the breakpoints themselves stay with their script state.
  FCode->SetLineMarks(State ? State->Breakpoints() : TXBreakpoints(), FStopLine);
}

void TFormScriptDebugger::GutterClick(Integer ALine)
{
  if (IsIdle())
    return;
  SetBreakpoint(ALine, !IsBreakpoint(ALine));
  RefreshView();
}

// Builds the hint for the word at a point: value and declaration for a variable, the declaration
// alone for another symbol. It is empty when nothing is stopped or the word cannot be read.
// AVariable tells the caller how much height the hint needs.
String TFormScriptDebugger::HintAt(const QPoint& APoint, bool& AVariable) const
{
  AVariable = false;
  const String Word = QStringToAnsi(FCode->wordAtPoint(APoint));
  TDSBaseObject* Symbol = nullptr;
  TDSVariant Value;
  if (IsIdle() || Word.empty() || !FCurrent->ReadValue(Word, Symbol, Value) || !Symbol)
    return String();
  AVariable = Symbol->GetKind() == skVariable;
  return AVariable ? DSVariantToText(Value) + "\r" + Symbol->GetDeclarationText() : Symbol->GetDeclarationText();
}

// Handles three watched widgets: Enter in the watch list, a double click on that list's empty
// area, and mouse moves and presses in the code view. Returning true consumes the event; the rest
// goes on to the base class.
bool TFormScriptDebugger::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AObject == FWatches && AEvent->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(AEvent)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      GuardedCall([&] { EditWatch(); });
      return true;
    }
    return TForm::eventFilter(AObject, AEvent);
  }
  if (AObject == FWatches->viewport() && AEvent->type() == QEvent::MouseButtonDblClick) {
    if (!FWatches->itemAt(static_cast<QMouseEvent*>(AEvent)->pos())) {
      GuardedCall([&] { AddWatch(); });
      return true;
    }
    return TForm::eventFilter(AObject, AEvent);
  }
  if (AObject != FCode->viewport())
    return TForm::eventFilter(AObject, AEvent);
  if (AEvent->type() == QEvent::MouseMove) {
    const QPoint At = static_cast<QMouseEvent*>(AEvent)->pos();
    bool Variable = false;
    const String Hint = HintAt(At, Variable);
    if (Hint.empty()) {
      QToolTip::hideText();
    } else {
      // Above the line under the mouse: three lines for a value and its declaration, two otherwise.
      const int LineHeight = FCode->fontMetrics().height();
      // With a line height of 15 the hint is placed 48 pixels higher for a variable and 32
      // otherwise, so it does not cover the word. Near the top edge, where that would be negative,
      // it goes to the mouse position.
      QPoint Place = At - QPoint(0, Variable ? 3 * LineHeight + 3 : 2 * (LineHeight + 1));
      if (Place.y() < 0)
        Place = At;
      QToolTip::showText(FCode->viewport()->mapToGlobal(Place), AnsiToQString(Hint), FCode);
    }
  } else if (AEvent->type() == QEvent::MouseButtonPress) {
    auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    // Ctrl + click watches the word.
    if (Mouse->button() == Qt::LeftButton && (Mouse->modifiers() & Qt::ControlModifier) && !IsIdle()) {
      const String Word = QStringToAnsi(FCode->wordAtPoint(Mouse->pos()));
      if (!Word.empty())
        GuardedCall([&] { AddWatchName(Word); });
      // The press is consumed even when there is no word under the mouse, so a Ctrl click during a
      // stop does not reach the editor and move its caret.
      return true;
    }
  }
  return TForm::eventFilter(AObject, AEvent);
}

// The argument is left alone, so closing is not refused here. The form is not destroyed by it
// either: StatementReached shows it again at the next stop.
void TFormScriptDebugger::FormCloseQuery(bool&)
{
  // Closing lets a stopped script run on to its next breakpoint.
  if (FLoop)
    Resume(true);
}

// ---- the evaluator

TFormScriptEvaluate::TFormScriptEvaluate(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormScriptEvaluate");
  setWindowTitle("FormScriptEvaluate");
  resize(560, 420);
  auto* Layout = new QVBoxLayout(this);
  FHint = new QLabel(this);
  FHint->setObjectName("LabelHint");
  Layout->addWidget(FHint);
  FCode = new TXCodeView(1, this);
  FCode->setObjectName("SynEdit");
  FCode->setMarginWidth(0, 20);
  Layout->addWidget(FCode, 1);
  auto* Buttons = new QHBoxLayout;
  FAutoClose = new QCheckBox("Auto Close", this);
  FAutoClose->setObjectName("CheckBoxAutoClose");
  FAutoClose->setChecked(true);
  Buttons->addWidget(FAutoClose, 1);
  const auto Button = [&](const char* AName, const char* ACaption, const char* AShortcut, std::function<void()> ARun) {
    auto* A = new QAction(ACaption, this);
    A->setObjectName(QString(AName).replace("Button", "Action"));
    A->setShortcut(QKeySequence(AShortcut));
    addAction(A);
    connect(A, &QAction::triggered, this, Guarded(std::move(ARun)));
    auto* B = new QToolButton(this);
    B->setObjectName(AName);
    B->setDefaultAction(A);
    Buttons->addWidget(B);
  };
  Button("ButtonSaveScript", "Save script", "Ctrl+S", [this] { SaveScript(); });
  Button("ButtonLoadScript", "Load script", "Ctrl+O", [this] { LoadScript(); });
  Button("ButtonExecuteScript", "Execute script", "F5", [this] { ExecuteScript(); });
  Layout->addLayout(Buttons);
  FCode->installEventFilter(this);
}

void TFormScriptEvaluate::ExecuteScript()
{
  // Compile errors go to the debug log (the state's compile logs them), not to this window.
  {
    // The state lives only in this block, so script and variables are gone before the window may
    // close. They do not carry over from one execution to the next.
    TXScriptState State;
    TStringList Lines;
    for (const String& Line : FCode->EngineLines())
      Lines.Add(Line);
    State.SetCode(Lines);
    // This window is opened while another script is stopped, and a second stop would be refused,
    // so its own script runs without the debugger.
    State.SetDebuggerEnabled(false);
    State.Compile();
    State.Execute();
  }
  if (FAutoClose->isChecked())
    Close();
}

void TFormScriptEvaluate::LoadScript()
{
  // The dialog starts in the program folder and puts the chosen file into the same variable. If
  // that file cannot be read, the exception leaves before the editor is touched, so the text in
  // view is kept.
  String Name = ProgramFolder();
  TPersonsFileScope Scope;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load script", Name, cEvaluateFilter, "aix"))
    return;
  TStringList Lines;
  if (!ReadFileStream(Name, [&](TStream* AStream) {
        Lines.LoadFromStream(AStream);
        return true;
      }))
    throw Exception("Cannot open file " + Name);
  FCode->SetEngineText(Lines.Text());
}

void TFormScriptEvaluate::SaveScript()
{
  String Name = ProgramFolder();
  TPersonsFileScope Scope;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save script", Name, cEvaluateFilter, "aix"))
    return;
  TStringList Lines;
  for (const String& Line : FCode->EngineLines())
    Lines.Add(Line);
  Lines.SaveToFile(Name);
}

void TFormScriptEvaluate::InsertSymbol(const String& AName, const String& ADeclaration)
{
  // The name replaces the selected text, or goes in at the caret if nothing is selected. The focus
  // then returns from the popup to the editor, so typing can continue.
  FCode->replaceSelectedText(AnsiToQString(AName));
  FCode->setFocus();
  FHint->setText(AnsiToQString(ADeclaration));
}

bool TFormScriptEvaluate::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AObject == FCode && AEvent->type() == QEvent::KeyPress) {
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    // The keypad flag is masked out and the rest must be Ctrl alone, so Ctrl+Shift+Space is left
    // to the editor.
    if (Key->key() == Qt::Key_Space && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
      TFrmScriptFields* Popup = GetFrmScriptFields();
      Popup->OnSetText = [this](const String& AName, const String& ADeclaration) { InsertSymbol(AName, ADeclaration); };
      Popup->ShowFor(FCode->WordAtCaret(true));
      return true;
    }
  }
  if (AObject == FCode && (AEvent->type() == QEvent::KeyRelease || AEvent->type() == QEvent::MouseButtonPress)) {
    // Key releases are used because the editor has by then handled the key and the caret is at its
    // new word. When no declaration is found the last hint stays, which keeps a function's
    // parameters in view while its arguments are typed.
    const String Declaration = GetFrmScriptFields()->FindFunctionDeclaration(FCode->WordAtCaret(false));
    if (!Declaration.empty())
      FHint->setText(AnsiToQString(Declaration));
  }
  return TForm::eventFilter(AObject, AEvent);
}
