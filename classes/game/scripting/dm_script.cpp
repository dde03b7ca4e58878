/*
 * Compiles script texts, resolves script handles to live objects, and keeps compiled programs
 * alive for as long as they run. RunProgram and FreeProgram meet in FRuns, which has one entry per
 * program with an open run: RunProgram opens or deepens the entry, EndRun closes it, and
 * FreeProgram either deletes at once or marks the entry for EndRun to finish. LoadGlobal adds
 * constants and variables from a file to the same symbol table that scripts compile against.
 */
#include "game/scripting/dm_script.h"

#include <algorithm>

#include "game/scripting/registers.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "script/program.h"

TXDMScript::TXDMScript() : TDSManager("DMScript", nullptr, 386)
{
  XDeclareScriptRegisters(*this);
}

TXDMScript::~TXDMScript()
{
  // Only programs marked FreeLater belong to the host; the others in the list are still their
  // callers' to free.
  for (const TProgramRun& R : FRuns)
    if (R.FreeLater)
      delete R.Program;
}

TDSProgram* TXDMScript::CompileScript(const String& AText, Word AOptions)
{
  return Compile(AText, AOptions, String());
}

TDSFunction* TXDMScript::CreateFunction(const String& ADeclaration, Integer AAddress)
{
  TDSFunction* F = TDSManager::CreateFunction(ADeclaration, AAddress);
  if (!F)
    LogRefused(ADeclaration);
  return F;
}

void TXDMScript::LogRefused(const String& ADeclaration) const
{
  DebugErrorLogFmt("TXDMScript.CreateFunction(%s)", ADeclaration);
}

TXGameObject* TXDMScript::CastGameObject(Integer AHandle) const
{
  // The cast to Cardinal keeps the bits, so a handle that a script sees as a negative Integer
  // still finds its object.
  return static_cast<TXGameObject*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassGameObject));
}

TXStateMachine* TXDMScript::CastStateMachine(Integer AHandle) const
{
  return static_cast<TXStateMachine*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassStateMachine));
}

void TXDMScript::RunProgram(TDSProgram* AProgram)
{
  if (!AProgram)
    return;
  // A program that starts itself again gets no second entry: its Runs goes 1, 2, then back to 1 as
  // the inner run returns, and the entry goes only at 0. FDepth counts the runs of all programs
  // together.
  auto It = std::find_if(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
  if (It == FRuns.end())
    FRuns.push_back({AProgram, 1, false});
  else
    ++It->Runs;
  ++FDepth;
  // The destructor ends the run, so the counts are also put right when Run leaves by an exception.
  struct TRunEnd
  {
    TXDMScript& Host;
    TDSProgram* Program;
    ~TRunEnd() { Host.EndRun(Program); }
  } End{*this, AProgram};
  AProgram->Run();
}

void TXDMScript::EndRun(TDSProgram* AProgram)
{
  --FDepth;
  auto It = std::find_if(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
  if (It == FRuns.end() || --It->Runs > 0)
    return;
  // The flag is copied first because erase invalidates It. The entry goes before the delete, so
  // the program no longer counts as running while it is destroyed.
  const bool Free = It->FreeLater;
  FRuns.erase(It);
  if (Free)
    delete AProgram;
}

void TXDMScript::FreeProgram(TDSProgram* AProgram)
{
  if (!AProgram)
    return;
  AProgram->SetHostLink(nullptr);
  auto It = std::find_if(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
  if (It == FRuns.end())
    delete AProgram;
  else
    It->FreeLater = true;
}

bool TXDMScript::ProgramRunning(const TDSProgram* AProgram) const
{
  return std::any_of(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
}

namespace {

// An item without a value reads as empty text, which gives a constant the definition "Name = " and
// a variable an empty type name.
String DMScriptNodeText(const TQVRParserStruct* ANode)
{
  return ANode->HasValue() ? ANode->Value() : String();
}

} // namespace

void TXDMScript::LoadGlobal(const String& AFileName)
{
  TQVRParserEx Document;
  if (AFileName.empty() || !Document.LoadFromFile(AFileName))
    return;
  if (const TQVRParserStruct* Constants = Document.Section(0))
    for (Integer I = 0; I < Constants->Count(); ++I) {
      const TQVRParserStruct* Item = Constants->Items(I);
      const String& Name = Item->Name();
      // An earlier constant or variable makes way, so the file's value wins. It is deleted only if
      // its removal succeeded, since otherwise the manager could still refer to it. A symbol of
      // another kind is left in place.
      TDSBaseObject* Old = FindLocalSymbol(Name);
      if (auto* C = dynamic_cast<TDSConstant*>(Old); C && RemoveConstant(C))
        delete C;
      else if (auto* V = dynamic_cast<TDSVariable*>(Old); V && RemoveSymbol(V))
        delete V;
      const String Definition = Name + " = " + DMScriptNodeText(Item);
      if (!CreateConstant(Definition))
        DebugErrorLogFmt("TXDMScript.LoadGlobal: constant %s refused", Definition);
    }
  if (const TQVRParserStruct* Variables = Document.Section(1))
    for (Integer I = 0; I < Variables->Count(); ++I) {
      const TQVRParserStruct* Item = Variables->Items(I);
      // Unlike constants, existing symbols are kept, so loading a file again does not reset
      // variables that scripts have already changed.
      if (FindLocalSymbol(Item->Name()))
        continue;
      TDSTypeBase* Type = FindTypeSymbol(DMScriptNodeText(Item));
      if (!Type || !CreateVariable(Item->Name(), Type, 0))
        DebugErrorLogFmt("TXDMScript.LoadGlobal: variable %s of type %s refused", Item->Name(), DMScriptNodeText(Item));
    }
}

TXDMScript* GetDMScript()
{
  // Why never freed: states freed late at exit hand their programs back to it.
  static TXDMScript* Host = new TXDMScript;
  return Host;
}
