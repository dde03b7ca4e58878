// own_x_server.h - an X server of the test's own, for tests whose input or server settings must
// reach only the programs they start there.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// An X server of the test's own (Xvfb picks a free display and names it once it takes
// connections): the input a test gives through it reaches only the programs it starts there.
class TOwnXServer
{
public:
  explicit TOwnXServer(int AWidth = 1280, int AHeight = 1024)
  {
    int Pipe[2];
    if (pipe(Pipe) != 0)
      return;
    const std::string Screen = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "x24";
    std::vector<std::string> Args{"Xvfb", "-displayfd", "3", "-screen", "0", Screen, "-nolisten", "tcp"};
    std::vector<char*> Argv = NullEnded(Args);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 3);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, Argv.data(), environ) != 0)
      FPid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    std::string Number;
    pollfd Wait{Pipe[0], POLLIN, 0};
    char C = 0;
    while (FPid > 0 && poll(&Wait, 1, 30000) > 0 && read(Pipe[0], &C, 1) == 1 && C != '\n')
      Number += C;
    close(Pipe[0]);
    if (!Number.empty())
      FDisplay = ":" + Number;
  }
  ~TOwnXServer()
  {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  TOwnXServer(const TOwnXServer&) = delete;
  TOwnXServer& operator=(const TOwnXServer&) = delete;

  // ":N"; empty when the server did not start.
  const std::string& Display() const { return FDisplay; }

  // Runs xdotool (the X test extension's input, as a person's mouse and keys) on this server and
  // returns its standard output; AStatus gets its exit status (-1 when it could not run).
  std::string Tool(const std::vector<std::string>& AArgs, int* AStatus = nullptr) const
  {
    int Pipe[2];
    std::string Out;
    int Status = -1;
    if (pipe(Pipe) == 0) {
      const pid_t Pid = StartTool(AArgs, Pipe[1]);
      close(Pipe[1]);
      char Buffer[256];
      for (ssize_t N; Pid > 0 && (N = read(Pipe[0], Buffer, sizeof(Buffer))) > 0;)
        Out.append(Buffer, size_t(N));
      close(Pipe[0]);
      int Raw = 0;
      if (Pid > 0 && waitpid(Pid, &Raw, 0) == Pid && WIFEXITED(Raw))
        Status = WEXITSTATUS(Raw);
    }
    if (AStatus)
      *AStatus = Status;
    return Out;
  }
  // Starts xdotool on this server and returns at once: its process id (-1 when it could not start),
  // its standard output going to AOutput (-1: nowhere). The server lets go of the keys and buttons
  // it holds down once it ends.
  pid_t StartTool(const std::vector<std::string>& AArgs, int AOutput = -1) const
  {
    std::vector<std::string> Args{"xdotool"};
    Args.insert(Args.end(), AArgs.begin(), AArgs.end());
    std::vector<char*> Argv = NullEnded(Args);
    std::vector<std::string> Env{"DISPLAY=" + FDisplay};
    for (char** E = environ; *E; ++E)
      if (std::string(*E).rfind("DISPLAY=", 0) != 0)
        Env.push_back(*E);
    std::vector<char*> Envp = NullEnded(Env);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (AOutput >= 0)
      posix_spawn_file_actions_adddup2(&Actions, AOutput, 1);
    else
      posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t Pid = -1;
    if (posix_spawnp(&Pid, "xdotool", &Actions, nullptr, Argv.data(), Envp.data()) != 0)
      Pid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    return Pid;
  }
  // A left click at a screen point: the pointer goes there first, as a hand moves the mouse.
  void Click(int AX, int AY) const
  {
    Tool({"mousemove", std::to_string(AX), std::to_string(AY)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Tool({"click", "1"});
  }
  // The first window whose name matches the pattern, waited for up to ASeconds; empty when none came.
  std::string WaitForWindow(const std::string& APattern, int ASeconds) const
  {
    for (int I = 0; I < ASeconds * 5; ++I) {
      const std::string Out = Tool({"search", "--name", APattern});
      if (!Out.empty())
        return Out.substr(0, Out.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::string();
  }

private:
  // The texts as a null-ended array for posix_spawn; AItems must outlive it.
  static std::vector<char*> NullEnded(std::vector<std::string>& AItems)
  {
    std::vector<char*> Result;
    for (std::string& A : AItems)
      Result.push_back(A.data());
    Result.push_back(nullptr);
    return Result;
  }
  pid_t FPid = -1;
  std::string FDisplay;
};

// $DISPLAY set for the scope, as it was after.
class TDisplayScope
{
public:
  explicit TDisplayScope(const std::string& ADisplay)
  {
    if (const char* Was = std::getenv("DISPLAY"))
      FWas = Was;
    setenv("DISPLAY", ADisplay.c_str(), 1);
  }
  ~TDisplayScope()
  {
    if (FWas)
      setenv("DISPLAY", FWas->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  TDisplayScope(const TDisplayScope&) = delete;
  TDisplayScope& operator=(const TDisplayScope&) = delete;

private:
  std::optional<std::string> FWas;
};

// A key held down on a server of the test's own for the scope, as a finger holds it: an xdotool
// presses it and stays; at the scope's end that xdotool ends and another lets the key go (the end
// of the first does not release it for every client).
class TOwnXKeyHold
{
public:
  TOwnXKeyHold(const TOwnXServer& AServer, const std::string& AKey)
      : FServer(AServer), FKey(AKey), FPid(AServer.StartTool({"keydown", AKey, "sleep", "600"}))
  {
    // Time for it to connect and press, many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ~TOwnXKeyHold()
  {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
    FServer.Tool({"keyup", FKey});
  }
  TOwnXKeyHold(const TOwnXKeyHold&) = delete;
  TOwnXKeyHold& operator=(const TOwnXKeyHold&) = delete;

private:
  const TOwnXServer& FServer;
  std::string FKey;
  pid_t FPid;
};
