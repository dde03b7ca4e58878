/*
 * Plays 16-bit sound through a streaming OpenAL source and derives a stream clock from the frames
 * it has played. Queue fills buffers and hangs them on the source; later calls take back those
 * that have played, move their frames from QueuedFrames to PlayedFrames and keep the buffers for
 * reuse. Clock adds the played frames and the offset in the head buffer to the time of the first
 * block. Calls that touch the source run under FLock and inside a TScope; without a context Queue
 * does nothing and Clock gives -1.
 */
#include "engine/video_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <deque>

struct TXVideoAudioOutput::TPrivate
{
  ALCdevice* Device = nullptr;
  ALCcontext* Context = nullptr;
  PFNALCSETTHREADCONTEXTPROC SetThreadContext = nullptr;
  PFNALCGETTHREADCONTEXTPROC GetThreadContext = nullptr;
  ALuint Source = 0;
  std::vector<ALuint> FreeBuffers;
  std::deque<std::pair<ALuint, Int64>> Queued;   // buffers on the source with their frame counts
  Integer Rate = 0;
  Integer Channels = 0;
  double StartTime = -1;      // stream time of the first frame queued since the last reset
  Int64 PlayedFrames = 0;     // frames of buffers taken back from the source
  Int64 QueuedFrames = 0;     // frames of buffers still on the source
  // Set by the first play since a reset; from then on PlayWhenReady restarts a dry source without
  // waiting for a tenth of a second.
  bool Started = false;
  bool Paused = false;
  bool Finished = false;

  // Makes the context current on this thread for one call, then puts back what was current.
  struct TScope
  {
    TPrivate& P;
    ALCcontext* Previous;
    explicit TScope(TPrivate& AP) : P(AP), Previous(AP.GetThreadContext()) { P.SetThreadContext(P.Context); }
    // Previous is null when the thread had no context of its own; setting null again lets it fall
    // back to the process-wide one.
    ~TScope() { P.SetThreadContext(Previous); }
  };

  // OpenAL hands buffers back in the order they were queued, so the front of Queued belongs to the
  // buffer just unqueued and tells its frame count.
  void TakeBackProcessed()
  {
    ALint Processed = 0;
    alGetSourcei(Source, AL_BUFFERS_PROCESSED, &Processed);
    while (Processed-- > 0 && !Queued.empty()) {
      ALuint Buffer = 0;
      alSourceUnqueueBuffers(Source, 1, &Buffer);
      PlayedFrames += Queued.front().second;
      QueuedFrames -= Queued.front().second;
      Queued.pop_front();
      FreeBuffers.push_back(Buffer);
    }
  }

  // Stops the source and takes every buffer back to the free ones.
  void StopAndDetach()
  {
    alSourceStop(Source);
    // The source is stopped first, because OpenAL refuses to change the buffer of a playing
    // source. Buffer 0 lets go of the whole queue at once. The frame counters are left to the
    // caller.
    alSourcei(Source, AL_BUFFER, 0);
    for (const auto& Q : Queued)
      FreeBuffers.push_back(Q.first);
    Queued.clear();
  }

  // Frames of the first buffer still on the source that have played (after taking back the rest).
  ALint HeadOffset()
  {
    // A stopped source reports offset 0, so the frames of played buffers count only through
    // PlayedFrames, which has to be brought up to date first.
    TakeBackProcessed();
    ALint Offset = 0;
    if (!Queued.empty())
      alGetSourcei(Source, AL_SAMPLE_OFFSET, &Offset);
    return Offset;
  }

  void PlayWhenReady()
  {
    if (Paused || Queued.empty())
      return;
    ALint State = 0;
    alGetSourcei(Source, AL_SOURCE_STATE, &State);
    if (State == AL_PLAYING)
      return;
    // At 48000 Hz the first start waits for 4800 queued frames. Finished lifts the wait, since a
    // sound shorter than that would otherwise never start.
    if (!Started && !Finished && QueuedFrames < Rate / 10)
      return;
    alSourcePlay(Source);
    Started = true;
  }
};

TXVideoAudioOutput::TXVideoAudioOutput() : FPrivate(std::make_unique<TPrivate>())
{
}

TXVideoAudioOutput::~TXVideoAudioOutput()
{
  Close();
}

bool TXVideoAudioOutput::Open(Integer ARate, Integer AChannels)
{
  // Close takes FLock itself and the mutex is not recursive, so this call has to come before the
  // lock.
  Close();
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (ARate <= 0 || (AChannels != 1 && AChannels != 2))
    return false;
  if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
    return false;
  P.SetThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
  P.GetThreadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
  if (!P.SetThreadContext || !P.GetThreadContext)
    return false;
  P.Device = alcOpenDevice(nullptr);
  if (!P.Device)
    return false;
  P.Context = alcCreateContext(P.Device, nullptr);
  if (!P.Context) {
    alcCloseDevice(P.Device);
    P.Device = nullptr;
    return false;
  }
  TPrivate::TScope Scope(P);
  alGenSources(1, &P.Source);
  // OpenAL places mono sources in space; position zero relative to the listener keeps distance and
  // direction out of the sound.
  alSourcei(P.Source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(P.Source, AL_POSITION, 0, 0, 0);
  P.Rate = ARate;
  P.Channels = AChannels;
  return alGetError() == AL_NO_ERROR;
}

void TXVideoAudioOutput::Close()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (P.Context) {
    {
      // This scope ends before alcDestroyContext, because a current context must not be destroyed.
      // Inside it the source goes before the buffers: a buffer still attached to a source cannot
      // be deleted.
      TPrivate::TScope Scope(P);
      P.StopAndDetach();
      alDeleteSources(1, &P.Source);
      if (!P.FreeBuffers.empty())
        alDeleteBuffers(ALsizei(P.FreeBuffers.size()), P.FreeBuffers.data());
    }
    alcDestroyContext(P.Context);
  }
  if (P.Device)
    alcCloseDevice(P.Device);
  *FPrivate = TPrivate();
}

bool TXVideoAudioOutput::IsOpen() const
{
  return FPrivate->Context != nullptr;
}

void TXVideoAudioOutput::Queue(const int16_t* ASamples, size_t AFrameCount, double ATime)
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (!P.Context || AFrameCount == 0)
    return;
  TPrivate::TScope Scope(P);
  // Taking back first yields a buffer for reuse and keeps a source that ran dry from playing old
  // buffers again when it is restarted below.
  P.TakeBackProcessed();
  ALuint Buffer = 0;
  if (!P.FreeBuffers.empty()) {
    Buffer = P.FreeBuffers.back();
    P.FreeBuffers.pop_back();
  } else {
    alGenBuffers(1, &Buffer);
  }
  // OpenAL copies the samples, so the caller may reuse its array at once. 1024 stereo frames are
  // 1024 x 2 x 2 = 4096 bytes.
  alBufferData(Buffer, P.Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, ASamples,
               ALsizei(AFrameCount * size_t(P.Channels) * sizeof(int16_t)), P.Rate);
  alSourceQueueBuffers(P.Source, 1, &Buffer);
  P.Queued.emplace_back(Buffer, Int64(AFrameCount));
  P.QueuedFrames += Int64(AFrameCount);
  if (P.StartTime < 0)
    P.StartTime = ATime;
  P.PlayWhenReady();
}

void TXVideoAudioOutput::Finish()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  // Set even without a context, so that Drained can report the end when no sound was opened.
  P.Finished = true;
  if (!P.Context)
    return;
  TPrivate::TScope Scope(P);
  P.PlayWhenReady();
}

void TXVideoAudioOutput::SetPaused(bool APaused)
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  // Changed before PlayWhenReady, which reads it; blocks queued during a pause therefore stay
  // silent.
  P.Paused = APaused;
  if (!P.Context)
    return;
  TPrivate::TScope Scope(P);
  if (APaused)
    alSourcePause(P.Source);
  else
    P.PlayWhenReady();
}

// Paused survives, as do the device, the source and the free buffers, so queueing can go on from
// another position.
void TXVideoAudioOutput::Reset()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (P.Context) {
    TPrivate::TScope Scope(P);
    P.StopAndDetach();
  }
  P.Queued.clear();
  P.StartTime = -1;
  P.PlayedFrames = 0;
  P.QueuedFrames = 0;
  P.Started = false;
  P.Finished = false;
}

double TXVideoAudioOutput::Clock()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (!P.Context || P.StartTime < 0)
    return -1;
  TPrivate::TScope Scope(P);
  // HeadOffset comes first because it updates PlayedFrames. With StartTime 2, 48000 frames taken
  // back, offset 12000 and 48000 Hz the result is 2 + 60000 / 48000 = 3.25.
  const ALint Offset = P.HeadOffset();
  P.PlayWhenReady();
  return P.StartTime + double(P.PlayedFrames + Offset) / double(P.Rate);
}

bool TXVideoAudioOutput::Drained()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  // An empty queue alone is not the end: more blocks may still be on their way.
  if (!P.Finished)
    return false;
  if (!P.Context)
    return true;
  TPrivate::TScope Scope(P);
  P.TakeBackProcessed();
  return P.Queued.empty();
}

double TXVideoAudioOutput::QueuedAhead()
{
  std::lock_guard Lock(FLock);
  TPrivate& P = *FPrivate;
  if (!P.Context || P.Rate <= 0)
    return 0;
  TPrivate::TScope Scope(P);
  return double(P.QueuedFrames - P.HeadOffset()) / double(P.Rate);
}
