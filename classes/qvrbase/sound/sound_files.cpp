/*
 * Reads sound files whole into memory and takes the sampling out of their headers, without
 * decoding the sound. LoadSoundFile finds the class for the extension in the format list, creates
 * a reader and has it load itself; the reader stores the image through ReadWholeStream, then a WAV
 * goes through ScanWaveImage and an Ogg through a check of its first page. Header fields are read
 * by offset only after the length has been checked or clamped. The play hook and the format list
 * are function-local statics shared by the whole program.
 */
#include "qvrbase/sound/sound_files.h"

#include <algorithm>
#include <cstring>

#include "rtl/class_registry.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

TQVRSoundPlayHook& SoundPlayHook()
{
  static TQVRSoundPlayHook Hook;
  return Hook;
}

Word WaveWordAt(std::span<const Byte> AImage, Int64 AOffset)
{
  // Little-endian and without a bounds check: the caller must know that AOffset and AOffset + 1
  // lie inside AImage.
  return Word(AImage[size_t(AOffset)] | (AImage[size_t(AOffset) + 1] << 8));
}

Cardinal WaveCardinalAt(std::span<const Byte> AImage, Int64 AOffset)
{
  return Cardinal(WaveWordAt(AImage, AOffset)) | (Cardinal(WaveWordAt(AImage, AOffset + 2)) << 16);
}

// The format record from ALength bytes of a "fmt " chunk at AOffset; fields past ALength stay 0.
TQVRWaveFormat ReadWaveFormat(std::span<const Byte> AImage, Int64 AOffset, Int64 ALength)
{
  // The zeroed buffer lets the reads below run at fixed offsets whatever the chunk's length. A
  // 16-byte chunk fills 0..15, so ExtraSize at 16 reads as 0.
  Byte Raw[26] = {};
  std::memcpy(Raw, AImage.data() + AOffset, size_t(std::min<Int64>(ALength, 26)));
  const std::span<const Byte> R(Raw);
  TQVRWaveFormat F;
  F.FormatTag = WaveWordAt(R, 0);
  F.Channels = WaveWordAt(R, 2);
  F.SamplesPerSec = WaveCardinalAt(R, 4);
  F.AvgBytesPerSec = WaveCardinalAt(R, 8);
  F.BlockAlign = WaveWordAt(R, 12);
  F.BitsPerSample = WaveWordAt(R, 14);
  F.ExtraSize = WaveWordAt(R, 16);
  // The extension's fields count only when it is there up to the first two sub-format bytes at 24
  // and 25.
  if (ALength >= 26) {
    F.ValidBits = WaveWordAt(R, 18);
    F.SubFormatTag = WaveWordAt(R, 24);
  }
  return F;
}

}  // namespace

TQVRSoundPlayHook SetSoundPlayHook(TQVRSoundPlayHook AHook)
{
  TQVRSoundPlayHook Old = std::move(SoundPlayHook());
  SoundPlayHook() = std::move(AHook);
  return Old;
}

// TQVRSoundSampling

TQVRSoundSampling::TQVRSoundSampling(TPersistent* AOwner) : FOwner(AOwner) {}

const TMetaClass& TQVRSoundSampling::StaticClass()
{
  using S = TQVRSoundSampling;
  static const TMetaClass M("TQVRSoundSampling", &TPersistent::StaticClass(), FactoryOf<S>(),
                            {IntegerProperty<S>("Frequency", &S::Frequency, &S::SetFrequency, 22050),
                             IntegerProperty<S>("NbChannels", &S::NbChannels, &S::SetNbChannels, 1),
                             IntegerProperty<S>("BitsPerSample", &S::BitsPerSample, &S::SetBitsPerSample, 8)});
  return M;
}

void TQVRSoundSampling::Assign(const TPersistent* ASource)
{
  if (const auto* S = dynamic_cast<const TQVRSoundSampling*>(ASource)) {
    FFrequency = S->FFrequency;
    FNbChannels = S->FNbChannels;
    FBitsPerSample = S->FBitsPerSample;
    return;
  }
  TPersistent::Assign(ASource);
}

// TQVRSoundFile

TQVRSoundFile::TQVRSoundFile(TPersistent* AOwner)
    : TDataFile(AOwner), FSampling(std::make_unique<TQVRSoundSampling>(this))
{
}

TQVRSoundFile::~TQVRSoundFile() = default;

const TMetaClass& TQVRSoundFile::StaticClass()
{
  static const TMetaClass M("TQVRSoundFile", &TDataFile::StaticClass(), nullptr);
  return M;
}

void TQVRSoundFile::SaveToStream(TStream* AStream)
{
  if (!FImage.empty())
    AStream->WriteBuffer(FImage.data(), Int64(FImage.size()));
}

std::unique_ptr<TQVRSoundFile> TQVRSoundFile::CreateCopy(TPersistent* AOwner) const
{
  std::unique_ptr<TDataFile> Made = TDataFile::CreateCopy(AOwner);
  auto* Copy = dynamic_cast<TQVRSoundFile*>(Made.get());
  // The cast is tested before the release, so an object of another class is still freed by Made.
  if (!Copy)
    return nullptr;
  Made.release();
  Copy->FImage = FImage;
  CopyFormatTo(Copy);
  return std::unique_ptr<TQVRSoundFile>(Copy);
}

void TQVRSoundFile::Play()
{
  if (SoundPlayHook() && !FImage.empty())
    SoundPlayHook()(std::span<const Byte>(FImage));
}

void TQVRSoundFile::ReadWholeStream(TStream* AStream)
{
  const Int64 Length = AStream->BytesLeft();
  // Sizes and offsets are handed out as Integer, so a longer image could not be described.
  if (Length > Int64(0x7FFFFFFF))
    throw EReadError(Format("Sound file of %d bytes is too large", Length));
  FImage.assign(size_t(Length), 0);
  if (Length > 0)
    AStream->ReadBuffer(FImage.data(), Length);
}

// RIFF WAVE

TQVRWaveLayout ScanWaveImage(std::span<const Byte> AImage, TQVRWaveScan AScan)
{
  const Int64 Present = Int64(AImage.size());
  if (Present < 12)
    throw EReadError(Format("Not a WAV file: %d bytes, shorter than the 12-byte RIFF header", Present));
  TQVRWaveLayout L;
  // The sum is made in 64 bits, so a size field of 0xFFFFFFFF does not wrap round to a small
  // number. A field of 36 in a 44-byte file gives 44; in a file cut to 40 bytes it gives 40.
  L.ImageLength = std::min<Int64>(Int64(WaveCardinalAt(AImage, 4)) + 8, Present);
  Int64 Pos = 12;
  while (Pos + 8 <= L.ImageLength) {
    const Byte* Id = AImage.data() + Pos;
    const Int64 Size = WaveCardinalAt(AImage, Pos + 4);
    Pos += 8;
    // A chunk that claims 1000 bytes with 100 left counts as 100, so neither the format read nor
    // the data size reaches past the image.
    const Int64 Inside = std::min(Size, L.ImageLength - Pos);
    if (std::memcmp(Id, "data", 4) == 0) {
      L.DataOffset = Pos;
      L.DataSize = Inside;
      break;
    }
    if (std::memcmp(Id, "fmt ", 4) == 0 && !L.HasFormat) {
      L.Format = ReadWaveFormat(AImage, Pos, Inside);
      // A format tag of 0 leaves HasFormat false, so a later "fmt " chunk can still replace this
      // one.
      L.HasFormat = L.Format.FormatTag != 0;
    }
    if (AScan == wsDecoder) {
      // A 5-byte chunk moves Pos by 6. The pad byte may carry Pos one past the end, which the loop
      // condition catches.
      Pos += Inside + (Size & 1);
      continue;
    }
    Pos += Inside;
    // For example, a 16-byte "fmt " chunk ends at 36, and a following chunk of 2004 bytes ends at
    // 36 + 8 + 2004 = 2048: the scan stops with DataOffset 0.
    if (Pos == 2048)
      break;
  }
  return L;
}

const TMetaClass& TQVRWAVFile::StaticClass()
{
  static const TMetaClass M("TQVRWAVFile", &TQVRSoundFile::StaticClass(), FactoryOf<TQVRWAVFile>());
  return M;
}

void TQVRWAVFile::LoadFromStream(TStream* AStream)
{
  ReadWholeStream(AStream);
  const TQVRWaveLayout L = ScanWaveImage(FImage, wsReader);
  // Drops whatever follows the RIFF data. The layout holds offsets and values, not pointers, so it
  // stays valid after the resize.
  FImage.resize(size_t(L.ImageLength));
  FFormat = L.Format;
  FDataOffset = Integer(L.DataOffset);
  Sampling()->SetFrequency(Integer(FFormat.SamplesPerSec));
  Sampling()->SetNbChannels(FFormat.Channels);
  Sampling()->SetBitsPerSample(FFormat.BitsPerSample);
}

const Byte* TQVRWAVFile::GetSampleData() const
{
  return FImage.empty() ? nullptr : FImage.data() + FDataOffset;
}

Integer TQVRWAVFile::GetSampleDataSize() const
{
  // Measured from the data offset to the end of the image, not by the chunk's own size: offset 44
  // in an image of 1044 bytes gives 1000.
  return FImage.empty() ? 0 : GetFileImageSize() - FDataOffset;
}

void TQVRWAVFile::CopyFormatTo(TQVRSoundFile* ACopy) const
{
  if (auto* W = dynamic_cast<TQVRWAVFile*>(ACopy))
    W->FFormat = FFormat;
}

// MP3 and Ogg

const TMetaClass& TQVRMP3File::StaticClass()
{
  static const TMetaClass M("TQVRMP3File", &TQVRSoundFile::StaticClass(), FactoryOf<TQVRMP3File>());
  return M;
}

const TMetaClass& TQVROGGFile::StaticClass()
{
  static const TMetaClass M("TQVROGGFile", &TQVRSoundFile::StaticClass(), FactoryOf<TQVROGGFile>());
  return M;
}

void TQVROGGFile::LoadFromStream(TStream* AStream)
{
  ReadWholeStream(AStream);
  // The identification packet sits at 28 only when the page's segment table has one entry; it
  // needs 16 bytes (through the rate at 40..43) and the whole segment table must be present.
  const std::span<const Byte> I(FImage);
  if (I.size() < 44)
    return;
  const Integer Segments = I[26];
  if (Segments == 0 || size_t(27 + Segments) > I.size())
    return;
  // The packet opens with its type byte 1 and "vorbis", then a 4-byte version: 28 + 1 + 6 + 4 puts
  // the channel count at 39 and the rate at 40.
  if (I[28] == 1 && std::memcmp(&I[29], "vorbis", 6) == 0) {
    Sampling()->SetNbChannels(I[39]);
    Sampling()->SetFrequency(Integer(WaveCardinalAt(I, 40)));
  }
}

// The format registry

namespace {
TQVRSoundFileFormatsList& SoundFileFormatsStore()
{
  // Kept apart from GetSoundFileFormats because RegisterSoundFileFormat runs inside that
  // function's static initializer and must not enter it again.
  static TQVRSoundFileFormatsList L;
  return L;
}
}  // namespace

TQVRSoundFileFormatsList& GetSoundFileFormats()
{
  // Runs once, on the first call. A format registered before that call sits ahead of these three,
  // and so loses to them for an equal extension.
  static const bool Registered = [] {
    RegisterSoundFileFormat("wav", "Windows WAV files", &TQVRWAVFile::StaticClass());
    RegisterSoundFileFormat("mp3", "MPEG Layer3 files", &TQVRMP3File::StaticClass());
    RegisterSoundFileFormat("ogg", "Vorbis OGG files", &TQVROGGFile::StaticClass());
    return true;
  }();
  (void)Registered;
  return SoundFileFormatsStore();
}

void RegisterSoundFileFormat(const String& AExtension, const String& ADescription, TClass AClass)
{
  RegisterClass(AClass);
  SoundFileFormatsStore().Add({AClass, LowerCase(AExtension), ADescription, 0});
}

TClass FindSoundFileClass(const TQVRSoundFileFormatsList& AList, const String& AExtension)
{
  const String Ext = LowerCase(AExtension);
  const auto& F = AList.Formats();
  // Backwards, so that a later registration overrides an earlier one for the same extension.
  for (auto It = F.rbegin(); It != F.rend(); ++It)
    if (It->Extension == Ext || "." + It->Extension == Ext)
      return It->SoundFileClass;
  return nullptr;
}

std::unique_ptr<TQVRSoundFile> LoadSoundFile(const String& AFileName)
{
  const TClass C = FindSoundFileClass(GetSoundFileFormats(), ExtractFileExt(AFileName));
  if (!C)
    throw Exception("\"" + AFileName + "\" - no sound file format for the extension \"" + ExtractFileExt(AFileName) + "\"");
  std::unique_ptr<TQVRSoundFile> File(dynamic_cast<TQVRSoundFile*>(C->Create(nullptr)));
  if (!File)
    throw Exception("\"" + AFileName + "\" - " + C->ClassName() + " is not a sound file class");
  // If loading throws, the unique_ptr frees the half-loaded reader.
  File->LoadFromFile(AFileName);
  return File;
}
