// send_data_thread.cpp - the sender thread and its priority levels.
#include "game/lan/send_data_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/sockets.h"

namespace {

// Nice values for the levels idle, lowest, lower, normal, higher (Why: a Linux thread's nice value
// is what stands for a Windows thread priority).
constexpr int SendLevelNice[cSendPriorityLevels] = {19, 10, 5, 0, -5};

} // namespace

TSendDataThread::TSendDataThread() = default;

TSendDataThread::~TSendDataThread() { Stop(); }

// Why started by the first send, not at creation: a node that never sends runs no thread.
void TSendDataThread::EnsureStarted()
{
  {
    std::lock_guard<std::mutex> Lock(FLock);
    if (FStarted || FStopping)
      return;
    FStarted = true;
  }
  Start();
}

void TSendDataThread::Add(const TXSharedPackage& APackage, Integer ASenderID, Integer ATargetID,
                          const std::shared_ptr<TCustomWinSocket>& AConnection)
{
  if (!APackage || !AConnection || !APackage->IsComplete())
    return;
  TSendData Record;
  std::memcpy(Record.Header.data(), APackage->GetBytes(), cPackageHeaderSize);
  for (int I = 0; I < 4; ++I) {
    Record.Header[size_t(6 + I)] = Byte(uint32_t(ASenderID) >> (8 * I));
    Record.Header[size_t(10 + I)] = Byte(uint32_t(ATargetID) >> (8 * I));
  }
  Record.SenderID = ASenderID;
  Record.TargetID = ATargetID;
  Record.Connection = AConnection;
  Record.Package = APackage;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    if (FStopping)
      return;
    FQueue.push_back(std::move(Record));
  }
  FWake.notify_one();
}

Integer TSendDataThread::GetCount() const
{
  std::lock_guard<std::mutex> Lock(FLock);
  return Integer(FQueue.size()) + FHanding;
}

void TSendDataThread::DropConnection(const TCustomWinSocket* AConnection)
{
  std::deque<TSendData> Dropped;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    for (auto It = FQueue.begin(); It != FQueue.end();)
      if (It->Connection.get() == AConnection) {
        Dropped.push_back(std::move(*It));
        It = FQueue.erase(It);
      } else
        ++It;
  }
}

bool TSendDataThread::SetDeltaPriority(Integer AValue)
{
  if (AValue < 1)
    return false;
  FDeltaPriority = AValue;
  return true;
}

Integer TSendDataThread::LevelForBacklog(Integer AQueued, Integer ADelta, TProgramKind AKind)
{
  const Integer Delta = std::max(1, ADelta);
  return std::min(4, std::max(0, AQueued) / Delta + (AKind == pkEngine ? 2 : 1));
}

bool TSendDataThread::SendNext()
{
  TSendData Record;
  Integer Left;
  {
    // Why taken under the lock by the worker: the main thread only ever adds, under the same lock.
    std::lock_guard<std::mutex> Lock(FLock);
    if (FQueue.empty())
      return false;
    Record = std::move(FQueue.front());
    FQueue.pop_front();
    Left = Integer(FQueue.size());
    ++FHanding;
  }
  const TXPackage& Package = *Record.Package;
  const std::span<const Byte> Pieces[2] = {{Record.Header.data(), Record.Header.size()},
                                           {Package.GetData(), size_t(Package.GetDataSize())}};
  Record.Connection->SendPieces(Pieces);
  Record = TSendData();
  {
    std::lock_guard<std::mutex> Lock(FLock);
    --FHanding;
  }
  const Integer Level = LevelForBacklog(Left, FDeltaPriority, ProgramKind());
  if (Level != FLevel) {
    FLevel = Level;
    ApplyLevel(Level);
  }
  return true;
}

void TSendDataThread::ApplyLevel(Integer ALevel)
{
  // Only the worker changes its own scheduling; a refusal (raising needs a privilege) leaves it.
  const int Tid = FWorkerTid.load();
  if (Tid != 0 && Tid == int(::syscall(SYS_gettid)))
    ::setpriority(PRIO_PROCESS, id_t(Tid), SendLevelNice[std::clamp(ALevel, 0, cSendPriorityLevels - 1)]);
}

void TSendDataThread::Execute()
{
  FWorkerTid = int(::syscall(SYS_gettid));
  ApplyLevel(FLevel);
  while (!Terminated()) {
    {
      std::unique_lock<std::mutex> Lock(FLock);
      FWake.wait(Lock, [this] { return !FQueue.empty() || FStopping || Terminated(); });
      if (FStopping || Terminated())
        break;
    }
    SendNext();
  }
}

void TSendDataThread::Stop()
{
  bool Started;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    FStopping = true;
    Started = FStarted;
  }
  Terminate();
  FWake.notify_all();
  if (Started)
    WaitFor();
  std::deque<TSendData> Left;
  {
    std::lock_guard<std::mutex> Lock(FLock);
    Left.swap(FQueue);
  }
}
