// The project root on the sample project, stage by stage: building the object graph, reading the
// project file (which reads the resource configuration, every library it names and the user
// profile), the resource configuration alone and the profile alone; beside them, reading the bytes
// of the same files raw, which is what the disk costs before any parsing and wiring.
// The program folder is the source tree's; profiles go to a temporary documents folder. Times are
// wall times: the sound output's device starts a thread, which the CPU time does not show.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/environment/sound_manager.h"
#include "game/gui/mini_map.h"
#include "game/lan/record_manager.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "game/render/render.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/streams.h"

namespace {

struct TBenchFolder
{
  TBenchFolder()
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SetProgramKind(pkEditor);
    SetNativeProgramFolder(TERVANE_SOURCE_DIR);
    Documents = std::filesystem::temp_directory_path() / ("tervane-project-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Documents);
    SetNativePersonalFolder(Documents.string());
    ResetGameSaveFolder();
  }
  ~TBenchFolder() { std::filesystem::remove_all(Documents); }
  std::filesystem::path Documents;
  TManualEventLoop Loop;
};

TBenchFolder& BenchFolder()
{
  static TBenchFolder Folder;
  return Folder;
}

TXProject& BenchProject()
{
  BenchFolder();
  static std::unique_ptr<TXProject> Project(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
  return *Project;
}

// The files the load reads: the project file, the resource configuration, every library found, the
// settings descriptor and the profile.
std::vector<String> BenchFiles()
{
  TXProject& P = BenchProject();
  std::vector<String> Files{cProjectFileName, P.Resource()->SourceFileName(), cConfigDescriptorFileName,
                            P.UserProfile()->GetProfileFileName()};
  for (const TXResourceLoad& L : P.Resource()->LoadReport())
    if (L.State == rlsLoaded)
      Files.push_back(L.FileName);
  return Files;
}

void BM_ReadFilesRaw(benchmark::State& AState)
{
  const std::vector<String> Files = BenchFiles();
  Int64 Bytes = 0;
  for (auto _ : AState) {
    for (const String& Name : Files) {
      std::unique_ptr<TStream> S = CreateFileStream(Name, fmOpenRead | fmShareDenyWrite, true);
      if (!S) {
        AState.SkipWithError(("cannot read " + Name).c_str());
        return;
      }
      Bytes += S->Size();
      benchmark::DoNotOptimize(S.get());
    }
  }
  AState.SetBytesProcessed(Bytes);
  AState.counters["files"] = double(Files.size());
}
BENCHMARK(BM_ReadFilesRaw)->Unit(benchmark::kMicrosecond);

void BM_Construct(benchmark::State& AState)
{
  BenchFolder();
  for (auto _ : AState) {
    TXProject Project(nullptr);
    benchmark::DoNotOptimize(&Project);
  }
}
BENCHMARK(BM_Construct)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two owned objects whose making costs most: the sound output opens its device (and its mixer
// thread), the record manager its sockets and its sender.
void BM_ConstructSoundManager(benchmark::State& AState)
{
  BenchFolder();
  for (auto _ : AState) {
    TXSoundManager Manager;
    benchmark::DoNotOptimize(&Manager);
  }
}
BENCHMARK(BM_ConstructSoundManager)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ConstructRecordManager(benchmark::State& AState)
{
  BenchFolder();
  for (auto _ : AState) {
    TXRecordManager Manager(nullptr);
    benchmark::DoNotOptimize(&Manager);
  }
}
BENCHMARK(BM_ConstructRecordManager)->Unit(benchmark::kMicrosecond);

void BM_LoadProjectFile(benchmark::State& AState)
{
  TXProject& P = BenchProject();
  for (auto _ : AState)
    P.LoadProjectFromFile(cProjectFileName);
  if (P.Resource()->LoadReport().empty())
    AState.SkipWithError("the sample project named no library");
}
BENCHMARK(BM_LoadProjectFile)->Unit(benchmark::kMicrosecond);

void BM_LoadResourceConfiguration(benchmark::State& AState)
{
  TXProject& P = BenchProject();
  const String Name = P.Resource()->SourceFileName();
  for (auto _ : AState)
    if (!P.Resource()->LoadFromFile(Name)) {
      AState.SkipWithError("the resource configuration does not read");
      return;
    }
}
BENCHMARK(BM_LoadResourceConfiguration)->Unit(benchmark::kMicrosecond);

void BM_LoadProfile(benchmark::State& AState)
{
  TXProject& P = BenchProject();
  for (auto _ : AState)
    P.UserProfile()->LoadProfile(cDefaultProfileName);
}
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMicrosecond);

void BM_CreateForView(benchmark::State& AState)
{
  BenchFolder();
  for (auto _ : AState) {
    std::unique_ptr<TXProject> Project(TXProject::CreateForView(nullptr, cProjectFileName, vmMemory));
    benchmark::DoNotOptimize(Project.get());
  }
}
BENCHMARK(BM_CreateForView)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- map files: a 256 x 256 map saved and loaded, beside writing and reading as many bytes raw ----

// A 256 x 256 map with its blocks, saved once into memory.
const TMemoryStream& BenchMap()
{
  static TMemoryStream Map;
  if (Map.Size() == 0) {
    TXProject& Project = BenchProject();
    Project.NewMap(256, 256, 0);
    Project.SaveMapToStream(&Map);
  }
  return Map;
}

void BM_MapSave256(benchmark::State& AState)
{
  TXProject& Project = BenchProject();
  const Int64 Bytes = BenchMap().Size();
  for (auto _ : AState) {
    TMemoryStream Out;
    Project.SaveMapToStream(&Out);
    benchmark::DoNotOptimize(Out.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * Bytes);
}
BENCHMARK(BM_MapSave256)->Unit(benchmark::kMillisecond);

void BM_MapWriteRaw(benchmark::State& AState)
{
  const TMemoryStream& Map = BenchMap();
  for (auto _ : AState) {
    TMemoryStream Out;
    Out.WriteBuffer(Map.Memory(), Map.Size());
    benchmark::DoNotOptimize(Out.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * Map.Size());
}
BENCHMARK(BM_MapWriteRaw)->Unit(benchmark::kMillisecond);

// The load from memory, as the file load reads the whole file into memory first. It includes the
// copy of the previous world that a failed load puts back. With APicture also the mini-map's
// picture of the loaded map, which the load only asks for: the whole map drawn from above, every
// sector built.
void MapBenchLoad(benchmark::State& AState, bool APicture)
{
  TXProject& Project = BenchProject();
  const TMemoryStream& Map = BenchMap();
  for (auto _ : AState) {
    TMemoryStream In;
    In.WriteBuffer(Map.Memory(), Map.Size());
    In.SetPosition(0);
    if (!Project.LoadMapFromStream(&In, String(), false))
      AState.SkipWithError("the map does not load");
    if (APicture)
      benchmark::DoNotOptimize(Project.RenderTree()->MiniMap()->Picture().Empty());
  }
  AState.SetBytesProcessed(AState.iterations() * Map.Size());
}

void BM_MapLoad256(benchmark::State& AState) { MapBenchLoad(AState, false); }
BENCHMARK(BM_MapLoad256)->Unit(benchmark::kMillisecond);

void BM_MapLoad256WithPicture(benchmark::State& AState) { MapBenchLoad(AState, true); }
BENCHMARK(BM_MapLoad256WithPicture)->Unit(benchmark::kMillisecond);

void BM_MapReadRaw(benchmark::State& AState)
{
  const TMemoryStream& Map = BenchMap();
  std::vector<char> Buffer(size_t(Map.Size()));
  for (auto _ : AState) {
    TMemoryStream In;
    In.WriteBuffer(Map.Memory(), Map.Size());
    In.SetPosition(0);
    In.ReadBuffer(Buffer.data(), Map.Size());
    benchmark::DoNotOptimize(Buffer.data());
  }
  AState.SetBytesProcessed(AState.iterations() * Map.Size());
}
BENCHMARK(BM_MapReadRaw)->Unit(benchmark::kMillisecond);

} // namespace
