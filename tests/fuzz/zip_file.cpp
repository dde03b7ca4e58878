// zip_file.cpp - fuzz target: zip archives as the updater reads them, and every entry unpacked.
// An entry never inflates past the size its header states.
// fuzz-link: update_serve update_core
#include "fuzz_support.h"
#include "update/zip_file.h"
#include "update/zip_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TZipFile Zip;
  try {
    Zip.LoadFromBytes(FuzzBytes(AData, ASize));
  } catch (const EZipFileError&) {
    return 0;
  }
  for (Integer I = 0; I < Zip.GetCount(); ++I) {
    try {
      const String Bytes = Zip.GetUncompressed(I);
      FuzzCheck(Bytes.size() == Zip.LocalFile(I).Header.UncompressedSize, "an entry unpacks to its stated size");
    } catch (const EZipFileError&) {
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TZipWriterEntry Stored{"data/b.bin", "stored bytes", 0};
  return {{"two.zip", WriteZipArchive({{"data/", ""}, {"data/a.txt", "hello hello hello"}, Stored})},
          {"local-only.zip", WriteZipArchive({{"a", "1"}}, false)}};
}
