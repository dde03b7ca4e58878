// zip_writer.h - writes small zip archives in memory, with fields that can be set wrong on purpose:
// the fixtures of the tests, the benchmarks and update-tool. Not used by the updater itself.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "rtl/types.h"

struct TZipWriterEntry
{
  TZipWriterEntry(String AName, String AData, Word AMethod = 8)
    : Name(std::move(AName)), Data(std::move(AData)), Method(AMethod) {}

  String Name;
  String Data;                          // the uncompressed bytes
  Word Method = 8;                      // 8 deflates, 0 stores; others are written as stored bytes
  Word Flags = 0;
  std::optional<Cardinal> Crc32;        // a wrong value on purpose
  std::optional<Cardinal> CompressedSize;
  std::optional<Cardinal> UncompressedSize;
  String ExtraField;
  bool RawData = false;                 // Data is written as it is, whatever the method
};

// Local headers with their data, the central directory and the end record.
String WriteZipArchive(const std::vector<TZipWriterEntry>& AEntries, bool ACentralDirectory = true);
// Raw deflate of ABytes (no zlib header) at ALevel.
String DeflateRaw(const String& ABytes, int ALevel = 6);
