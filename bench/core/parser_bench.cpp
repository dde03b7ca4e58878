// Property trees: text and binary node forms of a 5,000-section document, and typed reads by
// dotted key, beside a plain copy of the same bytes in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// 5,000 sections of 20 keys: ten plain, ten below "Sub".
const TQVRParserEx& ParserBenchDocument()
{
  // Filled on the first call only, when the count is still 0; the fixed seed gives each run the
  // same values. All the benchmarks share this document, so none may change it.
  static TQVRParserEx Doc;
  if (Doc.Count() == 0) {
    std::mt19937 Random(42);
    for (int S = 0; S < 5000; ++S) {
      TQVRParserStruct* Section = Doc.AddSection();
      for (int K = 0; K < 10; ++K)
        Section->SetIntValue("Key" + std::to_string(K), static_cast<Integer>(Random() % 100000));
      // The dot puts the value one level down, below "Sub". Dividing by 7 gives mostly fractional
      // values: 10 becomes about 1.428571.
      for (int K = 0; K < 10; ++K)
        Section->SetFloatValue("Sub.Value" + std::to_string(K), static_cast<Single>(Random() % 10000) / 7.0f);
    }
  }
  return Doc;
}

const String& ParserBenchText()
{
  // Saved once and kept. Callers fetch it outside their timed loop, so this save is not part of
  // their figures.
  static const String Text = const_cast<TQVRParserEx&>(ParserBenchDocument()).SaveToText();
  return Text;
}

const String& ParserBenchBinary()
{
  static const String Bytes = [] {
    TStringStream S;
    const_cast<TQVRParserEx&>(ParserBenchDocument()).SaveBinaryToStream(&S);
    return S.DataString();
  }();
  return Bytes;
}

void BM_PlainMemoryRead(benchmark::State& AState)
{
  const String& Text = ParserBenchText();
  std::vector<char> Copy(Text.size());
  for (auto _ : AState) {
    // Without the two calls after it the compiler could drop the copy, as nothing reads its
    // result.
    std::memcpy(Copy.data(), Text.data(), Text.size());
    benchmark::DoNotOptimize(Copy.data());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Text.size()));
}
BENCHMARK(BM_PlainMemoryRead)->Unit(benchmark::kMillisecond);

void BM_ParseText(benchmark::State& AState)
{
  const String& Text = ParserBenchText();
  // One document takes every load, so the count after the loop also shows that a load replaces the
  // old content: two loads that added up would leave 10,000 sections.
  TQVRParserEx Doc;
  for (auto _ : AState) {
    if (!Doc.LoadFromText(Text))
      AState.SkipWithError("parse failed");
  }
  if (Doc.Count() != 5000)
    AState.SkipWithError("wrong section count");
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Text.size()));
  // Counts each section and its 20 keys, 21 nodes, which makes 105,000 per pass.
  AState.counters["nodes/s"] = benchmark::Counter(double(AState.iterations()) * 5000 * 21, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& AState)
{
  TQVRParserEx& Doc = const_cast<TQVRParserEx&>(ParserBenchDocument());
  size_t Size = 0;
  for (auto _ : AState) {
    String Text = Doc.SaveToText();
    Size = Text.size();
    benchmark::DoNotOptimize(Text.data());
  }
  // Compares only the length of the last text with that of the cached one.
  if (Size != ParserBenchText().size())
    AState.SkipWithError("text differs");
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Size));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_ParseBinary(benchmark::State& AState)
{
  const String& Bytes = ParserBenchBinary();
  TQVRParserEx Doc;
  for (auto _ : AState) {
    // A new stream for each pass starts reading at the first byte again; making it is part of the
    // time.
    TStringStream S(Bytes);
    if (!Doc.LoadFromStream(&S))
      AState.SkipWithError("binary load failed");
  }
  if (Doc.Count() != 5000)
    AState.SkipWithError("wrong section count");
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(Bytes.size()));
}
BENCHMARK(BM_ParseBinary)->Unit(benchmark::kMillisecond);

void BM_WriteBinary(benchmark::State& AState)
{
  TQVRParserEx& Doc = const_cast<TQVRParserEx&>(ParserBenchDocument());
  for (auto _ : AState) {
    // A new stream for each pass keeps the output of one pass from following that of the one
    // before.
    TStringStream S;
    Doc.SaveBinaryToStream(&S);
    benchmark::DoNotOptimize(S.DataString().data());
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(ParserBenchBinary().size()));
}
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);

// One million typed reads by dotted key, spread over the sections.
void BM_TypedReads(benchmark::State& AState)
{
  const TQVRParserEx& Doc = ParserBenchDocument();
  // Even slots name integer keys and odd slots float keys, to match the choice by I & 1 below.
  // "sub.value7" differs in case from the stored "Sub.Value7".
  static const char* const Keys[] = {"Key3", "sub.value7", "Key9", "Sub.Value0"};
  for (auto _ : AState) {
    double Sum = 0;
    for (int I = 0; I < 1000000; ++I) {
      const TQVRParserStruct* S = Doc.Section(I % 5000);
      // Read 5, for example, asks section 5 for Keys[1] as a float. Each section is read 200 times
      // per pass, and since 5000 is a multiple of 4 it is asked for the same key each time. A
      // failed read would add the default, -1.
      Sum += (I & 1) ? S->GetFloatValue(Keys[I & 3], -1) : S->GetIntValue(Keys[I & 3], -1);
    }
    benchmark::DoNotOptimize(Sum);
  }
  AState.counters["reads/s"] = benchmark::Counter(double(AState.iterations()) * 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypedReads)->Unit(benchmark::kMillisecond);

} // namespace
