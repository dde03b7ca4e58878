// video_decoder.h - reads a video file with FFmpeg: demuxes it, decodes the best video stream into
// RGBA pictures of a requested size and the best audio stream into 16-bit PCM. The bytes come only
// through the engine's path layer (or memory), read by our own I/O context: URL schemes are refused,
// and a container that asks to open further files (play lists, segment lists) is refused that too.
// One thread at a time; the player runs it on its worker.
#pragma once

#include <memory>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class TStream;

// A file that cannot be read as a video: the message names the file and what went wrong.
class EVideoError : public Exception { public: using Exception::Exception; };

// True for a name that starts with a URL scheme ("concat:", "http:", "file:"): two or more letters,
// digits, "+", "-" or "." before a ":". A drive ("C:") is not a scheme.
bool IsVideoURLName(const String& AName);

// The largest picture side a decoder converts to.
inline constexpr Integer cVideoMaxSide = 8192;

struct TXVideoFrame
{
  std::vector<Byte> Pixels;     // RGBA, top row first, Width x 4 bytes a row
  Integer Width = 0;
  Integer Height = 0;
  double Time = 0;              // seconds from the start of the file
  double Duration = 0;          // seconds the picture stands
};

struct TXAudioBlock
{
  std::vector<int16_t> Samples; // interleaved frames
  double Time = 0;              // seconds from the start of the file
};

enum TXDecodeResult { drVideo, drAudio, drEnd };

class TXVideoDecoder
{
public:
  TXVideoDecoder();
  ~TXVideoDecoder();
  TXVideoDecoder(const TXVideoDecoder&) = delete;
  TXVideoDecoder& operator=(const TXVideoDecoder&) = delete;

  // Opens an engine name through the path layer (with its default access). Throws EVideoError for a
  // URL name, a refused or missing file, an unknown container or a file without a decodable video
  // stream.
  void Open(const String& AFileName);
  // The same over bytes in memory; AName only labels messages.
  void OpenMemory(const String& ABytes, const String& AName);
  void Close();
  bool IsOpen() const;

  // Native picture size (0 when the stream does not say), audio format of the output.
  Integer Width() const;
  Integer Height() const;
  bool HasAudio() const;
  Integer AudioRate() const;
  Integer AudioChannels() const;     // 1 or 2
  // Seconds; 0 when the container does not say.
  double Duration() const;
  double FrameRate() const;          // frames per second, 0 when unknown

  // The size pictures are converted to; 0 x 0 (the default) is the native size. Sides are limited
  // to 1 .. cVideoMaxSide.
  void SetOutputSize(Integer AWidth, Integer AHeight);
  // Decoder threads: 0 lets FFmpeg choose (the default), 1 decodes on the calling thread only.
  void SetDecoderThreads(Integer ACount);
  // Leaves audio undecoded (a player without sound output).
  void SetAudioEnabled(bool AValue);

  // Decodes until a picture or an audio block is ready. Damaged packets are skipped; drEnd at the
  // end of the file (and after any read error).
  TXDecodeResult DecodeNext(TXVideoFrame& AVideo, TXAudioBlock& AAudio);
  // Decodes the next picture without converting it (the decoder's own speed); false at the end.
  bool DecodeNextPictureOnly();
  // Back to ASeconds (the key frame at or before it); the next results follow from there.
  void Seek(double ASeconds);

private:
  struct TPrivate;
  std::unique_ptr<TPrivate> FPrivate;
};
