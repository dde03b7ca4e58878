// map_stream.h - bounded reading of map-file sections: every length and count is checked against
// the bytes its section has left, and a failure names the section and the offset where it met it.
#pragma once

#include <string_view>

#include "rtl/types.h"

class TStream;

// The block of an owner whose map format is not built yet: an empty node of the binary tree form.
void WriteMapEmptyBlock(TStream* AStream);

class TXMapReader
{
public:
  // Reads AStream from its position up to AEnd (the stream's end when -1) as the section ASection.
  TXMapReader(TStream* AStream, std::string_view ASection, Int64 AEnd = -1);

  TStream* Stream() const { return FStream; }
  Int64 End() const { return FEnd; }
  Int64 Left() const;
  // Raises EReadError "<section> at offset <n>: <what>".
  [[noreturn]] void Fail(std::string_view AWhat) const;
  // Fails unless ACount bytes are left.
  void Need(Int64 ACount, std::string_view AWhat) const;
  Integer ReadInt(std::string_view AWhat);
  Byte ReadByte(std::string_view AWhat);
  Single ReadSingle(std::string_view AWhat);
  Double ReadDouble(std::string_view AWhat);
  void ReadBytes(void* ABuffer, Int64 ACount, std::string_view AWhat);
  void Skip(Int64 ACount, std::string_view AWhat);
  // A length-prefixed string whose length fits in the bytes left.
  String ReadString(std::string_view AWhat);
  // A count of items of at least AItemSize bytes each that fits in the bytes left.
  Integer ReadCount(Int64 AItemSize, std::string_view AWhat);
  // Moves past the next ATag before the end; fails naming the tag when there is none.
  void SeekTag(std::string_view ATag);
  // Consumes ATag when it stands at the position; otherwise the position stays.
  bool TryTag(std::string_view ATag);
  // Skips a block written by WriteMapEmptyBlock; fails naming AWhat when it does not read.
  void ReadEmptyBlock(std::string_view AWhat);

private:
  TStream* FStream;                            // not owned
  String FSection;
  Int64 FEnd;
};
