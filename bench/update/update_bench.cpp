// The updater's heavy work beside its baselines in the same run: 200 MB fetched from a local HTTP
// server by the download thread (with and without its SHA-256 check) and by bare libcurl, and a
// 200 MB archive unpacked by the zip reader and by raw zlib inflate of the same data.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <curl/curl.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "rtl/random.h"
#include "rtl/streams.h"
#include "test_support.h"
#include "update/download_thread.h"
#include "update/local_servers.h"
#include "update/signature.h"
#include "update/zip_file.h"
#include "update/zip_writer.h"

namespace {

constexpr size_t cBenchBytes = 200u << 20;

// Text-like bytes from a fixed seed: words of a small vocabulary, so that deflate finds matches.
const String& BenchData()
{
  static const String Data = [] {
    const char* Words[] = {"tervane ", "castle ", "army ", "tile ", "season ", "grove ", "river ", "tower ", "gate "};
    String S;
    S.reserve(cBenchBytes + 16);
    uint32_t X = 12345;
    while (S.size() < cBenchBytes) {
      X = X * 1664525u + 1013904223u;
      S += Words[(X >> 16) % 9];
      if ((X & 0xFF) == 7)
        S += char('0' + (X >> 8) % 10);
    }
    S.resize(cBenchBytes);
    return S;
  }();
  return Data;
}

TLocalHttpServer& BenchServer()
{
  static TLocalHttpServer* Server = [] {
    auto* S = new TLocalHttpServer;
    S->AddFile("big.bin", BenchData());
    return S;
  }();
  return *Server;
}

void BenchDownload(benchmark::State& AState, bool ACheck)
{
  TTempFolder Folder;
  const String Target = Folder.Str() + "/big.bin";
  const String Sha = ACheck ? Sha256Hex(BenchData()) : String();
  const String Url = BenchServer().Url("big.bin");
  for (auto _ : AState) {
    TFileStream Stream(Target, fmCreate);
    TDownloadThread Thread;
    Thread.Url = Url;
    Thread.Stream = &Stream;
    Thread.Settings.NoProxy = true;
    Thread.ExpectedSize = Int64(cBenchBytes);
    Thread.ExpectedSha256 = Sha;
    bool Done = false, Failed = false;
    Thread.OnFinish = [&](TDownloadThread*) { Done = true; };
    Thread.OnError = [&](TDownloadThread* T) { Failed = true; AState.SkipWithError(T->ErrorMessage().c_str()); };
    Thread.Start();
    while (!Done)
      if (!CheckSynchronize())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (Failed)
      break;
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(cBenchBytes));
}

void BM_DownloadThread(benchmark::State& AState) { BenchDownload(AState, true); }
void BM_DownloadThreadUnchecked(benchmark::State& AState) { BenchDownload(AState, false); }

size_t BenchCurlWrite(char* AData, size_t ASize, size_t ACount, void* AUser)
{
  return std::fwrite(AData, ASize, ACount, static_cast<FILE*>(AUser)) * ASize;
}

// The baseline: one GET into a file, nothing else.
void BM_BareCurl(benchmark::State& AState)
{
  TTempFolder Folder;
  const String Target = Folder.Str() + "/big.bin";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const String Url = BenchServer().Url("big.bin");
  for (auto _ : AState) {
    FILE* F = std::fopen(Target.c_str(), "wb");
    CURL* E = curl_easy_init();
    curl_easy_setopt(E, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(E, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, &BenchCurlWrite);
    curl_easy_setopt(E, CURLOPT_WRITEDATA, F);
    const CURLcode R = curl_easy_perform(E);
    curl_easy_cleanup(E);
    std::fclose(F);
    if (R != CURLE_OK) {
      AState.SkipWithError(curl_easy_strerror(R));
      break;
    }
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(cBenchBytes));
}

// Four entries of 50 MB each.
const std::vector<TZipWriterEntry>& BenchEntries()
{
  static const std::vector<TZipWriterEntry> Entries = [] {
    std::vector<TZipWriterEntry> E;
    for (size_t I = 0; I < 4; ++I)
      E.emplace_back("data/part" + std::to_string(I) + ".pak", BenchData().substr(I * (cBenchBytes / 4), cBenchBytes / 4));
    return E;
  }();
  return Entries;
}

const String& BenchArchive()
{
  static const String Archive = WriteZipArchive(BenchEntries());
  return Archive;
}

void BM_ZipUnpack(benchmark::State& AState)
{
  TZipFile Zip;
  Zip.LoadFromBytes(BenchArchive());
  for (auto _ : AState) {
    size_t Total = 0;
    for (Integer I = 0; I < Zip.GetCount(); ++I)
      Zip.Extract(I, [&Total](const Byte*, size_t ACount) { Total += ACount; });
    if (Total != cBenchBytes)
      AState.SkipWithError("wrong size");
    benchmark::DoNotOptimize(Total);
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(cBenchBytes));
}

// The baseline: each entry's raw deflate data inflated in one call into a buffer of its size.
void BM_RawInflate(benchmark::State& AState)
{
  std::vector<String> Streams;
  for (const TZipWriterEntry& E : BenchEntries())
    Streams.push_back(DeflateRaw(E.Data));
  String Out(cBenchBytes / 4, '\0');
  for (auto _ : AState) {
    size_t Total = 0;
    for (const String& S : Streams) {
      z_stream Z{};
      inflateInit2(&Z, -MAX_WBITS);
      Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.data()));
      Z.avail_in = uInt(S.size());
      Z.next_out = reinterpret_cast<Bytef*>(Out.data());
      Z.avail_out = uInt(Out.size());
      inflate(&Z, Z_FINISH);
      Total += Z.total_out;
      inflateEnd(&Z);
    }
    if (Total != cBenchBytes)
      AState.SkipWithError("wrong size");
    benchmark::DoNotOptimize(Out.data());
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(cBenchBytes));
}

}  // namespace

BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2));
BENCHMARK(BM_DownloadThreadUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2));
BENCHMARK(BM_DownloadThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(BenchMinTime(2));
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_ZipUnpack)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
