/*
 * Finds out whether a display server answers by connecting to its socket and closing it at once.
 * DisplayReachable tries Wayland, then X, each only when its environment variable is set.
 * DisplayAvailable first rules out Qt's offscreen platform, and PersonCanAnswer also requires a
 * run not marked unattended. Results are not cached, so each probe connects anew.
 */
#include "platform/display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// This limit holds per resolved address, so a host with three silent addresses can take 6000 ms,
// besides the name lookup.
constexpr int cDisplayConnectMs = 2000;

std::atomic<bool> DisplayUnattended{false};

String DisplayEnv(const char* AName)
{
  const char* Value = std::getenv(AName);
  return Value ? String(Value) : String();
}

// Connects to a Unix socket; a leading '@' names an abstract one.
bool DisplayUnixConnect(const String& APath)
{
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  // Strictly shorter than the field, which leaves room for the terminating zero of a file path.
  if (APath.size() >= sizeof(Address.sun_path))
    return false;
  std::memcpy(Address.sun_path, APath.data(), APath.size());
  // An abstract name is exactly the bytes counted, so a trailing zero would change it; only a file
  // path adds 1 for its terminator.
  socklen_t Length = socklen_t(offsetof(sockaddr_un, sun_path) + APath.size());
  if (APath[0] == '@')
    Address.sun_path[0] = '\0';
  else
    Length += 1;
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    return false;
  const bool Connected = connect(Fd, reinterpret_cast<const sockaddr*>(&Address), Length) == 0;
  close(Fd);
  return Connected;
}

// Connects to a TCP port, waiting at most cDisplayConnectMs for an answer.
bool DisplayTcpConnect(const String& AHost, int APort)
{
  addrinfo Hints{};
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  if (getaddrinfo(AHost.c_str(), std::to_string(APort).c_str(), &Hints, &Found) != 0)
    return false;
  bool Connected = false;
  for (addrinfo* A = Found; A && !Connected; A = A->ai_next) {
    const int Fd = socket(A->ai_family, A->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, A->ai_protocol);
    if (Fd < 0)
      continue;
    if (connect(Fd, A->ai_addr, A->ai_addrlen) == 0) {
      Connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd P{Fd, POLLOUT, 0};
      int Error = 0;
      socklen_t Size = sizeof(Error);
      // A refused connection also ends the poll, so SO_ERROR must be read to tell success from
      // failure.
      Connected = poll(&P, 1, cDisplayConnectMs) == 1 && getsockopt(Fd, SOL_SOCKET, SO_ERROR, &Error, &Size) == 0 &&
                  Error == 0;
    }
    close(Fd);
  }
  freeaddrinfo(Found);
  return Connected;
}

bool DisplayWayland(const String& AName)
{
  if (AName[0] == '/')
    return DisplayUnixConnect(AName);
  const String Runtime = DisplayEnv("XDG_RUNTIME_DIR");
  return !Runtime.empty() && DisplayUnixConnect(Runtime + "/" + AName);
}

// DISPLAY is [host]:number[.screen]; no host (or "unix") is the local server's socket.
bool DisplayX(const String& AName)
{
  // The last colon separates the number, so a host that itself contains colons stays whole.
  const size_t Colon = AName.rfind(':');
  if (Colon == String::npos)
    return false;
  const String Host = AName.substr(0, Colon);
  const String Rest = AName.substr(Colon + 1);
  const String Number = Rest.substr(0, Rest.find('.'));
  // Digits only, and at most five, keep atoi below within range.
  if (Number.empty() || Number.find_first_not_of("0123456789") != String::npos || Number.size() > 5)
    return false;
  // A host part starting with a slash makes the whole name, colon and number included, a socket
  // path.
  if (!Host.empty() && Host[0] == '/')
    return DisplayUnixConnect(AName);
  if (Host.empty() || Host == "unix") {
    const String Socket = "/tmp/.X11-unix/X" + Number;
    return DisplayUnixConnect(Socket) || DisplayUnixConnect("@" + Socket);
  }
  // Display 10 is reached at port 6010.
  return DisplayTcpConnect(Host, 6000 + std::atoi(Number.c_str()));
}

}  // namespace

bool DisplayReachable(String* AWhy)
{
  const String Wayland = DisplayEnv("WAYLAND_DISPLAY"), X = DisplayEnv("DISPLAY");
  if (!Wayland.empty() && DisplayWayland(Wayland))
    return true;
  if (!X.empty() && DisplayX(X))
    return true;
  if (AWhy) {
    // When both variables are set and both fail, the message names only the X display.
    if (Wayland.empty() && X.empty())
      *AWhy = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (!X.empty())
      *AWhy = "the X display \"" + X + "\" does not answer";
    else
      *AWhy = "the Wayland display \"" + Wayland + "\" does not answer";
  }
  return false;
}

bool DisplayAvailable()
{
  if (DisplayEnv("QT_QPA_PLATFORM") == "offscreen")
    return false;
  return DisplayReachable();
}

void SetUnattendedRun(bool AUnattended)
{
  DisplayUnattended = AUnattended;
}

bool UnattendedRun()
{
  return DisplayUnattended;
}

bool PersonCanAnswer()
{
  // The flag is tested first, so an unattended run skips the probe and its possible wait.
  return !DisplayUnattended && DisplayAvailable();
}
