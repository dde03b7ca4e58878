/*
 * Starts child programs with posix_spawn and collects their exit status with waitpid. StartProcess
 * first turns the name into a native path, or into a bare name left for $PATH, and that outcome
 * picks the spawn call. Failures on the way fill the optional error text through one helper and
 * come back as -1. An ended child stays a zombie until WaitForProcess collects it, and its status
 * can be collected only once.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>

#include "rtl/strings.h"

extern char** environ;

namespace {

bool ProcessIsProgramFile(const String& APath)
{
  struct stat St;
  return stat(APath.c_str(), &St) == 0 && S_ISREG(St.st_mode) && access(APath.c_str(), X_OK) == 0;
}

bool ProcessEndsWithExe(const String& AName)
{
  // The length test keeps a name that is just ".exe" from being cut to nothing.
  return AName.size() > 4 && AnsiSameText(AName.substr(AName.size() - 4), ".exe");
}

bool ProcessFail(String* AError, const String& AMessage)
{
  if (AError)
    *AError = AMessage;
  return false;
}

// The native program file for AName, or false with AError set.
bool ProcessFindProgram(const String& AName, TPathAccess AAccess, String& APath, bool& ASearchPath,
                        String* AError)
{
  ASearchPath = false;
  std::vector<String> Names{AName};
  if (ProcessEndsWithExe(AName))
    Names.push_back(AName.substr(0, AName.size() - 4));
  const bool Bare = AName.find_first_of("\\/:") == String::npos;
  for (const String& N : Names) {
    String Native, Error;
    const String Asked = Bare ? ".\\" + N : N;
    if (!TryResolvePath(Asked, Native, AAccess, &Error))
      return ProcessFail(AError, Error);
    if (ProcessIsProgramFile(Native)) {
      APath = Native;
      return true;
    }
  }
  if (Bare && (AAccess == paAny || (AAccess == paDefault && DefaultPathAccess() == paAny))) {
    // "tool.exe" is searched for in $PATH as "tool", because the last candidate is the shortened
    // one.
    APath = Names.back();
    ASearchPath = true;
    return true;
  }
  return ProcessFail(AError, "Program \"" + AName + "\" not found");
}

} // namespace

TProcessId StartProcess(const String& AProgram, const std::vector<String>& AArguments, TPathAccess AAccess,
                        String* AError)
{
  if (AProgram.empty()) {
    ProcessFail(AError, "Empty program name");
    return -1;
  }
  String Path;
  bool SearchPath = false;
  if (!ProcessFindProgram(AProgram, AAccess, Path, SearchPath, AError))
    return -1;
  std::vector<char*> Argv;
  // Argv only borrows these strings, so Path and AArguments must stay unchanged until the spawn
  // returns.
  Argv.push_back(const_cast<char*>(Path.c_str()));
  for (const String& A : AArguments)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  // The child starts with no blocked signals and the usual handling of the ones a program may change.
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t Empty, Defaults;
  sigemptyset(&Empty);
  sigemptyset(&Defaults);
  for (int Signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&Defaults, Signal);
  posix_spawnattr_setsigmask(&Attr, &Empty);
  posix_spawnattr_setsigdefault(&Attr, &Defaults);
  // Without these flags the mask and the default set stored above would be ignored.
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t Pid = -1;
  const int R = SearchPath ? posix_spawnp(&Pid, Path.c_str(), nullptr, &Attr, Argv.data(), environ)
                           : posix_spawn(&Pid, Path.c_str(), nullptr, &Attr, Argv.data(), environ);
  posix_spawnattr_destroy(&Attr);
  if (R != 0) {
    // The spawn calls return the error number instead of setting errno, hence strerror(R).
    ProcessFail(AError, "Cannot start \"" + AProgram + "\": " + std::strerror(R));
    return -1;
  }
  return Pid;
}

int WaitForProcess(TProcessId AProcess)
{
  int Status = 0;
  pid_t R;
  // A signal handled in this process can interrupt the wait, which then starts again.
  do
    R = waitpid(AProcess, &Status, 0);
  while (R < 0 && errno == EINTR);
  if (R < 0)
    return -1;
  if (WIFEXITED(Status))
    return WEXITSTATUS(Status);
  // SIGKILL, number 9, gives 137.
  if (WIFSIGNALED(Status))
    return 128 + WTERMSIG(Status);
  return -1;
}
