// debug_log.cpp - the global log state, its routines and the content of the debug windows.
#include "qvrbase/core/debug_log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <utility>

#include "rtl/datetime.h"
#include "rtl/strings.h"
#include "rtl/streams.h"

namespace {

// Sends log messages from one shared state record to a log window and a sink, either of which may
// be absent. The message routines choose a kind and go through DebugLogEmit, which indents by the
// depth of open blocks and colours by kind; timed messages first pass DebugLogTimeLine, which
// moves the time mark. The same record holds the assert prompt, the named keys and the indexed
// debug values, which the control window reads in Fill and writes back as its rows change. Both
// windows are created on request and belong to the record until they are freed.
constexpr Integer DebugLogMaxDepth = 14;
// The top byte marks a system colour and the low bits hold its index, so the window colour becomes
// 0xFF000005.
constexpr TColor DebugLogSystemColor = TColor(0xFF000000u);
constexpr TColor DebugLogClWindow = DebugLogSystemColor | 5;
constexpr TColor DebugLogClGrayText = DebugLogSystemColor | 17;
constexpr TColor DebugLogClInfoBk = DebugLogSystemColor | 24;
constexpr TColor DebugLogClBlack = 0x000000;
constexpr TColor DebugLogClWhite = 0xFFFFFF;
// Red sits in the lowest byte and blue in the third, the reverse of the usual RGB notation.
constexpr TColor DebugLogClMaroon = 0x000080;
constexpr TColor DebugLogClRed = 0x0000FF;
constexpr TColor DebugLogClNavy = 0x800000;
constexpr TColor DebugLogClPaleGreen = 0xC0DCC0;  // RGB 192, 220, 192

constexpr TDebugLogColors DebugLogPlainPair = {DebugLogClBlack, DebugLogClWindow};
constexpr TDebugLogColors DebugLogHighlightPair = {DebugLogClWhite, DebugLogClRed};

struct TDebugLogState
{
  TDebugLogSink Sink;
  std::unique_ptr<TDebugWindow> Window;
  TDebugWindowFactory WindowFactory;
  std::unique_ptr<TDebugControlWindow> ControlWindow;
  TDebugControlWindowFactory ControlWindowFactory;
  TDebugAssertPrompt AssertPrompt;
  std::function<TDateTime()> Clock;
  // Kept within 0..DebugLogMaxDepth by DebugLogOpen and DebugLogClose.
  Integer Depth = 0;
  // Silences the sink as well as the window, since DebugLogEmit tests it before both.
  bool Hidden = false;
  bool AssertDialogsOff = false;
  TDateTime StartTime = 0;
  // Moves with each timed line, whereas StartTime changes on a reset alone.
  TDateTime LastTime = 0;
  // Names are unique without regard to case, in the order of their first use.
  std::vector<TDebugKey> Keys;
  std::array<Single, DebugValueCount> Floats{};
  std::array<bool, DebugValueCount> Bools{};
};

TDateTime DebugLogNow();

TDebugLogState& DebugLogStateRef()
{
  static TDebugLogState State = [] {
    TDebugLogState S;
    // Now is called directly because DebugLogNow asks for this same state and would re-enter its
    // initialisation.
    S.StartTime = S.LastTime = Now();
    return S;
  }();
  return State;
}

TDateTime DebugLogNow()
{
  const TDebugLogState& S = DebugLogStateRef();
  return S.Clock ? S.Clock() : Now();
}

// Returns the message without indentation, so a call can stand inside an expression. When hidden
// or without a receiver it returns before building the line.
String DebugLogEmit(TDebugLogKind AKind, const String& AMessage)
{
  TDebugLogState& S = DebugLogStateRef();
  if (S.Hidden || (!S.Window && !S.Sink))
    return AMessage;
  // Two spaces per open block: depth 3 indents by 6.
  const String Line = String(std::size_t(S.Depth) * 2, ' ') + AMessage;
  if (S.Window)
    S.Window->AddLine(Line, DebugLogKindColors(AKind));
  if (S.Sink)
    S.Sink(AKind, Line);
  return AMessage;
}

std::vector<String> DebugLogSplitKeys(const String& AList)
{
  std::vector<String> Names;
  std::size_t Start = 0;
  // A separator at the end leads to one more pass with an empty name, which is dropped: " a ;;b;"
  // gives "a" and "b". An empty list gives no names.
  while (Start <= AList.size()) {
    std::size_t End = AList.find(';', Start);
    if (End == String::npos)
      End = AList.size();
    String Name = Trim(AList.substr(Start, End - Start));
    if (!Name.empty())
      Names.push_back(std::move(Name));
    Start = End + 1;
  }
  return Names;
}

// Switching a key off stores "0" instead of removing it, so the key stays in DebugKeysMenu. An
// unknown name is added in either direction.
void DebugLogSetKeys(const String& AList, const char* AValue)
{
  std::vector<TDebugKey>& Keys = DebugLogStateRef().Keys;
  for (const String& Name : DebugLogSplitKeys(AList)) {
    auto It = std::find_if(Keys.begin(), Keys.end(), [&](const TDebugKey& K) { return AnsiSameText(K.Name, Name); });
    if (It == Keys.end())
      Keys.push_back({Name, AValue});
    else
      It->Value = AValue;
  }
}

// Gives the time since the previous timed line and the time since the start. With the start at 0
// s, the last mark at 2 s and now at 5 s, the line begins "[00:03:000] TOTAL[00:05:000]". Hours
// are not shown.
String DebugLogTimeLine(const String& AMessage)
{
  TDebugLogState& S = DebugLogStateRef();
  const TDateTime Time = DebugLogNow();
  const String Line = "[" + FormatDateTime("nn:ss:zzz", Time - S.LastTime) + "] TOTAL[" +
                      FormatDateTime("nn:ss:zzz", Time - S.StartTime) + "] " + AMessage;
  // The mark moves even while the log is hidden, because the line is built before DebugLogEmit
  // tests Hidden.
  S.LastTime = Time;
  return Line;
}

bool DebugLogValueIndex(int AIndex) { return AIndex >= 0 && AIndex < DebugValueCount; }

}  // namespace

TDebugLogColors DebugLogKindColors(TDebugLogKind AKind)
{
  switch (AKind) {
    case dlkPlain: return DebugLogPlainPair;
    case dlkInfo: return {DebugLogClGrayText, DebugLogClWindow};
    case dlkError: return {DebugLogClWhite, DebugLogClMaroon};
    case dlkTime: return {DebugLogClBlack, DebugLogClPaleGreen};
    case dlkOpen: return {DebugLogClBlack, DebugLogClInfoBk};
    case dlkAssert: return DebugLogHighlightPair;
    case dlkScript: return {DebugLogClWhite, DebugLogClNavy};
    case dlkScriptError: return {DebugLogClRed, DebugLogClNavy};
    case dlkScriptTime: return {DebugLogClPaleGreen, DebugLogClNavy};
  }
  // Reached when AKind holds a value outside the listed kinds.
  return DebugLogPlainPair;
}

// Hands back the previous sink, so a caller can put it back later.
TDebugLogSink SetDebugLogSink(TDebugLogSink ASink)
{
  return std::exchange(DebugLogStateRef().Sink, std::move(ASink));
}

bool DebugLogHasSink()
{
  return static_cast<bool>(DebugLogStateRef().Sink);
}

String DebugLog(const String& AMessage) { return DebugLogEmit(dlkPlain, AMessage); }
String DebugLogInfo(const String& AMessage) { return DebugLogEmit(dlkInfo, AMessage); }
String DebugLogInfoPair(const String& AFirst, const String& ASecond) { return DebugLogEmit(dlkInfo, AFirst + ASecond); }
String DebugErrorLog(const String& AMessage) { return DebugLogEmit(dlkError, AMessage); }
String DebugScriptLog(const String& AMessage) { return DebugLogEmit(dlkScript, AMessage); }
String DebugScriptErrorLog(const String& AMessage) { return DebugLogEmit(dlkScriptError, AMessage); }

// Returns the stamped line, while DebugScriptTimeLog returns the bare message.
String DebugTimeLog(const String& AMessage)
{
  return DebugLogEmit(dlkTime, DebugLogTimeLine(AMessage));
}

String DebugScriptTimeLog(const String& AMessage)
{
  DebugLogEmit(dlkScriptTime, DebugLogTimeLine(AMessage));
  return AMessage;
}

void DebugTimeLogReset()
{
  TDebugLogState& S = DebugLogStateRef();
  S.StartTime = S.LastTime = DebugLogNow();
}

// The stored marks still come from the former clock, so call DebugTimeLogReset afterwards to get
// meaningful differences.
void SetDebugLogClock(std::function<TDateTime()> AClock)
{
  DebugLogStateRef().Clock = std::move(AClock);
}

String DebugLogOpen(const String& AMessage)
{
  // Written before the depth grows, and DebugLogClose lowers the depth before it writes, so both
  // braces stand in the same column.
  DebugLogEmit(dlkOpen, "{    " + AMessage);
  TDebugLogState& S = DebugLogStateRef();
  // Blocks opened beyond the limit are not counted, so the matching closes bring the depth back to
  // 0 earlier.
  S.Depth = std::min(S.Depth + 1, DebugLogMaxDepth);
  return AMessage;
}

void DebugLogClose()
{
  TDebugLogState& S = DebugLogStateRef();
  // A negative depth would turn into a huge length when DebugLogEmit casts it to std::size_t.
  S.Depth = std::max(S.Depth - 1, 0);
  DebugLog("}");
}

void DebugLogDepthReset() { DebugLogStateRef().Depth = 0; }
Integer DebugLogDepth() { return DebugLogStateRef().Depth; }

void DebugLogSeparator()
{
  DebugLogEmit(dlkTime, String(220, '-'));
}

TDebugAssertPrompt SetDebugAssertPrompt(TDebugAssertPrompt APrompt)
{
  return std::exchange(DebugLogStateRef().AssertPrompt, std::move(APrompt));
}

void DebugAssert(bool ACondition, const String& AMessage)
{
  if (ACondition)
    return;
  const String Rule(23, '-');
  const String Text = "ASSERT\n\r" + Rule + "\n\r" + AMessage + "\n\r" + Rule + "\n\rDebug It?";
  TDebugLogState& S = DebugLogStateRef();
  // Without a prompt the assertion is logged and the program goes on. When the prompt is shown,
  // nothing is written to the log.
  if (S.AssertDialogsOff || !S.AssertPrompt) {
    DebugLogEmit(dlkAssert, Text);
    return;
  }
  switch (S.AssertPrompt(Text + "\n\rCancel to disable assertion")) {
    // Lasts until SetDebugWindowHidden is called, which turns the prompts on again.
    case daCancel: S.AssertDialogsOff = true; break;
    case daYes: BreakIntoDebugger(); break;
    case daIgnore: break;
  }
}

bool DebugAssertDialogsOff() { return DebugLogStateRef().AssertDialogsOff; }

// Linux reports the process id of a tracer in this file, 0 meaning none. The offset of 10 skips
// "TracerPid:", and strtol skips the blank after it. If the file can't be read the answer is
// false.
bool DebuggerAttached()
{
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("TracerPid:", 0) == 0)
      return std::strtol(Line.c_str() + 10, nullptr, 10) != 0;
  return false;
}

void BreakIntoDebugger()
{
  // Without a debugger the default action of SIGTRAP would end the process.
  if (DebuggerAttached())
    std::raise(SIGTRAP);
}

// An unknown key counts as off, and so does a value other than "1".
bool IsDebugKeyOn(const String& AName)
{
  for (const TDebugKey& K : DebugLogStateRef().Keys)
    if (AnsiSameText(K.Name, AName))
      return K.Value == "1";
  return false;
}

void DebugKeysOn(const String& AList) { DebugLogSetKeys(AList, "1"); }
void DebugKeysOff(const String& AList) { DebugLogSetKeys(AList, "0"); }
void ClearDebugKeys() { DebugLogStateRef().Keys.clear(); }
const std::vector<TDebugKey>& DebugKeys() { return DebugLogStateRef().Keys; }

// An index out of range reads as 0 here and as false in DebugBool; the setters ignore it.
Single DebugFloat(int AIndex) { return DebugLogValueIndex(AIndex) ? DebugLogStateRef().Floats[std::size_t(AIndex)] : 0; }
void SetDebugFloat(int AIndex, Single AValue)
{
  if (DebugLogValueIndex(AIndex))
    DebugLogStateRef().Floats[std::size_t(AIndex)] = AValue;
}
bool DebugBool(int AIndex) { return DebugLogValueIndex(AIndex) && DebugLogStateRef().Bools[std::size_t(AIndex)]; }
void SetDebugBool(int AIndex, bool AValue)
{
  if (DebugLogValueIndex(AIndex))
    DebugLogStateRef().Bools[std::size_t(AIndex)] = AValue;
}

// ---- the log window ----

TDebugWindow::TDebugWindow(TComponent* AOwner) : FOwner(AOwner) {}

TDebugWindow::~TDebugWindow() = default;

void TDebugWindow::AddLine(const String& AText, const TDebugLogColors& AColors)
{
  // The number is the line's index, so the first line starts with "  0 ". It becomes part of the
  // text, so searches match it and SaveLog writes it.
  FLines.push_back({Format("%3d ", Integer(FLines.size())) + AText, AColors});
  FItemIndex = Integer(FLines.size()) - 1;
  Changed();
}

void TDebugWindow::SetItemIndex(Integer AIndex)
{
  // An index out of range clears the selection, which -1 stands for.
  FItemIndex = AIndex >= 0 && AIndex < LineCount() ? AIndex : -1;
  Changed();
}

void TDebugWindow::ClearLog()
{
  FLines.clear();
  FItemIndex = -1;
  Changed();
}

void TDebugWindow::ToggleHighlight()
{
  if (FItemIndex <= 0)
    return;
  TDebugLogLine& L = FLines[std::size_t(FItemIndex)];
  // The former colours are not remembered: an error line becomes highlighted, then plain, and does
  // not get its error colours back.
  L.Colors = L.Colors == DebugLogHighlightPair ? DebugLogPlainPair : DebugLogHighlightPair;
  Changed();
}

// Adds to earlier highlights, since lines without a match keep their colours.
void TDebugWindow::HighlightContaining(const String& AText)
{
  for (TDebugLogLine& L : FLines)
    if (PosText(AText, L.Text) > 0)
      L.Colors = DebugLogHighlightPair;
  Changed();
}

bool TDebugWindow::FindNext(const String& AText)
{
  for (Integer I = FItemIndex + 1; I < LineCount(); ++I)
    if (PosText(AText, FLines[std::size_t(I)].Text) > 0) {
      SetItemIndex(I);
      return true;
    }
  return false;
}

bool TDebugWindow::FindPrev(const String& AText)
{
  // With nothing selected the start is -2, so the loop does not run and the search fails.
  for (Integer I = std::min(FItemIndex, LineCount()) - 1; I >= 0; --I)
    if (PosText(AText, FLines[std::size_t(I)].Text) > 0) {
      SetItemIndex(I);
      return true;
    }
  return false;
}

void TDebugWindow::SaveLog(const String& ANativePath) const
{
  String Text;
  for (const TDebugLogLine& L : FLines)
    Text += L.Text + "\r\n";
  // fmCreate replaces the content of an existing file.
  TFileStream File(ANativePath, fmCreate);
  File.WriteRawString(Text);
}

void TDebugWindow::DebugTurnOn(const String& AKeys)
{
  DebugKeysOn(AKeys);
  DebugLogInfoPair("Turn on : ", AKeys);
}

void TDebugWindow::DebugTurnOff(const String& AKeys)
{
  DebugKeysOff(AKeys);
  DebugLogInfoPair("Turn off : ", AKeys);
}

void TDebugWindow::ToggleDebugKey(const String& AName)
{
  if (IsDebugKeyOn(AName))
    DebugTurnOff(AName);
  else
    DebugTurnOn(AName);
}

void TDebugWindow::Close()
{
  SetVisible(false);
  // Mutes the sink too, and a later CreateDebugWindow stays invisible until
  // SetDebugWindowHidden(false) is called.
  DebugLogStateRef().Hidden = true;
}

void TDebugWindow::CaptionDoubleClick()
{
  // The limit of 30 lies above the collapsed height of 20, which is how a collapsed window is
  // recognised: 200 is remembered and becomes 20, and the next double click restores 200.
  if (FClientHeight < 30) {
    SetClientHeight(FRememberedHeight);
  } else {
    FRememberedHeight = FClientHeight;
    SetClientHeight(20);
  }
}

// As in SetVisible and SetCaption, the new value is stored before the hook runs, so an override
// reads the current one, and an unchanged value does not call it.
void TDebugWindow::SetClientHeight(Integer AHeight)
{
  if (FClientHeight == AHeight)
    return;
  FClientHeight = AHeight;
  ClientHeightChanged();
}

void TDebugWindow::SetVisible(bool AVisible)
{
  if (FVisible == AVisible)
    return;
  FVisible = AVisible;
  VisibleChanged();
}

void TDebugWindow::SetCaption(const String& ACaption)
{
  if (FCaption == ACaption)
    return;
  FCaption = ACaption;
  CaptionChanged();
}

std::vector<TDebugMenuItem> DebugKeysMenu()
{
  std::vector<TDebugMenuItem> Items;
  for (const TDebugKey& K : DebugKeys())
    Items.push_back({.Caption = K.Name, .Checked = K.Value == "1"});
  return Items;
}

// A name starting with '>' opens a submenu at the top level, and the names after it go there until
// the next '>': "A", ">S", "B", ">T" gives A, >S with B inside, and >T. Empty names and those
// starting with '-' are disabled.
std::vector<TDebugMenuItem> StateMachineMenu(const std::vector<String>& AStateNames)
{
  std::vector<TDebugMenuItem> Menu;
  Menu.push_back({.Caption = "Edit", .Default = true});
  Menu.push_back({.Caption = "-"});
  std::size_t Parent = SIZE_MAX;   // SIZE_MAX: the submenu itself
  for (const String& Name : AStateNames) {
    TDebugMenuItem Item{.Caption = Name, .Enabled = !Name.empty() && Name[0] != '-'};
    if (!Name.empty() && Name[0] == '>') {
      Menu.push_back(std::move(Item));
      // An index is kept rather than a pointer, since a later push_back may move the items.
      Parent = Menu.size() - 1;
    } else if (Parent == SIZE_MAX) {
      Menu.push_back(std::move(Item));
    } else {
      Menu[Parent].Items.push_back(std::move(Item));
    }
  }
  return Menu;
}

void SetDebugWindowFactory(TDebugWindowFactory AFactory)
{
  DebugLogStateRef().WindowFactory = std::move(AFactory);
}

// AOwner and the factory matter only when no window exists yet. The state keeps ownership, so the
// returned pointer ends with FreeDebugWindow.
TDebugWindow* CreateDebugWindow(TComponent* AOwner)
{
  TDebugLogState& S = DebugLogStateRef();
  if (!S.Window)
    S.Window = S.WindowFactory ? S.WindowFactory(AOwner) : std::make_unique<TDebugWindow>(AOwner);
  S.Window->SetVisible(!S.Hidden);
  return S.Window.get();
}

void FreeDebugWindow()
{
  DebugLogStateRef().Window.reset();
}

TDebugWindow* GetDebugWindow() { return DebugLogStateRef().Window.get(); }

void SetDebugWindowHidden(bool AHidden)
{
  TDebugLogState& S = DebugLogStateRef();
  S.Hidden = AHidden;
  // Cleared whether the window is being hidden or shown.
  S.AssertDialogsOff = false;
  if (S.Window)
    S.Window->SetVisible(!AHidden);
}

bool DebugWindowHidden() { return DebugLogStateRef().Hidden; }

void SetDebugWindowCaption(const String& ACaption)
{
  if (TDebugWindow* W = GetDebugWindow())
    W->SetCaption(ACaption);
}

// ---- the control window ----

TDebugControlWindow::TDebugControlWindow() : FRows(DebugValueCount), FChecked(DebugValueCount, false) {}

String TDebugControlWindow::FloatCaption(int AIndex) { return Format("gDbgFloat%d", AIndex); }
String TDebugControlWindow::BoolCaption(int AIndex) { return Format("gDbgBool%d", AIndex); }

// Refreshes texts and check marks from the global values; the track positions stay as they are.
void TDebugControlWindow::Fill()
{
  for (int I = 0; I < DebugValueCount; ++I) {
    FRows[std::size_t(I)].ValueText = FloatToStr(DebugFloat(I));
    FChecked[std::size_t(I)] = DebugBool(I);
  }
}

// A minimum that is not a number counts as 0. An AIndex outside the rows throws std::out_of_range
// from at().
Single TDebugControlWindow::RowMinimum(int AIndex) const
{
  Single Value = 0;
  return TryStrToFloat(FRows.at(std::size_t(AIndex)).MinText, Value) ? Value : 0;
}

Single TDebugControlWindow::RowMaximum(int AIndex) const
{
  Single Value = 0;
  // A missing maximum falls one above the minimum, so a minimum of 3 alone gives the range 3..4.
  return TryStrToFloat(FRows.at(std::size_t(AIndex)).MaxText, Value) ? Value : RowMinimum(AIndex) + 1;
}

void TDebugControlWindow::TrackChanged(int AIndex, Integer APosition)
{
  TFloatRow& R = FRows.at(std::size_t(AIndex));
  R.TrackPosition = std::clamp(APosition, R.TrackMin, R.TrackMax);
  const Single Min = RowMinimum(AIndex), Max = RowMaximum(AIndex);
  const Integer Range = R.TrackMax - R.TrackMin;
  // The test avoids a division by zero. On a track of 0..100 with limits 0 and 2, position 25
  // gives T 0.25 and the value 0.5.
  const double T = Range != 0 ? double(R.TrackPosition) / Range : 0;
  const Single Value = Single(Min + (double(Max) - Min) * T);
  R.ValueText = Format("%0.4f", Value);
  SetDebugFloat(AIndex, Value);
}

void TDebugControlWindow::SetMinText(int AIndex, const String& AText)
{
  FRows.at(std::size_t(AIndex)).MinText = AText;
  // The track position stays and the value follows the new limit: halfway along 0..2 is 1, and
  // after raising the maximum to 4 it is 2.
  TrackChanged(AIndex, FRows[std::size_t(AIndex)].TrackPosition);
}

void TDebugControlWindow::SetMaxText(int AIndex, const String& AText)
{
  FRows.at(std::size_t(AIndex)).MaxText = AText;
  TrackChanged(AIndex, FRows[std::size_t(AIndex)].TrackPosition);
}

void TDebugControlWindow::ValueTextChanged(int AIndex, const String& AText)
{
  TFloatRow& R = FRows.at(std::size_t(AIndex));
  R.ValueText = AText;
  Single Value = 0;
  // Half-typed text stays in the row, while the debug value keeps its last valid number.
  if (!TryStrToFloat(AText, Value))
    return;
  // Stored without clamping to the limits: 5 in a range of 0..2 is kept as 5 while the track bar
  // stops at its end.
  SetDebugFloat(AIndex, Value);
  const Single Min = RowMinimum(AIndex), Max = RowMaximum(AIndex);
  const double Position = (double(Value) - Min) / (double(Max) - Min) * (R.TrackMax - R.TrackMin);
  // Why: an empty range or a value far outside it must not put the track bar out of its range.
  R.TrackPosition = std::isfinite(Position)
                      ? Integer(std::clamp(std::nearbyint(Position), double(R.TrackMin), double(R.TrackMax)))
                      : R.TrackMin;
}

void TDebugControlWindow::CheckClicked(int AIndex, bool AChecked)
{
  FChecked.at(std::size_t(AIndex)) = AChecked;
  SetDebugBool(AIndex, AChecked);
}

// Turns a comma into a point and returns 0 for a key to be swallowed. The place of a character is
// not checked, so a text such as "1-2" is left for TryStrToFloat to refuse.
AnsiChar TDebugControlWindow::FilterKey(AnsiChar AKey)
{
  if (AKey == ',' || AKey == '.')
    return '.';
  if (AKey == '\b' || AKey == '-' || (AKey >= '0' && AKey <= '9'))
    return AKey;
  return 0;
}

void SetDebugControlWindowFactory(TDebugControlWindowFactory AFactory)
{
  DebugLogStateRef().ControlWindowFactory = std::move(AFactory);
}

TDebugControlWindow* ShowDebugControlWindow()
{
  TDebugLogState& S = DebugLogStateRef();
  if (!S.ControlWindow)
    S.ControlWindow = S.ControlWindowFactory ? S.ControlWindowFactory() : std::make_unique<TDebugControlWindow>();
  // Filled on each call, so values changed by code since the last showing appear.
  S.ControlWindow->Fill();
  S.ControlWindow->Show();
  return S.ControlWindow.get();
}

void FreeDebugControlWindow()
{
  DebugLogStateRef().ControlWindow.reset();
}
