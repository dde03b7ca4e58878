// send_data_thread.h - the LAN node's sender thread: a queue of sends that it writes to their
// connections oldest first, so that a frame never waits for the network. Its priority rises with the
// backlog, one level per DeltaPriority queued sends.
// Add, Stop and the queue's records belong to the main thread; the thread only takes the oldest
// record, sends it and lets it go. A connection takes each package whole and never blocks the
// thread: a connection that cannot take more keeps its backlog and holds up no other.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "game/lan/package.h"
#include "platform/program.h"
#include "rtl/threads.h"

class TCustomWinSocket;

// One queued send. The header is the package's with the IDs of this send, made when queued, so the
// thread reads nothing of the package but its payload.
struct TSendData
{
  std::array<Byte, cPackageHeaderSize> Header{};
  Integer SenderID = 0;
  Integer TargetID = 0;
  std::shared_ptr<TCustomWinSocket> Connection;
  TXSharedPackage Package;
};

// Priority levels: 0 idle, 1 lowest, 2 lower, 3 normal, 4 higher.
constexpr Integer cSendPriorityLevels = 5;

class TSendDataThread : public TThread
{
public:
  TSendDataThread();                      // level 1, DeltaPriority 50; started by the first Add
  ~TSendDataThread() override;            // Stop

  // Queues a send; ignored once the thread was asked to stop. Main thread.
  void Add(const TXSharedPackage& APackage, Integer ASenderID, Integer ATargetID,
           const std::shared_ptr<TCustomWinSocket>& AConnection);
  // The sends not yet handed to their connection: the queued ones and the one being handed over.
  Integer GetCount() const;
  // Drops the queued sends to a connection that closed. Main thread.
  void DropConnection(const TCustomWinSocket* AConnection);

  Integer DeltaPriority() const { return FDeltaPriority.load(); }
  // False, keeping the value, for a value below 1.
  bool SetDeltaPriority(Integer AValue);
  // The level the thread runs at; applied to the thread as far as the system allows.
  Integer PriorityLevel() const { return FLevel.load(); }
  // min(4, queued / delta + 1); the engine's sender runs one level higher (+ 2).
  static Integer LevelForBacklog(Integer AQueued, Integer ADelta, TProgramKind AKind);

  // One step of the thread's work: sends the oldest record, lets it go and sets the level for
  // what is still queued. False when nothing was queued. A node drives it through the thread;
  // tests call it without one.
  bool SendNext();
  // Asks the thread to stop, waits for it, then frees the records still queued. Main thread.
  void Stop();
  // Starts the thread unless it runs or was stopped.
  void EnsureStarted();

protected:
  void Execute() override;

private:
  void ApplyLevel(Integer ALevel);

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TSendData> FQueue;
  Integer FHanding = 0;                   // taken from the queue, not yet given to the connection
  bool FStopping = false;
  bool FStarted = false;
  std::atomic<Integer> FDeltaPriority{50};
  std::atomic<Integer> FLevel{1};
  std::atomic<int> FWorkerTid{0};
};
