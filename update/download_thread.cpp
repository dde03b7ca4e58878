/*
 * Carries one HTTP transfer from the worker thread into the owner's stream and tells the main
 * thread how it goes. Execute first sends a HEAD to learn the size, compares that with what the
 * stream already holds, then sends a GET whose body libcurl pushes through the callbacks of the
 * worker struct into the stream. A callback that refuses data notes the reason, which Execute
 * turns into an error event after the request has ended. The counters and the error that the
 * getters read are written in the calls Deliver queues, so the worker does not touch them
 * directly. The libcurl multi handle is the one piece shared with Cancel, guarded by FWakeLock.
 */
#include "update/download_thread.h"

#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>

#include "rtl/streams.h"
#include "rtl/strings.h"
#include "update/signature.h"

namespace {

std::atomic<Cardinal> DownloadNextID{1};
std::once_flag DownloadCurlInit;

constexpr uint64_t cDownloadMaxUnknown = uint64_t(64) << 30;   // the most a transfer of unknown size takes
// What one read takes at most: the bytes libcurl hands over are written and reported in blocks of
// this size, each followed by a progress event, and a termination request stops after a block.
constexpr size_t cDownloadBlockSize = 1023;
// The niceness of the transfer thread: one step below normal.
constexpr int cDownloadThreadNice = 5;

String DownloadSizeText(uint64_t AValue)
{
  return std::to_string(AValue);
}

}  // namespace

// The state of one Execute: the libcurl handles and what the callbacks need.
struct TDownloadThread::TWorker
{
  TDownloadThread* Thread = nullptr;
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  // Counts the bytes the file holds, those kept from an earlier run included, so it can be
  // compared with Total and Limit directly.
  uint64_t Downloaded = 0;
  uint64_t Total = 0;
  uint64_t Resume = 0;               // the offset a Range asked for
  uint64_t Limit = 0;                // the most bytes the file may hold
  Int64 RangeStart = -1;             // the start of the last Content-Range seen
  bool BodyStarted = false;
  TDownloadError AbortKind = deNone;
  String AbortMessage;

  // FMulti is cleared under the lock before the handle is freed; otherwise a Cancel at that moment
  // could wake a handle that no longer exists.
  ~TWorker()
  {
    if (Multi) {
      {
        std::lock_guard<std::mutex> Guard(Thread->FWakeLock);
        Thread->FMulti = nullptr;
      }
      curl_multi_cleanup(Multi);
    }
    if (Easy)
      curl_easy_cleanup(Easy);
  }

  void Progress()
  {
    Thread->Deliver(&TDownloadThread::OnProgress, Downloaded, Total);
  }

  // Keeps the first reason, since a later one is usually just its consequence. The result is false
  // so that StartBody can return the call directly.
  bool Abort(TDownloadError AKind, const String& AMessage)
  {
    if (AbortKind == deNone) {
      AbortKind = AKind;
      AbortMessage = AMessage;
    }
    return false;
  }

  static size_t HeaderCallback(char* AData, size_t ASize, size_t ACount, void* AUser)
  {
    TWorker* W = static_cast<TWorker*>(AUser);
    const std::string_view Line(AData, ASize * ACount);
    // A status line opens a new answer, for example after a redirect, so a range seen in the
    // previous answer must not count for this one.
    if (Line.substr(0, 5) == "HTTP/")
      W->RangeStart = -1;
    else if (Line.size() > 14 && SameText(Line.substr(0, 14), "content-range:")) {
      const size_t P = Line.find("bytes");
      if (P != std::string_view::npos) {
        Int64 Start = 0;
        size_t I = P + 5;
        while (I < Line.size() && Line[I] == ' ')
          ++I;
        bool Digits = false;
        // The bound stops the loop once Start reaches 2^50, so the last multiplication by 10 still
        // fits an Int64, however many digits the server sends.
        while (I < Line.size() && Line[I] >= '0' && Line[I] <= '9' && Start < (Int64(1) << 50)) {
          Start = Start * 10 + (Line[I++] - '0');
          Digits = true;
        }
        W->RangeStart = Digits ? Start : -1;
      }
    }
    return ASize * ACount;
  }

  // The first bytes of the answer: a 206 must continue at the resume offset, a 200 starts over.
  bool StartBody()
  {
    long Code = 0;
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
    if (Code == 206) {
      // A 206 without a readable Content-Range leaves RangeStart at -1 and is refused here too,
      // because the offset of its bytes would be unknown.
      if (RangeStart != Int64(Resume))
        return Abort(deSize, "The server continued at byte " + std::to_string(RangeStart) + ", not at " +
                     DownloadSizeText(Resume));
    } else if (Code == 200) {
      // A 200 carries the whole file from byte 0 although a range was asked for. Appending it to
      // the kept bytes would double the beginning, so those go first.
      if (Resume > 0)
        StartOver();
    } else
      return Abort(deHttp, "The server answered " + std::to_string(Code));
    BodyStarted = true;
    return true;
  }

  void StartOver()
  {
    Thread->Stream->SetSize(0);
    Thread->Stream->SetPosition(0);
    Downloaded = 0;
    Resume = 0;
  }

  static size_t WriteCallback(char* AData, size_t ASize, size_t ACount, void* AUser)
  {
    TWorker* W = static_cast<TWorker*>(AUser);
    const size_t N = ASize * ACount;
    // No exception may leave this function, as the caller is libcurl's C code. It becomes an abort
    // reason, and a count other than N makes libcurl end the transfer.
    try {
      if (!W->BodyStarted && !W->StartBody())
        return 0;
      // Tested before anything of this piece is written: with Limit 1000, 900 bytes present and N
      // at 200, none of the 200 reaches the stream.
      if (W->Downloaded + N > W->Limit) {
        W->Abort(deSize, "The server sent more than " + DownloadSizeText(W->Limit) + " bytes");
        return 0;
      }
      // A piece of 2500 bytes goes out as 1023, 1023 and 454, with Downloaded advanced after each
      // full write.
      for (size_t Done = 0; Done < N;) {
        if (W->Thread->Terminated())
          return Done;                      // libcurl ends the transfer; the bytes so far stay
        const Integer Part = Integer(std::min(N - Done, cDownloadBlockSize));
        if (W->Thread->Stream->Write(AData + Done, Part) != Part) {
          W->Abort(deWrite, "The file takes no more bytes");
          return 0;
        }
        Done += size_t(Part);
        W->Downloaded += size_t(Part);
        W->Progress();
      }
    } catch (const std::exception& E) {
      W->Abort(deWrite, E.what());
      return 0;
    }
    return N;
  }

  // A nonzero result makes libcurl abort, which lets a termination request take effect while no
  // body bytes arrive.
  static int TransferCallback(void* AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
  {
    return static_cast<TWorker*>(AUser)->Thread->Terminated() ? 1 : 0;
  }

  // Runs the request set on Easy; CURLE_ABORTED_BY_CALLBACK when the thread is terminated.
  CURLcode Perform()
  {
    // Both requests run through the same pair of handles, so the GET can reuse the connection the
    // HEAD opened.
    curl_multi_add_handle(Multi, Easy);
    int Running = 1;
    CURLcode Result = CURLE_OK;
    while (Running > 0) {
      if (Thread->Terminated()) {
        Result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      if (curl_multi_perform(Multi, &Running) != CURLM_OK) {
        Result = CURLE_FAILED_INIT;
        break;
      }
      if (Running > 0)
        curl_multi_poll(Multi, nullptr, 0, 100, nullptr);
    }
    int Left = 0;
    // The outcome of a transfer is found in its DONE message, not in the result of
    // curl_multi_perform. A failure already noted in the loop is kept.
    while (CURLMsg* Message = curl_multi_info_read(Multi, &Left))
      if (Message->msg == CURLMSG_DONE && Message->easy_handle == Easy && Result == CURLE_OK)
        Result = Message->data.result;
    // The easy handle must leave the multi handle before the next Perform can add it again and
    // before the two are cleaned up.
    curl_multi_remove_handle(Multi, Easy);
    return Result;
  }

  long ResponseCode() const
  {
    long Code = 0;
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
    return Code;
  }
};

TDownloadThread::TDownloadThread(void* AOwner) : FOwner(AOwner), FTransferID(DownloadNextID++)
{
  // libcurl's global set-up has to happen once per process, before the first handle is made.
  std::call_once(DownloadCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The wait belongs here and not in the base class: by the time a base destructor runs, the
// strings, events and lock the worker uses are already gone.
TDownloadThread::~TDownloadThread()
{
  Cancel();
  WaitFor();
}

// When the HEAD told no size this stays 0, even after the transfer has finished.
Single TDownloadThread::GetProgress() const
{
  if (FTotal == 0)
    return 0;
  const double P = double(FDownloaded) / double(FTotal);
  return Single(P < 0 ? 0 : P > 1 ? 1 : P);
}

// The flag is set before the wake-up, so the worker finds it when its poll returns. Holding the
// lock keeps the handle alive during the call.
void TDownloadThread::Cancel()
{
  Terminate();
  std::lock_guard<std::mutex> Guard(FWakeLock);
  if (FMulti)
    curl_multi_wakeup(static_cast<CURLM*>(FMulti));
}

// The event is passed as a member pointer and read when the queued call runs, so the handler
// assigned at that time is the one called.
void TDownloadThread::Deliver(TNotifyEvent TDownloadThread::*AEvent, uint64_t ADownloaded, uint64_t ATotal,
                              TDownloadError AErrorKind, const String& AMessage)
{
  Queue([this, AEvent, ADownloaded, ATotal, AErrorKind, AMessage] {
    FDownloaded = ADownloaded;
    FTotal = ATotal;
    // The error is written just when there is one, so the OnFinish that follows an OnError leaves
    // it readable.
    if (AErrorKind != deNone) {
      FErrorKind = AErrorKind;
      FErrorMessage = AMessage;
    }
    // A copy: the handler may destroy this thread, and with it the event.
    const TNotifyEvent Handler = this->*AEvent;
    if (Handler)
      Handler(this);
  });
}

// Each return path ends with OnFinish: Fail queues it after OnError, and a failed Verify has
// already called Fail, so the code after Verify must not report again.
void TDownloadThread::Execute()
{
  // Best effort: the transfer yields to the main thread (a niceness raised needs no privilege).
  ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), cDownloadThreadNice);
  TWorker W;
  W.Thread = this;
  auto Fail = [&](TDownloadError AKind, const String& AMessage) {
    Deliver(&TDownloadThread::OnError, W.Downloaded, W.Total, AKind, AMessage);
    Deliver(&TDownloadThread::OnFinish, W.Downloaded, W.Total);
  };
  Deliver(&TDownloadThread::OnStart, 0, 0);
  Deliver(&TDownloadThread::OnProgress, 0, 0);
  if (!Stream)
    return Fail(deNoStream, "No file to download into");

  W.Easy = curl_easy_init();
  W.Multi = curl_multi_init();
  if (!W.Easy || !W.Multi)
    return Fail(deOpen, "Cannot start a transfer");
  {
    std::lock_guard<std::mutex> Guard(FWakeLock);
    FMulti = W.Multi;
  }
  // A Cancel that came before FMulti was set had no handle to wake, but its flag is seen here.
  if (Terminated())
    return Fail(deCancelled, "The transfer was cancelled");
  char ErrorText[CURL_ERROR_SIZE] = {0};
  // libcurl keeps the pointer to this list and no copy, so the guard frees it on leaving Execute,
  // after both requests.
  curl_slist* Headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  Headers = curl_slist_append(Headers, "Pragma: no-cache");
  struct THeadersFree { curl_slist* L; ~THeadersFree() { curl_slist_free_all(L); } } HeadersGuard{Headers};
  CURL* E = W.Easy;
  curl_easy_setopt(E, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(E, CURLOPT_USERAGENT, UserAgent.c_str());
  curl_easy_setopt(E, CURLOPT_HTTPHEADER, Headers);
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(E, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(E, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(E, CURLOPT_MAXREDIRS, long(Settings.MaxRedirects));
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, long(Settings.ConnectTimeoutMs));
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_LIMIT, long(Settings.LowSpeedLimit));
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_TIME, long(Settings.LowSpeedTime));
  // Without this libcurl may use signals for name look-up time-outs, which does not suit a process
  // with several threads.
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, ErrorText);
  curl_easy_setopt(E, CURLOPT_BUFFERSIZE, 256L * 1024);
  // Progress calls are off by default; TransferCallback would not be called without this line.
  curl_easy_setopt(E, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(E, CURLOPT_XFERINFOFUNCTION, &TWorker::TransferCallback);
  curl_easy_setopt(E, CURLOPT_XFERINFODATA, &W);
  curl_easy_setopt(E, CURLOPT_HEADERFUNCTION, &TWorker::HeaderCallback);
  curl_easy_setopt(E, CURLOPT_HEADERDATA, &W);
  curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, &TWorker::WriteCallback);
  curl_easy_setopt(E, CURLOPT_WRITEDATA, &W);
  if (Settings.NoProxy)
    curl_easy_setopt(E, CURLOPT_NOPROXY, "*");
  auto CurlMessage = [&](CURLcode ACode) {
    return Url + ": " + (ErrorText[0] ? String(ErrorText) : String(curl_easy_strerror(ACode)));
  };

  // The size, from a HEAD request.
  curl_easy_setopt(E, CURLOPT_NOBODY, 1L);
  CURLcode Code = W.Perform();
  // Asked before the result code, so that a cancelled request is reported as deCancelled and not
  // as a connection error.
  if (Terminated())
    return Fail(deCancelled, "The transfer was cancelled");
  if (Code != CURLE_OK)
    return Fail(deOpen, CurlMessage(Code));
  const long HeadCode = W.ResponseCode();
  // With 405 or 501 the server does not support HEAD. The transfer then goes on with Total 0, the
  // same value an absent or zero length gives.
  if (HeadCode == 200 || HeadCode == 206) {
    curl_off_t Length = -1;
    curl_easy_getinfo(E, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
    W.Total = Length > 0 ? uint64_t(Length) : 0;
  } else if (HeadCode != 405 && HeadCode != 501)
    return Fail(deHttp, Url + ": the server answered " + std::to_string(HeadCode));
  if (ExpectedSize >= 0 && W.Total > 0 && W.Total != uint64_t(ExpectedSize))
    return Fail(deSize, Url + ": the server offers " + DownloadSizeText(W.Total) + " bytes, not " +
                std::to_string(ExpectedSize));
  // The expected size wins over the announced one: 5000 expected gives 5000, none expected but
  // 8000 announced gives 8000, and neither gives 64 GiB.
  W.Limit = ExpectedSize >= 0 ? uint64_t(ExpectedSize) : W.Total > 0 ? W.Total : cDownloadMaxUnknown;

  auto Verify = [&]() -> bool {
    if (ExpectedSha256.empty())
      return true;
    try {
      if (SameText(Sha256OfStream(Stream), ExpectedSha256))
        return true;
      Fail(deVerify, Url + ": the file's SHA-256 differs from the update description's");
    } catch (const std::exception& Error) {
      Fail(deVerify, Url + ": " + Error.what());
    }
    return false;
  };

  // Where to start, from what the file holds.
  try {
    // With a Total of 1000, 400 bytes held means a resume at 400, 1000 means no GET at all, and
    // 1200 means the stream is emptied. An unknown Total is 0, so held bytes are dropped then as
    // well.
    const uint64_t Size = uint64_t(Stream->Size());
    if (Size > 0 && Size < W.Total) {
      W.Resume = Size;
      W.Downloaded = Size;
      Stream->Seek(0, soEnd);
    } else if (Size > 0 && Size == W.Total) {
      W.Downloaded = W.Total;
      if (Verify())
        Deliver(&TDownloadThread::OnFinish, W.Downloaded, W.Total);
      return;
    } else if (Size > 0) {
      Stream->SetSize(0);
      Stream->SetPosition(0);
    }
  } catch (const std::exception& Error) {
    return Fail(deWrite, Error.what());
  }

  // Setting HTTPGET also takes back the NOBODY of the HEAD request. A resume at 400 asks for the
  // range "400-"; a null range sends no such header.
  curl_easy_setopt(E, CURLOPT_HTTPGET, 1L);
  const String Range = std::to_string(W.Resume) + "-";
  curl_easy_setopt(E, CURLOPT_RANGE, W.Resume > 0 ? Range.c_str() : nullptr);
  // Clears what the HEAD may have left, or CurlMessage could report an old text.
  ErrorText[0] = 0;
  Code = W.Perform();
  if (Terminated())
    return Fail(deCancelled, "The transfer was cancelled");
  // A callback that refuses data shows up in Code as a general write error, so the noted reason is
  // looked at first.
  if (W.AbortKind != deNone)
    return Fail(W.AbortKind, Url + ": " + W.AbortMessage);
  if (Code != CURLE_OK)
    return Fail(deRead, CurlMessage(Code));
  // The write callback may never have run, so the status code is still unchecked; a 404 without a
  // body is caught here.
  if (!W.BodyStarted) {
    // An answer without a body: only an empty file passes.
    if (!W.StartBody())
      return Fail(W.AbortKind, Url + ": " + W.AbortMessage);
  }
  // Limit does not let Downloaded pass a known Total, so a difference here means missing bytes.
  // With an unknown Total the next check compares with the expected size instead.
  if (W.Total > 0 && W.Downloaded != W.Total)
    return Fail(deShort, Url + ": " + DownloadSizeText(W.Downloaded) + " of " + DownloadSizeText(W.Total) + " bytes arrived");
  if (ExpectedSize >= 0 && W.Downloaded != uint64_t(ExpectedSize))
    return Fail(deSize, Url + ": " + DownloadSizeText(W.Downloaded) + " bytes arrived, not " + std::to_string(ExpectedSize));
  W.Progress();
  if (Verify())
    Deliver(&TDownloadThread::OnFinish, W.Downloaded, W.Total);
}
