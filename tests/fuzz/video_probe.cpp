// video_probe.cpp - fuzz target: video files as the intro player reads them, through its own I/O
// context (never FFmpeg's protocols): probed, opened, and decoded to RGBA pictures and PCM for a
// bounded number of results, on one thread. The seeds are tiny videos muxed here with FFmpeg's own
// encoders (lossless pictures, PCM sound) into the containers the game ships.
// fuzz-link: engine_video
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <vector>

#include "engine/video_decoder.h"
#include "fuzz_support.h"

namespace {

// A seekable file in memory, so that the muxers write their indexes and lengths.
struct TVideoSeedFile
{
  std::string Bytes;
  // Where the next write lands; VideoSeedSeek may move it back into bytes already written.
  int64_t Position = 0;
};

int VideoSeedWrite(void* AOpaque, uint8_t* ABuffer, int ASize)
{
  auto* F = static_cast<TVideoSeedFile*>(AOpaque);
  // The string grows only when a write ends past it, so a muxer that seeks back to patch a length
  // overwrites in place: 4 bytes at position 4 of a 100-byte file leave its size at 100.
  if (F->Bytes.size() < size_t(F->Position) + size_t(ASize))
    F->Bytes.resize(size_t(F->Position) + size_t(ASize));
  F->Bytes.replace(size_t(F->Position), size_t(ASize), reinterpret_cast<const char*>(ABuffer), size_t(ASize));
  F->Position += ASize;
  return ASize;
}

int64_t VideoSeedSeek(void* AOpaque, int64_t AOffset, int AWhence)
{
  auto* F = static_cast<TVideoSeedFile*>(AOpaque);
  // AVSEEK_FORCE is a flag added to the mode, so it is masked off first. AVSEEK_SIZE answers with
  // the size and must not move the position.
  switch (AWhence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE: return int64_t(F->Bytes.size());
  case SEEK_SET: F->Position = AOffset; break;
  case SEEK_CUR: F->Position += AOffset; break;
  case SEEK_END: F->Position = int64_t(F->Bytes.size()) + AOffset; break;
  default: return -1;
  }
  return F->Position;
}

// Three 16 x 16 pictures (and a little sound) in AFormat; empty when FFmpeg cannot make it.
std::string VideoSeed(const char* AFormat, AVCodecID AVideoCodec, AVPixelFormat APixels, bool ASound)
{
  TVideoSeedFile Out;
  AVFormatContext* Format = nullptr;
  if (avformat_alloc_output_context2(&Format, nullptr, AFormat, nullptr) < 0)
    return std::string();
  const int BufferSize = 4096;
  auto* Buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
  // Out is the opaque pointer of both callbacks, so it has to outlive this context. The 1 opens it
  // for writing, which is why there is no read callback.
  Format->pb = avio_alloc_context(Buffer, BufferSize, 1, &Out, nullptr, &VideoSeedWrite, &VideoSeedSeek);
  AVCodecContext* Video = avcodec_alloc_context3(avcodec_find_encoder(AVideoCodec));
  Video->width = 16;
  Video->height = 16;
  Video->pix_fmt = APixels;
  Video->time_base = {1, 10};
  AVStream* VideoStream = avformat_new_stream(Format, nullptr);
  AVCodecContext* Sound = nullptr;
  AVStream* SoundStream = nullptr;
  // The parameters are copied after the encoder opens, since opening may fill in extradata that
  // the container has to carry. An encoder that FFmpeg lacks makes the open fail, and Ready then
  // skips the steps that need it.
  bool Ready = avcodec_open2(Video, Video->codec, nullptr) >= 0 &&
               avcodec_parameters_from_context(VideoStream->codecpar, Video) >= 0;
  VideoStream->time_base = Video->time_base;
  if (Ready && ASound) {
    Sound = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE));
    Sound->sample_rate = 8000;
    Sound->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&Sound->ch_layout, 1);
    Sound->time_base = {1, 8000};
    SoundStream = avformat_new_stream(Format, nullptr);
    Ready = avcodec_open2(Sound, Sound->codec, nullptr) >= 0 &&
            avcodec_parameters_from_context(SoundStream->codecpar, Sound) >= 0;
    SoundStream->time_base = Sound->time_base;
  }
  Ready = Ready && avformat_write_header(Format, nullptr) >= 0;
  AVFrame* Frame = av_frame_alloc();
  AVPacket* Packet = av_packet_alloc();
  // Moves every packet the encoder has ready into the container; a negative result means it wants
  // more input or is finished. The interleaved write takes over the packet's reference and leaves
  // it blank, so Packet is reused without an unref.
  const auto Drain = [&](AVCodecContext* ACodec, AVStream* AStream) {
    while (avcodec_receive_packet(ACodec, Packet) >= 0) {
      // Writing the header may change a stream's time base, so the timestamps are converted from
      // the encoder's units to those of the stream.
      av_packet_rescale_ts(Packet, ACodec->time_base, AStream->time_base);
      Packet->stream_index = AStream->index;
      av_interleaved_write_frame(Format, Packet);
    }
  };
  for (int I = 0; Ready && I < 3; ++I) {
    // The unref at the end of each use resets the frame, so format and size are set anew for each
    // picture.
    Frame->format = APixels;
    Frame->width = 16;
    Frame->height = 16;
    av_frame_get_buffer(Frame, 0);
    for (int P = 0; P < 4 && Frame->data[P]; ++P)
      for (int Y = 0; Y < 16; ++Y)
        for (int X = 0; X < Frame->linesize[P] && X < 64; ++X)
          Frame->data[P][Y * Frame->linesize[P] + X] = uint8_t(X * 8 + Y * 4 + I * 30 + P * 50);
    Frame->pts = I;
    avcodec_send_frame(Video, Frame);
    Drain(Video, VideoStream);
    av_frame_unref(Frame);
    if (Sound) {
      Frame->format = AV_SAMPLE_FMT_S16;
      // 800 samples at 8000 Hz last 0.1 s, exactly one picture at the time base of 1/10, so sound
      // and pictures stay in step.
      Frame->nb_samples = 800;
      Frame->sample_rate = 8000;
      av_channel_layout_default(&Frame->ch_layout, 1);
      av_frame_get_buffer(Frame, 0);
      // A sawtooth of 40 samples, from -16000 up to 15200, repeated 20 times in the block.
      for (int S = 0; S < 800; ++S)
        reinterpret_cast<int16_t*>(Frame->data[0])[S] = int16_t((S % 40) * 800 - 16000);
      Frame->pts = I * 800;
      avcodec_send_frame(Sound, Frame);
      Drain(Sound, SoundStream);
      av_frame_unref(Frame);
    }
  }
  if (Ready) {
    // A null frame tells the encoder that the input has ended, so it hands out what it still
    // holds. This must come before the trailer, which closes the file.
    avcodec_send_frame(Video, nullptr);
    Drain(Video, VideoStream);
    if (Sound) {
      avcodec_send_frame(Sound, nullptr);
      Drain(Sound, SoundStream);
    }
    av_write_trailer(Format);
  }
  avio_flush(Format->pb);
  av_packet_free(&Packet);
  av_frame_free(&Frame);
  avcodec_free_context(&Video);
  avcodec_free_context(&Sound);
  // The buffer is freed through the context because FFmpeg may have replaced the one allocated
  // above, and avio_context_free does not free it.
  av_freep(&Format->pb->buffer);
  avio_context_free(&Format->pb);
  avformat_free_context(Format);
  return Ready ? Out.Bytes : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXVideoDecoder Decoder;
  Decoder.SetDecoderThreads(1);
  try {
    // The name is the same for every input, so the Matroska seed is opened under an .avi name too.
    Decoder.OpenMemory(FuzzBytes(AData, ASize), "input.avi");
  } catch (const EVideoError&) {
    FuzzCheck(!Decoder.IsOpen(), "a refused video leaves the decoder closed");
    return 0;
  }
  FuzzCheck(Decoder.IsOpen(), "an opened video is open");
  // The size differs from the 16 x 16 of the seeds, so their pictures have to be scaled; one RGBA
  // picture is 24 * 18 * 4 = 1728 bytes.
  Decoder.SetOutputSize(24, 18);
  TXVideoFrame Video;
  TXAudioBlock Audio;
  for (int I = 0; I < 64; ++I) {
    const TXDecodeResult R = Decoder.DecodeNext(Video, Audio);
    if (R == drEnd)
      break;
    if (R == drVideo)
      FuzzCheck(Video.Width == 24 && Video.Height == 18 && Video.Pixels.size() == 24u * 18u * 4u,
                "a picture has the size asked for");
    if (R == drAudio)
      FuzzCheck(Audio.Samples.size() % size_t(Decoder.AudioChannels()) == 0, "sound comes in whole frames");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  const struct
  {
    const char* Name;
    const char* Format;
    AVCodecID Codec;
    AVPixelFormat Pixels;
    bool Sound;
  } Kinds[] = {
    {"ffv1-pcm.avi", "avi", AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV420P, true},
    {"ffv1.mkv", "matroska", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, false},
    {"mpeg4-pcm.avi", "avi", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, true},
  };
  for (const auto& K : Kinds) {
    std::string Bytes = VideoSeed(K.Format, K.Codec, K.Pixels, K.Sound);
    // A kind that this FFmpeg build cannot make comes back empty and is left out of the seeds.
    if (!Bytes.empty())
      Seeds.push_back({K.Name, std::move(Bytes)});
  }
  // The explicit length of 24 keeps the zero bytes, at which a plain C string would end. The sizes
  // fit: 16 bytes follow the RIFF size and 4 follow the LIST size, but no stream is described.
  Seeds.push_back({"riff-header.avi", std::string("RIFF\x10\0\0\0AVI LIST\x04\0\0\0hdrl", 24)});
  return Seeds;
}
