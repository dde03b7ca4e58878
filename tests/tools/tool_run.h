// tool_run.h - runs a developer tool of the build's bin folder as people run it, its output captured.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <png.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

struct TToolRun
{
  int Status = -1;                     // the exit status; -1 when a signal ended the tool
  int Signal = 0;                      // the signal that ended it, if one did
  std::string Out;
  std::string Err;
};

inline std::string ToolsReadFile(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// Runs a tool of the build's bin folder with its output captured in files of AFolder; AEnvironment
// ("NAME=value" each) comes on top of this program's environment.
inline TToolRun RunTool(const TTempFolder& AFolder, const std::string& ATool, const std::vector<std::string>& AArgs,
                        const std::vector<std::string>& AEnvironment = {})
{
  const std::filesystem::path Bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string Program = (Bin / ATool).string();
  const std::string OutName = (AFolder.Path() / ".out").string(), ErrName = (AFolder.Path() / ".err").string();
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : AArgs)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Environment;
  for (const std::string& E : AEnvironment)
    Environment.push_back(const_cast<char*>(E.c_str()));
  for (char** E = environ; *E; ++E) {
    const std::string_view Name(*E, std::string_view(*E).find('='));
    if (std::none_of(AEnvironment.begin(), AEnvironment.end(), [&](const std::string& A) { return A.starts_with(std::string(Name) + "="); }))
      Environment.push_back(*E);
  }
  Environment.push_back(nullptr);
  TToolRun Run;
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Environment.data()) == 0) {
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Run.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  }
  posix_spawn_file_actions_destroy(&Actions);
  Run.Out = ToolsReadFile(OutName);
  Run.Err = ToolsReadFile(ErrName);
  return Run;
}

// A TCP port nothing listens on at 127.0.0.1 now, from the system's free range.
inline unsigned short FreeLoopbackPort()
{
  const int S = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &A.sin_addr);
  socklen_t L = sizeof(A);
  ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A));
  ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L);
  ::close(S);
  return ntohs(A.sin_port);
}

// A PNG picture as RGBA bytes, top row first; empty when it cannot be read.
struct TToolsPicture
{
  png_uint_32 Width = 0, Height = 0;
  std::vector<png_byte> Pixels;
};

inline TToolsPicture ToolsReadPng(const std::filesystem::path& APath)
{
  TToolsPicture P;
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, APath.c_str()))
    return P;
  Image.format = PNG_FORMAT_RGBA;
  P.Pixels.resize(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, P.Pixels.data(), 0, nullptr))
    return {};
  P.Width = Image.width;
  P.Height = Image.height;
  return P;
}

inline void ToolsWrite(const std::filesystem::path& APath, const std::string& ABytes)
{
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << ABytes;
}

// The project tools read the project of the current folder (the sample's) and keep the profile in
// the documents folder: a home inside the temporary folder for the scope.
class TProjectToolScope
{
public:
  explicit TProjectToolScope(const TTempFolder& AT) : FBefore(std::filesystem::current_path())
  {
    const char* Home = std::getenv("HOME");
    FHome = Home ? Home : "";
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    FHadConfig = Config != nullptr;
    FConfig = Config ? Config : "";
    setenv("HOME", (AT.Path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (AT.Path() / "config").c_str(), 1);
    std::filesystem::current_path(TERVANE_SOURCE_DIR);
  }
  ~TProjectToolScope()
  {
    std::filesystem::current_path(FBefore);
    setenv("HOME", FHome.c_str(), 1);
    if (FHadConfig)
      setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

private:
  std::filesystem::path FBefore;
  std::string FHome, FConfig;
  bool FHadConfig = false;
};

} // namespace
