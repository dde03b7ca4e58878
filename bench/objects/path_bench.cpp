// The path search beside a textbook A* (binary heap, the same eight neighbours, step cost 1, the same
// footprint test) on 256 x 256 and 1024 x 1024 grids: an open field, a maze and an enclosed goal, with
// masks of 1 x 1, 3 x 3 and 7 x 7 cells. Then requests per second through the path request thread,
// the main thread's time per result handed back, and a view of the cells for the thread beside a plain
// copy of every tag.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <thread>
#include <tuple>
#include <vector>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/objects/path_client.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/world.h"
#include "rtl/random.h"

namespace {

// Sets up grids with a footprint tester and times two searches over them, then the path thread and
// the views of the cells. A case is built once for each side, grid and mask and kept, so both
// searches get the same walls, start and goal. Each search is first run untimed to confirm that it
// finds a path, or finds none when the goal is enclosed. The thread benchmark queues requests and
// drains all the results before the next round, and the view benchmarks move a footprint before
// each snapshot or copy.
enum TBenchGrid { bgOpen, bgMaze, bgEnclosed };

struct TBenchCase
{
  // The tester holds plain pointers to the mask and the world, so it is declared last and
  // destroyed first.
  std::unique_ptr<TXWorld> World;
  std::unique_ptr<TXCollisionMask> Mask;
  std::unique_ptr<TXCollisionInterface> Tester;
  TXCellPoint Start, Goal;
};

// A maze of corridors AUnit cells wide between walls AUnit cells thick, carved depth first.
void BenchMaze(TXWorld& AWorld, Integer AUnit)
{
  // The maze is planned in blocks of AUnit cells: a side of 256 with units of 2 gives 128 blocks.
  const Integer Side = AWorld.RowCount(), M = Side / AUnit;
  std::vector<Byte> Open(size_t(M) * size_t(M), 0);
  TRandSeedKeeper Keep;
  RandSeed = 7;
  std::vector<std::pair<Integer, Integer>> Stack{{1, 1}};
  Open[size_t(M) + 1] = 1;
  while (!Stack.empty()) {
    const auto [X, Y] = Stack.back();
    // Steps of two blocks keep the carved rooms on odd coordinates and leave a wall block between
    // neighbours.
    const Integer Steps[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    std::vector<Integer> Choices;
    for (Integer K = 0; K < 4; ++K) {
      const Integer NX = X + Steps[K][0], NY = Y + Steps[K][1];
      // The outer ring of blocks stays closed, and a room already open is not entered again. The
      // corridors therefore form a tree, with exactly one way between two rooms.
      if (NX > 0 && NY > 0 && NX < M - 1 && NY < M - 1 && !Open[size_t(NY) * size_t(M) + size_t(NX)])
        Choices.push_back(K);
    }
    if (Choices.empty()) {
      Stack.pop_back();
      continue;
    }
    const Integer K = Choices[size_t(Random(Integer(Choices.size())))];
    const Integer NX = X + Steps[K][0], NY = Y + Steps[K][1];
    // Opens the wall halfway, then the room itself: from (1, 1) a step of (2, 0) opens (2, 1) and
    // (3, 1).
    Open[size_t(Y + Steps[K][1] / 2) * size_t(M) + size_t(X + Steps[K][0] / 2)] = 1;
    Open[size_t(NY) * size_t(M) + size_t(NX)] = 1;
    Stack.push_back({NX, NY});
  }
  for (Integer R = 0; R < Side; ++R)
    for (Integer C = 0; C < Side; ++C) {
      // The clamp assigns cells left over at the edge to the last block when the side does not
      // divide evenly, which keeps the index in range.
      const Integer X = std::min(C / AUnit, M - 1), Y = std::min(R / AUnit, M - 1);
      if (!Open[size_t(Y) * size_t(M) + size_t(X)])
        AWorld.SetCellTag(R, C, 255);
    }
}

TBenchCase& BenchCase(Integer ASide, TBenchGrid AGrid, Integer AMask)
{
  static std::map<std::tuple<Integer, Integer, Integer>, TBenchCase> Cases;
  // Looking up a new key creates an empty entry, and a missing world marks it as not yet built.
  // Entries of a map stay in place when others are added, so the returned reference remains good.
  TBenchCase& Case = Cases[{ASide, Integer(AGrid), AMask}];
  if (Case.World)
    return Case;
  Case.World = std::make_unique<TXWorld>(ASide, ASide);
  Case.World->PathDataThread()->Stop();
  Case.Mask = std::make_unique<TXCollisionMask>(AMask, AMask);
  for (Integer R = 0; R < AMask; ++R)
    for (Integer C = 0; C < AMask; ++C)
      Case.Mask->SetValue(R, C, 1);
  Case.Tester = std::make_unique<TXCollisionInterface>();
  TXCollisionInterface& T = *Case.Tester;
  T.SetMask(Case.Mask.get());
  T.SetOptions({coTest});
  T.SetTestTypeOption(cttoPriority);
  T.SetTestPriorityOption(ctpoGreater);
  T.SetPriority(5);
  T.SetTransformMaskOptions({tmoRotate});
  T.SetWorld(Case.World.get());
  // One cell more than the mask, so the footprint fits the corridors: 2, 4 or 8 for masks of 1, 3
  // and 7. With mask 3 the start is 4 + 2 = 6, the middle of block 1.
  const Integer Unit = AMask + 1;
  Case.Start = {Unit + Unit / 2, Unit + Unit / 2};
  Case.Goal = {ASide - 1 - 2 * Unit, ASide - 1 - 2 * Unit};
  if (AGrid == bgMaze) {
    BenchMaze(*Case.World, Unit);
    // Rooms lie on odd blocks only, so the goal takes the last odd one inside the border. For side
    // 256 and mask 3, M is 64, 62 is even, Last is 61 and the goal is 61 * 4 + 2 = 246.
    const Integer M = ASide / Unit, Last = (M - 2) % 2 == 1 ? M - 2 : M - 3;
    Case.Goal = {Last * Unit + Unit / 2, Last * Unit + Unit / 2};
  } else if (AGrid == bgEnclosed) {
    // Two square rings, Reach and Reach + 1 cells from the goal, leave no diagonal gap. At side
    // 256 and mask 1 the goal is 251 and the outer ring reaches 255, the last cell of the grid.
    const Integer Reach = AMask / 2 + 3;
    for (Integer D = -Reach - 1; D <= Reach + 1; ++D)
      for (const Integer Edge : {-Reach - 1, -Reach, Reach, Reach + 1}) {
        Case.World->SetCellTag(Case.Goal.Y + Edge, Case.Goal.X + D, 255);
        Case.World->SetCellTag(Case.Goal.Y + D, Case.Goal.X + Edge, 255);
      }
  }
  // Comes after the walls are written and before any timing, so the preparation sees the finished
  // grid.
  T.Path()->PrepareCells(0, 0, ASide, ASide);
  Case.World->SetDirty(false);
  return Case;
}

// The textbook A*: a binary heap of (f, -g, cell), Chebyshev distance to the goal.
Integer TextbookAStar(const TXCollisionTester& ATester, Integer ASide, TXCellPoint AStart, TXCellPoint AGoal)
{
  const size_t N = size_t(ASide) * size_t(ASide);
  std::vector<Integer> G(N, std::numeric_limits<Integer>::max());
  std::vector<Byte> Closed(N, 0);
  using TItem = std::tuple<Integer, Integer, Integer>;
  // The reversed comparison puts the smallest f on top. Among equal f the smaller -g wins, which
  // is the cell farther from the start.
  std::priority_queue<TItem, std::vector<TItem>, std::greater<TItem>> Open;
  // A step costs 1 in all eight directions, so this never overestimates, and the first time the
  // goal is taken from the heap its cost is the shortest.
  auto H = [&](Integer C, Integer R) { return std::max(std::abs(C - AGoal.X), std::abs(R - AGoal.Y)); };
  const Integer S = AStart.Y * ASide + AStart.X;
  G[size_t(S)] = 0;
  Open.push({H(AStart.X, AStart.Y), 0, S});
  while (!Open.empty()) {
    const auto [F, NegG, Cell] = Open.top();
    Open.pop();
    // An improved cell is pushed again and its old entry left in place, so entries of a closed
    // cell are skipped.
    if (Closed[size_t(Cell)])
      continue;
    Closed[size_t(Cell)] = 1;
    const Integer C = Cell % ASide, R = Cell / ASide;
    if (C == AGoal.X && R == AGoal.Y)
      return G[size_t(Cell)];
    for (Integer DR = -1; DR <= 1; ++DR)
      for (Integer DC = -1; DC <= 1; ++DC) {
        const Integer NC = C + DC, NR = R + DR;
        if ((DC == 0 && DR == 0) || NC < 0 || NR < 0 || NC >= ASide || NR >= ASide)
          continue;
        const Integer Next = NR * ASide + NC;
        // The footprint test comes last and runs only for a step that would improve the cell. A
        // blocked cell is not remembered, so it is tested again from other neighbours.
        if (Closed[size_t(Next)] || G[size_t(Cell)] + 1 >= G[size_t(Next)] || !ATester.CanPlaceAt(NC, NR))
          continue;
        G[size_t(Next)] = G[size_t(Cell)] + 1;
        Open.push({G[size_t(Next)] + H(NC, NR), -G[size_t(Next)], Next});
      }
  }
  // The heap ran empty: no path, which a cost of 0 or more can't be mistaken for.
  return -1;
}

void BenchFindPath(benchmark::State& AState)
{
  TBenchCase& Case = BenchCase(Integer(AState.range(0)), TBenchGrid(AState.range(1)), Integer(AState.range(2)));
  TXPath& Path = *Case.Tester->Path();
  Path.SetStartCell(Case.Start);
  Path.SetGoalCell(Case.Goal);
  const bool Expected = AState.range(1) != bgEnclosed;
  // Also keeps any first-run work out of the timing.
  if (Path.FindPath() != Expected) {
    AState.SkipWithError("unexpected result");
    return;
  }
  for (auto _ : AState)
    benchmark::DoNotOptimize(Path.FindPath());
  AState.counters["cells"] = Path.NumTrackPoints();
}

void BenchTextbook(benchmark::State& AState)
{
  TBenchCase& Case = BenchCase(Integer(AState.range(0)), TBenchGrid(AState.range(1)), Integer(AState.range(2)));
  const bool Expected = AState.range(1) != bgEnclosed;
  if ((TextbookAStar(*Case.Tester, Case.World->ColumnCount(), Case.Start, Case.Goal) >= 0) != Expected) {
    AState.SkipWithError("unexpected result");
    return;
  }
  for (auto _ : AState)
    benchmark::DoNotOptimize(TextbookAStar(*Case.Tester, Case.World->ColumnCount(), Case.Start, Case.Goal));
}

void BenchArgs(benchmark::internal::Benchmark* B)
{
  B->ArgNames({"side", "grid", "mask"});
  for (const Integer Side : {256, 1024})
    for (const Integer Grid : {bgOpen, bgMaze, bgEnclosed})
      for (const Integer Mask : {1, 3, 7})
        B->Args({Side, Grid, Mask});
  B->Unit(benchmark::kMillisecond);
}

BENCHMARK(BenchFindPath)->Apply(BenchArgs);
BENCHMARK(BenchTextbook)->Apply(BenchArgs);

// A game object of the benchmark.
class TBenchObject : public TXPathClient, public TXTrackPointList
{
public:
  TBenchObject(TXWorld* AWorld, TXCollisionMask* AMask)
  {
    FInterface.SetMask(AMask);
    FInterface.SetOptions({coTest});
    FInterface.SetTestTypeOption(cttoPriority);
    FInterface.SetTestPriorityOption(ctpoGreater);
    FInterface.SetPriority(5);
    FInterface.SetWorld(AWorld);
    // The tester points back at this object, which serves as both path client and receiver of
    // track points.
    FInterface.SetGameObject(this);
  }
  TXCollisionInterface* PathCollisionInterface() override { return &FInterface; }
  TXTrackPointSink* PathTrackPoint() override { return this; }
  void ExecuteStateDirect(const String&) override {}

private:
  TXCollisionInterface FInterface;
};

// 200 random requests on a 256 x 256 maze, queued at once and handed back as they come.
void BenchWorker(benchmark::State& AState)
{
  using TClock = std::chrono::steady_clock;
  const Integer Count = 200;
  TXWorld World(256, 256);
  // This world's path thread is left running, unlike in the cached cases, because it does the
  // searching here.
  BenchMaze(World, 2);
  TXCollisionMask Mask(1, 1);
  Mask.SetValue(0, 0, 1);
  TPathDataThread& Thread = *World.PathDataThread();
  Thread.SetSleepStep(0);
  std::vector<std::unique_ptr<TBenchObject>> Objects;
  for (Integer I = 0; I < Count; ++I)
    Objects.push_back(std::make_unique<TBenchObject>(&World, &Mask));
  double DeliverSeconds = 0;
  Int64 Delivered = 0;
  TRandSeedKeeper Keep;
  // Seeded once ahead of the loop: rounds differ from each other, but the sequence starts the same
  // in each run. A drawn cell may be a wall, so a request need not have a path.
  RandSeed = 3;
  for (auto _ : AState) {
    for (auto& O : Objects)
      Thread.AddRequest(O->PathCollisionInterface(), World.CellToWorld(Random(256), Random(256)), false, "", 0, 0, 0,
                        true, World.CellToWorld(Random(256), Random(256)));
    Integer Left = Count;
    // All results are taken back before the round ends, so no request is still open when the next
    // round queues or the objects are destroyed.
    while (Left > 0) {
      const auto Before = TClock::now();
      const Integer N = Thread.DeliverResults();
      // Empty polls give way to the worker and stay out of the delivery time, which covers only
      // calls that handed something back.
      if (N == 0) {
        std::this_thread::yield();
        continue;
      }
      DeliverSeconds += std::chrono::duration<double>(TClock::now() - Before).count();
      Delivered += N;
      Left -= N;
    }
  }
  AState.SetItemsProcessed(AState.iterations() * Count);
  AState.counters["us_per_result"] = 1e6 * DeliverSeconds / double(std::max<Int64>(Delivered, 1));
}
// Wall-clock time is needed because the searches run on another thread, which the main thread's
// CPU time would miss.
BENCHMARK(BenchWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// A world of ASide x ASide cells without its path thread, and a 3 x 3 footprint that moves to and
// fro in it.
struct TBenchMover
{
  TXWorld World;
  TXCollisionMask Mask{3, 3};
  TXCollisionInterface Unit;
  Integer Column = 10;
  explicit TBenchMover(Integer ASide) : World(ASide, ASide)
  {
    World.PathDataThread()->Stop();
    for (Integer I = 0; I < 9; ++I)
      Mask.SetValue(I / 3, I % 3, 1);
    Unit.SetMask(&Mask);
    Unit.SetOptions({coWrite});
    Unit.SetWorld(&World);
  }
  // Column alternates between 11 and 10, starting with 11, so each call really changes cells.
  void Move() { Unit.MoveTo(Column = Column == 10 ? 11 : 10, 10); }
};

// A view after the footprint moved (the block it wrote is copied once a view holds it).
void BenchView(benchmark::State& AState)
{
  TBenchMover Mover(Integer(AState.range(0)));
  // Held before the loop, so that even the first move writes to a block that a view is using.
  std::shared_ptr<const TXCellGrid> View = Mover.World.MakeView();
  for (auto _ : AState) {
    Mover.Move();
    View = Mover.World.MakeView();
    benchmark::DoNotOptimize(View.get());
  }
}
BENCHMARK(BenchView)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The baseline: the same move, then a copy of every tag.
void BenchTagCopy(benchmark::State& AState)
{
  const Integer Side = Integer(AState.range(0));
  TBenchMover Mover(Side);
  // A plain array with as many tags as the grid has cells, 4,194,304 at side 2048. The world's own
  // cells are not read; the cost of the copy depends on the size alone.
  std::vector<Integer> Tags(size_t(Side) * size_t(Side)), Copy(Tags.size());
  for (auto _ : AState) {
    Mover.Move();
    std::memcpy(Copy.data(), Tags.data(), Tags.size() * sizeof(Integer));
    benchmark::DoNotOptimize(Copy.data());
  }
}
BENCHMARK(BenchTagCopy)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
