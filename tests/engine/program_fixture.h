// program_fixture.h - the game and the updater started as a new user starts them: separate processes
// with an empty home folder of their own, from a program folder laid out as scripts/run leaves one,
// played from an input script; PNG pictures read back for what they show.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "own_x_server.h"
#include "shell_fixture.h"

extern char** environ;


namespace fs = std::filesystem;

inline fs::path ProgramTestBin()
{
  return fs::read_symlink("/proc/self/exe").parent_path();
}

struct TProgramRun
{
  int Status = -1;                             // the exit status; -1 when killed by a signal
  int Signal = 0;
  std::string Out, Err;
};

// How a program is started: its folder, its arguments and what the environment gives it.
struct TProgramStart
{
  fs::path Program;
  std::vector<std::string> Args;
  bool Display = false;                        // keep DISPLAY (the test's X server); else none
  std::string VideoDriver = "offscreen";       // SDL_VIDEODRIVER without a display; empty: not set
  std::vector<std::string> Env;                // added after the rest
};

// The game as scripts/run leaves it, in a folder of its own: the build's engine (a hard link, or a
// copy on another file system), the sample data folders as links and a maps folder holding the
// start map.
class TGameInstall
{
public:
  TGameInstall()
  {
    const fs::path Source(TERVANE_SOURCE_DIR);
    fs::create_directories(Folder() / "data" / "maps");
    for (const fs::directory_entry& E : fs::directory_iterator(Source / "data"))
      if (E.path().filename() != "maps")
        fs::create_symlink(E.path(), Folder() / "data" / E.path().filename());
    std::error_code Error;
    fs::create_hard_link(ProgramTestBin() / "engine", Folder() / "engine", Error);
    if (Error)
      fs::copy_file(ProgramTestBin() / "engine", Folder() / "engine");
    // map-tool takes the current folder as the program folder; scripts/run runs it the same way.
    const std::string Tool = (ProgramTestBin() / "map-tool").string(), Map = (Folder() / "data/maps/start.map").string();
    const std::string Here = Folder().string(), Log = (FTemp.Path() / "map-tool.log").string();
    std::vector<char*> Argv{const_cast<char*>(Tool.c_str()), const_cast<char*>("sample"), const_cast<char*>(Map.c_str()),
                            nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addchdir_np(&Actions, Here.c_str());
    posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Pid = -1;
    int Status = -1;
    if (posix_spawn(&Pid, Tool.c_str(), &Actions, nullptr, Argv.data(), environ) == 0)
      waitpid(Pid, &Status, 0);
    posix_spawn_file_actions_destroy(&Actions);
    FMapMade = Status == 0 && fs::exists(Map);
  }
  fs::path Folder() const { return FTemp.Path() / "game"; }
  bool MapMade() const { return FMapMade; }

private:
  TTempFolder FTemp;
  bool FMapMade = false;
};

// A person's machine: an empty home folder and a runtime folder of its own.
class TNewUser
{
public:
  TNewUser() { fs::create_directories(Runtime()); fs::create_directories(Home()); }
  fs::path Home() const { return FTemp.Path() / "home"; }
  fs::path Runtime() const { return FTemp.Path() / "run"; }
  // The per-user folder of the game.
  fs::path Save() const { return Home() / "Documents" / "Tervane Dolvek"; }
  const fs::path& Temp() const { return FTemp.Path(); }

  pid_t Start(const TProgramStart& AStart, const std::string& AName) const
  {
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E) {
      const std::string V = *E;
      bool Keep = true;
      for (const char* Drop : {"HOME=", "XDG_", "SDL_VIDEODRIVER=", "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "DISPLAY=",
                               "TERVANE_"})
        Keep = Keep && (V.rfind(Drop, 0) != 0 || (AStart.Display && V.rfind("DISPLAY=", 0) == 0));
      if (Keep)
        Env.push_back(V);
    }
    Env.push_back("HOME=" + Home().string());
    Env.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
    Env.push_back("ALSOFT_DRIVERS=null");
    if (!AStart.Display && !AStart.VideoDriver.empty()) {
      Env.push_back("SDL_VIDEODRIVER=" + AStart.VideoDriver);
      Env.push_back("EGL_PLATFORM=surfaceless");
    }
    Env.insert(Env.end(), AStart.Env.begin(), AStart.Env.end());
    std::vector<char*> Envp;
    for (std::string& V : Env)
      Envp.push_back(V.data());
    Envp.push_back(nullptr);
    const std::string Program = AStart.Program.string();
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& A : AStart.Args)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const std::string Out = (Temp() / (AName + ".out")).string(), Err = (Temp() / (AName + ".err")).string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid = -1;
    if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) != 0)
      Pid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    return Pid;
  }

  TProgramRun Wait(pid_t APid, const std::string& AName) const
  {
    TProgramRun Run;
    int Status = 0;
    if (APid > 0 && waitpid(APid, &Status, 0) == APid) {
      Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
      Run.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
    }
    Run.Out = TShellFolder::Read(Temp() / (AName + ".out"));
    Run.Err = TShellFolder::Read(Temp() / (AName + ".err"));
    return Run;
  }

  TProgramRun Run(const TProgramStart& AStart) const { return Wait(Start(AStart, "run"), "run"); }

private:
  TTempFolder FTemp;
};

// The game of AGame played by AUser from an input script (AScript after its "fps 10" line) for
// AFrames frames; the exit status is checked, the program's log returned (and kept as ANAME.log).
inline std::string ProgramTestPlay(const TGameInstall& AGame, const TNewUser& AUser, const std::string& AScript, int AFrames,
                                   const std::string& AName)
{
  const fs::path Script = AUser.Temp() / (AName + ".txt");
  std::ofstream(Script) << "fps 10\n" << AScript;
  TProgramStart Start;
  Start.Program = AGame.Folder() / "engine";
  Start.Args = {"--first-run-defaults", "--windowed", "--frames", std::to_string(AFrames)};
  Start.Env = {"TERVANE_INPUT_SCRIPT=" + Script.string()};
  const TProgramRun Run = AUser.Run(Start);
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  const std::string Log = TShellFolder::Read(AUser.Save() / "engine.log");
  std::ofstream(AUser.Temp() / (AName + ".log")) << Log;
  return Log;
}

// Waits up to ASeconds for AReady, asking every 200 ms; true when it answered yes.
inline bool ProgramTestWaitFor(const std::function<bool()>& AReady, int ASeconds)
{
  for (int I = 0; I < ASeconds * 5; ++I) {
    if (AReady())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return AReady();
}

// Waits up to ASeconds for a program AUser started to end; one still running then is killed (its
// run has Signal 9).
inline TProgramRun ProgramTestWaitAtMost(const TNewUser& AUser, pid_t APid, const std::string& AName, int ASeconds)
{
  const bool Ended = ProgramTestWaitFor([APid] {
    siginfo_t Info{};
    return waitid(P_PID, id_t(APid), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == APid;
  }, ASeconds);
  if (!Ended)
    kill(APid, SIGKILL);
  return AUser.Wait(APid, AName);
}

// A "report" line of the input script in the log: the frame, the game time since the map came, and
// each side's standing soldiers and buildings.
struct TProgramReport
{
  int Frame = -1;
  double Clock = -1;
  int Kingdom = -1, Wilds = -1;
};

inline std::vector<TProgramReport> ProgramTestReports(const std::string& ALog)
{
  std::vector<TProgramReport> Reports;
  const auto Number = [](const std::string& ALine, const std::string& AAfter) {
    const size_t At = ALine.find(AAfter);
    return At == std::string::npos ? -1.0 : std::atof(ALine.c_str() + At + AAfter.size());
  };
  size_t Start = 0;
  while (Start < ALog.size()) {
    const size_t End = std::min(ALog.find('\n', Start), ALog.size());
    const std::string Line = ALog.substr(Start, End - Start);
    Start = End + 1;
    if (Line.find("report frame ") == std::string::npos)
      continue;
    Reports.push_back({int(Number(Line, "report frame ")), Number(Line, "; clock "), int(Number(Line, "; Kingdom ")),
                       int(Number(Line, "; Wilds "))});
  }
  return Reports;
}

struct TRgb
{
  int R = 0, G = 0, B = 0;
  int A = 255;
};

inline bool ProgramTestReadPng(const std::string& APath, unsigned& AWidth, unsigned& AHeight, std::vector<TRgb>& APixels)
{
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, APath.c_str()))
    return false;
  Image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> Bytes(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, Bytes.data(), 0, nullptr))
    return false;
  AWidth = Image.width;
  AHeight = Image.height;
  APixels.clear();
  for (size_t I = 0; I + 3 < Bytes.size(); I += 4)
    APixels.push_back({Bytes[I], Bytes[I + 1], Bytes[I + 2], Bytes[I + 3]});
  return true;
}
