/*
 * Turns a whole sound file held in memory into interleaved 16-bit PCM, and writes float stereo out
 * as a WAV file. SndDecodeImage picks a decoder from the first bytes; WAV samples are converted
 * one by one, while Ogg Vorbis and MP3 are pulled block by block from their libraries and gathered
 * by AppendDecoded. Channels, rate and size are checked on the way and failures leave as
 * exceptions. Each decoder returns whole frames only, so Pcm holds exactly Frames * Channels
 * samples.
 */
#include "qvrbase/fmod/sound_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include "qvrbase/sound/sound_files.h"
#include "rtl/format.h"

namespace {

// Must run before the channel count is used as a divisor, since it rules out zero.
void CheckDecodedLayout(const char* AKind, Integer AChannels, Int64 ARate)
{
  if (AChannels <= 0 || AChannels > cSndMaxChannels)
    throw Exception(Format("%s sound with %d channels (1 to %d are played)", AKind, AChannels, cSndMaxChannels));
  if (ARate < cSndMinRate || ARate > cSndMaxRate)
    throw Exception(Format("%s sound at %d Hz (%d to %d Hz are played)", AKind, ARate, cSndMinRate, cSndMaxRate));
}

void CheckDecodedSize(const char* AKind, Int64 ASamples)
{
  // Counts samples of all channels, not frames. The limit is 134,217,728 samples, about 23 minutes
  // of stereo at 48,000 Hz; exactly that many still pass.
  if (ASamples * 2 > cSndMaxDecodedBytes)
    throw Exception(Format("%s sound decodes to more than %d MiB", AKind, cSndMaxDecodedBytes >> 20));
}

// Appends decoded bytes without first zeroing the room they take.
void AppendDecoded(const char* AKind, TSndDecodedSound& ASound, const void* ABytes, size_t AByteCount)
{
  const size_t Samples = AByteCount / 2;
  // Checked with the new total before the insertion, so the vector never grows past the limit.
  CheckDecodedSize(AKind, Int64(ASound.Pcm.size() + Samples));
  const auto* P = static_cast<const int16_t*>(ABytes);
  ASound.Pcm.insert(ASound.Pcm.end(), P, P + Samples);
}

// Room for the expected number of samples, when the stream tells it and it stays within the limit.
void ReserveDecoded(TSndDecodedSound& ASound, Int64 AFrames)
{
  // A length of zero or below means unknown, as with the negative error codes of ov_pcm_total.
  // Without a reservation the vector simply grows as samples arrive.
  if (AFrames > 0 && AFrames * ASound.Channels * 2 <= cSndMaxDecodedBytes)
    ASound.Pcm.reserve(size_t(AFrames * ASound.Channels));
}

// WAV: PCM of 8 (unsigned), 16, 24 or 32 bits, or IEEE float of 32 or 64 bits.
TSndDecodedSound DecodeWave(std::span<const Byte> AImage)
{
  const TQVRWaveLayout L = ScanWaveImage(AImage, wsDecoder);
  if (!L.HasFormat)
    throw Exception("WAV file without a \"fmt \" chunk");
  if (L.DataOffset == 0)
    throw Exception("WAV file without a \"data\" chunk");
  const TQVRWaveFormat& F = L.Format;
  Word Tag = F.FormatTag;
  // 0xFFFE marks the extensible format, whose real encoding is in the sub-format: 1 is PCM, 3 is
  // IEEE float.
  if (Tag == 0xFFFE)
    Tag = F.SubFormatTag;
  const bool IsFloat = Tag == 3;
  if (Tag != 1 && Tag != 3)
    throw Exception(Format("WAV encoding %d is not played (PCM and IEEE float are)", Integer(F.FormatTag)));
  const Integer Bits = F.BitsPerSample;
  if (IsFloat ? Bits != 32 && Bits != 64 : Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32)
    throw Exception(Format("WAV %s samples of %d bits are not played", IsFloat ? "float" : "PCM", Bits));
  CheckDecodedLayout("WAV", F.Channels, F.SamplesPerSec);
  const Integer SampleBytes = Bits / 8;
  const Int64 FrameBytes = Int64(SampleBytes) * F.Channels;
  TSndDecodedSound D;
  D.Channels = F.Channels;
  D.Rate = Integer(F.SamplesPerSec);
  // Division drops an incomplete last frame: 100 bytes of 24-bit stereo, 6 bytes a frame, give 16
  // frames and leave 4 bytes unread.
  D.Frames = L.DataSize / FrameBytes;
  // Before the resize, so that an oversized file is refused without allocating its room.
  CheckDecodedSize("WAV", D.Frames * D.Channels);
  D.Pcm.resize(size_t(D.Frames * D.Channels));
  const Byte* P = AImage.data() + L.DataOffset;
  for (int16_t& Out : D.Pcm) {
    if (IsFloat) {
      double V;
      if (Bits == 32) {
        float S;
        // Copied and not cast, because the data may lie at an address unsuited to a float.
        std::memcpy(&S, P, 4);
        V = S;
      } else
        std::memcpy(&V, P, 8);
      // clamp lets NaN through, and lround has no defined result for it.
      if (std::isnan(V))
        V = 0;
      // 0.5 becomes 16384 and -1 becomes -32767; values beyond the range, such as 1.5, stop at
      // 32767.
      Out = int16_t(std::lround(std::clamp(V, -1.0, 1.0) * 32767.0));
    } else if (Bits == 8)
      Out = int16_t((Integer(P[0]) - 128) << 8);
    else
      // The top 16 bits of a little-endian sample of 2, 3 or 4 bytes.
      Out = int16_t(P[SampleBytes - 2] | (P[SampleBytes - 1] << 8));
    P += SampleBytes;
  }
  return D;
}

// Ogg Vorbis through the file library, reading from the image.
struct TOggMemory
{
  // Only a view: the caller's bytes must stay in place while the stream is open.
  std::span<const Byte> Image;
  size_t Position = 0;
};

size_t OggRead(void* APtr, size_t ASize, size_t ACount, void* ASource)
{
  auto* M = static_cast<TOggMemory*>(ASource);
  const size_t Want = ASize * ACount;
  // Position never exceeds the image size, which OggSeek ensures, so the subtraction cannot wrap.
  // At the end Got is 0, which the library reads as end of file.
  const size_t Got = std::min(Want, M->Image.size() - M->Position);
  std::memcpy(APtr, M->Image.data() + M->Position, Got);
  M->Position += Got;
  return ASize ? Got / ASize : 0;
}

int OggSeek(void* ASource, ogg_int64_t AOffset, int AWhence)
{
  auto* M = static_cast<TOggMemory*>(ASource);
  const ogg_int64_t Base = AWhence == SEEK_SET ? 0 : AWhence == SEEK_CUR ? ogg_int64_t(M->Position) : ogg_int64_t(M->Image.size());
  const ogg_int64_t To = Base + AOffset;
  // The position just past the last byte is allowed, as the library seeks to the end to find the
  // length. A refused seek leaves Position unchanged.
  if (To < 0 || To > ogg_int64_t(M->Image.size()))
    return -1;
  M->Position = size_t(To);
  return 0;
}

long OggTell(void* ASource) { return long(static_cast<TOggMemory*>(ASource)->Position); }

TSndDecodedSound DecodeOgg(std::span<const Byte> AImage)
{
  TOggMemory Memory{AImage, 0};
  OggVorbis_File File;
  // No close callback, since the image belongs to the caller.
  const ov_callbacks Callbacks{OggRead, OggSeek, nullptr, OggTell};
  if (ov_open_callbacks(&Memory, &File, nullptr, 0, Callbacks) != 0)
    throw Exception("Ogg file is not a readable Vorbis stream");
  // Set up only after a successful open; from here on each throw also releases the stream.
  // Declared after File and Memory, it runs before they go.
  const std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> Closer(&File, ov_clear);
  const vorbis_info* Info = ov_info(&File, -1);
  if (!Info)
    throw Exception("Ogg Vorbis stream without an identification header");
  CheckDecodedLayout("Ogg Vorbis", Info->channels, Info->rate);
  TSndDecodedSound D;
  D.Channels = Info->channels;
  D.Rate = Integer(Info->rate);
  ReserveDecoded(D, ov_pcm_total(&File, -1));
  char Buffer[16384];
  for (;;) {
    int Link = 0;
    // Asks for little-endian, 2-byte, signed samples. Got counts bytes and may be less than the
    // buffer holds.
    const long Got = ov_read(&File, Buffer, sizeof(Buffer), 0, 2, 1, &Link);
    if (Got == 0)
      break;
    // A gap in the data is skipped and decoding goes on. OV_HOLE is negative too, so this test
    // must precede the one for errors.
    if (Got == OV_HOLE)
      continue;
    if (Got < 0)
      throw Exception(Format("Ogg Vorbis stream is damaged (error %d)", Integer(Got)));
    // Link tells which chained stream the block came from; one Channels and Rate pair has to
    // describe all of Pcm.
    const vorbis_info* LinkInfo = ov_info(&File, Link);
    if (!LinkInfo || LinkInfo->channels != D.Channels || LinkInfo->rate != D.Rate)
      throw Exception("Ogg Vorbis streams of different formats are chained in one file");
    AppendDecoded("Ogg Vorbis", D, Buffer, size_t(Got));
  }
  D.Frames = Int64(D.Pcm.size()) / D.Channels;
  D.Pcm.resize(size_t(D.Frames * D.Channels));
  return D;
}

// MP3 through the MPEG audio library, fed the whole image.
TSndDecodedSound DecodeMP3(std::span<const Byte> AImage)
{
  // Runs once per process and keeps its result, so a failed initialisation is not tried again.
  static const bool Ready = mpg123_init() == MPG123_OK;
  if (!Ready)
    throw Exception("MP3 decoder could not be initialised");
  int Error = 0;
  const std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> H(mpg123_new(nullptr, &Error), mpg123_delete);
  if (!H)
    throw Exception("MP3 decoder could not be created");
  mpg123_param(H.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears the accepted output formats so that only signed 16-bit remains, at each rate the
  // library supports; AppendDecoded reads the bytes as int16_t.
  mpg123_format_none(H.get());
  const long* Rates = nullptr;
  size_t RateCount = 0;
  mpg123_rates(&Rates, &RateCount);
  for (size_t I = 0; I < RateCount; ++I)
    mpg123_format(H.get(), Rates[I], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_set_filesize(H.get(), off_t(AImage.size()));
  if (mpg123_open_feed(H.get()) != MPG123_OK || mpg123_feed(H.get(), AImage.data(), AImage.size()) != MPG123_OK)
    throw Exception("MP3 data could not be handed to the decoder");
  TSndDecodedSound D;
  Byte Buffer[16384];
  for (;;) {
    size_t Done = 0;
    const int R = mpg123_read(H.get(), Buffer, sizeof(Buffer), &Done);
    if (R == MPG123_NEW_FORMAT) {
      long Rate = 0;
      int Channels = 0, Encoding = 0;
      mpg123_getformat(H.get(), &Rate, &Channels, &Encoding);
      // The format may be announced again midway; the same one is accepted. Channels is 0 until
      // the first announcement.
      if (D.Channels != 0 && (Channels != D.Channels || Rate != D.Rate))
        throw Exception("MP3 stream changes its format midway");
      CheckDecodedLayout("MP3", Channels, Rate);
      D.Channels = Channels;
      D.Rate = Integer(Rate);
      // The stream's own length with two frames to spare (the decoder's delay and padding), else
      // an estimate from the file size and the bit rate with more to spare: one allocation either way.
      Int64 Length = mpg123_length(H.get());
      Int64 Spare = 2 * 1152;
      mpg123_frameinfo Info;
      if (Length <= 0 && mpg123_info(H.get(), &Info) == MPG123_OK && Info.bitrate > 0) {
        // The bit rate is in kbit/s: 4,000,000 bytes at 128 give 250 seconds, or 11,025,000 frames
        // at 44,100 Hz. Whole seconds are rounded down, which the spare sixteenth helps to cover.
        Length = Int64(AImage.size()) * 8 / (Int64(Info.bitrate) * 1000) * Rate;
        Spare = Length / 16;
      }
      if (Length > 0)
        ReserveDecoded(D, Length + Spare);
    } else if (R != MPG123_OK && R != MPG123_NEED_MORE && R != MPG123_DONE)
      throw Exception(String("MP3 stream is damaged: ") + mpg123_plain_strerror(R));
    // Samples can come along with a status such as MPG123_DONE, so they are stored before the end
    // is tested.
    if (Done > 0) {
      if (D.Channels == 0)
        throw Exception("MP3 stream gave samples before its format");
      AppendDecoded("MP3", D, Buffer, Done);
    }
    // The whole image was fed at the start, so a request for more input means the end here.
    if ((R == MPG123_NEED_MORE || R == MPG123_DONE) && Done == 0)
      break;
  }
  if (D.Channels == 0)
    throw Exception("MP3 file holds no MPEG audio frame");
  D.Frames = Int64(D.Pcm.size()) / D.Channels;
  D.Pcm.resize(size_t(D.Frames * D.Channels));
  return D;
}

}  // namespace

TSndImageKind SndImageKind(std::span<const Byte> AImage)
{
  const auto Starts = [&](const char* ATag, size_t AAt) {
    const size_t N = std::strlen(ATag);
    return AImage.size() >= AAt + N && std::memcmp(AImage.data() + AAt, ATag, N) == 0;
  };
  if (Starts("RIFF", 0) && Starts("WAVE", 8))
    return sikWave;
  if (Starts("OggS", 0))
    return sikOgg;
  // The loosest test comes last: an ID3 tag, or the eleven set bits that open an MPEG frame, as in
  // FF FB.
  if (Starts("ID3", 0) || (AImage.size() >= 2 && AImage[0] == 0xFF && (AImage[1] & 0xE0) == 0xE0))
    return sikMP3;
  return sikUnknown;
}

std::vector<int16_t> SndMixToMono(std::span<const int16_t> APcm, Integer AChannels)
{
  if (AChannels <= 1)
    return std::vector<int16_t>(APcm.begin(), APcm.end());
  std::vector<int16_t> Mono(APcm.size() / size_t(AChannels));
  for (size_t F = 0; F < Mono.size(); ++F) {
    Integer Sum = 0;
    for (Integer C = 0; C < AChannels; ++C)
      Sum += APcm[F * size_t(AChannels) + size_t(C)];
    // Eight channels sum to at most 262,144 in size, well within Integer. The division rounds
    // toward zero: 100 and -103 give -1.
    Mono[F] = int16_t(Sum / AChannels);
  }
  return Mono;
}

TSndDecodedSound SndDecodeImage(std::span<const Byte> AImage, bool AMono)
{
  TSndDecodedSound D;
  switch (SndImageKind(AImage)) {
    case sikWave: D = DecodeWave(AImage); break;
    case sikOgg: D = DecodeOgg(AImage); break;
    case sikMP3: D = DecodeMP3(AImage); break;
    case sikUnknown: throw Exception("Sound data of unknown format (neither WAV, Ogg Vorbis nor MP3)");
  }
  if (D.Frames <= 0)
    throw Exception("Sound file holds no samples");
  if (AMono && D.Channels > 1) {
    // Mixing needs the old channel count, so Channels changes afterwards. Frames stays as it is,
    // because it does not count single samples.
    D.Pcm = SndMixToMono(D.Pcm, D.Channels);
    D.Channels = 1;
  }
  return D;
}

bool SndWriteStereoWav(const String& APath, std::span<const float> AFrames, Integer ARate)
{
  std::ofstream F(APath, std::ios::binary);
  // Writes the low bytes first, whatever the byte order of the machine.
  const auto Put = [&](uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I)
      F.put(char(V >> (8 * I)));
  };
  // AFrames counts single floats, so one second of stereo at 48,000 Hz is 96,000 floats and
  // 192,000 bytes.
  const uint32_t DataSize = uint32_t(AFrames.size() * 2);
  F.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  Put(36 + DataSize, 4);
  F.write("WAVEfmt ", 8);
  Put(16, 4);
  Put(1, 2);
  Put(2, 2);
  Put(uint32_t(ARate), 4);
  Put(uint32_t(ARate) * 4, 4);
  Put(4, 2);
  Put(16, 2);
  F.write("data", 4);
  Put(DataSize, 4);
  for (float V : AFrames)
    Put(uint32_t(int16_t(std::lround(std::clamp(V, -1.0f, 1.0f) * 32767.0f))), 2);
  // A failed open or write leaves the stream in an error state, so one test at the end covers the
  // earlier steps.
  return bool(F);
}
