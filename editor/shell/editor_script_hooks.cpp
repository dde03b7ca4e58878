// editor_script_hooks.cpp - the editor's script hooks: script menu items, map commands, posted input
// and the debug window's editor state machine.
#include "editor/shell/editor_script_hooks.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>
#include <iterator>
#include <fstream>
#include <sstream>

#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/handles.h"
#include "game/scripting/state_text.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/strings.h"

// What QTest sends before a key press: the shortcut map's chance at the key; true when a shortcut
// took it. Exported by Qt GUI.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

const TXHandleClass XHandleClassDebugWindow{"TfrmDebug"};
// The dynamic property MakeItem sets on the items it creates. HkFreeItem deletes only items that
// carry it and merely detaches the others.
const char* const cHkScriptMade = "ScriptMade";
// The main window's full width, and likewise its full height, in the units of FAbsoluteX and
// FAbsoluteY.
constexpr Integer cHkScale = 65535;

// A caption without its hot-key markers ("&&" stands for one "&").
String HkBareCaption(const String& ACaption)
{
  // For example "Save && &Exit" becomes "Save & Exit". A single marker at the end is dropped.
  String Bare;
  for (size_t I = 0; I < ACaption.size(); ++I)
    if (ACaption[I] != '&')
      Bare += ACaption[I];
    else if (I + 1 < ACaption.size() && ACaption[I + 1] == '&')
      Bare += ACaption[++I];
  return Bare;
}

// Splits a menu path at its backslashes: "Tools\Place ring" gives "Tools" and "Place ring". There
// is at least one part, so an empty path gives one empty part.
std::vector<String> HkPathParts(const String& APath)
{
  std::vector<String> Parts(1);
  for (char C : APath)
    if (C == '\\')
      Parts.emplace_back();
    else
      Parts.back() += C;
  return Parts;
}

// The items under AParent (nullptr: the menu bar's).
QList<QAction*> HkChildren(const QMenuBar& ABar, const QAction* AParent)
{
  if (!AParent)
    return ABar.actions();
  QMenu* Menu = AParent->menu();
  return Menu ? Menu->actions() : QList<QAction*>();
}

// Both captions are compared without markers and without regard to case, so a path need not repeat
// the "&" of the menu. Among items with the same caption the first one wins.
QAction* HkFindChild(const QMenuBar& ABar, const QAction* AParent, const String& APart)
{
  const String Wanted = HkBareCaption(APart);
  for (QAction* A : HkChildren(ABar, AParent))
    if (!A->isSeparator() && SameText(HkBareCaption(QStringToAnsi(A->text())), Wanted))
      return A;
  return nullptr;
}

// Collects depth first, an item before its sub-items. Separators are left out.
void HkAllItems(const QMenuBar& ABar, const QAction* AParent, std::vector<QAction*>& AItems)
{
  for (QAction* A : HkChildren(ABar, AParent))
    if (!A->isSeparator()) {
      AItems.push_back(A);
      HkAllItems(ABar, A, AItems);
    }
}

// Bit 1 is Shift, 2 is Alt and 4 is Ctrl, so 5 gives Shift and Ctrl. Higher bits are ignored,
// which lets a shortcut's mouse-button bits pass through harmlessly.
Qt::KeyboardModifiers HkModifiers(Byte AShift)
{
  Qt::KeyboardModifiers M;
  if (AShift & 1)
    M |= Qt::ShiftModifier;
  if (AShift & 2)
    M |= Qt::AltModifier;
  if (AShift & 4)
    M |= Qt::ControlModifier;
  return M;
}

// The shortcut value of a parsed shortcut; empty for value 0 and for a key Qt has no name for.
QKeySequence HkSequence(const TXShortCut& AShortCut)
{
  const int Key = QtKeyOfVirtualKey(Word(AShortCut.Key));
  if (!Key)
    return QKeySequence();
  return QKeySequence(QKeyCombination(HkModifiers(AShortCut.Modifiers), Qt::Key(Key)));
}

// Frees a script's item with its sub-items; the editor's own commands only leave their menus (their
// shortcuts stay with the window, as an action outlives its menu item).
void HkFreeItem(QAction* AItem, const QWidget& AWindow)
{
  // The sub-items go first, so an editor command that sits under a script's menu is detached
  // before that menu is deleted. The loop runs over its own list of actions, so removals do not
  // disturb it.
  if (QMenu* Menu = AItem->menu())
    for (QAction* Child : Menu->actions())
      HkFreeItem(Child, AWindow);
  if (AItem->property(cHkScriptMade).toBool()) {
    QMenu* Menu = AItem->menu();
    if (Menu && Menu->menuAction() == AItem) {
      delete Menu;
    } else {
      delete Menu;
      delete AItem;
    }
    return;
  }
  for (QObject* O : AItem->associatedObjects())
    if (auto* W = qobject_cast<QWidget*>(O); W && W != &AWindow)
      W->removeAction(AItem);
}

// The Qt key of a character typed, 0 for one outside printable ASCII.
int HkCharKey(char AChar)
{
  const auto C = static_cast<unsigned char>(AChar);
  if (C < 0x20 || C > 0x7E)
    return 0;
  // Qt numbers letter keys by their capitals: 'a' gives 0x41, the same as 'A'. The other printable
  // characters are their own key codes.
  return C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C;
}

// ---- the send-keys notation

struct THkKeyName
{
  const char* Name;
  Word Key;
};
const THkKeyName HkKeyNames[] = {
  {"BACKSPACE", VK_BACK}, {"BS", VK_BACK},       {"BKSP", VK_BACK},       {"BREAK", VK_PAUSE},
  {"CAPSLOCK", VK_CAPITAL}, {"DELETE", VK_DELETE}, {"DEL", VK_DELETE},    {"DOWN", VK_DOWN},
  {"END", VK_END},        {"ENTER", VK_RETURN},   {"ESC", VK_ESCAPE},      {"ESCAPE", VK_ESCAPE},
  {"HELP", VK_HELP},      {"HOME", VK_HOME},      {"INSERT", VK_INSERT},   {"INS", VK_INSERT},
  {"LEFT", VK_LEFT},      {"NUMLOCK", VK_NUMLOCK}, {"PGDN", VK_NEXT},      {"PGUP", VK_PRIOR},
  {"PRTSC", VK_SNAPSHOT}, {"RIGHT", VK_RIGHT},    {"SCROLLLOCK", VK_SCROLL}, {"TAB", VK_TAB},
  {"UP", VK_UP},          {"ADD", VK_ADD},        {"SUBTRACT", VK_SUBTRACT}, {"MULTIPLY", VK_MULTIPLY},
  {"DIVIDE", VK_DIVIDE},
};

// The stroke of a name in braces: a special key, F1..F16, or one character; false when unknown.
bool HkNamedStroke(const String& AName, Byte AShift, TXKeyStroke& AStroke)
{
  AStroke = TXKeyStroke{0, 0, AShift};
  // Tested before the names, so "{+}" types a plus sign and "{F}" the letter F. Key stays 0 here,
  // and KeyboardType derives it from the character.
  if (AName.size() == 1) {
    AStroke.Char = AName[0];
    return true;
  }
  const String Upper = UpperCase(AName);
  for (const THkKeyName& N : HkKeyNames)
    if (Upper == N.Name) {
      AStroke.Key = N.Key;
      // Of the named keys only Enter and Tab carry a character; the others arrive without text.
      AStroke.Char = N.Key == VK_RETURN ? '\r' : N.Key == VK_TAB ? '\t' : 0;
      return true;
    }
  if (Upper.size() >= 2 && Upper.size() <= 3 && Upper[0] == 'F') {
    Integer N = 0;
    // "F5" gives VK_F1 + 4. "F0" and "F17" fall outside the range and end as unknown names.
    if (TryStrToInt(Upper.substr(1), N) && N >= 1 && N <= 16) {
      AStroke.Key = Word(VK_F1 + N - 1);
      return true;
    }
  }
  return false;
}

}  // namespace

// Turns the notation into a flat list of strokes, each with all the modifiers that apply to it:
// "+(ab)c" gives a and b with Shift, then c without. On failure AStrokes may hold the strokes read
// so far, so callers must go by the result.
bool ParseSendKeys(const String& AText, std::vector<TXKeyStroke>& AStrokes, String& AError)
{
  AStrokes.clear();
  Byte Pending = 0;                            // modifiers for the next key or group
  std::vector<Byte> Groups;                    // the modifiers each open group holds
  // Joins the pending modifiers with those of every open group, so nested groups add up: in
  // "+(^(a))" the a gets 1 | 4 = 5.
  const auto Held = [&] {
    Byte H = Pending;
    for (Byte G : Groups)
      H |= G;
    return H;
  };
  for (size_t I = 0; I < AText.size(); ++I) {
    const char C = AText[I];
    if (C == '+' || C == '^' || C == '%') {
      // Signs in a row add up until a key or a group takes them: "+^a" is a with Shift and Ctrl.
      Pending |= C == '+' ? 1 : C == '%' ? 2 : 4;
      continue;
    }
    if (C == '(') {
      // From here the group holds the modifiers. Pending is cleared so that they end with the
      // group.
      Groups.push_back(Pending);
      Pending = 0;
      continue;
    }
    // A closing bracket without an open group skips this branch and is typed as an ordinary
    // character.
    if (C == ')' && !Groups.empty()) {
      Groups.pop_back();
      Pending = 0;
      continue;
    }
    TXKeyStroke Stroke{0, C, Held()};
    Integer Count = 1;
    if (C == '~') {
      Stroke = TXKeyStroke{VK_RETURN, '\r', Held()};
    } else if (C == '{') {
      // The name may itself be "}" ("{}}"), so the closing brace is searched after the first character.
      const size_t Close = AText.find('}', I + 2);
      if (Close == String::npos) {
        AError = "No Close";
        return false;
      }
      String Inside = AText.substr(I + 1, Close - I - 1);
      I = Close;
      // "{LEFT 3}" gives the name "LEFT" and a count of 3. A blank in first place is no separator,
      // so "{ }" is the blank itself.
      if (const size_t Blank = Inside.rfind(' '); Blank != String::npos && Blank > 0) {
        if (!TryStrToInt(Inside.substr(Blank + 1), Count) || Count < 1 || Count > 1000) {
          AError = "Invalid KeyName";
          return false;
        }
        Inside.resize(Blank);
      }
      if (!HkNamedStroke(Inside, Held(), Stroke)) {
        AError = "Invalid KeyName";
        return false;
      }
    }
    AStrokes.insert(AStrokes.end(), size_t(Count), Stroke);
    // Pending modifiers serve one key, repeats included; the next character starts without them.
    Pending = 0;
  }
  if (!Groups.empty()) {
    AError = "No Close";
    return false;
  }
  return true;
}

// ---- the hooks

TXEditorScriptHooks::TXEditorScriptHooks(TMainForm& AMain, bool AToolMode)
  : TXFormScriptHooks(&AMain, !AToolMode), FMain(AMain), FMachine(std::make_unique<TXStateMachine>()),
    FContext(std::make_unique<QObject>())
{
  FMachine->LoadFromFile(ProgramFolder() + "scripts\\editor.aix");
}

TXEditorScriptHooks::~TXEditorScriptHooks() = default;

QAction* TXEditorScriptHooks::FindMenuItem(const String& APath) const
{
  QAction* Item = nullptr;
  // Each part is searched under the item found for the part before it, and a null item stands for
  // the menu bar. The first part that is missing ends the search.
  for (const String& Part : HkPathParts(APath))
    if (!(Item = HkFindChild(*FMain.MainMenu, Item, Part)))
      return nullptr;
  return Item;
}

bool TXEditorScriptHooks::ExecuteMenu(const String& APath)
{
  QAction* Item = FindMenuItem(APath);
  if (!Item)
    return false;
  // A click from a state inside the frame step waits for the frame's end: the command may replace
  // the map whose objects run.
  TXProject* P = FMain.Project();
  // The queued click holds a QPointer because the item may be freed before its turn, for instance
  // by UnRegisterMenu; the click then does nothing. True is returned in either case, meaning that
  // the item was found.
  if (P && P->Cadencer()->IsBusy())
    Post([Item = QPointer<QAction>(Item)] {
      if (Item)
        Item->trigger();
    });
  else
    Item->trigger();
  return true;
}

// Creates one missing part of a path. Without a parent it becomes a menu on the menu bar,
// represented by that menu's own action; with one it becomes an action in the parent's menu.
QAction* TXEditorScriptHooks::MakeItem(QAction* AParent, const String& ACaption)
{
  QAction* Item = nullptr;
  if (!AParent) {
    QMenu* Menu = FMain.MainMenu->addMenu(AnsiToQString(ACaption));
    Item = Menu->menuAction();
  } else {
    QMenu* Menu = AParent->menu();
    // The parent may have been a plain command until now. Registering "Tools\A" and later
    // "Tools\A\B" gives A a menu at this point.
    if (!Menu) {
      Menu = new QMenu(AParent->text(), &FMain);
      AParent->setMenu(Menu);
    }
    Item = new QAction(AnsiToQString(ACaption), Menu);
    Menu->addAction(Item);
    // The window holds it too, so that its shortcut works with the menu closed.
    FMain.addAction(Item);
  }
  Item->setProperty(cHkScriptMade, true);
  return Item;
}

void TXEditorScriptHooks::RegisterMenu(const String& APath, const String& AState, const TXShortCut* AShortCut)
{
  const QKeySequence Sequence = AShortCut ? HkSequence(*AShortCut) : QKeySequence();
  QAction* Holder = nullptr;
  // The present holder is looked up before the item gets the shortcut, as afterwards the item
  // itself could be the match. It gives the shortcut up at the end, because Qt treats one held by
  // two actions as ambiguous and triggers neither.
  if (!Sequence.isEmpty()) {
    std::vector<QAction*> Items;
    HkAllItems(*FMain.MainMenu, nullptr, Items);
    for (QAction* A : Items)
      if (A->shortcut() == Sequence) {
        Holder = A;
        break;
      }
  }
  QAction* Item = nullptr;
  // Parts that exist are reused and only missing ones are made, so items with a common path share
  // their menus.
  for (const String& Part : HkPathParts(APath)) {
    QAction* Child = HkFindChild(*FMain.MainMenu, Item, Part);
    Item = Child ? Child : MakeItem(Item, Part);
  }
  // The status tip is where the state's name is kept: ScriptMenuExecuteClick reads it back on a
  // click, so changing the tip changes what the item runs.
  Item->setStatusTip(AnsiToQString(AState));
  // Without AShortCut an existing item keeps the shortcut it has, while one that yields an empty
  // sequence removes it.
  if (AShortCut)
    Item->setShortcut(Sequence);
  // Drops every earlier handler of the item, so registering a path twice does not run the state
  // twice. When the path names one of the editor's own commands, the state takes the place of that
  // command's action.
  QObject::disconnect(Item, &QAction::triggered, nullptr, nullptr);
  QObject::connect(Item, &QAction::triggered, &FMain, [this, Item] { GuardedCall([&] { ScriptMenuExecuteClick(Item); }); });
  // Registering the item again with its own shortcut leaves it without one.
  if (Holder)
    Holder->setShortcut(QKeySequence());
}

void TXEditorScriptHooks::UnRegisterMenu(const String& APath)
{
  if (QAction* Item = FindMenuItem(APath))
    HkFreeItem(Item, FMain);
}

void TXEditorScriptHooks::ScriptMenuExecuteClick(QAction* AItem)
{
  if (AItem)
    ExecuteEditorState(QStringToAnsi(AItem->statusTip()));
}

void TXEditorScriptHooks::LoadMap(const String& AFileName)
{
  // Opening a map replaces objects a running script may be using, so the call returns at once and
  // the work waits. AFileName is captured by value because the caller's string may be gone by
  // then.
  PostWhenNoScriptRuns([this, AFileName] { FMain.OpenScriptsMapFile(AFileName); });
}

void TXEditorScriptHooks::SaveMap()
{
  if (FMain.FileSaveItem)
    FMain.FileSaveItem->trigger();
}

void TXEditorScriptHooks::SaveMapAs(const String& AFileName)
{
  FMain.SaveMapToFile(AFileName);
}

// ---- the editor's state machine

void TXEditorScriptHooks::ExecuteEditorState(const String& AName)
{
  if (AName.empty())
    return;
  // The debug window is fetched and set as owner before each run, so the state works with the
  // current one.
  FMachine->SetOwner(GetDebugWindow(), &XHandleClassDebugWindow);
  FMachine->ExecuteState(AName);
}

// Adds a script file's states to the editor's machine and runs its opening code once. All the code
// is compiled first as a trial, so a file that does not compile throws before the machine is
// touched.
void TXEditorScriptHooks::LoadToolScript(const String& ANativeFileName)
{
  std::ifstream In(ANativeFileName, std::ios::binary);
  if (!In)
    throw Exception(ANativeFileName + ": cannot be read");
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  const TXStateText Text = XSplitStateText(Bytes.str());
  TXDMScript* Host = GetDMScript();
  const auto Check = [&](const String& AName, const String& ACode) {
    TDSProgram* Program = Host->CompileScript(ACode, 128);
    // The error flag is read before the program is freed. The trial program is not kept in either
    // case, as the states below get the source text.
    const bool Failed = !Program || Host->ErrorFlag();
    Host->FreeProgram(Program);
    if (!Failed)
      return;
    String Messages;
    for (const String& M : Host->Messages())
      Messages += "\n" + M;
    throw Exception(ANativeFileName + ": " + AName + " does not compile" + Messages);
  };
  Check("the opening code", Text.Start);
  for (const auto& [Name, Code] : Text.States)
    Check("state " + Name, Code);
  for (const auto& [Name, Code] : Text.States) {
    // A state of the same name, such as one from editor.aix, gives way to the script's.
    if (TXBaseState* Old = FMachine->FindState(Name))
      FMachine->DeleteState(Old);
    auto* State = new TXScriptState;
    State->SetName(Name);
    State->SetCodeText(Code);
    FMachine->AddState(State);
  }
  auto* Opening = new TXScriptState;
  Opening->SetName("-tool script " + ANativeFileName);
  Opening->SetCodeText(Text.Start);
  FMachine->AddState(Opening);
  // The opening code is a state only while it runs and is deleted on both ways out. The file's
  // named states stay in the machine even when the opening code throws.
  try {
    ExecuteEditorState(Opening->Name());
  } catch (...) {
    FMachine->DeleteState(Opening);
    throw;
  }
  FMachine->DeleteState(Opening);
}

// ---- posted input

void TXEditorScriptHooks::Post(std::function<void()> AInput)
{
  FInput.push_back(std::move(AInput));
  // One timer serves a whole batch: the first entry starts it and later ones just join the queue.
  // During a delivery none is started here, since DeliverInput starts the next one itself.
  // FContext is the timer's context object, so a timer still pending when it is destroyed does not
  // fire.
  if (FInput.size() == 1 && !FDelivering)
    QTimer::singleShot(0, FContext.get(), [this] { DeliverInput(); });
}

void TXEditorScriptHooks::PostWhenNoScriptRuns(std::function<void()> AWork)
{
  Post([this, AWork = std::move(AWork)]() mutable {
    // The depth is tested on delivery, not when the work is posted. While a script still runs, the
    // work goes back through the queue after 50 ms, so input posted later can overtake it.
    if (GetDMScript()->RunDepth() == 0) {
      AWork();
      return;
    }
    QTimer::singleShot(50, FContext.get(), [this, AWork = std::move(AWork)]() mutable { PostWhenNoScriptRuns(std::move(AWork)); });
  });
}

void TXEditorScriptHooks::DeliverInput()
{
  // What the delivered input posts in turn waits for the next turn of the loop.
  std::deque<std::function<void()>> Batch;
  // Takes the whole queue at once, so an input that posts more does not alter the list being
  // walked.
  Batch.swap(FInput);
  FDelivering = true;
  for (const std::function<void()>& Input : Batch)
    GuardedCall(Input);
  FDelivering = false;
  // Whatever was posted during the batch found FDelivering set and started no timer, so it would
  // stay in the queue without this one.
  if (!FInput.empty())
    QTimer::singleShot(0, FContext.get(), [this] { DeliverInput(); });
}

QPoint TXEditorScriptHooks::PointerPosition() const
{
  // Widened to 64 bits before the multiplication, as the product can exceed 32 bits. In a window
  // 1000 wide, an absolute 16384 gives pixel 250.
  return QPoint(Integer(Int64(FAbsoluteX) * FMain.width() / cHkScale), Integer(Int64(FAbsoluteY) * FMain.height() / cHkScale));
}

void TXEditorScriptHooks::MouseMove(Integer AX, Integer AY)
{
  // The absolute scale spans the main window.
  FAbsoluteX = Integer(std::lround(double(AX) * cHkScale / std::max(1, FMain.width())));
  FAbsoluteY = Integer(std::lround(double(AY) * cHkScale / std::max(1, FMain.height())));
  // The point is fixed now and not on delivery, so a later MouseMove does not shift an event
  // already queued.
  const QPoint At = PointerPosition();
  Post([this, At] { SendMouse(QEvent::MouseMove, At, Qt::NoButton); });
}

void TXEditorScriptHooks::SendMouse(Integer AType, const QPoint& AAt, Integer AButton)
{
  // The state changes before the event is built, so a press lists its own button among those held
  // and a release no longer does, as Qt has it. It changes even when no widget is hit, so a
  // release outside the window does not leave the button held.
  if (AType == QEvent::MouseButtonPress)
    FButtons |= AButton;
  else if (AType == QEvent::MouseButtonRelease)
    FButtons &= ~AButton;
  // The editor's widget under the point; nothing when the point lies outside the main window.
  QWidget* Target = FMain.childAt(AAt);
  if (!Target && FMain.rect().contains(AAt))
    Target = &FMain;
  if (!Target)
    return;
  QMouseEvent Event(QEvent::Type(AType), Target->mapFrom(&FMain, QPointF(AAt)), FMain.mapToGlobal(QPointF(AAt)),
                    Qt::MouseButton(AButton), Qt::MouseButtons(FButtons), Qt::NoModifier);
  QCoreApplication::sendEvent(Target, &Event);
}

void TXEditorScriptHooks::MousePress(Integer AButton, Integer APress)
{
  // 0 is the left button, 1 the right, and any other number the middle one.
  const Qt::MouseButton Button = AButton == 0 ? Qt::LeftButton : AButton == 1 ? Qt::RightButton : Qt::MiddleButton;
  const QPoint At = PointerPosition();
  // APress 0 queues a press and a release, 1 the press alone and 2 the release alone; other values
  // queue nothing.
  if (APress == 0 || APress == 1)
    Post([this, At, Button] { SendMouse(QEvent::MouseButtonPress, At, Button); });
  if (APress == 0 || APress == 2)
    Post([this, At, Button] { SendMouse(QEvent::MouseButtonRelease, At, Button); });
}

void TXEditorScriptHooks::SendKey(Integer AQtKey, Byte AShift, const String& AText)
{
  // The editor's window that has the focus (one of its tool windows or dialogs, or the main window).
  QWidget* Target = QApplication::focusWidget();
  if (!Target)
    Target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &FMain;
  const Qt::KeyboardModifiers Modifiers = HkModifiers(AShift);
  const QString Text = AnsiToQString(AText);
  // When a shortcut has taken the key, the press is left out, or the key would act twice. The
  // release follows in both cases.
  if (!qt_sendShortcutOverrideEvent(Target, 0, AQtKey, Modifiers, Text)) {
    QKeyEvent Press(QEvent::KeyPress, AQtKey, Modifiers, Text);
    QCoreApplication::sendEvent(Target, &Press);
  }
  QKeyEvent Release(QEvent::KeyRelease, AQtKey, Modifiers, Text);
  QCoreApplication::sendEvent(Target, &Release);
}

void TXEditorScriptHooks::KeyboardType(const String& AKeys)
{
  std::vector<TXKeyStroke> Strokes;
  String Error;
  // The whole text is parsed before anything is posted, so a mistake near its end types nothing at
  // all.
  if (!ParseSendKeys(AKeys, Strokes, Error)) {
    ShowMessage(Error);
    return;
  }
  for (const TXKeyStroke& S : Strokes) {
    // A character outside printable ASCII gets key 0 and still arrives through its text.
    const Integer Key = S.Key ? QtKeyOfVirtualKey(S.Key) : HkCharKey(S.Char);
    // Typed with Ctrl or Alt a key gives no text; with Shift a letter is a capital.
    String Text;
    if (S.Char && !(S.Shift & 6))
      Text = String(1, (S.Shift & 1) && S.Char >= 'a' && S.Char <= 'z' ? char(S.Char - 'a' + 'A') : S.Char);
    // Each stroke is an input of its own, and SendKey looks up the focus on delivery, so a stroke
    // that moves the focus sends the next ones to the new widget.
    Post([this, Key, Shift = S.Shift, Text] { SendKey(Key, Shift, Text); });
  }
}

void TXEditorScriptHooks::ExecuteShortCut(const TXShortCut& AShortCut)
{
  const Integer Key = QtKeyOfVirtualKey(Word(AShortCut.Key));
  if (!Key)
    return;
  const QPoint At = PointerPosition();
  // The whole sequence is one queued input, so no other posted input comes between its presses and
  // releases.
  Post([this, At, Key, Modifiers = AShortCut.Modifiers] {
    // Shift-state bits 3 to 5, in the order they are pressed and released.
    constexpr Qt::MouseButton Buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    // Buttons still held from an earlier MousePress are released first, so the shortcut starts
    // with none down. They are not pressed again afterwards.
    for (const Qt::MouseButton B : Buttons)
      if (FButtons & B)
        SendMouse(QEvent::MouseButtonRelease, At, B);
    // The bits are 8, 16 and 32 for left, right and middle. Modifiers 9 therefore presses the left
    // button, sends the key with Shift and releases the button again.
    for (size_t I = 0; I < std::size(Buttons); ++I)
      if (Modifiers & (8 << I))
        SendMouse(QEvent::MouseButtonPress, At, Buttons[I]);
    SendKey(Key, Byte(Modifiers & 7), String());
    for (size_t I = 0; I < std::size(Buttons); ++I)
      if (Modifiers & (8 << I))
        SendMouse(QEvent::MouseButtonRelease, At, Buttons[I]);
  });
}
