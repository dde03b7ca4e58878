/*
 * Runs compiled scripts and decides when the things they use may be freed. Runs are counted per
 * program and as one nesting depth; a program, a global's storage or a query machine given up
 * while still in use is set aside and collected later, mostly as a run ends. Globals are read from
 * a parser file, and their variables live in the sandbox heap. Scripts hold objects as handles,
 * which are resolved against a handle class.
 */
#include "game/script_host/dm_script.h"

#include <algorithm>

#include "game/script_host/registers.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "script/program.h"

namespace {

TXScriptUnitsHook DmUnitsHook = nullptr;
TXDMScript* DmHost = nullptr;
bool DmUnitsRegistered = false;

String DmNodeText(const TQVRParserStruct* ANode)
{
  return ANode->HasValue() ? ANode->Value() : String();
}

// The flag goes up before the call, so a unit that gets here again while registering does not
// start a second registration.
void DmRunUnitsHook()
{
  if (DmHost && DmUnitsHook && !DmUnitsRegistered) {
    DmUnitsRegistered = true;
    DmUnitsHook(*DmHost);
  }
}

} // namespace

TXDMScript::TXDMScript() : TDSManager("DMScript", nullptr, 386)
{
  Initialise();
}

TXDMScript::TXDMScript(TDSSandbox& ASandbox) : TDSManager("DMScript", nullptr, 386, ASandbox)
{
  Initialise();
}

void TXDMScript::Initialise()
{
  FParserRoot = std::make_unique<TQVRParserStruct>();
  SetSelectedParserNode(FParserRoot.get());
}

void TXDMScript::SetSelectedParserNode(TQVRParserStruct* ANode)
{
  // The node's handle tells the host when it dies; a node that gets none is not selected.
  FSelectedParserNode = XParserNodeHandle(ANode) ? ANode : nullptr;
}

// The globals' storage has to go here, before the base class is destroyed, because freeing it goes
// through Sandbox().
TXDMScript::~TXDMScript()
{
  FQueryMachine.reset();
  FRetiredQueryMachines.clear();
  FSelectedParserNode = nullptr;
  FParserRoot.reset();
  FScriptArray = {};
  FRayCastList = {};
  FGroupList = {};
  FGameObjectList = {};
  FFileStream.reset();
  FRegisters.reset();
  for (const auto& G : FGlobals)
    FreeGlobalStorage(G.second);
  FreeRetiredGlobals();
  for (const TProgramRun& R : FRuns)
    if (R.FreeLater)
      delete R.Program;
}

// ---- compiling and registering

TDSProgram* TXDMScript::CompileScript(const String& AText, Word AOptions)
{
  TDSProgram* Program = Compile(AText, AOptions, String());
  if (!LinkFailure().empty())
    DebugErrorLogFmt("Linking error: %s", LinkFailure());
  return Program;
}

TDSFunction* TXDMScript::CreateFunction(const String& ADeclaration, Integer AAddress)
{
  TDSFunction* F = TDSManager::CreateFunction(ADeclaration, AAddress);
  if (!F)
    LogRefused(ADeclaration);
  return F;
}

void TXDMScript::LogRefused(const String& ADeclaration)
{
  FRefusalLogged = true;
  if (ProgramKind() == pkEditor)
    DebugErrorLogFmt("TXDMScript.CreateFunction(%s)", ADeclaration);
}

// ---- runs

void TXDMScript::RunProgram(TDSProgram* AProgram)
{
  if (!AProgram)
    return;
  if (AProgram == FHeld) {
    DebugErrorLog("A script stopped in the debugger is not run again before it continues");
    return;
  }
  // One entry per program counts its nested runs: when A runs B and B runs A again, A stands at 2,
  // B at 1 and FDepth at 3.
  auto It = std::find_if(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
  if (It == FRuns.end())
    FRuns.push_back({AProgram, 1, false});
  else
    ++It->Runs;
  ++FDepth;
  FRunIds.push_back(++FLastRunId);
  // The destructor does the bookkeeping, so a run that ends by an exception is still taken off the
  // counts.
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
  FRunIds.pop_back();
  // An inner run that ends, say from depth 3 to 2, frees no retired storage, since the scripts
  // around it are still running.
  if (--FDepth == 0) {
    if (!FRetiredGlobals.empty())
      FreeRetiredGlobals();
    if (!FRetiredQueryMachines.empty())
      FreeIdleQueryMachines();
  }
  auto It = std::find_if(FRuns.begin(), FRuns.end(), [&](const TProgramRun& R) { return R.Program == AProgram; });
  if (It == FRuns.end() || --It->Runs > 0)
    return;
  // Copied first because the erase invalidates It; the entry goes before the delete, so the list
  // does not hold a dead program meanwhile.
  const bool Free = It->FreeLater;
  FRuns.erase(It);
  if (Free)
    delete AProgram;
}

// The host link is cut at once even when the delete must wait: a running program is only marked,
// and EndRun deletes it after its last nested run.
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

// ---- globals

void TXDMScript::LoadGlobal(const String& AFileName)
{
  LoadGlobals(AFileName, false);
}

void TXDMScript::ReloadGlobal(const String& AFileName)
{
  LoadGlobals(AFileName, true);
}

// Section 0 gives constants as name and value, section 1 variables as name and type name.
// Constants are replaced on either kind of load; with AKeepVariables a variable from an earlier
// load keeps its storage and so its value. A file that is missing or empty changes nothing.
void TXDMScript::LoadGlobals(const String& AFileName, bool AKeepVariables)
{
  TQVRParserEx Document;
  if (AFileName.empty() || !Document.LoadFromFile(AFileName) || Document.Count() == 0)
    return;
  const TQVRParserStruct* Constants = Document.Section(0);
  for (Integer I = 0; I < Constants->Count(); ++I) {
    const TQVRParserStruct* Item = Constants->Items(I);
    if (TDSConstant* Old = FindConstant(Item->Name()); Old && RemoveConstant(Old))
      delete Old;
    CreateConstant(Item->Name() + " = " + DmNodeText(Item));
  }
  const TQVRParserStruct* Variables = Document.Section(1);
  for (Integer I = 0; Variables && I < Variables->Count(); ++I) {
    const TQVRParserStruct* Item = Variables->Items(I);
    // Only variables made here are replaced: another unit's host variable lives in storage its
    // unit writes, so its name counts as taken.
    auto Own = std::find_if(FGlobals.begin(), FGlobals.end(),
                            [&](const auto& G) { return SameText(G.first->Name(), Item->Name()); });
    if (Own != FGlobals.end()) {
      if (AKeepVariables)
        continue;
      RemoveSymbol(Own->first);
      delete Own->first;
      // A script in mid-run may still use the old address, so the storage is only retired until
      // the outermost run ends.
      if (FDepth > 0)
        FRetiredGlobals.push_back(Own->second);
      else
        FreeGlobalStorage(Own->second);
      FGlobals.erase(Own);
    }
    TDSTypeBase* Type = DSFindBaseType(DmNodeText(Item));
    if (!Type)
      continue;
    // At least 4 bytes are taken, so a one-byte type gets 4. Whether it is a string is noted now,
    // as FreeGlobalStorage is given no type.
    const TGlobalStorage Storage{Sandbox().HeapAllocate(uint32_t(std::max<Integer>(Type->GetSize(), 4))),
                                 Type->TypeKind() == dtString};
    if (TDSVariable* V = CreateHostVariable(Item->Name(), Type, Integer(Storage.Address)))
      FGlobals.push_back({V, Storage});
    else
      FreeGlobalStorage(Storage);
  }
}

void TXDMScript::FreeGlobalStorage(const TGlobalStorage& AStorage)
{
  // The string goes before its slot, since it is reached through the slot's address.
  if (AStorage.HoldsString)
    Sandbox().DestroyString(AStorage.Address);
  Sandbox().HeapFree(AStorage.Address);
}

void TXDMScript::FreeRetiredGlobals()
{
  for (const TGlobalStorage& S : FRetiredGlobals)
    FreeGlobalStorage(S);
  FRetiredGlobals.clear();
}

// ---- handles

namespace {

// AClass must be the handle class that T is registered under, because the static_cast checks
// nothing itself.
template <typename T>
T* DmCast(Integer AHandle, const TXHandleClass& AClass)
{
  return static_cast<T*>(XHandles().Resolve(Cardinal(AHandle), &AClass));
}

} // namespace

TXGameObject* TXDMScript::CastGameObject(Integer AHandle) const { return DmCast<TXGameObject>(AHandle, XHandleClassGameObject); }
TXPlayer* TXDMScript::CastPlayer(Integer AHandle) const { return DmCast<TXPlayer>(AHandle, XHandleClassPlayer); }
TXStateMachine* TXDMScript::CastStateMachine(Integer AHandle) const { return DmCast<TXStateMachine>(AHandle, XHandleClassStateMachine); }
TXAIRegion* TXDMScript::CastAIRegion(Integer AHandle) const { return DmCast<TXAIRegion>(AHandle, XHandleClassAIRegion); }
TXDecal* TXDMScript::CastDecal(Integer AHandle) const { return DmCast<TXDecal>(AHandle, XHandleClassDecal); }
TXTrackNode* TXDMScript::CastTrackNode(Integer AHandle) const { return DmCast<TXTrackNode>(AHandle, XHandleClassTrackNode); }
TXQuery* TXDMScript::CastQuery(Integer AHandle) const { return DmCast<TXQuery>(AHandle, XHandleClassQuery); }
TXQueries* TXDMScript::CastQueries(Integer AHandle) const { return DmCast<TXQueries>(AHandle, XHandleClassQueries); }
TXResult* TXDMScript::CastResult(Integer AHandle) const { return DmCast<TXResult>(AHandle, XHandleClassResult); }
TXResults* TXDMScript::CastResults(Integer AHandle) const { return DmCast<TXResults>(AHandle, XHandleClassResults); }

TQVRBaseSceneObject* TXDMScript::FindObjectByName(const String&) const
{
  return nullptr;
}

// ---- the file stream, the registers and the query machine

TXScriptRegisters& TXDMScript::Registers()
{
  if (!FRegisters)
    FRegisters = XMakeScriptRegisters(*this);
  return *FRegisters;
}

void TXDMScript::SetFileStream(std::unique_ptr<TStream> AStream)
{
  FFileStream = std::move(AStream);
}

// Gives null when there is no machine and no maker. After FreeQueryMachine the next call makes a
// new one, even while the retired one is busy.
TXQueryMachine* TXDMScript::GetQueryMachine()
{
  FreeIdleQueryMachines();
  if (!FQueryMachine && FQueryMachineMaker)
    FQueryMachine = FQueryMachineMaker(*this);
  return FQueryMachine.get();
}

void TXDMScript::FreeQueryMachine()
{
  // The move leaves FQueryMachine empty, so the reset below deletes only a machine that was not
  // busy.
  if (FQueryMachine && FQueryMachineBusy && FQueryMachineBusy(FQueryMachine.get()))
    FRetiredQueryMachines.push_back(std::move(FQueryMachine));
  FQueryMachine.reset();
  FreeIdleQueryMachines();
}

void TXDMScript::FreeIdleQueryMachines()
{
  // Without a busy test, every retired machine counts as idle and goes.
  std::erase_if(FRetiredQueryMachines, [this](const TQueryMachinePtr& M) { return !FQueryMachineBusy || !FQueryMachineBusy(M.get()); });
}

// ---- the process's host

namespace {

// Releasing the handle stops scripts from reaching the dead node, and the process's host drops it
// if it was the selected one.
void DmParserNodeDies(TQVRParserStruct* ANode, Cardinal AHandle)
{
  XHandles().Release(AHandle);
  if (DmHost && DmHost->SelectedParserNode() == ANode)
    DmHost->SetSelectedParserNode(nullptr);
}

} // namespace

Integer XParserNodeHandle(TQVRParserStruct* ANode)
{
  if (!ANode)
    return 0;
  if (!ANode->ScriptHandle()) {
    // The static installs the release callback once, before the first handle is given out, so a
    // node with a handle cannot die unnoticed.
    static const bool Hooked = (TQVRParserStruct::SetScriptHandleRelease(&DmParserNodeDies), true);
    (void)Hooked;
    try {
      ANode->SetScriptHandle(XHandles().Register(ANode, &XHandleClassParserNode));
    } catch (const Exception& E) {
      DebugErrorLogFmt("XParserNodeHandle : %s", E.Message());
      return 0;
    }
  }
  return Integer(ANode->ScriptHandle());
}

TQVRParserStruct* XParserNodeOf(Integer AHandle)
{
  return static_cast<TQVRParserStruct*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassParserNode));
}

TXDMScript* GetDMScript()
{
  // Why never freed: states freed late at exit hand their programs back to it.
  if (!DmHost) {
    // DmHost is set before the hook runs, so units that call GetDMScript while registering get
    // this host and do not make another.
    DmHost = new TXDMScript;
    DmRunUnitsHook();
  }
  return DmHost;
}

// The hook may be set before or after the host is made; whichever comes second starts the
// registration. Once that has happened, a new hook is stored but not run.
void SetScriptUnitsHook(TXScriptUnitsHook AHook)
{
  DmUnitsHook = AHook;
  DmRunUnitsHook();
}
