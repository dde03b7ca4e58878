// Real broadcast discovery and a session between two network namespaces joined by a veth pair.
// The namespaces are made here (which needs root) and removed afterwards; nothing leaves them.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lan_node_fixture.h"
#include "platform/local_host.h"

// Hosts a game in one network namespace and finds and joins it from another, so discovery has to
// cross a real link. The constructor of the pair builds namespaces and link by running ip commands
// in child processes, and its destructor deletes them. Nodes are created with the thread switched
// into their namespace; afterwards they are polled from the original one, since a socket stays in
// the namespace where it was made. Where the setup is not possible, the test is skipped.
extern char** environ;

namespace {

// Runs "ip" with the arguments; true when it exits 0. No shell takes part.
bool RunIp(const std::vector<std::string>& AArguments)
{
  for (const char* Program : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    // The first executable path decides: its result is final, and later paths are not tried after
    // a failure.
    if (access(Program, X_OK) != 0)
      continue;
    std::vector<char*> Argv{const_cast<char*>(Program)};
    for (const std::string& A : AArguments)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t Child;
    // posix_spawn returns an error number, not -1, so anything but 0 means no child exists to wait
    // for.
    const int Spawned = posix_spawn(&Child, Program, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0)
      return false;
    int Status = 0;
    // Waiting here lets each command build on the finished work of the one before.
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }
  return false;
}

// Two namespaces a and b, a veth pair between them with 10.38.0.1 and 10.38.0.2, each with a
// default route over its end so that the limited broadcast goes out there.
class TNamespacePair
{
public:
  TNamespacePair()
  {
    const std::string Tag = std::to_string(getpid());
    Names[0] = "tv38a" + Tag;
    Names[1] = "tv38b" + Tag;
    // Linux allows 15 characters in an interface name; a seven-digit process ID gives 11 here.
    const std::string Ends[2] = {"v38a" + Tag, "v38b" + Tag};
    if (geteuid() != 0) {
      Reason = "making network namespaces needs root";
      return;
    }
    if (!RunIp({"netns", "add", Names[0]}) || !RunIp({"netns", "add", Names[1]})) {
      Reason = "\"ip netns add\" failed (no ip command or no permission here)";
      return;
    }
    Made = true;
    const char* Addresses[2] = {"10.38.0.1/24", "10.38.0.2/24"};
    bool Ok = RunIp({"link", "add", Ends[0], "type", "veth", "peer", "name", Ends[1]});
    // Order matters: the end moves first because the later commands look for it inside the
    // namespace, and the default route needs the link up. The first failure stops the rest.
    for (int I = 0; Ok && I < 2; ++I)
      Ok = RunIp({"link", "set", Ends[I], "netns", Names[I]}) &&
           RunIp({"-n", Names[I], "addr", "add", Addresses[I], "dev", Ends[I]}) &&
           RunIp({"-n", Names[I], "link", "set", Ends[I], "up"}) && RunIp({"-n", Names[I], "link", "set", "lo", "up"}) &&
           RunIp({"-n", Names[I], "route", "add", "default", "dev", Ends[I]});
    if (!Ok) {
      Reason = "a veth pair between namespaces could not be set up here";
      return;
    }
    Own = open("/proc/self/ns/net", O_RDONLY);
    Ready = Own >= 0;
    if (!Ready)
      Reason = "this process cannot reopen its own network namespace";
  }

  ~TNamespacePair()
  {
    if (Own >= 0)
      close(Own);
    if (Made) {
      RunIp({"netns", "del", Names[0]});
      RunIp({"netns", "del", Names[1]});
    }
  }

  // Runs AWork with this thread in namespace AIndex; sockets made meanwhile stay in it.
  template <class TWork> void Inside(int AIndex, TWork&& AWork)
  {
    const int Target = open(("/run/netns/" + Names[AIndex]).c_str(), O_RDONLY);
    ASSERT_GE(Target, 0);
    ASSERT_EQ(setns(Target, CLONE_NEWNET), 0);
    close(Target);
    AWork();
    // Reached even when an assertion in AWork fails, because ASSERT leaves only the lambda; the
    // caller also carries on.
    ASSERT_EQ(setns(Own, CLONE_NEWNET), 0);
  }

  bool Ready = false;
  std::string Reason;
  std::string Names[2];

private:
  // True once both namespaces exist, even if the link setup then fails, so the destructor still
  // deletes them.
  bool Made = false;
  int Own = -1;
};

} // namespace

TEST(LanNetworkNamespaces, FindsAGameByBroadcastAndJoinsItOverAVethPair)
{
  TNamespacePair Pair;
  if (!Pair.Ready)
    GTEST_SKIP() << Pair.Reason;
  // Process ID 4321 gives 31721 for TCP and 31722 for UDP.
  const Word Tcp = 31600 + Word(getpid() % 200), Udp = Word(Tcp + 1);
  TXLanSettings Settings;
  Settings.TcpPort = Tcp;
  Settings.UdpPort = Udp;
  std::unique_ptr<TTestNode> Host, Seeker;
  Cardinal RouteAddress = 0;
  Pair.Inside(0, [&] {
    RouteAddress = DefaultRouteIPv4();
    Settings.LocalAddress = "10.38.0.1";
    Host = std::make_unique<TTestNode>(Settings);
    (*Host)->ServerInfo()->SetName("Across");
    ASSERT_TRUE((*Host)->CreateGame(""));
  });
  EXPECT_EQ(IPv4ToString(RouteAddress), "10.38.0.1");
  Pair.Inside(1, [&] {
    Settings.LocalAddress = "10.38.0.2";
    Seeker = std::make_unique<TTestNode>(Settings);
    (*Seeker)->RefreshServersList();
  });
  ASSERT_TRUE(PollUntil([&] { return (*Seeker)->GetServerCount() == 1; }));
  EXPECT_EQ((*Seeker)->GetServer(0)->Name(), "Across");
  EXPECT_EQ((*Seeker)->GetServer(0)->ID(), Ip("10.38.0.1"));

  // Joining opens a new connection, so it too must start inside the second namespace.
  Pair.Inside(1, [&] { ASSERT_TRUE((*Seeker)->JoinGame("", "10.38.0.1", false)); });
  ASSERT_TRUE(PollUntil([&] { return (*Host)->FindClient(Ip("10.38.0.2")) && (*Seeker)->FindClient(Ip("10.38.0.1")); }));
  EXPECT_EQ((*Seeker)->OwnID(), Ip("10.38.0.2"));
  // Both nodes go before Pair, which is declared first and so destroyed last.
  Seeker.reset();
  Host.reset();
}
