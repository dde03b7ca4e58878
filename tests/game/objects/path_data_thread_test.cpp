// The path request thread: the queue rules, hand-back on the main thread, objects that die while their
// requests wait or are in work, and Stop and pauses during long searches. Deterministic: the worker is
// paused while a queue is set up, and every wait polls for an outcome with a generous deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "game/objects/path_data_thread.h"
#include "path_fixtures.h"
#include "rtl/random.h"

namespace {

using namespace std::chrono_literals;

// Hands results back until ADone holds (at most a minute).
bool DeliverUntil(TPathDataThread& AThread, const std::function<bool()>& ADone)
{
  const auto Deadline = std::chrono::steady_clock::now() + 60s;
  while (!ADone()) {
    // The deadline is looked at only after ADone has failed, so an outcome that is already there
    // counts even when it comes late.
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    // Sleeps only when nothing was handed back, so a backlog drains without pauses and ADone is
    // tested again after each batch.
    if (AThread.DeliverResults() == 0)
      std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Polls without handing results back. The tests that interrupt a search need it, because only a
// busy world shows that the worker has taken the request off the queue.
bool WaitUntilBusy(const TXWorld& AWorld)
{
  const auto Deadline = std::chrono::steady_clock::now() + 60s;
  while (!AWorld.Busy())
    if (std::chrono::steady_clock::now() > Deadline)
      return false;
    else
      std::this_thread::sleep_for(1ms);
  return true;
}

// A world with walls, so that most requests need a search.
std::unique_ptr<TXWorld> ThreadWorld()
{
  std::vector<std::string> Rows(64, std::string(64, '.'));
  // The second wall is filled from the other end (R = 4 marks row 59, R = 59 marks row 4), so both
  // cover rows 4 to 59. The ways round are rows 0 to 3 and 60 to 63.
  for (Integer R = 4; R < 60; ++R) {
    Rows[size_t(R)][20] = '#';
    Rows[size_t(63 - R)][44] = '#';
  }
  return MakeWorld(Rows);
}

// Takes the column first, while CellToWorld takes the row first; the swap happens here.
TVector3f ThreadAt(const TXWorld& AWorld, Integer AColumn, Integer ARow)
{
  return AWorld.CellToWorld(ARow, AColumn);
}

}  // namespace

TEST(TPathDataThread, OverwritesAQueuedRequestInPlaceAndTakesAToFrontRequestNext)
{
  auto World = ThreadWorld();
  TPathDataThread& Thread = *World->PathDataThread();
  std::vector<String> Order;
  TTestClient A(World.get()), B(World.get()), C(World.get()), D(World.get());
  for (TTestClient* Client : {&A, &B, &C, &D})
    Client->OnState = [&](TTestClient*, const String& AName) { Order.push_back(AName); };
  const TXWorld& W = *World;
  // With the worker paused no request leaves the queue, so the counts and indices below are exact.
  Thread.Suspend();
  Thread.AddRequest(&A.Interface(), ThreadAt(W, 2, 2), false, "A1", 0, 0, 0, true, ThreadAt(W, 10, 2));
  Thread.AddRequest(&B.Interface(), ThreadAt(W, 2, 3), false, "B", 0, 0, 0, true, ThreadAt(W, 30, 3));
  Thread.AddRequest(&A.Interface(), ThreadAt(W, 2, 2), false, "A2", 0, 0, 0, true, ThreadAt(W, 50, 50));
  EXPECT_EQ(Thread.GetRequestCount(), 2);
  EXPECT_EQ(Thread.IndexOfRequest(&A.Interface()), 0);
  EXPECT_EQ(A.TagPathDataThread(), cPathQueued);
  Thread.AddRequest(&C.Interface(), ThreadAt(W, 2, 4), false, "C", 0, 0, 0, true, ThreadAt(W, 5, 4));
  // The request to the front changes places with the head instead of shifting the others: A2, B, C
  // becomes D, B, C, A2. That is why A drops from index 0 to 3 and is served last.
  Thread.AddRequest(&D.Interface(), ThreadAt(W, 2, 5), true, "D", 0, 0, 0, true, ThreadAt(W, 5, 5));
  EXPECT_EQ(Thread.IndexOfRequest(&D.Interface()), 0);
  EXPECT_EQ(Thread.IndexOfRequest(&A.Interface()), 3);
  Thread.Resume();
  ASSERT_TRUE(DeliverUntil(Thread, [&] { return Order.size() == 4; }));
  EXPECT_EQ(Order, (std::vector<String>{"D", "B", "C", "A2"}));
  // A's second request went round both walls to its own goal.
  EXPECT_EQ(A.TagPathDataThread(), cPathFound);
  // A direct line would give two points, as D's short way does before the first wall; a third
  // shows the detour.
  ASSERT_GE(A.Points.size(), 3u);
  EXPECT_EQ(World->WorldToCell(A.Points.back()), (TXCellPoint{50, 50}));
  EXPECT_EQ(A.Interface().Path()->GoalCell(), (TXCellPoint{50, 50}));
  EXPECT_EQ(D.Points.size(), 2u);
  EXPECT_EQ(D.TargetUpdates, 1);
  // Five requests were added, but A1 was overwritten while queued and is never searched.
  EXPECT_EQ(Thread.ComputedCount(), 4);
}

TEST(TPathDataThread, CancelsOnlyQueuedRequestsAndSleepsBetweenRequestsByItsStep)
{
  auto World = ThreadWorld();
  TPathDataThread& Thread = *World->PathDataThread();
  const TXWorld& W = *World;
  std::vector<std::unique_ptr<TTestClient>> Clients;
  for (Integer I = 0; I < 6; ++I)
    Clients.push_back(std::make_unique<TTestClient>(World.get()));
  // Sleeps of length 0 are still counted, so the test can check their number without waiting for
  // them.
  Thread.SetSleepLength(0);

  struct TStepCase { Integer Step, Sleeps; };
  for (const TStepCase& Case : {TStepCase{0, 0}, TStepCase{5, 2}, TStepCase{2, 3}}) {
    SCOPED_TRACE(Case.Step);
    Thread.SetSleepStep(Case.Step);
    // The counter runs on over all cases, so each case compares the difference.
    const Integer SleepsBefore = Thread.SleepsBetweenRequests();
    Thread.Suspend();
    for (Integer I = 0; I < 6; ++I)
      Thread.AddRequest(&Clients[size_t(I)]->Interface(), ThreadAt(W, 2, 2 + I), false, "", 0, 0, 0, true,
                        ThreadAt(W, 60, 2 + I));
    // Queued 5 and 0 left after the last: the count left after each request decides.
    Thread.Resume();
    // With six requests the counts left are 5, 4, 3, 2, 1, 0. Step 5 sleeps at 5 and 0, step 2 at
    // 4, 2 and 0, and step 0 turns the sleeps off.
    ASSERT_TRUE(DeliverUntil(Thread, [&] {
      return std::all_of(Clients.begin(), Clients.end(),
                         [](const auto& C) { return C->TagPathDataThread() != cPathQueued; });
    }));
    EXPECT_EQ(Thread.SleepsBetweenRequests() - SleepsBefore, Case.Sleeps);
  }

  // An object without a queued request (status not 100) cancels nothing.
  TTestClient& First = *Clients[0];
  TTestClient& Second = *Clients[1];
  // The pause keeps Second's request in the queue until it is cancelled; First's last request was
  // already answered in the loop above.
  Thread.Suspend();
  Thread.AddRequest(&Second.Interface(), ThreadAt(W, 2, 2), false, "", 0, 0, 0, true, ThreadAt(W, 9, 2));
  Thread.CancelRequests(&First.Interface());
  EXPECT_EQ(Thread.GetRequestCount(), 1);
  Thread.CancelRequests(&Second.Interface());
  EXPECT_EQ(Thread.GetRequestCount(), 0);
  Thread.Resume();
}

TEST(TPathDataThread, SetsItsPriorityFromTheQueueLengthWithinItsBounds)
{
  auto World = ThreadWorld();
  TPathDataThread& Thread = *World->PathDataThread();
  std::vector<std::unique_ptr<TTestClient>> Clients;
  for (Integer I = 0; I < 10; ++I)
    Clients.push_back(std::make_unique<TTestClient>(World.get()));
  Thread.Suspend();
  EXPECT_EQ(Thread.DeltaPriority(), 1);
  // The queue length divided by the delta gives the priority's ordinal, held between the bounds.
  // With delta 1, lengths 1 and 2 give tpLower (2), and from 3 on the upper bound tpNormal (3)
  // holds.
  const TThreadPriority Expected[10] = {tpLower, tpLower, tpNormal, tpNormal, tpNormal,
                                        tpNormal, tpNormal, tpNormal, tpNormal, tpNormal};
  for (Integer I = 0; I < 10; ++I) {
    Thread.AddRequest(&Clients[size_t(I)]->Interface(), {0, 0, 0}, false, "", 0, 0, 0, true, {3, 0, 3});
    EXPECT_EQ(Thread.Priority(), Expected[I]) << I;
  }
  // The delta is a divisor, so 0 is refused and the old value stays.
  EXPECT_FALSE(Thread.SetDeltaPriority(0));
  EXPECT_TRUE(Thread.SetDeltaPriority(4));
  // Bounds outside the enumeration are pulled to its ends. The range is then fully open, so the
  // quotient below shows unclamped.
  Thread.SetMinPriority(-3);
  Thread.SetMaxPriority(99);
  EXPECT_EQ(Thread.MinPriority(), tpIdle);
  EXPECT_EQ(Thread.MaxPriority(), tpTimeCritical);
  Thread.UpdatePriority();
  EXPECT_EQ(Thread.Priority(), tpLower);   // 10 div 4
  // With the dynamic mode off the static priority applies, although ten requests are still queued.
  Thread.SetDynamicPriority(false);
  Thread.SetStaticPriority(tpLowest);
  Thread.UpdatePriority();
  EXPECT_EQ(Thread.Priority(), tpLowest);
  Thread.ClearRequests();
  Thread.Resume();
}

TEST(TPathDataThread, IgnoresRequestsOnceStopped)
{
  auto World = ThreadWorld();
  TPathDataThread& Thread = *World->PathDataThread();
  TTestClient Client(World.get());
  // An arbitrary mark: a refused request must leave the client's status as it was, or the client
  // would wait for an answer that never comes.
  Client.SetTagPathDataThread(7);
  Thread.Stop();
  EXPECT_TRUE(Thread.Stopped());
  Thread.AddRequest(&Client.Interface(), {0, 0, 0}, false, "", 0, 0, 0, true, {3, 0, 3});
  EXPECT_EQ(Thread.GetRequestCount(), 0);
  EXPECT_EQ(Client.TagPathDataThread(), 7);
  Thread.Stop();
}

TEST(TPathDataThread, DeliversOnlyToObjectsThatStillLive)
{
  auto World = ThreadWorld();
  TPathDataThread& Thread = *World->PathDataThread();
  Thread.SetSleepStep(0);
  const TXWorld& W = *World;
  // Declared after the world, so the clients are destroyed first: their OnDestroy still calls the
  // world's thread.
  std::map<Integer, std::unique_ptr<TTestClient>> Clients;
  std::map<Integer, Integer> Delivered;
  TRandSeedKeeper Keep;
  // A fixed seed repeats the start and goal cells; only the worker's timing differs between runs.
  RandSeed = 30;
  for (Integer I = 0; I < 500; ++I) {
    auto Client = std::make_unique<TTestClient>(World.get());
    // As a game object does when it is destroyed.
    Client->OnDestroy = [&Thread](TTestClient* C) { Thread.CancelRequests(&C->Interface()); };
    Client->OnState = [&Delivered, I](TTestClient*, const String&) { ++Delivered[I]; };
    Thread.AddRequest(&Client->Interface(), ThreadAt(W, Random(64), Random(64)), false, "Arrived", 0, 0, 0, true,
                      ThreadAt(W, Random(64), Random(64)));
    Clients[I] = std::move(Client);
    // Some die while queued, some perhaps while in work or waiting to be handed back.
    if (I % 7 == 3)
      Clients.erase(I - 2);
    // Handing back in between mixes deliveries with new requests and deaths, instead of leaving
    // them all to the end.
    if (I % 5 == 0)
      Thread.DeliverResults();
  }
  // Some of these are gone already (1 was erased at I = 3); erasing a missing key does nothing.
  for (Integer I = 1; I < 500; I += 3)
    Clients.erase(I);
  ASSERT_TRUE(DeliverUntil(Thread, [&] {
    return std::all_of(Clients.begin(), Clients.end(),
                       [](const auto& C) { return C.second->TagPathDataThread() != cPathQueued; });
  }));
  // This may include clients that were served first and died later; nobody may be served twice.
  for (const auto& [I, Count] : Delivered)
    EXPECT_EQ(Count, 1) << I;
  for (const auto& [I, Client] : Clients) {
    EXPECT_EQ(Delivered.count(I), 1u) << I;
    EXPECT_NE(Client->TagPathDataThread(), cPathQueued);
  }
  // Only an upper limit, since a request cancelled while queued is never computed and how many are
  // depends on timing.
  EXPECT_LE(Thread.ComputedCount(), 500);
}

TEST(TPathDataThread, StopCutsALongSearchShortAPauseQueuesItAgainAndAClearFreesTheWorld)
{
  for (const char* Mode : {"stop", "pause", "clear"}) {
    SCOPED_TRACE(Mode);
    const bool Pause = std::string(Mode) == "pause";
    // A fresh world for each mode, so the thread's counters start from 0.
    auto World = std::make_unique<TXWorld>(512, 512);
    for (Integer R = 0; R < 512; ++R)
      World->SetCellTag(R, 256, 255);
    TPathDataThread& Thread = *World->PathDataThread();
    // A footprint of 31 x 31 cells: preparing the grid alone takes long.
    TTestClient Client(World.get(), 31, 31);
    Thread.AddRequest(&Client.Interface(), ThreadAt(*World, 40, 40), false, "Done", 0, 0, 0, true,
                      ThreadAt(*World, 470, 470));
    // Without this wait the call below could meet a request that is still queued, and no search
    // would be cut short.
    ASSERT_TRUE(WaitUntilBusy(*World));
    if (std::string(Mode) == "clear") {
      Thread.ClearRequests();
      EXPECT_FALSE(World->Busy()) << "the world is free while the search in work runs out";
      Thread.Stop();
      continue;
    }
    if (!Pause) {
      Thread.Stop();
      // A search given up counts as cut short, not as computed, and Stop does not queue its
      // request again.
      EXPECT_EQ(Thread.CutShortCount(), 1);
      EXPECT_EQ(Thread.ComputedCount(), 0);
      EXPECT_EQ(Thread.GetRequestCount(), 0);
      EXPECT_FALSE(World->Busy());
      continue;
    }
    // When Suspend returns, the search has been given up and its request is back in the queue. No
    // search reads the grid then, which lets the size change below.
    Thread.Suspend();
    EXPECT_TRUE(Thread.Suspended());
    EXPECT_EQ(Thread.CutShortCount(), 1);
    EXPECT_EQ(Thread.GetRequestCount(), 1);
    EXPECT_EQ(Thread.DeliverResults(), 0);
    // The map loads while paused: a small one, with the request still queued.
    World->SetSize(64, 64);
    Thread.Resume();
    ASSERT_TRUE(DeliverUntil(Thread, [&] { return Client.TagPathDataThread() != cPathQueued; }));
    // The client hears of its request once, though it was started twice; the attempt cut short
    // adds nothing to the computed count.
    EXPECT_EQ(Client.States, (std::vector<String>{"Done"}));
    EXPECT_EQ(Thread.ComputedCount(), 1);
  }
}
