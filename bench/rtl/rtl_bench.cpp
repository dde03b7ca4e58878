// Throughput of the class library's memory stream, filer and sorted string list, each beside a baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "rtl/filer.h"
#include "rtl/string_list.h"

namespace {

// Partner benchmarks do the same amount of work per iteration, so their rates compare directly:
// 16384 blocks of 64 bytes, 100000 integers, or 20000 words. The integer archive and the word list
// come from fixed seeds and are made before the timed loop, so generating them costs no measured
// time. Results pass through DoNotOptimize so that the compiler cannot drop the work.
constexpr int BenchBlock = 64;

void MemoryStreamWrite(benchmark::State& AState)
{
  const std::vector<Byte> Block(BenchBlock, 7);
  for (auto _ : AState) {
    // A new stream for each iteration, so the time includes growing it from empty to 16384 * 64 =
    // 1048576 bytes.
    TMemoryStream S;
    for (int I = 0; I < 16384; ++I)
      S.WriteBuffer(Block.data(), BenchBlock);
    if (S.Size() != 16384 * BenchBlock)
      AState.SkipWithError("wrong size");
    benchmark::DoNotOptimize(S.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * 16384 * BenchBlock);
}
BENCHMARK(MemoryStreamWrite);

void MemcpyBaseline(benchmark::State& AState)
{
  const std::vector<Byte> Block(BenchBlock, 7);
  for (auto _ : AState) {
    // Allocated at its full size and zero-filled inside the timed loop, so the baseline never
    // grows its buffer.
    std::vector<Byte> V(16384 * BenchBlock);
    for (int I = 0; I < 16384; ++I)
      std::memcpy(V.data() + I * BenchBlock, Block.data(), BenchBlock);
    benchmark::DoNotOptimize(V.data());
  }
  AState.SetBytesProcessed(AState.iterations() * 16384 * BenchBlock);
}
BENCHMARK(MemcpyBaseline);

TMemoryStream& IntegerArchive()
{
  static TMemoryStream S;
  // Filled on the first call only; later calls get the same stream at whatever position it was
  // left.
  if (S.Size() == 0) {
    std::mt19937 Rng(42);
    TWriter W(&S);
    // The shift by 0 to 31 bits varies the magnitudes: a shift of 24 leaves -128 to 127.
    for (int I = 0; I < 100000; ++I)
      W.WriteInteger(Integer(Rng()) >> (Rng() % 32));
  }
  return S;
}

void FilerReadIntegers(benchmark::State& AState)
{
  TMemoryStream& S = IntegerArchive();
  for (auto _ : AState) {
    // Rewound before the reader is made, so each pass decodes from the first integer.
    S.SetPosition(0);
    TReader R(&S);
    Int64 Sum = 0;
    for (int I = 0; I < 100000; ++I)
      Sum += R.ReadInteger();
    benchmark::DoNotOptimize(Sum);
  }
  AState.SetItemsProcessed(AState.iterations() * 100000);
}
BENCHMARK(FilerReadIntegers);

void RawReadIntegersBaseline(benchmark::State& AState)
{
  TMemoryStream S;
  for (int I = 0; I < 100000; ++I)
    S.WriteInteger(I);
  for (auto _ : AState) {
    S.SetPosition(0);
    Int64 Sum = 0;
    for (int I = 0; I < 100000; ++I)
      Sum += S.ReadInteger();
    benchmark::DoNotOptimize(Sum);
  }
  AState.SetItemsProcessed(AState.iterations() * 100000);
}
BENCHMARK(RawReadIntegersBaseline);

std::vector<String> BenchWords()
{
  std::mt19937 Rng(7);
  std::vector<String> Words;
  for (int I = 0; I < 20000; ++I) {
    String W;
    for (int J = 0; J < 8; ++J)
      W += char('a' + Rng() % 26);
    Words.push_back(W);
  }
  return Words;
}

void SortedStringListAdd(benchmark::State& AState)
{
  const std::vector<String> Words = BenchWords();
  for (auto _ : AState) {
    TStringList L;
    // Sorting is on before the first Add, so order is kept during insertion, as in the set.
    L.SetSorted(true);
    for (const String& W : Words)
      L.Add(W);
    benchmark::DoNotOptimize(L.Count());
  }
  AState.SetItemsProcessed(AState.iterations() * Integer(Words.size()));
}
BENCHMARK(SortedStringListAdd);

void StdSetInsertBaseline(benchmark::State& AState)
{
  const std::vector<String> Words = BenchWords();
  for (auto _ : AState) {
    std::set<String> L;
    for (const String& W : Words)
      L.insert(W);
    benchmark::DoNotOptimize(L.size());
  }
  AState.SetItemsProcessed(AState.iterations() * Integer(Words.size()));
}
BENCHMARK(StdSetInsertBaseline);

}  // namespace
