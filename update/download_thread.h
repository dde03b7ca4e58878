// download_thread.h - one HTTP transfer on a worker thread into a stream its owner opened: the size
// from a HEAD request, a resume from the stream's size when the server reports more (Range), the
// answer checked (200 or 206, the bytes the server announced, the size and SHA-256 the update
// description gives), and start, progress, error and finish reported to the main thread as queued
// calls that carry copies of the counters. The bytes are written in blocks of at most 1023, each
// followed by a progress event, and a termination request stops after the current block. Over
// libcurl, on a thread one step below normal priority (niceness 5).
// The owner creates, starts and destroys the thread on the main thread; destroying it cancels the
// transfer, waits for the worker and drops the events it has not delivered yet. The stream belongs
// to the worker from Start until the finish event.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "rtl/threads.h"
#include "rtl/types.h"

class TStream;

struct TDownloadSettings
{
  Integer ConnectTimeoutMs = 120000;
  Integer LowSpeedLimit = 1;         // bytes a second; slower for LowSpeedTime ends the transfer
  Integer LowSpeedTime = 120;        // seconds
  Integer MaxRedirects = 5;
  bool NoProxy = false;              // ignore the proxy settings of the environment
};

enum TDownloadError
{
  deNone,
  deNoStream,      // no target stream
  deOpen,          // the request could not be made (address, connection, time-out, refused protocol)
  deHttp,          // an answer other than 200 or 206
  deRead,          // the transfer broke off
  deShort,         // fewer bytes than the server announced
  deSize,          // more or fewer bytes than the description gives, or a range that does not fit
  deWrite,         // the target stream took fewer bytes
  deVerify,        // the SHA-256 of the file differs from the description's
  deCancelled      // the owner ended the transfer
};

class TDownloadThread : public TThread
{
public:
  using TNotifyEvent = std::function<void(TDownloadThread* ASender)>;

  // AOwner is only recorded. The thread does not run until Start.
  explicit TDownloadThread(void* AOwner = nullptr);
  ~TDownloadThread() override;

  TNotifyEvent OnStart;
  TNotifyEvent OnFinish;
  TNotifyEvent OnProgress;
  TNotifyEvent OnError;              // followed by OnFinish

  String UserAgent = "TDownloadThread";
  String Url;
  TStream* Stream = nullptr;         // not owned
  TDownloadSettings Settings;
  Int64 ExpectedSize = -1;           // -1: not known
  String ExpectedSha256;             // empty: not checked

  void* Owner() const { return FOwner; }
  // Every thread of the process gets its own number.
  Cardinal TransferID() const { return FTransferID; }

  // Main thread: the counters and the error as the last delivered event left them.
  uint64_t Downloaded() const { return FDownloaded; }
  uint64_t Total() const { return FTotal; }
  // 0 when Total is 0, else Downloaded / Total clamped to 0..1.
  Single GetProgress() const;
  TDownloadError ErrorKind() const { return FErrorKind; }
  const String& ErrorMessage() const { return FErrorMessage; }

  // Ends the transfer soon (within a poll of 100 ms); any thread.
  void Cancel();

protected:
  void Execute() override;

private:
  struct TWorker;
  friend struct TWorker;
  // Hands AEvent to the main thread with the counters as they are now.
  void Deliver(TNotifyEvent TDownloadThread::*AEvent, uint64_t ADownloaded, uint64_t ATotal,
               TDownloadError AErrorKind = deNone, const String& AMessage = String());

  void* FOwner;
  Cardinal FTransferID;
  uint64_t FDownloaded = 0;
  uint64_t FTotal = 0;
  TDownloadError FErrorKind = deNone;
  String FErrorMessage;
  std::mutex FWakeLock;
  void* FMulti = nullptr;            // the worker's libcurl multi handle while it runs (FWakeLock)
};
