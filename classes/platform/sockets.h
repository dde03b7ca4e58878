// sockets.h - TCP connections, a TCP server and client, and a UDP socket in place of the
// message-driven sockets: their events (connected, closed, read, error) run on the main thread
// while NetPoll (net_context.h) runs, which the event loop does where it handles pending messages.
// Addresses are IPv4 in ID form: a 32-bit value whose lowest byte is the first number of the dotted
// text ("10.0.0.3" is 0x0300000A).
// Main thread, except TCustomWinSocket::SendPieces, Connected and the addresses, which any thread may
// call: a connection writes each message whole, in the order the calls took its lock.
// The abstract connection and datagram classes need no library; the rest is in platform_net.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "rtl/types.h"

// "10.0.0.3" and back; only the dotted form of four numbers 0..255 is taken.
String IPv4ToString(Cardinal AAddress);
bool StringToIPv4(std::string_view AText, Cardinal& AAddress);
// 127.0.0.0/8.
bool IsLoopbackIPv4(Cardinal AAddress);
// Loopback, link-local (169.254/16), the private ranges (10/8, 172.16/12, 192.168/16) and the
// networks of this machine's interfaces.
bool IsLocalNetworkIPv4(Cardinal AAddress);

// One open TCP stream.
class TCustomWinSocket
{
public:
  virtual ~TCustomWinSocket() = default;

  virtual bool Connected() const = 0;
  // Takes the pieces as one message, written whole after what was taken before: at once as far as
  // the connection takes it, the rest as it becomes writable. False, taking nothing, for a closed
  // connection or one whose unsent backlog would pass its limit (it then closes with an error).
  virtual bool SendPieces(std::span<const std::span<const Byte>> APieces) = 0;
  bool SendBuf(const void* ABuffer, Integer ACount)
  {
    const std::span<const Byte> Piece(static_cast<const Byte*>(ABuffer), ACount > 0 ? size_t(ACount) : 0);
    return SendPieces({&Piece, 1});
  }
  // One send of a loop that goes on until everything is out: the number of bytes taken from the
  // front of the pieces, or -1 when it takes none now. A connection that queues takes a message
  // whole or not at all.
  virtual Integer SendPart(std::span<const std::span<const Byte>> APieces)
  {
    size_t Total = 0;
    for (const std::span<const Byte>& Piece : APieces)
      Total += Piece.size();
    return SendPieces(APieces) ? Integer(Total) : -1;
  }
  // Whether a send may still take bytes: connected, and not broken by an earlier failure.
  virtual bool CanSend() const { return Connected(); }
  // Main thread: up to ACount bytes that have arrived; 0 when none has, -1 once the connection is
  // closed or the peer has ended it.
  virtual Integer ReceiveBuf(void* ABuffer, Integer ACount) = 0;
  virtual Cardinal LocalAddress() const = 0;
  virtual Cardinal RemoteAddress() const = 0;
  virtual Word RemotePort() const = 0;
  // Main thread: closes at once; the owner's disconnect event runs before this returns when the
  // connection was open.
  virtual void Close() = 0;
  // Unsent bytes of the messages taken.
  virtual Int64 PendingOutput() const = 0;
};

// One UDP socket's sending side.
class TCustomDatagramSocket
{
public:
  virtual ~TCustomDatagramSocket() = default;
  // The pieces as one datagram to the target set on the socket.
  virtual bool SendDatagram(std::span<const std::span<const Byte>> APieces) = 0;
};

struct TTlsClientOptions
{
  bool Enabled = false;
  String CAFile;           // trusted certificates (PEM); empty: the system's
  String ServerName;       // the name the certificate must carry; empty: the host connected to
};

struct TTlsServerOptions
{
  bool Enabled = false;
  String CertificateFile;  // PEM chain
  String KeyFile;          // PEM private key
};

struct TSocketLimits
{
  Int64 MaxPendingOutput = 16 * 1024 * 1024;   // unsent bytes a connection may hold
  Integer SendTimeoutMs = 10000;               // a backlog that does not move for this long closes
  Integer ConnectTimeoutMs = 30000;            // connecting and the TLS handshake
};

using TSocketEvent = std::function<void(TCustomWinSocket* ASocket)>;
using TSocketErrorEvent = std::function<void(TCustomWinSocket* ASocket, const String& AMessage)>;

// Connects to one server. Events: OnConnect once the connection (and its TLS handshake) is up;
// OnRead when bytes arrived; OnError when connecting fails or an open connection fails (OnDisconnect
// follows for an open one); OnDisconnect when an open connection ends, from either side.
class TClientSocket
{
public:
  TClientSocket();
  ~TClientSocket();                 // closes without events
  TClientSocket(const TClientSocket&) = delete;
  TClientSocket& operator=(const TClientSocket&) = delete;

  String Host;                      // a dotted address or a host name
  Word Port = 0;
  String BindAddress;               // the local address to connect from; empty: any
  TTlsClientOptions Tls;
  TSocketLimits Limits;

  // Starts connecting (closing an earlier connection first, without events).
  void Open();
  void Close();
  bool Active() const;              // connecting or connected
  TCustomWinSocket* Socket() const; // nullptr until connected
  std::shared_ptr<TCustomWinSocket> SharedSocket() const;

  TSocketEvent OnConnect;
  TSocketEvent OnDisconnect;
  TSocketEvent OnRead;
  TSocketErrorEvent OnError;

  struct TImpl;

private:
  std::shared_ptr<TImpl> F;
};

// Listens and keeps the connections it accepted. OnClientConnect runs once an accepted connection
// (and its TLS handshake) is up; a connection whose handshake fails is dropped unannounced.
class TServerSocket
{
public:
  TServerSocket();
  ~TServerSocket();                 // closes without events
  TServerSocket(const TServerSocket&) = delete;
  TServerSocket& operator=(const TServerSocket&) = delete;

  String BindAddress;               // empty: any
  Word Port = 0;                    // 0: a free port (ListeningPort tells which)
  TTlsServerOptions Tls;
  TSocketLimits Limits;

  // False with AError when the address cannot be bound or the TLS files cannot be read.
  bool Open(String* AError = nullptr);
  // Closes every connection (OnClientDisconnect for each) and stops listening.
  void Close();
  bool Active() const;
  Word ListeningPort() const;
  Integer ActiveConnections() const;
  TCustomWinSocket* Connection(Integer AIndex) const;   // nullptr out of range
  std::shared_ptr<TCustomWinSocket> SharedConnection(const TCustomWinSocket* ASocket) const;

  TSocketEvent OnClientConnect;
  TSocketEvent OnClientDisconnect;
  TSocketEvent OnClientRead;
  TSocketErrorEvent OnClientError;
  // Asked for every connection as it is accepted, with its remote address as RemoteAddress() gives
  // it; false closes it at once, before it holds a buffer or raises an event. Empty: all pass.
  std::function<bool(Cardinal ARemoteAddress)> AcceptFilter;

  struct TImpl;

private:
  std::shared_ptr<TImpl> F;
};

// A UDP socket that listens on its port and sends to a target or broadcasts. OnRead gets each
// datagram with its source; at most DatagramBudget datagrams are handled per NetPoll, the rest wait.
class TUdpSocket : public TCustomDatagramSocket
{
public:
  TUdpSocket();
  ~TUdpSocket() override;
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;

  // Binds (sharing the port with other sockets of this machine) and starts listening.
  bool Open(const String& ABindAddress, Word APort, String* AError = nullptr);
  void Close();
  bool Active() const;
  Word LocalPort() const;

  // Where SendDatagram sends; ABroadcast switches broadcasting on for each such send.
  void SetTarget(Cardinal AAddress, Word APort, bool ABroadcast = false);
  bool SendDatagram(std::span<const std::span<const Byte>> APieces) override;
  // To an address; ABroadcast switches broadcasting on for this one send.
  bool SendDatagramTo(Cardinal AAddress, Word APort, std::span<const std::span<const Byte>> APieces, bool ABroadcast);

  Integer DatagramBudget = 64;
  std::function<void(std::span<const Byte> AData, Cardinal AFrom, Word AFromPort)> OnRead;

  struct TImpl;

private:
  std::shared_ptr<TImpl> F;
};
