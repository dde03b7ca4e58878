// sm-tool - runs state machines, converts variable stacks and plays trigger files, headless, against
// the script host's binding units.
//   sm-tool run FILE.aix [STATE...]
//   sm-tool stack IN OUT --to bin|lines|tree
//   sm-tool triggers FILE [--frames N] [--step SECONDS]
// Exit status 0 on success, 1 with a message on standard error for a refused file or a state that
// does not compile or fails, 2 for bad usage.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/triggers.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/program.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Runs one of three commands on a file that is first read whole into memory. The run command loads
// a state machine, then compiles and executes the named states in the order given; stack detects
// the form of a variable stack and writes it in another; triggers steps a trigger manager through
// fixed frames and reports which events fired. Refusals are thrown as this exception and turned
// into a message and status 1 by main, while failures inside a script are reported on the spot.
// Script log lines reach standard output through the sink that main installs before any command.
class ESmToolRefused : public Exception { public: using Exception::Exception; };

const char* const SmToolUsageText = "usage: sm-tool run FILE.aix [STATE...]\n"
                                    "       sm-tool stack IN OUT --to bin|lines|tree\n"
                                    "       sm-tool triggers FILE [--frames N] [--step SECONDS]\n";

int SmToolUsage() { return UsageError(SmToolUsageText); }

// Writes by length rather than through a format, so percent signs and NUL bytes in script text
// come out unchanged.
void SmToolPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
}

// The engine name of a file given on the command line.
String SmToolName(const char* APath)
{
  // Works on the text of the path alone and follows no links, so it also serves for an output file
  // that does not exist yet.
  return NativeToEngineName(std::filesystem::absolute(APath).lexically_normal().string());
}

String SmToolReadAll(const char* APath)
{
  const String Name = SmToolName(APath);
  // Tested apart from opening, so that a missing file and one that cannot be opened get different
  // messages.
  if (!FileStreamExists(Name))
    throw ESmToolRefused(Format("%s: no such file", APath));
  std::unique_ptr<TStream> Stream = CreateFileStream(Name, fmOpenRead | fmShareDenyWrite, true);
  if (!Stream)
    throw ESmToolRefused(Format("%s: cannot be opened", APath));
  return Stream->ReadRawString(Stream->Size());
}

// Creates or replaces the file. Callers pass finished bytes, so nothing is touched on disk until
// the conversion has worked.
void SmToolWriteAll(const char* APath, const String& ABytes)
{
  CheckOutputFolder(APath);
  std::unique_ptr<TStream> Stream = CreateFileStream(SmToolName(APath), fmCreate);
  if (!Stream)
    throw ESmToolRefused(Format("%s: cannot be created", APath));
  Stream->WriteRawString(ABytes);
}

// A property-tree document: the text form, or the binary one by its magic.
bool SmToolLooksLikeTree(const String& ABytes)
{
  // The magic must be at the very start, whereas the text form below may follow blanks and line
  // breaks. An empty or shorter file simply does not match.
  if (ABytes.compare(0, 4, "\x14\x15\x16\x17") == 0)
    return true;
  const size_t First = ABytes.find_first_not_of(" \t\r\n");
  return First != String::npos && ABytes.compare(First, 13, "section.begin") == 0;
}

// ---- run

int SmToolRun(const std::vector<String>& AArgs)
{
  if (AArgs.size() < 2)
    return SmToolUsage();
  const char* File = AArgs[1].c_str();
  const String Bytes = SmToolReadAll(File);
  TQVRParserEx Document;
  TStringStream In(Bytes);
  // This parse only checks the file, to refuse it with a line number; the machine loads it again
  // by name below.
  if (!Document.LoadFromStream(&In))
    throw ESmToolRefused(Format("%s: not a property-tree document (line %d)", File, Document.ErrorLine() + 1));
  if (Document.Count() < 2)
    throw ESmToolRefused(Format("%s: not a state-machine file: it needs a section per state and a closing section", File));

  // Set before the machine is loaded and any state is compiled, so that scripts can find the
  // binding units.
  SetScriptUnitsHook(&XRegisterScriptUnits);
  TXStateMachine Machine;
  Machine.LoadFromFile(SmToolName(File));
  SmToolPrint(Format("%s: %d states, current %s", File, Machine.GetStateCount(),
                     Machine.CurrentState() ? Machine.GetCurrentStateName() : String("none")));
  for (Integer I = 0; I < Machine.GetStateCount(); ++I) {
    // Null for a state that is not a script state, which is then listed with 0 lines.
    const auto* S = dynamic_cast<const TXScriptState*>(Machine.GetState(I));
    SmToolPrint(Format("  %d %s (%d lines)", I, Machine.GetStateName(I), S ? S->Code().Count() : 0));
  }

  int Status = 0;
  TXDMScript* Host = GetDMScript();
  for (size_t A = 2; A < AArgs.size(); ++A) {
    const String& Name = AArgs[A];
    // A name that is unknown and a state of another kind both give null here and get the same
    // message.
    auto* S = dynamic_cast<TXScriptState*>(Machine.FindState(Name));
    if (!S) {
      std::fprintf(stderr, "sm-tool: %s has no state \"%s\"\n", File, Name.c_str());
      Status = 1;
      continue;
    }
    S->Compile();
    // The script host is shared by all states, so its error flag and messages are read right after
    // this compile, before the next one.
    if (Host->ErrorFlag()) {
      std::fprintf(stderr, "sm-tool: state \"%s\" does not compile:\n", Name.c_str());
      for (const String& M : Host->Messages())
        std::fprintf(stderr, "  %s\n", M.c_str());
      Status = 1;
      continue;
    }
    SmToolPrint("run " + S->Name());
    try {
      Machine.ExecuteState(Name);
    } catch (const Exception& E) {
      // Standard output is buffered and standard error is not; flushing first keeps the state's
      // own log lines ahead of the error.
      std::fflush(stdout);
      std::fprintf(stderr, "sm-tool: state \"%s\" failed: %s\n", Name.c_str(), E.Message().c_str());
      Status = 1;
    }
  }
  // Read after all the states have run, so it shows their combined effect on the machine's
  // variables, joined by single blanks.
  String Variables;
  for (Integer I = 0; I < Machine.GetValueCount(); ++I)
    Variables += (I ? " " : "") + Machine.Variables().GetLine(I);
  if (!Variables.empty())
    SmToolPrint("variables: " + Variables);
  SmToolPrint("current " + (Machine.CurrentState() ? Machine.GetCurrentStateName() : String("none")));
  return Status;
}

// ---- stack

int SmToolStack(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 5 || AArgs[3] != "--to")
    return SmToolUsage();
  const String& To = AArgs[4];
  // The output form is checked before the input is read, so a mistyped one is answered with the
  // usage text.
  if (To != "bin" && To != "lines" && To != "tree")
    return SmToolUsage();
  const String Bytes = SmToolReadAll(AArgs[1].c_str());
  TXStateMachineStack Stack;
  String From;
  if (SmToolLooksLikeTree(Bytes)) {
    TQVRParserEx Document;
    TStringStream In(Bytes);
    if (!Document.LoadFromStream(&In) || Document.Count() == 0)
      throw ESmToolRefused(Format("%s: a property-tree document that does not parse (line %d)", AArgs[1], Document.ErrorLine() + 1));
    Stack.LoadFromParserStruct(Document.Section(0));
    From = "tree";
  } else {
    // The binary form when it reads to the last byte, else the line form.
    TStringStream In(Bytes);
    bool Binary = false;
    try {
      Stack.ReadFromStream(&In);
      // Text can happen to read as a short binary stack, so the binary form counts only if nothing
      // is left over.
      Binary = In.Position() == In.Size();
    } catch (const EReadError&) {
    }
    if (Binary) {
      From = "bin";
    } else {
      // Lines are text: a NUL byte is in neither form.
      if (const size_t Nul = Bytes.find('\0'); Nul != String::npos)
        throw ESmToolRefused(Format("%s: not a variable stack (not the binary form, and a NUL byte at offset %d in no line form)",
                                    AArgs[1], Integer(Nul)));
      // A new stream, because the binary attempt has already moved the first one forward.
      TStringStream Lines(Bytes);
      Stack.ImportText(&Lines, false);
      From = "lines";
    }
  }
  // The result is collected in memory, so a stack that cannot be written in the chosen form leaves
  // the output file untouched.
  TStringStream Out;
  if (To == "bin") {
    try {
      Stack.WriteToStream(&Out);
    } catch (const EWriteError& E) {
      throw ESmToolRefused(Format("%s: %s", AArgs[2], E.Message()));
    }
  } else if (To == "lines") {
    Stack.ExportText(&Out, true);
  } else {
    TQVRParserEx Document;
    Stack.SaveToParserStruct(Document.AddSection());
    Out.WriteRawString(Document.SaveToText());
  }
  SmToolWriteAll(AArgs[2].c_str(), Out.DataString());
  SmToolPrint(Format("%s: %d entries (%s) -> %s (%s)", AArgs[1], Stack.GetCount(), From, AArgs[2], To));
  return 0;
}

// ---- triggers

int SmToolTriggers(const std::vector<String>& AArgs)
{
  if (AArgs.size() < 2)
    return SmToolUsage();
  Integer Frames = 10;
  // With the default 10 frames the run covers 1.25 seconds.
  Extended Step = 0.125;
  for (size_t I = 2; I < AArgs.size(); ++I) {
    // A value is consumed only if it converts and is in range; a missing or bad one ends in the
    // usage branch, just as an unknown option does.
    if (AArgs[I] == "--frames" && I + 1 < AArgs.size() && TryStrToInt(AArgs[I + 1], Frames) && Frames >= 0) {
      ++I;
    } else if (AArgs[I] == "--step" && I + 1 < AArgs.size() && TryTextToFloat(AArgs[I + 1], Step) && Step > 0) {
      ++I;
    } else {
      return SmToolUsage();
    }
  }
  const char* File = AArgs[1].c_str();
  const String Bytes = SmToolReadAll(File);
  SetScriptUnitsHook(&XRegisterScriptUnits);
  TXTriggerManager Manager(nullptr);
  if (SmToolLooksLikeTree(Bytes)) {
    TQVRParserEx Document;
    TStringStream In(Bytes);
    // A document can parse and still hold something else, so the TriggerManager key is required as
    // well.
    if (!Document.LoadFromStream(&In) || !Document.Section(0) || !Document.Section(0)->FindKey("TriggerManager"))
      throw ESmToolRefused(Format("%s: not a trigger file (line %d)", File, Document.ErrorLine() + 1));
    Manager.LoadFromParserStruct(Document.Section(0));
  } else {
    TStringStream In(Bytes);
    try {
      Manager.ReadFromStream(&In);
    } catch (const EReadError& E) {
      throw ESmToolRefused(Format("%s: %s", File, E.Message()));
    }
  }
  TXDateTimeManager Clock;
  Manager.SetDateTimeManager(&Clock);
  Manager.SetEnabled(true);
  // The manager asks this query whether the game is running; there is no game here, so the answer
  // is fixed.
  Manager.SetRunModeQuery([] { return true; });
  SmToolPrint(Format("%s: %d triggers", File, Manager.GetTriggerCount()));
  for (Integer T = 0; T < Manager.GetTriggerCount(); ++T) {
    const TXTrigger* Trigger = Manager.GetTrigger(T);
    SmToolPrint(Format("  %s%s: %d events, %d states", Trigger->TriggerName, Trigger->Enabled ? "" : " (disabled)",
                       Trigger->TriggerEvents()->Count(), Trigger->StateMachine()->GetStateCount()));
    for (Integer E = 0; E < Trigger->TriggerEvents()->Count(); ++E) {
      const TXTriggerEvent* Event = Trigger->TriggerEvents()->GetEvent(E);
      SmToolPrint(Format("    %s -> %s%s", Event->DisplayName(), Event->OnEventState, Event->Enabled ? "" : " (disabled)"));
    }
  }
  int Status = 0;
  for (Integer F = 1; F <= Frames; ++F) {
    // The fire counts before the frame, by trigger and event identity.
    std::vector<std::pair<const TXTriggerEvent*, Integer>> Before;
    for (Integer T = 0; T < Manager.GetTriggerCount(); ++T)
      for (Integer E = 0; E < Manager.GetTrigger(T)->TriggerEvents()->Count(); ++E) {
        const TXTriggerEvent* Event = Manager.GetTrigger(T)->TriggerEvents()->GetEvent(E);
        Before.emplace_back(Event, Event->FireCount);
      }
    // Multiplied rather than summed, so rounding does not build up: with the default step, frame 4
    // is at 0.5.
    const Double Time = Double(Step) * F;
    try {
      Manager.Advance({Double(Step), Time});
    } catch (const Exception& E) {
      std::fflush(stdout);
      std::fprintf(stderr, "sm-tool: frame %d: %s\n", F, E.Message().c_str());
      Status = 1;
      // The firings of the failed frame are not reported, since the comparison below is skipped.
      break;
    }
    for (Integer T = 0; T < Manager.GetTriggerCount(); ++T) {
      const TXTrigger* Trigger = Manager.GetTrigger(T);
      for (Integer E = 0; E < Trigger->TriggerEvents()->Count(); ++E) {
        const TXTriggerEvent* Event = Trigger->TriggerEvents()->GetEvent(E);
        for (const auto& [Seen, Count] : Before)
          if (Seen == Event && Event->FireCount != Count)
            SmToolPrint(Format("frame %d t=%g: %s.%s fires %s", F, Time, Trigger->TriggerName, Event->Name(),
                               Event->OnEventState));
      }
    }
  }
  return Status;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SmToolUsageText);
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  // The states' Log lines, which the tool shows, are written in the editor's build only.
  SetProgramKind(pkEditor);
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    // Only script output and script errors are shown, told apart by their mark; other kinds of log
    // message are dropped.
    if (AKind == dlkScript)
      SmToolPrint("  > " + AMessage);
    else if (AKind == dlkScriptError)
      SmToolPrint("  ! " + AMessage);
  });
  // The program name is left out, so Args[0] is the command and the file comes at index 1.
  std::vector<String> Args(argv + 1, argv + argc);
  if (Args.empty())
    return SmToolUsage();
  try {
    if (Args[0] == "run")
      return SmToolRun(Args);
    if (Args[0] == "stack")
      return SmToolStack(Args);
    if (Args[0] == "triggers")
      return SmToolTriggers(Args);
  } catch (const Exception& E) {
    std::fflush(stdout);
    std::fprintf(stderr, "sm-tool: %s\n", E.Message().c_str());
    return 1;
  }
  // Reached only when the first argument is none of the three commands.
  return SmToolUsage();
}
