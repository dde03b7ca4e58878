// Resolving engine names against a folder of 2000 entries: exact names, names in other case (served by
// the folder index), and a plain stat of the native path as the baseline.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"

namespace {

// Times path lookups against one throwaway folder tree that the cases share through Tree().
// Building the tree also makes it the engine's program folder, so a case that resolves names calls
// Tree() before its first TryResolvePath. The exact-name and other-case cases compare one result
// with the native path before timing, so a wrong answer is reported as an error and not as a
// speed.
class TBenchTree
{
public:
  TBenchTree()
  {
    // The process id in the name keeps two runs at the same time from filling or deleting each
    // other's folder.
    FRoot = std::filesystem::temp_directory_path() / ("tervane-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(FRoot / "data" / "Textures");
    for (int I = 0; I < 2000; ++I)
      std::ofstream(FRoot / "data" / "Textures" / ("Texture" + std::to_string(I) + ".dds")) << "x";
    SetNativeProgramFolder(FRoot.string());
    // Old folder times: the index is trusted, as it is for installed data.
    timespec Old[2] = {{1000000000, 0}, {1000000000, 0}};
    // This has to follow the file loop: creating an entry renews the folder's modification time
    // and would undo the old date.
    utimensat(AT_FDCWD, (FRoot / "data" / "Textures").c_str(), Old, 0);
  }
  // The error_code form reports a failed removal without throwing, which matters in a destructor.
  ~TBenchTree() { std::error_code E; std::filesystem::remove_all(FRoot, E); }
  std::string Native(const std::string& ARelative) const { return (FRoot / ARelative).string(); }

private:
  std::filesystem::path FRoot;
};

const TBenchTree& Tree()
{
  // Built on the first call and destroyed at program exit, which removes the folder.
  static TBenchTree T;
  return T;
}

void BM_PlainStat(benchmark::State& State)
{
  const std::string Path = Tree().Native("data/Textures/Texture1234.dds");
  struct stat St;
  for (auto _ : State)
    benchmark::DoNotOptimize(stat(Path.c_str(), &St));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_PlainStat);

void BM_ResolveExactName(benchmark::State& State)
{
  Tree();
  String Native;
  if (!TryResolvePath(".\\data\\Textures\\Texture1234.dds", Native) || Native != Tree().Native("data/Textures/Texture1234.dds")) {
    State.SkipWithError("wrong resolution");
    return;
  }
  for (auto _ : State)
    benchmark::DoNotOptimize(TryResolvePath(".\\data\\Textures\\Texture1234.dds", Native));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ResolveExactName);

void BM_ResolveNameInOtherCase(benchmark::State& State)
{
  Tree();
  String Native;
  if (!TryResolvePath(".\\DATA\\textures\\TEXTURE1234.DDS", Native) || Native != Tree().Native("data/Textures/Texture1234.dds")) {
    State.SkipWithError("wrong resolution");
    return;
  }
  for (auto _ : State)
    benchmark::DoNotOptimize(TryResolvePath(".\\DATA\\textures\\TEXTURE1234.DDS", Native));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ResolveNameInOtherCase);

void BM_ResolveMissingName(benchmark::State& State)
{
  Tree();
  String Native;
  // Both the lower-case folder and the file name differ from what is on disk.
  for (auto _ : State)
    benchmark::DoNotOptimize(TryResolvePath(".\\data\\textures\\absent.dds", Native));
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ResolveMissingName);

} // namespace
