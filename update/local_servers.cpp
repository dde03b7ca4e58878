/*
 * Runs two loopback TCP servers, one for HTTP files and one for the update query, and builds the
 * packages and descriptions they can serve. Each server has an accept thread that starts one
 * thread per connection; one lock per server guards its settings, its request list and its list of
 * threads. Socket waits last at most 50 ms before the stop flag is read again, which is what lets
 * a destructor set the flag and join the threads. For a signed answer the description is turned
 * into bytes, signed, put into a payload and wrapped in a package, ready for SetAnswer.
 */
#include "update/local_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/strings.h"
#include "update/signature.h"

namespace {

// Listens on 127.0.0.1 at a free port.
int ServeListen(Word& APort)
{
  const int S = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (S < 0)
    throw Exception("Cannot open a socket");
  const int One = 1;
  setsockopt(S, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
  // The port stays 0 here, so bind picks a free one; getsockname then writes the chosen port back
  // into the same structure.
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof(A);
  if (bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0 || listen(S, 64) != 0 ||
      getsockname(S, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    close(S);
    throw Exception("Cannot listen on 127.0.0.1");
  }
  APort = ntohs(A.sin_port);
  return S;
}

// Waits up to 50 ms for AEvents; the poll result's events, 0 on time-out.
short ServeWait(int ASocket, short AEvents)
{
  pollfd P{ASocket, AEvents, 0};
  // An interrupted or failed poll also gives 0, so callers treat it as a time-out and try again.
  // The result may hold POLLHUP or POLLERR although nobody asked for them.
  return poll(&P, 1, 50) > 0 ? P.revents : 0;
}

// Accepts connections until AStop; each runs AServe on a thread kept in AThreads.
template <class TServe>
void ServeAccept(int AListen, std::atomic<bool>& AStop, std::mutex& ALock, std::vector<std::thread>& AThreads,
                 TServe AServe)
{
  while (!AStop) {
    if (!(ServeWait(AListen, POLLIN) & POLLIN))
      continue;
    const int C = accept4(AListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (C < 0)
      continue;
    // ServeJoin empties the same vector, hence the lock. The thread closes C once AServe returns,
    // so a serve method ends its connection just by returning and must not close the socket
    // itself. Finished threads stay in the vector until ServeJoin.
    std::lock_guard<std::mutex> Guard(ALock);
    AThreads.emplace_back([AServe, C] { AServe(C); close(C); });
  }
}

// Stops a server in a fixed order: the flag, the accept thread, the connection threads, the
// listening socket. The accept thread must be gone before the vector is taken, or it could add a
// thread that nobody joins.
void ServeJoin(std::atomic<bool>& AStop, std::thread& AAccept, std::mutex& ALock, std::vector<std::thread>& AThreads,
               int AListen)
{
  AStop = true;
  if (AAccept.joinable())
    AAccept.join();
  // The threads are moved out under the lock but joined without it: a connection thread may still
  // need that lock to finish, and joining while holding it would deadlock.
  std::vector<std::thread> Threads;
  {
    std::lock_guard<std::mutex> Guard(ALock);
    Threads.swap(AThreads);
  }
  for (std::thread& T : Threads)
    T.join();
  if (AListen >= 0)
    close(AListen);
}

// Sends all of ABytes unless the peer goes or AStop; false then.
bool ServeSend(int ASocket, const char* AData, size_t ACount, const std::atomic<bool>& AStop)
{
  while (ACount > 0) {
    if (AStop)
      return false;
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
    // process. MSG_DONTWAIT keeps a full send buffer from blocking beyond AStop.
    const ssize_t N = send(ASocket, AData, ACount, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N > 0) {
      AData += N;
      ACount -= size_t(N);
    } else if (N < 0 && (errno == EAGAIN || errno == EINTR)) {
      ServeWait(ASocket, POLLOUT);
    } else
      return false;
  }
  return true;
}

// Waits until the peer closes or AStop.
void ServeHold(int ASocket, const std::atomic<bool>& AStop)
{
  char Buffer[4096];
  while (!AStop) {
    const short R = ServeWait(ASocket, POLLIN);
    if (R & (POLLHUP | POLLERR))
      return;
    // What the peer sends is read and thrown away; left unread it would keep POLLIN set and make
    // this loop spin.
    if ((R & POLLIN) && recv(ASocket, Buffer, sizeof(Buffer), 0) <= 0)
      return;
  }
}

// Reads exactly ACount bytes; false when the peer closes first or AStop.
bool ServeRead(int ASocket, String& AOut, size_t ACount, const std::atomic<bool>& AStop)
{
  char Buffer[4096];
  // ACount is the total size AOut should reach, not the number of bytes to add, so a second call
  // can extend what a first one read.
  while (AOut.size() < ACount) {
    if (AStop)
      return false;
    if (!(ServeWait(ASocket, POLLIN) & (POLLIN | POLLHUP)))
      continue;
    const ssize_t N = recv(ASocket, Buffer, std::min(sizeof(Buffer), ACount - AOut.size()), 0);
    if (N <= 0)
      return false;
    AOut.append(Buffer, size_t(N));
  }
  return true;
}

// Value of the first line named AName, without regard to case, trimmed; empty when there is none.
// The colon must follow the name directly: for "Range", the line "range: bytes=400-" gives
// "bytes=400-", while "Range-X: 1" does not match.
String ServeHeaderValue(const String& AHead, const String& AName)
{
  std::istringstream In(AHead);
  String Line;
  while (std::getline(In, Line)) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.size() > AName.size() && SameText(Line.substr(0, AName.size()), AName) && Line[AName.size()] == ':')
      return Trim(Line.substr(AName.size() + 1));
  }
  return String();
}

// Appends the value as it lies in memory, in the machine's byte order, so T must be a plain number
// type. On a little-endian machine the Word 430 becomes AE 01.
template <class T> void ServePut(String& AOut, T AValue)
{
  char Bytes[sizeof(T)];
  std::memcpy(Bytes, &AValue, sizeof(T));
  AOut.append(Bytes, sizeof(T));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TLocalHttpServer::TLocalHttpServer()
{
  // The socket listens before the thread starts, so the port is known and clients can already
  // connect when the constructor returns.
  FListen = ServeListen(FPort);
  FAcceptThread = std::thread([this] {
    ServeAccept(FListen, FStop, FLock, FConnections, [this](int C) { Serve(C); });
  });
}

TLocalHttpServer::~TLocalHttpServer()
{
  ServeJoin(FStop, FAcceptThread, FLock, FConnections, FListen);
}

String TLocalHttpServer::Url(const String& APath) const
{
  return "http://127.0.0.1:" + std::to_string(FPort) + "/" + APath;
}

void TLocalHttpServer::AddFile(const String& APath, const String& ABytes)
{
  std::lock_guard<std::mutex> Guard(FLock);
  // A new string replaces the old one instead of changing it, so a reply under way keeps the bytes
  // it got from Lookup.
  FFiles["/" + APath] = std::make_shared<const String>(ABytes);
}

void TLocalHttpServer::ServeFolder(const String& ANativeFolder)
{
  std::lock_guard<std::mutex> Guard(FLock);
  FFolder = ANativeFolder;
}

void TLocalHttpServer::SetSwitches(const String& APath, const THttpSwitches& ASwitches)
{
  std::lock_guard<std::mutex> Guard(FLock);
  FSwitches["/" + APath] = ASwitches;
  // Forgetting the count arms DropOnce again: the next GET of this path can be dropped even if an
  // earlier one was.
  FDrops.erase("/" + APath);
}

void TLocalHttpServer::SetDefaultSwitches(const THttpSwitches& ASwitches)
{
  std::lock_guard<std::mutex> Guard(FLock);
  FDefault = ASwitches;
  // The counts of all paths go, also of those that have switches of their own.
  FDrops.clear();
}

std::vector<String> TLocalHttpServer::Requests() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

Integer TLocalHttpServer::RequestCount() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return Integer(FRequests.size());
}

// Finds the switches and the bytes for a request path and decides whether this request is to be
// dropped. The switches are filled in even when the result is false, since a redirect or a status
// applies to a path without a file too.
bool TLocalHttpServer::Lookup(const String& APath, bool AHead, std::shared_ptr<const String>& ABytes, THttpSwitches& ASwitches,
                              bool& ADrop)
{
  std::lock_guard<std::mutex> Guard(FLock);
  auto S = FSwitches.find(APath);
  // A path's own switches replace the default ones as a whole; the two are not merged.
  ASwitches = S != FSwitches.end() ? S->second : FDefault;
  ADrop = false;
  // HEAD neither drops nor uses up the one drop. Test and count happen under the same lock, so of
  // two GETs at once only one gets it. DropAfter 0 counts as set and drops before the first body
  // byte.
  if (!AHead && ASwitches.DropAfter >= 0 && (!ASwitches.DropOnce || FDrops[APath] == 0)) {
    ADrop = true;
    ++FDrops[APath];
  }
  auto F = FFiles.find(APath);
  if (F != FFiles.end()) {
    ABytes = F->second;
    return true;
  }
  // Added files were tried first and win over the folder. A path with ".." anywhere, even inside a
  // name such as "a..b", is not found.
  if (FFolder.empty() || APath.find("..") != String::npos)
    return false;
  std::ifstream In(FFolder + APath, std::ios::binary);
  if (!In || std::filesystem::is_directory(FFolder + APath))
    return false;
  std::ostringstream Out;
  Out << In.rdbuf();
  ABytes = std::make_shared<const String>(Out.str());
  return true;
}

// Serves requests on one connection until the peer goes, the server stops or a reply has to end
// with a close.
void TLocalHttpServer::Serve(int ASocket)
{
  ++FOpen;
  // Counts down in its destructor, so each of the returns below is covered.
  struct TCount { std::atomic<Integer>& N; ~TCount() { --N; } } Count{FOpen};
  // Bytes received beyond one request head stay here for the next round, so requests sent back to
  // back are answered in order.
  String Pending;
  while (!FStop) {
    // One request head.
    size_t End;
    while ((End = Pending.find("\r\n\r\n")) == String::npos) {
      if (FStop || Pending.size() > 65536)
        return;
      const short R = ServeWait(ASocket, POLLIN);
      if (!(R & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char Buffer[4096];
      const ssize_t N = recv(ASocket, Buffer, sizeof(Buffer), 0);
      if (N <= 0)
        return;
      Pending.append(Buffer, size_t(N));
    }
    const String Head = Pending.substr(0, End + 2);
    Pending.erase(0, End + 4);
    const size_t Sp1 = Head.find(' ');
    const size_t Sp2 = Head.find(' ', Sp1 + 1);
    // Without a first space, Sp1 + 1 wraps to 0 and the second search fails as well, so testing
    // after both searches is enough.
    if (Sp1 == String::npos || Sp2 == String::npos)
      return;
    const String Method = Head.substr(0, Sp1);
    const String Path = Head.substr(Sp1 + 1, Sp2 - Sp1 - 1);
    String Range = ServeHeaderValue(Head, "Range");
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FRequests.push_back(Method + " " + Path + " " + Range);
    }
    const bool IsHead = Method == "HEAD";
    std::shared_ptr<const String> File;
    THttpSwitches Sw;
    bool Drop = false;
    const bool Found = Lookup(Path, IsHead, File, Sw, Drop);
    String Reply, Page;
    std::string_view Body;
    bool CloseAfter = false;
    // The order sets which switch wins: a redirect, then a set status or a missing file, then
    // NoHead, and only then the file itself.
    if (!Sw.RedirectTo.empty()) {
      Reply = "HTTP/1.1 302 Found\r\nLocation: " + Sw.RedirectTo + "\r\nContent-Length: 0\r\n\r\n";
    } else if (Sw.Status != 0 || !Found) {
      const Integer Status = Sw.Status != 0 ? Sw.Status : 404;
      Page = "<html><body>error " + std::to_string(Status) + "</body></html>";
      // Body only views its text; Page and File are declared outside the branches so that they
      // outlive the sending below.
      Body = Page;
      Reply = "HTTP/1.1 " + std::to_string(Status) + " Error\r\nContent-Type: text/html\r\nContent-Length: " +
              std::to_string(Body.size()) + "\r\n\r\n";
    } else if (IsHead && Sw.NoHead) {
      Reply = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
    } else {
      if (Sw.ExtraBytes > 0 || Sw.Corrupt) {
        // The changes go into a copy, as the stored string is shared with other requests. Ranges
        // and lengths below are those of the changed copy, extra bytes included.
        String Changed = *File + String(size_t(std::max<Int64>(Sw.ExtraBytes, 0)), 'x');
        if (Sw.Corrupt && !Changed.empty())
          Changed[Changed.size() / 2] ^= 0x55;
        File = std::make_shared<const String>(std::move(Changed));
      }
      const String& Bytes = *File;
      uint64_t Start = 0;
      bool Partial = false;
      if (!Sw.IgnoreRange && Range.rfind("bytes=", 0) == 0) {
        // Only the start is read and the answer runs to the end of the file. For 1000 bytes,
        // "bytes=400-" gives 206 with "bytes 400-999/1000" and a length of 600; a start of 1000
        // gives 416.
        Start = std::strtoull(Range.c_str() + 6, nullptr, 10);
        Partial = true;
      }
      if (Partial && Start >= Bytes.size() && !Bytes.empty()) {
        Reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(Bytes.size()) +
                "\r\nContent-Length: 0\r\n\r\n";
      } else {
        Body = std::string_view(Bytes).substr(size_t(std::min<uint64_t>(Start, Bytes.size())));
        Reply = Partial ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(Start) + "-" +
                          std::to_string(Bytes.size() - 1) + "/" + std::to_string(Bytes.size()) + "\r\n"
                        : "HTTP/1.1 200 OK\r\n";
        Reply += "Content-Type: application/octet-stream\r\n";
        // Without a length only the close tells the client where the body ends, so the connection
        // cannot serve another request.
        if (Sw.NoContentLength || (Sw.GetWithoutLength && !IsHead)) {
          Reply += "Connection: close\r\n";
          CloseAfter = true;
        } else
          Reply += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
        Reply += "\r\n";
      }
    }
    // Dropped only now, after the header took its length from the body: HEAD announces the size
    // but sends none of it.
    if (IsHead)
      Body = std::string_view();
    if (!ServeSend(ASocket, Reply.data(), Reply.size(), FStop))
      return;
    // The smaller limit applies, while the header still announces the whole body. With 1000 bytes,
    // a drop after 400 and a stall after 300, 300 bytes go out and the connection closes, as the
    // drop is tested first.
    size_t Limit = Body.size();
    if (Drop)
      Limit = std::min<size_t>(Limit, size_t(Sw.DropAfter));
    if (Sw.StallAfter >= 0)
      Limit = std::min<size_t>(Limit, size_t(Sw.StallAfter));
    for (size_t Done = 0; Done < Limit;) {
      // At least 1 byte per piece, or a BytesPerWrite of 0 would never end the loop.
      const size_t N = std::min<size_t>(Limit - Done, size_t(std::max(Sw.BytesPerWrite, 1)));
      if (!ServeSend(ASocket, Body.data() + Done, N, FStop))
        return;
      Done += N;
    }
    if (Drop && Limit < Body.size())
      return;
    if (Sw.StallAfter >= 0 && Limit < Body.size()) {
      ServeHold(ASocket, FStop);
      return;
    }
    if (CloseAfter)
      return;
  }
}

// ---------------------------------------------------------------------------------------------

TLocalUpdateServer::TLocalUpdateServer()
{
  FListen = ServeListen(FPort);
  FAcceptThread = std::thread([this] {
    ServeAccept(FListen, FStop, FLock, FConnections, [this](int C) { Serve(C); });
  });
}

TLocalUpdateServer::~TLocalUpdateServer()
{
  ServeJoin(FStop, FAcceptThread, FLock, FConnections, FListen);
}

String TLocalUpdateServer::Address() const
{
  return "127.0.0.1:" + std::to_string(FPort);
}

void TLocalUpdateServer::SetAnswer(const String& AAnswer, const String& APrefix)
{
  // Both parts change under one lock, so a connection never gets the prefix of one call with the
  // answer of another.
  std::lock_guard<std::mutex> Guard(FLock);
  FAnswer = AAnswer;
  FPrefix = APrefix;
}

std::vector<String> TLocalUpdateServer::Requests() const
{
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

// Handles one request per connection: reads the package, records it, then answers in the mode set
// at that moment.
void TLocalUpdateServer::Serve(int ASocket)
{
  ++FConnectionCount;
  String Request;
  // 14 bytes are the header MakePackageBytes writes: 4 for the length, 2 for the kind and twice 4
  // for sender and target.
  if (!ServeRead(ASocket, Request, 14, FStop))
    return;
  Integer Length = 0;
  std::memcpy(&Length, Request.data(), 4);
  // Request already holds the header, so the total is asked for: a payload of 20 bytes means
  // reading up to 34. A length outside 0 to 65536 closes the connection, and such a request is not
  // recorded.
  if (Length < 0 || Length > 65536 || !ServeRead(ASocket, Request, 14 + size_t(Length), FStop))
    return;
  String Answer;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FRequests.push_back(Request);
    // Copied under the lock and sent without it, so a slow client does not hold up SetAnswer or
    // other connections.
    Answer = FPrefix + FAnswer;
  }
  switch (FMode.load()) {
    case usmAnswer:
      ServeSend(ASocket, Answer.data(), Answer.size(), FStop);
      break;
    case usmFragmented:
      // Pieces of 3 bytes spread even the 14-byte header over five sends; the pause makes it
      // likely that the client reads them separately.
      for (size_t I = 0; I < Answer.size(); I += 3) {
        if (!ServeSend(ASocket, Answer.data() + I, std::min<size_t>(3, Answer.size() - I), FStop))
          return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      break;
    case usmSilent:
      ServeHold(ASocket, FStop);
      return;
    case usmClose:
      return;
    case usmHuge: {
      const Integer Huge = 100 * 1024 * 1024;
      // Takes a real header and overwrites its length with 104857600; the zeros then follow in
      // 1600 blocks of 65536 bytes.
      String Header = MakePackageBytes(430, String()).substr(0, 14);
      std::memcpy(Header.data(), &Huge, 4);
      if (!ServeSend(ASocket, Header.data(), Header.size(), FStop))
        return;
      const String Zeros(65536, '\0');
      for (Integer Sent = 0; Sent < Huge; Sent += Integer(Zeros.size()))
        if (!ServeSend(ASocket, Zeros.data(), Zeros.size(), FStop))
          return;
      break;
    }
  }
  // After the answer the connection stays open until the client closes it or the server stops.
  ServeHold(ASocket, FStop);
}

// ---------------------------------------------------------------------------------------------

String MakePackageBytes(Word AKind, const String& APayload)
{
  String Out;
  // For a payload of 3 bytes and kind 430 the package has 17 bytes, on a little-endian machine 03
  // 00 00 00 AE 01, eight zero bytes and the payload.
  ServePut<Integer>(Out, Integer(APayload.size()));
  ServePut<Word>(Out, AKind);
  ServePut<Integer>(Out, 0);
  ServePut<Integer>(Out, 0);
  return Out + APayload;
}

String MakeUpdateAnswerPayload(const String& AFirst, const String& ASecond, const String& ADescription)
{
  String Out;
  // A short string is one length byte and at most 255 bytes; a longer one is cut so that both
  // agree. "ab", "c" and the description "xyz" give 3 + 2 + 4 + 3 = 12 bytes.
  Out += char(Byte(std::min<size_t>(AFirst.size(), 255)));
  Out += AFirst.substr(0, 255);
  Out += char(Byte(std::min<size_t>(ASecond.size(), 255)));
  Out += ASecond.substr(0, 255);
  ServePut<Integer>(Out, Integer(ADescription.size()));
  return Out + ADescription;
}

String MakeSignedUpdateAnswer(const TQVRParserStruct* ADescription, const String& APrivateKey)
{
  String Bytes;
  ADescription->SaveToBytes(Bytes);
  // The signature covers the very bytes that are sent, so Bytes is made once and used for both.
  return MakePackageBytes(430, MakeUpdateAnswerPayload(cUpdateSignatureScheme, SignUpdateBytes(Bytes, APrivateKey), Bytes));
}

void DescribeUpdateFolder(const String& ANativeFolder, const String& ABuildVersion, const TLocalHttpServer& AHttp,
                          TQVRParserStruct* ADescription)
{
  namespace fs = std::filesystem;
  ADescription->Clear();
  ADescription->SetValue("for_build", ABuildVersion);
  std::vector<fs::path> Files;
  for (const auto& E : fs::recursive_directory_iterator(ANativeFolder))
    if (E.is_regular_file())
      Files.push_back(fs::relative(E.path(), ANativeFolder));
  // Directory iteration has no fixed order; sorting gives the same description for the same folder
  // each time.
  std::sort(Files.begin(), Files.end());
  for (const fs::path& Rel : Files) {
    std::vector<String> Parts;
    for (const fs::path& P : Rel)
      Parts.push_back(P.string());
    TQVRParserStruct* List = nullptr;
    // Number of leading components left out of the file name: "downloads/data/x.pak" becomes
    // "data\x.pak", and "locale/de/data/y.pak" becomes "data\y.pak" in the list "de" below
    // "locale". Files elsewhere are skipped.
    size_t First = 1;
    if (Parts.size() >= 2 && Parts[0] == "downloads")
      List = ADescription->ForceKey("downloads");
    else if (Parts.size() >= 3 && Parts[0] == "locale") {
      TQVRParserStruct* Locale = ADescription->ForceKey("locale");
      List = Locale->FindKey(Parts[1]);
      if (!List) {
        List = new TQVRParserStruct(Locale);
        List->SetName(Parts[1]);
      }
      First = 2;
    }
    if (!List)
      continue;
    String File;
    for (size_t I = First; I < Parts.size(); ++I)
      File += (File.empty() ? "" : "\\") + Parts[I];
    std::ifstream In(fs::path(ANativeFolder) / Rel, std::ios::binary);
    std::ostringstream Content;
    Content << In.rdbuf();
    TQVRParserStruct* Item = new TQVRParserStruct(List);
    Item->SetName("item");
    Item->SetValue("file", File);
    // The URL keeps the whole relative path, so AHttp has to serve this same folder, or these
    // files added under these paths, for the links to work.
    Item->SetValue("url", AHttp.Url(Rel.generic_string()));
    Item->SetValue("size", std::to_string(Content.str().size()));
    Item->SetValue("sha256", Sha256Hex(Content.str()));
  }
}
