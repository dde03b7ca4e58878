// debug_log.h - the global debug log: numbered, coloured and nested lines, time logs, assertions,
// named debug switches, the tunable debug values, and the content of the log and control windows.
// Lines go to the debug window when one exists (the editor's; a plain model elsewhere) and to one
// pluggable sink (a tool's standard error, a test's recorder); without either the routines only
// return their text. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/format.h"
#include "rtl/types.h"

class TComponent;

// The colour pair a line is painted with, by the routine that logged it.
enum TDebugLogKind
{
  dlkPlain,        // DebugLog, the "}" of DebugLogClose
  dlkInfo,         // DebugLogInfo, DebugLogInfoPair
  dlkError,        // DebugErrorLog, DebugErrorLogFmt
  dlkTime,         // DebugTimeLog, DebugLogSeparator
  dlkOpen,         // DebugLogOpen
  dlkAssert,       // DebugAssert (logged form), highlighted lines
  dlkScript,       // DebugScriptLog
  dlkScriptError,  // DebugScriptErrorLog
  dlkScriptTime    // DebugScriptTimeLog
};

// Colours as the class library keeps them: blue shl 16 or green shl 8 or red; a negative value is a
// system colour whose low byte selects it (5 window, 17 grey text, 24 tooltip background).
using TColor = Integer;

struct TDebugLogColors
{
  TColor Text = 0;
  TColor Background = 0;
  bool operator==(const TDebugLogColors&) const = default;
};

TDebugLogColors DebugLogKindColors(TDebugLogKind AKind);

// Receives every line that is not dropped, with its kind: the message after the indent of the
// current depth, without the line number (the window adds that).
using TDebugLogSink = std::function<void(TDebugLogKind AKind, const String& AMessage)>;

// Replaces the sink; an empty function removes it. Returns the previous sink.
TDebugLogSink SetDebugLogSink(TDebugLogSink ASink);
bool DebugLogHasSink();

// Each routine logs its line and returns the message, so that callers log and use it in one step.
String DebugLog(const String& AMessage);
String DebugLogInfo(const String& AMessage);
String DebugLogInfoPair(const String& AFirst, const String& ASecond);
String DebugErrorLog(const String& AMessage);
String DebugScriptLog(const String& AMessage);
String DebugScriptErrorLog(const String& AMessage);

template <class... TArgs>
String DebugErrorLogFmt(std::string_view AFormat, const TArgs&... AArgs)
{
  return DebugErrorLog(Format(AFormat, AArgs...));
}

// "[" time since the last time log "] TOTAL[" time since the start "] " message, both "nn:ss:zzz";
// the last time point becomes now. Returns the whole line.
String DebugTimeLog(const String& AMessage);
// The same line in the script colours; returns the message alone.
String DebugScriptTimeLog(const String& AMessage);
// Both time points := now.
void DebugTimeLogReset();
// The clock of the time logs; an empty function restores Now.
void SetDebugLogClock(std::function<TDateTime()> AClock);

// Logs "{    " + message at the current depth, then one level deeper (at most 14).
String DebugLogOpen(const String& AMessage);
// One level up (not below 0), then "}".
void DebugLogClose();
void DebugLogDepthReset();
Integer DebugLogDepth();
// A line of 220 "-".
void DebugLogSeparator();

// What the person answers to an assertion message.
enum TDebugAssertAnswer { daYes, daCancel, daIgnore };
// Shows an assertion text (the programs bind it to their message box) and returns the answer.
using TDebugAssertPrompt = std::function<TDebugAssertAnswer(const String& AText)>;
TDebugAssertPrompt SetDebugAssertPrompt(TDebugAssertPrompt APrompt);
// Nothing when ACondition holds. Else the assertion text goes to the prompt with the line
// "Cancel to disable assertion": Cancel turns assertion prompts off, Yes breaks into an attached
// debugger. With prompts off, or without a prompt, the text is logged as dlkAssert.
void DebugAssert(bool ACondition, const String& AMessage);
bool DebugAssertDialogsOff();
// Raises SIGTRAP when a debugger is attached; nothing otherwise.
void BreakIntoDebugger();
bool DebuggerAttached();

// Named debug switches; names compare without regard to case.
bool IsDebugKeyOn(const String& AName);
// Every name of a ";"-separated list (names trimmed, empty ones skipped) := "1" or "0".
void DebugKeysOn(const String& AList);
void DebugKeysOff(const String& AList);
void ClearDebugKeys();
struct TDebugKey
{
  String Name;
  String Value;
};
const std::vector<TDebugKey>& DebugKeys();

// The eight debug floats gDbgFloat0..7 and booleans gDbgBool0..7 scripts read and write;
// an index outside 0..7 reads 0 or false and writes nothing.
inline constexpr int DebugValueCount = 8;
Single DebugFloat(int AIndex);
void SetDebugFloat(int AIndex, Single AValue);
bool DebugBool(int AIndex);
void SetDebugBool(int AIndex, bool AValue);

// One line of the log window.
struct TDebugLogLine
{
  String Text;
  TDebugLogColors Colors;
};

// The debug log window's content and commands. The editor derives its window from it; elsewhere
// it is a plain model that keeps the lines (the tests read them).
class TDebugWindow
{
public:
  explicit TDebugWindow(TComponent* AOwner);
  virtual ~TDebugWindow();

  TComponent* Owner() const { return FOwner; }                // not owned

  // "%3d " with the number of lines already there, then AText; selects the new line.
  void AddLine(const String& AText, const TDebugLogColors& AColors);
  Integer LineCount() const { return Integer(FLines.size()); }
  const TDebugLogLine& Line(Integer AIndex) const { return FLines.at(std::size_t(AIndex)); }
  const std::vector<TDebugLogLine>& Lines() const { return FLines; }
  Integer ItemIndex() const { return FItemIndex; }            // -1 when none is selected
  void SetItemIndex(Integer AIndex);

  // Menu commands; the window asks for the texts and passes them here.
  void ClearLog();
  // The selected line (not the first) between the highlight pair and the plain pair.
  void ToggleHighlight();
  void HighlightContaining(const String& AText);               // without regard to case
  bool FindNext(const String& AText);                          // false, selection kept, when none
  bool FindPrev(const String& AText);
  // One line per line, CR LF; raises EFCreateError when the file cannot be made.
  void SaveLog(const String& ANativePath) const;
  void DebugTurnOn(const String& AKeys);                       // also logs "Turn on : " + keys
  void DebugTurnOff(const String& AKeys);
  void ToggleDebugKey(const String& AName);                    // the "Debug Keys" submenu items

  // Closing only hides the window and sets the log's hidden flag.
  void Close();
  // Double click on the caption bar: folds the client area to 20 or unfolds it.
  void CaptionDoubleClick();
  Integer ClientHeight() const { return FClientHeight; }
  void SetClientHeight(Integer AHeight);

  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible);
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& ACaption);

protected:
  // The view repaints; the model has nothing to do.
  virtual void Changed() {}
  virtual void VisibleChanged() {}
  virtual void CaptionChanged() {}
  virtual void ClientHeightChanged() {}

private:
  TComponent* FOwner;
  std::vector<TDebugLogLine> FLines;
  Integer FItemIndex = -1;
  bool FVisible = false;
  String FCaption = "Debug";
  Integer FClientHeight = 300;
  Integer FRememberedHeight = 300;
};

// The commands of the log window's pop-up menu, in menu order.
enum TDebugWindowCommand
{
  dwcClearLog, dwcHighlight, dwcHighlightContaining, dwcSaveLog, dwcAddDelimiter, dwcFindNext, dwcFindPrev,
  dwcDebugTurnOn, dwcDebugTurnOff, dwcDebugKeys, dwcDebugCtrlWindow, dwcShowProfiler, dwcStateMachine
};

struct TDebugWindowCommandText
{
  const char* Caption;
  const char* PromptCaption;   // the input prompt of the command, nullptr when it asks nothing
  const char* PromptLabel;
};

inline constexpr TDebugWindowCommandText DebugWindowCommandTexts[] = {
  {"Clear Log", nullptr, nullptr},
  {"HighLight", nullptr, nullptr},
  {"HighLight ...", "HighLight", "substr"},
  {"Save Log as ...", nullptr, nullptr},
  {"Add delimiter", nullptr, nullptr},
  {"Find next", "Find next", "substr"},
  {"Find prev", "Find next", "substr"},
  {"Debug Turn On", "Debug Turn On", "Key name"},
  {"Debug Turn Off", "Debug Turn Off", "Key name"},
  {"Debug Keys", nullptr, nullptr},
  {"Debug Ctrl Window", nullptr, nullptr},
  {"Show profiler ...", nullptr, nullptr},
  {"StateMachine", nullptr, nullptr},
};

// An item of a menu the window rebuilds at each pop-up.
struct TDebugMenuItem
{
  String Caption = {};
  bool Enabled = true;
  bool Checked = false;
  bool Default = false;
  std::vector<TDebugMenuItem> Items = {};
};

// The "Debug Keys" submenu: one item per switch, checked when its value is "1".
std::vector<TDebugMenuItem> DebugKeysMenu();
// The "StateMachine" submenu for the state names of the window's machine, in order: "Edit" (the
// default item) and "-", then one item per state; an empty name or one beginning with "-" is
// disabled; a name beginning with ">" joins the submenu itself and holds the items that follow.
std::vector<TDebugMenuItem> StateMachineMenu(const std::vector<String>& AStateNames);

using TDebugWindowFactory = std::function<std::unique_ptr<TDebugWindow>(TComponent* AOwner)>;
// The editor installs the factory of its window; without one the plain model is made.
void SetDebugWindowFactory(TDebugWindowFactory AFactory);
// Creates the window once and shows or hides it by the hidden flag.
TDebugWindow* CreateDebugWindow(TComponent* AOwner);
void FreeDebugWindow();
TDebugWindow* GetDebugWindow();
// Remembers the flag, turns assertion prompts on again and hides or shows the window.
void SetDebugWindowHidden(bool AHidden);
bool DebugWindowHidden();
void SetDebugWindowCaption(const String& ACaption);

// The debug control window's content: for each debug value a value edit, a track bar with its
// minimum and maximum edits, and a check box.
class TDebugControlWindow
{
public:
  TDebugControlWindow();
  virtual ~TDebugControlWindow() = default;

  struct TFloatRow
  {
    String ValueText = "0.5";
    String MinText = "0.0";
    String MaxText = "1.0";
    Integer TrackMin = 0;
    Integer TrackMax = 100;
    Integer TrackPosition = 0;
  };

  // "gDbgFloat0" .. and "gDbgBool0" ..: the captions of the groups and check boxes.
  static String FloatCaption(int AIndex);
  static String BoolCaption(int AIndex);

  const TFloatRow& Row(int AIndex) const { return FRows.at(std::size_t(AIndex)); }
  bool Checked(int AIndex) const { return FChecked.at(std::size_t(AIndex)); }

  // The value edits take the debug floats (with "." as decimal point), the check boxes the booleans.
  void Fill();
  // Track bar moved, or a minimum or maximum edit changed: the value from the track position.
  void TrackChanged(int AIndex, Integer APosition);
  void SetMinText(int AIndex, const String& AText);
  void SetMaxText(int AIndex, const String& AText);
  // Value edit changed: the debug float takes the number; the track bar follows.
  void ValueTextChanged(int AIndex, const String& AText);
  void CheckClicked(int AIndex, bool AChecked);
  // The key filter of every edit: "," and "." give ".", backspace, "-" and digits pass; 0 drops.
  static AnsiChar FilterKey(AnsiChar AKey);

  virtual void Show() {}

private:
  Single RowMinimum(int AIndex) const;
  Single RowMaximum(int AIndex) const;

  std::vector<TFloatRow> FRows;
  std::vector<bool> FChecked;
};

using TDebugControlWindowFactory = std::function<std::unique_ptr<TDebugControlWindow>()>;
void SetDebugControlWindowFactory(TDebugControlWindowFactory AFactory);
// Created on first use, filled from the debug values and shown each time it is fetched.
TDebugControlWindow* ShowDebugControlWindow();
void FreeDebugControlWindow();
