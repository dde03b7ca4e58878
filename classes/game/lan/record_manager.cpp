// record_manager.cpp - the record manager: the gate of the hooks, the frame's end, the records and
// their block, the permission to run states and the synchronisations.
#include "game/lan/record_manager.h"

#include <algorithm>
#include <cmath>

#include "game/environment/animation_cycles.h"
#include "game/gui/gui_root.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "platform/clock.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

TXRecordManager* ActiveRecordManager = nullptr;

bool RecordStateGate(TXStateMachine* AMachine, Integer AStateIndex)
{
  return !ActiveRecordManager || ActiveRecordManager->CanRunState(AMachine, AStateIndex);
}

// Every record holds at least its stamp and a whole header with a payload byte.
constexpr Int64 cMinRecordBytes = 4 + cPackageHeaderSize + 1;
// The reserved bytes of a block that keeps its frames after the records start with this mark and
// the table's version; a block without frames keeps them zero, as before frames were kept.
constexpr Byte cFramesMark[4] = {'S', 'T', 'E', 'P'};
constexpr Byte cFramesVersion = 1;
constexpr Integer cReservedBytes = 108;
// A frame: its step, the step's clock time and the frame's new time, as doubles.
constexpr Int64 cFrameBytes = 3 * 8;
// The random state the frames start from: two seeds, the counter's flag, its next value and step.
constexpr Int64 cFrameSeedBytes = 4 + 4 + 1 + 8 + 8;
// How far the clock's gathered time may fall short of a step that is still due: the steps add up
// the same doubles the clock adds, so only a last bit's difference is allowed for.
constexpr Double cStepTolerance = 1e-9;

}  // namespace

TXRecordManager* TXRecordManager::Active() { return ActiveRecordManager; }

TXRecordManager::TXRecordManager(TXProject* AProject, const TXLanSettings& ASettings)
  : TXLanManager(AProject, ASettings), FRecordTree(std::make_unique<TQVRParserStruct>())
{
  NewFramePackage();
  FSeedBase = GetGlobalRandomSeed();
  ActiveRecordManager = this;
  SetStateRunGate(&RecordStateGate);
}

TXRecordManager::~TXRecordManager()
{
  EndSession();
  StopSendThread();
  if (ActiveRecordManager == this) {
    ActiveRecordManager = nullptr;
    SetStateRunGate(nullptr);
  }
  for (TXPackage* P : FReceived)
    ReleasePackage(P);
  ReleasePackage(FSynch);
}

void TXRecordManager::NewFramePackage()
{
  FFramePackage = SharePackage(AcquirePackage());
  FFramePackage->Reset(lkFrame);
}

// ---- records ----

void TXRecordManager::ClearRecords()
{
  FRecordEnabled = false;
  // Why shared: a record still queued to the sender thread stays alive until it is sent.
  FRecords.clear();
  {
    std::lock_guard<std::mutex> Lock(FReceiveLock);
    for (TXPackage* P : FReceived)
      ReleasePackage(P);
    FReceived.clear();
  }
  FFramePackage->Reset(lkFrame);
  FMovedObjects.clear();
  FRecordTree->Clear();
  FPlayIndex = 0;
  FClock = 0;
  FFrames.clear();
  FFrameIndex = 0;
  FFrameOpen = false;
  TakeFrameStart();
}

void TXRecordManager::TakeFrameStart()
{
  FFrameBase = TQVRPlannedStep();
  if (FServices)
    FServices->FrameTimes(FFrameBase);
  FFrameBase.DeltaTime = 0;
  FFrameSeeds.Program = RandSeed;
  FFrameSeeds.Global = GetGlobalRandomSeed();
  // Why pinned in a running game: the weather's seeds then come from the kept count, and a replay
  // counts on from the same one.
  if (!PinnedSeedCounter(FFrameSeeds.CounterNext, FFrameSeeds.CounterStep) && FServices && FServices->ProjectRuns())
    PinSeedCounter(SeedCounter(), 1);
  FFrameSeeds.Pinned = PinnedSeedCounter(FFrameSeeds.CounterNext, FFrameSeeds.CounterStep);
}

void TXRecordManager::PutFrameStart()
{
  if (!FServices)
    return;
  FServices->RebaseTimes(FFrameBase);
  RandSeed = FFrameSeeds.Program;
  SetGlobalRandomSeed(FFrameSeeds.Global);
  if (FFrameSeeds.Pinned)
    PinSeedCounter(FFrameSeeds.CounterNext, FFrameSeeds.CounterStep);
}

void TXRecordManager::Clean()
{
  ClearRecords();
  RestoreRecordEnabled();
}

const TXPackage* TXRecordManager::GetRecord(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < RecordCount() ? FRecords[size_t(AIndex)].get() : nullptr;
}

bool TXRecordManager::StoreRecord(const TXSharedPackage& APackage)
{
  if (!APackage || APackage->GetDataSize() <= 0)
    return false;
  APackage->SetTimeStamp(Single(FClock));
  FRecords.push_back(APackage);
  return true;
}

void TXRecordManager::SaveToStream(TStream* AStream) const
{
  FRecordTree->SaveToStream(AStream);
  AStream->WriteDouble(FClock);
  Byte Reserved[cReservedBytes] = {};
  const bool Frames = !FFrames.empty();
  if (Frames) {
    std::copy(std::begin(cFramesMark), std::end(cFramesMark), Reserved);
    Reserved[4] = cFramesVersion;
  }
  AStream->WriteBuffer(Reserved, sizeof(Reserved));
  AStream->WriteInteger(RecordCount());
  for (const TXSharedPackage& P : FRecords) {
    AStream->WriteSingle(P->TimeStamp());
    P->SaveToStream(AStream);
  }
  if (!Frames)
    return;
  AStream->WriteInteger(FrameCount());
  AStream->WriteDouble(FFrameBase.StepTime);
  AStream->WriteDouble(FFrameBase.NewTime);
  AStream->WriteInteger(FFrameSeeds.Program);
  AStream->WriteInteger(FFrameSeeds.Global);
  AStream->WriteByte(FFrameSeeds.Pinned ? 1 : 0);
  AStream->WriteInt64(FFrameSeeds.CounterNext);
  AStream->WriteInt64(FFrameSeeds.CounterStep);
  for (const TQVRPlannedStep& F : FFrames) {
    AStream->WriteDouble(F.DeltaTime);
    AStream->WriteDouble(F.StepTime);
    AStream->WriteDouble(F.NewTime);
  }
}

void TXRecordManager::LoadFromStream(TStream* AStream)
{
  FRecords.clear();
  FPlayIndex = 0;
  FFrames.clear();
  FFrameIndex = 0;
  FFramePackage->Reset(lkFrame);
  if (!FRecordTree->LoadFromStream(AStream))
    throw EReadError("Record block: the record tree does not read");
  auto Left = [AStream] { return AStream->Size() - AStream->Position(); };
  if (Left() < 8 + cReservedBytes + 4)
    throw EReadError("Record block: cut short before its count");
  FClock = AStream->ReadDouble();
  if (!std::isfinite(FClock))
    throw EReadError("Record block: the clock is not a number");
  if (FServices && FServices->ReplayMap())
    FClock = 0;
  Byte Reserved[cReservedBytes];
  AStream->ReadBuffer(Reserved, sizeof(Reserved));
  const bool Marked = std::equal(std::begin(cFramesMark), std::end(cFramesMark), Reserved);
  if (Marked && Reserved[4] != cFramesVersion)
    throw EReadError(Format("Record block: its frames are of version %d, this build reads %d", Integer(Reserved[4]),
                            Integer(cFramesVersion)));
  const Integer Count = AStream->ReadInteger();
  if (Count < 0 || Count > Left() / cMinRecordBytes)
    throw EReadError(Format("Record block: %d records in %d bytes", Count, Integer(std::min<Int64>(Left(), 0x7FFFFFFF))));
  for (Integer I = 0; I < Count; ++I) {
    if (Left() < cMinRecordBytes)
      throw EReadError(Format("Record block: record %d cut short", I));
    const Single Stamp = AStream->ReadSingle();
    TXSharedPackage P = SharePackage(AcquirePackage());
    P->Clear();
    if (!std::isfinite(Stamp) || !P->LoadFromStream(AStream, Settings().Limits) || P->GetDataSize() <= 0)
      throw EReadError(Format("Record block: record %d does not read", I));
    P->SetTimeStamp(Stamp);
    FRecords.push_back(P);
  }
  if (!Marked) {
    if (FServices && FServices->ReplayMap() && Count > 0)
      DebugLog("Record block: a replay written before frames were kept plays by this machine's clock");
    // A game read without frames records its own from here.
    TakeFrameStart();
    return;
  }
  if (Left() < 4 + 2 * 8 + cFrameSeedBytes)
    throw EReadError("Record block: the frames are cut short before their count");
  const Integer Frames = AStream->ReadInteger();
  TQVRPlannedStep Base;
  Base.StepTime = AStream->ReadDouble();
  Base.NewTime = AStream->ReadDouble();
  TXRecordSeeds Seeds;
  Seeds.Program = AStream->ReadInteger();
  Seeds.Global = AStream->ReadInteger();
  const Byte Pinned = AStream->ReadByte();
  Seeds.CounterNext = AStream->ReadInt64();
  Seeds.CounterStep = AStream->ReadInt64();
  if (Pinned > 1)
    throw EReadError(Format("Record block: the seed counter's flag is %d", Integer(Pinned)));
  Seeds.Pinned = Pinned == 1;
  if (Frames < 0 || Frames > Left() / cFrameBytes)
    throw EReadError(Format("Record block: %d frames in %d bytes", Frames, Integer(std::min<Int64>(Left(), 0x7FFFFFFF))));
  if (!std::isfinite(Base.StepTime) || !std::isfinite(Base.NewTime))
    throw EReadError("Record block: the frames' start time is not a number");
  FFrames.reserve(size_t(Frames));
  for (Integer I = 0; I < Frames; ++I) {
    TQVRPlannedStep F;
    F.DeltaTime = AStream->ReadDouble();
    F.StepTime = AStream->ReadDouble();
    F.NewTime = AStream->ReadDouble();
    if (!(F.DeltaTime >= 0) || !std::isfinite(F.DeltaTime) || !std::isfinite(F.StepTime) || !std::isfinite(F.NewTime))
      throw EReadError(Format("Record block: frame %d: its times are not a step", I));
    FFrames.push_back(F);
  }
  FFrameBase = Base;
  FFrameSeeds = Seeds;
  // Why the clock goes back: the replay's game sees the times its recording saw, to the last bit,
  // and draws the same random numbers.
  if (FServices && FServices->ReplayMap())
    PutFrameStart();
}

TQVRPlanAnswer TXRecordManager::PlanStep(Double AGathered, TQVRPlannedStep& AStep)
{
  if (FMode != rmPlayback || FFrameIndex >= FrameCount())
    return paNone;
  const TQVRPlannedStep& F = FFrames[size_t(FFrameIndex)];
  if (F.DeltaTime > AGathered + cStepTolerance)
    return paWait;
  AStep = F;
  ++FFrameIndex;
  return paStep;
}

// ---- authority and the gate ----

bool TXRecordManager::IsLocalAuthority() const
{
  switch (FMode) {
    case rmPlayback:
      return !FRecordEnabled;
    case rmLanSession:
      return const_cast<TXRecordManager*>(this)->IsHost();
    default:
      return true;
  }
}

TXRecordManager::THookGate TXRecordManager::Gate(TXRecordAction AAction) const
{
  if (FMode == rmNone || !FRecordEnabled)
    return THookGate::Allow;
  if (FMode == rmPlayback)
    return FPlaying ? THookGate::Allow : THookGate::Deny;
  if (FMode == rmLanSession) {
    auto* Self = const_cast<TXRecordManager*>(this);
    if (SessionState() != lssRunning)
      return THookGate::Allow;
    if (!Self->IsHost()) {
      if (FPlaying)
        return THookGate::Allow;
      return AAction == raGroupGrid || AAction == raStretchBrush ? THookGate::RecordAndDeny : THookGate::Deny;
    }
  }
  return THookGate::Record;
}

bool TXRecordManager::Hook(TXRecordAction AAction, const std::function<bool(TXPackage*)>& AWrite)
{
  const THookGate G = Gate(AAction);
  if (G == THookGate::Record || G == THookGate::RecordAndDeny) {
    // Why whole actions: a write that fails half way would leave a package that plays wrongly.
    const Integer Size = FFramePackage->GetDataSize();
    TXPooledPackage Action(0);
    Action->WriteByte(Byte(AAction));
    if (AWrite(Action.Get()))
      FFramePackage->AppendPackage(Action.Get());
    else
      LanAssert(Size == FFramePackage->GetDataSize(), "TXRecordManager: an action did not write");
  }
  return G == THookGate::Allow || G == THookGate::Record;
}

bool TXRecordManager::CanRunState(TXStateMachine* AMachine, Integer AStateIndex)
{
  const TXBaseState* S = AMachine ? AMachine->GetState(AStateIndex) : nullptr;
  const Byte Flags = S ? S->RecordFlags() : 0;
  const bool ServerRecord = Flags & srfLanServerRecord;
  auto Synch = [&] {
    if (BeginSynch(AMachine)) {
      SynchState(AStateIndex);
      EndSynch();
    }
  };
  if (FMode == rmNone || !FRecordEnabled)
    return true;
  if (FMode == rmPlayback)
    return (Flags & srfLanClientExecute) || (ServerRecord && FPlaying);
  if (FMode == rmLanSession) {
    if (SessionState() != lssRunning)
      return true;
    if (!IsHost()) {
      // Why no synchronisation while playing: the client carries out the host's own run, which the
      // host has recorded; sent back it would be refused or played twice.
      if (FPlaying)
        return true;
      if (Flags & srfLanClientRecord)
        Synch();
      return Flags & srfLanClientExecute;
    }
  }
  if (ServerRecord)
    Synch();
  return true;
}

// ---- the frame ----

void TXRecordManager::AdvanceClock()
{
  // Why stored before the clock moves: what was recorded between frames (a player's input) was done
  // after the last frame's step; stamped with that frame's clock, a replay plays it at that frame's
  // end, before the next step, where it was done.
  if (FMode == rmRecording && FFramePackage->GetDataSize() > 0 && StoreRecord(FFramePackage))
    NewFramePackage();
  if (FServices)
    FClock += FServices->ClockAdvance();
  FFrameOpen = true;
}

bool TXRecordManager::DuePlayback() const
{
  return FPlayIndex < RecordCount() && FRecords[size_t(FPlayIndex)]->TimeStamp() <= Single(FClock);
}

void TXRecordManager::PlayStored(const TXSharedPackage& APackage)
{
  PlayPackage(APackage.get());
}

void TXRecordManager::EndFrame()
{
  // Why only an open frame: the frame that cleared the records (a map load) is not the replay's.
  TQVRPlannedStep Step;
  if (FFrameOpen && (FMode == rmRecording || FMode == rmLanSession) && FServices && FServices->FrameTimes(Step))
    RecordFrame(Step);
  FSeedBase = GetGlobalRandomSeed();
  const TXSharedPackage* Done = nullptr;
  TXSharedPackage Kept;
  auto Finish = [&] {
    ObjectPass();
    if (Done && OnPackageDone)
      OnPackageDone(Done->get());
    Done = nullptr;
  };
  const bool Lan = FMode == rmLanSession && SessionState() == lssRunning;
  // Why: what the host sent before it closed the session ends the game; a client still plays it.
  bool Ended = false;
  if (FMode == rmLanSession && !Lan && FPlaysHostPackages) {
    std::lock_guard<std::mutex> Lock(FReceiveLock);
    Ended = !FReceived.empty();
  }
  if (Lan && IsHost()) {
    std::vector<TXPackage*> Received;
    {
      std::lock_guard<std::mutex> Lock(FReceiveLock);
      Received.swap(FReceived);
    }
    for (TXPackage* P : Received) {
      PlayClientPackage(P, P->GetSenderID());
      ReleasePackage(P);
    }
    RecordMovedObjects();
    RecordChangedObjects();
    FPlaying = true;
    if (StoreRecord(FFramePackage)) {
      Kept = FFramePackage;
      Done = &Kept;
      SendGamePackage(FFramePackage);
      NewFramePackage();
    }
    Finish();
  } else if (Lan || Ended) {
    // Why not stored: the host sends the same actions back in its package, which is stored.
    if (Lan && FFramePackage->GetDataSize() > 0) {
      SendGamePackage(FFramePackage);
      NewFramePackage();
    } else
      FFramePackage->Reset(lkFrame);
    FPlaying = true;
    for (;;) {
      TXPackage* Next = nullptr;
      {
        std::lock_guard<std::mutex> Lock(FReceiveLock);
        if (!FReceived.empty()) {
          Next = FReceived.front();
          FReceived.erase(FReceived.begin());
        }
      }
      if (!Next) {
        Finish();
        break;
      }
      TXSharedPackage P = SharePackage(Next);
      PlayPackage(P.get());
      if (StoreRecord(P)) {
        Kept = P;
        Done = &Kept;
      }
      Finish();
    }
  } else if (FMode == rmRecording || FMode == rmLanSession) {
    if (FMode == rmRecording && FRecordEnabled) {
      RecordMovedObjects();
      RecordChangedObjects();
      if (StoreRecord(FFramePackage)) {
        Kept = FFramePackage;
        Done = &Kept;
        NewFramePackage();
      }
    }
    FPlaying = true;
    Finish();
  } else if (FMode == rmPlayback) {
    FPlaying = true;
    if (!DuePlayback())
      Finish();
    while (DuePlayback()) {
      Kept = FRecords[size_t(FPlayIndex++)];
      PlayStored(Kept);
      Done = &Kept;
      Finish();
    }
  } else
    Finish();
  if (ProgramKind() == pkEngine)
    FreeDestroyRequests();
  // Moves noted in a frame that did not record (the mode changed meanwhile) are not carried over.
  FMovedObjects.clear();
  FPlaying = false;
}

void TXRecordManager::ObjectPass()
{
  TXSpacePartition* S = FServices ? FServices->SpacePartition() : nullptr;
  if (!S)
    return;
  for (Integer I = S->UniqIdCount() - 1; I >= 1; --I) {
    TXGameObject* O = S->GetObjectByUniqId(I);
    if (!O || !(O->ChangeFlags() & cgoStatesTagForce))
      continue;
    SetGlobalRandomSeed(FSeedBase + I);
    O->ExecuteTagStatesChangedState();
    // The state may have freed the object.
    if (S->GetObjectByUniqId(I) != O)
      continue;
    O->PrevStatesTag = O->StatesTag();
    if (O->ChangeFlags() & cgoChanged)
      O->SetChangeFlags(Byte(O->ChangeFlags() & ~cgoStatesTagForce));
    else
      O->SetChangeFlags(0);
  }
}

void TXRecordManager::RecordChangedObjects()
{
  if ((FMode != rmRecording && FMode != rmLanSession) || !FRecordEnabled)
    return;
  TXSpacePartition* S = FServices ? FServices->SpacePartition() : nullptr;
  if (!S)
    return;
  Integer Count = 0, CountAt = 0;
  // Why the partition's list: it names every object that took cgoChanged, highest id first, so
  // the frame visits those instead of every unique id.
  for (const Integer I : S->TakeChangedIds()) {
    TXGameObject* O = S->GetObjectByUniqId(I);
    if (!O || !(O->ChangeFlags() & cgoChanged))
      continue;
    TXPackage* F = FFramePackage.get();
    if (Count == 0) {
      F->WriteByte(raChangedObjects);
      F->WriteInt24(FSeedBase);
      CountAt = cPackageHeaderSize + F->GetDataSize();
      F->WriteInteger(0);
    }
    const Byte Flags = O->ChangeFlags();
    F->WriteInteger(I);
    F->WriteByte(Byte(Flags | cgoStatesTagForce));
    F->WriteInteger(O->StatesTag());
    if (Flags & cgoSTOChanged) {
      auto* Link = static_cast<TXGameObject*>(XHandles().Resolve(O->STOHandle(), &XHandleClassGameObject));
      F->WriteInteger(Link ? S->GetUniqId(Link) : 0);
    }
    O->SetChangeFlags(Byte(Flags & ~cgoChanged));
    ++Count;
  }
  if (Count > 0)
    FFramePackage->WriteBufferAt(&Count, 4, CountAt);
}

// ---- synchronisation ----

bool TXRecordManager::BeginSynch(TXStateMachine* AMachine)
{
  if (FSynch) {
    LanAssert(false, "TXRecordManager.BeginSynch in progress");
    return false;
  }
  if (!AMachine || !AMachine->Owner() || FMode < rmRecording || !FRecordEnabled ||
      (FMode == rmLanSession && SessionState() != lssRunning))
    return false;
  void* Owner = AMachine->Owner();
  const TXHandleClass* Class = AMachine->OwnerClass();
  TXSynchOwner Kind = soNone;
  if (FServices && FServices->GuiRoot() && Owner == static_cast<void*>(FServices->GuiRoot()))
    Kind = soGui;
  else if (Class && XHandleClassInherits(Class, &XHandleClassGameObject))
    Kind = soGameObject;
  else if (Class == &XHandleClassGroup)
    Kind = soGroup;
  else if (Class && XHandleClassInherits(Class, &XHandleClassPlayer))
    Kind = soPlayer;
  if (Kind == soNone)
    return true;
  FSynch = AcquirePackage();
  FSynch->Reset(0);
  FSynch->WriteByte(raSynch);
  FSynch->WriteByte(Kind);
  WriteSynchOwner(FSynch, Kind, Owner);
  FSynchMachine = AMachine;
  return true;
}

void TXRecordManager::EndSynch()
{
  if (!FSynch)
    return;
  FSynch->WriteByte(0);
  FFramePackage->AppendPackage(FSynch);
  ReleasePackage(FSynch);
  FSynch = nullptr;
  FSynchMachine = nullptr;
}

void TXRecordManager::SynchState(Integer AStateIndex)
{
  if (!FSynch)
    return;
  FSynch->WriteByte(1);
  FSynch->WriteSmallInt(SmallInt(AStateIndex));
}

namespace {

bool SynchVariable(TXPackage* APackage, TXStateMachine* AMachine, Byte AEntry, Integer AIndex, bool AOnlyChanged)
{
  if (!APackage || !AMachine)
    return false;
  const TXStateMachineStack& V = AMachine->Variables();
  if (!V.IsIndexValid(AIndex) || AIndex > 32767 || (AOnlyChanged && !(V.GetKind(AIndex) & 2)))
    return false;
  APackage->WriteByte(AEntry);
  APackage->WriteSmallInt(SmallInt(AIndex));
  return true;
}

}  // namespace

void TXRecordManager::SynchIntValue(Integer AIndex, bool AOnlyChanged)
{
  if (SynchVariable(FSynch, FSynchMachine, 2, AIndex, AOnlyChanged))
    FSynch->WriteInteger(StrToIntDef(FSynchMachine->Variables().GetValueInd(AIndex), 0));
}

void TXRecordManager::SynchFloatValue(Integer AIndex, bool AOnlyChanged)
{
  if (SynchVariable(FSynch, FSynchMachine, 3, AIndex, AOnlyChanged))
    FSynch->WriteFloat(Single(StrToFloatDef(FSynchMachine->Variables().GetValueInd(AIndex), 0)));
}

void TXRecordManager::SynchStringValue(Integer AIndex, bool AOnlyChanged)
{
  if (SynchVariable(FSynch, FSynchMachine, 4, AIndex, AOnlyChanged))
    FSynch->WriteString(FSynchMachine->Variables().GetValueInd(AIndex));
}

void TXRecordManager::SynchIntRegister(Integer ARegister)
{
  if (!FSynch || ARegister < 0 || ARegister > 7)
    return;
  FSynch->WriteByte(5);
  FSynch->WriteByte(Byte(ARegister));
  FSynch->WriteInteger(XIntRegister(ARegister));
}

void TXRecordManager::SynchFloatRegister(Integer ARegister)
{
  if (!FSynch || ARegister < 0 || ARegister > 7)
    return;
  FSynch->WriteByte(6);
  FSynch->WriteByte(Byte(ARegister));
  FSynch->WriteFloat(XFloatRegister(ARegister));
}

void TXRecordManager::SynchStringRegister(Integer ARegister)
{
  if (!FSynch || ARegister < 0 || ARegister > 7)
    return;
  FSynch->WriteByte(7);
  FSynch->WriteByte(Byte(ARegister));
  FSynch->WriteString(XStringRegister(ARegister));
}

// ---- LAN events ----

void TXRecordManager::GuiLanEvent(const std::function<void(TXBaseControl&)>& AEvent)
{
  if (FServices && FServices->ProjectRuns())
    if (TXBaseControl* Gui = FServices->GuiRoot()) {
      const TXLanEndHold Hold(this);
      AEvent(*Gui);
    }
}

// ---- ending the session from a script ----

void TXRecordManager::RequestSessionEnd(bool ALeaveLobby)
{
  FPendingEnd = std::max(FPendingEnd, ALeaveLobby ? peShutdown : peTerminate);
  HoldEnds();
  ReleaseEnds();
}

void TXRecordManager::ReleaseEnds()
{
  if (--FEndHolds > 0 || FPendingEnd == peNone)
    return;
  const TXPendingEnd End = FPendingEnd;
  FPendingEnd = peNone;
  // Why held: the states the end raises may ask for another end, which waits for this one.
  const TXLanEndHold Hold(this);
  if (End == peShutdown)
    Shutdown(0);
  else
    Terminate(0);
}

TXLanEndHold::~TXLanEndHold()
{
  if (!FManager)
    return;
  try {
    FManager->ReleaseEnds();
  } catch (const Exception& E) {
    DebugErrorLog("TXRecordManager: ending the session: " + E.Message());
  }
}

namespace {
Integer InfoTag(const TXLanClientInfoBase* AInfo) { return AInfo ? AInfo->ID() : 0; }
}  // namespace

void TXRecordManager::DoClientConnected(TXLanClientInfoBase* AInfo)
{
  TXLanManager::DoClientConnected(AInfo);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanClientConnected(InfoTag(AInfo)); });
}

void TXRecordManager::DoClientDisconnected(TXLanClientInfoBase* AInfo)
{
  TXLanManager::DoClientDisconnected(AInfo);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanClientDisconnected(InfoTag(AInfo)); });
}

void TXRecordManager::DoError(TXLanClientInfoBase* AInfo)
{
  TXLanManager::DoError(AInfo);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanError(InfoTag(AInfo)); });
}

void TXRecordManager::DoTerminated(Integer ACode)
{
  TXLanManager::DoTerminated(ACode);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanTerminated(ACode); });
}

void TXRecordManager::DoClientInfoChanged(TXLanClientInfoBase* AInfo)
{
  TXLanManager::DoClientInfoChanged(AInfo);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanClientInfoChanged(InfoTag(AInfo)); });
}

void TXRecordManager::DoServerListChanged()
{
  TXLanManager::DoServerListChanged();
  GuiLanEvent([](TXBaseControl& G) { G.DoLanServerListChanged(); });
}

void TXRecordManager::DoStateReceived(TXLanClientInfoBase* AInfo)
{
  TXLanManager::DoStateReceived(AInfo);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanStateReceived(InfoTag(AInfo)); });
}

void TXRecordManager::DoStatus(Integer ACode)
{
  TXLanManager::DoStatus(ACode);
  GuiLanEvent([&](TXBaseControl& G) { G.DoLanChange(ACode); });
}

void TXRecordManager::DoGameStart()
{
  FPlaysHostPackages = !IsHost();
  TXLanManager::DoGameStart();
  GuiLanEvent([](TXBaseControl& G) { G.DoLanReady(); });
}

void TXRecordManager::ReceiveGamePackage(TXPackage* APackage) { FReceived.push_back(APackage); }

// ---- destroy requests ----

void TXRecordManager::AddDestroyRequest(TXGameObject* AObject)
{
  if (!AObject)
    return;
  const Cardinal H = AObject->Handle();
  if (std::find(FDestroyList.begin(), FDestroyList.end(), H) == FDestroyList.end())
    FDestroyList.push_back(H);
}

void TXRecordManager::FreeDestroyRequests()
{
  std::vector<Cardinal> List;
  List.swap(FDestroyList);
  for (Cardinal H : List)
    if (auto* O = static_cast<TXGameObject*>(XHandles().Resolve(H, &XHandleClassGameObject)))
      O->DestroyDetached();
  // The frame's work is done: nothing stands on the objects any more.
  XFreeDestroyedGameObjects();
}
