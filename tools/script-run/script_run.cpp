// script_run.cpp - compiles a script file as the game compiles a state and runs it in the sandbox.
//   script-run [--debug] [--cpu translated|native|emulated] [--budget MS] [--verbose] FILE
// Compiler messages go to standard error (exit status 1; a code that does not link adds the
// linker's reason on a line of its own), as does a script error at run time
// (status 1 too); a malformed command line exits with 2. With --debug the program stops before each statement and prints the
// line, the column and the variables in view. --cpu picks the processor (default: as the game
// picks it), --budget the run budget in milliseconds (0: none), --verbose says on standard error
// which processor ran.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/usage.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/compiler.h"
#include "script/debugger.h"
#include "script/program.h"

namespace {

void RunPrint(const String& S)
{
  std::fwrite(S.data(), 1, S.size(), stdout);
  std::fputc('\n', stdout);
}
String RunIntToStr(Integer I) { return IntToStr(I); }
String RunFloatToStr(float F) { return FloatToStr(F); }
Integer RunStrToInt(const String& S)
{
  Integer V = 0;
  if (!TryStrToInt(S, V))
    throw Exception("'" + S + "' is not a valid integer value");
  return V;
}

// Prints each stop with the variables that can be read there, innermost scope first.
class TRunDebugger : public IDSDebugger
{
public:
  void RoutineEntered(TDSWatcher&) override {}
  void RoutineLeft(TDSWatcher&) override {}
  void StatementReached(TDSWatcher& W) override
  {
    String Line = Format("stop %d:%d", W.Line(), W.Column());
    std::vector<String> Seen;
    for (TDSBaseObject* O = W.Block(); O; O = O->Owner()) {
      auto* Scope = dynamic_cast<TDSTypeCompileBase*>(O);
      if (!Scope)
        break;
      auto Show = [&](TDSVariable* V) {
        if (!V || V->Name().rfind("@", 0) == 0 || V->Name().rfind("unnamed", 0) == 0)
          return;
        for (const String& S : Seen)
          if (SameText(S, V->Name()))
            return;
        Seen.push_back(V->Name());
        TDSBaseObject* Symbol = nullptr;
        TDSVariant Value;
        if (W.ReadValue(V->Name(), Symbol, Value))
          Line += " " + V->Name() + "=" + DSVariantToText(Value);
      };
      for (int I = Scope->LocalCount() - 1; I >= 0; --I)
        Show(Scope->Local(I));
      for (int I = 0; I < Scope->ParamCount(); ++I)
        Show(Scope->Param(I));
    }
    RunPrint(Line);
  }
};

const char* const RunUsageText = "usage: script-run [--debug] [--cpu translated|native|emulated] [--budget MS] [--verbose] FILE\n";

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(RunUsageText);
  bool Debug = false, Verbose = false;
  TDSCpuKind Cpu = ckAuto;
  Integer Budget = -1;
  const char* File = nullptr;
  for (int I = 1; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg == "--debug") {
      Debug = true;
    } else if (Arg == "--verbose") {
      Verbose = true;
    } else if (Arg == "--cpu") {
      if (++I >= argc || !DSCpuKindFromName(argv[I], Cpu) || Cpu == ckAuto) {
        return UsageError(RunUsageText, "--cpu takes translated, native or emulated");
      }
    } else if (Arg == "--budget") {
      if (++I >= argc || !TryStrToInt(argv[I], Budget) || Budget < 0) {
        return UsageError(RunUsageText, "--budget takes a number of milliseconds (0: none)");
      }
    } else if (LooksLikeOption(Arg) || File) {
      return UsageError(RunUsageText, File ? "one FILE only" : "unknown option " + Arg);
    } else {
      File = argv[I];
    }
  }
  if (!File)
    return UsageError(RunUsageText, "a FILE is needed");
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "script-run: %s: cannot open the file\n", File);
    return 1;
  }
  std::ostringstream Text;
  Text << In.rdbuf();

  std::unique_ptr<TDSSandbox> Sandbox;
  try {
    Sandbox = std::make_unique<TDSSandbox>(Cpu);
  } catch (const Exception& E) {
    std::fprintf(stderr, "script-run: %s\n", E.Message().c_str());
    return 1;
  }
  if (Budget >= 0)
    Sandbox->SetRunBudget(uint32_t(Budget));
  TDSManager Manager("DMScript", nullptr, 386, *Sandbox);
  Manager.RegisterFunction("procedure Print(const S: String)", &RunPrint);
  Manager.RegisterFunction("function IntToStr(I: Integer): String", &RunIntToStr);
  Manager.RegisterFunction("function FloatToStr(F: Float): String", &RunFloatToStr);
  Manager.RegisterFunction("function StrToInt(const S: String): Integer", &RunStrToInt);

  std::unique_ptr<TDSProgram> Program(Manager.Compile(Text.str(), Debug ? 64 : 128));
  if (!Program || Manager.ErrorFlag()) {
    for (const String& M : Manager.Messages())
      std::fprintf(stderr, "script-run: %s: %s\n", File, EscapedBytes(M, 512).c_str());
    if (!Manager.LinkFailure().empty())
      std::fprintf(stderr, "script-run: %s: %s\n", File, Manager.LinkFailure().c_str());
    if (Manager.Messages().empty())
      std::fprintf(stderr, "script-run: %s: the code does not compile\n", File);
    return 1;
  }
  TRunDebugger Debugger;
  if (Debug)
    SetDSDebugger(&Debugger);
  int Status = 0;
  try {
    Program->Run();
  } catch (const Exception& E) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", E.Message().c_str());
    Status = 1;
  }
  SetDSDebugger(nullptr);
  std::fflush(stdout);
  if (Verbose)
    std::fprintf(stderr, "script-run: ran on the %s processor\n", DSCpuKindName(Sandbox->CpuKind()));
  return Status;
}
