/*
 * Edits the states of a bound TXStateMachine and, in a second window, its variables. FStates, the
 * rows of FStateList and the machine's states share one index, so adding, deleting and moving
 * change them together. A selection ends in ListBoxStatesClick, which fills the fields and has
 * ShowDocument put the state's own document into the one code view. Typed text goes back to the
 * state at once through SynEditOnChange, so compiling and saving read the state and not the view.
 * FFilling is raised while controls are filled, so that their change signals write nothing back.
 * Compiler errors and search hits share one message list, whose text JumpToMessage parses again
 * for state, line and column.
 */
#include "editor/shell/aix_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>

#include "editor/shell/code_view.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/script_fields.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/qt/desktop.h"
#include "rtl/codepage.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

// ---- the find and replace dialog

class TAIXFindDialog : public QDialog
{
public:
  // One class serves both dialogs: the replace controls are created in either case and merely
  // hidden for Find, so ReplaceText and the button pointers stay valid. Cancel hides the dialog
  // instead of destroying it, which keeps the typed texts and lets the editor hold its pointer.
  TAIXFindDialog(bool AReplace, QWidget* AParent) : QDialog(AParent)
  {
    setObjectName(AReplace ? "ReplaceDialog" : "FindDialog");
    setWindowTitle(AReplace ? "Replace" : "Find");
    auto* Grid = new QGridLayout(this);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName("EditFindText");
    Grid->addWidget(new QLabel("Find what:", this), 0, 0);
    Grid->addWidget(FindEdit, 0, 1);
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName("EditReplaceText");
    auto* ReplaceLabel = new QLabel("Replace with:", this);
    Grid->addWidget(ReplaceLabel, 1, 0);
    Grid->addWidget(ReplaceEdit, 1, 1);
    ReplaceLabel->setVisible(AReplace);
    ReplaceEdit->setVisible(AReplace);
    MatchCase = new QCheckBox("Match case", this);
    MatchCase->setObjectName("CheckBoxMatchCase");
    WholeWord = new QCheckBox("Whole word only", this);
    WholeWord->setObjectName("CheckBoxWholeWord");
    Grid->addWidget(MatchCase, 2, 0);
    Grid->addWidget(WholeWord, 2, 1);
    // The search runs forward: the direction is shown fixed, the scope chosen.
    auto* Direction = new QRadioButton("Down", this);
    Direction->setObjectName("RadioButtonDown");
    Direction->setChecked(true);
    Direction->setEnabled(false);
    Direction->setVisible(false);
    AllStates = new QCheckBox("In all states", this);
    AllStates->setObjectName("CheckBoxAllStates");
    Grid->addWidget(Direction, 3, 0);
    Grid->addWidget(AllStates, 3, 1);
    auto* Buttons = new QHBoxLayout;
    FindButton = new QPushButton(AReplace ? "Find next" : "Find", this);
    FindButton->setObjectName("ButtonFind");
    Buttons->addWidget(FindButton);
    ReplaceButton = new QPushButton("Replace", this);
    ReplaceButton->setObjectName("ButtonReplace");
    ReplaceAllButton = new QPushButton("Replace All", this);
    ReplaceAllButton->setObjectName("ButtonReplaceAll");
    ReplaceButton->setVisible(AReplace);
    ReplaceAllButton->setVisible(AReplace);
    Buttons->addWidget(ReplaceButton);
    Buttons->addWidget(ReplaceAllButton);
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("ButtonCancel");
    connect(Cancel, &QPushButton::clicked, this, &QDialog::hide);
    Buttons->addWidget(Cancel);
    Grid->addLayout(Buttons, 4, 0, 1, 2);
  }

  // Filled by position: match case comes first, whole word second.
  TAIXFindOptions Options() const { return {MatchCase->isChecked(), WholeWord->isChecked()}; }
  String FindText() const { return QStringToAnsi(FindEdit->text()); }
  String ReplaceText() const { return QStringToAnsi(ReplaceEdit->text()); }

  QLineEdit* FindEdit;
  QLineEdit* ReplaceEdit;
  QCheckBox* MatchCase;
  QCheckBox* WholeWord;
  QCheckBox* AllStates;
  QPushButton* FindButton;
  QPushButton* ReplaceButton;
  QPushButton* ReplaceAllButton;
};

namespace {

// Held in a function-local static, so it is built on first use and does not belong to an editor
// window: a handler can be registered before the editor exists and stays after it is freed.
std::map<Cardinal, std::function<void(TXStateMachine*)>>& RenamedHandlers()
{
  static std::map<Cardinal, std::function<void(TXStateMachine*)>> Handlers;
  return Handlers;
}

const char* const cAIXFilter = "AIX (*.aix)|*.aix|All Files (*.*)|*.*";
// Lies above Qt::UserRole, so it cannot collide with the roles Qt uses itself for an item's text
// and background.
constexpr int cErrorRole = Qt::UserRole + 1;

// Space and the control characters delimit, as does the listed punctuation. Underscore and both
// quote marks are not in the list and so count as part of a word. The parameter is unsigned
// because a signed char from 128 up would be negative and pass the <= 32 test.
bool WholeWordDelimiter(unsigned char C)
{
  return C <= 32 || String("@!#$%&()*+,-./:;<=>?[\\]^{|}~").find(char(C)) != String::npos;
}

// The word test of the find dialogs, on Unicode characters. It differs from WholeWordDelimiter: a
// quote mark ends a word here, so a whole-word search for end finds 'end' in quotes, which
// FindWholeWord does not.
bool IsWordChar(QChar C)
{
  return C.isLetterOrNumber() || C == '_';
}

// The next hit of AWhat in ALines from (ALine, AIndex) on, forward; false when none.
bool FindInLines(const QStringList& ALines, const QString& AWhat, const TAIXFindOptions& AOptions, int& ALine,
                 int& AIndex)
{
  // An empty text would match at every position, and callers that step on by its length would stay
  // on the spot forever.
  if (AWhat.isEmpty())
    return false;
  const Qt::CaseSensitivity Case = AOptions.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // ALine and AIndex are written on a hit only, so after a failed search the caller still has its
  // start position. AIndex applies to the first line searched; later lines start at 0. An index at
  // or behind the end of a line simply moves the search to the next one.
  for (int L = std::max(ALine, 0); L < ALines.size(); ++L) {
    const QString& Line = ALines[L];
    for (int From = L == ALine ? AIndex : 0; From <= Line.size();) {
      const int At = Line.indexOf(AWhat, From, Case);
      if (At < 0)
        break;
      const int End = At + int(AWhat.size());
      // Example, whole word "end" in "append end": the hit at 3 follows a 'p' and is refused, the
      // search goes on from 4, and the hit at 7 has a space before it and the line's end behind
      // it, so 7 is returned.
      if (!AOptions.WholeWord ||
          ((At == 0 || !IsWordChar(Line[At - 1])) && (End >= Line.size() || !IsWordChar(Line[End])))) {
        ALine = L;
        AIndex = At;
        return true;
      }
      // One character on, not the length of the text, so that a hit overlapping the refused one is
      // still tried.
      From = At + 1;
    }
  }
  return false;
}

// Tells whether a replacement would change nothing under the chosen options. Without match case,
// "Begin" and "begin" count as the same, so a replacement that changes case alone needs match case
// on.
bool SameFindTexts(const String& AText, const String& AWith, const TAIXFindOptions& AOptions)
{
  return AOptions.MatchCase ? AText == AWith : SameText(AText, AWith);
}

// Gives the same lines for both kinds of line end. A text that ends with a break yields a last
// empty line: "a\r\nb\n" becomes "a", "b" and "".
QStringList SplitLines(const QString& AText)
{
  QStringList Lines = AText.split('\n');
  for (QString& Line : Lines)
    if (Line.endsWith('\r'))
      Line.chop(1);
  return Lines;
}

void LinesToStrings(const std::vector<String>& ALines, TStringList& AList)
{
  AList.Clear();
  for (const String& Line : ALines)
    AList.Add(Line);
}

// Puts breaks between the lines and none after the last, so that the view shows as many lines as
// the state has: three lines give two breaks.
String JoinLines(const TStrings& ALines)
{
  String Text;
  for (Integer I = 0; I < ALines.Count(); ++I) {
    if (I > 0)
      Text += '\n';
    Text += ALines.Strings(I);
  }
  return Text;
}

// The engine name a dialog starts from: the program folder.
String ProgramFolderStart()
{
  return ProgramFolder();
}

}  // namespace

// Ignores case and returns a position counted from 1, with 0 for no hit or an empty word. "end" in
// "  end;" is found at index 2, with a space before and a semicolon behind, and gives 3.
Integer FindWholeWord(const String& AWord, const String& AText)
{
  const String Word = LowerCase(AWord), Text = LowerCase(AText);
  if (Word.empty())
    return 0;
  for (size_t At = Text.find(Word); At != String::npos; At = Text.find(Word, At + 1)) {
    const bool Before = At == 0 || WholeWordDelimiter(Byte(Text[At - 1]));
    const size_t End = At + Word.size();
    const bool After = End >= Text.size() || WholeWordDelimiter(Byte(Text[End]));
    if (Before && After)
      return Integer(At + 1);
  }
  return 0;
}

// Indents by three spaces a level and returns one line for each line taken, which the caller's
// caret relies on. Example: "begin", "a;", "end else begin", "b;", "end;" get 0, 3, 0, 3 and 0
// spaces. The third line both closes and opens, so it is drawn one level back while Level stays 1
// for the line after it.
std::vector<String> AutoFormatLines(const std::vector<String>& ALines)
{
  std::vector<String> Result;
  Integer Level = 0;
  const auto Has = [](const String& ALine, std::initializer_list<const char*> AWords) {
    return std::any_of(AWords.begin(), AWords.end(), [&](const char* W) { return FindWholeWord(W, ALine) > 0; });
  };
  for (const String& Raw : ALines) {
    const String Line = Trim(Raw);
    const bool Opens = Has(Line, {"begin", "case", "repeat"});
    const bool Closes = Has(Line, {"end", "until"});
    Integer Indent = Level;
    if (Opens && Closes) {
      Indent = std::max<Integer>(Level - 1, 0);
    } else if (Opens) {
      // Raised after Indent was taken, so the opening line keeps the outer level and the lines
      // after it move in.
      ++Level;
    } else if (Closes) {
      // Lowered before Indent is taken, so a closing line stands under its opener. The floor of 0
      // covers a surplus "end": a negative level would turn into a huge count in the size_t
      // conversion below.
      Level = std::max<Integer>(Level - 1, 0);
      Indent = Level;
    }
    // Blank lines stay empty instead of receiving trailing spaces.
    Result.push_back(Line.empty() ? Line : String(size_t(Indent * 3), ' ') + Line);
  }
  return Result;
}

// Reads the digits right behind "line: " and "column: ", for example 12 and 5 from "[Line: 12
// Column: 5]". The text is lowered first, so the case of the message does not matter. A missing
// key or one without digits gives 0. AddMessage's callers and JumpToMessage depend on this
// wording.
void MessagePosition(const String& AMessage, Integer& ALine, Integer& AColumn)
{
  const String Text = LowerCase(AMessage);
  const auto NumberAfter = [&](const char* AKey) {
    const size_t At = Text.find(AKey);
    Integer Value = 0;
    if (At == String::npos)
      return Value;
    for (size_t I = At + std::char_traits<char>::length(AKey); I < Text.size() && Text[I] >= '0' && Text[I] <= '9'; ++I)
      Value = Value * 10 + (Text[I] - '0');
    return Value;
  };
  ALine = NumberAfter("line: ");
  AColumn = NumberAfter("column: ");
}

TAIXEditor* GetAIXEditor()
{
  return GetSlotWindow<TAIXEditor>();
}

void FreeAIXEditor()
{
  FreeSlotWindow<TAIXEditor>();
}

TAIXVarsEditor* GetAIXVarsEditor()
{
  return GetSlotWindow<TAIXVarsEditor>();
}

void FreeAIXVarsEditor()
{
  FreeSlotWindow<TAIXVarsEditor>();
}

// ---- the editor

TAIXEditor::TAIXEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("AIXEditor");
  resize(1120, 680);
  CreateControls();
  FMachine.OnEmptied = [this] { Unbound(); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FMachine.MapReplaced(); });
  NewMachine();
  UpdateCaption();
  // Brings the panels into their first state: without a row the fields are hidden and the "Select
  // a state" label shows.
  ListBoxStatesClick();
}

TAIXEditor::~TAIXEditor()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
  // The callback captures this. Cleared here, it cannot call Unbound on a window whose controls
  // are already being torn down.
  FMachine.OnEmptied = nullptr;
  // The popup's OnSetText callback holds a pointer to this editor, so the popup goes with it.
  FreeFrmScriptFields();
}

// The object name is the key by which Action finds the action again. It is added to the window as
// well as to the menu, so that its shortcut and the tool button work for actions that have no
// menu, such as "ActionMoveUp".
QAction* TAIXEditor::AddAction(QWidget* AMenu, const char* AName, const QString& ACaption, const QString& AShortcut,
                               std::function<void()> ARun)
{
  auto* A = new QAction(ACaption, this);
  A->setObjectName(AName);
  if (!AShortcut.isEmpty())
    A->setShortcut(QKeySequence(AShortcut));
  A->setShortcutContext(Qt::WindowShortcut);
  connect(A, &QAction::triggered, this, Guarded(std::move(ARun)));
  if (AMenu)
    AMenu->addAction(A);
  addAction(A);
  return A;
}

// Gives null for an unknown name. UpdateActions uses the result unchecked, so the names there must
// match those given in CreateControls, which has to run first.
QAction* TAIXEditor::Action(const char* AName) const
{
  return findChild<QAction*>(AName);
}

void TAIXEditor::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Menus = new QMenuBar(this);
  Layout->setMenuBar(Menus);
  QMenu* File = Menus->addMenu("File");
  AddAction(File, "ActionNew", "New", "", [this] { NewMachine(); });
  AddAction(File, "ActionOpen", "Open...", "F2", [this] {
    if (!FMachine)
      return;
    String Name = ProgramFolderStart();
    TPersonsFileScope Scope;
    if (Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name, cAIXFilter, "aix"))
      LoadFile(Name);
  });
  AddAction(File, "ActionSave", "Save...", "Ctrl+S", [this] { SaveFile(); });
  AddAction(File, "ActionSaveAs", "Save as...", "", [this] { SaveFileAs(); });
  AddAction(File, "ActionExit", "Exit", "", [this] { Close(); });
  QMenu* Edit = Menus->addMenu("Edit");
  AddAction(Edit, "ActionSearch", "Search", "Ctrl+F", [this] { SearchCommand(); });
  AddAction(Edit, "ActionSearchAll", "Search In All States", "Shift+Ctrl+F", [this] {
    SearchCommand();
    // After SearchCommand, which clears the box; the other way round the tick would be lost. The
    // replace action below follows the same order.
    FFindDialog->AllStates->setChecked(true);
  });
  AddAction(Edit, "ActionFindNext", "FindNext", "F3", [this] { FindNextCommand(); });
  AddAction(Edit, "ActionReplace", "Replace", "Ctrl+R", [this] { ReplaceCommand(); });
  AddAction(Edit, "ActionReplaceAll", "Replace In All States", "Shift+Ctrl+R", [this] {
    ReplaceCommand();
    FReplaceDialog->AllStates->setChecked(true);
  });
  AddAction(Edit, "ActionPrevState", "Previous State", "Shift+F6", [this] { MoveToState(-1); });
  AddAction(Edit, "ActionNextState", "Next State", "F6", [this] { MoveToState(1); });
  QAction* Format = AddAction(Edit, "ActionAutoFormat", "Auto Format", "Ctrl+F12", [this] { ToolButtonAutoFormatClick(); });
  AddAction(Edit, "ActionNextMessage", "Next Message", "F4", [this] { MoveToMessage(1); });
  AddAction(Edit, "ActionPrevMessage", "Previous message", "Shift+F4", [this] { MoveToMessage(-1); });
  QMenu* States = Menus->addMenu("States");
  QAction* Add = AddAction(States, "ActionAddState", "Add State", "", [this] { AddState(); });
  QAction* Delete = AddAction(States, "ActionDeleteState", "Delete State(s)", "", [this] { DeleteState(); });
  QAction* Compile = AddAction(States, "ActionCompile", "Compile script", "Alt+C", [this] { ACCompileScriptExecute(); });
  QAction* CompileAll = AddAction(States, "ActionCompileAll", "Compile all scripts", "Ctrl+Alt+C", [this] { CompileAllScripts(); });
  AddAction(States, "ActionRemoveBreakpoints", "Remove script breakpoints", "", [this] { RemoveBreakpoints(false); });
  AddAction(States, "ActionRemoveAllBreakpoints", "Remove all scripts breakpoints", "", [this] { RemoveBreakpoints(true); });
  AddAction(States, "ActionDisableDebugger", "Disable debugger for all states", "", [this] { DisableDebuggerForAll(); });
  AddAction(States, "ActionExecuteState", "ExecuteState", "", [this] { ExecuteState(); });
  QMenu* Help = Menus->addMenu("Help");
  AddAction(Help, "ActionAbout", "About...", "", [] { ShowMessage(u"\r\n     AIX Editor     \r\n"); });

  auto* Tools = new QToolBar(this);
  Tools->setObjectName("ToolBar");
  Layout->addWidget(Tools);
  // A button takes over the QAction of the menu, so UpdateActions enables or disables both by
  // setting the action once.
  const auto Button = [&](const char* AName, QAction* AAction) {
    auto* B = new QToolButton(Tools);
    B->setObjectName(AName);
    B->setDefaultAction(AAction);
    Tools->addWidget(B);
    return B;
  };
  Button("ToolButtonNew", Action("ActionNew"));
  Button("ToolButtonOpen", Action("ActionOpen"));
  Button("ToolButtonSave", Action("ActionSave"));
  Button("ToolButtonAddState", Add);
  Button("ToolButtonDeleteState", Delete);
  Button("ToolButtonCompile", Compile);
  Button("ToolButtonCompileAll", CompileAll);
  Button("ToolButtonMoveUp", AddAction(nullptr, "ActionMoveUp", "Move up", "", [this] { MoveState(-1); }));
  Button("ToolButtonMoveDown", AddAction(nullptr, "ActionMoveDown", "Move down", "", [this] { MoveState(1); }));
  Button("ToolButtonVariables", AddAction(nullptr, "ActionVariables", "Variables", "", [this] { VariablesButtonClick(); }));
  Button("ToolButtonAutoFormat", Format);
  FFindStateEdit = new QLineEdit(Tools);
  FFindStateEdit->setObjectName("EditFindState");
  FFindStateEdit->setMaximumWidth(140);
  Tools->addWidget(FFindStateEdit);
  Button("ToolButtonFindNext", AddAction(nullptr, "ActionFindStateNext", "Find next", "", [this] { FindStateNext(true); }));
  Button("ToolButtonFindPrev", AddAction(nullptr, "ActionFindStatePrev", "Find prev", "", [this] { FindStatePrev(true); }));
  // Enter finds the next state with the focus kept in the edit line (showing a state gives it to
  // the code view).
  connect(FFindStateEdit, &QLineEdit::returnPressed, this, Guarded([this] {
            FindStateNext(true);
            FFindStateEdit->setFocus();
          }));

  auto* Split = new QSplitter(Qt::Horizontal, this);
  Layout->addWidget(Split, 1);
  FStateList = new QListWidget(Split);
  FStateList->setObjectName("ListBoxStates");
  FStateList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // setCurrentRow does not emit itemClicked, so code that changes the row has to call
  // ListBoxStatesClick itself to bring the fields and the code view along.
  connect(FStateList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxStatesClick(); }));
  auto* Right = new QWidget(Split);
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(2, 2, 2, 2);
  FSelectLabel = new QLabel("Select a state to edit...", Right);
  FSelectLabel->setObjectName("PanelSelect");
  FSelectLabel->setAlignment(Qt::AlignCenter);
  RightLayout->addWidget(FSelectLabel);
  FStatePanel = new QWidget(Right);
  FStatePanel->setObjectName("PanelState");
  RightLayout->addWidget(FStatePanel, 1);
  Split->setStretchFactor(1, 1);
  Split->setSizes({200, 700});

  auto* Panel = new QVBoxLayout(FStatePanel);
  Panel->setContentsMargins(0, 0, 0, 0);
  auto* Fields = new QGridLayout;
  Panel->addLayout(Fields);
  FName = new QLineEdit(FStatePanel);
  FName->setObjectName("EditName");
  Fields->addWidget(new QLabel("Name", FStatePanel), 0, 0);
  Fields->addWidget(FName, 0, 1);
  auto* Stay = new QToolButton(FStatePanel);
  Stay->setObjectName("ButtonStayOnTop");
  Stay->setText("#");
  Stay->setToolTip("Stay on top");
  Stay->setCheckable(true);
  connect(Stay, &QToolButton::toggled, this, [this](bool AOn) {
    // Changing a window flag makes Qt hide the window, so one that was visible has to be shown
    // again.
    const bool Shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, AOn);
    if (Shown)
      show();
  });
  Fields->addWidget(Stay, 0, 2);
  FDescription = new QPlainTextEdit(FStatePanel);
  FDescription->setObjectName("MemoDescription");
  FDescription->setMaximumHeight(48);
  Fields->addWidget(new QLabel("Description", FStatePanel), 1, 0);
  Fields->addWidget(FDescription, 1, 1, 1, 2);
  auto* Boxes = new QHBoxLayout;
  const auto Box = [&](const char* AName, const char* ACaption) {
    auto* B = new QCheckBox(ACaption, FStatePanel);
    B->setObjectName(AName);
    Boxes->addWidget(B);
    return B;
  };
  FScenarioRecord = Box("CheckBoxScenarioRecord", "Scenario Record");
  FDebugger = Box("CheckBoxDebugger", "Enable debugger");
  FLanServer = Box("CheckBoxLanServerRecord", "Lan Server Record");
  FLanClient = Box("CheckBoxLanClientRecord", "Lan Client Record");
  FLanClientExecute = Box("CheckBoxLanClientExecute", "Lan Client Execute");
  Boxes->addStretch(1);
  Panel->addLayout(Boxes);
  FHint = new QLabel(FStatePanel);
  FHint->setObjectName("LabelHint");
  Panel->addWidget(FHint);
  auto* CodeSplit = new QSplitter(Qt::Vertical, FStatePanel);
  Panel->addWidget(CodeSplit, 1);
  FCode = new TXCodeView(0, CodeSplit);
  FCode->setObjectName("SynEdit");
  FMessages = new QListWidget(CodeSplit);
  FMessages->setObjectName("ListBoxMessages");
  FMessages->setMinimumHeight(50);
  CodeSplit->setStretchFactor(0, 1);
  CodeSplit->setSizes({400, 90});

  // textEdited comes from the user's typing and not from setText, so this handler needs no
  // FFilling test. The row text is changed along with the name because JumpToMessage finds a state
  // by its row text.
  connect(FName, &QLineEdit::textEdited, this, Guarded([this] {
            if (TXScriptState* S = SelectedState()) {
              S->SetName(QStringToAnsi(FName->text()));
              FStateList->item(ItemIndex())->setText(FName->text());
              FModified = true;
            }
          }));
  // Unlike textEdited, textChanged also fires when ListBoxStatesClick sets the description;
  // without the FFilling test, merely selecting a state would mark the machine as modified.
  connect(FDescription, &QPlainTextEdit::textChanged, this, Guarded([this] {
            if (FFilling)
              return;
            if (TXScriptState* S = SelectedState()) {
              S->SetDescription(QStringToAnsi(FDescription->toPlainText()));
              FModified = true;
            }
          }));
  const std::pair<QCheckBox*, Byte> Flags[] = {{FScenarioRecord, srfScenarioRecord}, {FLanServer, srfLanServerRecord},
                                               {FLanClient, srfLanClientRecord}, {FLanClientExecute, srfLanClientExecute}};
  for (const auto& [B, Flag] : Flags)
    connect(B, &QCheckBox::toggled, this, Guarded([this, B = B, Flag = Flag] { SetFlag(B, Flag); }));
  connect(FDebugger, &QCheckBox::toggled, this, Guarded([this] { SetDebuggerFlag(); }));
  connect(FCode, &QsciScintilla::textChanged, this, Guarded([this] { SynEditOnChange(); }));
  connect(FCode, &QsciScintilla::cursorPositionChanged, this, Guarded([this] { SynEditStatusChange(); }));
  FCode->OnGutterClick = [this](Integer ALine) { GuardedCall([&] { SynEditGutterClick(ALine); }); };
  FCode->installEventFilter(this);
  connect(FMessages, &QListWidget::itemDoubleClicked, this, Guarded([this] { JumpToMessage(); }));

  FFindDialog = new TAIXFindDialog(false, this);
  connect(FFindDialog->FindButton, &QPushButton::clicked, this, Guarded([this] {
            const String Text = FFindDialog->FindText();
            // Kept for FindNextCommand, which repeats the last search without the dialog. The
            // replace dialog stores its search in the same two fields.
            FLastFind = Text;
            FLastOptions = FFindDialog->Options();
            if (FFindDialog->AllStates->isChecked()) {
              SearchInAllStates(Text, FLastOptions);
              FFindDialog->hide();
            } else if (!FindInShownState(Text, FLastOptions)) {
              ShowMessage(u"Text was not founded");
            }
          }));
  FReplaceDialog = new TAIXFindDialog(true, this);
  connect(FReplaceDialog->FindButton, &QPushButton::clicked, this, Guarded([this] {
            FLastFind = FReplaceDialog->FindText();
            FLastOptions = FReplaceDialog->Options();
            if (!FindInShownState(FLastFind, FLastOptions))
              ShowMessage(u"Text was not founded");
          }));
  // APrompt is handed on through FPromptReplace, not as an argument, because the answer "All"
  // switches the prompting off in the middle of the run. In all states there is no prompting
  // whichever button was pressed.
  const auto Replace = [this](bool APrompt) {
    const String Text = FReplaceDialog->FindText(), With = FReplaceDialog->ReplaceText();
    if (FReplaceDialog->AllStates->isChecked()) {
      ReplaceInAllStates(Text, With, FReplaceDialog->Options());
      return;
    }
    FPromptReplace = APrompt;
    if (SameFindTexts(Text, With, FReplaceDialog->Options()))
      return;
    FReplaceDialog->hide();
    ReplaceInShownState(Text, With, FReplaceDialog->Options());
  };
  // The lambda is copied into the connection, since the local one ends with this method.
  connect(FReplaceDialog->ReplaceButton, &QPushButton::clicked, this, Guarded([Replace] { Replace(true); }));
  connect(FReplaceDialog->ReplaceAllButton, &QPushButton::clicked, this, Guarded([Replace] { Replace(false); }));
}

void TAIXEditor::SetStateMachine(TXStateMachine* AMachine, bool AMapOwned)
{
  // Why: the list goes with the machine bound before, also when nothing is bound: its states are not
  // owned, and a machine unbound may be freed next.
  ClearStates();
  if (!AMachine) {
    FMachine.Set(nullptr);
    return;
  }
  FMachine.Set(AMachine, AMapOwned);
  // Kept as a bare address, so that ClearStates can recognise this machine's variables in the
  // other window without reaching into the machine, which may be gone by then.
  FBoundVariables = &AMachine->Variables();
  FFileName = AMachine->FileName();
  UpdateCaption();
  // Copied before FillStateList, which ends in ListBoxStatesClick; in a visible window that calls
  // Remember and overwrites both values with the row just filled in. The old row is selected again
  // only if the same file is bound and the row still exists.
  const String File = FRememberedFile;
  const Integer Index = FRememberedIndex;
  FillStateList();
  if (SameText(FFileName, File) && Index >= 0 && Index < StateCount())
    SelectState(Index);
}

void TAIXEditor::Unbound()
{
  // The machine is gone: nothing of it may be reached any more.
  ClearStates();
  FFileName.clear();
  UpdateCaption();
}

void TAIXEditor::ClearStates()
{
  // Its variables window lets go of the machine too.
  if (TAIXVarsEditor* Vars = WindowSlot<TAIXVarsEditor>().get(); Vars && FBoundVariables && Vars->Stack() == FBoundVariables)
    Vars->SetStack(nullptr);
  FBoundVariables = nullptr;
  // Must come before FStates is emptied: FShown points into it, and ShowDocument first writes the
  // caret back through that pointer.
  ShowDocument(nullptr);
  FShown = nullptr;
  FStates.clear();
  // Unsaved edits are forgotten here without a question, so a caller that cares has to ask first,
  // as FormCloseQuery does.
  FModified = false;
  FFilling = true;
  FStateList->clear();
  FMessages->clear();
  FFilling = false;
  FStatePanel->hide();
  FSelectLabel->show();
  UpdateActions();
}

Integer TAIXEditor::ItemIndex() const
{
  return FStateList->currentRow();
}

// Null for an index out of range, which includes the -1 of a list without a current row.
TAIXEditorState* TAIXEditor::EditorState(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < StateCount() ? FStates[size_t(AIndex)].get() : nullptr;
}

// Null also for a listed state that is not a script state, so callers have one test for "nothing
// to edit".
TXScriptState* TAIXEditor::SelectedState() const
{
  TAIXEditorState* S = FMachine ? EditorState(ItemIndex()) : nullptr;
  return S ? S->State : nullptr;
}

// Has to run before the machine clears or reloads its states, because the entries hold plain
// pointers to them. The list rows stay, and FillStateList can still read the current and the top
// row from them.
void TAIXEditor::FreeEditorStates()
{
  ShowDocument(nullptr);
  FStates.clear();
}

void TAIXEditor::FillStateList()
{
  FreeEditorStates();
  FFilling = true;
  if (!FMachine) {
    FStateList->clear();
    FFilling = false;
    return;
  }
  // Both rows are read before the list is cleared, so that refilling keeps the selection and the
  // scroll position. Top is -1 for an empty list and is then not used.
  const int Top = FStateList->indexAt(QPoint(1, 1)).row();
  const int Index = std::max(FStateList->currentRow(), 0);
  FStateList->setUpdatesEnabled(false);
  FStateList->clear();
  for (Integer I = 0; I < FMachine->GetStateCount(); ++I) {
    // States of another class than script states are not edited here: they are listed by name.
    auto Editor = std::make_unique<TAIXEditorState>();
    Editor->State = dynamic_cast<TXScriptState*>(FMachine->GetState(I));
    FStateList->addItem(AnsiToQString(FMachine->GetStateName(I)));
    FStates.push_back(std::move(Editor));
  }
  FStateList->setUpdatesEnabled(true);
  // The old row is limited to the new list: row 7 with five states left becomes row 4.
  if (FStateList->count() > 0)
    FStateList->setCurrentRow(std::min(Index, FStateList->count() - 1), QItemSelectionModel::ClearAndSelect);
  if (Top >= 0 && Top < FStateList->count())
    FStateList->scrollToItem(FStateList->item(Top), QAbstractItemView::PositionAtTop);
  FFilling = false;
  ListBoxStatesClick();
}

// The caret and the top line belong to the view and not to the document, so they are stored in the
// state's entry before another document is shown.
void TAIXEditor::KeepCaret()
{
  if (!FShown)
    return;
  FCode->getCursorPosition(&FShown->CaretLine, &FShown->CaretIndex);
  FShown->TopLine = FCode->firstVisibleLine();
}

void TAIXEditor::ShowDocument(TAIXEditorState* AState)
{
  // Runs while FShown still names the state being left.
  KeepCaret();
  // Restored at the end instead of lowered, because ListBoxStatesClick calls this with FFilling
  // already raised.
  const bool Was = FFilling;
  FFilling = true;
  FShown = AState;
  if (!AState) {
    // An empty document releases the state's own one, so that its entry can be destroyed.
    FCode->setDocument(QsciDocument());
    FFilling = Was;
    return;
  }
  // The text is loaded on the first showing only. Later the same document is attached again, which
  // preserves the state's undo history.
  if (!AState->DocumentMade) {
    FCode->setDocument(AState->Document);
    FCode->SetEngineText(AState->State ? JoinLines(AState->State->Code()) : String());
    // Without this, the first undo would take back the loading and leave an empty text.
    FCode->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    AState->DocumentMade = true;
  } else {
    FCode->setDocument(AState->Document);
  }
  FCode->Recolour();
  FCode->setCursorPosition(AState->CaretLine, AState->CaretIndex);
  // After the caret, since setCursorPosition scrolls the caret into view and would spoil the
  // stored top line.
  FCode->setFirstVisibleLine(AState->TopLine);
  FCode->Renumber();
  FCode->SetLineMarks(AState->State ? AState->State->Breakpoints() : TXBreakpoints());
  FFilling = Was;
}

// The common end of the paths that change the selection. It falls back to the first row when none
// is current, and shows the label in place of the fields if the row is not a script state.
void TAIXEditor::ListBoxStatesClick()
{
  FFilling = true;
  if (FStateList->currentRow() < 0 && FStateList->count() > 0)
    FStateList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  TAIXEditorState* S = FMachine ? EditorState(ItemIndex()) : nullptr;
  if (S && S->State) {
    FHint->clear();
    FSelectLabel->hide();
    FStatePanel->show();
    TXScriptState* State = S->State;
    TXFrmTools::SetControlText(FName, State->Name());
    FDescription->setPlainText(AnsiToQString(State->Description()));
    TXFrmTools::SetEditBool(FScenarioRecord, State->HasRecordFlag(srfScenarioRecord));
    TXFrmTools::SetEditBool(FLanServer, State->HasRecordFlag(srfLanServerRecord));
    TXFrmTools::SetEditBool(FLanClient, State->HasRecordFlag(srfLanClientRecord));
    TXFrmTools::SetEditBool(FLanClientExecute, State->HasRecordFlag(srfLanClientExecute));
    TXFrmTools::SetEditBool(FDebugger, State->DebuggerEnabled());
    // A state that is shown already is not attached again, so clicking its row leaves the caret
    // and the scroll position alone.
    if (FShown != S)
      ShowDocument(S);
    FCode->show();
  } else {
    ShowDocument(nullptr);
    FStatePanel->hide();
    FSelectLabel->show();
  }
  UpdateActions();
  // Lowered, not restored: a caller that raised FFilling itself finds it down after this call.
  FFilling = false;
  // A hidden window neither takes the focus nor overwrites the remembered row, which
  // SetStateMachine needs when the same file is bound again.
  if (isVisible()) {
    if (S)
      FCode->setFocus();
    Remember();
    // Finding a state goes on from the row the user chose last.
    FFindStatePos = ItemIndex();
  }
}

void TAIXEditor::Remember()
{
  FRememberedFile = FFileName;
  FRememberedIndex = ItemIndex();
  FRememberedName = FStateList->currentItem() ? QStringToAnsi(FStateList->currentItem()->text()) : String();
}

void TAIXEditor::UpdateActions()
{
  const bool Selected = ItemIndex() >= 0;
  const int Count = FStateList->count();
  Action("ActionAddState")->setEnabled(true);
  Action("ActionDeleteState")->setEnabled(Selected);
  Action("ActionCompile")->setEnabled(Selected);
  Action("ActionMoveUp")->setEnabled(Selected && Count > 1);
  Action("ActionMoveDown")->setEnabled(ItemIndex() < Count - 1 && Count > 1);
}

// The current row is left as it is, so a jump within the shown state does not refill the fields.
void TAIXEditor::SelectState(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= FStateList->count() || AIndex == ItemIndex())
    return;
  FStateList->setCurrentRow(AIndex, QItemSelectionModel::ClearAndSelect);
  ListBoxStatesClick();
}

// Wraps round at both ends: with five rows, -1 from row 0 leads to row 4, and +1 from row 4 leads
// to row 0.
void TAIXEditor::MoveToState(Integer AStep)
{
  const int Count = FStateList->count();
  if (Count == 0)
    return;
  int Row = ItemIndex() + AStep;
  if (Row < 0)
    Row = Count - 1;
  else if (Row >= Count)
    Row = 0;
  FStateList->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
  ListBoxStatesClick();
}

// The script states of the selected rows, or the current one if that gives none. The record and
// debugger boxes show the current state but write to this whole set.
std::vector<TXScriptState*> TAIXEditor::ChosenStates() const
{
  std::vector<TXScriptState*> States;
  for (int Row = 0; Row < FStateList->count(); ++Row)
    if (FStateList->item(Row)->isSelected())
      if (TAIXEditorState* S = EditorState(Row); S && S->State)
        States.push_back(S->State);
  if (States.empty())
    if (TXScriptState* S = SelectedState())
      States.push_back(S);
  return States;
}

void TAIXEditor::SetFlag(QCheckBox* ABox, Byte AFlag)
{
  if (FFilling || !FMachine)
    return;
  for (TXScriptState* S : ChosenStates())
    S->SetRecordFlag(AFlag, ABox->isChecked());
  FModified = true;
}

// Unlike the record flags, the debugger switch does not count as an edit, so closing does not ask
// to save because of it.
void TAIXEditor::SetDebuggerFlag()
{
  if (FFilling || !FMachine)
    return;
  for (TXScriptState* S : ChosenStates())
    S->SetDebuggerEnabled(FDebugger->isChecked());
}

void TAIXEditor::AddState()
{
  FHint->clear();
  if (!FMachine)
    return;
  auto* State = new TXScriptState();
  // The entry, the row and the machine's state are appended together; the other methods reach all
  // three by one index.
  FStates.push_back(std::make_unique<TAIXEditorState>());
  FStates.back()->State = State;
  FStateList->addItem(AnsiToQString(State->Name()));
  FMachine->AddState(State);
  FModified = true;
  FStateList->setCurrentRow(FStateList->count() - 1, QItemSelectionModel::ClearAndSelect);
  ListBoxStatesClick();
}

void TAIXEditor::DeleteState()
{
  const Integer Index = ItemIndex();
  TAIXEditorState* S = EditorState(Index);
  if (!FMachine || !S || MessageDlg(u"Delete state?", mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  // The view has to let go first: the state is deleted next and then the entry that owns the shown
  // document.
  if (FShown == S)
    ShowDocument(nullptr);
  // Taken from the machine by index because S->State is null for a state of another class, which
  // can be deleted here too.
  FMachine->DeleteState(FMachine->GetState(Index));
  FStates.erase(FStates.begin() + Index);
  FFilling = true;
  // takeItem hands the row over to the caller, so it has to be deleted here.
  delete FStateList->takeItem(Index);
  // The same index now names the following state. After deleting the last of five rows, index 4 is
  // limited to 3, the one before it.
  if (FStateList->count() > 0)
    FStateList->setCurrentRow(std::min<int>(Index, FStateList->count() - 1), QItemSelectionModel::ClearAndSelect);
  FFilling = false;
  FModified = true;
  ListBoxStatesClick();
}

void TAIXEditor::MoveState(Integer AStep)
{
  const Integer Index = ItemIndex(), Other = Index + AStep;
  if (!FMachine || FStateList->count() < 2 || Index < 0 || Other < 0 || Other >= FStateList->count())
    return;
  FMachine->ExchangeStates(Index, Other);
  // Swaps the owning pointers, so document, caret and undo history travel with their state. The
  // entries themselves do not move in memory and FShown stays valid.
  std::swap(FStates[size_t(Index)], FStates[size_t(Other)]);
  const QString Text = FStateList->item(Index)->text();
  FStateList->item(Index)->setText(FStateList->item(Other)->text());
  FStateList->item(Other)->setText(Text);
  FModified = true;
  FStateList->setCurrentRow(Other, QItemSelectionModel::ClearAndSelect);
  ListBoxStatesClick();
}

// Searches both bounds inclusively, downwards or upwards depending on which is larger. An empty
// text is contained in any name, so it matches the first row tried.
bool TAIXEditor::FindStateFrom(Integer AFrom, Integer ATo)
{
  const QString Text = FFindStateEdit->text();
  const Integer Step = AFrom <= ATo ? 1 : -1;
  for (Integer I = AFrom; Step > 0 ? I <= ATo : I >= ATo; I += Step)
    if (FStateList->item(I)->text().contains(Text, Qt::CaseInsensitive)) {
      FFindStatePos = I;
      SelectState(I);
      return true;
    }
  return false;
}

void TAIXEditor::FindStateNext(bool AUser)
{
  const Integer Last = FStateList->count() - 1;
  if (Last < 0)
    return;
  Integer Pos = FFindStatePos + 1;
  if (Pos <= 0 || Pos >= Last)
    Pos = 0;
  if (FindStateFrom(Pos, Last))
    return;
  // Nothing was found from Pos on, so the search is repeated once over the whole list: with five
  // rows the position becomes 4, the next start 5, and that is turned to 0. Passing false stops a
  // second repeat when no name matches.
  FFindStatePos = Last;
  if (AUser)
    FindStateNext(false);
}

void TAIXEditor::FindStatePrev(bool AUser)
{
  const Integer Last = FStateList->count() - 1;
  if (Last < 0)
    return;
  Integer Pos = FFindStatePos - 1;
  if (Pos <= 0 || Pos >= Last)
    Pos = Last;
  if (FindStateFrom(Pos, 0))
    return;
  // The same single repeat for the other direction: position 0 gives a start of -1, which becomes
  // the last row.
  FFindStatePos = 0;
  if (AUser)
    FindStatePrev(false);
}

// ---- compiling

void TAIXEditor::AddMessage(const String& AText, bool AError)
{
  // Constructing the item with the list as its parent appends it.
  auto* Item = new QListWidgetItem(AnsiToQString(AText), FMessages);
  Item->setData(cErrorRole, AError);
  if (AError)
    Item->setBackground(QColor(0xFF, 0, 0));
}

// Exceptions end here, so that compiling all scripts goes on to the next state. The caller chooses
// whether one leaves a line in the message list.
void TAIXEditor::CompileOne(TAIXEditorState& AState, bool AReportExceptions)
{
  TXScriptState* S = AState.State;
  if (!S)
    return;
  try {
    S->Compile();
  } catch (...) {
    if (AReportExceptions)
      AddMessage("!!!! Errors founds !!!!", false);
  }
  // The host serves all the states, so its error flag and messages have to be read right after
  // this state's compile, before the next one. The "state : [name] " prefix is what JumpToMessage
  // later takes apart.
  TXDMScript* Host = GetDMScript();
  if (S->Program() && Host->ErrorFlag())
    for (const String& Message : Host->Messages())
      AddMessage("state : [" + S->Name() + "] " + Message, true);
}

// An empty message list stands for success, which is why both compile commands clear it first.
void TAIXEditor::AfterCompile()
{
  if (FMessages->count() > 0) {
    FMessages->setCurrentRow(0);
    JumpToMessage();
  } else {
    ShowMessage(u"Compiled.");
  }
}

void TAIXEditor::ACCompileScriptExecute()
{
  FMessages->clear();
  FHint->clear();
  TAIXEditorState* S = FMachine ? EditorState(ItemIndex()) : nullptr;
  if (!S)
    return;
  CompileOne(*S, true);
  AfterCompile();
}

void TAIXEditor::CompileAllScripts()
{
  FMessages->clear();
  FHint->clear();
  if (!FMachine)
    return;
  for (const auto& S : FStates)
    CompileOne(*S, false);
  AfterCompile();
}

void TAIXEditor::JumpToMessage()
{
  QListWidgetItem* Item = FMessages->currentItem();
  if (!Item)
    return;
  const String Text = LowerCase(QStringToAnsi(Item->text()));
  Integer Line = 0, Column = 0;
  MessagePosition(Text, Line, Column);
  const size_t At = Text.find("state : [");
  if (At != String::npos) {
    // "state : [" is 9 characters long, so the name starts at At + 9. Without a closing "] " the
    // rest of the text is taken as the name.
    const size_t Start = At + 9, End = Text.find("] ", Start);
    const String Name = Text.substr(Start, End == String::npos ? String::npos : End - Start);
    for (int Row = 0; Row < FStateList->count(); ++Row)
      if (SameText(QStringToAnsi(FStateList->item(Row)->text()), Name)) {
        SelectState(Row);
        break;
      }
  }
  if (!FShown)
    return;
  // Compiler lines count from 0 as the margin does; its columns from 1.
  const int ToLine = std::min<int>(Line, FCode->lines() - 1);
  // Scrolls back to the left edge before the caret is placed, so that the start of the line is
  // visible where the column allows it.
  FCode->SendScintilla(QsciScintilla::SCI_SETXOFFSET, 0);
  // A message without a column gives 0, which the lower bound keeps from becoming -1. The line was
  // limited to the last one in the view.
  FCode->setCursorPosition(ToLine, std::max<int>(Column - 1, 0));
  FCode->ensureLineVisible(ToLine);
  FCode->setFocus();
}

void TAIXEditor::MoveToMessage(Integer AStep)
{
  const int Count = FMessages->count();
  if (Count == 0)
    return;
  // With no current message the row is -1, so a step forward starts at the first and a step back
  // wraps to the last.
  int Row = FMessages->currentRow() + AStep;
  if (Row < 0)
    Row = Count - 1;
  else if (Row >= Count)
    Row = 0;
  FMessages->setCurrentRow(Row);
  JumpToMessage();
}

void TAIXEditor::ExecuteState()
{
  TXScriptState* S = SelectedState();
  if (!S)
    return;
  // Why: compiling again would free the program the debugger holds stopped while it runs.
  if (S->Program() && S->Program() == GetDMScript()->HeldProgram()) {
    ShowMessage(u"The state is stopped in the debugger: continue it first");
    return;
  }
  // An exception from Compile is not caught here, so the state is not executed after one.
  S->Compile();
  S->Execute();
}

void TAIXEditor::RemoveBreakpoints(bool AAllStates)
{
  if (!FMachine)
    return;
  for (const auto& S : FStates)
    if (S->State && (AAllStates || S.get() == EditorState(ItemIndex())))
      S->State->Breakpoints().clear();
  // Only the shown state needs new marks now; the others get theirs from their breakpoint lists
  // when ShowDocument attaches them.
  if (FShown && FShown->State)
    FCode->SetLineMarks(FShown->State->Breakpoints());
}

void TAIXEditor::DisableDebuggerForAll()
{
  if (!FMachine)
    return;
  for (const auto& S : FStates)
    if (S->State)
      S->State->SetDebuggerEnabled(false);
  TXFrmTools::SetEditBool(FDebugger, false);
}

// ---- the shown state

std::vector<String> TAIXEditor::StateLines(TAIXEditorState& AState) const
{
  std::vector<String> Lines;
  if (AState.State)
    for (Integer I = 0; I < AState.State->Code().Count(); ++I)
      Lines.push_back(AState.State->Code().Strings(I));
  return Lines;
}

// Copies the whole text into the state after each edit. The FFilling test matters: attaching a
// document or loading its text also reports a change, which would write back what was just read.
void TAIXEditor::SynEditOnChange()
{
  if (FFilling || !FShown || !FShown->State)
    return;
  TStringList Lines;
  LinesToStrings(FCode->EngineLines(), Lines);
  FShown->State->SetCode(Lines);
  FModified = true;
}

void TAIXEditor::SynEditGutterClick(Integer ALine)
{
  if (!FShown || !FShown->State)
    return;
  // A reference, so the toggle changes the state's own list. A breakpoint is removed by putting
  // the last one in its place, hence the list has no order to rely on.
  TXBreakpoints& Points = FShown->State->Breakpoints();
  auto It = std::find(Points.begin(), Points.end(), ALine);
  if (It != Points.end()) {
    *It = Points.back();
    Points.pop_back();
  } else {
    Points.push_back(ALine);
  }
  FCode->SetLineMarks(Points);
}

bool TAIXEditor::SynEditKeyDown(QKeyEvent* AEvent)
{
  // The keypad bit is ignored, while a further modifier such as Shift leaves the key to the view.
  if (AEvent->key() == Qt::Key_Space && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    OpenSymbolPopup();
    return true;
  }
  return false;
}

void TAIXEditor::SynEditKeyUp(QKeyEvent* AEvent)
{
  const int Key = AEvent->key();
  if (Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Up || Key == Qt::Key_Down)
    SynEditStatusChange();
}

void TAIXEditor::SynEditStatusChange()
{
  if (FFilling || !FShown)
    return;
  const String Declaration = GetFrmScriptFields()->FindFunctionDeclaration(GetWordAtCaret(false));
  // A word without a declaration leaves the previous hint standing.
  if (!Declaration.empty())
    FHint->setText(AnsiToQString(Declaration));
}

String TAIXEditor::GetWordAtCaret(bool ASelect)
{
  return FCode->WordAtCaret(ASelect);
}

void TAIXEditor::OpenSymbolPopup()
{
  // Selects the word at the caret, so that the name chosen in the popup replaces it in OnSetText
  // instead of being inserted beside it.
  FSearchWord = GetWordAtCaret(true);
  TFrmScriptFields* Popup = GetFrmScriptFields();
  Popup->move(FCode->PopupPlace(Popup->height()));
  Popup->OnSetText = [this](const String& AName, const String& ADeclaration) { OnSetText(AName, ADeclaration); };
  Popup->ShowFor(FSearchWord);
}

void TAIXEditor::OnSetText(const String& AName, const String& ADeclaration)
{
  if (!FShown)
    return;
  FCode->replaceSelectedText(AnsiToQString(AName));
  FCode->setFocus();
  FHint->setText(AnsiToQString(ADeclaration));
}

void TAIXEditor::ToolButtonAutoFormatClick()
{
  if (!FShown || !FShown->State)
    return;
  int Line = 0, Index = 0;
  FCode->getCursorPosition(&Line, &Index);
  const std::vector<String> Lines = AutoFormatLines(FCode->EngineLines());
  String Text;
  for (size_t I = 0; I < Lines.size(); ++I)
    Text += (I ? "\n" : "") + Lines[I];
  // One undo step that replaces the whole text.
  FCode->beginUndoAction();
  FCode->selectAll();
  FCode->replaceSelectedText(AnsiToQString(Text));
  FCode->endUndoAction();
  // The formatter returns as many lines as it was given, so the line number still holds. The index
  // is put back as it was and does not shift with the new indent.
  FCode->setCursorPosition(Line, Index);
  TStringList Code;
  LinesToStrings(Lines, Code);
  FShown->State->SetCode(Code);
  FModified = true;
}

// ---- find and replace

bool TAIXEditor::FindInShownState(const String& AText, const TAIXFindOptions& AOptions)
{
  if (!FShown)
    return false;
  const QStringList Lines = SplitLines(FCode->text());
  int Line = 0, Index = 0;
  // Searches from the caret to the end of the text and does not wrap round. The selection made on
  // a hit leaves the caret behind it, so the next call finds the following one.
  FCode->getCursorPosition(&Line, &Index);
  if (!FindInLines(Lines, AnsiToQString(AText), AOptions, Line, Index))
    return false;
  FCode->setSelection(Line, Index, Line, Index + int(AnsiToQString(AText).size()));
  return true;
}

void TAIXEditor::SearchInAllStates(const String& AText, const TAIXFindOptions& AOptions)
{
  FMessages->clear();
  // The keys are asked of the X server the windows are on.
  std::optional<TKeysHeldNow> Keys;
  // On other platforms Keys stays empty, and the loop below runs without the Escape test.
  if (QGuiApplication::platformName() == "xcb")
    Keys.emplace();
  const QString What = AnsiToQString(AText);
  for (const auto& S : FStates) {
    QStringList Lines;
    // Both sources hold the same text, since edits are written to the state at once. A state of
    // another class gives no lines and so no hits.
    if (S.get() == FShown)
      Lines = SplitLines(FCode->text());
    else
      for (const String& L : StateLines(*S))
        Lines << AnsiToQString(L);
    int Line = 0, Index = 0;
    // Escape held down ends the search of a state.
    while (!(Keys && Keys->Held(VK_ESCAPE)) && FindInLines(Lines, What, AOptions, Line, Index)) {
      // Goes on behind the hit, so "aa" is found twice in "aaaa", at 0 and 2. For "foo" at index 4
      // this gives 7 and the message column 8, which JumpToMessage turns back into 7.
      Index += int(What.size());
      // The caret stands behind the hit: its line less one and its column, both as the margin counts
      // them from 1.
      AddMessage("state : [" + (S->State ? S->State->Name() : String()) + "] Text = '" + AText + "'   [line: " +
                     std::to_string(Line) + " column: " + std::to_string(Index + 1) + "]",
                 false);
    }
  }
  FFindDialog->hide();
}

void TAIXEditor::ReplaceInShownState(const String& AText, const String& AWith, const TAIXFindOptions& AOptions)
{
  if (!FShown || AText.empty())
    return;
  const QString What = AnsiToQString(AText), With = AnsiToQString(AWith);
  // Starts at the beginning of the text, not at the caret.
  int Line = 0, Index = 0;
  // Groups the replacements into one undo step. The loop is left by break in each case, so the
  // group is closed also after Cancel, and replacements made before it stay.
  FCode->beginUndoAction();
  for (;;) {
    // Read again on each pass, because the last replacement changed the text.
    const QStringList Lines = SplitLines(FCode->text());
    if (!FindInLines(Lines, What, AOptions, Line, Index))
      break;
    FCode->setSelection(Line, Index, Line, Index + int(What.size()));
    if (FPromptReplace) {
      const TModalResult Answer = MessageDlg(u"Replace it?", mtConfirmation, {mbYes, mbNo, mbCancel, mbAll});
      if (Answer == mrCancel)
        break;
      if (Answer == mrNo) {
        // A refused hit stays in the text, so it is skipped by the length of the searched text and
        // not of the replacement.
        Index += int(What.size());
        continue;
      }
      if (Answer == mrAll)
        FPromptReplace = false;
    }
    FCode->replaceSelectedText(With);
    // Steps over the inserted text, so that replacing "a" by "aa" does not find its own result
    // again: after a hit at 4 the search goes on at 6.
    Index += int(With.size());
  }
  FCode->endUndoAction();
}

void TAIXEditor::ReplaceInAllStates(const String& AText, const String& AWith, const TAIXFindOptions& AOptions)
{
  FPromptReplace = false;
  if (!FMachine || AText.empty() || SameFindTexts(AText, AWith, AOptions))
    return;
  const QString What = AnsiToQString(AText), With = AnsiToQString(AWith);
  // Remembered because the loop shows other states' documents, which moves FShown.
  TAIXEditorState* Shown = FShown;
  for (const auto& S : FStates) {
    if (!S->State)
      continue;
    if (S->DocumentMade) {
      // The state's own document takes the change, so that its undo history holds it; only the
      // shown state's change counts as an edit of the window.
      const bool WasModified = FModified;
      if (S.get() != FShown)
        ShowDocument(S.get());
      ReplaceInShownState(AText, AWith, AOptions);
      TStringList Lines;
      LinesToStrings(FCode->EngineLines(), Lines);
      S->State->SetCode(Lines);
      if (S.get() != Shown)
        FModified = WasModified;
      continue;
    }
    // This state was not shown yet, so there is no document or undo history to keep. The change
    // goes into its code alone, and ShowDocument loads it from there on the first showing.
    QStringList Lines;
    for (const String& L : StateLines(*S))
      Lines << AnsiToQString(L);
    int Line = 0, Index = 0;
    bool Changed = false;
    while (FindInLines(Lines, What, AOptions, Line, Index)) {
      Lines[Line].replace(Index, What.size(), With);
      Index += int(With.size());
      Changed = true;
    }
    if (Changed) {
      TStringList Code;
      for (const QString& L : Lines)
        Code.Add(QStringToAnsi(L));
      S->State->SetCode(Code);
    }
  }
  // The list row did not change during the loop, so the view has to return to the document that
  // belongs to it.
  if (FShown != Shown)
    ShowDocument(Shown);
  FReplaceDialog->hide();
}

void TAIXEditor::SearchCommand()
{
  FFindDialog->AllStates->setChecked(false);
  FFindDialog->show();
  FFindDialog->raise();
}

void TAIXEditor::FindNextCommand()
{
  if (FLastFind.empty()) {
    SearchCommand();
    return;
  }
  FFindDialog->hide();
  FReplaceDialog->hide();
  if (!FindInShownState(FLastFind, FLastOptions))
    ShowMessage(u"Text was not founded");
}

void TAIXEditor::ReplaceCommand()
{
  FReplaceDialog->AllStates->setChecked(false);
  FReplaceDialog->show();
  FReplaceDialog->raise();
}

void TAIXEditor::CloseDialogs()
{
  FFindDialog->hide();
  FReplaceDialog->hide();
}

// ---- files

void TAIXEditor::NewMachine()
{
  if (!FMachine)
    return;
  if (FMachine->GetStateCount() > 0 && MessageDlg(u"Remove all states?", mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  // Before Clear, since the entries point to the states the machine is about to drop.
  FreeEditorStates();
  FMachine->Clear();
  FFileName = "noname.aix";
  UpdateCaption();
  FillStateList();
}

void TAIXEditor::LoadFile(const String& AFileName)
{
  if (!FMachine)
    return;
  if (FModified && MessageDlg(u"Save changes ?", mtConfirmation, {mbYes, mbNo}, u"File changed") == mrYes)
    SaveFile();
  TQVRParserEx Document;
  if (!FileStreamExists(AFileName)) {
    MessageDlg(u"Could not open file... deleted?", mtError, {mbOK});
  } else if (!Document.LoadFromFile(AFileName)) {
    // Why: the machine would take a file that does not parse as no state at all, a failed load
    // shown as a machine emptied; it stays as it was.
    MessageDlg(AnsiToWide(AFileName + ": not a state machine file"), mtError, {mbOK});
  } else {
    // Reached once the file has parsed. The entries go first because loading replaces the states
    // they point to.
    FreeEditorStates();
    FMachine->LoadFromFile(AFileName);
    FFileName = AFileName;
    UpdateCaption();
    FillStateList();
  }
  FModified = false;
  ListBoxStatesClick();
}

void TAIXEditor::SaveFile()
{
  if (!FMachine)
    return;
  // SaveFileAs calls back into this method, but only after setting a name that is not empty, so
  // the two cannot call each other endlessly.
  if (FFileName.empty()) {
    SaveFileAs();
    return;
  }
  // Compared before saving, while the machine still has its old name.
  const bool Renamed = FMachine->FileName() != FFileName;
  FMachine->SaveToFile(FFileName);
  FModified = false;
  // Runs over a copy of the map, so a handler may add or remove handlers while it is called.
  if (Renamed)
    for (const auto& [Id, Handler] : std::map(RenamedHandlers()))
      Handler(FMachine.Get());
}

void TAIXEditor::SaveFileAs()
{
  if (!FMachine)
    return;
  // Serves both ways: the dialog starts from this name and returns the chosen one in it.
  String Name = FFileName.empty() ? ProgramFolderStart() : FFileName;
  {
    TPersonsFileScope Scope;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save as", Name, cAIXFilter, "aix") || Name.empty())
      return;
  }
  FFileName = Name;
  SaveFile();
  UpdateCaption();
}

void TAIXEditor::UpdateCaption()
{
  String Program = QStringToAnsi(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  // Cuts at the first dot, so "editor.exe" becomes "editor"; a name without a dot is kept whole,
  // as find then gives npos.
  Program = Program.substr(0, Program.find('.'));
  setWindowTitle(AnsiToQString(FFileName.empty() ? Program : Program + " - " + FFileName));
}

// The ids start at 1 and count up, so an owner can hold 0 as long as it has registered nothing.
// Removing an id that is not registered does nothing.
Cardinal TAIXEditor::AddMachineRenamedHandler(std::function<void(TXStateMachine*)> AHandler)
{
  static Cardinal LastId = 0;
  RenamedHandlers()[++LastId] = std::move(AHandler);
  return LastId;
}

void TAIXEditor::RemoveMachineRenamedHandler(Cardinal AId)
{
  RenamedHandlers().erase(AId);
}

void TAIXEditor::VariablesButtonClick()
{
  if (!FMachine)
    return;
  // The window is made anew for each opening, so it starts without a stack from an earlier
  // machine. The address set below equals FBoundVariables, by which ClearStates finds the window
  // when the machine goes.
  FreeAIXVarsEditor();
  TAIXVarsEditor* Vars = GetAIXVarsEditor();
  Vars->SetStack(&FMachine->Variables());
  Vars->show();
  Vars->raise();
}

void TAIXEditor::FormCloseQuery(bool& ACanClose)
{
  if (FMachine && FModified) {
    const TModalResult Answer = MessageDlg(u"Save changes ?", mtConfirmation, {mbYes, mbNo, mbCancel});
    if (Answer == mrCancel) {
      ACanClose = false;
      return;
    }
    if (Answer == mrNo)
      return;
    SaveFile();
  }
  // After SaveFile, which needs the machine still bound. ACanClose is written only to refuse the
  // closing.
  SetStateMachine(nullptr);
  CloseDialogs();
}

// Sees the keys before the code view does. Returning true keeps Ctrl+Space from reaching it; if
// the handler fails, Taken stays false and the key goes on as usual. Key releases are only watched
// and passed on.
bool TAIXEditor::eventFilter(QObject* AObject, QEvent* AEvent)
{
  if (AObject == FCode) {
    if (AEvent->type() == QEvent::KeyPress) {
      bool Taken = false;
      GuardedCall([&] { Taken = SynEditKeyDown(static_cast<QKeyEvent*>(AEvent)); });
      if (Taken)
        return true;
    } else if (AEvent->type() == QEvent::KeyRelease) {
      GuardedCall([&] { SynEditKeyUp(static_cast<QKeyEvent*>(AEvent)); });
    }
  }
  return TForm::eventFilter(AObject, AEvent);
}

void TAIXEditor::changeEvent(QEvent* AEvent)
{
  // Returning to the editor closes the symbol popup that was left open.
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
    GetFrmScriptFields()->HidePopup();
  TForm::changeEvent(AEvent);
}

// ---- the variables window

TAIXVarsEditor::TAIXVarsEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("AIXVarsEditor");
  setWindowTitle("AIX Variables Editor");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  resize(360, 400);
  auto* Layout = new QVBoxLayout(this);
  FGrid = new QTableWidget(this);
  FGrid->setObjectName("StringGridVars");
  FGrid->setColumnCount(3);
  FGrid->horizontalHeader()->hide();
  FGrid->verticalHeader()->hide();
  FGrid->setColumnWidth(0, 23);
  FGrid->setColumnWidth(1, 182);
  FGrid->setColumnWidth(2, 112);
  // With this policy Qt builds the context menu from the grid's own actions, so adding the action
  // is all that is needed.
  FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* RemoveAllItem = new QAction("Remove All", FGrid);
  RemoveAllItem->setObjectName("ActionRemoveAll");
  FGrid->addAction(RemoveAllItem);
  connect(RemoveAllItem, &QAction::triggered, this, Guarded([this] { RemoveAll(); }));
  Layout->addWidget(FGrid, 1);
  auto* Buttons = new QHBoxLayout;
  auto* ApplyButton = new QPushButton("Apply", this);
  ApplyButton->setObjectName("ButtonApply");
  auto* RefreshButton = new QPushButton("Refresh", this);
  RefreshButton->setObjectName("ButtonRefresh");
  Buttons->addWidget(ApplyButton);
  Buttons->addWidget(RefreshButton);
  Layout->addLayout(Buttons);
  connect(ApplyButton, &QPushButton::clicked, this, Guarded([this] { Apply(); }));
  connect(RefreshButton, &QPushButton::clicked, this, Guarded([this] { FillGrid(); }));
  // Refilling without a stack leaves the headings and one blank row, so no values of a stack that
  // is gone stay on view.
  FStack.OnEmptied = [this] { FillGrid(); };
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FStack.MapReplaced(); });
  FillGrid();
}

TAIXVarsEditor::~TAIXVarsEditor()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
  // The callback captures this and must not refill the grid while the window is being destroyed.
  FStack.OnEmptied = nullptr;
}

void TAIXVarsEditor::SetStack(TXStateMachineStack* AStack, bool AMapOwned)
{
  setWindowTitle("AIX Variables Editor");
  FStack.Set(AStack, AMapOwned);
  FillGrid();
}

void TAIXVarsEditor::FillGrid()
{
  const Integer Count = FStack ? FStack->GetCount() : 0;
  FGrid->clearContents();
  // The two extra rows are the headings, as the grid's own header is hidden, and a blank row for a
  // new variable. Three variables give five rows: headings in 0, entries in 1 to 3, blank in 4.
  FGrid->setRowCount(int(Count + 2));
  const auto Cell = [&](int ARow, int ACol, const String& AText) {
    FGrid->setItem(ARow, ACol, new QTableWidgetItem(AnsiToQString(AText)));
  };
  Cell(0, 0, "");
  Cell(0, 1, "Keys");
  Cell(0, 2, "Values");
  for (Integer I = 0; I < Count; ++I) {
    Cell(int(I + 1), 0, std::to_string(I));
    Cell(int(I + 1), 1, FStack->GetName(I));
    Cell(int(I + 1), 2, FStack->GetValueInd(I));
  }
  for (int Col = 0; Col < 3; ++Col)
    Cell(int(Count + 1), Col, "");
}

// Replaces the whole stack by what the grid shows. Rows with an empty key are left out, so
// clearing a key deletes that variable, and a key typed into the blank last row adds one.
void TAIXVarsEditor::Apply()
{
  if (!FStack)
    return;
  const auto Text = [&](int ARow, int ACol) {
    QTableWidgetItem* Item = FGrid->item(ARow, ACol);
    return Item ? QStringToAnsi(Item->text()) : String();
  };
  // The rows are collected before the stack is cleared, starting at 1 to pass over the headings.
  std::vector<std::pair<String, String>> Rows;
  for (int Row = 1; Row < FGrid->rowCount(); ++Row)
    if (!Text(Row, 1).empty())
      Rows.emplace_back(Text(Row, 1), Text(Row, 2));
  FStack->Clear();
  for (const auto& [Key, Value] : Rows)
    FStack->SetValue(Key, Value);
  // Rebuilds the grid from the stack, which renumbers the entries and adds a fresh blank row.
  FillGrid();
}

void TAIXVarsEditor::RemoveAll()
{
  if (!FStack)
    return;
  FStack->Clear();
  FillGrid();
}
