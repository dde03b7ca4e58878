// lan_fixture.h - what the LAN tests share: hex dumps, a raw loopback client that writes exact
// pieces, free ports and bounded polling.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "game/lan/package.h"
#include "platform/net_context.h"
#include "platform/sockets.h"
#include "rtl/types.h"

// "0A 00 ..." of the bytes.
inline String HexBytes(const Byte* ABytes, size_t ACount)
{
  String Text;
  char Cell[4];
  for (size_t I = 0; I < ACount; ++I) {
    std::snprintf(Cell, sizeof(Cell), I ? " %02X" : "%02X", ABytes[I]);
    Text += Cell;
  }
  return Text;
}

inline String HexBytes(const String& ABytes)
{
  return HexBytes(reinterpret_cast<const Byte*>(ABytes.data()), ABytes.size());
}

// The whole package as it goes on the wire with its own header.
inline String PackageBytes(const TXPackage& APackage)
{
  return String(reinterpret_cast<const char*>(APackage.GetBytes()), size_t(APackage.HeldSize()));
}

// Polls the network until ADone holds; fails the test after ATimeoutMs.
inline bool PollUntil(const std::function<bool()>& ADone, Integer ATimeoutMs = 5000)
{
  return NetPollUntil(ADone, ATimeoutMs);
}

// Keeps polling for a while, for checks that something does not happen.
inline void PollFor(Integer AMs)
{
  NetPollUntil([] { return false; }, AMs);
}

// A port that nothing on AAddress listens on now (TCP and UDP), from the system's free range.
inline Word FreePort(const char* AAddress = "127.0.0.1")
{
  for (int Attempt = 0; Attempt < 50; ++Attempt) {
    const int Tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = 0;
    inet_pton(AF_INET, AAddress, &Address.sin_addr);
    socklen_t Length = sizeof(Address);
    Word Port = 0;
    if (::bind(Tcp, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
        ::getsockname(Tcp, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
      Port = ntohs(Address.sin_port);
    ::close(Tcp);
    const int Udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const bool UdpFree = ::bind(Udp, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
    ::close(Udp);
    if (Port && UdpFree)
      return Port;
  }
  return 0;
}

// A plain blocking TCP client for writing exact byte pieces to a server under test.
class TRawClient
{
public:
  TRawClient(const char* AAddress, Word APort, const char* ABind = nullptr)
  {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int One = 1;
    ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof(One));
    if (ABind) {
      sockaddr_in Local{};
      Local.sin_family = AF_INET;
      inet_pton(AF_INET, ABind, &Local.sin_addr);
      ::bind(FSocket, reinterpret_cast<sockaddr*>(&Local), sizeof(Local));
    }
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(APort);
    inet_pton(AF_INET, AAddress, &Address.sin_addr);
    FConnected = ::connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
  }
  ~TRawClient() { Close(); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Connected() const { return FConnected; }
  bool Send(const String& ABytes)
  {
    return ::send(FSocket, ABytes.data(), ABytes.size(), MSG_NOSIGNAL) == ssize_t(ABytes.size());
  }
  // The first bytes that arrive within ATimeoutMs, up to AMax; the network is polled meanwhile, so
  // that nodes of this process answer. Empty when nothing came or the peer closed.
  String Receive(size_t AMax, Integer ATimeoutMs = 2000)
  {
    String Bytes(AMax, '\0');
    ssize_t Got = -1;
    NetPollUntil([&] {
      Got = ::recv(FSocket, Bytes.data(), AMax, MSG_DONTWAIT);
      return Got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }, ATimeoutMs);
    Bytes.resize(Got > 0 ? size_t(Got) : 0);
    return Bytes;
  }
  // Every byte until the peer ends its side (polling meanwhile); AReset tells a reset or an error from
  // an orderly end, and a time-out counts as a reset.
  String ReceiveToEnd(bool& AReset, Integer ATimeoutMs = 10000)
  {
    String All;
    AReset = true;
    NetPollUntil([&] {
      char Buffer[65536];
      const ssize_t Got = ::recv(FSocket, Buffer, sizeof(Buffer), MSG_DONTWAIT);
      if (Got > 0)
        All.append(Buffer, size_t(Got));
      if (Got == 0)
        AReset = false;
      return Got == 0 || (Got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }, ATimeoutMs);
    return All;
  }
  // Whether the peer closed the connection within ATimeoutMs (polling meanwhile); data is read away.
  bool ClosedByPeer(Integer ATimeoutMs = 2000)
  {
    return NetPollUntil([&] {
      char Buffer[4096];
      const ssize_t Got = ::recv(FSocket, Buffer, sizeof(Buffer), MSG_DONTWAIT);
      return Got == 0 || (Got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }, ATimeoutMs);
  }
  void Close()
  {
    if (FSocket >= 0)
      ::close(FSocket);
    FSocket = -1;
  }

private:
  int FSocket = -1;
  bool FConnected = false;
};
