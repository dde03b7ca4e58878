// record_bench.cpp - the record manager's frame end in recording mode on 10,000 unique objects with
// 1% flagged changed, against a bare loop that only tests the same flags; and a frame package of
// 200 changed objects written and played, against the bare package writer and reader of the same
// fields.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"

namespace {

constexpr Integer cRecordObjects = 10000;
constexpr Integer cRecordChanged = 200;

// The record manager's view of a partition of plain objects.
class TRecordBenchServices : public TXRecordServices
{
public:
  TXPlayers* Players() const override { return nullptr; }
  TXSpacePartition* SpacePartition() const override { return Partition; }
  TXWallConstructor* WallConstructor() const override { return nullptr; }
  TXBaseControl* GuiRoot() const override { return nullptr; }
  bool ProjectRuns() const override { return false; }
  Double ClockAdvance() const override { return 1.0 / 60; }
  Single TerrainHeightAt(Single, Single) const override { return 0; }
  Single MapWidth() const override { return 256; }
  Single MapHeight() const override { return 256; }
  bool ReplayMap() const override { return false; }
  bool FrameTimes(TQVRPlannedStep&) const override { return false; }
  void RebaseTimes(const TQVRPlannedStep&) override {}
  TXSpacePartition* Partition = nullptr;
};

struct TRecordWorld
{
  TRecordWorld()
  {
    Services.Partition = &Partition;
    for (Integer I = 1; I <= cRecordObjects; ++I) {
      Objects.push_back(std::make_unique<TXGameObject>(nullptr));
      Partition.RestoreUniqId(Objects.back().get(), I);
    }
  }
  ~TRecordWorld()
  {
    for (auto& O : Objects)
      Partition.RestoreUniqId(O.get(), 0);
  }
  // Every hundredth object changed, as a frame of the game leaves them.
  void Flag(Integer AFrame)
  {
    for (Integer I = AFrame % 100; I < cRecordObjects; I += 100)
      Objects[size_t(I)]->SetChangeFlags(cgoChanged);
  }

  TXSpacePartition Partition{nullptr};
  TRecordBenchServices Services;
  std::vector<std::unique_ptr<TXGameObject>> Objects;
};

void RecordEndFrame(benchmark::State& AState)
{
  TRecordWorld World;
  TXRecordManager Records(nullptr);
  Records.SetServices(&World.Services);
  Records.SetMode(rmRecording);
  Integer Frame = 0;
  for (auto _ : AState) {
    World.Flag(Frame++);
    Records.AdvanceClock();
    Records.EndFrame();
    // Why cleared: the records of a long run are the map file's; the frame end is what is measured.
    if (Records.RecordCount() > 1000)
      Records.ClearRecords(), Records.RestoreRecordEnabled();
  }
  AState.SetItemsProcessed(AState.iterations() * cRecordObjects);
}
BENCHMARK(RecordEndFrame);

// The baseline: the same flags set, then a pass over the unique objects that tests and clears them.
void RecordEndFrameBareLoop(benchmark::State& AState)
{
  TRecordWorld World;
  Integer Frame = 0, Seen = 0;
  for (auto _ : AState) {
    World.Flag(Frame++);
    for (Integer I = World.Partition.UniqIdCount() - 1; I >= 1; --I)
      if (TXGameObject* O = World.Partition.GetObjectByUniqId(I); O && (O->ChangeFlags() & cgoChanged)) {
        O->SetChangeFlags(0);
        ++Seen;
      }
  }
  benchmark::DoNotOptimize(Seen);
  AState.SetItemsProcessed(AState.iterations() * cRecordObjects);
}
BENCHMARK(RecordEndFrameBareLoop);

void RecordPackageWritePlay(benchmark::State& AState)
{
  TRecordWorld World;
  TXRecordManager Records(nullptr);
  Records.SetServices(&World.Services);
  Integer Round = 0;
  for (auto _ : AState) {
    ++Round;
    for (Integer I = 0; I < cRecordChanged; ++I)
      World.Objects[size_t(I)]->SetStatesTag(Round * cRecordChanged + I);
    Records.SetMode(rmRecording);
    Records.RecordChangedObjects();
    TXPooledPackage P(lkFrame);
    P->AppendPackage(Records.FramePackage());
    Records.ClearRecords();
    Records.RestoreRecordEnabled();
    Records.SetMode(rmNone);
    benchmark::DoNotOptimize(Records.PlayPackage(P.Get()));
  }
  AState.SetItemsProcessed(AState.iterations() * cRecordChanged);
}
BENCHMARK(RecordPackageWritePlay);

// The baseline: the same fields written and read with the bare package writer and reader.
void RecordPackageBareWriteRead(benchmark::State& AState)
{
  TRecordWorld World;
  Integer Sum = 0, Round = 0;
  for (auto _ : AState) {
    ++Round;
    TXPooledPackage P(lkFrame);
    P->WriteByte(8);
    P->WriteInt24(0);
    P->WriteInteger(cRecordChanged);
    for (Integer I = 0; I < cRecordChanged; ++I) {
      TXGameObject* O = World.Objects[size_t(I)].get();
      O->SetStatesTag(Round * cRecordChanged + I);
      P->WriteInteger(I + 1);
      P->WriteByte(O->ChangeFlags() | cgoStatesTagForce);
      P->WriteInteger(O->StatesTag());
      O->SetChangeFlags(0);
    }
    P->Rewind();
    P->ReadByte();
    P->ReadInt24();
    for (Integer I = P->ReadInteger(); I > 0; --I) {
      TXGameObject* O = World.Partition.GetObjectByUniqId(P->ReadInteger());
      O->SetChangeFlags(P->ReadByte());
      O->SetStatesTag(P->ReadInteger());
      Sum += O->StatesTag();
    }
  }
  benchmark::DoNotOptimize(Sum);
  AState.SetItemsProcessed(AState.iterations() * cRecordChanged);
}
BENCHMARK(RecordPackageBareWriteRead);

}  // namespace
