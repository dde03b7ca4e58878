// PAK archives: lookups in a 20,000-entry directory, and reading every entry of a 200 MB
// archive through CreateFileStream beside reading the same file straight through (the limit).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/pak.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// Owns a uniquely named temporary folder for the archives and makes it the program folder; the
// destructor removes it with everything in it.
struct TPakBenchFolder
{
  std::filesystem::path Path;
  TPakBenchFolder()
  {
    // The random suffix keeps runs started side by side out of each other's folder.
    Path = std::filesystem::temp_directory_path() / ("tervane-pak-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(Path);
    SetNativeProgramFolder(Path.string());
  }
  // The error_code overload reports a failed removal instead of throwing, since an exception
  // leaving a destructor would end the program.
  ~TPakBenchFolder() { std::error_code E; std::filesystem::remove_all(Path, E); }
};

// Built on the first call and destroyed at program exit, so the archives outlive every benchmark
// that reads them.
TPakBenchFolder& PakBenchFolder()
{
  static TPakBenchFolder Folder;
  return Folder;
}

// Spreads the entries over 97 groups: index 100 gives group3\object100.cfg. The index itself is
// part of the name, so no two entries share one.
String PakBenchName(int AIndex)
{
  return Format(".\\data\\objects\\group%d\\object%d.cfg", AIndex % 97, AIndex);
}

void BM_PakLookup(benchmark::State& AState)
{
  const String File = (PakBenchFolder().Path / "lookup.pak").string();
  std::vector<TQVRPakSource> Entries;
  for (int I = 0; I < 20000; ++I)
    Entries.push_back({PakBenchName(I), "x"});
  {
    // The inner block destroys the stream, and so closes the file, before OpenPak reads it.
    TFileStream Out(File, fmCreate);
    WritePakArchive(&Out, Entries);
  }
  TQVRPakCollection Paks;
  TQVRPak* Pak = Paks.OpenPak(NativeToEngineName(File));
  std::vector<String> Asked;
  std::mt19937 Random(7);
  // The names are formatted before the timing starts, from a fixed seed, so each run asks for the
  // same ones.
  for (int I = 0; I < 4096; ++I)
    Asked.push_back(PakBenchName(int(Random() % 20000)));
  if (Pak->IndexOfFile(Asked[0]) < 0)
    AState.SkipWithError("entry not found");
  size_t N = 0;
  // 4096 is a power of two, so the mask wraps N back to the first name: 4096 & 4095 is 0.
  for (auto _ : AState)
    benchmark::DoNotOptimize(Pak->IndexOfFile(Asked[N++ & 4095]));
  AState.SetItemsProcessed(int64_t(AState.iterations()));
}
BENCHMARK(BM_PakLookup);

constexpr int cBigEntries = 200;
constexpr int cBigEntrySize = 1 << 20;

const String& PakBenchBigArchive()
{
  // Written once, on the first call. Every entry holds the same 1 MiB of random bytes, 209,715,200
  // in all.
  static const String File = [] {
    const String Name = (PakBenchFolder().Path / "big.pak").string();
    std::vector<TQVRPakSource> Entries;
    std::mt19937 Random(9);
    String Data(cBigEntrySize, '\0');
    for (char& C : Data)
      C = char(Random());
    for (int I = 0; I < cBigEntries; ++I)
      Entries.push_back({Format(".\\data\\big\\entry%d.bin", I), Data});
    TFileStream Out(Name, fmCreate);
    WritePakArchive(&Out, Entries);
    return Name;
  }();
  return File;
}

void BM_FileStreamReadAll(benchmark::State& AState)
{
  const String& File = PakBenchBigArchive();
  std::vector<char> Buffer(cBigEntrySize);
  int64_t Total = 0;
  for (auto _ : AState) {
    TFileStream In(File, fmOpenRead | fmShareDenyWrite);
    Integer Got;
    // Read returns the bytes it got, and 0 at the end of the file ends the pass. Opening the
    // stream is timed too.
    while ((Got = In.Read(Buffer.data(), Integer(Buffer.size()))) > 0)
      Total += Got;
  }
  AState.SetBytesProcessed(Total);
}
BENCHMARK(BM_FileStreamReadAll)->Unit(benchmark::kMillisecond);

void BM_PakReadAllEntries(benchmark::State& AState)
{
  const String& File = PakBenchBigArchive();
  // Created without an owner, so it is deleted by hand once the loop is done.
  auto* IO = new TQVRApplicationFileIO(nullptr);
  IO->AddPakFiles({NativeToEngineName(File)});
  std::vector<char> Buffer(cBigEntrySize);
  int64_t Total = 0;
  for (auto _ : AState) {
    for (int I = 0; I < cBigEntries; ++I) {
      std::unique_ptr<TStream> S = CreateFileStream(Format(".\\data\\big\\entry%d.bin", I));
      if (!S) {
        AState.SkipWithError("entry missing");
        break;
      }
      Integer Got;
      while ((Got = S->Read(Buffer.data(), Integer(Buffer.size()))) > 0)
        Total += Got;
    }
  }
  delete IO;
  AState.SetBytesProcessed(Total);
}
BENCHMARK(BM_PakReadAllEntries)->Unit(benchmark::kMillisecond);

} // namespace
