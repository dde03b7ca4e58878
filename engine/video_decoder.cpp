/*
 * Turns a stream of bytes into timed RGBA pictures and 16-bit sound blocks through FFmpeg. Open or
 * OpenMemory sets Input, and OpenStreams wraps it in an I/O context and opens the container and
 * the decoders. DecodeNext then loops: it asks the video decoder, then the audio decoder, and
 * feeds one more packet only when neither has a frame. Both share one Packet and one Frame, so a
 * frame has to be used and released before the next is received. Seek drops what the decoders
 * hold; Close frees the FFmpeg objects but keeps the settings.
 */
#include "engine/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/files.h"
#include "rtl/file_names.h"
#include "rtl/streams.h"

namespace {

constexpr int cVideoIOBufferSize = 64 * 1024;

String VideoErrorText(int ACode)
{
  char Text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(ACode, Text, sizeof Text);
  return Text;
}

// The container may not open further files of its own (segment lists, play lists, references).
int VideoRefuseIOOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
  return AVERROR(EPERM);
}

// Called from FFmpeg's C code, which a C++ exception must not cross, so a failed read becomes an
// error code. A read of no bytes has to be reported as AVERROR_EOF, since FFmpeg does not take 0
// for the end.
int VideoReadPacket(void* AOpaque, uint8_t* ABuffer, int ASize)
{
  auto* Stream = static_cast<TStream*>(AOpaque);
  try {
    const Integer Read = Stream->Read(ABuffer, ASize);
    return Read > 0 ? Read : AVERROR_EOF;
  } catch (const Exception&) {
    return AVERROR(EIO);
  }
}

// AVSEEK_FORCE is a flag added to the mode and is masked off before the switch. AVSEEK_SIZE asks
// for the length and must not move the stream. Exceptions are turned into -1 for the same reason
// as in VideoReadPacket.
int64_t VideoSeek(void* AOpaque, int64_t AOffset, int AWhence)
{
  auto* Stream = static_cast<TStream*>(AOpaque);
  try {
    switch (AWhence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return Stream->Size();
    case SEEK_SET: return Stream->Seek(AOffset, soBeginning);
    case SEEK_CUR: return Stream->Seek(AOffset, soCurrent);
    case SEEK_END: return Stream->Seek(AOffset, soEnd);
    default: return -1;
    }
  } catch (const Exception&) {
    return -1;
  }
}

} // namespace

// One decoder with its stream. Stream belongs to the container, so Free only forgets it; Context
// is owned here. A null Context means the stream is not decoded.
struct TXVideoCodec
{
  AVCodecContext* Context = nullptr;
  AVStream* Stream = nullptr;
  int Index = -1;
  bool Flushed = false;             // the end-of-stream packet was sent
  bool Finished = false;            // the decoder gave its last frame
  int64_t NextPts = AV_NOPTS_VALUE; // for frames that carry no time of their own

  void Free()
  {
    avcodec_free_context(&Context);
    Stream = nullptr;
    Index = -1;
  }
  // Times count from the stream's own start. With a time base of 1/90000, a start of 900 and APts
  // 90900 the result is 90000 / 90000 = 1 second. Needs an open stream.
  double Seconds(int64_t APts) const
  {
    const int64_t Start = Stream->start_time == AV_NOPTS_VALUE ? 0 : Stream->start_time;
    return double(APts - Start) * av_q2d(Stream->time_base);
  }
};


// Only the part before the first colon is judged. "C:\clip.avi" has it at index 1 and is a drive;
// "my clip:2.avi" has a space before it and is no scheme either.
bool IsVideoURLName(const String& AName)
{
  const size_t Colon = AName.find(':');
  if (Colon == String::npos || Colon < 2)
    return false;
  if (!std::isalpha(static_cast<unsigned char>(AName[0])))
    return false;
  for (size_t I = 1; I < Colon; ++I) {
    const unsigned char C = static_cast<unsigned char>(AName[I]);
    if (!std::isalnum(C) && C != '+' && C != '-' && C != '.')
      return false;
  }
  return true;
}

struct TXVideoDecoder::TPrivate
{
  String Name;
  std::unique_ptr<TStream> Input;
  AVIOContext* IO = nullptr;
  AVFormatContext* Format = nullptr;
  TXVideoCodec Video;
  TXVideoCodec Audio;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  SwsContext* Scaler = nullptr;
  SwrContext* Resampler = nullptr;
  Integer OutWidth = 0;
  Integer OutHeight = 0;
  Integer Threads = 0;
  bool AudioEnabled = true;
  Integer AudioChannels = 0;
  Integer AudioRate = 0;
  bool InputEnded = false;

  ~TPrivate() { Close(); }

  // May run at any stage of a half-done open and more than once, since freed pointers are set to
  // null. Name, the output size, the thread count and AudioEnabled are kept, so that settings made
  // before Open survive the Close at its start.
  void Close()
  {
    Video.Free();
    Audio.Free();
    if (Format)
      avformat_close_input(&Format);
    // With AVFMT_FLAG_CUSTOM_IO the container leaves the I/O context alone, so it is freed here.
    // Its buffer goes through IO->buffer because FFmpeg may have replaced the one first allocated.
    // Input is released later, as IO reads from it.
    if (IO) {
      av_freep(&IO->buffer);
      avio_context_free(&IO);
    }
    av_packet_free(&Packet);
    av_frame_free(&Frame);
    sws_freeContext(Scaler);
    Scaler = nullptr;
    swr_free(&Resampler);
    Input.reset();
    InputEnded = false;
    AudioChannels = 0;
    AudioRate = 0;
  }

  // Closes before it throws, so a failed open leaves the decoder closed and IsOpen false.
  [[noreturn]] void Fail(const String& AWhat)
  {
    const String Message = Name + ": " + AWhat;
    Close();
    throw EVideoError(Message);
  }

  // Reports failure only by leaving ACodec.Context null; OpenStreams then fails for video but goes
  // on without sound for audio. ACodec is filled after avcodec_open2 has succeeded, so it never
  // holds a half-open decoder.
  void OpenCodec(TXVideoCodec& ACodec, int AIndex)
  {
    AVStream* Stream = Format->streams[AIndex];
    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    if (!Codec)
      return;
    AVCodecContext* Context = avcodec_alloc_context3(Codec);
    if (!Context)
      return;
    if (avcodec_parameters_to_context(Context, Stream->codecpar) < 0) {
      avcodec_free_context(&Context);
      return;
    }
    // Has to be set before avcodec_open2, which creates the threads.
    Context->thread_count = Threads;
    Context->pkt_timebase = Stream->time_base;
    if (avcodec_open2(Context, Codec, nullptr) < 0) {
      avcodec_free_context(&Context);
      return;
    }
    ACodec.Context = Context;
    ACodec.Stream = Stream;
    ACodec.Index = AIndex;
    ACodec.Flushed = false;
    ACodec.Finished = false;
    ACodec.NextPts = AV_NOPTS_VALUE;
  }

  void OpenStreams()
  {
    Packet = av_packet_alloc();
    Frame = av_frame_alloc();
    IO = avio_alloc_context(static_cast<unsigned char*>(av_malloc(cVideoIOBufferSize)), cVideoIOBufferSize, 0,
                            Input.get(), &VideoReadPacket, nullptr, &VideoSeek);
    Format = avformat_alloc_context();
    // The allocations are checked together; Fail calls Close, which copes with those that are
    // null.
    if (!Packet || !Frame || !IO || !IO->buffer || !Format)
      Fail("out of memory");
    // The I/O context and the refusing callback must be in place before avformat_open_input, which
    // starts reading and probing at once.
    Format->pb = IO;
    Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    Format->io_open = &VideoRefuseIOOpen;
    // The name only helps to guess the container; it never reaches a protocol.
    const String Probe = ExtractFileName(Name);
    int Result = avformat_open_input(&Format, Probe.c_str(), nullptr, nullptr);
    if (Result < 0) {
      Format = nullptr;   // avformat_open_input frees the context on failure
      Fail("not a video file (" + VideoErrorText(Result) + ")");
    }
    // Formats with this flag do their own file access and would pass by the I/O context set above.
    if (Format->iformat->flags & AVFMT_NOFILE)
      Fail("the container would read other files");
    Result = avformat_find_stream_info(Format, nullptr);
    if (Result < 0)
      Fail("the streams cannot be read (" + VideoErrorText(Result) + ")");
    const int VideoIndex = av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (VideoIndex < 0)
      Fail("no video stream");
    OpenCodec(Video, VideoIndex);
    if (!Video.Context)
      Fail("no decoder for the video stream");
    if (AudioEnabled) {
      // Naming the video stream as related prefers the sound of the same program when a container
      // holds several.
      const int AudioIndex = av_find_best_stream(Format, AVMEDIA_TYPE_AUDIO, -1, VideoIndex, nullptr, 0);
      if (AudioIndex >= 0)
        OpenCodec(Audio, AudioIndex);
      // Sound that cannot be converted is dropped, and HasAudio then says false; the video still
      // opens.
      if (Audio.Context && !OpenResampler())
        Audio.Free();
    }
  }

  // Mono stays mono and 2 to 8 channels become stereo, so 6 channels give AudioChannels 2. The
  // rate is passed through unchanged: only the sample format and the layout are converted.
  bool OpenResampler()
  {
    const AVCodecContext* C = Audio.Context;
    if (C->sample_rate < 1000 || C->sample_rate > 384000 || C->ch_layout.nb_channels < 1 ||
        C->ch_layout.nb_channels > 8)
      return false;
    AudioChannels = C->ch_layout.nb_channels == 1 ? 1 : 2;
    AudioRate = C->sample_rate;
    AVChannelLayout Out{};
    av_channel_layout_default(&Out, AudioChannels);
    const int Result = swr_alloc_set_opts2(&Resampler, &Out, AV_SAMPLE_FMT_S16, AudioRate, &Audio.Context->ch_layout,
                                           C->sample_fmt, C->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&Out);
    return Result >= 0 && swr_init(Resampler) >= 0;
  }

  // Hands the decoders the next packet; false once the input and both decoders are flushed.
  bool FeedPacket()
  {
    // The end takes three calls: the one whose read fails sets InputEnded and returns true, the
    // next sends the null packet that makes each decoder give up its delayed frames, and the one
    // after finds nothing to send and returns false. Between them the caller collects those last
    // frames.
    if (InputEnded) {
      bool Sent = false;
      for (TXVideoCodec* C : {&Video, &Audio})
        if (C->Context && !C->Flushed) {
          avcodec_send_packet(C->Context, nullptr);
          C->Flushed = true;
          Sent = true;
        }
      return Sent;
    }
    const int Result = av_read_frame(Format, Packet);
    if (Result < 0) {
      InputEnded = true;
      return true;
    }
    // Packets of other streams have no target and are dropped.
    TXVideoCodec* Target = Packet->stream_index == Video.Index ? &Video
                        : (Audio.Context && Packet->stream_index == Audio.Index ? &Audio : nullptr);
    if (Target)
      avcodec_send_packet(Target->Context, Packet);   // a damaged packet is skipped
    // Releases the packet's data whether or not a decoder took it; av_read_frame puts a new
    // reference into the same Packet each time.
    av_packet_unref(Packet);
    return true;
  }

  // A decoded frame of ACodec in Frame; false when it has none now.
  bool ReceiveFrame(TXVideoCodec& ACodec)
  {
    if (!ACodec.Context || ACodec.Finished)
      return false;
    // A decoder that needs more input also gives a negative result here, but only AVERROR_EOF
    // marks it finished. False therefore means "feed another packet", not "the end".
    const int Result = avcodec_receive_frame(ACodec.Context, Frame);
    if (Result == AVERROR_EOF)
      ACodec.Finished = true;
    return Result >= 0;
  }

  // Takes the frame's own time, else the one predicted from the frame before, else the stream's
  // start. Reads Frame, so it must run before av_frame_unref. A frame at 3000 with a duration of
  // 1000 predicts 4000; without a duration AFallbackStep, in seconds, is turned into ticks.
  double FrameTime(TXVideoCodec& ACodec, double AFallbackStep)
  {
    int64_t Pts = Frame->best_effort_timestamp;
    if (Pts == AV_NOPTS_VALUE)
      Pts = ACodec.NextPts;
    if (Pts == AV_NOPTS_VALUE)
      Pts = ACodec.Stream->start_time == AV_NOPTS_VALUE ? 0 : ACodec.Stream->start_time;
    const double Step = AFallbackStep > 0 ? AFallbackStep : 0;
    ACodec.NextPts = Pts + (Frame->pkt_duration > 0 ? Frame->pkt_duration
                                                : int64_t(Step / av_q2d(ACodec.Stream->time_base)));
    return ACodec.Seconds(Pts);
  }

  // Seconds per picture from the average rate: 30000/1001 gives 1001/30000, about 0.033. An
  // unknown rate counts as 25 pictures a second, 0.04.
  double FrameStep() const
  {
    const AVRational Rate = Video.Stream->avg_frame_rate;
    return Rate.num > 0 && Rate.den > 0 ? av_q2d(av_inv_q(Rate)) : 1.0 / 25.0;
  }

  bool ConvertPicture(TXVideoFrame& AOut)
  {
    if (Frame->width <= 0 || Frame->height <= 0 || Frame->width > 16384 || Frame->height > 16384)
      return false;
    const Integer W = OutWidth > 0 ? OutWidth : std::min<Integer>(Frame->width, cVideoMaxSide);
    const Integer H = OutHeight > 0 ? OutHeight : std::min<Integer>(Frame->height, cVideoMaxSide);
    // Works from the size of the frame, not of the stream, so a change of size in mid-stream is
    // followed. The call returns the old scaler when nothing changed, else frees it and makes a
    // new one; its result must replace Scaler.
    Scaler = sws_getCachedContext(Scaler, Frame->width, Frame->height, AVPixelFormat(Frame->format), W, H,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!Scaler)
      return false;
    AOut.Width = W;
    AOut.Height = H;
    AOut.Pixels.resize(size_t(W) * size_t(H) * 4);
    uint8_t* Planes[4] = {AOut.Pixels.data(), nullptr, nullptr, nullptr};
    const int Strides[4] = {int(W) * 4, 0, 0, 0};
    sws_scale(Scaler, Frame->data, Frame->linesize, 0, Frame->height, Planes, Strides);
    return true;
  }

  bool ConvertAudio(TXAudioBlock& AOut)
  {
    // An upper bound, counted per channel. The block is sized for it and cut to the count really
    // written afterwards: room for 1152 stereo frames is 2304 samples.
    const int Room = swr_get_out_samples(Resampler, Frame->nb_samples);
    if (Room <= 0)
      return false;
    AOut.Samples.resize(size_t(Room) * size_t(AudioChannels));
    uint8_t* Out[1] = {reinterpret_cast<uint8_t*>(AOut.Samples.data())};
    const int Count = swr_convert(Resampler, Out, Room, const_cast<const uint8_t**>(Frame->extended_data),
                                  Frame->nb_samples);
    if (Count <= 0)
      return false;
    AOut.Samples.resize(size_t(Count) * size_t(AudioChannels));
    return true;
  }
};

TXVideoDecoder::TXVideoDecoder() : FPrivate(std::make_unique<TPrivate>())
{
}

TXVideoDecoder::~TXVideoDecoder() = default;

void TXVideoDecoder::Open(const String& AFileName)
{
  Close();
  FPrivate->Name = AFileName;
  if (AFileName.empty())
    throw EVideoError("No video file named");
  if (IsVideoURLName(AFileName))
    throw EVideoError(AFileName + ": not a file name (URLs are not played)");
  // The reader below the player sees one kind of error: what the path layer throws is passed on as
  // EVideoError with its message.
  try {
    FPrivate->Input = OpenFileStream(AFileName, fmOpenRead | fmShareDenyNone);
  } catch (const Exception& E) {
    throw EVideoError(E.Message());
  }
  FPrivate->OpenStreams();
}

// No URL check is needed, as the name opens nothing. Its extension may still help FFmpeg to guess
// the container.
void TXVideoDecoder::OpenMemory(const String& ABytes, const String& AName)
{
  Close();
  FPrivate->Name = AName;
  FPrivate->Input = std::make_unique<TStringStream>(ABytes);
  FPrivate->OpenStreams();
}

void TXVideoDecoder::Close()
{
  FPrivate->Close();
}

bool TXVideoDecoder::IsOpen() const
{
  return FPrivate->Format != nullptr;
}

Integer TXVideoDecoder::Width() const
{
  return FPrivate->Video.Context ? FPrivate->Video.Context->width : 0;
}

Integer TXVideoDecoder::Height() const
{
  return FPrivate->Video.Context ? FPrivate->Video.Context->height : 0;
}

bool TXVideoDecoder::HasAudio() const
{
  return FPrivate->Audio.Context != nullptr;
}

Integer TXVideoDecoder::AudioRate() const
{
  return FPrivate->AudioRate;
}

Integer TXVideoDecoder::AudioChannels() const
{
  return FPrivate->AudioChannels;
}

double TXVideoDecoder::Duration() const
{
  const AVFormatContext* F = FPrivate->Format;
  if (!F)
    return 0;
  // The container counts in AV_TIME_BASE units, so 2500000 is 2.5 seconds. The length of the video
  // stream, in its own time base, is the second choice.
  if (F->duration > 0)
    return double(F->duration) / AV_TIME_BASE;
  const AVStream* S = FPrivate->Video.Stream;
  return S && S->duration > 0 ? double(S->duration) * av_q2d(S->time_base) : 0;
}

double TXVideoDecoder::FrameRate() const
{
  const AVStream* S = FPrivate->Video.Stream;
  return S && S->avg_frame_rate.num > 0 && S->avg_frame_rate.den > 0 ? av_q2d(S->avg_frame_rate) : 0;
}

// One side of zero or less puts both back to the native size. The value is read at each
// conversion, so it may change between two calls of DecodeNext.
void TXVideoDecoder::SetOutputSize(Integer AWidth, Integer AHeight)
{
  if (AWidth <= 0 || AHeight <= 0) {
    FPrivate->OutWidth = 0;
    FPrivate->OutHeight = 0;
    return;
  }
  FPrivate->OutWidth = std::clamp<Integer>(AWidth, 1, cVideoMaxSide);
  FPrivate->OutHeight = std::clamp<Integer>(AHeight, 1, cVideoMaxSide);
}

// Read when a decoder is opened, so it has to be set before Open to count for that file.
void TXVideoDecoder::SetDecoderThreads(Integer ACount)
{
  FPrivate->Threads = std::max<Integer>(ACount, 0);
}

void TXVideoDecoder::SetAudioEnabled(bool AValue)
{
  FPrivate->AudioEnabled = AValue;
}

TXDecodeResult TXVideoDecoder::DecodeNext(TXVideoFrame& AVideo, TXAudioBlock& AAudio)
{
  TPrivate& P = *FPrivate;
  if (!P.Format)
    return drEnd;
  for (;;) {
    // Ready frames are collected before anything is fed, because a decoder with frames waiting may
    // refuse a new packet. The time is taken even when the conversion then fails, which keeps the
    // prediction for the next frame going.
    if (P.ReceiveFrame(P.Video)) {
      const double Step = P.FrameStep();
      AVideo.Time = P.FrameTime(P.Video, Step);
      AVideo.Duration = Step;
      const bool Converted = P.ConvertPicture(AVideo);
      av_frame_unref(P.Frame);
      if (Converted)
        return drVideo;
      continue;
    }
    if (P.ReceiveFrame(P.Audio)) {
      AAudio.Time = P.FrameTime(P.Audio, 0);
      const bool Converted = P.ConvertAudio(AAudio);
      av_frame_unref(P.Frame);
      if (Converted)
        return drAudio;
      continue;
    }
    if (!P.FeedPacket())
      return drEnd;
  }
}

bool TXVideoDecoder::DecodeNextPictureOnly()
{
  TPrivate& P = *FPrivate;
  if (!P.Format)
    return false;
  for (;;) {
    if (P.ReceiveFrame(P.Video)) {
      av_frame_unref(P.Frame);
      return true;
    }
    if (P.ReceiveFrame(P.Audio)) {
      av_frame_unref(P.Frame);
      continue;
    }
    if (!P.FeedPacket())
      return false;
  }
}

// Lands on a key frame, so the first results may lie before ASeconds; a caller that wants the
// exact place drops them.
void TXVideoDecoder::Seek(double ASeconds)
{
  TPrivate& P = *FPrivate;
  if (!P.Format)
    return;
  // Stream -1 makes the target count in AV_TIME_BASE units: 1.5 seconds becomes 1500000.
  const int64_t Target = int64_t(std::max(ASeconds, 0.0) * AV_TIME_BASE);
  av_seek_frame(P.Format, -1, Target, AVSEEK_FLAG_BACKWARD);
  P.InputEnded = false;
  for (TXVideoCodec* C : {&P.Video, &P.Audio})
    if (C->Context) {
      // Throws away frames of the old position and makes a decoder usable again after its
      // end-of-stream packet. The flags and the predicted time have to be cleared with it, or
      // ReceiveFrame would go on reporting the end.
      avcodec_flush_buffers(C->Context);
      C->Flushed = false;
      C->Finished = false;
      C->NextPts = AV_NOPTS_VALUE;
    }
  // Initialising again drops samples the resampler still holds from the old position.
  if (P.Resampler)
    swr_init(P.Resampler);
}
