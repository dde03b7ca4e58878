// path_data_thread.cpp - the request queue, the worker's loop and the hand-back.
#include "game/objects/path_data_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "platform/program.h"

namespace {

constexpr int PathPriorityNice[7] = {19, 10, 5, 0, 0, 0, 0};

// Clamping keeps the result a valid index of PathPriorityNice: -3 becomes tpIdle and 9 becomes
// tpTimeCritical (6).
TThreadPriority PathPriorityLevel(Integer AValue)
{
  return TThreadPriority(std::clamp(AValue, Integer(tpIdle), Integer(tpTimeCritical)));
}

}  // namespace

// Defined here because the header only declares TXCollisionTester, and freeing the Tester pointer
// needs the full type.
TPathData::TPathData() = default;
TPathData::~TPathData() = default;

// The thread's own defaults stand (500 ms in the editor, 300 in the game); PathDataThreadSleepLength sets others.
TPathDataThread::TPathDataThread(TXWorld* AWorld)
    : FWorld(AWorld), FSleepLength(ProgramKind() == pkEditor ? 500 : 300)
{
  Start();
}

TPathDataThread::~TPathDataThread()
{
  // The worker uses this class's members, so it has to end before they are destroyed.
  Stop();
}

void TPathDataThread::Wake()
{
  // Why the empty lock: a worker between its test and its wait would miss a bare notification.
  { std::lock_guard<std::mutex> Guard(FLock); }
  FWake.notify_all();
}

// The view is replaced whole, but the edits pile up until the worker takes them: its A* array is
// kept between requests and would otherwise miss a batch.
void TPathDataThread::PublishView()
{
  if (!FWorld->ViewChanged())
    return;
  std::shared_ptr<const TXCellGrid> View = FWorld->MakeView();
  std::vector<TXAStarEdit> Edits = FWorld->TakeAStarEdits();
  std::lock_guard<std::mutex> Guard(FLock);
  FPublished.swap(View);
  FPendingEdits.insert(FPendingEdits.end(), Edits.begin(), Edits.end());
}

void TPathDataThread::AddRequest(TXCollisionInterface* AInterface, const TVector3f& AStart, bool AToFront,
                                 const String& AStateName, Integer AFreeRadius, Integer APathStartIndex,
                                 Integer ACurrentIndex, bool AReplace, const TVector3f& AGoal)
{
  if (FStopped || Terminated() || !AInterface || !AInterface->GameObject())
    return;
  TXPathClient* Client = AInterface->GameObject();
  // Runs before the queue lock is taken, since PublishView locks FLock itself and the mutex is not
  // recursive. The worker then cannot take this request with cells older than those published
  // here.
  PublishView();
  auto Data = std::make_unique<TPathData>();
  Data->CollisionInterface = AInterface;
  Data->GameObject = Client;
  Data->Alive = Client->LivenessHandle();
  Data->Start = AStart;
  Data->Goal = AGoal;
  Data->StateName = AStateName;
  Data->Replace = AReplace ? 1 : 0;
  Data->CurrentIndex = ACurrentIndex;
  Data->PathStartIndex = APathStartIndex;
  Data->FreeRadius = AFreeRadius;
  Data->Tester = AInterface->Detach(nullptr);
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Only the queue is searched, so when the object's earlier request is already in work the new
    // one is appended.
    Integer Index = -1;
    if (Client->TagPathDataThread() == cPathQueued)
      for (Integer I = Integer(FQueue.size()) - 1; I >= 0 && Index < 0; --I)
        if (FQueue[size_t(I)]->CollisionInterface == AInterface)
          Index = I;
    if (Index >= 0)
      FQueue[size_t(Index)] = std::move(Data);
    else {
      FQueue.push_back(std::move(Data));
      Index = Integer(FQueue.size()) - 1;
    }
    // A swap, not an insertion: with A, B, C queued, moving C to the front gives C, B, A, so A
    // falls to last place.
    if (AToFront && Index != 0)
      std::swap(FQueue[0], FQueue[size_t(Index)]);
  }
  FWake.notify_all();
  Client->SetTagPathDataThread(cPathQueued);
  UpdatePriority();
}

void TPathDataThread::CancelRequests(TXCollisionInterface* AInterface)
{
  if (!AInterface || GetRequestCount() == 0 || !AInterface->GameObject() ||
      AInterface->GameObject()->TagPathDataThread() != cPathQueued)
    return;
  FInterfaceToCancel = AInterface;
  RemoveInterfaceRequests();
}

void TPathDataThread::RemoveInterfaceRequests()
{
  std::lock_guard<std::mutex> Guard(FLock);
  // Backwards, so an erase shifts only entries already visited.
  for (Integer I = Integer(FQueue.size()) - 1; I >= 0; --I)
    if (FQueue[size_t(I)]->CollisionInterface == FInterfaceToCancel)
      FQueue.erase(FQueue.begin() + I);
}

Integer TPathDataThread::IndexOfRequest(TXCollisionInterface* AInterface) const
{
  std::lock_guard<std::mutex> Guard(FLock);
  for (Integer I = Integer(FQueue.size()) - 1; I >= 0; --I)
    if (FQueue[size_t(I)]->CollisionInterface == AInterface)
      return I;
  return -1;
}

Integer TPathDataThread::GetRequestCount() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return Integer(FQueue.size());
}

void TPathDataThread::ClearRequests()
{
  // Declared before the guard, so the lock is released first and the requests are freed outside
  // it.
  std::deque<std::unique_ptr<TPathData>> Queue;
  std::lock_guard<std::mutex> Guard(FLock);
  Queue.swap(FQueue);
  if (FInWork)
    FWorld->SetBusy(false);
}

void TPathDataThread::ClearRequestsSynchronized()
{
  // Why no hand-over to the main thread: the queue is locked, so any thread may empty it.
  ClearRequests();
}

void TPathDataThread::Stop()
{
  if (FStopped)
    return;
  FStopped = true;
  Terminate();
  Wake();
  WaitFor();
  // Cleared only after the worker has ended, as a search cut short puts its request back into the
  // queue.
  ClearRequests();
  std::vector<TDelivery> Delivered;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Delivered.swap(FDelivered);
    FPublished.reset();
  }
  FWorld->SetBusy(false);
}

Integer TPathDataThread::DeliverResults()
{
  std::vector<TDelivery> Done;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    // Taking the whole list at once lets the states run below queue new requests without meeting a
    // held lock; results finished meanwhile wait for the next call.
    Done.swap(FDelivered);
  }
  Integer Count = 0;
  for (TDelivery& D : Done) {
    TPathData& R = *D.Request;
    // Why checked one by one: a state run by an earlier result may destroy later objects.
    if (R.Alive.expired() || !R.GameObject->PathClientLive()) {
      ++FDropped;
      continue;
    }
    TXPathClient* Client = R.GameObject;
    Client->SetTagPathDataThread(D.Result.Code);
    // The pointers are compared before the interface is followed, because the object may have
    // changed its interface since the request was queued.
    if (D.Result.Searched && Client->PathCollisionInterface() == R.CollisionInterface)
      R.CollisionInterface->Path()->SetFoundPath(D.Result.Start, D.Result.Goal, D.Result.Cells);
    Client->ApplyPathResult(D.Result, R.Replace != 0, R.PathStartIndex, R.CurrentIndex);
    ++Count;
    // The state runs last: it sees the new status and track points, and it may destroy the client,
    // which is not touched afterwards.
    if (!R.StateName.empty())
      Client->ExecuteStateDirect(R.StateName);
  }
  if (!FStopped && GetRequestCount() > 0)
    PublishView();
  return Count;
}

void TPathDataThread::Suspend()
{
  // Raised before Wake, so a sleeping worker finds CutShort true and a search in work stops at its
  // next cancel check.
  ++FPauseRequests;
  Wake();
  TThread::Suspend();
}

void TPathDataThread::Resume()
{
  // The cells may have changed while paused (a map was loaded).
  if (!FStopped)
    PublishView();
  Integer Old = FPauseRequests.load();
  // Lowers the count but not below zero, so a Resume without a Suspend leaves it at 0; a failed
  // exchange reloads Old and tries again.
  while (Old > 0 && !FPauseRequests.compare_exchange_weak(Old, Old - 1)) {
  }
  TThread::Resume();
  Wake();
}

bool TPathDataThread::SetDeltaPriority(Integer AValue)
{
  if (AValue < 1)
    return false;
  FDeltaPriority = AValue;
  return true;
}

void TPathDataThread::SetStaticPriority(Integer AValue)
{
  FStaticPriority = PathPriorityLevel(AValue);
}

void TPathDataThread::SetMinPriority(Integer AValue)
{
  FMinPriority = PathPriorityLevel(AValue);
}

void TPathDataThread::SetMaxPriority(Integer AValue)
{
  FMaxPriority = PathPriorityLevel(AValue);
}

// With the defaults (delta 1, tpLower 2 to tpNormal 3) an empty queue gives 2, nice 5, and four
// requests give 3, nice 0. If the minimum exceeds the maximum, the maximum wins. Must be called
// without FLock held, as GetRequestCount takes it.
void TPathDataThread::UpdatePriority()
{
  TThreadPriority Level = FStaticPriority.load();
  if (FDynamicPriority.load()) {
    const Integer Wanted = GetRequestCount() / std::max(FDeltaPriority.load(), 1);
    Level = PathPriorityLevel(std::min(std::max(Wanted, Integer(FMinPriority.load())), Integer(FMaxPriority.load())));
  }
  // The main thread and the worker both come here; the lock makes the comparison, the store and
  // the system call one step.
  std::lock_guard<std::mutex> Guard(FPriorityLock);
  if (Level == FPriority.load())
    return;
  FPriority = Level;
  ApplyPriority(Level);
}

void TPathDataThread::ApplyPriority(TThreadPriority APriority)
{
  // Best effort: raising a thread back to normal needs a privilege the program may lack.
  const int Tid = FWorkerTid.load();
  // Zero means the worker has not started yet; Execute applies FPriority itself once it knows its
  // id.
  if (Tid != 0)
    ::setpriority(PRIO_PROCESS, id_t(Tid), PathPriorityNice[APriority]);
}

void TPathDataThread::WaitIdle()
{
  std::unique_lock<std::mutex> Guard(FLock);
  // FInWork covers the gap in which a request has left the queue but its result is not yet on the
  // delivery list.
  FIdle.wait(Guard, [&] { return FStopped || Terminated() || FPauseRequests.load() > 0 || (FQueue.empty() && !FInWork); });
}

void TPathDataThread::Wait(Integer AMs, bool AForRequest)
{
  std::unique_lock<std::mutex> Guard(FLock);
  // Without AForRequest a newly queued request wakes the worker only to test this and sleep on
  // until the time is up.
  auto Woken = [&] { return CutShort() || (AForRequest && !FQueue.empty()); };
  if (AMs < 0)
    FWake.wait(Guard, Woken);
  else if (AMs > 0)
    FWake.wait_for(Guard, std::chrono::milliseconds(AMs), Woken);
}

bool TPathDataThread::Compute(TPathData& ARequest, const std::shared_ptr<const TXCellGrid>& AView,
                              const std::vector<TXAStarEdit>& AEdits, TXPathResult& AResult)
{
  // With no view published, AResult keeps its default code cPathNone and the request counts as
  // done.
  if (!AView)
    return true;
  if (FWorkerAStar.Rows() != AView->RowCount() + 1 || FWorkerAStar.Columns() != AView->ColumnCount() + 1) {
    FWorkerAStar.SetSize(AView->RowCount(), AView->ColumnCount());
    FWorkerAStar.SetDirty(true);
  }
  // Applied before the search, so a request that is cut short and run again loses no edits.
  ApplyAStarEdits(FWorkerAStar, *AView, AEdits);
  ARequest.Tester->SetCells(AView.get());
  TXPath Path(ARequest.Tester.get(), &FWorkerAStar);
  Path.SetCancelCheck([this] { return CutShort(); });
  AResult = ComputePath(Path, ARequest.Start, ARequest.Goal, ARequest.FreeRadius);
  return !Path.Cancelled();
}

void TPathDataThread::Execute()
{
  FWorkerTid = int(::syscall(SYS_gettid));
  ApplyPriority(FPriority.load());
  while (!Terminated()) {
    CheckPause();
    if (Terminated())
      break;
    std::unique_ptr<TPathData> Request;
    std::shared_ptr<const TXCellGrid> View;
    std::vector<TXAStarEdit> Edits;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      if (!FQueue.empty() && !CutShort()) {
        // Request, view, edits and the in-work mark change under one lock, so they belong together
        // and WaitIdle sees no idle moment between them.
        Request = std::move(FQueue.front());
        FQueue.pop_front();
        View = FPublished;
        Edits.swap(FPendingEdits);
        FWorld->SetBusy(true);
        FInWork = true;
      }
    }
    if (!Request) {
      // The queue is polled every SleepLength ms. Why a wait for the next request without one: a
      // worker that never pauses over an empty queue would spin a core at full speed.
      const Integer Length = FSleepLength.load();
      Wait(Length > 0 ? Length : -1, Length <= 0);
      UpdatePriority();
      continue;
    }
    TXPathResult Result;
    const bool Done = Compute(*Request, View, Edits, Result);
    Integer Left;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FWorld->SetBusy(false);
      FInWork = false;
      if (Done)
        FDelivered.push_back({std::move(Request), std::move(Result)});
      else {
        // Back to the front, unless the object queued a newer request meanwhile.
        const bool Newer = std::any_of(FQueue.begin(), FQueue.end(), [&](const std::unique_ptr<TPathData>& Q) {
          return Q->CollisionInterface == Request->CollisionInterface;
        });
        if (!Newer)
          FQueue.push_front(std::move(Request));
      }
      Left = Integer(FQueue.size());
    }
    FIdle.notify_all();
    if (Done) {
      ++FComputed;
      const Integer Length = FSleepLength.load(), Step = FSleepStep.load();
      // With a step of 5 a pause follows when 10, 5 or 0 requests are left, but not 7. A length of
      // 0 is counted yet waits for nothing.
      if (Length >= 0 && Step > 0 && Left % Step == 0) {
        ++FBetweenSleeps;
        Wait(Length, false);
      }
    } else
      ++FCutShort;
    UpdatePriority();
  }
}
