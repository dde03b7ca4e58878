// path_data_thread.h - the world's path request thread: game objects queue path requests, the worker
// computes them one at a time and the main thread hands the results back to the objects.
//
// Threads: every operation belongs to the main thread unless said otherwise. The worker never waits for
// the main thread. The queue is kept under a lock; the worker takes the first request with the latest
// view of the cells that the main thread published (when a request is queued and at every hand-back),
// computes it with its own A* array into a result of its own, and puts the result on the delivery
// queue, which the main thread empties each frame (DeliverResults): there the object's path status,
// track points and state are written, if the object still lives. A pause (Suspend) and Stop cut a
// search in work short; a paused request goes back to the front of the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "game/objects/path_client.h"
#include "game/objects/world.h"
#include "rtl/threads.h"

class TXCollisionInterface;
class TXCollisionTester;

// The platform's seven thread priorities. On this system they are nice values of the worker, none
// above normal: idle 19, lowest 10, lower 5, normal and above 0.
enum TThreadPriority : Byte { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// One request.
struct TPathData
{
  TPathData();
  ~TPathData();

  TXCollisionInterface* CollisionInterface = nullptr;   // not owned; identity only off the main thread
  TXPathClient* GameObject = nullptr;                   // not owned; followed only when Alive holds
  std::weak_ptr<const void> Alive;
  TVector3f Start, Goal;
  String StateName;
  Integer Replace = 0, CurrentIndex = 0, PathStartIndex = 0, FreeRadius = 0;
  // The interface's settings and mask when it was queued: what the worker tests with.
  std::unique_ptr<TXCollisionTester> Tester;
};

class TPathDataThread final : public TThread
{
public:
  // Runs at once. AWorld (not owned) outlives the thread.
  explicit TPathDataThread(TXWorld* AWorld);
  ~TPathDataThread() override;   // Stop

  // Queues a path request of the interface's game object (none: ignored) and sets its path status to
  // cPathQueued; a request of the interface still queued is overwritten in place. AToFront swaps the
  // request with the first. Ignored once the thread was stopped.
  void AddRequest(TXCollisionInterface* AInterface, const TVector3f& AStart, bool AToFront, const String& AStateName,
                  Integer AFreeRadius, Integer APathStartIndex, Integer ACurrentIndex, bool AReplace,
                  const TVector3f& AGoal);
  // Removes the interface's queued requests when its object's status is cPathQueued; a request in work
  // is dropped when handed back if its object is gone.
  void CancelRequests(TXCollisionInterface* AInterface);
  // The queued requests of the interface to cancel, last first.
  void RemoveInterfaceRequests();
  Integer IndexOfRequest(TXCollisionInterface* AInterface) const;   // the last, -1 when none
  Integer GetRequestCount() const;                                  // queued, the one in work not counted; any thread
  // Frees the queued requests; ClearRequestsSynchronized (scripts' safe clean) the same, from any thread.
  void ClearRequests();
  void ClearRequestsSynchronized();
  // Cuts the search in work short, waits for the worker to end and frees every request and result.
  void Stop();
  bool Stopped() const { return FStopped; }

  // Hands the computed requests back: path status, track points, the interface's path, the named state.
  // Results of objects that are gone are dropped. Returns the number handed back. Main thread, each frame.
  Integer DeliverResults();
  // Returns once nothing is queued or in work (at once while paused or stopped): a caller that hands
  // the results back after it gets every path in the same frame on every run. Any thread but the worker.
  void WaitIdle();
  // Publishes a view of the world's cells for the worker when they changed since the last one.
  void PublishView();

  // A pause at the next request boundary (a search in work is cut short and queued again); returns once
  // the worker is parked. Counted: as many Resume calls undo it.
  void Suspend();
  // Publishes the cells as they are now, then undoes one Suspend.
  void Resume();
  // A Suspend not yet undone (the worker parks or is parked). Any thread.
  bool Paused() const { return FPauseRequests.load() > 0; }

  // Any thread. With DynamicPriority: clamp(queued div DeltaPriority, MinPriority, MaxPriority); else
  // StaticPriority. Applied only when it changes.
  void UpdatePriority();
  TThreadPriority Priority() const { return FPriority.load(); }

  Integer DeltaPriority() const { return FDeltaPriority.load(); }
  // False, keeping the value, for a value below 1.
  bool SetDeltaPriority(Integer AValue);
  bool DynamicPriority() const { return FDynamicPriority.load(); }
  void SetDynamicPriority(bool AValue) { FDynamicPriority = AValue; }
  // Values outside the seven levels are clamped to them.
  TThreadPriority StaticPriority() const { return FStaticPriority.load(); }
  void SetStaticPriority(Integer AValue);
  TThreadPriority MinPriority() const { return FMinPriority.load(); }
  void SetMinPriority(Integer AValue);
  TThreadPriority MaxPriority() const { return FMaxPriority.load(); }
  void SetMaxPriority(Integer AValue);
  // Milliseconds: the longest wait while the queue is empty (a request ends it; 0 or negative: no
  // limit), and the pause after a request that leaves a multiple of SleepStep queued (none when
  // negative, or SleepStep below 1).
  Integer SleepLength() const { return FSleepLength.load(); }
  void SetSleepLength(Integer AValue) { FSleepLength = AValue; }
  Integer SleepStep() const { return FSleepStep.load(); }
  void SetSleepStep(Integer AValue) { FSleepStep = AValue; }

  // Counts of what the worker did, for tools and tests. Any thread.
  Integer ComputedCount() const { return FComputed.load(); }
  Integer CutShortCount() const { return FCutShort.load(); }
  Integer SleepsBetweenRequests() const { return FBetweenSleeps.load(); }
  Integer DroppedCount() const { return FDropped.load(); }

protected:
  void Execute() override;

private:
  struct TDelivery
  {
    std::unique_ptr<TPathData> Request;
    TXPathResult Result;
  };

  // Worker: computes into AResult; false when the search was cut short.
  bool Compute(TPathData& ARequest, const std::shared_ptr<const TXCellGrid>& AView,
               const std::vector<TXAStarEdit>& AEdits, TXPathResult& AResult);
  bool CutShort() const { return Terminated() || FPauseRequests.load() > 0; }
  // Worker: waits up to AMs (AMs < 0: without limit) or until woken; AForRequest also wakes on a request.
  void Wait(Integer AMs, bool AForRequest);
  void Wake();
  void ApplyPriority(TThreadPriority APriority);

  TXWorld* FWorld;                                   // not owned
  mutable std::mutex FLock;                          // guards the queue, the results and the published view
  std::condition_variable FWake;
  std::condition_variable FIdle;                     // a request was handed back
  bool FInWork = false;                              // the worker holds a request
  std::deque<std::unique_ptr<TPathData>> FQueue;
  std::vector<TDelivery> FDelivered;
  std::shared_ptr<const TXCellGrid> FPublished;
  std::vector<TXAStarEdit> FPendingEdits;
  TXCollisionInterface* FInterfaceToCancel = nullptr;   // not owned
  bool FStopped = false;

  TXAStarGrid FWorkerAStar;                          // the worker's

  std::atomic<Integer> FPauseRequests{0};
  std::atomic<Integer> FDeltaPriority{1};
  std::atomic<bool> FDynamicPriority{true};
  std::atomic<TThreadPriority> FStaticPriority{tpNormal};
  std::atomic<TThreadPriority> FMinPriority{tpLower};
  std::atomic<TThreadPriority> FMaxPriority{tpNormal};
  std::atomic<Integer> FSleepLength;
  std::atomic<Integer> FSleepStep{5};
  std::mutex FPriorityLock;
  std::atomic<TThreadPriority> FPriority{tpNormal};
  std::atomic<int> FWorkerTid{0};
  std::atomic<Integer> FComputed{0}, FCutShort{0}, FBetweenSleeps{0}, FDropped{0};
};
