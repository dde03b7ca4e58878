/*
 * Checks the WAV, Ogg and MP3 readers and the sampling values they fill in. Most inputs are byte
 * vectors built in the test, which LoadFromBytes passes through a memory stream to a reader; the
 * others are files in a temporary folder. The image, data offset and sampling are then compared
 * with numbers that follow from how the bytes were laid out. Tests that need sox or ffmpeg skip
 * themselves when the fixture cannot be made.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qvrbase/sound/sound_files.h"
#include "qvrbase/sound/sound_fixtures.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Ownership of AFile passes to the result only once loading has succeeded. If LoadFromStream
// throws, no unique_ptr exists yet and the caller must still delete AFile.
std::unique_ptr<TQVRSoundFile> LoadFromBytes(TQVRSoundFile* AFile, const std::vector<Byte>& ABytes)
{
  TMemoryStream S;
  // An empty vector may return a null data(), so nothing is written and the reader gets an empty
  // stream.
  if (!ABytes.empty())
    S.WriteBuffer(ABytes.data(), Int64(ABytes.size()));
  // Writing leaves the position at the end; without the rewind the reader would find no bytes.
  S.SetPosition(0);
  AFile->LoadFromStream(&S);
  return std::unique_ptr<TQVRSoundFile>(AFile);
}

// Overwrites a four-byte little-endian field in place. at() throws when the field does not lie
// inside the buffer, so a wrong offset in a test shows up at once.
void PutLE32(std::vector<Byte>& ABytes, size_t AAt, uint32_t AValue)
{
  for (int I = 0; I < 4; ++I)
    ABytes.at(AAt + size_t(I)) = Byte(AValue >> (8 * I));
}

}  // namespace

TEST(TQVRSoundFileFormats, FindTheReaderByExtensionInAnyCaseAndTheLatestWins)
{
  struct TCase { const char* Ext; TClass Class; };
  const TCase Cases[] = {
      {".WAV", &TQVRWAVFile::StaticClass()}, {"wav", &TQVRWAVFile::StaticClass()},
      {".Mp3", &TQVRMP3File::StaticClass()}, {".ogg", &TQVROGGFile::StaticClass()},
      {".flac", nullptr},                    {"", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Ext);
    EXPECT_EQ(FindSoundFileClass(GetSoundFileFormats(), C.Ext), C.Class);
  }
  TQVRSoundFileFormatsList Local;
  // Both entries claim "snd", stored without a dot, while the lookup asks for ".SND"; the entry
  // added last must win.
  Local.Add({&TQVRWAVFile::StaticClass(), "snd", "first", 0});
  Local.Add({&TQVROGGFile::StaticClass(), "snd", "second", 0});
  EXPECT_EQ(FindSoundFileClass(Local, ".SND"), &TQVROGGFile::StaticClass());
}

TEST(TQVRWAVFile, ReadsACanonicalHeaderAndKeepsTheImageToTheRiffSize)
{
  std::vector<Byte> Bytes = MakeSineWav({.Rate = 22050, .Channels = 2, .Bits = 16, .Seconds = 0.1});
  // Taken before the four junk bytes go in, because the image must end where the RIFF size says
  // and not at the end of the stream.
  const size_t RiffLength = Bytes.size();
  Bytes.insert(Bytes.end(), {'j', 'u', 'n', 'k'});
  auto F = LoadFromBytes(new TQVRWAVFile(nullptr), Bytes);
  auto* W = static_cast<TQVRWAVFile*>(F.get());
  // 12 bytes of RIFF header, 8 + 16 of the "fmt " chunk and 8 of the "data" header make 44.
  EXPECT_EQ(W->DataOffset(), 44);
  EXPECT_EQ(F->GetFileImageSize(), Integer(RiffLength));
  EXPECT_EQ(F->GetSampleDataSize(), Integer(RiffLength) - 44);
  EXPECT_EQ(F->GetSampleData(), F->GetFileImage() + 44);
  EXPECT_EQ(F->Sampling()->Frequency(), 22050);
  EXPECT_EQ(F->Sampling()->NbChannels(), 2);
  EXPECT_EQ(F->Sampling()->BitsPerSample(), 16);
  // 22050 frames x 2 channels x 2 bytes = 88200.
  EXPECT_EQ(F->Sampling()->BytesPerSec(), 88200);
}

// The reader steps over a chunk by its size alone: an even "LIST" chunk is passed, while after an odd
// one the pad byte throws the scan off its step and no "data" is found (the image still goes out whole).
TEST(TQVRWAVFile, StepsOverOtherChunksByTheirSize)
{
  std::vector<Byte> Even = MakeSineWav({.Rate = 8000});
  const Byte List[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  // Offset 12 lies just after "RIFF", the size and "WAVE", where the first chunk begins.
  Even.insert(Even.begin() + 12, std::begin(List), std::end(List));
  // The RIFF size counts everything after its own first 8 bytes, so it has to grow with the 12
  // inserted bytes.
  PutLE32(Even, 4, uint32_t(Even.size() - 8));
  auto F = LoadFromBytes(new TQVRWAVFile(nullptr), Even);
  EXPECT_EQ(static_cast<TQVRWAVFile*>(F.get())->DataOffset(), 12 + 12 + 24 + 8);
  EXPECT_EQ(F->Sampling()->Frequency(), 8000);

  // The chunk starts at 12 and states 5 bytes, so the scan goes on at 12 + 8 + 5 = 25, while "fmt
  // " starts at 26 behind the pad byte.
  const std::vector<Byte> Odd = MakeSineWav({.Rate = 8000, .ListChunkFirst = true});
  F = LoadFromBytes(new TQVRWAVFile(nullptr), Odd);
  EXPECT_EQ(static_cast<TQVRWAVFile*>(F.get())->DataOffset(), 0);
  EXPECT_EQ(F->GetFileImageSize(), Integer(Odd.size()));
}

// Each damaged file loads without reading past its bytes, or fails with a read error.
TEST(TQVRWAVFile, DamagedFilesAreBoundedOrRefused)
{
  const std::vector<Byte> Good = MakeSineWav({.Rate = 8000, .Seconds = 0.01});
  // ImageSize and DataOffset are not looked at when Throws is set.
  struct TCase { const char* Name; std::vector<Byte> Bytes; bool Throws; Integer ImageSize; Integer DataOffset; };
  std::vector<TCase> Cases;
  Cases.push_back({"empty", {}, true, 0, 0});
  Cases.push_back({"shorter than the RIFF header", {'R', 'I', 'F', 'F', 1, 0}, true, 0, 0});
  {
    std::vector<Byte> B = Good;
    // The stated size is far larger than the file, so the image must be cut to the bytes present;
    // the chunks are intact and the data is still found at 44.
    PutLE32(B, 4, 0xFFFFFFF0u);
    Cases.push_back({"RIFF size beyond the file", B, false, Integer(Good.size()), 44});
  }
  {
    std::vector<Byte> B = Good;
    // Offset 16 holds the size of the "fmt " chunk. Stepping over it leads past the end, so the
    // scan stops with DataOffset 0.
    PutLE32(B, 16, 0xFFFFFFFFu);
    Cases.push_back({"fmt chunk size beyond the file", B, false, Integer(Good.size()), 0});
  }
  {
    // 36 bytes are the RIFF header (12) and the whole "fmt " chunk (24); the matching RIFF size is
    // 36 - 8 = 28.
    std::vector<Byte> B(Good.begin(), Good.begin() + 36);
    PutLE32(B, 4, 28);
    Cases.push_back({"no data chunk", B, false, 36, 0});
  }
  {
    std::vector<Byte> B(Good.begin(), Good.begin() + 14);
    Cases.push_back({"cut inside the fmt header", B, false, 14, 0});
  }
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TQVRWAVFile* W = new TQVRWAVFile(nullptr);
    if (C.Throws) {
      EXPECT_THROW(LoadFromBytes(W, C.Bytes), EReadError);
      // The failed load left W with this test.
      delete W;
      continue;
    }
    auto F = LoadFromBytes(W, C.Bytes);
    EXPECT_EQ(F->GetFileImageSize(), C.ImageSize);
    EXPECT_EQ(W->DataOffset(), C.DataOffset);
    // A file without a data chunk must report a length of zero or more, never a negative one.
    EXPECT_GE(F->GetSampleDataSize(), 0);
  }
}

TEST(TQVROGGFile, ReadsChannelsAndRateFromTheIdentificationHeader)
{
  TTempFolder T;
  const auto Path = T.Path() / "stereo.ogg";
  if (!MakeOggWithSox(Path, 44100, 2, 0.2))
    GTEST_SKIP() << "sox is not installed: no Ogg Vorbis fixture";
  auto F = LoadFromBytes(new TQVROGGFile(nullptr), ReadBytes(Path));
  EXPECT_EQ(F->Sampling()->NbChannels(), 2);
  EXPECT_EQ(F->Sampling()->Frequency(), 44100);
  EXPECT_EQ(F->GetSampleData(), nullptr);
}

TEST(TQVROGGFile, ShortOrOddFirstPagesKeepTheDefaultSampling)
{
  // With one segment the packet starts at 27 + 1 = 28: type byte, "vorbis", a four-byte version,
  // the channel count at 39 and the rate at 40 to 43. Reading the rate thus takes 44 bytes, and
  // the 43-byte case is one short.
  std::vector<Byte> Page(60, 0);
  std::memcpy(Page.data(), "OggS", 4);
  Page[28] = 1;
  std::memcpy(&Page[29], "vorbis", 6);
  Page[39] = 2;
  PutLE32(Page, 40, 48000);
  struct TCase { const char* Name; size_t Size; Byte Segments; bool Read; };
  const TCase Cases[] = {
      {"one segment", 60, 1, true},
      {"43 bytes", 43, 1, false},
      {"no segment", 60, 0, false},
      {"segment table past the end", 60, 200, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<Byte> B(Page.begin(), Page.begin() + Int64(C.Size));
    // Byte 26 is the segment count, which moves the start of the packet: 200 would put it at 227,
    // beyond the 60 bytes.
    B[26] = C.Segments;
    auto F = LoadFromBytes(new TQVROGGFile(nullptr), B);
    EXPECT_EQ(F->Sampling()->Frequency(), C.Read ? 48000 : 22050);
    EXPECT_EQ(F->Sampling()->NbChannels(), C.Read ? 2 : 1);
    EXPECT_EQ(F->GetFileImageSize(), Integer(C.Size));
  }
}

TEST(TQVRMP3File, KeepsTheWholeImageAndTheDefaultSampling)
{
  TTempFolder T;
  const auto Path = T.Path() / "tone.mp3";
  if (!MakeMp3WithFfmpeg(Path, 44100, 1, 0.2))
    GTEST_SKIP() << "ffmpeg is not installed: no MP3 fixture";
  const std::vector<Byte> Bytes = ReadBytes(Path);
  std::unique_ptr<TQVRSoundFile> F = LoadSoundFile(Path.string());
  EXPECT_EQ(F->ClassType(), &TQVRMP3File::StaticClass());
  EXPECT_EQ(F->GetFileImageSize(), Integer(Bytes.size()));
  EXPECT_EQ(std::memcmp(F->GetFileImage(), Bytes.data(), Bytes.size()), 0);
  EXPECT_EQ(F->GetSampleData(), nullptr);
  EXPECT_EQ(F->GetSampleDataSize(), 0);
  // The fixture was made at 44100 Hz, so 22050 shows that the rate is not taken from the MP3 data.
  EXPECT_EQ(F->Sampling()->Frequency(), 22050);
  EXPECT_EQ(F->Sampling()->NbChannels(), 1);
  EXPECT_EQ(F->Sampling()->BitsPerSample(), 8);
}

TEST(TQVRSoundFile, LoadsThroughTheFileSystemAndRefusesUnknownExtensions)
{
  TTempFolder T;
  WriteBytes(T.Path() / "a.WAV", MakeSineWav({}));
  std::unique_ptr<TQVRSoundFile> F = LoadSoundFile((T.Path() / "a.WAV").string());
  EXPECT_EQ(F->ClassType(), &TQVRWAVFile::StaticClass());
  EXPECT_EQ(F->SourceName(), "a.WAV");
  // Caught by hand because the message has to name the extension.
  try {
    LoadSoundFile((T.Path() / "a.flac").string());
    FAIL() << "an unknown extension loaded";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(".flac"), String::npos) << E.Message();
  }
  EXPECT_THROW(LoadSoundFile((T.Path() / "missing.wav").string()), EFOpenError);
}

TEST(TQVRSoundFile, CopiesCarryTheImageAndPlayGoesToTheHook)
{
  auto F = LoadFromBytes(new TQVRWAVFile(nullptr), MakeSineWav({.Rate = 11025}));
  std::unique_ptr<TQVRSoundFile> Copy = F->CreateCopy(nullptr);
  ASSERT_TRUE(Copy);
  EXPECT_EQ(Copy->ClassType(), &TQVRWAVFile::StaticClass());
  ASSERT_EQ(Copy->GetFileImageSize(), F->GetFileImageSize());
  // The copy needs its own buffer, so that either file can be freed first.
  EXPECT_NE(Copy->GetFileImage(), F->GetFileImage());
  EXPECT_EQ(static_cast<TQVRWAVFile*>(Copy.get())->Format().SamplesPerSec, 11025u);

  Integer Played = 0;
  // The hook refers to the local Played, so the old hook must be back before the test returns.
  const TQVRSoundPlayHook Old = SetSoundPlayHook([&](std::span<const Byte> AImage) { Played = Integer(AImage.size()); });
  F->Play();
  EXPECT_EQ(Played, F->GetFileImageSize());
  // MP3 and Ogg images are never handed to the player.
  Played = 0;
  // LoadFromBytes takes over both raw pointers. 64 bytes of value 1 form no valid header, yet they
  // load and give Play an image it could have passed on.
  for (TQVRSoundFile* Other : {static_cast<TQVRSoundFile*>(new TQVRMP3File(nullptr)),
                               static_cast<TQVRSoundFile*>(new TQVROGGFile(nullptr))}) {
    auto O = LoadFromBytes(Other, std::vector<Byte>(64, 1));
    O->Play();
  }
  SetSoundPlayHook(Old);
  EXPECT_EQ(Played, 0);
}

TEST(TQVRSoundSampling, AssignsTheThreeValues)
{
  TQVRSoundSampling A(nullptr), B(nullptr);
  A.SetFrequency(48000);
  A.SetNbChannels(2);
  A.SetBitsPerSample(16);
  B.Assign(&A);
  EXPECT_EQ(B.Frequency(), 48000);
  EXPECT_EQ(B.NbChannels(), 2);
  EXPECT_EQ(B.BitsPerSample(), 16);
  EXPECT_EQ(B.BytesPerSample(), 2);
}
