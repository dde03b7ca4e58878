// test_support.h - small fixtures shared by the test programs.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TTempFolder
{
public:
  TTempFolder()
  {
    std::random_device R;
    FPath = std::filesystem::temp_directory_path() / ("tervane-test-" + std::to_string(R()) + std::to_string(R()));
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() { std::error_code E; std::filesystem::remove_all(FPath, E); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string Str() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};

// Runs a program found on $PATH with its arguments (AArguments[0] is its name), no shell taking
// part, and waits for it; true when it exited with 0.
inline bool RunProgram(std::vector<std::string> AArguments)
{
  std::vector<char*> Argv;
  for (std::string& A : AArguments)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (AArguments.empty() || posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
    return false;
  int Status = 0;
  waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
