// Tests of the display probe: real listening sockets (a Unix socket in a temporary folder, a TCP
// port on 127.0.0.1) stand for a compositor and an X server.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/display.h"
#include "test_support.h"

namespace {

// Sets or removes an environment variable for the scope.
class TScopedEnv
{
public:
  TScopedEnv(const char* AName, std::optional<std::string> AValue) : FName(AName)
  {
    if (const char* Old = std::getenv(AName))
      FOld = Old;
    if (AValue)
      setenv(AName, AValue->c_str(), 1);
    else
      unsetenv(AName);
  }
  ~TScopedEnv()
  {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

private:
  const char* FName;
  std::optional<std::string> FOld;
};

int ListenUnix(const std::string& APath)
{
  const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, APath.c_str(), sizeof(A.sun_path) - 1);
  EXPECT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
  EXPECT_EQ(listen(Fd, 4), 0);
  return Fd;
}

// A listening TCP socket on 127.0.0.1 at a port above 6000; its X display number.
int ListenTcp(int& ANumber)
{
  const int Fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
  EXPECT_EQ(listen(Fd, 4), 0);
  socklen_t Size = sizeof(A);
  getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Size);
  ANumber = ntohs(A.sin_port) - 6000;
  return Fd;
}

TEST(Display, AnswersOnlyWhenASocketTakesTheConnection)
{
  TTempFolder Temp;
  const std::string Socket = (Temp.Path() / "wayland-9").string();
  const int Unix = ListenUnix(Socket);
  int Number = 0;
  const int Tcp = ListenTcp(Number);
  ASSERT_GT(Number, 0);
  struct TCase
  {
    std::optional<std::string> Wayland, X, Runtime;
    bool Reachable;
    const char* Why;
  };
  const TCase Cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {Socket, std::nullopt, std::nullopt, true, ""},
      {"wayland-9", std::nullopt, Temp.Str(), true, ""},              // relative to XDG_RUNTIME_DIR
      {"wayland-8", std::nullopt, Temp.Str(), false, "the Wayland display \"wayland-8\" does not answer"},
      {std::nullopt, "127.0.0.1:" + std::to_string(Number), std::nullopt, true, ""},
      {std::nullopt, "127.0.0.1:" + std::to_string(Number) + ".0", std::nullopt, true, ""},
      {std::nullopt, ":59999", std::nullopt, false, "the X display \":59999\" does not answer"},
      {std::nullopt, "no-number", std::nullopt, false, "the X display \"no-number\" does not answer"},
      // A dead X display beside a live compositor: the compositor serves.
      {Socket, ":59999", std::nullopt, true, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Wayland.value_or("-") + " / " + C.X.value_or("-"));
    TScopedEnv W("WAYLAND_DISPLAY", C.Wayland), X("DISPLAY", C.X), R("XDG_RUNTIME_DIR", C.Runtime);
    String Why;
    EXPECT_EQ(DisplayReachable(&Why), C.Reachable);
    if (!C.Reachable) {
      EXPECT_EQ(Why, C.Why);
    }
  }
  {
    // The toolkit told to draw off screen shows no dialog to anyone, display or not.
    TScopedEnv W("WAYLAND_DISPLAY", Socket), Q("QT_QPA_PLATFORM", std::string("offscreen"));
    EXPECT_FALSE(DisplayAvailable());
  }
  close(Unix);
  close(Tcp);
}

}  // namespace
