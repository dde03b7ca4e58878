// sound_fixtures.h - sound files made at test time: sine WAVs by code, Ogg Vorbis by sox, MP3 by ffmpeg.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rtl/types.h"

inline void AppendLE(std::vector<Byte>& AOut, uint64_t AValue, int ABytes)
{
  for (int I = 0; I < ABytes; ++I)
    AOut.push_back(Byte(AValue >> (8 * I)));
}

inline void AppendTag(std::vector<Byte>& AOut, const char* ATag) { AOut.insert(AOut.end(), ATag, ATag + 4); }

struct TSineWav
{
  Integer Rate = 44100;
  Integer Channels = 1;
  Integer Bits = 16;
  double Seconds = 0.5;
  double Frequency = 440;
  std::vector<double> Amplitudes = {0.5};        // per channel; missing channels take the last one
  bool ListChunkFirst = false;                   // a "LIST" chunk of odd size before "fmt "
};

// A canonical PCM WAV: "RIFF", "WAVE", ["LIST"], "fmt " (16 bytes), "data".
inline std::vector<Byte> MakeSineWav(const TSineWav& A)
{
  const Int64 Frames = Int64(A.Seconds * A.Rate);
  const Integer SampleBytes = A.Bits / 8;
  std::vector<Byte> Data;
  for (Int64 F = 0; F < Frames; ++F)
    for (Integer C = 0; C < A.Channels; ++C) {
      const double Amp = A.Amplitudes[std::min<size_t>(size_t(C), A.Amplitudes.size() - 1)];
      const double V = Amp * std::sin(2 * M_PI * A.Frequency * double(F) / A.Rate);
      if (A.Bits == 8)
        Data.push_back(Byte(std::lround(V * 127) + 128));
      else
        AppendLE(Data, uint64_t(int64_t(std::lround(V * ((1LL << (A.Bits - 1)) - 1)))), SampleBytes);
    }
  std::vector<Byte> Out;
  AppendTag(Out, "RIFF");
  AppendLE(Out, 0, 4);
  AppendTag(Out, "WAVE");
  if (A.ListChunkFirst) {
    AppendTag(Out, "LIST");
    AppendLE(Out, 5, 4);
    AppendTag(Out, "INFO");
    Out.push_back('x');
    Out.push_back(0);                              // the pad byte of the odd chunk
  }
  AppendTag(Out, "fmt ");
  AppendLE(Out, 16, 4);
  AppendLE(Out, 1, 2);
  AppendLE(Out, uint64_t(A.Channels), 2);
  AppendLE(Out, uint64_t(A.Rate), 4);
  AppendLE(Out, uint64_t(A.Rate * A.Channels * SampleBytes), 4);
  AppendLE(Out, uint64_t(A.Channels * SampleBytes), 2);
  AppendLE(Out, uint64_t(A.Bits), 2);
  AppendTag(Out, "data");
  AppendLE(Out, Data.size(), 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  const uint64_t RiffSize = Out.size() - 8;
  for (int I = 0; I < 4; ++I)
    Out[4 + size_t(I)] = Byte(RiffSize >> (8 * I));
  return Out;
}

inline void WriteBytes(const std::filesystem::path& APath, const std::vector<Byte>& ABytes)
{
  std::ofstream F(APath, std::ios::binary);
  F.write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
}

inline std::vector<Byte> ReadBytes(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

inline bool HaveProgram(const char* AName)
{
  return std::system((std::string("command -v ") + AName + " >/dev/null 2>&1").c_str()) == 0;
}

// A sine of ASeconds made by sox (Ogg Vorbis); false when sox is missing or fails.
inline bool MakeOggWithSox(const std::filesystem::path& APath, Integer ARate, Integer AChannels, double ASeconds)
{
  if (!HaveProgram("sox"))
    return false;
  const std::string Cmd = "sox -q -n -r " + std::to_string(ARate) + " -c " + std::to_string(AChannels) + " '" +
                          APath.string() + "' synth " + std::to_string(ASeconds) + " sine 440 vol 0.5";
  return std::system(Cmd.c_str()) == 0 && std::filesystem::exists(APath);
}

// A sine of ASeconds made by ffmpeg (MP3); false when ffmpeg is missing or fails.
inline bool MakeMp3WithFfmpeg(const std::filesystem::path& APath, Integer ARate, Integer AChannels, double ASeconds)
{
  if (!HaveProgram("ffmpeg"))
    return false;
  const std::string Cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=" +
                          std::to_string(ARate) + ":duration=" + std::to_string(ASeconds) + " -ac " +
                          std::to_string(AChannels) + " '" + APath.string() + "'";
  return std::system(Cmd.c_str()) == 0 && std::filesystem::exists(APath);
}
