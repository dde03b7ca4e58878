// Pictures: decoding a 1024 x 1024 DXT1 and DXT5 image, reading a 24-bit BMP of that size and
// turning it into the RGBA buffer, and the normal-map conversion; a plain copy of the same bytes
// is the baseline. Figures in bytes of output per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/dds.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

constexpr Integer PictureBenchSide = 1024;

std::vector<Byte> PictureBenchBlocks(Integer ABlockSize)
{
  std::vector<Byte> Data(size_t(PictureBenchSide / 4) * (PictureBenchSide / 4) * ABlockSize);
  uint32_t Seed = 7;
  for (Byte& B : Data) {
    Seed = Seed * 1103515245u + 12345u;
    B = Byte(Seed >> 16);
  }
  return Data;
}

void BM_CopyBaseline(benchmark::State& AState)
{
  std::vector<Byte> From(size_t(PictureBenchSide) * PictureBenchSide * 4, 1), To(From.size());
  for (auto _ : AState) {
    std::memcpy(To.data(), From.data(), From.size());
    benchmark::DoNotOptimize(To.data());
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(To.size()));
}

template <void (*ADecode)(const Byte*, Byte*, Integer, Integer), Integer ABlockSize>
void BM_Decode(benchmark::State& AState)
{
  const std::vector<Byte> Blocks = PictureBenchBlocks(ABlockSize);
  std::vector<Byte> Out(size_t(PictureBenchSide) * PictureBenchSide * 4, 0xEE);
  ADecode(Blocks.data(), Out.data(), PictureBenchSide, PictureBenchSide);
  if (Out[0] == 0xEE && Out[1] == 0xEE)
    AState.SkipWithError("nothing decoded");
  for (auto _ : AState) {
    ADecode(Blocks.data(), Out.data(), PictureBenchSide, PictureBenchSide);
    benchmark::DoNotOptimize(Out.data());
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(Out.size()));
}

void BM_ReadBmpIntoBuffer(benchmark::State& AState)
{
  TBitmap Picture(PictureBenchSide, PictureBenchSide, pf24bit);
  TMemoryStream File;
  Picture.SaveToStream(&File);
  TQVRBitmap32 Buffer;
  for (auto _ : AState) {
    File.SetPosition(0);
    TBitmap Read;
    Read.LoadFromStream(&File);
    Buffer.Assign(&Read);
    benchmark::DoNotOptimize(Buffer.Data());
  }
  if (Buffer.Width() != PictureBenchSide)
    AState.SkipWithError("wrong size");
  AState.SetBytesProcessed(Int64(AState.iterations()) * Buffer.DataSize());
}

void BM_NormalMap(benchmark::State& AState)
{
  TQVRBitmap32 Source;
  Source.SetHeight(PictureBenchSide);
  Source.SetWidth(PictureBenchSide);
  for (Integer I = 0; I < Source.DataSize(); ++I)
    Source.Data()[I] = Byte(I * 31);
  TQVRBitmap32 Work;
  for (auto _ : AState) {
    AState.PauseTiming();
    Work.Assign(&Source);
    AState.ResumeTiming();
    Work.ConvertToNormalMap(true, true, 0.125f);
    benchmark::DoNotOptimize(Work.Data());
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Work.DataSize());
}

}  // namespace

BENCHMARK(BM_CopyBaseline);
BENCHMARK(BM_Decode<DecodeDXT1, 8>)->Name("BM_DecodeDXT1");
BENCHMARK(BM_Decode<DecodeDXT5, 16>)->Name("BM_DecodeDXT5");
BENCHMARK(BM_ReadBmpIntoBuffer);
BENCHMARK(BM_NormalMap);
