// lan-tool as people run it: a host, a finder and a joiner on 127.0.0.x, our lobby server and a login,
// and the input it refuses. Servers run in the background, each for a few seconds at most.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "test_support.h"

// Runs the lan-tool program as child processes that talk to each other over loopback addresses,
// and checks their exit statuses and what they print. A TLanToolRun starts its child when
// constructed and sends the output to files, which can be read while the child is still running.
// That is how a test orders its steps: it waits for a server's ready line, starts the clients, and
// calls Wait on a run before relying on its complete output. The temporary folder is declared
// first in each test, so it outlives the runs that write into it.
extern char** environ;

namespace {

// Returns what has been written so far, and an empty string when the file cannot be opened, since
// the iterator is then at its end from the start.
std::string LanToolRead(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// One run of lan-tool with its output in files; Wait ends it after a time limit.
class TLanToolRun
{
public:
  TLanToolRun(const TTempFolder& AFolder, const std::vector<std::string>& AArgs)
  {
    // Counts over the whole test program, so runs that share a folder get files of their own:
    // run1.out, run2.out.
    static int Runs = 0;
    const std::string Name = "run" + std::to_string(++Runs);
    FOut = AFolder.Path() / (Name + ".out");
    FErr = AFolder.Path() / (Name + ".err");
    // Taken from the test program's own location, so lan-tool must lie beside it and the working
    // directory does not matter.
    const std::string Program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lan-tool").string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&Actions, 2, FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers borrow from Program and AArgs, which both live until the spawn call returns.
    // The cast is there because argv takes non-const pointers.
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& A : AArgs)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    // The pid is unspecified after a failed spawn. Set to 0, it makes Wait return -1 at once
    // instead of waiting for a stranger's process.
    if (posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0)
      FPid = 0;
    posix_spawn_file_actions_destroy(&Actions);
  }
  // A failed ASSERT leaves a test early, so this ends a server still running and reaps it. After
  // an earlier Wait it returns at once.
  ~TLanToolRun() { Wait(1000); }
  TLanToolRun(const TLanToolRun&) = delete;
  TLanToolRun& operator=(const TLanToolRun&) = delete;

  // The exit status; the run is ended when it takes longer than AMs.
  int Wait(int AMs = 10000)
  {
    // A reaped pid may be given to another process, so later calls answer from the stored status.
    if (FPid == 0)
      return FStatus;
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    int Status = 0;
    while (waitpid(FPid, &Status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > End) {
        kill(FPid, SIGKILL);
        // The killed child still has to be reaped, and this blocking call also fills in Status.
        waitpid(FPid, &Status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FPid = 0;
    // A child ended by a signal, including the kill above, gives -1, which no exit status from 0
    // to 255 can equal.
    FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return FStatus;
  }
  // Waits until the output holds AText (true) or AMs passed.
  bool WaitForOutput(const std::string& AText, int AMs = 5000)
  {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    // The file is read anew each round, and at least once even with AMs at 0. The child's exit is
    // not noticed here, so one that died early costs the full time.
    while (Out().find(AText) == std::string::npos) {
      if (std::chrono::steady_clock::now() > End)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::string Out() const { return LanToolRead(FOut); }
  std::string Err() const { return LanToolRead(FErr); }

private:
  std::filesystem::path FOut, FErr;
  pid_t FPid = 0;
  int FStatus = -1;
};

// A port nothing listens on now, TCP and UDP, from the system's free range.
std::string LanToolPort(int)
{
  for (int Attempt = 0; Attempt < 50; ++Attempt) {
    // Cleared on each attempt: port 0 asks the system for a free one, and getsockname then puts
    // the chosen number into Address for the UDP bind.
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof(Address);
    const int Tcp = socket(AF_INET, SOCK_STREAM, 0);
    const bool Bound = bind(Tcp, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
                       getsockname(Tcp, reinterpret_cast<sockaddr*>(&Address), &Length) == 0;
    close(Tcp);
    const int Udp = socket(AF_INET, SOCK_DGRAM, 0);
    const bool UdpFree = Bound && bind(Udp, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
    close(Udp);
    if (UdpFree)
      return std::to_string(ntohs(Address.sin_port));
  }
  // The tool refuses port 0, so a test that gets this fails visibly.
  return "0";
}

} // namespace

TEST(LanTool, HostsFindsAndJoinsOnLoopbackAddresses)
{
  TTempFolder T;
  const std::string Tcp = LanToolPort(0), Udp = LanToolPort(1);
  // Host and finder name each other's address for discovery and can share port numbers because
  // their addresses differ. The host's 5 seconds cover the clients' 1 + 1 + 2.
  TLanToolRun Host(T, {"host", "--name", "Skirmish", "--bind", "127.0.0.1", "--discovery", "127.0.0.2", "--tcp", Tcp, "--udp", Udp,
                       "--seconds", "5"});
  ASSERT_TRUE(Host.WaitForOutput("hosting \"Skirmish\" as 127.0.0.1")) << Host.Err();
  TLanToolRun Find(T, {"find", "--bind", "127.0.0.2", "--discovery", "127.0.0.1", "--tcp", Tcp, "--udp", Udp, "--seconds", "1"});
  EXPECT_EQ(Find.Wait(), 0) << Find.Err();
  EXPECT_NE(Find.Out().find("127.0.0.1\tSkirmish"), std::string::npos) << Find.Out();
  TLanToolRun Join(T, {"join", "127.0.0.1", "--bind", "127.0.0.3", "--tcp", Tcp, "--seconds", "1"});
  EXPECT_EQ(Join.Wait(), 0) << Join.Err();
  EXPECT_NE(Join.Out().find("node 127.0.0.1 joined"), std::string::npos) << Join.Out();
  std::ofstream(T.Path() / "wrong.txt") << "guessed\n";
  // The host was started without a password, so a join that brings one is expected to be refused.
  TLanToolRun Wrong(T, {"join", "127.0.0.1", "--bind", "127.0.0.4", "--tcp", Tcp, "--password-file", (T.Path() / "wrong.txt").string(),
                        "--seconds", "2"});
  EXPECT_EQ(Wrong.Wait(), 1);
  EXPECT_NE(Wrong.Err().find("the host refused the join"), std::string::npos) << Wrong.Err();
  EXPECT_EQ(Host.Wait(), 0);
  EXPECT_NE(Host.Out().find("node 127.0.0.3 joined"), std::string::npos) << Host.Out();
  EXPECT_NE(Host.Out().find("node 127.0.0.3 left"), std::string::npos) << Host.Out();
}

TEST(LanTool, LogsInAtOurLobbyServerAndKeepsThePasswordOutOfItsOutput)
{
  TTempFolder T;
  std::ofstream(T.Path() / "accounts.txt") << "alpha@example.org;alpha-secret;Alpha;NL\n";
  std::ofstream(T.Path() / "right.txt") << "alpha-secret\n";
  std::ofstream(T.Path() / "wrong.txt") << "guessed-secret\n";
  const std::string Port = LanToolPort(2);
  TLanToolRun Lobby(T, {"fake-lobby", "--port", Port, "--accounts", (T.Path() / "accounts.txt").string(), "--seconds", "3"});
  ASSERT_TRUE(Lobby.WaitForOutput("listening on 127.0.0.1:" + Port)) << Lobby.Err();
  TLanToolRun Right(T, {"lobby", "127.0.0.1", Port, "--email", "alpha@example.org", "--password-file", (T.Path() / "right.txt").string()});
  EXPECT_EQ(Right.Wait(), 0) << Right.Err();
  EXPECT_NE(Right.Out().find("logged in as 1001 (Alpha)"), std::string::npos) << Right.Out();
  TLanToolRun Wrong(T, {"lobby", "127.0.0.1", Port, "--email", "alpha@example.org", "--password-file", (T.Path() / "wrong.txt").string()});
  EXPECT_EQ(Wrong.Wait(), 1);
  EXPECT_NE(Wrong.Out().find("leShellAuthClientFailed"), std::string::npos) << Wrong.Out();
  // The server's output is complete only once it has ended, and the search below must see all of
  // it.
  Lobby.Wait();
  for (const std::string& Output : {Lobby.Out(), Right.Out(), Wrong.Out(), Right.Err(), Wrong.Err()}) {
    EXPECT_EQ(Output.find("alpha-secret"), std::string::npos) << Output;
    EXPECT_EQ(Output.find("guessed-secret"), std::string::npos) << Output;
  }
}

TEST(LanTool, RefusesAddressesBeyondLoopbackAndInputItCannotRead)
{
  TTempFolder T;
  // A record is a 4-byte length, a 2-byte kind, 8 address bytes and the data, low byte first. This
  // one promises 5 bytes and holds 3. The explicit 6 keeps the zero bytes, at which a plain
  // literal would end.
  std::ofstream(T.Path() / "cut.pk", std::ios::binary) << std::string("\x05\x00\x00\x00\xB0\x04", 6) << std::string(8, '\0') << "abc";
  // The first record takes 14 + 1 = 15 bytes, so the second starts at 15. Kinds B0 04 and 64 00
  // read as 1200 and 100.
  std::ofstream(T.Path() / "two.pk", std::ios::binary) << std::string("\x01\x00\x00\x00\xB0\x04", 6) << std::string(8, '\0') << "x"
                                                       << std::string("\x00\x00\x00\x00\x64\x00", 6) << std::string(8, '\0');
  // A value that does not parse is a malformed command line (2); an address refused here, a file
  // that does not read or a join no game takes is refused (1).
  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {{"host", "--bind", "10.0.0.1"}, 1, "only addresses in 127.0.0.0/8"},
    {{"find", "--discovery", "255.255.255.255"}, 1, "only addresses in 127.0.0.0/8"},
    {{"join", "example.org"}, 1, "host names only inside a network namespace of its own"},
    {{"lobby", "8.8.8.8", "4000", "--email", "a@b"}, 1, "only addresses in 127.0.0.0/8"},
    {{"lobby", "127.0.0.1", "4000"}, 1, "--email is needed"},
    {{"host", "--tcp", "0"}, 2, "a number from 1 to 65535"},
    {{"host", "--bind", "127.0.0.256"}, 2, "an IPv4 address like 127.0.0.2 is expected"},
    {{"host", "--colour", "red"}, 2, "unknown option --colour"},
    {{"dump", (T.Path() / "missing.pk").string()}, 1, "no such file"},
    {{"dump", (T.Path() / "cut.pk").string()}, 1, "offset 0 is cut short"},
    {{"fake-lobby", "--cert", "x.pem"}, 1, "--cert and --key go together"},
    {{"join", "127.0.0.1", "--bind", "127.0.0.3", "--tcp", LanToolPort(0), "--seconds", "2"}, 1,
     "127.0.0.1: the join failed: no game took it"},
  };
  for (const TCase& C : Cases) {
    // Reads two arguments, so each case needs at least two; the run with none stands apart at the
    // end.
    SCOPED_TRACE(C.Args[0] + " " + C.Args[1]);
    TLanToolRun Run(T, C.Args);
    EXPECT_EQ(Run.Wait(), C.Status);
    EXPECT_NE(Run.Err().find(C.Message), std::string::npos) << Run.Err();
  }
  TLanToolRun Dump(T, {"dump", (T.Path() / "two.pk").string()});
  EXPECT_EQ(Dump.Wait(), 0);
  EXPECT_NE(Dump.Out().find("#0 at 0: kind 1200, sender 0.0.0.0, target 0.0.0.0, 1 bytes\n  0000  78"), std::string::npos) << Dump.Out();
  EXPECT_NE(Dump.Out().find("#1 at 15: kind 100"), std::string::npos) << Dump.Out();
  TLanToolRun Usage(T, {});
  EXPECT_EQ(Usage.Wait(), 2);
}
