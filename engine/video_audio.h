// video_audio.h - the sound of a video: 16-bit PCM blocks queued on an OpenAL Soft source of its own
// device and context, and the clock the pictures follow (the time of the sound played). The context
// is made current per call on the calling thread only, so the engine's sound output keeps its own.
// Any thread; calls are serialised.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "rtl/types.h"

class TXVideoAudioOutput
{
public:
  TXVideoAudioOutput();
  ~TXVideoAudioOutput();
  TXVideoAudioOutput(const TXVideoAudioOutput&) = delete;
  TXVideoAudioOutput& operator=(const TXVideoAudioOutput&) = delete;

  // The default playback device at ARate Hz with 1 or 2 channels; false (the video plays silent,
  // on the wall clock) when there is no device or the library cannot keep a context per thread.
  bool Open(Integer ARate, Integer AChannels);
  void Close();
  bool IsOpen() const;

  // Appends AFrameCount frames starting at ATime seconds of the stream. Playing starts once a tenth
  // of a second is queued (or at Finish).
  void Queue(const int16_t* ASamples, size_t AFrameCount, double ATime);
  // No more blocks follow: what is queued plays out.
  void Finish();
  void SetPaused(bool APaused);
  // Drops everything queued and forgets the position (before a seek).
  void Reset();

  // The time of the sound played, in stream seconds; -1 before the first block. Restarts a source
  // that ran dry while blocks wait.
  double Clock();
  // Finish was called and the last block has played.
  bool Drained();
  // Seconds queued and not yet played.
  double QueuedAhead();

private:
  struct TPrivate;
  std::unique_ptr<TPrivate> FPrivate;
  std::mutex FLock;
};
