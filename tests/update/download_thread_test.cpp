/*
 * Checks TDownloadThread against an HTTP server that lives in the test process and can be told,
 * file by file, to misbehave. Run makes one transfer: it prepares the target file, hooks the
 * thread's events, starts it, pumps queued calls until OnFinish, then closes the file and reads it
 * back. The tests hold that outcome against the requests the server logged, so they see both what
 * reached the disk and what was asked for. The events are expected through CheckSynchronize, so a
 * wait has to pump it and not just sleep.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rtl/streams.h"
#include "update/download_thread.h"
#include "update/local_servers.h"
#include "update/signature.h"
#include "update_fixture.h"

namespace {

// Runs the queued calls of workers until APredicate holds or 20 s passed.
template <class TPredicate> bool DownloadPumpUntil(TPredicate APredicate)
{
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!APredicate()) {
    // The predicate is tested before the clock, so a condition met by the last pumped call still
    // counts after the deadline.
    if (std::chrono::steady_clock::now() > Until)
      return false;
    // Sleeps only when no call was waiting, so a burst of events is worked off without pauses.
    if (!CheckSynchronize())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What one transfer left behind, copied out of the events while the thread still exists. Error
// stays deNone and Message empty when OnError never came.
struct TDownloadOutcome
{
  std::vector<String> Events;                 // "start", "progress 0.40", "error", "finish"
  std::vector<Single> Progress;
  TDownloadError Error = deNone;
  String Message;
  uint64_t Downloaded = 0, Total = 0;
  std::string File;
};

class TDownloadTest : public TUpdateFolders
{
protected:
  void SetUp() override
  {
    TUpdateFolders::SetUp();
    // The letters repeat only every 169 bytes, so a part written at a wrong offset shows: byte 0
    // is 'A', byte 400 is (2800 + 30) % 26 = 22, 'W'.
    for (int I = 0; I < 1000; ++I)
      FResource += char('A' + (I * 7 + I / 13) % 26);
    FServer.AddFile("f.bin", FResource);
  }

  std::string Target() const { return (Incoming() / "f.bin").string(); }

  // One transfer of APath into the target file (which holds AExisting first, when given).
  TDownloadOutcome Run(const String& APath, const std::optional<std::string>& AExisting = std::nullopt,
                       Int64 AExpectedSize = -1, const String& ASha = String(),
                       const std::function<void(TDownloadThread&)>& ASetUp = nullptr)
  {
    if (AExisting)
      UpdateTestWrite(Target(), *AExisting);
    TDownloadOutcome Out;
    {
      // Opening keeps the bytes just written, so the thread finds a part to resume; fmCreate
      // starts with an empty file.
      std::unique_ptr<TFileStream> Stream(AExisting ? new TFileStream(Target(), fmOpenReadWrite)
                                                    : new TFileStream(Target(), fmCreate));
      // Declared after Stream and so destroyed before it: the worker has ended by the time its
      // file closes.
      TDownloadThread Thread;
      Thread.Url = FServer.Url(APath);
      Thread.Stream = Stream.get();
      Thread.Settings.NoProxy = true;
      Thread.ExpectedSize = AExpectedSize;
      Thread.ExpectedSha256 = ASha;
      bool Finished = false;
      Thread.OnStart = [&](TDownloadThread*) { Out.Events.push_back("start"); };
      // Progress goes to a list of its own, so Events can be compared exactly however many blocks
      // arrive.
      Thread.OnProgress = [&](TDownloadThread* T) { Out.Progress.push_back(T->GetProgress()); };
      Thread.OnError = [&](TDownloadThread* T) {
        Out.Events.push_back("error");
        Out.Error = T->ErrorKind();
        Out.Message = T->ErrorMessage();
      };
      Thread.OnFinish = [&](TDownloadThread* T) {
        Out.Events.push_back("finish");
        Out.Downloaded = T->Downloaded();
        Out.Total = T->Total();
        Finished = true;
      };
      // Runs last before the start, so a test can override anything set above, even the Url.
      if (ASetUp)
        ASetUp(Thread);
      Thread.Start();
      EXPECT_TRUE(DownloadPumpUntil([&] { return Finished; }));
    }
    // Read only after the block has destroyed the thread and closed the stream, so nothing is
    // still being written.
    Out.File = UpdateTestRead(Target());
    return Out;
  }

  std::string FResource;
  TLocalHttpServer FServer;
};

}  // namespace

TEST_F(TDownloadTest, FetchesAWholeFileAndReportsProgressToTheEnd)
{
  const TDownloadOutcome R = Run("f.bin", std::nullopt, 1000, Sha256Hex(FResource));
  EXPECT_EQ(R.Events, (std::vector<String>{"start", "finish"}));
  EXPECT_EQ(R.File, FResource);
  EXPECT_EQ(R.Downloaded, 1000u);
  EXPECT_EQ(R.Total, 1000u);
  ASSERT_FALSE(R.Progress.empty());
  EXPECT_EQ(R.Progress.front(), 0);
  EXPECT_EQ(R.Progress.back(), 1);
  // An entry ends with the range asked for; the blank after the path means that none was sent.
  EXPECT_EQ(FServer.Requests(), (std::vector<String>{"HEAD /f.bin ", "GET /f.bin "}));
}

TEST_F(TDownloadTest, EveryBlockOfAtMost1023BytesIsFollowedByAProgressEvent)
{
  const std::string Big(5000, 'z');
  FServer.AddFile("big.bin", Big);
  const TDownloadOutcome R = Run("big.bin");
  EXPECT_EQ(R.File, Big);
  // 5000 bytes in blocks of at most 1023 need five blocks, as four carry only 4092; with the
  // opening 0 that makes six events or more.
  ASSERT_GE(R.Progress.size(), 1u + 5u) << "the start's 0, then one event per block";
  // One block moves the progress by at most 1023 / 5000 = 0.2046; the 1e-6 allows for Single
  // rounding.
  for (size_t I = 1; I < R.Progress.size(); ++I)
    EXPECT_LE(R.Progress[I] - R.Progress[I - 1], 1023.0f / 5000 + 1e-6f) << I;
  EXPECT_EQ(R.Progress.back(), 1);
}

TEST_F(TDownloadTest, ResumesAPartialFileWithARange)
{
  const TDownloadOutcome R = Run("f.bin", FResource.substr(0, 400));
  EXPECT_EQ(R.File, FResource);
  EXPECT_EQ(FServer.Requests().back(), "GET /f.bin bytes=400-");
  ASSERT_GE(R.Progress.size(), 2u);
  EXPECT_EQ(R.Progress[0], 0);
  // The 400 bytes already there count as done, so the first block after the opening 0 lifts the
  // progress above 400 / 1000.
  EXPECT_GT(R.Progress[1], 0.4f);
}

TEST_F(TDownloadTest, AFileAlreadyCompleteIsNotFetchedAgain)
{
  const TDownloadOutcome R = Run("f.bin", FResource, 1000, Sha256Hex(FResource));
  EXPECT_EQ(R.Events, (std::vector<String>{"start", "finish"}));
  // HEAD alone shows that the 1000 bytes are complete. No block arrives, so the opening 0 stays
  // the only progress value.
  EXPECT_EQ(R.Progress, (std::vector<Single>{0}));
  EXPECT_EQ(R.Downloaded, 1000u);
  EXPECT_EQ(FServer.Requests(), (std::vector<String>{"HEAD /f.bin "}));
}

TEST_F(TDownloadTest, StartsOverWhenTheFileIsLargerOrTheServerIgnoresTheRange)
{
  // 1500 bytes cannot be a part of a 1000-byte file. The resource holds capital letters only, so
  // any '?' that survived would show.
  EXPECT_EQ(Run("f.bin", std::string(1500, '?')).File, FResource);
  THttpSwitches Ignore;
  Ignore.IgnoreRange = true;
  FServer.SetSwitches("f.bin", Ignore);
  const TDownloadOutcome R = Run("f.bin", std::string(400, '?'));
  EXPECT_EQ(R.Events, (std::vector<String>{"start", "finish"}));
  EXPECT_EQ(R.File, FResource);
  // The range was asked for, yet the whole file came back; it has to replace the 400 old bytes and
  // not follow them.
  EXPECT_EQ(FServer.Requests().back(), "GET /f.bin bytes=400-");
  THttpSwitches NoLength;
  NoLength.NoContentLength = true;
  FServer.SetSwitches("f.bin", NoLength);
  EXPECT_EQ(Run("f.bin", std::string(400, '?')).File, FResource);
}

TEST_F(TDownloadTest, ADroppedConnectionKeepsThePartAndTheNextTransferResumesIt)
{
  THttpSwitches Drop;
  Drop.DropAfter = 600;
  FServer.SetSwitches("f.bin", Drop);
  const TDownloadOutcome First = Run("f.bin");
  EXPECT_EQ(First.Events, (std::vector<String>{"start", "error", "finish"}));
  EXPECT_EQ(First.Error, deRead);
  EXPECT_EQ(First.File, FResource.substr(0, 600));
  // The switches are not reset, so this relies on the drop striking once;
  // BadAnswersFailAndKeepWhatTheFileHeld clears DropOnce to make it last.
  const TDownloadOutcome Second = Run("f.bin", First.File, 1000, Sha256Hex(FResource));
  EXPECT_EQ(Second.Error, deNone) << Second.Message;
  EXPECT_EQ(Second.File, FResource);
  EXPECT_EQ(FServer.Requests().back(), "GET /f.bin bytes=600-");
}

TEST_F(TDownloadTest, AnAnswerThatEndsShortIsAnErrorThenOneFinishAndKeepsThePart)
{
  // The size comes from HEAD; the GET answer announces none and its connection closes cleanly
  // after 600 bytes, so only the count tells the transfer it ended short.
  THttpSwitches Short;
  Short.GetWithoutLength = true;
  Short.DropAfter = 600;
  FServer.SetSwitches("f.bin", Short);
  const TDownloadOutcome R = Run("f.bin");
  EXPECT_EQ(R.Events, (std::vector<String>{"start", "error", "finish"}));
  EXPECT_EQ(R.Error, deShort) << R.Message;
  EXPECT_EQ(R.Downloaded, 600u);
  EXPECT_EQ(R.Total, 1000u);
  EXPECT_EQ(R.File, FResource.substr(0, 600));
}

// One misbehaving answer and the failure it must lead to. An ExpectedSize of -1 is Run's default,
// no size demanded; Existing, when set, is what the file holds before and must still hold
// afterwards.
struct TBadAnswerCase
{
  const char* What;
  THttpSwitches Switches;
  Int64 ExpectedSize;
  bool CheckSha;
  TDownloadError Error;
  std::optional<std::string> Existing;
  Integer Requests;           // how many the transfer made
};

TEST_F(TDownloadTest, BadAnswersFailAndKeepWhatTheFileHeld)
{
  THttpSwitches Truncated;
  Truncated.DropAfter = 300;
  Truncated.DropOnce = false;
  THttpSwitches ShortNoLength = Truncated;
  ShortNoLength.NoContentLength = true;
  THttpSwitches Corrupt;
  Corrupt.Corrupt = true;
  THttpSwitches Oversized;
  Oversized.ExtraBytes = 10;
  THttpSwitches OversizedNoLength = Oversized;
  OversizedNoLength.NoContentLength = true;
  THttpSwitches Missing;
  Missing.Status = 404;
  THttpSwitches ServerError;
  ServerError.Status = 500;
  THttpSwitches FileRedirect;
  FileRedirect.RedirectTo = "file:///etc/passwd";
  // The request count tells how early a transfer gives up. An oversized file that announces its
  // length is refused after HEAD alone, one request; without a length the GET is needed to find
  // out, two. Error pages and the redirect to a file also end at the first request, before the old
  // part is touched.
  const TBadAnswerCase Cases[] = {
    {"truncated", Truncated, -1, false, deRead, std::nullopt, 2},
    {"short without a length", ShortNoLength, 1000, false, deSize, std::nullopt, 2},
    {"corrupted", Corrupt, 1000, true, deVerify, std::nullopt, 2},
    {"oversized", Oversized, 1000, false, deSize, std::nullopt, 1},
    {"oversized without a length", OversizedNoLength, 1000, false, deSize, std::nullopt, 2},
    {"error page", Missing, -1, false, deHttp, std::string(400, '#'), 1},
    {"error page on resume", ServerError, -1, false, deHttp, std::string(400, '#'), 1},
    {"redirect to a file", FileRedirect, -1, false, deOpen, std::string(400, '#'), 1},
  };
  for (const TBadAnswerCase& C : Cases) {
    SCOPED_TRACE(C.What);
    FServer.SetSwitches("f.bin", C.Switches);
    // The server's log runs on through the cases, so each case counts from here.
    const Integer Before = FServer.RequestCount();
    const TDownloadOutcome R = Run("f.bin", C.Existing, C.ExpectedSize, C.CheckSha ? Sha256Hex(FResource) : String());
    EXPECT_EQ(R.Events, (std::vector<String>{"start", "error", "finish"}));
    EXPECT_EQ(R.Error, C.Error) << R.Message;
    EXPECT_EQ(FServer.RequestCount() - Before, C.Requests);
    if (C.Existing) {
      EXPECT_EQ(R.File, *C.Existing);
    }
    std::filesystem::remove(Target());
  }
}

TEST_F(TDownloadTest, RedirectsAreFollowedOverHttp)
{
  THttpSwitches Redirect;
  Redirect.RedirectTo = FServer.Url("f.bin");
  FServer.SetSwitches("moved.bin", Redirect);
  const TDownloadOutcome R = Run("moved.bin");
  EXPECT_EQ(R.Error, deNone) << R.Message;
  EXPECT_EQ(R.File, FResource);
}

TEST_F(TDownloadTest, NoServerIsAnOpenError)
{
  // Only the port outlives the block: the server that held it is destroyed there, so the transfer
  // meets a port where that server no longer listens.
  Word Port;
  {
    TLocalHttpServer Gone;
    Port = Gone.Port();
  }
  const TDownloadOutcome R = Run("f.bin", std::nullopt, -1, String(), [Port](TDownloadThread& T) {
    T.Url = "http://127.0.0.1:" + std::to_string(Port) + "/f.bin";
  });
  EXPECT_EQ(R.Error, deOpen);
  EXPECT_NE(R.Message.find("127.0.0.1"), String::npos) << R.Message;
}

TEST_F(TDownloadTest, AStalledAnswerEndsByTheSpeedLimitOrByCancel)
{
  THttpSwitches Stall;
  Stall.StallAfter = 100;
  FServer.SetSwitches("f.bin", Stall);
  const TDownloadOutcome Slow = Run("f.bin", std::nullopt, -1, String(), [](TDownloadThread& T) {
    // Makes the stall end by itself, well inside the 20 s the pump waits.
    T.Settings.LowSpeedTime = 1;
  });
  EXPECT_EQ(Slow.Events, (std::vector<String>{"start", "error", "finish"}));
  EXPECT_EQ(Slow.Error, deRead);
  EXPECT_EQ(Slow.File, FResource.substr(0, 100));
  // The bytes kept are resumed once the server answers again.
  FServer.SetSwitches("f.bin", THttpSwitches());
  const TDownloadOutcome Resumed = Run("f.bin", Slow.File, 1000, Sha256Hex(FResource));
  EXPECT_EQ(Resumed.Error, deNone) << Resumed.Message;
  EXPECT_EQ(Resumed.File, FResource);
  EXPECT_EQ(FServer.Requests().back(), "GET /f.bin bytes=100-");

  // Cancelled once the first bytes arrived: the owner's destruction ends the worker promptly.
  auto Stream = std::make_unique<TFileStream>(Target(), fmCreate);
  auto Thread = std::make_unique<TDownloadThread>();
  Thread->Url = FServer.Url("f.bin");
  Thread->Stream = Stream.get();
  Thread->Settings.NoProxy = true;
  bool Data = false;
  // Latches at the first event with bytes behind it; the one at the start reports 0 and must not
  // count.
  Thread->OnProgress = [&](TDownloadThread* T) { Data = Data || T->Downloaded() > 0; };
  Thread->Start();
  ASSERT_TRUE(DownloadPumpUntil([&] { return Data; }));
  const auto Start = std::chrono::steady_clock::now();
  // Destroys the thread while Stream is still open, the same order Run keeps.
  Thread.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}
