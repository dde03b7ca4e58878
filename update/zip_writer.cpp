/*
 * Builds a zip archive as one string in a single pass over the entries. Each entry's local header
 * and data go to the output while its central record collects in a second string, which is
 * appended behind the last entry and followed by the end record. DeflateRaw supplies the stored
 * bytes for method 8.
 */
#include "update/zip_writer.h"

#include <zlib.h>

#include <cstring>

#include "update/zip_file.h"

namespace {

template <class T> void ZipPut(String& AOut, T AValue)
{
  char Bytes[sizeof(T)];
  std::memcpy(Bytes, &AValue, sizeof(T));
  AOut.append(Bytes, sizeof(T));
}

}  // namespace

String DeflateRaw(const String& ABytes, int ALevel)
{
  z_stream Z{};
  deflateInit2(&Z, ALevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized by deflateBound so that the single Z_FINISH call below has room for the whole stream;
  // total_out then trims the rest.
  String Out(deflateBound(&Z, uLong(ABytes.size())) + 16, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ABytes.data()));
  Z.avail_in = uInt(ABytes.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = uInt(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

String WriteZipArchive(const std::vector<TZipWriterEntry>& AEntries, bool ACentralDirectory)
{
  String Out, Central;
  for (const TZipWriterEntry& E : AEntries) {
    const String Stored = E.Method == 8 && !E.RawData ? DeflateRaw(E.Data) : E.Data;
    // Taken from Data as given, so with RawData and deflated bytes the caller must set Crc32 and
    // UncompressedSize to describe the inflated content.
    const Cardinal Crc = E.Crc32.value_or(ZipCrc32(E.Data));
    const Cardinal CSize = E.CompressedSize.value_or(Cardinal(Stored.size()));
    const Cardinal USize = E.UncompressedSize.value_or(Cardinal(E.Data.size()));
    // Shared by both headers, so a field set wrong on purpose is equally wrong in each.
    auto Block = [&](String& AOut) {
      ZipPut<Word>(AOut, 20);
      ZipPut<Word>(AOut, E.Flags);
      ZipPut<Word>(AOut, E.Method);
      ZipPut<Word>(AOut, 0);
      ZipPut<Word>(AOut, 0x21);
      ZipPut<Cardinal>(AOut, Crc);
      ZipPut<Cardinal>(AOut, CSize);
      ZipPut<Cardinal>(AOut, USize);
      ZipPut<Word>(AOut, Word(E.Name.size()));
      ZipPut<Word>(AOut, Word(E.ExtraField.size()));
    };
    // Taken before the local header is written, because the central record points at its
    // signature.
    const Cardinal Offset = Cardinal(Out.size());
    ZipPut<Cardinal>(Out, cZipLocalSignature);
    Block(Out);
    Out += E.Name + E.ExtraField + Stored;
    ZipPut<Cardinal>(Central, cZipCentralSignature);
    ZipPut<Word>(Central, 20);
    Block(Central);
    ZipPut<Word>(Central, 0);
    ZipPut<Word>(Central, 0);
    ZipPut<Word>(Central, 0);
    ZipPut<Cardinal>(Central, 0);
    ZipPut<Cardinal>(Central, Offset);
    Central += E.Name + E.ExtraField;
  }
  if (!ACentralDirectory)
    return Out;
  const Cardinal CentralOffset = Cardinal(Out.size());
  Out += Central;
  ZipPut<Cardinal>(Out, cZipEndSignature);
  ZipPut<Word>(Out, 0);
  ZipPut<Word>(Out, 0);
  ZipPut<Word>(Out, Word(AEntries.size()));
  ZipPut<Word>(Out, Word(AEntries.size()));
  ZipPut<Cardinal>(Out, Cardinal(Central.size()));
  ZipPut<Cardinal>(Out, CentralOffset);
  ZipPut<Word>(Out, 0);
  return Out;
}
