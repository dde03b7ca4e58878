// local_servers.h - an HTTP file server that honours Range and can be told to misbehave, and an
// update server that answers the update query as scripted: the fixtures of the tests and the
// benchmarks, and what update-tool serves. Both listen on 127.0.0.1 and run on threads of their own;
// their settings may be changed from any thread between requests.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rtl/types.h"

class TQVRParserStruct;

// How the HTTP server misbehaves for a path.
struct THttpSwitches
{
  bool IgnoreRange = false;        // always the whole file with 200
  Int64 DropAfter = -1;            // close the connection after this many body bytes of a GET ...
  bool DropOnce = true;            // ... the first GET only
  Int64 StallAfter = -1;           // send this many body bytes, then nothing while the connection stands
  bool Corrupt = false;            // one byte in the middle of the body flipped
  Int64 ExtraBytes = 0;            // announce and send this many bytes more than the file has
  bool NoContentLength = false;    // no length announced; the body ends when the connection closes
  bool GetWithoutLength = false;   // the same for the GET answer alone (HEAD still announces it)
  Integer Status = 0;              // answer this status with a small error page instead
  String RedirectTo;               // answer 302 with this location instead
  bool NoHead = false;             // HEAD answers 405
  Integer BytesPerWrite = 1 << 20; // the largest piece of one send
};

class TLocalHttpServer
{
public:
  TLocalHttpServer();              // listens on a free port; throws Exception when it cannot
  ~TLocalHttpServer();             // closes every connection and waits for its threads

  Word Port() const { return FPort; }
  // "http://127.0.0.1:<port>/" + APath.
  String Url(const String& APath) const;

  // The bytes served for "/" + APath.
  void AddFile(const String& APath, const String& ABytes);
  // Files not added are read from below this native folder (no ".." allowed).
  void ServeFolder(const String& ANativeFolder);
  void SetSwitches(const String& APath, const THttpSwitches& ASwitches);
  void SetDefaultSwitches(const THttpSwitches& ASwitches);

  // "GET /a.bin bytes=400-" per request (the Range value empty when none was sent).
  std::vector<String> Requests() const;
  Integer RequestCount() const;
  // Connections open now.
  Integer OpenConnections() const { return FOpen.load(); }

private:
  void Serve(int ASocket);
  bool Lookup(const String& APath, bool AHead, std::shared_ptr<const String>& ABytes, THttpSwitches& ASwitches, bool& ADrop);

  int FListen = -1;
  Word FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<Integer> FOpen{0};
  mutable std::mutex FLock;
  std::map<String, std::shared_ptr<const String>> FFiles;
  std::map<String, THttpSwitches> FSwitches;
  std::map<String, Integer> FDrops;              // drops done per path
  THttpSwitches FDefault;
  String FFolder;
  std::vector<String> FRequests;
  std::thread FAcceptThread;
  std::vector<std::thread> FConnections;
};

// How the update server answers a connection.
enum TUpdateServerMode
{
  usmAnswer,       // the answer at once after the request
  usmFragmented,   // the answer a few bytes at a time, with pauses
  usmSilent,       // reads the request and says nothing
  usmClose,        // reads the request and closes without an answer
  usmHuge          // announces a 100 MB payload and sends it for as long as the client reads
};

class TLocalUpdateServer
{
public:
  TLocalUpdateServer();
  ~TLocalUpdateServer();

  Word Port() const { return FPort; }
  String Address() const;          // "127.0.0.1:<port>"

  // The bytes sent before the answer (packages of other kinds) and the answer itself.
  void SetAnswer(const String& AAnswer, const String& APrefix = String());
  void SetMode(TUpdateServerMode AMode) { FMode = AMode; }

  // The requests received, each as its bytes (header and payload).
  std::vector<String> Requests() const;
  Integer ConnectionCount() const { return FConnectionCount.load(); }

private:
  void Serve(int ASocket);

  int FListen = -1;
  Word FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<TUpdateServerMode> FMode{usmAnswer};
  std::atomic<Integer> FConnectionCount{0};
  mutable std::mutex FLock;
  String FAnswer, FPrefix;
  std::vector<String> FRequests;
  std::thread FAcceptThread;
  std::vector<std::thread> FConnections;
};

// A network package's bytes: payload length, kind, sender 0, target 0, payload.
String MakePackageBytes(Word AKind, const String& APayload);
// The payload of an update answer: two short strings, N and the N description bytes.
String MakeUpdateAnswerPayload(const String& AFirst, const String& ASecond, const String& ADescription);
// A whole kind-430 package with ADescription's binary form signed by APrivateKey (base64).
String MakeSignedUpdateAnswer(const TQVRParserStruct* ADescription, const String& APrivateKey);

// An update description for the files of a folder: those below "downloads" in the list
// "downloads", those below "locale/<name>" in "locale.<name>", each with its URL on AHttp, size and
// SHA-256; "for_build" is ABuildVersion. ADescription is cleared first.
void DescribeUpdateFolder(const String& ANativeFolder, const String& ABuildVersion, const TLocalHttpServer& AHttp,
                          TQVRParserStruct* ADescription);
