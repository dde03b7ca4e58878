// sockets.cpp - TCP and UDP sockets over Asio, polled through the network context; TLS through
// OpenSSL on memory buffers, so that Asio alone touches the descriptors for waiting.
// Reading and waiting happen on the main thread. Writing takes a connection's lock: whichever thread
// sends writes at once what the connection takes; the rest is written by the main thread as the
// connection becomes writable. The descriptor is closed only when the last holder lets go, so a send
// that races a close never reaches a reused descriptor.
#include "platform/sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/local_host.h"
#include "platform/net_asio.h"
#include "platform/net_context.h"

using asio::ip::tcp;
using asio::ip::udp;
using TSteadyClock = std::chrono::steady_clock;

// --- addresses --------------------------------------------------------------------------------

String IPv4ToString(Cardinal AAddress)
{
  return std::to_string(AAddress & 0xFF) + "." + std::to_string(AAddress >> 8 & 0xFF) + "." +
         std::to_string(AAddress >> 16 & 0xFF) + "." + std::to_string(AAddress >> 24 & 0xFF);
}

// Takes exactly four decimal parts with nothing before, between or after them but the three dots.
// AAddress is written only on success, so a caller's value survives a bad text.
bool StringToIPv4(std::string_view AText, Cardinal& AAddress)
{
  Cardinal Result = 0;
  size_t At = 0;
  for (int Part = 0; Part < 4; ++Part) {
    if (Part > 0) {
      if (At >= AText.size() || AText[At] != '.')
        return false;
      ++At;
    }
    const size_t Start = At;
    Cardinal Value = 0;
    // Stops after three digits, which keeps Value at 999 at the most. In "1234.0.0.1" the fourth
    // digit then stands where the dot is expected and the text is refused; "256" passes here and
    // fails the range check below.
    while (At < AText.size() && AText[At] >= '0' && AText[At] <= '9' && At - Start < 3)
      Value = Value * 10 + Cardinal(AText[At++] - '0');
    if (At == Start || Value > 255)
      return false;
    Result |= Value << (8 * Part);
  }
  if (At != AText.size())
    return false;
  AAddress = Result;
  return true;
}

bool IsLoopbackIPv4(Cardinal AAddress) { return (AAddress & 0xFF) == 127; }

// True for loopback, the private ranges and 169.254.x.x by their numbers alone. Any other address
// counts as local when it lies in a subnet of one of this machine's interfaces, for example a
// public range used on the local network.
bool IsLocalNetworkIPv4(Cardinal AAddress)
{
  const Cardinal A = AAddress & 0xFF, B = AAddress >> 8 & 0xFF;
  if (A == 127 || A == 10 || (A == 172 && B >= 16 && B <= 31) || (A == 192 && B == 168) || (A == 169 && B == 254))
    return true;
  // The interfaces are read again once a second at most: addresses come and go with the network.
  static std::mutex Lock;
  // The cached list and the time of its reading are shared by every caller and guarded by Lock. A
  // time point at its default value means the list was not read yet.
  static std::vector<TIPv4Subnet> Subnets;
  static std::chrono::steady_clock::time_point Read;
  const std::lock_guard<std::mutex> Guard(Lock);
  const auto Now = std::chrono::steady_clock::now();
  if (Read == std::chrono::steady_clock::time_point() || Now - Read >= std::chrono::seconds(1)) {
    Subnets = LocalIPv4Subnets();
    Read = Now;
  }
  return std::any_of(Subnets.begin(), Subnets.end(),
                     [&](const TIPv4Subnet& S) { return S.Mask && (AAddress & S.Mask) == (S.Address & S.Mask); });
}

namespace {

// Packs an address in the same order as StringToIPv4, and SocketAddressOf is its inverse. An
// address that is not IPv4 gives 0, the same as 0.0.0.0.
Cardinal SocketAddressID(const asio::ip::address& AAddress)
{
  if (!AAddress.is_v4())
    return 0;
  const asio::ip::address_v4::bytes_type B = AAddress.to_v4().to_bytes();
  return Cardinal(B[0]) | Cardinal(B[1]) << 8 | Cardinal(B[2]) << 16 | Cardinal(B[3]) << 24;
}

asio::ip::address_v4 SocketAddressOf(Cardinal AID)
{
  return asio::ip::address_v4(asio::ip::address_v4::bytes_type{
    Byte(AID), Byte(AID >> 8), Byte(AID >> 16), Byte(AID >> 24)});
}

// An empty text is any address.
bool ParseBindAddress(const String& AText, asio::ip::address_v4& AAddress)
{
  if (AText.empty()) {
    AAddress = asio::ip::address_v4::any();
    return true;
  }
  Cardinal ID = 0;
  if (!StringToIPv4(AText, ID))
    return false;
  AAddress = SocketAddressOf(ID);
  return true;
}

// Appends what OpenSSL queued for this thread, oldest first, and empties the queue on the way, so
// that a later failure does not report the errors of this one.
String SslErrorText(const char* AWhat)
{
  String Text = AWhat;
  while (const unsigned long Code = ERR_get_error()) {
    char Buffer[256];
    ERR_error_string_n(Code, Buffer, sizeof(Buffer));
    Text += String(": ") + Buffer;
  }
  return Text;
}

} // namespace

struct TSslContextFree
{
  void operator()(SSL_CTX* AContext) const { SSL_CTX_free(AContext); }
};
using TSslContext = std::unique_ptr<SSL_CTX, TSslContextFree>;

// Who a connection reports to; the owner detaches itself before it goes.
class TNetConnection;
// The connection calls these on the main thread. When a connection fails, ConnectionError comes
// before ConnectionClosed; one that fails in its TLS handshake reports both without a ConnectionUp
// before them.
class TNetConnectionOwner
{
public:
  virtual ~TNetConnectionOwner() = default;
  virtual void ConnectionUp(TNetConnection* AConnection) = 0;
  virtual void ConnectionRead(TNetConnection* AConnection) = 0;
  virtual void ConnectionError(TNetConnection* AConnection, const String& AMessage) = 0;
  // After the connection closed; AWasUp: it had been announced as up.
  virtual void ConnectionClosed(TNetConnection* AConnection, bool AWasUp) = 0;
};

// One TCP connection, plain or TLS. Start leads to ConnectionUp; from then on ReadMore, ReadDone
// and Deliver take turns until Shut. Output collects in FOut, already encrypted for TLS, and goes
// out either directly under FLock or through one asynchronous write on the main thread. Pending
// handlers hold weak references and so do not keep the connection alive; the linger timer is the
// exception.
class TNetConnection final : public TCustomWinSocket, public std::enable_shared_from_this<TNetConnection>
{
public:
  // ASsl (owned, may be nullptr) is set up for its side, with memory buffers as its transport.
  static std::shared_ptr<TNetConnection> Make(tcp::socket ASocket, const TSocketLimits& ALimits, SSL* ASsl,
                                              TNetConnectionOwner* AOwner)
  {
    // The last holder may be another thread: the main thread frees the object.
    return std::shared_ptr<TNetConnection>(new TNetConnection(std::move(ASocket), ALimits, ASsl, AOwner),
                                           [](TNetConnection* AConnection) {
                                             if (NetIsMainThread())
                                               delete AConnection;
                                             else
                                               NetPost([AConnection] { delete AConnection; });
                                           });
  }

  ~TNetConnection() override
  {
    // SSL_free also frees the two memory buffers, which SSL_set_bio gave to the SSL object.
    if (FSsl)
      SSL_free(FSsl);
  }

  // Main thread: the TLS handshake, or up at once; then reading.
  void Start()
  {
    // The owner may drop its reference inside ConnectionUp or an error event; Self keeps the
    // object until this call returns.
    const std::shared_ptr<TNetConnection> Self = shared_from_this();
    FStarted = TSteadyClock::now();
    ArmTimer();
    if (FSsl)
      HandshakeStep();
    else {
      // Set before the event, so that Connected() is true in the owner's handler and what it sends
      // there is written at once. If the handler closes the connection, ReadMore sees FClosed and
      // does nothing.
      FUp = true;
      if (FOwner)
        FOwner->ConnectionUp(this);
      ReadMore();
    }
  }

  // From here on no event reaches the former owner, although the connection may live on to finish
  // its output.
  void Detach() { FOwner = nullptr; }

  bool Connected() const override { return FUp.load() && !FClosed.load(); }

  // Tells only whether the connection still takes output, not whether a given amount fits under
  // MaxPendingOutput.
  bool CanSend() const override
  {
    if (FClosed.load())
      return false;
    std::lock_guard<std::mutex> Lock(FLock);
    return !FBroken;
  }

  // Callable from any thread. True means the bytes were accepted in order, not that they were
  // sent; they are written as one run, since the lock is held over all the pieces.
  bool SendPieces(std::span<const std::span<const Byte>> APieces) override
  {
    std::lock_guard<std::mutex> Lock(FLock);
    if (FClosed || FBroken)
      return false;
    size_t Total = 0;
    for (const std::span<const Byte>& Piece : APieces)
      Total += Piece.size();
    const size_t Pending = FOut.size() - FOutHead + FInFlight.size();
    // Going over the limit breaks the whole connection rather than dropping the pieces, as a gap
    // in the stream would be worse. With a limit of 1000 and 900 bytes pending, 100 more are taken
    // and 101 more break it. For TLS the pending bytes are counted encrypted, the new ones plain.
    if (Int64(Pending + Total) > FLimits.MaxPendingOutput) {
      BreakLocked("unsent output over its limit");
      return false;
    }
    // The send timeout runs from the moment output starts to wait. Without this, a connection that
    // was idle for longer than SendTimeoutMs would look stalled on its next backlog.
    if (Pending == 0)
      FLastProgress = TSteadyClock::now();
    if (FSsl) {
      // Empty pieces are skipped, as SSL_write does not accept a length of 0 as a success. The
      // transport is a memory buffer that grows, so a piece is taken whole and never waits for the
      // socket.
      for (const std::span<const Byte>& Piece : APieces)
        if (!Piece.empty() && SSL_write(FSsl, Piece.data(), int(Piece.size())) <= 0) {
          BreakLocked(SslErrorText("TLS write failed"));
          return false;
        }
      DrainSslOutputLocked();
    } else
      for (const std::span<const Byte>& Piece : APieces)
        FOut.insert(FOut.end(), Piece.begin(), Piece.end());
    if (FUp)
      WriteLocked();
    return true;
  }

  // Returns the number of bytes copied, 0 when nothing is there now, or -1 when the connection is
  // closed or the peer ended. On the way it sets FConsumed and FDrained, from which Deliver
  // decides whether to call the owner again or to wait for the socket.
  Integer ReceiveBuf(void* ABuffer, Integer ACount) override
  {
    if (FClosed || ACount <= 0)
      return FClosed ? -1 : 0;
    if (!FSsl) {
      if (FInHead < FInTail) {
        const size_t N = std::min(size_t(ACount), FInTail - FInHead);
        std::memcpy(ABuffer, FIn.data() + FInHead, N);
        FInHead += N;
        FConsumed = true;
        return Integer(N);
      }
      FDrained = true;
      return FPeerEnded ? -1 : 0;
    }
    // The SSL object is shared with sending threads, so reading takes the lock too; the plain path
    // above needs none, as only the main thread touches FIn.
    std::lock_guard<std::mutex> Lock(FLock);
    const int Got = SSL_read(FSsl, ABuffer, ACount);
    if (Got > 0) {
      FConsumed = true;
      return Got;
    }
    // Has to follow SSL_read directly: the answer depends on OpenSSL's error queue, which another
    // call in between could change.
    const int Error = SSL_get_error(FSsl, Got);
    // Reading can produce output as well, such as an alert or the answer to a key update. It is
    // moved to FOut and sent here, as no SendPieces may follow to carry it.
    DrainSslOutputLocked();
    WriteLocked();
    if (Error == SSL_ERROR_WANT_READ || Error == SSL_ERROR_WANT_WRITE) {
      FDrained = true;
      return FPeerEnded ? -1 : 0;
    }
    // The TLS stream is over, by the peer's closing message (SSL_ERROR_ZERO_RETURN) or by a
    // failure. Deliver sees the flag after the owner's handler returns and closes the connection;
    // only the failure is reported as an error.
    FPeerEnded = true;
    if (Error != SSL_ERROR_ZERO_RETURN)
      BreakLocked(SslErrorText("TLS read failed"));
    FDrained = true;
    return -1;
  }

  Cardinal LocalAddress() const override { return FLocal; }
  Cardinal RemoteAddress() const override { return FRemote; }
  Word RemotePort() const override { return FRemotePort; }

  // Counts the bytes waiting in FOut and those in the asynchronous write. For TLS these are
  // encrypted bytes, so the number is larger than what was passed to SendPieces.
  Int64 PendingOutput() const override
  {
    std::lock_guard<std::mutex> Lock(FLock);
    return Int64(FOut.size() - FOutHead + FInFlight.size());
  }

  void Close() override { Shut(true); }

  // Main thread: closes; with AEvents the owner hears of it. For the owner the connection is gone at
  // once, but what it sent before still reaches the peer: an open connection lingers (see BeginLinger).
  void Shut(bool AEvents)
  {
    // The exchange lets the first call through and turns the later ones into nothing, so
    // ConnectionClosed is reported once at the most, even when a handler closes the connection
    // again.
    if (FClosed.exchange(true))
      return;
    const std::shared_ptr<TNetConnection> Self = shared_from_this();
    const bool WasUp = FUp;
    bool Linger;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      // Only a connection that was up and did not break has output worth finishing. The others are
      // cut at once.
      Linger = WasUp && !FBroken;
      if (FSsl && Linger) {
        // Puts the TLS closing message behind the data already queued, so the peer can tell a
        // proper end from a cut stream.
        SSL_shutdown(FSsl);
        DrainSslOutputLocked();
      }
      FLingering = Linger;
      if (!Linger) {
        // FInFlight is left alone, since an asynchronous write may still be using its memory.
        FOut.clear();
        FOutHead = 0;
        asio::error_code Ignored;
        FSocket.shutdown(tcp::socket::shutdown_both, Ignored);
        FSocket.cancel(Ignored);
      }
    }
    // Stops the timeout checks. This comes before BeginLinger, which uses the same timer for its
    // own deadline; in the other order the deadline would be cancelled.
    FTimer.cancel();
    if (Linger)
      BeginLinger();
    // Comes last, when the state is settled: the owner may release its reference here, and Self or
    // the linger timer still holds the object.
    if (AEvents && FOwner)
      FOwner->ConnectionClosed(this, WasUp);
  }

  // Main thread: the error event, then the close.
  void Fail(const String& AMessage)
  {
    // The owner already heard of the close, so a late failure only cuts short what the linger was
    // still doing.
    if (FClosed) {
      if (FLingering)
        EndLinger();
      return;
    }
    const std::shared_ptr<TNetConnection> Self = shared_from_this();
    // Reported before Shut, while Connected() still tells a running connection from one that never
    // came up; both owners use this. If the handler closes the connection itself, the Shut below
    // finds it closed.
    if (FOwner)
      FOwner->ConnectionError(this, AMessage);
    Shut(true);
  }

private:
  TNetConnection(tcp::socket ASocket, const TSocketLimits& ALimits, SSL* ASsl, TNetConnectionOwner* AOwner)
    : FSocket(std::move(ASocket)), FLimits(ALimits), FSsl(ASsl), FOwner(AOwner), FTimer(NetContext())
  {
    // Errors are ignored here: the peer may be gone already, which the first read or write will
    // report. The addresses and the port are then 0. They are kept in fields so that they can
    // still be asked for after the close.
    asio::error_code Ignored;
    FSocket.set_option(tcp::no_delay(true), Ignored);
    const tcp::endpoint Local = FSocket.local_endpoint(Ignored);
    const tcp::endpoint Remote = FSocket.remote_endpoint(Ignored);
    FLocal = SocketAddressID(Local.address());
    FRemote = SocketAddressID(Remote.address());
    FRemotePort = Remote.port();
  }

  std::weak_ptr<TNetConnection> Weak() { return weak_from_this(); }

  // FLock held: marks the connection broken; the main thread reports and closes it.
  void BreakLocked(const String& AMessage)
  {
    // The first cause is kept; later failures are mostly its consequences. The report is posted
    // because the caller may be on another thread and holds FLock, which Fail and Shut take again.
    if (FBroken)
      return;
    FBroken = true;
    std::weak_ptr<TNetConnection> Self = Weak();
    NetPost([Self, AMessage] {
      if (std::shared_ptr<TNetConnection> Connection = Self.lock())
        Connection->Fail(AMessage);
    });
  }

  // FLock held. Moves the records OpenSSL wrote to its memory buffer into FOut. It has to follow
  // the calls that can produce output, or the records stay in memory and the peer waits for them.
  void DrainSslOutputLocked()
  {
    BIO* Out = SSL_get_wbio(FSsl);
    char Buffer[16384];
    int Got;
    while ((Got = BIO_read(Out, Buffer, sizeof(Buffer))) > 0)
      FOut.insert(FOut.end(), Buffer, Buffer + Got);
  }

  // FLock held, no asynchronous write in flight: writes what the socket takes now.
  void SendRawLocked()
  {
    const int Descriptor = FSocket.native_handle();
    while (FOutHead < FOut.size()) {
      // MSG_DONTWAIT keeps the call from blocking while FLock is held, and MSG_NOSIGNAL turns a
      // write to a vanished peer into an error instead of a SIGPIPE that would end the process.
      const ssize_t Sent = ::send(Descriptor, FOut.data() + FOutHead, FOut.size() - FOutHead, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (Sent > 0) {
        // A partial send only moves the head: of 1000 bytes with 600 taken, FOutHead is 600 and
        // 400 remain. The storage is reset once everything is out, which avoids moving bytes at
        // each step.
        FOutHead += size_t(Sent);
        FLastProgress = TSteadyClock::now();
        continue;
      }
      if (Sent < 0 && errno == EINTR)
        continue;
      if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        break;
      BreakLocked(String("send failed: ") + std::strerror(errno));
      return;
    }
    if (FOutHead == FOut.size()) {
      FOut.clear();
      FOutHead = 0;
    }
  }

  // FLock held: writes now what it can and leaves the rest to the main thread.
  void WriteLocked()
  {
    // While an asynchronous write runs, its bytes come before those in FOut. Sending from FOut now
    // would put them out of order; WriteDone calls here again when the write is finished.
    if (FWriting || !WritableLocked())
      return;
    SendRawLocked();
    // FWritePosted keeps it to one posted StartWrite, however many sends add to the backlog before
    // the main thread gets to it.
    if (FOutHead < FOut.size() && !FWritePosted && !FBroken) {
      FWritePosted = true;
      std::weak_ptr<TNetConnection> Self = Weak();
      NetPost([Self] {
        if (std::shared_ptr<TNetConnection> Connection = Self.lock())
          Connection->StartWrite();
      });
    }
  }

  // Main thread: writes the backlog as the socket takes it.
  void StartWrite()
  {
    {
      std::unique_lock<std::mutex> Lock(FLock);
      FWritePosted = false;
      if (!WritableLocked() || FWriting || FOutHead == FOut.size()) {
        // The backlog may have gone out between the post and this call. If the connection was
        // closed meanwhile, nobody else would send the end, so it is done here.
        const bool Ended = FLingering && !FWriting && FOutHead == FOut.size();
        // Unlocked first, because EndOutput can reach EndLinger, which takes FLock itself.
        Lock.unlock();
        if (Ended)
          EndOutput();
        return;
      }
      // The asynchronous write needs memory that stays in place until it completes, while other
      // threads go on appending to FOut and may make it reallocate. So the backlog moves to a
      // buffer of its own.
      FInFlight.assign(FOut.begin() + std::ptrdiff_t(FOutHead), FOut.end());
      FOut.clear();
      FOutHead = 0;
      FWriting = true;
    }
    WriteInFlight();
  }

  // Called without FLock: FInFlight is changed by the main thread only, and sending threads do no
  // more than read its size under the lock.
  void WriteInFlight()
  {
    std::weak_ptr<TNetConnection> Self = Weak();
    FSocket.async_write_some(asio::buffer(FInFlight), [Self](const asio::error_code& AError, size_t ASent) {
      if (std::shared_ptr<TNetConnection> Connection = Self.lock())
        Connection->WriteDone(AError, ASent);
    });
  }

  void WriteDone(const asio::error_code& AError, size_t ASent)
  {
    std::unique_lock<std::mutex> Lock(FLock);
    // The connection broke, or its linger ended, while the write was under way. What is left is
    // not sent.
    if (!WritableLocked()) {
      FWriting = false;
      return;
    }
    if (AError) {
      FWriting = false;
      Lock.unlock();
      Fail("send failed: " + AError.message());
      return;
    }
    FLastProgress = TSteadyClock::now();
    // The socket may take a part only: of 400 bytes with 150 written, 250 stay and are written
    // again before anything from FOut.
    FInFlight.erase(FInFlight.begin(), FInFlight.begin() + std::ptrdiff_t(ASent));
    if (!FInFlight.empty()) {
      Lock.unlock();
      WriteInFlight();
      return;
    }
    FWriting = false;
    // Sends what other threads queued during the write. FWriting has to be false by now, or the
    // call would return at once.
    WriteLocked();
    // The close came while the write was running, and this was the last of the output, so the end
    // of the stream can follow.
    if (FLingering && FOutHead == FOut.size() && !FWriting && !FWritePosted) {
      Lock.unlock();
      EndOutput();
    }
  }

  // FLock held: output may still go out (open, or closed and lingering).
  bool WritableLocked() const { return !FBroken && (!FClosed || FLingering); }

  // Main thread, after Shut: writes what the owner sent, then sends the end (FIN) and reads and drops
  // what the peer still sends until it ends too. Closing a socket that holds unread input resets the
  // connection, which throws away what the peer had not read yet. The timer's handler holds the
  // connection until then, or for the send timeout at the most.
  void BeginLinger()
  {
    // A send timeout below 100 ms is raised to 100 here, so that a short limit still leaves the
    // peer a moment to take the rest.
    FTimer.expires_after(std::chrono::milliseconds(std::max(FLimits.SendTimeoutMs, 100)));
    FTimer.async_wait([Self = shared_from_this()](const asio::error_code& AError) {
      if (!AError)
        Self->EndLinger();
    });
    bool Done;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      // With a write in flight nothing is sent here; WriteDone carries on with the backlog and
      // calls EndOutput when it is empty.
      if (!FWriting)
        SendRawLocked();
      Done = !FWriting && FOutHead == FOut.size() && !FBroken;
      if (!Done && !FBroken && !FWriting && !FWritePosted) {
        FWritePosted = true;
        std::weak_ptr<TNetConnection> Weak = weak_from_this();
        NetPost([Weak] {
          if (std::shared_ptr<TNetConnection> Connection = Weak.lock())
            Connection->StartWrite();
        });
      }
    }
    if (Done)
      EndOutput();
  }

  // Main thread: everything is written; the end goes out and the peer's rest is read and dropped.
  void EndOutput()
  {
    // StartWrite, WriteDone and BeginLinger can all arrive here; the flag makes the end go out
    // once.
    if (!FLingering || FOutputEnded)
      return;
    FOutputEnded = true;
    asio::error_code Ignored;
    FSocket.shutdown(tcp::socket::shutdown_send, Ignored);
    // If the peer ended already there is nothing to wait for. If a read from before the close is
    // still pending, ReadDone sees FOutputEnded and goes on from there, since two reads must not
    // share the buffer.
    if (FPeerEnded)
      EndLinger();
    else if (!FReading)
      DropInput();
  }

  void DropInput()
  {
    if (!FLingering || FReading)
      return;
    FReading = true;
    std::weak_ptr<TNetConnection> Weak = weak_from_this();
    // Reads over the whole buffer, including input the owner had not taken: ReceiveBuf gives -1
    // once the connection is closed, so nobody reads it any more. An error, which includes the
    // peer's end, finishes the linger.
    FSocket.async_read_some(asio::buffer(FIn), [Weak](const asio::error_code& AError, size_t) {
      if (std::shared_ptr<TNetConnection> Connection = Weak.lock()) {
        Connection->FReading = false;
        if (AError)
          Connection->EndLinger();
        else
          Connection->DropInput();
      }
    });
  }

  // Main thread: the descriptor closes with the last holder.
  void EndLinger()
  {
    // Reached by the deadline, the peer's end or a failure, whichever comes first; the others then
    // do nothing.
    if (!FLingering)
      return;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      FLingering = false;
      FOut.clear();
      FOutHead = 0;
    }
    asio::error_code Ignored;
    FSocket.shutdown(tcp::socket::shutdown_both, Ignored);
    FSocket.cancel(Ignored);
    // Cancelling the timer makes its handler run and go, and with it the strong reference that
    // kept the connection alive.
    FTimer.cancel();
  }

  void ReadMore()
  {
    if (FClosed || FReading)
      return;
    // Moves the untaken bytes to the front to make room behind them: with head 100 and tail 300,
    // 200 bytes move and the tail becomes 200. For TLS both stay 0, as the bytes go on to
    // OpenSSL's buffer.
    if (FInHead > 0) {
      std::memmove(FIn.data(), FIn.data() + FInHead, FInTail - FInHead);
      FInTail -= FInHead;
      FInHead = 0;
    }
    if (FInTail == FIn.size())
      return;   // a full buffer the owner does not read: the peer waits
    FReading = true;
    std::weak_ptr<TNetConnection> Self = Weak();
    FSocket.async_read_some(asio::buffer(FIn.data() + FInTail, FIn.size() - FInTail), [Self](const asio::error_code& AError, size_t AGot) {
      if (std::shared_ptr<TNetConnection> Connection = Self.lock())
        Connection->ReadDone(AError, AGot);
    });
  }

  void ReadDone(const asio::error_code& AError, size_t AGot)
  {
    // Cleared before anything else, since the paths below may start the next read and would be
    // refused while it is set.
    FReading = false;
    if (FClosed) {
      // A read from before the close: what came is dropped; the linger reads on once its output ended.
      if (FLingering) {
        if (AError)
          FPeerEnded = true;
        if (FOutputEnded)
          FPeerEnded ? EndLinger() : DropInput();
      }
      return;
    }
    if (AError) {
      // The peer's end is an ordinary close once the connection is up, but an error during the
      // handshake, where the owner would otherwise not learn why no connection came.
      if (AError == asio::error::eof) {
        FPeerEnded = true;
        if (!FUp)
          Fail("the connection was closed during the TLS handshake");
        else
          Shut(true);
      } else
        Fail(AError.message());
      return;
    }
    if (FSsl) {
      {
        std::lock_guard<std::mutex> Lock(FLock);
        // The encrypted bytes only pass through FIn. The memory buffer takes them all, and FInTail
        // does not move, so the next read uses the same place.
        BIO_write(SSL_get_rbio(FSsl), FIn.data() + FInTail, int(AGot));
      }
      if (!FUp) {
        HandshakeStep();
        return;
      }
    } else
      FInTail += AGot;
    Deliver();
  }

  // Bytes that arrived and were not taken yet (for TLS: maybe only part of a record).
  bool Unread()
  {
    if (!FSsl)
      return FInHead < FInTail;
    // Counts decrypted bytes not yet read as well as records not yet decrypted; either can be
    // there while the socket itself has nothing new to report.
    std::lock_guard<std::mutex> Lock(FLock);
    return SSL_pending(FSsl) > 0 || BIO_ctrl_pending(SSL_get_rbio(FSsl)) > 0;
  }

  // The owner's read event; more of it at the next turn while it leaves bytes unread.
  void Deliver()
  {
    if (FClosed || !FUp)
      return;
    const std::shared_ptr<TNetConnection> Self = shared_from_this();
    // Reset before each event, so that they describe what the owner did in this one call.
    FDrained = false;
    FConsumed = false;
    if (FOwner)
      FOwner->ConnectionRead(this);
    if (FClosed)
      return;
    // Set by ReceiveBuf when the owner read up to the end of a TLS stream. The close waits until
    // here so that it does not happen in the middle of the owner's handler.
    if (FPeerEnded) {
      Shut(true);
      return;
    }
    // All three are needed. An owner that took nothing would be called in a loop, and half a TLS
    // record counts as unread although no byte can come of it; there FDrained leads to ReadMore.
    // Posting instead of looping gives other connections their turn.
    if (!FDrained && FConsumed && Unread()) {
      std::weak_ptr<TNetConnection> Weak = weak_from_this();
      NetPost([Weak] {
        if (std::shared_ptr<TNetConnection> Connection = Weak.lock())
          Connection->Deliver();
      });
      return;
    }
    // Drained, or the owner took nothing this time: listen for more, behind what is still unread.
    ReadMore();
  }

  // Runs once from Start and again for each read until the handshake is decided. Each step
  // consumes what arrived and sends OpenSSL's answer.
  void HandshakeStep()
  {
    int Result, Error;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      Result = SSL_do_handshake(FSsl);
      Error = SSL_get_error(FSsl, Result);
      // Done before the result is looked at, so that the alert explaining a failed handshake is
      // also offered to the peer before the connection is cut.
      DrainSslOutputLocked();
      SendRawLocked();
      if (FOutHead < FOut.size() && !FWritePosted) {
        FWritePosted = true;
        std::weak_ptr<TNetConnection> Self = Weak();
        NetPost([Self] {
          if (std::shared_ptr<TNetConnection> Connection = Self.lock())
            Connection->StartWrite();
        });
      }
    }
    if (Result == 1) {
      FUp = true;
      if (FOwner)
        FOwner->ConnectionUp(this);
      if (FClosed)
        return;
      bool Buffered;
      {
        std::lock_guard<std::mutex> Lock(FLock);
        // The peer's first data may have come in the same read as its last handshake message. It
        // then lies in memory, and waiting for the socket could wait forever, so it is delivered
        // at once.
        Buffered = SSL_pending(FSsl) > 0 || BIO_ctrl_pending(SSL_get_rbio(FSsl)) > 0;
      }
      if (Buffered)
        Deliver();
      else
        ReadMore();
      return;
    }
    if (Error == SSL_ERROR_WANT_READ || Error == SSL_ERROR_WANT_WRITE) {
      ReadMore();
      return;
    }
    String Message = SslErrorText("TLS handshake failed");
    // Adds the reason a certificate was refused, such as its having expired, which the general
    // handshake error does not tell.
    const long Verify = SSL_get_verify_result(FSsl);
    if (Verify != X509_V_OK)
      Message += String(" (") + X509_verify_cert_error_string(Verify) + ")";
    Fail(Message);
  }

  void ArmTimer()
  {
    const Integer Shortest = std::min(FLimits.SendTimeoutMs, FLimits.ConnectTimeoutMs);
    // Checks four times per shortest timeout, between 20 and 1000 ms apart: 200 ms gives a check
    // each 50 ms, 40 ms gives 20 and 10 seconds gives 1000. A timeout is therefore noticed up to
    // about one tick late.
    const Integer Tick = std::clamp(Shortest / 4, 20, 1000);
    FTimer.expires_after(std::chrono::milliseconds(Tick));
    std::weak_ptr<TNetConnection> Self = Weak();
    FTimer.async_wait([Self](const asio::error_code& AError) {
      std::shared_ptr<TNetConnection> Connection = Self.lock();
      if (AError || !Connection || Connection->FClosed)
        return;
      Connection->CheckTimeouts();
    });
  }

  void CheckTimeouts()
  {
    const auto Now = TSteadyClock::now();
    // This limit covers the TLS handshake alone; the client's own timer covers the name lookup and
    // the TCP connection before it.
    if (!FUp && Now - FStarted > std::chrono::milliseconds(FLimits.ConnectTimeoutMs)) {
      Fail("the TLS handshake timed out");
      return;
    }
    bool Stalled;
    {
      std::lock_guard<std::mutex> Lock(FLock);
      // Measures the time without progress, not the time for the whole backlog. A slow peer that
      // keeps taking some bytes is not cut off.
      Stalled = FOut.size() - FOutHead + FInFlight.size() > 0 &&
                Now - FLastProgress > std::chrono::milliseconds(FLimits.SendTimeoutMs);
    }
    if (Stalled) {
      Fail("sending timed out: the peer takes no data");
      return;
    }
    ArmTimer();
  }

  tcp::socket FSocket;                        // waits on the main thread; raw sends under FLock
  TSocketLimits FLimits;
  SSL* FSsl = nullptr;                        // owned; used under FLock
  TNetConnectionOwner* FOwner = nullptr;      // not owned
  asio::steady_timer FTimer;
  Cardinal FLocal = 0, FRemote = 0;
  Word FRemotePort = 0;
  // Atomic because sending threads read them without the lock; both are set on the main thread.
  std::atomic<bool> FUp{false};
  std::atomic<bool> FClosed{false};
  TSteadyClock::time_point FStarted;

  mutable std::mutex FLock;                   // the output, the TLS state and FBroken
  std::vector<Byte> FOut;                     // unsent bytes from FOutHead on
  size_t FOutHead = 0;
  std::vector<Byte> FInFlight;                // the main thread's asynchronous write
  // An asynchronous write is under way and owns the order of the output: nothing is sent from FOut
  // until it is done.
  bool FWriting = false;
  bool FWritePosted = false;
  bool FBroken = false;
  bool FLingering = false;                    // closed for the owner, output still going out
  bool FOutputEnded = false;                  // main thread: the end was sent while lingering
  // When the socket last took bytes, or when output last began to wait; the send timeout counts
  // from here.
  TSteadyClock::time_point FLastProgress;

  std::array<Byte, 65536> FIn{};              // main thread: received, not yet taken (plain)
  size_t FInHead = 0, FInTail = 0;
  bool FReading = false;
  // No more input will come, by the end of the TCP stream or of the TLS one.
  bool FPeerEnded = false;
  // Set by ReceiveBuf for Deliver: FDrained when the owner read until nothing was left, FConsumed
  // when it took at least one byte.
  bool FDrained = false;
  bool FConsumed = false;
};

namespace {

TSslContext MakeClientContext(const TTlsClientOptions& AOptions, String& AError)
{
  TSslContext Context(SSL_CTX_new(TLS_client_method()));
  if (!Context) {
    AError = SslErrorText("TLS is not available");
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(Context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(Context.get(), SSL_VERIFY_PEER, nullptr);
  // Without a CA file the default certificate locations of the OpenSSL installation are used; with
  // one, that file is the only source of trust.
  const int Loaded = AOptions.CAFile.empty() ? SSL_CTX_set_default_verify_paths(Context.get())
                                             : SSL_CTX_load_verify_locations(Context.get(), AOptions.CAFile.c_str(), nullptr);
  if (Loaded != 1) {
    AError = SslErrorText(("cannot read the trusted certificates \"" + AOptions.CAFile + "\"").c_str());
    return nullptr;
  }
  return Context;
}

// Makes the client's side of a TLS connection, bound to the name its certificate must carry. The
// peer's chain is checked by the context; without the name set here, a valid certificate for some
// other host would pass as well.
SSL* MakeClientSsl(SSL_CTX* AContext, const String& AName, String& AError)
{
  SSL* Ssl = SSL_new(AContext);
  if (!Ssl) {
    AError = SslErrorText("TLS is not available");
    return nullptr;
  }
  Cardinal IP;
  bool Named;
  // A numeric address is compared with the IP addresses in the certificate. A host name is
  // compared with its names and is also sent to the server, so that one serving several hosts can
  // choose the right certificate; TLS allows no numeric address there.
  if (StringToIPv4(AName, IP))
    Named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(Ssl), AName.c_str()) == 1;
  else
    Named = SSL_set1_host(Ssl, AName.c_str()) == 1 && SSL_set_tlsext_host_name(Ssl, AName.c_str()) == 1;
  if (!Named) {
    SSL_free(Ssl);
    AError = SslErrorText(("cannot check certificates for \"" + AName + "\"").c_str());
    return nullptr;
  }
  // The SSL object owns both buffers from here on: the first is what it reads from, filled by
  // ReadDone, the second what it writes to, emptied by DrainSslOutputLocked.
  SSL_set_bio(Ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  SSL_set_connect_state(Ssl);
  return Ssl;
}

} // namespace

// --- client -----------------------------------------------------------------------------------

struct TClientSocket::TImpl : TNetConnectionOwner, std::enable_shared_from_this<TClientSocket::TImpl>
{
  explicit TImpl(TClientSocket* AOwner) : Owner(AOwner), Resolver(NetContext()), Timer(NetContext()) {}

  TClientSocket* Owner;                        // not owned; nullptr once it is gone
  tcp::resolver Resolver;
  asio::steady_timer Timer;
  // Set while an attempt runs, from the name lookup until the TCP connection stands; after that
  // Connection takes its place.
  std::unique_ptr<tcp::socket> Connecting;
  std::shared_ptr<TNetConnection> Connection;
  // Raised with every start and stop. Handlers remember the value they began with and do nothing
  // when it has changed, as cancelling does not call back a handler that is already queued.
  uint64_t Generation = 0;

  bool Active() const { return Connecting || Connection; }

  void Stop(bool AEvents)
  {
    ++Generation;
    asio::error_code Ignored;
    Resolver.cancel();
    Timer.cancel();
    if (Connecting) {
      Connecting->close(Ignored);
      Connecting.reset();
    }
    if (std::shared_ptr<TNetConnection> Open = Connection) {
      // Without events the connection is detached before it is shut, so the owner hears nothing.
      // With them, ConnectionClosed runs inside Shut, and Open keeps the object alive throughout.
      if (!AEvents) {
        Open->Detach();
        Connection.reset();
      }
      Open->Shut(AEvents);
      Connection.reset();
    }
  }

  void ReportError(const String& AMessage)
  {
    if (Owner && Owner->OnError)
      Owner->OnError(nullptr, AMessage);
  }

  void Start()
  {
    Stop(false);
    const uint64_t Current = ++Generation;
    const String Host = Owner->Host;
    const Word Port = Owner->Port;
    asio::ip::address_v4 Bind;
    if (!ParseBindAddress(Owner->BindAddress, Bind)) {
      Fail(Current, "\"" + Owner->BindAddress + "\" is not an IPv4 address to connect from");
      return;
    }
    // One limit for the lookup and the TCP connection together; the timer is not set again between
    // them.
    Timer.expires_after(std::chrono::milliseconds(Owner->Limits.ConnectTimeoutMs));
    std::weak_ptr<TImpl> Self = weak_from_this();
    Timer.async_wait([Self, Current](const asio::error_code& AError) {
      std::shared_ptr<TImpl> Impl = Self.lock();
      if (!AError && Impl && Impl->Generation == Current && Impl->Connecting)
        Impl->Fail(Current, "connecting timed out");
    });
    Cardinal Numeric;
    // A numeric host goes straight to the connection, without asking the resolver.
    if (StringToIPv4(Host, Numeric)) {
      Connect(Current, tcp::endpoint(SocketAddressOf(Numeric), Port), Bind);
      return;
    }
    Resolver.async_resolve(tcp::v4(), Host, std::to_string(Port),
                           [Self, Current, Bind, Host](const asio::error_code& AError, tcp::resolver::results_type AResults) {
                             std::shared_ptr<TImpl> Impl = Self.lock();
                             if (!Impl || Impl->Generation != Current)
                               return;
                             if (AError || AResults.empty()) {
                               Impl->Fail(Current, "cannot find the host \"" + Host + "\"");
                               return;
                             }
                             // Only the first address found is tried; the name's other addresses
                             // are not used when it fails.
                             Impl->Connect(Current, *AResults.begin(), Bind);
                           });
    // Marks the attempt as running while the name is looked up.
    Connecting = std::make_unique<tcp::socket>(NetContext());
  }

  void Fail(uint64_t AGeneration, const String& AMessage)
  {
    if (Generation != AGeneration)
      return;
    // The error handler may destroy the TClientSocket, which holds this object; Keep lets the call
    // finish.
    const std::shared_ptr<TImpl> Keep = shared_from_this();
    // Everything is cleared before the report, so that the handler can call Open again at once.
    // That raises Generation, and the old attempt's handlers stay silent.
    Stop(false);
    ReportError(AMessage);
  }

  void Connect(uint64_t AGeneration, const tcp::endpoint& AEndpoint, const asio::ip::address_v4& ABind)
  {
    // Replaces the socket that only marked the attempt as running during a lookup.
    Connecting = std::make_unique<tcp::socket>(NetContext());
    asio::error_code Error;
    Connecting->open(tcp::v4(), Error);
    // Port 0 lets the system pick the local port; without a bind address it picks the address too.
    if (!Error && !ABind.is_unspecified())
      Connecting->bind(tcp::endpoint(ABind, 0), Error);
    if (Error) {
      Fail(AGeneration, "cannot connect from " + ABind.to_string() + ": " + Error.message());
      return;
    }
    std::weak_ptr<TImpl> Self = weak_from_this();
    Connecting->async_connect(AEndpoint, [Self, AGeneration, AEndpoint](const asio::error_code& AError) {
      std::shared_ptr<TImpl> Impl = Self.lock();
      if (!Impl || Impl->Generation != AGeneration || !Impl->Connecting)
        return;
      if (AError) {
        Impl->Fail(AGeneration, "cannot connect to " + AEndpoint.address().to_string() + ":" +
                                    std::to_string(AEndpoint.port()) + ": " + AError.message());
        return;
      }
      Impl->Connected(AGeneration);
    });
  }

  void Connected(uint64_t AGeneration)
  {
    SSL* Ssl = nullptr;
    if (Owner->Tls.Enabled) {
      String Error;
      // Needed only until this method returns: the SSL object made from it holds its own
      // reference. The TLS side is set up while Connecting is still there, so that a failure ends
      // like any other failed attempt.
      TSslContext Context = MakeClientContext(Owner->Tls, Error);
      const String Name = Owner->Tls.ServerName.empty() ? Owner->Host : Owner->Tls.ServerName;
      if (Context)
        Ssl = MakeClientSsl(Context.get(), Name, Error);
      if (!Ssl) {
        Fail(AGeneration, Error);
        return;
      }
    }
    Timer.cancel();
    tcp::socket Socket = std::move(*Connecting);
    Connecting.reset();
    // Stored before Start, as a plain connection calls OnConnect from within it, and Socket()
    // should already give the connection there.
    Connection = TNetConnection::Make(std::move(Socket), Owner->Limits, Ssl, this);
    Connection->Start();
  }

  void ConnectionUp(TNetConnection* AConnection) override
  {
    if (Owner && Owner->OnConnect)
      Owner->OnConnect(AConnection);
  }

  void ConnectionRead(TNetConnection* AConnection) override
  {
    if (Owner && Owner->OnRead)
      Owner->OnRead(AConnection);
  }

  void ConnectionError(TNetConnection* AConnection, const String& AMessage) override
  {
    // A failure during the TLS handshake is reported without a socket, like a failed connection
    // attempt, because the owner was never told of that socket.
    if (Owner && Owner->OnError)
      Owner->OnError(AConnection->Connected() ? AConnection : nullptr, AMessage);
  }

  void ConnectionClosed(TNetConnection* AConnection, bool AWasUp) override
  {
    const std::shared_ptr<TImpl> Keep = shared_from_this();
    std::shared_ptr<TNetConnection> Closed;
    // Taken out before OnDisconnect, so that the handler finds the client inactive and may open it
    // again. Closed keeps the object valid while the handler uses it.
    if (Connection.get() == AConnection)
      Closed.swap(Connection);
    if (AWasUp && Owner && Owner->OnDisconnect)
      Owner->OnDisconnect(AConnection);
  }
};

TClientSocket::TClientSocket() : F(std::make_shared<TImpl>(this)) {}

TClientSocket::~TClientSocket()
{
  // Closes without events. Handlers still queued may keep the implementation alive for a while, so
  // its pointer to this object is cleared as well.
  F->Stop(false);
  F->Owner = nullptr;
}

void TClientSocket::Open()
{
  NetEnsurePolled();
  F->Start();
}
void TClientSocket::Close() { F->Stop(true); }
bool TClientSocket::Active() const { return F->Active(); }

TCustomWinSocket* TClientSocket::Socket() const
{
  // A connection in its TLS handshake makes the client active but is not given out yet.
  return F->Connection && F->Connection->Connected() ? F->Connection.get() : nullptr;
}

std::shared_ptr<TCustomWinSocket> TClientSocket::SharedSocket() const
{
  // For holders on other threads: the object stays valid after a close, and sending on it then
  // just returns false.
  return F->Connection && F->Connection->Connected() ? F->Connection : nullptr;
}

// --- server -----------------------------------------------------------------------------------

struct TServerSocket::TImpl : TNetConnectionOwner, std::enable_shared_from_this<TServerSocket::TImpl>
{
  explicit TImpl(TServerSocket* AOwner) : Owner(AOwner), Acceptor(NetContext()), Retry(NetContext()) {}

  TServerSocket* Owner;                        // not owned; nullptr once it is gone
  tcp::acceptor Acceptor;
  asio::steady_timer Retry;
  TSslContext Tls;
  // Accepted but not announced yet. They move to Connections in ConnectionUp, and until then the
  // owner neither sees nor counts them.
  std::vector<std::shared_ptr<TNetConnection>> Handshaking;
  std::vector<std::shared_ptr<TNetConnection>> Connections;
  uint64_t Generation = 0;

  bool Open(String& AError)
  {
    Stop(false);
    asio::ip::address_v4 Bind;
    if (!ParseBindAddress(Owner->BindAddress, Bind)) {
      AError = "\"" + Owner->BindAddress + "\" is not an IPv4 address to listen on";
      return false;
    }
    if (Owner->Tls.Enabled) {
      // The certificate and its key are loaded and compared before the port is opened, so a bad
      // file is reported by Open and not by each client's handshake.
      Tls.reset(SSL_CTX_new(TLS_server_method()));
      if (!Tls || SSL_CTX_use_certificate_chain_file(Tls.get(), Owner->Tls.CertificateFile.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(Tls.get(), Owner->Tls.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
          SSL_CTX_check_private_key(Tls.get()) != 1) {
        AError = SslErrorText(("cannot use the certificate \"" + Owner->Tls.CertificateFile + "\" with the key \"" +
                               Owner->Tls.KeyFile + "\"").c_str());
        Tls.reset();
        return false;
      }
      SSL_CTX_set_min_proto_version(Tls.get(), TLS1_2_VERSION);
    }
    asio::error_code Error;
    const tcp::endpoint Endpoint(Bind, Owner->Port);
    Acceptor.open(tcp::v4(), Error);
    // Each step runs only if the ones before it worked, and Error keeps the first failure. Reusing
    // the address lets a restarted server listen again while the system still remembers its old
    // connections.
    if (!Error)
      Acceptor.set_option(tcp::acceptor::reuse_address(true), Error);
    if (!Error)
      Acceptor.bind(Endpoint, Error);
    if (!Error)
      Acceptor.listen(asio::socket_base::max_listen_connections, Error);
    if (Error) {
      AError = "cannot listen on " + Endpoint.address().to_string() + ":" + std::to_string(Endpoint.port()) + ": " +
               Error.message();
      asio::error_code Ignored;
      Acceptor.close(Ignored);
      return false;
    }
    Accept(++Generation);
    return true;
  }

  void Accept(uint64_t AGeneration)
  {
    std::weak_ptr<TImpl> Self = weak_from_this();
    Acceptor.async_accept([Self, AGeneration](const asio::error_code& AError, tcp::socket ASocket) {
      std::shared_ptr<TImpl> Impl = Self.lock();
      // Drops what completes after a Stop or for an earlier Open; a socket accepted by then closes
      // as it goes out of scope.
      if (!Impl || Impl->Generation != AGeneration || !Impl->Acceptor.is_open())
        return;
      if (AError) {
        // Out of descriptors and the like: try again a little later instead of spinning.
        Impl->Retry.expires_after(std::chrono::milliseconds(100));
        Impl->Retry.async_wait([Self, AGeneration](const asio::error_code& ARetryError) {
          std::shared_ptr<TImpl> Again = Self.lock();
          if (!ARetryError && Again && Again->Generation == AGeneration)
            Again->Accept(AGeneration);
        });
        return;
      }
      Impl->Accepted(std::move(ASocket));
      // Accepts one at a time and asks for the next here. If a handler in Accepted closed the
      // server, this accept fails and the check of Generation drops it.
      Impl->Accept(AGeneration);
    });
  }

  void Accepted(tcp::socket ASocket)
  {
    // Asked before any TLS work is spent on the peer. A peer whose address can no longer be read
    // is refused too.
    if (Owner && Owner->AcceptFilter) {
      asio::error_code Error;
      const tcp::endpoint Remote = ASocket.remote_endpoint(Error);
      if (Error || !Owner->AcceptFilter(SocketAddressID(Remote.address())))
        return;                                // the socket closes as it goes
    }
    SSL* Ssl = nullptr;
    if (Tls) {
      Ssl = SSL_new(Tls.get());
      if (!Ssl)
        return;
      SSL_set_bio(Ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
      SSL_set_accept_state(Ssl);
    }
    std::shared_ptr<TNetConnection> Connection = TNetConnection::Make(std::move(ASocket), Owner->Limits, Ssl, this);
    // Has to be listed before Start: a plain connection comes up inside that call, and
    // ConnectionUp ignores one it does not find here.
    Handshaking.push_back(Connection);
    Connection->Start();
  }

  void Stop(bool AEvents)
  {
    ++Generation;
    asio::error_code Ignored;
    Acceptor.close(Ignored);
    Retry.cancel();
    std::vector<std::shared_ptr<TNetConnection>> Pending;
    // Moved to a local list, so that nothing done while closing can change the list being walked.
    Pending.swap(Handshaking);
    for (const std::shared_ptr<TNetConnection>& Connection : Pending) {
      Connection->Detach();
      Connection->Shut(false);
    }
    // Takes the last one afresh at each turn instead of iterating, as OnClientDisconnect may close
    // other connections and shorten the list.
    while (!Connections.empty()) {
      std::shared_ptr<TNetConnection> Connection = Connections.back();
      if (!AEvents) {
        Connections.pop_back();
        Connection->Detach();
      }
      Connection->Shut(AEvents);
      // ConnectionClosed has normally removed it already. If it was closed before and Shut did
      // nothing, it is removed here, or the loop would not end.
      if (!Connections.empty() && Connections.back() == Connection)
        Connections.pop_back();
    }
    Tls.reset();
  }

  // Hands the erased reference to the caller, so the object outlives its place in the list;
  // ARemoved stays as it was when nothing matches.
  static void Remove(std::vector<std::shared_ptr<TNetConnection>>& AList, TNetConnection* AConnection,
                     std::shared_ptr<TNetConnection>& ARemoved)
  {
    for (auto It = AList.begin(); It != AList.end(); ++It)
      if (It->get() == AConnection) {
        ARemoved = *It;
        AList.erase(It);
        return;
      }
  }

  void ConnectionUp(TNetConnection* AConnection) override
  {
    std::shared_ptr<TNetConnection> Connection;
    Remove(Handshaking, AConnection, Connection);
    if (!Connection)
      return;
    Connections.push_back(Connection);
    if (Owner && Owner->OnClientConnect)
      Owner->OnClientConnect(AConnection);
  }

  void ConnectionRead(TNetConnection* AConnection) override
  {
    if (Owner && Owner->OnClientRead)
      Owner->OnClientRead(AConnection);
  }

  void ConnectionError(TNetConnection* AConnection, const String& AMessage) override
  {
    // Failures before a connection came up are not reported, as the owner never heard of that
    // client. A client that fails its TLS handshake disappears silently.
    if (AConnection->Connected() && Owner && Owner->OnClientError)
      Owner->OnClientError(AConnection, AMessage);
  }

  void ConnectionClosed(TNetConnection* AConnection, bool AWasUp) override
  {
    const std::shared_ptr<TImpl> Keep = shared_from_this();
    std::shared_ptr<TNetConnection> Closed;
    Remove(Handshaking, AConnection, Closed);
    // Out of both lists before the event, so that ActiveConnections no longer counts it in the
    // handler; Closed holds it until then.
    Remove(Connections, AConnection, Closed);
    if (AWasUp && Owner && Owner->OnClientDisconnect)
      Owner->OnClientDisconnect(AConnection);
  }
};

TServerSocket::TServerSocket() : F(std::make_shared<TImpl>(this)) {}

TServerSocket::~TServerSocket()
{
  F->Stop(false);
  F->Owner = nullptr;
}

bool TServerSocket::Open(String* AError)
{
  NetEnsurePolled();
  String Error;
  const bool Opened = F->Open(Error);
  // Also written on success, where it becomes empty.
  if (AError)
    *AError = Error;
  return Opened;
}

void TServerSocket::Close() { F->Stop(true); }
bool TServerSocket::Active() const { return F->Acceptor.is_open(); }

Word TServerSocket::ListeningPort() const
{
  asio::error_code Ignored;
  // Asks the socket, so it gives the port the system chose when the server was opened with port 0.
  return F->Acceptor.is_open() ? F->Acceptor.local_endpoint(Ignored).port() : 0;
}

Integer TServerSocket::ActiveConnections() const { return Integer(F->Connections.size()); }

// Positions shift as connections come and go, so an index is good only until the next event.
TCustomWinSocket* TServerSocket::Connection(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < ActiveConnections() ? F->Connections[size_t(AIndex)].get() : nullptr;
}

std::shared_ptr<TCustomWinSocket> TServerSocket::SharedConnection(const TCustomWinSocket* ASocket) const
{
  for (const std::shared_ptr<TNetConnection>& Connection : F->Connections)
    if (Connection.get() == ASocket)
      return Connection;
  return nullptr;
}

// --- UDP --------------------------------------------------------------------------------------

struct TUdpSocket::TImpl : std::enable_shared_from_this<TUdpSocket::TImpl>
{
  explicit TImpl(TUdpSocket* AOwner) : Owner(AOwner), Socket(NetContext()) {}

  TUdpSocket* Owner;                           // not owned; nullptr once it is gone
  udp::socket Socket;
  // Large enough for any IPv4 datagram. It is used again for the next one, so the bytes given to
  // OnRead are valid only during that call.
  std::array<Byte, 65536> Buffer{};
  udp::endpoint From;
  udp::endpoint Target;
  bool TargetBroadcast = false;
  uint64_t Generation = 0;
  uint64_t BudgetPoll = 0;
  Integer Handled = 0;

  void Receive(uint64_t AGeneration)
  {
    std::weak_ptr<TImpl> Self = weak_from_this();
    Socket.async_receive_from(asio::buffer(Buffer), From, [Self, AGeneration](const asio::error_code& AError, size_t AGot) {
      std::shared_ptr<TImpl> Impl = Self.lock();
      if (!Impl || Impl->Generation != AGeneration || !Impl->Socket.is_open())
        return;
      // A receive error skips just this delivery; Drain goes on listening, so one error does not
      // end reception.
      if (!AError)
        Impl->Deliver(AGot);
      Impl->Drain(AGeneration);
    });
  }

  // Counts a datagram against this poll's budget and hands it on.
  void Deliver(size_t AGot)
  {
    // The first datagram of a new poll starts the count again.
    if (BudgetPoll != NetPollCount()) {
      BudgetPoll = NetPollCount();
      Handled = 0;
    }
    ++Handled;
    if (Owner && Owner->OnRead)
      Owner->OnRead(std::span<const Byte>(Buffer.data(), AGot), SocketAddressID(From.address()), From.port());
  }

  // Takes what is waiting up to the budget; past it, listening resumes at the next poll.
  void Drain(uint64_t AGeneration)
  {
    // A budget of 0 or less counts as 1, or nothing would ever be taken.
    const Integer Budget = Owner ? std::max(1, Owner->DatagramBudget) : 1;
    // Checked at each turn because OnRead may close the socket or open it anew, which changes
    // Generation.
    while (Generation == AGeneration && Socket.is_open() && Handled < Budget) {
      asio::error_code Error;
      // The socket is non-blocking, so an empty queue comes back as an error and ends the loop
      // instead of waiting.
      const size_t Got = Socket.receive_from(asio::buffer(Buffer), From, 0, Error);
      if (Error)
        break;
      Deliver(Got);
    }
    if (Generation != AGeneration || !Socket.is_open())
      return;
    // With a budget of 3 and five datagrams waiting, three are handled now and two in the next
    // poll, so a flood cannot hold up the rest of the main loop. A count left from an earlier poll
    // does not matter.
    if (Handled >= Budget && BudgetPoll == NetPollCount()) {
      std::weak_ptr<TImpl> Self = weak_from_this();
      NetResumeNextPoll([Self, AGeneration] {
        std::shared_ptr<TImpl> Impl = Self.lock();
        if (Impl && Impl->Generation == AGeneration && Impl->Socket.is_open())
          Impl->Receive(AGeneration);
      });
      return;
    }
    Receive(AGeneration);
  }

  void Stop()
  {
    ++Generation;
    asio::error_code Ignored;
    Socket.close(Ignored);
  }

  bool Send(const udp::endpoint& ATo, std::span<const std::span<const Byte>> APieces, bool ABroadcast)
  {
    if (!Socket.is_open())
      return false;
    // The pieces are gathered into one datagram without being joined in memory first.
    std::vector<asio::const_buffer> Buffers;
    for (const std::span<const Byte>& Piece : APieces)
      Buffers.emplace_back(Piece.data(), Piece.size());
    asio::error_code Error;
    // The system refuses broadcast addresses unless this option is on. It is turned off again
    // afterwards, so a later send without ABroadcast cannot reach one by mistake.
    if (ABroadcast)
      Socket.set_option(asio::socket_base::broadcast(true), Error);
    if (!Error)
      Socket.send_to(Buffers, ATo, 0, Error);
    if (ABroadcast) {
      asio::error_code Ignored;
      Socket.set_option(asio::socket_base::broadcast(false), Ignored);
    }
    return !Error;
  }
};

TUdpSocket::TUdpSocket() : F(std::make_shared<TImpl>(this)) {}

TUdpSocket::~TUdpSocket()
{
  F->Stop();
  F->Owner = nullptr;
}

bool TUdpSocket::Open(const String& ABindAddress, Word APort, String* AError)
{
  NetEnsurePolled();
  F->Stop();
  asio::ip::address_v4 Bind;
  String Message;
  if (!ParseBindAddress(ABindAddress, Bind))
    Message = "\"" + ABindAddress + "\" is not an IPv4 address to listen on";
  else {
    asio::error_code Error;
    F->Socket.open(udp::v4(), Error);
    if (!Error)
      F->Socket.set_option(asio::socket_base::reuse_address(true), Error);
    if (!Error)
      F->Socket.bind(udp::endpoint(Bind, APort), Error);
    // Drain relies on this: it reads until the socket has nothing more, and a blocking socket
    // would stop the main thread there.
    if (!Error)
      F->Socket.non_blocking(true, Error);
    if (Error) {
      Message = "cannot listen for datagrams on " + Bind.to_string() + ":" + std::to_string(APort) + ": " + Error.message();
      asio::error_code Ignored;
      F->Socket.close(Ignored);
    }
  }
  if (AError)
    *AError = Message;
  if (!Message.empty())
    return false;
  F->Receive(++F->Generation);
  return true;
}

void TUdpSocket::Close() { F->Stop(); }
bool TUdpSocket::Active() const { return F->Socket.is_open(); }

Word TUdpSocket::LocalPort() const
{
  asio::error_code Ignored;
  return F->Socket.is_open() ? F->Socket.local_endpoint(Ignored).port() : 0;
}

void TUdpSocket::SetTarget(Cardinal AAddress, Word APort, bool ABroadcast)
{
  // Only remembered for SendDatagram. The socket is not connected to it, so datagrams from other
  // senders still arrive, and the target outlasts a Close and a new Open.
  F->Target = udp::endpoint(SocketAddressOf(AAddress), APort);
  F->TargetBroadcast = ABroadcast;
}

bool TUdpSocket::SendDatagram(std::span<const std::span<const Byte>> APieces)
{
  return F->Send(F->Target, APieces, F->TargetBroadcast);
}

bool TUdpSocket::SendDatagramTo(Cardinal AAddress, Word APort, std::span<const std::span<const Byte>> APieces, bool ABroadcast)
{
  return F->Send(udp::endpoint(SocketAddressOf(AAddress), APort), APieces, ABroadcast);
}
