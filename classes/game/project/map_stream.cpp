/*
 * Reads map data from a stream within a fixed end offset and turns data that does not fit into an
 * EReadError naming the section and offset. The typed reads go through Need before they touch the
 * stream, and Need relies on Left and Fail. The stream's own position is the only cursor, so reads
 * must follow the order in which the data was written.
 */
#include "game/project/map_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// A negative AEnd means the stream's end, and a larger one is cut to the size the stream has now.
TXMapReader::TXMapReader(TStream* AStream, std::string_view ASection, Int64 AEnd)
  : FStream(AStream), FSection(ASection), FEnd(AEnd < 0 ? AStream->Size() : std::min(AEnd, AStream->Size()))
{
}

Int64 TXMapReader::Left() const
{
  return std::max<Int64>(0, FEnd - FStream->Position());
}

void TXMapReader::Fail(std::string_view AWhat) const
{
  throw EReadError(Format("%s at offset %d: %s", FSection, FStream->Position(), String(AWhat)));
}

void TXMapReader::Need(Int64 ACount, std::string_view AWhat) const
{
  // Checking before the read leaves the position on the item that failed, which is the offset Fail
  // reports.
  if (ACount < 0 || ACount > Left())
    Fail(Format("%s: %d bytes needed, %d left", String(AWhat), ACount, Left()));
}

void TXMapReader::ReadBytes(void* ABuffer, Int64 ACount, std::string_view AWhat)
{
  Need(ACount, AWhat);
  FStream->ReadBuffer(ABuffer, ACount);
}

Integer TXMapReader::ReadInt(std::string_view AWhat)
{
  Need(4, AWhat);
  return FStream->ReadInteger();
}

Byte TXMapReader::ReadByte(std::string_view AWhat)
{
  Need(1, AWhat);
  return FStream->ReadByte();
}

Single TXMapReader::ReadSingle(std::string_view AWhat)
{
  Need(4, AWhat);
  return FStream->ReadSingle();
}

Double TXMapReader::ReadDouble(std::string_view AWhat)
{
  Need(8, AWhat);
  return FStream->ReadDouble();
}

void TXMapReader::Skip(Int64 ACount, std::string_view AWhat)
{
  Need(ACount, AWhat);
  FStream->SetPosition(FStream->Position() + ACount);
}

String TXMapReader::ReadString(std::string_view AWhat)
{
  const Integer Length = ReadInt(AWhat);
  // A zero or negative length gives an empty string with just the four length bytes consumed.
  if (Length <= 0)
    return String();
  // Checked before the allocation, so a damaged length cannot request more memory than the bytes
  // left.
  Need(Length, AWhat);
  String Text(size_t(Length), '\0');
  FStream->ReadBuffer(Text.data(), Length);
  return Text;
}

Integer TXMapReader::ReadCount(Int64 AItemSize, std::string_view AWhat)
{
  const Integer Count = ReadInt(AWhat);
  // The product is taken in 64 bits so a huge count cannot wrap. With 20 bytes left and 8-byte
  // items, 2 passes (16) and 3 fails (24).
  if (Count < 0 || Int64(Count) * std::max<Int64>(AItemSize, 1) > Left())
    Fail(Format("%s: count %d does not fit in the %d bytes left", String(AWhat), Count, Left()));
  return Count;
}

bool TXMapReader::TryTag(std::string_view ATag)
{
  return Left() >= Int64(4 + ATag.size()) && ReadStreamTag(FStream, ATag, true);
}

void TXMapReader::SeekTag(std::string_view ATag)
{
  const Int64 Need = 4 + Int64(ATag.size());
  const uint32_t Length = static_cast<uint32_t>(ATag.size());
  const Byte LengthBytes[4] = {Byte(Length), Byte(Length >> 8), Byte(Length >> 16), Byte(Length >> 24)};
  const Int64 Block = std::max<Int64>(1 << 20, Need);
  const Int64 Start = FStream->Position();
  std::vector<char> Buffer;
  Int64 Offset = Start;
  while (Offset + Need <= FEnd) {
    // Chunks overlap by Need - 1 bytes, so a tag cut by one chunk's end is whole in the next. A
    // 15-character tag has Need 19: a full chunk is 1048576 + 18 bytes and Offset advances by
    // 1048576.
    const Int64 Chunk = std::min<Int64>(Block + Need - 1, FEnd - Offset);
    Buffer.resize(size_t(Chunk));
    FStream->SetPosition(Offset);
    FStream->ReadBuffer(Buffer.data(), Chunk);
    // Candidates start with the length's low byte, which memchr finds fast.
    const char* Data = Buffer.data();
    // The last start at which a whole tag still fits in the chunk.
    const char* Last = Data + Chunk - Need;
    for (const char* At = Data; At <= Last;) {
      At = static_cast<const char*>(std::memchr(At, LengthBytes[0], size_t(Last - At + 1)));
      if (!At)
        break;
      if (std::memcmp(At, LengthBytes, 4) == 0 && SameText(std::string_view(At + 4, ATag.size()), ATag)) {
        FStream->SetPosition(Offset + (At - Data) + Need);
        return;
      }
      ++At;
    }
    Offset += Chunk - Need + 1;
  }
  // Back to the start of the search, so the error reports that offset and not where the scan
  // stopped.
  FStream->SetPosition(Start);
  Fail(Format("no \"%s\" before offset %d", String(ATag), FEnd));
}

void WriteMapEmptyBlock(TStream* AStream)
{
  TQVRParserStruct Empty;
  Empty.SaveToStream(AStream);
}

void TXMapReader::ReadEmptyBlock(std::string_view AWhat)
{
  // The loaded content is dropped; reading it serves to move the stream past the block.
  TQVRParserStruct Scratch;
  if (Left() <= 0 || !Scratch.LoadFromStream(FStream))
    Fail(Format("%s block does not read", String(AWhat)));
}
