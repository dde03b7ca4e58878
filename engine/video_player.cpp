/*
 * Plays a video on a surface: a worker thread decodes ahead while the main thread picks the
 * pictures that are due and draws them. OpenFile builds the worker, Play starts its thread, and
 * Present compares the queue with the clock, called by a timer or by Advance. The clock follows
 * the sound while that is active, else the wall, or moves by Advance alone when stepped. FLock
 * guards the picture queue between the threads; a seek or a release joins the thread first. The
 * play list opens the files of its sections in turn, moving on when the player reports an end.
 */
#include "engine/video_player.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/video_audio.h"
#include "engine/video_decoder.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"

namespace {

// Pictures decoded ahead while the sound is fed well, and at most (when the sound lags behind).
constexpr size_t cVideoFramesAhead = 3;
constexpr size_t cVideoFramesMost = 16;
// Seconds of sound queued ahead: the least that keeps the picture decoding, and the most.
constexpr double cVideoAudioLow = 0.25;
constexpr double cVideoAudioHigh = 1.0;
constexpr Cardinal cVideoPresentMs = 10;

// Seconds from an arbitrary origin; only differences between two calls mean anything.
double VideoNow()
{
  return double(PerformanceCounter()) / double(PerformanceFrequency());
}

} // namespace

// The decoder on its thread, the queue of pictures it fills, the sound and the clock.
class TXVideoPlayerWorker
{
public:
  TXVideoDecoder Decoder;
  TXVideoAudioOutput Audio;
  std::atomic<bool> AudioActive{false};   // the clock is the sound's; the worker reads it
  bool Stepped = false;                    // the clock goes by Step alone; fixed at the start

  // Destroying a std::thread that was not joined would end the program.
  ~TXVideoPlayerWorker() { Halt(); }

  void Start()
  {
    if (FThread.joinable())
      return;
    FStop = false;
    FThread = std::thread([this] { Run(); });
  }

  // FStop is set under the lock so that a worker about to wait cannot miss it. The join happens
  // outside the lock, because Run needs the lock to see FStop.
  void Halt()
  {
    {
      std::lock_guard Lock(FLock);
      FStop = true;
    }
    FSignal.notify_all();
    if (FThread.joinable())
      FThread.join();
  }

  // Stays true after Run has returned at the end of the file, until Halt joins the thread; Start
  // therefore does nothing in that state.
  bool Running() const { return FThread.joinable(); }

  // Only noted here; Run hands the size to the decoder between two pictures, so that a conversion
  // in progress is not disturbed.
  void SetOutputSize(Integer AWidth, Integer AHeight)
  {
    std::lock_guard Lock(FLock);
    FOutWidth = AWidth;
    FOutHeight = AHeight;
  }

  // The last picture due at ATime, if a new one is; pictures before it are dropped.
  bool TakeDue(double ATime, TXVideoFrame& AFrame)
  {
    bool Took = false;
    {
      std::lock_guard Lock(FLock);
      // With pictures at 0, 0.04, 0.08 and 0.12 and ATime 0.09, the first three are taken in turn
      // and AFrame ends up with the one at 0.08. The half millisecond allows for rounding in the
      // times.
      while (!FFrames.empty() && FFrames.front().Time <= ATime + 0.0005) {
        AFrame = std::move(FFrames.front());
        FFrames.pop_front();
        Took = true;
      }
    }
    // Tells the worker that there is room again.
    if (Took)
      FSignal.notify_all();
    return Took;
  }

  // The next picture if it is due at ATime, waiting while the running decoder has none yet.
  bool TakeNextDue(double ATime, TXVideoFrame& AFrame)
  {
    {
      std::unique_lock Lock(FLock);
      // Waits only while a thread exists that can fill the queue or set FDone. Run does not pause
      // on an empty queue, so the two cannot wait for each other.
      if (Running())
        FSignal.wait(Lock, [this] { return !FFrames.empty() || FDone; });
      if (FFrames.empty() || FFrames.front().Time > ATime + 0.0005)
        return false;
      AFrame = std::move(FFrames.front());
      FFrames.pop_front();
    }
    FSignal.notify_all();
    return true;
  }

  // The decoder reached the end and every picture was taken.
  bool Drained()
  {
    std::lock_guard Lock(FLock);
    return FDone && FFrames.empty();
  }

  // True when more waiting cannot bring sound: the picture queue is at its most, so Run has
  // stopped decoding, or the decoder is done. Clock uses it to give up on a silent sound track.
  bool Starved()
  {
    std::lock_guard Lock(FLock);
    return FFrames.size() >= cVideoFramesMost || FDone;
  }

  // Back to ASeconds: the thread stops, the queues empty, the decoder seeks.
  void Rewind(double ASeconds)
  {
    // Read before Halt, which joins the thread and makes Running false. The thread must be gone
    // before the seek, as the decoder serves one thread at a time.
    const bool WasRunning = Running();
    Halt();
    {
      std::lock_guard Lock(FLock);
      FFrames.clear();
      FDone = false;
      // The decoder goes back to a key frame, which may lie earlier; Run drops what ends before
      // this time.
      FSkipBefore = ASeconds;
    }
    Audio.Reset();
    Decoder.Seek(ASeconds);
    ResetClock(ASeconds);
    if (WasRunning)
      Start();
  }

  // The clock: the sound's while it plays, else the wall clock, anchored where the sound left it.
  double Clock(bool ARunning)
  {
    if (Stepped)
      return FAnchor;
    if (AudioActive) {
      if (!Audio.Drained()) {
        const double C = Audio.Clock();
        if (C >= 0) {
          // Moves the anchor along with the sound, so the wall clock can take over from the same
          // time without a jump.
          ResetClock(C);
          return C;
        }
        // Sound was promised but none came while the pictures piled up: keep time by the wall.
        if (!Starved())
          return FAnchor;
      }
      AudioActive = false;
      // Restarts the wall count from now, so that time spent waiting for sound is not added.
      ResetClock(FAnchor);
    }
    if (ARunning && !FWallRunning) {
      FWallStart = VideoNow();
      FWallRunning = true;
    } else if (!ARunning && FWallRunning) {
      // Folds the time run so far into the anchor. With an anchor of 2 and 1.5 seconds run, a
      // pause leaves 3.5, and the clock goes on from there when it runs again.
      FAnchor += VideoNow() - FWallStart;
      FWallRunning = false;
    }
    return FWallRunning ? FAnchor + (VideoNow() - FWallStart) : FAnchor;
  }

  void ResetClock(double ASeconds)
  {
    FAnchor = ASeconds;
    FWallStart = VideoNow();
  }

  // The stepped clock goes on by ASeconds.
  void Step(double ASeconds) { FAnchor += ASeconds; }

private:
  void Run()
  {
    TXVideoFrame Frame;
    TXAudioBlock Block;
    for (;;) {
      double SkipBefore = 0;
      {
        std::unique_lock Lock(FLock);
        for (;;) {
          if (FStop)
            return;
          // Without active sound the full amount is assumed, so the number of pictures alone
          // decides.
          const double Ahead = AudioActive ? Audio.QueuedAhead() : cVideoAudioHigh;
          // Three pictures are enough once 0.25 seconds of sound are queued. With three pictures
          // and 0.1 seconds decoding goes on, as the sound may lie further on in the file, until
          // 16 pictures are held. A full second of sound stops it as soon as one picture waits.
          const bool Full = FFrames.size() >= cVideoFramesMost ||
                            (FFrames.size() >= cVideoFramesAhead && Ahead >= cVideoAudioLow) ||
                            (AudioActive && Ahead >= cVideoAudioHigh && !FFrames.empty());
          if (!Full)
            break;
          // The sound's progress is not signalled: look again shortly.
          FSignal.wait_for(Lock, std::chrono::milliseconds(10));
        }
        Decoder.SetOutputSize(FOutWidth, FOutHeight);
        SkipBefore = FSkipBefore;
      }
      TXDecodeResult Result = drEnd;
      // An exception leaving the thread function would end the program, so one from the decoder is
      // treated as the end of the file.
      try {
        Result = Decoder.DecodeNext(Frame, Block);
      } catch (const std::exception&) {
        Result = drEnd;
      }
      if (Result == drVideo) {
        // Keeps the picture that covers the seek target. For 5.0, one at 4.92 lasting 0.04 ends at
        // 4.96 and is dropped, while one at 4.98 ends at 5.02 and stays.
        if (Frame.Time + Frame.Duration <= SkipBefore)
          continue;
        {
          std::lock_guard Lock(FLock);
          FFrames.push_back(std::move(Frame));
        }
        FSignal.notify_all();
      } else if (Result == drAudio) {
        const Integer Channels = std::max<Integer>(Decoder.AudioChannels(), 1);
        const size_t Frames = Block.Samples.size() / size_t(Channels);
        // A block that reaches past the seek target is queued whole, and the time of the first one
        // becomes the base of the sound's clock. Once the sound is inactive, blocks are decoded
        // but dropped.
        if (AudioActive && Block.Time + double(Frames) / std::max<Integer>(Decoder.AudioRate(), 1) > SkipBefore)
          Audio.Queue(Block.Samples.data(), Frames, Block.Time);
      } else {
        // Lets a remainder shorter than a tenth of a second play out.
        Audio.Finish();
        {
          std::lock_guard Lock(FLock);
          FDone = true;
        }
        FSignal.notify_all();
        return;
      }
    }
  }

  std::thread FThread;
  // Guards the queue, the end and stop flags, the output size and the seek target that the two
  // threads exchange.
  std::mutex FLock;
  // Used both ways: the worker waits for room or a stop, the main thread for a picture or the end.
  std::condition_variable FSignal;
  std::deque<TXVideoFrame> FFrames;
  bool FStop = false;
  bool FDone = false;
  Integer FOutWidth = 0;
  Integer FOutHeight = 0;
  double FSkipBefore = 0;
  // Wall clock, main thread only.
  double FAnchor = 0;
  double FWallStart = 0;
  bool FWallRunning = false;

public:
  // What the surface shows, main thread only.
  TXVideoFrame Current;
  bool HasCurrent = false;
  // Asks Present to draw the current picture again although no new one is due.
  bool RectChanged = false;
  double LastEnd = 0;               // end of the last picture shown
  SwsContext* Scaler = nullptr;     // for pictures of a size the rectangle no longer has
  std::vector<Byte> Scaled;
};

// TXBaseVideoPlayer

TXBaseVideoPlayer::TXBaseVideoPlayer(TComponent* AOwner) : TQVRCadenceAbleComponent(AOwner)
{
}

// Built at the first call; naming the parent's StaticClass makes sure that the parent's
// description exists first.
const TMetaClass& TXBaseVideoPlayer::StaticClass()
{
  static const TMetaClass M("TXBaseVideoPlayer", &TQVRCadenceAbleComponent::StaticClass(),
                            FactoryOf<TXBaseVideoPlayer>());
  return M;
}

// Goes through the methods rather than setting the state, so that the work tied to each change is
// done.
void TXBaseVideoPlayer::SetVideoPlayerState(TXVideoPlayerState AState)
{
  switch (AState) {
  case vpsStop: Stop(); break;
  case vpsPause: Pause(); break;
  case vpsPlay: Play(); break;
  }
}

void TXBaseVideoPlayer::SetSize(Integer AWidth, Integer AHeight)
{
  FWidth = AWidth;
  FHeight = AHeight;
}

void TXBaseVideoPlayer::SetPosition(Integer AX, Integer AY)
{
  FPositionX = AX;
  FPositionY = AY;
}

// TXVideoPlayer

TXVideoPlayer::TXVideoPlayer(TComponent* AOwner) : TXBaseVideoPlayer(AOwner)
{
}

TXVideoPlayer::~TXVideoPlayer()
{
  // Joins the worker and removes the timer target, whose callback holds this pointer.
  Release();
}

const TMetaClass& TXVideoPlayer::StaticClass()
{
  static const TMetaClass M("TXVideoPlayer", &TXBaseVideoPlayer::StaticClass(), FactoryOf<TXVideoPlayer>());
  return M;
}

bool TXVideoPlayer::FileOpen() const
{
  return FWorker != nullptr;
}

bool TXVideoPlayer::DurationKnown() const
{
  return FWorker && FWorker->Decoder.Duration() > 0;
}

Integer TXVideoPlayer::VideoWidth() const
{
  return FWorker ? FWorker->Decoder.Width() : 0;
}

Integer TXVideoPlayer::VideoHeight() const
{
  return FWorker ? FWorker->Decoder.Height() : 0;
}

bool TXVideoPlayer::AudioPlaying() const
{
  return FWorker && FWorker->AudioActive;
}

bool TXVideoPlayer::OpenFile(const WideString& AFileName)
{
  Close();
  FFileName = AFileName;
  FLastError.clear();
  if (AFileName.empty())
    return false;
  Stop();
  // Held locally until the file is open, so a failure leaves FWorker null and FileOpen false.
  auto Worker = std::make_unique<TXVideoPlayerWorker>();
  Worker->Stepped = FStepped;
  try {
    // A stepped clock does not follow sound, so none is decoded for it.
    Worker->Decoder.SetAudioEnabled(FAudioEnabled && !FStepped);
    Worker->Decoder.Open(WideToAnsi(AFileName));
  } catch (const Exception& E) {
    FLastError = E.Message();
    DebugErrorLog(FLastError);
    return false;
  }
  // When no sound output can be opened, AudioActive stays false and the wall clock leads.
  if (Worker->Decoder.HasAudio())
    Worker->AudioActive = Worker->Audio.Open(Worker->Decoder.AudioRate(), Worker->Decoder.AudioChannels());
  FWorker = std::move(Worker);
  // Needs FWorker in place, from which it reads the native size and to which it passes the output
  // size. The thread starts only in Play.
  FitVideoWindow();
  return true;
}

void TXVideoPlayer::Close()
{
  Stop();
  // Stop returns early for a file that was opened but never played, so the worker has to be
  // released here as well.
  Release();
  FFileName.clear();
}

void TXVideoPlayer::Release()
{
  // The timer goes first, so that Present is not called for a worker being taken down. The thread
  // is joined before the worker is destroyed.
  StopPresenting();
  if (FWorker) {
    FWorker->Halt();
    sws_freeContext(FWorker->Scaler);
    FWorker.reset();
  }
}

void TXVideoPlayer::SetHandle(TXVideoSurface* AHandle)
{
  FHandle = AHandle;
  // Marks the rectangle as changed, which brings the current picture to the new surface without
  // waiting for the next one.
  if (FWorker)
    FitVideoWindow();
}

TXVideoRect FitVideoRect(Integer AX, Integer AY, Integer AWidth, Integer AHeight, Integer ANativeWidth,
                         Integer ANativeHeight)
{
  // Why: a video that does not tell its width cannot keep its aspect; it fills the player.
  if (ANativeWidth <= 0 || ANativeHeight <= 0)
    return {AX, AY, AWidth, AHeight};
  // The width is filled and the height follows; Int64 keeps the product from overflowing. 1920 x
  // 1080 in an 800 x 600 player gives a height of 450 and a top margin of 75.
  const Integer Height = Integer(Int64(AWidth) * ANativeHeight / ANativeWidth);
  return {AX, AY + (AHeight - Height) / 2, AWidth, Height};
}

void TXVideoPlayer::FitVideoWindow()
{
  FVideoRect = FitVideoRect(FPositionX, FPositionY, FWidth, FHeight, VideoWidth(), VideoHeight());
  if (FWorker) {
    // Pictures decoded from now on arrive in the size of the rectangle and need no scaling in
    // Draw; those already queued keep their old size.
    FWorker->SetOutputSize(FVideoRect.Width, FVideoRect.Height);
    FWorker->RectChanged = true;
  }
}

double TXVideoPlayer::Clock()
{
  return FWorker ? FWorker->Clock(FVideoPlayerState == vpsPlay) : 0;
}

// Pictures and sound may end at different times; while the sound still leads the clock, both have
// to be through.
bool TXVideoPlayer::Ended()
{
  if (!FWorker || !FWorker->Drained())
    return false;
  return !FWorker->AudioActive || FWorker->Audio.Drained();
}

// An unknown length counts as endless until the end is reached, which keeps the end test in
// Advance false up to then.
double TXVideoPlayer::GetDuration()
{
  if (!FWorker)
    return 0;
  const double D = FWorker->Decoder.Duration();
  if (D > 0)
    return D;
  // A container that does not say how long it is: its end is where the pictures end.
  return Ended() ? FWorker->LastEnd : std::numeric_limits<double>::max();
}

double TXVideoPlayer::GetTimePosition()
{
  if (!FWorker)
    return 0;
  // Why: played in real time a video ends with its last picture; stepped, its time plays out.
  if (Ended() && !FWorker->Stepped)
    return GetDuration();
  return std::min(Clock(), GetDuration());
}

void TXVideoPlayer::DoSetTimePosition(double AValue)
{
  if (!FWorker)
    return;
  FWorker->Rewind(std::max(AValue, 0.0));
  // Keeps a changed rectangle from bringing back the picture of the old position.
  FWorker->HasCurrent = false;
}

void TXVideoPlayer::SetSize(Integer AWidth, Integer AHeight)
{
  TXBaseVideoPlayer::SetSize(AWidth, AHeight);
  if (FWorker)
    FitVideoWindow();
}

void TXVideoPlayer::SetPosition(Integer AX, Integer AY)
{
  TXBaseVideoPlayer::SetPosition(AX, AY);
  if (FWorker)
    FitVideoWindow();
}

void TXVideoPlayer::Play()
{
  if (FVideoPlayerState == vpsPlay || !FWorker)
    return;
  FVideoPlayerState = vpsPlay;
  // Starts the wall clock, which reads the state set just above. After a pause the thread still
  // exists, and Start returns at once.
  Clock();
  FWorker->Audio.SetPaused(false);
  FWorker->Start();
  if (FHandle)
    FHandle->SetCursorVisible(false);
  StartPresenting();
}

void TXVideoPlayer::Pause()
{
  if (FVideoPlayerState == vpsPause || !FWorker)
    return;
  FVideoPlayerState = vpsPause;
  FWorker->Audio.SetPaused(true);
  // Called after the state change, so that the wall clock stops here and not at the next timer
  // tick.
  Clock();
}

// Unlike Pause it gives up the file: the worker is released, and Play does nothing until OpenFile
// has succeeded again.
void TXVideoPlayer::Stop()
{
  if (FVideoPlayerState == vpsStop || !FWorker)
    return;
  FVideoPlayerState = vpsStop;
  FFileName.clear();
  if (FHandle)
    FHandle->SetCursorVisible(true);
  Release();
}

void TXVideoPlayer::StartPresenting()
{
  TEventLoop* Loop = TEventLoop::Main();
  // A stepped video gets no timer; it moves and draws only through Advance.
  if (!Loop || FTarget != 0 || (FWorker && FWorker->Stepped))
    return;
  FTarget = Loop->AllocateTarget([this](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER)
      Present();
  });
  Loop->SetTimer(FTarget, 1, cVideoPresentMs, true);
}

void TXVideoPlayer::StopPresenting()
{
  if (FTarget != 0) {
    if (TEventLoop* Loop = TEventLoop::Main())
      Loop->ReleaseTarget(FTarget);
    FTarget = 0;
  }
}

void TXVideoPlayer::Present()
{
  if (!FWorker)
    return;
  TXVideoPlayerWorker& W = *FWorker;
  TXVideoFrame Frame;
  bool Shown = false;
  // Real time shows the last picture due (the earlier ones came late); stepped, each in turn.
  while (W.Stepped ? W.TakeNextDue(Clock(), Frame) : !Shown && W.TakeDue(Clock(), Frame)) {
    W.Current = std::move(Frame);
    W.HasCurrent = true;
    W.LastEnd = W.Current.Time + W.Current.Duration;
    Draw();
    Shown = true;
  }
  if (!Shown && W.RectChanged && W.HasCurrent)
    Draw();
}

void TXVideoPlayer::Draw()
{
  TXVideoPlayerWorker& W = *FWorker;
  W.RectChanged = false;
  if (!FHandle)
    return;
  const TXVideoFrame& F = W.Current;
  if (FVideoRect.Width <= 0 || FVideoRect.Height <= 0) {
    FHandle->Clear();
    return;
  }
  // The same limit that the decoder puts on its output, so the sizes can match for a larger
  // rectangle too.
  const Integer RW = std::min(FVideoRect.Width, cVideoMaxSide), RH = std::min(FVideoRect.Height, cVideoMaxSide);
  if (F.Width == RW && F.Height == RH) {
    FHandle->Present(F.Pixels.data(), F.Width * 4, {FVideoRect.Left, FVideoRect.Top, RW, RH});
    return;
  }
  // A picture decoded before the rectangle changed: scaled here once.
  W.Scaler = sws_getCachedContext(W.Scaler, F.Width, F.Height, AV_PIX_FMT_RGBA, RW, RH, AV_PIX_FMT_RGBA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!W.Scaler || F.Pixels.empty())
    return;
  W.Scaled.resize(size_t(RW) * size_t(RH) * 4);
  const uint8_t* From[4] = {F.Pixels.data(), nullptr, nullptr, nullptr};
  const int FromStride[4] = {int(F.Width) * 4, 0, 0, 0};
  uint8_t* To[4] = {W.Scaled.data(), nullptr, nullptr, nullptr};
  const int ToStride[4] = {int(RW) * 4, 0, 0, 0};
  sws_scale(W.Scaler, From, FromStride, 0, F.Height, To, ToStride);
  FHandle->Present(W.Scaled.data(), RW * 4, {FVideoRect.Left, FVideoRect.Top, RW, RH});
}

// The clock moves first, so pictures due at the new time are shown before the end is tested.
// OnVideoEnd comes last because its handler may open another file, as the play list does, which
// replaces FWorker.
void TXVideoPlayer::Advance(const TQVRProgressTimes& ATimes)
{
  if (FWorker && FWorker->Stepped && FVideoPlayerState == vpsPlay && ATimes.DeltaTime > 0)
    FWorker->Step(ATimes.DeltaTime);
  Present();
  if (GetDuration() <= GetTimePosition() && OnVideoEnd)
    OnVideoEnd(this);
}

// TXVideoPlayList

TXVideoPlayList::TXVideoPlayList(TComponent* AOwner)
    : TQVRCadenceAbleComponent(AOwner), FVideoPlayer(std::make_unique<TXVideoPlayer>(nullptr)),
      FDocument(std::make_unique<TQVRParserEx>())
{
  FVideoPlayer->OnVideoEnd = [this](TXVideoPlayer* ASender) { VideoEnded(ASender); };
}

TXVideoPlayList::~TXVideoPlayList() = default;

const TMetaClass& TXVideoPlayList::StaticClass()
{
  static const TMetaClass M("TXVideoPlayList", &TQVRCadenceAbleComponent::StaticClass(),
                            FactoryOf<TXVideoPlayList>());
  return M;
}

bool TXVideoPlayList::LoadFromFile(const String& AFileName)
{
  return FDocument->LoadFromFile(AFileName);
}

// Index -1 means that nothing was started yet; later calls resume the current video after a pause.
void TXVideoPlayList::Start()
{
  if (FIndex == -1)
    PlayNext();
  else
    FVideoPlayer->Play();
}

// Moves on before looking up the section, so the first call takes section 0. Running past the last
// section ends the list, and so does a file that cannot be opened.
void TXVideoPlayList::PlayNext()
{
  ++FIndex;
  const TQVRParserStruct* Section = FDocument->Section(FIndex);
  if (!Section) {
    FirePlayListEnd();
    return;
  }
  if (FVideoPlayer->OpenFile(AnsiToWide(Section->GetValue("FileName"))))
    FVideoPlayer->Play();
  else
    FirePlayListEnd();
}

void TXVideoPlayList::Skip()
{
  const TQVRParserStruct* Section = FDocument->Section(FIndex);
  // A section without "CanSkip" may be skipped.
  if (Section && Section->GetBoolValue("CanSkip", true))
    PlayNext();
}

void TXVideoPlayList::VideoEnded(TXVideoPlayer* ASender)
{
  (void)ASender;
  PlayNext();
}

// Drives the whole list: the player's end test in here leads to VideoEnded and on to PlayNext.
void TXVideoPlayList::Advance(const TQVRProgressTimes& ATimes)
{
  FVideoPlayer->Advance(ATimes);
}

void TXVideoPlayList::FirePlayListEnd()
{
  if (OnPlayListEnd)
    OnPlayListEnd(this);
}
