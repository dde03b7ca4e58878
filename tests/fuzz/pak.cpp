// pak.cpp - fuzz target: PAK archives opened from a file as the engine file system opens them,
// every entry read through a buffered and an unbuffered stream and found by its name. The entries
// read write an archive that opens with the same names and bytes.
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "qvrbase/core/pak.h"
#include "rtl/streams.h"

namespace {

String PakReadAll(TStream& AStream)
{
  String Data(size_t(AStream.Size()), '\0');
  if (!Data.empty())
    AStream.ReadBuffer(Data.data(), Int64(Data.size()));
  return Data;
}

// The entries of the archive in APath; throws what Open throws.
std::vector<TQVRPakSource> PakEntries(const String& APath)
{
  TQVRPak Pak(nullptr, APath);
  Pak.Open();
  std::vector<TQVRPakSource> Entries;
  for (Integer I = 0; I < Pak.Count(); ++I) {
    std::unique_ptr<TQVRPakFileStream> Buffered = Pak.OpenEntryStream(I, true);
    std::unique_ptr<TQVRPakFileStream> Direct = Pak.OpenEntryStream(I, false);
    FuzzCheck(Buffered && Direct, "every entry of the directory opens");
    const String Data = PakReadAll(*Buffered);
    FuzzCheck(PakReadAll(*Direct) == Data, "buffered and unbuffered entry streams read the same bytes");
    const String& Name = Pak.Entries(I).Name;
    FuzzCheck(Pak.NormalizeEntryName(Name) != Name || Pak.IndexOfFile(Name) >= 0,
              "every entry stored under a normalised name is found by it");
    Entries.push_back({Pak.Entries(I).Name, Data});
  }
  return Entries;
}

String PakArchive(const std::vector<TQVRPakSource>& AEntries)
{
  TStringStream Stream;
  WritePakArchive(&Stream, AEntries);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  std::vector<TQVRPakSource> Entries;
  try {
    Entries = PakEntries(FuzzWriteScratchFile("input.pak", std::string_view(reinterpret_cast<const char*>(AData), ASize)));
  } catch (const Exception&) {
    return 0;
  }
  const std::vector<TQVRPakSource> Again = PakEntries(FuzzWriteScratchFile("again.pak", PakArchive(Entries)));
  FuzzCheck(Again.size() == Entries.size(), "a written archive holds the entries read");
  for (size_t I = 0; I < Entries.size(); ++I)
    FuzzCheck(Again[I].Name == Entries[I].Name && Again[I].Data == Entries[I].Data,
              "a written archive holds the same names and bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"empty.pak", PakArchive({})},
          {"project.pak", PakArchive({{".\\data\\projects\\project.main.prj", "section.begin\r\nsection.end\r\n"},
                                      {".\\data\\textures\\Rock.BMP", String(40, 'x')},
                                      {"data/empty", ""}})}};
}
