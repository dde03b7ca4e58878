// sound_files.h - sound file readers: one class per format, found by extension in a registry. A reader
// keeps the whole file image in memory and learns the sampling (rate, channels, bits) from the header
// where it can; decoding is the sound output's work. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "qvrbase/core/file_io.h"

// The format of a sound.
class TQVRSoundSampling : public TPersistent
{
public:
  using TOwnerArg = TPersistent*;
  explicit TQVRSoundSampling(TPersistent* AOwner);               // AOwner: not owned, may be nullptr
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sampling: the three values; else the persistent object's assignment.
  void Assign(const TPersistent* ASource) override;
  TPersistent* GetOwner() const override { return FOwner; }

  Integer Frequency() const { return FFrequency; }               // samples per second
  void SetFrequency(Integer AValue) { FFrequency = AValue; }
  Integer NbChannels() const { return FNbChannels; }
  void SetNbChannels(Integer AValue) { FNbChannels = AValue; }
  Integer BitsPerSample() const { return FBitsPerSample; }
  void SetBitsPerSample(Integer AValue) { FBitsPerSample = AValue; }

  Integer BytesPerSec() const { return FFrequency * FBitsPerSample * FNbChannels / 8; }
  Integer BytesPerSample() const { return FBitsPerSample / 8; }

private:
  TPersistent* FOwner;                                            // not owned
  Integer FFrequency = 22050;
  Integer FNbChannels = 1;
  Integer FBitsPerSample = 8;
};

// Plays a file image once, asynchronously, on an output of its own; the sound output installs it.
// The hook copies what it needs before it returns.
using TQVRSoundPlayHook = std::function<void(std::span<const Byte> AImage)>;
TQVRSoundPlayHook SetSoundPlayHook(TQVRSoundPlayHook AHook);     // returns the previous hook

class TQVRSoundFile : public TDataFile
{
public:
  explicit TQVRSoundFile(TPersistent* AOwner);
  ~TQVRSoundFile() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  int Capabilities() const override { return dfcRead | dfcWrite; }
  // Writes the image back; nothing when it is empty.
  void SaveToStream(TStream* AStream) override;
  // A new reader of the same class holding a copy of the image.
  std::unique_ptr<TQVRSoundFile> CreateCopy(TPersistent* AOwner) const;

  TQVRSoundSampling* Sampling() const { return FSampling.get(); }

  // Hands the image to the play hook; nothing without one or without an image.
  virtual void Play();
  // nullptr when empty.
  const Byte* GetFileImage() const { return FImage.empty() ? nullptr : FImage.data(); }
  Integer GetFileImageSize() const { return Integer(FImage.size()); }
  // The encoded sound data inside the image, where the reader knows it; nullptr and 0 otherwise.
  virtual const Byte* GetSampleData() const { return nullptr; }
  virtual Integer GetSampleDataSize() const { return 0; }

protected:
  // Reads the rest of the stream from its position into the image.
  void ReadWholeStream(TStream* AStream);
  virtual void CopyFormatTo(TQVRSoundFile* ACopy) const { (void)ACopy; }

  std::vector<Byte> FImage;

private:
  std::unique_ptr<TQVRSoundSampling> FSampling;
};

// The "fmt " chunk of a RIFF WAVE file, as stored (18 bytes, little-endian).
struct TQVRWaveFormat
{
  Word FormatTag = 0;
  Word Channels = 0;
  Cardinal SamplesPerSec = 0;
  Cardinal AvgBytesPerSec = 0;
  Word BlockAlign = 0;
  Word BitsPerSample = 0;
  Word ExtraSize = 0;
  Word ValidBits = 0;            // WAVE_FORMAT_EXTENSIBLE only: its extension, when present
  Word SubFormatTag = 0;         // the first two bytes of the extension's sub-format GUID
};

// Where a RIFF WAVE image keeps its parts. The RIFF size is clamped to the bytes present and every
// chunk to the end of the image.
struct TQVRWaveLayout
{
  Int64 ImageLength = 0;         // RIFF size + 8, at most the bytes present
  TQVRWaveFormat Format;
  bool HasFormat = false;
  Int64 DataOffset = 0;          // just after the "data" header; 0 when the scan found none
  Int64 DataSize = 0;            // the "data" chunk's size, clamped to the image
};

// How a scan steps over a chunk: the file reader skips exactly its size and gives up when a skip ends
// exactly at byte 2048; the decoder follows RIFF, where an odd-sized chunk has a pad byte after it,
// and looks through the whole image.
enum TQVRWaveScan { wsReader, wsDecoder };

// Scans the RIFF chunks of AImage (which starts at the RIFF identifier) up to the "data" chunk or the
// end of the image. Throws EReadError for an image shorter than the 12-byte RIFF header.
TQVRWaveLayout ScanWaveImage(std::span<const Byte> AImage, TQVRWaveScan AScan);

class TQVRWAVFile : public TQVRSoundFile
{
public:
  using TOwnerArg = TPersistent*;
  explicit TQVRWAVFile(TPersistent* AOwner) : TQVRSoundFile(AOwner) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Throws EReadError when fewer than 12 bytes are left.
  void LoadFromStream(TStream* AStream) override;
  const Byte* GetSampleData() const override;
  Integer GetSampleDataSize() const override;

  const TQVRWaveFormat& Format() const { return FFormat; }
  Integer DataOffset() const { return FDataOffset; }

protected:
  void CopyFormatTo(TQVRSoundFile* ACopy) const override;

private:
  TQVRWaveFormat FFormat;
  Integer FDataOffset = 0;
};

// MP3: the image only; the sampling keeps its defaults.
class TQVRMP3File : public TQVRSoundFile
{
public:
  using TOwnerArg = TPersistent*;
  explicit TQVRMP3File(TPersistent* AOwner) : TQVRSoundFile(AOwner) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void LoadFromStream(TStream* AStream) override { ReadWholeStream(AStream); }
  void Play() override {}              // only WAV images go to the platform's player
};

// Ogg Vorbis: the image, and channels and rate from a first page that carries the identification
// header as its only segment.
class TQVROGGFile : public TQVRSoundFile
{
public:
  using TOwnerArg = TPersistent*;
  explicit TQVROGGFile(TPersistent* AOwner) : TQVRSoundFile(AOwner) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void LoadFromStream(TStream* AStream) override;
  void Play() override {}              // only WAV images go to the platform's player
};

struct TQVRSoundFileFormat
{
  TClass SoundFileClass = nullptr;     // a descendant of TQVRSoundFile
  String Extension;                    // lower case, without dot
  String Description;
  Integer DescResID = 0;
};

class TQVRSoundFileFormatsList
{
public:
  const std::vector<TQVRSoundFileFormat>& Formats() const { return FFormats; }
  void Add(TQVRSoundFileFormat AFormat) { FFormats.push_back(std::move(AFormat)); }
  Integer Count() const { return Integer(FFormats.size()); }

private:
  std::vector<TQVRSoundFileFormat> FFormats;
};

// The global list, made on first use with "wav", "mp3" and "ogg" registered.
TQVRSoundFileFormatsList& GetSoundFileFormats();
// Registers AClass in the class registry and appends its format.
void RegisterSoundFileFormat(const String& AExtension, const String& ADescription, TClass AClass);
// The class for a file-name extension (with or without its dot, any case); the latest registration
// wins; nullptr when none matches.
TClass FindSoundFileClass(const TQVRSoundFileFormatsList& AList, const String& AExtension);
// A reader of the class for AFileName's extension, loaded from the file through the engine file
// system. Throws Exception naming the file for an unknown extension, or what loading throws.
std::unique_ptr<TQVRSoundFile> LoadSoundFile(const String& AFileName);
