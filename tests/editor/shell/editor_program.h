// editor_program.h - runs the build's editor (or another program of its bin folder) as a person's
// shell would, with an empty home of its own and its own runtime folder for the single-instance
// lock, so runs beside each other and beside a running game never meet; standard output and error
// are kept.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

inline void WriteTestFile(const std::string& APath, const std::string& AText)
{
  std::ofstream(APath, std::ios::binary) << AText;
}

// ACount bytes of a generator seeded with ASeed: a file no reader takes, the same in every run.
inline void WriteBytes(const std::string& APath, size_t ACount, unsigned ASeed)
{
  std::mt19937 Random(ASeed);
  std::string Bytes(ACount, '\0');
  for (char& C : Bytes)
    C = char(Random() & 0xff);
  WriteTestFile(APath, Bytes);
}

struct TEditorRun
{
  int Status = -1;
  std::string Out, Err;
};

class TEditorProgram
{
public:
  TEditorProgram()
  {
    std::filesystem::create_directories(Home() / "Documents");
    std::filesystem::create_directories(Runtime());
  }

  std::filesystem::path Home() const { return FTemp.Path() / "home"; }
  std::filesystem::path Runtime() const { return FTemp.Path() / "run"; }
  const std::filesystem::path& Temp() const { return FTemp.Path(); }
  static std::filesystem::path Bin() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

  // AProgram in the bin folder with AArgs; AEnv adds or replaces variables ("NAME=value").
  // ACwd: the folder it starts in (empty: the run's temporary folder).
  TEditorRun Run(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv = {},
                 const std::string& AProgram = "editor", const std::filesystem::path& ACwd = {}) const
  {
    const std::string Program = (Bin() / AProgram).string();
    std::vector<std::string> Env;
    const auto Replaced = [&](const std::string& AVar) {
      const std::string Name = AVar.substr(0, AVar.find('=') + 1);
      for (const std::string& E : AEnv)
        if (E.rfind(Name, 0) == 0)
          return true;
      return Name == "HOME=" || Name.rfind("XDG_", 0) == 0;
    };
    for (char** E = environ; *E; ++E)
      if (!Replaced(*E))
        Env.push_back(*E);
    Env.push_back("HOME=" + Home().string());
    Env.push_back("XDG_CONFIG_HOME=" + (Home() / ".config").string());
    Env.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
    Env.push_back("ALSOFT_DRIVERS=null");
    for (const std::string& E : AEnv)
      Env.push_back(E);
    std::vector<char*> Envp;
    for (std::string& V : Env)
      Envp.push_back(V.data());
    Envp.push_back(nullptr);
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& A : AArgs)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const std::string OutPath = (FTemp.Path() / "out").string(), ErrPath = (FTemp.Path() / "err").string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    // The test's own folder unless another is named: this process's may be gone.
    const std::string Cwd = (ACwd.empty() ? FTemp.Path() : ACwd).string();
    posix_spawn_file_actions_addchdir_np(&Actions, Cwd.c_str());
    posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    TEditorRun Run;
    pid_t Pid = -1;
    if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) == 0) {
      int Status = 0;
      if (waitpid(Pid, &Status, 0) == Pid)
        Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    posix_spawn_file_actions_destroy(&Actions);
    Run.Out = Read(OutPath);
    Run.Err = Read(ErrPath);
    return Run;
  }

  static std::string Read(const std::filesystem::path& APath)
  {
    std::ifstream F(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }

private:
  TTempFolder FTemp;
};

// A folder inside the program folder (the bin folder) for the files a run opens and saves, named
// AName and the test's process; gone afterwards.
class TEditorBinFolder
{
public:
  explicit TEditorBinFolder(const std::string& AName)
      : FPath(TEditorProgram::Bin() / (AName + "-" + std::to_string(getpid())))
  {
    std::filesystem::create_directories(FPath);
  }
  ~TEditorBinFolder()
  {
    std::error_code E;
    std::filesystem::remove_all(FPath, E);
  }
  TEditorBinFolder(const TEditorBinFolder&) = delete;
  TEditorBinFolder& operator=(const TEditorBinFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};
